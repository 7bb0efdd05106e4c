// A second X client that serves a selection, as another program would:
// its own display connection and window, the server time, the event loop
// that answers while the program under test runs, and the replies to
// selection requests.
#ifndef QV_TEST_SELECTION_CLIENT_H
#define QV_TEST_SELECTION_CLIENT_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

class SelectionClient {
  public:
    // A type offered and the data served for it.
    typedef std::vector<std::pair<std::string, std::string>> Offers;

    SelectionClient()
    {
        d = XOpenDisplay(nullptr);
        if (d != nullptr) {
            win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            XSelectInput(d, win, PropertyChangeMask);
        }
    }
    ~SelectionClient()
    {
        if (d != nullptr) {
            XDestroyWindow(d, win);
            XCloseDisplay(d);
        }
    }
    SelectionClient(const SelectionClient &) = delete;
    SelectionClient &operator=(const SelectionClient &) = delete;

    bool ok() const { return d != nullptr; }
    Atom atom(const char *name) { return XInternAtom(d, name, False); }

  protected:
    // The server's time now, from a property change of our own.
    Time serverTime()
    {
        XChangeProperty(d, win, atom("QV_TIME"), XA_STRING, 8, PropModeReplace,
                        (const unsigned char *)"", 0);
        XEvent e;
        XWindowEvent(d, win, PropertyChangeMask, &e);
        return e.xproperty.time;
    }

    // Runs the target's event loop and hands our events to handle until
    // done answers true or five seconds went by.
    void pumpUntil(const std::function<void()> &pumpTarget, const std::function<bool()> &done,
                   const std::function<void(XEvent &)> &handle)
    {
        typedef std::chrono::steady_clock Clock;
        for (Clock::time_point t = Clock::now();
             !done() && std::chrono::duration<double>(Clock::now() - t).count() < 5;) {
            pumpTarget();
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                handle(e);
            }
            usleep(5000);
        }
    }

    // Replies to a selection request from the offers, and to TARGETS with
    // their types when listTargets; the type whose data was served, else "".
    std::string answer(const XSelectionRequestEvent &q, const Offers &offers, bool listTargets)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = q.requestor;
        reply.xselection.selection = q.selection;
        reply.xselection.target = q.target;
        reply.xselection.time = q.time;
        reply.xselection.property = None;
        std::string served;
        if (q.property != None && listTargets && q.target == atom("TARGETS")) {
            std::vector<Atom> types = {atom("TARGETS")};
            for (const auto &offer : offers)
                types.push_back(atom(offer.first.c_str()));
            XChangeProperty(d, q.requestor, q.property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)types.data(), (int)types.size());
            reply.xselection.property = q.property;
        } else if (q.property != None) {
            for (const auto &offer : offers)
                if (q.target == atom(offer.first.c_str())) {
                    XChangeProperty(d, q.requestor, q.property, q.target, 8, PropModeReplace,
                                    (const unsigned char *)offer.second.data(),
                                    (int)offer.second.size());
                    reply.xselection.property = q.property;
                    served = offer.first;
                    break;
                }
        }
        XSendEvent(d, q.requestor, False, NoEventMask, &reply);
        XFlush(d);
        return served;
    }

    Display *d = nullptr;
    Window win = None;
};

#endif

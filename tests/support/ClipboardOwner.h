// Another program after its Copy, played by a second X client: it owns
// the CLIPBOARD selection, names its types when asked for TARGETS, and
// serves the data of the type a paste asks for.
#ifndef QV_TEST_CLIPBOARD_OWNER_H
#define QV_TEST_CLIPBOARD_OWNER_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

class ClipboardOwner {
  public:
    // A type offered and the data served for it.
    typedef std::vector<std::pair<std::string, std::string>> Offers;

    ClipboardOwner()
    {
        d = XOpenDisplay(nullptr);
        if (d != nullptr) {
            win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            XSelectInput(d, win, PropertyChangeMask);
        }
    }
    ~ClipboardOwner()
    {
        if (d != nullptr) {
            XDestroyWindow(d, win);
            XCloseDisplay(d);
        }
    }
    ClipboardOwner(const ClipboardOwner &) = delete;
    ClipboardOwner &operator=(const ClipboardOwner &) = delete;

    bool ok() const { return d != nullptr; }
    Atom atom(const char *name) { return XInternAtom(d, name, False); }

    // Takes the selection with these offers; whether the server says it
    // is the owner.
    bool own(const Offers &newOffers)
    {
        offers = newOffers;
        XSetSelectionOwner(d, atom("CLIPBOARD"), win, serverTime());
        XSync(d, False);
        return XGetSelectionOwner(d, atom("CLIPBOARD")) == win;
    }

    // Answers requests while pumpTarget runs the pasting program's event
    // loop, until data was asked for (or five seconds went by); the type
    // served, else "".
    std::string serve(const std::function<void()> &pumpTarget)
    {
        std::string served;
        for (Clock::time_point t = Clock::now();
             served.empty() && std::chrono::duration<double>(Clock::now() - t).count() < 5;) {
            pumpTarget();
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest)
                    served = answer(e.xselectionrequest);
            }
            usleep(5000);
        }
        return served;
    }

  private:
    typedef std::chrono::steady_clock Clock;

    Time serverTime()
    {
        XChangeProperty(d, win, atom("QV_TIME"), XA_STRING, 8, PropModeReplace,
                        (const unsigned char *)"", 0);
        XEvent e;
        XWindowEvent(d, win, PropertyChangeMask, &e);
        return e.xproperty.time;
    }

    // The type whose data was served, "" for TARGETS or a refusal.
    std::string answer(const XSelectionRequestEvent &q)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = q.requestor;
        reply.xselection.selection = q.selection;
        reply.xselection.target = q.target;
        reply.xselection.time = q.time;
        reply.xselection.property = None;
        std::string served;
        if (q.property != None && q.target == atom("TARGETS")) {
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
                                    (const unsigned char *)offer.second.data(), (int)offer.second.size());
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
    Offers offers;
};

#endif

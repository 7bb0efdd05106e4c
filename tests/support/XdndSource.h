// The source side of an XDND drag, played by a second X client as a file
// manager would: it owns the drag selection, offers its types (more than
// three through XdndTypeList), moves over the target asking for a move,
// drops, and serves the data the target asks for.
#ifndef QV_TEST_XDND_SOURCE_H
#define QV_TEST_XDND_SOURCE_H

#include "SelectionClient.h"

#include <functional>
#include <string>
#include <vector>

class XdndSource : public SelectionClient {
  public:
    struct Result {
        bool status = false, accepted = false;
        Atom action = None;
        std::string requested; // the type the target asked for
        bool finished = false, finishedAccepted = false;
        Atom finishedAction = None;
    };

    // The version in the target's XdndAware, 0 without.
    long awareVersion(Window target)
    {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        long version = 0;
        if (XGetWindowProperty(d, target, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                               &n, &after, &data) == Success &&
            data != nullptr) {
            if (n == 1)
                version = (long)*(Atom *)data;
            XFree(data);
        }
        return version;
    }

    // Drags the offers to root point x, y over the target window and drops
    // them there; pumpTarget runs the target's event loop meanwhile.
    Result drop(Window target, int x, int y, const Offers &offers,
                const std::function<void()> &pumpTarget)
    {
        Result r;
        const Time time = serverTime();
        XSetSelectionOwner(d, atom("XdndSelection"), win, time);
        std::vector<Atom> types;
        for (const auto &offer : offers)
            types.push_back(atom(offer.first.c_str()));
        long flags = 5L << 24;
        long inMessage[3] = {None, None, None};
        if (types.size() > 3) {
            XChangeProperty(d, win, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)types.data(), (int)types.size());
            flags |= 1;
        } else {
            for (size_t i = 0; i < types.size(); ++i)
                inMessage[i] = (long)types[i];
        }
        send(target, "XdndEnter", (long)win, flags, inMessage[0], inMessage[1], inMessage[2]);
        send(target, "XdndPosition", (long)win, 0, ((long)x << 16) | y, (long)time,
             (long)atom("XdndActionMove"));
        serve(r, offers, pumpTarget, [&] { return r.status; });
        send(target, "XdndDrop", (long)win, 0, (long)time, 0, 0);
        serve(r, offers, pumpTarget, [&] { return r.finished; });
        return r;
    }

  private:
    void send(Window to, const char *type, long l0, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        long l[] = {l0, l1, l2, l3, l4};
        for (int i = 0; i < 5; ++i)
            e.xclient.data.l[i] = l[i];
        XSendEvent(d, to, False, NoEventMask, &e);
        XFlush(d);
    }

    template <class Done>
    void serve(Result &r, const Offers &offers, const std::function<void()> &pumpTarget,
               Done done)
    {
        pumpUntil(pumpTarget, done, [&](XEvent &e) {
            if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
                r.status = true;
                r.accepted = (e.xclient.data.l[1] & 1) != 0;
                r.action = (Atom)e.xclient.data.l[4];
            } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
                r.finished = true;
                r.finishedAccepted = (e.xclient.data.l[1] & 1) != 0;
                r.finishedAction = (Atom)e.xclient.data.l[2];
            } else if (e.type == SelectionRequest) {
                std::string served = answer(e.xselectionrequest, offers, false);
                if (!served.empty())
                    r.requested = served;
            }
        });
    }
};

#endif

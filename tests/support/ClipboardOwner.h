// Another program after its Copy, played by a second X client: it owns
// the CLIPBOARD selection, names its types when asked for TARGETS, and
// serves the data of the type a paste asks for.
#ifndef QV_TEST_CLIPBOARD_OWNER_H
#define QV_TEST_CLIPBOARD_OWNER_H

#include "SelectionClient.h"

#include <functional>
#include <string>

class ClipboardOwner : public SelectionClient {
  public:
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
        pumpUntil(pumpTarget, [&] { return !served.empty(); }, [&](XEvent &e) {
            if (e.type == SelectionRequest)
                served = answer(e.xselectionrequest, offers, true);
        });
        return served;
    }

  private:
    Offers offers;
};

#endif

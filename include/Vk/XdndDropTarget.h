// Drops by the XDND protocol, the drag and drop of desktop file managers.
// Widgets register the data types they take; the target window is the
// widget's shell, which announces XdndAware once it is realized or mapped
// and answers the source's messages for every widget registered on it.
// A drop over a registered widget (realized, managed, sensitive) fetches
// the first of the widget's types that the source offers and hands the
// data to the widget's callback. Only copies are accepted, never moves.
// A registration ends with its widget.
#ifndef XDND_DROP_TARGET_H
#define XDND_DROP_TARGET_H

#include <X11/Intrinsic.h>

#include <cstddef>
#include <string>
#include <vector>

class XdndDropTarget {
  public:
    // The protocol version announced.
    static const long kVersion = 5;

    // The dropped data of the type: bytes (the receiver's for the call),
    // their count and X format. Returns whether the drop was taken; the
    // source learns it.
    typedef bool DropCB(void *userData, Widget w, Atom type, const void *data,
                        size_t length, int format);

    // Takes drops of the types (in order of preference) on the widget;
    // registering the widget again replaces its types and callback.
    static void add(Widget w, const std::vector<Atom> &types, DropCB *callback,
                    void *userData);
    static void add(Widget w, const std::vector<const char *> &typeNames, DropCB *callback,
                    void *userData);
    static void remove(Widget w);
    // Puts XdndAware on the widget's shell window if it is realized.
    static void announce(Widget w);

    // The items of a URI list: its lines without comments, blank lines and
    // line ends; the data counts up to a terminating zero, if any.
    static std::vector<std::string> uriListItems(const char *data, size_t length);
    // Whether the text starts like a URI ("scheme://").
    static bool isUri(const std::string &text);
    // The local file a file URI names, its %-escapes decoded; empty when
    // the URI is no file URI or names another host ("localhost", this
    // host and no host are local).
    static std::string localPathOfUri(const std::string &uri);
};

#endif

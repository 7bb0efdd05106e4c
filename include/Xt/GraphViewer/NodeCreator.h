// A dialog that lists every node type the type system can make an
// instance of, the toolkit's included, grouped and filtered by typing,
// and hands the node the user creates to a callback.
#ifndef QV_NODE_CREATOR_H
#define QV_NODE_CREATOR_H

#include <X11/Intrinsic.h>

class SoNode;

typedef void NodeCreatorCB(void *userData, SoNode *node);

class NodeCreator {
  public:
    // Opens the dialog under parent. The callback gets a new node with no
    // reference held; the dialog stays open for further nodes until it is
    // closed, and the object deletes itself then.
    NodeCreator(Widget parent, NodeCreatorCB *callback, void *userData);
    ~NodeCreator();

    Widget getDialog() const { return dialog; }

  private:
    Widget dialog;
    NodeCreatorCB *callback;
    void *userData;
    struct Private;
    Private *p;
};

#endif

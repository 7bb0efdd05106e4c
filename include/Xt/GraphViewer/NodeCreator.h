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
    static void createCB(Widget, XtPointer self, XtPointer);
    static void closeCB(Widget, XtPointer self, XtPointer);
    static void destroyCB(Widget, XtPointer self, XtPointer);
    static void filterCB(Widget, XtPointer self, XtPointer);
    static void selectCB(Widget, XtPointer self, XtPointer);
    static void moveAction(Widget, XEvent *, String *params, Cardinal *numParams);

    Widget dialog;
    NodeCreatorCB *callback;
    void *userData;
    struct Private;
    Private *p;
};

#endif

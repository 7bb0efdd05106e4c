// An error dialog with a message; the object deletes itself when the
// dialog is dismissed or destroyed.
#ifndef QV_ERROR_H
#define QV_ERROR_H

#include <X11/Intrinsic.h>

class Error {
  public:
    Error(Widget parent, const char *message);
    ~Error();

    Widget getDialog() const { return dialog; }

  private:
    static void okCB(Widget, XtPointer self, XtPointer);
    static void destroyCB(Widget, XtPointer self, XtPointer);
    bool live;
    Widget dialog;
};

#endif

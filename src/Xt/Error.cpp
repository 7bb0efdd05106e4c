/*
 * Pops up an error dialog for a message, with only its OK button shown, and ties the Error
 * object's life to that dialog. OK deletes the object, and the destructor destroys the dialog's
 * shell. If the dialog is destroyed first, the destroy callback clears the dialog pointer and
 * deletes the object without destroying the dialog again.
 */
#include <Xt/Error.h>

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

Error::Error(Widget parent, const char *message) : live(true), dialog(NULL)
{
    // A null message is shown as an empty text.
    XmString text = XmStringCreateLtoR((char *)(message != NULL ? message : ""),
                                       (char *)XmFONTLIST_DEFAULT_TAG);
    XmString title = XmStringCreateLocalized((char *)"Error");
    Arg args[2];
    int n = 0;
    XtSetArg(args[n], XmNmessageString, text); ++n;
    XtSetArg(args[n], XmNdialogTitle, title); ++n;
    dialog = XmCreateErrorDialog(parent, (char *)"Error", args, n);
    XmStringFree(text);
    XmStringFree(title);

    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    XtAddCallback(dialog, XmNokCallback, okCB, this);
    XtAddCallback(dialog, XmNdestroyCallback, destroyCB, this);
    // Closing the window from the window manager destroys the dialog,
    // and with it this object.
    XtVaSetValues(XtParent(dialog), XmNdeleteResponse, XmDESTROY, NULL);
    XtManageChild(dialog);
}

Error::~Error()
{
    if (dialog == NULL)
        return;
    // Removed first, so destroying the shell below does not call destroyCB on this object while it
    // is being deleted.
    XtRemoveCallback(dialog, XmNdestroyCallback, destroyCB, this);
    XtUnmanageChild(dialog);
    XtDestroyWidget(XtParent(dialog));
}

void Error::okCB(Widget, XtPointer self, XtPointer)
{
    Error *error = (Error *)self;
    error->live = false;
    delete error;
}

// The dialog went away with its parent or its window.
void Error::destroyCB(Widget, XtPointer self, XtPointer)
{
    Error *error = (Error *)self;
    if (!error->live)
        return;
    error->live = false;
    error->dialog = NULL;
    delete error;
}

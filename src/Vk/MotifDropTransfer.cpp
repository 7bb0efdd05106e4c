/*
 * Answers a Motif drop. A drop that is not a plain drop, offers no copy or has no target fails
 * with no transfers. Otherwise a single copy transfer of the target is started, and proc receives
 * clientData with the data.
 */
#include <Vk/MotifDropTransfer.h>

void startMotifDropTransfer(XmDropProcCallbackStruct *cb, Atom target, XtPointer clientData,
                            XtSelectionCallbackProc proc)
{
    Arg args[3];
    Cardinal n = 0;
    XmDropTransferEntryRec entry;
    if (cb->dropAction != XmDROP || target == None || !(cb->operations & XmDROP_COPY)) {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE);
        ++n;
        XtSetArg(args[n], XmNnumDropTransfers, 0);
        ++n;
    } else {
        cb->operation = XmDROP_COPY;
        entry.client_data = clientData;
        entry.target = target;
        XtSetArg(args[n], XmNdropTransfers, &entry);
        ++n;
        XtSetArg(args[n], XmNnumDropTransfers, 1);
        ++n;
        XtSetArg(args[n], XmNtransferProc, proc);
        ++n;
    }
    XmDropTransferStart(cb->dragContext, args, n);
}

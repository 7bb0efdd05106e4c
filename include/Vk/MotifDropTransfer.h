#ifndef VK_MOTIF_DROP_TRANSFER_H
#define VK_MOTIF_DROP_TRANSFER_H

#include <Xm/DragDrop.h>

// The Motif counterpart of XdndDropTarget's transfer: from a drop site's
// drop procedure, asks the source for the data of one target, as a copy
// (the source keeps what it offered), handing it to proc with clientData.
// A target of None, or a callback that is not a drop that may copy, makes
// the drop fail.
void startMotifDropTransfer(XmDropProcCallbackStruct *cb, Atom target, XtPointer clientData,
                            XtSelectionCallbackProc proc);

#endif

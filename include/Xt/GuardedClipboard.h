// A clipboard whose paste reads what another program offers only through
// qvSceneReader. The scene library's own paste hands those bytes straight
// to its reader, which crashes on some malformed scenes; this one takes
// over the same types in the same order (Inventor objects,
// Inventor files, and text that is an ascii Inventor scene), checks the
// data, and only then decodes it into the paths the paste-done callback
// gets, as the library's paste would. Refused data pastes nothing: the
// reason goes to the refusal callback, or else is printed as a warning.
// Copy is the library's.
#ifndef QV_GUARDED_CLIPBOARD_H
#define QV_GUARDED_CLIPBOARD_H

#include <Inventor/Xt/SoXtClipboard.h>

#include <cstddef>
#include <string>

class GuardedClipboard : public SoXtClipboard {
  public:
    typedef void RefusedCB(void *userData, const char *message);

    explicit GuardedClipboard(Widget w, Atom selectionAtom = _XA_CLIPBOARD_);

    // Called with the reason when pasted data is refused, in place of the
    // warning; NULL for the warning again.
    void setRefusedCallback(RefusedCB *f, void *userData = NULL);

    // The paths in data of the type (an object, a file name or text) once
    // qvSceneReader has read it, as a new list; else NULL and the reason.
    static SoPathList *readPasted(Display *display, Atom type, const void *data, size_t numBytes,
                                  std::string &reason);

  private:
    static void importCB(void *userData, Atom type, void *data, uint32_t numBytes);
    void import(Atom type, const void *data, uint32_t numBytes);

    RefusedCB *refusedFunc = NULL;
    void *refusedData = NULL;
};

#endif

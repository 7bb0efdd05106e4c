// The scene side of qvnodal: an examiner viewer that draws a small logo
// in its lower-left corner, in the overlay planes where the display has
// them and on top of the scene where it has none.
#ifndef QV_NODAL_EXAMINER_H
#define QV_NODAL_EXAMINER_H

#include <Inventor/Xt/viewers/SoXtExaminerViewer.h>

class SoAction;
class SoSeparator;

class NodalExaminer : public SoXtExaminerViewer {
  public:
    NodalExaminer(Widget parent, const char *name = NULL);
    ~NodalExaminer();

    // Reads the built-in logo scene and shows it; FALSE when it does not read.
    SbBool showLogo();
    SoSeparator *getLogo() const { return logo; }
    // Whether the logo goes to overlay planes.
    SbBool isLogoInOverlay() const { return logo != NULL && !logoOnTop; }

    // Side of the logo's square in pixels.
    static const int kLogoSize = 80;
    // Reads the built-in logo scene with its viewport callback first;
    // returned without a reference, or none.
    static SoSeparator *readLogo();

  protected:
    virtual void actualRedraw();

  private:
    static void logoViewportCB(void *, SoAction *action);

    SoSeparator *logo;
    SbBool logoOnTop;
};

#endif

// The scene side of qvnodal: an examiner viewer that draws a small logo
// in its lower-left corner, in the overlay planes where the display has
// them and on top of the scene where it has none.
#ifndef QV_NODAL_EXAMINER_H
#define QV_NODAL_EXAMINER_H

#include <Inventor/Xt/viewers/SoXtExaminerViewer.h>
#include <Xt/ViewerLogo.h>

class SoSeparator;

class NodalExaminer : public SoXtExaminerViewer {
  public:
    NodalExaminer(Widget parent, const char *name = NULL);
    ~NodalExaminer();

    // Reads the built-in logo scene and shows it; FALSE when it does not read.
    SbBool showLogo() { return logo.show(); }
    SoSeparator *getLogo() const { return logo.getScene(); }
    // Whether the logo goes to overlay planes.
    SbBool isLogoInOverlay() const { return logo.isInOverlay(); }

    // Side of the logo's square in pixels.
    static const int kLogoSize = ViewerLogo::kSize;
    // Reads the built-in logo scene with its viewport callback first;
    // returned without a reference, or none.
    static SoSeparator *readLogo() { return ViewerLogo::read(); }

  protected:
    virtual void actualRedraw();

  private:
    ViewerLogo logo;
};

#endif

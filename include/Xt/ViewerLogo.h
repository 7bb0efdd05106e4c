// The small logo a viewer shows in the lower-left corner of its scene
// view (80 x 80 pixels): in the viewer's overlay planes where the display
// has them, else drawn on top of the scene by the viewer's own redraw,
// which calls drawOnTop after drawing the scene.
#ifndef QV_VIEWER_LOGO_H
#define QV_VIEWER_LOGO_H

#include <Inventor/SbBasic.h>

class SoAction;
class SoGLRenderAction;
class SoSeparator;
class SoXtRenderArea;

class ViewerLogo {
  public:
    // Side of the logo's square in pixels.
    static const int kSize = 80;

    explicit ViewerLogo(SoXtRenderArea *area);
    ~ViewerLogo();

    // Reads the logo and shows it; FALSE when it does not read.
    SbBool show();
    // Takes it out of the view again.
    void hide();
    SbBool isShown() const { return shown; }
    // Whether it is shown in overlay planes.
    SbBool isInOverlay() const { return shown && !onTop; }
    // The logo scene, or none before the first show.
    SoSeparator *getScene() const { return logo; }

    // Draws the logo over what the action has just drawn, when it is
    // shown without overlay planes.
    void drawOnTop(SoGLRenderAction *action);

    // Reads the built-in logo scene with its viewport first; returned
    // without a reference, or none.
    static SoSeparator *read();

  private:
    static void viewportCB(void *, SoAction *action);

    SoXtRenderArea *area;
    SoSeparator *logo;
    SbBool shown;
    SbBool onTop;
};

#endif

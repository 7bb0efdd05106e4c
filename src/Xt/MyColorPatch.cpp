/*
 * Shows one colour as a rectangle inset from the widget's edges, inside a bevelled frame, over the
 * widget's own background colour. Both setColor and sizeChanged lead to redraw, which draws only
 * once the widget has a window, a GL context and is visible.
 */
#include <Xt/MyColorPatch.h>

#include "MyColorDrawing.h"

using namespace myColorDrawing;

namespace {

// The colour fills the patch this far in from each edge.
const int inset = 8;
// Width of the bevel around the colour; it starts this far outside the colour, so with inset 8 the
// bevel spans 5 to width minus 5.
const int frame = 3;

} // namespace

MyColorPatch::MyColorPatch(Widget parent, const char *name, SbBool buildInsideParent)
    : SoXtGLWidget(parent, name, buildInsideParent, SO_GLX_RGB | SO_GLX_DOUBLE, FALSE), color(0, 0, 0)
{
    setClassName("MyColorPatch");
    setBaseWidget(buildWidget(getParentWidget()));
}

MyColorPatch::~MyColorPatch() {}

const char *MyColorPatch::getDefaultWidgetName() const { return "MyColorPatch"; }
const char *MyColorPatch::getDefaultTitle() const { return "Color Patch"; }
const char *MyColorPatch::getDefaultIconTitle() const { return "Color Patch"; }

void MyColorPatch::setColor(const SbColor &newColor)
{
    // An unchanged colour skips the redraw.
    if (newColor == color)
        return;
    color = newColor;
    redraw();
}

void MyColorPatch::sizeChanged(const SbVec2s &) { redraw(); }

void MyColorPatch::redraw()
{
    Window window = getNormalWindow();
    // Before the widget is realised or while hidden, nothing is drawn.
    if (window == 0 || getNormalContext() == NULL || !isVisible())
        return;
    glXMakeCurrent(getDisplay(), window, getNormalContext());
    const SbVec2s &size = getGlxSize();
    int width = size[0], height = size[1];
    pixelProjection(width, height);
    SbColor background = backgroundOf(getWidget());
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A patch 16 pixels or smaller in either direction shows only background.
    if (width > 2 * inset && height > 2 * inset) {
        bevel(inset - frame, inset - frame, width - inset + frame, height - inset + frame, frame, background, true);
        glColor3fv(color.getValue());
        glRecti(inset, inset, width - inset, height - inset);
    }
    if (isDoubleBuffer())
        glXSwapBuffers(getDisplay(), window);
    else
        glFlush();
}

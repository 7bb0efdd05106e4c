/*
 * Draws an HSV colour wheel in an OpenGL widget and lets the user pick hue and saturation by
 * dragging a small square marker with the first mouse button. Hue is the angle around the centre,
 * counter-clockwise from the right, and saturation is the distance from the centre as a fraction
 * of the radius. Value only shades the wheel when WYSIWYG is on. The marker is drawn in the
 * overlay planes when the widget got an overlay, so moving it redraws just the overlay, and in the
 * normal planes otherwise. A drag calls the start callbacks, then the value-changed callbacks on
 * each move, then the finish callbacks, each with the three-float hsv array.
 */
#include <Xt/MyColorWheel.h>

#include "MyColorDrawing.h"

#include <algorithm>
#include <cmath>

using namespace myColorDrawing;

namespace {

// The wheel is built from 5 rings of 32 segments, and GL interpolates colours between their
// vertices, so more of either gives a smoother gradient at the cost of more vertices.
const int rings = 5;
const int segments = 32;
// Half the side of the marker square.
const int markerHalf = 3;
// A press this far outside the rim still grabs the marker.
const int grabSlack = 5;

} // namespace

// Asks for RGB, double buffering and an overlay; hasOverlay later checks whether an overlay was
// actually obtained.
MyColorWheel::MyColorWheel(Widget parent, const char *name, SbBool buildInsideParent)
    : SoXtGLWidget(parent, name, buildInsideParent, SO_GLX_RGB | SO_GLX_DOUBLE | SO_GLX_OVERLAY, FALSE)
{
    setClassName("MyColorWheel");
    setSize(SbVec2s(100, 100));
    setBaseWidget(buildWidget(getParentWidget()));
}

MyColorWheel::~MyColorWheel() {}

const char *MyColorWheel::getDefaultWidgetName() const { return "MyColorWheel"; }
const char *MyColorWheel::getDefaultTitle() const { return "Color Wheel"; }
const char *MyColorWheel::getDefaultIconTitle() const { return "Color Wheel"; }

// Each callback receives the hsv array as its data argument; the function is stored under the
// generic callback list type.
void MyColorWheel::addStartCallback(MyColorWheelCB *f, void *userData)
{
    startCBs.addCallback((SoCallbackListCB *)f, userData);
}
void MyColorWheel::addValueChangedCallback(MyColorWheelCB *f, void *userData)
{
    changedCBs.addCallback((SoCallbackListCB *)f, userData);
}
void MyColorWheel::addFinishCallback(MyColorWheelCB *f, void *userData)
{
    finishCBs.addCallback((SoCallbackListCB *)f, userData);
}
void MyColorWheel::removeStartCallback(MyColorWheelCB *f, void *userData)
{
    startCBs.removeCallback((SoCallbackListCB *)f, userData);
}
void MyColorWheel::removeValueChangedCallback(MyColorWheelCB *f, void *userData)
{
    changedCBs.removeCallback((SoCallbackListCB *)f, userData);
}
void MyColorWheel::removeFinishCallback(MyColorWheelCB *f, void *userData)
{
    finishCBs.removeCallback((SoCallbackListCB *)f, userData);
}

SbVec2f MyColorWheel::getCenter() const
{
    const SbVec2s &size = getGlxSize();
    return SbVec2f(size[0] / 2.0f, size[1] / 2.0f);
}

// Half the shorter side, less the marker's half-size and 2 more pixels, so a marker at full
// saturation stays inside the window. The result is never below 1, so dividing by it stays finite.
// A 100 by 100 widget gives 50 - 3 - 2 = 45.
float MyColorWheel::getRadius() const
{
    const SbVec2s &size = getGlxSize();
    return std::max(1.0f, std::min(size[0], size[1]) / 2.0f - markerHalf - 2);
}

// Returns window coordinates with y growing downward, hence the minus on the sine. In a 100 by 100
// widget, h = 0.25 and s = 1 give (50, 50 - 45) = (50, 5).
SbVec2f MyColorWheel::markerPosition(float h, float s) const
{
    SbVec2f c = getCenter();
    float r = s * getRadius(), angle = 2 * (float)M_PI * h;
    return SbVec2f(c[0] + r * std::cos(angle), c[1] - r * std::sin(angle));
}

// Sets the colour without calling any callbacks. With WYSIWYG on, a new value reshades the wheel
// and may flip the marker colour, so it forces a full redraw. A moved marker needs a full redraw
// only when there is no overlay; otherwise only the overlay is redrawn.
void MyColorWheel::setBaseColor(const float newHsv[3])
{
    bool valueChanged = newHsv[2] != hsv[2];
    bool markerMoved = newHsv[0] != hsv[0] || newHsv[1] != hsv[1] || (valueChanged && wysiwyg);
    hsv[0] = newHsv[0];
    hsv[1] = newHsv[1];
    hsv[2] = newHsv[2];
    if ((valueChanged && wysiwyg) || (markerMoved && !hasOverlay()))
        redraw();
    else if (markerMoved)
        redrawOverlay();
}

void MyColorWheel::setWYSIWYG(SbBool onOrOff)
{
    if (wysiwyg == onOrOff)
        return;
    wysiwyg = onOrOff;
    redraw();
    if (hasOverlay())
        redrawOverlay();
}

// In WYSIWYG mode a wheel shaded below value 0.6 gets a white marker; in all other cases the
// marker is black.
SbBool MyColorWheel::markerIsWhite() const { return wysiwyg && hsv[2] < 0.6f; }

// True only when both the overlay widget and its window exist, since the overlay asked for in the
// constructor may not be granted.
bool MyColorWheel::hasOverlay() { return getOverlayWidget() != NULL && getOverlayWindow() != 0; }

void MyColorWheel::widgetChanged(Widget newWidget)
{
    // Button presses, releases and motion with button 1 held are routed through the GL widget's
    // event handler so they reach processEvent.
    XtAddEventHandler(newWidget, ButtonPressMask | ButtonReleaseMask | Button1MotionMask, FALSE,
                      (XtEventHandler)SoXtGLWidget::eventHandler, (XtPointer)this);
}

// Centre and radius follow the size, so the whole wheel is redrawn.
void MyColorWheel::sizeChanged(const SbVec2s &) { redraw(); }

void MyColorWheel::redraw()
{
    Window window = getNormalWindow();
    // Nothing is drawn until the window, its context and visibility are all in place.
    if (window == 0 || getNormalContext() == NULL || !isVisible())
        return;
    glXMakeCurrent(getDisplay(), window, getNormalContext());
    drawWheel();
    // Without an overlay the marker lives in the normal planes, so it must be drawn again over the
    // fresh wheel.
    if (!hasOverlay())
        drawMarker(false);
    if (isDoubleBuffer())
        glXSwapBuffers(getDisplay(), window);
    else
        glFlush();
}

void MyColorWheel::initOverlayGraphic()
{
    // The marker's two colours in the overlay's colour map.
    Display *display = getDisplay();
    // Without an overlay colour map the two marker indices keep whatever they held.
    if (overlayColorMap == 0)
        return;
    XColor black = {}, white = {};
    white.red = white.green = white.blue = 0xffff;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    // XAllocColor stores the pixel it allocated in the XColor; if allocation fails, the previous
    // index is kept.
    if (XAllocColor(display, overlayColorMap, &black))
        overlayBlack = black.pixel;
    if (XAllocColor(display, overlayColorMap, &white))
        overlayWhite = white.pixel;
}

void MyColorWheel::redrawOverlay()
{
    Window window = getOverlayWindow();
    if (window == 0 || getOverlayContext() == NULL || !isVisible())
        return;
    glXMakeCurrent(getDisplay(), window, getOverlayContext());
    const SbVec2s &size = getGlxSize();
    pixelProjection(size[0], size[1]);
    // Clearing the whole overlay to index 0 erases the marker at its old place before the new one
    // is drawn.
    glClearIndex(0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawMarker(true);
    glFlush();
}

void MyColorWheel::redrawMarker()
{
    if (hasOverlay())
        redrawOverlay();
    else
        redraw();
}

void MyColorWheel::drawWheel()
{
    const SbVec2s &size = getGlxSize();
    pixelProjection(size[0], size[1]);
    SbColor background = backgroundOf(getWidget());
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);

    float v = wysiwyg ? hsv[2] : 1.0f;
    // The centre is in GL coordinates with y up, so angles here turn counter-clockwise on screen,
    // matching markerPosition.
    float cx = size[0] / 2.0f, cy = size[1] - size[1] / 2.0f, radius = getRadius();
    auto vertex = [&](int ring, int segment) {
        float angle = 2 * (float)M_PI * segment / segments;
        float r = radius * ring / rings;
        // segment % segments maps the closing vertex j = 32 back to hue 0, so the seam has a
        // single colour. Saturation is ring / rings, so ring 2 gets 0.4.
        glColor3fv(fromHSV((float)(segment % segments) / segments, (float)ring / rings, v).getValue());
        glVertex2f(cx + r * std::cos(angle), cy + r * std::sin(angle));
    };
    // The innermost ring is a fan from a grey centre of value v, which is saturation 0, out to
    // ring 1.
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(v, v, v);
    glVertex2f(cx, cy);
    for (int j = 0; j <= segments; ++j)
        vertex(1, j);
    glEnd();
    // Each further ring is a quad strip between rings k - 1 and k, with 33 vertex pairs to close
    // the circle.
    for (int k = 2; k <= rings; ++k) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= segments; ++j) {
            vertex(k - 1, j);
            vertex(k, j);
        }
        glEnd();
    }
}

void MyColorWheel::drawMarker(bool inOverlay)
{
    const SbVec2s &size = getGlxSize();
    SbVec2f p = markerPosition(hsv[0], hsv[1]);
    // Window pixels to GL's lower-left origin, on pixel centres.
    float x = std::floor(p[0]) + 0.5f, y = std::floor(size[1] - p[1]) + 0.5f;
    // In the overlay the colour is an index allocated by initOverlayGraphic; in the normal planes
    // it is RGB.
    if (inOverlay)
        glIndexi((GLint)(markerIsWhite() ? overlayWhite : overlayBlack));
    else if (markerIsWhite())
        glColor3f(1, 1, 1);
    else
        glColor3f(0, 0, 0);
    // A 7 by 7 pixel outline, markerHalf pixels either side of the pixel centre.
    glBegin(GL_LINE_LOOP);
    glVertex2f(x - markerHalf, y - markerHalf);
    glVertex2f(x + markerHalf, y - markerHalf);
    glVertex2f(x + markerHalf, y + markerHalf);
    glVertex2f(x - markerHalf, y + markerHalf);
    glEnd();
}

// Maps a window point to hue and saturation, then redraws and reports. dy is flipped to point up,
// and atan2 returns (-pi, pi], so h lies in (-0.5, 0.5] before wrapping. A point straight below
// the centre gives -0.25, which wraps to 0.75.
void MyColorWheel::pointerAt(int x, int y)
{
    SbVec2f c = getCenter();
    float dx = x - c[0], dy = c[1] - y;
    float h = std::atan2(dy, dx) / (2 * (float)M_PI);
    if (h < 0)
        h += 1;
    // Rounding h + 1 can give exactly 1, which is the same hue as 0.
    if (h >= 1)
        h = 0;
    // Saturation is clamped at 1, so dragging outside the rim pins the marker to the edge in that
    // direction.
    float s = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / getRadius());
    // An unchanged colour triggers neither a redraw nor callbacks.
    if (h == hsv[0] && s == hsv[1])
        return;
    hsv[0] = h;
    hsv[1] = s;
    redrawMarker();
    changedCBs.invokeCallbacks((void *)hsv);
}

void MyColorWheel::processEvent(XAnyEvent *event)
{
    switch (event->type) {
    case ButtonPress: {
        XButtonEvent *b = (XButtonEvent *)event;
        if (b->button != Button1)
            return;
        SbVec2f c = getCenter();
        float dx = b->x - c[0], dy = b->y - c[1];
        // Only a press within the rim plus grabSlack starts a drag. The sign of dy does not matter
        // to the distance.
        if (std::sqrt(dx * dx + dy * dy) > getRadius() + grabSlack)
            return;
        dragging = TRUE;
        // The start callbacks see the colour as it was before the press moves the marker.
        startCBs.invokeCallbacks((void *)hsv);
        pointerAt(b->x, b->y);
        break;
    }
    case MotionNotify:
        if (dragging)
            pointerAt(((XMotionEvent *)event)->x, ((XMotionEvent *)event)->y);
        break;
    case ButtonRelease:
        // The release does not move the marker, since the last motion already set the colour.
        if (dragging && ((XButtonEvent *)event)->button == Button1) {
            dragging = FALSE;
            finishCBs.invokeCallbacks((void *)hsv);
        }
        break;
    default:
        break;
    }
}

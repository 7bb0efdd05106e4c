/*
 * Helpers for the colour editor's GL areas: reading a widget's background as an SbColor, setting a
 * projection of one unit per pixel, drawing a bevelled frame and turning hue, saturation and value
 * into RGB. The GL routines act on whatever context is current.
 */
#include "MyColorDrawing.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>

namespace myColorDrawing {

SbColor backgroundOf(Widget w)
{
    // Without a colormap on the widget, the screen's default is used.
    Pixel pixel = 0;
    Colormap colormap = 0;
    XtVaGetValues(w, XmNbackground, &pixel, XmNcolormap, &colormap, NULL);
    XColor color;
    color.pixel = pixel;
    if (colormap == 0)
        colormap = DefaultColormapOfScreen(XtScreen(w));
    XQueryColor(XtDisplay(w), colormap, &color);
    // X colour channels run from 0 to 65535 and are scaled here to 0 to 1.
    return SbColor(color.red / 65535.0f, color.green / 65535.0f, color.blue / 65535.0f);
}

void pixelProjection(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Depth test and lighting are off, so flat 2D drawing shows in drawing order and in exactly
    // the colours given.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
}

void bevel(int x0, int y0, int x1, int y1, int thickness, const SbColor &background, bool sunken)
{
    // Example: a background of 0.6 grey gives dark 0.3 and light 0.6 + 0.4 * 0.6 = 0.84.
    SbColor dark = background * 0.5f;
    SbColor light = background + (SbColor(1, 1, 1) - background) * 0.6f;
    const SbColor &topLeft = sunken ? dark : light;
    const SbColor &bottomRight = sunken ? light : dark;
    int t = thickness;
    // Top and left edges.
    glColor3fv(topLeft.getValue());
    // The top strip spans the full width and the left strip the full height.
    glBegin(GL_QUADS);
    glVertex2i(x0, y1 - t);
    glVertex2i(x1, y1 - t);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
    glVertex2i(x0, y0);
    glVertex2i(x0 + t, y0);
    glVertex2i(x0 + t, y1);
    glVertex2i(x0, y1);
    glEnd();
    // Bottom and right edges, mitred at the corners they share.
    glColor3fv(bottomRight.getValue());
    // Drawn after the quads, each edge is a trapezoid of two triangles. Their slanted ends paint
    // over the ends of the top and left strips at the lower-left and upper-right corners.
    glBegin(GL_TRIANGLES);
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x0 + t, y0 + t);
    glVertex2i(x0 + t, y0 + t);
    glVertex2i(x1, y0);
    glVertex2i(x1 - t, y0 + t);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x1 - t, y0 + t);
    glVertex2i(x1 - t, y0 + t);
    glVertex2i(x1, y1);
    glVertex2i(x1 - t, y1 - t);
    glEnd();
}

SbColor fromHSV(float h, float s, float v)
{
    // Hue 1 is hue 0 again (the circle closes).
    h = std::clamp(h, 0.0f, 1.0f) * 6.0f;
    s = std::clamp(s, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    // Example: h = 0.5 becomes 3, so sector 3 and f = 0; with s = v = 1, p = 0 and q = 1 give (0,
    // 1, 1), cyan. h = 1 becomes 6, and % 6 maps that to sector 0.
    int sector = (int)std::floor(h);
    float f = h - sector;
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector % 6) {
    case 0: return SbColor(v, t, p);
    case 1: return SbColor(q, v, p);
    case 2: return SbColor(p, v, t);
    case 3: return SbColor(p, q, v);
    case 4: return SbColor(t, p, v);
    default: return SbColor(v, p, q);
    }
}

} // namespace myColorDrawing

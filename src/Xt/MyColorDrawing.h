// Small drawing helpers shared by the colour editor's GL areas.
#ifndef MY_COLOR_DRAWING_H
#define MY_COLOR_DRAWING_H

#include <Inventor/SbColor.h>

#include <GL/gl.h>
#include <X11/Intrinsic.h>

namespace myColorDrawing {

// The background colour of a widget, as the GL areas clear to it.
SbColor backgroundOf(Widget w);

// Pixel coordinates for the area: origin at the lower left, one unit a pixel.
void pixelProjection(int width, int height);

// A sunken or raised Motif-like frame of the given thickness inside the
// rectangle (x0, y0)-(x1, y1), GL coordinates.
void bevel(int x0, int y0, int x1, int y1, int thickness, const SbColor &background, bool sunken);

// The colour of hue/saturation/value.
SbColor fromHSV(float h, float s, float v);

} // namespace myColorDrawing

#endif

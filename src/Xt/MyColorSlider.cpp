#include <Xt/MyColorSlider.h>

#include "MyColorDrawing.h"

using namespace myColorDrawing;

namespace {

const char *const labels[] = {"R", "G", "B", "H", "S", "V"};

} // namespace

MyColorSlider::MyColorSlider(Widget parent, const char *name, SbBool buildInsideParent, Type type)
    : MySlider(parent, name, buildInsideParent, labels[type]), type(type)
{
    // Keeps the base colour's own component with the value, before the
    // slider's other callbacks hear of it.
    addValueChangedCallback(valueChangedCB, this);
}

void MyColorSlider::valueChangedCB(void *self, float value)
{
    MyColorSlider *s = (MyColorSlider *)self;
    s->base[s->type % 3] = value;
}

void MyColorSlider::setBaseColor(const float rgbOrHsv[3])
{
    bool sameRamp = true;
    for (int i = 0; i < 3; ++i) {
        if (i != type % 3 && base[i] != rgbOrHsv[i])
            sameRamp = false;
        base[i] = rgbOrHsv[i];
    }
    float own = rgbOrHsv[type % 3];
    if (own != getValue())
        setValue(own);
    // setValue redraws only when its own value changes.
    if (!sameRamp)
        redrawArea();
}

void MyColorSlider::setWYSIWYG(SbBool onOrOff)
{
    if (wysiwyg == onOrOff)
        return;
    wysiwyg = onOrOff;
    redrawArea();
}

SbColor MyColorSlider::rampColor(float x) const
{
    if (wysiwyg) {
        float c[3] = {base[0], base[1], base[2]};
        c[type % 3] = x;
        return isHSV() ? fromHSV(c[0], c[1], c[2]) : SbColor(c);
    }
    switch (type) {
    case RED_SLIDER: return SbColor(x, 0, 0);
    case GREEN_SLIDER: return SbColor(0, x, 0);
    case BLUE_SLIDER: return SbColor(0, 0, x);
    case HUE_SLIDER: return fromHSV(x, 1, 1);
    case SATURATION_SLIDER: return fromHSV(base[0], x, 1);
    case VALUE_SLIDER:
        // A grey colour has no hue to show: the ramp goes to white.
        return base[1] == 0 ? SbColor(x, x, x) : fromHSV(base[0], 1, x);
    }
    return SbColor(x, x, x);
}

void MyColorSlider::drawTrack(int x0, int y0, int x1, int y1)
{
    // Six pieces a sixth of the hue circle each and within them straight
    // ramps: the hue ramp and every other ramp are exact at these steps.
    const int pieces = 36;
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= pieces; ++i) {
        float t = (float)i / pieces;
        glColor3fv(rampColor(t).getValue());
        float x = x0 + t * (x1 - x0);
        glVertex2f(x, y0);
        glVertex2f(x, y1);
    }
    glEnd();
}

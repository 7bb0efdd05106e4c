// A slider for one component of a colour: red, green or blue of its base
// colour, or hue, saturation or value of its base HSV triple. Its track
// shows the ramp of colours its values produce.
#ifndef MY_COLOR_SLIDER_H
#define MY_COLOR_SLIDER_H

#include <Inventor/SbColor.h>
#include <Xt/MySlider.h>

class MyColorSlider : public MySlider {
  public:
    enum Type { RED_SLIDER, GREEN_SLIDER, BLUE_SLIDER, HUE_SLIDER, SATURATION_SLIDER, VALUE_SLIDER };

    MyColorSlider(Widget parent, const char *name, SbBool buildInsideParent, Type type);

    Type getType() const { return type; }
    SbBool isHSV() const { return type >= HUE_SLIDER; }

    // The colour (R, G, B sliders) or HSV triple (H, S, V sliders) the
    // slider is part of; the slider's value becomes its component.
    void setBaseColor(const float rgbOrHsv[3]);
    const float *getBaseColor() const { return base; }

    // Draws the colours the values give with the rest of the base colour
    // as it is, instead of the plain component ramp.
    void setWYSIWYG(SbBool onOrOff);
    SbBool isWYSIWYG() const { return wysiwyg; }

    // The colour the slider's value x stands for, as its track draws it.
    SbColor rampColor(float x) const;

  protected:
    virtual void drawTrack(int x0, int y0, int x1, int y1);

  private:
    static void valueChangedCB(void *self, float value);

    Type type;
    float base[3] = {0, 0, 0};
    SbBool wysiwyg = FALSE;
};

#endif

// A hue/saturation wheel: hue around the centre, saturation outwards, with
// a marker at the current colour that the first mouse button drags. The
// marker is drawn in the overlay planes where there are any, else on top
// of the wheel.
#ifndef MY_COLOR_WHEEL_H
#define MY_COLOR_WHEEL_H

#include <Inventor/SbLinear.h>
#include <Inventor/Xt/SoXtGLWidget.h>
#include <Inventor/misc/SoCallbackList.h>

// The callbacks receive the wheel's HSV triple.
typedef void MyColorWheelCB(void *userData, const float hsv[3]);

class MyColorWheel : public SoXtGLWidget {
  public:
    MyColorWheel(Widget parent = NULL, const char *name = NULL, SbBool buildInsideParent = TRUE);
    ~MyColorWheel();

    // Moves the marker to the hue and saturation; a new value redraws the
    // wheel's colours in WYSIWYG mode. Invokes no callbacks.
    void setBaseColor(const float hsv[3]);
    const float *getBaseColor() const { return hsv; }

    // Draws the wheel at the current value instead of at full value.
    void setWYSIWYG(SbBool onOrOff);
    SbBool isWYSIWYG() const { return wysiwyg; }

    void addStartCallback(MyColorWheelCB *f, void *userData = NULL);
    void addValueChangedCallback(MyColorWheelCB *f, void *userData = NULL);
    void addFinishCallback(MyColorWheelCB *f, void *userData = NULL);
    void removeStartCallback(MyColorWheelCB *f, void *userData = NULL);
    void removeValueChangedCallback(MyColorWheelCB *f, void *userData = NULL);
    void removeFinishCallback(MyColorWheelCB *f, void *userData = NULL);

    SbBool isInteractive() const { return dragging; }

    // The wheel's centre and radius in the drawing area's window
    // (pixels, origin at the upper left).
    SbVec2f getCenter() const;
    float getRadius() const;
    // Where the marker of hue h and saturation s is, in the same pixels.
    SbVec2f markerPosition(float h, float s) const;

  protected:
    virtual const char *getDefaultWidgetName() const;
    virtual const char *getDefaultTitle() const;
    virtual const char *getDefaultIconTitle() const;

    virtual void redraw();
    virtual void redrawOverlay();
    virtual void processEvent(XAnyEvent *event);
    virtual void initOverlayGraphic();
    virtual void sizeChanged(const SbVec2s &newSize);
    virtual void widgetChanged(Widget newWidget);

  private:
    void drawWheel();
    void drawMarker(bool inOverlay);
    void redrawMarker();
    bool hasOverlay();
    void pointerAt(int x, int y);
    SbBool markerIsWhite() const;

    float hsv[3] = {0, 0, 1};
    SbBool wysiwyg = FALSE;
    SbBool dragging = FALSE;
    SoCallbackList startCBs, changedCBs, finishCBs;
    // Overlay colour indices of the black and white marker.
    unsigned long overlayBlack = 0, overlayWhite = 1;
};

#endif

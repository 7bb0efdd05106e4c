// A horizontal slider for a value from 0 to 1: a label, a drawing area to
// drag in and a text field showing the value ("%.2f") that takes typed
// values. Value changes go to the value-changed callbacks; start and
// finish callbacks bracket a drag.
#ifndef MY_SLIDER_H
#define MY_SLIDER_H

#include <Inventor/Xt/SoXtComponent.h>
#include <Xt/MyFloatCallbackList.h>

class MySliderArea;

class MySlider : public SoXtComponent {
  public:
    MySlider(Widget parent = NULL, const char *name = NULL, SbBool buildInsideParent = TRUE,
             const char *label = NULL);
    ~MySlider();

    // Clamped to 0 ... 1; a change invokes the value-changed callbacks.
    void setValue(float value);
    float getValue() const { return value; }

    void setLabel(const char *label);

    void addValueChangedCallback(MyFloatCB *f, void *userData = NULL) { changedCBs.addCallback(f, userData); }
    void removeValueChangedCallback(MyFloatCB *f, void *userData = NULL) { changedCBs.removeCallback(f, userData); }
    void addStartCallback(MyFloatCB *f, void *userData = NULL) { startCBs.addCallback(f, userData); }
    void removeStartCallback(MyFloatCB *f, void *userData = NULL) { startCBs.removeCallback(f, userData); }
    void addFinishCallback(MyFloatCB *f, void *userData = NULL) { finishCBs.addCallback(f, userData); }
    void removeFinishCallback(MyFloatCB *f, void *userData = NULL) { finishCBs.removeCallback(f, userData); }

    // The label, the drawing area and the text field.
    Widget getLabelWidget() const { return labelWidget; }
    Widget getAreaWidget() const;
    Widget getTextWidget() const { return textWidget; }
    SbBool isDragging() const { return dragging; }

  protected:
    virtual const char *getDefaultWidgetName() const;
    virtual const char *getDefaultTitle() const;
    virtual const char *getDefaultIconTitle() const;

    // Draws the track into the area's region (x0, y0)-(x1, y1), pixel
    // coordinates with the origin at the lower left; the default is a
    // sunken groove. A colour slider draws its colour ramp.
    virtual void drawTrack(int x0, int y0, int x1, int y1);
    // Redraws the area (for a new look of the track).
    void redrawArea();

  private:
    friend class MySliderArea;
    Widget buildWidget(Widget parent, const char *label);
    void drawArea(int width, int height);
    void pointerAt(int x, int width);
    void handleEvent(XAnyEvent *event);
    void showValue();
    void textConfirmed();
    static void textActivateCB(Widget, XtPointer self, XtPointer);

    float value = 0;
    SbBool dragging = FALSE;
    Widget labelWidget = NULL;
    Widget textWidget = NULL;
    MySliderArea *area = NULL;
    MyFloatCallbackList changedCBs, startCBs, finishCBs;
};

#endif

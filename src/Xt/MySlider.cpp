/*
 * Builds a horizontal slider for a value in [0, 1]. It is a Motif form with a fixed-width label on
 * the left, a four-column text field on the right, and between them an OpenGL area that draws a
 * track and a thumb. The area class forwards its redraws to drawArea and its mouse events to
 * handleEvent on the owning slider, which holds all the state. Every change goes through setValue,
 * which clamps, updates the text, redraws and calls the value-changed callbacks. A drag brackets
 * those calls with start and finish callbacks, and Enter in the text field applies the typed
 * number.
 */
#include <Xt/MySlider.h>

#include "MyColorDrawing.h"

#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtGLWidget.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace myColorDrawing;

namespace {

// Free space left and right of the track, room for the thumb.
const int trackMargin = 6;

} // namespace

// The drawing area of a slider.
class MySliderArea : public SoXtGLWidget {
  public:
    // Asks for an RGB, double-buffered context without an overlay, and builds its widget at once
    // so the owner can attach it to the form.
    MySliderArea(Widget parent, MySlider *owner)
        : SoXtGLWidget(parent, "area", TRUE, SO_GLX_RGB | SO_GLX_DOUBLE, FALSE), owner(owner)
    {
        setBaseWidget(buildWidget(getParentWidget()));
    }
    int width() const { return getGlxSize()[0]; }
    // Skips drawing until the window exists and is shown; redraw additionally needs the GL
    // context.
    void redrawNow()
    {
        if (getNormalWindow() != 0 && isVisible())
            redraw();
    }

  protected:
    void redraw() override
    {
        Window window = getNormalWindow();
        if (window == 0 || getNormalContext() == NULL)
            return;
        glXMakeCurrent(getDisplay(), window, getNormalContext());
        owner->drawArea(getGlxSize()[0], getGlxSize()[1]);
        if (isDoubleBuffer())
            glXSwapBuffers(getDisplay(), window);
        else
            glFlush();
    }
    // All state lives in the owner, so events are passed straight through to it.
    void processEvent(XAnyEvent *event) override { owner->handleEvent(event); }
    void widgetChanged(Widget newWidget) override
    {
        XtAddEventHandler(newWidget, ButtonPressMask | ButtonReleaseMask | Button1MotionMask, FALSE,
                          (XtEventHandler)SoXtGLWidget::eventHandler, (XtPointer)this);
    }
    void sizeChanged(const SbVec2s &) override { redrawNow(); }

  private:
    MySlider *owner;
};

MySlider::MySlider(Widget parent, const char *name, SbBool buildInsideParent, const char *label)
    : SoXtComponent(parent, name, buildInsideParent)
{
    setClassName("MySlider");
    setBaseWidget(buildWidget(getParentWidget(), label));
}

// The slider owns the drawing area that buildWidget created.
MySlider::~MySlider() { delete area; }

const char *MySlider::getDefaultWidgetName() const { return "MySlider"; }
const char *MySlider::getDefaultTitle() const { return "Slider"; }
const char *MySlider::getDefaultIconTitle() const { return "Slider"; }

Widget MySlider::getAreaWidget() const { return area != NULL ? area->getWidget() : NULL; }

// The label and text field are attached to the form's edges, and the area stretches between them
// by widget attachment, so widening the form widens only the track. The area starts at 60 by 20
// pixels.
Widget MySlider::buildWidget(Widget parent, const char *label)
{
    Widget form = XtVaCreateWidget(getWidgetName(), xmFormWidgetClass, parent, NULL);
    XmString text = XmStringCreateLocalized((char *)(label != NULL ? label : ""));
    labelWidget = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, XmNlabelString, text,
                                          XmNwidth, 16, XmNrecomputeSize, False, XmNtopAttachment,
                                          XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                          XmNleftAttachment, XmATTACH_FORM, NULL);
    XmStringFree(text);
    textWidget = XtVaCreateManagedWidget("value", xmTextFieldWidgetClass, form, XmNcolumns, 4,
                                         XmNmarginHeight, 1, XmNmarginWidth, 2, XmNhighlightThickness, 1,
                                         XmNshadowThickness, 1, XmNrightAttachment, XmATTACH_FORM,
                                         XmNrightOffset, 2, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 1,
                                         XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 1, NULL);
    XtAddCallback(textWidget, XmNactivateCallback, textActivateCB, (XtPointer)this);
    area = new MySliderArea(form, this);
    XtVaSetValues(area->getWidget(), XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, labelWidget,
                  XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, textWidget, XmNtopAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNwidth, 60, XmNheight, 20, NULL);
    area->show();
    // Fills the text field before the form is managed, so the initial value is shown.
    showValue();
    XtManageChild(form);
    return form;
}

void MySlider::setLabel(const char *label)
{
    XmString text = XmStringCreateLocalized((char *)(label != NULL ? label : ""));
    XtVaSetValues(labelWidget, XmNlabelString, text, NULL);
    XmStringFree(text);
}

// NaN is dropped because clamp cannot order it. Other values are clamped, so 1.7 becomes 1 and -3
// becomes 0. An unchanged value redraws nothing and calls no callback.
void MySlider::setValue(float newValue)
{
    if (std::isnan(newValue))
        return;
    newValue = std::clamp(newValue, 0.0f, 1.0f);
    if (newValue == value)
        return;
    value = newValue;
    showValue();
    redrawArea();
    changedCBs.invokeCallbacks(value);
}

// Shows two decimals, so 0.333 appears as 0.33 while value keeps 0.333.
void MySlider::showValue()
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    XmTextFieldSetString(textWidget, text);
}

void MySlider::redrawArea()
{
    if (area != NULL)
        area->redrawNow();
}

void MySlider::textActivateCB(Widget, XtPointer self, XtPointer) { ((MySlider *)self)->textConfirmed(); }

// Accepts the field only when strtod consumed some characters and everything after them is spaces
// or tabs. " 0.5 " is taken, but "0.5x" and an empty field are not. Infinite and NaN results are
// refused as well.
void MySlider::textConfirmed()
{
    char *text = XmTextFieldGetString(textWidget);
    char *end = NULL;
    double typed = std::strtod(text, &end);
    bool isNumber = end != text;
    for (; isNumber && *end != '\0'; ++end)
        if (*end != ' ' && *end != '\t')
            isNumber = false;
    XtFree(text);
    if (isNumber && std::isfinite(typed))
        setValue((float)typed);
    // The field shows the slider's value, whatever was typed.
    showValue();
    XmProcessTraversal(SoXt::getShellWidget(getWidget()), XmTRAVERSE_CURRENT);
}

// The track spans x from trackMargin to width - trackMargin and y from height * 2 / 5 to height -
// 2. At the default 60 by 20 that is x 6..54 and y 8..18, and value 0.5 puts the thumb at x = 30.
// An area too small for a track shows only the background.
void MySlider::drawArea(int width, int height)
{
    SbColor background = backgroundOf(getWidget());
    pixelProjection(width, height);
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    int x0 = trackMargin, x1 = width - trackMargin;
    int y0 = height * 2 / 5, y1 = height - 2;
    if (x1 <= x0 || y1 <= y0)
        return;
    drawTrack(x0, y0, x1, y1);
    bevel(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 1, background, true);
    // The thumb: a mark across the track and a pointer under it.
    float x = x0 + value * (x1 - x0);
    // A black bar 3 pixels wide with a white line through its middle marks the value.
    glColor3f(0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(x - 1.5f, y0);
    glVertex2f(x + 1.5f, y0);
    glVertex2f(x + 1.5f, y1);
    glVertex2f(x - 1.5f, y1);
    glEnd();
    glColor3f(1, 1, 1);
    glBegin(GL_LINES);
    glVertex2f(x, y0);
    glVertex2f(x, y1);
    glEnd();
    // The pointer triangle is 10 pixels wide and runs from y0 - 1 to y0 - 8, clamped at 0. At
    // height 20 it runs from 7 to 0.
    int tip = y0 - 1, base = std::max(0, y0 - 8);
    glColor3f(0, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(x, tip);
    glVertex2f(x - 5, base);
    glVertex2f(x + 5, base);
    glEnd();
}

void MySlider::drawTrack(int x0, int y0, int x1, int y1)
{
    // The groove is the widget background scaled to 80%.
    SbColor groove = backgroundOf(getWidget()) * 0.8f;
    glColor3fv(groove.getValue());
    glRecti(x0, y0, x1, y1);
}

// The inverse of the thumb placement, with points past the track ends clamped by setValue. With
// width 60, x = 30 gives (30 - 6) / 48 = 0.5. A width of 12 or less leaves the value alone.
void MySlider::pointerAt(int x, int width)
{
    int x0 = trackMargin, x1 = width - trackMargin;
    if (x1 > x0)
        setValue((float)(x - x0) / (float)(x1 - x0));
}

// The area's current width is read on every event, so a resize between events is followed.
void MySlider::handleEvent(XAnyEvent *event)
{
    int width = area->width();
    switch (event->type) {
    case ButtonPress: {
        XButtonEvent *b = (XButtonEvent *)event;
        if (b->button != Button1)
            return;
        dragging = TRUE;
        // The start callbacks get the value before the press jumps the thumb to the pointer.
        startCBs.invokeCallbacks(value);
        pointerAt(b->x, width);
        break;
    }
    case MotionNotify:
        if (dragging)
            pointerAt(((XMotionEvent *)event)->x, width);
        break;
    case ButtonRelease:
        if (dragging && ((XButtonEvent *)event)->button == Button1) {
            // The release position is applied before the finish callbacks, so they see the final
            // value.
            pointerAt(((XButtonEvent *)event)->x, width);
            dragging = FALSE;
            finishCBs.invokeCallbacks(value);
        }
        break;
    default:
        break;
    }
}

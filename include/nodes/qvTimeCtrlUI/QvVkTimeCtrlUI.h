// The widgets of the time panel: speed and time wheels, the start and end
// fields, the five transport buttons, and a row with the loop toggle and
// the running time. Every widget callback lands in a virtual member that
// does nothing here; QvVkTimeCtrl gives them their effect.
#ifndef QV_VK_TIME_CTRL_UI_H
#define QV_VK_TIME_CTRL_UI_H

#include <Vk/VkComponent.h>

class QvVkTimeCtrlUI : public VkComponent {
  public:
    // Builds the widgets under parent.
    QvVkTimeCtrlUI(const char *name, Widget parent);
    // Builds nothing; create() does.
    explicit QvVkTimeCtrlUI(const char *name);
    virtual ~QvVkTimeCtrlUI();

    void create(Widget parent);
    virtual const char *className();

  protected:
    virtual void widgetDestroyed();

    virtual void backwrdsActionCB(Widget, XtPointer);
    virtual void playActionCB(Widget, XtPointer);
    virtual void speedWheelDragedCB(Widget, XtPointer);
    virtual void stopActionCB(Widget, XtPointer);
    virtual void timeWheelDragedCB(Widget, XtPointer);
    virtual void toBeginActionCB(Widget, XtPointer);
    virtual void toEndActionCB(Widget, XtPointer);
    // A wheel's value changed other than by dragging (its home button)
    // or at the end of a drag.
    virtual void speedWheelChangedCB(Widget, XtPointer);
    virtual void timeWheelChangedCB(Widget, XtPointer);
    // Return in, or leaving, the start and end fields; the loop toggle.
    virtual void startTimeChangedCB(Widget, XtPointer);
    virtual void endTimeChangedCB(Widget, XtPointer);
    virtual void loopToggledCB(Widget, XtPointer);

    // Shows text in the running-time readout (no geometry change).
    void setTimeReadout(const char *text);

    Widget _qvVkTimeCtrlUI;
    Widget _speedLabel;
    Widget _speedWheel;
    Widget _timesColumn1;
    Widget _startTimeForm2;
    Widget _startTextfield1;
    Widget _startTimeLabel1;
    Widget _startTimeForm3;
    Widget _endTextfield1;
    Widget _endTimeLabel1;
    Widget _buttonForm1;
    Widget _toStartButton1;
    Widget _backwrdsButton1;
    Widget _stopButton1;
    Widget _playButton1;
    Widget _toEndButton1;
    Widget _currentWheel1;
    Widget _currentLabel1;
    Widget _rowcolumn1;
    Widget _loopToggle;
    Widget _timeReadout;

  private:
    void forgetWidgets();

    static const char *const _defaultQvVkTimeCtrlUIResources[];
    static const char *const _addedResources[];

    static void backwrdsActionCBCallback(Widget, XtPointer, XtPointer);
    static void playActionCBCallback(Widget, XtPointer, XtPointer);
    static void speedWheelDragedCBCallback(Widget, XtPointer, XtPointer);
    static void stopActionCBCallback(Widget, XtPointer, XtPointer);
    static void timeWheelDragedCBCallback(Widget, XtPointer, XtPointer);
    static void toBeginActionCBCallback(Widget, XtPointer, XtPointer);
    static void toEndActionCBCallback(Widget, XtPointer, XtPointer);
    static void speedWheelChangedCBCallback(Widget, XtPointer, XtPointer);
    static void timeWheelChangedCBCallback(Widget, XtPointer, XtPointer);
    static void startTimeChangedCBCallback(Widget, XtPointer, XtPointer);
    static void endTimeChangedCBCallback(Widget, XtPointer, XtPointer);
    static void loopToggledCBCallback(Widget, XtPointer, XtPointer);
};

#endif

// The time panel of a qvTimeCtrlUI node: its controls act on the node,
// which passes them on to the time node it controls. The start and end
// fields hold the times the to-start and to-end buttons go to and that
// the loop wraps between.
#ifndef QV_VK_TIME_CTRL_H
#define QV_VK_TIME_CTRL_H

#include <nodes/qvTimeCtrlUI/QvVkTimeCtrlUI.h>

class qvTimeCtrlUI;

class QvVkTimeCtrl : public QvVkTimeCtrlUI {
  public:
    QvVkTimeCtrl(const char *name, Widget parent);
    explicit QvVkTimeCtrl(const char *name);
    virtual ~QvVkTimeCtrl();
    virtual const char *className();

    static QvVkTimeCtrl *CreateQvVkTimeCtrl(const char *name, Widget parent);

    // The panel has no interface entries of its own to register.
    struct InterfaceMap {
        const char *resourceName;
        const char *methodName;
        const char *argType;
        const char *definingClass;
    };
    static const InterfaceMap *RegisterQvVkTimeCtrlInterface();

    // The node the controls act on (none: they do nothing). Setting it
    // hands the node the start and end times and the loop setting.
    void setTimeCtrlNode(qvTimeCtrlUI *node);
    qvTimeCtrlUI *getTimeCtrlNode() const { return _timeCtrlNode; }

    // The times in force in the start and end fields, in seconds.
    double getStartTime() const { return startTime; }
    double getEndTime() const { return endTime; }

    // Shows the scene's current time in the readout.
    void showTime(double seconds);

    // The text a field shows for a time: two decimals, "00.00".
    static void formatTime(double seconds, char *text, int size);
    // A number of seconds with nothing but blanks around it; false for
    // anything else, infinities and NaN included.
    static bool parseTime(const char *text, double &seconds);

  protected:
    virtual void backwrdsActionCB(Widget, XtPointer);
    virtual void playActionCB(Widget, XtPointer);
    virtual void speedWheelDragedCB(Widget, XtPointer);
    virtual void stopActionCB(Widget, XtPointer);
    virtual void timeWheelDragedCB(Widget, XtPointer);
    virtual void toBeginActionCB(Widget, XtPointer);
    virtual void toEndActionCB(Widget, XtPointer);
    virtual void speedWheelChangedCB(Widget, XtPointer);
    virtual void timeWheelChangedCB(Widget, XtPointer);
    virtual void startTimeChangedCB(Widget, XtPointer);
    virtual void endTimeChangedCB(Widget, XtPointer);
    virtual void loopToggledCB(Widget, XtPointer);

  private:
    void init();
    // Takes the field's text as its time when it is one; otherwise the
    // text is refused. Either way the field shows the time in force.
    void commitField(Widget field, double &seconds);
    void passRangeOn();

    qvTimeCtrlUI *_timeCtrlNode;
    // The wheel values last acted upon.
    int speedWheelValue;
    int timeWheelValue;
    double startTime;
    double endTime;
    char shownTime[32];
};

#endif

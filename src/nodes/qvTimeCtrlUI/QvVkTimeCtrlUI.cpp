/*
 * Builds the time panel's Motif widget tree under one form. From top to bottom it holds a labelled
 * speed wheel, a column with the start and end fields, a row of transport buttons and a labelled
 * time wheel. To the right of the fields, a row-column holds the loop toggle and a time readout.
 * Each widget callback goes through a static trampoline that casts its client data back to the
 * object and calls the matching CB method. These methods are empty here and QvVkTimeCtrl redefines
 * them. Widget pointers stay null until create runs and are nulled again when the form is
 * destroyed, so null checks elsewhere stay valid.
 */
#include <nodes/qvTimeCtrlUI/QvVkTimeCtrlUI.h>

#include <Vk/SgColumn.h>
#include <Vk/SgThumbWheel.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

// The panel's texts; a user's X resources override them.
const char *const QvVkTimeCtrlUI::_defaultQvVkTimeCtrlUIResources[] = {
    "*backwrdsButton1.labelString:  <",
    "*currentLabel1.labelString:  Time:",
    "*endTextfield1.value:  10.00",
    "*endTimeLabel1.labelString:  End:",
    "*playButton1.labelString:  >",
    "*speedLabel.labelString:  Speed:",
    "*startTextfield1.value:  00.00",
    "*startTimeLabel1.labelString:  Start:",
    "*stopButton1.labelString:  []",
    "*toEndButton1.labelString:  >|",
    "*toStartButton1.labelString:  |<",
    nullptr,
};

// Texts of the widgets beside the transport: the loop toggle.
const char *const QvVkTimeCtrlUI::_addedResources[] = {
    "*loopToggle.labelString:  Loop",
    nullptr,
};

namespace {

// Wheel units are hundredths: of a speed on the speed wheel, of a second
// on the time wheel.
const int speedWheelLimit = 1000;       // up to 10 times real time
const int timeWheelLimit = 100000000;   // about 11.5 days either way
// Pixel offset between neighbouring widgets and from the form's edges.
const int margin = 6;

// The wheel's home is 0, and one full rotation moves it 100 units: one unit of speed, or one
// second. It allows values from -limit to limit and starts at 0.
Widget createWheel(const char *name, Widget parent, int limit)
{
    return XtVaCreateManagedWidget(name, sgThumbWheelWidgetClass, parent,
                                   SgNhomePosition, 0, SgNangleRange, 360,
                                   SgNunitsPerRotation, 100,
                                   XmNorientation, XmHORIZONTAL,
                                   XmNminimum, -limit, XmNmaximum, limit,
                                   XmNvalue, 0, NULL);
}

// Buttons are attached to the top and bottom of the form, so they share its height. The first sits
// at the form's left edge and each later one 2 px right of its neighbour, giving a left-to-right
// row.
Widget createButton(const char *name, Widget parent, Widget leftNeighbour)
{
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent,
                                       XmNtopAttachment, XmATTACH_FORM,
                                       XmNbottomAttachment, XmATTACH_FORM,
                                       XmNmarginWidth, 6, NULL);
    if (leftNeighbour == nullptr)
        XtVaSetValues(b, XmNleftAttachment, XmATTACH_FORM, NULL);
    else
        XtVaSetValues(b, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                      leftNeighbour, XmNleftOffset, 2, NULL);
    return b;
}

// A form holding a field and its label, the label on the left; the field
// keeps to the right edge, so the fields of a column line up.
void createTimeField(Widget form, const char *fieldName, const char *labelName,
                     Widget &field, Widget &label)
{
    // The field is 8 columns wide and pinned to the form's right edge.
    field = XtVaCreateManagedWidget(fieldName, xmTextFieldWidgetClass, form,
                                    XmNcolumns, 8, XmNtopAttachment, XmATTACH_FORM,
                                    XmNbottomAttachment, XmATTACH_FORM,
                                    XmNrightAttachment, XmATTACH_FORM, NULL);
    // The label stretches from the left edge up to the field, leaving a margin before it.
    label = XtVaCreateManagedWidget(labelName, xmLabelWidgetClass, form,
                                    XmNalignment, XmALIGNMENT_BEGINNING,
                                    XmNtopAttachment, XmATTACH_FORM,
                                    XmNbottomAttachment, XmATTACH_FORM,
                                    XmNleftAttachment, XmATTACH_FORM,
                                    XmNrightAttachment, XmATTACH_WIDGET,
                                    XmNrightWidget, field, XmNrightOffset, margin, NULL);
}

// A label beside a wheel, centred on it vertically.
void besideWheel(Widget label, Widget wheel)
{
    // The label's top and bottom follow the wheel's, so both share one height. The label sits at
    // the left margin, and the wheel fills the rest of the row up to the right margin.
    XtVaSetValues(label, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin,
                  XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, wheel,
                  XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, wheel,
                  NULL);
    XtVaSetValues(wheel, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label,
                  XmNleftOffset, margin, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, margin, NULL);
}

} // namespace

QvVkTimeCtrlUI::QvVkTimeCtrlUI(const char *name) : VkComponent(name)
{
    // No widgets exist after this constructor until create is called with a parent.
    forgetWidgets();
}

QvVkTimeCtrlUI::QvVkTimeCtrlUI(const char *name, Widget parent) : VkComponent(name)
{
    forgetWidgets();
    create(parent);
}

// XtRemoveAllCallbacks clears every procedure on each listed list, not only the ones added here.
// Widgets never created are skipped.
QvVkTimeCtrlUI::~QvVkTimeCtrlUI()
{
    // Inside a callback Xt finishes destroying the widgets after this
    // object is gone: none of them may call back into it then.
    const struct {
        Widget widget;
        const char *list;
    } lists[] = {
        {_speedWheel, XmNdragCallback},        {_speedWheel, XmNvalueChangedCallback},
        {_currentWheel1, XmNdragCallback},     {_currentWheel1, XmNvalueChangedCallback},
        {_startTextfield1, XmNactivateCallback}, {_startTextfield1, XmNlosingFocusCallback},
        {_endTextfield1, XmNactivateCallback}, {_endTextfield1, XmNlosingFocusCallback},
        {_toStartButton1, XmNactivateCallback}, {_backwrdsButton1, XmNactivateCallback},
        {_stopButton1, XmNactivateCallback},   {_playButton1, XmNactivateCallback},
        {_toEndButton1, XmNactivateCallback},  {_loopToggle, XmNvalueChangedCallback},
    };
    for (const auto &l : lists)
        if (l.widget != nullptr)
            XtRemoveAllCallbacks(l.widget, (String)l.list);
}

const char *QvVkTimeCtrlUI::className()
{
    return "QvVkTimeCtrlUI";
}

// Every widget pointer becomes null, both before creation and after destruction.
void QvVkTimeCtrlUI::forgetWidgets()
{
    _qvVkTimeCtrlUI = _speedLabel = _speedWheel = _timesColumn1 = nullptr;
    _startTimeForm2 = _startTextfield1 = _startTimeLabel1 = nullptr;
    _startTimeForm3 = _endTextfield1 = _endTimeLabel1 = nullptr;
    _buttonForm1 = _toStartButton1 = _backwrdsButton1 = _stopButton1 = nullptr;
    _playButton1 = _toEndButton1 = _currentWheel1 = _currentLabel1 = nullptr;
    _rowcolumn1 = _loopToggle = _timeReadout = nullptr;
}

// Pointers are nulled before the base class handles the loss of the form, so setTimeReadout and
// the destructor never touch destroyed widgets.
void QvVkTimeCtrlUI::widgetDestroyed()
{
    forgetWidgets();
    VkComponent::widgetDestroyed();
}

void QvVkTimeCtrlUI::create(Widget parent)
{
    // create builds the tree once. Without a parent, or when a base widget already exists, it does
    // nothing.
    if (parent == nullptr || _baseWidget != nullptr)
        return;
    // The defaults are set before any widget exists, so the widgets pick the texts up as they are
    // created.
    setDefaultResources(parent, _defaultQvVkTimeCtrlUIResources);
    setDefaultResources(parent, _addedResources);

    // The form stays unmanaged here; qvTimeCtrlUI manages it after creation succeeds.
    _baseWidget = _qvVkTimeCtrlUI =
        XtVaCreateWidget(_name, xmFormWidgetClass, parent, NULL);
    // Makes widgetDestroyed run when the form is destroyed.
    installDestroyHandler();
    Widget base = _baseWidget;

    _speedLabel = XtVaCreateManagedWidget("speedLabel", xmLabelWidgetClass, base,
                                          XmNalignment, XmALIGNMENT_BEGINNING, NULL);
    _speedWheel = createWheel("speedWheel", base, speedWheelLimit);
    // The speed wheel sits at the top of the form; besideWheel then places its label to the left.
    XtVaSetValues(_speedWheel, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin, NULL);
    besideWheel(_speedLabel, _speedWheel);
    // Drag events give continuous updates. The value-changed event also covers the home button and
    // the end of a drag, and QvVkTimeCtrl filters it by the last value.
    XtAddCallback(_speedWheel, XmNdragCallback, speedWheelDragedCBCallback, this);
    XtAddCallback(_speedWheel, XmNvalueChangedCallback, speedWheelChangedCBCallback, this);

    // The column sits below the speed wheel at the left margin and stacks the two field forms.
    _timesColumn1 = SgCreateColumn(base, "timesColumn1");
    XtVaSetValues(_timesColumn1, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                  _speedWheel, XmNtopOffset, margin, XmNleftAttachment, XmATTACH_FORM,
                  XmNleftOffset, margin, NULL);
    _startTimeForm2 = XtVaCreateManagedWidget("startTimeForm2", xmFormWidgetClass,
                                              _timesColumn1, NULL);
    createTimeField(_startTimeForm2, "startTextfield1", "startTimeLabel1",
                    _startTextfield1, _startTimeLabel1);
    _startTimeForm3 = XtVaCreateManagedWidget("startTimeForm3", xmFormWidgetClass,
                                              _timesColumn1, NULL);
    createTimeField(_startTimeForm3, "endTextfield1", "endTimeLabel1", _endTextfield1,
                    _endTimeLabel1);
    XtManageChild(_timesColumn1);
    XtAddCallback(_startTextfield1, XmNactivateCallback, startTimeChangedCBCallback, this);
    // Leaving the field also commits it, so a value typed without Return still counts.
    XtAddCallback(_startTextfield1, XmNlosingFocusCallback, startTimeChangedCBCallback, this);
    XtAddCallback(_endTextfield1, XmNactivateCallback, endTimeChangedCBCallback, this);
    XtAddCallback(_endTextfield1, XmNlosingFocusCallback, endTimeChangedCBCallback, this);

    // The button form is created unmanaged and managed only after its buttons are added.
    _buttonForm1 = XtVaCreateWidget("buttonForm1", xmFormWidgetClass, base,
                                    XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                    _timesColumn1, XmNtopOffset, margin,
                                    XmNleftAttachment, XmATTACH_FORM, XmNleftOffset,
                                    margin, NULL);
    _toStartButton1 = createButton("toStartButton1", _buttonForm1, nullptr);
    _backwrdsButton1 = createButton("backwrdsButton1", _buttonForm1, _toStartButton1);
    _stopButton1 = createButton("stopButton1", _buttonForm1, _backwrdsButton1);
    _playButton1 = createButton("playButton1", _buttonForm1, _stopButton1);
    _toEndButton1 = createButton("toEndButton1", _buttonForm1, _playButton1);
    XtManageChild(_buttonForm1);
    XtAddCallback(_toStartButton1, XmNactivateCallback, toBeginActionCBCallback, this);
    XtAddCallback(_backwrdsButton1, XmNactivateCallback, backwrdsActionCBCallback, this);
    XtAddCallback(_stopButton1, XmNactivateCallback, stopActionCBCallback, this);
    XtAddCallback(_playButton1, XmNactivateCallback, playActionCBCallback, this);
    XtAddCallback(_toEndButton1, XmNactivateCallback, toEndActionCBCallback, this);

    // The time wheel is attached to the bottom of the form, so the panel's height ends below it.
    _currentWheel1 = createWheel("currentWheel1", base, timeWheelLimit);
    XtVaSetValues(_currentWheel1, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                  _buttonForm1, XmNtopOffset, margin, XmNbottomAttachment,
                  XmATTACH_FORM, XmNbottomOffset, margin, NULL);
    XtAddCallback(_currentWheel1, XmNdragCallback, timeWheelDragedCBCallback, this);
    XtAddCallback(_currentWheel1, XmNvalueChangedCallback, timeWheelChangedCBCallback, this);
    // The label is created after the wheel, because besideWheel attaches each to the other.
    _currentLabel1 = XtVaCreateManagedWidget("currentLabel1", xmLabelWidgetClass, base,
                                             XmNalignment, XmALIGNMENT_BEGINNING, NULL);
    besideWheel(_currentLabel1, _currentWheel1);

    // Right of the start and end fields: the loop toggle above the running time.
    _rowcolumn1 = XtVaCreateWidget("rowcolumn1", xmRowColumnWidgetClass, base,
                                   XmNorientation, XmVERTICAL, XmNpacking, XmPACK_TIGHT,
                                   XmNentryAlignment, XmALIGNMENT_END, XmNisAligned, True,
                                   XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET,
                                   XmNtopWidget, _timesColumn1,
                                   XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                   _timesColumn1, XmNleftOffset, margin,
                                   XmNrightAttachment, XmATTACH_FORM, XmNrightOffset,
                                   margin, NULL);
    // A check mark: the default fill is the select colour, which in the
    // default scheme can hardly be told from the background.
    _loopToggle = XtVaCreateManagedWidget("loopToggle", xmToggleButtonWidgetClass,
                                          _rowcolumn1, XmNindicatorOn,
                                          XmINDICATOR_CHECK_BOX, NULL);
    // Toggling reports only the new state; the loop range comes from the fields.
    XtAddCallback(_loopToggle, XmNvalueChangedCallback, loopToggledCBCallback, this);
    // Sized for the widest time it shows, then kept at that size.
    XmString widest = XmStringCreateLocalized((char *)"-00000.00");
    // The width is sized once for "-00000.00", and recomputeSize False keeps it when shorter times
    // are shown, so the layout does not shift. Text is right-aligned.
    _timeReadout = XtVaCreateManagedWidget("timeReadout", xmLabelWidgetClass, _rowcolumn1,
                                           XmNlabelString, widest, XmNrecomputeSize,
                                           False, XmNalignment, XmALIGNMENT_END, NULL);
    XmStringFree(widest);
    // Placeholder shown until the first showTime call.
    setTimeReadout("--.--");
    // The row-column is managed last, after both its children exist.
    XtManageChild(_rowcolumn1);
}

// Does nothing before create or after the widgets are destroyed.
void QvVkTimeCtrlUI::setTimeReadout(const char *text)
{
    if (_timeReadout == nullptr)
        return;
    XmString s = XmStringCreateLocalized((char *)text);
    XtVaSetValues(_timeReadout, XmNlabelString, s, NULL);
    XmStringFree(s);
}

// Empty hooks; QvVkTimeCtrl gives them their behaviour.
void QvVkTimeCtrlUI::backwrdsActionCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::playActionCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::speedWheelDragedCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::stopActionCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::timeWheelDragedCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::toBeginActionCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::toEndActionCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::speedWheelChangedCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::timeWheelChangedCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::startTimeChangedCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::endTimeChangedCB(Widget, XtPointer) {}
void QvVkTimeCtrlUI::loopToggledCB(Widget, XtPointer) {}

// self is the this pointer passed as client data to XtAddCallback in create.
void QvVkTimeCtrlUI::backwrdsActionCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->backwrdsActionCB(w, data);
}

void QvVkTimeCtrlUI::playActionCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->playActionCB(w, data);
}

void QvVkTimeCtrlUI::speedWheelDragedCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->speedWheelDragedCB(w, data);
}

void QvVkTimeCtrlUI::stopActionCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->stopActionCB(w, data);
}

void QvVkTimeCtrlUI::timeWheelDragedCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->timeWheelDragedCB(w, data);
}

void QvVkTimeCtrlUI::toBeginActionCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->toBeginActionCB(w, data);
}

void QvVkTimeCtrlUI::toEndActionCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->toEndActionCB(w, data);
}

void QvVkTimeCtrlUI::speedWheelChangedCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->speedWheelChangedCB(w, data);
}

void QvVkTimeCtrlUI::timeWheelChangedCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->timeWheelChangedCB(w, data);
}

void QvVkTimeCtrlUI::startTimeChangedCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->startTimeChangedCB(w, data);
}

void QvVkTimeCtrlUI::endTimeChangedCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->endTimeChangedCB(w, data);
}

void QvVkTimeCtrlUI::loopToggledCBCallback(Widget w, XtPointer self, XtPointer data)
{
    ((QvVkTimeCtrlUI *)self)->loopToggledCB(w, data);
}

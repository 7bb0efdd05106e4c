/*
 * Fills in the panel's callback hooks and links them to a qvTimeCtrlUI node. It keeps the start
 * and end times parsed from the two text fields, the last value of each wheel and the last readout
 * text. Every forwarding callback first checks _timeCtrlNode, so an unlinked panel still responds
 * without effect. Field edits go through commitField, which parses the text, beeps on bad input
 * and rewrites the field in the fixed format; passRangeOn then sends the range to the node.
 */
#include <nodes/qvTimeCtrlUI/QvVkTimeCtrl.h>

#include <Vk/SgThumbWheel.h>
#include <nodes/qvTimeCtrlUI.h>
#include <qvDebug.h>

#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const double defaultStartTime = 0.0;
const double defaultEndTime = 10.0;
} // namespace

QvVkTimeCtrl::QvVkTimeCtrl(const char *name) : QvVkTimeCtrlUI(name)
{
    init();
}

QvVkTimeCtrl::QvVkTimeCtrl(const char *name, Widget parent) : QvVkTimeCtrlUI(name, parent)
{
    init();
}

QvVkTimeCtrl::~QvVkTimeCtrl() {}

const char *QvVkTimeCtrl::className()
{
    return "QvVkTimeCtrl";
}

void QvVkTimeCtrl::init()
{
    _timeCtrlNode = nullptr;
    // Zero matches the value both wheels are created with.
    speedWheelValue = timeWheelValue = 0;
    startTime = defaultStartTime;
    endTime = defaultEndTime;
    // An empty cache makes the first showTime always update the readout.
    shownTime[0] = '\0';
    // The fields start with what the resources say, when it is a time.
    commitField(_startTextfield1, startTime);
    // A resource value that is not a time beeps and is replaced by the default. With the name-only
    // constructor no fields exist yet, so commitField returns at once.
    commitField(_endTextfield1, endTime);
}

QvVkTimeCtrl *QvVkTimeCtrl::CreateQvVkTimeCtrl(const char *name, Widget parent)
{
    return new QvVkTimeCtrl(name, parent);
}

const QvVkTimeCtrl::InterfaceMap *QvVkTimeCtrl::RegisterQvVkTimeCtrlInterface()
{
    // Holds only the terminating all-null entry.
    static const InterfaceMap map[] = {{nullptr, nullptr, nullptr, nullptr}};
    return map;
}

// Linking pushes the panel's range and loop toggle state, so the node matches what the panel
// shows; null just unlinks.
void QvVkTimeCtrl::setTimeCtrlNode(qvTimeCtrlUI *node)
{
    _timeCtrlNode = node;
    if (_timeCtrlNode == nullptr)
        return;
    passRangeOn();
    if (_loopToggle != nullptr)
        _timeCtrlNode->setLoop(XmToggleButtonGetState(_loopToggle));
}

void QvVkTimeCtrl::formatTime(double seconds, char *text, int size)
{
    // Zero-padded to five characters with two decimals: 3.5 gives "03.50", -1 gives "-1.00", and
    // 123.456 gives "123.46".
    std::snprintf(text, (size_t)size, "%05.2f", seconds);
}

// Accepts one number, with leading and trailing whitespace allowed and nothing else. Empty text,
// trailing characters and infinite or NaN values are rejected, and seconds is left unchanged.
bool QvVkTimeCtrl::parseTime(const char *text, double &seconds)
{
    if (text == nullptr)
        return false;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text)
        return false;
    while (std::isspace((unsigned char)*end))
        ++end;
    if (*end != '\0' || !std::isfinite(value))
        return false;
    seconds = value;
    return true;
}

// The label is set only when the formatted hundredths differ from the last shown text, not on
// every frame. Both buffers are the same size, so strcpy fits.
void QvVkTimeCtrl::showTime(double seconds)
{
    char text[sizeof shownTime];
    formatTime(seconds, text, sizeof text);
    if (std::strcmp(text, shownTime) == 0)
        return;
    std::strcpy(shownTime, text);
    setTimeReadout(text);
}

void QvVkTimeCtrl::commitField(Widget field, double &seconds)
{
    if (field == nullptr)
        return;
    char *text = XmTextFieldGetString(field);
    double value = 0;
    // On bad input seconds keeps its previous value, which is written back below, so the field
    // reverts.
    if (parseTime(text, value))
        seconds = value;
    else
        XBell(XtDisplay(field), 0);
    XtFree(text);
    char shown[32];
    formatTime(seconds, shown, sizeof shown);
    XmTextFieldSetString(field, shown);
}

void QvVkTimeCtrl::passRangeOn()
{
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->setLoopRange(SbTime(startTime), SbTime(endTime));
}

void QvVkTimeCtrl::startTimeChangedCB(Widget, XtPointer)
{
    commitField(_startTextfield1, startTime);
    passRangeOn();
}

void QvVkTimeCtrl::endTimeChangedCB(Widget, XtPointer)
{
    commitField(_endTextfield1, endTime);
    passRangeOn();
}

void QvVkTimeCtrl::loopToggledCB(Widget w, XtPointer)
{
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->setLoop(XmToggleButtonGetState(w));
}

void QvVkTimeCtrl::toBeginActionCB(Widget, XtPointer)
{
    // What the field shows now, also when it was typed without Return.
    commitField(_startTextfield1, startTime);
    passRangeOn();
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->setTime(SbTime(startTime));
}

void QvVkTimeCtrl::toEndActionCB(Widget, XtPointer)
{
    commitField(_endTextfield1, endTime);
    passRangeOn();
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->setTime(SbTime(endTime));
}

void QvVkTimeCtrl::backwrdsActionCB(Widget, XtPointer)
{
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->backwards();
}

void QvVkTimeCtrl::stopActionCB(Widget, XtPointer)
{
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->stop();
}

void QvVkTimeCtrl::playActionCB(Widget, XtPointer)
{
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->play();
}

// The speed is the wheel value divided by 100: a value of 150 gives speed 1.5.
void QvVkTimeCtrl::speedWheelDragedCB(Widget w, XtPointer)
{
    // A line per drag event: only for who asks for it with QV_VERBOSE.
    if (std::getenv("QV_VERBOSE") != nullptr)
        std::cerr << QV_SOURCE_FILE << "::" << __LINE__ << ": speedWheelDragedCB(): BEGIN "
                  << std::endl;
    // Stored so the value-changed callback can tell whether this value was already handled.
    speedWheelValue = SgThumbWheelGetValue(w);
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->setSpeed((float)speedWheelValue / 100.0f);
}

// The home button sets the wheel to 0 without a drag: act on that too.
// The end of a drag brings the value already acted on and changes nothing.
void QvVkTimeCtrl::speedWheelChangedCB(Widget w, XtPointer data)
{
    if (SgThumbWheelGetValue(w) != speedWheelValue)
        speedWheelDragedCB(w, data);
}

void QvVkTimeCtrl::timeWheelDragedCB(Widget w, XtPointer)
{
    timeWheelValue = SgThumbWheelGetValue(w);
    // The time wheel counts hundredths of a second: a value of 2500 sets 25 s.
    if (_timeCtrlNode != nullptr)
        _timeCtrlNode->setTime(SbTime((double)timeWheelValue / 100.0));
}

// As for the speed wheel: only a value not already handled by a drag is applied.
void QvVkTimeCtrl::timeWheelChangedCB(Widget w, XtPointer data)
{
    if (SgThumbWheelGetValue(w) != timeWheelValue)
        timeWheelDragedCB(w, data);
}

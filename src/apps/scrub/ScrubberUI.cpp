/*
 * Builds the scrub controls as fixed-place children of one bulletin board and turns their
 * callbacks into calls on the Scrubber engine it owns. Speed flows both ways: the box and the
 * wheel each set the engine's speed and update the other. SetFilename loads a file into the engine
 * and records why it failed, if it did; ShowFileInfo turns the name, the error or the position and
 * length into the text of the file row. A one-shot Xt timer calls ShowFileInfo every
 * kFileInfoInterval ms and re-arms itself, until the widgets are destroyed or the object is
 * deleted.
 */
#include "ScrubberUI.h"

#include <Vk/SgFinder.h>
#include <Vk/SgThumbWheel.h>
#include <dmedia/dmedia.h>
#include <nodes/qvAudio/Scrubber.h>
#include <soundfile/qvSoundFile.h>

#include <Xm/BulletinB.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window's layout, the file row below the buttons.
const int kWidth = 340;
const int kHeight = 155;
// Period of the file row's refresh; each timer callback arms the next one.
const unsigned long kFileInfoInterval = 200; // ms

std::string formatTime(double seconds)
{
    // Negative values and NaN (for which the comparison is false) both show as zero.
    if (!(seconds > 0.0))
        seconds = 0.0;
    // Worked example: 3725.5 s gives 372550 hundredths, so h = 1, m = 2, s = 5, c = 50 and
    // "1:02:05.50"; 65.25 s has no hours and gives "1:05.25".
    const long long hundredths = (long long)std::floor(seconds * 100.0);
    const long long h = hundredths / 360000, m = hundredths / 6000 % 60,
                    s = hundredths / 100 % 60, c = hundredths % 100;
    char text[64];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", h, m, s, c);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", m, s, c);
    return text;
}

std::string baseName(const std::string &path)
{
    // "dir/take.aiff" gives "take.aiff", a name without '/' is returned whole, and a trailing '/'
    // gives an empty string.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the engine did not take a file, for the file row (the engine has
// reported it on the error stream already).
std::string loadFailureReason(const char *name)
{
    // The checks run from the plainest to the most specific, and the first that fails names the
    // reason; errno still holds what stat or access set.
    struct stat st;
    if (stat(name, &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (access(name, R_OK) != 0)
        return std::strerror(errno);
    qvSoundFile *file = qvSoundFile::open(name);
    if (file == nullptr) {
        // The media library's detail is added in parentheses only when it is non-empty.
        const char *detail = dmGetError(nullptr, nullptr);
        return std::string("not a sound file") +
               (detail != nullptr && *detail != '\0' ? std::string(" (") + detail + ")" : "");
    }
    std::string reason;
    if (file->getFrameCount() < 1)
        reason = "no samples";
    else if (file->getChannels() > Scrubber::kMaxPorts * Scrubber::kChannelsPerPortMax)
        reason = std::to_string(file->getChannels()) + " channels are too many";
    else
        reason = "the audio device does not take it";
    delete file;
    return reason;
}

} // namespace

const char *const ScrubberUI::fScrubberResources[] = {
    "*speedbox.value:  0.00",
    "*speedlabel.labelString:  Playback Speed:",
    "*fToBeginButton.labelString: <",
    nullptr,
};

ScrubberUI::ScrubberUI(const char *name, Widget parent)
    : VkComponent(name), fBulletinBoard(nullptr), fSoundFileFinder(nullptr), fSpeedBox(nullptr),
      fSpeedLabel(nullptr), fSpeedWheel(nullptr), fToBeginButton(nullptr),
      fToTestPosButton(nullptr), fFileInfo(nullptr), pScrubber(nullptr), fFileInfoTimer(0)
{
    // The widgets come first; then the engine, then a first file row ("No sound file", since no
    // name is set yet), then the refresh timer.
    Create(parent);
    pScrubber = new Scrubber;
    ShowFileInfo();
    StartFileInfoTimer();
}

ScrubberUI::~ScrubberUI()
{
    // A pending timeout is removed first so that fileInfoTimerCB cannot run on a deleted object;
    // fFileInfoTimer is zero when none is pending.
    if (fFileInfoTimer != 0)
        XtRemoveTimeOut(fFileInfoTimer);
    fFileInfoTimer = 0;
    delete pScrubber;
    pScrubber = nullptr;
}

const char *ScrubberUI::className()
{
    return "ScrubberUI";
}

void ScrubberUI::Create(Widget parent)
{
    // Set before any widget exists, so the widgets created below take these values.
    setDefaultResources(parent, fScrubberResources);

    // The board keeps its fixed 340 x 155 size, and every child is placed by x and y.
    fBulletinBoard = XtVaCreateWidget(_name, xmBulletinBoardWidgetClass, parent, XmNwidth,
                                      kWidth, XmNheight, kHeight, XmNmarginWidth, 0,
                                      XmNmarginHeight, 0, XmNresizePolicy, XmRESIZE_NONE, NULL);
    _baseWidget = fBulletinBoard;
    // With the destroy handler installed, destroying the board calls widgetDestroyed, which drops
    // the widget pointers and the timer.
    installDestroyHandler();

    fSoundFileFinder =
        XtVaCreateManagedWidget("soundfilefinder", sgFinderWidgetClass, fBulletinBoard, XmNx, 10,
                                XmNy, 10, XmNwidth, 320, XmNheight, 50, NULL);
    XtAddCallback(fSoundFileFinder, XmNactivateCallback, soundFileFinderActivateCB, this);

    fSpeedLabel = XtVaCreateManagedWidget(
        "speedlabel", xmLabelWidgetClass, fBulletinBoard, XmNx, 10, XmNy, 68, XmNwidth, 100,
        XmNheight, 20, XmNrecomputeSize, False, XmNalignment, XmALIGNMENT_BEGINNING, NULL);

    fSpeedBox = XtVaCreateManagedWidget("speedbox", xmTextFieldWidgetClass, fBulletinBoard, XmNx,
                                        120, XmNy, 63, XmNheight, 30, XmNcolumns, 5,
                                        XmNeditable, True, NULL);
    XtAddCallback(fSpeedBox, XmNmodifyVerifyCallback, speedBoxModifyVerifyCB, this);
    XtAddCallback(fSpeedBox, XmNactivateCallback, speedBoxActivateCB, this);

    // With a top speed of 10 and 100 units per unit of speed, the wheel runs from -1000 to 1000; a
    // wheel value of 250 means speed 2.5.
    const int range = (int)(gkMaxSpeed * gkWheelValueScaler);
    fSpeedWheel = XtVaCreateManagedWidget(
        "speedwheel", sgThumbWheelWidgetClass, fBulletinBoard, XmNx, 178, XmNy, 66,
        XmNorientation, XmHORIZONTAL, XmNminimum, -range, XmNmaximum, range, SgNhomePosition, 0,
        SgNangleRange, 2 * range + 1, SgNunitsPerRotation, 360, XmNvalue, 0, NULL);
    // Dragging and letting go both go through speedWheelCB, so the speed follows the wheel while
    // it moves.
    XtAddCallback(fSpeedWheel, XmNdragCallback, speedWheelCB, this);
    XtAddCallback(fSpeedWheel, XmNvalueChangedCallback, speedWheelCB, this);

    fToBeginButton = XtVaCreateManagedWidget("|<", xmPushButtonWidgetClass, fBulletinBoard,
                                             XmNx, 20, XmNy, 100, XmNwidth, 20, XmNheight, 25,
                                             XmNrecomputeSize, False, NULL);
    XtAddCallback(fToBeginButton, XmNactivateCallback, toBeginButtonCB, this);

    fToTestPosButton = XtVaCreateManagedWidget("Test", xmPushButtonWidgetClass, fBulletinBoard,
                                               XmNx, 50, XmNy, 100, XmNheight, 25, NULL);
    XtAddCallback(fToTestPosButton, XmNactivateCallback, toTestPosButtonCB, this);

    fFileInfo = XtVaCreateManagedWidget(
        "fileInfo", xmLabelWidgetClass, fBulletinBoard, XmNx, 10, XmNy, 130, XmNwidth, 320,
        XmNheight, 20, XmNrecomputeSize, False, XmNalignment, XmALIGNMENT_BEGINNING, NULL);
}

void ScrubberUI::widgetDestroyed()
{
    if (fFileInfoTimer != 0)
        XtRemoveTimeOut(fFileInfoTimer);
    fFileInfoTimer = 0;
    // Pointers are cleared so that ShowFileInfo stops touching the label and StartFileInfoTimer
    // arms no new timeout.
    fBulletinBoard = fSoundFileFinder = fSpeedBox = fSpeedLabel = fSpeedWheel = nullptr;
    fToBeginButton = fToTestPosButton = fFileInfo = nullptr;
    VkComponent::widgetDestroyed();
}

bool ScrubberUI::SetFilename(const char *name)
{
    // A null name is kept as an empty one; ReinitSound returning 0 means the engine did not take
    // the file.
    fFileName = name != nullptr ? name : "";
    fLoadError.clear();
    if (pScrubber->ReinitSound(fFileName.c_str()) == 0)
        fLoadError = loadFailureReason(fFileName.c_str());
    ShowFileInfo();
    // True exactly when no reason was recorded.
    return fLoadError.empty();
}

void ScrubberUI::ShowFileInfo()
{
    std::string text;
    if (fFileName.empty())
        text = "No sound file";
    else if (!fLoadError.empty())
        text = "Cannot load " + baseName(fFileName) + ": " + fLoadError;
    else {
        const double rate = pScrubber->GetSampleRate();
        // Length in seconds is frames over rate, 0 when the rate is not positive: 441000 frames at
        // 44100 Hz give "0:10.00".
        const double length = rate > 0.0 ? (double)pScrubber->GetFrameCount() / rate : 0.0;
        text = baseName(fFileName) + "  " + formatTime(pScrubber->GetFileTime()) + " / " +
               formatTime(length);
    }
    // The label is only touched when the text changes, since the timer calls this every 200 ms;
    // after the widgets are gone fFileInfoText keeps the last text shown.
    if (text == fFileInfoText || fFileInfo == nullptr)
        return;
    fFileInfoText = text;
    XmString label = XmStringCreateLocalized((char *)text.c_str());
    XtVaSetValues(fFileInfo, XmNlabelString, label, NULL);
    XmStringFree(label);
}

std::string ScrubberUI::GetFileInfo()
{
    ShowFileInfo();
    return fFileInfoText;
}

void ScrubberUI::StartFileInfoTimer()
{
    if (fBulletinBoard == nullptr)
        return;
    // Xt timeouts fire once, so fileInfoTimerCB arms the next one itself.
    fFileInfoTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(fBulletinBoard),
                                     kFileInfoInterval, fileInfoTimerCB, this);
}

void ScrubberUI::fileInfoTimerCB(XtPointer self, XtIntervalId *)
{
    ScrubberUI *ui = (ScrubberUI *)self;
    // A fired timeout is already gone in Xt, so the id is zeroed before anything can try to remove
    // it.
    ui->fFileInfoTimer = 0;
    ui->ShowFileInfo();
    ui->StartFileInfoTimer();
}

void ScrubberUI::soundFileFinderActivateCB(Widget, XtPointer self, XtPointer call)
{
    ((ScrubberUI *)self)->soundFileFinderActivate((SgFinderCallbackStruct *)call);
}

void ScrubberUI::soundFileFinderActivate(SgFinderCallbackStruct *)
{
    char *text = SgFinderGetTextString(fSoundFileFinder);
    // An empty entry names nothing to load.
    if (text != nullptr && *text != '\0')
        SetFilename(text);
    XtFree(text);
}

void ScrubberUI::speedBoxModifyVerifyCB(Widget, XtPointer self, XtPointer call)
{
    ((ScrubberUI *)self)->speedBoxModifyVerify(call);
}

void ScrubberUI::speedBoxModifyVerify(XtPointer call)
{
    XmTextVerifyCallbackStruct *cbs = (XmTextVerifyCallbackStruct *)call;
    if (cbs->text == nullptr || cbs->text->ptr == nullptr)
        return; // a deletion
    for (int i = 0; i < cbs->text->length; ++i) {
        const unsigned char c = (unsigned char)cbs->text->ptr[i];
        // Any character outside digits, signs, the decimal point and the two control codes rejects
        // the whole insertion, so a pasted "1.5x" is refused entirely.
        if (!(std::isdigit(c) || c == '+' || c == '-' || c == '.' || c == 8 || c == 16)) {
            cbs->doit = False;
            return;
        }
    }
}

void ScrubberUI::speedBoxActivateCB(Widget, XtPointer self, XtPointer)
{
    ((ScrubberUI *)self)->speedBoxActivate();
}

void ScrubberUI::speedBoxActivate()
{
    char *text = XmTextFieldGetString(fSpeedBox);
    if (text != nullptr && *text != '\0') {
        // atof reads the leading number only: "1.2.3" gives 1.2 and a lone "-" gives 0.
        const double v = std::atof(text);
        if (v < -gkMaxSpeed || v > gkMaxSpeed) {
            // An out-of-range entry such as "12" is replaced by the engine's current speed, and
            // the wheel stays where it was.
            AdjustSpeedBoxValue(pScrubber->GetSpeed());
        } else {
            // The wheel is moved to match before the engine takes the new speed.
            AdjustThumbWheelValue(v);
            pScrubber->SetSpeed(v);
        }
    }
    XtFree(text);
}

void ScrubberUI::speedWheelCB(Widget, XtPointer self, XtPointer)
{
    ((ScrubberUI *)self)->speedWheelChanged();
}

void ScrubberUI::speedWheelChanged()
{
    ThumbWheelSetSpeed(SgThumbWheelGetValue(fSpeedWheel));
}

void ScrubberUI::ThumbWheelSetSpeed(int value)
{
    // Wheel units are hundredths: 250 becomes 2.5, and the box shows "2.50" only when SetSpeed
    // returns true.
    const float speed = (float)value / gkWheelValueScaler;
    if (pScrubber->SetSpeed(speed))
        AdjustSpeedBoxValue(speed);
}

void ScrubberUI::AdjustSpeedBoxValue(double speed)
{
    char text[32];
    // Two decimals, so speed 1 is shown as "1.00".
    std::snprintf(text, sizeof text, "%.2lf", speed);
    XmTextFieldSetString(fSpeedBox, text);
}

void ScrubberUI::AdjustThumbWheelValue(double speed)
{
    // Hundredths, rounded down; the small allowance keeps a typed 0.29
    // (28.999... hundredths in binary) at 29.
    SgThumbWheelSetValue(fSpeedWheel, (int)std::floor(speed * gkWheelValueScaler + 1e-6));
}

void ScrubberUI::toBeginButtonCB(Widget, XtPointer self, XtPointer)
{
    ((ScrubberUI *)self)->toBeginAction();
}

void ScrubberUI::toBeginAction()
{
    // Each button press is traced on the error stream.
    std::cerr << "ScrubberUI::toBeginAction()" << std::endl;
    pScrubber->SetFilePos(0);
}

void ScrubberUI::toTestPosButtonCB(Widget, XtPointer self, XtPointer)
{
    ((ScrubberUI *)self)->toTestPosAction();
}

void ScrubberUI::toTestPosAction()
{
    std::cerr << "ScrubberUI::toTestPosAction()" << std::endl;
    // Moves the play position to one second into the file.
    pScrubber->SetFileTime(1.0);
}

// The scrub program as a user meets it: its window's controls built in
// this process and driven through their widgets, found by name, with
// synthesized key events and their callbacks; the sound checked through
// the paced recording device; the file finder's drops through the XDND
// protocol from a second X client; and the program itself under Xvfb.
#include <gtest/gtest.h>

#include "ProgramWindow.h"
#include "SoundFiles.h"
#include "TestSupport.h"
#include "XdndSource.h"

#include "ScrubApp.h"
#include "ScrubWindow.h"
#include "ScrubberUI.h"

#include <Vk/SgFinder.h>
#include <Vk/SgThumbWheel.h>
#include <nodes/qvAudio/Scrubber.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock, so the timeouts and pacing here are unaffected if the wall
// clock is changed while a case runs.
double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void sleepSeconds(double s)
{
    // Truncated to whole microseconds: 0.005 s becomes 5000 µs.
    std::this_thread::sleep_for(std::chrono::microseconds((long)(s * 1e6)));
}

// Largest magnitude and zero crossings per second of recorded mono floats
// from frame `from` on.
struct Loudness {
    // Largest absolute sample value seen; stays 0 when no frame lies in range.
    float peak = 0.0f;
    // Sign changes per second of the measured span; a zero sample counts as non-negative.
    double crossingsPerSecond = 0.0;
};
// Walks the frames from `from` to the end, keeping the largest magnitude and counting each frame
// whose sign differs from the one before it. The count is then divided by the span's length in
// seconds. For example, 8820 frames at 44100 Hz last 0.2 s; a 1100 Hz tone crosses zero twice a
// period, giving about 440 crossings and so 2200 per second.
Loudness measure(const std::vector<float> &rec, size_t from, double rate)
{
    Loudness l;
    size_t crossings = 0;
    for (size_t i = from; i < rec.size(); ++i) {
        l.peak = std::max(l.peak, std::fabs(rec[i]));
        // The first frame of the span has no predecessor inside it, so comparison starts at the
        // second.
        if (i > from && (rec[i - 1] < 0.0f) != (rec[i] < 0.0f))
            ++crossings;
    }
    // With fewer than two frames from `from` on, there is no span to divide by. This also keeps
    // `rec.size() - from` from wrapping when `from` is past the end, so the rate stays 0.
    if (rec.size() > from + 1)
        l.crossingsPerSecond = (double)crossings / ((double)(rec.size() - from) / rate);
    return l;
}

// One ScrubApp is shared by every case and kept in a static; each case builds its own window on it
// and records into its own file.
class ScrubUITest : public ::testing::Test {
  protected:
    // Runs once before the first case. It makes the temporary directory and the two 3 s mono sound
    // files that the cases load.
    static void SetUpTestSuite()
    {
        dir = new std::string(makeTempDir());
        // A 440 Hz tone made by sox, and a signal whose every frame is known.
        ProgramResult r = runProgram("sox -n -r 44100 -c 1 -b 16 '" + file("tone.wav") +
                                     "' synth 3 sine 440 vol 0.5");
        ASSERT_EQ(r.status, 0) << r.err;
        // signal.wav holds 3 × 44100 = 132300 frames from testSignal. Because every frame is given
        // by testSample, a case can find the file's first frames in a recording and compare what
        // follows frame by frame.
        ASSERT_TRUE(writeSoundFile(file("signal.wav"), 1, 44100, testSignal(3 * 44100, 1)));
    }
    // Dereferences `dir`, so it may only be used once SetUpTestSuite has set it.
    static std::string file(const std::string &name) { return *dir + "/" + name; }

    // One application for all the cases (Motif keeps the fonts of the
    // display it first opened); each case gets a window of its own.
    static void TearDownTestSuite()
    {
        // Runs once after the last case, destroying the application that start() created on first
        // use.
        delete app;
        app = nullptr;
    }
    // Points the paced device at a fresh recording file for this case (rec1.raw, rec2.raw, …)
    // before the window is made. On first use it also builds the application, then creates the
    // window and waits until it is viewable.
    void start(const char *soundFile)
    {
        // Static, so the count carries over from case to case and no two cases share a recording.
        static int n = 0;
        record = *dir + "/rec" + std::to_string(++n) + ".raw";
        setenv("QV_AUDIO_DEVICE", ("paced:" + record).c_str(), 1);
        if (app == nullptr) {
            // Fallback resources must be installed before the application is constructed.
            VkApp::setFallbacks(ScrubApp::fFallbackResources);
            // argv needs non-const char*, so the name lives in a writable static array that
            // outlives the call.
            static char arg0[] = "scrub";
            char *argv[] = {arg0, nullptr};
            int argc = 1;
            app = new ScrubApp("Scrub", argc, argv);
        }
        ASSERT_TRUE(app->isOpen()) << "no X display";
        // A null file name starts the window with no sound loaded, as the finder and drop cases
        // rely on.
        app->CreateWindows(soundFile);
        ASSERT_NE(app->GetScrubWindow(), nullptr);
        ui = app->GetScrubWindow()->GetScrubberUI();
        ASSERT_NE(ui, nullptr);
        // Polls for up to 10 s, pumping events 20 ms at a time. The realized check comes first
        // because XtWindow has no window before realization; the loop ends once the map state is
        // IsViewable.
        for (Clock::time_point t = Clock::now(); secondsSince(t) < 10;) {
            pump(0.02);
            XWindowAttributes a;
            if (XtIsRealized(ui->baseWidget()) &&
                XGetWindowAttributes(XtDisplay(ui->baseWidget()), XtWindow(ui->baseWidget()), &a) &&
                a.map_state == IsViewable)
                break;
        }
    }
    void TearDown() override
    {
        // Deletes this case's window and lets the events it leaves pending be handled before the
        // next case starts on the same application.
        if (app != nullptr && app->GetScrubWindow() != nullptr) {
            delete app->GetScrubWindow();
            app->handlePendingEvents();
        }
        // Redirects the device away from this case's recording file.
        setenv("QV_AUDIO_DEVICE", "paced:/dev/null", 1);
    }

    // Looks the name up under the UI's base widget; a name that is not found yields NULL, which
    // the cases check with ASSERT_NE.
    Widget child(const char *name) { return XtNameToWidget(ui->baseWidget(), name); }
    Scrubber *engine() { return ui->GetScrubber(); }

    // Handles pending events at least once, even for zero seconds, with 5 ms sleeps between passes
    // until the time is up.
    void pump(double seconds)
    {
        Clock::time_point t = Clock::now();
        do {
            app->handlePendingEvents();
            sleepSeconds(0.005);
        } while (secondsSince(t) < seconds);
    }

    // A key press and release through the X server, as the keyboard sends it.
    void key(Widget w, KeySym sym)
    {
        Display *d = XtDisplay(w);
        // Finds the keycode for the keysym. If that keycode's unshifted keysym is different, the
        // key is sent with Shift. For example, plus shares its key with equal on a US layout, so
        // it goes out as a shifted press.
        KeyCode code = XKeysymToKeycode(d, sym);
        unsigned state = 0;
        if (XkbKeycodeToKeysym(d, code, 0, 0) != sym)
            state = ShiftMask;
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d;
            e.xkey.window = XtWindow(w);
            e.xkey.root = RootWindowOfScreen(XtScreen(w));
            e.xkey.time = CurrentTime;
            e.xkey.x = e.xkey.y = 5;
            e.xkey.state = state;
            e.xkey.keycode = code;
            e.xkey.same_screen = True;
            // Sent to the widget's own window with propagation on, with the mask matching the
            // event type.
            XSendEvent(d, XtWindow(w), True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        pump(0.01);
    }
    // Types the text into an emptied field, then Return when asked.
    void type(Widget field, const std::string &text, bool enter = true)
    {
        // Focuses the field and clears it, so the typed characters replace whatever it showed.
        XmProcessTraversal(field, XmTRAVERSE_CURRENT);
        XmTextFieldSetString(field, (char *)"");
        pump(0.02);
        for (char c : text) {
            // XStringToKeysym takes keysym names, which for letters and digits are the characters
            // themselves but for punctuation are words. Those characters are therefore mapped
            // explicitly.
            KeySym sym = c == '.' ? XK_period : c == '-' ? XK_minus : c == '+' ? XK_plus
                       : c == '/' ? XK_slash : c == ' ' ? XK_space : c == '_' ? XK_underscore
                       : XStringToKeysym(std::string(1, c).c_str());
            key(field, sym);
        }
        // Return is what commits the text; passing `enter` as false leaves it for the caller to
        // time.
        if (enter)
            key(field, XK_Return);
        pump(0.05);
    }
    std::string text(Widget field)
    {
        // The returned copy is freed with XtFree; a null result reads as an empty string.
        char *t = XmTextFieldGetString(field);
        std::string s = t != nullptr ? t : "";
        XtFree(t);
        return s;
    }
    std::string label(Widget w)
    {
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, NULL);
        // The label's compound string is unparsed to plain text. A widget with no label string
        // gives an empty result.
        char *t = s != nullptr ? (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT,
                                                         XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL)
                               : nullptr;
        std::string r = t != nullptr ? t : "";
        XtFree(t);
        XmStringFree(s);
        return r;
    }

    // Heap-held and set once in SetUpTestSuite, so every case sees the same directory.
    static std::string *dir;
    static ScrubApp *app;
    // This case's UI, fetched from the window that start() created.
    ScrubberUI *ui = nullptr;
    // Path of this case's raw float recording, read back with readFloats.
    std::string record;
};
std::string *ScrubUITest::dir = nullptr;
ScrubApp *ScrubUITest::app = nullptr;

TEST_F(ScrubUITest, SpeedBoxTakesTypedSpeedsInRange)
{
    // The wheel's value is the speed in hundredths, so 2.5 pairs with 250 and 10 with 1000. The
    // cases accept +10 and refuse -10.01 and 11.
    start(file("tone.wav").c_str());
    Widget box = child("speedbox"), wheel = child("speedwheel");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(wheel, nullptr);
    // A file given at start loads silent, at speed 0.
    EXPECT_EQ(text(box), "0.00");
    struct Case {
        const char *typed;
        const char *shown; // the box after Return
        double speed;      // the engine's speed after Return
        int wheel;
    } cases[] = {
        {"2.5", "2.5", 2.5, 250},
        {"11", "2.50", 2.5, 250},     // out of range: the current speed again
        {"-0.75", "-0.75", -0.75, -75},
        {"abc", "", -0.75, -75},      // letters refused: nothing to take
        {"-10.01", "-0.75", -0.75, -75},
        {"0.29", "0.29", 0.29, 29},
        {"+10", "+10", 10.0, 1000},
        {"", "", 10.0, 1000},         // empty: nothing happens
    };
    // The cases run in order, each starting from the speed the previous one left. Accepted text
    // stays as typed. An out-of-range value puts the current speed back in two-decimal form, as
    // with 11 giving "2.50". Refused letters leave the box empty and the speed unchanged.
    for (const Case &c : cases) {
        type(box, c.typed);
        EXPECT_EQ(text(box), c.shown) << c.typed;
        EXPECT_EQ(engine()->GetSpeed(), c.speed) << c.typed;
        EXPECT_EQ(SgThumbWheelGetValue(wheel), c.wheel) << c.typed;
    }
}
// A pointer click through the X server on a widget's window, timed apart
// from any click before it.
void click(Widget w)
{
    Display *d = XtDisplay(w);
    // The press is stamped 2000 ms after the last processed event and the release 50 ms after the
    // press, so the pair is not taken as part of an earlier click.
    const Time time = XtLastTimestampProcessed(d) + 2000;
    Position rootX = 0, rootY = 0;
    // Root coordinates of the point (5, 5) inside the widget, to match the event's x and y.
    XtTranslateCoords(w, 5, 5, &rootX, &rootY);
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = XtWindow(w);
        e.xbutton.root = RootWindowOfScreen(XtScreen(w));
        e.xbutton.time = time + (type == ButtonRelease ? 50 : 0);
        e.xbutton.x = e.xbutton.y = 5;
        e.xbutton.x_root = rootX;
        e.xbutton.y_root = rootY;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        XSendEvent(d, XtWindow(w), True,
                   type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    // Flushed so the server delivers the events; the caller pumps to have them handled.
    XFlush(d);
}

TEST_F(ScrubUITest, WheelSetsTheSpeedAndTheBoxFollows)
{
    start(file("tone.wav").c_str());
    Widget box = child("speedbox"), wheel = child("speedwheel");
    // The wheel's range and rotation.
    int minimum = 0, maximum = 0, home = 1, angle = 0, units = 0, value = 1;
    unsigned char orientation = 0;
    XtVaGetValues(wheel, XmNminimum, &minimum, XmNmaximum, &maximum, SgNhomePosition, &home,
                  SgNangleRange, &angle, SgNunitsPerRotation, &units, XmNvalue, &value,
                  XmNorientation, &orientation, NULL);
    // A range of ±1000 hundredths gives speeds from -10.00 to 10.00, with home at 0.
    EXPECT_EQ(minimum, -1000);
    EXPECT_EQ(maximum, 1000);
    EXPECT_EQ(home, 0);
    EXPECT_EQ(angle, 2001);
    EXPECT_EQ(units, 360);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(orientation, XmHORIZONTAL);

    // Turned to -150, as its value-changed callback reports it.
    SgThumbWheelSetValue(wheel, -150);
    // Called with no call data, so the -1.5 the engine gets comes from the value set on the
    // widget: -150 hundredths.
    XtCallCallbacks(wheel, XmNvalueChangedCallback, nullptr);
    EXPECT_EQ(engine()->GetSpeed(), -1.5);
    EXPECT_EQ(text(box), "-1.50");
    // The same value again changes nothing: the box keeps what it shows.
    XmTextFieldSetString(box, (char *)"7");
    long commands = engine()->GetCommandCount();
    XtCallCallbacks(wheel, XmNdragCallback, nullptr);
    EXPECT_EQ(text(box), "7");
    EXPECT_EQ(engine()->GetCommandCount(), commands);

    // Dragged with the pointer: every step it takes becomes the speed.
    Display *d = XtDisplay(wheel);
    Dimension width = 0, height = 0;
    XtVaGetValues(wheel, XmNwidth, &width, XmNheight, &height, NULL);
    // Sends one pointer event at x along the wheel's middle row, then pumps 30 ms so each step is
    // handled before the next.
    auto send = [&](int type, int x) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = XtWindow(wheel);
        e.xbutton.root = RootWindowOfScreen(XtScreen(wheel));
        e.xbutton.time = CurrentTime;
        e.xbutton.x = x;
        e.xbutton.y = height / 2;
        e.xbutton.button = Button1;
        // Button 1 is held during motion and at release, so those events carry Button1Mask.
        e.xbutton.state = type == ButtonPress ? 0 : Button1Mask;
        e.xbutton.same_screen = True;
        // For MotionNotify the fields above are written through xbutton. is_hint shares its place
        // with xbutton.button, so it is set after the button field.
        if (type == MotionNotify)
            e.xmotion.is_hint = NotifyNormal;
        // Motion goes out with both motion masks so it reaches the window under either selection.
        long mask = type == ButtonPress     ? ButtonPressMask
                    : type == ButtonRelease ? ButtonReleaseMask
                                            : ButtonMotionMask | PointerMotionMask;
        XSendEvent(d, XtWindow(wheel), True, mask, &e);
        pump(0.03);
    };
    // The drag starts at the centre and moves 40 px to the right in ten 4 px steps, then releases
    // there.
    const int x0 = width / 2;
    send(ButtonPress, x0);
    for (int dx = 4; dx <= 40; dx += 4)
        send(MotionNotify, x0 + dx);
    send(ButtonRelease, x0 + 40);
    // How far 40 px turns the wheel is the widget's own scale, so the case only checks that it
    // moved and that speed and box follow. For example, a value of 137 gives speed 1.37 and text
    // "1.37".
    const int turned = SgThumbWheelGetValue(wheel);
    EXPECT_NE(turned, -150) << "the drag did not turn the wheel";
    EXPECT_FLOAT_EQ((float)engine()->GetSpeed(), (float)turned / 100.0f);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f", turned / 100.0);
    EXPECT_EQ(text(box), expected);
}

TEST_F(ScrubUITest, FileArgumentLoadsSilentAndTypedSpeedPlaysIt)
{
    start(file("tone.wav").c_str());
    EXPECT_EQ(text(child("speedbox")), "0.00");
    EXPECT_EQ(engine()->GetSpeed(), 0.0);
    // 3 s at 44100 Hz = 132300 frames.
    EXPECT_EQ(engine()->GetFrameCount(), 3 * 44100);
    // The info reads the name, two spaces, then position and length as m:ss.cc.
    EXPECT_EQ(ui->GetFileInfo(), "tone.wav  0:00.00 / 0:03.00");
    EXPECT_EQ(label(child("fileInfo")), "tone.wav  0:00.00 / 0:03.00");
    // The finder is left empty.
    char *finderText = SgFinderGetTextString(child("soundfilefinder"));
    EXPECT_STREQ(finderText, "");
    XtFree(finderText);

    // After 0.4 s more than 0.2 s (8820 frames) must have been recorded, every one of them exactly
    // 0.
    pump(0.4);
    std::vector<float> silent = readFloats(record);
    ASSERT_GT(silent.size(), (size_t)(0.2 * 44100)) << "the device does not play";
    EXPECT_EQ(measure(silent, 0, 44100).peak, 0.0f);

    type(child("speedbox"), "2.5");
    EXPECT_EQ(engine()->GetSpeed(), 2.5);
    // Skips 0.1 s + 0.05 s of frames (4410 + 2205) past what is already recorded, so frames still
    // queued at speed 0 are left out of the measurement.
    const size_t from = readFloats(record).size() + 4410 + 2205; // past the queue
    pump(0.8);
    std::vector<float> playing = readFloats(record);
    // At least 0.2 s (8820 frames) must follow the skipped part.
    ASSERT_GT(playing.size(), from + 8820);
    Loudness l = measure(playing, from, 44100);
    // The tone was made at volume 0.5, so its peak should be near 0.5.
    EXPECT_NEAR(l.peak, 0.5f, 0.05f);
    // 440 Hz played 2.5 times as fast: 1100 Hz, two crossings a period.
    EXPECT_NEAR(l.crossingsPerSecond, 2200.0, 150.0);
    // The position moves on and shows.
    EXPECT_GT(engine()->GetFileTime(), 0.5);
    EXPECT_NE(ui->GetFileInfo(), "tone.wav  0:00.00 / 0:03.00");
}

TEST_F(ScrubUITest, TestAndToStartButtonsPositionAndSayWhatTheyDo)
{
    start(file("signal.wav").c_str());
    // The buttons are found by their widget names, "Test" and "|<".
    Widget test = child("Test"), toStart = child("|<");
    ASSERT_NE(test, nullptr);
    ASSERT_NE(toStart, nullptr);
    EXPECT_EQ(label(toStart), "|<");
    EXPECT_EQ(label(test), "Test");

    EXPECT_EQ(engine()->GetFrameCount(), 3 * 44100);
    EXPECT_EQ(engine()->GetSampleRate(), 44100.0);
    // Each button writes a trace line to stderr; it is captured so the case can check it.
    testing::internal::CaptureStderr();
    click(test);
    pump(0.1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ScrubberUI::toTestPosAction()\n");
    // The Test button goes to 44100, one second in at 44100 Hz.
    EXPECT_EQ(engine()->GetFilePos(), 44100);

    testing::internal::CaptureStderr();
    click(toStart);
    pump(0.1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ScrubberUI::toBeginAction()\n");
    EXPECT_EQ(engine()->GetFilePos(), 0);

    // At the speed in force: one second in, then on from there.
    type(child("speedbox"), "2.5");
    pump(0.3);
    testing::internal::CaptureStderr();
    click(test);
    app->handlePendingEvents();
    long at = engine()->GetFilePos();
    testing::internal::GetCapturedStderr();
    EXPECT_GE(at, 44100);
    // The upper bound allows three 2205-frame blocks at 2.5 times speed: 3 × (long)5512.5 = 16536,
    // so at most 60636.
    EXPECT_LE(at, 44100 + 3 * (long)(2205 * 2.5));
}

TEST_F(ScrubUITest, FinderLoadsTypedAndChosenFilesAndShowsWhyOneFails)
{
    // Started without a file: no frames, and the info says so.
    start(nullptr);
    Widget finder = child("soundfilefinder");
    // The finder's text field is reached through its own child name under the finder widget.
    Widget entry = XtNameToWidget(finder, "zbText");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(XtNameToWidget(finder, "historyBar"), nullptr);
    ASSERT_NE(XtNameToWidget(finder, "dropPocket"), nullptr);
    EXPECT_EQ(ui->GetFileInfo(), "No sound file");
    EXPECT_EQ(engine()->GetFrameCount(), 0);

    type(entry, file("tone.wav"));
    EXPECT_EQ(engine()->GetFrameCount(), 3 * 44100);
    EXPECT_EQ(label(child("fileInfo")), "tone.wav  0:00.00 / 0:03.00");

    testing::internal::CaptureStderr();
    // A missing file is reported on stderr. It unloads what was loaded (0 frames) and shows the
    // system's reason in the info label.
    type(entry, file("nosuch.wav"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("nosuch.wav"), std::string::npos) << err;
    EXPECT_EQ(engine()->GetFrameCount(), 0);
    EXPECT_EQ(label(child("fileInfo")), "Cannot load nosuch.wav: No such file or directory");

    testing::internal::CaptureStderr();
    // The directory itself is typed; the info label shows why it cannot be loaded.
    type(entry, *dir);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(label(child("fileInfo")).find(": is a directory"), std::string::npos);

    type(entry, file("signal.wav"));
    EXPECT_EQ(engine()->GetFrameCount(), 3 * 44100);
    // signal.wav is typed twice. It appears once, at the front, and the failed names stay in the
    // history.
    type(entry, file("signal.wav"));
    // Most recent first, each name once.
    ASSERT_EQ(SgFinderGetHistoryCount(finder), 4);
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 0), file("signal.wav"));
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 1), *dir);
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 2), file("nosuch.wav"));
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 3), file("tone.wav"));

    // The arrow pops the history up; choosing a name loads it.
    XtCallCallbacks(XtNameToWidget(finder, "historyBar"), XmNactivateCallback, nullptr);
    pump(0.1);
    // The wildcard finds the menu anywhere under the finder rather than only as a direct child.
    Widget menu = XtNameToWidget(finder, "*historyMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(XtIsManaged(menu));
    WidgetList items = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &items, XmNnumChildren, &count, NULL);
    // Menu items follow the history order, most recent first, so item 3 is tone.wav.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(label(items[3]), file("tone.wav"));
    XtCallCallbacks(items[3], XmNactivateCallback, nullptr);
    // The item's callback was called directly rather than through the pointer, so the menu is
    // taken down by hand.
    XtUnmanageChild(menu);
    pump(0.1);
    EXPECT_EQ(text(entry), file("tone.wav"));
    EXPECT_EQ(label(child("fileInfo")), "tone.wav  0:00.00 / 0:03.00");
    // Choosing a name moves it to the front of the history.
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 0), file("tone.wav"));

    // Bounded: the oldest names go.
    XtVaSetValues(finder, SgNhistoryLimit, 2, NULL);
    ASSERT_EQ(SgFinderGetHistoryCount(finder), 2);
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 1), file("signal.wav"));
}

TEST_F(ScrubUITest, FileTypedWhilePlayingPlaysAtOnceWithoutStall)
{
    start(file("tone.wav").c_str());
    // At speed 1 the file is played frame for frame, which makes the later comparison exact.
    type(child("speedbox"), "1");
    pump(0.3);
    Widget entry = XtNameToWidget(child("soundfilefinder"), "zbText");
    // Typed without Return, so only the Return below, with its 10 ms pump, is timed.
    type(entry, file("signal.wav"), false);
    Clock::time_point t = Clock::now();
    key(entry, XK_Return);
    EXPECT_LT(secondsSince(t), 0.3) << "loading stalls the interface";
    // The first 12 characters are the 10-character name and its two spaces.
    EXPECT_EQ(label(child("fileInfo")).substr(0, 12), "signal.wav  ");
    pump(0.5);
    // The new file plays from its start at the speed in force.
    std::vector<float> rec = readFloats(record);
    // Finds the first pair of recorded frames matching the test signal's frames 0 and 1 within
    // 2e-6.
    size_t start = 0;
    while (start < rec.size() && !(std::fabs(rec[start] - testSample(0, 0)) < 2e-6 &&
                                   std::fabs(rec[start + 1] - testSample(1, 0)) < 2e-6))
        ++start;
    ASSERT_LT(start + 8820, rec.size()) << "the new file never played";
    // 8820 frames (0.2 s) from there must match the signal at speed 1, showing the new file played
    // from its start.
    for (size_t k = 0; k < 8820; ++k)
        ASSERT_NEAR(rec[start + k], testSample((long)k, 0), 2e-6) << k;
}
TEST_F(ScrubUITest, FileDroppedFromAFileManagerLoads)
{
    start(nullptr);
    // The source speaks XDND from its own connection to the server.
    XdndSource source;
    Widget shell = app->GetScrubWindow()->baseWidget();
    Window target = XtWindow(shell);
    // The shell's window announces XDND version 5.
    EXPECT_EQ(source.awareVersion(target), 5);
    // A name that needs escapes in a URI.
    ASSERT_EQ(mkdir(file("a dir").c_str(), 0755), 0);
    const std::string path = file("a dir/tone 100%.wav");
    ASSERT_EQ(symlink(file("tone.wav").c_str(), path.c_str()), 0);
    // The URI escapes each space as %20 and the percent sign as %25. The path is a symlink to
    // tone.wav.
    const std::string uri = "file://" + *dir + "/a%20dir/tone%20100%25.wav";

    Widget finder = child("soundfilefinder"), box = child("speedbox");
    Position fx = 0, fy = 0, bx = 0, by = 0;
    // Root coordinates of points inside the finder and inside the speed box.
    XtTranslateCoords(finder, 160, 25, &fx, &fy);
    XtTranslateCoords(box, 10, 10, &bx, &by);
    // Given to each drop so the application in this process can handle its side of the exchange
    // while the source waits.
    auto pumpTarget = [] { app->handlePendingEvents(); };

    // Over the speed box: refused, and nothing changes.
    XdndSource::Result r =
        source.drop(target, bx, by, {{"text/uri-list", uri + "\r\n"}}, pumpTarget);
    EXPECT_TRUE(r.status);
    EXPECT_FALSE(r.accepted);
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.finishedAccepted);
    EXPECT_EQ(engine()->GetFrameCount(), 0);

    // A URI that names no local file: taken up, then refused.
    r = source.drop(target, fx, fy, {{"text/uri-list", "https://example.org/tone.wav\r\n"}},
                    pumpTarget);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.requested, "text/uri-list");
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.finishedAccepted);
    EXPECT_EQ(engine()->GetFrameCount(), 0);

    // A file's URI over the finder: copied, never moved, and loaded.
    r = source.drop(target, fx, fy,
                    {{"text/uri-list", "# from a file manager\r\n" + uri + "\r\n"}}, pumpTarget);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.action, source.atom("XdndActionCopy"));
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.finishedAccepted);
    EXPECT_EQ(r.finishedAction, source.atom("XdndActionCopy"));
    char *finderText = SgFinderGetTextString(finder);
    EXPECT_EQ(std::string(finderText), path);
    XtFree(finderText);
    EXPECT_EQ(engine()->GetFrameCount(), 3 * 44100);
    // The info uses the symlink's own name.
    EXPECT_EQ(label(child("fileInfo")), "tone 100%.wav  0:00.00 / 0:03.00");
    EXPECT_EQ(SgFinderGetHistoryItem(finder, 0), path);

    // Plain text naming a path serves too, dropped while playing.
    type(box, "1");
    // A path sent as UTF8_STRING loads while playing, and the speed of 1 is kept.
    r = source.drop(target, fx, fy, {{"UTF8_STRING", file("signal.wav")}}, pumpTarget);
    EXPECT_TRUE(r.finishedAccepted);
    EXPECT_EQ(label(child("fileInfo")).substr(0, 12), "signal.wav  ");
    EXPECT_EQ(engine()->GetSpeed(), 1.0);
}

TEST(SgFinderDropData, NamesTheFirstLocalFile)
{
    // Zeroed and filled to at most size − 1, so the host name stays terminated.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    // Expected results: the first line naming a local file wins. A file URI is decoded only when
    // its host is empty, localhost or this host. %00 gives nothing, while an invalid escape such
    // as %zz stays literal. Lines without a scheme are taken as paths, and anything else gives an
    // empty string.
    struct Case {
        std::string data, file;
    } cases[] = {
        {"file:///tmp/a.wav\r\n", "/tmp/a.wav"},
        {"file:///tmp/a%20b%2Fc%23.wav", "/tmp/a b/c#.wav"},
        {"file://localhost/tmp/x.aiff\r\n", "/tmp/x.aiff"},
        {"file://" + std::string(host) + "/tmp/h.wav", "/tmp/h.wav"},
        {"file:/tmp/short.wav\n", "/tmp/short.wav"},
        {"# comment\r\nhttp://example.org/a.wav\r\nfile:///b.wav\r\nfile:///c.wav\r\n", "/b.wav"},
        {"file://otherhost.example/tmp/a.wav\r\n", ""},
        {"file:///tmp/bad%00name.wav", ""},
        {"file:///tmp/odd%zzname.wav", "/tmp/odd%zzname.wav"},
        {"/home/user/My Sounds/take 1.wav\n", "/home/user/My Sounds/take 1.wav"},
        {"relative/name.wav", "relative/name.wav"},
        {std::string("file:///tmp/z.wav\0junk", 22), "/tmp/z.wav"},
        {"https://example.org/x.wav", ""},
        {"\r\n\r\n", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SgFinderFileFromDropData(c.data.data(), c.data.size()), c.file) << c.data;
    // A null pointer gives an empty string whatever the length.
    EXPECT_EQ(SgFinderFileFromDropData(nullptr, 5), "");
}
// ---- the program ----

std::string shellQuoted(const std::string &s)
{
    // Single quotes keep spaces in the temporary paths within one shell word.
    return "'" + s + "'";
}

// The program with its error stream kept in a file, its sound recorded.
struct ScrubProgram : ProgramWindow {
    // Runs through /bin/sh so stderr goes to dir/err. exec replaces the shell with scrub, so the
    // process that is watched and signalled is scrub itself.
    ScrubProgram(const std::string &dir, const std::string &args)
        : ProgramWindow({"/bin/sh", "-c",
                         "exec " + shellQuoted(binaryPath("scrub")) + " " + args + " 2>" +
                             shellQuoted(dir + "/err")},
                        "scrubi"),
          dir(dir)
    {
    }
    // Reads the whole error file in 4 KB pieces; a file that cannot be opened gives an empty
    // string.
    std::string err()
    {
        FILE *f = std::fopen((dir + "/err").c_str(), "r");
        std::string s;
        if (f != nullptr) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                s.append(buffer, n);
            std::fclose(f);
        }
        return s;
    }
    std::string dir;
};

// A second client's view of the program's windows.
struct Peer {
    // Opens its own connection; d stays null when no display can be opened, which the case checks.
    Peer() { d = XOpenDisplay(nullptr); }
    ~Peer()
    {
        if (d != nullptr)
            XCloseDisplay(d);
    }
    // The window whose top left corner lies at x, y in top (the deepest).
    Window at(Window top, int x, int y)
    {
        Window found = None;
        search(top, top, x, y, found);
        return found;
    }
    // Sends press then release at (5, 5) in w, with root coordinates to match, flushing and
    // waiting 50 ms after each.
    void click(Window w)
    {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 5, 5, &rx, &ry, &child);
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow(d);
            e.xbutton.time = CurrentTime;
            e.xbutton.x = e.xbutton.y = 5;
            e.xbutton.x_root = rx;
            e.xbutton.y_root = ry;
            e.xbutton.button = Button1;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.same_screen = True;
            XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
            XFlush(d);
            sleepSeconds(0.05);
        }
    }
    // Sends the key with no modifier state, so only keysyms on an unshifted key come out as
    // intended.
    void key(Window w, KeySym sym)
    {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(d);
            e.xkey.time = CurrentTime;
            e.xkey.x = e.xkey.y = 5;
            e.xkey.keycode = XKeysymToKeycode(d, sym);
            e.xkey.same_screen = True;
            XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(d);
        sleepSeconds(0.02);
    }
    Display *d = nullptr;

  private:
    // Checks each child's origin in top's coordinates against (x, y), then searches that child's
    // subtree. A failed query ends this branch.
    void search(Window top, Window w, int x, int y, Window &found)
    {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return;
        for (unsigned i = 0; i < n; ++i) {
            int cx = 0, cy = 0;
            Window unused;
            XTranslateCoordinates(d, children[i], top, 0, 0, &cx, &cy, &unused);
            if (cx == x && cy == y)
                found = children[i];
            search(top, children[i], x, y, found);
        }
        // The child list from XQueryTree is freed once the whole subtree has been searched.
        if (children != nullptr)
            XFree(children);
    }
};

class ScrubProgramTest : public ::testing::Test {
  protected:
    // Each case gets a new directory, tone and recording path. The device variable is set before
    // the program starts, so the child can take it from its environment.
    void SetUp() override
    {
        dir = makeTempDir();
        tone = dir + "/tone.wav";
        ProgramResult r =
            runProgram("sox -n -r 44100 -c 1 -b 16 " + shellQuoted(tone) + " synth 3 sine 440 vol 0.5");
        ASSERT_EQ(r.status, 0) << r.err;
        record = dir + "/rec.raw";
        setenv("QV_AUDIO_DEVICE", ("paced:" + record).c_str(), 1);
    }
    void TearDown() override { setenv("QV_AUDIO_DEVICE", "paced:/dev/null", 1); }
    std::string dir, tone, record;
};

TEST_F(ScrubProgramTest, DrawsItsControlsPlaysTypedSpeedAndEndsOnClose)
{
    ScrubProgram scrub(dir, shellQuoted(tone));
    Peer peer;
    ASSERT_NE(peer.d, nullptr);
    unsigned long w = scrub.waitForWindow(20);
    ASSERT_NE(w, 0u) << "no window; " << scrub.err();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(peer.d, w, &a));
    // The window's size, 340 × 155, is also the size the pixel grab below is checked against.
    EXPECT_EQ(a.width, 340);
    EXPECT_EQ(a.height, 155);

    // Drawn: the wheel's ridges and the buttons' labels and shadows.
    std::vector<unsigned long> pixels = scrub.grabWhenShown(w, 0x000000, 200, 10);
    ASSERT_EQ(pixels.size(), 340u * 155u);
    // Copies the half-open rectangle [x0, x1) × [y0, y1) out of the row-major 340-pixel-wide grab.
    auto region = [&](int x0, int y0, int x1, int y1) {
        std::vector<unsigned long> r;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                r.push_back(pixels[(size_t)(y * 340 + x)]);
        return r;
    };
    // The background colour is sampled near the window's right edge.
    const unsigned long background = pixels[(size_t)(97 * 340 + 335)];
    // Takes its vector by value, so sorting does not disturb the caller's copy.
    auto distinct = [](std::vector<unsigned long> r) {
        std::sort(r.begin(), r.end());
        return (size_t)(std::unique(r.begin(), r.end()) - r.begin());
    };
    auto differing = [&](const std::vector<unsigned long> &r) {
        return r.size() - ProgramWindow::countPixels(r, background);
    };
    // The wheel's ridges need at least 4 colours and must cover more than half of its strip.
    std::vector<unsigned long> wheel = region(185, 68, 290, 86);
    EXPECT_GE(distinct(wheel), 4u);
    EXPECT_GT(differing(wheel), wheel.size() / 2);
    // More than 8 black pixels stand for a label's text, and at least 3 colours for the shadows.
    // The second rectangle is where the Test button is clicked below.
    for (auto button : {region(20, 100, 40, 125), region(50, 100, 80, 125)}) {
        EXPECT_GT(ProgramWindow::countPixels(button, 0x000000), 8u);
        EXPECT_GE(distinct(button), 3u);
    }

    // Silent at 0.00 until a speed is typed into the box.
    Window box = peer.at(w, 120, 63);
    ASSERT_NE(box, None);
    sleepSeconds(0.3);
    std::vector<float> silent = readFloats(record);
    // More than 0.1 s (4410 frames) must be recorded, every frame exactly 0.
    ASSERT_GT(silent.size(), 4410u);
    EXPECT_EQ(measure(silent, 0, 44100).peak, 0.0f);
    // Clicked at its left end: "0.00" is deleted before the speed is typed.
    peer.click(box);
    // The click puts the cursor at the left end, so four Deletes remove the four characters of
    // "0.00".
    for (int i = 0; i < 4; ++i)
        peer.key(box, XK_Delete);
    peer.key(box, XK_1);
    peer.key(box, XK_Return);
    sleepSeconds(0.2);
    const size_t from = readFloats(record).size() + 4410 + 2205;
    sleepSeconds(0.6);
    Loudness l = measure(readFloats(record), from, 44100);
    EXPECT_NEAR(l.peak, 0.5f, 0.05f);
    // At speed 1 the 440 Hz tone crosses zero about 880 times a second.
    EXPECT_NEAR(l.crossingsPerSecond, 880.0, 80.0);

    // The Test button's top left corner is at (50, 100); clicking it writes the one trace line
    // checked at the end.
    Window test = peer.at(w, 50, 100);
    ASSERT_NE(test, None);
    peer.click(test);
    sleepSeconds(0.2);

    // The program is ended through its window and must exit with status 0.
    scrub.close(w);
    int status = scrub.stop(0, 10);
    ASSERT_TRUE(scrub.hasExited());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Quiet but for the button's trace line.
    EXPECT_EQ(scrub.err(), "ScrubberUI::toTestPosAction()\n");
}

TEST_F(ScrubProgramTest, EndsCleanlyOnSignalsAndWarnsOfExtraArguments)
{
    // Each signal gets a new run. Each run must end by exiting with status 0 rather than being
    // killed by the signal, and must warn once about the second file.
    for (int signal : {SIGINT, SIGTERM}) {
        ScrubProgram scrub(dir, shellQuoted(tone) + " " + shellQuoted(tone));
        unsigned long w = scrub.waitForWindow(20);
        ASSERT_NE(w, 0u) << scrub.err();
        int status = scrub.stop(signal, 10);
        ASSERT_TRUE(scrub.hasExited()) << signal;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << " " << status;
        EXPECT_EQ(scrub.err(),
                  "scrub: 2 sound files given, scrub takes one; starting without a file\n");
    }
    // Without a file the device is never opened.
    EXPECT_EQ(access(record.c_str(), F_OK), -1);
}

TEST_F(ScrubProgramTest, CommandLineErrorsAndHelp)
{
    for (const char *help : {"-h", "--help"}) {
        // Help goes to stdout starting with the usage line, with nothing on stderr and status 0.
        ProgramResult r = runProgram(binaryPath("scrub") + " " + help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.find("usage: scrub [Xt options] [soundfile]"), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // With DISPLAY removed from its environment, the program fails with status 1 and names the
    // cause.
    ProgramResult r = runProgram("env -u DISPLAY " + binaryPath("scrub") + " " + shellQuoted(tone));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "scrub: cannot open display (DISPLAY is not set)\n");
    r = runProgram(binaryPath("scrub") + " -display :9999 " + shellQuoted(tone));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open display :9999"), std::string::npos) << r.err;
    // An unknown option is reported, followed by the usage text, on stderr with status 1.
    r = runProgram(binaryPath("scrub") + " -q " + shellQuoted(tone));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("scrub: unknown option -q\nusage: scrub"), 0u) << r.err;
}
}

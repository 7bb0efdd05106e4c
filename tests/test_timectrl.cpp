// The time panel as a user meets it: a scene with a clock and a
// qvTimeCtrlUI opens the panel in a window of its own; its widgets, found
// by name and driven through their callbacks or by pointer and key events,
// set the clock's speed and time once a render has passed the node.
#include "ProgramWindow.h"
#include "TestSupport.h"
#include "TestWindow.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Vk/SgThumbWheel.h>
#include <nodes/qvTimeCtrlUI/QvVkTimeCtrl.h>
#include <qvSuiteAll.h>

#include <Inventor/SoDB.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <chrono>
#include <utility>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Built on first use and kept for the whole run, so the suite is set up once and every Scene
// parents its panel shell under the same top-level widget; later calls return that widget without
// initialising again.
Widget topLevel()
{
    static Widget top = [] {
        qvTestInit();
        return motif::topLevel("test_timectrl");
    }();
    return top;
}

// Handles what the X server has sent meanwhile (map, expose, input).
void settle(int rounds = 20)
{
    // Each round flushes requests with XSync so the server's replies and events are queued,
    // dispatches whatever X events and Xt timers are then pending, and sleeps 5 ms so the server
    // can answer what that dispatching asked for; 20 rounds give at least about 100 ms.
    XtAppContext app = SoXt::getAppContext();
    for (int i = 0; i < rounds; ++i) {
        XSync(SoXt::getDisplay(), False);
        // Only X events and timers are taken: the loop ends as soon as neither is pending, so
        // other input sources never run here.
        while (XtAppPending(app) & (XtIMXEvent | XtIMTimer))
            XtAppProcessEvent(app, XtIMXEvent | XtIMTimer);
        usleep(5000);
    }
}

// Returns the label's plain text, or an empty string when the widget has no label string; the
// fetched XmString and the unparsed text are both freed before returning.
std::string labelText(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, NULL);
    if (s == nullptr)
        return "";
    char *text = (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                         nullptr, 0, XmOUTPUT_ALL);
    XmStringFree(s);
    std::string result = text != nullptr ? text : "";
    XtFree(text);
    return result;
}

// XmTextFieldGetString hands back allocated text, which is copied into the result and released
// with XtFree.
std::string fieldText(Widget w)
{
    char *text = XmTextFieldGetString(w);
    std::string result = text;
    XtFree(text);
    return result;
}

// The clock comes before the panel node in one separator, so a render traverses the clock first
// and the panel can bind to it; the clock starts at time 1 and stopped.
const char *const clockAndPanel = "#Inventor V2.1 ascii\n"
                                  "Separator { qvTime { time 1 speed 0 } qvTimeCtrlUI { } }\n";

// A scene read from text, its panel node, and the panel's widgets by name.
struct Scene {
    // Creates the top-level first so a panel built while the scene is read has a parent. If the
    // read fails, root stays null with no nodes and no clock, and tests check root before use.
    // Every panel node is collected, but only the first clock, then events are settled so the
    // panel shells get mapped.
    explicit Scene(const std::string &text)
    {
        topLevel();
        root = readSceneString(text);
        if (root == nullptr)
            return;
        root->ref();
        SoSearchAction search;
        search.setType(qvTimeCtrlUI::getClassTypeId());
        search.setInterest(SoSearchAction::ALL);
        search.apply(root);
        for (int i = 0; i < search.getPaths().getLength(); ++i)
            nodes.push_back((qvTimeCtrlUI *)search.getPaths()[i]->getTail());
        search.setType(qvTime::getClassTypeId());
        search.setInterest(SoSearchAction::FIRST);
        search.apply(root);
        if (search.getPath() != nullptr)
            clock = (qvTime *)search.getPath()->getTail();
        settle();
    }
    // Copying is deleted because two copies would each unref the same root.
    ~Scene()
    {
        if (root != nullptr)
            root->unref();
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // Uses at(), so asking for a panel the scene lacks throws instead of reading past the vector.
    qvTimeCtrlUI *node(int i = 0) const { return nodes.at(i); }
    // The panel's base widget sits directly in its shell; null when the panel or its base widget
    // was never built.
    Widget shell(int i = 0) const
    {
        QvVkTimeCtrl *panel = node(i)->getPanel();
        return panel != nullptr && panel->baseWidget() != nullptr
                   ? XtParent(panel->baseWidget())
                   : nullptr;
    }
    // The "*" prefix makes XtNameToWidget search every depth below the shell; the result is null
    // when there is no shell or no widget of that name.
    Widget widget(const std::string &name, int i = 0) const
    {
        Widget s = shell(i);
        return s != nullptr ? XtNameToWidget(s, ("*" + name).c_str()) : nullptr;
    }
    // Only a render lets the panel find its clock; two settle rounds then handle the events the
    // render caused, such as a readout redraw.
    void render()
    {
        window.render(root);
        settle(2);
    }
    // Activates the button by running its activate callbacks directly, without X events; a missing
    // widget fails the assertion and returns from this helper only.
    void press(const char *button) const
    {
        Widget w = widget(button);
        ASSERT_NE(w, nullptr) << button;
        XmPushButtonCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        XtCallCallbacks(w, XmNactivateCallback, &cbs);
    }
    // The drag callbacks get no call data, so they must read the wheel's value from the widget,
    // which is set first.
    void drag(const char *wheel, int value) const
    {
        Widget w = widget(wheel);
        ASSERT_NE(w, nullptr) << wheel;
        SgThumbWheelSetValue(w, value);
        XtCallCallbacks(w, XmNdragCallback, nullptr);
    }
    // Text typed into a field, then Return.
    void enter(const char *field, const char *text) const
    {
        // Setting the text and then running the activate callbacks stands for typing and pressing
        // Return.
        Widget w = widget(field);
        ASSERT_NE(w, nullptr) << field;
        XmTextFieldSetString(w, (char *)text);
        XmAnyCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        XtCallCallbacks(w, XmNactivateCallback, &cbs);
    }
    void setLoop(bool on) const
    {
        // The last argument True makes the toggle run its value-changed callbacks, as a click
        // would.
        XmToggleButtonSetState(widget("loopToggle"), on, True);
    }
    // Both read the first clock found in the scene, which tests compare against what the panel
    // wrote.
    double time() const { return clock->time.getValue().getValue(); }
    float speed() const { return clock->speed.getValue(); }

    SoSeparator *root = nullptr;
    std::vector<qvTimeCtrlUI *> nodes;
    qvTime *clock = nullptr;
    TestWindow window{64, 64};
};

// The panel shells the top-level widget holds now.
int countPanels()
{
    // Counts the popup children of the top-level whose name is qvTimeCtrlUI; each comparison adds
    // 1 or 0.
    Widget top = topLevel();
    int n = 0;
    for (Cardinal i = 0; i < top->core.num_popups; ++i)
        n += std::string(XtName(top->core.popup_list[i])) == "qvTimeCtrlUI";
    return n;
}

// An unrealized widget has no window, so realization is checked before asking the server;
// IsViewable means the window and all its ancestors are mapped.
bool isViewable(Widget w)
{
    XWindowAttributes a;
    return w != nullptr && XtIsRealized(w) &&
           XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

TEST(TimeCtrl, WidgetTreeNamesAndDefaultTexts)
{
    Scene scene(clockAndPanel);
    ASSERT_NE(scene.root, nullptr);
    ASSERT_EQ(scene.nodes.size(), 1u);
    Widget shell = scene.shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_STREQ(XtName(shell), "qvTimeCtrlUI");
    EXPECT_EQ(XtParent(shell), topLevel());
    // Starting at True means the check below passes only if the shell really reports False.
    Boolean allowResize = True;
    XtVaGetValues(shell, XmNallowShellResize, &allowResize, NULL);
    EXPECT_FALSE(allowResize);
    EXPECT_TRUE(isViewable(shell));
    EXPECT_STREQ(scene.node()->getPanel()->className(), "QvVkTimeCtrl");
    EXPECT_STREQ(XtName(scene.node()->getPanel()->baseWidget()), "qvTimeCtrlUI");
    // The interface map must exist and begin with an entry whose resource name is null.
    const QvVkTimeCtrl::InterfaceMap *map = QvVkTimeCtrl::RegisterQvVkTimeCtrlInterface();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0].resourceName, nullptr);

    struct Entry {
        const char *name;
        const char *parent;
        WidgetClass kind;
        const char *text; // label or field text; none for containers and wheels
    };
    // Each entry gives name, parent, class and default text; the parents fix the nesting the panel
    // builds.
    const Entry tree[] = {
        {"speedLabel", "qvTimeCtrlUI", xmLabelWidgetClass, "Speed:"},
        {"speedWheel", "qvTimeCtrlUI", sgThumbWheelWidgetClass, nullptr},
        {"timesColumn1", "qvTimeCtrlUI", xmRowColumnWidgetClass, nullptr},
        {"startTimeForm2", "timesColumn1", xmFormWidgetClass, nullptr},
        {"startTextfield1", "startTimeForm2", xmTextFieldWidgetClass, "00.00"},
        {"startTimeLabel1", "startTimeForm2", xmLabelWidgetClass, "Start:"},
        {"startTimeForm3", "timesColumn1", xmFormWidgetClass, nullptr},
        {"endTextfield1", "startTimeForm3", xmTextFieldWidgetClass, "10.00"},
        {"endTimeLabel1", "startTimeForm3", xmLabelWidgetClass, "End:"},
        {"buttonForm1", "qvTimeCtrlUI", xmFormWidgetClass, nullptr},
        {"toStartButton1", "buttonForm1", xmPushButtonWidgetClass, "|<"},
        {"backwrdsButton1", "buttonForm1", xmPushButtonWidgetClass, "<"},
        {"stopButton1", "buttonForm1", xmPushButtonWidgetClass, "[]"},
        {"playButton1", "buttonForm1", xmPushButtonWidgetClass, ">"},
        {"toEndButton1", "buttonForm1", xmPushButtonWidgetClass, ">|"},
        {"currentWheel1", "qvTimeCtrlUI", sgThumbWheelWidgetClass, nullptr},
        {"currentLabel1", "qvTimeCtrlUI", xmLabelWidgetClass, "Time:"},
        {"rowcolumn1", "qvTimeCtrlUI", xmRowColumnWidgetClass, nullptr},
        {"loopToggle", "rowcolumn1", xmToggleButtonWidgetClass, "Loop"},
        {"timeReadout", "rowcolumn1", xmLabelWidgetClass, "--.--"},
    };
    // SCOPED_TRACE puts the widget's name on every failure inside the loop; a missing widget ends
    // the test there.
    for (const Entry &e : tree) {
        SCOPED_TRACE(e.name);
        Widget w = scene.widget(e.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(XtName(XtParent(w)), e.parent);
        EXPECT_EQ(XtClass(w), e.kind);
        EXPECT_TRUE(XtIsManaged(w));
        if (e.text == nullptr)
            continue;
        if (e.kind == xmTextFieldWidgetClass)
            EXPECT_EQ(fieldText(w), e.text);
        else
            EXPECT_EQ(labelText(w), e.text);
    }
    EXPECT_FALSE(XmToggleButtonGetState(scene.widget("loopToggle")));

    // The five buttons in one row, each attached to the one on its left.
    const char *buttons[] = {"toStartButton1", "backwrdsButton1", "stopButton1", "playButton1",
                             "toEndButton1"};
    // Starts at the second button, as only it and the ones after it have a left neighbour to
    // check.
    for (int i = 1; i < 5; ++i) {
        unsigned char attachment = 0;
        Widget left = nullptr;
        XtVaGetValues(scene.widget(buttons[i]), XmNleftAttachment, &attachment,
                      XmNleftWidget, &left, NULL);
        EXPECT_EQ(attachment, XmATTACH_WIDGET) << buttons[i];
        EXPECT_EQ(left, scene.widget(buttons[i - 1])) << buttons[i];
        // Same y and growing x confirm the attachments really lay out one row from left to right.
        EXPECT_EQ(scene.widget(buttons[i])->core.y, scene.widget(buttons[0])->core.y);
        EXPECT_GT(scene.widget(buttons[i])->core.x, scene.widget(buttons[i - 1])->core.x);
    }
    for (const char *wheel : {"speedWheel", "currentWheel1"}) {
        // Starting at -1 makes a resource that was not read fail each check. 100 units per
        // rotation is the scale the panel divides by: a wheel value of 250 means 2.5.
        int home = -1, angle = -1, units = -1;
        XtVaGetValues(scene.widget(wheel), SgNhomePosition, &home, SgNangleRange, &angle,
                      SgNunitsPerRotation, &units, NULL);
        EXPECT_EQ(home, 0) << wheel;
        EXPECT_EQ(angle, 360) << wheel;
        EXPECT_EQ(units, 100) << wheel;
    }
    unsigned char orientation = 0;
    XtVaGetValues(scene.widget("timesColumn1"), XmNorientation, &orientation, NULL);
    EXPECT_EQ(orientation, XmVERTICAL);
}

// Before any render the panel has no clock, so every button, wheel and the loop toggle leave time
// 1, speed 0 and the readout unchanged.
TEST(TimeCtrl, ControlsDoNothingBeforeTheFirstRender)
{
    Scene scene(clockAndPanel);
    ASSERT_NE(scene.clock, nullptr);
    for (const char *b : {"toStartButton1", "backwrdsButton1", "stopButton1", "playButton1",
                          "toEndButton1"})
        scene.press(b);
    scene.drag("speedWheel", 250);
    scene.drag("currentWheel1", 700);
    scene.setLoop(true);
    EXPECT_EQ(scene.time(), 1.0);
    EXPECT_EQ(scene.speed(), 0.0f);
    EXPECT_EQ(scene.node()->getTimeNode(), nullptr);
    EXPECT_EQ(labelText(scene.widget("timeReadout")), "--.--");

    // The first render binds the clock, after which play sets speed 1.
    scene.render();
    EXPECT_EQ(scene.node()->getTimeNode(), scene.clock);
    scene.press("playButton1");
    EXPECT_EQ(scene.speed(), 1.0f);
}

// A clock that starts at speed 2: stop, play and backwards all keep its magnitude of 2.
TEST(TimeCtrl, StopPlayAndBackwardsKeepTheSpeed)
{
    Scene scene("#Inventor V2.1 ascii\n"
                "Separator { qvTime { speed 2 } qvTimeCtrlUI { } }\n");
    scene.render();
    scene.press("stopButton1");
    EXPECT_EQ(scene.speed(), 0.0f);
    scene.press("playButton1");
    EXPECT_EQ(scene.speed(), 2.0f);
    scene.press("backwrdsButton1");
    EXPECT_EQ(scene.speed(), -2.0f);
    // Stopping twice still resumes at the speed it ran at.
    scene.press("stopButton1");
    // The second stop finds speed 0 already; play must still resume at 2, not at the 0 just seen.
    scene.press("stopButton1");
    scene.press("playButton1");
    EXPECT_EQ(scene.speed(), 2.0f);
    scene.press("stopButton1");
}

// Wheel values are hundredths: -150 gives speed -1.5, and play afterwards runs forward at 1.5.
TEST(TimeCtrl, WheelsSetSpeedAndTime)
{
    Scene scene(clockAndPanel);
    scene.render();
    // Without QV_VERBOSE set, a drag must write nothing to stderr.
    testing::internal::CaptureStderr();
    scene.drag("speedWheel", -150);
    std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scene.speed(), -1.5f);
    EXPECT_EQ(quiet, "");
    scene.press("stopButton1");
    scene.press("playButton1");
    EXPECT_EQ(scene.speed(), 1.5f);
    scene.press("stopButton1");

    // The wheel at 0 stops; play then resumes at the last speed.
    scene.drag("speedWheel", 0);
    // Speed 0 from the wheel stops the clock, but play still resumes at 1.5 rather than at 0.
    EXPECT_EQ(scene.speed(), 0.0f);
    scene.press("playButton1");
    EXPECT_EQ(scene.speed(), 1.5f);
    scene.press("stopButton1");

    // The time wheel also counts hundredths: 250 sets time 2.5 and -75 sets -0.75.
    scene.drag("currentWheel1", 250);
    EXPECT_DOUBLE_EQ(scene.time(), 2.5);
    scene.drag("currentWheel1", -75);
    EXPECT_DOUBLE_EQ(scene.time(), -0.75);

    // Each drag event is traced, but only when asked for.
    setenv("QV_VERBOSE", "1", 1);
    // With QV_VERBOSE set, each of the two drags writes one trace line.
    testing::internal::CaptureStderr();
    scene.drag("speedWheel", 50);
    scene.drag("speedWheel", 60);
    std::string traced = testing::internal::GetCapturedStderr();
    unsetenv("QV_VERBOSE");
    EXPECT_EQ(countOccurrences(traced, ": speedWheelDragedCB(): BEGIN \n"), 2) << traced;
    // rfind with position 0 equals 0 only when the captured text starts with that prefix.
    EXPECT_EQ(traced.rfind("QvVkTimeCtrl.cpp::", 0), 0u) << traced;
    // The last drag, 60, leaves speed 0.6.
    EXPECT_EQ(scene.speed(), 0.6f);
    scene.press("stopButton1");
}

// The default fields are "00.00" and "10.00", so the two buttons jump to 0 and 10.
TEST(TimeCtrl, ToStartAndToEndGoToTheFields)
{
    Scene scene(clockAndPanel);
    scene.render();
    scene.press("toEndButton1");
    EXPECT_EQ(scene.time(), 10.0);
    scene.press("toStartButton1");
    EXPECT_EQ(scene.time(), 0.0);

    // What the fields take, and what they show afterwards.
    struct Case {
        const char *typed;
        // Text that is not a finite number (letters, empty, trailing junk, nan, overflow) keeps
        // the previous end of 12.25; accepted values are shown with two decimals and at least two
        // integer digits, as 7.5 becomes "07.50".
        double end;        // the end in force afterwards
        const char *shown; // what the field shows then
    };
    const Case cases[] = {
        {"7.5", 7.5, "07.50"},   {" 12.25 ", 12.25, "12.25"}, {"abc", 12.25, "12.25"},
        {"", 12.25, "12.25"},    {"5x", 12.25, "12.25"},      {"nan", 12.25, "12.25"},
        {"1e999", 12.25, "12.25"}, {"-2.5", -2.5, "-2.50"},   {"3e1", 30.0, "30.00"},
    };
    // The cases run in order and each rejected entry falls back to the end left by the case before
    // it.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        scene.enter("endTextfield1", c.typed);
        EXPECT_EQ(fieldText(scene.widget("endTextfield1")), c.shown);
        scene.press("toEndButton1");
        EXPECT_DOUBLE_EQ(scene.time(), c.end);
    }

    // The start field follows the same rule: "1.25" is shown as "01.25".
    scene.enter("startTextfield1", "1.25");
    EXPECT_EQ(fieldText(scene.widget("startTextfield1")), "01.25");
    scene.press("toStartButton1");
    EXPECT_DOUBLE_EQ(scene.time(), 1.25);

    // Typed without Return: the buttons take what the field shows.
    XmTextFieldSetString(scene.widget("endTextfield1"), (char *)"8");
    // The button parses the field even without Return, so "8" is used as 8 and shown reformatted
    // as "08.00".
    scene.press("toEndButton1");
    EXPECT_DOUBLE_EQ(scene.time(), 8.0);
    EXPECT_EQ(fieldText(scene.widget("endTextfield1")), "08.00");
    // Text that is no time makes the button fall back to the last accepted start, 1.25, and
    // restores its display.
    XmTextFieldSetString(scene.widget("startTextfield1"), (char *)"later");
    scene.press("toStartButton1");
    EXPECT_DOUBLE_EQ(scene.time(), 1.25);
    EXPECT_EQ(fieldText(scene.widget("startTextfield1")), "01.25");
}

// Runs the clock (timer and delay queues) until the wall-time limit or
// until done says so; each time seen is passed to look.
template <class Look, class Done>
void runClock(double seconds, Look look, Done done)
{
    // done is checked before each pass, so the loop stops at the first pass it reports true or at
    // the wall-time limit, whichever comes first.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
        SoDB::getSensorManager()->processTimerQueue();
        // The delay queue is processed too, because the loop's wrapping only shows after it runs.
        SoDB::getSensorManager()->processDelayQueue(TRUE);
        look();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Start 0.25 and end 0.75 make a span of 0.5.
TEST(TimeCtrl, LoopWrapsBetweenStartAndEnd)
{
    // The clock starts at 1 and stopped, and the render binds it to the panel.
    Scene scene(clockAndPanel);
    scene.render();
    scene.enter("startTextfield1", "0.25");
    scene.enter("endTextfield1", "0.75");
    auto settleQueues = [] { SoDB::getSensorManager()->processDelayQueue(TRUE); };

    // Without Loop the time runs past the end.
    scene.press("toEndButton1");
    scene.press("playButton1");
    // Waits up to 5 s for the time to pass 0.85, which without Loop it does.
    runClock(5, [] {}, [&] { return scene.time() > 0.85; });
    EXPECT_GT(scene.time(), 0.85);
    scene.press("stopButton1");

    // Toggling also sets the node's looping state.
    scene.setLoop(true);
    EXPECT_TRUE(scene.node()->isLooping());
    // What runs past the end goes on from the start, and backward the other way.
    scene.drag("speedWheel", 100);
    scene.drag("currentWheel1", 95);
    settleQueues();
    EXPECT_NEAR(scene.time(), 0.45, 1e-6);
    // Running backward, time 0.10 lies 0.15 below the start and wraps to 0.75 - 0.15 = 0.60.
    scene.drag("speedWheel", -100);
    scene.drag("currentWheel1", 10);
    settleQueues();
    EXPECT_NEAR(scene.time(), 0.6, 1e-6);
    // More than a whole span past: still inside.
    scene.drag("currentWheel1", -110);
    settleQueues();
    EXPECT_NEAR(scene.time(), 0.4, 1e-6);
    scene.press("stopButton1");

    // Playing, the time stays between start and end, coming round again.
    for (const char *button : {"playButton1", "backwrdsButton1"}) {
        SCOPED_TRACE(button);
        scene.press("toStartButton1");
        scene.press(button);
        // The direction is read from the speed the button set, so the same check serves play and
        // backwards.
        const bool forward = scene.speed() > 0;
        double last = scene.time(), lowest = last, highest = last;
        int wraps = 0;
        runClock(
            20,
            [&] {
                const double t = scene.time();
                lowest = std::min(lowest, t);
                highest = std::max(highest, t);
                // The bool comparison adds 1 for each step against the direction.
                wraps += forward ? t < last : t > last;
                last = t;
            },
            [&] { return wraps >= 2; });
        scene.press("stopButton1");
        EXPECT_GE(wraps, 2);
        EXPECT_GE(lowest, 0.25);
        EXPECT_LE(highest, 0.75);
    }

    // Off again, or with an empty span, nothing wraps.
    scene.drag("speedWheel", 100);
    // With Loop off, 0.95 stays 0.95.
    scene.setLoop(false);
    scene.drag("currentWheel1", 95);
    settleQueues();
    EXPECT_DOUBLE_EQ(scene.time(), 0.95);
    // Loop on again, but end equals start: an empty span, so 1.3 is left as set.
    scene.setLoop(true);
    scene.enter("endTextfield1", "0.25");
    scene.drag("currentWheel1", 130);
    settleQueues();
    EXPECT_DOUBLE_EQ(scene.time(), 1.3);
    scene.press("stopButton1");
}

// The readout shows "--.--" until a render passes the clock, then the time with two decimals.
TEST(TimeCtrl, ReadoutFollowsTheRenderedTime)
{
    Scene scene(clockAndPanel);
    Widget readout = scene.widget("timeReadout");
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(labelText(readout), "--.--");
    Dimension width = readout->core.width;
    scene.render();
    EXPECT_EQ(labelText(readout), "01.00");
    scene.clock->time = SbTime(12.5);
    // Writing the clock's time does not update the readout until the next render.
    EXPECT_EQ(labelText(readout), "01.00"); // not before the frame that shows it
    scene.render();
    EXPECT_EQ(labelText(readout), "12.50");
    scene.clock->time = SbTime(-3.5);
    scene.render();
    EXPECT_EQ(labelText(readout), "-3.50");
    // The width stays that of "--.--" for every value, so the panel does not reflow while the time
    // changes.
    EXPECT_EQ(readout->core.width, width);
}

// The switch holds the only clock; hiding it leaves the panel no clock on its traversal.
TEST(TimeCtrl, WarnsOnceWhileNoTimeNodeIsCurrent)
{
    Scene scene("#Inventor V2.1 ascii\n"
                "Separator { Switch { whichChild 0 qvTime { time 4 } } qvTimeCtrlUI { } }\n");
    const std::string warning = "WARNING! GLRender(): Only can edit nodes of type qvTime or derived!";
    SoNode *sw = scene.root->getChild(0);
    ((SoSwitch *)sw)->whichChild = -1;
    testing::internal::CaptureStderr();
    // Three renders without a clock must produce the warning once, from the panel node's source.
    for (int i = 0; i < 3; ++i)
        scene.render();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOccurrences(err, warning), 1) << err;
    EXPECT_EQ(scene.node()->getTimeNode(), nullptr);
    EXPECT_NE(err.find("qvTimeCtrlUI.cpp::"), std::string::npos) << err;

    ((SoSwitch *)sw)->whichChild = 0;
    testing::internal::CaptureStderr();
    scene.render();
    ((SoSwitch *)sw)->whichChild = -1;
    scene.render();
    scene.render();
    err = testing::internal::GetCapturedStderr();
    // Lost again: warned again, which counts as a repeat of the first.
    err += flushWarningRepeats();
    // The second loss must not print the warning in full again; it is counted once among the
    // repeats instead.
    EXPECT_EQ(countOccurrences(err, warning + "\n"), 0) << err;
    EXPECT_EQ(repeatCount(err, warning), 1) << err;
    // The node it found stays in charge.
    EXPECT_EQ(scene.node()->getTimeNode(), scene.clock);
    scene.press("toEndButton1");
    EXPECT_EQ(scene.time(), 10.0);
}

TEST(TimeCtrl, SceneReadTwiceOpensTwoPanels)
{
    // Counted first, since panels from earlier tests may still exist.
    const int before = countPanels();
    {
        Scene first(clockAndPanel);
        Scene second(clockAndPanel);
        EXPECT_EQ(countPanels(), before + 2);
        ASSERT_NE(first.shell(), nullptr);
        ASSERT_NE(second.shell(), nullptr);
        EXPECT_NE(first.shell(), second.shell());
        EXPECT_TRUE(isViewable(first.shell()));
        EXPECT_TRUE(isViewable(second.shell()));
        // Each panel drives its own scene's clock.
        first.render();
        second.render();
        first.press("toEndButton1");
        EXPECT_EQ(first.time(), 10.0);
        EXPECT_EQ(second.time(), 1.0);
    }
    // Panel shells go when their scenes do, once the pending events are handled.
    settle();
    EXPECT_EQ(countPanels(), before);
}

// The clock sits in an inner separator so it can be removed while the panel node stays.
TEST(TimeCtrl, ForgetsATimeNodeThatGoes)
{
    Scene scene("#Inventor V2.1 ascii\n"
                "Separator { Separator { qvTime { time 2 } } qvTimeCtrlUI { } }\n");
    scene.render();
    ASSERT_EQ(scene.node()->getTimeNode(), scene.clock);
    ((SoSeparator *)scene.root->getChild(0))->removeAllChildren();
    // Cleared so the test never reads the removed clock.
    scene.clock = nullptr;
    // The panel must notice the removal itself, with no render in between.
    EXPECT_EQ(scene.node()->getTimeNode(), nullptr);
    // Buttons, the time wheel and a render must all run with no clock.
    for (const char *b : {"toStartButton1", "backwrdsButton1", "stopButton1", "playButton1",
                          "toEndButton1"})
        scene.press(b);
    scene.drag("currentWheel1", 300);
    scene.render();
}

TEST(TimeCtrl, ClosingThePanelWindowKeepsTheNodeWorking)
{
    Scene scene(clockAndPanel);
    scene.render();
    Widget shell = scene.shell();
    Display *display = XtDisplay(shell);
    // A WM_DELETE_WINDOW client message, as a window manager sends when the user closes the
    // window.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = XtWindow(shell);
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, XtWindow(shell), False, NoEventMask, &e);
    settle();
    // The shell survives, only unmapped, and the node's controls keep working.
    EXPECT_EQ(scene.shell(), shell);
    EXPECT_FALSE(isViewable(shell));
    scene.press("playButton1");
    EXPECT_EQ(scene.speed(), 1.0f);
    scene.press("stopButton1");
}

// Pointer and keys through the X server, sent to the widgets' windows.
// Button 1 pressed, moved or released at (x, y) in the widget (by default
// its middle).
void sendButton(Widget w, int type, int x = -1, int y = -1)
{
    Display *d = XtDisplay(w);
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = d;
    e.xbutton.window = XtWindow(w);
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.time = CurrentTime;
    // A negative coordinate means the widget's middle, taken from its current size.
    e.xbutton.x = x >= 0 ? x : w->core.width / 2;
    e.xbutton.y = y >= 0 ? y : w->core.height / 2;
    // Motif checks the release against where the button is on the screen.
    Window child;
    XTranslateCoordinates(d, XtWindow(w), e.xbutton.root, e.xbutton.x, e.xbutton.y,
                          &e.xbutton.x_root, &e.xbutton.y_root, &child);
    e.xbutton.button = Button1;
    // The state gives the buttons held before the event: none for a press, button 1 for motion and
    // release.
    e.xbutton.state = type == ButtonPress ? 0 : Button1Mask;
    e.xbutton.same_screen = True;
    // Motion carries both motion masks so a window selecting either one receives it.
    long mask = type == ButtonPress     ? ButtonPressMask
                : type == ButtonRelease ? ButtonReleaseMask
                                        : Button1MotionMask | ButtonMotionMask;
    XSendEvent(d, XtWindow(w), True, mask, &e);
    // Three settle rounds let the server deliver the event and Xt dispatch it.
    settle(3);
}

void sendKey(Widget w, KeySym sym)
{
    Display *d = XtDisplay(w);
    // A key press followed by its release, each with no modifiers, at a point inside the widget.
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = d;
        e.xkey.window = XtWindow(w);
        e.xkey.root = DefaultRootWindow(d);
        e.xkey.time = CurrentTime;
        e.xkey.x = e.xkey.y = 5;
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(d, sym);
        XSendEvent(d, XtWindow(w), True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    settle(3);
}

TEST(TimeCtrl, PointerAndKeyboard)
{
    Scene scene(clockAndPanel);
    scene.render();
    sendButton(scene.widget("playButton1"), ButtonPress);
    // Only the release activates a push button.
    EXPECT_EQ(scene.speed(), 0.0f); // a push button acts on release
    sendButton(scene.widget("playButton1"), ButtonRelease);
    EXPECT_EQ(scene.speed(), 1.0f);
    sendButton(scene.widget("stopButton1"), ButtonPress);
    sendButton(scene.widget("stopButton1"), ButtonRelease);
    EXPECT_EQ(scene.speed(), 0.0f);

    // Dragging the speed wheel to the right runs the clock forward.
    Widget wheel = scene.widget("speedWheel");
    // Pressing at x 30 and moving right in 5-pixel steps to 70 turns the wheel up, and the speed
    // follows as wheel value / 100.
    sendButton(wheel, ButtonPress, 30, wheel->core.height / 2);
    for (int x = 35; x <= 70; x += 5)
        sendButton(wheel, MotionNotify, x, wheel->core.height / 2);
    sendButton(wheel, ButtonRelease, 70, wheel->core.height / 2);
    EXPECT_GT(scene.speed(), 0.0f);
    EXPECT_EQ(scene.speed(), SgThumbWheelGetValue(wheel) / 100.0f);
    // Its home button, at the right end, brings it back to 0: stopped.
    sendButton(wheel, ButtonPress, wheel->core.width - 8, wheel->core.height / 2);
    sendButton(wheel, ButtonRelease, wheel->core.width - 8, wheel->core.height / 2);
    EXPECT_EQ(SgThumbWheelGetValue(wheel), 0);
    EXPECT_EQ(scene.speed(), 0.0f);

    sendButton(scene.widget("loopToggle"), ButtonPress);
    sendButton(scene.widget("loopToggle"), ButtonRelease);
    EXPECT_TRUE(scene.node()->isLooping());

    // Typing a new end into its field, then Return.
    Widget end = scene.widget("endTextfield1");
    // The field is emptied and given keyboard focus before typing, so the keys go to it.
    XmTextFieldSetString(end, (char *)"");
    XmProcessTraversal(end, XmTRAVERSE_CURRENT);
    settle(3);
    for (KeySym k : {XK_2, XK_0, XK_period, XK_5, XK_Return})
        sendKey(end, k);
    // Return formats 20.5 as "20.50" and sets the end.
    EXPECT_EQ(fieldText(end), "20.50");
    sendButton(scene.widget("toEndButton1"), ButtonPress);
    sendButton(scene.widget("toEndButton1"), ButtonRelease);
    EXPECT_DOUBLE_EQ(scene.time(), 20.5);
}

TEST(TimeCtrl, WheelsAndButtonsAreDrawn)
{
    Scene scene(clockAndPanel);
    Widget shell = scene.shell();
    ASSERT_NE(shell, nullptr);
    Display *d = XtDisplay(shell);
    // Clear of where other tests show their windows.
    XMoveWindow(d, XtWindow(shell), 1000, 780);
    Pixel background = 0;
    XtVaGetValues(scene.node()->getPanel()->baseWidget(), XmNbackground, &background, NULL);
    const char *drawn[] = {"speedWheel", "currentWheel1", "toStartButton1", "backwrdsButton1",
                           "stopButton1", "playButton1", "toEndButton1"};

    // Pixels in a widget's rectangle, less an inset, for which pred holds.
    auto count = [&](XImage *image, Widget w, int inset, auto pred) {
        int x0 = 0, y0 = 0;
        Window child;
        XTranslateCoordinates(d, XtWindow(w), XtWindow(shell), 0, 0, &x0, &y0, &child);
        int n = 0, total = 0;
        for (int y = y0 + inset; y < y0 + w->core.height - inset && y < image->height; ++y)
            for (int x = x0 + inset; x < x0 + w->core.width - inset && x < image->width; ++x) {
                ++total;
                n += pred(XGetPixel(image, x, y));
            }
        return std::make_pair(n, total);
    };
    bool shown = false;
    std::string failure;
    // Up to 50 attempts, each raising the window and grabbing it again, because another window may
    // cover the panel or drawing may be unfinished.
    for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
        XRaiseWindow(d, XtWindow(shell));
        settle(5);
        XWindowAttributes a;
        XGetWindowAttributes(d, XtWindow(shell), &a);
        XImage *image = XGetImage(d, XtWindow(shell), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            continue;
        // Failures from an earlier attempt are cleared so only the latest grab decides.
        failure.clear();
        // The form's own margin is background: the grab is of this window.
        if (XGetPixel(image, 2, 2) != background)
            failure = "margin not background";
        for (const char *name : drawn) {
            Widget w = scene.widget(name);
            if (std::string(name).find("Wheel") != std::string::npos) {
                // Ridged all over.
                auto inked = count(image, w, 0, [&](unsigned long p) { return p != background; });
                // A wheel counts as drawn when at least half its pixels differ from the
                // background.
                if (inked.first < inked.second / 2)
                    failure += std::string(" ") + name + " " + std::to_string(inked.first);
            } else {
                // A label inside the shadow, in the button's foreground.
                Pixel foreground = 0;
                XtVaGetValues(w, XmNforeground, &foreground, NULL);
                // Inset 4 skips the button's shadow; at least 6 foreground pixels there count as a
                // drawn label.
                auto text = count(image, w, 4, [&](unsigned long p) { return p == foreground; });
                if (text.first < 6)
                    failure += std::string(" ") + name + " " + std::to_string(text.first);
            }
        }
        XDestroyImage(image);
        shown = failure.empty();
    }
    EXPECT_TRUE(shown) << failure;
}

TEST(TimeCtrl, UserResourcesOverrideTheDefaults)
{
    topLevel();
    // Resources put into the screen's database before a Scene is built are read when its widgets
    // are created.
    XrmDatabase db = XtScreenDatabase(XtScreen(topLevel()));
    XrmPutLineResource(&db, "*playButton1.labelString:  Play");
    XrmPutLineResource(&db, "*endTextfield1.value:  20.00");
    XrmPutLineResource(&db, "*loopToggle.set:  True");
    {
        Scene scene(clockAndPanel);
        EXPECT_EQ(labelText(scene.widget("playButton1")), "Play");
        EXPECT_EQ(labelText(scene.widget("stopButton1")), "[]");
        EXPECT_EQ(fieldText(scene.widget("endTextfield1")), "20.00");
        // The loop toggle set by resource puts the node in looping mode with no click.
        EXPECT_TRUE(scene.node()->isLooping());
        scene.render();
        scene.press("toEndButton1");
        // The end from the resource, 20, is what the button uses.
        EXPECT_EQ(scene.time(), 20.0);
    }
    // A value that is no time gives way to the default.
    XrmPutLineResource(&db, "*endTextfield1.value:  soon");
    {
        // An end resource that is no time falls back to "10.00".
        Scene scene(clockAndPanel);
        EXPECT_EQ(fieldText(scene.widget("endTextfield1")), "10.00");
    }
    // The defaults are written back so tests that follow see the usual panel.
    XrmPutLineResource(&db, "*playButton1.labelString:  >");
    XrmPutLineResource(&db, "*endTextfield1.value:  10.00");
    XrmPutLineResource(&db, "*loopToggle.set:  False");
}

// Where a widget of the panel lies in the panel's window.
XRectangle placeInPanel(const Scene &scene, const char *name)
{
    // The widget's origin in the shell's window, with its current size; the same layout holds in
    // the other program's panel.
    Widget w = scene.widget(name);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), XtWindow(scene.shell()), 0, 0, &x, &y,
                          &child);
    return XRectangle{(short)x, (short)y, w->core.width, w->core.height};
}

// A click of button 1 at (x, y) in another program's window, sent to its
// innermost window there.
void clickIn(Display *d, Window top, int x, int y)
{
    // Finds the innermost window under the point by translating the root coordinates into each
    // child in turn until no child lies there, then sends a press and a release to it.
    Window root = DefaultRootWindow(d), w = top, child = 0;
    int rx = 0, ry = 0, wx = x, wy = y;
    XTranslateCoordinates(d, top, root, x, y, &rx, &ry, &child);
    while (XTranslateCoordinates(d, root, w, rx, ry, &wx, &wy, &child) && child != 0)
        w = child;
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = w;
        e.xbutton.root = root;
        e.xbutton.x = wx;
        e.xbutton.y = wy;
        e.xbutton.x_root = rx;
        e.xbutton.y_root = ry;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    // Flushes the events so the other program gets them before the caller waits.
    XSync(d, False);
}

TEST(TimeCtrl, ExampleSceneInTheViewer)
{
    // The layout of a panel, the same in every program.
    XRectangle play, stop, readout;
    {
        // The panel layout is measured here, in this process, before the viewer starts.
        Scene scene(clockAndPanel);
        play = placeInPanel(scene, "playButton1");
        stop = placeInPanel(scene, "stopButton1");
        readout = placeInPanel(scene, "timeReadout");
    }
    const std::string title = "time panel of test_timectrl";
    // The resources place the viewer's panel and give it a title that identifies its window.
    ProgramWindow viewer({binaryPath("qvview"), "-geometry", "200x150+1050+400", "-xrm",
                          "*qvTimeCtrlUI.geometry: +1050+600", "-xrm",
                          "*qvTimeCtrlUI.title: " + title, sourcePath("examples/timectrl.iv")},
                         title);
    ASSERT_TRUE(viewer.hasDisplay());
    // Waits up to 20 s for the window with that title; 0 means none appeared.
    unsigned long panel = viewer.waitForWindow(20);
    ASSERT_NE(panel, 0u) << "no panel; exit status " << viewer.getStatus();

    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The readout's pixels, once the window is on top and drawn.
    auto readoutPixels = [&] {
        // Raises and waits 100 ms so the grab sees the panel on top, then copies the readout's
        // rectangle from the row-major pixels; an empty result means the grab failed.
        XRaiseWindow(d, panel);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<unsigned long> all = viewer.grab(panel), part;
        XWindowAttributes a;
        if (all.empty() || !XGetWindowAttributes(d, panel, &a))
            return part;
        for (int y = readout.y; y < readout.y + readout.height; ++y)
            for (int x = readout.x; x < readout.x + readout.width; ++x)
                part.push_back(all[(size_t)y * a.width + x]);
        return part;
    };
    // The same pixels twice running: a read while another test's window
    // passed over the panel does not count.
    auto settledReadout = [&] {
        // Reads until two reads in a row match, at most 100 times.
        std::vector<unsigned long> pixels;
        for (int i = 0; i < 100 && (pixels.empty() || pixels != readoutPixels()); ++i)
            pixels = readoutPixels();
        return pixels;
    };
    // Stopped, the time shown stands still.
    std::vector<unsigned long> first = settledReadout();
    ASSERT_FALSE(first.empty());
    // After 400 ms stopped, the readout must show the same pixels.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(settledReadout(), first);

    // Played, it runs, as the viewer draws the scene at the new times.
    clickIn(d, panel, play.x + play.width / 2, play.y + play.height / 2);
    bool runs = false;
    std::vector<unsigned long> last = first;
    // Polls for up to 10 s until the readout's pixels change.
    for (int i = 0; i < 50 && !runs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<unsigned long> now = readoutPixels();
        runs = !now.empty() && now != last;
    }
    EXPECT_TRUE(runs) << "the time shown does not move after play";

    clickIn(d, panel, stop.x + stop.width / 2, stop.y + stop.height / 2);
    // Waits 300 ms so ticks already in flight settle before comparing two readings 400 ms apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    last = settledReadout();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(settledReadout(), last) << "the time shown still moves after stop";
    XCloseDisplay(d);

    // SIGTERM with up to 10 s to exit; the viewer must then exit with status 0.
    int status = viewer.stop(SIGTERM, 10);
    ASSERT_TRUE(viewer.hasExited());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TimeCtrl, NoPanelWithoutAnXtTopLevel)
{
    std::string dir = makeTempDir();
    std::string path = dir + "/panels.iv";
    // Two panel nodes share one clock, read by a program that has no Xt top-level widget.
    std::ofstream(path) << "#Inventor V2.1 ascii\n"
                           "qvSuite { }\n"
                           "Separator { qvTime { } qvTimeCtrlUI { } qvTimeCtrlUI { } }\n";
    ProgramResult r = runProgram(binaryPath("ivread") + " " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The warning appears only once for both nodes, and each node is still written back.
    EXPECT_EQ(countOccurrences(r.err, "WARNING! qvTimeCtrlUI(): no Xt top-level widget"), 1)
        << r.err;
    EXPECT_EQ(countOccurrences(r.out, "qvTimeCtrlUI {"), 2) << r.out;
    std::remove(path.c_str());
    std::remove(dir.c_str());
}

} // namespace

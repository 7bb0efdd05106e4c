/*
 * Builds the test process's one Xt top level, retrying the display, and drives its Motif widgets
 * by sending made-up button, key and close events through the X server, then letting the event
 * loop handle them. press, pressKey and closeWindow each end in a settle, so their effects can be
 * seen when they return; typeText goes through pressKey one character at a time. Text is read back
 * from the widgets, with compound strings flattened by plain. settle and settleScene use SoXt's
 * application context and display, so topLevel must have run first.
 */
#include "MotifDriver.h"

#include "TestSupport.h"

#include <Inventor/SoDB.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <nodes/qvSuite.h>

#include <X11/Shell.h>
#include <X11/XKBlib.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace motif {

Widget topLevel(const char *appName)
{
    // A static local made once per process: later calls ignore appName and return the first
    // result, null too when the display never opened. Twenty attempts with 200 ms pauses make
    // about four seconds.
    static Widget top = [appName] {
        // As SoXt::init(appName, "Inventor") does, but Xvfb now and then
        // refuses a connection opened right after another closed, where Xt
        // would end the test: the display is tried for a few seconds.
        XtToolkitInitialize();
        XtAppContext app = XtCreateApplicationContext();
        Display *display = nullptr;
        for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt) {
            // XtOpenDisplay may rewrite argc and argv, so they are built again for each attempt.
            int argc = 1;
            char *argv[] = {(char *)appName, nullptr};
            display = XtOpenDisplay(app, nullptr, appName, "Inventor", nullptr, 0, &argc, argv);
            if (display == nullptr)
                usleep(200000);
        }
        if (display == nullptr)
            return (Widget) nullptr;
        Widget w = XtAppCreateShell(appName, "Inventor", applicationShellWidgetClass, display, nullptr, 0);
        SoXt::init(w);
        // The suite's classes are registered only after the toolkit has initialised the scene
        // library.
        qvSuite::initClasses();
        return w;
    }();
    return top;
}

void settleScene(int rounds)
{
    XtAppContext app = SoXt::getAppContext();
    for (int i = 0; i < rounds; ++i) {
        XSync(SoXt::getDisplay(), False);
        // Only X events and timers are handled here; the scene's sensor queues are then run
        // directly rather than left to the event loop.
        while (XtAppPending(app) & (XtIMXEvent | XtIMTimer))
            XtAppProcessEvent(app, XtIMXEvent | XtIMTimer);
        SoDB::getSensorManager()->processTimerQueue();
        // TRUE runs the delay queue as idle time, so idle sensors fire too.
        SoDB::getSensorManager()->processDelayQueue(TRUE);
        // The default of ten rounds waits about 30 ms besides the work.
        usleep(3000);
    }
}

void closeWindow(Widget shell)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = XtDisplay(shell);
    event.xclient.window = XtWindow(shell);
    event.xclient.message_type = XInternAtom(XtDisplay(shell), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The WM_DELETE_WINDOW protocol message: the protocol atom, then a time. With no event mask,
    // it goes to the client that made the window.
    event.xclient.data.l[0] = (long)XInternAtom(XtDisplay(shell), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(XtDisplay(shell), XtWindow(shell), False, NoEventMask, &event);
    settle();
}

void settle(int rounds)
{
    XtAppContext app = SoXt::getAppContext();
    for (int i = 0; i < rounds; ++i) {
        XSync(SoXt::getDisplay(), False);
        // Unlike settleScene, this handles every kind of input; the default of twenty rounds waits
        // about 100 ms.
        while (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        usleep(5000);
    }
}

bool press(Widget button)
{
    if (button == nullptr || !XtIsRealized(button))
        return false;
    Dimension width = 0, height = 0;
    Position x = 0, y = 0;
    // x and y are relative to the parent.
    XtVaGetValues(button, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, NULL);
    // A gadget is drawn in its parent's window.
    if (XtIsWidget(button))
        x = y = 0;
    // For a gadget this is the parent's window. For example, a gadget 80×30 at (10,20) gets its
    // click at (50,35) in that window.
    Display *display = XtDisplayOfObject(button);
    Window window = XtWindowOfObject(button);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xbutton.type = ButtonPress;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = RootWindowOfScreen(XtScreenOfObject(button));
    event.xbutton.x = x + width / 2;
    event.xbutton.y = y + height / 2;
    // Motif takes a release as a click where the root position is on it.
    Window child;
    XTranslateCoordinates(display, window, event.xbutton.root, event.xbutton.x, event.xbutton.y,
                          &event.xbutton.x_root, &event.xbutton.y_root, &child);
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(display, window, True, ButtonPressMask, &event);
    event.xbutton.type = ButtonRelease;
    // The release carries Button1Mask because the button is held down at that moment.
    event.xbutton.state = Button1Mask;
    XSendEvent(display, window, True, ButtonReleaseMask, &event);
    settle(4);
    return true;
}

void pressKey(Widget widget, const char *keysym)
{
    Display *display = XtDisplay(widget);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xkey.display = display;
    event.xkey.window = XtWindow(widget);
    event.xkey.root = RootWindowOfScreen(XtScreen(widget));
    event.xkey.x = event.xkey.y = 2;
    event.xkey.same_screen = True;
    KeySym sym = XStringToKeysym(keysym);
    // The keycode that carries the keysym; the state is zero unless shift is needed below.
    event.xkey.keycode = XKeysymToKeycode(display, sym);
    // Capitals and the like need the shift key.
    if (XkbKeycodeToKeysym(display, event.xkey.keycode, 0, 0) != sym)
        event.xkey.state = ShiftMask;
    // The same event is sent twice, changing only its type and mask.
    for (int type : {KeyPress, KeyRelease}) {
        event.xkey.type = type;
        XSendEvent(display, XtWindow(widget), True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    settle(2);
}

void typeText(Widget widget, const std::string &text)
{
    for (char c : text) {
        char name[2] = {c, 0};
        const char *keysym = name;
        if (c == ' ')
            keysym = "space";
        else if (c == '.')
            keysym = "period";
        else if (c == '-')
            keysym = "minus";
        else if (c == '\n')
            keysym = "Return";
        pressKey(widget, keysym);
    }
}

std::string textOf(Widget text)
{
    if (text == nullptr)
        return "";
    // Both calls return a copy that the caller frees with XtFree.
    char *chars = XmIsTextField(text) ? XmTextFieldGetString(text) : XmTextGetString(text);
    std::string s = chars != nullptr ? chars : "";
    XtFree(chars);
    return s;
}

namespace {

// Walks the compound string's components: separators become "\n", and text and locale text are
// appended by their length. Other components are dropped. Each value is freed after use; a null
// string gives "".
std::string plain(XmString s)
{
    std::string out;
    XmStringContext context;
    if (s != nullptr && XmStringInitContext(&context, s)) {
        XtPointer value = nullptr;
        unsigned int length = 0;
        XmStringComponentType type;
        while ((type = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END) {
            if (type == XmSTRING_COMPONENT_SEPARATOR)
                out += "\n";
            else if (type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT)
                out.append((const char *)value, length);
            XtFree((char *)value);
            value = nullptr;
        }
        XmStringFreeContext(context);
    }
    return out;
}

std::string resourceText(Widget w, const char *resource)
{
    if (w == nullptr)
        return "";
    XmString s = nullptr;
    // Motif hands back a copy of the XmString resource, which is why it is freed below.
    XtVaGetValues(w, resource, &s, NULL);
    std::string out = plain(s);
    XmStringFree(s);
    return out;
}

} // namespace

std::string labelOf(Widget label) { return resourceText(label, XmNlabelString); }

std::string messageOf(Widget messageBox) { return resourceText(messageBox, XmNmessageString); }

void screenshot(Widget shell, const std::string &name)
{
    const char *dir = std::getenv("QV_SHOT_DIR");
    if (dir == nullptr || shell == nullptr || !XtIsRealized(shell))
        return;
    // Settles first so the window is drawn before the grab.
    settle();
    std::string base = std::string(dir) + "/" + name;
    // Each path is quoted. The PNG is made only if the grab worked, and the PPM is removed only
    // after that.
    runProgram("xshot '" + base + ".ppm' " + std::to_string(XtWindow(shell)) + " && ppm2png '" + base +
               ".ppm' '" + base + ".png' && rm -f '" + base + ".ppm'");
}

} // namespace motif

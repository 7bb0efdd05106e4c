// The application-framework layer in real windows: fallback and default
// resources against the user's, the window's quit rule, window-manager
// hints, the thumb wheel and the column.
// The test framework comes before Xlib, whose macros clash with its names.
#include <gtest/gtest.h>

#include <Vk/SgColumn.h>
#include <Vk/SgThumbWheel.h>
#include <Vk/VkApp.h>
#include <Vk/VkComponent.h>
#include <Vk/VkConfigureWM.h>
#include <Vk/VkWindow.h>

#include <Xm/Label.h>
#include <Xm/MwmUtil.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *fallbacks[] = {"*fromFallback.labelString: fallback text", nullptr};

const char *componentDefaults[] = {"*first.labelString:  default first",
                                   "*second.labelString:  default second", nullptr};

std::string labelText(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, NULL);
    char *text = nullptr;
    std::string result;
    if (s != nullptr && XmStringGetLtoR(s, (char *)XmFONTLIST_DEFAULT_TAG, &text)) {
        result = text;
        XtFree(text);
    }
    XmStringFree(s);
    return result;
}

class Labels : public VkComponent {
  public:
    Labels(const char *name, Widget parent) : VkComponent(name)
    {
        // The defaults go into the resource database before any label exists, since each label
        // looks up its labelString when it is created; a label made first would not see them.
        setDefaultResources(parent, componentDefaults);
        _baseWidget = SgCreateColumn(parent, name);
        for (const char *child : {"first", "second", "fromFallback"})
            XtManageChild(XmCreateLabel(_baseWidget, (char *)child, nullptr, 0));
        // This lets the component learn when its base widget goes with the window; the quit test
        // relies on it through destroyedSeen and a null baseWidget.
        installDestroyHandler();
    }
    const char *className() override { return "Labels"; }
    bool okToQuit() override { return allowQuit; }
    void widgetDestroyed() override { destroyedSeen = true; }
    bool allowQuit = true;
    bool destroyedSeen = false;
};

// This window sets the caller's flag when it is deleted, so a test can tell whether closing it
// really destroyed it.
class QuitWatch : public VkWindow {
  public:
    explicit QuitWatch(bool *deleted) : VkWindow("testWindow"), flag(deleted) {}
    ~QuitWatch() override { *flag = true; }
    bool *flag;
};

// An application per test, with the user's resources given as -xrm.
struct App {
    // Each char pointer in argv points into a string in args, so args must not change after this
    // loop. argc is passed by address, so VkApp may take out options it consumes.
    explicit App(std::vector<std::string> extra = {})
    {
        args.push_back("test_vk");
        for (auto &e : extra)
            args.push_back(e);
        for (auto &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        // The count leaves out the closing null. With {"-xrm", "*second.labelString: user second"}
        // it is 3.
        argc = (int)args.size();
        // The fallbacks are set before the application is made, which is when it reads them.
        VkApp::setFallbacks(fallbacks);
        app = new VkApp("TestVk", &argc, argv.data());
    }
    ~App() { delete app; }
    std::vector<std::string> args;
    std::vector<char *> argv;
    int argc;
    VkApp *app;
};

// This does what a window manager does on close: a WM_PROTOCOLS client message with
// WM_DELETE_WINDOW as its first datum. It is flushed at once, and the application handles it on
// its next handlePendingEvents.
void sendDelete(Widget shell)
{
    Display *d = XtDisplay(shell);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = XtWindow(shell);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, XtWindow(shell), False, NoEventMask, &e);
    XFlush(d);
}

} // namespace

TEST(VkFramework, DefaultsFallbacksAndUserResources)
{
    App a({"-xrm", "*second.labelString: user second"});
    ASSERT_TRUE(a.app->isOpen());
    VkWindow *window = new VkWindow("testWindow");
    Labels *view = new Labels("labels", window->mainWindowWidget());
    window->addView(view);
    window->show();
    a.app->handlePendingEvents();

    Widget base = view->baseWidget();
    // Each of the three sources shows: first keeps the component default, second takes the user's
    // -xrm over its default, and fromFallback takes the fallback.
    EXPECT_EQ(labelText(XtNameToWidget(base, "first")), "default first");
    EXPECT_EQ(labelText(XtNameToWidget(base, "second")), "user second");
    EXPECT_EQ(labelText(XtNameToWidget(base, "fromFallback")), "fallback text");
    EXPECT_STREQ(view->className(), "Labels");
    EXPECT_STREQ(view->name(), "labels");
    EXPECT_TRUE(view->isShown());
    view->hide();
    EXPECT_FALSE(view->isShown());
    delete window;
    delete view;
}

TEST(VkFramework, WindowCloseFollowsOkToQuitAndEndsTheApplication)
{
    App a;
    bool deleted = false;
    QuitWatch *window = new QuitWatch(&deleted);
    Labels *view = new Labels("labels", window->mainWindowWidget());
    window->addView(view);
    window->show();
    a.app->handlePendingEvents();

    // While the view refuses, the close leaves the window alive and the application running.
    // quitYourself is refused the same way.
    view->allowQuit = false;
    sendDelete(window->baseWidget());
    a.app->handlePendingEvents();
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(a.app->isQuitting());
    a.app->quitYourself();
    EXPECT_FALSE(a.app->isQuitting());

    // Once the view allows it, the same close deletes the window and starts the quit.
    view->allowQuit = true;
    sendDelete(window->baseWidget());
    a.app->handlePendingEvents();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(a.app->isQuitting());
    // The view's widgets went with the window; the component knows it.
    EXPECT_TRUE(view->destroyedSeen);
    EXPECT_EQ(view->baseWidget(), nullptr);
    delete view;
    a.app->run(); // returns at once: the last window is gone
}

TEST(VkFramework, WindowManagerHintsFollowTheFlags)
{
    App a;
    VkWindow *window = new VkWindow("testWindow");
    VkConfigureWM(window, true, true, true, true, false, true, true);
    window->show();
    a.app->handlePendingEvents();

    Display *d = a.app->display();
    Atom hintsAtom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // This asks for up to five 32-bit items of _MOTIF_WM_HINTS, which Xlib returns as longs. Item
    // 1 is the functions and item 2 the decorations, so at least three items are needed before
    // indexing.
    ASSERT_EQ(XGetWindowProperty(d, XtWindow(window->baseWidget()), hintsAtom, 0, 5, False,
                                 AnyPropertyType, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(count, 3u);
    long *hints = (long *)data;
    long decorations = hints[2], functions = hints[1];
    // The seven flags above must come out as exactly five decorations and four functions; any
    // other bit set fails.
    EXPECT_EQ(decorations, MWM_DECOR_TITLE | MWM_DECOR_BORDER | MWM_DECOR_RESIZEH |
                               MWM_DECOR_MENU | MWM_DECOR_MINIMIZE);
    EXPECT_EQ(functions,
              MWM_FUNC_MOVE | MWM_FUNC_RESIZE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE);
    XFree(data);
    delete window;
}

TEST(VkFramework, ThumbWheelValueIsClampedAndColumnStacksItsChildren)
{
    App a;
    VkWindow *window = new VkWindow("testWindow");
    Widget form = window->mainWindowWidget();
    Widget wheel = XtVaCreateManagedWidget("wheel", sgThumbWheelWidgetClass, form,
                                           XmNminimum, -1000, XmNmaximum, 1000,
                                           SgNhomePosition, 0, SgNangleRange, 360,
                                           SgNunitsPerRotation, 100, NULL);
    // A value inside minimum and maximum is kept as given. 5000 is above the maximum of 1000 and
    // comes back as 1000.
    SgThumbWheelSetValue(wheel, -150);
    EXPECT_EQ(SgThumbWheelGetValue(wheel), -150);
    SgThumbWheelSetValue(wheel, 5000);
    EXPECT_EQ(SgThumbWheelGetValue(wheel), 1000);

    Widget column = SgCreateColumn(form, "column");
    // The column is attached under the wheel in the form, so the two do not overlap.
    XtVaSetValues(column, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, wheel, NULL);
    XtManageChild(column);
    Widget one = XmCreateLabel(column, (char *)"one", nullptr, 0);
    Widget two = XmCreateLabel(column, (char *)"two-and-longer", nullptr, 0);
    XtManageChild(one);
    XtManageChild(two);
    window->show();
    a.app->handlePendingEvents();
    Position x1, y1, x2, y2;
    Dimension h1;
    XtVaGetValues(one, XmNx, &x1, XmNy, &y1, XmNheight, &h1, NULL);
    XtVaGetValues(two, XmNx, &x2, XmNy, &y2, NULL);
    // Stacked means the same left edge, with the second label starting at or below the first one's
    // bottom edge.
    EXPECT_EQ(x1, x2);
    EXPECT_GE(y2, y1 + (Position)h1);
    delete window;
}

TEST(VkFramework, MissingDisplayIsReportedNotFatal)
{
    // The display named here is taken to have no server. The application must then report it on
    // the error stream, under its argv[0] and that name, and go on with isOpen false.
    setenv("DISPLAY", ":4711", 1);
    testing::internal::CaptureStderr();
    App a;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(a.app->isOpen());
    EXPECT_NE(err.find("test_vk: cannot open display :4711"), std::string::npos) << err;
    VkWindow *window = new VkWindow("testWindow"); // no shell, no crash
    EXPECT_EQ(window->baseWidget(), nullptr);
    delete window;
    a.app->run();
}

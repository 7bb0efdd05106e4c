// The colour editor in real windows, driven through its widgets: the wheel
// dragged with mouse events, slider fields typed into, menu entries and
// patch buttons pressed; the wheel and patches read back as pixels.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Xt/MyColorEditor.h>
#include <Xt/MyFloatCallbackList.h>

#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtClipboard.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using motif::screenshot;
using motif::settle;
using motif::textOf;

Widget topLevel() { return motif::topLevel("test_coloreditor"); }

// Every colour the editor sends, in order.
struct Received {
    std::vector<SbColor> colors;
    static void colorCB(void *self, const SbColor *c) { ((Received *)self)->colors.push_back(*c); }
};

// An editor in its own window, shown, with its sent colours recorded.
struct Editor {
    MyColorEditor *editor;
    Received received;

    explicit Editor(const char *name = nullptr)
    {
        editor = new MyColorEditor(topLevel(), name, FALSE);
        editor->addColorChangedCallback(Received::colorCB, &received);
        editor->show();
        settle(30);
    }
    ~Editor()
    {
        delete editor;
        settle(4);
    }
    MyColorEditor *operator->() { return editor; }

    Widget find(const std::string &path) const
    {
        Widget w = XtNameToWidget(editor->getWidget(), path.c_str());
        EXPECT_NE(w, nullptr) << path;
        return w;
    }
    Widget slider(const char *name) const { return find(std::string("slidersForm.") + name); }
    Widget sliderField(const char *name) const { return find(std::string("slidersForm.") + name + ".value"); }
    bool sliderShown(const char *name) const { return XtIsManaged(slider(name)); }
    std::vector<std::string> shownSliders() const
    {
        std::vector<std::string> shown;
        if (!XtIsManaged(find("slidersForm")))
            return shown;
        for (const char *name : {"R", "G", "B", "H", "S", "V"})
            if (sliderShown(name))
                shown.push_back(name);
        return shown;
    }
    Widget shell() const { return editor->getShellWidget(); }

    // A menu entry chosen as a user would: a toggle set, a button activated.
    void choose(const char *entry)
    {
        Widget w = find(std::string("*") + entry);
        ASSERT_NE(w, nullptr);
        if (XmIsToggleButton(w)) {
            XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
        } else {
            XmPushButtonCallbackStruct cbs;
            std::memset(&cbs, 0, sizeof cbs);
            cbs.reason = XmCR_ACTIVATE;
            XtCallCallbacks(w, XmNactivateCallback, &cbs);
        }
        settle(6);
    }
    bool menuToggleSet(const char *entry) { return XmToggleButtonGetState(find(std::string("*") + entry)); }

    // Types into a slider's field and confirms with Return.
    void typeInto(const char *sliderName, const std::string &text)
    {
        Widget field = sliderField(sliderName);
        XmTextFieldSetString(field, (char *)"");
        motif::typeText(field, text);
        motif::pressKey(field, "Return");
        settle(4);
    }
};

// The window where a GL component draws: the managed child of its
// manager form that has a window.
Window glWindowOf(Widget manager)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(manager, XmNchildren, &children, XmNnumChildren, &count, NULL);
    for (Cardinal i = 0; i < count; ++i)
        if (XtIsManaged(children[i]) && XtIsRealized(children[i]))
            return XtWindow(children[i]);
    return 0;
}

struct Rgb {
    int r, g, b;
};

Rgb pixelAt(Window w, int x, int y)
{
    Display *d = SoXt::getDisplay();
    XImage *image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {-1, -1, -1};
    unsigned long p = XGetPixel(image, 0, 0);
    Rgb c{(int)((p >> 16) & 0xff), (int)((p >> 8) & 0xff), (int)(p & 0xff)};
    XDestroyImage(image);
    return c;
}

XWindowAttributes sizeOf(Window w)
{
    XWindowAttributes a;
    XGetWindowAttributes(SoXt::getDisplay(), w, &a);
    return a;
}

// The middle of a patch, where its colour is.
Rgb patchColor(const Editor &e, const char *patch)
{
    Window w = glWindowOf(e.find(std::string("buttonsForm.") + patch));
    XWindowAttributes a = sizeOf(w);
    return pixelAt(w, a.width / 2, a.height / 2);
}

bool near(Rgb c, float r, float g, float b, int tolerance = 3)
{
    return std::abs(c.r - r * 255) <= tolerance && std::abs(c.g - g * 255) <= tolerance &&
           std::abs(c.b - b * 255) <= tolerance;
}

std::string str(Rgb c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

bool same(const SbColor &a, const SbColor &b, float eps = 1e-4f) { return a.equals(b, eps); }

// Mouse events on a window, through the X server and the event loop.
void mouse(Window w, int type, int x, int y, unsigned int state = 0)
{
    Display *d = SoXt::getDisplay();
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    if (type == MotionNotify) {
        event.xmotion.display = d;
        event.xmotion.window = w;
        event.xmotion.root = DefaultRootWindow(d);
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = state;
        event.xmotion.same_screen = True;
        XSendEvent(d, w, True, Button1MotionMask | PointerMotionMask, &event);
    } else {
        event.xbutton.display = d;
        event.xbutton.window = w;
        event.xbutton.root = DefaultRootWindow(d);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.state = state;
        event.xbutton.same_screen = True;
        XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    settle(3);
}

// The wheel's window, its centre and radius as the wheel draws it.
struct WheelGeometry {
    Window window;
    float cx, cy, radius;
};

WheelGeometry wheelOf(const Editor &e)
{
    WheelGeometry g;
    g.window = glWindowOf(e.find("wheel"));
    XWindowAttributes a = sizeOf(g.window);
    g.cx = a.width / 2.0f;
    g.cy = a.height / 2.0f;
    g.radius = std::min(a.width, a.height) / 2.0f - 5;
    return g;
}

// Drags the wheel's marker from the centre to hue h, saturation s.
void dragWheel(const Editor &e, float h, float s)
{
    WheelGeometry g = wheelOf(e);
    float angle = 2 * (float)M_PI * h;
    int x = (int)std::lround(g.cx + s * g.radius * std::cos(angle));
    int y = (int)std::lround(g.cy - s * g.radius * std::sin(angle));
    mouse(g.window, ButtonPress, (int)g.cx, (int)g.cy);
    mouse(g.window, MotionNotify, (x + (int)g.cx) / 2, (y + (int)g.cy) / 2, Button1Mask);
    mouse(g.window, MotionNotify, x, y, Button1Mask);
    mouse(g.window, ButtonRelease, x, y, Button1Mask);
}

int topPosition(Widget w)
{
    int position = -1;
    XtVaGetValues(w, XmNtopPosition, &position, NULL);
    return position;
}
int bottomPosition(Widget w)
{
    int position = -1;
    XtVaGetValues(w, XmNbottomPosition, &position, NULL);
    return position;
}

int shellHeight(Widget shell)
{
    Dimension h = 0;
    XtVaGetValues(shell, XmNheight, &h, NULL);
    return h;
}

class ColorEditorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        qvTestInit();
        topLevel();
    }
};

TEST_F(ColorEditorTest, NewEditorShowsMagentaWithTheValueSliderAndSendsOnlyChanges)
{
    Editor e;
    EXPECT_TRUE(same(e->getColor(), SbColor(1, 0, 1)));
    EXPECT_EQ(e->getCurrentSliders(), MyColorEditor::SLIDERS_VALUE);
    EXPECT_EQ(e->getUpdateFrequency(), MyColorEditor::UPDATE_CONTINUOUS);
    EXPECT_FALSE(e->isWYSIWYG());
    EXPECT_EQ(e.shownSliders(), std::vector<std::string>({"V"}));
    EXPECT_EQ(textOf(e.sliderField("V")), "1.00");
    EXPECT_EQ(motif::labelOf(e.find("slidersForm.V.label")), "V");
    EXPECT_FALSE(XtIsManaged(e.find("buttonsForm.Accept")));
    char *title = nullptr;
    XtVaGetValues(e.shell(), XmNtitle, &title, NULL);
    EXPECT_STREQ(title, "Color Editor");

    Rgb current = patchColor(e, "Current");
    EXPECT_TRUE(near(current, 1, 0, 1)) << str(current);
    // The marker sits at hue 5/6 on the rim, drawn black over the wheel.
    WheelGeometry g = wheelOf(e);
    float angle = 2 * (float)M_PI * 5 / 6;
    int mx = (int)(g.cx + g.radius * std::cos(angle)), my = (int)(g.cy - g.radius * std::sin(angle));
    int dark = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            Rgb p = pixelAt(g.window, mx + dx, my + dy);
            dark += p.r + p.g + p.b < 60 ? 1 : 0;
        }
    EXPECT_GE(dark, 12) << "marker around " << mx << "," << my;
    // The wheel: red to the right of the centre, white in the middle.
    EXPECT_TRUE(near(pixelAt(g.window, (int)(g.cx + g.radius * 0.9f), (int)g.cy), 1, 0.1f, 0.1f, 40));
    EXPECT_TRUE(near(pixelAt(g.window, (int)g.cx, (int)g.cy), 1, 1, 1, 30));
    screenshot(e.shell(), "coloreditor-value");

    e->setColor(SbColor(1, 0, 1));
    EXPECT_TRUE(e.received.colors.empty());
    e->setColor(SbColor(0.2f, 0.4f, 0.6f));
    settle(4);
    ASSERT_EQ(e.received.colors.size(), 1u);
    EXPECT_TRUE(same(e.received.colors[0], SbColor(0.2f, 0.4f, 0.6f)));
    EXPECT_TRUE(near(patchColor(e, "Current"), 0.2f, 0.4f, 0.6f)) << str(patchColor(e, "Current"));
    EXPECT_EQ(textOf(e.sliderField("V")), "0.60");
    e->setColor(SbColor(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(e.received.colors.size(), 1u);
}

} // namespace

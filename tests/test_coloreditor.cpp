// The colour editor in real windows, driven through its widgets: the wheel
// dragged with mouse events, slider fields typed into, menu entries and
// patch buttons pressed; the wheel and patches read back as pixels.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"
#include "XTestUser.h"

#include <Xt/MyColorEditor.h>
#include <Xt/MyFloatCallbackList.h>

#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtClipboard.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoDirectionalLight.h>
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

// Every editor in these tests is parented to the widget this returns, and the suite's setup calls
// it once before any test runs.
Widget topLevel() { return motif::topLevel("test_coloreditor"); }

// Every colour the editor sends, in order.
struct Received {
    // Appended in the order the editor sends colours, so tests compare its size to count sends and
    // read back() for the latest.
    std::vector<SbColor> colors;
    // The editor hands back the pointer given at registration, which is cast back to Received; the
    // colour is copied into the vector, so it stays valid after the call.
    static void colorCB(void *self, const SbColor *c) { ((Received *)self)->colors.push_back(*c); }
};

// An editor in its own window, shown, with its sent colours recorded.
struct Editor {
    // Owned here: created in the constructor and deleted in the destructor.
    MyColorEditor *editor;
    // As a member, it is destroyed only after the destructor body has deleted the editor, so the
    // pointer registered for the callback is valid for as long as the editor can call it.
    Received received;

    // A name lets a test reach this editor through X resources, as the resource test does with
    // "resourceEditor". The callback is added before show(), so any colour sent while the editor
    // comes up is recorded. settle(30) gives the window time to map and draw.
    explicit Editor(const char *name = nullptr)
    {
        editor = new MyColorEditor(topLevel(), name, FALSE);
        editor->addColorChangedCallback(Received::colorCB, &received);
        editor->show();
        settle(30);
    }
    // Settling after the delete lets the editor's windows go before the next test opens its own.
    ~Editor()
    {
        delete editor;
        settle(4);
    }
    // Lets tests call the editor's own methods as e->getColor().
    MyColorEditor *operator->() { return editor; }

    // Paths use Xt name syntax relative to the editor's widget: dots separate child names, and a
    // leading "*" matches at any depth. A miss is recorded as a failure but still returns null to
    // the caller.
    Widget find(const std::string &path) const
    {
        Widget w = XtNameToWidget(editor->getWidget(), path.c_str());
        EXPECT_NE(w, nullptr) << path;
        return w;
    }
    // Sliders are named R, G, B, H, S and V inside slidersForm, and each has a text child named
    // field.
    Widget slider(const char *name) const { return find(std::string("slidersForm.") + name); }
    Widget sliderField(const char *name) const { return find(std::string("slidersForm.") + name + ".field"); }
    bool sliderShown(const char *name) const { return XtIsManaged(slider(name)); }
    // Returns nothing when slidersForm itself is unmanaged, whatever its children say, which is
    // how the "none" set shows. Names come out in the fixed order R G B H S V, so expected lists
    // must use that order.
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
        // The "*" prefix finds the entry by name anywhere below the editor, whichever menu holds
        // it.
        Widget w = find(std::string("*") + entry);
        // ASSERT in a void function returns early, so nothing is pressed when the entry is
        // missing.
        ASSERT_NE(w, nullptr);
        if (XmIsToggleButton(w)) {
            // The state is flipped with notify True so the value-changed callbacks run as for a
            // click. Choosing a toggle that is already set therefore clears it; the WYSIWYG test
            // chooses its entry twice to turn it off again.
            XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
        } else {
            // The callbacks are called directly with a zeroed struct whose only set member is the
            // reason, so the event pointer is null and nothing goes through the X server.
            XmPushButtonCallbackStruct cbs;
            std::memset(&cbs, 0, sizeof cbs);
            cbs.reason = XmCR_ACTIVATE;
            XtCallCallbacks(w, XmNactivateCallback, &cbs);
        }
        settle(6);
    }
    // Meaningful only for toggle entries; the state is read without changing it.
    bool menuToggleSet(const char *entry) { return XmToggleButtonGetState(find(std::string("*") + entry)); }

    // Types into a slider's field and confirms with Return.
    void typeInto(const char *sliderName, const std::string &text)
    {
        Widget field = sliderField(sliderName);
        // The field is cleared first, so the typed text replaces the old value instead of being
        // added to it.
        XmTextFieldSetString(field, (char *)"");
        // Keyboard focus has to be on the field for the typed keys and Return to reach it.
        XmProcessTraversal(field, XmTRAVERSE_CURRENT);
        settle(3);
        motif::typeText(field, text);
        motif::pressKey(field, "Return");
        settle(4);
    }
};

// The window where a GL component draws: the managed child of its
// manager form that has a window.
Window glWindowOf(Widget manager)
{
    // Returns the first child that is both managed and realized. It returns 0 when there is none,
    // and later X calls then get that 0 as their window.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(manager, XmNchildren, &children, XmNnumChildren, &count, NULL);
    for (Cardinal i = 0; i < count; ++i)
        if (XtIsManaged(children[i]) && XtIsRealized(children[i]))
            return XtWindow(children[i]);
    return 0;
}

// Channels run from 0 to 255, or are all -1 when the pixel could not be read.
struct Rgb {
    int r, g, b;
};

// What the window shows at (x, y). Other tests' windows may cover it: it
// is raised, and drawn again if that uncovered it, first.
Rgb pixelAt(Window w, int x, int y)
{
    Display *d = SoXt::getDisplay();
    // Raising the top-level window and letting the scene redraw makes the pixel read be this
    // window's own drawing.
    XRaiseWindow(d, topLevelWindowOf(d, w));
    motif::settleScene(1);
    // Reads a 1×1 image at (x, y) in ZPixmap format.
    XImage *image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {-1, -1, -1};
    unsigned long p = XGetPixel(image, 0, 0);
    // The pixel is split as 8 bits per channel, with red in bits 16–23, green in 8–15 and blue in
    // 0–7; for example 0xff00ff gives 255 0 255.
    Rgb c{(int)((p >> 16) & 0xff), (int)((p >> 8) & 0xff), (int)(p & 0xff)};
    XDestroyImage(image);
    return c;
}

// Only width and height are used by the callers.
XWindowAttributes sizeOf(Window w)
{
    XWindowAttributes a;
    XGetWindowAttributes(SoXt::getDisplay(), w, &a);
    return a;
}

// The middle of a patch, where its colour is.
// No patch here is black: black is a patch not yet drawn, which a loaded
// machine may take a moment to do.
Rgb patchColor(const Editor &e, const char *patch)
{
    Window w = glWindowOf(e.find(std::string("buttonsForm.") + patch));
    XWindowAttributes a = sizeOf(w);
    Rgb c = pixelAt(w, a.width / 2, a.height / 2);
    // Retries up to 100 times, letting the scene redraw each time, while the pixel is pure black.
    // After that it returns whatever it last read, which may still be black.
    for (int i = 0; i < 100 && c.r == 0 && c.g == 0 && c.b == 0; ++i) {
        motif::settleScene(1);
        c = pixelAt(w, a.width / 2, a.height / 2);
    }
    return c;
}

// The float channels are scaled to 0–255 before comparing. For example, 0.2 becomes 51, so with
// the default tolerance of 3 any value from 48 to 54 passes.
bool near(Rgb c, float r, float g, float b, int tolerance = 3)
{
    return std::abs(c.r - r * 255) <= tolerance && std::abs(c.g - g * 255) <= tolerance &&
           std::abs(c.b - b * 255) <= tolerance;
}

// Whether the window shows about (r, g, b) at (x, y) within a few seconds:
// a redraw asked for may still be on its way on a loaded machine.
bool pixelNear(Window w, int x, int y, float r, float g, float b, int tolerance = 3)
{
    // Up to 100 reads 20 ms apart, about two seconds plus each read's own redraw wait, before
    // giving up.
    for (int i = 0; i < 100; ++i) {
        if (near(pixelAt(w, x, y), r, g, b, tolerance))
            return true;
        usleep(20000);
    }
    return false;
}

bool patchNear(const Editor &e, const char *patch, float r, float g, float b)
{
    // Samples the middle of the patch, like patchColor, but waits for a colour instead of for
    // non-black.
    Window w = glWindowOf(e.find(std::string("buttonsForm.") + patch));
    XWindowAttributes a = sizeOf(w);
    return pixelNear(w, a.width / 2, a.height / 2, r, g, b);
}

// Used only in failure messages.
std::string str(Rgb c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

// The default tolerance is tight; tests pass a looser one where a colour comes from a mouse
// position or from HSV conversion.
bool same(const SbColor &a, const SbColor &b, float eps = 1e-4f) { return a.equals(b, eps); }

// Mouse events on a window, through the X server and the event loop.
void mouse(Window w, int type, int x, int y, unsigned int state = 0)
{
    Display *d = SoXt::getDisplay();
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    // Motion events are sent with both motion masks, so a widget that selects either one gets
    // them. The state argument carries Button1Mask during drags so handlers see the button held.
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
        // Always button 1; press and release each use their own event mask.
        event.xbutton.button = Button1;
        event.xbutton.state = state;
        event.xbutton.same_screen = True;
        XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // Lets the event loop dispatch the sent event before the caller reads any result.
    settle(3);
}

// The wheel's window, its centre and radius as the wheel draws it.
struct WheelGeometry {
    Window window;
    // Example: a 200×150 window gives a centre of (100, 75) and a radius of 70 (half of 150, less
    // a 5-pixel margin).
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
    // Hue runs counter-clockwise from the right-hand side. y is subtracted because X window y
    // grows downward. Example: h 1/3, s 1, centre (100, 75) and radius 70 give an angle of 120°
    // and the point (65, 14).
    float angle = 2 * (float)M_PI * h;
    int x = (int)std::lround(g.cx + s * g.radius * std::cos(angle));
    int y = (int)std::lround(g.cy - s * g.radius * std::sin(angle));
    // Press at the centre, move halfway, move to the target, then release there. This makes a real
    // drag with one intermediate motion rather than a jump.
    mouse(g.window, ButtonPress, (int)g.cx, (int)g.cy);
    mouse(g.window, MotionNotify, (x + (int)g.cx) / 2, (y + (int)g.cy) / 2, Button1Mask);
    mouse(g.window, MotionNotify, x, y, Button1Mask);
    mouse(g.window, ButtonRelease, x, y, Button1Mask);
}

int topPosition(Widget w)
{
    // Reads the form attachment position. -1 stays only if the resource could not be read.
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
    // Shell heights are Dimensions; they are widened to int so tests can do arithmetic and compare
    // with EXPECT_NEAR.
    Dimension h = 0;
    XtVaGetValues(shell, XmNheight, &h, NULL);
    return h;
}

class ColorEditorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Runs once for the whole suite, before the top-level widget is first created.
        qvTestInit();
        topLevel();
    }
};

TEST_F(ColorEditorTest, NewEditorShowsMagentaWithTheValueSliderAndSendsOnlyChanges)
{
    Editor e;
    // Magenta (1, 0, 1) has hue 5/6 and value 1, which the V field's "1.00" and the marker
    // position below rely on.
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
    Dimension width = 0;
    XtVaGetValues(e.shell(), XmNwidth, &width, NULL);
    // Default shell size; the slider-set test scales heights from this value-only layout.
    EXPECT_EQ(width, 280);
    EXPECT_EQ(shellHeight(e.shell()), 170);

    Rgb current = patchColor(e, "Current");
    EXPECT_TRUE(near(current, 1, 0, 1)) << str(current);
    // The marker sits at hue 5/6 on the rim, drawn black over the wheel.
    WheelGeometry g = wheelOf(e);
    float angle = 2 * (float)M_PI * 5 / 6;
    int mx = (int)(g.cx + g.radius * std::cos(angle)), my = (int)(g.cy - g.radius * std::sin(angle));
    // Counts near-black pixels (channel sum under 60) in the 9×9 square around the expected marker
    // point; 12 of the 81 must be dark.
    int dark = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            Rgb p = pixelAt(g.window, mx + dx, my + dy);
            dark += p.r + p.g + p.b < 60 ? 1 : 0;
        }
    EXPECT_GE(dark, 12) << "marker around " << mx << "," << my;
    // The wheel: red to the right of the centre, white in the middle.
    EXPECT_TRUE(pixelNear(g.window, (int)(g.cx + g.radius * 0.9f), (int)g.cy, 1, 0.1f, 0.1f, 40));
    EXPECT_TRUE(pixelNear(g.window, (int)g.cx, (int)g.cy, 1, 1, 1, 30));
    screenshot(e.shell(), "coloreditor-value");

    // Setting the colour it already has must send nothing.
    e->setColor(SbColor(1, 0, 1));
    EXPECT_TRUE(e.received.colors.empty());
    e->setColor(SbColor(0.2f, 0.4f, 0.6f));
    settle(4);
    ASSERT_EQ(e.received.colors.size(), 1u);
    EXPECT_TRUE(same(e.received.colors[0], SbColor(0.2f, 0.4f, 0.6f)));
    EXPECT_TRUE(patchNear(e, "Current", 0.2f, 0.4f, 0.6f)) << str(patchColor(e, "Current"));
    // Value is the largest channel, here 0.6.
    EXPECT_EQ(textOf(e.sliderField("V")), "0.60");
    // Repeating the same colour sends nothing, so the count stays at one.
    e->setColor(SbColor(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(e.received.colors.size(), 1u);
}

TEST_F(ColorEditorTest, ManualModeChangesOnlyTheEditorUntilAccept)
{
    NodeKeeper keep;
    SoDirectionalLight *node = keep.make<SoDirectionalLight>();
    node->color.setValue(1, 0, 1);
    Editor e;
    // Attaching gives the editor both the field to write and the node it belongs to.
    e->attach(&node->color, node);
    e.choose("manual");
    EXPECT_EQ(e->getUpdateFrequency(), MyColorEditor::UPDATE_MANUAL);
    EXPECT_TRUE(e.menuToggleSet("manual"));
    EXPECT_FALSE(e.menuToggleSet("continuous"));
    Widget accept = e.find("buttonsForm.Accept");
    EXPECT_TRUE(XtIsManaged(accept));
    // rgbV shows the R, G and B sliders beside V, so the G and R fields can be read below.
    e.choose("rgbV");

    // Green at full saturation.
    dragWheel(e, 1.0f / 3, 1);
    SbColor green = e->getColor();
    EXPECT_TRUE(same(green, SbColor(0, 1, 0), 0.05f)) << green[0] << " " << green[1] << " " << green[2];
    EXPECT_TRUE(patchNear(e, "Current", green[0], green[1], green[2])) << str(patchColor(e, "Current"));
    EXPECT_EQ(textOf(e.sliderField("G")), "1.00");
    EXPECT_EQ(textOf(e.sliderField("R")), "0.00");
    EXPECT_EQ(textOf(e.sliderField("V")), "1.00");
    // In manual mode the field keeps its old value and no colour is sent until Accept.
    EXPECT_TRUE(same(node->color.getValue(), SbColor(1, 0, 1)));
    EXPECT_TRUE(e.received.colors.empty());
    screenshot(e.shell(), "coloreditor-manual");

    ASSERT_TRUE(motif::press(accept));
    ASSERT_EQ(e.received.colors.size(), 1u);
    EXPECT_TRUE(same(e.received.colors[0], green));
    EXPECT_TRUE(same(node->color.getValue(), green));

    // Back to continuous: the colour goes out once more, then every change.
    e.choose("continuous");
    EXPECT_FALSE(XtIsManaged(accept));
    // Switching back to continuous sends the current colour once, making two in all.
    EXPECT_EQ(e.received.colors.size(), 2u);
    dragWheel(e, 2.0f / 3, 0.5f);
    // At least one more, since each motion event may send a colour.
    EXPECT_GE(e.received.colors.size(), 3u);
    EXPECT_TRUE(same(node->color.getValue(), e->getColor()));
    EXPECT_TRUE(same(e.received.colors.back(), e->getColor()));
    SbColor c = e->getColor();
    // Hue 2/3 (blue), saturation 0.5, value 1: red and green are 1 × (1 − 0.5) = 0.5, and blue is
    // 1.
    EXPECT_TRUE(same(c, SbColor(0.5f, 0.5f, 1), 0.05f)) << c[0] << " " << c[1] << " " << c[2];
}

TEST_F(ColorEditorTest, AttachedToOneElementOfAListWritesOnlyThatElement)
{
    NodeKeeper keep;
    SoMaterial *material = keep.make<SoMaterial>();
    const SbColor colors[4] = {SbColor(0.1f, 0.1f, 0.1f), SbColor(0.2f, 0.2f, 0.2f), SbColor(0.3f, 0.6f, 0.9f),
                               SbColor(0.4f, 0.4f, 0.4f)};
    material->diffuseColor.setValues(0, 4, colors);
    // Marked ignored so the test can see that a write through the editor clears that flag.
    material->diffuseColor.setIgnored(TRUE);
    Editor e;
    e->attach(&material->diffuseColor, 2, material);
    EXPECT_TRUE(e->isAttached());
    EXPECT_TRUE(same(e->getColor(), colors[2]));
    // The rgb set shows the R, G and B fields; only R is typed, so G and B keep 0.6 and 0.9.
    e.choose("rgb");
    e.typeInto("R", "0.75");
    EXPECT_TRUE(same(e->getColor(), SbColor(0.75f, 0.6f, 0.9f)));
    ASSERT_EQ(material->diffuseColor.getNum(), 4);
    EXPECT_TRUE(same(material->diffuseColor[2], SbColor(0.75f, 0.6f, 0.9f)));
    for (int i : {0, 1, 3})
        EXPECT_TRUE(same(material->diffuseColor[i], colors[i])) << i;
    EXPECT_FALSE(material->diffuseColor.isIgnored());

    // A list cut short under the editor is not grown again by it.
    material->diffuseColor.setNum(2);
    motif::settleScene(10);
    // Captures stderr to read the message the editor prints when it refuses to write.
    testing::internal::CaptureStderr();
    e.typeInto("G", "0.1");
    std::string shortened = testing::internal::GetCapturedStderr();
    EXPECT_EQ(material->diffuseColor.getNum(), 2);
    // The editor still takes the typed value even though the list is not written.
    EXPECT_TRUE(same(e->getColor(), SbColor(0.75f, 0.1f, 0.9f)));
    EXPECT_NE(shortened.find("MyColorEditor: color 2 is no longer in its list of 2; not written"), std::string::npos)
        << shortened;
    // Restores four elements for the checks that follow.
    material->diffuseColor.setValues(0, 4, colors);

    // Detached, the field keeps what it has; an index past the list, or
    // none, attaches nothing.
    e->detach();
    EXPECT_FALSE(e->isAttached());
    // After detach, setting a colour must leave the field untouched.
    e->setColor(SbColor(0, 0, 0));
    EXPECT_TRUE(same(material->diffuseColor[2], colors[2]));
    testing::internal::CaptureStderr();
    // Index 4 equals the list's length, so it is refused with a message; -1 and a null field are
    // refused without a captured message.
    e->attach(&material->diffuseColor, 4, material);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(e->isAttached());
    EXPECT_NE(err.find("MyColorEditor: cannot attach to color 4 of a list of 4"), std::string::npos) << err;
    e->attach(&material->diffuseColor, -1, material);
    EXPECT_FALSE(e->isAttached());
    e->attach((SoSFColor *)nullptr, material);
    EXPECT_FALSE(e->isAttached());
    // None of the refused attaches changed the list's length.
    EXPECT_EQ(material->diffuseColor.getNum(), 4);
}

TEST_F(ColorEditorTest, FollowsTheAttachedFieldWhileShown)
{
    NodeKeeper keep;
    SoDirectionalLight *node = keep.make<SoDirectionalLight>();
    node->color.setValue(0.9f, 0.1f, 0.1f);
    Editor e;
    e->attach(&node->color, node);
    settle();
    EXPECT_TRUE(same(e->getColor(), SbColor(0.9f, 0.1f, 0.1f)));
    node->color.setValue(0.1f, 0.8f, 0.3f);
    // A change to the field reaches the editor only after the test lets the scene settle.
    motif::settleScene(10);
    EXPECT_TRUE(same(e->getColor(), SbColor(0.1f, 0.8f, 0.3f)));
    EXPECT_TRUE(patchNear(e, "Current", 0.1f, 0.8f, 0.3f)) << str(patchColor(e, "Current"));

    // Hidden, it lets the field be; shown again, it shows the field.
    e->hide();
    motif::settleScene(10);
    node->color.setValue(0.2f, 0.2f, 0.7f);
    motif::settleScene(10);
    EXPECT_TRUE(same(e->getColor(), SbColor(0.1f, 0.8f, 0.3f)));
    e->show();
    // Shown again, the editor takes the value the field was given while it was hidden.
    settle(30);
    EXPECT_TRUE(same(e->getColor(), SbColor(0.2f, 0.2f, 0.7f)));
    node->color.setValue(0.5f, 0.5f, 0.5f);
    motif::settleScene(10);
    EXPECT_TRUE(same(e->getColor(), SbColor(0.5f, 0.5f, 0.5f)));

    // The editor keeps the node while attached.
    node->ref();
    int refs = node->getRefCount();
    e->detach();
    EXPECT_EQ(node->getRefCount(), refs - 1);
    node->unref();
}

TEST_F(ColorEditorTest, PasteTakesTheFirstBaseColourElseTheFirstDiffuseColour)
{
    Editor e;
    // Another program's copy: a material and no base colour.
    SoXtClipboard clipboard(e.find("menuBar"));
    SoSeparator *scene = readSceneString("#Inventor V2.1 ascii\n"
                                         "Separator { Material { diffuseColor [ 0.2 0.4 0.6, 1 1 1 ] } Cube {} }");
    ASSERT_NE(scene, nullptr);
    // The ref/unref pair around copy follows Inventor reference counting; unref to zero deletes
    // the scene.
    scene->ref();
    clipboard.copy(scene, XtLastTimestampProcessed(SoXt::getDisplay()));
    scene->unref();
    settle(4);
    e.choose("paste");
    // Paste arrives later through the event loop, so the test waits, up to 50 rounds, while the
    // editor still shows its default magenta.
    for (int i = 0; i < 50 && same(e->getColor(), SbColor(1, 0, 1)); ++i)
        settle(2);
    // The first diffuse colour is taken; the second, white, is ignored.
    EXPECT_TRUE(same(e->getColor(), SbColor(0.2f, 0.4f, 0.6f)));

    // The editor's own copy is a base colour, which another editor pastes.
    Editor other;
    e->setColor(SbColor(0.7f, 0.3f, 0.1f));
    e.choose("copy");
    other.choose("paste");
    for (int i = 0; i < 50 && same(other->getColor(), SbColor(1, 0, 1)); ++i)
        settle(2);
    EXPECT_TRUE(same(other->getColor(), SbColor(0.7f, 0.3f, 0.1f)));
    // The other editor sent exactly one colour: the pasted one.
    ASSERT_EQ(other.received.colors.size(), 1u);
}

TEST_F(ColorEditorTest, ResourcesChooseSlidersFrequencyAndWysiwyg)
{
    XrmDatabase db = XrmGetDatabase(SoXt::getDisplay());
    // Resources go into the display's database before the editors are made. They match only
    // editors named resourceEditor, so the unnamed plain editor keeps the defaults.
    XrmPutStringResource(&db, "*resourceEditor.colorSliders", "RGB_HSV");
    XrmPutStringResource(&db, "*resourceEditor.updateFrequency", "Manual");
    XrmPutStringResource(&db, "*resourceEditor.wysiwyg", "true");
    Editor plain;
    Editor e("resourceEditor");
    EXPECT_EQ(e->getCurrentSliders(), MyColorEditor::SLIDERS_RGB_HSV);
    EXPECT_EQ(e.shownSliders(), std::vector<std::string>({"R", "G", "B", "H", "S", "V"}));
    EXPECT_EQ(e->getUpdateFrequency(), MyColorEditor::UPDATE_MANUAL);
    EXPECT_TRUE(XtIsManaged(e.find("buttonsForm.Accept")));
    EXPECT_TRUE(e->isWYSIWYG());
    // Six sliders make the window more than 80 pixels taller than the value-only one.
    EXPECT_GT(shellHeight(e.shell()), shellHeight(plain.shell()) + 80);
    for (const char *name : {"H", "S"})
        EXPECT_EQ(textOf(e.sliderField(name)), name[0] == 'H' ? "0.83" : "1.00");
    screenshot(e.shell(), "coloreditor-rgbhsv");
    EXPECT_EQ(plain->getCurrentSliders(), MyColorEditor::SLIDERS_VALUE);

    // A value it does not know is reported and the default kept.
    XrmPutStringResource(&db, "*oddEditor.colorSliders", "rainbow");
    testing::internal::CaptureStderr();
    Editor odd("oddEditor");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(odd->getCurrentSliders(), MyColorEditor::SLIDERS_VALUE);
    EXPECT_NE(err.find("MyColorEditor: unknown colorSliders resource value \"rainbow\""), std::string::npos) << err;
}

TEST_F(ColorEditorTest, SliderSetsPlaceTheirSlidersAndResizeTheWindow)
{
    struct Case {
        const char *entry;
        std::vector<std::string> shown;
        std::vector<std::pair<int, int>> positions;
    };
    // Cases run in this order on one editor, each choosing an entry that is not yet set, so each
    // choose turns its entry on. The pairs are each slider's top and bottom form positions.
    const Case cases[] = {
        {"rgb", {"R", "G", "B"}, {{0, 323}, {333, 656}, {666, 990}}},
        {"hsv", {"H", "S", "V"}, {{0, 323}, {333, 656}, {666, 990}}},
        {"rgbV", {"R", "G", "B", "V"}, {{0, 240}, {250, 490}, {500, 740}, {750, 990}}},
        {"rgbHsv", {"R", "G", "B", "H", "S", "V"}, {{0, 156}, {166, 323}, {333, 490}, {500, 656}, {666, 823}, {833, 990}}},
        {"value", {"V"}, {{5, 990}}},
        {"none", {}, {}},
    };
    Editor e;
    int valueHeight = shellHeight(e.shell());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        e.choose(c.entry);
        EXPECT_TRUE(e.menuToggleSet(c.entry));
        EXPECT_EQ(e.shownSliders(), c.shown);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(topPosition(e.slider(c.shown[i].c_str())), c.positions[i].first) << c.shown[i];
            EXPECT_EQ(bottomPosition(e.slider(c.shown[i].c_str())), c.positions[i].second) << c.shown[i];
        }
        int n = (int)c.shown.size();
        if (n > 0) {
            // The slider form's top scales with the slider count n. Examples: n = 1 gives 4100 /
            // 5.1 ≈ 803.9, so 804; n = 3 gives 4100 / 7.1 ≈ 577.5, so 577.
            EXPECT_EQ(topPosition(e.find("slidersForm")), (int)std::lround(4100 / (4.1 + n)));
        }
        // The window height scales as (4.1 + n) / 5.1 of the value-only height, within 2 pixels.
        // Examples: n = 1 keeps it the same, n = 6 nearly doubles it (10.1 / 5.1), and n = 0 gives
        // about 0.8 of it.
        EXPECT_NEAR(shellHeight(e.shell()), valueHeight * (4.1 + n) / 5.1, 2);
    }
    EXPECT_EQ(e->getCurrentSliders(), MyColorEditor::SLIDERS_NONE);
    // The wheel reaches down to the bottom.
    XWindowAttributes wheel = sizeOf(glWindowOf(e.find("wheel")));
    EXPECT_GT(wheel.height, shellHeight(e.shell()) / 2);
    // Changing slider sets never sends a colour.
    EXPECT_TRUE(e.received.colors.empty());
}

TEST_F(ColorEditorTest, TypedValuesSetTheSliderAndOthersRestoreTheField)
{
    Editor e;
    e.choose("rgbHsv");
    struct Case {
        const char *slider;
        const char *typed;
        const char *shown;
        SbColor color;
    };
    // Each row is applied to the colour the previous rows left. Out-of-range input is clamped (7
    // gives 1.00, -1 gives 0.00). Text that is not a number, or is empty, puts back the field's
    // previous text and leaves the colour as it was.
    const Case cases[] = {
        {"V", "abc", "1.00", SbColor(1, 0, 1)},
        {"V", "0.5", "0.50", SbColor(0.5f, 0, 0.5f)},
        {"G", "0.25", "0.25", SbColor(0.5f, 0.25f, 0.5f)},
        {"R", "7", "1.00", SbColor(1, 0.25f, 0.5f)},
        {"B", "-1", "0.00", SbColor(1, 0.25f, 0)},
        {"B", "nan", "0.00", SbColor(1, 0.25f, 0)},
        {"B", "0.5x", "0.00", SbColor(1, 0.25f, 0)},
        {"B", "", "0.00", SbColor(1, 0.25f, 0)},
    };
    size_t sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " '" + c.typed + "'");
        // A send is expected only when the typed value changes the colour.
        bool changes = !same(e->getColor(), c.color);
        e.typeInto(c.slider, c.typed);
        EXPECT_EQ(textOf(e.sliderField(c.slider)), c.shown);
        // The looser tolerance covers rounding through the HSV sliders, which all six are showing.
        EXPECT_TRUE(same(e->getColor(), c.color, 1e-3f))
            << e->getColor()[0] << " " << e->getColor()[1] << " " << e->getColor()[2];
        sent += changes ? 1 : 0;
        EXPECT_EQ(e.received.colors.size(), sent);
    }
    // The others follow: value of (1, 0.25, 0) is 1, saturation 1, hue 1/24.
    EXPECT_EQ(textOf(e.sliderField("V")), "1.00");
    EXPECT_EQ(textOf(e.sliderField("S")), "1.00");
    EXPECT_EQ(textOf(e.sliderField("H")), "0.04");
    EXPECT_TRUE(patchNear(e, "Current", 1, 0.25f, 0)) << str(patchColor(e, "Current"));
}

TEST_F(ColorEditorTest, PatchButtonsExchangeCurrentAndPrevious)
{
    Editor e;
    e->setColor(SbColor(0, 0, 1));
    // "right" copies Current into Previous, so Previous then shows blue.
    ASSERT_TRUE(motif::press(e.find("buttonsForm.patchButForm.right")));
    EXPECT_TRUE(patchNear(e, "Previous", 0, 0, 1)) << str(patchColor(e, "Previous"));
    e->setColor(SbColor(1, 1, 0));
    size_t sent = e.received.colors.size();
    // "switch" exchanges the two patches and sends the new current colour once.
    ASSERT_TRUE(motif::press(e.find("buttonsForm.patchButForm.switch")));
    EXPECT_TRUE(same(e->getColor(), SbColor(0, 0, 1)));
    EXPECT_TRUE(patchNear(e, "Previous", 1, 1, 0)) << str(patchColor(e, "Previous"));
    EXPECT_TRUE(patchNear(e, "Current", 0, 0, 1)) << str(patchColor(e, "Current"));
    EXPECT_EQ(e.received.colors.size(), sent + 1);
    // "left" copies Previous into Current. Previous keeps yellow, and the change sends one more
    // colour.
    ASSERT_TRUE(motif::press(e.find("buttonsForm.patchButForm.left")));
    EXPECT_TRUE(same(e->getColor(), SbColor(1, 1, 0)));
    EXPECT_TRUE(patchNear(e, "Previous", 1, 1, 0));
    EXPECT_EQ(e.received.colors.size(), sent + 2);
    // Each button shows its own picture, not text.
    for (const char *name : {"right", "switch", "left"}) {
        // XmNlabelType is an unsigned char resource, so it is read into one.
        unsigned char type = 0;
        XtVaGetValues(e.find(std::string("buttonsForm.patchButForm.") + name), XmNlabelType, &type, NULL);
        EXPECT_EQ(type, XmPIXMAP) << name;
    }
}

TEST_F(ColorEditorTest, WysiwygDrawsTheWheelAtTheCurrentValue)
{
    Editor e;
    // (0.4, 0, 0.4) has value 0.4. Without WYSIWYG the wheel centre is still drawn white, as
    // checked next.
    e->setColor(SbColor(0.4f, 0, 0.4f));
    WheelGeometry g = wheelOf(e);
    EXPECT_TRUE(pixelNear(g.window, (int)g.cx, (int)g.cy, 1, 1, 1, 30));
    e.choose("wysiwyg");
    EXPECT_TRUE(e->isWYSIWYG());
    EXPECT_TRUE(e.menuToggleSet("wysiwyg"));
    // With WYSIWYG on, the centre is drawn at the current value: grey 0.4.
    EXPECT_TRUE(pixelNear(g.window, (int)g.cx, (int)g.cy, 0.4f, 0.4f, 0.4f, 30))
        << str(pixelAt(g.window, (int)g.cx, (int)g.cy));
    // The V slider's track runs from black to the colour itself; the
    // marker turns white on the dark wheel.
    e.choose("value");
    float angle = 2 * (float)M_PI * 5 / 6;
    int mx = (int)(g.cx + g.radius * std::cos(angle)), my = (int)(g.cy - g.radius * std::sin(angle));
    // Counts near-white pixels around the marker at hue 5/6 on the rim; a channel sum over 700
    // means every channel averages above 233.
    int white = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            Rgb p = pixelAt(g.window, mx + dx, my + dy);
            white += p.r + p.g + p.b > 700 ? 1 : 0;
        }
    EXPECT_GE(white, 12);
    screenshot(e.shell(), "coloreditor-wysiwyg");
    // Choosing the toggle again flips it off, and the wheel returns to a white centre.
    e.choose("wysiwyg");
    EXPECT_FALSE(e->isWYSIWYG());
    EXPECT_TRUE(pixelNear(g.window, (int)g.cx, (int)g.cy, 1, 1, 1, 30));
}

TEST_F(ColorEditorTest, HelpShowsTheEditorsHelpText)
{
    Editor e;
    e.choose("help");
    // The leading "*" finds the dialog at any depth below the editor.
    Widget dialog = e.find("*helpDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(XtIsManaged(dialog));
    std::string text = motif::messageOf(dialog);
    EXPECT_NE(text.find("Color Editor"), std::string::npos);
    EXPECT_NE(text.find("Accept"), std::string::npos);
    // Photographs the dialog's parent, then unmanages the dialog so it does not stay up for later
    // tests.
    screenshot(XtParent(dialog), "coloreditor-help");
    XtUnmanageChild(dialog);
}

struct Calls {
    std::vector<std::string> log;
};
// The value is logged times ten as an int: 0.5 logs 5, and 0.2f × 10 ≈ 2.00000003 logs 2.
void firstCB(void *calls, float v) { ((Calls *)calls)->log.push_back("first " + std::to_string((int)(v * 10))); }
void secondCB(void *calls, float v) { ((Calls *)calls)->log.push_back("second " + std::to_string((int)(v * 10))); }

TEST(FloatCallbackList, CallsInOrderAndRemovesTheFirstMatch)
{
    Calls a, b;
    MyFloatCallbackList list;
    // A null callback is not added, so the count stays at zero.
    list.addCallback(nullptr, &a);
    EXPECT_EQ(list.getNumCallbacks(), 0);
    list.addCallback(firstCB, &a);
    list.addCallback(secondCB, &a);
    // The same function and data may be added twice; both entries are called, in the order they
    // were added.
    list.addCallback(firstCB, &a);
    list.addCallback(firstCB, &b);
    list.invokeCallbacks(0.5f);
    EXPECT_EQ(a.log, std::vector<std::string>({"first 5", "second 5", "first 5"}));
    EXPECT_EQ(b.log, std::vector<std::string>({"first 5"}));
    // Removes only the first firstCB/&a entry; the later duplicate stays.
    list.removeCallback(firstCB, &a);
    // secondCB was added only with &a, so this removes nothing.
    list.removeCallback(secondCB, &b);
    a.log.clear();
    list.invokeCallbacks(0.2f);
    EXPECT_EQ(a.log, std::vector<std::string>({"second 2", "first 2"}));
    // secondCB/a, firstCB/a and firstCB/b remain.
    EXPECT_EQ(list.getNumCallbacks(), 3);
}

} // namespace

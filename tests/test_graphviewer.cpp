// The graph viewer as a user meets it: a real window under Xvfb, its menu
// entries and their accelerators, clicks on icons sent through the X
// server with their own time stamps, and the picture read back.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Xt/GraphViewer.h>
#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>
#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Widget topLevel() { return motif::topLevel("test_graphviewer"); }

// Handles what the X server has sent meanwhile, then the sensors (the
// viewer redraws from the delay queue).
void settle(int rounds = 10) { motif::settleScene(rounds); }

// Whether a mapped window of the display carries the title.
bool windowTitled(Window w, const std::string &title)
{
    Display *d = SoXt::getDisplay();
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        bool match = title == name;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return true;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = windowTitled(children[i], title);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

std::string labelOf(Widget w, const char *resource)
{
    XmString s = nullptr;
    XtVaGetValues(w, resource, &s, NULL);
    char *text = nullptr;
    if (s == nullptr || !XmStringGetLtoR(s, (char *)XmFONTLIST_DEFAULT_TAG, &text))
        return "";
    std::string result = text;
    XtFree(text);
    XmStringFree(s);
    return result;
}

const unsigned long kHighlight = 0xff0000; // the box around the selection

// The window of one viewer, at a place of the screen the other tests that
// show windows leave free.
class GraphViewerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Widget top = topLevel();
        ASSERT_NE(top, nullptr) << "no X display";
        shell = XtVaCreatePopupShell("graphViewerTest", topLevelShellWidgetClass, top, XmNx, 0, XmNy,
                                     520, XmNwidth, 460, XmNheight, 480, NULL);
        viewer = new GraphViewer(shell);
        viewer->show();
        XtPopup(shell, XtGrabNone);
        for (int i = 0; i < 200 && !viewable(); ++i)
            settle(1);
        ASSERT_TRUE(viewable());
    }
    void TearDown() override
    {
        delete viewer;
        viewer = nullptr;
        XtDestroyWidget(shell);
        settle(2);
        if (root != nullptr)
            root->unref();
        root = nullptr;
    }

    bool viewable()
    {
        Window w = viewer->getNormalWindow();
        XWindowAttributes a;
        return w != 0 && XGetWindowAttributes(SoXt::getDisplay(), w, &a) && a.map_state == IsViewable;
    }

    void show(const char *scene)
    {
        root = readSceneString(std::string("#Inventor V2.1 ascii\n") + scene);
        ASSERT_NE(root, nullptr);
        root->ref();
        viewer->setSceneGraph(root);
        settle();
    }

    DisplayGraph *graph() { return viewer->getCurrentDisplayGraph(); }
    GraphIcon *rootIcon() { return graph()->getRootIcon(); }
    // The first icon of a node, or none.
    GraphIcon *iconOf(SoNode *node)
    {
        for (int i = 0; i < graph()->getNumIcons(); ++i)
            if (graph()->getIcon(i)->getNode() == node && !graph()->getIcon(i)->isInstance())
                return graph()->getIcon(i);
        return nullptr;
    }
    GraphIcon *iconOf(const char *name) { return iconOf(SoNode::getByName(name)); }
    GraphIcon *instanceOf(SoNode *node)
    {
        for (int i = 0; i < graph()->getNumIcons(); ++i)
            if (graph()->getIcon(i)->getNode() == node && graph()->getIcon(i)->isInstance())
                return graph()->getIcon(i);
        return nullptr;
    }

    // Window pixel (from the top left) of a point of the display plane.
    SbVec2s pixelOf(const SbVec3f &point)
    {
        SbVec3f screen;
        viewer->getDisplayViewVolume().projectToScreen(point, screen);
        SbVec2s size = viewer->getViewportRegion().getWindowSize();
        return SbVec2s((short)(screen[0] * size[0]), (short)((1 - screen[1]) * size[1]));
    }
    // A pixel the icon is drawn on, as near its middle as there is one
    // (some shapes, a ring, have nothing in the middle).
    SbVec2s pixelOf(const GraphIcon *icon)
    {
        const SbVec2f &p = icon->getPosition();
        const SbVec2f &size = icon->getSize();
        SbVec2s middle = pixelOf(SbVec3f(p[0], p[1] - size[1] / 2, 0));
        SbVec2s corner = pixelOf(SbVec3f(p[0] + size[0] / 2, p[1], 0));
        int rx = std::abs(corner[0] - middle[0]), ry = std::abs(corner[1] - middle[1]);
        std::vector<unsigned long> pixels = grab();
        SbVec2s best = middle;
        long bestDistance = -1;
        for (int y = middle[1] - ry; y <= middle[1] + ry; ++y)
            for (int x = middle[0] - rx; x <= middle[0] + rx; ++x) {
                size_t i = (size_t)y * width + x;
                if (x < 0 || y < 0 || x >= width || i >= pixels.size() || pixels[i] == 0 || pixels[i] == kHighlight)
                    continue;
                long d = (long)(x - middle[0]) * (x - middle[0]) + (long)(y - middle[1]) * (y - middle[1]);
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = SbVec2s((short)x, (short)y);
                }
            }
        return best;
    }

    // A left-button press (and its release 20 ms later) at time ms of the
    // server's clock, as the X server reports them.
    void click(const SbVec2s &at, unsigned long ms, unsigned button = Button1)
    {
        Display *d = SoXt::getDisplay();
        Window w = viewer->getNormalWindow();
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = d;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow(d);
            e.xbutton.time = ms + (type == ButtonRelease ? 20 : 0);
            e.xbutton.x = at[0];
            e.xbutton.y = at[1];
            e.xbutton.button = button;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.same_screen = True;
            XSendEvent(d, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        settle(3);
    }
    void click(const GraphIcon *icon, unsigned long ms) { click(pixelOf(icon), ms); }
    void move(const SbVec2s &at, unsigned long ms)
    {
        Display *d = SoXt::getDisplay();
        Window w = viewer->getNormalWindow();
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = d;
        e.xmotion.window = w;
        e.xmotion.root = DefaultRootWindow(d);
        e.xmotion.time = ms;
        e.xmotion.x = at[0];
        e.xmotion.y = at[1];
        e.xmotion.same_screen = True;
        XSendEvent(d, w, False, PointerMotionMask, &e);
        settle(3);
    }
    // A key as the window's passive grab delivers it to the top widget.
    void key(KeySym sym, unsigned modifiers = 0)
    {
        Display *d = SoXt::getDisplay();
        Window w = XtWindow(shell);
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(d);
            e.xkey.time = ++keyTime;
            e.xkey.state = modifiers;
            e.xkey.keycode = XKeysymToKeycode(d, sym);
            e.xkey.same_screen = True;
            XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        settle(3);
    }
    void activate(int action)
    {
        Widget button = viewer->getMenuButton(action);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(XtIsSensitive(button)) << "menu entry of action " << action;
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        settle();
    }
    bool sensitive(int action) { return XtIsSensitive(viewer->getMenuButton(action)); }

    // The graph window's picture as 0xRRGGBB, row by row from the top.
    std::vector<unsigned long> grab()
    {
        viewer->render();
        settle(2);
        Display *d = SoXt::getDisplay();
        Window w = viewer->getNormalWindow();
        XWindowAttributes a;
        std::vector<unsigned long> pixels;
        if (!XGetWindowAttributes(d, w, &a))
            return pixels;
        XImage *image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
        width = a.width;
        XDestroyImage(image);
        return pixels;
    }
    static size_t count(const std::vector<unsigned long> &pixels, unsigned long rgb)
    {
        return (size_t)std::count(pixels.begin(), pixels.end(), rgb);
    }
    // Pixels around at that are not the background.
    size_t drawnAround(const std::vector<unsigned long> &pixels, const SbVec2s &at, int radius = 4)
    {
        size_t n = 0;
        for (int y = at[1] - radius; y <= at[1] + radius; ++y)
            for (int x = at[0] - radius; x <= at[0] + radius; ++x) {
                size_t i = (size_t)y * width + x;
                if (x >= 0 && y >= 0 && x < width && i < pixels.size() && pixels[i] != 0)
                    ++n;
            }
        return n;
    }

    Widget shell = nullptr;
    GraphViewer *viewer = nullptr;
    SoSeparator *root = nullptr;
    int width = 0;
    unsigned long now = 100000; // ms, the clock of the button events sent
    unsigned long keyTime = 1000;
};

const char *const kScene = "Separator {\n"
                           "  DEF GROUP Group { DEF CUBE Cube {} Sphere {} }\n"
                           "  DEF MATERIAL Material { diffuseColor 1 0 0 }\n"
                           "  DEF SHARED Cone {}\n"
                           "  DEF INNER Separator { USE SHARED DEF CYLINDER Cylinder {} }\n"
                           "}\n";

// Every entry of the six menus: its label, accelerator text and key.
TEST_F(GraphViewerTest, MenusHoldTheEntriesAndTheirKeys)
{
    show(kScene);
    struct Entry {
        const char *menu, *label;
        int action;
        const char *acceleratorText;
        KeySym key;
        unsigned modifiers;
    };
    const Entry entries[] = {
        {"Graph", "Update", 1, "Alt+u", XK_u, Mod1Mask},
        {"Edit", "Cut", 3, "Alt+x", XK_x, Mod1Mask},
        {"Edit", "Copy", 4, "Alt+c", XK_c, Mod1Mask},
        {"Edit", "Paste", 5, "Alt+v", XK_v, Mod1Mask},
        {"Edit", "Paste Reference", 6, "Alt+V", XK_v, Mod1Mask | ShiftMask},
        {"Edit", "Duplicate", 7, "Alt+d", XK_d, Mod1Mask},
        {"Edit", "Duplicate by Reference", 8, "Alt+D", XK_d, Mod1Mask | ShiftMask},
        {"Edit", "Delete", 9, "BackSpace", XK_BackSpace, 0},
        {"Select", "Left Sibling", 11, "Left Arrow", XK_Left, 0},
        {"Select", "Right Sibling", 12, "Right Arrow", XK_Right, 0},
        {"Select", "Parent", 13, "Up Arrow", XK_Up, 0},
        {"Select", "First Child", 14, "Down Arrow", XK_Down, 0},
        {"Group", "Open", 16, "Alt+o", XK_o, Mod1Mask},
        {"Group", "Open All", 17, "Alt+O", XK_o, Mod1Mask | ShiftMask},
        {"Group", "Close", 18, "Alt+k", XK_k, Mod1Mask},
        {"Group", "Toggle", 19, "Alt+t", XK_t, Mod1Mask},
        {"Inst", "Toggle", 21, "Alt+i", XK_i, Mod1Mask},
        {"Inst", "Swap", 22, "Alt+w", XK_w, Mod1Mask},
        {"Node", "Create", 24, "Alt+n", XK_n, Mod1Mask},
        {"Node", "Edit Fields", 25, "Alt+f", XK_f, Mod1Mask},
    };
    Widget menuBar = XtNameToWidget(viewer->getWidget(), "menuBar");
    ASSERT_NE(menuBar, nullptr);
    WidgetList children = nullptr;
    Cardinal numChildren = 0;
    XtVaGetValues(menuBar, XmNchildren, &children, XmNnumChildren, &numChildren, NULL);
    std::vector<std::string> titles;
    for (Cardinal i = 0; i < numChildren; ++i) {
        EXPECT_STREQ(XtName(children[i]), "cascade");
        titles.push_back(labelOf(children[i], XmNlabelString));
        Widget pulldown = nullptr;
        XtVaGetValues(children[i], XmNsubMenuId, &pulldown, NULL);
        ASSERT_NE(pulldown, nullptr);
        EXPECT_STREQ(XtName(pulldown), "pulldown");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Graph", "Edit", "Select", "Group", "Inst", "Node"}));

    for (const Entry &e : entries) {
        Widget button = viewer->getMenuButton(e.action);
        ASSERT_NE(button, nullptr) << e.label;
        EXPECT_STREQ(XtName(button), e.label);
        EXPECT_EQ(labelOf(button, XmNlabelString), e.label);
        EXPECT_EQ(labelOf(button, XmNacceleratorText), e.acceleratorText) << e.label;
        // Its cascade carries the menu's title.
        Widget pulldown = XtParent(button);
        std::string title;
        for (Cardinal i = 0; i < numChildren; ++i) {
            Widget sub = nullptr;
            XtVaGetValues(children[i], XmNsubMenuId, &sub, NULL);
            if (sub == pulldown)
                title = labelOf(children[i], XmNlabelString);
        }
        EXPECT_EQ(title, e.menu) << e.label;

        // The key activates the entry while it is sensitive, and only then.
        int activations = 0;
        XtCallbackProc counter = [](Widget, XtPointer n, XtPointer) { ++*(int *)n; };
        XtAddCallback(button, XmNactivateCallback, counter, &activations);
        XtSetSensitive(button, True);
        key(e.key, e.modifiers);
        EXPECT_EQ(activations, 1) << e.label << " by its key";
        viewer->deselectAll();
        viewer->processAction(Menu::MOUSE_PRESS, nullptr);
        if (!XtIsSensitive(button)) {
            key(e.key, e.modifiers);
            EXPECT_EQ(activations, 1) << e.label << " insensitive";
        }
        XtRemoveCallback(button, XmNactivateCallback, counter, &activations);
        // Dialogs opened on the way go.
        viewer->setSceneGraph(root);
        settle();
    }
}

TEST_F(GraphViewerTest, MenuEntriesAreSensitiveWhereTheyApply)
{
    show(kScene);
    const int all[] = {1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 24, 25};
    auto sensitiveSet = [&] {
        std::vector<int> on;
        for (int a : all)
            if (sensitive(a))
                on.push_back(a);
        return on;
    };
    // Also when a pulldown is shown, the entries follow the state.
    auto menuShown = [&] {
        Widget pulldown = XtParent(viewer->getMenuButton(Menu::EDIT_CUT));
        XtCallCallbacks(pulldown, XmNmapCallback, nullptr);
    };

    // Nothing selected, nothing buffered: Update and Create only.
    menuShown();
    EXPECT_EQ(sensitiveSet(), (std::vector<int>{1, 24}));

    // The open root: no siblings, no parent; a group that is open.
    viewer->select(rootIcon());
    EXPECT_EQ(sensitiveSet(), (std::vector<int>{1, 3, 4, 7, 8, 9, 14, 17, 18, 19, 24, 25}));
    // A closed group without fields, first of four children.
    viewer->select(iconOf("GROUP"));
    ASSERT_TRUE(iconOf("GROUP")->isClosed());
    EXPECT_EQ(sensitiveSet(), (std::vector<int>{1, 3, 4, 7, 8, 9, 12, 13, 14, 16, 17, 19, 24}));
    // A leaf between siblings; copying fills the buffer.
    viewer->select(iconOf("MATERIAL"));
    activate(Menu::EDIT_COPY);
    EXPECT_EQ(viewer->getCopyBuffer(), SoNode::getByName("MATERIAL"));
    menuShown();
    EXPECT_EQ(sensitiveSet(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 24, 25}));
    // The last child has no right sibling.
    viewer->select(iconOf("INNER"));
    EXPECT_FALSE(sensitive(Menu::SELECT_RIGHT_SIBLING));
    EXPECT_TRUE(sensitive(Menu::SELECT_LEFT_SIBLING));
    // An instance icon: the Inst entries.
    activate(Menu::GROUP_OPEN);
    GraphIcon *instance = instanceOf(SoNode::getByName("SHARED"));
    ASSERT_NE(instance, nullptr);
    viewer->select(instance);
    EXPECT_TRUE(sensitive(Menu::INST_TOGGLE));
    EXPECT_TRUE(sensitive(Menu::INST_SWAP));
    EXPECT_FALSE(sensitive(Menu::SELECT_FIRST_CHILD));
    EXPECT_FALSE(sensitive(Menu::GROUP_TOGGLE));
    viewer->deselectAll();
    EXPECT_EQ(sensitiveSet(), (std::vector<int>{1, 5, 6, 24}));
}

TEST_F(GraphViewerTest, DoubleClicksOpenCloseShowInstancesAndEditFields)
{
    show(kScene);
    GraphIcon *group = iconOf("GROUP");
    ASSERT_TRUE(group->isClosed());
    GraphIcon *cube = group->getChild(0);
    ASSERT_TRUE(cube->isHidden());

    // One click selects: the box around the icon is drawn.
    EXPECT_EQ(count(grab(), kHighlight), 0u);
    click(group, now);
    EXPECT_EQ(viewer->getSelectedIcon(), group);
    EXPECT_GT(count(grab(), kHighlight), 20u);

    // A second press 0.1 s later opens the closed group: its children show.
    click(group, now + 100);
    EXPECT_EQ(group->getState(), GraphIcon::NORMAL);
    ASSERT_FALSE(cube->isHidden());
    viewer->viewAll();
    EXPECT_GT(drawnAround(grab(), pixelOf(cube)), 10u);
    EXPECT_EQ(viewer->getSelectedIcon(), group) << "the double click changed the selection";

    // Twice more: the open group closes, its children go.
    click(group, now + 1000);
    click(group, now + 1200);
    EXPECT_TRUE(group->isClosed());
    EXPECT_TRUE(cube->isHidden());

    // Presses 0.3 s apart are two single presses.
    click(group, now + 2000);
    click(group, now + 2300);
    EXPECT_TRUE(group->isClosed());
    click(group, now + 2800);
    click(group, now + 3200);
    EXPECT_TRUE(group->isClosed());
    EXPECT_EQ(viewer->getSelectedIcon(), group);

    // An instance icon shows the line to its full icon.
    GraphIcon *inner = iconOf("INNER");
    click(inner, now + 4000);
    click(inner, now + 4100);
    // The graph grew past the window's edge: the view is fitted (its
    // "View All" button) before the new icons are clicked.
    viewer->viewAll();
    GraphIcon *instance = instanceOf(SoNode::getByName("SHARED"));
    ASSERT_NE(instance, nullptr);
    ASSERT_FALSE(instance->isHidden());
    EXPECT_EQ(graph()->getInstanceShown(), nullptr);
    click(instance, now + 5000);
    click(instance, now + 5100);
    EXPECT_EQ(graph()->getInstanceShown(), instance);
    EXPECT_EQ(graph()->getInstanceSwitch()->whichChild.getValue(), 0);
    motif::screenshot(shell, "graphviewer_instance_line");

    // A leaf opens its field display: a window named after its type.
    GraphIcon *cylinder = iconOf("CYLINDER");
    EXPECT_FALSE(cylinder->areFieldsShown());
    EXPECT_FALSE(windowTitled(DefaultRootWindow(SoXt::getDisplay()), "Cylinder"));
    click(cylinder, now + 6000);
    click(cylinder, now + 6100);
    EXPECT_TRUE(cylinder->areFieldsShown());
    settle();
    EXPECT_TRUE(windowTitled(DefaultRootWindow(SoXt::getDisplay()), "Cylinder"));
}

TEST_F(GraphViewerTest, NodeCreatedInTheDialogIsPlacedWithTheMouse)
{
    show(kScene);
    key(XK_n, Mod1Mask);
    Widget dialog = XtNameToWidget(viewer->getWidget(), "*nodeCreatorForm");
    ASSERT_NE(dialog, nullptr) << "no node creator";
    EXPECT_FALSE(viewer->isPasting()) << "placing begins with a node";
    // Find "SpotLight" by typing, choose it, "Create".
    XmTextFieldSetString(XtNameToWidget(dialog, "filter"), (char *)"SpotLight");
    settle();
    Widget list = XtNameToWidget(dialog, "*types");
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, NULL);
    int line = 0;
    for (int i = 0; i < count && line == 0; ++i) {
        char *text = (char *)XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                             XmOUTPUT_ALL);
        if (text != nullptr && std::string(text).find("SpotLight") != std::string::npos && text[0] == ' ')
            line = i + 1;
        XtFree(text);
    }
    ASSERT_GT(line, 0);
    XmListSelectPos(list, line, False);
    ASSERT_TRUE(motif::press(XtNameToWidget(dialog, "createButton")));
    settle();
    ASSERT_TRUE(viewer->isPasting());
    EXPECT_EQ(viewer->getCopyBuffer()->getTypeId(), SoType::fromName("SpotLight"));
    // Placed on the root: its last child.
    move(pixelOf(rootIcon()), now);
    click(pixelOf(rootIcon()), now + 50);
    ASSERT_EQ(root->getNumChildren(), 5);
    EXPECT_EQ(root->getChild(4)->getTypeId(), SoType::fromName("SpotLight"));
    ASSERT_NE(viewer->getSelectedIcon(), nullptr);
    EXPECT_EQ(viewer->getSelectedIcon()->getNode(), root->getChild(4));
}

TEST_F(GraphViewerTest, ArrowKeysWalkTheTree)
{
    show(kScene);
    click(rootIcon(), now);
    ASSERT_EQ(viewer->getSelectedIcon(), rootIcon());
    // Down on the open root: its first child, the closed group.
    key(XK_Down);
    GraphIcon *group = iconOf("GROUP");
    EXPECT_EQ(viewer->getSelectedIcon(), group);
    key(XK_Right);
    EXPECT_EQ(viewer->getSelectedIcon(), iconOf("MATERIAL"));
    key(XK_Right);
    key(XK_Left);
    EXPECT_EQ(viewer->getSelectedIcon(), iconOf("MATERIAL"));
    key(XK_Left);
    key(XK_Left); // no sibling further left
    EXPECT_EQ(viewer->getSelectedIcon(), group);
    // "First Child" on a closed group opens it and selects its first child.
    ASSERT_TRUE(group->isClosed());
    key(XK_Down);
    EXPECT_EQ(group->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(viewer->getSelectedIcon(), group->getChild(0));
    EXPECT_EQ(viewer->getSelectedIcon()->getNode(), SoNode::getByName("CUBE"));
    key(XK_Up);
    key(XK_Up);
    EXPECT_EQ(viewer->getSelectedIcon(), rootIcon());
    // Group keys: close and open the root.
    key(XK_k, Mod1Mask);
    EXPECT_TRUE(rootIcon()->isClosed());
    key(XK_o, Mod1Mask);
    EXPECT_EQ(rootIcon()->getState(), GraphIcon::NORMAL);
    // Open All opens every group below.
    key(XK_o, Mod1Mask | ShiftMask);
    EXPECT_EQ(iconOf("INNER")->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(group->getState(), GraphIcon::NORMAL);
}

// What the selection callbacks are given, as node names along the path.
struct Calls {
    std::vector<std::string> selected, deselected;
    static std::string names(SoPath *path)
    {
        std::string s;
        for (int i = 0; i < path->getLength(); ++i) {
            SbName name = path->getNode(i)->getName();
            s += std::string(i > 0 ? "/" : "") + (name.getLength() > 0 ? name.getString() : "-");
        }
        return s;
    }
    static void selectedCB(void *calls, SoPath *path) { ((Calls *)calls)->selected.push_back(names(path)); }
    static void deselectedCB(void *calls, SoPath *path) { ((Calls *)calls)->deselected.push_back(names(path)); }
};

TEST_F(GraphViewerTest, SelectionCallbacksGetScenePathsAndSelectRevealsTheIcon)
{
    show(kScene);
    Calls calls;
    viewer->addSelectionCallback(Calls::selectedCB, &calls);
    viewer->addDeselectionCallback(Calls::deselectedCB, &calls);

    // A scene path into a closed group opens it; the icon is the node's.
    SoPath *path = new SoPath(root);
    path->ref();
    path->append(0);
    path->append(1);
    viewer->select(path);
    GraphIcon *selected = viewer->getSelectedIcon();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->getNode()->getTypeId(), SoType::fromName("Sphere"));
    EXPECT_EQ(iconOf("GROUP")->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(calls.selected, (std::vector<std::string>{"-/GROUP/-"}));
    EXPECT_GT(count(grab(), kHighlight), 20u);

    // A path with more above the scene graph is cut to start at it.
    SoSeparator *above = new SoSeparator;
    above->ref();
    above->addChild(root);
    SoPath *longer = new SoPath(above);
    longer->ref();
    longer->append(0);
    longer->append(3);
    longer->append(0);
    viewer->select(longer);
    EXPECT_EQ(calls.deselected, (std::vector<std::string>{"-/GROUP/-"}));
    ASSERT_NE(viewer->getSelectedIcon(), nullptr);
    EXPECT_TRUE(viewer->getSelectedIcon()->isInstance()) << "the Cone inside INNER";
    EXPECT_EQ(calls.selected.back(), "-/INNER/SHARED");

    // A path that misses the scene graph changes nothing.
    SoPath *elsewhere = new SoPath(above);
    elsewhere->ref();
    testing::internal::CaptureStderr();
    viewer->select(elsewhere);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR in GraphViewer::select(): path does not contain root of graph\n");
    EXPECT_TRUE(viewer->getSelectedIcon()->isInstance());
    EXPECT_EQ(calls.selected.size(), 2u);

    viewer->deselectAll();
    EXPECT_EQ(calls.deselected.back(), "-/INNER/SHARED");
    EXPECT_EQ(count(grab(), kHighlight), 0u);
    viewer->removeSelectionCallback(Calls::selectedCB, &calls);
    click(rootIcon(), now);
    EXPECT_EQ(calls.selected.size(), 2u);
    for (SoBase *b : {(SoBase *)path, (SoBase *)longer, (SoBase *)elsewhere, (SoBase *)above})
        b->unref();
}

TEST_F(GraphViewerTest, CutDeleteAndCopyChangeTheScene)
{
    show(kScene);
    Calls calls;
    viewer->addDeselectionCallback(Calls::deselectedCB, &calls);
    // Cutting the root only clears the selection.
    click(rootIcon(), now);
    activate(Menu::EDIT_CUT);
    EXPECT_EQ(viewer->getSelectedIcon(), nullptr);
    EXPECT_EQ(viewer->getCopyBuffer(), nullptr);
    EXPECT_EQ(root->getNumChildren(), 4);
    EXPECT_EQ(calls.deselected.size(), 1u);
    EXPECT_FALSE(sensitive(Menu::EDIT_PASTE));

    // Cutting the material takes it out and into the buffer; the graph
    // is built again with the group states kept.
    viewer->select(iconOf("GROUP"));
    activate(Menu::GROUP_OPEN);
    viewer->select(iconOf("MATERIAL"));
    int icons = graph()->getNumIcons();
    activate(Menu::EDIT_CUT);
    EXPECT_EQ(root->getNumChildren(), 3);
    EXPECT_EQ(viewer->getCopyBuffer(), SoNode::getByName("MATERIAL"));
    EXPECT_EQ(graph()->getNumIcons(), icons - 1);
    EXPECT_EQ(iconOf("MATERIAL"), nullptr);
    EXPECT_EQ(iconOf("GROUP")->getState(), GraphIcon::NORMAL);
    EXPECT_TRUE(sensitive(Menu::EDIT_PASTE));

    // Delete leaves the buffer alone.
    viewer->select(iconOf("CUBE"));
    key(XK_BackSpace);
    EXPECT_EQ(((SoGroup *)SoNode::getByName("GROUP"))->getNumChildren(), 1);
    EXPECT_EQ(viewer->getCopyBuffer(), SoNode::getByName("MATERIAL"));
    EXPECT_EQ(graph()->getNumIcons(), icons - 2);
}

TEST_F(GraphViewerTest, PastePlacesTheNodeWhereTheMouseEnds)
{
    show(kScene);
    SoNode *material = SoNode::getByName("MATERIAL");
    // Nothing buffered: paste does nothing.
    viewer->processAction(Menu::EDIT_PASTE, nullptr);
    EXPECT_FALSE(viewer->isPasting());

    viewer->select(iconOf("MATERIAL"));
    activate(Menu::EDIT_COPY);
    activate(Menu::EDIT_PASTE);
    ASSERT_TRUE(viewer->isPasting());
    // Over the closed group: the feedback line and box show, in yellow.
    GraphIcon *group = iconOf("GROUP");
    move(pixelOf(group), now);
    EXPECT_GT(count(grab(), 0xffff00), 30u);
    motif::screenshot(shell, "graphviewer_paste_feedback");
    // A press there appends a copy as the group's last child.
    click(pixelOf(group), now + 50);
    EXPECT_FALSE(viewer->isPasting());
    EXPECT_EQ(count(grab(), 0xffff00), 0u);
    SoGroup *groupNode = (SoGroup *)SoNode::getByName("GROUP");
    ASSERT_EQ(groupNode->getNumChildren(), 3);
    SoNode *pasted = groupNode->getChild(2);
    EXPECT_NE(pasted, material);
    EXPECT_EQ(pasted->getTypeId(), SoMaterial::getClassTypeId());
    EXPECT_TRUE(((SoMaterial *)pasted)->diffuseColor[0] == SbColor(1, 0, 0));
    // The new node is selected, and so shown.
    ASSERT_NE(viewer->getSelectedIcon(), nullptr);
    EXPECT_EQ(viewer->getSelectedIcon()->getNode(), pasted);
    EXPECT_FALSE(viewer->getSelectedIcon()->isHidden());

    // Duplicate by reference: the same node again, as an instance icon.
    viewer->select(iconOf(material));
    activate(Menu::EDIT_DUPLICATE_REFERENCE);
    ASSERT_TRUE(viewer->isPasting());
    GraphIcon *inner = iconOf("INNER");
    move(pixelOf(inner), now + 1000);
    click(pixelOf(inner), now + 1050);
    SoGroup *innerNode = (SoGroup *)SoNode::getByName("INNER");
    ASSERT_EQ(innerNode->getNumChildren(), 3);
    EXPECT_EQ(innerNode->getChild(2), material);
    // The graph is rebuilt once the event has been handled.
    for (int i = 0; i < 200 && viewer->getSelectedIcon() == nullptr; ++i)
        motif::settleScene(1);
    GraphIcon *instance = viewer->getSelectedIcon();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getNode(), material);
    EXPECT_TRUE(instance->isInstance());

    // A point in no icon and no gap pastes nothing.
    activate(Menu::EDIT_PASTE_REFERENCE);
    click(SbVec2s(2, 2), now + 2000);
    EXPECT_FALSE(viewer->isPasting());
    EXPECT_EQ(root->getNumChildren(), 4);
    EXPECT_EQ(innerNode->getNumChildren(), 3);
}

TEST_F(GraphViewerTest, APasteByReferenceIntoItselfIsRefused)
{
    show(kScene);
    // The copies pasted take the name too: the nodes by their pointers.
    SoGroup *inner = (SoGroup *)SoNode::getByName("INNER");
    viewer->select(iconOf(inner));
    activate(Menu::EDIT_COPY);
    activate(Menu::GROUP_OPEN);
    activate(Menu::EDIT_PASTE_REFERENCE);
    GraphIcon *cylinder = iconOf("CYLINDER");
    move(pixelOf(cylinder), now);
    testing::internal::CaptureStderr();
    click(pixelOf(cylinder), now + 50);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot paste a Separator by reference into itself or a node below it"),
              std::string::npos) << err;
    EXPECT_EQ(inner->getNumChildren(), 2);
    // A copy may go there.
    activate(Menu::EDIT_PASTE);
    move(pixelOf(cylinder), now + 1000);
    click(pixelOf(cylinder), now + 1050);
    EXPECT_EQ(inner->getNumChildren(), 3);
}

TEST_F(GraphViewerTest, UpdateKeepsGroupStatesAndEmptyViewerStaysQuiet)
{
    show(kScene);
    viewer->select(iconOf("INNER"));
    activate(Menu::GROUP_OPEN);
    key(XK_u, Mod1Mask);
    EXPECT_EQ(viewer->getSelectedIcon(), nullptr);
    EXPECT_EQ(iconOf("INNER")->getState(), GraphIcon::NORMAL);
    EXPECT_TRUE(iconOf("GROUP")->isClosed());

    viewer->setSceneGraph(nullptr);
    settle();
    EXPECT_EQ(viewer->getCurrentDisplayGraph(), nullptr);
    for (int a : {1, 3, 9, 11, 14, 16, 21, 25})
        viewer->processAction(a, nullptr);
    EXPECT_FALSE(sensitive(Menu::EDIT_CUT));
}

} // namespace

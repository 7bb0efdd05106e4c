// The node creator in a real window: every node type that can be made,
// the toolkit's among them, grouped and sorted; typing filters; a click on
// "Create" or a double click hands a new node of the chosen type over.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Xt/GraphViewer/NodeCreator.h>

#include <nodes/qvLine.h>
#include <nodes/qvSuite.h>

#include <Inventor/SoLists.h>
#include <Inventor/SoType.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSeparator.h>

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using motif::labelOf;
using motif::screenshot;
using motif::settle;

Widget topLevel() { return motif::topLevel("test_nodecreator"); }

// A shell of its own that the creator opens from, as a viewer would.
Widget openParent()
{
    // Destroying this shell at the end of each test takes down the creator's dialog as well. The
    // last test relies on that when it checks "the parent going".
    Widget shell = XtVaCreatePopupShell("viewer", topLevelShellWidgetClass, topLevel(), XmNwidth, 200,
                                        XmNheight, 100, NULL);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    // The last test finds this button by name and clicks it to show that the viewer still takes
    // input while the creator is open.
    XtVaCreateManagedWidget("viewerButton", xmPushButtonWidgetClass, form, NULL);
    // The shell is shown and settled before any creator is made, so the creator opens from a
    // mapped window.
    SoXt::show(shell);
    settle();
    return form;
}

// Collects every node the creator hands over through its callback. Each node is referenced on
// arrival and unreferenced when this object dies. A test that drops a node itself must unref it
// and pop it, as the third test does.
struct Delivered {
    std::vector<SoNode *> nodes;
    static void cb(void *self, SoNode *node)
    {
        // This is the only reference taken here. The third test expects a delivered node's count
        // to be exactly 1.
        node->ref();
        ((Delivered *)self)->nodes.push_back(node);
    }
    ~Delivered()
    {
        for (SoNode *n : nodes)
            n->unref();
    }
};

// A name starting with "*" matches at any depth below the dialog, while a plain name matches a
// direct child only. The result is NULL when nothing matches.
Widget part(NodeCreator *creator, const char *name) { return XtNameToWidget(creator->getDialog(), name); }

std::vector<std::string> listLines(NodeCreator *creator)
{
    Widget list = part(creator, "*types");
    XmStringTable items = nullptr;
    int count = 0;
    // Only each unparsed string is freed below. The item table itself is left to the list widget.
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, NULL);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char *text = (char *)XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                             XmOUTPUT_ALL);
        // A NULL unparse result becomes an empty line, so the vector always has one entry per list
        // item.
        lines.push_back(text != nullptr ? text : "");
        XtFree(text);
    }
    return lines;
}

// Kind titles start in the first column, for example "Cameras (3)". Type lines are indented, and
// typeName strips that indent.
bool isTitle(const std::string &line) { return !line.empty() && line[0] != ' '; }
std::string typeName(const std::string &line) { return line.substr(line.find_first_not_of(' ')); }

std::string selectedLine(NodeCreator *creator)
{
    Widget list = part(creator, "*types");
    int *positions = nullptr, count = 0;
    std::string line;
    // Motif list positions count from 1, hence the minus one. With nothing selected the result
    // stays the empty string.
    if (XmListGetSelectedPos(list, &positions, &count) && count > 0)
        line = listLines(creator)[positions[0] - 1];
    XtFree((char *)positions);
    return line;
}

void type(NodeCreator *creator, const char *text)
{
    // Setting the text directly runs the field's value-changed callbacks. The two settle rounds
    // let the list refill before it is read.
    XmTextFieldSetString(part(creator, "filter"), (char *)text);
    settle(2);
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

// Two clicks on a line of the list, close together in time.
void doubleClick(NodeCreator *creator, int line)
{
    Widget list = part(creator, "*types");
    // Line is counted from 0 and list positions from 1, hence the plus one. XmListSetPos brings
    // the line into view, and XmListPosToBounds fails for an item that is not visible.
    XmListSetPos(list, line + 1);
    settle(2);
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    ASSERT_TRUE(XmListPosToBounds(list, line + 1, &x, &y, &width, &height));
    Display *display = XtDisplay(list);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xbutton.display = display;
    event.xbutton.window = XtWindow(list);
    event.xbutton.root = RootWindowOfScreen(XtScreen(list));
    // The click lands in the middle of the item's bounding box, in list-window coordinates.
    event.xbutton.x = x + width / 2;
    event.xbutton.y = y + height / 2;
    Window child;
    // Root coordinates are filled in from the window coordinates, as a real server would report
    // them.
    XTranslateCoordinates(display, XtWindow(list), event.xbutton.root, event.xbutton.x, event.xbutton.y,
                          &event.xbutton.x_root, &event.xbutton.y_root, &child);
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    // Synthetic timestamps keep both clicks 60 ms apart: press at 100000, release at 100020, next
    // press at 100060. That is short enough for Motif to take them as one double click.
    Time time = 100000;
    for (int click = 0; click < 2; ++click) {
        event.xbutton.type = ButtonPress;
        event.xbutton.state = 0;
        event.xbutton.time = time;
        XSendEvent(display, XtWindow(list), True, ButtonPressMask, &event);
        event.xbutton.type = ButtonRelease;
        // A release carries Button1Mask because X reports the state as it was before the event,
        // with the button still down.
        event.xbutton.state = Button1Mask;
        event.xbutton.time = time + 20;
        XSendEvent(display, XtWindow(list), True, ButtonReleaseMask, &event);
        time += 60;
    }
    settle(4);
}

int lineOf(NodeCreator *creator, const std::string &name)
{
    std::vector<std::string> lines = listLines(creator);
    // The returned index counts every list line, titles included, so it suits doubleClick
    // directly. The result is -1 when the type is not listed.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!isTitle(lines[i]) && typeName(lines[i]) == name)
            return (int)i;
    return -1;
}

TEST(NodeCreator, ListsEveryTypeThatCanBeMadeGroupedAndSorted)
{
    Widget parent = openParent();
    Delivered delivered;
    // This creator is never deleted here. Its dialog goes with the viewer shell destroyed at the
    // end.
    NodeCreator *creator = new NodeCreator(parent, Delivered::cb, &delivered);
    settle();
    std::vector<std::string> lines = listLines(creator);
    screenshot(XtParent(creator->getDialog()), "nodecreator_all");
    char *windowName = nullptr;
    Widget shell = XtParent(creator->getDialog());
    // XFetchName reads the dialog shell's window title from the X server.
    ASSERT_TRUE(XFetchName(XtDisplay(shell), XtWindow(shell), &windowName));
    EXPECT_STREQ(windowName, "Create Node");
    XFree(windowName);

    // The types of the list, each under its kind, sorted within it.
    std::map<std::string, std::string> kindOf;
    std::string kind;
    std::vector<std::string> names;
    for (const std::string &line : lines) {
        if (isTitle(line)) {
            // The kind is the title without its count, so "Cameras (3)" gives "Cameras".
            kind = line.substr(0, line.find(" ("));
            names.clear();
            continue;
        }
        std::string name = typeName(line);
        // A name seen twice is reported even when it appears under two different kinds.
        EXPECT_EQ(kindOf.count(name), 0u) << name << " twice";
        kindOf[name] = kind;
        if (!names.empty()) {
            // Within one kind, names must rise strictly when compared case-insensitively, so
            // "PathSwitch" must come before "Switch". The names list restarts at each title.
            EXPECT_LT(lower(names.back()), lower(name)) << "in " << kind;
        }
        names.push_back(name);
    }

    // Exactly the node types with an instance creator.
    SoTypeList types;
    // The derived list includes abstract types such as SoNode itself. canCreateInstance drops
    // those. UnknownNode is dropped by name even though it can be instantiated.
    SoType::getAllDerivedFrom(SoNode::getClassTypeId(), types);
    std::set<std::string> expected;
    for (int i = 0; i < types.getLength(); ++i)
        if (types[i].canCreateInstance() && types[i].getName() != "UnknownNode")
            expected.insert(types[i].getName().getString());
    std::set<std::string> listed;
    for (auto &entry : kindOf)
        listed.insert(entry.first);
    EXPECT_EQ(listed, expected);

    // Sample types and the kind each must be listed under, with toolkit nodes among them.
    struct {
        const char *name, *kind;
    } placed[] = {
        {"qvLine", "Toolkit nodes"},   {"qvData1RFloat", "Toolkit nodes"}, {"qvTime", "Toolkit nodes"},
        {"qvSuite", "Toolkit nodes"},  {"Separator", "Groups"},            {"Switch", "Groups"},
        {"Cube", "Shapes"},            {"IndexedFaceSet", "Shapes"},       {"Material", "Properties"},
        {"Coordinate3", "Properties"}, {"Transform", "Transforms"},        {"Rotor", "Transforms"},
        {"PerspectiveCamera", "Cameras"}, {"SpotLight", "Lights"},         {"ShapeKit", "Node kits"},
        {"TrackballManip", "Manipulators"}, {"Translate1Dragger", "Draggers"},
        {"Info", "Other"},
    };
    for (auto &p : placed)
        EXPECT_EQ(kindOf[p.name], p.kind) << p.name;
    // Abstract types are left out.
    for (const char *abstract : {"qvDataBase", "Shape", "Node", "UnknownNode", "Light"})
        EXPECT_EQ(kindOf.count(abstract), 0u) << abstract;

    // The titles count their types.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Cameras (" + std::to_string(std::count_if(kindOf.begin(), kindOf.end(), [](auto &e) {
                            // This counts the types filed under Cameras. If that count is 2, a
                            // line reading exactly "Cameras (2)" must exist.
                            return e.second == "Cameras";
                        })) + ")"),
              lines.end());

    // Nothing is chosen yet.
    EXPECT_EQ(selectedLine(creator), "");
    // Before a choice is made, "Create" is insensitive. The info label shows the total number of
    // creatable types.
    EXPECT_FALSE(XtIsSensitive(part(creator, "createButton")));
    EXPECT_EQ(labelOf(part(creator, "info")),
              std::to_string(expected.size()) + " node types; double-click one to create it");
    XtDestroyWidget(XtParent(parent));
    settle();
}

TEST(NodeCreator, TypingFiltersTheList)
{
    Widget parent = openParent();
    Delivered delivered;
    NodeCreator *creator = new NodeCreator(parent, Delivered::cb, &delivered);
    settle();
    // The number of lines with an empty filter. Clearing the filter at the end must restore
    // exactly this many.
    const size_t all = listLines(creator).size();

    struct {
        const char *typed;
        std::vector<std::string> lines;
        const char *chosen;
    } cases[] = {
        {"cube", {"Shapes (1)", "Cube"}, "Cube"},
        // Without regard to case; the scene library's prefix may be typed.
        {"QVLIN", {"Toolkit nodes (1)", "qvLine"}, "qvLine"},
        {"SoMaterialB", {"Properties (1)", "MaterialBinding"}, "MaterialBinding"},
        {" rotor ", {"Transforms (1)", "Rotor"}, "Rotor"},
        // The type of that very name is chosen, else one that begins so.
        {"switch", {"Groups (2)", "PathSwitch", "Switch"}, "Switch"},
        {"light",
         {"Groups (1)", "LocateHighlight", "Properties (1)", "LightModel", "Lights (3)", "DirectionalLight",
          "PointLight", "SpotLight", "Node kits (1)", "LightKit", "Manipulators (3)", "DirectionalLightManip",
          "PointLightManip", "SpotLightManip", "Draggers (3)", "DirectionalLightDragger", "PointLightDragger",
          "SpotLightDragger"},
         "LightModel"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.typed);
        type(creator, c.typed);
        std::vector<std::string> lines = listLines(creator);
        std::vector<std::string> shown;
        for (const std::string &line : lines)
            shown.push_back(isTitle(line) ? line : typeName(line));
        std::vector<std::string> want = c.lines;
        // Compared as kinds and their types, in the list's order of kinds.
        std::sort(shown.begin(), shown.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown, want);
        // One is chosen, ready for Return.
        EXPECT_EQ(typeName(selectedLine(creator)), c.chosen);
        EXPECT_TRUE(XtIsSensitive(part(creator, "createButton")));
    }
    type(creator, "cube");
    // The info text names the chosen type and the type it derives from.
    EXPECT_EQ(labelOf(part(creator, "info")), "Cube, a kind of Shape");

    type(creator, "light");
    screenshot(XtParent(creator->getDialog()), "nodecreator_light");
    // When nothing matches, the list is empty, "Create" goes insensitive again and the label
    // quotes the typed text.
    type(creator, "nosuchnode");
    EXPECT_TRUE(listLines(creator).empty());
    EXPECT_FALSE(XtIsSensitive(part(creator, "createButton")));
    EXPECT_EQ(labelOf(part(creator, "info")), "No node type's name holds \"nosuchnode\"");
    type(creator, "");
    EXPECT_EQ(listLines(creator).size(), all);
    // Filtering and choosing alone never deliver a node.
    EXPECT_TRUE(delivered.nodes.empty());
    XtDestroyWidget(XtParent(parent));
    settle();
}

TEST(NodeCreator, HandsOverANewNodeOfTheChosenType)
{
    Widget parent = openParent();
    Delivered delivered;
    NodeCreator *creator = new NodeCreator(parent, Delivered::cb, &delivered);
    settle();

    // Found by typing, made with Return.
    motif::typeText(part(creator, "filter"), "qvline");
    EXPECT_EQ(motif::textOf(part(creator, "filter")), "qvline");
    motif::pressKey(part(creator, "filter"), "Return");
    ASSERT_EQ(delivered.nodes.size(), 1u);
    EXPECT_EQ(delivered.nodes[0]->getTypeId(), qvLine::getClassTypeId());
    // The callback's reference is the only one.
    EXPECT_EQ(delivered.nodes[0]->getRefCount(), 1);

    // Or chosen with the arrow keys, which pass over the kinds' titles and
    // stop at the ends, and made with "Create".
    type(creator, "tion");
    std::vector<std::string> types;
    for (const std::string &line : listLines(creator))
        if (!isTitle(line))
            types.push_back(typeName(line));
    ASSERT_GE(types.size(), 3u);
    // Indices refer to type lines only, with titles skipped. From the first type, Down gives 1, Up
    // gives 0, Up again stays at 0 at the top end, then Down, Down gives 2.
    const char *keys[] = {"Down", "Up", "Up", "Down", "Down"};
    const int at[] = {1, 0, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        motif::pressKey(part(creator, "filter"), keys[i]);
        EXPECT_EQ(typeName(selectedLine(creator)), types[at[i]]) << i;
    }
    EXPECT_TRUE(motif::press(part(creator, "createButton")));
    ASSERT_EQ(delivered.nodes.size(), 2u);
    EXPECT_EQ(std::string(delivered.nodes[1]->getTypeId().getName().getString()), types[2]);
    // Unreferencing and popping the node here keeps the destructor from releasing it a second
    // time. It also means the Separator lands at index 1.
    delivered.nodes.back()->unref();
    delivered.nodes.pop_back();

    // A double click on a type makes one; on a kind's title, nothing.
    type(creator, "");
    doubleClick(creator, lineOf(creator, "Separator"));
    ASSERT_EQ(delivered.nodes.size(), 2u);
    EXPECT_EQ(delivered.nodes[1]->getTypeId(), SoSeparator::getClassTypeId());
    doubleClick(creator, 0);
    EXPECT_EQ(delivered.nodes.size(), 2u);
    // Each is a new node.
    doubleClick(creator, lineOf(creator, "Separator"));
    ASSERT_EQ(delivered.nodes.size(), 3u);
    // Two double clicks give two distinct node objects.
    EXPECT_NE(delivered.nodes[2], delivered.nodes[1]);

    // The other windows of the program listen while it is open.
    Widget viewerButton = XtNameToWidget(parent, "viewerButton");
    int clicks = 0;
    // Every activation of the viewer's button bumps the counter. A single press must count once
    // even while the creator is open.
    XtAddCallback(viewerButton, XmNactivateCallback, [](Widget, XtPointer n, XtPointer) { ++*(int *)n; }, &clicks);
    EXPECT_TRUE(motif::press(viewerButton));
    EXPECT_EQ(clicks, 1);

    // "Close" ends it.
    Widget shell = XtParent(creator->getDialog());
    EXPECT_TRUE(motif::press(part(creator, "closeButton")));
    settle();
    // After "Close" no creator form remains anywhere below the viewer shell.
    EXPECT_EQ(XtNameToWidget(XtParent(parent), "*nodeCreatorForm"), nullptr);
    (void)shell;

    // As does the window manager's close, or the parent going.
    creator = new NodeCreator(parent, Delivered::cb, &delivered);
    settle();
    shell = XtParent(creator->getDialog());
    // The window manager's close request must remove the creator's form just as "Close" does.
    motif::closeWindow(shell);
    EXPECT_EQ(XtNameToWidget(XtParent(parent), "*nodeCreatorForm"), nullptr);
    // This third creator is left open. Destroying the viewer shell must take it down without
    // delivering a node, so the count stays at 3.
    new NodeCreator(parent, Delivered::cb, &delivered);
    settle();
    XtDestroyWidget(XtParent(parent));
    settle();
    EXPECT_EQ(delivered.nodes.size(), 3u);
}

} // namespace

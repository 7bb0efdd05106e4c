// The display graph: icons for node occurrences with instances, group
// states kept across rebuilds, the layout's sizes and positions, the
// connecting lines, finding icons, the paste regions, the icon file and
// its fallback, the graph drawn in a real window, and the editors opened
// for an icon's node.
// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"
#include "TestSupport.h"
#include "TestWindow.h"

#include <Xt/FieldEditor.h>
#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>
#include <Xt/GraphViewer/IconLabel.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/nodes/SoSwitch.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <nodes/qvSuite.h>

#include <X11/Xlib.h>

namespace {

// Icon shapes of known size: a Cube node's icon is 1 wide, a Sphere
// node's 2 wide; the type names under them are narrower than that.
const char *const kTestIcons = R"(#Inventor V2.1 ascii
Separator {
    Separator { Label { label "Cube" } Cube { width 1 height 1 depth 1 } }
    Separator { Label { label "Sphere" } Cube { width 2 height 1 depth 1 } }
    Separator { Label { label "Group" } Cube { width 1 height 0.5 depth 1 } }
    Separator { Label { label "Closed" } Cube { width 1 height 0.5 depth 1 } }
    Separator { Label { label "Instance" } Sphere { radius 0.5 } }
    Separator { Label { label "NotAKnownType" } Cone { } }
    Separator { Label { label "LateNode" } Cylinder { radius 1.5 height 0.5 } }
    Separator { Label { label "a label of something else" } Cube { } }
}
)";

const float EPS = 1e-4f;

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
}

// A node type registered only after the icon file is read.
class LateNode : public SoNode {
    SO_NODE_HEADER(LateNode);

  public:
    static void initClass()
    {
        if (getClassTypeId().isBad())
            SO_NODE_INIT_CLASS(LateNode, SoNode, "Node");
    }
    LateNode() { SO_NODE_CONSTRUCTOR(LateNode); }
};
SO_NODE_SOURCE(LateNode);

class DisplayGraphTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        qvTestInit();
        iconDir = makeTempDir();
        writeFile(iconDir + "/nodalIcons.iv", kTestIcons);
    }

    void SetUp() override
    {
        setenv("IV_GRAPH_DIR", iconDir.c_str(), 1);
        testing::internal::CaptureStderr();
        bool read = DisplayGraph::reloadIcons();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read) << err;
        ASSERT_EQ(std::string(DisplayGraph::getIconFileName().getString()), iconDir + "/nodalIcons.iv");
        // Unknown type names and other texts are passed over quietly.
        EXPECT_EQ(err, "");
    }

    void TearDown() override
    {
        graphs.clear();
        unsetenv("IV_GRAPH_DIR");
    }

    // Reads the one node of a scene text and keeps it for the test.
    SoNode *scene(const std::string &text)
    {
        std::string full = "#Inventor V2.1 ascii\n" + text;
        SoInput in;
        in.setBuffer((void *)full.c_str(), full.size());
        SoNode *top = nullptr;
        EXPECT_TRUE(SoDB::read(&in, top) && top != nullptr) << text;
        if (top == nullptr)
            return nullptr;
        keep.push_back(top);
        top->ref();
        return top;
    }

    DisplayGraph *graph(SoNode *sceneRoot, DisplayGraph *previous = nullptr)
    {
        graphs.emplace_back(new DisplayGraph(sceneRoot));
        DisplayGraph *g = graphs.back().get();
        g->build(previous);
        return g;
    }

    ~DisplayGraphTest() override
    {
        graphs.clear();
        for (SoNode *n : keep)
            n->unref();
    }

    static std::string iconDir;
    std::vector<SoNode *> keep;
    std::vector<std::unique_ptr<DisplayGraph>> graphs;
};
std::string DisplayGraphTest::iconDir;

int segmentCount(DisplayGraph *g)
{
    return g->getLineSet()->coordIndex.getNum() / 3;
}

int expectedSegments(DisplayGraph *g)
{
    int shown = 0, forks = 0;
    for (int i = 0; i < g->getNumIcons(); ++i) {
        GraphIcon *icon = g->getIcon(i);
        if (icon->isHidden())
            continue;
        ++shown;
        if (icon->getState() == GraphIcon::NORMAL && icon->getNumChildren() >= 2)
            ++forks;
    }
    return shown - 1 + 2 * forks;
}

TEST_F(DisplayGraphTest, RepeatedNodesGetInstanceIconsWithoutChildren)
{
    struct Case {
        const char *scene;
        int icons;
        int instanceSlot, fullSlot;
    } cases[] = {
        // A, B, A: four icons; the second A is an instance icon.
        {"Separator { DEF A Cube { } Sphere { } USE A }", 4, 3, 1},
        // A group repeated: its children are counted and assigned once.
        {"Separator { DEF A Group { Cube { } Cube { } } Sphere { } USE A }", 6, 3, 1},
        // Nested repeats below a repeated group are not visited again.
        {"Separator { DEF A Separator { DEF C Cube { } USE C } USE A }", 5, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scene);
        DisplayGraph *g = graph(scene(c.scene));
        ASSERT_EQ(g->getNumIcons(), c.icons);
        GraphIcon *instance = g->getIcon(c.instanceSlot);
        GraphIcon *full = g->getIcon(c.fullSlot);
        EXPECT_EQ(instance->getInstanceOf(), full);
        EXPECT_EQ(instance->getNode(), full->getNode());
        EXPECT_EQ(instance->getNumChildren(), -1);
        EXPECT_FALSE(instance->isGroup());
        EXPECT_EQ(full->getInstanceOf(), nullptr);
        EXPECT_EQ(g->findIcon(full->getNode()), full);
        // The root icon is slot 0 with child index -1; the children of a
        // group follow one another.
        EXPECT_EQ(g->getRootIcon()->getChildIndex(), -1);
        GraphIcon *root = g->getRootIcon();
        for (int i = 0; i < root->getNumChildren(); ++i) {
            EXPECT_EQ(root->getChild(i), g->getIcon(1 + i));
            EXPECT_EQ(root->getChild(i)->getChildIndex(), i);
            EXPECT_EQ(root->getChild(i)->getParent(), root);
        }
        // The instance icon shows the instance shape.
        EXPECT_EQ(instance->getIconSwitch()->whichChild.getValue(), 2);
    }
}

TEST_F(DisplayGraphTest, RootThatIsNoGroupIsOneShownIconWithoutLines)
{
    DisplayGraph *g = graph(scene("Cube { }"));
    ASSERT_EQ(g->getNumIcons(), 1);
    EXPECT_EQ(g->getRootIcon()->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(g->getRootIcon()->getIconSwitch()->whichChild.getValue(), 0);
    EXPECT_EQ(g->getLineSet()->coordIndex.getNum(), 0);
    EXPECT_EQ(g->getLineCoords()->point.getNum(), 0);
}

TEST_F(DisplayGraphTest, GroupsOpenOneLevelOrAllTheWay)
{
    DisplayGraph *g = graph(scene("Separator { DEF G1 Group { DEF G2 Group { Cube { } } Cube { } } "
                                  "DEF G3 Group { Cube { } } Group { } }"));
    GraphIcon *root = g->getRootIcon();
    GraphIcon *g1 = root->getChild(0), *g2 = g1->getChild(0), *g3 = root->getChild(1);
    GraphIcon *empty = root->getChild(2);
    // Built: the root open, its group children closed, the rest hidden.
    EXPECT_EQ(root->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(g1->getState(), GraphIcon::CLOSED);
    EXPECT_EQ(g2->getState(), GraphIcon::HIDDEN);
    EXPECT_EQ(g2->getChild(0)->getState(), GraphIcon::HIDDEN);
    EXPECT_EQ(g1->getIconSwitch()->whichChild.getValue(), 1);
    EXPECT_EQ(g2->getIconSwitch()->whichChild.getValue(), SO_SWITCH_NONE);
    // An empty group cannot be closed.
    EXPECT_EQ(empty->getState(), GraphIcon::NORMAL);
    EXPECT_FALSE(empty->closeGroup());

    // Opening shows the children, groups closed, leaves shown.
    EXPECT_TRUE(g1->openGroup(FALSE));
    EXPECT_EQ(g2->getState(), GraphIcon::CLOSED);
    EXPECT_EQ(g1->getChild(1)->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(g2->getChild(0)->getState(), GraphIcon::HIDDEN);
    EXPECT_FALSE(g1->openGroup(FALSE));

    // Open all: the whole subtree.
    EXPECT_TRUE(root->openGroup(TRUE));
    for (int i = 0; i < g->getNumIcons(); ++i)
        EXPECT_EQ(g->getIcon(i)->getState(), GraphIcon::NORMAL) << i;
    EXPECT_FALSE(root->openGroup(TRUE));

    // Close, toggle, hide and show.
    EXPECT_TRUE(g1->closeGroup());
    EXPECT_FALSE(g1->closeGroup());
    EXPECT_EQ(g2->getState(), GraphIcon::HIDDEN);
    EXPECT_TRUE(g1->toggleGroup());
    EXPECT_EQ(g1->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(g2->getState(), GraphIcon::CLOSED);
    EXPECT_TRUE(g1->toggleGroup());
    EXPECT_EQ(g1->getState(), GraphIcon::CLOSED);
    EXPECT_TRUE(g3->hide());
    EXPECT_FALSE(g3->toggleGroup());
    EXPECT_EQ(g3->getState(), GraphIcon::HIDDEN);
    EXPECT_TRUE(g3->show());
    EXPECT_EQ(g3->getState(), GraphIcon::NORMAL);
    // A leaf given CLOSED is shown.
    EXPECT_EQ(g3->getChild(0)->getState(), GraphIcon::NORMAL);
}

TEST_F(DisplayGraphTest, ChildrenRowAddsWidthsAndSpacing)
{
    DisplayGraph *g = graph(scene("Separator { Cube { } Sphere { } }"));
    GraphIcon *root = g->getRootIcon();
    GraphIcon *a = root->getChild(0), *b = root->getChild(1);
    ASSERT_NEAR(a->getSize()[0], 1.0f, EPS);
    ASSERT_NEAR(b->getSize()[0], 2.0f, EPS);
    EXPECT_EQ(g->getSpacing(), SbVec2f(1, 1));
    // The row: 1 + 1 + 2 = 4 wide; the second centre 2.5 right of the
    // first; the row starts at the left edge of the root's subgraph box.
    EXPECT_NEAR(root->getSubgraphSize()[0], 4.0f, EPS);
    EXPECT_NEAR(b->getPosition()[0] - a->getPosition()[0], 2.5f, EPS);
    EXPECT_NEAR(a->getPosition()[0], -1.5f, EPS);
    // Heights: the children's top one spacing below the root's bottom;
    // the subgraph as tall as both rows and the gap.
    EXPECT_NEAR(root->getPosition()[1], 0.0f, EPS);
    const float childTop = -(root->getSize()[1] + 1.0f);
    EXPECT_NEAR(a->getPosition()[1], childTop, EPS);
    EXPECT_NEAR(b->getPosition()[1], childTop, EPS);
    EXPECT_NEAR(root->getSubgraphSize()[1],
                root->getSize()[1] + 1.0f + std::max(a->getSize()[1], b->getSize()[1]), EPS);
    // The shape's top edge sits at the icon's y.
    EXPECT_NEAR(a->getTopOffset(), 0.5f, EPS);

    // A single child hangs straight below its parent; a closed group
    // counts only itself.
    g = graph(scene("Separator { Separator { Sphere { } } }"));
    GraphIcon *only = g->getRootIcon()->getChild(0);
    EXPECT_NEAR(only->getPosition()[0], 0.0f, EPS);
    EXPECT_EQ(only->getState(), GraphIcon::CLOSED);
    EXPECT_NEAR(only->getSubgraphSize()[0], only->getSize()[0], EPS);
    only->openGroup(FALSE);
    g->update();
    EXPECT_NEAR(only->getSubgraphSize()[0], 2.0f, EPS);
    EXPECT_NEAR(only->getChild(0)->getPosition()[0], 0.0f, EPS);
}

TEST_F(DisplayGraphTest, LinesHaveOneSegmentPerShownChildAndTwoPerFork)
{
    struct Case {
        const char *scene;
        bool openAll;
        int segments;
    } cases[] = {
        {"Cube { }", false, 0},
        {"Separator { }", false, 0},
        {"Separator { Cube { } }", false, 1},
        {"Separator { Cube { } Sphere { } }", false, 4},
        {"Separator { Cube { } Group { Cube { } Cube { } } Sphere { } }", false, 5},
        {"Separator { Cube { } Group { Cube { } Cube { } } Sphere { } }", true, 9},
        {"Separator { Group { Group { Cube { } } } }", true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scene);
        DisplayGraph *g = graph(scene(c.scene));
        if (c.openAll) {
            g->getRootIcon()->openGroup(TRUE);
            g->update();
        }
        EXPECT_EQ(segmentCount(g), c.segments);
        EXPECT_EQ(expectedSegments(g), c.segments);
        EXPECT_EQ(g->getLineCoords()->point.getNum(), 2 * c.segments);
        const int32_t *index = g->getLineSet()->coordIndex.getValues(0);
        for (int k = 0; k < c.segments; ++k) {
            EXPECT_EQ(index[3 * k], 2 * k);
            EXPECT_EQ(index[3 * k + 1], 2 * k + 1);
            EXPECT_EQ(index[3 * k + 2], -1);
        }
    }

    // The fork's pieces: stem, bar at half a spacing below the parent,
    // drops to each child's top, all at z = 0.
    DisplayGraph *g = graph(scene("Separator { Cube { } Sphere { } }"));
    GraphIcon *root = g->getRootIcon(), *a = root->getChild(0), *b = root->getChild(1);
    const SbVec3f *p = g->getLineCoords()->point.getValues(0);
    const float bottom = -root->getSize()[1], bar = bottom - 0.5f;
    EXPECT_EQ(p[0], SbVec3f(0, bottom, 0));
    EXPECT_EQ(p[1], SbVec3f(0, bar, 0));
    EXPECT_EQ(p[2], SbVec3f(a->getPosition()[0], bar, 0));
    EXPECT_EQ(p[3], SbVec3f(b->getPosition()[0], bar, 0));
    EXPECT_EQ(p[4], SbVec3f(a->getPosition()[0], bar, 0));
    EXPECT_EQ(p[5], SbVec3f(a->getPosition()[0], a->getPosition()[1], 0));
    // Closing the root empties the line set.
    root->closeGroup();
    g->update();
    EXPECT_EQ(segmentCount(g), 0);
}

TEST_F(DisplayGraphTest, PasteLocationsFromTheRegionsAroundIcons)
{
    DisplayGraph *g = graph(scene("Separator { Cube { } Sphere { } Group { Cube { } } }"));
    GraphIcon *root = g->getRootIcon();
    GraphIcon *a = root->getChild(0), *b = root->getChild(1), *group = root->getChild(2);
    const float ax = a->getPosition()[0], bx = b->getPosition()[0], gx = group->getPosition()[0];
    const float rowTop = a->getPosition()[1];
    const float aMid = rowTop - a->getSize()[1] / 2;
    const float gBottom = rowTop - group->getSize()[1];

    struct Case {
        const char *what;
        float x, y;
        bool found;
        GraphIcon *parent;
        int index;
        float xLoc, yLoc;
    } cases[] = {
        {"left half of the first child", ax - 0.2f, aMid, true, root, 0, ax - 1.0f, aMid},
        {"right half of the first child", ax + 0.2f, aMid, true, root, 1, (ax + bx) / 2, aMid},
        {"gap before the second child", bx - 1.1f, aMid, true, root, 1, (ax + bx) / 2,
         rowTop - b->getSize()[1] / 2},
        {"left half of the second child", bx - 0.5f, aMid, true, root, 1, (ax + bx) / 2,
         rowTop - b->getSize()[1] / 2},
        {"the closed group itself", gx, rowTop - 0.1f, true, group, 1, gx, gBottom - 1.0f},
        {"band below the closed group", gx, gBottom - 0.5f, true, group, 1, gx, gBottom - 1.0f},
        {"gap right of the last child", gx + group->getSize()[0] / 2 + 0.3f,
         rowTop - group->getSize()[1] / 2, true, root, 3,
         gx + 0.5f * (group->getSubgraphSize()[0] + 1.0f), rowTop - group->getSize()[1] / 2},
        {"the open root: appended after its last child", 0.0f, -0.1f, true, root, 3,
         gx + 0.5f * (group->getSubgraphSize()[0] + 1.0f), rowTop - group->getSize()[1] / 2},
        {"nothing: far off", 40.0f, 40.0f, false, nullptr, 0, 0, 0},
        {"nothing: between the rows", ax, rowTop + 0.5f, false, nullptr, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GraphIcon *parent = nullptr;
        int index = -7;
        float xLoc = 0, yLoc = 0;
        ASSERT_EQ(g->getPasteLocation(c.x, c.y, parent, index, xLoc, yLoc), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(index, c.index);
        EXPECT_NEAR(xLoc, c.xLoc, EPS);
        EXPECT_NEAR(yLoc, c.yLoc, EPS);
    }

    // The root leaf has no parent to paste into.
    DisplayGraph *leaf = graph(scene("Cube { }"));
    GraphIcon *parent = nullptr;
    int index = 0;
    float xLoc, yLoc;
    EXPECT_FALSE(leaf->getPasteLocation(0, -0.2f, parent, index, xLoc, yLoc));
    // An empty group root takes the node below it.
    DisplayGraph *empty = graph(scene("Separator { }"));
    GraphIcon *emptyRoot = empty->getRootIcon();
    const float bottom = -emptyRoot->getSize()[1];
    ASSERT_TRUE(empty->getPasteLocation(0, bottom - 0.5f, parent, index, xLoc, yLoc));
    EXPECT_EQ(parent, emptyRoot);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(yLoc, bottom - 1.0f, EPS);
}

TEST_F(DisplayGraphTest, RebuildKeepsOpenAndClosedGroups)
{
    SoNode *root = scene("Separator { DEF G1 Group { DEF G2 Group { Cube { } } Cube { } } "
                         "DEF G3 Group { Cube { } } }");
    DisplayGraph *first = graph(root);
    GraphIcon *g1 = first->getRootIcon()->getChild(0);
    g1->openGroup(FALSE);
    g1->getChild(0)->openGroup(FALSE);
    first->update();

    // An edit: a node in front of everything moves every child index.
    ((SoGroup *)root)->insertChild(new SoSphere, 0);
    DisplayGraph *second = graph(root, first);
    GraphIcon *r = second->getRootIcon();
    ASSERT_EQ(r->getNumChildren(), 3);
    EXPECT_EQ(r->getChild(1)->getState(), GraphIcon::NORMAL);             // G1
    EXPECT_EQ(r->getChild(1)->getChild(0)->getState(), GraphIcon::NORMAL); // G2
    EXPECT_EQ(r->getChild(1)->getChild(0)->getChild(0)->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(r->getChild(2)->getState(), GraphIcon::CLOSED); // G3
    EXPECT_EQ(segmentCount(second), expectedSegments(second));

    // A closed root stays closed, its descendants hidden, also the ones
    // that were open inside it.
    r->closeGroup();
    second->update();
    DisplayGraph *third = graph(root, second);
    EXPECT_EQ(third->getRootIcon()->getState(), GraphIcon::CLOSED);
    for (int i = 1; i < third->getNumIcons(); ++i)
        EXPECT_EQ(third->getIcon(i)->getState(), GraphIcon::HIDDEN) << i;
    EXPECT_EQ(segmentCount(third), 0);
}

TEST_F(DisplayGraphTest, ScenePathOpensGroupsAndSwapsInstances)
{
    SoNode *root = scene("Separator { DEF G1 Group { DEF G2 Group { DEF C Cube { } } } USE G1 }");
    DisplayGraph *g = graph(root);
    GraphIcon *r = g->getRootIcon();
    GraphIcon *first = r->getChild(0), *second = r->getChild(1);
    ASSERT_EQ(second->getInstanceOf(), first);
    SoNode *g1 = first->getNode();
    SoNode *g2 = ((SoGroup *)g1)->getChild(0);
    SoNode *cube = ((SoGroup *)g2)->getChild(0);

    // Through the first occurrence: G1 and G2 are opened.
    SoPath *path = new SoPath(root);
    path->ref();
    path->append(0);
    path->append(0);
    path->append(0);
    GraphIcon *found = g->findFromScenePath(path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getNode(), cube);
    EXPECT_FALSE(found->isHidden());
    EXPECT_EQ(first->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(first->getChild(0)->getState(), GraphIcon::NORMAL);
    path->unref();

    // Through the second: it becomes the full icon and takes the children.
    path = new SoPath(root);
    path->ref();
    path->append(1);
    path->append(0);
    found = g->findFromScenePath(path);
    path->unref();
    EXPECT_EQ(found->getNode(), g2);
    EXPECT_FALSE(found->isHidden());
    EXPECT_EQ(found->getParent(), second);
    EXPECT_EQ(second->getInstanceOf(), nullptr);
    EXPECT_EQ(first->getInstanceOf(), second);
    EXPECT_EQ(first->getNumChildren(), -1);
    EXPECT_EQ(second->getNumChildren(), 1);
    EXPECT_EQ(g->findIcon(g1), second);
    EXPECT_EQ(first->getIconSwitch()->whichChild.getValue(), 2);
    EXPECT_EQ(segmentCount(g), expectedSegments(g));

    // A path that leaves the tree (the scene changed, the graph was not
    // rebuilt): the message, and the icon reached.
    SoCube *extra = new SoCube;
    ((SoGroup *)g2)->addChild(extra);
    path = new SoPath(root);
    path->ref();
    path->append(1);
    path->append(0);
    path->append(1);
    testing::internal::CaptureStderr();
    found = g->findFromScenePath(path);
    std::string err = testing::internal::GetCapturedStderr();
    path->unref();
    ((SoGroup *)g2)->removeChild(extra);
    EXPECT_NE(err.find("Yipes! bad path in findFromScenePath()"), std::string::npos) << err;
    EXPECT_EQ(found->getNode(), g2);

    // A path from another root.
    SoSeparator *other = new SoSeparator;
    path = new SoPath(other);
    path->ref();
    testing::internal::CaptureStderr();
    found = g->findFromScenePath(path);
    err = testing::internal::GetCapturedStderr();
    path->unref();
    EXPECT_NE(err.find("Yipes! bad path in findFromScenePath()"), std::string::npos);
    EXPECT_EQ(found, r);
}

TEST_F(DisplayGraphTest, InstanceLineAndSwap)
{
    // C's first occurrence is inside a closed group; the root's C is an
    // instance icon.
    DisplayGraph *g = graph(scene("Separator { Group { DEF C Cube { } } USE C }"));
    GraphIcon *r = g->getRootIcon();
    GraphIcon *group = r->getChild(0), *full = group->getChild(0), *instance = r->getChild(1);
    ASSERT_EQ(instance->getInstanceOf(), full);
    ASSERT_TRUE(full->isHidden());

    // Showing the line makes the full icon visible.
    EXPECT_TRUE(g->toggleInstance(instance));
    EXPECT_EQ(g->getInstanceShown(), instance);
    EXPECT_EQ(group->getState(), GraphIcon::NORMAL);
    EXPECT_FALSE(full->isHidden());
    EXPECT_EQ(g->getInstanceSwitch()->whichChild.getValue(), 0);
    const SbVec3f *p = g->getInstanceCoords()->point.getValues(0);
    const SbVec3f from(instance->getPosition()[0], instance->getPosition()[1] - instance->getSize()[1] / 2, 0);
    const SbVec3f to(full->getPosition()[0], full->getPosition()[1] - full->getSize()[1] / 2, 0);
    EXPECT_TRUE(p[0].equals(from, EPS));
    EXPECT_TRUE(p[3].equals(to, EPS));
    EXPECT_TRUE(p[1].equals(SbVec3f(from[0] + 0.2f * (to[0] - from[0]), from[1] + 0.2f * (to[1] - from[1]), 3), EPS));
    EXPECT_TRUE(p[2].equals(SbVec3f(from[0] + 0.8f * (to[0] - from[0]), from[1] + 0.8f * (to[1] - from[1]), 3), EPS));

    // Closing the group hides the full icon and with it the line.
    group->closeGroup();
    g->update();
    EXPECT_EQ(g->getInstanceShown(), nullptr);
    EXPECT_EQ(g->getInstanceSwitch()->whichChild.getValue(), SO_SWITCH_NONE);

    // Toggled twice: shown, then hidden.
    EXPECT_TRUE(g->toggleInstance(instance));
    EXPECT_TRUE(g->toggleInstance(instance));
    EXPECT_EQ(g->getInstanceShown(), nullptr);
    EXPECT_EQ(g->getInstanceSwitch()->whichChild.getValue(), SO_SWITCH_NONE);
    EXPECT_FALSE(g->toggleInstance(group)); // no instance icon

    // Swap while the line is shown: the line now belongs to the old full
    // icon, which has become the instance.
    g->toggleInstance(instance);
    g->swapInstance(instance);
    EXPECT_EQ(instance->getInstanceOf(), nullptr);
    EXPECT_EQ(full->getInstanceOf(), instance);
    EXPECT_EQ(g->getInstanceShown(), full);
    EXPECT_EQ(instance->getIconSwitch()->whichChild.getValue(), 0);
    EXPECT_EQ(full->getIconSwitch()->whichChild.getValue(), 2);
    EXPECT_EQ(g->findIcon(instance->getNode()), instance);
}

TEST_F(DisplayGraphTest, SwapMovesChildrenAndKeepsWhatIsShown)
{
    DisplayGraph *g = graph(scene("Separator { Group { DEF G Group { Cube { } Cube { } } } "
                                  "USE G USE G }"));
    GraphIcon *r = g->getRootIcon();
    GraphIcon *full = r->getChild(0)->getChild(0);
    GraphIcon *a = r->getChild(1), *b = r->getChild(2);
    ASSERT_TRUE(full->isHidden());
    GraphIcon *kids = full->getChild(0);
    g->swapInstance(a);
    // The hidden place stays hidden; the shown one is the group, closed.
    EXPECT_TRUE(full->isHidden());
    EXPECT_EQ(full->getNumChildren(), -1);
    EXPECT_EQ(a->getNumChildren(), 2);
    EXPECT_EQ(a->getChild(0), kids);
    EXPECT_EQ(kids->getParent(), a);
    EXPECT_EQ(a->getState(), GraphIcon::CLOSED);
    EXPECT_TRUE(kids[0].isHidden());
    // Every other instance points at the new full icon.
    EXPECT_EQ(b->getInstanceOf(), a);
    EXPECT_EQ(full->getInstanceOf(), a);
    EXPECT_EQ(segmentCount(g), expectedSegments(g));

    // Swapping with a shown full icon opens the new one.
    g->swapInstance(b);
    EXPECT_EQ(b->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(kids[0].getState(), GraphIcon::NORMAL);
    EXPECT_EQ(kids[0].getParent(), b);
    EXPECT_EQ(a->getState(), GraphIcon::NORMAL);
    EXPECT_EQ(a->getInstanceOf(), b);
    EXPECT_EQ(full->getInstanceOf(), b);
    // The scene path of a moved child runs through its new parent.
    SoPath *path = kids[1].getScenePath();
    ASSERT_NE(path, nullptr);
    path->ref();
    EXPECT_EQ(path->getLength(), 3);
    EXPECT_EQ(path->getIndex(1), 2);
    EXPECT_EQ(path->getIndex(2), 1);
    path->unref();
}

TEST_F(DisplayGraphTest, FindsIconsFromPickedPathsAndPathsToIcons)
{
    DisplayGraph *g = graph(scene("Separator { Cube { } Sphere { } }"));
    SoSeparator *display = new SoSeparator;
    display->ref();
    display->addChild(new SoOrthographicCamera);
    display->addChild(g->getRoot());
    GraphIcon *b = g->getRootIcon()->getChild(1);

    SoPath *path = g->findPathToIcon(display, b);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->getHead(), display);
    EXPECT_EQ(path->getTail(), b->getIconRoot());
    EXPECT_EQ(path->getNode(1), g->getRoot());
    // A path picked below the icon root finds the icon.
    path->append(b->getIconSwitch());
    EXPECT_EQ(g->find(path), b);
    path->unref();
    path = g->findPathToIcon(g->getRoot(), g->getRootIcon());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->getLength(), 2);
    EXPECT_EQ(g->find(path), g->getRootIcon());
    path->unref();

    // A path outside every icon finds none.
    SoPath *outside = new SoPath(display);
    outside->ref();
    outside->append(0);
    EXPECT_EQ(g->find(outside), nullptr);
    outside->unref();

    // No path from a node the graph is not under.
    SoSeparator *stranger = new SoSeparator;
    stranger->ref();
    testing::internal::CaptureStderr();
    EXPECT_EQ(g->findPathToIcon(stranger, b), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Yow! Can't find path to node!"), std::string::npos) << err;
    stranger->unref();
    display->unref();
}

TEST_F(DisplayGraphTest, ShapesComeFromTheFileByTypeOrAncestor)
{
    // Separator has no shape of its own: Group's, its ancestor's.
    EXPECT_EQ(DisplayGraph::findIconGraph(SoSeparator::getClassTypeId()),
              DisplayGraph::findIconGraph(SoGroup::getClassTypeId()));
    EXPECT_NE(DisplayGraph::findIconGraph(SoCube::getClassTypeId()),
              DisplayGraph::findIconGraph(SoSphere::getClassTypeId()));
    // Types without a shape in the file or an ancestor's get the plain one.
    SoNode *plain = DisplayGraph::findIconGraph(SoCoordinate3::getClassTypeId());
    EXPECT_EQ(plain, DisplayGraph::findIconGraph(SoDirectionalLight::getClassTypeId()));
    // A type registered after the file was read still finds its shape.
    LateNode::initClass();
    SoNode *late = DisplayGraph::findIconGraph(LateNode::getClassTypeId());
    EXPECT_NE(late, plain);
    // The shape is the group that holds the label.
    SoSearchAction search;
    search.setType(SoLabel::getClassTypeId());
    search.apply(late);
    ASSERT_NE(search.getPath(), nullptr);
    EXPECT_STREQ(((SoLabel *)search.getPath()->getTail())->label.getValue().getString(), "LateNode");
}

TEST_F(DisplayGraphTest, IconFileAfterABrokenOneIsUsedWithAMessage)
{
    std::string broken = makeTempDir();
    writeFile(broken + "/nodalIcons.iv", "#Inventor V2.1 ascii\nSeparator { Label { label \"Cube\" \n");
    std::string list = broken + ":" + iconDir;
    setenv("IV_GRAPH_DIR", list.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(DisplayGraph::reloadIcons());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(DisplayGraph::getIconFileName().getString()), iconDir + "/nodalIcons.iv");
    EXPECT_NE(err.find("Error reading " + broken + "/nodalIcons.iv"), std::string::npos) << err;
    EXPECT_NE(err.find("icons are read from " + iconDir + "/nodalIcons.iv"), std::string::npos) << err;
    EXPECT_EQ(countOccurrences(err, "\n"), 1) << err;

    // A file named directly in the list is read too.
    std::string direct = iconDir + "/nodalIcons.iv";
    setenv("IV_GRAPH_DIR", direct.c_str(), 1);
    EXPECT_TRUE(DisplayGraph::reloadIcons());
    EXPECT_EQ(std::string(DisplayGraph::getIconFileName().getString()), direct);
    std::vector<std::string> dirs = DisplayGraph::getIconSearchPath();
    ASSERT_FALSE(dirs.empty());
    EXPECT_EQ(dirs[0], direct);
}

// Without any icon file: one message naming where it looked, plain icons,
// and the graph still builds. Run in a child process whose library is a
// copy in a fresh directory, so that the build tree's icon file is not
// beside it.
TEST(DisplayGraphIconFile, MissingFileGivesMessageAndPlainIcons)
{
    if (std::getenv("QV_DISPLAYGRAPH_CHILD") != nullptr) {
        qvTestInit();
        testing::internal::CaptureStderr();
        SoSeparator *root = readSceneString("#Inventor V2.1 ascii\nSeparator { Cube { } Group { Cube { } } }");
        ASSERT_NE(root, nullptr);
        root->ref();
        DisplayGraph g(root);
        SoSeparator *display = g.build(nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        std::fputs(err.c_str(), stderr);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(g.getNumIcons(), 4);
        EXPECT_EQ(DisplayGraph::getIconFileName().getLength(), 0);
        EXPECT_NE(std::string(DisplayGraph::getIconFileProblem().getString()).find("Can't open nodalIcons.iv"),
                  std::string::npos);
        // Plain shapes: every type the same one.
        EXPECT_EQ(DisplayGraph::findIconGraph(SoCube::getClassTypeId()),
                  DisplayGraph::findIconGraph(SoGroup::getClassTypeId()));
        EXPECT_GT(g.getRootIcon()->getSize()[0], 0.5f);
        root->unref();
        return;
    }
    if (access(QV_INSTALLED_ICONS, F_OK) == 0)
        GTEST_SKIP() << "an installed icon file is found first: " << QV_INSTALLED_ICONS;
    std::string dir = makeTempDir();
    std::string work = makeTempDir();
    ASSERT_EQ(runProgram("mkdir -p '" + dir + "/lib' && cp '" + std::string(QV_BINARY_DIR) + "/lib/qvSuite.so" + "' '" +
                         dir + "/lib/'").status,
              0);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string command = "cd '" + work + "' && env -u IV_GRAPH_DIR QV_DISPLAYGRAPH_CHILD=1 LD_LIBRARY_PATH='" +
                                dir + "/lib' '" + self +
                                "' --gtest_filter=DisplayGraphIconFile.MissingFileGivesMessageAndPlainIcons";
    ProgramResult child = runProgram(command);
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    EXPECT_EQ(countOccurrences(child.err, "WARNING!"), 1) << child.err;
    EXPECT_NE(child.err.find("Can't open nodalIcons.iv (looked in "), std::string::npos) << child.err;
    EXPECT_NE(child.err.find(dir + "/lib/"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("the graph shows plain icons"), std::string::npos) << child.err;
    // The copied library is the one the child used.
    EXPECT_EQ(child.err.find(std::string(QV_BINARY_DIR) + "/lib"), std::string::npos) << child.err;
}

void enableDepthTestCB(void *, SoAction *action)
{
    if (action->isOfType(SoGLRenderAction::getClassTypeId()))
        glEnable(GL_DEPTH_TEST);
}

// The graph as drawn: the project's icon file, an orthographic camera
// over the whole graph, a light from the front, a black background.
class DisplayGraphPicture : public testing::Test {
  protected:
    static void SetUpTestSuite() { qvTestInit(); }

    void SetUp() override
    {
        unsetenv("IV_GRAPH_DIR");
        testing::internal::CaptureStderr();
        DisplayGraph::reloadIcons();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(DisplayGraph::getIconFileName().getLength(), 0) << err;
        EXPECT_EQ(err, "");
    }

    // Renders the graph; world (x, y) maps to pixels through toPixel.
    void render(TestWindow &window, DisplayGraph *g)
    {
        GraphIcon *root = g->getRootIcon();
        const SbVec2f extent = root->getSubgraphSize();
        const float aspect = (float)window.getWidth() / window.getHeight();
        viewHeight = std::max(extent[1], extent[0] / aspect) * 1.05f + 0.4f;
        center.setValue(0, -extent[1] / 2);
        SoSeparator *scene = new SoSeparator;
        scene->ref();
        // As the viewers' render areas do.
        SoCallback *depth = new SoCallback;
        depth->setCallback(enableDepthTestCB);
        scene->addChild(depth);
        SoOrthographicCamera *camera = new SoOrthographicCamera;
        camera->position.setValue(center[0], center[1], 20);
        camera->height = viewHeight;
        camera->nearDistance = 1;
        camera->farDistance = 40;
        scene->addChild(camera);
        SoDirectionalLight *light = new SoDirectionalLight;
        light->direction.setValue(-0.3f, -0.4f, -1);
        scene->addChild(light);
        scene->addChild(g->getRoot());
        window.render(scene);
        scene->unref();
    }

    SbVec2f toPixel(const TestWindow &window, float x, float y) const
    {
        const float unit = window.getHeight() / viewHeight;
        return SbVec2f(window.getWidth() / 2.0f + (x - center[0]) * unit,
                       window.getHeight() / 2.0f + (y - center[1]) * unit);
    }

    void save(const TestWindow &window, const std::string &name)
    {
        if (std::getenv("QV_SAVE_PICTURES") != nullptr)
            window.savePPM(name + ".ppm");
    }

    float viewHeight = 1;
    SbVec2f center;
};

bool isLineGrey(const TestWindow::Pixel &p)
{
    return p.r == p.g && p.g == p.b && p.r > 150 && p.r < 230;
}

TEST_F(DisplayGraphPicture, ExampleScenesShowIconsLinesAndTypeNames)
{
    // One window: the icons' parts are shared, and so are the display
    // lists the scene library makes of them for its one cache context.
    TestWindow window(900, 420);
    ASSERT_TRUE(window.isOpen());
    for (const char *name : {"line", "spectrogram", "timectrl", "sound"}) {
        SCOPED_TRACE(name);
        // The time panel of timectrl.iv says it has no window to open.
        testing::internal::CaptureStderr();
        SoSeparator *root = readSceneFile(sourcePath(std::string("examples/") + name + ".iv"));
        testing::internal::GetCapturedStderr();
        ASSERT_NE(root, nullptr);
        root->ref();
        {
            DisplayGraph g(root);
            g.build(nullptr);
            GraphIcon *top = g.getRootIcon();
            // The scene's own top separator, opened one level more.
            GraphIcon *open = top->getNumChildren() > 0 ? top->getChild(top->getNumChildren() - 1) : top;
            open->openGroup(FALSE);
            g.update();
            render(window, &g);
            save(window, std::string("displaygraph_") + name);

            // Each shown icon: its shape drawn in the upper part of its box.
            int shown = 0;
            for (int i = 0; i < g.getNumIcons(); ++i) {
                GraphIcon *icon = g.getIcon(i);
                if (icon->isHidden())
                    continue;
                ++shown;
                const float x = icon->getPosition()[0], top = icon->getPosition()[1];
                const SbVec2f low = toPixel(window, x - icon->getSize()[0] / 2, top - 0.6f);
                const SbVec2f high = toPixel(window, x + icon->getSize()[0] / 2, top);
                int lit = 0;
                for (int y = (int)low[1]; y <= (int)high[1]; ++y)
                    for (int x = (int)low[0]; x <= (int)high[0]; ++x)
                        if (!(window.at(x, y) == TestWindow::Pixel{0, 0, 0, 255}))
                            ++lit;
                EXPECT_GT(lit, 15) << icon->getNode()->getTypeId().getName().getString();
            }
            EXPECT_GT(shown, 3);

            // The lines: the stem under every open group with children.
            int stems = 0;
            for (int i = 0; i < g.getNumIcons(); ++i) {
                GraphIcon *icon = g.getIcon(i);
                if (icon->getState() != GraphIcon::NORMAL || icon->getNumChildren() <= 0)
                    continue;
                const float x = icon->getPosition()[0];
                const float bottom = icon->getPosition()[1] - icon->getSize()[1];
                const SbVec2f mid = toPixel(window, x, bottom - 0.25f);
                int grey = 0;
                for (int dx = -2; dx <= 2; ++dx)
                    if (isLineGrey(window.at((int)mid[0] + dx, (int)mid[1])))
                        ++grey;
                EXPECT_GT(grey, 0) << "stem of icon " << i;
                ++stems;
            }
            EXPECT_GE(stems, 1);
        }
        root->unref();
    }
}

} // namespace

namespace {

// Runs of light pixels along a row: letters, where the font draws them
// apart.
int lightRuns(const TestWindow &window, int y)
{
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < window.getWidth(); ++x) {
        TestWindow::Pixel p = window.at(x, y);
        bool light = p.r > 150 && p.g > 150 && p.b > 120;
        if (light && !inside)
            ++runs;
        inside = light;
    }
    return runs;
}

// The type name under an icon is drawn letter by letter (the scene
// library's own text drops letters or draws a block on some drivers).
TEST_F(DisplayGraphPicture, TypeNamesAreDrawnLetterByLetter)
{
    SoNode *camera = new SoPerspectiveCamera;
    camera->ref();
    {
        DisplayGraph g(camera);
        g.build(nullptr);
        TestWindow window(400, 400);
        ASSERT_TRUE(window.isOpen());
        render(window, &g);
        save(window, "displaygraph_label");
        ASSERT_EQ(IconLabel::splitLines("PerspectiveCamera"),
                  (std::vector<std::string>{"Perspective", "Camera"}));
        // The lowest two text lines of the icon's box.
        GraphIcon *icon = g.getRootIcon();
        const float bottom = icon->getPosition()[1] - icon->getSize()[1];
        const float lh = IconLabel::getLineHeight();
        struct Line {
            float from, to;
            int letters;
        } lines[] = {{bottom + lh, bottom + 2 * lh, 11}, {bottom, bottom + lh, 6}};
        for (const Line &line : lines) {
            int best = 0, lit = 0, area = 0;
            const int y0 = (int)toPixel(window, 0, line.from)[1], y1 = (int)toPixel(window, 0, line.to)[1];
            for (int y = y0; y <= y1; ++y) {
                best = std::max(best, lightRuns(window, y));
                for (int x = 0; x < window.getWidth(); ++x) {
                    TestWindow::Pixel p = window.at(x, y);
                    if (p.r > 150)
                        ++lit;
                }
            }
            // Most letters stand apart in some row; no block of light.
            EXPECT_GE(best, line.letters - 3) << line.letters;
            EXPECT_LE(best, 3 * line.letters) << line.letters;
            const SbVec2f left = toPixel(window, -icon->getSize()[0] / 2, 0);
            const SbVec2f right = toPixel(window, icon->getSize()[0] / 2, 0);
            area = (int)((right[0] - left[0]) * (y1 - y0 + 1));
            EXPECT_GT(lit, area / 20);
            EXPECT_LT(lit, area / 2);
        }
    }
    camera->unref();
}

// Types the icon file draws, in rows for the pictures.
const std::vector<std::vector<const char *>> kIconRows = {
    {"Group", "Separator", "TransformSeparator", "Selection", "Switch", "LOD", "Array", "MultipleCopy",
     "File"},
    {"Cube", "Sphere", "Cone", "Cylinder", "FaceSet", "IndexedFaceSet", "TriangleStripSet",
     "QuadMesh", "LineSet", "IndexedLineSet", "PointSet", "NurbsCurve", "Text2", "Text3"},
    {"Material", "BaseColor", "PackedColor", "MaterialBinding", "NormalBinding", "Texture2",
     "TextureCoordinate2", "Texture2Transform", "Coordinate3", "Coordinate4", "Normal", "DrawStyle",
     "LightModel", "Complexity"},
    {"ShapeHints", "Font", "PickStyle", "Environment", "Info", "Label", "Callback", "EventCallback",
     "ClipPlane", "Transform", "Translation", "Rotation", "RotationXYZ", "Scale"},
    {"MatrixTransform", "ResetTransform", "Units", "PerspectiveCamera", "OrthographicCamera",
     "DirectionalLight", "PointLight", "SpotLight", "qvSuite", "qvTime", "qvAudio", "qvTimeCtrlUI"},
    {"qvData1RFloat", "qvData1NFloat", "qvData1RFloatFile", "qvData1Marks", "qvData1MarksFile",
     "qvData2RNFloat", "qvData2RNFloatFile", "qvLine", "qvSurface", "qvNormal"},
};

TEST_F(DisplayGraphPicture, IconRowsOfEveryKind)
{
    TestWindow window(1200, 260);
    ASSERT_TRUE(window.isOpen());
    int row = 0;
    for (const std::vector<const char *> &names : kIconRows) {
        SoSeparator *root = new SoSeparator;
        root->ref();
        for (const char *name : names) {
            // Some types come with the interaction or Xt libraries only.
            SoType type = SoType::fromName(name);
            if (type.isBad())
                continue;
            ASSERT_TRUE(type.canCreateInstance()) << name;
            // The time panel says it has no window to open.
            testing::internal::CaptureStderr();
            root->addChild((SoNode *)type.createInstance());
            testing::internal::GetCapturedStderr();
        }
        {
            DisplayGraph g(root);
            g.build(nullptr);
            render(window, &g);
            save(window, "displaygraph_icons" + std::to_string(row++));
        }
        root->unref();
    }
}

} // namespace

namespace {

Widget xtTopLevel() { return motif::topLevel("test_displaygraph"); }

// Titles of this process's shown top-level windows.
std::vector<std::string> shownWindowTitles()
{
    std::vector<std::string> titles;
    Display *display = SoXt::getDisplay();
    XSync(display, False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Windows of other programs on the display are not ours to count.
        if (XtWindowToWidget(display, children[i]) == nullptr)
            continue;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            titles.push_back(name);
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return titles;
}

int countTitle(const std::string &title)
{
    std::vector<std::string> titles = shownWindowTitles();
    return (int)std::count(titles.begin(), titles.end(), title);
}

using motif::closeWindow;

// Sends the window manager's close to the shown window of that title.
bool closeWindowTitled(const std::string &title)
{
    Display *display = SoXt::getDisplay();
    XSync(display, False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        char *name = nullptr;
        if (XtWindowToWidget(display, children[i]) != nullptr &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &name) && name != nullptr) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    if (found == 0)
        return false;
    Widget shell = XtWindowToWidget(display, found);
    if (shell == nullptr)
        return false;
    closeWindow(shell);
    return true;
}

// Field display: the field editor for most nodes, one a node, kept across
// rebuilds of the graph; the scene library's editors for transforms,
// materials and directional lights.
TEST(DisplayGraphFields, FieldEditorFollowsTheGraphAndClosesCleanly)
{
    xtTopLevel();
    SoSeparator *root = readSceneString("#Inventor V2.1 ascii\nSeparator { DrawStyle { } Group { } }");
    ASSERT_NE(root, nullptr);
    root->ref();
    DisplayGraph *first = new DisplayGraph(root);
    first->build(nullptr);
    GraphIcon *style = first->getRootIcon()->getChild(0);
    style->showFields();
    motif::settle();
    ASSERT_TRUE(style->areFieldsShown());
    FieldEditor *editor = style->getFieldEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getNode(), style->getNode());
    EXPECT_EQ(countTitle("DrawStyle"), 1);
    // A second request shows the same editor.
    style->showFields();
    motif::settle();
    EXPECT_EQ(style->getFieldEditor(), editor);
    EXPECT_EQ(countTitle("DrawStyle"), 1);
    // A node without fields opens nothing.
    GraphIcon *group = first->getRootIcon()->getChild(1);
    group->showFields();
    EXPECT_FALSE(group->areFieldsShown());

    // The rebuilt graph takes the open editor over; the old one goes.
    ((SoGroup *)root)->insertChild(new SoCube, 0);
    DisplayGraph *second = new DisplayGraph(root);
    second->build(first);
    delete first;
    GraphIcon *moved = second->getRootIcon()->getChild(1);
    EXPECT_TRUE(moved->areFieldsShown());
    EXPECT_EQ(moved->getFieldEditor(), editor);
    // Closing the window tells the icon of the graph that stands now.
    closeWindow(editor->getShellWidget());
    EXPECT_FALSE(moved->areFieldsShown());
    EXPECT_EQ(moved->getFieldEditor(), nullptr);
    EXPECT_EQ(countTitle("DrawStyle"), 0);

    // A graph deleted while its editor is open: the editor closes later
    // without calling back into it.
    moved->showFields();
    editor = moved->getFieldEditor();
    ASSERT_NE(editor, nullptr);
    motif::settle();
    delete second;
    closeWindow(editor->getShellWidget());
    EXPECT_EQ(countTitle("DrawStyle"), 0);
    root->unref();
}

TEST(DisplayGraphFields, SceneLibraryEditorsForTransformAndMaterial)
{
    xtTopLevel();
    SoSeparator *root = readSceneString("#Inventor V2.1 ascii\n"
                                        "Separator { Transform { } Material { } "
                                        "Separator { DEF M Material { } } USE M }");
    ASSERT_NE(root, nullptr);
    root->ref();
    {
        DisplayGraph g(root);
        g.build(nullptr);
        GraphIcon *r = g.getRootIcon();
        const size_t before = shownWindowTitles().size();
        for (int i = 0; i < 2; ++i) {
            r->getChild(i)->showFields();
            motif::settle();
            // The scene library's editors keep no field-editor state.
            EXPECT_FALSE(r->getChild(i)->areFieldsShown()) << i;
            EXPECT_EQ(r->getChild(i)->getFieldEditor(), nullptr);
        }
        EXPECT_EQ(shownWindowTitles().size(), before + 2);
        EXPECT_EQ(countTitle("Transform Editor"), 1);
        EXPECT_EQ(countTitle("Material Editor"), 1);
        // One editor a node: asking again opens no further window, also
        // from an instance icon of the node; another material has its own.
        r->getChild(1)->showFields();
        GraphIcon *inner = r->getChild(2);
        inner->openGroup(FALSE);
        g.update();
        inner->getChild(0)->showFields();
        r->getChild(3)->showFields();
        motif::settle();
        EXPECT_EQ(countTitle("Material Editor"), 2);
        EXPECT_EQ(shownWindowTitles().size(), before + 3);
        // Closed, an editor goes; asked for again, it comes back.
        ASSERT_TRUE(closeWindowTitled("Transform Editor"));
        EXPECT_EQ(countTitle("Transform Editor"), 0);
        r->getChild(0)->showFields();
        motif::settle();
        EXPECT_EQ(countTitle("Transform Editor"), 1);
        for (const char *title : {"Transform Editor", "Material Editor", "Material Editor"})
            EXPECT_TRUE(closeWindowTitled(title)) << title;
        EXPECT_EQ(shownWindowTitles().size(), before);
    }
    root->unref();
}

// The directional-light editor follows the light through a path from the
// scene's root; where the scene no longer holds the light there, the field
// editor serves. The scene library's light manipulator deletes one of its
// projectors as another type (a mismatch of sizes the address sanitizer
// reports), so this runs in a child process that lets that one check be.
TEST(DisplayGraphFields, DirectionalLightEditorFollowsAPath)
{
    if (std::getenv("QV_DISPLAYGRAPH_CHILD") == nullptr) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = '\0';
        ProgramResult child = runProgram(
            "QV_DISPLAYGRAPH_CHILD=1 ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 '" +
            std::string(self) + "' --gtest_filter=DisplayGraphFields.DirectionalLightEditorFollowsAPath");
        EXPECT_EQ(child.status, 0) << child.out << child.err;
        EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out << child.err;
        return;
    }
    xtTopLevel();
    SoSeparator *root =
        readSceneString("#Inventor V2.1 ascii\nSeparator { Group { DirectionalLight { } } DirectionalLight { } }");
    ASSERT_NE(root, nullptr);
    root->ref();
    {
        DisplayGraph g(root);
        g.build(nullptr);
        GraphIcon *r = g.getRootIcon();
        GraphIcon *group = r->getChild(0);
        group->openGroup(FALSE);
        g.update();
        GraphIcon *light = group->getChild(0);
        light->showFields();
        motif::settle();
        EXPECT_FALSE(light->areFieldsShown());
        EXPECT_EQ(countTitle("Dir Light Editor"), 1);
        light->showFields();
        motif::settle();
        EXPECT_EQ(countTitle("Dir Light Editor"), 1);
        EXPECT_TRUE(closeWindowTitled("Dir Light Editor"));
        EXPECT_EQ(countTitle("Dir Light Editor"), 0);

        // The second light taken out of the scene behind the graph's back.
        GraphIcon *gone = r->getChild(1);
        root->removeChild(1);
        EXPECT_EQ(gone->getScenePath(), nullptr);
        gone->showFields();
        motif::settle();
        EXPECT_EQ(countTitle("Dir Light Editor"), 0);
        EXPECT_TRUE(gone->areFieldsShown());
        ASSERT_NE(gone->getFieldEditor(), nullptr);
        closeWindow(gone->getFieldEditor()->getShellWidget());
        EXPECT_FALSE(gone->areFieldsShown());
    }
    root->unref();
}

} // namespace

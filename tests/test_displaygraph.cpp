// The display graph: icons for node occurrences with instances, group
// states kept across rebuilds, the layout's sizes and positions, the
// connecting lines, finding icons, the paste regions, the icon file and
// its fallback, and the graph drawn in a real window.
#include "TestSupport.h"
#include "TestWindow.h"

#include <gtest/gtest.h>

#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>
#include <Xt/GraphViewer/IconLabel.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/nodes/SoSwitch.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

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

} // namespace

// Time to make the display graph of a scene: counting and assigning the
// icons (the constructor), building the display scene with its first
// layout and lines (build), and laying out again with every group open
// (openGroup(TRUE) on the root, then update), for balanced scenes of
// about 100 and 10 000 nodes with shared instances.
//
//   bench_displaygraph [runs]
//
// Each scene is a tree of groups, ten children a group, with shapes and
// properties as leaves; every group also holds the scene's one shared
// material and a second reference to its first child, so a third of the
// icons are instance icons. The icon file is the project's own. Medians
// of the runs (default 9) are reported; no window is needed.
#include "TestSupport.h"

#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTransform.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

const int kFanout = 10;

SoNode *makeLeaf(int i)
{
    switch (i % 5) {
    case 0:
        return new SoCube;
    case 1:
        return new SoTransform;
    case 2:
        return new SoCoordinate3;
    case 3:
        return new SoSphere;
    default:
        return new SoDrawStyle;
    }
}

// A balanced tree of exactly n new nodes below and including its root.
SoNode *makeTree(int n, SoMaterial *shared, int &leafCount)
{
    if (n == 1)
        return makeLeaf(leafCount++);
    SoGroup *group = (n % 2 == 0) ? (SoGroup *)new SoSeparator : new SoGroup;
    int rest = n - 1;
    const int children = std::min(kFanout, rest);
    for (int c = 0; c < children; ++c) {
        const int size = rest / (children - c);
        rest -= size;
        group->addChild(makeTree(size, shared, leafCount));
    }
    group->addChild(shared);
    group->addChild(group->getChild(0));
    return group;
}

int countNodes(SoNode *node, std::unordered_set<SoNode *> &seen)
{
    if (!seen.insert(node).second)
        return 0;
    int n = 1;
    if (node->isOfType(SoGroup::getClassTypeId()))
        for (int i = 0; i < ((SoGroup *)node)->getNumChildren(); ++i)
            n += countNodes(((SoGroup *)node)->getChild(i), seen);
    return n;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(int target, int runs)
{
    SoMaterial *shared = new SoMaterial;
    int leaves = 0;
    SoNode *scene = makeTree(target - 1, shared, leaves);
    SoSeparator *root = new SoSeparator;
    root->ref();
    root->addChild(shared);
    root->addChild(scene);
    std::unordered_set<SoNode *> seen;
    const int nodes = countNodes(root, seen);

    std::vector<double> construct, build, openAll, total;
    int icons = 0, instances = 0, segments = 0;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        DisplayGraph *graph = new DisplayGraph(root);
        auto t1 = std::chrono::steady_clock::now();
        SoSeparator *display = graph->build(nullptr);
        display->ref();
        auto t2 = std::chrono::steady_clock::now();
        graph->getRootIcon()->openGroup(TRUE);
        graph->update();
        auto t3 = std::chrono::steady_clock::now();
        construct.push_back(seconds(t0, t1));
        build.push_back(seconds(t1, t2));
        openAll.push_back(seconds(t2, t3));
        total.push_back(seconds(t0, t3));
        icons = graph->getNumIcons();
        instances = 0;
        for (int i = 0; i < icons; ++i)
            if (graph->getIcon(i)->isInstance())
                ++instances;
        segments = graph->getLineSet()->coordIndex.getNum() / 3;
        display->unref();
        delete graph;
    }
    std::printf("%6d nodes, %6d icons (%5d instances), %6d line segments open:"
                "  construct %7.2f ms  build %7.2f ms  open all + layout %7.2f ms  total %7.2f ms\n",
                nodes, icons, instances, segments, 1e3 * median(construct), 1e3 * median(build),
                1e3 * median(openAll), 1e3 * median(total));
    root->unref();
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    qvTestInit();
    // Shapes, type names and sizes are made once a process, at the first
    // graph; that first graph is timed apart.
    {
        auto t0 = std::chrono::steady_clock::now();
        SoCube *cube = new SoCube;
        cube->ref();
        DisplayGraph first(cube);
        first.build(nullptr);
        auto t1 = std::chrono::steady_clock::now();
        std::printf("icon file %s, first graph of the process %.2f ms\n",
                    DisplayGraph::getIconFileName().getString(), 1e3 * seconds(t0, t1));
        cube->unref();
    }
    std::printf("medians of %d runs\n", runs);
    run(100, runs);
    run(10000, runs);
    return 0;
}

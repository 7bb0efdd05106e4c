// Selecting a node in the graph viewer and redrawing its window, for a
// scene of 10 000 node occurrences (a balanced tree whose leaves are
// shared instances of four nodes) against the same for 100.
//
// Two kinds of selection are timed, each followed by a drawing of the
// window that is waited for:
//   shown    - a node whose icon is already on view;
//   revealed - a leaf inside closed groups, opened on the way (a new
//              layout of the display graph).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_graphviewer [rounds]
#include "TestSupport.h"

#include <Xt/GraphViewer.h>
#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <GL/gl.h>
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A tree of n node occurrences filled breadth first, each group with up
// to `branching` children; the leaves are the four shared nodes in turn.
SoSeparator *balancedTree(int n, int branching)
{
    SoNode *shared[4] = {new SoMaterial, new SoCube, new SoSphere, new SoCone};
    int groups = (n - 1 + branching - 1) / branching;
    std::vector<SoSeparator *> made;
    made.push_back(new SoSeparator);
    for (int i = 1; i < n; ++i) {
        SoSeparator *parent = made[(size_t)(i - 1) / branching];
        if (i < groups) {
            SoSeparator *group = new SoSeparator;
            made.push_back(group);
            parent->addChild(group);
        } else {
            parent->addChild(shared[i % 4]);
        }
    }
    return made[0];
}

void settle()
{
    XtAppContext app = SoXt::getAppContext();
    for (int i = 0; i < 5; ++i) {
        XSync(SoXt::getDisplay(), False);
        while (XtAppPending(app) & (XtIMXEvent | XtIMTimer))
            XtAppProcessEvent(app, XtIMXEvent | XtIMTimer);
        SoDB::getSensorManager()->processDelayQueue(TRUE);
        usleep(2000);
    }
}

// A path from the root down the first children to depth, then child k.
SoPath *pathTo(SoSeparator *root, const std::vector<int> &indices)
{
    SoPath *path = new SoPath(root);
    path->ref();
    for (int i : indices)
        path->append(i);
    return path;
}

struct Timing {
    double median = 0, worst = 0;
};

Timing summarize(std::vector<double> ms)
{
    Timing t;
    if (ms.empty())
        return t;
    std::sort(ms.begin(), ms.end());
    t.median = ms[ms.size() / 2];
    t.worst = ms.back();
    return t;
}

// Selects along each path and draws; milliseconds per selection.
Timing selectAndDraw(GraphViewer *viewer, SoSeparator *root, const std::vector<std::vector<int>> &paths)
{
    std::vector<double> ms;
    for (const std::vector<int> &indices : paths) {
        SoPath *path = pathTo(root, indices);
        Clock::time_point start = Clock::now();
        viewer->select(path);
        viewer->render();
        glFinish();
        XSync(SoXt::getDisplay(), False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        path->unref();
        if (viewer->getSelectedIcon() == nullptr)
            std::fprintf(stderr, "nothing selected\n");
    }
    return summarize(ms);
}

struct Row {
    int occurrences;
    int icons;
    Timing shown, revealed;
    long highlighted; // red pixels of the selection's box after the last drawing
};

// The red pixels of the box around the selection, read from the window.
long highlightPixels(GraphViewer *viewer)
{
    Display *d = SoXt::getDisplay();
    Window w = viewer->getNormalWindow();
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return -1;
    XImage *image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    long n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += (XGetPixel(image, x, y) & 0xffffff) == 0xff0000;
    XDestroyImage(image);
    return n;
}

Row run(Widget top, int n, int branching, int rounds)
{
    Widget shell = XtVaCreatePopupShell("bench", topLevelShellWidgetClass, top, XmNwidth, 800,
                                        XmNheight, 700, NULL);
    GraphViewer *viewer = new GraphViewer(shell);
    viewer->show();
    XtPopup(shell, XtGrabNone);
    SoSeparator *root = balancedTree(n, branching);
    root->ref();
    viewer->setSceneGraph(root);
    settle();

    Row row;
    row.occurrences = n;
    row.icons = viewer->getCurrentDisplayGraph()->getNumIcons();
    // The root's children are on view: select them in turn.
    std::vector<std::vector<int>> shown, revealed;
    for (int r = 0; r < rounds; ++r)
        shown.push_back({r % root->getNumChildren()});
    row.shown = selectAndDraw(viewer, root, shown);
    // Leaves deep down, each below groups not yet opened.
    for (int r = 0; r < rounds; ++r) {
        std::vector<int> indices;
        SoNode *node = root;
        int k = r;
        while (node->isOfType(SoSeparator::getClassTypeId()) && ((SoSeparator *)node)->getNumChildren() > 0) {
            SoSeparator *group = (SoSeparator *)node;
            int i = (k * 7 + 3) % group->getNumChildren();
            k = k / 2 + 1;
            indices.push_back(i);
            node = group->getChild(i);
        }
        revealed.push_back(indices);
    }
    row.revealed = selectAndDraw(viewer, root, revealed);
    row.highlighted = highlightPixels(viewer);

    delete viewer;
    XtDestroyWidget(shell);
    settle();
    root->unref();
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    Widget top = SoXt::init("bench_graphviewer", "Inventor");
    if (top == nullptr) {
        std::fprintf(stderr, "bench_graphviewer: no display\n");
        return 1;
    }
    Row small = run(top, 100, 4, rounds);
    Row large = run(top, 10000, 10, rounds);
    std::printf("select a node and redraw the graph window (ms, median / worst of %d)\n", rounds);
    std::printf("%12s %8s %20s %20s %12s\n", "occurrences", "icons", "shown", "revealed", "box pixels");
    for (const Row &r : {small, large})
        std::printf("%12d %8d %9.2f / %8.2f %9.2f / %8.2f %12ld\n", r.occurrences, r.icons, r.shown.median,
                    r.shown.worst, r.revealed.median, r.revealed.worst, r.highlighted);
    bool ok = large.shown.median < 50 && large.revealed.median < 50 && large.highlighted > 0;
    std::printf("10 000 occurrences under 50 ms, the selection drawn: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}

// Movie frames per second: the renderer (draw the scene in the 640 x 480
// render window, read it back, compress it to JPEG, write it) with the
// compression on its own thread and in turn with the drawing, against
// drawing the same frames in the same window without a movie, and against
// ffmpeg compressing the same frames, as raw 640 x 480 RGBA, to MJPEG
// (encode only) at the quality step whose output size is nearest ours.
//   bench_movie [scene.iv] [frames]      (under xvfb-run without a display)
#include "BenchTiming.h"
#include "TestSupport.h"

#include <Xt/qvRendererViewer.h>
#include <nodes/qvTime.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtRenderArea.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool finished = false;
void finishedCB(void *, qvRendererViewer *) { finished = true; }

long long fileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

const double START = 1.0;

// Seconds a render of the movie takes, less its start delay.
double renderMovie(qvRendererViewer *viewer, bool background)
{
    viewer->setEncodeInBackground(background);
    finished = false;
    double t0 = now();
    viewer->startRender();
    XtAppContext app = SoXt::getAppContext();
    while (!finished)
        XtAppProcessEvent(app, XtIMAll);
    return now() - t0 - 2.0;
}

// The time field the renderer drives: the first qvTime's, else realTime.
SoSFTime *timeField(SoNode *root)
{
    SoSearchAction search;
    search.setType(qvTime::getClassTypeId(), TRUE);
    search.apply(root);
    if (search.getPath() != nullptr)
        return &((qvTime *)search.getPath()->getTail())->time;
    return (SoSFTime *)SoDB::getGlobalField("realTime");
}

// Seconds drawing the frames' scene times in the render window takes,
// once each, without reading them back. The viewer's own window holds its
// picture meanwhile, as it does while rendering.
double drawOnly(qvRendererViewer *viewer, SoNode *root, int frames)
{
    viewer->setAutoRedraw(FALSE);
    SoXtRenderArea *area = viewer->getRenderArea();
    area->setBorder(FALSE);
    area->setAutoRedraw(FALSE);
    area->show();
    XtAppContext app = SoXt::getAppContext();
    for (int i = 0; i < 50; ++i) { // until the window is mapped
        XSync(SoXt::getDisplay(), False);
        while (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        usleep(10000);
    }
    SoSFTime *time = timeField(root);
    SoDB::enableRealTimeSensor(FALSE);
    double t0 = now();
    for (int k = 0; k < frames; ++k) {
        time->setValue(SbTime(START + k / 30.0));
        area->render();
        glFinish();
    }
    double t = now() - t0;
    SoDB::enableRealTimeSensor(TRUE);
    area->hide();
    viewer->setAutoRedraw(TRUE);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    std::string scene = argc > 1 ? argv[1] : std::string(QV_BINARY_DIR) + "/examples/demo/demo.iv";
    int frames = argc > 2 ? std::atoi(argv[2]) : 150;
    std::string dir = makeTempDir();
    std::string movie = dir + "/bench.mov", inTurn = dir + "/inturn.mov";

    Widget top = SoXt::init("bench_movie", "Inventor");
    qvRendererViewer *viewer = new qvRendererViewer(top, NULL, TRUE, SoXtFullViewer::BUILD_ALL,
                                                    SoXtViewer::BROWSER);
    // Files the scene names (its sound) are found beside it.
    std::string sceneDir = scene.find('/') != std::string::npos ? scene.substr(0, scene.rfind('/')) : ".";
    SoInput::addDirectoryFirst(sceneDir.c_str());
    SoSeparator *root = readSceneFile(scene);
    if (root == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", scene.c_str());
        return 1;
    }
    root->ref();
    viewer->setSceneGraph(root);
    viewer->setStartTime(SbTime(START));
    viewer->setLength(SbTime((frames - 1) / 30.0));
    viewer->setFinishCallback(finishedCB, nullptr);
    viewer->show();
    SoXt::show(top);

    // The diagnostics of every frame go to a file, not the terminal.
    std::string log = dir + "/render.log";
    int savedErr = dup(2);
    if (std::freopen(log.c_str(), "w", stderr) == nullptr)
        return 1;
    // The best of three rounds, taken in turn, so that a load on the
    // machine meanwhile weighs on none of the three alone.
    double sequential = 1e9, ours = 1e9, drawn = 1e9;
    for (int round = 0; round < 3; ++round) {
        viewer->setMovieName(inTurn.c_str());
        sequential = std::min(sequential, renderMovie(viewer, false));
        viewer->setMovieName(movie.c_str());
        ours = std::min(ours, renderMovie(viewer, true));
        drawn = std::min(drawn, drawOnly(viewer, root, frames));
    }
    std::fflush(stderr);
    dup2(savedErr, 2);
    if (!viewer->lastRenderSucceeded()) {
        std::fprintf(stderr, "the render failed; see %s\n", log.c_str());
        return 1;
    }

    // The same frames as raw RGBA for ffmpeg.
    std::string raw = dir + "/frames.rgba";
    timed("ffmpeg -v error -y -i '" + movie + "' -f rawvideo -pix_fmt rgba '" + raw + "'");
    long long rawBytes = fileSize(raw);
    int rawFrames = (int)(rawBytes / (640LL * 480 * 4));
    long long ourBytes = fileSize(movie);

    // The quality step nearest our size.
    int bestQ = 2;
    long long bestDiff = -1;
    for (int q = 2; q <= 10; ++q) {
        std::string out = dir + "/q.mov";
        timed("ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 640x480 -r 30 -i '" + raw +
              "' -frames:v 30 -c:v mjpeg -pix_fmt yuvj422p -q:v " + std::to_string(q) + " '" + out + "'");
        long long perFrame = fileSize(out) / 30;
        long long diff = std::llabs(perFrame - ourBytes / std::max(1, rawFrames));
        if (bestDiff < 0 || diff < bestDiff)
            bestDiff = diff, bestQ = q;
    }
    std::string encode = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 640x480 -r 30 -i '" + raw +
                         "' -c:v mjpeg -pix_fmt yuvj422p -q:v " + std::to_string(bestQ);
    // ffmpeg's own start (loading its libraries) is not encoding: the time
    // of a run that encodes one frame is taken off.
    double ffStart = timed(encode + " -frames:v 1 '" + dir + "/one.mov'");
    double ffAll = timed(encode + " '" + dir + "/ff.mov'") - ffStart;
    double ffOne = timed(encode + " -threads 1 '" + dir + "/ff1.mov'") - ffStart;

    std::printf("ffmpeg start (one frame): %.3f s, taken off its times\n", ffStart);
    std::printf("frames: %d (movie %lld bytes, %lld per frame; ffmpeg -q:v %d gives %lld per frame)\n",
                rawFrames, ourBytes, ourBytes / std::max(1, rawFrames), bestQ,
                fileSize(dir + "/ff.mov") / std::max(1, rawFrames));
    std::printf("drawing only (same frames and window, no movie):   %7.1f frames/s\n", rawFrames / drawn);
    std::printf("movie, compressed in turn with the drawing:         %7.1f frames/s   ratio to drawing only %.2f\n",
                rawFrames / sequential, drawn / sequential);
    std::printf("ours (movie, compressed while the next frame draws): %6.1f frames/s   ratio to drawing only %.2f\n",
                rawFrames / ours, drawn / ours);
    std::printf("ffmpeg (encode only, default threads):              %7.1f frames/s   ratio ours/ffmpeg %.2f\n",
                rawFrames / ffAll, ffAll / ours);
    std::printf("ffmpeg (encode only, one thread):                   %7.1f frames/s   ratio ours/ffmpeg %.2f\n",
                rawFrames / ffOne, ffOne / ours);
    std::printf("the two movies are %s\n",
                runProgram("cmp -s '" + movie + "' '" + inTurn + "'").status == 0 ? "byte for byte the same"
                                                                                 : "DIFFERENT");
    runProgram("rm -rf '" + dir + "'");
    return 0;
}

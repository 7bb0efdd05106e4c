// The renderer viewer driven through its buttons in a real window: "P"
// reads the parameters from the console, "R" renders, a second "R" while
// rendering is refused; frames compressed on the writer's thread or in
// turn with the drawing, and renders ended midway.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Xt/qvRendererViewer.h>

#include <elements/qvTimeElement.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

bool finished = false;
void finishedCB(void *, qvRendererViewer *) { finished = true; }

void runUntilFinished(double seconds)
{
    SbTime limit = SbTime::getTimeOfDay() + SbTime(seconds);
    XtAppContext app = SoXt::getAppContext();
    // The sensors run from Xt timers, so waiting for events never stalls.
    while (!finished && SbTime::getTimeOfDay() < limit)
        XtAppProcessEvent(app, XtIMAll);
}

// Handles what the X server has sent meanwhile (map and unmap notices).
void settle()
{
    XtAppContext app = SoXt::getAppContext();
    for (int i = 0; i < 30; ++i) {
        XSync(SoXt::getDisplay(), False);
        while (XtAppPending(app) & XtIMXEvent)
            XtAppProcessEvent(app, XtIMXEvent);
        usleep(10000);
    }
}

int frameCount(const std::string &path)
{
    std::string out = runProgram("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                                 "-of default=nw=1 '" + path + "'").out;
    size_t at = out.find("nb_read_frames=");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 15);
}

Widget topLevel()
{
    static Widget top = motif::topLevel("test_rendererviewer");
    return top;
}

TEST(RendererViewer, ButtonsSetParametersAndRender)
{
    Widget top = topLevel();
    ASSERT_NE(top, nullptr);
    qvRendererViewer *viewer = new qvRendererViewer(top, NULL, TRUE, SoXtFullViewer::BUILD_ALL,
                                                    SoXtViewer::BROWSER);
    SoSeparator *root = readSceneFile(sourcePath("tests/data/movie_moving.iv"));
    ASSERT_NE(root, nullptr);
    viewer->setSceneGraph(root);
    viewer->setFinishCallback(finishedCB, nullptr);
    viewer->show();
    SoXt::show(top);
    EXPECT_STREQ(viewer->getMovieName(), "test.mv");

    Widget r = XtNameToWidget(viewer->getAppPushButtonParent(), "R");
    Widget p = XtNameToWidget(viewer->getAppPushButtonParent(), "P");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(p, nullptr);

    // "P" on the console offers the values in force; it starts nothing.
    std::string dir = makeTempDir();
    std::string movie = dir + "/prompted.mv";
    auto prompt = [&](const std::string &answers) {
        {
            std::ofstream in(dir + "/answers");
            in << answers;
        }
        EXPECT_NE(std::freopen((dir + "/answers").c_str(), "r", stdin), nullptr);
        testing::internal::CaptureStdout();
        XtCallCallbacks(p, XmNactivateCallback, nullptr);
        return testing::internal::GetCapturedStdout();
    };
    viewer->setStartTime(SbTime(1.0));
    viewer->setLength(SbTime(2.0));
    viewer->setSpeed(0.5f);
    EXPECT_EQ(prompt("0.2\n0.2\n1\n" + movie + "\n"),
              "Input start [1],  length [2],  speed [0.5], and name of movie [\"test.mv\"]; Enter keeps a value\n"
              "start time [1]\t: length [2]\t: speed [0.5]\t: file name [test.mv]\t: ");
    EXPECT_FALSE(viewer->isRendering());
    EXPECT_STREQ(viewer->getMovieName(), movie.c_str());

    // Enter keeps a value; a value that is no number, or out of range, is
    // asked for again.
    EXPECT_EQ(prompt("\n\nabc\n-2\n\n\n"),
              "Input start [0.2],  length [0.2],  speed [1], and name of movie [\"" + movie +
                  "\"]; Enter keeps a value\n"
                  "start time [0.2]\t: length [0.2]\t: speed [1]\t:   'abc' is not a number above 0; Enter "
                  "keeps 1\nspeed [1]\t:   '-2' is not a number above 0; Enter keeps 1\nspeed [1]\t: "
                  "file name [" + movie + "]\t: ");
    // The input ending early keeps the rest.
    EXPECT_EQ(prompt("0.2\n"),
              "Input start [0.2],  length [0.2],  speed [1], and name of movie [\"" + movie +
                  "\"]; Enter keeps a value\nstart time [0.2]\t: length [0.2]\t: \n");
    EXPECT_STREQ(viewer->getMovieName(), movie.c_str());

    // "R" says what it does: the progress and the movie written.
    testing::internal::CaptureStderr();
    XtCallCallbacks(r, XmNactivateCallback, nullptr);
    EXPECT_TRUE(viewer->isRendering());
    XtCallCallbacks(r, XmNactivateCallback, nullptr);
    EXPECT_TRUE(prompt("5\n").empty()); // not while rendering
    runUntilFinished(30);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOccurrences(err, "a render is running; \"R\" ignored\n"), 1) << err;
    EXPECT_EQ(countOccurrences(err, "a render is running; \"P\" ignored\n"), 1) << err;
    EXPECT_NE(err.find("rendered frame 1 at scene time 0.200 s (0%)\nmovie written: " + movie + " (7 frames)\n"),
              std::string::npos) << err;
    ASSERT_TRUE(finished);
    EXPECT_FALSE(viewer->isRendering());
    settle();
    EXPECT_FALSE(viewer->getRenderArea()->isVisible());
    // 0.2 s to 0.4 s in steps of 1/30 s.
    EXPECT_EQ(frameCount(movie), 7);
    EXPECT_EQ(viewer->getMovieId(), nullptr);

    // The parameters stay for the next render.
    finished = false;
    std::remove(movie.c_str());
    XtCallCallbacks(r, XmNactivateCallback, nullptr);
    runUntilFinished(30);
    ASSERT_TRUE(finished);
    EXPECT_EQ(frameCount(movie), 7);
    runProgram("rm -rf '" + dir + "'");
}

// Drawings of the scene at render times (from 100 s on) while a render
// runs; each takes 50 ms, so the scene's clock ticks between frames.
struct DrawCount {
    qvRendererViewer *viewer = nullptr;
    int draws = 0;
};

void countDrawCB(void *data, SoAction *action)
{
    DrawCount *count = (DrawCount *)data;
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()) || !count->viewer->isRendering() ||
        qvTimeElement::getTime(action->getState()) < SbTime(100.0))
        return;
    ++count->draws;
    usleep(50000);
}

TEST(RendererViewer, EachFrameIsDrawnOnceWhileTheClockRuns)
{
    Widget top = topLevel();
    ASSERT_NE(top, nullptr);
    qvRendererViewer *viewer = new qvRendererViewer(top, NULL, TRUE, SoXtFullViewer::BUILD_ALL,
                                                    SoXtViewer::BROWSER);
    SoSeparator *root = readSceneString("#Inventor V2.1 ascii\n"
                                        "Separator { qvSuite {} qvTime { speed 1 } DEF COUNT Callback {} Cube {} }");
    ASSERT_NE(root, nullptr);
    root->ref();
    DrawCount count;
    count.viewer = viewer;
    ((SoCallback *)SoNode::getByName("COUNT"))->setCallback(countDrawCB, &count);
    std::string dir = makeTempDir();
    viewer->setSceneGraph(root);
    viewer->setStartTime(SbTime(100.0));
    viewer->setLength(SbTime(0.2));
    viewer->setMovieName((dir + "/clock.mv").c_str());
    finished = false;
    viewer->setFinishCallback(finishedCB, nullptr);
    viewer->show();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->startRender());
    runUntilFinished(30);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(frameCount(dir + "/clock.mv"), 7);
    EXPECT_EQ(count.draws, 7);
    runProgram("rm -rf '" + dir + "'");
}

// A render that cannot go on ends in a report, a running viewer and no
// movie file: a movie path that cannot be created, a render window that
// stops drawing.
TEST(RendererViewer, FailedRendersAreReportedAndTheViewerGoesOn)
{
    Widget top = topLevel();
    ASSERT_NE(top, nullptr);
    qvRendererViewer *viewer = new qvRendererViewer(top, NULL, TRUE, SoXtFullViewer::BUILD_ALL,
                                                    SoXtViewer::BROWSER);
    SoSeparator *root = readSceneFile(sourcePath("tests/data/movie_moving.iv"));
    ASSERT_NE(root, nullptr);
    viewer->setSceneGraph(root);
    viewer->setFinishCallback(finishedCB, nullptr);
    viewer->setLength(SbTime(0.1));
    viewer->show();
    SoXt::show(top);
    std::string dir = makeTempDir();

    viewer->setMovieName((dir + "/missing/x.mv").c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(viewer->startRender());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot create movie file '" + dir + "/missing/x.mv'"), std::string::npos) << err;
    EXPECT_NE(err.find("render of \"" + dir + "/missing/x.mv\" abandoned after 0 frames"),
              std::string::npos) << err;
    EXPECT_FALSE(viewer->isRendering());
    EXPECT_TRUE(viewer->isAutoRedraw());

    // The render window goes away once the render has started.
    const std::string movie = dir + "/gone.mv";
    viewer->setMovieName(movie.c_str());
    viewer->setFrameTimeout(SbTime(1.0));
    finished = false;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->startRender());
    XtUnrealizeWidget(viewer->getRenderArea()->getShellWidget());
    runUntilFinished(20);
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished) << err;
    EXPECT_FALSE(viewer->lastRenderSucceeded());
    EXPECT_NE(err.find("the render window drew no picture of frame 1 in 1 s; render of \"" + movie +
                       "\" abandoned after 0 frames, no movie written."),
              std::string::npos) << err;
    EXPECT_NE(runProgram("test -e '" + movie + "'").status, 0);
    EXPECT_FALSE(viewer->isRendering());

    // And the next render works.
    finished = false;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->startRender());
    runUntilFinished(30);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(viewer->lastRenderSucceeded());
    EXPECT_EQ(frameCount(movie), 4);
    runProgram("rm -rf '" + dir + "'");
}

// Runs the event loop for the given time.
void runFor(double seconds)
{
    SbTime limit = SbTime::getTimeOfDay() + SbTime(seconds);
    XtAppContext app = SoXt::getAppContext();
    while (SbTime::getTimeOfDay() < limit)
        XtAppProcessEvent(app, XtIMAll);
}

// A frame compressed and written on the writer's thread while the next is
// drawn gives the movie that compressing each frame in turn gives, byte
// for byte: picture only, and picture and sound.
TEST(RendererViewer, CompressingBesideTheDrawingWritesTheSameMovie)
{
    Widget top = topLevel();
    ASSERT_NE(top, nullptr);
    std::string dir = makeTempDir();
    ASSERT_EQ(runProgram("sox -n -r 22050 -c 1 -b 16 '" + dir + "/sine.wav' synth 3 sine 441 vol 0.5").status, 0);
    const std::string soundScene = dir + "/sound.iv";
    {
        std::ofstream out(soundScene);
        out << "#Inventor V2.1 ascii\nSeparator { qvSuite {} qvTime { speed 0 }\n"
               " OrthographicCamera { position 0 0 5 height 6 }\n"
               " qvData1RFloatFile { filename \"" << dir << "/sine.wav\" }\n"
               " qvLine { past 0.02 future 0.02 } qvAudio {} }\n";
    }
    struct Case {
        std::string scene;
        bool sound;
    };
    const Case cases[] = {{sourcePath("tests/data/movie_moving.iv"), false}, {soundScene, true}};
    for (const Case &c : cases) {
        qvRendererViewer *viewer = new qvRendererViewer(top, NULL, TRUE, SoXtFullViewer::BUILD_ALL,
                                                        SoXtViewer::BROWSER);
        SoSeparator *root = readSceneFile(c.scene);
        ASSERT_NE(root, nullptr);
        root->ref();
        viewer->setSceneGraph(root);
        viewer->setStartTime(SbTime(0.5));
        viewer->setLength(SbTime(1.0));
        viewer->setFinishCallback(finishedCB, nullptr);
        viewer->show();
        std::string movies[2];
        for (int background = 0; background < 2; ++background) {
            movies[background] = dir + (background ? "/beside.mov" : "/inturn.mov");
            viewer->setMovieName(movies[background].c_str());
            viewer->setEncodeInBackground(background);
            finished = false;
            testing::internal::CaptureStderr();
            ASSERT_TRUE(viewer->startRender());
            runUntilFinished(60);
            std::string err = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(finished) << err;
            EXPECT_TRUE(viewer->lastRenderSucceeded()) << err;
            EXPECT_EQ(frameCount(movies[background]), 31) << err;
        }
        EXPECT_EQ(runProgram("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + movies[1] + "'").out,
                  c.sound ? "video\naudio\n" : "video\n");
        const std::string inTurn = fileContents(movies[0]);
        EXPECT_GT(inTurn.size(), 31u * 1000);
        EXPECT_TRUE(inTurn == fileContents(movies[1])) << c.scene;
        delete viewer;
        root->unref();
    }
    runProgram("rm -rf '" + dir + "'");
}

// A render ended while frames are on their way to the writer: the render
// window gone (the render is abandoned, no movie stays), the viewer
// deleted. Neither hangs, and the viewer goes on with the next render.
TEST(RendererViewer, RendersEndedMidwayStopTheWriter)
{
    Widget top = topLevel();
    ASSERT_NE(top, nullptr);
    std::string dir = makeTempDir();
    SoSeparator *root = readSceneFile(sourcePath("tests/data/movie_moving.iv"));
    ASSERT_NE(root, nullptr);
    root->ref();

    qvRendererViewer *viewer = new qvRendererViewer(top, NULL, TRUE, SoXtFullViewer::BUILD_ALL,
                                                    SoXtViewer::BROWSER);
    viewer->setSceneGraph(root);
    viewer->setLength(SbTime(100.0));
    viewer->setFrameTimeout(SbTime(1.0));
    viewer->setFinishCallback(finishedCB, nullptr);
    viewer->show();
    const std::string movie = dir + "/gone.mv";
    viewer->setMovieName(movie.c_str());
    finished = false;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->startRender());
    runFor(2.8); // the start's 2 s, then frames
    ASSERT_TRUE(viewer->isRendering());
    XtUnrealizeWidget(viewer->getRenderArea()->getShellWidget());
    runUntilFinished(20);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished) << err;
    EXPECT_FALSE(viewer->lastRenderSucceeded());
    const std::string said = "in 1 s; render of \"" + movie + "\" abandoned after ";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_GT(std::atoi(err.c_str() + at + said.size()), 2) << err;
    EXPECT_NE(runProgram("test -e '" + movie + "'").status, 0);

    // The next render works, and the viewer goes away in the middle of it.
    finished = false;
    viewer->setLength(SbTime(0.2));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->startRender());
    runUntilFinished(30);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(frameCount(movie), 7);
    viewer->setLength(SbTime(100.0));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(viewer->startRender());
    runFor(2.8);
    EXPECT_TRUE(viewer->isRendering());
    delete viewer;
    testing::internal::GetCapturedStderr();
    root->unref();
    runProgram("rm -rf '" + dir + "'");
}

} // namespace

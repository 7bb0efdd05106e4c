// The small scene viewer as a user meets it: command-line errors, and the
// example scene shown and scrolling in its window until a signal ends it.
#include <gtest/gtest.h>

#include "ProgramWindow.h"
#include "TestSupport.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

struct Cli {
    std::string args;
    bool display; // run with the test's display, else without any
    int status;
    std::string out, err; // their beginnings
};

// qvview and the example player share their command line.
TEST(Qvview, HelpAndCommandLineErrorsOfTheSceneViewers)
{
    const std::string dir = makeTempDir();
    runProgram("mkdir '" + dir + "/folder.iv' && printf 'not a scene' > '" + dir + "/text.iv'");
    const std::string scene = sourcePath("examples/line.iv");
    for (const std::string program : {"qvview", "qvScenePlayer"}) {
        const std::string usage = "usage: " + program + " [Xt options] scene.iv\n";
        auto error = [&](const std::string &what) { return program + ": " + what + "\n" + usage; };
        const Cli cases[] = {
            {"-h", false, 0, usage, ""},
            {"--help", false, 0, usage, ""},
            {"-geometry 10x10 --help " + scene, false, 0, usage, ""},
            {"", false, 1, "", error("no scene file given")},
            {"-x " + scene, true, 1, "", error("unknown option -x")},
            {scene + " " + scene, true, 1, "", error("one scene file only, not 2")},
            {"/nonexistent/scene.iv", true, 1, "",
             program + ": cannot open scene file /nonexistent/scene.iv: No such file or directory\n"},
            {"'" + dir + "/folder.iv'", true, 1, "",
             program + ": cannot open scene file " + dir + "/folder.iv: Is a directory\n"},
            {"'" + dir + "/text.iv'", true, 1, "",
             program + ": cannot read scene file " + dir + "/text.iv: it is not an Inventor scene file"},
        };
        for (const Cli &c : cases) {
            ProgramResult r = runProgram((c.display ? "" : "env -u DISPLAY ") + binaryPath(program) + " " + c.args);
            EXPECT_EQ(r.status, c.status) << program << " " << c.args << "\n" << r.err;
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << program << " " << c.args << "\n" << r.out;
            if (c.out.empty()) {
                EXPECT_EQ(r.out, "") << program << " " << c.args;
            }
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << program << " " << c.args << "\n" << r.err;
            EXPECT_EQ(r.err.find("<stdin>"), std::string::npos) << program << " " << c.args << "\n" << r.err;
        }
        EXPECT_NE(runProgram(binaryPath(program) + " -h").out.find("  -h, --help   this text\n"), std::string::npos);
        // Files that crash the scene library's reader: refused with the
        // line and the reason, and nothing else said.
        for (const char *hostile : {"long_first_line.iv", "long_number.iv", "long_type_name.iv", "binary_blanks.iv",
                                    "use_at_end.iv", "engine_input.iv", "packedcolor_input.iv", "image_size.iv"}) {
            const std::string path = sourcePath(std::string("tests/data/hostile/") + hostile);
            ProgramResult r = runProgram(binaryPath(program) + " '" + path + "'");
            EXPECT_EQ(r.status, 1) << program << " " << hostile << "\n" << r.err;
            EXPECT_EQ(r.err.rfind(program + ": cannot read scene file " + path + ": line ", 0), 0u)
                << program << " " << hostile << "\n" << r.err;
            EXPECT_EQ(countOccurrences(r.err, "\n"), 1) << r.err;
        }
    }
    runProgram("rm -rf '" + dir + "'");
}

// The viewer showing a scene, under the title it gives its window.
struct Viewer : ProgramWindow {
    explicit Viewer(const std::string &scene)
        // Placed clear of the movie renderer's windows, which other tests
        // may show on the same display at the same time.
        : ProgramWindow({binaryPath("qvview"), "-geometry", "400x300+860+40", scene},
                        "qvview: " + scene)
    {
    }
};

const auto countPixels = ProgramWindow::countPixels;

TEST(Qvview, ShowsTheExampleScrollingAndStopsOnSignal)
{
    Viewer viewer(sourcePath("examples/line.iv"));
    ASSERT_TRUE(viewer.hasDisplay());
    ASSERT_GT(viewer.getPid(), 0);
    unsigned long w = viewer.waitForWindow(20);
    ASSERT_NE(w, 0u) << "no viewer window; exit status " << viewer.getStatus();
    std::vector<unsigned long> first = viewer.grabWhenShown(w, 0x00ffff, 200, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::vector<unsigned long> second = viewer.grabWhenShown(w, 0xffff00, 200, 20);
    ASSERT_FALSE(first.empty());
    // Both series are on screen: the yellow sine and the cyan series.
    EXPECT_GT(countPixels(first, 0xffff00), 200u);
    EXPECT_GT(countPixels(first, 0x00ffff), 200u);
    EXPECT_GT(countPixels(second, 0xffff00), 200u);
    EXPECT_NE(first, second) << "the picture does not move";

    int status = viewer.stop(SIGTERM, 10);
    ASSERT_TRUE(viewer.hasExited());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Qvview, ReadsSceneWithoutKitNodeAndEndsOnClose)
{
    std::string dir = makeTempDir();
    std::string path = dir + "/nokit.iv";
    std::ofstream(path) << "#Inventor V2.1 ascii\n"
                           "Separator { LightModel { model BASE_COLOR } BaseColor { rgb 1 1 0 }"
                           " qvTime { time 1 } qvData1RFloat { interval 0.1 data [ 0, 1, 0, 1, 0 ] }"
                           " qvLine { past 1 future 1 } }\n";
    Viewer viewer(path);
    ASSERT_GT(viewer.getPid(), 0);
    unsigned long w = viewer.waitForWindow(20);
    ASSERT_NE(w, 0u) << "no viewer window; exit status " << viewer.getStatus();
    EXPECT_GT(countPixels(viewer.grabWhenShown(w, 0xffff00, 20, 20), 0xffff00), 20u);
    viewer.close(w);
    int status = viewer.stop(0, 10);
    ASSERT_TRUE(viewer.hasExited());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::remove(path.c_str());
    std::remove(dir.c_str());
}

} // namespace

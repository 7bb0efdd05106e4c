// The scene viewer program: its file reader's explanations, and the
// program itself under Xvfb: its command line, what it prints, the scene
// and the environment file it shows, and how it ends.
#include "ProgramWindow.h"
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "XTestUser.h"

#include <Xt/MyFileRead.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A red cube at the origin, drawn in its base colour.
const char *const kScene = "#Inventor V2.1 ascii\n"
                           "Separator {\n"
                           "  LightModel { model BASE_COLOR }\n"
                           "  BaseColor { rgb 1 0 0 }\n"
                           "  Cube {}\n"
                           "}\n";

// The texts' first lines, as the program's own; the name follows quoted.
std::string unreadable(const std::string &name)
{
    return "Error opening the file\n\"" + name +
           "\".\n\nThe file is unreadable or does not exist.\nYou may not have read permission on this file.";
}
std::string cannotOpen(const std::string &name)
{
    return "Error opening the file\n\"" + name +
           "\".\n\nInventor was unable to read that file.\nYou may not have permission to read this file.";
}
std::string notInventor(const std::string &name)
{
    return "Unable to read the file\n\"" + name +
           "\".\n\nInventor was unable to read that file, and\nthat file could not be translated to Inventor "
           "format.\n\nAre you sure that this is a supported filetype?\nYou may not have the proper translators "
           "installed,\nor the desktop filetype database may not be built.";
}
std::string readError(const std::string &name)
{
    return "Inventor encountered an error while reading\n\"" + name +
           "\".\n\nThis may not be a valid Inventor file.";
}

// The binary form of kScene, cut short.
std::string truncatedBinaryScene()
{
    SoSeparator *root = readSceneString(kScene);
    if (root == nullptr)
        return "";
    root->ref();
    SoOutput out;
    out.setBinary(TRUE);
    out.setBuffer(malloc(1024), 1024, realloc);
    SoWriteAction(&out).apply(root);
    void *written = nullptr;
    size_t size = 0;
    out.getBuffer(written, size);
    std::string bytes((const char *)written, size * 2 / 3);
    free(written);
    root->unref();
    return bytes;
}

// MyFileRead

struct ReadCase {
    const char *name;  // file name in the test's directory
    std::string text;  // the error text begins with this; empty: the file reads
    const char *reason; // the further line, which holds this
};

TEST(MyFileRead, ExplainsEveryFailureAndRefusesDamagedFiles)
{
    qvTestInit();
    const std::string dir = makeTempDir();
    writeFile(dir + "/scene.iv", kScene);
    writeFile(dir + "/headeronly.iv", "#Inventor V2.1 ascii\n\n# nothing but a comment\n");
    writeFile(dir + "/locked.iv", kScene);
    chmod((dir + "/locked.iv").c_str(), 0);
    mkdir((dir + "/folder.iv").c_str(), 0755);
    writeFile(dir + "/picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 29));
    writeFile(dir + "/notes.txt", "Shopping: bread, milk.\n");
    writeFile(dir + "/empty.iv", "");
    writeFile(dir + "/scene.iv.gz", std::string("\x1f\x8b\x08\0\0\0\0\0", 8));
    writeFile(dir + "/unknown.iv", "#Inventor V2.1 ascii\nSeparator { Cube {} NoSuchNode { size 2 } }\n");
    writeFile(dir + "/unclosed.iv", "#Inventor V2.1 ascii\nSeparator { Cube { width 2 \n");
    writeFile(dir + "/truncated.iv", truncatedBinaryScene());
    runProgram("cp '" + sourcePath("tests/data/hostile/long_number.iv") + "' '" +
               sourcePath("tests/data/hostile/binary_blanks.iv") + "' '" + dir + "/'");

    const ReadCase cases[] = {
        {"missing.iv", unreadable(dir + "/missing.iv"), ""},
        {"locked.iv", unreadable(dir + "/locked.iv"), ""},
        {"folder.iv", cannotOpen(dir + "/folder.iv"), "Is a directory"},
        {"picture.png", notInventor(dir + "/picture.png"), "it is not an Inventor scene file"},
        {"notes.txt", notInventor(dir + "/notes.txt"), "it is not an Inventor scene file"},
        {"empty.iv", notInventor(dir + "/empty.iv"), "it is empty"},
        {"scene.iv.gz", notInventor(dir + "/scene.iv.gz"), "compressed with gzip"},
        {"unknown.iv", readError(dir + "/unknown.iv"), "Unknown class \"NoSuchNode\"\n\tOccurred at line   2"},
        {"unclosed.iv", readError(dir + "/unclosed.iv"), "the scene reader found errors in it"},
        // Files that would crash the scene library's reader.
        {"long_number.iv", readError(dir + "/long_number.iv"), ": line "},
        {"binary_blanks.iv", readError(dir + "/binary_blanks.iv"), ": line "},
        {"truncated.iv", readError(dir + "/truncated.iv"), "cannot read scene file"},
    };
    for (const ReadCase &c : cases) {
        if (std::string(c.name) == "locked.iv" && geteuid() == 0)
            continue; // root reads it all the same
        SbString text("left over");
        SoSeparator *root = MyFileRead((dir + "/" + c.name).c_str(), text);
        EXPECT_EQ(root, nullptr) << c.name;
        const std::string got = text.getString();
        EXPECT_EQ(got.substr(0, c.text.size()), c.text) << c.name;
        if (*c.reason == '\0')
            EXPECT_EQ(got, c.text) << c.name;
        else
            EXPECT_NE(got.find(c.reason, c.text.size()), std::string::npos) << c.name << "\n" << got;
    }

    // A scene reads; a file of no nodes is an empty scene.
    for (const char *name : {"scene.iv", "headeronly.iv"}) {
        SbString text("left over");
        SoSeparator *root = MyFileRead((dir + "/" + name).c_str(), text);
        ASSERT_NE(root, nullptr) << name;
        root->ref();
        EXPECT_EQ(root->getNumChildren(), std::string(name) == "scene.iv" ? 3 : 0) << name;
        EXPECT_EQ(text, SbString("")) << name;
        root->unref();
    }
    runProgram("rm -rf '" + dir + "'");
}

// The program

const std::string &program()
{
    static const std::string path = binaryPath("Vistaro");
    return path;
}

const char *const kUsage = "usage:  Vistaro [-e environ.iv] [file.iv]\n";
const char *const kTitle = "qvVistaro (Examiner)";
const char *const kEmpty = "No data read; creating empty scene.\n";
const char *const kBadEnv = "Sorry, file is not formatted correctly\n";

TEST(Vistaro, HelpAndWrongArgumentsNeedNoDisplay)
{
    for (const char *h : {"-h", "--help", "-e env.iv --help"}) {
        ProgramResult r = runProgram("env -u DISPLAY '" + program() + "' " + h);
        EXPECT_EQ(r.status, 0) << h;
        EXPECT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "") << h;
    }
    // Two arguments, or four and more, without "-e" first.
    for (const char *args : {"a.iv b.iv", "a.iv -e", "a.iv -e b.iv c.iv", "a b c d e"}) {
        ProgramResult r = runProgram("'" + program() + "' " + args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, kUsage) << args;
    }
    ProgramResult r = runProgram("env -u DISPLAY '" + program() + "' a.iv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Vistaro: cannot open display", 0), 0u) << r.err;
}

// The program started through a shell, its error stream into a file.
// The program in the lower right of the screen, where no other test's
// window shows: its tests click and type there.
class VistaroRun : public ProgramWindow {
  public:
    VistaroRun(const std::string &args, const std::string &dir, const std::string &input)
        : ProgramWindow({"/bin/sh", "-c",
                         "printf 'Vistaro.geometry: +455+514\\n' > place.ad; XENVIRONMENT=$PWD/place.ad exec '" +
                             program() + "' " + args + " 2> err " + input},
                        kTitle, dir),
          errPath(dir + "/err")
    {
    }
    std::string err() const { return slurp(errPath); }

  private:
    std::string errPath;
};

// The program once its window shows, or none. The X server here now and
// then refuses a connection made right after another closed: the test's
// or the program's; such a start is tried again.
std::unique_ptr<VistaroRun> startVistaro(const std::string &args, const std::string &dir,
                                         const std::string &input = "< /dev/null")
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::unique_ptr<VistaroRun> run(new VistaroRun(args, dir, input));
        if (run->hasDisplay() && run->waitForWindow(30) != 0)
            return run;
        const bool refused = !run->hasDisplay() || run->err().find("cannot open display") != std::string::npos;
        if (!refused) {
            ADD_FAILURE() << "no window; status " << run->getStatus() << "\n" << run->err();
            return nullptr;
        }
        run.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ADD_FAILURE() << "the display refused every connection";
    return nullptr;
}

// How the window was told to go.
enum Ending { BY_SIGTERM, BY_SIGINT, BY_CLOSE };

struct RunCase {
    std::string args;
    std::string input;
    std::string err;     // the whole error stream
    Ending ending;
};

TEST(Vistaro, ArgumentTableMessagesAndEnding)
{
    const std::string dir = makeTempDir();
    writeFile(dir + "/scene.iv", kScene);
    writeFile(dir + "/-e", kScene);
    writeFile(dir + "/notes.txt", "Shopping: bread, milk.\n");
    // An environment file that is not one.
    writeFile(dir + "/badenv.iv", "#Inventor V2.1 ascii\nLabel { label \"something else\" }\n");
    const std::string reading = "Reading input file...";
    const RunCase cases[] = {
        {"", "", "", BY_SIGTERM},
        {"scene.iv", "", reading + "done.\n", BY_CLOSE},
        {"missing.iv", "", reading + unreadable("missing.iv") + "\n" + kEmpty, BY_SIGINT},
        {"notes.txt", "", reading + notInventor("notes.txt") + "\n\ncannot read scene file notes.txt: ...", BY_SIGTERM},
        // One argument is the scene file, "-e" too.
        {"-e", "", reading + "done.\n", BY_SIGTERM},
        {"-", "< scene.iv", reading + "done.\n", BY_SIGTERM},
        // Nothing on the standard input: no error text.
        {"-", "< /dev/null", reading + kEmpty, BY_SIGTERM},
        {"-", "< notes.txt", reading + "cannot read the scene in standard input: it is not an Inventor ...",
         BY_SIGTERM},
        // The scene first, then the environment file while the window is made.
        {"-e badenv.iv scene.iv", "", reading + "done.\n" + kBadEnv, BY_SIGTERM},
        {"scene.iv -e badenv.iv", "", reading + "done.\n" + kBadEnv, BY_SIGTERM},
        {"-e badenv.iv", "", kBadEnv, BY_SIGTERM},
        {"-e badenv.iv scene.iv ignored.iv more.iv", "", reading + "done.\n" + kBadEnv, BY_SIGTERM},
        // Three arguments without "-e": no scene, no environment.
        {"badenv.iv badenv.iv badenv.iv", "", "", BY_SIGTERM},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE("Vistaro " + c.args + " " + c.input);
        std::unique_ptr<VistaroRun> run = startVistaro(c.args, dir, c.input.empty() ? "< /dev/null" : c.input);
        if (run == nullptr)
            continue;
        int status = -1;
        switch (c.ending) {
        case BY_SIGTERM: status = run->stop(SIGTERM, 20); break;
        case BY_SIGINT: status = run->stop(SIGINT, 20); break;
        case BY_CLOSE:
            run->close(run->waitForWindow(1));
            status = run->stop(0, 20);
            break;
        }
        EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        const std::string err = run->err();
        const size_t dots = c.err.find("...", reading.size());
        if (dots == std::string::npos) {
            EXPECT_EQ(err, c.err);
        } else {
            // Its beginning, then the reason, then the empty scene.
            EXPECT_EQ(err.substr(0, dots), c.err.substr(0, dots)) << err;
            const std::string empty = kEmpty;
            EXPECT_TRUE(err.size() > empty.size() && err.substr(err.size() - empty.size()) == empty) << err;
        }
    }
    runProgram("rm -rf '" + dir + "'");
}

// Where the red cube shows: the mean column of its pixels as a fraction
// of the window's width, once it shows; -1 when it does not.
double cubeColumn(ProgramWindow &run, unsigned long w, double seconds)
{
    Display *display = openTestDisplay();
    if (display == nullptr)
        return -1;
    double column = -1;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         column < 0 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, w, &a))
            continue;
        const std::vector<unsigned long> pixels = run.grab(w);
        if (pixels.size() != (size_t)a.width * (size_t)a.height)
            continue;
        double sum = 0;
        size_t count = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const unsigned long p = pixels[i];
            if ((p >> 16) > 0xc0 && ((p >> 8) & 0xff) < 0x40 && (p & 0xff) < 0x40) {
                sum += (double)(i % (size_t)a.width);
                ++count;
            }
        }
        if (count > 200)
            column = sum / (double)count / a.width;
    }
    XCloseDisplay(display);
    return column;
}

// The environment file's camera, read while the window is made, replaces
// the one that views the whole scene: the cube, seen from the right of
// it, shows left of the middle.
TEST(Vistaro, EnvironmentFileSetsTheCamera)
{
    const std::string dir = makeTempDir();
    writeFile(dir + "/scene.iv", kScene);
    writeFile(dir + "/env.iv", "#Inventor V2.1 ascii\n"
                               "Label { label \"SoVistaro Environment v3.0\" }\n"
                               "PerspectiveCamera { position 3 0 10 }\n"
                               "Environment {}\n"
                               "Group {}\n");
    for (const char *args : {"scene.iv", "-e env.iv scene.iv", "scene.iv -e env.iv"}) {
        SCOPED_TRACE(args);
        std::unique_ptr<VistaroRun> run = startVistaro(args, dir);
        if (run == nullptr)
            continue;
        const double column = cubeColumn(*run, run->waitForWindow(1), 20);
        if (std::string(args) == "scene.iv")
            EXPECT_NEAR(column, 0.5, 0.08);
        else
            EXPECT_TRUE(column > 0.05 && column < 0.4) << column;
        EXPECT_EQ(run->stop(SIGTERM, 20), 0);
        EXPECT_EQ(run->err(), "Reading input file...done.\n");
    }
    runProgram("rm -rf '" + dir + "'");
}

// A user at the program's window: the pointer, the keyboard, the menus.
class User : public XTestUser {
  public:
    // Posts the menu whose title is at x in the menu bar and chooses an
    // entry with the keys (the menu opens on its first available entry).
    void menu(unsigned long window, int x, std::initializer_list<KeySym> keys)
    {
        std::string why;
        EXPECT_TRUE(XTestUser::menu(window, x, 15, keys, why)) << why;
    }
};

// Where the menu bar's titles are.
const int kFileMenu = 22, kEditMenu = 62;

// "Quit" ends the program; with the scene changed, "Quit" and closing the
// window ask first, and the program goes on until that is answered.
TEST(Vistaro, QuitAndCloseAskBeforeUnsavedChangesGo)
{
    const std::string dir = makeTempDir();
    writeFile(dir + "/scene.iv", kScene);
    User user;
    ASSERT_TRUE(user.ok());
    {
        std::unique_ptr<VistaroRun> run = startVistaro("scene.iv", dir);
        ASSERT_NE(run, nullptr);
        // "Quit" is the last entry of "File".
        user.menu(run->waitForWindow(1), kFileMenu, {XK_Up, XK_Return});
        const int status = run->stop(0, 20);
        EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closing the window" : "Quit");
        std::unique_ptr<VistaroRun> run = startVistaro("scene.iv", dir);
        ASSERT_NE(run, nullptr);
        const unsigned long w = run->waitForWindow(1);
        // "Pick All" (the first available entry), then "Delete" (the last).
        user.menu(w, kEditMenu, {XK_Return});
        user.menu(w, kEditMenu, {XK_Up, XK_Return});
        if (close)
            run->close(w);
        else
            user.menu(w, kFileMenu, {XK_Up, XK_Return});
        EXPECT_TRUE(user.shows("Unsaved Changes", 10));
        EXPECT_EQ(run->stop(0, 1), -1) << "it ended without asking";
        const int status = run->stop(SIGTERM, 20);
        EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        // Nothing written.
        EXPECT_EQ(slurp(dir + "/scene.iv"), kScene);
    }
    runProgram("rm -rf '" + dir + "'");
}

} // namespace

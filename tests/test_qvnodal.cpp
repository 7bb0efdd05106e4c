// qvnodal as a user meets it: the window's two views built in this process
// and kept in step through their selections, the menu's files read back,
// and the program itself under Xvfb, driven through the X server: its
// command line, its picture with the logo, its menu by mouse and keys.
#include "ProgramWindow.h"
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "XTestUser.h"

#include "MotifDriver.h"
#include "NodalExaminer.h"
#include "NodalWindow.h"
#include <misc/SceneFileWriter.h>

#include <Xt/GraphViewer.h>
#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>
#include <qvSuiteAll.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInteraction.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoText2.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <X11/Shell.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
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

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Names in dir, sorted ("." and ".." left out).
std::string listing(const std::string &dir)
{
    return runProgram("ls -A '" + dir + "'").out;
}

const char *const kScene = "#Inventor V2.1 ascii\n"
                           "Separator {\n"
                           "  DEF GROUP Separator { DEF MAT Material { diffuseColor 0 1 0 } DEF CUBE Cube {} }\n"
                           "  DEF EMPTY Group { DEF INFO Info {} }\n"
                           "  Translation { translation 3 0 0 }\n"
                           "  DEF CONE Cone {}\n"
                           "}\n";

// The scene library's own reading and writing of a scene, to compare by.
std::string asWritten(const std::string &sceneText)
{
    SoSeparator *root = readSceneString(sceneText);
    if (root == nullptr)
        return "";
    root->ref();
    std::string text = writeSceneString(root);
    root->unref();
    return text;
}

// The logo

TEST(QvnodalLogo, BuiltInSceneIsTheLogoFileWithItsCameraTextAndDrawing)
{
    qvTestInit();
    // The header holds what ivbinary makes of the logo's source.
    ProgramResult binary =
        runProgram("'" + binaryPath("ivbinary") + "' '" + sourcePath("data/InventorLogo.iv") +
                   "' | od -An -v -tx1");
    ASSERT_EQ(binary.status, 0) << binary.err;
    SoSeparator *logo = NodalExaminer::readLogo();
    ASSERT_NE(logo, nullptr);
    logo->ref();
    // The viewport callback first, then the logo's camera.
    ASSERT_GT(logo->getNumChildren(), 2);
    EXPECT_EQ(logo->getChild(0)->getTypeId(), SoType::fromName("Callback"));
    SoOrthographicCamera *camera = (SoOrthographicCamera *)logo->getChild(1);
    ASSERT_TRUE(camera->isOfType(SoOrthographicCamera::getClassTypeId()));
    EXPECT_EQ(camera->viewportMapping.getValue(), SoCamera::LEAVE_ALONE);
    EXPECT_EQ(camera->position.getValue(), SbVec3f(0, 0, 1));
    EXPECT_EQ(camera->aspectRatio.getValue(), 1.0f);
    EXPECT_EQ(camera->nearDistance.getValue(), 0.5f);
    EXPECT_EQ(camera->farDistance.getValue(), 1.5f);
    EXPECT_EQ(camera->focalDistance.getValue(), 1.0f);
    EXPECT_EQ(camera->height.getValue(), 4.0f);
    SoSearchAction find;
    find.setType(SoText2::getClassTypeId());
    find.apply(logo);
    ASSERT_NE(find.getPath(), nullptr);
    EXPECT_EQ(((SoText2 *)find.getPath()->getTail())->string[0], SbString("qvSuite"));
    find.setType(SoCoordinate3::getClassTypeId());
    find.apply(logo);
    ASSERT_NE(find.getPath(), nullptr);
    int points = ((SoCoordinate3 *)find.getPath()->getTail())->point.getNum();
    find.setType(SoLineSet::getClassTypeId());
    find.apply(logo);
    ASSERT_NE(find.getPath(), nullptr);
    int drawn = 0;
    const SoMFInt32 &numVertices = ((SoLineSet *)find.getPath()->getTail())->numVertices;
    for (int i = 0; i < numVertices.getNum(); ++i)
        drawn += numVertices[i];
    EXPECT_EQ(drawn, points);
    EXPECT_GT(points, 40);
    logo->unref();

    // Byte for byte the source's binary form.
    std::ostringstream header;
    std::string text = slurp(sourcePath("include/Xt/InventorLogo.h"));
    std::string hex;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
        hex += " " + text.substr(at + 2, 2);
    std::string fromTool;
    for (char c : binary.out)
        if (c != '\n')
            fromTool += c;
    // od pads with blanks; compare the byte sequences.
    std::istringstream a(hex), b(fromTool);
    std::string x, y;
    size_t n = 0;
    while (a >> x) {
        ASSERT_TRUE(b >> y) << "the header has more bytes than the source makes";
        ASSERT_EQ(x, y) << "byte " << n << ": regenerate InventorLogo.h with ivbinary";
        ++n;
    }
    EXPECT_FALSE(b >> y) << "the source makes more bytes than the header has";
    EXPECT_GT(n, 1000u);
}

// The window built in this process

Widget topLevel() { return motif::topLevel("test_qvnodal"); }

void settle(int rounds = 10) { motif::settleScene(rounds); }

class NodalWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Widget top = topLevel();
        ASSERT_NE(top, nullptr) << "no X display";
        root = readSceneString(kScene);
        ASSERT_NE(root, nullptr);
        root->ref();
        shell = XtVaCreatePopupShell("nodalTest", topLevelShellWidgetClass, top, XmNx, 0, XmNy, 520,
                                     XmNwidth, 460, XmNheight, 480, NULL);
        window = new NodalWindow(shell, root);
        XtPopup(shell, XtGrabNone);
        for (int i = 0; i < 300 && !viewable(window->getExaminer()->getNormalWindow()); ++i)
            settle(1);
        settle();
        graph = window->getGraphViewer();
        selection = window->getSceneSelection();
    }
    void TearDown() override
    {
        delete window;
        XtDestroyWidget(shell);
        settle(2);
        root->unref();
    }
    static bool viewable(Window w)
    {
        XWindowAttributes a;
        return w != 0 && XGetWindowAttributes(SoXt::getDisplay(), w, &a) && a.map_state == IsViewable;
    }

    SoPath *scenePath(std::initializer_list<int> indices)
    {
        SoPath *path = new SoPath(root);
        for (int i : indices)
            path->append(i);
        return path;
    }
    // The scene's selection as names from the scene root ("-" unnamed).
    std::string sceneSelected()
    {
        if (selection->getNumSelected() != 1)
            return selection->getNumSelected() == 0 ? "" : "several";
        SoPath *p = selection->getPath(0);
        std::string s;
        for (int i = 1; i < p->getLength(); ++i) {
            SbName name = p->getNode(i)->getName();
            s += std::string(i > 1 ? "/" : "") + (name.getLength() > 0 ? name.getString() : "-");
        }
        return s;
    }
    SoNode *graphSelected()
    {
        GraphIcon *icon = graph->getSelectedIcon();
        return icon != nullptr ? icon->getNode() : nullptr;
    }
    // Red pixels (the selection's box) in the scene view.
    size_t highlightInScene()
    {
        window->getExaminer()->render();
        settle(2);
        Display *d = SoXt::getDisplay();
        Window w = window->getExaminer()->getNormalWindow();
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a))
            return 0;
        XImage *image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        size_t n = 0;
        for (int y = 0; image != nullptr && y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                n += (XGetPixel(image, x, y) & 0xffffff) == 0xff0000;
        if (image != nullptr)
            XDestroyImage(image);
        return n;
    }
    void press(const char *label)
    {
        Widget button = window->getMenuButton(label);
        ASSERT_NE(button, nullptr) << label;
        XtCallCallbacks(button, XmNactivateCallback, nullptr);
        settle();
    }

    SoSeparator *root = nullptr;
    Widget shell = nullptr;
    NodalWindow *window = nullptr;
    GraphViewer *graph = nullptr;
    SoSelection *selection = nullptr;
};

TEST_F(NodalWindowTest, GraphSelectionSelectsTheSameInTheScene)
{
    SoPath *cube = scenePath({0, 1});
    cube->ref();
    graph->select(cube);
    EXPECT_EQ(graphSelected(), SoNode::getByName("CUBE"));
    EXPECT_EQ(sceneSelected(), "-/GROUP/CUBE");
    EXPECT_GT(highlightInScene(), 20u);
    motif::screenshot(shell, "qvnodal_selection");

    // A material selects its enclosing group.
    SoPath *material = scenePath({0, 0});
    material->ref();
    graph->select(material);
    EXPECT_EQ(graphSelected(), SoNode::getByName("MAT"));
    EXPECT_EQ(sceneSelected(), "-/GROUP");
    EXPECT_GT(highlightInScene(), 20u);

    // Nothing to see in a group holding an Info only: nothing selected.
    for (SoPath *empty : {scenePath({1}), scenePath({1, 0})}) {
        empty->ref();
        graph->select(empty);
        EXPECT_EQ(graphSelected(), empty->getTail());
        EXPECT_EQ(sceneSelected(), "");
        EXPECT_EQ(highlightInScene(), 0u);
        empty->unref();
    }

    // The whole scene; then a deselection in the graph clears the scene.
    graph->select(scenePath({}));
    EXPECT_EQ(sceneSelected(), "-");
    graph->deselectAll();
    EXPECT_EQ(sceneSelected(), "");
    EXPECT_EQ(highlightInScene(), 0u);
    cube->unref();
    material->unref();
}

TEST_F(NodalWindowTest, ScenePickSelectsAndRevealsTheIcon)
{
    GraphIcon *group = graph->getCurrentDisplayGraph()->getIcon(1);
    ASSERT_EQ(group->getNode(), SoNode::getByName("GROUP"));
    ASSERT_TRUE(group->isClosed());

    // Esc to picking, then a click on the cube in the middle of the view.
    NodalExaminer *examiner = window->getExaminer();
    examiner->viewAll();
    settle();
    Display *d = SoXt::getDisplay();
    Window w = examiner->getNormalWindow();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = d;
        e.xkey.window = w;
        e.xkey.root = DefaultRootWindow(d);
        e.xkey.keycode = XKeysymToKeycode(d, XK_Escape);
        e.xkey.same_screen = True;
        XSendEvent(d, w, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    settle();
    ASSERT_FALSE(examiner->isViewing());
    // The cube sits left of the cone, 3 units apart: a third of the way in.
    SbViewportRegion viewport = examiner->getViewportRegion();
    float aspect = viewport.getViewportAspectRatio();
    SbViewVolume volume = examiner->getCamera()->getViewVolume(aspect);
    if (aspect < 1)
        volume.scale(1 / aspect); // the camera fits a tall window so
    SbVec3f screen;
    volume.projectToScreen(SbVec3f(0, 0, 0), screen);
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = w;
        e.xbutton.root = DefaultRootWindow(d);
        e.xbutton.time = 5000 + (type == ButtonRelease ? 20 : 0);
        e.xbutton.x = (int)(screen[0] * a.width);
        e.xbutton.y = (int)((1 - screen[1]) * a.height);
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        XSendEvent(d, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    settle();
    EXPECT_EQ(sceneSelected(), "-/GROUP/CUBE");
    EXPECT_EQ(graphSelected(), SoNode::getByName("CUBE"));
    EXPECT_EQ(group->getState(), GraphIcon::NORMAL) << "the closed group opened on the way";
    ASSERT_NE(graph->getSelectedIcon(), nullptr);
    EXPECT_FALSE(graph->getSelectedIcon()->isHidden());

    // Clearing the scene's selection clears the graph's; and back.
    selection->deselectAll();
    settle();
    EXPECT_EQ(graph->getSelectedIcon(), nullptr);
    SoPath *cone = new SoPath(selection);
    cone->ref();
    cone->append(0);
    cone->append(3);
    selection->select(cone);
    EXPECT_EQ(graphSelected(), SoNode::getByName("CONE"));
    EXPECT_EQ(sceneSelected(), "-/CONE") << "the graph echoed the selection";
    cone->unref();
}

TEST_F(NodalWindowTest, MenuSavesSceneAndDisplayGraphThatReadBack)
{
    std::string dir = makeTempDir();
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    press("Save in nodal.iv");
    EXPECT_EQ(slurp(dir + "/nodal.iv"), asWritten(kScene));

    // Deleting a node in the graph view: the next save is without it.
    SoPath *cone = scenePath({3});
    cone->ref();
    graph->select(cone);
    cone->unref();
    graph->processAction(Menu::EDIT_DELETE, nullptr);
    press("Save in nodal.iv");
    std::string saved = slurp(dir + "/nodal.iv");
    EXPECT_EQ(saved.find("Cone"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DEF CUBE Cube"), std::string::npos) << saved;
    SoSeparator *back = readSceneFile(dir + "/nodal.iv");
    ASSERT_NE(back, nullptr);
    back->ref();
    EXPECT_EQ(writeSceneString(back), writeSceneString(root));
    back->unref();

    // The display graph: its camera, selection and one part per icon.
    press("Save display graph in disp.iv");
    SoSeparator *display = readSceneFile(dir + "/disp.iv");
    ASSERT_NE(display, nullptr);
    display->ref();
    SoSearchAction find;
    find.setType(SoSelection::getClassTypeId());
    find.apply(display);
    EXPECT_NE(find.getPath(), nullptr);
    find.setType(SoOrthographicCamera::getClassTypeId());
    find.apply(display);
    EXPECT_NE(find.getPath(), nullptr);
    EXPECT_EQ(writeSceneString(display), writeSceneString(graph->getDisplayGraph()));
    display->unref();
    EXPECT_EQ(listing(dir), "disp.iv\nnodal.iv\n") << "no temporary file stays";

    EXPECT_FALSE(window->isQuitRequested());
    press("Quit");
    EXPECT_TRUE(window->isQuitRequested());
    ASSERT_EQ(chdir(old), 0);
    runProgram("rm -rf '" + dir + "'");
}

TEST_F(NodalWindowTest, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    std::string dir = makeTempDir();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window->saveScene((dir + "/missing/nodal.iv").c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "qvnodal: cannot write " + dir + "/missing/nodal.iv: No such file or directory\n");
    EXPECT_EQ(window->getSaveError() + "\n", err);
    settle();
    // The message is shown in a dialog too.
    Widget dialog = XtNameToWidget(window->getWidget(), "*Error");
    EXPECT_NE(dialog, nullptr);
    runProgram("rm -rf '" + dir + "'");
}

// Replacing a file: the new one takes the old one's place and mode, and a
// write that fails leaves the old one as it was and nothing else.
TEST(SceneFileWriter, ReplacesOnlyWhenTheWholeSceneIsWritten)
{
    qvTestInit();
    std::string dir = makeTempDir();
    std::string path = dir + "/nodal.iv";
    { std::ofstream(path) << "old contents\n"; }
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    SoSeparator *scene = readSceneString(kScene);
    ASSERT_NE(scene, nullptr);
    scene->ref();
    std::string reason;
    ASSERT_TRUE(SceneFileWriter::write(scene, path, reason)) << reason;
    EXPECT_EQ(slurp(path), writeSceneString(scene));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A file-size limit below the scene's size: the write fails (as on a
    // full disk) in a child process that has the limit.
    { std::ofstream(path) << "old contents\n"; }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        bool ok = SceneFileWriter::write(scene, path, why);
        if (write(pipeFds[1], why.data(), why.size()) < 0) {
        }
        _exit(ok ? 0 : 1);
    }
    close(pipeFds[1]);
    char buffer[256];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(std::string(buffer, n > 0 ? (size_t)n : 0), "File too large");
    EXPECT_EQ(slurp(path), "old contents\n");
    EXPECT_EQ(listing(dir), "nodal.iv\n");

    // No directory to write in.
    EXPECT_FALSE(SceneFileWriter::write(scene, dir + "/none/nodal.iv", reason));
    EXPECT_EQ(reason, "No such file or directory");
    scene->unref();
    runProgram("rm -rf '" + dir + "'");
}

// The program

struct Cli {
    std::string args;
    bool display;
    std::string err; // all of it; ending in "...\n": its beginning
};

TEST(Qvnodal, CommandLineAndInputErrors)
{
    const std::string program = binaryPath("qvnodal");
    const std::string usage = "Usage: " + program + " [filename]\nReads from standard input if no filename is given\n";
    const std::string bye = "Bad data. Bye!\n";
    const std::string dir = makeTempDir();
    runProgram("printf 'not a scene' > '" + dir + "/text.iv'");
    const std::string scene = dir + "/scene.iv";
    { std::ofstream(scene) << kScene; }

    // Help, also without a display.
    for (const char *h : {"-h", "--help"}) {
        ProgramResult r = runProgram("env -u DISPLAY '" + program + "' " + h);
        EXPECT_EQ(r.status, 0) << h;
        EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const Cli cases[] = {
        {"'" + scene + "' '" + scene + "'", true, "qvnodal: one scene file only, not 2\n" + usage},
        {"-x '" + scene + "'", true, "qvnodal: unknown option -x\n" + usage},
        {"/nonexistent/scene.iv", true,
         "qvnodal: cannot open scene file /nonexistent/scene.iv: No such file or directory\n" + usage},
        {"'" + dir + "'", true, "qvnodal: cannot open scene file " + dir + ": Is a directory\n" + usage},
        {"'" + dir + "/text.iv'", true,
         "qvnodal: cannot read scene file " + dir + "/text.iv: it is not an Inventor scene file...\n"},
        // The standard input, here not a terminal: no announcement.
        {"< /dev/null", true, "qvnodal: cannot read the scene in standard input: it is empty\n" + bye},
        {"< '" + dir + "/text.iv'", true,
         "qvnodal: cannot read the scene in standard input: it is not an Inventor scene file...\n"},
        {"'" + scene + "'", false, "qvnodal: cannot open display ...\n"},
    };
    for (const Cli &c : cases) {
        ProgramResult r = runProgram((c.display ? "" : "env -u DISPLAY ") + program + " " + c.args);
        // The program opens the display before it reads its options; the
        // X server here now and then refuses a connection: tried again.
        for (int attempt = 0; c.display && attempt < 5 && r.err.find("cannot open display") != std::string::npos;
             ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            r = runProgram(program + " " + c.args);
        }
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        size_t dots = c.err.find("...\n");
        if (dots == std::string::npos) {
            EXPECT_EQ(r.err, c.err) << c.args;
        } else {
            EXPECT_EQ(r.err.rfind(c.err.substr(0, dots), 0), 0u) << c.args << "\n" << r.err;
            if (c.display) {
                EXPECT_EQ(r.err.substr(r.err.size() - bye.size()), bye) << r.err;
            }
        }
    }
    // Files that crash the scene library's reader: their message, status 1.
    for (const char *hostile : {"long_first_line.iv", "long_number.iv", "binary_blanks.iv", "use_at_end.iv",
                                "engine_input.iv", "image_size.iv"}) {
        const std::string path = sourcePath(std::string("tests/data/hostile/") + hostile);
        ProgramResult r = runProgram("'" + program + "' '" + path + "'");
        EXPECT_EQ(r.status, 1) << hostile << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("qvnodal: cannot read scene file " + path + ": line ", 0), 0u) << r.err;
        EXPECT_EQ(countOccurrences(r.err, "\n"), 2) << r.err;
        EXPECT_NE(r.err.find("\nBad data. Bye!\n"), std::string::npos) << r.err;
    }
    runProgram("rm -rf '" + dir + "'");
}

// A terminal on the standard input is told where the scene comes from.
TEST(Qvnodal, TerminalInputIsAnnounced)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slaveName = ptsname(master);
    std::string dir = makeTempDir();
    std::string errPath = dir + "/err";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        int slave = open(slaveName.c_str(), O_RDWR);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(err, 2);
        std::string program = binaryPath("qvnodal");
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    // A scene typed in, then the end of input.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string typed = "#Inventor V2.1 ascii\n\nnothing here\n\x04";
    ASSERT_EQ(write(master, typed.data(), typed.size()), (ssize_t)typed.size());
    int status = 0;
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        char drain[256];
        fcntl(master, F_SETFL, O_NONBLOCK);
        while (read(master, drain, sizeof drain) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    std::string err = slurp(errPath);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << err;
    EXPECT_EQ(err.rfind("Reading from standard input.\n\n", 0), 0u) << err;
    EXPECT_EQ(err.substr(err.size() >= 15 ? err.size() - 15 : 0), "Bad data. Bye!\n") << err;
    runProgram("rm -rf '" + dir + "'");
}

// The program's window, found by its title and driven with the X server's
// test extension as a mouse and keyboard would.
class NodalProgram : public ProgramWindow {
  public:
    NodalProgram(const std::string &scene, const std::string &dir, const std::string &shellPrefix = "")
        : ProgramWindow(shellPrefix.empty()
                            ? std::vector<std::string>{binaryPath("qvnodal"), "-geometry", "460x480+0+520", scene}
                            : std::vector<std::string>{"/bin/sh", "-c",
                                                       shellPrefix + " exec '" + binaryPath("qvnodal") +
                                                           "' -geometry 460x480+0+520 '" + scene + "'"},
                        "qvnodal: " + scene, dir)
    {
    }

    // Entry n (from 0) of the "nodal" menu, posted by a click on its title;
    // the keys go once the menu shows (and holds the keyboard).
    void menu(unsigned long window, int entry)
    {
        std::string why;
        bool done = false;
        switch (entry) { // the keys as a list the user types
        case 0: done = user.menu(window, 18, 14, {XK_Return}, why); break;
        case 1: done = user.menu(window, 18, 14, {XK_Down, XK_Return}, why); break;
        case 2: done = user.menu(window, 18, 14, {XK_Down, XK_Down, XK_Return}, why); break;
        default: why = "no such entry"; break;
        }
        EXPECT_TRUE(done) << why;
    }

    XTestUser user;
};

// Waits for the program to end; its exit status, or -1.
int exitStatus(ProgramWindow &program, double seconds)
{
    int status = program.stop(0, seconds);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Qvnodal, WindowShowsSceneGraphAndLogoAndItsMenuSavesAndQuits)
{
    // The display graph holds a selection node: read as any viewer reads.
    qvTestInit();
    SoInteraction::init();
    std::string dir = makeTempDir();
    std::string scene = dir + "/scene.iv";
    { std::ofstream(scene) << kScene; }
    NodalProgram program(scene, dir);
    ASSERT_TRUE(program.hasDisplay());
    unsigned long w = program.waitForWindow(30);
    ASSERT_NE(w, 0u) << "no window; exit status " << program.getStatus();
    // The white logo in the lower left corner of the scene view, the green
    // cube left, the coloured icons right.
    std::vector<unsigned long> pixels;
    auto countIn = [&](int x0, int y0, int x1, int y1, auto test) {
        size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(pixels[(size_t)y * 460 + x]);
        return n;
    };
    auto white = [](unsigned long p) { return p == 0xffffff; };
    auto green = [](unsigned long p) { return ((p >> 8) & 0xff) > 0x40 && (p >> 16) < 0x20 && (p & 0xff) < 0x20; };
    auto coloured = [](unsigned long p) {
        int r = p >> 16, g = (p >> 8) & 0xff, b = p & 0xff;
        return std::abs(r - g) > 30 || std::abs(g - b) > 30 || std::abs(r - b) > 30;
    };
    size_t logo = 0, cube = 0, icons = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end && (logo <= 40 || cube <= 100 || icons <= 50);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pixels = program.grab(w);
        if (pixels.size() != 460u * 480u)
            continue;
        logo = countIn(0, 480 - 150, 150, 480, white);
        cube = countIn(0, 0, 230, 480, green);
        icons = countIn(240, 40, 460, 420, coloured);
    }
    EXPECT_GT(logo, 40u);
    EXPECT_GT(cube, 100u);
    EXPECT_GT(icons, 50u) << "no coloured icons in the graph view";

    program.menu(w, 0);
    program.menu(w, 1);
    for (int i = 0; i < 50 && !(exists(dir + "/nodal.iv") && exists(dir + "/disp.iv")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slurp(dir + "/nodal.iv"), asWritten(kScene));
    SoSeparator *display = readSceneFile(dir + "/disp.iv");
    EXPECT_NE(display, nullptr);
    if (display != nullptr) {
        display->ref();
        display->unref();
    }
    program.menu(w, 2);
    EXPECT_EQ(exitStatus(program, 10), 0);
    runProgram("rm -rf '" + dir + "'");
}

TEST(Qvnodal, SavingBeyondTheFileSizeLimitKeepsTheOldFile)
{
    std::string dir = makeTempDir();
    // A scene larger than the 1 KB the program may write.
    std::string scene = dir + "/large.iv";
    {
        std::ofstream out(scene);
        out << "#Inventor V2.1 ascii\nSeparator {\n";
        for (int i = 0; i < 100; ++i)
            out << "  Translation { translation " << i << " 0 0 } Cube {}\n";
        out << "}\n";
    }
    { std::ofstream(dir + "/nodal.iv") << "the old scene\n"; }
    std::string errDir = makeTempDir();
    NodalProgram program(scene, dir, "ulimit -f 1; exec 2>'" + errDir + "/err';");
    unsigned long w = program.waitForWindow(30);
    ASSERT_NE(w, 0u) << "no window; exit status " << program.getStatus();
    program.grabWhenShown(w, 0xffffff, 40, 20);
    program.menu(w, 0);
    for (int i = 0; i < 100 && slurp(errDir + "/err").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slurp(dir + "/nodal.iv"), "the old scene\n");
    EXPECT_EQ(listing(dir), "large.iv\nnodal.iv\n");
    EXPECT_FALSE(program.hasExited());
    // Still running: it quits on request with status 0.
    program.close(w);
    EXPECT_EQ(exitStatus(program, 10), 0);
    EXPECT_EQ(slurp(errDir + "/err"), "qvnodal: cannot write nodal.iv: File too large; nodal.iv is kept as it was\n");
    runProgram("rm -rf '" + dir + "' '" + errDir + "'");
}

} // namespace

// The scene viewer: Vistaro [-e environ.iv] [file.iv]. Reads the scene
// file ("-": the standard input) into a selection node and shows it in
// the scene viewer window, with the viewing environment of environ.iv.
#include <Xt/MyFileRead.h>
#include <Xt/SoVistaro.h>
#include <Xt/XtQuitLoop.h>
#include <misc/qvSceneReader.h>
#include <qvSuiteAll.h>

#include <Inventor/SbString.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char *const kUsage = "usage:  Vistaro [-e environ.iv] [file.iv]\n";

// "Quit" once no unsaved change is in the way.
void quitCB(void *loop, SoVistaro *)
{
    ((XtQuitLoop *)loop)->quit();
}

// Closing the window is "Quit": unsaved changes are asked about first.
void windowClosedCB(void *, SoXtComponent *vistaro)
{
    ((SoVistaro *)vistaro)->processTopbarEvent(10);
}

void help()
{
    std::printf("%s"
                "Shows the scene in file.iv (\"-\": read from standard input) in the scene\n"
                "viewer, with the camera, environment and lights saved in environ.iv by\n"
                "\"Save Environment...\". A single argument is always the scene file. The\n"
                "menus open, import and save scenes, edit the selected objects, switch\n"
                "viewers and manipulators, and create and edit lights; \"R\" in the\n"
                "examiner renders a movie, Editors > qvGraphViewer shows the scene graph.\n"
                "  -h, --help   this text\n"
                "Exit status 0 on \"Quit\", closing the window or a signal; 1 for a bad\n"
                "command line or a display that cannot be opened. A scene that cannot be\n"
                "read is reported, and the window opens with an empty scene.\n",
                kUsage);
}

// The standard input as one scene.
qvSceneReader::Result readStandardInput(bool &empty)
{
    std::string data;
    char block[65536];
    for (;;) {
        ssize_t n = read(0, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(block, (size_t)n);
        if (data.size() > qvSceneReader::kMaxSceneSize)
            break;
    }
    empty = data.empty();
    qvSceneReader::Options options;
    options.printReaderErrors = false;
    return qvSceneReader::readBuffer(data.data(), data.size(), "standard input", options);
}

} // namespace

int main(int argc, char **argv)
{
    // Help needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            help();
            return 0;
        }

    // The scene file and the environment file.
    const int args = argc - 1;
    const char *sceneFile = nullptr;
    const char *envFile = nullptr;
    if (args == 1) {
        sceneFile = argv[1];
    } else if (args >= 2 && std::strcmp(argv[1], "-e") == 0) {
        envFile = argv[2];
        if (args >= 3)
            sceneFile = argv[3];
    } else if (args == 3) {
        if (std::strcmp(argv[2], "-e") == 0) {
            sceneFile = argv[1];
            envFile = argv[3];
        }
    } else if (args != 0) {
        std::fprintf(stderr, "%s", kUsage);
        return 1;
    }

    if (setenv("GL_CHECK_WINDOW_DESTROY", "y", 1) != 0)
        std::fprintf(stderr, "Could not set the GL_CHECK_WINDOW_DESTROY env.\n");

    // What the scene library's SoXt::init(name, "Inventor") does, with a
    // message instead of Xt's abort when there is no display.
    const char *program = std::strrchr(argv[0], '/') != nullptr ? std::strrchr(argv[0], '/') + 1 : argv[0];
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    int xtArgc = 1;
    char *xtArgv[2] = {(char *)program, nullptr};
    Display *display = XtOpenDisplay(app, NULL, NULL, "Inventor", NULL, 0, &xtArgc, xtArgv);
    if (display == NULL) {
        std::fprintf(stderr, "Vistaro: cannot open display %s\n", XDisplayName(NULL));
        return 1;
    }
    Widget mainWindow = XtVaAppCreateShell(NULL, "Inventor", applicationShellWidgetClass, display, NULL);
    if (mainWindow == NULL)
        return 1;
    SoXt::init(mainWindow);
    qvSuite::initClasses();

    SoSelection *selection = new SoSelection;
    selection->ref();

    // A save that would exceed the file-size limit fails with a message
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    if (sceneFile != nullptr) {
        std::fprintf(stderr, "Reading input file...");
        SbString errorText;
        if (std::strcmp(sceneFile, "-") == 0) {
            bool empty = false;
            qvSceneReader::Result read = readStandardInput(empty);
            if (read.ok())
                selection->addChild(read.root);
            else if (!empty && read.outcome != qvSceneReader::NO_NODES) {
                // Not empty, but no scene: why.
                std::string text = read.message + ".\n" + read.readerErrors;
                text.pop_back();
                errorText = text.c_str();
            }
        } else {
            SoSeparator *root = MyFileRead(sceneFile, errorText);
            if (root != nullptr)
                selection->addChild(root);
        }
        if (selection->getNumChildren() > 0) {
            std::fprintf(stderr, "done.\n");
        } else {
            if (errorText.getLength() > 0)
                std::fprintf(stderr, "%s\n", errorText.getString());
            std::fprintf(stderr, "No data read; creating empty scene.\n");
        }
    }

    SoVistaro *vistaro = new SoVistaro(mainWindow, NULL, TRUE, selection, envFile);
    XtQuitLoop loop(app);
    vistaro->setQuitCallback(quitCB, &loop);
    selection->unref();

    // The window manager's close button asks as "Quit" does.
    XtVaSetValues(mainWindow, XmNdeleteResponse, XmDO_NOTHING, NULL);
    vistaro->setWindowCloseCallback(windowClosedCB, nullptr);

    vistaro->show();
    XtRealizeWidget(mainWindow);
    loop.run();

    delete vistaro;
    return 0;
}

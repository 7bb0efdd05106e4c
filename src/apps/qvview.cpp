// Small scene viewer: shows the .iv file given on the command line in an
// examiner viewer. The toolkit's types are registered up front, so scenes
// without a kit node read too. Closing the window, SIGINT and SIGTERM end
// it cleanly.
#include <misc/qvSceneReader.h>
#include <qvSuiteAll.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/viewers/SoXtExaminerViewer.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Intrinsic.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Registered with XtAppAddSignal in main; the signal handler only marks it, and quitCB then runs
// from the event loop.
XtSignalId quitSignal;
// Set by quitCB or windowClosedCB; main's loop sees it after the event that set it and stops.
bool quitRequested = false;

// Installed for SIGINT and SIGTERM; it only notices quitSignal, leaving the rest of the work to
// Xt's event loop.
void signalHandler(int)
{
    XtNoticeSignal(quitSignal);
}

void quitCB(XtPointer, XtSignalId *)
{
    quitRequested = true;
}

// WM_DELETE_WINDOW callback on the top shell; because XmDO_NOTHING is set, the shell stays alive
// until main deletes the viewer and drops the scene.
void windowClosedCB(Widget, XtPointer, XtPointer)
{
    quitRequested = true;
}

const char *const program = "qvview";

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: %s [Xt options] scene.iv\n"
                 "Shows the scene file in an examiner viewer: drag to rotate, the wheels and\n"
                 "buttons of its frame for the rest. The toolkit's types are known without a\n"
                 "qvSuite node. Closing the window, Ctrl-C or SIGTERM end it.\n"
                 "  Xt options   -display, -geometry, -xrm ... before the file\n"
                 "  -h, --help   this text\n"
                 "Exit status 0 when the window is closed or a signal ends it; 1 for a bad\n"
                 "command line or a scene that cannot be read.\n",
                 program);
}

// Prints the message and then the usage on stderr, and gives the exit status 1 for main to return.
int commandLineError(const std::string &what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    usage(stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Help and a missing file need no display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        }
    if (argc < 2)
        return commandLineError("no scene file given");

    // Xt takes its own options (-display, -geometry, -xrm ...) first.
    XtAppContext app;
    Widget top = XtAppInitialize(&app, "Qvview", nullptr, 0, &argc, argv,
                                 nullptr, nullptr, 0);
    // After a leading "--" the next word is taken as a file even when it starts with '-'; without
    // it, any other word starting with '-' is an unknown option, while a lone "-" counts as a file
    // name.
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0')
        return commandLineError(std::string("unknown option ") + argv[first]);
    // Exactly one word must be left: "qvview a.iv b.iv" leaves argc - first == 2 and reports "one
    // scene file only, not 2".
    if (argc - first != 1)
        return commandLineError(argc - first < 1 ? "no scene file given"
                                                 : "one scene file only, not " + std::to_string(argc - first));
    const char *scene = argv[first];
    // SoXt::init sets up Inventor with the shell; only then are the toolkit's classes registered
    // and the file read.
    SoXt::init(top);
    qvSuite::initClasses();

    qvSceneReader::Result read = qvSceneReader::readFile(scene);
    if (!read.ok()) {
        std::fprintf(stderr, "%s: %s\n", program, read.message.c_str());
        return 1;
    }
    SoSeparator *root = read.root;
    // This reference keeps the scene alive while the viewer shows it; it is dropped only after the
    // viewer has been deleted.
    root->ref();

    SoXtExaminerViewer *viewer = new SoXtExaminerViewer(top);
    viewer->setSceneGraph(root);
    std::string title = std::string("qvview: ") + scene;
    viewer->setTitle(title.c_str());
    viewer->setSize(SbVec2s(640, 480));
    viewer->show();
    SoXt::show(top);

    // Closing the window ends the program like a signal does.
    XtVaSetValues(top, XmNdeleteResponse, XmDO_NOTHING, NULL);
    Atom deleteWindow = XmInternAtom(XtDisplay(top), (char *)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(top, deleteWindow, windowClosedCB, nullptr);

    quitSignal = XtAppAddSignal(app, quitCB, nullptr);
    std::signal(SIGINT, signalHandler);
    std::signal(SIGTERM, signalHandler);

    // Each pass handles one event, timer or noticed signal, then checks the flag again.
    while (!quitRequested)
        XtAppProcessEvent(app, XtIMAll);

    delete viewer;
    root->unref();
    return 0;
}

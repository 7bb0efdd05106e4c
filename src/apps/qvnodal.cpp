// Scene-graph viewer: shows one scene twice, side by side, as a 3-D scene
// in an examiner viewer and as the graph of its nodes in a graph viewer,
// with the selection kept the same in both. Its menu saves the scene and
// the display graph and quits.
#include "NodalWindow.h"

#include <Xt/XtQuitLoop.h>
#include <misc/qvSceneReader.h>
#include <qvSuiteAll.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The short form for command-line errors, on stderr; help() is the long form, on stdout.
void usage(const char *program)
{
    std::fprintf(stderr, "Usage: %s [filename]\n", program);
    std::fprintf(stderr, "Reads from standard input if no filename is given\n");
}

void help(const char *program)
{
    std::printf("Usage: %s [filename]\n"
                "Reads from standard input if no filename is given\n"
                "\n"
                "Shows the scene on the left and the graph of its nodes on the right;\n"
                "selecting in one view selects the same in the other. Menu \"nodal\":\n"
                "\"Save in nodal.iv\", \"Save display graph in disp.iv\" (both in the\n"
                "current directory) and \"Quit\". Keys in the graph view: arrows move the\n"
                "selection, Alt+o/O/k/t open, open all, close, toggle a group, Alt+x/c/v\n"
                "cut, copy, paste, BackSpace deletes (see the graph viewer's menus).\n"
                "  Xt options   -display, -geometry, -xrm ... before the file\n"
                "  -h, --help   this text\n"
                "Exit status 0 on \"Quit\", closing the window or a signal; 1 for a bad\n"
                "command line or input that holds no readable scene.\n",
                program);
}

// The standard input as one scene.
qvSceneReader::Result readStandardInput()
{
    std::string data;
    char block[65536];
    // Reads fd 0 in 64 KiB blocks until end of input or an error, retrying on EINTR. It stops
    // early once the data is beyond kMaxSceneSize, so an endless pipe cannot grow the buffer
    // without bound.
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
    return qvSceneReader::readBuffer(data.data(), data.size(), "standard input");
}

} // namespace

// The order matters here: help first, without a display; then Xt strips its own options; then the
// remaining arguments are checked and the scene is read before the window is built.
int main(int argc, char **argv)
{
    const char *program = argv[0];
    // Help needs no display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            help(program);
            return 0;
        }

    // Xt takes its own options (-display, -geometry, -xrm ...) first.
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    // Xt removes the options it knows from argc and argv in place, so argv[1] is afterwards the
    // first argument left for qvnodal.
    Display *display = XtOpenDisplay(app, NULL, "qvnodal", "Inventor", NULL, 0, &argc, argv);
    if (display == NULL) {
        std::fprintf(stderr, "qvnodal: cannot open display %s\n", XDisplayName(NULL));
        return 1;
    }
    Widget top = XtVaAppCreateShell("qvnodal", "Inventor", applicationShellWidgetClass, display, NULL);
    if (top == NULL)
        return 1;
    SoXt::init(top);
    qvSuite::initClasses();

    // A leading "--" is skipped, so a file named like an option can follow it. Any other first
    // argument that starts with '-' is refused, except a bare "-".
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
        std::fprintf(stderr, "qvnodal: unknown option %s\n", argv[first]);
        usage(program);
        return 1;
    }
    // "qvnodal a.iv b.iv" leaves 2 arguments and is refused.
    if (argc - first > 1) {
        std::fprintf(stderr, "qvnodal: one scene file only, not %d\n", argc - first);
        usage(program);
        return 1;
    }

    qvSceneReader::Result read;
    std::string name;
    if (argc - first == 1) {
        name = argv[first];
        read = qvSceneReader::readFile(argv[first]);
        // Only a file that cannot be opened also prints the usage. Every other failure falls
        // through to the common check below.
        if (read.outcome == qvSceneReader::CANNOT_OPEN) {
            std::fprintf(stderr, "qvnodal: %s\n", read.message.c_str());
            usage(program);
            return 1;
        }
    } else {
        name = "standard input";
        // The note is printed only when the input is a terminal, where the program would otherwise
        // wait with no sign of why.
        if (isatty(0))
            std::fprintf(stderr, "Reading from standard input.\n\n");
        read = readStandardInput();
    }
    // Any failure exits with 1 and "Bad data. Bye!", even when the reader left no message to
    // print.
    if (!read.ok()) {
        if (!read.message.empty())
            std::fprintf(stderr, "qvnodal: %s\n", read.message.c_str());
        std::fprintf(stderr, "Bad data. Bye!\n");
        return 1;
    }
    SoSeparator *root = read.root;
    // This reference keeps the root alive until after the window is deleted at the end;
    // NodalWindow also takes one of its own.
    root->ref();

    // A save that would exceed the file-size limit fails with a message
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    NodalWindow *window = new NodalWindow(top, root);
    std::string title = "qvnodal: " + name;
    XtVaSetValues(top, XmNtitle, title.c_str(), XmNiconName, "qvnodal", NULL);
    SoXt::show(top);

    // XmDO_NOTHING keeps Xt from destroying the shell on the window manager's close. The
    // WM_DELETE_WINDOW callback only ends the loop, and the teardown below then runs in order.
    XtVaSetValues(top, XmNdeleteResponse, XmDO_NOTHING, NULL);
    Atom deleteWindow = XmInternAtom(display, (char *)"WM_DELETE_WINDOW", False);
    XtQuitLoop loop(app);
    XmAddWMProtocolCallback(top, deleteWindow, XtQuitLoop::quitCB, &loop);
    // The lambda reports the flag that the menu's "Quit" sets, so either that or the close
    // callback ends the loop.
    loop.run([window] { return window->isQuitRequested(); });

    // The window is deleted before the root is released, so the root is still alive while the
    // destructor drops its own references.
    delete window;
    root->unref();
    return 0;
}

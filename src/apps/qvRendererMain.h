// The renderer program, shared by qvRenderer and qvRendererTest: opens one
// scene file in a qvRendererViewer with the render parameters of the
// command line. The two builds differ only in whether the program takes a
// reference on the scene root before handing it to the viewer.
#ifndef QV_RENDERER_MAIN_H
#define QV_RENDERER_MAIN_H

#include <misc/qvSceneReader.h>
#include <Xt/qvRendererViewer.h>
#include <nodes/qvSuite.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoOneShotSensor.h>

#include <X11/Intrinsic.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <unistd.h>

namespace qvRendererProgram {

// Render parameters set by the options in run() and then handed to the viewer; each starts at the
// default that the usage text names.
inline float g_startTime = 0.0f;
inline float g_length = 0.4f;
inline float g_speed = 1.0f;
// Keeps the default unless -o is given, in which case it points into argv.
inline const char *g_outfilename = "test.mv";
inline const char *g_FileOutFormatString = nullptr;
// Set from the one argument left after the options, so it is still null while the options are
// parsed.
inline const char *g_infilename = nullptr;
inline bool g_batch = false; // -b: render at once, exit when the movie is closed

// Writes to the stream it is given: stdout for -h, so the help can be piped, and stderr after a
// command-line error.
inline void usage(FILE *to, const char *program)
{
    std::fprintf(to,
                 "Usage: %s [-t <startTime>] [-l <length>] [-s <speed>] [-o <output>] [-b] file.iv\n"
                 "Opens the scene in the movie renderer viewer: its button \"R\" renders the\n"
                 "scene into a movie of 640 x 480 JPEG frames at 30 frames per second, with\n"
                 "the sound of the scene's qvAudio node; \"P\" asks for the values below.\n"
                 "  -t <startTime>  scene time of the first frame, in seconds (0)\n"
                 "  -l <length>     seconds of scene time to render, 0 or more (0.4)\n"
                 "  -s <speed>      scene seconds per movie second, above 0 (1)\n"
                 "  -o <output>     movie file to write (test.mv)\n"
                 "  -b              render at once, without \"R\", and exit when done\n"
                 "  -F <format>     accepted and ignored: the movie's format is fixed\n"
                 "  -h, --help      this text\n"
                 "Exit status: 0 when the movie is written (-b) or the window is closed;\n"
                 "1 for a bad command line, a scene that cannot be read or a failed render;\n"
                 "130 or 143 when SIGINT or SIGTERM stops a render, whose movie keeps the\n"
                 "frames written so far. QV_VERBOSE in the environment adds the OpenGL and\n"
                 "compressor diagnostics of every frame.\n",
                 program);
}

// A command-line error: what was wrong, then the usage; status 1.
inline int commandLineError(const char *program, const std::string &what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    usage(stderr, program);
    return 1;
}

// The number of an option; false when text is not a finite number in range.
inline bool parseNumber(const char *text, bool (*inRange)(double), float &value)
{
    // strtod leaves end where it stopped. An empty text leaves it at text, and "1.5s" leaves it on
    // the 's'; both are refused.
    char *end = nullptr;
    // errno is cleared first, so an ERANGE seen afterwards can only come from this strtod call.
    errno = 0;
    const double number = std::strtod(text, &end);
    // The float check refuses numbers that are finite as a double but not as a float, such as
    // 1e39. inRange then applies the option's own bound.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(number) ||
        !std::isfinite((float)number) || !inRange(number))
        return false;
    // value is written only on success, so a refused text leaves the variable as it was.
    value = (float)number;
    return true;
}

// Installed only with -b. It ends the process with 0 or 1, according to lastRenderSucceeded, and
// never returns to the Xt loop.
inline void finishedCB(void *, qvRendererViewer *viewer)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(viewer->lastRenderSucceeded() ? 0 : 1);
}

// Run once by the one-shot sensor from inside the main loop, so the render starts only after the
// window is shown. A refused start exits with 1.
inline void startCB(void *data, SoSensor *)
{
    qvRendererViewer *viewer = (qvRendererViewer *)data;
    if (!viewer->startRender()) {
        std::fprintf(stderr, "no render started\n");
        std::exit(1);
    }
}

// SIGINT and SIGTERM: the handler only notes the signal; the Xt loop then
// stops the render between two frames, with the movie closed.
inline volatile sig_atomic_t g_signal = 0;
// Set by XtAppAddSignal in run() before sigaction installs the handler, so the handler always
// finds a registered id.
inline XtSignalId g_signalId;

// Runs in signal context, so it only stores the number and calls XtNoticeSignal. signalCB then
// does the real work from the Xt loop.
inline void signalHandler(int number)
{
    g_signal = number;
    XtNoticeSignal(g_signalId);
}

// The finish callback is cleared first, so that stopping the render cannot let finishedCB pick the
// exit status in place of the signal's.
inline void signalCB(XtPointer data, XtSignalId *)
{
    qvRendererViewer *viewer = (qvRendererViewer *)data;
    viewer->setFinishCallback(nullptr, nullptr);
    if (viewer->isRendering())
        viewer->stopRender();
    std::fflush(stdout);
    std::fflush(stderr);
    // Status is 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15) gives 143, as
    // the usage text states.
    std::exit(128 + g_signal);
}

// referenceRoot chooses whether the root gets an extra reference before setSceneGraph. Returns 0
// for -h or when the loop ends and 1 for errors; with -b the process ends from the callbacks
// instead.
inline int run(int argc, char **argv, bool referenceRoot)
{
    const char *slash = std::strrchr(argv[0], '/');
    const char *program = slash != nullptr ? slash + 1 : argv[0];
    // With no arguments at all, only the usage is printed, because a scene file is required.
    if (argc < 2) {
        usage(stderr, program);
        return 1;
    }
    // Only --help has a long form, and it maps to 'h' just as -h does.
    static const option longOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
    // Range checks for parseNumber: the start time may be anything, the length 0 or more, the
    // speed above 0. So -l 0 is accepted and -s 0 is refused.
    auto anyTime = [](double) { return true; };
    auto notNegative = [](double v) { return v >= 0.0; };
    auto positive = [](double v) { return v > 0.0; };
    opterr = 0; // the messages below are the only ones
    int option;
    // The leading ':' makes getopt_long return ':' for an option that lacks its value, rather than
    // '?', so the two errors get different messages.
    while ((option = getopt_long(argc, argv, ":t:l:s:o:F:bh", longOptions, nullptr)) != -1) {
        switch (option) {
        case 't':
            if (!parseNumber(optarg, anyTime, g_startTime))
                return commandLineError(program, std::string("-t takes the start time in seconds, not '") +
                                                     optarg + "'");
            break;
        case 'l':
            if (!parseNumber(optarg, notNegative, g_length))
                return commandLineError(program, std::string("-l takes a length of 0 seconds or more, not '") +
                                                     optarg + "'");
            break;
        case 's':
            if (!parseNumber(optarg, positive, g_speed))
                return commandLineError(program, std::string("-s takes a speed above 0, not '") + optarg + "'");
            break;
        case 'o': g_outfilename = optarg; break;
        case 'F': g_FileOutFormatString = optarg; break;
        case 'b': g_batch = true; break;
        case 'h': usage(stdout, program); return 0;
        case ':':
            return commandLineError(program, std::string("option -") + (char)optopt + " needs a value");
        // An unknown short option leaves its letter in optopt. An unknown long one such as --foo
        // leaves optopt at 0, and argv[optind - 1] names it instead.
        default:
            if (optopt != 0)
                return commandLineError(program, std::string("unknown option -") + (char)optopt);
            return commandLineError(program, std::string("unknown option ") + argv[optind - 1]);
        }
    }
    // After the loop, optind is the first non-option argument. Exactly one must remain: "a.iv
    // b.iv" leaves 2 and is refused.
    if (optind >= argc)
        return commandLineError(program, "no scene file given");
    if (argc - optind > 1)
        return commandLineError(program, "one scene file only, not " + std::to_string(argc - optind));
    g_infilename = argv[optind];
    std::fprintf(stderr, "file in: %s\n", g_infilename);

    // Only the program name and class reach SoXt::init, so Xt parses no command-line options here.
    Widget mainWindow = SoXt::init(argv[0], "Inventor");
    if (mainWindow == NULL)
        return 1;
    qvSuite::initClasses(); // scenes may use the toolkit's nodes at once

    // The scene is read after the display is open and the toolkit's node classes are registered.
    // Any result that is not ok ends with the reader's message and status 1.
    qvSceneReader::Result read = qvSceneReader::readFile(g_infilename);
    if (!read.ok()) {
        std::fprintf(stderr, "%s: %s\n", program, read.message.c_str());
        return 1;
    }
    SoSeparator *root = read.root;
    // With referenceRoot, the program holds one reference of its own that is never released.
    // Without it, the root's lifetime rests on the viewer's reference.
    if (referenceRoot)
        root->ref();

    qvRendererViewer *viewer = new qvRendererViewer(
        mainWindow, NULL, TRUE, SoXtFullViewer::BUILD_ALL, SoXtViewer::BROWSER);
    viewer->setSceneGraph(root);
    viewer->setStartTime(SbTime((double)g_startTime));
    viewer->setLength(SbTime((double)g_length));
    viewer->setSpeed(g_speed);
    viewer->setMovieName(g_outfilename);
    viewer->setTitle("qvRendererViewer Test");
    viewer->show();
    SoXt::show(mainWindow);

    // The Xt signal source is registered before the handlers are installed, so a signal that
    // arrives once they exist always has an id to notice.
    g_signalId = XtAppAddSignal(SoXt::getAppContext(), signalCB, viewer);
    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Batch mode: the finish callback ends the process, and the one-shot sensor starts the render
    // once the main loop is running.
    if (g_batch) {
        viewer->setFinishCallback(finishedCB, nullptr);
        SoOneShotSensor *start = new SoOneShotSensor(startCB, viewer);
        start->schedule();
    }
    // With -b the process ends from finishedCB, startCB or signalCB. The return below is reached
    // only if the loop itself ends.
    SoXt::mainLoop();
    return 0;
}

} // namespace qvRendererProgram

#endif

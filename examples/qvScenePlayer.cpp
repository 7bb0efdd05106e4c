// Shows a scene and plays it: the first qvTime of the scene runs the
// clock, and keys change its speed so that the sound scrubs along.
//   f forward (speed 1)   b backward (speed -1)   space stop (speed 0)
//   + twice as fast       - half as fast          r back to time 0
// With the scene's first qvData1RFloatFile known, the time wraps around
// the series' length, so that waveform and sound loop together.
#include <misc/qvSceneReader.h>
#include <qvSuiteAll.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/viewers/SoXtPlaneViewer.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/events/SoKeyboardEvent.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoEventCallback.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoTimerSensor.h>

#include <X11/Intrinsic.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The scene's first qvTime. main exits before the sensor and viewer start when none is found, so
// keyCB and wrapCB use it without a null check.
qvTime *clockNode = nullptr;
// The scene's first qvData1RFloatFile, or null; while it is null, wrapCB leaves the time
// unbounded.
qvData1RFloatFile *series = nullptr;

// Returns the tail of the first path the search finds, or null when no node of the type is under
// root.
SoNode *findFirst(SoNode *root, SoType type)
{
    SoSearchAction search;
    search.setType(type);
    search.setInterest(SoSearchAction::FIRST);
    search.apply(root);
    return search.getPath() != nullptr ? search.getPath()->getTail() : nullptr;
}

void setSpeed(float speed)
{
    clockNode->speed = speed;
    std::printf("speed %g\n", speed);
    std::fflush(stdout);
}

// Only presses act. Keys not listed return before setHandled, so the event is left for other
// handlers in the scene.
void keyCB(void *, SoEventCallback *cb)
{
    const SoKeyboardEvent *key = (const SoKeyboardEvent *)cb->getEvent();
    if (key->getState() != SoButtonEvent::DOWN)
        return;
    const float speed = clockNode->speed.getValue();
    switch (key->getKey()) {
    case SoKeyboardEvent::F: setSpeed(1.0f); break;
    case SoKeyboardEvent::B: setSpeed(-1.0f); break;
    case SoKeyboardEvent::SPACE: setSpeed(0.0f); break;
    case SoKeyboardEvent::PAD_ADD:
    // Doubling 0 would stay 0, so from a stop + starts at speed 1; from -1 it gives -2. Halving
    // never reaches 0: 1, 0.5, 0.25 and so on.
    case SoKeyboardEvent::EQUAL: setSpeed(speed == 0.0f ? 1.0f : speed * 2.0f); break;
    case SoKeyboardEvent::PAD_SUBTRACT:
    case SoKeyboardEvent::MINUS: setSpeed(speed * 0.5f); break;
    // Moves only the time; the speed stays as it was.
    case SoKeyboardEvent::R: clockNode->time = SbTime::zero(); break;
    default: return;
    }
    cb->setHandled();
}

// Keeps the time inside the series, wrapping at both ends.
void wrapCB(void *, SoSensor *)
{
    // With fewer than two samples there is no span to wrap over.
    if (series == nullptr || series->getNum() < 2)
        return;
    // The time is held between 0 and this length, not between the series' own start and end. For a
    // series spanning 0.25 to 8.25 s the length is 8, so t = 8.1 becomes 0.1 and t = -0.2 becomes
    // 7.8.
    const double length = series->getTimeMax() - series->getTimeMin();
    const double t = clockNode->time.getValue().getValue();
    if (length <= 0.0)
        return;
    // Each tick shifts the time by one length only, so a time several lengths outside comes back
    // over several ticks.
    if (t >= length)
        clockNode->time = SbTime(t - length);
    else if (t < 0.0)
        clockNode->time = SbTime(t + length);
}

const char *const program = "qvScenePlayer";

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: %s [Xt options] scene.iv\n"
                 "Shows the scene and runs its first qvTime; keys set the speed, and the sound\n"
                 "of a qvAudio node scrubs along:\n"
                 "  f forward (speed 1)   b backward (speed -1)   space stop (speed 0)\n"
                 "  + twice as fast       - half as fast          r back to time 0\n"
                 "Options:\n"
                 "  Xt options   -display, -geometry, -xrm ... before the file\n"
                 "  -h, --help   this text\n"
                 "Exit status 1 for a bad command line or a scene that cannot be read or has\n"
                 "no qvTime.\n",
                 program);
}

int commandLineError(const std::string &what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    usage(stderr);
    return 1;
}

} // namespace

// The help scan runs before XtAppInitialize so that it needs no display. It stops at "--", so a
// file named -h after it is read as a scene.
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

    // Standard Xt options (-geometry, -display, ...) come first.
    XtAppContext app;
    // XtAppInitialize takes the Xt options it knows out of argv and lowers argc, leaving at most a
    // "--" and the file.
    Widget top = XtAppInitialize(&app, "QvScenePlayer", nullptr, 0, &argc, argv, nullptr, nullptr, 0);
    int first = 1;
    // "--" lets the file name start with '-'. A lone "-" is taken as the file name.
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0')
        return commandLineError(std::string("unknown option ") + argv[first]);
    if (argc - first != 1)
        return commandLineError(argc - first < 1 ? "no scene file given"
                                                 : "one scene file only, not " + std::to_string(argc - first));
    const char *sceneFile = argv[first];
    SoXt::init(top);
    qvSuite::initClasses();
    qvSceneReader::Result read = qvSceneReader::readFile(sceneFile);
    if (!read.ok()) {
        std::fprintf(stderr, "%s: %s\n", program, read.message.c_str());
        return 1;
    }
    SoSeparator *scene = read.root;
    // The key callback comes before the scene, so it sees each key first and, once handled, stops
    // the event there.
    SoSeparator *root = new SoSeparator;
    root->ref();
    SoEventCallback *keys = new SoEventCallback;
    keys->addEventCallback(SoKeyboardEvent::getClassTypeId(), keyCB, nullptr);
    root->addChild(keys);
    root->addChild(scene);

    clockNode = (qvTime *)findFirst(root, qvTime::getClassTypeId());
    series = (qvData1RFloatFile *)findFirst(root, qvData1RFloatFile::getClassTypeId());
    if (clockNode == nullptr) {
        std::fprintf(stderr, "%s: the scene %s has no qvTime\n", program, sceneFile);
        return 1;
    }
    // Checks the time 30 times a second. The sensor lives on main's stack through mainLoop.
    SoTimerSensor wrap(wrapCB, nullptr);
    wrap.setInterval(SbTime(1.0 / 30.0));
    wrap.schedule();

    SoXtPlaneViewer *viewer = new SoXtPlaneViewer(top);
    viewer->setSceneGraph(root);
    viewer->setTitle((std::string("qvScenePlayer: ") + sceneFile).c_str());
    viewer->setSize(SbVec2s(800, 400));
    viewer->show();
    // The viewer frames the scene only when the scene has no camera; otherwise the scene's own
    // camera is used as given.
    if (findFirst(root, SoCamera::getClassTypeId()) == nullptr)
        viewer->viewAll();
    // In viewing mode the viewer takes the events itself; with it off they reach keyCB.
    viewer->setViewing(FALSE); // keys go to the scene
    SoXt::show(top);
    SoXt::mainLoop();
    return 0;
}

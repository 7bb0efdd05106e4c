#include <Vk/VkApp.h>
#include <Vk/VkWindow.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

VkApp *theApplication = nullptr;
const char *const *VkApp::fallbacks = nullptr;

namespace {
VkApp *signalTarget = nullptr;
// The signal handler writes a byte here; the event loop watches the other
// end, so a signal wakes it even when no X event comes.
int signalPipe[2] = {-1, -1};

// The name of the display the command line asks for, else DISPLAY's.
const char *displayName(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0)
            return argv[i + 1];
    return XDisplayName(nullptr);
}
}

void VkApp::setFallbacks(const char *const *resources)
{
    fallbacks = resources;
}

VkApp::VkApp(const char *className, int *argc, char **argv, XrmOptionDescRec *options,
             int count)
    : _appContext(nullptr), _display(nullptr), _baseWidget(nullptr), _appName(nullptr),
      _className(strdup(className)), quitting(false), quitSignal(0)
{
    theApplication = this;
    const char *slash = (*argc > 0 && argv[0] != nullptr) ? strrchr(argv[0], '/') : nullptr;
    _appName = strdup(slash != nullptr ? slash + 1 : (*argc > 0 ? argv[0] : className));

    XtToolkitInitialize();
    _appContext = XtCreateApplicationContext();
    if (fallbacks != nullptr)
        XtAppSetFallbackResources(_appContext, (String *)fallbacks);
    const char *asked = displayName(*argc, argv);
    std::string askedName = asked != nullptr ? asked : "";
    _display = XtOpenDisplay(_appContext, nullptr, _appName, className, options,
                             (Cardinal)count, argc, argv);
    if (_display == nullptr) {
        const char *name = askedName.c_str();
        std::fprintf(stderr, "%s: cannot open display %s\n", _appName,
                     (name != nullptr && *name != '\0') ? name : "(DISPLAY is not set)");
        return;
    }
    _baseWidget = XtVaAppCreateShell(_appName, className, applicationShellWidgetClass,
                                     _display, XmNmappedWhenManaged, False, XmNwidth, 1,
                                     XmNheight, 1, NULL);
    // Realized but never mapped: dialogs and windows can be its popups.
    XtRealizeWidget(_baseWidget);

    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        signalTarget = this;
        quitSignal = XtAppAddInput(_appContext, signalPipe[0], (XtPointer)XtInputReadMask,
                                   signalCB, this);
        std::signal(SIGINT, signalHandler);
        std::signal(SIGTERM, signalHandler);
    }
}

VkApp::~VkApp()
{
    // Windows still there go first; each unregisters itself.
    while (!_windows.empty())
        delete _windows.back();
    if (signalTarget == this) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        XtRemoveInput(quitSignal);
        signalTarget = nullptr;
    }
    if (_baseWidget != nullptr)
        XtDestroyWidget(_baseWidget);
    if (_display != nullptr) {
        // Let the destroy phase run before the display goes.
        while (XtAppPending(_appContext) != 0)
            XtAppProcessEvent(_appContext, XtIMAll);
        XtCloseDisplay(_display);
    }
    if (_appContext != nullptr)
        XtDestroyApplicationContext(_appContext);
    free(_appName);
    free(_className);
    if (theApplication == this)
        theApplication = nullptr;
}

void VkApp::signalHandler(int)
{
    const int saved = errno;
    if (signalPipe[1] >= 0 && write(signalPipe[1], "q", 1) < 0) {
        // Full: a byte is waiting already.
    }
    errno = saved;
}

void VkApp::signalCB(XtPointer self, int *fd, XtInputId *)
{
    char bytes[64];
    while (read(*fd, bytes, sizeof bytes) > 0) {
    }
    // A signal ends the program without asking.
    ((VkApp *)self)->quitting = true;
}

void VkApp::run()
{
    if (_display == nullptr)
        return;
    // One event of any kind at a time (X events, timers, inputs), so that
    // a quit decided in any of them ends the loop at once.
    while (!quitting)
        XtAppProcessEvent(_appContext, XtIMAll);
}

void VkApp::handlePendingEvents()
{
    if (_display == nullptr)
        return;
    XSync(_display, False);
    while (XtAppPending(_appContext) != 0)
        XtAppProcessEvent(_appContext, XtIMAll);
}

void VkApp::quitYourself()
{
    for (VkWindow *w : _windows)
        if (!w->okToQuit())
            return;
    quitting = true;
}

void VkApp::addWindow(VkWindow *window)
{
    _windows.push_back(window);
}

void VkApp::removeWindow(VkWindow *window)
{
    _windows.erase(std::remove(_windows.begin(), _windows.end(), window), _windows.end());
    if (_windows.empty())
        quitting = true;
}

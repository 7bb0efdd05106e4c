#include <Vk/VkApp.h>
#include <Vk/VkWindow.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

VkApp *theApplication = nullptr;
const char *const *VkApp::fallbacks = nullptr;

namespace {
VkApp *signalTarget = nullptr;
XtSignalId signalId;
}

void VkApp::setFallbacks(const char *const *resources)
{
    fallbacks = resources;
}

VkApp::VkApp(const char *className, int *argc, char **argv, XrmOptionDescRec *options,
             int count)
    : _appContext(nullptr), _display(nullptr), _baseWidget(nullptr), _appName(nullptr),
      _className(strdup(className)), quitting(false), anyWindowShown(false), quitSignal(0)
{
    theApplication = this;
    const char *slash = (*argc > 0 && argv[0] != nullptr) ? strrchr(argv[0], '/') : nullptr;
    _appName = strdup(slash != nullptr ? slash + 1 : (*argc > 0 ? argv[0] : className));

    XtToolkitInitialize();
    _appContext = XtCreateApplicationContext();
    if (fallbacks != nullptr)
        XtAppSetFallbackResources(_appContext, (String *)fallbacks);
    _display = XtOpenDisplay(_appContext, nullptr, _appName, className, options,
                             (Cardinal)count, argc, argv);
    if (_display == nullptr) {
        const char *name = XDisplayName(nullptr);
        std::fprintf(stderr, "%s: cannot open display %s\n", _appName,
                     (name != nullptr && *name != '\0') ? name : "(DISPLAY is not set)");
        return;
    }
    _baseWidget = XtVaAppCreateShell(_appName, className, applicationShellWidgetClass,
                                     _display, XmNmappedWhenManaged, False, XmNwidth, 1,
                                     XmNheight, 1, NULL);
    // Realized but never mapped: dialogs and windows can be its popups.
    XtRealizeWidget(_baseWidget);

    signalTarget = this;
    quitSignal = XtAppAddSignal(_appContext, signalCB, this);
    signalId = quitSignal;
    std::signal(SIGINT, signalHandler);
    std::signal(SIGTERM, signalHandler);
}

VkApp::~VkApp()
{
    // Windows still there go first; each unregisters itself.
    while (!_windows.empty())
        delete _windows.back();
    if (signalTarget == this) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        XtRemoveSignal(quitSignal);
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
    if (signalTarget != nullptr)
        XtNoticeSignal(signalId);
}

void VkApp::signalCB(XtPointer self, XtSignalId *)
{
    // A signal ends the program without asking.
    ((VkApp *)self)->quitting = true;
}

void VkApp::run()
{
    if (_display == nullptr)
        return;
    while (!quitting) {
        XEvent event;
        XtAppNextEvent(_appContext, &event);
        XtDispatchEvent(&event);
    }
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
    // Wake a run() that waits for events.
    if (_display != nullptr)
        XtNoticeSignal(quitSignal);
}

void VkApp::addWindow(VkWindow *window)
{
    _windows.push_back(window);
}

void VkApp::removeWindow(VkWindow *window)
{
    _windows.erase(std::remove(_windows.begin(), _windows.end(), window), _windows.end());
    if (_windows.empty()) {
        quitting = true;
        if (_display != nullptr)
            XtNoticeSignal(quitSignal);
    }
}

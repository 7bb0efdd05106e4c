/*
 * Runs an Xt event loop until quit is asked for by a widget callback, by SIGINT or SIGTERM, or by
 * the caller's done predicate. The handler only posts the Xt signal kept in the file-static
 * activeSignal, and Xt later calls signalCB on the loop's thread.
 */
#include <Xt/XtQuitLoop.h>

#include <csignal>

namespace {
volatile XtSignalId activeSignal = 0;
}

XtQuitLoop::XtQuitLoop(XtAppContext app) : app(app), signal(0), quitRequested(false)
{
    signal = XtAppAddSignal(app, signalCB, this);
    activeSignal = signal;
    std::signal(SIGINT, signalHandler);
    std::signal(SIGTERM, signalHandler);
}

XtQuitLoop::~XtQuitLoop()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Cleared before the id is removed, so a signal arriving now posts nothing.
    activeSignal = 0;
    XtRemoveSignal(signal);
}

void XtQuitLoop::run(const std::function<bool()> &done)
{
    while (!quitRequested && !(done && done()))
        XtAppProcessEvent(app, XtIMAll);
}

void XtQuitLoop::quitCB(Widget, XtPointer loop, XtPointer)
{
    ((XtQuitLoop *)loop)->quit();
}

// XtNoticeSignal is the one Xt call safe in a signal handler.
void XtQuitLoop::signalHandler(int)
{
    if (activeSignal != 0)
        XtNoticeSignal(activeSignal);
}

void XtQuitLoop::signalCB(XtPointer loop, XtSignalId *)
{
    ((XtQuitLoop *)loop)->quit();
}

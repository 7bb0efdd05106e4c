#ifndef XT_QUIT_LOOP_H
#define XT_QUIT_LOOP_H

#include <X11/Intrinsic.h>

#include <functional>

// The event loop of a program without VkApp: runs until quit() is called,
// SIGINT or SIGTERM arrives, or the given test answers true. One per
// program; the signal handlers are installed by the constructor and reset
// by the destructor.
class XtQuitLoop {
  public:
    explicit XtQuitLoop(XtAppContext app);
    ~XtQuitLoop();
    XtQuitLoop(const XtQuitLoop &) = delete;
    XtQuitLoop &operator=(const XtQuitLoop &) = delete;

    void quit() { quitRequested = true; }
    // Handles events until asked to quit.
    void run(const std::function<bool()> &done = nullptr);

    // Xt callback forms of quit(): the client data is the loop.
    static void quitCB(Widget, XtPointer loop, XtPointer);

  private:
    static void signalHandler(int);
    static void signalCB(XtPointer loop, XtSignalId *);

    XtAppContext app;
    XtSignalId signal;
    bool quitRequested;
};

#endif

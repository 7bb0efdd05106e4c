// The application: opens the display with the program's class name, its
// command line and fallback resources, keeps the list of its windows and
// dispatches events until it quits. One exists per program
// (theApplication).
#ifndef VK_APP_H
#define VK_APP_H

#include <X11/Intrinsic.h>

#include <vector>

class VkWindow;

class VkApp {
  public:
    // Takes the Xt options (-display, -geometry, -xrm ...) out of the
    // command line. When the display cannot be opened the reason is
    // printed and isOpen() is false; the program decides what to do.
    VkApp(const char *className, int *argc, char **argv,
          XrmOptionDescRec *options = nullptr, int count = 0);
    virtual ~VkApp();
    VkApp(const VkApp &) = delete;
    VkApp &operator=(const VkApp &) = delete;

    // Resource lines in force where no resource file says otherwise;
    // takes effect for applications constructed afterwards.
    static void setFallbacks(const char *const *resources);

    bool isOpen() const { return _display != nullptr; }
    // Dispatches events until the program quits: quitYourself, the last
    // window closed, or SIGINT/SIGTERM.
    virtual void run();
    // Asks every window whether it may close; when all agree, run returns.
    virtual void quitYourself();
    bool isQuitting() const { return quitting; }
    // Handles the events that are waiting, without blocking.
    void handlePendingEvents();

    const char *name() const { return _appName; }
    const char *applicationClassName() const { return _className; }
    Display *display() const { return _display; }
    XtAppContext appContext() const { return _appContext; }
    // The application shell; never shown, the parent of every window.
    Widget baseWidget() const { return _baseWidget; }

    // Windows register themselves while they exist.
    void addWindow(VkWindow *window);
    void removeWindow(VkWindow *window);
    const std::vector<VkWindow *> &windows() const { return _windows; }

  private:
    static void signalCB(XtPointer self, int *fd, XtInputId *);
    static void signalHandler(int);

    XtAppContext _appContext;
    Display *_display;
    Widget _baseWidget;
    char *_appName;
    char *_className;
    std::vector<VkWindow *> _windows;
    bool quitting;
    XtInputId quitSignal;
    static const char *const *fallbacks;
};

// The one application of the program; none before it is constructed.
extern VkApp *theApplication;

#endif

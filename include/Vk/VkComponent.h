// A named unit of user interface with one base widget. Subclasses create
// their widget tree under a parent they are given and keep its root in
// _baseWidget; show and hide manage and unmanage it.
#ifndef VK_COMPONENT_H
#define VK_COMPONENT_H

#include <X11/Intrinsic.h>

class VkComponent {
  public:
    explicit VkComponent(const char *name);
    // Destroys the base widget unless it has gone already.
    virtual ~VkComponent();
    VkComponent(const VkComponent &) = delete;
    VkComponent &operator=(const VkComponent &) = delete;

    virtual const char *className();
    virtual void show();
    virtual void hide();
    // Realizes the base widget (and so its window) when it has a parent
    // that is realized or is a shell.
    virtual void realize();
    // Whether the program may end now; true unless a subclass objects.
    virtual bool okToQuit();
    operator Widget() const { return _baseWidget; }

    Widget baseWidget() const { return _baseWidget; }
    const char *name() const { return _name; }
    bool isShown() const;

  protected:
    // Merges the lines ("*widgetName.resource:  value") into the display's
    // resource database for the widgets this component creates afterwards.
    // They never replace a setting that is there already, and they are
    // loosely bound, so a user's setting that names the widget or the
    // program wins over them.
    static void setDefaultResources(Widget parent, const char *const *lines);
    // When the base widget is destroyed from outside, the component
    // forgets it (widgetDestroyed) and does not touch it again.
    void installDestroyHandler();
    virtual void widgetDestroyed();
    // Called once, when the base widget's window first shows.
    virtual void afterRealizeHook();

    Widget _baseWidget;
    char *_name;

  private:
    static void widgetDestroyedCB(Widget, XtPointer self, XtPointer);
    static void structureCB(Widget, XtPointer self, XEvent *event, Boolean *);
    bool destroyHandlerInstalled;
    bool realizeHookDone;
    bool realizeHookWatching;
};

#endif

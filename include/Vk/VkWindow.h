// A top-level window that shows one component, its view. Closing it
// through the window manager deletes it when okToQuit agrees; when the
// last window of the application goes, the application quits.
#ifndef VK_WINDOW_H
#define VK_WINDOW_H

#include <Vk/VkComponent.h>

class VkWindow : public VkComponent {
  public:
    // Needs theApplication. The arguments are the shell's.
    VkWindow(const char *name, ArgList args = nullptr, Cardinal count = 0);
    ~VkWindow() override;

    const char *className() override;
    void show() override;
    void hide() override;
    bool okToQuit() override;

    // The parent for the view's widgets.
    Widget mainWindowWidget() const { return _mainWindow; }
    // The component shown in the window; its base widget must be a child
    // of mainWindowWidget.
    void addView(VkComponent *view);
    VkComponent *view() const { return _view; }
    void setTitle(const char *title);

  protected:
    // Merges window resources like VkComponent does, and takes the
    // shell's title and icon name from them at once.
    void setDefaultResources(Widget parent, const char *const *lines);
    // The window manager asked to close the window.
    virtual void handleWmDeleteMessage();

  private:
    static void wmDeleteCB(Widget, XtPointer self, XtPointer);
    Widget _mainWindow;
    VkComponent *_view;
};

#endif

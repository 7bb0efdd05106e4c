/*
 * Gives a component one base widget and a name, and shows, hides and realizes that widget. It ties
 * the component to the widget's lifetime: a destroy callback clears the pointer when Xt destroys
 * the widget first, and the destructor removes its callbacks before destroying the widget itself.
 * The first show arms a StructureNotify handler so that the first MapNotify calls afterRealizeHook
 * exactly once. Subclasses create _baseWidget and call installDestroyHandler.
 */
#include <Vk/VkComponent.h>

#include <X11/Xresource.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>

// A null name is stored as an empty string, so _name is always a freeable copy.
VkComponent::VkComponent(const char *name)
    : _baseWidget(nullptr), _name(strdup(name != nullptr ? name : "")),
      destroyHandlerInstalled(false), realizeHookDone(false), realizeHookWatching(false)
{
}

VkComponent::~VkComponent()
{
    if (_baseWidget != nullptr) {
        // Callbacks go before the widget, so neither can later run with a pointer to this deleted
        // object.
        if (destroyHandlerInstalled)
            XtRemoveCallback(_baseWidget, XmNdestroyCallback, widgetDestroyedCB, this);
        if (realizeHookWatching)
            XtRemoveEventHandler(_baseWidget, StructureNotifyMask, False, structureCB, this);
        XtDestroyWidget(_baseWidget);
        _baseWidget = nullptr;
    }
    free(_name);
}

const char *VkComponent::className()
{
    return "VkComponent";
}

void VkComponent::show()
{
    if (_baseWidget == nullptr)
        return;
    // Armed once: after the hook has fired, or while it still waits, a further show adds no second
    // handler.
    if (!realizeHookDone && !realizeHookWatching) {
        XtAddEventHandler(_baseWidget, StructureNotifyMask, False, structureCB, this);
        realizeHookWatching = true;
    }
    XtManageChild(_baseWidget);
}

void VkComponent::hide()
{
    if (_baseWidget != nullptr)
        XtUnmanageChild(_baseWidget);
}

void VkComponent::realize()
{
    if (_baseWidget == nullptr)
        return;
    Widget parent = XtParent(_baseWidget);
    // Only realizes when Xt allows it: the widget has no parent, its parent is realized, or its
    // parent is a shell.
    if (parent == nullptr || XtIsRealized(parent) || XtIsShell(parent))
        XtRealizeWidget(_baseWidget);
}

bool VkComponent::okToQuit()
{
    return true;
}

bool VkComponent::isShown() const
{
    return _baseWidget != nullptr && XtIsManaged(_baseWidget);
}

void VkComponent::setDefaultResources(Widget parent, const char *const *lines)
{
    if (parent == nullptr || lines == nullptr)
        return;
    // Lines are parsed into a fresh database first; a list that yields no entries changes nothing.
    XrmDatabase defaults = nullptr;
    for (const char *const *line = lines; *line != nullptr; ++line)
        XrmPutLineResource(&defaults, *line);
    if (defaults == nullptr)
        return;
    // What the display's database holds already stays in force.
    XrmDatabase db = XtScreenDatabase(XtScreen(parent));
    // XrmCombineDatabase consumes the defaults database. Widgets read resources when they are
    // created, so only widgets created afterwards see these defaults.
    XrmCombineDatabase(defaults, &db, False);
}

void VkComponent::installDestroyHandler()
{
    // Idempotent: a second call adds no second callback.
    if (_baseWidget == nullptr || destroyHandlerInstalled)
        return;
    XtAddCallback(_baseWidget, XmNdestroyCallback, widgetDestroyedCB, this);
    destroyHandlerInstalled = true;
}

void VkComponent::widgetDestroyed()
{
    _baseWidget = nullptr;
}

void VkComponent::afterRealizeHook()
{
}

// Clears both flags so the destructor will not remove callbacks from a widget that is gone, then
// nulls _baseWidget again in case an override of widgetDestroyed did not.
void VkComponent::widgetDestroyedCB(Widget, XtPointer self, XtPointer)
{
    VkComponent *c = (VkComponent *)self;
    c->destroyHandlerInstalled = false;
    c->realizeHookWatching = false;
    c->widgetDestroyed();
    c->_baseWidget = nullptr;
}

void VkComponent::structureCB(Widget w, XtPointer self, XEvent *event, Boolean *)
{
    VkComponent *c = (VkComponent *)self;
    // Only the first MapNotify counts; the handler is removed before the hook runs, so a remap
    // does not call it again.
    if (event->type != MapNotify || c->realizeHookDone)
        return;
    c->realizeHookDone = true;
    c->realizeHookWatching = false;
    XtRemoveEventHandler(w, StructureNotifyMask, False, structureCB, self);
    c->afterRealizeHook();
}

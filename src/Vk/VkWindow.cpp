/*
 * Builds a top-level popup shell under the application's hidden base shell, holding a Form that
 * takes a single view. Each window registers with the application on creation and unregisters on
 * deletion; the window manager's close request is routed to okToQuit, which asks the view, and on
 * consent the window deletes itself. Resource defaults added after creation are reapplied to the
 * already-created shell's title and icon name.
 */
#include <Vk/VkApp.h>
#include <Vk/VkWindow.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>

#include <cstring>
#include <string>
#include <vector>

VkWindow::VkWindow(const char *name, ArgList args, Cardinal count)
    : VkComponent(name), _mainWindow(nullptr), _view(nullptr)
{
    // Without an application shell no widget is made and the window is not registered, so every
    // method below sees a null _baseWidget.
    if (theApplication == nullptr || theApplication->baseWidget() == nullptr)
        return;
    _baseWidget = XtCreatePopupShell(_name, topLevelShellWidgetClass,
                                     theApplication->baseWidget(), args, count);
    // Motif is told to do nothing on WM_DELETE_WINDOW, so the window is closed only through
    // wmDeleteCB and the view's consent.
    XtVaSetValues(_baseWidget, XmNdeleteResponse, XmDO_NOTHING, NULL);
    Atom deleteWindow = XmInternAtom(XtDisplay(_baseWidget), (char *)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(_baseWidget, deleteWindow, wmDeleteCB, this);
    _mainWindow = XtVaCreateManagedWidget("mainWindow", xmFormWidgetClass, _baseWidget, NULL);
    installDestroyHandler();
    theApplication->addWindow(this);
}

VkWindow::~VkWindow()
{
    _view = nullptr;
    // Unregistering the last window makes the application stop its loop; the shell itself is
    // destroyed afterwards by the VkComponent destructor.
    if (theApplication != nullptr)
        theApplication->removeWindow(this);
}

const char *VkWindow::className()
{
    return "VkWindow";
}

void VkWindow::show()
{
    if (_baseWidget == nullptr)
        return;
    // The base show manages the shell and arms the after-realize hook; XtPopup then maps it
    // without a grab.
    VkComponent::show();
    XtPopup(_baseWidget, XtGrabNone);
}

void VkWindow::hide()
{
    // Only pops the shell down; it stays managed, so isShown still reports true.
    if (_baseWidget != nullptr)
        XtPopdown(_baseWidget);
}

bool VkWindow::okToQuit()
{
    // Without a view there is nothing to lose, so quitting is allowed.
    return _view == nullptr || _view->okToQuit();
}

void VkWindow::addView(VkComponent *view)
{
    // The view is stored even when it has no widget, so okToQuit still consults it.
    _view = view;
    Widget w = view != nullptr ? view->baseWidget() : nullptr;
    if (w == nullptr)
        return;
    // Attaching all four sides to the form makes the view fill the window and follow its size.
    XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
    XtManageChild(w);
}

void VkWindow::setTitle(const char *title)
{
    if (_baseWidget != nullptr)
        XtVaSetValues(_baseWidget, XmNtitle, title, XmNiconName, title, NULL);
}

void VkWindow::setDefaultResources(Widget parent, const char *const *lines)
{
    VkComponent::setDefaultResources(parent, lines);
    if (_baseWidget == nullptr)
        return;
    // The shell exists already: read its title and icon name again.
    std::vector<XrmQuark> names, classes;
    // Builds the full name and class path from the application shell down. For an application
    // named a of class A, and a window w, names become a, w and classes become A, TopLevelShell.
    for (Widget w = _baseWidget; w != nullptr; w = XtParent(w)) {
        names.insert(names.begin(), XrmStringToQuark(XtName(w)));
        classes.insert(classes.begin(),
                       XrmStringToQuark(XtParent(w) == nullptr
                                            ? theApplication->applicationClassName()
                                            : XtClass(w)->core_class.class_name));
    }
    XrmDatabase db = XtScreenDatabase(XtScreen(_baseWidget));
    const char *resources[][2] = {{"title", "Title"}, {"iconName", "IconName"}};
    for (auto &r : resources) {
        std::vector<XrmQuark> n = names, c = classes;
        n.push_back(XrmStringToQuark(r[0]));
        c.push_back(XrmStringToQuark(r[1]));
        // NULLQUARK ends each list for XrmQGetResource.
        n.push_back(NULLQUARK);
        c.push_back(NULLQUARK);
        XrmRepresentation type;
        XrmValue value;
        // Only a value found in the merged database is applied; otherwise the current title or
        // icon name stays.
        if (XrmQGetResource(db, n.data(), c.data(), &type, &value) && value.addr != nullptr)
            XtVaSetValues(_baseWidget, r[0], (char *)value.addr, NULL);
    }
}

void VkWindow::handleWmDeleteMessage()
{
    // Deleting runs the destructor, which unregisters the window; nothing touches this afterwards,
    // since wmDeleteCB returns at once.
    if (okToQuit())
        delete this;
}

void VkWindow::wmDeleteCB(Widget, XtPointer self, XtPointer)
{
    ((VkWindow *)self)->handleWmDeleteMessage();
}

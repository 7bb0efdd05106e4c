/*
 * A scene-graph node that shows the texture image current in the traversal state in its own popup
 * top-level X window. Bounding-box, callback and pick traversals call doAction, while GL rendering
 * does nothing. doAction reads SoTextureImageElement, creates the shell and a qvImageView on first
 * use, passes them the pixels and repaints. The shell and view live as long as the node. The
 * shell's destroy callback clears the shell pointer so that later traversals stop drawing.
 */
#include <nodes/qvImageDisplay.h>

#include <elements/qvTimeElement.h>
#include <misc/qvSceneProbe.h>
#include <nodes/qvImageDisplay/qvImageView.h>
#include <qvDebug.h>

#include <Inventor/SbColor.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoTextureImageElement.h>
#include <Inventor/misc/SoState.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

SO_NODE_SOURCE(qvImageDisplay);

void qvImageDisplay::initClass()
{
    // Returns early once the type is registered, so calling initClass again does nothing.
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvImageDisplay, SoNode, "Node");
    // doAction returns at once for any action whose state lacks SoTextureImageElement.
    SO_ENABLE(SoGLRenderAction, SoTextureImageElement);
    SO_ENABLE(SoGetBoundingBoxAction, SoTextureImageElement);
    SO_ENABLE(SoGLRenderAction, qvTimeElement);
    SO_ENABLE(SoGetBoundingBoxAction, qvTimeElement);
    SO_ENABLE(SoRayPickAction, qvTimeElement);
    SO_ENABLE(SoCallbackAction, qvTimeElement);
}

qvImageDisplay::qvImageDisplay()
    : shell(nullptr), viewer(nullptr), lastSize(0, 0)
{
    SO_NODE_CONSTRUCTOR(qvImageDisplay);
}

qvImageDisplay::~qvImageDisplay()
{
    // The destroy callback is removed before destroying the shell, so Xt does not call back into
    // this object while it is being torn down.
    delete viewer;
    if (shell != nullptr) {
        XtRemoveCallback(shell, XmNdestroyCallback, shellDestroyedCB, this);
        XtDestroyWidget(shell);
    }
}

void qvImageDisplay::shellDestroyedCB(Widget, XtPointer self, XtPointer)
{
    // The view's widget went with the shell; the view knows.
    ((qvImageDisplay *)self)->shell = nullptr;
}

bool qvImageDisplay::openWindow()
{
    Widget top = SoXt::getTopLevelWidget();
    if (top == nullptr) {
        // Static, so the warning appears once per process however many nodes or traversals reach
        // it.
        static bool warned = false;
        if (!warned)
            QV_WARNING("qvImageDisplay: no Xt top-level widget (SoXt::init not called); "
                       "images are not shown");
        warned = true;
        return false;
    }
    shell = XtVaCreatePopupShell("qvImageDisplayPopup", topLevelShellWidgetClass, top,
                                 XmNallowShellResize, False,
                                 // Closing the window hides it; the node keeps it.
                                 XmNdeleteResponse, XmUNMAP, NULL);
    XtAddCallback(shell, XmNdestroyCallback, shellDestroyedCB, this);
    viewer = new qvImageView("qvImageDisplay", shell);
    XtManageChild(viewer->baseWidget());
    return true;
}

void qvImageDisplay::doAction(SoAction *action)
{
    SoState *state = action->getState();
    if (state == nullptr ||
        !state->isElementEnabled(SoTextureImageElement::getClassStackIndex()))
        return;
    SbVec2s size;
    int components = 0, wrapS = 0, wrapT = 0, model = 0;
    SbColor blend;
    const unsigned char *bytes =
        SoTextureImageElement::get(state, size, components, wrapS, wrapT, model, blend);
    if (bytes == nullptr || size[0] <= 0 || size[1] <= 0 || components < 1)
        return;
    // A probe read's child shares the program's X connection: no window.
    if (qvSceneProbe::inProgress())
        return;

    // first is taken before openWindow sets viewer. It decides between sizing and popping up the
    // shell (first call) and resizing only when the image size changes.
    const bool first = viewer == nullptr;
    if (first && !openWindow())
        return;
    // After the user's window manager or Xt destroys the shell, the node stays but shows nothing
    // more.
    if (shell == nullptr || viewer->baseWidget() == nullptr)
        return; // the window was destroyed
    if (!viewer->setImage(bytes, size[0], size[1], components))
        return;
    if (size != lastSize && !first) {
        // The window follows the image's size.
        XtVaSetValues(shell, XmNwidth, (Dimension)size[0], XmNheight, (Dimension)size[1], NULL);
    }
    lastSize = size;
    if (first) {
        XtVaSetValues(shell, XmNwidth, (Dimension)size[0], XmNheight, (Dimension)size[1], NULL);
        XtPopup(shell, XtGrabNone);
        viewer->show();
    }
    viewer->paint();
}

void qvImageDisplay::GLRender(SoGLRenderAction *) {}
void qvImageDisplay::getBoundingBox(SoGetBoundingBoxAction *action) { doAction((SoAction *)action); }
void qvImageDisplay::callback(SoCallbackAction *action) { doAction((SoAction *)action); }
void qvImageDisplay::pick(SoPickAction *action) { doAction((SoAction *)action); }

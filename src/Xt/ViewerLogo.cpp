/*
 * Reads a logo scene from an in-memory buffer on first show, keeps one reference to it, and puts
 * it either into the render area's overlay scene graph (when an overlay widget exists) or marks it
 * to be drawn over the normal scene by drawOnTop, which the owner must call from its own render
 * pass. shown and onTop together record which of the two ways is in use. hide and the destructor
 * remove the overlay graph only while it still holds this logo.
 */
#include <Xt/ViewerLogo.h>

#include <Xt/InventorLogo.h>

#include <Inventor/SbColor.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/Xt/SoXtRenderArea.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <GL/gl.h>

ViewerLogo::ViewerLogo(SoXtRenderArea *area) : area(area), logo(NULL), shown(FALSE), onTop(FALSE) {}

ViewerLogo::~ViewerLogo()
{
    if (isInOverlay() && area->getOverlaySceneGraph() == logo)
        area->setOverlaySceneGraph(NULL);
    if (logo != NULL)
        logo->unref();
}

SoSeparator *ViewerLogo::read()
{
    SoInput in;
    in.setBuffer((void *)InventorLogo, sizeof(InventorLogo));
    SoSeparator *root = SoDB::readAll(&in);
    // A parse failure returns NULL; show then reports FALSE and leaves logo NULL, so a later show
    // tries to read it again.
    if (root == NULL)
        return NULL;
    SoCallback *viewport = new SoCallback;
    viewport->setCallback(viewportCB, NULL);
    // Put first among the children so the viewport is in the state before any of the logo's shapes
    // are drawn.
    root->insertChild(viewport, 0);
    return root;
}

SbBool ViewerLogo::show()
{
    if (shown)
        return TRUE;
    if (logo == NULL) {
        logo = read();
        if (logo == NULL)
            return FALSE;
        logo->ref();
    }
    shown = TRUE;
    if (area->getOverlayWidget() != NULL) {
        SbColor white(1, 1, 1);
        area->setOverlayColorMap(1, 1, &white);
        area->setOverlaySceneGraph(logo);
        onTop = FALSE;
    } else {
        onTop = TRUE;
        area->scheduleRedraw();
    }
    return TRUE;
}

void ViewerLogo::hide()
{
    if (!shown)
        return;
    if (!onTop && area->getOverlaySceneGraph() == logo)
        area->setOverlaySceneGraph(NULL);
    shown = FALSE;
    onTop = FALSE;
    area->scheduleRedraw();
}

void ViewerLogo::viewportCB(void *, SoAction *action)
{
    // Only GL rendering gets the fixed kSize by kSize viewport; other actions traverse the logo
    // with their state unchanged.
    if (action->isOfType(SoGLRenderAction::getClassTypeId()))
        SoViewportRegionElement::set(action->getState(), SbViewportRegion(kSize, kSize));
}

void ViewerLogo::drawOnTop(SoGLRenderAction *action)
{
    if (!shown || !onTop)
        return;
    // The same action draws it, which knows the GL state it left.
    glClear(GL_DEPTH_BUFFER_BIT);
    action->apply(logo);
}

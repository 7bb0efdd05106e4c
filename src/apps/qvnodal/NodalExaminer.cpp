#include "NodalExaminer.h"

#include "InventorLogo.h"

#include <Inventor/SbColor.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <GL/gl.h>

NodalExaminer::NodalExaminer(Widget parent, const char *name)
    : SoXtExaminerViewer(parent, name, TRUE, SoXtFullViewer::BUILD_ALL, SoXtViewer::BROWSER),
      logo(NULL), logoAction(NULL)
{
}

NodalExaminer::~NodalExaminer()
{
    if (logo != NULL && logoAction == NULL)
        setOverlaySceneGraph(NULL);
    delete logoAction;
    if (logo != NULL)
        logo->unref();
}

SoSeparator *NodalExaminer::readLogo()
{
    SoInput in;
    in.setBuffer((void *)InventorLogo, sizeof(InventorLogo));
    SoSeparator *root = SoDB::readAll(&in);
    if (root == NULL)
        return NULL;
    SoCallback *viewport = new SoCallback;
    viewport->setCallback(logoViewportCB, NULL);
    root->insertChild(viewport, 0);
    return root;
}

SbBool NodalExaminer::showLogo()
{
    if (logo != NULL)
        return TRUE;
    logo = readLogo();
    if (logo == NULL)
        return FALSE;
    logo->ref();
    if (getOverlayWidget() != NULL) {
        SbColor white(1, 1, 1);
        setOverlayColorMap(1, 1, &white);
        setOverlaySceneGraph(logo);
    } else {
        logoAction = new SoGLRenderAction(getViewportRegion());
        scheduleRedraw();
    }
    return TRUE;
}

void NodalExaminer::logoViewportCB(void *, SoAction *action)
{
    if (action->isOfType(SoGLRenderAction::getClassTypeId()))
        SoViewportRegionElement::set(action->getState(), SbViewportRegion(kLogoSize, kLogoSize));
}

void NodalExaminer::actualRedraw()
{
    SoXtExaminerViewer::actualRedraw();
    if (logoAction == NULL)
        return;
    // No overlay planes: the logo goes on top of the scene.
    glClear(GL_DEPTH_BUFFER_BIT);
    logoAction->setViewportRegion(getViewportRegion());
    logoAction->setCacheContext(getGLRenderAction()->getCacheContext());
    logoAction->apply(logo);
}

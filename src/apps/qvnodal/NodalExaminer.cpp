#include "NodalExaminer.h"

#include <Xt/InventorLogo.h>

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
      logo(NULL), logoOnTop(FALSE)
{
}

NodalExaminer::~NodalExaminer()
{
    if (logo != NULL && !logoOnTop)
        setOverlaySceneGraph(NULL);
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
        logoOnTop = TRUE;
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
    if (!logoOnTop)
        return;
    // No overlay planes: the logo goes on top of the scene, drawn by the
    // same action, which knows the GL state it left.
    glClear(GL_DEPTH_BUFFER_BIT);
    getGLRenderAction()->apply(logo);
}

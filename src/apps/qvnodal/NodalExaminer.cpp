/*
 * Builds the fully decorated browser-mode examiner; each redraw draws the scene first, then the
 * logo over it.
 */
#include "NodalExaminer.h"

#include <Inventor/actions/SoGLRenderAction.h>

NodalExaminer::NodalExaminer(Widget parent, const char *name)
    : SoXtExaminerViewer(parent, name, TRUE, SoXtFullViewer::BUILD_ALL, SoXtViewer::BROWSER),
      logo(this)
{
}

NodalExaminer::~NodalExaminer() {}

void NodalExaminer::actualRedraw()
{
    SoXtExaminerViewer::actualRedraw();
    logo.drawOnTop(getGLRenderAction());
}

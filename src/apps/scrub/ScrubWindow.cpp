/*
 * Window holding one ScrubberUI view in its main window area: the constructor sets the window's
 * default resources, builds and adds the view, passes itself to VkConfigureWM, and sets the
 * smallest window size to the view's size.
 */
#include "ScrubWindow.h"

#include "ScrubberUI.h"

#include <Vk/VkConfigureWM.h>

#include <Xm/Xm.h>

const char *const ScrubWindow::fDefaultResources[] = {
    "*defaultClassName:  ScrubWindow",
    "*title:  scrubi",
    nullptr,
};

ScrubWindow::ScrubWindow(const char *name) : VkWindow(name), fScrubberUI(nullptr)
{
    // Without a base widget no view is made, and GetScrubberUI then returns null, which
    // ScrubApp::CreateWindows checks before loading a file.
    if (_baseWidget == nullptr)
        return;
    setDefaultResources(_baseWidget, fDefaultResources);
    fScrubberUI = new ScrubberUI("scrubberUI", mainWindowWidget());
    addView(fScrubberUI);
    VkConfigureWM(this, 1, 1, 1, 1, 0, 1, 1);
    // The controls sit at fixed places: the window does not shrink below them.
    Dimension width = 0, height = 0;
    XtVaGetValues(fScrubberUI->baseWidget(), XmNwidth, &width, XmNheight, &height, NULL);
    XtVaSetValues(_baseWidget, XmNminWidth, width, XmNminHeight, height, NULL);
}

ScrubWindow::~ScrubWindow()
{
    // The view was created by the constructor, so the window deletes it here.
    delete fScrubberUI;
    fScrubberUI = nullptr;
}

const char *ScrubWindow::className()
{
    return "ScrubWindow";
}

bool ScrubWindow::okToQuit()
{
    return true;
}

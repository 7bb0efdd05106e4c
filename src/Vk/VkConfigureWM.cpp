/*
 * Turns a set of on/off choices into Motif window manager decoration and function masks on a
 * window's shell.
 */
#include <Vk/VkConfigureWM.h>
#include <Vk/VkWindow.h>

#include <Xm/MwmUtil.h>
#include <Xm/Xm.h>

void VkConfigureWM(VkWindow *window, bool title, bool border, bool resizeHandles, bool menu,
                   bool maximize, bool minimize, bool close)
{
    if (window == nullptr || window->baseWidget() == nullptr)
        return;
    int decorations = 0;
    // Moving is always allowed. Closing has only a function bit, while menu has only a decoration
    // bit. For example, title, border and close alone give decorations TITLE|BORDER and functions
    // MOVE|CLOSE.
    int functions = MWM_FUNC_MOVE;
    if (title)
        decorations |= MWM_DECOR_TITLE;
    if (border)
        decorations |= MWM_DECOR_BORDER;
    if (resizeHandles) {
        decorations |= MWM_DECOR_RESIZEH;
        functions |= MWM_FUNC_RESIZE;
    }
    if (menu)
        decorations |= MWM_DECOR_MENU;
    if (maximize) {
        decorations |= MWM_DECOR_MAXIMIZE;
        functions |= MWM_FUNC_MAXIMIZE;
    }
    if (minimize) {
        decorations |= MWM_DECOR_MINIMIZE;
        functions |= MWM_FUNC_MINIMIZE;
    }
    if (close)
        functions |= MWM_FUNC_CLOSE;
    XtVaSetValues(window->baseWidget(), XmNmwmDecorations, decorations, XmNmwmFunctions,
                  functions, NULL);
}

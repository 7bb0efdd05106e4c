// Window-manager decorations and functions of a window, as Motif window
// managers read them from the _MOTIF_WM_HINTS property.
#ifndef VK_CONFIGURE_WM_H
#define VK_CONFIGURE_WM_H

class VkWindow;

// Each flag switches one decoration with the function that goes with it:
// title bar, border, resize handles (resizing), window menu, maximize
// button (maximizing), minimize button (iconifying), close (closing).
// Moving is always allowed.
void VkConfigureWM(VkWindow *window, bool title, bool border, bool resizeHandles,
                   bool menu, bool maximize, bool minimize, bool close);

#endif

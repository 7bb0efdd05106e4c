// Driving Motif windows of the test process itself through their widgets,
// as a user's clicks would, and looking at them.
#ifndef QV_MOTIF_DRIVER_H
#define QV_MOTIF_DRIVER_H

#include <X11/Intrinsic.h>

#include <string>

namespace motif {

// The process's Xt top level, made once by the scene library's toolkit
// under the application name, with the toolkit's classes registered.
Widget topLevel(const char *appName);

// Handles what is pending for a while: X events, timers, the scene's
// sensors (rounds of 5 ms).
void settle(int rounds = 20);
// X events and timers, then the scene's timer and delay queues directly,
// where a viewer redraws (rounds of 3 ms).
void settleScene(int rounds = 10);

// A click on the button (widget or gadget): press and release of the first
// mouse button in its middle, sent through the X server and handled by the
// event loop. False when the button has no window yet.
bool press(Widget button);

// A press and release of the key (a keysym name such as "a", "Return" or
// "Up") sent to the widget's window, handled by the event loop.
void pressKey(Widget widget, const char *keysym);
// Each character of text as a key.
void typeText(Widget widget, const std::string &text);

// The text of an XmText or XmTextField; the label of a label or button;
// the message of a message box, its separators as line breaks.
std::string textOf(Widget text);
std::string labelOf(Widget label);
std::string messageOf(Widget messageBox);

// The window manager's close of the shell's window, then settle().
void closeWindow(Widget shell);

// With QV_SHOT_DIR set, saves the window of the shell there as
// <name>.png, to be looked at.
void screenshot(Widget shell, const std::string &name);

} // namespace motif

#endif

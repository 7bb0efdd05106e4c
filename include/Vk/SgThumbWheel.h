// The thumb wheel widget of the scene library's Xt components: a knurled
// wheel whose integer value changes while it is dragged. The library
// ships no header; these are its entry points and resource names.
#ifndef SG_THUMB_WHEEL_H
#define SG_THUMB_WHEEL_H

#include <X11/Intrinsic.h>

extern "C" {
extern WidgetClass sgThumbWheelWidgetClass;
}

// Resources besides Motif's minimum, maximum, value and orientation.
#define SgNhomePosition "homePosition"
#define SgNangleRange "angleRange"
#define SgNunitsPerRotation "unitsPerRotation"
#define SgNanimate "animate"
#define SgNshowHomeButton "showHomeButton"

// Callbacks: XmNdragCallback while dragged, XmNvalueChangedCallback at the
// end of a drag; neither is called when the value is set by program.

int SgThumbWheelGetValue(Widget wheel);
// Clamped to the wheel's minimum and maximum.
void SgThumbWheelSetValue(Widget wheel, int value);

#endif

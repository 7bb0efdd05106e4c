/*
 * Reads and writes a thumb wheel's XmNvalue; a null widget reads as 0 and is ignored on set.
 */
#include <Vk/SgThumbWheel.h>

#include <Xm/Xm.h>

int SgThumbWheelGetValue(Widget wheel)
{
    int value = 0;
    if (wheel != nullptr)
        XtVaGetValues(wheel, XmNvalue, &value, NULL);
    return value;
}

void SgThumbWheelSetValue(Widget wheel, int value)
{
    if (wheel == nullptr)
        return;
    int minimum = 0, maximum = 0;
    XtVaGetValues(wheel, XmNminimum, &minimum, XmNmaximum, &maximum, NULL);
    // Clamps only over a proper range: with minimum 0 and maximum 100, 150 is stored as 100; if
    // minimum >= maximum, the value is stored as given.
    if (minimum < maximum) {
        if (value < minimum)
            value = minimum;
        if (value > maximum)
            value = maximum;
    }
    XtVaSetValues(wheel, XmNvalue, value, NULL);
}

// What the scene viewer keeps of one light: the light (or its
// manipulator), the switch that turns it on and off, the translations and
// scales around it, its name and kind, its menu entries and its colour
// editor. The headlight has a record too, named "Headlight", without a
// light node of its own.
#ifndef SV_LIGHT_DATA_H
#define SV_LIGHT_DATA_H

#include <Inventor/SbString.h>
#include <Inventor/SoType.h>
#include <X11/Intrinsic.h>

class SoLight;
class SoScale;
class SoSwitch;
class SoTranslation;
class SoVistaro;
class MyColorEditor;
class SoXtDirectionalLightEditor;

struct SvLightData {
    SoVistaro *vistaro = nullptr;
    SoLight *light = nullptr; // the light or its manipulator; none for the headlight
    SoSwitch *lightSwitch = nullptr;
    SoTranslation *translation1 = nullptr; // before the light
    SoScale *scale1 = nullptr;             // the manipulator size s
    SoScale *scale2 = nullptr;             // 1 / s
    SoTranslation *translation2 = nullptr; // after the light
    SbString name;
    SoType type;
    SbBool isHeadlight = FALSE;
    // menu entries
    Widget cascade = nullptr;
    Widget submenu = nullptr;
    Widget onOffToggle = nullptr;
    Widget iconToggle = nullptr;
    Widget editColorButton = nullptr;
    Widget removeButton = nullptr;
    MyColorEditor *colorEditor = nullptr;                 // "<name> Light Color"
    SoXtDirectionalLightEditor *headlightEditor = nullptr; // headlight only

    // A directional, point or spot light manipulator.
    SbBool isManip() const;
};

#endif

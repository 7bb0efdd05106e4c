// A window for choosing one colour: a hue/saturation wheel, up to six
// sliders (R, G, B, H, S, V), a patch for the current and one for a
// previous colour with three buttons that exchange them, and "Edit" and
// "Sliders" menus. Changes go to the colour-changed callbacks and, when
// attached, into a colour field of a node; the editor follows changes
// others make to that field while it is shown.
// Interface thread only, like the scene library's components.
#ifndef MY_COLOR_EDITOR_H
#define MY_COLOR_EDITOR_H

#include <Inventor/SbColor.h>
#include <Inventor/Xt/SoXtComponent.h>

class SoBase;
class SoCallbackList;
class SoMFColor;
class SoNodeSensor;
class SoPathList;
class SoSFColor;
class SoSensor;
class SoXtClipboard;
class MyColorWheel;
class MyColorSlider;
class MyColorPatch;

typedef void MyColorEditorCB(void *userData, const SbColor *color);

class MyColorEditor : public SoXtComponent {
  public:
    enum Sliders {
        SLIDERS_NONE = 0,
        SLIDERS_VALUE = 1,
        SLIDERS_RGB = 2,
        SLIDERS_HSV = 3,
        SLIDERS_RGB_V = 4,
        SLIDERS_RGB_HSV = 5
    };
    enum UpdateFrequency { UPDATE_CONTINUOUS = 0, UPDATE_MANUAL = 1 };

    MyColorEditor(Widget parent = NULL, const char *name = NULL,
                  SbBool buildInsideParent = TRUE);
    MyColorEditor(Widget parent, const char *name, SbBool buildInsideParent,
                  SbBool buildNow);
    ~MyColorEditor();

    void attach(SoSFColor *field, SoBase *node);
    void attach(SoMFColor *field, int index, SoBase *node);
    void detach();
    SbBool isAttached() const;

    void addColorChangedCallback(MyColorEditorCB *f, void *userData = NULL);
    void removeColorChangedCallback(MyColorEditorCB *f, void *userData = NULL);

    void setColor(const SbColor &color);
    const SbColor &getColor() const;

    void setWYSIWYG(SbBool onOrOff);
    SbBool isWYSIWYG() const;
    void setCurrentSliders(Sliders which);
    Sliders getCurrentSliders() const;
    void setUpdateFrequency(UpdateFrequency freq);
    UpdateFrequency getUpdateFrequency() const;

  protected:
    virtual const char *getDefaultWidgetName() const;
    virtual const char *getDefaultTitle() const;
    virtual const char *getDefaultIconTitle() const;

  private:
    // The parts, the attachment, the menus and their callbacks.
    struct Impl;
    Impl *impl;
    void constructorCommon(SbBool buildNow);
    Widget buildWidget(Widget parent);
};

#endif

// A sunken frame filled with one colour.
#ifndef MY_COLOR_PATCH_H
#define MY_COLOR_PATCH_H

#include <Inventor/SbColor.h>
#include <Inventor/Xt/SoXtGLWidget.h>

class MyColorPatch : public SoXtGLWidget {
  public:
    MyColorPatch(Widget parent = NULL, const char *name = NULL, SbBool buildInsideParent = TRUE);
    ~MyColorPatch();

    void setColor(const SbColor &color);
    // Returns a reference to the stored member, so it stays valid only as long as the patch does
    // and reflects any later setColor.
    const SbColor &getColor() const { return color; }

  protected:
    virtual const char *getDefaultWidgetName() const;
    virtual const char *getDefaultTitle() const;
    virtual const char *getDefaultIconTitle() const;
    // Overrides of the GL widget's hooks, which the base class calls when the drawing area needs
    // repainting or changes size.
    virtual void redraw();
    virtual void sizeChanged(const SbVec2s &newSize);

  private:
    SbColor color;
};

#endif

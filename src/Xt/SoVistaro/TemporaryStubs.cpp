// Until the lights and the colour editor land.
#include <Xt/MyColorEditor.h>
#include <Xt/SoVistaro.h>

// Weak definitions: when another linked object file defines the same member, as the lights code
// does for most of these, the linker takes that one and drops these.
#define WEAK __attribute__((weak))
// Yields no record, so callers of this version always get null.
WEAK SvLightData *SoVistaro::addLightEntry(SoLight *, SoSwitch *) { return NULL; }
WEAK void SoVistaro::addLightMenuEntry(SvLightData *) {}
WEAK void SoVistaro::removeLight(SvLightData *) {}
WEAK void SoVistaro::createLight(int) {}
WEAK void SoVistaro::turnLightsOnOff(SbBool) {}
WEAK void SoVistaro::showLightIcons(SbBool) {}
WEAK void SoVistaro::editLightColor(SvLightData *) {}
WEAK void SoVistaro::editAmbientColor() {}
WEAK void SoVistaro::calculateLightManipSize() {}
WEAK void SoVistaro::removeLightManipGeometry() {}
WEAK void SoVistaro::restoreLightManipGeometry() {}
WEAK void SoVistaro::transferDirectionalLightLocation() {}
WEAK void SoVistaro::lightsMenuDisplay() {}
WEAK void SoVistaro::lightSubmenuDisplay(SvLightData *) {}
// Reading and writing an environment file both report failure here.
WEAK SbBool SoVistaro::readEnvFile(const char *) { return FALSE; }
WEAK SbBool SoVistaro::writeEnvFile(const char *) { return FALSE; }

struct MyColorEditor::Impl {
    SbColor color;
    SoMFColor *field = nullptr;
    SbBool wysiwyg = FALSE;
};
// A bare core widget becomes the base widget, giving the component something to show and hide.
MyColorEditor::MyColorEditor(Widget parent, const char *name, SbBool buildInsideParent)
    : SoXtComponent(parent, name, buildInsideParent), impl(new Impl)
{
    setBaseWidget(buildWidget(getParentWidget()));
}
MyColorEditor::~MyColorEditor() { delete impl; }
Widget MyColorEditor::buildWidget(Widget parent)
{
    return XtCreateWidget("stub", coreWidgetClass, parent, NULL, 0);
}
#include <Inventor/fields/SoMFColor.h>
// Only the field is kept; the index and node are ignored, and changes to the field are never read
// back.
void MyColorEditor::attach(SoMFColor *field, int, SoBase *) { impl->field = field; }
void MyColorEditor::detach() { impl->field = nullptr; }
SbBool MyColorEditor::isAttached() const { return impl->field != nullptr; }
// The callback is neither stored nor ever called.
void MyColorEditor::addColorChangedCallback(MyColorEditorCB *, void *) {}
// With a field attached, the colour is written into it as the field's single value.
void MyColorEditor::setColor(const SbColor &c)
{
    impl->color = c;
    if (impl->field)
        impl->field->setValue(c);
}
const SbColor &MyColorEditor::getColor() const { return impl->color; }
void MyColorEditor::setWYSIWYG(SbBool on) { impl->wysiwyg = on; }
SbBool MyColorEditor::isWYSIWYG() const { return impl->wysiwyg; }
const char *MyColorEditor::getDefaultWidgetName() const { return "MyColorEditor"; }
const char *MyColorEditor::getDefaultTitle() const { return "Color Editor"; }
const char *MyColorEditor::getDefaultIconTitle() const { return "Color Editor"; }

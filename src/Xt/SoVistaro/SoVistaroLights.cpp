// The scene viewer's lights: one switch per light in the light group
// (translation, scale s, light or manipulator, scale 1/s, translation),
// their records and cascade entries in the Lights menu, the headlight's
// entry and editor, colour editors, ambient lighting and the size of the
// light manipulators.
#include <Xt/SoVistaro.h>

#include <Xt/MyColorEditor.h>
#include <qvDebug.h>

#include <Inventor/SbBox.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoSceneManager.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtDirectionalLightEditor.h>
#include <Inventor/Xt/viewers/SoXtViewer.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/draggers/SoDirectionalLightDragger.h>
#include <Inventor/manips/SoDirectionalLightManip.h>
#include <Inventor/manips/SoPointLightManip.h>
#include <Inventor/manips/SoSpotLightManip.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoPointLight.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSpotLight.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>

#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>

namespace {

// The create entries go once this many lights exist.
const int kMaxLights = 8;

// The three create commands must stay consecutive, directional first and spot last:
// lightsMenuDisplay walks every number from the first to the last to find their menu entries.
const int kCreateDirLight = 48;
const int kCreatePointLight = 49;
const int kCreateSpotLight = 50;

// The kind a light is listed as: a manipulator counts as its light.
SoType lightKind(const SoLight *light)
{
    if (light->isOfType(SoSpotLight::getClassTypeId()))
        return SoSpotLight::getClassTypeId();
    if (light->isOfType(SoPointLight::getClassTypeId()))
        return SoPointLight::getClassTypeId();
    if (light->isOfType(SoDirectionalLight::getClassTypeId()))
        return SoDirectionalLight::getClassTypeId();
    return light->getTypeId();
}

// Each name ends in a blank because the cascade label puts it after a two-character on/off mark;
// editLightColor strips that blank for its window title.
const char *kindName(SoType kind)
{
    if (kind == SoDirectionalLight::getClassTypeId())
        return "Directional ";
    if (kind == SoPointLight::getClassTypeId())
        return "Point ";
    if (kind == SoSpotLight::getClassTypeId())
        return "Spot ";
    return "??? ";
}

// Lights of these kinds have a manipulator for an icon.
bool hasIcon(SoType kind)
{
    return kind == SoDirectionalLight::getClassTypeId() ||
           kind == SoPointLight::getClassTypeId() || kind == SoSpotLight::getClassTypeId();
}

void setLabel(Widget w, const char *text)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(w, XmNlabelString, s, NULL);
    XmStringFree(s);
}

// The entry is created unmanaged and the caller manages it, which lets addLightMenuEntry leave the
// headlight's colour and remove entries hidden.
Widget makeEntry(const char *name, WidgetClass cls, Widget menu, const char *label)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    Widget w = XtVaCreateWidget(name, cls, menu, XmNlabelString, s, NULL);
    XmStringFree(s);
    return w;
}

// Only the x factor becomes the manipulator size, so it must be positive as well as finite: (0.5,
// 0.5, 0.5) passes, while (0, 1, 1) or (-2, 2, 2) does not.
bool usableScale(const SbVec3f &f)
{
    return std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]) && f[0] > 0.0f;
}

} // namespace

// ---------------------------------------------------------------- records

SvLightData *SoVistaro::addLightEntry(SoLight *light, SoSwitch *lightSwitch)
{
    // Returns null when the light is not a direct child of the switch, since every index below is
    // measured from the light's position.
    int at = lightSwitch->findChild(light);
    if (at < 0)
        return nullptr;

    SvLightData *data = new SvLightData;
    data->vistaro = this;
    data->light = light;
    data->lightSwitch = lightSwitch;
    data->type = lightKind(light);
    data->name = kindName(data->type);

    // A light is on with all its children or off with none.
    if (lightSwitch->whichChild.getValue() != SO_SWITCH_NONE)
        lightSwitch->whichChild = SO_SWITCH_ALL;

    // The first translation and scale before the light and the first
    // after it; the missing ones go in their places.
    for (int i = 0; i < lightSwitch->getNumChildren(); ++i) {
        SoNode *child = lightSwitch->getChild(i);
        bool isTranslation = child->isOfType(SoTranslation::getClassTypeId());
        bool isScale = child->isOfType(SoScale::getClassTypeId());
        // Children before the light give the outer translation and scale, children after it the
        // inner pair; the light itself is skipped.
        if (i < at) {
            if (isTranslation && data->translation1 == nullptr)
                data->translation1 = (SoTranslation *)child;
            if (isScale && data->scale1 == nullptr)
                data->scale1 = (SoScale *)child;
        } else if (i > at) {
            if (isTranslation && data->translation2 == nullptr)
                data->translation2 = (SoTranslation *)child;
            if (isScale && data->scale2 == nullptr)
                data->scale2 = (SoScale *)child;
        }
    }
    // Decided before any scale is made, so only a scale read from the scene can set the
    // manipulator size.
    bool scaleFromFile = data->scale1 != nullptr;
    // For a switch holding just the light (at 0), the inserts give translation at 0, scale at 1,
    // the light at 2, scale at 3 and translation at 4, the layout createLight builds directly;
    // each insert before the light moves it one place, hence the increments.
    if (data->translation1 == nullptr) {
        data->translation1 = new SoTranslation;
        lightSwitch->insertChild(data->translation1, 0);
        ++at;
    }
    if (data->scale1 == nullptr) {
        data->scale1 = new SoScale;
        lightSwitch->insertChild(data->scale1, at);
        ++at;
    }
    if (data->scale2 == nullptr) {
        data->scale2 = new SoScale;
        lightSwitch->insertChild(data->scale2, at + 1);
    }
    if (data->translation2 == nullptr) {
        // Undoes the first, so that nothing moves the scene after the light.
        data->translation2 = new SoTranslation;
        data->translation2->translation = -data->translation1->translation.getValue();
        lightSwitch->insertChild(data->translation2, lightSwitch->findChild(data->scale2) + 1);
    }

    // The first usable non-identity scale found in a loaded light fixes the size for all lights;
    // later ones change nothing because the size is then known.
    if (!lightManipSizeKnown && scaleFromFile) {
        SbVec3f f = data->scale1->scaleFactor.getValue();
        if (f != SbVec3f(1.0f, 1.0f, 1.0f) && usableScale(f)) {
            lightManipSize = f[0];
            lightManipSizeKnown = TRUE;
        }
    }
    // Appended before the sizing so that calculateLightManipSize, which rescales every listed
    // light, covers this one too.
    lightDataList.append(data);
    if (lightManipSizeKnown)
        setLightScales(data);
    else
        calculateLightManipSize();

    addLightMenuEntry(data);
    return data;
}

void SoVistaro::addLightMenuEntry(SvLightData *data)
{
    // Nothing to do before the Lights menu exists, and a record that already has a cascade keeps
    // it, so a second call adds no second entry.
    if (lightsMenu == nullptr || data == nullptr || data->cascade != nullptr)
        return;
    data->submenu = XmCreatePulldownMenu(lightsMenu, const_cast<char *>("lightMenu"), NULL, 0);
    // Every callback gets the record as client data and reaches the viewer through its vistaro
    // pointer.
    XtAddCallback(data->submenu, XmNmapCallback, &SoVistaro::lightSubmenuDisplayCB, data);

    data->onOffToggle = makeEntry("onOff", xmToggleButtonWidgetClass, data->submenu, "On/Off");
    XtAddCallback(data->onOffToggle, XmNvalueChangedCallback, &SoVistaro::lightToggleCB, data);
    // For the headlight this toggle opens and closes its direction editor instead of swapping in a
    // manipulator, hence the label Edit.
    data->iconToggle = makeEntry("icon", xmToggleButtonWidgetClass, data->submenu,
                                 data->isHeadlight ? "Edit" : "Icon");
    XtAddCallback(data->iconToggle, XmNvalueChangedCallback, &SoVistaro::lightIconCB, data);
    data->editColorButton = makeEntry("editColor", xmPushButtonWidgetClass, data->submenu,
                                      "Edit Color");
    XtAddCallback(data->editColorButton, XmNactivateCallback, &SoVistaro::lightEditColorCB, data);
    data->removeButton = makeEntry("remove", xmPushButtonWidgetClass, data->submenu, "Remove");
    XtAddCallback(data->removeButton, XmNactivateCallback, &SoVistaro::lightRemoveCB, data);

    XtManageChild(data->onOffToggle);
    XtManageChild(data->iconToggle);
    // The headlight keeps only On/Off and Edit: its colour and Remove entries are built but never
    // managed, and removeLight refuses it anyway.
    if (!data->isHeadlight) {
        XtManageChild(data->editColorButton);
        XtManageChild(data->removeButton);
        // Lights of an unknown kind get a greyed Icon entry, since showLightIcon has no
        // manipulator to put in for them.
        XtSetSensitive(data->iconToggle, hasIcon(data->type));
    }

    // The label starts empty and updateLightCascadeLabel fills in the on mark and kind name.
    data->cascade = makeEntry("lightEntry", xmCascadeButtonWidgetClass, lightsMenu, "");
    XtVaSetValues(data->cascade, XmNsubMenuId, data->submenu, NULL);
    updateLightCascadeLabel(data);
    XtManageChild(data->cascade);
}

void SoVistaro::removeLight(SvLightData *data)
{
    // The headlight belongs to the viewer and cannot be removed; a record not found in the list is
    // ignored.
    if (data == nullptr || data->isHeadlight)
        return;
    int index = lightDataList.find(data);
    if (index < 0)
        return;
    lightDataList.remove(index);
    // Dropped from the print list too, so restoreLightManipGeometry never reaches a deleted
    // record.
    int hidden = printHiddenLights.find(data);
    if (hidden >= 0)
        printHiddenLights.remove(hidden);

    // The colour editor is attached to this light's colour field, so it goes with the record.
    delete data->colorEditor;
    data->colorEditor = nullptr;
    // Taking the switch out of the group removes the light together with its translations and
    // scales.
    if (lightGroup != nullptr && lightGroup->findChild(data->lightSwitch) >= 0)
        lightGroup->removeChild(data->lightSwitch);
    // Xt destroys them once the callback that may have asked is over.
    if (data->cascade != nullptr)
        XtDestroyWidget(data->cascade);
    if (data->submenu != nullptr)
        XtDestroyWidget(data->submenu);
    delete data;
    // Re-enables the create entries once the count falls below the limit and refreshes the
    // remaining labels.
    lightsMenuDisplay();
}

// ---------------------------------------------------------------- creating

void SoVistaro::createLight(int command)
{
    // No light is made once the limit is reached or before the light group exists; an unknown
    // command also returns before anything is built.
    if (lightDataList.getLength() >= kMaxLights || lightGroup == nullptr)
        return;
    SoLight *manip = nullptr;
    switch (command) {
    case kCreateDirLight:
        manip = new SoDirectionalLightManip;
        break;
    case kCreatePointLight:
        manip = new SoPointLightManip;
        break;
    case kCreateSpotLight:
        manip = new SoSpotLightManip;
        ((SoSpotLightManip *)manip)->dropOffRate = 0.01f;
        break;
    default:
        return;
    }
    // Sized before the new switch joins the light group, so the measured scene box does not yet
    // include the new light.
    if (!lightManipSizeKnown)
        calculateLightManipSize();

    // On the camera's line of sight, halfway from the near plane to the
    // point (near + far) / 2 in front of the camera, aimed at that point.
    SbVec3f place(0.0f, 0.0f, 0.0f);
    SbVec3f direction(0.0f, 0.0f, -1.0f);
    // Prefers the camera of the viewer in use; with no camera at all the light goes at the origin
    // facing down -z.
    SoCamera *camera = currentViewer != nullptr ? currentViewer->getCamera() : getCamera();
    if (camera != nullptr) {
        camera->orientation.getValue().multVec(SbVec3f(0.0f, 0.0f, -1.0f), direction);
        direction.normalize();
        float nearDistance = camera->nearDistance.getValue();
        // With near 1 and far 9, aimDistance is 5 and the light sits (1 + 5) / 2 = 3 units from
        // the camera along the view direction; a negative near distance counts as 0.
        float aimDistance = (nearDistance + camera->farDistance.getValue()) / 2.0f;
        place = camera->position.getValue() +
                direction * (std::max(nearDistance, 0.0f) + aimDistance) / 2.0f;
    }
    // Directional and spot lights point along the view direction; a point light has no direction
    // to set.
    if (command == kCreateDirLight)
        ((SoDirectionalLight *)manip)->direction = direction;
    else if (command == kCreateSpotLight)
        ((SoSpotLight *)manip)->direction = direction;

    // The switch is built in the layout addLightEntry looks for, with the back translation undoing
    // the first, so addLightEntry inserts nothing and only sets the two scales.
    SoSwitch *lightSwitch = new SoSwitch;
    lightSwitch->whichChild = SO_SWITCH_ALL;
    SoTranslation *toPlace = new SoTranslation;
    toPlace->translation = place;
    SoTranslation *back = new SoTranslation;
    back->translation = -place;
    lightSwitch->addChild(toPlace);
    lightSwitch->addChild(new SoScale);
    lightSwitch->addChild(manip);
    lightSwitch->addChild(new SoScale);
    lightSwitch->addChild(back);
    lightGroup->addChild(lightSwitch);
    addLightEntry(manip, lightSwitch);
    lightsMenuDisplay();
}

// ---------------------------------------------------------------- on, off, icons

SbBool SoVistaro::isLightOn(const SvLightData *data) const
{
    // The headlight's state lives in the viewer, not in a switch; with no viewer it counts as off.
    if (data->isHeadlight)
        return currentViewer != nullptr && currentViewer->isHeadlight();
    return data->lightSwitch->whichChild.getValue() != SO_SWITCH_NONE;
}

void SoVistaro::setLightOn(SvLightData *data, SbBool on)
{
    if (data == nullptr)
        return;
    if (data->isHeadlight) {
        if (currentViewer != nullptr)
            currentViewer->setHeadlight(on);
    } else {
        data->lightSwitch->whichChild = on ? SO_SWITCH_ALL : SO_SWITCH_NONE;
    }
    updateLightCascadeLabel(data);
}

void SoVistaro::turnLightsOnOff(SbBool on)
{
    // The headlight is switched along with the scene's lights; setLightOn ignores a null headlight
    // record.
    setLightOn(headlightData, on);
    for (int i = 0; i < lightDataList.getLength(); ++i)
        setLightOn((SvLightData *)lightDataList[i], on);
}

SbBool SoVistaro::isLightIconShown(const SvLightData *data) const
{
    // For the headlight the icon means its editor window being visible; for the others, a
    // manipulator standing in for the light.
    if (data->isHeadlight)
        return data->headlightEditor != nullptr && data->headlightEditor->isVisible();
    return data->isManip();
}

SoPath *SoVistaro::makeLightPath(SvLightData *data)
{
    // Every link from root down to the light is checked, so the manipulator calls get a real path
    // through the scene; a light placed anywhere else yields null.
    if (root->findChild(lightsCameraEnvironment) < 0 ||
        lightsCameraEnvironment->findChild(lightGroup) < 0 ||
        lightGroup->findChild(data->lightSwitch) < 0 ||
        data->lightSwitch->findChild(data->light) < 0)
        return nullptr;
    // The path is returned referenced, and the caller unrefs it when done.
    SoPath *path = new SoPath(root);
    path->ref();
    path->append(lightsCameraEnvironment);
    path->append(lightGroup);
    path->append(data->lightSwitch);
    path->append(data->light);
    return path;
}

void SoVistaro::showLightIcon(SvLightData *data, SbBool show)
{
    if (data == nullptr)
        return;
    if (data->isHeadlight) {
        showHeadlightEditor(show);
        return;
    }
    // Nothing happens when the light is already in the wanted state or its kind has no
    // manipulator.
    if (!hasIcon(data->type) || show == data->isManip())
        return;
    SoPath *path = makeLightPath(data);
    if (path == nullptr)
        return;

    SoLight *replacement = nullptr;
    SoType kind = data->type;
    // replaceNode puts the new manipulator where the path's last node was and takes over the
    // light's field values.
    if (show) {
        if (kind == SoDirectionalLight::getClassTypeId()) {
            SoDirectionalLightManip *manip = new SoDirectionalLightManip;
            manip->ref();
            manip->replaceNode(path);
            replacement = manip;
        } else if (kind == SoPointLight::getClassTypeId()) {
            SoPointLightManip *manip = new SoPointLightManip;
            manip->ref();
            manip->replaceNode(path);
            replacement = manip;
        } else {
            SoSpotLightManip *manip = new SoSpotLightManip;
            manip->ref();
            manip->replaceNode(path);
            replacement = manip;
        }
    } else {
        // Going back, replaceManip puts the new plain light in the manipulator's place and carries
        // over the manipulator's field values.
        if (kind == SoDirectionalLight::getClassTypeId()) {
            // The icon's place lives on in the translations.
            transferDirectionalLightLocation(data);
            SoDirectionalLight *light = new SoDirectionalLight;
            light->ref();
            ((SoDirectionalLightManip *)data->light)->replaceManip(path, light);
            replacement = light;
        } else if (kind == SoPointLight::getClassTypeId()) {
            SoPointLight *light = new SoPointLight;
            light->ref();
            ((SoPointLightManip *)data->light)->replaceManip(path, light);
            replacement = light;
        } else {
            SoSpotLight *light = new SoSpotLight;
            light->ref();
            ((SoSpotLightManip *)data->light)->replaceManip(path, light);
            replacement = light;
        }
    }
    // The path held the old light until here; the switch holds the new one.
    path->unref();
    // Each new node was referenced before the swap so it could not be freed during it; dropping
    // that reference without deleting leaves the switch as its owner.
    replacement->unrefNoDelete();
    data->light = replacement;
    // The old light node may now be gone, so an open colour editor moves to the new node's colour
    // field.
    if (data->colorEditor != nullptr)
        data->colorEditor->attach(&replacement->color, replacement);
}

void SoVistaro::showLightIcons(SbBool show)
{
    for (int i = 0; i < lightDataList.getLength(); ++i)
        showLightIcon((SvLightData *)lightDataList[i], show);
}

// The path from the viewer's own root to its headlight (referenced).
static SoPath *headlightPath(SoXtViewer *viewer)
{
    // The headlight is not in this program's scene but in the graph the viewer gives its scene
    // manager, so the search runs there.
    SoSearchAction search;
    search.setNode(viewer->getHeadlight());
    search.setSearchingAll(TRUE);
    search.apply(viewer->getSceneManager()->getSceneGraph());
    if (search.getPath() == nullptr)
        return nullptr;
    // The search action owns the path it found and frees it with the action, so a copy is made and
    // referenced; the caller must unref it.
    SoPath *path = search.getPath()->copy();
    path->ref();
    return path;
}

void SoVistaro::showHeadlightEditor(SbBool show)
{
    SvLightData *data = headlightData;
    if (data == nullptr)
        return;
    if (!show) {
        // Hiding leaves the editor built and attached for the next show.
        if (data->headlightEditor != nullptr)
            data->headlightEditor->hide();
        return;
    }
    if (currentViewer == nullptr)
        return;
    SoPath *path = headlightPath(currentViewer);
    if (path == nullptr)
        return;
    if (data->headlightEditor == nullptr) {
        // One editor is built and kept; later shows reuse it.
        data->headlightEditor = new SoXtDirectionalLightEditor(editorParent(), "headlightEditor", FALSE);
        data->headlightEditor->setTitle("Headlight Editor");
        data->headlightEditor->setIconTitle("Headlight Editor");
    }
    // Attached on every show, so after a viewer switch the editor follows the current viewer's
    // headlight.
    data->headlightEditor->attach(path);
    path->unref();
    data->headlightEditor->show();
}

void SoVistaro::moveHeadlight(SoXtViewer *from, SoXtViewer *to)
{
    if (from == nullptr || to == nullptr || from == to)
        return;
    SoDirectionalLight *a = from->getHeadlight();
    SoDirectionalLight *b = to->getHeadlight();
    // Only intensity, colour and direction are carried over, so the new viewer's headlight lights
    // the scene as the old one did.
    b->intensity = a->intensity.getValue();
    b->color = a->color.getValue();
    b->direction = a->direction.getValue();
    SoXtDirectionalLightEditor *editor =
        headlightData != nullptr ? headlightData->headlightEditor : nullptr;
    // A visible editor moves to the new viewer's headlight at once; a hidden one is reattached on
    // its next show.
    if (editor != nullptr && editor->isVisible()) {
        SoPath *path = headlightPath(to);
        if (path != nullptr) {
            editor->attach(path);
            path->unref();
        }
    }
}

// ---------------------------------------------------------------- colours

Widget SoVistaro::editorParent() const
{
    // Falls back to the application's top-level widget while this component has no widget yet.
    return getWidget() != nullptr ? getWidget() : SoXt::getTopLevelWidget();
}

void SoVistaro::editLightColor(SvLightData *data)
{
    if (data == nullptr || data->isHeadlight || data->light == nullptr)
        return;
    if (data->colorEditor == nullptr) {
        // The names end in a blank for the menu; one blank before "Light".
        SbString title = data->name;
        // SbString::getSubString takes an inclusive end, so length - 2 drops only the last
        // character: "Directional " (12 characters) becomes "Directional" and the title
        // "Directional Light Color".
        if (title.getLength() > 0 && title.getString()[title.getLength() - 1] == ' ')
            title = title.getSubString(0, title.getLength() - 2);
        title += " Light Color";
        data->colorEditor = new MyColorEditor(editorParent(), "lightColorEditor", FALSE);
        data->colorEditor->setTitle(title.getString());
        data->colorEditor->setIconTitle(title.getString());
    }
    // Reattached on each call because showLightIcon can swap the light node the record points to.
    data->colorEditor->attach(&data->light->color, data->light);
    data->colorEditor->show();
}

void SoVistaro::editAmbientColor()
{
    if (environment == nullptr)
        return;
    // The editor edits the colour alone: the intensity goes into it.
    float intensity = environment->ambientIntensity.getValue();
    // Colour (0.8, 0.4, 0.2) at intensity 0.5 becomes (0.4, 0.2, 0.1) at 1; at intensity 2, 0.8
    // would give 1.6 and is clamped to 1.
    if (intensity != 1.0f) {
        SbColor c = environment->ambientColor.getValue() * intensity;
        for (int i = 0; i < 3; ++i)
            c[i] = std::min(std::max(c[i], 0.0f), 1.0f);
        environment->ambientColor = c;
        environment->ambientIntensity = 1.0f;
    }
    if (ambientColorEditor == nullptr) {
        ambientColorEditor = new MyColorEditor(editorParent(), "ambientColorEditor", FALSE);
        ambientColorEditor->setTitle("Ambient Lighting");
        ambientColorEditor->setIconTitle("Ambient Lighting");
    }
    ambientColorEditor->attach(&environment->ambientColor, environment);
    ambientColorEditor->show();
}

// ---------------------------------------------------------------- manipulator size

void SoVistaro::calculateLightManipSize()
{
    // Without a viewer a default viewport region is used for the bounding box.
    SbViewportRegion region = currentViewer != nullptr ? currentViewer->getViewportRegion()
                                                       : SbViewportRegion();
    SoGetBoundingBoxAction boxAction(region);
    // Measures the selection node when there is one, otherwise the whole root.
    SoNode *scene = selection != nullptr ? (SoNode *)selection : (SoNode *)root;
    SbVec3f diagonal(2.0f, 2.0f, 2.0f);
    if (scene != nullptr) {
        boxAction.apply(scene);
        SbBox3f box = boxAction.getBoundingBox();
        if (!box.isEmpty()) {
            SbVec3f d = box.getMax() - box.getMin();
            // A box of no size (a point) counts as empty: a scale of 0
            // would flatten the lights.
            if (std::isfinite(d.length()) && d.length() > 0.0f)
                diagonal = d;
        }
    }
    // The icons get 2.5% of the scene's diagonal: a 10 x 10 x 10 box has a diagonal of about 17.32
    // and gives about 0.433, while the fallback (2, 2, 2) gives about 0.0866; every listed light
    // is then rescaled.
    lightManipSize = 0.025f * diagonal.length();
    lightManipSizeKnown = TRUE;
    for (int i = 0; i < lightDataList.getLength(); ++i)
        setLightScales((SvLightData *)lightDataList[i]);
}

void SoVistaro::setLightScales(SvLightData *data)
{
    if (!lightManipSizeKnown || data->scale1 == nullptr || data->scale2 == nullptr)
        return;
    // scale1 fits the manipulator to the scene and scale2 undoes it, e.g. s = 0.5 gives an inverse
    // of 2, so what follows the light sees no net scale; a size of 0 leaves the inverse at 1.
    float s = lightManipSize;
    float inverse = s != 0.0f ? 1.0f / s : 1.0f;
    data->scale1->scaleFactor = SbVec3f(s, s, s);
    data->scale2->scaleFactor = SbVec3f(inverse, inverse, inverse);
}

// ---------------------------------------------------------------- printing, saving

void SoVistaro::removeLightManipGeometry()
{
    // Every light showing a manipulator is turned back into a plain light and remembered, so the
    // output shows no icons; restoreLightManipGeometry has to follow.
    for (int i = 0; i < lightDataList.getLength(); ++i) {
        SvLightData *data = (SvLightData *)lightDataList[i];
        if (data->isManip()) {
            printHiddenLights.append(data);
            showLightIcon(data, FALSE);
        }
    }
}

void SoVistaro::restoreLightManipGeometry()
{
    // Puts the icons back on exactly the remembered lights, then empties the list so a second
    // restore does nothing.
    for (int i = 0; i < printHiddenLights.getLength(); ++i)
        showLightIcon((SvLightData *)printHiddenLights[i], TRUE);
    printHiddenLights.truncate(0);
}

void SoVistaro::transferDirectionalLightLocation()
{
    for (int i = 0; i < lightDataList.getLength(); ++i)
        transferDirectionalLightLocation((SvLightData *)lightDataList[i]);
}

// A directional light has no location: where its icon was dragged to is
// kept by the dragger alone, which is not written. It moves into the
// translations around the light, which are.
void SoVistaro::transferDirectionalLightLocation(SvLightData *data)
{
    // Only a directional light's manipulator is handled; the other kinds keep their place in their
    // own location field.
    if (!data->light->isOfType(SoDirectionalLightManip::getClassTypeId()))
        return;
    SoDragger *dragger = ((SoDirectionalLightManip *)data->light)->getDragger();
    if (dragger == nullptr || !dragger->isOfType(SoDirectionalLightDragger::getClassTypeId()))
        return;
    SoDirectionalLightDragger *lightDragger = (SoDirectionalLightDragger *)dragger;
    SbVec3f moved = lightDragger->translation.getValue();
    if (moved == SbVec3f(0.0f, 0.0f, 0.0f))
        return;
    // The dragger's translation is measured after scale1, so it is multiplied by that factor: a
    // drag of (2, 0, 0) under scale 0.5 moves the outer translation by (1, 0, 0) and the inner one
    // by (-1, 0, 0).
    SbVec3f f = data->scale1->scaleFactor.getValue();
    SbVec3f shift(moved[0] * f[0], moved[1] * f[1], moved[2] * f[2]);
    data->translation1->translation = data->translation1->translation.getValue() + shift;
    data->translation2->translation = data->translation2->translation.getValue() - shift;
    // The dragger is reset so the same drag is not added twice and the icon stays where it was
    // drawn.
    lightDragger->translation = SbVec3f(0.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------- menus

void SoVistaro::updateLightCascadeLabel(SvLightData *data)
{
    if (data == nullptr || data->cascade == nullptr)
        return;
    // An on light is marked with a star, as in "* Point "; an off one gets two blanks so the names
    // line up.
    SbString label = isLightOn(data) ? "* " : "  ";
    label += data->name;
    setLabel(data->cascade, label.getString());
}

void SoVistaro::lightsMenuDisplay()
{
    SbBool canCreate = lightDataList.getLength() < kMaxLights;
    // Greys out all three create entries once kMaxLights lights exist; an entry the menu lacks is
    // skipped.
    for (int command = kCreateDirLight; command <= kCreateSpotLight; ++command) {
        Widget entry = getMenuEntry(command);
        if (entry != nullptr)
            XtSetSensitive(entry, canCreate);
    }
    updateLightCascadeLabel(headlightData);
    for (int i = 0; i < lightDataList.getLength(); ++i)
        updateLightCascadeLabel((SvLightData *)lightDataList[i]);
}

void SoVistaro::lightSubmenuDisplay(SvLightData *data)
{
    if (data == nullptr || data->submenu == nullptr)
        return;
    // States are set without notification (last argument False), so refreshing the submenu does
    // not run lightToggleCB or lightIconCB.
    XmToggleButtonSetState(data->onOffToggle, isLightOn(data), False);
    XmToggleButtonSetState(data->iconToggle, isLightIconShown(data), False);
}

void SoVistaro::lightSubmenuDisplayCB(Widget, XtPointer clientData, XtPointer)
{
    // Each of these static callbacks finds its viewer through the record passed as client data and
    // hands the work to the matching member.
    SvLightData *data = (SvLightData *)clientData;
    data->vistaro->lightSubmenuDisplay(data);
}

void SoVistaro::lightToggleCB(Widget w, XtPointer clientData, XtPointer)
{
    SvLightData *data = (SvLightData *)clientData;
    data->vistaro->setLightOn(data, XmToggleButtonGetState(w));
}

void SoVistaro::lightIconCB(Widget w, XtPointer clientData, XtPointer)
{
    SvLightData *data = (SvLightData *)clientData;
    data->vistaro->showLightIcon(data, XmToggleButtonGetState(w));
}

void SoVistaro::lightEditColorCB(Widget, XtPointer clientData, XtPointer)
{
    SvLightData *data = (SvLightData *)clientData;
    data->vistaro->editLightColor(data);
}

void SoVistaro::lightRemoveCB(Widget, XtPointer clientData, XtPointer)
{
    SvLightData *data = (SvLightData *)clientData;
    data->vistaro->removeLight(data);
}

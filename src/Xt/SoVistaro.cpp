/*
 * Builds a scene-viewing and editing component: a Motif form with a table-driven menu bar above
 * one of four Inventor viewers that share a single scene. The root is a separator holding a group
 * of label, camera, environment and lights, followed by the selection node that holds the user's
 * objects, and each viewer is given that root. Menu activations reach processTopbarEvent through
 * per-command SoVistaroData records that carry an id and a back pointer. menuDisplay refreshes
 * toggles and sensitivity each time a pulldown maps. Edits made for the viewer's own bookkeeping
 * are bracketed by ignoreSceneChanges, so the node sensor on the selection can tell them from the
 * user's edits.
 */
#include <Xt/SoVistaro.h>

#include "SoVistaro/SvViewer.h"

#include <Xt/GraphViewer.h>
#include <Xt/GuardedClipboard.h>
#include <Xt/MenuAccelerator.h>
#include <Xt/MyColorEditor.h>
#include <Xt/SoVistaro/SoVistaroData.h>
#include <Xt/SoVistaro/SvManipList.h>
#include <Xt/qvRendererViewer.h>
#include <qvDebug.h>

#include <Inventor/SbDict.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtDirectionalLightEditor.h>
#include <Inventor/Xt/SoXtMaterialEditor.h>
#include <Inventor/Xt/SoXtPrintDialog.h>
#include <Inventor/Xt/SoXtTransformSliderSet.h>
#include <Inventor/Xt/viewers/SoXtFlyViewer.h>
#include <Inventor/Xt/viewers/SoXtPlaneViewer.h>
#include <Inventor/Xt/viewers/SoXtWalkViewer.h>
#include <Inventor/actions/SoBoxHighlightRenderAction.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>

// Hands out distinct integers from a static counter, starting at 1 << 21 = 2097152 and rising by
// one per call for the life of the process.
int svNewCacheContext()
{
    static int next = 1 << 21;
    return next++;
}

namespace {

// Text of the label node placed first under the lights-camera-environment group.
const char *kEnvironmentLabel = "SoVistaro Environment v3.0";

XmString label(const char *text) { return XmStringCreateLocalized((char *)text); }

// Both helpers accept a null widget, so commands without a menu entry are skipped.
void setSensitive(Widget w, SbBool on)
{
    if (w != NULL)
        XtSetSensitive(w, on ? True : False);
}

void setToggle(Widget w, SbBool on)
{
    // The final False keeps the toggle's valueChanged callback from firing, so syncing menu state
    // never runs a command.
    if (w != NULL)
        XmToggleButtonSetState(w, on ? True : False, False);
}

} // namespace

// Always builds its widget; the other constructor lets the caller defer building.
SoVistaro::SoVistaro(Widget parent, const char *name, SbBool buildInsideParent,
                     SoSelection *sel, const char *envFile)
    : SoXtComponent(parent, name, buildInsideParent)
{
    constructorCommon(sel, envFile, TRUE);
}

SoVistaro::SoVistaro(Widget parent, const char *name, SbBool buildInsideParent,
                     SoSelection *sel, const char *envFile, SbBool buildNow)
    : SoXtComponent(parent, name, buildInsideParent)
{
    constructorCommon(sel, envFile, buildNow);
}

void SoVistaro::constructorCommon(SoSelection *sel, const char *envFile, SbBool buildNow)
{
    setClassName("SoVistaro");
    setSize(SbVec2s(720, 510));

    // A caller's selection is shared, and the extra ref keeps it alive until the destructor's
    // unref.
    selection = sel != NULL ? sel : new SoSelection;
    selection->ref();

    // Child order matters, because getCamera reads child 1 as the camera.
    lightsCameraEnvironment = new SoGroup;
    envLabel = new SoLabel;
    envLabel->label = kEnvironmentLabel;
    environment = new SoEnvironment;
    environment->fogType = SoEnvironment::NONE;
    lightGroup = new SoGroup;
    lightsCameraEnvironment->addChild(envLabel);
    lightsCameraEnvironment->addChild(new SoPerspectiveCamera);
    lightsCameraEnvironment->addChild(environment);
    lightsCameraEnvironment->addChild(lightGroup);
    root = new SoSeparator;
    root->ref();
    root->addChild(lightsCameraEnvironment);
    root->addChild(selection);
    sceneKitCamNumDict = new SbDict(5);

    // Kit cameras and loose cameras are taken out of the user's scene before the sensor is
    // attached. The last kit camera is ref'd first, so removing it cannot free it before its
    // fields are copied below.
    ignoreSceneChanges++;
    SoNode *kitCamera = getLastSceneKitCamera(selection);
    if (kitCamera != NULL)
        kitCamera->ref();
    switchOffSceneKitCameras(selection);
    removeCameras(selection);
    ignoreSceneChanges--;

    // The selection callbacks and the pick filter receive this object as their data.
    selection->addSelectionCallback(selectionCB, this);
    selection->addDeselectionCallback(deselectionCB, this);
    selection->setPickFilterCallback(pickFilterCB, this);

    maniplist = new SvManipList;
    headlightData = new SvLightData;
    headlightData->vistaro = this;
    headlightData->name = "Headlight";
    headlightData->isHeadlight = TRUE;

    // Holds one record per command, indexed by command id. Their addresses are the client data of
    // the menu callbacks, so the array must stay in place while the menus exist.
    menuItems = new SoVistaroData[SV_MENU_NUM];
    for (int i = 0; i < SV_MENU_NUM; ++i) {
        menuItems[i].id = i;
        menuItems[i].classPt = this;
    }

    // Edits of the user's scene, to ask before they are lost; the viewer's
    // own bookkeeping is counted out by ignoreSceneChanges.
    sceneSensor = new SoNodeSensor(sceneChangedCB, this);
    // Priority 0 makes the sensor fire at once on each change instead of from the delay queue, so
    // a raised ignoreSceneChanges count is still in effect when it runs.
    sceneSensor->setPriority(0);
    sceneSensor->attach(selection);

    if (buildNow) {
        setBaseWidget(buildWidget(getParentWidget()));
        // Tall enough for the examiner's whole column of buttons (at 310
        // pixels the lower half of them was cut off).
        setSize(SbVec2s(820, 510));
    }
    // The environment file is read only when the widget was built.
    if (envFile != NULL && buildNow)
        readEnvFile(envFile);
    // The kit camera's settings reach the viewer's camera only if a viewer exists; either way the
    // extra ref is dropped.
    if (kitCamera != NULL) {
        if (currentViewer != NULL)
            setCameraFields((SoCamera *)kitCamera);
        kitCamera->unref();
    }
}

SoVistaro::~SoVistaro()
{
    // The sensor goes first, so the teardown below is not counted as user edits.
    sceneSensor->detach();
    delete sceneSensor;
    sceneSensor = NULL;

    // Manipulators out of the user's scene, which may live on.
    ignoreSceneChanges++;
    detachManipFromAll();
    selection->removeSelectionCallback(selectionCB, this);
    selection->removeDeselectionCallback(deselectionCB, this);
    selection->setPickFilterCallback(NULL, NULL);
    ignoreSceneChanges--;

    delete graphViewer;
    delete materialEditor;
    delete transformSliderSet;
    delete colorEditor;
    delete backgroundColorEditor;
    delete ambientColorEditor;
    delete printDialog;
    // Each light record owns its colour editor, and the headlight record also owns its headlight
    // editor.
    for (int i = 0; i < lightDataList.getLength(); ++i) {
        SvLightData *data = (SvLightData *)lightDataList[i];
        delete data->colorEditor;
        delete data;
    }
    delete headlightData->headlightEditor;
    delete headlightData->colorEditor;
    delete headlightData;

    // Slots of viewers that were never created are null. Each existing viewer lets go of the scene
    // before it is deleted.
    for (int i = 0; i < 4; ++i) {
        if (viewerList[i] != NULL)
            viewerList[i]->setSceneGraph(NULL);
        delete (SoXtComponent *)viewerList[i];
        delete highlightRA[i];
    }
    delete clipboard;
    delete maniplist;
    delete sceneKitCamNumDict;
    delete[] menuItems;
    // root also holds the selection, and the separate ref taken in the constructor is dropped
    // last.
    root->unref();
    selection->unref();
}

const char *SoVistaro::getDefaultWidgetName() const { return "SoVistaro"; }
const char *SoVistaro::getDefaultTitle() const { return "Vistaro"; }
const char *SoVistaro::getDefaultIconTitle() const { return "Vistaro"; }

void SoVistaro::setQuitCallback(SoVistaroQuitCB *f, void *userData)
{
    quitCB = f;
    quitData = userData;
}

// Returns null for an out-of-range command, before the menus exist, or for a command the table
// gave no widget.
Widget SoVistaro::getMenuEntry(int command) const
{
    if (command < 0 || command >= SV_MENU_NUM || menuItems == NULL)
        return NULL;
    return menuItems[command].widget;
}

// Relies on the camera being child 1 of lightsCameraEnvironment, as the constructor adds it.
SoCamera *SoVistaro::getCamera() const { return (SoCamera *)lightsCameraEnvironment->getChild(1); }

// Widget

Widget SoVistaro::buildWidget(Widget parent)
{
    // The menu bar is built first because the viewer's top attachment refers to it.
    form = XtCreateWidget(getWidgetName(), xmFormWidgetClass, parent, NULL, 0);
    buildAndLayoutMenu(form);
    setTitle("qvVistaro (Examiner)");

    SoXtViewer *examiner = createViewer(SV_VWR_EXAMINER);
    currentViewer = examiner;
    whichViewer = SV_VWR_EXAMINER;
    examiner->setSceneGraph(root);
    // The fog colour follows the viewer's background colour.
    environment->fogColor = examiner->getBackgroundColor();
    // Frames the scene and stores that view as the home position.
    examiner->viewAll();
    examiner->saveHomePosition();
    buildAndLayoutViewer((SoXtFullViewer *)examiner);
    examiner->show();
    setOverlayLogo(examiner);

    clipboard = new GuardedClipboard(form);
    clipboard->setRefusedCallback(pasteRefusedCB, this);
    registerDropSite();
    return form;
}

namespace {

// A viewer of the kind, with the logo drawn over its picture.
template <class Viewer> SoXtViewer *makeViewer(Widget form, ViewerLogo *&logo)
{
    // logo is bound by reference to the caller's slot, so viewerLogo[which] ends up pointing at
    // the new viewer's logo.
    SvViewer<Viewer> *viewer = new SvViewer<Viewer>(form);
    logo = &viewer->getLogo();
    return viewer;
}

} // namespace

// Creates a viewer of the given kind and fills its slots in viewerList, viewerLogo and
// highlightRA. Each viewer gets its own box-highlight action, with visibility taken from
// highlightVisible, and redraws whenever the selection changes.
SoXtViewer *SoVistaro::createViewer(SvEViewer which)
{
    SoXtViewer *viewer = NULL;
    switch (which) {
    case SV_VWR_EXAMINER:
        viewer = makeViewer<qvRendererViewer>(form, viewerLogo[which]);
        break;
    case SV_VWR_FLY:
        viewer = makeViewer<SoXtFlyViewer>(form, viewerLogo[which]);
        break;
    case SV_VWR_WALK:
        viewer = makeViewer<SoXtWalkViewer>(form, viewerLogo[which]);
        break;
    case SV_VWR_PLANE:
        viewer = makeViewer<SoXtPlaneViewer>(form, viewerLogo[which]);
        break;
    }
    highlightRA[which] = new SoBoxHighlightRenderAction;
    highlightRA[which]->setVisible(highlightVisible);
    viewer->setGLRenderAction(highlightRA[which]);
    viewer->redrawOnSelectionChange(selection);
    viewerList[which] = viewer;
    return viewer;
}

void SoVistaro::setOverlayLogo(SoXtViewer *viewer)
{
    // Shows only the logo of the viewer passed in; the other logos keep their state.
    for (int i = 0; i < 4; ++i)
        if (viewerList[i] == viewer && viewerLogo[i] != NULL)
            viewerLogo[i]->show();
}

void SoVistaro::buildAndLayoutViewer(SoXtFullViewer *viewer)
{
    if (viewer->getWidget() == NULL) {
        fprintf(stderr, "ERROR - need to create the viewer widget before it can be layed out\n");
        return;
    }
    // With the menu shown, the viewer's top edge is attached below the menu bar; with the menu
    // hidden, it is attached to the top of the form.
    XtVaSetValues(viewer->getWidget(), XmNtopAttachment, showMenuFlag ? XmATTACH_WIDGET : XmATTACH_FORM,
                  XmNtopWidget, menubar, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
}

void SoVistaro::showMenu(SbBool onOrOff)
{
    // The flag is stored even before the menu bar exists, so buildAndLayoutMenu honours it.
    showMenuFlag = onOrOff;
    if (menubar == NULL)
        return;
    if (onOrOff)
        XtManageChild(menubar);
    else
        XtUnmanageChild(menubar);
    if (currentViewer != NULL)
        buildAndLayoutViewer((SoXtFullViewer *)currentViewer);
}

// Menus

void SoVistaro::buildAndLayoutMenu(Widget parent)
{
    menubar = XmCreateMenuBar(parent, (char *)"menuBar", NULL, 0);
    XtVaSetValues(menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, NULL);
    // Menus and their buttons come from the svMenus table, and both menu ids and button ids index
    // menuItems.
    int menuCount = 0;
    const SvMenu *menus = svMenus(menuCount);
    for (int m = 0; m < menuCount; ++m) {
        const SvMenu &menu = menus[m];
        Arg args[4];
        int n = 0;
        Widget pulldown = XmCreatePulldownMenu(menubar, (char *)menu.name, args, n);
        // Mapping a pulldown calls menuDisplay, which updates toggles and sensitivity just before
        // the menu appears.
        XtAddCallback(pulldown, XmNmapCallback, menuDisplayCB, &menuItems[menu.id]);
        XmString s = label(menu.name);
        Widget cascade = XtVaCreateManagedWidget(menu.name, xmCascadeButtonWidgetClass, menubar,
                                                 XmNlabelString, s, XmNsubMenuId, pulldown, NULL);
        XmStringFree(s);
        menuItems[menu.id].widget = cascade;
        // Kept so that light entries can be added to this pulldown later, starting with the
        // headlight below.
        if (menu.id == SV_LIGHT)
            lightsMenu = pulldown;

        for (int b = 0; b < menu.buttonCount; ++b) {
            const SvButton &button = menu.buttons[b];
            // Separators get no callback and no menuItems widget.
            if (button.kind == SV_SEPARATOR) {
                XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, pulldown, NULL);
                continue;
            }
            XmString text = label(button.label);
            Widget w = NULL;
            switch (button.kind) {
            case SV_PUSH_BUTTON:
                w = XtVaCreateManagedWidget(button.label, xmPushButtonWidgetClass, pulldown,
                                            XmNlabelString, text, NULL);
                XtAddCallback(w, XmNactivateCallback, processTopbarEventCB, &menuItems[button.id]);
                break;
            case SV_TOGGLE_BUTTON:
            case SV_RADIO_BUTTON:
                // Radio entries use the one-of-many indicator, and both kinds keep the indicator
                // visible when off.
                w = XtVaCreateManagedWidget(
                    button.label, xmToggleButtonWidgetClass, pulldown, XmNlabelString, text,
                    XmNindicatorType, button.kind == SV_RADIO_BUTTON ? XmONE_OF_MANY : XmN_OF_MANY,
                    XmNvisibleWhenOff, True, NULL);
                // Toggles fire on every state change. The command then flips this object's own
                // flag and does not read the button's state.
                XtAddCallback(w, XmNvalueChangedCallback, processTopbarEventCB, &menuItems[button.id]);
                break;
            default:
                fprintf(stderr, "Vistaro INTERNAL ERROR: bad buttonType\n");
                break;
            }
            XmStringFree(text);
            if (w == NULL)
                continue;
            if (button.accelerator != NULL)
                XtVaSetValues(w, XmNaccelerator, motifAccelerator(button.accelerator).c_str(), NULL);
            if (button.acceleratorText != NULL) {
                XmString accel = label(button.acceleratorText);
                XtVaSetValues(w, XmNacceleratorText, accel, NULL);
                XmStringFree(accel);
            }
            menuItems[button.id].widget = w;
        }
    }
    // The lights pulldown exists by now, so the headlight entry can be added to it.
    addLightMenuEntry(headlightData);
    if (showMenuFlag)
        XtManageChild(menubar);
}

// Xt passes back the menuItems record given at registration, and its back pointer leads to the
// component.
void SoVistaro::menuDisplayCB(Widget menu, XtPointer data, XtPointer)
{
    SoVistaroData *d = (SoVistaroData *)data;
    d->classPt->menuDisplay(menu, d);
}

void SoVistaro::processTopbarEventCB(Widget, XtPointer data, XtPointer)
{
    SoVistaroData *d = (SoVistaroData *)data;
    d->classPt->processTopbarEvent(d->id);
}

void SoVistaro::menuDisplay(Widget, SoVistaroData *data)
{
    // Sensitivity depends on whether the selection node has any child and whether anything is
    // selected.
    const SbBool haveScene = selection->getNumChildren() > 0;
    const SbBool haveSelection = selection->getNumSelected() > 0;
    Widget *w = NULL;
    (void)w;
    switch (data->id) {
    case SV_FILE: {
        setSensitive(menuItems[SV_FILE_SAVE].widget, haveScene);
        setSensitive(menuItems[SV_FILE_SAVE_AS].widget, haveScene);
        SbString text("Save");
        // The Save entry names the file it would write, taking the part after the last slash:
        // "/tmp/scene.iv" shows as "Save -> scene.iv".
        if (fileName.getLength() > 0) {
            const char *slash = strrchr(fileName.getString(), '/');
            text += " -> ";
            text += slash != NULL ? slash + 1 : fileName.getString();
        }
        XmString s = label(text.getString());
        XtVaSetValues(menuItems[SV_FILE_SAVE].widget, XmNlabelString, s, NULL);
        XmStringFree(s);
        break;
    }
    case SV_EDIT:
        setSensitive(menuItems[SV_EDIT_PICK_PARENT].widget, haveSelection);
        setSensitive(menuItems[SV_EDIT_CUT].widget, haveSelection);
        setSensitive(menuItems[SV_EDIT_COPY].widget, haveSelection);
        setSensitive(menuItems[SV_EDIT_DELETE].widget, haveSelection);
        setSensitive(menuItems[SV_EDIT_PICK_ALL].widget, haveScene);
        break;
    case SV_VIEW: {
        setToggle(menuItems[SV_VIEW_PICK].widget, !currentViewer->isViewing());
        // The viewer toggles run from SV_VIEW_EXAMINER in SvEViewer order, so entry i is on when
        // whichViewer is i.
        for (int i = 0; i < 4; ++i)
            setToggle(menuItems[SV_VIEW_EXAMINER + i].widget, whichViewer == i);
        const int type = currentViewer->getTransparencyType();
        setToggle(menuItems[SV_VIEW_SCREEN_TRANSPARENCY].widget, type == SoGLRenderAction::SCREEN_DOOR);
        setToggle(menuItems[SV_VIEW_BLEND_TRANSPARENCY].widget, type == SoGLRenderAction::BLEND);
        setToggle(menuItems[SV_VIEW_DELAY_TRANSPARENCY].widget, type == SoGLRenderAction::DELAYED_BLEND);
        setToggle(menuItems[SV_VIEW_SORT_TRANSPARENCY].widget,
                  type == SoGLRenderAction::SORTED_OBJECT_BLEND);
        setSensitive(menuItems[SV_VIEW_SELECTION].widget, haveSelection);
        setToggle(menuItems[SV_VIEW_FOG].widget, fogFlag);
        setToggle(menuItems[SV_VIEW_ANTIALIASING].widget, antialiasingFlag);
        break;
    }
    case SV_SELECTION: {
        const int policy = selection->policy.getValue();
        if (policy < 0 || policy > 2)
            fprintf(stderr, "INTERNAL ERROR, unknown selection policy\n");
        // Policy values 0 to 2 map, in that order, to the three entries starting at
        // SV_SEL_SINGLE_SELECT.
        for (int i = 0; i < 3; ++i)
            setToggle(menuItems[SV_SEL_SINGLE_SELECT + i].widget, policy == i);
        break;
    }
    case SV_EDITOR:
        setSensitive(menuItems[SV_EDITOR_MATERIAL].widget, haveSelection);
        setSensitive(menuItems[SV_EDITOR_COLOR].widget, haveSelection);
        setSensitive(menuItems[SV_EDITOR_TRANSFORM].widget, haveSelection);
        break;
    case SV_MANIP: {
        static const int kEntry[8] = {SV_MANIP_NONE,     SV_MANIP_TRANSFORMER, SV_MANIP_TRACKBALL,
                                      SV_MANIP_HANDLEBOX, SV_MANIP_JACK,        SV_MANIP_CENTERBALL,
                                      SV_MANIP_XFBOX,     SV_MANIP_TABBOX};
        // Entry i in kEntry is on when curManip equals i, so this table follows the numbering of
        // the manip modes, with none first.
        for (int i = 0; i < 8; ++i)
            setToggle(menuItems[kEntry[i]].widget, curManip == i);
        setToggle(menuItems[SV_MANIP_REPLACE_ALL].widget, curManipReplaces);
        break;
    }
    case SV_LIGHT:
        lightsMenuDisplay();
        break;
    default:
        break;
    }
}

// Applies the same sensitivity rules as menuDisplay without a menu being opened; it does nothing
// before the menus are built.
void SoVistaro::updateCommandAvailability()
{
    if (menuItems == NULL || menubar == NULL)
        return;
    const SbBool haveScene = selection->getNumChildren() > 0;
    const SbBool haveSelection = selection->getNumSelected() > 0;
    setSensitive(menuItems[SV_FILE_SAVE].widget, haveScene);
    setSensitive(menuItems[SV_FILE_SAVE_AS].widget, haveScene);
    setSensitive(menuItems[SV_EDIT_PICK_PARENT].widget, haveSelection);
    setSensitive(menuItems[SV_EDIT_CUT].widget, haveSelection);
    setSensitive(menuItems[SV_EDIT_COPY].widget, haveSelection);
    setSensitive(menuItems[SV_EDIT_DELETE].widget, haveSelection);
    setSensitive(menuItems[SV_EDIT_PICK_ALL].widget, haveScene);
    setSensitive(menuItems[SV_VIEW_SELECTION].widget, haveSelection);
    setSensitive(menuItems[SV_EDITOR_MATERIAL].widget, haveSelection);
    setSensitive(menuItems[SV_EDITOR_COLOR].widget, haveSelection);
    setSensitive(menuItems[SV_EDITOR_TRANSFORM].widget, haveSelection);
}

// Commands

void SoVistaro::processTopbarEvent(int command)
{
    switch (command) {
    case SV_FILE_ABOUT:
        showAbout();
        break;
    case SV_FILE_OPEN:
    case SV_FILE_NEW:
    case SV_FILE_QUIT:
        // Commands that replace or drop the scene go through whenSceneMayGo with their id.
        whenSceneMayGo(command);
        break;
    case SV_FILE_IMPORT:
    case SV_FILE_SAVE_AS:
    case SV_FILE_SAVE_ENV:
    case SV_FILE_READ_ENV:
        showFileDialog(command);
        break;
    case SV_FILE_SAVE:
        if (fileName.getLength() > 0) {
            // After a failed write the name is cleared, so the next Save opens the Save As dialog
            // instead.
            SbString name = fileName;
            if (!writeFile(name.getString()))
                fileName.makeEmpty();
        } else {
            showFileDialog(SV_FILE_SAVE_AS);
        }
        break;
    case SV_FILE_PRINT: {
        if (printDialog == NULL) {
            // The dialog is created once and reused, and the print size is taken from the current
            // viewport each time.
            printDialog = new SoXtPrintDialog(getWidget(), NULL, FALSE);
            printDialog->setTitle("Vistaro Printing");
            printDialog->setBeforePrintCallback(beforePrintCB, this);
            printDialog->setAfterPrintCallback(afterPrintCB, this);
        }
        printDialog->setPrintSize(currentViewer->getViewportRegion().getWindowSize());
        printDialog->setSceneGraph(root);
        printDialog->show();
        break;
    }
    case SV_EDIT_PICK_PARENT:
        pickParent();
        break;
    case SV_EDIT_PICK_ALL:
        pickAll();
        break;
    case SV_EDIT_CUT:
    case SV_EDIT_COPY:
    case SV_EDIT_PASTE:
    case SV_EDIT_DELETE: {
        // The time of the last processed event is passed to the clipboard for X selection
        // ownership.
        Time t = XtLastTimestampProcessed(SoXt::getDisplay());
        if (command == SV_EDIT_CUT) {
            if (selection->getNumSelected() == 0)
                break;
            // A cut detaches the manipulators for good, since the objects are about to be
            // destroyed.
            ignoreSceneChanges++;
            detachManipFromAll();
            ignoreSceneChanges--;
            SoPathList paths(*selection->getList());
            clipboard->copy(&paths, t);
            destroySelectedObjects();
        } else if (command == SV_EDIT_COPY) {
            if (selection->getNumSelected() == 0)
                break;
            // A copy removes the manipulators only while the paths are copied, then restores them.
            removeManips();
            SoPathList paths(*selection->getList());
            clipboard->copy(&paths, t);
            restoreManips();
        } else if (command == SV_EDIT_PASTE) {
            // Pasting is asynchronous, and pasteDoneCB receives the result.
            clipboard->paste(t, pasteDoneCB, this);
        } else {
            destroySelectedObjects();
        }
        break;
    }
    case SV_VIEW_PICK:
        currentViewer->setViewing(!currentViewer->isViewing());
        break;
    case SV_VIEW_EXAMINER:
    case SV_VIEW_FLY:
    case SV_VIEW_WALK:
    case SV_VIEW_PLANE:
        // The four viewer commands are consecutive and in SvEViewer order.
        switchToViewer((SvEViewer)(command - SV_VIEW_EXAMINER));
        break;
    case SV_VIEW_SELECTION:
        viewSelection();
        break;
    case SV_VIEW_FOG:
        fogFlag = !fogFlag;
        environment->fogType = fogFlag ? SoEnvironment::HAZE : SoEnvironment::NONE;
        break;
    case SV_VIEW_ANTIALIASING:
        antialiasingFlag = !antialiasingFlag;
        // Uses three passes with antialiasing on and one with it off.
        currentViewer->setAntialiasing(antialiasingFlag, antialiasingFlag ? 3 : 1);
        break;
    case SV_VIEW_SCREEN_TRANSPARENCY:
        currentViewer->setTransparencyType(SoGLRenderAction::SCREEN_DOOR);
        break;
    case SV_VIEW_BLEND_TRANSPARENCY:
        currentViewer->setTransparencyType(SoGLRenderAction::BLEND);
        break;
    case SV_VIEW_DELAY_TRANSPARENCY:
        currentViewer->setTransparencyType(SoGLRenderAction::DELAYED_BLEND);
        break;
    case SV_VIEW_SORT_TRANSPARENCY:
        currentViewer->setTransparencyType(SoGLRenderAction::SORTED_OBJECT_BLEND);
        break;
    case SV_VIEW_BKG_COLOR:
        if (backgroundColorEditor == NULL) {
            backgroundColorEditor = new MyColorEditor(getWidget(), NULL, FALSE);
            backgroundColorEditor->setTitle("Background Color");
            backgroundColorEditor->addColorChangedCallback(backgroundColorCB, this);
        }
        backgroundColorEditor->setColor(currentViewer->getBackgroundColor());
        backgroundColorEditor->show();
        break;
    case SV_EDITOR_GRAPHVIEWER:
        createQvGraphViewer();
        break;
    case SV_EDITOR_TRANSFORM: {
        // Uses the last selected path. With nothing selected, a message goes to stderr and no
        // editor opens.
        SoPath *xfPath = selection->getNumSelected() > 0
                             ? findTransformForAttach(selection->getPath(selection->getNumSelected() - 1))
                             : (fprintf(stderr, "No objects currently selected...\n"), (SoPath *)NULL);
        if (xfPath == NULL)
            break;
        // A ref holds the path while the slider set reads its tail.
        xfPath->ref();
        if (transformSliderSet == NULL)
            transformSliderSet = new SoXtTransformSliderSet(getWidget(), NULL, FALSE);
        transformSliderSet->setNode(xfPath->getTail());
        transformSliderSet->show();
        xfPath->unref();
        break;
    }
    case SV_EDITOR_MATERIAL:
    case SV_EDITOR_COLOR: {
        SoMaterial *material =
            findMaterialForAttach(selection->getNumSelected() > 0
                                      ? selection->getPath(selection->getNumSelected() - 1)
                                      : NULL);
        if (material == NULL)
            break;
        if (command == SV_EDITOR_MATERIAL) {
            if (materialEditor == NULL)
                materialEditor = new SoXtMaterialEditor(getWidget(), NULL, FALSE);
            materialEditor->show();
            materialEditor->attach(material);
        } else {
            if (colorEditor == NULL) {
                colorEditor = new MyColorEditor(getWidget(), NULL, FALSE);
                colorEditor->setWYSIWYG(TRUE);
                colorEditor->setTitle("Diffuse Color");
            }
            // The colour editor edits index 0 of the material's diffuse colour.
            colorEditor->attach(&material->diffuseColor, 0, material);
            colorEditor->show();
        }
        break;
    }
    case SV_MANIP_TRANSFORMER:
    case SV_MANIP_TRACKBALL:
    case SV_MANIP_HANDLEBOX:
    case SV_MANIP_JACK:
    case SV_MANIP_CENTERBALL:
    case SV_MANIP_XFBOX:
    case SV_MANIP_TABBOX: {
        SvEManipMode type = SV_NONE;
        switch (command) {
        case SV_MANIP_TRANSFORMER: type = SV_TRANSFORMER; break;
        case SV_MANIP_TRACKBALL: type = SV_TRACKBALL; break;
        case SV_MANIP_HANDLEBOX: type = SV_HANDLEBOX; break;
        case SV_MANIP_JACK: type = SV_JACK; break;
        case SV_MANIP_CENTERBALL: type = SV_CENTERBALL; break;
        case SV_MANIP_XFBOX: type = SV_XFBOX; break;
        default: type = SV_TABBOX; break;
        }
        // Choosing the active manipulator again turns manipulators off, so trackball followed by
        // trackball gives SV_NONE. Box highlights are visible only while no manipulator is chosen.
        curManip = curManip == type ? SV_NONE : type;
        highlightVisible = curManip == SV_NONE;
        for (int i = 0; i < 4; ++i)
            if (highlightRA[i] != NULL)
                highlightRA[i]->setVisible(highlightVisible);
        // Only in replace-all mode are manipulators swapped on the current selection right away.
        if (curManipReplaces) {
            ignoreSceneChanges++;
            detachManipFromAll();
            if (curManip != SV_NONE)
                attachManipToAll(curManip);
            ignoreSceneChanges--;
        }
        currentViewer->scheduleRedraw();
        break;
    }
    case SV_MANIP_NONE:
        // Clears the manipulator choice and detaches all manipulators, whether or not replace-all
        // is on.
        curManip = SV_NONE;
        highlightVisible = TRUE;
        for (int i = 0; i < 4; ++i)
            if (highlightRA[i] != NULL)
                highlightRA[i]->setVisible(TRUE);
        ignoreSceneChanges++;
        detachManipFromAll();
        ignoreSceneChanges--;
        currentViewer->scheduleRedraw();
        break;
    case SV_MANIP_REPLACE_ALL:
        // Turning replace-all on applies the current manipulator at once; turning it off leaves
        // the attached ones in place.
        curManipReplaces = !curManipReplaces;
        if (curManipReplaces) {
            ignoreSceneChanges++;
            detachManipFromAll();
            if (curManip != SV_NONE)
                attachManipToAll(curManip);
            ignoreSceneChanges--;
        }
        break;
    case SV_LIGHT_ADD_DIRECTIONAL:
    case SV_LIGHT_ADD_POINT:
    case SV_LIGHT_ADD_SPOT:
        createLight(command);
        break;
    case SV_LIGHT_AMBIENT_EDIT:
        editAmbientColor();
        break;
    case SV_LIGHT_TURN_ON:
    case SV_LIGHT_TURN_OFF:
        turnLightsOnOff(command == SV_LIGHT_TURN_ON);
        break;
    case SV_LIGHT_SHOW_ALL:
    case SV_LIGHT_HIDE_ALL:
        showLightIcons(command == SV_LIGHT_SHOW_ALL);
        break;
    case SV_SEL_SINGLE_SELECT:
        selection->policy = SoSelection::SINGLE;
        break;
    case SV_SEL_TOGGLE_SELECT:
        selection->policy = SoSelection::TOGGLE;
        break;
    case SV_SEL_SHIFT_SELECT:
        selection->policy = SoSelection::SHIFT;
        break;
    default:
        break;
    }
}

// Viewers

void SoVistaro::switchToViewer(SvEViewer which)
{
    static const char *kTitles[4] = {"Vistaro (qvRendererViewer)", "Vistaro (Fly)", "Vistaro (Walk)",
                                     "Vistaro (Plane)"};
    // Does nothing when this kind is already shown or before the first viewer exists.
    if (which == whichViewer || currentViewer == NULL)
        return;
    SoXtViewer *old = currentViewer;
    // The old viewer stops redrawing and releases root before the new one takes it, so only one
    // viewer renders the scene at a time.
    old->setAutoRedraw(FALSE);
    old->setSceneGraph(NULL);

    SoXtViewer *viewer = viewerList[which];
    // A viewer is created the first time its kind is chosen and kept afterwards.
    if (viewer == NULL)
        viewer = createViewer(which);
    viewer->setAutoRedraw(TRUE);
    viewer->setSceneGraph(root);
    environment->fogColor = viewer->getBackgroundColor();

    // Headlight, draw styles, buffering, viewing mode, clipping, decoration, transparency and
    // tab-box callbacks all carry over from the old viewer.
    viewer->setHeadlight(old->isHeadlight());
    moveHeadlight(old, viewer);
    viewer->setDrawStyle(SoXtViewer::STILL, old->getDrawStyle(SoXtViewer::STILL));
    viewer->setDrawStyle(SoXtViewer::INTERACTIVE, old->getDrawStyle(SoXtViewer::INTERACTIVE));
    viewer->setBufferingType(old->getBufferingType());
    viewer->setViewing(old->isViewing());
    viewer->setAutoClipping(old->isAutoClipping());
    ((SoXtFullViewer *)viewer)->setDecoration(((SoXtFullViewer *)old)->isDecoration());
    viewer->setTransparencyType(old->getTransparencyType());
    moveTabBoxCallbacks(old, viewer);

    buildAndLayoutViewer((SoXtFullViewer *)viewer);
    // The new viewer is shown before the old one is hidden.
    viewer->show();
    old->hide();
    currentViewer = viewer;
    whichViewer = which;
    setTitle(kTitles[which]);
    setOverlayLogo(viewer);
}

void SoVistaro::viewSelection()
{
    if (currentViewer == NULL)
        return;
    // With nothing selected the whole scene is framed; otherwise only the first selected path is
    // framed, with slack 1.0.
    if (selection->getNumSelected() == 0) {
        currentViewer->viewAll();
        return;
    }
    getCamera()->viewAll(selection->getPath(0), currentViewer->getViewportRegion(), 1.0f);
}

void SoVistaro::newData() { selection->deselectAll(); }

void SoVistaro::backgroundColorCB(void *data, const SbColor *color)
{
    SoVistaro *v = (SoVistaro *)data;
    v->currentViewer->setBackgroundColor(*color);
    // The fog colour tracks the background, as in buildWidget and switchToViewer.
    v->environment->fogColor = *color;
}

void SoVistaro::beforePrintCB(void *data, SoXtPrintDialog *dialog)
{
    SoVistaro *v = (SoVistaro *)data;
    // Manipulators and light manipulator geometry are taken out before printing, and the
    // examiner's feedback is hidden; afterPrintCB restores them in reverse order.
    v->removeManips();
    v->removeLightManipGeometry();
    if (v->whichViewer == SV_VWR_EXAMINER)
        ((SoXtExaminerViewer *)v->currentViewer)->setFeedbackVisibility(FALSE);
    // The dialog's scene is set again after those removals.
    dialog->setSceneGraph(v->root);
}

void SoVistaro::afterPrintCB(void *data, SoXtPrintDialog *)
{
    SoVistaro *v = (SoVistaro *)data;
    if (v->whichViewer == SV_VWR_EXAMINER)
        ((SoXtExaminerViewer *)v->currentViewer)->setFeedbackVisibility(TRUE);
    v->restoreLightManipGeometry();
    v->restoreManips();
}

// The graph viewer shows the scene the viewer draws; selecting there
// selects here when the path runs through the selection node.
void SoVistaro::createQvGraphViewer()
{
    if (graphViewer == NULL) {
        // Created once with no parent widget, then reused.
        graphViewer = new GraphViewer(NULL, "qvGraphViewer");
        graphViewer->addSelectionCallback(graphViewerSelectionCB, this);
    }
    graphViewer->setSceneGraph(root);
    graphViewer->show();
}

void SoVistaro::graphViewerSelectionCB(void *data, SoPath *path)
{
    SoVistaro *v = (SoVistaro *)data;
    const int length = path->getLength();
    int start = -1;
    // Finds the selection node in the path. A path that does not pass through it, or that ends at
    // it, selects nothing.
    for (int i = 0; i < length; ++i)
        if (path->getNode(i) == v->selection) {
            start = i;
            break;
        }
    if (start < 0 || start == length - 1)
        return;
    // Rebuilds the path from the selection node by child index. For root, selection, a separator
    // and a cube, the new path is selection, separator, cube.
    SoPath *p = new SoPath(v->selection);
    p->ref();
    for (int i = start + 1; i < length; ++i)
        p->append(path->getIndex(i));
    // The old selection is cleared first, so this path replaces it whatever the selection policy.
    v->selection->deselectAll();
    v->selection->select(p);
    p->unref();
}

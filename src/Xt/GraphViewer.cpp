/*
 * Shows an Inventor scene graph as a plane of icons, one per node, under a Motif menu bar, and
 * lets the user select, cut, copy, paste, open and close nodes in it. setSceneGraph refs the
 * client's root and calls update, which builds a new DisplayGraph and a display scene made of a
 * camera and an SoSelection holding the icons and an SoEventCallback, then drops the old ones. A
 * pick goes through selectionFilterCB, which records pickedIcon and trims the path to the icon's
 * root; selectionCB then makes that icon the selected one and turns it back into a scene path for
 * the client callbacks. Menu picks and mouse presses both end in processAction; a paste runs
 * pasteBegin, pasteMove on each motion, and pasteEnd on the next button event, which inserts the
 * node and lets rebuildSensor rebuild and select it. While an event is being handled, update only
 * schedules that sensor, because the display scene is still being traversed.
 */
#include <Xt/GraphViewer.h>
#include <Xt/MenuAccelerator.h>

#include <Xt/FieldEditor.h>
#include <Xt/GraphViewer/DisplayGraph.h>
#include <Xt/GraphViewer/GraphIcon.h>
#include <Xt/GraphViewer/NodeCreator.h>
#include <qvDebug.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/SoSceneManager.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoBoxHighlightRenderAction.h>
#include <Inventor/actions/SoHandleEventAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/events/SoLocation2Event.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoColorIndex.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoEventCallback.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoOneShotSensor.h>

#include <GL/gl.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Two left-button presses closer than this are a double click.
const SbTime kDoubleClickTime(0.3);

// NULL gives FALSE, so a caller may cast to SoGroup once this returns TRUE.
SbBool isGroupNode(SoNode *node)
{
    return node != NULL && node->isOfType(SoGroup::getClassTypeId());
}

// Whether node lies in the graph below (or is) top.
SbBool isBelow(SoNode *node, SoNode *top)
{
    if (node == top)
        return TRUE;
    // Searching all children also reaches nodes under switches that are turned off, so any link at
    // all counts; pasteEnd uses this to refuse a reference paste that would make a cycle.
    SoSearchAction search;
    search.setNode(node);
    search.setInterest(SoSearchAction::FIRST);
    search.setSearchingAll(TRUE);
    search.apply(top);
    return search.getPath() != NULL;
}

} // namespace

// The base viewer is told not to build its widget yet (last argument FALSE), so the constructor
// can make a form that holds the menu bar above the viewer widget.
GraphViewer::GraphViewer(Widget parent, const char *name)
    : SoXtPlaneViewer(parent, name, TRUE, SoXtFullViewer::BUILD_ALL, SoXtViewer::BROWSER, FALSE),
      sceneGraph(NULL), displayRoot(NULL), camera(NULL), selection(NULL), eventCB(NULL),
      displayGraph(NULL), pickedIcon(NULL), selectedIcon(NULL), copyBuffer(NULL), pasteByRef(FALSE),
      pasting(FALSE), grabbing(FALSE), lastPressTime(0.0), notifyDeselection(TRUE), newScene(TRUE),
      handlingEvent(FALSE), rebuildSensor(NULL), pendingSelection(NULL), pasteSwitch(NULL),
      pasteRoot(NULL), pasteTransform(NULL), pasteCoords(NULL), pasteOnTop(FALSE), pasteFound(FALSE),
      pasteParent(NULL), pasteIndex(0), highlightAction(NULL), cacheContext(0), widget(NULL), buttons(NULL)
{
    // Created before anything else, since update and pasteEnd may schedule it.
    rebuildSensor = new SoOneShotSensor(rebuildCB, this);

    widget = XtCreateWidget(name != NULL ? name : getDefaultWidgetName(), xmFormWidgetClass,
                            getParentWidget(), NULL, 0);
    // Must run before the lookup below: the viewer widget is attached under the bar found by its
    // name.
    buildMenus(widget);
    Widget menuBar = XtNameToWidget(widget, "menuBar");
    Widget viewerWidget = buildWidget(widget);
    XtVaSetValues(viewerWidget, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, menuBar,
                  XmNtopOffset, 10, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, NULL);
    XtManageChild(viewerWidget);
    setBaseWidget(widget);

    // Draws a box around the selected icon; the destructor puts a plain action in its place before
    // deleting it.
    highlightAction = new SoBoxHighlightRenderAction(getViewportRegion());
    setGLRenderAction(highlightAction);
    // Icons are picked with the left button; the wheels move the view.
    setViewing(FALSE);
    setSize(SbVec2s(420, 420));
}

GraphViewer::~GraphViewer()
{
    // Unscheduled first so the sensor cannot fire into a viewer that is half torn down.
    rebuildSensor->unschedule();
    delete rebuildSensor;
    if (pendingSelection != NULL)
        pendingSelection->unref();
    // The display scene goes with the viewer part: nothing may call back.
    if (selection != NULL) {
        selection->removeSelectionCallback(selectionCB, this);
        selection->removeDeselectionCallback(deselectionCB, this);
        selection->setPickFilterCallback(NULL);
    }
    if (eventCB != NULL) {
        eventCB->removeEventCallback(SoMouseButtonEvent::getClassTypeId(), mousePressCB, this);
        eventCB->removeEventCallback(SoLocation2Event::getClassTypeId(), mouseMotionCB, this);
    }
    // The icon graph goes before displayRoot is released, as update also keeps it.
    delete displayGraph;
    displayGraph = NULL;
    // The render area keeps an action until it goes.
    setGLRenderAction(new SoGLRenderAction(getViewportRegion()));
    delete highlightAction;
    // Each of these was ref'd once by this class; the camera is shared by the display and paste
    // scenes but holds its own ref.
    if (pasteRoot != NULL)
        pasteRoot->unref();
    if (displayRoot != NULL)
        displayRoot->unref();
    if (camera != NULL)
        camera->unref();
    if (copyBuffer != NULL)
        copyBuffer->unref();
    if (sceneGraph != NULL)
        sceneGraph->unref();
    // The array that buildMenus filled for every pulldown.
    delete[] buttons;
}

// Used for the form when the constructor gets no name.
const char *GraphViewer::getDefaultWidgetName() const
{
    return "GraphViewer";
}

const char *GraphViewer::getDefaultTitle() const
{
    return "Graph Viewer";
}

const char *GraphViewer::getDefaultIconTitle() const
{
    return "Graph Viewer";
}

// The icon shapes are shared by every display graph of the process and
// keep their render caches. The scene library names the caches of a GL
// context after its group of contexts, and a new context takes the name
// of one whose group is gone, display lists and all: the caches it finds
// then call lists that no longer exist or are others now. Each viewer
// names its caches itself.
void GraphViewer::initGraphic()
{
    SoXtPlaneViewer::initGraphic();
    // One counter for the whole process; a viewer keeps the number it got first, even when its
    // graphics are set up again.
    static int nextCacheContext = 1 << 20;
    if (cacheContext == 0)
        cacheContext = nextCacheContext++;
    getGLRenderAction()->setCacheContext(cacheContext);
}

// Keeps the full viewer's standard buttons with nothing added.
void GraphViewer::createViewerButtons(Widget parent)
{
    SoXtFullViewer::createViewerButtons(parent);
}

// Menus

void GraphViewer::buildMenus(Widget parent)
{
    Widget menuBar = XmCreateMenuBar(parent, (char *)"menuBar", NULL, 0);
    XtVaSetValues(menuBar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, NULL);

    // Counts the entries of all pulldowns so that one array can hold a copy of each; each pull
    // then points into that array, so the shared Menu tables stay untouched and each viewer stores
    // its own widgets and back pointer.
    int total = 0;
    for (int i = 0; i < Menu::numPulls; ++i)
        total += Menu::pullInfos[i].numButtons;
    buttons = new MenuButtonInfo[total];

    // Popup args from SoXt give the pulldowns the visual and colormap the viewer uses.
    Arg popupArgs[8];
    int numPopupArgs = 0;
    SoXt::getPopupArgs(XtDisplay(parent), XScreenNumberOfScreen(XtScreen(parent)), popupArgs,
                       &numPopupArgs);
    Widget shell = SoXt::getShellWidget(parent);

    MenuButtonInfo *next = buttons;
    for (int i = 0; i < Menu::numPulls; ++i) {
        MenuPullInfo &pull = pulls[i];
        pull = Menu::pullInfos[i];
        pull.viewer = this;
        std::copy(pull.buttons, pull.buttons + pull.numButtons, next);
        pull.buttons = next;
        next += pull.numButtons;

        Widget pulldown = XmCreatePulldownMenu(menuBar, (char *)"pulldown", popupArgs, numPopupArgs);
        if (shell != NULL)
            SoXt::registerColormapLoad(pulldown, shell);
        // The pull passed here lives in the member array pulls, so it stays valid as long as the
        // viewer.
        XtAddCallback(pulldown, XmNmapCallback, menuDisplayCB, &pull);
        XmString title = XmStringCreateLocalized((char *)pull.title);
        XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menuBar, XmNsubMenuId,
                                pulldown, XmNlabelString, title, NULL);
        XmStringFree(title);

        for (int j = 0; j < pull.numButtons; ++j) {
            MenuButtonInfo &button = pull.buttons[j];
            button.viewer = this;
            if (button.kind == MenuButtonInfo::SEPARATOR) {
                button.widget = XtCreateManagedWidget("separator", xmSeparatorWidgetClass, pulldown,
                                                      NULL, 0);
                continue;
            }
            XmString label = XmStringCreateLocalized((char *)button.label);
            // The accelerator string is kept in a local std::string until the widget has been
            // created with it.
            std::string accelerator = motifAccelerator(button.accelerator);
            XmString accelText = XmStringCreateLocalized((char *)button.acceleratorText);
            // The label also names the widget; toggles report through valueChanged and push
            // buttons through activate, and both reach menuPickCB with their own entry.
            button.widget = XtVaCreateManagedWidget(
                button.label,
                button.kind == MenuButtonInfo::TOGGLE ? xmToggleButtonWidgetClass
                                                      : xmPushButtonWidgetClass,
                pulldown, XmNlabelString, label, XmNaccelerator, accelerator.c_str(),
                XmNacceleratorText, accelText, NULL);
            XmStringFree(label);
            XmStringFree(accelText);
            XtAddCallback(button.widget,
                          button.kind == MenuButtonInfo::TOGGLE ? XmNvalueChangedCallback
                                                                : XmNactivateCallback,
                          menuPickCB, &button);
        }
    }
    XtManageChild(menuBar);
}

// Linear search; the first entry with the action wins, and NULL comes back when none has it.
Widget GraphViewer::getMenuButton(int action) const
{
    for (int i = 0; i < Menu::numPulls; ++i)
        for (int j = 0; j < pulls[i].numButtons; ++j)
            if (pulls[i].buttons[j].action == action)
                return pulls[i].buttons[j].widget;
    return NULL;
}

void GraphViewer::menuDisplayCB(Widget, XtPointer pullInfo, XtPointer)
{
    ((MenuPullInfo *)pullInfo)->viewer->updateMenus();
}

// Passes the display scene's event callback node, so a paste started from a menu can work with it.
void GraphViewer::menuPickCB(Widget, XtPointer buttonInfo, XtPointer)
{
    MenuButtonInfo *button = (MenuButtonInfo *)buttonInfo;
    button->viewer->processAction(button->action, button->viewer->eventCB);
}

// The entries that apply to the selection and the buffer are sensitive.
// Done whenever either changes, not only when a menu shows, so that the
// accelerators follow too.
void GraphViewer::updateMenus()
{
    // Example: with the selected icon at child index 0 of a parent that has 3 children, left
    // sibling is off and right sibling is on, since 0 < 3 - 1.
    GraphIcon *s = selectedIcon;
    SbBool group = s != NULL && s->isGroup();
    SbBool instance = s != NULL && s->isInstance();
    GraphIcon *parent = s != NULL ? s->getParent() : NULL;
    for (int i = 0; i < Menu::numPulls; ++i)
        for (int j = 0; j < pulls[i].numButtons; ++j) {
            const MenuButtonInfo &button = pulls[i].buttons[j];
            if (button.widget == NULL || button.kind == MenuButtonInfo::SEPARATOR)
                continue;
            // Actions not listed below, such as update and node creation, stay on.
            SbBool on = TRUE;
            switch (button.action) {
            case Menu::EDIT_CUT:
            case Menu::EDIT_COPY:
            case Menu::EDIT_DUPLICATE:
            case Menu::EDIT_DUPLICATE_REFERENCE:
            case Menu::EDIT_DELETE:
                on = s != NULL;
                break;
            case Menu::EDIT_PASTE:
            case Menu::EDIT_PASTE_REFERENCE:
                on = copyBuffer != NULL;
                break;
            case Menu::SELECT_LEFT_SIBLING:
                on = s != NULL && s->getChildIndex() > 0;
                break;
            case Menu::SELECT_RIGHT_SIBLING:
                on = parent != NULL && s->getChildIndex() < parent->getNumChildren() - 1;
                break;
            case Menu::SELECT_PARENT:
                on = parent != NULL;
                break;
            case Menu::SELECT_FIRST_CHILD:
            case Menu::GROUP_OPEN_ALL:
            case Menu::GROUP_TOGGLE:
                on = group;
                break;
            case Menu::GROUP_OPEN:
                // Open and close each need one exact state; a group in any other state has both
                // turned off.
                on = group && s->getState() == GraphIcon::CLOSED;
                break;
            case Menu::GROUP_CLOSE:
                on = group && s->getState() == GraphIcon::NORMAL;
                break;
            case Menu::INST_TOGGLE:
            case Menu::INST_SWAP:
                on = instance;
                break;
            case Menu::NODE_EDIT_FIELDS:
                // Editing fields is offered only for a node that has at least one.
                on = s != NULL && FieldEditor::getNumFields(s->getNode()) > 0;
                break;
            default:
                break;
            }
            XtSetSensitive(button.widget, on ? True : False);
        }
}

// Scene and display

void GraphViewer::setSceneGraph(SoNode *root)
{
    // The new root is ref'd before the old one is released, so passing the same root again keeps
    // it alive.
    if (root != NULL)
        root->ref();
    // Deselecting while the old scene graph is still set lets the deselection callbacks build
    // their path against it.
    deselectAll();
    if (sceneGraph != NULL)
        sceneGraph->unref();
    sceneGraph = root;
    newScene = TRUE;
    update();
}

void GraphViewer::update()
{
    // handlingEvent is set by mousePressCB around its work.
    if (handlingEvent) {
        // The display scene is being traversed: rebuild afterwards.
        rebuildSensor->schedule();
        return;
    }
    rebuildSensor->unschedule();
    // Done while the old icons still exist, so deselection callbacks can still map the selected
    // icon to a scene path.
    deselectAll();
    // Both point into the graph about to be deleted.
    selectedIcon = NULL;
    pickedIcon = NULL;
    // A paste in progress is dropped, and so is its feedback.
    if (pasting) {
        pasting = FALSE;
        if (pasteSwitch != NULL)
            pasteSwitch->whichChild = SO_SWITCH_NONE;
    }
    if (grabbing) {
        // The grabbing event callback goes with the old display scene.
        getSceneManager()->getHandleEventAction()->releaseGrabber();
        grabbing = FALSE;
    }
    pasteParent = NULL;
    pasteFound = FALSE;

    // The old display scene stays until the old graph is gone.
    SoSeparator *oldRoot = displayRoot;
    if (oldRoot != NULL)
        oldRoot->ref();
    DisplayGraph *previous = displayGraph;
    // With no scene graph the display scene holds only the camera, selection and event callback.
    displayGraph = sceneGraph != NULL ? new DisplayGraph(sceneGraph) : NULL;
    // The previous graph is handed to build and deleted only after the new one exists.
    buildGraph(previous);
    delete previous;
    if (oldRoot != NULL)
        oldRoot->unref();
    updateMenus();
}

void GraphViewer::buildGraph(DisplayGraph *previous)
{
    // Made once and kept across rebuilds, so the view stays where it was; the paste feedback uses
    // it too.
    if (camera == NULL) {
        camera = new SoOrthographicCamera;
        camera->ref();
    }
    SoSeparator *root = new SoSeparator;
    root->ref();
    root->addChild(camera);
    // A new selection node on each build, so only one icon is ever selected at a time.
    selection = new SoSelection;
    selection->policy = SoSelection::SINGLE;
    selection->setPickFilterCallback(selectionFilterCB, this, TRUE);
    selection->addSelectionCallback(selectionCB, this);
    selection->addDeselectionCallback(deselectionCB, this);
    root->addChild(selection);
    if (displayGraph != NULL)
        selection->addChild(displayGraph->build(previous));
    // Added after the icons under the selection so it sees the mouse events of the display scene.
    eventCB = new SoEventCallback;
    eventCB->addEventCallback(SoMouseButtonEvent::getClassTypeId(), mousePressCB, this);
    eventCB->addEventCallback(SoLocation2Event::getClassTypeId(), mouseMotionCB, this);
    selection->addChild(eventCB);

    // update holds its own ref to the old root, so that root lives until the old graph is deleted.
    if (displayRoot != NULL)
        displayRoot->unref();
    displayRoot = root;

    redrawOnSelectionChange(selection);
    SoXtPlaneViewer::setSceneGraph(displayRoot);

    // The feedback scene is built only on the first build; overlay colour index 2 is set to yellow
    // to match the SoColorIndex in the feedback.
    if (pasteSwitch == NULL) {
        buildPasteFeedback();
        SbColor yellow(1, 1, 0);
        setOverlayColorMap(2, 1, &yellow);
        // Without overlay planes, actualRedraw draws the feedback over the graph instead.
        if (getOverlayWidget() != NULL)
            setOverlaySceneGraph(pasteRoot);
        else
            pasteOnTop = TRUE;
    }
    // Only a new scene graph resets the view; rebuilds after edits keep it.
    if (newScene) {
        viewAll();
        saveHomePosition();
        newScene = FALSE;
    }
}

void GraphViewer::buildPasteFeedback()
{
    pasteRoot = new SoSeparator;
    pasteRoot->ref();
    pasteSwitch = new SoSwitch;
    // Hidden until a paste starts.
    pasteSwitch->whichChild = SO_SWITCH_NONE;
    pasteRoot->addChild(pasteSwitch);
    SoSeparator *sep = new SoSeparator;
    pasteSwitch->addChild(sep);
    // The graph's camera, so the feedback lines up with the icons.
    sep->addChild(camera);
    SoLightModel *lightModel = new SoLightModel;
    lightModel->model = SoLightModel::BASE_COLOR;
    sep->addChild(lightModel);
    // Colour index is used in the overlay planes and base colour in the normal planes.
    SoColorIndex *index = new SoColorIndex;
    index->index = 2;
    sep->addChild(index);
    // The same colour where it is drawn in the normal planes.
    SoBaseColor *color = new SoBaseColor;
    color->rgb.setValue(1, 1, 0);
    sep->addChild(color);
    SoDrawStyle *style = new SoDrawStyle;
    style->lineWidth = 3;
    sep->addChild(style);
    // Four points make the elbow line from the parent icon to the drop point; they stay at the
    // origin until pasteMove sets them.
    pasteCoords = new SoCoordinate3;
    pasteCoords->point.setNum(4);
    for (int i = 0; i < 4; ++i)
        pasteCoords->point.set1Value(i, 0, 0, 0);
    sep->addChild(pasteCoords);
    SoLineSet *line = new SoLineSet;
    line->numVertices.setValue(4);
    sep->addChild(line);
    // Placed after the line so it moves and scales only the cube marking the drop point.
    pasteTransform = new SoTransform;
    sep->addChild(pasteTransform);
    sep->addChild(new SoCube);
}

void GraphViewer::actualRedraw()
{
    SoXtPlaneViewer::actualRedraw();
    // Nothing extra is drawn with overlay planes or when no paste is shown.
    if (!pasteOnTop || pasteSwitch->whichChild.getValue() == SO_SWITCH_NONE)
        return;
    // No overlay planes: the feedback goes on top of the graph, drawn by
    // the same action, which knows the GL state it left.
    glClear(GL_DEPTH_BUFFER_BIT);
    getGLRenderAction()->apply(pasteRoot);
}

// Selection

void GraphViewer::addSelectionCallback(SoSelectionPathCB *f, void *userData)
{
    // Duplicates are kept; each remove erases only the first matching pair.
    selectionCBs.push_back(std::make_pair(f, userData));
}

void GraphViewer::removeSelectionCallback(SoSelectionPathCB *f, void *userData)
{
    auto at = std::find(selectionCBs.begin(), selectionCBs.end(), std::make_pair(f, userData));
    if (at != selectionCBs.end())
        selectionCBs.erase(at);
}

void GraphViewer::addDeselectionCallback(SoSelectionPathCB *f, void *userData)
{
    deselectionCBs.push_back(std::make_pair(f, userData));
}

void GraphViewer::removeDeselectionCallback(SoSelectionPathCB *f, void *userData)
{
    auto at = std::find(deselectionCBs.begin(), deselectionCBs.end(), std::make_pair(f, userData));
    if (at != deselectionCBs.end())
        deselectionCBs.erase(at);
}

// Collects the child index at each level from the icon up to the root icon, then replays them
// downward from sceneGraph, checking at each step for a group with that index in range. Example:
// an icon that is child 2 of child 0 of the root gives indices [2, 0], replayed as 0 then 2. The
// path comes back ref'd, and the caller must unref it; NULL means the scene no longer matches the
// icons.
SoPath *GraphViewer::getScenePath(const GraphIcon *icon) const
{
    if (icon == NULL || sceneGraph == NULL)
        return NULL;
    std::vector<int> indices;
    for (const GraphIcon *i = icon; i->getParent() != NULL; i = i->getParent())
        indices.push_back(i->getChildIndex());
    SoPath *path = new SoPath(sceneGraph);
    path->ref();
    SoNode *tail = sceneGraph;
    for (auto at = indices.rbegin(); at != indices.rend(); ++at) {
        SoGroup *group = isGroupNode(tail) ? (SoGroup *)tail : NULL;
        if (group == NULL || *at < 0 || *at >= group->getNumChildren()) {
            tail = NULL;
            break;
        }
        path->append(*at);
        tail = group->getChild(*at);
    }
    // Also rejects a walk that reached another node than the icon's, as after a scene change not
    // yet shown.
    if (tail != icon->getNode()) {
        path->unref();
        return NULL;
    }
    return path;
}

void GraphViewer::invokeCallbacks(const CallbackList &list, GraphIcon *icon)
{
    if (list.empty())
        return;
    // No path, no callbacks: clients only ever get a path that leads to the icon's node.
    SoPath *path = getScenePath(icon);
    if (path == NULL)
        return;
    // A callback may add or remove callbacks.
    CallbackList copy = list;
    for (const auto &entry : copy)
        entry.first(entry.second, path);
    path->unref();
}

SoPath *GraphViewer::selectionFilterCB(void *data, const SoPickedPoint *pick)
{
    GraphViewer *viewer = (GraphViewer *)data;
    SoPath *picked = pick->getPath();
    // pickedIcon is stored even when NULL; selectionCB reads it right after this filter.
    GraphIcon *icon = viewer->displayGraph != NULL ? viewer->displayGraph->find(picked) : NULL;
    viewer->pickedIcon = icon;
    if (icon == NULL)
        return NULL;
    // The whole icon is selected: the path ends at its root.
    for (int i = picked->getLength() - 1; i >= 0; --i)
        if (picked->getNode(i) == (SoNode *)icon->getIconRoot()) {
            SoPath *cut = picked->copy(0, i + 1);
            return cut;
        }
    fprintf(stderr, "Yipes! Can't find root of selected icon graph!\n");
    return NULL;
}

void GraphViewer::selectionCB(void *data, SoPath *)
{
    GraphViewer *viewer = (GraphViewer *)data;
    // pickedIcon was set by selectionFilterCB for a pick, or by select(GraphIcon *) for a
    // programmatic selection.
    viewer->selectedIcon = viewer->pickedIcon;
    viewer->invokeCallbacks(viewer->selectionCBs, viewer->selectedIcon);
    viewer->updateMenus();
}

void GraphViewer::deselectionCB(void *data, SoPath *)
{
    GraphViewer *viewer = (GraphViewer *)data;
    // rebuildCB turns notification off, so a rebuild does not report a deselection.
    if (viewer->notifyDeselection && viewer->selectedIcon != NULL)
        viewer->invokeCallbacks(viewer->deselectionCBs, viewer->selectedIcon);
    viewer->selectedIcon = NULL;
    viewer->updateMenus();
}

void GraphViewer::select(GraphIcon *icon)
{
    if (icon == NULL || displayGraph == NULL || selection == NULL)
        return;
    pickedIcon = icon;
    // NULL when the icon has no path under the selection node, in which case the selection is left
    // as it is.
    SoPath *path = displayGraph->findPathToIcon(selection, icon);
    if (path == NULL)
        return;
    selection->deselectAll();
    pickedIcon = icon;
    // The selection node runs selectionCB, which takes pickedIcon as the selected icon.
    selection->select(path);
    path->unref();
    scrollToIcon(icon);
}

// An icon selected from elsewhere (keys, the other view, a paste) may lie
// outside the view: the view moves to have it in the middle.
void GraphViewer::scrollToIcon(const GraphIcon *icon)
{
    if (camera == NULL || icon->isHidden())
        return;
    SbViewVolume volume = getDisplayViewVolume();
    const SbVec2f &p = icon->getPosition();
    const SbVec2f &size = icon->getSize();
    SbBool inside = TRUE;
    // Tests the four corners of the icon's box, which runs from half its width on either side of
    // its position and from its top down one height. Any corner projected outside the unit square
    // of the screen moves the view.
    for (float dx : {-0.5f, 0.5f})
        for (float dy : {0.0f, -1.0f}) {
            SbVec3f screen;
            volume.projectToScreen(SbVec3f(p[0] + dx * size[0], p[1] + dy * size[1], 0), screen);
            if (screen[0] < 0 || screen[0] > 1 || screen[1] < 0 || screen[1] > 1)
                inside = FALSE;
        }
    if (inside)
        return;
    SbVec2f middle = toDisplayPlane(SbVec2f(0.5f, 0.5f));
    // Puts the icon's centre at the middle of the view. Example: middle (0, 0), icon at (10, 5)
    // with size (2, 2) gives a move of (10, 4, 0).
    SbVec3f move(p[0] - middle[0], p[1] - size[1] / 2 - middle[1], 0);
    camera->position.setValue(camera->position.getValue() + move);
}

void GraphViewer::select(SoPath *path)
{
    if (path == NULL || sceneGraph == NULL || displayGraph == NULL)
        return;
    // The first occurrence of sceneGraph starts the copy, so a path from a higher root still
    // works.
    int start = -1;
    for (int i = 0; i < path->getLength() && start < 0; ++i)
        if (path->getNode(i) == sceneGraph)
            start = i;
    if (start < 0) {
        fprintf(stderr, "ERROR in GraphViewer::select():"
                        " path does not contain root of graph\n");
        return;
    }
    SoPath *fromRoot = path->copy(start);
    fromRoot->ref();
    GraphIcon *icon = displayGraph->findFromScenePath(fromRoot);
    fromRoot->unref();
    select(icon);
}

void GraphViewer::deselectAll()
{
    if (selection != NULL)
        selection->deselectAll();
}

// Mouse

void GraphViewer::mousePressCB(void *data, SoEventCallback *cb)
{
    GraphViewer *viewer = (GraphViewer *)data;
    const SoMouseButtonEvent *event = (const SoMouseButtonEvent *)cb->getEvent();
    viewer->handlingEvent = TRUE;
    // While pasting, the first mouse button event of any kind ends the paste.
    if (viewer->pasting) {
        viewer->pasteEnd(cb);
    } else if (SO_MOUSE_PRESS_EVENT(event, BUTTON1)) {
        int action = Menu::MOUSE_PRESS;
        const SbTime &now = event->getTime();
        // Example: presses at 10.00 s and 10.25 s are 0.25 s apart, under 0.3 s, so the second
        // picks an action by the kind of icon under it. Each press updates the time, so a third
        // quick press counts again.
        if (now - viewer->lastPressTime < kDoubleClickTime) {
            const SoPickedPoint *point = cb->getPickedPoint();
            if (point != NULL) {
                GraphIcon *icon = viewer->displayGraph != NULL
                                      ? viewer->displayGraph->find(point->getPath())
                                      : NULL;
                if (icon == NULL) {
                    fprintf(stderr, "Whoa! No icon for that node!!!\n");
                } else if (icon->isGroup()) {
                    action = Menu::GROUP_TOGGLE;
                } else if (icon->isInstance()) {
                    action = Menu::INST_TOGGLE;
                } else {
                    action = Menu::NODE_EDIT_FIELDS;
                }
            }
        }
        viewer->lastPressTime = now;
        // Plain MOUSE_PRESS is not marked handled, so the event goes on to other handlers.
        viewer->processAction(action, cb);
    }
    viewer->handlingEvent = FALSE;
}

void GraphViewer::mouseMotionCB(void *data, SoEventCallback *cb)
{
    GraphViewer *viewer = (GraphViewer *)data;
    // Motion only matters while the paste feedback follows the pointer.
    if (!viewer->pasting)
        return;
    viewer->pasteMove(cb->getEvent()->getNormalizedPosition(viewer->getViewportRegion()));
}

// Actions

void GraphViewer::setCopyBuffer(SoNode *node)
{
    // Ref before unref, so setting the node already held keeps it alive.
    if (node != NULL)
        node->ref();
    if (copyBuffer != NULL)
        copyBuffer->unref();
    copyBuffer = node;
}

// Takes the selected node out of its parent group; the root stays. TRUE
// when something was removed.
SbBool GraphViewer::removeSelected(SbBool keepInBuffer)
{
    GraphIcon *s = selectedIcon;
    // Deselects first, so the callbacks see the node still in its place.
    deselectAll();
    if (s == NULL || s->getParent() == NULL)
        return FALSE;
    SoNode *parentNode = s->getParent()->getNode();
    int index = s->getChildIndex();
    // The icon's stored index must still name that very node in its parent; if the scene has
    // changed since the last rebuild, nothing is removed.
    if (!isGroupNode(parentNode) || index < 0 || index >= ((SoGroup *)parentNode)->getNumChildren() ||
        ((SoGroup *)parentNode)->getChild(index) != s->getNode())
        return FALSE;
    if (keepInBuffer)
        setCopyBuffer(s->getNode());
    ((SoGroup *)parentNode)->removeChild(index);
    return TRUE;
}

void GraphViewer::processAction(int action, SoEventCallback *cb)
{
    // A rebuild may drop the display scene that holds cb.
    if (cb != NULL)
        cb->ref();
    // Taken now, since several actions below change the selection.
    GraphIcon *s = selectedIcon;
    switch (action) {
    case Menu::GRAPH_UPDATE:
        update();
        break;
    case Menu::EDIT_CUT:
        if (removeSelected(TRUE))
            update();
        break;
    case Menu::EDIT_COPY:
        if (s != NULL)
            setCopyBuffer(s->getNode());
        break;
    case Menu::EDIT_PASTE:
    case Menu::EDIT_PASTE_REFERENCE:
        pasteByRef = action == Menu::EDIT_PASTE_REFERENCE;
        pasteBegin(cb);
        break;
    case Menu::EDIT_DUPLICATE:
    case Menu::EDIT_DUPLICATE_REFERENCE:
        // Duplicate is a copy of the selection followed by a paste.
        if (s != NULL) {
            setCopyBuffer(s->getNode());
            pasteByRef = action == Menu::EDIT_DUPLICATE_REFERENCE;
            pasteBegin(cb);
        }
        break;
    case Menu::EDIT_DELETE:
        if (removeSelected(FALSE))
            update();
        break;
    case Menu::SELECT_LEFT_SIBLING:
        if (s != NULL && s->getParent() != NULL && s->getChildIndex() > 0)
            select(s->getParent()->getChild(s->getChildIndex() - 1));
        break;
    case Menu::SELECT_RIGHT_SIBLING:
        if (s != NULL && s->getParent() != NULL &&
            s->getChildIndex() < s->getParent()->getNumChildren() - 1)
            select(s->getParent()->getChild(s->getChildIndex() + 1));
        break;
    case Menu::SELECT_PARENT:
        if (s != NULL && s->getParent() != NULL)
            select(s->getParent());
        break;
    case Menu::SELECT_FIRST_CHILD:
        if (s != NULL && s->isGroup() && s->getNumChildren() > 0) {
            // The display graph is updated only when opening changed something.
            if (s->openGroup(FALSE))
                displayGraph->update();
            select(s->getChild(0));
        }
        break;
    case Menu::GROUP_OPEN:
    case Menu::GROUP_OPEN_ALL:
    case Menu::GROUP_CLOSE:
    case Menu::GROUP_TOGGLE:
        if (s != NULL && s->isGroup()) {
            // Maps each action to one change of the group; changed is FALSE when the group already
            // had that state.
            SbBool changed = action == Menu::GROUP_OPEN       ? s->openGroup(FALSE)
                             : action == Menu::GROUP_OPEN_ALL ? s->openGroup(TRUE)
                             : action == Menu::GROUP_CLOSE    ? s->closeGroup()
                                                        : s->toggleGroup();
            if (changed)
                displayGraph->update();
        }
        break;
    case Menu::INST_TOGGLE:
        if (s != NULL && s->isInstance())
            displayGraph->toggleInstance(s);
        break;
    case Menu::INST_SWAP:
        if (s != NULL && s->isInstance())
            displayGraph->swapInstance(s);
        break;
    case Menu::NODE_CREATE:
        // Placement begins when the dialog delivers a node.
        new NodeCreator(getWidget(), nodeCreationCB, this);
        break;
    case Menu::NODE_EDIT_FIELDS:
        if (s != NULL)
            s->showFields();
        break;
    default:
        break;
    }
    // Only real actions mark the event handled, and only during a traversal.
    if (action != Menu::MOUSE_PRESS && cb != NULL && cb->getAction() != NULL)
        cb->setHandled();
    if (cb != NULL)
        cb->unref();
    updateMenus();
}

// Paste placement

SbViewVolume GraphViewer::getDisplayViewVolume() const
{
    SbViewportRegion viewport = getViewportRegion();
    float aspect = viewport.getViewportAspectRatio();
    // Example: with an aspect of 0.5 the volume is scaled by 2.
    SbViewVolume volume = camera->getViewVolume(aspect);
    // As the camera adjusts itself to a window taller than wide.
    if (aspect < 1 && aspect > 0)
        volume.scale(1 / aspect);
    return volume;
}

SbVec2f GraphViewer::toDisplayPlane(const SbVec2f &normalized) const
{
    SbViewVolume volume = getDisplayViewVolume();
    SbLine line;
    // The normalized point gives a line of sight, which is cut with the plane z = 0 where the
    // icons lie; a line parallel to it gives (0, 0).
    volume.projectPointToLine(normalized, line);
    SbVec3f point;
    if (!SbPlane(SbVec3f(0, 0, 1), 0).intersect(line, point))
        return SbVec2f(0, 0);
    return SbVec2f(point[0], point[1]);
}

SbBool GraphViewer::pointerPosition(SbVec2f &normalized)
{
    Window window = getNormalWindow();
    if (window == 0)
        return FALSE;
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int mask;
    if (!XQueryPointer(XtDisplay(getNormalWidget()), window, &root, &child, &rootX, &rootY, &x, &y,
                       &mask))
        return FALSE;
    SbVec2s size = getGlxSize();
    // Outside the window or a zero size means no position.
    if (x < 0 || y < 0 || x >= size[0] || y >= size[1] || size[0] <= 0 || size[1] <= 0)
        return FALSE;
    // X counts rows from the top while Inventor counts from the bottom, and 0.5 takes the pixel's
    // centre. Example: a 400 x 200 window with the pointer at (0, 0) gives (0.00125, 0.9975).
    normalized.setValue((x + 0.5f) / size[0], 1.0f - (y + 0.5f) / size[1]);
    return TRUE;
}

void GraphViewer::pasteBegin(SoEventCallback *cb)
{
    // Needs something to paste and a display camera.
    if (copyBuffer == NULL || camera == NULL)
        return;
    pasting = TRUE;
    pasteFound = FALSE;
    pasteParent = NULL;
    if (cb != NULL && cb->getAction() != NULL) {
        // Grabbing sends the following events to this callback node until pasteEnd releases it.
        cb->grabEvents();
        grabbing = TRUE;
    }
    SbVec2f position;
    // A menu accelerator or the node creator may start a paste without a pointer event, so the
    // pointer is queried instead.
    if (cb != NULL && cb->getEvent() != NULL)
        pasteMove(cb->getEvent()->getNormalizedPosition(getViewportRegion()));
    else if (pointerPosition(position))
        pasteMove(position);
}

void GraphViewer::pasteMove(const SbVec2f &normalized)
{
    SbVec2f p = toDisplayPlane(normalized);
    GraphIcon *parent = NULL;
    int index = 0;
    float tx = p[0], ty = p[1];
    // getPasteLocation fills parent, index and the drop point tx, ty when a place is found.
    pasteFound = displayGraph != NULL &&
                 displayGraph->getPasteLocation(p[0], p[1], parent, index, tx, ty);
    float sx = p[0], sy = p[1];
    if (pasteFound) {
        // The line starts at the bottom centre of the parent icon.
        sx = parent->getPosition()[0];
        sy = parent->getPosition()[1] - parent->getSize()[1];
        pasteParent = parent;
        pasteIndex = index;
    } else {
        // Without a place the line collapses onto the pointer, where the cube is drawn.
        tx = p[0];
        ty = p[1];
        pasteParent = NULL;
    }
    SbVec2f spacing = displayGraph != NULL ? displayGraph->getSpacing() : SbVec2f(1, 1);
    // When the drop point is below the parent, the line goes down half a row, across, then down.
    // Example: start (0, -1), drop (3, -4), row spacing 2 give (0, -1), (0, -2), (3, -2), (3, -4).
    float drop = ty < sy ? spacing[1] / 2 : 0.0f;
    pasteCoords->point.set1Value(0, sx, sy, 0);
    pasteCoords->point.set1Value(1, sx, sy - drop, 0);
    pasteCoords->point.set1Value(2, tx, sy - drop, 0);
    pasteCoords->point.set1Value(3, tx, ty, 0);
    pasteTransform->translation.setValue(tx, ty, 0);
    // The marker is a third of the icon spacing.
    pasteTransform->scaleFactor.setValue(spacing[0] / 3, spacing[1] / 3, 1);
    // Set only on change, so each motion does not touch the switch again.
    if (pasteSwitch->whichChild.getValue() != 0)
        pasteSwitch->whichChild = 0;
    if (pasteOnTop)
        scheduleRedraw();
}

void GraphViewer::pasteEnd(SoEventCallback *cb)
{
    // The ending event goes no further, so it selects nothing.
    cb->setHandled();
    pasting = FALSE;
    if (grabbing) {
        cb->releaseEvents();
        grabbing = FALSE;
    }
    // The final place comes from the event that ends the paste.
    pasteMove(cb->getEvent()->getNormalizedPosition(getViewportRegion()));

    if (pasteFound && pasteParent != NULL && copyBuffer != NULL && isGroupNode(pasteParent->getNode())) {
        SoGroup *parentNode = (SoGroup *)pasteParent->getNode();
        if (pasteByRef && isBelow(parentNode, copyBuffer)) {
            // A node inside itself would make the graph endless.
            QV_WARNING("cannot paste a " << copyBuffer->getTypeId().getName().getString()
                                         << " by reference into itself or a node below it");
        } else {
            SoPath *path = getScenePath(pasteParent);
            if (path != NULL) {
                // A reference paste inserts the same node, shared with its other parents;
                // otherwise a copy goes in.
                SoNode *node = pasteByRef ? copyBuffer : copyBuffer->copy(FALSE);
                // Clamped into 0 through the number of children, so insertChild always gets a
                // valid index.
                int index = std::min(std::max(pasteIndex, 0), parentNode->getNumChildren());
                parentNode->insertChild(node, index);
                // The extended path leads to the new node; it is kept and selected once the sensor
                // has rebuilt the display, since the display scene is still in use here.
                path->append(index);
                if (pendingSelection != NULL)
                    pendingSelection->unref();
                pendingSelection = path;
                rebuildSensor->schedule();
            }
        }
    }
    // The feedback is hidden and reset, whether or not anything was inserted.
    pasteSwitch->whichChild = SO_SWITCH_NONE;
    for (int i = 0; i < 4; ++i)
        pasteCoords->point.set1Value(i, 0, 0, 0);
    pasteTransform->translation.setValue(0, 0, 0);
    pasteParent = NULL;
    pasteFound = FALSE;
    if (pasteOnTop)
        scheduleRedraw();
}

// Rebuilds after a paste (or a rebuild asked for while handling an event)
// without telling the deselection, then selects the pasted node.
void GraphViewer::rebuildCB(void *data, SoSensor *)
{
    GraphViewer *viewer = (GraphViewer *)data;
    // update deselects, and that deselection is not reported.
    viewer->notifyDeselection = FALSE;
    viewer->update();
    viewer->notifyDeselection = TRUE;
    if (viewer->pendingSelection != NULL) {
        // Cleared before select, which may run callbacks.
        SoPath *path = viewer->pendingSelection;
        viewer->pendingSelection = NULL;
        viewer->select(path);
        path->unref();
    }
}

void GraphViewer::nodeCreationCB(void *data, SoNode *node)
{
    GraphViewer *viewer = (GraphViewer *)data;
    // A NULL node from the dialog means nothing was created.
    if (node == NULL)
        return;
    viewer->setCopyBuffer(node);
    // By reference, so the created node itself goes in, not a copy.
    viewer->pasteByRef = TRUE;
    viewer->pasteBegin(viewer->eventCB);
    viewer->updateMenus();
}

// A component that draws the structure of a scene graph as a tree of
// icons in a plane viewer, with a menu bar above it. Selecting an icon
// selects a path in the scene graph, which the program receives through
// selection callbacks; the program can select a scene path here too.
// Groups open and close, shared instances are followed, nodes are cut,
// copied, pasted (placed with the mouse) and created, and field editors
// open from here.
#ifndef QV_GRAPH_VIEWER_H
#define QV_GRAPH_VIEWER_H

#include <Inventor/SbLinear.h>
#include <Inventor/SbTime.h>
#include <Inventor/Xt/viewers/SoXtPlaneViewer.h>
#include <Inventor/nodes/SoSelection.h>

#include <Xt/GraphViewer/Menu.h>

#include <utility>
#include <vector>

class SoBoxHighlightRenderAction;
class SoCoordinate3;
class SoEvent;
class SoEventCallback;
class SoGLRenderAction;
class SoOrthographicCamera;
class SoPath;
class SoPickedPoint;
class SoSeparator;
class SoSwitch;
class SoOneShotSensor;
class SoSensor;
class SoTransform;
class DisplayGraph;
class GraphIcon;

class GraphViewer : public SoXtPlaneViewer {
  public:
    GraphViewer(Widget parent = NULL, const char *name = NULL);
    virtual ~GraphViewer();

    // Shows the graph of root (referenced; none for an empty view).
    virtual void setSceneGraph(SoNode *root);
    // The scene graph whose structure is shown.
    SoNode *getShownScene() const { return sceneGraph; }

    // Builds the display graph anew, keeping open and closed groups.
    void update();

    // Selects the icon of the node at the path's tail, opening closed
    // groups and swapping instances on the way. The path is cut to start
    // at the scene graph shown.
    void select(SoPath *path);
    void select(GraphIcon *icon);
    void deselectAll();

    // f(data, path) with the scene path from the shown scene graph to the
    // node selected or deselected; the path is referenced for the call.
    void addSelectionCallback(SoSelectionPathCB *f, void *userData = NULL);
    void removeSelectionCallback(SoSelectionPathCB *f, void *userData = NULL);
    void addDeselectionCallback(SoSelectionPathCB *f, void *userData = NULL);
    void removeDeselectionCallback(SoSelectionPathCB *f, void *userData = NULL);

    // The root of the display scene: camera, selection and icons.
    SoNode *getDisplayGraph() const { return displayRoot; }
    DisplayGraph *getCurrentDisplayGraph() const { return displayGraph; }
    GraphIcon *getSelectedIcon() const { return selectedIcon; }
    SoNode *getCopyBuffer() const { return copyBuffer; }
    SbBool isPasting() const { return pasting; }
    SoOrthographicCamera *getDisplayCamera() const { return camera; }
    // The view volume the display is drawn with in the viewer's window.
    SbViewVolume getDisplayViewVolume() const;
    // The menu entry of an action code, or none.
    Widget getMenuButton(int action) const;
    // The scene path from the shown scene graph to the icon's node
    // (referenced), or none when the icon tree no longer matches it.
    SoPath *getScenePath(const GraphIcon *icon) const;

    // Performs a menu action code (see Menu::Action); cb is the event
    // callback whose event, if any, caused it.
    void processAction(int action, SoEventCallback *cb);

  protected:
    virtual const char *getDefaultWidgetName() const;
    virtual const char *getDefaultTitle() const;
    virtual const char *getDefaultIconTitle() const;
    // Only the generic viewer buttons, not the plane viewer's own.
    virtual void createViewerButtons(Widget parent);
    // Draws the paste feedback on top where there are no overlay planes.
    virtual void actualRedraw();
    // Gives the render caches a name of this viewer's own.
    virtual void initGraphic();

  private:
    void buildMenus(Widget parent);
    void buildGraph(DisplayGraph *previous);
    void buildPasteFeedback();
    void updateMenus();
    typedef std::vector<std::pair<SoSelectionPathCB *, void *>> CallbackList;
    void invokeCallbacks(const CallbackList &list, GraphIcon *icon);
    SbBool removeSelected(SbBool keepInBuffer);
    void setCopyBuffer(SoNode *node);

    void pasteBegin(SoEventCallback *cb);
    void pasteMove(const SbVec2f &normalizedPosition);
    void pasteEnd(SoEventCallback *cb);
    SbBool pointerPosition(SbVec2f &normalized);
    void scrollToIcon(const GraphIcon *icon);
    SbVec2f toDisplayPlane(const SbVec2f &normalized) const;

    static SoPath *selectionFilterCB(void *viewer, const SoPickedPoint *pick);
    static void selectionCB(void *viewer, SoPath *path);
    static void deselectionCB(void *viewer, SoPath *path);
    static void mousePressCB(void *viewer, SoEventCallback *cb);
    static void mouseMotionCB(void *viewer, SoEventCallback *cb);
    static void menuDisplayCB(Widget, XtPointer pullInfo, XtPointer);
    static void menuPickCB(Widget, XtPointer buttonInfo, XtPointer);
    static void nodeCreationCB(void *viewer, SoNode *node);
    static void rebuildCB(void *viewer, SoSensor *);

    SoNode *sceneGraph;
    SoSeparator *displayRoot;
    SoOrthographicCamera *camera;
    SoSelection *selection;
    SoEventCallback *eventCB;
    DisplayGraph *displayGraph;
    GraphIcon *pickedIcon;
    GraphIcon *selectedIcon;
    SoNode *copyBuffer;
    SbBool pasteByRef;
    SbBool pasting;
    SbBool grabbing;
    SbTime lastPressTime;
    CallbackList selectionCBs;
    CallbackList deselectionCBs;
    SbBool notifyDeselection;
    SbBool newScene;
    // While the display scene handles an event it must keep its nodes: a
    // rebuild asked for then runs afterwards, and selects pendingSelection.
    SbBool handlingEvent;
    SoOneShotSensor *rebuildSensor;
    SoPath *pendingSelection;

    // Paste feedback: drawn in the overlay planes, or on top of the graph
    // (pasteOnTop) where the display has none.
    SoSwitch *pasteSwitch;
    SoSeparator *pasteRoot;
    SoTransform *pasteTransform;
    SoCoordinate3 *pasteCoords;
    SbBool pasteOnTop;
    SbBool pasteFound;
    GraphIcon *pasteParent;
    int pasteIndex;

    SoBoxHighlightRenderAction *highlightAction;
    int cacheContext;
    Widget widget;
    MenuPullInfo pulls[Menu::numPulls];
    MenuButtonInfo *buttons;
};

#endif

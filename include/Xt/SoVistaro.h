// The scene viewer's main window: a menu bar over one of four viewers
// (the movie renderer as examiner, fly, walk, plane) showing a scene under
// a selection node, with picking and editing (cut, copy, paste, delete,
// transform manipulators, material and colour editors), lights, fog,
// antialiasing, transparency, printing, and reading and writing scenes
// and viewing environments. Interface thread only.
#ifndef SO_VISTARO_H
#define SO_VISTARO_H

#include <Inventor/SbColor.h>
#include <Inventor/SbLinear.h>
#include <Inventor/SbPList.h>
#include <Inventor/SbString.h>
#include <Inventor/Xt/SoXtComponent.h>
#include <Xt/SoVistaro/SvLightData.h>

#include <cstddef>

class SbDict;
class SoBoxHighlightRenderAction;
class SoCamera;
class SoEnvironment;
class SoGroup;
class SoLabel;
class SoMaterial;
class SoNode;
class SoNodeSensor;
class SoPath;
class SoPathList;
class SoPickedPoint;
class SoSelection;
class SoSeparator;
class SoSensor;
class SoTransform;
class GuardedClipboard;
class SoXtFullViewer;
class SoXtMaterialEditor;
class SoXtPrintDialog;
class SoXtTransformSliderSet;
class SoXtViewer;
class SoTransformManip;
class ViewerLogo;
class GraphViewer;
class MyColorEditor;
class SvManipList;
struct SoVistaroData;

// Viewer slots.
enum SvEViewer { SV_VWR_EXAMINER = 0, SV_VWR_FLY = 1, SV_VWR_WALK = 2, SV_VWR_PLANE = 3 };

// Manipulator types.
enum SvEManipMode {
    SV_NONE = 0,
    SV_TRANSFORMER = 1,
    SV_TRACKBALL = 2,
    SV_HANDLEBOX = 3,
    SV_JACK = 4,
    SV_CENTERBALL = 5,
    SV_XFBOX = 6,
    SV_TABBOX = 7
};

// What "Quit" calls once it may go.
class SoVistaro;
typedef void SoVistaroQuitCB(void *userData, SoVistaro *vistaro);

class SoVistaro : public SoXtComponent {
  public:
    SoVistaro(Widget parent = NULL, const char *name = NULL, SbBool buildInsideParent = TRUE,
              SoSelection *selection = NULL, const char *envFile = NULL);
    SoVistaro(Widget parent, const char *name, SbBool buildInsideParent, SoSelection *selection,
              const char *envFile, SbBool buildNow);
    ~SoVistaro();

    void showMenu(SbBool onOrOff);
    void viewSelection();
    void newData();

    // What "Quit" does once no unsaved change is in the way. The program
    // deletes the component and ends; without a callback the window hides.
    void setQuitCallback(SoVistaroQuitCB *f, void *userData);

    // Runs a command of the menu table (what its entry does).
    void processTopbarEvent(int command);

    // For the program and its tests.
    Widget getMenuEntry(int command) const;
    SoXtViewer *getCurrentViewer() const { return currentViewer; }
    SvEViewer getCurrentViewerSlot() const { return whichViewer; }
    SoSelection *getSelection() const { return selection; }
    SoSeparator *getRoot() const { return root; }
    SoCamera *getCamera() const;
    SoEnvironment *getEnvironment() const { return environment; }
    SoGroup *getLightGroup() const { return lightGroup; }
    const SbPList &getLightDataList() const { return lightDataList; }
    SvLightData *getHeadlightData() const { return headlightData; }
    SvEManipMode getManipMode() const { return curManip; }
    SbBool isManipReplace() const { return curManipReplaces; }
    SvManipList *getManipList() const { return maniplist; }
    const SbString &getFileName() const { return fileName; }
    SbBool hasUnsavedChanges() const { return unsavedChanges; }
    Widget getFileDialog() const { return fileDialog; }
    Widget getErrorDialog() const { return errorDialogWidget; }
    Widget getQuestionDialog() const { return questionDialog; }
    Widget getAboutDialog() const { return aboutDialog; }
    SoXtPrintDialog *getPrintDialog() const { return printDialog; }
    SoXtTransformSliderSet *getTransformSliderSet() const { return transformSliderSet; }
    ViewerLogo *getViewerLogo(SvEViewer which) const { return viewerLogo[which]; }
    GuardedClipboard *getClipboard() const { return clipboard; }
    // What a drop on the window does: a file named (imported), or an
    // Inventor object of the type (pasted). Dropped names (a URI list or
    // plain file names, one a line) import each local file in turn; what
    // failed is explained in one error dialog. TRUE when all were read.
    SbBool dropFile(const char *filename);
    SbBool dropFileNames(const char *data, size_t size);
    SbBool dropObject(const char *typeName, const void *data, size_t size);
    MyColorEditor *getBackgroundColorEditor() const { return backgroundColorEditor; }
    MyColorEditor *getAmbientColorEditor() const { return ambientColorEditor; }
    MyColorEditor *getColorEditor() const { return colorEditor; }
    SoXtMaterialEditor *getMaterialEditor() const { return materialEditor; }
    GraphViewer *getGraphViewer() const { return graphViewer; }
    float getLightManipSize() const { return lightManipSize; }

  protected:
    virtual const char *getDefaultWidgetName() const;
    virtual const char *getDefaultTitle() const;
    virtual const char *getDefaultIconTitle() const;

  private:
    // --- construction, widget, menus, viewers (SoVistaro.cpp and others)
    void constructorCommon(SoSelection *selection, const char *envFile, SbBool buildNow);
    Widget buildWidget(Widget parent);
    void buildAndLayoutMenu(Widget parent);
    void buildAndLayoutViewer(SoXtFullViewer *viewer);
    void setOverlayLogo(SoXtViewer *viewer);
    SoXtViewer *createViewer(SvEViewer which);
    void moveTabBoxCallbacks(SoXtViewer *from, SoXtViewer *to);
    static void tabBoxFinishCB(void *data, SoXtViewer *viewer);
    static void menuDisplayCB(Widget, XtPointer data, XtPointer);
    static void processTopbarEventCB(Widget, XtPointer data, XtPointer);
    void menuDisplay(Widget menu, SoVistaroData *data);
    void updateCommandAvailability();
    void switchToViewer(SvEViewer which);

    // --- selection, editing, manipulators
    static void selectionCB(void *data, SoPath *path);
    static void deselectionCB(void *data, SoPath *path);
    static SoPath *pickFilterCB(void *data, const SoPickedPoint *pick);
    void pickParent();
    void pickAll();
    void destroySelectedObjects();
    void deleteScene();
    static void pasteDoneCB(void *data, SoPathList *pathList);
    static void pasteRefusedCB(void *data, const char *message);
    void pasteDone(SoPathList *pathList);
    void attachManip(SvEManipMode type, SoPath *selectedPath);
    void detachManip(SoPath *path);
    void detachManipFromAll();
    void attachManipToAll(SvEManipMode type);
    void removeManips();  // before copy, write, print
    void restoreManips(); // after them
    SoPath *findTransformForAttach(const SoPath *path);
    SoMaterial *findMaterialForAttach(const SoPath *path);
    void createQvGraphViewer();
    void attachEditors(SoPath *path);
    void detachEditors();
    static void backgroundColorCB(void *data, const SbColor *color);
    static void beforePrintCB(void *data, SoXtPrintDialog *dialog);
    static void afterPrintCB(void *data, SoXtPrintDialog *dialog);
    static void graphViewerSelectionCB(void *data, SoPath *path);

    // --- files
    SbBool readFile(const char *filename, SbBool import);
    SbBool writeFile(const char *filename);
    void doFileIO(const char *filename);
    void showFileDialog(int mode);
    void errorDialog(const char *text);
    // Runs the command, or asks first when it would lose unsaved changes.
    void whenSceneMayGo(int command);
    void runSceneCommand(int command); // New, Open, Quit once allowed
    static void sceneChangedCB(void *data, SoSensor *sensor);
    static void fileDialogCB(Widget, XtPointer data, XtPointer call);
    static void questionCB(Widget, XtPointer data, XtPointer call);
    void registerDropSite();
    void showAbout();
    SbBool addScene(SoSeparator *scene, SbBool import);
    SoNode *getLastSceneKitCamera(SoGroup *root);
    void switchOffSceneKitCameras(SoGroup *root);
    void restoreSceneKitCameras(SoGroup *root);
    void removeCameras(SoGroup *root);
    void setCameraFields(SoCamera *fromCamera);

    // --- lights and environment (SoVistaroLights.cpp, SoVistaroEnvironment.cpp)
    SvLightData *addLightEntry(SoLight *light, SoSwitch *lightSwitch);
    void addLightMenuEntry(SvLightData *data);
    void removeLight(SvLightData *data);
    void createLight(int command); // 48 directional, 49 point, 50 spot
    void turnLightsOnOff(SbBool on);
    void showLightIcons(SbBool show);
    void editLightColor(SvLightData *data);
    void editAmbientColor();
    void calculateLightManipSize();
    void removeLightManipGeometry();  // before printing
    void restoreLightManipGeometry(); // after it
    void transferDirectionalLightLocation();
    void lightsMenuDisplay(); // create entries and on/off prefixes
    void lightSubmenuDisplay(SvLightData *data);
    SbBool readEnvFile(const char *filename);
    SbBool writeEnvFile(const char *filename);
    static void lightSubmenuDisplayCB(Widget, XtPointer data, XtPointer);
    static void lightToggleCB(Widget, XtPointer data, XtPointer);
    static void lightIconCB(Widget, XtPointer data, XtPointer);
    static void lightEditColorCB(Widget, XtPointer data, XtPointer);
    static void lightRemoveCB(Widget, XtPointer data, XtPointer);

    // scene structure
    SoSeparator *root = nullptr;
    SoGroup *lightsCameraEnvironment = nullptr;
    SoLabel *envLabel = nullptr;
    SoEnvironment *environment = nullptr;
    SoGroup *lightGroup = nullptr;
    SoSelection *selection = nullptr;

    // viewers
    SoXtViewer *viewerList[4] = {nullptr, nullptr, nullptr, nullptr};
    SoXtViewer *currentViewer = nullptr;
    SvEViewer whichViewer = SV_VWR_EXAMINER;
    SoBoxHighlightRenderAction *highlightRA[4] = {nullptr, nullptr, nullptr, nullptr};
    ViewerLogo *viewerLogo[4] = {nullptr, nullptr, nullptr, nullptr};
    SbBool highlightVisible = TRUE;

    // manipulators
    SvEManipMode curManip = SV_NONE;
    SbBool curManipReplaces = TRUE;
    SvManipList *maniplist = nullptr;
    SbBool selectionCallbacksSuspended = FALSE;

    // lights
    SbPList lightDataList; // SvLightData *, headlight not included
    SvLightData *headlightData = nullptr;
    float lightManipSize = 0.0f;
    SbBool lightManipSizeKnown = FALSE;

    // misc state
    SbBool fogFlag = FALSE;
    SbBool antialiasingFlag = FALSE;
    SbBool showMenuFlag = TRUE;
    SbString fileName;
    int fileMode = 0;
    SbBool unsavedChanges = FALSE;
    int ignoreSceneChanges = 0; // counts our own edits that are no user change
    SoNodeSensor *sceneSensor = nullptr;
    SoVistaroQuitCB *quitCB = nullptr;
    void *quitData = nullptr;

    // widgets, dialogs, editors (made on first use)
    Widget form = nullptr;
    Widget menubar = nullptr;
    Widget lightsMenu = nullptr;
    Widget fileDialog = nullptr;
    Widget questionDialog = nullptr;
    Widget errorDialogWidget = nullptr;
    Widget aboutDialog = nullptr;
    int pendingCommand = -1; // the command waiting for the question's answer
    SoXtPrintDialog *printDialog = nullptr;
    GuardedClipboard *clipboard = nullptr;
    SbDict *sceneKitCamNumDict = nullptr;
    SoXtMaterialEditor *materialEditor = nullptr;
    SoXtTransformSliderSet *transformSliderSet = nullptr;
    MyColorEditor *colorEditor = nullptr;
    MyColorEditor *backgroundColorEditor = nullptr;
    MyColorEditor *ambientColorEditor = nullptr;
    GraphViewer *graphViewer = nullptr;
    SoVistaroData *menuItems = nullptr; // 60 records, one per command

    // --- lights and environment: helpers (SoVistaroLights.cpp, SoVistaroEnvironment.cpp)
  public:
    // For the window's tests: the headlight's editor once made.
    SoXtDirectionalLightEditor *getHeadlightEditor() const
    {
        return headlightData != nullptr ? headlightData->headlightEditor : nullptr;
    }

  private:
    // Moves the headlight's settings and its editor to the viewer that
    // takes over from another (when switching viewers).
    void moveHeadlight(SoXtViewer *from, SoXtViewer *to);
    void setLightOn(SvLightData *data, SbBool on);
    SbBool isLightOn(const SvLightData *data) const;
    void showLightIcon(SvLightData *data, SbBool show);
    SbBool isLightIconShown(const SvLightData *data) const;
    void showHeadlightEditor(SbBool show);
    void updateLightCascadeLabel(SvLightData *data);
    void setLightScales(SvLightData *data);
    void transferDirectionalLightLocation(SvLightData *data);
    SoPath *makeLightPath(SvLightData *data); // referenced
    Widget editorParent() const;
    void replaceCamera(SoCamera *camera);
    void replaceEnvironment(SoEnvironment *env);
    void replaceLightGroup(SoGroup *group);
    void setHeadlightFrom(SoLight *light); // a directional light
    SbPList printHiddenLights; // SvLightData * whose icons printing took away
};

#endif

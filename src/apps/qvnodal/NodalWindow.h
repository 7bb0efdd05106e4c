// The window of qvnodal: a menu bar with the "nodal" menu above the scene
// in an examiner viewer (left) and its graph in a graph viewer (right).
// Selecting in either view selects the same thing in the other.
#ifndef QV_NODAL_WINDOW_H
#define QV_NODAL_WINDOW_H

#include <X11/Intrinsic.h>

#include <string>

class GraphViewer;
class NodalExaminer;
class SoNode;
class SoPath;
class SoSelection;

class NodalWindow {
  public:
    // Builds the window's form in parent (a shell) for the scene root,
    // which it references.
    NodalWindow(Widget parent, SoNode *sceneRoot);
    ~NodalWindow();

    Widget getWidget() const { return form; }
    NodalExaminer *getExaminer() const { return examiner; }
    GraphViewer *getGraphViewer() const { return graphViewer; }
    SoSelection *getSceneSelection() const { return sceneSelection; }
    SoNode *getSceneRoot() const { return sceneRoot; }
    // A button of the "nodal" menu by its label.
    Widget getMenuButton(const char *label) const;

    // "Save in nodal.iv" and "Save display graph in disp.iv" with another
    // file. A file that cannot be written is reported on the error stream
    // and in a dialog, and an existing one is kept as it was.
    bool saveScene(const char *fileName);
    bool saveDisplayGraph(const char *fileName);
    // What the last failed save said, or empty.
    const std::string &getSaveError() const { return saveError; }

    // Set by "Quit"; the program's loop ends then.
    bool isQuitRequested() const { return quitRequested; }

  private:
    bool save(SoNode *root, const char *fileName);

    static void sceneSelectionCB(void *window, SoPath *path);
    static void sceneDeselectionCB(void *window, SoPath *path);
    static void graphSelectionCB(void *window, SoPath *path);
    static void graphDeselectionCB(void *window, SoPath *path);
    static void saveSceneCB(Widget, XtPointer window, XtPointer);
    static void saveDisplayGraphCB(Widget, XtPointer window, XtPointer);
    static void quitCB(Widget, XtPointer window, XtPointer);
    static void firstShownCB(Widget, XtPointer window, XEvent *event, Boolean *);

    SoNode *sceneRoot;
    SoSelection *sceneSelection;
    Widget form;
    Widget menuBar;
    NodalExaminer *examiner;
    GraphViewer *graphViewer;
    std::string saveError;
    bool quitRequested;
};

#endif

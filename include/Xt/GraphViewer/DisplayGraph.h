// The display graph: a second scene that draws the structure of a scene
// graph as a tree of icons, one per node occurrence, with connecting lines.
// A node that occurs more than once has one full icon and instance icons.
#ifndef QV_DISPLAY_GRAPH_H
#define QV_DISPLAY_GRAPH_H

#include <Inventor/SbLinear.h>
#include <Inventor/SbString.h>

#include <Xt/GraphViewer/GraphIcon.h>

#include <string>
#include <unordered_map>
#include <vector>

class SoNode;
class SoPath;
class SoSeparator;
class SoSwitch;
class SoCoordinate3;
class SoIndexedLineSet;
class SoType;

class DisplayGraph {
  public:
    // Counts the occurrences of the scene's nodes and assigns icons.
    DisplayGraph(SoNode *sceneRoot);
    ~DisplayGraph();

    // Once per process: default shapes and the icon file. A missing or
    // unreadable icon file is reported once and the defaults stay.
    static void init();
    // Looks for the icon file again (see loadIconFile) and takes its shapes
    // in place of the current ones; graphs built afterwards use them.
    // Returns whether a file was read.
    static SbBool reloadIcons();
    // Where the icon shapes came from: the file read, or empty.
    static const SbString &getIconFileName();
    // Why the icon file was not used, or empty.
    static const SbString &getIconFileProblem();

    // Builds the display scene, keeping the group states of previous when
    // given; returned without a reference held for the caller (the display
    // graph holds its own until it is deleted).
    SoSeparator *build(DisplayGraph *previous);
    // Lays out again and redraws the lines after a state change.
    void update();

    // The icon whose iconRoot is nearest the tail of a path picked in the
    // display scene, or none.
    GraphIcon *find(const SoPath *path);
    // The icon of the tail of a scene path from the scene root, made
    // visible.
    GraphIcon *findFromScenePath(const SoPath *path);
    // A referenced path from node (in the display scene) to the icon's
    // iconRoot, or none.
    SoPath *findPathToIcon(SoNode *node, GraphIcon *icon);

    SbBool toggleInstance(GraphIcon *icon);
    void swapInstance(GraphIcon *icon);

    // Where a node pasted at (x, y) of the display plane would go.
    SbBool getPasteLocation(float x, float y, GraphIcon *&parentIcon, int &childIndex, float &xLoc,
                            float &yLoc);

    // The icon of a node's full (first) occurrence, or none.
    GraphIcon *findIcon(SoNode *node) const;

    int getNumIcons() const { return numIcons; }
    GraphIcon *getIcon(int i) const { return icons + i; }
    GraphIcon *getRootIcon() const { return icons; }
    SoSeparator *getRoot() const { return root; }
    const SbVec2f &getSpacing() const { return spacing; }
    GraphIcon *getInstanceShown() const { return instanceShown; }
    SoIndexedLineSet *getLineSet() const { return lineSet; }
    SoCoordinate3 *getLineCoords() const { return lineCoords; }
    SoSwitch *getInstanceSwitch() const { return instanceSwitch; }
    SoCoordinate3 *getInstanceCoords() const { return instanceCoords; }

    // The shape for nodes of a type: its own or its nearest ancestor's.
    static SoNode *findIconGraph(const SoType &type);
    static SoNode *getClosedIcon() { return closedIcon; }
    static SoNode *getInstanceIcon() { return instanceIcon; }
    // What a shown icon of node draws in its NORMAL state: the type's shape
    // with the type name below it (not for groups) and the mark of a
    // connected node.
    static SoNode *getShownPart(SoNode *node, SoNode *shape);
    // Where the icon file is looked for, in order.
    static std::vector<std::string> getIconSearchPath();

  private:
    int setNode(SoNode *node, GraphIcon *parentIcon, int slot, int next, int childIndex);
    static int countNodes(SoNode *node, std::unordered_map<SoNode *, bool> &seen);
    static void setDefaultIcons();
    static SbBool loadIconFile();
    static int takeIcons(SoNode *fileRoot);
    void checkIconState(GraphIcon *icon, SbBool hideAll);
    void buildLines();
    void makeIconVisible(GraphIcon *icon);
    void setInstanceCoords();
    // swapInstance without the new layout.
    void exchangeInstance(GraphIcon *icon);

    GraphIcon *icons;
    int numIcons;
    SoSeparator *root;
    SoIndexedLineSet *lineSet;
    SoCoordinate3 *lineCoords;
    SoSwitch *instanceSwitch;
    SoCoordinate3 *instanceCoords;
    GraphIcon *instanceShown;
    SbVec2f spacing;
    std::unordered_map<SoNode *, GraphIcon *> nodeDict;
    std::unordered_map<SoNode *, GraphIcon *> iconRootDict;

    static bool initialized;
    static SoNode *closedIcon;
    static SoNode *instanceIcon;
    static SoNode *otherIcon;
    static SoNode *connectedIcon;
    // Label text of the icon file -> shape.
    static std::unordered_map<std::string, SoNode *> iconDict;
    // Type key -> shape found for it (its own or an ancestor's).
    static std::unordered_map<int, SoNode *> typeIconCache;
    // Type key and connection mark -> shown part.
    static std::unordered_map<int, SoNode *> shownPartCache;
    static SbString iconFileName;
    static SbString iconFileProblem;
};

#endif

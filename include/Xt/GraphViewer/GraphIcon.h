// One icon of a display graph: one occurrence of a scene node, drawn as a
// small shape, placed in a tree. All icons of a display graph live in one
// array owned by the DisplayGraph; the children of a group occupy
// consecutive slots.
#ifndef QV_GRAPH_ICON_H
#define QV_GRAPH_ICON_H

#include <Inventor/SbLinear.h>

class SoNode;
class SoGroup;
class SoPath;
class SoSeparator;
class SoSwitch;
class SoTranslation;
class SoGetBoundingBoxAction;
class FieldEditor;
class DisplayGraph;

class GraphIcon {
  public:
    enum IconState {
        NORMAL = 0, // shown; a group shows its children
        CLOSED = 1, // a group shown closed; its descendants are hidden
        HIDDEN = 2  // not shown
    };

    GraphIcon();
    ~GraphIcon();

    // Creates the shared bounding-box action; called by DisplayGraph::init.
    static void init();
    // Forgets the measured sizes of icon shapes (after new shapes are read).
    static void forgetShapeSizes();

    // Builds this icon's part of the display scene (iconRoot).
    void buildGraph();
    // Bottom-up: size, topOffset and subgraphSize of this icon and its
    // shown descendants.
    void computeSize(const SbVec2f &spacing);
    // Top-down: places this icon's centre x and top y at position, then its
    // shown descendants.
    void computePosition(SbVec2f position, const SbVec2f &spacing);

    // Each returns whether anything changed.
    SbBool show();
    SbBool hide();
    SbBool openGroup(SbBool all);
    SbBool closeGroup();
    SbBool toggleGroup();

    // This instance icon becomes the full icon of its node: it takes over
    // the children; each of the two places keeps whether it is shown.
    void swapInstance();
    // Opens the editor that fits the node (or a FieldEditor); at most one
    // editor a node.
    void showFields();
    void setState(IconState s);
    void setIconSwitch();
    static void finishShowFieldsCB(void *icon, FieldEditor *editor);

    // The path from the scene root to this icon's node (not referenced),
    // or none when the scene no longer has the node there.
    SoPath *getScenePath() const;

    SoNode *getNode() const { return node; }
    GraphIcon *getParent() const { return parent; }
    int getChildIndex() const { return childIndex; }
    // -1 unless the node is a group seen here for the first time.
    int getNumChildren() const { return numChildren; }
    GraphIcon *getChild(int i) const { return children + i; }
    SbBool isGroup() const { return numChildren >= 0; }
    GraphIcon *getInstanceOf() const { return instanceOf; }
    SbBool isInstance() const { return instanceOf != 0; }
    IconState getState() const { return state; }
    SbBool isHidden() const { return state == HIDDEN; }
    SbBool isClosed() const { return state == CLOSED; }
    SbBool areFieldsShown() const { return fieldsShown; }
    // The field editor open for this icon, or none.
    FieldEditor *getFieldEditor() const { return fieldEditor; }
    SoSeparator *getIconRoot() const { return iconRoot; }
    SoSwitch *getIconSwitch() const { return iconSwitch; }
    const SbVec2f &getSize() const { return size; }
    const SbVec2f &getSubgraphSize() const { return subgraphSize; }
    // x of the centre, y of the top edge.
    const SbVec2f &getPosition() const { return position; }
    float getTopOffset() const { return topOffset; }

  private:
    friend class DisplayGraph;

    // Hands an open field editor over to icon (rebuilt graphs).
    void passFieldEditorTo(GraphIcon *icon);

    SoNode *node;
    SoNode *iconGraph;
    GraphIcon *parent;
    int childIndex;
    int numChildren;
    GraphIcon *children;
    GraphIcon *instanceOf;
    IconState state;
    SbBool fieldsShown;
    FieldEditor *fieldEditor;
    SoSeparator *iconRoot;
    SoSwitch *iconSwitch;
    SoTranslation *translation;
    SbVec2f size;
    SbVec2f subgraphSize;
    SbVec2f position;
    float topOffset;
    // x of the shape's box centre in its own coordinates.
    float centerOffset;

    static SoGetBoundingBoxAction *bboxAct;
};

#endif

/*
 * Represents the nodes of a scene graph as a tree of icons that a graph viewer lays out, opens,
 * closes and edits. buildGraph gives each icon a small scene: a translation and a three-way switch
 * holding the shown part, the closed-group icon and the instance icon. setState and setIconSwitch
 * choose the switch child from the icon's state, and opening or closing a group pushes a state
 * down to its children. Layout takes two passes: computeSize works bottom-up over the shown icons,
 * then computePosition works top-down and places each row of children under its parent. Bounding
 * boxes are cached for all icons in one static map, and scene editors opened from icons live in
 * static lists until their windows close.
 */
#include <Xt/GraphViewer/GraphIcon.h>

#include <Xt/FieldEditor.h>
#include <Xt/GraphViewer/DisplayGraph.h>

#include <Inventor/SoPath.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/Xt/SoXtDirectionalLightEditor.h>
#include <Inventor/Xt/SoXtMaterialEditor.h>
#include <Inventor/Xt/SoXtTransformSliderSet.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/sensors/SoOneShotSensor.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

// Shared by every icon's size computation. init creates it on first need, and it is never freed
// here.
SoGetBoundingBoxAction *GraphIcon::bboxAct = nullptr;

namespace {

// Bounding box of each shown part, measured once: all icons of a type
// share their parts. The key node is referenced so that its address
// cannot come back for another node.
std::unordered_map<SoNode *, SbBox3f> &shapeBoxes()
{
    static std::unordered_map<SoNode *, SbBox3f> boxes;
    return boxes;
}

// Returns the cached box for part and measures it only on the first request. A null part is cached
// too, with an empty box, so it gives zero size. The returned reference stays valid while other
// entries are added, because unordered_map never moves its elements; forgetShapeSizes invalidates
// it when it clears the map.
const SbBox3f &boxOf(SoNode *part, SoGetBoundingBoxAction *action)
{
    auto found = shapeBoxes().find(part);
    if (found != shapeBoxes().end())
        return found->second;
    SbBox3f box;
    if (part != nullptr) {
        part->ref();
        action->apply(part);
        box = action->getBoundingBox();
    }
    return shapeBoxes().emplace(part, box).first->second;
}

// The scene library's editors for transforms, materials and directional
// lights: one a node, kept until its window is closed. The node is
// referenced meanwhile.
struct SceneEditor {
    SoXtComponent *component;
    SoNode *node;
};

// Editors open now. showFields checks findSceneEditor before it adds one, so each node gets at
// most one entry from there.
std::vector<SceneEditor> &sceneEditors()
{
    static std::vector<SceneEditor> editors;
    return editors;
}

// Editors whose windows were closed, waiting for deleteClosedEditorsCB.
std::vector<SceneEditor> &closedEditors()
{
    static std::vector<SceneEditor> editors;
    return editors;
}

// Closed editors are deleted from the idle queue, outside their own
// window callbacks.
void deleteClosedEditorsCB(void *, SoSensor *)
{
    // The list is swapped out first, so an editor closed during the deletions joins a fresh list
    // for the next run instead of changing the one being walked.
    std::vector<SceneEditor> closed;
    closed.swap(closedEditors());
    for (SceneEditor &editor : closed) {
        delete editor.component;
        editor.node->unref();
    }
}

// Window-close callback of every kept editor: it hides the window, moves the entry to the closed
// list and schedules the deleter. A component that is not in the list is ignored, so a second
// close does nothing.
void sceneEditorClosedCB(void *, SoXtComponent *component)
{
    // One sensor serves all closures and is made on the first close; each run deletes every editor
    // queued by then.
    static SoOneShotSensor *deleter = new SoOneShotSensor(deleteClosedEditorsCB, nullptr);
    std::vector<SceneEditor> &editors = sceneEditors();
    for (size_t i = 0; i < editors.size(); ++i) {
        if (editors[i].component != component)
            continue;
        component->hide();
        closedEditors().push_back(editors[i]);
        editors.erase(editors.begin() + i);
        deleter->schedule();
        return;
    }
}

SoXtComponent *findSceneEditor(SoNode *node)
{
    for (const SceneEditor &editor : sceneEditors())
        if (editor.node == node)
            return editor.component;
    return nullptr;
}

// Takes a reference on node for as long as the editor stays listed; deleteClosedEditorsCB does the
// matching unref.
void keepSceneEditor(SoXtComponent *component, SoNode *node)
{
    node->ref();
    sceneEditors().push_back(SceneEditor{component, node});
    component->setWindowCloseCallback(sceneEditorClosedCB, nullptr);
    component->show();
}

} // namespace

// numChildren starts at -1, which setState and the layout code treat like a leaf with no children
// array. swapInstance moves children only where the count is zero or more.
GraphIcon::GraphIcon()
    : node(nullptr), iconGraph(nullptr), parent(nullptr), childIndex(0), numChildren(-1),
      children(nullptr), instanceOf(nullptr), state(HIDDEN), fieldsShown(FALSE),
      fieldEditor(nullptr), iconRoot(nullptr), iconSwitch(nullptr), translation(nullptr),
      size(0, 0), subgraphSize(0, 0), position(0, 0), topOffset(0), centerOffset(0)
{
}

GraphIcon::~GraphIcon()
{
    // The editor outlives the graph; it must not call back into it.
    if (fieldEditor != nullptr)
        fieldEditor->setFinishCallback(nullptr, nullptr);
}

void GraphIcon::init()
{
    if (bboxAct == nullptr)
        bboxAct = new SoGetBoundingBoxAction(SbViewportRegion());
}

// Releases the references boxOf took and empties the cache, so the next computeSize measures every
// part again. Cached boxes are never checked against their nodes, so a shared part that changes
// shape keeps its old size until this runs.
void GraphIcon::forgetShapeSizes()
{
    for (auto &entry : shapeBoxes())
        if (entry.first != nullptr)
            entry.first->unref();
    shapeBoxes().clear();
}

// Until this runs, iconSwitch and translation are null, and setIconSwitch and computePosition skip
// them. Switch children 0, 1 and 2 are the shown part, the closed-group icon and the instance
// icon; setIconSwitch relies on these numbers.
void GraphIcon::buildGraph()
{
    iconRoot = new SoSeparator(2);
    translation = new SoTranslation;
    iconSwitch = new SoSwitch(3);
    iconRoot->addChild(translation);
    iconRoot->addChild(iconSwitch);
    iconSwitch->addChild(DisplayGraph::getShownPart(node, iconGraph));
    iconSwitch->addChild(DisplayGraph::getClosedIcon());
    iconSwitch->addChild(DisplayGraph::getInstanceIcon());
    setIconSwitch();
}

// Takes size from the bounding box of the switch child now shown. For an open group it then
// derives the whole subgraph's size from the children's sizes. Example: own box 3 wide and 1 high,
// two children with subgraph widths 2 and 4 and heights 1 and 3, spacing (1, 0.5): the width is
// max(3, 2+1+4) = 7 and the height is 1 + 3 + 0.5 = 4.5.
void GraphIcon::computeSize(const SbVec2f &spacing)
{
    const int which = iconSwitch != nullptr ? iconSwitch->whichChild.getValue() : SO_SWITCH_NONE;
    SbBox3f box;
    // whichChild is negative for none or all; that leaves the box empty and the size zero.
    if (which >= 0 && which < iconSwitch->getNumChildren())
{
        init();
        box = boxOf(iconSwitch->getChild(which), bboxAct);
    }
    if (box.isEmpty()) {
        size.setValue(0, 0);
        topOffset = 0;
        centerOffset = 0;
    } else {
        const SbVec3f &low = box.getMin(), &high = box.getMax();
        size.setValue(high[0] - low[0], high[1] - low[1]);
        // topOffset is the box's top and centerOffset its horizontal middle, both in the part's
        // own coordinates. computePosition uses them to put the top centre of the box at the
        // icon's position.
        topOffset = high[1];
        centerOffset = (high[0] + low[0]) / 2;
    }
    subgraphSize = size;
    // Closed, hidden and leaf icons take only their own area, and their children's sizes are not
    // recomputed.
    if (numChildren <= 0 || state != NORMAL)
        return;
    float width = 0, height = 0;
    for (int i = 0; i < numChildren; ++i) {
        GraphIcon &child = children[i];
        child.computeSize(spacing);
        width += child.subgraphSize[0];
        if (i > 0)
            width += spacing[0];
        height = std::max(height, child.subgraphSize[1]);
    }
    subgraphSize[1] += height + spacing[1];
    subgraphSize[0] = std::max(subgraphSize[0], width);
}

// Puts this icon's box with its top centre at p, then places the children in one row a spacing
// below that box, starting at the left edge of this subgraph's width. It needs computeSize first,
// with the same spacing, because it reads size, subgraphSize and the offsets. Example: a box
// spanning x 1..3 and y -2..0.5 (centerOffset 2, topOffset 0.5) placed at p = (10, 0) gets
// translation (8, -0.5), which moves the box to x 9..11, y -2.5..0.
void GraphIcon::computePosition(SbVec2f p, const SbVec2f &spacing)
{
    position = p;
    if (translation != nullptr) {
        // The shape's box is centred on p.x whatever its own origin.
        const SbVec3f placed(p[0] - centerOffset, p[1] - topOffset, 0);
        // Writes only on a real change, since setting a field notifies the scene even when the
        // value is equal.
        if (translation->translation.getValue() != placed)
            translation->translation.setValue(placed);
    }
    if (numChildren <= 0 || state != NORMAL)
        return;
    const float top = p[1] - (size[1] + spacing[1]);
    // A lone child sits straight under its parent, whatever the widths.
    if (numChildren == 1) {
        children[0].computePosition(SbVec2f(p[0], top), spacing);
        return;
    }
    // Example: subgraph width 7, children of widths 2 and 4, spacing 1. The first child is centred
    // at p.x-2.5 and the second at p.x-2.5+1+1+2 = p.x+1.5, so the row spans p.x-3.5 to p.x+3.5.
    float x = p[0] - 0.5f * (subgraphSize[0] - children[0].subgraphSize[0]);
    children[0].computePosition(SbVec2f(x, top), spacing);
    for (int i = 1; i < numChildren; ++i) {
        x += 0.5f * children[i - 1].subgraphSize[0] + spacing[0] + 0.5f * children[i].subgraphSize[0];
        children[i].computePosition(SbVec2f(x, top), spacing);
    }
}

// A group takes s itself and passes CLOSED to its children when it is opened, HIDDEN otherwise,
// recursively. A leaf has no closed form, so CLOSED becomes NORMAL for it. Opening a group
// therefore shows its leaf children in full and its subgroups closed.
void GraphIcon::setState(IconState s)
{
    if (numChildren > 0) {
        state = s;
        const IconState childState = s == NORMAL ? CLOSED : HIDDEN;
        for (int i = 0; i < numChildren; ++i)
            children[i].setState(childState);
    } else {
        state = s == CLOSED ? NORMAL : s;
    }
    setIconSwitch();
}

void GraphIcon::setIconSwitch()
{
    if (iconSwitch == nullptr)
        return;
    // HIDDEN shows no child. An open icon that is an instance shows the instance icon in place of
    // its part.
    int which = SO_SWITCH_NONE;
    if (state == NORMAL)
        which = instanceOf != nullptr ? 2 : 0;
    else if (state == CLOSED)
        which = 1;
    if (iconSwitch->whichChild.getValue() != which)
        iconSwitch->whichChild.setValue(which);
}

// Returns TRUE only when the state changed; the same holds for hide.
SbBool GraphIcon::show()
{
    if (state != HIDDEN)
        return FALSE;
    setState(NORMAL);
    return TRUE;
}

SbBool GraphIcon::hide()
{
    if (state == HIDDEN)
        return FALSE;
    setState(HIDDEN);
    return TRUE;
}

// Opens this icon even from HIDDEN. With all set, every descendant group opens too. TRUE means at
// least one icon changed state.
SbBool GraphIcon::openGroup(SbBool all)
{
    SbBool changed = FALSE;
    if (state != NORMAL) {
        setState(NORMAL);
        changed = TRUE;
    }
    if (all)
        for (int i = 0; i < numChildren; ++i)
            if (children[i].openGroup(TRUE))
                changed = TRUE;
    return changed;
}

// Leaves have nothing to close. A hidden group is set to CLOSED, which makes its closed icon
// visible.
SbBool GraphIcon::closeGroup()
{
    if (state == CLOSED || numChildren <= 0)
        return FALSE;
    setState(CLOSED);
    return TRUE;
}

// Hidden icons are left alone, and a leaf in NORMAL gets FALSE from closeGroup.
SbBool GraphIcon::toggleGroup()
{
    if (state == NORMAL)
        return closeGroup();
    if (state == CLOSED) {
        setState(NORMAL);
        return TRUE;
    }
    return FALSE;
}

// Makes this instance icon the full one and turns the icon it referred to into an instance of it.
// The link is reversed, and the children array moves over together with its parent pointers. The
// links and children move before either setState call, because setState reads numChildren and
// setIconSwitch reads instanceOf. The old full icon ends with numChildren -1, so setState treats
// it as a leaf that shows the instance icon.
void GraphIcon::swapInstance()
{
    GraphIcon *full = instanceOf;
    if (full == nullptr)
        return;
    const IconState fullState = full->state, ownState = state;
    full->instanceOf = this;
    instanceOf = nullptr;
    if (full->numChildren >= 0) {
        children = full->children;
        numChildren = full->numChildren;
        for (int i = 0; i < numChildren; ++i)
            children[i].parent = this;
        full->children = nullptr;
        full->numChildren = -1;
    }
    // Each place keeps whether it is shown: the new full icon shows its
    // children closed, or is closed itself where the old one was hidden.
    IconState newState = NORMAL;
    if (ownState == HIDDEN)
        newState = HIDDEN;
    else if (fullState == HIDDEN)
        newState = CLOSED;
    full->setState(fullState == HIDDEN ? HIDDEN : NORMAL);
    setState(newState);
}

// Builds a path from the root icon's node down to this icon's node, following each icon's
// childIndex. It returns null when the root has no node or when any step no longer matches the
// scene: the tail is not a group, the index is out of range, or a different node sits at that
// index. The path is referenced while it is built, so unref deletes it on failure; it is returned
// with a zero count for the caller to reference.
SoPath *GraphIcon::getScenePath() const
{
    std::vector<const GraphIcon *> chain;
    for (const GraphIcon *icon = this; icon != nullptr; icon = icon->parent)
        chain.push_back(icon);
    if (chain.back()->node == nullptr)
        return nullptr;
    SoPath *path = new SoPath(chain.back()->node);
    path->ref();
    // Walks chain from the root's child down to this icon. For three icons, i takes 1 and then 0,
    // skipping the root at 2, which already heads the path.
    for (size_t i = chain.size() - 1; i-- > 0;) {
        const GraphIcon *icon = chain[i];
        SoNode *tail = path->getTail();
        SoGroup *group = tail->isOfType(SoGroup::getClassTypeId()) ? (SoGroup *)tail : nullptr;
        if (group == nullptr || icon->childIndex < 0 || icon->childIndex >= group->getNumChildren() ||
            group->getChild(icon->childIndex) != icon->node) {
            path->unref();
            return nullptr;
        }
        path->append(icon->childIndex);
    }
    path->unrefNoDelete();
    return path;
}

// Exact transform, material and directional light nodes get the scene library's editor, one per
// node, shared by every icon of that node. Any other node with fields, or a light without a valid
// path, gets a FieldEditor kept by this icon. fieldsShown guards only the field editor; a repeat
// request for a scene-editor node brings its open window forward instead.
void GraphIcon::showFields()
{
    if (fieldsShown || node == nullptr)
        return;
    const SoFieldData *fields = node->getFieldData();
    // Nodes without fields get no editor at all.
    if (fields == nullptr || fields->getNumFields() == 0)
        return;
    const SoType type = node->getTypeId();
    if (type == SoTransform::getClassTypeId() || type == SoMaterial::getClassTypeId() ||
        type == SoDirectionalLight::getClassTypeId()) {
        if (SoXtComponent *open = findSceneEditor(node)) {
            open->show();
            return;
        }
        if (type == SoTransform::getClassTypeId()) {
            keepSceneEditor(new SoXtTransformSliderSet(nullptr, nullptr, TRUE, node), node);
            return;
        }
        if (type == SoMaterial::getClassTypeId()) {
            SoXtMaterialEditor *editor = new SoXtMaterialEditor;
            editor->attach((SoMaterial *)node);
            keepSceneEditor(editor, node);
            return;
        }
        // The light editor follows the light through a path; without one
        // (the scene changed under the graph) the field editor serves.
        if (SoPath *path = getScenePath()) {
            // The extra reference keeps the path alive through attach. If the editor keeps no
            // reference of its own, the unref afterwards frees the path.
            path->ref();
            SoXtDirectionalLightEditor *editor = new SoXtDirectionalLightEditor;
            editor->attach(path);
            path->unref();
            keepSceneEditor(editor, node);
            return;
        }
    }
    FieldEditor *editor = new FieldEditor(node);
    editor->setFinishCallback(finishShowFieldsCB, this);
    editor->show();
    fieldEditor = editor;
    fieldsShown = TRUE;
}

// Finish callback of the field editor: it forgets the editor, so the next showFields opens a new
// one.
void GraphIcon::finishShowFieldsCB(void *icon, FieldEditor *)
{
    GraphIcon *self = (GraphIcon *)icon;
    self->fieldsShown = FALSE;
    self->fieldEditor = nullptr;
}

// Hands an open field editor to another icon, whose state its finish callback then clears. A null
// icon only detaches the editor: its window stays open with no icon to notify.
void GraphIcon::passFieldEditorTo(GraphIcon *icon)
{
    if (fieldEditor == nullptr)
        return;
    FieldEditor *editor = fieldEditor;
    fieldEditor = nullptr;
    fieldsShown = FALSE;
    if (icon == nullptr) {
        editor->setFinishCallback(nullptr, nullptr);
        return;
    }
    icon->fieldEditor = editor;
    icon->fieldsShown = TRUE;
    editor->setFinishCallback(finishShowFieldsCB, icon);
}

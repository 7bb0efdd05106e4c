// Selection, editing commands, manipulators and the editors that follow
// the selection.
#include <Xt/SoVistaro.h>

#include <Xt/MyColorEditor.h>
#include <Xt/SoVistaro/SvManipList.h>

#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/Xt/SoXtMaterialEditor.h>
#include <Inventor/Xt/SoXtTransformSliderSet.h>
#include <Inventor/Xt/viewers/SoXtViewer.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/draggers/SoDragger.h>
#include <Inventor/draggers/SoTabBoxDragger.h>
#include <Inventor/manips/SoCenterballManip.h>
#include <Inventor/manips/SoHandleBoxManip.h>
#include <Inventor/manips/SoJackManip.h>
#include <Inventor/manips/SoTabBoxManip.h>
#include <Inventor/manips/SoTrackballManip.h>
#include <Inventor/manips/SoTransformBoxManip.h>
#include <Inventor/manips/SoTransformerManip.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Gives a new, unreferenced manipulator for each of the seven modes, and NULL for any other value
// such as SV_NONE.
SoTransformManip *newManip(SvEManipMode type)
{
    switch (type) {
    case SV_TRANSFORMER: return new SoTransformerManip;
    case SV_TRACKBALL: return new SoTrackballManip;
    case SV_HANDLEBOX: return new SoHandleBoxManip;
    case SV_JACK: return new SoJackManip;
    case SV_CENTERBALL: return new SoCenterballManip;
    case SV_XFBOX: return new SoTransformBoxManip;
    case SV_TABBOX: return new SoTabBoxManip;
    default: return NULL;
    }
}

// Whether the scene below node holds a shape (or a node kit, which
// holds its shapes hidden).
SbBool containsShape(SoNode *node)
{
    // A node kit counts as a shape without its hidden contents being searched.
    if (node->isOfType(SoShape::getClassTypeId()) || node->isOfType(SoBaseKit::getClassTypeId()))
        return TRUE;
    // Non-group leaves such as properties and transforms hold no shape.
    if (!node->isOfType(SoGroup::getClassTypeId()))
        return FALSE;
    SoGroup *group = (SoGroup *)node;
    // Depth-first search that stops at the first shape found.
    for (int i = 0; i < group->getNumChildren(); ++i)
        if (containsShape(group->getChild(i)))
            return TRUE;
    return FALSE;
}

// Used by destroySelectedObjects: these groups are removed only once they are empty, while
// separators, switches and selection nodes follow other rules.
SbBool isPlainGroup(SoNode *node)
{
    return node->isOfType(SoGroup::getClassTypeId()) && !node->isOfType(SoSeparator::getClassTypeId()) &&
           !node->isOfType(SoSwitch::getClassTypeId()) && !node->isOfType(SoSelection::getClassTypeId());
}

} // namespace

// Selection callbacks

void SoVistaro::selectionCB(void *data, SoPath *path)
{
    SoVistaro *v = (SoVistaro *)data;
    // Set by pasteDone so that bulk selection attaches nothing per path; pasteDone attaches the
    // manipulators itself afterwards.
    if (v->selectionCallbacksSuspended)
        return;
    if (v->curManip != SV_NONE) {
        // Attaching can insert transforms, separators and materials. The counter marks those edits
        // as the program's own, and it is raised and lowered around the call so nested calls stay
        // balanced.
        v->ignoreSceneChanges++;
        v->attachManip(v->curManip, path);
        v->ignoreSceneChanges--;
    }
    // The editors follow the newest selected path.
    v->attachEditors(path);
    v->updateCommandAvailability();
}

void SoVistaro::deselectionCB(void *data, SoPath *path)
{
    SoVistaro *v = (SoVistaro *)data;
    if (v->selectionCallbacksSuspended)
        return;
    v->ignoreSceneChanges++;
    v->detachManip(path);
    v->ignoreSceneChanges--;
    // Every editor is detached, even if other paths are still selected.
    v->detachEditors();
    v->updateCommandAvailability();
}

// A pick on a manipulator's geometry picks what the manipulator moves.
SoPath *SoVistaro::pickFilterCB(void *data, const SoPickedPoint *pick)
{
    SoVistaro *v = (SoVistaro *)data;
    // A manipulator's dragger is hidden below it: the public part of the
    // path ends at the manipulator.
    const SoPath *path = pick->getPath();
    // Scans from the head. The first manipulator that maniplist knows yields a copy of the
    // selection path stored for it, so picking the dragger keeps the object selected.
    for (int i = 0; i < path->getLength(); ++i) {
        SoNode *node = path->getNode(i);
        if (!node->isOfType(SoTransformManip::getClassTypeId()))
            continue;
        int which = v->maniplist->find((SoTransformManip *)node);
        if (which >= 0)
            return v->maniplist->getSelectionPath(which)->copy();
    }
    // A pick that is not on a known manipulator keeps its own path.
    return pick->getPath();
}

void SoVistaro::attachEditors(SoPath *path)
{
    // The sliders are updated only while shown. findTransformForAttach returns an unreferenced
    // path that may come with a newly inserted transform, and the ref/unref pair frees the path
    // after use.
    if (transformSliderSet != NULL && transformSliderSet->isVisible()) {
        SoPath *xfPath = findTransformForAttach(path);
        if (xfPath != NULL) {
            xfPath->ref();
            transformSliderSet->setNode(xfPath->getTail());
            xfPath->unref();
        }
    }
    // The material is searched for, and perhaps created, only when at least one of the two editors
    // is shown, and both editors then share it.
    const SbBool materialShown = materialEditor != NULL && materialEditor->isVisible();
    const SbBool colorShown = colorEditor != NULL && colorEditor->isVisible();
    if (!materialShown && !colorShown)
        return;
    SoMaterial *material = findMaterialForAttach(path);
    if (material == NULL)
        return;
    if (materialShown)
        materialEditor->attach(material);
    if (colorShown)
        colorEditor->attach(&material->diffuseColor, 0, material);
}

void SoVistaro::detachEditors()
{
    if (transformSliderSet != NULL)
        transformSliderSet->setNode(NULL);
    if (materialEditor != NULL)
        materialEditor->detach();
    if (colorEditor != NULL)
        colorEditor->detach();
}

// Edit commands

void SoVistaro::pickParent()
{
    // Only the most recently selected path is climbed.
    const int n = selection->getNumSelected();
    if (n == 0)
        return;
    SoPath *last = selection->getPath(n - 1);
    const int length = last->getLength();
    // A path of length 2 is the selection node plus one child, so its parent would be the
    // selection node itself.
    if (length < 2)
        return;
    // The path ends in its tail; its parent is one before that. A path
    // into a node kit ends at the kit already.
    if (length - 2 == 0) {
        fprintf(stderr, "No more parents to pick (cannot pick above the selection node)\n");
        return;
    }
    // Drops the tail. For example, [selection, sep, cube] becomes [selection, sep].
    SoPath *parentPath = last->copy(0, length - 1);
    // Referenced so it survives until select takes its own hold, then released.
    parentPath->ref();
    selection->deselectAll();
    selection->select(parentPath);
    parentPath->unref();
}

void SoVistaro::pickAll()
{
    // Only direct children that are groups or shapes are selected, each by the path [selection,
    // i]; lights and other properties are skipped.
    selection->deselectAll();
    for (int i = 0; i < selection->getNumChildren(); ++i) {
        SoNode *child = selection->getChild(i);
        if (!child->isOfType(SoGroup::getClassTypeId()) && !child->isOfType(SoShape::getClassTypeId()))
            continue;
        SoPath *p = new SoPath(selection);
        p->ref();
        p->append(i);
        selection->select(p);
        p->unref();
    }
}

void SoVistaro::destroySelectedObjects()
{
    // Runs backward because deselect(i) shrinks the list, and earlier indices must stay valid.
    for (int i = selection->getNumSelected() - 1; i >= 0; --i) {
        SoPath *path = selection->getPath(i);
        // The path and every node on it are referenced because deselecting and removing children
        // can drop their last other references.
        path->ref();
        std::vector<SoNode *> nodes;
        for (int k = 0; k < path->getLength(); ++k) {
            nodes.push_back(path->getNode(k));
            nodes.back()->ref();
        }
        selection->deselect(i);
        // The object, then what it leaves empty on the way up.
        for (int k = (int)nodes.size() - 1; k >= 1; --k) {
            SoNode *node = nodes[k];
            SoGroup *parent = (SoGroup *)nodes[k - 1];
            if (node == selection)
                break;
            if (k < (int)nodes.size() - 1) {
                if (node->isOfType(SoSeparator::getClassTypeId())) {
                    if (containsShape(node))
                        break;
                } else if (isPlainGroup(node)) {
                    if (((SoGroup *)node)->getNumChildren() > 0)
                        continue;
                } else {
                    break;
                }
            }
            // findChild is used instead of the path's index because earlier removals may have
            // moved the node. A node that is no longer found is skipped.
            int index = parent->findChild(node);
            if (index >= 0)
                parent->removeChild(index);
        }
        // Released only after all removals, so nodes higher up stay valid while the climb reads
        // them.
        for (SoNode *node : nodes)
            node->unref();
        path->unref();
    }
    updateCommandAvailability();
}

void SoVistaro::deleteScene()
{
    // Deselecting first lets deselectionCB detach manipulators and editors before the children go.
    selection->deselectAll();
    for (int i = selection->getNumChildren() - 1; i >= 0; --i)
        selection->removeChild(i);
    updateCommandAvailability();
}

void SoVistaro::pasteDoneCB(void *data, SoPathList *pathList) { ((SoVistaro *)data)->pasteDone(pathList); }

// Another program's clipboard data that did not pass the reader's check.
void SoVistaro::pasteRefusedCB(void *data, const char *message)
{
    ((SoVistaro *)data)->errorDialog((std::string("Unable to paste the clipboard's object.\n\n") + message).c_str());
}

// Owns pathList and deletes it whenever it is not NULL.
void SoVistaro::pasteDone(SoPathList *pathList)
{
    if (pathList == NULL)
        return;
    if (pathList->getLength() == 0) {
        delete pathList;
        return;
    }
    // Recorded before anything is added, so the viewer frames the scene only when the paste filled
    // an empty scene.
    const SbBool wasEmpty = selection->getNumChildren() == 0;
    ignoreSceneChanges++;
    detachManipFromAll();
    ignoreSceneChanges--;
    // Keeps deselectAll and select from attaching per path. Manipulators are detached before and
    // reattached to all at once after.
    selectionCallbacksSuspended = TRUE;
    selection->deselectAll();
    std::vector<SoNode *> added;
    for (int i = 0; i < pathList->getLength(); ++i) {
        // A pasted selection node is unwrapped, and its children are added instead of the node
        // itself.
        SoNode *head = (*pathList)[i]->getHead();
        if (head->isOfType(SoSelection::getClassTypeId())) {
            SoSelection *sel = (SoSelection *)head;
            for (int c = 0; c < sel->getNumChildren(); ++c)
                added.push_back(sel->getChild(c));
        } else {
            added.push_back(head);
        }
    }
    // Each node goes at the end of selection and is selected by [selection, last index].
    for (SoNode *node : added) {
        selection->addChild(node);
        SoPath *p = new SoPath(selection);
        p->ref();
        p->append(selection->getNumChildren() - 1);
        selection->select(p);
        p->unref();
    }
    if (curManip != SV_NONE) {
        ignoreSceneChanges++;
        attachManipToAll(curManip);
        ignoreSceneChanges--;
    }
    selectionCallbacksSuspended = FALSE;
    updateCommandAvailability();
    if (wasEmpty && currentViewer != NULL)
        currentViewer->viewAll();
    delete pathList;
}

// Manipulators

// The transform that moves what the path selects: a node kit's transform
// part, a group's leading transform, a transform before the object in
// its group; a new one is put in where none applies (a lone object in a
// group it shares with others gets a separator of its own around it).
SoPath *SoVistaro::findTransformForAttach(const SoPath *path)
{
    // Returns an unreferenced path that the caller must ref. Paths shorter than 2 give NULL, and
    // only a NULL path prints a message.
    if (path == NULL || path->getLength() < 2) {
        if (path == NULL)
            fprintf(stderr, "No objects currently selected...\n");
        return NULL;
    }
    SoNode *tail = path->getTail();
    // TRUE creates the part if absent. A result that is not an SoTransform is freed by the
    // ref/unref pair.
    if (tail->isOfType(SoBaseKit::getClassTypeId())) {
        SoBaseKit *kit = (SoBaseKit *)tail;
        if (kit->getNodekitCatalog()->getPartNumber("transform") != SO_CATALOG_NAME_NOT_FOUND) {
            SoPath *p = kit->createPathToPart("transform", TRUE, path);
            if (p != NULL && p->getTail()->isOfType(SoTransform::getClassTypeId()))
                return p;
            if (p != NULL) {
                p->ref();
                p->unref();
            }
        }
    }
    if (tail->isOfType(SoTransform::getClassTypeId()))
        return path->copy();
    // A group's own leading transform is reused, or a new one is put at child 0 so it moves the
    // whole group. Switches fall through to the sibling cases.
    if (tail->isOfType(SoGroup::getClassTypeId()) && !tail->isOfType(SoSwitch::getClassTypeId())) {
        SoGroup *group = (SoGroup *)tail;
        SoPath *p = path->copy();
        if (group->getNumChildren() > 0 && group->getChild(0)->isOfType(SoTransform::getClassTypeId())) {
            p->append(0);
            return p;
        }
        group->insertChild(new SoTransform, 0);
        p->append(0);
        return p;
    }
    // Past this point the parent is taken to be a group.
    SoGroup *parent = (SoGroup *)path->getNodeFromTail(1);
    const int index = path->getIndexFromTail(0);
    // A transform just before the object is reused, and the path swaps the tail index for index-1.
    if (index > 0 && parent->getChild(index - 1)->isOfType(SoTransform::getClassTypeId())) {
        SoPath *p = path->copy(0, path->getLength() - 1);
        p->append(index - 1);
        return p;
    }
    // Inserting at index pushes the object to index+1, and no sibling follows it.
    if (index == parent->getNumChildren() - 1) {
        // The last of its group: a new transform before it moves only it.
        parent->insertChild(new SoTransform, index);
        SoPath *p = path->copy(0, path->getLength() - 1);
        p->append(index);
        return p;
    }
    // A separator of its own, holding a new transform and the object.
    SoSeparator *own = new SoSeparator;
    // Held while it is built and swapped in, then released so the parent is its owner.
    own->ref();
    own->addChild(new SoTransform);
    own->addChild(tail);
    parent->replaceChild(index, own);
    own->unref();
    SoPath *p = path->copy(0, path->getLength() - 1);
    p->append(index);
    p->append(0);
    return p;
}

// The material that colours what the path selects: the last material
// before it (in its group or one above), or a new one put in front.
SoMaterial *SoVistaro::findMaterialForAttach(const SoPath *path)
{
    // The returned material belongs to the scene graph and is not referenced for the caller.
    if (path == NULL || path->getLength() < 1) {
        fprintf(stderr, "No objects currently selected...\n");
        return NULL;
    }
    SoNode *tail = path->getTail();
    if (tail->isOfType(SoBaseKit::getClassTypeId())) {
        SoBaseKit *kit = (SoBaseKit *)tail;
        if (kit->getNodekitCatalog()->getPartNumber("material") != SO_CATALOG_NAME_NOT_FOUND) {
            SoNode *part = kit->getPart("material", TRUE);
            if (part != NULL && part->isOfType(SoMaterial::getClassTypeId()))
                return (SoMaterial *)part;
        }
    }
    if (tail->isOfType(SoMaterial::getClassTypeId()))
        return (SoMaterial *)tail;
    // Children are scanned until the first shape or group. A material before that is reused;
    // otherwise a new one goes at 0, or at 1 after a leading transform, so the transform stays
    // first, where findTransformForAttach looks for it.
    if (tail->isOfType(SoGroup::getClassTypeId()) && !tail->isOfType(SoSwitch::getClassTypeId())) {
        SoGroup *group = (SoGroup *)tail;
        for (int i = 0; i < group->getNumChildren(); ++i) {
            SoNode *child = group->getChild(i);
            if (child->isOfType(SoMaterial::getClassTypeId()))
                return (SoMaterial *)child;
            if (child->isOfType(SoShape::getClassTypeId()) || child->isOfType(SoGroup::getClassTypeId()))
                break;
        }
        SoMaterial *material = new SoMaterial;
        int at = 0;
        if (group->getNumChildren() > 0 && group->getChild(0)->isOfType(SoTransform::getClassTypeId()))
            at = 1;
        group->insertChild(material, at);
        return material;
    }
    // Up the path: the nearest material before the object.
    for (int level = 1; level < path->getLength(); ++level) {
        SoGroup *parent = (SoGroup *)path->getNodeFromTail(level);
        const int index = path->getIndexFromTail(level - 1);
        for (int i = index - 1; i >= 0; --i)
            if (parent->getChild(i)->isOfType(SoMaterial::getClassTypeId()))
                return (SoMaterial *)parent->getChild(i);
        if (parent->isOfType(SoSeparator::getClassTypeId()) || parent == selection)
            break;
    }
    // With no material found, a new one goes just before the object, which moves one place later.
    SoGroup *parent = (SoGroup *)path->getNodeFromTail(1);
    SoMaterial *material = new SoMaterial;
    parent->insertChild(material, path->getIndexFromTail(0));
    return material;
}

void SoVistaro::attachManip(SvEManipMode type, SoPath *selectedPath)
{
    // A path that already has a manipulator is left alone.
    if (type == SV_NONE || maniplist->find(selectedPath) >= 0)
        return;
    SoPath *xfPath = findTransformForAttach(selectedPath);
    if (xfPath == NULL)
        return;
    xfPath->ref();
    SoTransformManip *manip = newManip(type);
    manip->ref();
    // replaceNode swaps the transform at the tail of xfPath for the manipulator. If it fails,
    // nothing is recorded and the unref at the end frees the manipulator.
    if (manip->replaceNode(xfPath)) {
        maniplist->append(selectedPath, manip, xfPath);
        // The dragger is the callback data, so its scale tabs are resized when a viewer
        // interaction finishes.
        if (type == SV_TABBOX && currentViewer != NULL)
            currentViewer->addFinishCallback(tabBoxFinishCB, manip->getDragger());
    }
    manip->unref();
    xfPath->unref();
}

void SoVistaro::detachManip(SoPath *path)
{
    const int which = maniplist->find(path);
    if (which < 0)
        return;
    SoTransformManip *manip = maniplist->getManip(which);
    if (manip->isOfType(SoTabBoxManip::getClassTypeId()) && currentViewer != NULL)
        currentViewer->removeFinishCallback(tabBoxFinishCB, manip->getDragger());
    // Puts a transform back in place of the manipulator before the list entry goes.
    manip->replaceManip(maniplist->getXfPath(which), NULL);
    maniplist->remove(which);
}

void SoVistaro::detachManipFromAll()
{
    // Always detaches the last entry, which detachManip removes, so the loop ends when the list is
    // empty.
    while (maniplist != NULL && maniplist->getLength() > 0)
        detachManip(maniplist->getSelectionPath(maniplist->getLength() - 1));
}

void SoVistaro::attachManipToAll(SvEManipMode type)
{
    for (int i = 0; i < selection->getNumSelected(); ++i)
        attachManip(type, selection->getPath(i));
}

// Out of the scene while it is copied, written or printed, and back.
void SoVistaro::removeManips()
{
    // The list entries are kept, so restoreManips can put the same manipulators back on the same
    // paths; the two must be called as a pair.
    ignoreSceneChanges++;
    for (int i = 0; i < maniplist->getLength(); ++i)
        maniplist->getManip(i)->replaceManip(maniplist->getXfPath(i), NULL);
    ignoreSceneChanges--;
}

void SoVistaro::restoreManips()
{
    ignoreSceneChanges++;
    for (int i = 0; i < maniplist->getLength(); ++i)
        maniplist->getManip(i)->replaceNode(maniplist->getXfPath(i));
    ignoreSceneChanges--;
}

void SoVistaro::tabBoxFinishCB(void *data, SoXtViewer *) { ((SoTabBoxDragger *)data)->adjustScaleTabSize(); }

// Moves each tab box's finish callback from one viewer to the other. Both viewers are used without
// a NULL check.
void SoVistaro::moveTabBoxCallbacks(SoXtViewer *from, SoXtViewer *to)
{
    for (int i = 0; i < maniplist->getLength(); ++i) {
        SoTransformManip *manip = maniplist->getManip(i);
        if (!manip->isOfType(SoTabBoxManip::getClassTypeId()))
            continue;
        from->removeFinishCallback(tabBoxFinishCB, manip->getDragger());
        to->addFinishCallback(tabBoxFinishCB, manip->getDragger());
    }
}

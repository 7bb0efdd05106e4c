/*
 * Builds qvnodal's window: a Motif form holding a one-menu bar, the examiner on the left half and
 * the graph viewer on the right, with a separator between them. The examiner shows a single-policy
 * SoSelection wrapped around the root, while the graph viewer shows the root itself, so graph
 * paths start one level lower. Four selection callbacks translate between the two sides, and each
 * switches off the other side's callbacks while it acts there. The menu saves the scene or the
 * display graph under fixed names, and "Quit" only sets a flag that the main loop polls. Both
 * views are fitted again when the form is first mapped.
 */
#include "NodalWindow.h"

#include "NodalExaminer.h"
#include <misc/SceneFileWriter.h>

#include <Xt/Error.h>
#include <Xt/GraphViewer.h>

#include <Inventor/SoPath.h>
#include <Inventor/SoSceneManager.h>
#include <Inventor/actions/SoBoxHighlightRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoShape.h>

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

const char *const kSaveScene = "Save in nodal.iv";
const char *const kSaveDisplayGraph = "Save display graph in disp.iv";
const char *const kQuit = "Quit";

} // namespace

// Takes its own reference on root and one on the SoSelection it creates; the destructor releases
// both.
NodalWindow::NodalWindow(Widget parent, SoNode *root)
    : sceneRoot(root), sceneSelection(NULL), form(NULL), menuBar(NULL), examiner(NULL),
      graphViewer(NULL), quitRequested(false)
{
    sceneRoot->ref();
    sceneSelection = new SoSelection;
    sceneSelection->ref();
    // SINGLE: a new pick replaces the old one, which matches the single path selected on the graph
    // side.
    sceneSelection->policy = SoSelection::SINGLE;
    sceneSelection->addChild(sceneRoot);
    sceneSelection->addSelectionCallback(sceneSelectionCB, this);
    sceneSelection->addDeselectionCallback(sceneDeselectionCB, this);

    // The form stays unmanaged until the end of the constructor, so every child's attachments are
    // in place before it lays them out.
    form = XtVaCreateWidget("form", xmFormWidgetClass, parent, XmNwidth, 1000, XmNheight, 600, NULL);

    menuBar = XmCreateMenuBar(form, (char *)"menuBar", NULL, 0);
    XtVaSetValues(menuBar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, NULL);
    Widget pulldown = XmCreatePulldownMenu(menuBar, (char *)"pulldown", NULL, 0);
    XmString title = XmStringCreateLocalized((char *)"nodal");
    XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menuBar, XmNsubMenuId, pulldown,
                            XmNlabelString, title, NULL);
    XmStringFree(title);
    // Each label doubles as the button's widget name, which getMenuButton searches for.
    struct Entry {
        const char *label;
        XtCallbackProc callback;
    } entries[] = {{kSaveScene, saveSceneCB}, {kSaveDisplayGraph, saveDisplayGraphCB}, {kQuit, quitCB}};
    for (const Entry &entry : entries) {
        Widget button = XtVaCreateManagedWidget(entry.label, xmPushButtonWidgetClass, pulldown, NULL);
        XtAddCallback(button, XmNactivateCallback, entry.callback, this);
    }
    XtManageChild(menuBar);

    examiner = new NodalExaminer(form);
    // The highlight action draws boxes around the selected paths. This window owns it and deletes
    // it in the destructor, after the examiner.
    examiner->setGLRenderAction(new SoBoxHighlightRenderAction(examiner->getViewportRegion()));
    examiner->redrawOnSelectionChange(sceneSelection);
    examiner->setSceneGraph(sceneSelection);
    Widget examinerWidget = examiner->getWidget();
    // The right edge sits at 50 percent of the form, giving the examiner the left half. The
    // separator and the graph viewer attach to its right.
    XtVaSetValues(examinerWidget, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, menuBar,
                  XmNtopOffset, 6, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 50, NULL);

    Widget separator = XtVaCreateManagedWidget(
        "separator", xmSeparatorWidgetClass, form, XmNorientation, XmVERTICAL, XmNtopAttachment,
        XmATTACH_WIDGET, XmNtopWidget, menuBar, XmNtopOffset, 6, XmNbottomAttachment, XmATTACH_FORM,
        XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, examinerWidget, XmNleftOffset, 10, NULL);

    graphViewer = new GraphViewer(form);
    // The graph viewer gets the root, not the selection node, so its paths lack the level that
    // graphSelectionCB adds back.
    graphViewer->setSceneGraph(sceneRoot);
    graphViewer->addSelectionCallback(graphSelectionCB, this);
    graphViewer->addDeselectionCallback(graphDeselectionCB, this);
    XtVaSetValues(graphViewer->getWidget(), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, menuBar,
                  XmNtopOffset, 6, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, separator,
                  XmNleftOffset, 10, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, NULL);

    examiner->show();
    graphViewer->show();
    examiner->showLogo();
    // StructureNotifyMask is the mask that delivers MapNotify, which firstShownCB waits for.
    XtAddEventHandler(form, StructureNotifyMask, False, firstShownCB, this);
    XtManageChild(form);
}

// Both views were fitted to their scenes before the window had its size:
// once it shows, they are fitted again, and that is their home.
void NodalWindow::firstShownCB(Widget w, XtPointer data, XEvent *event, Boolean *)
{
    // Other structure events, such as ConfigureNotify, are ignored. The handler removes itself on
    // the first map, so the refit happens once.
    if (event->type != MapNotify)
        return;
    NodalWindow *window = (NodalWindow *)data;
    XtRemoveEventHandler(w, StructureNotifyMask, False, firstShownCB, data);
    window->examiner->viewAll();
    window->examiner->saveHomePosition();
    window->graphViewer->viewAll();
    window->graphViewer->saveHomePosition();
}

NodalWindow::~NodalWindow()
{
    // All callbacks are detached first, so deleting the graph viewer or releasing the selection
    // cannot call back into a half-destroyed window.
    graphViewer->removeSelectionCallback(graphSelectionCB, this);
    graphViewer->removeDeselectionCallback(graphDeselectionCB, this);
    sceneSelection->removeSelectionCallback(sceneSelectionCB, this);
    sceneSelection->removeDeselectionCallback(sceneDeselectionCB, this);
    delete graphViewer;
    // The highlight action is fetched while the examiner still exists and deleted only once the
    // examiner is gone.
    SoGLRenderAction *highlight = examiner->getGLRenderAction();
    delete examiner;
    delete highlight;
    // The selection node is released before the root; the root survives that through this window's
    // own reference until the next line.
    sceneSelection->unref();
    sceneRoot->unref();
    // The form is destroyed last, after the viewers that were built inside it.
    XtDestroyWidget(form);
}

Widget NodalWindow::getMenuButton(const char *label) const
{
    // By name among the pulldown's children: the names hold dots, which
    // XtNameToWidget takes for separators.
    Widget pulldown = NULL;
    XtVaGetValues(XtNameToWidget(menuBar, "cascade"), XmNsubMenuId, &pulldown, NULL);
    WidgetList children = NULL;
    Cardinal numChildren = 0;
    if (pulldown != NULL)
        XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &numChildren, NULL);
    // Matches the exact label, such as kQuit for the "Quit" button; returns NULL when no button
    // has that name or there is no pulldown.
    for (Cardinal i = 0; i < numChildren; ++i)
        if (std::strcmp(XtName(children[i]), label) == 0)
            return children[i];
    return NULL;
}

// Selection, kept the same on both sides. Each handler detaches the
// other side's callbacks while it acts there, so that nothing echoes.

void NodalWindow::sceneSelectionCB(void *data, SoPath *path)
{
    NodalWindow *window = (NodalWindow *)data;
    // Both graph callbacks are off during the select, so neither that selection nor any
    // deselection it may cause comes back here.
    window->graphViewer->removeSelectionCallback(graphSelectionCB, window);
    window->graphViewer->removeDeselectionCallback(graphDeselectionCB, window);
    window->graphViewer->select(path);
    window->graphViewer->addSelectionCallback(graphSelectionCB, window);
    window->graphViewer->addDeselectionCallback(graphDeselectionCB, window);
}

void NodalWindow::sceneDeselectionCB(void *data, SoPath *)
{
    NodalWindow *window = (NodalWindow *)data;
    // Only the deselection callback is detached, because deselectAll selects nothing.
    window->graphViewer->removeDeselectionCallback(graphDeselectionCB, window);
    window->graphViewer->deselectAll();
    window->graphViewer->addDeselectionCallback(graphDeselectionCB, window);
}

void NodalWindow::graphSelectionCB(void *data, SoPath *path)
{
    NodalWindow *window = (NodalWindow *)data;
    // The same node under the scene's selection node; a node that draws
    // nothing by itself (a property) selects its group.
    SoPath *scenePath = new SoPath(window->sceneSelection);
    scenePath->ref();
    // Scene paths start at the selection node, with sceneRoot as its child 0. So the graph indices
    // root,2,1 become selection,0,2,1, and the graph head itself has no index to copy.
    scenePath->append(0);
    for (int i = 1; i < path->getLength(); ++i)
        scenePath->append(path->getIndex(i));
    SoNode *tail = path->getTail();
    // A tail that is neither a group nor a shape is dropped, so a material under a group selects
    // the group. A lone root that is neither leaves only the selection node.
    if (!tail->isOfType(SoGroup::getClassTypeId()) && !tail->isOfType(SoShape::getClassTypeId()))
        scenePath->truncate(scenePath->getLength() - 1);

    SoSelection *selection = window->sceneSelection;
    selection->removeSelectionCallback(sceneSelectionCB, window);
    selection->removeDeselectionCallback(sceneDeselectionCB, window);
    // The old scene selection is cleared with callbacks off, so the clearing does not reach back
    // and deselect the graph side that was just selected.
    selection->deselectAll();
    // A length of 1 is the selection node alone, which is never selected.
    if (scenePath->getLength() > 1) {
        SoGetBoundingBoxAction bbox(window->examiner->getSceneManager()->getViewportRegion());
        bbox.apply(scenePath);
        // A path with an empty bounding box, such as a group with no shapes, is left unselected,
        // so the scene side then shows no selection.
        if (!bbox.getBoundingBox().isEmpty())
            selection->select(scenePath);
    }
    selection->addSelectionCallback(sceneSelectionCB, window);
    selection->addDeselectionCallback(sceneDeselectionCB, window);
    // Drops the local reference taken above, which kept the path alive through select.
    scenePath->unref();
}

void NodalWindow::graphDeselectionCB(void *data, SoPath *)
{
    NodalWindow *window = (NodalWindow *)data;
    window->sceneSelection->removeDeselectionCallback(sceneDeselectionCB, window);
    window->sceneSelection->deselectAll();
    window->sceneSelection->addDeselectionCallback(sceneDeselectionCB, window);
}

// The menu

bool NodalWindow::save(SoNode *root, const char *fileName)
{
    struct stat st;
    // Whether the file existed is checked before the write, so the error message can add that the
    // old file is kept.
    bool existed = stat(fileName, &st) == 0;
    std::string reason;
    // A NULL root skips the writer and is reported as "there is nothing to write".
    if (root != NULL && SceneFileWriter::write(root, fileName, reason)) {
        // Cleared on success, so saveError always describes the most recent save.
        saveError.clear();
        return true;
    }
    if (root == NULL)
        reason = "there is nothing to write";
    saveError = std::string("qvnodal: cannot write ") + fileName + ": " + reason;
    if (existed)
        saveError += std::string("; ") + fileName + " is kept as it was";
    std::fprintf(stderr, "%s\n", saveError.c_str());
    // The dialog is created on the form, and its pointer is not kept here.
    new Error(form, saveError.c_str());
    return false;
}

bool NodalWindow::saveScene(const char *fileName)
{
    return save(sceneRoot, fileName);
}

bool NodalWindow::saveDisplayGraph(const char *fileName)
{
    return save(graphViewer->getDisplayGraph(), fileName);
}

// The menu's saves use fixed names relative to the current directory; only save itself reports the
// outcome.
void NodalWindow::saveSceneCB(Widget, XtPointer data, XtPointer)
{
    ((NodalWindow *)data)->saveScene("nodal.iv");
}

void NodalWindow::saveDisplayGraphCB(Widget, XtPointer data, XtPointer)
{
    ((NodalWindow *)data)->saveDisplayGraph("disp.iv");
}

// Only sets the flag. The main loop polls isQuitRequested and then deletes the window.
void NodalWindow::quitCB(Widget, XtPointer data, XtPointer)
{
    ((NodalWindow *)data)->quitRequested = true;
}

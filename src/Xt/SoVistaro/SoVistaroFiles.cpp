// Reading and writing scenes, the file, error, question and about
// dialogs, scene kit cameras, and drops on the window.
#include <Xt/SoVistaro.h>

#include <Vk/MotifDropTransfer.h>
#include <Vk/XdndDropTarget.h>
#include <Xt/MyFileRead.h>
#include <Xt/SoVistaro/SoVistaroData.h>
#include <Xt/SoVistaro/SvManipList.h>
#include <misc/SceneFileWriter.h>
#include <misc/qvSceneReader.h>

#include <Inventor/SbDict.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/viewers/SoXtViewer.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/misc/SoByteStream.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodekits/SoCameraKit.h>
#include <Inventor/nodekits/SoSceneKit.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <Xm/DragDrop.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Scene data types. dropProc tries these before any file type, and within them it tries them in
// this order.
const char *kObjectTypes[] = {"INVENTOR_2_1", "VRML_1_0", "INVENTOR", "INVENTOR_2_0"};
// File-name types, chosen only when none of the object types is offered.
const char *kFileTypes[] = {"FILE_NAME", "text/uri-list", "UTF8_STRING", "STRING"};

void setMessage(Widget box, const char *text)
{
    // XmStringCreateLtoR breaks the text at each newline, so multi-line messages keep their lines;
    // Motif copies the resource, so the string is freed right away.
    XmString s = XmStringCreateLtoR((char *)text, (char *)XmFONTLIST_DEFAULT_TAG);
    XtVaSetValues(box, XmNmessageString, s, NULL);
    XmStringFree(s);
}

void setDialogTitle(Widget box, const char *title)
{
    XmString s = XmStringCreateLocalized((char *)title);
    XtVaSetValues(box, XmNdialogTitle, s, NULL);
    XmStringFree(s);
}

// Shared cancel handler: it only hides the dialog, which is kept for reuse.
void unmanageCB(Widget w, XtPointer, XtPointer) { XtUnmanageChild(w); }

// All nodes of the type under root, kits' insides included.
void searchAll(SoNode *root, SoType type, SoPathList &found)
{
    SoSearchAction search;
    search.setType(type);
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    // Kit child searching is a process-wide setting, so it is saved and put back to leave other
    // searches as they were.
    const SbBool kitsSearched = SoBaseKit::isSearchingChildren();
    SoBaseKit::setSearchingChildren(TRUE);
    search.apply(root);
    SoBaseKit::setSearchingChildren(kitsSearched);
    // The paths are copied out before the search action goes out of scope.
    found = search.getPaths();
}

const char *kAboutText =
    "Vistaro\n\n"
    "The scene viewer of qvSuite: it opens Open Inventor scenes,\n"
    "lets you pick, move, colour, cut, copy and paste their objects,\n"
    "light them, and save them again.\n\n"
    "Its examiner is the movie renderer: button R renders the scene\n"
    "over time into a movie, button P sets the render parameters.\n"
    "Editors > qvGraphViewer... shows the scene's graph.\n\n"
    "qvSuite, built on SGI Open Inventor 2.1.";

} // namespace

// Dialogs

void SoVistaro::showAbout()
{
    // Built on first use and then reused; only its OK button is left showing.
    if (aboutDialog == NULL) {
        aboutDialog = XmCreateInformationDialog(getWidget(), (char *)"About Vistaro", NULL, 0);
        setDialogTitle(aboutDialog, "About Vistaro");
        setMessage(aboutDialog, kAboutText);
        XtUnmanageChild(XmMessageBoxGetChild(aboutDialog, XmDIALOG_CANCEL_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(aboutDialog, XmDIALOG_HELP_BUTTON));
    }
    XtManageChild(aboutDialog);
}

void SoVistaro::errorDialog(const char *text)
{
    // One error dialog is shared; each call replaces its message, so only the latest error stays
    // visible.
    if (errorDialogWidget == NULL) {
        errorDialogWidget = XmCreateErrorDialog(getWidget(), (char *)"File Error Dialog", NULL, 0);
        setDialogTitle(errorDialogWidget, "File Error Dialog");
        XtUnmanageChild(XmMessageBoxGetChild(errorDialogWidget, XmDIALOG_CANCEL_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(errorDialogWidget, XmDIALOG_HELP_BUTTON));
    }
    setMessage(errorDialogWidget, text);
    XtManageChild(errorDialogWidget);
}

void SoVistaro::showFileDialog(int mode)
{
    // The one dialog serves every mode; fileMode is set first so that doFileIO, called from the OK
    // callback, knows what to do with the chosen name.
    fileMode = mode;
    if (fileDialog == NULL) {
        fileDialog = XmCreateFileSelectionDialog(getWidget(), (char *)"File Dialog", NULL, 0);
        setDialogTitle(fileDialog, "File Dialog");
        XtAddCallback(fileDialog, XmNokCallback, fileDialogCB, this);
        XtAddCallback(fileDialog, XmNcancelCallback, unmanageCB, NULL);
        XtUnmanageChild(XmFileSelectionBoxGetChild(fileDialog, XmDIALOG_HELP_BUTTON));
    }
    // Rescans the directory so files written since the last showing are listed.
    XmFileSelectionDoSearch(fileDialog, NULL);
    XtManageChild(fileDialog);
}

void SoVistaro::fileDialogCB(Widget w, XtPointer data, XtPointer call)
{
    SoVistaro *v = (SoVistaro *)data;
    XmFileSelectionBoxCallbackStruct *cb = (XmFileSelectionBoxCallbackStruct *)call;
    char *name = NULL;
    // With no name, or one that cannot be converted, the dialog stays open.
    if (cb->value == NULL || !XmStringGetLtoR(cb->value, (char *)XmFONTLIST_DEFAULT_TAG, &name))
        return;
    std::string chosen = name;
    XtFree(name);
    XtUnmanageChild(w);
    // An empty name or a directory, such as "/home/scenes/", closes the dialog and does nothing.
    if (chosen.empty() || chosen.back() == '/')
        return;
    v->doFileIO(chosen.c_str());
}

// The unsaved-changes question

void SoVistaro::whenSceneMayGo(int command)
{
    if (!unsavedChanges) {
        runSceneCommand(command);
        return;
    }
    // Full application modal with Cancel as the default button, so pressing Enter keeps the
    // changes.
    if (questionDialog == NULL) {
        questionDialog = XmCreateQuestionDialog(getWidget(), (char *)"Unsaved Changes", NULL, 0);
        setDialogTitle(questionDialog, "Unsaved Changes");
        XmString discard = XmStringCreateLocalized((char *)"Discard");
        XmString cancel = XmStringCreateLocalized((char *)"Cancel");
        XtVaSetValues(questionDialog, XmNokLabelString, discard, XmNcancelLabelString, cancel,
                      XmNdefaultButtonType, XmDIALOG_CANCEL_BUTTON, XmNdialogStyle,
                      XmDIALOG_FULL_APPLICATION_MODAL, NULL);
        XmStringFree(discard);
        XmStringFree(cancel);
        XtUnmanageChild(XmMessageBoxGetChild(questionDialog, XmDIALOG_HELP_BUTTON));
        XtAddCallback(questionDialog, XmNokCallback, questionCB, this);
        XtAddCallback(questionDialog, XmNcancelCallback, questionCB, this);
    }
    // Remembered for questionCB; asking again before an answer replaces it.
    pendingCommand = command;
    // For example, SV_FILE_NEW gives "Discard them, starting a new scene?".
    const char *what = command == SV_FILE_QUIT ? "quitting" : command == SV_FILE_NEW ? "starting a new scene"
                                                                                    : "opening another scene";
    std::string text = std::string("The scene has unsaved changes.\nDiscard them, ") + what + "?";
    setMessage(questionDialog, text.c_str());
    XtManageChild(questionDialog);
}

void SoVistaro::questionCB(Widget w, XtPointer data, XtPointer call)
{
    SoVistaro *v = (SoVistaro *)data;
    XmAnyCallbackStruct *cb = (XmAnyCallbackStruct *)call;
    XtUnmanageChild(w);
    const int command = v->pendingCommand;
    // Cleared before the command runs, since quitting may delete the object and nothing may touch
    // it afterwards.
    v->pendingCommand = -1;
    // Only the Discard (OK) button runs the command; Cancel just drops it.
    if (cb->reason == XmCR_OK && command >= 0)
        v->runSceneCommand(command);
}

void SoVistaro::runSceneCommand(int command)
{
    switch (command) {
    case SV_FILE_NEW:
        // The counter keeps sceneChangedCB from marking the deletion as a user change; because it
        // is a count, such brackets can nest.
        ignoreSceneChanges++;
        deleteScene();
        ignoreSceneChanges--;
        fileName.makeEmpty();
        unsavedChanges = FALSE;
        break;
    case SV_FILE_OPEN:
        showFileDialog(SV_FILE_OPEN);
        break;
    case SV_FILE_QUIT:
        if (quitCB != NULL)
            quitCB(quitData, this); // may delete this
        else
            hide();
        break;
    default:
        break;
    }
}

// Node sensor callback: any scene change made while ignoreSceneChanges is zero marks the scene as
// unsaved.
void SoVistaro::sceneChangedCB(void *data, SoSensor *)
{
    SoVistaro *v = (SoVistaro *)data;
    if (v->ignoreSceneChanges == 0)
        v->unsavedChanges = TRUE;
}

// Files

void SoVistaro::doFileIO(const char *filename)
{
    switch (fileMode) {
    case SV_FILE_OPEN:
        // The old scene is deleted quietly and the flag is cleared; a failed read leaves fileName
        // empty.
        ignoreSceneChanges++;
        deleteScene();
        ignoreSceneChanges--;
        unsavedChanges = FALSE;
        if (readFile(filename, FALSE))
            fileName = filename;
        else
            fileName.makeEmpty();
        // The light manipulator size is recomputed for the new scene, but only once
        // lightManipSizeKnown is set.
        if (lightManipSizeKnown)
            calculateLightManipSize();
        break;
    case SV_FILE_IMPORT:
        // Import keeps the current scene and adds to it; addScene marks this as an unsaved change.
        readFile(filename, TRUE);
        if (lightManipSizeKnown)
            calculateLightManipSize();
        break;
    case SV_FILE_SAVE_AS:
        // fileName follows the last successful save; a failed save clears it.
        if (writeFile(filename))
            fileName = filename;
        else
            fileName.makeEmpty();
        break;
    case SV_FILE_SAVE_ENV:
        transferDirectionalLightLocation();
        writeEnvFile(filename);
        break;
    case SV_FILE_READ_ENV:
        readEnvFile(filename);
        break;
    default:
        fprintf(stderr, "Wrong file mode %d passed!\n", fileMode);
        break;
    }
}

SbBool SoVistaro::readFile(const char *filename, SbBool import)
{
    SbString why;
    // MyFileRead returns NULL and fills why on failure, and that text is what the dialog shows.
    SoSeparator *scene = MyFileRead(filename, why);
    if (scene == NULL) {
        errorDialog(why.getString());
        return FALSE;
    }
    return addScene(scene, import);
}

// The scene read (not referenced) joins the user's scene.
SbBool SoVistaro::addScene(SoSeparator *scene, SbBool import)
{
    scene->ref();
    // Checked before the add: only a scene added to an empty selection sets the view and the home
    // position.
    const SbBool wasEmpty = selection->getNumChildren() == 0;
    // The last scene kit's active camera is held by its own reference until its view is copied
    // into the viewer's camera.
    SoCamera *kitCamera = (SoCamera *)getLastSceneKitCamera(scene);
    if (kitCamera != NULL)
        kitCamera->ref();
    ignoreSceneChanges++;
    if (kitCamera != NULL)
        kitCamera->nearDistance = -1;
    // Kit cameras are switched off with their numbers stored and the scene's own cameras removed,
    // all inside the counter, so these edits never count as changes.
    switchOffSceneKitCameras(scene);
    removeCameras(scene);
    ignoreSceneChanges--;
    // Opening does not count as a change; importing does, through sceneChangedCB.
    if (!import)
        ignoreSceneChanges++;
    selection->addChild(scene);
    if (!import)
        ignoreSceneChanges--;
    if (wasEmpty && currentViewer != NULL) {
        currentViewer->viewAll();
        currentViewer->saveHomePosition();
    }
    // Runs after viewAll, so a kit camera's view replaces the one viewAll computed.
    if (kitCamera != NULL) {
        setCameraFields(kitCamera);
        kitCamera->unref();
    }
    // From here the selection holds the scene; with no other owner the ref and unref would free
    // it.
    scene->unref();
    updateCommandAvailability();
    return TRUE;
}

// The scene as the user made it, manipulators out and the scene kits'
// cameras as they were, the viewer's camera kept as the last kit camera.
// A new file replaces the old one only once it is written.
SbBool SoVistaro::writeFile(const char *filename)
{
    // Manipulators are taken out and put back after writing (restoreManips), so the file holds
    // none.
    removeManips();
    ignoreSceneChanges++;
    restoreSceneKitCameras(selection);
    SoCamera *kitCamera = (SoCamera *)getLastSceneKitCamera(selection);
    // The viewer's camera is copied into the last kit's camera only when both have exactly the
    // same type.
    if (kitCamera != NULL && kitCamera->getTypeId() == getCamera()->getTypeId())
        kitCamera->copyFieldValues(getCamera());
    ignoreSceneChanges--;

    std::vector<SoNode *> nodes;
    for (int i = 0; i < selection->getNumChildren(); ++i)
        nodes.push_back(selection->getChild(i));
    std::string reason;
    const bool ok = SceneFileWriter::write(nodes, filename, reason);

    ignoreSceneChanges++;
    // Kit cameras are switched off again whether or not the write worked, so the scene goes back
    // to its viewing state before any error is shown.
    switchOffSceneKitCameras(selection);
    ignoreSceneChanges--;
    restoreManips();
    if (!ok) {
        std::string text = std::string("Error creating file: ") + filename + "\n\n" + reason;
        errorDialog(text.c_str());
        return FALSE;
    }
    // Only a successful write clears the unsaved flag.
    unsavedChanges = FALSE;
    return TRUE;
}

// Scene kit cameras

SoNode *SoVistaro::getLastSceneKitCamera(SoGroup *searchRoot)
{
    SoPathList kits;
    searchAll(searchRoot, SoSceneKit::getClassTypeId(), kits);
    if (kits.getLength() == 0)
        return NULL;
    // Uses the last kit in search order.
    SoSceneKit *kit = (SoSceneKit *)kits[kits.getLength() - 1]->getTail();
    int number = kit->getCameraNumber();
    void *saved = NULL;
    // A negative number means the kit is switched off; the number stored by
    // switchOffSceneKitCameras is used, e.g. 2 if camera 2 was active, and 0 when nothing is
    // stored.
    if (number < 0 && sceneKitCamNumDict->find((unsigned long)kit, saved))
        number = (int)(long)saved;
    if (number < 0)
        number = 0;
    SoNodeKitListPart *list = (SoNodeKitListPart *)kit->getPart("cameraList", FALSE);
    // NULL when the kit has no camera list or the number is past its end.
    if (list == NULL || number >= list->getNumChildren())
        return NULL;
    SoCameraKit *cameraKit = (SoCameraKit *)list->getChild(number);
    return cameraKit->getPart("camera", FALSE);
}

void SoVistaro::switchOffSceneKitCameras(SoGroup *searchRoot)
{
    SoPathList kits;
    searchAll(searchRoot, SoSceneKit::getClassTypeId(), kits);
    for (int i = 0; i < kits.getLength(); ++i) {
        SoSceneKit *kit = (SoSceneKit *)kits[i]->getTail();
        const int number = kit->getCameraNumber();
        // Kits already off are skipped, so their stored number survives a second call.
        if (number == SO_SWITCH_NONE)
            continue;
        void *old = NULL;
        // Any earlier entry for the kit is removed first, so the dictionary holds only its newest
        // number.
        if (sceneKitCamNumDict->find((unsigned long)kit, old))
            sceneKitCamNumDict->remove((unsigned long)kit);
        sceneKitCamNumDict->enter((unsigned long)kit, (void *)(long)number);
        kit->setCameraNumber(SO_SWITCH_NONE);
    }
}

void SoVistaro::restoreSceneKitCameras(SoGroup *searchRoot)
{
    SoPathList kits;
    searchAll(searchRoot, SoSceneKit::getClassTypeId(), kits);
    for (int i = 0; i < kits.getLength(); ++i) {
        SoSceneKit *kit = (SoSceneKit *)kits[i]->getTail();
        void *number = NULL;
        // Kits with no stored number are left unchanged.
        if (sceneKitCamNumDict->find((unsigned long)kit, number))
            kit->setCameraNumber((int)(long)number);
    }
}

// Cameras of the scene itself (not in kits) go: the viewer's camera
// shows it.
void SoVistaro::removeCameras(SoGroup *searchRoot)
{
    SoSearchAction search;
    search.setType(SoCamera::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(searchRoot);
    SoPathList paths = search.getPaths();
    // Going backwards removes the later cameras first, so removing a child does not shift the
    // index of a camera still to be visited under the same group.
    for (int i = paths.getLength() - 1; i >= 0; --i) {
        // A camera inside a kit ends the path's public part at the kit:
        // only a camera at the public tail is the scene's own.
        const SoPath *path = paths[i];
        const int length = path->getLength();
        if (length < 2 || !path->getTail()->isOfType(SoCamera::getClassTypeId()))
            continue;
        SoNode *parent = path->getNode(length - 2);
        // Only a plain group parent is edited; a kit's camera is left in place.
        if (!parent->isOfType(SoGroup::getClassTypeId()) || parent->isOfType(SoBaseKit::getClassTypeId()))
            continue;
        SoGroup *group = (SoGroup *)parent;
        const int index = group->findChild(path->getTail());
        if (index >= 0)
            group->removeChild(index);
    }
}

void SoVistaro::setCameraFields(SoCamera *fromCamera)
{
    SoCamera *camera = currentViewer != NULL ? currentViewer->getCamera() : getCamera();
    if (camera == NULL || fromCamera == NULL)
        return;
    camera->viewportMapping = fromCamera->viewportMapping.getValue();
    camera->position = fromCamera->position.getValue();
    camera->orientation = fromCamera->orientation.getValue();
    camera->aspectRatio = fromCamera->aspectRatio.getValue();
    // The near distance is not copied but set to -1.
    camera->nearDistance = -1;
    camera->farDistance = fromCamera->farDistance.getValue();
    camera->focalDistance = fromCamera->focalDistance.getValue();
    // heightAngle or height is copied only when both cameras have the same type.
    if (camera->getTypeId() != fromCamera->getTypeId())
        return;
    if (camera->isOfType(SoPerspectiveCamera::getClassTypeId()))
        ((SoPerspectiveCamera *)camera)->heightAngle = ((SoPerspectiveCamera *)fromCamera)->heightAngle.getValue();
    else if (camera->isOfType(SoOrthographicCamera::getClassTypeId()))
        ((SoOrthographicCamera *)camera)->height = ((SoOrthographicCamera *)fromCamera)->height.getValue();
}

// Drops

SbBool SoVistaro::dropFile(const char *filename)
{
    // A null or empty name is refused without a dialog.
    if (filename == NULL || *filename == '\0')
        return FALSE;
    // Dropped files are always imported, never opened in place of the scene.
    const SbBool ok = readFile(filename, TRUE);
    if (ok && lightManipSizeKnown)
        calculateLightManipSize();
    return ok;
}

SbBool SoVistaro::dropFileNames(const char *data, size_t size)
{
    std::vector<std::string> items = XdndDropTarget::uriListItems(data, size);
    std::string errors;
    int imported = 0;
    for (const std::string &item : items) {
        std::string path = item;
        // Items beginning with "file:" or that are URIs become local paths, and an empty result
        // means no local file; any other item is used as a path as it stands.
        if (item.compare(0, 5, "file:") == 0 || XdndDropTarget::isUri(item))
            path = XdndDropTarget::localPathOfUri(item);
        SbString why;
        SoSeparator *scene = NULL;
        if (path.empty())
            why = ("Unable to import the dropped item\n\"" + item +
                   "\".\n\nIt does not name a file on this computer.").c_str();
        else
            scene = MyFileRead(path.c_str(), why);
        // Each file that is read is added and counted; the messages of the failures are joined,
        // with blank lines between them, into a single dialog.
        if (scene != NULL && addScene(scene, TRUE)) {
            ++imported;
            continue;
        }
        if (!errors.empty())
            errors += "\n\n";
        errors += why.getString();
    }
    // The manipulator size is recomputed once, after all the imports.
    if (imported > 0 && lightManipSizeKnown)
        calculateLightManipSize();
    if (items.empty())
        errors = "Unable to import the dropped item: it names no file.";
    if (!errors.empty())
        errorDialog(errors.c_str());
    return errors.empty();
}

// Dropped bytes come from another program: the scene reader vets them
// before the scene library decodes them into paths.
SbBool SoVistaro::dropObject(const char *typeName, const void *data, size_t size)
{
    SbBool known = FALSE;
    // typeName has to match one of kObjectTypes exactly.
    for (const char *type : kObjectTypes)
        known = known || strcmp(type, typeName) == 0;
    if (!known || data == NULL || size == 0)
        return FALSE;
    qvSceneReader::Options options;
    options.printReaderErrors = false;
    options.addSceneDirectory = false;
    qvSceneReader::Result result = qvSceneReader::readBuffer(data, size, "the dropped object", options);
    if (!result.ok()) {
        errorDialog(("Unable to paste the dropped object.\n\n" + result.message).c_str());
        return FALSE;
    }
    // The parsed root serves only as a check: a ref and unref on a node with no owner frees it
    // again.
    result.root->ref();
    result.root->unref();
    // The check having passed, the same bytes are decoded into paths; a non-empty list is handed
    // to pasteDone, an empty one is deleted here.
    SoPathList *paths = SoByteStream::unconvert((void *)data, (uint32_t)size);
    if (paths == NULL || paths->getLength() == 0) {
        delete paths;
        return FALSE;
    }
    pasteDone(paths);
    return TRUE;
}

namespace {

// Dropped data of the type, by Motif or XDND.
bool takeDrop(SoVistaro *v, Display *d, Atom type, const void *value, size_t size, int format)
{
    // Only 8-bit data is taken.
    if (value == NULL || format != 8)
        return false;
    char *typeName = XGetAtomName(d, type);
    // The atom's name is copied so the X string can be freed at once.
    std::string name = typeName != NULL ? typeName : "";
    if (typeName != NULL)
        XFree(typeName);
    // An object type goes to dropObject; anything else is treated as file names.
    for (const char *t : kObjectTypes)
        if (name == t)
            return v->dropObject(name.c_str(), value, size);
    return v->dropFileNames((const char *)value, size);
}

void dropTransferCB(Widget w, XtPointer client, Atom *, Atom *type, XtPointer value,
                    unsigned long *length, int *format)
{
    // Failed or empty transfers are ignored, but the value is freed in every case.
    if (value != NULL && *type != None && *type != XT_CONVERT_FAIL)
        takeDrop((SoVistaro *)client, XtDisplay(w), *type, value, *length, *format);
    XtFree((char *)value);
}

bool xdndDropCB(void *client, Widget w, Atom type, const void *data, size_t length, int format)
{
    return takeDrop((SoVistaro *)client, XtDisplay(w), type, data, length, format);
}

void dropProc(Widget site, XtPointer, XtPointer call)
{
    XmDropProcCallbackStruct *cb = (XmDropProcCallbackStruct *)call;
    Display *d = XtDisplay(site);
    XtPointer user = NULL;
    // The SoVistaro comes from the userData that registerDropSite set on the form.
    XtVaGetValues(site, XmNuserData, &user, NULL);
    Atom *exported = NULL;
    Cardinal count = 0;
    XtVaGetValues(cb->dragContext, XmNexportTargets, &exported, XmNnumExportTargets, &count, NULL);
    // Two passes: any offered object type wins over every file type, and kObjectTypes' order
    // decides among object types; an offer of STRING and INVENTOR picks INVENTOR.
    Atom chosen = None;
    for (const char *t : kObjectTypes)
        for (Cardinal i = 0; i < count && chosen == None; ++i)
            if (exported[i] == XInternAtom(d, t, False))
                chosen = exported[i];
    for (const char *t : kFileTypes)
        for (Cardinal i = 0; i < count && chosen == None; ++i)
            if (exported[i] == XInternAtom(d, t, False))
                chosen = exported[i];
    // With no SoVistaro in userData, None is passed as the target.
    startMotifDropTransfer(cb, user != NULL ? chosen : None, user, dropTransferCB);
}

} // namespace

// Icons (file names) and objects dropped anywhere on the window, by
// Motif drag and drop or by XDND.
void SoVistaro::registerDropSite()
{
    Display *d = XtDisplay(form);
    std::vector<Atom> targets;
    for (const char *t : kObjectTypes)
        targets.push_back(XInternAtom(d, t, False));
    for (const char *t : kFileTypes)
        targets.push_back(XInternAtom(d, t, False));
    // Stores this in the form's userData so dropProc can find it.
    XtVaSetValues(form, XmNuserData, (XtPointer)this, NULL);
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNimportTargets, targets.data());
    ++n;
    XtSetArg(args[n], XmNnumImportTargets, (Cardinal)targets.size());
    ++n;
    // Only copy drops are accepted.
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY);
    ++n;
    XtSetArg(args[n], XmNdropProc, dropProc);
    ++n;
    XmDropSiteRegister(form, args, n);
    // File managers drag with XDND.
    std::vector<const char *> names(std::begin(kObjectTypes), std::end(kObjectTypes));
    names.insert(names.end(), std::begin(kFileTypes), std::end(kFileTypes));
    XdndDropTarget::add(form, names, xdndDropCB, this);
}

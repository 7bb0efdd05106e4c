// The scene viewer window as a user meets it under Xvfb: its menus, the
// commands behind their entries, the file and question dialogs, editing
// with manipulators and the colour editor, and saving what was made.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "ClipboardOwner.h"
#include "MotifDriver.h"
#include "XdndSource.h"

#include <Xt/GuardedClipboard.h>
#include <Xt/MyColorEditor.h>
#include <Xt/qvRendererViewer.h>
#include <Xt/SoVistaro.h>
#include <Xt/SoVistaro/SoVistaroData.h>
#include <Xt/SoVistaro/SvManipList.h>
#include <Xt/ViewerLogo.h>
#include <misc/qvSceneReader.h>

#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtPrintDialog.h>
#include <Inventor/Xt/viewers/SoXtViewer.h>
#include <Inventor/actions/SoBoxHighlightRenderAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/manips/SoTransformManip.h>
#include <Inventor/misc/SoByteStream.h>
#include <Inventor/manips/SoTrackballManip.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTransform.h>

#include <X11/keysym.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every fixture's window is created under the widget this returns, which motif::topLevel gives for
// the name test_sovistaro.
Widget topLevel() { return motif::topLevel("test_sovistaro"); }

// The stream is a temporary, so the file is written, flushed and closed before the next statement
// opens it. A path that cannot be opened writes nothing and reports nothing.
void writeText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Opening this gives the selection one child, the file's root, which holds two separators: the red
// cube first, then the sphere moved 3 along x. Tests rely on the cube coming first for
// selectFirst, on the Material being the only one for the colour editor, and on the two separators
// for the delete counts.
const char *kScene = "#Inventor V2.1 ascii\n"
                     "Separator {\n"
                     "  Material { diffuseColor 0.8 0.2 0.2 }\n"
                     "  Cube {}\n"
                     "}\n"
                     "Separator {\n"
                     "  Translation { translation 3 0 0 }\n"
                     "  Sphere {}\n"
                     "}\n";

// A window with a scene of its own, driven through its menu entries.
class Vistaro : public ::testing::Test {
  protected:
    // Each test gets a fresh selection node and window. The selection is referenced before the
    // window takes it, so it outlives the window, which TearDown deletes first. The quit callback
    // counts Quit requests instead of ending the process. The window is shown and events are
    // processed before the first step, so its widgets are realized when the test presses entries.
    void SetUp() override
    {
        qvTestInit();
        dir = makeTempDir();
        selection = new SoSelection;
        selection->ref();
        vistaro = new SoVistaro(topLevel(), NULL, FALSE, selection, NULL);
        vistaro->setQuitCallback(quitCB, this);
        vistaro->show();
        motif::settleScene(30);
    }
    void TearDown() override
    {
        // The window goes before the selection's last reference, so the window gives up its own
        // hold on the scene first; pending events for the destroyed widgets are then processed and
        // the temporary directory removed.
        delete vistaro;
        selection->unref();
        motif::settle();
        runProgram("rm -rf '" + dir + "'");
    }

    // data is the fixture registered in SetUp; quits tells tests whether Quit got past the
    // unsaved-changes question.
    static void quitCB(void *data, SoVistaro *) { ((Vistaro *)data)->quits++; }

    // The widget of a command number from the window's menu table; may be null, which the label
    // test checks for each number.
    Widget entry(int command) { return vistaro->getMenuEntry(command); }

    // What the menu's display does before the user sees it.
    void showMenu(int menu)
    {
        // The pulldown's map callbacks are run without posting the menu, since the tests expect
        // sensitivity and toggle marks to be current only after them; call this before sensitive
        // or isSet for that menu.
        Widget cascade = entry(menu);
        Widget pulldown = nullptr;
        XtVaGetValues(cascade, XmNsubMenuId, &pulldown, NULL);
        XtCallCallbacks(pulldown, XmNmapCallback, nullptr);
    }
    // Reads the widget's state as it is now, with no refresh; isSet is meaningful only for toggle
    // entries.
    bool sensitive(int command) { return XtIsSensitive(entry(command)); }
    bool isSet(int command) { return XmToggleButtonGetState(entry(command)); }

    // A click on the entry: push buttons activate, toggles change.
    void activate(int command)
    {
        // A command without an entry fails the test here instead of crashing in the calls below.
        Widget w = entry(command);
        ASSERT_NE(w, nullptr) << command;
        if (XmIsToggleButton(w)) {
            // Notify is True so the value-changed callbacks run, as on a real click.
            XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
        } else {
            // The call data is zeroed, so callbacks see the activate reason with a null event.
            XmPushButtonCallbackStruct cb = {};
            cb.reason = XmCR_ACTIVATE;
            XtCallCallbacks(w, XmNactivateCallback, &cb);
        }
        // Lets the command's effects, such as managed dialogs and a redrawn scene, happen before
        // the test checks them.
        motif::settleScene();
    }

    // The file dialog is up: types the name and presses OK.
    void chooseFile(const std::string &path)
    {
        // Precondition: a command that raises the file dialog was just activated; otherwise the
        // dialog may be null or unmanaged and the test fails here.
        Widget dialog = vistaro->getFileDialog();
        ASSERT_NE(dialog, nullptr);
        motif::settle();
        ASSERT_TRUE(XtIsManaged(dialog));
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        // XmTextFieldSetString takes a non-const char pointer; the string is only read.
        XmTextFieldSetString(text, (char *)path.c_str());
        ASSERT_TRUE(motif::press(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON)));
        motif::settleScene(20);
    }

    void openScene(const std::string &path)
    {
        // Used only when nothing is unsaved: with unsaved changes Open asks its question first,
        // and the file dialog would not be up for chooseFile.
        activate(SV_FILE_OPEN);
        chooseFile(path);
    }

    // The question is up: presses Discard (OK) or Cancel.
    void answer(bool discard)
    {
        Widget q = vistaro->getQuestionDialog();
        ASSERT_NE(q, nullptr);
        motif::settle();
        ASSERT_TRUE(XtIsManaged(q));
        // The OK button is the one labelled Discard, as the unsaved-changes test checks.
        ASSERT_TRUE(motif::press(XmMessageBoxGetChild(q, discard ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON)));
        motif::settleScene();
    }

    // Finds the first node of the type below the selection node, so the path's head is the
    // selection. The action owns the path it found, so a copy is returned; the copy starts with no
    // references, and the caller must ref and unref it.
    SoPath *pathTo(SoType type)
    {
        SoSearchAction search;
        search.setType(type);
        search.apply(selection);
        return search.getPath() != nullptr ? search.getPath()->copy() : nullptr;
    }
    // Selects the first node of the type in the scene, as a pick would.
    void selectFirst(SoType type)
    {
        SoPath *p = pathTo(type);
        ASSERT_NE(p, nullptr);
        // The path is referenced so it survives select; select keeps its own hold, and dropping
        // ours afterwards leaves the selection the only owner.
        p->ref();
        selection->select(p);
        p->unref();
        // Selection callbacks such as attaching a manipulator or redrawing the highlight run here,
        // before the test checks them.
        motif::settleScene();
    }

    // A fresh temporary directory per test, removed in TearDown.
    std::string dir;
    SoSelection *selection = nullptr;
    SoVistaro *vistaro = nullptr;
    // Number of Quit requests that reached the quit callback; the window stays open regardless.
    int quits = 0;
};

// The menu table

TEST_F(Vistaro, MenuEntriesCarryTheirLabelsAndAcceleratorTexts)
{
    // accelerator is the text shown beside the label, empty for entries without a key.
    struct Case {
        int command;
        const char *label;
        const char *accelerator;
    };
    const Case cases[] = {
        {SV_FILE, "File", ""},
        {SV_FILE_ABOUT, "About...", ""},
        {SV_FILE_NEW, "New", "Alt+n"},
        {SV_FILE_OPEN, "Open...", "Alt+o"},
        {SV_FILE_IMPORT, "Import...", "Alt+i"},
        {SV_FILE_SAVE, "Save", "Alt+s"},
        {SV_FILE_SAVE_AS, "Save As...", "Alt+S"},
        {SV_FILE_READ_ENV, "Read Environment...", ""},
        {SV_FILE_SAVE_ENV, "Save Environment...", ""},
        {SV_FILE_PRINT, "Print...", "Alt+p"},
        {SV_FILE_QUIT, "Quit", "Alt+q"},
        {SV_EDIT, "Edit", ""},
        {SV_EDIT_PICK_PARENT, "Pick Parent", ""},
        {SV_EDIT_PICK_ALL, "Pick All", "Alt+a"},
        {SV_EDIT_CUT, "Cut", "Alt+x"},
        {SV_EDIT_COPY, "Copy", "Alt+c"},
        {SV_EDIT_PASTE, "Paste", "Alt+v"},
        {SV_EDIT_DELETE, "Delete", ""},
        {SV_VIEW, "Viewing", ""},
        {SV_VIEW_PICK, "Pick/Edit", ""},
        {SV_VIEW_EXAMINER, "Examiner", ""},
        {SV_VIEW_PLANE, "Plane", ""},
        {SV_VIEW_SORT_TRANSPARENCY, "Sorted Blended Transparency", ""},
        {SV_VIEW_BKG_COLOR, "Edit Background Color...", ""},
        {SV_SELECTION, "Selection", ""},
        {SV_SEL_SHIFT_SELECT, "Shift Selection", ""},
        {SV_EDITOR, "Editors", ""},
        {SV_EDITOR_GRAPHVIEWER, "qvGraphViewer...", ""},
        {SV_MANIP, "Manips", ""},
        {SV_MANIP_TRACKBALL, "Trackball", ""},
        {SV_MANIP_XFBOX, "TransformBox", ""},
        {SV_MANIP_REPLACE_ALL, "Replace", ""},
        {SV_LIGHT, "Lights", ""},
        {SV_LIGHT_ADD_DIRECTIONAL, "Create Dir Light", ""},
        {SV_LIGHT_HIDE_ALL, "Hide all Icons", ""},
    };
    for (const Case &c : cases) {
        Widget w = entry(c.command);
        ASSERT_NE(w, nullptr) << c.label;
        EXPECT_EQ(motif::labelOf(w), c.label);
        XmString accel = nullptr;
        // Motif hands back a copy of an XmString resource, which is freed below; the converted
        // char text is freed with XtFree.
        XtVaGetValues(w, XmNacceleratorText, &accel, NULL);
        char *text = nullptr;
        std::string shown;
        // Text of the default font-list tag only; an entry with no accelerator text leaves shown
        // empty.
        if (accel != nullptr && XmStringGetLtoR(accel, (char *)XmFONTLIST_DEFAULT_TAG, &text)) {
            shown = text;
            XtFree(text);
        }
        if (accel != nullptr)
            XmStringFree(accel);
        EXPECT_EQ(shown, c.accelerator) << c.label;
    }
    // Each key activates its entry.
    struct Key {
        // modifiers is an X state mask; Mod1Mask is the Alt key of the labels above.
        int command;
        KeySym sym;
        unsigned modifiers;
    };
    const Key keys[] = {
        {SV_FILE_NEW, XK_n, Mod1Mask},        {SV_FILE_OPEN, XK_o, Mod1Mask},
        {SV_FILE_IMPORT, XK_i, Mod1Mask},     {SV_FILE_SAVE, XK_s, Mod1Mask},
        {SV_FILE_SAVE_AS, XK_s, Mod1Mask | ShiftMask},
        {SV_FILE_PRINT, XK_p, Mod1Mask},      {SV_FILE_QUIT, XK_q, Mod1Mask},
        {SV_EDIT_PICK_ALL, XK_a, Mod1Mask},   {SV_EDIT_CUT, XK_x, Mod1Mask},
        {SV_EDIT_COPY, XK_c, Mod1Mask},       {SV_EDIT_PASTE, XK_v, Mod1Mask},
        {SV_EDIT_DELETE, XK_BackSpace, 0},
    };
    Display *d = SoXt::getDisplay();
    Window shell = XtWindow(vistaro->getShellWidget());
    Time keyTime = 1;
    for (const Key &k : keys) {
        // The real command callbacks are removed so that a key counts instead of carrying out New,
        // Quit, Print and the rest in the middle of the test.
        Widget w = entry(k.command);
        // Counted instead of carried out.
        XtRemoveAllCallbacks(w, XmNactivateCallback);
        int activations = 0;
        // A lambda with no captures converts to the plain function pointer Xt wants; the counter
        // to bump arrives as client data.
        XtCallbackProc counter = [](Widget, XtPointer n, XtPointer) { ++*(int *)n; };
        XtAddCallback(w, XmNactivateCallback, counter, &activations);
        // Save and other entries are insensitive with an empty scene, and an insensitive entry
        // would not respond to its key.
        XtSetSensitive(w, True);
        // A press and a release are sent to the shell, as a real keystroke gives; the keycode
        // comes from the display's own mapping of the keysym.
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d;
            e.xkey.window = shell;
            e.xkey.root = DefaultRootWindow(d);
            // Each event carries a later time than the one before.
            e.xkey.time = ++keyTime;
            e.xkey.state = k.modifiers;
            e.xkey.keycode = XKeysymToKeycode(d, k.sym);
            e.xkey.same_screen = True;
            XSendEvent(d, shell, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        motif::settle();
        // Exactly one: the press and release together activate the entry once, and no key reaches
        // another entry's callback.
        EXPECT_EQ(activations, 1) << motif::labelOf(w) << " by its key";
    }

    // Every command number has its entry; radio entries are one of many.
    for (int i = 0; i < SV_MENU_NUM; ++i)
        EXPECT_NE(entry(i), nullptr) << i;
    // The same variable is read twice; Jack is a radio entry among the manipulator types, while
    // Fog is an independent check entry.
    unsigned char indicator = 0;
    XtVaGetValues(entry(SV_MANIP_JACK), XmNindicatorType, &indicator, NULL);
    EXPECT_EQ(indicator, XmONE_OF_MANY);
    XtVaGetValues(entry(SV_VIEW_FOG), XmNindicatorType, &indicator, NULL);
    EXPECT_EQ(indicator, XmN_OF_MANY);
}

// Menu states

TEST_F(Vistaro, FileAndEditEntriesFollowTheSceneAndTheSelection)
{
    // With an empty scene there is nothing to save or pick: Save, Save As, Pick All and Delete are
    // all insensitive.
    showMenu(SV_FILE);
    EXPECT_FALSE(sensitive(SV_FILE_SAVE));
    EXPECT_FALSE(sensitive(SV_FILE_SAVE_AS));
    showMenu(SV_EDIT);
    EXPECT_FALSE(sensitive(SV_EDIT_PICK_ALL));
    EXPECT_FALSE(sensitive(SV_EDIT_DELETE));

    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    // The whole file arrives as one child of the selection, its root separator.
    ASSERT_EQ(selection->getNumChildren(), 1);
    EXPECT_TRUE(sensitive(SV_FILE_SAVE)); // after every change of the scene
    showMenu(SV_EDIT);
    EXPECT_TRUE(sensitive(SV_EDIT_PICK_ALL));
    // With nothing selected, Cut and the material editor are insensitive; selecting the cube makes
    // them, Pick Parent and View Selection sensitive.
    EXPECT_FALSE(sensitive(SV_EDIT_CUT));
    EXPECT_FALSE(sensitive(SV_EDITOR_MATERIAL));
    selectFirst(SoCube::getClassTypeId());
    EXPECT_TRUE(sensitive(SV_EDIT_CUT));
    EXPECT_TRUE(sensitive(SV_EDIT_PICK_PARENT));
    EXPECT_TRUE(sensitive(SV_EDITOR_MATERIAL));
    EXPECT_TRUE(sensitive(SV_VIEW_SELECTION));

    // The save entry names the file without its directory.
    showMenu(SV_FILE);
    // Only the last path component is shown: the directory of the temporary path does not appear.
    EXPECT_EQ(motif::labelOf(entry(SV_FILE_SAVE)), "Save -> scene.iv");
    // A second directory makes the label's basename rule visible: saving as dir/other/copy.iv
    // gives "Save -> copy.iv" while getFileName keeps the full path.
    mkdir((dir + "/other").c_str(), 0755);
    activate(SV_FILE_SAVE_AS);
    chooseFile(dir + "/other/copy.iv");
    showMenu(SV_FILE);
    EXPECT_EQ(motif::labelOf(entry(SV_FILE_SAVE)), "Save -> copy.iv");
    EXPECT_EQ(std::string(vistaro->getFileName().getString()), dir + "/other/copy.iv");
    // stat returning 0 proves Save As actually created the file.
    struct stat st;
    EXPECT_EQ(stat((dir + "/other/copy.iv").c_str(), &st), 0);

    // New forgets the file.
    activate(SV_FILE_NEW);
    // No question appears because the scene was just saved; New then empties the selection, clears
    // the file name and makes Save insensitive again.
    EXPECT_EQ(selection->getNumChildren(), 0);
    showMenu(SV_FILE);
    EXPECT_EQ(motif::labelOf(entry(SV_FILE_SAVE)), "Save");
    EXPECT_FALSE(sensitive(SV_FILE_SAVE));
}

TEST_F(Vistaro, ViewingSelectionAndManipMenusMarkTheCurrentState)
{
    // The defaults: Examiner is the current viewer, Fly unset, fog off.
    showMenu(SV_VIEW);
    EXPECT_TRUE(isSet(SV_VIEW_EXAMINER));
    EXPECT_FALSE(isSet(SV_VIEW_FLY));
    EXPECT_FALSE(isSet(SV_VIEW_FOG));
    // Fog is turned on, then blended transparency chosen; choosing it clears screen-door
    // transparency in the same radio group.
    activate(SV_VIEW_FOG);
    activate(SV_VIEW_BLEND_TRANSPARENCY);
    showMenu(SV_VIEW);
    EXPECT_TRUE(isSet(SV_VIEW_FOG));
    // The fog entry is backed by the window's environment node, whose fogType becomes 1.
    EXPECT_EQ(vistaro->getEnvironment()->fogType.getValue(), 1);
    EXPECT_TRUE(isSet(SV_VIEW_BLEND_TRANSPARENCY));
    EXPECT_FALSE(isSet(SV_VIEW_SCREEN_TRANSPARENCY));

    // Toggle selection is written straight into the selection node's policy field.
    activate(SV_SEL_TOGGLE_SELECT);
    EXPECT_EQ(selection->policy.getValue(), SoSelection::TOGGLE);
    showMenu(SV_SELECTION);
    EXPECT_TRUE(isSet(SV_SEL_TOGGLE_SELECT));
    EXPECT_FALSE(isSet(SV_SEL_SINGLE_SELECT));

    // With nothing chosen the manipulator type is None and Replace is set.
    showMenu(SV_MANIP);
    EXPECT_TRUE(isSet(SV_MANIP_NONE));
    EXPECT_TRUE(isSet(SV_MANIP_REPLACE_ALL));
}

// Viewers

TEST_F(Vistaro, SwitchingViewersKeepsTheSceneCameraAndSettings)
{
    // Headlight and hidden-line still style are set on the examiner, then checked on the plane
    // viewer to show settings move with a switch of viewer.
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    SoXtViewer *examiner = vistaro->getCurrentViewer();
    examiner->setHeadlight(FALSE);
    examiner->setDrawStyle(SoXtViewer::STILL, SoXtViewer::VIEW_HIDDEN_LINE);
    motif::screenshot(vistaro->getShellWidget(), "sovistaro_examiner");
    activate(SV_VIEW_PLANE);
    SoXtViewer *plane = vistaro->getCurrentViewer();
    // A plane viewer is a different viewer object, not the examiner reconfigured.
    EXPECT_NE(plane, examiner);
    EXPECT_EQ(vistaro->getCurrentViewerSlot(), SV_VWR_PLANE);
    EXPECT_EQ(plane->getSceneGraph(), vistaro->getRoot());
    // The old viewer lets go of the scene, so only the current viewer holds the root.
    EXPECT_EQ(examiner->getSceneGraph(), nullptr);
    // The camera belongs to the window and is handed from viewer to viewer, so the view is kept.
    EXPECT_EQ(plane->getCamera(), vistaro->getCamera());
    EXPECT_FALSE(plane->isHeadlight());
    EXPECT_EQ(plane->getDrawStyle(SoXtViewer::STILL), SoXtViewer::VIEW_HIDDEN_LINE);
    EXPECT_TRUE(vistaro->getViewerLogo(SV_VWR_PLANE)->isShown());
    // The title names the current viewer, here "Vistaro (Plane)".
    EXPECT_EQ(std::string(vistaro->getTitle()), "Vistaro (Plane)");
    motif::screenshot(vistaro->getShellWidget(), "sovistaro_plane");
    // Activating the current viewer's entry leaves the same object current.
    activate(SV_VIEW_PLANE); // already current: nothing
    EXPECT_EQ(vistaro->getCurrentViewer(), plane);
    activate(SV_VIEW_EXAMINER);
    // Switching back returns the very examiner used before, not a new one.
    EXPECT_EQ(vistaro->getCurrentViewer(), examiner);
    EXPECT_EQ(std::string(vistaro->getTitle()), "Vistaro (qvRendererViewer)");
}

// Manipulators

TEST_F(Vistaro, ManipTypesToggleAndNoneShowsTheHighlightAgain)
{
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    // A manipulator needs a selection to attach to; the cube is chosen.
    selectFirst(SoCube::getClassTypeId());
    activate(SV_MANIP_TRACKBALL);
    EXPECT_EQ(vistaro->getManipMode(), SV_TRACKBALL);
    ASSERT_EQ(vistaro->getManipList()->getLength(), 1);
    EXPECT_TRUE(vistaro->getManipList()->getManip(0)->isOfType(SoTrackballManip::getClassTypeId()));
    // The box highlight is hidden while a manipulator is shown; the cast assumes the current
    // viewer renders with a box highlight action.
    EXPECT_FALSE(((SoBoxHighlightRenderAction *)vistaro->getCurrentViewer()->getGLRenderAction())->isVisible());
    // The manipulator stands where the transform was.
    SoPath *xf = vistaro->getManipList()->getXfPath(0);
    EXPECT_EQ(xf->getTail(), vistaro->getManipList()->getManip(0));
    // Choosing it again leaves no type and no manipulator.
    activate(SV_MANIP_TRACKBALL);
    // Choosing the current type a second time acts as a toggle: mode None and the list emptied.
    EXPECT_EQ(vistaro->getManipMode(), SV_NONE);
    EXPECT_EQ(vistaro->getManipList()->getLength(), 0);
    // Jack attaches one manipulator; None removes it and the highlight comes back.
    activate(SV_MANIP_JACK);
    EXPECT_EQ(vistaro->getManipList()->getLength(), 1);
    activate(SV_MANIP_NONE);
    EXPECT_EQ(vistaro->getManipMode(), SV_NONE);
    EXPECT_EQ(vistaro->getManipList()->getLength(), 0);
    EXPECT_TRUE(((SoBoxHighlightRenderAction *)vistaro->getCurrentViewer()->getGLRenderAction())->isVisible());
    // Attaching and detaching are no change of the user's scene.
    EXPECT_FALSE(vistaro->hasUnsavedChanges());
}

// Editing

TEST_F(Vistaro, PickParentStopsAtTheSelectionNode)
{
    // The selected path runs selection, file root, cube separator, cube: 4 nodes.
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    selectFirst(SoCube::getClassTypeId());
    // First Pick Parent: the tail is the cube's separator and the length 3.
    activate(SV_EDIT_PICK_PARENT);
    ASSERT_EQ(selection->getNumSelected(), 1);
    EXPECT_TRUE(selection->getPath(0)->getTail()->isOfType(SoSeparator::getClassTypeId()));
    EXPECT_EQ(selection->getPath(0)->getLength(), 3);
    // Second Pick Parent: selection and file root, length 2.
    activate(SV_EDIT_PICK_PARENT);
    EXPECT_EQ(selection->getPath(0)->getLength(), 2);
    // A third step would go above the selection node: it only prints a message on stderr and the
    // path stays at length 2.
    testing::internal::CaptureStderr();
    activate(SV_EDIT_PICK_PARENT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "No more parents to pick (cannot pick above the selection node)\n");
    EXPECT_EQ(selection->getPath(0)->getLength(), 2);
}

// Delete removes the selected shape together with any separator left with nothing to draw, up to
// but never including the selection node.
TEST_F(Vistaro, DeleteRemovesWhatTheObjectLeavesWithoutShapes)
{
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    // The file's root holds the cube's separator and the sphere's; deleting the cube should leave
    // only the sphere's.
    SoSeparator *fileRoot = (SoSeparator *)selection->getChild(0);
    ASSERT_EQ(fileRoot->getNumChildren(), 2);
    // The cube's separator holds nothing else to draw: it goes with it.
    selectFirst(SoCube::getClassTypeId());
    activate(SV_EDIT_DELETE);
    // Deleting clears the selection.
    EXPECT_EQ(selection->getNumSelected(), 0);
    ASSERT_EQ(fileRoot->getNumChildren(), 1);
    SoPath *sphere = pathTo(SoSphere::getClassTypeId());
    ASSERT_NE(sphere, nullptr);
    // Releases the copied path pathTo made; the ref and unref pair frees it once nothing else
    // holds it.
    sphere->ref();
    sphere->unref();
    EXPECT_TRUE(vistaro->hasUnsavedChanges());
    // The last shape takes the file's root with it, not the selection.
    selectFirst(SoSphere::getClassTypeId());
    // With the sphere gone the file's root has nothing to draw and is removed too: the selection
    // is left empty but stays the root's second child.
    activate(SV_EDIT_DELETE);
    EXPECT_EQ(selection->getNumChildren(), 0);
    EXPECT_EQ(vistaro->getRoot()->getChild(1), selection);
}

// Copy puts the selected sphere on the clipboard; Paste adds it as a new child of the selection
// and selects it.
TEST_F(Vistaro, CopyAndPasteAddTheObjectAsANewChild)
{
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    selectFirst(SoSphere::getClassTypeId());
    activate(SV_EDIT_COPY);
    activate(SV_EDIT_PASTE);
    // The paste may arrive only after several rounds of events, so events are processed up to 20
    // times until the second child appears.
    for (int i = 0; i < 20 && selection->getNumChildren() < 2; ++i)
        motif::settleScene();
    ASSERT_EQ(selection->getNumChildren(), 2);
    EXPECT_EQ(selection->getNumSelected(), 1);
    SoSearchAction search;
    search.setType(SoSphere::getClassTypeId());
    // The pasted child is searched for the sphere, showing the object came whole.
    search.apply(selection->getChild(1));
    EXPECT_NE(search.getPath(), nullptr);
}

// Another program's copy, pasted: what passes the reader's check is added,
// in the first of the owner's types that the paste takes; what would crash the
// scene library's reader is refused and explained, and pastes nothing.
TEST_F(Vistaro, PastesFromOtherProgramsAreCheckedBeforeTheyAreRead)
{
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    // The test itself owns the clipboard, playing another program with the offers given to own.
    ClipboardOwner owner;
    ASSERT_TRUE(owner.ok());
    auto pump = [] { motif::settleScene(1); };
    // Pastes what the owner offers; the type the paste asked for.
    auto paste = [&](const ClipboardOwner::Offers &offers, const std::function<void()> &request) {
        EXPECT_TRUE(owner.own(offers));
        request();
        std::string served = owner.serve(pump);
        motif::settleScene(20);
        return served;
    };
    auto pasteInWindow = [&] { activate(SV_EDIT_PASTE); };
    int errors = 0;
    // Returns the error dialog's message and dismisses the dialog so the next case starts without
    // it; empty when no dialog is up.
    auto errorText = [&]() -> std::string {
        Widget error = vistaro->getErrorDialog();
        if (error == nullptr || !XtIsManaged(error))
            return "";
        std::string text = motif::messageOf(error);
        motif::screenshot(XtParent(error), "sovistaro_paste_refused" + std::to_string(++errors));
        XtUnmanageChild(error);
        motif::settle();
        return text;
    };

    // The cone is turned into the bytes an Inventor window would put on the clipboard; FALSE asks
    // for the ascii format.
    SoSeparator *cone = readSceneString("#Inventor V2.1 ascii\nSeparator { Cone {} }\n");
    cone->ref();
    SoByteStream stream;
    stream.convert(new SoPath(cone), FALSE);
    const std::string object((const char *)stream.getData(), stream.getNumBytes());
    cone->unref();
    writeText(dir + "/copied.iv", "#Inventor V2.1 ascii\nSeparator { Cylinder {} }\n");
    // Each good paste gives the type the window is expected to request and the shape to look for.
    // The first offers plain text before the object, and the object is still taken.
    struct Good {
        ClipboardOwner::Offers offers;
        std::string requested;
        SoType shape;
    } goods[] = {
        {{{"text/plain", "a cone"}, {"INVENTOR_2_1", object}, {"STRING", "a cone"}}, "INVENTOR_2_1",
         SoCone::getClassTypeId()},
        {{{"STRING", "#Inventor V2.1 ascii\nSeparator { Cube {} }\n"}}, "STRING", SoCube::getClassTypeId()},
        {{{"INVENTOR_2_1_FILE", dir + "/copied.iv"}}, "INVENTOR_2_1_FILE", SoCylinder::getClassTypeId()},
    };
    // Each good paste must add exactly one child, counted from here.
    int children = selection->getNumChildren();
    for (const Good &g : goods) {
        EXPECT_EQ(paste(g.offers, pasteInWindow), g.requested);
        EXPECT_EQ(errorText(), "") << g.requested;
        ASSERT_EQ(selection->getNumChildren(), ++children) << g.requested;
        EXPECT_EQ(selection->getNumSelected(), 1);
        // The pasted object whole, its separator with it.
        SoNode *added = selection->getChild(children - 1);
        // The object comes with its separator, not as a bare shape.
        EXPECT_TRUE(added->isOfType(SoSeparator::getClassTypeId())) << g.requested;
        SoSearchAction search;
        search.setType(g.shape);
        search.apply(added);
        EXPECT_NE(search.getPath(), nullptr) << g.requested;
    }
    motif::screenshot(vistaro->getShellWidget(), "sovistaro_pasted");

    // Files whose contents the reader's check refuses; their paths and the line numbers in the
    // messages below come from them.
    const std::string longNumber = sourcePath("tests/data/hostile/long_number.iv");
    const std::string binaryBlanks = sourcePath("tests/data/hostile/binary_blanks.iv");
    // Each bad case offers one type, so the type served is its first offer.
    struct Bad {
        ClipboardOwner::Offers offers;
        std::string error; // after "Unable to paste the clipboard's object.\n\n"
    } bads[] = {
        {{{"INVENTOR_2_1", fileContents(longNumber)}},
         "cannot read the scene in the pasted INVENTOR_2_1 data: line 3: a number of 64 characters"},
        {{{"VRML_1_0_FILE", binaryBlanks}},
         "cannot read the scene in the pasted file " + binaryBlanks + ": line 2: a malformed binary header"},
        {{{"INVENTOR_FILE", "scene.iv"}}, "the pasted INVENTOR_FILE data names no file by its full path"},
        {{{"INVENTOR_2_0_FILE", dir + "/nothing.iv"}},
         "cannot open the pasted file " + dir + "/nothing.iv: No such file or directory"},
        {{{"STRING", "Separator { Cone {} }"}}, "the pasted text is not an ascii Inventor scene"},
    };
    // The scene as text before the refused pastes; each must leave it byte for byte the same.
    const std::string before = writeSceneString(selection);
    for (const Bad &b : bads) {
        EXPECT_EQ(paste(b.offers, pasteInWindow), b.offers[0].first);
        // rfind with position 0 is a prefix test: the message begins with the fixed sentence, then
        // the reason.
        EXPECT_EQ(errorText().rfind("Unable to paste the clipboard's object.\n\n" + b.error, 0), 0u) << b.error;
        EXPECT_EQ(writeSceneString(selection), before) << b.error;
    }

    // Without a refusal callback the reason is a warning.
    GuardedClipboard quiet(vistaro->getWidget());
    int pastes = 0;
    // The paste callback counts and deletes the path list it is given; the timestamp is the last
    // one the display processed, as selection requests need a time.
    auto pasteQuietly = [&] {
        quiet.paste(XtLastTimestampProcessed(SoXt::getDisplay()),
                    [](void *count, SoPathList *paths) {
                        ++*(int *)count;
                        delete paths;
                    },
                    &pastes);
    };
    // Without a refusal callback the reason goes to stderr as a warning, no callback runs, no
    // dialog appears, and the scene is unchanged.
    testing::internal::CaptureStderr();
    EXPECT_EQ(paste(bads[0].offers, pasteQuietly), "INVENTOR_2_1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pastes, 0);
    EXPECT_NE(err.find("WARNING! paste refused: " + bads[0].error), std::string::npos) << err;
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(writeSceneString(selection), before);
    // A good offer through the same clipboard calls the callback exactly once.
    EXPECT_EQ(paste(goods[0].offers, pasteQuietly), "INVENTOR_2_1");
    EXPECT_EQ(pastes, 1);
}

// Unsaved changes

TEST_F(Vistaro, NewOpenAndQuitAskBeforeUnsavedChangesGo)
{
    writeText(dir + "/scene.iv", kScene);
    openScene(dir + "/scene.iv");
    // A freshly opened file has no unsaved changes.
    EXPECT_FALSE(vistaro->hasUnsavedChanges());
    // Selecting is no change.
    selectFirst(SoCube::getClassTypeId());
    EXPECT_FALSE(vistaro->hasUnsavedChanges());
    // Nothing to lose, so Quit reaches the callback at once; the window stays, since the callback
    // only counts.
    activate(SV_FILE_QUIT); // nothing to lose: quits at once
    EXPECT_EQ(quits, 1);

    // The cube is still selected, so this deletes it and makes the scene unsaved.
    activate(SV_EDIT_DELETE);
    ASSERT_TRUE(vistaro->hasUnsavedChanges());
    // New, Open and Quit each ask first; Cancel keeps the scene, does not quit, and leaves no file
    // dialog for Open.
    for (int command : {SV_FILE_NEW, SV_FILE_OPEN, SV_FILE_QUIT}) {
        activate(command);
        Widget q = vistaro->getQuestionDialog();
        ASSERT_NE(q, nullptr);
        EXPECT_NE(motif::messageOf(q).find("The scene has unsaved changes."), std::string::npos);
        EXPECT_EQ(motif::labelOf(XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON)), "Discard");
        answer(false);
        EXPECT_EQ(selection->getNumChildren(), 1) << command;
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(vistaro->getFileDialog() == nullptr || !XtIsManaged(vistaro->getFileDialog()));
    }
    // Discard lets Quit through, making quits 2; Discard on New then empties the scene and clears
    // the unsaved state.
    activate(SV_FILE_QUIT);
    answer(true);
    EXPECT_EQ(quits, 2);
    activate(SV_FILE_NEW);
    answer(true);
    EXPECT_EQ(selection->getNumChildren(), 0);
    EXPECT_FALSE(vistaro->hasUnsavedChanges());
}

TEST_F(Vistaro, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    // The sphere is deleted so that Save has something new to write.
    const std::string path = dir + "/scene.iv";
    writeText(path, kScene);
    openScene(path);
    selectFirst(SoSphere::getClassTypeId());
    activate(SV_EDIT_DELETE);
    ASSERT_TRUE(vistaro->hasUnsavedChanges());

    // Files may grow to 16 bytes only: the write fails on its way.
    struct rlimit old;
    // The limit is lowered to 16 bytes and SIGXFSZ ignored, so an oversized write fails with an
    // error instead of the signal ending the test process; both are restored right after the save.
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 16;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    activate(SV_FILE_SAVE);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    // The old file keeps its exact contents, so the save did not write over it in place.
    EXPECT_EQ(fileContents(path), kScene);
    Widget error = vistaro->getErrorDialog();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(XtIsManaged(error));
    // "File too large" is the system's text for the error the limit produces.
    EXPECT_EQ(motif::messageOf(error), "Error creating file: " + path + "\n\nFile too large");
    EXPECT_TRUE(vistaro->hasUnsavedChanges());
    EXPECT_EQ(vistaro->getFileName().getLength(), 0); // a failed save forgets the name
    // No partial or temporary file is left beside the scene.
    EXPECT_EQ(runProgram("ls -A '" + dir + "'").out, "scene.iv\n");
}

TEST_F(Vistaro, AnUnreadableFileIsExplainedInTheErrorDialog)
{
    writeText(dir + "/broken.iv", "#Inventor V2.1 ascii\nSeparator { Cube { width } \n");
    // The opened name does not exist; the dialog names it and the window keeps no file name and no
    // scene.
    openScene(dir + "/nothing.iv");
    Widget error = vistaro->getErrorDialog();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(motif::messageOf(error).rfind("Error opening the file\n\"" + dir + "/nothing.iv\".", 0), 0u);
    EXPECT_EQ(vistaro->getFileName().getLength(), 0);
    EXPECT_EQ(selection->getNumChildren(), 0);
}

// The round trip: open, move an object, colour it, save, read back.

TEST_F(Vistaro, AMovedAndRecolouredObjectIsSavedAsEdited)
{
    const std::string path = dir + "/scene.iv";
    writeText(path, kScene);
    openScene(path);
    selectFirst(SoCube::getClassTypeId());
    // A handle box is attached to the cube's selection.
    activate(SV_MANIP_HANDLEBOX);
    ASSERT_EQ(vistaro->getManipList()->getLength(), 1);
    SoTransformManip *manip = vistaro->getManipList()->getManip(0);
    // Setting the field directly stands for a drag, which the window notices as an unsaved change.
    manip->translation = SbVec3f(1, 2, 3); // what a drag of the manipulator does
    motif::settleScene();
    EXPECT_TRUE(vistaro->hasUnsavedChanges());

    // The colour editor edits the diffuse colour of the selection's material and applies each
    // change at once.
    activate(SV_EDITOR_COLOR);
    MyColorEditor *editor = vistaro->getColorEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isAttached());
    EXPECT_TRUE(editor->isWYSIWYG());
    EXPECT_EQ(std::string(editor->getTitle()), "Diffuse Color");
    editor->setColor(SbColor(0, 1, 0));
    motif::settleScene();
    motif::screenshot(vistaro->getShellWidget(), "sovistaro_edited");

    // Saving clears the unsaved state; the manipulator is kept out of the file and restored
    // afterwards.
    activate(SV_FILE_SAVE);
    EXPECT_FALSE(vistaro->hasUnsavedChanges());
    // The manipulator is back in the window after the write.
    EXPECT_EQ(vistaro->getManipList()->getXfPath(0)->getTail(), manip);

    // The saved file is read back independently of the window.
    qvSceneReader::Result back = qvSceneReader::readFile(path.c_str());
    ASSERT_TRUE(back.ok()) << back.message;
    back.root->ref();
    SoSearchAction search;
    search.setType(SoTransformManip::getClassTypeId());
    search.apply(back.root);
    // search.reset clears the found path before each new type is searched.
    EXPECT_EQ(search.getPath(), nullptr); // no manipulator in the file
    search.reset();
    search.setType(SoTransform::getClassTypeId());
    search.apply(back.root);
    ASSERT_NE(search.getPath(), nullptr);
    // The transform written in the manipulator's place carries the moved translation 1 2 3, and
    // the material the green chosen in the editor.
    EXPECT_EQ(((SoTransform *)search.getPath()->getTail())->translation.getValue(), SbVec3f(1, 2, 3));
    search.reset();
    search.setType(SoMaterial::getClassTypeId());
    search.apply(back.root);
    ASSERT_NE(search.getPath(), nullptr);
    EXPECT_EQ(((SoMaterial *)search.getPath()->getTail())->diffuseColor[0], SbColor(0, 1, 0));
    back.root->unref();
}

TEST_F(Vistaro, AboutShowsTheProjectsTextAndTheGraphViewerShowsTheScene)
{
    // About manages a message dialog whose text begins with the viewer's name and description.
    activate(SV_FILE_ABOUT);
    Widget about = vistaro->getAboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(XtIsManaged(about));
    EXPECT_EQ(motif::messageOf(about).rfind("Vistaro\n\nThe scene viewer of qvSuite", 0), 0u);
    XtUnmanageChild(about);
    // The graph viewer entry creates the graph viewer.
    activate(SV_EDITOR_GRAPHVIEWER);
    ASSERT_NE(vistaro->getGraphViewer(), nullptr);
}

TEST_F(Vistaro, PrintShowsTheLibrarysPrintDialogForTheScene)
{
    // Print shows the library's print dialog set to the window's root and titled "Vistaro
    // Printing".
    activate(SV_FILE_PRINT);
    SoXtPrintDialog *print = vistaro->getPrintDialog();
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isVisible());
    EXPECT_EQ(print->getSceneGraph(), vistaro->getRoot());
    char *title = nullptr;
    XtVaGetValues(print->getShellWidget(), XmNtitle, &title, NULL);
    EXPECT_STREQ(title, "Vistaro Printing");
    // Made once.
    print->hide();
    // A second Print reuses the same dialog object.
    activate(SV_FILE_PRINT);
    EXPECT_EQ(vistaro->getPrintDialog(), print);
    EXPECT_TRUE(print->isVisible());
    print->hide();
}

TEST_F(Vistaro, RButtonRendersTheOpenedSceneIntoAMovie)
{
    // A test scene with motion; the movie covers 0.2 seconds from 0.2.
    openScene(sourcePath("tests/data/movie_moving.iv"));
    ASSERT_EQ(selection->getNumChildren(), 1);
    qvRendererViewer *examiner = dynamic_cast<qvRendererViewer *>(vistaro->getCurrentViewer());
    ASSERT_NE(examiner, nullptr);
    const std::string movie = dir + "/scene.mv";
    examiner->setMovieName(movie.c_str());
    examiner->setStartTime(SbTime(0.2));
    examiner->setLength(SbTime(0.2));
    // R is an application push button of the examiner, found by widget name.
    Widget r = XtNameToWidget(examiner->getAppPushButtonParent(), "R");
    ASSERT_NE(r, nullptr);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(motif::press(r));
    // Waits up to 3000 rounds for rendering to begin, then up to 6000 for it to end; stderr is
    // captured meanwhile for the final message.
    for (int i = 0; i < 3000 && !examiner->isRendering(); ++i)
        motif::settleScene(1);
    EXPECT_TRUE(examiner->isRendering());
    for (int i = 0; i < 6000 && examiner->isRendering(); ++i)
        motif::settleScene(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(examiner->isRendering());
    EXPECT_NE(err.find("movie written: " + movie + " (7 frames)"), std::string::npos) << err;
    // ffprobe decodes the written file and counts its frames, which must match the 7 reported.
    std::string probe = runProgram("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                                   "-of default=nw=1 '" + movie + "'").out;
    EXPECT_NE(probe.find("nb_read_frames=7"), std::string::npos) << probe;
}

// Drops

TEST_F(Vistaro, DroppedFilesAreImportedAndDroppedObjectsPasted)
{
    writeText(dir + "/scene.iv", kScene);
    // A dropped file is imported into the scene and counts as a change.
    EXPECT_TRUE(vistaro->dropFile((dir + "/scene.iv").c_str()));
    EXPECT_EQ(selection->getNumChildren(), 1);
    EXPECT_TRUE(vistaro->hasUnsavedChanges()); // an import is a change

    // What another window's copy of a cone sends.
    SoSeparator *cone = readSceneString("#Inventor V2.1 ascii\nSeparator { Cone {} }\n");
    cone->ref();
    SoByteStream stream;
    // The path here ends at the cone itself, not its separator.
    stream.convert(new SoPath(cone->getChild(0)), FALSE);
    const std::string object((const char *)stream.getData(), stream.getNumBytes());
    cone->unref();
    // A dropped Inventor object is added as a new child and selected.
    EXPECT_TRUE(vistaro->dropObject("INVENTOR_2_1", object.data(), object.size()));
    EXPECT_EQ(selection->getNumChildren(), 2);
    EXPECT_EQ(selection->getNumSelected(), 1);
    // A type the window does not take, and damaged ascii bytes, are both refused and leave two
    // children.
    EXPECT_FALSE(vistaro->dropObject("PNG", object.data(), object.size()));
    const std::string damaged = "#Inventor V2.1 ascii\nSeparator { Cone { bottomRadius } \n";
    EXPECT_FALSE(vistaro->dropObject("INVENTOR", damaged.data(), damaged.size()));
    EXPECT_EQ(selection->getNumChildren(), 2);
}

// A file manager's drag (XDND) onto the window: files named by URIs are
// imported one after the other, Inventor objects pasted, only copies taken.
TEST_F(Vistaro, FilesAndObjectsDraggedFromOtherProgramsAreImportedAndPasted)
{
    XdndSource source;
    ASSERT_TRUE(source.ok());
    Window target = XtWindow(vistaro->getShellWidget());
    // The window announces XDND protocol version 5.
    EXPECT_EQ(source.awareVersion(target), 5);
    Widget form = vistaro->getWidget();
    Dimension width = 0, height = 0;
    XtVaGetValues(form, XmNwidth, &width, XmNheight, &height, NULL);
    Position x = 0, y = 0;
    // The drop point is the centre of the window's form, in root coordinates as XDND messages
    // carry them.
    XtTranslateCoords(form, (Position)(width / 2), (Position)(height / 2), &x, &y);
    auto pump = [] { motif::settleScene(1); };
    auto drop = [&](const XdndSource::Offers &offers) { return source.drop(target, x, y, offers, pump); };
    Widget error = nullptr;
    int errors = 0;
    auto errorText = [&]() -> std::string {
        error = vistaro->getErrorDialog();
        if (error == nullptr || !XtIsManaged(error))
            return "";
        // Errors from drops appear in the dialog named "File Error Dialog".
        EXPECT_STREQ(XtName(error), "File Error Dialog");
        std::string text = motif::messageOf(error);
        motif::screenshot(XtParent(error), "sovistaro_xdnd_error" + std::to_string(++errors));
        XtUnmanageChild(error);
        motif::settle();
        return text;
    };

    // Two files, one with a name that needs escapes in a URI.
    ASSERT_EQ(mkdir((dir + "/a dir").c_str(), 0755), 0);
    writeText(dir + "/a dir/cube 100%.iv", "#Inventor V2.1 ascii\nSeparator { Cube {} }\n");
    writeText(dir + "/scene.iv", kScene);
    // A comment line, CRLF line endings, %20 for the space and %25 for the percent sign, and a
    // second URI with the host localhost.
    const std::string uris = "# dragged\r\nfile://" + dir + "/a%20dir/cube%20100%25.iv\r\nfile://localhost" +
                             dir + "/scene.iv\r\n";
    XdndSource::Result r = drop({{"text/uri-list", uris}});
    EXPECT_TRUE(r.accepted);
    // Copy is the only action granted.
    EXPECT_EQ(r.action, source.atom("XdndActionCopy")); // asked for a move
    EXPECT_EQ(r.requested, "text/uri-list");
    EXPECT_TRUE(r.finishedAccepted);
    EXPECT_EQ(r.finishedAction, source.atom("XdndActionCopy"));
    EXPECT_EQ(errorText(), "");
    // Both files are imported, one child each, in the order the list names them.
    ASSERT_EQ(selection->getNumChildren(), 2);
    SoSearchAction search;
    search.setType(SoCube::getClassTypeId());
    search.apply(selection->getChild(0)); // in the order dropped
    EXPECT_NE(search.getPath(), nullptr);
    search.reset();
    search.setType(SoSphere::getClassTypeId());
    search.apply(selection->getChild(1));
    EXPECT_NE(search.getPath(), nullptr);
    EXPECT_TRUE(vistaro->hasUnsavedChanges());
    motif::screenshot(vistaro->getShellWidget(), "sovistaro_xdnd_files");

    // What names no readable local file is refused and explained; a good
    // file among them is still read.
    struct Case {
        std::string uris, error;
        bool finished;
        int children;
    } cases[] = {
        {"https://example.org/scene.iv\r\n",
         "Unable to import the dropped item\n\"https://example.org/scene.iv\".\n\nIt does not name a file on this "
         "computer.",
         false, 2},
        {"file://otherhost.example" + dir + "/scene.iv\r\n", "Unable to import the dropped item\n\"file://otherhost.example", false, 2},
        {"file://" + dir + "/nothing.iv\r\n", "Error opening the file\n\"" + dir + "/nothing.iv\".", false, 2},
        {"file://" + dir + "/nothing.iv\r\nfile://" + dir + "/scene.iv\r\n", "Error opening the file\n\"" + dir + "/nothing.iv\".", false, 3},
        {"# nothing but a comment\r\n", "Unable to import the dropped item: it names no file.", false, 3},
    };
    // Each case is accepted at the drop point and finished, but reports failure; the fourth still
    // imports its good file, raising the children from 2 to 3.
    for (const Case &c : cases) {
        r = drop({{"text/uri-list", c.uris}});
        EXPECT_TRUE(r.accepted) << c.uris;
        EXPECT_TRUE(r.finished) << c.uris;
        EXPECT_EQ(r.finishedAccepted, c.finished) << c.uris;
        EXPECT_EQ(errorText().rfind(c.error, 0), 0u) << c.uris;
        EXPECT_EQ(selection->getNumChildren(), c.children) << c.uris;
    }

    // An object among the types of another program's drag (more than
    // three: offered through the type list) is taken before its text.
    SoSeparator *cone = readSceneString("#Inventor V2.1 ascii\nSeparator { Cone {} }\n");
    cone->ref();
    SoByteStream stream;
    stream.convert(new SoPath(cone->getChild(0)), FALSE);
    const std::string object((const char *)stream.getData(), stream.getNumBytes());
    cone->unref();
    // Four types: text/plain comes first, yet the window asks for the Inventor object.
    r = drop({{"text/plain", "a cone"}, {"image/png", "png"}, {"INVENTOR_2_1", object}, {"STRING", "a cone"}});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.requested, "INVENTOR_2_1");
    EXPECT_TRUE(r.finishedAccepted);
    EXPECT_EQ(errorText(), "");
    ASSERT_EQ(selection->getNumChildren(), 4);
    EXPECT_EQ(selection->getNumSelected(), 1);
    search.reset();
    search.setType(SoCone::getClassTypeId());
    search.apply(selection->getChild(3));
    EXPECT_NE(search.getPath(), nullptr);

    // Damaged object bytes are checked before they are decoded.
    const std::string damaged = "#Inventor V2.1 ascii\nSeparator { Cone { bottomRadius } \n";
    // Damaged bytes under an object type are refused after their check and add nothing.
    r = drop({{"VRML_1_0", damaged}});
    EXPECT_FALSE(r.finishedAccepted);
    EXPECT_EQ(errorText().rfind("Unable to paste the dropped object.", 0), 0u);
    EXPECT_EQ(selection->getNumChildren(), 4);

    // Types the window does not take: refused at once, never fetched.
    r = drop({{"image/png", "png"}});
    // A drop of only unsupported types is refused without fetching any data, and finishes
    // unaccepted.
    EXPECT_TRUE(r.status);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.requested, "");
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.finishedAccepted);
    EXPECT_EQ(selection->getNumChildren(), 4);
}

} // namespace

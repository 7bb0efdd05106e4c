// The scene viewer's lights and environment files as a user meets them:
// the window under Xvfb, the Lights menu and the light submenus driven
// through their entries' callbacks, environment files chosen in the file
// dialog, and what the viewer's scene holds afterwards.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Xt/MyColorEditor.h>
#include <Xt/SoVistaro.h>
#include <Xt/SoVistaro/SvLightData.h>

#include <Inventor/SoDB.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtDirectionalLightEditor.h>
#include <Inventor/Xt/viewers/SoXtViewer.h>
#include <Inventor/draggers/SoDirectionalLightDragger.h>
#include <Inventor/manips/SoDirectionalLightManip.h>
#include <Inventor/manips/SoPointLightManip.h>
#include <Inventor/manips/SoSpotLightManip.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoPointLight.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSpotLight.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>

#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives SoVistaro windows the way a user would: each test opens windows through the fixture,
// which keeps them for TearDown to delete, then fires menu entries, toggles and file-dialog
// buttons by calling their Xt callbacks directly and settling the event loop after each step. Menu
// commands are the integer ids that getMenuEntry and processTopbarEvent take. Environment files
// are written into a temporary directory and read through the constructor or the Read entry, and
// the resulting camera, environment node, light group and SvLightData records are compared field
// by field. Menus and light submenus have their map callbacks called before their labels, toggles
// or sensitivity are read.
const int kFog = 25;
const int kSaveEnvironment = 7;
const int kReadEnvironment = 8;
const int kLightsMenu = 47;
const int kCreateDir = 48, kCreatePoint = 49, kCreateSpot = 50;
const int kAmbient = 51;
const int kAllOn = 52, kAllOff = 53, kShowIcons = 54, kHideIcons = 55;

// A file whose label line holds this text is taken as an environment;
// BadEnvironmentFilesChangeNothing shows a v2.0 label refused.
const char *const kLabel = "SoVistaro Environment v3.0";

// Ten rounds unless told otherwise; the screenshot step before capturing the whole window asks for
// thirty.
void settle(int rounds = 10) { motif::settleScene(rounds); }

std::string writeFile(const std::string &dir, const std::string &name, const std::string &text)
{
    std::string path = dir + "/" + name;
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before the path is handed to the viewer.
    std::ofstream(path) << text;
    return path;
}

std::string readFile(const std::string &path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares by Euclidean distance, not per component: (0,0,0) and (1e-4,1e-4,0) are about 1.4e-4
// apart and fail the default eps.
bool near(const SbVec3f &a, const SbVec3f &b, float eps = 1e-4f) { return (a - b).length() <= eps; }

// Used only in failure messages, giving text such as (1, 0, 0).
std::string str(const SbVec3f &v)
{
    std::ostringstream s;
    s << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return s.str();
}

// Each test's windows are listed in windows and deleted in TearDown, so a failed ASSERT midway
// still frees them; the Motif top level is made once for the whole suite.
class VistaroLights : public testing::Test {
  protected:
    static void SetUpTestSuite() { motif::topLevel("test_sovistarolights"); }

    // Settling after the deletes lets destruction work finish before the next test builds its
    // windows.
    void TearDown() override
    {
        for (SoVistaro *v : windows)
            delete v;
        settle();
    }

    // Builds a viewer with NULL parent and name over scene, which may be null, and the optional
    // environment file, records it for TearDown, then shows and settles so its widgets are
    // realized before the test touches them.
    SoVistaro *open(const char *envFile = nullptr, SoSelection *scene = nullptr)
    {
        SoVistaro *v = new SoVistaro(NULL, NULL, TRUE, scene, envFile);
        windows.push_back(v);
        v->show();
        settle();
        return v;
    }

    // What a click on a menu entry does.
    static void choose(SoVistaro *v, int command)
    {
        // The test fails instead of firing a missing or greyed entry, so a command a user could
        // not click is never run; an ASSERT here ends only this helper.
        Widget entry = v->getMenuEntry(command);
        ASSERT_NE(entry, nullptr) << command;
        ASSERT_TRUE(XtIsSensitive(entry)) << command;
        // Toggles are flipped with notify True so their value-changed callbacks run as for a
        // click; other entries get their activate callbacks.
        if (XmIsToggleButton(entry))
            XmToggleButtonSetState(entry, !XmToggleButtonGetState(entry), True);
        else
            XtCallCallbacks(entry, XmNactivateCallback, nullptr);
        settle();
    }

    static Widget lightsPulldown(SoVistaro *v)
    {
        Widget pulldown = nullptr;
        // The Lights menu entry is a cascade; its XmNsubMenuId is the pulldown whose children
        // lightEntries walks.
        XtVaGetValues(v->getMenuEntry(kLightsMenu), XmNsubMenuId, &pulldown, NULL);
        return pulldown;
    }

    // The Lights menu as it is shown.
    static void showLightsMenu(SoVistaro *v)
    {
        // Only the map callbacks run; nothing is posted on screen, but labels and sensitivity read
        // afterwards are as the open menu would show them.
        XtCallCallbacks(lightsPulldown(v), XmNmapCallback, nullptr);
    }

    // The managed entries after the Lights menu's last separator.
    static std::vector<Widget> lightEntries(SoVistaro *v)
    {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(lightsPulldown(v), XmNchildren, &children, XmNnumChildren, &count, NULL);
        std::vector<Widget> entries;
        // Each separator restarts the list, so only managed entries after the last one survive:
        // children A, separator, B, C unmanaged, D give B, D.
        for (Cardinal i = 0; i < count; ++i) {
            if (XmIsSeparator(children[i]))
                entries.clear();
            else if (XtIsManaged(children[i]))
                entries.push_back(children[i]);
        }
        return entries;
    }

    static void showSubmenu(SvLightData *data)
    {
        // Calls the submenu's map callbacks so its toggles are then read as they would appear when
        // it opens.
        XtCallCallbacks(data->submenu, XmNmapCallback, nullptr);
    }

    static void setToggle(Widget toggle, bool on)
    {
        // notify True makes the toggle's callbacks run as for a click.
        XmToggleButtonSetState(toggle, on, True);
        settle();
    }

    // Index i follows the viewer's light data list: creation order, or the file's order after a
    // read.
    static SvLightData *light(SoVistaro *v, int i) { return (SvLightData *)v->getLightDataList()[i]; }

    // Chooses the file in the file dialog the command opens, and OK.
    static void chooseFile(SoVistaro *v, int command, const std::string &path)
    {
        // choose opens the dialog; the path is typed into its text field and OK pressed, and the
        // last settle lets the read or save run and any error dialog appear.
        choose(v, command);
        Widget dialog = v->getFileDialog();
        ASSERT_NE(dialog, nullptr);
        settle();
        XmTextSetString(XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT), (char *)path.c_str());
        ASSERT_TRUE(motif::press(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON)));
        settle();
    }

    // The error dialog's text while it is shown, else "".
    static std::string errorShown(SoVistaro *v)
    {
        // The dialog stays managed until something unmanages it, so tests that expect a new
        // message unmanage it after each case.
        Widget dialog = v->getErrorDialog();
        if (dialog == nullptr || !XtIsManaged(dialog))
            return "";
        return motif::messageOf(dialog);
    }

    // Every window open made in this test.
    std::vector<SoVistaro *> windows;
};

// A file with every part: an orthographic camera, haze, two lights and a
// switch without one, and the headlight.
const char *const kFullEnvironment = R"(#Inventor V2.1 ascii
Label { label "SoVistaro Environment v3.0" }
OrthographicCamera { position 1 2 30 height 7 }
Environment { fogType HAZE ambientIntensity 0.5 ambientColor 0.2 0.4 0.6 }
Group {
    Switch {
        whichChild -3
        Translation { translation 1 0 0 }
        Scale { scaleFactor 0.5 0.5 0.5 }
        PointLight { color 1 0 0 }
        Scale { scaleFactor 2 2 2 }
        Translation { translation -1 0 0 }
    }
    Switch { whichChild -1 DirectionalLight { direction 0 -1 0 } }
    Switch { whichChild -3 Cube {} }
}
DirectionalLight { intensity 0.25 color 0 1 0 direction 1 0 0 }
)";

TEST_F(VistaroLights, EnvironmentFileGivenToTheConstructorReplacesTheDefaults)
{
    std::string dir = makeTempDir();
    std::string path = writeFile(dir, "env.iv", kFullEnvironment);
    // The file is read during construction, in place of the default camera, environment and
    // lights.
    SoVistaro *v = open(path.c_str());

    SoCamera *camera = v->getCamera();
    ASSERT_TRUE(camera->isOfType(SoOrthographicCamera::getClassTypeId()));
    EXPECT_TRUE(near(camera->position.getValue(), SbVec3f(1, 2, 30)));
    EXPECT_EQ(v->getCurrentViewer()->getCamera(), camera);
    int cameras = 0;
    // Child 0 of the root holds camera, environment and light group; exactly one camera there
    // means the file's camera replaced the default instead of joining it.
    SoGroup *lce = (SoGroup *)v->getRoot()->getChild(0);
    for (int i = 0; i < lce->getNumChildren(); ++i)
        cameras += lce->getChild(i)->isOfType(SoCamera::getClassTypeId());
    EXPECT_EQ(cameras, 1);

    EXPECT_EQ(v->getEnvironment()->fogType.getValue(), SoEnvironment::HAZE);
    EXPECT_FLOAT_EQ(v->getEnvironment()->ambientIntensity.getValue(), 0.5f);
    // In their places, after the camera (the viewer keeps a group of its
    // own beside the camera).
    EXPECT_GT(lce->findChild(v->getEnvironment()), lce->findChild(camera));
    EXPECT_EQ(lce->findChild(v->getLightGroup()), lce->getNumChildren() - 1);
    EXPECT_EQ(v->getLightGroup()->getNumChildren(), 3); // the switch without a light stays

    // Only switches holding a light become records, so the cube's switch gives none: two records
    // from three switches, in file order.
    ASSERT_EQ(v->getLightDataList().getLength(), 2);
    SvLightData *point = light(v, 0), *directional = light(v, 1);
    // Names end in a space, which the menu labels keep after a two-character prefix.
    EXPECT_STREQ(point->name.getString(), "Point ");
    EXPECT_STREQ(directional->name.getString(), "Directional ");
    EXPECT_EQ(point->light->color.getValue(), SbColor(1, 0, 0));
    // The file's scale is the manipulator size; the lights get it.
    EXPECT_FLOAT_EQ(v->getLightManipSize(), 0.5f);
    // The directional switch had no scales, so it gets scale1 = 0.5 and its inverse scale2 = 2,
    // which cancel for whatever follows the switch.
    EXPECT_TRUE(near(directional->scale1->scaleFactor.getValue(), SbVec3f(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(near(directional->scale2->scaleFactor.getValue(), SbVec3f(2, 2, 2)));
    // The file's translations are taken; the missing ones are inserted in order.
    EXPECT_TRUE(near(point->translation1->translation.getValue(), SbVec3f(1, 0, 0)));
    // That switch held only its light; the four missing nodes are inserted around it so the light
    // sits at index 2.
    SoSwitch *s = directional->lightSwitch;
    ASSERT_EQ(s->getNumChildren(), 5);
    EXPECT_EQ(s->getChild(0), directional->translation1);
    EXPECT_EQ(s->getChild(1), directional->scale1);
    EXPECT_EQ(s->getChild(2), directional->light);
    EXPECT_EQ(s->getChild(3), directional->scale2);
    EXPECT_EQ(s->getChild(4), directional->translation2);
    // whichChild -1 in the file is SO_SWITCH_NONE, the off state; the point light's -3 is
    // SO_SWITCH_ALL, on.
    EXPECT_EQ(s->whichChild.getValue(), SO_SWITCH_NONE);

    SoXtViewer *viewer = v->getCurrentViewer();
    // The DirectionalLight outside the group becomes the headlight: its intensity and colour go to
    // the viewer's headlight, which is on.
    EXPECT_TRUE(viewer->isHeadlight());
    EXPECT_FLOAT_EQ(viewer->getHeadlight()->intensity.getValue(), 0.25f);
    EXPECT_EQ(viewer->getHeadlight()->color.getValue(), SbColor(0, 1, 0));

    showLightsMenu(v);
    std::vector<Widget> entries = lightEntries(v);
    // Headlight first, then one cascade per record; "* " marks a light that is on, two spaces one
    // that is off.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(motif::labelOf(entries[0]), "* Headlight");
    EXPECT_EQ(motif::labelOf(entries[1]), "* Point ");
    EXPECT_EQ(motif::labelOf(entries[2]), "  Directional ");
    // Two lights are below the limit of eight, so creating stays possible.
    EXPECT_TRUE(XtIsSensitive(v->getMenuEntry(kCreateDir)));

    // An environment file without a headlight switches it off.
    std::string noHeadlight = writeFile(dir, "dark.iv",
                                        std::string("#Inventor V2.1 ascii\nLabel { label \"") +
                                            kLabel + "\" }\nPerspectiveCamera {}\n");
    // This file has label and camera but no headlight and no group.
    chooseFile(v, kReadEnvironment, noHeadlight);
    EXPECT_FALSE(viewer->isHeadlight());
    EXPECT_TRUE(v->getCamera()->isOfType(SoPerspectiveCamera::getClassTypeId()));
    EXPECT_EQ(v->getLightDataList().getLength(), 2); // no group: the lights stay
}

TEST_F(VistaroLights, EightLightsMakeTheCreateEntriesUnavailable)
{
    SoVistaro *v = open();
    // Cycles through all three kinds, so each kind appears and the eighth is a point light.
    const int commands[8] = {kCreateDir, kCreatePoint, kCreateSpot, kCreateDir,
                             kCreatePoint, kCreateSpot, kCreateDir, kCreatePoint};
    for (int i = 0; i < 8; ++i) {
        // The menu is mapped first so sensitivity reflects the current count.
        showLightsMenu(v);
        for (int c : {kCreateDir, kCreatePoint, kCreateSpot})
            ASSERT_TRUE(XtIsSensitive(v->getMenuEntry(c))) << i;
        choose(v, commands[i]);
        ASSERT_EQ(v->getLightDataList().getLength(), i + 1);
    }
    showLightsMenu(v);
    for (int c : {kCreateDir, kCreatePoint, kCreateSpot})
        EXPECT_FALSE(XtIsSensitive(v->getMenuEntry(c)));
    // The count staying at eight shows the limit is kept by the command itself, not only by
    // greying its entries.
    v->processTopbarEvent(kCreateSpot); // as an accelerator would
    EXPECT_EQ(v->getLightDataList().getLength(), 8);
    EXPECT_EQ(v->getLightGroup()->getNumChildren(), 8);
    // Nine entries: the headlight and eight lights.
    EXPECT_EQ(lightEntries(v).size(), 9u);

    // The kinds, and where new lights go: on the line of sight, aimed along it.
    SoCamera *camera = v->getCamera();
    SbVec3f sight;
    // An Inventor camera looks down its local -z, so rotating (0,0,-1) by its orientation gives
    // the view direction.
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), sight);
    for (int i = 0; i < 3; ++i) {
        SvLightData *d = light(v, i);
        SbVec3f offset = d->translation1->translation.getValue() - camera->position.getValue();
        // A cross product near zero relative to the offset's length puts the light on the line of
        // sight; a positive dot product puts it in front of the camera.
        EXPECT_LT(offset.cross(sight).length(), 1e-3f * offset.length()) << i;
        EXPECT_GT(offset.dot(sight), 0.0f) << i;
        // translation2 undoes translation1, so nodes after the switch are not moved.
        EXPECT_TRUE(near(d->translation2->translation.getValue(), -d->translation1->translation.getValue()));
        EXPECT_TRUE(d->isManip());
    }
    EXPECT_TRUE(light(v, 0)->light->isOfType(SoDirectionalLightManip::getClassTypeId()));
    EXPECT_TRUE(light(v, 1)->light->isOfType(SoPointLightManip::getClassTypeId()));
    ASSERT_TRUE(light(v, 2)->light->isOfType(SoSpotLightManip::getClassTypeId()));
    EXPECT_TRUE(near(((SoDirectionalLight *)light(v, 0)->light)->direction.getValue(), sight));
    SoSpotLight *spot = (SoSpotLight *)light(v, 2)->light;
    EXPECT_TRUE(near(spot->direction.getValue(), sight));
    EXPECT_FLOAT_EQ(spot->dropOffRate.getValue(), 0.01f);
    EXPECT_STREQ(light(v, 2)->name.getString(), "Spot ");

    // Removing one makes room again.
    XtCallCallbacks(light(v, 4)->removeButton, XmNactivateCallback, nullptr);
    settle();
    showLightsMenu(v);
    EXPECT_EQ(v->getLightDataList().getLength(), 7);
    EXPECT_TRUE(XtIsSensitive(v->getMenuEntry(kCreateDir)));
}

TEST_F(VistaroLights, BadEnvironmentFilesChangeNothing)
{
    std::string dir = makeTempDir();
    SoVistaro *v = open();
    choose(v, kCreatePoint);
    SoCamera *camera = v->getCamera();
    SoEnvironment *env = v->getEnvironment();

    // Not the label first: only the message, on the error stream.
    const std::string headers[] = {
        "Separator { Label { label \"SoVistaro Environment v3.0\" } }\n",
        "Label { label \"SoVistaro Environment v2.0\" }\nPerspectiveCamera {}\n",
        "PerspectiveCamera {}\nLabel { label \"SoVistaro Environment v3.0\" }\n",
        "",
    };
    // Each header fails the label check: label nested in a Separator, wrong version, label not
    // first, or no nodes at all. Only a stderr line is expected, no dialog, and camera,
    // environment, light and headlight stay as they were.
    for (const std::string &body : headers) {
        std::string path = writeFile(dir, "bad.iv", "#Inventor V2.1 ascii\n" + body);
        // Capture starts before the read so the message is caught.
        testing::internal::CaptureStderr();
        chooseFile(v, kReadEnvironment, path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sorry, file is not formatted correctly\n")
            << body;
        EXPECT_EQ(errorShown(v), "") << body;
        EXPECT_EQ(v->getCamera(), camera);
        EXPECT_EQ(v->getEnvironment(), env);
        EXPECT_EQ(v->getLightDataList().getLength(), 1);
        EXPECT_TRUE(v->getCurrentViewer()->isHeadlight());
    }

    // A file that does not open, or does not read: a dialog names it.
    struct Case {
        std::string path, text;
    } cases[] = {
        {dir + "/none.iv", "Error opening file: " + dir + "/none.iv"},
        {writeFile(dir, "text.iv", "this is no scene\n"), "Error reading file: " + dir + "/text.iv"},
        {writeFile(dir, "broken.iv", std::string("#Inventor V2.1 ascii\nLabel { label \"") + kLabel +
                                         "\" }\nPerspectiveCamera { position 1 2 }\n"),
         "Error reading file: " + dir + "/broken.iv"},
    };
    // These pass or never reach the label check: a missing file, text that is no scene, and a
    // camera position with two values instead of three. Only a prefix is compared, since the
    // dialog text may go on past the file name.
    for (const Case &c : cases) {
        chooseFile(v, kReadEnvironment, c.path);
        std::string shown = errorShown(v);
        EXPECT_EQ(shown.substr(0, c.text.size()), c.text) << shown;
        EXPECT_EQ(v->getCamera(), camera);
        EXPECT_EQ(v->getLightDataList().getLength(), 1);
        // Unmanaged so the next case's errorShown sees only its own dialog.
        XtUnmanageChild(v->getErrorDialog());
        settle();
    }

    // A window built with a bad file keeps its defaults, quietly but for the message.
    std::string bad = writeFile(dir, "bad.iv", "#Inventor V2.1 ascii\nSeparator {}\n");
    testing::internal::CaptureStderr();
    // open checks nothing about errors, so the stderr line is checked here; the window keeps a
    // perspective camera and no lights.
    SoVistaro *w = open(bad.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sorry, file is not formatted correctly\n");
    EXPECT_TRUE(w->getCamera()->isOfType(SoPerspectiveCamera::getClassTypeId()));
    EXPECT_EQ(w->getLightDataList().getLength(), 0);

    // Saving where no file can be made says so.
    chooseFile(v, kSaveEnvironment, dir + "/missing/env.iv");
    std::string shown = errorShown(v);
    std::string expected = "Error creating file: " + dir + "/missing/env.iv";
    EXPECT_EQ(shown.substr(0, expected.size()), expected) << shown;
}

TEST_F(VistaroLights, EnvironmentRoundTrip)
{
    std::string dir = makeTempDir();
    SoVistaro *v = open();
    choose(v, kCreateDir);
    choose(v, kCreatePoint);
    choose(v, kCreateSpot);
    ASSERT_EQ(v->getLightDataList().getLength(), 3);

    // A dragged directional light keeps its place in the translations.
    SvLightData *dirLight = light(v, 0);
    // The manip's dragger holds the offset a drag would make, in the manip's local units.
    SoDirectionalLightDragger *dragger =
        (SoDirectionalLightDragger *)((SoDirectionalLightManip *)dirLight->light)->getDragger();
    float s = v->getLightManipSize();
    SbVec3f placed = dirLight->translation1->translation.getValue();
    dragger->translation = SbVec3f(4, 0, 0);
    ((SoDirectionalLight *)dirLight->light)->direction = SbVec3f(0, -1, 0);
    dirLight->light->color = SbColor(0.5f, 0.25f, 1);
    // The point light is switched off so that whichChild is compared across the round trip.
    setToggle(light(v, 1)->onOffToggle, false);

    // The fog entry sets haze, which the second window reads back.
    choose(v, kFog);
    v->getEnvironment()->ambientColor = SbColor(0.8f, 0.4f, 0.2f);
    v->getEnvironment()->ambientIntensity = 0.5f;
    // The Ambient entry folds the intensity into the colour, (0.8,0.4,0.2) at 0.5 becoming
    // (0.4,0.2,0.1) at 1.0, and opens the colour editor.
    choose(v, kAmbient);
    EXPECT_FLOAT_EQ(v->getEnvironment()->ambientIntensity.getValue(), 1.0f);
    EXPECT_TRUE(near(v->getEnvironment()->ambientColor.getValue(), SbVec3f(0.4f, 0.2f, 0.1f)));
    ASSERT_NE(v->getAmbientColorEditor(), nullptr);
    EXPECT_STREQ(v->getAmbientColorEditor()->getTitle(), "Ambient Lighting");
    // The editor writes straight into the environment's ambientColor.
    v->getAmbientColorEditor()->setColor(SbColor(0.3f, 0.3f, 0.1f));
    EXPECT_TRUE(near(v->getEnvironment()->ambientColor.getValue(), SbVec3f(0.3f, 0.3f, 0.1f)));

    SoCamera *camera = v->getCamera();
    camera->position = SbVec3f(3, -2, 12);
    camera->orientation = SbRotation(SbVec3f(0, 1, 0), 0.3f);
    v->getCurrentViewer()->getHeadlight()->color = SbColor(1, 1, 0);

    std::string path = dir + "/env.iv";
    chooseFile(v, kSaveEnvironment, path);
    ASSERT_EQ(errorShown(v), "");
    std::string text = readFile(path);
    ASSERT_EQ(text.find("#Inventor V2.1 ascii"), 0u) << text;
    EXPECT_NE(text.find(kLabel), std::string::npos);
    // Saving moves the dragger's offset into translation1, scaled by the manipulator size because
    // scale1 = s comes before the light: with s = 0.2, a 4-unit drag moves the light 0.8 along x,
    // and the dragger is reset to zero.
    EXPECT_TRUE(near(dirLight->translation1->translation.getValue(), placed + SbVec3f(4 * s, 0, 0)));
    EXPECT_TRUE(near(dragger->translation.getValue(), SbVec3f(0, 0, 0)));

    // A second window built from the saved file must match the first.
    SoVistaro *w = open(path.c_str());
    SoCamera *read = w->getCamera();
    // A new camera node, not shared with the first window.
    ASSERT_NE(read, camera);
    EXPECT_TRUE(near(read->position.getValue(), SbVec3f(3, -2, 12)));
    EXPECT_TRUE(read->orientation.getValue().equals(camera->orientation.getValue(), 1e-4f));
    EXPECT_EQ(w->getEnvironment()->fogType.getValue(), SoEnvironment::HAZE);
    EXPECT_TRUE(near(w->getEnvironment()->ambientColor.getValue(), SbVec3f(0.3f, 0.3f, 0.1f)));
    ASSERT_EQ(w->getLightDataList().getLength(), 3);
    const char *names[3] = {"Directional ", "Point ", "Spot "};
    for (int i = 0; i < 3; ++i) {
        SvLightData *a = light(v, i), *b = light(w, i);
        EXPECT_STREQ(b->name.getString(), names[i]);
        EXPECT_EQ(b->light->getTypeId(), a->light->getTypeId());
        EXPECT_EQ(b->lightSwitch->whichChild.getValue(), a->lightSwitch->whichChild.getValue());
        EXPECT_TRUE(near(b->translation1->translation.getValue(), a->translation1->translation.getValue()))
            << i << str(b->translation1->translation.getValue());
        EXPECT_EQ(b->light->color.getValue(), a->light->color.getValue());
    }
    EXPECT_TRUE(near(((SoDirectionalLight *)light(w, 0)->light)->direction.getValue(), SbVec3f(0, -1, 0)));
    // The size comes back from the file's scale, as in the first test.
    EXPECT_NEAR(w->getLightManipSize(), s, 1e-6f);
    EXPECT_TRUE(w->getCurrentViewer()->isHeadlight());
    EXPECT_EQ(w->getCurrentViewer()->getHeadlight()->color.getValue(), SbColor(1, 1, 0));

    // Saved with the headlight off, it is read off.
    showSubmenu(v->getHeadlightData());
    setToggle(v->getHeadlightData()->onOffToggle, false);
    ASSERT_FALSE(v->getCurrentViewer()->isHeadlight());
    chooseFile(v, kSaveEnvironment, path);
    // With the headlight off nothing is written for it, so its yellow colour line, in the writer's
    // tab-separated form, is absent.
    EXPECT_EQ(readFile(path).find("color\t1 1 0"), std::string::npos);
    // w already has three lights and still has three after the read, so the file's group replaces
    // them rather than adding.
    chooseFile(w, kReadEnvironment, path);
    EXPECT_FALSE(w->getCurrentViewer()->isHeadlight());
    EXPECT_EQ(w->getLightDataList().getLength(), 3);
}

TEST_F(VistaroLights, LightSubmenus)
{
    SoSelection *scene = new SoSelection;
    scene->addChild(new SoCube);
    SoVistaro *v = open(nullptr, scene);
    SoXtViewer *viewer = v->getCurrentViewer();
    SvLightData *head = v->getHeadlightData();
    ASSERT_NE(head->cascade, nullptr);
    showLightsMenu(v);
    std::vector<Widget> entries = lightEntries(v);
    // With no lights yet, the headlight cascade is the only entry after the last separator.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], head->cascade);
    EXPECT_EQ(motif::labelOf(head->cascade), "* Headlight");

    // The headlight's submenu: On/Off and Edit only.
    EXPECT_EQ(motif::labelOf(head->onOffToggle), "On/Off");
    EXPECT_EQ(motif::labelOf(head->iconToggle), "Edit");
    EXPECT_FALSE(XtIsManaged(head->editColorButton));
    EXPECT_FALSE(XtIsManaged(head->removeButton));
    showSubmenu(head);
    EXPECT_TRUE(XmToggleButtonGetState(head->onOffToggle));
    EXPECT_FALSE(XmToggleButtonGetState(head->iconToggle));
    setToggle(head->iconToggle, true);
    SoXtDirectionalLightEditor *editor = v->getHeadlightEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_STREQ(editor->getTitle(), "Headlight Editor");
    motif::screenshot(editor->getShellWidget(), "headlight-editor");
    setToggle(head->onOffToggle, false);
    EXPECT_FALSE(viewer->isHeadlight());
    EXPECT_EQ(motif::labelOf(head->cascade), "  Headlight");
    // Mapping the submenu again loads the toggles from the state: headlight off, editor still
    // visible.
    showSubmenu(head);
    EXPECT_FALSE(XmToggleButtonGetState(head->onOffToggle));
    EXPECT_TRUE(XmToggleButtonGetState(head->iconToggle));
    setToggle(head->iconToggle, false);
    EXPECT_FALSE(editor->isVisible());

    // A light's submenu.
    choose(v, kCreateDir);
    SvLightData *d = light(v, 0);
    EXPECT_EQ(motif::labelOf(d->cascade), "* Directional ");
    EXPECT_EQ(lightEntries(v).back(), d->cascade);
    showSubmenu(d);
    EXPECT_TRUE(XmToggleButtonGetState(d->onOffToggle));
    EXPECT_TRUE(XmToggleButtonGetState(d->iconToggle));
    EXPECT_TRUE(XtIsManaged(d->editColorButton));
    EXPECT_EQ(motif::labelOf(d->iconToggle), "Icon");

    // On/Off works through the switch: off sets SO_SWITCH_NONE and drops the "* " prefix, on
    // restores SO_SWITCH_ALL.
    setToggle(d->onOffToggle, false);
    EXPECT_EQ(d->lightSwitch->whichChild.getValue(), SO_SWITCH_NONE);
    EXPECT_EQ(motif::labelOf(d->cascade), "  Directional ");
    setToggle(d->onOffToggle, true);
    EXPECT_EQ(d->lightSwitch->whichChild.getValue(), SO_SWITCH_ALL);

    // The first activation creates the colour editor and shows it; the second reuses it.
    XtCallCallbacks(d->editColorButton, XmNactivateCallback, nullptr);
    settle();
    MyColorEditor *colors = d->colorEditor;
    ASSERT_NE(colors, nullptr);
    EXPECT_TRUE(colors->isVisible());
    EXPECT_STREQ(colors->getTitle(), "Directional Light Color");
    motif::screenshot(colors->getShellWidget(), "light-color-editor");
    XtCallCallbacks(d->editColorButton, XmNactivateCallback, nullptr);
    EXPECT_EQ(d->colorEditor, colors); // made once

    // Hiding the icon leaves a plain light with the same settings; the
    // colour editor follows it.
    ((SoDirectionalLight *)d->light)->direction = SbVec3f(1, 0, 0);
    // Hiding the icon swaps the manip for a plain SoDirectionalLight in the switch's light slot,
    // index 2, keeping its fields.
    setToggle(d->iconToggle, false);
    EXPECT_FALSE(d->isManip());
    EXPECT_EQ(d->light->getTypeId(), SoDirectionalLight::getClassTypeId());
    EXPECT_TRUE(near(((SoDirectionalLight *)d->light)->direction.getValue(), SbVec3f(1, 0, 0)));
    EXPECT_EQ(d->lightSwitch->getChild(2), d->light);
    // The colour editor now writes into the new plain node.
    colors->setColor(SbColor(0, 0, 1));
    EXPECT_EQ(d->light->color.getValue(), SbColor(0, 0, 1));
    showSubmenu(d);
    EXPECT_FALSE(XmToggleButtonGetState(d->iconToggle));
    setToggle(d->iconToggle, true);
    EXPECT_TRUE(d->light->isOfType(SoDirectionalLightManip::getClassTypeId()));
    EXPECT_EQ(d->light->color.getValue(), SbColor(0, 0, 1));

    // All at once, the headlight too.
    choose(v, kCreateSpot);
    // Only when screenshots are wanted: a point light is added, switched off and pictured, the
    // Lights menu is posted and unposted by pressing its title, and that light is removed again,
    // so the checks below see the same two lights either way.
    if (std::getenv("QV_SHOT_DIR") != nullptr) {
        // The Lights menu posted as a click on its title does.
        choose(v, kCreatePoint);
        showSubmenu(light(v, 2));
        setToggle(light(v, 2)->onOffToggle, false);
        settle(30);
        motif::screenshot(v->getShellWidget(), "window-with-lights");
        ASSERT_TRUE(motif::press(v->getMenuEntry(kLightsMenu)));
        settle();
        motif::screenshot(XtParent(lightsPulldown(v)), "lights-menu");
        motif::press(v->getMenuEntry(kLightsMenu));
        settle();
        XtCallCallbacks(light(v, 2)->removeButton, XmNactivateCallback, nullptr);
        settle();
    }
    // All Off and All On reach the headlight as well as each light's switch.
    choose(v, kAllOff);
    EXPECT_FALSE(viewer->isHeadlight());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(light(v, i)->lightSwitch->whichChild.getValue(), SO_SWITCH_NONE);
    choose(v, kAllOn);
    EXPECT_TRUE(viewer->isHeadlight());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(light(v, i)->lightSwitch->whichChild.getValue(), SO_SWITCH_ALL);
    choose(v, kHideIcons);
    EXPECT_FALSE(light(v, 0)->isManip());
    EXPECT_FALSE(light(v, 1)->isManip());
    choose(v, kShowIcons);
    EXPECT_TRUE(light(v, 0)->isManip());
    EXPECT_TRUE(light(v, 1)->isManip());

    // Remove: the switch, the entry and the record go.
    SoSwitch *lightSwitch = d->lightSwitch;
    // The extra ref keeps the node alive after the light group drops it, so findChild can be asked
    // about it; unref releases it afterwards.
    lightSwitch->ref();
    XtCallCallbacks(d->removeButton, XmNactivateCallback, nullptr);
    settle();
    EXPECT_EQ(v->getLightGroup()->findChild(lightSwitch), -1);
    lightSwitch->unref();
    ASSERT_EQ(v->getLightDataList().getLength(), 1);
    // The spot light moves to index 0 as the record list closes up.
    EXPECT_STREQ(light(v, 0)->name.getString(), "Spot ");
    entries = lightEntries(v);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], light(v, 0)->cascade);
}

// s = 0.025 x the diagonal of the scene's box in world space.
TEST_F(VistaroLights, LightManipulatorSize)
{
    // Each scene text goes inside a Separator; diagonal is the expected length of its bounding box
    // diagonal.
    struct Case {
        const char *scene;
        float diagonal;
    } cases[] = {
        {"", std::sqrt(12.0f)},
        {"Translation { translation 5 5 5 } Cube { width 2 height 4 depth 6 }", std::sqrt(56.0f)},
        {"Scale { scaleFactor 2 2 2 } Cube { width 2 height 4 depth 6 }", 2 * std::sqrt(56.0f)},
        {"Coordinate3 { point 1 1 1 } PointSet {}", std::sqrt(12.0f)},
    };
    // A 2×4×6 cube has diagonal sqrt(4+16+36) = sqrt 56 ≈ 7.48, so s ≈ 0.187 and scale2 ≈ 5.35;
    // translation leaves this, scaling by 2 doubles it. The empty scene and a single point, whose
    // box has no extent, both expect sqrt 12, the diagonal of a cube with sides of 2.
    for (const Case &c : cases) {
        SoSelection *scene = new SoSelection;
        SoSeparator *content = readSceneString(std::string("#Inventor V2.1 ascii\nSeparator { ") +
                                               c.scene + " }\n");
        ASSERT_NE(content, nullptr);
        // An empty case adds nothing, so the scene stays empty and the parsed separator is
        // released.
        if (c.scene[0] != '\0')
            scene->addChild(content);
        else
            content->unref();
        SoVistaro *v = open(nullptr, scene);
        choose(v, kCreatePoint);
        float s = 0.025f * c.diagonal;
        EXPECT_NEAR(v->getLightManipSize(), s, 1e-5f) << c.scene;
        SvLightData *d = light(v, 0);
        EXPECT_TRUE(near(d->scale1->scaleFactor.getValue(), SbVec3f(s, s, s))) << c.scene;
        // scale2 = 1/s grows as s shrinks, hence the looser 1e-3 tolerance.
        EXPECT_TRUE(near(d->scale2->scaleFactor.getValue(), SbVec3f(1 / s, 1 / s, 1 / s), 1e-3f)) << c.scene;
    }
}

} // namespace

/*
 * Static menu tables that svMenus hands out. Each SvButton gives a label, a command id, a button
 * kind, an accelerator string and the accelerator text shown beside the label. The button arrays
 * are grouped into kMenus, each with its item count. The order of the arrays is the order of the
 * menus, and the order within an array is the order of the items. Separators are shared copies of
 * one entry that carries no label and no command.
 */
#include <Xt/SoVistaro/SoVistaroData.h>

namespace {

// Copied into each table wherever a divider goes. The null label and id -1 tie it to no command.
const SvButton kSeparator = {nullptr, -1, SV_SEPARATOR, nullptr, nullptr};

// The fourth field is the accelerator in key-event syntax, and the fifth is the text shown for it.
// Two nullptr fields mean no shortcut, and upper case in the text stands for Shift ("Alt Shift
// <Key> s" is shown as "Alt+S").
const SvButton kFileButtons[] = {
    {"About...", SV_FILE_ABOUT, SV_PUSH_BUTTON, nullptr, nullptr},
    kSeparator,
    {"New", SV_FILE_NEW, SV_PUSH_BUTTON, "Alt <Key> n", "Alt+n"},
    {"Open...", SV_FILE_OPEN, SV_PUSH_BUTTON, "Alt <Key> o", "Alt+o"},
    {"Import...", SV_FILE_IMPORT, SV_PUSH_BUTTON, "Alt <Key> i", "Alt+i"},
    {"Save", SV_FILE_SAVE, SV_PUSH_BUTTON, "Alt <Key> s", "Alt+s"},
    {"Save As...", SV_FILE_SAVE_AS, SV_PUSH_BUTTON, "Alt Shift <Key> s", "Alt+S"},
    kSeparator,
    {"Read Environment...", SV_FILE_READ_ENV, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Save Environment...", SV_FILE_SAVE_ENV, SV_PUSH_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Print...", SV_FILE_PRINT, SV_PUSH_BUTTON, "Alt <Key> p", "Alt+p"},
    {"Quit", SV_FILE_QUIT, SV_PUSH_BUTTON, "Alt <Key> q", "Alt+q"},
};

// Delete has an accelerator but null display text, so its BackSpace shortcut is bound but not
// shown.
const SvButton kEditButtons[] = {
    {"Pick Parent", SV_EDIT_PICK_PARENT, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Pick All", SV_EDIT_PICK_ALL, SV_PUSH_BUTTON, "Alt <Key> a", "Alt+a"},
    kSeparator,
    {"Cut", SV_EDIT_CUT, SV_PUSH_BUTTON, "Alt <Key> x", "Alt+x"},
    {"Copy", SV_EDIT_COPY, SV_PUSH_BUTTON, "Alt <Key> c", "Alt+c"},
    {"Paste", SV_EDIT_PASTE, SV_PUSH_BUTTON, "Alt <Key> v", "Alt+v"},
    {"Delete", SV_EDIT_DELETE, SV_PUSH_BUTTON, "<Key> BackSpace", nullptr},
};

// Separators split the radio entries into two runs of four: the four viewing modes and the four
// transparency kinds.
const SvButton kViewButtons[] = {
    {"Pick/Edit", SV_VIEW_PICK, SV_TOGGLE_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Examiner", SV_VIEW_EXAMINER, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Fly", SV_VIEW_FLY, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Walk", SV_VIEW_WALK, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Plane", SV_VIEW_PLANE, SV_RADIO_BUTTON, nullptr, nullptr},
    kSeparator,
    {"View Selection", SV_VIEW_SELECTION, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Fog", SV_VIEW_FOG, SV_TOGGLE_BUTTON, nullptr, nullptr},
    {"Antialiasing", SV_VIEW_ANTIALIASING, SV_TOGGLE_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Screen Door Transparency", SV_VIEW_SCREEN_TRANSPARENCY, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Blended Transparency", SV_VIEW_BLEND_TRANSPARENCY, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Delayed Blended Transparency", SV_VIEW_DELAY_TRANSPARENCY, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Sorted Blended Transparency", SV_VIEW_SORT_TRANSPARENCY, SV_RADIO_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Edit Background Color...", SV_VIEW_BKG_COLOR, SV_PUSH_BUTTON, nullptr, nullptr},
};

const SvButton kSelectionButtons[] = {
    {"Single Selection", SV_SEL_SINGLE_SELECT, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Toggle Selection", SV_SEL_TOGGLE_SELECT, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Shift Selection", SV_SEL_SHIFT_SELECT, SV_RADIO_BUTTON, nullptr, nullptr},
};

// Unlike most other menus, the editor entries are plain push buttons with no shortcuts.
const SvButton kEditorButtons[] = {
    {"Material Editor...", SV_EDITOR_MATERIAL, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Color Editor...", SV_EDITOR_COLOR, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Transform Sliders...", SV_EDITOR_TRANSFORM, SV_PUSH_BUTTON, nullptr, nullptr},
    {"qvGraphViewer...", SV_EDITOR_GRAPHVIEWER, SV_PUSH_BUTTON, nullptr, nullptr},
};

// Eight radio entries, ending with "None" (SV_MANIP_NONE), then a separate Replace toggle.
const SvButton kManipButtons[] = {
    {"Transformer", SV_MANIP_TRANSFORMER, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Trackball", SV_MANIP_TRACKBALL, SV_RADIO_BUTTON, nullptr, nullptr},
    {"HandleBox", SV_MANIP_HANDLEBOX, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Jack", SV_MANIP_JACK, SV_RADIO_BUTTON, nullptr, nullptr},
    {"Centerball", SV_MANIP_CENTERBALL, SV_RADIO_BUTTON, nullptr, nullptr},
    {"TransformBox", SV_MANIP_XFBOX, SV_RADIO_BUTTON, nullptr, nullptr},
    {"TabBox", SV_MANIP_TABBOX, SV_RADIO_BUTTON, nullptr, nullptr},
    {"None", SV_MANIP_NONE, SV_RADIO_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Replace", SV_MANIP_REPLACE_ALL, SV_TOGGLE_BUTTON, nullptr, nullptr},
};

// This table ends with a separator, unlike the others.
const SvButton kLightButtons[] = {
    {"Create Dir Light", SV_LIGHT_ADD_DIRECTIONAL, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Create Point Light", SV_LIGHT_ADD_POINT, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Create Spot Light", SV_LIGHT_ADD_SPOT, SV_PUSH_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Ambient Lighting...", SV_LIGHT_AMBIENT_EDIT, SV_PUSH_BUTTON, nullptr, nullptr},
    kSeparator,
    {"Turn all ON", SV_LIGHT_TURN_ON, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Turn all OFF", SV_LIGHT_TURN_OFF, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Show all Icons", SV_LIGHT_SHOW_ALL, SV_PUSH_BUTTON, nullptr, nullptr},
    {"Hide all Icons", SV_LIGHT_HIDE_ALL, SV_PUSH_BUTTON, nullptr, nullptr},
    kSeparator,
};

// Takes the array by reference, so N is deduced at compile time and a pointer will not compile.
// Each count in kMenus therefore matches its table, e.g. kSelectionButtons gives 3.
template <int N> constexpr int countOf(const SvButton (&)[N]) { return N; }

// Menu-bar order. Each entry pairs a title and menu id with its button table and count.
const SvMenu kMenus[] = {
    {"File", SV_FILE, kFileButtons, countOf(kFileButtons)},
    {"Edit", SV_EDIT, kEditButtons, countOf(kEditButtons)},
    {"Viewing", SV_VIEW, kViewButtons, countOf(kViewButtons)},
    {"Selection", SV_SELECTION, kSelectionButtons, countOf(kSelectionButtons)},
    {"Editors", SV_EDITOR, kEditorButtons, countOf(kEditorButtons)},
    {"Manips", SV_MANIP, kManipButtons, countOf(kManipButtons)},
    {"Lights", SV_LIGHT, kLightButtons, countOf(kLightButtons)},
};

} // namespace

// Sets count to the number of menus and returns static storage that lives as long as the program
// and must not be freed.
const SvMenu *svMenus(int &count)
{
    // Seven entries divided by one entry's size gives 7.
    count = sizeof(kMenus) / sizeof(kMenus[0]);
    return kMenus;
}

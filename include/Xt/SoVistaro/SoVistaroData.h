// The scene viewer's menu table: one record per command number (0 to 59),
// and the description of the menus built from it.
#ifndef SO_VISTARO_DATA_H
#define SO_VISTARO_DATA_H

#include <X11/Intrinsic.h>

class SoVistaro;

// Command numbers; a menu's own number is that of its cascade.
enum SvCommand {
    SV_FILE = 0,
    SV_FILE_ABOUT = 1,
    SV_FILE_OPEN = 2,
    SV_FILE_IMPORT = 3,
    SV_FILE_NEW = 4,
    SV_FILE_SAVE = 5,
    SV_FILE_SAVE_AS = 6,
    SV_FILE_SAVE_ENV = 7,
    SV_FILE_READ_ENV = 8,
    SV_FILE_PRINT = 9,
    SV_FILE_QUIT = 10,
    SV_EDIT = 11,
    SV_EDIT_PICK_PARENT = 12,
    SV_EDIT_PICK_ALL = 13,
    SV_EDIT_CUT = 14,
    SV_EDIT_COPY = 15,
    SV_EDIT_PASTE = 16,
    SV_EDIT_DELETE = 17,
    SV_VIEW = 18,
    SV_VIEW_PICK = 19,
    SV_VIEW_EXAMINER = 20,
    SV_VIEW_FLY = 21,
    SV_VIEW_WALK = 22,
    SV_VIEW_PLANE = 23,
    SV_VIEW_SELECTION = 24,
    SV_VIEW_FOG = 25,
    SV_VIEW_ANTIALIASING = 26,
    SV_VIEW_SCREEN_TRANSPARENCY = 27,
    SV_VIEW_BLEND_TRANSPARENCY = 28,
    SV_VIEW_DELAY_TRANSPARENCY = 29,
    SV_VIEW_SORT_TRANSPARENCY = 30,
    SV_VIEW_BKG_COLOR = 31,
    SV_EDITOR = 32,
    SV_EDITOR_GRAPHVIEWER = 33,
    SV_EDITOR_TRANSFORM = 34,
    SV_EDITOR_MATERIAL = 35,
    SV_EDITOR_COLOR = 36,
    SV_MANIP = 37,
    SV_MANIP_TRANSFORMER = 38,
    SV_MANIP_HANDLEBOX = 39,
    SV_MANIP_TRACKBALL = 40,
    SV_MANIP_JACK = 41,
    SV_MANIP_CENTERBALL = 42,
    SV_MANIP_XFBOX = 43,
    SV_MANIP_TABBOX = 44,
    SV_MANIP_NONE = 45,
    SV_MANIP_REPLACE_ALL = 46,
    SV_LIGHT = 47,
    SV_LIGHT_ADD_DIRECTIONAL = 48,
    SV_LIGHT_ADD_POINT = 49,
    SV_LIGHT_ADD_SPOT = 50,
    SV_LIGHT_AMBIENT_EDIT = 51,
    SV_LIGHT_TURN_ON = 52,
    SV_LIGHT_TURN_OFF = 53,
    SV_LIGHT_SHOW_ALL = 54,
    SV_LIGHT_HIDE_ALL = 55,
    SV_SELECTION = 56,
    SV_SEL_SINGLE_SELECT = 57,
    SV_SEL_TOGGLE_SELECT = 58,
    SV_SEL_SHIFT_SELECT = 59,
    SV_MENU_NUM = 60
};

// What a menu entry's callbacks receive.
struct SoVistaroData {
    int id = 0;
    SoVistaro *classPt = nullptr;
    Widget widget = nullptr; // the entry (for a menu: its cascade button)
};

enum SvButtonKind { SV_SEPARATOR = 0, SV_PUSH_BUTTON, SV_TOGGLE_BUTTON, SV_RADIO_BUTTON };

struct SvButton {
    const char *label; // none for a separator
    int id;            // -1 for a separator
    SvButtonKind kind;
    const char *accelerator;     // translation syntax, or none
    const char *acceleratorText; // as shown, or none
};

struct SvMenu {
    const char *name;
    int id;
    const SvButton *buttons;
    int buttonCount;
};

// The seven menus, in the order of the menu bar.
const SvMenu *svMenus(int &count);

#endif

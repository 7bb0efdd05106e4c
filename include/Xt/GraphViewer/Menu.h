// The graph viewer's menu bar: six pulldowns of push buttons, each with an
// action code, an accelerator and the accelerator's text. The tables are
// constant; every viewer builds its own copy holding its widgets.
#ifndef QV_GRAPH_VIEWER_MENU_H
#define QV_GRAPH_VIEWER_MENU_H

#include <X11/Intrinsic.h>

class GraphViewer;

struct MenuButtonInfo {
    enum Kind { SEPARATOR = 0, PUSH = 1, TOGGLE = 2 };
    const char *label;
    int action;
    int kind;
    const char *accelerator;
    const char *acceleratorText;
    // Filled when a viewer builds its menus.
    GraphViewer *viewer;
    Widget widget;
};

struct MenuPullInfo {
    const char *title;
    int id;
    MenuButtonInfo *buttons;
    int numButtons;
    // Filled when a viewer builds its menus.
    GraphViewer *viewer;
};

class Menu {
  public:
    // Action codes of the menu entries and of a plain left-button press.
    enum Action {
        GRAPH_UPDATE = 1,
        EDIT_CUT = 3,
        EDIT_COPY = 4,
        EDIT_PASTE = 5,
        EDIT_PASTE_REFERENCE = 6,
        EDIT_DUPLICATE = 7,
        EDIT_DUPLICATE_REFERENCE = 8,
        EDIT_DELETE = 9,
        SELECT_LEFT_SIBLING = 11,
        SELECT_RIGHT_SIBLING = 12,
        SELECT_PARENT = 13,
        SELECT_FIRST_CHILD = 14,
        GROUP_OPEN = 16,
        GROUP_OPEN_ALL = 17,
        GROUP_CLOSE = 18,
        GROUP_TOGGLE = 19,
        INST_TOGGLE = 21,
        INST_SWAP = 22,
        NODE_CREATE = 24,
        NODE_EDIT_FIELDS = 25,
        MOUSE_PRESS = 26
    };
    enum MenuId { GRAPH_MENU = 0, EDIT_MENU = 1, SELECT_MENU = 2, GROUP_MENU = 3, INST_MENU = 4, NODE_MENU = 5 };

    static const int numPulls = 6;
    // The pulldowns in menu-bar order; buttons point into constant tables.
    static const MenuPullInfo pullInfos[numPulls];
};

#endif

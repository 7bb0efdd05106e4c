/*
 * Declares the graph viewer's menu bar as data: one static array of push-button entries for each
 * pull-down menu, plus the pullInfos table that links each menu title and id to its array and
 * count. Each entry pairs an action id with an Xt accelerator translation and the text shown for
 * that accelerator.
 */
#include <Xt/GraphViewer/Menu.h>

namespace {

// Fills a MenuButtonInfo for a push button; its last two members are left null.
#define QV_PUSH(label, action, accelerator, text)                                                  \
    {                                                                                              \
        label, action, MenuButtonInfo::PUSH, accelerator, text, nullptr, nullptr                   \
    }

MenuButtonInfo graphButtons[] = {
    QV_PUSH("Update", Menu::GRAPH_UPDATE, "Alt <Key> u", "Alt+u"),
};

MenuButtonInfo editButtons[] = {
    QV_PUSH("Cut", Menu::EDIT_CUT, "Alt <Key> x", "Alt+x"),
    QV_PUSH("Copy", Menu::EDIT_COPY, "Alt <Key> c", "Alt+c"),
    QV_PUSH("Paste", Menu::EDIT_PASTE, "Alt <Key> v", "Alt+v"),
    QV_PUSH("Paste Reference", Menu::EDIT_PASTE_REFERENCE, "Alt Shift <Key> v", "Alt+V"),
    QV_PUSH("Duplicate", Menu::EDIT_DUPLICATE, "Alt <Key> d", "Alt+d"),
    QV_PUSH("Duplicate by Reference", Menu::EDIT_DUPLICATE_REFERENCE, "Alt Shift <Key> d", "Alt+D"),
    QV_PUSH("Delete", Menu::EDIT_DELETE, "<Key> BackSpace", "BackSpace"),
};

// These four use bare arrow keys with no modifier, and Delete above uses a bare BackSpace.
MenuButtonInfo selectButtons[] = {
    QV_PUSH("Left Sibling", Menu::SELECT_LEFT_SIBLING, "<Key> Left", "Left Arrow"),
    QV_PUSH("Right Sibling", Menu::SELECT_RIGHT_SIBLING, "<Key> Right", "Right Arrow"),
    QV_PUSH("Parent", Menu::SELECT_PARENT, "<Key> Up", "Up Arrow"),
    QV_PUSH("First Child", Menu::SELECT_FIRST_CHILD, "<Key> Down", "Down Arrow"),
};

MenuButtonInfo groupButtons[] = {
    QV_PUSH("Open", Menu::GROUP_OPEN, "Alt <Key> o", "Alt+o"),
    QV_PUSH("Open All", Menu::GROUP_OPEN_ALL, "Alt Shift <Key> o", "Alt+O"),
    QV_PUSH("Close", Menu::GROUP_CLOSE, "Alt <Key> k", "Alt+k"),
    QV_PUSH("Toggle", Menu::GROUP_TOGGLE, "Alt <Key> t", "Alt+t"),
};

MenuButtonInfo instButtons[] = {
    QV_PUSH("Toggle", Menu::INST_TOGGLE, "Alt <Key> i", "Alt+i"),
    QV_PUSH("Swap", Menu::INST_SWAP, "Alt <Key> w", "Alt+w"),
};

MenuButtonInfo nodeButtons[] = {
    QV_PUSH("Create", Menu::NODE_CREATE, "Alt <Key> n", "Alt+n"),
    QV_PUSH("Edit Fields", Menu::NODE_EDIT_FIELDS, "Alt <Key> f", "Alt+f"),
};

#undef QV_PUSH

// Length of a button array, worked out at compile time, so each count follows its table when
// entries are added or removed.
template <size_t N> constexpr int count(const MenuButtonInfo (&)[N])
{
    return (int)N;
}

} // namespace

// Each pull entry carries its own menu id, and its trailing member is left null.
const MenuPullInfo Menu::pullInfos[Menu::numPulls] = {
    {"Graph", Menu::GRAPH_MENU, graphButtons, count(graphButtons), nullptr},
    {"Edit", Menu::EDIT_MENU, editButtons, count(editButtons), nullptr},
    {"Select", Menu::SELECT_MENU, selectButtons, count(selectButtons), nullptr},
    {"Group", Menu::GROUP_MENU, groupButtons, count(groupButtons), nullptr},
    {"Inst", Menu::INST_MENU, instButtons, count(instButtons), nullptr},
    {"Node", Menu::NODE_MENU, nodeButtons, count(nodeButtons), nullptr},
};

/*
 * Acts as a user on the display through the XTest extension: it fakes pointer clicks and key
 * presses, pausing after each so the program under test can react. It also walks the window tree
 * to find posted menus and mapped windows by title. menu combines these: it notes the menus
 * already posted, clicks, waits for a new one, types the keys and waits for that menu to go away.
 * The display is closed when the user goes, when one was opened.
 */
#include "XTestUser.h"

#include "ProgramWindow.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace {

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

Window topLevelWindowOf(Display *d, Window w)
{
    // Climbs parents until the parent is the root, giving the window directly under the root; a
    // failed query answers the window reached so far.
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return w;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == None)
            return w;
        w = parent;
    }
}

XTestUser::XTestUser() : display(openTestDisplay()) {}

XTestUser::~XTestUser()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

void XTestUser::click(Window window, int x, int y)
{
    // Raising the top-level window makes the click land on it rather than on a covering window;
    // XSync finishes the raise before the pointer moves.
    XRaiseWindow(display, topLevelWindowOf(display, window));
    XSync(display, False);
    int rx, ry;
    Window child;
    // The fake motion needs root coordinates, so the window-relative point is translated first.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    // The release follows the press after 50 ms.
    XTestFakeButtonEvent(display, 1, False, 50);
    XFlush(display);
    pause(400);
}

void XTestUser::key(KeySym sym)
{
    // The keysym is mapped to this display's keycode, then pressed and released.
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
    pause(300);
}

// Mapped windows no window manager handles: posted menus (ours and those
// of other programs on the display).
std::set<Window> XTestUser::postedMenus()
{
    std::set<Window> menus;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.override_redirect &&
                a.map_state == IsViewable)
                menus.insert(children[i]);
        }
        if (children != nullptr)
            XFree(children);
    }
    return menus;
}

bool XTestUser::menu(Window window, int x, int y, std::initializer_list<KeySym> keys, std::string &why)
{
    const std::set<Window> before = postedMenus();
    click(window, x, y);
    Window posted = None;
    // Up to 200 checks 50 ms apart, about ten seconds; of several new menus the last one in set
    // order is kept.
    for (int i = 0; i < 200 && posted == None; ++i) {
        for (Window w : postedMenus())
            if (before.count(w) == 0)
                posted = w;
        if (posted == None)
            pause(50);
    }
    if (posted == None) {
        why = "the menu did not show";
        return false;
    }
    for (KeySym k : keys)
        key(k);
    // Success once the menu is no longer mapped and viewable, checked for about ten more seconds.
    for (int i = 0; i < 200; ++i) {
        if (postedMenus().count(posted) == 0)
            return true;
        pause(50);
    }
    why = "the menu stayed";
    return false;
}

bool XTestUser::shows(const std::string &title, double seconds)
{
    for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < end;) {
        if (findTitle(DefaultRootWindow(display), title))
            return true;
        pause(100);
    }
    return false;
}

// Depth-first search: a window matches only with the exact title and when viewable, and an
// unmapped match still has its children searched.
bool XTestUser::findTitle(Window w, const std::string &title)
{
    char *name = nullptr;
    if (XFetchName(display, w, &name) && name != nullptr) {
        const bool match = title == name;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable)
            return true;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(display, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = findTitle(children[i], title);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

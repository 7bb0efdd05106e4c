// A user at another program's window, through the X server's test
// extension: the pointer, the keyboard and the program's menus. Other
// tests may show windows and menus on the same display at the same time,
// so the window is raised before each click and a menu is told from
// theirs by its window, not by a count.
#ifndef QV_XTEST_USER_H
#define QV_XTEST_USER_H

#include <X11/Xlib.h>

#include <initializer_list>
#include <set>
#include <string>

// The top-level window (a child of the root) that holds w.
Window topLevelWindowOf(Display *display, Window w);

class XTestUser {
  public:
    XTestUser();
    ~XTestUser();
    XTestUser(const XTestUser &) = delete;
    XTestUser &operator=(const XTestUser &) = delete;

    bool ok() const { return display != nullptr; }
    Display *getDisplay() const { return display; }

    // A left click at (x, y) of the window, raised first.
    void click(Window window, int x, int y);
    void key(KeySym sym);
    // Posts the menu whose title is at (x, y) of the window's menu bar,
    // types the keys once it shows, and waits for it to go. FALSE, with
    // why, when it did not show or did not go.
    bool menu(Window window, int x, int y, std::initializer_list<KeySym> keys, std::string &why);
    // Whether a window of this title shows on the display.
    bool shows(const std::string &title, double seconds);

  private:
    std::set<Window> postedMenus();
    bool findTitle(Window w, const std::string &title);

    Display *display = nullptr;
};

#endif

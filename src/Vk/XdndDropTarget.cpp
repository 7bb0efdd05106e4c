/*
 * Makes widgets drop sites for the XDND protocol. Sites are grouped by their shell, and each shell
 * gets one event handler that reads the protocol's client messages: Enter records the source and
 * its offered types, Position finds the site under the pointer and answers with a status, and Drop
 * asks the source for the selection in the chosen type. When the data arrives, selectionCB passes
 * it to the site's callback and reports Finished. The shell's XdndAware property is written when a
 * site is added and again on each map, and it is deleted when the shell's last site goes. Helpers
 * split a text/uri-list and turn file URIs into local paths.
 */
#include <Vk/XdndDropTarget.h>

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace {

// One registered drop site: its widget, the types it takes in order of preference, and the
// callback that receives the data.
struct Site {
    Widget widget;
    std::vector<Atom> types;
    XdndDropTarget::DropCB *callback;
    void *userData;
};

// One record for each shell that has sites: the target window, and the
// drag in progress over it.
struct TargetShell {
    // The drag state below is reset on Enter, Leave and Drop, so a drop can only use what the
    // latest Position chose.
    Widget shell = nullptr;
    std::vector<Site> sites;
    Window source = None;
    // The source's protocol version, from the high byte of Enter's second word.
    int version = 0;
    std::vector<Atom> offered;
    Widget over = nullptr; // the site under the pointer
    Atom type = None;      // the type it would take
};
// Heap records owned by this list; remove deletes a record when its last site goes.
std::vector<TargetShell *> targetShells;

// What selectionCB needs to send Finished; allocated per drop and deleted by whoever sends
// Finished.
struct Transfer {
    Window source;
    Window target;
    int version;
};

Atom atom(Display *d, const char *name) { return XInternAtom(d, name, False); }

// Climbs to the nearest shell ancestor; a shell returns itself, and a widget with no shell gives
// null.
Widget shellOf(Widget w)
{
    while (w != nullptr && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

TargetShell *targetShellOf(Widget shell)
{
    for (TargetShell *s : targetShells)
        if (s->shell == shell)
            return s;
    return nullptr;
}

// The returned pointer points into a sites vector, so it is valid only until that vector changes.
const Site *siteOf(Widget w)
{
    for (TargetShell *s : targetShells)
        for (const Site &site : s->sites)
            if (site.widget == w)
                return &site;
    return nullptr;
}

// Sends a 32-bit ClientMessage of five longs with an empty event mask, so it goes to the client
// that created the target window; the flush sends it at once rather than at the next event wait.
void send(Display *d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

void sendFinished(Display *d, const Transfer &t, bool accepted)
{
    // Versions before 5 know only the first word.
    send(d, t.source, atom(d, "XdndFinished"), (long)t.target, t.version >= 5 && accepted ? 1 : 0,
         t.version >= 5 && accepted ? (long)atom(d, "XdndActionCopy") : None, 0, 0);
}

// The site under root point x, y.
const Site *siteAt(TargetShell *s, int x, int y)
{
    // Sites are tried in registration order, so where they overlap the earliest one wins;
    // unrealized, unmanaged or insensitive sites are skipped.
    for (const Site &site : s->sites) {
        Widget w = site.widget;
        if (!XtIsRealized(w) || !XtIsManaged(w) || !XtIsSensitive(w))
            continue;
        int wx = 0, wy = 0;
        Window child = None;
        // Converts root coordinates into the site's window coordinates; the point is inside when
        // it falls within the core width and height.
        if (!XTranslateCoordinates(XtDisplay(w), RootWindowOfScreen(XtScreen(w)), XtWindow(w), x,
                                   y, &wx, &wy, &child))
            continue;
        if (wx >= 0 && wy >= 0 && wx < (int)w->core.width && wy < (int)w->core.height)
            return &site;
    }
    return nullptr;
}

std::vector<Atom> offeredTypes(Display *d, const XClientMessageEvent &enter)
{
    std::vector<Atom> types;
    // Bit 0 means the source lists its types in its XdndTypeList property, read here up to 1024
    // atoms; otherwise up to three types sit in words 2 to 4, and None marks unused slots.
    if (enter.data.l[1] & 1) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, (Window)enter.data.l[0], atom(d, "XdndTypeList"), 0, 1024,
                               False, XA_ATOM, &actual, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            // A property of another type or format is ignored, leaving no offered types.
            if (actual == XA_ATOM && format == 32)
                types.assign((Atom *)data, (Atom *)data + count);
            XFree(data);
        }
    } else {
        for (int i = 2; i < 5; ++i)
            if (enter.data.l[i] != None)
                types.push_back((Atom)enter.data.l[i]);
    }
    return types;
}

// The site's preference decides, not the source's order. With site types uri-list, then plain
// text, and offered plain text, then uri-list, the result is uri-list.
Atom typeFor(const Site &site, const std::vector<Atom> &offered)
{
    for (Atom a : site.types)
        if (std::find(offered.begin(), offered.end(), a) != offered.end())
            return a;
    return None;
}

void selectionCB(Widget w, XtPointer client, Atom *, Atom *type, XtPointer value,
                 unsigned long *length, int *format)
{
    Transfer *t = (Transfer *)client;
    Display *d = XtDisplay(w);
    bool taken = false;
    const Site *site = siteOf(w);
    // The callback runs only on a real conversion; its result decides whether Finished reports
    // acceptance.
    if (site != nullptr && value != nullptr && *type != XT_CONVERT_FAIL && *type != None) {
        // The callback may end the registration: a copy of the site.
        const Site call = *site;
        taken = call.callback(call.userData, w, *type, value, (size_t)*length, *format);
    }
    if (value != nullptr)
        XtFree((char *)value);
    sendFinished(d, *t, taken);
    // With no data, the user hears a bell as well as the refusal sent above.
    if (value == nullptr)
        XBell(d, 0);
    delete t;
}

void shellEventCB(Widget shell, XtPointer client, XEvent *event, Boolean *)
{
    TargetShell *s = (TargetShell *)client;
    // Mapping gives the shell a window, which may be new, so XdndAware is written again.
    if (event->type == MapNotify) {
        XdndDropTarget::announce(shell);
        return;
    }
    if (event->type != ClientMessage)
        return;
    Display *d = XtDisplay(shell);
    const XClientMessageEvent &m = event->xclient;
    const Atom kind = m.message_type;
    if (kind == atom(d, "XdndEnter")) {
        s->source = (Window)m.data.l[0];
        // For example, a second word of 0x05000001 gives version 5, with bit 0 set for the
        // type-list property.
        s->version = (int)((unsigned long)m.data.l[1] >> 24);
        s->offered = offeredTypes(d, m);
        s->over = nullptr;
        s->type = None;
    } else if (kind == atom(d, "XdndPosition")) {
        s->source = (Window)m.data.l[0];
        // The root position is packed as x in the high 16 bits and y in the low 16: 0x00640032
        // gives x 100, y 50.
        const int x = (int)((m.data.l[2] >> 16) & 0xffff);
        const int y = (int)(m.data.l[2] & 0xffff);
        const Site *site = siteAt(s, x, y);
        s->over = site != nullptr ? site->widget : nullptr;
        s->type = site != nullptr ? typeFor(*site, s->offered) : None;
        const bool accept = s->type != None;
        // Positions are wanted throughout: sites may be small.
        send(d, s->source, atom(d, "XdndStatus"), (long)XtWindow(shell), (accept ? 1 : 0) | 2, 0,
             0, accept ? (long)atom(d, "XdndActionCopy") : None);
    } else if (kind == atom(d, "XdndLeave")) {
        s->source = None;
        s->offered.clear();
        s->over = nullptr;
        s->type = None;
    } else if (kind == atom(d, "XdndDrop")) {
        // The drop message's first word names the source window that receives Finished.
        Transfer *t = new Transfer{(Window)m.data.l[0], XtWindow(shell), s->version};
        Widget over = s->over;
        const Atom type = s->type;
        s->source = None;
        s->offered.clear();
        s->over = nullptr;
        s->type = None;
        // Nothing was accepted at the last Position, so the drop is refused at once.
        if (over == nullptr || type == None) {
            sendFinished(d, *t, false);
            delete t;
            return;
        }
        // Version 1 and later put the drop's timestamp in word 2; it is used to ask for the
        // selection.
        const Time time = t->version >= 1 ? (Time)m.data.l[2] : CurrentTime;
        XtGetSelectionValue(over, atom(d, "XdndSelection"), type, selectionCB, (XtPointer)t, time);
    }
}

// A site whose widget is destroyed is unregistered, so no record keeps a dead widget.
void siteDestroyedCB(Widget w, XtPointer, XtPointer) { XdndDropTarget::remove(w); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLocalHost(const std::string &host)
{
    if (host.empty() || host == "localhost")
        return true;
    // One byte is kept back so the zeroed last byte still ends the name if gethostname truncates
    // it; a failing call counts as not local.
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0)
        return false;
    return host == name;
}

} // namespace

void XdndDropTarget::add(Widget w, const std::vector<Atom> &types, DropCB *callback,
                         void *userData)
{
    Widget shell = shellOf(w);
    // Needs a widget inside a shell and a callback; otherwise nothing is registered.
    if (w == nullptr || shell == nullptr || callback == nullptr)
        return;
    TargetShell *s = targetShellOf(shell);
    if (s == nullptr) {
        s = new TargetShell;
        s->shell = shell;
        targetShells.push_back(s);
        // The nonmaskable flag is True because ClientMessage events carry no event mask and reach
        // only handlers that ask for nonmaskable events; StructureNotify brings the MapNotify.
        XtAddEventHandler(shell, StructureNotifyMask, True, shellEventCB, s);
    }
    // Adding a widget again only replaces its types, callback and user data, with no second
    // destroy callback.
    for (Site &site : s->sites)
        if (site.widget == w) {
            site.types = types;
            site.callback = callback;
            site.userData = userData;
            return;
        }
    s->sites.push_back(Site{w, types, callback, userData});
    XtAddCallback(w, XtNdestroyCallback, siteDestroyedCB, nullptr);
    // Writes XdndAware at once if the shell is already realized; otherwise its MapNotify does.
    announce(w);
}

void XdndDropTarget::add(Widget w, const std::vector<const char *> &typeNames,
                         DropCB *callback, void *userData)
{
    if (w == nullptr)
        return;
    std::vector<Atom> types;
    for (const char *name : typeNames)
        types.push_back(atom(XtDisplay(w), name));
    add(w, types, callback, userData);
}

void XdndDropTarget::remove(Widget w)
{
    for (size_t i = 0; i < targetShells.size(); ++i) {
        TargetShell *s = targetShells[i];
        const size_t before = s->sites.size();
        s->sites.erase(std::remove_if(s->sites.begin(), s->sites.end(),
                                      [w](const Site &site) { return site.widget == w; }),
                       s->sites.end());
        // Shells without this widget are left as they are.
        if (s->sites.size() == before)
            continue;
        // During destruction, Xt is already running the callback list, so only a live widget has
        // it removed.
        if (!w->core.being_destroyed)
            XtRemoveCallback(w, XtNdestroyCallback, siteDestroyedCB, nullptr);
        // A drop pending over the removed site is cancelled, so a later Drop answers with a
        // refusal.
        if (s->over == w) {
            s->over = nullptr;
            s->type = None;
        }
        if (!s->sites.empty())
            continue;
        // A shell being destroyed takes its handler and window with it; a live one loses the
        // handler and its XdndAware property.
        if (!s->shell->core.being_destroyed) {
            XtRemoveEventHandler(s->shell, StructureNotifyMask, True, shellEventCB, s);
            if (XtIsRealized(s->shell))
                XDeleteProperty(XtDisplay(s->shell), XtWindow(s->shell),
                                atom(XtDisplay(s->shell), "XdndAware"));
        }
        delete s;
        targetShells.erase(targetShells.begin() + (long)i);
        // Keeps i on the next record after the erase; when i was 0 it wraps, and the loop's
        // increment brings it back to 0.
        --i;
    }
}

void XdndDropTarget::announce(Widget w)
{
    Widget shell = shellOf(w);
    // Only a realized shell that has sites is announced; the property holds the protocol version
    // as one atom.
    if (shell == nullptr || !XtIsRealized(shell) || targetShellOf(shell) == nullptr)
        return;
    Atom version = (Atom)kVersion;
    XChangeProperty(XtDisplay(shell), XtWindow(shell), atom(XtDisplay(shell), "XdndAware"),
                    XA_ATOM, 32, PropModeReplace, (unsigned char *)&version, 1);
}

std::vector<std::string> XdndDropTarget::uriListItems(const char *data, size_t length)
{
    std::vector<std::string> items;
    if (data == nullptr)
        return items;
    // strnlen stops at the first NUL within length, so trailing padding is dropped.
    std::string text(data, strnlen(data, length));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            items.push_back(line);
    }
    return items;
}

bool XdndDropTarget::isUri(const std::string &text)
{
    size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    if (!isalpha((unsigned char)text[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = (unsigned char)text[i];
        if (!isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string XdndDropTarget::localPathOfUri(const std::string &text)
{
    std::string uri = text;
    // Trailing spaces and tabs are trimmed; a non-file URI yields an empty path.
    while (!uri.empty() && (uri.back() == ' ' || uri.back() == '\t'))
        uri.pop_back();
    if (uri.compare(0, 5, "file:") != 0)
        return "";
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return "";
        if (!isLocalHost(rest.substr(2, slash - 2)))
            return "";
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return "";
    // Query and fragment are no part of a file's name.
    size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.erase(end);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int high, low;
        // Percent escapes decode only when two hex digits follow, so a stray % stays literal. For
        // example, /tmp/a%20b becomes /tmp/a b.
        if (rest[i] == '%' && i + 2 < rest.size() && (high = hexValue(rest[i + 1])) >= 0 &&
            (low = hexValue(rest[i + 2])) >= 0) {
            char c = (char)(high * 16 + low);
            // An escaped NUL rejects the whole path, since no file name can hold it.
            if (c == '\0')
                return "";
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

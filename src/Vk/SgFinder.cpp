/*
 * Implements a Motif form subclass made of a drop pocket, a text entry and an arrow that pops up a
 * history menu. Typing Return, picking a history item or dropping a file each lead through
 * activate. There the text is put at the head of the history before activateCallback runs with the
 * source. Drops arrive through Motif on the pocket or through XDND on the whole widget; both
 * accept the same targets and go through SgFinderFileFromDropData. The history is an XtMalloc'd
 * array of XtNewString copies, newest first, owned by the widget and bounded by historyLimit, and
 * the menu is rebuilt after each change.
 */
#include <Vk/SgFinder.h>
#include <Vk/MotifDropTransfer.h>
#include <Vk/XdndDropTarget.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/ArrowB.h>
#include <Xm/DragDrop.h>
#include <Xm/DrawnB.h>
#include <Xm/FormP.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The finder's own instance fields, after the form's. history holds history_count strings, newest
// first. pocket_gc comes from XtGetGC and is released in Destroy.
struct SgFinderPart {
    XtCallbackList activate_callback;
    int history_limit;
    Widget pocket;
    Widget text;
    Widget arrow;
    Widget menu;
    char **history;
    int history_count;
    GC pocket_gc;
};

// The parts follow the superclass chain in order, since Xt reads each part at its offset within
// the record.
struct SgFinderRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    XmBulletinBoardPart bulletin_board;
    XmFormPart form;
    SgFinderPart finder;
};
typedef SgFinderRec *SgFinderWidget;

struct SgFinderClassPart {
    XtPointer extension;
};

// The class record chain, ending in the finder's part.
struct SgFinderClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    XmBulletinBoardClassPart bulletin_board_class;
    XmFormClassPart form_class;
    SgFinderClassPart finder_class;
};

void Initialize(Widget request, Widget created, ArgList, Cardinal *);
void Destroy(Widget w);
void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes);
Boolean SetValues(Widget old, Widget request, Widget changed, ArgList, Cardinal *);

// activateCallback, and historyLimit with a default of 10 entries.
XtResource resources[] = {
    {(String)XmNactivateCallback, (String)XmCCallback, (String)XmRCallback,
     sizeof(XtCallbackList), XtOffsetOf(SgFinderRec, finder.activate_callback),
     (String)XmRImmediate, nullptr},
    {(String)SgNhistoryLimit, (String)SgCHistoryLimit, (String)XmRInt, sizeof(int),
     XtOffsetOf(SgFinderRec, finder.history_limit), (String)XmRImmediate, (XtPointer)10},
};

// A form subclass: Initialize, Realize, Destroy and SetValues are its own, the rest are inherited.
SgFinderClassRec sgFinderClassRec = {
    {
        // core
        (WidgetClass)&xmFormClassRec,  // superclass
        (String) "SgFinder",           // class_name
        sizeof(SgFinderRec),           // widget_size
        nullptr,                       // class_initialize
        nullptr,                       // class_part_initialize
        False,                         // class_inited
        Initialize,                    // initialize
        nullptr,                       // initialize_hook
        Realize,                       // realize
        nullptr,                       // actions
        0,                             // num_actions
        resources,                     // resources
        XtNumber(resources),           // num_resources
        NULLQUARK,                     // xrm_class
        True,                          // compress_motion
        XtExposeCompressMaximal,       // compress_exposure
        True,                          // compress_enterleave
        False,                         // visible_interest
        Destroy,                       // destroy
        XtInheritResize,               // resize
        XtInheritExpose,               // expose
        SetValues,                     // set_values
        nullptr,                       // set_values_hook
        XtInheritSetValuesAlmost,      // set_values_almost
        nullptr,                       // get_values_hook
        nullptr,                       // accept_focus
        XtVersion,                     // version
        nullptr,                       // callback_private
        XtInheritTranslations,         // tm_table
        XtInheritQueryGeometry,        // query_geometry
        nullptr,                       // display_accelerator
        nullptr,                       // extension
    },
    {
        // composite
        XtInheritGeometryManager, XtInheritChangeManaged, XtInheritInsertChild,
        XtInheritDeleteChild, nullptr,
    },
    {
        // constraint: the form's constraints, inherited
        nullptr, 0, sizeof(XmFormConstraintRec), nullptr, nullptr, nullptr, nullptr,
    },
    {
        // manager
        XtInheritTranslations, nullptr, 0, nullptr, 0, XmInheritParentProcess, nullptr,
    },
    {
        // bulletin board
        False, XmInheritGeoMatrixCreate, XmInheritFocusMovedProc, nullptr,
    },
    {
        // form
        nullptr,
    },
    {
        // finder
        nullptr,
    },
};

SgFinderWidget finderOf(Widget w)
{
    // Other widgets give null, so the public functions ignore them.
    if (w == nullptr || !XtIsSubclass(w, sgFinderWidgetClass))
        return nullptr;
    return (SgFinderWidget)w;
}

// ---- drop data ----

// ---- history ----

void clearHistory(SgFinderWidget f)
{
    // Frees every string and then the array.
    for (int i = 0; i < f->finder.history_count; ++i)
        XtFree(f->finder.history[i]);
    XtFree((char *)f->finder.history);
    f->finder.history = nullptr;
    f->finder.history_count = 0;
}

void historyItemCB(Widget item, XtPointer client, XtPointer call);

void rebuildHistoryMenu(SgFinderWidget f)
{
    Widget self = (Widget)f;
    // Created on first use with popup disabled, so only the arrow opens it.
    if (f->finder.menu == nullptr) {
        Arg args[1];
        XtSetArg(args[0], XmNpopupEnabled, XmPOPUP_DISABLED);
        f->finder.menu = XmCreatePopupMenu(self, (char *)"historyMenu", args, 1);
    }
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(f->finder.menu, XmNchildren, &children, XmNnumChildren, &n, NULL);
    // The children are copied first so the loop does not walk a list the destroys may change.
    std::vector<Widget> old(children, children + n);
    for (Widget w : old)
        XtDestroyWidget(w);
    for (int i = 0; i < f->finder.history_count; ++i) {
        XmString label = XmStringCreateLocalized(f->finder.history[i]);
        Widget item = XtVaCreateManagedWidget("historyItem", xmPushButtonWidgetClass,
                                              f->finder.menu, XmNlabelString, label,
                                              XmNuserData, (XtPointer)(long)i, NULL);
        XmStringFree(label);
        XtAddCallback(item, XmNactivateCallback, historyItemCB, f);
    }
    // The arrow is insensitive while the history is empty.
    XtSetSensitive(f->finder.arrow, f->finder.history_count > 0);
}

void addHistory(SgFinderWidget f, const char *name)
{
    if (name == nullptr || *name == '\0')
        return;
    std::vector<char *> items;
    // The new name goes first, and older entries follow in order. Copies of the name are dropped,
    // and so is every entry once the limit is reached. With limit 3, [a, b, c] plus d gives [d, a,
    // b]; [b, a, c] plus a gives [a, b, c].
    items.push_back(XtNewString(name));
    for (int i = 0; i < f->finder.history_count; ++i) {
        if (std::strcmp(f->finder.history[i], name) == 0 ||
            (int)items.size() >= f->finder.history_limit)
            XtFree(f->finder.history[i]);
        else
            items.push_back(f->finder.history[i]);
    }
    XtFree((char *)f->finder.history);
    f->finder.history = (char **)XtMalloc((Cardinal)(sizeof(char *) * items.size()));
    std::copy(items.begin(), items.end(), f->finder.history);
    f->finder.history_count = (int)items.size();
    rebuildHistoryMenu(f);
}

void trimHistory(SgFinderWidget f)
{
    // Drops the oldest entries, from the end.
    while (f->finder.history_count > f->finder.history_limit)
        XtFree(f->finder.history[--f->finder.history_count]);
    rebuildHistoryMenu(f);
}

// ---- activation ----

void setText(SgFinderWidget f, const char *text)
{
    // A null text clears the entry.
    XmTextFieldSetString(f->finder.text, (char *)(text != nullptr ? text : ""));
    // The insertion point goes to the end of the new text.
    XmTextFieldSetInsertionPosition(f->finder.text, XmTextFieldGetLastPosition(f->finder.text));
}

void activate(SgFinderWidget f, XEvent *event, int source)
{
    // The copy lives only through the callbacks, so they must not keep value.
    char *value = XmTextFieldGetString(f->finder.text);
    // The history is updated before the callbacks run.
    addHistory(f, value);
    SgFinderCallbackStruct cbs;
    cbs.reason = XmCR_ACTIVATE;
    cbs.event = event;
    cbs.source = source;
    cbs.value = value;
    XtCallCallbacks((Widget)f, XmNactivateCallback, &cbs);
    XtFree(value);
}

void textActivateCB(Widget, XtPointer client, XtPointer call)
{
    XmAnyCallbackStruct *cbs = (XmAnyCallbackStruct *)call;
    activate((SgFinderWidget)client, cbs != nullptr ? cbs->event : nullptr, SgFINDER_TYPED);
}

void historyItemCB(Widget item, XtPointer client, XtPointer call)
{
    SgFinderWidget f = (SgFinderWidget)client;
    XtPointer data = nullptr;
    XtVaGetValues(item, XmNuserData, &data, NULL);
    long i = (long)data;
    // An index the history no longer covers is ignored.
    if (i < 0 || i >= f->finder.history_count)
        return;
    char *name = XtNewString(f->finder.history[i]);
    setText(f, name);
    XtFree(name);
    XmAnyCallbackStruct *cbs = (XmAnyCallbackStruct *)call;
    activate(f, cbs != nullptr ? cbs->event : nullptr, SgFINDER_HISTORY);
}

void arrowActivateCB(Widget arrow, XtPointer client, XtPointer)
{
    SgFinderWidget f = (SgFinderWidget)client;
    if (f->finder.menu == nullptr || f->finder.history_count == 0)
        return;
    // The menu opens below the entry, at its left edge.
    Position x = 0, y = 0;
    // The bottom-left corner of the entry, in root coordinates.
    XtTranslateCoords(f->finder.text, 0, (Position)f->finder.text->core.height, &x, &y);
    // A made-up button press carries those coordinates to XmMenuPosition.
    XButtonPressedEvent place;
    std::memset(&place, 0, sizeof place);
    place.type = ButtonPress;
    place.display = XtDisplay(arrow);
    place.window = XtWindow(arrow);
    place.root = RootWindowOfScreen(XtScreen(arrow));
    place.x_root = x;
    place.y_root = y;
    XmMenuPosition(f->finder.menu, &place);
    XtManageChild(f->finder.menu);
}

// ---- the pocket ----

void drawPocketCB(Widget pocket, XtPointer client, XtPointer)
{
    SgFinderWidget f = (SgFinderWidget)client;
    if (!XtIsRealized(pocket) || f->finder.pocket_gc == nullptr)
        return;
    Display *d = XtDisplay(pocket);
    Window win = XtWindow(pocket);
    const int w = 16, h = 20, fold = 5;
    // A 16 by 20 page with a 5-pixel folded corner, centred in the pocket.
    const int x = ((int)pocket->core.width - w) / 2;
    const int y = ((int)pocket->core.height - h) / 2;
    XPoint page[] = {{(short)x, (short)y},
                     {(short)(x + w - fold), (short)y},
                     {(short)(x + w), (short)(y + fold)},
                     {(short)(x + w), (short)(y + h)},
                     {(short)x, (short)(y + h)},
                     {(short)x, (short)y}};
    XDrawLines(d, win, f->finder.pocket_gc, page, 6, CoordModeOrigin);
    XPoint corner[] = {{(short)(x + w - fold), (short)y},
                       {(short)(x + w - fold), (short)(y + fold)},
                       {(short)(x + w), (short)(y + fold)}};
    // The fold of the corner. When the entry holds text, three rules follow at y + 8, 11 and 14.
    XDrawLines(d, win, f->finder.pocket_gc, corner, 3, CoordModeOrigin);
    // A named file shows as a written page.
    if (XmTextFieldGetLastPosition(f->finder.text) > 0)
        for (int line = y + 8; line <= y + h - 4; line += 3)
            XDrawLine(d, win, f->finder.pocket_gc, x + 3, line, x + w - 3, line);
}

void textChangedCB(Widget, XtPointer client, XtPointer)
{
    SgFinderWidget f = (SgFinderWidget)client;
    // A zero-size area with exposures clears the whole window and sends an Expose, so drawPocketCB
    // redraws it.
    if (XtIsRealized(f->finder.pocket))
        XClearArea(XtDisplay(f->finder.pocket), XtWindow(f->finder.pocket), 0, 0, 0, 0, True);
}

// ---- drops ----

Atom atom(Display *d, const char *name)
{
    // Creates the atom when it does not exist yet.
    return XInternAtom(d, name, False);
}

// Targets in the order they are taken.
std::vector<Atom> preferredTargets(Display *d)
{
    return {atom(d, "text/uri-list"), atom(d, "FILE_NAME"), atom(d, "UTF8_STRING"),
            atom(d, "text/plain;charset=utf-8"), atom(d, "text/plain"), XA_STRING,
            atom(d, "COMPOUND_TEXT")};
}

Atom chooseTarget(Display *d, const Atom *offered, size_t n)
{
    // The first match in this order wins, whatever order the source offers; None when nothing
    // matches.
    for (Atom a : preferredTargets(d))
        for (size_t i = 0; i < n; ++i)
            if (offered[i] == a)
                return a;
    return None;
}

std::string fileOfSelection(Display *d, Atom type, XtPointer value, unsigned long length,
                            int format)
{
    // Only 8-bit data is read; anything else gives an empty name.
    if (value == nullptr || length == 0 || format != 8)
        return "";
    if (type == atom(d, "COMPOUND_TEXT")) {
        XTextProperty property;
        property.value = (unsigned char *)value;
        property.encoding = type;
        property.format = 8;
        property.nitems = length;
        char **list = nullptr;
        int count = 0;
        std::string file;
        // Converted to locale text, and only the first string is used. Results from Success up
        // also accept partly converted text.
        if (XmbTextPropertyToTextList(d, &property, &list, &count) >= Success && count > 0)
            file = SgFinderFileFromDropData(list[0], std::strlen(list[0]));
        if (list != nullptr)
            XFreeStringList(list);
        return file;
    }
    // Every other type is taken as raw bytes of the given length.
    return SgFinderFileFromDropData((const char *)value, length);
}

void takeDrop(SgFinderWidget f, const std::string &file)
{
    // The dropped file becomes the entry's text before activation.
    setText(f, file.c_str());
    activate(f, nullptr, SgFINDER_DROPPED);
}

// Motif drag and drop on the pocket.

void motifTransferCB(Widget transfer, XtPointer client, Atom *, Atom *type, XtPointer value,
                     unsigned long *length, int *format)
{
    SgFinderWidget f = (SgFinderWidget)client;
    std::string file = fileOfSelection(XtDisplay(transfer), *type, value, *length, *format);
    // The transferred value belongs to the receiver.
    if (value != nullptr)
        XtFree((char *)value);
    if (file.empty()) {
        // Data naming no file fails the transfer.
        XtVaSetValues(transfer, XmNtransferStatus, XmTRANSFER_FAILURE, NULL);
        return;
    }
    takeDrop(f, file);
}

void motifDropCB(Widget pocket, XtPointer, XtPointer call)
{
    // Drop procedures get no client data: the pocket holds its finder.
    XtPointer client = nullptr;
    XtVaGetValues(pocket, XmNuserData, &client, NULL);
    XmDropProcCallbackStruct *cb = (XmDropProcCallbackStruct *)call;
    Atom *exported = nullptr;
    Cardinal count = 0;
    XtVaGetValues(cb->dragContext, XmNexportTargets, &exported, XmNnumExportTargets, &count,
                  NULL);
    // None makes startMotifDropTransfer refuse the drop.
    Atom target = chooseTarget(XtDisplay(pocket), exported, count);
    startMotifDropTransfer(cb, target, client, motifTransferCB);
}

void registerMotifDropSite(SgFinderWidget f)
{
    std::vector<Atom> targets = preferredTargets(XtDisplay((Widget)f));
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNimportTargets, targets.data());
    ++n;
    XtSetArg(args[n], XmNnumImportTargets, (Cardinal)targets.size());
    ++n;
    // Only copy drops are accepted.
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY);
    ++n;
    XtSetArg(args[n], XmNdropProc, motifDropCB);
    ++n;
    XmDropSiteRegister(f->finder.pocket, args, n);
    // The drop procedure learns its finder from the pocket.
    XtVaSetValues(f->finder.pocket, XmNuserData, (XtPointer)f, NULL);
}

// XDND anywhere on the finder: the same types as the pocket.

bool xdndDropCB(void *, Widget w, Atom type, const void *data, size_t length, int format)
{
    std::string file = fileOfSelection(XtDisplay(w), type, (XtPointer)data, length, format);
    if (file.empty()) {
        // A bell when the data names no file.
        XBell(XtDisplay(w), 0);
        return false;
    }
    // w is the finder, as registered in Initialize.
    takeDrop((SgFinderWidget)w, file);
    return true;
}

// ---- widget methods ----

void Initialize(Widget, Widget created, ArgList, Cardinal *)
{
    SgFinderWidget f = (SgFinderWidget)created;
    f->finder.history = nullptr;
    f->finder.history_count = 0;
    f->finder.menu = nullptr;
    f->finder.pocket_gc = nullptr;
    // At least one entry is kept.
    if (f->finder.history_limit < 1)
        f->finder.history_limit = 1;

    // The pocket, 40 pixels wide, spans the left edge. The arrow, 24 wide, sits on the right, and
    // the entry fills the space between.
    f->finder.pocket = XtVaCreateManagedWidget(
        "dropPocket", xmDrawnButtonWidgetClass, created, XmNshadowType, XmSHADOW_IN,
        XmNpushButtonEnabled, False, XmNtraversalOn, False, XmNrecomputeSize, False,
        XmNwidth, 40, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM, NULL);
    f->finder.arrow = XtVaCreateManagedWidget(
        "historyBar", xmArrowButtonWidgetClass, created, XmNarrowDirection, XmARROW_DOWN,
        XmNwidth, 24, XmNrightAttachment, XmATTACH_FORM, XmNsensitive, False, NULL);
    f->finder.text = XtVaCreateManagedWidget(
        "zbText", xmTextFieldWidgetClass, created, XmNleftAttachment, XmATTACH_WIDGET,
        XmNleftWidget, f->finder.pocket, XmNleftOffset, 4, XmNrightAttachment,
        XmATTACH_WIDGET, XmNrightWidget, f->finder.arrow, XmNrightOffset, 2, NULL);

    // Entry and arrow sit in the middle of the finder's height.
    Dimension h = 0;
    XtVaGetValues(f->finder.text, XmNheight, &h, NULL);
    // Top at 50% moved up by half the entry's height: 30 pixels gives offset -15.
    const int half = -(int)h / 2;
    XtVaSetValues(f->finder.text, XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition, 50,
                  XmNtopOffset, half, NULL);
    // The arrow takes the entry's height and position.
    XtVaSetValues(f->finder.arrow, XmNheight, h, XmNtopAttachment, XmATTACH_POSITION,
                  XmNtopPosition, 50, XmNtopOffset, half, NULL);

    XtAddCallback(f->finder.text, XmNactivateCallback, textActivateCB, f);
    XtAddCallback(f->finder.text, XmNvalueChangedCallback, textChangedCB, f);
    XtAddCallback(f->finder.arrow, XmNactivateCallback, arrowActivateCB, f);
    XtAddCallback(f->finder.pocket, XmNexposeCallback, drawPocketCB, f);

    Pixel foreground = 0;
    XtVaGetValues(f->finder.pocket, XmNforeground, &foreground, NULL);
    XGCValues values;
    values.foreground = foreground;
    values.line_width = 1;
    // The pocket's foreground at width 1, from Xt's shared GCs.
    f->finder.pocket_gc = XtGetGC(f->finder.pocket, GCForeground | GCLineWidth, &values);

    registerMotifDropSite(f);
    // XDND covers the whole finder with the same targets as the pocket.
    XdndDropTarget::add(created, preferredTargets(XtDisplay(created)), xdndDropCB, nullptr);
}

void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes)
{
    // The form's realize creates the window before the finder is announced.
    xmFormClassRec.core_class.realize(w, mask, attributes);
    XdndDropTarget::announce(w);
}

void Destroy(Widget w)
{
    SgFinderWidget f = (SgFinderWidget)w;
    // Frees history and GC.
    clearHistory(f);
    if (f->finder.pocket_gc != nullptr)
        XtReleaseGC(w, f->finder.pocket_gc);
    f->finder.pocket_gc = nullptr;
}

Boolean SetValues(Widget old, Widget, Widget changed, ArgList, Cardinal *)
{
    SgFinderWidget o = (SgFinderWidget)old, f = (SgFinderWidget)changed;
    if (f->finder.history_limit < 1)
        f->finder.history_limit = 1;
    // A changed limit trims the oldest entries and rebuilds the menu.
    if (f->finder.history_limit != o->finder.history_limit)
        trimHistory(f);
    // Nothing needs a redisplay.
    return False;
}

} // namespace

WidgetClass sgFinderWidgetClass = (WidgetClass)&sgFinderClassRec;

Widget SgCreateFinder(Widget parent, const char *name, ArgList args, Cardinal count)
{
    // The finder is created unmanaged.
    return XtCreateWidget(name, sgFinderWidgetClass, parent, args, count);
}

char *SgFinderGetTextString(Widget w)
{
    SgFinderWidget f = finderOf(w);
    // A copy the caller frees with XtFree; null for other widgets.
    return f != nullptr ? XmTextFieldGetString(f->finder.text) : nullptr;
}

void SgFinderSetTextString(Widget w, const char *text)
{
    if (SgFinderWidget f = finderOf(w))
        setText(f, text);
}

void SgFinderAddHistoryItem(Widget w, const char *name)
{
    if (SgFinderWidget f = finderOf(w))
        addHistory(f, name);
}

int SgFinderGetHistoryCount(Widget w)
{
    SgFinderWidget f = finderOf(w);
    return f != nullptr ? f->finder.history_count : 0;
}

const char *SgFinderGetHistoryItem(Widget w, int i)
{
    SgFinderWidget f = finderOf(w);
    if (f == nullptr || i < 0 || i >= f->finder.history_count)
        return nullptr;
    // The widget owns the string; it stays valid until the history next changes.
    return f->finder.history[i];
}

std::string SgFinderFileFromDropData(const char *data, size_t length)
{
    // The first usable item wins: a file URI with a local path gives that path. Other URIs are
    // skipped, and plain text is returned as it is. Nothing usable gives an empty name.
    for (const std::string &item : XdndDropTarget::uriListItems(data, length)) {
        if (item.compare(0, 5, "file:") == 0) {
            std::string path = XdndDropTarget::localPathOfUri(item);
            if (!path.empty())
                return path;
            continue;
        }
        if (XdndDropTarget::isUri(item))
            continue;
        return item;
    }
    return "";
}

/*
 * Lists every node type that can be instantiated, grouped by kind and narrowed by the text typed
 * into a find field, and creates a node of the chosen type for a callback. The constructor
 * collects the types once into Private::entries, sorted by kind and then name, builds the window
 * and fills the list. Each edit of the field refills the list through fill, which rebuilds
 * Private::lines: for each list row, the index of an entry, or -1 for a kind's title. Selection,
 * the arrow-key action and creation all reach an entry through lines. The object deletes itself
 * when its form is destroyed, and the live flag keeps destroyCB and the destructor from both
 * tearing it down.
 */
#include <Xt/GraphViewer/NodeCreator.h>

#include <nodes/qvSuite.h>

#include <Inventor/SoLists.h>
#include <Inventor/SoType.h>
#include <Inventor/draggers/SoDragger.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLight.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoTransformation.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The kinds the list is grouped by, in the order shown.
const char *const kindNames[] = {"Groups",       "Shapes",        "Properties",
                                 "Transforms",   "Cameras",       "Lights",
                                 "Toolkit nodes", "Node kits",    "Manipulators",
                                 "Draggers",     "Other"};
// Kind values index kindNames and fix the order of the groups, since collect sorts by them and
// fill walks them from 0 up to KINDS, the count; the two lists must keep the same order and
// length.
enum Kind { GROUPS, SHAPES, PROPERTIES, TRANSFORMS, CAMERAS, LIGHTS, TOOLKIT, KITS, MANIPS, DRAGGERS, OTHER, KINDS };

// An empty tail always matches; a tail longer than s never does.
bool endsWith(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The first test that matches decides, so the order matters. Type names here carry no "So" prefix.
// Manipulators are caught by name before they can fall among the transforms or lights they derive
// from. Draggers are tested before kits because the library's draggers are node kits too. A type
// matched by nothing, neither derived from a tested class nor in the others list, counts as a
// property.
Kind kindOf(const SoType &type, const std::string &name)
{
    // compare on a substring clamps to the name's length, so names shorter than two characters
    // simply fail this test.
    if (name.compare(0, 2, "qv") == 0)
        return TOOLKIT;
    if (endsWith(name, "Manip"))
        return MANIPS;
    if (type.isDerivedFrom(SoDragger::getClassTypeId()))
        return DRAGGERS;
    if (type.isDerivedFrom(SoBaseKit::getClassTypeId()))
        return KITS;
    if (type.isDerivedFrom(SoCamera::getClassTypeId()))
        return CAMERAS;
    if (type.isDerivedFrom(SoLight::getClassTypeId()))
        return LIGHTS;
    if (type.isDerivedFrom(SoTransformation::getClassTypeId()))
        return TRANSFORMS;
    if (type.isDerivedFrom(SoGroup::getClassTypeId()))
        return GROUPS;
    if (type.isDerivedFrom(SoShape::getClassTypeId()))
        return SHAPES;
    static const char *const others[] = {"Info", "Label", "Callback", "EventCallback", "File",
                                         "WWWInline", "NodeKitListPart"};
    for (const char *other : others)
        if (name == other)
            return OTHER;
    return PROPERTIES;
}

// Takes a copy; each char is cast to unsigned char because tolower of a negative char is
// undefined.
std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

// One listed node type. collect builds the entries once and nothing changes them later, so fill
// and the callbacks refer to them by index.
struct Entry {
    SoType type;
    std::string name;
    std::string key; // lower case, for sorting and filtering
    Kind kind;
};

} // namespace

// live is true until teardown starts; whichever of destroyCB and the destructor runs first clears
// it, so the other destroys and deletes nothing twice.
struct NodeCreator::Private {
    bool live = true;
    Widget shell = nullptr;
    Widget filter = nullptr;
    Widget list = nullptr;
    Widget info = nullptr;
    Widget createButton = nullptr;
    std::vector<Entry> entries;
    // What each line of the list shows: an entry, or -1 for a kind's title.
    std::vector<int> lines;

    void collect();
    void fill();
    int selectedEntry() const;
    void showSelection();
    void select(int line);
};

// Every node type with an instance creator, the toolkit's registered first.
void NodeCreator::Private::collect()
{
    // Without this call the toolkit's classes would be missing from the type list below.
    qvSuite::initClasses();
    SoTypeList types;
    SoType::getAllDerivedFrom(SoNode::getClassTypeId(), types);
    for (int i = 0; i < types.getLength(); ++i) {
        SoType type = types[i];
        // Abstract types, SoNode among them, have no instance creator and are left out.
        if (type.isBad() || !type.canCreateInstance())
            continue;
        std::string name = type.getName().getString();
        // Stands in for nodes the reader does not know; it makes no sense here.
        if (name.empty() || name == "UnknownNode")
            continue;
        // The kind and the lower-case key are worked out once here, not on every refill.
        entries.push_back({type, name, lower(name), kindOf(type, name)});
    }
    // Sorted by kind, then by case-insensitive name; the exact name breaks ties, so names
    // differing only in case keep a fixed order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.kind != b.kind ? a.kind < b.kind : a.key != b.key ? a.key < b.key : a.name < b.name;
    });
}

// Shows the types whose name holds the filter text (without regard to
// case; the scene library's "So" prefix may be typed), under their kinds.
void NodeCreator::Private::fill()
{
    // The field returns a copy that must be freed with XtFree; a null result counts as empty.
    char *typed = XmTextFieldGetString(filter);
    std::string pattern = lower(typed != nullptr ? typed : "");
    XtFree(typed);
    // Blanks and tabs are trimmed at both ends. An all-blank field becomes empty, since
    // find_last_not_of then gives npos and npos + 1 wraps to 0. For "  sep " the pattern is "sep".
    pattern.erase(0, pattern.find_first_not_of(" \t"));
    pattern.erase(pattern.find_last_not_of(" \t") + 1);

    std::vector<XmString> items;
    lines.clear();
    int shownTypes = 0;
    // One pass over all entries per kind. The entries are sorted, so matches come out in name
    // order, and a kind with no match gets no title at all.
    for (int kind = 0; kind < KINDS; ++kind) {
        std::vector<int> matches;
        for (int i = 0; i < (int)entries.size(); ++i) {
            const Entry &e = entries[i];
            if (e.kind != kind)
                continue;
            // Example: "sosep" matches Separator through "soseparator", and "sep" matches it
            // directly. An empty pattern matches every type.
            if (pattern.empty() || e.key.find(pattern) != std::string::npos ||
                ("so" + e.key).find(pattern) != std::string::npos)
                matches.push_back(i);
        }
        if (matches.empty())
            continue;
        // For example "Groups (12)" for a kind with twelve matches.
        std::string title = std::string(kindNames[kind]) + " (" + std::to_string(matches.size()) + ")";
        items.push_back(XmStringCreateLocalized((char *)title.c_str()));
        // lines runs parallel to items: row i of the list shows lines[i].
        lines.push_back(-1);
        for (int i : matches) {
            std::string label = "      " + entries[i].name;
            items.push_back(XmStringCreateLocalized((char *)label.c_str()));
            lines.push_back(i);
        }
        shownTypes += (int)matches.size();
    }
    // Position 0 appends the items to the emptied list. The list keeps its own copies, so ours are
    // freed just after.
    XmListDeleteAllItems(list);
    if (!items.empty())
        XmListAddItems(list, items.data(), (int)items.size(), 0);
    for (XmString s : items)
        XmStringFree(s);

    // The best match is chosen, so that Return creates it: the type of
    // that name, else the first whose name begins so, else the first.
    int best = -1, bestRank = 3;
    // Rank 0 is an exact name, 1 a name that starts with the pattern, 2 one that only contains it,
    // each with or without the "So" prefix. The strict < keeps the earliest line of the best rank,
    // and bestRank starting at 3 lets any entry line win. Example: for "cone", a type named
    // exactly Cone beats every line that merely starts with or contains "cone". With an empty
    // pattern the loop does not run, and nothing is selected.
    for (int line = 0; line < (int)lines.size() && !pattern.empty(); ++line) {
        if (lines[line] < 0)
            continue;
        const std::string &key = entries[lines[line]].key;
        std::string prefixed = "so" + key;
        int rank = key == pattern || prefixed == pattern                       ? 0
                   : key.compare(0, pattern.size(), pattern) == 0 ||
                           prefixed.compare(0, pattern.size(), pattern) == 0 ? 1
                                                                             : 2;
        if (rank < bestRank) {
            best = line;
            bestRank = rank;
        }
    }
    // select ends in showSelection, which leaves the info label alone when no entry is selected,
    // so in that case the label is written here.
    select(best);
    if (selectedEntry() < 0) {
        std::string text;
        if (shownTypes == 0)
            text = "No node type's name holds \"" + pattern + "\"";
        else
            text = std::to_string(shownTypes) + " node types; double-click one to create it";
        XmString s = XmStringCreateLocalized((char *)text.c_str());
        XtVaSetValues(info, XmNlabelString, s, NULL);
        XmStringFree(s);
    }
}

// Gives the entry of the selected row, or -1 when no row is selected or the row is a kind's title.
int NodeCreator::Private::selectedEntry() const
{
    int *positions = nullptr, count = 0;
    int entry = -1;
    if (XmListGetSelectedPos(list, &positions, &count) && count > 0) {
        // Motif positions count from 1, lines from 0.
        int line = positions[0] - 1;
        if (line >= 0 && line < (int)lines.size())
            entry = lines[line];
    }
    // Motif allocates the position array; XtFree also accepts the null it may leave.
    XtFree((char *)positions);
    return entry;
}

// Selects a line of the list (-1: none) and keeps it in view.
void NodeCreator::Private::select(int line)
{
    // Browse selection holds a single row, so the old one is cleared first; with line -1 the list
    // ends with no selection.
    XmListDeselectAllItems(list);
    if (line >= 0 && line < (int)lines.size()) {
        // With notify False no browse callback fires, which is why showSelection is called at the
        // end.
        XmListSelectPos(list, line + 1, False);
        int top = 0, visible = 0;
        XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, NULL);
        // Its kind's title stays in view above the first entry of a kind.
        int first = line > 0 && lines[line - 1] < 0 ? line : line + 1;
        // The list scrolls up when first is above the top row, and down when the entry's position
        // line + 1 lies past the last visible row, top + visible - 1.
        if (first < top)
            XmListSetPos(list, first);
        else if (line + 1 >= top + visible)
            XmListSetBottomPos(list, line + 1);
    }
    showSelection();
}

void NodeCreator::Private::showSelection()
{
    int entry = selectedEntry();
    // Create is usable only while an entry, not a title, is selected.
    XtSetSensitive(createButton, entry >= 0);
    if (entry < 0)
        return;
    const Entry &e = entries[entry];
    std::string text = e.name;
    // Gives for example "Cube, a kind of Shape"; a type with a bad parent shows only its name.
    SoType parent = e.type.getParent();
    if (!parent.isBad())
        text += ", a kind of " + std::string(parent.getName().getString());
    XmString s = XmStringCreateLocalized((char *)text.c_str());
    XtVaSetValues(info, XmNlabelString, s, NULL);
    XmStringFree(s);
}

namespace {

// Reads the NodeCreator that the constructor stores as XmNuserData on the find field, the widget
// moveAction runs in. A widget without it gives null.
NodeCreator *creatorOf(Widget w)
{
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, NULL);
    return (NodeCreator *)data;
}

} // namespace

NodeCreator::NodeCreator(Widget parent, NodeCreatorCB *cb, void *data)
    : dialog(nullptr), callback(cb), userData(data), p(new Private)
{
    // The types are collected once per window, so a type registered later is not listed.
    p->collect();

    // A window of its own beside the parent's, mapped as the toolkit maps
    // its windows: popped up as a dialog, Motif would hold every other
    // window of the program deaf while it is open.
    Widget parentShell = parent;
    // The nearest shell around the parent, for the window manager's transient-for link.
    while (parentShell != nullptr && !XtIsShell(parentShell))
        parentShell = XtParent(parentShell);
    // With XmDESTROY, closing the window from the window manager destroys the shell. That destroys
    // the form and so runs destroyCB, which deletes this object.
    p->shell = XtVaCreatePopupShell("nodeCreator", transientShellWidgetClass, parent, XmNtitle, "Create Node",
                                    XmNiconName, "Create Node", XmNdeleteResponse, XmDESTROY,
                                    XmNtransientFor, parentShell, NULL);
    dialog = XtVaCreateWidget("nodeCreatorForm", xmFormWidgetClass, p->shell, XmNuserData, this, NULL);
    XtAddCallback(dialog, XmNdestroyCallback, destroyCB, this);
    // Room for the three list arguments set below.
    Arg args[4];
    int n = 0;

    const int margin = 8;
    XmString s = XmStringCreateLocalized((char *)"Find:");
    Widget findLabel = XtVaCreateManagedWidget(
        "findLabel", xmLabelWidgetClass, dialog, XmNlabelString, s, XmNleftAttachment, XmATTACH_FORM,
        XmNleftOffset, margin, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin + 5, NULL);
    XmStringFree(s);
    // The find field carries this object in XmNuserData, so moveAction can reach the creator
    // through creatorOf.
    p->filter = XtVaCreateManagedWidget(
        "filter", xmTextFieldWidgetClass, dialog, XmNuserData, this, XmNleftAttachment, XmATTACH_WIDGET,
        XmNleftWidget, findLabel, XmNleftOffset, 4, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset,
        margin, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin, NULL);

    // Buttons along the bottom.
    s = XmStringCreateLocalized((char *)"Create");
    p->createButton = XtVaCreateManagedWidget(
        "createButton", xmPushButtonWidgetClass, dialog, XmNlabelString, s, XmNwidth, 90,
        XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin, XmNbottomAttachment, XmATTACH_FORM,
        XmNbottomOffset, margin, NULL);
    XmStringFree(s);
    s = XmStringCreateLocalized((char *)"Close");
    Widget closeButton = XtVaCreateManagedWidget(
        "closeButton", xmPushButtonWidgetClass, dialog, XmNlabelString, s, XmNwidth, 90,
        XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, margin, XmNbottomAttachment, XmATTACH_FORM,
        XmNbottomOffset, margin, NULL);
    XmStringFree(s);
    XtAddCallback(p->createButton, XmNactivateCallback, createCB, this);
    XtAddCallback(closeButton, XmNactivateCallback, closeCB, this);

    // The separator sits above the Create button and the info label above the separator. The list,
    // created last, stretches between the find field and the info label, so it is the part that
    // takes up a change in height.
    Widget line = XtVaCreateManagedWidget(
        "separator", xmSeparatorWidgetClass, dialog, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, p->createButton,
        XmNbottomOffset, margin, NULL);
    s = XmStringCreateLocalized((char *)" ");
    p->info = XtVaCreateManagedWidget(
        "info", xmLabelWidgetClass, dialog, XmNlabelString, s, XmNalignment, XmALIGNMENT_BEGINNING,
        XmNrecomputeSize, False, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin,
        XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, margin, XmNbottomAttachment, XmATTACH_WIDGET,
        XmNbottomWidget, line, XmNbottomOffset, 4, NULL);
    XmStringFree(s);

    n = 0;
    XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT); ++n;
    XtSetArg(args[n], XmNvisibleItemCount, 22); ++n;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC); ++n;
    // XmCreateScrolledList puts the list in a new scrolled window, the form's child. The
    // attachments and width therefore go on that window, XtParent of the list.
    p->list = XmCreateScrolledList(dialog, (char *)"types", args, n);
    XtVaSetValues(XtParent(p->list), XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin,
                  XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, margin, XmNtopAttachment,
                  XmATTACH_WIDGET, XmNtopWidget, p->filter, XmNtopOffset, margin, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, p->info, XmNbottomOffset, 4, XmNwidth, 320, NULL);
    XtManageChild(p->list);
    XtAddCallback(p->list, XmNbrowseSelectionCallback, selectCB, this);
    // A double-click creates, like the Create button.
    XtAddCallback(p->list, XmNdefaultActionCallback, createCB, this);

    XtAddCallback(p->filter, XmNvalueChangedCallback, filterCB, this);
    // Return in the find field creates the chosen type; up and down in it
    // move through the list.
    static XtActionsRec actions[] = {{(char *)"NodeCreatorMove", moveAction}};
    // The action is registered once per process, in the first window's application context.
    static bool added = false;
    if (!added) {
        XtAppAddActions(XtWidgetToApplicationContext(dialog), actions, XtNumber(actions));
        added = true;
    }
    // Only these keys are replaced in the field. NodeCreatorMove(1) moves the selection one entry
    // down; the page keys move it ten.
    XtOverrideTranslations(p->filter, XtParseTranslationTable("<Key>osfUp: NodeCreatorMove(-1)\n"
                                                              "<Key>osfDown: NodeCreatorMove(1)\n"
                                                              "<Key>osfPageUp: NodeCreatorMove(-10)\n"
                                                              "<Key>osfPageDown: NodeCreatorMove(10)"));
    // Return in the field creates the selected type too.
    XtAddCallback(p->filter, XmNactivateCallback, createCB, this);
    XtVaSetValues(dialog, XmNinitialFocus, p->filter, NULL);

    // The list is filled before the form is managed, so the window opens with every type listed,
    // since the new field is empty.
    p->fill();
    XtManageChild(dialog);
    XtRealizeWidget(p->shell);
    XtMapWidget(p->shell);
    XRaiseWindow(XtDisplay(p->shell), XtWindow(p->shell));
}

NodeCreator::~NodeCreator()
{
    // When the owner deletes this object while the window is open, the destroy callback is removed
    // first, so destroying the shell cannot run destroyCB and delete this object again. After
    // destroyCB has run, live is false and only the private part is freed here.
    if (p->live && dialog != nullptr) {
        p->live = false;
        XtRemoveCallback(dialog, XmNdestroyCallback, destroyCB, this);
        XtDestroyWidget(p->shell);
    }
    delete p;
}

void NodeCreator::destroyCB(Widget, XtPointer self, XtPointer)
{
    NodeCreator *creator = (NodeCreator *)self;
    if (!creator->p->live)
        return;
    // live is cleared and dialog nulled before the delete, so the destructor leaves alone the
    // widgets already being destroyed. From here on, no pointer to this creator may be used.
    creator->p->live = false;
    creator->dialog = nullptr;
    delete creator;
}

void NodeCreator::closeCB(Widget, XtPointer self, XtPointer)
{
    NodeCreator *creator = (NodeCreator *)self;
    // The destroy callback deletes the object.
    XtDestroyWidget(creator->p->shell);
}

void NodeCreator::filterCB(Widget, XtPointer self, XtPointer) { ((NodeCreator *)self)->p->fill(); }

void NodeCreator::selectCB(Widget, XtPointer self, XtPointer) { ((NodeCreator *)self)->p->showSelection(); }

// A new node of the chosen type for the callback.
void NodeCreator::createCB(Widget, XtPointer self, XtPointer)
{
    NodeCreator *creator = (NodeCreator *)self;
    int entry = creator->p->selectedEntry();
    // Reached from the Create button, a double-click and Return; without a selected entry or a
    // callback nothing happens.
    if (entry < 0 || creator->callback == nullptr)
        return;
    SoNode *node = (SoNode *)creator->p->entries[entry].type.createInstance();
    if (node == nullptr)
        return;
    // The ref keeps the node alive if the callback refs and unrefs it. unrefNoDelete then drops
    // this hold without deleting, so a node the callback did not keep is left at count zero rather
    // than freed.
    node->ref();
    creator->callback(creator->userData, node);
    node->unrefNoDelete();
}

void NodeCreator::moveAction(Widget w, XEvent *, String *params, Cardinal *numParams)
{
    NodeCreator *creator = creatorOf(w);
    if (creator == nullptr || *numParams < 1)
        return;
    Private *p = creator->p;
    // The step comes from the translation, for example "-10" for Page Up.
    int step = std::atoi(params[0]);
    int *positions = nullptr, count = 0;
    // -1 while nothing is selected.
    int line = -1;
    if (XmListGetSelectedPos(p->list, &positions, &count) && count > 0)
        line = positions[0] - 1;
    XtFree((char *)positions);
    // Titles are passed over.
    int direction = step < 0 ? -1 : 1;
    int target = line;
    // Walks |step| entry lines in the step's direction, skipping titles, and stops at the last
    // entry reached when it meets either end of the list. Example: selection on the last group,
    // step 1, next line the Shapes title: target is the first shape. With nothing selected, step 1
    // reaches the first entry, while step -1 leaves the list unchanged.
    for (int moved = 0, at = line; moved < std::abs(step);) {
        at += direction;
        if (at < 0 || at >= (int)p->lines.size())
            break;
        if (p->lines[at] >= 0) {
            target = at;
            ++moved;
        }
    }
    if (target >= 0)
        p->select(target);
}

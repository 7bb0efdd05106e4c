/*
 * Builds a window for editing one scene node, with a row per field and Accept, Apply, Revert,
 * Cancel and an Override toggle below. A FieldInfo per field holds the row's widgets and the text
 * last filled in from the node. The constructor fills the FieldInfos, builds the widgets, fills
 * every row from the node and then attaches a node sensor, so outside changes refill the rows.
 * Apply checks each changed row's text against a throwaway field before writing any of them, and
 * shows the first read error in an Error dialog. Multiple-value fields are edited one value a line
 * beside line numbers.
 */
#include <Xt/FieldEditor.h>

#include <Xt/Error.h>

#include <Inventor/SoInput.h>
#include <Inventor/SoType.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFEnum.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// One row of the editor: a field and the widgets that show it.
struct FieldInfo {
    // Return in a one-line text posts the apply of this editor.
    FieldEditor *editor = nullptr;
    SoField *field = nullptr;
    int index = 0;
    // Used as the row's label, as the name the field is read under, and in read-error messages.
    SbName name;
    // The row shows the default value; applying marks the field default.
    SbBool defaultFlag = FALSE;
    // Set for fields derived from SoMField: their text shows one value a line, in a scrolled text
    // with line numbers.
    SbBool isMulti = FALSE;
    // A node field that holds the edited node itself is shown, not edited.
    SbBool readOnly = FALSE;
    Widget form = nullptr;
    Widget text = nullptr;
    Widget ignoreButton = nullptr;
    Widget defaultButton = nullptr;
    // The line-number column and the value text's vertical scroll bar; both stay null on
    // single-value rows.
    Widget numbers = nullptr;
    Widget scrollBar = nullptr;

    // The text as last filled in from the node: a row whose text still
    // reads so is not written back.
    std::string shownText;
    // The value of a fresh node of the type, when there is one.
    std::string defaultText;
    // True only when a fresh node of the type has a field of this name and type and the row is not
    // read-only; it gates Set To Default.
    SbBool hasDefault = FALSE;
    // How many entries the numbers widget holds now, so that updateLineNumbers edits only the
    // difference.
    int numLines = 0;
    // The text is being filled in by the editor, not typed.
    SbBool filling = FALSE;

    void showFieldString(const std::string &text, SbBool fromNode);
    void updateLineNumbers();
    std::string valueText() const;
    SbBool isChanged() const;
    SbBool readInto(SoField *target, const std::string &text) const;
    SbBool check(const std::string &text) const;

    static void modifyVerifyCB(Widget, XtPointer self, XtPointer call);
    static void valueChangedCB(Widget, XtPointer self, XtPointer);
    static void motionVerifyCB(Widget, XtPointer self, XtPointer);
    static void renumberTimeoutCB(XtPointer self, XtIntervalId *);
    static void scrollCB(Widget, XtPointer self, XtPointer);
    static void setDefaultCB(Widget, XtPointer self, XtPointer);
    // Nonzero while a renumbering timeout is posted, so that cursor motion posts at most one; the
    // destructor removes a pending one.
    XtIntervalId pendingRenumber = 0;
};

namespace {

// Pixel gap used between widgets throughout the layout.
const int margin = 4;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void trimRight(std::string &s)
{
    while (!s.empty() && isBlank(s.back()))
        s.pop_back();
}

std::string trimmed(const std::string &s)
{
    size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin]))
        ++begin;
    std::string out = s.substr(begin);
    trimRight(out);
    return out;
}

// The text of a multiple-value field, one value a line: the brackets go,
// each comma between values becomes a line break, blanks that start a line
// go. Quoted strings are copied as they are; commas inside nested brackets
// or braces (nodes) stay. Text without the brackets (one value) is kept.
std::string valuesToLines(const std::string &s)
{
    // The text is converted only when its first non-blank character is '[' and a ']' comes after
    // it; for example, "[1, 2]" becomes the two lines "1" and "2".
    size_t open = s.find_first_not_of(" \t\n\r");
    size_t close = s.rfind(']');
    if (open == std::string::npos || s[open] != '[' || close == std::string::npos || close < open)
        return s;
    std::string out;
    bool inQuote = false, lineStart = true;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        char c = s[i];
        if (inQuote) {
            out += c;
            // A backslash carries the next character along, so an escaped quote does not end the
            // string.
            if (c == '\\' && i + 1 < close)
                out += s[++i];
            else if (c == '"')
                inQuote = false;
            continue;
        }
        if (lineStart && isBlank(c))
            continue;
        lineStart = false;
        if (c == '"') {
            inQuote = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            trimRight(out);
            out += '\n';
            lineStart = true;
            continue;
        } else if (isBlank(c)) {
            // A run of blanks (a node's indentation) is one blank.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += c;
    }
    trimRight(out);
    return out;
}

// The reverse: the lines between brackets, separated by commas. Line
// breaks inside quotes or nested brackets belong to the value; blank lines
// are no values.
std::string linesToValues(const std::string &s)
{
    // For example, "1\n\n2" gives "[1,2]", and an empty text gives "[]".
    std::string out = "[", value;
    bool inQuote = false, first = true;
    int depth = 0;
    // Ends one value: it is trimmed, dropped if empty, and put after a comma unless it is the
    // first.
    auto flush = [&]() {
        std::string v = trimmed(value);
        value.clear();
        if (v.empty())
            return;
        if (!first)
            out += ",";
        out += v;
        first = false;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inQuote) {
            value += c;
            if (c == '\\' && i + 1 < s.size())
                value += s[++i];
            else if (c == '"')
                inQuote = false;
            continue;
        }
        if (c == '"')
            inQuote = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
        else if (c == '\n' && depth == 0) {
            flush();
            continue;
        }
        value += c;
    }
    flush();
    return out + "]";
}

// A single value on one line: runs of blanks and line breaks outside
// quotes become one blank.
std::string valueToLine(const std::string &s)
{
    std::string out;
    bool inQuote = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inQuote) {
            out += c;
            if (c == '\\' && i + 1 < s.size())
                out += s[++i];
            else if (c == '"')
                inQuote = false;
            continue;
        }
        if (c == '"')
            inQuote = true;
        // An opening quote also falls through to here and is copied, since it is no blank.
        if (isBlank(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += c;
    }
    return trimmed(out);
}

std::string textOf(Widget text)
{
    // The widget returns a copy that is freed here; a null result reads as empty text.
    char *chars = XmTextGetString(text);
    std::string s = chars != nullptr ? chars : "";
    XtFree(chars);
    return s;
}

std::string fieldText(SoField *field)
{
    SbString s;
    // The value comes back in the text form a scene file holds, which is what the rows show and
    // read back.
    field->get(s);
    return s.getString();
}

// Enumerated fields take their names from their node: their text is tried
// in the field itself, then its value is put back.
bool needsOwnNode(const SoType &type)
{
    // Also true for types that cannot create an instance, which leaves no throwaway field to read
    // into.
    return type.isDerivedFrom(SoSFEnum::getClassTypeId()) ||
           type.isDerivedFrom(SoMFEnum::getClassTypeId()) || !type.canCreateInstance();
}

XmString xmString(const char *s) { return XmStringCreateLocalized((char *)s); }

Widget pushButton(Widget parent, const char *name, const char *label)
{
    XmString s = xmString(label);
    Widget w = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNlabelString, s, NULL);
    XmStringFree(s);
    return w;
}

Widget toggleButton(Widget parent, const char *name, const char *label)
{
    XmString s = xmString(label);
    Widget w = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, XmNlabelString, s, NULL);
    XmStringFree(s);
    return w;
}

} // namespace

// ---------------------------------------------------------------- rows

// Fills the row's text without taking it for typing. Text from the node
// is what a row must differ from to be written.
void FieldInfo::showFieldString(const std::string &value, SbBool fromNode)
{
    // Single values lose their line breaks and runs of blanks, so they fit the one-line text.
    std::string shown = isMulti ? valuesToLines(value) : valueToLine(value);
    // While filling is set, modifyVerifyCB lets the text through as it is: read-only rows can
    // still be filled, and the default mark is not cleared.
    filling = TRUE;
    XmTextSetString(text, (char *)shown.c_str());
    filling = FALSE;
    // Read back: the widget may drop what it cannot hold.
    if (fromNode)
        shownText = textOf(text);
    // The cursor goes back to the first line, and the numbers are redone for the new line count.
    if (isMulti) {
        XmTextSetInsertionPosition(text, 0);
        updateLineNumbers();
    }
}

// One number a line of the value text, counted from 0, each "%5d\n"; the
// numbers scroll with the text.
void FieldInfo::updateLineNumbers()
{
    if (numbers == nullptr)
        return;
    // Lines are the line breaks plus one, unless the text ends on a break: "a\nb" and "a\nb\n"
    // both count 2, and an empty text counts 1.
    std::string value = textOf(text);
    int lines = 0;
    for (char c : value)
        if (c == '\n')
            ++lines;
    if (value.empty() || value.back() != '\n')
        ++lines;
    // Each entry is five digits and a line break.
    const int entry = 6;
    // Only the difference is edited. With 3 entries and 5 lines, "    3\n    4\n" is inserted at
    // character 18; with 5 entries and 3 lines, characters 18 to 30 are cut.
    if (lines < numLines) {
        XmTextReplace(numbers, lines * entry, numLines * entry, (char *)"");
    } else if (lines > numLines) {
        std::string more;
        char line[32];
        for (int i = numLines; i < lines; ++i) {
            // Five digits keep every entry six characters long.
            std::snprintf(line, sizeof line, "%5d\n", i % 100000);
            more += line;
        }
        XmTextInsert(numbers, numLines * entry, (char *)more.c_str());
    }
    numLines = lines;
    // The scroll bar's value is taken as the text's top line and turned into a character position
    // in the numbers, six characters a line.
    int top = 0;
    if (scrollBar != nullptr)
        XtVaGetValues(scrollBar, XmNvalue, &top, NULL);
    XmTextSetTopCharacter(numbers, top * entry);
}

// The text a field reads: a multiple-value field's lines in brackets,
// unless the brackets were typed.
std::string FieldInfo::valueText() const
{
    std::string value = textOf(text);
    // For example, the lines "1" and "2" read as "[1,2]". Text that starts with '[' and single
    // values are returned as typed.
    if (!isMulti || trimmed(value).compare(0, 1, "[") == 0)
        return value;
    return linesToValues(value);
}

SbBool FieldInfo::isChanged() const
{
    if (readOnly)
        return FALSE;
    // A row is changed when its text differs from what was last shown from the node, or when Set
    // To Default was pressed on a field that is not default yet.
    return textOf(text) != shownText || (defaultFlag && !field->isDefault());
}

// Reads value text into a field the way the scene reader does; text left
// over after the value is an error too.
SbBool FieldInfo::readInto(SoField *target, const std::string &value) const
{
    // The field reads from an SoInput over the text in memory, under the row's field name.
    SoInput in;
    in.setBuffer((void *)value.c_str(), value.size());
    if (!target->read(&in, name))
        return FALSE;
    char c;
    // Any character found after the value is an error; the message quotes up to 20 characters of
    // the rest, stopping at a line break.
    if (in.read(c)) {
        std::string rest(1, c);
        char more;
        while (rest.size() < 20 && in.get(more) && more != '\n')
            rest += more;
        // During apply, this post reaches readErrorCB.
        SoReadError::post(&in, "Unexpected text after the value: \"%s\"", rest.c_str());
        return FALSE;
    }
    return TRUE;
}

// Whether the field can read the text, without changing the node.
SbBool FieldInfo::check(const std::string &value) const
{
    // For most types a throwaway field of the same type reads the text, so the node is never
    // touched.
    SoType type = field->getTypeId();
    if (!needsOwnNode(type)) {
        SoField *scratch = (SoField *)type.createInstance();
        SbBool ok = readInto(scratch, value);
        delete scratch;
        return ok;
    }
    // Tried in the field itself, unheard, and put back as it was.
    SoField *saved = (SoField *)type.createInstance();
    if (saved != nullptr)
        saved->copyFrom(*field);
    // With notification off, neither the trial read nor the restore reaches the node's observers;
    // enableNotify returns the earlier setting, which is put back at the end.
    const SbBool notifying = field->enableNotify(FALSE);
    const SbBool wasDefault = field->isDefault(), wasIgnored = field->isIgnored();
    const SbBool wasConnected = field->isConnected();
    SbBool ok = readInto(field, value);
    // A connection made by the read is cut; one that was there before is kept.
    if (!wasConnected && field->isConnected())
        field->disconnect();
    if (saved != nullptr) {
        field->copyFrom(*saved);
        delete saved;
    }
    field->setIgnored(wasIgnored);
    field->setDefault(wasDefault);
    field->enableNotify(notifying);
    return ok;
}

void FieldInfo::modifyVerifyCB(Widget, XtPointer self, XtPointer call)
{
    FieldInfo *info = (FieldInfo *)self;
    XmTextVerifyCallbackStruct *cbs = (XmTextVerifyCallbackStruct *)call;
    if (info->filling)
        return;
    if (info->readOnly) {
        cbs->doit = False;
        return;
    }
    // Only one-line texts are screened. Multiple-value texts take line breaks as value separators.
    if (!info->isMulti && cbs->text != nullptr && cbs->text->ptr != nullptr) {
        char *p = cbs->text->ptr;
        const int n = cbs->text->length;
        // onlyBreaks needs at least one character, so a deletion (an empty insert) is never taken
        // for Return.
        bool onlyBreaks = n > 0, anyBreak = false;
        for (int i = 0; i < n; ++i) {
            if (p[i] == '\n' || p[i] == '\r')
                anyBreak = true;
            else
                onlyBreaks = false;
        }
        if (onlyBreaks) {
            // Return: no line break, the editor applies.
            cbs->doit = False;
            FieldEditor *editor = info->editor;
            // Apply runs from a zero-delay timeout after this callback returns, and at most one is
            // pending; applyTimeoutCB clears pendingApply.
            if (editor->pendingApply == 0)
                editor->pendingApply = XtAppAddTimeOut(XtWidgetToApplicationContext(info->text), 0,
                                                       FieldEditor::applyTimeoutCB, editor);
            return;
        }
        // Pasted text that mixes line breaks with other characters keeps the breaks as blanks:
        // "1\n2" goes in as "1 2".
        if (anyBreak)
            for (int i = 0; i < n; ++i)
                if (p[i] == '\n' || p[i] == '\r')
                    p[i] = ' ';
    }
    // A real edit after Set To Default drops the default mark, and the button is enabled again
    // when the type has a default.
    if (cbs->doit && info->defaultFlag) {
        info->defaultFlag = FALSE;
        XtSetSensitive(info->defaultButton, info->hasDefault);
    }
}

void FieldInfo::valueChangedCB(Widget, XtPointer self, XtPointer)
{
    FieldInfo *info = (FieldInfo *)self;
    // Any edit may add or remove lines, so the numbers are redone.
    if (info->isMulti)
        info->updateLineNumbers();
}

// The text scrolls while the cursor moves: the numbers follow once it has.
void FieldInfo::motionVerifyCB(Widget w, XtPointer self, XtPointer)
{
    FieldInfo *info = (FieldInfo *)self;
    // One pending timeout at a time, however many moves come first.
    if (info->pendingRenumber == 0)
        info->pendingRenumber =
            XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, renumberTimeoutCB, info);
}

void FieldInfo::renumberTimeoutCB(XtPointer self, XtIntervalId *)
{
    FieldInfo *info = (FieldInfo *)self;
    // Cleared first so that later motion can post again.
    info->pendingRenumber = 0;
    info->updateLineNumbers();
}

void FieldInfo::scrollCB(Widget, XtPointer self, XtPointer)
{
    ((FieldInfo *)self)->updateLineNumbers();
}

// Shows the type's default value; the node changes on apply.
void FieldInfo::setDefaultCB(Widget, XtPointer self, XtPointer)
{
    FieldInfo *info = (FieldInfo *)self;
    // Rows with no default, and read-only rows, ignore the button.
    if (!info->hasDefault || info->readOnly)
        return;
    // fromNode is FALSE, so shownText keeps the node's text. With defaultFlag set, the row counts
    // as changed even when the default text equals the node's.
    info->showFieldString(info->defaultText, FALSE);
    info->defaultFlag = TRUE;
    XtSetSensitive(info->defaultButton, False);
}

// ---------------------------------------------------------------- editor

FieldEditor::FieldEditor(SoNode *editNode, Widget parent, const char *name)
    : SoXtComponent(parent, name, FALSE), node(editNode), defaultNode(nullptr), finishCB(nullptr),
      finishData(nullptr), sensor(nullptr), numFields(0), fields(nullptr), applyButton(nullptr),
      overrideButton(nullptr), readErrorMessage(nullptr), readingField(nullptr), pendingApply(0)
{
    setClassName("FieldEditor");
    // The sensor is made before the early returns, so the destructor always has one to delete.
    sensor = new SoNodeSensor(nodeChangedCB, this);
    // Priority 0 makes the sensor fire at once on each change, so nodeChangedCB can ask which
    // field or node triggered it.
    sensor->setPriority(0);
    if (node == nullptr)
        return;
    // Referenced so the node outlives the editor's use of it; the destructor unreferences it.
    node->ref();
    setTitle(node->getTypeId().getName().getString());
    numFields = getNumFields(node);
    // With no fields, no widget is built, and show and hide do nothing.
    if (numFields == 0)
        return;

    SoType type = node->getTypeId();
    if (type.canCreateInstance()) {
        // A fresh node of the same type supplies each field's default text; it is referenced and
        // released with the editor.
        defaultNode = (SoNode *)type.createInstance();
        if (defaultNode != nullptr)
            defaultNode->ref();
    }

    const SoFieldData *data = node->getFieldData();
    fields = new FieldInfo[numFields];
    for (int i = 0; i < numFields; ++i) {
        FieldInfo &info = fields[i];
        info.editor = this;
        info.index = i;
        info.field = data->getField(node, i);
        info.name = data->getFieldName(i);
        info.isMulti = info.field->isOfType(SoMField::getClassTypeId());
        // A node field that points back at the edited node makes its row read-only.
        info.readOnly = info.field->isOfType(SoSFNode::getClassTypeId()) &&
                        ((SoSFNode *)info.field)->getValue() == node;
        SoField *def = defaultNode != nullptr ? defaultNode->getField(info.name) : nullptr;
        if (def != nullptr && def->getTypeId() == info.field->getTypeId() && !info.readOnly) {
            info.defaultText = fieldText(def);
            info.hasDefault = TRUE;
        }
    }

    // The rows are built from the filled FieldInfos. revert(-1) then fills every row and the
    // override toggle, and the sensor is attached last.
    setBaseWidget(buildWidget(getParentWidget()));
    revert(-1);
    sensor->attach(node);
}

FieldEditor::~FieldEditor()
{
    // Pending timeouts hold pointers to this editor and its rows, so they are removed before those
    // are freed.
    if (pendingApply != 0)
        XtRemoveTimeOut(pendingApply);
    for (int i = 0; i < numFields; ++i)
        if (fields[i].pendingRenumber != 0)
            XtRemoveTimeOut(fields[i].pendingRenumber);
    delete sensor;
    if (getWidget() != nullptr)
        unregisterWidget(getWidget());
    if (node != nullptr)
        node->unref();
    if (defaultNode != nullptr)
        defaultNode->unref();
    delete[] fields;
    // free on a null pointer does nothing, so no check is needed.
    std::free(readErrorMessage);
}

int FieldEditor::getNumFields(SoNode *node)
{
    if (node == nullptr)
        return 0;
    const SoFieldData *data = node->getFieldData();
    return data != nullptr ? data->getNumFields() : 0;
}

void FieldEditor::setFinishCallback(FieldEditorCB *f, void *userData)
{
    finishCB = f;
    finishData = userData;
}

void FieldEditor::show()
{
    if (getWidget() != nullptr)
        SoXtComponent::show();
}

void FieldEditor::hide()
{
    if (getWidget() != nullptr)
        SoXtComponent::hide();
}

Widget FieldEditor::buildWidget(Widget parent)
{
    const char *formName = getWidgetName() != nullptr ? getWidgetName() : "FieldEditor";
    Widget form = XtVaCreateWidget(formName, xmFormWidgetClass, parent, NULL);
    registerWidget(form);

    // Buttons along the bottom.
    Widget buttons = XtVaCreateManagedWidget(
        "Field", xmFormWidgetClass, form, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin,
        XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, margin, XmNbottomAttachment, XmATTACH_FORM,
        XmNbottomOffset, margin, NULL);
    struct {
        const char *name, *label;
        XtCallbackProc cb;
    } pushes[] = {{"acceptButton", "Accept", acceptCB},
                  {"applyButton", "Apply", applyCB},
                  {"revertButton", "Revert", revertCB},
                  {"cancelButton", "Cancel", cancelCB}};
    Widget previous = nullptr;
    for (auto &p : pushes) {
        Widget b = pushButton(buttons, p.name, p.label);
        XtVaSetValues(b, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin, XmNbottomAttachment,
                      XmATTACH_FORM, XmNbottomOffset, margin, NULL);
        if (previous == nullptr)
            XtVaSetValues(b, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin, NULL);
        else
            XtVaSetValues(b, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, previous, XmNleftOffset,
                          margin, NULL);
        XtAddCallback(b, XmNactivateCallback, p.cb, this);
        // Kept both as the form's default button and as the target of the Return timeout.
        if (p.cb == applyCB)
            applyButton = b;
        previous = b;
    }
    overrideButton = toggleButton(buttons, "overrideButton", "Override");
    XtVaSetValues(overrideButton, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, margin,
                  XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin, XmNbottomAttachment,
                  XmATTACH_FORM, XmNbottomOffset, margin, NULL);
    XtVaSetValues(form, XmNdefaultButton, applyButton, NULL);

    Widget separator = XtVaCreateManagedWidget(
        "Separator", xmSeparatorWidgetClass, form, XmNorientation, XmHORIZONTAL, XmNleftAttachment,
        XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
        XmNbottomWidget, buttons, XmNbottomOffset, margin, NULL);

    // The rows above, the last one taking what room is left. Rows that
    // would not fit on the screen scroll, so that the buttons stay in view.
    auto attachAbove = [&](Widget w) {
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin, XmNleftAttachment,
                      XmATTACH_FORM, XmNleftOffset, margin, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset,
                      margin, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, separator,
                      XmNbottomOffset, margin, NULL);
    };
    // The rows are first built unscrolled; their sizes decide whether a scrolled window replaces
    // this form.
    Widget fieldForm = XtVaCreateManagedWidget("Form", xmFormWidgetClass, form, NULL);
    attachAbove(fieldForm);
    buildRows(fieldForm);
    // The forms take their sizes when the window is realized (asked for
    // it sooner, a form gives up its layout); the rows' parts know theirs.
    int height = 0, width = 0;
    for (int i = 0; i < numFields; ++i) {
        const FieldInfo &info = fields[i];
        Dimension value = 0, setDefault = 0, ignore = 0, textWidth = 0, numbersWidth = 0, buttonsWidth = 0,
                  ignoreWidth = 0;
        XtVaGetValues(info.numbers != nullptr ? info.numbers : info.text, XmNheight, &value, NULL);
        XtVaGetValues(info.text, XmNwidth, &textWidth, NULL);
        if (info.numbers != nullptr)
            XtVaGetValues(info.numbers, XmNwidth, &numbersWidth, NULL);
        XtVaGetValues(info.defaultButton, XmNheight, &setDefault, XmNwidth, &buttonsWidth, NULL);
        XtVaGetValues(info.ignoreButton, XmNheight, &ignore, XmNwidth, &ignoreWidth, NULL);
        // Each row adds its taller part plus margins and 2 for the separator. The taller part is
        // either the value widget or both buttons plus 10: a 30-pixel text beside two 25-pixel
        // buttons adds 60 + 8 + 2 = 70.
        height += std::max<int>(value, setDefault + ignore + 10) + 2 * margin + 2;
        // Label, value (with its numbers and scroll bar), buttons, lines
        // and margins.
        int row = 140 + textWidth + numbersWidth + (info.numbers != nullptr ? 30 : 0) +
                  std::max(buttonsWidth, ignoreWidth) + 6 + 8 * margin + 4;
        width = std::max(width, row);
    }
    // Three quarters of the screen height less 60: on a 1024-pixel screen, 708.
    const int room = HeightOfScreen(XtScreen(form)) * 3 / 4 - 60;
    if (height > room) {
        // The unscrolled rows are destroyed and built again inside the scrolled window; buildRows
        // overwrites each FieldInfo's widget pointers.
        XtDestroyWidget(fieldForm);
        Widget scrolled = XtVaCreateManagedWidget("scrolledFields", xmScrolledWindowWidgetClass, form,
                                                  XmNscrollingPolicy, XmAUTOMATIC, XmNscrollBarDisplayPolicy,
                                                  XmAS_NEEDED, XmNheight, room, NULL);
        Widget bar = nullptr;
        Dimension barWidth = 0;
        XtVaGetValues(scrolled, XmNverticalScrollBar, &bar, NULL);
        if (bar != nullptr)
            XtVaGetValues(bar, XmNwidth, &barWidth, NULL);
        // Wide enough for the widest row, the vertical scroll bar and 30 more, so that only
        // vertical scrolling is needed.
        XtVaSetValues(scrolled, XmNwidth, width + barWidth + 30, NULL);
        attachAbove(scrolled);
        fieldForm = XtVaCreateManagedWidget("Form", xmFormWidgetClass, scrolled, NULL);
        buildRows(fieldForm);
    }
    return form;
}

// The rows, one a field, with a line between two.
void FieldEditor::buildRows(Widget fieldForm)
{
    Widget above = nullptr;
    for (int i = 0; i < numFields; ++i) {
        // A separator goes between each two rows. It is attached under the row above, and the next
        // row is attached under it.
        if (above != nullptr)
            above = XtVaCreateManagedWidget(
                "Separator", xmSeparatorWidgetClass, fieldForm, XmNorientation, XmHORIZONTAL,
                XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                XmATTACH_WIDGET, XmNtopWidget, above, NULL);
        buildRow(fields[i], fieldForm);
        XtVaSetValues(fields[i].form, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                      NULL);
        if (above == nullptr)
            XtVaSetValues(fields[i].form, XmNtopAttachment, XmATTACH_FORM, NULL);
        else
            XtVaSetValues(fields[i].form, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, NULL);
        // Only the last row is attached to the bottom of the form.
        if (i == numFields - 1)
            XtVaSetValues(fields[i].form, XmNbottomAttachment, XmATTACH_FORM, NULL);
        // The row form is created unmanaged and managed only once its attachments are set.
        XtManageChild(fields[i].form);
        above = fields[i].form;
    }
}

void FieldEditor::buildRow(FieldInfo &info, Widget fieldForm)
{
    // The row form stays unmanaged here; buildRows manages it after attaching it.
    Widget row = XtVaCreateWidget("Field", xmFormWidgetClass, fieldForm, NULL);
    info.form = row;

    XmString label = xmString(info.name.getString());
    Widget nameLabel = XtVaCreateManagedWidget(
        "Label", xmLabelWidgetClass, row, XmNlabelString, label, XmNwidth, 140, XmNrecomputeSize, False,
        XmNalignment, XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, margin,
        XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin, NULL);
    XmStringFree(label);
    Widget leftLine = XtVaCreateManagedWidget(
        "Separator", xmSeparatorWidgetClass, row, XmNorientation, XmVERTICAL, XmNleftAttachment,
        XmATTACH_WIDGET, XmNleftWidget, nameLabel, XmNleftOffset, margin, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM, NULL);

    // The buttons are stacked on the right, and the value form fills the room between the two
    // vertical lines.
    Widget column = XtVaCreateManagedWidget(
        "FieldButtons", xmRowColumnWidgetClass, row, XmNorientation, XmVERTICAL, XmNrightAttachment,
        XmATTACH_FORM, XmNrightOffset, margin, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin,
        NULL);
    info.defaultButton = pushButton(column, "defaultButton", "Set To Default");
    XtAddCallback(info.defaultButton, XmNactivateCallback, FieldInfo::setDefaultCB, &info);
    info.ignoreButton = toggleButton(column, "ignoreButton", "Ignore");
    Widget rightLine = XtVaCreateManagedWidget(
        "Separator", xmSeparatorWidgetClass, row, XmNorientation, XmVERTICAL, XmNrightAttachment,
        XmATTACH_WIDGET, XmNrightWidget, column, XmNrightOffset, margin, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM, NULL);

    Widget valueForm = XtVaCreateManagedWidget(
        "Form", xmFormWidgetClass, row, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, leftLine,
        XmNleftOffset, margin, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, rightLine,
        XmNrightOffset, margin, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, margin,
        XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, margin, NULL);

    if (!info.isMulti) {
        // A one-row text in multi-line mode: Return inserts a line break, which modifyVerifyCB
        // turns into an apply.
        info.text = XtVaCreateManagedWidget(
            "Text", xmTextWidgetClass, valueForm, XmNeditMode, XmMULTI_LINE_EDIT, XmNrows, 1, XmNcolumns,
            30, XmNwordWrap, False, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
            XmNtopAttachment, XmATTACH_FORM, NULL);
    } else {
        // The number column cannot be edited or reached by keyboard traversal; it only mirrors the
        // text's lines.
        info.numbers = XtVaCreateManagedWidget(
            "numbers", xmTextWidgetClass, valueForm, XmNeditMode, XmMULTI_LINE_EDIT, XmNrows, 5,
            XmNcolumns, 5, XmNeditable, False, XmNcursorPositionVisible, False, XmNtraversalOn, False,
            XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
            XmATTACH_FORM, NULL);
        Arg args[6];
        int n = 0;
        XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
        XtSetArg(args[n], XmNrows, 5); ++n;
        XtSetArg(args[n], XmNcolumns, 30); ++n;
        XtSetArg(args[n], XmNwordWrap, False); ++n;
        XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
        info.text = XmCreateScrolledText(valueForm, (char *)"text", args, n);
        XtManageChild(info.text);
        XtVaSetValues(XtParent(info.text), XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, info.numbers,
                      XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                      XmNbottomAttachment, XmATTACH_FORM, NULL);
        // Every kind of scroll-bar movement renumbers, so the numbers stay in line with the text.
        XtVaGetValues(XtParent(info.text), XmNverticalScrollBar, &info.scrollBar, NULL);
        if (info.scrollBar != nullptr) {
            const char *reasons[] = {XmNvalueChangedCallback, XmNdragCallback,
                                     XmNincrementCallback,   XmNdecrementCallback,
                                     XmNpageIncrementCallback, XmNpageDecrementCallback,
                                     XmNtoTopCallback,       XmNtoBottomCallback};
            for (const char *reason : reasons)
                XtAddCallback(info.scrollBar, reason, FieldInfo::scrollCB, &info);
        }
        XtAddCallback(info.text, XmNmotionVerifyCallback, FieldInfo::motionVerifyCB, &info);
    }
    XtAddCallback(info.text, XmNmodifyVerifyCallback, FieldInfo::modifyVerifyCB, &info);
    XtAddCallback(info.text, XmNvalueChangedCallback, FieldInfo::valueChangedCB, &info);
    // Read-only rows cannot be typed into; modifyVerifyCB also refuses their edits.
    if (info.readOnly)
        XtVaSetValues(info.text, XmNeditable, False, NULL);
}

// Shows the field's value, ignore flag and default state.
void FieldEditor::updateInfo(FieldInfo &info)
{
    // The node itself, written out, would repeat every other row.
    info.showFieldString(info.readOnly ? std::string("(this node itself)") : fieldText(info.field), TRUE);
    XmToggleButtonSetState(info.ignoreButton, info.field->isIgnored(), False);
    // The default button is enabled only when the type has a default and the field is not already
    // default.
    info.defaultFlag = info.field->isDefault();
    XtSetSensitive(info.defaultButton, info.hasDefault && !info.defaultFlag);
    XtSetSensitive(info.ignoreButton, !info.readOnly);
}

// An index of -1 refreshes every row and the override toggle; an index out of range does nothing.
void FieldEditor::revert(int index)
{
    if (numFields == 0)
        return;
    if (index >= 0) {
        if (index < numFields)
            updateInfo(fields[index]);
        return;
    }
    for (int i = 0; i < numFields; ++i)
        updateInfo(fields[i]);
    XmToggleButtonSetState(overrideButton, node->isOverride(), False);
}

// Every changed row is checked first; only when all of them read is the
// node written, so that a bad value leaves the node as it was.
SbBool FieldEditor::apply()
{
    if (numFields == 0)
        return TRUE;
    // Detached so the writes below do not refresh rows in the middle of the apply; revert(-1)
    // refreshes them afterwards, and the sensor is attached again at the end.
    sensor->detach();
    std::free(readErrorMessage);
    readErrorMessage = nullptr;
    // While values are read, read errors go to readErrorCB; the earlier handler is restored at the
    // end.
    SoErrorCB *oldHandler = SoReadError::getHandlerCallback();
    void *oldData = SoReadError::getHandlerData();
    SoReadError::setHandlerCallback(readErrorCB, this);

    std::vector<std::string> values(numFields);
    std::vector<bool> changed(numFields);
    SbBool ok = TRUE;
    // The check stops at the first row that fails; later rows' entries stay unset, but nothing is
    // written then.
    for (int i = 0; i < numFields && ok; ++i) {
        FieldInfo &info = fields[i];
        changed[i] = info.isChanged();
        if (!changed[i])
            continue;
        values[i] = info.valueText();
        readingField = info.name.getString();
        ok = info.check(values[i]);
    }
    // A row that passes the check but fails the real read makes apply return FALSE, which keeps
    // Accept's window open.
    SbBool written = ok;
    if (ok) {
        for (int i = 0; i < numFields; ++i) {
            FieldInfo &info = fields[i];
            if (changed[i]) {
                readingField = info.name.getString();
                if (!info.readInto(info.field, values[i]))
                    written = FALSE;
                // The default mark is set after the read, since reading a value clears it.
                if (info.defaultFlag)
                    info.field->setDefault(TRUE);
            }
            // The ignore toggles are applied for every row, changed or not.
            const SbBool ignored = XmToggleButtonGetState(info.ignoreButton);
            if (!info.readOnly && ignored != info.field->isIgnored())
                info.field->setIgnored(ignored);
        }
        const SbBool override = XmToggleButtonGetState(overrideButton);
        if (override != node->isOverride())
            node->setOverride(override);
    }
    readingField = nullptr;
    SoReadError::setHandlerCallback(oldHandler, oldData);

    // Rows are refilled only when the check passed, so text that failed stays for correcting.
    if (ok)
        revert(-1);
    // The error is shown after the earlier handler is back in place.
    showReadError();
    sensor->attach(node);
    return written;
}

// The first read error of an apply names its field; the scene library's
// text follows without its place in the (internal) input.
void FieldEditor::readErrorCB(const SoError *error, void *self)
{
    FieldEditor *editor = (FieldEditor *)self;
    // Only the first error of an apply is kept; apply clears the message before it starts.
    if (editor->readErrorMessage != nullptr)
        return;
    std::string text = error->getDebugString().getString();
    size_t place = text.find("\n\tOccurred at line");
    if (place != std::string::npos)
        text.erase(place);
    std::string message = std::string("There was an error reading the values for the field named ") +
                          (editor->readingField != nullptr ? editor->readingField : "") + ":\n\n" + text;
    // The copy is freed with free by showReadError, apply or the destructor.
    editor->readErrorMessage = strdup(message.c_str());
}

void FieldEditor::showReadError()
{
    if (readErrorMessage == nullptr)
        return;
    // The dialog hangs off the editor's shell when there is one.
    Widget parent = getShellWidget() != nullptr ? getShellWidget() : getParentWidget();
    // The Error object deletes itself when its dialog is dismissed or destroyed.
    new Error(parent, readErrorMessage);
    std::free(readErrorMessage);
    readErrorMessage = nullptr;
}

void FieldEditor::nodeChangedCB(void *self, SoSensor *s)
{
    FieldEditor *editor = (FieldEditor *)self;
    SoNodeSensor *sensor = (SoNodeSensor *)s;
    SoField *trigger = sensor->getTriggerField();
    // A change to one of this node's fields refreshes that row only.
    for (int i = 0; trigger != nullptr && i < editor->numFields; ++i)
        if (editor->fields[i].field == trigger) {
            editor->revert(i);
            return;
        }
    // A change further down the scene leaves this node's fields alone.
    SoNode *from = sensor->getTriggerNode();
    if (from != nullptr && from != editor->node)
        return;
    // Otherwise, for a change to the node itself or one with no known trigger, every row is
    // refreshed.
    editor->revert(-1);
}

void FieldEditor::applyTimeoutCB(XtPointer self, XtIntervalId *)
{
    FieldEditor *editor = (FieldEditor *)self;
    editor->pendingApply = 0;
    // A zeroed key press drives the Apply button's ArmAndActivate action, so the apply runs
    // through the button's own activate path.
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xkey.type = KeyPress;
    event.xkey.display = XtDisplay(editor->applyButton);
    event.xkey.window = XtWindow(editor->applyButton);
    event.xkey.time = CurrentTime;
    XtCallActionProc(editor->applyButton, (char *)"ArmAndActivate", &event, nullptr, 0);
}

void FieldEditor::acceptCB(Widget, XtPointer self, XtPointer)
{
    FieldEditor *editor = (FieldEditor *)self;
    // A value that does not read keeps the window open with the text.
    if (editor->apply())
        editor->close();
}

void FieldEditor::applyCB(Widget, XtPointer self, XtPointer) { ((FieldEditor *)self)->apply(); }

void FieldEditor::revertCB(Widget, XtPointer self, XtPointer) { ((FieldEditor *)self)->revert(-1); }

void FieldEditor::cancelCB(Widget, XtPointer self, XtPointer) { ((FieldEditor *)self)->close(); }

void FieldEditor::windowCloseAction() { close(); }

void FieldEditor::close()
{
    // The finish callback runs before the editor deletes itself; nothing may use the editor after
    // close returns.
    if (finishCB != nullptr)
        finishCB(finishData, this);
    delete this;
}

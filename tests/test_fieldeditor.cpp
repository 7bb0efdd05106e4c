// The field editor and the error dialog in real windows, driven through
// their widgets: rows and line numbers, Return, "Set To Default", bad
// values, changes made elsewhere, and the buttons.
#include "TestSupport.h"

// Before the X headers, whose macros None and Bool it uses as names.
#include <gtest/gtest.h>

#include "MotifDriver.h"

#include <Xt/Error.h>
#include <Xt/FieldEditor.h>

#include <nodes/qvData1RFloat.h>
#include <nodes/qvSuite.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoText2.h>
#include <Inventor/nodekits/SoShapeKit.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using motif::labelOf;
using motif::messageOf;
using motif::screenshot;
using motif::settle;
using motif::textOf;

// Each test calls this first, so the application's top-level shell exists before any editor or
// dialog is built.
Widget topLevel() { return motif::topLevel("test_fieldeditor"); }

// motif::press returns false when the button is null or not shown. The failure is recorded, and
// the test goes on.
void press(Widget button) { EXPECT_TRUE(motif::press(button)) << "no button, or not shown"; }

// The field's value as text in the file format, used to compare a field exactly before and after
// an action.
std::string fieldString(SoField &field)
{
    SbString s;
    field.get(s);
    return s.getString();
}

// Opens an editor on the node and shows it.
FieldEditor *openEditor(SoNode *node)
{
    // settle() after show() lets the window be mapped and laid out before tests read widget sizes
    // or positions.
    FieldEditor *editor = new FieldEditor(node, topLevel());
    editor->show();
    settle();
    return editor;
}

// The rows of the editor, in field order.
std::vector<Widget> rowsOf(FieldEditor *editor)
{
    std::vector<Widget> rows;
    // The nearest "Form": the rows' own forms lie deeper.
    Widget fieldForm = XtNameToWidget(editor->getWidget(), "*Form");
    // Returns no rows when the editor has no form, as for a node without fields.
    if (fieldForm == nullptr)
        return rows;
    WidgetList children;
    Cardinal count;
    XtVaGetValues(fieldForm, XmNchildren, &children, XmNnumChildren, &count, NULL);
    // Only children named "Field" are rows; any other child of the form is skipped.
    for (Cardinal i = 0; i < count; ++i)
        if (std::strcmp(XtName(children[i]), "Field") == 0)
            rows.push_back(children[i]);
    return rows;
}

// The row of a field, found by its label.
Widget rowOf(FieldEditor *editor, const char *field)
{
    for (Widget row : rowsOf(editor))
        if (labelOf(XtNameToWidget(row, "Label")) == field)
            return row;
    // On a miss the test is marked failed and null is returned, so later lookups on the row find
    // nothing.
    ADD_FAILURE() << "no row for " << field;
    return nullptr;
}

Widget valueTextOf(Widget row)
{
    // Single-value rows hold their text at "Form.Text". Multiple-value rows hold it in a scrolled
    // window, found by "*text".
    Widget w = XtNameToWidget(row, "Form.Text");
    return w != nullptr ? w : XtNameToWidget(row, "*text");
}

Widget valueText(FieldEditor *editor, const char *field) { return valueTextOf(rowOf(editor, field)); }

Widget button(FieldEditor *editor, const char *name)
{
    // The bottom buttons and the Override toggle are looked up under the editor form's "Field"
    // child.
    return XtNameToWidget(editor->getWidget(), (std::string("Field.") + name).c_str());
}

Widget rowButton(FieldEditor *editor, const char *field, const char *name)
{
    return XtNameToWidget(rowOf(editor, field), (std::string("FieldButtons.") + name).c_str());
}

// The error dialogs open on a shell (message boxes named "Error").
std::vector<Widget> errorDialogs(Widget shell)
{
    // Walks the shell's popup children through the Xt core record. It skips popups being destroyed
    // and counts only managed "Error" boxes, so a dismissed dialog drops out even before its
    // destruction finishes.
    std::vector<Widget> found;
    for (Cardinal i = 0; i < shell->core.num_popups; ++i) {
        Widget popup = shell->core.popup_list[i];
        if (popup->core.being_destroyed)
            continue;
        Widget box = XtNameToWidget(popup, "Error");
        if (box != nullptr && XtIsManaged(box))
            found.push_back(box);
    }
    return found;
}

// Counts the notifications a node sends.
struct ChangeCounter {
    explicit ChangeCounter(SoNode *node) : sensor(countCB, this)
    {
        // A sensor of priority 0 fires at once on each change instead of waiting in the queue, so
        // count is up to date right after each action.
        sensor.setPriority(0);
        sensor.attach(node);
    }
    static void countCB(void *self, SoSensor *) { ++((ChangeCounter *)self)->count; }
    SoNodeSensor sensor;
    int count = 0;
};

struct Finished {
    int calls = 0;
    FieldEditor *editor = nullptr;
    // Records how many times the finish callback ran and which editor it named.
    static void cb(void *self, FieldEditor *editor)
    {
        Finished *f = (Finished *)self;
        ++f->calls;
        f->editor = editor;
    }
};

// One number a line, right-aligned in five columns, counting from 0.
const char *const lineNumbers3 = "    0\n    1\n    2\n";

TEST(FieldEditor, WindowLayoutNamesAndLabels)
{
    topLevel();
    NodeKeeper keep;
    SoMaterial *material = keep.make<SoMaterial>();
    FieldEditor *editor = openEditor(material);
    ASSERT_NE(editor->getWidget(), nullptr);
    EXPECT_STREQ(editor->getTitle(), "Material");
    char *windowName = nullptr;
    ASSERT_TRUE(XFetchName(XtDisplay(editor->getShellWidget()), XtWindow(editor->getShellWidget()), &windowName));
    EXPECT_STREQ(windowName, "Material");
    XFree(windowName);
    EXPECT_STREQ(editor->getClassName(), "FieldEditor");

    // One row a field in field order, each labelled with its name and
    // separated from the next.
    std::vector<Widget> rows = rowsOf(editor);
    const char *names[] = {"ambientColor", "diffuseColor", "specularColor", "emissiveColor", "shininess",
                           "transparency"};
    // SoMaterial has six fields, so six rows.
    ASSERT_EQ(rows.size(), 6u);
    Position previousY = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        Widget label = XtNameToWidget(rows[i], "Label");
        EXPECT_EQ(labelOf(label), names[i]);
        Dimension width = 0;
        XtVaGetValues(label, XmNwidth, &width, NULL);
        EXPECT_EQ(width, 140);
        EXPECT_EQ(labelOf(XtNameToWidget(rows[i], "FieldButtons.defaultButton")), "Set To Default");
        EXPECT_EQ(labelOf(XtNameToWidget(rows[i], "FieldButtons.ignoreButton")), "Ignore");
        // Multiple-value rows: the scrolled text and its numbers.
        EXPECT_NE(XtNameToWidget(rows[i], "Form.numbers"), nullptr);
        EXPECT_NE(XtNameToWidget(rows[i], "Form.textSW.text"), nullptr);
        Position y = 0;
        XtVaGetValues(rows[i], XmNy, &y, NULL);
        EXPECT_GT(y, previousY);
        previousY = y;
    }

    // The buttons along the bottom, left to right, "Override" at the right.
    const char *buttons[][2] = {{"acceptButton", "Accept"}, {"applyButton", "Apply"},
                                {"revertButton", "Revert"}, {"cancelButton", "Cancel"}};
    Position previousX = -1;
    for (auto &b : buttons) {
        Widget w = button(editor, b[0]);
        ASSERT_NE(w, nullptr) << b[0];
        EXPECT_EQ(labelOf(w), b[1]);
        Position x = 0;
        XtVaGetValues(w, XmNx, &x, NULL);
        // Each button lies strictly to the right of the one before it.
        EXPECT_GT(x, previousX);
        previousX = x;
    }
    Widget override = button(editor, "overrideButton");
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(labelOf(override), "Override");
    Position overrideX = 0;
    XtVaGetValues(override, XmNx, &overrideX, NULL);
    EXPECT_GT(overrideX, previousX);
    Widget defaultButton = nullptr;
    XtVaGetValues(editor->getWidget(), XmNdefaultButton, &defaultButton, NULL);
    // The form's default button is Apply.
    EXPECT_EQ(defaultButton, button(editor, "applyButton"));
    screenshot(editor->getShellWidget(), "fieldeditor_material");
    delete editor;

    // A single-value row: one line of text.
    SoDrawStyle *style = keep.make<SoDrawStyle>();
    editor = openEditor(style);
    Widget text = XtNameToWidget(rowOf(editor, "lineWidth"), "Form.Text");
    ASSERT_NE(text, nullptr);
    short columns = 0;
    XtVaGetValues(text, XmNcolumns, &columns, NULL);
    // A single-value row is one line of 30 columns with no line numbers. With rows that fit on the
    // screen, there is no "scrolledFields" window.
    EXPECT_EQ(columns, 30);
    EXPECT_EQ(XtNameToWidget(rowOf(editor, "lineWidth"), "Form.numbers"), nullptr);
    screenshot(editor->getShellWidget(), "fieldeditor_drawstyle");
    EXPECT_EQ(XtNameToWidget(editor->getWidget(), "scrolledFields"), nullptr);
    delete editor;

    // Rows that would not fit on the screen scroll; the buttons stay in
    // the window.
    SoShapeKit *kit = keep.make<SoShapeKit>();
    editor = openEditor(kit);
    // There is one row for each field that getNumFields counts. The shell must be shorter than the
    // screen, and the button row must end within the form.
    EXPECT_EQ((int)rowsOf(editor).size(), FieldEditor::getNumFields(kit));
    EXPECT_NE(XtNameToWidget(editor->getWidget(), "scrolledFields"), nullptr);
    Dimension shellHeight = 0, formHeight = 0, buttonHeight = 0;
    Position buttonY = 0;
    XtVaGetValues(editor->getShellWidget(), XmNheight, &shellHeight, NULL);
    XtVaGetValues(editor->getWidget(), XmNheight, &formHeight, NULL);
    Widget buttonRow = XtParent(button(editor, "applyButton"));
    XtVaGetValues(buttonRow, XmNy, &buttonY, XmNheight, &buttonHeight, NULL);
    EXPECT_LT(shellHeight, HeightOfScreen(XtScreen(editor->getWidget())));
    EXPECT_LE(buttonY + buttonHeight, formHeight);
    screenshot(editor->getShellWidget(), "fieldeditor_shapekit");
    delete editor;
}

TEST(FieldEditor, MultipleValueFieldShowsOneNumberedLineAValue)
{
    topLevel();
    NodeKeeper keep;
    SoMaterial *material = keep.make<SoMaterial>();
    // The third value is shown with six significant digits as 0.123457, yet it must survive an
    // Apply unchanged.
    const float values[] = {0.1f, 0.25f, 0.123456789f};
    material->shininess.setValues(0, 3, values);
    ChangeCounter changes(material);
    FieldEditor *editor = openEditor(material);

    Widget row = rowOf(editor, "shininess");
    Widget text = valueTextOf(row);
    Widget numbers = XtNameToWidget(row, "Form.numbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(textOf(text), "0.1\n0.25\n0.123457");
    EXPECT_EQ(textOf(numbers), lineNumbers3);

    // Apply without a change keeps every value exactly, also the ones the
    // text shows rounded.
    press(button(editor, "applyButton"));
    settle();
    ASSERT_EQ(material->shininess.getNum(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(material->shininess[i], values[i]);
    // No notification was sent, so the unchanged rows were not written back.
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(textOf(numbers), lineNumbers3);

    // Lines are numbered as they are typed; blank lines are no values.
    XmTextSetString(text, (char *)"0.5\n0.25\n\n0.125\n");
    // Every typed line gets a number, the blank one included, but the empty line after a final
    // line break does not.
    EXPECT_EQ(textOf(numbers), "    0\n    1\n    2\n    3\n");
    XmTextSetString(text, (char *)"0.5\n0.25\n\n0.125\n0.75\n0.0625");
    EXPECT_EQ(textOf(numbers), "    0\n    1\n    2\n    3\n    4\n    5\n");
    press(button(editor, "applyButton"));
    settle();
    ASSERT_EQ(material->shininess.getNum(), 5);
    EXPECT_EQ(material->shininess[0], 0.5f);
    EXPECT_EQ(material->shininess[2], 0.125f);
    EXPECT_EQ(material->shininess[4], 0.0625f);
    // After Apply, the blank line is dropped, leaving five values. The text and the numbers are
    // rewritten to match.
    EXPECT_EQ(textOf(text), "0.5\n0.25\n0.125\n0.75\n0.0625");
    EXPECT_EQ(textOf(numbers), "    0\n    1\n    2\n    3\n    4\n");

    // Values typed in brackets are taken as they are.
    XmTextSetString(text, (char *)"[ 0.5,\n 1 ]");
    press(button(editor, "applyButton"));
    ASSERT_EQ(material->shininess.getNum(), 2);
    EXPECT_EQ(material->shininess[1], 1.0f);
    // The two values are shown again one a line, without brackets.
    EXPECT_EQ(textOf(text), "0.5\n1");

    // Scrolled down, the numbers follow the text.
    XmTextSetString(text, (char *)"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    XmTextShowPosition(text, XmTextGetLastPosition(text));
    settle();
    int top = 0;
    Widget scrollBar = nullptr;
    XtVaGetValues(XtParent(text), XmNverticalScrollBar, &scrollBar, NULL);
    XtVaGetValues(scrollBar, XmNvalue, &top, NULL);
    EXPECT_GT(top, 0);
    // Each number line is six characters, for example "    0\n" or "   10\n". The first shown
    // line, top, therefore starts at character 6 * top of the numbers text.
    EXPECT_EQ(XmTextGetTopCharacter(numbers), 6 * top);
    screenshot(editor->getShellWidget(), "fieldeditor_scrolled");
    delete editor;
}

// Values shown one a line go back into the field as they were, commas
// and quotes inside strings included.
TEST(FieldEditor, MultipleValueTextReadsBackAsItWas)
{
    topLevel();
    NodeKeeper keep;
    SoText2 *text2 = keep.make<SoText2>();
    text2->string.set1Value(0, "a, b");
    text2->string.set1Value(1, "say \"hi\", then go");
    text2->string.set1Value(2, "");
    SoCoordinate3 *coords = keep.make<SoCoordinate3>();
    coords->point.set1Value(0, SbVec3f(1, 2, 3));
    coords->point.set1Value(1, SbVec3f(-4, 5.5f, 6));
    coords->point.set1Value(2, SbVec3f(7, 8, 9e-5f));
    SoMaterial *material = keep.make<SoMaterial>();
    material->diffuseColor.setValue(0.5f, 0.25f, 1);

    struct Case {
        SoNode *node;
        const char *field;
        const char *lines;
    } cases[] = {
        {text2, "string", "\"a, b\"\n\"say \\\"hi\\\", then go\"\n\"\""},
        {coords, "point", "1 2 3\n-4 5.5 6\n7 8 9e-05"},
        // One value is shown without brackets, as the field writes it.
        {material, "diffuseColor", "0.5 0.25 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        SoField *field = c.node->getField(c.field);
        std::string before = fieldString(*field);
        FieldEditor *editor = openEditor(c.node);
        Widget text = valueText(editor, c.field);
        EXPECT_EQ(textOf(text), c.lines);
        // Changed by a trailing line break, so the row is written.
        XmTextSetString(text, (char *)(std::string(c.lines) + "\n").c_str());
        // apply() returns true when every row has been read.
        EXPECT_TRUE(editor->apply());
        // The row was written, so the field is no longer at its default, yet its text form is
        // unchanged.
        EXPECT_FALSE(field->isDefault());
        EXPECT_EQ(fieldString(*field), before);
        EXPECT_EQ(textOf(text), c.lines);
        if (c.node == coords)
            screenshot(editor->getShellWidget(), "fieldeditor_coordinate3");
        delete editor;
    }
}

TEST(FieldEditor, ReturnInSingleValueFieldApplies)
{
    topLevel();
    NodeKeeper keep;
    SoDrawStyle *style = keep.make<SoDrawStyle>();
    FieldEditor *editor = openEditor(style);
    Widget text = valueText(editor, "lineWidth");
    XmTextSetString(text, (char *)"3");
    // Setting the text alone does not write the field.
    EXPECT_EQ(style->lineWidth.getValue(), 0.0f);
    // Return, as the keyboard gives it.
    XmTextSetInsertionPosition(text, 1);
    motif::pressKey(text, "Return");
    settle();
    EXPECT_EQ(style->lineWidth.getValue(), 3.0f);
    EXPECT_FALSE(style->lineWidth.isDefault());
    EXPECT_EQ(textOf(text), "3");

    // A line break within pasted text becomes a blank.
    XmTextSetString(text, (char *)"");
    XmTextInsert(text, 0, (char *)"4\n");
    // The inserted "4\n" shows as "4 ". No Apply follows from it, so lineWidth stays 3.
    EXPECT_EQ(textOf(text), "4 ");
    settle();
    EXPECT_EQ(style->lineWidth.getValue(), 3.0f);
    delete editor;
}

TEST(FieldEditor, SetToDefaultThenApplyGivesTheDefault)
{
    topLevel();
    NodeKeeper keep;
    SoDrawStyle *style = keep.make<SoDrawStyle>();
    style->lineWidth = 5;
    style->style = SoDrawStyle::LINES;
    SoMaterial *material = keep.make<SoMaterial>();
    const SbColor colors[] = {SbColor(1, 0, 0), SbColor(0, 1, 0)};
    material->diffuseColor.setValues(0, 2, colors);

    FieldEditor *editor = openEditor(style);
    Widget setDefault = rowButton(editor, "lineWidth", "defaultButton");
    EXPECT_TRUE(XtIsSensitive(setDefault));
    // A field at its default has nothing to reset.
    EXPECT_FALSE(XtIsSensitive(rowButton(editor, "pointSize", "defaultButton")));
    // The text shows the default at once, and the button turns insensitive. The node keeps 5 until
    // Apply.
    press(setDefault);
    EXPECT_EQ(textOf(valueText(editor, "lineWidth")), "0");
    EXPECT_FALSE(XtIsSensitive(setDefault));
    EXPECT_EQ(style->lineWidth.getValue(), 5.0f);
    press(button(editor, "applyButton"));
    settle();
    EXPECT_EQ(style->lineWidth.getValue(), 0.0f);
    EXPECT_TRUE(style->lineWidth.isDefault());
    EXPECT_FALSE(XtIsSensitive(setDefault));
    // Apply writes only the row that was reset. The style field keeps LINES and its non-default
    // state.
    EXPECT_EQ(style->style.getValue(), SoDrawStyle::LINES);
    EXPECT_FALSE(style->style.isDefault());

    // Typing after "Set To Default" gives the typed value, not a default.
    Widget styleDefault = rowButton(editor, "style", "defaultButton");
    press(styleDefault);
    EXPECT_EQ(textOf(valueText(editor, "style")), "FILLED");
    XmTextSetString(valueText(editor, "style"), (char *)"POINTS");
    // Typing after the reset makes the button sensitive again.
    EXPECT_TRUE(XtIsSensitive(styleDefault));
    press(button(editor, "applyButton"));
    settle();
    EXPECT_EQ(style->style.getValue(), SoDrawStyle::POINTS);
    EXPECT_FALSE(style->style.isDefault());
    delete editor;

    // A multiple-value field.
    editor = openEditor(material);
    press(rowButton(editor, "diffuseColor", "defaultButton"));
    // The default diffuseColor is a single value, so one line and one number.
    EXPECT_EQ(textOf(valueText(editor, "diffuseColor")), "0.8 0.8 0.8");
    EXPECT_EQ(textOf(XtNameToWidget(rowOf(editor, "diffuseColor"), "Form.numbers")), "    0\n");
    press(button(editor, "applyButton"));
    settle();
    ASSERT_EQ(material->diffuseColor.getNum(), 1);
    EXPECT_EQ(material->diffuseColor[0], SbColor(0.8f, 0.8f, 0.8f));
    EXPECT_TRUE(material->diffuseColor.isDefault());
    EXPECT_FALSE(XtIsSensitive(rowButton(editor, "diffuseColor", "defaultButton")));
    delete editor;
}

// Text a field cannot read: one Error dialog naming the field, and the
// node as it was; the rows keep what was typed, to be mended.
TEST(FieldEditor, BadValueGivesOneErrorAndChangesNothing)
{
    topLevel();
    NodeKeeper keep;
    SoMaterial *material = keep.make<SoMaterial>();
    const SbColor colors[] = {SbColor(1, 0, 0), SbColor(0, 1, 0), SbColor(0, 0, 1)};
    material->diffuseColor.setValues(0, 3, colors);
    const std::string diffuseBefore = fieldString(material->diffuseColor);
    Finished finished;
    FieldEditor *editor = openEditor(material);
    editor->setFinishCallback(Finished::cb, &finished);
    Widget shell = editor->getShellWidget();
    ChangeCounter changes(material);

    XmTextSetString(valueText(editor, "ambientColor"), (char *)"0.1 0.2 0.3");
    XmTextSetString(valueText(editor, "diffuseColor"), (char *)"0.5 0.5 0.5\n0 x 0\n0 0 1");
    XmTextSetString(valueText(editor, "shininess"), (char *)"abc");
    // The last argument False sets the toggle without calling its callbacks, so only Apply reads
    // its state.
    XmToggleButtonSetState(rowButton(editor, "transparency", "ignoreButton"), True, False);
    XmToggleButtonSetState(button(editor, "overrideButton"), True, False);
    testing::internal::CaptureStderr();
    press(button(editor, "applyButton"));
    settle();
    std::string err = testing::internal::GetCapturedStderr();
    // Read errors go to the dialog, not to stderr.
    EXPECT_EQ(err, "");

    std::vector<Widget> dialogs = errorDialogs(shell);
    // Both diffuseColor and shininess are bad, yet only one dialog opens, and it names
    // diffuseColor, the earlier row.
    ASSERT_EQ(dialogs.size(), 1u);
    std::string message = messageOf(dialogs[0]);
    EXPECT_EQ(message.rfind("There was an error reading the values for the field named diffuseColor:\n\n", 0), 0u)
        << message;
    EXPECT_NE(message.find("Couldn't read value"), std::string::npos) << message;
    // The message gives the read error without an "Occurred at line" part.
    EXPECT_EQ(message.find("Occurred at line"), std::string::npos) << message;
    screenshot(XtParent(dialogs[0]), "error_dialog");

    // Nothing of the node changed, not even the rows that did read.
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(fieldString(material->diffuseColor), diffuseBefore);
    EXPECT_TRUE(material->ambientColor.isDefault());
    EXPECT_TRUE(material->shininess.isDefault());
    EXPECT_FALSE(material->transparency.isIgnored());
    EXPECT_FALSE(material->isOverride());
    EXPECT_EQ(textOf(valueText(editor, "diffuseColor")), "0.5 0.5 0.5\n0 x 0\n0 0 1");
    EXPECT_EQ(textOf(valueText(editor, "ambientColor")), "0.1 0.2 0.3");

    // While the dialog is up it is the only window that listens; "OK"
    // takes it away.
    press(button(editor, "applyButton"));
    EXPECT_EQ(errorDialogs(shell).size(), 1u);
    // The OK button dismisses the dialog; settle() lets its removal finish.
    press(XmMessageBoxGetChild(dialogs[0], XmDIALOG_OK_BUTTON));
    settle();
    EXPECT_TRUE(errorDialogs(shell).empty());

    // "Accept" with the bad value keeps the window and the text.
    press(button(editor, "acceptButton"));
    settle();
    // The bad value keeps Accept from finishing: the callback does not run, and a new dialog
    // opens.
    EXPECT_EQ(finished.calls, 0);
    dialogs = errorDialogs(shell);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(textOf(valueText(editor, "shininess")), "abc");
    press(XmMessageBoxGetChild(dialogs[0], XmDIALOG_OK_BUTTON));
    EXPECT_TRUE(errorDialogs(shell).empty());

    // Mended, every row goes in at once.
    XmTextSetString(valueText(editor, "diffuseColor"), (char *)"0.5 0.5 0.5\n0 1 0\n0 0 1");
    XmTextSetString(valueText(editor, "shininess"), (char *)"0.75");
    press(button(editor, "acceptButton"));
    settle();
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(material->diffuseColor[0], SbColor(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(material->ambientColor[0], SbColor(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(material->shininess[0], 0.75f);
    EXPECT_TRUE(material->transparency.isIgnored());
    EXPECT_TRUE(material->isOverride());
}

TEST(FieldEditor, BadValuesOfEveryKindAreRefused)
{
    topLevel();
    NodeKeeper keep;
    SoDrawStyle *style = keep.make<SoDrawStyle>();
    SoCoordinate3 *coords = keep.make<SoCoordinate3>();
    const SbVec3f points[] = {SbVec3f(1, 2, 3), SbVec3f(4, 5, 6)};
    coords->point.setValues(0, 2, points);

    struct Case {
        SoNode *node;
        const char *field;
        const char *text;
        const char *says;
    } cases[] = {
        {style, "style", "BOGUS", "Unknown SoSFEnum enumeration value \"BOGUS\""},
        {style, "style", "LINES extra", "Unexpected text after the value: \"extra\""},
        {style, "lineWidth", "abc", "Couldn't read value for field \"lineWidth\""},
        {style, "lineWidth", "", "Couldn't read value for field \"lineWidth\""},
        {style, "lineWidth", "1 2", "Unexpected text after the value: \"2\""},
        // The scene library's own setter would keep the first point.
        {coords, "point", "7 8 9\n1 x 1", "Couldn't read value 2 of field"},
        {coords, "point", "7 8 9\n1 2", "Couldn't read value"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh editor on the unchanged node. Its text is the only edit before
        // apply().
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        SoField *field = c.node->getField(c.field);
        const std::string before = fieldString(*field);
        const SbBool wasDefault = field->isDefault();
        ChangeCounter changes(c.node);
        FieldEditor *editor = openEditor(c.node);
        XmTextSetString(valueText(editor, c.field), (char *)c.text);
        EXPECT_FALSE(editor->apply());
        settle();
        std::vector<Widget> dialogs = errorDialogs(editor->getShellWidget());
        ASSERT_EQ(dialogs.size(), 1u);
        std::string message = messageOf(dialogs[0]);
        // Every message starts with the field name and then "Inventor read error: ", followed by
        // the reader's own words.
        EXPECT_EQ(message.rfind(std::string("There was an error reading the values for the field named ") +
                                    c.field + ":\n\nInventor read error: ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(fieldString(*field), before);
        // The field keeps both its value and its default state, and no notification is sent.
        EXPECT_EQ(field->isDefault(), wasDefault);
        EXPECT_EQ(changes.count, 0);
        EXPECT_EQ(textOf(valueText(editor, c.field)), c.text);
        // The dialog goes with the editor's window.
        delete editor;
        // The editor is deleted, and settle() runs, before the next case opens its own editor and
        // counts dialogs.
        settle();
    }
}

TEST(FieldEditor, NodeWithoutFieldsBuildsNoWindow)
{
    topLevel();
    NodeKeeper keep;
    SoGroup *group = keep.make<SoGroup>();
    // A group has no fields, and a null node counts as none.
    EXPECT_EQ(FieldEditor::getNumFields(group), 0);
    EXPECT_EQ(FieldEditor::getNumFields(nullptr), 0);
    EXPECT_EQ(FieldEditor::getNumFields(keep.make<SoMaterial>()), 6);
    FieldEditor *editor = new FieldEditor(group, topLevel());
    // A node without fields gets no form. show() then leaves no realized shell, and apply() has
    // nothing to refuse.
    EXPECT_EQ(editor->getWidget(), nullptr);
    editor->show();
    settle();
    Widget shell = editor->getShellWidget();
    if (shell != nullptr) {
        EXPECT_FALSE(XtIsRealized(shell));
    }
    EXPECT_TRUE(editor->apply());
    delete editor;
}

TEST(FieldEditor, ChangesElsewhereUpdateTheirRow)
{
    topLevel();
    NodeKeeper keep;
    SoMaterial *material = keep.make<SoMaterial>();
    FieldEditor *editor = openEditor(material);
    XmTextSetString(valueText(editor, "shininess"), (char *)"0.9");

    material->diffuseColor.setValue(1, 0, 0);
    // A change made to the node rewrites that field's row at once and makes its default button
    // sensitive.
    EXPECT_EQ(textOf(valueText(editor, "diffuseColor")), "1 0 0");
    EXPECT_TRUE(XtIsSensitive(rowButton(editor, "diffuseColor", "defaultButton")));
    // Another row's typing is kept.
    EXPECT_EQ(textOf(valueText(editor, "shininess")), "0.9");
    material->shininess.setValue(0.5f);
    EXPECT_EQ(textOf(valueText(editor, "shininess")), "0.5");
    material->transparency.setIgnored(TRUE);
    // The Ignore and Override toggles follow changes made to the node.
    EXPECT_TRUE(XmToggleButtonGetState(rowButton(editor, "transparency", "ignoreButton")));
    material->setOverride(TRUE);
    EXPECT_TRUE(XmToggleButtonGetState(button(editor, "overrideButton")));
    delete editor;

    // A group's editor keeps its rows while things below it change.
    SoSeparator *separator = keep.make<SoSeparator>();
    SoCube *cube = new SoCube;
    separator->addChild(cube);
    editor = openEditor(separator);
    XmTextSetString(valueText(editor, "renderCaching"), (char *)"ON");
    cube->width = 4;
    // Changing the child cube notifies the separator, yet its rows keep what was typed. Only a
    // change to renderCaching itself rewrites that row.
    EXPECT_EQ(textOf(valueText(editor, "renderCaching")), "ON");
    separator->renderCaching = SoSeparator::OFF;
    EXPECT_EQ(textOf(valueText(editor, "renderCaching")), "OFF");
    delete editor;
}

TEST(FieldEditor, ButtonsApplyRevertCancelAcceptAndClose)
{
    topLevel();
    NodeKeeper keep;
    SoDrawStyle *style = keep.make<SoDrawStyle>();
    Finished finished;

    // Ignore and Override go in with Apply.
    FieldEditor *editor = openEditor(style);
    editor->setFinishCallback(Finished::cb, &finished);
    XmToggleButtonSetState(rowButton(editor, "pointSize", "ignoreButton"), True, False);
    XmToggleButtonSetState(button(editor, "overrideButton"), True, False);
    press(button(editor, "applyButton"));
    EXPECT_TRUE(style->pointSize.isIgnored());
    EXPECT_TRUE(style->isOverride());

    // Revert shows the node again.
    XmTextSetString(valueText(editor, "pointSize"), (char *)"7");
    XmToggleButtonSetState(button(editor, "overrideButton"), False, False);
    press(button(editor, "revertButton"));
    // Revert puts back both the text and the toggles from the node, so Override shows set again
    // after Apply wrote it.
    EXPECT_EQ(textOf(valueText(editor, "pointSize")), "0");
    EXPECT_TRUE(XmToggleButtonGetState(button(editor, "overrideButton")));

    // Cancel closes without writing.
    XmTextSetString(valueText(editor, "pointSize"), (char *)"7");
    press(button(editor, "cancelButton"));
    settle();
    EXPECT_EQ(finished.calls, 1);
    // Cancel calls the finish callback with the editor and writes nothing.
    EXPECT_EQ(finished.editor, editor);
    EXPECT_EQ(style->pointSize.getValue(), 0.0f);

    // Accept writes and closes.
    editor = openEditor(style);
    editor->setFinishCallback(Finished::cb, &finished);
    XmTextSetString(valueText(editor, "pointSize"), (char *)"7");
    press(button(editor, "acceptButton"));
    settle();
    EXPECT_EQ(finished.calls, 2);
    EXPECT_EQ(style->pointSize.getValue(), 7.0f);

    // The window manager's close is a Cancel.
    editor = openEditor(style);
    editor->setFinishCallback(Finished::cb, &finished);
    Widget shell = editor->getShellWidget();
    // Closing the window through the window manager calls the finish callback, as Cancel does.
    motif::closeWindow(shell);
    EXPECT_EQ(finished.calls, 3);

    // An editor deleted with an error dialog open takes the dialog along,
    // and the other windows listen again.
    editor = openEditor(style);
    shell = editor->getShellWidget();
    XmTextSetString(valueText(editor, "pointSize"), (char *)"seven");
    press(button(editor, "applyButton"));
    ASSERT_EQ(errorDialogs(shell).size(), 1u);
    // The editor is deleted while its error dialog is open.
    delete editor;
    settle();
    editor = openEditor(style);
    editor->setFinishCallback(Finished::cb, &finished);
    // A new editor's Cancel still reaches the callback, so input works again after the dialog went
    // with its editor.
    press(button(editor, "cancelButton"));
    EXPECT_EQ(finished.calls, 4);
}

// The toolkit's nodes: a data node's rows, the field that holds the node
// itself shown but not edited.
TEST(FieldEditor, ToolkitDataNode)
{
    topLevel();
    NodeKeeper keep;
    qvData1RFloat *data = keep.make<qvData1RFloat>();
    const float samples[] = {0.5f, -1, 2, 0.25f};
    data->data.setValues(0, 4, samples);
    data->startTime = 1.5f;
    FieldEditor *editor = openEditor(data);
    // The title is the node's class name.
    EXPECT_STREQ(editor->getTitle(), "qvData1RFloat");
    EXPECT_EQ(textOf(valueText(editor, "data")), "0.5\n-1\n2\n0.25");
    EXPECT_EQ(textOf(XtNameToWidget(rowOf(editor, "data"), "Form.numbers")), "    0\n    1\n    2\n    3\n");

    Widget self = valueText(editor, "node");
    EXPECT_EQ(textOf(self), "(this node itself)");
    Boolean editable = True;
    XtVaGetValues(self, XmNeditable, &editable, NULL);
    // The row for the field holding the node itself shows fixed text, cannot be edited, and its
    // default button stays insensitive.
    EXPECT_FALSE(editable);
    EXPECT_FALSE(XtIsSensitive(rowButton(editor, "node", "defaultButton")));
    XmTextSetString(valueText(editor, "data"), (char *)"3\n4");
    XmTextSetString(valueText(editor, "startTime"), (char *)"2");
    press(button(editor, "applyButton"));
    settle();
    // Apply writes the other rows and leaves the node field pointing at the node.
    EXPECT_EQ(data->node.getValue(), data);
    ASSERT_EQ(data->data.getNum(), 2);
    EXPECT_EQ(data->data[1], 4.0f);
    EXPECT_EQ(data->startTime.getValue(), 2.0f);
    screenshot(editor->getShellWidget(), "fieldeditor_qvData1RFloat");
    delete editor;
}

TEST(ErrorDialog, OkOrTheParentGoingDeletesIt)
{
    Widget top = topLevel();
    // The dialogs get a shell of their own, so destroying it at the end does not touch the shared
    // top level.
    Widget shell = XtVaAppCreateShell("errorParent", "Inventor", topLevelShellWidgetClass, XtDisplay(top), NULL);
    XtRealizeWidget(shell);

    Error *error = new Error(shell, "first line\nsecond line");
    Widget box = error->getDialog();
    ASSERT_EQ(errorDialogs(shell).size(), 1u);
    EXPECT_EQ(messageOf(box), "first line\nsecond line");
    // Only the OK button is shown; Cancel and Help are unmanaged.
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON)));
    settle();
    press(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    settle();
    EXPECT_TRUE(errorDialogs(shell).empty());

    // Two dialogs, then their parent goes: each object goes once.
    new Error(shell, "a");
    new Error(shell, "b");
    EXPECT_EQ(errorDialogs(shell).size(), 2u);
    XtDestroyWidget(shell);
    settle();
}

} // namespace

// A window that shows every field of one node as editable text, one row a
// field, and writes edited text back through the node's own field reader.
// It follows changes made to the node elsewhere while it is open.
#ifndef QV_FIELD_EDITOR_H
#define QV_FIELD_EDITOR_H

#include <Inventor/Xt/SoXtComponent.h>

class SoError;
class SoNode;
class SoNodeSensor;
class SoSensor;
class FieldEditor;
struct FieldInfo;

typedef void FieldEditorCB(void *userData, FieldEditor *editor);

class FieldEditor : public SoXtComponent {
  public:
    // No window is built for a node without fields.
    FieldEditor(SoNode *node, Widget parent = NULL, const char *name = NULL);
    ~FieldEditor();

    // The number of fields of the node's type (0 without field data).
    static int getNumFields(SoNode *node);
    // Called with the editor when its window closes, before it is deleted.
    void setFinishCallback(FieldEditorCB *f, void *userData);

    // Writes every row the user changed into the node. Text a field cannot
    // read is reported in one Error dialog naming the field; then nothing
    // of the node changes, every row keeps its text, and the answer is
    // FALSE.
    SbBool apply();
    // Shows the node's values again in the row index (-1: every row, and
    // the "Override" toggle).
    void revert(int index);

    SoNode *getNode() const { return node; }

    // Without a window (a node without fields) these do nothing.
    virtual void show();
    virtual void hide();

  protected:
    virtual void windowCloseAction();

  private:
    friend struct FieldInfo;
    SoNode *node;
    SoNode *defaultNode;
    FieldEditorCB *finishCB;
    void *finishData;
    SoNodeSensor *sensor;
    int numFields;
    FieldInfo *fields;
    Widget applyButton;
    Widget overrideButton;
    char *readErrorMessage;
    // Field whose text is being read, for the read-error message.
    const char *readingField;
    // Apply asked for by a Return in a single-value row, run from the
    // event loop.
    XtIntervalId pendingApply;

    Widget buildWidget(Widget parent);
    void buildRows(Widget fieldForm);
    void buildRow(FieldInfo &info, Widget fieldForm);
    void updateInfo(FieldInfo &info);
    void showReadError();
    void close();

    static void nodeChangedCB(void *self, SoSensor *sensor);
    static void readErrorCB(const SoError *error, void *self);
    static void applyTimeoutCB(XtPointer self, XtIntervalId *);
    static void acceptCB(Widget, XtPointer self, XtPointer);
    static void applyCB(Widget, XtPointer self, XtPointer);
    static void revertCB(Widget, XtPointer self, XtPointer);
    static void cancelCB(Widget, XtPointer self, XtPointer);
};

#endif

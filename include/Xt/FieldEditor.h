// A window that shows every field of one node as editable text, one row a
// field, and writes edited text back through the node's own field reader.
// It follows changes made to the node elsewhere while it is open.
#ifndef QV_FIELD_EDITOR_H
#define QV_FIELD_EDITOR_H

#include <Inventor/Xt/SoXtComponent.h>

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

    // Writes every row into the node; text a field cannot read is reported
    // in one Error dialog.
    void apply();
    // Shows the node's values again in the row index (-1: every row).
    void revert(int index);

    SoNode *getNode() const { return node; }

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
};

#endif

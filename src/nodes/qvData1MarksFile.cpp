/*
 * Loads a list of mark times from a text file the first time a traversal reaches the node, then
 * exposes the node through qvDataMarksElement. Each action calls doAction, which sets the element
 * first and then tries the read. It reads only while marks is still default, a filename is set,
 * nothing has been read yet and failedFile does not hold this name as a failure. A successful read
 * clears the failure record; a failed one stores the name.
 */
#include <nodes/qvData1MarksFile.h>

#include <elements/qvDataMarksElement.h>
#include <qvDebug.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

SO_NODE_SOURCE(qvData1MarksFile);

void qvData1MarksFile::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvData1MarksFile, qvData1Marks, "qvData1Marks");
    SO_ENABLE(SoGLRenderAction, qvDataMarksElement);
    SO_ENABLE(SoGetBoundingBoxAction, qvDataMarksElement);
    SO_ENABLE(SoRayPickAction, qvDataMarksElement);
}

qvData1MarksFile::qvData1MarksFile() : fileRead(FALSE)
{
    SO_NODE_CONSTRUCTOR(qvData1MarksFile);
    SO_NODE_ADD_FIELD(filename, (""));
}

qvData1MarksFile::~qvData1MarksFile() {}

void qvData1MarksFile::doAction(SoAction *action)
{
    // An ignored marks field leaves the element untouched and skips loading.
    if (marks.isIgnored())
        return;
    qvDataMarksElement::set(action->getState(), this,
                            qvData1MarksFile::getClassTypeId());
    // failedFile.isUnchanged stops repeated attempts, and repeated warnings, for a name that
    // already failed.
    if (!marks.isDefault() || filename.isIgnored() ||
        filename.getValue().getLength() == 0 || fileRead ||
        failedFile.isUnchanged(filename.getValue(), false))
        return;
    if (readFile(filename.getValue())) {
        fileRead = TRUE;
        failedFile.forget();
    } else {
        QV_WARNING("doAction() error file read,  filename: "
                   << filename.getValue().getString());
        failedFile.remember(filename.getValue(), false);
    }
}

SbBool qvData1MarksFile::readFile(const SbString name)
{
    struct stat status;
    // A file that cannot be stat'ed fails before any attempt to open it.
    if (stat(name.getString(), &status) != 0) {
        QV_WARNING("readFile(): Cant't stat file:" << name.getString());
        return FALSE;
    }
    if (!_readFileASCII(name))
        return FALSE;
    // Keeps the marks read out of written scenes, and the node file-backed.
    marks.setDefault(TRUE);
    return TRUE;
}

SbBool qvData1MarksFile::_readFileASCII(const SbString name)
{
    FILE *file;
    if (!QV_TRY((file = std::fopen(name.getString(), "r")) != NULL))
        return FALSE;
    // Numbers up to the end of the file or the first token that is none.
    std::vector<float> values;
    float value;
    // fscanf stops at end of file or at the first token that is not a number. For example, "0.5
    // 1.25 x 3" yields the two marks 0.5 and 1.25.
    while (std::fscanf(file, "%f", &value) == 1)
        values.push_back(value);
    // The error flag separates a read failure from a normal stop at end of file or at text.
    const bool readable = QV_TRY(!std::ferror(file));
    std::fclose(file);
    if (!readable)
        return FALSE;
    // fscanf can accept inf and nan, so each value is checked and the whole read is rejected if
    // any value is not finite.
    for (size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i])) {
            QV_WARNING("_readFileASCII(): mark " << i << " is " << values[i] << ", not a time. file: "
                                                 << name.getString());
            return FALSE;
        }
    // An empty file succeeds and leaves zero marks.
    marks.setNum((int)values.size());
    if (!values.empty())
        marks.setValues(0, (int)values.size(), values.data());
    return TRUE;
}

void qvData1MarksFile::GLRender(SoGLRenderAction *action) { doAction((SoAction *)action); }
void qvData1MarksFile::getBoundingBox(SoGetBoundingBoxAction *action) { doAction((SoAction *)action); }
void qvData1MarksFile::callback(SoCallbackAction *action) { doAction((SoAction *)action); }
void qvData1MarksFile::pick(SoPickAction *action) { doAction((SoAction *)action); }

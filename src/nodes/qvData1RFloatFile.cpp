/*
 * Fills the data samples of a regularly sampled series from an audio file named by filename, on
 * the first traversal that finds data still at default. readFile resolves the name through
 * SoInput, checks the file and tries the audio reader, then a second reader that currently returns
 * FALSE. The audio reader mixes the file to one float channel, matches interval to the file's rate
 * or resamples to it, and grows the data field as frames arrive. After a successful read, filePath
 * and readName let getFilePath and locateFile report where the data came from.
 */
#include <nodes/qvData1RFloatFile.h>

#include <dmedia/dmedia.h>
#include <elements/qvData1Element.h>
#include <qvDebug.h>
#include <soundfile/qvSoundFile.h>

#include <Inventor/SoInput.h>
#include <Inventor/actions/SoAction.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sys/stat.h>

SO_NODE_SOURCE(qvData1RFloatFile);

void qvData1RFloatFile::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvData1RFloatFile, qvData1RFloat, "qvData1RFloat");
}

qvData1RFloatFile::qvData1RFloatFile() : fileRead(FALSE)
{
    SO_NODE_CONSTRUCTOR(qvData1RFloatFile);
    SO_NODE_ADD_FIELD(filename, (""));
}

qvData1RFloatFile::~qvData1RFloatFile() {}

void qvData1RFloatFile::doAction(SoAction *action)
{
    if (isIgnoredAny())
        return;
    qvData1Element::set(action->getState(), this, qvData1RFloatFile::getClassTypeId());
    // Reading happens only while data is default, the filename is set, nothing has been read and
    // failedFile does not hold this name as a failure.
    if (!data.isDefault() || filename.isIgnored() || filename.getValue().getLength() == 0 ||
        fileRead || failedFile.isUnchanged(filename.getValue(), true))
        return;
    if (readFile(filename.getValue())) {
        fileRead = TRUE;
        failedFile.forget();
    } else {
        QV_WARNING("doAction() error file read,  filename: " << filename.getValue().getString());
        failedFile.remember(filename.getValue(), true);
    }
}

void qvData1RFloatFile::GLRender(SoGLRenderAction *action) { doAction((SoAction *)action); }

void qvData1RFloatFile::getBoundingBox(SoGetBoundingBoxAction *action)
{
    doAction((SoAction *)action);
}

void qvData1RFloatFile::callback(SoCallbackAction *action) { doAction((SoAction *)action); }

void qvData1RFloatFile::pick(SoPickAction *action) { doAction((SoAction *)action); }

SbBool qvData1RFloatFile::readFile(const SbString name)
{
    SbString path;
    bool havePath = false;
    {
        // SoInput's openFile searches its directory list, which turns a relative name into the
        // path that was actually found.
        SoInput in;
        const SbBool opened = in.openFile(name.getString());
        if (!opened)
            QV_WARNING("readFile() ERROR: cannot open file" << name.getString());
        // Without an opened file the reader names only its standard input.
        const char *full = opened ? in.getCurFileName() : nullptr;
        if (full != nullptr) {
            path = full;
            havePath = true;
        }
        // The file is opened only to find its path; the audio reader opens it again on its own.
        in.closeFile();
    }
    if (!havePath)
        QV_WARNING("readFile() ERROR: cannot find file" << name.getString());
    struct stat st;
    if (!havePath || stat(path.getString(), &st) != 0) {
        QV_WARNING("readFile(): Cant't stat file:" << (havePath ? path.getString() : ""));
        return FALSE;
    }
    if (_readFileAudio(path.getString())) {
        // Marking data as default keeps the samples out of written scenes and keeps the next
        // doAction from reading again.
        data.setDefault(TRUE);
        filePath = path;
        readName = name;
        return TRUE;
    }
    if (_readFileMatlab(path))
        return TRUE;
    QV_WARNING("readFile() ERROR: no fileformat fits file: " << path.getString());
    return FALSE;
}

SbBool qvData1RFloatFile::_readFileAudio(const char *path)
{
    // If the open fails, the dm error number tells a file the reader refused apart from a format
    // it cannot read.
    qvSoundFile *file = qvSoundFile::open(path);
    if (file == nullptr) {
        int number = 0;
        char text[DM_MAX_ERROR_DETAIL];
        dmGetError(&number, text);
        if (number == qvSoundFile::kRefused)
            QV_WARNING("readFile(): " << text << ". file: " << path);
        else
            QV_WARNING("readFile(): (afOpenFile) Unsupported file format. file: " << path);
        return FALSE;
    }
    if (file->getFrameCount() <= 0) {
        QV_WARNING("readFile(): File contains no samples!. file: " << path);
        delete file;
        return FALSE;
    }
    const double rate = file->getRate();
    const int channels = file->getChannels();
    // Frames are requested as 32-bit floats, and files with more than one channel are mixed down
    // to one.
    file->setVirtualSampleFormat(qvSoundFile::FLOAT32);
    if (channels > 1) {
        QV_WARNING("readFile(): We only can deal with one channel data! There are"
                   << channels << " channels. We mix to one!");
        if (!QV_DM_TRY(file->setVirtualChannels(1))) {
            delete file;
            return FALSE;
        }
    }
    // A default interval takes its value from the rate; for example, 44100 Hz gives about
    // 2.2676e-5. A set interval must be positive and makes the reader resample to 1/interval.
    if (interval.isDefault()) {
        const float step = (float)(1.0 / rate);
        if (!(step > 0.0f) || !std::isfinite(step)) {
            QV_WARNING("readFile(): sample rate " << rate << " gives no usable interval. file: " << path);
            delete file;
            return FALSE;
        }
        interval.setValue(step);
    } else {
        const float step = interval.getValue();
        if (!(step > 0.0f) || !std::isfinite(step)) {
            QV_WARNING("readFile(): interval " << step
                                               << " is not a positive number. file: " << path);
            delete file;
            return FALSE;
        }
        if (!QV_DM_TRY(file->setVirtualRate(1.0 / interval.getValue()))) {
            QV_WARNING("readFile(): interval " << step << " cannot be read from the file. file: "
                                               << path);
            delete file;
            return FALSE;
        }
    }
    // Sized to what the file delivers at the rate in force. A header may
    // promise more than a compressed file holds: the field starts at what
    // the file could hold at a byte a frame and grows as frames arrive.
    const long long frames = file->getVirtualFrameCount();
    if (frames <= 0) {
        QV_WARNING("readFile(): File contains no samples!. file: " << path);
        delete file;
        return FALSE;
    }
    // The frame count must fit in an int because setNum takes an int.
    if (frames > INT_MAX) {
        QV_WARNING("readFile(): " << frames << " samples are too many. file: " << path);
        delete file;
        return FALSE;
    }
    struct stat st;
    // Worked example: for 1,000,000 frames in a 300,000-byte file, capacity starts at 300,000.
    // After each full read it doubles, up to the frame count. A short read, such as 50,000 more
    // frames at capacity 600,000, ends the loop and trims the field to 350,000.
    const long long fileBytes = stat(path, &st) == 0 ? (long long)st.st_size : frames;
    long long capacity = std::min(frames, std::max(fileBytes, 1LL));
    long long done = 0;
    data.setNum((int)capacity);
    for (;;) {
        // The pointer is fetched again each time through the loop because setNum may move the
        // storage.
        float *values = data.startEditing();
        const long long got = file->readFrames(values + done, capacity - done);
        data.finishEditing();
        if (got < 0) {
            QV_WARNING("readFile(): (afReadFrames) read failed. file: " << path);
            delete file;
            // After a read error, data is reduced to one zero value.
            data.setValue(0.0f);
            return FALSE;
        }
        done += got;
        if (done < capacity || capacity == frames)
            break;
        capacity = std::min(frames, 2 * capacity);
        data.setNum((int)capacity);
    }
    delete file;
    if (done < capacity)
        data.setNum((int)done);
    return TRUE;
}

SbString qvData1RFloatFile::getFilePath() const
{
    // The resolved path is returned only while filename still equals the name that was read;
    // otherwise the result is empty.
    return filename.getValue() == readName ? filePath : SbString();
}

SbString qvData1RFloatFile::locateFile() const
{
    const SbString read = getFilePath();
    if (read.getLength() > 0)
        return read;
    const SbString &name = filename.getValue();
    SbString path = name;
    SoInput in;
    // Passing TRUE lets the search fail quietly. If nothing is found, the result is the name as
    // given.
    if (name.getLength() > 0 && in.openFile(name.getString(), TRUE) &&
        in.getCurFileName() != nullptr)
        path = in.getCurFileName();
    in.closeFile();
    return path;
}

SbBool qvData1RFloatFile::_readFileMatlab(const SbString) { return FALSE; }

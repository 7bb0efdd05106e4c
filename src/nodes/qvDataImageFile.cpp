/*
 * Shows a movie file frame by frame as the data image. On each action it opens the file named in
 * filename if needed, turns the time in qvTimeElement into a frame of the image track, reads that
 * frame into data in place, and publishes it with the frame index in the wrapS slot. The open
 * movie, its rate, length, duration and size, the last frame read and the last frame that failed
 * persist between actions, so an unchanged frame is published again without a new read. A failed
 * open keeps its message in openFailure and repeats it on each action while failedFile still
 * matches the name.
 */
#include <nodes/qvDataImageFile.h>

#include <elements/qvTimeElement.h>
#include <qvDebug.h>

#include <vector>

#include <Inventor/SbTime.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoTextureImageElement.h>
#include <Inventor/misc/SoState.h>

#include <climits>
#include <sstream>

SO_NODE_SOURCE(qvDataImageFile);

namespace {

const long long kMicroseconds = 1000000;

// The time in whole microseconds, as the scene library keeps it.
long long microsecondsOf(const SbTime &t)
{
    time_t sec = 0;
    long usec = 0;
    t.getValue(sec, usec);
    return (long long)sec * kMicroseconds + usec;
}

} // namespace

void qvDataImageFile::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvDataImageFile, qvDataImage, "qvDataImage");
    SO_ENABLE(SoGLRenderAction, SoTextureImageElement);
    SO_ENABLE(SoGetBoundingBoxAction, SoTextureImageElement);
    SO_ENABLE(SoGLRenderAction, qvTimeElement);
    SO_ENABLE(SoGetBoundingBoxAction, qvTimeElement);
    // qvTimeElement is enabled for render, bounding box and ray pick; in other actions doAction
    // returns before choosing a frame unless it is enabled elsewhere.
    SO_ENABLE(SoRayPickAction, qvTimeElement);
}

qvDataImageFile::qvDataImageFile()
    : movie(nullptr), track(nullptr), rateNum(0), rateDen(1), trackLength(0),
      durationUs(0), width(0), height(0), frameRead(-1), framesReadCount(0),
      failedFrame(-1)
{
    SO_NODE_CONSTRUCTOR(qvDataImageFile);
    SO_NODE_ADD_FIELD(filename, (""));
    SO_NODE_ADD_FIELD(localSpeed, (1.0f));
}

qvDataImageFile::~qvDataImageFile() { closeMovie(); }

void qvDataImageFile::closeMovie()
{
    if (movie != nullptr)
        mvClose(movie);
    movie = nullptr;
    track = nullptr;
    openName.makeEmpty();
    frameRead = -1;
    failedFrame = -1;
}

bool qvDataImageFile::openMovie(const SbString &name, std::string &why)
{
    const char *path = name.getString();
    std::ostringstream text;
    text << " file '" << path << "' in field 'filename' ";
    if (mvIsMovieFile(path) != 1) {
        text << "is not a movie! (" << mvGetErrorStr(mvGetErrno()) << ")";
        why = text.str();
        return false;
    }
    MVid opened = nullptr;
    if (mvOpenFile(path, MV_MODE_READ, &opened) != DM_SUCCESS) {
        text << "cannot be opened: " << mvGetErrorStr(mvGetErrno());
        why = text.str();
        return false;
    }
    MVid image = nullptr;
    long long num = 0, den = 0;
    int w = 0, h = 0;
    MVframe length = 0;
    if (mvFindTrackByMedium(opened, DM_IMAGE, &image) != DM_SUCCESS) {
        text << "has no image track: " << mvGetErrorStr(mvGetErrno());
    } else if (mvGetImageRateRational(image, &num, &den) != DM_SUCCESS || num <= 0 ||
               den <= 0) {
        text << "has no frame rate: " << mvGetErrorStr(mvGetErrno());
    } else {
        w = mvGetImageWidth(image);
        h = mvGetImageHeight(image);
        length = mvGetTrackLength(image);
        // Width and height must fit a short, because the image field takes its size as an SbVec2s.
        if (w <= 0 || h <= 0 || w > SHRT_MAX || h > SHRT_MAX || length <= 0)
            text << "has an image track of " << w << " x " << h << " pixels and "
                 << length << " frames, which cannot be shown";
    }
    if (w <= 0 || h <= 0 || w > SHRT_MAX || h > SHRT_MAX || length <= 0) {
        why = text.str();
        mvClose(opened);
        return false;
    }
    // The previous movie is closed only once the new one has passed every check, so a refused file
    // leaves it open.
    closeMovie();
    movie = opened;
    track = image;
    rateNum = num;
    rateDen = den;
    trackLength = length;
    // The duration in microseconds bounds the times frameAt accepts.
    durationUs = mvGetTrackDuration(image, kMicroseconds);
    width = w;
    height = h;
    openName = name;
    return true;
}

MVframe qvDataImageFile::frameAt(long long us) const
{
    if (us <= 0 || us >= durationUs)
        return -1;
    // floor(t * num / den) in integers. A time rounded to the microsecond
    // stands for the half microsecond around it: frame n starting at
    // 66733.33 us (n = 2 at 30000 / 1001) holds the time 66733 us that
    // SbTime(2 * 1001 / 30000.0) gives.
    const __int128 scaled = (__int128)(2 * us + 1) * rateNum;
    const __int128 frame = scaled / ((__int128)rateDen * 2 * kMicroseconds);
    // A rounding that lands past the last frame yields no frame.
    if (frame >= trackLength)
        return -1;
    return (MVframe)frame;
}

bool qvDataImageFile::readFrame(MVframe index)
{
    SbVec2s size;
    int components = 0;
    unsigned char *pixels = data.startEditing(size, components);
    // A null buffer, another size or a component count other than 4 means data must first be
    // reshaped to width by height with 4 components.
    if (pixels == nullptr || size[0] != width || size[1] != height || components != 4) {
        // A frame of another size: data made to fit, not written back with
        // the scene.
        const SbBool notifying = data.enableNotify(FALSE);
        // The scene library copies from the bytes given: never none.
        std::vector<unsigned char> black((size_t)width * height * 4, 0);
        data.setValue(SbVec2s((short)width, (short)height), 4, black.data());
        data.setDefault(TRUE);
        data.enableNotify(notifying);
        pixels = data.startEditing(size, components);
    }
    const size_t bytes = (size_t)width * height * 4;
    // In place: a new frame raises no notification of its own.
    if (mvReadFrames(track, index, 1, bytes, pixels) != DM_SUCCESS) {
        QV_WARNING(" file '" << openName.getString() << "': frame " << index
                   << " cannot be read: " << mvGetErrorStr(mvGetErrno()));
        // What is in data now is no whole frame.
        frameRead = -1;
        failedFrame = index;
        return false;
    }
    frameRead = index;
    failedFrame = -1;
    ++framesReadCount;
    return true;
}

void qvDataImageFile::doAction(SoAction *action)
{
    if (data.isIgnored() || filename.isIgnored())
        return;
    const SbString &name = filename.getValue();
    if (name.getLength() == 0)
        return;
    // A new name is opened even while another movie is open; the old movie stays if the new open
    // fails.
    if (movie == nullptr || name != openName) {
        // A file that failed is tried again once it changes; until then
        // its warning comes again (counted).
        if (!failedFile.isUnchanged(name, false)) {
            failedFile.forget();
            openFailure.clear();
            if (!openMovie(name, openFailure))
                failedFile.remember(name, false);
        }
        // openFailure is cleared only before a new attempt, so a remembered failure warns again on
        // each action without reopening.
        if (!openFailure.empty()) {
            QV_WARNING(openFailure);
            return;
        }
    }

    SoState *state = action->getState();
    if (state == nullptr || !state->isElementEnabled(qvTimeElement::getClassStackIndex()))
        return;
    const MVframe frame = frameAt(microsecondsOf(qvTimeElement::getTime(state)));
    // Times at or before 0, at or past the duration, or beyond the last frame publish nothing.
    if (frame < 0)
        return;
    // The same frame as last time is published from data without a read. A frame that failed
    // before warns instead of being read again, until another frame is read successfully.
    if (frame != frameRead) {
        if (frame == failedFrame) {
            QV_WARNING(" file '" << openName.getString() << "': frame " << frame
                       << " cannot be read");
            return;
        }
        if (!readFrame(frame))
            return;
    }
    // frameRead now equals frame and is passed where the element takes wrapS.
    publish(action, (int)frameRead);
}

void qvDataImageFile::GLRender(SoGLRenderAction *action) { qvDataImageFile::doAction((SoAction *)action); }
void qvDataImageFile::getBoundingBox(SoGetBoundingBoxAction *action) { qvDataImageFile::doAction((SoAction *)action); }
void qvDataImageFile::callback(SoCallbackAction *action) { qvDataImageFile::doAction((SoAction *)action); }
void qvDataImageFile::pick(SoPickAction *action) { qvDataImageFile::doAction((SoAction *)action); }

// An image that follows the scene time: the frame of a movie's image
// track that the current time falls in, read into data and published
// with its frame index as the first wrap argument. Nothing is published
// at times outside the movie (0, length). The movie stays open and is
// replaced when filename changes; a frame is read only when the time has
// moved into another one.
#ifndef QV_DATA_IMAGE_FILE_H
#define QV_DATA_IMAGE_FILE_H

#include <Inventor/SbString.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFString.h>

#include <string>

#include <movie/movie.h>
#include <nodes/qvDataImage.h>
#include <nodes/qvFailedFile.h>

class qvDataImageFile : public qvDataImage {
    SO_NODE_HEADER(qvDataImageFile);

  public:
    // The movie file, used as it stands (no search path).
    SoSFString filename;
    // Kept with the scene; the frame choice does not use it.
    SoSFFloat localSpeed;

    static void initClass();
    qvDataImageFile();

    virtual void doAction(SoAction *action);
    virtual void GLRender(SoGLRenderAction *action);
    virtual void getBoundingBox(SoGetBoundingBoxAction *action);
    virtual void callback(SoCallbackAction *action);
    virtual void pick(SoPickAction *action);

    // Index of the frame in data, -1 for none.
    MVframe getFrameRead() const { return frameRead; }
    // Frames read from movies so far.
    long long getFramesReadCount() const { return framesReadCount; }

  protected:
    virtual ~qvDataImageFile();

  private:
    // Opens the movie named, giving up the one open before; false (with a
    // warning) when it is not a movie or has no usable image track.
    bool openMovie(const SbString &name, std::string &why);
    void closeMovie();
    // Frame of the time in microseconds, -1 outside the movie.
    MVframe frameAt(long long microseconds) const;
    bool readFrame(MVframe index);

    MVid movie;
    MVid track;
    long long rateNum, rateDen; // frames per second as num / den
    MVframe trackLength;        // frames in the track
    long long durationUs;       // length of the track in microseconds
    int width, height;
    MVframe frameRead;
    long long framesReadCount;
    MVframe failedFrame;        // a frame that could not be read, -1 for none
    SbString openName;          // the movie open now
    qvFailedFile failedFile;    // the name that did not open
    std::string openFailure;    // and why
};

#endif

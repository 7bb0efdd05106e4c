// Compresses the frames of a render to JPEG and inserts them, in the order
// handed over, into a movie's image track: on a thread of its own while
// the next frame is drawn, or at once in the caller's thread.
//
// Threads: one thread (the render's) calls every member function. While
// the writer runs in the background, its thread alone uses the converter,
// the converter's destination pool and the movie with its tracks; the
// caller touches none of them between start() and the return of finish()
// or cancel(). A frame buffer belongs to the caller from nextBuffer() to
// submit(), then to the writer until it is written; the buffers pass
// between the two under the writer's mutex.
#ifndef QV_MOVIE_FRAME_WRITER_H
#define QV_MOVIE_FRAME_WRITER_H

#include <dmedia/dm_buffer.h>
#include <dmedia/dm_imageconvert.h>
#include <movie/movie.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class qvMovieFrameWriter {
  public:
    // Frames handed over and not yet written, at most; one more buffer is
    // the caller's to read the next frame into.
    static const int QUEUED = 2;
    // Buffers the source pool must hold for a background writer.
    static const int BUFFERS = QUEUED + 1;

    qvMovieFrameWriter();
    // Cancels a running writer.
    ~qvMovieFrameWriter();

    // Takes the frame buffers from sourcePool (BUFFERS in the background,
    // else one) and begins with frame index 0 of imageTrack. FALSE, with
    // error() set, when the buffers cannot be had.
    bool start(DMimageconverter converter, MVid imageTrack, DMbufferpool sourcePool,
               bool background);
    bool isRunning() const { return _pool != nullptr; }

    // A buffer for the next frame: the one taken last and not yet handed
    // over, else a free one, waiting for the writer while none is free.
    // Null once a frame has failed.
    DMbuffer nextBuffer();
    // Hands over the frame in the buffer from nextBuffer(); written at once
    // when not in the background. FALSE once a frame has failed.
    bool submit();
    // Writes every frame handed over and stops; FALSE when one failed.
    // The buffers go back to their pool.
    bool finish();
    // Stops at once; frames not yet written are dropped.
    void cancel();

    // Why the frames stopped (the libraries' words); empty while they go.
    std::string error() const;
    // Frames in the track.
    int written() const;

  private:
    bool _writeFrame(DMbuffer frame, int index, std::string &why);
    void _run();
    void _stop(bool dropQueued);

    DMimageconverter _converter;
    MVid _track;
    DMbufferpool _pool;
    bool _background;
    std::thread _worker;
    DMbuffer _current; // the caller's, taken and not handed over

    // Guarded by _mutex while the worker runs.
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    DMbuffer _free[BUFFERS];
    int _freeCount;
    DMbuffer _queue[BUFFERS]; // handed over, oldest first; the first may be in the works
    int _queued;
    bool _closing;  // finish: write what is queued, then end
    bool _dropping; // cancel: end after the frame in the works
    bool _failed;
    std::string _error;
    int _written;
};

#endif

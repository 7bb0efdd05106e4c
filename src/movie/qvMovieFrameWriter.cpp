/*
 * Feeds frames through a converter into a movie image track, either on the caller's thread or on
 * one worker thread. The caller takes a buffer with nextBuffer, fills it and hands it back with
 * submit; each accepted frame is compressed and inserted at the next track index, counted by
 * _written. Buffers allocated in start move between _free, _current and the _queue FIFO and are
 * freed only by _stop, which finish (drain the queue) and cancel (drop it) both call. _mutex and
 * _changed guard the lists and the failure state shared with the worker.
 */
#include <movie/qvMovieFrameWriter.h>

#include <qvDebug.h>

#include <Inventor/SbTime.h>

#include <cstdio>

qvMovieFrameWriter::qvMovieFrameWriter()
    : _converter(nullptr), _track(nullptr), _pool(nullptr), _background(false),
      _current(nullptr), _free(), _freeCount(0), _queue(), _queued(0), _closing(false),
      _dropping(false), _failed(false), _written(0)
{
}

qvMovieFrameWriter::~qvMovieFrameWriter()
{
    // Joins any worker and frees every buffer; frames still queued are dropped unwritten.
    cancel();
}

bool qvMovieFrameWriter::start(DMimageconverter converter, MVid imageTrack,
                               DMbufferpool sourcePool, bool background)
{
    // Restarting drops whatever the previous run still held.
    cancel();
    _converter = converter;
    _track = imageTrack;
    _background = background;
    _current = nullptr;
    _queued = 0;
    _freeCount = 0;
    _closing = _dropping = _failed = false;
    _error.clear();
    _written = 0;
    // Foreground mode needs one buffer, since submit writes it and returns it to _free before
    // returning; background mode keeps BUFFERS so the caller can fill one while the worker
    // compresses others.
    const int buffers = background ? BUFFERS : 1;
    for (int i = 0; i < buffers; ++i) {
        DMbuffer buffer = nullptr;
        if (!QV_DM_TRY(dmBufferAllocate(sourcePool, &buffer))) {
            char detail[DM_MAX_ERROR_DETAIL];
            dmGetError(nullptr, detail);
            // On a partial allocation the buffers already taken are freed and _pool stays null, so
            // nextBuffer and submit refuse work until the next start.
            for (int j = 0; j < _freeCount; ++j)
                dmBufferFree(_free[j]);
            _freeCount = 0;
            _failed = true;
            _error = std::string("no buffer for the frame (") + detail + ")";
            return false;
        }
        _free[_freeCount++] = buffer;
    }
    // _pool is set only once every buffer exists; it is the flag the other methods test for a
    // started writer.
    _pool = sourcePool;
    if (background)
        _worker = std::thread(&qvMovieFrameWriter::_run, this);
    return true;
}

DMbuffer qvMovieFrameWriter::nextBuffer()
{
    if (_pool == nullptr)
        return nullptr;
    // Asking twice before submit returns the same buffer rather than taking another.
    if (_current != nullptr)
        return _current;
    std::unique_lock<std::mutex> lock(_mutex);
    // Blocks until the worker returns a buffer to _free or a write fails; in foreground mode the
    // single buffer is back in _free after each submit.
    _changed.wait(lock, [this] { return _failed || _freeCount > 0; });
    if (_failed)
        return nullptr;
    _current = _free[--_freeCount];
    return _current;
}

bool qvMovieFrameWriter::submit()
{
    if (_pool == nullptr || _current == nullptr)
        return false;
    DMbuffer frame = _current;
    _current = nullptr;
    // Foreground: the frame is written now at index _written and its buffer goes straight back to
    // _free, success or not; the first failure's reason is kept and every later submit returns
    // false.
    if (!_background) {
        std::string why;
        const bool ok = !_failed && _writeFrame(frame, _written, why);
        _free[_freeCount++] = frame;
        if (ok)
            ++_written;
        else if (!_failed) {
            _failed = true;
            _error = why;
        }
        return ok;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // After a worker failure the frame is not queued; its buffer goes back to _free, where _stop
    // frees it.
    if (_failed) {
        _free[_freeCount++] = frame;
        return false;
    }
    _queue[_queued++] = frame;
    _changed.notify_all();
    return true;
}

bool qvMovieFrameWriter::finish()
{
    _stop(false);
    // Returns only after the worker has written every queued frame or stopped at the first
    // failure.
    return !_failed;
}

void qvMovieFrameWriter::cancel()
{
    _stop(true);
}

void qvMovieFrameWriter::_stop(bool dropQueued)
{
    // The flags are set under the lock so the worker's wait predicate sees them; joining before
    // touching the lists means the worker no longer moves buffers.
    if (_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _closing = true;
            _dropping = dropQueued;
        }
        _changed.notify_all();
        _worker.join();
    }
    if (_pool == nullptr)
        return;
    // Every buffer is the caller's again.
    if (_current != nullptr)
        _free[_freeCount++] = _current;
    // Queued frames the worker did not write (cancel, or a failure) are freed unwritten here.
    for (int i = 0; i < _queued; ++i)
        _free[_freeCount++] = _queue[i];
    _current = nullptr;
    _queued = 0;
    for (int i = 0; i < _freeCount; ++i)
        dmBufferFree(_free[i]);
    _freeCount = 0;
    _pool = nullptr;
    _converter = nullptr;
    _track = nullptr;
}

std::string qvMovieFrameWriter::error() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _error;
}

int qvMovieFrameWriter::written() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _written;
}

void qvMovieFrameWriter::_run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        // Wakes for a new frame or for _stop; with _dropping false it keeps draining until the
        // queue is empty.
        _changed.wait(lock, [this] { return _queued > 0 || _closing; });
        if (_dropping || _queued == 0)
            return; // cancelled, or finished with every frame written
        DMbuffer frame = _queue[0];
        // The index is read under the lock, so frames land at track positions 0, 1, 2 in submit
        // order.
        const int index = _written;
        // The write runs unlocked so submit and nextBuffer can proceed meanwhile; the frame stays
        // at _queue[0] until it is done, and _stop joins before it touches the queue.
        lock.unlock();
        std::string why;
        const bool ok = _writeFrame(frame, index, why);
        lock.lock();
        for (int i = 1; i < _queued; ++i)
            _queue[i - 1] = _queue[i];
        --_queued;
        _free[_freeCount++] = frame;
        if (ok)
            ++_written;
        else {
            _failed = true;
            _error = why;
        }
        _changed.notify_all();
        // The worker ends at the first failure; later submits see _failed and keep their buffers
        // out of the queue.
        if (!ok)
            return;
    }
}

bool qvMovieFrameWriter::_writeFrame(DMbuffer frame, int index, std::string &why)
{
    qvMovieFrameWriter *thisW = this;
    auto mediaError = [&why](const char *what) {
        char detail[DM_MAX_ERROR_DETAIL];
        dmGetError(nullptr, detail);
        why = std::string(what) + " (" + detail + ")";
        return false;
    };
    // Frames go through the converter one at a time: one source buffer is sent, then exactly one
    // compressed buffer is awaited.
    if (!QV_DM_TRY(dmICSend(thisW->_converter, frame, 0, 0L)))
        return mediaError("the frame could not be compressed");
    // The compressor works as it is handed the frame; a frame that does
    // not come out within a second is not coming.
    const SbTime due = SbTime::getTimeOfDay() + SbTime(1.0);
    // Polls without sleeping until the destination queue holds a buffer or the deadline passes.
    while (dmICGetDstQueueFilled(_converter) < 1)
        if (SbTime::getTimeOfDay() > due) {
            why = "the frame could not be compressed (the compressor gave no frame)";
            return false;
        }
    DMbuffer compressed = nullptr;
    if (!QV_DM_TRY(dmICReceive(thisW->_converter, &compressed)))
        return mediaError("the frame could not be compressed");
    // The compressed bytes are inserted at index, read through the buffer's mapping before the
    // buffer is freed below.
    const bool inserted = QV_MV_TRY(mvInsertCompressedImage(thisW->_track, index, dmBufferGetSize(compressed), dmBufferMapData(compressed)));
    if (!inserted)
        why = std::string("the frame could not be written (") + mvGetErrorStr(mvGetErrno()) + ")";
    // The compressed buffer is freed even when the insert failed; a free failure replaces the
    // result only when the insert had succeeded, so the insert's reason is kept otherwise.
    if (!QV_DM_TRY(dmBufferFree(compressed)) && inserted)
        return mediaError("the frame's buffer could not be released");
    return inserted;
}

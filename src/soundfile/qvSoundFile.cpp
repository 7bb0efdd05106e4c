/*
 * Reads a sound file through libsndfile and delivers it at a chosen channel count, rate and sample
 * format. open refuses unusable headers and decodes into memory any file that cannot seek exactly
 * or whose length is unknown. readFrames drives a chain: readSource takes file frames from the
 * file or from memory, readMixed converts them to the virtual channels, and readResampled passes
 * those through soxr when the virtual rate differs. position counts virtual frames and sourceFrame
 * counts file frames; seekFrame and the setters keep the two in line. Errors go to dmSetError,
 * with kRefused for refusals.
 */
#include <soundfile/qvSoundFile.h>

#include <dmedia/dmedia.h>

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

// Frames per libsndfile read and per mixing pass.
const long long kInputChunk = 4096;
const long long kMixChunk = 4096;

// What a file decoded into memory may hold: 2^30 samples, 4 GB of floats
// (over three hours of stereo at 44.1 kHz).
const long long kMaxMemorySamples = 1LL << 30;

// libsndfile's error number, never 0 (nor the refusal number).
int errorNumber(SNDFILE *file)
{
    const int n = sf_error(file);
    // Turns 0 and kRefused into 1, so a libsndfile failure is never taken for success or for a
    // refusal.
    return n != 0 && n != qvSoundFile::kRefused ? n : 1;
}

// Formats whose seek in libsndfile does not land exactly on the frame.
bool seeksInexactly(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS;
}

} // namespace

qvSoundFile *qvSoundFile::open(const char *path)
{
    if (path == nullptr) {
        dmSetError(1, "no file name");
        return nullptr;
    }
    dmClearError();
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE *h = sf_open(path, SFM_READ, &info);
    if (h == nullptr) {
        dmSetError(errorNumber(nullptr), "cannot open sound file \"%s\": %s", path, sf_strerror(nullptr));
        return nullptr;
    }
    qvSoundFile *f = new qvSoundFile;
    f->handle = h;
    f->channels = info.channels;
    f->rate = info.samplerate;
    // The virtual format starts as the file's own, so there is no mixing and no resampling.
    f->vchannels = f->channels;
    f->vrate = f->rate;
    if (f->channels < 1 || !(f->rate > 0.0)) {
        dmSetError(kRefused, "sound file \"%s\" has no channels or no rate", path);
        delete f;
        return nullptr;
    }
    // A header can claim anything: thousands of channels would size the
    // buffers by them, and huge rates keep the resampler busy for minutes.
    if (f->channels > kMaxChannels) {
        dmSetError(kRefused, "sound file \"%s\" has %d channels; at most %d are read", path,
                   f->channels, kMaxChannels);
        delete f;
        return nullptr;
    }
    if (f->rate < kMinRate || f->rate > kMaxRate) {
        dmSetError(kRefused, "sound file \"%s\" has a rate of %g Hz; %g to %g Hz are read", path,
                   f->rate, kMinRate, kMaxRate);
        delete f;
        return nullptr;
    }
    // A negative frame count from the header becomes 0.
    f->frameCount = std::max<long long>(info.frames, 0);
    // The file is decoded whole when a seek would miss frames, when the length is unknown or when
    // the file cannot seek.
    if (seeksInexactly(info.format) || info.frames == SF_COUNT_MAX || !info.seekable) {
        if (!f->decodeIntoMemory(path)) {
            delete f;
            return nullptr;
        }
    }
    return f;
}

bool qvSoundFile::decodeIntoMemory(const char *path)
{
    std::vector<float> all;
    // The header's count is a hint only: a damaged file may claim anything.
    // No codec read here makes more than 256 samples of a byte.
    struct stat st;
    const long long bytes = stat(path, &st) == 0 ? (long long)st.st_size : 0;
    // A 1 MB file whose header claims 10^9 stereo frames reserves at most 2^28 floats, the byte
    // bound. A failed stat reserves nothing.
    const long long hint = std::min({std::min(frameCount, kMaxMemorySamples) * channels, kMaxMemorySamples, bytes * 256});
    try {
        all.reserve((size_t)std::max(hint, 0LL));
        std::vector<float> chunk((size_t)(kInputChunk * channels));
        for (;;) {
            const sf_count_t n = sf_readf_float(handle, chunk.data(), kInputChunk);
            if (n <= 0)
                break;
            // Each chunk is checked against the cap before it is appended.
            if ((long long)all.size() + n * channels > kMaxMemorySamples) {
                dmSetError(kRefused, "sound file \"%s\" holds more than %lld samples", path,
                           kMaxMemorySamples);
                return false;
            }
            all.insert(all.end(), chunk.begin(), chunk.begin() + n * channels);
        }
    } catch (const std::bad_alloc &) {
        dmSetError(kRefused, "sound file \"%s\" does not fit into memory", path);
        return false;
    }
    // An error after some data keeps what was read; only an error with nothing read fails.
    if (sf_error(handle) != SF_ERR_NO_ERROR && all.empty()) {
        dmSetError(errorNumber(handle), "cannot read sound file \"%s\": %s", path, sf_strerror(handle));
        return false;
    }
    // The decoded count replaces the header's count.
    frameCount = (long long)(all.size() / (size_t)channels);
    memory.swap(all);
    if (memory.empty())
        memory.shrink_to_fit();
    // From here on, frames come from memory; the handle is closed and cleared.
    sf_close(handle);
    handle = nullptr;
    sourceFrame = 0;
    return true;
}

qvSoundFile::~qvSoundFile()
{
    dropResampler();
    if (handle != nullptr)
        sf_close(handle);
}

void qvSoundFile::dropResampler()
{
    if (resampler != nullptr)
        soxr_delete(resampler);
    resampler = nullptr;
}

int qvSoundFile::setVirtualSampleFormat(SampleFormat f)
{
    if (f != FLOAT32 && f != INT16) {
        dmSetError(2, "unknown virtual sample format %d", (int)f);
        return -1;
    }
    format = f;
    return 0;
}

int qvSoundFile::setVirtualChannels(int n)
{
    if (n < 1 || n > kMaxChannels) {
        dmSetError(3, "bad virtual channel count %d", n);
        return -1;
    }
    vchannels = n;
    // The mixing buffer holds kMixChunk frames in the file's channels.
    if (n != channels)
        mixBuffer.resize((size_t)(kMixChunk * channels));
    // The resampler is built for the virtual channel count, so it is made again with the current
    // rate and quality.
    return setVirtualRate(vrate, quality);
}

int qvSoundFile::setVirtualRate(double r, Quality q)
{
    if (!(r > 0.0) || !std::isfinite(r)) {
        dmSetError(4, "bad virtual rate %g", r);
        return -1;
    }
    // Frame numbers at the new rate must stay countable.
    const double frames = (double)frameCount * (r / rate);
    // Written so that a NaN frame count also fails the test.
    if (!(frames < 1e15)) {
        dmSetError(4, "virtual rate %g Hz would make %g frames of %lld", r, frames, frameCount);
        return -1;
    }
    if (r / rate > kMaxRateRatio || rate / r > kMaxRateRatio) {
        dmSetError(4, "virtual rate %g Hz is more than %g times the file's %g Hz either way", r,
                   kMaxRateRatio, rate);
        return -1;
    }
    dropResampler();
    vrate = r;
    quality = q;
    // Resampling is on only when the rates differ; soxr takes and gives interleaved float32 in the
    // virtual channels.
    if (r != rate) {
        soxr_error_t err = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t qs = soxr_quality_spec(q == QUICK ? SOXR_QQ : SOXR_HQ, 0);
        resampler = soxr_create(rate, r, (unsigned)vchannels, &err, &io, &qs, nullptr);
        if (err != nullptr || resampler == nullptr) {
            dmSetError(5, "cannot resample %g to %g Hz: %s", rate, r,
                       err != nullptr ? err : "unknown error");
            dropResampler();
            // On failure the file's own rate is kept, so reading goes on without resampling.
            vrate = rate;
            return -1;
        }
    }
    // Start the delivery again where it stands.
    sourceInStep = false;
    // The position keeps its number at the new rate, clamped to the new frame count; if that seek
    // fails, the call fails.
    return seekFrame(std::min(position, getVirtualFrameCount())) < 0 ? -1 : 0;
}

long long qvSoundFile::getVirtualFrameCount() const
{
    if (!resampling())
        return frameCount;
    // Rounded to nearest: 44100 frames at 44100 Hz read at 48000 Hz give 48000.
    return (long long)std::floor((double)frameCount * vrate / rate + 0.5);
}

int qvSoundFile::getVirtualFrameSize() const
{
    // Bytes per virtual frame: 2 per channel for INT16 and 4 for FLOAT32.
    return vchannels * (format == INT16 ? 2 : 4);
}

int qvSoundFile::seekSource(long long fileFrame)
{
    // Memory needs no seek; only sourceFrame moves.
    if (!inMemory() && handle != nullptr && sf_seek(handle, fileFrame, SEEK_SET) != fileFrame) {
        dmSetError(errorNumber(handle), "cannot go to frame %lld of the sound file: %s", fileFrame,
                   sf_strerror(handle));
        return -1;
    }
    sourceFrame = fileFrame;
    return 0;
}

long long qvSoundFile::seekFrame(long long frame)
{
    // frame may equal the count, which places reading at the end.
    if (frame < 0 || frame > getVirtualFrameCount()) {
        dmSetError(6, "frame %lld outside the file's %lld frames", frame, getVirtualFrameCount());
        return -1;
    }
    if (resampling()) {
        // Rounded to a file frame, so frame 48000 at 48000 Hz over a 44100 Hz file maps to 44100.
        // The resampler's pending output and the unconsumed input are dropped, so no samples from
        // before the seek reach the output.
        const long long fileFrame =
            std::min(frameCount, (long long)std::llround((double)frame * rate / vrate));
        soxr_clear(resampler);
        inputDone = false;
        inBuffer.clear();
        if (seekSource(fileFrame) < 0)
            return -1;
        sourceInStep = true;
    } else {
        // The source follows at the next read.
        sourceInStep = sourceInStep && frame == position;
    }
    position = frame;
    return frame;
}

// File frames of all channels from the source, at most to the file's end.
long long qvSoundFile::readSource(float *out, long long count)
{
    // Clamped to the frames left, and never below 0.
    count = std::max(0LL, std::min(count, frameCount - sourceFrame));
    if (inMemory()) {
        std::copy(memory.begin() + sourceFrame * channels,
                  memory.begin() + (sourceFrame + count) * channels, out);
        sourceFrame += count;
        return count;
    }
    long long done = 0;
    // libsndfile may deliver fewer frames than asked for, so reading repeats until the count is
    // met or no data comes.
    while (done < count) {
        const sf_count_t n = sf_readf_float(handle, out + done * channels, count - done);
        if (n <= 0)
            break;
        done += n;
    }
    // A short read with no error is the file's end, and the frames that came are returned.
    if (done < count && sf_error(handle) != SF_ERR_NO_ERROR) {
        dmSetError(errorNumber(handle), "cannot read the sound file: %s", sf_strerror(handle));
        return -1;
    }
    sourceFrame += done;
    return done;
}

// File frames delivered in the virtual channels.
long long qvSoundFile::readMixed(float *out, long long count)
{
    if (vchannels == channels)
        return readSource(out, count);
    long long done = 0;
    while (done < count) {
        const long long n = readSource(mixBuffer.data(), std::min(count - done, kMixChunk));
        if (n < 0)
            return -1;
        for (long long i = 0; i < n; ++i) {
            const float *in = mixBuffer.data() + i * channels;
            float *o = out + (done + i) * vchannels;
            // With fewer virtual channels, every one gets the mean of all file channels, so stereo
            // 0.2 and 0.6 give 0.4.
            if (vchannels < channels) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += in[c];
                std::fill(o, o + vchannels, sum / (float)channels);
            } else {
                // With more, mono is copied to every channel; otherwise the file channels are
                // copied in order and the extra ones are 0.
                for (int c = 0; c < vchannels; ++c)
                    o[c] = channels == 1 ? in[0] : (c < channels ? in[c] : 0.0f);
            }
        }
        done += n;
        // Stops at the source's end instead of looping on empty reads.
        if (n == 0)
            break;
    }
    return done;
}

long long qvSoundFile::readResampled(float *out, long long count)
{
    long long done = 0;
    while (done < count) {
        size_t inFrames = 0;
        const float *in = nullptr;
        // inBuffer holds mixed frames that soxr has not consumed yet; it is refilled only when
        // empty.
        if (!inputDone && inBuffer.empty()) {
            inBuffer.resize((size_t)(kInputChunk * vchannels));
            long long n = readMixed(inBuffer.data(), kInputChunk);
            if (n < 0)
                return -1;
            inBuffer.resize((size_t)(n * vchannels));
            if (n == 0)
                inputDone = true;
        }
        // Once the input is done, in stays null, which tells soxr the input has ended so it
        // delivers what it still holds.
        if (!inputDone) {
            in = inBuffer.data();
            inFrames = inBuffer.size() / (size_t)vchannels;
        }
        size_t used = 0, made = 0;
        soxr_error_t err = soxr_process(resampler, in, inFrames, &used, out + done * vchannels,
                                        (size_t)(count - done), &made);
        if (err != nullptr) {
            dmSetError(7, "resampling failed: %s", err);
            return -1;
        }
        // Drops the consumed frames; the rest stays for the next pass.
        if (in != nullptr)
            inBuffer.erase(inBuffer.begin(), inBuffer.begin() + (long)(used * (size_t)vchannels));
        done += (long long)made;
        // Ends when the flush yields nothing more.
        if (inputDone && made == 0)
            break;
    }
    return done;
}

long long qvSoundFile::readFrames(void *buffer, long long count)
{
    if (buffer == nullptr || count < 0) {
        dmSetError(8, "no buffer to read into");
        return -1;
    }
    // Clamped to the virtual frames left after position.
    count = std::max(0LL, std::min(count, getVirtualFrameCount() - position));
    if (count == 0)
        return 0;
    float *floats;
    if (format == FLOAT32) {
        floats = (float *)buffer;
    } else {
        // INT16 output is first produced as float in outBuffer.
        outBuffer.resize((size_t)(count * vchannels));
        floats = outBuffer.data();
    }
    long long n;
    if (resampling()) {
        n = readResampled(floats, count);
    } else {
        // After a seek or a settings change, the source is moved to position before reading.
        if (!sourceInStep && seekSource(position) < 0)
            return -1;
        sourceInStep = true;
        n = readMixed(floats, count);
    }
    if (n < 0)
        return -1;
    if (format == INT16) {
        short *shorts = (short *)buffer;
        for (long long i = 0; i < n * vchannels; ++i) {
            // Scaled by 32768 and clamped, so 1.0 becomes 32767 and -1.0 stays -32768, then
            // rounded to nearest.
            float x = std::clamp(floats[i] * 32768.0f, -32768.0f, 32767.0f);
            shorts[i] = (short)std::lrint(x);
        }
    }
    // Advances by the frames actually delivered, which may be fewer than asked for.
    position += n;
    return n;
}

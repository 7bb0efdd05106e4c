/*
 * Plays a sound file as an endless loop at any signed speed by windowed-sinc resampling. A window
 * of kWindowFrames interleaved float frames holds the file region from fFileChunkStartFrame to
 * fFileChunkEndFrame; fCurRawFramesIdx is the fractional play point inside it, and
 * EnsureRawFramesIdxInbound rotates the window by kRotateFrames when that point leaves the middle,
 * reading the missing frames with wrap-around past the file's ends. Initialize must succeed before
 * GetFrames produces anything; the play position is published atomically so another thread can
 * read it through GetFilePosition.
 */
#include <nodes/qvAudio/RingSound.h>

#include <soundfile/qvSoundFile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

const int kHalfWindow = RingSound::kWindowFrames / 2;
// Upper bound on taps per side, and the size of each half of pWeights.
const int kMaxTaps = RingSound::kRotateFrames;

// Modulo that is never negative; count must be positive. Example: wrap(-3, 10) gives 7 and
// wrap(23, 10) gives 3.
long wrap(long frame, long count)
{
    long r = frame % count;
    return r < 0 ? r + count : r;
}

float *allocFloats(size_t n)
{
    return new (std::nothrow) float[n];
}

} // namespace

// Width is clamped to 1..kMaxTaps and oversampling to 1..65536, so the kernel is never empty and
// taps never exceed the weight arrays.
RingSound::RingSound(int sincWidth, int sincOversampling)
    : pSincTable(nullptr), pSincTableDiffs(nullptr),
      kSincWidth(std::clamp(sincWidth, 1, kMaxTaps)),
      kSincOversampling(std::clamp(sincOversampling, 1, 1 << 16)), fSoundFile(nullptr),
      fFrameCount(0), fSampleRate(0.0), fChannels(0), pRawFrames(nullptr),
      fCurRawFramesIdx(0.0f), fFileChunkStartFrame(0), fFileChunkEndFrame(0),
      fMaxSpeed(0.0f), pWeights(nullptr), bReadFailureReported(false), fPublishedPosition(0)
{
    // One entry more than the kernel holds: positions that rounding puts
    // just past its end read the last value.
    const size_t entries = (size_t)kSincWidth * kSincOversampling + 2;
    pSincTable = allocFloats(entries);
    pSincTableDiffs = allocFloats(entries);
    pWeights = allocFloats(2 * (size_t)kMaxTaps);
    // On failure all three stay null; Initialize then refuses every file, and GetFrames does
    // nothing because pRawFrames is never allocated.
    if (pSincTable == nullptr || pSincTableDiffs == nullptr || pWeights == nullptr) {
        std::fprintf(stderr, "RingSound: out of memory; no sound can be played.\n");
        delete[] pSincTable;
        delete[] pSincTableDiffs;
        delete[] pWeights;
        pSincTable = pSincTableDiffs = pWeights = nullptr;
        return;
    }
    // The kernel reaches |speed| * kSincWidth frames to each side and one
    // step of the position must stay below one rotation: both inside the
    // window's middle third.
    fMaxSpeed = std::min((float)kMaxTaps / (float)kSincWidth, (float)(kMaxTaps - 1));
    MakeSincTable();
}

RingSound::~RingSound()
{
    delete fSoundFile;
    delete[] pRawFrames;
    delete[] pSincTable;
    delete[] pSincTableDiffs;
    delete[] pWeights;
}

// Entry i holds the kernel at i / kSincOversampling frames from the output point: sin(x)/x times a
// raised cosine that falls to zero at i = w * m, where y reaches pi. pSincTableDiffs[i] is the
// step to entry i + 1, used to interpolate between entries.
void RingSound::MakeSincTable()
{
    const int w = kSincWidth, m = kSincOversampling;
    // sin(x)/x at zero is its limit, 1.
    pSincTable[0] = 1.0f;
    for (int i = 1; i <= w * m; ++i) {
        float x = (float)i * ((float)M_PI / (float)m);
        float y = (float)i * ((float)M_PI / (float)m) / (float)w;
        pSincTable[i] = (float)(std::sin((double)x) / (double)x * (0.5 * std::cos((double)y) + 0.5));
        pSincTableDiffs[i - 1] = pSincTable[i] - pSincTable[i - 1];
    }
    // The last entries repeat the end value with zero slope, so indices w * m and w * m + 1 both
    // yield the kernel's end.
    pSincTableDiffs[w * m] = 0.0f;
    pSincTable[w * m + 1] = pSincTable[w * m];
    pSincTableDiffs[w * m + 1] = 0.0f;
}

inline float RingSound::Weight(float t) const
{
    // t never passes the kernel's end by a whole entry (taps * v is at most
    // kSincWidth * kSincOversampling up to rounding).
    const int j = (int)t;
    // Linear interpolation: t = 2.25 gives entry 2 plus a quarter of the step to entry 3.
    return pSincTable[j] + pSincTableDiffs[j] * (t - (float)j);
}

// fSoundFile is set to null without being deleted, so every caller deletes it first.
void RingSound::ResetData()
{
    fSoundFile = nullptr;
    fFrameCount = 0;
    fSampleRate = 0.0;
    fChannels = 0;
    fCurRawFramesIdx = 0.0f;
    fFileChunkStartFrame = 0;
    fFileChunkEndFrame = 0;
    delete[] pRawFrames;
    pRawFrames = nullptr;
    bReadFailureReported = false;
    // With fFrameCount at zero the published position becomes 0.
    PublishPosition();
}

void RingSound::PublishPosition()
{
    const long at = fFrameCount < 1 ? 0 : wrap(fFileChunkStartFrame + (long)fCurRawFramesIdx, fFrameCount);
    fPublishedPosition.store(at, std::memory_order_release);
}

int RingSound::Initialize(const char *name)
{
    // Any previous file is dropped before the new one is tried, so a failed Initialize leaves
    // nothing loaded; it returns 1 on success and 0 on every failure.
    delete fSoundFile;
    ResetData();
    if (name == nullptr)
        name = "";
    if (pSincTable == nullptr) {
        std::fprintf(stderr, "\"%s\": no memory for the reader; not loaded.\n", name);
        return 0;
    }

    struct stat st;
    if (stat(name, &st) != 0) {
        std::fprintf(stderr, "\"%s\": can't stat.\n", name);
        return 0;
    }
    qvSoundFile *file = qvSoundFile::open(name);
    if (file == nullptr) {
        std::fprintf(stderr, "\"%s\": unsupported file format.\n", name);
        return 0;
    }
    if (file->getFrameCount() < 1) {
        std::fprintf(stderr, "\"%s\": no samples found.\n", name);
        delete file;
        return 0;
    }
    fSampleRate = file->getRate();
    fChannels = file->getChannels();
    fFrameCount = (long)file->getFrameCount();
    fSoundFile = file;
    // Reads then deliver float samples whatever the file stores, which is the window's format.
    file->setVirtualSampleFormat(qvSoundFile::FLOAT32);

    pRawFrames = allocFloats((size_t)kWindowFrames * fChannels);
    if (pRawFrames == nullptr) {
        std::fprintf(stderr, "Can't allocate frame buffer for \"%s\": out of memory!\n", name);
        delete fSoundFile;
        ResetData();
        return 0;
    }
    std::memset(pRawFrames, 0, sizeof(float) * kWindowFrames * fChannels);
    // Positions the window around frame 0; a read failure here unloads the file.
    if (SetFilePosition(0) != 0) {
        std::fprintf(stderr, "\"%s\": cant set file read to begin.\n", name);
        delete fSoundFile;
        ResetData();
        return 0;
    }
    return 1;
}

int RingSound::SetFilePosition(long frame)
{
    if (fSoundFile == nullptr || fFrameCount < 1)
        return -1;
    // Any frame, negative or past the end, lands in the loop: -1 in a 1000-frame file becomes 999.
    frame = wrap(frame, fFrameCount);
    fFileChunkStartFrame = fFileChunkEndFrame = frame;
    // The upper half is read forward from frame into window entries from kHalfWindow on, the lower
    // half backward into the entries below, so the window spans frame - kHalfWindow to frame +
    // kHalfWindow with the play point at its middle.
    int after = ReadRawFrames(kHalfWindow, kHalfWindow);
    int before = ReadRawFrames(0, -kHalfWindow);
    fCurRawFramesIdx = (float)kHalfWindow;
    PublishPosition();
    // Returns -1 if either half failed; the failed part holds silence.
    return (after != 0 || before != 0) ? -1 : 0;
}

long RingSound::GetFilePosition() { return fPublishedPosition.load(std::memory_order_acquire); }

// A negative count first moves fFileChunkStartFrame back and reads from there, growing the region
// at its start; a positive count reads from fFileChunkEndFrame and moves it forward. Both fill
// |count| frames from window entry firstWindowFrame and return 0, or -1 after zero-filling what
// was not read.
int RingSound::ReadRawFrames(int firstWindowFrame, int count)
{
    long start;
    if (count < 0) {
        fFileChunkStartFrame = wrap(fFileChunkStartFrame + count, fFrameCount);
        start = fFileChunkStartFrame;
    } else {
        start = fFileChunkEndFrame;
        fFileChunkEndFrame = wrap(fFileChunkEndFrame + count, fFrameCount);
    }
    const long n = std::labs((long)count);
    long done = 0;
    // What the file does not deliver is silence, not what the window held.
    auto fail = [&](const char *message, long frame) {
        std::memset(pRawFrames + (size_t)(firstWindowFrame + done) * fChannels, 0,
                    sizeof(float) * (size_t)(n - done) * fChannels);
        // Only the first failure per loaded file is printed; ResetData clears the flag.
        if (!bReadFailureReported) {
            bReadFailureReported = true;
            std::fprintf(stderr, message, frame, errno);
        }
        return -1;
    };
    if (fSoundFile->seekFrame(start) < 0)
        return fail("Warning: afSeekFrame() to frame %ld failed (error code %d); playing silence.\n", start);
    // A read that returns nothing right after a seek to frame 0 means the file yields no data at
    // all, which ends the loop instead of seeking forever.
    bool atStart = start == 0;
    while (done < n) {
        long long got = fSoundFile->readFrames(pRawFrames + (size_t)(firstWindowFrame + done) * fChannels,
                                               n - done);
        if (got < 0)
            return fail("Warning: afReadFrames() at frame %ld failed with error code %d; playing silence.\n",
                        start + done);
        done += (long)got;
        if (done >= n)
            break;
        // End of the file: the loop goes on at frame 0.
        if (got == 0 && atStart)
            return fail("Warning: afReadFrames() at frame %ld failed with error code %d; playing silence.\n",
                        start + done);
        // A short read is taken as the end of the file and reading goes on from frame 0: 100
        // frames from 950 in a 1000-frame file are 50 from 950 and 50 from 0.
        if (fSoundFile->seekFrame(0) < 0)
            return fail("Warning: afSeekFrame() to frame %ld failed (error code %d); playing silence.\n", 0L);
        atStart = true;
    }
    return 0;
}

// Positive n shifts the data toward later entries and reads n earlier file frames into the
// window's start; negative n shifts toward earlier entries and reads -n later frames into its end.
// The edge that loses frames is moved first, so ReadRawFrames extends the region on the other
// side.
void RingSound::RotateRawFrames(long n)
{
    if (n == 0)
        return;
    const size_t ch = (size_t)fChannels;
    if (n > 0) {
        std::memmove(pRawFrames + n * ch, pRawFrames, (kWindowFrames - n) * ch * sizeof(float));
        fFileChunkEndFrame = wrap(fFileChunkEndFrame - n, fFrameCount);
        ReadRawFrames(0, (int)-n);
    } else {
        const long m = -n;
        std::memmove(pRawFrames, pRawFrames + m * ch, (kWindowFrames - m) * ch * sizeof(float));
        fFileChunkStartFrame = wrap(fFileChunkStartFrame + m, fFrameCount);
        ReadRawFrames((int)(kWindowFrames - m), (int)m);
    }
}

// The switch reads bits 10 and 11 of the integer index, so it works in blocks of 1024 entries:
// block 0 rotates toward earlier file frames, block 2 toward later ones, and the index moves with
// the data so it stays on the same file frame.
void RingSound::EnsureRawFramesIdxInbound()
{
    const int i = (int)fCurRawFramesIdx;
    switch ((i >> 10) & 3) {
    case 0:
        RotateRawFrames(kRotateFrames);
        fCurRawFramesIdx += (float)kRotateFrames;
        break;
    case 2:
        RotateRawFrames(-kRotateFrames);
        fCurRawFramesIdx -= (float)kRotateFrames;
        break;
    default:
        break;
    }
}

// Writes nFrames interleaved frames of fChannels samples into out, advancing the play point by
// speed frames per output frame, and publishes the new position once at the end.
void RingSound::GetFrames(float *out, const int nFrames, const float speed)
{
    if (pRawFrames == nullptr || out == nullptr || nFrames <= 0)
        return;
    // NaN counts as 0: the point stays put and each output repeats the interpolated value there.
    float s = std::isnan(speed) ? 0.0f : std::clamp(speed, -fMaxSpeed, fMaxSpeed);
    const float absSpeed = std::fabs(s);
    // u is 1 for |speed| up to 1; above that it is 1/|speed|, which both stretches the kernel
    // (taps = kSincWidth / u) and scales the output, narrowing the band passed. Example: width 4,
    // oversampling 4 and speed 2 give u = 0.5, taps 8 and v = 2.
    float u = absSpeed > 0.0f ? (float)(1.0 / (double)absSpeed) : 1.0f;
    if (u >= 1.0f)
        u = 1.0f;
    const int taps = std::min((int)((float)kSincWidth / u), kMaxTaps);
    const float v = u * (float)kSincOversampling;
    const int C = fChannels;
    const int m = kSincOversampling;
    // At |speed| <= 1 the step through the table is m entries per frame.
    const bool unitStep = u == 1.0f;
    float *wl = pWeights;
    float *wr = pWeights + kMaxTaps;

    for (int frame = 0; frame < nFrames; ++frame) {
        EnsureRawFramesIdxInbound();
        const int F = (int)fCurRawFramesIdx;
        const float f = fCurRawFramesIdx - (float)F;
        // L and R are the table positions of the nearest samples F and F + 1, distances f and 1 -
        // f times v; each further tap adds v. With v = 2 and f = 0.25 the left taps sit at 0.5,
        // 2.5, 4.5 and the right ones at 1.5, 3.5, 5.5.
        float L = f * v;
        float R = v - f * v;
        if (unitStep) {
            // v is a whole number of entries: every tap has the fraction of
            // the first (the sums L + k * v are exact), so the table index
            // just steps by v.
            const int jl = (int)L, jr = (int)R;
            const float fl = L - (float)jl, fr = R - (float)jr;
            for (int k = 0; k < taps; ++k) {
                const int a = jl + k * m, b = jr + k * m;
                wl[k] = pSincTable[a] + pSincTableDiffs[a] * fl;
                wr[k] = pSincTable[b] + pSincTableDiffs[b] * fr;
            }
        } else {
            for (int k = 0; k < taps; ++k) {
                wl[k] = Weight(L);
                wr[k] = Weight(R);
                L += v;
                R += v;
            }
        }
        // Left taps read frames F, F - 1 and on backward; right taps read F + 1, F + 2 and on
        // forward.
        const float *left = pRawFrames + (size_t)F * C;
        const float *right = pRawFrames + (size_t)(F + 1) * C;
        float *o = out + (size_t)frame * C;
        if (C == 2) {
            // Both channels in one pass over the kernel (same sums, same order).
            float s0 = 0.0f, s1 = 0.0f;
            for (int k = 0; k < taps; ++k) {
                const float *l = left - 2 * k, *r = right + 2 * k;
                s0 += l[0] * wl[k];
                s0 += r[0] * wr[k];
                s1 += l[1] * wl[k];
                s1 += r[1] * wr[k];
            }
            // Scaling by u keeps the stretched kernel's gain near one.
            o[0] = s0 * u;
            o[1] = s1 * u;
        } else {
            for (int ch = 0; ch < C; ++ch) {
                float sum = 0.0f;
                for (int k = 0; k < taps; ++k) {
                    sum += left[ch - k * C] * wl[k];
                    sum += right[ch + k * C] * wr[k];
                }
                o[ch] = sum * u;
            }
        }
        // A negative s moves backward; the rotation check before the next frame keeps F inside the
        // window.
        fCurRawFramesIdx += s;
    }
    PublishPosition();
}

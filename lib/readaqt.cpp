/*
 * Reads constant-Q analysis containers. The header is decoded into a CQTINFO, file frames are
 * served through a single process-wide cache, and the spectrum of every octave at a given time is
 * built from the frames near that time. The cache, the read buffers and the interpolation weights
 * are file-scope state shared by all open files, so every call works on whichever stream it is
 * given. Frames are requested through ReadCQTFileFrame, which reloads the cache when a different
 * stream asks. DoInterpVal uses the weights left by the last SetupInterpVal. FreeCQTInfo drops the
 * cache when its stream is the cached one.
 */
#include "readaqt.h"

#include "genutils.h"

#include <misc/byteorder.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const float PI_F = 3.1415927f;
const float INV_PI_F = 0.31830987f;

// Frame cache of ReadCQTFileFrame.
FILE *cacheFile = nullptr;
cpx *cacheBuf = nullptr;
long cacheBufSize = 0;  // cells
long baseFrame = -1;
long nFrames = 0;
int cacheAtEof = 0;
long framesFromFile = 0;

cpx *rdBuffer = nullptr;
const long rdBufPts = CQT_RDBUF_PTS;
cpx *simpleBuffer = nullptr;
long simpleBufPts = 0;

float *interpBuf = nullptr;
int interpBufFill = 0;

// A float turned into a whole number without leaving the range of long.
long toWhole(double x)
{
    // NaN is the only value unequal to itself and gives 0.
    if (!(x == x))
        return 0;
    // Clamping keeps the cast defined: 3e20 becomes 10^15 and leaves later frame sums far from
    // overflowing a long.
    if (x > 1e15)
        return 1000000000000000L;
    if (x < -1e15)
        return -1000000000000000L;
    return (long)x;
}

// Reads count consecutive file frames from frame first; returns how many
// came back complete.
long ReadFrames(CQTINFO *cqi, long first, long count, cpx *dest)
{
    // Each cell is 8 bytes, a magnitude and a phase as two 32-bit words.
    const long frameBytes = 8L * cqi->nBins;
    // Capping first at 2^40 keeps frameBytes * first within a long: even 3200 cells (25600 bytes)
    // times 2^40 is about 2.8e16.
    if (count <= 0 || frameBytes <= 0 || first > (1L << 40))
        return 0;
    if (fseek(cqi->pvFile, cqi->pvh->headBsize + frameBytes * first, SEEK_SET) != 0)
        return 0;
    // fread counts only complete items, so a partial frame at the end of the file is not returned.
    long got = (long)fread(dest, (size_t)frameBytes, (size_t)count, cqi->pvFile);
    // Only the complete frames are turned from big-endian into host order: got * 2 * nBins words.
    qvByteOrder::bigEndianWords(dest, (size_t)(got * 2 * cqi->nBins));
    // Counts every frame read across all files, for CQTFramesReadFromFile; emptying the cache does
    // not reset it.
    framesFromFile += got;
    return got;
}

void emptyCache()
{
    // A negative baseFrame marks the cache empty; cacheFile is kept, so the stream it was filled
    // from is still known.
    baseFrame = -1;
    nFrames = 0;
    cacheAtEof = 0;
}

// Refills an empty cache from the aligned frame at or below k.
void fillCache(CQTINFO *cqi, long k, long capacity)
{
    cacheFile = cqi->pvFile;
    // The window starts on a multiple of CQT_CACHE_ALIGN: k = 1300 gives base 1024, and k lands at
    // offset 276.
    baseFrame = k / CQT_CACHE_ALIGN * CQT_CACHE_ALIGN;
    nFrames = ReadFrames(cqi, baseFrame, capacity, cacheBuf);
    // A short read means the window reaches the end of the file.
    cacheAtEof = nFrames < capacity;
}

// Octave o, frame j of the octave, as a file frame; frames far beyond
// any file stay far beyond it without overflowing.
long fileFrameOf(int octave, long j)
{
    // Clamping j to [-1, 2^31] keeps the product within a long for octaves up to 29. j = -1 gives
    // a negative file frame, which ReadCQTFileFrame takes as a reset and answers with 0.
    if (j < -1)
        j = -1;
    if (j > (1L << 31))
        j = 1L << 31;
    // Octave 2, frame 3: 8 * 3 + 4 - 1 = 27, binary 11011, which has two trailing one-bits.
    return (2L << octave) * j + (1L << octave) - 1;
}

long framesOfOctave(const CQTINFO *cqi, int octave)
{
    // The count of j with fileFrameOf(o, j) < totalFrames. For 10 frames, octave 0 has (10 + 1) /
    // 2 = 5 (0, 2, 4, 6, 8) and octave 1 has 12 / 4 = 3 (1, 5, 9). An unknown length (-1) gives 0.
    return (cqi->totalFrames + (1L << octave)) / (2L << octave);
}

} // namespace

CQTINFO *NewCQTInfo(const char *desc)
{
    // calloc zeroes every field, including the owned pointers.
    CQTINFO *cqi = (CQTINFO *)calloc(1, sizeof(CQTINFO));
    if (!cqi) {
        fprintf(stderr, "NewCQTInfo: malloc fail\n");
        abort();
    }
    // The length stays unknown until a header sets it.
    cqi->totalFrames = -1;
    if (desc) {
        // desc keeps at most 15 characters and is always terminated.
        strncpy(cqi->desc, desc, sizeof cqi->desc - 1);
        cqi->desc[sizeof cqi->desc - 1] = '\0';
    }
    return cqi;
}

void FreeCQTInfo(CQTINFO *cqi)
{
    if (!cqi)
        return;
    // A stream opened later may reuse the address of this one: its frames
    // must not be taken for the new file's.
    if (cqi->pvFile && cqi->pvFile == cacheFile) {
        emptyCache();
        cacheFile = nullptr;
    }
    // The stream and header block belong to the CQTINFO once DecodeCQTPVH accepted them.
    if (cqi->pvFile)
        fclose(cqi->pvFile);
    Myfree(cqi->pvh);
    free(cqi);
}

int GrabInfoArg(const char *info, const char *key, float *value)
{
    // The info text is a run of "key=value;" entries. The start of each entry, after blanks, is
    // compared with key as a prefix. For "Q=16.00;octs=6.00;" and key "octs", the first entry
    // fails, the scan jumps past ';' and reads 6.00.
    const size_t keyLength = strlen(key);
    const char *p = info;
    while (p && *p) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        if (strncmp(p, key, keyLength) == 0) {
            const char *equals = strchr(p, '=');
            if (!equals)
                return 0;
            // 1 only when a number follows the '='.
            return sscanf(equals + 1, "%f", value) == 1 ? 1 : 0;
        }
        p = strchr(p, ';');
        if (p)
            ++p;
    }
    return 0;
}

void PutInfoArg(char *info, const char *key, double value, size_t infoSize)
{
    char entry[400];
    // The entry is cut at 400 bytes whatever key is.
    snprintf(entry, sizeof entry, "%s=%.2f;", key, value);
    const size_t used = strlen(info);
    // An entry that does not fit with the terminator is dropped whole. A header of PV_HEADER_BYTES
    // leaves 4 info bytes, so "Q=16.00;" (8 + 1 bytes) is not written.
    if (infoSize != (size_t)-1 && used + strlen(entry) + 1 > infoSize)
        return;
    // info must already be terminated; the entry goes after its current text.
    strcpy(info + used, entry);
}

void EncodeCQTPV(CQTINFO *cqi, PVSTRUCT *pvh)
{
    // The formats DecodeCQTPVH demands, so an encoded header decodes again. samplingRate and
    // headBsize must already be set.
    pvh->dataFormat = PVFLOAT;
    pvh->frameFormat = PVCQPOLR;
    pvh->freqFormat = PVLOGFREQ;
    pvh->frameSize = (int32_t)cqi->kernLen;
    pvh->frameIncr = (int32_t)cqi->hopSize;
    // The top of the analysis is guardBand times the Nyquist frequency. At 44100 Hz with guardBand
    // 0.9 it is 19845 Hz, and with 6 octaves minFreq is 19845 / 64, about 310.1 Hz.
    pvh->maxFreq = cqi->guardBand * pvh->samplingRate / 2.0f;
    pvh->minFreq = pvh->maxFreq / (float)ldexp(1.0, cqi->nOcts);
    pvh->frameBsize = 8 * cqi->nBins;
    // An unknown length stays -1 and is not multiplied.
    pvh->dataBsize = cqi->totalFrames == -1 ? -1 : (int32_t)(8L * cqi->nBins * cqi->totalFrames);
    const size_t infoSize = (size_t)(pvh->headBsize - PV_FIXED_BYTES);
    // Clearing the whole info region leaves the text terminated before PutInfoArg appends to it.
    memset(pvh->info, 0, infoSize);
    PutInfoArg(pvh->info, "Q", cqi->qFactor, infoSize);
    // The octave count is stored as a decimal ("octs=6.00;") and read back through %f and a cast
    // to int.
    PutInfoArg(pvh->info, "octs", cqi->nOcts, infoSize);
}

CQTINFO *DecodeCQTPVH(PVSTRUCT *pvh, FILE *file, const char *desc, const char **reason)
{
    if (pvh->dataFormat != PVFLOAT || pvh->frameFormat != PVCQPOLR) {
        fprintf(stderr, "DecodeCQT: PV file is not float,cq,polr(%ld,%ld)\n", (long)pvh->dataFormat,
                (long)pvh->frameFormat);
        if (reason)
            *reason = "not a constant-Q analysis of float magnitudes and phases";
        return nullptr;
    }
    // More than one channel only warns; frames are still read as one channel.
    if (pvh->channels != 1)
        fprintf(stderr, "DecodeCQTPV: warning: chans = %d != 1\n", (int)pvh->channels);
    // Sizes every later step divides by or allocates from.
    if (!(pvh->samplingRate > 0.0f && std::isfinite(pvh->samplingRate)) || pvh->frameIncr <= 0 ||
        pvh->frameBsize <= 0 || pvh->frameBsize % 8 != 0 || pvh->frameBsize / 8 > CQT_RDBUF_PTS) {
        // The negated comparisons also refuse NaN. Keeping frames within CQT_RDBUF_PTS cells lets
        // rdBuffer hold at least one frame in SpecOfCQTFile.
        fprintf(stderr, "DecodeCQT: PV file has unusable sizes (rate %f, hop %ld, frame bytes %ld)\n",
                pvh->samplingRate, (long)pvh->frameIncr, (long)pvh->frameBsize);
        if (reason)
            *reason = "unusable rate, hop or frame size in its header";
        return nullptr;
    }
    // The octave count is checked against maxFreq / minFreq.
    if (!(pvh->minFreq > 0.0f && std::isfinite(pvh->minFreq)) ||
        !(pvh->maxFreq > 0.0f && std::isfinite(pvh->maxFreq))) {
        fprintf(stderr, "DecodeCQT: PV file has unusable frequencies (min %f, max %f)\n",
                pvh->minFreq, pvh->maxFreq);
        if (reason)
            *reason = "unusable frequencies in its header";
        return nullptr;
    }
    CQTINFO *cqi = NewCQTInfo(desc);
    float value;
    // Missing keys fall back to Q 16 and 6 octaves.
    cqi->qFactor = GrabInfoArg(pvh->info, "Q", &value) ? value : 16.0f;
    if (GrabInfoArg(pvh->info, "octs", &value))
        cqi->nOcts = (value >= -1.0f && value <= 1000.0f) ? (int)value : -1;
    else
        cqi->nOcts = 6;
    cqi->kernLen = pvh->frameSize;
    cqi->hopSize = pvh->frameIncr;
    // The inverse of EncodeCQTPV's maxFreq.
    cqi->guardBand = pvh->maxFreq / (pvh->samplingRate / 2.0f);

    // maxFreq / minFreq, rounded, must equal 2^nOcts: 19845 / 310.08 rounds to 64 = 2^6. The bound
    // of 30 keeps ldexp exact and the shifts of fileFrameOf within a long.
    const double ratio = (double)pvh->maxFreq / pvh->minFreq;
    const bool consistent = cqi->nOcts >= 0 && cqi->nOcts <= 30 && std::isfinite(ratio) &&
                            std::floor(ratio + 0.5) == std::ldexp(1.0, cqi->nOcts);
    if (!consistent) {
        // Refused like any other unusable header: the caller gives up the
        // file, the process goes on.
        fprintf(stderr, "DecodeCQT: octs=%d inconsistent w/ fRatio %5.2f\n", cqi->nOcts, ratio);
        if (reason)
            *reason = "its octave count does not match its frequency range";
        // Only the CQTINFO itself is freed; the header and stream stay with the caller on every
        // refusal.
        free(cqi);
        return nullptr;
    }
    cqi->nBins = pvh->frameBsize / 8;
    // Integer division drops a partial frame at the end; an unknown size stays -1.
    cqi->totalFrames = pvh->dataBsize < 0 ? -1 : pvh->dataBsize / pvh->frameBsize;
    if (cqi->totalFrames > 0)
        cqi->duration = (float)((((cqi->totalFrames + 1) / 2) - 1) * cqi->hopSize) / pvh->samplingRate;
    else
        cqi->duration = 0.0f;
    // Times of frames, up to those of the lowest octave, and the duration
    // must be numbers.
    const float slowestFrameTime = (float)cqi->hopSize / pvh->samplingRate * (float)std::ldexp(1.0, cqi->nOcts);
    if (!std::isfinite(slowestFrameTime) || !std::isfinite(cqi->duration)) {
        fprintf(stderr, "DecodeCQT: PV file has unusable sizes (rate %g, hop %ld, frame bytes %ld)\n",
                pvh->samplingRate, (long)pvh->frameIncr, (long)pvh->frameBsize);
        if (reason)
            *reason = "unusable rate, hop or frame size in its header";
        free(cqi);
        return nullptr;
    }
    // Ownership of header and stream passes to the CQTINFO only here.
    cqi->pvh = pvh;
    cqi->pvFile = file;
    return cqi;
}

FILE *OpenCQTPVfile(const char *path, CQTINFO **info)
{
    // Same as the three-argument form, with no reason reported.
    return OpenCQTPVfile(path, info, nullptr);
}

FILE *OpenCQTPVfile(const char *path, CQTINFO **info, const char **reason)
{
    *info = nullptr;
    PVSTRUCT *pvh = nullptr;
    // PVOpenAllocRdHdr sets reason for failures of its own.
    FILE *file = PVOpenAllocRdHdr(path, &pvh, reason);
    if (!file)
        return nullptr;
    CQTINFO *cqi = DecodeCQTPVH(pvh, file, "noname", reason);
    if (!cqi) {
        // A refused header leaves stream and block with this function, so both are released here.
        fclose(file);
        Myfree(pvh);
        return nullptr;
    }
    *info = cqi;
    return file;
}

int OctOfFileFrame(long frame)
{
    // Counts trailing one-bits, at most 20: 11 (binary 1011) gives octave 2.
    int octave = 0;
    while ((frame & 1) && octave < 20) {
        frame >>= 1;
        ++octave;
    }
    return octave;
}

int ReadCQTFileFrame(CQTINFO *cqi, long k, cpx *dest)
{
    const long nb = cqi->nBins;
    // The cache is dropped when there is no buffer, when k is negative (the documented reset) or
    // when another stream asks.
    if (!cacheBuf || k < 0 || cqi->pvFile != cacheFile)
        emptyCache();
    // With no bins dest is left as it is.
    if (nb <= 0)
        return 0;
    // The buffer grows to 2560 frames of the widest file seen and never shrinks.
    if (!cacheBuf || cacheBufSize < nb * CQT_CACHE_FRAMES) {
        Myfree(cacheBuf);
        cacheBufSize = nb * CQT_CACHE_FRAMES;
        cacheBuf = (cpx *)calloc((size_t)cacheBufSize, sizeof(cpx));
        if (!cacheBuf) {
            fprintf(stderr, "ReadCQTFileFrame: cannot alloc buffer of %ld cpx\n", cacheBufSize);
            abort();
        }
        // A new buffer holds nothing yet.
        emptyCache();
    }
    // 2560 frames whatever the buffer grew to for other files.
    const long capacity = cacheBufSize / nb < CQT_CACHE_FRAMES ? cacheBufSize / nb : CQT_CACHE_FRAMES;
    if (k < 0)
        return 0;
    // An empty cache is filled around k.
    if (baseFrame < 0 || cqi->pvFile != cacheFile)
        fillCache(cqi, k, capacity);

    // Each pass either answers k or moves the window toward it.
    for (;;) {
        if (k >= baseFrame && k < baseFrame + nFrames) {
            memcpy(dest, cacheBuf + (k - baseFrame) * nb, (size_t)nb * sizeof(cpx));
            return 1;
        }
        // Past the last frame of the file dest is cleared and 0 returned.
        if (k >= baseFrame + nFrames && cacheAtEof) {
            memset(dest, 0, (size_t)nb * sizeof(cpx));
            return 0;
        }
        // Before the window. Base 1024 with 2560 frames and k = 700 gives new base 512 and shift
        // 512. The first 2048 frames move up by 512, and frames 512 to 1023 are read into the
        // front.
        if (k < baseFrame) {
            const long newBase = k / CQT_CACHE_ALIGN * CQT_CACHE_ALIGN;
            const long shift = baseFrame - newBase;
            if (shift < capacity) {
                const long keep = nFrames < capacity - shift ? nFrames : capacity - shift;
                memmove(cacheBuf + shift * nb, cacheBuf, (size_t)(keep * nb) * sizeof(cpx));
                const long got = ReadFrames(cqi, newBase, shift, cacheBuf);
                if (got == shift) {
                    baseFrame = newBase;
                    nFrames = shift + keep;
                    // A full window has lost its tail, so it no longer reaches the end of the
                    // file; otherwise the earlier end flag still holds.
                    if (nFrames >= capacity)
                        cacheAtEof = 0;
                    continue;
                }
            }
            // The gap is too wide or the read came up short, so the window is refilled around k.
            emptyCache();
            fillCache(cqi, k, capacity);
            continue;
        }
        // Beyond the cached frames, not at the end of the file.
        long newBase = (k - capacity + CQT_CACHE_ALIGN) / CQT_CACHE_ALIGN * CQT_CACHE_ALIGN;
        // The window never slides backward here.
        if (newBase < baseFrame)
            newBase = baseFrame;
        const long shift = newBase - baseFrame;
        // Frames still shared are kept and only the rest are read.
        if (shift < nFrames) {
            const long kept = nFrames - shift;
            memmove(cacheBuf, cacheBuf + shift * nb, (size_t)(kept * nb) * sizeof(cpx));
            const long got = ReadFrames(cqi, newBase + kept, capacity - kept, cacheBuf + kept * nb);
            baseFrame = newBase;
            nFrames = kept + got;
            cacheAtEof = nFrames < capacity;
            continue;
        }
        emptyCache();
        fillCache(cqi, k, capacity);
    }
}

void SetupInterpVal(int n, double pos, double lpfRatio, double dt, int kind)
{
    if (!interpBuf) {
        // Allocated once, for the largest CQT_INTERP_MAX weights.
        interpBuf = (float *)calloc(CQT_INTERP_MAX, sizeof(float));
        if (!interpBuf) {
            fprintf(stderr, "SetupInterp: malloc fail\n");
            abort();
        }
    }
    // Windows larger than the buffer are cut to its size.
    if (n > CQT_INTERP_MAX) {
        fprintf(stderr, "SetupInterp: frames %d > %d\n", n, CQT_INTERP_MAX);
        n = CQT_INTERP_MAX;
    }
    if (n < 0)
        n = 0;
    // Ratios below 1, and NaN, mean no extra smoothing.
    if (!(lpfRatio >= 1.0))
        lpfRatio = 1.0;
    const double ratio = 1.0 / lpfRatio;
    if (kind == 0) {
        // Gaussian, scaled so that the weights sum to one: a steady value
        // keeps its level also where the kernel is cut by the edges.
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = ratio * (i - pos);
            // The width in frames grows with lpfRatio. For n 4, pos 1.5, ratio 1, the raw weights
            // exp(-2.25) and exp(-0.25) normalize to 0.060, 0.440, 0.440, 0.060.
            interpBuf[i] = (float)(0.56419 * ratio * exp(-x * x));
            sum += interpBuf[i];
        }
        if (sum > 0.0)
            for (int i = 0; i < n; ++i)
                interpBuf[i] = (float)(interpBuf[i] / sum);
    } else if (kind == 1) {
        // A Hamming-windowed sinc that is not normalized. The window reaches its low end, 0.08, at
        // the end farther from pos. At pos itself the weight is the limit ratio.
        const double hamwidth = 1.0 / (pos > (n - 1) / 2.0 ? pos : (n - 1) - pos);
        for (int i = 0; i < n; ++i) {
            const double x = (i - pos) * M_PI;
            interpBuf[i] = (float)(x == 0.0 ? ratio
                                            : (0.54 + 0.46 * cos(hamwidth * x)) * sin(ratio * x) / x);
        }
    } else if (pos == 0.0 || pos == n - 1) {
        // With pos on an end the weights are all 0.
        for (int i = 0; i < n; ++i)
            interpBuf[i] = 0.0f;
    } else {
        // The window is sized by the nearer end, and weights outside it or at pos are 0. After
        // scaling, the sum of (i - pos) * w is 1 / dt, so a rise of g per frame contributes g /
        // dt.
        const double hamwidth = 1.0 / (pos < (n - 1) / 2.0 ? pos : (n - 1) - pos);
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            const double x = i - pos;
            const double y = ratio * x;
            double w = 0.0;
            if (x != 0.0 && fabs(x * hamwidth) <= 1.0)
                w = (0.5 + 0.5 * cos(M_PI * hamwidth * x)) *
                    (cos(M_PI * y) / (-y) - sin(-M_PI * y) / (M_PI * y * y));
            interpBuf[i] = (float)w;
            s += x * w;
        }
        if (s * dt != 0.0)
            for (int i = 0; i < n; ++i)
                interpBuf[i] = (float)(interpBuf[i] / (s * dt));
    }
    // DoInterpVal applies exactly this many weights.
    interpBufFill = n;
}

void DoInterpVal(const float *values, int stride, float *out)
{
    // values must hold interpBufFill samples at the given stride; before any setup the result is
    // 0.
    float sum = 0.0f;
    for (int i = 0; i < interpBufFill; ++i)
        sum += values[(long)i * stride] * interpBuf[i];
    *out = sum;
}

void InterpolateValue(const float *values, int stride, int n, double pos, float *out,
                      double lpfRatio, int kind)
{
    // For the sinc kinds with no smoothing, a whole-number pos inside the range returns that
    // sample as it is: pos 3.0 gives values[3 * stride].
    if (kind != 0 && lpfRatio <= 1.0 && pos == floor(pos) && pos >= 0 && pos < n) {
        *out = values[(long)stride * (long)pos];
        return;
    }
    if (!(lpfRatio >= 1.0))
        lpfRatio = 1.0;
    const double ratio = 1.0 / lpfRatio;
    double sum = 0.0, weights = 0.0;
    if (kind == 0) {
        // Gaussian weights, divided by their sum as in SetupInterpVal.
        for (int i = 0; i < n; ++i) {
            const double x = ratio * (i - pos);
            const double w = 0.56419 * ratio * exp(-x * x);
            sum += values[(long)i * stride] * w;
            weights += w;
        }
        *out = weights > 0.0 ? (float)(sum / weights) : 0.0f;
        return;
    }
    // Every kind other than 0 takes the Hamming-windowed sinc of kind 1, unnormalized.
    const double hamwidth = 1.0 / (pos > (n - 1) / 2.0 ? pos : (n - 1) - pos);
    for (int i = 0; i < n; ++i) {
        const double x = (i - pos) * M_PI;
        const double w = x == 0.0 ? ratio : (0.54 + 0.46 * cos(hamwidth * x)) * sin(ratio * x) / x;
        sum += values[(long)i * stride] * w;
    }
    *out = (float)sum;
}

namespace {

// (int) of x, moved one further from zero when odd; 0 for values that
// are no usable number of half turns.
int evenHalfTurns(float x)
{
    // Non-finite or huge inputs give 0, which keeps the cast defined.
    if (!(fabsf(x) < 1e9f))
        return 0;
    int p = (int)x;
    // An odd count moves away from zero to the next even one, so the result is whole turns: 2.7
    // gives 2, 3.2 gives 4, -1.5 gives -2.
    if (p % 2 != 0)
        p += p > 0 ? 1 : -1;
    return p;
}

} // namespace

void UnwrapPhases(const float *src, int sinc, float *dst, int dinc, int len, double step)
{
    if (len <= 0)
        return;
    const float stepF = (float)step;
    float offset = 0.0f;
    // Starting one step back makes src[0] its own expectation, so the first sample keeps its
    // value.
    float previous = src[0] - stepF;
    for (int i = 0; i < len; ++i) {
        const float candidate = src[(long)i * sinc] + offset;
        const float expected = previous + stepF;
        // The whole turns that bring the sample nearest the expectation. With step 0, after 3.0 a
        // raw -3.0 differs by 6.0 / pi, about 1.91 half turns. That rounds to 2, so -3.0 + 2 pi,
        // about 3.283, is written.
        const int p = evenHalfTurns((expected - candidate) * INV_PI_F);
        const float out = candidate + (float)p * PI_F;
        // Turns accumulate, so every later sample carries all earlier corrections. Reading each
        // sample before writing it allows src and dst to be the same.
        offset += (float)p * PI_F;
        dst[(long)i * dinc] = out;
        previous = out;
    }
}

void MaskPhases(const float *src, int sinc, float *dst, int dinc, int len)
{
    for (int i = 0; i < len; ++i) {
        const float phase = src[(long)i * sinc];
        // Removes whole turns, bringing the phase to within a half turn of zero: 3.2 pi gives -0.8
        // pi, 2.7 pi gives 0.7 pi.
        const int p = evenHalfTurns(phase * INV_PI_F);
        dst[(long)i * dinc] = phase - (float)p * PI_F;
    }
}

void SpecOfCQTFile(CQTINFO *cqi, double time, double prd, cpx *ans)
{
    if (!rdBuffer)
        rdBuffer = (cpx *)Mymalloc(rdBufPts, sizeof(cpx), "SpecOfCQT");
    const int nBins = cqi->nBins;
    const int nOcts = cqi->nOcts;
    // ans is left untouched.
    if (nBins <= 0 || nOcts <= 0)
        return;
    float timePerFrame = (float)cqi->hopSize / cqi->pvh->samplingRate;
    // Neighbouring bins are 2^(1 / nBins) apart in frequency.
    const float binFactor = (float)exp(log(2.0) / nBins);
    const float lowestFrq = cqi->pvh->minFreq;
    // The float stride from one frame of nBins cells to the next, so each bin is read across
    // frames.
    const int stride = 2 * nBins;
    // ans runs upward in frequency, so octave 0, the highest, fills the last block and the block
    // moves down each octave.
    cpx *block = ans + (long)(nOcts - 1) * nBins;

    for (int o = 0; o < nOcts; ++o) {
        // With 6 octaves, octave 0 starts at 32 * minFreq.
        const float octFactor = (float)ldexp(1.0, nOcts - 1 - o);
        const float twoPiDt = (float)(2.0 * M_PI * timePerFrame);
        const long framesThisOct = framesOfOctave(cqi, o);

        const long maxlobes = rdBufPts / nBins;
        long lobes = 8;
        double lpfRatio = 1.0;
        // A period longer than a frame widens the window to 8 periods and the Gaussian by prd /
        // timePerFrame. With 0.0058 s frames and a 0.05 s period: 68 frames, ratio about 8.6.
        if (timePerFrame < prd) {
            lobes = toWhole(8.0 * prd / timePerFrame);
            lpfRatio = prd / timePerFrame;
        }
        // The window never exceeds what rdBuffer holds: at least one frame, since DecodeCQTPVH
        // caps nBins at CQT_RDBUF_PTS.
        if (lobes > maxlobes)
            lobes = maxlobes;

        const float frameLocation = (float)(time / timePerFrame);
        // Location 100.4 with 8 frames gives frames 97 to 104, then clamped to the octave's
        // frames.
        long first = toWhole(frameLocation) - lobes / 2 + 1;
        long last = first + lobes;
        if (first < 0)
            first = 0;
        else if (first >= framesThisOct)
            first = framesThisOct - 1;
        if (last <= 0)
            last = 1;
        else if (last > framesThisOct)
            last = framesThisOct;

        // The first frame that fails ends the window.
        for (long j = first; j < last; ++j)
            if (!ReadCQTFileFrame(cqi, fileFrameOf(o, j), rdBuffer + (j - first) * nBins)) {
                last = j;
                break;
            }
        const int n = last > first ? (int)(last - first) : 0;
        // Position of the wanted time inside the window read.
        const double pos = (double)frameLocation - (double)first;

        SetupInterpVal(n, pos, lpfRatio, timePerFrame, 0);
        for (int i = 0; i < nBins; ++i)
            DoInterpVal(&rdBuffer[i].mag, stride, &block[i].mag);

        // The same Gaussian weights, applied to phases.
        SetupInterpVal(n, pos, lpfRatio, timePerFrame, 0);
        // Centre frequency of bin i, rising by binFactor per bin.
        float f = octFactor * lowestFrq;
        for (int i = 0; i < nBins; ++i) {
            // Phases of each bin are unwrapped in place, expecting an advance of 2 pi f times the
            // frame time, so the average runs over continuous phase.
            UnwrapPhases(&rdBuffer[i].pha, stride, &rdBuffer[i].pha, stride, n, twoPiDt * f);
            DoInterpVal(&rdBuffer[i].pha, stride, &block[i].pha);
            f *= binFactor;
        }
        // The averaged phases are folded back; a float stride of 2 steps one cell.
        MaskPhases(&block[0].pha, 2, &block[0].pha, 2, nBins);
        block -= nBins;
        // Each lower octave has twice the hop.
        timePerFrame *= 2.0f;
    }
}

int SimpleSpecOfCQTFile(CQTINFO *cqi, double time, double, cpx *ans)
{
    const int nBins = cqi->nBins;
    const int nOcts = cqi->nOcts;
    if (nBins <= 0 || nOcts <= 0)
        return 0;
    // Room for two frames, and at least CQT_SIMPLE_PTS cells.
    if (!simpleBuffer || simpleBufPts < 2L * nBins) {
        Myfree(simpleBuffer);
        simpleBufPts = 2L * nBins > CQT_SIMPLE_PTS ? 2L * nBins : CQT_SIMPLE_PTS;
        simpleBuffer = (cpx *)Mymalloc(simpleBufPts, sizeof(cpx), "SimpleSpecOfCQT");
    }
    float timePerFrame = (float)cqi->hopSize / cqi->pvh->samplingRate;
    cpx *block = ans + (long)(nOcts - 1) * nBins;
    int result = 0;
    for (int o = 0; o < nOcts; ++o) {
        const long index = toWhole(time / timePerFrame);
        // The fraction of the way from frame index to the next.
        const float fraction = (float)((time - index * (double)timePerFrame) / timePerFrame);
        // Cleared before reading.
        memset(simpleBuffer, 0, (size_t)(2 * nBins) * sizeof(cpx));
        ReadCQTFileFrame(cqi, fileFrameOf(o, index), simpleBuffer);
        // Only the last octave's second read decides the result.
        result = ReadCQTFileFrame(cqi, fileFrameOf(o, index + 1), simpleBuffer + nBins);
        for (int i = 0; i < nBins; ++i)
            block[i].mag = simpleBuffer[i].mag + fraction * (simpleBuffer[nBins + i].mag - simpleBuffer[i].mag);
        block -= nBins;
        timePerFrame *= 2.0f;
    }
    return result;
}

void print_vec(const float *values, int count, const char *title)
{
    // A title and each value as %8.3f on stderr.
    fprintf(stderr, "%s:", title);
    for (int i = 0; i < count; ++i)
        fprintf(stderr, "%8.3f", values[i]);
    fprintf(stderr, "\n");
}

void CQTCacheState(long *base, long *frames, int *atEof)
{
    *base = baseFrame;
    *frames = nFrames;
    *atEof = cacheAtEof;
}

// Grows with every frame read, whatever happens to the cache.
long CQTFramesReadFromFile() { return framesFromFile; }

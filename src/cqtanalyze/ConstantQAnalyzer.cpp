/*
 * Computes a constant-Q transform: the magnitude and phase of bins spaced evenly in log frequency
 * over several octaves, streamed frame by frame to a caller's sink. configure checks the settings,
 * fixes the top frequency, kernel length and hop, then builds one octave's kernels as sparse
 * FFT-domain coefficients and a symmetric low-pass decimator. analyze runs those same kernels on
 * every octave: octave 0 on the caller's samples, each lower one on the previous octave filtered
 * and halved in rate, so the same normalised bins fall an octave lower each time. Every frame
 * reuses the object's FFTW plan and buffers.
 */
#include "ConstantQAnalyzer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

const double PI = 3.14159265358979323846;
const double C2_HZ = 65.40639;
// The default top stays below this share of the sample rate.
const double DEFAULT_TOP_SHARE = 0.45;
// Kernel spectrum coefficients below this share of the largest are dropped.
const double KERNEL_THRESHOLD = 1e-4;
// Magnitudes are kept above this, so that no level is minus infinity.
const float MAGNITUDE_FLOOR = 1e-10f;
// Stop-band attenuation of the decimation filter, dB.
const double STOP_BAND_DB = 96.0;

// Sums the power series of the modified Bessel function I0. Each term is the previous one times (x
// / 2k)^2, and the sum stops once a term falls below 1e-17 of the total or 200 terms are used. The
// Kaiser window in makeDecimator uses it.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// These give the integer ceiling and floor of v / 2, and stay correct for negatives, where C++
// division truncates toward zero: ceilHalf(-3) is -1 and floorHalf(-3) is -2.
long ceilHalf(long v) { return v >= 0 ? (v + 1) / 2 : -((-v) / 2); }
long floorHalf(long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

} // namespace

ConstantQAnalyzer::ConstantQAnalyzer() = default;

ConstantQAnalyzer::~ConstantQAnalyzer()
{
    if (plan)
        fftwf_destroy_plan((fftwf_plan)plan);
    fftwf_free(fftIn);
    fftwf_free(fftOut);
}

bool ConstantQAnalyzer::configure(const ConstantQSettings &s, double rate, std::string &error)
{
    // !(rate >= 1.0) also rejects NaN, which fails every comparison.
    if (!(rate >= 1.0) || !std::isfinite(rate)) {
        error = "the sample rate " + std::to_string(rate) + " Hz cannot be analysed";
        return false;
    }
    if (s.binsPerOctave < 1 || s.binsPerOctave > kMaxBins) {
        error = "bins per octave must be a whole number from 1 to " + std::to_string(kMaxBins);
        return false;
    }
    if (s.octaves < 1 || s.octaves > kMaxOctaves) {
        error = "octaves must be a whole number from 1 to " + std::to_string(kMaxOctaves);
        return false;
    }
    if (!(s.q >= kMinQ && s.q <= kMaxQ)) {
        char text[96];
        std::snprintf(text, sizeof text, "Q must be a number from %g to %g", kMinQ, kMaxQ);
        error = text;
        return false;
    }
    const double octaveSpan = (double)(1L << s.octaves);
    double lowest = s.lowestHz;
    // A lowest frequency of 0 picks a default: C2, or lower when the top would pass 0.45 of the
    // rate. At 8000 Hz with 6 octaves, 0.45 * 8000 / 64 gives 56.25 Hz.
    if (lowest == 0.0)
        lowest = std::min(C2_HZ, DEFAULT_TOP_SHARE * rate / octaveSpan);
    if (!(lowest > 0.0) || !std::isfinite(lowest)) {
        error = "the lowest frequency must be a number above 0 Hz";
        return false;
    }
    // Octave 0's bins run from top/2 to just below top, and each lower octave halves that range,
    // so the lowest octave starts at lowest.
    const double top = lowest * octaveSpan;
    if (top > rate / 2.0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%d octaves from %g Hz reach %g Hz, above half the sample rate (%g Hz); "
                      "give a lower frequency (-f) or fewer octaves (-o)",
                      s.octaves, lowest, top, rate / 2.0);
        error = text;
        return false;
    }
    // Every octave's lowest bin has Q periods at the normalised frequency
    // (top / 2) / rate in its own samples.
    const double longest = s.q * rate / (top / 2.0);
    // With Q 16 at 44100 Hz and 6 octaves from 65.41 Hz, top is about 4186 Hz and longest is 16 *
    // 44100 / 2093, about 337 samples.
    if (longest > (double)kMaxKernel) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Q %g at %g Hz needs kernels of %.0f samples, more than %ld; give a smaller Q "
                      "(-q) or a higher frequency (-f)",
                      s.q, lowest, longest, kMaxKernel);
        error = text;
        return false;
    }
    // A hop of 0 is accepted and selects the default below.
    if (s.hop < 0 || s.hop > kMaxKernel) {
        error = "the hop must be a whole number of samples from 1 to " + std::to_string(kMaxKernel);
        return false;
    }

    // Members are assigned only after every check passes, so a failed configure leaves the
    // previous configuration untouched. They must be set before makeKernels and makeDecimator,
    // which read them.
    bins = s.binsPerOctave;
    octs = s.octaves;
    quality = s.q;
    sampleRate = rate;
    topHz = top;
    // The kernel length is made odd so that it has a middle sample: 337.1 becomes 2 * 168 + 1 =
    // 337. The default hop is then lround(337 / 4) = 84.
    kernLen = 2 * (long)std::floor(longest / 2.0) + 1;
    hopSize = s.hop > 0 ? s.hop : std::max(1L, (long)std::lround(kernLen / 4.0));
    makeKernels();
    makeDecimator();
    return true;
}

void ConstantQAnalyzer::makeKernels()
{
    // fftSize is the smallest power of two above kernLen, and at least 16; a 337-sample kernel
    // gives 512. The old plan and buffers are freed first, so configure can run again.
    int n = 1;
    while (n < kernLen + 1)
        n *= 2;
    fftSize = std::max(n, 16);
    if (plan)
        fftwf_destroy_plan((fftwf_plan)plan);
    fftwf_free(fftIn);
    fftwf_free(fftOut);
    fftIn = fftwf_alloc_real((size_t)fftSize);
    fftOut = fftwf_alloc_complex((size_t)fftSize / 2 + 1);
    plan = fftwf_plan_dft_r2c_1d(fftSize, fftIn, (fftwf_complex *)fftOut, FFTW_ESTIMATE);

    // Each kernel: a Hann window of Q periods of the bin's frequency,
    // centred on the middle of the frame, scaled so that a sine of
    // amplitude A gives A; its spectrum taken once.
    fftwf_complex *k = fftwf_alloc_complex((size_t)fftSize);
    fftwf_complex *spectrum = fftwf_alloc_complex((size_t)fftSize);
    // The kernel is complex, so its spectrum needs a full complex FFT, unlike the real-input plan
    // used on the frames.
    fftwf_plan kernelPlan = fftwf_plan_dft_1d(fftSize, k, spectrum, FFTW_FORWARD, FFTW_ESTIMATE);
    const int centre = fftSize / 2;
    kernels.assign((size_t)bins, Kernel());
    for (int i = 0; i < bins; ++i) {
        // nu is the bin's frequency in cycles per sample of the octave being analysed. Bin 0 sits
        // at top/2, and each bin is 2^(1/bins) above the last, so one set of kernels serves every
        // decimated octave.
        const double nu = topHz / 2.0 / sampleRate * std::pow(2.0, (double)i / bins);
        const double length = quality / nu;
        double sum = 0.0;
        std::vector<double> w((size_t)fftSize, 0.0);
        for (int t = 0; t < fftSize; ++t) {
            const double m = t - centre;
            if (std::fabs(m) < length / 2.0) {
                w[(size_t)t] = 0.5 + 0.5 * std::cos(2.0 * PI * m / length);
                sum += w[(size_t)t];
            }
        }
        for (int t = 0; t < fftSize; ++t) {
            // A sine of amplitude A, correlated with the complex exponential, gives A/2 times the
            // window sum, so the factor 2/sum returns A.
            const double a = 2.0 / sum * w[(size_t)t];
            const double phase = 2.0 * PI * nu * (t - centre);
            k[t][0] = (float)(a * std::cos(phase));
            k[t][1] = (float)(a * std::sin(phase));
        }
        fftwf_execute(kernelPlan);
        double peak = 0.0;
        for (int f = 0; f < fftSize; ++f)
            peak = std::max(peak, std::hypot((double)spectrum[f][0], (double)spectrum[f][1]));
        // The frame's spectrum holds 0..fftSize/2; a cell above is the
        // conjugate of fftSize - f, kept as a negative index.
        Kernel &kernel = kernels[(size_t)i];
        // Each stored coefficient is the conjugate of the kernel spectrum divided by fftSize. By
        // Parseval's theorem, summing frame spectrum times coefficient then equals the frame's
        // inner product with the conjugated kernel in time. Coefficients under 1e-4 of the peak
        // are skipped to keep that sum short.
        for (int f = 0; f < fftSize; ++f) {
            if (std::hypot((double)spectrum[f][0], (double)spectrum[f][1]) < KERNEL_THRESHOLD * peak)
                continue;
            kernel.index.push_back(f <= fftSize / 2 ? f : -(fftSize - f));
            kernel.re.push_back(spectrum[f][0] / (float)fftSize);
            kernel.im.push_back(-spectrum[f][1] / (float)fftSize);
        }
    }
    fftwf_destroy_plan(kernelPlan);
    fftwf_free(k);
    fftwf_free(spectrum);
}

void ConstantQAnalyzer::makeDecimator()
{
    // The next octave's bins, with their bandwidth, must pass; what would
    // fold onto them must be stopped.
    const double guard = topHz / (sampleRate / 2.0);
    // Frequencies here are in cycles per input sample. guard / 4 is top/2 over the rate, the top
    // of the next octave, widened by 1 + 2/Q for its bandwidth and capped at 0.23. Halving the
    // rate folds f onto 0.5 - f. Because the cap keeps pass at most 0.23, stop is always 0.5 -
    // pass and the cutoff always comes out as 0.25.
    const double pass = std::min(guard / 4.0 * (1.0 + 2.0 / quality), 0.23);
    const double stop = std::max(0.5 - pass, pass + 0.04);
    const double cutoff = (pass + stop) / 2.0;
    // These are Kaiser's formulas for beta and the tap count at 96 dB attenuation. With pass
    // 0.0534 and stop 0.4466 (44100 Hz, top 4186 Hz, Q 16), they give beta 9.62, 17 taps and half
    // = 9.
    const double beta = 0.1102 * (STOP_BAND_DB - 8.7);
    const long taps = (long)std::ceil((STOP_BAND_DB - 8.0) / (2.285 * 2.0 * PI * (stop - pass))) + 1;
    const long half = std::max(2L, (taps + 1) / 2);
    // The filter is symmetric, so only the centre tap and one side are stored, half + 1 values.
    lowPass.assign((size_t)half + 1, 0.0f);
    std::vector<double> h((size_t)half + 1);
    double sum = 0.0;
    for (long k = 0; k <= half; ++k) {
        const double x = 2.0 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(PI * x) / (PI * x);
        const double r = (double)k / (half + 1);
        h[(size_t)k] = 2.0 * cutoff * sinc * besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
        // Each side tap counts twice in the DC gain, so dividing by this sum gives the filter a DC
        // gain of exactly 1.
        sum += k == 0 ? h[0] : 2.0 * h[(size_t)k];
    }
    for (long k = 0; k <= half; ++k)
        lowPass[(size_t)k] = (float)(h[(size_t)k] / sum);
}

ConstantQAnalyzer::Span ConstantQAnalyzer::halfRate(const Span &in, std::vector<float> &out) const
{
    // Output m is the symmetric filter centred on input sample 2m, using 2L + 1 inputs.
    const long L = (long)lowPass.size() - 1;
    if (in.n == 0) {
        out.clear();
        return Span();
    }
    // The output reaches L inputs past each end, where the filter still sees signal, so the span's
    // first index can be negative. For example, 10 inputs from index 0 with L = 9 give outputs -4
    // through 9.
    const long first = ceilHalf(in.first - L);
    const long last = floorHalf(in.first + in.n - 1 + L);
    // Results go to a local buffer that is swapped into out at the end, because in may point into
    // out itself, as when analyze passes the previous result back in.
    std::vector<float> y((size_t)(last - first + 1));
    const float *g = lowPass.data();
    for (long m = first; m <= last; ++m) {
        // The input around sample 2m; zero outside it.
        const long c = 2 * m - in.first;
        float acc;
        // The fast path runs when all 2L + 1 inputs lie inside the span. Otherwise, samples
        // outside the span read as zero.
        if (c - L >= 0 && c + L < in.n) {
            const float *x = in.v + c;
            acc = g[0] * x[0];
            for (long k = 1; k <= L; ++k)
                acc += g[k] * (x[-k] + x[k]);
        } else {
            auto at = [&](long i) { return i >= 0 && i < in.n ? in.v[i] : 0.0f; };
            acc = g[0] * at(c);
            for (long k = 1; k <= L; ++k)
                acc += g[k] * (at(c - k) + at(c + k));
        }
        y[(size_t)(m - first)] = acc;
    }
    out.swap(y);
    // The returned span points into out, so it stays valid only while out is unchanged.
    return Span{out.data(), (long)out.size(), first};
}

long ConstantQAnalyzer::fileFrames(long samples) const
{
    // Octave o centres a frame every hop * 2^o samples from 0 and needs enough frames to reach the
    // last sample. frames << (o+1) minus 2^o is the smallest total that framesOfOctave maps back
    // to that count. With 1000 samples, hop 84 and 2 octaves, octave 0 needs 13 (total 25) and
    // octave 1 needs 7 (total 26), so the result is 26.
    long total = 1;
    for (int o = 0; o < octs; ++o) {
        const long spacing = hopSize << o;
        const long frames = samples > 1 ? (samples - 1 + spacing - 1) / spacing + 1 : 1;
        total = std::max(total, (frames << (o + 1)) - (1L << o));
    }
    return total;
}

long ConstantQAnalyzer::framesOfOctave(long fileFrames, int octave)
{
    // Counts the t below fileFrames whose remainder mod 2^(octave+1) is 2^octave - 1. With 26,
    // octave 0 gets 13 and octave 1 gets 7.
    return (fileFrames + (1L << octave)) >> (octave + 1);
}

bool ConstantQAnalyzer::analyze(const float *samples, long count, const FrameSink &sink,
                                const Progress &progress)
{
    const long F = fileFrames(count);
    double total = 0.0;
    for (int o = 0; o < octs; ++o)
        total += (double)framesOfOctave(F, o);
    double done = 0.0;
    // Octave 0 reads the caller's samples; each lower octave is made from
    // the one above, which is then dropped.
    Span s{samples, std::max(0L, count), 0};
    std::vector<float> lower;
    for (int o = 0; o < octs; ++o) {
        const long frames = framesOfOctave(F, o);
        if (!analyzeOctave(s, o, frames, sink, progress, done, total))
            return false;
        done += (double)frames;
        if (o + 1 < octs)
            s = halfRate(s, lower);
    }
    if (progress)
        progress(1.0);
    return true;
}

bool ConstantQAnalyzer::analyzeOctave(const Span &s, int octave, long frames,
                                      const FrameSink &sink, const Progress &progress,
                                      double done, double total)
{
    const long n = s.n;
    const long half = fftSize / 2;
    std::vector<float> cells((size_t)bins * 2);
    const std::complex<float> *spectrum = (const std::complex<float> *)fftOut;
    for (long j = 0; j < frames; ++j) {
        // Samples start .. start + fftSize - 1, zero outside the signal.
        const long start = j * hopSize - half - s.first;
        const long from = std::max(0L, -start), to = std::min((long)fftSize, n - start);
        // A frame that misses the span, or any frame when the span is empty, is all zeros and
        // yields floor magnitudes.
        if (from >= to) {
            std::fill(fftIn, fftIn + fftSize, 0.0f);
        } else {
            std::fill(fftIn, fftIn + from, 0.0f);
            std::copy(s.v + start + from, s.v + start + to, fftIn + from);
            std::fill(fftIn + to, fftIn + fftSize, 0.0f);
        }
        fftwf_execute((fftwf_plan)plan);
        for (int i = 0; i < bins; ++i) {
            const Kernel &k = kernels[(size_t)i];
            float re = 0.0f, im = 0.0f;
            const size_t m = k.index.size();
            for (size_t c = 0; c < m; ++c) {
                const int f = k.index[c];
                // fftOut holds only bins 0 to fftSize/2. A negative index -f reads bin f
                // conjugated, which for a real frame equals bin fftSize - f.
                const float xr = spectrum[f >= 0 ? f : -f].real();
                const float xi = f >= 0 ? spectrum[f].imag() : -spectrum[-f].imag();
                re += xr * k.re[c] - xi * k.im[c];
                im += xr * k.im[c] + xi * k.re[c];
            }
            // cells holds the magnitude and then the phase for each bin, with the phase measured
            // against the frame's centre sample.
            cells[(size_t)(2 * i)] = std::max(MAGNITUDE_FLOOR, std::sqrt(re * re + im * im));
            cells[(size_t)(2 * i + 1)] = std::atan2(im, re);
        }
        // A sink returning false stops the whole analysis, and analyze then returns false without
        // reporting completion.
        if (!sink(octave, j, cells.data()))
            return false;
        // Progress is reported every 4096 frames, as the share of all octaves' frames done so far.
        if (progress && (j & 4095) == 4095)
            progress((done + (double)j) / total);
    }
    return true;
}

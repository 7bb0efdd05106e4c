// Multi-octave constant-Q analysis of a mono signal.
//
// Octave 0 is the highest; it is analysed at the signal's rate, and every
// lower octave at half the rate of the one above (the signal low-passed
// and decimated), with the same kernels and the same hop counted in its
// own samples, so octave o's frames lie 2^o hops apart. Frame j of octave
// o is centred on time j * 2^o * hop / rate. Within an octave, bin i has
// the centre frequency maxHz / 2^(o+1) * 2^(i / binsPerOctave) and a Hann
// window of Q periods of it; a steady sine of amplitude A at that
// frequency gives the magnitude A, and its phase (taken at the frame's
// centre) advances by 2 pi f times the octave's hop from frame to frame.
//
// Each bin is computed from the frame's spectrum (FFTW) and the bin's
// kernel spectrum, of which only the coefficients that matter are kept.
#ifndef QV_CONSTANT_Q_ANALYZER_H
#define QV_CONSTANT_Q_ANALYZER_H

#include <functional>
#include <string>
#include <vector>

struct ConstantQSettings {
    int binsPerOctave = 24;
    int octaves = 6;
    double lowestHz = 0.0; // 0: C2 (65.41 Hz), or lower where its top would be too high
    double q = 16.0;
    long hop = 0; // 0: a quarter of the longest kernel
};

class ConstantQAnalyzer {
  public:
    static constexpr int kMaxBins = 400;
    static constexpr int kMaxOctaves = 12;
    static constexpr double kMinQ = 0.5;
    static constexpr double kMaxQ = 1000.0;
    static constexpr long kMaxKernel = 1L << 20;

    // Receives the frames: octave, index within the octave, and binsPerOctave
    // cells of magnitude and phase; false stops the analysis.
    using FrameSink = std::function<bool(int octave, long index, const float *cells)>;
    // Fraction of the work done, now and then.
    using Progress = std::function<void(double fraction)>;

    ConstantQAnalyzer();
    ~ConstantQAnalyzer();
    ConstantQAnalyzer(const ConstantQAnalyzer &) = delete;
    ConstantQAnalyzer &operator=(const ConstantQAnalyzer &) = delete;

    // Checks the settings against the sample rate and prepares the
    // kernels; false, with the reason in error, for settings it cannot use.
    bool configure(const ConstantQSettings &settings, double rate, std::string &error);

    int binsPerOctave() const { return bins; }
    int octaves() const { return octs; }
    double q() const { return quality; }
    double rate() const { return sampleRate; }
    // Centre frequency of the lowest bin of the lowest octave, and that
    // times 2^octaves.
    double lowestHz() const { return topHz / (double)(1L << octs); }
    double maxHz() const { return topHz; }
    // Samples of the longest kernel (every octave's lowest bin).
    long kernelLength() const { return kernLen; }
    long hop() const { return hopSize; }

    // Frames the analysis file holds for a signal of this many samples:
    // every octave reaches past its end.
    long fileFrames(long samples) const;
    // Frames of octave o among fileFrames.
    static long framesOfOctave(long fileFrames, int octave);

    // Analyses the samples octave by octave; false when the sink stopped it.
    bool analyze(const float *samples, long count, const FrameSink &sink,
                 const Progress &progress = Progress());

  private:
    struct Kernel {
        std::vector<int> index;      // spectrum cells used
        std::vector<float> re, im;   // conjugated kernel spectrum / fftSize
    };
    // Samples of an octave: v[i] is sample first + i.
    struct Span {
        const float *v = nullptr;
        long n = 0;
        long first = 0;
    };

    void makeKernels();
    void makeDecimator();
    // The samples low-passed and taken at half the rate, into out.
    Span halfRate(const Span &in, std::vector<float> &out) const;
    bool analyzeOctave(const Span &s, int octave, long frames, const FrameSink &sink,
                       const Progress &progress, double done, double total);

    int bins = 0;
    int octs = 0;
    double quality = 0.0;
    double sampleRate = 0.0;
    double topHz = 0.0;
    long kernLen = 0;
    long hopSize = 0;
    int fftSize = 0;
    std::vector<Kernel> kernels;
    std::vector<float> lowPass; // taps 0..L of the symmetric decimation filter
    float *fftIn = nullptr;
    void *fftOut = nullptr;
    void *plan = nullptr;
};

#endif

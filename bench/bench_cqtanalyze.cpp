// The constant-Q analysis of 60 s of 44.1 kHz mono (notes with harmonics
// over a little noise) at 24 bins x 6 octaves, on one core: the analysis
// alone in this process, cqtanalyze as a program (reading the WAVE file,
// analysing, writing the analysis file), and in the same run sox's
// spectrogram of the same file, a different transform (a fixed-resolution
// short-time Fourier transform drawn into a PNG): with its defaults (800
// columns) and with one column for each of our top octave's frames.
#include "BenchTiming.h"
#include "SoundFiles.h"
#include "TestSupport.h"

#include "ConstantQAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <string>
#include <vector>

namespace {

const double RATE = 44100.0, SECONDS = 60.0;

std::vector<float> music()
{
    const double PI = 3.14159265358979323846;
    std::vector<float> s((size_t)(RATE * SECONDS));
    uint32_t noise = 99;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = (double)i / RATE;
        const int note = (int)(t * 4.0);
        const double age = t - note / 4.0;
        const double f = 110.0 * std::exp2((note * 7 % 24) / 12.0);
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::exp(-age * 3.0 * h) / h * std::sin(2.0 * PI * f * h * t);
        noise = noise * 1664525u + 1013904223u;
        s[i] = (float)(0.25 * v + 0.01 * ((double)(noise >> 8) / (1 << 23) - 1.0));
    }
    return s;
}

template <class F> double best(int runs, F f)
{
    double b = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = now();
        f();
        b = std::min(b, now() - t0);
    }
    return b;
}

} // namespace

int main()
{
    // One core for this process and the programs it starts.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    const std::string dir = makeTempDir();
    const std::vector<float> s = music();
    const std::string wav = dir + "/music.wav";
    if (!writeSoundFile(wav, 1, RATE, s))
        return 1;

    ConstantQAnalyzer analyzer;
    std::string error;
    ConstantQSettings settings;
    if (!analyzer.configure(settings, RATE, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    long frames = 0;
    const double analysis = best(3, [&] {
        frames = 0;
        analyzer.analyze(s.data(), (long)s.size(), [&](int, long, const float *) { return ++frames > 0; });
    });
    const std::string aqt = dir + "/music.aqt";
    const double program = best(3, [&] { timed("'" + binaryPath("cqtanalyze") + "' '" + wav + "' '" + aqt + "'"); });
    const double soxDefault = best(3, [&] { timed("sox '" + wav + "' -n spectrogram -o '" + dir + "/a.png'"); });
    const double perSecond = RATE / (double)analyzer.hop();
    char columns[64];
    std::snprintf(columns, sizeof columns, "-X %.0f -y 145", perSecond);
    const double soxMatched = best(3, [&] {
        timed("sox '" + wav + "' -n spectrogram " + std::string(columns) + " -o '" + dir + "/b.png'");
    });

    std::printf("60 s of 44.1 kHz mono, 24 bins x 6 octaves from %.2f Hz, Q %.0f, hop %ld (kernel %ld), "
                "%ld frames in all octaves; one core, best of 3\n",
                analyzer.lowestHz(), analyzer.q(), analyzer.hop(), analyzer.kernelLength(), frames);
    std::printf("constant-Q analysis alone       : %.3f s  %6.1f x real time\n", analysis, SECONDS / analysis);
    std::printf("cqtanalyze (read, analyse, write): %.3f s  %6.1f x real time\n", program, SECONDS / program);
    std::printf("sox spectrogram, defaults (STFT, 800 columns)          : %.3f s  %6.1f x real time\n",
                soxDefault, SECONDS / soxDefault);
    std::printf("sox spectrogram %s (STFT, a column per top frame): %.3f s  %6.1f x real time\n", columns,
                soxMatched, SECONDS / soxMatched);
    std::printf("cqtanalyze / sox matched: %.2f  (sox's time / ours)\n", soxMatched / program);
    return 0;
}

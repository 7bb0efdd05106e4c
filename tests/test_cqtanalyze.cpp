// The constant-Q analyzer run as a program, its files read back with the
// analysis-file routines the converter uses: peaks, magnitudes and phase
// steps of tones at bin centres in every octave, a chirp climbing the
// bins, the converter's grid against the analyzer's own frames, and the
// refusals (usage, clear errors, no file left behind). Then qvspectrogram:
// its files, and its scene rendered as a user renders it.
#include "RenderedFrame.h"
#include "SoundFiles.h"
#include "TestSupport.h"

#include <misc/d3d_gridcompl.h>
#include <readaqt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const double PI = 3.14159265358979323846;

double wrap(double phase) { return std::remainder(phase, 2.0 * PI); }

// Every octave's frames of an analysis file, read through the frame cache.
struct Analysis {
    int bins = 0, octaves = 0;
    float q = 0.0f, rate = 0.0f, minFreq = 0.0f;
    long hop = 0, kernel = 0, fileFrames = 0;
    std::vector<std::vector<std::vector<cpx>>> frames; // [octave][index][bin]

    bool read(const std::string &path)
    {
        CQTINFO *cqi = nullptr;
        if (!OpenCQTPVfile(path.c_str(), &cqi))
            return false;
        bins = cqi->nBins;
        octaves = cqi->nOcts;
        q = cqi->qFactor;
        rate = cqi->pvh->samplingRate;
        minFreq = cqi->pvh->minFreq;
        hop = cqi->hopSize;
        kernel = cqi->kernLen;
        fileFrames = cqi->totalFrames;
        frames.assign((size_t)octaves, {});
        std::vector<cpx> cells((size_t)bins);
        for (int o = 0; o < octaves; ++o) {
            const long count = (fileFrames + (1L << o)) >> (o + 1);
            for (long j = 0; j < count; ++j) {
                if (ReadCQTFileFrame(cqi, (j << (o + 1)) + (1L << o) - 1, cells.data()) != 1)
                    break;
                frames[(size_t)o].push_back(cells);
            }
        }
        FreeCQTInfo(cqi);
        return true;
    }
    // Centre frequency of a bin of an octave (0 the highest).
    double frequency(int octave, int bin) const
    {
        return minFreq * std::ldexp(1.0, octaves - 1 - octave) * std::pow(2.0, (double)bin / bins);
    }
    double frameTime(int octave, long index) const
    {
        return (double)index * std::ldexp((double)hop, octave) / rate;
    }
    // Half the longest window of an octave, in seconds.
    double halfWindow(int octave) const { return std::ldexp((double)kernel / 2.0, octave) / rate; }
    int peak(int octave, long index) const
    {
        const auto &f = frames[(size_t)octave][(size_t)index];
        return (int)(std::max_element(f.begin(), f.end(), [](const cpx &a, const cpx &b) {
                         return a.mag < b.mag;
                     }) - f.begin());
    }
};

class CqtAnalyze : public ::testing::Test {
  protected:
    std::string dir = makeTempDir();
    std::string program = binaryPath("cqtanalyze");

    ProgramResult analyze(const std::string &args)
    {
        return runProgram("cd '" + dir + "' && '" + program + "' " + args);
    }
    // spectconv of <stem>.aqt into <stem>.grid, read back into grid.
    ProgramResult convert(const std::string &stem, long rows, D3D_GridCompl &grid)
    {
        ProgramResult r = runProgram("cd '" + dir + "' && '" + binaryPath("spectconv") + "' " + stem +
                                     ".aqt " + stem + ".grid " + std::to_string(rows));
        std::ifstream in(dir + "/" + stem + ".grid", std::ios::binary);
        if (r.status == 0)
            grid.read(in);
        return r;
    }
};

// One tone per octave at a bin's centre (a quarter or three quarters up
// the octave, so that neighbouring tones stay half an octave apart): in
// every octave's frames away from the ends the tone's bin peaks with the
// tone's amplitude, its phase advances by 2 pi f times the octave's hop,
// and the converter's grid peaks in the same columns at the same
// frequencies.
TEST_F(CqtAnalyze, TonesAtBinCentresPeakInTheirBinsInEveryOctave)
{
    struct Case {
        const char *name;
        double rate;
        std::string options;
        bool stereoFlac; // the input made by sox, as two channels of FLAC
        int bins, octaves;
        double lowestHz, q;
        long hop;
    } cases[] = {
        {"defaults", 22050, "", false, 24, 6, 65.40639, 16, 0},
        {"options", 16000, "-b 12 -o 4 -f 100 -q 20 -h 50", true, 12, 4, 100, 20, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double seconds = 2.5;
        const long n = (long)(seconds * c.rate);
        std::vector<double> freqs, amps;
        std::vector<int> toneBins;
        for (int o = 0; o < c.octaves; ++o) {
            const int bin = o % 2 == 0 ? c.bins / 4 : 3 * c.bins / 4;
            toneBins.push_back(bin);
            freqs.push_back(c.lowestHz * std::ldexp(1.0, c.octaves - 1 - o) * std::pow(2.0, (double)bin / c.bins));
            amps.push_back(0.05 + 0.02 * o);
        }
        std::vector<float> s((size_t)n);
        for (long i = 0; i < n; ++i) {
            double v = 0.0;
            for (size_t t = 0; t < freqs.size(); ++t)
                v += amps[t] * std::sin(2.0 * PI * freqs[t] * i / c.rate + t);
            s[(size_t)i] = (float)v;
        }
        ASSERT_TRUE(writeSoundFile(dir + "/tones.wav", 1, c.rate, s));
        std::string input = "tones.wav";
        if (c.stereoFlac) {
            ProgramResult made = runProgram("cd '" + dir + "' && sox tones.wav -b 24 -c 2 tones.flac");
            ASSERT_EQ(made.status, 0) << made.err;
            input = "tones.flac";
        }
        ProgramResult r = analyze(c.options + " " + input + " tones.aqt");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");

        Analysis a;
        ASSERT_TRUE(a.read(dir + "/tones.aqt"));
        EXPECT_EQ(a.bins, c.bins);
        EXPECT_EQ(a.octaves, c.octaves);
        EXPECT_FLOAT_EQ(a.q, (float)c.q);
        EXPECT_EQ(a.rate, (float)c.rate);
        EXPECT_NEAR(a.minFreq, c.lowestHz, c.lowestHz * 1e-5);
        if (c.hop > 0)
            EXPECT_EQ(a.hop, c.hop);
        else
            EXPECT_NEAR(a.hop, a.kernel / 4, 1);
        // Octave 0's frames reach past the end of the sound.
        EXPECT_GE(a.frameTime(0, (long)a.frames[0].size() - 1), seconds - 1.0 / c.rate);

        for (int o = 0; o < c.octaves; ++o) {
            SCOPED_TRACE("octave " + std::to_string(o));
            const int bin = toneBins[(size_t)o];
            EXPECT_NEAR(a.frequency(o, bin), freqs[(size_t)o], freqs[(size_t)o] * 1e-5);
            const double step = 2.0 * PI * freqs[(size_t)o] * std::ldexp((double)a.hop, o) / c.rate;
            int checked = 0;
            for (long j = 0; j + 1 < (long)a.frames[(size_t)o].size(); ++j) {
                const double t = a.frameTime(o, j);
                if (t < a.halfWindow(o) || a.frameTime(o, j + 1) > seconds - a.halfWindow(o))
                    continue;
                const auto &f = a.frames[(size_t)o];
                ASSERT_EQ(a.peak(o, j), bin) << "frame " << j;
                ASSERT_NEAR(f[(size_t)j][(size_t)bin].mag, amps[(size_t)o], amps[(size_t)o] * 0.02) << "frame " << j;
                // (The other tones leak in at about -40 dB.)
                ASSERT_NEAR(wrap(f[(size_t)j + 1][(size_t)bin].pha - f[(size_t)j][(size_t)bin].pha - step), 0.0, 1e-2)
                    << "frame " << j;
                ++checked;
            }
            EXPECT_GT(checked, 10);
        }

        // The grid: columns octave by octave from the lowest.
        const int rows = 40;
        D3D_GridCompl grid;
        ProgramResult conv = convert("tones", rows, grid);
        ASSERT_EQ(conv.status, 0) << conv.err;
        ASSERT_EQ(grid.getSizeX(), (unsigned long)rows);
        ASSERT_EQ(grid.getSizeY(), (unsigned long)(c.bins * c.octaves));
        for (int o = 0; o < c.octaves; ++o) {
            const int first = (c.octaves - 1 - o) * c.bins;
            const int column = first + toneBins[(size_t)o];
            EXPECT_NEAR(grid.getYScale((unsigned long)column), freqs[(size_t)o], freqs[(size_t)o] * 1e-4);
            for (int row = rows / 4; row < 3 * rows / 4; ++row) {
                int best = first;
                for (int k = first; k < first + c.bins; ++k)
                    if (grid.getMag((unsigned long)row, (unsigned long)k) > grid.getMag((unsigned long)row, (unsigned long)best))
                        best = k;
                ASSERT_EQ(best, column) << "octave " << o << " row " << row;
                ASSERT_NEAR(grid.getMag((unsigned long)row, (unsigned long)column), amps[(size_t)o], amps[(size_t)o] * 0.03);
            }
        }
    }
}

// An exponential chirp of one octave a second: in every octave the peak
// climbs one bin each 1 / binsPerOctave seconds, at the times the chirp
// passes the bins' centres.
TEST_F(CqtAnalyze, AChirpClimbsOneBinPerExpectedInterval)
{
    const double rate = 22050, seconds = 6.5, f0 = 60.0;
    const long n = (long)(seconds * rate);
    std::vector<float> s((size_t)n);
    for (long i = 0; i < n; ++i) {
        const double t = (double)i / rate;
        s[(size_t)i] = (float)(0.3 * std::sin(2.0 * PI * f0 * (std::exp2(t) - 1.0) / std::log(2.0)));
    }
    ASSERT_TRUE(writeSoundFile(dir + "/chirp.wav", 1, rate, s));
    ProgramResult r = analyze("chirp.wav chirp.aqt");
    ASSERT_EQ(r.status, 0) << r.err;
    Analysis a;
    ASSERT_TRUE(a.read(dir + "/chirp.aqt"));
    for (int o = 0; o < a.octaves; ++o) {
        SCOPED_TRACE("octave " + std::to_string(o));
        const double octaveLow = a.frequency(o, 0);
        int checked = 0, lastBin = -1;
        for (long j = 0; j < (long)a.frames[(size_t)o].size(); ++j) {
            const double t = a.frameTime(o, j);
            if (t < a.halfWindow(o) || t > seconds - a.halfWindow(o))
                continue;
            // The bin the chirp is at, as a fraction.
            const double position = a.bins * std::log2(f0 * std::exp2(t) / octaveLow);
            const double nearest = std::round(position);
            if (nearest < 1 || nearest > a.bins - 2 || std::fabs(position - nearest) > 0.2)
                continue;
            ASSERT_EQ(a.peak(o, j), (int)nearest) << "t = " << t;
            EXPECT_GE((int)nearest, lastBin);
            lastBin = (int)nearest;
            ++checked;
        }
        EXPECT_GE(checked, 5);
        // Where frames come at least three times a bin, every bin inside
        // the octave is seen.
        const double framesPerBin = rate / std::ldexp((double)a.hop, o) / a.bins;
        if (framesPerBin >= 3.0) {
            EXPECT_EQ(lastBin, a.bins - 2);
            EXPECT_GT(checked, a.bins - 3);
        }
    }
}

// The converter's rows at the top octave's frame times: each octave's
// cells at its own frames are the analyzer's, magnitude and phase.
TEST_F(CqtAnalyze, ConverterGridMatchesTheAnalyzersFrames)
{
    const double rate = 22050, seconds = 2.0;
    const long n = (long)(seconds * rate);
    std::vector<float> s((size_t)n);
    for (long i = 0; i < n; ++i)
        s[(size_t)i] = (float)(0.2 * std::sin(2.0 * PI * 440.0 * i / rate) +
                               0.1 * std::sin(2.0 * PI * 97.99886 * i / rate + 1.0) +
                               0.1 * std::sin(2.0 * PI * 2793.826 * i / rate + 2.0));
    ASSERT_TRUE(writeSoundFile(dir + "/mix.wav", 1, rate, s));
    ProgramResult r = analyze("mix.wav mix.aqt");
    ASSERT_EQ(r.status, 0) << r.err;
    Analysis a;
    ASSERT_TRUE(a.read(dir + "/mix.aqt"));
    const long rows = (long)a.frames[0].size();
    D3D_GridCompl grid;
    ProgramResult conv = convert("mix", rows, grid);
    ASSERT_EQ(conv.status, 0) << conv.err;
    ASSERT_EQ(grid.getSizeX(), (unsigned long)rows);
    int compared = 0;
    for (int o = 0; o < a.octaves; ++o) {
        for (long j = 0; j < (long)a.frames[(size_t)o].size(); ++j) {
            const long row = j << o;
            const double t = a.frameTime(o, j);
            if (row >= rows || t < 2 * a.halfWindow(o) || t > seconds - 2 * a.halfWindow(o))
                continue;
            EXPECT_NEAR(grid.getXScale((unsigned long)row), t, 1e-4);
            for (int b = 0; b < a.bins; ++b) {
                const cpx mine = a.frames[(size_t)o][(size_t)j][(size_t)b];
                if (mine.mag < 0.01)
                    continue;
                const unsigned long column = (unsigned long)((a.octaves - 1 - o) * a.bins + b);
                ASSERT_NEAR(grid.getMag((unsigned long)row, column), mine.mag, mine.mag * 0.01)
                    << "octave " << o << " frame " << j << " bin " << b;
                ASSERT_NEAR(wrap(grid.getPhase((unsigned long)row, column) - mine.pha), 0.0, 0.01)
                    << "octave " << o << " frame " << j << " bin " << b;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

const char *const usageFirstLine = "Usage: cqtanalyze [options] in.wav out.aqt\n";

// Refusals: the usage text or a message naming the file and the reason,
// status 1, and no analysis file (nor a temporary one) left; a file that
// was there stays as it was.
TEST_F(CqtAnalyze, RefusesBadArgumentsAndUnreadableInput)
{
    std::vector<float> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float)(0.5 * std::sin(2.0 * PI * 440.0 * (double)i / 22050.0));
    ASSERT_TRUE(writeSoundFile(dir + "/in.wav", 1, 22050, tone));
    ASSERT_TRUE(writeSoundFile(dir + "/empty.wav", 1, 22050, {}));
    std::ofstream(dir + "/text.wav") << "not a sound\n";
    mkdir((dir + "/adir").c_str(), 0755);
    const std::set<std::string> before = directoryEntries(dir);

    struct Case {
        std::string args;
        std::string message; // expected in the error stream
        bool usage;
    } cases[] = {
        {"", usageFirstLine, true},
        {"in.wav", usageFirstLine, true},
        {"in.wav out.aqt more.aqt", usageFirstLine, true},
        {"-z 3 in.wav out.aqt", "cqtanalyze: unknown option -z\n", true},
        {"in.wav out.aqt -b", "cqtanalyze: option -b needs a value\n", true},
        {"-b 0 in.wav out.aqt", "cqtanalyze: -b: bins per octave must be a whole number from 1 to 400, not '0'\n", true},
        {"-b 2x in.wav out.aqt", "cqtanalyze: -b: bins per octave must be a whole number from 1 to 400, not '2x'\n", true},
        {"-o 13 in.wav out.aqt", "cqtanalyze: -o: octaves must be a whole number from 1 to 12, not '13'\n", true},
        {"-f -5 in.wav out.aqt", "cqtanalyze: -f: the lowest frequency must be a number of Hz above 0, not '-5'\n", true},
        {"-q 0.1 in.wav out.aqt", "cqtanalyze: -q: Q must be a number from 0.5 to 1000, not '0.1'\n", true},
        {"-h 0 in.wav out.aqt", "cqtanalyze: -h: the hop must be a whole number of samples from 1 to 1048576, not '0'\n", true},
        {"-f 1000 in.wav out.aqt",
         "cqtanalyze: cannot analyse \"in.wav\": 6 octaves from 1000 Hz reach 64000 Hz, above half the sample "
         "rate (11025 Hz); give a lower frequency (-f) or fewer octaves (-o)\n", false},
        {"-q 1000 -f 1 -o 1 in.wav out.aqt",
         "cqtanalyze: cannot analyse \"in.wav\": Q 1000 at 1 Hz needs kernels of 22050000 samples, more than "
         "1048576; give a smaller Q (-q) or a higher frequency (-f)\n", false},
        {"missing.wav out.aqt", "cqtanalyze: cannot open sound file \"missing.wav\": ", false},
        {"text.wav out.aqt", "cqtanalyze: cannot open sound file \"text.wav\": ", false},
        {"empty.wav out.aqt", "cqtanalyze: sound file \"empty.wav\" holds no samples\n", false},
        {"adir out.aqt", "cqtanalyze: cannot open sound file \"adir\": ", false},
        {"in.wav nowhere/out.aqt",
         "cqtanalyze: cannot write analysis file \"nowhere/out.aqt\": cannot write: No such file or directory\n", false},
        {"in.wav adir", "cqtanalyze: cannot write analysis file \"adir\": cannot write: Is a directory\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ProgramResult r = analyze(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(usageFirstLine) != std::string::npos, c.usage) << r.err;
        EXPECT_EQ(directoryEntries(dir), before);
    }

    // A file that was there is not spoilt by a failed run.
    std::ofstream(dir + "/kept.aqt") << "earlier";
    ProgramResult r = analyze("missing.wav kept.aqt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fileContents(dir + "/kept.aqt"), "earlier");

    for (const char *help : {"-h", "--help"}) {
        ProgramResult h = analyze(help);
        EXPECT_EQ(h.status, 0) << help;
        EXPECT_EQ(h.out.rfind(usageFirstLine, 0), 0u) << h.out;
        EXPECT_NE(h.out.find("  -h hop "), std::string::npos);
        EXPECT_EQ(h.err, "");
    }
}

// Infinities and NaNs in a float file are analysed as silence, with a
// warning: every magnitude and phase written is a number.
TEST_F(CqtAnalyze, NonFiniteSamplesAreAnalysedAsSilence)
{
    std::vector<float> s(22050);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (float)(0.5 * std::sin(2.0 * PI * 440.0 * (double)i / 22050.0));
    s[100] = NAN;
    s[5000] = INFINITY;
    s[9000] = -INFINITY;
    ASSERT_TRUE(writeSoundFile(dir + "/odd.wav", 1, 22050, s));
    ProgramResult r = analyze("odd.wav odd.aqt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "cqtanalyze: odd.wav: 3 samples are not finite numbers; analysed as 0\n");
    Analysis a;
    ASSERT_TRUE(a.read(dir + "/odd.aqt"));
    for (const auto &octave : a.frames)
        for (const auto &frame : octave)
            for (const cpx &c : frame)
                ASSERT_TRUE(std::isfinite(c.mag) && std::isfinite(c.pha) && c.mag > 0.0f);
}

// Stopped by a signal while it writes: the temporary file goes too.
TEST_F(CqtAnalyze, AStoppedRunLeavesNoFile)
{
    std::vector<float> noise((size_t)(22050 * 240));
    uint32_t x = 7;
    for (float &v : noise) {
        x = x * 1664525u + 1013904223u;
        v = (float)((double)(x >> 8) / (1 << 24) - 0.5);
    }
    ASSERT_TRUE(writeSoundFile(dir + "/long.wav", 1, 22050, noise));
    const int pid = spawnProgram({program, dir + "/long.wav", dir + "/long.aqt"});
    ASSERT_GT(pid, 0);
    // Once the temporary file is there, the analysis is under way.
    EXPECT_TRUE(waitForEntryStartingWith(dir, "long.aqt.", 4.0));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(directoryEntries(dir), std::set<std::string>{"long.wav"});
}

// A file size limit stops the write: the system's reason, status 1, no file.
TEST_F(CqtAnalyze, AFullDiskLeavesNoFile)
{
    std::vector<float> noise(22050 * 20);
    uint32_t x = 1;
    for (float &v : noise) {
        x = x * 1664525u + 1013904223u;
        v = (float)((double)(x >> 8) / (1 << 24) - 0.5);
    }
    ASSERT_TRUE(writeSoundFile(dir + "/noise.wav", 1, 22050, noise));
    ProgramResult r = runProgram("cd '" + dir + "' && ulimit -f 200 && exec '" + program +
                                 "' noise.wav noise.aqt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cqtanalyze: cannot write analysis file \"noise.aqt\": cannot write: File too large\n");
    EXPECT_EQ(directoryEntries(dir), std::set<std::string>{"noise.wav"});
}

} // namespace

namespace {

// The scene's layout in a rendered frame: 640 / 5.6 pixels a unit both
// ways; x = 0 (now) on column 185; the spectrogram's band y = 0.45 ... 2.45
// on rows 426 ... 198; the frequency axis at x = -1, its ticks left of it.
const double PX = 640.0 / 5.6;
int column(double x) { return (int)std::lround((x + 1.62) * PX); }
int row(double y) { return (int)std::lround((4.18 - y) * PX); }
const int SPEC_TOP_ROW = 198, SPEC_BOTTOM_ROW = 426;

bool hot(Rgb p) { return p.r > 200 && p.g < 140 && p.b < 80; }
bool white(Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; }

// Rows of a column whose pixel pred accepts, in runs: the middle of each.
template <class F> std::vector<int> runsInColumn(const RenderedFrame &f, int x, int y0, int y1, F pred)
{
    std::vector<int> middles;
    int start = -1;
    for (int y = y0; y <= y1 + 1; ++y) {
        const bool in = y <= y1 && pred(f.at(x, y));
        if (in && start < 0)
            start = y;
        if (!in && start >= 0) {
            middles.push_back((start + y - 1) / 2);
            start = -1;
        }
    }
    return middles;
}

bool near(const std::vector<int> &rows, int expected, int tolerance)
{
    for (int r : rows)
        if (std::abs(r - expected) <= tolerance)
            return true;
    return false;
}

class Qvspectrogram : public ::testing::Test {
  protected:
    std::string dir = makeTempDir();
    std::string program = binaryPath("qvspectrogram");
};

} // namespace

// A sound in one directory, its scene made from another into a third and
// rendered from a fourth: the files beside the scene and nothing else,
// quiet; the tones as the hottest lines of the spectrogram where the
// frequency axis puts their frequencies, the second tone only after it
// starts; the movie carries the sound.
TEST_F(Qvspectrogram, SceneShowsTheTonesWhereTheAxisSaysAndPlaysTheSound)
{
    for (const char *sub : {"/sound", "/scene", "/work", "/render"})
        ASSERT_EQ(mkdir((dir + sub).c_str(), 0755), 0);
    const double rate = 22050, seconds = 3.0;
    std::vector<float> s((size_t)(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = (double)i / rate;
        s[i] = (float)(0.3 * std::sin(2.0 * PI * 440.0 * t) +
                       (t >= 1.5 ? 0.3 * std::sin(2.0 * PI * 1760.0 * t) : 0.0));
    }
    ASSERT_TRUE(writeSoundFile(dir + "/sound/tones.wav", 1, rate, s));
    ProgramResult r = runProgram("cd '" + dir + "/work' && '" + program +
                                 "' ../sound/tones.wav ../scene/tones.iv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(directoryEntries(dir + "/scene"),
              (std::set<std::string>{"tones.aqt", "tones.grid", "tones.iv", "tones.env"}));
    EXPECT_TRUE(directoryEntries(dir + "/work").empty());
    const std::string scene = fileContents(dir + "/scene/tones.iv");
    EXPECT_NE(scene.find("qvData1RFloatFile { filename \"../sound/tones.wav\" }"), std::string::npos) << scene;
    EXPECT_NE(scene.find("qvData2RNFloatFile { filename \"tones.grid\" }"), std::string::npos) << scene;
    EXPECT_NE(scene.find("qvAudio {}"), std::string::npos);
    EXPECT_NE(scene.find("qvTimeCtrlUI {}"), std::string::npos);

    Analysis a;
    ASSERT_TRUE(a.read(dir + "/scene/tones.aqt"));
    const double low = 40.0 * std::log10((double)a.minFreq);
    const double high = 40.0 * std::log10(a.frequency(0, a.bins - 1));
    auto rowOf = [&](double hz) { return row(0.45 + 2.0 * (40.0 * std::log10(hz) - low) / (high - low)); };

    RenderedFrame f = renderFrame(dir + "/scene/tones.iv", "1.0", dir + "/render", "0.5");
    // Before 1.5 s (x = -0.6) the 440 Hz tone alone, after it both.
    const std::vector<int> before = runsInColumn(f, column(-0.6), SPEC_TOP_ROW, SPEC_BOTTOM_ROW, hot);
    const std::vector<int> after = runsInColumn(f, column(1.5), SPEC_TOP_ROW, SPEC_BOTTOM_ROW, hot);
    EXPECT_TRUE(near(before, rowOf(440.0), 3)) << rowOf(440.0);
    EXPECT_FALSE(near(before, rowOf(1760.0), 10)) << rowOf(1760.0);
    EXPECT_TRUE(near(after, rowOf(440.0), 3)) << rowOf(440.0);
    EXPECT_TRUE(near(after, rowOf(1760.0), 3)) << rowOf(1760.0);
    EXPECT_EQ(before.size(), 1u);
    EXPECT_EQ(after.size(), 2u);
    // The frequency axis's ticks at those rows.
    const std::vector<int> ticks = runsInColumn(f, column(-1.0) - 3, SPEC_TOP_ROW - 2, SPEC_BOTTOM_ROW + 2, white);
    for (double hz : {100.0, 200.0, 500.0, 1000.0, 2000.0})
        EXPECT_TRUE(near(ticks, rowOf(hz), 1)) << hz << " Hz at row " << rowOf(hz);

    ProgramResult probe = runProgram("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                     dir + "/render/movie.mov'");
    EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out << probe.err;
    // The sound at 1.0 ... 1.5 s: the 440 Hz tone alone, as loud as made.
    const std::string pcm = runProgram("ffmpeg -v error -i '" + dir + "/render/movie.mov' -map 0:a "
                                       "-ac 1 -f f32le -").out;
    std::vector<float> played(pcm.size() / 4);
    std::memcpy(played.data(), pcm.data(), played.size() * 4);
    ASSERT_GT(played.size(), 10000u);
    float loudest = 0.0f;
    for (float v : played)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_NEAR(loudest, 0.3f, 0.02f);
}

TEST_F(Qvspectrogram, RefusalsLeaveNoFiles)
{
    std::vector<float> tone(4000, 0.1f);
    ASSERT_TRUE(writeSoundFile(dir + "/in.wav", 1, 22050, tone));
    struct Case {
        std::string args, message;
    } cases[] = {
        {"", "Usage: qvspectrogram [options] in.wav out.iv\n"},
        {"-r 0 in.wav out.iv", "qvspectrogram: -r: rows a second must be a number above 0, not '0'\n"},
        {"-b 500 in.wav out.iv", "qvspectrogram: -b: bins per octave must be a whole number from 1 to 400, not '500'\n"},
        {"missing.wav out.iv", "qvspectrogram: cannot open sound file \"missing.wav\": "},
        {"-f 5000 in.wav out.iv", "qvspectrogram: cannot analyse \"in.wav\": 6 octaves from 5000 Hz reach "},
        {"in.wav nowhere/out.iv", "qvspectrogram: cannot write \"nowhere/out.aqt\": No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ProgramResult r = runProgram("cd '" + dir + "' && '" + program + "' " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(directoryEntries(dir), std::set<std::string>{"in.wav"});
    }
    ProgramResult h = runProgram("'" + program + "' --help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("  -r rowsPerSecond "), std::string::npos) << h.out;
}

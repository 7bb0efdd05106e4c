/*
 * Reads a sound file as mono floats and makes it into an analysis file. readMonoSamples asks the
 * sound library for one channel of 32-bit floats and reads 65536-frame blocks until a read returns
 * 0. analyzeSoundFile sets non-finite samples to zero, configures a ConstantQAnalyzer for the
 * file's rate and opens a ConstantQFileWriter sized by fileFrames. The analyzer's frame sink
 * writes each frame straight into the writer, and commit follows only a complete run. ProgressLine
 * thins the analyzer's fractions to at most one line a second on stderr.
 */
#include "SoundFileAnalysis.h"

#include "ConstantQFileWriter.h"

#include <dmedia/dmedia.h>
#include <soundfile/qvSoundFile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

double seconds()
{
    // Only differences of these values are used, so the steady clock's arbitrary epoch does not
    // matter, and changes to the wall clock do not disturb them.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Percentages once a second after the first second; on a terminal they
// overwrite each other.
class ProgressLine {
  public:
    // stderr is tested once; on a terminal each line begins with a carriage return and overwrites
    // the one before.
    ProgressLine(const std::string &program, const std::string &file)
        : prefix(program + ": " + file + ": "), start(seconds()), last(start),
          terminal(isatty(fileno(stderr)) != 0)
    {
    }
    ~ProgressLine()
    {
        // Ends the overwritten line so that later messages begin on a line of their own.
        if (shown && terminal)
            std::fputc('\n', stderr);
    }
    void operator()(double fraction)
    {
        const double t = seconds();
        const bool finished = fraction >= 1.0;
        // At 0.5 s nothing is printed; at 1.2 s a line is; at 1.7 s nothing; a finish at 1.9 s is
        // printed because lines were already shown. A run that finishes before any line was shown
        // prints nothing.
        if ((finished && !shown) || t - start < 1.0 || (t - last < 1.0 && !finished))
            return;
        last = t;
        shown = true;
        // The percentage is truncated, so 0.999 shows as 99%.
        std::fprintf(stderr, "%s%s%3d%% analysed%s", terminal ? "\r" : "", prefix.c_str(),
                     (int)(fraction * 100.0), terminal ? "" : "\n");
        std::fflush(stderr);
    }

  private:
    std::string prefix;
    double start, last;
    bool terminal;
    bool shown = false;
};

} // namespace

bool readMonoSamples(const std::string &path, std::vector<float> &samples, double &rate,
                     std::string &error)
{
    std::unique_ptr<qvSoundFile> sound(qvSoundFile::open(path.c_str()));
    if (!sound) {
        char detail[DM_MAX_ERROR_DETAIL];
        int number = 0;
        // The library's last error detail becomes the message; the error number is not used.
        dmGetError(&number, detail);
        error = detail;
        return false;
    }
    if (sound->setVirtualSampleFormat(qvSoundFile::FLOAT32) != 0 ||
        sound->setVirtualChannels(1) != 0) {
        error = "cannot read sound file \"" + path + "\"";
        return false;
    }
    rate = sound->getRate();
    const long long frames = sound->getFrameCount();
    samples.clear();
    // The frame count only sizes the reservation. The loop reads until a zero count, so a count
    // that is unknown or wrong costs nothing but reallocation.
    samples.reserve(frames > 0 ? (size_t)frames : 0);
    std::vector<float> block(65536);
    for (;;) {
        const long long n = sound->readFrames(block.data(), (long long)block.size());
        if (n < 0) {
            char detail[DM_MAX_ERROR_DETAIL];
            int number = 0;
            dmGetError(&number, detail);
            error = "cannot read sound file \"" + path + "\": " + detail;
            return false;
        }
        if (n == 0)
            break;
        // With one virtual channel, n frames are n floats.
        samples.insert(samples.end(), block.begin(), block.begin() + n);
    }
    // An empty file is rejected here, so the analyzer never gets a count of 0.
    if (samples.empty()) {
        error = "sound file \"" + path + "\" holds no samples";
        return false;
    }
    return true;
}

bool analyzeSoundFile(const std::string &soundPath, const std::string &aqtPath,
                      const ConstantQSettings &settings, const std::string &programName,
                      std::string &error)
{
    std::vector<float> samples;
    double rate = 0.0;
    if (!readMonoSamples(soundPath, samples, rate, error))
        return false;
    // A float file may hold infinities and NaNs: silence for the analysis.
    long notNumbers = 0;
    for (float &v : samples)
        if (!std::isfinite(v)) {
            v = 0.0f;
            ++notNumbers;
        }
    if (notNumbers > 0)
        std::fprintf(stderr, "%s: %s: %ld samples are not finite numbers; analysed as 0\n",
                     programName.c_str(), soundPath.c_str(), notNumbers);
    ConstantQAnalyzer analyzer;
    std::string reason;
    if (!analyzer.configure(settings, rate, reason)) {
        error = "cannot analyse \"" + soundPath + "\": " + reason;
        return false;
    }
    const long frames = analyzer.fileFrames((long)samples.size());
    ConstantQFileWriter writer;
    if (!writer.open(aqtPath, analyzer, frames)) {
        error = "cannot write analysis file \"" + aqtPath + "\": " + writer.error();
        return false;
    }
    ProgressLine progress(programName, soundPath);
    // A false return from writer.write stops the analysis, and done is then false.
    const bool done = analyzer.analyze(
        samples.data(), (long)samples.size(),
        [&](int octave, long index, const float *cells) { return writer.write(octave, index, cells); },
        [&](double fraction) { progress(fraction); });
    // When the run stopped, commit is skipped; the writer's destructor then removes its temporary
    // file, and writer.error() holds the reason that write gave.
    if (!done || !writer.commit()) {
        error = "cannot write analysis file \"" + aqtPath + "\": " + writer.error();
        return false;
    }
    return true;
}

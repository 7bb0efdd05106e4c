// qvspectrogram: a sound file made into a ready spectrogram scene. The
// sound is analysed (as cqtanalyze does) into <out>.aqt, that is converted
// (as spectconv does) into the grid <out>.grid, and <out>.iv shows the
// waveform above the grid's spectrogram and plays the sound in step;
// <out>.env holds its camera for the scene viewer.
#include "AnalysisOptions.h"
#include "ConstantQFileWriter.h"
#include "SoundFileAnalysis.h"

#include "partialfile.h"
#include "read_grid_from_aqt.h"
#include "readaqt.h"

#include <misc/d3d_gridcompl.h>
#include <misc/qvSpectrogramScene.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Grid rows a second unless -r sets them, the cap on rows in all, and the span of levels the
// colours cover below the loudest cell.
const double DEFAULT_ROWS_PER_SECOND = 100.0;
const long MAX_ROWS = 20000;
const double LEVEL_RANGE_DB = 60.0;

// Files made under temporary names, removed on failure and on signals.
std::vector<std::string> partials;

// Clearing the list makes a second call do nothing.
void removePartials()
{
    for (const std::string &p : partials)
        unlink(p.c_str());
    partials.clear();
}

// Also unlinks the analysis writer's own temporary file, since this handler takes the place of the
// writer's handler for these signals; re-raising with SIG_DFL ends the process with the signal's
// status.
void removePartialsAndDie(int signalNumber)
{
    if (ConstantQFileWriter::activePartial()[0] != '\0')
        unlink(ConstantQFileWriter::activePartial());
    for (const std::string &p : partials)
        unlink(p.c_str());
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void usage(std::ostream &to)
{
    to << "Usage: qvspectrogram [options] in.wav out.iv\n"
          "Makes a spectrogram scene of a sound file: analyses it as cqtanalyze does\n"
          "into out.aqt, converts that as spectconv does into out.grid, and writes\n"
          "out.iv, a scene with the waveform above the spectrogram that plays the\n"
          "sound in step with its clock (time panel, ruler, axes and legend), and\n"
          "out.env, its camera for Vistaro. Show it with: qvview out.iv\n"
       << analysisOptionsHelp()
       << "  -r rowsPerSecond  spectra a second in the grid (100; at most 20000 in all)\n"
          "Exit status 0 when all files are written; 1 otherwise, and then none of\n"
          "them is left behind.\n";
}

// "a/b.iv" gives "a", "/b.iv" gives "/", and "b.iv" gives ".".
std::string directoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty pieces from leading, trailing or doubled slashes are dropped: "/a//b/" gives a and b. The
// loop runs while at <= size so that a last piece with no slash after it is kept.
std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t next = path.find('/', at);
        if (next == std::string::npos)
            next = path.size();
        if (next > at)
            parts.push_back(path.substr(at, next - at));
        at = next + 1;
    }
    return parts;
}

// The sound's name as the scene gives it: relative to the scene's
// directory, so that the two can move together.
std::string soundNameFrom(const std::string &sceneDir, const std::string &sound)
{
    // realpath resolves links and relative parts; if either path cannot be resolved, the sound's
    // path is returned as given.
    char dirBuffer[PATH_MAX], fileBuffer[PATH_MAX];
    if (!realpath(sceneDir.c_str(), dirBuffer) || !realpath(sound.c_str(), fileBuffer))
        return sound;
    const std::vector<std::string> from = components(dirBuffer), to = components(fileBuffer);
    size_t common = 0;
    // common stops short of the file's last component, so the file name is always kept. Directory
    // /h/u/scenes and sound /h/u/snd/a.wav give common 2 and "../snd/a.wav"; sound
    // /h/u/scenes/a.wav gives just "a.wav".
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string name;
    for (size_t i = common; i < from.size(); ++i)
        name += "../";
    for (size_t i = common; i < to.size(); ++i)
        name += to[i] + (i + 1 < to.size() ? "/" : "");
    return name;
}

// A string as scene text.
std::string quoted(const std::string &text)
{
    // A backslash goes before every quote and backslash: a"b becomes "a\"b".
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// Writes a file under a temporary name beside path; the name is kept in
// partials until it is renamed.
bool writeBeside(const std::string &path, const std::function<void(std::ofstream &)> &fill,
                 std::string &error)
{
    std::string partial;
    if (!makePartialFile(path, partial)) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // The name is recorded before anything is written, so both fail and the signal handler remove
    // it.
    partials.push_back(partial);
    // errno is cleared so that a stream failure that sets none is reported as EIO, not as some
    // earlier error.
    errno = 0;
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out)
        fill(out);
    // close flushes the stream, so a failed final write also shows in the test below.
    out.close();
    if (!out) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// Renames the temporary files into place.
bool commitPartials(const std::vector<std::string> &targets, std::string &error)
{
    // partials[i] must match targets[i]: main adds the analysis, the grid, the scene and the
    // environment in that order.
    for (size_t i = 0; i < targets.size(); ++i) {
        if (std::rename(partials[i].c_str(), targets[i].c_str()) != 0) {
            error = "cannot write \"" + targets[i] + "\": " + std::strerror(errno);
            return false;
        }
    }
    partials.clear();
    return true;
}

// Returns exit status 1 after removing every temporary file; an empty message prints nothing.
int fail(const std::string &message)
{
    removePartials();
    if (!message.empty())
        std::cerr << "qvspectrogram: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    AnalysisOptions options;
    // A nonnegative status means the command line has already been handled or rejected, and it
    // becomes the exit status.
    const int status = readAnalysisCommandLine(argc, argv, "qvspectrogram", usage, options, {"-r"});
    if (status >= 0)
        return status;
    std::string error;
    double rowsPerSecond = DEFAULT_ROWS_PER_SECOND;
    for (const auto &option : options.extra) {
        char *end = nullptr;
        // Each -r replaces the one before, so the last one counts. The test rejects empty or
        // trailing text, zero, negatives, NaN (which fails > 0) and infinity.
        rowsPerSecond = std::strtod(option.second.c_str(), &end);
        if (option.second.empty() || *end != '\0' || !(rowsPerSecond > 0.0) || !std::isfinite(rowsPerSecond)) {
            std::cerr << "qvspectrogram: -r: rows a second must be a number above 0, not '"
                      << option.second << "'\n";
            usage(std::cerr);
            return 1;
        }
    }

    const std::string sound = options.arguments[0], scenePath = options.arguments[1];
    std::string stem = scenePath;
    // ".iv" is stripped only when something comes before it: "a.iv" gives stem "a", and "scene"
    // gives scene.aqt, scene.grid and scene.env beside scene.
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".iv") == 0)
        stem.resize(stem.size() - 3);
    const std::string aqtPath = stem + ".aqt", gridPath = stem + ".grid", envPath = stem + ".env";
    struct stat st;
    // Directories are checked before any temporary file exists, so an early failure has nothing to
    // remove.
    for (const std::string &p : {scenePath, aqtPath, gridPath, envPath})
        if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return fail("cannot write \"" + p + "\": " + std::strerror(EISDIR));
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, removePartialsAndDie);

    // The analysis, under a temporary name until everything is written.
    std::string aqtPartial;
    // The writer inside analyzeSoundFile makes its own temporary file beside this one and renames
    // it onto aqtPartial, so the finished analysis waits under this name until commitPartials
    // runs.
    if (!makePartialFile(aqtPath, aqtPartial))
        return fail("cannot write \"" + aqtPath + "\": " + std::strerror(errno));
    partials.push_back(aqtPartial);
    if (!analyzeSoundFile(sound, aqtPartial, options.settings, "qvspectrogram", error)) {
        // Name the file as the user gave it.
        const size_t at = error.find(aqtPartial);
        if (at != std::string::npos)
            error.replace(at, aqtPartial.size(), aqtPath);
        return fail(error);
    }

    // The grid: rows evenly over the analysis.
    CQTINFO *cqi = nullptr;
    if (!OpenCQTPVfile(aqtPartial.c_str(), &cqi))
        return fail("cannot read back the analysis \"" + aqtPath + "\"");
    const double duration = cqi->duration;
    FreeCQTInfo(cqi);
    // Rows are duration times rows a second, plus one, kept between 2 and MAX_ROWS: 3.2 s at 100
    // gives 321 rows, 1 ms gives 2, and 300 s gives 20000.
    const long rows = std::max(2L, std::min(MAX_ROWS, std::lround(duration * rowsPerSecond) + 1));
    D3D_GridCompl grid;
    if (fillGridFromAqt(&grid, aqtPartial.c_str(), (unsigned long)rows, false) != 0 ||
        grid.getSizeX() < 2 || grid.getSizeY() < 1)
        return fail("cannot convert the analysis \"" + aqtPath + "\" into a grid");
    grid.setDistanceX(5.0f);
    grid.setDistanceY(1.0f);
    auto writeGrid = [&](std::ofstream &out) {
        // Without the grid classes' trace of what they write.
        std::ostringstream trace;
        // std::cerr goes into a string stream while the grid is written and is restored
        // afterwards; the trace is discarded.
        std::streambuf *errors = std::cerr.rdbuf(trace.rdbuf());
        grid.write(out);
        std::cerr.rdbuf(errors);
    };
    if (!writeBeside(gridPath, writeGrid, error))
        return fail(error);

    // Colours from the loudest cell down LEVEL_RANGE_DB, in the levels the
    // file series makes of a grid's magnitudes: 10 log10(m^2 / 1.801).
    float loudest = 0.0f;
    const unsigned long cells = grid.getSizeX() * grid.getSizeY();
    for (unsigned long k = 0; k < cells; ++k)
        loudest = std::max(loudest, grid.Data[k].mag);
    // With all cells at zero the top level is 0; a loudest magnitude of 1 gives about -2.55 dB.
    // Colours span from 60 below it up to it.
    const double levelHigh = loudest > 0.0f ? 10.0 * std::log10((double)loudest * loudest / 1.801) : 0.0;
    // The frequencies of the grid's first and last rows.
    const double lowHz = grid.getYScale(0), highHz = grid.getYScale(grid.getSizeY() - 1);

    qvSpectrogramScene scene;
    scene.comment = "The spectrogram of " + baseName(sound) +
                    ": its waveform (yellow) above its constant-Q\n"
                    "spectrogram, both scrolling through \"now\" (the red line); levels as colours\n"
                    "from 60 dB below the loudest (blue) to the loudest (red), frequency on a\n"
                    "logarithmic axis. The sound plays in step with the clock (time panel).\n"
                    "Made by qvspectrogram from " + baseName(aqtPath) + " and " + baseName(gridPath) + ".";
    // The waveform names the sound relative to the scene's directory; the grid needs only its base
    // name because it shares the scene's stem and directory.
    scene.waveform = "qvData1RFloatFile { filename " + quoted(soundNameFrom(directoryOf(scenePath), sound)) + " }";
    scene.audio = true;
    scene.spectrum = "DEF SPECTRUM qvData2RNFloatFile { filename " + quoted(baseName(gridPath)) + " }";
    // A grid's frequency f lies at 20 log10(f^2) = 40 log10(2) * log2(f / 127.09)
    // + 40 log10(127.09): the LOG axis's own position, scaled and moved.
    scene.positionLow = 40.0 * std::log10(lowHz);
    // For 1000 Hz this gives 120; the unit is about 12.04 and the offset about 84.16.
    scene.positionHigh = 40.0 * std::log10(highHz);
    scene.positionPerAxisUnit = 40.0 * std::log10(2.0);
    scene.positionOffset = 40.0 * std::log10(127.09);
    scene.lowHz = lowHz;
    scene.highHz = highHz;
    scene.frequencyScale = "LOG";
    // The absolute levels set the colours, while the legend is labelled relative to the loudest,
    // from -60 to 0.
    scene.levelLow = levelHigh - LEVEL_RANGE_DB;
    scene.levelHigh = levelHigh;
    scene.legendLow = -LEVEL_RANGE_DB;
    scene.legendHigh = 0.0;

    auto writeText = [&](const std::string &path, const std::string &text) {
        return writeBeside(path, [&](std::ofstream &out) { out << text; }, error);
    };
    // The scene and its environment are written after the grid, which keeps partials in the order
    // that commitPartials is given.
    if (!writeText(scenePath, scene.sceneText()) || !writeText(envPath, scene.environmentText()))
        return fail(error);
    // Nothing is renamed until all four files are written, so an earlier failure leaves none of
    // them in place.
    if (!commitPartials({aqtPath, gridPath, scenePath, envPath}, error))
        return fail(error);
    return 0;
}

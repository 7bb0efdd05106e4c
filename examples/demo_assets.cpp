// Makes the demo: demo.wav, eight seconds of plucked notes (one a second,
// rising through an arpeggio), and demo.iv, a scene that shows its
// waveform above its spectrogram (levels in dB, seen flat from above) on one
// time ruler scrolling through "now", with frequency axis and colour
// legend, and plays it in step with the clock; demo.env, the scene
// viewer's environment with the scene's camera; demo.ad, the X resources
// that start its time panel looping over the sound's length.
//   qvDemoAssets <directory>
#include <nodes/qvSuite.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoType.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int RATE = 22050;
const double SECONDS = 8.0;
const double PI = 3.14159265358979323846;

std::vector<float> makeSound()
{
    const double pitches[] = {220.0, 277.18, 329.63, 440.0, 554.37, 659.26, 880.0, 659.26};
    size_t n = (size_t)(SECONDS * RATE);
    std::vector<float> s(n, 0.0f);
    uint32_t noise = 12345;
    for (int k = 0; k < 8; ++k) {
        double onset = 0.25 + k;
        for (size_t i = (size_t)(onset * RATE); i < n; ++i) {
            double t = (double)i / RATE - onset;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::exp(-t * (1.0 + 0.6 * h)) / h * std::sin(2 * PI * pitches[k] * h * t);
            // The pluck: a short burst of noise.
            noise = noise * 1664525u + 1013904223u;
            v += 0.6 * std::exp(-t * 60.0) * ((double)(noise >> 8) / (1 << 23) - 1.0);
            s[i] += (float)(0.3 * v * std::min(1.0, t * 200.0));
        }
    }
    return s;
}

bool writeWave(const std::string &path, const std::vector<float> &s)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    uint32_t bytes = (uint32_t)(s.size() * 2);
    std::fwrite("RIFF", 1, 4, f), u32(36 + bytes), std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16), u16(1), u16(1), u32(RATE), u32(RATE * 2), u16(2), u16(16);
    std::fwrite("data", 1, 4, f), u32(bytes);
    for (float v : s) {
        int16_t x = (int16_t)std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767.0f);
        std::fwrite(&x, 2, 1, f);
    }
    return std::fclose(f) == 0;
}

// Levels of BANDS bands from 0 to TOP_HZ, STEPS_PER_SECOND steps a second (Hann window
// of 512 samples), in dB relative to the loudest value and floored at
// FLOOR_DB, given as the fraction of that range: 0 at FLOOR_DB, 1 at 0 dB.
// (The surface's shading comes from its slopes in these units: levels of
// tens a step would stand it on edge.)
const int STEPS_PER_SECOND = 40, BANDS = 64;
const double TOP_HZ = 4000.0, FLOOR_DB = -60.0;

std::vector<float> spectrogram(const std::vector<float> &s, int steps)
{
    const int W = 512;
    std::vector<double> w(W);
    for (int k = 0; k < W; ++k)
        w[k] = 0.5 - 0.5 * std::cos(2 * PI * k / (W - 1));
    std::vector<double> m((size_t)steps * BANDS);
    double peak = 0.0;
    for (int i = 0; i < steps; ++i) {
        long centre = (long)((double)i / STEPS_PER_SECOND * RATE);
        for (int j = 0; j < BANDS; ++j) {
            double f = TOP_HZ * j / (BANDS - 1);
            double re = 0, im = 0;
            for (int k = 0; k < W; ++k) {
                long at = centre - W / 2 + k;
                if (at < 0 || at >= (long)s.size())
                    continue;
                double a = 2 * PI * f * at / RATE;
                re += w[k] * s[(size_t)at] * std::cos(a);
                im -= w[k] * s[(size_t)at] * std::sin(a);
            }
            double v = std::sqrt(re * re + im * im);
            m[(size_t)i * BANDS + j] = v;
            peak = std::max(peak, v);
        }
    }
    std::vector<float> db(m.size());
    for (size_t k = 0; k < m.size(); ++k) {
        double level = peak > 0 && m[k] > 0 ? 20.0 * std::log10(m[k] / peak) : FLOOR_DB;
        level = std::max(FLOOR_DB, level);
        db[k] = (float)(std::round((1.0 - level / FLOOR_DB) * 1000.0) / 1000.0);
    }
    return db;
}

void numbers(FILE *f, const std::vector<float> &v, int perLine)
{
    for (size_t i = 0; i < v.size(); ++i)
        std::fprintf(f, "%s%.3g%s", i % perLine == 0 ? "      " : "", v[i],
                     i + 1 == v.size() ? "" : (i % perLine == (size_t)perLine - 1 ? ",\n" : ", "));
}

// The layout, in scene units, seen through an orthographic camera: time
// runs along x at one unit a second with now at x = 0; the spectrogram lies
// flat in the band SPEC_BOTTOM … SPEC_TOP with frequency up, the waveform
// above it, the time ruler along the spectrogram's lower edge.
const double PAST = 1.0, FUTURE = 3.0;
const double SPEC_BOTTOM = 0.45, SPEC_TOP = 2.45;
const double WAVE_CENTRE = 3.32, WAVE_SCALE = 0.55;
const double NOW_TOP = 3.9;
// In front of the spectrogram's relief (up to 0.05).
const double NOW_Z = 0.2, RULER_Z = 0.3;
const double VIEW_LEFT = -1.62, VIEW_RIGHT = 3.98, VIEW_BOTTOM = -0.02;

// Fills the picture at any window shape (the viewer's window is wider than
// the movie's frame); the labels keep their size in pixels.
void writeCamera(FILE *f, const char *indent)
{
    const double aspect = 4.0 / 3.0;
    const double width = VIEW_RIGHT - VIEW_LEFT, height = width / aspect;
    std::fprintf(f, "%sOrthographicCamera {\n%s  position %.4g %.4g 10\n"
                    "%s  viewportMapping LEAVE_ALONE\n%s  aspectRatio %.6g\n"
                    "%s  nearDistance 5\n%s  farDistance 15\n%s  height %.4g\n%s}\n",
                 indent, indent, (VIEW_LEFT + VIEW_RIGHT) / 2, VIEW_BOTTOM + height / 2,
                 indent, indent, aspect, indent, indent, indent, height, indent);
}

void writeScene(FILE *f, const std::vector<float> &sound, const std::vector<float> &levels, bool haveFile, bool haveAudio)
{
    const double kHzScale = (SPEC_TOP - SPEC_BOTTOM) / (TOP_HZ / 1000.0);

    std::fprintf(f, "#Inventor V2.1 ascii\n\n"
                    "# The demo: the waveform of demo.wav (yellow) above its spectrogram, both\n"
                    "# scrolling through \"now\" (the red line) on one time ruler; the\n"
                    "# spectrogram's levels in dB as colours (legend on the right) over\n"
                    "# frequency (axis on the left); the sound plays in step with the clock, which the time panel drives.\n"
                    "# Made by qvDemoAssets.\n\n"
                    "Separator {\n  qvSuite {}\n");
    writeCamera(f, "  ");
    std::fprintf(f, "  DEF CLOCK qvTime { time 0 speed 1 }\n  qvTimeCtrlUI {}\n");

    // The waveform.
    std::fprintf(f, "  DEF WAVEFORM Separator {\n    Translation { translation 0 %g 0 }\n"
                    "    Scale { scaleFactor 1 %g 1 }\n"
                    "    LightModel { model BASE_COLOR }\n    BaseColor { rgb 1 0.9 0.2 }\n",
                 WAVE_CENTRE, WAVE_SCALE);
    if (haveFile) {
        std::fprintf(f, "    qvData1RFloatFile { filename \"demo.wav\" }\n");
    } else {
        // No sound-file series: the waveform inline at 2 kHz.
        std::vector<float> wave;
        for (size_t i = 0; i < sound.size(); i += RATE / 2000 + 1)
            wave.push_back(sound[i]);
        std::fprintf(f, "    qvData1RFloat {\n      startTime 0\n      interval %.9g\n      data [\n",
                     (double)(RATE / 2000 + 1) / RATE);
        numbers(f, wave, 12);
        std::fprintf(f, " ]\n    }\n");
    }
    std::fprintf(f, "    qvLine { past %g future %g }\n", PAST, FUTURE);
    if (haveFile && haveAudio)
        std::fprintf(f, "    qvAudio {}\n");
    std::fprintf(f, "  }\n");

    // The spectrogram, seen from above: time along x, frequency (kHz) turned
    // up the picture, the level towards the viewer, flattened so that the
    // colour carries it. Lit by the viewer's headlight, straight on.
    std::fprintf(f, "  DEF SPECTROGRAM Separator {\n    Translation { translation 0 %g 0 }\n"
                    "    Scale { scaleFactor 1 %.6g -0.05 }\n"
                    "    Rotation { rotation 1 0 0 -1.5707963 }\n"
                    "    DEF SPECTRUM qvData2RNFloat {\n      startTime 0\n      interval %.9g\n"
                    "      dim2 [",
                 SPEC_BOTTOM, kHzScale, 1.0 / STEPS_PER_SECOND);
    for (int j = 0; j < BANDS; ++j)
        std::fprintf(f, "%s%.5g", j == 0 ? " " : ", ", TOP_HZ / 1000.0 * j / (BANDS - 1));
    std::fprintf(f, " ]\n      data [\n");
    numbers(f, levels, BANDS);
    std::fprintf(f, " ]\n    }\n"
"    PackedColor {\n      orderedRGBA = qvData2ToPackedColor {\n"
                    "        qvDataNode USE SPECTRUM\n        minimum 0\n        maximum 1\n"
                    "      } . packedColors\n    }\n"
                    "    MaterialBinding { value PER_VERTEX }\n"
                    "    qvSurface { past %g future %g }\n  }\n",
                 PAST, FUTURE);

    // Rulers and legend: white, unlit.
    std::fprintf(f, "  Separator {\n    LightModel { model BASE_COLOR }\n    BaseColor { rgb 1 1 1 }\n");
    std::fprintf(f, "    DEF AMPLITUDE_AXIS Separator {\n      Translation { translation %g %g %g }\n"
                        "      qvValueAxis { range -1 1 label \"Amplitude\" axis Y positionScale %g }\n"
                        "    }\n",
                     -PAST, WAVE_CENTRE, RULER_Z, WAVE_SCALE);
    std::fprintf(f, "    DEF TIME_RULER Separator {\n      Translation { translation 0 %g %g }\n"
                        "      qvTimeAxis { past %g future %g }\n    }\n",
                     SPEC_BOTTOM, RULER_Z, PAST, FUTURE);
    std::fprintf(f, "    DEF FREQUENCY_AXIS Separator {\n      Translation { translation %g %g %g }\n"
                        "      qvValueAxis { range 0 %g label \"Frequency\" unit \"Hz\" axis Y positionScale %.6g }\n"
                        "    }\n",
                     -PAST, SPEC_BOTTOM, RULER_Z, TOP_HZ, kHzScale / 1000.0);
    std::fprintf(f, "    DEF LEGEND Separator {\n      Translation { translation %g %g %g }\n"
                        "      qvColorLegend { minimum %g maximum 0 label \"Level\" unit \"dB\" size 0.22 %g }\n"
                        "    }\n",
                     FUTURE + 0.15, SPEC_BOTTOM, RULER_Z, FLOOR_DB, SPEC_TOP - SPEC_BOTTOM);
    std::fprintf(f, "  }\n");

    // Now: one line through the spectrogram and the waveform, in front of
    // both and behind the ruler's "now".
    std::fprintf(f, "  DEF NOW_LINE Separator {\n    LightModel { model BASE_COLOR }\n"
                    "    BaseColor { rgb 1 0.15 0.1 }\n    DrawStyle { lineWidth 3 }\n"
                    "    Coordinate3 { point [ 0 %g %g, 0 %g %g ] }\n    LineSet {}\n  }\n}\n",
                 SPEC_BOTTOM, NOW_Z, NOW_TOP, NOW_Z);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    SoDB::init();
    qvSuite::initClasses();
    bool haveFile = !SoType::fromName("qvData1RFloatFile").isBad();
    bool haveAudio = !SoType::fromName("qvAudio").isBad();

    std::vector<float> sound = makeSound();
    if (!writeWave(dir + "/demo.wav", sound)) {
        std::perror((dir + "/demo.wav").c_str());
        return 1;
    }
    const int steps = (int)(SECONDS * STEPS_PER_SECOND);
    std::vector<float> levels = spectrogram(sound, steps);

    FILE *f = std::fopen((dir + "/demo.iv").c_str(), "w");
    if (f == nullptr) {
        std::perror((dir + "/demo.iv").c_str());
        return 1;
    }
    writeScene(f, sound, levels, haveFile, haveAudio);
    if (std::fclose(f) != 0) {
        std::perror((dir + "/demo.iv").c_str());
        return 1;
    }

    // The scene viewer takes no camera from a scene: it frames the scene
    // its own way unless an environment file gives one (with the
    // headlight that lights the spectrogram).
    f = std::fopen((dir + "/demo.env").c_str(), "w");
    if (f == nullptr) {
        std::perror((dir + "/demo.env").c_str());
        return 1;
    }
    std::fprintf(f, "#Inventor V2.1 ascii\n\n"
                    "# The demo's camera for the scene viewer: Vistaro -e demo.env demo.iv\n"
                    "Label { label \"SoVistaro Environment v3.0\" }\n");
    writeCamera(f, "");
    std::fprintf(f, "Environment {}\nGroup {}\nDirectionalLight { direction 0 0 -1 }\n");
    if (std::fclose(f) != 0) {
        std::perror((dir + "/demo.env").c_str());
        return 1;
    }

    // The panel has no fields: its loop and end time are X resources.
    f = std::fopen((dir + "/demo.ad").c_str(), "w");
    if (f == nullptr) {
        std::perror((dir + "/demo.ad").c_str());
        return 1;
    }
    std::fprintf(f, "! The demo's time panel loops over the %g seconds of demo.wav\n"
                    "! (scripts/demo reads this file through XENVIRONMENT).\n"
                    "*qvTimeCtrlUI*loopToggle.set: True\n"
                    "*qvTimeCtrlUI*endTextfield1.value: %05.2f\n"
                    "! Below the scene viewer's window rather than on it.\n"
                    "*qvTimeCtrlUI.geometry: +0+570\n",
                 SECONDS, SECONDS);
    if (std::fclose(f) != 0) {
        std::perror((dir + "/demo.ad").c_str());
        return 1;
    }
    return 0;
}

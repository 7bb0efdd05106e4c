// Makes the demo: demo.wav, eight seconds of plucked notes (one a second,
// rising through an arpeggio), and demo.iv, a scene that shows its
// waveform above its spectrogram (levels in dB, seen flat from above) on one
// time ruler scrolling through "now", with frequency axis and colour
// legend, and plays it in step with the clock; demo.env, the scene
// viewer's environment with the scene's camera; demo.ad, the X resources
// that start its time panel looping over the sound's length.
//   qvDemoAssets <directory>
#include <misc/qvSpectrogramScene.h>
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

std::string numbers(const std::vector<float> &v, int perLine)
{
    std::string out;
    char text[32];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(text, sizeof text, "%s%.3g%s", i % perLine == 0 ? "  " : "", v[i],
                      i + 1 == v.size() ? "" : (i % perLine == (size_t)perLine - 1 ? ",\n" : ", "));
        out += text;
    }
    return out;
}

// The scene around the waveform and the spectrogram.
qvSpectrogramScene demoScene(const std::vector<float> &sound, const std::vector<float> &levels,
                             bool haveFile, bool haveAudio)
{
    qvSpectrogramScene scene;
    scene.comment = "The demo: the waveform of demo.wav (yellow) above its spectrogram, both\n"
                    "scrolling through \"now\" (the red line) on one time ruler; the\n"
                    "spectrogram's levels in dB as colours (legend on the right) over\n"
                    "frequency (axis on the left); the sound plays in step with the clock, which the time panel drives.\n"
                    "Made by qvDemoAssets.";
    char text[160];
    if (haveFile) {
        scene.waveform = "qvData1RFloatFile { filename \"demo.wav\" }";
    } else {
        // No sound-file series: the waveform inline at 2 kHz.
        std::vector<float> wave;
        for (size_t i = 0; i < sound.size(); i += RATE / 2000 + 1)
            wave.push_back(sound[i]);
        std::snprintf(text, sizeof text, "qvData1RFloat {\n  startTime 0\n  interval %.9g\n  data [\n",
                      (double)(RATE / 2000 + 1) / RATE);
        scene.waveform = text + numbers(wave, 12) + " ]\n}";
    }
    scene.audio = haveFile && haveAudio;
    std::snprintf(text, sizeof text, "DEF SPECTRUM qvData2RNFloat {\n  startTime 0\n  interval %.9g\n  dim2 [",
                  1.0 / STEPS_PER_SECOND);
    scene.spectrum = text;
    for (int j = 0; j < BANDS; ++j) {
        std::snprintf(text, sizeof text, "%s%.5g", j == 0 ? " " : ", ", TOP_HZ / 1000.0 * j / (BANDS - 1));
        scene.spectrum += text;
    }
    scene.spectrum += " ]\n  data [\n" + numbers(levels, BANDS) + " ]\n}";
    // Positions in kHz on a linear axis in Hz; levels as fractions of the
    // range from FLOOR_DB to the loudest.
    scene.positionLow = 0.0;
    scene.positionHigh = TOP_HZ / 1000.0;
    scene.positionPerAxisUnit = 1.0 / 1000.0;
    scene.lowHz = 0.0;
    scene.highHz = TOP_HZ;
    scene.levelLow = 0.0;
    scene.levelHigh = 1.0;
    scene.legendLow = FLOOR_DB;
    scene.legendHigh = 0.0;
    return scene;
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
    const qvSpectrogramScene scene = demoScene(sound, levels, haveFile, haveAudio);
    bool written = std::fputs(scene.sceneText().c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !written) {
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
    written = std::fputs(scene.environmentText().c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !written) {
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

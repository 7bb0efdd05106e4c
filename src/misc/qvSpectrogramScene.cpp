#include <misc/qvSpectrogramScene.h>

#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace {

// In scene units: time along x at one unit a second, now at x = 0; the
// spectrogram lies flat in the band SPEC_BOTTOM ... SPEC_TOP with frequency
// up, the waveform above it, the time ruler along the spectrogram's lower
// edge.
const double PAST = 1.0, FUTURE = 3.0;
const double SPEC_BOTTOM = 0.45, SPEC_TOP = 2.45;
const double RELIEF = 0.05;
const double WAVE_CENTRE = 3.32, WAVE_SCALE = 0.55;
const double NOW_TOP = 3.9;
// In front of the spectrogram's relief.
const double NOW_Z = 0.2, RULER_Z = 0.3;
const double VIEW_LEFT = -1.62, VIEW_RIGHT = 3.98, VIEW_BOTTOM = -0.02;

// Every line of text indented.
std::string indented(const std::string &text, const char *indent)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        out += indent + line + "\n";
    return out;
}

// printf's formatting appended to text.
void appendf(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &text, const char *format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = text.size();
        text.resize(at + (size_t)n + 1);
        std::vsnprintf(&text[at], (size_t)n + 1, format, again);
        text.resize(at + (size_t)n);
    }
    va_end(again);
}

} // namespace

// Fills the picture at any window shape (the viewer's window is wider than
// the movie's frame); the labels keep their size in pixels.
void qvSpectrogramScene::appendCamera(std::string &f, const char *indent) const
{
    const double aspect = 4.0 / 3.0;
    const double width = VIEW_RIGHT - VIEW_LEFT, height = width / aspect;
    appendf(f, "%sOrthographicCamera {\n%s  position %.4g %.4g 10\n"
                    "%s  viewportMapping LEAVE_ALONE\n%s  aspectRatio %.6g\n"
                    "%s  nearDistance 5\n%s  farDistance 15\n%s  height %.4g\n%s}\n",
                 indent, indent, (VIEW_LEFT + VIEW_RIGHT) / 2, VIEW_BOTTOM + height / 2,
                 indent, indent, aspect, indent, indent, indent, height, indent);
}

std::string qvSpectrogramScene::sceneText() const
{
    std::string f;
    // Positions into the band, values into the relief.
    const double k = (SPEC_TOP - SPEC_BOTTOM) / (positionHigh - positionLow);
    const double kz = RELIEF / (levelHigh - levelLow);

    appendf(f, "#Inventor V2.1 ascii\n\n%s\nSeparator {\n  qvSuite {}\n",
                 indented(comment, "# ").c_str());
    appendCamera(f, "  ");
    appendf(f, "  DEF CLOCK qvTime { time 0 speed 1 }\n  qvTimeCtrlUI {}\n");

    appendf(f, "  DEF WAVEFORM Separator {\n    Translation { translation 0 %g 0 }\n"
                    "    Scale { scaleFactor 1 %g 1 }\n"
                    "    LightModel { model BASE_COLOR }\n    BaseColor { rgb 1 0.9 0.2 }\n%s"
                    "    qvLine { past %g future %g }\n%s  }\n",
                 WAVE_CENTRE, WAVE_SCALE, indented(waveform, "    ").c_str(), PAST, FUTURE,
                 audio ? "    qvAudio {}\n" : "");

    // Seen from the front: time along x, frequency turned up the picture,
    // the level towards the viewer, flattened so that the colour carries
    // it, unlit so that the colours are the legend's.
    appendf(f, "  DEF SPECTROGRAM Separator {\n    Translation { translation 0 %.7g %.7g }\n"
                    "    Scale { scaleFactor 1 %.7g %.7g }\n"
                    "    LightModel { model BASE_COLOR }\n"
                    "    Rotation { rotation 1 0 0 -1.5707963 }\n%s"
                    "    PackedColor {\n      orderedRGBA = qvData2ToPackedColor {\n"
                    "        qvDataNode USE SPECTRUM\n        minimum %.7g\n        maximum %.7g\n"
                    "      } . packedColors\n    }\n"
                    "    MaterialBinding { value PER_VERTEX }\n"
                    "    qvSurface { past %g future %g }\n  }\n",
                 SPEC_BOTTOM - k * positionLow, -kz * levelLow + 0.0, k, -kz,
                 indented(spectrum, "    ").c_str(), levelLow, levelHigh, PAST, FUTURE);

    // Rulers and legend: white, unlit.
    appendf(f, "  Separator {\n    LightModel { model BASE_COLOR }\n    BaseColor { rgb 1 1 1 }\n");
    appendf(f, "    DEF AMPLITUDE_AXIS Separator {\n      Translation { translation %g %g %g }\n"
                    "      qvValueAxis { range -1 1 label \"Amplitude\" axis Y positionScale %g }\n"
                    "    }\n",
                 -PAST, WAVE_CENTRE, RULER_Z, WAVE_SCALE);
    appendf(f, "    DEF TIME_RULER Separator {\n      Translation { translation 0 %g %g }\n"
                    "      qvTimeAxis { past %g future %g }\n    }\n",
                 SPEC_BOTTOM, RULER_Z, PAST, FUTURE);
    appendf(f, "    DEF FREQUENCY_AXIS Separator {\n      Translation { translation %g %.7g %g }\n"
                    "      qvValueAxis { range %.7g %.7g label \"Frequency\" unit \"Hz\" scale %s axis Y "
                    "positionScale %.7g }\n    }\n",
                 -PAST, SPEC_BOTTOM + k * (positionOffset - positionLow), RULER_Z, lowHz, highHz,
                 frequencyScale.c_str(), k * positionPerAxisUnit);
    appendf(f, "    DEF LEGEND Separator {\n      Translation { translation %g %g %g }\n"
                    "      qvColorLegend { minimum %g maximum %g label \"Level\" unit \"dB\" size 0.22 %g }\n"
                    "    }\n",
                 FUTURE + 0.15, SPEC_BOTTOM, RULER_Z, legendLow, legendHigh, SPEC_TOP - SPEC_BOTTOM);
    appendf(f, "  }\n");

    // Now: one line through the spectrogram and the waveform, in front of
    // both and behind the ruler's "now".
    appendf(f, "  DEF NOW_LINE Separator {\n    LightModel { model BASE_COLOR }\n"
                    "    BaseColor { rgb 1 0.15 0.1 }\n    DrawStyle { lineWidth 3 }\n"
                    "    Coordinate3 { point [ 0 %g %g, 0 %g %g ] }\n    LineSet {}\n  }\n}\n",
                 SPEC_BOTTOM, NOW_Z, NOW_TOP, NOW_Z);
    return f;
}

std::string qvSpectrogramScene::environmentText() const
{
    std::string f;
    appendf(f, "#Inventor V2.1 ascii\n\n"
                    "# The scene's camera for the scene viewer: Vistaro -e <this file> <scene>\n"
                    "Label { label \"SoVistaro Environment v3.0\" }\n");
    appendCamera(f, "");
    appendf(f, "Environment {}\nGroup {}\nDirectionalLight { direction 0 0 -1 }\n");
    return f;
}

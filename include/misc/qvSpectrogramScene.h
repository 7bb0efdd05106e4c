// The spectrogram scene's layout, written as scene text: the waveform of a
// sound above its spectrogram, both scrolling through "now" (a red line)
// at one unit a second on one time ruler, seen from the front through an
// orthographic camera; levels as colours (legend on the right) over
// frequency (axis on the left); the sound plays in step with the clock,
// which the time panel drives.
//
// The series come as node text; the spectrum's positions are fitted into
// the spectrogram's band and its values levelLow ... levelHigh into the
// colour ramp and a slight relief.
#ifndef QV_SPECTROGRAM_SCENE_H
#define QV_SPECTROGRAM_SCENE_H

#include <string>

class qvSpectrogramScene {
  public:
    // Comment lines at the top (without the "# ").
    std::string comment;
    // The waveform's series node, e.g. qvData1RFloatFile { filename "a.wav" }.
    std::string waveform;
    // An audio node plays the waveform's sound.
    bool audio = true;
    // The spectrum's series node, named SPECTRUM (DEF SPECTRUM ...).
    std::string spectrum;
    // Its dim2 positions from positionLow (bottom of the band) to
    // positionHigh; a frequency f lies at
    // positionPerAxisUnit * (f on the axis's scale) + positionOffset.
    double positionLow = 0.0, positionHigh = 1.0;
    double positionPerAxisUnit = 1.0, positionOffset = 0.0;
    // The frequency axis: its range and scale (a qvValueAxis scale name).
    double lowHz = 0.0, highHz = 1.0;
    std::string frequencyScale = "LINEAR";
    // Values from blue to red.
    double levelLow = 0.0, levelHigh = 1.0;
    // What the legend says they are.
    double legendLow = -60.0, legendHigh = 0.0;

    // The scene file's text.
    std::string sceneText() const;
    // The text of the scene viewer's environment file with the scene's
    // camera and the headlight (the viewer takes no camera from a scene).
    std::string environmentText() const;

  private:
    void appendCamera(std::string &text, const char *indent) const;
};

#endif

// A sound file (mixed to mono) analysed into an analysis file, with
// progress on the error stream when the run takes more than a second.
#ifndef QV_SOUND_FILE_ANALYSIS_H
#define QV_SOUND_FILE_ANALYSIS_H

#include "ConstantQAnalyzer.h"

#include <string>
#include <vector>

// All frames of a sound file mixed to one channel, and its rate; false
// with the reason when it cannot be read.
bool readMonoSamples(const std::string &path, std::vector<float> &samples, double &rate,
                     std::string &error);

// Reads soundPath, analyses it with the settings and writes aqtPath.
// False with a message that names the file and says why; then no
// analysis file is left. Progress lines start with programName.
bool analyzeSoundFile(const std::string &soundPath, const std::string &aqtPath,
                      const ConstantQSettings &settings, const std::string &programName,
                      std::string &error);

#endif

// The toolkit set up for the targets that read scenes, and the traversals
// that put what a scene holds to use.
#ifndef QV_FUZZ_TOOLKIT_H
#define QV_FUZZ_TOOLKIT_H

#include <string>

class SoAction;
class SoNode;
class SoSeparator;

// Initialises the scene database and registers the toolkit's types, once.
void fuzzInitToolkit();

// Puts the process-wide state a scene can change back as it was: the
// reader's search path and the record of warnings met.
void fuzzResetSceneState();

// The text of a string field holding s, quoted and escaped.
std::string fuzzQuoted(const std::string &s);

// A scene of nodes as text (no header needed); none when it does not read.
SoSeparator *fuzzReadSceneText(const std::string &text);

// Applies a bounding-box and a callback traversal to root at each of a few
// scene times (a clock with speed 0 is put in front), with probe called
// by a callback node behind root's children.
void fuzzTraverse(SoSeparator *root, void (*probe)(void *data, SoAction *action),
                  void *data);

// The times a probe asks every series about: ordinary, extreme and not a
// number.
extern const float fuzzProbeTimes[];
extern const int fuzzProbeTimeCount;

#endif

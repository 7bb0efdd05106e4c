/*
 * Sets up the scene toolkit for the fuzz targets that read scenes and gives them shared helpers: a
 * one-time initialisation, a reset of process-wide reader state between inputs, quoting of strings
 * into field text, reading of scene text from memory, and a traversal that runs a probe. A target
 * calls fuzzInitToolkit and fuzzResetSceneState before each input, then reads with
 * fuzzReadSceneText. fuzzTraverse then changes the returned root by putting a clock in front and a
 * callback node behind, so the caller owns the root and must ref and unref it around the
 * traversal.
 */
#include "FuzzToolkit.h"

#include <nodes/qvSuite.h>
#include <nodes/qvTime.h>
#include <qvDebug.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cmath>
#include <limits>

// Besides ordinary times, these include values where arithmetic on times can overflow or lose
// precision (huge magnitudes, a tiny positive value), the infinities, and NaN, which compares
// false with everything.
const float fuzzProbeTimes[] = {0.0f,
                                0.5f,
                                -1.0f,
                                1e-30f,
                                3.0e9f,
                                -3.0e9f,
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
const int fuzzProbeTimeCount = sizeof fuzzProbeTimes / sizeof fuzzProbeTimes[0];

void fuzzInitToolkit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SoDB::init();
    qvSuite::initClasses();
}

void fuzzResetSceneState()
{
    // The search path goes back to the current directory alone, so a directory that one input's
    // scene adds cannot change where the next input's files are looked for.
    SoInput::clearDirectories();
    SoInput::addDirectoryFirst(".");
    qvDebug::forgetWarnings();
}

std::string fuzzQuoted(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

SoSeparator *fuzzReadSceneText(const std::string &text)
{
    const std::string scene = "#Inventor V2.1 ascii\n\n" + text + "\n";
    SoInput in;
    in.setBuffer((void *)scene.c_str(), scene.size());
    return SoDB::readAll(&in);
}

void fuzzTraverse(SoSeparator *root, void (*probe)(void *data, SoAction *action), void *data)
{
    qvTime *clock = new qvTime;
    clock->speed.setValue(0.0f);
    // The clock is inserted at index 0 so it precedes every scene child. The callback is appended,
    // so the probe sees the state that all of root's children leave behind. Speed 0 keeps time at
    // the value each loop pass sets.
    root->insertChild(clock, 0);
    SoCallback *callback = new SoCallback;
    callback->setCallback(probe, data);
    root->addChild(callback);
    for (float t : {0.0f, 0.75f, 1e6f, -2.0f}) {
        clock->time.setValue(SbTime((double)t));
        SoGetBoundingBoxAction box(SbViewportRegion(100, 100));
        box.apply(root);
        SoCallbackAction walk;
        walk.apply(root);
    }
}

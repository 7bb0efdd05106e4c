/*
 * Scene-graph node that plays a looped audio file in step with the traversal's time and speed.
 * Each GL render takes the file from the qvData1RFloatFile node found in the state, passes speed
 * and IORateRatio to a lazily created Scrubber, and moves the play position only when it strays
 * from the scene time.
 */
#include <nodes/qvAudio.h>

#include <elements/qvData1Element.h>
#include <elements/qvTimeElement.h>
#include <misc/qvSceneProbe.h>
#include <nodes/qvAudio/Scrubber.h>
#include <nodes/qvData1RFloatFile.h>
#include <qvDebug.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>

#include <cmath>

SO_NODE_SOURCE(qvAudio);

void qvAudio::initClass()
{
    // Repeated calls return early once the type is registered.
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvAudio, SoNode, "Node");
    // These enables let render, bounding-box and callback traversals carry the time and data
    // elements that GLRender reads.
    SO_ENABLE(SoGLRenderAction, qvTimeElement);
    SO_ENABLE(SoGetBoundingBoxAction, qvTimeElement);
    SO_ENABLE(SoCallbackAction, qvTimeElement);
    SO_ENABLE(SoGLRenderAction, qvData1Element);
    SO_ENABLE(SoGetBoundingBoxAction, qvData1Element);
    SO_ENABLE(SoCallbackAction, qvData1Element);
}

qvAudio::qvAudio()
{
    SO_NODE_CONSTRUCTOR(qvAudio);
    SO_NODE_ADD_FIELD(IORateRatio, (1.0f));
    // The engine and its thread start with the first render: a node that
    // is only read (and maybe lost with a damaged file) holds no thread.
    pScrubber = nullptr;
}

qvAudio::~qvAudio() { delete pScrubber; }

void qvAudio::callback(SoCallbackAction *action) { SoNode::callback(action); }

void qvAudio::getBoundingBox(SoGetBoundingBoxAction *action) { SoNode::getBoundingBox(action); }

void qvAudio::GLRender(SoGLRenderAction *action)
{
    if (pScrubber == nullptr) {
        // A probe read's child starts no audio thread and opens no device.
        if (qvSceneProbe::inProgress())
            return;
        pScrubber = new Scrubber;
    }
    SoState *state = action->getState();
    const SbTime time = qvTimeElement::getTime(state);
    const float speed = qvTimeElement::getSpeed(state);

    // Only the exact type passes; a node of a derived type is rejected by this comparison.
    if (qvData1Element::getType(state) != qvData1RFloatFile::getClassTypeId()) {
        QV_WARNING("GLRender:: Wrong class type of qvData node:"
                   << qvData1RFloatFile::getClassTypeId().getName().getString() << std::endl
                   << "No audio playback! Only nodes of type 'qvData1RFloatFile' accepted!");
        return;
    }
    const qvData1RFloatFile *node = (const qvData1RFloatFile *)qvData1Element::getPtr(state, this);
    if (node == nullptr) {
        QV_REPORT_CHECK("qvData1RFloatFileNode");
        return;
    }

    const SbString &name = node->filename.getValue();
    // The file is reloaded only when the name changes, so the same file keeps its position across
    // renders.
    if (name != pScrubberFileName) {
        pScrubberFileName = name;
        pScrubber->ReinitSound(node->locateFile().getString());
    }
    // Both are sent on every render; the Scrubber returns early when a value is unchanged.
    pScrubber->SetIORateRatio(IORateRatio.getValue());
    pScrubber->SetSpeed(speed);

    // Nothing loaded: there is no position to keep.
    if (pScrubber->GetFrameCount() == 0)
        return;
    // Scene time zero always rewinds to the first frame, without the drift test.
    if (time == SbTime::zero()) {
        pScrubber->SetFilePos(0);
        return;
    }
    const double t = time.getValue();
    // Without a usable rate or length the raw distance between scene time and file time is used.
    double drift = std::fabs(t - pScrubber->GetFileTime());
    // The file is a loop: a time past its end stands for the same place.
    const double rate = pScrubber->GetSampleRate();
    const long frames = pScrubber->GetFrameCount();
    if (rate > 0.0 && frames > 0) {
        const double duration = (double)frames / rate;
        // Example: a 10 s file and t = 19.98 give at = 9.98; with the file at 0.02 s the raw gap
        // is 9.96 but the gap around the loop is 0.04, so no reposition happens.
        double at = std::fmod(t, duration);
        if (at < 0.0)
            at += duration;
        drift = std::fabs(at - pScrubber->GetFileTime());
        drift = std::min(drift, duration - drift);
    }
    // SetFileTime is given the unwrapped t; RingSound::SetFilePosition later wraps the frame into
    // the loop.
    if (drift > 0.1) {
        QV_WARNING("GLRender: Positioning of play position neccessary!");
        pScrubber->SetFileTime(t);
    }
}

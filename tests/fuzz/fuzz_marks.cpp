// Marks files read through a scene: a marks node naming the input, a
// surface that draws marks over a series, and a probe that asks the marks
// node what a consumer asks.
#include "FuzzSupport.h"
#include "FuzzToolkit.h"

#include <elements/qvDataMarksElement.h>
#include <nodes/qvData1Marks.h>

#include <Inventor/actions/SoAction.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoSeparator.h>

namespace {

volatile float sink;

// Runs at the callback node, behind the scene's children. An enabled marks element that holds
// anything but a qvData1Marks is a finding.
void probeMarks(void *, SoAction *action)
{
    // Not every action carries the element.
    if (!action->getState()->isElementEnabled(qvDataMarksElement::getClassStackIndex()))
        return;
    const qvDataBase *base = qvDataMarksElement::getPtr(action->getState(), nullptr);
    if (base == nullptr || !base->isOfType(qvData1Marks::getClassTypeId()))
        fuzzBroken("the marks node is not in the marks element");
    const qvData1Marks *marks = (const qvData1Marks *)base;
    const int n = marks->getNum();
    if (n < 0 || n != marks->marks.getNum())
        fuzzBroken("marks count differs from the marks held");
    float sum = marks->getTimeMin() + marks->getTimeMax();
    float lo = 0.0f, hi = 0.0f;
    marks->getValueMinMax(lo, hi);
    sum += lo + hi;
    // Values are read for at most the first 4096 marks, which bounds the time spent on a long
    // marks file.
    for (int i = 0; i < n && i < 4096; ++i) {
        const float *v = marks->getValue(i);
        if (v == nullptr)
            fuzzBroken("a mark inside the list is missing");
        sum += *v + marks->getTime(i);
    }
    for (int k = 0; k < fuzzProbeTimeCount; ++k)
        for (int start : {-1, 0, n / 2, n - 1, n, 1 << 30}) {
            const int index = marks->getIndex(fuzzProbeTimes[k], start);
            if (index < -1 || index >= n || (index == -1 && n > 0))
                fuzzBroken("mark index outside the marks");
        }
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzInitToolkit();
    fuzzResetSceneState();
    const std::string path = fuzzInputFile("input.txt", data, size);
    // A fixed series in front of the marks file gives the surface data to draw the marks over,
    // whatever the input holds.
    SoSeparator *root = fuzzReadSceneText(
        "qvData2RNFloat { startTime 0 interval 0.25 data [ 1, 2, 3, 4, 5, 6, 7, 8 ] dim2 [ 100, 200 ] }"
        " qvData1MarksFile { filename " + fuzzQuoted(path) + " }"
        " qvSurface { past 1 future 1 }");
    if (root == nullptr)
        fuzzBroken("the marks scene does not read");
    root->ref();
    fuzzTraverse(root, probeMarks, nullptr);
    root->unref();
    return 0;
}

// Two-dimensional file series read through a scene: the node names the
// input (a MAT-file or a grid file, whichever it reads as) with scalings
// chosen from the input, a surface behind it computes its bounding box,
// and a probe asks the series what a consumer asks.
#include "FuzzSupport.h"
#include "FuzzToolkit.h"

#include <elements/qvData2Element.h>
#include <nodes/qvData2RNFloatFile.h>

#include <Inventor/actions/SoAction.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoSeparator.h>

namespace {

volatile float sink;

void probeSeries(void *, SoAction *action)
{
    // Not every action carries the element.
    if (!action->getState()->isElementEnabled(qvData2Element::getClassStackIndex()))
        return;
    const qvDataBase *base = qvData2Element::getPtr(action->getState(), nullptr);
    if (base == nullptr || !base->isOfType(qvData2RNFloat::getClassTypeId()))
        fuzzBroken("the series is not in the two-dimensional element");
    const qvData2RNFloat *series = (const qvData2RNFloat *)base;
    const int n = series->getNum(), n2 = series->getNum2();
    if (n < 0 || n2 < 0 || (long)n * n2 > series->data.getNum())
        fuzzBroken("series claims more values than it holds");
    float sum = series->getTimeMin() + series->getTimeMax();
    float lo = 0.0f, hi = 0.0f;
    series->getValueMinMax(lo, hi);
    sum += lo + hi;
    series->getDim2MinMax(lo, hi);
    sum += lo + hi;
    for (int i = 0; i < n && i < 64; ++i) {
        sum += series->getTime(i);
        for (int j = 0; j < n2 && j < 64; ++j) {
            const float *v = series->getValue(i, j);
            if (v == nullptr)
                fuzzBroken("a value inside the series is missing");
            sum += *v;
        }
    }
    for (int k = 0; k < fuzzProbeTimeCount; ++k) {
        const int index = series->getIndex(fuzzProbeTimes[k], 0);
        if (index < -1 || index > n)
            fuzzBroken("step index outside the series");
        sum += (float)series->getIndex2(fuzzProbeTimes[k], 0);
    }
    sink = sum;
}

const char *const scalings[] = {"UNKNOWN", "NO_SCALING", "LOG", "DB", "PITCH", "BARK", "ERB"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzInitToolkit();
    fuzzResetSceneState();
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    const std::string path = fuzzInputFile("input.series", data, size);
    SoSeparator *root = fuzzReadSceneText(
        "qvData2RNFloatFile { filename " + fuzzQuoted(path) +
        " dataScaling " + scalings[sum % 7] + " dim2Scaling " + scalings[sum / 7 % 7] + " }"
        " qvSurface { past 1 future 1 }");
    if (root == nullptr)
        fuzzBroken("the series scene does not read");
    root->ref();
    fuzzTraverse(root, probeSeries, nullptr);
    root->unref();
    return 0;
}

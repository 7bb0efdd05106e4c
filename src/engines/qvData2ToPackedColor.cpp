/*
 * Turns the values of a qvData2RNFloat node into packed RGBA colours, one per value. Evaluate
 * scales each value into 0..1 between a minimum and a maximum. These come from the node unless the
 * minimum or maximum input was set. The scaled value then goes through a hue ramp in colorMap, and
 * the results are written to the packedColors output.
 */
#include <engines/qvData2ToPackedColor.h>

#include <nodes/qvData2RNFloat.h>
#include <qvDebug.h>

#include <vector>

SO_ENGINE_SOURCE(qvData2ToPackedColor);

void qvData2ToPackedColor::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_ENGINE_INIT_CLASS(qvData2ToPackedColor, SoEngine, "Engine");
}

qvData2ToPackedColor::qvData2ToPackedColor()
{
    SO_ENGINE_CONSTRUCTOR(qvData2ToPackedColor);
    SO_ENGINE_ADD_INPUT(qvDataNode, (NULL));
    SO_ENGINE_ADD_INPUT(mapping, (0));
    SO_ENGINE_ADD_INPUT(minimum, (0.0f));
    SO_ENGINE_ADD_INPUT(maximum, (0.0f));
    SO_ENGINE_ADD_OUTPUT(packedColors, SoMFUInt32);
}

qvData2ToPackedColor::~qvData2ToPackedColor() {}

void qvData2ToPackedColor::inputChanged(SoField *) {}

// Clamps x to 0..1 and turns it into a fully saturated, full-value colour. The hue falls linearly
// from 0.66 at x = 0 to 0 at x = 1, so x = 0.5 gives hue 0.33.
SbColor qvData2ToPackedColor::colorMap(float x)
{
    // A NaN fails x <= 1 and is not above 1, so it becomes 0, the start of the ramp.
    if (!(x <= 1.0f))
        x = x > 1.0f ? 1.0f : 0.0f; // above the range, or not a number
    if (x < 0.0f)
        x = 0.0f;
    const double hue = 0.66 - 0.66 * (double)x;
    SbColor color;
    color.setHSVValue((float)hue, 1.0f, 1.0f);
    return color;
}

void qvData2ToPackedColor::evaluate()
{
    SoNode *input = qvDataNode.getValue();
    // The input must be both a qvData2Base and a qvData2RNFloat. Otherwise the output keeps its
    // last value.
    if (input == nullptr || !input->isOfType(qvData2Base::getClassTypeId()) ||
        !input->isOfType(qvData2RNFloat::getClassTypeId())) {
        QV_WARNING("evaluate(): ERROR: field 'qvDataNode' is NOT connected to node derived from 'qvData2Base'!");
        return;
    }
    const qvData2RNFloat *node = static_cast<const qvData2RNFloat *>(input);
    const int count = node->getNumValues();
    float min, max;
    node->getValueMinMax(min, max);
    // An input left at its default uses the node's own extreme. For example, min 10 and max 20 put
    // a value of 15 at x = 0.5.
    if (!minimum.isDefault())
        min = minimum.getValue();
    if (!maximum.isDefault())
        max = maximum.getValue();
    // A range of no width maps everything to the start of the ramp.
    const float width = max - min;
    const float *v = node->data.getValues(0);
    std::vector<uint32_t> colors((size_t)count);
    for (int k = 0; k < count; ++k) {
        // Values outside the range are clamped by colorMap, so 25 with the range above gives x =
        // 1.5, shown as the end colour.
        const float x = width != 0.0f ? (v[k] - min) / width : 0.0f;
        // A transparency of 0 packs the colour with full alpha.
        colors[(size_t)k] = colorMap(x).getPackedValue(0.0f);
    }
    // The count is set first so the output shrinks when the node holds fewer values. With zero
    // values, the output stays empty.
    SO_ENGINE_OUTPUT(packedColors, SoMFUInt32, setNum(count));
    if (count > 0)
        SO_ENGINE_OUTPUT(packedColors, SoMFUInt32,
                         setValues(0, count, (const uint32_t *)colors.data()));
}

/*
 * Draws one value axis as a scene-graph node: a line from the lower to the upper end of range
 * along X, Y or Z, with ticks, tick labels and an optional title past the upper end. Each value
 * goes through position, which maps LOG, PITCH, BARK and ERB values with the frequency mapping of
 * qvData2RNFloatFile and leaves LINEAR values as they are, and is then multiplied by
 * positionScale. drawnRange decides what is drawn, and both getOutline and drawAxis start from it.
 * Linear axes get evenly spaced ticks whose step grows until the labels stop crowding, while the
 * other scales pick round values greedily by rank.
 */
#include <nodes/qvValueAxis.h>

#include <misc/qvAxisTicks.h>
#include <nodes/qvData2RNFloatFile.h>
#include <qvDebug.h>

#include <algorithm>
#include <cmath>
#include <utility>

SO_NODE_SOURCE(qvValueAxis);

namespace {

// Spacings for the labels: LABEL_SPACE is the distance handed to labelBeyond for tick labels,
// LABEL_GAP is the clearance label boxes must keep from each other, and TITLE_SPACE is what the
// title adds to half a line height.
const float LABEL_SPACE = 3.0f;
const float LABEL_GAP = 4.0f;
const float TITLE_SPACE = 6.0f;
// Positive lower end of LOG and PITCH axes whose range starts at 0.
const double LOG_FLOOR = 512.0;

} // namespace

void qvValueAxis::initClass()
{
    // Returns early once the type is registered, so a second call does not register it again.
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvValueAxis, qvAxisShape, "qvAxisShape");
}

qvValueAxis::qvValueAxis()
{
    SO_NODE_CONSTRUCTOR(qvValueAxis);
    // Defaults are range 0 to 1 on a linear Y axis, no label or unit, ticks 0.08 long and
    // positions used unscaled.
    SO_NODE_ADD_FIELD(range, (0.0f, 1.0f));
    SO_NODE_ADD_FIELD(label, (""));
    SO_NODE_ADD_FIELD(unit, (""));
    SO_NODE_ADD_FIELD(scale, (LINEAR));
    SO_NODE_ADD_FIELD(axis, (Y));
    SO_NODE_ADD_FIELD(tickLength, (0.08f));
    SO_NODE_ADD_FIELD(positionScale, (1.0f));
    SO_NODE_DEFINE_ENUM_VALUE(Scale, LINEAR);
    SO_NODE_DEFINE_ENUM_VALUE(Scale, LOG);
    SO_NODE_DEFINE_ENUM_VALUE(Scale, PITCH);
    SO_NODE_DEFINE_ENUM_VALUE(Scale, BARK);
    SO_NODE_DEFINE_ENUM_VALUE(Scale, ERB);
    SO_NODE_DEFINE_ENUM_VALUE(Axis, X);
    SO_NODE_DEFINE_ENUM_VALUE(Axis, Y);
    SO_NODE_DEFINE_ENUM_VALUE(Axis, Z);
    // The library's enum-type macro passes a literal as char *.
    static char scaleType[] = "Scale", axisType[] = "Axis";
    // The SO_NODE_DEFINE_ENUM_VALUE calls above record the enum names in fieldData, and this loop
    // hands each enum field its names and values so it can be read and written by name.
    for (auto typed : {std::make_pair(&scale, scaleType), std::make_pair(&axis, axisType)}) {
        int num = 0;
        int *values = nullptr;
        SbName *names = nullptr;
        fieldData->getEnumData(typed.second, num, values, names);
        typed.first->setEnums(num, values, names);
    }
}

qvValueAxis::~qvValueAxis() {}

// Maps a value to its unscaled position for scale which; LINEAR and any value not listed pass v
// through unchanged.
float qvValueAxis::position(int which, float v)
{
    switch (which) {
    case LOG:
        return qvData2RNFloatFile::frequencyPosition(qvData2RNFloatFile::LOG, v);
    case PITCH:
        return qvData2RNFloatFile::frequencyPosition(qvData2RNFloatFile::PITCH, v);
    case BARK:
        return qvData2RNFloatFile::frequencyPosition(qvData2RNFloatFile::BARK, v);
    case ERB:
        return qvData2RNFloatFile::frequencyPosition(qvData2RNFloatFile::ERB, v);
    default:
        return v;
    }
}

std::string qvValueAxis::title() const
{
    return heading(label.getValue().getString(), unit.getValue().getString());
}

SbBool qvValueAxis::drawnRange(double &lo, double &hi) const
{
    // The two ends are ordered so that lo <= hi whichever order range holds them in, and a NaN or
    // infinite end refuses the axis.
    lo = std::min(range.getValue()[0], range.getValue()[1]);
    hi = std::max(range.getValue()[0], range.getValue()[1]);
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return FALSE;
    const int which = scale.getValue();
    // A logarithmic axis needs a positive upper end. A lower end of 0 or below becomes hi /
    // LOG_FLOOR, so range (0, 1000) is drawn from about 1.95 to 1000.
    if (which == LOG || which == PITCH) {
        if (!(hi > 0.0)) {
            QV_WARNING("qvValueAxis: range " << range.getValue()[0] << " " << range.getValue()[1]
                                             << " has no positive values for a logarithmic scale");
            return FALSE;
        }
        if (lo <= 0.0)
            lo = hi / LOG_FLOOR;
    }
    return TRUE;
}

SbVec3f qvValueAxis::pointAt(double value) const
{
    // The scale mapping runs in float, and positionScale then stretches the mapped position along
    // the axis.
    const float p = position(scale.getValue(), (float)value) * positionScale.getValue();
    switch (axis.getValue()) {
    case X: return SbVec3f(p, 0, 0);
    case Z: return SbVec3f(0, 0, p);
    // Y, and any other axis value, lays the axis along Y.
    default: return SbVec3f(0, p, 0);
    }
}

SbVec3f qvValueAxis::tickDirection() const
{
    // Ticks point down from an X axis and towards negative X from Y and Z axes; a negative
    // tickLength turns them the other way.
    return axis.getValue() == X ? SbVec3f(0, -1, 0) : SbVec3f(-1, 0, 0);
}

// The outline is the quad spanned by the axis line and the tick offset at both ends. A corner with
// any NaN or infinite coordinate makes the call return FALSE.
SbBool qvValueAxis::getOutline(SoState *, SbVec3f corners[4])
{
    double lo, hi;
    if (!drawnRange(lo, hi))
        return FALSE;
    const SbVec3f tick = tickDirection() * tickLength.getValue();
    corners[0] = pointAt(lo);
    corners[1] = pointAt(hi);
    corners[2] = corners[1] + tick;
    corners[3] = corners[0] + tick;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(corners[i][j]))
                return FALSE;
    return TRUE;
}

bool qvValueAxis::tickLabel(const qvLabelPainter &painter, double value, double step,
                            Label &out) const
{
    const SbVec3f dir = tickDirection();
    const SbVec3f end = pointAt(value) + dir * tickLength.getValue();
    // The label goes past the tick's free end, continuing in the tick's own direction. reach keeps
    // that direction defined when tickLength is 0, and side flips it for a negative tickLength so
    // the label still moves away from the axis.
    const float reach = std::fmax(std::fabs(tickLength.getValue()), 1e-4f);
    const float side = tickLength.getValue() >= 0.0f ? 1.0f : -1.0f;
    // step sets the precision of the printed number; scaledTicks passes 0.
    out.text = qvAxisTicks::formatValue(value, step, unit.getValue().getString());
    return labelBeyond(painter, end, end + dir * (side * reach), LABEL_SPACE, out);
}

std::vector<double> qvValueAxis::linearTicks(const qvLabelPainter &painter, double lo, double hi,
                                             double &step) const
{
    // Starts from the smallest round step whose on-screen spacing is at least one line height, or
    // one pixel. A span of 100 drawn over 400 pixels with 20-pixel lines asks niceStep for 5.
    const double length = painter.pixelDistance(pointAt(lo), pointAt(hi));
    const double minimum = std::max(1.0, (double)painter.lineHeight());
    step = hi > lo && length > 0 ? qvAxisTicks::niceStep((hi - lo) * minimum / length) : 1.0;
    // Each failed try moves to the next larger step, at most 64 times; step keeps the value that
    // was returned, for formatting the labels.
    for (int tries = 0; tries < 64; ++tries, step = qvAxisTicks::nextStep(step)) {
        std::vector<double> values = qvAxisTicks::multiples(lo, hi, step, 500);
        // An empty list while the range covers a whole step counts as a failed step.
        if (values.empty() && hi - lo >= step)
            continue;
        std::vector<Label> labels;
        for (double v : values) {
            Label l;
            if (tickLabel(painter, v, step, l))
                labels.push_back(l);
        }
        // Without a font, overlap is not checked and the first usable step is taken.
        if (!painter.hasFont() || !crowded(painter, labels, LABEL_GAP))
            return values;
    }
    // If no step in 64 tries gives uncrowded labels, the axis gets no ticks.
    return {};
}

std::vector<double> qvValueAxis::scaledTicks(const qvLabelPainter &painter, double lo,
                                             double hi) const
{
    // Candidates by rank: 0, powers of ten, then five and two times them;
    // each is kept where its label stays clear of those kept before.
    std::vector<double> candidates;
    // Zero goes first when the range contains it, so it wins over every other candidate.
    if (lo <= 0.0 && hi >= 0.0)
        candidates.push_back(0.0);
    // When the range does not start above 0, the candidates reach down to four decades below hi.
    const double positiveLo = lo > 0.0 ? lo : hi / 1e4;
    if (hi > 0.0) {
        for (double v : qvAxisTicks::decades(positiveLo, hi, 0))
            candidates.push_back(v);
        std::vector<double> fives, twos;
        for (double v : qvAxisTicks::decades(positiveLo, hi, 1)) {
            // m is v divided by its power of ten, so 500 gives 5 and 2000 gives 2. The 1e-9 keeps
            // an exact power such as 1000 from flooring one decade low.
            const double m = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
            if (std::fabs(m - 5.0) < 1e-6)
                fives.push_back(v);
            else if (std::fabs(m - 2.0) < 1e-6)
                twos.push_back(v);
        }
        // Fives rank before twos; any other multiples that decades returns are dropped.
        candidates.insert(candidates.end(), fives.begin(), fives.end());
        candidates.insert(candidates.end(), twos.begin(), twos.end());
    }
    std::vector<double> kept;
    std::vector<qvLabelPainter::Box> boxes;
    // Without a font, each box is at least twice the painter's size in each direction, so the tick
    // values still keep their distance.
    const double minimum = painter.hasFont() ? 0.0 : 2.0 * painter.getSize();
    // Greedy selection: a candidate is dropped when its label cannot be placed or comes within
    // LABEL_GAP of a kept one, so earlier ranks win.
    for (double v : candidates) {
        Label l;
        if (!tickLabel(painter, v, 0.0, l))
            continue;
        qvLabelPainter::Box box;
        if (!painter.place(l.text, l.anchor, l.h, l.v, l.offset, box))
            continue;
        box.x1 = std::max(box.x1, box.x0 + (float)minimum);
        box.y1 = std::max(box.y1, box.y0 + (float)minimum);
        bool clear = true;
        for (const qvLabelPainter::Box &other : boxes)
            if (box.overlaps(other, LABEL_GAP))
                clear = false;
        if (!clear)
            continue;
        kept.push_back(v);
        boxes.push_back(box);
    }
    // Values were kept in rank order and are returned in ascending order.
    std::sort(kept.begin(), kept.end());
    return kept;
}

void qvValueAxis::drawAxis(SoState *, qvLabelPainter &painter, const SbColor &color, float alpha,
                           SbBool points)
{
    double lo, hi;
    if (!drawnRange(lo, hi))
        return;
    const SbVec3f from = pointAt(lo), to = pointAt(hi);
    // Segments come in pairs: the axis line first, then one pair per tick from the axis point to
    // the tick's end.
    std::vector<SbVec3f> segments = {from, to};
    double step = 0.0;
    // step stays 0 for the non-linear scales.
    const std::vector<double> values = scale.getValue() == LINEAR
                                           ? linearTicks(painter, lo, hi, step)
                                           : scaledTicks(painter, lo, hi);
    std::vector<Label> labels;
    const SbVec3f tick = tickDirection() * tickLength.getValue();
    for (double v : values) {
        const SbVec3f at = pointAt(v);
        segments.push_back(at);
        segments.push_back(at + tick);
        Label l;
        if (tickLabel(painter, v, step, l))
            labels.push_back(l);
    }
    const std::string text = title();
    // title() joins label and unit; an empty result draws no title.
    if (!text.empty()) {
        // Beyond the upper end.
        Label t;
        t.text = text;
        const float space = painter.lineHeight() / 2.0f + TITLE_SPACE;
        // The title is placed along the axis direction past its upper end, half a line height plus
        // TITLE_SPACE away.
        if (labelBeyond(painter, to, to + (to - from), space, t))
            labels.push_back(t);
    }
    drawSegments(segments, points);
    drawLabels(painter, labels, color, alpha);
}

/*
 * Draws a vertical colour ramp for the value range minimum to maximum, with ticks, value labels
 * and a title. The ramp fills x from 0 to size[0] and y from 0 to size[1], and ticks extend right
 * by tickLength. The labels at the two ends are always attempted. Values in between are added at
 * the finest step whose labels the painter reports as not crowded. getOutline gives the base class
 * a rectangle that covers the ramp and its ticks for bounding and picking.
 */
#include <nodes/qvColorLegend.h>

#include <engines/qvData2ToPackedColor.h>
#include <misc/qvAxisTicks.h>

#include <GL/gl.h>

#include <cmath>

SO_NODE_SOURCE(qvColorLegend);

namespace {

// LABEL_SPACE and TITLE_SPACE are pixel distances given to labelBeyond, and LABEL_GAP is the
// spacing given to the overlap test.
const float LABEL_SPACE = 3.0f;
const float LABEL_GAP = 3.0f;
const float TITLE_SPACE = 6.0f;

} // namespace

void qvColorLegend::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvColorLegend, qvAxisShape, "qvAxisShape");
}

qvColorLegend::qvColorLegend()
{
    SO_NODE_CONSTRUCTOR(qvColorLegend);
    SO_NODE_ADD_FIELD(minimum, (0.0f));
    SO_NODE_ADD_FIELD(maximum, (1.0f));
    SO_NODE_ADD_FIELD(label, (""));
    SO_NODE_ADD_FIELD(unit, (""));
    SO_NODE_ADD_FIELD(size, (0.2f, 2.0f));
    SO_NODE_ADD_FIELD(tickLength, (0.05f));
}

qvColorLegend::~qvColorLegend() {}

SbBool qvColorLegend::getOutline(SoState *, SbVec3f corners[4])
{
    const float w = size.getValue()[0], h = size.getValue()[1];
    // A negative tickLength adds nothing, so the outline always covers the ramp. For example, size
    // (0.2, 2) with tickLength 0.05 gives the rectangle 0..0.25 by 0..2.
    const float right = w + std::fmax(tickLength.getValue(), 0.0f);
    if (!std::isfinite(right) || !std::isfinite(h))
        return FALSE;
    corners[0].setValue(0, 0, 0);
    corners[1].setValue(right, 0, 0);
    corners[2].setValue(right, h, 0);
    corners[3].setValue(0, h, 0);
    return TRUE;
}

SbVec3f qvColorLegend::tickEnd(double value) const
{
    const double lo = minimum.getValue(), hi = maximum.getValue();
    // A value's height is its share of the range. With minimum 0, maximum 10 and height 2, the
    // value 5 lands at y 1; equal ends put every value at the bottom.
    const double share = hi != lo ? (value - lo) / (hi - lo) : 0.0;
    return SbVec3f(size.getValue()[0] + tickLength.getValue(),
                   (float)(share * size.getValue()[1]), 0);
}

bool qvColorLegend::tickLabel(const qvLabelPainter &painter, double value,
                              const std::string &text, Label &out) const
{
    const SbVec3f end = tickEnd(value);
    out.text = text;
    // The second point lies at least 1e-4 to the right, so a zero-width ramp still gives a
    // direction that projects.
    const float reach = std::fmax(std::fabs(size.getValue()[0]), 1e-4f);
    return labelBeyond(painter, end, end + SbVec3f(reach, 0, 0), LABEL_SPACE, out);
}

void qvColorLegend::drawAxis(SoState *, qvLabelPainter &painter, const SbColor &color,
                             float alpha, SbBool points)
{
    const float w = size.getValue()[0], h = size.getValue()[1];
    if (!std::isfinite(w) || !std::isfinite(h))
        return;
    // The ramp, in the map's own colours.
    glBegin(GL_QUAD_STRIP);
    // Draws bands+1 rows of vertex pairs, each coloured by the colour map at its share of the
    // height from 0 to 1.
    for (int i = 0; i <= bands; ++i) {
        const float share = (float)i / bands;
        const SbColor c = qvData2ToPackedColor::colorMap(share);
        glColor4f(c[0], c[1], c[2], alpha);
        glVertex3f(0, share * h, 0);
        glVertex3f(w, share * h, 0);
    }
    glEnd();
    // Restores the material colour that the ramp's vertex colours replaced.
    glColor4f(color[0], color[1], color[2], alpha);

    const double lo = minimum.getValue(), hi = maximum.getValue();
    const std::string units = unit.getValue().getString();
    // The minimum always starts the tick list, even when its label cannot be placed.
    std::vector<double> values = {lo};
    std::vector<Label> labels;
    Label l;
    if (std::isfinite(lo) && tickLabel(painter, lo, qvAxisTicks::formatValue(lo, 0.0, units), l))
        labels.push_back(l);
    if (std::isfinite(hi) && hi != lo) {
        Label top;
        if (tickLabel(painter, hi, qvAxisTicks::formatValue(hi, 0.0, units), top)) {
            // Values between the ends at the smallest step whose labels keep
            // clear of each other and of the ends'.
            const double low = std::fmin(lo, hi), high = std::fmax(lo, hi);
            // Starts at a nice step near a tenth of the range; each failed try moves to
            // qvAxisTicks::nextStep, for up to 64 tries.
            double step = qvAxisTicks::niceStep((high - low) / 10.0);
            std::vector<double> between;
            std::vector<Label> inner;
            for (int tries = 0; tries < 64; ++tries, step = qvAxisTicks::nextStep(step)) {
                between.clear();
                inner.clear();
                for (double v : qvAxisTicks::multiples(low, high, step, 100)) {
                    // Multiples within 1e-9 of a step from either end duplicate the end ticks and
                    // are left out.
                    if (std::fabs(v - low) < 1e-9 * step || std::fabs(v - high) < 1e-9 * step)
                        continue;
                    Label m;
                    if (tickLabel(painter, v, qvAxisTicks::formatValue(v, step, units), m)) {
                        between.push_back(v);
                        inner.push_back(m);
                    }
                }
                // The end labels are ordered by value so that the crowding test compares
                // neighbours along the ramp.
                std::vector<Label> all;
                all.push_back(lo < hi ? labels.front() : top);
                all.insert(all.end(), inner.begin(), inner.end());
                all.push_back(lo < hi ? top : labels.front());
                // Without a font nothing can overlap, so the first step is kept.
                if (!painter.hasFont() || !crowded(painter, all, LABEL_GAP))
                    break;
                // This is reached only when a try was crowded. If all 64 tries are crowded, the
                // cleared lists leave just the end ticks.
                between.clear();
                inner.clear();
            }
            values.insert(values.end(), between.begin(), between.end());
            labels.insert(labels.end(), inner.begin(), inner.end());
            labels.push_back(top);
        }
        values.push_back(hi);
    }

    // Four segments frame the ramp; each tick then adds a segment from the ramp's right edge to
    // tickEnd.
    std::vector<SbVec3f> segments = {SbVec3f(0, 0, 0), SbVec3f(w, 0, 0), SbVec3f(w, 0, 0),
                                     SbVec3f(w, h, 0), SbVec3f(w, h, 0), SbVec3f(0, h, 0),
                                     SbVec3f(0, h, 0), SbVec3f(0, 0, 0)};
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        const SbVec3f end = tickEnd(v);
        segments.emplace_back(w, end[1], 0);
        segments.push_back(end);
    }
    const std::string text = heading(label.getValue().getString(), units);
    if (!text.empty()) {
        Label t;
        t.text = text;
        const SbVec3f top(w / 2, h, 0);
        // The title sits above the top centre, half a line plus TITLE_SPACE pixels away, so its
        // nearer edge clears the frame.
        const float space = painter.lineHeight() / 2.0f + TITLE_SPACE;
        if (labelBeyond(painter, top, top + SbVec3f(0, std::fmax(std::fabs(h), 1e-4f), 0), space, t))
            labels.push_back(t);
    }
    drawSegments(segments, points);
    drawLabels(painter, labels, color, alpha);
}

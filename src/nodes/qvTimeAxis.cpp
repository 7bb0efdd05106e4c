/*
 * Draws a horizontal time ruler whose origin is the current time: it runs from minus past to plus
 * future seconds along x, with a taller tick at the origin for now. window reads the two fields
 * and clamps them, and getOutline turns them into the bounding rectangle. drawAxis projects the
 * ruler's ends to pixels and lets chooseStep pick a label step that keeps neighbouring labels
 * apart. It then builds tick segments and labels for every multiple of that step and hands them to
 * drawSegments and drawLabels. The current time comes from qvTimeElement, which initClass enables
 * for render, bounding box, pick and callback actions.
 */
#include <nodes/qvTimeAxis.h>

#include <elements/qvTimeElement.h>
#include <misc/qvAxisTicks.h>
#include <nodes/qvWindowFields.h>
#include <qvDebug.h>

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>

#include <cmath>
#include <vector>

SO_NODE_SOURCE(qvTimeAxis);

// Text of the label drawn at the top of the now tick.
const char *const qvTimeAxis::nowLabel = "now";

namespace {

// The current time's tick reaches this many tick lengths above the
// baseline.
const float NOW_RISE = 1.5f;
// Pixels between a tick's end and its label, and at least between labels.
const float LABEL_SPACE = 3.0f;
// Passed to chooseStep as its gap argument.
const float LABEL_GAP = 10.0f;

} // namespace

void qvTimeAxis::initClass()
{
    // A second call finds the type already registered and does not register it again.
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvTimeAxis, qvAxisShape, "qvAxisShape");
    // Enabled so the state of each of these traversals carries the time element that drawAxis
    // reads.
    SO_ENABLE(SoGLRenderAction, qvTimeElement);
    SO_ENABLE(SoGetBoundingBoxAction, qvTimeElement);
    SO_ENABLE(SoRayPickAction, qvTimeElement);
    SO_ENABLE(SoCallbackAction, qvTimeElement);
}

qvTimeAxis::qvTimeAxis()
{
    SO_NODE_CONSTRUCTOR(qvTimeAxis);
    SO_NODE_ADD_FIELD(past, (0.0));
    SO_NODE_ADD_FIELD(future, (0.0));
    SO_NODE_ADD_FIELD(tickLength, (0.08f));
    qvConnectWindowFields(past, future);
}

qvTimeAxis::~qvTimeAxis() {}

// Starts from the step at which a single digit plus gap fits, and advances with nextStep up to 64
// times. It returns the first step at which every pair of neighbouring labels between from and to
// keeps gap pixels between them, or 0 when none fits. Input that is not usable returns 0 at once:
// a scale that is not positive, a non-finite value, or to before from.
double qvTimeAxis::chooseStep(double pixelsPerSecond, double from, double to,
                              const std::function<double(const std::string &)> &extent,
                              double gap)
{
    if (!(pixelsPerSecond > 0.0) || !std::isfinite(pixelsPerSecond) || !std::isfinite(from) ||
        !std::isfinite(to) || to < from)
        return 0.0;
    // Smallest step worth trying, in seconds. For example, a digit 8 px wide, a gap of 10 and 50
    // px a second give niceStep of 0.36 s.
    double step = qvAxisTicks::niceStep((extent("0") + gap) / pixelsPerSecond);
    for (int tries = 0; tries < 64; ++tries, step = qvAxisTicks::nextStep(step)) {
        const std::vector<double> times = qvAxisTicks::multiples(from, to, step, 2000);
        // When the range is shorter than one step, an empty list is accepted as fitting, with no
        // labels to check.
        if (times.empty() && to - from >= step)
            continue; // too many to lay out
        bool fits = true;
        double previous = 0.0;
        for (size_t i = 0; i < times.size() && fits; ++i) {
            const double width = extent(qvAxisTicks::formatTime(times[i], step));
            // Label centres lie one step apart, so they clear each other only if that distance
            // exceeds half of each width plus the gap. For example, at 40 px a second with a step
            // of 1 s and widths of 30 and 34, 40 < 32 + 10 = 42, so this step fails and the next
            // one is tried.
            if (i > 0 && step * pixelsPerSecond < (previous + width) / 2.0 + gap)
                fits = false;
            previous = width;
        }
        if (fits)
            return step;
    }
    return 0.0;
}

// NaN also fails the >= test, so both NaN and negative values are drawn as 0, with a warning on
// every call.
void qvTimeAxis::window(double &pastSeconds, double &futureSeconds) const
{
    pastSeconds = past.getValue().getValue();
    futureSeconds = future.getValue().getValue();
    if (!(pastSeconds >= 0.0)) {
        QV_WARNING("qvTimeAxis: past is " << pastSeconds << "; drawn as 0");
        pastSeconds = 0.0;
    }
    if (!(futureSeconds >= 0.0)) {
        QV_WARNING("qvTimeAxis: future is " << futureSeconds << "; drawn as 0");
        futureSeconds = 0.0;
    }
}

// The rectangle spans -past to future in x. In y it spans the lower and higher of the label-side
// tick end (-tick) and the top of the now tick (1.5 tick), and 0 is always included. For a tick of
// 0.08 that gives y from -0.08 to 0.12; for a tick of -0.08 it gives -0.12 to 0.08.
SbBool qvTimeAxis::getOutline(SoState *, SbVec3f corners[4])
{
    double p, f;
    window(p, f);
    const float tick = tickLength.getValue();
    const float low = std::fmin(-tick, NOW_RISE * tick);
    const float high = std::fmax(0.0f, std::fmax(-tick, NOW_RISE * tick));
    corners[0].setValue((float)-p, low, 0);
    corners[1].setValue((float)f, low, 0);
    corners[2].setValue((float)f, high, 0);
    corners[3].setValue((float)-p, high, 0);
    return TRUE;
}

void qvTimeAxis::drawAxis(SoState *state, qvLabelPainter &painter, const SbColor &color,
                          float alpha, SbBool points)
{
    double p, f;
    window(p, f);
    const double now = qvTimeElement::getSecondsIfEnabled(state);
    // A non-finite tick length draws flat ticks rather than passing NaN to the geometry.
    const float tick = std::isfinite(tickLength.getValue()) ? tickLength.getValue() : 0.0f;
    const float down = tick >= 0.0f ? -1.0f : 1.0f; // the side labels go to

    // Points are taken in pairs as segments: the baseline, then the now tick from -tick up to 1.5
    // tick.
    std::vector<SbVec3f> segments = {SbVec3f((float)-p, 0, 0), SbVec3f((float)f, 0, 0),
                                     SbVec3f(0, -tick, 0), SbVec3f(0, NOW_RISE * tick, 0)};
    std::vector<Label> labels;

    // Pixels a second along the ruler, and the share of a label's width
    // and height that lies along it.
    SbVec3f left, right;
    const double span = p + f;
    // With a zero span the right end is taken at x = 1, so projection still gives a ruler
    // direction and length.
    const SbVec3f leftEnd((float)-p, 0, 0), rightEnd(span > 0 ? (float)f : 1.0f, 0, 0);
    double step = 0.0;
    if (painter.project(leftEnd, left) && painter.project(rightEnd, right)) {
        const double dx = right[0] - left[0], dy = right[1] - left[1];
        const double length = std::hypot(dx, dy);
        // With a zero span p is 0, so the divisor is 1 and the length measured is that of one
        // unit.
        const double pixelsPerSecond = length / (span > 0 ? span : 1.0 + p);
        // These are the shares of a label's width and height that lie along the ruler on screen. A
        // horizontal ruler gives 1 and 0; a vertical one counts only the label height.
        const double alongX = length > 0 ? std::fabs(dx) / length : 1.0;
        const double alongY = length > 0 ? std::fabs(dy) / length : 0.0;
        const bool font = painter.hasFont();
        // Without a font every label counts as twice the painter size, whatever its text.
        const double fallback = 2.0 * painter.getSize();
        auto extent = [&](const std::string &text) {
            if (!font)
                return fallback;
            const std::pair<int, int> box = painter.measure(text);
            return alongX * box.first + alongY * box.second;
        };
        // A zero span, or a failed projection, leaves step at 0.
        if (span > 0)
            step = chooseStep(pixelsPerSecond, now - p, now + f, extent, LABEL_GAP);
    }
    // At least 1e-4, so a zero tick length still gives a direction for placing labels.
    const float reach = std::fmax(std::fabs(tick), 1e-4f);
    // Tick times are multiples of step within the visible window, capped at 2000, and drawn
    // relative to now.
    for (double t : qvAxisTicks::multiples(now - p, now + f, step, 2000)) {
        const float x = (float)(t - now);
        segments.emplace_back(x, 0.0f, 0.0f);
        segments.emplace_back(x, -tick, 0.0f);
        Label label;
        label.text = qvAxisTicks::formatTime(t, step);
        // Only labels that labelBeyond reports as placed are kept.
        if (labelBeyond(painter, SbVec3f(x, -tick, 0), SbVec3f(x, -tick + down * reach, 0),
                        LABEL_SPACE, label))
            labels.push_back(label);
    }
    Label nowMark;
    nowMark.text = nowLabel;
    const SbVec3f top(0, NOW_RISE * tick, 0);
    // The now label points the opposite way from the tick labels, beyond the top of the now tick.
    if (labelBeyond(painter, top, SbVec3f(0, NOW_RISE * tick - down * reach, 0), LABEL_SPACE,
                    nowMark))
        labels.push_back(nowMark);

    drawSegments(segments, points);
    drawLabels(painter, labels, color, alpha);
}

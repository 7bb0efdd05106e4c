#include <nodes/qvLine.h>

#include <elements/qvData1Element.h>
#include <elements/qvTimeElement.h>
#include <nodes/qvData1NFloat.h>
#include <nodes/qvData1RFloat.h>
#include <nodes/qvWindowFields.h>
#include <qvDebug.h>

#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoDrawStyleElement.h>
#include <Inventor/elements/SoGLLazyElement.h>
#include <Inventor/elements/SoLinePatternElement.h>
#include <Inventor/elements/SoLineWidthElement.h>
#include <Inventor/elements/SoMaterialBindingElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoProjectionMatrixElement.h>
#include <Inventor/elements/SoViewingMatrixElement.h>
#include <Inventor/elements/SoViewportRegionElement.h>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

SO_NODE_SOURCE(qvLine);

namespace {

// Current time in float seconds; 0 where the action carries no time.
float currentSeconds(SoState *state)
{
    return (float)qvTimeElement::getSecondsIfEnabled(state);
}

float seconds(const SoSFTime &field)
{
    return (float)field.getValue().getValue();
}

bool columnSpansOn = true;

// Places of the samples of the drawn stretch [from, to), as x relative
// to the current time.
struct SamplePlaces {
    const float *values = nullptr;
    const float *times = nullptr; // own times of a non-regular series
    double first = 0, step = 0;   // regular: sample i at first + i * step
    double time = 0;
    int from = 0, to = 0;

    double x(int i) const
    {
        return times != nullptr ? (double)times[i] - time : first + (double)i * step;
    }
    // First sample of the stretch at or right of at; to where there is none.
    int firstFrom(double at) const
    {
        if (times != nullptr) {
            const double t = time;
            const float *p = std::lower_bound(times + from, times + to, at,
                                              [t](float s, double a) { return (double)s - t < a; });
            return (int)(p - times);
        }
        const double q = std::ceil((at - first) / step);
        if (!(q > from))
            return from;
        return q < to ? (int)q : to;
    }
    // Value where the line from sample i - 1 to sample i passes at; false
    // where either sample lies outside the stretch.
    bool valueBetween(int i, double at, float &v) const
    {
        if (i <= from || i >= to)
            return false;
        const double xa = x(i - 1), xb = x(i);
        double f = xb > xa ? (at - xa) / (xb - xa) : 1.0;
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        v = (float)(values[i - 1] + (values[i] - values[i - 1]) * f);
        return std::isfinite(v);
    }
};

// Window place of the point (x, y, 0) under the current matrices and
// viewport; false behind the eye or where it has no finite place.
struct WindowPlace {
    SbMatrix toClip;
    double origin[2] = {0, 0}, size[2] = {0, 0};

    bool at(double x, double y, double &wx, double &wy) const
    {
        const double cx = x * toClip[0][0] + y * toClip[1][0] + toClip[3][0];
        const double cy = x * toClip[0][1] + y * toClip[1][1] + toClip[3][1];
        const double cw = x * toClip[0][3] + y * toClip[1][3] + toClip[3][3];
        if (!(cw > 0))
            return false;
        wx = origin[0] + (cx / cw + 1.0) * 0.5 * size[0];
        wy = origin[1] + (cy / cw + 1.0) * 0.5 * size[1];
        return std::isfinite(wx) && std::isfinite(wy);
    }
};

} // namespace

void qvLine::setColumnSpans(SbBool on) { columnSpansOn = on; }

SbBool qvLine::getColumnSpans() { return columnSpansOn; }

void qvLine::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvLine, SoVertexShape, "VertexShape");
    SO_ENABLE(SoGLRenderAction, qvData1Element);
    SO_ENABLE(SoGetBoundingBoxAction, qvData1Element);
    SO_ENABLE(SoRayPickAction, qvData1Element);
    SO_ENABLE(SoGLRenderAction, qvTimeElement);
    SO_ENABLE(SoGetBoundingBoxAction, qvTimeElement);
    SO_ENABLE(SoRayPickAction, qvTimeElement);
    // Callback actions reach the primitives too.
    SO_ENABLE(SoCallbackAction, qvData1Element);
    SO_ENABLE(SoCallbackAction, qvTimeElement);
}

qvLine::qvLine()
{
    SO_NODE_CONSTRUCTOR(qvLine);
    SO_NODE_ADD_FIELD(past, (0.0));
    SO_NODE_ADD_FIELD(future, (0.0));
    SO_NODE_ADD_FIELD(complexity, (1.0f));
    qvConnectWindowFields(past, future, complexity);
}

qvLine::~qvLine() {}

SbBool qvLine::affectsState() const { return FALSE; }

void qvLine::_computeIndices(float time, float pastTime, float futureTime,
                             const qvDataBase *node, int &startIdx, int &endIdx)
{
    const int n = node->getNum();
    const int last = n > 0 ? n - 1 : 0;

    if (pastTime < 0 || time <= pastTime) {
        startIdx = 0;
    } else {
        const float from = time - pastTime;
        startIdx = node->getIndex(from, 0);
        // Outside the series: before its start the window begins at the
        // first sample, after its end it holds nothing.
        if (startIdx < 0)
            startIdx = from < node->getTimeMin() ? 0 : last;
    }

    if (futureTime < 0 || node->getTimeMax() < time + futureTime) {
        QV_WARNING("_computeIndices:  bounding endIdx");
        endIdx = n - 1;
    } else {
        endIdx = node->getIndex(time + futureTime, 0);
    }

    if (startIdx > last)
        startIdx = last;
    if (endIdx > last)
        endIdx = last;
    if (endIdx < 0)
        endIdx = 0;
}

void qvLine::drawVertices(unsigned glMode, int count)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glDrawArrays(glMode, 0, count);
    glPopClientAttrib();
}

void qvLine::GLRenderRegular(const qvData1RFloat *node, unsigned glMode,
                             float time, int startIdx, int endIdx)
{
    const int n = node->data.getNum();
    if (endIdx > n)
        endIdx = n;
    if (startIdx < 0)
        startIdx = 0;
    glNormal3b(0, 0, 100);
    if (startIdx >= endIdx)
        return;
    const float start = node->startTime.getValue();
    const float step = node->interval.getValue();
    const float *values = node->data.getValues(0);
    const int count = endIdx - startIdx;
    vertices.resize((size_t)count * 2);
    float *v = vertices.data();
    for (int i = startIdx; i < endIdx; ++i) {
        *v++ = start + (float)i * step - time;
        *v++ = values[i];
    }
    drawVertices(glMode, count);
}

void qvLine::GLRenderNonregular(const qvData1NFloat *node, unsigned glMode,
                                float time, int startIdx, int endIdx)
{
    const int n = node->data.getNum() < node->time.getNum()
                      ? node->data.getNum() : node->time.getNum();
    if (endIdx > n)
        endIdx = n;
    if (startIdx < 0)
        startIdx = 0;
    if (startIdx >= endIdx)
        return;
    const float *times = node->time.getValues(0);
    const float *values = node->data.getValues(0);
    const int count = endIdx - startIdx;
    vertices.resize((size_t)count * 2);
    float *v = vertices.data();
    for (int i = startIdx; i < endIdx; ++i) {
        *v++ = times[i] - time;
        *v++ = values[i];
    }
    drawVertices(glMode, count);
}

SbBool qvLine::drawColumnSpans(SoState *state, const qvData1Base *node, float time,
                               int startIdx, int endIdx)
{
    // Wide, dashed or smoothed lines are drawn as they are.
    const float lineWidth = SoLineWidthElement::get(state);
    if (lineWidth > 1 || SoLinePatternElement::get(state) != 0xffff || glIsEnabled(GL_LINE_SMOOTH))
        return FALSE;
    SamplePlaces places;
    places.time = time;
    if (node->isOfType(qvData1RFloat::getClassTypeId())) {
        const qvData1RFloat *regular = (const qvData1RFloat *)node;
        endIdx = std::min(endIdx, regular->data.getNum());
        places.values = regular->data.getValues(0);
        places.first = (double)regular->startTime.getValue() - time;
        places.step = regular->interval.getValue();
        if (!(places.step > 0) || !std::isfinite(places.first))
            return FALSE;
    } else if (node->isOfType(qvData1NFloat::getClassTypeId())) {
        const qvData1NFloat *nonregular = (const qvData1NFloat *)node;
        endIdx = std::min(endIdx, std::min(nonregular->data.getNum(), nonregular->time.getNum()));
        places.values = nonregular->data.getValues(0);
        places.times = nonregular->time.getValues(0);
    } else {
        return FALSE;
    }
    places.from = std::max(startIdx, 0);
    places.to = endIdx;
    if (places.to - places.from < 3)
        return FALSE;
    const double x0 = places.x(places.from), x1 = places.x(places.to - 1);
    float lo = 0, hi = 0;
    if (!(x1 > x0) || !std::isfinite(x1 - x0) ||
        !node->getValueRange(places.from, places.to, lo, hi))
        return FALSE;

    // The line must run across the window: window x a function of x
    // alone and an even one, window y one of y alone, over the stretch's
    // rectangle.
    WindowPlace win;
    win.toClip = SoModelMatrixElement::get(state);
    win.toClip.multRight(SoViewingMatrixElement::get(state));
    win.toClip.multRight(SoProjectionMatrixElement::get(state));
    const SbViewportRegion &viewport = SoViewportRegionElement::get(state);
    for (int k = 0; k < 2; ++k) {
        win.origin[k] = viewport.getViewportOriginPixels()[k];
        win.size[k] = viewport.getViewportSizePixels()[k];
    }
    const double kSlack = 0.1; // pixels
    double a0, a1, b0, b1, am, ya0, ya1, yb0, yb1, yam;
    if (!win.at(x0, lo, a0, ya0) || !win.at(x0, hi, b0, yb0) || !win.at(x1, lo, a1, ya1) ||
        !win.at(x1, hi, b1, yb1) || !win.at((x0 + x1) / 2, lo, am, yam) ||
        std::fabs(a0 - b0) > kSlack || std::fabs(a1 - b1) > kSlack ||
        std::fabs(am - (a0 + a1) / 2) > kSlack)
        return FALSE;
    const double ax = (a1 - a0) / (x1 - x0), bx = a0 - ax * x0;
    if (!(std::fabs(ax) > 0) || !std::isfinite(ax) || !std::isfinite(bx))
        return FALSE;
    // A rise of less than half a pixel a column, and a value that moves
    // the line up or down the window.
    if (std::fabs(ya1 - ya0) > 0.5 * std::fabs(a1 - a0))
        return FALSE;
    double pixelY = 0; // a pixel's height in values
    if (hi > lo)
        pixelY = (hi - lo) / std::fabs(yb0 - ya0);
    else if (win.at(x0, lo + 1, b0, yb0))
        pixelY = 1 / std::fabs(yb0 - ya0);
    if (!(pixelY > 0) || !std::isfinite(pixelY))
        return FALSE;

    // Columns of the stretch in the viewport, and one beyond either side.
    const double margin = 1;
    const double firstColumn = std::floor(std::max(std::min(a0, a1), win.origin[0] - margin));
    const double lastColumn =
        std::floor(std::min(std::max(a0, a1), win.origin[0] + win.size[0] - 1 + margin));
    if (lastColumn < firstColumn)
        return TRUE; // out of sight
    const int cells = (int)(lastColumn - firstColumn) + 1;
    // Column borders in x, rising.
    std::vector<double> borders((size_t)cells + 1);
    for (int j = 0; j <= cells; ++j) {
        const double column = ax > 0 ? firstColumn + j : lastColumn + 1 - j;
        borders[(size_t)j] = (column - bx) / ax;
    }
    const int firstSample = places.firstFrom(borders.front());
    if (places.firstFrom(borders.back()) - firstSample <= 2 * cells)
        return FALSE;

    // Per column the range from the smallest to the largest value the
    // whole line has there: its samples and where it crosses the column's
    // borders (on the segment between the samples either side). The
    // columns in between are filled as one band whose edges pass through
    // each column's ends at the column's middle, half a pixel beyond, so
    // that it covers the column's pixels from the lowest to the highest.
    // In the columns where the line begins or ends, a short line runs
    // from its first sample (or the border) up and down the span to the
    // border (or its last sample): it lights the pixels the whole line's
    // first and last stretch light there.
    vertices.clear();
    const bool upward = yb0 >= ya0;
    const float pad = (float)(pixelY / 2);
    std::vector<float> ends;
    std::vector<std::pair<int, int>> bands; // first vertex and count
    auto closeBand = [&](double border) {
        if (bands.empty() || bands.back().second >= 0)
            return;
        const size_t at = vertices.size();
        vertices.insert(vertices.end(), {(float)border, vertices[at - 3], (float)border, vertices[at - 1]});
        bands.back().second = (int)(vertices.size() / 2) - bands.back().first;
    };
    int cellFrom = firstSample;
    float left = 0;
    bool hasLeft = places.valueBetween(cellFrom, borders[0], left);
    for (int j = 0; j < cells; ++j) {
        const int cellTo = places.firstFrom(borders[(size_t)j + 1]);
        float right = 0;
        const bool hasRight = places.valueBetween(cellTo, borders[(size_t)j + 1], right);
        float spanLo = std::numeric_limits<float>::infinity(), spanHi = -spanLo;
        if (cellFrom < cellTo)
            node->getValueRange(cellFrom, cellTo, spanLo, spanHi);
        if (hasLeft) {
            spanLo = std::min(spanLo, left);
            spanHi = std::max(spanHi, left);
        }
        if (hasRight) {
            spanLo = std::min(spanLo, right);
            spanHi = std::max(spanHi, right);
        }
        if (!(spanLo <= spanHi && hasLeft && hasRight))
            closeBand(borders[(size_t)j]);
        if (!(spanLo <= spanHi)) {
            // No sample, or none that is a number.
        } else if (hasLeft && hasRight) {
            if (bands.empty() || bands.back().second >= 0) {
                bands.emplace_back((int)(vertices.size() / 2), -1);
                vertices.insert(vertices.end(), {(float)borders[(size_t)j], spanLo - pad,
                                                 (float)borders[(size_t)j], spanHi + pad});
            }
            const float middle = (float)((borders[(size_t)j] + borders[(size_t)j + 1]) / 2);
            vertices.insert(vertices.end(), {middle, spanLo - pad, middle, spanHi + pad});
            if (j + 1 == cells)
                closeBand(borders[(size_t)j + 1]);
        } else if (cellFrom < cellTo) {
            const float xIn = (float)(hasLeft ? borders[(size_t)j] : places.x(cellFrom));
            float vIn = hasLeft ? left : places.values[cellFrom];
            const float xOut = (float)(hasRight ? borders[(size_t)j + 1] : places.x(cellTo - 1));
            float vOut = hasRight ? right : places.values[cellTo - 1];
            if (!std::isfinite(vIn))
                vIn = spanLo;
            if (!std::isfinite(vOut))
                vOut = spanHi;
            const float middle = (xIn + xOut) / 2;
            const bool lowFirst = std::fabs(vIn - spanLo) <= std::fabs(vIn - spanHi);
            ends.insert(ends.end(), {xIn, vIn, middle, lowFirst ? spanLo : spanHi, middle,
                                     lowFirst ? spanHi : spanLo, xOut, vOut});
        }
        cellFrom = cellTo;
        hasLeft = hasRight;
        left = right;
    }
    if (places.times == nullptr)
        glNormal3b(0, 0, 100);
    if (!bands.empty()) {
        // Filled whatever the draw style and shape hints say, its front
        // toward the eye as the line's would be.
        glPushAttrib(GL_POLYGON_BIT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_CULL_FACE);
        glDisable(GL_POLYGON_STIPPLE);
        glDisable(GL_POLYGON_SMOOTH);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glFrontFace((ax > 0) == upward ? GL_CW : GL_CCW);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices.data());
        for (const std::pair<int, int> &band : bands)
            glDrawArrays(GL_TRIANGLE_STRIP, band.first, band.second);
        glPopClientAttrib();
        glPopAttrib();
    }
    for (size_t at = 0; at < ends.size(); at += 8) {
        vertices.assign(ends.begin() + at, ends.begin() + at + 8);
        drawVertices(GL_LINE_STRIP, 4);
    }
    return TRUE;
}

void qvLine::GLRender(SoGLRenderAction *action)
{
    if (action == nullptr) {
        QV_REPORT_CHECK("action");
        return;
    }
    if (!shouldGLRender(action))
        return;
    SoState *state = action->getState();

    const int binding = SoMaterialBindingElement::get(state);
    const bool perPart = binding == SoMaterialBindingElement::PER_PART ||
                         binding == SoMaterialBindingElement::PER_PART_INDEXED;

    SoGLLazyElement::sendAllMaterial(state);

    const int style = SoDrawStyleElement::get(state);
    const unsigned glMode =
        (style == SoDrawStyleElement::POINTS || style == SoDrawStyleElement::INVISIBLE)
            ? GL_POINTS : GL_LINE_STRIP;

    // The second diffuse colour, where the material has one.
    SoGLLazyElement *lazy = SoGLLazyElement::getInstance(state);
    const bool sentSecond = perPart && lazy->getNumDiffuse() > 1;
    if (sentSecond)
        lazy->sendDiffuseByIndex(1);

    const SoType qvDataNodeType = qvData1Element::getType(state);
    const qvDataBase *qvDataNode = qvData1Element::getPtr(state, this);
    if (qvDataNode == nullptr) {
        QV_REPORT_CHECK("qvDataNode = (qvDataBase*) qvData1Element::getPtr(state, this)");
    } else {
        const float time = currentSeconds(state);
        int startIdx = 0, endIdx = 0;
        _computeIndices(time, seconds(past), seconds(future), qvDataNode,
                        startIdx, endIdx);
        const bool spans = columnSpansOn && glMode == GL_LINE_STRIP;
        if (qvDataNode->isRegularSampled()) {
            // The fields drawn are those of the regular storage class.
            if (QV_REPORT_ASSERT(qvDataNodeType.isDerivedFrom(qvData1Base::getClassTypeId())) &&
                QV_REPORT_ASSERT(qvDataNode->isOfType(qvData1RFloat::getClassTypeId()))) {
                const qvData1RFloat *series = (const qvData1RFloat *)qvDataNode;
                if (!(spans && drawColumnSpans(state, series, time, startIdx, endIdx)))
                    GLRenderRegular(series, glMode, time, startIdx, endIdx);
            }
        } else {
            if (QV_REPORT_ASSERT(qvDataNodeType == qvData1NFloat::getClassTypeId() || qvDataNodeType.isDerivedFrom(qvData1NFloat::getClassTypeId())) &&
                QV_REPORT_ASSERT(qvDataNode->isOfType(qvData1NFloat::getClassTypeId()))) {
                const qvData1NFloat *series = (const qvData1NFloat *)qvDataNode;
                if (!(spans && drawColumnSpans(state, series, time, startIdx, endIdx)))
                    GLRenderNonregular(series, glMode, time, startIdx, endIdx);
            }
        }
    }

    if (sentSecond)
        lazy->reset(state, SoLazyElement::DIFFUSE_MASK);
}

SbBool qvLine::computeWindowBox(SoAction *action, SbBox3f &box, SbVec3f &center)
{
    box.makeEmpty();
    center.setValue(0, 0, 0);
    if (action == nullptr) {
        QV_REPORT_CHECK("action");
        return FALSE;
    }
    SoState *state = action->getState();
    if (state == nullptr) {
        QV_REPORT_CHECK("state");
        return FALSE;
    }
    const float time = currentSeconds(state);
    center.setValue(time, 0, 0);
    const qvDataBase *qvDataNode = qvData1Element::getPtr(state, this);
    if (qvDataNode == nullptr) {
        QV_REPORT_CHECK("qvDataNode");
        return FALSE;
    }
    if (qvDataNode->getNum() <= 0)
        return FALSE;
    // A window wholly before or after the series bounds nothing.
    if (!qvWindowMeetsSeries(time, seconds(past), seconds(future), qvDataNode))
        return FALSE;
    int startIdx = 0, endIdx = 0;
    _computeIndices(time, seconds(past), seconds(future), qvDataNode, startIdx,
                    endIdx);
    float min = 0.0f, max = 0.0f;
    if (qvDataNode->isOfType(qvData1Base::getClassTypeId()))
        ((const qvData1Base *)qvDataNode)->getValueMinMax(min, max);
    float x0 = qvDataNode->getTime(startIdx) - time;
    float x1 = qvDataNode->getTime(endIdx) - time;
    if (x1 < x0) {
        float swap = x0;
        x0 = x1;
        x1 = swap;
    }
    box.setBounds(x0, min, 0, x1, max, 0);
    return TRUE;
}

void qvLine::computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center)
{
    computeWindowBox(action, box, center);
}

void qvLine::generatePrimitives(SoAction *action)
{
    SbBox3f box;
    SbVec3f center;
    if (!computeWindowBox(action, box, center))
        return;
    const SbVec3f &lo = box.getMin(), &hi = box.getMax();
    const SbVec3f corners[6] = {
        SbVec3f(lo[0], lo[1], 0), SbVec3f(lo[0], hi[1], 0), SbVec3f(hi[0], lo[1], 0),
        SbVec3f(lo[0], hi[1], 0), SbVec3f(hi[0], hi[1], 0), SbVec3f(hi[0], lo[1], 0)};
    SoPrimitiveVertex pv;
    pv.setNormal(SbVec3f(0, 0, 1));
    beginShape(action, TRIANGLES);
    for (const SbVec3f &p : corners) {
        pv.setPoint(p);
        shapeVertex(&pv);
    }
    endShape();
}

/*
 * Draws a labelled axis-like shape in OpenGL and gives Inventor a flat quad for its bounding box
 * and primitives. GLRender sets up colour, blending and draw style, then hands drawing to the
 * subclass's drawAxis. drawAxis can call the shared helpers here: line segments, label placement
 * beside a projected direction, a crowding test and a heading string. computeBBox and
 * generatePrimitives both rely on the subclass's getOutline, which fills four corners in order
 * around the quad.
 */
#include <nodes/qvAxisShape.h>

#include <qvDebug.h>

#include <Inventor/SbBox.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoDrawStyleElement.h>
#include <Inventor/elements/SoGLLazyElement.h>

#include <GL/gl.h>

#include <cmath>

SO_NODE_ABSTRACT_SOURCE(qvAxisShape);

// Repeat calls return at once when the type id is already valid, so the class is registered only
// once.
void qvAxisShape::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_ABSTRACT_CLASS(qvAxisShape, SoShape, "Shape");
}

qvAxisShape::qvAxisShape()
{
    SO_NODE_CONSTRUCTOR(qvAxisShape);
    // fontSize is handed to the label painter on every render.
    SO_NODE_ADD_FIELD(fontSize, (13.0f));
}

qvAxisShape::~qvAxisShape() {}

void qvAxisShape::GLRender(SoGLRenderAction *action)
{
    // A null action is reported and nothing is drawn.
    if (action == nullptr) {
        QV_REPORT_CHECK("action");
        return;
    }
    if (!shouldGLRender(action))
        return;
    SoState *state = action->getState();
    const int style = SoDrawStyleElement::get(state);
    // INVISIBLE draw style skips all drawing; POINTS is passed on to drawAxis.
    if (style == SoDrawStyleElement::INVISIBLE)
        return;
    // Material is sent first so the diffuse colour and transparency read next are the ones in
    // force; for example, transparency 0.25 gives alpha 0.75 and turns blending on.
    SoGLLazyElement::sendAllMaterial(state);
    const SbColor color = SoLazyElement::getDiffuse(state, 0);
    const float alpha = 1.0f - SoLazyElement::getTransparency(state, 0);
    qvLabelPainter painter(state, fontSize.getValue());
    // Everything changed here comes back on the pop, where the lazy
    // element expects it.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT);
    // Lighting, colour material and texturing are turned off so glColor4f sets the drawn colour
    // directly.
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    if (alpha < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(color[0], color[1], color[2], alpha);
    // The last argument is TRUE only for the POINTS style, so drawSegments emits the endpoints as
    // points instead of lines.
    drawAxis(state, painter, color, alpha, style == SoDrawStyleElement::POINTS);
    glPopAttrib();
}

void qvAxisShape::drawSegments(const std::vector<SbVec3f> &endpoints, SbBool points)
{
    if (endpoints.empty())
        return;
    // Endpoints are taken in pairs as GL_LINES, so each segment needs two consecutive entries.
    glBegin(points ? GL_POINTS : GL_LINES);
    for (const SbVec3f &p : endpoints)
        glVertex3fv(p.getValue());
    glEnd();
}

bool qvAxisShape::crowded(const qvLabelPainter &painter, const std::vector<Label> &labels,
                          float gap)
{
    // Only labels the painter can place are compared, and each one only against the last placed
    // label, so the list must be in the order the labels appear along the axis.
    bool havePrevious = false;
    qvLabelPainter::Box previous;
    for (const Label &label : labels) {
        qvLabelPainter::Box box;
        if (!painter.place(label.text, label.anchor, label.h, label.v, label.offset, box))
            continue;
        if (havePrevious && box.overlaps(previous, gap))
            return true;
        previous = box;
        havePrevious = true;
    }
    return false;
}

void qvAxisShape::drawLabels(const qvLabelPainter &painter, const std::vector<Label> &labels,
                             const SbColor &color, float alpha)
{
    for (const Label &label : labels)
        painter.draw(label.text, label.anchor, label.h, label.v, label.offset, color, alpha);
}

// Fills the label's anchor, alignment and offset so that the text sits pixels beyond a, on the
// side facing away from b in window space; returns false if either point fails to project.
bool qvAxisShape::labelBeyond(const qvLabelPainter &painter, const SbVec3f &a, const SbVec3f &b,
                              float pixels, Label &label)
{
    SbVec3f wa, wb;
    if (!painter.project(a, wa) || !painter.project(b, wb))
        return false;
    SbVec2f dir(wb[0] - wa[0], wb[1] - wa[1]);
    const float length = std::hypot(dir[0], dir[1]);
    // A projected direction shorter than 1e-3, or one that is not a number, gives no usable
    // direction.
    if (!(length > 1e-3f))
        return false;
    dir /= length;
    label.anchor = a;
    // The alignment is chosen from the unit direction, and the offset is that direction scaled to
    // the requested pixel distance.
    qvLabelPainter::alignAway(dir, label.h, label.v);
    label.offset = dir * pixels;
    return true;
}

// For example, label "Level" with unit "dB" gives "Level (dB)"; if either part is empty, the other
// part is returned alone.
std::string qvAxisShape::heading(const std::string &label, const std::string &unit)
{
    if (unit.empty())
        return label;
    if (label.empty())
        return unit;
    return label + " (" + unit + ")";
}

void qvAxisShape::computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center)
{
    // Without a state or an outline, the box stays empty and the centre stays at the origin.
    box.makeEmpty();
    center.setValue(0, 0, 0);
    if (action == nullptr || action->getState() == nullptr)
        return;
    SbVec3f corners[4];
    if (!getOutline(action->getState(), corners))
        return;
    for (const SbVec3f &p : corners)
        box.extendBy(p);
    center = box.getCenter();
}

void qvAxisShape::generatePrimitives(SoAction *action)
{
    if (action == nullptr || action->getState() == nullptr)
        return;
    SbVec3f c[4];
    if (!getOutline(action->getState(), c))
        return;
    // The normal is the cross product of two edges from corner 0; a degenerate outline falls back
    // to +z.
    SbVec3f normal = (c[1] - c[0]).cross(c[3] - c[0]);
    if (normal.length() > 0.0f)
        normal.normalize();
    else
        normal.setValue(0, 0, 1);
    // The quad is split into two triangles, 0-1-2 and 0-2-3, which share the diagonal from corner
    // 0 to corner 2.
    const SbVec3f triangles[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    SoPrimitiveVertex pv;
    pv.setNormal(normal);
    beginShape(action, TRIANGLES);
    for (const SbVec3f &p : triangles) {
        pv.setPoint(p);
        shapeVertex(&pv);
    }
    endShape();
}

// What the axis shapes share: labels of fontSize pixels, drawing unlit in
// the material's diffuse colour (ticks, lines and labels), nothing under
// the INVISIBLE draw style, and a rectangle that bounds and picks them.
#ifndef QV_AXIS_SHAPE_H
#define QV_AXIS_SHAPE_H

#include <Inventor/SbColor.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/nodes/SoShape.h>

#include <misc/qvLabelPainter.h>

#include <string>
#include <vector>

class qvAxisShape : public SoShape {
    SO_NODE_ABSTRACT_HEADER(qvAxisShape);

  public:
    // Height of the labels in pixels.
    SoSFFloat fontSize;

    static void initClass();

    virtual void GLRender(SoGLRenderAction *action);

  protected:
    qvAxisShape();
    virtual ~qvAxisShape();

    // A label to place: its text at an anchor, moved by offset pixels.
    struct Label {
        std::string text;
        SbVec3f anchor;
        qvLabelPainter::HAlign h;
        qvLabelPainter::VAlign v;
        SbVec2f offset;
    };

    // Corners (in order around) of the rectangle that bounds the shape
    // and takes picks; false where there is none.
    virtual SbBool getOutline(SoState *state, SbVec3f corners[4]) = 0;
    // Draws with lighting off and the colour set; points for the POINTS
    // draw style.
    virtual void drawAxis(SoState *state, qvLabelPainter &painter, const SbColor &color,
                          float alpha, SbBool points) = 0;

    // Segments from endpoints[2k] to endpoints[2k + 1], or their ends as
    // points.
    static void drawSegments(const std::vector<SbVec3f> &endpoints, SbBool points);
    // True when labels next to each other in the list come closer than
    // gap pixels (labels that do not project are left out).
    static bool crowded(const qvLabelPainter &painter, const std::vector<Label> &labels,
                        float gap);
    static void drawLabels(const qvLabelPainter &painter, const std::vector<Label> &labels,
                           const SbColor &color, float alpha);
    // A label at a, set pixels beyond it in the screen direction from a
    // to b (its text left as it is); false where that does not project.
    static bool labelBeyond(const qvLabelPainter &painter, const SbVec3f &a, const SbVec3f &b,
                            float pixels, Label &label);

    // "label (unit)", or the one that is set.
    static std::string heading(const std::string &label, const std::string &unit);

    virtual void computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center);
    // Two triangles over the outline.
    virtual void generatePrimitives(SoAction *action);
};

#endif

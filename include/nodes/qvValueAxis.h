// An axis for values of one quantity (a line's values, a surface's
// frequencies): a line along the local axis X, Y or Z from the position of
// range[0] to that of range[1], ticks tickLength long at nice values
// (1-2-5 steps on a LINEAR scale, 1, 2 and 5 times powers of ten on the
// others), their labels, and a title "label (unit)" beyond the upper end.
// The position of a value v is positionScale times: v on a LINEAR scale,
// and on the others the dim2 position qvData2RNFloatFile gives a frequency
// for the dim2Scaling of the same name, so that the axis lines up with a
// surface read that way. On LOG and PITCH a lower end of 0 or below is
// taken as range[1] / 512. Ticks go -y from an X axis and -x from a Y or
// Z axis. Drawn unlit in the material's diffuse colour.
#ifndef QV_VALUE_AXIS_H
#define QV_VALUE_AXIS_H

#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/fields/SoSFVec2f.h>

#include <nodes/qvAxisShape.h>

#include <string>
#include <vector>

class qvValueAxis : public qvAxisShape {
    SO_NODE_HEADER(qvValueAxis);

  public:
    enum Scale { LINEAR, LOG, PITCH, BARK, ERB };
    enum Axis { X, Y, Z };

    SoSFVec2f range;
    SoSFString label;
    SoSFString unit;
    SoSFEnum scale;
    SoSFEnum axis;
    SoSFFloat tickLength;
    SoSFFloat positionScale;

    static void initClass();
    qvValueAxis();

    // Position of v on a scale, before positionScale.
    static float position(int scale, float v);
    // "label (unit)", or the one that is set.
    std::string title() const;
    // The range drawn, lower end first; false where the scale has nothing
    // to draw of it.
    SbBool drawnRange(double &lo, double &hi) const;

  protected:
    virtual ~qvValueAxis();
    virtual SbBool getOutline(SoState *state, SbVec3f corners[4]);
    virtual void drawAxis(SoState *state, qvLabelPainter &painter, const SbColor &color,
                          float alpha, SbBool points);

  private:
    SbVec3f pointAt(double value) const;
    SbVec3f tickDirection() const;
    // Labelled ticks that keep apart on screen.
    std::vector<double> linearTicks(const qvLabelPainter &painter, double lo, double hi,
                                    double &step) const;
    std::vector<double> scaledTicks(const qvLabelPainter &painter, double lo, double hi) const;
    bool tickLabel(const qvLabelPainter &painter, double value, double step, Label &out) const;
};

#endif

// The colour ramp of qvData2ToPackedColor as a bar size[0] wide and
// size[1] high in the plane z = 0, from the lower left corner at the
// origin: minimum at the bottom, maximum at the top, coloured by the
// engine's own map and unlit, so that its colours are those of the
// surface. Ticks tickLength long to the right carry the end values and a
// few nice values between; the title "label (unit)" stands above. Frame,
// ticks and labels take the material's diffuse colour.
//
// A scene gives minimum and maximum the values it gives the engine (or
// connects them to the engine's inputs).
#ifndef QV_COLOR_LEGEND_H
#define QV_COLOR_LEGEND_H

#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/fields/SoSFVec2f.h>

#include <nodes/qvAxisShape.h>

#include <string>
#include <vector>

class qvColorLegend : public qvAxisShape {
    SO_NODE_HEADER(qvColorLegend);

  public:
    SoSFFloat minimum;
    SoSFFloat maximum;
    SoSFString label;
    SoSFString unit;
    // Width and height of the bar.
    SoSFVec2f size;
    SoSFFloat tickLength;

    static void initClass();
    qvColorLegend();

    // Bands the ramp is drawn with.
    static const int bands = 128;

  protected:
    virtual ~qvColorLegend();
    virtual SbBool getOutline(SoState *state, SbVec3f corners[4]);
    virtual void drawAxis(SoState *state, qvLabelPainter &painter, const SbColor &color,
                          float alpha, SbBool points);

  private:
    SbVec3f tickEnd(double value) const;
    bool tickLabel(const qvLabelPainter &painter, double value, const std::string &text,
                   Label &out) const;
};

#endif

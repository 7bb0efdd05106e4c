// A time ruler for the window around the current time, in the plane z = 0
// of the line's coordinates (x is a time minus the current time): a
// baseline from -past to +future at y = 0, ticks tickLength down from it
// at whole multiples of a 1-2-5 step, labelled with their times ("12",
// "0.5", "1:05"), and a longer tick at x = 0 marked "now". The step is the
// smallest whose labels keep apart on screen. Drawn unlit in the
// material's diffuse colour.
#ifndef QV_TIME_AXIS_H
#define QV_TIME_AXIS_H

#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFTime.h>

#include <nodes/qvAxisShape.h>

#include <functional>
#include <string>

class qvTimeAxis : public qvAxisShape {
    SO_NODE_HEADER(qvTimeAxis);

  public:
    SoSFTime past;
    SoSFTime future;
    // Length of the ticks in scene units, down (-y) from the baseline.
    SoSFFloat tickLength;

    static void initClass();
    // Connects past and future to the global fields "qvPast" and
    // "qvFuture" where they exist.
    qvTimeAxis();

    // The step for ticks at times from to to, drawn pixelsPerSecond
    // apart, whose labels take extent(label) pixels along the ruler and
    // keep gap pixels apart: the smallest 1-2-5 step at which no two
    // neighbouring labels come closer. 0 where no step fits.
    static double chooseStep(double pixelsPerSecond, double from, double to,
                             const std::function<double(const std::string &)> &extent,
                             double gap);
    // The label "now" of the current time's tick.
    static const char *const nowLabel;

  protected:
    virtual ~qvTimeAxis();
    virtual SbBool getOutline(SoState *state, SbVec3f corners[4]);
    virtual void drawAxis(SoState *state, qvLabelPainter &painter, const SbColor &color,
                          float alpha, SbBool points);

  private:
    // past and future in seconds, negative ones as 0 (reported).
    void window(double &pastSeconds, double &futureSeconds) const;
};

#endif

// Abstract series with one value per time step.
#ifndef QV_DATA1_BASE_H
#define QV_DATA1_BASE_H

#include <nodes/qvDataBase.h>
#include <nodes/qvValueSummary.h>

class qvData1Base : public qvDataBase {
    SO_NODE_ABSTRACT_HEADER(qvData1Base);

  public:
    static void initClass();

    virtual SoType getRealClassTypeId() const;
    // Leaves min and max as they are.
    virtual void getValueMinMax(float &min, float &max) const;
    // Extremes of the values of samples from .. to - 1, leaving out values
    // that are no number; false (min and max untouched) when there are
    // none, or the storage class keeps no value array. Answered from a
    // summary of the values built on first use and again after they
    // change, so any stretch costs about the same. Scene thread only, like
    // the fields.
    SbBool getValueRange(int from, int to, float &min, float &max) const;

    virtual void doAction(SoAction *action);
    virtual void GLRender(SoGLRenderAction *action);
    virtual void getBoundingBox(SoGetBoundingBoxAction *action);
    virtual void callback(SoCallbackAction *action);
    virtual void pick(SoPickAction *action);

  protected:
    qvData1Base();
    virtual ~qvData1Base();

    // The values as one array and their number; none by default.
    virtual const float *getValueArray(int &count) const;
    // Range of all values of the array, widened to hold 0.
    void getValueRangeWithZero(float &min, float &max) const;

  private:
    // The summary and what it was built from: the node's id changes
    // with every change of a field.
    mutable qvValueSummary summary;
    mutable const float *summaryValues;
    mutable uint32_t summaryNodeId;
};

#endif

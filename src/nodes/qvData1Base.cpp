/*
 * Shared base for one-dimensional data nodes, where subclasses supply the value array and
 * doAction. The min and max over an index range are answered from a summary that is cached between
 * calls. That cache is rebuilt when the array pointer, its length or the node id changes. The four
 * traversal methods all route to doAction.
 */
#include <nodes/qvData1Base.h>

#include <elements/qvData1Element.h>

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>

SO_NODE_ABSTRACT_SOURCE(qvData1Base);

void qvData1Base::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_ABSTRACT_CLASS(qvData1Base, qvDataBase, "qvDataBase");
    // Enables qvData1Element for render, bounding-box and ray-pick actions so subclasses can set
    // it during traversal.
    SO_ENABLE(SoGLRenderAction, qvData1Element);
    SO_ENABLE(SoGetBoundingBoxAction, qvData1Element);
    SO_ENABLE(SoRayPickAction, qvData1Element);
}

// A null array pointer and node id 0 mark the summary cache as empty until the first range query.
qvData1Base::qvData1Base() : summaryValues(nullptr), summaryNodeId(0)
{
    SO_NODE_CONSTRUCTOR(qvData1Base);
}

qvData1Base::~qvData1Base() {}

SoType qvData1Base::getRealClassTypeId() const { return qvData1Base::getClassTypeId(); }

void qvData1Base::getValueMinMax(float &, float &) const {}

// Returns no values unless a subclass overrides it, which makes every range query fail.
const float *qvData1Base::getValueArray(int &count) const
{
    count = 0;
    return nullptr;
}

SbBool qvData1Base::getValueRange(int from, int to, float &min, float &max) const
{
    int n = 0;
    const float *values = getValueArray(n);
    if (values == nullptr || n <= 0) {
        summary.clear();
        summaryValues = nullptr;
        return FALSE;
    }
    // Inventor changes a node's id when the node changes, so edited values also trigger a rebuild
    // even when the pointer and count stay the same.
    if (values != summaryValues || n != summary.getCount() || getNodeId() != summaryNodeId) {
        summary.build(values, n);
        summaryValues = values;
        summaryNodeId = getNodeId();
    }
    return summary.range(values, from, to, min, max);
}

// The result always spans zero. For example, values from 2 to 5 give min 0 and max 5, and an empty
// array gives 0 and 0.
void qvData1Base::getValueRangeWithZero(float &min, float &max) const
{
    min = 0.0f;
    max = 0.0f;
    int n = 0;
    float lo = 0.0f, hi = 0.0f;
    getValueArray(n);
    if (!getValueRange(0, n, lo, hi))
        return;
    if (lo < min)
        min = lo;
    if (max < hi)
        max = hi;
}

void qvData1Base::doAction(SoAction *) {}

void qvData1Base::GLRender(SoGLRenderAction *action)
{
    // The qualified call runs this class's doAction, which does nothing.
    qvData1Base::doAction((SoAction *)action);
}

void qvData1Base::getBoundingBox(SoGetBoundingBoxAction *action)
{
    doAction((SoAction *)action);
}

void qvData1Base::callback(SoCallbackAction *action)
{
    doAction((SoAction *)action);
}

void qvData1Base::pick(SoPickAction *action)
{
    doAction((SoAction *)action);
}

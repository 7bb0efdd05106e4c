// Current scene time: time, speed, clock stamp and the time node that
// published them. A time node writes the element in place, so its time
// stays in force after the separator that holds it.
#ifndef QV_TIME_ELEMENT_H
#define QV_TIME_ELEMENT_H

#include <Inventor/SbTime.h>
#include <Inventor/elements/SoReplacedElement.h>

#include <qvDebug.h>

class qvTimeElement : public SoReplacedElement {
    SO_ELEMENT_HEADER(qvTimeElement);

  public:
    static void initClass();

    virtual void init(SoState *state);
    virtual void push(SoState *state);
    virtual void pop(SoState *state, const SoElement *prevTopElement);
    virtual SbBool matches(const SoElement *elt) const;
    virtual SoElement *copyMatchInfo() const;
    virtual ~qvTimeElement();
    virtual void setElt(SbTime time, float speed, long long ust, SoNode *node);

    static void set(SoState *state, SbTime time, float speed, long long ust,
                    SoNode *node);

    // Without a time element in the state (an action that does not enable
    // it) the report names "elt" and the time is 0, the speed 0, no node.
    static SbTime getTime(SoState *state)
    {
        const qvTimeElement *e = top(state);
        return e != nullptr ? e->time : SbTime::zero();
    }
    static float getSpeed(SoState *state)
    {
        const qvTimeElement *e = top(state);
        return e != nullptr ? e->speed : 0.0f;
    }
    static long long getUST(SoState *state)
    {
        const qvTimeElement *e = top(state);
        return e != nullptr ? e->ust : 0;
    }
    static SoNode *getNode(SoState *state)
    {
        const qvTimeElement *e = top(state);
        return e != nullptr ? e->node : nullptr;
    }
    // The time as float seconds, the way the readers use it.
    static float getSeconds(SoState *state)
    {
        SbTime t = getTime(state);
        return (float)t.getValue();
    }
    // The time in seconds where the action carries a time element, and
    // 0 without a report where it does not.
    static double getSecondsIfEnabled(SoState *state);

  private:
    // Top of the stack by read access, captured into an open cache; none
    // (reported) when the state has no time element.
    static const qvTimeElement *top(SoState *state);

    SbTime time;
    float speed;
    long long ust;
    SoNode *node;
};

#endif

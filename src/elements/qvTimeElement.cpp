/*
 * Carries a time value, a speed, a long long counter and a node pointer through Inventor traversal
 * as a replaced element. Push copies all four from the element below. Matches compares all four,
 * so a cache made under one time does not match another. Set writes into the element that top
 * returns, changing it in place rather than through a new instance. Top also records the element
 * in the state's open caches.
 */
#include <elements/qvTimeElement.h>

#include <Inventor/misc/SoState.h>

#include <cstdio>

SO_ELEMENT_SOURCE(qvTimeElement);

void qvTimeElement::initClass()
{
    // A second call finds the type already registered and returns.
    if (!getClassTypeId().isBad())
        return;
    SO_ELEMENT_INIT_CLASS(qvTimeElement, SoReplacedElement);
}

qvTimeElement::~qvTimeElement() {}

void qvTimeElement::init(SoState *state)
{
    SoReplacedElement::init(state);
    time = SbTime::zero();
    speed = 0;
    ust = 0;
    node = nullptr;
}

void qvTimeElement::push(SoState *)
{
    const qvTimeElement *below = (const qvTimeElement *)getNextInStack();
    if (below == nullptr) {
        std::fprintf(stderr, "Cannot find a qvTimeElement to push\n");
        return;
    }
    time = below->time;
    speed = below->speed;
    ust = below->ust;
    node = below->node;
}

void qvTimeElement::pop(SoState *, const SoElement *) {}

SbBool qvTimeElement::matches(const SoElement *elt) const
{
    if (elt == nullptr)
        return FALSE;
    const qvTimeElement *o = (const qvTimeElement *)elt;
    // A change in any one of the four values ends a match, including a change of the counter
    // alone.
    return o->time == time && o->speed == speed && o->node == node &&
           o->ust == ust;
}

SoElement *qvTimeElement::copyMatchInfo() const
{
    qvTimeElement *copy = (qvTimeElement *)getTypeId().createInstance();
    copy->time = time;
    copy->speed = speed;
    copy->ust = ust;
    copy->node = node;
    return copy;
}

void qvTimeElement::setElt(SbTime t, float s, long long u, SoNode *n)
{
    time = t;
    speed = s;
    ust = u;
    node = n;
}

void qvTimeElement::set(SoState *state, SbTime t, float s, long long u,
                        SoNode *n)
{
    // A missing state or disabled element silently drops the new values.
    if (state == nullptr || !state->isElementEnabled(classStackIndex))
        return;
    // In place: the top element is written, no instance for this depth.
    const qvTimeElement *elt = top(state);
    if (elt != nullptr)
        ((qvTimeElement *)elt)->setElt(t, s, u, n);
}

const qvTimeElement *qvTimeElement::top(SoState *state)
{
    const qvTimeElement *elt = nullptr;
    if (state != nullptr && state->isElementEnabled(classStackIndex))
        elt = (const qvTimeElement *)state->getConstElement(classStackIndex);
    // When the check on the element fails, callers get null and set writes nothing.
    if (!QV_TRY(elt))
        return nullptr;
    // capture records this element as a dependency of any cache being built, because the caller is
    // about to read it.
    elt->capture(state);
    return elt;
}

double qvTimeElement::getSecondsIfEnabled(SoState *state)
{
    // A disabled element and a null state both give 0.0, which callers can't tell apart from a
    // real time of zero.
    if (state == nullptr || !state->isElementEnabled(getClassStackIndex()))
        return 0.0;
    return getTime(state).getValue();
}

/*
 * Keeps, for each Inventor traversal state, a pointer to a qvDataBase node together with an
 * SoType, as an abstract base element whose subclasses each get a stack of their own. A new depth
 * starts as a copy of the element below it. Writes go through publish, which changes the element
 * at the current depth. Reads go through fetchForReading or fetchType. All three take the stack
 * index as an argument, so each subclass can pass its own index to this one shared implementation.
 */
#include <elements/qvNodeElement.h>

#include <cstdio>

SO_ELEMENT_ABSTRACT_SOURCE(qvNodeElement);

void qvNodeElement::initClass()
{
    // An already registered type returns at once, so repeated initialisation calls register
    // nothing twice.
    if (!getClassTypeId().isBad())
        return;
    SO_ELEMENT_INIT_ABSTRACT_CLASS(qvNodeElement, SoReplacedElement);
    // No stack of its own: every subclass gets a stack index of its own.
    classStackIndex = -1;
}

qvNodeElement::~qvNodeElement() {}

void qvNodeElement::init(SoState *state)
{
    SoReplacedElement::init(state);
    node = nullptr;
    type = SoType::badType();
}

void qvNodeElement::push(SoState *)
{
    // Entering a new depth copies node and type from the element below, so a separator starts from
    // the values outside it until something is published.
    const qvNodeElement *below = (const qvNodeElement *)getNextInStack();
    if (below == nullptr) {
        std::fprintf(stderr, "Cannot find a %s to push\n",
                     getTypeId().getName().getString());
        return;
    }
    node = below->node;
    type = below->type;
}

void qvNodeElement::pop(SoState *, const SoElement *) {}

SbBool qvNodeElement::matches(const SoElement *elt) const
{
    // Only the node pointer is compared: two elements with the same node but different types count
    // as matching for caches.
    return elt != nullptr && ((const qvNodeElement *)elt)->node == node;
}

SoElement *qvNodeElement::copyMatchInfo() const
{
    // createInstance on the runtime type builds the concrete subclass, not the abstract base.
    qvNodeElement *copy = (qvNodeElement *)getTypeId().createInstance();
    copy->node = node;
    copy->type = type;
    return copy;
}

void qvNodeElement::setElt(const qvDataBase *n, SoType t)
{
    node = n;
    type = t;
}

// This only checks its input for null. The node and type are not stored anywhere.
void qvNodeElement::set(SoState *, const qvDataBase *n, SoType)
{
    // The abstract element has no stack to publish into.
    if (n == nullptr)
        QV_WARNING("setDataFloatNode qvData1RFloat *floatNode is NULL!! return!");
}

void qvNodeElement::publish(SoState *state, int stackIndex,
                            const qvDataBase *n, SoType t)
{
    // A null node is rejected before the state is touched, so an earlier published node stays in
    // place.
    if (n == nullptr) {
        QV_WARNING("setDataFloatNode qvData1RFloat *floatNode is NULL!! return!");
        return;
    }
    // With a disabled index nothing is written and no warning is printed. SoState::getElement then
    // gives an element that may be written at the current depth.
    if (state == nullptr || !state->isElementEnabled(stackIndex))
        return;
    qvNodeElement *elt = (qvNodeElement *)state->getElement(stackIndex);
    if (elt != nullptr)
        elt->setElt(n, t);
}

qvNodeElement *qvNodeElement::fetchForReading(SoState *state, int stackIndex,
                                              SoNode *caller)
{
    if (state == nullptr || !state->isElementEnabled(stackIndex))
        return nullptr;
    // With a caller, SoReplacedElement::getElement is used, which also ties the element to that
    // node. Without one, the element is taken straight from the state.
    qvNodeElement *elt =
        caller != nullptr
            ? (qvNodeElement *)SoReplacedElement::getElement(state, stackIndex, caller)
            : (qvNodeElement *)state->getElement(stackIndex);
    if (elt == nullptr)
        QV_WARNING("getPtr: getElement()returned NULL,  END");
    return elt;
}

SoType qvNodeElement::fetchType(SoState *state, int stackIndex)
{
    // A bad type stands for a missing state, a disabled element or an empty stack alike.
    if (state == nullptr || !state->isElementEnabled(stackIndex))
        return SoType::badType();
    const qvNodeElement *elt = (const qvNodeElement *)state->getElement(stackIndex);
    return elt != nullptr ? elt->type : SoType::badType();
}

#include <nodes/qvDataBase.h>

#include <Inventor/SoLists.h>

SO_NODE_ABSTRACT_SOURCE(qvDataBase);

void qvDataBase::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_ABSTRACT_CLASS(qvDataBase, SoNode, "Node");
}

qvDataBase::qvDataBase() : selfCounted(true), libraryCalls(0)
{
    SO_NODE_CONSTRUCTOR(qvDataBase);
    SO_NODE_ADD_FIELD(node, (nullptr));
    node.setValue(this);
    holdSelfUncounted();
    node.setDefault(TRUE);
}

// While node holds this node its reference is not counted and the field
// is no auditor of the node: a node held by itself would never be freed,
// and the scene library takes no field auditor on a node it destroys.
// Changes still reach connected engines: their inputs hold the node
// themselves. Code of the library that replaces the field's value
// (reading, copying, a connection in a file) expects an ordinary hold;
// it gets one for the time it runs.
void qvDataBase::holdSelfUncounted()
{
    if (node.getValue() != this || !selfCounted)
        return;
    unrefNoDelete();
    removeAuditor(&node, SoNotRec::FIELD);
    selfCounted = false;
}

void qvDataBase::holdSelfCounted()
{
    if (node.getValue() != this || selfCounted)
        return;
    ref();
    addAuditor(&node, SoNotRec::FIELD);
    selfCounted = true;
}

// After something replaced the field's value: an ordinary hold of this
// node again.
void qvDataBase::takeBackSelf()
{
    if (node.isConnected())
        node.disconnect();
    if (node.getValue() == this)
        return;
    // An uncounted hold that was replaced took a count never given.
    if (!selfCounted)
        ref();
    const SbBool notifying = node.enableNotify(FALSE);
    node.setValue(this);
    node.enableNotify(notifying);
    selfCounted = true;
    node.setDefault(TRUE);
}

qvDataBase::~qvDataBase()
{
    // Fields connected from node must not keep a connection to it.
    SoFieldList connected;
    node.getForwardConnections(connected);
    for (int i = 0; i < connected.getLength(); ++i)
        connected[i]->disconnect();
    if (node.getValue() == this) {
        // Released as an ordinary hold, counted once more so that the
        // release does not destroy this node a second time.
        holdSelfCounted();
        ref();
        node.enableNotify(FALSE);
        node.setValue(nullptr);
        unrefNoDelete();
    }
}

void qvDataBase::notify(SoNotList *list)
{
    if (node.getValue() != this) {
        takeBackSelf();
        if (libraryCalls == 0)
            holdSelfUncounted();
    }
    SoNode::notify(list);
}

SbBool qvDataBase::readInstance(SoInput *in, unsigned short flags)
{
    ++libraryCalls;
    holdSelfCounted();
    ref();
    const SbBool ok = SoNode::readInstance(in, flags);
    takeBackSelf();
    --libraryCalls;
    holdSelfUncounted();
    unrefNoDelete();
    return ok;
}

void qvDataBase::copyContents(const SoFieldContainer *from, SbBool copyConnections)
{
    ++libraryCalls;
    holdSelfCounted();
    ref();
    SoNode::copyContents(from, copyConnections);
    takeBackSelf();
    --libraryCalls;
    holdSelfUncounted();
    unrefNoDelete();
}

SoType qvDataBase::getRealClassTypeId() const { return qvDataBase::getClassTypeId(); }
int qvDataBase::getNum() const { return 0; }
int qvDataBase::getNumValues() const { return 0; }
int qvDataBase::getValueTime(int) const { return 0; }
float qvDataBase::getTime(int) const { return 0.0f; }
float qvDataBase::getTimeMin() const { return -1.0f; }
float qvDataBase::getTimeMax() const { return -1.0f; }
int qvDataBase::getIndex(float, int) const { return 0; }
SbBool qvDataBase::isRegularSampled() const { return FALSE; }

void qvDataBase::doAction(SoAction *) {}

void qvDataBase::GLRender(SoGLRenderAction *action)
{
    qvDataBase::doAction((SoAction *)action);
}

void qvDataBase::getBoundingBox(SoGetBoundingBoxAction *action)
{
    qvDataBase::doAction((SoAction *)action);
}

void qvDataBase::callback(SoCallbackAction *action)
{
    qvDataBase::doAction((SoAction *)action);
}

void qvDataBase::pick(SoPickAction *action)
{
    qvDataBase::doAction((SoAction *)action);
}

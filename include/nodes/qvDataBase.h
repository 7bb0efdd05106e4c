// Interface of every time series: number of steps, time of a step, step
// of a time, value range. Values come from the storage class's own
// getValue, found through getRealClassTypeId.
#ifndef QV_DATA_BASE_H
#define QV_DATA_BASE_H

#include <Inventor/fields/SoSFNode.h>
#include <Inventor/nodes/SoSubNode.h>

class qvDataBase : public SoNode {
    SO_NODE_ABSTRACT_HEADER(qvDataBase);

  public:
    // Holds the node itself, never written: engines connect to it, and
    // changes of the node reach them through it. The field does not count
    // as a reference to the node (a node held by itself would never be
    // freed); the node keeps it pointing at itself, whatever a file, a
    // copy or a connection gives it. Never set it.
    SoSFNode node;

    static void initClass();

    virtual SoType getRealClassTypeId() const;
    virtual int getNum() const;
    virtual int getNumValues() const;
    virtual int getValueTime(int) const;
    virtual float getTime(int index) const;
    virtual float getTimeMin() const;
    virtual float getTimeMax() const;
    virtual int getIndex(float time, int startIndex) const;
    virtual SbBool isRegularSampled() const;

    virtual void doAction(SoAction *action);
    virtual void GLRender(SoGLRenderAction *action);
    virtual void getBoundingBox(SoGetBoundingBoxAction *action);
    virtual void callback(SoCallbackAction *action);
    virtual void pick(SoPickAction *action);

  SoINTERNAL public:
    virtual void notify(SoNotList *list);

  protected:
    qvDataBase();
    virtual ~qvDataBase();

    virtual SbBool readInstance(SoInput *in, unsigned short flags);
    virtual void copyContents(const SoFieldContainer *from, SbBool copyConnections);

  private:
    void holdSelfUncounted();
    void holdSelfCounted();
    void takeBackSelf();

    SbBool selfCounted;  // node's hold of this node counts as a reference
    int libraryCalls;    // reading or copying under way
};

#endif

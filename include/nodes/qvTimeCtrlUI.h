// A node that opens a time panel in a window of its own. Rendering adopts
// the time node current at this node's place in the traversal; from then
// on the panel's controls set that node's speed and time. With Loop on, a
// time running forward past the end comes round from the start, and one
// running backward past the start comes round from the end.
#ifndef QV_TIME_CTRL_UI_H
#define QV_TIME_CTRL_UI_H

#include <Inventor/SbTime.h>
#include <Inventor/nodes/SoSubNode.h>

class QvVkTimeCtrl;
class SoFieldSensor;
class SoSensor;
class qvTime;

class qvTimeCtrlUI : public SoNode {
    SO_NODE_HEADER(qvTimeCtrlUI);

  public:
    static void initClass();
    // Opens the panel; without an Xt top-level widget (SoXt not
    // initialised) the node works without one.
    qvTimeCtrlUI();

    virtual void doAction(SoAction *action);
    virtual void GLRender(SoGLRenderAction *action);
    virtual void getBoundingBox(SoGetBoundingBoxAction *action);
    virtual void callback(SoCallbackAction *action);

    // All of these act only once a time node has been adopted.
    void setTime(SbTime t);
    // Also remembers |s| for play and backwards (0 leaves it as it was).
    void setSpeed(float s);
    // Remembers the running speed's magnitude, then stops.
    void stop();
    void play();
    void backwards();

    void setLoop(SbBool on);
    SbBool isLooping() const { return loop; }
    // The span the loop keeps the time in; an empty or reversed one
    // does not loop.
    void setLoopRange(SbTime start, SbTime end);

    QvVkTimeCtrl *getPanel() const { return panel; }
    qvTime *getTimeNode() const { return timeNode; }
    float getLastSpeed() const { return lastSpeed; }

  protected:
    virtual ~qvTimeCtrlUI();

  private:
    void adopt(qvTime *node);
    void wrapTime();
    static void timeChangedCB(void *data, SoSensor *);
    static void timeNodeDeletedCB(void *data, SoSensor *);
    // Xt's types spelt out: this header stays free of the X headers.
    static void shellDestroyedCB(struct _WidgetRec *, void *self, void *);

    QvVkTimeCtrl *panel;
    struct _WidgetRec *shell;
    float lastSpeed;
    qvTime *timeNode;
    // On the adopted node's time: wraps it while looping, and forgets the
    // node when it goes.
    SoFieldSensor *timeSensor;
    SbBool loop;
    double loopStart, loopEnd;
    SbBool warnedNoTimeNode;
};

#endif

/*
 * Scene node that opens a Motif top-level window holding a QvVkTimeCtrl panel, and lets that panel
 * drive the qvTime node found in the traversal state. On each GL render it takes the time node
 * from qvTimeElement, moves a field sensor onto that node's time field and shows the current time
 * on the panel. The panel's transport and loop calls write the time node's time and speed fields.
 * The sensor's callback wraps the time back into the loop range when looping is on. lastSpeed
 * holds the magnitude that play and backwards resume with.
 */
#include <nodes/qvTimeCtrlUI.h>

#include <elements/qvTimeElement.h>
#include <misc/qvSceneProbe.h>
#include <nodes/qvTime.h>
#include <nodes/qvTimeCtrlUI/QvVkTimeCtrl.h>
#include <qvDebug.h>

#include <Inventor/Xt/SoXt.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/sensors/SoFieldSensor.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cmath>

SO_NODE_SOURCE(qvTimeCtrlUI);

void qvTimeCtrlUI::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvTimeCtrlUI, SoNode, "Node");
    SO_ENABLE(SoCallbackAction, qvTimeElement);
    SO_ENABLE(SoGLRenderAction, qvTimeElement);
}

// The loop range starts at 0 to 10, the same defaults as the panel, and play before any speed is
// set uses speed 1.
qvTimeCtrlUI::qvTimeCtrlUI()
    : panel(nullptr), shell(nullptr), lastSpeed(1.0f), timeNode(nullptr), loop(FALSE),
      loopStart(0.0), loopEnd(10.0), warnedNoTimeNode(FALSE)
{
    SO_NODE_CONSTRUCTOR(qvTimeCtrlUI);
    // The sensor is created unattached; adopt attaches it to the first time node rendered.
    timeSensor = new SoFieldSensor(timeChangedCB, this);
    // When the watched time node is deleted, timeNode becomes null, so the transport methods do
    // nothing until GLRender adopts another node.
    timeSensor->setDeleteCallback(timeNodeDeletedCB, this);

    // A probe read's child shares the program's X connection: no panel.
    if (qvSceneProbe::inProgress())
        return;
    Widget top = SoXt::getTopLevelWidget();
    // The warning is static, so it appears once per process for all instances.
    if (top == nullptr) {
        static bool warned = false;
        if (!warned)
            QV_WARNING("qvTimeCtrlUI(): no Xt top-level widget (SoXt::init not called); "
                       "time panels are not opened");
        warned = true;
        return;
    }
    shell = XtVaCreatePopupShell("qvTimeCtrlUI", topLevelShellWidgetClass, top,
                                 XmNallowShellResize, False,
                                 // Closing the window hides the panel; the node keeps it.
                                 XmNdeleteResponse, XmUNMAP, NULL);
    // The destroy callback clears shell, so the destructor does not destroy a widget that is
    // already gone.
    XtAddCallback(shell, XmNdestroyCallback, shellDestroyedCB, this);
    QvVkTimeCtrl *_vkTimeCtrl = QvVkTimeCtrl::CreateQvVkTimeCtrl("qvTimeCtrlUI", shell);
    // A panel created without a base widget is discarded as if creation had failed.
    if (_vkTimeCtrl != nullptr && _vkTimeCtrl->baseWidget() == nullptr) {
        delete _vkTimeCtrl;
        _vkTimeCtrl = nullptr;
    }
    if (!QV_TRY(_vkTimeCtrl)) {
        // The destroy callback registered above clears shell once Xt destroys it.
        XtDestroyWidget(shell);
        return;
    }
    panel = _vkTimeCtrl;
    XtManageChild(panel->baseWidget());
    // Linking passes the panel's start, end and loop state to this node.
    panel->setTimeCtrlNode(this);
    XtPopup(shell, XtGrabNone);
    panel->show();
}

qvTimeCtrlUI::~qvTimeCtrlUI()
{
    // The sensor is deleted first, so it can no longer call timeChangedCB on this object.
    delete timeSensor;
    if (panel != nullptr) {
        panel->setTimeCtrlNode(nullptr);
        panel->hide();
        delete panel;
    }
    if (shell != nullptr) {
        // The callback is removed before destroying the shell, so it does not write into this
        // object while it is being destroyed.
        XtRemoveCallback(shell, XmNdestroyCallback, shellDestroyedCB, this);
        XtDestroyWidget(shell);
    }
}

void qvTimeCtrlUI::shellDestroyedCB(Widget, XtPointer self, XtPointer)
{
    ((qvTimeCtrlUI *)self)->shell = nullptr;
}

// The node does nothing in other actions and adds nothing to bounding boxes.
void qvTimeCtrlUI::doAction(SoAction *) {}
void qvTimeCtrlUI::getBoundingBox(SoGetBoundingBoxAction *) {}
void qvTimeCtrlUI::callback(SoCallbackAction *) {}

void qvTimeCtrlUI::GLRender(SoGLRenderAction *action)
{
    SoState *state = action->getState();
    SoNode *node = qvTimeElement::getNode(state);
    if (node == nullptr || !node->isOfType(qvTime::getClassTypeId())) {
        // Once until a time node shows up here again, not every frame.
        if (!warnedNoTimeNode)
            QV_WARNING("GLRender(): Only can edit nodes of type qvTime or derived!");
        warnedNoTimeNode = TRUE;
        return;
    }
    // Cleared so that losing the time node again warns again.
    warnedNoTimeNode = FALSE;
    adopt((qvTime *)node);
    if (panel != nullptr)
        panel->showTime(qvTimeElement::getTime(state).getValue());
}

// Only a node change moves the sensor; GLRender guarantees that node is not null.
void qvTimeCtrlUI::adopt(qvTime *node)
{
    if (node == timeNode)
        return;
    timeSensor->detach();
    timeNode = node;
    timeSensor->attach(&node->time);
}

void qvTimeCtrlUI::timeNodeDeletedCB(void *data, SoSensor *)
{
    ((qvTimeCtrlUI *)data)->timeNode = nullptr;
}

void qvTimeCtrlUI::setTime(SbTime t)
{
    if (timeNode != nullptr)
        timeNode->time.setValue(t);
}

// Only the magnitude of a non-zero speed is kept. After setSpeed(-2), play runs forward at 2;
// setSpeed(0) keeps the previous lastSpeed.
void qvTimeCtrlUI::setSpeed(float s)
{
    if (timeNode == nullptr)
        return;
    if (s != 0.0f)
        lastSpeed = std::fabs(s);
    timeNode->speed.setValue(s);
}

void qvTimeCtrlUI::stop()
{
    if (timeNode == nullptr)
        return;
    // Stopping twice keeps the speed play resumes with.
    const float current = timeNode->speed.getValue();
    if (current != 0.0f)
        lastSpeed = std::fabs(current);
    timeNode->speed.setValue(0.0f);
}

void qvTimeCtrlUI::play()
{
    if (timeNode != nullptr)
        timeNode->speed.setValue(lastSpeed);
}

void qvTimeCtrlUI::backwards()
{
    if (timeNode != nullptr)
        timeNode->speed.setValue(-lastSpeed);
}

void qvTimeCtrlUI::setLoop(SbBool on)
{
    loop = on;
    // Wrapped at once, so switching the loop on while past the end jumps back into the range.
    wrapTime();
}

void qvTimeCtrlUI::setLoopRange(SbTime start, SbTime end)
{
    loopStart = start.getValue();
    loopEnd = end.getValue();
    // No order is enforced here; wrapTime ignores a range whose end is not after its start.
    wrapTime();
}

// Runs from the delay queue after the clock's tick has set the time, so
// the time node takes the wrapped value as its new reference, and before
// the viewers redraw.
void qvTimeCtrlUI::timeChangedCB(void *data, SoSensor *)
{
    ((qvTimeCtrlUI *)data)->wrapTime();
}

// What ran past the end goes on from the start (and backward, past the
// start from the end), so the loop neither loses nor gains time.
void qvTimeCtrlUI::wrapTime()
{
    // Worked examples for a loop of 0 to 10: at speed 1 and t 12.5 the time becomes 0 + fmod(2.5,
    // 10) = 2.5. At speed -1 and t -3 it becomes 10 - fmod(3, 10) = 7. A time exactly at an end,
    // or a speed of 0, is not wrapped.
    if (!loop || timeNode == nullptr)
        return;
    const double span = loopEnd - loopStart;
    if (!(span > 0.0))
        return;
    const float speed = timeNode->speed.getValue();
    const double t = timeNode->time.getValue().getValue();
    double wrapped;
    if (speed > 0.0f && t > loopEnd)
        wrapped = loopStart + std::fmod(t - loopEnd, span);
    else if (speed < 0.0f && t < loopStart)
        wrapped = loopEnd - std::fmod(loopStart - t, span);
    else
        return;
    // This setValue fires the sensor again; that call finds t inside the range and returns.
    timeNode->time.setValue(SbTime(wrapped));
}

/*
 * Renders a scene to a movie file frame by frame. startRender checks the scene, finds the clock
 * field and audio node, shows a separate render window, sets up the movie and an image converter,
 * and starts the frame writer. After a two-second alarm, the clock is set to the start time. For
 * each frame, _rootChangedCB makes sure the drawing at _timeOfNextRender was read back, either by
 * qvRendererArea::actualRedraw calling _captureFrame or by _grabImage drawing it; it then submits
 * the frame, advances the clock and fires again, finishing once past _renderEnd. _finishRender
 * adds sound and closes the movie, _abandonRender closes and deletes it, and both end in
 * _releaseRender, which gives the picture back to the viewer.
 */
#include <Xt/qvRendererViewer.h>

#include <movie/qvMovieFrameWriter.h>

#include <nodes/qvSuite.h>
#include <nodes/qvTime.h>
#include <qvDebug.h>
#include <nodes/qvAudio.h>
#include <nodes/qvData1RFloatFile.h>
#include <soundfile/qvSoundFile.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXtRenderArea.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/sensors/SoAlarmSensor.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <Xm/PushB.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The movie track, the converter, both pools and every read-back use this fixed size, whatever
// size the window has.
const int FRAME_WIDTH = 640;
const int FRAME_HEIGHT = 480;
// Index of the converter whose description _createConverter fetches and, when verbose, prints.
const int CONVERTER = 23;

const char *glErrorText(GLenum error)
{
    const GLubyte *text = gluErrorString(error);
    // gluErrorString gives null for codes it does not know.
    return text != nullptr ? (const char *)text : "unknown error";
}

// The diagnostics of every render and frame are for who asks for them.
bool verbose()
{
    // Only whether the variable exists counts, so even an empty value turns it on.
    return std::getenv("QV_VERBOSE") != nullptr;
}

// Prints the current OpenGL error after label; "no error" only when
// verbose.
void reportGLState(const char *label)
{
    const GLenum error = glGetError();
    // glGetError also clears the flag, so the next check sees only errors raised after this one.
    if (error != GL_NO_ERROR || verbose())
        std::cerr << label << glErrorText(error) << std::endl;
}

void noSoundTrack(const std::string &file, const std::string &why)
{
    // With an empty file name the separator is left out: noSoundTrack("", "x") prints only the
    // reason after the colon.
    std::fprintf(stderr, "qvRendererViewer: the movie has no sound track: %s%s%s\n", file.c_str(),
                 file.empty() ? "" : ": ", why.c_str());
}

} // namespace

// The render window: after each drawing of the scene, and before the
// buffers are swapped, it hands the drawing to the viewer so that the
// frame read back is its own drawing at the frame's time.
class qvRendererArea : public SoXtRenderArea {
  public:
    // No parent widget, and mouse and keyboard input both off: this window only draws frames.
    explicit qvRendererArea(qvRendererViewer *v)
        : SoXtRenderArea(NULL, "RenderArea", TRUE, FALSE, FALSE), viewer(v)
    {
    }

    // Draws now into the back buffer, whether or not the window can be
    // seen; FALSE when there is no window yet.
    SbBool drawNow()
    {
        if (!makeCurrent())
            return FALSE;
        // Matches _captureFrame, which reads GL_BACK from a double-buffered window.
        if (isDoubleBuffer())
            glDrawBuffer(GL_BACK);
        // This is the override below, so a drawing the viewer does not want is still skipped, and
        // a wanted one is still captured.
        actualRedraw();
        return TRUE;
    }

    SbBool makeCurrent()
    {
        Window window = getNormalWindow();
        GLXContext context = getNormalContext();
        // Before the window is realized there is no window or context to make current.
        if (window == 0 || context == nullptr)
            return FALSE;
        return glXMakeCurrent(getDisplay(), window, context);
    }

  protected:
    virtual void actualRedraw()
    {
        // Drops drawings the frame loop would not use; see _drawingWanted.
        if (!viewer->_drawingWanted())
            return;
        SoXtRenderArea::actualRedraw();
        // Captured right after drawing and before the buffer swap, so the back buffer still holds
        // this drawing.
        viewer->_captureFrame();
    }

  private:
    qvRendererViewer *viewer;
};

qvRendererViewer::qvRendererViewer(Widget parent, const char *name,
                                   SbBool buildInsideParent,
                                   SoXtFullViewer::BuildFlag flag,
                                   SoXtViewer::Type type)
    : SoXtExaminerViewer(parent, name, buildInsideParent, flag, type),
      renderArea(nullptr), _frameData(nullptr), _frameSize(0, 0),
      _frameOrigin(0, 0), _audioNode(nullptr), _time(nullptr), _speed(1.0f),
      _rootSensor(nullptr), renderDelaySensor(nullptr),
      _renderStart(SbTime::zero()), _renderEnd(0.25),
      _renderMovieName("test.mv"), _timeOfNextRender(SbTime::zero()),
      _nrOfNextRender(-1), _movie(nullptr), _imageTrack(nullptr),
      _audioTrack(nullptr), _movieParams(nullptr), _imageTrackParams(nullptr),
      _audioTrackParams(nullptr), frameConverter(nullptr),
      pConvParams(nullptr), pSrcParams(nullptr), pDestParams(nullptr),
      pPoolSrcParams(nullptr), pPoolDestParams(nullptr), srcPool(nullptr),
      destPool(nullptr), srcBuffer(nullptr),
      _frameCaptured(FALSE), _retrySensor(nullptr), _finishCB(nullptr),
      _finishData(nullptr), _reportProgress(TRUE), _lastReportedSecond(-1),
      _frameFailed(FALSE), _lastRenderSucceeded(FALSE), _waitingSince(SbTime::zero()),
      _frameTimeout(5.0), _frameWriter(new qvMovieFrameWriter),
      _encodeInBackground(TRUE), _frameRate(30.0)
{
    // The qv node types must be registered before scenes using them are read or searched.
    qvSuite::initClasses();

    setPopupMenuString("qvRendererViewer");
    setTitle("qvRendererViewer");
    setTransparencyType(SoGLRenderAction::ADD);

    Widget buttons = getAppPushButtonParent();
    // Without this parent the R and P buttons are missing, but a render can still be started
    // through startRender.
    if (buttons == NULL) {
        QV_WARNING("qvRendererViewer() :getAppPushButtonParent is NULL!!!");
    } else {
        Widget render = XmCreatePushButton(buttons, (char *)"R", NULL, 0);
        XtAddCallback(render, XmNactivateCallback,
                      (XtCallbackProc)_startRenderCB, this);
        addAppPushButton(render);
        Widget params = XmCreatePushButton(buttons, (char *)"P", NULL, 0);
        XtAddCallback(params, XmNactivateCallback,
                      (XtCallbackProc)_editRenderParamCB, this);
        addAppPushButton(params);
    }

    // The separate window that draws the frames at the fixed frame size; startRender shows it and
    // _releaseRender hides it.
    renderArea = new qvRendererArea(this);
    renderArea->setTransparencyType(SoGLRenderAction::DELAYED_BLEND);
    renderArea->setSize(SbVec2s(FRAME_WIDTH, FRAME_HEIGHT));
    // Priority 0 makes a change redraw at once instead of waiting in the delay queue, so a drawing
    // happens while the frame's time is still set.
    renderArea->getSceneManager()->setRedrawPriority(0);
    renderArea->getOverlaySceneManager()->setRedrawPriority(0);

    // Made once and reused by every render; _releaseRender and _finishRender unschedule it.
    _retrySensor = new SoAlarmSensor(_retryFrameCB, this);
}

qvRendererViewer::~qvRendererViewer()
{
    if (_rootSensor != nullptr)
        _rootSensor->detach();
    delete _rootSensor;
    delete renderDelaySensor;
    delete _retrySensor;
    delete _frameWriter; // stops its thread before the movie goes
    // Turns back on the global realTime sensor that a running render had turned off.
    if (isRendering())
        SoDB::enableRealTimeSensor(TRUE);
    if (_movie != nullptr)
        mvClose(_movie);
    if (frameConverter != nullptr)
        dmICDestroy(frameConverter);
    if (srcPool != nullptr)
        dmBufferDestroyPool(srcPool);
    if (destPool != nullptr)
        dmBufferDestroyPool(destPool);
    for (DMparams *p : {_movieParams, _imageTrackParams, _audioTrackParams,
                        pConvParams, pSrcParams, pDestParams, pPoolSrcParams,
                        pPoolDestParams})
        dmParamsDestroy(p);
    delete renderArea;
    std::free(_frameData);
}

void qvRendererViewer::setSceneGraph(SoNode *root)
{
    // A new sensor for each scene. It stays detached until startRender attaches it to the root.
    if (_rootSensor != nullptr) {
        _rootSensor->detach();
        delete _rootSensor;
    }
    SoXtExaminerViewer::setSceneGraph(root);
    _rootSensor = new SoNodeSensor(_rootChangedCB, this);
    // One above the viewer's redraw priority, so it runs after the viewer's redraw. startRender
    // sets it again relative to the render window.
    _rootSensor->setPriority(getRedrawPriority() + 1);
    SoCamera *camera = getCamera();
    if (camera != nullptr) {
        camera->nearDistance = 0.0f;
        setCamera(camera);
    }
    // The viewer's own graph, so that the movie is seen through the
    // viewer's camera and lit by its headlight.
    SoNode *viewed = getSceneManager()->getSceneGraph();
    // Falls back to the bare root when the viewer's manager holds no graph.
    renderArea->setSceneGraph(viewed != nullptr ? viewed : root);
}

SoSFTime *qvRendererViewer::_findTimeField()
{
    // The first qvTime in traversal order, derived types included, supplies the clock. Without
    // one, the global realTime field is used if it is an SoSFTime. The result is null when neither
    // exists.
    SoNode *root = getSceneGraph();
    if (root != nullptr) {
        SoSearchAction search;
        search.setType(qvTime::getClassTypeId(), TRUE);
        search.setInterest(SoSearchAction::FIRST);
        search.apply(root);
        if (search.getPath() != nullptr)
            return &((qvTime *)search.getPath()->getTail())->time;
    }
    SoField *global = SoDB::getGlobalField("realTime");
    if (global != nullptr && global->isOfType(SoSFTime::getClassTypeId()))
        return (SoSFTime *)global;
    return nullptr;
}

qvAudio *qvRendererViewer::_findAudioNode()
{
    SoNode *root = getSceneGraph();
    if (root == nullptr)
        return nullptr;
    // In this file it serves only as the flag in _finishRender that a sound track is wanted; the
    // sound itself comes from a qvData1RFloatFile.
    SoSearchAction search;
    search.setType(qvAudio::getClassTypeId(), TRUE);
    search.setInterest(SoSearchAction::FIRST);
    search.apply(root);
    if (search.getPath() == nullptr)
        return nullptr;
    return static_cast<qvAudio *>(search.getPath()->getTail());
}

void qvRendererViewer::_startRenderCB(Widget, void *data, void *)
{
    ((qvRendererViewer *)data)->startRender();
}

SbBool qvRendererViewer::startRender()
{
    if (isRendering()) {
        QV_WARNING("_startRenderCB(): a render is running; \"R\" ignored");
        return FALSE;
    }
    SoNode *root = getSceneGraph();
    if (root == nullptr) {
        QV_WARNING("_startRenderCB(): no scene to render");
        return FALSE;
    }
    // !(_speed > 0) also refuses a NaN speed. Start 2 with end 1 gives length -1 and is refused.
    // Length 0 is allowed and yields one frame at the start time.
    if (!(_speed > 0.0f) || _renderEnd < _renderStart) {
        QV_WARNING("_startRenderCB(): speed " << _speed << " and length "
                   << (_renderEnd - _renderStart).getValue()
                   << " give no frames; speed must be above 0 and length not "
                      "below 0");
        return FALSE;
    }
    // Attached before the searches, so each failure below must detach it again, either directly or
    // through _releaseRender.
    _rootSensor->attach(root);

    _time = _findTimeField();
    if (_time == nullptr) {
        QV_WARNING("_startRenderCB(): Cant find a qvTime node or a global "
                   "field realTime!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
        _rootSensor->detach();
        return FALSE;
    }
    _audioNode = _findAudioNode();
    if (_audioNode == nullptr)
        QV_WARNING("_startRenderCB(): Cant find a qvAudio node, so no audio "
                   "track!!!!!!!!!!!!!!!!!!!!!!");

    // Now set against the render window's redraw priority rather than the viewer's, since that
    // window draws the frames.
    _rootSensor->setPriority(renderArea->getRedrawPriority() - 1);

    // The viewer holds its picture while the render window draws the
    // frames, so that each frame is drawn once.
    setAutoRedraw(FALSE);
    renderArea->setBorder(FALSE);
    renderArea->setAutoRedraw(TRUE);
    renderArea->show();
    renderArea->setSize(renderArea->getSize());

    // If no context can be made current, the viewport stays all zeros and is refused just below,
    // because there would be nothing to read back.
    GLint viewport[4] = {0, 0, 0, 0};
    if (static_cast<qvRendererArea *>(renderArea)->makeCurrent())
        glGetIntegerv(GL_VIEWPORT, viewport);
    reportGLState("GL : ");
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        QV_WARNING("Unable to get viewport at frame ");
        _releaseRender();
        return FALSE;
    }
    _frameSize.setValue(FRAME_WIDTH, FRAME_HEIGHT);
    // Only the origin comes from GL. The frame size stays fixed, and _captureFrame clips the read
    // to the viewport and blanks the rest.
    _frameOrigin.setValue((short)viewport[0], (short)viewport[1]);

    if (!_createMovie() || !_createConverter()) {
        // notify is FALSE because the caller learns of the failure from the return value, not from
        // the finish callback.
        _abandonRender("the movie could not be set up", FALSE);
        return FALSE;
    }
    // The rate the track actually has spaces the frame times: at 30 per second, frame n is at
    // start + n/30 × speed.
    _frameRate = mvGetImageRate(_imageTrack);
    if (!_frameWriter->start(frameConverter, _imageTrack, srcPool, _encodeInBackground)) {
        _abandonRender(_frameWriter->error().c_str(), FALSE);
        return FALSE;
    }

    // Every piece of per-render state is reset, so a second render does not inherit the first
    // one's counters or wait clock.
    _timeOfNextRender = _renderStart;
    _nrOfNextRender = 0;
    _frameCaptured = FALSE;
    _frameFailed = FALSE;
    _lastRenderSucceeded = FALSE;
    _waitingSince = SbTime::zero();
    _lastReportedSecond = -1;
    // realTime is driven by the render alone while it runs.
    SoDB::enableRealTimeSensor(FALSE);

    // The alarm is made once and reused. Two seconds after start, it sets the clock to
    // _renderStart and starts the frame loop.
    if (renderDelaySensor == nullptr)
        renderDelaySensor = new SoAlarmSensor(_renderDelayCB, this);
    renderDelaySensor->setTimeFromNow(SbTime(2.0));
    renderDelaySensor->schedule();
    return TRUE;
}

SbBool qvRendererViewer::_createMovie()
{
    qvRendererViewer *thisR = this;
    // Lists from an earlier render are destroyed first. Any failing step returns FALSE with the
    // rest left unmade, and startRender then abandons the render.
    for (DMparams **p : {&_movieParams, &_imageTrackParams, &_audioTrackParams}) {
        dmParamsDestroy(*p);
        *p = nullptr;
    }
    _audioTrack = nullptr;
    const char *movieName = _renderMovieName.getString();
    if (!(QV_MV_TRY(dmParamsCreate(&thisR->_movieParams)) &&
          QV_MV_TRY(mvSetMovieDefaults(thisR->_movieParams, MV_FORMAT_SGI_3))))
        return FALSE;
    // Each default element is removed before its new value is set, so the list holds the value set
    // here in its place.
    dmParamsRemoveElem(_movieParams, MV_LOOP_MODE);
    if (!(QV_MV_TRY(dmParamsSetEnum(thisR->_movieParams, MV_LOOP_MODE, MV_LOOP_CONTINUOUSLY)) &&
          QV_MV_TRY(mvCreateFile(movieName, thisR->_movieParams, 0L, &thisR->_movie))))
        return FALSE;
    if (!(QV_MV_TRY(dmParamsCreate(&thisR->_imageTrackParams)) &&
          QV_MV_TRY(dmSetImageDefaults(thisR->_imageTrackParams, FRAME_WIDTH, FRAME_HEIGHT, DM_IMAGE_PACKING_RGBA))))
        return FALSE;
    dmParamsRemoveElem(_imageTrackParams, DM_IMAGE_COMPRESSION);
    if (!QV_MV_TRY(dmParamsSetString(thisR->_imageTrackParams, DM_IMAGE_COMPRESSION, DM_IMAGE_JPEG)))
        return FALSE;
    dmParamsRemoveElem(_imageTrackParams, DM_IMAGE_RATE);
    if (!QV_MV_TRY(dmParamsSetFloat(thisR->_imageTrackParams, DM_IMAGE_RATE, 30.0)))
        return FALSE;
    dmParamsRemoveElem(_imageTrackParams, DM_IMAGE_INTERLACING);
    if (!QV_MV_TRY(dmParamsSetEnum(thisR->_imageTrackParams, DM_IMAGE_INTERLACING, DM_IMAGE_NONINTERLACED)))
        return FALSE;
    dmParamsRemoveElem(_imageTrackParams, DM_IMAGE_PACKING);
    // CbYCrY packing matches the converter's destination set in _createConverter; _rootChangedCB
    // warns when the two frame sizes differ.
    if (!QV_MV_TRY(dmParamsSetEnum(thisR->_imageTrackParams, DM_IMAGE_PACKING, DM_IMAGE_PACKING_CbYCrY)))
        return FALSE;
    dmParamsRemoveElem(_imageTrackParams, DM_IMAGE_ORIENTATION);
    return QV_MV_TRY(dmParamsSetEnum(thisR->_imageTrackParams, DM_IMAGE_ORIENTATION, DM_IMAGE_TOP_TO_BOTTOM)) &&
           QV_MV_TRY(mvAddTrack(thisR->_movie, DM_IMAGE, thisR->_imageTrackParams, 0L, &thisR->_imageTrack));
}

SbBool qvRendererViewer::_createConverter()
{
    qvRendererViewer *thisR = this;
    // The JPEG compressor, its formats and its pools.
    int converters = dmICGetNum();
    // Every converter's description is fetched and discarded; a failure on any one stops the
    // setup.
    for (int i = 0; i < converters; ++i) {
        DMparams *description = nullptr;
        bool ok = QV_DM_TRY(dmParamsCreate(&description)) &&
                  QV_DM_TRY(dmICGetDescription(i, description));
        dmParamsDestroy(description);
        if (!ok)
            return FALSE;
    }
    for (DMparams **p : {&pConvParams, &pSrcParams, &pDestParams,
                         &pPoolSrcParams, &pPoolDestParams}) {
        dmParamsDestroy(*p);
        *p = nullptr;
    }
    if (!(QV_DM_TRY(dmParamsCreate(&thisR->pConvParams)) &&
          QV_DM_TRY(dmICGetDescription(CONVERTER, thisR->pConvParams))))
        return FALSE;
    if (verbose())
        _printConvDescription(CONVERTER, pConvParams);
    // A single && chain stops at the first failing step and returns FALSE, leaving whatever was
    // already made for _releaseRender or the destructor to destroy. The source is the 640×480
    // read-back with rows bottom-to-top, the order glReadPixels gives. The destination uses the
    // same CbYCrY packing as the image track.
    return QV_DM_TRY(dmICCreate ( 23, &thisR->frameConverter )) &&

           QV_DM_TRY(dmParamsCreate(&thisR->pSrcParams)) &&
           QV_DM_TRY(dmICGetDefaultSrcParams(thisR->frameConverter, thisR->pSrcParams)) &&
           QV_DM_TRY(dmParamsSetInt(thisR->pSrcParams, DM_IMAGE_WIDTH, FRAME_WIDTH)) &&
           QV_DM_TRY(dmParamsSetInt(thisR->pSrcParams, DM_IMAGE_HEIGHT, FRAME_HEIGHT)) &&
           QV_DM_TRY(dmParamsSetEnum(thisR->pSrcParams, DM_IMAGE_PACKING, DM_IMAGE_PACKING_ABGR)) &&
           QV_DM_TRY(dmParamsSetEnum(thisR->pSrcParams, DM_IMAGE_ORIENTATION, DM_IMAGE_BOTTOM_TO_TOP)) &&
           QV_DM_TRY(dmICSetSrcParams(thisR->frameConverter, thisR->pSrcParams)) &&

           QV_DM_TRY(dmParamsCreate(&thisR->pDestParams)) &&
           QV_DM_TRY(dmICGetDefaultDstParams(thisR->frameConverter, thisR->pDestParams)) &&
           QV_DM_TRY(dmParamsSetInt(thisR->pDestParams, DM_IMAGE_WIDTH, FRAME_WIDTH)) &&
           QV_DM_TRY(dmParamsSetInt(thisR->pDestParams, DM_IMAGE_HEIGHT, FRAME_HEIGHT)) &&
           QV_DM_TRY(dmParamsSetEnum(thisR->pDestParams, DM_IMAGE_PACKING, DM_IMAGE_PACKING_CbYCrY)) &&
           QV_DM_TRY(dmParamsSetEnum(thisR->pDestParams, DM_IMAGE_INTERLACING, DM_IMAGE_NONINTERLACED)) &&
           QV_DM_TRY(dmParamsSetEnum(thisR->pDestParams, DM_IMAGE_LAYOUT, DM_IMAGE_LAYOUT_LINEAR)) &&
           QV_DM_TRY(dmICSetDstParams(thisR->frameConverter, thisR->pDestParams)) &&

           QV_DM_TRY(dmICGetDefaultConvParams(thisR->frameConverter, thisR->pConvParams)) &&

           QV_DM_TRY(dmParamsCreate(&thisR->pPoolSrcParams)) &&
           QV_DM_TRY(dmBufferSetPoolDefaults(thisR->pPoolSrcParams, qvMovieFrameWriter::BUFFERS, FRAME_WIDTH * FRAME_HEIGHT * 4, DM_TRUE, DM_FALSE)) &&
           QV_DM_TRY(dmICGetSrcPoolParams(thisR->frameConverter, thisR->pPoolSrcParams)) &&
           QV_DM_TRY(dmBufferCreatePool(thisR->pPoolSrcParams, &thisR->srcPool)) &&
           QV_DM_TRY(dmParamsCreate(&thisR->pPoolDestParams)) &&
           QV_DM_TRY(dmBufferSetPoolDefaults(thisR->pPoolDestParams, 1, FRAME_WIDTH * FRAME_HEIGHT * 4, DM_TRUE, DM_FALSE)) &&
           QV_DM_TRY(dmICGetDstPoolParams(thisR->frameConverter, thisR->pPoolDestParams)) &&
           QV_DM_TRY(dmBufferCreatePool(thisR->pPoolDestParams, &thisR->destPool)) &&
           QV_DM_TRY(dmICSetDstPool(thisR->frameConverter, thisR->destPool));
}

void qvRendererViewer::_releaseRender()
{
    // Undoes a render's setup in every outcome. It does not close _movie, which its callers close
    // first. The parameter lists are kept until _createMovie and _createConverter destroy them on
    // the next render.
    _rootSensor->detach();
    _retrySensor->unschedule();
    if (renderDelaySensor != nullptr)
        renderDelaySensor->unschedule();
    // The frame buffers go back to the pool with the writer.
    _frameWriter->cancel();
    srcBuffer = nullptr;
    _frameCaptured = FALSE;
    if (frameConverter != nullptr)
        dmICDestroy(frameConverter);
    frameConverter = nullptr;
    if (srcPool != nullptr)
        dmBufferDestroyPool(srcPool);
    if (destPool != nullptr)
        dmBufferDestroyPool(destPool);
    srcPool = destPool = nullptr;
    _imageTrack = nullptr;
    _audioTrack = nullptr;

    // _rootChangedCB and _drawingWanted take -1 to mean that no render is running.
    _nrOfNextRender = -1;
    _timeOfNextRender = _renderStart;
    SoDB::enableRealTimeSensor(TRUE);

    // The viewer draws by itself again, while the render window is hidden and stops redrawing.
    setAutoRedraw(TRUE);
    show();
    renderArea->hide();
    renderArea->setAutoRedraw(FALSE);
}

void qvRendererViewer::_abandonRender(const char *why, SbBool notify)
{
    // _nrOfNextRender is -1 when no frame loop ran, so the reported count is clamped to 0.
    const int frames = _nrOfNextRender > 0 ? _nrOfNextRender : 0;
    _frameWriter->cancel(); // the movie is this thread's again
    if (_movie != nullptr) {
        mvClose(_movie);
        _movie = nullptr;
        // What was written is not a movie one could rely on.
        std::remove(_renderMovieName.getString());
    }
    std::fprintf(stderr, "qvRendererViewer: %s; render of \"%s\" abandoned after %d frames, "
                         "no movie written.\n",
                 why, _renderMovieName.getString(), frames);
    _lastRenderSucceeded = FALSE;
    _releaseRender();
    // The finish callback runs after release, so it sees the viewer back in its normal state.
    if (notify && _finishCB != nullptr)
        _finishCB(_finishData, this);
}

void qvRendererViewer::_renderDelayCB(void *data, SoSensor *)
{
    qvRendererViewer *thisR = (qvRendererViewer *)data;
    // The alarm stays for the next render: a sensor is not deleted from
    // its own callback.
    thisR->_time->setValue(thisR->_renderStart);
    // Setting the clock normally notifies the root sensor. When the scene does not depend on the
    // clock, scheduling by hand still starts the frame loop.
    if (!thisR->_rootSensor->isScheduled())
        thisR->_rootSensor->schedule();
}

SbBool qvRendererViewer::_drawingWanted() const
{
    // While frames are taken, a drawing at another time than the next
    // frame's (the scene's clock ticking between two frames), or once that
    // frame is taken, would not be used: the frame loop draws each frame
    // itself, so such a drawing is skipped.
    if (_nrOfNextRender < 0 || renderDelaySensor == nullptr ||
        renderDelaySensor->isScheduled() || _time == nullptr)
        return TRUE;
    // Example: with the next frame due at 0.1 s, one drawing while the clock shows 0.1 s is
    // wanted. Once _captureFrame sets _frameCaptured, further drawings are skipped until that
    // frame is submitted.
    return !_frameCaptured && _timeOfNextRender <= _renderEnd &&
           _time->getValue() == _timeOfNextRender;
}

void qvRendererViewer::_captureFrame()
{
    // The same test as _drawingWanted, plus a source pool, so only the one drawing at the pending
    // frame's time is read.
    if (_nrOfNextRender < 0 || _frameCaptured || renderDelaySensor->isScheduled() ||
        _time == nullptr || _time->getValue() != _timeOfNextRender ||
        _timeOfNextRender > _renderEnd || srcPool == nullptr)
        return;
    // A buffer of the writer's, once it has one free.
    srcBuffer = _frameWriter->nextBuffer();
    // With no free buffer, _frameFailed is set, and _rootChangedCB then abandons the render with
    // the writer's error.
    if (srcBuffer == nullptr) {
        _frameFailed = TRUE;
        return;
    }
    reportGLState("_grabImage GL : ");

    // The drawing just made: the back buffer before it is swapped.
    unsigned char *pixels = (unsigned char *)dmBufferMapData(srcBuffer);
    // A full frame is 640 × 480 × 4 = 1,228,800 bytes.
    size_t bytes = (size_t)_frameSize[0] * (size_t)_frameSize[1] * 4;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    int x = _frameOrigin[0], y = _frameOrigin[1];
    // Clipped to the viewport: with viewport 0,0,500,400 and origin 0,0, width is 500 and hight is
    // 400, so the buffer is zeroed and only that corner is read.
    int width = std::min<int>(_frameSize[0], viewport[0] + viewport[2] - x);
    int hight = std::min<int>(_frameSize[1], viewport[1] + viewport[3] - y);
    if (width < _frameSize[0] || hight < _frameSize[1])
        std::memset(pixels, 0, bytes); // a window smaller than the frame
    GLenum buffer = static_cast<qvRendererArea *>(renderArea)->isDoubleBuffer()
                        ? GL_BACK
                        : GL_FRONT;
    QV_GL_REPORT(glReadBuffer(buffer));
    QV_GL_REPORT(glFlush());
    QV_GL_REPORT(glFinish());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A row length equal to the frame width puts each row at its full-frame offset even when a
    // narrower part is read. It is reset to 0 afterwards so later reads are unaffected.
    glPixelStorei(GL_PACK_ROW_LENGTH, _frameSize[0]);
    if (width > 0 && hight > 0)
        QV_GL_REPORT(glReadPixels(x, y, width, hight , 0x8000, 0x1401 , (GLvoid*) dmBufferMapData(srcBuffer)));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // The buffer is declared a full frame, whatever part of it was read.
    dmBufferSetSize(srcBuffer, bytes);
    _frameCaptured = TRUE;
}

void qvRendererViewer::_grabImage()
{
    if (_frameCaptured)
        return;
    // No drawing of this frame's time was seen (the window was not
    // visible, or the time moved on before it): draw it now.
    SbBool notify = _time->isNotifyEnabled();
    _time->enableNotify(FALSE);
    _time->setValue(_timeOfNextRender);
    _time->enableNotify(notify);
    qvRendererArea *area = static_cast<qvRendererArea *>(renderArea);
    // On failure _frameCaptured stays FALSE; _rootChangedCB retries and finally abandons after the
    // timeout.
    if (!area->drawNow())
        QV_WARNING("_grabImage(): the render window has no window to read from");
}

void qvRendererViewer::_retryFrameCB(void *data, SoSensor *)
{
    // The retry alarm reruns one frame step, exactly as if the root had changed.
    _rootChangedCB(data, nullptr);
}

void qvRendererViewer::_rootChangedCB(void *data, SoSensor *)
{
    qvRendererViewer *thisR = (qvRendererViewer *)data;
    if (thisR->_nrOfNextRender == -1) {
        // Nothing is being rendered: no movie to finish.
        thisR->_rootSensor->detach();
        return;
    }
    if (thisR->renderDelaySensor->isScheduled())
        return; // still waiting to begin
    // Checked before grabbing, so no frame past _renderEnd is drawn. With end 0.25 s, rate 30 and
    // speed 1, frames 0 to 7 are taken (7/30 ≈ 0.233 s), and 8/30 ≈ 0.267 s finishes the render.
    if (thisR->_timeOfNextRender > thisR->_renderEnd) {
        thisR->_finishRender();
        return;
    }
    thisR->_grabImage();
    if (thisR->_frameFailed) {
        const std::string why = thisR->_frameWriter->error();
        thisR->_abandonRender(why.empty() ? "no buffer for the frame" : why.c_str(), TRUE);
        return;
    }
    if (!thisR->_frameCaptured) {
        // Try again shortly rather than write a frame that was not drawn,
        // but not for ever.
        const SbTime now = SbTime::getTimeOfDay();
        if (thisR->_waitingSince == SbTime::zero())
            thisR->_waitingSince = now;
        // _waitingSince marks the first failed try of this frame. Tries repeat every 0.1 s, about
        // 50 of them within the 5 s _frameTimeout, before the render is abandoned.
        if (now - thisR->_waitingSince > thisR->_frameTimeout) {
            char why[160];
            std::snprintf(why, sizeof why, "the render window drew no picture of frame %d in %.0f s",
                          thisR->_nrOfNextRender + 1, thisR->_frameTimeout.getValue());
            thisR->_abandonRender(why, TRUE);
            return;
        }
        thisR->_retrySensor->setTimeFromNow(SbTime(0.1));
        thisR->_retrySensor->schedule();
        return;
    }
    // Reset so the next frame gets its own full timeout.
    thisR->_waitingSince = SbTime::zero();

    size_t movieFrameSizeBytes = dmImageFrameSize(thisR->_imageTrackParams);
    size_t comprFrameSizeBytes = dmImageFrameSize(thisR->pDestParams);
    // Only a warning: the render goes on and the frame is submitted anyway.
    if (movieFrameSizeBytes != comprFrameSizeBytes)
        QV_WARNING("movieFrameSizeBytes: " << movieFrameSizeBytes
                   << " != comprFrameSizeBytes:" << comprFrameSizeBytes
                   << "!!!!!!!!!");

    // Compressed and written by the writer, while the next frame is drawn;
    // a frame that failed before ends the render with the writer's words.
    thisR->srcBuffer = nullptr;
    thisR->_frameCaptured = FALSE;
    if (!thisR->_frameWriter->submit()) {
        thisR->_abandonRender(thisR->_frameWriter->error().c_str(), TRUE);
        return;
    }

    double rate = thisR->_frameRate;
    double shown = thisR->_timeOfNextRender.getValue();
    // Each time is computed from the frame number rather than summed, so no rounding builds up. At
    // rate 30 and speed 2, frame 3 is at start + 3/30 × 2 = start + 0.2 s.
    thisR->_nrOfNextRender += 1;
    thisR->_timeOfNextRender =
        thisR->_renderStart +
        SbTime(thisR->_nrOfNextRender / rate * thisR->_speed);

    double length = (thisR->_renderEnd - thisR->_renderStart).getValue();
    char title[200];
    std::snprintf(title, sizeof title, "rendering frame %d/%d (time: %f/%f)",
                  thisR->_nrOfNextRender, (int)(length * rate / thisR->_speed),
                  thisR->_timeOfNextRender.getValue(), length);
    thisR->renderArea->setTitle(title);

    if (thisR->_reportProgress) {
        // Progress is printed once for each whole scene second after start. The 1e-9 keeps a time
        // that should be exactly 1.0 from landing in second 0. Length 0 prints 100%.
        int second = (int)std::floor(shown - thisR->_renderStart.getValue() + 1e-9);
        if (second != thisR->_lastReportedSecond) {
            thisR->_lastReportedSecond = second;
            std::fprintf(stderr, "rendered frame %d at scene time %.3f s (%d%%)\n",
                         thisR->_nrOfNextRender, shown,
                         length > 0 ? (int)(100.0 * (shown - thisR->_renderStart.getValue()) / length) : 100);
        }
    }

    // Setting the clock to the next frame's time makes the render window draw it. The drawing is
    // captured, and the change brings this callback round again.
    thisR->_time->setValue(thisR->_timeOfNextRender);
    // A scene that does not depend on the driven field is not notified.
    if (!thisR->_rootSensor->isScheduled())
        thisR->_rootSensor->schedule();
}

int qvRendererViewer::stopRender()
{
    if (!isRendering())
        return 0;
    // With no frame written there is nothing worth keeping, so the movie is deleted. Otherwise the
    // frames written so far are kept.
    if (_nrOfNextRender == 0) {
        _abandonRender("render stopped before its first frame", TRUE);
        return 0;
    }
    const int frames = _nrOfNextRender;
    _finishRender(TRUE);
    // Returns 0 when finishing failed, since _finishRender can end in _abandonRender.
    return _lastRenderSucceeded ? frames : 0;
}

void qvRendererViewer::_finishRender(SbBool stopped)
{
    qvRendererViewer *thisR = this;
    const int frames = _nrOfNextRender;
    // The scene times the frames show, up to the next frame's.
    const SbTime covered = stopped && _timeOfNextRender < _renderEnd ? _timeOfNextRender : _renderEnd;
    // Time of the last frame written: with 5 frames, (5 − 1) / 30 ≈ 0.133 s after start.
    const SbTime last = _renderStart + SbTime((frames - 1) / _frameRate * _speed);
    _rootSensor->detach();
    _retrySensor->unschedule();
    if (renderDelaySensor != nullptr)
        renderDelaySensor->unschedule();
    // Every frame handed over is in the movie before its sound.
    if (!_frameWriter->finish()) {
        _abandonRender(_frameWriter->error().c_str(), TRUE);
        return;
    }
    if (_audioNode != nullptr)
        _writeAudioTrack(covered);
    // The result is kept and _movie is cleared before checking, so an abandon after a failed close
    // does not close the movie a second time.
    const bool closed = QV_MV_TRY(mvClose(thisR->_movie));
    _movie = nullptr;
    if (!closed) {
        _abandonRender("the movie could not be closed", TRUE);
        return;
    }
    if (stopped)
        std::fprintf(stderr,
                     "qvRendererViewer: render stopped; movie \"%s\" closed with the %d frames "
                     "written so far (scene time %g to %g s)\n",
                     _renderMovieName.getString(), frames, _renderStart.getValue(), last.getValue());
    else
        std::fprintf(stderr, "movie written: %s (%d frames)\n", _renderMovieName.getString(), frames);
    _lastRenderSucceeded = TRUE;
    _releaseRender();
    if (_finishCB != nullptr)
        _finishCB(_finishData, this);
}

void qvRendererViewer::_writeAudioTrack(SbTime upTo)
{
    qvRendererViewer *thisR = this;
    SoNode *root = getSceneGraph();
    if (root == nullptr)
        return;
    SoSearchAction search;
    // The last qvData1RFloatFile in traversal order names the sound file.
    search.setType(qvData1RFloatFile::getClassTypeId(), TRUE);
    search.setInterest(SoSearchAction::LAST);
    search.apply(root);
    if (search.getPath() == nullptr) {
        noSoundTrack("", "the scene has no qvData1RFloatFile to take the sound from");
        return;
    }
    const qvData1RFloatFile *series = (const qvData1RFloatFile *)search.getPath()->getTail();
    const std::string name = series->filename.getValue().getString();
    const SbString path = series->locateFile();
    struct stat st;
    // Each failure below prints its reason and leaves the movie without sound; the render still
    // counts as written.
    if (name.empty()) {
        noSoundTrack("", "its qvData1RFloatFile names no file");
        return;
    }
    if (stat(path.getString(), &st) != 0) {
        noSoundTrack(name, std::strerror(errno));
        return;
    }
    qvSoundFile *file = qvSoundFile::open(path.getString());
    if (file == nullptr) {
        char detail[DM_MAX_ERROR_DETAIL] = "";
        dmGetError(nullptr, detail);
        // The library's own words, when it has more to say than the name.
        std::string why = "not a sound file that can be read";
        // The library's detail is added unless it starts with the generic "cannot open sound file"
        // text, which is 22 characters long.
        if (detail[0] != '\0' && std::strncmp(detail, "cannot open sound file", 22) != 0)
            why += std::string(" (") + detail + ")";
        noSoundTrack(name, why);
        return;
    }
    if (file->getFrameCount() <= 0) {
        noSoundTrack(name, "the file contains no samples");
        delete file;
        return;
    }
    float rate = (float)file->getRate();
    int channels = file->getChannels();
    if (!(QV_DM_TRY(file->setVirtualSampleFormat(qvSoundFile::INT16)) &&
          QV_DM_TRY(file->setVirtualRate(rate / thisR->_speed)))) {
        char why[80];
        std::snprintf(why, sizeof why, "the sound cannot be resampled for speed %g", _speed);
        noSoundTrack(name, why);
        delete file;
        return;
    }

    const double start = _renderStart.getValue();
    // Start in resampled frames: start 1.5 s, rate 44100 and speed 2 give floor(1.5 × 22050) =
    // 33075.
    long long first = (long long)std::floor(start * rate / _speed);
    if (start < 0.0 || file->getVirtualFrameCount() < first) {
        char why[160];
        std::snprintf(why, sizeof why, "the sound lasts %g s; the render starts at %g s",
                      (double)file->getFrameCount() / rate, start);
        noSoundTrack(name, why);
        delete file;
        return;
    }
    if (file->seekFrame(first) < 0) {
        char why[80];
        std::snprintf(why, sizeof why, "cannot go to %g s in the file", start);
        noSoundTrack(name, why);
        delete file;
        return;
    }
    if (!(QV_MV_TRY(dmParamsCreate(&thisR->_audioTrackParams)) &&
          QV_MV_TRY(dmSetAudioDefaults(thisR->_audioTrackParams, 16, rate, channels)) &&
          QV_MV_TRY(mvAddTrack(thisR->_movie, DM_AUDIO, thisR->_audioTrackParams, 0L, &thisR->_audioTrack)))) {
        noSoundTrack(name, mvGetErrorStr(mvGetErrno()));
        _audioTrack = nullptr;
        delete file;
        return;
    }

    // The span in resampled frames: 0.25 s × 44100 / 1 = 11025.
    long long count = (long long)((upTo - _renderStart).getValue() * rate / _speed);
    // Chunks of 1024 frames of interleaved 16-bit samples, with channels values per frame. The
    // bytes appended are frames × channels × 2.
    std::vector<short> buffer((size_t)1024 * (size_t)channels);
    while (count > 0) {
        long long frames = file->readFrames(buffer.data(), std::min<long long>(1024, count));
        if (frames <= 0)
            break; // the file ends before the span does
        if (!QV_MV_TRY(mvAppendFrames(thisR->_audioTrack, frames, (size_t)frames * channels * 2, buffer.data()))) {
            QV_WARNING("_writeAudioTrack(): the sound track is cut short. file: " << name);
            break;
        }
        count -= frames;
    }
    delete file;
}

namespace {

// One line of the console without its end; false at the end of the input.
bool readLine(std::string &line)
{
    line.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line += (char)c;
    // A last line with no newline is still returned; only EOF with nothing read ends the input.
    if (c == EOF && line.empty())
        return false;
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    // Spaces, tabs and CRs are trimmed from both ends. An all-blank line becomes empty, which
    // callers take as keeping the value.
    line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    return true;
}

// Asks for a number until one in range comes; an empty line keeps value.
// False at the end of the input.
bool askNumber(const char *label, double &value, bool (*inRange)(double), const char *range)
{
    for (;;) {
        std::printf("%s [%g]\t: ", label, value);
        std::fflush(stdout);
        std::string line;
        if (!readLine(line)) {
            std::printf("\n");
            return false;
        }
        if (line.empty())
            return true;
        char *end = nullptr;
        const double given = std::strtod(line.c_str(), &end);
        // The whole line must parse. "2s" and "inf" are refused and asked for again, while "1.5"
        // is accepted.
        if (end != line.c_str() && *end == '\0' && std::isfinite(given) && inRange(given)) {
            value = given;
            return true;
        }
        std::printf("  '%s' is not %s; Enter keeps %g\n", line.c_str(), range, value);
    }
}

bool anyNumber(double) { return true; }
bool notNegative(double v) { return v >= 0.0; }
bool positive(double v) { return v > 0.0; }

} // namespace

void qvRendererViewer::_editRenderParamCB(Widget, void *data, void *)
{
    qvRendererViewer *thisR = (qvRendererViewer *)data;
    if (thisR->isRendering()) {
        QV_WARNING("_editRenderParamCB(): a render is running; \"P\" ignored");
        return;
    }
    double start = thisR->_renderStart.getValue();
    double length = (thisR->_renderEnd - thisR->_renderStart).getValue();
    double speed = thisR->_speed;
    std::printf("Input start [%g],  length [%g],  speed [%g], and name of movie [\"%s\"]; "
                "Enter keeps a value\n",
                start, length, speed, thisR->_renderMovieName.getString());
    std::string name;
    // The questions stop at end of input. Values answered so far are still applied below.
    if (askNumber("start time", start, anyNumber, "a number of seconds") &&
        askNumber("length", length, notNegative, "a number of seconds, 0 or more") &&
        askNumber("speed", speed, positive, "a number above 0")) {
        std::printf("file name [%s]\t: ", thisR->_renderMovieName.getString());
        std::fflush(stdout);
        if (!readLine(name))
            std::printf("\n");
    }
    std::fflush(stdout);
    thisR->_renderStart = SbTime(start);
    // The end is rebuilt from start + length, so a new start moves the end with it.
    thisR->_renderEnd = thisR->_renderStart + SbTime(length);
    thisR->_speed = (float)speed;
    // An empty answer, or none at all, keeps the old movie name.
    if (!name.empty())
        thisR->_renderMovieName = name.c_str();
}

void qvRendererViewer::_printConvDescription(int id, DMparams *params)
{
    // Prints the engine name, then the speed and code direction as read from the description's
    // enum numbers, then version and revision.
    const char *engine = dmParamsGetString(params, DM_IC_ENGINE);
    std::fprintf(stderr, "ID_Nr: %d Name: %s\n", id, engine != nullptr ? engine : "");
    switch (dmParamsGetEnum(params, DM_IC_SPEED)) {
    case 0: std::fprintf(stderr, "Speed Undefined\n"); break;
    case 1: std::fprintf(stderr, "Speed Real Time\n"); break;
    case 2: std::fprintf(stderr, "Speed Not Real Time\n"); break;
    default: std::fprintf(stderr, "Speed Unknown\n"); break;
    }
    switch (dmParamsGetEnum(params, DM_IC_CODE_DIRECTION)) {
    case 0: std::fprintf(stderr, "Code Direction Undefined\n"); break;
    case 1: std::fprintf(stderr, "Code Direction Encode\n"); break;
    case 2: std::fprintf(stderr, "Code Direction Decode\n"); break;
    default: std::fprintf(stderr, "Code Direction Unknown\n"); break;
    }
    std::fprintf(stderr, "Version: %d\n", dmParamsGetInt(params, DM_IC_VERSION));
    std::fprintf(stderr, "Revision: %d\n", dmParamsGetInt(params, DM_IC_REVISION));
}

// Shows the image current at its place in the traversal (the one an image
// series published) unscaled in a window of its own. The window opens at
// the first traversal that finds an image and is refreshed by every
// bounding-box, callback and pick traversal; rendering leaves it alone.
// Closing the window hides it for good; the node keeps it until it goes.
#ifndef QV_IMAGE_DISPLAY_H
#define QV_IMAGE_DISPLAY_H

#include <Inventor/SbLinear.h>
#include <Inventor/nodes/SoSubNode.h>

class qvImageView;

class qvImageDisplay : public SoNode {
    SO_NODE_HEADER(qvImageDisplay);

  public:
    static void initClass();
    qvImageDisplay();

    virtual void doAction(SoAction *action);
    virtual void GLRender(SoGLRenderAction *action);
    virtual void getBoundingBox(SoGetBoundingBoxAction *action);
    virtual void callback(SoCallbackAction *action);
    virtual void pick(SoPickAction *action);

    // The window's shell and view; none before the first image.
    struct _WidgetRec *getShell() const { return shell; }
    qvImageView *getViewer() const { return viewer; }

  protected:
    virtual ~qvImageDisplay();

  private:
    bool openWindow();
    // Xt's types spelt out: this header stays free of the X headers.
    static void shellDestroyedCB(struct _WidgetRec *, void *self, void *);

    struct _WidgetRec *shell;
    qvImageView *viewer;
    SbVec2s lastSize; // of the image shown
};

#endif

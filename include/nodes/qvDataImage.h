// One image published into the traversal state as the current texture
// image, for the image display to show. The first wrap argument tells
// images apart: 1 here, the frame number for a movie.
#ifndef QV_DATA_IMAGE_H
#define QV_DATA_IMAGE_H

#include <Inventor/fields/SoSFImage.h>
#include <Inventor/nodes/SoSubNode.h>

class qvDataImage : public SoNode {
    SO_NODE_HEADER(qvDataImage);

  public:
    SoSFImage data;

    static void initClass();
    qvDataImage();

    virtual void doAction(SoAction *action);
    virtual void GLRender(SoGLRenderAction *action);
    virtual void getBoundingBox(SoGetBoundingBoxAction *action);
    virtual void callback(SoCallbackAction *action);
    virtual void pick(SoPickAction *action);

  protected:
    virtual ~qvDataImage();

    // Sets data as the current texture image with wrapS as the first wrap
    // argument. Not in actions without a plain texture image element: GL
    // rendering keeps its texture element for textures sent to GL.
    void publish(SoAction *action, int wrapS);
};

#endif

/*
 * Publishes the image held in data as the current texture image in the traversal state, for
 * actions that have SoTextureImageElement enabled. publish skips the GL variant of that element
 * and puts a caller-chosen number in the wrapS slot: 1 here, and the frame number in
 * qvDataImageFile.
 */
#include <nodes/qvDataImage.h>

#include <Inventor/SbColor.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/elements/SoGLTextureImageElement.h>
#include <Inventor/elements/SoTextureImageElement.h>
#include <Inventor/misc/SoState.h>

SO_NODE_SOURCE(qvDataImage);

void qvDataImage::initClass()
{
    if (!getClassTypeId().isBad())
        return;
    SO_NODE_INIT_CLASS(qvDataImage, SoNode, "Node");
    SO_ENABLE(SoGLRenderAction, SoTextureImageElement);
    SO_ENABLE(SoGetBoundingBoxAction, SoTextureImageElement);
    // Pick is not enabled here, so pick traversals reach publish but stop at its enablement check
    // unless the element is enabled for them elsewhere.
    SO_ENABLE(SoCallbackAction, SoTextureImageElement);
}

qvDataImage::qvDataImage()
{
    SO_NODE_CONSTRUCTOR(qvDataImage);
    SO_NODE_ADD_FIELD(data, (SbVec2s(0, 0), 3, nullptr));
}

qvDataImage::~qvDataImage() {}

void qvDataImage::doAction(SoAction *action)
{
    if (data.isIgnored())
        return;
    publish(action, 1);
}

void qvDataImage::GLRender(SoGLRenderAction *action) { qvDataImage::doAction((SoAction *)action); }
void qvDataImage::getBoundingBox(SoGetBoundingBoxAction *action) { qvDataImage::doAction((SoAction *)action); }
void qvDataImage::callback(SoCallbackAction *action) { qvDataImage::doAction((SoAction *)action); }
void qvDataImage::pick(SoPickAction *action) { qvDataImage::doAction((SoAction *)action); }

void qvDataImage::publish(SoAction *action, int wrapS)
{
    SoState *state = action->getState();
    const int index = SoTextureImageElement::getClassStackIndex();
    if (state == nullptr || !state->isElementEnabled(index))
        return;
    // The GL element takes images only through its own set, which sends
    // them to GL as textures; a frame number is no GL wrap mode.
    const SoElement *current = state->getConstElement(index);
    if (current->getTypeId().isDerivedFrom(SoGLTextureImageElement::getClassTypeId()))
        return;
    SbVec2s size;
    int components = 0;
    const unsigned char *bytes = data.getValue(size, components);
    // The element gets the data bytes with wrapT and model both 1 and a black blend colour.
    SoTextureImageElement::set(state, this, size, components, bytes, wrapS, 1, 1,
                               SbColor(0.0f, 0.0f, 0.0f));
}

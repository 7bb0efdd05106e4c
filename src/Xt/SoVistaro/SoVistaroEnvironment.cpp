// The scene viewer's environment files: the label, the camera, the
// environment node, the light group and (when it is on) the headlight, as
// top-level nodes of one Inventor file.
#include <Xt/SoVistaro.h>

#include <Xt/MyColorEditor.h>
#include <misc/SceneFileWriter.h>
#include <misc/qvSceneReader.h>

#include <Inventor/Xt/viewers/SoXtViewer.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoLight.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char *const kEnvironmentLabel = "SoVistaro Environment v3.0";

} // namespace

// Gathers, in order, the label, the camera, the environment node, the light group and the
// headlight when it is on, and writes them as one file; readEnvFile expects the nodes in these
// same slots 0 to 4.
SbBool SoVistaro::writeEnvFile(const char *filename)
{
    transferDirectionalLightLocation();

    // A stored envLabel is reused; otherwise a fresh label carrying kEnvironmentLabel is made so
    // that readEnvFile will accept the file later.
    SoLabel *label = envLabel;
    if (label == nullptr) {
        label = new SoLabel;
        label->label = kEnvironmentLabel;
    }
    // The ref is matched by the unref after writing: a fresh label has no other owner and is freed
    // there, while envLabel just gets its count back.
    label->ref();
    std::vector<SoNode *> nodes;
    nodes.push_back(label);
    // The viewer's camera is saved when there is a viewer, else the object's own camera.
    SoCamera *camera = currentViewer != nullptr ? currentViewer->getCamera() : getCamera();
    if (camera != nullptr)
        nodes.push_back(camera);
    if (environment != nullptr)
        nodes.push_back(environment);
    if (lightGroup != nullptr)
        nodes.push_back(lightGroup);
    // No headlight node is written while the headlight is off; readEnvFile then finds at most four
    // nodes and switches the headlight off.
    if (currentViewer != nullptr && currentViewer->isHeadlight())
        nodes.push_back(currentViewer->getHeadlight());

    std::string reason;
    bool written = SceneFileWriter::write(nodes, filename, reason);
    label->unref();
    if (!written) {
        std::string text = std::string("Error creating file: ") + filename + "\n" + reason;
        errorDialog(text.c_str());
        return FALSE;
    }
    return TRUE;
}

// Accepts the file only when its first top-level node is a label reading kEnvironmentLabel, then
// hands each later slot to its replace method; a reader result of NO_NODES gets as far as the
// label check and is turned down there.
SbBool SoVistaro::readEnvFile(const char *filename)
{
    qvSceneReader::Options options;
    options.addSceneDirectory = false;
    qvSceneReader::Result result = qvSceneReader::readFile(filename, options);
    if (result.outcome == qvSceneReader::CANNOT_OPEN) {
        std::string text = std::string("Error opening file: ") + filename + "\n" + result.message;
        errorDialog(text.c_str());
        return FALSE;
    }
    if (!result.ok() && result.outcome != qvSceneReader::NO_NODES) {
        std::string text = std::string("Error reading file: ") + filename + "\n" + result.message;
        errorDialog(text.c_str());
        return FALSE;
    }

    SoSeparator *nodes = result.root;
    // The root is held so the replace calls, which move its children into the viewer's graph,
    // cannot free it early.
    if (nodes != nullptr)
        nodes->ref();
    int count = nodes != nullptr ? nodes->getNumChildren() : 0;
    SoNode *first = count > 0 ? nodes->getChild(0) : nullptr;
    if (first == nullptr || !first->isOfType(SoLabel::getClassTypeId()) ||
        ((SoLabel *)first)->label.getValue() != kEnvironmentLabel) {
        fprintf(stderr, "Sorry, file is not formatted correctly\n");
        if (nodes != nullptr)
            nodes->unref();
        return FALSE;
    }

    // Each of the next nodes is used when it has the kind its place asks for.
    if (count > 1 && nodes->getChild(1)->isOfType(SoCamera::getClassTypeId()))
        replaceCamera((SoCamera *)nodes->getChild(1));
    if (count > 2 && nodes->getChild(2)->isOfType(SoEnvironment::getClassTypeId()))
        replaceEnvironment((SoEnvironment *)nodes->getChild(2));
    // The type must be SoGroup exactly, so a separator or another group subclass in slot 3 is
    // ignored.
    if (count > 3 && nodes->getChild(3)->getTypeId() == SoGroup::getClassTypeId())
        replaceLightGroup((SoGroup *)nodes->getChild(3));
    if (count > 4) {
        if (nodes->getChild(4)->isOfType(SoDirectionalLight::getClassTypeId()))
            setHeadlightFrom((SoLight *)nodes->getChild(4));
    } else if (currentViewer != nullptr) {
        // Four nodes or fewer means the headlight was off when saved, so it is switched off here.
        currentViewer->setHeadlight(FALSE);
    }
    nodes->unref();
    // Runs after every replacement so the lights menu reflects the new light group.
    lightsMenuDisplay();
    return TRUE;
}

// Puts the camera where the first camera child of lightsCameraEnvironment was, or at index 1 when
// there is none, and makes it the viewer's camera.
void SoVistaro::replaceCamera(SoCamera *camera)
{
    SoCamera *old = nullptr;
    for (int i = 0; i < lightsCameraEnvironment->getNumChildren(); ++i) {
        SoNode *child = lightsCameraEnvironment->getChild(i);
        if (child->isOfType(SoCamera::getClassTypeId())) {
            old = (SoCamera *)child;
            break;
        }
    }
    // The ref keeps the camera alive across the insert and the viewer switch; the closing unref
    // leaves the graph's own reference.
    camera->ref();
    int at = old != nullptr ? lightsCameraEnvironment->findChild(old) : 1;
    // Inserting at the old camera's index pushes the old camera to the next index; it is removed
    // only after the viewer has taken the new one.
    lightsCameraEnvironment->insertChild(camera, at);
    // The viewer finds the near distance anew while it clips on its own;
    // otherwise the file's stays.
    if (currentViewer == nullptr || currentViewer->isAutoClipping())
        camera->nearDistance = -1.0f;
    if (currentViewer != nullptr)
        currentViewer->setCamera(camera);
    if (old != nullptr)
        lightsCameraEnvironment->removeChild(old);
    camera->unref();
}

// Takes the old node's place when it is still in the graph, otherwise is appended as the last
// child.
void SoVistaro::replaceEnvironment(SoEnvironment *env)
{
    if (environment != nullptr && lightsCameraEnvironment->findChild(environment) >= 0)
        lightsCameraEnvironment->replaceChild(environment, env);
    else
        lightsCameraEnvironment->insertChild(env, lightsCameraEnvironment->getNumChildren());
    environment = env;
    // fogFlag is true for any fog type other than NONE.
    fogFlag = env->fogType.getValue() != SoEnvironment::NONE;
    // An open ambient colour editor is re-attached so it edits the new node's ambientColor instead
    // of the dropped node's.
    if (ambientColorEditor != nullptr && ambientColorEditor->isAttached())
        ambientColorEditor->attach(&env->ambientColor, env);
}

void SoVistaro::replaceLightGroup(SoGroup *group)
{
    // Removes entries from the end until lightDataList is empty, so no entry still points into the
    // old group.
    while (lightDataList.getLength() > 0)
        removeLight((SvLightData *)lightDataList[lightDataList.getLength() - 1]);
    if (lightGroup != nullptr && lightsCameraEnvironment->findChild(lightGroup) >= 0)
        lightsCameraEnvironment->replaceChild(lightGroup, group);
    else
        lightsCameraEnvironment->addChild(group);
    lightGroup = group;

    // Only SoSwitch children are read, and within each only its first SoLight gets an entry; every
    // other child stays in the group without one.
    for (int i = 0; i < group->getNumChildren(); ++i) {
        SoNode *child = group->getChild(i);
        if (!child->isOfType(SoSwitch::getClassTypeId()))
            continue;
        SoSwitch *lightSwitch = (SoSwitch *)child;
        for (int j = 0; j < lightSwitch->getNumChildren(); ++j) {
            if (lightSwitch->getChild(j)->isOfType(SoLight::getClassTypeId())) {
                addLightEntry((SoLight *)lightSwitch->getChild(j), lightSwitch);
                break;
            }
        }
    }
}

// Copies intensity, color and direction into the viewer's headlight and turns it on; readEnvFile
// calls it only for a directional light, which the cast relies on.
void SoVistaro::setHeadlightFrom(SoLight *light)
{
    if (currentViewer == nullptr)
        return;
    SoDirectionalLight *from = (SoDirectionalLight *)light;
    SoDirectionalLight *headlight = currentViewer->getHeadlight();
    headlight->intensity = from->intensity.getValue();
    headlight->color = from->color.getValue();
    headlight->direction = from->direction.getValue();
    currentViewer->setHeadlight(TRUE);
}

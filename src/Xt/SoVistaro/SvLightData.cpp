/*
 * Tells whether a light record holds one of the three light manipulators rather than a plain
 * light; a record with no light counts as plain.
 */
#include <Xt/SoVistaro/SvLightData.h>

#include <Inventor/manips/SoDirectionalLightManip.h>
#include <Inventor/manips/SoPointLightManip.h>
#include <Inventor/manips/SoSpotLightManip.h>

SbBool SvLightData::isManip() const
{
    return light != nullptr && (light->isOfType(SoDirectionalLightManip::getClassTypeId()) ||
                                light->isOfType(SoPointLightManip::getClassTypeId()) ||
                                light->isOfType(SoSpotLightManip::getClassTypeId()));
}

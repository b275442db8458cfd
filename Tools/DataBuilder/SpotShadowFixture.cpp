/*
 * Turns an object's existing light into a hard-shadowed spot at a fixed place and angle, checking
 * for the light first so that a false return leaves the object unchanged.
 */
#include "Tools/DataBuilder/SpotShadowFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

bool MakeSpotShadowLight(GameObject& lightObject)
{
    Light* light = lightObject.QueryComponent<Light>();
    if (light == nullptr)
        return false;
    const float quarterTurn = 0.5f * 3.14159265f;
    lightObject.QueryTransform()->SetPosition(
        Vector3f(kSceneSpotPosition[0], kSceneSpotPosition[1], kSceneSpotPosition[2]));
    // Angles are in radians: 45 degrees of pitch and -90 of yaw aim the axis from (2, 2, 0) at the
    // origin.
    lightObject.QueryTransform()->SetRotation(
        EulerToQuaternion(Vector3f(0.5f * quarterTurn, -quarterTurn, 0.0f), math::kOrderZXY));
    light->SetType(kLightSpot);
    light->SetRange(kSceneSpotRange);
    light->SetSpotAngle(kSceneSpotAngle);
    light->SetShadowType(kShadowHard);
    return true;
}

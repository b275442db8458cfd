/*
 * Turns a ray into the game object it hits through the physics interface, answering null both
 * without physics and without a hit.
 */
#include "Runtime/Scripting/Bindings/Camera/CameraRaycast.h"

#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Interfaces/IRaycast.h"

GameObject* CameraRaycast(const Vector3f& origin, const Vector3f& unitDirection, float distance, int layerMask)
{
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
        return nullptr;
    RaycastHit hit{};
    if (!raycast->Raycast(Ray(origin, unitDirection), distance, layerMask, 0, hit))
        return nullptr;
    return raycast->GetGameObjectForRaycastHit(hit);
}

#pragma once
// The physics ray test behind Camera.RaycastTry, kept apart from the camera
// headers (the camera and the physics query each name their own Ray).
//
//   GameObject* hit = CameraRaycast(origin, unitDirection, distance, layerMask);   // null: no hit or no physics
//
// Main thread.
#include "Runtime/Math/Vector3.h"

class GameObject;

GameObject* CameraRaycast(const Vector3f& origin, const Vector3f& unitDirection, float distance, int layerMask);

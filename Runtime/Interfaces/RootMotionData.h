#pragma once
// The data of "OnAnimatorMoveBuiltin": the root motion an animator hands the
// component that moves its game object (a body or a character controller).
// The receiver that applied the motion sets `didApply`; otherwise the animator
// moves the transform itself.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf targetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    float gravityWeight = 0.0f;
    bool didApply = false;
};

#pragma once
// The 3x3 matrix that turns a module's vector (a force, a velocity) from the
// module's space into the simulation space.
//
//   Matrix3x3f m = GetTransformationMatrix(simulationInWorld, module.inWorldSpace,
//                                          state.localToWorld, state.worldToLocal, state.emitterScale);
//
// Plain function of its arguments; any thread.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// a: the simulation is in world space; b: the module is. With a != b the vector
// crosses spaces: the 3x3 part of toWorld when a is true, else of toLocal with
// its columns scaled by s; with a == b only the shape scale s applies when a is
// true, nothing otherwise.
inline Matrix3x3f GetTransformationMatrix(bool a, bool b, const Matrix4x4f& toWorld, const Matrix4x4f& toLocal,
                                          const Vector3f& s)
{
    Matrix3x3f r;
    if (a != b)
    {
        r = a ? Matrix3x3f(toWorld) : Matrix3x3f(toLocal);
        if (!a)
            for (int row = 0; row < 3; ++row)
                r.Get(row, 0) *= s.x, r.Get(row, 1) *= s.y, r.Get(row, 2) *= s.z;
        return r;
    }
    r.SetIdentity();
    if (a)
        r.Get(0, 0) = s.x, r.Get(1, 1) = s.y, r.Get(2, 2) = s.z;
    return r;
}

#pragma once
// What the per-type renderer culling callbacks learn of the camera that culled
// (GlobalCallbacks' rendererCullingType lists): its view matrix, far plane and
// velocity.
//
//   void OnCulled(BaseRenderer** renderers, size_t count, const ScriptableCullingParameters& p,
//                 const Matrix4x4f& worldToView) { ... p.farPlaneWorldWidth ... }
//   GlobalCallbacks::Get().rendererCullingType8.Register(OnCulled);
//
// Filled and read on the main thread during a camera's culling.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ScriptableCullingParameters
{
public:
    Matrix4x4f worldToViewMatrix = Matrix4x4f::identity;
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    float farDistance = 1000.0f;
    // The far plane's width in world units.
    float farPlaneWorldWidth = 0.0f;
    bool isOrthographic = false;
};

struct IndexList;
struct RendererCullData;
// Hands each renderer type with registered callbacks its visible renderers.
void InvokeRendererCullingCallbacks(const IndexList* visible, const RendererCullData* renderers,
                                    const ScriptableCullingParameters& parameters);

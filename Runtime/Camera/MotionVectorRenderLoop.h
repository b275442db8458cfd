#pragma once
// The motion vector loop: for cameras whose depth texture mode asks for depth
// and motion vectors, one full-screen pass writes the motion the camera alone
// causes, then the opaque objects that moved (or whose shaders compute their
// own motion) are drawn over it with their previous and current transforms.
// The result is the global "_CameraMotionVectorsTexture".
//
//   DoMotionVectorRenderLoop(*context);   // after the opaque objects and the skybox
//
// Main thread; the sort runs as a job, the draws through the device's
// asynchronous execution on the calling thread.
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Camera;
class Shader;
class SharedMaterialData;
struct RenderLoopContext;
struct RenderObjectData;
struct RenderNode;
namespace Tintwork
{
class Pass;
}

struct MotionVectorRecord
{
    const SharedMaterialData* material;
    Shader* shader;
    Tintwork::Pass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousModel;
    Matrix4x4f nonJitteredViewProjection;
};

// The built-in motion vector shader is on, supported, and the device renders two-channel half floats.
bool SupportsMotionVectors();
// The camera's projection in the device's clip conventions times its view.
Matrix4x4f GetNonJitteredViewProjectionMatrix(const Camera& camera);
// Sorting key, queue, coarse distance, mesh (larger first), distance (larger first), canvas
// value (larger first), object index.
bool MotionVectorObjectLess(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA,
                            const RenderNode& nodeB, int32_t indexA, int32_t indexB);
// Renders the motion texture; the number of objects drawn over the camera motion, or -1 when
// the camera asks for none or the built-in shader cannot draw it.
int DoMotionVectorRenderLoop(RenderLoopContext& context);
// Drops the built-in motion material (module clean-up).
void CleanupMotionVectorRenderLoop();

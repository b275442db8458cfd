#pragma once
// The request of one skinned mesh renderer for bone matrices taken from an
// animator's skeleton pose (an animator without separate bone transforms), and
// the function the animation module installs to answer it (null without it).
//
//   CalculateSkinMatricesTask task;
//   task.animator = animator; task.bonesIndices = nodes; task.boneCount = count; ...
//   task.outPose = matrices;                       // one per bone
//   if (gCalculateAnimatorSkinMatricesFunc != nullptr)
//       gCalculateAnimatorSkinMatricesFunc(&task);
//
// Main thread or a skinning job; the animator keeps its pose for the job.
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class SharedMeshData;
namespace Orrery
{
class Component;
}

class TransformHierarchy;

struct CalculateSkinMatricesTask
{
    Orrery::Component* animator = nullptr;  // an Animator
    const uint16_t* bonesIndices = nullptr; // avatar skeleton nodes, one per bone
    int32_t rootBoneIndex = 0;
    int32_t boneCount = 0;
    const SharedMeshData* sharedMeshData = nullptr; // its bind poses are applied; referenced when owned
    bool globalMatrices = false;                    // plain global bone matrices
    // The animator's transform, read only.
    const TransformHierarchy* hierarchy = nullptr;
    uint32_t hierarchyIndex = 0;
    bool ownsTask = false; // the call releases the mesh data and frees the task ("TempJobAlloc")
    Matrix4x4f* outPose = nullptr;
};

using CalculateAnimatorSkinMatricesFunc = void (*)(CalculateSkinMatricesTask* task);
inline CalculateAnimatorSkinMatricesFunc gCalculateAnimatorSkinMatricesFunc = nullptr;

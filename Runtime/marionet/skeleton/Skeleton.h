#pragma once
// Skeletons (a parent-before-child node list with ids and joint frames) and
// their poses (one trsX or affineX per node), with the conversions between
// local and global space and the degree-of-freedom get and set of a joint.
//
//   Skeleton* skeleton = CreateSkeleton(nodeCount, axesCount, allocator);
//   skeleton->m_Node[3].m_ParentId = 1;  skeleton->m_ID[3] = pathHash;
//   SkeletonPose* local = CreateSkeletonPose<math::trsX>(skeleton, allocator);
//   SkeletonPose* global = CreateSkeletonPose<math::trsX>(skeleton, allocator);
//   SkeletonPoseComputeGlobal(skeleton, local, global);
//   math::float4 dof = SkeletonGetDoF(skeleton, local, 3);
//   DestroySkeletonPose(global, allocator); ...
//
// Every operation is a pure function of caller-owned records: poses of one
// animator on one thread, a skeleton constant shared read-only. Only the
// Create functions allocate. Node indices are int32_t; -1 means none.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/math/Axes.h"
#include "Runtime/marionet/math/Transform.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

namespace marionet
{
namespace skeleton
{
struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
};

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID; // shares m_Count
    uint32_t m_AxesCount = 0;
    OffsetPtr<math::Axes> m_AxesArray;
};

template <class Transform> struct SkeletonPoseT
{
    uint32_t m_Count = 0;
    OffsetPtr<Transform> m_X;
};
typedef SkeletonPoseT<math::trsX> SkeletonPose;
typedef SkeletonPoseT<math::affineX> SkeletonPoseAffine;

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

Skeleton* CreateSkeleton(int32_t nodeCount, int32_t axesCount, memory::Allocator& allocator);
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator);
template <class Transform> SkeletonPoseT<Transform>* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator);
template <class Transform> void DestroySkeletonPose(SkeletonPoseT<Transform>* pose, memory::Allocator& allocator);
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);

// Into a destination created with at least as many nodes and axes.
void SkeletonCopy(const Skeleton* source, Skeleton* destination);
// The first min(source, destination) transforms.
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination);
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPoseAffine* destination);
// destination[indices[i]] = source[i] for i < count; an index of -1 is skipped.
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination, uint32_t count, const int32_t* indices);

void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global);
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPoseAffine* local, SkeletonPoseAffine* global);
// The chain from stopNode down to node; the stop node's parent holds its global transform.
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                               int32_t stopNode);
void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                              int32_t stopNode);
void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                                int32_t stopNode);
void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                               int32_t stopNode);

int32_t SkeletonFindNode(const Skeleton* skeleton, uint32_t id);
void SkeletonBuildIndexArray(int32_t* indices, const Skeleton* source, const Skeleton* destination);
void SkeletonBuildReverseIndexArray(int32_t* reverse, const int32_t* indices, const Skeleton* source,
                                    const Skeleton* destination);

math::float4 SkeletonGetGlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);
math::float4 SkeletonGetDoF(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);
void SkeletonSetDoF(const Skeleton* skeleton, SkeletonPose* local, const math::float3& values, int32_t node);
void SkeletonAlign(const Skeleton* skeleton, const math::float4& reference, math::float4& rotation, int32_t node);

// The decompositions on their own (a joint frame and a rotation), for the human model.
math::float3 AxesToDoF(const math::Axes& axes, const math::float4& rotation);
math::float4 AxesFromDoF(const math::Axes& axes, const math::float3& values);
} // namespace skeleton
} // namespace marionet

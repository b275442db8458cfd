#pragma once
// Blend trees: a tree of blend nodes over leaf clips that turns the
// controller's float parameters into one weight per leaf and the state's
// weighted duration (one-dimensional, simple directional, freeform directional,
// freeform cartesian and direct blends).
//
//   BlendTreeInput* input = CreateBlendTreeInput(allocator);
//   BlendTreeOutput* output = CreateBlendTreeOutput(maxLeaves, allocator);
//   BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(nodeCount, allocator);
//   input->m_ValueArrayConstant = parameters; input->m_ValueArray = values;
//   EvaluateBlendTree(*tree, *input, *output, *workspace, set);
//
// Constants are shared read-only; the three records belong to one state of one
// state machine and are used by one job at a time. Evaluation never allocates.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cmath>
#include <cstdint>

namespace marionet
{
namespace animation
{
enum BlendTreeType : uint32_t
{
    kSimple1D = 0,
    kSimpleDirectional2D = 1,
    kFreeformDirectional2D = 2,
    kFreeformCartesian2D = 3,
    kDirect = 4
};

constexpr uint32_t kBlendTreeNoClip = 0xFFFFFFFFu;

struct Blend1dDataConstant
{
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray;
};

struct Blend2dDataConstant
{
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

struct BlendTreeNodeConstant
{
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_BlendType = kSimple1D;
    uint32_t m_BlendEventID = kBlendTreeNoClip;
    uint32_t m_BlendEventYID = kBlendTreeNoClip;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kBlendTreeNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

struct BlendTreeConstant
{
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValueArrayConstant = nullptr;
    const ValueArray* m_ValueArray = nullptr;
};

struct BlendTreeNodeOutput
{
    float m_BlendValue = 0.0f;
    uint32_t m_ID = 0;
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    int32_t m_LeafIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeNodeOutput* m_OutputBlendArray = nullptr;
    uint32_t m_MaxBlendCount = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_ChildCropIndices = nullptr;
    Vector2f* m_ChildBlendVectors = nullptr;
};

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t maxBlendCount, memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator);
// Blend trees built at run time: a node's own arrays (children, thresholds,
// event ids, 2D positions, magnitudes, pairs and neighbour lists), then the node;
// a tree's nodes, its node array, then the tree. The data records stay.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

float WeightForIndex(const float* thresholds, uint32_t count, uint32_t index, float blend);
void GetWeights1d(const Blend1dDataConstant& data, float* weights, float x);
void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, int32_t* cropIndices,
                                 Vector2f* vectors, float x, float y);
float GetWeightFreeformDirectional(const Blend2dDataConstant& data, const Vector2f* vectors, int32_t i, int32_t j,
                                   const Vector2f& input);
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, int32_t* cropIndices,
                                   Vector2f* vectors, float x, float y);
void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, int32_t* cropIndices,
                                 Vector2f* vectors, float x, float y);
void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const AnimationSet& set);
// A clip node's output record at `weight`; returns its share of the tree's duration
// before the division by the weight sum.
inline float WriteClipNodeOutput(const BlendTreeNodeConstant& node, float weight, int32_t leafIndex,
                                 const AnimationSet& set, BlendTreeNodeOutput& record)
{
    float clipLength = 0.0f;
    if (node.m_ClipID < set.m_ClipCount && set.m_ClipEntries[node.m_ClipID].m_Clip != nullptr)
    {
        const ClipMuscleConstant& clip = *set.m_ClipEntries[node.m_ClipID].m_Clip;
        clipLength = clip.m_StopTime - clip.m_StartTime;
    }
    record.m_ID = node.m_ClipID;
    record.m_BlendValue = weight;
    record.m_TimeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
    record.m_CycleOffset = node.m_CycleOffset;
    record.m_Mirror = node.m_Mirror;
    record.m_LeafIndex = leafIndex;
    return std::fabs(clipLength * node.m_Duration) * weight;
}
// The one clip node of a tree that has nothing else, or null: such a tree reads no parameter
// and its evaluation is the node's record at weight 1 and the clip's scaled length.
inline const BlendTreeNodeConstant* SoleClipNode(const BlendTreeConstant& tree)
{
    if (tree.m_NodeCount != 1)
        return nullptr;
    const BlendTreeNodeConstant& node = *tree.m_NodeArray[0];
    return node.m_ClipID != kBlendTreeNoClip ? &node : nullptr;
}
// What EvaluateBlendTree gives for a tree whose SoleClipNode is `node`, with room for one
// record: that record, and the returned duration.
inline float EvaluateSoleClipNode(const BlendTreeNodeConstant& node, const AnimationSet& set,
                                  BlendTreeNodeOutput& record)
{
    // The walk's sums with one leaf of weight 1: the weight sum is 1, nothing is divided.
    return 0.0f + WriteClipNodeOutput(node, 1.0f, 0, set, record);
}
} // namespace animation
} // namespace marionet

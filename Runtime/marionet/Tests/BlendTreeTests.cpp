/*
 * Checks how a blend tree turns parameter values into child weights, which leaves it lists with
 * what duration, and what is freed when a tree is destroyed. The weight functions are first called
 * directly on small data records with results that can be worked out by hand. The Tree fixture
 * then runs a whole evaluation over one root and two leaves: a test changes parameters or node
 * fields and evaluates again, reusing the same output and workspace. The last test uses a counting
 * allocator to tell the memory that goes with a tree from the memory its caller must release.
 */
#include "Runtime/marionet/Tests/CountingAllocator.h"
#include "Runtime/marionet/animation/BlendTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace marionet::animation;
using marionet::memory::ChainedAllocator;

// The array lives in the allocator and is not freed by the tests, so it must not be used after the
// allocator is gone.
template <class T> T* Array(ChainedAllocator& allocator, std::initializer_list<T> values)
{
    T* data = marionet::memory::AllocateArray<T>(allocator, values.size());
    size_t i = 0;
    for (const T& value : values)
        data[i++] = value;
    return data;
}

TEST(MarionetBlendTree, OneDimensionalWeights)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    Blend1dDataConstant data;
    data.m_ChildThresholdCount = 3;
    data.m_ChildThresholdArray.Reset(Array<float>(allocator, {0, 1, 2}));
    struct Case
    {
        float x;
        // Between two thresholds the weights are linear: 0.25 lies a quarter of the way from 0 to
        // 1, giving 0.75 and 0.25. Below the first or above the last threshold the end child takes
        // everything, as for -5 and 7.
        float w0, w1, w2;
    } cases[] = {{0.25f, 0.75f, 0.25f, 0}, {-5, 1, 0, 0}, {7, 0, 0, 1}, {1.5f, 0, 0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        float weights[3];
        GetWeights1d(data, weights, c.x);
        EXPECT_FLOAT_EQ(c.w0, weights[0]) << c.x;
        EXPECT_FLOAT_EQ(c.w1, weights[1]) << c.x;
        EXPECT_FLOAT_EQ(c.w2, weights[2]) << c.x;
    }
    // Two equal thresholds leave an interval of width zero, where interpolating would divide by
    // zero. Both children get 1, so the weights here add up to 2.
    Blend1dDataConstant equal;
    equal.m_ChildThresholdCount = 2;
    equal.m_ChildThresholdArray.Reset(Array<float>(allocator, {1, 1}));
    float weights[2];
    GetWeights1d(equal, weights, 1.0f);
    EXPECT_EQ(1.0f, weights[0]);
    EXPECT_EQ(1.0f, weights[1]);
}

TEST(MarionetBlendTree, SimpleDirectionalWeights)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    Blend2dDataConstant data;
    data.m_ChildPositionCount = 3;
    data.m_ChildPositionArray.Reset(Array<Vector2f>(allocator, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}));
    float weights[3];
    // The point lies on the line between the two outer children, so they share it and the centre
    // gets nothing.
    GetWeightsSimpleDirectional(data, weights, nullptr, nullptr, 0.5f, 0.5f);
    EXPECT_NEAR(0.0f, weights[0], 1e-6);
    EXPECT_NEAR(0.5f, weights[1], 1e-6);
    EXPECT_NEAR(0.5f, weights[2], 1e-6);
    // Halfway towards that line the outer children get 0.25 each and the centre takes the
    // remaining 0.5.
    GetWeightsSimpleDirectional(data, weights, nullptr, nullptr, 0.25f, 0.25f);
    EXPECT_NEAR(0.5f, weights[0], 1e-6);
    EXPECT_NEAR(0.25f, weights[1], 1e-6);
    // This removes the child at the origin. An input at the origin then has no direction and no
    // centre to fall back on, so the three children share it equally.
    data.m_ChildPositionArray[0] = Vector2f(-1, 0);
    GetWeightsSimpleDirectional(data, weights, nullptr, nullptr, 0.0f, 0.0f);
    for (float w : weights)
        EXPECT_NEAR(1.0f / 3.0f, w, 1e-6);
}

// A root direct (or 1D) node over two leaves of 2 s clips.
struct Tree
{
    explicit Tree(uint32_t type)
    {
        root.m_BlendType = type;
        root.m_ChildCount = 2;
        // The indices refer to the tree's node array, where the root is 0 and the leaves are 1 and
        // 2.
        root.m_ChildIndices.Reset(Array<uint32_t>(allocator, {1, 2}));
        direct.m_ChildBlendEventIDCount = 2;
        // These are parameter IDs, not indices. They are looked up in the value layout set up
        // below, where 11 is the first float and 12 the second.
        direct.m_ChildBlendEventIDArray.Reset(Array<uint32_t>(allocator, {11, 12}));
        direct.m_NormalizedBlendValues = true;
        // Direct and 1D data are both attached, so the blend type alone decides which is used.
        // They are members of this struct, so a Tree must not be copied: the copy's pointers would
        // still lead to the original.
        root.m_BlendDirectData.Reset(&direct);
        oneD.m_ChildThresholdCount = 2;
        oneD.m_ChildThresholdArray.Reset(Array<float>(allocator, {0, 1}));
        root.m_Blend1dData.Reset(&oneD);
        root.m_BlendEventID = 11;
        for (uint32_t i = 0; i < 2; ++i)
        {
            leaves[i].m_ClipID = i;
            // The leaf value is 1 while the clip runs for 2 s, and the tests expect 2, so the
            // clip's length has to enter the result.
            leaves[i].m_Duration = 1.0f;
        }
        // The array starts with empty entries, which are then set in place, so each is pointed at
        // its node from the address where it will stay.
        nodes = Array<OffsetPtr<BlendTreeNodeConstant>>(allocator, {OffsetPtr<BlendTreeNodeConstant>(),
                                                                    OffsetPtr<BlendTreeNodeConstant>(),
                                                                    OffsetPtr<BlendTreeNodeConstant>()});
        nodes[0].Reset(&root);
        nodes[1].Reset(&leaves[0]);
        nodes[2].Reset(&leaves[1]);
        tree.m_NodeCount = 3;
        tree.m_NodeArray.Reset(nodes);
        clip.m_StopTime = 2.0f;
        // Both entries share one clip, so any blend of the leaves whose weights add up to 1 lasts
        // 2 s.
        clips[0].m_Clip = &clip;
        clips[1].m_Clip = &clip;
        set.m_ClipCount = 2;
        set.m_ClipEntries = clips;
        parameters = marionet::CreateValueArrayConstant(marionet::kFloatType, 2, allocator);
        parameters->m_ValueArray[0].m_ID = 11;
        parameters->m_ValueArray[1].m_ID = 12;
        values = marionet::CreateValueArray(parameters, allocator);
        input.m_ValueArrayConstant = parameters;
        input.m_ValueArray = values;
        // The output has room for the two leaves and the workspace for all three nodes.
        output = CreateBlendTreeOutput(2, allocator);
        workspace = CreateBlendTreeWorkspace(3, allocator);
    }
    // Output and workspace are kept between calls, so a second evaluation must overwrite what the
    // first one left.
    void Evaluate() { EvaluateBlendTree(tree, input, *output, *workspace, set); }

    // It has to come before the pointers into it and be ready when the constructor body runs.
    ChainedAllocator allocator{4096, kMemAnimation};
    BlendTreeNodeConstant root, leaves[2];
    BlendDirectDataConstant direct;
    Blend1dDataConstant oneD;
    OffsetPtr<BlendTreeNodeConstant>* nodes;
    BlendTreeConstant tree;
    ClipMuscleConstant clip;
    AnimationSetClip clips[2];
    AnimationSet set;
    marionet::ValueArrayConstant* parameters;
    marionet::ValueArray* values;
    BlendTreeInput input;
    BlendTreeOutput* output;
    BlendTreeWorkspace* workspace;
};

TEST(MarionetBlendTree, DirectWeightsNormaliseOnlyAboveOne)
{
    Tree tree(kDirect);
    tree.values->m_FloatValues[0] = 0.8f;
    tree.values->m_FloatValues[1] = 0.6f;
    tree.Evaluate();
    // The sum 0.8 + 0.6 = 1.4 is above 1, so the weights become 0.8 / 1.4 and 0.6 / 1.4.
    EXPECT_NEAR(0.571428f, tree.output->m_OutputBlendArray[0].m_BlendValue, 1e-5);
    EXPECT_NEAR(0.428571f, tree.output->m_OutputBlendArray[1].m_BlendValue, 1e-5);
    EXPECT_NEAR(2.0f, tree.output->m_Duration, 1e-5);
    // With normalising off the raw 0.8 passes through, although the sum is still 1.4.
    tree.direct.m_NormalizedBlendValues = false;
    tree.Evaluate();
    EXPECT_FLOAT_EQ(0.8f, tree.output->m_OutputBlendArray[0].m_BlendValue);
    tree.direct.m_NormalizedBlendValues = true;
    // The sum 1.5 - 1 = 0.5 is not above 1, so nothing is scaled and 1.5 is kept. The negative
    // parameter contributes no weight of its own, so its leaf drops out.
    tree.values->m_FloatValues[0] = 1.5f;
    tree.values->m_FloatValues[1] = -1.0f;
    tree.Evaluate();
    EXPECT_FLOAT_EQ(1.5f, tree.output->m_OutputBlendArray[0].m_BlendValue);
    EXPECT_EQ(kBlendTreeNoClip, tree.output->m_OutputBlendArray[1].m_ID); // the zero-weight leaf is not listed
}

TEST(MarionetBlendTree, DurationsAndMissingParameters)
{
    Tree tree(kSimple1D);
    // Halfway between thresholds 0 and 1 both leaves get 0.5, so the duration is 0.5 * 2 + 0.5 * 2
    // = 2 and both are listed.
    tree.values->m_FloatValues[0] = 0.5f;
    tree.Evaluate();
    EXPECT_NEAR(2.0f, tree.output->m_Duration, 1e-6);
    EXPECT_EQ(1, tree.output->m_OutputBlendArray[1].m_LeafIndex);

    // A parameter the layout lacks reads 0: the first child, whatever the scratch held.
    tree.workspace->m_ChildWeights[0] = 123.0f;
    // No parameter has this ID.
    tree.root.m_BlendEventID = 999;
    tree.Evaluate();
    EXPECT_EQ(1.0f, tree.output->m_OutputBlendArray[0].m_BlendValue);
    // The evaluation before listed a clip here, so unused entries must be reset each time.
    EXPECT_EQ(kBlendTreeNoClip, tree.output->m_OutputBlendArray[1].m_ID);

    // All leaves at zero weight: duration 1, nothing listed.
    Tree zero(kDirect);
    zero.Evaluate();
    EXPECT_EQ(1.0f, zero.output->m_Duration);
    EXPECT_EQ(kBlendTreeNoClip, zero.output->m_OutputBlendArray[0].m_ID);
}

TEST(MarionetBlendTree, CartesianWeightsOfAZeroSumAreEqual)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    Blend2dDataConstant data;
    data.m_ChildPositionCount = 2;
    data.m_ChildPositionArray.Reset(Array<Vector2f>(allocator, {Vector2f(0, 0), Vector2f(1, 0)}));
    // Pair data is a 2 by 2 table with unused zeros on the diagonal. Entry 2 leads from child 0 to
    // child 1, and entry 1 is its opposite.
    data.m_ChildPairVectorArray.Reset(
        Array<Vector2f>(allocator, {Vector2f(0, 0), Vector2f(-1, 0), Vector2f(1, 0), Vector2f(0, 0)}));
    // The children are 1 apart, so the inverse length is 1 for both real pairs.
    data.m_ChildPairAvgMagInvArray.Reset(Array<float>(allocator, {0, 1, 1, 0}));
    MotionNeighborList* lists = marionet::memory::AllocateArray<MotionNeighborList>(allocator, 2);
    // Each child has the other as its only neighbour, and just the listed neighbours limit its
    // weight.
    lists[0].m_NeighborCount = 1;
    lists[0].m_NeighborArray.Reset(Array<uint32_t>(allocator, {1}));
    lists[1].m_NeighborCount = 1;
    lists[1].m_NeighborArray.Reset(Array<uint32_t>(allocator, {0}));
    data.m_ChildNeighborListArray.Reset(lists);
    Vector2f vectors[2];
    float weights[2];
    GetWeightsFreeformCartesian(data, weights, nullptr, vectors, 0.25f, 0.0f);
    EXPECT_NEAR(1.0f, weights[0] + weights[1], 1e-6);
    // The input is a quarter of the way from child 0 to child 1, so child 0 keeps 1 - 0.25 = 0.75.
    EXPECT_NEAR(0.75f, weights[0], 1e-6);
    // Far outside along y both weights fall below zero: equal weights, not NaN.
    data.m_ChildPairVectorArray[1] = Vector2f(0, -1);
    data.m_ChildPairVectorArray[2] = Vector2f(0, 1);
    GetWeightsFreeformCartesian(data, weights, nullptr, vectors, 0.0f, 5.0f);
    GetWeightsFreeformCartesian(data, weights, nullptr, vectors, 0.0f, -5.0f);
    EXPECT_TRUE(std::isfinite(weights[0]));
    EXPECT_NEAR(1.0f, weights[0] + weights[1], 1e-6);
}
} // namespace

namespace
{
using marionet_test_support::CountingAllocator;

TEST(MarionetBlendTree, DestroyingARunTimeTreeFreesItsNodesAndArraysButNotTheDataRecords)
{
    CountingAllocator allocator;
    auto array = [&](uint32_t count) { return marionet::memory::AllocateArray<uint32_t>(allocator, count); };
    Blend1dDataConstant* oneD = marionet::memory::New<Blend1dDataConstant>(allocator);
    oneD->m_ChildThresholdCount = 2;
    oneD->m_ChildThresholdArray.Reset(marionet::memory::AllocateArray<float>(allocator, 2));
    BlendDirectDataConstant* direct = marionet::memory::New<BlendDirectDataConstant>(allocator);
    direct->m_ChildBlendEventIDCount = 2;
    direct->m_ChildBlendEventIDArray.Reset(array(2));
    Blend2dDataConstant* twoD = marionet::memory::New<Blend2dDataConstant>(allocator);
    twoD->m_ChildPositionArray.Reset(marionet::memory::AllocateArray<Vector2f>(allocator, 2));
    twoD->m_ChildMagnitudeArray.Reset(marionet::memory::AllocateArray<float>(allocator, 2));
    twoD->m_ChildPairVectorArray.Reset(marionet::memory::AllocateArray<Vector2f>(allocator, 4));
    twoD->m_ChildPairAvgMagInvArray.Reset(marionet::memory::AllocateArray<float>(allocator, 4));
    // The list count is set because the arrays inside the lists have to be found one by one. The
    // position count is left alone, as its arrays can be freed by pointer.
    twoD->m_ChildNeighborListCount = 2;
    MotionNeighborList* lists = marionet::memory::AllocateArray<MotionNeighborList>(allocator, 2);
    lists[0].m_NeighborCount = 1;
    // A list without an array must be passed over when the tree is destroyed.
    lists[0].m_NeighborArray.Reset(array(1)); // the second list has none
    twoD->m_ChildNeighborListArray.Reset(lists);
    // Taken after the data records and before the tree: 3 records and 8 arrays, so 11 live
    // allocations.
    const int records = allocator.m_Live;

    BlendTreeConstant* tree = marionet::memory::New<BlendTreeConstant>(allocator);
    tree->m_NodeCount = 4;
    tree->m_NodeArray.Reset(marionet::memory::AllocateArray<OffsetPtr<BlendTreeNodeConstant>>(allocator, 4));
    // The last node gets no data or children, so a bare node is covered as well.
    for (uint32_t i = 0; i < 4; ++i)
        tree->m_NodeArray[i].Reset(marionet::memory::New<BlendTreeNodeConstant>(allocator));
    // The indices are not filled in. Nodes are freed through the node array, so the children are
    // not followed, which would risk freeing a node twice.
    tree->m_NodeArray[0]->m_ChildIndices.Reset(array(3));
    tree->m_NodeArray[0]->m_Blend1dData.Reset(oneD);
    tree->m_NodeArray[1]->m_BlendDirectData.Reset(direct);
    tree->m_NodeArray[2]->m_Blend2dData.Reset(twoD);
    // Of the 11 earlier allocations, the eight that go are the threshold and ID arrays, four pair
    // and position arrays, the list array and the one neighbour array. The tree, its node array,
    // the four nodes and the child indices go too.
    DestroyBlendTreeConstant(tree, allocator);
    // Eight arrays of the data records went with the tree; the three records remain.
    EXPECT_EQ(records - 8, allocator.m_Live);
    // The records still belong to the caller, who can reach them through its own pointers once the
    // nodes are gone.
    allocator.Deallocate(oneD);
    allocator.Deallocate(direct);
    allocator.Deallocate(twoD);
    EXPECT_EQ(0, allocator.m_Live);
    // Both destroy functions must accept null and do nothing.
    DestroyBlendTreeConstant(nullptr, allocator);
    DestroyBlendTreeNodeConstant(nullptr, allocator);
}
} // namespace

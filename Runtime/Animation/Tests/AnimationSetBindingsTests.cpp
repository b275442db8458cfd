/*
 * Builds small clips by hand, merges lists of them with CreateAnimationSetBindings and checks the
 * shared value layout and the curve index tables of each clip. Bind gives a clip its curve counts,
 * constants and bindings; the bindings must come in curve order, because a binding's first curve
 * index follows from the curves of those before it. Build keeps the result in the fixture, Entry
 * reads one clip's part of it, and TearDown destroys it. A test that builds more than once has to
 * destroy the earlier result first.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/animation/ClipMuscle.h"

#include <gtest/gtest.h>

#include <vector>

namespace animation_set_bindings_tests
{
using namespace OrreryEngine::Animation;
using marionet::animation::AnimationSetClip;
using marionet::animation::ClipMuscleConstant;

constexpr int32_t kTransform = 4;
constexpr int32_t kAnimator = 95;
constexpr int32_t kMeshRenderer = 23;
constexpr int32_t kLight = 108;

struct Clip : AnimationClip
{
    Clip() : AnimationClip(kMemAnimation, kCreateObjectDefault) {}
};

GenericBinding Binding(int32_t typeID, uint32_t path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.typeID = typeID;
    binding.path = path;
    binding.attribute = attribute;
    binding.customType = customType;
    return binding;
}

// A clip whose curves are counted as streamed, then dense, then the constants.
void Bind(AnimationClip& clip, std::vector<GenericBinding> bindings, uint32_t streamed, uint32_t dense,
          std::vector<float> constants)
{
    // The muscle clip and the arrays it points to are all taken from the clip's own allocator, and
    // nothing here frees them one by one.
    marionet::memory::Allocator& allocator = clip.GetClipAllocator();
    ClipMuscleConstant* muscle = marionet::memory::New<ClipMuscleConstant>(allocator);
    marionet::animation::Clip* curves = marionet::memory::New<marionet::animation::Clip>(allocator);
    curves->m_StreamedClip.curveCount = streamed;
    curves->m_DenseClip.m_CurveCount = dense;
    curves->m_ConstantClip.dataSize = uint32_t(constants.size());
    // One spare element keeps the allocation from being empty when a clip has no constants. The
    // dataSize above counts the real values only.
    float* values = marionet::memory::AllocateArray<float>(allocator, constants.size() + 1);
    std::copy(constants.begin(), constants.end(), values);
    curves->m_ConstantClip.data.Reset(values);
    muscle->m_Clip.Reset(curves);
    clip.SetMuscleClip(muscle, 1024);
    for (const GenericBinding& binding : bindings)
        clip.GetBindingConstant().genericBindings.push_back(binding);
}

class AnimationSetBindingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    // After a test that destroyed its own result the pointer is null here, which is why such a
    // test must reset it.
    void TearDown() override { DestroyAnimationSetBindings(m_Bindings, m_Allocator); }
    AnimationSetBindings& Build(std::vector<AnimationClip*> clips)
    {
        dynamic_array<AnimationClip*> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            list.push_back(clip);
        // The previous pointer is overwritten without being freed, so it must be null or already
        // destroyed when Build is called.
        m_Bindings = CreateAnimationSetBindings(list, m_Allocator);
        EXPECT_NE(nullptr, m_Bindings);
        return *m_Bindings;
    }
    const AnimationSetClip& Entry(size_t i) const { return m_Bindings->animationSet->m_ClipEntries[i]; }

    marionet::memory::MemLabelAllocator m_Allocator{kMemAnimation};
    AnimationSetBindings* m_Bindings = nullptr;
};

TEST_F(AnimationSetBindingsTest, AnEmptyListGivesAnEmptyLayout)
{
    AnimationSetBindings& bindings = Build({});
    EXPECT_EQ(0u, bindings.animationSet->m_ClipCount);
    EXPECT_EQ(0u, bindings.animationSet->m_ValuesConstant->m_Count);
    EXPECT_EQ(-1, bindings.animationSet->m_GravityWeightIndex);
    EXPECT_EQ(0u, bindings.transformBindingsSize + bindings.genericBindingsSize);
}

TEST_F(AnimationSetBindingsTest, TransformValuesConstantInEveryClipShareOneConstantSlot)
{
    struct Case
    {
        const char* name;
        uint32_t secondStreamed;
        float secondZ;
        size_t varying;
    };
    // A slot counts as constant only if all clips hold it constant at nearly the same value. The
    // float nearest to 3.0000005 is about 3.00000048, so it differs from 3 by less than 1e-6,
    // while 3.1 is clearly another value.
    const Case cases[] = {
        {"equal within 1e-6", 0, 3.0000005f, 0},
        {"different", 0, 3.1f, 1},
        {"keyframed in the second clip", 3, 3.0f, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Clip first, second;
        Bind(first, {Binding(kTransform, 7, 1)}, 0, 0, {1, 2, 3});
        // A position takes three curves, so three streamed ones cover it completely and no
        // constants are left to give.
        if (test.secondStreamed != 0)
            Bind(second, {Binding(kTransform, 7, 1)}, test.secondStreamed, 0, {});
        else
            Bind(second, {Binding(kTransform, 7, 1)}, 0, 0, {1, 2, test.secondZ});
        AnimationSetBindings& bindings = Build({&first, &second});
        ASSERT_EQ(1u, bindings.transformBindingsSize);
        EXPECT_EQ(test.varying, bindings.transformBindingsNonConstantSize);
        EXPECT_EQ(test.varying == 0 ? 3u : 0u, bindings.constantCurveValueCount);
        if (test.varying == 0)
        {
            // The comparison is exact: the slot keeps the first clip's 3.0 and not the second
            // clip's slightly larger value.
            EXPECT_EQ(3.0f, bindings.constantCurveValues[2]);
        }
        // The position is the only binding, so its first curve is number 0 whether that curve is
        // streamed or constant.
        EXPECT_EQ(0, Entry(0).m_Bindings.m_PositionIndex[0]);
        EXPECT_EQ(0, Entry(1).m_Bindings.m_PositionIndex[0]);
        const marionet::ValueConstant& slot = bindings.animationSet->m_ValuesConstant->m_ValueArray[0];
        EXPECT_EQ(7u, slot.m_ID);
        EXPECT_EQ(uint32_t(marionet::kPositionType), slot.m_Type);
        // This result has to go before the next round builds another. The pointer is then cleared
        // so that TearDown doesn't destroy the last one twice.
        DestroyAnimationSetBindings(m_Bindings, m_Allocator);
        m_Bindings = nullptr;
    }
}

TEST_F(AnimationSetBindingsTest, SlotsMergeRotationsSplitByKindAndMapEachClip)
{
    Clip quaternion, euler;
    // A quaternion rotation, a light's intensity and a muscle curve; then an
    // Euler rotation of the same transform, a script enum and a mesh reference.
    Bind(quaternion,
         {Binding(kTransform, 5, 2), Binding(kLight, 9, 0xAAAA), Binding(kAnimator, 0, 30, 8),
          Binding(kTransform, 6, 3)},
         6, 0, {1, 1, 1});
    // Curves of this clip: rotation 0 to 3, light 4, muscle 5, scale 6 to 8. The muscle table must
    // name curve 5 itself, as the muscle gets no slot in the layout. The highest curve sampled is
    // then 5, which gives a used count of 6.
    const_cast<ClipMuscleConstant*>(quaternion.GetRuntimeAsset())->m_IndexArray[40] = 5;
    GenericBinding enumField = Binding(114, 3, 0xBBBB);
    enumField.isDiscreteIntCurve = 1;
    GenericBinding mesh = Binding(kMeshRenderer, 3, 0xCCCC);
    mesh.isPPtrCurve = 1;
    // Here the mesh reference is curve 0, the Euler rotation 1 to 3 and the enum 4. The binding
    // order differs from the layout order on purpose, so an index table that merely counted
    // upwards would fail.
    Bind(euler, {mesh, Binding(kTransform, 5, 4, 3), enumField}, 5, 0, {});
    euler.GetBindingConstant().pptrCurveMapping.resize_initialized(2);

    // The null clip keeps its place, so the clips after it are still found under their position in
    // the list.
    AnimationSetBindings& bindings = Build({&quaternion, nullptr, &euler});
    const marionet::animation::AnimationSet& set = *bindings.animationSet;
    ASSERT_EQ(3u, set.m_ClipCount);
    EXPECT_EQ(4, set.m_IntegerRemapStride);

    // One rotation slot (varying), then the constant scale; the muscle has none.
    ASSERT_EQ(2u, bindings.transformBindingsSize);
    EXPECT_EQ(1u, bindings.transformBindingsNonConstantSize);
    EXPECT_EQ(5u, bindings.transformBindings[0].path);
    ASSERT_EQ(1u, bindings.genericBindingsSize);
    EXPECT_EQ(0xAAAAu, bindings.genericBindings[0].attribute);
    ASSERT_EQ(1u, bindings.genericIntBindingsSize);
    ASSERT_EQ(1u, bindings.genericPPtrBindingsSize);

    // Layout: float, int, reference, rotation, scale.
    const marionet::ValueArrayConstant& layout = *set.m_ValuesConstant;
    ASSERT_EQ(5u, layout.m_Count);
    // Each row holds ID, type and index within that type. Generic slots are identified by
    // attribute and transform slots by path; the enum and the mesh share type 3 and so get indices
    // 0 and 1.
    const uint32_t expected[5][3] = {{0xAAAA, 1, 0}, {0xBBBB, 3, 0}, {0xCCCC, 3, 1}, {5, 7, 0}, {6, 8, 0}};
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], layout.m_ValueArray[i].m_ID);
        EXPECT_EQ(expected[i][1], layout.m_ValueArray[i].m_Type);
        EXPECT_EQ(expected[i][2], layout.m_ValueArray[i].m_Index);
    }

    const marionet::animation::ClipBindings& a = Entry(0).m_Bindings;
    EXPECT_EQ(0, a.m_QuaternionIndex[0]);
    EXPECT_EQ(-1, a.m_EulerIndex[0]);
    EXPECT_EQ(4, a.m_FloatIndex[0]);
    EXPECT_EQ(6, a.m_ScaleIndex[0]);
    EXPECT_EQ(-1, a.m_IntIndex[0]);
    EXPECT_EQ(6u, Entry(0).m_UsedCurveCount); // the constant scale is not sampled; the muscle table reaches 5

    EXPECT_EQ(nullptr, Entry(1).m_Clip);
    EXPECT_EQ(nullptr, Entry(1).m_Bindings.m_FloatIndex);
    EXPECT_EQ(0u, Entry(1).m_UsedCurveCount);

    const marionet::animation::ClipBindings& b = Entry(2).m_Bindings;
    EXPECT_EQ(-1, b.m_QuaternionIndex[0]);
    EXPECT_EQ(1, b.m_EulerIndex[0]);
    // The rotation order is the custom type given with the Euler binding.
    EXPECT_EQ(3, b.m_RotationOrder[0]);
    // Entries follow the integer slots of the layout, not the clip's order: slot 0 is the enum at
    // curve 4, slot 1 the mesh at curve 0. Only the mesh goes through the remap table, whose 2
    // entries at a stride of 4 make its size of 8.
    EXPECT_EQ(4, b.m_IntIndex[0]);
    EXPECT_EQ(0, b.m_IntIsRemapped[0]);
    EXPECT_EQ(0, b.m_IntIndex[1]);
    EXPECT_EQ(1, b.m_IntIsRemapped[1]);
    EXPECT_EQ(8u, b.m_IntRemapTableSize);
    EXPECT_EQ(5u, Entry(2).m_UsedCurveCount);
}

TEST_F(AnimationSetBindingsTest, AClipOfMoreCurvesThanSixteenBitIndicesReachIsLeftOutWithOneError)
{
    Clip huge, small;
    // The single binding uses one curve; it is the total of 40000 that exceeds 32767, the largest
    // signed 16-bit index.
    Bind(huge, {Binding(kLight, 1, 2)}, 40000, 0, {});
    Bind(small, {Binding(kLight, 1, 2)}, 1, 0, {});
    LogCapture log;
    AnimationSetBindings& bindings = Build({&huge, &small});
    EXPECT_EQ(1, log.Count());
    EXPECT_TRUE(log.Contains("The clip '' has more than 32767 curves"));
    EXPECT_EQ(nullptr, Entry(0).m_Clip);
    EXPECT_EQ(nullptr, Entry(0).m_Bindings.m_FloatIndex);
    EXPECT_EQ(0u, Entry(0).m_UsedCurveCount);
    EXPECT_EQ(0, Entry(1).m_Bindings.m_FloatIndex[0]);
    // The small clip still supplies the light's slot, so leaving out one clip doesn't cost the
    // others their bindings.
    EXPECT_EQ(1u, bindings.genericBindingsSize);
}
} // namespace animation_set_bindings_tests

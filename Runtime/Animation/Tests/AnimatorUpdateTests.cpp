// An Animator moving its hierarchy by itself: the transforms below it bound by
// the CRC-32 of their paths, the scene's values kept as defaults, and the
// director's frame evaluating the controller and writing the bound transforms.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Tests/StateMachineBehaviourTestScripts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/Controller.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace animator_update_tests
{
using namespace marionet;
using namespace marionet::animation;
using namespace marionet::statemachine;
using namespace OrreryEngine::Animation;

// The typeID MakeTransformClip gives its bindings; their attribute then picks position, rotation
// or scale.
constexpr int32_t kTransformType = 4;
using animator_test_support::kIdleState;
using animator_test_support::kSwingState;
using animator_test_support::kSwingTrigger;

// Hashes a whole path at once, while AppendPathToHash extends a hash name by name. The two must
// agree, as the clips' bindings carry this hash and the hierarchy is mapped with the other.
uint32_t Crc(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

// A 1 s clip moving the position of the transform at `path`: x = x0 + slope·t, y = 0, z = z.
AnimationClip* MakePositionClip(const char* path, float x0, float slope, float z)
{
    // The support function takes y before z, and y is fixed at 0 here. A clip not handed to a
    // controller must be pushed to m_Clips or destroyed by the test.
    return animator_test_support::MakePositionClip(path, x0, slope, 0.0f, z);
}

// A 1 s clip of constant curves (one key each) on the bindings.
AnimationClip* MakeConstantClip(const std::vector<clip_test_support::Key>& keys,
                                const std::vector<GenericBinding>& bindings)
{
    // The stream is closed before its words are read, and the muscle data comes from the clip's
    // own allocator because the clip takes it over in SetMuscleClip. AwakeFromLoad runs last, when
    // curves and bindings are both in place.
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip_test_support::StreamBuilder stream;
    // One frame at time 0 holds a key for each curve, which is why keys.size() serves as the curve
    // count below.
    stream.Frame(0.0f, keys);
    stream.Close();
    ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(clip->GetClipAllocator());
    muscle->m_Clip.Reset(
        clip_test_support::MakeClip(clip->GetClipAllocator(), stream.Words(), uint32_t(keys.size()), {}, {}));
    clip->SetMuscleClip(muscle, 1024);
    // Bindings claim curves in order: those of one binding follow directly on those of the binding
    // before it, so this list must run in the same order as the keys.
    for (const GenericBinding& binding : bindings)
        clip->GetBindingConstant().genericBindings.push_back(binding);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// A 1 s clip holding each binding's curve at its constant value.
AnimationClip* MakeFieldClip(const std::vector<std::pair<GenericBinding, float>>& curves)
{
    // Curve i belongs to binding i, so this suits bindings of a single float; transform bindings
    // take several curves each and go through MakeTransformClip.
    std::vector<clip_test_support::Key> keys;
    std::vector<GenericBinding> bindings;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        // The zeros before the value keep the curve flat at it.
        keys.push_back({uint32_t(i), 0, 0, 0, curves[i].second});
        bindings.push_back(curves[i].first);
    }
    return MakeConstantClip(keys, bindings);
}

// A rod "Rod" with a child "Grip" and the grip's child "Tip"; the Animator on
// the rod plays Idle (the tip at x = 1, z = 0.5) and, on the trigger, Swing
// (the tip at x = 2 + t, z = 0.5).
class AnimatorUpdateTest : public animator_test_support::AnimatorFixture
{
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_Controller = MakeController("Grip/Tip");
        m_Rod = CreateGameObject("Rod", "Transform", nullptr);
        m_Grip = CreateGameObject("Grip", "Transform", nullptr);
        m_Tip = CreateGameObject("Tip", "Transform", nullptr);
        m_Grip->QueryTransform()->SetParent(m_Rod->QueryTransform());
        m_Tip->QueryTransform()->SetParent(m_Grip->QueryTransform());
        // Placed before any animator exists, so this is the scene value that binding records as
        // the default. Neither Idle nor Swing writes (7, 8, 9), so finding it means that nothing
        // wrote the tip or that the default was put back.
        m_Tip->QueryTransform()->SetLocalPosition(Vector3f(7, 8, 9));
    }
    void TearDown() override
    {
        // Null when a test has destroyed the rod itself. The grip and the tip go with the rod, and
        // the animators on them too.
        if (m_Rod != nullptr)
            DestroyObjectHighLevel(m_Rod);
        AnimatorFixture::TearDown();
    }
    // Idle and Swing over the transform at `path` (below the rod).
    AnimatorController* MakeController(const char* path)
    {
        // Idle has slope 0 and holds x = 1; Swing has slope 1, so its x gives away the state's
        // time.
        return MakeController(MakePositionClip(path, 1.0f, 0.0f, 0.5f), MakePositionClip(path, 2.0f, 1.0f, 0.5f));
    }
    // Idle and Swing over the two clips, an immediate transition.
    AnimatorController* MakeController(AnimationClip* idle, AnimationClip* swing)
    {
        // The overloads in this class hide the base's MakeController, so the call must name the
        // base. The duration of 0 lets a trigger finish its transition within a frame.
        return AnimatorFixture::MakeController(idle, swing, 0.0f);
    }
    // A playing script graph whose one clip leaf writes into the animator's tree.
    AnimationClipPlayable* PlayScriptClip(Animator& animator, AnimationClip* clip)
    {
        // The script's graph is separate from the animator's own controller graph, and the two
        // meet through the output's target animator. Source and target are set before Play. The
        // clip stays the caller's, who pushes it to m_Clips.
        PlayableGraph* graph = NewGraph();
        AnimationClipPlayable* leaf = graph->ConstructPlayable<AnimationClipPlayable>();
        leaf->SetClip(clip);
        AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("Script");
        output->SetSourcePlayable(leaf);
        output->SetTargetAnimator(&animator);
        graph->Play();
        return leaf;
    }
    Animator& AddAnimator()
    {
        // Uses m_Controller as it stands, so a test that wants another controller assigns it
        // first. The check is an EXPECT because GoogleTest's ASSERT macros need a function
        // returning void.
        m_Animator = static_cast<Animator*>(AddComponent(*m_Rod, TypeOf<Animator>()));
        EXPECT_NE(nullptr, m_Animator);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        return *m_Animator;
    }
    static void Frame(float deltaTime) { animator_test_support::Frame(deltaTime); }
    // Needs a live tip; a test that destroys it sets m_Tip to null and must not call this
    // afterwards.
    Vector3f TipPosition() const { return m_Tip->QueryTransform()->GetLocalPosition(); }

    AnimatorController* m_Controller = nullptr;
    GameObject* m_Rod = nullptr;
    GameObject* m_Grip = nullptr;
    GameObject* m_Tip = nullptr;
    // The animator added last. It belongs to the rod and is destroyed with it, or alone by tests
    // that run several cases on the same rod.
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorUpdateTest, PathHashesAreTheCrcOfTheSlashJoinedPathAndTheRootsIsZero)
{
    // The functions pass on an unfinished hash state, and PathHashOfState turns it into the final
    // hash. Keeping the state open lets a child's path continue from its parent's without hashing
    // the start again; the separator goes in when the parent's path is not empty.
    uint32_t grip = AppendPathToHash(kEmptyPathState, "Grip");
    uint32_t tip = AppendPathToHash(grip, "Tip");
    EXPECT_EQ(0u, PathHashOfState(kEmptyPathState));
    EXPECT_EQ(Crc("Grip"), PathHashOfState(grip));
    EXPECT_EQ(Crc("Grip/Tip"), PathHashOfState(tip));

    dynamic_array<BoundTransform> map(kMemTempAlloc);
    // The map is depth-first with parents ahead of children: rod, grip, tip. With no avatar
    // skeleton passed in, the tip's skeleton index stays -1.
    GenerateTransformBindingMapRecursive(*m_Rod->QueryTransform(), kEmptyPathState, map, nullptr, true);
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(m_Rod->QueryTransform(), map[0].transform);
    EXPECT_EQ(0u, map[0].pathHash);
    EXPECT_EQ(m_Tip->QueryTransform(), map[2].transform);
    EXPECT_EQ(Crc("Grip/Tip"), map[2].pathHash);
    EXPECT_EQ(-1, map[2].skeletonIndex);
}

TEST_F(AnimatorUpdateTest, BindingsFindTheFirstTransformOfAPathKeepTheScenesValueAndLeaveMissingPathsUnbound)
{
    // A second "Grip" under the rod: the path binds to the first in child order.
    GameObject* twin = CreateGameObject("Grip", "Transform", nullptr);
    // Attached after the fixture's grip, so it comes later in child order. Its tip has the same
    // path, \"Grip/Tip\", and therefore the same hash as the real one.
    twin->QueryTransform()->SetParent(m_Rod->QueryTransform());
    GameObject* twinTip = CreateGameObject("Tip", "Transform", nullptr);
    twinTip->QueryTransform()->SetParent(twin->QueryTransform());
    // No transform is named Reel, so this binding must stay in the list with a null target instead
    // of being dropped.
    AnimationClip* lost = MakePositionClip("Reel", 0.0f, 0.0f, 0.0f);
    AnimationClip* root = MakePositionClip("", 0.0f, 0.0f, 0.0f);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    for (AnimationClip* clip : {m_Clips[0], lost, root})
        clips.push_back(clip);
    memory::MemLabelAllocator allocator(kMemAnimation);
    AnimationSetBindings* set = CreateAnimationSetBindings(clips, allocator);
    ASSERT_NE(nullptr, set);
    // Three clips with one position binding each on three different paths give three bindings.
    ASSERT_EQ(3u, set->transformBindingsSize);
    AnimatorGenericBindingConstant* bound =
        CreateAnimatorGenericBindings(*set, *m_Rod->QueryTransform(), nullptr, true, allocator);
    ASSERT_NE(nullptr, bound);
    ASSERT_EQ(3u, bound->transformBindingsCount);
    // Counting by target keeps the test free of the order in which the set sorts its bindings.
    int tips = 0, unbound = 0, roots = 0;
    for (size_t i = 0; i < bound->transformBindingsCount; ++i)
    {
        EXPECT_EQ(1u, bound->transformBindings[i].bindType);
        const Object* target = bound->transformBindings[i].targetObject;
        tips += target == m_Tip->QueryTransform();
        unbound += target == nullptr;
        roots += target == m_Rod->QueryTransform();
        EXPECT_NE(twinTip->QueryTransform(), target);
    }
    EXPECT_EQ(1, tips);
    EXPECT_EQ(1, unbound);
    EXPECT_EQ(1, roots);
    // The root animated in position only.
    EXPECT_NE(-1, bound->rootPositionIndex);
    // An index of -1 marks a kind of root value that no clip animates.
    EXPECT_EQ(-1, bound->rootRotationIndex);
    EXPECT_EQ(-1, bound->rootScaleIndex);

    // Every slot evaluated, the tip's default its current position.
    const ControllerBindingConstant& controller = *bound->controllerBindingConstant;
    EXPECT_EQ(set->animationSet->m_ValuesConstant->m_Count, controller.m_DynamicValuesConstant->m_Count);
    bool sawTip = false;
    int32_t position = -1;
    for (size_t i = 0; i < bound->transformBindingsCount; ++i)
    {
        // Advanced before the continue, because skipped bindings use up a slot too. The plain
        // count works as a slot number here since all three bindings are positions.
        ++position;
        if (bound->transformBindings[i].targetObject != m_Tip->QueryTransform())
            continue;
        const ::math::float4& value = controller.m_DynamicValuesDefault->m_PositionValues[position];
        EXPECT_FLOAT_EQ(7.0f, value.x());
        EXPECT_FLOAT_EQ(8.0f, value.y());
        EXPECT_FLOAT_EQ(9.0f, value.z());
        sawTip = true;
    }
    EXPECT_TRUE(sawTip);

    // The writes leave the root to its own write, which sets it.
    ValueArray* values = CreateValueArray(controller.m_DynamicValuesConstant, allocator);
    // Slot i gets x = i + 1, so slots 0, 1 and 2 hold 1, 2 and 3. The values differ and none is 0,
    // so the x found on a transform names the slot it came from.
    for (uint32_t i = 0; i < values->m_PositionCount; ++i)
        values->m_PositionValues[i] = ::math::float4(float(i) + 1.0f, 0.0f, 0.0f, 0.0f);
    // Handed the root so that it can pass over it: the rod stays at the origin while the tip
    // moves.
    SetGenericTransformPropertyValues(*bound, *values, m_Rod->QueryTransform(), 0);
    EXPECT_EQ(Vector3f(0, 0, 0), m_Rod->QueryTransform()->GetLocalPosition());
    EXPECT_NE(Vector3f(7, 8, 9), TipPosition());
    SetGenericRootTransformPropertyValues(*bound, *values, *m_Rod->QueryTransform(), false, false);
    // With rootPositionIndex 2, for example, the rod must end at x = 3.
    EXPECT_FLOAT_EQ(float(bound->rootPositionIndex) + 1.0f, m_Rod->QueryTransform()->GetLocalPosition().x);

    // Each is released with the allocator that made it, the bindings before the set they were
    // built from.
    DestroyValueArray(values, allocator);
    DestroyAnimatorGenericBindings(bound, allocator);
    DestroyAnimationSetBindings(set, allocator);
    DestroySingleObject(lost);
    DestroySingleObject(root);
}

// A 1 s clip of constant zero curves on the (path, transform attribute) pairs.
AnimationClip* MakeTransformClip(const std::vector<std::pair<const char*, uint32_t>>& channels)
{
    std::vector<clip_test_support::Key> keys;
    std::vector<GenericBinding> bindings;
    for (const auto& channel : channels)
    {
        // The next free curve index is the number of keys so far, read before the push. A position
        // first in the list takes curves 0 to 2, and the next channel starts at 3.
        for (int c = 0; c < GetCurveCountForBindingType(channel.second); ++c)
            keys.push_back({uint32_t(keys.size()), 0, 0, 0, 0});
        GenericBinding binding;
        binding.typeID = kTransformType;
        binding.path = Crc(channel.first);
        binding.attribute = channel.second;
        bindings.push_back(binding);
    }
    return MakeConstantClip(keys, bindings);
}

// Positions, quaternion and Euler rotations and scales on several transforms, with an
// unbound path and the root among them: each bound transform gets its own slot of its
// kind, the root and the unbound path nothing, slots past the values nothing; a
// destroyed transform is no longer written and the others keep their slots.
TEST_F(AnimatorUpdateTest, TransformWritesGiveEachBoundTransformItsKindsSlotAndSkipTheRestAndTheDestroyed)
{
    Transform& rod = *m_Rod->QueryTransform();
    Transform* reel = CreateGameObject("Reel", "Transform", nullptr)->QueryTransform();
    reel->SetParent(&rod);
    // The kinds and paths are interleaved on purpose, so a slot can't be had from the place in
    // this list or from the transform; it must be counted per kind.
    AnimationClip* clip = MakeTransformClip({{"Grip/Tip", 1},
                                             {"Grip", 2},
                                             {"Grip/Tip", 3},
                                             {"Lost", 1},
                                             {"Reel", 4},
                                             {"", 1},
                                             {"Reel", 1},
                                             {"Grip", 3},
                                             {"Lost", 3}});
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(clip);
    memory::MemLabelAllocator allocator(kMemAnimation);
    AnimationSetBindings* set = CreateAnimationSetBindings(clips, allocator);
    ASSERT_NE(nullptr, set);
    AnimatorGenericBindingConstant* bound = CreateAnimatorGenericBindings(*set, rod, nullptr, true, allocator);
    ASSERT_NE(nullptr, bound);
    ASSERT_EQ(9u, bound->transformBindingsCount);
    const ControllerBindingConstant& controller = *bound->controllerBindingConstant;
    ValueArray* values = CreateValueArray(controller.m_DynamicValuesConstant, allocator);
    // Positions are Grip/Tip, Lost, the root and Reel; rotations Grip and Reel; scales Grip/Tip,
    // Grip and Lost. That makes 4 + 2 + 3 = 9, the bindings counted above. The unbound path and
    // the root have slots although this write gives them nothing.
    ASSERT_EQ(4u, values->m_PositionCount);
    ASSERT_EQ(2u, values->m_QuaternionCount);
    ASSERT_EQ(3u, values->m_ScaleCount);
    // Slot i of every kind holds values a kind apart; rotations are unit quaternions about x.
    auto fill = [&]()
    {
        for (uint32_t i = 0; i < values->m_PositionCount; ++i)
            values->m_PositionValues[i] = ::math::float4(10.0f + float(i), 1.0f, 2.0f, 0.0f);
        for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
            values->m_ScaleValues[i] = ::math::float4(20.0f + float(i), 1.0f, 1.0f, 0.0f);
        for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        {
            // Half the rotation angle, as a quaternion holds it: slot 0 gets x = sin 0.1, about
            // 0.0998, and slot 1 gets sin 0.2, about 0.1987.
            const float half = 0.1f * float(i + 1);
            values->m_QuaternionValues[i] = ::math::float4(std::sin(half), 0.0f, 0.0f, std::cos(half));
        }
    };
    // Each bound transform's slots, read from the fresh bindings: a curve's slot is its
    // place among the curves of its kind. Destroying a transform must not move the others'.
    struct Slots
    {
        Transform* transform;
        int32_t position = -1, rotation = -1, scale = -1;
    };
    std::vector<Slots> slots;
    {
        // Starting at -1 and incrementing first makes the first curve of each kind slot 0.
        int32_t counters[3] = {-1, -1, -1};
        for (size_t i = 0; i < bound->transformBindingsCount; ++i)
        {
            const AnimatorBoundCurve& curve = bound->transformBindings[i];
            ASSERT_TRUE(curve.bindType >= 1 && curve.bindType <= 4);
            // Types 2 and 4 are both rotations and share one run of quaternion slots, so they must
            // be counted together.
            const int kind = curve.bindType == 1 ? 0 : curve.bindType == 3 ? 2 : 1;
            // Counted before the null and root test below. Were skipped curves left out, later
            // transforms of the same kind would be expected one slot too early.
            const int32_t slot = ++counters[kind];
            Transform* target = static_cast<Transform*>(curve.targetObject);
            if (target == nullptr || target == &rod)
                continue;
            auto found =
                std::find_if(slots.begin(), slots.end(), [&](const Slots& e) { return e.transform == target; });
            if (found == slots.end())
                found = slots.insert(slots.end(), Slots{target});
            (kind == 0 ? found->position : kind == 1 ? found->rotation : found->scale) = slot;
        }
    }
    ASSERT_EQ(3u, slots.size()); // the tip, the grip and the reel
    // Puts in values that fill never uses, so an untouched transform can be told from a written
    // one; for rotations that is the identity, whose x is 0. Entries with a null transform have
    // been destroyed and are passed over.
    auto reset = [&]()
    {
        rod.SetLocalPosition(Vector3f(-1, -1, -1));
        for (const Slots& e : slots)
            if (e.transform != nullptr)
            {
                e.transform->SetLocalPosition(Vector3f(-1, -1, -1));
                e.transform->SetLocalScale(Vector3f(-1, -1, -1));
                e.transform->SetLocalRotation(Quaternionf(0, 0, 0, 1));
            }
    };
    // Compares each live transform with the slot recorded for it, taking position slots at or past
    // positionCount as unwritten.
    auto check = [&](int32_t positionCount)
    {
        for (const Slots& e : slots)
        {
            if (e.transform == nullptr)
                continue;
            SCOPED_TRACE(e.transform->GetGameObject().GetName());
            const Vector3f position = e.transform->GetLocalPosition(), scale = e.transform->GetLocalScale();
            const bool positioned = e.position >= 0 && e.position < positionCount;
            // A transform with position slot 2 must read x = 12 when the count is 4 and keep -1
            // when the count is 1.
            EXPECT_FLOAT_EQ(positioned ? 10.0f + float(e.position) : -1.0f, position.x);
            EXPECT_FLOAT_EQ(positioned ? 2.0f : -1.0f, position.z);
            EXPECT_FLOAT_EQ(e.scale >= 0 ? 20.0f + float(e.scale) : -1.0f, scale.x);
            EXPECT_NEAR(e.rotation >= 0 ? std::sin(0.1f * float(e.rotation + 1)) : 0.0f,
                        e.transform->GetLocalRotation().x, 1e-5f);
        }
        EXPECT_EQ(Vector3f(-1, -1, -1), rod.GetLocalPosition());
    };

    fill();
    reset();
    SetGenericTransformPropertyValues(*bound, *values, &rod, 0);
    check(int32_t(values->m_PositionCount));

    // Fewer position slots than bindings: those past the end are left alone.
    const uint32_t positions = values->m_PositionCount;
    // Only the count changes and the array stays as allocated, so the old count can be put back
    // later. It has to be restored before the last check, which needs the full range again.
    values->m_PositionCount = 1;
    reset();
    SetGenericTransformPropertyValues(*bound, *values, &rod, 0);
    check(1);
    values->m_PositionCount = positions;

    // Of the tip and the reel, the one with the earlier position slot destroyed: the
    // other, later in the list of positions, still gets its own slot.
    auto slotOf = [&](Transform* t)
    { return std::find_if(slots.begin(), slots.end(), [&](const Slots& e) { return e.transform == t; }); };
    // These iterators stay valid because slots no longer grows from here on.
    auto tip = slotOf(m_Tip->QueryTransform()), reeling = slotOf(reel);
    ASSERT_TRUE(tip != slots.end() && reeling != slots.end());
    ASSERT_TRUE(tip->position >= 0 && reeling->position >= 0);
    // Which of the two comes first depends on the order of the bindings, so it is looked up.
    // Destroying the earlier one is the telling case: a write that failed to count the lost slot
    // would give the survivor its neighbour's value.
    auto doomed = tip->position < reeling->position ? tip : reeling;
    GameObject* object = doomed->transform->GetGameObjectPtr();
    // Cleared before the destruction, after the game object has been fetched through it, so that
    // reset and check leave this entry out.
    doomed->transform = nullptr;
    if (object == m_Tip)
        m_Tip = nullptr;
    DestroyObjectHighLevel(object);
    reset();
    // Uses the bindings made before the destruction, without binding again: the dead transform
    // must have left its entry in place as an empty one.
    SetGenericTransformPropertyValues(*bound, *values, &rod, 0);
    check(int32_t(values->m_PositionCount));

    DestroyValueArray(values, allocator);
    DestroyAnimatorGenericBindings(bound, allocator);
    DestroyAnimationSetBindings(set, allocator);
    DestroySingleObject(clip);
}

TEST_F(AnimatorUpdateTest, AFrameWritesTheCurrentStatesClipAndTheTriggerMovesToTheOtherState)
{
    Animator& animator = AddAnimator();
    // The first frame both binds the transforms and writes Idle's values.
    Frame(0.25f);
    ASSERT_TRUE(animator.GetBindingsReady());
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), TipPosition());

    EXPECT_EQ(int32_t(kGetSetSuccess), animator.SetTrigger(int(kSwingTrigger)));
    // The zero-length transition is taken within these two frames, and Swing then runs on.
    Frame(0.25f);
    Frame(0.25f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(int32_t(kSwingState), info.m_NameHash);
    const Vector3f tip = TipPosition();
    // Swing lasts 1 s, so normalized time equals seconds and x = 2 + t: at 0.25 the tip stands at
    // 2.25.
    EXPECT_NEAR(2.0f + info.m_NormalizedTime, tip.x, 1e-4f);
    EXPECT_GT(tip.x, 2.0f);
    EXPECT_FLOAT_EQ(0.5f, tip.z);
}

// Stops the deletion thread while it lives, then restarts it. The thread frees destroyed
// hierarchies (the previous test's) whenever it gets to run, under load in the middle of a
// counted frame; stopping it frees them now, and objects destroyed meanwhile are freed at once.
class DeletionThreadStopped
{
public:
    // The initializer asks whether the thread is running before the body stops it; the other way
    // round the answer would be false and the destructor would never restart it.
    DeletionThreadStopped() : m_WasRunning(IsBatchDeleteRunning()) { CleanupBatchDelete(); }
    ~DeletionThreadStopped()
    {
        if (m_WasRunning)
            InitializeBatchDelete();
    }
    // A copy would restart the thread from its own destructor while the first object still counts
    // on its being stopped.
    DeletionThreadStopped(const DeletionThreadStopped&) = delete;
    DeletionThreadStopped& operator=(const DeletionThreadStopped&) = delete;

private:
    bool m_WasRunning;
};

// A mixing frame's per-pass temporaries come and go on the job threads' caches, so only
// frames without a blend are counted.
TEST_F(AnimatorUpdateTest, OnceBoundASteadyFrameInEitherStateLeavesAsManyLiveBlocksAsItFound)
{
    // A named object, since an unnamed temporary would end with this statement and let the thread
    // start again before the first count.
    const DeletionThreadStopped deletions;
    Animator& animator = AddAnimator();
    for (bool swing : {false, true})
    {
        if (swing) // the transition starts and ends in the next frame, then Swing plays
            animator.SetTrigger(int(kSwingTrigger));
        for (int frame = 0; frame < 3; ++frame) // the bindings and the transition
            Frame(0.25f);
        for (int frame = 0; frame < 6; ++frame)
        {
            // Taken anew for each frame, so a failure names the frame that gained or lost blocks.
            const int64_t before = animator_test_support::LiveAllocations();
            Frame(0.25f);
            EXPECT_EQ(before, animator_test_support::LiveAllocations())
                << "frame " << frame << (swing ? " in Swing" : " in Idle");
        }
    }
    // Shows that the second round was counted in Swing; had the trigger failed, both rounds would
    // have measured Idle.
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(int32_t(kSwingState), info.m_NameHash);
}

TEST_F(AnimatorUpdateTest, FieldAndMaterialCurvesAreWrittenEachFrameAndTheirBindTimeValuesRestored)
{
    GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
    Animation* legacy = static_cast<Animation*>(AddComponent(*m_Tip, TypeOf<Animation>()));
    MeshRenderer* gripRenderer = static_cast<MeshRenderer*>(AddComponent(*m_Grip, TypeOf<MeshRenderer>()));
    MeshRenderer* tipRenderer = static_cast<MeshRenderer*>(AddComponent(*m_Tip, TypeOf<MeshRenderer>()));
    ASSERT_TRUE(legacy != nullptr && gripRenderer != nullptr && tipRenderer != nullptr);
    // Set before the first frame binds, so 7 is the default recorded for the curve and the value
    // Rebind(true) must bring back.
    legacy->SetWrapMode(7);
    Tintwork::FastPropertyName glow;
    glow.Init("_Glow"); // a material property name the scene knows

    GenericBinding wrap, gripRed, gripGreen, tipRed, lost;
    cache.CreateGenericBinding("Grip/Tip", TypeOf<Animation>(), PPtr<Object>(), "m_WrapMode", false, wrap);
    cache.CreateGenericBinding("Grip", TypeOf<MeshRenderer>(), PPtr<Object>(), "material._Glow.r", false, gripRed);
    cache.CreateGenericBinding("Grip", TypeOf<MeshRenderer>(), PPtr<Object>(), "material._Glow.g", false, gripGreen);
    cache.CreateGenericBinding("Grip/Tip", TypeOf<MeshRenderer>(), PPtr<Object>(), "material._Glow.r", false, tipRed);
    cache.CreateGenericBinding("Reel", TypeOf<Animation>(), PPtr<Object>(), "m_WrapMode", false, lost);
    // The loop below picks the material curves by this number in bindType, so a different one
    // would leave both lists empty.
    ASSERT_EQ(22, gripRed.customType) << "the renderers' material properties";
    AnimationClip* clip =
        MakeFieldClip({{wrap, 2.5f}, {gripRed, 0.5f}, {gripGreen, 0.75f}, {tipRed, 0.25f}, {lost, 9}});
    // The same clip serves both states, so what is written does not depend on the state.
    m_Controller = MakeController(clip, clip);
    Animator& animator = AddAnimator();
    Frame(0.25f);
    ASSERT_TRUE(animator.GetBindingsReady());

    // A float curve on an int field rounds half away from zero.
    EXPECT_EQ(3, legacy->GetWrapMode());
    const AnimatorGenericBindingConstant& bound = *animator.GetGenericBindingConstant();
    // The curve for the missing path keeps its entry, marked unbindable, so five curves give five
    // bindings.
    ASSERT_EQ(5u, bound.genericBindingsCount);
    int unbound = 0;
    std::vector<float> grip, tip;
    for (size_t i = 0; i < bound.genericBindingsCount; ++i)
    {
        const BoundCurve& curve = bound.genericBindings[i];
        unbound += curve.bindType == kUnbindable;
        // Reads the value back from the bound target, which proves the write as well as the
        // binding. A material curve not on the tip's renderer goes to the grip's list.
        if (curve.bindType == 22)
            (curve.targetObject == tipRenderer ? tip : grip).push_back(GetBoundCurveFloatValue(curve));
    }
    // Sorted because the order of red and green among the bindings is not part of the test.
    std::sort(grip.begin(), grip.end());
    EXPECT_EQ((std::vector<float>{0.5f, 0.75f}), grip);
    EXPECT_EQ((std::vector<float>{0.25f}), tip);
    EXPECT_EQ(1, unbound) << "no transform has the path Reel";
    // One entry per run of curves on one renderer.
    const dynamic_array<PPtr<Renderer>>& renderers = animator.GetAnimatedRenderers();
    // The grip's red and green curves share one entry and the tip's red makes the second: three
    // material curves, two renderers.
    ASSERT_EQ(2u, renderers.size());
    EXPECT_NE(renderers[0], renderers[1]);
    for (const PPtr<Renderer>& renderer : renderers)
        EXPECT_TRUE(renderer.GetInstanceID() == gripRenderer->GetInstanceID() ||
                    renderer.GetInstanceID() == tipRenderer->GetInstanceID());

    animator.Rebind(true);
    EXPECT_EQ(7, legacy->GetWrapMode()) << "the value it had when it was bound";
    // The frame binds again after the rebind, and 2.5 is once more written as 3.
    Frame(0.25f);
    EXPECT_EQ(3, legacy->GetWrapMode());
}

class AnimatorBehaviourTest : public AnimatorUpdateTest
{
protected:
    // Runs once for the suite. Scripting has to be up before the message callbacks are resolved.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartScriptingOnce());
        MessageHandler::Get().ResolveCallbacks();
    }
};

TEST_F(AnimatorBehaviourTest, ABehaviourOnTheStateTheTriggerReachesGetsEnterUpdateAndExitInTheirFrames)
{
    using behaviour_test_scripts::Record;
    MonoBehaviour* casting = Object::Produce<MonoBehaviour>();
    // The class is set before the object awakes, so it awakes as an instance of that script.
    casting->SetClass(scripting_class_from_fullname("BehaviourTestScripts.dll", "BehaviourTests", "Casting"));
    casting->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    dynamic_array<PPtr<MonoBehaviour>> behaviours(kMemDynamicArray);
    behaviours.push_back(PPtr<MonoBehaviour>(casting->GetInstanceID()));
    StateMachineBehaviourVectorDescription description;
    StateKey swing;
    swing.m_StateID = kSwingState + 2; // the test controllers' full path ids
    swing.m_LayerIndex = 0;
    // The lookup goes through two steps: the state's key leads to a range of one entry in the
    // index list, and that entry, 0, names the first behaviour of the array.
    StateRange range;
    range.m_Count = 1;
    description.m_StateMachineBehaviourRanges.insert_one(std::make_pair(swing, range));
    description.m_StateMachineBehaviourIndices.push_back(0);
    // Done before the animator is added, so the controller playable is made with the behaviour in
    // place.
    m_Controller->SetStateMachineBehaviours(behaviours, description);
    // The record is shared by the tests, so calls left by an earlier one must be cleared.
    Record() = behaviour_test_scripts::Received();

    Animator& animator = AddAnimator();
    Frame(0.25f);
    ASSERT_TRUE(animator.HasStateMachineBehaviours());
    ASSERT_EQ(1u, animator.GetControllerPlayables().size());
    const dynamic_array<PPtr<MonoBehaviour>>& held = animator.GetControllerPlayables()[0]->GetStateMachineBehaviours();
    ASSERT_EQ(1u, held.size());
    EXPECT_NE(casting->GetInstanceID(), held[0].GetInstanceID()) << "each animator runs its own copy";
    EXPECT_TRUE(Record().calls.empty()) << "Idle carries no behaviour";

    // The state's messages are spread over frames: the frame that enters Swing sends the enter
    // message without an update, and the update comes with the next one.
    animator.SetTrigger(int(kSwingTrigger));
    Frame(0.25f);
    EXPECT_EQ((std::vector<std::string>{"OnStateEnter 22 0"}), Record().calls);
    Frame(0.25f);
    EXPECT_EQ((std::vector<std::string>{"OnStateEnter 22 0", "OnStateUpdate 22 0"}), Record().calls);
    // Leaving through GotoState with a duration of 0 gives the exit message in that very frame,
    // and no further update with it.
    animator.GotoState(0, int(kIdleState), 0.0f, 0.0f, 0.0f);
    Frame(0.25f);
    EXPECT_EQ((std::vector<std::string>{"OnStateEnter 22 0", "OnStateUpdate 22 0", "OnStateExit 22 0"}),
              Record().calls);
    Frame(0.25f);
    EXPECT_EQ(3u, Record().calls.size()) << "nothing once Swing is left";

    // The copy goes with the controller playable; the controller's own behaviour stays.
    const int copy = held[0].GetInstanceID();
    DestroyObjectHighLevel(m_Rod);
    m_Rod = nullptr;
    // The copy is looked up after the director has processed its pending changes, not straight
    // after the rod's destruction.
    GetDirectorManager().ProcessPlayStateChanges();
    EXPECT_EQ(nullptr, Object::IDToPointer(copy));
    EXPECT_NE(nullptr, Object::IDToPointer(casting->GetInstanceID()));
    DestroyObjectHighLevel(casting);
}

TEST_F(AnimatorBehaviourTest, ABehaviourOnTheCurrentStateGetsOnStateMoveEachFrameAndAGenericAnimatorNoIK)
{
    using behaviour_test_scripts::Record;
    MonoBehaviour* moving = Object::Produce<MonoBehaviour>();
    moving->SetClass(scripting_class_from_fullname("BehaviourTestScripts.dll", "BehaviourTests", "Moving"));
    moving->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    dynamic_array<PPtr<MonoBehaviour>> behaviours(kMemDynamicArray);
    behaviours.push_back(PPtr<MonoBehaviour>(moving->GetInstanceID()));
    StateMachineBehaviourVectorDescription description;
    StateKey swing;
    swing.m_StateID = kSwingState + 2;
    swing.m_LayerIndex = 0;
    StateRange range;
    range.m_Count = 1;
    description.m_StateMachineBehaviourRanges.insert_one(std::make_pair(swing, range));
    description.m_StateMachineBehaviourIndices.push_back(0);
    m_Controller->SetStateMachineBehaviours(behaviours, description);
    Record() = behaviour_test_scripts::Received();

    Animator& animator = AddAnimator();
    // Set before the first frame, so the move step is on from the start.
    animator.SetApplyRootMotion(true);
    Frame(0.25f);
    EXPECT_TRUE(Record().calls.empty()) << "Idle carries no behaviour";
    // Both frames after the trigger must give one move message each. Comparing the whole list also
    // rules out an IK message or any other call.
    animator.SetTrigger(int(kSwingTrigger));
    Frame(0.25f);
    Frame(0.25f);
    // The move message comes with the state's enter and update frames; a generic animator has no IK step.
    EXPECT_EQ((std::vector<std::string>{"OnStateMove 22 0", "OnStateMove 22 0"}), Record().calls);
    // The rod and the playables using the behaviour go first, the behaviour itself last.
    DestroyObjectHighLevel(m_Rod);
    m_Rod = nullptr;
    GetDirectorManager().ProcessPlayStateChanges();
    DestroyObjectHighLevel(moving);
}

// The passes on worker threads: one animator per job, one hierarchy per write job.
class AnimatorJobsTest : public AnimatorUpdateTest
{
protected:
    // The job system comes up after the base suite's setup and stays for the whole suite, so the
    // fixtures' objects live within its lifetime.
    static void SetUpTestSuite()
    {
        AnimatorUpdateTest::SetUpTestSuite();
        JobSystem::CreateJobSystem();
    }
    static void TearDownTestSuite() { JobSystem::DestroyJobSystem(); }
};

TEST_F(AnimatorJobsTest, ManyRodsOnWorkersEachWriteTheirOwnTipAndANestedAnimatorWritesAfterItsParent)
{
    // Without worker threads the passes would not run in parallel and the test would say nothing
    // about them.
    ASSERT_GT(JobSystem::GetJobQueueThreadCount(), 0);
    std::vector<GameObject*> rods{m_Rod};
    std::vector<GameObject*> tips{m_Tip};
    // Starts at 1 because the fixture's rod is entry 0; eleven more make twelve.
    for (int i = 1; i < 12; ++i)
    {
        GameObject* rod = CreateGameObject("Rod", "Transform", nullptr);
        GameObject* grip = CreateGameObject("Grip", "Transform", nullptr);
        GameObject* tip = CreateGameObject("Tip", "Transform", nullptr);
        grip->QueryTransform()->SetParent(rod->QueryTransform());
        tip->QueryTransform()->SetParent(grip->QueryTransform());
        rods.push_back(rod);
        tips.push_back(tip);
    }
    // All the rods share one controller, yet each tip must receive its own animator's result.
    for (GameObject* rod : rods)
        static_cast<Animator*>(AddComponent(*rod, TypeOf<Animator>()))->SetRuntimeAnimatorController(m_Controller);
    // The first rod's grip has an animator of its own over the same tip, bound after the rod's.
    Animator* inner = static_cast<Animator*>(AddComponent(*m_Grip, TypeOf<Animator>()));
    // Paths are relative to the animator's own object: from the grip the tip is \"Tip\", from the
    // rod \"Grip/Tip\". Both animators thus write the same transform.
    inner->SetRuntimeAnimatorController(
        MakeController(MakePositionClip("Tip", 5.0f, 0.0f, 0.25f), MakePositionClip("Tip", 6.0f, 0.0f, 0.25f)));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0.25f);
        // Entry 0 is left out because its tip is contested and is checked below.
        for (size_t i = 1; i < tips.size(); ++i)
            EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), tips[i]->QueryTransform()->GetLocalPosition()) << i;
        // The outer animator writes x = 1 and the inner one x = 5, so the value found tells which
        // wrote last. It is checked in three frames because a race between the jobs need not show
        // in the first.
        EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.25f), TipPosition()) << "the nested animator writes last, frame " << frame;
    }
    // The first rod is left to TearDown.
    for (size_t i = 1; i < rods.size(); ++i)
        DestroyObjectHighLevel(rods[i]);
}

TEST_F(AnimatorUpdateTest, ARebindThatWritesDefaultsPutsTheBoundTransformsBackAndBindsAgain)
{
    Animator& animator = AddAnimator();
    Frame(0.25f);
    ASSERT_EQ(Vector3f(1.0f, 0.0f, 0.5f), TipPosition());
    // Restores the values recorded at binding at once, without waiting for a frame.
    animator.Rebind(true);
    EXPECT_EQ(Vector3f(7, 8, 9), TipPosition());
    Frame(0.25f);
    ASSERT_TRUE(animator.GetBindingsReady());
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), TipPosition());
    // The other mode drops the bindings and leaves the transforms as they are, so the tip keeps
    // Idle's position.
    animator.Rebind(false); // keeps what the last frame wrote
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), TipPosition());
}

TEST_F(AnimatorUpdateTest, ADisabledAnimatorOrOneWithoutAControllerLeavesTheSceneAlone)
{
    Animator& animator = AddAnimator();
    // Disabled before any frame has run, so the animator has never bound or written when the
    // second half starts, and (7, 8, 9) is still a fair check there.
    animator.SetEnabled(false);
    Frame(0.25f);
    EXPECT_EQ(Vector3f(7, 8, 9), TipPosition());

    animator.SetEnabled(true);
    animator.SetRuntimeAnimatorController(nullptr);
    Frame(0.25f);
    EXPECT_FALSE(animator.GetBindingsReady());
    EXPECT_EQ(Vector3f(7, 8, 9), TipPosition());
}
// Bad input the frame must go on through: what still plays, plays.
TEST_F(AnimatorUpdateTest, AMissingOrEmptyAvatarAControllerWithoutItsConstantOrAMissingClipLetTheFrameGoOn)
{
    enum Fault
    {
        kEmptyAvatar,
        kDestroyedAvatar,
        kControllerWithoutConstant,
        kDestroyedClip
    };
    const struct
    {
        Fault fault;
        const char* name;
        // Whether the bindings must be ready after the first frame; of the four faults, only the
        // controller without a constant leaves nothing to bind.
        bool bound;
        Vector3f idle; // the tip after the first frame
    } cases[] = {
        {kEmptyAvatar, "an avatar without a constant", true, Vector3f(1.0f, 0.0f, 0.5f)},
        {kDestroyedAvatar, "a destroyed avatar", true, Vector3f(1.0f, 0.0f, 0.5f)},
        {kControllerWithoutConstant, "a controller without its constant", false, Vector3f(7, 8, 9)},
        {kDestroyedClip, "Swing's clip destroyed", true, Vector3f(1.0f, 0.0f, 0.5f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one tip, which the case before may have moved, so it is put back before
        // binding reads it.
        m_Tip->QueryTransform()->SetLocalPosition(Vector3f(7, 8, 9));
        m_Controller = MakeController("Grip/Tip");
        Avatar* avatar = nullptr;
        if (c.fault == kEmptyAvatar || c.fault == kDestroyedAvatar)
            avatar = Object::Produce<Avatar>(0, kMemAnimation);
        if (c.fault == kControllerWithoutConstant)
        {
            m_Controller = Object::Produce<AnimatorController>(0, kMemAnimation);
            // Made without the fixture's MakeController, so it is added by hand to the fixture's
            // list of controllers.
            m_Controllers.push_back(m_Controller);
            m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        if (c.fault == kDestroyedClip)
        {
            AnimationClip* swing = MakePositionClip("Grip/Tip", 2.0f, 1.0f, 0.5f);
            // The controller made above put its Idle and Swing at the end of m_Clips, so the
            // second from the end is Idle, reused here beside a new Swing.
            m_Controller = MakeController(m_Clips[m_Clips.size() - 2], swing);
            // Taken off the list before it is destroyed, so that m_Clips keeps no pointer to a
            // dead clip. The controller still refers to it, and that is the fault under test.
            m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), swing));
            DestroySingleObject(swing);
        }
        Animator& animator = AddAnimator();
        animator.SetAvatar(avatar);
        // Destroyed after it was set and before the first frame, so binding meets an avatar that
        // is gone.
        if (c.fault == kDestroyedAvatar)
            DestroySingleObject(avatar);
        Frame(0.25f);
        EXPECT_EQ(c.bound, animator.GetBindingsReady());
        EXPECT_EQ(c.idle, TipPosition());
        // Sent in every case, although the state reached is checked for the empty avatar alone;
        // for the others these frames have to run through, above all with Swing's clip missing.
        animator.SetTrigger(int32_t(kSwingTrigger));
        Frame(0.25f);
        Frame(0.25f);
        if (c.fault == kEmptyAvatar)
        {
            EXPECT_GT(TipPosition().x, 2.0f); // Swing plays as without an avatar
            // Detached first, so the animator does not hold an avatar that has been destroyed.
            animator.SetAvatar(nullptr);
            DestroySingleObject(avatar);
        }
        // Removes the component and leaves the rod, so the next case can add a fresh animator to
        // the same hierarchy.
        DestroyObjectHighLevel(&animator);
        GetDirectorManager().ProcessPlayStateChanges();
    }
}

TEST_F(AnimatorUpdateTest, ADestroyedBoundTransformIsUnboundAndLaterFramesSkipIt)
{
    Animator& animator = AddAnimator();
    Frame(0.25f);
    ASSERT_NE(nullptr, animator.GetGenericBindingConstant());
    // Kept for comparing addresses after the destruction and not dereferenced then.
    const Object* tip = m_Tip->QueryTransform();
    // The bindings register this callback on the transform with the binding constant as its data;
    // that is how a destroyed transform can be cleared from the list it is bound in.
    EXPECT_TRUE(m_Tip->QueryTransform()->HasEvent(&GenericBindingCallback, animator.GetGenericBindingConstant()));
    DestroyObjectHighLevel(m_Tip);
    m_Tip = nullptr;
    const AnimatorGenericBindingConstant& bound = *animator.GetGenericBindingConstant();
    for (size_t i = 0; i < bound.transformBindingsCount; ++i)
        EXPECT_NE(tip, bound.transformBindings[i].targetObject);
    Frame(0.25f); // writes nothing into the destroyed transform
    // Losing a transform empties its entry and does not call for a new binding.
    EXPECT_TRUE(animator.GetBindingsReady());
}

TEST_F(AnimatorUpdateTest, TheRootTakesItsOwnSlotsUnlessRootMotionIsApplied)
{
    // An empty path makes the rod itself the target of both clips.
    m_Controller = MakeController("");
    for (bool applyRootMotion : {false, true})
    {
        SCOPED_TRACE(applyRootMotion);
        m_Rod->QueryTransform()->SetLocalPosition(Vector3f(0, 0, 0));
        Animator& animator = AddAnimator();
        animator.SetApplyRootMotion(applyRootMotion);
        Frame(0.25f);
        ASSERT_TRUE(animator.GetBindingsReady());
        // The slot is found in both modes; the setting decides whether its value is written to the
        // rod. Idle has slope 0 and so no motion, which leaves the rod at the origin when root
        // motion is applied.
        EXPECT_NE(-1, animator.GetEvaluationConstant().m_RootPositionIndex);
        EXPECT_TRUE(animator.GetEvaluationConstant().m_HasRootTransformValues);
        // Idle holds the root at (1, 0, 0.5); applied root motion moves it by the clip's motion only.
        EXPECT_EQ(applyRootMotion ? Vector3f(0, 0, 0) : Vector3f(1.0f, 0.0f, 0.5f),
                  m_Rod->QueryTransform()->GetLocalPosition());
        EXPECT_EQ(Vector3f(7, 8, 9), TipPosition());
        // The next pass adds a new animator, which then binds with the rod back at the origin.
        DestroyObjectHighLevel(&animator);
        GetDirectorManager().ProcessPlayStateChanges();
    }
}
TEST_F(AnimatorUpdateTest, TheAvatarRootIsTheFirstTransformThatBestReproducesTheSkeleton)
{
    // Rod: Grip/Tip and Holder; Holder: Reel and Grip/Tip.
    Transform& rod = *m_Rod->QueryTransform();
    auto child = [](const char* name, Transform& parent) -> Transform&
    {
        Transform& made = *CreateGameObject(name, "Transform", nullptr)->QueryTransform();
        made.SetParent(&parent);
        return made;
    };
    // Created after the fixture's grip, so a depth-first walk meets the rod, its grip and tip, and
    // then Holder. The new transforms hang below the rod and go with it.
    Transform& holder = child("Holder", rod);
    child("Reel", holder);
    child("Tip", child("Grip", holder));

    struct Case
    {
        const char* name;
        // Parents count skeleton nodes, not places in this list: node 0 is the skeleton's root and
        // entry i becomes node i + 1, so {1, \"Grip/Tip\"} is a child of the first entry.
        std::vector<std::pair<int32_t, const char*>> nodes; // parent, path (name in the name table)
        bool byHierarchy;
        const Transform* expected;
    };
    const Case cases[] = {
        // Holder matches Reel only by wrapping round to its first child.
        {"by path", {{0, "Grip"}, {1, "Grip/Tip"}, {0, "Reel"}}, true, &holder},
        {"equal scores: the first in depth-first order", {{0, "Grip"}, {1, "Grip/Tip"}}, true, &rod},
        {"by name", {{0, "Grip"}, {1, "Tip"}, {0, "Reel"}}, false, &holder},
        {"nothing matches", {{0, "Line"}}, true, nullptr},
    };
    memory::MemLabelAllocator allocator(kMemAnimation);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // One node more than the case lists, for the root.
        skeleton::Skeleton* rig = skeleton::CreateSkeleton(int32_t(test.nodes.size() + 1), 0, allocator);
        // The root's hash stays 0; the other entries are filled below.
        std::vector<uint32_t> names(test.nodes.size() + 1, 0u);
        for (size_t i = 0; i < test.nodes.size(); ++i)
        {
            rig->m_Node[i + 1].m_ParentId = test.nodes[i].first;
            rig->m_ID[i + 1] = names[i + 1] = Crc(test.nodes[i].second);
        }
        // In the first case the rod offers Grip and Grip/Tip, two of the three nodes, while Holder
        // has Reel as well and wins. Without Reel both offer two, and the rod, met first, is the
        // answer.
        EXPECT_EQ(test.expected, FindAvatarRoot(*rig, names.data(), rod, test.byHierarchy));
        skeleton::DestroySkeleton(rig, allocator);
    }
}
TEST_F(AnimatorUpdateTest, AScriptsOutputMixesOverTheControllersTreeWhereItWritesAndBindsEveryClip)
{
    Animator& animator = AddAnimator();
    AnimationClip* grip = MakePositionClip("Grip", 4.0f, 0.0f, 0.0f);
    // Handed to the fixture's list, as no controller made by the fixture holds this clip.
    m_Clips.push_back(grip);
    PlayScriptClip(animator, grip);
    Frame(0.25f);
    // The controller's playable and the script's output each count as one.
    ASSERT_EQ(2u, animator.GetBoundPlayables().size());
    ASSERT_TRUE(animator.GetBindingsReady());
    // Its own bindings of all three clips, not the controller's two.
    EXPECT_EQ(2u, animator.GetGenericBindingConstant()->transformBindingsCount);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), TipPosition());                                // the controller's
    EXPECT_EQ(Vector3f(4.0f, 0.0f, 0.0f), m_Grip->QueryTransform()->GetLocalPosition()); // the script's
}

// A clip set on a bound script playable is bound and played; the controller's state survives the rebind.
TEST_F(AnimatorUpdateTest, AClipSwappedIntoABoundScriptTreeIsPlayedAndTheControllerKeepsItsState)
{
    Animator& animator = AddAnimator();
    AnimationClip* grip = MakePositionClip("Grip", 4.0f, 0.0f, 0.0f);
    AnimationClip* cast = MakePositionClip("Grip", 6.0f, 0.0f, 1.0f);
    m_Clips.push_back(grip);
    m_Clips.push_back(cast);
    // The leaf is kept so that its clip can be exchanged while the graph plays.
    AnimationClipPlayable* leaf = PlayScriptClip(animator, grip);
    Frame(0.25f);
    ASSERT_EQ(Vector3f(4.0f, 0.0f, 0.0f), m_Grip->QueryTransform()->GetLocalPosition());
    EXPECT_EQ(int32_t(kGetSetSuccess), animator.SetTrigger(int(kSwingTrigger)));
    Frame(0.25f);
    Frame(0.25f);
    // Taken in Swing, a state other than the default, so that a state machine started over by the
    // rebind would be noticed.
    AnimatorStateInfo before;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentState, before));
    ASSERT_EQ(int32_t(kSwingState), before.m_NameHash);

    // Both script clips move the grip, so the path alone can't show the exchange; the values do, x
    // = 6 and z = 1 against 4 and 0.
    leaf->SetClip(cast);
    Frame(0.25f);
    EXPECT_TRUE(animator.GetBindingsReady());
    EXPECT_EQ(Vector3f(6.0f, 0.0f, 1.0f), m_Grip->QueryTransform()->GetLocalPosition());
    AnimatorStateInfo after;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentState, after));
    EXPECT_EQ(int32_t(kSwingState), after.m_NameHash);
    // A time beyond the earlier one shows that Swing ran on and was not merely entered again from
    // its start.
    EXPECT_GT(after.m_NormalizedTime, before.m_NormalizedTime);
    EXPECT_NEAR(2.0f + after.m_NormalizedTime, TipPosition().x, 1e-4f);
}

// What a handler of "OnAnimatorMove" on the animator's game object saw.
struct MoveLog
{
    int calls = 0;
    bool flagSet = false;
    Vector3f tip;
    // Must be set before the first message, since the handler reads through it unchecked. The log
    // is global because the handler is a plain function registered without user data.
    const Transform* tipTransform = nullptr;
} g_Move;

// Registered for the Animator type, which is what makes the cast of the receiver valid. It notes
// the flag and the tip during the call, as both may have changed by the time the frame returns.
void RecordOnAnimatorMove(Object* receiver, int, MessageData&)
{
    ++g_Move.calls;
    g_Move.flagSet = (static_cast<Animator*>(receiver)->GetStateFlags() & Animator::kInOnAnimatorMove) != 0;
    g_Move.tip = g_Move.tipTransform->GetLocalPosition();
}

TEST_F(AnimatorUpdateTest, OnAnimatorMoveArrivesOncePerFrameBeforeTheSecondPassWrites)
{
    gameobject_tests::ScopedMessageHandler handler;
    handler->RegisterMessageCallback(TypeOf<Animator>(), kOnAnimatorMove, &RecordOnAnimatorMove, nullptr);
    // Comes after the registration, so the new callback is among those resolved.
    handler->ResolveCallbacks();
    // Clears what an earlier run left, and then sets the tip before an animator exists that could
    // send the message.
    g_Move = MoveLog();
    g_Move.tipTransform = m_Tip->QueryTransform();
    Animator& animator = AddAnimator();
    Frame(0.25f);
    EXPECT_EQ(1, g_Move.calls);
    EXPECT_TRUE(g_Move.flagSet);
    EXPECT_EQ(Vector3f(7, 8, 9), g_Move.tip); // the tip is written after the message
    // The flag is up during the message only and has to be down again once the frame is over.
    EXPECT_EQ(0u, animator.GetStateFlags() & Animator::kInOnAnimatorMove);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), TipPosition());
    Frame(0.25f);
    EXPECT_EQ(2, g_Move.calls);
    // The second message sees what the first frame wrote.
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.5f), g_Move.tip);
}
} // namespace animator_update_tests

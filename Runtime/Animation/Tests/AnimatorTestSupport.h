#pragma once
// What the Animator tests build on: a walking clip with root motion and a moved
// tip, a moving position clip, controllers of one state and of Idle and Swing, a
// fixture that owns the clips and controllers a test makes, and one director
// frame of the world not playing.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/Controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace animator_test_support
{
using namespace marionet;
using namespace marionet::animation;
using namespace marionet::statemachine;

// A 1 s clip whose motion moves forwards (local z) at `speed` per second and
// whose "Body/Tip" sits at x = t.
inline AnimationClip* MakeWalk(float speed)
{
    AnimationClip* walk = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip_test_support::StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, 0, 0},
                        {1, 0, 0, 0, 0},
                        {2, 0, 0, speed, 0},
                        {3, 0, 0, 0, 0},
                        {4, 0, 0, 0, 0},
                        {5, 0, 0, 0, 0},
                        {6, 0, 0, 0, 1},
                        {7, 0, 0, 1, 0},
                        {8, 0, 0, 0, 0},
                        {9, 0, 0, 0, 0}});
    stream.Close();
    ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(walk->GetClipAllocator());
    muscle->m_Clip.Reset(clip_test_support::MakeClip(walk->GetClipAllocator(), stream.Words(), 10, {}, {}));
    ValueDelta* deltas = memory::AllocateArray<ValueDelta>(walk->GetClipAllocator(), 7);
    deltas[2] = {0.0f, speed};
    deltas[6] = {1.0f, 1.0f};
    muscle->m_ValueArrayDeltaCount = 7;
    muscle->m_ValueArrayDelta.Reset(deltas);
    for (int32_t slot = 0; slot < 7; ++slot)
    {
        muscle->m_IndexArray[slot] = slot;
        OrreryEngine::Animation::GenericBinding binding;
        binding.typeID = GetRuntimeTypeStorage(kRuntimeTypeDecl_Animator)->GetPersistentTypeID();
        binding.customType = 8; // the motion curves
        binding.attribute = uint32_t(slot);
        walk->GetBindingConstant().genericBindings.push_back(binding);
    }
    OrreryEngine::Animation::GenericBinding tip;
    tip.typeID = 4; // Transform
    tip.path = CRCDone(CRCFeed(CRCBegin(), "Body/Tip", 8));
    tip.attribute = 1; // local position
    walk->GetBindingConstant().genericBindings.push_back(tip);
    walk->SetMuscleClip(muscle, 1024);
    walk->AwakeFromLoad(kDefaultAwakeFromLoad);
    return walk;
}

// One state playing clip 0.
inline ControllerConstant* OneStateController(memory::Allocator& allocator)
{
    controller_test_support::Builder build(allocator);
    StateConstant* walking = build.State(10, {build.Tree({build.Leaf(0)})});
    StateMachineConstant* machine = memory::New<StateMachineConstant>(allocator);
    machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {walking}));
    machine->m_MotionSetCount = 1;
    LayerConstant* base = memory::New<LayerConstant>(allocator);
    ControllerConstant* controller = memory::New<ControllerConstant>(allocator);
    controller->m_LayerArray.Reset(build.Objects(controller->m_LayerCount, {base}));
    controller->m_StateMachineArray.Reset(build.Objects(controller->m_StateMachineCount, {machine}));
    controller->m_Values.Reset(build.Layout({}));
    controller->m_DefaultValues.Reset(memory::New<ValueArray>(allocator));
    return controller;
}

constexpr uint32_t kSwingTrigger = 101;
constexpr uint32_t kIdleState = 10;
constexpr uint32_t kSwingState = 20;

// A 1 s clip moving the local position of the transform at `path`: x = x0 + slope·t,
// y and z held.
inline AnimationClip* MakePositionClip(const char* path, float x0, float slope, float y, float z, bool loop = false)
{
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip_test_support::StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, slope, x0}, {1, 0, 0, 0, y}, {2, 0, 0, 0, z}});
    stream.Close();
    ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(clip->GetClipAllocator());
    muscle->m_Clip.Reset(clip_test_support::MakeClip(clip->GetClipAllocator(), stream.Words(), 3, {}, {}));
    muscle->m_LoopTime = loop;
    clip->SetMuscleClip(muscle, 1024);
    OrreryEngine::Animation::GenericBinding position;
    position.typeID = 4; // Transform
    position.path = CRCDone(CRCFeed(CRCBegin(), path, std::strlen(path)));
    position.attribute = 1; // local position
    clip->GetBindingConstant().genericBindings.push_back(position);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// Idle (clip 0) → Swing (clip 1) on the trigger over `duration` s; with `backAt`
// of zero or more, Swing goes back to Idle at that normalised exit time.
inline ControllerConstant* SwingController(memory::Allocator& allocator, float duration, float backAt = -1.0f)
{
    controller_test_support::Builder build(allocator);
    TransitionConstant* swing = build.Transition(1, {build.Condition(kConditionModeIf, kSwingTrigger, 0.0f)});
    swing->m_TransitionDuration = duration;
    std::vector<TransitionConstant*> back;
    if (backAt >= 0.0f)
    {
        back.push_back(build.Transition(0));
        back[0]->m_HasExitTime = true;
        back[0]->m_ExitTime = backAt;
    }
    StateConstant* idle = build.State(kIdleState, {build.Tree({build.Leaf(0)})}, {swing});
    StateConstant* swinging = back.empty() ? build.State(kSwingState, {build.Tree({build.Leaf(1)})})
                                           : build.State(kSwingState, {build.Tree({build.Leaf(1)})}, {back[0]});
    StateMachineConstant* machine = memory::New<StateMachineConstant>(allocator);
    machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {idle, swinging}));
    machine->m_MotionSetCount = 1;
    LayerConstant* base = memory::New<LayerConstant>(allocator);
    ControllerConstant* controller = memory::New<ControllerConstant>(allocator);
    controller->m_LayerArray.Reset(build.Objects(controller->m_LayerCount, {base}));
    controller->m_StateMachineArray.Reset(build.Objects(controller->m_StateMachineCount, {machine}));
    controller->m_Values.Reset(build.Layout({{kSwingTrigger, kTriggerType, 0}}));
    ValueArray* defaults = memory::New<ValueArray>(allocator);
    defaults->m_BoolValues.Reset(build.Values(defaults->m_BoolCount, {false}));
    controller->m_DefaultValues.Reset(defaults);
    return controller;
}

// The clips and controllers a test makes, destroyed after the scene (which the
// test's own TearDown destroys first) and the graphs.
class AnimatorFixture : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartEngineOnce());
        MessageHandler::Get().ResolveCallbacks();
    }
    void TearDown() override
    {
        GetDirectorManager().ProcessPlayStateChanges();
        DirectorFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        for (AnimatorController* controller : m_Controllers)
            DestroySingleObject(controller);
    }
    // Idle and Swing of SwingController playing the two clips, which the fixture keeps.
    AnimatorController* MakeController(AnimationClip* idle, AnimationClip* swing, float duration, float backAt = -1.0f)
    {
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        for (AnimationClip* clip : {idle, swing})
        {
            if (std::find(m_Clips.begin(), m_Clips.end(), clip) == m_Clips.end())
                m_Clips.push_back(clip);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        AnimatorController* controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        m_Controllers.push_back(controller);
        EXPECT_TRUE(controller->SetAsset(SwingController(controller->GetAllocator(), duration, backAt), 0, {}, clips));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad); // builds the controller's bindings
        return controller;
    }

    std::vector<AnimationClip*> m_Clips;
    std::vector<AnimatorController*> m_Controllers;
};

// Live blocks of every allocator of the memory manager, its fallback included.
inline int64_t LiveAllocations()
{
    MemoryManager& memory = GetMemoryManager();
    BaseAllocator* fallback = memory.GetFallbackAllocator();
    int64_t live = fallback != nullptr ? int64_t(fallback->GetNumberOfAllocations()) : 0;
    for (int i = 0; i < memory.GetAllocatorCount(); ++i)
        if (const BaseAllocator* allocator = memory.GetAllocatorAt(i))
            live += int64_t(allocator->GetNumberOfAllocations());
    return live;
}

// The first pass, the graph's prepare and the second pass of one frame.
inline void Frame(float deltaTime)
{
    DirectorManager& director = GetDirectorManager();
    director.OnSampleTime();
    director.GetFrameTime().m_DeltaTime = deltaTime;
    director.ProcessPlayStateChanges();
    for (DirectorStage stage :
         {kDirectorStageUpdate, kDirectorStageAnimationBegin, kDirectorStageAnimationEnd, kDirectorStageLateUpdate})
        director.RunStage(stage);
}
} // namespace animator_test_support

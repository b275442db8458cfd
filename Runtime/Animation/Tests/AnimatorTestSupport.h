#pragma once
// What the Animator tests build on: a walking clip with root motion and a moved
// tip, a controller of one state, and one director frame of the world not playing.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/Controller.h"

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

// The first pass, the graph's prepare and the second pass of one frame.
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

#pragma once
// The controller constant of an animator controller (layers, state machines,
// parameter layout and defaults) and the runtime records a controller keeps
// beside it.
//
//   // the asset, after reading the constant:
//   bool valid = IsControllerConstantValid(*constant, clipCount);
//   // the controller playable, from a valid constant:
//   ControllerInput* input = CreateControllerInput(constant, allocator);
//   ControllerMemory* memory = CreateControllerMemory(constant, allocator);
//   ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
//   ...
//   size_t size; ControllerMemory* image = CopyBlob(*memory, kMemAnimation, size);   // a recording
//
// Constants are read-only blobs shared between threads; the records belong to
// one controller playable, used by one thread at a time.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/human/Human.h"
#include "Runtime/marionet/memory/Allocator.h"
#include "Runtime/marionet/skeleton/Skeleton.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <cstdint>

namespace marionet
{
namespace animation
{
enum LayerBlendingMode : int32_t
{
    kLayerBlendingModeOverride = 0,
    kLayerBlendingModeAdditive = 1
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    human::HumanPoseMask m_BodyMask;
    OffsetPtr<skeleton::SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = kLayerBlendingModeOverride;
    float m_DefaultWeight = 1.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<statemachine::StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Former field names of the constant and its states; once at start-up
    // (repeated calls do nothing).
    static void InitializeClass();
};

struct ControllerInput
{
    float m_Speed = 1.0f;
    uint64_t m_Reserved0 = 0;
    uint64_t m_Reserved1 = 0;
    GotoStateRequest* m_GotoStateRequests = nullptr; // one per layer
};

// The persistent state of one controller; a blob (memory images).
struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<statemachine::StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    // The blob writer and sizer.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerWorkspace
{
    statemachine::StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    statemachine::StateMachineOutput** m_StateMachineOutput = nullptr;
    uint8_t* m_ConsumedBoolValues = nullptr; // one per bool or trigger parameter
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetWeights = nullptr; // the largest motion-set count of the state machines
    uint32_t m_ConsumedBoolCount = 0;
    uint32_t m_MotionSetWeightCount = 0;
};

// Null records are ignored by every Destroy function.
ControllerInput* CreateControllerInput(const ControllerConstant* constant, memory::Allocator& allocator);
void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator);
ControllerMemory* CreateControllerMemory(const ControllerConstant* constant, memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* constant, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);

// Constants built at run time (override and custom controllers): the two
// offset arrays and the record; the caller frees what they point at.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator);

// Whether every stored index of the constant lands inside its array: layers'
// state machines and motion sets, default states, destinations, blend-tree
// index entries, child indices (after their parent), node data sizes, leaf clip
// ids below clipCount and parameter indices below their kind's count. The
// evaluation indexes by these without checks, so an asset refuses a constant
// that fails.
bool IsControllerConstantValid(const ControllerConstant& constant, uint32_t clipCount);
} // namespace animation
} // namespace marionet

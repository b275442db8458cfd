#pragma once
// What transform code needs of the two change dispatches: the value-change dispatch (systems
// collect the transforms changed for them later) and the hierarchy-change dispatch (systems
// are called at once when a tree changes shape). The dispatches derive from these interfaces
// and install themselves at start-up, before the classes initialise; until then, and in tests
// that install none, a null implementation answers: no systems, nothing queued, no callbacks.
//
//   class TransformChangeDispatch : public ITransformChangeDispatch { ... };
//   SetTransformChangeDispatchInterface(&gDispatch);       // at start-up
//   ...
//   ITransformChangeDispatch& d = GetTransformChangeDispatchInterface();
//   TransformInternal::MarkSubtreeChanged(access,
//   d.GetChangeMaskForInterest(ITransformChangeDispatch::kInterestParent));
//   d.QueueTransformChangeIfHasChanged(*access.hierarchy);
//   SetTransformChangeDispatchInterface(nullptr);          // at clean-up: the null one again
//
// Main thread only.
#include "Runtime/Transform/TransformHierarchy.h"

#include <cstdint>

namespace Orrery
{
class Type;
}

// Handles are bit numbers in the per-transform masks; -1 (all bits set) means none.
typedef uint32_t TransformChangeSystemHandle;
typedef uint32_t TransformHierarchyChangeSystemHandle;
constexpr uint32_t kInvalidTransformChangeSystemHandle = 0xFFFFFFFFu;

class ITransformChangeDispatch
{
public:
    enum InterestType : uint32_t
    {
        kInterestPosition = 0x01,
        kInterestRotation = 0x02,
        kInterestScale = 0x04,
        kInterestOwnerDirty = 0x08,
        kInterestParent = 0x10,
        kInterestSiblingOrder = 0x20,
        kInterestAnimationWrite = 0x40
    };

    virtual ~ITransformChangeDispatch() {}

    // The OR of the masks of the systems registered for any of the given kinds.
    virtual uint64_t GetChangeMaskForInterest(uint32_t interestKinds) const = 0;
    // The single bit of the system that reads every new transform as changed.
    virtual uint64_t GetHasChangedSystemMask() const = 0;
    // The systems whose interests come from component types rather than per transform.
    virtual uint64_t GetPermanentInterestSystemsMask() const = 0;

    virtual TransformChangeSystemHandle RegisterPermanentInterestSystem(const char* name, const Orrery::Type& type,
                                                                        uint32_t interestKinds) = 0;
    virtual void SetHasChangedSystem(TransformChangeSystemHandle handle) = 0;
    virtual void UnregisterSystem(TransformChangeSystemHandle& handle) = 0;

    // Queues the hierarchy when it has changes for a system other than the has-changed one.
    virtual void QueueTransformChangeIfHasChanged(TransformHierarchy& hierarchy) = 0;
    // Called for a queued hierarchy (changeDispatchIndex not -1) that is being destroyed.
    virtual void RemoveFromQueue(TransformHierarchy& hierarchy) = 0;

    virtual void AddPermanentInterests(TransformAccess access, const Orrery::Type& type) = 0;
    virtual void RemovePermanentInterests(TransformAccess access, const Orrery::Type& type) = 0;
    virtual void RecalculatePermanentInterests(TransformAccess access) = 0;
};

class ITransformHierarchyChangeDispatch
{
public:
    enum InterestType : uint32_t
    {
        kHierarchyStorage = 0x01,
        kHierarchyChildren = 0x02,
        kHierarchyParent = 0x04,
        kHierarchyDestroy = 0x08,
        kHierarchyReplaced = 0x10
    };

    virtual ~ITransformHierarchyChangeDispatch() {}

    virtual uint32_t GetPermanentInterestSystemsMask() const = 0;

    virtual void AddPermanentInterests(TransformAccess access, const Orrery::Type& type) = 0;
    virtual void RemovePermanentInterests(TransformAccess access, const Orrery::Type& type) = 0;
    virtual void RecalculatePermanentInterests(TransformAccess access) = 0;

    // Synchronous callbacks to the systems interested in the given kinds.
    virtual void DispatchSelfOnly(TransformAccess access, uint32_t interestKinds) = 0;
    virtual void DispatchSelfAndParents(TransformAccess access, uint32_t interestKinds) = 0;
    virtual void DispatchSelfAndAllChildren(TransformAccess access, uint32_t interestKinds) = 0;
};

ITransformChangeDispatch& GetTransformChangeDispatchInterface();
// Null restores the null implementation.
void SetTransformChangeDispatchInterface(ITransformChangeDispatch* dispatch);

ITransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatchInterface();
void SetTransformHierarchyChangeDispatchInterface(ITransformHierarchyChangeDispatch* dispatch);

// The masks cloning passes to the copy routines: change systems with permanent interests,
// hierarchy-change systems with permanent interests, and the has-changed system's bit.
uint64_t GetCloneChangeSystemInterestsMask();
uint32_t GetCloneHierarchyChangeSystemInterestsMask();
uint64_t GetCloneChangeSystemChangesMask();

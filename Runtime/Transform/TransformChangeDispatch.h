#pragma once
// Which transforms changed for which system. Systems that cache transform data register once,
// mark the transforms they care about (or take a permanent interest in every transform whose
// game object holds a component of a type), and later collect and clear what changed for them:
//
//   TransformChangeDispatch& dispatch = *TransformChangeDispatch::gTransformChangeDispatch;
//   TransformChangeSystemHandle s = dispatch.RegisterSystem("gLightSystem", kInterestPosition);
//   dispatch.SetSystemInterested(transform.GetTransformAccess(), s, true);
//   ...                                                   // setters mark bits and queue hierarchies
//   dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
//   dispatch.GetAndClearChangedTransforms(s, changed);   // each changed transform once
//   dispatch.UnregisterSystem(s);                        // s is -1 afterwards
//
// Handles are bit numbers (0 to 63) of the per-slot interest and changed masks of the
// hierarchies. Everything runs on the main thread; only the per-batch functions of the
// queries run on job threads, while the main thread waits for them.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/TransformDispatchInterface.h"

#include <cstddef>
#include <cstdint>

namespace profiling
{
class Marker;
}

class TransformChangeDispatch final : public ITransformChangeDispatch
{
public:
    enum
    {
        kMaxSystems = 64,
        kInterestKindCount = 7,
        // Entries handed to a per-batch function at most per call.
        kMaxBatchEntries = 32,
        // Hierarchy slots a query job should walk at least, so that jobs outweigh their start.
        kMinSlotsPerJob = 4096
    };

    // Runs on job threads; concurrent calls must not share unguarded state.
    typedef void BatchFunction(void* userData, unsigned jobIndex, const TransformAccessReadOnly* accesses,
                               const uint64_t* changedMasks, unsigned count);
    // Runs on the main thread once every job is done.
    typedef void CompletionFunction(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch() override;
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The engine's dispatch, created by InitializeClass and installed as the transform
    // code's dispatch interface; null before start-up and after clean-up.
    static TransformChangeDispatch* gTransformChangeDispatch;
    static void InitializeClass(void* userData = nullptr);
    static void CleanupClass(void* userData = nullptr);

    // -1 (with an error) when all 64 handles are in use.
    TransformChangeSystemHandle RegisterSystem(const char* name, uint32_t interestKinds);
    // Every transform whose game object holds a component of the type or of a non-abstract
    // derived type, or that is such a transform itself, is interested without being marked.
    // Existing transforms pick it up when their interests are next recalculated.
    TransformChangeSystemHandle RegisterPermanentInterestSystem(const char* name, const Orrery::Type& type,
                                                                uint32_t interestKinds) override;
    // Frees the handle and sets it to -1; -1 does nothing. Per-transform bits are not swept.
    void UnregisterSystem(TransformChangeSystemHandle& handle) override;
    // Transform's "gHasChangedDeprecatedSystem": never queues a hierarchy on its own.
    void SetHasChangedSystem(TransformChangeSystemHandle handle) override;

    uint64_t GetChangeMaskForInterest(uint32_t interestKinds) const override;
    uint64_t GetHasChangedSystemMask() const override { return m_HasChangedSystem; }
    uint64_t GetPermanentInterestSystemsMask() const override { return m_PermanentSystems; }
    uint64_t GetRegisteredSystemsMask() const { return m_RegisteredSystems; }
    // Empty for a free handle.
    const core::string& GetSystemName(TransformChangeSystemHandle handle) const;

    // Losing interest also drops a pending change. Both refresh the hierarchy's copies of the
    // position, rotation and scale masks first.
    void SetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle, bool interested);
    bool GetSystemInterested(TransformAccessReadOnly access, TransformChangeSystemHandle handle) const;

    void AddPermanentInterests(TransformAccess access, const Orrery::Type& type) override;
    void RemovePermanentInterests(TransformAccess access, const Orrery::Type& type) override;
    void RecalculatePermanentInterests(TransformAccess access) override;

    void QueueTransformChangeIfHasChanged(TransformHierarchy& hierarchy) override;
    void QueueTransformChangeIfHasChanged(TransformAccess access);
    void RemoveFromQueue(TransformHierarchy& hierarchy) override;
    size_t GetQueueSize() const { return m_Queue.size(); }
    uint64_t GetPendingSystems() const { return m_PendingSystems; }
    // A registered system with nothing pending: its query would find nothing and log nothing.
    bool IsIdleSystem(TransformChangeSystemHandle handle) const
    {
        return handle < kMaxSystems && ((m_RegisteredSystems & ~m_PendingSystems) >> handle & 1u) != 0;
    }

    // Queries: main thread; they run jobs over the queued hierarchies and wait for them.
    // Transforms must not change while one runs. The marker may be null.
    size_t GetAndClearChangedTransforms(TransformChangeSystemHandle handle,
                                        dynamic_array<TransformAccessReadOnly>& changed,
                                        const profiling::Marker* marker = nullptr);
    // changedMasks[i]: which of the systems had changed[i] changed.
    size_t GetAndClearChangedTransformsForMultipleSystems(uint64_t systemMask,
                                                          dynamic_array<TransformAccessReadOnly>& changed,
                                                          dynamic_array<uint64_t>& changedMasks,
                                                          const profiling::Marker* marker = nullptr);
    bool CheckAndClearChangedForMultipleSystems(uint64_t systemMask, const profiling::Marker* marker = nullptr);
    // The engine under the queries: batchFunction gets at most 32 entries per call on job
    // threads; completion (may be null) gets userData on the main thread afterwards, also
    // when nothing was pending.
    void GetAndClearChangedAsBatchedJobs_Internal(uint64_t systemMask, BatchFunction* batchFunction, void* userData,
                                                  CompletionFunction* completion, const profiling::Marker* marker);

private:
    bool IsValidHandle(TransformChangeSystemHandle handle, const char* caller) const;
    void RefreshInterestCopies(TransformHierarchy& hierarchy) const;
    size_t CountTransformsInQueuedHierarchies(uint64_t systemMask) const;

    // OR of the changed masks of the hierarchies queued since their systems last queried.
    uint64_t m_PendingSystems;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_InterestKindMasks[kInterestKindCount];
    uint64_t m_RegisteredSystems;
    core::string m_SystemNames[kMaxSystems];
    uint64_t m_PermanentSystems;
    core::hash_map<uint32_t, uint64_t> m_PermanentInterestsByType;
    uint64_t m_HasChangedSystem;
};

// Shared by the two transform dispatches.
namespace TransformChangeDispatchInternal
{
// False, with an error naming the caller, for a null hierarchy or a slot outside it.
bool IsValidAccess(TransformAccessReadOnly access, const char* caller);

// Calls visit with the runtime type index of the transform and of every component of its game
// object that is not a transform: the types whose permanent interests the transform holds.
typedef void VisitTypeIndexFunction(void* userData, uint32_t runtimeTypeIndex);
void ForEachPermanentInterestType(const Transform* transform, VisitTypeIndexFunction* visit, void* userData);

// The permanent interests of a dispatch: per runtime type index, the system bits (Mask) that
// every transform holding that type is interested in. Defined for uint32_t and uint64_t masks.
// False, with an error naming the dispatch, for a type not yet given a runtime type index.
bool CanTakePermanentInterest(const Orrery::Type& type, const char* dispatchName);
// Gives bit to the type and to each of its non-abstract derived types.
template <typename Mask>
void AddPermanentInterest(core::hash_map<uint32_t, Mask>& interestsByType, const Orrery::Type& type, Mask bit);
template <typename Mask> void RemovePermanentInterest(core::hash_map<uint32_t, Mask>& interestsByType, Mask bit);
// interest with the permanent interests of every type the transform holds.
template <typename Mask>
Mask CollectPermanentInterests(const core::hash_map<uint32_t, Mask>& interestsByType, const Transform* transform,
                               Mask interest);
} // namespace TransformChangeDispatchInternal

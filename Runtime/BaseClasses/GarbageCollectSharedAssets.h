#pragma once
// The unused-asset collector: a stop-the-world mark and sweep over the loaded
// objects. Scene objects and what they reference stay; assets and run-time
// objects that no root reaches are deleted in one batched deletion.
//
//   GarbageCollectSharedAssets(true);        // main thread, while no script runs
//
// Other parts add roots through the global callback list garbageCollectSharedAssets
// and mark what their objects need from their dependency markers:
//
//   void MarkMyRoots(GarbageCollectorThreadState& state) { MarkInstanceIDAsRoot(id, state); }
//   GlobalCallbacks::Get().garbageCollectSharedAssets.Register(MarkMyRoots);
//
// One thread state belongs to one marking worker; the main thread is the only one.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HashMap.h"

#include <atomic>
#include <cstdint>

class Object;

struct ObjectState
{
    enum : uint32_t
    {
        kTypeIndexMask = (1u << 29) - 1,
        kMarkedBit = 1u << 29,
        kPersistentBit = 1u << 30,
        kDontUnloadBit = 1u << 31
    };
    Object* object;
    uint32_t bits;

    uint32_t GetTypeIndex() const { return bits & kTypeIndexMask; }
    bool IsMarked() const { return (bits & kMarkedBit) != 0; }
    bool IsPersistent() const { return (bits & kPersistentBit) != 0; }
};

struct GarbageCollectorState
{
    explicit GarbageCollectorState(MemLabelId label = kMemTempAlloc)
        : objects(label), sharedPending(label), sharedIndex(0), unmarkedByID(label)
    {
    }

    dynamic_array<ObjectState> objects;
    dynamic_array<uint32_t> sharedPending;
    // Counts down over sharedPending; workers take entries from its end.
    std::atomic<int32_t> sharedIndex;
    // Only the entries still unmarked when the map was built.
    core::hash_map<int, uint32_t> unmarkedByID;
    size_t loadedObjectCountAtStart = 0;
    bool includeManagedReferences = false;
};

class GenericSlowGarbageCollector;

struct GarbageCollectorThreadState
{
    explicit GarbageCollectorThreadState(GarbageCollectorState& state);
    ~GarbageCollectorThreadState();
    GarbageCollectorThreadState(const GarbageCollectorThreadState&) = delete;
    GarbageCollectorThreadState& operator=(const GarbageCollectorThreadState&) = delete;

    GarbageCollectorState* collector;
    dynamic_array<uint32_t> privatePending;
    size_t processedSharedCount;
    double markingSeconds;
    GenericSlowGarbageCollector* generic; // owns the reference-visiting transfer
};

// During root collection: queued on the shared list.
void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorState& state);
// During marking: queued on the worker's private list.
void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorThreadState& state);
void MarkObjectAsRoot(Object* object, GarbageCollectorThreadState& state);

// The whole collection. includeManagedReferences also follows managed references
// when a managed runtime reports them.
void GarbageCollectSharedAssets(bool includeManagedReferences);

/*
 * Deletes loaded objects that no root reaches, by a mark and sweep over the instance id table. The
 * table is copied into an array, scene components and objects flagged against unloading become
 * queued roots, and the remaining candidates enter a map from id to array index. Marking takes an
 * index from a pending list, visits that object's references and queues what it marks for the
 * first time, until nothing is pending. Whatever is still unmarked goes into one batch deletion.
 * The lists and the map hold array indices, so the array must keep its order once filtering is
 * over.
 */
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <chrono>

// Turns an object's reference transfer into marking: the transfer hands the reference ids it
// visits to GenerateInstanceID, which queues newly marked objects on the worker's private list.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(GarbageCollectorThreadState& state)
        : m_State(state), transfer(0x2002000, false)
    {
        transfer.SetGenerateIDFunctor(this);
    }
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        MarkInstanceIDAsRoot(instanceID, m_State);
        // The same id goes back because the visit is meant to mark, not to remap references.
        return instanceID;
    }

private:
    GarbageCollectorThreadState& m_State;

public:
    RemapPPtrTransfer transfer;
};

namespace garbage_collect_detail
{
bool HasNoReferences(uint32_t typeIndex)
{
    return detail::AttributeMapContainer<HasNoReferencesAttribute>::s_Entry.Has(typeIndex);
}

// Marks the entry and reports whether it is to be queued.
bool Mark(int instanceID, GarbageCollectorState& state, uint32_t& outIndex)
{
    if (instanceID == 0)
        return false;
    auto found = state.unmarkedByID.find(instanceID);
    // An id missing from the map needs no work: its object was marked as a root before the map was
    // built, was dropped by the filter, or was not loaded at the start.
    if (found == state.unmarkedByID.end())
        return false;
    ObjectState& entry = state.objects[found->second];
    if (entry.IsMarked())
        return false;
    // The bit is set before the object's references are visited, so cycles end: with A and B
    // referring to each other, the visit of B finds A marked and queues nothing.
    entry.bits |= ObjectState::kMarkedBit;
    outIndex = found->second;
    // Types without references stay marked but skip the queue, as visiting them would find
    // nothing.
    return !HasNoReferences(entry.GetTypeIndex());
}

typedef std::chrono::steady_clock::time_point Moment;

Moment Now()
{
    return std::chrono::steady_clock::now();
}

double Milliseconds(Moment start, Moment end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Looked up once per collection. Except for component, these are compared by pointer, so a derived
// type does not match its base.
struct ExactTypes
{
    const Orrery::Type* gameObject = TypeOf<GameObject>();
    const Orrery::Type* transform = TypeOf<Transform>();
    const Orrery::Type* assetBundle = GetRuntimeTypeStorage(kRuntimeTypeDecl_AssetBundle);
    const Orrery::Type* component = TypeOf<Orrery::Component>();
    const Orrery::Type* monoBehaviour = GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoBehaviour);
};

void MarkGameObjectOf(const Orrery::Component& component, GarbageCollectorThreadState& state)
{
    component.MarkGameObjectAndComponentDependencies(state);
}

void MarkDependencies(GarbageCollectorThreadState& state, uint32_t index, const ExactTypes& types)
{
    const ObjectState& entry = state.collector->objects[index];
    Object* object = entry.object;
    const Orrery::Type* type = object->GetType();
    if (type == types.gameObject)
    {
        if (entry.IsPersistent())
            static_cast<GameObject*>(object)->MarkGameObjectAndComponentDependencies(state);
        return;
    }
    // Only the exact Transform type is walked by hand; a type derived from it takes the generic
    // path below. Marking both children and parent means that reaching one transform of a
    // persistent hierarchy reaches the rest.
    if (type == types.transform)
    {
        Transform* transform = static_cast<Transform*>(object);
        if (entry.IsPersistent())
            MarkGameObjectOf(*transform, state);
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            MarkObjectAsRoot(&transform->GetChild(i), state);
        MarkObjectAsRoot(transform->GetParent(), state);
        return;
    }
    if (entry.IsPersistent() && object->IsDerivedFrom(types.component))
        MarkGameObjectOf(*static_cast<Orrery::Component*>(object), state);
    object->VirtualRedirectTransfer(state.generic->transfer);
}

// Step 2: drops what is never collected and marks the scene roots. Returns
// false when the entry at index was removed (the last one moved in).
bool FilterEntry(GarbageCollectorState& state, uint32_t index, const ExactTypes& types)
{
    ObjectState& entry = state.objects[index];
    Object* object = entry.object;
    const Orrery::Type* type = object->GetType();
    bool remove = false;
    bool root = (entry.bits & ObjectState::kDontUnloadBit) != 0;
    // A persistent object stays a candidate unless it is an asset bundle. Among the others, game
    // objects, transforms and bundles leave the array and so can't be swept, and components become
    // roots. A behaviour of the exact MonoBehaviour type is a root only with a game object;
    // without one it must be reached or flagged to survive.
    if (entry.IsPersistent())
        remove = type == types.assetBundle;
    else if (type == types.gameObject || type == types.transform || type == types.assetBundle)
        remove = true;
    else if (type == types.monoBehaviour && types.monoBehaviour != nullptr)
        root = root || static_cast<Orrery::Component*>(object)->GetGameObjectPtr() != nullptr;
    else if (object->IsDerivedFrom(types.component))
        root = true;

    if (remove)
    {
        // Filling the gap with the last entry is harmless here, because only indices below the
        // current one have been queued so far.
        entry = state.objects.back();
        state.objects.pop_back();
        return false;
    }
    if (root)
    {
        entry.bits |= ObjectState::kMarkedBit;
        if (!HasNoReferences(entry.GetTypeIndex()))
            state.sharedPending.push_back(index);
    }
    return true;
}

// An explicit stack instead of recursion, so a long chain of references cannot exhaust the call
// stack. MarkDependencies pushes onto the same list while it is being emptied.
void DrainPrivate(GarbageCollectorThreadState& state, const ExactTypes& types)
{
    while (!state.privatePending.empty())
    {
        const uint32_t index = state.privatePending.back();
        state.privatePending.pop_back();
        MarkDependencies(state, index, types);
    }
}
} // namespace garbage_collect_detail

// The collector object receives *this during construction, when it only stores the reference and
// passes itself to its transfer.
GarbageCollectorThreadState::GarbageCollectorThreadState(GarbageCollectorState& state)
    : collector(&state), privatePending(kMemTempAlloc), processedSharedCount(0), markingSeconds(0.0),
      generic(ORRERY_NEW(GenericSlowGarbageCollector, kMemGarbageCollector)(*this))
{
}

GarbageCollectorThreadState::~GarbageCollectorThreadState()
{
    ORRERY_DELETE(generic, kMemGarbageCollector);
}

void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorState& state)
{
    uint32_t index = 0;
    if (garbage_collect_detail::Mark(instanceID, state, index))
        state.sharedPending.push_back(index);
}

void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorThreadState& state)
{
    uint32_t index = 0;
    if (garbage_collect_detail::Mark(instanceID, *state.collector, index))
        state.privatePending.push_back(index);
}

void MarkObjectAsRoot(Object* object, GarbageCollectorThreadState& state)
{
    if (object != nullptr)
        MarkInstanceIDAsRoot(object->GetInstanceID(), state);
}

void GarbageCollectSharedAssets(bool includeManagedReferences)
{
    using namespace garbage_collect_detail;
    const Moment start = Now();
    const ExactTypes types;
    GarbageCollectorState state(kMemTempAlloc);
    state.includeManagedReferences = includeManagedReferences;

    // 1. Every loaded object.
    const Object::IDToPointerMap& map = *Object::ms_IDToPointer;
    // The map is a reference to the live table, so its size changes with loads and deletions; this
    // count is what later sizes are compared with.
    state.loadedObjectCountAtStart = map.size();
    state.objects.reserve(map.size());
    for (const auto& pair : map)
    {
        Object* object = pair.second;
        // Type index and flags share one word, so the index is masked to its low 29 bits before
        // the flag bits are added.
        uint32_t bits = object->GetCachedTypeIndex() & ObjectState::kTypeIndexMask;
        if (object->IsPersistent())
            bits |= ObjectState::kPersistentBit;
        if ((object->GetHideFlags() & Object::kDontUnloadUnusedAsset) != 0)
            bits |= ObjectState::kDontUnloadBit;
        state.objects.push_back(ObjectState{object, bits});
    }
    // 2. Candidates and scene roots.
    state.sharedPending.reserve(state.objects.size());
    // A removal leaves i in place so that the entry moved in is examined too. With five entries
    // and entry 1 removed, entry 4 moves to index 1, the size drops to 4 and index 1 is filtered
    // again.
    for (uint32_t i = 0; i < state.objects.size();)
        i += FilterEntry(state, i, types) ? 1 : 0;
    const Moment filtered = Now();

    // 3. The id map of what is still unmarked.
    uint32_t buckets = 64;
    // Doubles until there are at least two buckets per entry: 100 entries go from 64 through 128
    // to 256. The upper limit keeps the 32-bit count from wrapping to 0 and looping forever.
    while (buckets < state.objects.size() * 2 && buckets < (1u << 30))
        buckets *= 2;
    state.unmarkedByID.grow(core::hash_map<int, uint32_t>::mask_for_bucket_count(buckets));
    for (uint32_t i = 0; i < state.objects.size(); ++i)
        if (!state.objects[i].IsMarked())
            state.unmarkedByID.insert(state.objects[i].object->GetInstanceID(), i);
    const Moment mapped = Now();

    // 4. The global managers. What pending bundle loads preload comes through
    // the asset bundles' root callback (step 7).
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        if (Object* manager = GetManagerPtrFromContext(slot))
            MarkInstanceIDAsRoot(manager->GetInstanceID(), state);

    // 5-7. The worker, then the registered roots.
    GarbageCollectorThreadState worker(state);
    worker.privatePending.reserve(state.sharedPending.size() + state.objects.size());
    // The shared list must be complete here, since an index appended later would not be handed
    // out. Callbacks therefore mark through the worker, which queues on its private list.
    state.sharedIndex.store(int32_t(state.sharedPending.size()), std::memory_order_relaxed);
    GlobalCallbacks::Get().garbageCollectSharedAssets.Invoke(worker);

    // 8. Marking.
    const Moment markStart = Now();
    // With three shared roots, next runs 2, 1, 0 and then -1, which ends the loop. The drain at -1
    // matters when the shared list is empty, as the callbacks may still have queued private work.
    for (;;)
    {
        // Relaxed: the countdown only hands out distinct indices; the entries
        // were written before any worker started.
        const int32_t next = state.sharedIndex.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (next < 0)
        {
            DrainPrivate(worker, types);
            break;
        }
        MarkDependencies(worker, state.sharedPending[next], types);
        ++worker.processedSharedCount;
        DrainPrivate(worker, types);
    }
    const Moment marked = Now();
    worker.markingSeconds += Milliseconds(markStart, marked) * 1e-3;

    // 10. Loads during the collection.
    if (map.size() != state.loadedObjectCountAtStart)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                    "crashes.");

    // 11. Sweep.
    dynamic_array<int> unused(kMemTempAlloc);
    // These ids are also in unused; the separate list lets the behaviours be notified before the
    // batch deletion starts.
    dynamic_array<int> behaviours(kMemTempAlloc);
    unused.reserve(state.objects.size());
    for (const ObjectState& entry : state.objects)
    {
        if (entry.IsMarked())
            continue;
        unused.push_back(entry.object->GetInstanceID());
        if (types.monoBehaviour != nullptr && entry.object->GetType() == types.monoBehaviour)
            behaviours.push_back(entry.object->GetInstanceID());
    }
    // Ids are kept instead of pointers because a notification may destroy another listed
    // behaviour; each id is looked up again just before its own call.
    for (int id : behaviours)
        if (Object::IDToPointer(id) != nullptr && gEngineInitializationServices.WillDestroyScriptableObject != nullptr)
            gEngineInitializationServices.WillDestroyScriptableObject(id);
    BatchDeleteObjectInternal(unused.data(), unused.size());
    const Moment end = Now();

    // 12.
    const size_t now = map.size();
    // The first number is the net drop in the table: 1000 objects at the start and 940 now print
    // 60.
    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                   int(state.loadedObjectCountAtStart) - int(now), int(now));
    printf_console("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
                   "DeleteObjects: %f ms)\n\n",
                   Milliseconds(start, end), Milliseconds(start, filtered), Milliseconds(filtered, mapped),
                   Milliseconds(mapped, marked), Milliseconds(marked, end));
}

// Objects, instance ids, the id-to-object map, destruction and event lists.
#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

Mutex gCreateObjectMutex;
ObjectDestroyedCallback* gDestroyedCallbackFunc = nullptr;
Object::IDToPointerMap* Object::ms_IDToPointer = nullptr;

namespace base_object_detail
{
constinit LowestInstanceIDCounter gLowestInstanceID;

ExecutionRestrictions g_ExecutionRestrictions = kNoRestriction;
IObjectPersistence* g_ObjectPersistence = nullptr;

// The label the id map and the type registry allocate under.
struct BaseObjectLabelHolder
{
    MemLabelId label;
};
BaseObjectLabelHolder* g_LabelHolder = nullptr;

MemLabelId GetBaseObjectLabel()
{
    return g_LabelHolder != nullptr ? g_LabelHolder->label : kMemBaseObject;
}

// Event entries come from a pool of fixed-size blocks, so subscribing allocates
// nothing per entry. Renderers and animators may invoke events off the main
// thread, and the pool itself is not synchronised, hence the lock.
struct EventEntryPool
{
    enum
    {
        kBlockSize = 32,
        kBubbleSize = 4096
    };
    static_assert(sizeof(EventEntry) <= kBlockSize, "event entries fit the pool's blocks");

    EventEntryPool() : pool(kMemManager, true, "EventManager", kBlockSize, kBubbleSize) {}

    EventEntry* Allocate()
    {
        Mutex::AutoLock lock(mutex);
        return static_cast<EventEntry*>(pool.Allocate());
    }
    void Deallocate(EventEntry* entry)
    {
        Mutex::AutoLock lock(mutex);
        pool.Deallocate(entry);
    }

    Mutex mutex;
    MemoryPool pool;
};

RuntimeStatic<EventEntryPool> g_EventManager(kMemManager, "Objects", "EventManager");

EventEntry* AllocateEventEntry()
{
    g_EventManager.EnsureInitialized();
    return g_EventManager->Allocate();
}

void RetainEventEntry(EventEntry* entry)
{
    // relaxed: the caller already holds a reference, so the entry cannot go away.
    std::atomic_ref<int32_t>(entry->referenceCount).fetch_add(1, std::memory_order_relaxed);
}

void ReleaseEventEntry(EventEntry* entry)
{
    // acq_rel: the last release must see every write made by earlier holders.
    if (std::atomic_ref<int32_t>(entry->referenceCount).fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        !g_EventManager.IsNull())
        g_EventManager->Deallocate(entry);
}

int32_t EventEntryReferenceCount(EventEntry* entry)
{
    // acquire: pairs with the release of a subscription removed by another callback.
    return std::atomic_ref<int32_t>(entry->referenceCount).load(std::memory_order_acquire);
}

// Enters an object under its id. An entry of the id that is known but empty is
// reused; a live object under the same id is a fault and is reported.
void InsertInIDMap(Object* object)
{
    Object::IDToPointerMap* map = Object::ms_IDToPointer;
    if (map == nullptr)
    {
        ErrorString("Objects cannot be registered before the object system is initialized");
        return;
    }
    std::pair<Object::IDToPointerMap::iterator, bool> result = map->insert(object->GetInstanceID(), object);
    if (result.second)
        return;
    if (result.first == map->end())
    {
        ErrorStringObject("The instance id map could not grow; the object is not findable by its id",
                          object->GetInstanceID());
        return;
    }
    if (result.first->second != nullptr && result.first->second != object)
        ErrorStringMsg("Instance id %d is already used by another object; the new object replaces it in the map",
                       object->GetInstanceID());
    result.first->second = object;
}

// Erases the id only while it still names this object.
void EraseFromIDMap(Object* object)
{
    Object::IDToPointerMap* map = Object::ms_IDToPointer;
    if (map == nullptr)
        return;
    Object::IDToPointerMap::iterator it = map->find(object->GetInstanceID());
    if (it != map->end() && it->second == object)
        map->erase(it);
}

void InitializeBaseObjects(void*)
{
    g_LabelHolder = ORRERY_NEW(BaseObjectLabelHolder, kMemBaseObject)();
    g_LabelHolder->label = kMemBaseObject;
    TypeManager::InitializeGlobalInstance();
    Object::StaticInitialize();
}

void CleanupBaseObjects(void*)
{
    Object::StaticDestroy();
    TypeManager::CleanupGlobalInstance();
    ORRERY_DELETE(g_LabelHolder, kMemBaseObject);
}

RegisterRuntimeInitializeAndCleanup s_BaseObjectInitialization(&InitializeBaseObjects, &CleanupBaseObjects,
                                                               kRuntimeInitializeOrderDefault);
} // namespace base_object_detail

IMPLEMENT_REGISTER_CLASS(Object)
IMPLEMENT_REGISTER_CLASS(EditorExtension)

ExecutionRestrictions GetExecutionRestrictions()
{
    return base_object_detail::g_ExecutionRestrictions;
}

ExecutionRestrictions SetExecutionRestrictions(ExecutionRestrictions restrictions)
{
    ExecutionRestrictions previous = base_object_detail::g_ExecutionRestrictions;
    base_object_detail::g_ExecutionRestrictions = restrictions;
    return previous;
}

IObjectPersistence* GetObjectPersistence()
{
    return base_object_detail::g_ObjectPersistence;
}

void SetObjectPersistence(IObjectPersistence* persistence)
{
    base_object_detail::g_ObjectPersistence = persistence;
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier)
{
    identifier = LocalSerializedObjectIdentifier();
    if (IObjectPersistence* persistence = GetObjectPersistence())
        persistence->InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
}

int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    IObjectPersistence* persistence = GetObjectPersistence();
    return persistence != nullptr ? persistence->LocalSerializedObjectIdentifierToInstanceID(identifier) : 0;
}

void LockObjectCreation()
{
    gCreateObjectMutex.Lock();
}

void UnlockObjectCreation()
{
    gCreateObjectMutex.Unlock();
}

int AllocateNextLowestInstanceID()
{
    return base_object_detail::gLowestInstanceID.Next();
}

Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags(kCachedTypeIndexMask | (uint32_t(label) & kMemLabelMask)), m_EventIndex(nullptr)
{
}

Object::~Object() {}

EditorExtension::~EditorExtension()
{
    ThreadedCleanup();
}

void Object::SetHideFlags(HideFlags flags)
{
    m_Flags = (m_Flags & ~(kHideFlagsValueMask << kHideFlagsShift)) |
              ((uint32_t(flags) & kHideFlagsValueMask) << kHideFlagsShift);
}

#define ORRERY_OBJECT_EMPTY_REDIRECT(Context, Type, ...)                                                               \
    void Object::VirtualRedirectTransfer(Type&) {}
ORRERY_TRANSFER_KINDS(ORRERY_OBJECT_EMPTY_REDIRECT, _)
#undef ORRERY_OBJECT_EMPTY_REDIRECT

size_t Object::GetOffsetOfInstanceIdMember()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(Object, m_InstanceID);
#pragma GCC diagnostic pop
}

void Object::CalculateCachedTypeIndex()
{
    uint32_t index = GetTypeVirtualInternal()->GetRuntimeTypeIndex();
    // A type that was never numbered keeps the "not computed" value instead of
    // passing for index 0 (Object).
    SetCachedTypeIndex(index < (kCachedTypeIndexMask >> kCachedTypeIndexShift)
                           ? index
                           : kCachedTypeIndexMask >> kCachedTypeIndexShift);
}

void Object::AllocateAndAssignInstanceID()
{
    Mutex::AutoLock lock(gCreateObjectMutex);
    AllocateAndAssignInstanceIDNoLock();
}

void Object::AllocateAndAssignInstanceIDNoLock()
{
    m_InstanceID = AllocateNextLowestInstanceID();
    CalculateCachedTypeIndex();
    base_object_detail::InsertInIDMap(this);
}

void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(gCreateObjectMutex);
    RegisterInstanceIDNoLock(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    if (object == nullptr)
        return;
    object->CalculateCachedTypeIndex();
    base_object_detail::InsertInIDMap(object);
}

Object* Object::Produce(const Orrery::Type* targetType, const Orrery::Type* produceType, int instanceID,
                        MemLabelId label, ObjectCreationMode mode)
{
    if (produceType == nullptr || produceType->GetFactory() == nullptr)
        return nullptr;
    Object* object = produceType->GetFactory()(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->CalculateCachedTypeIndex();
        if (mode == kCreateObjectDefaultNoLock)
            base_object_detail::InsertInIDMap(object);
        else if (mode == kCreateObjectDefault)
        {
            Mutex::AutoLock lock(gCreateObjectMutex);
            base_object_detail::InsertInIDMap(object);
        }
        // Loading thread: the persistent manager enters it on integration.
    }
    else if (mode == kCreateObjectDefaultNoLock)
        object->AllocateAndAssignInstanceIDNoLock();
    else
        object->AllocateAndAssignInstanceID();

    // A null target type asks for any object.
    if (targetType != nullptr && !object->IsDerivedFrom(targetType))
    {
        object->Reset();
        DestroySingleObject(object);
        return nullptr;
    }
    return object;
}

void Object::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    if (instanceIDs == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (IDToPointer(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

void Object::FindInstanceIDsOfType(const Orrery::Type* type, dynamic_array<int>& result, bool sorted)
{
    if (type == nullptr || ms_IDToPointer == nullptr)
        return;
    size_t first = result.size();
    for (IDToPointerMap::const_iterator it = ms_IDToPointer->begin(); it != ms_IDToPointer->end(); ++it)
    {
        if (it->second != nullptr && Orrery::Type::IsDerivedFromIndex(it->second->GetCachedTypeIndex(), type))
            result.push_back(it->first);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end(), CompareInstanceID);
}

void Object::FindObjectsOfType(const Orrery::Type* type, dynamic_array<Object*>& result, bool sorted)
{
    if (type == nullptr || ms_IDToPointer == nullptr)
        return;
    size_t first = result.size();
    for (IDToPointerMap::const_iterator it = ms_IDToPointer->begin(); it != ms_IDToPointer->end(); ++it)
    {
        if (it->second != nullptr && Orrery::Type::IsDerivedFromIndex(it->second->GetCachedTypeIndex(), type))
            result.push_back(it->second);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end(),
                  [](const Object* a, const Object* b)
                  { return CompareInstanceID(a->GetInstanceID(), b->GetInstanceID()); });
}

void Object::StaticInitialize()
{
    MemLabelId label = base_object_detail::GetBaseObjectLabel();
    if (ms_IDToPointer == nullptr)
    {
        ms_IDToPointer = ORRERY_NEW(IDToPointerMap, label)(label);
        // Large enough that loading a scene does not rehash.
        ms_IDToPointer->grow(IDToPointerMap::mask_for_bucket_count(65536));
    }
    RegisterRuntimeClass<kRuntimeTypeDecl_Object>();
}

void Object::StaticDestroy()
{
    ORRERY_DELETE(ms_IDToPointer, base_object_detail::GetBaseObjectLabel());
}

// Events.

void Object::AddEvent(EventEntry::Callback* callback, void* userData)
{
    EventEntry* entry = base_object_detail::AllocateEventEntry();
    if (entry == nullptr)
        return; // the pool reported why
    entry->userData = userData;
    entry->callback = callback;
    entry->referenceCount = 1;
    entry->next = m_EventIndex;
    m_EventIndex = entry;
}

void Object::RemoveEvent(EventEntry::Callback* callback, void* userData)
{
    EventEntry** link = &m_EventIndex;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            base_object_detail::ReleaseEventEntry(entry);
            return;
        }
        link = &entry->next;
    }
}

bool Object::HasEvent(EventEntry::Callback* callback, const void* userData) const
{
    for (const EventEntry* entry = m_EventIndex; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventCode)
{
    InvokeAndReleaseEvents(eventCode, false);
}

// Each entry gets an extra reference for the walk, and the walk runs over a
// copy of the list: a callback that unlinks a later entry (or this one) only
// drops the list's reference, so the entry stays valid, is skipped (count 1) and
// freed when the walk passes it. Walking the live list instead would lose the
// extra reference of an entry unlinked ahead of the walk.
void Object::InvokeAndReleaseEvents(int eventCode, bool clearList)
{
    if (m_EventIndex != nullptr)
    {
        dynamic_array<EventEntry*> snapshot(kMemTempAlloc);
        for (EventEntry* entry = m_EventIndex; entry != nullptr; entry = entry->next)
        {
            base_object_detail::RetainEventEntry(entry);
            snapshot.push_back(entry);
        }
        for (size_t i = 0; i < snapshot.size(); ++i)
        {
            EventEntry* entry = snapshot[i];
            if (base_object_detail::EventEntryReferenceCount(entry) > 1)
                entry->callback(entry->userData, this, eventCode);
            base_object_detail::ReleaseEventEntry(entry);
        }
    }
    if (clearList)
    {
        while (m_EventIndex != nullptr)
        {
            EventEntry* entry = m_EventIndex;
            m_EventIndex = entry->next;
            base_object_detail::ReleaseEventEntry(entry);
        }
    }
}

// Scripting wrapper.

ScriptingObjectPtr Object::GetCachedScriptingObject() const
{
    return m_CachedScriptingObject.Resolve();
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object != nullptr)
    {
        m_CachedScriptingObject.AcquireStrong(object);
        return;
    }
    if (!m_CachedScriptingObject.HasTarget())
        return;
    ScriptingObjectPtr wrapper = m_CachedScriptingObject.Resolve();
    Scripting::SetCachedPtrOnScriptingWrapper(wrapper, nullptr);
    m_CachedScriptingObject.ReleaseAndClear();
}

// Lookups.

bool IsObjectAvailable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    IObjectPersistence* persistence = GetObjectPersistence();
    return persistence != nullptr && persistence->IsObjectAvailable(instanceID);
}

Object* ReadObjectFromPersistentManager(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    IObjectPersistence* persistence = GetObjectPersistence();
    return persistence != nullptr ? persistence->ReadObject(instanceID, kAwakeFromLoadModeIgnored) : nullptr;
}

Object* PreallocateObjectFromPersistentManager(int instanceID, bool threaded)
{
    if (!threaded)
        return instanceID != 0 ? pptr_detail::ResolveInstanceID(instanceID) : nullptr;
    IObjectPersistence* persistence = GetObjectPersistence();
    return persistence != nullptr && instanceID != 0 ? persistence->PreallocateObjectThreaded(instanceID) : nullptr;
}

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded)
{
    if (!threaded)
        return instanceID != 0 ? pptr_detail::ResolveInstanceID(instanceID) : nullptr;
    Object* object;
    {
        Mutex::AutoLock lock(gCreateObjectMutex);
        object = Object::IDToPointer(instanceID);
    }
    if (object != nullptr)
        return object;
    IObjectPersistence* persistence = GetObjectPersistence();
    return persistence != nullptr ? persistence->GetPartiallyLoadedObject(instanceID) : nullptr;
}

// Destruction.

void delete_object_internal_step1(Object* object)
{
    if (object->m_EventIndex != nullptr)
        object->InvokeAndReleaseEvents(kWillDestroyEvent, true);
    base_object_detail::EraseFromIDMap(object);
    if (gDestroyedCallbackFunc != nullptr)
        gDestroyedCallbackFunc(object->m_InstanceID);
    object->MainThreadCleanup();
    object->m_InstanceID = 0;
    if (GetMonoManagerPtr() != nullptr && object->HasCachedScriptingObject())
        object->SetCachedScriptingObject(nullptr);
}

void delete_object_internal_step2(Object* object)
{
    MemLabelId label = object->GetMemoryLabel();
    // The allocation starts at the most derived object, which need not be where
    // its Object part is.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    free_alloc_internal(memory, label);
}

void delete_object_internal(Object* object)
{
    if (object == nullptr)
        return;
    delete_object_internal_step1(object);
    delete_object_internal_step2(object);
}

void UnloadObject(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(gCreateObjectMutex);
    delete_object_internal(object);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
    {
        if (IObjectPersistence* persistence = GetObjectPersistence())
            persistence->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    }
    Mutex::AutoLock lock(gCreateObjectMutex);
    delete_object_internal(object);
}

/*
 * Sorts objects into 18 buckets by type and awakens them bucket by bucket, lowest index first. Add
 * picks the bucket; then either the persistent manager's path sorts by instance id and checks
 * consistency before awakening, or the general path keeps the order of adding, except for script
 * behaviours. Both look each object up again by instance id, so objects not yet in the id map must
 * be registered first. While a batch awakens, the thread's transfer mark is suspended.
 */
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>

namespace awake_from_load_queue_detail
{
// A derived type does not match and goes on to the later rules.
bool IsExactly(const Orrery::Type* type, RuntimeTypeDeclaration decl)
{
    return type == GetRuntimeTypeStorage(decl);
}

bool DerivesFrom(const Orrery::Type* type, RuntimeTypeDeclaration decl)
{
    return type->IsDerivedFrom(GetRuntimeTypeStorage(decl));
}

// Ids are signed, so negative ones come first: -12 sorts before 4.
bool SortItemByInstanceID(const AwakeFromLoadQueue::Item& lhs, const AwakeFromLoadQueue::Item& rhs)
{
    return lhs.instanceID < rhs.instanceID;
}

struct OrderedBehaviour
{
    int executionOrder;
    AwakeFromLoadQueue::Item item;
};

// Ascending execution order; between equal orders the higher instance id first.
bool SortBehaviourItemByExecutionOrderAndReverseInstanceID(const OrderedBehaviour& lhs, const OrderedBehaviour& rhs)
{
    if (lhs.executionOrder != rhs.executionOrder)
        return lhs.executionOrder < rhs.executionOrder;
    // For example, order 0 with id 10, order -5 with id 3 and order 0 with id 12 sort to ids 3,
    // 12, 10.
    return lhs.item.instanceID > rhs.item.instanceID;
}

// The execution order is asked once per item, not once per comparison.
void SortBehaviourItems(AwakeFromLoadQueue::ItemArray& items)
{
    // Fewer than two items are already in order, so the queries and the temporary array are
    // skipped.
    if (items.size() < 2)
        return;
    ExecutionOrderManager& manager = GetExecutionOrderManager();
    dynamic_array<OrderedBehaviour> ordered(kMemTempAlloc);
    ordered.reserve(items.size());
    for (const AwakeFromLoadQueue::Item& item : items)
        ordered.push_back(OrderedBehaviour{manager.GetScriptExecutionOrder(item.instanceID, item.type), item});
    std::sort(ordered.begin(), ordered.end(), SortBehaviourItemByExecutionOrderAndReverseInstanceID);
    for (size_t i = 0; i < ordered.size(); ++i)
        items[i] = ordered[i].item;
}
} // namespace awake_from_load_queue_detail

ScopedDisableSerializationSafeCheck::ScopedDisableSerializationSafeCheck()
    : m_Saved(ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred())
{
    // With no mark set there is nothing to suspend. A nested scope therefore saves null and leaves
    // the restoring to the outer one.
    if (m_Saved != nullptr)
        ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(nullptr);
}

ScopedDisableSerializationSafeCheck::~ScopedDisableSerializationSafeCheck()
{
    if (m_Saved != nullptr)
        ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(m_Saved);
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label)
{
    // The member array's elements are default-constructed, so each is exchanged for an empty array
    // built with the label.
    for (ItemArray& items : m_ItemArrays)
    {
        ItemArray labelled(label);
        items.swap(labelled);
    }
}

void AwakeFromLoadQueue::Reserve(size_t n)
{
    // Starts at bucket 1, so managers get no reserved room and their array grows on demand.
    // Reserve(100) asks for room for 1700 items in all, so n should be modest.
    for (int i = kGameObjectQueue; i < kMaxQueues; ++i)
        m_ItemArrays[i].reserve(n);
}

int AwakeFromLoadQueue::DetermineQueueIndex(const Orrery::Type* type, const Object*)
{
    using namespace awake_from_load_queue_detail;

    // A custom bucket overrides the type rules. The range check lets 18, meaning none, fall
    // through and keeps the result a valid index into the bucket array.
    const int custom = GetExecutionOrderManager().GetCustomAwakeFromLoadQueueFor(type);
    if (custom >= 0 && custom < kMaxQueues)
        return custom;

    // Rules in test order. Rigidbody2D, CompositeCollider2D, Collider2D,
    // SortingGroup, Grid and Tilemap (buckets 9, 10, 12, 13, 16 and the 2D half
    // of 11) have no type in this program, so nothing can match them.
    if (DerivesFrom(type, kRuntimeTypeDecl_Transform))
        return kTransformQueue;
    // The exact rules from here to Canvas must stay ahead of the general Component rule, which
    // would otherwise claim whichever of these types derive from Component.
    if (IsExactly(type, kRuntimeTypeDecl_MonoBehaviour))
        return kMonoBehaviourQueue;
    if (IsExactly(type, kRuntimeTypeDecl_GameObject))
        return kGameObjectQueue;
    if (IsExactly(type, kRuntimeTypeDecl_TerrainData))
        return kTerrainDataQueue;
    if (IsExactly(type, kRuntimeTypeDecl_Animator))
        return kAnimatorQueue;
    if (IsExactly(type, kRuntimeTypeDecl_Rigidbody))
        return kRigidbodyQueue;
    if (IsExactly(type, kRuntimeTypeDecl_Canvas))
        return kCanvasQueue;
    if (DerivesFrom(type, kRuntimeTypeDecl_Component))
        return kComponentQueue;
    if (DerivesFrom(type, kRuntimeTypeDecl_GameManager))
        return kManagersQueue;
    if (IsExactly(type, kRuntimeTypeDecl_Material))
        return kMaterialQueue;
    if (IsExactly(type, kRuntimeTypeDecl_Shader))
        return kShaderQueue;
    if (DerivesFrom(type, kRuntimeTypeDecl_Texture))
        return kTextureQueue;
    // Whatever is left goes to bucket 7, after textures, shaders, materials and terrain data but
    // before components.
    return kAssetQueue;
}

void AwakeFromLoadQueue::Add(Object& object, const TypeTree*, bool, AwakeFromLoadMode)
{
    const Orrery::Type* type = object.GetType();
    // Id and type are copied so that awakening never needs the stored pointer, which may be stale
    // by then. Duplicates are not filtered: an object added twice is listed twice.
    m_ItemArrays[DetermineQueueIndex(type, &object)].push_back(Item{&object, object.GetInstanceID(), type});
}

void AwakeFromLoadQueue::Clear()
{
    for (ItemArray& items : m_ItemArrays)
        items.clear();
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const ItemArray& items : m_ItemArrays)
    {
        if (!items.empty())
            return false;
    }
    return true;
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    // Held across the whole loop because the NoLock call relies on the caller's lock. The stored
    // pointers are used here, so the objects must still be alive.
    LockObjectCreation();
    for (ItemArray& items : m_ItemArrays)
    {
        for (const Item& item : items)
            Object::RegisterInstanceIDNoLock(item.registerObjectPtr);
    }
    UnlockObjectCreation();
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad()
{
    // Each bucket finishes both its consistency pass and its awakening before the next one starts.
    for (int i = 0; i < kMaxQueues; ++i)
        PersistentManagerAwakeFromLoad(i, kDidLoadFromDisk);
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int queueIndex, AwakeFromLoadMode mode)
{
    ItemArray& items = m_ItemArrays[queueIndex];
    // Sorts the stored array in place, so the order of adding is lost for later readers of the
    // bucket.
    std::sort(items.begin(), items.end(), awake_from_load_queue_detail::SortItemByInstanceID);
    if (queueIndex == kGameObjectQueue)
    {
        // Only the game object bucket runs under this restriction. The previous value is put back,
        // not a default, so restrictions set by a caller survive.
        const ExecutionRestrictions previous = SetExecutionRestrictions(kWarnAboutMessageSending);
        InvokePersistentManagerAwake(items.data(), items.size(), mode);
        SetExecutionRestrictions(previous);
    }
    else
        InvokePersistentManagerAwake(items.data(), items.size(), mode);
}

void AwakeFromLoadQueue::InvokePersistentManagerAwake(Item* items, size_t count, AwakeFromLoadMode mode)
{
    ScopedDisableSerializationSafeCheck noSafeCheck;
    if (mode == kDidLoadFromDisk)
    {
        // Loaded game objects compute their active state afresh on first query.
        const Orrery::Type* gameObjectType = TypeOf<GameObject>();
        // A pass of its own, so every game object in the batch is reset before the first one
        // awakens. The stored type filters out other items without a lookup.
        for (size_t i = 0; i < count; ++i)
        {
            if (!items[i].type->IsDerivedFrom(gameObjectType))
                continue;
            if (GameObject* gameObject = PPtr<GameObject>(items[i].instanceID))
                gameObject->SetActiveCacheUnknownInternal();
        }
    }
    // Read values are brought into range before any of the bucket awakens on them:
    // a damaged file must not reach AwakeFromLoad unchecked.
    for (size_t i = 0; i < count; ++i)
    {
        if (Object* object = PPtr<Object>(items[i].instanceID))
            object->CheckConsistency();
    }
    // Looks each id up again, since awakening one item may destroy a later one; a null result is
    // skipped.
    for (size_t i = 0; i < count; ++i)
    {
        if (Object* object = PPtr<Object>(items[i].instanceID))
            object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode)
{
    // Same order as for a batch, but without the reset of a game object's cached active state.
    ScopedDisableSerializationSafeCheck noSafeCheck;
    object.CheckConsistency();
    object.AwakeFromLoad(mode);
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode)
{
    for (int i = 0; i < kMaxQueues; ++i)
    {
        ItemArray& items = m_ItemArrays[i];
        // Sorted just before use, so execution orders are asked after buckets 0 to 16 have
        // awakened.
        if (i == kMonoBehaviourQueue)
            awake_from_load_queue_detail::SortBehaviourItems(items);
        // The pointer and count are taken once per bucket, so nothing may be added to that bucket
        // while it awakens.
        InvokeAwakeFromLoad(items.data(), items.size(), mode);
    }
}

void AwakeFromLoadQueue::InvokeAwakeFromLoad(Item* items, size_t count, AwakeFromLoadMode mode)
{
    ScopedDisableSerializationSafeCheck noSafeCheck;
    // Resolved afresh: an earlier awakening may have destroyed a later item.
    for (size_t i = 0; i < count; ++i)
    {
        if (Object* object = PPtr<Object>(items[i].instanceID))
            object->AwakeFromLoad(mode);
    }
}

Object* AwakeFromLoadQueue::GetManagerFromQueue(const Orrery::Type* type) const
{
    // Scans bucket 0 in its current order: the order of adding, or ascending id once the
    // persistent manager's path has sorted it. Items whose object is gone are skipped, and a
    // manager placed in a custom bucket is not found.
    for (const Item& item : m_ItemArrays[kManagersQueue])
    {
        Object* object = PPtr<Object>(item.instanceID);
        if (object != nullptr && object->IsDerivedFrom(type))
            return object;
    }
    return nullptr;
}

#pragma once
// Objects that come into being together (a loaded scene, the integrated
// activation queue, a cloned hierarchy, an activated game object tree) are
// awakened in an order that lets each rely on what it depends on: managers,
// game objects, transforms, assets, components, script behaviours last.
//
//   AwakeFromLoadQueue queue(kMemTempAlloc);
//   queue.Add(*gameObject);
//   queue.Add(*transform);
//   queue.RegisterObjectInstanceIDs();         // objects read on the loading thread
//   queue.PersistentManagerAwakeFromLoad();    // every bucket by instance id, mode 3,
//                                              // consistency pass before the awake
//
//   queue.AwakeFromLoad(kActivateAwakeFromLoad);  // activation and cloning: behaviours
//                                                 // by script execution order
//
// A queue is filled, used once and cleared or destroyed; it owns its arrays, never
// the objects. Main thread only, except that the persistent manager fills one
// while it holds its integration mutex.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class MonoBehaviour;
class TypeTree;

class AwakeFromLoadQueue
{
public:
    // Buckets in awake order.
    enum QueueIndex
    {
        kManagersQueue = 0,
        kGameObjectQueue = 1,
        kTransformQueue = 2,
        kTextureQueue = 3,
        kShaderQueue = 4,
        kMaterialQueue = 5,
        kTerrainDataQueue = 6,
        kAssetQueue = 7,
        kCanvasQueue = 8,
        kGridQueue = 9,
        kTilemapQueue = 10,
        kRigidbodyQueue = 11,
        kCompositeCollider2DQueue = 12,
        kCollider2DQueue = 13,
        kComponentQueue = 14,
        kAnimatorQueue = 15,
        kSortingGroupQueue = 16,
        kMonoBehaviourQueue = 17,
        kMaxQueues = 18
    };

    struct Item
    {
        Object* registerObjectPtr; // as given to Add; used only to enter the id map
        int32_t instanceID;
        const Orrery::Type* type;
    };
    typedef dynamic_array<Item> ItemArray;

    explicit AwakeFromLoadQueue(MemLabelId label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    // Room for n items in each of buckets 1 to 17.
    void Reserve(size_t n);
    // The last three arguments are accepted for the loaders' sake and not kept.
    void Add(Object& object, const TypeTree* oldType = nullptr, bool safeLoaded = false,
             AwakeFromLoadMode awakeOverride = kAwakeFromLoadModeIgnored);
    // Empties and frees every bucket.
    void Clear();
    bool IsEmpty() const;
    const ItemArray& GetItemArray(int queueIndex) const { return m_ItemArrays[queueIndex]; }

    // Enters every item's object into the id-to-object map under the
    // object-creation lock, taken once for the whole queue.
    void RegisterObjectInstanceIDs();

    // The persistent manager's discipline: buckets 0 to 17, each sorted by
    // ascending instance id, mode 3. The objects were read from files: each
    // bucket gets CheckConsistency first, then AwakeFromLoad (a single object too).
    void PersistentManagerAwakeFromLoad();
    void PersistentManagerAwakeFromLoad(int queueIndex, AwakeFromLoadMode mode);
    static void InvokePersistentManagerAwake(Item* items, size_t count, AwakeFromLoadMode mode);
    static void PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode);

    // The general discipline (activation, cloning): buckets in order, items in
    // the order added, except script behaviours by ascending execution order and,
    // between equal orders, the higher instance id first.
    void AwakeFromLoad(AwakeFromLoadMode mode);
    static void InvokeAwakeFromLoad(Item* items, size_t count, AwakeFromLoadMode mode);

    // The first manager of bucket 0 of type T (or derived), else null.
    template <class T> T* GetManagerFromQueue() const { return static_cast<T*>(GetManagerFromQueue(TypeOf<T>())); }
    Object* GetManagerFromQueue(const Orrery::Type* type) const;

    // The bucket of an object of the type: a custom bucket from the execution
    // order manager (18 = none), else the type table.
    static int DetermineQueueIndex(const Orrery::Type* type, const Object* object);

private:
    ItemArray m_ItemArrays[kMaxQueues];
};

// Suspends the thread's "behaviour being transferred" mark for a scope, so
// scripts awakened from inside a load may call the script interface.
class ScopedDisableSerializationSafeCheck
{
public:
    ScopedDisableSerializationSafeCheck();
    ~ScopedDisableSerializationSafeCheck();
    ScopedDisableSerializationSafeCheck(const ScopedDisableSerializationSafeCheck&) = delete;
    ScopedDisableSerializationSafeCheck& operator=(const ScopedDisableSerializationSafeCheck&) = delete;

private:
    MonoBehaviour* m_Saved;
};

#pragma once
// Object: the root of every engine object. An object has an instance id, one
// packed flag word, an event list and a handle on its scripting wrapper; the
// id-to-object map finds it by id.
//
//   Object* o = Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject,
//                               kCreateObjectDefault);        // id -12, -14, ... and in the map
//   Object* same = Object::IDToPointer(o->GetInstanceID());
//   if (o->Is<Orrery::Component>()) ...                       // range test on the cached type index
//   o->AddEvent(&OnEvent, userData);                          // code 2 arrives before destruction
//   DestroySingleObject(o);                                   // id resolves to null afterwards
//
// Declaring a class (see ObjectTransfer.h for serialization):
//
//   class GameObject : public EditorExtension
//   {
//       DECLARE_RUNTIME_CLASS(GameObject, EditorExtension)   // name as in RuntimeTypes.def
//   public:
//       GameObject(MemLabelId label, ObjectCreationMode mode);
//       static void InitializeClass();                       // optional type callbacks, picked
//       static void CleanupClass();                          // up by IMPLEMENT_REGISTER_CLASS
//   };
//   // GameObject.cpp, at global scope:
//   IMPLEMENT_REGISTER_CLASS(GameObject)
//
// Constructors may run on the loading thread (mode 1); they must not touch
// other objects or global structures.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class Mutex;

// Why AwakeFromLoad is called; tested as a bit set.
enum AwakeFromLoadMode : int32_t
{
    kDefaultAwakeFromLoad = 0, // no particular cause
    kDidLoadFromDisk = 3,      // loaded from a file and integrated
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,        // its game object became active
    kDefaultAwakeFromLoadInvalid = 16, // re-awakened after its values were written directly
    kAwakeFromLoadModeIgnored = -1     // what the persistent manager's reads pass
};

// Global restrictions that engine operations check (a main-thread global).
enum ExecutionRestrictions : uint32_t
{
    kNoRestriction = 0,
    // Immediate destruction of game objects and components is refused.
    kDisableImmediateDestruction = 1,
    // Message sending warns (set while loaded objects are awakened).
    kWarnAboutMessageSending = 4
};

ExecutionRestrictions GetExecutionRestrictions();
// Replaces the set and returns the previous one.
ExecutionRestrictions SetExecutionRestrictions(ExecutionRestrictions restrictions);

// Adds restrictions for a scope and restores the previous set at its end.
class AutoExecutionRestriction
{
public:
    explicit AutoExecutionRestriction(ExecutionRestrictions add)
        : m_Previous(SetExecutionRestrictions(ExecutionRestrictions(GetExecutionRestrictions() | add)))
    {
    }
    ~AutoExecutionRestriction() { SetExecutionRestrictions(m_Previous); }
    AutoExecutionRestriction(const AutoExecutionRestriction&) = delete;
    AutoExecutionRestriction& operator=(const AutoExecutionRestriction&) = delete;

private:
    ExecutionRestrictions m_Previous;
};

// Event codes of Object::InvokeEvent.
enum ObjectEventCode : int32_t
{
    kBecameVisibleEvent = 0,
    kBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
    kAnimatorClearedEvent = 3
};

// A subscription; blocks come from a fixed-size pool.
struct EventEntry
{
    typedef void Callback(void* userData, void* sender, int eventCode);

    void* userData;
    EventEntry* next;
    Callback* callback;
    int32_t referenceCount; // changed atomically, see BaseObject.cpp
};

// Type record of a class; the class name must be a line of RuntimeTypes.def and
// BaseName that line's base. Leaves the class body in `private:`.
#define DECLARE_RUNTIME_CLASS(ClassName, BaseName)                                                                     \
public:                                                                                                                \
    typedef ClassName ThisType;                                                                                        \
    typedef BaseName Super;                                                                                            \
    static constexpr RuntimeTypeDeclaration kRuntimeTypeDeclaration = kRuntimeTypeDecl_##ClassName;                    \
    static_assert(kRuntimeTypeDeclarations[kRuntimeTypeDecl_##ClassName].base == BaseName::kRuntimeTypeDeclaration,    \
                  "the base class differs from the base in RuntimeTypes.def");                                         \
    static const Orrery::Type* GetTypeStatic()                                                                         \
    {                                                                                                                  \
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_##ClassName);                                                    \
    }                                                                                                                  \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return kRuntimeTypeDeclarations[kRuntimeTypeDecl_##ClassName].name;                                            \
    }                                                                                                                  \
    const Orrery::Type* GetTypeVirtualInternal() const override                                                        \
    {                                                                                                                  \
        return GetTypeStatic();                                                                                        \
    }                                                                                                                  \
                                                                                                                       \
private:

class Object
{
public:
    typedef Object ThisType;
    static constexpr RuntimeTypeDeclaration kRuntimeTypeDeclaration = kRuntimeTypeDecl_Object;
    static const Orrery::Type* GetTypeStatic() { return GetRuntimeTypeStorage(kRuntimeTypeDecl_Object); }
    static const char* GetTypeString() { return "Object"; }

    // The script API's hide flags (7 bits).
    enum HideFlags : uint32_t
    {
        kHideFlagsNone = 0,
        kHideInHierarchy = 1,
        kHideInInspector = 2,
        kDontSaveInEditor = 4,
        kNotEditable = 8,
        kDontSaveInBuild = 16,
        kDontUnloadUnusedAsset = 32,
        kDontSave = 52,
        kHideAndDontSave = 61 // also marks a component that failed to load
    };

    // Ids are handed out in runs (run-time ids count down by 2, persistent ones up), so
    // the id itself spreads them best: a run fills neighbouring buckets without a
    // collision and its lookups share cache lines, where a mixing hash scatters 100,000
    // objects over every line of the table. Ids a multiple of the bucket count apart
    // share a bucket and are probed past.
    struct InstanceIDHash
    {
        uint32_t operator()(int instanceID) const { return static_cast<uint32_t>(instanceID) << 1; }
    };
    typedef core::hash_map<int, Object*, InstanceIDHash> IDToPointerMap;

    Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations, in virtual-table order.
    virtual ~Object();
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SmartReset() {}
    virtual bool IsAScriptedObject() { return false; }
    virtual const Orrery::Type* GetTypeVirtualInternal() const { return GetTypeStatic(); }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return false; }
    virtual void SetHideFlags(HideFlags flags);
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual bool GetNeedsPerObjectTypeTree() const { return false; }
    // An Object has no serialized fields of its own: its entry points do nothing.
    ORRERY_TRANSFER_KINDS(ORRERY_TRANSFER_REDIRECT_VIRTUAL, _)

    // No fields; derived classes call it first from their own Transfer.
    template <class TransferFunction> void Transfer(TransferFunction&) {}

    // Identity.
    int GetInstanceID() const { return m_InstanceID; }
    static size_t GetOffsetOfInstanceIdMember();

    const Orrery::Type* GetType() const { return GetTypeVirtualInternal(); }
    bool IsDerivedFrom(const Orrery::Type* type) const
    {
        return Orrery::Type::IsDerivedFromIndex(GetCachedTypeIndex(), type);
    }
    template <class T> bool Is() const { return IsDerivedFrom(TypeOf<T>()); }
    const char* GetClassName() const { return GetType()->GetName(); }

    // Flag word fields.
    MemLabelId GetMemoryLabel() const { return MemLabelId(m_Flags & kMemLabelMask); }
    bool GetTemporaryFlags() const { return (m_Flags & kTemporaryFlagBit) != 0; }
    void SetTemporaryFlags(bool value) { SetFlagBits(kTemporaryFlagBit, value); }
    HideFlags GetHideFlags() const { return HideFlags((m_Flags >> kHideFlagsShift) & kHideFlagsValueMask); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool value) { SetFlagBits(kPersistentBit, value); }
    // 2047 until the object received its instance id.
    uint32_t GetCachedTypeIndex() const { return m_Flags >> kCachedTypeIndexShift; }
    void CalculateCachedTypeIndex();

    // Creation. Produce returns null when the produce type is missing or
    // abstract, its factory fails, or the object is not of the target type.
    static Object* Produce(const Orrery::Type* targetType, const Orrery::Type* produceType, int instanceID,
                           MemLabelId label, ObjectCreationMode mode);
    template <class T>
    static T* Produce(int instanceID = 0, MemLabelId label = kMemBaseObject,
                      ObjectCreationMode mode = kCreateObjectDefault)
    {
        return static_cast<T*>(Produce(TypeOf<T>(), TypeOf<T>(), instanceID, label, mode));
    }

    // For objects constructed directly: the next run-time id, the cached type
    // index and the map entry (the NoLock form for callers holding the lock).
    void AllocateAndAssignInstanceID();
    void AllocateAndAssignInstanceIDNoLock();
    // Enter an object whose id is already set (objects created in mode 1).
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    // Used by the persistent manager before integration; the map is left alone.
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    // Lookup. The map is read without the lock: main thread only. Inline: it
    // sits on every reference resolution.
    static Object* IDToPointer(int instanceID)
    {
        const IDToPointerMap* map = ms_IDToPointer;
        if (map == nullptr)
            return nullptr;
        IDToPointerMap::const_iterator it = map->find(instanceID);
        return it != map->end() ? it->second : nullptr;
    }
    static IDToPointerMap* ms_IDToPointer;

    // Sets to 0 every id of the array that has an object in memory.
    static void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    // Append every mapped object of the type (or derived); sorted by id on request.
    static void FindInstanceIDsOfType(const Orrery::Type* type, dynamic_array<int>& result, bool sorted = false);
    static void FindObjectsOfType(const Orrery::Type* type, dynamic_array<Object*>& result, bool sorted = false);

    // Events: a subscription is the (callback, user data) pair.
    void AddEvent(EventEntry::Callback* callback, void* userData);
    void RemoveEvent(EventEntry::Callback* callback, void* userData);
    bool HasEvent(EventEntry::Callback* callback, const void* userData) const;
    void InvokeEvent(int eventCode);

    // Scripting wrapper.
    ScriptingObjectPtr GetCachedScriptingObject() const;
    bool HasCachedScriptingObject() const { return m_CachedScriptingObject.HasTarget(); }
    const ScriptingGCHandle& GetCachedScriptingObjectHandle() const { return m_CachedScriptingObject; }

    // Start-up and shut-down of the id map and the Object type.
    static void StaticInitialize();
    static void StaticDestroy();

private:
    enum : uint32_t
    {
        kMemLabelMask = 0xFFFu,
        kTemporaryFlagBit = 1u << 12,
        kHideFlagsShift = 13,
        kHideFlagsValueMask = 0x7Fu,
        kPersistentBit = 1u << 20,
        kCachedTypeIndexShift = 21,
        kCachedTypeIndexMask = 0xFFE00000u
    };

    void SetFlagBits(uint32_t bits, bool value) { m_Flags = value ? (m_Flags | bits) : (m_Flags & ~bits); }
    void SetCachedTypeIndex(uint32_t index)
    {
        m_Flags = (m_Flags & ~kCachedTypeIndexMask) | (index << kCachedTypeIndexShift);
    }
    void InvokeAndReleaseEvents(int eventCode, bool clearList);

    friend void delete_object_internal_step1(Object* object);
    friend void delete_object_internal_step2(Object* object);
    friend void UnloadObject(Object* object);

    int m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    ScriptingGCHandle m_CachedScriptingObject;
};

// The base of every concrete engine class; no fields of its own.
class EditorExtension : public Object
{
    DECLARE_RUNTIME_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~EditorExtension() override;

protected:
    // Clean-up that may run on any thread; each class's destructor runs its own.
    void ThreadedCleanup() {}
};

// The object-creation lock: recursive; guards id assignment and every change of
// the id map. Taken in order after the persistent manager's locks.
extern Mutex gCreateObjectMutex;
void LockObjectCreation();
void UnlockObjectCreation();

// Called with the id of every destroyed object; null when unset.
typedef void ObjectDestroyedCallback(int instanceID);
extern ObjectDestroyedCallback* gDestroyedCallbackFunc;

// The counter of run-time ids: starts at -10 and hands out -12, -14, ... from any
// thread; ids are never reused while it lives. The program has one.
class LowestInstanceIDCounter
{
public:
    constexpr LowestInstanceIDCounter() : m_Lowest(-10) {}
    LowestInstanceIDCounter(const LowestInstanceIDCounter&) = delete;
    LowestInstanceIDCounter& operator=(const LowestInstanceIDCounter&) = delete;

    // The low 32 bits of the lowered counter.
    int Next()
    {
        // relaxed: only uniqueness matters, and the add returns this caller's own value.
        int64_t id = m_Lowest.fetch_add(-2, std::memory_order_relaxed) - 2;
        return int(uint32_t(uint64_t(id)));
    }

private:
    std::atomic<int64_t> m_Lowest;
};

// The next run-time id (-12, -14, ...) without creating an object.
int AllocateNextLowestInstanceID();

// Lookups that may fall back on the persistent manager (ObjectPersistence.h).
bool IsObjectAvailable(int instanceID);
Object* ReadObjectFromPersistentManager(int instanceID);
Object* PreallocateObjectFromPersistentManager(int instanceID, bool threaded);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded);

// Destruction. Null is ignored. The memory is freed under the label the object
// was constructed with, so objects are made by Produce or allocated under that label.
void DestroySingleObject(Object* object);
// As DestroySingleObject, but the persistent manager keeps the id's file mapping.
void UnloadObject(Object* object);
// For callers that hold the object-creation lock: no lock, no persistent-manager step.
void delete_object_internal(Object* object);
void delete_object_internal_step1(Object* object);
void delete_object_internal_step2(Object* object);

// Signed ascending order of instance ids.
inline bool CompareInstanceID(int lhs, int rhs)
{
    return lhs < rhs;
}

// The factory of a class: abstract classes produce nothing.
template <class T, bool kIsAbstract> struct ProduceHelper
{
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = malloc_internal(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label,
                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(label, mode);
    }
};
template <class T> struct ProduceHelper<T, true>
{
    static Object* Produce(MemLabelId, ObjectCreationMode) { return nullptr; }
};

namespace register_class_detail
{
// A class's own static callback, or null when it has none or only inherits its base's.
#define ORRERY_OWN_STATIC_CALLBACK(Name)                                                                               \
    template <class T> TypeCallback* Own##Name()                                                                       \
    {                                                                                                                  \
        if constexpr (requires { &T::Name; })                                                                          \
        {                                                                                                              \
            TypeCallback* own = &T::Name;                                                                              \
            if constexpr (requires { &T::Super::Name; })                                                               \
            {                                                                                                          \
                if (own == static_cast<TypeCallback*>(&T::Super::Name))                                                \
                    return nullptr;                                                                                    \
            }                                                                                                          \
            return own;                                                                                                \
        }                                                                                                              \
        return nullptr;                                                                                                \
    }
ORRERY_OWN_STATIC_CALLBACK(InitializeClass)
ORRERY_OWN_STATIC_CALLBACK(PostInitializeClass)
ORRERY_OWN_STATIC_CALLBACK(CleanupClass)
#undef ORRERY_OWN_STATIC_CALLBACK

template <class T> const ConstVariantRef* OwnAttributes(size_t& count)
{
    count = 0;
    if constexpr (requires(size_t & n) { T::GetTypeAttributes(n); })
    {
        const ConstVariantRef* own = T::GetTypeAttributes(count);
        if constexpr (requires(size_t & n) { T::Super::GetTypeAttributes(n); })
        {
            size_t baseCount = 0;
            if (own == T::Super::GetTypeAttributes(baseCount))
            {
                count = 0;
                return nullptr;
            }
        }
        return own;
    }
    return nullptr;
}

template <class T> TypeRegistrationDesc MakeTypeRegistrationDesc()
{
    constexpr const RuntimeTypeDeclarationInfo& info = kRuntimeTypeDeclarations[T::kRuntimeTypeDeclaration];
    constexpr bool kAbstract = (info.flags & kTypeFlagAbstract) != 0;
    static_assert(kAbstract || !std::is_abstract_v<T>, "a class with pure virtual operations must be abstract");

    TypeRegistrationDesc desc = {};
    desc.type = GetRuntimeTypeStorage(T::kRuntimeTypeDeclaration);
    desc.init.base = info.base == kRuntimeTypeDecl_None ? nullptr : GetRuntimeTypeStorage(info.base);
    desc.init.factory = &ProduceHelper < T, kAbstract || std::is_abstract_v < T >> ::Produce;
    desc.init.className = info.name;
    desc.init.classNamespace = info.nameSpace;
    desc.init.moduleName = info.module;
    desc.init.persistentTypeID = info.persistentTypeID;
    desc.init.size = int32_t(sizeof(T));
    desc.init.runtimeTypeIndex = Orrery::Type::kUndefinedRuntimeTypeIndex;
    desc.init.descendantCount = 0;
    desc.init.isAbstract = kAbstract;
    desc.init.isSealed = (info.flags & kTypeFlagSealed) != 0;
    desc.init.attributes = OwnAttributes<T>(desc.init.attributeCount);
    desc.initCallback = OwnInitializeClass<T>();
    desc.postInitCallback = OwnPostInitializeClass<T>();
    desc.cleanupCallback = OwnCleanupClass<T>();
    return desc;
}
} // namespace register_class_detail

void GlobalRegisterType(const TypeRegistrationDesc& desc);

// Completes a class's descriptor (factory, size, attributes, callbacks) and
// registers it.
template <class T> void RegisterClass()
{
    GlobalRegisterType(register_class_detail::MakeTypeRegistrationDesc<T>());
}

#define ORRERY_REGISTER_CLASS_CONCAT_INNER(a, b) a##b
#define ORRERY_REGISTER_CLASS_CONCAT(a, b) ORRERY_REGISTER_CLASS_CONCAT_INNER(a, b)

// In the class's .cpp, at global scope: the class's registration, called by
// RegisterAllClasses (see RuntimeTypes.def for stub lines).
#define IMPLEMENT_REGISTER_CLASS(ClassType)                                                                            \
    template <> void RegisterRuntimeClass<ClassType::kRuntimeTypeDeclaration>()                                        \
    {                                                                                                                  \
        RegisterClass<ClassType>();                                                                                    \
    }                                                                                                                  \
    static RuntimeClassRegistrationHook ORRERY_REGISTER_CLASS_CONCAT(s_RuntimeClassRegistrationHook, __COUNTER__)(     \
        ClassType::kRuntimeTypeDeclaration, &RegisterRuntimeClass<ClassType::kRuntimeTypeDeclaration>);

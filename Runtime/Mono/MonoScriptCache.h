#pragma once
// The per-class record shared by every behaviour and script asset of a script
// class: its kind, execution order and the table of its message methods, one
// slot per fixed callback name and one per engine message (message id + 29):
//
//   MonoScriptCache* cache = FindOrCreateMonoScriptCache(klass, 0, behaviour, 0);
//   cache->Retain();                                     // the caller's reference
//   ScriptingMethodPtr update = cache->methods[MonoScriptCache::kUpdate];
//   cache->Release();
//
// Callbacks are found by name once, when the cache is built, and every refused
// one is reported then. Built and used on the main thread; the reference count
// is atomic because script assets retain and release on the loading thread.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Object;
struct CachedSerializationData;

class MonoScriptCache
{
public:
    enum Slot
    {
        kUpdate = 0,
        kLateUpdate = 1,
        kFixedUpdate = 2,
        kAwake = 3,
        kInternalAwake = 4,
        kStart = 5,
        kMain = 6,
        kRenderObject = 7,
        kOnEnable = 8,
        kOnDisable = 9,
        kOnDisableInternal = 10,
        kCoroutineStart = 11,
        kCoroutineMain = 12,
        kRenderImageFilter = 13,
        kDrawGizmos = 14,
        kGUI = 15,
        kValidateProperties = 16,
        kSerializeNetView = 17,
        kNetworkInstantiate = 18,
        kOnDestroy = 19,
        kAudioFilterRead = 20,
        kDidApplyAnimationProperties = 21,
        kFixedSlotCount = 29
    };
    // Script kinds; negative values are the reasons a class cannot be used.
    enum ScriptKind
    {
        kBehaviourScript = 0,
        kScriptableObjectScript = 1,
        kScriptableObjectScript2 = 2,
        kNotInitialized = -1,
        kNotDerived = -2,
        kClassNotFound = -3,
        kAbstractClass = -4,
        kInterfaceClass = -5,
        kGenericClass = -6,
        kNoClass = -7
    };

    void Retain();
    void Release();
    int RefCount() const { return refCount.load(std::memory_order_relaxed); }

    // Relaxed is enough for increments; the decrement that frees uses acq_rel so
    // every use of the cache happens before it is freed.
    std::atomic<int32_t> refCount{1};
    ScriptingClassPtr klass = nullptr;
    std::vector<ScriptingMethodPtr> methods;
    int32_t scriptType = kNotInitialized;
    int64_t key = 0;
    uint8_t isStateMachineBehaviour = 0;
    uint8_t isSharedBetweenAnimators = 0;
    int32_t executionOrder = 0;
    // The class's script-field command queues, built on first use and published
    // once by compare-and-swap (Serialization/SerializationCommands.h); freed with the cache.
    std::atomic<CachedSerializationData*> serializationData{nullptr};
};

// The fixed slots' names (gMethodNames), the last entry empty.
extern const char* const gMethodNames[MonoScriptCache::kFixedSlotCount + 1];

typedef ScriptingMethodPtr (*ValidateMethodCallback)(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                     Object* context);
void RegisterValidateMethodCallback(int slot, ValidateMethodCallback callback, const char* name);
// Told of every cache built for a valid script class, after its methods were found
// (the animation module marks state machine behaviours); null removes it.
typedef void (*ScriptCacheCreatedCallback)(MonoScriptCache& cache, ScriptingClassPtr klass);
void SetScriptCacheCreatedCallback(ScriptCacheCreatedCallback callback);

MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, int initKind, Object* context, int executionOrder);
MonoScriptCache* FindOrCreateMonoScriptCache(ScriptingClassPtr klass, int initKind, Object* context,
                                             int executionOrder);
bool IsValidScriptType(int kind);
core::string FormatScriptTypeError(int kind, const char* className);
bool IsCoroutine(ScriptingMethodPtr method);
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                           int count, Object* context);

namespace Scripting
{
// The instance method of that name in the class or its bases, through the name cache.
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name);
void ClearMethodCache();
} // namespace Scripting

// The behaviour rules scripts declare with attributes, asked of AttributeHelperEngine.
class ManagedAttributeManager
{
public:
    static ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
    static ScriptingArrayPtr GetRequiredComponents(ScriptingClassPtr klass);
    static int GetDefaultExecutionOrder(ScriptingClassPtr klass);
};

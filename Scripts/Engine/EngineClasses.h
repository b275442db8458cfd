#pragma once
// The engine's script-facing classes, written on the managed runtime's toolkit.
// Game scripts derive from them:
//
//   class Spinner : public OrreryEngine::MonoBehaviour
//   {
//   public:
//       int32_t turns = 0;
//       void Update() { ++turns; }
//       corvid::IEnumerator* Blink() { co_yield OrreryEngine::NewWaitForSeconds(0.5f); }
//   };
//   CORVID_CLASS(image, Spinner, "", "Spinner").Parent<OrreryEngine::MonoBehaviour>()
//       .Field("turns", &Spinner::turns).Method<&Spinner::Update>("Update")
//       .Method<&Spinner::Blink>("Blink").Register();
//
//   RegisterEngineScriptAssemblies();   // before the runtime starts: "OrreryEngine.dll"
//                                       // (index 0) and "OrreryEngine.CoreModule.dll" (1)
//
// Members reach the engine only through the internal calls of
// EngineInternalCalls.def; no engine header is included here. Main thread.
#include "Scripts/Engine/EngineAssemblies.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Coroutine.h"
#include "corvid/Toolkit/Ptr.h"
#include "corvid/corvid.h"

#include <cstdint>

namespace OrreryEngine
{
class GameObject;
class Transform;
class Coroutine;

// The managed base of every engine object: its native object's address at 16.
class Object : public corvid::NativeWrapper
{
public:
    static int32_t s_OffsetOfInstanceID;

    int32_t GetInstanceID();
    corvid::IntPtr GetCachedPtr() { return m_CachedPtr; }
    corvid::String* get_name();
    void set_name(corvid::String* name);
    corvid::String* ToString();

    // Null, or a handle whose native object is gone, compares equal to null.
    static bool CompareBaseObjects(Object* x, Object* y);
    static bool IsNativeObjectAlive(Object* object) { return object && object->NativeWrapper::IsNativeObjectAlive(); }
    static bool op_Equality(Object* x, Object* y) { return CompareBaseObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareBaseObjects(x, y); }
    static bool op_Implicit(Object* object) { return !CompareBaseObjects(object, nullptr); }
    bool Equals(corvid::Object* other);

    static void Destroy(Object* object, float delay);
    static void DestroyNow(Object* object) { Destroy(object, 0.0f); }
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static Object* Instantiate(Object* source);
    static corvid::Array* FindObjectsOfType(corvid::ReflectionType* type);
    static Object* FindObjectOfType(corvid::ReflectionType* type);
};

class Component : public Object
{
public:
    GameObject* get_gameObject();
    Transform* get_transform();
    Component* GetComponent(corvid::ReflectionType* type);
};

class Transform : public Component
{
};

class Behaviour : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};

class MonoBehaviour : public Behaviour
{
public:
    void Invoke(corvid::String* methodName, float time);
    void InvokeRepeating(corvid::String* methodName, float time, float repeatRate);
    void CancelInvokeAll();
    void CancelInvoke(corvid::String* methodName);
    bool IsInvoking(corvid::String* methodName);
    Coroutine* StartCoroutine(corvid::IEnumerator* routine);
    void StopCoroutine(corvid::IEnumerator* routine);
    void StopCoroutineObject(Coroutine* routine);
    void StopAllCoroutines();
};

class ScriptableObject : public Object
{
public:
    void Construct();
    static ScriptableObject* CreateInstance(corvid::ReflectionType* type);
};

class GameObject : public Object
{
public:
    void Construct();
    void ConstructWithName(corvid::String* name);
    Transform* get_transform();
    int32_t get_layer();
    void set_layer(int32_t layer);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SendMessage(corvid::String* methodName, corvid::Object* value, int32_t options);
    Component* GetComponent(corvid::ReflectionType* type);
    Component* GetComponentInChildren(corvid::ReflectionType* type, bool includeInactive);
    Component* GetComponentInParent(corvid::ReflectionType* type);
    corvid::Array* GetComponentsInternal(corvid::ReflectionType* type, bool typed, bool recursive, bool includeInactive,
                                         bool towardsParents, corvid::Object* resultList);
    Component* AddComponent(corvid::ReflectionType* type);
    static GameObject* Find(corvid::String* name);
};

class YieldInstruction : public corvid::Object
{
};

// The handle StartCoroutine returns: the native record's address.
class Coroutine : public YieldInstruction
{
public:
    corvid::IntPtr m_Ptr;
};

class WaitForSeconds : public YieldInstruction
{
public:
    float m_Seconds = 0.0f;
    void Construct(float seconds) { m_Seconds = seconds; }
};
class WaitForFixedUpdate : public YieldInstruction
{
};
class WaitForEndOfFrame : public YieldInstruction
{
};

// A script-defined wait: the coroutine waiting on it resumes once keepWaiting is false.
class CustomYieldInstruction : public corvid::Object
{
public:
    bool MoveNext();
    corvid::Object* get_Current() { return nullptr; }
    void Reset() {}
};

class OrreryException : public corvid::Exception
{
};

// Attributes that native code reads through AttributeHelperEngine.
class RequireComponent : public corvid::Attribute
{
};
class DisallowMultipleComponent : public corvid::Attribute
{
};
class DefaultExecutionOrder : public corvid::Attribute
{
};
class ExecuteInEditMode : public corvid::Attribute
{
};
class SerializeField : public corvid::Attribute
{
};

// Managed entry points the engine calls by name.
class SetupCoroutine : public corvid::Object
{
public:
    static void InvokeMoveNext(corvid::IEnumerator* enumerator, corvid::IntPtr returnValueAddress);
    static corvid::Object* InvokeMember(corvid::Object* target, corvid::String* name, corvid::Object* argument);
};

class SendMouseEvents : public corvid::Object
{
public:
    static void DoSendMouseEvents(int32_t skipRTCameras) { (void)skipRTCameras; }
    static void SetMouseMoved() {}
};

class AttributeHelperEngine : public corvid::Object
{
public:
    static corvid::ReflectionType* GetParentTypeDisallowingMultipleInclusion(corvid::ReflectionType* type);
    static corvid::Array* GetRequiredComponents(corvid::ReflectionType* type);
    static bool CheckIsEditorScript(corvid::ReflectionType* type);
    static int32_t GetDefaultExecutionOrderFor(corvid::ReflectionType* type);
};

// Installs the engine's console writer (Scripts/Engine/Core).
class ClassLibraryInitializer : public corvid::Object
{
public:
    static void Init();
};

// A new yield instruction, for coroutines written in C++.
WaitForSeconds* NewWaitForSeconds(float seconds);
WaitForFixedUpdate* NewWaitForFixedUpdate();
WaitForEndOfFrame* NewWaitForEndOfFrame();
// typeof(T) of a registered class; null when it is not registered.
template <class T> corvid::ReflectionType* TypeOf()
{
    const corvid::Class* klass = corvid::ClassOf<T>::Get();
    return klass ? corvid_type_get_object(const_cast<corvid::Type*>(&klass->byValType)) : nullptr;
}
} // namespace OrreryEngine

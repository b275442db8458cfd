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
struct Vector3;
struct Quaternion;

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

    void set_hideFlags(int32_t flags);
    static void DontDestroyOnLoad(Object* object);
    // A plain null test (not the dead-object equality): ArgumentException.
    static void CheckNullArgument(corvid::Object* argument, const char* message);

    static void Destroy(Object* object, float delay);
    static void DestroyNow(Object* object) { Destroy(object, 0.0f); }
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static Object* Instantiate(Object* source);
    static Object* InstantiateAt(Object* source, Vector3 position, Quaternion rotation);
    static Object* InstantiateWithParent(Object* source, Transform* parent, bool instantiateInWorldSpace);
    static corvid::Array* FindObjectsOfType(corvid::ReflectionType* type);
    static Object* FindObjectOfType(corvid::ReflectionType* type);
};

class Component : public Object
{
public:
    GameObject* get_gameObject();
    Transform* get_transform();
    Component* GetComponent(corvid::ReflectionType* type);
    Component* GetComponentInChildren(corvid::ReflectionType* type, bool includeInactive);
    Component* GetComponentInParent(corvid::ReflectionType* type);
    void GetComponentFastPath(corvid::ReflectionType* type, corvid::IntPtr resultAddress);
    void GetComponents(corvid::ReflectionType* type, corvid::Object* resultList);
    // The fast lookup, for scripts written in C++: GetComponentOfType<Transform>().
    template <class T> T* GetComponentOfType();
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
    void ConstructWithComponents(corvid::String* name, corvid::Array* componentTypes);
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
    void GetComponentFastPath(corvid::ReflectionType* type, corvid::IntPtr resultAddress);
    template <class T> T* GetComponentOfType();
    static GameObject* Find(corvid::String* name);
    static corvid::Array* FindGameObjectsWithTag(corvid::String* tag);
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

// Script attributes. Their data is kept in the class metadata (set when a
// class is registered, for example with RequireComponent::On); an instance is
// made from it on demand (AttributeHelperEngine::GetCustomAttributeOfType).
class RequireComponent : public corvid::Attribute
{
public:
    corvid::ReflectionType* m_Type0 = nullptr;
    corvid::ReflectionType* m_Type1 = nullptr;
    corvid::ReflectionType* m_Type2 = nullptr;
    void Construct(corvid::ReflectionType* requiredComponent) { m_Type0 = requiredComponent; }
    void Construct2(corvid::ReflectionType* requiredComponent, corvid::ReflectionType* requiredComponent2)
    {
        m_Type0 = requiredComponent;
        m_Type1 = requiredComponent2;
    }
    static corvid::CustomAttribute On(const corvid::Class* type0, const corvid::Class* type1 = nullptr,
                                      const corvid::Class* type2 = nullptr);
    void FromRecord(const corvid::CustomAttribute& record);
};
class DisallowMultipleComponent : public corvid::Attribute
{
};
class DefaultExecutionOrder : public corvid::Attribute
{
public:
    int32_t m_Order = 0;
    void Construct(int32_t order) { m_Order = order; }
    int32_t get_order() { return m_Order; }
    void FromRecord(const corvid::CustomAttribute& record) { m_Order = int32_t(record.intValue); }
};
class ExecuteInEditMode : public corvid::Attribute
{
};
class AddComponentMenu : public corvid::Attribute
{
public:
    corvid::String* m_AddComponentMenu = nullptr;
    int32_t m_Ordering = 0;
    void Construct(corvid::String* menuName) { m_AddComponentMenu = menuName; }
    void Construct2(corvid::String* menuName, int32_t order)
    {
        m_AddComponentMenu = menuName;
        m_Ordering = order;
    }
    corvid::String* get_componentMenu() { return m_AddComponentMenu; }
    int32_t get_componentOrder() { return m_Ordering; }
    void FromRecord(const corvid::CustomAttribute& record);
};
class ImageEffectOpaque : public corvid::Attribute
{
};
class ImageEffectTransformsToLDR : public corvid::Attribute
{
};
class ImageEffectAfterScale : public corvid::Attribute
{
};
class SerializeField : public corvid::Attribute
{
};
class FormerlySerializedAsAttribute : public corvid::Attribute
{
public:
    corvid::String* m_oldName = nullptr;
    void Construct(corvid::String* oldName) { m_oldName = oldName; }
    corvid::String* get_oldName() { return m_oldName; }
    void FromRecord(const corvid::CustomAttribute& record);
};
class HideInInspector : public corvid::Attribute
{
};
class PropertyAttribute : public corvid::Attribute
{
};
class HeaderAttribute : public PropertyAttribute
{
public:
    corvid::String* header = nullptr;
    void Construct(corvid::String* text) { header = text; }
    void FromRecord(const corvid::CustomAttribute& record);
};
class RangeAttribute : public PropertyAttribute
{
public:
    float min = 0.0f;
    float max = 0.0f;
    void Construct(float minimum, float maximum)
    {
        min = minimum;
        max = maximum;
    }
    void FromRecord(const corvid::CustomAttribute& record)
    {
        min = record.floatValue;
        max = record.floatValue2;
    }
};
class SpaceAttribute : public PropertyAttribute
{
public:
    float height = 0.0f;
    void Construct() { height = 8.0f; }
    void Construct1(float value) { height = value; }
    // A record without a height is the parameterless form.
    void FromRecord(const corvid::CustomAttribute& record) { height = record.intValue ? record.floatValue : 8.0f; }
};
class SelectionBaseAttribute : public corvid::Attribute
{
};
class NativeClassAttribute : public corvid::Attribute
{
public:
    corvid::String* m_QualifiedNativeName = nullptr;
    void Construct(corvid::String* qualifiedCppName) { m_QualifiedNativeName = qualifiedCppName; }
    corvid::String* get_QualifiedNativeName() { return m_QualifiedNativeName; }
    void set_QualifiedNativeName(corvid::String* name) { m_QualifiedNativeName = name; }
    void FromRecord(const corvid::CustomAttribute& record);
};
class DefaultValueAttribute : public corvid::Attribute
{
public:
    corvid::Object* DefaultValue = nullptr;
    void Construct(corvid::String* value) { DefaultValue = corvid::ToObject(value); }
    corvid::Object* get_Value() { return DefaultValue; }
    bool Equals(corvid::Object* other);
    int32_t GetHashCode();
    void FromRecord(const corvid::CustomAttribute& record);
};
class ExcludeFromDocsAttribute : public corvid::Attribute
{
};

// Managed entry points the engine calls by name.
class SetupCoroutine : public corvid::Object
{
public:
    static void InvokeMoveNext(corvid::IEnumerator* enumerator, corvid::IntPtr returnValueAddress);
    static corvid::Object* InvokeMember(corvid::Object* target, corvid::String* name, corvid::Object* argument);
};

class AttributeHelperEngine : public corvid::Object
{
public:
    static corvid::ReflectionType* GetParentTypeDisallowingMultipleInclusion(corvid::ReflectionType* type);
    static corvid::Array* GetRequiredComponents(corvid::ReflectionType* type);
    static bool CheckIsEditorScript(corvid::ReflectionType* type);
    static int32_t GetDefaultExecutionOrderFor(corvid::ReflectionType* type);
    // The first attribute of class A on the type, inherited ones included, as
    // a new instance; null when there is none.
    template <class A> static A* GetCustomAttributeOfType(corvid::ReflectionType* type);
};

namespace engine_attributes_detail
{
// The first record of the attribute class on the class chain (parents included).
const corvid::CustomAttribute* FindInheritedAttribute(corvid::ReflectionType* type, const corvid::Class* attribute);
} // namespace engine_attributes_detail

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

// The fast component lookup: the binding writes into the slot just before the address.
corvid::Object* GetComponentFastPathOf(Object* self, corvid::ReflectionType* type, bool fromComponent);

template <class A> A* AttributeHelperEngine::GetCustomAttributeOfType(corvid::ReflectionType* type)
{
    const corvid::Class* klass = corvid::ClassOf<A>::Get();
    const corvid::CustomAttribute* record = engine_attributes_detail::FindInheritedAttribute(type, klass);
    if (!record)
        return nullptr;
    A* attribute = static_cast<A*>(corvid_object_new(const_cast<corvid::Class*>(klass)));
    if constexpr (requires(A & a) { a.FromRecord(*record); })
        if (attribute)
            attribute->FromRecord(*record);
    return attribute;
}

template <class T> T* Component::GetComponentOfType()
{
    return static_cast<T*>(GetComponentFastPathOf(this, TypeOf<T>(), true));
}
template <class T> T* GameObject::GetComponentOfType()
{
    return static_cast<T*>(GetComponentFastPathOf(this, TypeOf<T>(), false));
}
} // namespace OrreryEngine

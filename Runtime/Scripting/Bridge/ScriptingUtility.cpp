#include "Runtime/Scripting/Bridge/ScriptingUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>
#include <vector>

ScriptingObjectPtr scripting_orrery_engine_object_new(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr wrapper = scripting_object_new(klass);
    return wrapper ? Scripting::ConnectScriptingWrapperToObject(wrapper, object) : nullptr;
}

namespace Scripting
{
ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object)
{
    LockObjectCreation();
    ScriptingObjectPtr current = object->GetCachedScriptingObject();
    if (current)
    {
        UnlockObjectCreation();
        return current;
    }
    SetCachedPtrOnScriptingWrapper(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    UnlockObjectCreation();
    return wrapper;
}

ScriptingObjectPtr GetScriptingWrapperForInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ScriptingWrapperFor(PPtr<Object>(instanceID));
}

int GetInstanceIDFor(ScriptingObjectPtr wrapper)
{
    Object* object = GetCachedPtrFromScriptingWrapper(wrapper);
    return object ? object->GetInstanceID() : 0;
}

bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive())
        return false;
    if (GetExecutionRestrictions() & kWarnAboutMessageSending)
        DebugStringToFile("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, __FILE__,
                          __LINE__, kLogModeWarning);
    const int id = gameObject.GetInstanceID();
    bool called = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetType() != TypeOf<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (!behaviour.GetInstance())
            continue;
        ScriptingMethodPtr method = FindMethodCached(behaviour.GetClass(), methodName);
        if (!method)
            continue;
        behaviour.InvokeMethodOrCoroutineChecked(method, argument);
        called = true;
        if (Object::IDToPointer(id) == nullptr)
            return true;
    }
    return called;
}

bool DestroyObjectFromScriptingImmediate(Object* object, bool)
{
    if (!CheckAllowDestruction(object))
        return false;
    DestroyObjectHighLevel(object, false);
    return true;
}

void DisableBehaviours(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.Is<Behaviour>())
            component.SetEnabled(false);
    }
}

void DestroyObjectFromScripting(int instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = PPtr<Object>(instanceID);
    if (!object)
        return;
    if (!(delay > 0.0f))
    {
        if (object->Is<Behaviour>())
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (GameObject* gameObject = dynamic_pptr_cast<GameObject*>(object))
        {
            DisableBehaviours(*gameObject);
            if (Transform* transform = gameObject->QueryTransform())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableBehaviours(*child);
        }
    }
    object = PPtr<Object>(instanceID);
    if (object && CheckAllowDestruction(object))
        DestroyObjectDelayed(object, delay);
}

const Orrery::Type* GetTypeFromScriptingClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    for (ScriptingClassPtr current = klass; current && scripting_class_is_subclass_of(current, core.object);
         current = scripting_class_get_parent(current))
    {
        const char* name = scripting_class_get_name(current);
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(scripting_class_get_namespace(current), kEngineNameSpace) == 0)
            name = "MonoBehaviour";
        const Orrery::Type* type = Orrery::Type::FindTypeByName(name);
        if (!type)
            continue;
        const bool nativeIsBehaviour = type->IsDerivedFrom(TypeOf<MonoBehaviour>());
        const bool classIsScript = scripting_class_is_subclass_of(klass, core.monoBehaviour) ||
                                   scripting_class_is_subclass_of(klass, core.scriptableObject);
        if (nativeIsBehaviour == classIsScript)
            return type;
    }
    return nullptr;
}

ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingSystemTypeObjectPtr type, bool applyDefaults)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
        return nullptr;
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(klass, nullptr);
    if (applyDefaults)
    {
        behaviour->Reset();
        behaviour->SmartReset();
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    return behaviour->GetInstance();
}

void CreateEngineScriptableObject(ScriptingObjectPtr object)
{
    if (GetCachedPtrFromScriptingWrapper(object))
        return;
    ScriptingClassPtr klass = scripting_object_get_class(object);
    const char* nameSpace = scripting_class_get_namespace(klass);
    const char* name = scripting_class_get_name(klass);
    DebugStringToFile(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of "
                             "new %s.",
                             nameSpace, *nameSpace ? "." : "", name, name)
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeWarning);
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(klass, object);
    behaviour->Reset();
    behaviour->SmartReset();
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

ScriptingArrayPtr FindObjectsOfType(ScriptingSystemTypeObjectPtr type, int mode)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const Orrery::Type* nativeType = GetTypeFromScriptingClass(klass);
    if (!nativeType)
    {
        ErrorString(
            (core::string("FindAllObjectsOfType: The type has to be derived from OrreryEngine.Object. Type is ") +
             scripting_class_get_name(klass) + ".")
                .c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(nativeType, objects, true);
    std::vector<ScriptingObjectPtr> kept;
    for (Object* object : objects)
    {
        if (mode != 2 && (object->GetHideFlags() & 4))
            continue;
        if (mode == 1)
        {
            if (object->IsPersistent())
                continue;
            if (GameObject* gameObject = dynamic_pptr_cast<GameObject*>(object))
            {
                if (!gameObject->IsActive())
                    continue;
            }
            else if (Orrery::Component* component = dynamic_pptr_cast<Orrery::Component*>(object))
            {
                MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour*>(object);
                const bool dataAsset = behaviour && behaviour->GetScriptType() == 1;
                if (!dataAsset && (!component->GetGameObjectPtr() || !component->GetGameObject().IsActive()))
                    continue;
            }
        }
        ScriptingObjectPtr wrapper = ScriptingWrapperFor(object);
        if (wrapper && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass))
            kept.push_back(wrapper);
    }
    ScriptingArrayPtr array = scripting_array_new(klass, sizeof(void*), kept.size());
    for (size_t i = 0; array && i < kept.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, i, sizeof(void*))) = kept[i];
    return array;
}

namespace
{
struct SearchMatch
{
    int mode = 0; // 0 engine type, 1 script class, 2 interface
    const Orrery::Type* type = nullptr;
    ScriptingClassPtr klass = nullptr;
};

bool Matches(const SearchMatch& match, Orrery::Component& component)
{
    if (match.mode == 0)
        return component.Is<Orrery::Component>() && component.GetType()->IsDerivedFrom(match.type);
    if (match.mode == 1)
    {
        if (component.GetType() != TypeOf<MonoBehaviour>())
            return false;
        ScriptingClassPtr klass = static_cast<MonoBehaviour&>(component).GetClass();
        return klass && scripting_class_is_subclass_of(klass, match.klass);
    }
    ScriptingClassPtr klass = component.GetType() == TypeOf<MonoBehaviour>()
                                  ? static_cast<MonoBehaviour&>(component).GetClass()
                                  : TypeToScriptingType(component.GetType());
    return klass && scripting_class_is_subclass_of(klass, match.klass);
}

bool SearchObject(const SearchMatch& match, GameObject& gameObject, bool includeInactive, bool firstOnly,
                  std::vector<Orrery::Component*>& found)
{
    if (!includeInactive && !gameObject.IsActive())
        return false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (!Matches(match, component))
            continue;
        found.push_back(&component);
        if (firstOnly)
            return true;
    }
    return false;
}

bool SearchChildren(const SearchMatch& match, GameObject& gameObject, bool includeInactive, bool firstOnly,
                    std::vector<Orrery::Component*>& found)
{
    if (SearchObject(match, gameObject, true, firstOnly, found))
        return true;
    Transform* transform = gameObject.QueryTransform();
    for (int i = 0; transform && i < transform->GetChildrenCount(); ++i)
    {
        GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child && (child->IsSelfActive() || includeInactive) &&
            SearchChildren(match, *child, includeInactive, firstOnly, found))
            return true;
    }
    return false;
}
} // namespace

ScriptingObjectPtr GetComponentsOfTypeFromGameObject(const GetComponentsArgs& args)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(args.type);
    if (!klass)
        RaiseArgumentException("Type cannot be null.");
    SearchMatch match;
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (const Orrery::Type* type = manager ? manager->NativeTypeForScriptingClass(klass) : nullptr)
    {
        match.mode = 0;
        match.type = type;
    }
    else
    {
        match.mode = scripting_class_is_interface(klass) ? 2 : 1;
        match.klass = klass;
    }
    std::vector<Orrery::Component*> found;
    if (!args.recursive)
        SearchObject(match, *args.gameObject, true, args.firstOnly, found);
    else if (args.direction == 0)
        SearchChildren(match, *args.gameObject, args.includeInactive, args.firstOnly, found);
    else
        for (GameObject* current = args.gameObject; current;)
        {
            if (SearchObject(match, *current, args.includeInactive, args.firstOnly, found) && args.firstOnly)
                break;
            Transform* parent = current->QueryTransform() ? current->QueryTransform()->GetParent() : nullptr;
            current = parent ? parent->GetGameObjectPtr() : nullptr;
        }
    if (args.firstOnly)
        return found.empty() ? nullptr : ScriptingWrapperFor(found.front());
    ScriptingClassPtr elementClass = args.typedArray ? klass : GetCoreScriptingClasses().component;
    ScriptingArrayPtr array = scripting_array_new(elementClass, sizeof(void*), found.size());
    for (size_t i = 0; array && i < found.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, i, sizeof(void*))) =
            ScriptingWrapperFor(found[i]);
    return ToScriptingObject(array);
}
} // namespace Scripting

GameObject* MonoCreateGameObject(const char* name)
{
    return CreateGameObject(name ? name : "New Game Object", "Transform", nullptr);
}

ScriptingObjectPtr MonoAddComponentWithType(GameObject& gameObject, ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
    {
        DebugStringToFile("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kLogModeWarning,
                          gameObject.GetInstanceID());
        return nullptr;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    core::string message;
    Orrery::Component* added = nullptr;
    if (klass == core.monoBehaviour)
    {
        ErrorStringObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                          "MonoBehaviour and add it instead.",
                          gameObject.GetInstanceID());
        return nullptr;
    }
    if (scripting_class_is_subclass_of(klass, core.monoBehaviour))
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager && !manager->GetScriptManager().FindRuntimeScript(klass))
            CreateMonoScriptFromScriptingType(klass);
        added = AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, &message);
    }
    else
    {
        const Orrery::Type* nativeType = Orrery::Type::FindTypeByName(scripting_class_get_name(klass));
        if (!nativeType)
        {
            DebugStringToFile((core::string("AddComponent asking for \"") + scripting_class_get_name(klass) +
                               "\" which is not a Orrery engine type.")
                                  .c_str(),
                              0, __FILE__, __LINE__, kLogModeWarning, gameObject.GetInstanceID());
            return nullptr;
        }
        added = AddComponent(gameObject, nativeType, nullptr, &message);
    }
    if (added)
        return Scripting::ScriptingWrapperFor(added);
    if (!message.empty())
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, 4, gameObject.GetInstanceID());
    return nullptr;
}

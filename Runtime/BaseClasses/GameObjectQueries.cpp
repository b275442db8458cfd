/*
 * Answers read-only questions about game objects: which components they or their relatives carry,
 * which camera is the main one, where an object sits in the hierarchy and which index a tag name
 * has. The downward search runs through one recursive template whose filter picks the game objects
 * that contribute, while the upward walks follow parent transforms in a loop. Script matching and
 * the text for script behaviours both rely on the interface from GetGameObjectUtilityScripting.
 * Component searches hand out pointers they do not own, and a search without a match gives null or
 * leaves the result list as it was.
 */
#include "Runtime/BaseClasses/GameObjectQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

namespace game_object_queries_detail
{
// The built-in tag "MainCamera".
const uint16_t kMainCameraTag = 5;

void AppendComponentsOfType(GameObject& gameObject, const Orrery::Type* type, dynamic_array<Orrery::Component*>& result)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(type))
            result.push_back(&component);
    }
}

// The hierarchy walk shared by both collectors; the filter decides per game object.
template <class Filter>
void CollectInChildren(GameObject& gameObject, const Orrery::Type* type, dynamic_array<Orrery::Component*>& result,
                       const Filter& filter)
{
    // A game object the filter rejects only withholds its own components; the walk still goes on
    // to its children, and each of them is tested for itself.
    if (filter(gameObject))
        AppendComponentsOfType(gameObject, type, result);
    Transform* transform = gameObject.QueryTransform();
    if (transform == nullptr)
        return;
    // A child transform without a game object is skipped together with everything below it.
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            CollectInChildren(*child, type, result, filter);
}

GameObject* GameObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object);
    if (object->Is<Orrery::Component>())
        return static_cast<Orrery::Component*>(object)->GetGameObjectPtr();
    return nullptr;
}
} // namespace game_object_queries_detail

using namespace game_object_queries_detail;

Orrery::Component* GetComponentWithScript(GameObject& gameObject, const Orrery::Type* type, MonoScript* script)
{
    const Orrery::Type* behaviourType = GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoBehaviour);
    // Only an exact match with the script behaviour type brings the script into play; for any
    // other type, even one derived from it, script is ignored.
    if (type != behaviourType)
        return gameObject.QueryComponentByType(type);
    if (script == nullptr)
        return nullptr;
    IGameObjectUtilityScripting& scripting = GetGameObjectUtilityScripting();
    ScriptingClassPtr scriptClass = scripting.GetScriptClass(script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        // Behaviours whose handle resolves to no managed object are passed over before their class
        // is asked for.
        if (!component.IsDerivedFrom(behaviourType) || component.GetCachedScriptingObjectHandle().Resolve() == nullptr)
            continue;
        ScriptingClassPtr klass = scripting.GetBehaviourClass(&component);
        if (klass != nullptr && scripting.IsSubclassOf(klass, scriptClass))
            return &component;
    }
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const Orrery::Type* type,
                             dynamic_array<Orrery::Component*>& result)
{
    CollectInChildren(gameObject, type, result,
                      [includeInactive](GameObject& visited) { return includeInactive || visited.IsActive(); });
}

void GetComponentsInChildrenImpl(GameObject& gameObject, const Orrery::Type* type,
                                 dynamic_array<Orrery::Component*>& result)
{
    CollectInChildren(gameObject, type, result, [](GameObject&) { return true; });
}

Orrery::Component* FindAncestorComponentImpl(GameObject& gameObject, const Orrery::Type* type)
{
    // The loop has no step expression: the last statement of the body moves to the parent, and a
    // missing transform, parent or owning game object ends the search.
    for (GameObject* current = &gameObject; current != nullptr;)
    {
        if (Orrery::Component* found = current->QueryComponentByType(type))
            return found;
        Transform* transform = current->QueryTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

GameObject* FindMainCamera()
{
    GameObjectManager* manager = GameObjectManager::s_Instance;
    if (manager == nullptr)
        return nullptr;
    const Orrery::Type* cameraType = GetRuntimeTypeStorage(kRuntimeTypeDecl_Camera);
    for (ListNode<GameObject>& node : manager->m_TaggedNodes)
    {
        GameObject* gameObject = node.GetData();
        if (gameObject->GetTag() != kMainCameraTag)
            continue;
        Orrery::Component* camera = gameObject->QueryComponentByType(cameraType);
        // A tagged game object with no camera or a disabled one does not end the search; later
        // tagged ones still get their turn.
        if (camera != nullptr && camera->GetEnabled())
            return gameObject;
    }
    return nullptr;
}

core::string GetSceneHierarchyPath(Object* object)
{
    GameObject* gameObject = GameObjectOf(object);
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return core::string();
    // Holds borrowed name pointers, leaf first, so the names must stay unchanged until the path is
    // built below.
    dynamic_array<const char*> names(kMemTempAlloc);
    for (Transform* current = transform; current != nullptr; current = current->GetParent())
    {
        GameObject* owner = current->GetGameObjectPtr();
        names.push_back(owner != nullptr ? owner->GetName() : "");
    }
    core::string path;
    // Walks the list backwards to put the root first. With names {Leaf, Child, Root}, i is 2, 1, 0
    // in the body, which appends "Root/", "Child/" and "Leaf". The unsigned index is tested before
    // it is decremented, so the body never sees a wrapped value.
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += "/";
    }
    return path;
}

core::string GetSceneHierarchyPathDescriptive(Object* object)
{
    core::string path = GetSceneHierarchyPath(object);
    if (path.empty())
        return path;
    return Format("Scene hierarchy path \"%s\"", path.c_str());
}

core::string OrreryObjectToString(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    if (object->IsDerivedFrom(GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoBehaviour)))
    {
        IGameObjectUtilityScripting& scripting = GetGameObjectUtilityScripting();
        ScriptingClassPtr klass = scripting.GetBehaviourClass(static_cast<Orrery::Component*>(object));
        const char* nameSpace = klass != nullptr ? scripting.GetClassNamespace(klass) : nullptr;
        const char* className = klass != nullptr ? scripting.GetClassName(klass) : nullptr;
        core::string fullName;
        if (nameSpace != nullptr && nameSpace[0] != '\0')
        {
            fullName = nameSpace;
            fullName += ".";
        }
        // A behaviour without a class ends up with empty parentheses, as in "Door ()"; with
        // namespace Game and class Hinge the text is "Door (Game.Hinge)".
        fullName += className != nullptr ? className : "";
        return Format("%s (%s)", object->GetName(), fullName.c_str());
    }
    return Format("%s (OrreryEngine.%s)", object->GetName(), object->GetClassName());
}

// Writes failure on each call before anything else, so that pointer must not be null.
int ExtractTag(const char* name, TagLookupFailure* failure)
{
    *failure = kTagLookupFound;
    if (name == nullptr || name[0] == '\0')
    {
        *failure = kTagLookupNameEmpty;
        return -1;
    }
    TagManager* tags = GetTagManager();
    // A missing tag manager is reported like an unknown tag, since both give -1.
    const int tag = tags != nullptr ? tags->StringToTag(core::string(name)) : -1;
    if (tag == -1)
        *failure = kTagLookupNotDefined;
    return tag;
}

core::string TagLookupExceptionMessage(TagLookupFailure failure, const char* name)
{
    switch (failure)
    {
    case kTagLookupNameEmpty:
        return core::string("Tag: tag name is null or empty.");
    case kTagLookupNotDefined:
        return Format("Tag: %s is not defined.", name != nullptr ? name : "");
    default:
        return core::string();
    }
}

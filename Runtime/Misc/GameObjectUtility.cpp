/*
 * Adds components to game objects, destroys objects at once and delivers messages to the active
 * game objects. The calls made along the way (attaching, Reset, messages, AwakeFromLoad,
 * deactivation) can run code that destroys the very object being worked on. The functions
 * therefore take an object's instance id before such calls and look it up again afterwards,
 * instead of relying on the pointer. Destruction goes from DestroyObjectHighLevel, which does the
 * refusals and the deactivation, to DestroyGameObjectHierarchy, which frees a whole subtree. The
 * latter does none of those checks itself, so a direct caller has to have dealt with them.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace gameobject_utility_detail
{
// Callers may pass a null error pointer when they do not want the reason; the message is then
// dropped.
static void SetError(core::string* error, const char* text)
{
    if (error != nullptr)
        *error = text;
}

// Compares addresses without dereferencing the object, so it may be asked about a pointer that is
// already freed. The id has to be read while the object is known to exist; id 0 counts as not
// alive.
static bool IsAlive(const Object* object, int instanceID)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}

// The game objects of the subtree, the root first, in pre-order.
static void CollectHierarchy(GameObject& root, dynamic_array<GameObject*>& result)
{
    result.push_back(&root);
    // The array is also the work queue: children are appended while the loop advances, so the size
    // is read again on each pass. A root with children A and B, where A has a child C, gives root,
    // A, B, C. A parent therefore precedes its descendants, which the backward pass in
    // DestroyGameObjectHierarchy relies on. Starting at size() - 1 leaves earlier entries of the
    // array alone.
    for (size_t next = result.size() - 1; next < result.size(); ++next)
    {
        Transform* transform = result[next]->QueryTransform();
        // Without a Transform there are no children to follow, but the game object itself stays in
        // the result.
        if (transform == nullptr)
            continue;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                result.push_back(child);
    }
}

static bool IsInActivationWalk(const GameObject& gameObject)
{
    // One mask for the four walk states; a single set bit is enough to report a walk.
    const uint32_t walking = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
                             GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;
    return (gameObject.GetActivationState() & walking) != 0;
}

// The cast is valid because both callers have checked that the type derives from Component. A
// failed production comes back as null.
static Orrery::Component* ProduceComponent(const Orrery::Type* type)
{
    Object* object = Object::Produce(TypeOf<Orrery::Component>(), type, 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<Orrery::Component*>(object);
}
} // namespace gameobject_utility_detail

// The script class and script parameters are unnamed and have no influence here; the type alone
// decides what is produced.
Orrery::Component* AddComponentUnchecked(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr,
                                         MonoScript*, core::string* error)
{
    using namespace gameobject_utility_detail;
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<Orrery::Component>()))
    {
        SetError(error, Format("Can't add a %s because it is not a component.",
                               type != nullptr ? type->GetName() : "null type")
                            .c_str());
        return nullptr;
    }
    const bool isTransform = type->IsDerivedFrom(TypeOf<Transform>());
    Transform* existing = gameObject.QueryTransform();
    // Only the exact Transform type is refused when one exists. A class derived from it passes
    // this test and replaces the existing Transform further down.
    if (type == TypeOf<Transform>() && existing != nullptr)
    {
        SetError(error, Format("Can't add a %s component because one is already added.", type->GetName()).c_str());
        return nullptr;
    }

    Orrery::Component* component = ProduceComponent(type);
    if (component == nullptr)
    {
        SetError(error, Format("Can't add a %s component: it cannot be created.", type->GetName()).c_str());
        return nullptr;
    }
    // Read before attaching, since afterwards the component may no longer exist.
    const int componentID = component->GetInstanceID();

    if (isTransform && existing != nullptr)
        gameObject.ReplaceTransformComponentInternal(static_cast<Transform*>(component));
    else if (isTransform)
        gameObject.AddFirstTransformComponentInternal(static_cast<Transform*>(component));
    else
        gameObject.AddComponentInternal(component);
    // Attaching may have destroyed the component or left it without this game object as owner;
    // both count as failure.
    if (!IsAlive(component, componentID) || component->GetGameObjectPtr() != &gameObject)
    {
        SetError(error, Format("The %s component could not be added.", type->GetName()).c_str());
        // A component that nobody owns is destroyed here, as the caller gets null and could not
        // free it. One that ended up with another owner is left to that owner.
        if (IsAlive(component, componentID) && component->GetGameObjectPtr() == nullptr)
            DestroySingleObject(component);
        return nullptr;
    }

    // The order matters to receivers: they see the component after Reset but before AwakeFromLoad.
    component->Reset();
    MessageData data(component, TypeOf<Orrery::Component>());
    gameObject.SendMessageAny(kDidAddComponent, data);
    // A receiver may have destroyed the new component (or its game object).
    if (!IsAlive(component, componentID))
        return nullptr;
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // AwakeFromLoad can destroy the component too, so the caller gets null rather than a dangling
    // pointer.
    return IsAlive(component, componentID) ? component : nullptr;
}

// Differs from AddComponentUnchecked in that it sends no kDidAddComponent message, has no branch
// for an existing Transform and gives no reason to the caller. A bad type is logged, while a
// failed production returns null silently.
Orrery::Component* AddTransformComponentUnchecked(GameObject& gameObject, const Orrery::Type* type)
{
    using namespace gameobject_utility_detail;
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<Orrery::Component>()))
    {
        ErrorStringObject("Can't add a component of a type that is not a component.", gameObject.GetInstanceID());
        return nullptr;
    }
    Orrery::Component* component = ProduceComponent(type);
    if (component == nullptr)
        return nullptr;
    const int componentID = component->GetInstanceID();
    gameObject.AddComponentInternal(component);
    if (!IsAlive(component, componentID))
        return nullptr;
    if (component->GetGameObjectPtr() != &gameObject)
    {
        DestroySingleObject(component);
        return nullptr;
    }
    component->Reset();
    component->SmartReset();
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return IsAlive(component, componentID) ? component : nullptr;
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    using namespace gameobject_utility_detail;
    // Unlinks the root from a parent that survives, which would otherwise keep a child entry for a
    // freed Transform. Links inside the subtree need no such step, because both ends go.
    if (Transform* transform = gameObject.QueryTransform())
        if (transform->GetParent() != nullptr)
            transform->RemoveFromParent(Transform::kRemoveFromParentForDestruction);

    dynamic_array<GameObject*> hierarchy(kMemTempAlloc);
    CollectHierarchy(gameObject, hierarchy);
    // Ids, not pointers: clean-up code may destroy objects of the batch itself.
    dynamic_array<int> ids(kMemTempAlloc);
    for (GameObject* member : hierarchy)
        ids.push_back(member->GetInstanceID());

    // Deepest first: children go before the parents whose transforms own the storage.
    for (size_t i = ids.size(); i-- > 0;)
    {
        const int id = ids[i];
        GameObject* member = static_cast<GameObject*>(Object::IDToPointer(id));
        // Already destroyed by the clean-up of an earlier entry.
        if (member == nullptr)
            continue;
        GameObject::InvokeDestroyedCallback(member);
        // Last component first, so the Transform goes last; each pair leaves the
        // list before its component is freed, so the list never holds a freed one.
        GameObject::Container& components = member->GetComponentContainerInternal();
        // The container belongs to the member. If destroying a component takes the member with it,
        // the id check leaves the loop before the freed container is read again.
        while (!components.empty())
        {
            Orrery::Component* component = components.back().component;
            components.pop_back();
            DestroySingleObject(component);
            if (Object::IDToPointer(id) != member)
                break;
        }
        if (Object::IDToPointer(id) == member)
            DestroySingleObject(member);
    }
}

// The second parameter is ignored. Refusals also return 0, so the result does not tell a caller
// whether the object is gone.
int DestroyObjectHighLevel(Object* object, bool)
{
    using namespace gameobject_utility_detail;
    if (object == nullptr)
        return 0;
    // Tested before the kind of object is looked at, so the restriction covers assets and other
    // plain objects as well.
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger and contact, "
                          "animation event callbacks or OnValidate. You must use Destroy instead.",
                          object->GetInstanceID());
        return 0;
    }

    if (object->Is<GameObject>())
    {
        GameObject& gameObject = *static_cast<GameObject*>(object);
        if (gameObject.IsDestroying())
        {
            ErrorStringObject("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                              "OnDisable or OnDestroy.",
                              gameObject.GetInstanceID());
            return 0;
        }
        dynamic_array<GameObject*> hierarchy(kMemTempAlloc);
        // The whole subtree is inspected because a child can be in a walk while the root is not.
        CollectHierarchy(gameObject, hierarchy);
        // The walk still iterates these game objects' lists: freeing them now would pull
        // the lists from under it.
        for (GameObject* member : hierarchy)
        {
            if (IsInActivationWalk(*member))
            {
                ErrorStringObject("Destroying a game object while it is being activated or deactivated is not "
                                  "permitted. Use Destroy instead.",
                                  gameObject.GetInstanceID());
                return 0;
            }
        }

        const int instanceID = gameObject.GetInstanceID();
        gameObject.Deactivate(kWillDestroyGameObjectDeactivate);
        // Deactivation callbacks may have destroyed the game object; nothing is left to do then.
        if (!IsAlive(&gameObject, instanceID))
            return 0;
        // Callbacks may have added, moved or destroyed children, so the first list can hold stale
        // pointers and is rebuilt.
        hierarchy.clear();
        CollectHierarchy(gameObject, hierarchy);
        // Every member is told before the first one is freed.
        for (GameObject* member : hierarchy)
            member->WillDestroyGameObject();
        DestroyGameObjectHierarchy(gameObject);
        return 0;
    }

    if (!object->Is<Orrery::Component>())
    {
        DestroySingleObject(object);
        return 0;
    }

    Orrery::Component& component = *static_cast<Orrery::Component*>(object);
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        // A component without a game object has no owner list to leave and is freed without a
        // Deactivate call. This comes before the Transform refusal, so a detached Transform can be
        // destroyed.
        DestroySingleObject(&component);
        return 0;
    }
    if (component.Is<Transform>())
    {
        ErrorStringObject("Destroying the Transform component on its own is not permitted. Destroy the game object "
                          "instead.",
                          gameObject->GetInstanceID());
        return 0;
    }
    if (gameObject->IsDestroying())
    {
        ErrorStringObject("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                          "OnDisable or OnDestroy.",
                          component.GetInstanceID());
        return 0;
    }

    const int componentID = component.GetInstanceID();
    component.Deactivate(kWillDestroySingleComponentDeactivate);
    if (!IsAlive(&component, componentID))
        return 0;
    // The owner is asked for again, since deactivation may have detached the component. A negative
    // index means it is not in the list.
    if (GameObject* owner = component.GetGameObjectPtr())
    {
        int index = owner->GetComponentIndex(&component);
        if (index >= 0)
            owner->RemoveComponentAtIndex(index);
    }
    if (IsAlive(&component, componentID))
        DestroySingleObject(&component);
    return 0;
}

// Works on a snapshot of ids. Game objects created by a receiver are not reached, destroyed ones
// are skipped, and activity is tested just before delivery. If the first receiver deactivates the
// second, the second gets nothing.
void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

Transform* GetTransformFromComponentOrGameObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->QueryTransform();
    if (object->Is<Orrery::Component>())
    {
        GameObject* gameObject = static_cast<Orrery::Component*>(object)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }
    return nullptr;
}

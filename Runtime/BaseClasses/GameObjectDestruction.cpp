/*
 * Destroys components, whole game object hierarchies and other objects immediately, or logs an
 * error and leaves them when their state forbids it. DestroyObjectHighLevel picks the path by
 * runtime type. A hierarchy goes through a fixed order: search for a running activation walk,
 * deactivate, notify parents before children, detach the root from its parent, then delete
 * children before parents in batches. The notifications can run code that destroys objects, so
 * instance IDs are kept across them and objects are checked for being alive before they are used
 * again.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameObjectUtilityDetail.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

namespace gameobject_utility_detail
{
// Any game object of the subtree in an activation walk: that walk still iterates
// its lists, which destruction would free under it.
GameObject* FindActivatingGameObjectInHierarchy(GameObject& root)
{
    dynamic_array<GameObject*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        GameObject* gameObject = stack.back();
        stack.pop_back();
        if (IsActivationInProgress(*gameObject))
            return gameObject;
        if (Transform* transform = gameObject->QueryTransform())
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    stack.push_back(child);
    }
    return nullptr;
}

// Appends the IDs of the direct children, skipping child transforms without a game object; a game
// object without a transform adds nothing. With reversed set and three children the indices run 2,
// 1, 0, which suits a caller that pops from the back.
void PushChildGameObjectIDs(GameObject& gameObject, dynamic_array<int>& ids, bool reversed)
{
    Transform* transform = gameObject.QueryTransform();
    if (transform == nullptr)
        return;
    const int count = transform->GetChildrenCount();
    for (int n = 0; n < count; ++n)
    {
        const int i = reversed ? count - 1 - n : n;
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            ids.push_back(child->GetInstanceID());
    }
}

// Pre-order, parents first: marks every game object as being destroyed and
// tells its components. Returns the number of objects to delete.
size_t PreDestroyPass(GameObject& root)
{
    size_t count = 0;
    // Holds IDs because a callback may free an object still waiting here; its lookup then gives
    // null and the entry is skipped.
    dynamic_array<int> stack(kMemTempAlloc);
    stack.push_back(root.GetInstanceID());
    while (!stack.empty())
    {
        const int id = stack.back();
        stack.pop_back();
        GameObject* gameObject = AsGameObject(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        if (IsActivationInProgress(*gameObject))
        {
            ErrorStringObject(kCannotDestroyActivatingGameObject, id);
            continue;
        }
        GameObject::InvokeDestroyedCallback(gameObject);
        gameObject->WillDestroyGameObject();
        // A receiver may have destroyed it after all.
        if (!IsAlive(gameObject, id))
            continue;
        // Counted after the callbacks, so components they added or removed are reflected. The
        // extra one is the game object itself: a root with 3 components and a child with 2 give 4
        // + 3 = 7.
        count += size_t(gameObject->GetComponentCount()) + 1;
        // Children A, B are pushed as B, A, so A and its whole subtree are handled before B.
        PushChildGameObjectIDs(*gameObject, stack, true);
    }
    return count;
}

// Null is accepted, so component lists with empty entries can be passed through unfiltered. May
// commit the batch, which means objects added earlier can be gone when this returns.
void AddToBatch(Object* object, BatchDelete& batch)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        if (IObjectPersistence* persistence = GetObjectPersistence())
            persistence->MakeObjectUnpersistent(object->GetInstanceID(), 0);
    // A full batch is committed and replaced before the new object is stored, so the write below
    // stays within the reserved slots whatever number the batch was created with.
    if (batch.objectCount == batch.reservedCount)
    {
        CommitBatchDelete(batch);
        CreateBatchDelete(batch, BatchDelete::kMaxObjectsPerBatch);
    }
    batch.objects[batch.objectCount++] = object;
}

// The components in list order, then the game object. Lists that would point at
// objects freed by an earlier batch are emptied first: the game object's clean-up
// walks its component list, and nothing may reach the children through this transform.
void AddGameObjectToBatch(GameObject& gameObject, BatchDelete& batch)
{
    GameObject::Container& components = gameObject.GetComponentContainerInternal();
    if (Transform* transform = gameObject.QueryTransform())
        transform->GetChildrenInternal().clear();
    // The pointers are copied out first because the component list has to be empty before the
    // first AddToBatch, which may already commit.
    dynamic_array<Orrery::Component*> toDelete(kMemTempAlloc);
    for (const GameObject::ComponentPair& pair : components)
        toDelete.push_back(pair.component);
    components.clear();
    for (Orrery::Component* component : toDelete)
        AddToBatch(component, batch);
    AddToBatch(&gameObject, batch);
}

// Post-order: each game object's children's subtrees in child order, then its own objects.
void DeletePass(GameObject& root, BatchDelete& batch)
{
    // One game object being walked. Its children's IDs are the half-open range from next to end in
    // childIDs; it is deleted once next reaches end.
    struct Frame
    {
        int id;
        size_t next;
        size_t end;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    // Only grows during the walk, so the ranges stored in the frames stay valid. For a root R with
    // children A, B and a child C under A it becomes A, B, C; the frames are R 0 to 2, A 2 to 3, C
    // 3 to 3, and the deletion order is C, A, B, R.
    dynamic_array<int> childIDs(kMemTempAlloc);

    const size_t rootBegin = childIDs.size();
    PushChildGameObjectIDs(root, childIDs, false);
    stack.push_back(Frame{root.GetInstanceID(), rootBegin, childIDs.size()});
    while (!stack.empty())
    {
        const size_t top = stack.size() - 1;
        if (stack[top].next < stack[top].end)
        {
            // The frame is advanced through its index before anything is pushed, since a push may
            // reallocate the stack and would invalidate a reference to it.
            const int childID = childIDs[stack[top].next++];
            GameObject* child = AsGameObject(Object::IDToPointer(childID));
            if (child == nullptr)
                continue;
            const size_t begin = childIDs.size();
            PushChildGameObjectIDs(*child, childIDs, false);
            stack.push_back(Frame{childID, begin, childIDs.size()});
            continue;
        }
        const int id = stack[top].id;
        stack.pop_back();
        // The children's IDs were collected when this frame was pushed, so clearing the
        // transform's child list now loses nothing.
        if (GameObject* gameObject = AsGameObject(Object::IDToPointer(id)))
            AddGameObjectToBatch(*gameObject, batch);
    }
}
} // namespace gameobject_utility_detail

// Destroying ------------------------------------------------------------------

namespace gameobject_utility_detail
{
// Checks run from cheapest refusal to real work, and nothing is changed until they have passed.
// The force flag skips only the dependency check; transforms are refused regardless.
void DestroyComponentHighLevel(Orrery::Component& component, bool force)
{
    const int componentID = component.GetInstanceID();
    if (IsMonoBehaviour(component) && GetGameObjectUtilityScripting().IsBehaviourBeingDestroyed(&component))
    {
        ErrorStringObject(kDestroyedMultipleTimes, 0);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    // Without a game object there is no list to leave and nothing to deactivate, so the checks
    // below do not apply.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (IsAlive(&component, componentID))
            DestroySingleObject(&component);
        return;
    }
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, "
                          "animation event callbacks or OnValidate. You must use Destroy instead.",
                          componentID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        ErrorStringObject(kDestroyedMultipleTimes, 0);
        return;
    }
    if (IsActivationInProgress(*gameObject))
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.",
                          gameObject->GetInstanceID());
        return;
    }
    if (!force)
    {
        core::string message(kMemTempAlloc);
        if (!CanReplaceComponent(&component, nullptr, &message))
        {
            ErrorStringObject(message.c_str(), componentID);
            return;
        }
    }
    // Is also accepts classes derived from Transform, which CanReplaceComponent lets past because
    // it compares the exact type.
    if (component.Is<Transform>())
    {
        ErrorStringObject(Format("Can't destroy %s component of '%s'. If you want to destroy the game object, please "
                                 "call 'Destroy' on the game object instead. Destroying the %s component is not "
                                 "allowed.",
                                 component.GetClassName(), gameObject->GetName(), component.GetClassName())
                              .c_str(),
                          componentID);
        return;
    }

    // Deactivation comes before the destroy notification and only when the game object is active.
    // Either call may destroy the component, hence the check by ID after both.
    if (gameObject->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!IsAlive(&component, componentID))
            return;
    }
    component.WillDestroyComponent();
    if (!IsAlive(&component, componentID))
        return;
    // The callbacks may have moved it, or destroyed its game object.
    gameObject = component.GetGameObjectPtr();
    const int index = gameObject != nullptr ? gameObject->GetComponentIndex(&component) : -1;
    if (index < 0)
        ErrorStringObject("Component Removing internal failure", 0);
    else
        gameObject->RemoveComponentAtIndex(index);
    // Removal notifies the remaining components, which may have destroyed this one already. When
    // the component was not found in a list it is still destroyed after the error.
    if (IsAlive(&component, componentID))
        DestroySingleObject(&component);
}

// Tests the object itself and its direct parent; DestroyGameObjectHierarchy then searches the
// descendants.
void DestroyGameObjectHighLevel(GameObject& gameObject)
{
    const int id = gameObject.GetInstanceID();
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                          "animation event callbacks or OnValidate. You must use Destroy instead.",
                          id);
        return;
    }
    if (gameObject.IsDestroying())
    {
        ErrorStringObject(kDestroyedMultipleTimes, 0);
        return;
    }
    if (IsActivationInProgress(gameObject))
    {
        ErrorStringObject(kCannotDestroyActivatingGameObject, id);
        return;
    }
    Transform* transform = gameObject.QueryTransform();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    // A parent walking its children iterates the list this object would be removed from. The mask
    // is 1 | 4 = 5, so a parent that is only activating its components (2) does not block the
    // destruction.
    if (parentObject != nullptr && (parentObject->GetActivationState() &
                                    (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)) != 0)
    {
        ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", id);
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace gameobject_utility_detail

// Null is ignored. The force flag matters only for components.
void DestroyObjectHighLevel(Object* object, bool force)
{
    using namespace gameobject_utility_detail;
    if (object == nullptr)
        return;
    if (object->Is<Orrery::Component>())
        DestroyComponentHighLevel(*static_cast<Orrery::Component*>(object), force);
    else if (object->Is<GameObject>())
        DestroyGameObjectHighLevel(*static_cast<GameObject*>(object));
    else if (object->IsDerivedFrom(GetRuntimeTypeStorage(kRuntimeTypeDecl_AssetBundle)))
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy "
                          "an AssetBundle.",
                          object->GetInstanceID());
    else
        DestroySingleObject(object);
}

// Tells whether the component can be taken off its game object without leaving another component's
// requirement unmet. Returns false without writing a message when the component is null or not in
// its game object's list; success writes an empty message.
bool CanReplaceComponent(Orrery::Component* component, const Orrery::Type*, core::string* message)
{
    using namespace gameobject_utility_detail;
    if (component == nullptr)
        return false;
    GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(component) < 0)
        return false;
    const Orrery::Type* type = component->GetType();
    if (type == TypeOf<Transform>())
    {
        SetMessage(message, Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                                   "please call 'Destroy' on the game object instead. Destroying the transform "
                                   "component is not allowed.",
                                   gameObject->GetName()));
        return false;
    }

    const bool isBehaviour = IsMonoBehaviour(*component);
    ScriptingClassPtr klass = isBehaviour ? GetGameObjectUtilityScripting().GetBehaviourClass(component) : nullptr;
    core::string dependants(kMemTempAlloc);
    // Counts components of the same kind, including the one asked about: same script class for
    // behaviours, same exact type otherwise. A behaviour whose class is null counts nothing, not
    // even itself.
    int sameKind = 0;
    for (const GameObject::ComponentPair& pair : gameObject->GetComponentContainer())
    {
        Orrery::Component* other = pair.component;
        if (other == nullptr)
            continue;
        const Orrery::Type* otherType = other->GetType();
        const ComponentRequirements::TypeSet& required = FindRequiredComponentsForComponent(otherType);
        if (required.find(type) != required.end())
        {
            if (!dependants.empty())
                dependants.append(", ");
            dependants.append(otherType->GetName());
        }
        if (isBehaviour)
            sameKind += klass != nullptr && IsMonoBehaviour(*other) &&
                        GetGameObjectUtilityScripting().GetBehaviourClass(other) == klass;
        else
            sameKind += otherType == type;
    }

    // Dependants block the removal only when no second component of the kind remains. With two of
    // a required type sameKind is 2 and one may go; the last one gives 1 and is refused.
    if (!dependants.empty() && sameKind < 2)
    {
        core::string name(kMemTempAlloc);
        if (isBehaviour)
        {
            name = SafeName(GetGameObjectUtilityScripting().GetBehaviourScriptClassName(component));
            name.append(" (Script)");
        }
        else
            name = type->GetName();
        SetMessage(message, Format("Can't remove %s because %s depends on it", name.c_str(), dependants.c_str()));
        return false;
    }
    SetMessage(message, core::string());
    return true;
}

// Destroys the game object with all its descendants and their components. The activation search
// covers the whole subtree before anything is changed, so a refusal there leaves the hierarchy as
// it was.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    using namespace gameobject_utility_detail;
    const int id = gameObject.GetInstanceID();
    if (GameObject* activating = FindActivatingGameObjectInHierarchy(gameObject))
    {
        ErrorStringObject(kCannotDestroyActivatingGameObject, activating->GetInstanceID());
        return;
    }

    gameObject.Deactivate(kWillDestroyGameObjectDeactivate);
    if (!IsAlive(&gameObject, id))
        return;
    const size_t count = PreDestroyPass(gameObject);
    if (!IsAlive(&gameObject, id))
        return;

    // Detached only after the notifications, so their receivers still find the parent in place,
    // and before deletion, so the surviving parent keeps no link to a freed transform.
    if (Transform* transform = gameObject.QueryTransform())
        if (transform->GetParent() != nullptr)
            transform->RemoveFromParent(Transform::kRemoveFromParentForDestruction);
    // A root that was notified counts at least 1 for itself, so 0 means the pass skipped it and
    // its subtree.
    if (count == 0)
        return;

    BatchDelete batch;
    // The count only sizes the first batch; AddToBatch opens further ones when it runs full.
    CreateBatchDelete(batch, count);
    DeletePass(gameObject, batch);
    CommitBatchDelete(batch);
}

// Tests a single hide flag bit: flags of 65 contain 64 and are refused with an error, flags of 63
// pass. Null is allowed, so callers need no check of their own.
bool CheckAllowDestruction(Object* object)
{
    const uint32_t kDestructionNotAllowed = 64;
    if (object == nullptr || (uint32_t(object->GetHideFlags()) & kDestructionNotAllowed) == 0)
        return true;
    ErrorStringObject(Format("Destroying object \"%s\" is not allowed at this time.", object->GetName()).c_str(),
                      object->GetInstanceID());
    return false;
}

/*
 * Small inline helpers for the code that adds and destroys objects: the activation-state test, two
 * shared error texts, null-tolerant string and cast wrappers, and a check whether a remembered
 * object still exists.
 */
#pragma once
// Helpers that the game-object utility's sources (GameObjectUtility.cpp,
// GameObjectDestruction.cpp) share; not for other callers. Main thread only.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Core/Containers/String.h"

namespace gameobject_utility_detail
{
// Any one of the four bits means that a game object is still in the middle of switching on or off.
inline const uint32_t kActivationInProgressMask = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
                                                  GameObject::kDeactivatingChildren |
                                                  GameObject::kDeactivatingComponents;

inline const char kDestroyedMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
inline const char kCannotDestroyActivatingGameObject[] =
    "Cannot destroy GameObject while it is being activated or deactivated.";

inline void SetMessage(core::string* message, const core::string& text)
{
    if (message != nullptr)
        *message = text;
}

inline const char* SafeName(const char* name)
{
    return name != nullptr ? name : "";
}

// Compares the pointer without dereferencing it, so object may already be deleted. The caller must
// have read instanceID while the object was alive; an id that now maps to another object, or to
// none, gives false.
inline bool IsAlive(const Object* object, int instanceID)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}

inline bool IsActivationInProgress(const GameObject& gameObject)
{
    return (gameObject.GetActivationState() & kActivationInProgressMask) != 0;
}

inline const Orrery::Type* MonoBehaviourType()
{
    return GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoBehaviour);
}

inline bool IsMonoBehaviour(const Object& object)
{
    return object.IsDerivedFrom(MonoBehaviourType());
}

inline GameObject* AsGameObject(Object* object)
{
    return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
}
} // namespace gameobject_utility_detail

#pragma once
// Read-only queries over game objects, their components and the transform
// hierarchy, shared by engine modules and script bindings:
//
//   dynamic_array<Orrery::Component*> colliders(kMemTempAlloc);
//   GetComponentsInChildren(*root, false, colliderType, colliders);   // active ones, depth first
//   Orrery::Component* group = FindAncestorComponentImpl(*go, sortingGroupType);
//   GameObject* camera = FindMainCamera();              // tagged "MainCamera", camera enabled
//   core::string path = GetSceneHierarchyPath(component); // "Root/Child/Leaf"
//   core::string text = OrreryObjectToString(mesh);    // "Cube (OrreryEngine.Mesh)"
//   int tag = ExtractTag(name, &failure);              // the script search's tag index
//
// Type tests include the type itself; children are visited in the transform's
// child order, components in the game object's component order. Nothing here
// changes anything. Main thread only.
// GetTransformFromComponentOrGameObject lives in GameObjectUtility.h.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class Object;
class GameObject;
class MonoScript;
namespace Orrery
{
class Component;
class Type;
} // namespace Orrery

// A component deriving from the type; for exactly the script behaviour type,
// the first behaviour whose managed object has the script's class or one
// derived from it (null for a null script or one without a class).
Orrery::Component* GetComponentWithScript(GameObject& gameObject, const Orrery::Type* type, MonoScript* script);
// Appends the components deriving from the type of the game object (when it is
// active in the hierarchy or includeInactive is set), then of each child,
// parents before children.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const Orrery::Type* type,
                             dynamic_array<Orrery::Component*>& result);
// The same without any activity test.
void GetComponentsInChildrenImpl(GameObject& gameObject, const Orrery::Type* type,
                                 dynamic_array<Orrery::Component*>& result);
// The first component deriving from the type on the game object, then on each
// ancestor up to the root; null when none.
Orrery::Component* FindAncestorComponentImpl(GameObject& gameObject, const Orrery::Type* type);
// The first game object tagged "MainCamera" (tag 5) whose camera exists and is
// enabled; null otherwise.
GameObject* FindMainCamera();
// The names from the root of the hierarchy down to a game object (or a
// component's game object), joined by "/"; empty for anything else.
core::string GetSceneHierarchyPath(Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is empty.
core::string GetSceneHierarchyPathDescriptive(Object* object);
// "null", or "<name> (<type>)" with the script's full class name for a script
// behaviour and "OrreryEngine.<native class>" otherwise.
core::string OrreryObjectToString(Object* object);

// Why a script's tag name has no index.
enum TagLookupFailure
{
    kTagLookupFound = 0,
    kTagLookupNameEmpty,  // null or empty: the argument exception
    kTagLookupNotDefined, // no such tag: the engine's exception
};
// The tag index of a script's tag name through the tag manager; -1 with the
// reason set when there is none. The script binding raises the exception that
// TagLookupExceptionMessage words.
int ExtractTag(const char* name, TagLookupFailure* failure);
// "Tag: tag name is null or empty." or "Tag: <name> is not defined."
core::string TagLookupExceptionMessage(TagLookupFailure failure, const char* name);

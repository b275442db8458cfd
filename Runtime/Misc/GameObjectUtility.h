#pragma once
// The player's object utilities: adding components the way scripts and engine
// code do, destroying objects at once, and broadcasting to every game object.
//
//   core::string error;
//   Component* light = AddComponentUnchecked(go, TypeOf<Light>(), nullptr, nullptr, &error);
//   if (light == nullptr) ErrorString(error.c_str());
//   DestroyObjectHighLevel(&go);                     // the game object with its subtree
//   MessageData data(true, TypeOf<bool>());
//   SendMessageToEveryone(kPlayerPause, data);       // every active game object
//
// Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class GameObject;
class Transform;
class MonoScript;
class MessageIdentifier;
struct MessageData;
namespace Orrery
{
class Component;
class Type;
} // namespace Orrery

// Produces a component of the type and adds it: a transform class replaces the
// game object's Transform (or becomes its first component); anything else is
// appended. Then Reset, "OnDidAddComponent" with the component, and
// AwakeFromLoad with mode 4. Null (with the reason in error when given) when
// the type is no component, a second Transform, or cannot be produced.
Orrery::Component* AddComponentUnchecked(GameObject& gameObject, const Orrery::Type* type,
                                         ScriptingClassPtr scriptClass, MonoScript* script, core::string* error);
// Produces a component, appends it, Reset, SmartReset and AwakeFromLoad with mode 4.
Orrery::Component* AddTransformComponentUnchecked(GameObject& gameObject, const Orrery::Type* type);

// Destroys an object at once: a game object with its whole subtree (deactivated
// first), a component after removing it from its game object. Refused with a
// logged error for a Transform on its own, while immediate destruction is
// restricted, for an object already being destroyed, and for a game object
// hierarchy that is in the middle of an activation walk. Null does nothing.
// Returns 0.
int DestroyObjectHighLevel(Object* object, bool fromScriptingImmediately = true);
// Detaches the game object's Transform from its father and destroys the game
// objects and components of its subtree in one batch.
void DestroyGameObjectHierarchy(GameObject& gameObject);

// Sends the message to every active game object.
void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data);

// The Transform of a game object, or of a component's game object; null otherwise.
Transform* GetTransformFromComponentOrGameObject(Object* object);

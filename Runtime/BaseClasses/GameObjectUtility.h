#pragma once
// The player's object utilities: adding components with their requirements,
// creating game objects, destroying objects at once, and broadcasting to every
// active game object.
//
//   core::string message;
//   Component* flare = AddComponent(go, flareLayerType, nullptr, &message);   // adds the Camera first
//   Component* byName = AddComponent(go, "OrreryEngine.Camera", &message);   // null with the reason
//   GameObject* camera = CreateGameObject("Main Camera", "Transform", "Camera", nullptr);
//   DestroyObjectHighLevel(go);                      // the game object with its subtree
//   MessageData data(true, TypeOf<bool>());
//   SendMessageToEveryone(kPlayerPause, data);       // every active game object
//
// Refusals are fixed English messages: written into the caller's message
// string by the adding functions, logged as errors by the destroying ones.
// Main thread only.
//
// Sources by concern: GameObjectUtility.cpp (adding components, creating game
// objects), GameObjectDestruction.cpp, GameObjectBroadcast.cpp and
// DebuggerAttach.cpp (the start-up wait for a native debugger).
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdarg>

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

// What the utilities ask of the managed runtime about script classes, scripts
// and script behaviours. The runtime installs its own; until then the null one
// answers: no scripts, no classes, no script-declared requirements.
class IGameObjectUtilityScripting
{
public:
    virtual ~IGameObjectUtilityScripting() {}

    // The runtime script asset of a class, or of a class name; null when none.
    virtual MonoScript* FindRuntimeScript(ScriptingClassPtr klass) = 0;
    virtual MonoScript* FindRuntimeScriptByName(const char* className) = 0;
    // 0 a valid behaviour class; -1 not compiled yet; -3 file and class names
    // differ; -4 abstract; -5 interface; -6 generic; others not a behaviour.
    virtual int GetScriptType(MonoScript* script) = 0;
    virtual bool IsEditorScript(MonoScript* script) = 0;
    virtual const char* GetScriptName(MonoScript* script) = 0;
    virtual const char* GetScriptClassName(MonoScript* script) = 0;
    virtual ScriptingClassPtr GetScriptClass(MonoScript* script) = 0;

    // Script behaviours (components of the MonoBehaviour type).
    virtual ScriptingClassPtr GetBehaviourClass(Orrery::Component* behaviour) = 0;
    virtual const char* GetBehaviourScriptClassName(Orrery::Component* behaviour) = 0;
    // Set by the behaviour's WillDestroyComponent.
    virtual bool IsBehaviourBeingDestroyed(Orrery::Component* behaviour) = 0;
    // Creates the managed instance from the script, or from the class without one.
    virtual void SetBehaviourScript(Orrery::Component* behaviour, MonoScript* script) = 0;
    virtual void SetBehaviourClass(Orrery::Component* behaviour, ScriptingClassPtr klass) = 0;

    // Managed classes.
    virtual const char* GetClassName(ScriptingClassPtr klass) = 0;
    virtual const char* GetClassNamespace(ScriptingClassPtr klass) = 0;
    // True for the class itself.
    virtual bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) = 0;
    // The managed class that wraps a native type; null when none.
    virtual ScriptingClassPtr GetClassForNativeType(const Orrery::Type* type) = 0;
    // The nearest base, the class included, that allows one instance per game object.
    virtual ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) = 0;
    // The classes of the declared required components in order; null for a null element.
    virtual void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) = 0;
};

// Never null. Null restores the null answers.
IGameObjectUtilityScripting& GetGameObjectUtilityScripting();
void SetGameObjectUtilityScripting(IGameObjectUtilityScripting* scripting);

// One planned addition: a native component (null class) or a script behaviour.
struct AddComponentData
{
    const Orrery::Type* type;
    ScriptingClassPtr klass;
};
typedef dynamic_array<AddComponentData> AddComponentDataList;

// Adding components -----------------------------------------------------------

// Adds the component with everything it requires, required ones first; returns
// the requested component, or null with the refusal in message.
Orrery::Component* AddComponent(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass = nullptr,
                                core::string* message = nullptr);
// By class name ("OrreryEngine." prefix allowed): a native type, else a runtime script.
Orrery::Component* AddComponent(GameObject& gameObject, const char* className, core::string* message = nullptr);
// The planning walk: true with the additions in plan, in the order to make them.
bool CollectComponentsWithoutAdding(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                    AddComponentDataList& plan, AddComponentDataList& visited, core::string* message);

// Creates and adds one component without checking requirements: a transform class
// replaces the game object's transform or becomes its first component.
Orrery::Component* AddComponentUnchecked(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                         core::string* message = nullptr);
// The same with the class's runtime script already known (null for none).
Orrery::Component* AddComponentUnchecked(GameObject& gameObject, const Orrery::Type* type, ScriptingClassPtr klass,
                                         MonoScript* script, core::string* message);
// Creates, appends, Reset, SmartReset and AwakeFromLoad with mode 4.
Orrery::Component* AddTransformComponentUnchecked(GameObject& gameObject, const Orrery::Type* type);

bool CanAddComponent(GameObject& gameObject, const Orrery::Type* type);
// The first component that derives from a type in the type's conflict set.
Orrery::Component* FindConflictingComponent(GameObject& gameObject, const Orrery::Type* type);
bool IsComponentSubclassOfMonoClass(Orrery::Component* component, ScriptingClassPtr klass);
// False when a behaviour of the game object derives from the class's nearest
// base that allows one instance; that base and the behaviour's class are reported.
bool CanAddScript(GameObject& gameObject, ScriptingClassPtr klass, ScriptingClassPtr* limitingBase = nullptr,
                  ScriptingClassPtr* existingClass = nullptr);
bool ValidateScriptComponent(MonoScript* script, core::string* message = nullptr);
bool CheckForAbstractClass(GameObject& gameObject, const Orrery::Type* type, core::string* message = nullptr);

// Creating game objects -------------------------------------------------------

// A new active game object with the named components, the list ending with null.
GameObject* CreateGameObject(const char* name, const char* componentName, ...) __attribute__((sentinel));
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, Object::HideFlags hideFlags,
                                          const char* componentName, ...) __attribute__((sentinel));
// Adds by name until a null name; every refusal is logged.
void AddComponentsFromVAList(GameObject& gameObject, const char* componentName, va_list names);

// Destroying ------------------------------------------------------------------

// Destroys at once: a game object with its subtree, a component after removing
// it, anything else alone. Refusals are logged and leave the object alive;
// force skips the check that no other component depends on the component.
void DestroyObjectHighLevel(Object* object, bool force = false);
// False (message set) for a Transform or a component that another one depends on.
// The replacement type is not consulted.
bool CanReplaceComponent(Orrery::Component* component, const Orrery::Type* replacement,
                         core::string* message = nullptr);
// Deactivates, tells every object of the subtree, detaches it and deletes it in batches.
void DestroyGameObjectHierarchy(GameObject& gameObject);
// False, with an error logged, for an object whose hide flags forbid destruction.
bool CheckAllowDestruction(Object* object);

// Messages and start-up -------------------------------------------------------

// To every game object active in the hierarchy; ones destroyed meanwhile are skipped.
void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data);
// Once per process, with the boot setting "wait-for-native-debugger".
void GiveDebuggerChanceToAttachIfRequired();

// The Transform of a game object, or of a component's game object; null otherwise.
Transform* GetTransformFromComponentOrGameObject(Object* object);

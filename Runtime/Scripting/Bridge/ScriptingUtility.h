#pragma once
// Scripting services for engine code and the bindings: wrappers, messages by
// name, destruction for scripts, component search, and the managed runtime's
// start-up and shut-down.
//
//   InitializeCorvidFromMain(managed, managed, 1, argv);   // launch, before the engine starts
//   Scripting::SendScriptingMessage(*gameObject, "OnHit", argument);
//   ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(transform);
//   CleanupCorvid();                                       // player clean-up
//
// Main thread, except the wrapper tie, which holds the object-creation lock.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

class GameObject;
class MonoBehaviour;
namespace Orrery
{
class Type;
}

namespace Scripting
{
// Ties the wrapper to the object; the wrapper the object is tied to afterwards.
ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object);
ScriptingObjectPtr GetScriptingWrapperForInstanceID(int instanceID);
int GetInstanceIDFor(ScriptingObjectPtr wrapper);

// Method lookup: the first of that name, any parameter count, in the class or its parents.
ScriptingMethodPtr GetMethod(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr GetMethod(const char* assembly, const char* nameSpace, const char* className,
                             const char* methodName);
ScriptingMethodPtr GetMethodWithSearchOptions(ScriptingClassPtr klass, const char* name, int filter);
// Each class searched by itself, upwards, stopping before stopClass (the first
// class is always searched).
ScriptingMethodPtr GetOverrideMethodOnly(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingClassPtr GetFirstNonGenericParentClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
bool SendScriptingMessage(GameObject& gameObject, const core::string& methodName, ScriptingObjectPtr argument,
                          int options);
bool DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);
void DestroyObjectFromScripting(int instanceID, float delay);
void DisableBehaviours(GameObject& gameObject);
const Orrery::Type* GetTypeFromScriptingClass(ScriptingClassPtr klass);
ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingSystemTypeObjectPtr type, bool applyDefaults);
void CreateEngineScriptableObject(ScriptingObjectPtr object);
ScriptingArrayPtr FindObjectsOfType(ScriptingSystemTypeObjectPtr type, int mode);
// Drops the list fields that component searches keep per thread; called before
// the runtime frees its classes, whose addresses a later runtime may reuse.
void ForgetCachedListFields();

// Arrays of references (8-byte elements). An index outside the array is
// refused (logged; nothing written, null read) rather than written past it.
ScriptingArrayPtr CreateScriptingArrayFromScriptingObjects(const ScriptingObjectPtr* objects, size_t count,
                                                           ScriptingClassPtr elementClass);
void SetScriptingArrayObjectElementImpl(ScriptingArrayPtr array, int index, ScriptingObjectPtr object);
void SetScriptingArrayStringElementImpl(ScriptingArrayPtr array, int index, ScriptingStringPtr text);
ScriptingObjectPtr* GetScriptingArrayObjectElementImpl(ScriptingArrayPtr array, int index);
ScriptingStringPtr* GetScriptingArrayStringElementImpl(ScriptingArrayPtr array, int index);
ScriptingObjectPtr GetScriptingArrayObjectElementNoRefImpl(ScriptingArrayPtr array, int index);
// Length of a managed array, 0 for null.
int GetScriptingArraySize(ScriptingArrayPtr array);

// The class library's generic collections.
bool IsSystemCollectionsGenericList(ScriptingClassPtr klass);
bool IsSystemCollectionsGenericDictionary(ScriptingClassPtr klass);
ScriptingFieldPtr BackingArrayFieldForListOfT(ScriptingClassPtr klass);
core::string ErrorMessageForUnsupportedEnumField(ScriptingFieldPtr field);

// Component search: first only returns a wrapper, all matches an array.
struct GetComponentsArgs
{
    GameObject* gameObject = nullptr;
    ScriptingSystemTypeObjectPtr type = nullptr;
    ScriptingObjectPtr resultList = nullptr;
    bool recursive = false;
    bool firstOnly = true;
    bool includeInactive = true;
    int direction = 0; // 0 towards children, 1 towards parents
    bool typedArray = true;
};
ScriptingObjectPtr GetComponentsOfTypeFromGameObject(const GetComponentsArgs& args);
// GetComponent of one object: engine types without a request or an array.
ScriptingObjectPtr GetComponentsOfTypeFromGameObjectFastPath(GameObject& gameObject, ScriptingSystemTypeObjectPtr type);
} // namespace Scripting

ScriptingObjectPtr MonoAddComponentWithType(GameObject& gameObject, ScriptingSystemTypeObjectPtr type);
GameObject* MonoCreateGameObject(const char* name);

// Runtime start-up and shut-down. Registers every internal call, then starts the
// root domain; false (logged) when the runtime or a core assembly fails.
bool InitializeCorvidFromMain(const core::string& configDirectory, const core::string& dataDirectory, int argc,
                              const char** argv);
void CleanupCorvid();
void RegisterAllInternalCalls();
// Installs the scripting bridge and every script-side service of the engine
// (player-loop steps, send-message queue, game-object utility); at the end of
// a successful InitializeCorvidFromMain, undone by CleanupCorvid.
void InstallScriptingServices();
void UninstallScriptingServices();

#pragma once
// The script services: player preferences, the shared random numbers, sorting
// layers, resources and scenes with their events. Everything real happens in
// the native halves (ServiceInternalCalls.def); these classes add the default
// values, the setters' exception, the load-mode mapping and the event dispatch.
//
//   PlayerPrefs::SetInt(key, 300);                         // PlayerPrefsException when refused
//   int32_t best = PlayerPrefs::GetInt(key, 0);
//   float roll = Random::Range(0.0f, 1.0f);                // both ends possible
//   int32_t pick = Random::RangeInt(0, count);             // in [0, count)
//   corvid::Object* table = Resources::Load(path, TypeOf<TextAsset>());
//   SceneManagement::SceneManager::LoadSceneByName(corvid::NewString("Harbour"));
//   SceneManagement::SceneManager::add_sceneLoaded(
//       corvid::Delegate::Create<SceneManagement::SceneLoadedAction>(listener, onLoaded));
//   PropertyName id = PropertyName::op_Implicit(corvid::NewString("_Color"));   // CRC-32 id
//   auto* state = GUIStateObjects::GetStateObject(TypeOf<MyState>(), controlId);
//
// Main thread only.
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class PlayerPrefsException : public corvid::Exception
{
public:
    void Construct(corvid::String* message) { this->message = message; }
};

class PlayerPrefs : public corvid::Object
{
public:
    // The text of every refused set.
    static constexpr const char* kRefusedMessage = "Could not store the preference: the store refused the value.";

    static bool TrySetInt(corvid::String* key, int32_t value);
    static bool TrySetFloat(corvid::String* key, float value);
    static bool TrySetSetString(corvid::String* key, corvid::String* value);
    static void SetInt(corvid::String* key, int32_t value);
    static void SetFloat(corvid::String* key, float value);
    static void SetString(corvid::String* key, corvid::String* value);
    static int32_t GetInt(corvid::String* key, int32_t defaultValue);
    static int32_t GetInt(corvid::String* key) { return GetInt(key, 0); }
    static float GetFloat(corvid::String* key, float defaultValue);
    static float GetFloat(corvid::String* key) { return GetFloat(key, 0.0f); }
    static corvid::String* GetString(corvid::String* key, corvid::String* defaultValue);
    // The default is the empty text.
    static corvid::String* GetString(corvid::String* key);
    static bool HasKey(corvid::String* key);
};

class Random : public corvid::Object
{
public:
    static float Range(float min, float max);
    // Range(int, int): RandomRangeInt.
    static int32_t RangeInt(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
    static int32_t RandomRangeInt(int32_t min, int32_t max);
    static Vector3 get_onUnitSphere();
};

class SortingLayer : public corvid::Object
{
public:
    static int32_t GetLayerValueFromID(int32_t id);
};

class Resources : public corvid::Object
{
public:
    static corvid::Object* Load(corvid::String* path, corvid::ReflectionType* systemTypeInstance);
    // Load(path): any engine object.
    static corvid::Object* LoadObject(corvid::String* path);
    static corvid::Object* GetBuiltinResource(corvid::ReflectionType* type, corvid::String* path);
    // The operation, as a managed AsyncOperation (null when its class is absent).
    static corvid::Object* UnloadUnusedAssets();
};

namespace SceneManagement
{
// 1 is additive; every other value single.
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1
};

struct Scene
{
    int32_t m_Handle = 0;

    int32_t get_buildIndex() const { return GetBuildIndexInternal(m_Handle); }
    static int32_t GetBuildIndexInternal(int32_t sceneHandle);
    // Only a boxed Scene of exactly this type with the same handle.
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const { return m_Handle; }
    static bool op_Equality(Scene a, Scene b) { return a.m_Handle == b.m_Handle; }
    static bool op_Inequality(Scene a, Scene b) { return a.m_Handle != b.m_Handle; }
};

// The event types, the events' generic delegates: OrreryAction`2 of (Scene,
// LoadSceneMode), OrreryAction`1 of Scene, OrreryAction`2 of (Scene previous,
// Scene new).
class SceneLoadedAction : public corvid::MulticastDelegate
{
};
typedef Events::OrreryAction1<Scene> SceneUnloadedAction;
class ActiveSceneChangedAction : public corvid::MulticastDelegate
{
};

class SceneManager : public corvid::Object
{
public:
    static inline SceneLoadedAction* sceneLoaded = nullptr;
    static inline SceneUnloadedAction* sceneUnloaded = nullptr;
    static inline ActiveSceneChangedAction* activeSceneChanged = nullptr;

    static void add_sceneLoaded(SceneLoadedAction* value);
    static void remove_sceneLoaded(SceneLoadedAction* value);
    static void add_sceneUnloaded(SceneUnloadedAction* value);
    static void remove_sceneUnloaded(SceneUnloadedAction* value);
    static void add_activeSceneChanged(ActiveSceneChangedAction* value);
    static void remove_activeSceneChanged(ActiveSceneChangedAction* value);

    static int32_t get_sceneCountInBuildSettings();
    static Scene GetActiveScene();
    static corvid::Object* LoadSceneAsyncNameIndexInternal(corvid::String* sceneName, int32_t sceneBuildIndex,
                                                           bool isAdditive, bool mustCompleteNextFrame);
    // The four LoadScene overloads; each completes next frame and drops the operation.
    static void LoadSceneByName(corvid::String* sceneName);
    static void LoadSceneByNameWithMode(corvid::String* sceneName, LoadSceneMode mode);
    static void LoadSceneByIndex(int32_t sceneBuildIndex);
    static void LoadSceneByIndexWithMode(int32_t sceneBuildIndex, LoadSceneMode mode);

    // Called by the engine when a scene finished loading, was unloaded, or the
    // active scene changed (previous handle 0 when there was none).
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);
};
} // namespace SceneManagement

// Functions that avoid allocations.
class NoAllocHelpers : public corvid::Object
{
public:
    // A generic list's backing array (longer than the list when it grew); null for null.
    static corvid::Array* ExtractArrayFromList(corvid::Object* list);
    static int32_t SafeLength(corvid::Array* values) { return values ? int32_t(values->length) : 0; }
};

// An interned name: the CRC-32 id of its text; 0 is the empty name.
struct PropertyName
{
    int32_t id = 0;

    static PropertyName op_Implicit(corvid::String* name);
    static PropertyName op_ImplicitFromInt(int32_t id) { return PropertyName{id}; }
    static bool op_Equality(PropertyName a, PropertyName b) { return a.id == b.id; }
    static bool op_Inequality(PropertyName a, PropertyName b) { return a.id != b.id; }
    // Only a boxed PropertyName of exactly this type with the same id.
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const { return id; }
    corvid::String* ToString() const;
};

class PropertyNameUtils : public corvid::Object
{
public:
    static PropertyName PropertyNameFromString(corvid::String* name);
    static void PropertyNameFromString_Injected(corvid::String* name, PropertyName& result);
};

// The immediate-mode GUI's per-control state objects, by control id.
class GUIStateObjects : public corvid::Object
{
public:
    static inline corvid::Dictionary<int32_t, corvid::Object*>* s_StateCache = nullptr;

    // The stored object when its exact class is the type's; otherwise a new one
    // made with its parameterless constructor, stored in its place.
    static corvid::Object* GetStateObject(corvid::ReflectionType* type, int32_t controlId);
    static void StaticConstructor();
};

// Registers the classes above in the image ("OrreryEngine.CoreModule.dll"),
// after the events (the scene events are their generic delegates). False
// (logged by the runtime) when one is refused.
bool RegisterEngineServiceClasses(corvid::Image* image);
} // namespace OrreryEngine

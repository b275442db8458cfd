#pragma once
// One callback list per engine event, gathered in one global record. The lists
// are declared in GlobalCallbacks.def; a new event adds one line there.
//
//   static void OnPaused(bool paused) { ... }
//
//   GlobalCallbacks::Get().playerPaused.Register(OnPaused);     // main thread
//   GlobalCallbacks::Get().playerPaused.Invoke(true);
//   GlobalCallbacks::Get().playerPaused.Unregister(OnPaused);
//
// Lists are registered on and invoked from the main thread, except logMessage,
// which any thread that logs invokes and which is locked for that.
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstddef>
#include <cstdint>

// Argument types of the lists; each module that owns one defines it.
struct DebugStringToFileData;
class ActiveLights;
class AwakeFromLoadQueue;
class BaseRenderer;
class Camera;
class CullResults;
class GameObject;
class IndexList;
class LocalLightCullingParameters;
class Matrix4x4f;
class MonoScriptCache;
class OrreryScene;
class RendererCullData;
class ScriptableCullingParameters;
struct GarbageCollectorThreadState;
// Their definitions must keep the int underlying type.
enum LightType : int;
enum OrreryGfxDeviceEventType : int;

typedef CallbackArray4<BaseRenderer**, size_t, const ScriptableCullingParameters&, const Matrix4x4f&>
    RendererCullingCallbackArray;

enum GlobalCallbackIndex
{
#define ORRERY_GLOBAL_CALLBACK(Index, Name, ...) kGlobalCallback_##Name = Index,
#include "Runtime/Core/Callbacks/GlobalCallbacks.def"
#undef ORRERY_GLOBAL_CALLBACK
};

struct GlobalCallbacks
{
#define ORRERY_GLOBAL_CALLBACK(Index, Name, ...) __VA_ARGS__ Name;
#include "Runtime/Core/Callbacks/GlobalCallbacks.def"
#undef ORRERY_GLOBAL_CALLBACK

    enum
    {
#define ORRERY_GLOBAL_CALLBACK(Index, Name, ...) +1
        kCount = 0
#include "Runtime/Core/Callbacks/GlobalCallbacks.def"
#undef ORRERY_GLOBAL_CALLBACK
    };

    // The record, created empty on first use and never destroyed, so static
    // constructors and destructors of any file may use it.
    static GlobalCallbacks& Get();
};

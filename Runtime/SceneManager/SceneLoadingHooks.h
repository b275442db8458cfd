#pragma once
// What scene loading needs of subsystems that are not part of the program yet:
// the player core (build list, game-scene switch, clean-up after a load, time,
// initialise-on-load scripts), the platform (input, on-screen keyboard), the
// managed side of the scene callbacks, realtime lighting and video. Each is a
// small interface with a default answer; its subsystem installs the real one.
//
//   class PlayerSceneServices : public IScenePlayerServices { ... };
//   SetScenePlayerServices(&s_PlayerSceneServices);       // main thread, at start-up
//   ...
//   GetScenePlayerServices().UnloadGameScene();           // never null
//   SetScenePlayerServices(nullptr);                      // back to the default
//
//   // Tests (and a player without build settings) give the default a build list:
//   GetDefaultScenePlayerServices().SetBuildScenes(paths, 2);   // "level0", "level1"
//
// Main thread only; installed before the first scene loads.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>

class AwakeFromLoadQueue;
class Object;
class OrreryScene;

// Player core and platform services called by the scene manager and its loads.
class IScenePlayerServices
{
public:
    virtual ~IScenePlayerServices() {}

    // Build settings: the scene paths and level file names, indexed by build index.
    virtual int GetBuildSceneCount() = 0;
    virtual core::string GetBuildScenePath(int buildIndex) = 0;
    virtual core::string GetBuildLevelFileName(int buildIndex) = 0;
    // The build index of a scene name or path, -1 when absent.
    virtual int GetBuildSceneIndex(const core::string& name) = 0;

    // The single-mode switch: destroys the game scene's objects (neither
    // persistent nor hide flag 4) and unloads every scene without destroying more.
    virtual void UnloadGameScene() = 0;
    // The clean-up that follows a completed scene load.
    virtual void CleanupAfterLoad() = 0;
    virtual void DidFinishLoadingScene() = 0;
    // Script initialisers: 0 after a scene has loaded, 1 before.
    virtual void ExecuteInitializeOnLoad(int loadType) = 0;
    virtual void PostprocessScene(OrreryScene&) {}
    virtual void VerifyNothingIsPersistentInLoadedScene(const core::string&) {}
    virtual void ResetInput() {}
    virtual void HideOnScreenKeyboard() {}
};

// The default: a build list given by SetBuildScenes and stand-ins of the steps
// that need no other subsystem.
class DefaultScenePlayerServices : public IScenePlayerServices
{
public:
    DefaultScenePlayerServices();

    // Level file names become "level%d" by index, as the build settings make them.
    void SetBuildScenes(const core::string* scenePaths, size_t count);
    void ClearBuildScenes();

    int GetBuildSceneCount() override;
    core::string GetBuildScenePath(int buildIndex) override;
    core::string GetBuildLevelFileName(int buildIndex) override;
    // A name without '/' matches a path's last component without extension; a
    // name with '/' matches a full path, then a path without its extension.
    // ASCII case is ignored; the first match wins.
    int GetBuildSceneIndex(const core::string& name) override;

    // The player's own (GameSceneUnloading.h).
    void UnloadGameScene() override;
    void CleanupAfterLoad() override;
    void DidFinishLoadingScene() override {}
    void ExecuteInitializeOnLoad(int) override {}

private:
    dynamic_array<core::string> m_ScenePaths;
    dynamic_array<core::string> m_LevelFileNames;
};

// Never null: the default when none is installed.
IScenePlayerServices& GetScenePlayerServices();
DefaultScenePlayerServices& GetDefaultScenePlayerServices();
void SetScenePlayerServices(IScenePlayerServices* services);

// The managed scene callbacks (handles, 0 for none). The default does nothing.
class ISceneScriptCallbacks
{
public:
    virtual ~ISceneScriptCallbacks() {}
    virtual void SceneLoaded(int sceneHandle, int loadingMode) = 0;
    virtual void SceneUnloaded(int sceneHandle) = 0;
    virtual void ActiveSceneChanged(int previousHandle, int newHandle) = 0;
};
ISceneScriptCallbacks& GetSceneScriptCallbacks();
void SetSceneScriptCallbacks(ISceneScriptCallbacks* callbacks);

// Realtime global illumination and lightmap settings as a scene load uses them.
// The default has no realtime global illumination and nothing to merge.
class ISceneLightingHooks
{
public:
    virtual ~ISceneLightingHooks() {}
    virtual bool HasRealtimeGI() = 0;
    virtual void BeginLoading() = 0;
    // The lightmap settings' "m_EnableRealtimeLightmaps".
    virtual bool IsRealtimeLightmapsEnabled() = 0;
    virtual void UpdateAllMaterials() = 0;
    virtual void ScheduleEnvironmentUpdate() = 0;
    // True when the scene's global-illumination data is loaded.
    virtual bool LoadDataTimeSliced(int budgetMs, int sceneHandle, Object& lightmapSettings, int loadingMode) = 0;
    virtual void PostLoadScene(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode) = 0;
};
ISceneLightingHooks& GetSceneLightingHooks();
void SetSceneLightingHooks(ISceneLightingHooks* hooks);

// Audio and video as a scene switch uses them. The default has no video.
class ISceneAudioHooks
{
public:
    virtual ~ISceneAudioHooks() {}
    virtual void PauseVideoTextures() = 0;
};
ISceneAudioHooks& GetSceneAudioHooks();
void SetSceneAudioHooks(ISceneAudioHooks* hooks);

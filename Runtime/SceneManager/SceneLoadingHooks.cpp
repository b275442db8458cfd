/*
 * Holds one process-wide pointer for each group of services that scene loading calls, and starts
 * each at a static default, so a getter can return a reference before anything is installed.
 * Installing swaps the pointer, and installing null puts the default back. The script, lighting
 * and audio defaults do nothing or give fixed answers. The player default answers from two
 * parallel arrays, filled by SetBuildScenes and indexed by build index, and passes the unload and
 * clean-up steps on to free functions.
 */
#include "Runtime/SceneManager/SceneLoadingHooks.h"

#include "Runtime/SceneManager/GameSceneUnloading.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace scene_loading_hooks_detail
{
class NullSceneScriptCallbacks final : public ISceneScriptCallbacks
{
public:
    void SceneLoaded(int, int) override {}
    void SceneUnloaded(int) override {}
    void ActiveSceneChanged(int, int) override {}
};

class NullSceneLightingHooks final : public ISceneLightingHooks
{
public:
    bool HasRealtimeGI() override { return false; }
    void BeginLoading() override {}
    bool IsRealtimeLightmapsEnabled() override { return false; }
    void UpdateAllMaterials() override {}
    void ScheduleEnvironmentUpdate() override {}
    // True reads as "data loaded", so without a lighting subsystem a caller that repeats the call
    // until then is done after the first one.
    bool LoadDataTimeSliced(int, int, Object&, int) override { return true; }
    void PostLoadScene(int, AwakeFromLoadQueue&, int) override {}
};

class NullSceneAudioHooks final : public ISceneAudioHooks
{
public:
    void PauseVideoTextures() override {}
};

DefaultScenePlayerServices gDefaultPlayerServices;
IScenePlayerServices* gPlayerServices = &gDefaultPlayerServices;
NullSceneScriptCallbacks gNullScriptCallbacks;
ISceneScriptCallbacks* gScriptCallbacks = &gNullScriptCallbacks;
NullSceneLightingHooks gNullLightingHooks;
ISceneLightingHooks* gLightingHooks = &gNullLightingHooks;
NullSceneAudioHooks gNullAudioHooks;
ISceneAudioHooks* gAudioHooks = &gNullAudioHooks;
} // namespace scene_loading_hooks_detail

// ---------------------------------------------------------------------------------------
// Installation

IScenePlayerServices& GetScenePlayerServices()
{
    return *scene_loading_hooks_detail::gPlayerServices;
}

DefaultScenePlayerServices& GetDefaultScenePlayerServices()
{
    return scene_loading_hooks_detail::gDefaultPlayerServices;
}

void SetScenePlayerServices(IScenePlayerServices* services)
{
    // The pointer is stored without taking ownership: an installed object must outlive its use
    // here, or be replaced with null before it is destroyed.
    scene_loading_hooks_detail::gPlayerServices =
        services != nullptr ? services : &scene_loading_hooks_detail::gDefaultPlayerServices;
}

ISceneScriptCallbacks& GetSceneScriptCallbacks()
{
    return *scene_loading_hooks_detail::gScriptCallbacks;
}

void SetSceneScriptCallbacks(ISceneScriptCallbacks* callbacks)
{
    scene_loading_hooks_detail::gScriptCallbacks =
        callbacks != nullptr ? callbacks : &scene_loading_hooks_detail::gNullScriptCallbacks;
}

ISceneLightingHooks& GetSceneLightingHooks()
{
    return *scene_loading_hooks_detail::gLightingHooks;
}

void SetSceneLightingHooks(ISceneLightingHooks* hooks)
{
    scene_loading_hooks_detail::gLightingHooks =
        hooks != nullptr ? hooks : &scene_loading_hooks_detail::gNullLightingHooks;
}

ISceneAudioHooks& GetSceneAudioHooks()
{
    return *scene_loading_hooks_detail::gAudioHooks;
}

void SetSceneAudioHooks(ISceneAudioHooks* hooks)
{
    scene_loading_hooks_detail::gAudioHooks = hooks != nullptr ? hooks : &scene_loading_hooks_detail::gNullAudioHooks;
}

// ---------------------------------------------------------------------------------------
// Default player services

DefaultScenePlayerServices::DefaultScenePlayerServices()
    : m_ScenePaths(kMemSceneManager), m_LevelFileNames(kMemSceneManager)
{
}

void DefaultScenePlayerServices::SetBuildScenes(const core::string* scenePaths, size_t count)
{
    // A second call replaces the list instead of adding to it. Both arrays grow together, so one
    // index serves both: two paths give "level0" and "level1".
    ClearBuildScenes();
    for (size_t i = 0; i < count; ++i)
    {
        m_ScenePaths.push_back(scenePaths[i]);
        m_LevelFileNames.push_back(Format("level%d", int(i)));
    }
}

void DefaultScenePlayerServices::ClearBuildScenes()
{
    m_ScenePaths.clear();
    m_LevelFileNames.clear();
}

int DefaultScenePlayerServices::GetBuildSceneCount()
{
    return int(m_ScenePaths.size());
}

core::string DefaultScenePlayerServices::GetBuildScenePath(int buildIndex)
{
    // With two scenes, 0 and 1 pass, while -1 and 2 give an empty string.
    if (buildIndex < 0 || size_t(buildIndex) >= m_ScenePaths.size())
        return core::string();
    return m_ScenePaths[size_t(buildIndex)];
}

core::string DefaultScenePlayerServices::GetBuildLevelFileName(int buildIndex)
{
    if (buildIndex < 0 || size_t(buildIndex) >= m_LevelFileNames.size())
        return core::string();
    return m_LevelFileNames[size_t(buildIndex)];
}

int DefaultScenePlayerServices::GetBuildSceneIndex(const core::string& name)
{
    if (name.empty())
        return -1;
    const bool isPath = name.find('/') != core::string::npos;
    if (!isPath)
    {
        // "intro" finds "Levels/Intro.unity", but "Intro.unity" finds nothing, because the
        // extension is cut from the stored path and not from the name. Of two scenes with the same
        // file name in different folders, the lower index is returned.
        for (size_t i = 0; i < m_ScenePaths.size(); ++i)
        {
            if (StrICmp(DeletePathNameExtension(GetLastPathNameComponent(m_ScenePaths[i])), name) == 0)
                return int(i);
        }
        return -1;
    }
    // Full paths are tried over the whole list first, so an exact match at a higher index beats a
    // match without extension at a lower one. With "A/B.x.unity" at 0 and "A/B.x" at 1, the name
    // "A/B.x" gives 1.
    for (size_t i = 0; i < m_ScenePaths.size(); ++i)
    {
        if (StrICmp(m_ScenePaths[i], name) == 0)
            return int(i);
    }
    for (size_t i = 0; i < m_ScenePaths.size(); ++i)
    {
        if (StrICmp(DeletePathNameExtension(m_ScenePaths[i]), name) == 0)
            return int(i);
    }
    return -1;
}

// The leading :: in the body is needed: without it the name would resolve to this method, which
// would call itself without end.
void DefaultScenePlayerServices::UnloadGameScene()
{
    ::UnloadGameScene();
}

void DefaultScenePlayerServices::CleanupAfterLoad()
{
    ::CleanupAfterLoad();
}

#include "Runtime/Misc/PlayerStartup.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

const char* const kPlayerDataBundleFilename = "data.orrery3d";
const char* const kGlobalGameManagersPath = "globalgamemanagers";
const char* const kGlobalGameManagersAssetPath = "globalgamemanagers.assets";

namespace player_startup_detail
{
// The scene loader's view of the build settings and of the engine's scene switch.
class PlayerSceneServices : public DefaultScenePlayerServices
{
public:
    int GetBuildSceneCount() override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        return settings != nullptr ? settings->GetSceneCount() : 0;
    }
    core::string GetBuildScenePath(int buildIndex) override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        if (settings == nullptr || buildIndex < 0 || buildIndex >= settings->GetSceneCount())
            return core::string();
        return settings->GetScenes()[size_t(buildIndex)];
    }
    core::string GetBuildLevelFileName(int buildIndex) override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        return settings != nullptr ? settings->GetScenePathName(buildIndex) : core::string();
    }
    int GetBuildSceneIndex(const core::string& name) override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        return settings != nullptr ? settings->GetSceneIndex(name) : -1;
    }
    void PostprocessScene(OrreryScene& scene) override { ::PostprocessScene(scene); }
    void ExecuteInitializeOnLoad(int loadType) override
    {
        if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
            manager->ExecuteInitializeOnLoad(RuntimeInitializeLoadType(loadType));
    }
    void VerifyNothingIsPersistentInLoadedScene(const core::string& path) override
    {
        ::VerifyNothingIsPersistentInLoadedScene(path);
    }
};
PlayerSceneServices s_PlayerSceneServices;
bool s_PlayerStarted = false;

// A line of RuntimeTypes.def without its class yet: registered, but nothing can be made of it.
bool IsStubClass(const Orrery::Type* type)
{
    return type != nullptr && type->GetFactory() == nullptr && !type->IsAbstract();
}

// The settings managers in their load order. A slot whose class is not in the
// program yet (a stub type) stays empty instead of failing the start-up.
core::string LoadSettingsManagers(const core::string& path)
{
    static const int kOrder[] = {ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
                                 ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
                                 ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};
    IGlobalManagerFiles* files = GetGlobalManagerFiles();
    const ManagerContext& context = GetManagerContext();
    for (int slot : kOrder)
    {
        const Orrery::Type* type = context.m_ManagerTypes[slot];
        if (type == nullptr || IsStubClass(type))
            continue;
        Object* manager = nullptr;
        if (files != nullptr)
        {
            const int id = files->GetInstanceIDFromPathAndFileID(path, GetGlobalManagerLocalFileID(slot));
            manager = id != 0 ? PPtr<Object>(id) : nullptr;
        }
        if (manager == nullptr || !manager->IsDerivedFrom(type))
        {
            SetManagerPtrInContext(slot, nullptr);
            return Format("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built "
                          "with mismatching\r\neditor and platform support versions.",
                          ManagerContext::GetSlotClassName(slot), slot);
        }
        SetManagerPtrInContext(slot, manager);
    }
    return core::string();
}
} // namespace player_startup_detail

void AddPathRemapsForBuiltinResources(const core::string& applicationFolder)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return;
    manager->SetPathRemap("library/orrery default resources",
                          AppendPathName(applicationFolder, "Data/orrery default resources"));
    // The lower-case spelling a reference may hold maps to the file's real name.
    manager->SetPathRemap("resources/orrery_builtin_extra", "Resources/orrery_builtin_extra");
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    using namespace player_startup_detail;
    GiveDebuggerChanceToAttachIfRequired();
    File::SetCurrentDirectory(dataFolder);
    InitPathNamePersistentManager();
    AddPathRemapsForBuiltinResources(applicationFolder);
    if (!InitializeEngineNoGraphics())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    s_PlayerStarted = true;
    // With the archive present, files below the data folder are also found inside it.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->MountDataFolderFileSystem(dataFolder, AppendPathName(dataFolder, kPlayerDataBundleFilename));
    if (!IsFileCreated(AppendPathName(dataFolder, kGlobalGameManagersPath)))
    {
        printf_console("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    core::string error = LoadSettingsManagers(kGlobalGameManagersPath);
    // Data of an engine older than the build settings' format cannot be played.
    if (error.empty() && GetBuildSettingsPtr() != nullptr)
        error = GetBuildSettingsPtr()->GetLoadError();
    if (!error.empty())
    {
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    SetScenePlayerServices(&s_PlayerSceneServices);
    GlobalCallbacks::Get().initializedPreloadedPlugins.Invoke();
    return true;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const core::string error = PlayerLoadGlobalManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetPath, ~0u);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().globalManagersLoaded.Invoke();
    return true;
}

bool PlayerStartFirstScene(bool async, AsyncOperation** operation)
{
    // Checked here so that an empty list is a start-up error, never a read of element 0.
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || settings->GetSceneCount() == 0)
    {
        printf_console("PlayerLoadFirstScene: the build settings list no scene; a build without scenes cannot "
                       "start\n");
        return false;
    }
    GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    LoadSceneOperation* loading = nullptr;
    if (!PlayerLoadFirstScene(async, operation != nullptr ? &loading : nullptr))
    {
        printf_console("PlayerLoadFirstScene: the first scene \"%s\" could not be loaded\n",
                       settings->GetScenes()[0].c_str());
        return false;
    }
    if (operation != nullptr)
        *operation = loading;
    return true;
}

bool PlayerCleanup(bool force)
{
    using namespace player_startup_detail;
    if (!s_PlayerStarted)
        return true;
    SetPlayerPauseDirect(kPlayerPauseFull);
    if (!NotifyPlayerQuit(force))
    {
        SetPlayerPauseDirect(kPlayerPauseNone);
        return false;
    }
    s_PlayerStarted = false;
    GlobalCallbacks::Get().playerQuit.Invoke();
    ReleasePreloadManager();
    CleanupEngine();
    SetScenePlayerServices(nullptr);
    CleanupPersistentManager();
    CleanupAsyncReadManager();
    JobSystem::DestroyJobSystem();
    return true;
}

/*
 * Implements the build description: it checks the engine version of the data after a read, derives
 * the level file names, and translates between scene names, paths and build indices. Reading goes
 * through Transfer, which sorts the class hashes and calls CheckVersionAfterRead; AwakeFromLoad
 * then builds the level names from the scene list. Scene lookups search m_Scenes, while
 * GetScenePathName answers from the derived names, so it needs AwakeFromLoad to have run.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/OrreryVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace build_settings_detail
{
const char kIncompatibleBuildSettings[] = "Incompatible build settings.";
const char kMinimumVersion[] = "5.0.0a1";
const char kAssetsPrefix[] = "Assets/";
const char kSceneExtension[] = ".orrery";

// Equal length and equal under ASCII case folding.
bool EqualsCaseInsensitive(const core::string& a, const core::string& b)
{
    // The size test comes first because StrNICmp looks at no more than a.size() characters;
    // without it "Lake" would equal "Lakeside".
    return a.size() == b.size() && StrNICmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The file name of a scene path without its extension.
core::string SceneBareName(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

bool CompareEntries(const RuntimeClassHashes::Entry& a, const RuntimeClassHashes::Entry& b)
{
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise.
    if (a.first != b.first)
        return std::less<const Orrery::Type*>()(a.first, b.first);
    return a.second < b.second;
}

// Orders by type alone, which agrees with CompareEntries because that compares the type first.
// Find depends on this agreement for its binary search.
bool CompareEntryWithType(const RuntimeClassHashes::Entry& entry, const Orrery::Type* type)
{
    return std::less<const Orrery::Type*>()(entry.first, type);
}
} // namespace build_settings_detail

void RuntimeClassHashes::Sort()
{
    std::sort(entries.begin(), entries.end(), build_settings_detail::CompareEntries);
}

const Hash128* RuntimeClassHashes::Find(const Orrery::Type* type) const
{
    // Needs entries sorted by Sort; after adding entries by hand, call it again. If a type occurs
    // twice, the search lands on its first entry, the one with the lower hash.
    const Entry* it =
        std::lower_bound(entries.begin(), entries.end(), type, build_settings_detail::CompareEntryWithType);
    // lower_bound gives the first entry not below the type, which may belong to another type, so
    // the match has to be confirmed.
    if (it == entries.end() || it->first != type)
        return nullptr;
    return &it->second;
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scenes(label), m_LevelFileNames(label), m_PreloadedPlugins(label),
      m_EnabledVRDevices(label), m_BuildTags(label), m_HasShadows(true), m_HasSoftShadows(true),
      m_HasLocalLightShadows(true), m_EnableDynamicBatching(true), m_IsDebugBuild(true), m_UsesOnMouseEvents(true),
      m_HasClusterRendering(false),
      // The running engine's own version, so that a record without the field
      // (or the default itself, written and read back) passes the version check.
      m_Version(GetOrreryBuildFullVersion(), kMemString), m_AuthToken(kMemString), m_RuntimeClassHashes(label),
      m_GraphicsAPIs(label), m_LoadError(kMemString)
{
    // Constructors on the loading thread must not touch global structures; the
    // main thread registers in AwakeFromLoad then.
    if (mode != kCreateObjectFromNonMainThread)
    {
        // Unregister first: at most one entry of the forwarder, however many
        // objects are made.
        CallbackArray& preloaded = GlobalCallbacks::Get().initializedPreloadedPlugins;
        preloaded.Unregister(PluginsInitializePreloadedPlugins);
        preloaded.Register(PluginsInitializePreloadedPlugins);
    }
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);

    CallbackArray& preloaded = GlobalCallbacks::Get().initializedPreloadedPlugins;
    // The constructor may already have registered the forwarder, or skipped it on the loading
    // thread; removing it before adding it covers both cases.
    preloaded.Unregister(PluginsInitializePreloadedPlugins);
    preloaded.Register(PluginsInitializePreloadedPlugins);

    // Cleared first so that a second load replaces the names instead of appending to them. Three
    // scenes give "level0", "level1" and "level2", whatever the scenes are called.
    m_LevelFileNames.clear();
    m_LevelFileNames.reserve(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        m_LevelFileNames.push_back(Format("level%d", int(i)));
}

void BuildSettings::CheckVersionAfterRead()
{
    // Reported, not fatal here: start-up reads the error and fails with it.
    if (OrreryVersion(m_Version.c_str()) < OrreryVersion(build_settings_detail::kMinimumVersion))
    {
        // The comparison is strict, so data of 5.0.0a1 itself is accepted. The error stays until a
        // later read passes the check and clears it.
        m_LoadError = build_settings_detail::kIncompatibleBuildSettings;
        DebugStringToFile(build_settings_detail::kIncompatibleBuildSettings, 0, "", 209, kLogModeError,
                          GetInstanceID());
    }
    else
        m_LoadError.clear();
}

core::string BuildSettings::GetScenePathName(int buildIndex) const
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number. The bound is
    // the derived list, so the result is empty until AwakeFromLoad has filled it.
    if (buildIndex < 0 || size_t(buildIndex) >= m_LevelFileNames.size())
        return core::string();
    return m_LevelFileNames[size_t(buildIndex)];
}

int BuildSettings::GetSceneIndex(const core::string& scene) const
{
    using build_settings_detail::EqualsCaseInsensitive;
    // Without a slash the text can only match a bare name. If Assets/Levels/Lake.orrery comes
    // before Assets/Lake.orrery, "Lake" gives the first one's index, although it is also the
    // display path of the second.
    if (scene.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (EqualsCaseInsensitive(build_settings_detail::SceneBareName(m_Scenes[i]), scene))
                return int(i);
        return -1;
    }
    // Full paths are tried over the whole list before display paths, so a full match wins even
    // when an earlier scene has the same text as its display path.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (EqualsCaseInsensitive(m_Scenes[i], scene))
            return int(i);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (EqualsCaseInsensitive(ConvertScenePathToDisplayScenePath(m_Scenes[i]), scene))
            return int(i);
    return -1;
}

core::string BuildSettings::ConvertScenePathToDisplayScenePath(const core::string& path)
{
    core::string display = DeletePathNameExtension(path);
    // The prefix includes the slash, so a folder such as "AssetsOld" is kept. A path outside
    // Assets loses its extension but keeps its first folder.
    if (BeginsWithCaseInsensitive(display.c_str(), build_settings_detail::kAssetsPrefix))
        display = DeleteFirstPathNameComponent(display);
    return display;
}

core::string BuildSettings::ConvertDisplayScenePathToScenePath(const core::string& path)
{
    core::string result(kMemString);
    // Prefix and extension are each added only when absent, so a full scene path comes back
    // unchanged, and "Assets/Lake" gains just ".orrery".
    if (!BeginsWithCaseInsensitive(path.c_str(), build_settings_detail::kAssetsPrefix))
        result = build_settings_detail::kAssetsPrefix;
    result += path;
    // sizeof counts the terminating zero, hence the - 1: 8 - 1 = 7 characters. This works because
    // the constant is an array; with a pointer it would give the pointer's size.
    const size_t extensionLength = sizeof(build_settings_detail::kSceneExtension) - 1;
    if (!EndsWithCaseInsensitive(result.c_str(), result.size(), build_settings_detail::kSceneExtension,
                                 extensionLength))
        result += build_settings_detail::kSceneExtension;
    return result;
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

BuildSettings* GetBuildSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    // An object of another class in the slot is treated like an empty slot, which keeps the
    // static_cast below valid.
    if (manager == nullptr || !manager->Is<BuildSettings>())
        return nullptr;
    return static_cast<BuildSettings*>(manager);
}

IMPLEMENT_REGISTER_CLASS(BuildSettings)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

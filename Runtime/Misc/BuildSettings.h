#pragma once
// The global manager that describes the built player: its scenes in build-index
// order, the plug-ins named for preloading, VR devices, tags, identity, the
// engine version of its data, class and script hashes, build-wide rendering
// switches and the graphics APIs the shell may try. Loaded from
// "globalgamemanagers" (context slot 10) and only read afterwards:
//
//   BuildSettings& settings = GetBuildSettings();          // once the managers are loaded
//   if (!settings.GetLoadError().empty()) ... fail start-up with that text
//   core::string first = settings.GetScenes()[0];           // "Assets/Levels/Lake.orrery"
//   int index = settings.GetSceneIndex("Lake");             // 0; -1 when unknown
//   core::string dataFile = settings.GetScenePathName(0);   // "level0"; empty out of range
//
//   if (GetBuildSettingsPtr() == nullptr) ...               // global managers not loaded yet
//
// Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>

// "GUID": the four words "data[0]" to "data[3]".
template <> struct SerializeTraits<OrreryGUID> : SerializeTraitsBase<OrreryGUID>
{
    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> static void Transfer(OrreryGUID& guid, TransferFunction& transfer)
    {
        transfer.Transfer(guid.data[0], "data[0]");
        transfer.Transfer(guid.data[1], "data[1]");
        transfer.Transfer(guid.data[2], "data[2]");
        transfer.Transfer(guid.data[3], "data[3]");
    }
};

// Per-class layout hashes, stored as a "map" of type to hash. Kept as a sorted
// array: type addresses differ from run to run, so entries are sorted again
// after every read (by address, ties by hash).
struct RuntimeClassHashes
{
    typedef std::pair<const Orrery::Type*, Hash128> Entry;

    explicit RuntimeClassHashes(MemLabelId label) : entries(label) {}
    void Sort();
    // Null when the type has no entry.
    const Hash128* Find(const Orrery::Type* type) const;

    dynamic_array<Entry> entries;
};

template <> struct SerializeTraits<RuntimeClassHashes> : SerializeTraitsBase<RuntimeClassHashes>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(RuntimeClassHashes& data, TransferFunction& transfer)
    {
        // The same count-and-pairs form as a map, without padding.
        transfer.TransferSTLStyleArray(data.entries);
        if (transfer.IsReading())
            data.Sort();
    }
};

class BuildSettings : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<core::string> StringList;
    typedef std::map<Hash128, Hash128> ScriptHashes;

    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Rebuilds the level file names ("level0", "level1", ...) for the scene count.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The level file name of a build index, or empty outside the scene list.
    core::string GetScenePathName(int buildIndex) const;
    // The build index of a scene given by bare name, full path or display path
    // (ASCII case-insensitive); -1 when none matches.
    int GetSceneIndex(const core::string& scene) const;
    // Assets/Levels/Lake.orrery -> Levels/Lake.
    static core::string ConvertScenePathToDisplayScenePath(const core::string& path);
    // Levels/Lake -> Assets/Levels/Lake.orrery.
    static core::string ConvertDisplayScenePathToScenePath(const core::string& path);

    // Empty, or "Incompatible build settings." when the last read found data of
    // an engine version below 5.0.0a1; start-up fails with it.
    const core::string& GetLoadError() const { return m_LoadError; }

    const StringList& GetScenes() const { return m_Scenes; }
    int GetSceneCount() const { return int(m_Scenes.size()); }
    const StringList& GetLevelFileNames() const { return m_LevelFileNames; }
    const StringList& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const StringList& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    const StringList& GetBuildTags() const { return m_BuildTags; }
    const OrreryGUID& GetBuildGUID() const { return m_BuildGUID; }
    bool GetHasShadows() const { return m_HasShadows; }
    bool GetHasSoftShadows() const { return m_HasSoftShadows; }
    bool GetHasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    bool GetIsDebugBuild() const { return m_IsDebugBuild; }
    bool GetUsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    bool GetHasClusterRendering() const { return m_HasClusterRendering; }
    const core::string& GetVersion() const { return m_Version; }
    const core::string& GetAuthToken() const { return m_AuthToken; }
    const RuntimeClassHashes& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const ScriptHashes& GetScriptHashes() const { return m_ScriptHashes; }
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }

private:
    void CheckVersionAfterRead();

    StringList m_Scenes;
    StringList m_LevelFileNames; // not serialized
    StringList m_PreloadedPlugins;
    StringList m_EnabledVRDevices;
    StringList m_BuildTags;
    OrreryGUID m_BuildGUID;
    bool m_HasShadows;
    bool m_HasSoftShadows;
    bool m_HasLocalLightShadows;
    bool m_EnableDynamicBatching;
    bool m_IsDebugBuild;
    bool m_UsesOnMouseEvents;
    bool m_HasClusterRendering;
    core::string m_Version;
    core::string m_AuthToken;
    RuntimeClassHashes m_RuntimeClassHashes;
    ScriptHashes m_ScriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;
    core::string m_LoadError;
};

// The manager in context slot 10; call only once the global managers are loaded.
BuildSettings& GetBuildSettings();
// The same, or null while the slot is empty (the managers are not loaded yet).
BuildSettings* GetBuildSettingsPtr();

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // No object references: remapping has nothing to visit past the base.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;

    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Transfer(m_BuildTags, "buildTags");
    transfer.Transfer(m_BuildGUID, "buildGUID");
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(m_HasClusterRendering, "hasClusterRendering");
    transfer.Align();

    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    if (transfer.IsReading())
        CheckVersionAfterRead();

    transfer.Transfer(m_RuntimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(m_ScriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

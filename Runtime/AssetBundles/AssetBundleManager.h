#pragma once
// The registry of loaded asset bundles by name and of the scenes they provide;
// the scene loader asks it for a scene's files and for the objects to preload.
//
//   AssetBundleManager& manager = GetAssetBundleManager();
//   core::string scenePath, sceneFile, sharedAssets;
//   if (manager.GetAssetBundleScenePaths("Lake", scenePath, sceneFile, sharedAssets)) ...
//
//   dynamic_array<int> ids(kMemTempAlloc);            // the ids asked for, in any order
//   manager.CollectPreloadDataDependencies(bundle, bundle->GetDependencies(), ids, false, false);
//   // ids: everything that must be loaded, scripts first, then by file and local id
//
// Lookups take the lock for reading (the loading thread calls them); the
// registration side takes it for writing. The engine itself registers nothing:
// whoever loads bundles fills the tables with AddAssetBundle and friends.
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstdint>
#include <cstring>

// A bundle asset load in progress, as the manager sees it.
class AssetBundleLoadAssetOperation
{
public:
    virtual ~AssetBundleLoadAssetOperation() = default;
    virtual bool IsDone() const = 0;
    // The operation's two id lists: the objects it preloads and the assets it loads.
    virtual const dynamic_array<int>& GetPreloadInstanceIDs() const = 0;
    virtual const dynamic_array<int>& GetAssetInstanceIDs() const = 0;
};

class AssetBundleManager
{
public:
    struct ConstantStringLess
    {
        bool operator()(const ConstantString& a, const ConstantString& b) const
        {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        }
    };
    typedef vector_map<ConstantString, AssetBundle*, ConstantStringLess> LoadedAssetBundles;
    typedef core::hash_map<core::string, AssetBundle*> SceneBundleMap;

    // The sort record of a preload object.
    struct PreloadData
    {
        int32_t instanceID;
        SerializedObjectIdentifier identifier;
        int32_t sortKey; // -1 for a script, so scripts load first
    };

    // One id of the dependency search: look in bundle first, then in dependencies.
    struct SearchEntry
    {
        int32_t instanceID;
        AssetBundle* bundle;
        const dynamic_array<ConstantString>* dependencies;
    };

    explicit AssetBundleManager(MemLabelId label);
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    ReadWriteLock& GetLock() { return m_Lock; }

    // Registration (write lock). A scene bundle's container paths become its
    // scenes, by path and by file name without extension.
    void AddAssetBundle(AssetBundle* bundle);
    void RemoveAssetBundle(AssetBundle* bundle);
    void AddPendingAssetLoad(AssetBundleLoadAssetOperation* operation);
    void RemovePendingAssetLoad(AssetBundleLoadAssetOperation* operation);
    // Null when no bundle of that name is loaded (read lock).
    AssetBundle* FindLoadedAssetBundle(const char* name);

    // The caller holds the read lock. False when no bundle provides the scene.
    bool GetAssetBundleAndScenePathBySceneName(const core::string& sceneNameOrPath, AssetBundle*& outBundle,
                                               core::string& outScenePath);
    bool GetAssetBundleScenePaths(const core::string& scene, core::string& outScenePath, core::string& outSceneFilePath,
                                  core::string& outSharedAssetsPath);

    void CollectPreloadDataDependencies(AssetBundle* bundle, const dynamic_array<ConstantString>& dependencies,
                                        dynamic_array<int>& instanceIDs, bool scriptsOnly, bool lockHeld);
    void CollectPreloadObjectsFromAssetBundleLoadAssetOperations(dynamic_array<int>& outInstanceIDs);

    void CollectPreloadDataRecursively(AssetBundle* bundle, const dynamic_array<ConstantString>& dependencies,
                                       dynamic_array<int>& instanceIDs, bool lockHeld);
    AssetBundle* CollectPreloadData(int instanceID, AssetBundle* bundle,
                                    const dynamic_array<ConstantString>* dependencies, dynamic_array<int>& outIDs,
                                    bool lockHeld);
    // Looks up identifiers and types in the persistent manager, then orders the ids.
    static void SortPreloadObjects(dynamic_array<int>& instanceIDs, bool scriptsOnly);
    // The ordering itself: scripts first, then file index, then local identifier.
    static void SortPreloadData(dynamic_array<PreloadData>& records, dynamic_array<int>& outInstanceIDs);

private:
    LoadedAssetBundles m_LoadedAssetBundles;
    core::hash_map<AssetBundleLoadAssetOperation*, bool> m_PendingAssetLoads;
    SceneBundleMap m_ScenesByPath;
    SceneBundleMap m_ScenesByName;
    ReadWriteLock m_Lock;
};

// The instance, made by the start-up registry.
AssetBundleManager& GetAssetBundleManager();

/*
 * Keeps tables of loaded bundles, their scenes and pending asset loads, and answers lookups from
 * them. Registration fills the tables under the write lock; a scene query resolves a name or path
 * to a bundle and then to files in its mounted archive. A preload query expands ids through the
 * bundles' preload tables and dependencies, then orders the result for loading. The tables hold
 * raw pointers and own nothing, so a bundle or operation must be removed before it is destroyed. A
 * collection callback marks the ids of pending loads as roots.
 */
#include "Runtime/AssetBundles/AssetBundleManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <set>

namespace asset_bundle_manager_detail
{
RuntimeStatic<AssetBundleManager, true> s_AssetBundleManager(kMemManager, "AssetBundle", "AssetBundleManager",
                                                             kInitializeOnRuntimeInitialize,
                                                             kRuntimeInitializeOrderDefault, 16);

// Turns "assets/scenes/lake.orrery" into "lake". Registration builds its name keys with this and
// lookups compare against it, so both sides must keep using the same function. The last component
// is taken first, so a dot in a folder name is not mistaken for an extension.
core::string FileNameWithoutExtension(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

// The answer is a snapshot: once the mutex is released, another thread may create or destroy the
// object.
bool IsObjectInMemory(int instanceID)
{
    // When a preload search runs with the manager's lock already held, this mutex is taken inside
    // it. Code that holds this mutex must therefore not wait for the manager's write lock.
    Mutex::AutoLock lock(gCreateObjectMutex);
    return Object::IDToPointer(instanceID) != nullptr;
}

// Marks every id not yet visited, and queues a search for those not in memory.
void InsertIDs(const dynamic_array<int>& ids, AssetBundle* bundle, const dynamic_array<ConstantString>* dependencies,
               std::set<int>& visited, dynamic_array<AssetBundleManager::SearchEntry>& stack)
{
    for (int id : ids)
    {
        // A failed insert means the id was seen before. This drops duplicates and also ends the
        // search when preload lists refer to each other in a cycle.
        if (!visited.insert(id).second)
            continue;
        // An object in memory stays in the visited set, and so in the final list, but its own
        // preload list is not expanded.
        if (!IsObjectInMemory(id))
            stack.push_back(AssetBundleManager::SearchEntry{id, bundle, dependencies});
    }
}
} // namespace asset_bundle_manager_detail

AssetBundleManager& GetAssetBundleManager()
{
    // Before the registry ran (tools, early callers) the instance is made here.
    asset_bundle_manager_detail::s_AssetBundleManager.EnsureInitialized();
    return *asset_bundle_manager_detail::s_AssetBundleManager;
}

namespace asset_bundle_manager_detail
{
// What pending asset loads preload stays loaded through an unused-asset collection.
void MarkPreloadingObjectsAsRoots(GarbageCollectorThreadState& state)
{
    // The list is a copy gathered under the manager's read lock, which is released again before
    // the marking starts.
    dynamic_array<int> preloading(kMemTempAlloc);
    GetAssetBundleManager().CollectPreloadObjectsFromAssetBundleLoadAssetOperations(preloading);
    for (int id : preloading)
        MarkInstanceIDAsRoot(id, state);
}
} // namespace asset_bundle_manager_detail

AssetBundleManager::AssetBundleManager(MemLabelId label)
    : m_PendingAssetLoads(label), m_ScenesByPath(label), m_ScenesByName(label)
{
    // The callback is a free function that reads the global instance, not the manager being
    // constructed here.
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(
        asset_bundle_manager_detail::MarkPreloadingObjectsAsRoots);
}

AssetBundleManager::~AssetBundleManager()
{
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(
        asset_bundle_manager_detail::MarkPreloadingObjectsAsRoots);
}

void AssetBundleManager::AddAssetBundle(AssetBundle* bundle)
{
    // A null bundle is ignored, before its name is read and before the lock is taken.
    if (bundle == nullptr)
        return;
    AutoWriteLock lock(m_Lock);
    LoadedAssetBundles::iterator found = m_LoadedAssetBundles.find(bundle->GetAssetBundleName());
    // A second bundle with a name already in use takes over the entry, so one name leads to one
    // bundle, the latest added.
    if (found != m_LoadedAssetBundles.end())
        found->second = bundle;
    else
        m_LoadedAssetBundles.insert_one(std::make_pair(bundle->GetAssetBundleName(), bundle));
    // The container paths of an ordinary bundle are assets, so they stay out of the scene tables.
    if (!bundle->IsStreamedSceneAssetBundle())
        return;
    for (const auto& entry : bundle->GetContainer())
    {
        // Erasing first lets the newest bundle win, whether or not insert would replace an
        // existing key. The name table below works the same way: two scenes called "lake" in
        // different folders share one name entry, while both stay reachable by path.
        m_ScenesByPath.erase(entry.first);
        m_ScenesByPath.insert(entry.first, bundle);
        const core::string name = asset_bundle_manager_detail::FileNameWithoutExtension(entry.first);
        m_ScenesByName.erase(name);
        m_ScenesByName.insert(name, bundle);
    }
}

void AssetBundleManager::RemoveAssetBundle(AssetBundle* bundle)
{
    AutoWriteLock lock(m_Lock);
    // Entries are matched by pointer, not by name. If another bundle has taken over the name,
    // removing the older one leaves the newer entry alone. The iterator returned by erase is
    // already the next element, so it is not advanced again.
    for (LoadedAssetBundles::iterator it = m_LoadedAssetBundles.begin(); it != m_LoadedAssetBundles.end();)
        it = it->second == bundle ? m_LoadedAssetBundles.erase(it) : it + 1;
    for (SceneBundleMap* scenes : {&m_ScenesByPath, &m_ScenesByName})
    {
        for (SceneBundleMap::iterator it = scenes->begin(); it != scenes->end();)
            it = it->second == bundle ? scenes->erase(it) : ++it;
    }
}

void AssetBundleManager::AddPendingAssetLoad(AssetBundleLoadAssetOperation* operation)
{
    AutoWriteLock lock(m_Lock);
    // The map serves as a set: its key is the operation and the stored bool is not read. The
    // pointer is dereferenced when preload ids are collected, so the operation must stay alive
    // until RemovePendingAssetLoad.
    m_PendingAssetLoads.insert(operation, true);
}

void AssetBundleManager::RemovePendingAssetLoad(AssetBundleLoadAssetOperation* operation)
{
    AutoWriteLock lock(m_Lock);
    m_PendingAssetLoads.erase(operation);
}

AssetBundle* AssetBundleManager::FindLoadedAssetBundle(const char* name)
{
    // The lock covers the lookup and is released on return, so it does not keep the returned
    // bundle registered or alive. Names compare with strcmp, so case matters.
    AutoReadLock lock(m_Lock);
    ConstantString key(name, kMemTempAlloc);
    LoadedAssetBundles::iterator found = m_LoadedAssetBundles.find(key);
    return found != m_LoadedAssetBundles.end() ? found->second : nullptr;
}

bool AssetBundleManager::GetAssetBundleAndScenePathBySceneName(const core::string& sceneNameOrPath,
                                                               AssetBundle*& outBundle, core::string& outScenePath)
{
    outBundle = nullptr;
    // A slash decides which table is asked: "lake" is a scene name, "assets/scenes/lake.orrery" a
    // path.
    if (sceneNameOrPath.find('/') == core::string::npos)
    {
        SceneBundleMap::iterator found = m_ScenesByName.find(sceneNameOrPath);
        if (found == m_ScenesByName.end())
            return false;
        outBundle = found->second;
        // The name table stores just the bundle, so the full path has to be found again in its
        // container. The first entry whose file name matches, ignoring case, supplies it. If none
        // matches, outScenePath keeps the caller's value and the result is still true.
        for (const auto& entry : outBundle->GetContainer())
        {
            const core::string name = asset_bundle_manager_detail::FileNameWithoutExtension(entry.first);
            if (name.size() == sceneNameOrPath.size() && StrICmp(name, sceneNameOrPath) == 0)
            {
                outScenePath = entry.first;
                break;
            }
        }
        return true;
    }

    // This is an array rather than a pointer so that sizeof counts its characters: 8 with the
    // terminator, hence 7 after subtracting one.
    const char kSceneExtension[] = ".orrery";
    // A full asset path, recognised by prefix and extension in any case, is used as it stands. Any
    // other query containing a slash is taken as a display path and converted before the lookup.
    const bool isAssetPath = BeginsWithCaseInsensitive(sceneNameOrPath.c_str(), "Assets/") &&
                             EndsWithCaseInsensitive(sceneNameOrPath.c_str(), sceneNameOrPath.size(), kSceneExtension,
                                                     sizeof(kSceneExtension) - 1);
    const core::string scenePath =
        isAssetPath ? sceneNameOrPath : BuildSettings::ConvertDisplayScenePathToScenePath(sceneNameOrPath);
    SceneBundleMap::iterator found = m_ScenesByPath.find(scenePath);
    if (found == m_ScenesByPath.end())
        return false;
    outBundle = found->second;
    // The key stored at registration is returned, not the text of the query.
    outScenePath = found->first;
    return true;
}

bool AssetBundleManager::GetAssetBundleScenePaths(const core::string& scene, core::string& outScenePath,
                                                  core::string& outSceneFilePath, core::string& outSharedAssetsPath)
{
    // The scene lookup below takes no lock itself and relies on this one. It is held to the end
    // because the bundle and its archive info are read after the lookup.
    AutoReadLock lock(m_Lock);
    AssetBundle* bundle = nullptr;
    core::string scenePath(scene);
    if (!GetAssetBundleAndScenePathBySceneName(scene, bundle, scenePath) || bundle == nullptr)
        return false;

    const AssetBundleArchiveInfo* archive = bundle->GetArchiveInfo();
    // The files can be opened only through a mounted archive. The empty name test also protects
    // the size() - 1 below from wrapping around. The out parameters are not written on any failing
    // path.
    if (archive == nullptr || !archive->mounted || archive->files.empty() || archive->name.empty())
        return false;
    const core::string root = AppendPathName(AssetBundle::kAssetBundleRootPath, archive->name);

    core::string sceneFileName;
    core::string sharedAssetsName;
    // With a hash, the scene file is the hash entry and the shared file takes the archive name
    // without its last character: "CAB-1234" gives "CAB-123.sharedAssets". Without one, both names
    // derive from the scene, as in "BuildPlayer-sea" and "BuildPlayer-sea.sharedAssets".
    if (bundle->GetSceneHash(scenePath, sceneFileName))
    {
        sharedAssetsName = archive->name.substr(0, archive->name.size() - 1);
    }
    else
    {
        sceneFileName = core::string("BuildPlayer-") + asset_bundle_manager_detail::FileNameWithoutExtension(scenePath);
        sharedAssetsName = sceneFileName;
    }
    outScenePath = scenePath;
    outSceneFilePath = AppendPathName(root, sceneFileName);
    outSharedAssetsPath = AppendPathNameExtension(AppendPathName(root, sharedAssetsName), "sharedAssets");
    return true;
}

void AssetBundleManager::CollectPreloadDataDependencies(AssetBundle* bundle,
                                                        const dynamic_array<ConstantString>& dependencies,
                                                        dynamic_array<int>& instanceIDs, bool scriptsOnly,
                                                        bool lockHeld)
{
    // The list returns unchanged here, in its given order, and scriptsOnly is not applied to it.
    if (instanceIDs.empty() || (bundle != nullptr && bundle->HasExplicitDataLayout()))
        return;
    CollectPreloadDataRecursively(bundle, dependencies, instanceIDs, lockHeld);
    SortPreloadObjects(instanceIDs, scriptsOnly);
}

// Works through an explicit stack instead of calling itself, so long dependency chains do not use
// up the call stack. The ids passed in are part of the result, which replaces the list in
// ascending order.
void AssetBundleManager::CollectPreloadDataRecursively(AssetBundle* bundle,
                                                       const dynamic_array<ConstantString>& dependencies,
                                                       dynamic_array<int>& instanceIDs, bool lockHeld)
{
    std::set<int> visited;
    dynamic_array<SearchEntry> stack(kMemTempAlloc);
    asset_bundle_manager_detail::InsertIDs(instanceIDs, bundle, &dependencies, visited, stack);

    dynamic_array<int> found(kMemTempAlloc);
    while (!stack.empty())
    {
        // The entry is copied because pop_back ends the element's life and later pushes may move
        // the storage.
        const SearchEntry entry = stack.back();
        stack.pop_back();
        found.clear();
        AssetBundle* owner = CollectPreloadData(entry.instanceID, entry.bundle, entry.dependencies, found, lockHeld);
        // Newly found ids are searched in the bundle that listed them and in that bundle's own
        // dependencies, not in those of the original request. The stack keeps pointers to these
        // lists, so the owners must outlive the search.
        if (owner != nullptr)
            asset_bundle_manager_detail::InsertIDs(found, owner, &owner->GetDependencies(), visited, stack);
    }

    instanceIDs.clear();
    instanceIDs.reserve(visited.size());
    for (int id : visited)
        instanceIDs.push_back(id);
}

AssetBundle* AssetBundleManager::CollectPreloadData(int instanceID, AssetBundle* bundle,
                                                    const dynamic_array<ConstantString>* dependencies,
                                                    dynamic_array<int>& outIDs, bool lockHeld)
{
    // Without a lock from the caller, it is taken for this one lookup, so the tables may change
    // between two ids of the same search. Pass lockHeld as true when the whole search must see one
    // state.
    if (!lockHeld)
        m_Lock.ReadLock();
    AssetBundle* result = nullptr;
    // An asset with an empty preload range still counts as found: its bundle is returned and the
    // dependencies are not asked.
    if (bundle != nullptr && bundle->GetPreloadData(instanceID, outIDs))
        result = bundle;
    else if (dependencies != nullptr)
    {
        // Dependencies are tried in list order and the first that knows the id wins. Names without
        // a loaded bundle are skipped; when nobody knows the id, the result is null.
        for (const ConstantString& name : *dependencies)
        {
            LoadedAssetBundles::iterator found = m_LoadedAssetBundles.find(name);
            if (found != m_LoadedAssetBundles.end() && found->second != nullptr &&
                found->second->GetPreloadData(instanceID, outIDs))
            {
                result = found->second;
                break;
            }
        }
    }
    if (!lockHeld)
        m_Lock.ReadUnlock();
    return result;
}

void AssetBundleManager::SortPreloadObjects(dynamic_array<int>& instanceIDs, bool scriptsOnly)
{
    dynamic_array<const Orrery::Type*> types(kMemTempAlloc);
    dynamic_array<SerializedObjectIdentifier> identifiers(kMemTempAlloc);
    PersistentManager* persistentManager = GetPersistentManager();
    // Without a persistent manager both arrays stay empty, and the index checks below supply a
    // null type and a default identifier.
    if (persistentManager != nullptr)
        persistentManager->GetSerializedTypesAndIdentifiers(instanceIDs, types, identifiers);

    const Orrery::Type* scriptType = GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoScript);
    dynamic_array<PreloadData> records(kMemTempAlloc);
    records.reserve(instanceIDs.size());
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        const Orrery::Type* type = i < types.size() ? types[i] : nullptr;
        // The null test keeps an unknown type from matching when the script type itself is null.
        const bool isScript = type != nullptr && type == scriptType;
        if (scriptsOnly && !isScript)
            continue;
        PreloadData record;
        record.instanceID = instanceIDs[i];
        record.identifier = i < identifiers.size() ? identifiers[i] : SerializedObjectIdentifier();
        record.sortKey = isScript ? -1 : 0;
        records.push_back(record);
    }
    SortPreloadData(records, instanceIDs);
}

void AssetBundleManager::SortPreloadData(dynamic_array<PreloadData>& records, dynamic_array<int>& outInstanceIDs)
{
    // Stable: equal records keep the ascending id order they arrive in.
    std::stable_sort(records.begin(), records.end(),
                     [](const PreloadData& a, const PreloadData& b)
                     {
                         if (a.sortKey != b.sortKey)
                             return a.sortKey < b.sortKey;
                         // The local identifier has meaning only within its file, so the file
                         // index is compared first. This also keeps objects of one file next to
                         // each other.
                         if (a.identifier.serializedFileIndex != b.identifier.serializedFileIndex)
                             return a.identifier.serializedFileIndex < b.identifier.serializedFileIndex;
                         return a.identifier.localIdentifierInFile < b.identifier.localIdentifierInFile;
                     });
    outInstanceIDs.clear();
    outInstanceIDs.reserve(records.size());
    for (const PreloadData& record : records)
        outInstanceIDs.push_back(record.instanceID);
}

void AssetBundleManager::CollectPreloadObjectsFromAssetBundleLoadAssetOperations(dynamic_array<int>& outInstanceIDs)
{
    // An id may occur in several operations or in both lists of one; the set reports it once, in
    // ascending order.
    std::set<int> ids;
    {
        AutoReadLock lock(m_Lock);
        if (m_PendingAssetLoads.empty())
            return;
        for (const auto& pending : m_PendingAssetLoads)
        {
            // An operation contributes its ids once it is done and for as long as it remains
            // registered; one still running is passed over.
            if (!pending.first->IsDone())
                continue;
            for (int id : pending.first->GetPreloadInstanceIDs())
                ids.insert(id);
            for (int id : pending.first->GetAssetInstanceIDs())
                ids.insert(id);
        }
    }
    // The ids are appended after the lock is released. The caller's list is not cleared first.
    for (int id : ids)
        outInstanceIDs.push_back(id);
}

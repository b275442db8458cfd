#pragma once
// The table of contents of an asset bundle: its assets by path, the objects each
// asset needs loaded first (a range of the preload table), the bundles it depends
// on and, for scene bundles, the scene files.
//
//   AssetBundle::range found = bundle->GetPathRange("Assets\\Textures\\Grass.png");
//   for (AssetBundle::AssetMap::const_iterator it = found.first; it != found.second; ++it)
//       use(it->second.asset);
//
//   dynamic_array<int> preload(kMemTempAlloc);
//   if (bundle->GetPreloadData(assetInstanceID, preload)) ...   // false: not an asset of the bundle
//
// The lookups are rebuilt from the serialized fields after every read. The
// archive the bundle came from is set by whoever loads it (SetArchiveInfo).
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/ConstantStringSerializeTraits.h"

#include <cstdint>
#include <map>
#include <utility>

// The archive a bundle was read from, as its loader records it.
struct AssetBundleArchiveInfo
{
    core::string name;
    // Set by the loader when the archive's files can be read under "archive:/".
    bool mounted = false;
    dynamic_array<core::string> files;
};

class AssetBundle : public NamedObject
{
    DECLARE_RUNTIME_CLASS(AssetBundle, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct AssetInfo
    {
        DECLARE_SERIALIZE(AssetInfo)
    public:
        int32_t preloadIndex = 0;
        int32_t preloadSize = 0;
        PPtr<Object> asset;
    };

    typedef std::multimap<core::string, AssetInfo> AssetMap;
    typedef std::pair<AssetMap::const_iterator, AssetMap::const_iterator> range;
    typedef std::map<core::string, core::string> SceneHashMap;

    static const char kAssetBundleRootPath[];

    // Path flags: which short forms of a container path find its asset.
    enum
    {
        kPathFlagFileNameWithoutExtension = 1,
        kPathFlagFileNameWithExtension = 2
    };

    AssetBundle(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundle() override;

    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // The exact key, else (for a bare file name) the name containers' entries.
    range GetPathRange(const core::string& path) const;
    // Appends the ids of the asset's preload range, in table order.
    bool GetPreloadData(int assetInstanceID, dynamic_array<int>& outInstanceIDs) const;
    bool GetSceneHash(const core::string& scenePath, core::string& outFileName) const;
    // The asset's stored type, null when unknown.
    const Orrery::Type* GetAssetType(int assetInstanceID) const;

    void BuildLookupAndNameContainerFromPathContainer();

    const AssetMap& GetContainer() const { return m_Container; }
    const AssetInfo& GetMainAsset() const { return m_MainAsset; }
    const dynamic_array<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    const ConstantString& GetAssetBundleName() const { return m_AssetBundleName; }
    const dynamic_array<ConstantString>& GetDependencies() const { return m_Dependencies; }
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    bool HasExplicitDataLayout() const { return m_ExplicitDataLayout; }
    int32_t GetPathFlags() const { return m_PathFlags; }
    const SceneHashMap& GetSceneHashes() const { return m_SceneHashes; }

    // Not owned; null until the loader sets it.
    void SetArchiveInfo(const AssetBundleArchiveInfo* archive) { m_Archive = archive; }
    const AssetBundleArchiveInfo* GetArchiveInfo() const { return m_Archive; }

private:
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetMap m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility;
    ConstantString m_AssetBundleName;
    dynamic_array<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;
    bool m_ExplicitDataLayout;
    int32_t m_PathFlags;
    SceneHashMap m_SceneHashes;

    AssetMap m_NameContainer;
    AssetMap m_NameWithExtensionContainer;
    core::hash_map<int, AssetInfo> m_AssetLookup;
    core::hash_map<int, const Orrery::Type*> m_TypeLookup;
    const AssetBundleArchiveInfo* m_Archive;
};

template <class TransferFunction> void AssetBundle::AssetInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

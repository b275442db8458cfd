/*
 * Reads and writes an asset bundle's table of contents and answers lookups against it. Transfer
 * moves the stored fields and, after a read, rebuilds four derived tables from the path container:
 * two by short file name, two by instance ID. GetPathRange searches the path container and then
 * the name tables, while GetPreloadData and GetAssetType depend on the ID tables. Any other change
 * to the container or path flags needs another rebuild before those queries agree with it. A
 * rebuild also invalidates ranges handed out earlier from the name tables.
 */
#include "Runtime/AssetBundles/AssetBundle.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

const char AssetBundle::kAssetBundleRootPath[] = "archive:/";

namespace asset_bundle_detail
{
// Leaves the preload range at index 0, size 0, so GetPreloadData succeeds for such an asset but
// appends nothing.
AssetBundle::AssetInfo MakeAssetInfo(const PPtr<Object>& asset)
{
    AssetBundle::AssetInfo info;
    info.asset = asset;
    return info;
}
} // namespace asset_bundle_detail

AssetBundle::AssetBundle(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(label), m_RuntimeCompatibility(1), m_Dependencies(label),
      m_IsStreamedSceneAssetBundle(false), m_ExplicitDataLayout(false), m_PathFlags(3), m_AssetLookup(label),
      m_TypeLookup(label), m_Archive(nullptr)
{
    SetHideFlags(kHideAndDontSave);
}

AssetBundle::~AssetBundle() = default;

template <class TransferFunction> void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // These assignments must precede the field transfers, which overwrite them with stored values.
    // A newly constructed bundle starts with compatibility 1, whereas a version 1 record ends up
    // with 0.
    if (transfer.IsReading())
    {
        // What a record of an older version leaves unset.
        m_RuntimeCompatibility = 0;
        m_PathFlags = 3;
    }

    if (transfer.IsOldVersion(1))
    {
        // Version 1: only the container and the main asset, as plain references.
        std::multimap<core::string, PPtr<Object>> container;
        transfer.Transfer(container, "m_Container");
        PPtr<Object> mainAsset;
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (const auto& entry : container)
            m_Container.insert(std::make_pair(entry.first, asset_bundle_detail::MakeAssetInfo(entry.second)));
        m_MainAsset = asset_bundle_detail::MakeAssetInfo(mainAsset);
    }
    else
    {
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        // The bool before this can end off a boundary, so padding is needed before the 32-bit
        // value. Reading and writing share this call, which keeps both at the same offset.
        transfer.Align();
        // The flag is stored as a 32-bit integer: written as 0 or 1, and read back as true for any
        // nonzero value.
        int32_t explicitDataLayout = m_ExplicitDataLayout ? 1 : 0;
        transfer.Transfer(explicitDataLayout, "m_ExplicitDataLayout");
        m_ExplicitDataLayout = explicitDataLayout != 0;
        transfer.Transfer(m_PathFlags, "m_PathFlags");
        transfer.Transfer(m_SceneHashes, "m_SceneHashes");
    }

    // The derived tables are not serialized, so a read has to recreate them; a write leaves them
    // as they are.
    if (transfer.IsReading())
        BuildLookupAndNameContainerFromPathContainer();
}

void AssetBundle::BuildLookupAndNameContainerFromPathContainer()
{
    // Entries from an earlier read must go first, because the name multimaps would otherwise
    // accumulate duplicates.
    m_NameContainer.clear();
    m_NameWithExtensionContainer.clear();
    m_AssetLookup.clear();
    m_TypeLookup.clear();

    dynamic_array<int> assetIDs(kMemTempAlloc);
    assetIDs.reserve(m_Container.size());
    for (const auto& entry : m_Container)
    {
        const int id = entry.second.asset.GetInstanceID();
        assetIDs.push_back(id);
        if ((m_PathFlags & (kPathFlagFileNameWithoutExtension | kPathFlagFileNameWithExtension)) != 0)
        {
            // With both flags set, "assets/textures/grass.png" is filed under "grass" and
            // "grass.png". Files of the same name in different folders share a key, so a short
            // name can yield several entries.
            const core::string fileName = GetLastPathNameComponent(entry.first);
            if ((m_PathFlags & kPathFlagFileNameWithoutExtension) != 0)
                m_NameContainer.insert(std::make_pair(DeletePathNameExtension(fileName), entry.second));
            if ((m_PathFlags & kPathFlagFileNameWithExtension) != 0)
                m_NameWithExtensionContainer.insert(std::make_pair(fileName, entry.second));
        }
        // The first entry of an asset listed under several paths wins.
        m_AssetLookup.insert(id, entry.second);
    }

    // Without a manager the type table stays empty and GetAssetType returns null; path, name and
    // preload lookups still work.
    PersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr || assetIDs.empty())
        return;
    dynamic_array<const Orrery::Type*> types(kMemTempAlloc);
    // The results are matched to the IDs by position, so assetIDs must keep its order until the
    // loop below is done.
    persistentManager->GetSerializedTypes(assetIDs, types);
    for (size_t i = 0; i < assetIDs.size() && i < types.size(); ++i)
        m_TypeLookup.insert(assetIDs[i], types[i]);
}

AssetBundle::range AssetBundle::GetPathRange(const core::string& path) const
{
    core::string key(path);
    if (!key.empty())
        ConvertSeparatorsToOrrery(key.begin()); // begin() gives shared text storage of its own
    // Unless the layout is explicit, lookups use a lowercase key, so "Assets\Grass.png" is
    // searched as "assets/grass.png" and container keys must be lowercase to match.
    if (!m_ExplicitDataLayout)
        ToLowerInplace(key);

    range found = m_Container.equal_range(key);
    if (found.first != found.second)
        return found;
    // The name tables hold only last path components, so a key that still has a separator cannot
    // match there.
    if (key.find('/') != core::string::npos)
        return range(m_Container.end(), m_Container.end());
    found = m_NameContainer.equal_range(key);
    if (found.first != found.second)
        return found;
    return m_NameWithExtensionContainer.equal_range(key);
}

bool AssetBundle::GetPreloadData(int assetInstanceID, dynamic_array<int>& outInstanceIDs) const
{
    core::hash_map<int, AssetInfo>::const_iterator found = m_AssetLookup.find(assetInstanceID);
    if (found == m_AssetLookup.end())
        return false;
    const AssetInfo& info = found->second;
    // The range comes from a file: keep to the table.
    const int64_t tableSize = int64_t(m_PreloadTable.size());
    // The sum is made in 64 bits so that a large index cannot wrap past the check: 2147483647 plus
    // 1 stays 2147483648. With a table of 10, index 8 and size 2 end at 10 and pass; size 3 ends
    // at 11 and is rejected.
    const int64_t begin = info.preloadIndex;
    const int64_t end = begin + int64_t(info.preloadSize);
    if (info.preloadSize < 0 || begin < 0 || end > tableSize)
    {
        ErrorStringObject(Format("The preload range (%d, %d) of an asset lies outside the asset bundle's preload table "
                                 "of %d entries",
                                 info.preloadIndex, info.preloadSize, int(tableSize))
                              .c_str(),
                          GetInstanceID());
        // True means only that the asset belongs to the bundle. Here the output is left as it was,
        // with no partial range appended.
        return true;
    }
    for (int64_t i = begin; i < end; ++i)
        outInstanceIDs.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
    return true;
}

// On a miss outFileName keeps its previous value. The path is matched exactly, without the
// separator or case conversion that GetPathRange applies.
bool AssetBundle::GetSceneHash(const core::string& scenePath, core::string& outFileName) const
{
    SceneHashMap::const_iterator found = m_SceneHashes.find(scenePath);
    if (found == m_SceneHashes.end())
        return false;
    outFileName = found->second;
    return true;
}

const Orrery::Type* AssetBundle::GetAssetType(int assetInstanceID) const
{
    core::hash_map<int, const Orrery::Type*>::const_iterator found = m_TypeLookup.find(assetInstanceID);
    return found != m_TypeLookup.end() ? found->second : nullptr;
}

IMPLEMENT_REGISTER_CLASS(AssetBundle)
IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

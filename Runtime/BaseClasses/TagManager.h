#pragma once
// The names of tags, layers and sorting layers: built-in defaults plus the
// project's own, read from the global managers file. A global manager in
// context slot 2.
//
//   TagManager* tags = GetTagManager();                  // null when not loaded
//   int mainCamera = tags->StringToTag("MainCamera");    // 5; -1 for an unknown name
//   int water = tags->StringToLayer("Water");            // 4
//   const core::string& name = tags->LayerToString(2);   // "Ignore Raycast"
//   int value = tags->GetSortingLayerValueFromUniqueID(renderer.sortingLayerID);
//
// Project tags are numbered 20000 + their place in the file's list; layers 8 to
// 31 are the project's, 0 to 7 are built in. Duplicate registrations are logged
// and the first one wins. Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Format.h"

#include <cstdint>
#include <functional>
#include <map>

struct SortingLayerEntry
{
    DECLARE_SERIALIZE(SortingLayerEntry)

    SortingLayerEntry() : name(kMemString), uniqueID(1), locked(false) {}
    SortingLayerEntry(const char* entryName, uint32_t entryUniqueID)
        : name(entryName, kMemString), uniqueID(entryUniqueID), locked(false)
    {
    }

    core::string name;
    // 0 marks the default layer.
    uint32_t uniqueID;
    // Not serialized; always false in the player.
    bool locked;
};

template <class TransferFunction> void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    transfer.Transfer(uniqueID, "uniqueID");
}

class TagManager final : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kLayerCount = 32,
        kFirstUserLayer = 8,
        kFirstUserTag = 20000,
        kLastUserTag = 30000
    };
    // Built-in tag numbers.
    enum
    {
        kUntagged = 0,
        kRespawnTag = 1,
        kFinishTag = 2,
        kEditorOnlyTag = 3,
        kMainCameraTag = 5,
        kPlayerTag = 6,
        kGameControllerTag = 7
    };

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    // Restores the defaults.
    void Reset() override;

    // Empties every table and registers the built-in tags, layers and the
    // default sorting layer.
    void RegisterDefaultTagsAndLayerMasks();
    void RegisterTag(uint32_t tag, const core::string& name);
    // Layers 0 to 31; others are refused with an error.
    void RegisterLayer(uint32_t layer, const core::string& name);

    // -1 for an unknown (or empty) name.
    int StringToTag(const core::string& name) const;
    int StringToLayer(const core::string& name) const;
    // The empty string for an unnamed layer; layers of 32 and above log
    // "Layer index out of bounds" and give the empty string.
    const core::string& LayerToString(uint32_t layer) const;

    // Sorting layers: a value is a position relative to the default layer.
    uint32_t GetSortingLayerUniqueIDFromValue(int value) const;
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;
    void AddDefaultLayerIfNeeded();
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

private:
    typedef stl_allocator<std::pair<const core::string, uint32_t>, kMemResource> StringToNumberAllocator;
    typedef stl_allocator<std::pair<const uint32_t, core::string>, kMemResource> NumberToStringAllocator;
    typedef std::map<core::string, uint32_t, std::less<core::string>, StringToNumberAllocator> StringToNumberMap;
    typedef std::map<uint32_t, core::string, std::less<uint32_t>, NumberToStringAllocator> NumberToStringMap;

    void ThreadedCleanup();
    void ClearAll();
    void RegisterProjectLayers(const dynamic_array<core::string>& layers);
    void ReadSortingLayersDone();
    template <class TransferFunction> void TransferLayers(TransferFunction& transfer);

    // Null only after ThreadedCleanup.
    StringToNumberMap* m_StringToTag;
    NumberToStringMap* m_TagToString;
    StringToNumberMap* m_StringToLayer;
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

// The tag manager in context slot 2; null when the slot is empty.
TagManager* GetTagManager();

// The body sits in the header so that every transfer kind, including ones
// defined by tests and tools, instantiates the same rules.
template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);

    if (transfer.IsReading())
    {
        RegisterDefaultTagsAndLayerMasks();

        dynamic_array<core::string> tags(kMemTempAlloc);
        transfer.Transfer(tags, "tags");
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(uint32_t(kFirstUserTag + i), tags[i]);

        TransferLayers(transfer);

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        ReadSortingLayersDone();
        return;
    }

    // Project tags; a serialized file leaves out the unnamed ones.
    const bool toFile = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
    dynamic_array<core::string> tags(kMemTempAlloc);
    if (m_TagToString != nullptr)
    {
        for (auto it = m_TagToString->lower_bound(kFirstUserTag);
             it != m_TagToString->end() && it->first <= uint32_t(kLastUserTag); ++it)
        {
            if (toFile && it->second.empty())
                continue;
            tags.push_back(it->second);
        }
    }
    transfer.Transfer(tags, "tags");

    TransferLayers(transfer);

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template <class TransferFunction> void TagManager::TransferLayers(TransferFunction& transfer)
{
    dynamic_array<core::string> layers(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        for (int i = 0; i < kLayerCount; ++i)
            layers.push_back(m_LayerNames[i]);
        transfer.Transfer(layers, "layers");
        return;
    }

    if (transfer.IsOldVersion(1))
    {
        // Version 1 kept one field per layer.
        layers.resize_initialized(kLayerCount);
        for (int i = 0; i < kLayerCount; ++i)
        {
            core::string fieldName = i < kFirstUserLayer ? Format("Builtin Layer %d", i) : Format("User Layer %d", i);
            transfer.Transfer(layers[i], fieldName.c_str());
        }
    }
    else
        transfer.Transfer(layers, "layers");
    RegisterProjectLayers(layers);
}

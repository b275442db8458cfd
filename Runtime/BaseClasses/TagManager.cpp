#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

namespace tag_manager_detail
{
// Registration notices are plain log entries, not warnings.
constexpr int kRegistrationLogMode = 4;

void LogRegistration(const core::string& message, int instanceID)
{
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kRegistrationLogMode, instanceID);
}

// Map keys and values live under the maps' label.
core::string ResourceString(const core::string& text)
{
    return core::string(text, 0, core::string::npos, kMemResource);
}

template <class NameToNumberMap> int FindNumber(const NameToNumberMap* map, const core::string& name)
{
    if (map == nullptr || name.empty())
        return -1;
    auto it = map->find(name);
    return it != map->end() ? int(it->second) : -1;
}
} // namespace tag_manager_detail

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StringToTag(ORRERY_NEW(StringToNumberMap, kMemResource)()),
      m_TagToString(ORRERY_NEW(NumberToStringMap, kMemResource)()),
      m_StringToLayer(ORRERY_NEW(StringToNumberMap, kMemResource)()), m_SortingLayers(label),
      m_DefaultSortingLayerIndex(0)
{
    RegisterDefaultTagsAndLayerMasks();
}

TagManager::~TagManager()
{
    ThreadedCleanup();
}

void TagManager::ThreadedCleanup()
{
    ORRERY_DELETE(m_StringToTag, kMemResource);
    ORRERY_DELETE(m_TagToString, kMemResource);
    ORRERY_DELETE(m_StringToLayer, kMemResource);
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerNames[i].clear();
}

void TagManager::Reset()
{
    Super::Reset();
    RegisterDefaultTagsAndLayerMasks();
}

void TagManager::ClearAll()
{
    if (m_StringToTag != nullptr)
        m_StringToTag->clear();
    if (m_TagToString != nullptr)
        m_TagToString->clear();
    if (m_StringToLayer != nullptr)
        m_StringToLayer->clear();
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerNames[i].clear();
    m_SortingLayers.clear();
}

void TagManager::RegisterDefaultTagsAndLayerMasks()
{
    ClearAll();
    m_SortingLayers.push_back(SortingLayerEntry("Default", 0));
    m_DefaultSortingLayerIndex = 0;

    RegisterTag(kUntagged, core::string("Untagged"));
    RegisterTag(kRespawnTag, core::string("Respawn"));
    RegisterTag(kFinishTag, core::string("Finish"));
    RegisterTag(kEditorOnlyTag, core::string("EditorOnly"));
    RegisterTag(kMainCameraTag, core::string("MainCamera"));
    RegisterTag(kGameControllerTag, core::string("GameController"));
    RegisterTag(kPlayerTag, core::string("Player"));

    RegisterLayer(0, core::string("Default"));
    RegisterLayer(1, core::string("TransparentFX"));
    RegisterLayer(2, core::string("Ignore Raycast"));
    RegisterLayer(4, core::string("Water"));
    RegisterLayer(5, core::string("UI"));
}

void TagManager::RegisterTag(uint32_t tag, const core::string& name)
{
    if (m_StringToTag == nullptr || m_TagToString == nullptr)
        return;

    // An empty name is no name: it gets a number slot but no lookup entry, so
    // looking up "" never answers an unnamed tag.
    if (!name.empty())
    {
        const bool inserted =
            m_StringToTag->insert(std::make_pair(tag_manager_detail::ResourceString(name), tag)).second;
        if (!inserted)
            tag_manager_detail::LogRegistration("Default GameObject Tag: " + name + " already registered",
                                                GetInstanceID());
    }

    if (!m_TagToString->insert(std::make_pair(tag, tag_manager_detail::ResourceString(name))).second)
        tag_manager_detail::LogRegistration("Default GameObject Tag for name: " + name + " already registered",
                                            GetInstanceID());
}

void TagManager::RegisterLayer(uint32_t layer, const core::string& name)
{
    if (layer >= uint32_t(kLayerCount))
    {
        ErrorStringObject(Format("Layer %u is out of range: layers are 0 to %d", layer, kLayerCount - 1).c_str(),
                          GetInstanceID());
        return;
    }
    if (m_StringToLayer == nullptr)
        return;

    if (!name.empty())
    {
        const bool inserted =
            m_StringToLayer->insert(std::make_pair(tag_manager_detail::ResourceString(name), layer)).second;
        if (!inserted)
            tag_manager_detail::LogRegistration("Default GameObject BitMask: " + name + " already registered",
                                                GetInstanceID());
    }

    if (!m_LayerNames[layer].empty())
    {
        tag_manager_detail::LogRegistration("Default GameObject BitMask for name: " + name + " already registered",
                                            GetInstanceID());
        return;
    }
    m_LayerNames[layer] = name;
}

void TagManager::RegisterProjectLayers(const dynamic_array<core::string>& layers)
{
    // Built-in layers are never taken from files.
    const size_t count = layers.size() < size_t(kLayerCount) ? layers.size() : size_t(kLayerCount);
    for (size_t i = kFirstUserLayer; i < count; ++i)
        RegisterLayer(uint32_t(i), layers[i]);
}

int TagManager::StringToTag(const core::string& name) const
{
    return tag_manager_detail::FindNumber(m_StringToTag, name);
}

int TagManager::StringToLayer(const core::string& name) const
{
    return tag_manager_detail::FindNumber(m_StringToLayer, name);
}

const core::string& TagManager::LayerToString(uint32_t layer) const
{
    static const core::string s_Empty;
    if (layer >= uint32_t(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return s_Empty;
    }
    return m_LayerNames[layer];
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    const int64_t index = int64_t(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= int64_t(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[size_t(index)].uniqueID;
}

int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

void TagManager::AddDefaultLayerIfNeeded()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == 0)
            return;
    }
    SortingLayerEntry defaultLayer("Default", 0);
    m_SortingLayers.insert(m_SortingLayers.begin(), 1, defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::ReadSortingLayersDone()
{
    AddDefaultLayerIfNeeded();
    m_DefaultSortingLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = int(i);
            break;
        }
    }
}

TagManager* GetTagManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTagManager);
    if (manager == nullptr || !manager->Is<TagManager>())
        return nullptr;
    return static_cast<TagManager*>(manager);
}

IMPLEMENT_REGISTER_CLASS(TagManager)
IMPLEMENT_OBJECT_SERIALIZE(TagManager)

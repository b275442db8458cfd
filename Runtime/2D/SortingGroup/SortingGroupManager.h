#pragma once
// The registry of sorting groups: once per frame it lets the groups that need
// it re-sort their renderers and rebuilds each root group's sorting bounds and
// layering key, which the render loops read through CopyTo.
//
//   SortingGroupManager::InitializeSortingGroupManager();   // start-up; installs the PostLateUpdate step
//   GetSortingGroupManager()->CopyTo(data);                 // the culling code's copy
//
// No sorting-group component exists here, so the list stays empty unless a
// caller registers an implementation of SortingGroup. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

#include <cstdint>

constexpr uint32_t kSortingGroupIDNone = 0xFFFFF;

// What the manager reads of a sorting-group component.
class SortingGroup
{
public:
    virtual ~SortingGroup() = default;
    virtual uint32_t GetNestedInID() const = 0; // none for a root group
    virtual uint32_t GetRootGroupID() const = 0;
    virtual int16_t GetSortingLayerValue() const = 0;
    virtual int16_t GetSortingOrder() const = 0;
    virtual Vector3f GetWorldPosition() const = 0;
    // Re-sorts the member renderers.
    virtual void Update() = 0;
    bool m_NeedsSorting = false;
    bool m_InNeedsSortingList = false;
};

struct SortingGroupData
{
    AABB bounds;
    uint32_t sortingKey;
};

class SortingGroupManager
{
public:
    static void InitializeSortingGroupManager();
    static void CleanupSortingGroupManager();

    void Update();
    void SetSortingGroupNeedsSorting(uint32_t id);
    void CopyTo(dynamic_array<SortingGroupData>& out) const;

    // A group's id is its index.
    uint32_t AddSortingGroup(SortingGroup* group);
    size_t GetSortingGroupCount() const { return m_SortingGroups.size(); }
    const dynamic_array<SortingGroupData>& GetSortingGroupData() const { return m_SortingGroupData; }

    // The layering key: layer then order, each shifted from signed to unsigned.
    static uint32_t CalculateSortingKey(int16_t sortingLayerValue, int16_t sortingOrder);
    // Sets the group id (upper 20 bits) of every render-node word to none, keeping the order bits.
    static void ClearSortingGroupIDs(uint32_t* words, size_t count);

private:
    dynamic_array<SortingGroup*> m_SortingGroups;
    dynamic_array<SortingGroupData> m_SortingGroupData;
    dynamic_array<SortingGroup*> m_NeedsSortingList; // front first
};

// Null before start-up and after clean-up.
SortingGroupManager* GetSortingGroupManager();

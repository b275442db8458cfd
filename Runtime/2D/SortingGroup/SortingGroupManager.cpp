/*
 * Keeps a list of registered groups, in which a group's index is its id, and turns it into
 * per-group sorting data once a frame. SetSortingGroupNeedsSorting queues groups; the
 * PostLateUpdate callback then runs Update, which drains that queue and afterwards writes bounds
 * and keys into an array parallel to the group list. CopyTo hands out the data of the last Update,
 * so a group added since then is not in it yet. The manager stores plain group pointers and
 * deletes none of them, so a registered group has to outlive its use here.
 */
#include "Runtime/2D/SortingGroup/SortingGroupManager.h"

#include "Runtime/Interfaces/PlayerLoopCallbacks.h"

#include <algorithm>

namespace
{
SortingGroupManager* s_SortingGroupManager = nullptr;

void PostLateUpdateSortingGroupsUpdate()
{
    if (s_SortingGroupManager != nullptr)
        s_SortingGroupManager->Update();
}
} // namespace

SortingGroupManager* GetSortingGroupManager()
{
    return s_SortingGroupManager;
}

// A repeated call keeps the existing manager and its groups, and installs the callback again.
void SortingGroupManager::InitializeSortingGroupManager()
{
    if (s_SortingGroupManager == nullptr)
        s_SortingGroupManager = new SortingGroupManager();
    gPlayerLoopCallbacks.PostLateUpdate.SortingGroupsUpdate = PostLateUpdateSortingGroupsUpdate;
}

void SortingGroupManager::CleanupSortingGroupManager()
{
    // The slot is emptied only while it still holds this file's callback, so another function
    // installed there stays.
    if (gPlayerLoopCallbacks.PostLateUpdate.SortingGroupsUpdate == PostLateUpdateSortingGroupsUpdate)
        gPlayerLoopCallbacks.PostLateUpdate.SortingGroupsUpdate = nullptr;
    delete s_SortingGroupManager;
    s_SortingGroupManager = nullptr;
}

uint32_t SortingGroupManager::AddSortingGroup(SortingGroup* group)
{
    m_SortingGroups.push_back(group);
    return uint32_t(m_SortingGroups.size() - 1);
}

// Adding 0x8000 maps -32768..32767 to 0..65535, so unsigned comparison follows signed order. Layer
// -1 with order 2 gives 0x7FFF and 0x8002, hence 0x7FFF8002.
uint32_t SortingGroupManager::CalculateSortingKey(int16_t sortingLayerValue, int16_t sortingOrder)
{
    const uint32_t layer = (uint32_t(int32_t(sortingLayerValue) + 0x8000)) & 0xFFFF;
    return layer * 65536u + uint32_t(int32_t(sortingOrder) + 0x8000);
}

void SortingGroupManager::ClearSortingGroupIDs(uint32_t* words, size_t count)
{
    // With id 5 and order bits 0x123, the word 0x5123 becomes 0xFFFFF123.
    for (size_t i = 0; i < count; ++i)
        words[i] = (kSortingGroupIDNone << 12) | (words[i] & 0xFFF);
}

// Ids outside the list are ignored. A group without a root is only flagged, never queued.
void SortingGroupManager::SetSortingGroupNeedsSorting(uint32_t id)
{
    if (id == kSortingGroupIDNone || id >= m_SortingGroups.size())
        return;
    SortingGroup* group = m_SortingGroups[id];
    group->m_NeedsSorting = true;
    if (group->GetRootGroupID() == kSortingGroupIDNone)
        return;
    if (!m_NeedsSortingList.empty() && m_NeedsSortingList[0] == group)
        return;
    // A group is queued once at most: an older entry is removed before the group goes to the
    // front, so asking for B in [A, B] gives [B, A].
    auto it = std::find(m_NeedsSortingList.begin(), m_NeedsSortingList.end(), group);
    if (it != m_NeedsSortingList.end())
        m_NeedsSortingList.erase(it);
    m_NeedsSortingList.insert(m_NeedsSortingList.begin(), 1, group);
    group->m_InNeedsSortingList = true;
}

void SortingGroupManager::Update()
{
    if (m_SortingGroups.empty())
        return;
    // A group's Update may take it off the list: walk a copy.
    dynamic_array<SortingGroup*> pending = m_NeedsSortingList;
    m_NeedsSortingList.clear();
    for (SortingGroup* group : pending)
    {
        // Lowered before the call, so a group that queues itself again during its Update keeps the
        // raised flag and waits for the next frame.
        group->m_InNeedsSortingList = false;
        group->Update();
    }
    m_SortingGroupData.resize_initialized(m_SortingGroups.size());
    for (size_t i = 0; i < m_SortingGroups.size(); ++i)
    {
        const SortingGroup& group = *m_SortingGroups[i];
        // Nested groups are skipped, but their slots remain so that an index into the data is
        // still a group id.
        if (group.GetNestedInID() != kSortingGroupIDNone)
            continue;
        SortingGroupData& data = m_SortingGroupData[i];
        data.bounds = AABB(group.GetWorldPosition(), Vector3f(1.0f, 1.0f, 1.0f));
        data.sortingKey = CalculateSortingKey(group.GetSortingLayerValue(), group.GetSortingOrder());
    }
}

void SortingGroupManager::CopyTo(dynamic_array<SortingGroupData>& out) const
{
    out.resize_initialized(m_SortingGroupData.size());
    std::copy(m_SortingGroupData.begin(), m_SortingGroupData.end(), out.begin());
}

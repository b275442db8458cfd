/*
 * Computes a visibility bit and a distance band for each bounding sphere of the enabled culling
 * groups, then reports changed states to the script side. CullAndSendEvents schedules the work
 * through ScheduleCullingAllGroups, waits for it, and only then lets the camera's own groups
 * compare current with previous states. The jobs read and write the groups' own arrays through raw
 * pointers, so spheres, thresholds and states must not be resized while they run. Enabled groups
 * sit in the manager's list, and each one stores its index there.
 */
#include "Runtime/Camera/CullingGroup.h"

#include "Runtime/Camera/Culling.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>

namespace culling_group_detail
{
CullingGroupManager* s_Manager = nullptr;
CullingGroup::SendEventsCallback* s_SendEvents = nullptr;

enum WorkKind
{
    kClearVisibility = 0,
    kVisibility = 1,
    kDistanceBands = 2,
    kDistanceBandsThenVisibility = 3
};

// Pointers into one group's arrays plus copies of its settings. The zero-initialised entry leaves
// the threshold fields empty for a group without bands.
struct CullingGroupData
{
    const Vector4f* spheres;
    uint8_t* states;
    Vector3f referencePoint;
    const float* thresholds;
    int thresholdCount;
    WorkKind kind;
    bool invisibleInLastBand;
};

// Owned by the scheduled jobs and deleted by CleanUpJob. An entry in rangeGroups tells which
// element of groups the range with the same index belongs to, since one group can be spread over
// several ranges.
struct CullingGroupsJobData
{
    OptimizedPlanes4 planes[3];
    int laneCount;
    std::vector<CullingGroupData> groups;
    std::vector<BlockRange> ranges;
    std::vector<size_t> rangeGroups;
    BlockRangeBalancedWorkload workload{1};
};

void CalculateVisibilityState(const CullingGroupData& group, const BlockRange& range, const CullingGroupsJobData& job)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; i++)
    {
        const bool inside = IntersectSpherePlaneBoundsOptimized(group.spheres[i], job.planes, job.laneCount);
        // Only bit 7 changes, so a band written earlier survives: state 2 becomes 0x82 inside the
        // planes and returns to 2 outside.
        group.states[i] = uint8_t(inside ? (group.states[i] | CullingGroup::kVisibleBit)
                                         : (group.states[i] & ~CullingGroup::kVisibleBit));
    }
}

// A band is the number of thresholds that the squared distance minus the squared radius exceeds.
// With thresholds 100 and 400, a sphere of radius 1 at distance 15 gives 224 and band 1; at
// distance 25 it gives 624 and band 2. The whole byte is rewritten, which also clears the visible
// bit, so visibility has to be computed afterwards.
void CalculateDistanceIndices(const CullingGroupData& group, const BlockRange& range)
{
    const size_t end = range.startIndex + range.rangeSize;
    const Vector3f& p = group.referencePoint;
    // Four spheres at a time, as lanes of one step.
    for (size_t i = range.startIndex; i < end; i += 4)
    {
        // The last step may hold fewer than four spheres. Its spare lanes are computed from zeros
        // but never stored, so neighbouring ranges stay untouched.
        const size_t lanes = std::min<size_t>(4, end - i);
        float v[4] = {};
        for (size_t k = 0; k < lanes; k++)
        {
            const Vector4f& s = group.spheres[i + k];
            const float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
            v[k] = dx * dx + dy * dy + dz * dz - s.w * s.w;
        }
        int band[4] = {};
        for (int t = 0; t < group.thresholdCount; t++)
            for (int k = 0; k < 4; k++)
                band[k] += v[k] > group.thresholds[t] ? 1 : 0;
        for (size_t k = 0; k < lanes; k++)
            group.states[i + k] = uint8_t(band[k] & CullingGroup::kBandMask);
    }
}

void CullGroupJob(void* userData, unsigned jobIndex)
{
    const CullingGroupsJobData& data = *static_cast<const CullingGroupsJobData*>(userData);
    const BlockRangeSpan& span = data.workload.jobs[jobIndex];
    for (size_t r = span.firstRange; r < span.firstRange + span.rangeCount; r++)
    {
        const BlockRange& range = data.ranges[r];
        const CullingGroupData& group = data.groups[data.rangeGroups[r]];
        switch (group.kind)
        {
        case kClearVisibility:
            for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; i++)
                group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
            break;
        case kVisibility:
            CalculateVisibilityState(group, range, data);
            break;
        case kDistanceBands:
            CalculateDistanceIndices(group, range);
            break;
        case kDistanceBandsThenVisibility:
            CalculateDistanceIndices(group, range);
            CalculateVisibilityState(group, range, data);
            break;
        }
        // Band numbers run from 0 to thresholdCount, and the highest one lies past the last
        // threshold. With two thresholds, band 2 loses its visible bit but keeps the band number.
        if (group.invisibleInLastBand)
            for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; i++)
                if ((group.states[i] & CullingGroup::kBandMask) >= group.thresholdCount)
                    group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
    }
}

void CleanUpJob(void* userData)
{
    delete static_cast<CullingGroupsJobData*>(userData);
}

void InitializeCullingGroupManager(void*)
{
    CullingGroupManager::InitializeClass();
}
void CleanupCullingGroupManager(void*)
{
    CullingGroupManager::CleanupClass();
}
// Constructing this static object registers the two functions that create and destroy the manager.
RegisterRuntimeInitializeAndCleanup s_CullingGroupManagerRegistration(InitializeCullingGroupManager,
                                                                      CleanupCullingGroupManager, 0);
} // namespace culling_group_detail

void CullingGroup::SetSendEventsCallback(SendEventsCallback* callback)
{
    culling_group_detail::s_SendEvents = callback;
}

CullingGroup::CullingGroup(void* scriptObject) : m_ScriptObject(scriptObject) {}

CullingGroup::~CullingGroup()
{
    // Leaves the manager's list, which would otherwise keep a pointer to a destroyed group.
    SetEnabled(false);
}

void CullingGroup::SetEnabled(bool enabled)
{
    CullingGroupManager* manager = culling_group_detail::s_Manager;
    if (enabled == IsEnabled() || manager == nullptr)
        return;
    std::vector<CullingGroup*>& groups = manager->m_Groups;
    if (enabled)
    {
        m_ManagerIndex = int(groups.size());
        groups.push_back(this);
        return;
    }
    // The last group fills the gap, so removal needs no search but changes the order: disabling A
    // in A, B, C leaves C, B. The index of this group is reset at the end because last may be this
    // very group.
    CullingGroup* last = groups.back();
    groups[size_t(m_ManagerIndex)] = last;
    last->m_ManagerIndex = m_ManagerIndex;
    groups.pop_back();
    m_ManagerIndex = -1;
}

void CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int count)
{
    // A negative count is treated as zero. Spheres that keep their index also keep their states,
    // even if their position changed, so replacing the set does not by itself raise events.
    const size_t n = count > 0 ? size_t(count) : 0;
    m_Spheres.assign(spheres, spheres + n);
    m_CurrentStates.resize(n, 0);
    m_PreviousStates.resize(n, 0);
}

Vector3f CullingGroup::GetEffectiveDistanceReferencePoint() const
{
    Transform* transform = m_ReferenceTransform;
    return transform != nullptr ? transform->GetPosition() : m_ReferencePoint;
}

void CullingGroup::SetDistanceBands(const float* thresholds, int count)
{
    m_Thresholds.assign(thresholds, thresholds + (count > 0 ? count : 0));
}

// Reports spheres that are visible now and whose state byte changed, which includes a band change
// while visible, such as 0x80 to 0x81. Copying the state to the previous one keeps NotifyInvisible
// from reporting them again.
void CullingGroup::NotifyVisible()
{
    m_Events.clear();
    for (size_t i = 0; i < m_CurrentStates.size(); i++)
        if ((m_CurrentStates[i] & kVisibleBit) != 0 && m_CurrentStates[i] != m_PreviousStates[i])
        {
            m_Events.push_back(CullingGroupEvent{int32_t(i), m_PreviousStates[i], m_CurrentStates[i], 0, 0});
            m_PreviousStates[i] = m_CurrentStates[i];
        }
    SendEvents(m_Events.data(), int(m_Events.size()));
}

// Has no visibility test of its own and relies on NotifyVisible having run first. What remains is
// a sphere that was lost, such as 0x81 to 1, or one that changed band while hidden.
void CullingGroup::NotifyInvisible()
{
    m_Events.clear();
    for (size_t i = 0; i < m_CurrentStates.size(); i++)
        if (m_CurrentStates[i] != m_PreviousStates[i])
        {
            m_Events.push_back(CullingGroupEvent{int32_t(i), m_PreviousStates[i], m_CurrentStates[i], 0, 0});
            m_PreviousStates[i] = m_CurrentStates[i];
        }
    SendEvents(m_Events.data(), int(m_Events.size()));
}

void CullingGroup::SendEvents(const CullingGroupEvent* events, int count)
{
    // Without a callback the events are dropped. The previous states have already been updated by
    // then, so they are not sent later.
    if (culling_group_detail::s_SendEvents != nullptr)
        culling_group_detail::s_SendEvents(m_ScriptObject, events, count);
}

void CullingGroupManager::InitializeClass()
{
    if (culling_group_detail::s_Manager == nullptr)
        culling_group_detail::s_Manager = new CullingGroupManager();
}

void CullingGroupManager::CleanupClass()
{
    CullingGroupManager*& manager = culling_group_detail::s_Manager;
    if (manager == nullptr)
        return;
    // The manager does not own its groups. Resetting their indices makes them count as disabled,
    // so their destructors return early without using the deleted manager.
    for (CullingGroup* group : manager->m_Groups)
        group->m_ManagerIndex = -1;
    delete manager;
    manager = nullptr;
}

CullingGroupManager* CullingGroupManager::Get()
{
    return culling_group_detail::s_Manager;
}

// An empty group list or a total of zero spheres leaves the fence as it was. Groups without
// spheres still get an entry, so that entry order matches the later loop that adds each group to
// the workload.
void ScheduleCullingAllGroups(JobFence& fence, const SceneCullingParameters& scp, int cameraInstanceID, CullingOutput&,
                              const std::vector<CullingGroup*>& groups, const JobFence& dependency)
{
    using namespace culling_group_detail;
    if (groups.empty())
        return;
    CullingGroupsJobData* data = new CullingGroupsJobData();
    // The count is capped at 10, the size of the cullingPlanes array.
    data->laneCount = PrepareOptimizedPlanes(scp.cullingPlanes, std::min(scp.cullingPlaneCount, 10), data->planes);
    size_t total = 0;
    for (CullingGroup* group : groups)
    {
        const bool target = group->GetTargetCamera() == cameraInstanceID;
        const std::vector<float>& thresholds = group->GetDistanceBands();
        const bool bands = !thresholds.empty();
        CullingGroupData entry{};
        entry.spheres = group->GetSpheres();
        entry.states = group->GetCurrentStates();
        // Bands are refreshed for any camera, but visibility only for the target camera. For other
        // cameras the visible bit ends up cleared, either directly or by the band rewrite.
        entry.kind =
            target ? (bands ? kDistanceBandsThenVisibility : kVisibility) : (bands ? kDistanceBands : kClearVisibility);
        if (bands)
        {
            // The transform is resolved here, before scheduling, so the jobs only see a copied
            // position.
            entry.referencePoint = group->GetEffectiveDistanceReferencePoint();
            entry.thresholds = thresholds.data();
            entry.thresholdCount = int(thresholds.size());
            // Set only when bands exist: with a thresholdCount of 0, every sphere would count as
            // being past the last threshold and be hidden.
            entry.invisibleInLastBand = !group->GetKeepLastBand();
        }
        data->groups.push_back(entry);
        total += size_t(group->GetSphereCount());
    }
    if (total == 0)
    {
        // No job is scheduled on this path, so CleanUpJob will not run and the data is freed here.
        delete data;
        return;
    }
    const size_t jobs = size_t(CalculateJobCountWithMinIndicesPerJob(total, 256));
    // Rounds up so that the jobs together cover every sphere: 1000 spheres in 3 jobs give 334
    // each.
    data->workload = BlockRangeBalancedWorkload((total + jobs - 1) / jobs);
    // Both arrays get their full size before their pointers are handed out. There is one range per
    // group plus kMaxJobs more, which leaves room for groups split between jobs.
    data->ranges.resize(groups.size() + BlockRangeBalancedWorkload::kMaxJobs);
    data->rangeGroups.resize(data->ranges.size());
    for (CullingGroup* group : groups)
        AddGroupToWorkload(data->workload, size_t(group->GetSphereCount()), data->ranges.data(),
                           data->rangeGroups.data());
    ScheduleJobForEachDependsInternal(fence, CullGroupJob, data, int(data->workload.GetJobCount()), dependency,
                                      CleanUpJob);
}

void CullingGroupManager::CullAndSendEvents(const SceneCullingParameters& scp, int cameraInstanceID,
                                            CullingOutput& output, const JobFence& dependency)
{
    JobFence fence;
    ScheduleCullingAllGroups(fence, scp, cameraInstanceID, output, m_Groups, dependency);
    // The states must be final before they are compared, and handlers may change a group's arrays,
    // so no job may still be running.
    CompleteFenceInternal(fence);
    // By index: a handler may disable groups, which reorders the list.
    for (size_t i = 0; i < m_Groups.size(); i++)
    {
        CullingGroup* group = m_Groups[i];
        if (group->m_TargetCamera != cameraInstanceID)
            continue;
        group->NotifyVisible();
        // The handler called by NotifyVisible may have disabled this group. The pointer is only
        // compared, not followed, until its slot is known to hold it still.
        if (i < m_Groups.size() && m_Groups[i] == group)
            group->NotifyInvisible();
    }
}

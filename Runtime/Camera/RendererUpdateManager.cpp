/*
 * Holds one entry per renderer type with its bounds job and the functions that prepare and free
 * the job's data. GetSystem ties an entry to a change system whose bit marks the transforms that
 * need new bounds. AddRenderer declares interest and sets that bit, UpdateAll runs the jobs over
 * the changed transforms, and UpdateSingleRenderer does the same at once for one renderer. The
 * frame counter is handed to the jobs and also decides when previous-frame data is brought
 * forward.
 */
#include "Runtime/Camera/RendererUpdateManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"

#include <new>

namespace renderer_update_detail
{
// Constant-initialised: classes register their jobs during start-up, in any order.
RendererUpdateManager s_Manager;
constexpr uint32_t kBoundsInterest =
    ITransformChangeDispatch::kInterestPosition | ITransformChangeDispatch::kInterestRotation |
    ITransformChangeDispatch::kInterestScale | ITransformChangeDispatch::kInterestOwnerDirty;
} // namespace renderer_update_detail

RendererUpdateManager& GetRendererUpdateManager()
{
    return renderer_update_detail::s_Manager;
}

void BoundsJobData::Initialize(RendererScene& scene)
{
    // This is a raw pointer into the scene's array, so no renderer may be added to or removed from
    // the scene while the job data is in use.
    boundingBoxes = scene.GetBoundingBoxes();
    // Both update paths replace this with the frame counter before the job runs.
    frame = -1;
}

BoundsJobData* DefaultPrepareDispatchBoundsUpdate(RendererScene& scene, MemLabelId label)
{
    BoundsJobData* data = new (ORRERY_MALLOC_ALIGNED(label, sizeof(BoundsJobData), 16)) BoundsJobData();
    data->Initialize(scene);
    return data;
}

BoundsJobData* DefaultPrepareSingleRendererBoundsUpdate(RendererScene& scene, BaseRenderer&, MemLabelId label)
{
    return DefaultPrepareDispatchBoundsUpdate(scene, label);
}

void DefaultFinalizeBoundsUpdate(BoundsJobData* data, MemLabelId label)
{
    // Frees the memory without running a destructor, so data prepared by the default functions
    // must stay trivially destructible. The label has to be the one used for the allocation.
    ORRERY_FREE(label, data);
}

void RendererUpdateManager::RegisterOncePerFrameUpdate(RendererType type, RendererOncePerFrameFunction* function)
{
    m_Entries[type].oncePerFrame = function;
}

void RendererUpdateManager::RegisterDispatchUpdate_Internal(RendererType type, RendererBoundsJobFunction* job,
                                                            PrepareDispatchBoundsFunction* prepareDispatch,
                                                            PrepareSingleBoundsFunction* prepareSingle,
                                                            FinalizeBoundsFunction* finalize)
{
    Entry& entry = m_Entries[type];
    entry.job = job;
    entry.prepareDispatch = prepareDispatch;
    entry.prepareSingle = prepareSingle;
    entry.finalize = finalize;
    entry.registered = true;
    entry.system = kInvalidTransformChangeSystemHandle;
    entry.ownsSystem = false;
    // An entry that shares keeps its own system invalid and points to the owner. If type B
    // registers the same job, prepare and finalize functions as type A before it, B.sharesWith
    // becomes A and one run covers both. The prepareSingle function is not compared, and
    // UpdateSingleRenderer takes the owner's.
    entry.sharesWith = -1;
    // Types with the same job share one change system.
    for (int other = 0; other < int(kRendererTypeCount); other++)
        if (other != int(type) && m_Entries[other].registered && m_Entries[other].sharesWith == -1 &&
            m_Entries[other].job == job && m_Entries[other].prepareDispatch == prepareDispatch &&
            m_Entries[other].finalize == finalize)
        {
            entry.sharesWith = other;
            break;
        }
}

// Creates the system on first use and follows sharesWith to the owner. Until the dispatch exists
// the result is the invalid handle, which callers take as nothing to do.
TransformChangeSystemHandle RendererUpdateManager::GetSystem(RendererType type)
{
    Entry& entry = m_Entries[type];
    if (!entry.registered)
        return -1;
    if (entry.sharesWith != -1)
        return GetSystem(RendererType(entry.sharesWith));
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    // The systems are made once the dispatch exists (classes register before it does).
    if (entry.system == kInvalidTransformChangeSystemHandle && dispatch != nullptr)
    {
        entry.system = dispatch->RegisterSystem(GetRendererTypeName(type), renderer_update_detail::kBoundsInterest);
        entry.ownsSystem = entry.system != kInvalidTransformChangeSystemHandle;
        // The mask is read again after each registration, since the value held until then predates
        // the new system.
        m_ChangeMask = dispatch->GetChangeMaskForInterest(ITransformChangeDispatch::kInterestOwnerDirty);
    }
    return entry.system;
}

// Only entry.system and ownsSystem are reset, so the next GetSystem call with a live dispatch
// creates the system anew from the kept registration.
void RendererUpdateManager::UnregisterSystems()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    for (Entry& entry : m_Entries)
    {
        if (entry.ownsSystem && dispatch != nullptr)
            dispatch->UnregisterSystem(entry.system);
        entry.system = kInvalidTransformChangeSystemHandle;
        entry.ownsSystem = false;
    }
    m_PreviousFrameDataFrame = 0;
    m_FrameCounter = 0;
}

void RendererUpdateManager::OncePerFrameUpdate(RendererScene& scene)
{
    for (Entry& entry : m_Entries)
        if (entry.oncePerFrame != nullptr)
            entry.oncePerFrame(scene, m_FrameCounter);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    if (dispatch == nullptr)
        return;
    // Null marks the types that take no part in this update, and the two later passes skip them.
    BoundsJobData* data[kRendererTypeCount] = {};
    for (int type = 0; type < int(kRendererTypeCount); type++)
    {
        Entry& entry = m_Entries[type];
        // A sharing type is skipped because its owner's system already covers its transforms. The
        // GetSystem call also creates a system still lacking, so the next pass can read
        // entry.system directly.
        if (!entry.registered || entry.sharesWith != -1 ||
            GetSystem(RendererType(type)) == kInvalidTransformChangeSystemHandle)
            continue;
        data[type] = entry.prepareDispatch(scene, kMemTempAlloc);
        data[type]->frame = m_FrameCounter;
    }
    // Each call picks up one system's changes through a single bit: system 3 gives mask 8.
    for (int type = 0; type < int(kRendererTypeCount); type++)
        if (data[type] != nullptr)
            dispatch->GetAndClearChangedAsBatchedJobs_Internal(uint64_t(1) << m_Entries[type].system,
                                                               m_Entries[type].job, data[type], nullptr, nullptr);
    // The data is freed only after all the dispatch calls have returned, because the jobs read it.
    for (int type = 0; type < int(kRendererTypeCount); type++)
        if (data[type] != nullptr)
            m_Entries[type].finalize(data[type], kMemTempAlloc);
    // Runs once per counter step. With 4 stored and the counter at 5, renderers whose transform
    // was last updated in frame 4 are brought forward and 5 is stored; another UpdateAll at 5
    // skips this.
    if (m_PreviousFrameDataFrame < m_FrameCounter)
    {
        scene.UpdatePreviousFrameData(m_PreviousFrameDataFrame);
        m_PreviousFrameDataFrame = m_FrameCounter;
    }
}

bool RendererUpdateManager::IsRendererUpToDate(RendererType type, TransformAccess access)
{
    const TransformChangeSystemHandle system = GetSystem(type);
    if (system == kInvalidTransformChangeSystemHandle || access.IsNull())
        return false;
    const uint64_t bit = uint64_t(1) << system;
    // Both tests are needed: DirtyDispatchUpdate marks only interested systems, so a clear changed
    // bit proves nothing for a transform without interest. For system 3, interested 8 and changed
    // 0 mean up to date.
    return (access.hierarchy->systemInterested[access.index] & bit) != 0 &&
           (access.hierarchy->systemChanged[access.index] & bit) == 0;
}

void RendererUpdateManager::UpdateSingleRenderer(BaseRenderer& renderer, TransformAccess access, int sceneHandle,
                                                 RendererScene& scene)
{
    const RendererType type = renderer.GetRendererType();
    const TransformChangeSystemHandle system = GetSystem(type);
    // The job and its helpers come from the entry that owns the system, to match the handle
    // GetSystem returned.
    Entry& entry = m_Entries[m_Entries[type].sharesWith != -1 ? m_Entries[type].sharesWith : int(type)];
    if (system == kInvalidTransformChangeSystemHandle || access.IsNull() || entry.prepareSingle == nullptr ||
        IsRendererUpToDate(type, access))
        return;
    BoundsJobData* data = entry.prepareSingle(scene, renderer, kMemTempAlloc);
    data->frame = m_FrameCounter;
    // A renderer outside the scene writes its box at index -1: give that write a place.
    AABB scratch[2];
    // Index -1 from scratch + 1 is scratch[0]. The array lives on this stack frame, so the job
    // must finish before the function returns, as the direct call below does.
    if (sceneHandle < 0)
        data->boundingBoxes = scratch + 1;
    const uint64_t mask = uint64_t(1) << system;
    const TransformAccessReadOnly readOnly(access);
    entry.job(data, 0, &readOnly, &mask, 1);
    // Clears this transform's bit so the work is not repeated. The hierarchy's combined bits stay,
    // because other transforms in it may still be waiting.
    access.hierarchy->systemChanged[access.index] &= ~mask;
    entry.finalize(data, kMemTempAlloc);
}

void RendererUpdateManager::AddRenderer(RendererType type, TransformAccess access)
{
    const TransformChangeSystemHandle system = GetSystem(type);
    if (system == kInvalidTransformChangeSystemHandle || access.IsNull())
        return;
    // Interest must come before the dirty call, which drops bits of systems that are not
    // interested; in the other order the first bounds update would be lost.
    TransformChangeDispatch::gTransformChangeDispatch->SetSystemInterested(access, system, true);
    DirtyDispatchUpdate(type, access);
}

void RendererUpdateManager::RemoveRenderer(RendererType type, TransformAccess access)
{
    const TransformChangeSystemHandle system = GetSystem(type);
    if (system == kInvalidTransformChangeSystemHandle || access.IsNull())
        return;
    TransformChangeDispatch::gTransformChangeDispatch->SetSystemInterested(access, system, false);
}

void RendererUpdateManager::DirtyDispatchUpdate(RendererType type, TransformAccess access)
{
    const TransformChangeSystemHandle system = GetSystem(type);
    if (system == kInvalidTransformChangeSystemHandle || access.IsNull())
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    // Marks the type's own system and those in the change mask, limited to the ones interested in
    // this transform. With mask 10, system 0 and interested 3, the union is 11 and the result 3.
    const uint64_t bits = (m_ChangeMask | (uint64_t(1) << system)) & hierarchy.systemInterested[access.index];
    hierarchy.systemChanged[access.index] |= bits;
    // The hierarchy-wide word has to contain each bit set on one of its transforms, so both are
    // updated before queueing.
    hierarchy.combinedSystemChanged |= bits;
    TransformChangeDispatch::gTransformChangeDispatch->QueueTransformChangeIfHasChanged(access);
}

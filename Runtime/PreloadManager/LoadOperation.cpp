/*
 * Loads a list of objects in two phases driven by PreloadManager. Perform reads the objects on the
 * loading thread, and a per-object progress callback sorts those that can wake up gradually into
 * the awake queue. IntegrateTimeSliced then works through that queue in budgeted slices, and
 * IntegrateMainThread frees its blocks once everything else is finished.
 */
#include "Runtime/PreloadManager/LoadOperation.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace load_operation_detail
{
bool DerivesFrom(const Orrery::Type* type, RuntimeTypeDeclaration decl)
{
    // A null type answers false, so both predicates below accept one.
    return type != nullptr && type->IsDerivedFrom(GetRuntimeTypeStorage(decl));
}

// Reading reports up to 0.9; the end of Perform reports 1.
const float kMaxLoadProgress = 0.9f;
} // namespace load_operation_detail

bool IsTimeSlicableAssetAndHasNoDependencies(const Orrery::Type* type)
{
    using load_operation_detail::DerivesFrom;
    return DerivesFrom(type, kRuntimeTypeDecl_AnimationClip) || DerivesFrom(type, kRuntimeTypeDecl_Texture) ||
           DerivesFrom(type, kRuntimeTypeDecl_AudioClip) || DerivesFrom(type, kRuntimeTypeDecl_Mesh);
}

bool IsTimeslicableSceneAsset(const Orrery::Type* type)
{
    using load_operation_detail::DerivesFrom;
    return DerivesFrom(type, kRuntimeTypeDecl_Material) || DerivesFrom(type, kRuntimeTypeDecl_Sprite) ||
           IsTimeSlicableAssetAndHasNoDependencies(type);
}

void AddToTimeSliceAwakeFromLoadQueueProgressCallback(Object& object, void* userData)
{
    TimeSliceAwakeFromLoadQueue& queue = *static_cast<TimeSliceAwakeFromLoadQueue*>(userData);
    const AsyncFence fence = GetAsyncUploadManager().GetAsyncFence(&object);
    // Sequence number 0 means no upload is pending. A mesh with fence 7 becomes an async instance,
    // a mesh with fence 0 a sync command, and a material with fence 0 is not listed here at all.
    if (fence.sequenceNumber != 0)
        queue.AddAsyncInstance(fence, object.GetInstanceID());
    else if (IsTimeSlicableAssetAndHasNoDependencies(object.GetType()))
        queue.AddSyncCommand(object.GetInstanceID());
}

LoadOperation::LoadOperation(MemLabelId label)
    : PreloadManagerOperation(label), m_InstanceIDs(label), m_LoadInGivenOrder(true)
{
}

void LoadOperation::Perform()
{
    if (SubstanceSystemInterface* substances = GetSubstanceSystemPtr())
        substances->AddPendingLoad();

    PersistentManager* manager = GetPersistentManager();
    if (manager != nullptr)
    {
        // The progress is scaled to the number of requested IDs and stops at 0.9, leaving the last
        // step to the end of this method.
        LoadProgress progress(&m_Progress, load_operation_detail::kMaxLoadProgress, float(m_InstanceIDs.size()));
        progress.AddCallback(&AddToTimeSliceAwakeFromLoadQueueProgressCallback, &m_TimeSliceAwakeQueue);
        manager->LoadObjectsThreaded(m_InstanceIDs.data(), int(m_InstanceIDs.size()), progress, !m_LoadInGivenOrder);
        manager->ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);
    }
    else
        ErrorString("Objects cannot be loaded before the persistent manager exists");
    m_InstanceIDs.clear();
    m_Progress = 1.0f;
}

bool LoadOperation::IntegrateTimeSliced(int budgetMs)
{
    // While slices remain, the substance system is not asked. Returning true during Perform
    // completes nothing, because PreloadManager also requires kPerformed.
    if (!m_TimeSliceAwakeQueue.IntegrateTimeSliced(budgetMs))
        return false;
    SubstanceSystemInterface* substances = GetSubstanceSystemPtr();
    return substances == nullptr || !substances->IsProcessing();
}

void LoadOperation::IntegrateMainThread()
{
    m_TimeSliceAwakeQueue.FreeAllBlocks();
}

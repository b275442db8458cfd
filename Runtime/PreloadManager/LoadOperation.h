#pragma once
// Loads a list of objects on the loading thread and integrates them on the main
// thread one at a time, within the frame budget.
//
//   LoadOperation* op = ORRERY_NEW(LoadOperation, kMemDefault)(kMemDefault);
//   op->GetInstanceIDsToLoad().push_back(textureID);
//   GetPreloadManager().AddToQueue(op);
//   op->Release();                         // the manager holds its own reference
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/TimeSliceAwakeFromLoadQueue.h"

namespace Orrery
{
class Type;
}

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

    // Filled before the operation is queued.
    dynamic_array<int>& GetInstanceIDsToLoad() { return m_InstanceIDs; }
    // True by default; false reads the objects in file order.
    void SetLoadInGivenOrder(bool value) { m_LoadInGivenOrder = value; }
    TimeSliceAwakeFromLoadQueue& GetTimeSliceAwakeQueue() { return m_TimeSliceAwakeQueue; }

private:
    dynamic_array<int> m_InstanceIDs;
    bool m_LoadInGivenOrder;
    TimeSliceAwakeFromLoadQueue m_TimeSliceAwakeQueue;
};

// Loading thread, for every object read: lists an object with a pending upload
// on the asynchronous list and a time-sliceable asset without dependencies on
// the synchronous list; userData is the TimeSliceAwakeFromLoadQueue.
void AddToTimeSliceAwakeFromLoadQueueProgressCallback(Object& object, void* userData);

// Animation clips, textures, audio clips and meshes (and derived).
bool IsTimeSlicableAssetAndHasNoDependencies(const Orrery::Type* type);
// Those, materials and sprites.
bool IsTimeslicableSceneAsset(const Orrery::Type* type);

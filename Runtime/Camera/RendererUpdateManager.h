#pragma once
// Keeps renderers' transform info and world bounds current: each renderer type
// registers a bounds job that runs over the transforms that changed since the
// last update, through the transform change dispatch.
//
//   RendererUpdateManager& updates = GetRendererUpdateManager();
//   updates.RegisterDispatchUpdate_Internal(kRendererMesh, MeshBoundsJob, DefaultPrepareDispatchBoundsUpdate,
//                                           DefaultPrepareSingleRendererBoundsUpdate, DefaultFinalizeBoundsUpdate);
//   updates.AddRenderer(kRendererMesh, transform.GetTransformAccess());   // bounds computed at next UpdateAll
//   updates.UpdateAll(GetRendererScene());                                // batched jobs, waits
//
// Main thread; the bounds jobs write only their renderer's transform info and
// its slot of the bounds array.
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cstdint>

class RendererScene;

struct BoundsJobData
{
    // World bounds of the renderer with scene handle h go to boundingBoxes[h].
    AABB* boundingBoxes;
    int32_t frame;
    void Initialize(RendererScene& scene);
};

typedef void RendererOncePerFrameFunction(RendererScene& scene, int frame);
typedef BoundsJobData* PrepareDispatchBoundsFunction(RendererScene& scene, MemLabelId label);
typedef BoundsJobData* PrepareSingleBoundsFunction(RendererScene& scene, BaseRenderer& renderer, MemLabelId label);
typedef void FinalizeBoundsFunction(BoundsJobData* data, MemLabelId label);
typedef TransformChangeDispatch::BatchFunction RendererBoundsJobFunction;

BoundsJobData* DefaultPrepareDispatchBoundsUpdate(RendererScene& scene, MemLabelId label);
BoundsJobData* DefaultPrepareSingleRendererBoundsUpdate(RendererScene& scene, BaseRenderer& renderer, MemLabelId label);
void DefaultFinalizeBoundsUpdate(BoundsJobData* data, MemLabelId label);

class RendererUpdateManager
{
public:
    void RegisterOncePerFrameUpdate(RendererType type, RendererOncePerFrameFunction* function);
    void RegisterDispatchUpdate_Internal(RendererType type, RendererBoundsJobFunction* job,
                                         PrepareDispatchBoundsFunction* prepareDispatch,
                                         PrepareSingleBoundsFunction* prepareSingle, FinalizeBoundsFunction* finalize);
    // Drops the change systems (module clean-up); registrations stay for the next start.
    void UnregisterSystems();

    void OncePerFrameUpdate(RendererScene& scene);
    void UpdateAll(RendererScene& scene);
    // Brings one renderer up to date now (for its bounds getters); handle -1 when not in the scene.
    void UpdateSingleRenderer(BaseRenderer& renderer, TransformAccess access, int sceneHandle, RendererScene& scene);
    bool IsRendererUpToDate(RendererType type, TransformAccess access);
    void AddRenderer(RendererType type, TransformAccess access);
    void RemoveRenderer(RendererType type, TransformAccess access);
    void DirtyDispatchUpdate(RendererType type, TransformAccess access);

    int GetFrameCounter() const { return m_FrameCounter; }
    // The initialisation step's counter for previous-frame data (only while motion vectors are used).
    void AdvanceFrame() { m_FrameCounter++; }
    TransformChangeSystemHandle GetSystem(RendererType type);

private:
    struct Entry
    {
        RendererOncePerFrameFunction* oncePerFrame;
        TransformChangeSystemHandle system;
        PrepareDispatchBoundsFunction* prepareDispatch;
        PrepareSingleBoundsFunction* prepareSingle;
        FinalizeBoundsFunction* finalize;
        RendererBoundsJobFunction* job;
        bool ownsSystem;
        bool registered;
        int sharesWith; // entry whose system this one uses, or -1
    };
    Entry m_Entries[kRendererTypeCount] = {};
    uint64_t m_ChangeMask = 0;
    int m_PreviousFrameDataFrame = 0;
    int m_FrameCounter = 0;
};

RendererUpdateManager& GetRendererUpdateManager();

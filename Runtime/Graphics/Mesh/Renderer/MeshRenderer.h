#pragma once
// The renderer of type 1: draws its mesh (set by the mesh filter) with the
// renderer's materials, keeps its local bounds in step with the mesh, becomes
// render nodes in extraction jobs and recomputes its world bounds in the
// bounds job when its transform changes.
//
//   MeshRenderer* r = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
//   r->SetSharedMesh(PPtr<Mesh>(mesh));           // usually through the mesh filter
//   AABB local;
//   r->GetLocalAABB(local);                       // the mesh's bounds
//
// Main thread; the node preparation and bounds callbacks run in jobs and write
// only their own nodes and their renderer's slot.
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Graphics/Renderer/Renderer.h"

class Mesh;
struct BoundsJobData;
struct RenderNodeQueuePrepareThreadContext;
struct TransformAccessReadOnly;

class MeshRenderer : public Renderer
{
    DECLARE_RUNTIME_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    int GetStaticBatchIndex() const override;

    PPtr<Mesh> GetSharedMesh() const { return m_SharedMesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetAdditionalVertexStreams(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }
    void UpdateCachedMesh();
    void UpdateLocalAABB();
    void OnMeshDeleted();
    static void CalculateLocalAABB(AABB& out, const Renderer& renderer, const Mesh& mesh);
    bool GetTreeWind() const { return m_TreeWind; }
    void SetTreeWind(bool on) { m_TreeWind = on; }

private:
    Mesh* m_CachedMesh;
    Mesh* m_CachedAdditionalMesh;
    bool m_TreeWind;
    ListNode<Object> m_MeshNode;
    ListNode<Object> m_AdditionalMeshNode;
    PPtr<Mesh> m_SharedMesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

// Node preparation of type 1: the job form hands meshes with pending GPU work to the main thread.
template <bool kJob> void PrepareMeshRenderNodes(RenderNodeQueuePrepareThreadContext& context);
// Bounds job of type 1.
void MeshRendererTransformChangedJob(void* userData, unsigned jobIndex, const TransformAccessReadOnly* transforms,
                                     const uint64_t* changedMasks, unsigned count);

/*
 * Resolves a renderer's mesh references, turns them into render nodes and keeps its bounds
 * current. The setters and loading go through UpdateCachedMesh, which stores raw pointers and
 * links a list node into each mesh's users; messages about a mesh then refresh the bounds or drop
 * the pointers. Extraction reads the cached pointers, in jobs or on the main thread, and packs
 * what the draw functions need into each node. When a transform changes, the bounds job combines
 * the local box with the new matrix and stores the world box.
 */
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Renderer/RenderMultipleMeshes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessMath.h"

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace mesh_renderer_detail
{
void OnMeshChanged(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB();
}

void OnMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

// A null mesh counts as having nothing pending, so the optional additional mesh can be passed
// without a check.
bool HasPendingGPUWork(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetVerticesDirty() || mesh->GetIndicesDirty());
}

void SetMeshNodeData(RenderNode& node, const MeshRenderer& renderer, const Mesh& mesh, const Mesh* additional,
                     PerThreadPageAllocator& allocator)
{
    node.meshID = mesh.GetMeshID();
    // The record is built in place in the allocator's memory, so it must not be passed to delete;
    // the node carries cleanupFunction for its teardown.
    MeshRenderingData* data = new (allocator.Allocate(sizeof(MeshRenderingData))) MeshRenderingData();
    data->Init(mesh, additional, renderer.GetInstanceID());
    node.rendererData = data;
    node.drawFunction = DrawUtil::DrawMeshRawFromNodeQueue;
    node.renderMultipleFunction = RenderMultipleMeshes;
    node.cleanupFunction = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
}

// Gives the half-size of the axis-aligned box around a transformed box. Extent (1, 2, 3) turned 90
// degrees about z meets the rows (0, -1, 0), (1, 0, 0) and (0, 0, 1) and becomes (2, 1, 3).
// Without the absolute values, negative entries would shrink the box or turn it inside out.
Vector3f AbsRotatedExtent(const Matrix4x4f& m, const Vector3f& e)
{
    Vector3f out;
    for (int row = 0; row < 3; row++)
        out[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
    return out;
}
} // namespace mesh_renderer_detail

using namespace mesh_renderer_detail;

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_CachedMesh(nullptr), m_CachedAdditionalMesh(nullptr), m_TreeWind(false),
      m_MeshNode(this), m_AdditionalMeshNode(this)
{
    // No mesh is cached yet, so this stores the zero box.
    UpdateLocalAABB();
}

MeshRenderer::~MeshRenderer()
{
    // The list nodes are members of this object, so they must leave the meshes' user lists before
    // its memory goes.
    m_MeshNode.RemoveFromList();
    m_AdditionalMeshNode.RemoveFromList();
}

void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kDidModifyBounds, &OnMeshChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kDidDeleteMesh, &mesh_renderer_detail::OnMeshDeleted,
                                    nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kDidModifyMesh, &OnMeshChanged, nullptr);
    RegisterPrepareRenderNodesCallback(kRendererMesh, PrepareMeshRenderNodes<false>, PrepareMeshRenderNodes<true>);
    GetRendererUpdateManager().RegisterDispatchUpdate_Internal(
        kRendererMesh, MeshRendererTransformChangedJob, DefaultPrepareDispatchBoundsUpdate,
        DefaultPrepareSingleRendererBoundsUpdate, DefaultFinalizeBoundsUpdate);
}

template <class TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 0x1);
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    m_MeshNode.RemoveFromList();
    m_AdditionalMeshNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(PPtr<Mesh> mesh)
{
    m_AdditionalVertexStreams = mesh;
    UpdateCachedMesh();
}

// Relinks just the references whose resolved pointer changed, but recomputes the bounds every
// time, since the static batch range may differ even when the mesh does not.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh;
    if (mesh != m_CachedMesh)
    {
        // The batch range indexes submeshes of the old mesh and means nothing in another one. On a
        // first assignment the cached pointer is still null, so batch info that was set earlier
        // survives.
        if (m_CachedMesh != nullptr)
            ResetStaticBatchInfo();
        m_CachedMesh = mesh;
        // A node sits in one list at a time, so it leaves the old mesh's users before joining the
        // new mesh's.
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshNode);
    }
    Mesh* additional = m_AdditionalVertexStreams;
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshNode.RemoveFromList();
        if (additional != nullptr)
            additional->AddObjectUser(m_AdditionalMeshNode);
    }
    UpdateLocalAABB();
}

// Both pointers are dropped, whichever mesh the message was about. The two PPtr references keep
// their values, so a later UpdateCachedMesh resolves them afresh.
void MeshRenderer::OnMeshDeleted()
{
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    UpdateLocalAABB();
}

// A renderer outside a static batch takes the whole mesh's bounds. A batched one owns a run of
// submeshes in a combined mesh: first 4 and count 2 merge the boxes of submeshes 4 and 5. Indices
// past the mesh's last submesh are ignored, and if nothing was merged the result is the zero box.
void MeshRenderer::CalculateLocalAABB(AABB& out, const Renderer& renderer, const Mesh& mesh)
{
    const SharedRendererData& data = renderer.GetRendererData();
    const uint32_t count = data.staticBatchSubMeshCount;
    const uint32_t first = data.staticBatchFirstSubMesh;
    if (count == 0)
    {
        out = mesh.GetBounds();
        return;
    }
    MinMaxAABB box;
    for (uint32_t i = first; i < first + count && i < mesh.GetSubMeshCount(); i++)
    {
        const AABB& sub = mesh.GetSubMesh(i).localAABB;
        box.Encapsulate(sub.m_Center - sub.m_Extent);
        box.Encapsulate(sub.m_Center + sub.m_Extent);
    }
    out = box.IsValid() ? AABB(box) : AABB::zero;
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB local = AABB::zero;
    if (m_CachedMesh != nullptr)
        CalculateLocalAABB(local, *this, *m_CachedMesh);
    m_RendererData.transformInfo.localAABB = local;
    BoundsChanged();
}

// Zero means not batched. Otherwise the combined mesh's instance ID names the batch, so renderers
// that share a combined mesh return the same number.
int MeshRenderer::GetStaticBatchIndex() const
{
    if (m_CachedMesh == nullptr || m_RendererData.staticBatchSubMeshCount == 0)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // This path makes pending uploads on the spot, where the job form below has to hand them over.
    if (HasPendingGPUWork(m_CachedMesh))
        m_CachedMesh->CreateMesh();
    if (HasPendingGPUWork(m_CachedAdditionalMesh))
        m_CachedAdditionalMesh->CreateMesh();
    const int index = FlattenToRenderQueue(*this, queue, source);
    SetMeshNodeData(queue.GetNode(uint32_t(index)), *this, *m_CachedMesh, m_CachedAdditionalMesh, *source.allocator);
    return index;
}

// Handles consecutive scene nodes of this renderer type and stops at the first of another type,
// leaving currentIndex on it for the caller to continue from. writeIndex moves on only when a node
// was filled, so skipped renderers leave no gaps in the output.
template <bool kJob> void PrepareMeshRenderNodes(RenderNodeQueuePrepareThreadContext& context)
{
    for (; context.currentIndex < context.endIndex; context.currentIndex++)
    {
        const SceneNode& sceneNode = context.CurrentSceneNode();
        if (sceneNode.renderer->GetRendererType() != kRendererMesh)
            break;
        MeshRenderer& renderer = static_cast<MeshRenderer&>(*sceneNode.renderer);
        Mesh* mesh = renderer.GetCachedMesh();
        if (sceneNode.IsPendingRemoval() || mesh == nullptr)
            continue;
        Mesh* additional = renderer.GetCachedAdditionalMesh();
        if constexpr (kJob)
        {
            // Uploads and materials that must be made happen on the main thread.
            const bool batched = renderer.GetRendererData().staticBatchSubMeshCount != 0;
            if (HasPendingGPUWork(mesh) || (!batched && HasPendingGPUWork(additional)) ||
                !CanFlattenSharedMaterialData<true>(renderer))
            {
                // The renderer is passed on rather than dropped, and this loop writes no node for
                // it.
                QueuePrepareNodeToMainThread(context);
                continue;
            }
        }
        else
        {
            if (HasPendingGPUWork(mesh))
                mesh->CreateMesh();
            if (HasPendingGPUWork(additional))
                additional->CreateMesh();
        }
        RenderNode& node = context.nodes[context.writeIndex];
        FlattenCommonData(renderer, 0.0f, node);
        if ((context.extractionFlags & kExtractionFlagProbeData) != 0)
            FlattenProbeData(renderer, node);
        FlattenSharedMaterialData<kJob>(renderer, context.allocator, node);
        SetMeshNodeData(node, renderer, *mesh, additional, context.allocator);
        node.drawFunctionCompanion = nullptr;
        // Bit 0 is set without tree wind and bit 1 outside a static batch: a plain renderer gets
        // 3, a static-batched one 1, and an unbatched one with tree wind 2. The batch count is
        // read from the node, so the flatten calls must come first.
        node.batchKey[0] = (renderer.GetTreeWind() ? 0u : 1u) | (node.staticBatchSubMeshCount == 0 ? 2u : 0u);
        node.batchKey[1] = 0;
        context.writeIndex++;
    }
}

// The template's body is in this source file, so other sources can link only to the forms
// instantiated here.
template void PrepareMeshRenderNodes<true>(RenderNodeQueuePrepareThreadContext&);
template void PrepareMeshRenderNodes<false>(RenderNodeQueuePrepareThreadContext&);

void MeshRendererTransformChangedJob(void* userData, unsigned, const TransformAccessReadOnly* transforms,
                                     const uint64_t*, unsigned count)
{
    BoundsJobData& data = *static_cast<BoundsJobData*>(userData);
    for (unsigned i = 0; i < count; i++)
    {
        // The main thread waits for this job, so the owner pointers hold still.
        Transform* transform = transforms[i].hierarchy->mainThreadOnlyTransformPointers[transforms[i].index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        MeshRenderer* renderer = transform->GetGameObject().QueryComponent<MeshRenderer>();
        if (renderer == nullptr)
            continue;
        TransformAccessReadOnly access = transforms[i];
        if (renderer->GetRendererData().staticBatchSubMeshCount != 0)
            access = renderer->GetTransform().GetTransformAccess();
        const Matrix4x4f world = CalculateGlobalMatrix(access);
        TransformInfo& info = renderer->GetTransformInfo();
        // The centre is a point and takes the full matrix with its translation; the extent is a
        // size and takes the 3x3 part alone.
        AABB worldBox(world.MultiplyPoint3(info.localAABB.m_Center), AbsRotatedExtent(world, info.localAABB.m_Extent));
        info.transformType = uint32_t(CalculateHierarchyTransformType(access));
        // The previous matrix is saved once a frame, before worldMatrix is overwritten. If a
        // renderer moves from A to B and then to C within one frame, the second pass skips this
        // block and prevWorldMatrix stays A. A stored frame of -1 stands for no earlier update, so
        // the current matrix is used and no motion appears.
        if (data.frame != renderer->m_TransformUpdateFrame)
        {
            info.prevWorldMatrix = renderer->m_TransformUpdateFrame == -1 ? world : info.worldMatrix;
            renderer->m_TransformUpdateFrame = data.frame;
        }
        info.worldMatrix = world;
        info.worldAABB = worldBox;
        const int handle = renderer->GetSceneHandle();
        // A renderer outside the scene writes only its own record.
        if (handle >= 0)
            data.boundingBoxes[handle] = worldBox;
    }
}

IMPLEMENT_REGISTER_CLASS(MeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

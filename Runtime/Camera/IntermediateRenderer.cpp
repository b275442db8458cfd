/*
 * Turns single draw requests, a mesh with a matrix and material, into renderers that culling and
 * the render queue treat like ordinary ones. AddMeshIntermediateRenderer allocates from a pool,
 * initialises the renderer and appends it to the scene's list or to one camera's list, which then
 * owns it until Clear. AddAsRenderNode later writes the renderer into a queue node, and the
 * DrawUtil functions draw that node and release its data. Property sheets are reference counted
 * and copied before writing when someone else holds them.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <new>
#include <vector>

namespace intermediate_renderer_detail
{
// Made on the first allocation or by StaticInitialize, whichever comes first.
IntermediateRendererPool* s_MeshIntermediatePool = nullptr;

IntermediateRendererManager* s_IntermediateRendererManager = nullptr;

// Either kind of change is enough, since a draw uses both the vertex and the index buffer.
bool MeshHasPendingGPUWork(const Mesh& mesh)
{
    return mesh.GetVerticesDirty() || mesh.GetIndicesDirty();
}
} // namespace intermediate_renderer_detail
using namespace intermediate_renderer_detail;

// ---- IntermediateRenderer ----------------------------------------------------------------------------------------

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}

// Both pointers may name the same sheet, as they do after CopyCustomPropertiesFrom. Each holds a
// reference of its own, so releasing twice is the correct balance.
IntermediateRenderer::~IntermediateRenderer()
{
    SetFlagBit(kVisibleBit, false);
    if (m_OwnProperties != nullptr)
        m_OwnProperties->Release();
    if (m_RendererData.customProperties != nullptr)
        m_RendererData.customProperties->Release();
    m_OwnProperties = nullptr;
    m_RendererData.customProperties = nullptr;
}

// Everything a scene node copies, such as layer, scene mask and world bounds, is set here, so this
// has to run before the renderer is added to a list.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material,
                                      int layer, uint64_t sceneMask, int shadowCastingMode, bool receiveShadows)
{
    m_Material = material;
    // The cast turns negative layers into huge numbers, so one comparison covers both ends: 31 is
    // kept, while 32 and -1 become layer 0.
    m_Layer = uint32_t(layer) <= 31u ? layer : 0;
    m_SceneMask = sceneMask;
    SetFlagField(kShadowCastingShift, 3, uint32_t(shadowCastingMode));
    SetFlagBit(kReceiveShadowsBit, receiveShadows);
    TransformInfo& info = GetTransformInfo();
    info.worldMatrix = matrix;
    info.transformType = ComputeTransformType(matrix, 1e-5f);
    info.localAABB = localAABB;
    TransformAABB(localAABB, matrix, info.worldAABB);
    RendererBecameVisible();
}

// The renderer takes a reference of its own and the caller keeps its own. Null just clears the
// slot.
void IntermediateRenderer::AssignExternalCustomProperties(ShaderPropertySheet* properties)
{
    ShaderPropertySheet*& current = m_RendererData.customProperties;
    // Also protects the order below: releasing before AddRef could destroy the sheet if old and
    // new were the same.
    if (current == properties)
        return;
    if (current != nullptr)
        current->Release();
    current = properties;
    if (current != nullptr)
        current->AddRef();
}

// Gives the renderer a private copy, so the caller may change its sheet afterwards. When the hash
// equals that of the sheet already owned, the copying is skipped and the sheet is only put back in
// the slot.
void IntermediateRenderer::CopyCustomPropertiesFrom(const ShaderPropertySheet& properties)
{
    // The argument is const and computing a hash stores it in the sheet, so the hash is taken from
    // a local copy.
    ShaderPropertySheet source(properties);
    const uint32_t hash = source.ComputeHash();
    if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != hash)
    {
        ShaderPropertySheet& own = GetWritableSharedProperties();
        own.CopyFrom(properties);
        // The next call compares against this stored hash, so it has to be renewed after the
        // contents change.
        own.ComputeHash();
    }
    AssignExternalCustomProperties(m_OwnProperties);
}

// Unsharing comes first so that writes through the returned reference do not reach other holders
// of the old sheet. The caller has to compute the hash again after writing.
ShaderPropertySheet& IntermediateRenderer::GetWritableSharedProperties()
{
    UnshareProperties();
    if (m_OwnProperties == nullptr)
        m_OwnProperties = new ShaderPropertySheet();
    return *m_OwnProperties;
}

// Copy on write. Suppose the slot uses the own sheet and one queue node holds it too, a count of
// 3. The renderer's two references move to the copy, which ends at 2, and the old sheet stays with
// the node at 1.
void IntermediateRenderer::UnshareProperties()
{
    // The custom-properties slot's own reference does not count as sharing.
    if (m_OwnProperties == nullptr)
        return;
    // Two references are the renderer's own when the slot points at the same sheet, otherwise one.
    // Anything above that belongs to somebody else.
    const int32_t held = m_RendererData.customProperties == m_OwnProperties ? 2 : 1;
    if (m_OwnProperties->GetRefCount() <= held)
        return;
    ShaderPropertySheet* copy = new ShaderPropertySheet(*m_OwnProperties);
    copy->ComputeHash();
    if (m_RendererData.customProperties == m_OwnProperties)
    {
        m_RendererData.customProperties->Release();
        m_RendererData.customProperties = copy;
        copy->AddRef();
    }
    m_OwnProperties->Release();
    m_OwnProperties = copy;
}

// ---- MeshIntermediateRenderer ------------------------------------------------------------------------------------

void* MeshIntermediateRenderer::operator new(size_t)
{
    // The requested size is ignored because the pool's blocks are exactly
    // sizeof(MeshIntermediateRenderer). A larger derived class would need its own operator new.
    if (s_MeshIntermediatePool == nullptr)
        StaticInitialize();
    return s_MeshIntermediatePool->Allocate();
}

void MeshIntermediateRenderer::operator delete(void* block)
{
    // The pool pointer needs no test: a block that is not null can only have come from Allocate.
    if (block != nullptr)
        s_MeshIntermediatePool->Deallocate(block);
}

void MeshIntermediateRenderer::StaticInitialize()
{
    if (s_MeshIntermediatePool == nullptr)
        s_MeshIntermediatePool = ORRERY_NEW(IntermediateRendererPool, kMemPoolAlloc)(sizeof(MeshIntermediateRenderer));
}

// Renderers live inside these pages, so all of them have to be deleted first.
void MeshIntermediateRenderer::StaticDestroy()
{
    if (s_MeshIntermediatePool != nullptr)
        s_MeshIntermediatePool->FreePages();
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB,
                                          PPtr<Material> material, int layer, uint64_t sceneMask, int shadowCastingMode,
                                          bool receiveShadows, int subMeshIndex)
{
    m_Mesh = PPtr<Mesh>(mesh);
    m_SubMeshIndex = subMeshIndex;
    // An index outside the mesh falls back to the first sub-mesh: with two sub-meshes, 2 and -1
    // both become 0. Without a mesh the index is kept as given, and AddAsRenderNode later adds no
    // node.
    if (mesh != nullptr && (subMeshIndex < 0 || uint32_t(subMeshIndex) >= mesh->GetSubMeshCount()))
        m_SubMeshIndex = 0;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, sceneMask, shadowCastingMode, receiveShadows);
}

// Lets the shared flattening fill the node, then replaces the parts particular to a single mesh:
// material, mesh data, and draw and clean-up functions. Returns the node's index, or -1 without
// adding one when there is no mesh.
int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
        return -1;
    // Pending vertex or index changes have to be applied before the node takes its mesh data
    // below, or it could describe outdated buffers.
    if (MeshHasPendingGPUWork(*mesh))
        mesh->CreateMesh();
    const int index = FlattenToRenderQueue(*this, queue, source);
    RenderNode& node = queue.GetNode(size_t(index));
    node.meshID = mesh->GetMeshID();
    node.staticBatchFirstSubMesh = uint16_t(m_SubMeshIndex);
    // Built in memory reserved through the source data, so it must not be deleted; the node's
    // clean-up function calls Release on it instead.
    MeshRenderingData* data = new (source.ReserveAdditionalData(sizeof(MeshRenderingData))) MeshRenderingData();

    // The node's one material is the sub-mesh's, or the default material when it does not resolve.
    for (int m = 0; m < node.materialCount && node.materials != nullptr; m++)
        if (node.materials[m].sharedMaterialData != nullptr)
            node.materials[m].sharedMaterialData->Release();
    // This drops the pointer to the flattened materials, which is why their references were
    // released just before; afterwards they could no longer be reached.
    node.materials = static_cast<RenderNodeMaterial*>(source.ReserveAdditionalData(sizeof(RenderNodeMaterial)));
    node.materialCount = 1;
    Material* material = GetMaterial(m_SubMeshIndex);
    // The acquired reference now belongs to the node, in place of those given up above.
    if (material != nullptr)
        node.materials[0] = RenderNodeMaterial{material->AcquireSharedMaterialData(), material->GetCustomRenderQueue()};
    else
    {
        Material* fallback = Material::GetDefault();
        node.materials[0] =
            RenderNodeMaterial{fallback != nullptr ? fallback->AcquireSharedMaterialData() : nullptr, -1};
    }

    data->Init(*mesh, nullptr, 0);
    node.rendererData = data;
    node.batchKey[0] = 3;
    node.renderMultipleFunction = nullptr; // drawn node by node, as mesh renderers are
    node.drawFunction = DrawUtil::DrawMeshRawFromNodeQueue;
    // Pairs with the data set above: a node that is never cleaned up would keep its mesh data's
    // references.
    node.cleanupFunction = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return index;
}

// ---- Lists and the manager ---------------------------------------------------------------------------------------

IntermediateRenderers::IntermediateRenderers() : m_SceneNodes(kMemDynamicArray), m_BoundingBoxes(kMemDynamicArray) {}

// Takes ownership of the renderer, which Clear deletes. Nodes and boxes are parallel arrays, so
// index i has to mean the same renderer in both. Layer, mask, shadow mode and bounds are copied
// now, and later changes to the renderer do not reach the list.
void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneNode node;
    node.occlusionIndex = -1;
    node.lodDataIndex = 0;
    node.dynamicOccludee = 1;
    node.lodMask = 0;
    node.packed = 0;
    node.renderer = renderer;
    node.layer = renderer->GetLayer();
    node.sceneMask = renderer->GetSceneMask();
    node.packed |= renderer->GetShadowCastingMode() << kSceneNodeShadowCastingShift;
    m_SceneNodes.push_back(node);
    m_BoundingBoxes.push_back(renderer->GetTransformInfo().worldAABB);
}

void IntermediateRenderers::Clear(size_t firstIndex)
{
    // Keeps the first firstIndex entries: with five, Clear(3) deletes 3 and 4. The renderers go
    // before the arrays shrink, since the nodes hold the only pointers the list has to them.
    for (size_t i = firstIndex; i < m_SceneNodes.size(); i++)
        delete static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
    // An index past the end leaves the list as it is: growing it would add entries
    // without renderers, which culling and extraction would then follow.
    if (firstIndex >= m_SceneNodes.size())
        return;
    m_SceneNodes.resize_buffer(firstIndex);
    m_BoundingBoxes.resize_buffer(firstIndex);
}

size_t IntermediateRendererManager::InstanceIDHash::operator()(int id) const
{
    return core::HashInteger32(uint32_t(id));
}

// The manager owns the lists, whether it made them or received them through
// AddIntermediateRenderers.
IntermediateRendererManager::~IntermediateRendererManager()
{
    for (auto& entry : m_Lists)
        ORRERY_DELETE(entry.second, kMemRenderer);
    m_Lists.clear();
}

// Creates an empty list at a camera's first request. The map stores pointers, so the returned
// reference survives later insertions and ends only when that camera's list is removed.
IntermediateRenderers& IntermediateRendererManager::GetIntermediateRenderers(int cameraInstanceID)
{
    auto found = m_Lists.find(cameraInstanceID);
    if (found == m_Lists.end())
        found = m_Lists.emplace(cameraInstanceID, ORRERY_NEW(IntermediateRenderers, kMemRenderer)()).first;
    return *found->second;
}

// Hands the list over to the manager, which deletes it under kMemRenderer, so it has to be
// allocated with that label. The camera must not have a list yet, as emplace keeps an existing
// entry.
void IntermediateRendererManager::AddIntermediateRenderers(IntermediateRenderers* list, int cameraInstanceID)
{
    m_Lists.emplace(cameraInstanceID, list);
}

void IntermediateRendererManager::RemoveIntermediateRenderers(int cameraInstanceID)
{
    auto found = m_Lists.find(cameraInstanceID);
    if (found == m_Lists.end())
        return;
    ORRERY_DELETE(found->second, kMemRenderer);
    m_Lists.erase(found);
}

// Uses find instead of GetIntermediateRenderers so that clearing an unknown camera does not create
// a list for it.
void IntermediateRendererManager::ClearIntermediateRenderers(int cameraInstanceID, size_t firstIndex)
{
    auto found = m_Lists.find(cameraInstanceID);
    if (found != m_Lists.end())
        found->second->Clear(firstIndex);
}

// Empties the cameras' lists but keeps them for reuse. The list for camera id 0 belongs to the
// renderer scene and is not touched.
void IntermediateRendererManager::ClearAllIntermediateRenderers()
{
    for (auto& entry : m_Lists)
        entry.second->Clear(0);
}

IntermediateRendererManager& GetIntermediateRendererManager()
{
    if (s_IntermediateRendererManager == nullptr)
        s_IntermediateRendererManager = ORRERY_NEW(IntermediateRendererManager, kMemRenderer)();
    return *s_IntermediateRendererManager;
}

// Camera id 0 means no particular camera, and the renderer goes to the scene's own list. Either
// list takes ownership.
void AddIntermediateRenderer(IntermediateRenderer* renderer, int cameraInstanceID)
{
    if (cameraInstanceID == 0)
        GetRendererScene().GetIntermediateRenderers().Add(renderer);
    else
        GetIntermediateRendererManager().GetIntermediateRenderers(cameraInstanceID).Add(renderer);
}

// Initialising before adding is essential, because Add copies layer, mask and bounds out of the
// renderer. The returned pointer belongs to the list and dangles once that list is cleared.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB,
                                                      PPtr<Material> material, int layer, int shadowCastingMode,
                                                      bool receiveShadows, int subMeshIndex, uint64_t sceneMask,
                                                      int cameraInstanceID)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(matrix, mesh, localAABB, material, layer, sceneMask, shadowCastingMode, receiveShadows,
                         subMeshIndex);
    AddIntermediateRenderer(renderer, cameraInstanceID);
    return renderer;
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                                      int layer, int shadowCastingMode, bool receiveShadows,
                                                      int subMeshIndex, uint64_t sceneMask, int cameraInstanceID)
{
    // Without a mesh the bounds are empty; the renderer is still created and listed, but yields no
    // render node.
    const AABB bounds = mesh != nullptr ? mesh->GetBounds() : AABB::zero;
    return AddMeshIntermediateRenderer(matrix, mesh, bounds, material, layer, shadowCastingMode, receiveShadows,
                                       subMeshIndex, sceneMask, cameraInstanceID);
}

namespace DrawUtil
{
void DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    MeshRenderingData* data = static_cast<MeshRenderingData*>(node.rendererData);
    MeshBuffers buffers;
    DrawBuffersRange range;
    // Nothing is drawn when the node's data has been cleaned up already, or when no buffers and
    // range can be had for these channels and this sub-mesh.
    if (data == nullptr || !data->ExtractMeshBuffersAndDrawRange(channels, subMesh, buffers, range))
        return;
    GfxDevice& device = GetGfxDevice();
    // Has to precede DrawBuffers, which draws with the properties the device holds at that moment.
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.customProperties);
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                       buffers.vertexDecl, channels);
}

// Releases what the node's mesh data holds. Setting the pointer to null makes a second clean-up
// harmless and lets the draw function skip the node.
void CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(node.rendererData))
        data->Release();
    node.rendererData = nullptr;
}
} // namespace DrawUtil

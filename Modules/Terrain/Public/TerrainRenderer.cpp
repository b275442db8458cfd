/*
 * Selects and builds the patches of a terrain from a quadtree stored as a flat array, where level
 * 0 is the finest and the last node is the root. RenderStep1 writes each visited node's lodState,
 * EnforceLodTransitions then splits patches that are too coarse beside their neighbours, and
 * RecursiveRenderMeshes compares lodState with builtState, the result of the previous pass, to
 * release, refill or draw meshes. Edge masks depend on the neighbours' final states, so the steps
 * must run in that order on all linked terrains. Released meshes wait in m_FreeMeshes for reuse
 * until UnloadFromGfxDevice destroys them.
 */
#include "Modules/Terrain/Public/TerrainRenderer.h"

#include "Modules/Terrain/Public/Heightmap.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TerrainIndexGenerator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cmath>
#include <limits>

// The data is held by instance id and looked up again at each use. With null data the id and the
// level count stay 0 and the node array ends up empty.
TerrainRenderer::TerrainRenderer(TerrainData* terrainData, const Vector3f& position)
    : m_Nodes(kMemTerrain), m_Position(position),
      m_TerrainDataID(terrainData != nullptr ? terrainData->GetInstanceID() : 0), m_FreeMeshes(kMemTerrain)
{
    m_LightmapST[0] = m_LightmapST[1] = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    if (terrainData != nullptr)
        m_LevelCount = terrainData->GetHeightmap().GetLevels();
    RebuildNodes();
}

TerrainData* TerrainRenderer::GetTerrainData() const
{
    return PPtr<TerrainData>(m_TerrainDataID);
}

// Fills the flat array from the heightmap, or empties it when the data is gone or its tables do
// not fit m_LevelCount. After the level count of the map changes, SetLevelCount has to come before
// this call.
void TerrainRenderer::RebuildNodes()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        m_Nodes.clear();
        return;
    }
    const Heightmap& map = data->GetHeightmap();
    // The map's tables must match the level count read at construction or rebuild.
    if (map.GetLevels() != m_LevelCount ||
        map.GetPrecomputedError().size() != Heightmap::GetTotalPatchCount(m_LevelCount))
    {
        m_Nodes.clear();
        return;
    }
    // The root has the highest index, so its index plus one is the node count. With m_LevelCount 2
    // the loops below visit 16 + 4 + 1 = 21 patches.
    const size_t count = size_t(map.GetPatchIndex(0, 0, m_LevelCount)) + 1;
    const size_t previous = m_Nodes.size();
    m_Nodes.resize_initialized(count);
    // Nodes that existed before keep their states, flags and mesh ids; just the added ones get the
    // defaults, such as an edge mask that no computed mask equals.
    for (size_t i = previous; i < count; i++)
        m_Nodes[i] = QuadTreeNode();
    for (int level = 0; level <= m_LevelCount; level++)
    {
        const int patches = 1 << (m_LevelCount - level);
        for (int z = 0; z < patches; z++)
            for (int x = 0; x < patches; x++)
            {
                QuadTreeNode& node = m_Nodes[map.GetPatchIndex(x, z, level)];
                node.x = x;
                node.z = z;
                node.level = level;
                node.maxHeightError = map.GetMaximumHeightError(x, z, level);
                AABB bounds = map.CalculateBounds(x, z, level);
                // The heightmap's bounds are relative to the terrain, while camera distances are
                // measured in world space. AddPatchRenderer takes the position off again.
                bounds.m_Center += m_Position;
                node.bounds = bounds;
            }
    }
}

void TerrainRenderer::ReloadPrecomputedError()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || m_Nodes.empty())
        return;
    const Heightmap& map = data->GetHeightmap();
    for (QuadTreeNode& node : m_Nodes)
    {
        node.maxHeightError = map.GetMaximumHeightError(node.x, node.z, node.level);
        // The vertices depend on the heightmap, so a patch that stays drawn must be refilled
        // although its builtState does not change.
        node.flags |= QuadTreeNode::kVertexBufferDirty;
    }
}

// Moves the meshes to the free list without destroying them. With both states hidden, the next
// pass treats each drawn patch as new and refills it.
void TerrainRenderer::CleanupMeshes()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        RemoveMesh(node);
        node.lodState = kNodeHidden;
        node.builtState = kNodeHidden;
    }
}

void TerrainRenderer::RenderStep1(const TerrainCameraView& view, int maxLOD, float pixelError, float baseMapDistance)
{
    // The level at which splitting stops, clamped to 0..m_LevelCount: a maxLOD of 1 keeps
    // RecursiveCalculateLod from reaching level 0, and a negative one counts as 0.
    m_LodLevelLimit = maxLOD < 0 ? 0 : (maxLOD < m_LevelCount ? maxLOD : m_LevelCount);
    const float halfAngle = view.fieldOfView * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    // Distance per unit of height error at which that error covers pixelError pixels. For a 60
    // degree view, 1080 pixels and a pixelError of 5 this is 1080 / (10 * 0.577), about 187, so a
    // patch with an error of 2 splits when nearer than about 374.
    m_LodScale = view.pixelHeight / (2.0f * pixelError * std::fabs(std::tan(halfAngle)));
    m_SplatMapDistanceSqr = baseMapDistance * baseMapDistance;
    m_CameraPosition = view.position;
    if (!m_Nodes.empty())
        RecursiveCalculateLod(GetRootNode());
}

bool TerrainRenderer::IsNearerThanBaseMap(const QuadTreeNode& node) const
{
    return CalculateSqrDistance(m_CameraPosition, node.bounds) < m_SplatMapDistanceSqr;
}

// Works from the root down and stops at the first patch that is good enough. An infinite
// maxHeightError makes the threshold infinite, so such a patch splits until the level limit stops
// it.
void TerrainRenderer::RecursiveCalculateLod(QuadTreeNode& node)
{
    const float distanceSqr = CalculateSqrDistance(m_CameraPosition, node.bounds);
    const float threshold = m_LodScale * node.maxHeightError;
    if (distanceSqr > threshold * threshold || node.level == m_LodLevelLimit || node.level == 0)
    {
        node.lodState = kNodeDrawn;
        if (distanceSqr < m_SplatMapDistanceSqr)
            node.flags |= QuadTreeNode::kUseSplatMaterials;
        else
            node.flags &= ~uint32_t(QuadTreeNode::kUseSplatMaterials);
        // Nodes below may still be split or drawn from an earlier pass and would otherwise mislead
        // the neighbour tests.
        MarkChildVisibilityRecurse(node, kNodeHidden);
        return;
    }
    node.lodState = kNodeSplit;
    for (int i = 0; i < 4; i++)
        RecursiveCalculateLod(FindChild(node, i));
}

void TerrainRenderer::MarkChildVisibilityRecurse(QuadTreeNode& node, int state)
{
    if (node.level == 0)
        return;
    for (int i = 0; i < 4; i++)
    {
        QuadTreeNode& child = FindChild(node, i);
        // A child already in the state ends the descent, which relies on everything below a hidden
        // node being hidden too. Code that sets lodState must keep that so.
        if (child.lodState == state)
            continue;
        child.lodState = state;
        MarkChildVisibilityRecurse(child, state);
    }
}

// Bit 0 of i selects the x half and bit 1 the z half: child 2 of node (3, 1) is (6, 3) one level
// down. The node must be above level 0 and the terrain data alive.
QuadTreeNode& TerrainRenderer::FindChild(const QuadTreeNode& node, int i)
{
    const int x = 2 * node.x + (i & 1);
    const int z = 2 * node.z + (i >> 1);
    TerrainData* data = GetTerrainData();
    return m_Nodes[data->GetHeightmap().GetPatchIndex(x, z, node.level - 1)];
}

// Coordinates one step outside the terrain continue in the linked neighbour: with 4 patches per
// side, x = -1 becomes x = 3 on the left terrain. A corner such as (-1, -1) takes two steps, left
// and then bottom. Without a link, or further outside, the result is null.
QuadTreeNode* TerrainRenderer::GetNode(int x, int z, int level)
{
    if (level < 0)
        return nullptr;
    TerrainRenderer* renderer = this;
    // One step into a neighbour at most per side; neighbours share the level count.
    for (int steps = 0; steps < 4 && renderer != nullptr; steps++)
    {
        if (level > renderer->m_LevelCount || renderer->m_Nodes.empty())
            return nullptr;
        const int n = 1 << (renderer->m_LevelCount - level);
        if (x >= 0 && x < n && z >= 0 && z < n)
        {
            TerrainData* data = renderer->GetTerrainData();
            if (data == nullptr)
                return nullptr;
            return &renderer->m_Nodes[data->GetHeightmap().GetPatchIndex(x, z, level)];
        }
        if (x == -1 && renderer->m_LeftNeighbor != nullptr)
        {
            renderer = renderer->m_LeftNeighbor;
            x = n - 1;
        }
        else if (x == n && renderer->m_RightNeighbor != nullptr)
        {
            renderer = renderer->m_RightNeighbor;
            x = 0;
        }
        else if (z == n && renderer->m_TopNeighbor != nullptr)
        {
            renderer = renderer->m_TopNeighbor;
            z = 0;
        }
        else if (z == -1 && renderer->m_BottomNeighbor != nullptr)
        {
            renderer = renderer->m_BottomNeighbor;
            z = n - 1;
        }
        else
            return nullptr;
    }
    return nullptr;
}

// Like GetNode, but also reports the terrain that owns the node, which a caller needs to split it
// there. It follows a single link, enough for the side offsets since they change one coordinate.
// The renderer is null whenever the node is.
QuadTreeNode* TerrainRenderer::GetNodeAndRenderer(int x, int z, int level, TerrainRenderer*& renderer)
{
    renderer = nullptr;
    if (level < 0 || level > m_LevelCount)
        return nullptr;
    const int n = 1 << (m_LevelCount - level);
    TerrainRenderer* owner = this;
    if (x == -1 && m_LeftNeighbor != nullptr)
    {
        owner = m_LeftNeighbor;
        x = n - 1;
    }
    else if (x == n && m_RightNeighbor != nullptr)
    {
        owner = m_RightNeighbor;
        x = 0;
    }
    else if (z == n && m_TopNeighbor != nullptr)
    {
        owner = m_TopNeighbor;
        z = 0;
    }
    else if (z == -1 && m_BottomNeighbor != nullptr)
    {
        owner = m_BottomNeighbor;
        z = n - 1;
    }
    QuadTreeNode* node = owner->GetNode(x, z, level);
    if (node != nullptr)
        renderer = owner;
    return node;
}

QuadTreeNode* TerrainRenderer::FindNeighbor(const QuadTreeNode& node, int side)
{
    TerrainRenderer* renderer = nullptr;
    return FindNeighborAndRenderer(node, side, renderer);
}

QuadTreeNode* TerrainRenderer::FindNeighborAndRenderer(const QuadTreeNode& node, int side, TerrainRenderer*& renderer)
{
    // Indexed by side; the same order gives the bit positions in CalculateEdgeMask.
    static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    return GetNodeAndRenderer(node.x + kOffsets[side & 3][0], node.z + kOffsets[side & 3][1], node.level, renderer);
}

// Descends to the drawn patches and checks their four sides. A hidden neighbour of the same level
// means that the ground there is covered by a coarser patch, or not drawn at all; a finer one
// would show as split.
void TerrainRenderer::EnforceLodTransitions(QuadTreeNode& node)
{
    if (node.lodState == kNodeHidden)
        return;
    if (node.lodState == kNodeSplit)
    {
        for (int i = 0; i < 4; i++)
            EnforceLodTransitions(FindChild(node, i));
        return;
    }
    for (int side = 0; side < 4; side++)
    {
        TerrainRenderer* owner = nullptr;
        QuadTreeNode* neighbor = FindNeighborAndRenderer(node, side, owner);
        if (neighbor == nullptr || neighbor->lodState != kNodeHidden || neighbor->level == owner->m_LevelCount)
            continue;
        // If the parent is hidden as well, the drawn patch there is at least two levels coarser. A
        // level 0 patch beside a level 2 patch finds the level 1 parent hidden, and splitting the
        // level 2 patch brings the difference down to one.
        QuadTreeNode* parent = owner->GetNode(neighbor->x / 2, neighbor->z / 2, neighbor->level + 1);
        if (parent != nullptr && parent->lodState == kNodeHidden)
            owner->ForceSplitParent(*parent);
    }
}

void TerrainRenderer::ForceSplitParent(QuadTreeNode& node)
{
    if (node.level >= m_LevelCount)
        return;
    QuadTreeNode* parent = GetNode(node.x / 2, node.z / 2, node.level + 1);
    if (parent == nullptr)
        return;
    // Climbs to the nearest drawn ancestor first and splits on the way back down, so that the
    // parent is drawn by the time its own turn comes.
    if (parent->lodState == kNodeHidden)
        ForceSplitParent(*parent);
    if (parent->lodState != kNodeDrawn)
        return;
    for (int i = 0; i < 4; i++)
    {
        QuadTreeNode& child = FindChild(*parent, i);
        child.lodState = kNodeDrawn;
        // These children were not reached by this pass's distance test, so their material choice
        // is made here from their own bounds.
        if (IsNearerThanBaseMap(child))
            child.flags |= QuadTreeNode::kUseSplatMaterials;
        else
            child.flags &= ~uint32_t(QuadTreeNode::kUseSplatMaterials);
        MarkChildVisibilityRecurse(child, kNodeHidden);
    }
    // The parent is split before its children look around, so that they find
    // it split rather than drawn.
    parent->lodState = kNodeSplit;
    for (int i = 0; i < 4; i++)
        EnforceLodTransitions(FindChild(*parent, i));
}

// A set bit means the side needs no stitching: no neighbour, or one at least as fine. If just the
// right neighbour is coarser, the mask is 1 + 4 + 8 = 13. Masks stay within 0..15, so a new node's
// edgeMask always counts as changed.
uint32_t TerrainRenderer::CalculateEdgeMask(const QuadTreeNode& node)
{
    uint32_t mask = 0;
    for (int side = 0; side < 4; side++)
    {
        const QuadTreeNode* neighbor = FindNeighbor(node, side);
        if (neighbor == nullptr || neighbor->lodState != kNodeHidden)
            mask |= 1u << side;
    }
    return mask;
}

// The mesh is queued for reuse, not destroyed. Clearing the flags loses nothing for a node that
// leaves the drawn state, since it is marked dirty when drawn again.
void TerrainRenderer::RemoveMesh(QuadTreeNode& node)
{
    if (node.meshID != 0)
        m_FreeMeshes.push_back(node.meshID);
    node.meshID = 0;
    node.flags &= ~uint32_t(QuadTreeNode::kVertexBufferDirty | QuadTreeNode::kEdgeMaskChanged);
}

void TerrainRenderer::RecursiveRemoveMeshes(QuadTreeNode& node)
{
    // Follows builtState, not lodState, because the meshes to release belong to the tree as it was
    // last built.
    if (node.builtState == kNodeSplit)
        for (int i = 0; i < 4; i++)
            RecursiveRemoveMeshes(FindChild(node, i));
    else if (node.builtState == kNodeDrawn)
        RemoveMesh(node);
    node.builtState = kNodeHidden;
}

void TerrainRenderer::RecursiveRenderMeshes(QuadTreeNode& node, const QuadTreeNodeParameters* parameters,
                                            dynamic_array<QuadTreeNode*>& out)
{
    if (node.lodState == kNodeDrawn)
    {
        const uint32_t mask = CalculateEdgeMask(node);
        // A patch with infinite error is refilled in each pass, even when it was already drawn.
        if (node.builtState != kNodeDrawn || node.maxHeightError == std::numeric_limits<float>::infinity())
            node.flags |= QuadTreeNode::kVertexBufferDirty;
        if (mask != node.edgeMask)
        {
            node.edgeMask = mask;
            node.flags |= QuadTreeNode::kEdgeMaskChanged;
        }
        // The finer meshes are released before this patch prepares its own, so one of them can be
        // reused at once.
        if (node.builtState == kNodeSplit)
            for (int i = 0; i < 4; i++)
                RecursiveRemoveMeshes(FindChild(node, i));
        out.push_back(&node);
        // Without parameters the dirty flags stay set, and a later PreparePatchMesh still does the
        // work.
        if (parameters != nullptr)
        {
            if (Mesh* mesh = PreparePatchMesh(node))
            {
                if (node.UseSplatMaterials())
                    for (int i = 0; i < parameters->splatMaterialCount; i++)
                        AddPatchRenderer(node, *mesh, parameters->splatMaterials[i], *parameters);
                else
                    AddPatchRenderer(node, *mesh, parameters->baseMapMaterial, *parameters);
            }
        }
    }
    else if (node.lodState == kNodeSplit)
    {
        if (node.builtState == kNodeDrawn)
            RemoveMesh(node);
        for (int i = 0; i < 4; i++)
            RecursiveRenderMeshes(FindChild(node, i), parameters, out);
    }
    else
    {
        if (node.builtState == kNodeDrawn)
            RemoveMesh(node);
        else if (node.builtState == kNodeSplit)
            for (int i = 0; i < 4; i++)
                RecursiveRemoveMeshes(FindChild(node, i));
    }
    // Must come last: the branches above and the calls below them compare against the previous
    // pass.
    node.builtState = node.lodState;
}

Mesh* TerrainRenderer::PreparePatchMesh(QuadTreeNode& node)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return nullptr;
    const bool dirty = (node.flags & QuadTreeNode::kVertexBufferDirty) != 0;
    Mesh* mesh = GetPatchMesh(node);
    if (mesh == nullptr)
        node.meshID = 0;
    const bool fresh = mesh == nullptr;
    if (dirty && mesh != nullptr)
    {
        m_FreeMeshes.push_back(node.meshID);
        node.meshID = 0;
        mesh = nullptr;
    }
    // Takes the mesh that has waited longest. Ids whose mesh has been destroyed meanwhile resolve
    // to null and are dropped.
    while (mesh == nullptr && !m_FreeMeshes.empty())
    {
        mesh = PPtr<Mesh>(m_FreeMeshes.front());
        m_FreeMeshes.erase(m_FreeMeshes.begin());
    }
    // A recycled mesh still holds another patch's vertices, so a node that had no mesh is filled
    // even if it was not marked dirty.
    if (mesh == nullptr || dirty || fresh)
    {
        if (mesh == nullptr)
        {
            mesh = Object::Produce<Mesh>();
            mesh->SetHideFlags(Object::kHideAndDontSave);
        }
        node.meshID = mesh->GetInstanceID();
        // Positions, normals and the first uv; patches are local to the terrain.
        Vector3f positions[289], normals[289];
        float uvs[289 * 2];
        data->GetHeightmap().FillPatchVertices(positions, sizeof(Vector3f), normals, sizeof(Vector3f), uvs,
                                               2 * sizeof(float), node.x, node.z, node.level, this);
        mesh->SetVertices(positions, 289);
        mesh->SetNormals(normals, 289);
        mesh->SetUv(0, uvs, 2, 289);
        // The mesh may also carry another patch's indices, so they are replaced even when the edge
        // mask is the same.
        node.flags |= QuadTreeNode::kEdgeMaskChanged;
    }
    node.flags &= ~uint32_t(QuadTreeNode::kVertexBufferDirty);
    if ((node.flags & QuadTreeNode::kEdgeMaskChanged) != 0)
    {
        uint32_t count = 0;
        const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(node.edgeMask, count);
        std::vector<uint16_t> triangles;
        if (strip != nullptr)
            Destripify(strip, count, triangles);
        mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
        node.flags &= ~uint32_t(QuadTreeNode::kEdgeMaskChanged);
    }
    return mesh;
}

Mesh* TerrainRenderer::GetPatchMesh(const QuadTreeNode& node)
{
    return node.meshID != 0 ? static_cast<Mesh*>(PPtr<Mesh>(node.meshID)) : nullptr;
}

void TerrainRenderer::AddPatchRenderer(QuadTreeNode& node, Mesh& mesh, const Material* material,
                                       const QuadTreeNodeParameters& parameters)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    AABB local = node.bounds;
    // The vertices are relative to the terrain and the matrix moves them into place, so the bounds
    // must be relative as well.
    local.m_Center -= m_Position;
    AddMeshIntermediateRenderer(matrix, &mesh, local, PPtr<Material>(material), parameters.layer,
                                parameters.castShadows ? 2 : 0, true, 0, parameters.sceneCullingMask,
                                parameters.cameraInstanceID);
}

void TerrainRenderer::UnloadFromGfxDevice()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        RemoveMesh(node);
        // Set after RemoveMesh, which clears both. The builtState stays drawn here, so the next
        // pass would not notice by itself that the mesh is gone.
        node.flags |= QuadTreeNode::kVertexBufferDirty | QuadTreeNode::kEdgeMaskChanged;
    }
    for (int id : m_FreeMeshes)
        if (Mesh* mesh = PPtr<Mesh>(id))
            DestroySingleObject(mesh);
    m_FreeMeshes.clear();
}

TerrainRenderer::~TerrainRenderer()
{
    UnloadFromGfxDevice();
}

/*
 * Chooses, for each camera pass, how a terrain's trees appear. Trees with a plain mesh sit in a
 * binary tree of leaves; Render walks it and sends far leaves to cached batch meshes, nearer trees
 * past the fade band to one rebuilt billboard mesh, and the nearest to full-mesh renderers. Trees
 * with a LOD group bypass that tree and live as lasting nodes tied to a LOD manager. Render must
 * run before CollectTreeRenderers, which copies the nodes it prepared; WillRenderTrees then ticks
 * the wind of visible LOD trees. Instance indices into the shared database tie the lists together.
 */
#include "Modules/Terrain/Public/TreeRenderer.h"

#include "Modules/Terrain/Public/SpeedTreeWindManager.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/Tree.h"
#include "Modules/Terrain/Public/WindZone.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderer/BillboardRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Modules/Terrain/Public/SplatMaterials.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// The scaled prototype box of an instance at its world position.
void InstanceBox(const TreeDatabase::Prototype& p, const TreeInstance& instance, const Vector3f& world, Vector3f& lo,
                 Vector3f& hi)
{
    // Width scales both x and z, height only y; the instance's rotation plays no part. With a
    // prototype centre (0, 5, 0), extents (2, 5, 2), width scale 0.5 and height scale 2, the box
    // reaches from y 0 to 20 above the tree's foot and 1 to each side.
    const Vector3f s(instance.widthScale, instance.heightScale, instance.widthScale);
    const Vector3f centre = world + ScaleComponentwise(p.boundsCenter, s);
    const Vector3f extents = ScaleComponentwise(p.boundsExtents, s);
    lo = centre - extents;
    hi = centre + extents;
}

Vector3f WorldOf(const TreeInstance& instance, const Vector3f& position, const Vector3f& size)
{
    return TreeWorldPosition(position, size, instance);
}

// Works top-down: a node first measures its trees, then either stays a leaf or hands all its
// indices to two children and recurses. Interior nodes therefore hold bounds and a plane but no
// instances. Both children get at least one tree, so each is strictly smaller than its parent and
// the recursion ends.
void Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size, int leafSize)
{
    const TreeDatabase& database = *node.database;
    const std::vector<TreeInstance>& instances = database.GetInstances();
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    // Two boxes are gathered: lo and hi enclose the scaled tree boxes and serve distance and
    // frustum tests, while plo and phi enclose only the tree positions and choose the split.
    // Splitting by the full boxes could put the plane where no position lies on one side.
    Vector3f plo = lo, phi = hi;
    for (int index : node.instances)
    {
        const TreeInstance& instance = instances[size_t(index)];
        const Vector3f world = WorldOf(instance, position, size);
        Vector3f a, b;
        InstanceBox(database.GetPrototypes()[size_t(instance.index)], instance, world, a, b);
        lo = Min(lo, a);
        hi = Max(hi, b);
        plo = Min(plo, world);
        phi = Max(phi, world);
    }
    // Without trees the box would stay inverted at infinity, so it collapses to the terrain
    // position.
    if (node.instances.empty())
        lo = hi = position;
    node.boundsMin = lo;
    node.boundsMax = hi;
    if (int(node.instances.size()) <= leafSize)
        return;
    const float hx = (phi.x - plo.x) * 0.5f, hz = (phi.z - plo.z) * 0.5f;
    // Trees on one vertical line cannot be split.
    if (std::fabs(hx) <= 0.000001f && std::fabs(hz) <= 0.000001f)
        return;
    // The plane is vertical and crosses the wider axis at the middle of the positions. For
    // positions with x from 0 to 100 and z from 0 to 40, hx is 50 and hz is 20, so the normal is
    // +x and the plane lies at x = 50. A tree exactly at 50 has distance 0 and goes to the
    // non-positive side; equal extents split along z.
    const Vector3f normal = hx > hz ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f centre = (plo + phi) * 0.5f;
    node.splitPlane = Plane(normal, -Dot(centre, normal));
    std::vector<int> positive, other;
    for (int index : node.instances)
    {
        const Vector3f world = WorldOf(instances[size_t(index)], position, size);
        (node.splitPlane.GetDistanceToPoint(world) > 0.0f ? positive : other).push_back(index);
    }
    // Rounding can put the centre on the largest position when trees are very close but far from
    // the origin, leaving one side empty. The node then stays a leaf above leafSize; going on
    // would recurse with the same list without end. The test must precede the clear below, which
    // gives up the node's own list.
    if (positive.empty() || other.empty())
        return;
    node.instances.clear();
    node.instances.shrink_to_fit();
    node.positiveChild = std::make_unique<TreeBinaryTree>(database);
    node.positiveChild->instances = std::move(positive);
    node.nonPositiveChild = std::make_unique<TreeBinaryTree>(database);
    node.nonPositiveChild->instances = std::move(other);
    Split(*node.positiveChild, position, size, leafSize);
    Split(*node.nonPositiveChild, position, size, leafSize);
}

void DestroyMesh(Mesh*& mesh)
{
    // Taking the pointer by reference lets it be nulled here, so a second call on the same field
    // does nothing.
    if (mesh != nullptr)
        DestroySingleObject(mesh);
    mesh = nullptr;
}

Mesh* MakeCodeMesh(const char* name)
{
    // The mesh is hidden and never saved with a scene, so whoever asked for it owns it and must
    // give it to DestroyMesh.
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetHideFlags(Object::kHideAndDontSave);
    if (name != nullptr)
        mesh->SetName(name);
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}

// Writes the draw order of a billboard mesh without touching its vertices: each entry of order
// names a group of four vertices, and groups are drawn in list order. The entries must be valid
// group numbers of the mesh. SortBatch uses this to re-sort a leaf cheaply when the camera changes
// sector.
void WriteQuadIndices(Mesh& mesh, const std::vector<int>& order)
{
    // Four vertices per billboard: 16-bit indices reach 16384 trees; beyond that they widen.
    const bool wide = order.size() * 4 > 65536;
    // At exactly 16384 billboards the test is 65536 > 65536, which is false, and the last group
    // starts at 65532 and ends at index 65535, the largest a 16-bit index can hold. One more
    // billboard would wrap around.
    if (wide)
    {
        std::vector<uint32_t> indices;
        indices.reserve(order.size() * 6);
        for (int item : order)
        {
            const uint32_t b = uint32_t(item) * 4;
            // Two triangles share the edge from vertex 1 to vertex 2. GenerateBillboardMesh lays
            // the corners out as bottom left, bottom right, top left, top right, so both triangles
            // wind the same way.
            indices.insert(indices.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
        }
        mesh.SetIndexFormat(kMeshIndexFormat32);
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
        return;
    }
    std::vector<uint16_t> indices;
    indices.reserve(order.size() * 6);
    for (int item : order)
    {
        const uint16_t b = uint16_t(item * 4);
        indices.insert(indices.end(),
                       {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)});
    }
    mesh.SetIndexFormat(kMeshIndexFormat16);
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
}
} // namespace

// ---- The instance tree ---------------------------------------------------------------------------------------------

TreeBinaryTree::~TreeBinaryTree()
{
    // A leaf owns its batch mesh, which is an engine object and not freed by the member's own
    // destruction. Anyone still holding a raw leaf pointer, such as m_RenderedBatches, must drop
    // it once the tree is gone.
    DestroyMesh(batchMesh);
    nonPositiveChild.reset();
    positiveChild.reset();
}

// Collects the instances whose prototype index is in range and whose prototype is a plain mesh;
// LOD-group trees have their own nodes and must not enter, or they would be drawn twice. Returns
// null when nothing qualifies, which Render takes as having no mesh trees.
std::unique_ptr<TreeBinaryTree> TreeBinaryTreeBuilder::Build(const TreeDatabase& database,
                                                             const Vector3f& terrainPosition,
                                                             const Vector3f& terrainSize, int leafSize)
{
    std::unique_ptr<TreeBinaryTree> root = std::make_unique<TreeBinaryTree>(database);
    const std::vector<TreeInstance>& instances = database.GetInstances();
    for (size_t i = 0; i < instances.size(); i++)
    {
        const int prototype = instances[i].index;
        if (prototype >= 0 && size_t(prototype) < database.GetPrototypes().size() &&
            database.GetPrototypes()[size_t(prototype)].kind == kTreeKindMesh)
            root->instances.push_back(int(i));
    }
    if (root->instances.empty())
        return nullptr;
    Split(*root, terrainPosition, terrainSize, leafSize);
    return root;
}

// ---- Distances and helpers -----------------------------------------------------------------------------------------

TreeDistances TreeDistances::Make(float treeDistance, float billboardDistance, float crossFade)
{
    TreeDistances d;
    d.billboardStart = std::min(treeDistance, billboardDistance);
    // The fade band may not reach past the tree distance. With tree distance 52, billboard start
    // 50 and cross-fade 5, the fade shrinks to 2 and nearSqr equals farSqr at 2704, so no tree
    // falls between the two. A negative cross-fade counts as none.
    d.fade = crossFade < 0.0f ? 0.0f : std::min(crossFade, treeDistance - d.billboardStart);
    d.nearSqr = (d.billboardStart + d.fade) * (d.billboardStart + d.fade);
    d.farSqr = treeDistance * treeDistance;
    return d;
}

// Gives 1 for a full mesh and 0 where the billboard takes over, eased with the smoothstep curve so
// both ends of the band are flat. With start 50 and fade 5, distance 50 yields 1, 51.25 yields u =
// 0.75 and about 0.84, 52.5 yields 0.5 and 55 yields 0.
float TreeDistances::CrossFade(float sqrDistance) const
{
    // No band means no blending, and the division below would be by zero.
    if (std::fabs(fade) <= 0.000001f)
        return 1.0f;
    const float u = std::clamp((fade + billboardStart - std::sqrt(sqrDistance)) / fade, 0.0f, 1.0f);
    return 3.0f * u * u - 2.0f * u * u * u;
}

// Indexed by CameraSector: each entry points horizontally from the box toward the sector the
// camera is in. The row order, +z first and -z last, must match the row values computed there, and
// entry 4 is zero because the camera is over the box.
const Vector3f TreeRendererUtils::kSortDirections[9] = {Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),
                                                        Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),
                                                        Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1)};

int TreeRendererUtils::CameraSector(const Vector3f& camera, const Vector3f& lo, const Vector3f& hi)
{
    // Places the camera in a 3 by 3 grid around the box, seen from above. For a box from 0 to 10
    // on both axes and a camera at x = 15, z = 5, the column is 2 and the row is 3, giving sector
    // 5, whose direction is +x. A camera exactly on an upper edge counts as inside, on a lower
    // edge as outside.
    const int column = camera.x > hi.x ? 2 : camera.x > lo.x ? 1 : 0;
    const int row = camera.z > hi.z ? 0 : camera.z > lo.z ? 3 : 6;
    return column + row;
}

// Orders a leaf's billboards roughly back to front by their position along the sector's direction,
// not by true distance, so the order holds for as long as the camera stays in the sector. In
// sector 5 trees with small x come first and those with large x, nearest the camera, last. Only
// the index list is rewritten, so the vertices must still follow the order of leaf.instances.
void TreeRendererUtils::SortBatch(TreeBinaryTree& leaf, int sector)
{
    if (leaf.batchMesh == nullptr)
        return;
    std::vector<std::pair<float, int>> items(leaf.instances.size());
    const std::vector<TreeInstance>& instances = leaf.database->GetInstances();
    for (size_t j = 0; j < items.size(); j++)
        items[j] = {sector == 4 ? 0.0f : Dot(instances[size_t(leaf.instances[j])].position, kSortDirections[sector]),
                    int(j)};
    // Over the box no single direction is right, so the list order is kept.
    if (sector != 4)
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> order(items.size());
    for (size_t j = 0; j < items.size(); j++)
        order[j] = items[j].second;
    WriteQuadIndices(*leaf.batchMesh, order);
}

float TreeRendererUtils::BillboardChannelToLinear(float v)
{
    return Tintwork::GammaToLinearSpace(v);
}

// Builds the rotation that sways a tree, from two parts: a small noisy wobble and a steady lean
// with the wind. The raw wind vector is passed back too, so that the caller can give it to the
// shader. Callers scale bend by the cross-fade, so a tree stands straight by the time its
// billboard replaces it.
void TreeRendererUtils::CalculateTreeBend(const AABB& bounds, float bend, float time, Matrix4x4f& outMatrix,
                                          Vector4f& outWind)
{
    const Vector4f wind = WindManager::GetInstance().ComputeWindForce(bounds);
    const float length = std::sqrt(wind.z * wind.z + wind.x * wind.x);
    const Vector3f& c = bounds.m_Center;
    // The noise coordinates come from the tree's position, so neighbours do not sway in step, and
    // time scrolls them.
    const float noiseX = PerlinNoise::Noise(c.x * 0.22f - 4.7f * time, c.x * 9.005f);
    const float noiseZ = PerlinNoise::Noise(c.z * 0.22f - 4.3f * time, c.z * 9.005f);
    const float s = bend * 0.017453292f * wind.w;
    // The offset and divisor map noise from -0.69 to 0 and from 0.793 to 1. The wobble then lies
    // between 0 and 0.7 degrees about x and 0 and 0.5 degrees about z for noise in that span, each
    // times bend and the wind's w.
    const Quaternionf noise = EulerToQuaternion(
        Vector3f((noiseX + 0.69f) / 1.483f * 0.7f * s, 0.0f, (noiseZ + 0.69f) / 1.483f * 0.5f * s), math::kOrderZXY);
    Quaternionf turn = Quaternionf::identity();
    // In still air the axis below would be divided by zero, so the identity stays.
    if (length > 0.00001f)
    {
        // The axis is horizontal and at right angles to the wind, so the tree leans downwind by 7
        // degrees per unit of bend and wind length. Wind along +x with length 1 gives the axis (0,
        // 0, -1), which tips the top toward +x. The angle is halved because a quaternion stores
        // the half angle.
        const float half = bend * 7.0f * 0.017453292f * length * 0.5f, sine = std::sin(half);
        turn = Quaternionf(wind.z / length * sine, 0.0f, -wind.x / length * sine, std::cos(half));
    }
    // The wobble is applied first and the lean after it, so the lean stays aligned with the wind
    // in world space.
    outMatrix.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), turn * noise, Vector3f(1.0f, 1.0f, 1.0f));
    outWind = wind;
}

// ---- Full-mesh renderers -------------------------------------------------------------------------------------------

LegacyTreeInstanceRenderer::LegacyTreeInstanceRenderer(TreeRenderer& owner, int instance, Mesh* mesh,
                                                       const std::vector<Material*>& materials,
                                                       const Matrix4x4f& matrix, const AABB& localBounds)
    : m_Owner(&owner), m_Instance(instance), m_Materials(&materials), m_Mesh(mesh)
{
    // The material list is held by pointer, not copied, so the prototype it belongs to must
    // outlive this renderer and must not move in memory. The property sheet is made once here;
    // DrawFullTrees refills it for each pass.
    Initialize(matrix, localBounds, PPtr<Material>(), 0, uint64_t(1) << 63, 1, true);
    SetFlagField(kLightProbeUsageShift, 3, 1);
    SetFlagField(kReflectionProbeUsageShift, 3, 1);
    m_Properties = new (kMemTerrain, 16, __FILE__, __LINE__) ShaderPropertySheet();
    AssignExternalCustomProperties(m_Properties);
    m_Properties->Release(); // the renderer holds the only reference
}

LegacyTreeInstanceRenderer::~LegacyTreeInstanceRenderer()
{
    // Lets go of the sheet assigned in the constructor.
    AssignExternalCustomProperties(nullptr);
}

uint32_t LegacyTreeInstanceRenderer::GetLayer() const
{
    // Asks the owner on each call instead of storing a layer, so all its renderers follow one
    // value. A negative layer, which stands for none set, becomes 0 before the conversion to
    // unsigned.
    const int layer = m_Owner->GetCurrentLayer();
    return layer >= 0 ? uint32_t(layer) : 0u;
}

PPtr<Material> LegacyTreeInstanceRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials->size() ? PPtr<Material>((*m_Materials)[size_t(index)])
                                                             : PPtr<Material>();
}

namespace
{
// A tree renderer's mesh as one node drawing subset i with material i.
int AddTreeMeshNode(BaseRenderer& renderer, Mesh* mesh, RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    // This test comes before the node is made, so a tree whose mesh is gone leaves no half-filled
    // node in the queue. Callers must check for -1 before they use the result as an index.
    if (mesh == nullptr)
        return -1;
    // Pending changes to vertices or indices are built now, before the rendering data is read from
    // the mesh.
    if (mesh->GetVerticesDirty() || mesh->GetIndicesDirty())
        mesh->CreateMesh();
    const int index = FlattenToRenderQueue(renderer, queue, source);
    RenderNode& node = queue.GetNode(size_t(index));
    node.meshID = mesh->GetMeshID();
    // The data lives in memory reserved from the source, not on the heap, so it must not be
    // deleted; the clean-up callback set below ends its use.
    MeshRenderingData* data = new (source.ReserveAdditionalData(sizeof(MeshRenderingData))) MeshRenderingData();
    data->Init(*mesh, nullptr, 0);
    node.rendererData = data;
    node.batchKey[0] = 3;
    node.renderMultipleFunction = nullptr;
    node.drawFunction = DrawUtil::DrawMeshRawFromNodeQueue;
    node.cleanupFunction = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return index;
}
} // namespace

int LegacyTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    return AddTreeMeshNode(*this, m_Mesh, queue, source);
}

LODTreeInstanceRenderer::LODTreeInstanceRenderer(TreeRenderer& owner, int instance, const Renderer& source, Mesh* mesh,
                                                 const Matrix4x4f& matrix, int windIndex)
    : m_Owner(&owner), m_Instance(instance), m_Mesh(mesh), m_WindIndex(windIndex)
{
    // Materials, shadow modes and the lightmap index are copied from the prototype's renderer at
    // this moment. Later changes to that renderer do not reach existing instances until the
    // renderers are rebuilt. The mesh must not be null, which CreateLODRenderersForTree checks.
    for (int i = 0; i < source.GetMaterialCount(); i++)
        m_Materials.push_back(source.GetMaterial(i));
    static const Tintwork::FastPropertyName quality = PropertyName("_WindQuality");
    if (const Material* first = !m_Materials.empty() ? static_cast<Material*>(m_Materials[0]) : nullptr)
    {
        // Wind counts as off when the first material has no saved quality value or has 0. The
        // answer is kept for the renderer's life, whereas the billboard renderer asks its material
        // again on each update.
        const auto saved = first->m_SavedProperties.m_Floats.find(quality);
        m_WindOff = saved == first->m_SavedProperties.m_Floats.end() || saved->second == 0.0f;
    }
    const SharedRendererData& from = source.GetRendererData();
    const uint32_t flags = from.GetFlags();
    Initialize(matrix, mesh->GetBounds(), PPtr<Material>(), 0, uint64_t(1) << 63,
               int((flags >> kShadowCastingShift) & 3), (flags & kReceiveShadowsBit) != 0);
    SetFlagField(kReflectionProbeUsageShift, 3, (flags >> kReflectionProbeUsageShift) & 3);
    // Every probe mode other than off is reduced to 1, because the instance has its own probe
    // rule, see ApplyProbeRule.
    SetFlagField(kLightProbeUsageShift, 3, ((flags >> kLightProbeUsageShift) & 3) != 0 ? 1u : 0u);
    m_RendererData.lightmapIndex = from.lightmapIndex;
}

LODTreeInstanceRenderer::~LODTreeInstanceRenderer()
{
    AssignExternalCustomProperties(nullptr);
}

void LODTreeInstanceRenderer::UpdateWind()
{
    // Index -1 makes the owner return an empty result, so a tree without wind ends up with no
    // sheet and m_WindActive false. Otherwise the sheet is the one shared by the instance's mesh
    // LODs, and only the first call after a collection pays for the tick.
    const TreeRenderer::WindProperties wind = m_Owner->ComputeWindProperties(m_WindOff ? -1 : m_WindIndex, false);
    AssignExternalCustomProperties(wind.sheet);
    m_WindActive = wind.active;
}

uint32_t LODTreeInstanceRenderer::GetLayer() const
{
    const int layer = m_Owner->GetCurrentLayer();
    return layer >= 0 ? uint32_t(layer) : 0u;
}

PPtr<Material> LODTreeInstanceRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : PPtr<Material>();
}

int LODTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    const int index = AddTreeMeshNode(*this, m_Mesh, queue, source);
    // Overrides the key that AddTreeMeshNode set, so nodes with active wind are keyed apart from
    // the rest. This depends on UpdateWind having run for the node before it is queued.
    if (index >= 0 && m_WindActive)
        queue.GetNode(size_t(index)).batchKey[0] = 2;
    return index;
}

BillboardTreeInstanceRenderer::BillboardTreeInstanceRenderer(TreeRenderer& owner, int instance, BillboardAsset* asset,
                                                             int windIndex, float width, float height, float rotation)
    : m_Owner(&owner), m_Instance(instance), m_Asset(asset), m_WindIndex(windIndex), m_Width(width), m_Height(height),
      m_Rotation(rotation)
{
}

BillboardTreeInstanceRenderer::~BillboardTreeInstanceRenderer()
{
    AssignExternalCustomProperties(nullptr);
}

uint32_t BillboardTreeInstanceRenderer::GetLayer() const
{
    const int layer = m_Owner->GetCurrentLayer();
    return layer >= 0 ? uint32_t(layer) : 0u;
}

void BillboardTreeInstanceRenderer::UpdateWind()
{
    static const Tintwork::FastPropertyName quality = PropertyName("_WindQuality");
    // Read anew on each update, and a missing material means no wind. The time from the result is
    // kept in m_WindTime because AddAsRenderNode passes it along with the node, next to the size
    // and rotation.
    const Material* material = static_cast<Material*>(GetMaterial(0));
    m_WindOff = true;
    if (material != nullptr)
    {
        const auto saved = material->m_SavedProperties.m_Floats.find(quality);
        m_WindOff = saved == material->m_SavedProperties.m_Floats.end() || saved->second == 0.0f;
    }
    const TreeRenderer::WindProperties wind = m_Owner->ComputeWindProperties(m_WindOff ? -1 : m_WindIndex, true);
    AssignExternalCustomProperties(wind.sheet);
    m_WindTime = wind.time;
}

int BillboardTreeInstanceRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_Asset == nullptr)
        return -1;
    const int index = FlattenToRenderQueue(*this, queue, source);
    RenderNode& node = queue.GetNode(size_t(index));
    BillboardNodeData* data = new (source.ReserveAdditionalData(sizeof(BillboardNodeData))) BillboardNodeData();
    // Each acquired reference is matched by one clean-up call, so a node that is queued must also
    // be cleaned up, or the data leaks. The early return above acquires nothing.
    data->data = m_Asset->AcquireBillboardData(); // given back by the clean-up callback
    // Size and rotation travel as plain values since the renderer's matrix is upright and holds no
    // rotation.
    data->values[0] = m_Width;
    data->values[1] = m_Height;
    data->values[2] = m_Rotation;
    data->values[3] = m_WindTime;
    node.rendererData = data;
    node.batchKey[0] = 1;
    node.drawFunction = BillboardRenderer_Render;
    node.renderMultipleFunction = BillboardRenderer_RenderMultiple;
    node.cleanupFunction = BillboardRenderer_Cleanup;
    return index;
}

namespace
{
// One hook for all tree renderers. It must be set before a renderer is built for LOD trees to get
// billboards, as the prototypes are asked while the renderers are populated; with no hook they
// have none.
TreeRenderer::BillboardQuery s_BillboardQuery = nullptr;
}

void TreeRenderer::SetBillboardQuery(BillboardQuery query)
{
    s_BillboardQuery = query;
}

// ---- The tree renderer ---------------------------------------------------------------------------------------------

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, bool createBillboardMaterial)
    : m_TerrainPosition(terrainPosition), m_BillboardColorSpace(Tintwork::GetShaderColorSpace()),
      m_LODGroupManager(kMemTerrain)
{
    // With no drawable prototype the constructor stops before it sets the database or creates an
    // atlas, and the other entry points leave early on a null database.
    bool usable = false;
    for (const TreeDatabase::Prototype& p : database.GetPrototypes())
        usable |= p.kind != kTreeKindNone;
    if (!usable)
        return;
    m_Database = &database;
    m_TerrainSize = database.GetOwner() != nullptr ? database.GetOwner()->GetHeightmap().GetSize() : Vector3f();
    m_ImposterRenderTexture = std::make_unique<ImposterRenderTexture>(database);
    // The atlas must exist by now, since creating the material binds the atlas's current texture
    // to it.
    if (createBillboardMaterial)
        CreateBillboardMaterial();
    m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(database, m_TerrainPosition, m_TerrainSize, 500);
    PopulateRenderers();
}

TreeRenderer::~TreeRenderer()
{
    // The renderers and batch meshes go while the binary tree is still alive:
    // CleanupBillboardMeshes reaches the leaves through raw pointers, and the members are
    // destroyed only after this body.
    ClearRenderers();
    CleanupBillboardMeshes();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
}

Vector3f TreeRenderer::WorldPosition(const TreeInstance& instance) const
{
    return TreeWorldPosition(m_TerrainPosition, m_TerrainSize, instance);
}

void TreeRenderer::CreateBillboardMaterial()
{
    // Through the script mapper, then the loaded shaders by name (a scene's own shaders).
    Shader* shader = FindTerrainShader("Hidden/TerrainEngine/BillboardTree");
    if (shader == nullptr)
    {
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/BillboardTree "
                    "shader in Graphics settings.");
        shader = FindTerrainShader("Diffuse");
    }
    m_BillboardMaterial = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    UseAtlasTexture();
}

void TreeRenderer::UseAtlasTexture()
{
    const Tintwork::FastPropertyName mainTex = PropertyName("_MainTex"); // looked up only when the atlas turns
    if (m_BillboardMaterial != nullptr && m_ImposterRenderTexture != nullptr &&
        m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_ImposterRenderTexture->GetCurrentTexture());
}

// Creates the renderers and scene nodes for all instances, from empty lists. Mesh trees get one
// node each in m_LegacyNodes, LOD-group trees several in m_LODNodes. Node and bounds arrays grow
// together, so one index serves both. Instances with a bad prototype index or no mesh get no node.
void TreeRenderer::PopulateRenderers()
{
    if (m_Database == nullptr)
        return;
    InitializePrototypeInfos();
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    m_LODGroupManager.ReserveInternalArrays(instances.size() + 1);
    // The value -1 marks an instance without a node; DrawFullTrees drops such trees from the list
    // before anything uses the number as an index.
    m_InstanceFirstNode.assign(instances.size(), -1);
    for (size_t j = 0; j < instances.size(); j++)
    {
        const TreeInstance& instance = instances[j];
        if (instance.index < 0 || size_t(instance.index) >= m_Database->GetPrototypes().size())
            continue;
        const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(instance.index)];
        if (p.kind == kTreeKindLODGroup && p.lodGroup != nullptr)
        {
            CreateLODRenderersForTree(int(j));
            continue;
        }
        Mesh* mesh = p.kind == kTreeKindMesh ? static_cast<Mesh*>(p.mesh) : nullptr;
        if (size_t(instance.index) >= m_PrototypeMeshes.size())
            m_PrototypeMeshes.resize(size_t(instance.index) + 1, nullptr);
        m_PrototypeMeshes[size_t(instance.index)] = mesh;
        if (mesh == nullptr)
            continue;
        m_InstanceFirstNode[j] = int(m_LegacyNodes.size());
        const Vector3f s(instance.widthScale, instance.heightScale, instance.widthScale);
        Matrix4x4f matrix;
        // The matrix only moves the tree. Scale and bend reach the shader through the property
        // sheet in DrawFullTrees, so the bounds have to be scaled here by hand.
        matrix.SetTranslate(WorldPosition(instance));
        const AABB local(ScaleComponentwise(p.boundsCenter, s), ScaleComponentwise(p.boundsExtents, s));
        m_LegacyRenderers.push_back(
            std::make_unique<LegacyTreeInstanceRenderer>(*this, int(j), mesh, p.materials, matrix, local));
        LegacyTreeInstanceRenderer& renderer = *m_LegacyRenderers.back();
        SceneNode node;
        node.renderer = &renderer;
        node.layer = renderer.GetLayer();
        node.packed = renderer.GetShadowCastingMode() << kSceneNodeShadowCastingShift;
        // A tree scaled to nothing stays in the lists but no camera sees it.
        if (instance.widthScale == 0.0f || instance.heightScale == 0.0f)
            node.sceneMask = 0;
        m_LegacyNodes.push_back(node);
        m_LegacyBounds.push_back(renderer.GetTransformInfo().worldAABB);
    }
}

// Gathers once per prototype what its instances share: the distinct mesh renderers of the LOD
// group with a mask of their levels, the wind asset and the billboard. CreateLODRenderersForTree
// reads this, so it must be filled first.
void TreeRenderer::InitializePrototypeInfos()
{
    m_PrototypeInfos.clear();
    m_PrototypeInfos.resize(m_Database->GetPrototypes().size());
    for (size_t i = 0; i < m_PrototypeInfos.size(); i++)
    {
        const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[i];
        PrototypeInfo& info = m_PrototypeInfos[i];
        if (p.kind != kTreeKindLODGroup || p.lodGroup == nullptr)
        {
            info.mesh = p.kind == kTreeKindMesh ? static_cast<Mesh*>(p.mesh) : nullptr;
            continue;
        }
        info.lodTree = true;
        const std::vector<LOD>& levels = p.lodGroup->levels;
        // The mask has 8 bits, so levels past the eighth are left out.
        for (size_t l = 0; l < levels.size() && l < 8; l++)
            for (BaseRenderer* entry : levels[l].renderers)
            {
                Renderer* renderer = entry != nullptr && entry->GetRendererType() == kRendererMesh
                                         ? dynamic_cast<Renderer*>(entry)
                                         : nullptr;
                if (renderer == nullptr)
                    continue;
                // A renderer may serve several levels but must yield one entry. One listed in
                // levels 0 and 1 gets mask 1, then 1 | 2 = 3, instead of being drawn twice.
                auto found = std::find_if(info.renderers.begin(), info.renderers.end(),
                                          [renderer](const RendererLODInfo& e)
                                          { return e.rendererID == renderer->GetInstanceID(); });
                if (found == info.renderers.end())
                {
                    const MeshFilter* filter = renderer->QueryComponent<MeshFilter>();
                    const Transform* transform = renderer->QueryComponent<Transform>();
                    Matrix4x4f local = Matrix4x4f::identity;
                    if (transform != nullptr)
                        local.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                                     transform->GetLocalScale());
                    info.renderers.push_back(RendererLODInfo{
                        renderer->GetInstanceID(),
                        filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr, local, 0});
                    // Adding an entry invalidates the iterator, so it is taken again before the
                    // mask is written.
                    found = info.renderers.end() - 1;
                }
                found->lodMask |= uint8_t(1u << l);
            }
        // The first renderer of a LOD carrying a Tree decides; one without an asset passes to the next LOD.
        for (size_t l = 0; l < levels.size(); l++)
        {
            const Tree* tree = nullptr;
            for (BaseRenderer* entry : levels[l].renderers)
            {
                const Renderer* renderer = entry != nullptr ? dynamic_cast<const Renderer*>(entry) : nullptr;
                if (renderer != nullptr && (tree = renderer->QueryComponent<Tree>()) != nullptr)
                    break;
            }
            if (tree != nullptr && tree->GetWindAssetInstanceID() != 0)
            {
                info.windAsset = Tree::ResolveWindAsset(tree->GetWindAssetInstanceID());
                break;
            }
        }
        if (p.billboardRenderer != nullptr && s_BillboardQuery != nullptr)
            info.billboard = s_BillboardQuery(*p.billboardRenderer);
    }
}

TreeRenderer::LODTreeInstanceData::~LODTreeInstanceData()
{
    // The wind manager may already be gone at shutdown, so it is asked for and tested. Releasing
    // the sheets drops only the reference from their creation.
    if (SpeedTreeWindManager* winds = SpeedTreeWindManager::GetInstancePtr())
        winds->DeleteLocalWind(localWind);
    for (ShaderPropertySheet* sheet : {meshWindProperties, billboardWindProperties})
        if (sheet != nullptr)
            sheet->Release();
}

// Returns the wind state of one LOD tree, ticking it at most once between two collections. Bit 0
// of windFlags says it was ticked, bit 1 that a wind model came back. If three mesh LODs and a
// billboard of a tree are visible, the first call ticks and fills both sheets and the other three
// just read. An index of -1, no manager or no asset gives an empty result.
TreeRenderer::WindProperties TreeRenderer::ComputeWindProperties(int windIndex, bool billboard)
{
    SpeedTreeWindManager* winds = SpeedTreeWindManager::GetInstancePtr();
    if (windIndex < 0 || size_t(windIndex) >= m_LODTreeInstances.size() || winds == nullptr)
        return {};
    LODTreeInstanceData& data = *m_LODTreeInstances[size_t(windIndex)];
    if (data.windAsset == nullptr)
        return {};
    if ((data.windFlags & 1) == 0)
    {
        // Not seen in the previous collection either: restart from the wind's current times.
        if ((data.previousWindFlags & 1) == 0)
            data.windTimes.reset = true;
        const SpeedTreeWind* model = winds->TickWind(data.windTimes, data.localWind, data.bounds, *data.windAsset);
        data.windFlags = uint8_t(1 | (model != nullptr ? 2 : 0));
        if (data.meshWindProperties != nullptr)
            winds->FillWindProperties(*data.meshWindProperties, false, model, data.windTimes);
        if (data.billboardWindProperties != nullptr)
            winds->FillWindProperties(*data.billboardWindProperties, true, model, data.windTimes);
    }
    return {billboard ? data.billboardWindProperties : data.meshWindProperties, (data.windFlags & 2) != 0,
            data.windTimes.times[0]};
}

// Sets up one LOD-group tree: its entry in the LOD manager, its wind data if it has any, a
// renderer and node per prototype renderer, and last the billboard. The parts are linked by
// indices, lodIndex into the manager and windIndex into m_LODTreeInstances, so these must be known
// before the renderers are made.
void TreeRenderer::CreateLODRenderersForTree(int j)
{
    const TreeInstance& instance = m_Database->GetInstances()[size_t(j)];
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(instance.index)];
    const PrototypeInfo& info = m_PrototypeInfos[size_t(instance.index)];
    const float w = instance.widthScale, h = instance.heightScale;
    const bool zero = w == 0.0f || h == 0.0f;
    const Vector3f world = WorldPosition(instance);
    const bool hasBillboard = p.billboardRenderer != nullptr && info.billboard.asset != nullptr;
    m_InstanceFirstNode[size_t(j)] = int(m_LODNodes.size());
    LODGroup& group = const_cast<LODGroup&>(*p.lodGroup);
    // The group's size follows the largest scale so that level changes suit the tree's real size.
    // A group size of 10 with unit prototype scale, width scale 0.8 and height scale 1.5 gives 15.
    const float size = group.size * std::max(std::max(p.scale.x, p.scale.z) * w, p.scale.y * h);
    const uint32_t lodIndex = m_LODGroupManager.AddLODGroup(group, world, size, false);
    int windIndex = -1;
    if (info.windAsset != nullptr)
    {
        // Taken before the push at the end of this block, so it is the index the new entry will
        // have.
        windIndex = int(m_LODTreeInstances.size());
        auto data = std::make_unique<LODTreeInstanceData>();
        data->prototype = uint16_t(instance.index);
        data->bounds = AABB(ScaleComponentwise(p.boundsCenter, Vector3f(w, h, w)) + world,
                            ScaleComponentwise(p.boundsExtents, Vector3f(w, h, w)));
        data->windAsset = info.windAsset;
        // The mesh LODs share one sheet, the billboard its own.
        SpeedTreeWindManager* winds = SpeedTreeWindManager::GetInstancePtr();
        // A billboard takes up one level; the mesh sheet is made only if other levels remain.
        if (int(group.levels.size()) - (p.billboardRenderer != nullptr ? 1 : 0) > 0)
        {
            data->meshWindProperties = new (kMemTerrain, 16, __FILE__, __LINE__) ShaderPropertySheet();
            if (winds != nullptr)
                winds->PrepareWindProperties(*data->meshWindProperties, false);
        }
        if (hasBillboard)
        {
            data->billboardWindProperties = new (kMemTerrain, 16, __FILE__, __LINE__) ShaderPropertySheet();
            if (winds != nullptr)
                winds->PrepareWindProperties(*data->billboardWindProperties, true);
        }
        m_LODTreeInstances.push_back(std::move(data));
    }
    Matrix4x4f matrix;
    p.GetTreeInstanceMatrix(matrix, world, instance);
    // Once a source renderer of this walk holds lightmap index 65534, the later ones of the walk
    // are given it too; instance renderers copy the index when made, so later instances see it.
    constexpr uint16_t kLightmapMarker = 65534;
    bool marked = false;
    for (const RendererLODInfo& entry : info.renderers)
    {
        // Resolved by ID each time, so a prototype renderer destroyed since the infos were built
        // is skipped instead of being reached through a stale pointer.
        Object* object = Object::IDToPointer(entry.rendererID);
        if (entry.mesh == nullptr || object == nullptr || !object->Is<MeshRenderer>())
            continue;
        Renderer& source = *static_cast<Renderer*>(object);
        Matrix4x4f placed;
        // The renderer's own offset within the prototype is applied first, then the placement of
        // the tree.
        MultiplyMatrices4x4(matrix, entry.localMatrix, placed);
        m_LODRenderers.push_back(
            std::make_unique<LODTreeInstanceRenderer>(*this, j, source, entry.mesh, placed, windIndex));
        LODTreeInstanceRenderer& renderer = *m_LODRenderers.back();
        ApplyProbeRule(renderer, j);
        if (marked)
            source.SetLightmapIndexIntNoDirty(kLightmapMarker, kStaticLightmap);
        marked = source.GetRendererData().lightmapIndex == kLightmapMarker;
        SceneNode node;
        node.renderer = &renderer;
        node.layer = renderer.GetLayer();
        node.lodDataIndex = uint16_t(m_LODGroupManager.GetManagerIndex());
        // Index 0 is treated as no group; the node then belongs to no level.
        node.lodMask = lodIndex != 0 ? entry.lodMask : 0;
        node.packed =
            (lodIndex & kSceneNodeLODGroupMask) | (renderer.GetShadowCastingMode() << kSceneNodeShadowCastingShift);
        if (zero)
            node.sceneMask = 0;
        m_LODNodes.push_back(node);
        m_LODBounds.push_back(renderer.GetTransformInfo().worldAABB);
    }
    if (!hasBillboard)
        return;
    const BaseRenderer& source = *p.billboardRenderer;
    m_BillboardRenderers.push_back(std::make_unique<BillboardTreeInstanceRenderer>(
        *this, j, info.billboard.asset, windIndex, p.scale.x * w, p.scale.y * h, instance.rotation));
    BillboardTreeInstanceRenderer& renderer = *m_BillboardRenderers.back();
    renderer.SetFlagField(kLightProbeUsageShift, 3, source.GetLightProbeUsage() == 1 ? 1u : 0u);
    Matrix4x4f upright;
    // The matrix leaves out the rotation because the billboard turns toward the camera; the angle
    // was given to the renderer as a separate value above.
    p.GetTreeInstanceMatrixNoRotation(upright, world, instance);
    renderer.Initialize(upright,
                        AABB(ScaleComponentwise(p.boundsCenter, Vector3f(w, h, w)),
                             ScaleComponentwise(p.boundsExtents, Vector3f(w, h, w))),
                        info.billboard.material, 0, uint64_t(1) << 63, int(source.GetShadowCastingMode()),
                        (source.GetRendererData().GetFlags() & kReceiveShadowsBit) != 0);
    ApplyProbeRule(renderer, j);
    SceneNode node;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    node.lodDataIndex = uint16_t(m_LODGroupManager.GetManagerIndex());
    // The billboard belongs to the last level alone: with four levels the mask is 1 << 3 = 8.
    node.lodMask = lodIndex != 0 && !group.levels.empty() ? uint8_t(1u << (group.levels.size() - 1)) : 0;
    node.packed =
        (lodIndex & kSceneNodeLODGroupMask) | (renderer.GetShadowCastingMode() << kSceneNodeShadowCastingShift);
    if (zero)
        node.sceneMask = 0;
    m_LODNodes.push_back(node);
    m_LODBounds.push_back(renderer.GetTransformInfo().worldAABB);
}

void TreeRenderer::ApplyProbeRule(BaseRenderer& renderer, int instance) const
{
    if (renderer.GetLightProbeUsage() == 0)
        return;
    // Instances below the count use their own probe, placed in instance order from the base. With
    // base 100 and count 50, instance 7 gets hint 107, while instance 50 gets -1 and no explicit
    // probe. A renderer with probes switched off is left as it is.
    const bool explicitProbe = m_ProbeSetBase >= 0 && instance < m_ProbeSetCount;
    renderer.SetFlagBit(kExplicitLightProbeBit, explicitProbe);
    renderer.GetRendererData().lightProbeHint = explicitProbe ? m_ProbeSetBase + instance : -1;
}

void TreeRenderer::UpdateProbeIndex(int base, int count)
{
    if (base == m_ProbeSetBase && count == m_ProbeSetCount)
        return;
    m_ProbeSetBase = base;
    m_ProbeSetCount = count;
    for (const std::unique_ptr<LegacyTreeInstanceRenderer>& renderer : m_LegacyRenderers)
        ApplyProbeRule(*renderer, renderer->GetInstance());
    for (const std::unique_ptr<LODTreeInstanceRenderer>& renderer : m_LODRenderers)
        ApplyProbeRule(*renderer, renderer->GetInstance());
    for (const std::unique_ptr<BillboardTreeInstanceRenderer>& renderer : m_BillboardRenderers)
        ApplyProbeRule(*renderer, renderer->GetInstance());
}

void TreeRenderer::RenderLODTrees(int layer)
{
    if (LODGroupManager* global = GetLODGroupManagerPtr())
    {
        // The terrain's own manager follows the global quality settings, with the bias scaled by
        // this renderer's multiplier.
        m_LODGroupManager.SetLODBias(global->GetLODBias() * m_LODBiasMultiplier);
        m_LODGroupManager.SetMaximumLODLevel(global->GetMaximumLODLevel());
    }
    // Compares with the layer of the previous pass, so it must run before Render stores the new
    // one; otherwise the nodes would keep the old layer.
    if (layer != m_CurrentLayer)
        for (SceneNode& node : m_LODNodes)
            node.layer = uint32_t(layer >= 0 ? layer : 0);
}

void TreeRenderer::ClearRenderers()
{
    m_PrototypeMeshes.clear();
    // Nodes hold raw pointers to renderers, so both go together. The LOD and billboard renderers
    // are dropped before the wind data they refer to by index.
    m_LODNodes.clear();
    m_LODBounds.clear();
    m_LODRenderers.clear();
    m_BillboardRenderers.clear();
    m_LODTreeInstances.clear();
    m_LODGroupManager.ClearInternalArrays();
    m_PrototypeInfos.clear();
    m_InstanceFirstNode.clear();
    m_LegacyNodes.clear();
    m_LegacyBounds.clear();
    m_LegacyRenderers.clear();
}

LegacyTreeInstanceRenderer* TreeRenderer::GetLegacyRenderer(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_InstanceFirstNode.size() || m_InstanceFirstNode[size_t(instance)] < 0)
        return nullptr;
    return static_cast<LegacyTreeInstanceRenderer*>(
        m_LegacyNodes[size_t(m_InstanceFirstNode[size_t(instance)])].renderer);
}

void TreeRenderer::ReloadTrees(int leafSize)
{
    if (m_Database != nullptr)
    {
        // The new tree is complete before the old one is replaced. That frees the old leaves along
        // with their batch meshes, so the raw leaf pointers in m_RenderedBatches are cleared
        // straight after. Renderers are only marked dirty here and rebuilt by the next Render.
        std::unique_ptr<TreeBinaryTree> fresh =
            TreeBinaryTreeBuilder::Build(*m_Database, m_TerrainPosition, m_TerrainSize, leafSize);
        m_TreeBinaryTree = std::move(fresh);
        m_RenderedBatches.clear();
    }
    // These are instance indices, which may mean other trees after a change of the database.
    m_FullTrees.clear();
    m_FullTrees.shrink_to_fit();
    m_RenderersDirty = true;
}

void TreeRenderer::UpdateBillboardAssetPointers()
{
    // A billboard's asset may be replaced or gone: asked once per prototype, pushed on change.
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    bool changed = false;
    for (size_t i = 0; i < m_PrototypeInfos.size() && i < prototypes.size(); i++)
    {
        const BaseRenderer* source = prototypes[i].billboardRenderer;
        if (!m_PrototypeInfos[i].lodTree || source == nullptr)
            continue;
        BillboardAsset* asset = s_BillboardQuery != nullptr ? s_BillboardQuery(*source).asset : nullptr;
        changed |= asset != m_PrototypeInfos[i].billboard.asset;
        m_PrototypeInfos[i].billboard.asset = asset;
    }
    if (!changed)
        return;
    for (const std::unique_ptr<BillboardTreeInstanceRenderer>& renderer : m_BillboardRenderers)
    {
        const TreeInstance& instance = m_Database->GetInstances()[size_t(renderer->GetInstance())];
        renderer->SetAsset(m_PrototypeInfos[size_t(instance.index)].billboard.asset);
    }
}

void TreeRenderer::PrepareRenderer()
{
    // A rebuild reads the current meshes and billboard assets itself, so the checks below would
    // find nothing new.
    if (m_RenderersDirty)
    {
        ClearRenderers();
        PopulateRenderers();
        m_RenderersDirty = false;
        return;
    }
    if (m_Database == nullptr)
        return;
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    UpdateBillboardAssetPointers();
    // A prototype's mesh may be replaced or destroyed: one lookup per prototype, and the
    // renderers follow only when one changed.
    bool changed = m_PrototypeMeshes.size() != prototypes.size();
    m_PrototypeMeshes.resize(prototypes.size(), nullptr);
    for (size_t i = 0; i < prototypes.size(); i++)
    {
        // A destroyed mesh comes back as null here, and the renderers then get null, for which
        // AddAsRenderNode queues nothing.
        Mesh* mesh = prototypes[i].kind == kTreeKindMesh ? static_cast<Mesh*>(prototypes[i].mesh) : nullptr;
        changed |= mesh != m_PrototypeMeshes[i];
        m_PrototypeMeshes[i] = mesh;
    }
    if (!changed)
        return;
    for (std::unique_ptr<LegacyTreeInstanceRenderer>& renderer : m_LegacyRenderers)
    {
        const TreeInstance& instance = m_Database->GetInstances()[size_t(renderer->GetInstance())];
        renderer->SetMesh(m_PrototypeMeshes[size_t(instance.index)]);
    }
}

// Runs one camera pass: refreshes the renderers, sorts the mesh trees into batches, single
// billboards and full trees, updates lights, atlas and shader values, then submits the billboards
// and prepares the full trees. Full and LOD trees are not submitted here but handed out afterwards
// by CollectTreeRenderers.
void TreeRenderer::Render(const TreeCameraPass& camera, float treeDistance, float billboardDistance, float crossFade,
                          int layer)
{
    if (m_Database == nullptr)
        return;
    PrepareRenderer();
    // Between these two lines the old layer is still needed: RenderLODTrees compares against it,
    // and nodes just rebuilt by PrepareRenderer carry it.
    RenderLODTrees(layer);
    m_CurrentLayer = layer;
    if (m_TreeBinaryTree == nullptr)
    {
        // With LOD trees only, an old list must not stay behind for CollectTreeRenderers.
        m_FullTrees.clear();
        return;
    }
    const TreeDistances d = TreeDistances::Make(treeDistance, billboardDistance, crossFade);
    const int colorSpace = Tintwork::GetShaderColorSpace();
    // Vertex colours are converted to the colour space when a billboard mesh is built, so meshes
    // from the other space are useless. This must come before the swap below, since the clean-up
    // finds the leaves through m_RenderedBatches.
    if (colorSpace != m_BillboardColorSpace)
    {
        m_BillboardColorSpace = colorSpace;
        CleanupBillboardMeshes();
    }
    std::vector<TreeBinaryTree*> previous;
    previous.swap(m_RenderedBatches);
    // Marks last pass's leaves as candidates for removal. RenderBatch sets the state back to 1 for
    // those drawn again; any still at -1 after the walk lose their mesh and return to 0. So after
    // each pass only the leaves in m_RenderedBatches hold a mesh.
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == 1)
            leaf->batchState = -1;
    m_FullTrees.clear();
    m_Billboards.clear();
    RenderRecurse(m_TreeBinaryTree.get(), camera.planes, m_Billboards, camera.position, d.nearSqr, d.farSqr);
    for (TreeBinaryTree* leaf : previous)
        if (leaf->batchState == -1)
        {
            DestroyMesh(leaf->batchMesh);
            leaf->batchState = 0;
        }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    // Farthest first, using the distances the walk has just written. The stable sort keeps trees
    // at equal distance in the same order, so overlapping billboards do not swap.
    std::stable_sort(m_Billboards.begin(), m_Billboards.end(),
                     [&instances](int a, int b)
                     { return instances[size_t(a)].sqrCameraDistance > instances[size_t(b)].sqrCameraDistance; });
    // The order matters: the global light values are set before the atlas may be redrawn, and the
    // shader values below read the imposter camera's matrix after that. Draw copies those values,
    // so they must be ready before the first submission.
    UpdateLights(camera.lights);
    if (m_ImposterRenderTexture->UpdateImposters(camera.angleX, camera.angleY))
        UseAtlasTexture();
    UpdateShaderProps(camera, d.farSqr);
    // Batches lie wholly beyond the near limit and are submitted before the billboards from nearer
    // leaves.
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        Draw(*leaf->batchMesh, camera, layer);
    if (!m_Billboards.empty())
    {
        if (m_BillboardMesh == nullptr)
        {
            m_BillboardMesh = MakeCodeMesh(nullptr);
            m_BillboardMesh->MarkDynamic();
        }
        GenerateBillboardMesh(*m_BillboardMesh, m_Billboards, true);
        Draw(*m_BillboardMesh, camera, layer);
    }
    DrawFullTrees(d.fade, d.billboardStart, d.nearSqr, camera.forward);
}

void TreeRenderer::Draw(Mesh& mesh, const TreeCameraPass& camera, int layer)
{
    if (!m_DrawMeshes)
        return;
    MeshIntermediateRenderer* renderer =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, &mesh, PPtr<Material>(m_BillboardMaterial), layer, 1, true, 0,
                                    camera.sceneMask, camera.cameraInstanceID);
    if (renderer != nullptr)
        renderer->CopyCustomPropertiesFrom(m_BillboardProperties);
}

// Sorts trees by horizontal distance. Subtrees beyond the far limit are dropped whole, leaves
// wholly past the near limit become batches, and the remaining leaves are decided tree by tree.
// Indices of single billboards go into the list passed in, and those of full trees into
// m_FullTrees.
void TreeRenderer::RenderRecurse(TreeBinaryTree* node, const Plane* planes, std::vector<int>& billboards,
                                 const Vector3f& camera, float nearSqr, float farSqr)
{
    if (node == nullptr)
        return;
    // Distance from the camera to the nearest point of the box seen from above, 0 when it is over
    // the box. For a box from 0 to 10 on both axes and a camera at x = 13, z = 14 this gives 3, 4
    // and a square of 25.
    const float dx = std::max(std::max(node->boundsMin.x - camera.x, camera.x - node->boundsMax.x), 0.0f);
    const float dz = std::max(std::max(node->boundsMin.z - camera.z, camera.z - node->boundsMax.z), 0.0f);
    const float d2 = dx * dx + dz * dz;
    if (d2 > farSqr)
        return;
    if (!node->IsLeaf())
    {
        // The half the camera is not in goes first, so nearer trees come later.
        const bool positive = node->splitPlane.GetDistanceToPoint(camera) > 0.0f;
        RenderRecurse(positive ? node->nonPositiveChild.get() : node->positiveChild.get(), planes, billboards, camera,
                      nearSqr, farSqr);
        RenderRecurse(positive ? node->positiveChild.get() : node->nonPositiveChild.get(), planes, billboards, camera,
                      nearSqr, farSqr);
        return;
    }
    const AABB box(MinMaxAABB(node->boundsMin, node->boundsMax));
    if (d2 > nearSqr)
    {
        if (!IntersectAABBFrustumFull(box, planes))
            return;
        node->currentSector = TreeRendererUtils::CameraSector(camera, node->boundsMin, node->boundsMax);
        // Must come before the sector test: a newly built mesh has no indices yet, and RenderBatch
        // resets sortedSector to -1 so that the test fails and SortBatch writes them. For a kept
        // mesh, sorting is repeated only when the camera has changed sector.
        RenderBatch(*node);
        if (node->sortedSector != node->currentSector)
        {
            node->sortedSector = node->currentSector;
            TreeRendererUtils::SortBatch(*node, node->currentSector);
        }
        return;
    }
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    for (int index : node->instances)
    {
        TreeInstance& instance = instances[size_t(index)];
        const Vector3f world = WorldPosition(instance);
        const float x = world.x - camera.x, z = world.z - camera.z;
        // Stored in the shared instance, where the billboard sort and DrawFullTrees read it later
        // in the same pass. Trees of batched leaves are not updated, so their value may be from an
        // earlier pass.
        instance.sqrCameraDistance = x * x + z * z;
        if (instance.sqrCameraDistance >= farSqr)
            continue;
        if (instance.sqrCameraDistance >= nearSqr)
        {
            Vector3f lo, hi;
            InstanceBox(m_Database->GetPrototypes()[size_t(instance.index)], instance, world, lo, hi);
            if (IntersectAABBFrustumFull(AABB(MinMaxAABB(lo, hi)), planes))
                billboards.push_back(index);
            continue;
        }
        // No frustum test for full trees, unlike billboards: they are handed out whether or not
        // the camera sees them.
        m_FullTrees.push_back(index);
    }
}

void TreeRenderer::RenderBatch(TreeBinaryTree& leaf)
{
    // Only a leaf in state 0 needs a new mesh. One marked -1 by Render still has a usable mesh and
    // just goes back to 1.
    if (leaf.batchState == 0)
    {
        DestroyMesh(leaf.batchMesh);
        leaf.batchMesh = MakeCodeMesh("tree billboard");
        GenerateBillboardMesh(*leaf.batchMesh, leaf.instances, false);
        leaf.sortedSector = -1;
    }
    leaf.batchState = 1;
    m_RenderedBatches.push_back(&leaf);
}

// Builds four vertices per tree in list order. All four sit at the tree's world position; the
// corner offsets travel in the texture coordinates, so the mesh need not be rebuilt when the
// camera turns. Batches pass false for buildIndices and get their order from SortBatch, while the
// sorted billboard list passes true and is drawn as it stands.
void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const std::vector<int>& list, bool buildIndices) const
{
    const size_t count = list.size() * 4;
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<float> uv0(count * 2), uv1(count * 2);
    const std::vector<TreeInstance>& instances = m_Database->GetInstances();
    const std::vector<Rectf>& rects = m_ImposterRenderTexture->GetImposterRects();
    const bool linear = m_BillboardColorSpace == 1;
    MinMaxAABB bounds;
    for (size_t i = 0; i < list.size(); i++)
    {
        const TreeInstance& instance = instances[size_t(list[i])];
        const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(instance.index)];
        const Rectf rect = size_t(instance.index) < rects.size() ? rects[size_t(instance.index)] : Rectf();
        const Vector3f world = WorldPosition(instance);
        float channels[4] = {instance.color.r / 255.0f * (instance.lightmapColor.r / 255.0f),
                             instance.color.g / 255.0f * (instance.lightmapColor.g / 255.0f),
                             instance.color.b / 255.0f * (instance.lightmapColor.b / 255.0f),
                             instance.color.a / 255.0f * (instance.lightmapColor.a / 255.0f)};
        // Only the three colour channels are converted; alpha is already linear.
        if (linear)
            for (int c = 0; c < 3; c++)
                channels[c] = TreeRendererUtils::BillboardChannelToLinear(channels[c]);
        const ColorRGBA32 colour(ColorRGBAf(channels[0], channels[1], channels[2], channels[3]));
        const float ws = instance.widthScale * p.scale.x, hs = instance.heightScale * p.scale.y;
        const float tw = p.treeWidth, th = p.treeHeight, top = p.treeVisibleHeight;
        // The picture is a square as large as the greater of height and width, and dpad centres a
        // wider tree's height in it. Width 12, height 8 and visible height 8 give m = 12 and dpad
        // = 2, so at unit scale the corners run from -2 to 10. Width 4, height 10 and visible
        // height 9 give no padding and a span from -1 to 9.
        const float m = std::max(th, tw), dpad = (m - th) / 2.0f;
        const float u0[4][2] = {{rect.x, -ws * m / 2},
                                {rect.x + rect.width, -ws * m / 2},
                                {rect.x, ws * m / 2},
                                {rect.x + rect.width, ws * m / 2}};
        const float u1[4][2] = {{-ws * tw / 2, -hs * (th - top + dpad)},
                                {ws * tw / 2, -hs * (th - top + dpad)},
                                {-ws * tw / 2, hs * (top + dpad)},
                                {ws * tw / 2, hs * (top + dpad)}};
        for (int v = 0; v < 4; v++)
        {
            const size_t at = i * 4 + size_t(v);
            positions[at] = world;
            colors[at] = colour;
            uv0[at * 2] = u0[v][0], uv0[at * 2 + 1] = u0[v][1];
            uv1[at * 2] = u1[v][0], uv1[at * 2 + 1] = u1[v][1];
        }
        const Vector3f centre(world.x, world.y + hs * (top - th / 2), world.z);
        const Vector3f extents(ws * tw / 2, hs * th / 2, ws * tw / 2);
        // The first tree replaces the box outright; the rest only enlarge it.
        if (i == 0)
            bounds = MinMaxAABB(centre - extents, centre + extents);
        else
        {
            bounds.Encapsulate(centre - extents);
            bounds.Encapsulate(centre + extents);
        }
    }
    // Indices first: the vertex count then never outruns the old index list's reach.
    mesh.SetIndices(static_cast<const uint16_t*>(nullptr), 0, 0, kPrimitiveTriangles, false);
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors(colors.data(), count);
    mesh.SetUv(0, uv0.data(), 2, count);
    mesh.SetUv(1, uv1.data(), 2, count);
    // An empty list has measured no trees, so there is no box to set.
    if (!list.empty())
        mesh.SetBounds(AABB(bounds));
    if (buildIndices)
    {
        std::vector<int> order(list.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = int(i);
        WriteQuadIndices(mesh, order);
    }
}

// Fills in the per-tree shader values, shadow flags and layer for the trees drawn as meshes.
// Nothing is submitted; the nodes are changed in place, and CollectTreeRenderers copies them
// afterwards.
void TreeRenderer::DrawFullTrees(float fade, float billboardStart, float nearSqr, const Vector3f& forward)
{
    static const Tintwork::FastPropertyName bendTree = PropertyName("_TerrainEngineBendTree"),
                                            color = PropertyName("_TreeInstanceColor"),
                                            scale = PropertyName("_TreeInstanceScale"),
                                            squashNormal = PropertyName("_SquashPlaneNormal"),
                                            squashAmount = PropertyName("_SquashAmount"), wind = PropertyName("_Wind");
    float a = 0.0f, bb = 1.0f;
    m_ImposterRenderTexture->GetBillboardParams(a, bb);
    std::vector<TreeInstance>& instances = m_Database->GetInstances();
    // Removes trees that have no node, such as those whose prototype had no mesh when the
    // renderers were made. The loop below and CollectTreeRenderers use the node number as an index
    // without checking it again.
    m_FullTrees.erase(std::remove_if(m_FullTrees.begin(), m_FullTrees.end(),
                                     [&](int index) {
                                         return m_InstanceFirstNode[size_t(index)] < 0 ||
                                                instances[size_t(index)].sqrCameraDistance >= nearSqr;
                                     }),
                      m_FullTrees.end());
    if (m_FullTrees.empty())
        return;
    TimeManager* timeManager = GetTimeManagerPtr();
    const float time = timeManager != nullptr ? timeManager->GetTimeSinceLevelLoad() : 0.0f;
    // Only CrossFade is asked of this copy, and it needs just the start and the fade, so the far
    // limit can be 0.
    TreeDistances d{billboardStart, fade, nearSqr, 0.0f};
    // The full trees are a scattered few of many instances, each with its own node, renderer
    // and sheet, so the loop waits on memory: each level is fetched a few trees ahead.
    const size_t count = m_FullTrees.size();
    auto nodeOf = [&](size_t k) -> SceneNode&
    { return m_LegacyNodes[size_t(m_InstanceFirstNode[size_t(m_FullTrees[k])])]; };
    auto legacyOf = [&](size_t k) -> const LegacyTreeInstanceRenderer&
    { return static_cast<const LegacyTreeInstanceRenderer&>(*nodeOf(k).renderer); };
    for (size_t k = 0; k < count; k++)
    {
        if (k + 6 < count)
            __builtin_prefetch(&nodeOf(k + 6));
        if (k + 3 < count)
            legacyOf(k + 3).PrefetchFields();
        if (k + 1 < count)
            legacyOf(k + 1).PrefetchProperties();
        const int index = m_FullTrees[k];
        const TreeInstance& instance = instances[size_t(index)];
        const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(instance.index)];
        SceneNode& node = m_LegacyNodes[size_t(m_InstanceFirstNode[size_t(index)])];
        LegacyTreeInstanceRenderer& renderer = static_cast<LegacyTreeInstanceRenderer&>(*node.renderer);
        const float c = d.CrossFade(instance.sqrCameraDistance);
        const float w = instance.widthScale, h = instance.heightScale;
        const AABB windBounds(WorldPosition(instance), ScaleComponentwise(p.boundsExtents, Vector3f(w, h, w)));
        // Adding 1 before the shift makes a lightmap value of 255 leave the colour unchanged: 200
        // * 256 >> 8 is 200, and with 127 it is 200 * 128 >> 8 = 100. Alpha stays 1.
        const ColorRGBAf tint(float((instance.color.r * (instance.lightmapColor.r + 1)) >> 8) / 255.0f,
                              float((instance.color.g * (instance.lightmapColor.g + 1)) >> 8) / 255.0f,
                              float((instance.color.b * (instance.lightmapColor.b + 1)) >> 8) / 255.0f, 1.0f);
        Matrix4x4f bend;
        Vector4f force;
        TreeRendererUtils::CalculateTreeBend(windBounds, c * p.bendFactor, time, bend, force);
        ShaderPropertySheet& sheet = renderer.GetProperties();
        sheet.SetMatrix(bendTree, bend);
        sheet.SetVector(color, Vector4f(tint.r, tint.g, tint.b, tint.a), ShaderPropertySheet::kSetColor);
        sheet.SetVector(scale, Vector4f(w * p.scale.x, h * p.scale.y, w * p.scale.z, 1.0f));
        sheet.SetVector(squashNormal, Vector4f(forward.x, forward.y, forward.z, p.treeWidth * w * 0.5f * bb));
        sheet.SetFloat(squashAmount, TreeDistances::SquashAmount(c));
        sheet.SetVector(wind, force);
        // The hash covers the values set above, so it comes after the last of them.
        sheet.ComputeHash();
        // Inside the fade band a tree neither casts nor receives shadows. The casting mode is
        // stored in both the renderer and its scene node, and the two must be changed together.
        const bool solid = c >= 1.0f;
        renderer.SetFlagField(kShadowCastingShift, 3, solid ? 1u : 0u);
        renderer.SetFlagBit(kReceiveShadowsBit, solid);
        node.packed = (node.packed & ~(3u << kSceneNodeShadowCastingShift)) |
                      (uint32_t(solid ? 1 : 0) << kSceneNodeShadowCastingShift);
        node.layer = uint32_t(m_CurrentLayer >= 0 ? m_CurrentLayer : 0);
    }
}

void TreeRenderer::UpdateShaderProps(const TreeCameraPass& camera, float farSqr)
{
    static const Tintwork::FastPropertyName right = PropertyName("_TreeBillboardCameraRight"),
                                            up = PropertyName("_TreeBillboardCameraUp"),
                                            front = PropertyName("_TreeBillboardCameraFront"),
                                            position = PropertyName("_TreeBillboardCameraPos"),
                                            distances = PropertyName("_TreeBillboardDistances");
    float a = 0.0f, b = 0.0f;
    m_ImposterRenderTexture->GetBillboardParams(a, b);
    const Matrix4x4f& m = m_ImposterRenderTexture->GetImposterCameraToWorld();
    m_BillboardProperties.Clear(true);
    // The first three columns of the imposter camera's matrix are its axes in world space. The two
    // billboard parameters ride in the unused w components, b with the up axis and a with the
    // camera position.
    m_BillboardProperties.SetVector(right, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f));
    m_BillboardProperties.SetVector(up, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), b));
    m_BillboardProperties.SetVector(front, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f));
    m_BillboardProperties.SetVector(position, Vector4f(camera.position.x, camera.position.y, camera.position.z, a));
    // Batches are not cut off tree by tree on the CPU, so the squared far limit is passed to the
    // shader.
    m_BillboardProperties.SetVector(distances, Vector4f(farSqr, 0.0f, 0.0f, 0.0f));
    m_BillboardProperties.ComputeHash();
}

void TreeRenderer::UpdateLights(const std::vector<Light*>& lights)
{
    static const Tintwork::FastPropertyName directionsName = PropertyName("_TerrainTreeLightDirections"),
                                            colorsName = PropertyName("_TerrainTreeLightColors");
    // At most four lights are used. Unfilled slots stay zero, and the arrays are always sent at
    // full length, so no light from an earlier pass remains.
    Vector4f directions[4] = {}, colors[4] = {};
    for (size_t i = 0; i < lights.size() && i < 4; i++)
    {
        const Light& light = *lights[i];
        const Transform* transform = light.QueryComponent<Transform>();
        const Vector3f forward =
            transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
        // Negated, so the vector points toward the light. A light without a transform counts as
        // shining along +z and gives (0, 0, -1).
        directions[i] = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
        const ColorRGBAf& c = light.GetLightData().m_FinalColor;
        colors[i] = Vector4f(c.r, c.g, c.b, c.a);
    }
    ShaderPropertySheet& global = Tintwork::GetGlobalShaderProperties();
    global.SetVectorArray(directionsName, directions, 4);
    global.SetVectorArray(colorsName, colors, 4);
}

void TreeRenderer::CleanupBillboardMeshes()
{
    // It is enough to visit m_RenderedBatches, because Render leaves no mesh on any other leaf.
    // Setting the state to 0 makes RenderBatch build the mesh anew.
    for (TreeBinaryTree* leaf : m_RenderedBatches)
        if (leaf->batchState != 0)
        {
            DestroyMesh(leaf->batchMesh);
            leaf->batchState = 0;
        }
    m_RenderedBatches.clear();
    DestroyMesh(m_BillboardMesh);
}

// Appends the prepared full trees and then all LOD nodes, keeping nodes and bounds in step and
// leaving earlier entries alone. The nodes are copied, so layers and shadow bits set by a later
// Render do not reach them.
void TreeRenderer::CollectTreeRenderers(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds) const
{
    nodes.reserve(nodes.size() + m_FullTrees.size() + m_LODNodes.size());
    bounds.reserve(bounds.size() + m_FullTrees.size() + m_LODNodes.size());
    for (int index : m_FullTrees)
    {
        const int first = m_InstanceFirstNode[size_t(index)];
        nodes.push_back(m_LegacyNodes[size_t(first)]);
        bounds.push_back(m_LegacyBounds[size_t(first)]);
    }
    nodes.insert(nodes.end(), m_LODNodes.begin(), m_LODNodes.end());
    bounds.insert(bounds.end(), m_LODBounds.begin(), m_LODBounds.end());
    for (const std::unique_ptr<LODTreeInstanceData>& data : m_LODTreeInstances)
    {
        // Starts a new wind round: clearing the flags lets each tree tick once more, and the saved
        // ones tell ComputeWindProperties whether it was ticked in the round before, so that a
        // tree coming back into view restarts its times.
        data->previousWindFlags = data->windFlags;
        data->windFlags = 0;
    }
}

void TreeRenderer::WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done)
{
    if (!IsWorldPlaying() || nodes == nullptr)
        return;
    for (int32_t i = 0; i < visible.size; i++)
    {
        const int32_t index = visible.items[i];
        // The done flags belong to the caller and last across calls, so a node visible in several
        // lists is updated once. Indices beyond the array are ignored.
        if (index < 0 || size_t(index) >= done.size() || done[size_t(index)])
            continue;
        // Mesh trees take their wind in the pass; LOD-group trees tick theirs now.
        if (auto* lod = dynamic_cast<LODTreeInstanceRenderer*>(nodes[index].renderer))
            lod->UpdateWind();
        else if (auto* billboard = dynamic_cast<BillboardTreeInstanceRenderer*>(nodes[index].renderer))
            billboard->UpdateWind();
        done[size_t(index)] = true;
    }
}

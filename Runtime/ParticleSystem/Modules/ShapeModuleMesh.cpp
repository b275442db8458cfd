// Mesh sources of the shape module: which mesh a source gives, the sampling
// table of its primitives (triangles by area, lines by length, sorted largest
// first, with a short lookup table) and the colour of each selected sub-mesh.
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace shape_mesh_detail
{
const ColorRGBA32 kParticleDefaultMaterialColor(255, 255, 255, 255);
// An upper bound: a mesh with fewer primitives gets one lookup entry per primitive.
const size_t kMaxLookupEntries = 50;

// Half the length of the cross product of two edges. Repeated or collinear corners give 0, so a
// degenerate triangle carries no weight.
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// Wraps the two-step Init so that the function-local statics in UpdateMaterialColors can be
// initialised in one expression.
Tintwork::FastPropertyName Property(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

template <class Index> void Widen(const Index* source, uint32_t count, std::vector<uint32_t>& out)
{
    out.assign(source, source + count);
}

// The sub-mesh's indices as 32 bits; false when it has none.
bool SubMeshIndices(const Mesh& mesh, uint32_t subMesh, std::vector<uint32_t>& out)
{
    const SubMesh& sm = mesh.GetSubMesh(subMesh);
    const size_t bytes = mesh.GetSharedMeshData().m_IndexBuffer.size();
    // The start is checked before the subtraction below, which is unsigned and would wrap for a
    // start past the end of the buffer.
    if (bytes == 0 || sm.firstByte >= bytes)
        return false;
    const size_t width = mesh.GetIndexFormat() == kMeshIndexFormat32 ? 4 : 2;
    // The count is cut to what the buffer holds: with 100 bytes, a first byte of 40 and 16-bit
    // indices, at most (100 - 40) / 2 = 30 are read, even if the sub-mesh asks for 36.
    const uint32_t count = uint32_t(std::min<size_t>(sm.indexCount, (bytes - sm.firstByte) / width));
    if (width == 4)
        Widen(mesh.GetSubMeshBuffer32(int(subMesh)), count, out);
    else
        Widen(mesh.GetSubMeshBuffer16(int(subMesh)), count, out);
    return true;
}

bool IsTriangleTopology(GfxPrimitiveType t)
{
    return t == kPrimitiveTriangles || t == kPrimitiveTriangleStrip;
}

bool IsLineTopology(GfxPrimitiveType t)
{
    return t == kPrimitiveLines || t == kPrimitiveLineStrip;
}
} // namespace shape_mesh_detail

using namespace shape_mesh_detail;

bool ShapeModule::IsMeshType() const
{
    const int t = type.Get();
    return t == kMesh || t == kMeshRenderer || t == kSkinnedMeshRenderer;
}

// Drops the hold on the mesh data and takes the system out of the mesh's user list, so that later
// mesh changes no longer reach it.
void ShapeModule::MainThreadCleanup()
{
    ReleaseMeshData();
    m_MeshUserNode.RemoveFromList();
}

// Resolves the source to a mesh and a local box, then rebuilds the tables through
// DidModifyMeshData. That last call runs without a mesh too, which is how stale tables get
// emptied. m_CachedMesh can still be null on return, because the rebuild drops a mesh whose
// topology it can't sample.
void ShapeModule::UpdateCachedMesh()
{
    m_CachedMesh = nullptr;
    m_CachedMeshLocalAABB = AABB::zero;
    const int t = type.Get();
    if (t == kMeshRenderer)
    {
        if (MeshRenderer* renderer = meshRenderer)
        {
            m_CachedMesh = renderer->GetSharedMesh();
            renderer->GetLocalAABB(m_CachedMeshLocalAABB);
        }
    }
    else if (t == kSkinnedMeshRenderer)
    {
        if (SkinnedMeshRenderer* renderer = skinnedMeshRenderer)
        {
            m_CachedMesh = renderer->GetMesh();
            renderer->GetLocalAABB(m_CachedMeshLocalAABB);
        }
    }
    else
    {
        m_CachedMesh = mesh;
        if (m_CachedMesh != nullptr && m_CachedMesh->GetSubMeshCount() > 0)
            m_CachedMeshLocalAABB = m_CachedMesh->GetSubMesh(0).localAABB;
    }
    // Either flag is enough; a mesh is refused only when it has neither, since the rebuild reads
    // its vertices and indices on the CPU.
    if (m_CachedMesh != nullptr && !m_CachedMesh->GetIsReadable() && !m_CachedMesh->GetKeepVertices())
    {
        WarningStringMsg("Mesh %s requires Read/Write Enabled to be set in the importer to work on the particle "
                         "system shape module",
                         m_CachedMesh->GetName());
        // Cleared, so that the warning is given once.
        if (t == kMesh)
            mesh = PPtr<Mesh>();
        else if (t == kMeshRenderer)
            meshRenderer = PPtr<MeshRenderer>();
        else if (t == kSkinnedMeshRenderer)
            skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>();
        m_CachedMesh = nullptr;
        m_CachedMeshLocalAABB = AABB::zero;
    }
    if (m_CachedMesh != nullptr)
    {
        // The node is unlinked first, so that it leaves the users of the mesh it followed before.
        // A node without an owner is not linked again.
        m_MeshUserNode.RemoveFromList();
        if (m_MeshUserNode.GetData() != nullptr)
            m_CachedMesh->AddObjectUser(m_MeshUserNode);
        const int last = std::max(int(m_CachedMesh->GetSubMeshCount()) - 1, 0);
        // The setting itself is pulled into range: with 3 sub-meshes an index of 5 becomes 2, and
        // a mesh without sub-meshes gives 0.
        meshMaterialIndex = std::max(0, std::min(meshMaterialIndex.Get(), last));
    }
    DidModifyMeshData();
}

// Rebuilds in two passes: first every selected sub-mesh is turned into an index list, then the
// lists become weighted records. Since no record is written until all lists are accepted, a
// refused sub-mesh leaves the tables empty and the total at 0 rather than half filled.
void ShapeModule::DidModifyMeshData()
{
    m_MeshTriangleData.clear();
    m_MeshAreaLUT.clear();
    m_MeshMaterialColors.clear();
    m_MeshTotalArea = 0.0f;
    if (m_CachedMesh == nullptr)
        return;
    const Mesh& source = *m_CachedMesh;
    const uint32_t subMeshes = source.GetSubMeshCount();
    std::vector<uint32_t> selected;
    // The position in this list, not the sub-mesh number, becomes materialColorIndex: if only
    // sub-mesh 2 is selected, its ordinal is 0.
    for (uint32_t k = 0; k < subMeshes; ++k)
        if (!useMeshMaterialIndex || int(k) == meshMaterialIndex.Get())
            selected.push_back(k);

    // Each selected sub-mesh as a 32-bit triangle or line list; any other kind makes the mesh absent.
    std::vector<std::vector<uint32_t>> lists(selected.size());
    std::vector<bool> lines(selected.size(), false);
    std::vector<uint32_t> raw;
    for (size_t s = 0; s < selected.size(); ++s)
    {
        const GfxPrimitiveType topology = source.GetSubMesh(selected[s]).topology;
        if ((!IsTriangleTopology(topology) && !IsLineTopology(topology)) || !SubMeshIndices(source, selected[s], raw))
        {
            // With the pointer null, the next AcquireMeshData resolves the source again instead of
            // taking a hold on this mesh.
            m_CachedMesh = nullptr;
            return;
        }
        std::vector<uint32_t>& list = lists[s];
        switch (topology)
        {
        case kPrimitiveTriangles:
            // An incomplete last triangle is dropped: 8 indices keep 6. Lines are treated likewise
            // below.
            list.assign(raw.begin(), raw.begin() + (raw.size() / 3) * 3);
            break;
        case kPrimitiveTriangleStrip:
            Destripify(raw.data(), uint32_t(raw.size()), list);
            break;
        case kPrimitiveLines:
            list.assign(raw.begin(), raw.begin() + (raw.size() / 2) * 2);
            break;
        default: // line strip: consecutive pairs, alternating in direction, repeats skipped
            // Indices 4, 5, 6 give the lines (4, 5) and (6, 5).
            for (size_t k = 0; k + 1 < raw.size(); ++k)
            {
                if (raw[k] == raw[k + 1])
                    continue;
                const bool even = (k & 1) == 0;
                list.push_back(even ? raw[k] : raw[k + 1]);
                list.push_back(even ? raw[k + 1] : raw[k]);
            }
            break;
        }
        lines[s] = IsLineTopology(topology);
    }

    StrideIterator<Vector3f> positions = source.GetVertexData().MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    const uint32_t vertexCount = source.GetVertexCount();
    // An index past the vertex count, or a mesh without positions, yields a default vector instead
    // of a read outside the vertex data.
    auto at = [&](uint32_t v)
    { return v < vertexCount && positions.GetPointer() != nullptr ? positions[v] : Vector3f(); };
    for (size_t s = 0; s < selected.size(); ++s)
    {
        const std::vector<uint32_t>& list = lists[s];
        float sum = 0.0f;
        const size_t corners = lines[s] ? 2 : 3;
        for (size_t k = 0; k + corners <= list.size(); k += corners)
        {
            MeshTriangleData record;
            record.indices[0] = list[k];
            record.indices[1] = list[k + 1];
            // For a triangle this is the third corner; for a line corners - 1 is 1, so the second
            // end is repeated.
            record.indices[2] = list[k + corners - 1];
            record.materialColorIndex = uint32_t(s);
            record.weight = lines[s] ? Magnitude(at(list[k]) - at(list[k + 1]))
                                     : TriangleArea3D(at(list[k]), at(list[k + 1]), at(list[k + 2]));
            sum += record.weight;
            m_MeshTriangleData.push_back(record);
        }
        m_MeshTotalArea += sum;
        m_MeshVertsPerPrimitive = int(corners);
    }
    // One colour for each selected sub-mesh, looked up by materialColorIndex. They keep the
    // default until UpdateMaterialColors replaces them, and for good while useMeshColors is off.
    m_MeshMaterialColors.resize_initialized(selected.size());
    std::fill(m_MeshMaterialColors.begin(), m_MeshMaterialColors.end(), kParticleDefaultMaterialColor);
    // The stable sort leaves primitives of equal weight in mesh order. It must come before the
    // lookup table, whose entries store positions in the sorted array.
    std::stable_sort(m_MeshTriangleData.begin(), m_MeshTriangleData.end(),
                     [](const MeshTriangleData& a, const MeshTriangleData& b) { return a.weight > b.weight; });
    // Placement mode 0 gets no lookup table, though the records and their total are still filled
    // in.
    if (placementMode.Get() == 0 || m_MeshTriangleData.empty())
        return;
    // The entries split the total weight into n equal steps. Each names the record in which its
    // threshold falls and the weight before that record. Weights 4, 3, 2, 1 give a step of 2.5 and
    // thresholds 0, 2.5, 5 and 7.5, hence the entries (0, 0), (0, 0), (4, 1) and (7, 2).
    const size_t n = std::min(m_MeshTriangleData.size(), kMaxLookupEntries);
    const float step = m_MeshTotalArea / float(n);
    size_t k = 0;
    float s = 0.0f;
    for (size_t j = 0; j < n; ++j)
    {
        const float threshold = step * float(j);
        // Thresholds only grow, so k and s carry over and the records are walked once in all. If
        // every weight is 0, the bound on k ends the walk and the entries hold the record count as
        // their index.
        while (k < m_MeshTriangleData.size() && s + m_MeshTriangleData[k].weight <= threshold)
            s += m_MeshTriangleData[k++].weight;
        m_MeshAreaLUT.push_back(MeshAreaLUT{s, uint32_t(k)});
    }
}

// Refills the colours without touching the records. It has to visit sub-meshes in the same order
// and with the same filter as DidModifyMeshData, because c must match the ordinals stored there.
void ShapeModule::UpdateMaterialColors()
{
    // Turning useMeshColors off needs no reset here: AcquireMeshData sees the changed setting and
    // rebuilds, which restores the default colours.
    if (!useMeshColors || m_MeshMaterialColors.empty() || m_CachedMesh == nullptr)
        return;
    static const Tintwork::FastPropertyName kColor = Property("_Color");
    static const Tintwork::FastPropertyName kTintColor = Property("_TintColor");
    const int t = type.Get();
    // Stays null for a plain mesh source, which has no materials, so its sub-meshes all get the
    // default colour.
    Renderer* renderer = nullptr;
    if (t == kMeshRenderer)
        renderer = static_cast<MeshRenderer*>(meshRenderer);
    else if (t == kSkinnedMeshRenderer)
        renderer = static_cast<SkinnedMeshRenderer*>(skinnedMeshRenderer);
    size_t c = 0;
    for (uint32_t j = 0; j < m_CachedMesh->GetSubMeshCount() && c < m_MeshMaterialColors.size(); ++j)
    {
        if (useMeshMaterialIndex && int(j) != meshMaterialIndex.Get())
            continue;
        // A renderer may have fewer materials than the mesh has sub-meshes; those left over take
        // the default colour.
        Material* material = renderer != nullptr && int(j) < renderer->GetMaterialCount()
                                 ? static_cast<Material*>(renderer->GetMaterial(int(j)))
                                 : nullptr;
        ColorRGBA32 colour = kParticleDefaultMaterialColor;
        // _Color wins when a material has both properties.
        if (material != nullptr && material->HasProperty(kColor))
            colour.Set(material->GetColor(kColor));
        else if (material != nullptr && material->HasProperty(kTintColor))
            colour.Set(material->GetColor(kTintColor));
        m_MeshMaterialColors[c++] = colour;
    }
}

void ShapeModule::AcquireMeshData(const Object& system, const Matrix4x4f& worldToLocal)
{
    // A hold that is still open is kept as it is, so each acquire needs a ReleaseMeshData before
    // the next one can pick up a changed source.
    if (!IsMeshType() || m_SharedMeshData != nullptr)
        return;
    const int t = type.Get();
    Mesh* current = nullptr;
    if (t == kMeshRenderer)
    {
        MeshRenderer* renderer = meshRenderer;
        current = renderer != nullptr ? static_cast<Mesh*>(renderer->GetSharedMesh()) : nullptr;
    }
    else if (t == kSkinnedMeshRenderer)
    {
        SkinnedMeshRenderer* renderer = skinnedMeshRenderer;
        current = renderer != nullptr ? static_cast<Mesh*>(renderer->GetMesh()) : nullptr;
    }
    else
        current = mesh;
    // These settings decide which primitives and colours the tables contain, so a change in one of
    // them forces a rebuild even when the mesh is the same.
    const bool settingsSame = m_CachedUseMeshMaterialIndex == useMeshMaterialIndex &&
                              m_CachedMeshMaterialIndex == meshMaterialIndex.Get() &&
                              m_CachedUseMeshColors == useMeshColors;
    if (current != m_CachedMesh || !settingsSame)
    {
        m_CachedMesh = nullptr;
        m_CachedMeshLocalAABB = AABB::zero;
        m_CachedUseMeshMaterialIndex = useMeshMaterialIndex;
        m_CachedMeshMaterialIndex = meshMaterialIndex.Get();
        m_CachedUseMeshColors = useMeshColors;
        UpdateCachedMesh();
    }
    else if (m_CachedMesh == nullptr)
        UpdateCachedMesh();
    if (m_CachedMesh == nullptr)
        return;
    // Taken after any rebuild, so that the held data and the sampling table belong to the same
    // mesh.
    m_SharedMeshData = m_CachedMesh->AcquireSharedMeshData();
    if (t == kSkinnedMeshRenderer)
        if (SkinnedMeshRenderer* renderer = skinnedMeshRenderer)
            m_SkinMeshInfo = renderer->PrepareSkinCustom(worldToLocal);
    // Colours are read again at every acquire, so a material edit shows up without a rebuild of
    // the table.
    UpdateMaterialColors();
    // Modes other than 0 choose primitives by weight, and a zero total leaves them nothing to
    // choose by.
    if (m_MeshTotalArea == 0.0f && placementMode.Get() != 0)
        WarningStringObject("Particle System is trying to spawn on a mesh with zero surface area",
                            system.GetInstanceID());
}

// Clearing both pointers keeps a second call from releasing the same hold twice and lets the next
// AcquireMeshData take a new one.
void ShapeModule::ReleaseMeshData()
{
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
    SkinMeshInfo::Deallocate(m_SkinMeshInfo);
    m_SkinMeshInfo = nullptr;
}

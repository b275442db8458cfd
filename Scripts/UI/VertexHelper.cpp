/*
 * Collects the vertices and triangles of a UI graphic in nine pooled lists and writes them to a
 * Mesh. Eight of the lists are parallel, one entry per vertex; the ninth holds vertex indices,
 * three to a triangle. A helper takes its lists in Construct, is filled through the adders or the
 * vertex streams, hands the result over in FillMesh, may be emptied with Clear for another round,
 * and returns the lists in Dispose. Lists of unequal length can still come from a mesh without
 * some channels, and FillMesh then writes channel by channel.
 */
#include "Scripts/UI/VertexHelper.h"

#include "Scripts/UI/Pools.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <type_traits>

namespace OrreryEngine::UI
{
// The tangent and normal for vertices added without their own, by AddVertSimple and AddSimpleQuad.
Vector4 VertexHelper::s_DefaultTangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
Vector3 VertexHelper::s_DefaultNormal = Vector3(0.0f, 0.0f, -1.0f);

namespace vertex_helper_detail
{
// Adds the values to the end of the list one by one. A null array adds nothing, so the list may
// end up shorter than the positions.
template <class T> void Append(corvid::List<T>* list, corvid::ArrayOf<T>* values)
{
    if (!values)
        return;
    for (uintptr_t i = 0; i < values->Length(); ++i)
        list->Add(values->Data()[i]);
}

// A list of plain values emptied without zeroing its items: they hold no
// references, and what lies past the count is never read. Refilling a
// helper of thousands of vertices would otherwise clear each list first.
template <class T> void Empty(corvid::List<T>* list)
{
    // A type that owned something would still hold it in the slots past the count, so such a type
    // is refused at compile time.
    static_assert(std::is_trivially_copyable_v<T>, "only plain values may stay behind the count");
    list->m_Size = 0;
    ++list->m_Version;
}
} // namespace vertex_helper_detail

// Allocates through the runtime and then runs Construct, which fetches the lists; methods such as
// AddVert and Clear use them without a null check. A failed allocation raises
// OutOfMemoryException.
VertexHelper* VertexHelper::New()
{
    VertexHelper* helper =
        static_cast<VertexHelper*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<VertexHelper>::Get())));
    if (!helper)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "VertexHelper");
    helper->Construct();
    return helper;
}

// New has already run Construct, so ConstructFromMesh finds the lists in place and goes straight
// to copying.
VertexHelper* VertexHelper::FromMesh(Mesh* mesh)
{
    VertexHelper* helper = New();
    helper->ConstructFromMesh(mesh);
    return helper;
}

// Borrows one list per channel from the pool of its element type; the four uv lists are four
// separate loans from the Vector2 pool. A second run without Dispose in between would drop the
// first nine lists without giving them back.
void VertexHelper::Construct()
{
    m_Positions = ListPool<Vector3>::Get();
    m_Colors = ListPool<Color32>::Get();
    m_Uv0S = ListPool<Vector2>::Get();
    m_Uv1S = ListPool<Vector2>::Get();
    m_Uv2S = ListPool<Vector2>::Get();
    m_Uv3S = ListPool<Vector2>::Get();
    m_Normals = ListPool<Vector3>::Get();
    m_Tangents = ListPool<Vector4>::Get();
    m_Indices = ListPool<int32_t>::Get();
}

// Registered as a constructor of its own, where no Construct has run before it; hence the test for
// the lists. The mesh's data goes behind whatever the lists already hold, and channels of
// different length make lists of different length.
void VertexHelper::ConstructFromMesh(Mesh* mesh)
{
    using vertex_helper_detail::Append;
    if (!m_Positions)
        Construct();
    if (!mesh)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    Append(m_Positions, mesh->get_vertices());
    Append(m_Colors, mesh->get_colors32());
    Append(m_Uv0S, mesh->get_uv());
    Append(m_Uv1S, mesh->get_uv2());
    Append(m_Uv2S, mesh->get_uv3());
    Append(m_Uv3S, mesh->get_uv4());
    Append(m_Normals, mesh->get_normals());
    Append(m_Tangents, mesh->get_tangents());
    Append(m_Indices, mesh->GetIndices(0));
}

// Keeps the lists and sets their counts to 0, so the helper can be filled again without a trip to
// the pools. It needs the lists, so it cannot follow Dispose.
void VertexHelper::Clear()
{
    using vertex_helper_detail::Empty;
    Empty(m_Positions);
    Empty(m_Colors);
    Empty(m_Uv0S);
    Empty(m_Uv1S);
    Empty(m_Uv2S);
    Empty(m_Uv3S);
    Empty(m_Normals);
    Empty(m_Tangents);
    Empty(m_Indices);
}

// Reads the same index from the eight vertex lists, so each of them must reach that far. A helper
// made from a mesh without some channel has no entry to read there.
void VertexHelper::PopulateUIVertex(UIVertex& vertex, int32_t index)
{
    vertex.position = (*m_Positions)[index];
    vertex.color = (*m_Colors)[index];
    vertex.uv0 = (*m_Uv0S)[index];
    vertex.uv1 = (*m_Uv1S)[index];
    vertex.uv2 = (*m_Uv2S)[index];
    vertex.uv3 = (*m_Uv3S)[index];
    vertex.normal = (*m_Normals)[index];
    vertex.tangent = (*m_Tangents)[index];
}

// Overwrites an existing vertex and adds none, so the index must be below the vertex count. To
// change one field, read the record with PopulateUIVertex, alter it and write it back here.
void VertexHelper::SetUIVertex(UIVertex vertex, int32_t index)
{
    m_Positions->Set(index, vertex.position);
    m_Colors->Set(index, vertex.color);
    m_Uv0S->Set(index, vertex.uv0);
    m_Uv1S->Set(index, vertex.uv1);
    m_Uv2S->Set(index, vertex.uv2);
    m_Uv3S->Set(index, vertex.uv3);
    m_Normals->Set(index, vertex.normal);
    m_Tangents->Set(index, vertex.tangent);
}

// Tries the one-pass write first and falls back when the lists differ in length, are empty or
// exceed kMaxVertices, or when the mesh declines by returning false. An oversized helper thus ends
// in FillMeshByChannel, which raises its exception.
void VertexHelper::FillMesh(Mesh* mesh)
{
    const int32_t count = m_Positions->Count();
    // Every list as long as the positions is the usual case: the mesh writes each vertex
    // whole, in one pass, and the triangles in another. Anything else, and a mesh of another
    // layout, goes channel by channel.
    const bool whole = count > 0 && count <= kMaxVertices && m_Colors->Count() == count && m_Uv0S->Count() == count &&
                       m_Uv1S->Count() == count && m_Uv2S->Count() == count && m_Uv3S->Count() == count &&
                       m_Normals->Count() == count && m_Tangents->Count() == count;
    if (!whole || !mesh->RefillAllChannels(count, m_Positions, m_Normals, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S,
                                           m_Tangents, m_Indices))
        FillMeshByChannel(mesh);
}

// The mesh is cleared before the size check, so the exception leaves it empty and not with its old
// content. Vertices go in ahead of the triangles that refer to them by index.
void VertexHelper::FillMeshByChannel(Mesh* mesh)
{
    mesh->Clear();
    if (m_Positions->Count() > kMaxVertices)
        corvid::RaiseException("System", "ArgumentException", "%s", "Mesh can not have more than 65000 vertices");
    mesh->SetVertices(m_Positions);
    mesh->SetColors(m_Colors);
    mesh->SetUVs(0, m_Uv0S);
    mesh->SetUVs(1, m_Uv1S);
    mesh->SetUVs(2, m_Uv2S);
    mesh->SetUVs(3, m_Uv3S);
    mesh->SetNormals(m_Normals);
    mesh->SetTangents(m_Tangents);
    // Setting vertices to a cleared mesh took the whole mesh's bounds already:
    // the triangles add their submesh's, so the positions are read once more
    // only when there were none.
    const bool boundsTaken = m_Positions->Count() > 0;
    mesh->SetTrianglesFull(m_Indices, 0, boundsTaken, 0);
    if (!boundsTaken)
        mesh->RecalculateBounds();
}

// Returns each list to the pool of its element type and then drops the pointers, because the pool
// may hand a released list to another user. A later ConstructFromMesh sees the null and fetches
// new lists.
void VertexHelper::Dispose()
{
    ListPool<Vector3>::Release(m_Positions);
    ListPool<Color32>::Release(m_Colors);
    ListPool<Vector2>::Release(m_Uv0S);
    ListPool<Vector2>::Release(m_Uv1S);
    ListPool<Vector2>::Release(m_Uv2S);
    ListPool<Vector2>::Release(m_Uv3S);
    ListPool<Vector3>::Release(m_Normals);
    ListPool<Vector4>::Release(m_Tangents);
    ListPool<int32_t>::Release(m_Indices);
    m_Positions = nullptr;
    m_Colors = nullptr;
    m_Uv0S = m_Uv1S = m_Uv2S = m_Uv3S = nullptr;
    m_Normals = nullptr;
    m_Tangents = nullptr;
    m_Indices = nullptr;
}

// The other two forms of AddVert end here. One entry goes into each of the eight vertex lists,
// zeros for uv2 and uv3, because the lists must stay equally long for the one-pass write in
// FillMesh.
void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    m_Positions->Add(position);
    m_Colors->Add(color);
    m_Uv0S->Add(uv0);
    m_Uv1S->Add(uv1);
    m_Uv2S->Add(Vector2(0.0f, 0.0f));
    m_Uv3S->Add(Vector2(0.0f, 0.0f));
    m_Normals->Add(normal);
    m_Tangents->Add(tangent);
}

void VertexHelper::AddVertSimple(Vector3 position, Color32 color, Vector2 uv0)
{
    AddVert(position, color, uv0, Vector2(0.0f, 0.0f), s_DefaultNormal, s_DefaultTangent);
}

void VertexHelper::AddVertRecord(UIVertex vertex)
{
    AddVert(vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
}

// The indices are stored as given, with no check against the vertex count, so a triangle may be
// added before its vertices.
void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2)
{
    m_Indices->Add(idx0);
    m_Indices->Add(idx1);
    m_Indices->Add(idx2);
}

// The start index is taken before the vertices go in. With 8 vertices present the new ones are 8
// to 11 and the triangles (8, 9, 10) and (10, 11, 8), which share the edge between 8 and 10.
void VertexHelper::AddUIVertexQuad(corvid::ArrayOf<UIVertex>* verts)
{
    const int32_t start = get_currentVertCount();
    corvid::CheckedArray<UIVertex> records(verts);
    for (int32_t i = 0; i < 4; ++i)
        AddVertRecord(records[i]);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

// Extend hands out slots to be written in full, so the loop sets each channel, the zero uvs and
// the default normal and tangent included.
void VertexHelper::AddSimpleQuad(const Vector3 (&positions)[4], Color32 color, const Vector2 (&uvs)[4])
{
    const Slots slots = Extend(4, 6);
    for (int32_t i = 0; i < 4; ++i)
    {
        slots.positions[i] = positions[i];
        slots.colors[i] = color;
        slots.uv0s[i] = uvs[i];
        slots.uv1s[i] = slots.uv2s[i] = slots.uv3s[i] = Vector2(0.0f, 0.0f);
        slots.normals[i] = s_DefaultNormal;
        slots.tangents[i] = s_DefaultTangent;
    }
    const int32_t start = slots.first;
    const int32_t triangles[6] = {start, start + 1, start + 2, start + 2, start + 3, start};
    std::copy(triangles, triangles + 6, slots.indices);
}

// The first new index is read before the positions grow. The pointers lead into the lists'
// storage, which may move when a list grows, so write through them before adding anything else.
VertexHelper::Slots VertexHelper::Extend(int32_t vertices, int32_t indices)
{
    Slots slots;
    slots.first = m_Positions->Count();
    slots.positions = m_Positions->Extend(vertices);
    slots.colors = m_Colors->Extend(vertices);
    slots.uv0s = m_Uv0S->Extend(vertices);
    slots.uv1s = m_Uv1S->Extend(vertices);
    slots.uv2s = m_Uv2S->Extend(vertices);
    slots.uv3s = m_Uv3S->Extend(vertices);
    slots.normals = m_Normals->Extend(vertices);
    slots.tangents = m_Tangents->Extend(vertices);
    slots.indices = m_Indices->Extend(indices);
    return slots;
}

// Either argument may be null and is then skipped. The indices are appended as they are, not
// shifted by the vertices already present, so they must count from the start of the helper.
void VertexHelper::AddUIVertexStream(corvid::List<UIVertex>* verts, corvid::List<int32_t>* indices)
{
    if (verts)
        CanvasRenderer::AddUIVertexStream(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
                                          m_Tangents);
    if (indices)
        for (int32_t i = 0; i < indices->Count(); ++i)
            m_Indices->Add((*indices)[i]);
}

void VertexHelper::AddUIVertexTriangleStream(corvid::List<UIVertex>* verts)
{
    if (!verts)
        return;
    CanvasRenderer::SplitUIVertexStreams(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
                                         m_Tangents, m_Indices);
}

void VertexHelper::GetUIVertexStream(corvid::List<UIVertex>* stream)
{
    if (!stream)
        return;
    CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals,
                                         m_Tangents, m_Indices);
}

// The three C++ forms of AddVert share one managed name and are told apart by their signatures, as
// are the two constructors. Native helpers such as Extend and AddSimpleQuad are not listed, so
// managed code does not see them.
bool RegisterVertexHelper(corvid::Image* image)
{
    using namespace corvid;
    return CORVID_CLASS(image, VertexHelper, "OrreryEngine.UI", "VertexHelper")
               .Implements(ClassOf<IDisposable>::Get())
               .Field("m_Positions", &VertexHelper::m_Positions, kFieldPrivate)
               .Field("m_Colors", &VertexHelper::m_Colors, kFieldPrivate)
               .Field("m_Uv0S", &VertexHelper::m_Uv0S, kFieldPrivate)
               .Field("m_Uv1S", &VertexHelper::m_Uv1S, kFieldPrivate)
               .Field("m_Uv2S", &VertexHelper::m_Uv2S, kFieldPrivate)
               .Field("m_Uv3S", &VertexHelper::m_Uv3S, kFieldPrivate)
               .Field("m_Normals", &VertexHelper::m_Normals, kFieldPrivate)
               .Field("m_Tangents", &VertexHelper::m_Tangents, kFieldPrivate)
               .Field("m_Indices", &VertexHelper::m_Indices, kFieldPrivate)
               .StaticField("s_DefaultTangent", &VertexHelper::s_DefaultTangent, kFieldPrivate)
               .StaticField("s_DefaultNormal", &VertexHelper::s_DefaultNormal, kFieldPrivate)
               .Method<&VertexHelper::Construct>(".ctor", kMethodConstructor)
               .Method<&VertexHelper::ConstructFromMesh>(".ctor", kMethodConstructor)
               .Method<&VertexHelper::Clear>("Clear")
               .Method<&VertexHelper::get_currentVertCount>("get_currentVertCount")
               .Method<&VertexHelper::get_currentIndexCount>("get_currentIndexCount")
               .Method<&VertexHelper::PopulateUIVertex>("PopulateUIVertex")
               .Method<&VertexHelper::SetUIVertex>("SetUIVertex")
               .Method<&VertexHelper::FillMesh>("FillMesh")
               .Method<&VertexHelper::Dispose>("Dispose", kMethodVirtual)
               .Method<&VertexHelper::AddVert>("AddVert")
               .Method<&VertexHelper::AddVertSimple>("AddVert")
               .Method<&VertexHelper::AddVertRecord>("AddVert")
               .Method<&VertexHelper::AddTriangle>("AddTriangle")
               .Method<&VertexHelper::AddUIVertexQuad>("AddUIVertexQuad")
               .Method<&VertexHelper::AddUIVertexStream>("AddUIVertexStream")
               .Method<&VertexHelper::AddUIVertexTriangleStream>("AddUIVertexTriangleStream")
               .Method<&VertexHelper::GetUIVertexStream>("GetUIVertexStream")
               .Register() != nullptr;
}
} // namespace OrreryEngine::UI

// The pools and the vertex helper: hand-out and return order, the repeated
// release, the vertex defaults, quads, the triangle-list conversions and
// filling a mesh up to its vertex limit.
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/VertexHelper.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vertex_helper_tests
{
namespace oe = OrreryEngine;
using oe::UI::ListPool;
using oe::UI::ObjectPool;
using oe::UI::VertexHelper;

// Builders for known vertices and quads, and a reader for the helper's index list. The tests'
// expected numbers are worked out from the corner order and values used here, so changing them
// means reworking those numbers.
class VertexHelperTest : public ui_test_support::UITest
{
protected:
    static oe::Color32 White() { return oe::Color32(255, 255, 255, 255); }
    // Position and uv0 carry the same x and y, so a vertex can be recognised after it has been
    // moved or copied. The non-zero uv2 shows whether a path keeps that field or leaves it at 0.
    static oe::UIVertex Corner(float x, float y)
    {
        oe::UIVertex vertex = oe::UIVertex::Plain();
        vertex.position = oe::Vector3(x, y, 0);
        vertex.uv0 = oe::Vector2(x, y);
        vertex.uv2 = oe::Vector2(7, 7); // not kept by the record forms
        return vertex;
    }
    // A unit square starting at x = offset, its corners going up the left side and down the right.
    // Quad(5) gives (5, 0), (5, 1), (6, 1), (6, 0), so the first and third corners are opposite
    // each other.
    static corvid::ArrayOf<oe::UIVertex>* Quad(float offset)
    {
        auto* quad = corvid::NewArray<oe::UIVertex>(4);
        quad->Data()[0] = Corner(offset, 0);
        quad->Data()[1] = Corner(offset, 1);
        quad->Data()[2] = Corner(offset + 1, 1);
        quad->Data()[3] = Corner(offset + 1, 0);
        return quad;
    }
    // Copies the indices into a std::vector, so a test can compare the whole list at once and have
    // both sides printed on failure.
    static std::vector<int32_t> Indices(VertexHelper* helper)
    {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < helper->get_currentIndexCount(); ++i)
            indices.push_back((*helper->m_Indices)[i]);
        return indices;
    }
};

int s_Gets = 0;
corvid::Object* NewList()
{
    return corvid::List<int32_t>::New();
}
void CountGet(corvid::Object*)
{
    ++s_Gets;
}

TEST_F(VertexHelperTest, PoolsHandOutTheLastReturnedAndRefuseAnImmediateSecondRelease)
{
    // The counter is global to the file, so it is reset here in case the test runs more than once
    // in a process.
    s_Gets = 0;
    ObjectPool* pool = ObjectPool::New(&NewList, &CountGet, nullptr);
    corvid::Object* a = pool->Get();
    // The pool starts empty, so the first Get has to create an object: one in all, one handed out
    // and none waiting.
    EXPECT_EQ(1, pool->get_countAll());
    EXPECT_EQ(1, pool->get_countActive());
    EXPECT_EQ(0, pool->get_countInactive());
    corvid::Object* b = pool->Get();
    pool->Release(a);
    pool->Release(b);
    // b was released last and comes back first. It is reused, so the total stays at 2, while the
    // get callback has now run three times, twice for new objects and once for this one.
    EXPECT_EQ(b, pool->Get());
    EXPECT_EQ(2, pool->get_countAll());
    EXPECT_EQ(3, s_Gets);

    pool->Release(b);
    pool->Release(b); // already on top: logged, not pushed again
    EXPECT_EQ(1, CountLogged("released to its pool twice"));
    // The pool holds a with b on top. Two gets must give two different objects; had the second
    // release pushed b again, both would return b.
    EXPECT_NE(pool->Get(), pool->Get());
    pool->Release(a);
    pool->Release(b);
    // The check compares with the top of the stack, which is b at this point, so the number of
    // logged messages stays at 1.
    pool->Release(a); // not on top: goes unnoticed
    EXPECT_EQ(1, CountLogged("released to its pool twice"));

    corvid::List<int32_t>* list = ListPool<int32_t>::Get();
    list->Add(5);
    ListPool<int32_t>::Release(list);
    corvid::List<int32_t>* again = ListPool<int32_t>::Get();
    EXPECT_EQ(list, again);
    // The same list comes back without the 5 that was added, so its contents are dropped somewhere
    // between the release and the next get.
    EXPECT_EQ(0, again->Count());
    ListPool<int32_t>::Release(again);
}

TEST_F(VertexHelperTest, VerticesTakeTheDefaultsAndQuadsShareTheFirstToThirdDiagonal)
{
    VertexHelper* helper = VertexHelper::New();
    helper->AddVertSimple(oe::Vector3(1, 2, 0), White(), oe::Vector2(0.5f, 0.5f));
    oe::UIVertex read;
    helper->PopulateUIVertex(read, 0);
    // AddVertSimple takes a position, a colour and uv0. The rest comes from defaults: a normal
    // facing -z, a tangent along +x with w = -1, and zero for the other uvs.
    EXPECT_EQ(-1.0f, read.normal.z);
    EXPECT_EQ(1.0f, read.tangent.x);
    EXPECT_EQ(-1.0f, read.tangent.w);
    EXPECT_EQ(0.0f, read.uv1.x);
    EXPECT_EQ(0.0f, read.uv3.y);

    helper->Clear();
    helper->AddUIVertexQuad(Quad(0));
    helper->AddUIVertexQuad(Quad(5));
    EXPECT_EQ(8, helper->get_currentVertCount());
    // Each quad is split into corners 0, 1, 2 and 2, 3, 0, counted from its own first vertex. The
    // second quad starts at vertex 4, which gives 4, 5, 6 and 6, 7, 4.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), Indices(helper));
    // Vertex 6 is the third corner of the second quad, so x is 5 + 1 = 6. Its uv2 reads 0 although
    // Corner set 7, because adding a quad does not carry that field over.
    helper->PopulateUIVertex(read, 6);
    EXPECT_EQ(6.0f, read.position.x);
    EXPECT_EQ(0.0f, read.uv2.x);

    // Records written back replace every field of the vertex.
    oe::UIVertex changed = Corner(9, 9);
    changed.uv3 = oe::Vector2(3, 4);
    helper->SetUIVertex(changed, 1);
    helper->PopulateUIVertex(read, 1);
    EXPECT_EQ(9.0f, read.position.y);
    EXPECT_EQ(4.0f, read.uv3.y);
    // Eight vertices make 7 the last valid index, so 8 is the first one refused. The class name is
    // 27 characters long, and cutting there leaves the message text out of the comparison.
    EXPECT_EQ("ArgumentOutOfRangeException", Message([&] { helper->PopulateUIVertex(read, 8); }).substr(0, 27));
    helper->Dispose();
}

// The one-step quad against the adds it replaces, after a vertex already there and into
// slots a cleared helper still holds other values in.
TEST_F(VertexHelperTest, ASimpleQuadIsTheFourAddsAndTwoTrianglesItStandsFor)
{
    const oe::Vector3 corners[4] = {oe::Vector3(1, 2, 0), oe::Vector3(1, 5, 0), oe::Vector3(4, 5, 0),
                                    oe::Vector3(4, 2, 0)};
    const oe::Vector2 uvs[4] = {oe::Vector2(0, 0), oe::Vector2(0, 1), oe::Vector2(1, 1), oe::Vector2(1, 0)};
    const oe::Color32 color(10, 20, 30, 40);
    VertexHelper* added = VertexHelper::New();
    VertexHelper* quad = VertexHelper::New();
    // Each field the quad call has to write or reset gets a value it should not end up with, so
    // one left untouched shows up in the comparison below.
    oe::UIVertex stale = Corner(9, 9);
    stale.uv1 = stale.uv3 = oe::Vector2(8, 8);
    stale.normal = oe::Vector3(1, 1, 1);
    // Five slots are dirtied because the later contents are one leading vertex plus four corners.
    // The vertices have to be added before SetUIVertex can replace them.
    for (int32_t i = 0; i < 5; ++i)
        quad->AddVertRecord(stale);
    for (int32_t i = 0; i < 5; ++i)
        quad->SetUIVertex(stale, i); // uv2 too, which the record adds leave at 0
    quad->Clear();
    // The leading vertex makes the quad start at index 1. Without it, a quad that forgot to add
    // the current vertex count to its indices would still pass.
    for (VertexHelper* helper : {added, quad})
        helper->AddVertSimple(oe::Vector3(-1, -1, 0), White(), oe::Vector2(0, 0));
    for (int32_t i = 0; i < 4; ++i)
        added->AddVertSimple(corners[i], color, uvs[i]);
    added->AddTriangle(1, 2, 3);
    added->AddTriangle(3, 4, 1);
    quad->AddSimpleQuad(corners, color, uvs);

    ASSERT_EQ(5, quad->get_currentVertCount());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 3, 4, 1}), Indices(quad));
    for (int32_t i = 0; i < 5; ++i)
    {
        oe::UIVertex expected, read;
        added->PopulateUIVertex(expected, i);
        quad->PopulateUIVertex(read, i);
        // Comparing bytes covers all the fields at once and is stricter than comparing floats,
        // since it also tells -0 from 0.
        EXPECT_EQ(0, std::memcmp(&expected, &read, sizeof(read))) << "vertex " << i;
    }
    added->Dispose();
    quad->Dispose();
}

TEST_F(VertexHelperTest, TriangleListsRoundTripThroughTheNativeConversions)
{
    VertexHelper* helper = VertexHelper::New();
    helper->AddUIVertexQuad(Quad(0));
    auto* stream = corvid::List<oe::UIVertex>::New();
    helper->GetUIVertexStream(stream);
    // The stream holds one vertex per index, not per corner: indices 0, 1, 2, 2, 3, 0 give six
    // entries. Entry 4 comes from index 3, the corner at (1, 0).
    ASSERT_EQ(6, stream->Count());
    EXPECT_EQ(1.0f, (*stream)[4].position.x); // index 3
    EXPECT_EQ(0.0f, (*stream)[4].position.y);

    helper->Clear();
    helper->AddUIVertexTriangleStream(stream);
    // Going back does not merge equal vertices. The four corners return as six separate vertices,
    // indexed in plain order.
    EXPECT_EQ(6, helper->get_currentVertCount());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), Indices(helper));
    helper->GetUIVertexStream(nullptr);         // nothing
    helper->AddUIVertexTriangleStream(nullptr); // nothing
    EXPECT_EQ(6, helper->get_currentVertCount());
    helper->Dispose();
}

TEST_F(VertexHelperTest, AStreamWithAnIndexOutsideTheVerticesNamesTheFirstAndLeavesTheOutputAsItWas)
{
    struct Case
    {
        int32_t a, b, c;
        const char* message;
    };
    // With four vertices the valid indices are 0 to 3. The cases take the first value past each
    // end, a triangle with two bad indices where the earlier one, 9, must be named, and both
    // extremes of int32_t. The lowest is written as a subtraction because 2147483648 does not fit
    // an int.
    const Case cases[] = {
        {0, 1, 4, "The index 4 is outside the vertex streams of 4 vertices."},
        {0, -1, 2, "The index -1 is outside the vertex streams of 4 vertices."},
        {3, 9, -2, "The index 9 is outside the vertex streams of 4 vertices."},
        {-2147483647 - 1, 0, 0, "The index -2147483648 is outside the vertex streams of 4 vertices."},
        {2147483647, 0, 0, "The index 2147483647 is outside the vertex streams of 4 vertices."},
    };
    for (const Case& bad : cases)
    {
        SCOPED_TRACE(bad.message);
        VertexHelper* helper = VertexHelper::New();
        helper->AddUIVertexQuad(Quad(0));
        auto* stream = corvid::List<oe::UIVertex>::New();
        // A valid conversion first gives the stream contents that the failing one could damage; an
        // empty stream would hide a partial write.
        helper->GetUIVertexStream(stream);
        ASSERT_EQ(6, stream->Count());
        std::vector<uint8_t> before(6 * sizeof(oe::UIVertex));
        std::memcpy(before.data(), &(*stream)[0], before.size());

        // The bad triangle follows six good indices, so a conversion that wrote as it went would
        // already have touched the output before reaching it.
        helper->AddTriangle(bad.a, bad.b, bad.c);
        EXPECT_EQ(std::string("ArgumentException: ") + bad.message,
                  Message([&] { helper->GetUIVertexStream(stream); }));
        ASSERT_EQ(6, stream->Count());
        EXPECT_EQ(0, std::memcmp(before.data(), &(*stream)[0], before.size()));
        helper->Dispose();
    }
    // The last vertex is inside.
    VertexHelper* helper = VertexHelper::New();
    helper->AddUIVertexQuad(Quad(0));
    helper->AddTriangle(3, 3, 0);
    auto* stream = corvid::List<oe::UIVertex>::New();
    helper->GetUIVertexStream(stream);
    // Six indices from the quad plus three from the added triangle. Entry 7 is that triangle's
    // second index, 3, the corner at (1, 0).
    ASSERT_EQ(9, stream->Count());
    EXPECT_EQ(1.0f, (*stream)[7].position.x);
    helper->Dispose();
}

TEST_F(VertexHelperTest, FillingAMeshStopsAtTheVertexLimitAndLeavesItEmpty)
{
    ::Mesh* nativeMesh = Object::Produce<::Mesh>();
    m_Made.push_back(nativeMesh->GetInstanceID());
    oe::Mesh* mesh = Script<oe::Mesh>(nativeMesh);
    VertexHelper* helper = VertexHelper::New();
    helper->AddUIVertexQuad(Quad(0));
    helper->FillMesh(mesh);
    EXPECT_EQ(4, int(nativeMesh->GetVertexCount()));
    EXPECT_EQ(6, int(nativeMesh->GetTotalIndexCount()));

    struct Case
    {
        int32_t vertices;
        bool fills;
    };
    // The limit itself must fill and one more must raise. The cases run in this order on one mesh,
    // so the refused fill meets a full mesh, and a count of 0 afterwards proves the old contents
    // were removed.
    for (const Case& c : {Case{VertexHelper::kMaxVertices, true}, Case{VertexHelper::kMaxVertices + 1, false}})
    {
        helper->Clear();
        for (int32_t i = 0; i < c.vertices; ++i)
            helper->AddVertSimple(oe::Vector3(float(i), 0, 0), White(), oe::Vector2(0, 0));
        const std::string raised = Message([&] { helper->FillMesh(mesh); });
        EXPECT_EQ(c.fills, raised.empty()) << c.vertices << ": " << raised;
        EXPECT_EQ(c.fills ? c.vertices : 0, int32_t(nativeMesh->GetVertexCount())) << c.vertices;
    }
    helper->Clear();
    // An empty helper is valid input: this fill is not expected to raise and leaves no vertices.
    helper->FillMesh(mesh);
    EXPECT_EQ(0, int(nativeMesh->GetVertexCount()));
    helper->Dispose();
}
// The whole mesh's bounds hold every vertex, its submesh's only the indexed
// ones, after each refill of the same mesh, and an empty fill has none.
TEST_F(VertexHelperTest, AFilledMeshsBoundsHoldItsVerticesAndItsSubmeshsTheIndexedOnes)
{
    ::Mesh* nativeMesh = Object::Produce<::Mesh>();
    m_Made.push_back(nativeMesh->GetInstanceID());
    oe::Mesh* mesh = Script<oe::Mesh>(nativeMesh);
    VertexHelper* helper = VertexHelper::New();
    struct Case
    {
        float offset;
        bool stray; // one more vertex, far off and in no triangle
        Vector3f wholeCentre, wholeExtent, subCentre, subExtent;
    };
    // Extents are half sizes. In the first case the quad spans 0 to 1 and the stray vertex sits at
    // 11, so the whole mesh has centre and extent 5.5 and the submesh 0.5. In the last, x runs
    // from -2 to 11: centre 4.5, extent 6.5. The middle case has no stray, so bounds left over
    // from the fill before would be too large.
    const Case cases[] = {
        {0, true, {5.5f, 5.5f, 0}, {5.5f, 5.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {3, false, {3.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {-2, true, {4.5f, 5.5f, 0}, {6.5f, 5.5f, 0}, {-1.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        helper->Clear();
        helper->AddUIVertexQuad(Quad(c.offset));
        if (c.stray)
            helper->AddVertSimple(oe::Vector3(11, 11, 0), White(), oe::Vector2(0, 0));
        helper->FillMesh(mesh);
        const AABB& whole = nativeMesh->GetBounds();
        const AABB& sub = nativeMesh->GetSubMesh(0).localAABB;
        // The coordinates are whole and half numbers, which floats hold exactly, so they can be
        // compared without a tolerance.
        EXPECT_TRUE(whole.GetCenter() == c.wholeCentre && whole.GetExtent() == c.wholeExtent) << "offset " << c.offset;
        EXPECT_TRUE(sub.GetCenter() == c.subCentre && sub.GetExtent() == c.subExtent) << "offset " << c.offset;
    }
    helper->Clear();
    helper->FillMesh(mesh);
    // Both must return to zero, not stay at the box of the previous fill.
    EXPECT_TRUE(nativeMesh->GetBounds().GetExtent() == Vector3f(0, 0, 0) &&
                nativeMesh->GetBounds().GetCenter() == Vector3f(0, 0, 0));
    helper->Dispose();
}
// Everything a fill leaves in a mesh, compared byte for byte.
std::string MeshDifference(const ::Mesh& a, const ::Mesh& b)
{
    // Returns the name of the first part that differs, or an empty string when none does. Counts
    // and sizes are compared before the bytes they measure, because the later comparisons read
    // both meshes using the first one's size.
    const VertexData& va = a.GetVertexData();
    const VertexData& vb = b.GetVertexData();
    if (va.GetVertexCount() != vb.GetVertexCount() || va.GetDataSize() != vb.GetDataSize())
        return "vertex count or size";
    if (std::memcmp(va.GetChannels(), vb.GetChannels(), sizeof(ChannelInfo) * kShaderChannelCount) != 0)
        return "channels";
    for (int i = 0; i < VertexDataInfo::kMaxStreams; ++i)
    {
        const StreamInfo &sa = va.GetStream(i), &sb = vb.GetStream(i); // field by field: the struct has padding
        if (sa.channelMask != sb.channelMask || sa.offset != sb.offset || sa.stride != sb.stride)
            return "stream " + std::to_string(i);
    }
    // One buffer being null while the other is not counts as a difference, and two null buffers
    // are equal. The compared range runs past the data into the padding after it, so a fill must
    // leave the same bytes there too.
    if ((va.GetDataPtr() == nullptr) != (vb.GetDataPtr() == nullptr) ||
        (va.GetDataPtr() != nullptr &&
         std::memcmp(va.GetDataPtr(), vb.GetDataPtr(), va.GetDataSize() + VertexDataInfo::kVertexDataPadding) != 0))
        return "vertex bytes";
    // Compared as bytes because the fills include NaN positions: a NaN is never equal to itself as
    // a float, which would report identical bounds as different.
    if (std::memcmp(&a.GetBounds(), &b.GetBounds(), sizeof(AABB)) != 0)
        return "bounds";
    const SharedMeshData& sa = a.GetSharedMeshData();
    const SharedMeshData& sb = b.GetSharedMeshData();
    if (sa.m_IndexFormat != sb.m_IndexFormat || sa.m_IndexBuffer.size() != sb.m_IndexBuffer.size() ||
        (!sa.m_IndexBuffer.empty() &&
         std::memcmp(sa.m_IndexBuffer.data(), sb.m_IndexBuffer.data(), sa.m_IndexBuffer.size()) != 0))
        return "indices";
    if (a.GetSubMeshCount() != b.GetSubMeshCount())
        return "submesh count";
    for (uint32_t i = 0; i < a.GetSubMeshCount(); ++i)
        if (std::memcmp(&a.GetSubMesh(i), &b.GetSubMesh(i), sizeof(SubMesh)) != 0)
            return "submesh " + std::to_string(i);
    if (a.GetVerticesDirty() != b.GetVerticesDirty() || a.GetIndicesDirty() != b.GetIndicesDirty())
        return "dirty state";
    return "";
}

// The one-pass fill leaves what the channel-by-channel one does, through fresh,
// refilled, grown, shrunk, shared, NaN and signed-zero, uneven-list, other-layout,
// 32-bit-index and refused-triangle fills of the same two meshes.
TEST_F(VertexHelperTest, FillingInOnePassLeavesTheMeshTheChannelSettersDo)
{
    ::Mesh* nativeOld = Object::Produce<::Mesh>();
    ::Mesh* nativeNew = Object::Produce<::Mesh>();
    // The same two meshes go through all the cases, so each fill starts from what the previous one
    // left behind.
    m_Made.push_back(nativeOld->GetInstanceID());
    m_Made.push_back(nativeNew->GetInstanceID());
    oe::Mesh* byChannel = Script<oe::Mesh>(nativeOld);
    oe::Mesh* onePass = Script<oe::Mesh>(nativeNew);
    VertexHelper* helper = VertexHelper::New();
    enum Twist
    {
        kPlain,
        kShared,    // a renderer holds each mesh's block
        kOddValues, // NaN, -0 and infinity among the positions
        kOddLater,  // the same one vertex later, so that they fall on the other vertex of a pair
        kNoColors,  // the colour list shorter than the positions
        kUv0Wide,   // each mesh's uv0 laid out with three floats first
        kWide,      // 32-bit indices
        kStray,     // an index past the vertices
        kPartial,   // an index short of whole triangles
        kSpare,     // shared, and the one-pass mesh handed back a stale block of another layout
        kInOrder,   // the indices of a split triangle stream: every vertex once, in order
        kLateOrder, // a split stream's indices with the last one, far past the first ones, turned back to 0
    };
    struct Case
    {
        int quads;
        Twist twist;
        bool onePass; // the mesh's layout lets the single pass write it
    };
    // The order matters, because the flag depends on the layout left by the step before. The first
    // fill meets a fresh mesh and the plain fill of 3 quads follows an empty one, so neither can
    // use the single pass, while 2 quads after 2 quads can. The flags of the kNoColors and 0-quad
    // cases are not checked, since the probe below skips them.
    const Case cases[] = {
        {2, kPlain, false},    {2, kPlain, true},     {5, kPlain, true},      {1, kPlain, true},    {3, kShared, true},
        {3, kOddValues, true}, {2, kNoColors, false}, {2, kPlain, true},      {4, kUv0Wide, false}, {4, kPlain, true},
        {4, kPlain, true},     {0, kPlain, false},    {3, kPlain, false},     {3, kWide, true},     {2, kStray, true},
        {2, kPartial, true},   {3, kPlain, true},     {3, kSpare, true},      {4, kSpare, true},    {3, kInOrder, true},
        {2, kOddValues, true}, {2, kInOrder, true},   {70, kLateOrder, true}, {3, kOddLater, true},
    };
    int step = 0;
    for (const Case& c : cases)
    {
        helper->Clear();
        for (int q = 0; q < c.quads; ++q)
        {
            const int32_t first = helper->get_currentVertCount();
            for (int v = 0; v < 4; ++v)
            {
                // The quarter per step changes the values at each refill, so data left from the
                // previous step cannot pass for new. Corner 3 of the second quad is 7 at step 0
                // and 7.5 at step 2.
                const float f = float(q * 4 + v) + 0.25f * float(step);
                helper->AddVert(oe::Vector3(f, -f, f * 0.5f), oe::Color32(uint8_t(f), 2, uint8_t(v), 200),
                                oe::Vector2(f, 1), oe::Vector2(2, f), oe::Vector3(0, f, -1), oe::Vector4(1, 0, f, -1));
                oe::UIVertex vertex;
                // AddVert has no arguments for uv2 and uv3, so the vertex is read back, completed
                // and stored again.
                helper->PopulateUIVertex(vertex, first + v);
                vertex.uv2 = oe::Vector2(f + 3, 4);
                vertex.uv3 = oe::Vector2(5, f + 6);
                // kOddValues puts the special positions on corners 0 and 1, and kOddLater on 1 and
                // 2. Any other twist gives -1, which matches neither branch.
                const int odd = c.twist == kOddValues ? v : c.twist == kOddLater ? v - 1 : -1;
                if (odd == 0)
                    vertex.position = oe::Vector3(NAN, -0.0f, f);
                else if (odd == 1)
                    vertex.position = oe::Vector3(-0.0f, INFINITY, 0.0f);
                helper->SetUIVertex(vertex, first + v);
            }
            helper->AddTriangle(first, first + 1, first + 2);
            helper->AddTriangle(first + 2, first + 3, first);
        }
        if (c.twist == kNoColors)
            helper->m_Colors->RemoveAt(0);
        // Vertex indices end one below the count, so with two quads this stores 8 where 7 is the
        // last valid index.
        if (c.twist == kStray)
            helper->m_Indices->Set(4, helper->get_currentVertCount());
        // Two quads have 12 indices; removing one leaves 11, which is three triangles and two
        // indices over.
        if (c.twist == kPartial)
            helper->m_Indices->RemoveAt(helper->get_currentIndexCount() - 1);
        if (c.twist == kInOrder || c.twist == kLateOrder)
        {
            auto* stream = corvid::List<oe::UIVertex>::New();
            // The stream is taken before the clear because it is built from the helper's current
            // contents. Three quads turn from 12 shared vertices into 18 separate ones with
            // indices 0 to 17.
            helper->GetUIVertexStream(stream);
            helper->Clear();
            helper->AddUIVertexTriangleStream(stream);
        }
        // Seventy quads give 420 indices in rising order, and only the last breaks the run. A fill
        // that judged the order from the first indices alone would get this mesh wrong.
        if (c.twist == kLateOrder)
            helper->m_Indices->Set(helper->get_currentIndexCount() - 1, 0);
        // Set on both meshes at each step, so the 32-bit format of one case does not carry over
        // into the next.
        for (::Mesh* m : {nativeOld, nativeNew})
            m->SetIndexFormat(c.twist == kWide ? kMeshIndexFormat32 : kMeshIndexFormat16);
        if (c.twist == kUv0Wide)
            for (::Mesh* m : {nativeOld, nativeNew})
                m->CreateCustomFormatChannel(kShaderChannelTexCoord0, kVertexFormatFloat, 3);
        SharedMeshData* held[2] = {};
        const SharedMeshData* spare = nullptr;
        if (c.twist == kShared || c.twist == kSpare)
        {
            // The extra references keep both blocks shared during the fills. They are released
            // after the comparison, at the end of the step.
            held[0] = nativeOld->AcquireSharedMeshData();
            held[1] = nativeNew->AcquireSharedMeshData();
        }
        if (c.twist == kSpare)
        {
            // What a renderer gives back: a block last drawn from another mesh, of other
            // channels, size and indices.
            ::Mesh* other = Object::Produce<::Mesh>();
            m_Made.push_back(other->GetInstanceID());
            const Vector3f corners[9] = {};
            other->SetVertices(corners, 7);
            const uint32_t strip[6] = {0, 1, 2, 3, 4, 5};
            other->SetIndices(strip, 6, 0, kPrimitiveTriangles);
            nativeNew->KeepSpareSharedMeshData(other->AcquireSharedMeshData()); // refused: the other mesh holds it
            // Kept in hand while the other mesh changes its vertices and moves off this block, so
            // that the second offer is no longer refused for having another holder.
            SharedMeshData* stale = other->AcquireSharedMeshData();
            other->SetVertices(corners, 9); // the other mesh moves to a copy of its own
            nativeNew->KeepSpareSharedMeshData(stale);
            // Kept for the pointer check after the fill, which proves that the mesh took this
            // block over instead of making a new one.
            spare = stale;
        }
        const int32_t count = helper->get_currentVertCount();
        // The refill takes one count for all the lists, so it is not asked when the colour list is
        // shorter than the positions.
        if (c.twist != kNoColors && count > 0)
        {
            // Asked first of an empty mesh of the same layout, so the fill below meets the same mesh.
            ::Mesh* probe = Object::Produce<::Mesh>();
            m_Made.push_back(probe->GetInstanceID());
            oe::Mesh* scriptProbe = Script<oe::Mesh>(probe);
            // Gives the probe the channels and stream layout of the one-pass mesh with no
            // vertices, since those decide whether the single pass applies.
            probe->ResizeVertices(0, nativeNew->GetAvailableChannels(), 0,
                                  nativeNew->GetVertexData().GetChannelsLayout(), nativeNew->CalculateStreamsLayout());
            EXPECT_EQ(c.onePass,
                      scriptProbe->RefillAllChannels(count, helper->m_Positions, helper->m_Normals, helper->m_Colors,
                                                     helper->m_Uv0S, helper->m_Uv1S, helper->m_Uv2S, helper->m_Uv3S,
                                                     helper->m_Tangents, helper->m_Indices))
                << "step " << step;
        }
        helper->FillMeshByChannel(byChannel);
        helper->FillMesh(onePass);
        EXPECT_EQ("", MeshDifference(*nativeOld, *nativeNew)) << "step " << step;
        // Guards against both fills going wrong in the same way, such as leaving two equally empty
        // meshes, which the comparison above would accept.
        EXPECT_EQ(count, int32_t(nativeNew->GetVertexCount())) << "step " << step;
        if (spare != nullptr)
        {
            EXPECT_EQ(spare, &nativeNew->GetSharedMeshData()) << "step " << step; // refilled in place
        }
        for (SharedMeshData* h : held)
            if (h != nullptr)
                h->Release();
        ++step;
    }
    helper->Dispose();
}
} // namespace vertex_helper_tests

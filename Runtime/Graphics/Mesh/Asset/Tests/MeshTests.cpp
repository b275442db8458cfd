/*
 * Checks a mesh's CPU side: sub-mesh ranges, index and channel setters, bounds, bone weights, and
 * the shared data block that edits copy when someone else holds it. Most tests set vertices first,
 * because indices, channels and weights are checked against the vertex count. Refusals are tested
 * by the returned value or the logged message, often with a check that the old data survived. The
 * last tests cover the conversion between triangle strips and lists, which works on plain arrays
 * without a mesh.
 */
#include <gtest/gtest.h>

#include "Platform/TriStripper/Striper.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace mesh_tests
{
class MeshTest : public testing::Test
{
protected:
    void SetUp() override { m_Mesh = Object::Produce<Mesh>(); }
    void TearDown() override { DestroySingleObject(m_Mesh); }

    // A 2 x 2 grid of vertices at (x, y, 0).
    void SetQuadVertices()
    {
        // The corners are ordered row by row, so index 3 is (1, 1, 0), and 0 1 2 and 1 3 2
        // together cover the square.
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        m_Mesh->SetVertices(positions, 4);
    }

    Mesh* m_Mesh = nullptr;
};

TEST_F(MeshTest, ANewMeshHasOneEmptySubMeshAndIsDirtyAndReadable)
{
    EXPECT_EQ(1u, m_Mesh->GetSubMeshCount());
    EXPECT_EQ(0u, m_Mesh->GetVertexCount());
    // Both flags start set, so the first UploadMeshData goes through CreateMesh.
    EXPECT_TRUE(m_Mesh->GetVerticesDirty());
    EXPECT_TRUE(m_Mesh->GetIndicesDirty());
    EXPECT_TRUE(m_Mesh->CanAccessFromScript());
}

TEST_F(MeshTest, AnEditOfASharedBlockGoesIntoACopyWhileTheHolderKeepsTheOldValues)
{
    SetQuadVertices();
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    // This second reference makes the block shared, so the edits below must move the mesh to a
    // copy. The snapshot still has to show 4 vertices and 3 indices afterwards.
    SharedMeshData* snapshot = m_Mesh->AcquireSharedMeshData();
    const uint16_t two[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_TRUE(m_Mesh->SetIndices(two, 6, 0, kPrimitiveTriangles));
    const Vector3f more[5] = {};
    m_Mesh->SetVertices(more, 5);
    EXPECT_NE(snapshot, &m_Mesh->GetSharedMeshData());
    EXPECT_EQ(4u, snapshot->m_VertexData.GetVertexCount());
    EXPECT_EQ(3u, snapshot->GetIndexCount());
    EXPECT_EQ(3u, snapshot->m_SubMeshes[0].indexCount);
    EXPECT_EQ(6u, m_Mesh->GetTotalIndexCount());
    // The snapshot holds its own reference to the old block, which must be given back or the block
    // leaks.
    snapshot->Release();

    // With one holder the block is edited in place.
    const SharedMeshData* own = &m_Mesh->GetSharedMeshData();
    m_Mesh->SetVertices(more, 5);
    EXPECT_EQ(own, &m_Mesh->GetSharedMeshData());
}

TEST(SharedMeshDataTest, TwoThreadsReleasingTheirReferencesFreeTheBlockOnce)
{
    // Repeated because a single round may not let the two releases overlap.
    for (int round = 0; round < 50; ++round)
    {
        SharedMeshData* data = ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        // The block starts with one reference, so with this one there are two, one for each thread
        // to release.
        data->AddRef();
        std::thread other([data] { data->Release(); });
        data->Release();
        other.join(); // the sanitizer reports a double free or a leak
    }
}

TEST_F(MeshTest, SubMeshesTileTheIndexBytesAsTheyGrowAndShrink)
{
    SetQuadVertices();
    m_Mesh->SetSubMeshCount(2, false);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[6] = {1, 3, 2, 2, 3, 1};
    ASSERT_TRUE(m_Mesh->SetIndices(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(m_Mesh->SetIndices(second, 6, 1, kPrimitiveTriangles));
    // The three 16-bit indices of sub-mesh 0 fill bytes 0 to 5, so the next sub-mesh starts at
    // byte 6.
    EXPECT_EQ(6u, m_Mesh->GetSubMesh(1).firstByte);
    // The indices run from 1 to 3, so the first vertex is 1 and the span is 3 - 1 + 1 = 3
    // vertices.
    EXPECT_EQ(1u, m_Mesh->GetSubMesh(1).firstVertex);
    EXPECT_EQ(3u, m_Mesh->GetSubMesh(1).vertexCount);
    // Emptying sub-mesh 0 takes its 6 bytes out, and sub-mesh 1 moves down from byte 6 to byte 0
    // with its indices unchanged.
    ASSERT_TRUE(m_Mesh->SetIndices(first, 0, 0, kPrimitiveTriangles));
    EXPECT_EQ(0u, m_Mesh->GetSubMesh(1).firstByte);
    std::vector<uint32_t> indices;
    m_Mesh->GetIndices(indices, 1, false);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 2, 2, 3, 1}), indices);
    // The emptied sub-mesh must not keep the base vertex or bounds of its former triangles.
    EXPECT_EQ(0u, m_Mesh->GetSubMesh(0).baseVertex);
    EXPECT_EQ(AABB::zero, m_Mesh->GetSubMesh(0).localAABB);

    // Unlike Clear, which leaves one sub-mesh, a count of 0 is taken literally and drops the
    // indices as well.
    m_Mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(0u, m_Mesh->GetSubMeshCount());
    EXPECT_EQ(0u, m_Mesh->GetTotalIndexCount());
}

TEST_F(MeshTest, RefusedIndicesChangeNothing)
{
    SetQuadVertices();
    const uint32_t good[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetIndices(good, 3, 0, kPrimitiveTriangles));
    // The mesh has vertices 0 to 3, so 4 is the first index outside.
    const uint32_t outside[3] = {0, 1, 4};
    // 0x10001 cut to 16 bits would be 1, a valid vertex, so the mistake would go unseen if the
    // index were merely narrowed.
    const uint32_t wide[3] = {0, 1, 0x10001};
    struct Case
    {
        const uint32_t* indices;
        uint32_t count;
        uint32_t subMesh;
        GfxPrimitiveType topology;
        uint32_t baseVertex;
        int flags;
        const char* message;
    };
    // The case with base vertex 2 uses indices that are valid by themselves: 2 + 2 = 4 lies past
    // the last vertex, so it fails with the same message as index 4 does.
    const Case cases[] = {
        {nullptr, 3, 0, kPrimitiveTriangles, 0, 0, "failed setting triangles. triangles is NULL"},
        {good, 3, 1, kPrimitiveTriangles, 0, 0, "Submesh index is out of bounds."},
        {good, 2, 0, kPrimitiveTriangles, 0, 0, "must be a multiple of 3."},
        {outside, 3, 0, kPrimitiveTriangles, 0, 0, "IndexCount: 3, VertexCount: 4"},
        {good, 3, 0, kPrimitiveTriangles, 2, 0, "IndexCount: 3, VertexCount: 4"},
        // Even unchecked, a 16-bit mesh refuses an index its format cannot hold.
        {wide, 3, 0, kPrimitiveTriangles, 0, Mesh::kDontCheckVertices, "16-bit index format"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(m_Mesh->SetIndicesComplex(c.indices, c.count, c.subMesh, c.topology, c.flags, c.baseVertex))
            << c.message;
        EXPECT_EQ(1u, log.CountContaining(c.message)) << c.message;
        // After each refusal the indices from the first call must still be there, not a partly
        // written set.
        std::vector<uint32_t> indices;
        m_Mesh->GetIndices(indices, 0, false);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), indices);
    }
    // Strips and points take any count.
    const uint32_t five[5] = {0, 1, 2, 3, 2};
    EXPECT_TRUE(m_Mesh->SetIndices(five, 5, 0, kPrimitiveTriangleStrip));
    EXPECT_TRUE(m_Mesh->SetIndices(five, 5, 0, kPrimitivePoints));
}

TEST_F(MeshTest, TrianglesComeFromListsQuadsAndStripsButNotFromLines)
{
    // The positions are all zero because only the indices matter here; eight vertices are enough
    // for the highest index, 7.
    const Vector3f positions[8] = {};
    m_Mesh->SetVertices(positions, 8);
    m_Mesh->SetSubMeshCount(4, false);
    // Seven indices hold one whole quad, 0 1 2 3; the remaining three are ignored.
    const uint16_t quads[7] = {0, 1, 2, 3, 4, 5, 6};
    const uint16_t strip[6] = {0, 1, 2, 2, 3, 4};
    const uint16_t lines[2] = {0, 1};
    const uint16_t list[3] = {5, 6, 7};
    ASSERT_TRUE(m_Mesh->SetIndices(quads, 7, 0, kPrimitiveQuads));
    // The base vertex 1 is added when the triangles are read. The strip gives 0 1 2, two
    // degenerate joints and, at an odd position, 3 2 4; these come back as 1 2 3 and 4 3 5.
    ASSERT_TRUE(m_Mesh->SetIndices(strip, 6, 1, kPrimitiveTriangleStrip, true, 1));
    ASSERT_TRUE(m_Mesh->SetIndices(lines, 2, 2, kPrimitiveLines));
    ASSERT_TRUE(m_Mesh->SetIndices(list, 3, 3, kPrimitiveTriangles));
    LogCapture log;
    std::vector<uint32_t> triangles;
    m_Mesh->GetTriangles(triangles);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 1, 2, 3, 4, 3, 5, 5, 6, 7}), triangles);
    EXPECT_EQ(1u, log.CountContaining("Submesh topology is lines or points."));
    // The quad counts as two, the strip as 6 - 2 = 4 with its degenerate joints included, and the
    // line and the listed triangle as one each. The sum is therefore larger than the number of
    // triangles read above.
    EXPECT_EQ(2u + 4u + 1u + 1u, m_Mesh->GetPrimitiveCount());
}

TEST_F(MeshTest, VerticesGrowWithOtherChannelsZeroedAndRefuseToShrinkBelowTheIndices)
{
    SetQuadVertices();
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    m_Mesh->SetColors(colors, 4);
    // Index 3 is the highest in use, which is what makes the later cut to three vertices fail.
    const uint16_t triangle[3] = {0, 1, 3};
    ASSERT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    const AABB before = m_Mesh->GetBounds();
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), before.m_Center);

    const Vector3f six[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {4, 0, 0}, {4, 4, 0}};
    m_Mesh->SetVertices(six, 6);
    std::vector<ColorRGBA32> read(6);
    m_Mesh->ExtractColorArray(read.data());
    // The first four vertices keep the colours they had before the mesh grew.
    EXPECT_EQ(4, read[3].a);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), read[4]); // new vertices: white
    // The box now reaches from (0, 0, 0) to (4, 4, 0), so setting vertices has recalculated the
    // bounds.
    EXPECT_EQ(Vector3f(2, 2, 0), m_Mesh->GetBounds().m_Center);

    LogCapture log;
    // Three vertices would leave the triangle's index 3 pointing past the end, so the call logs an
    // error and the six stay.
    m_Mesh->SetVertices(six, 3);
    EXPECT_EQ(1u, log.CountContaining("Mesh.vertices is too small."));
    EXPECT_EQ(6u, m_Mesh->GetVertexCount());
}

TEST_F(MeshTest, ChannelSettersStoreTheirFormatsAndRefuseOtherCounts)
{
    SetQuadVertices();
    const ColorRGBAf floatColors[4] = {};
    m_Mesh->SetColors(floatColors, 4);
    EXPECT_EQ(kVertexFormatFloat, m_Mesh->GetVertexData().GetChannel(kShaderChannelColor).format);
    const ColorRGBA32 byteColors[4] = {};
    // Setting the same channel from the other colour type changes its stored format and does not
    // convert into the old one.
    m_Mesh->SetColors(byteColors, 4);
    EXPECT_EQ(kVertexFormatColor, m_Mesh->GetVertexData().GetChannel(kShaderChannelColor).format);

    LogCapture log;
    const Vector3f normals[3] = {};
    m_Mesh->SetNormals(normals, 3);
    EXPECT_EQ(1u, log.CountContaining("Mesh.normals is out of bounds."));
    EXPECT_FALSE(m_Mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    // A count of 0 asks for the channel to be removed. That is accepted without a message even
    // when the channel is absent.
    m_Mesh->SetNormals(normals, 0);

    const float uv3[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    m_Mesh->SetUv(4, uv3, 2, 4);
    // UV set 4 above and a dimension of 5 here are both ignored silently: the log still holds just
    // the message about the normals.
    m_Mesh->SetUv(0, uv3, 5, 4);
    EXPECT_EQ(1u, log.Count());
    m_Mesh->SetUv(1, uv3, 3, 4);
    EXPECT_EQ(3, m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension);
    float back[12] = {};
    m_Mesh->ExtractUvArray(1, back, 3);
    // Four vertices of three floats make 12 values, so the last one shows that the third component
    // was stored for the last vertex too.
    EXPECT_EQ(12.0f, back[11]);
    m_Mesh->SetUv(1, nullptr, 3, 0);
    EXPECT_FALSE(m_Mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1));
}

TEST_F(MeshTest, BoneWeightsAreCheckedAndTheirReducedFormsDerived)
{
    SetQuadVertices();
    LogCapture log;
    const BoneWeights4 three[3] = {};
    EXPECT_FALSE(m_Mesh->SetBoneWeights(three, 3));
    EXPECT_EQ(1u, log.CountContaining("Mesh.boneWeights is out of bounds."));

    BoneWeights4 weights[4] = {};
    // The two-bone form takes the first two weights and scales them to a sum of 1: 0.25 / 0.5 =
    // 0.5 each. The larger third weight, for bone 5, is lost.
    weights[0] = {{0.25f, 0.25f, 0.5f, 0}, {3, 4, 5, 0}};
    // Here the first two weights add up to 0, so they cannot be scaled; the first bone gets the
    // full weight instead.
    weights[1] = {{0, 0, 1, 0}, {1, 2, 3, 0}};
    // A negative bone index does not make SetBoneWeights fail; it shows up later in
    // VerifyBoneIndices.
    weights[2] = {{1, 0, 0, 0}, {-1, 0, 0, 0}};
    ASSERT_TRUE(m_Mesh->SetBoneWeights(weights, 4));
    // Bone weights put the vertices into the skinning layout.
    EXPECT_EQ(0x01u, m_Mesh->GetVertexData().GetStream(0).channelMask);
    const BoneWeights2* two = static_cast<const BoneWeights2*>(m_Mesh->GetBoneWeights(2));
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(0.5f, two[0].weight[0]);
    EXPECT_EQ(0.5f, two[0].weight[1]);
    EXPECT_EQ(4, two[0].boneIndex[1]);
    EXPECT_EQ(1.0f, two[1].weight[0]); // two zero weights: not NaN
    EXPECT_EQ(0.0f, two[1].weight[1]);
    // The one-bone form is a plain array of indices. It holds the first listed bone, 3, and not
    // bone 5, which has the largest weight.
    EXPECT_EQ(3, static_cast<const int32_t*>(m_Mesh->GetBoneWeights(1))[0]);
    EXPECT_EQ(nullptr, m_Mesh->GetBoneWeights(3));
    EXPECT_FALSE(m_Mesh->VerifyBoneIndices(100)); // the negative index is remembered
    // A larger bone count does not help against a negative index.
    EXPECT_FALSE(m_Mesh->VerifyBoneIndices(1000));
    weights[2].boneIndex[0] = 0;
    ASSERT_TRUE(m_Mesh->SetBoneWeights(weights, 4));
    // With the negative index gone, the highest bone is 5, so six bones are enough and five are
    // not.
    EXPECT_TRUE(m_Mesh->VerifyBoneIndices(6));
    EXPECT_FALSE(m_Mesh->VerifyBoneIndices(5));
}

// The mesh's bounds and its submesh's are those of encapsulating each point in
// order (the submesh's only the indexed ones), bit for bit: NaN coordinates are
// skipped and an equal zero of the other sign keeps the side, in either index format.
TEST_F(MeshTest, BoundsAreThoseOfEncapsulatingEachPointInOrder)
{
    const float nan = std::nanf("");
    const std::vector<Vector3f> sets[] = {
        {{3, -1, 2}, {-4, 5, 0.5f}, {7, 2, -6}, {0, 0, 9}, {-2, -8, 1}, {5, 5, 5}},
        {{nan, 1, 2}, {1, nan, -3}, {-2, 4, nan}, {6, -5, 0}},
        {{0, -0.0f, 0}, {-0.0f, 0, -0.0f}, {0, 0, 0}},
        {{-0.0f, 1, 0}, {0, -1, -0.0f}, {nan, nan, nan}, {2, 0, 0}},
    };
    // The indexed bounds read 16-bit or 32-bit indices, so each set is tried with both.
    for (int32_t format : {kMeshIndexFormat16, kMeshIndexFormat32})
        for (size_t set = 0; set < std::size(sets); ++set)
        {
            const std::vector<Vector3f>& points = sets[set];
            const std::string where = "set " + std::to_string(set) + ", format " + std::to_string(format);
            m_Mesh->Clear(false);
            m_Mesh->SetIndexFormat(format);
            m_Mesh->SetVertices(points.data(), points.size());
            // Every vertex but the first, in reverse.
            std::vector<uint32_t> indices;
            // Each vertex is repeated three times to make a valid triangle list. Leaving out
            // vertex 0 lets the two boxes differ: in the last set it alone reaches y = 1, so the
            // sub-mesh's box must stop at 0.
            for (uint32_t i = uint32_t(points.size()) - 1; i > 0; --i)
                indices.insert(indices.end(), {i, i, i});
            if (format == kMeshIndexFormat16)
            {
                const std::vector<uint16_t> narrow(indices.begin(), indices.end());
                ASSERT_TRUE(m_Mesh->SetIndices(narrow.data(), uint32_t(narrow.size()), 0, kPrimitiveTriangles))
                    << where;
            }
            else
                ASSERT_TRUE(m_Mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
                    << where;
            ASSERT_EQ(format, m_Mesh->GetIndexFormat()) << where;
            m_Mesh->RecalculateBounds();

            // The expected boxes are built one point at a time, the whole one in vertex order and
            // the other in index order, since the order decides which sign of zero is kept.
            MinMaxAABB whole, sub;
            for (const Vector3f& p : points)
                whole.Encapsulate(p);
            for (uint32_t index : indices)
                sub.Encapsulate(points[index]);
            const AABB wholeBox(whole.GetCenter(), (whole.m_Max - whole.m_Min) * 0.5f);
            const AABB subBox(sub.GetCenter(), (sub.m_Max - sub.m_Min) * 0.5f);
            // The bytes are compared because == takes 0 and -0 as equal and would miss a changed
            // sign.
            EXPECT_EQ(0, std::memcmp(&wholeBox, &m_Mesh->GetBounds(), sizeof(AABB))) << where;
            EXPECT_EQ(0, std::memcmp(&subBox, &m_Mesh->GetSubMesh(0).localAABB, sizeof(AABB))) << where;
        }
}

TEST_F(MeshTest, ClearLeavesOneSubMeshAndCopyTransformedLeavesTheBoundsAlone)
{
    SetQuadVertices();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m_Mesh->SetNormals(normals, 4);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    Mesh* copy = Object::Produce<Mesh>();
    Matrix4x4f m;
    // The scale applies before the translation: corner (1, 1, 0) becomes (2, 2, 0) and then (12,
    // 2, 0).
    m.SetTRS(Vector3f(10, 0, 0), Quaternionf(), Vector3f(2, 2, 2));
    copy->CopyTransformed(*m_Mesh, m);
    std::vector<Vector3f> positions(4);
    copy->ExtractVertexArray(positions.data());
    EXPECT_EQ(Vector3f(12, 2, 0), positions[3]);
    // The copy has the source's bounds although its vertices have moved, so a caller that needs
    // matching bounds must recalculate them.
    EXPECT_EQ(m_Mesh->GetBounds(), copy->GetBounds());
    // The normal keeps length 1 under the scale of 2.
    EXPECT_EQ(Vector3f(0, 0, 1), *copy->GetChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3));
    EXPECT_EQ(3u, copy->GetTotalIndexCount());
    DestroySingleObject(copy);

    m_Mesh->Clear(true);
    EXPECT_EQ(1u, m_Mesh->GetSubMeshCount());
    EXPECT_EQ(0u, m_Mesh->GetVertexCount());
    // Clear(true) removes the vertices but keeps the two channels that were set, positions and
    // normals, which are the two low bits of the mask.
    EXPECT_EQ(0x03u, m_Mesh->GetAvailableChannels());
    SetQuadVertices();
    m_Mesh->Clear(false);
    EXPECT_EQ(0u, m_Mesh->GetAvailableChannels());
}

// A block still held elsewhere (by a renderer's job, say) is left as it was;
// the mesh goes on with an empty block of the same index format and, when
// asked, the same channels.
TEST_F(MeshTest, ClearingASharedBlockLeavesTheHolderItsDataAndKeepsTheFormat)
{
    for (const bool keepChannels : {true, false})
    {
        SetQuadVertices();
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        m_Mesh->SetNormals(normals, 4);
        m_Mesh->SetIndexFormat(kMeshIndexFormat32);
        const uint32_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        // Holding a reference is what sends Clear down the path where it must leave the old block
        // and start a new one.
        SharedMeshData* held = m_Mesh->AcquireSharedMeshData();
        m_Mesh->Clear(keepChannels);
        EXPECT_NE(held, &m_Mesh->GetSharedMeshData()) << keepChannels;
        EXPECT_EQ(4u, held->m_VertexData.GetVertexCount()) << keepChannels;
        EXPECT_EQ(3u, held->GetIndexCount()) << keepChannels;
        EXPECT_EQ(0u, m_Mesh->GetVertexCount()) << keepChannels;
        EXPECT_EQ(0u, m_Mesh->GetTotalIndexCount()) << keepChannels;
        EXPECT_EQ(1u, m_Mesh->GetSubMeshCount()) << keepChannels;
        EXPECT_EQ(int32_t(kMeshIndexFormat32), m_Mesh->GetIndexFormat()) << keepChannels;
        EXPECT_EQ(keepChannels ? 0x03u : 0u, m_Mesh->GetAvailableChannels()) << keepChannels;
        held->Release();
        SetQuadVertices();
        // The new block must be usable as well: the fourth vertex set after the clear reads back
        // as (1, 1, 0).
        EXPECT_EQ(Vector3f(1, 1, 0),
                  *(m_Mesh->GetChannelBegin<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3) + 3));
    }
}

TEST(TriangleStrips, StripsBecomeListsWithTheirWindingAndDegenerateJointsSkipped)
{
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> list;
    };
    // The second strip has a repeated 2 as its joint. Two degenerate triangles are skipped, and
    // the last one sits at an odd position, so it comes out as 3 2 4 and not 2 3 4. Strips that
    // are too short or wholly degenerate give nothing.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}}, {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}}, {{0, 1}, {}}, {{5, 5, 5}, {}}};
    for (const Case& c : cases)
    {
        // The list starts with values already in it because Destripify appends and must leave them
        // alone.
        std::vector<uint32_t> out = {7, 7, 7, 7, 7, 7};
        Destripify(c.strip.data(), uint32_t(c.strip.size()), out);
        std::vector<uint32_t> expected = {7, 7, 7, 7, 7, 7};
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(expected, out);
        std::vector<uint16_t> narrow(c.strip.begin(), c.strip.end());
        // The count leaves out degenerate triangles, so it agrees with the length of the list
        // Destripify makes.
        EXPECT_EQ(c.list.size() / 3, CountTrianglesInStrip(narrow.data(), uint32_t(narrow.size())));
    }
}
TEST(TriangleStrips, AConnectedListBecomesOneStripThatDrawsTheSameTriangles)
{
    // A 3 x 2 grid of quads, two triangles each.
    std::vector<uint32_t> list;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
        {
            // The grid has four vertices per row. For x = 1, y = 1 the corners are 5, 6, 9 and 10,
            // and the triangles 5 6 9 and 6 10 9 share the edge 6 to 9.
            const uint32_t a = y * 4 + x, b = a + 1, c = a + 4, d = a + 5;
            list.insert(list.end(), {a, b, c, b, d, c});
        }
    // Unlike Destripify, Stripify replaces what the output holds. If the 42 stayed in front, the
    // way back would yield an extra triangle.
    std::vector<uint32_t> strip = {42};
    ASSERT_TRUE(Stripify(list.data(), uint32_t(list.size()), strip));
    EXPECT_EQ(strip.size(), strip.capacity());
    std::vector<uint32_t> back;
    Destripify(strip.data(), uint32_t(strip.size()), back);
    // The number of indices is compared and not their values, because the strip may visit the
    // triangles in another order.
    EXPECT_EQ(list.size(), back.size());

    // An empty list fails, and the strip left from the successful call is cleared.
    EXPECT_FALSE(Stripify(list.data(), 0, strip));
    EXPECT_TRUE(strip.empty());
    // A result of two strips cannot be returned as one, so Stripify must fail and leave its output
    // empty.
    Striper::SetForcedStripCount(2);
    EXPECT_FALSE(Stripify(list.data(), uint32_t(list.size()), strip));
    // The forced count is static and outlives this test, so it has to go back to 0 or later strips
    // would fail too.
    Striper::SetForcedStripCount(0);
    EXPECT_TRUE(strip.empty());
}
} // namespace mesh_tests

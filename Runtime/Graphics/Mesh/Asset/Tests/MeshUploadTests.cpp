/*
 * Checks how a mesh turns its vertices and indices into graphics buffers, and what a draw gets
 * from them. The fixture supplies a mesh of eight positions; the tests add indices, trigger the
 * upload with CreateMesh, UploadMeshData or GetMeshBuffers, and then inspect buffer sizes, strides
 * and draw ranges. They also cover vertex formats shared through a global manager, and what is
 * left of the mesh after its readable data is given up or its bounds prove unusable.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <vector>

namespace mesh_upload_tests
{
class MeshUploadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mesh = Object::Produce<Mesh>();
        m_Mesh->SetName("Grid");
        // Positions are the one channel set, so a vertex takes 12 bytes and the vertex buffer 96.
        const Vector3f positions[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                       {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}};
        m_Mesh->SetVertices(positions, 8);
    }
    void TearDown() override { DestroySingleObject(m_Mesh); }

    Mesh* m_Mesh = nullptr;
};

TEST(MeshBuffersTest, DefaultChannelsCoverWhatTheMeshLacks)
{
    // The first mask is what a draw wants and the second what the mesh has. Not every gap is
    // filled: of the missing 0x7E just 0x0E is added, and the missing 0x20 on the next line adds
    // nothing.
    EXPECT_EQ(0x0Eu, CalculateDefaultChannelsToAdd(0x7F, 0x01));
    EXPECT_EQ(0x00u, CalculateDefaultChannelsToAdd(0x21, 0x09));
    EXPECT_EQ(0x80u, CalculateDefaultChannelsToAdd(0x81, 0x01 | 0x08) & 0x80u);
}

TEST(MeshBuffersTest, EqualLayoutsShareOneFormatAndIdsCountUp)
{
    VertexChannelsInfo a, b;
    a.channels[0] = {0, 0, kVertexFormatFloat, 3};
    // The two layouts differ in the dimension alone, which must be enough to give them separate
    // formats.
    b.channels[0] = {0, 0, kVertexFormatFloat, 2};
    MeshVertexFormat* first = GetMeshVertexFormatManager().GetMeshVertexFormat(a);
    MeshVertexFormat* second = GetMeshVertexFormatManager().GetMeshVertexFormat(b);
    EXPECT_EQ(first, GetMeshVertexFormatManager().GetMeshVertexFormat(a));
    EXPECT_NE(first, second);
    // Ids start above 0, so 0 does not stand for a real format.
    EXPECT_LT(0u, first->GetID());
    EXPECT_NE(first->GetID(), second->GetID());
    ASSERT_NE(nullptr, gMotionVectorRenderFormat.GetVertexFormat());
    EXPECT_EQ(0x02u, gMotionVectorRenderFormat.GetVertexFormat()->GetAvailableChannels());
}

TEST_F(MeshUploadTest, QuadsAndStripsGetATriangleFormForDrawing)
{
    m_Mesh->SetSubMeshCount(2, false);
    const uint16_t quads[8] = {0, 1, 3, 2, 1, 4, 5, 3};
    const uint16_t strip[5] = {0, 1, 2, 3, 4};
    ASSERT_TRUE(m_Mesh->SetIndices(quads, 8, 0, kPrimitiveQuads));
    ASSERT_TRUE(m_Mesh->SetIndices(strip, 5, 1, kPrimitiveTriangleStrip));
    m_Mesh->CreateMesh();
    EXPECT_FALSE(m_Mesh->GetVerticesDirty());
    EXPECT_FALSE(m_Mesh->GetIndicesDirty());

    const DrawBuffersRange asTriangles = m_Mesh->GetSubMeshDrawBuffersRange(0, false);
    EXPECT_EQ(kPrimitiveTriangles, asTriangles.topology);
    // Eight indices make two quads, and each quad becomes two triangles: 2 * 2 * 3 = 12.
    EXPECT_EQ(12u, asTriangles.indexCount);
    EXPECT_EQ(26u, asTriangles.firstIndexByte); // after the 13 stored indices
    // With the second argument true the range keeps the stored quads instead of the triangles made
    // from them.
    const DrawBuffersRange tessellated = m_Mesh->GetSubMeshDrawBuffersRange(0, true);
    EXPECT_EQ(kPrimitiveQuads, tessellated.topology);
    EXPECT_EQ(8u, tessellated.indexCount);
    const SubMesh& s = m_Mesh->GetSubMesh(1);
    EXPECT_EQ(9u, s.convertedIndexCount); // (0 1 2) (2 1 3) (2 3 4)
    // The strip's triangles follow those of the quads, after 13 stored indices (26 bytes) and 12
    // converted ones (24 bytes).
    EXPECT_EQ(26u + 24u, s.convertedFirstByte);
    const GfxBuffer* indices = m_Mesh->GetSharedMeshRenderingData().m_IndexBuffer;
    ASSERT_NE(nullptr, indices);
    // One buffer holds the stored indices and both converted runs, 34 indices of 2 bytes or 68
    // bytes.
    EXPECT_EQ((13u + 12u + 9u) * 2u, indices->GetDesc().size);
}

TEST_F(MeshUploadTest, BuffersOfADrawFollowTheMeshLayout)
{
    const uint16_t triangles[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_TRUE(m_Mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    MeshBuffers buffers;
    ASSERT_TRUE(m_Mesh->GetMeshBuffers(buffers, 0x01));
    EXPECT_EQ(1, buffers.vertexStreamCount);
    EXPECT_EQ(12u, buffers.vertexStreams[0].stride);
    ASSERT_NE(nullptr, buffers.vertexStreams[0].buffer);
    EXPECT_EQ(12u * 8u, buffers.vertexStreams[0].buffer->GetDesc().size);
    EXPECT_EQ(kGfxBufferTargetVertex, buffers.vertexStreams[0].buffer->GetDesc().target);
    ASSERT_NE(nullptr, buffers.indexBuffer);

    // A render node's snapshot draws the same, and survives the mesh's next edit.
    MeshRenderingData node;
    // The snapshot is taken before the edit below. It keeps the old 8 vertices and the same vertex
    // buffer while the mesh moves on to 9.
    node.Init(*m_Mesh, nullptr, 7);
    const Vector3f more[9] = {};
    m_Mesh->SetVertices(more, 9);
    MeshBuffers nodeBuffers;
    DrawBuffersRange range;
    ASSERT_TRUE(node.ExtractMeshBuffersAndDrawRange(0x01, 5, nodeBuffers, range));
    EXPECT_EQ(6u, range.indexCount);
    EXPECT_EQ(8u, node.GetSharedMeshData()->m_VertexData.GetVertexCount());
    EXPECT_EQ(buffers.vertexStreams[0].buffer, nodeBuffers.vertexStreams[0].buffer);
    node.Release();

    // A wanted channel that must always be fed gets one default stream.
    GraphicsCaps& caps = GetGraphicsCaps();
    const ShaderChannelMask fed = caps.m_DefaultVertexChannels;
    // The caps are shared by the whole process, so the former mask is saved above and put back
    // after the check.
    caps.m_DefaultVertexChannels = 0x02;
    MeshBuffers withNormals;
    ASSERT_TRUE(m_Mesh->GetMeshBuffers(withNormals, 0x03));
    // One stream carries the mesh's positions and the second feeds the normals it lacks.
    EXPECT_EQ(2, withNormals.vertexStreamCount);
    caps.m_DefaultVertexChannels = fed;

    Mesh* empty = Object::Produce<Mesh>();
    MeshBuffers none;
    // Starts at 3 so that the check below can tell a reset count from one left untouched.
    none.vertexStreamCount = 3;
    EXPECT_FALSE(empty->GetMeshBuffers(none, 0x01));
    EXPECT_EQ(0, none.vertexStreamCount);
    DestroySingleObject(empty);
}

TEST_F(MeshUploadTest, AMeshThatIsNoLongerReadableKeepsOnlyWhatItWasToldToKeep)
{
    const uint16_t triangles[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetIndices(triangles, 3, 0, kPrimitiveTriangles));
    // Has to come before the upload, because that call with true gives up the readable data, and
    // the indices stay only if this was set.
    m_Mesh->SetKeepIndices(true);
    m_Mesh->UploadMeshData(true);
    EXPECT_FALSE(m_Mesh->CanAccessFromScript());
    EXPECT_EQ(nullptr, m_Mesh->GetVertexData().GetDataPtr());
    EXPECT_EQ(3u, m_Mesh->GetTotalIndexCount());
    EXPECT_EQ(1u, m_Mesh->GetSubMeshCount());
    MeshBuffers buffers;
    EXPECT_TRUE(m_Mesh->GetMeshBuffers(buffers, 0x01)); // still drawn from its buffers
}

TEST_F(MeshUploadTest, NonFiniteBoundsClearTheMeshInsteadOfUploading)
{
    // The bounds are replaced after SetUp has filled in the vertices, so the NaN is still there
    // when CreateMesh checks them.
    m_Mesh->SetBounds(AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1)));
    LogCapture log;
    m_Mesh->CreateMesh();
    EXPECT_EQ(1u, log.CountContaining("Mesh 'Grid': abnormal mesh bounds"));
    EXPECT_EQ(AABB::zero, m_Mesh->GetBounds());
    // The vertices are gone as well as the bounds, so a later draw finds an empty mesh and not one
    // with unusable bounds.
    EXPECT_EQ(0u, m_Mesh->GetVertexCount());
}
} // namespace mesh_upload_tests

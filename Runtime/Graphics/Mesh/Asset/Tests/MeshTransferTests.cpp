/*
 * Checks that a mesh, and the vertex and packed-number records inside it, survive being written to
 * bytes and read back, and that damaged records are turned down. MakeMesh builds a small mesh with
 * known values, the support helpers write it and read it into a fresh one, and ExpectSameShape
 * compares the two. Further tests patch bytes at worked-out offsets, or change the fields of a
 * compressed form, and then look at the result and the captured log. The packed-vector tests pin
 * down the bit codes that the compressed form is built on. Meshes are plain pointers here, so a
 * test destroys the ones it made before it ends.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/Asset/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace mesh_transfer_tests
{
using namespace transfer_test_support;

// Two sub-meshes over 4 vertices with normals, one UV set, colours and weights.
Mesh* MakeMesh()
{
    // The caller takes the mesh over and has to end it with DestroySingleObject.
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetName("Sample");
    const Vector3f positions[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0.5f}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0.6f, -0.8f}, {0, 0, 1}};
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 40}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUv(0, uv, 2, 4);
    mesh->SetColors(colors, 4);
    // The count is set first so that sub-mesh 1 exists when its indices arrive. The two sub-meshes
    // use 3 indices of 2 bytes each, so the second one starts at byte 6.
    mesh->SetSubMeshCount(2, false);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[3] = {1, 3, 2};
    EXPECT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles));
    EXPECT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles));
    BoneWeights4 weights[4] = {};
    // An even split between bones 0 and 1. The compressed form cannot hold 0.5 exactly, which the
    // weight tests below depend on.
    for (BoneWeights4& w : weights)
        w = {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
    Matrix4x4f pose;
    pose.SetTRS(Vector3f(1, 2, 3), Quaternionf(), Vector3f(1, 1, 1));
    mesh->SetBindposes(&pose, 1);
    return mesh;
}

// A tolerance of 0 asks for exact positions and weights; a larger one bounds the position error
// and lets the first weight differ by 0.02. Both meshes need at least one bind pose and one skin
// entry, since element 0 is read. A failed ASSERT leaves only this function, so the calling test
// carries on.
void ExpectSameShape(Mesh& original, Mesh& copy, float tolerance)
{
    ASSERT_EQ(original.GetVertexCount(), copy.GetVertexCount());
    ASSERT_EQ(original.GetSubMeshCount(), copy.GetSubMeshCount());
    for (uint32_t i = 0; i < original.GetSubMeshCount(); ++i)
    {
        EXPECT_EQ(original.GetSubMesh(i).firstByte, copy.GetSubMesh(i).firstByte);
        EXPECT_EQ(original.GetSubMesh(i).indexCount, copy.GetSubMesh(i).indexCount);
    }
    std::vector<uint32_t> a, b;
    original.GetTriangles(a);
    copy.GetTriangles(b);
    EXPECT_EQ(a, b);
    std::vector<Vector3f> p(original.GetVertexCount()), q(copy.GetVertexCount());
    original.ExtractVertexArray(p.data());
    copy.ExtractVertexArray(q.data());
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(0.0f, Magnitude(p[i] - q[i]), tolerance) << i;
    EXPECT_EQ(original.GetBounds(), copy.GetBounds());
    EXPECT_EQ(original.GetBindposes()[0].Get(1, 3), copy.GetBindposes()[0].Get(1, 3));
    ASSERT_EQ(original.GetSkin().size(), copy.GetSkin().size());
    // Compression turns 0.5 into 15/31, about 0.484. That is 0.016 away, inside the 0.02 allowed
    // here but outside the 0.01 used for positions.
    EXPECT_NEAR(original.GetSkin()[0].weight[0], copy.GetSkin()[0].weight[0], tolerance == 0 ? 0.0f : 0.02f);
    EXPECT_STREQ(original.GetName(), copy.GetName());
}

TEST(MeshTransfer, RecordsReadBackInEveryFormAndByteOrder)
{
    struct Case
    {
        uint8_t compression;
        uint32_t flags;
        float tolerance;
    };
    const Case cases[] = {
        {0, 0, 0.0f},
        {0, kSwapEndianess, 0.0f},
        {2, 0, 0.01f},
        {2, kSwapEndianess, 0.01f},
        {3, 0, 0.01f},
        // The cloning path stores the plain form whatever the compression.
        {2, kSkipComponentLinks, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.compression) << " " << c.flags);
        Mesh* original = MakeMesh();
        original->SetMeshCompression(c.compression);
        const std::vector<uint8_t> bytes = WriteObject(*original, c.flags);
        Mesh* copy = Object::Produce<Mesh>();
        LogCapture log;
        // The reader returns how many bytes it used, so equality shows that it neither stopped
        // early nor ran past the record.
        EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes, c.flags));
        EXPECT_EQ(0u, log.Count());
        ExpectSameShape(*original, *copy, c.tolerance);
        if (c.tolerance == 0.0f)
        {
            EXPECT_EQ(bytes, WriteObject(*copy, c.flags)); // plain records write back unchanged
        }

        // The tolerant reader over the record's own tree reads the same.
        TypeTree tree;
        // The tree is generated with the flags the bytes were written with, and from the same
        // object, because the compressed and plain forms fill different fields and the tree has to
        // describe this very record.
        GenerateTypeTreeTransfer generate(tree, c.flags, original, sizeof(Mesh));
        original->VirtualRedirectTransfer(generate);
        Mesh* tolerant = Object::Produce<Mesh>();
        EXPECT_EQ(bytes.size(), SafeReadObject(*tolerant, tree, bytes, c.flags));
        ExpectSameShape(*original, *tolerant, c.tolerance);
        DestroySingleObject(tolerant);
        DestroySingleObject(copy);
        DestroySingleObject(original);
    }
}

TEST(MeshTransfer, ACompressedRecordStoresEmptyPlainFields)
{
    Mesh* original = MakeMesh();
    // Measured before the compression is set, so that both sizes come from the same mesh.
    const size_t plain = WriteObject(*original).size();
    original->SetMeshCompression(3);
    const std::vector<uint8_t> bytes = WriteObject(*original);
    EXPECT_LT(bytes.size(), plain);
    // The plain vertex data record is present but holds no vertex and no byte.
    const uint8_t emptyVertexData[4 + 4 + 4 + 32 + 4] = {0, 0, 0, 0, 0, 0, 0, 0, 8};
    // The pattern is 48 bytes long: a zero word, the vertex count at byte 4, the channel count 8
    // at byte 8, eight blank channels of 4 bytes, and the data size at byte 44. Searching for it
    // avoids having to know where the record starts.
    EXPECT_NE(bytes.end(),
              std::search(bytes.begin(), bytes.end(), std::begin(emptyVertexData), std::end(emptyVertexData)));
    DestroySingleObject(original);
}

TEST(MeshTransfer, TheBuiltinMeshesReadBackInEveryForm)
{
    for (const char* name : {"Cube.fbx", "New-Plane.fbx", "New-Sphere.fbx", "Quad.fbx"})
        for (uint32_t form = 0; form < 4; ++form)
        {
            SCOPED_TRACE(testing::Message() << name << " " << form);
            Mesh* original = BuildProceduralMesh(name);
            ASSERT_NE(nullptr, original);
            // Form 0 is plain, form 1 compressed, form 2 plain with swapped bytes, and form 3 the
            // cloning path on a mesh that has compression set.
            const uint32_t flags = form == 2   ? uint32_t(kSwapEndianess)
                                   : form == 3 ? uint32_t(kSkipComponentLinks)
                                               : 0u;
            // The || binds tighter than the ?:, so forms 1 and 3 get level 2 and the others get 0.
            original->SetMeshCompression(form == 1 || form == 3 ? 2 : 0);
            const std::vector<uint8_t> bytes = WriteObject(*original, flags);
            Mesh* copy = Object::Produce<Mesh>();
            LogCapture log;
            EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes, flags));
            EXPECT_EQ(0u, log.Count());
            EXPECT_EQ(original->GetVertexCount(), copy->GetVertexCount());
            EXPECT_EQ(original->GetAvailableChannels(), copy->GetAvailableChannels());
            ASSERT_EQ(1u, copy->GetSubMeshCount());
            EXPECT_EQ(original->GetSubMesh(0).indexCount, copy->GetSubMesh(0).indexCount);
            EXPECT_EQ(original->GetSubMesh(0).vertexCount, copy->GetSubMesh(0).vertexCount);
            std::vector<uint32_t> a, b;
            original->GetTriangles(a);
            copy->GetTriangles(b);
            // Indices are compared exactly even for the compressed form, because integers are
            // packed without loss. Positions are not compared here, as they may move slightly.
            EXPECT_EQ(a, b);
            DestroySingleObject(copy);
            DestroySingleObject(original);
        }
}

// A stored mesh of the old layout: channels as separate arrays.
struct OldMeshRecord
{
    // Gives the record the name of the real type, since a Mesh is what reads it back.
    static const char* GetTypeString() { return "Mesh"; }
    // The order of these calls is the order of the fields in the bytes. The version set first is
    // what marks the record as the old layout.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
    }
    core::string name = "Old";
    // The elements that the test looks up differ from their neighbours, so a wrong stride or a
    // shifted index shows up in the comparison.
    std::vector<Vector3f> vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
    std::vector<Vector2f> uv = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    std::vector<Vector3f> normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}};
};

TEST(MeshTransfer, AVersionFiveRecordBecomesChannelsInTheDefaultFormats)
{
    OldMeshRecord old;
    TypeTree tree;
    GenerateTree(old, tree);
    const std::vector<uint8_t> bytes = WriteValue(old);
    Mesh* mesh = Object::Produce<Mesh>();
    SafeReadObject(*mesh, tree, bytes);
    EXPECT_EQ(4u, mesh->GetVertexCount());
    // The mask 0x0B is 0x01, 0x02 and 0x08 together: positions, normals and the first UV set, one
    // bit for each old array.
    EXPECT_EQ(0x0Bu, mesh->GetAvailableChannels());
    EXPECT_EQ(Vector3f(7, 8, 9), *(mesh->GetChannelBegin<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3) + 2));
    EXPECT_EQ(Vector3f(1, 0, 0), *(mesh->GetChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3) + 3));
    float uv[8] = {};
    mesh->ExtractUvArray(0, uv, 2);
    // Two floats per vertex put the second coordinate of vertex 3 at 3 * 2 + 1 = 7, and the old
    // record holds 7 there.
    EXPECT_EQ(7.0f, uv[7]);
    EXPECT_STREQ("Old", mesh->GetName());
    DestroySingleObject(mesh);
}

// The stored "m_VertexData" record of 3 positions, patched by the cases below.
std::vector<uint8_t> ThreePositions()
{
    VertexData data;
    // Mask 0x01 asks for positions alone. Three vertices of 12 bytes make 36 bytes of data, the
    // figure that the patched sizes below are measured against.
    data.Resize(3, 0x01, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    *data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 2) = Vector3f(4, 5, 6);
    return WriteValue(data);
}

TEST(MeshTransfer, VertexDataRecordsThatDisagreeWithTheirLayoutAreDropped)
{
    // The channel table starts after 12 bytes, with the format at byte 2 and the dimension at byte
    // 3 of an entry. Eight entries of 4 bytes put the data size at 12 + 32 = 44.
    const size_t kChannel0Format = 12 + 2, kChannel0Dimension = 12 + 3, kDataSize = 44;
    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t value;
        // Chooses whether the value replaces four bytes or a single one.
        bool word;
        const char* message;
        uint32_t vertices;
    };
    // The layout needs 36 bytes. A size of 12 is too small for it, while 0x7FFFFFFF claims far
    // more than the record holds.
    const Case cases[] = {
        {"format past the table", kChannel0Format, 13, false, "Invalid vertex channel 0", 3},
        {"dimension past four", kChannel0Dimension, 9, false, "Invalid vertex channel 0", 3},
        {"bytes short of the layout", kDataSize, 12, true, "its vertices are dropped", 0},
        {"bytes past the record", kDataSize, 0x7FFFFFFF, true, "its vertices are dropped", 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = ThreePositions();
        if (c.word)
            std::memcpy(&bytes[c.offset], &c.value, 4);
        else
            bytes[c.offset] = uint8_t(c.value);
        VertexData read;
        LogCapture log;
        ReadValue(bytes, read);
        EXPECT_EQ(1u, log.CountContaining(c.message)) << c.name;
        // A dropped channel leaves the mask without it and its bytes unread as vertices.
        EXPECT_FALSE(read.HasChannel(kShaderChannelVertex)) << c.name;
        // The rule that matters to later readers: whatever was dropped, the layout that remains
        // fits within the bytes held, so walking the vertices stays inside the buffer.
        EXPECT_LE(read.CalculateLayoutSize(), read.GetDataSize()) << c.name;
    }
    // A count no channel backs would size the default streams of a draw (billions here).
    for (const uint32_t count : {3u, 3436002969u})
    {
        VertexData none;
        // Mask 0 gives a record without channels, whose vertex count at byte 4 is then
        // overwritten. The small count of 3 is dropped just like the huge one, so the missing
        // channels decide and not the size.
        none.Resize(3, 0, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
        std::vector<uint8_t> countOnly = WriteValue(none);
        std::memcpy(&countOnly[4], &count, 4);
        VertexData dropped;
        LogCapture log;
        ReadValue(countOnly, dropped);
        EXPECT_EQ(1u, log.CountContaining("has no channels")) << count;
        EXPECT_EQ(0u, dropped.GetVertexCount()) << count;
    }
    // The unpatched record still reads, which shows that the cases above failed because of their
    // patches.
    VertexData good;
    ReadValue(ThreePositions(), good);
    EXPECT_EQ(Vector3f(4, 5, 6), *good.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 2));
}

TEST(MeshTransfer, SubMeshRangesPastTheIndexBytesAreNotFollowed)
{
    Mesh* mesh = MakeMesh();
    std::vector<uint8_t> bytes = WriteObject(*mesh);
    // The second sub-mesh's index count (48-byte sub-mesh records after the name
    // and the array count) is made to reach far past the index bytes.
    const size_t name = 4 + 8, secondIndexCount = name + 4 + 48 + 4;
    const uint32_t huge = 1000000;
    // The name takes 12 bytes: a 4-byte length and the 6 letters of "Sample" padded to 8. Adding 4
    // for the array count, 48 for the first sub-mesh and 4 within the second gives byte 68.
    std::memcpy(&bytes[secondIndexCount], &huge, 4);
    Mesh* read = Object::Produce<Mesh>();
    ReadObject(*read, bytes);
    // The stored count is kept as it was read, so the methods that use it have to limit it
    // themselves.
    ASSERT_EQ(huge, read->GetSubMesh(1).indexCount);
    std::vector<uint32_t> indices;
    read->GetIndices(indices, 1, false);
    // The second sub-mesh starts at byte 6 of 12 index bytes, which leaves room for 3 indices of 2
    // bytes.
    EXPECT_EQ(3u, indices.size());
    read->RecalculateBounds();
    read->UpdateSubMeshVertexRange(1);
    // The largest index is 3, so four vertices are enough. Reading beyond the index bytes could
    // turn up larger values and fail this.
    EXPECT_TRUE(read->ValidateVertexCount(4));
    DestroySingleObject(read);
    DestroySingleObject(mesh);
}

TEST(PackedVectors, FloatsQuantiseOverTheirRange)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector v;
    // Two bits give codes 0 to 3 over the range 0 to 1. The value 0.5 lands on 1.5 and rounds up
    // to 2, so it comes back as 2/3.
    v.PackFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(2, v.m_BitSize);
    ASSERT_EQ(1u, v.m_Data.size());
    // Codes are laid down from the lowest bit up: 0, then 2 shifted by 2, then 3 shifted by 4, six
    // bits in one byte.
    EXPECT_EQ(0 | (2 << 2) | (3 << 4), v.m_Data[0]);
    float out[3] = {};
    v.UnpackFloats(out, 1, 4, 0, -1);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_NEAR(0.6667f, out[1], 1e-4f);
    EXPECT_EQ(1.0f, out[2]);

    const float same[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    // Equal values have a range of 0, so no bits are stored and the start of the range alone
    // restores them. Four are packed, but three are read back because the output holds three.
    v.PackFloats(same, 2, 8, 2, 16, false);
    EXPECT_EQ(0, v.m_BitSize);
    EXPECT_TRUE(v.m_Data.empty());
    v.UnpackFloats(out, 1, 4, 0, 3);
    EXPECT_EQ(2.5f, out[2]);

    const float wide[2] = {0.0f, 4.0f}, narrow[2] = {0.0f, 0.25f};
    // With the last argument true, the bit size follows the range so that the step stays about the
    // same. A range of 4 adds two bits to the 8 asked for, and 0.25 takes two away: 4/1023 and
    // 0.25/63 are both near 0.004.
    v.PackFloats(wide, 2, 8, 1, 8, true);
    EXPECT_EQ(10, v.m_BitSize);
    v.PackFloats(narrow, 2, 8, 1, 8, true);
    EXPECT_EQ(6, v.m_BitSize);
}

TEST(PackedVectors, IntsTakeTheirLargestValuesBitLength)
{
    const uint32_t values[3] = {0, 1, 5};
    PackedIntVector v;
    v.PackInts(values, 3);
    // The largest value, 5, is 101 in binary, so each item takes 3 bits.
    EXPECT_EQ(3, v.m_BitSize);
    uint32_t out[3] = {};
    v.UnpackInts(out);
    EXPECT_EQ(5u, out[2]);
    const uint16_t zeros[2] = {0, 0};
    v.PackInts(zeros, 2);
    EXPECT_EQ(0, v.m_BitSize);
    EXPECT_TRUE(v.m_Data.empty());
}

TEST(PackedVectors, QuaternionsKeepTheirLargestComponentImplied)
{
    const Quaternionf q[2] = {{0, 0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}};
    PackedQuatVector v;
    v.PackQuats(q, 2);
    // Two quaternions in 8 bytes means 32 bits for each one.
    ASSERT_EQ(8u, v.m_Data.size());
    // The low two bits name the largest component, 3 for w, and the third bit records that it was
    // negative: 3 + 4 = 7.
    EXPECT_EQ(7, v.m_Data[0] & 7);
    // The next 9 bits hold x, five from the first byte and four from the second. Zero falls at
    // 255.5 of 511 and is stored as 255, so it reads back slightly below 0.
    EXPECT_EQ(255u, (uint32_t(v.m_Data[0]) >> 3 | uint32_t(v.m_Data[1]) << 5) & 511);
    Quaternionf out[2];
    v.UnpackQuats(out);
    EXPECT_NEAR(-0.002f, out[0].x, 1e-3f);
    EXPECT_NEAR(-1.0f, out[0].w, 1e-5f);
    EXPECT_NEAR(0.5f, out[1].x, 2e-3f);

    // Stored components squaring to more than one give 0, not NaN.
    std::fill(v.m_Data.begin(), v.m_Data.end(), uint8_t(0xF8)); // code 0, every component near 1
    v.UnpackQuats(out);
    EXPECT_FALSE(std::isnan(out[0].x));
}

TEST(CompressedMeshTest, WeightsAreStoredInThirtyFirsts)
{
    Mesh* mesh = MakeMesh();
    CompressedMesh packed;
    packed.Compress(*mesh, s_CompressedMeshQualities[1]);
    std::vector<uint32_t> weights(packed.m_Weights.m_NumItems);
    packed.m_Weights.UnpackInts(weights.data());
    ASSERT_EQ(8u, weights.size());
    // Half of 31 is 15.5, which no integer holds. The pair is stored as 15 and 16, so the two
    // weights still add up to the full 31.
    EXPECT_EQ(15u, weights[0]);
    EXPECT_EQ(16u, weights[1]);
    Mesh* back = Object::Produce<Mesh>();
    ASSERT_TRUE(packed.Decompress(*back));
    EXPECT_EQ(15.0f / 31.0f, back->GetSkin()[3].weight[0]);
    EXPECT_EQ(16.0f / 31.0f, back->GetSkin()[3].weight[1]);
    EXPECT_EQ(1, back->GetSkin()[3].boneIndex[1]);
    // Colours within 0 to 1 come back as 8-bit colours.
    EXPECT_EQ(kVertexFormatColor, back->GetVertexData().GetChannel(kShaderChannelColor).format);
    DestroySingleObject(back);
    DestroySingleObject(mesh);
}

TEST(CompressedMeshTest, InconsistentRecordsAreRefusedAndChangeNothing)
{
    Mesh* source = MakeMesh();
    CompressedMesh good;
    // The packed form holds its own data, so the source mesh can be destroyed right away. Each
    // case then spoils a fresh copy, and one corruption does not carry into the next.
    good.Compress(*source, s_CompressedMeshQualities[2]);
    DestroySingleObject(source);
    struct Case
    {
        const char* name;
        void (*corrupt)(CompressedMesh&);
    };
    // The good record describes 4 vertices, thus 12 position floats and 8 weights. Each change
    // breaks one such agreement: 7 floats do not divide by 3, and 2 bone indices cannot serve 8
    // weights.
    const Case cases[] = {
        {"positions not in threes", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 7; }},
        {"normals for other vertices", [](CompressedMesh& c) { c.m_Normals.m_NumItems = 6; }},
        {"colours for other vertices", [](CompressedMesh& c) { c.m_FloatColors.m_NumItems = 4; }},
        {"a stream shorter than its items", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize(3); }},
        {"a bit size past 32", [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 40; }},
        {"weights for more vertices", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 3; }},
        {"bone indices running out", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems = 2; }},
    };
    for (const Case& c : cases)
    {
        CompressedMesh bad = good;
        c.corrupt(bad);
        // Cutting the positions to one vertex also puts normals and colours out of step. They are
        // emptied so that the weights are what the refusal rests on.
        if (std::string(c.name) == "weights for more vertices")
        {
            bad.m_Normals = PackedFloatVector();
            bad.m_NormalSigns = PackedIntVector();
            bad.m_FloatColors = PackedFloatVector();
        }
        Mesh* mesh = Object::Produce<Mesh>();
        LogCapture log;
        EXPECT_FALSE(bad.Decompress(*mesh)) << c.name;
        EXPECT_EQ(1u, log.CountContaining("Corrupt compressed mesh")) << c.name;
        // A newly produced mesh is empty, so zero vertices and indices show that the refusal came
        // before anything was filled in.
        EXPECT_EQ(0u, mesh->GetVertexCount()) << c.name;
        EXPECT_EQ(0u, mesh->GetTotalIndexCount()) << c.name;
        DestroySingleObject(mesh);
    }
}
TEST(CompressedMeshTest, CountsOfZeroBitStreamsAreBoundedBeforeAnythingIsAllocated)
{
    // A stream of 0 bits needs no bytes whatever its count: a damaged count
    // would otherwise size the vertex or index buffer (gigabytes here).
    struct Case
    {
        const char* name;
        uint32_t positions, indices, weights;
        bool accepted;
    };
    // Three floats make a vertex, so 12 positions are 4 vertices and 1937965419 are 645988473. The
    // first case has to pass, because streams without bits are valid for equal points and for
    // indices that are all 0.
    const Case cases[] = {
        {"four vertices at one point", 12, 6, 0, true},
        {"645988473 vertices at one point", 1937965419u, 0, 0, false},
        {"two billion indices of vertex 0", 12, 0x7FFFFFF0u, 0, false},
        {"four billion zero weights for four vertices", 12, 6, 0xFFFFFFF0u, false},
    };
    for (const Case& c : cases)
    {
        // The streams start with no bits and no data, so setting the counts is enough to build
        // these records.
        CompressedMesh packed;
        packed.m_Vertices.m_NumItems = c.positions;
        packed.m_Triangles.m_NumItems = c.indices;
        packed.m_Weights.m_NumItems = c.weights;
        Mesh* mesh = Object::Produce<Mesh>();
        LogCapture log;
        EXPECT_EQ(c.accepted, packed.Decompress(*mesh)) << c.name;
        EXPECT_EQ(c.accepted ? 0u : 1u, log.CountContaining("Corrupt compressed mesh")) << c.name;
        EXPECT_EQ(c.accepted ? c.positions / 3 : 0u, mesh->GetVertexCount()) << c.name;
        EXPECT_EQ(c.accepted ? c.indices : 0u, mesh->GetTotalIndexCount()) << c.name;
        DestroySingleObject(mesh);
    }
}
} // namespace mesh_transfer_tests

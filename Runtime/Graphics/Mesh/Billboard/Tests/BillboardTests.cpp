/*
 * Checks the CPU billboard path from camera axes to planned geometry jobs. The tests build their
 * shapes with MakeQuad on a stack BillboardAsset, which holds one reference to the shape, so a
 * count of 1 at the end means that the planned jobs gave theirs back. Geometry is written into
 * padded buffers whose filler shows a write past the end. The planning test has to run each job
 * through BillboardBatchJob before it reads the counts, because that call drops the references
 * taken by PlanBillboardBatches.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Billboard/BillboardBatchManager.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>
#include <cstring>

namespace billboard_tests
{
using Instance = BillboardBatchManager::BillboardInstance;

// A quad: 4 corners, 6 indices (or 5 for the odd case).
void MakeQuad(SharedBillboardData& d, bool oddIndices = false)
{
    // Width, height and bottom all differ, so a test that reads the wrong one fails.
    d.width = 2.0f;
    d.height = 3.0f;
    d.bottom = -0.5f;
    for (Vector2f v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
        d.vertices.push_back(v);
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        d.indices.push_back(i);
    // Dropping the last index leaves 5, a count that a copy working in pairs would cut short.
    if (oddIndices)
        d.indices.pop_back();
    d.imageTexCoords.push_back(Vector4f(0, 0, 0.5f, 1));
    d.imageTexCoords.push_back(Vector4f(0.5f, 0, 0.5f, 1));
}

TEST(Billboards, CameraVectorsFromTheViewMatrix)
{
    Vector3f tangent, normal;
    float angle = 0;
    // With no rotation the tangent points along -x and the normal along +z, and the angle is a
    // quarter turn.
    CalculateBillboardProperties(Matrix4x4f::identity, tangent, normal, angle);
    EXPECT_FLOAT_EQ(-1, tangent.x);
    EXPECT_FLOAT_EQ(0, tangent.z);
    EXPECT_FLOAT_EQ(0, normal.x);
    EXPECT_FLOAT_EQ(1, normal.z);
    EXPECT_FLOAT_EQ(float(M_PI) / 2, angle);

    // Looking straight down: the depth axis is vertical, so the first row is the tangent.
    Matrix4x4f down;
    // 0.70710678 is both the sine and cosine of 45 degrees, the half angle of a 90 degree turn.
    down.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.70710678f, 0, 0, 0.70710678f), Vector3f(1, 1, 1));
    CalculateBillboardProperties(down, tangent, normal, angle);
    EXPECT_NEAR(down.Get(0, 0), tangent.x, 1e-6f);
    EXPECT_NEAR(down.Get(0, 2), tangent.z, 1e-6f);
    // The exact angle is left open here; what must hold is the half-open range, zero included and
    // a full turn excluded.
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 2 * float(M_PI));
}

TEST(Billboards, ShaderPropsSetTheKeywordAndTheBuiltinVectorsAndTheGuardRestoresThem)
{
    ASSERT_GE(BillboardBatchManager::GetFaceCameraPositionKeyword(), 0);
    ASSERT_NE(nullptr, BillboardBatchManager::GetVertexFormat());
    int index = -1;
    // The enum values must match the indices the builtin table gives for these names, or the
    // vectors would land in other slots.
    ASSERT_TRUE(IsVectorBuiltinParam("orrery_BillboardNormal", &index));
    EXPECT_EQ(kShaderVecBillboardNormal, index);
    ASSERT_TRUE(IsVectorBuiltinParam("orrery_BillboardCameraParams", &index));
    EXPECT_EQ(kShaderVecBillboardCameraParams, index);

    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
    const int bit = BillboardBatchManager::GetFaceCameraPositionKeyword();
    {
        // The inner scope matters: the guard restores the state in its destructor, so the checks
        // after the brace see the restored values.
        BillboardBatchManager::AutoBillboardShaderProps guard(keywords, values);
        guard.Apply(true, Matrix4x4f::identity, Vector3f(1, 2, 3));
        EXPECT_TRUE(keywords.test(bit));
        const Vector4f params = values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardCameraParams));
        // The camera position's z arrives in z, and the angle from the identity view in w.
        EXPECT_FLOAT_EQ(3, params.z);
        EXPECT_FLOAT_EQ(float(M_PI) / 2, params.w);
        EXPECT_FLOAT_EQ(-1, values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardTangent)).x);
    }
    EXPECT_FALSE(keywords.test(bit));
    EXPECT_EQ(0.0f, values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecBillboardCameraParams)).z);
}

TEST(Billboards, BatchPropertiesAndBounds)
{
    BillboardAsset asset;
    MakeQuad(asset.GetData());
    ShaderPropertySheet sheet;
    BillboardBatchManager::FillBatchProperties(sheet, asset.GetData());
    Tintwork::FastPropertyName info, size;
    info.Init("orrery_BillboardInfo");
    size.Init("orrery_BillboardSize");
    const float* i = sheet.GetValuePtr(sheet.FindVectorPropertyIndex(info));
    // Two texture rectangles were added by MakeQuad, hence 2; the next value is 2 / (2 pi) = 1 /
    // pi, the images per radian.
    EXPECT_FLOAT_EQ(2, i[0]);
    EXPECT_FLOAT_EQ(1.0f / float(M_PI), i[1]);
    EXPECT_FLOAT_EQ(-0.5f, sheet.GetValuePtr(sheet.FindVectorPropertyIndex(size))[2]);
    const AABB bounds = asset.GetBounds();
    // The centre is bottom + height / 2 = -0.5 + 1.5 = 1, and the depth extent is half the width,
    // 2 / 2 = 1.
    EXPECT_FLOAT_EQ(1.0f, bounds.m_Center.y);
    EXPECT_FLOAT_EQ(1.0f, bounds.m_Extent.z);
}

TEST(Billboards, GeometryOffsetsEachInstancesIndicesAndKeepsAnOddLastIndex)
{
    for (bool odd : {false, true})
    {
        SCOPED_TRACE(odd ? "5 indices" : "6 indices");
        BillboardAsset asset;
        MakeQuad(asset.GetData(), odd);
        const SharedBillboardData& d = asset.GetData();
        const uint32_t I = uint32_t(d.indices.size());
        Instance instances[3];
        for (int k = 0; k < 3; ++k)
            instances[k] = {&asset.GetData(), Vector3f(float(k), 0, 0), {1, 1, 0.5f, float(k)}};
        // One extra index and four extra bytes hold a filler pattern that must survive the write.
        std::vector<uint16_t> indices(2 * I + 1, 0xBEEF);
        std::vector<uint8_t> vertices(2 * 4 * 36 + 4, 0xAB);
        // The range [1, 3) writes two instances from the start of both buffers; base vertex 8
        // applies to the first of them and 8 + 4 = 12 to the second.
        BillboardBatchManager::TransformBillboards(vertices.data(), indices.data(), d, instances, 1, 3, 8);
        for (uint32_t i = 0; i < I; ++i)
        {
            EXPECT_EQ(d.indices[i] + 8, indices[i]);
            EXPECT_EQ(d.indices[i] + 12, indices[I + i]);
        }
        EXPECT_EQ(0xBEEF, indices[2 * I]);
        float first[9];
        // Instance 2 is the second one written, so its corner 1 is vertex 4 + 1 = 5. Its nine
        // floats fill the 36 byte stride, starting with the position's x and ending with the
        // fourth instance value, both 2 here.
        std::memcpy(first, vertices.data() + 36 * 5, 36); // instance 2, corner 1
        EXPECT_EQ(2.0f, first[0]);
        EXPECT_EQ(1.0f, first[3]);
        EXPECT_EQ(2.0f, first[8]);
        EXPECT_EQ(0xAB, vertices[2 * 4 * 36]);
    }
}

TEST(Billboards, BatchesGroupByShapeAndSplitIntoJobsOf512)
{
    BillboardAsset a, b;
    MakeQuad(a.GetData());
    MakeQuad(b.GetData());
    struct Case
    {
        size_t count;
        std::vector<uint32_t> batchSizes;
        size_t jobsOfFirst;
    };
    // Four vertices per quad allow 65535 / 4 = 16383 instances to a batch, so 16384 spills one
    // over. Jobs are counted by rounding down, 16383 / 512 = 31, and the last job takes the rest:
    // it covers 15360 to 16383, 1023 instances. That is also why 1023 instances make a single job.
    const Case cases[] = {{1023, {1023}, 1}, {1024, {1024}, 2}, {16384, {16383, 1}, 31}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::vector<Instance> nodes(c.count, Instance{&a.GetData(), Vector3f(0, 0, 0), {1, 1, 0, 0}});
        BillboardBatchManager::SharedInstanceBuffer* buffer =
            BillboardBatchManager::SharedInstanceBuffer::Create(c.count);
        std::vector<BillboardBatch> batches = PlanBillboardBatches(nodes.data(), nodes.size(), *buffer);
        ASSERT_EQ(c.batchSizes.size(), batches.size());
        for (size_t i = 0; i < batches.size(); ++i)
            EXPECT_EQ(c.batchSizes[i], batches[i].instanceCount);
        ASSERT_EQ(c.jobsOfFirst, batches[0].jobs.size());
        EXPECT_EQ(batches[0].instanceCount, batches[0].jobs.back().endInstance);
        // The first batch starts at instance 0, so a job's base vertex is simply four times its
        // first instance.
        EXPECT_EQ(4u * batches[0].jobs.back().firstInstance, batches[0].jobs.back().baseVertex);
        for (const BillboardBatch& batch : batches)
            for (const auto& job : batch.jobs)
                BillboardBatchManager::BillboardBatchJob(job, nullptr, nullptr); // no memory: writes nothing
        // One reference is left on each: the asset's own and the one from Create.
        EXPECT_EQ(1, a.GetData().refCount.load());
        EXPECT_EQ(1, buffer->refCount.load());
        buffer->Release();
    }

    // Mixed shapes and one node of zero width: two batches, each drawable instance once.
    const Instance mixed[] = {{&a.GetData(), Vector3f(0, 0, 0), {1, 1, 0, 0}},
                              {&b.GetData(), Vector3f(0, 0, 0), {1, 1, 0, 0}},
                              {&a.GetData(), Vector3f(0, 0, 0), {0, 1, 0, 0}},
                              {&a.GetData(), Vector3f(0, 0, 0), {1, 1, 0, 0}}};
    BillboardBatchManager::SharedInstanceBuffer* buffer = BillboardBatchManager::SharedInstanceBuffer::Create(4);
    std::vector<BillboardBatch> batches = PlanBillboardBatches(mixed, 4, *buffer);
    // The two shapes are interleaved in the input, yet instances of one shape end up in one batch,
    // in order of first appearance.
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(&a.GetData(), batches[0].data);
    EXPECT_EQ(2u, batches[0].instanceCount);
    EXPECT_EQ(1u, batches[1].instanceCount);
    // The zero-width node is dropped before it reaches the buffer, leaving two instances of the
    // first shape and one of the second.
    EXPECT_EQ(3u, buffer->instances.size());
    for (const BillboardBatch& batch : batches)
        for (const auto& job : batch.jobs)
            BillboardBatchManager::BillboardBatchJob(job, nullptr, nullptr);
    buffer->Release();
}
} // namespace billboard_tests

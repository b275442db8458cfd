// Skinning by transform feedback on Mesa's OpenGL ES, held to the CPU skinning loops.
// GPU skinning is off in the player's caps: the tests switch it on while they run.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/Skinning/Tests/Mesa/SkinningMesaSupport.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace transform_feedback_skinning_tests
{
// Each mask is a single bit at its channel's index, so masks combine with | and a channel is
// tested with &.
constexpr ShaderChannelMask kPosition = 1u << kShaderChannelVertex;
constexpr ShaderChannelMask kNormal = 1u << kShaderChannelNormal;
constexpr ShaderChannelMask kTangent = 1u << kShaderChannelTangent;

// A small deterministic generator: the same mesh and pose on every run.
struct Lcg
{
    // The seed of the sequence and its whole memory: two generators started from the same value
    // give the same numbers.
    uint32_t state;
    float Next(float lo, float hi)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on; a signed state
        // would overflow with undefined behaviour.
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the fraction lies in [0, 1). A
        // shifted state of 8388608 is one half: between -1 and 1 it gives 0.
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    }
    int NextIndex(int count)
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the modulo. The count must be above zero.
        return int((state >> 8) % uint32_t(count));
    }
};

// Elements are stored by column, at row + col * 4: the ones at 0, 5, 10 and 15 are the diagonal,
// and 12 to 14 the fourth column, which moves a point.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    std::memset(m.m_Data, 0, sizeof(m.m_Data));
    m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = m.m_Data[15] = 1.0f;
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

// Rotation, some scale and a translation, all near one.
Matrix4x4f RandomBone(Lcg& random)
{
    const float a = random.Next(-3.0f, 3.0f), b = random.Next(-3.0f, 3.0f), s = random.Next(0.8f, 1.2f);
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    Matrix4x4f m = Translation(random.Next(-1, 1), random.Next(-1, 1), random.Next(-1, 1));
    // Column-major: z rotation by a, then x rotation by b.
    const float r[3][3] = {{ca, -sa * cb, sa * sb}, {sa, ca * cb, -ca * sb}, {0, sb, cb}};
    // Only the upper 3x3 is overwritten, so the translation and the last row of 0, 0, 0, 1 stay as
    // Translation made them.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m.m_Data[row + col * 4] = r[row][col] * s;
    return m;
}

// Switches GPU skinning on around each test and owns what the tests create: poses and buffers go
// into its lists and are deleted in TearDown, so a test that stops at a failed ASSERT still
// releases them.
class TransformFeedbackSkinningTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the context and device are used.
        if (HasFatalFailure())
            return;
        // Draws need a complete framebuffer, even with rasterisation off.
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(8, 8));
        GraphicsCaps& caps = GetGraphicsCaps();
        // Both values are saved before anything changes them, because ForceMethod and some tests
        // overwrite the caps, which are shared by the whole program.
        m_SavedGPUSkinning = caps.m_HasGPUSkinning;
        m_SavedUniformComponents = caps.gles.m_MaxVertexUniformComponents;
        caps.m_HasGPUSkinning = true;
        ASSERT_TRUE(TransformFeedbackSkinning::IsSupported(*m_Device));
    }
    void TearDown() override
    {
        // Poses and buffers are deleted through the device, so this has to come before the base
        // TearDown.
        for (GPUSkinPoseBuffer* pose : m_Poses)
            m_Device->DeleteGPUSkinPoseBuffer(pose);
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasGPUSkinning = m_SavedGPUSkinning;
        caps.gles.m_MaxVertexUniformComponents = m_SavedUniformComponents;
        GLESDeviceFixture::TearDown();
    }

    // Forces the bone method the pose buffers choose: plain uniforms stop fitting below a
    // few uniform components, and without uniform buffers the texture is left.
    void ForceMethod(int kind)
    {
        // A bone takes 12 floats and counts are rounded up to eights, so even the smallest pose
        // needs 96 components and cannot fit in 40. Call this before creating the pose whose
        // method it should decide.
        GetGraphicsCaps().gles.m_MaxVertexUniformComponents =
            kind == TFMethod::kUniform ? m_SavedUniformComponents : 40;
        m_Device->GetApi().GetCapsForTests().hasUniformBuffer = kind != TFMethod::kTexture;
    }

    // The fixture deletes the pose, so a test must not. A null result is passed on without being
    // recorded, for the test to check.
    GPUSkinPoseBuffer* NewPose()
    {
        GPUSkinPoseBuffer* pose = m_Device->CreateGPUSkinPoseBuffer();
        if (pose != nullptr)
            m_Poses.push_back(pose);
        return pose;
    }

    // The device uploads the pose and frees the record it is given.
    void UploadPose(GPUSkinPoseBuffer* pose, const std::vector<Matrix4x4f>& bones)
    {
        // The record must not be touched after the update call, which takes it over; a test that
        // uploads again needs a fresh one, as each call here allocates.
        SkinMeshInfo* info = SkinMeshInfo::Allocate(int(bones.size()), 0);
        info->boneCount = int(bones.size());
        std::memcpy(static_cast<void*>(info->cachedPose), bones.data(), bones.size() * sizeof(Matrix4x4f));
        m_Device->UpdateSkinPoseBuffer(pose, info);
    }

    // Data makes an immutable buffer, for sources and influences; null makes a dynamic one for
    // skinning to write to. The fixture's list keeps either until TearDown.
    GfxBuffer* VertexBuffer(size_t size, const void* data)
    {
        return CreateTestBufferGLES(*m_Device, m_Buffers, size, kGfxBufferTargetVertex, data,
                                    data != nullptr ? kGfxBufferModeImmutable : kGfxBufferModeDynamic);
    }

    std::vector<float> ReadBack(GfxBuffer* buffer) { return skinning_mesa_support::ReadBackFloats(*m_Device, buffer); }

    // The skinned x of a vertex at the origin on `indices` with equal weights.
    float SkinnedOriginX(GPUSkinPoseBuffer* pose, const std::vector<int32_t>& indices)
    {
        // At the origin, rotation and scale have no effect, so the result is just the weighted
        // mean of the bones' translations.
        const float vertex[3] = {0, 0, 0};
        std::vector<uint8_t> skin;
        const int n = int(indices.size());
        for (int i = 0; i < n; ++i)
        {
            const float w = n == 1 ? 1.0f : 1.0f / float(n);
            skin.insert(skin.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
        }
        // A vertex with one bone stores its index alone, 4 bytes without a weight. With two or
        // four bones all the weights come first and then all the indices: 16 or 32 bytes.
        if (n == 1)
            skin.clear();
        for (int32_t index : indices)
            skin.insert(skin.end(), reinterpret_cast<const uint8_t*>(&index),
                        reinterpret_cast<const uint8_t*>(&index) + 4);
        VertexStreamSource source = {VertexBuffer(12, vertex), 12};
        GfxBuffer* destination = VertexBuffer(12, nullptr);
        // The last argument flushes the request at once; without it the read on the next line
        // would come before the skinning ran.
        m_Device->SkinOnGPU(source, VertexBuffer(skin.size(), skin.data()), pose, destination, 1, n, kPosition, true);
        return ReadBack(destination)[0];
    }

    // Owned by the fixture, with the device as the only way to delete them.
    std::vector<GPUSkinPoseBuffer*> m_Poses;
    std::vector<GfxBuffer*> m_Buffers;
    bool m_SavedGPUSkinning = false;
    int32_t m_SavedUniformComponents = 0;
};

// One combination of the comparison below: method is a TFMethod kind, and bonesPerVertex is 1, 2
// or 4.
struct SkinCase
{
    int method;
    int bonesPerVertex;
    ShaderChannelMask channels;
};

// Runs 27 combinations, three methods by three bone counts by three channel sets. Each skins the
// same vertices, influences and pose once on the device and once with SkinMeshCPU, then compares
// every float.
TEST_F(TransformFeedbackSkinningTest, GPUSkinnedVerticesMatchTheCPULoopsForEveryMethodBoneCountAndChannels)
{
    constexpr int kVertices = 37;
    constexpr int kBones = 30;
    std::vector<SkinCase> cases;
    for (int method : {int(TFMethod::kUniform), int(TFMethod::kUniformBuffer), int(TFMethod::kTexture)})
        for (int bones : {1, 2, 4})
            for (ShaderChannelMask channels : {kPosition, kPosition | kNormal, kPosition | kNormal | kTangent})
                cases.push_back({method, bones, channels});

    for (const SkinCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << ", " << c.bonesPerVertex << " bones, channels 0x"
                                        << std::hex << c.channels);
        ForceMethod(c.method);
        // The seed depends on the case alone, so a failing combination gets the same data
        // whichever cases run before it.
        Lcg random = {uint32_t(7 + c.method * 31 + c.bonesPerVertex * 5 + c.channels)};
        const bool normals = (c.channels & kNormal) != 0, tangents = (c.channels & kTangent) != 0;
        // Bytes per vertex: 12 for the position, 24 with normals, 40 with tangents as well, since
        // a tangent has four floats.
        const int stride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
        std::vector<float> vertices(size_t(kVertices) * size_t(stride / 4));
        // Normals and tangents are not unit length here. That is enough, because the two results
        // are compared with each other and not with known values.
        for (float& v : vertices)
            v = random.Next(-1.0f, 1.0f);
        std::vector<Matrix4x4f> pose;
        for (int b = 0; b < kBones; ++b)
            pose.push_back(RandomBone(random));
        // Weights summing to one, some of them zero; indices anywhere in the pose.
        std::vector<uint8_t> skin;
        for (int v = 0; v < kVertices; ++v)
        {
            if (c.bonesPerVertex == 1)
            {
                // With one bone the influence is only the index, the same layout SkinnedOriginX
                // builds.
                const int32_t index = random.NextIndex(kBones);
                skin.insert(skin.end(), reinterpret_cast<const uint8_t*>(&index),
                            reinterpret_cast<const uint8_t*>(&index) + 4);
                continue;
            }
            float w[4] = {};
            int32_t index[4] = {};
            float sum = 0;
            for (int k = 0; k < c.bonesPerVertex; ++k)
            {
                // Every third vertex puts everything on its first bone. That first weight is at
                // least 0.1, so the division below never meets a zero sum: 0.6, 0, 0, 0 becomes 1,
                // 0, 0, 0.
                w[k] = (k > 0 && v % 3 == 0) ? 0.0f : random.Next(0.1f, 1.0f);
                sum += w[k];
                index[k] = random.NextIndex(kBones);
            }
            for (int k = 0; k < c.bonesPerVertex; ++k)
                w[k] /= sum;
            const uint8_t* wb = reinterpret_cast<const uint8_t*>(w);
            const uint8_t* ib = reinterpret_cast<const uint8_t*>(index);
            // Only the entries in use are stored, weights before indices, so a vertex with two
            // bones takes 16 bytes and not 32.
            skin.insert(skin.end(), wb, wb + 4 * c.bonesPerVertex);
            skin.insert(skin.end(), ib, ib + 4 * c.bonesPerVertex);
        }

        GPUSkinPoseBuffer* gpuPose = NewPose();
        ASSERT_NE(nullptr, gpuPose);
        UploadPose(gpuPose, pose);
        // The 30 bones are rounded up to the next multiple of eight.
        ASSERT_EQ(32, gpuPose->GetBoneCount());
        // Shows that ForceMethod took effect; otherwise one method could be compared several times
        // and another not at all.
        EXPECT_EQ(c.method, static_cast<TransformFeedbackSkinPoseBuffer*>(gpuPose)->GetMethod()->m_Kind);
        const VertexStreamSource source = {VertexBuffer(vertices.size() * 4, vertices.data()), uint32_t(stride)};
        GfxBuffer* destination = VertexBuffer(vertices.size() * 4, nullptr);
        m_Device->SkinOnGPU(source, VertexBuffer(skin.size(), skin.data()), gpuPose, destination, kVertices,
                            c.bonesPerVertex, c.channels, true);
        const std::vector<float> gpu = ReadBack(destination);

        std::vector<float> cpu(vertices.size());
        // This record stays with the test, unlike the one in UploadPose, so it is deallocated here
        // once the loops have run.
        SkinMeshInfo* info = SkinMeshInfo::Allocate(kBones, 0);
        info->boneCount = kBones;
        std::memcpy(static_cast<void*>(info->cachedPose), pose.data(), pose.size() * sizeof(Matrix4x4f));
        info->bonesPerVertex = c.bonesPerVertex;
        // The record only points into the test's vectors, which therefore have to stay alive and
        // unresized until SkinMeshCPU returns.
        info->compactSkin = skin.data();
        info->inVertices = reinterpret_cast<const uint8_t*>(vertices.data());
        info->outVertices = reinterpret_cast<uint8_t*>(cpu.data());
        info->inStride = info->outStride = stride;
        info->vertexCount = kVertices;
        info->skinNormals = normals;
        // The offsets are set even when a channel is absent, as the two flags decide whether it is
        // skinned. Tangents appear only together with normals, so 24 fits each case that has them.
        info->normalOffset = 12;
        info->skinTangents = tangents;
        info->tangentOffset = 24;
        SkinMeshCPU(*info);
        SkinMeshInfo::Deallocate(info);

        ASSERT_EQ(cpu.size(), gpu.size());
        int mismatches = 0;
        // Stops after five mismatches, so that a wrong matrix does not print every float. The
        // negated comparison also catches NaN, for which <= is false.
        for (size_t i = 0; i < cpu.size() && mismatches < 5; ++i)
            if (!(std::fabs(cpu[i] - gpu[i]) <= 1e-5f))
            {
                ++mismatches;
                ADD_FAILURE() << "float " << i << " (vertex " << i / size_t(stride / 4) << "): CPU " << cpu[i]
                              << ", GPU " << gpu[i];
            }
    }
}

// Uses translations whose sums are easy to tell apart, so a wrong index, weight or order of
// influences shows up as a wrong x.
TEST_F(TransformFeedbackSkinningTest, BoneIndicesReachTheShaderAsTheBonesTheyName)
{
    // Bone i moves by 10 i along x: a vertex at the origin lands on the mean of its bones.
    std::vector<Matrix4x4f> bones;
    for (int i = 0; i < 8; ++i)
        bones.push_back(Translation(10.0f * float(i), 0, 0));
    struct IndexCase
    {
        std::vector<int32_t> indices;
        float x;
    };
    // Bones 1 and 3 give (10 + 30) / 2 = 20; bones 1, 3, 5 and 7 give (10 + 30 + 50 + 70) / 4 =
    // 40.
    const IndexCase cases[] = {{{3}, 30.0f}, {{1, 3}, 20.0f}, {{1, 3, 5, 7}, 40.0f}};
    for (int method : {int(TFMethod::kUniform), int(TFMethod::kTexture)})
    {
        ForceMethod(method);
        GPUSkinPoseBuffer* pose = NewPose();
        ASSERT_NE(nullptr, pose);
        for (const IndexCase& c : cases)
        {
            // Every skinning follows an upload of its pose (the texture method draws from
            // the next of its textures each time).
            UploadPose(pose, bones);
            EXPECT_NEAR(c.x, SkinnedOriginX(pose, c.indices), 1e-4f)
                << "method " << method << ", " << c.indices.size() << " bones";
        }
    }
}

// Looks into the uniform method's float array to check the rounding of the count, the layout of a
// bone and the range an upload writes.
TEST_F(TransformFeedbackSkinningTest, APoseIsStoredInWholeEightsAndOnlyItsOwnBonesAreWritten)
{
    // With the cap off, creation must return null. The cap goes back on before NewPose, as the
    // rest of the test needs a real pose.
    GetGraphicsCaps().m_HasGPUSkinning = false;
    EXPECT_EQ(nullptr, m_Device->CreateGPUSkinPoseBuffer()) << "the player's caps skin on the CPU";
    GetGraphicsCaps().m_HasGPUSkinning = true;

    GPUSkinPoseBuffer* pose = NewPose();
    ASSERT_NE(nullptr, pose);
    std::vector<Matrix4x4f> bones;
    for (int i = 0; i < 30; ++i)
        bones.push_back(Translation(float(i), 2.0f * float(i), 3.0f));
    UploadPose(pose, bones);
    EXPECT_EQ(32, pose->GetBoneCount());
    // The casts check nothing at run time, so m_Kind is asserted before the first use of m_Data.
    UniformTFMethod* method =
        static_cast<UniformTFMethod*>(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod());
    ASSERT_EQ(int(TFMethod::kUniform), method->m_Kind);
    ASSERT_EQ(size_t(32 * 12), method->m_Data.size());
    // Three rows per bone, each ending in its translation.
    const float* bone29 = &method->m_Data[29 * 12];
    EXPECT_EQ((std::vector<float>{1, 0, 0, 29, 0, 1, 0, 58, 0, 0, 1, 3}), std::vector<float>(bone29, bone29 + 12));

    // Bones 30 and 31 are padding: a second pose of 30 bones leaves them as they are.
    for (size_t i = 30 * 12; i < method->m_Data.size(); ++i)
        method->m_Data[i] = -7.0f;
    // The marker fills floats 360 to 383; any of them changed by this upload would mean it wrote
    // beyond its own 30 bones.
    UploadPose(pose, bones);
    for (size_t i = 30 * 12; i < method->m_Data.size(); ++i)
        ASSERT_EQ(-7.0f, method->m_Data[i]) << i;
    // A count of a new eight changes the count, not the method that still takes it.
    bones.resize(33, Translation(0, 0, 0));
    // 33 bones round up to 40, and the same method object has to survive the growth.
    UploadPose(pose, bones);
    EXPECT_EQ(40, pose->GetBoneCount());
    EXPECT_EQ(method, static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod());
}

// Follows the two pieces of state the device's requests share, the queue and the program cache,
// through a deferred request, a flush, a reuse and a cleanup.
TEST_F(TransformFeedbackSkinningTest, RequestsWaitForTheFlushAndEveryCombinationHasItsOwnProgram)
{
    // The cache is not tied to a pose or a fixture, so programs left by earlier tests are dropped
    // before anything is counted.
    TransformFeedbackSkinning::CleanupTransformFeedbackShaders(*m_Device);
    ASSERT_EQ(0u, TransformFeedbackSkinning::GetCachedProgramCount());
    // 8 and 136 bones: a key that dropped the high bits of the count would give both one program.
    std::vector<Matrix4x4f> small(8, Translation(1, 0, 0)), large;
    // 136 is 128 + 8, so the two counts agree in their low seven bits.
    for (int i = 0; i < 136; ++i)
        large.push_back(Translation(float(i), 0, 0));
    GPUSkinPoseBuffer* smallPose = NewPose();
    GPUSkinPoseBuffer* largePose = NewPose();
    ASSERT_NE(nullptr, largePose);
    UploadPose(smallPose, small);
    UploadPose(largePose, large);

    const float vertex[3] = {0, 0, 0};
    // Bone 100 exists only in the large pose and moves x by 100, so the result also tells which
    // pose was used.
    const int32_t bone = 100;
    const float sentinel[3] = {-5, -5, -5};
    const VertexStreamSource source = {VertexBuffer(12, vertex), 12};
    GfxBuffer* skin = VertexBuffer(4, &bone);
    // Starts at -5, a value the skinning here never produces, so a buffer that was not written can
    // be recognised.
    GfxBuffer* first =
        CreateTestBufferGLES(*m_Device, m_Buffers, 12, kGfxBufferTargetVertex, sentinel, kGfxBufferModeDynamic);
    m_Device->SkinOnGPU(source, skin, largePose, first, 1, 1, kPosition, false);
    EXPECT_EQ(1u, TransformFeedbackSkinning::GetQueuedOperationCount());
    EXPECT_EQ(-5.0f, ReadBack(first)[0]) << "nothing runs before the flush";

    const int32_t boneZero = 0;
    GfxBuffer* second = VertexBuffer(12, nullptr);
    // Flushing this request also runs the one queued before it: the queue is empty afterwards and
    // both destinations hold their results.
    m_Device->SkinOnGPU(source, VertexBuffer(4, &boneZero), smallPose, second, 1, 1, kPosition, true);
    EXPECT_EQ(0u, TransformFeedbackSkinning::GetQueuedOperationCount());
    EXPECT_EQ(2u, TransformFeedbackSkinning::GetCachedProgramCount());
    EXPECT_NEAR(100.0f, ReadBack(first)[0], 1e-4f);
    EXPECT_NEAR(1.0f, ReadBack(second)[0], 1e-4f);

    // The same combination again reuses its program; cleanup drops them all, and they come back.
    m_Device->SkinOnGPU(source, skin, largePose, first, 1, 1, kPosition, true);
    EXPECT_EQ(2u, TransformFeedbackSkinning::GetCachedProgramCount());
    TransformFeedbackSkinning::CleanupTransformFeedbackShaders(*m_Device);
    EXPECT_EQ(0u, TransformFeedbackSkinning::GetCachedProgramCount());
    m_Device->SkinOnGPU(source, skin, largePose, first, 1, 1, kPosition, true);
    // One and not two: only the combination that is asked for is built again.
    EXPECT_EQ(1u, TransformFeedbackSkinning::GetCachedProgramCount());
    EXPECT_NEAR(100.0f, ReadBack(first)[0], 1e-4f);
}

// Checks that a failed build leaves neither a queued operation nor a cached program behind.
TEST_F(TransformFeedbackSkinningTest, ARequestWhoseProgramCannotBeBuiltIsNotQueued)
{
    // Told of room for far more uniforms than the driver has, the pose takes plain uniforms
    // for 4000 bones: a program GL cannot build.
    GetGraphicsCaps().gles.m_MaxVertexUniformComponents = 1 << 20;
    GPUSkinPoseBuffer* pose = NewPose();
    UploadPose(pose, std::vector<Matrix4x4f>(4000, Translation(0, 0, 0)));
    // 4000 bones at 12 floats are 48000 components, well under the claimed 1048576, so plain
    // uniforms are chosen.
    ASSERT_EQ(int(TFMethod::kUniform), static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->m_Kind);
    const float vertex[3] = {0, 0, 0};
    const int32_t bone = 0;
    // Compared with the count before the request, since earlier tests may have left programs in
    // the cache.
    const size_t programs = TransformFeedbackSkinning::GetCachedProgramCount();
    // Not flushed, so the empty queue below means the request was turned away and not that it was
    // run.
    m_Device->SkinOnGPU({VertexBuffer(12, vertex), 12}, VertexBuffer(4, &bone), pose, VertexBuffer(12, nullptr), 1, 1,
                        kPosition, false);
    EXPECT_EQ(0u, TransformFeedbackSkinning::GetQueuedOperationCount());
    EXPECT_EQ(programs, TransformFeedbackSkinning::GetCachedProgramCount());
}

// Follows m_Current over four cycles: an upload leaves it alone and a skinning moves it on, from 2
// back to 0.
TEST_F(TransformFeedbackSkinningTest, TheTextureMethodDrawsFromItsThreeTexturesInTurn)
{
    ForceMethod(TFMethod::kTexture);
    GPUSkinPoseBuffer* pose = NewPose();
    ASSERT_NE(nullptr, pose);
    // The index after each cycle's draw, (cycle + 1) % 3.
    const int expectedNext[] = {1, 2, 0, 1};
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        // Each cycle's pose is its own: a draw from a texture of an earlier cycle shows.
        UploadPose(pose, std::vector<Matrix4x4f>(3, Translation(float(cycle + 1), 0, 0)));
        TextureTFMethod* method =
            static_cast<TextureTFMethod*>(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod());
        ASSERT_EQ(int(TFMethod::kTexture), method->m_Kind);
        EXPECT_EQ(cycle % 3, method->m_Current);
        EXPECT_NEAR(float(cycle + 1), SkinnedOriginX(pose, {2}), 1e-4f) << "cycle " << cycle;
        EXPECT_EQ(expectedNext[cycle], method->m_Current);
        // The texture just drawn from has a height of 8, the pose's 3 bones rounded up to a whole
        // eight.
        EXPECT_EQ(8, method->m_TextureHeights[cycle % 3]);
    }
}

// Compares generated text only, so it needs neither the fixture nor a device.
TEST(TransformFeedbackSkinningShaders, InputsSitAtTheLocationsTheChannelsOrderGives)
{
    struct TextCase
    {
        int bones;
        ShaderChannelMask channels;
        std::vector<std::string> lines;
    };
    // Locations are handed out without gaps. Without normals the bone index moves from 2 to 1, and
    // a single bone has no weights input and a scalar index, so the tangent lands on 2 instead of
    // 4.
    const TextCase cases[] = {
        {4,
         kPosition | kNormal | kTangent,
         {"layout(location=0) in vec3 in_vertex;", "layout(location=1) in vec3 in_normal;",
          "layout(location=2) in vec4 in_boneIndices;", "layout(location=3) in vec4 in_boneWeights;",
          "layout(location=4) in vec4 in_tangent;"}},
        {1,
         kPosition | kTangent,
         {"layout(location=1) in highp float in_boneIndices;", "layout(location=2) in vec4 in_tangent;"}},
    };
    for (const TextCase& c : cases)
    {
        const std::string text = TransformFeedbackSkinning::VertexShaderSource(true, 16, c.bones, c.channels, 0);
        // A position of 0 means the text begins with the directive; GLSL allows only white space
        // and comments before #version.
        EXPECT_EQ(0u, text.find("#version 300 es\n"));
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, text.find(line + "\n")) << line << " in\n" << text;
    }
    const std::string fragment = TransformFeedbackSkinning::FragmentShaderSource(true);
    EXPECT_EQ(0u, fragment.find("#version 300 es\n\nprecision lowp float;\n"));
    // The first argument picks the dialect: true gives the ES header, false the desktop one, which
    // needs the extension for explicit locations.
    EXPECT_EQ(0u, TransformFeedbackSkinning::VertexShaderSource(false, 16, 2, kPosition, 0)
                      .find("#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\n"));
}
} // namespace transform_feedback_skinning_tests

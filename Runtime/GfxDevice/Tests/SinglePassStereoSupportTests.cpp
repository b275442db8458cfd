// Single-pass stereo: the globals buffers' start values, per-eye matrix uploads and
// the draw wrappers' handling of the eye mask, through recording platform hooks.
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace single_pass_stereo_tests
{
// Compares exactly, with no tolerance: a negative zero still counts as zero, and a NaN makes the
// result false.
bool IsZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; i++)
        if (m[i] != 0.0f)
            return false;
    return true;
}

// Scales the three axes and leaves m[15] at 1, so Scale(2) times Scale(3) has 6 as its first
// diagonal element, the number the upload checks look for.
Matrix4x4f Scale(float s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// Keeps what the support uploads into its copy of the per-eye buffer, and the draws.
class RecordingHooks : public ISinglePassStereoImpl
{
public:
    // The x alone tells the eyes apart, because the fixture gives the left viewport x 0 and the
    // right one x 50.
    void SetViewportPlatform(const RectT<int>& rect) override { viewports.push_back(rect.x); }
    void EnableScissorRectsPlatform() override {}
    void SetScissorRectPlatform(const RectT<int>&) override {}
    void UpdateActiveConstantBuffersPlatform(MonoOrStereoscopicEye eye, bool) override { activeEyes.push_back(eye); }
    // Passes the start content on to SetStereoGlobalsBufferPlatform, so perEye already holds it
    // when initialisation returns.
    void InitStereoGlobalsBuffersPlatform(int index, int nameId, size_t size, const void* data) override
    {
        madeBuffers.push_back({index, nameId, int(size)});
        SetStereoGlobalsBufferPlatform(index, data);
    }
    void SetStereoGlobalsBufferPlatform(int index, const void* data) override
    {
        // Index 1 is the per-eye buffer, the counterpart of GetStereoGlobalsCache(1) on the
        // support side; the content sent for index 0 is not kept.
        if (index == 1)
            perEye = *static_cast<const StereoGlobalsConstantBuffer*>(data);
    }
    // The offset counts bytes from the start of StereoGlobalsConstantBuffer, so one matrix is
    // patched in place and the rest of perEye stays. Uploads are counted for both indices.
    void SetStereoConstantPlatform(int index, unsigned offset, const Matrix4x4f& matrix) override
    {
        if (index == 1)
            *reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(&perEye) + offset) = matrix;
        uploads++;
    }
    void SetStereoConstantPlatform(int index, unsigned offset, const Vector4f& vector) override
    {
        if (index == 1)
            *reinterpret_cast<Vector4f*>(reinterpret_cast<uint8_t*>(&perEye) + offset) = vector;
        uploads++;
    }
    // Samples perEye at the moment of the draw, since the support puts the projections back
    // afterwards and a later look could not show that they were zero.
    void DrawBufferRangesPlatform(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                                  VertexDeclaration*, ShaderChannelMask, unsigned long, bool bothEyes) override
    {
        // What the draw sees of the right eye's projections.
        draws.push_back(bothEyes);
        rightProjectionZeroAtDraw.push_back(IsZero(perEye.projection[1]) && IsZero(perEye.viewProjection[1]));
    }
    StereoGlobalsConstantBuffer perEye = {};
    std::vector<int> viewports;
    std::vector<MonoOrStereoscopicEye> activeEyes;
    std::vector<bool> draws;
    std::vector<bool> rightProjectionZeroAtDraw;
    int uploads = 0;
    // Index, name id and size of each buffer made.
    std::vector<std::vector<int>> madeBuffers;
    // Has to run before InitSinglePassStereoSupport, which chooses the eye index buffers by this
    // flag.
    void SetUsesStereoEyeIndices(bool on) { m_StereoEyeIndices = on; }
};

// Keeps the constant buffers uploaded (name id, first word) and the per-eye links.
class LinkRecordingDevice : public NullGfxDevice
{
public:
    // Splits the key into its low half, the name id, and its high half, the size. Just the first
    // four bytes of the data are kept, as raw bits, so the data must be at least that long.
    void UpdateConstantBuffer(CbKey key, const void* data, size_t size) override
    {
        buffers.push_back({int(uint32_t(key)), int(key >> 32), int(size), int(*static_cast<const uint32_t*>(data))});
    }
    void SetStereoConstantBuffers(int left, int right, int main, size_t size) override
    {
        links.push_back({left, right, main, int(size)});
    }
    std::vector<std::vector<int>> buffers, links;
};

// The tests compare name ids instead of strings, which works because initialising the same name
// again gives the same index.
int Name(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id.index;
}

// Reads back a word that LinkRecordingDevice stored as an int; memcpy keeps the bits, where a cast
// would convert the number.
float AsFloat(int bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Members are destroyed in reverse order, so support goes before the device and hooks whose
// addresses it was given.
class SinglePassStereoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        support.InitSinglePassStereoSupport(&hooks, &device);
        for (MonoOrStereoscopicEye eye : {kMonoOrStereoscopicEyeLeft, kMonoOrStereoscopicEyeRight})
        {
            support.SetStereoMatrixCommon(eye, kShaderMatProj, Scale(2.0f));
            support.SetStereoMatrixCommon(eye, kShaderMatView, Scale(3.0f));
        }
        support.SetStereoViewport(kStereoscopicEyeLeft, RectT<int>(0, 0, 50, 50), true);
        support.SetStereoViewport(kStereoscopicEyeRight, RectT<int>(50, 0, 50, 50), true);
    }
    void Draw() { support.DrawBuffersStereo(nullptr, 2, nullptr, 0, nullptr, 0, nullptr, 0, 0); }

    NullGfxDevice device;
    RecordingHooks hooks;
    SinglePassStereoSupportExt support;
};

TEST_F(SinglePassStereoTest, InitialisationGivesTheSharedAndPerEyeScaleOffsets)
{
    SinglePassStereoSupportExt fresh;
    RecordingHooks own;
    fresh.InitSinglePassStereoSupport(&own, &device);
    const StereoGlobalsConstantBuffer& shared = fresh.GetStereoGlobalsCache(0);
    const StereoGlobalsConstantBuffer& perEye = fresh.GetStereoGlobalsCache(1);
    for (int eye = 0; eye < 2; eye++)
    {
        EXPECT_EQ(1.0f, shared.scaleOffset[eye].x);
        EXPECT_EQ(0.0f, shared.scaleOffset[eye].z);
    }
    // Each eye takes half the width: x is scaled by 0.5 and shifted by z, so x = 1 lands at 0.5
    // for the left eye and at 0.5 + 0.5 = 1 for the right.
    EXPECT_EQ(0.5f, perEye.scaleOffset[0].x);
    EXPECT_EQ(1.0f, perEye.scaleOffset[0].y);
    EXPECT_EQ(0.0f, perEye.scaleOffset[0].z);
    EXPECT_EQ(0.5f, perEye.scaleOffset[1].x);
    EXPECT_EQ(0.5f, perEye.scaleOffset[1].z);
    EXPECT_EQ(0.5f, own.perEye.scaleOffset[1].z) << "the buffer's content goes to the platform";
    EXPECT_EQ(kMonoOrStereoscopicEyeMono, fresh.GetActiveMonoOrStereoscopicEye());
}

TEST_F(SinglePassStereoTest, PerEyeMatricesUploadTheirDerivedValuesAndUnknownParametersAreRefused)
{
    const StereoGlobalsConstantBuffer& perEye = support.GetStereoGlobalsCache(1);
    // View 3, projection 2 (device-adjusted, its scale kept): the view-projection scales by 6 in x.
    EXPECT_FLOAT_EQ(6.0f, perEye.viewProjection[1][0]);
    // The view scales by 3, so the inverse derived from it scales by 1/3.
    EXPECT_FLOAT_EQ(1.0f / 3.0f, perEye.invView[0][0]);
    EXPECT_FLOAT_EQ(6.0f, hooks.perEye.viewProjection[1][0]);
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    // The camera position is derived from the matrix's translation with w set to 1, so (1, 2, 3)
    // gives a z of 3.
    support.SetStereoMatrixCommon(kMonoOrStereoscopicEyeRight, BuiltinShaderMatrixParam(5), cameraToWorld);
    EXPECT_EQ(3.0f, hooks.perEye.cameraPosition[1].z);
    EXPECT_EQ(1.0f, hooks.perEye.cameraPosition[1].w);

    // Taken before the refused call, so an equal count afterwards shows that nothing was uploaded.
    const int uploads = hooks.uploads;
    LogCapture log;
    // If the value were accepted, the cached view-projection would show 9; it keeps the 6 derived
    // from view and projection.
    support.SetStereoMatrixCommon(kMonoOrStereoscopicEyeLeft, kShaderMatViewProj, Scale(9.0f));
    EXPECT_TRUE(log.Contains("Invalid param to SetStereoMatrix()"));
    EXPECT_EQ(uploads, hooks.uploads);
    EXPECT_FLOAT_EQ(6.0f, support.GetStereoGlobalsCache(1).viewProjection[0][0]);
}

TEST_F(SinglePassStereoTest, InstancingWithOneEyeZeroesTheOtherEyesProjectionsOnlyDuringTheDraw)
{
    support.SetSinglePassStereo(kSinglePassStereoInstancing);
    // The mask is set ahead of the before, draw and after calls; the checks below compare the
    // values seen inside the draw with those left once the sequence is complete.
    device.SetSinglePassStereoEyeMask(kTargetEyeMaskLeft);
    support.BeforeDrawCallStereo();
    Draw();
    support.AfterDrawCallStereo();
    ASSERT_EQ(1u, hooks.draws.size());
    EXPECT_FALSE(hooks.draws[0]) << "one eye drawn";
    EXPECT_TRUE(hooks.rightProjectionZeroAtDraw[0]);
    EXPECT_FLOAT_EQ(6.0f, hooks.perEye.viewProjection[1][0]) << "restored after the draw";
    EXPECT_FALSE(IsZero(hooks.perEye.projection[1]));

    // Both eyes: nothing is zeroed and the instanced draw covers both.
    device.SetSinglePassStereoEyeMask(kTargetEyeMaskBoth);
    // The records are not cleared in between, so this second draw is found at index 1.
    support.BeforeDrawCallStereo();
    Draw();
    support.AfterDrawCallStereo();
    EXPECT_TRUE(hooks.draws[1]);
    EXPECT_FALSE(hooks.rightProjectionZeroAtDraw[1]);
}

TEST_F(SinglePassStereoTest, SideBySideDrawsOncePerMaskedEyeSwitchingTheViewportBetween)
{
    support.SetSinglePassStereo(kSinglePassStereoSideBySide);
    struct Case
    {
        TargetEyeMask mask;
        size_t draws;
    };
    for (const Case& c : {Case{kTargetEyeMaskBoth, 2}, Case{kTargetEyeMaskLeft, 1}, Case{kTargetEyeMaskRight, 1}})
    {
        support.SetSinglePassStereo(kSinglePassStereoSideBySide); // back to the left eye
        device.SetSinglePassStereoEyeMask(c.mask);
        // Cleared after the mode switch, so that viewports set by the switch itself do not count.
        // With the left eye alone, the draw must then leave no viewport at x 50 as the last one
        // recorded.
        hooks.draws.clear();
        hooks.viewports.clear();
        Draw();
        EXPECT_EQ(c.draws, hooks.draws.size()) << c.mask;
        // The second eye (or the right one alone) draws after its viewport was set.
        EXPECT_EQ(c.mask != kTargetEyeMaskLeft, !hooks.viewports.empty() && hooks.viewports.back() == 50) << c.mask;
    }
    // Without stereo the draw goes out once, although the device still holds the right-eye mask of
    // the last case.
    support.SetSinglePassStereo(kSinglePassStereoNone);
    EXPECT_EQ(kMonoOrStereoscopicEyeMono, support.GetActiveMonoOrStereoscopicEye());
    hooks.draws.clear();
    Draw();
    EXPECT_EQ(1u, hooks.draws.size());
}

TEST_F(SinglePassStereoTest, InitialisationMakesTheGlobalsAndEyeIndexBuffersAndLinksTheirEyeCopies)
{
    const int globals = Name("OrreryStereoGlobals"), globalsPerEye = Name("OrreryStereoGlobals_LeftRight");
    // With false the eyes get separate index buffers; with true one buffer holds the vectors of
    // both.
    for (bool eyeIndices : {false, true})
    {
        SCOPED_TRACE(eyeIndices);
        LinkRecordingDevice linking;
        RecordingHooks own;
        own.SetUsesStereoEyeIndices(eyeIndices);
        SinglePassStereoSupportExt fresh;
        fresh.InitSinglePassStereoSupport(&own, &linking);
        EXPECT_EQ((std::vector<std::vector<int>>{{0, globals, 1088}, {1, globalsPerEye, 1088}}), own.madeBuffers);
        ASSERT_EQ(2u, linking.links.size());
        // Left and right name the same buffer because the per-eye globals hold both eyes' values
        // in arrays; the shared buffer and the size follow.
        EXPECT_EQ((std::vector<int>{globalsPerEye, globalsPerEye, globals, 1088}), linking.links[0]);
        if (!eyeIndices)
        {
            const int mono = Name("OrreryStereoEyeIndex"), left = Name("OrreryEyeIndex_Left"),
                      right = Name("OrreryEyeIndex_Right");
            // Name id, key size, data size and the first word: each eye's own index.
            EXPECT_EQ((std::vector<std::vector<int>>{{mono, 16, 16, 0}, {left, 16, 16, 0}, {right, 16, 16, 1}}),
                      linking.buffers);
            // Here the eye copies are two buffers, so the left and right ids differ, unlike in the
            // globals link.
            EXPECT_EQ((std::vector<int>{left, right, mono, 16}), linking.links[1]);
        }
        else
        {
            const int both = Name("OrreryStereoEyeIndices"), leftRight = Name("OrreryStereoEyeIndices_LeftRight");
            ASSERT_EQ(2u, linking.buffers.size());
            EXPECT_EQ((std::vector<int>{both, 32, 32, 0}), linking.buffers[0]);
            EXPECT_EQ(leftRight, linking.buffers[1][0]);
            EXPECT_EQ(32, linking.buffers[1][1]);
            EXPECT_EQ(0.0f, AsFloat(linking.buffers[1][3])) << "the left eye's vector comes first";
            EXPECT_EQ((std::vector<int>{leftRight, leftRight, both, 32}), linking.links[1]);
        }
    }
    // Without platform hooks nothing is made or linked.
    LinkRecordingDevice bare;
    SinglePassStereoSupportExt unhooked;
    unhooked.InitSinglePassStereoSupport(nullptr, &bare);
    EXPECT_TRUE(bare.buffers.empty());
    EXPECT_TRUE(bare.links.empty());
}
} // namespace single_pass_stereo_tests

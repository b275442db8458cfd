// Single-pass stereo: the globals buffers' start values, per-eye matrix uploads and
// the draw wrappers' handling of the eye mask, through recording platform hooks.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace single_pass_stereo_tests
{
bool IsZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; i++)
        if (m[i] != 0.0f)
            return false;
    return true;
}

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
    void SetViewportPlatform(const RectT<int>& rect) override { viewports.push_back(rect.x); }
    void EnableScissorRectsPlatform(bool) override {}
    void SetScissorRectPlatform(const RectT<int>&) override {}
    void UpdateActiveConstantBuffersPlatform(MonoOrStereoscopicEye eye, bool) override { activeEyes.push_back(eye); }
    void InitStereoGlobalsBuffersPlatform() override {}
    void SetStereoGlobalsBufferPlatform(int index, const void* data) override
    {
        if (index == 1)
            perEye = *static_cast<const StereoGlobalsConstantBuffer*>(data);
    }
    void SetStereoConstantPlatform(int index, int offset, const Matrix4x4f& matrix) override
    {
        if (index == 1)
            *reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(&perEye) + offset) = matrix;
        uploads++;
    }
    void SetStereoConstantPlatform(int index, int offset, const Vector4f& vector) override
    {
        if (index == 1)
            *reinterpret_cast<Vector4f*>(reinterpret_cast<uint8_t*>(&perEye) + offset) = vector;
        uploads++;
    }
    void DrawBufferRangesPlatform(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                                  VertexDeclaration*, ShaderChannelMask, uint32_t, bool bothEyes) override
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
};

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
    EXPECT_FLOAT_EQ(1.0f / 3.0f, perEye.invView[0][0]);
    EXPECT_FLOAT_EQ(6.0f, hooks.perEye.viewProjection[1][0]);
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    support.SetStereoMatrixCommon(kMonoOrStereoscopicEyeRight, BuiltinShaderMatrixParam(5), cameraToWorld);
    EXPECT_EQ(3.0f, hooks.perEye.cameraPosition[1].z);
    EXPECT_EQ(1.0f, hooks.perEye.cameraPosition[1].w);

    const int uploads = hooks.uploads;
    LogCapture log;
    support.SetStereoMatrixCommon(kMonoOrStereoscopicEyeLeft, kShaderMatViewProj, Scale(9.0f));
    EXPECT_TRUE(log.Contains("Invalid param to SetStereoMatrix()"));
    EXPECT_EQ(uploads, hooks.uploads);
    EXPECT_FLOAT_EQ(6.0f, support.GetStereoGlobalsCache(1).viewProjection[0][0]);
}

TEST_F(SinglePassStereoTest, InstancingWithOneEyeZeroesTheOtherEyesProjectionsOnlyDuringTheDraw)
{
    support.SetSinglePassStereo(kSinglePassStereoInstancing);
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
        hooks.draws.clear();
        hooks.viewports.clear();
        Draw();
        EXPECT_EQ(c.draws, hooks.draws.size()) << c.mask;
        // The second eye (or the right one alone) draws after its viewport was set.
        EXPECT_EQ(c.mask != kTargetEyeMaskLeft, !hooks.viewports.empty() && hooks.viewports.back() == 50) << c.mask;
    }
    support.SetSinglePassStereo(kSinglePassStereoNone);
    EXPECT_EQ(kMonoOrStereoscopicEyeMono, support.GetActiveMonoOrStereoscopicEye());
    hooks.draws.clear();
    Draw();
    EXPECT_EQ(1u, hooks.draws.size());
}
} // namespace single_pass_stereo_tests

/*
 * Checks the state a graphics device keeps on the CPU, through a null device: matrices and
 * overrides are set, and the derived matrices, shader parameters and flags are read back.
 * Parameterised cases cover the helpers that fit, flip and classify without a device instance. The
 * last tests compare the viewport with the active colour surface at its mip level, or with the
 * screen when there is none. Each test gets a new device, but the capability flags and the screen
 * manager pointer are global, so whoever changes them must put them back.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

namespace
{
// Elements 12 to 14 hold the translation because the matrix is stored by columns: element 4 *
// column + row. The tests below pick single elements by the same rule.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.GetPtr()[12] = x;
    m.GetPtr()[13] = y;
    m.GetPtr()[14] = z;
    return m;
}

// Compares exactly, without a tolerance, so the tests use it on values that are copied or
// multiplied by the identity.
bool Equal(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.GetPtr()[i] != b.GetPtr()[i])
            return false;
    return true;
}

// The capability flags these tests change, put back afterwards.
class GfxDeviceBaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Reversed = GetGraphicsCaps().m_UsesReversedZBuffer;
        m_GLClip = GetGraphicsCaps().m_UsesOpenGLClipSpace;
    }
    // Runs after a failed test too, so the flags do not leak into the tests that follow.
    void TearDown() override
    {
        GetGraphicsCaps().m_UsesReversedZBuffer = m_Reversed;
        GetGraphicsCaps().m_UsesOpenGLClipSpace = m_GLClip;
    }
    bool m_Reversed = false;
    bool m_GLClip = false;
    NullGfxDevice m_Device;
};

TEST_F(GfxDeviceBaseTest, SetViewMatrixResetsTheWorldMatrix)
{
    // Set first so that the reset shows: if the view left the world matrix alone, the translation
    // by 5 would turn up in both the world and the world-view matrix.
    m_Device.SetWorldMatrix(Translation(5, 0, 0));
    const Matrix4x4f view = Translation(0, 0, -10);
    m_Device.SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(Equal(identity, m_Device.GetWorldMatrix()));
    EXPECT_TRUE(Equal(view, m_Device.GetWorldViewMatrix()));
    // The view moves by -10 in z, so its inverse moves by +10; element 14 is the z translation.
    EXPECT_EQ(10.0f, m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatInvView).GetPtr()[14]);
    EXPECT_EQ(kBuiltinMatrixViewDirty, m_Device.GetBuiltinMatrixDirty() & kBuiltinMatrixViewDirty);
}

TEST_F(GfxDeviceBaseTest, ProjectionLeavesViewProjectionStaleUntilUpdated)
{
    // With OpenGL clip space and normal depth the device projection equals the one passed in, so
    // the scale of 2 can be looked for directly in the view-projection matrix.
    GetGraphicsCaps().m_UsesOpenGLClipSpace = true;
    GetGraphicsCaps().m_UsesReversedZBuffer = false;
    m_Device.SetViewMatrix(Translation(0, 0, 0));
    // A copy, not a reference, so it still holds the old product after the projection has changed.
    // Code that sets a projection has to call UpdateViewProjectionMatrix() before it relies on the
    // product.
    const Matrix4x4f before = m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.GetPtr()[0] = 2.0f;
    m_Device.SetProjectionMatrix(projection);
    EXPECT_TRUE(Equal(before, m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj)));
    m_Device.UpdateViewProjectionMatrix();
    EXPECT_EQ(2.0f, m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).GetPtr()[0]);
    EXPECT_TRUE(Equal(projection, m_Device.GetProjectionMatrix()));
}

TEST_F(GfxDeviceBaseTest, DeviceProjectionFollowsTheClipSpace)
{
    // By columns, elements 10 and 14 are the depth row's z and w terms, and element 11 is the z
    // term of the row that gives w.
    Matrix4x4f m;
    float* p = m.GetPtr();
    // Row 2 (0, 0, -1, -0.2), row 3 (0, 0, -1, 0).
    p[10] = -1.0f;
    p[14] = -0.2f;
    p[11] = -1.0f;
    p[5] = 1.0f;
    GetGraphicsCaps().m_UsesReversedZBuffer = false;
    Matrix4x4f gl = m;
    m_Device.CalculateDeviceProjectionMatrix(gl, true, true);
    EXPECT_TRUE(Equal(m, gl)); // OpenGL clip space without reversed depth: unchanged, no flip

    // A depth range of 0 to 1 takes half of row 2 plus half of row 3: 0.5 * -1 + 0.5 * -1 = -1 for
    // element 10, and 0.5 * -0.2 + 0.5 * 0 = -0.1 for element 14.
    Matrix4x4f zeroToOne = m;
    m_Device.CalculateDeviceProjectionMatrix(zeroToOne, false, false);
    EXPECT_FLOAT_EQ(-1.0f, zeroToOne.GetPtr()[10]);
    EXPECT_FLOAT_EQ(-0.1f, zeroToOne.GetPtr()[14]);

    // The last argument asks for the vertical flip, which negates the y scale. The same argument
    // had no effect in OpenGL clip space above.
    Matrix4x4f flipped = m;
    m_Device.CalculateDeviceProjectionMatrix(flipped, false, true);
    EXPECT_FLOAT_EQ(-1.0f, flipped.GetPtr()[5]);

    // Reversed depth in OpenGL clip space negates the depth row, so element 10 goes from -1 to 1.
    // With a range of 0 to 1, half of row 2 is subtracted from half of row 3 instead of added.
    GetGraphicsCaps().m_UsesReversedZBuffer = true;
    Matrix4x4f reversedGL = m;
    m_Device.CalculateDeviceProjectionMatrix(reversedGL, true, false);
    EXPECT_FLOAT_EQ(1.0f, reversedGL.GetPtr()[10]);
    Matrix4x4f reversed = m;
    m_Device.CalculateDeviceProjectionMatrix(reversed, false, false);
    EXPECT_FLOAT_EQ(0.5f - 0.5f, reversed.GetPtr()[10]); // -0.5 * -1 + 0.5 * -1
}

TEST_F(GfxDeviceBaseTest, InvertingTheProjectionTwiceNegatesOnce)
{
    GetGraphicsCaps().m_UsesOpenGLClipSpace = true;
    GetGraphicsCaps().m_UsesReversedZBuffer = false;
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.GetPtr()[13] = 0.25f;
    projection.GetPtr()[1] = 0.5f;
    m_Device.SetProjectionMatrix(projection);
    // Called twice on purpose: the flag states what is wanted and is not a toggle. A second
    // negation would bring element 5 back to 1.
    m_Device.SetInvertProjectionMatrix(true);
    m_Device.SetInvertProjectionMatrix(true);
    // Held by reference, so the checks after the flag is cleared see the updated matrix and not a
    // copy from this point.
    const Matrix4x4f& device = m_Device.GetDeviceProjectionMatrix();
    EXPECT_EQ(-1.0f, device.GetPtr()[5]);
    EXPECT_EQ(-0.25f, device.GetPtr()[13]);
    EXPECT_EQ(0.5f, device.GetPtr()[1]); // elements 1 and 9 stay
    EXPECT_EQ(-1.0f, m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);
    m_Device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(1.0f, device.GetPtr()[5]);
    EXPECT_EQ(0.25f, device.GetPtr()[13]);
}

TEST_F(GfxDeviceBaseTest, MonoTransformsAreCopiedToBothEyesWhenAsked)
{
    const Matrix4x4f view = Translation(1, 2, 3);
    // Has to be on before the view is set, because the test expects SetViewMatrix itself to fill
    // in both eyes.
    m_Device.SetCopyMonoTransformsToStereo(true);
    m_Device.SetViewMatrix(view);
    Matrix4x4f left;
    Matrix4x4f right;
    m_Device.GetStereoMatrix(kMonoOrStereoscopicEyeLeft, kShaderMatView, left);
    m_Device.GetStereoMatrix(kMonoOrStereoscopicEyeRight, kShaderMatView, right);
    EXPECT_TRUE(Equal(view, left));
    EXPECT_TRUE(Equal(view, right));
}

TEST_F(GfxDeviceBaseTest, InvalidateStateClearsTheUserOverrides)
{
    m_Device.SetUserBackfaceMode(true);
    m_Device.SetForceCullMode(kCullFront);
    // Clears the changed flag that the two setters may have left, so the last check proves that
    // InvalidateState raised it.
    m_Device.ClearStateChanged();
    m_Device.InvalidateState();
    EXPECT_FALSE(m_Device.GetUserBackfaceMode());
    EXPECT_EQ(kCullUnknown, m_Device.GetForcedCullMode());
    EXPECT_TRUE(m_Device.IsStateChanged());
}

TEST_F(GfxDeviceBaseTest, ContextDataMovesTheTransformState)
{
    NullGfxDevice other;
    other.SetWorldMatrix(Translation(7, 0, 0));
    other.SetGlobalDepthBias(1.5f, 2.5f);
    other.SetSinglePassStereoEyeMask(kTargetEyeMaskLeft);
    // Brings over more than matrices: the depth bias and the eye mask come along too. All were
    // given values on the other device that show whether the copy happened.
    m_Device.CopyContextDataFrom(&other);
    EXPECT_TRUE(Equal(Translation(7, 0, 0), m_Device.GetWorldMatrix()));
    float bias;
    float slope;
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(2.5f, slope);
    EXPECT_EQ(kTargetEyeMaskLeft, m_Device.GetSinglePassStereoEyeMask());
}

TEST_F(GfxDeviceBaseTest, DrawCallsPerEyeInSideBySideStereo)
{
    // Without single-pass stereo the call goes through even though the eye is not in the mask. The
    // same arguments are refused once side-by-side stereo is on.
    EXPECT_TRUE(m_Device.ShouldIssueDrawCall(kMonoOrStereoscopicEyeRight, kTargetEyeMaskLeft, 0));
    m_Device.SetSinglePassStereo(kSinglePassStereoSideBySide);
    EXPECT_FALSE(m_Device.ShouldIssueDrawCall(kMonoOrStereoscopicEyeRight, kTargetEyeMaskLeft, 0));
    EXPECT_TRUE(m_Device.ShouldIssueDrawCall(kMonoOrStereoscopicEyeRight, kTargetEyeMaskLeft, 1));
    EXPECT_TRUE(m_Device.ShouldIssueDrawCall(kMonoOrStereoscopicEyeLeft, kTargetEyeMaskLeft, 0));
    EXPECT_FALSE(m_Device.ShouldIssueDrawCall(kMonoOrStereoscopicEyeMono, kTargetEyeMaskLeft, 0));
}

struct DrawRectCase
{
    int srcWidth, srcHeight, dstWidth, dstHeight;
    RectT<int> expected;
};

class GetDrawRectTest : public testing::TestWithParam<DrawRectCase>
{
};

// The source is scaled to the largest size that fits and the rest is split evenly. 16 by 9 in 100
// by 100 gives a height of 100 * 9 / 16 = 56, rounded down, and a y of (100 - 56) / 2 = 22.
TEST_P(GetDrawRectTest, FitsTheSourceAspectCentred)
{
    const DrawRectCase& c = GetParam();
    const RectT<int> r = GfxDevice::GetDrawRect(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
    EXPECT_EQ(c.expected.x, r.x);
    EXPECT_EQ(c.expected.y, r.y);
    EXPECT_EQ(c.expected.width, r.width);
    EXPECT_EQ(c.expected.height, r.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetDrawRectTest,
                         testing::Values(DrawRectCase{16, 9, 100, 100, {0, 22, 100, 56}},
                                         DrawRectCase{9, 16, 100, 100, {22, 0, 56, 100}},
                                         DrawRectCase{100, 100, 100, 100, {0, 0, 100, 100}},
                                         DrawRectCase{0, 10, 100, 50, {50, 0, 0, 50}},
                                         DrawRectCase{10, 0, 100, 50, {0, 25, 100, 0}}, // zero divisor gives 0
                                         DrawRectCase{4, 3, 1920, 1080, {240, 0, 1440, 1080}}));

struct FlipCase
{
    uint8_t backBuffer;
    SurfaceCreateFlags flags;
    RectT<int> rect;
    RectT<int> expected;
};

class FlipRectTest : public testing::TestWithParam<FlipCase>
{
};

// A back buffer, or a surface with flag 0x8000, is mirrored as y = height - (y + rect height): 100
// - (10 + 20) = 70. Other surfaces leave the rectangle as it is.
TEST_P(FlipRectTest, MirrorsOnlyFlippedSurfaces)
{
    const FlipCase& c = GetParam();
    RenderSurfaceBase surface = {};
    surface.height = 100;
    surface.backBuffer = c.backBuffer;
    surface.flags = c.flags;
    RectT<int> rect = c.rect;
    GfxDevice::FlipRectForSurface(&surface, rect);
    EXPECT_EQ(c.expected.y, rect.y);
    EXPECT_EQ(c.expected.height, rect.height);
    EXPECT_EQ(c.expected.x, rect.x);
}

// A rectangle past the edge mirrors to a negative y. For y 90 and height 20 that is -10, so y
// becomes 0 and the height loses 10. With y 120 nothing is left, and the height stops at 0 instead
// of going negative.
INSTANTIATE_TEST_SUITE_P(Cases, FlipRectTest,
                         testing::Values(FlipCase{1, 0, {0, 10, 50, 20}, {0, 70, 50, 20}},
                                         FlipCase{0, 0x8000, {0, 10, 50, 20}, {0, 70, 50, 20}},
                                         FlipCase{0, 0, {0, 10, 50, 20}, {0, 10, 50, 20}},
                                         FlipCase{1, 0, {0, 90, 50, 20}, {0, 0, 50, 10}}, // clamped at 0
                                         FlipCase{1, 0, {0, 120, 5, 5}, {0, 0, 0, 0}}));

struct LevelCase
{
    uint32_t requirements;
    int level;
    int model;
};

class ShaderLevelTest : public testing::TestWithParam<LevelCase>
{
};

TEST_P(ShaderLevelTest, RequirementsGiveALevel)
{
    EXPECT_EQ(GetParam().level, GetApproximateShaderTargetLevelFromRequirementsMask(GetParam().requirements));
    EXPECT_EQ(GetParam().model, GetShaderModelNumericValueFromRequirementsMask(GetParam().requirements));
}

// The levels pair with models, 0 with 20, 1 with 25 and so on up to 7 with 50. An empty mask gives
// level 2 and not the lowest; mask 0x1 alone gives level 0. One high bit can decide: adding
// 0x40000 to 0x1 raises it to level 7.
INSTANTIATE_TEST_SUITE_P(Cases, ShaderLevelTest,
                         testing::Values(LevelCase{0x1, 0, 20}, LevelCase{0x0, 2, 30}, LevelCase{0xFF7, 3, 35},
                                         LevelCase{0x1FF7 | 0x4000, 5, 45}, LevelCase{0x21, 1, 25},
                                         LevelCase{0x1FF7, 4, 40}, LevelCase{0x3DFF7, 7, 50}, LevelCase{0x24000, 7, 50},
                                         LevelCase{0x1 | 0x40000, 7, 50}, LevelCase{0x1 | 0x10, 2, 30}));

TEST_F(GfxDeviceBaseTest, ViewportFullscreenOnAMipLevel)
{
    RenderSurfaceHandle color =
        m_Device.CreateRenderColorSurface(TextureID(), 256, 128, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    // Mip 2 of a 256 by 128 surface is 64 by 32, and that is the size a full viewport has to
    // match. The size of the top level no longer counts as fullscreen.
    setup.mipLevel = 2;
    m_Device.SetRenderTargets(setup);
    m_Device.SetViewport(RectT<int>(0, 0, 64, 32));
    EXPECT_TRUE(m_Device.IsViewportFullscreen());
    m_Device.SetViewport(RectT<int>(0, 0, 256, 128));
    EXPECT_FALSE(m_Device.IsViewportFullscreen());
    m_Device.DestroyRenderSurface(color);
}

class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
};

// Tests and batch runs have no back-buffer record: the screen is the target.
TEST_F(GfxDeviceBaseTest, ViewportFullscreenWithoutASurfaceRecordComparesWithTheScreen)
{
    // The comparison with the screen applies when no colour surface is active, so the test stops
    // here if there is one.
    ASSERT_EQ(nullptr, m_Device.GetActiveRenderColorSurface(0).object);
    FixedScreen screen;
    // The global pointer is about to refer to an object on this stack frame, so the old one must
    // be back before the test returns. The checks in between are EXPECTs, which do not leave the
    // function early.
    ScreenManager* previous = GetScreenManagerPtr();
    SetScreenManagerPtr(&screen);
    m_Device.SetViewport(RectT<int>(0, 0, 320, 240));
    EXPECT_TRUE(m_Device.IsViewportFullscreen());
    m_Device.SetViewport(RectT<int>(0, 0, 160, 240));
    EXPECT_FALSE(m_Device.IsViewportFullscreen());
    // The size matches the screen but the origin does not, so the position counts as well.
    m_Device.SetViewport(RectT<int>(10, 0, 320, 240));
    EXPECT_FALSE(m_Device.IsViewportFullscreen());
    SetScreenManagerPtr(previous);
}
} // namespace

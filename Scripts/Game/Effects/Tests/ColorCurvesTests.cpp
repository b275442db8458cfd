// The colour-correction curves through the camera's filter callback: the
// identity curves baked into their rows, a changed curve rebaked and clamped,
// the simple, depth and selective paths with their temporaries and the
// camera's depth request.
#include <gtest/gtest.h>

#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Game/Effects/ColorCorrectionCurves.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace color_curves_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;

// Runs the curves effect on a small source and destination and judges it by what it leaves behind:
// the recorded graphics calls, the texels of the baked curve textures and the values set on its
// materials. MakeCurves puts an effect with its three shaders on a camera, and RunFilter then
// plays one frame through it. Curve builds replacement curves, and Row reads one baked curve back.
// Both makers enter their curves in m_Curves, which TearDown works through before the base fixture
// goes down.
class ColorCurvesTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first because the textures below are made through it.
        EffectFixture::SetUp();
        m_Source = MakeTexture(320, 200, "source");
        m_Destination = MakeTexture(320, 200, "destination");
    }
    void TearDown() override
    {
        // The collector may keep the curves: their engine halves go now.
        for (oe::AnimationCurve* curve : m_Curves)
            oe::AnimationCurve::Finalize(curve);
        // The base teardown runs last, so the curves are finalized while the fixture still stands.
        EffectFixture::TearDown();
    }
    oe::ColorCorrectionCurves* MakeCurves(Camera& camera, bool withShaders = true)
    {
        auto* curves = AddEffect<oe::ColorCorrectionCurves>(camera.GetGameObject());
        // The curves are noted now, while the effect still holds the ones it started with. A test
        // that later puts another curve or null into a field would otherwise leave the old one out
        // of TearDown's reach.
        for (oe::AnimationCurve* curve : {curves->redCurve, curves->greenCurve, curves->blueCurve, curves->depthCurve,
                                          curves->depthRedCurve, curves->depthGreenCurve, curves->depthBlueCurve})
            m_Curves.push_back(curve);
        if (withShaders)
        {
            curves->simpleShader = Managed<oe::Shader>(LoadShader("ColorCorrectionCurvesSimple.shader"));
            curves->depthShader = Managed<oe::Shader>(LoadShader("ColorCorrectionCurvesDepth.shader"));
            curves->selectiveShader = Managed<oe::Shader>(LoadShader("ColorCorrectionSelective.shader"));
        }
        return curves;
    }
    // Copies the keys into a managed array, which is what New takes, and registers the curve for
    // TearDown, so a caller never finalizes it itself.
    oe::AnimationCurve* Curve(std::initializer_list<oe::Keyframe> list)
    {
        corvid::ArrayOf<oe::Keyframe>* keys = corvid::NewArray<oe::Keyframe>(list.size());
        size_t i = 0;
        for (const oe::Keyframe& key : list)
            (*keys)[i++] = key;
        m_Curves.push_back(oe::AnimationCurve::New(keys));
        return m_Curves.back();
    }
    // The red values of row y.
    static std::vector<float> Row(oe::Texture2D* texture, int y)
    {
        // The texels lie row after row, 256 to a row, so row 1 begins at index 256. In the RGB
        // texture row 0 is the red curve and row 1 the green one.
        auto* texels = reinterpret_cast<corvid::ArrayOf<oe::Color>*>(texture->GetPixelsAll());
        std::vector<float> row;
        for (int x = 0; x < 256; ++x)
            row.push_back((*texels)[uintptr_t(y * 256 + x)].r);
        return row;
    }
    RenderTexture* m_Source = nullptr;
    RenderTexture* m_Destination = nullptr;
    // MakeCurves adds seven entries and Curve one per call. TearDown calls Finalize once for each
    // entry.
    std::vector<oe::AnimationCurve*> m_Curves;
};

// Nothing asks for a bake here, so the textures checked below can only come from the first frame
// itself.
TEST_F(ColorCurvesTest, TheIdentityCurvesAreBakedIntoRisingRowsOnTheFirstFrame)
{
    oe::ColorCorrectionCurves* curves = MakeCurves(MakeCamera("Main", Vector3f()));
    ASSERT_NE(nullptr, curves->redCurve);
    EXPECT_EQ(2, curves->depthBlueCurve->get_length());
    // Separate objects are needed, or changing the red curve would change the green one with it.
    EXPECT_NE(curves->redCurve, curves->greenCurve);
    RunFilter(curves, m_Source, m_Destination);
    // No selective correction: one draw straight into the destination.
    EXPECT_EQ(std::vector<std::string>{"blit source>destination pass -1"}, Calls());
    // The first frame lowers the flag, which is why later frames leave the textures alone until
    // something asks for a rebake.
    EXPECT_FALSE(curves->texturesDirty);
    struct Texture
    {
        oe::Texture2D* texture;
        // The RGB textures are four rows high but only three rows carry a curve, so rows and not
        // height bounds the loop over y.
        int height, rows;
    } textures[] = {
        {curves->rgbCurveTexture, 4, 3}, {curves->rgbDepthCurveTexture, 4, 3}, {curves->depthCurveTexture, 1, 1}};
    for (const Texture& t : textures)
    {
        ASSERT_NE(nullptr, t.texture);
        EXPECT_EQ(256, t.texture->get_width());
        EXPECT_EQ(t.height, t.texture->get_height());
        // Clamping keeps a lookup at 1 on the last texel. With a repeating texture, filtering
        // there could blend in texel 0 from the other end of the curve.
        EXPECT_EQ(int32_t(oe::TextureWrapMode::Clamp), t.texture->get_wrapMode());
        for (int y = 0; y < t.rows; ++y)
        {
            SCOPED_TRACE("row " + std::to_string(y));
            const std::vector<float> row = Row(t.texture, y);
            // The tolerance is one step of an 8-bit channel, about 0.004.
            EXPECT_NEAR(0.0f, row[0], 1.0f / 255.0f);
            EXPECT_NEAR(1.0f, row[255], 1.0f / 255.0f);
            // Zero slopes at both keys: slow at the ends, steep in the middle.
            EXPECT_LT(row[32], 32.0f / 255.0f);
            // Between keys at 0 and 1 with zero slopes the curve is 3t² - 2t³. Texel 32 (t about
            // 0.125) gives about 0.043, texel 224 (t about 0.878) about 0.959 and texel 128 about
            // 0.503.
            EXPECT_GT(row[224], 224.0f / 255.0f);
            EXPECT_NEAR(0.5f, row[128], 0.02f);
            // Equal neighbours are allowed because the flat ends can round to the same value. The
            // assertion stops at the first falling texel instead of reporting the rest of the row.
            for (int x = 1; x < 256; ++x)
                ASSERT_GE(row[size_t(x)], row[size_t(x) - 1]) << "x " << x;
        }
    }
    // The material must hold the very texture the effect baked into, so a rebake has to reach what
    // is drawn.
    EXPECT_EQ(curves->rgbCurveTexture, curves->simpleMaterial->GetTexture(corvid::NewString("_RgbTex")));
}

// Assigning a curve does not mark the textures dirty. The old bake stays through a whole frame and
// changes only when UpdateTextures is called.
TEST_F(ColorCurvesTest, AChangedCurveIsRebakedClampedWhenAskedFor)
{
    oe::ColorCorrectionCurves* curves = MakeCurves(MakeCamera("Main", Vector3f()));
    RunFilter(curves, m_Source, m_Destination);
    // The new red curve falls from 1 to 0, so the first texel of row 0 tells the bakes apart: 0
    // for the old one, 1 for the new one.
    curves->redCurve = Curve({oe::Keyframe(0.0f, 1.0f), oe::Keyframe(1.0f, 0.0f)});
    // Both ends lie outside the range a texel should hold, one below 0 and one above 1, to
    // exercise the clamp on either side.
    curves->depthCurve = Curve({oe::Keyframe(0.0f, -1.0f), oe::Keyframe(1.0f, 3.0f)});
    // Not dirty: the next frame keeps the old bake.
    RunFilter(curves, m_Source, m_Destination);
    EXPECT_NEAR(0.0f, Row(curves->rgbCurveTexture, 0)[0], 1.0f / 255.0f);
    // This bakes at once: the texels are read back without another frame in between.
    curves->UpdateTextures();
    const std::vector<float> red = Row(curves->rgbCurveTexture, 0);
    EXPECT_NEAR(1.0f, red[0], 1.0f / 255.0f);
    EXPECT_NEAR(0.0f, red[255], 1.0f / 255.0f);
    // Row 1 is the untouched green curve. It still starts at 0, so the new red values stayed in
    // their own row.
    EXPECT_NEAR(0.0f, Row(curves->rgbCurveTexture, 1)[0], 1.0f / 255.0f);
    const std::vector<float> depth = Row(curves->depthCurveTexture, 0);
    // Exact comparison works because clamping turns -1 into 0 and 3 into 1.
    EXPECT_EQ(0.0f, depth[0]);
    EXPECT_EQ(1.0f, depth[255]);
    // Without one of the colour curves nothing is baked.
    curves->greenCurve = nullptr;
    // This rising curve would put 0 into the first texel if it were baked. The 1 expected below is
    // left over from the falling curve, which shows that the missing green curve stopped the red
    // row too.
    curves->redCurve = Curve({oe::Keyframe(0.0f, 0.0f), oe::Keyframe(1.0f, 1.0f)});
    curves->UpdateTextures();
    EXPECT_NEAR(1.0f, Row(curves->rgbCurveTexture, 0)[0], 1.0f / 255.0f);
}

// Depth correction decides which material draws, while selective correction adds a temporary and a
// second blit. The four cases cross the two switches.
TEST_F(ColorCurvesTest, DepthAndSelectivePathsDrawThroughTheirMaterials)
{
    struct Case
    {
        bool depthCorrection, selective;
        // Mode 1 asks for the camera's depth even with depth correction off, as the first case
        // shows. With mode 0 only depth correction asks for it.
        int mode;
        std::vector<std::string> calls;
        bool depthAsked;
    } cases[] = {
        {false, false, 1, {"blit source>destination pass -1"}, true},
        {true, false, 0, {"blit source>destination pass -1"}, true},
        {false,
         true,
         0,
         {"take T1 320x200 format 7", "blit source>T1 pass -1", "blit T1>destination pass -1", "release T1"},
         false},
        {true,
         true,
         0,
         {"take T1 320x200 format 7", "blit source>T1 pass -1", "blit T1>destination pass -1", "release T1"},
         true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        // Each case has its own camera, so a depth request left by one case cannot satisfy the
        // check of the next.
        Camera& camera = MakeCamera(("Camera" + std::to_string(index++)).c_str(), Vector3f());
        oe::ColorCorrectionCurves* curves = MakeCurves(camera);
        curves->depthCorrection = c.depthCorrection;
        curves->selectiveCorrection = c.selective;
        curves->correctionMode = c.mode;
        curves->saturationAmount = 0.25f;
        curves->keyColor = oe::Color(1.0f, 0.0f, 0.0f, 1.0f);
        curves->replacementColor = oe::Color(0.0f, 0.0f, 1.0f, 1.0f);
        // The record still holds the previous case's calls, and the comparison below is with the
        // whole list.
        ClearCalls();
        RunFilter(curves, m_Source, m_Destination);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        EXPECT_EQ(c.depthAsked ? 1u : 0u, camera.GetDepthTextureMode() & 1u);
        // Only the material that drew is checked. Selective correction has no say in the choice:
        // its first blit uses the same material as the plain path.
        oe::Material* drawn = c.depthCorrection ? curves->depthMaterial : curves->simpleMaterial;
        EXPECT_FLOAT_EQ(0.25f, drawn->GetFloat(corvid::NewString("_Saturation")));
        EXPECT_EQ(curves->rgbCurveTexture, drawn->GetTexture(corvid::NewString("_RgbTex")));
        if (c.depthCorrection)
        {
            EXPECT_EQ(curves->depthCurveTexture, drawn->GetTexture(corvid::NewString("_ZCurve")));
            EXPECT_EQ(curves->rgbDepthCurveTexture, drawn->GetTexture(corvid::NewString("_RgbDepthTex")));
        }
        if (c.selective)
        {
            // Red must arrive as the key's x and blue as the target's z. Were the two colours
            // swapped, both components would be 0.
            const oe::Vector4 target = curves->selectiveMaterial->GetVector(corvid::NewString("_TargetColor"));
            EXPECT_FLOAT_EQ(1.0f, target.z);
            EXPECT_FLOAT_EQ(1.0f, curves->selectiveMaterial->GetVector(corvid::NewString("_KeyColor")).x);
        }
    }
}

// The selective shader is required even though this test never turns selective correction on.
// Missing it turns the whole effect off after the copy.
TEST_F(ColorCurvesTest, WithoutItsSelectiveShaderTheFrameIsCopied)
{
    oe::ColorCorrectionCurves* curves = MakeCurves(MakeCamera("Main", Vector3f()));
    curves->selectiveShader = nullptr;
    RunFilter(curves, m_Source, m_Destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(curves)->GetEnabled());
}
} // namespace color_curves_tests

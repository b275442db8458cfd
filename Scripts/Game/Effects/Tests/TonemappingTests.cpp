// Tonemapping through the camera's filter callback, against the record of
// script graphics calls: the fixed operators' single blit, the baked user
// curve, the adaptive luminance chain with its kept state, and the settings
// corrected in place.
#include <gtest/gtest.h>

#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Game/Effects/Tonemapping.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace tonemapping_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;

// Fixture with a fixed source and destination, a builder for the effect, and a generator that
// writes out the calls expected of an adaptive frame. The tests run the effect over one or more
// frames and compare the record, the material's values and the fields the effect corrects or
// keeps, chiefly the adapted luminance state that lives from one frame to the next.
class TonemappingTest : public EffectFixture
{
protected:
    // Sets both formats for every test, since individual tests change them in the shared device
    // caps. With 2 supported and 13 not, the adaptive tests expect format 2 unless they turn 13 on
    // themselves.
    void SetUp() override
    {
        EffectFixture::SetUp();
        GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = true;
        GetGraphicsCaps().m_SupportsRenderTextureFormat[13] = false;
        m_Source = MakeTexture(320, 200, "source");
        m_Destination = MakeTexture(320, 200, "destination");
    }
    // Passing false leaves the shader field null, for the test of an effect that lacks its shader.
    oe::Tonemapping* MakeTonemapping(const char* camera, bool withShader = true)
    {
        auto* tonemap = AddEffect<oe::Tonemapping>(MakeCamera(camera, Vector3f()).GetGameObject());
        if (withShader)
            tonemap->tonemapper = Managed<oe::Shader>(LoadShader("Tonemapper.shader"));
        return tonemap;
    }
    // Needs the material to exist: call it after a filter run and before OnDisable, which clears
    // the pointer.
    static float Float(oe::Tonemapping* tonemap, const char* name)
    {
        return tonemap->tonemapMaterial->GetFloat(corvid::NewString(name));
    }
    // The record of an adaptive frame over a chain of the given sides.
    static std::vector<std::string> AdaptiveFrame(int size, int format, const char* chainStep, int adaptPass,
                                                  const std::string& finalStep)
    {
        const std::string formatText = " format " + std::to_string(format);
        std::vector<std::string> calls = {"take T1 " + std::to_string(size) + "x" + std::to_string(size) + formatText,
                                          "copy source>T1"};
        // Counts the chain textures. T1 is the luminance copy, so the chain starts at T2 and its
        // last texture is T(count + 1). A size of 64 gives sides 32, 16, 8, 4, 2 and 1: six
        // textures, T2 to T7. The size must be at least 2, or the chain would be empty and the
        // calls below would name textures that were not taken.
        int count = 0;
        for (int side = size / 2; side >= 1; side /= 2)
            calls.push_back("take T" + std::to_string(++count + 1) + " " + std::to_string(side) + "x" +
                            std::to_string(side) + formatText);
        // The first step down from the copy is pass 1 for every adaptive type. The types differ in
        // the steps after it.
        calls.push_back("blit T1>T2 pass 1");
        // The first letter of chainStep decides the form: 'c' expects plain copies without a pass,
        // and anything else expects blits with pass 9. With a count of 1 the loop adds nothing.
        for (int i = 2; i <= count; ++i)
            calls.push_back(std::string(chainStep[0] == 'c' ? "copy T" : "blit T") + std::to_string(i) + ">T" +
                            std::to_string(i + 1) + (chainStep[0] == 'c' ? "" : " pass 9"));
        const std::string last = "T" + std::to_string(count + 1);
        // The kept state is not a temporary and shows no name in the record, so this entry ends in
        // a space and the blit after it has a blank target.
        calls.push_back("restore ");
        // The smallest chain texture is blended into the state. Pass 3 is expected when the state
        // has just been created and pass 2 when it already exists.
        calls.push_back("blit " + last + "> pass " + std::to_string(adaptPass));
        calls.push_back(finalStep);
        // The chain goes back first, in the order it was taken, and the full luminance copy last.
        for (int i = 2; i <= count + 1; ++i)
            calls.push_back("release T" + std::to_string(i));
        calls.push_back("release T1");
        return calls;
    }
    RenderTexture* m_Source = nullptr;
    RenderTexture* m_Destination = nullptr;
};

// One component runs through all the rows, so each frame must use the type and exposure as they
// are at that moment.
TEST_F(TonemappingTest, FixedOperatorsBlitOnceWithTheirPassAndExposure)
{
    // Type 4 passes half the exposure, so 3.0 arrives as 1.5, and the minimum of 0.001 arrives as
    // 0.0005. The minimum is applied before the halving. Negative exposures are raised to it as
    // well.
    struct Case
    {
        int type, pass;
        float exposure, passed;
    } cases[] = {{0, 6, 1.5f, 1.5f},
                 {2, 5, 2.0f, 2.0f},
                 {3, 8, 1.5f, 1.5f},
                 {4, 7, 3.0f, 1.5f},
                 // Exposure 0 is stored as 0.001 before use.
                 {3, 8, 0.0f, 0.001f},
                 {4, 7, 0.0f, 0.0005f},
                 {0, 6, -2.0f, 0.001f}};
    oe::Tonemapping* tonemap = MakeTonemapping("Main");
    for (const Case& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type) + " exposure " + std::to_string(c.exposure));
        tonemap->type = c.type;
        tonemap->exposureAdjustment = c.exposure;
        ClearCalls();
        RunFilter(tonemap, m_Source, m_Destination);
        EXPECT_EQ(std::vector<std::string>{"blit source>destination pass " + std::to_string(c.pass)}, Calls());
        EXPECT_FLOAT_EQ(c.passed, Float(tonemap, "_ExposureAdjustment"));
        // The raised value is written back to the field, while the halving for type 4 affects just
        // the material.
        EXPECT_FLOAT_EQ(std::max(c.exposure, 0.001f), tonemap->exposureAdjustment);
    }
    // None of the fixed operators may create the adaptive state or the curve texture, which belong
    // to the other types.
    EXPECT_EQ(nullptr, tonemap->rt);
    EXPECT_EQ(nullptr, tonemap->curveTex);
}

// Follows the user curve from a missing curve, through an empty one, to one with its own range.
// The range scale is 1 over the time of the last key, so that the curve's whole length fits the
// texture.
TEST_F(TonemappingTest, AMissingOrEmptyCurveBecomesARampToTimeTwoBakedIntoTheCurveTexture)
{
    oe::Tonemapping* tonemap = MakeTonemapping("Main");
    tonemap->type = 1;
    // The test depends on a new component having no curve; with one already set, the replacement
    // would not be exercised.
    ASSERT_EQ(nullptr, tonemap->remapCurve);
    RunFilter(tonemap, m_Source, m_Destination);
    EXPECT_EQ(std::vector<std::string>{"blit source>destination pass 4"}, Calls());
    // The ramp ends at time 2, so the scale is 1 / 2.
    EXPECT_FLOAT_EQ(0.5f, Float(tonemap, "_RangeScale"));
    oe::Texture2D* curveTex = tonemap->curveTex;
    ASSERT_NE(nullptr, curveTex);
    EXPECT_EQ(256, curveTex->get_width());
    EXPECT_EQ(1, curveTex->get_height());
    // Clamping keeps values past the curve's end at its last texel, where wrapping would return to
    // the dark start.
    EXPECT_EQ(int32_t(oe::TextureWrapMode::Clamp), curveTex->get_wrapMode());
    EXPECT_EQ(curveTex, tonemap->tonemapMaterial->GetTexture(corvid::NewString("_Curve")));
    ASSERT_NE(nullptr, tonemap->remapCurve);
    EXPECT_EQ(2, tonemap->remapCurve->get_length());
    EXPECT_FLOAT_EQ(2.0f, tonemap->remapCurve->get_Item(1).get_time());
    auto* texels = reinterpret_cast<corvid::ArrayOf<oe::Color>*>(curveTex->GetPixelsAll());
    // Stops the test before the fixed indexes below if the texture has another number of texels.
    ASSERT_EQ(256u, texels->Length());
    // Both ends of the ramp land on the texture's ends, the last at exactly 1.
    EXPECT_NEAR(0.0f, (*texels)[0].r, 1.0f / 255.0f);
    EXPECT_NEAR(1.0f, (*texels)[255].r, 1.0f / 255.0f);
    // Red and blue agree in the middle of the ramp, so the curve is baked as grey and can be read
    // from either channel.
    EXPECT_NEAR((*texels)[128].r, (*texels)[128].b, 1e-6f);
    // Kept because the field is about to be replaced, and this curve still has to be finalized at
    // the end.
    oe::AnimationCurve* ramp = tonemap->remapCurve;

    // An empty curve is replaced as well; a curve of its own keeps its range.
    oe::AnimationCurve* empty = oe::AnimationCurve::New(corvid::NewArray<oe::Keyframe>(0));
    tonemap->remapCurve = empty;
    // Called directly here: it returns the range scale that the filter passes on, and replaces the
    // empty curve on the component.
    EXPECT_FLOAT_EQ(0.5f, tonemap->UpdateCurve());
    EXPECT_EQ(2, tonemap->remapCurve->get_length());
    oe::AnimationCurve* secondRamp = tonemap->remapCurve;
    corvid::ArrayOf<oe::Keyframe>* keys = corvid::NewArray<oe::Keyframe>(2);
    (*keys)[0] = oe::Keyframe(0.0f, 1.0f);
    (*keys)[1] = oe::Keyframe(4.0f, 0.0f);
    // A falling curve from 1 at time 0 to 0 at time 4. Its scale is 1 / 4, and its direction shows
    // that the texture holds this curve and not the ramp.
    tonemap->remapCurve = oe::AnimationCurve::New(keys);
    EXPECT_FLOAT_EQ(0.25f, tonemap->UpdateCurve());
    // The texels are fetched again from the same texture object, since the array read earlier
    // belongs to the previous bake.
    texels = reinterpret_cast<corvid::ArrayOf<oe::Color>*>(curveTex->GetPixelsAll());
    EXPECT_NEAR(1.0f, (*texels)[0].g, 1.0f / 255.0f);
    EXPECT_NEAR(0.0f, (*texels)[255].g, 1.0f / 255.0f);
    // The collector may keep them: their engine halves go now.
    for (oe::AnimationCurve* curve : {ramp, empty, secondRamp, tonemap->remapCurve})
        oe::AnimationCurve::Finalize(curve);
    // The curve has just lost its engine half, so the component must not go on pointing to it.
    tonemap->remapCurve = nullptr;
}

// Runs three frames on one component: the first creates the state, the second adapts it, and the
// third starts over after a disable.
TEST_F(TonemappingTest, AdaptiveFramesMeasureDownAHalvingChainAndAdaptTheKeptState)
{
    oe::Tonemapping* tonemap = MakeTonemapping("Main");
    tonemap->type = 6;
    tonemap->adaptiveTextureSize = 64;
    // Speed and middle grey are set below their minimum to show that both are raised to 0.001, in
    // the fields as well as on the material.
    tonemap->adaptionSpeed = 0.0f;
    tonemap->middleGrey = -1.0f;
    tonemap->white = 3.0f;
    RunFilter(tonemap, m_Source, m_Destination);
    // Six chain textures, 32 down to 1; the state starts with pass 3.
    EXPECT_EQ(AdaptiveFrame(64, 2, "blit", 3, "blit source>destination pass 10"), Calls());
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    // Held for comparison with later frames, to show that the state is the same object and not one
    // made again.
    oe::RenderTexture* state = tonemap->rt;
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(1, state->get_width());
    EXPECT_EQ(2, tonemap->rtFormat);
    EXPECT_FLOAT_EQ(0.001f, tonemap->adaptionSpeed);
    EXPECT_FLOAT_EQ(0.001f, Float(tonemap, "_AdaptionSpeed"));
    EXPECT_FLOAT_EQ(0.001f, tonemap->middleGrey);
    const oe::Vector4 params = tonemap->tonemapMaterial->GetVector(corvid::NewString("_HdrParams"));
    EXPECT_FLOAT_EQ(0.001f, params.x);
    // The white point is passed squared: 3 × 3 = 9.
    EXPECT_FLOAT_EQ(9.0f, params.w);
    // The final blit reads luminance from the kept state, not from the chain's last texture, so
    // the brightness follows the adaption over time.
    EXPECT_EQ(state, tonemap->tonemapMaterial->GetTexture(corvid::NewString("_SmallTex")));

    // Later frames adapt the same state with pass 2; type 5 halves by copies.
    tonemap->type = 5;
    ClearCalls();
    RunFilter(tonemap, m_Source, m_Destination);
    EXPECT_EQ(AdaptiveFrame(64, 2, "copy", 2, "blit source>destination pass 0"), Calls());
    EXPECT_EQ(state, tonemap->rt);

    // Disabling drops the state, so the next frame starts afresh; a device
    // with float textures gets them for the state and the chain.
    ASSERT_EQ("", Invoke(tonemap, "OnDisable"));
    EXPECT_EQ(nullptr, tonemap->rt);
    EXPECT_EQ(nullptr, tonemap->tonemapMaterial);
    // The saved pointer refers to a destroyed object by now, so it is handed to the liveness check
    // and not read.
    EXPECT_FALSE(oe::effects_detail::Alive(state));
    // Both formats are now supported, and 13 is preferred. The new state is filled with pass 3
    // again, as after the first frame.
    GetGraphicsCaps().m_SupportsRenderTextureFormat[13] = true;
    ClearCalls();
    RunFilter(tonemap, m_Source, m_Destination);
    EXPECT_EQ(AdaptiveFrame(64, 13, "copy", 3, "blit source>destination pass 0"), Calls());
    EXPECT_EQ(13, tonemap->rtFormat);
}

// The size is rounded down to a power of two, so that halving ends at exactly 1, and is at least
// 2, so that the chain has a texture.
TEST_F(TonemappingTest, TheLuminanceCopyIsAPowerOfTwoOfAtLeastTwo)
{
    // 100 lies between 64 and 128 and becomes 64; 3 becomes 2. The values 1, 0 and -5 are all
    // raised to 2.
    struct Case
    {
        int requested, size;
    } cases[] = {{256, 256}, {64, 64}, {100, 64}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {-5, 2}};
    oe::Tonemapping* tonemap = MakeTonemapping("Main");
    tonemap->type = 5;
    // The order matters. The last row leaves a frame of size 2 in the record, which is compared
    // after the loop, and its adapt pass is 2 because the state has survived from the earlier
    // rows.
    for (const Case& c : cases)
    {
        SCOPED_TRACE("requested " + std::to_string(c.requested));
        EXPECT_EQ(c.size, oe::Tonemapping::LuminanceSize(c.requested));
        tonemap->adaptiveTextureSize = c.requested;
        ClearCalls();
        RunFilter(tonemap, m_Source, m_Destination);
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ("take T1 " + std::to_string(c.size) + "x" + std::to_string(c.size) + " format 2", Calls()[0]);
        // The corrected size is written back, so the field shows what was used and not what was
        // requested.
        EXPECT_EQ(c.size, tonemap->adaptiveTextureSize);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
    // At 2 the chain is the single 1 x 1 texture, drawn and adapted.
    EXPECT_EQ(AdaptiveFrame(2, 2, "copy", 2, "blit source>destination pass 0"), Calls());
}

// The type is examined after the luminance work, so an unknown one still takes the chain and fills
// the state. The halving step from T2 to T3 belongs to types 5 and 6 and is absent here.
TEST_F(TonemappingTest, AnUnknownTypeAdaptsTheStateThenLogsAndCopiesTheFrame)
{
    oe::Tonemapping* tonemap = MakeTonemapping("Main");
    tonemap->type = 7;
    tonemap->adaptiveTextureSize = 4;
    RunFilter(tonemap, m_Source, m_Destination);
    EXPECT_EQ((std::vector<std::string>{"take T1 4x4 format 2", "copy source>T1", "take T2 2x2 format 2",
                                        "take T3 1x1 format 2", "blit T1>T2 pass 1", "restore ", "blit T3> pass 3",
                                        "copy source>destination", "release T2", "release T3", "release T1"}),
              Calls());
    EXPECT_TRUE(effect_tests::WasLogged("no such tonemapper type"));
    // Unlike a missing shader or format, an unknown type leaves the component enabled, so choosing
    // a known type later works without enabling it again.
    EXPECT_TRUE(NativeOf(tonemap)->GetEnabled());
}

TEST_F(TonemappingTest, WithoutHalfFloatTexturesOrItsShaderTheFrameIsCopied)
{
    // Built with its shader, so the missing format is the one reason left for the copy.
    oe::Tonemapping* unsupported = MakeTonemapping("Main");
    GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = false;
    RunFilter(unsupported, m_Source, m_Destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(unsupported)->GetEnabled());
    EXPECT_TRUE(effect_tests::WasLogged("has been disabled"));

    // Restores the format, so the second half fails on the shader alone.
    GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = true;
    oe::Tonemapping* missing = MakeTonemapping("Other", false);
    // An adaptive type, which would create the state if it ran. The null state checked below shows
    // that the effect stopped before any of that work.
    missing->type = 5;
    ClearCalls();
    RunFilter(missing, m_Source, m_Destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_EQ(nullptr, missing->rt);
}
} // namespace tonemapping_tests

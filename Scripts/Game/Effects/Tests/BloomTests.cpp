// The quarter-size bloom with lens flares through the camera's filter
// callback, checked against the record of script graphics calls: its
// downsampling, blur and composite, the HDR choice, the corrected blur count,
// and the flare kinds, none of which reads a texture the frame has not drawn.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Scripts/Game/Effects/Bloom.h"
#include "Scripts/Game/Effects/BloomAndFlares.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bloom_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;

// Drives both bloom effects with one pair of 1024x768 textures. That size makes half 512x384,
// quarter 256x192 and the aspect ratio 4/3, the numbers the expected calls and offsets are built
// on.
class BloomTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because MakeTexture belongs to that fixture.
        EffectFixture::SetUp();
        m_Source = MakeTexture(1024, 768, "source");
        m_Destination = MakeTexture(1024, 768, "destination");
    }
    // Assigns the four shaders this effect requires and leaves all other settings at their
    // defaults. Each call makes a separate camera and effect.
    oe::Bloom* MakeBloom()
    {
        Camera& camera = MakeCamera("Main", Vector3f());
        oe::Bloom* bloom = AddEffect<oe::Bloom>(camera.GetGameObject());
        bloom->screenBlendShader = Managed<oe::Shader>(LoadShader("BloomScreenBlend.shader"));
        bloom->lensFlareShader = Managed<oe::Shader>(LoadShader("BloomLensFlare.shader"));
        bloom->blurAndFlaresShader = Managed<oe::Shader>(LoadShader("BloomBlurAndFlares.shader"));
        bloom->brightPassFilterShader = Managed<oe::Shader>(LoadShader("BloomBrightPass.shader"));
        return bloom;
    }
    // The older effect needs seven shaders, and its bright pass comes from a different file than
    // the newer one's.
    oe::BloomAndFlares* MakeOlderBloom()
    {
        Camera& camera = MakeCamera("Main", Vector3f());
        oe::BloomAndFlares* bloom = AddEffect<oe::BloomAndFlares>(camera.GetGameObject());
        bloom->screenBlendShader = Managed<oe::Shader>(LoadShader("BloomScreenBlend.shader"));
        bloom->lensFlareShader = Managed<oe::Shader>(LoadShader("BloomLensFlare.shader"));
        bloom->vignetteShader = Managed<oe::Shader>(LoadShader("BloomVignette.shader"));
        bloom->separableBlurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
        bloom->addShader = Managed<oe::Shader>(LoadShader("BloomAdd.shader"));
        bloom->streakShader = Managed<oe::Shader>(LoadShader("BloomStreaks.shader"));
        bloom->brightPassFilterShader = Managed<oe::Shader>(LoadShader("BloomBrightPassAlpha.shader"));
        return bloom;
    }
    // Clearing first limits the record to this frame and restarts the numbering of temporaries at
    // T1. The check afterwards applies to every run: whatever the effect took it must have
    // released.
    void Run(corvid::Object* bloom)
    {
        effect_tests::ClearCalls();
        RunFilter(bloom, m_Source, m_Destination);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
    // Calls that end with " pass <n>".
    static int CountPass(int pass)
    {
        // Matching at the end of the call, with the word pass included, keeps 1 apart from 10 and
        // from -1. Copies carry no pass number and are not counted. The number is counted across
        // all materials, so callers subtract the draws they do not mean.
        const std::string suffix = " pass " + std::to_string(pass);
        return int(std::count_if(Calls().begin(), Calls().end(),
                                 [&](const std::string& call) {
                                     // The length test comes first because the unsigned
                                     // subtraction would wrap for a call shorter than the suffix.
                                     return call.size() >= suffix.size() &&
                                            call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0;
                                 }));
    }
    // Matches anywhere in the call, so a search for T1 would also find T10.
    static int Count(const std::string& text)
    {
        return int(std::count_if(Calls().begin(), Calls().end(),
                                 [&](const std::string& call) { return call.find(text) != std::string::npos; }));
    }
    // The texture every blit and copy reads was drawn earlier in the frame:
    // taken or discarded textures hold nothing until a blit, copy or clear
    // writes them. The first failing call, or "".
    static const void* NativeMaterial(oe::Material* material)
    {
        // Blits are recorded with the engine's material pointer, so the script wrapper has to be
        // resolved before the two can be compared. A null wrapper gives null.
        return material != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(
                                         reinterpret_cast<ScriptingObjectPtr>(static_cast<corvid::Object*>(material)))
                                   : nullptr;
    }
    // The first blit through one of the blending materials (they add onto what the
    // destination holds) whose destination holds nothing drawn: taken, or discarded since.
    static std::string FirstBlendOntoUndrawn(const std::vector<const void*>& blending)
    {
        // Looking up an unseen name adds it as false, so a blend onto a texture that was never
        // mentioned is reported too. Clears are not followed here, unlike in FirstUndrawnRead.
        std::map<std::string, bool> drawn;
        // Goes by index because BlitMaterialAt finds the material by the position of the call.
        for (size_t i = 0; i < Calls().size(); ++i)
        {
            const std::string& call = Calls()[i];
            const size_t space = call.find(' ');
            const std::string verb = call.substr(0, space);
            const std::string rest = call.substr(space + 1);
            // Both verbs leave a texture without usable content. The name ends at the first space;
            // a call with nothing after the name has no space, and substr then takes the whole
            // rest.
            if (verb == "take" || verb == "discard")
                drawn[rest.substr(0, rest.find(' '))] = false;
            else if (verb == "blit" || verb == "copy")
            {
                // In "T1>T4 pass 1" the arrow is at 2 and the next space at 5, which gives a
                // length of 2 and the name T4. A copy has no space after the arrow, so the length
                // becomes huge and substr stops at the end of the text.
                const size_t arrow = rest.find('>');
                const std::string to = rest.substr(arrow + 1, rest.find(' ', arrow) - arrow - 1);
                const void* material = effect_tests::BlitMaterialAt(i);
                // Tested before the destination is marked as drawn, or the blend would vouch for
                // itself.
                if (std::find(blending.begin(), blending.end(), material) != blending.end() && !drawn[to])
                    return call;
                drawn[to] = true;
            }
        }
        return "";
    }
    static std::string FirstUndrawnRead()
    {
        // The source arrives filled, and null is the recorded input of a blit that reads no
        // texture. Both count as drawn from the start.
        std::map<std::string, bool> drawn{{"source", true}, {"null", true}};
        std::string target;
        for (const std::string& call : Calls())
        {
            const size_t space = call.find(' ');
            const std::string verb = call.substr(0, space);
            const std::string rest = call.substr(space + 1);
            if (verb == "take")
                drawn[rest.substr(0, rest.find(' '))] = false;
            else if (verb == "discard")
                drawn[rest] = false;
            else if (verb == "target")
                target = rest;
            else if (verb == "clear")
                drawn[target] = true;
            else if (verb == "blit" || verb == "copy")
            {
                const size_t arrow = rest.find('>');
                const std::string from = rest.substr(0, arrow);
                const std::string to = rest.substr(arrow + 1, rest.find(' ', arrow) - arrow - 1);
                // The read is checked before the destination is marked, so a texture cannot become
                // valid through a blit that reads itself.
                if (!drawn[from])
                    return call;
                drawn[to] = true;
            }
        }
        return "";
    }
    RenderTexture* m_Source = nullptr;
    RenderTexture* m_Destination = nullptr;
};

// The full call lists fix the order as well as the passes: a temporary is released only after the
// last call that reads it. Later parts reuse a single effect and look at the material values its
// last frame left behind.
TEST_F(BloomTest, DownsamplesThresholdsBlursAndCompositesAtQuarterSize)
{
    struct Case
    {
        // Quality 1 filters its way down with pass 2 and enlarges the result through a half-size
        // texture at the end. Quality 0 starts with a plain copy and composites straight from
        // quarter size. One blur pass is two draws of pass 4, so the second row has four.
        int quality, blurPasses;
        std::vector<std::string> calls;
    } cases[] = {
        {1,
         1,
         {"take T1 256x192 format 7",
          "take T2 512x384 format 7",
          "blit source>T2 pass 2",
          "take T3 256x192 format 7",
          "blit T2>T3 pass 2",
          "blit T3>T1 pass 6",
          "release T3",
          "release T2",
          "take T4 256x192 format 7",
          "blit T1>T4 pass 1",
          "take T5 256x192 format 7",
          "blit T4>T5 pass 4",
          "release T4",
          "take T6 256x192 format 7",
          "blit T5>T6 pass 4",
          "release T5",
          "target T1",
          "clear colour 0 0 0 1",
          "copy T6>T1",
          "target T6",
          "clear colour 0 0 0 1",
          "blit T1>T6 pass 6",
          "take T7 512x384 format 7",
          "copy T6>T7",
          "blit T7>destination pass 0",
          "release T7",
          "release T1",
          "release T6"}},
        {0,
         2,
         {"take T1 256x192 format 7",
          "take T2 512x384 format 7",
          "copy source>T2",
          "blit T2>T1 pass 6",
          "release T2",
          "take T3 256x192 format 7",
          "blit T1>T3 pass 1",
          "take T4 256x192 format 7",
          "blit T3>T4 pass 4",
          "release T3",
          "take T5 256x192 format 7",
          "blit T4>T5 pass 4",
          "release T4",
          "take T6 256x192 format 7",
          "blit T5>T6 pass 4",
          "release T5",
          "take T7 256x192 format 7",
          "blit T6>T7 pass 4",
          "release T6",
          "blit T7>destination pass 0",
          "release T1",
          "release T7"}},
    };
    for (const Case& c : cases)
    {
        oe::Bloom* bloom = MakeBloom();
        bloom->glowQuality = c.quality;
        bloom->glowBlurPasses = c.blurPasses;
        bloom->compositePass = 0;
        Run(bloom);
        EXPECT_EQ(c.calls, Calls()) << "quality " << c.quality;
    }
    // Later blur iterations accumulate into the quarter texture, marked as blended into.
    oe::Bloom* bloom = MakeBloom();
    // The first iteration reaches the quarter texture by copy. The second and third are blended in
    // with pass 10, which gives two blends and two restores of T1.
    bloom->glowBlurPasses = 3;
    Run(bloom);
    EXPECT_EQ(2, CountPass(10));
    EXPECT_EQ(2, Count("restore T1"));
    EXPECT_EQ("", FirstUndrawnRead());
    // The threshold per channel, the final strength and the frame beneath.
    bloom->glowThreshold = 0.5f;
    // The tint scales the threshold channel by channel: 0.5 * 1, 0.5 * 0.5 and 0.5 * 0.
    bloom->glowThresholdTint = oe::Color(1.0f, 0.5f, 0.0f, 1.0f);
    bloom->glowStrength = 0.8f;
    Run(bloom);
    const oe::Vector4 threshold = bloom->brightPassFilterMaterial->GetVector(corvid::NewString("_Threshold"));
    EXPECT_FLOAT_EQ(0.5f, threshold.x);
    EXPECT_FLOAT_EQ(0.25f, threshold.y);
    EXPECT_FLOAT_EQ(0.0f, threshold.z);
    EXPECT_FLOAT_EQ(0.8f, bloom->screenBlend->GetFloat(corvid::NewString("_Intensity")));
    // The composite takes the frame through this property, while the blit's own input is the
    // bloom.
    EXPECT_EQ(bloom->screenBlend->GetTexture(corvid::NewString("_ColorBuffer")), Managed<oe::Texture>(m_Source));
    // The last horizontal offset: the third iteration's spread over the aspect ratio.
    const oe::Vector4 offsets = bloom->blurAndFlaresMaterial->GetVector(corvid::NewString("_Offsets"));
    // Still three blur passes from above. 1.5 * 2.5 is 3.75, divided by 4/3 gives 2.8125, and over
    // 512 about 0.0055. Dividing by the aspect ratio keeps the blur equally wide on screen in both
    // directions.
    EXPECT_FLOAT_EQ(1.5f * 2.5f / (1024.0f / 768.0f) / 512.0f, offsets.x);
    EXPECT_FLOAT_EQ(0.0f, offsets.y);

    // Without one of its four shaders the frame is copied.
    oe::Bloom* missing = MakeBloom();
    missing->lensFlareShader = nullptr;
    Run(missing);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
}

TEST_F(BloomTest, HdrFollowsTheChoiceTheSourceAndTheDevice)
{
    struct Case
    {
        // 0 follows the source's format, 1 asks for HDR whatever the source, and 2 turns it off. A
        // device without the format overrules both 0 and 1, as the two rows with a false device
        // show.
        int choice;
        bool halfFloatSource, halfFloatDevice;
        bool hdr;
    } cases[] = {
        {0, false, true, false}, // an LDR frame stays LDR on an HDR camera
        {0, true, true, true},   {1, false, true, true}, {1, false, false, false},
        {0, true, false, false}, {2, true, true, false},
    };
    RenderTexture* halfFloat = MakeTexture(1024, 768, "half");
    // A texture's format cannot change while it is created, so it is released, altered and created
    // again.
    halfFloat->Release();
    halfFloat->SetColorFormat(kRTFormatDefaultHDR);
    ASSERT_TRUE(halfFloat->Create());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << " half-float source " << c.halfFloatSource
                                        << " device " << c.halfFloatDevice);
        // Index 2 is the same format number that the HDR rows expect in the first take. It is set
        // for every row before the effect is made, so no row depends on the one before.
        GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = c.halfFloatDevice;
        oe::Bloom* bloom = MakeBloom();
        bloom->hdrChoice = c.choice;
        // With the setting at 0, a final pass of 1 can only come from HDR being active.
        bloom->compositePass = 0;
        effect_tests::ClearCalls();
        RunFilter(bloom, c.halfFloatSource ? halfFloat : m_Source, m_Destination);
        EXPECT_EQ(c.hdr, bloom->hdrActive);
        // Calls().front() below needs at least one entry, so an empty record must end the test
        // here.
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ(c.hdr ? "take T1 256x192 format 2" : "take T1 256x192 format 7", Calls().front());
        EXPECT_EQ(1, Count(c.hdr ? ">destination pass 1" : ">destination pass 0"));
    }
}

TEST_F(BloomTest, TheBlurCountIsKeptWithinOneToTen)
{
    struct Case
    {
        // The corrected value is stored back in the effect's own field: 25 becomes 10, and both 0
        // and -3 become 1.
        int set, stored;
    } cases[] = {{25, 10}, {0, 1}, {-3, 1}, {4, 4}};
    for (const Case& c : cases)
    {
        oe::Bloom* bloom = MakeBloom();
        bloom->glowBlurPasses = c.set;
        Run(bloom);
        EXPECT_EQ(c.stored, bloom->glowBlurPasses) << c.set;
        // Checks that the corrected count is also the one used. Each iteration draws pass 4 twice,
        // so 25 leads to 20 draws and 4 to 8.
        EXPECT_EQ(2 * c.stored, CountPass(4)) << c.set;
    }
}

TEST_F(BloomTest, FlaresFollowTheirKindAndNoPassReadsAnUndrawnTexture)
{
    struct Case
    {
        // Kind 0 gives ghosts, 1 gives streaks and 2 gives both. Quality matters here because it
        // adds draws and restores that the checks below subtract.
        int kind, quality;
        float strength;
        bool mask;
        // Expected numbers of ghost blends, of streak threshold draws, and of mask blits without
        // an input texture. The last occurs only in the row for kind 0 with a mask.
        int ghostBlends, streakThresholds, inPlaceMasks;
    } cases[] = {
        {1, 1, 0.0f, false, 0, 0, 0}, // no strength, no flares of any kind
        {2, 0, 0.0f, true, 0, 0, 0},  {0, 1, 1.0f, false, 1, 0, 0}, {0, 0, 1.0f, true, 1, 0, 1},
        {1, 1, 1.0f, false, 0, 1, 0}, {2, 1, 1.0f, true, 1, 1, 0},  {2, 0, 0.5f, false, 1, 1, 0},
    };
    Texture2D* maskTexture = Object::Produce<Texture2D>();
    // The id is handed to the fixture's list of owned objects, since this texture is created
    // directly and not through MakeTexture.
    m_Owned.push_back(maskTexture->GetInstanceID());
    ASSERT_TRUE(maskTexture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " quality " << c.quality << " strength " << c.strength
                                        << " mask " << c.mask);
        oe::Bloom* bloom = MakeBloom();
        bloom->flareKind = c.kind;
        bloom->glowQuality = c.quality;
        bloom->flareStrength = c.strength;
        bloom->streakBlurPasses = 1;
        bloom->flareMask = c.mask ? Managed<oe::Texture2D>(maskTexture) : nullptr;
        Run(bloom);
        // The main check for every row: whichever branches a kind takes, no pass may read a
        // texture before something has been drawn into it.
        EXPECT_EQ("", FirstUndrawnRead());
        EXPECT_EQ(c.ghostBlends, CountPass(-1));
        // Downsampling at quality 1 also uses pass 2, twice, so those draws are taken off. What
        // remains is the streak threshold.
        EXPECT_EQ(c.streakThresholds, CountPass(2) - (c.quality >= 1 ? 2 : 0));
        EXPECT_EQ(c.inPlaceMasks, Count("blit null>"));
        // Three stretches besides the per-channel bright pass and the additive composite.
        EXPECT_EQ(c.streakThresholds * 3, CountPass(1) - 2);
        if (c.streakThresholds)
        {
            // Exactly one restore must belong to the streaks. The others are subtracted: one for
            // quality 1, one per ghost blend, and one more when both kinds run with a mask. The
            // row for kind 2, quality 1 with a mask therefore records four.
            EXPECT_EQ(1, Count("restore T") - (c.quality >= 1 ? 1 : 0) - c.ghostBlends - (c.kind == 2 && c.mask));
            const oe::Vector4 tint = bloom->blurAndFlaresMaterial->GetVector(corvid::NewString("_TintColor"));
            // The colour and its alpha are both scaled by the alpha and by the strength. At
            // strength 0.5 the red is 0.4 * 0.75 * 0.5 = 0.15 and the alpha 0.75 * 0.75 * 0.5 =
            // 0.28125.
            EXPECT_FLOAT_EQ(0.4f * 0.75f * c.strength, tint.x);
            EXPECT_FLOAT_EQ(0.75f * 0.75f * c.strength, tint.w);
        }
        if (c.ghostBlends)
        {
            const oe::Vector4 tint = bloom->lensFlareMaterial->GetVector(corvid::NewString("_FlareTintD"));
            // The ghost tint is scaled by strength alone, without the extra alpha factor of the
            // streaks: at 0.5 the red is 0.4 and the alpha 0.375.
            EXPECT_FLOAT_EQ(0.8f * c.strength, tint.x);
            EXPECT_FLOAT_EQ(0.75f * c.strength, tint.w);
        }
    }
}
// All four textures are taken before the first draw. T2 first holds the quarter-size frame, is
// discarded after the bright pass has read it, and then receives the finished blur that the
// composite reads. A discard must therefore follow the last read of the old content.
TEST_F(BloomTest, TheOlderBloomThresholdsBlursAndCompositesAtQuarterSize)
{
    oe::BloomAndFlares* bloom = MakeOlderBloom();
    bloom->glowBlurPasses = 1;
    Run(bloom);
    EXPECT_EQ((std::vector<std::string>{"take T1 512x384 format 7", "take T2 256x192 format 7",
                                        "take T3 256x192 format 7", "take T4 256x192 format 7", "blit source>T1 pass 2",
                                        "blit T1>T2 pass 2", "release T1", "blit T2>T3 pass -1", "discard T2",
                                        "blit T3>T4 pass -1", "discard T3", "blit T4>T2 pass -1", "discard T4",
                                        "blit T2>destination pass 1", "release T2", "release T3", "release T4"}),
              Calls());
    // The bright pass scales what passes the threshold back to the full range (not in HDR).
    const oe::Vector4 threshold = bloom->brightPassFilterMaterial->GetVector(corvid::NewString("_Threshold"));
    // With a threshold of 0.5 the scale is 1 / (1 - 0.5) = 2, so an input of 1 comes out as (1 -
    // 0.5) * 2 = 1.
    EXPECT_FLOAT_EQ(0.5f, threshold.x);
    EXPECT_FLOAT_EQ(2.0f, threshold.y);
    EXPECT_FLOAT_EQ(0.5f, bloom->brightPassFilterMaterial->GetFloat(corvid::NewString("_AlphaMask")));
    EXPECT_FLOAT_EQ(1.0f, bloom->screenBlend->GetFloat(corvid::NewString("_Intensity")));

    // HDR: no rescale, half floats, the additive composite whatever the setting.
    bloom->hdrChoice = 1;
    bloom->compositePass = 0;
    Run(bloom);
    EXPECT_TRUE(bloom->hdrActive);
    // HDR values have no upper end to stretch back to, so the scale stays at 1 although the
    // threshold is unchanged.
    EXPECT_FLOAT_EQ(1.0f, bloom->brightPassFilterMaterial->GetVector(corvid::NewString("_Threshold")).y);
    EXPECT_EQ("take T1 512x384 format 2", Calls().front());
    EXPECT_EQ(1, Count(">destination pass 1"));

    // The blur count has only a lower bound; the blur spreads half a step more each iteration.
    struct Case
    {
        int set, stored;
    } cases[] = {{0, 1}, {-2, 1}, {25, 25}};
    for (const Case& c : cases)
    {
        bloom->glowBlurPasses = c.set;
        Run(bloom);
        EXPECT_EQ(c.stored, bloom->glowBlurPasses);
        // Bright pass and blur both draw with pass -1, so one is taken off. A setting of 25 stays
        // 25 and gives 50 blur draws.
        EXPECT_EQ(2 * c.stored, CountPass(-1) - 1) << "the blur pairs besides the bright pass";
    }
    // Left over from the last row, with 25 iterations. The last one has index 24 and a spread of
    // 24 * 0.5 + 1 = 13; 13 * 1.5 / (4/3) / 512 is about 0.0286.
    const oe::Vector4 offsets = bloom->separableBlurMaterial->GetVector(corvid::NewString("_BlurOffsets"));
    EXPECT_FLOAT_EQ((24 * 0.5f + 1.0f) * 1.5f / (1024.0f / 768.0f) / 512.0f, offsets.x);

    oe::BloomAndFlares* missing = MakeOlderBloom();
    // The streak shader is needed before anything is drawn: without it the whole frame is copied,
    // not merely drawn without flares.
    missing->streakShader = nullptr;
    Run(missing);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
}

TEST_F(BloomTest, TheOlderBloomsFlaresFollowTheirKindAndReadOnlyDrawnTextures)
{
    struct Case
    {
        bool on;
        int kind;
        bool mask;
        // Pass 1 is drawn once by the composite and three more times when streaks are stretched,
        // hence 1 or 4. Pass 3 is drawn once for the streaks and once for a mask, so kind 2 with a
        // mask gives 2.
        int stretchesAndComposite, tintsAndMasks;
        // The intensity expected on the vignette material; 0 means the row does not check it.
        float vignette;
    } cases[] = {
        {false, 2, false, 1, 0, 0.0f}, {true, 0, false, 1, 0, 0.975f}, {true, 0, true, 1, 1, 0.0f},
        {true, 1, false, 4, 1, 0.0f},  {true, 2, false, 4, 1, 1.0f},   {true, 2, true, 4, 2, 0.0f},
    };
    Texture2D* maskTexture = Object::Produce<Texture2D>();
    m_Owned.push_back(maskTexture->GetInstanceID());
    ASSERT_TRUE(maskTexture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " kind " << c.kind << " mask " << c.mask);
        oe::BloomAndFlares* bloom = MakeOlderBloom();
        // The row with flares off keeps kind 2 on purpose: the switch must win over the kind and
        // leave only the composite.
        bloom->flaresOn = c.on;
        bloom->flareKind = c.kind;
        bloom->flareStrength = 0.5f;
        bloom->flareMask = c.mask ? Managed<oe::Texture2D>(maskTexture) : nullptr;
        Run(bloom);
        EXPECT_EQ("", FirstUndrawnRead());
        // These two materials add to what the target already holds, so the target needs drawn
        // content as well as the texture being read. The undrawn-read check alone would not notice
        // that.
        EXPECT_EQ(
            "", FirstBlendOntoUndrawn({NativeMaterial(bloom->lensFlareMaterial), NativeMaterial(bloom->addMaterial)}));
        EXPECT_EQ(c.stretchesAndComposite, CountPass(1));
        EXPECT_EQ(c.tintsAndMasks, CountPass(3));
        if (c.vignette > 0.0f)
        {
            EXPECT_FLOAT_EQ(c.vignette, bloom->vignetteMaterial->GetFloat(corvid::NewString("_Intensity")));
        }
        if (c.on && c.kind != 0)
        {
            const oe::Vector4 tint = bloom->streakMaterial->GetVector(corvid::NewString("_TintColor"));
            // Blue, alpha and strength multiplied: 0.8 * 0.75 * 0.5 = 0.3.
            EXPECT_FLOAT_EQ(0.8f * 0.75f * 0.5f, tint.z);
            const oe::Vector4 cutoff = bloom->streakMaterial->GetVector(corvid::NewString("_Threshold"));
            // The scale for a cutoff of 0.3, about 1.43.
            EXPECT_FLOAT_EQ(1.0f / 0.7f, cutoff.y);
            EXPECT_FLOAT_EQ(4.0f * 3.5f, bloom->streakMaterial->GetFloat(corvid::NewString("_StretchWidth")));
        }
    }
}

// The older bloom's bright pass and streaks scale by 1 / (1 - cutoff); at a
// cutoff of 1 or more nothing passes, and the scale stays finite so that the
// zero left is not turned into NaN.
TEST_F(BloomTest, TheOlderBloomsCutoffScaleStaysFiniteFromACutoffOfOne)
{
    struct Case
    {
        // 1024 is what the formula gives when 1 - cutoff is held at 1/1024. Unbounded, a cutoff of
        // 1 would divide by zero and 1.5 would give -2, a negative scale.
        float cutoff, scale;
    } cases[] = {{0.3f, 1.0f / 0.7f}, {0.5f, 2.0f}, {1.0f, 1024.0f}, {1.5f, 1024.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cutoff);
        oe::BloomAndFlares* bloom = MakeOlderBloom();
        bloom->flaresOn = true;
        // Streaks must be drawn for their threshold to reach the material, so flares are switched
        // on with the kind that draws only streaks.
        bloom->flareKind = 1;
        bloom->glowThreshold = c.cutoff;
        // Both cutoffs get the same value, so one expected scale serves the bright pass and the
        // streaks.
        bloom->flareCutoff = c.cutoff;
        Run(bloom);
        const oe::Vector4 bright = bloom->brightPassFilterMaterial->GetVector(corvid::NewString("_Threshold"));
        const oe::Vector4 streak = bloom->streakMaterial->GetVector(corvid::NewString("_Threshold"));
        EXPECT_FLOAT_EQ(c.cutoff, bright.x);
        EXPECT_FLOAT_EQ(c.scale, bright.y);
        EXPECT_FLOAT_EQ(c.cutoff, streak.x);
        EXPECT_FLOAT_EQ(c.scale, streak.y);
    }
}
} // namespace bloom_tests

// The colour-correction lookup: which strips it accepts, the identity lookup
// it falls back to, the frame's single lookup blit, a device without 3D
// textures, and the lookup's lifetime.
#include <gtest/gtest.h>

#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Game/Effects/ColorCorrectionLookup.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace color_lookup_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;
using effect_tests::WasLogged;

// Checks the lookup effect from the strip that feeds it to the release of what it made. MakeLookup
// adds the effect with its shader to a new camera, and RunFilter plays frames whose blits or
// copies are compared with the record. Strip supplies textures of chosen dimensions for
// ValidDimensions and Convert, and Source reads back the name the effect keeps for its current
// lookup.
class ColorLookupTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        // With the flag off the effect only copies its frames, which the last test uses by
        // clearing it again.
        GetGraphicsCaps().m_Has3DTextures = true; // the fake device reports none
    }
    oe::ColorCorrectionLookup* MakeLookup(const char* camera)
    {
        auto* lookup = AddEffect<oe::ColorCorrectionLookup>(MakeCamera(camera, Vector3f()).GetGameObject());
        lookup->lookupShader = Managed<oe::Shader>(LoadShader("ColorCorrection3DLut.shader"));
        return lookup;
    }
    static oe::Texture2D* Strip(int width, int height)
    {
        // No texels are written, since the tests look at sizes and object identity, not at
        // colours.
        return oe::Texture2D::NewWithFormat(width, height, int32_t(oe::TextureFormat::RGBA32), false, true);
    }
    static std::string Source(oe::ColorCorrectionLookup* lookup)
    {
        return corvid::ToUTF8(lookup->lookupSource).c_str();
    }
};

// A strip holds as many square tiles side by side as it is high, so its width must be the height
// squared: 16 x 16 is 256 and 32 x 32 is 1024. A width of 1000 fits neither 32 nor 31.
TEST_F(ColorLookupTest, AStripNeedsHeightSquaredAsItsWidth)
{
    struct Case
    {
        int width, height;
        bool valid;
    } cases[] = {{256, 16, true},
                 {1024, 32, true},
                 {256, 15, false},
                 {1000, 32, false},
                 // floor(sqrt(1000)) is 31, but 31 tiles of 31 x 31 are 961 wide.
                 {1000, 31, false},
                 {1, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, oe::ColorCorrectionLookup::ValidDimensions(Strip(c.width, c.height)))
            << c.width << " x " << c.height;
    // A missing texture counts as invalid instead of being dereferenced.
    EXPECT_FALSE(oe::ColorCorrectionLookup::ValidDimensions(nullptr));
}

// One effect is followed through its whole life, so each step depends on the state the step before
// it left.
TEST_F(ColorLookupTest, TheFrameLooksUpThroughTheIdentityUntilAStripIsConverted)
{
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    oe::ColorCorrectionLookup* lookup = MakeLookup("Main");
    RunFilter(lookup, source, destination);
    EXPECT_EQ(std::vector<std::string>{"blit source>destination pass 0"}, Calls());
    ASSERT_NE(nullptr, lookup->lookupTexture);
    // Nothing has been converted yet, so this is the fallback identity lookup, 16 texels a side,
    // and its source name is empty.
    EXPECT_EQ(16, lookup->lookupTexture->get_width());
    EXPECT_EQ(int32_t(oe::TextureWrapMode::Clamp), lookup->lookupTexture->get_wrapMode());
    EXPECT_EQ("", Source(lookup));
    oe::Material* material = lookup->lookupMaterial;
    // For n texels a side the scale is (n - 1) / n and the offset 1 / 2n, which puts colours 0 and
    // 1 on the centres of the outer texels. With 16, 0 goes to 1/32 and 1 goes to 31/32.
    EXPECT_FLOAT_EQ(15.0f / 16.0f, material->GetFloat(corvid::NewString("_Scale")));
    EXPECT_FLOAT_EQ(1.0f / 32.0f, material->GetFloat(corvid::NewString("_Offset")));

    // A valid strip replaces the lookup; a bad one keeps it and forgets the name.
    oe::Texture2D* strip = Strip(64, 8);
    // The strip is 64 wide and 8 high, and 8 x 8 is 64, so it is accepted and gives a lookup 8
    // texels a side.
    lookup->Convert(strip, corvid::NewString("Eight"));
    oe::Texture3D* converted = lookup->lookupTexture;
    ASSERT_NE(nullptr, converted);
    EXPECT_EQ(8, converted->get_width());
    EXPECT_EQ("Eight", Source(lookup));
    oe::Texture2D* skewed = Strip(1000, 31);
    // The log is searched for this word below. Both the texture's name and the name passed to
    // Convert carry it.
    skewed->set_name(corvid::NewString("Skewed"));
    lookup->Convert(skewed, corvid::NewString("Skewed"));
    EXPECT_TRUE(WasLogged("Skewed"));
    EXPECT_EQ(converted, lookup->lookupTexture);
    EXPECT_EQ("", Source(lookup));
    lookup->Convert(nullptr, corvid::NewString("None"));
    EXPECT_TRUE(WasLogged("the strip texture is missing"));
    EXPECT_EQ(converted, lookup->lookupTexture);

    effect_tests::ClearCalls();
    RunFilter(lookup, source, destination);
    EXPECT_EQ(std::vector<std::string>{"blit source>destination pass 0"}, Calls());
    // The scale now follows the converted lookup, 7/8 for 8 texels, so the two rejected strips did
    // not disturb it. The material is still the one fetched after the first frame.
    EXPECT_FLOAT_EQ(7.0f / 8.0f, material->GetFloat(corvid::NewString("_Scale")));

    // The material goes with OnDisable, the lookup with OnDestroy.
    ASSERT_EQ("", Invoke(lookup, "OnDisable"));
    EXPECT_EQ(nullptr, lookup->lookupMaterial);
    // The field being null is not enough: the object itself must be destroyed, hence the pointer
    // kept from before.
    EXPECT_FALSE(oe::effects_detail::Alive(material));
    ASSERT_EQ("", Invoke(lookup, "OnDestroy"));
    EXPECT_EQ(nullptr, lookup->lookupTexture);
    EXPECT_FALSE(oe::effects_detail::Alive(converted));
}

// Two frames are run to show that the effect is still called after the first one found no support.
TEST_F(ColorLookupTest, WithoutThreeDimensionalTexturesEveryFrameIsCopiedAndTheEffectStaysOn)
{
    GetGraphicsCaps().m_Has3DTextures = false;
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    oe::ColorCorrectionLookup* lookup = MakeLookup("Main");
    RunFilter(lookup, source, destination);
    RunFilter(lookup, source, destination);
    EXPECT_EQ((std::vector<std::string>{"copy source>destination", "copy source>destination"}), Calls());
    EXPECT_TRUE(WasLogged("has been disabled"));
    // The logged message speaks of disabling, but the component's enabled flag stays set and no
    // lookup is made.
    EXPECT_TRUE(NativeOf(lookup)->GetEnabled());
    EXPECT_EQ(nullptr, lookup->lookupTexture);
}
} // namespace color_lookup_tests

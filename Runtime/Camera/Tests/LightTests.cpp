// The light component, its shared block, its serialized form and animation binding.
#include <gtest/gtest.h>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>

using light_tests::LightWorld;
using light_tests::ScopedColorSpace;
using transfer_test_support::GenerateTree;
using transfer_test_support::SafeReadObject;
using transfer_test_support::WriteValue;

// The argument runs from 0 at the light to 1 at its range and need not stop there. Distances
// beyond the range must give 0, not a negative value or a faint tail.
TEST(Light, LightAttenuateNormalizedFadesToZeroAtTheRange)
{
    const struct
    {
        // The falloff 1 / (1 + 25x) gives 1/13.5 at 0.5. At 0.82 it would give 1/21.5, about
        // 0.0465, and the expected 0.023256 is half of that, so the fade to zero is already
        // halfway there. The last two rows pin the end of the range and a point past it.
        float x, expected;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f / 13.5f}, {0.82f, 0.023256f}, {1.0f, 0.0f}, {1.5f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, LightAttenuateNormalized(c.x), 1e-5f) << c.x;
}

TEST(Light, ValidationClampsSettings)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightSpot, Vector3f(0, 0, 0));
    struct Case
    {
        const char* name;
        int type;
        float range, nearPlane, spotAngle;
        int lightmapping;
        float expectedNear, expectedAngle;
        int expectedLightmapping;
    };
    // The near plane has a floor of 1% of the range, itself capped at 0.1: range 5 gives 0.05,
    // while range 50 gives 0.1 and not 0.5. Its ceiling is the range, so 20 becomes 10. Spot
    // angles are held within 1 to 179. Lightmapping 3 turns into 4 and an area light's 4 into 2,
    // while 1 and 2 on spot lights stay as they are.
    const Case cases[] = {
        {"range 5, near 0.01", kLightSpot, 5.0f, 0.01f, 30.0f, 3, 0.05f, 30.0f, 4},
        {"range 50, near 0.01", kLightSpot, 50.0f, 0.01f, 200.0f, 1, 0.1f, 179.0f, 1},
        {"near 20", kLightSpot, 10.0f, 20.0f, 0.5f, 2, 10.0f, 1.0f, 2},
        {"area lights are baked", kLightArea, 10.0f, 0.2f, 30.0f, 4, 0.2f, 30.0f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Writing the fields directly lets out-of-range values in, so that CheckConsistency is
        // what corrects them.
        SharedLightData& data = light.GetWritableLightData();
        data.m_Type = c.type;
        data.m_Range = c.range;
        data.m_Shadows.m_NearPlane = c.nearPlane;
        data.m_SpotAngle = c.spotAngle;
        data.m_Lightmapping = c.lightmapping;
        light.CheckConsistency();
        EXPECT_NEAR(c.expectedNear, light.GetLightData().m_Shadows.m_NearPlane, 1e-6f);
        EXPECT_EQ(c.expectedAngle, light.GetLightData().m_SpotAngle);
        EXPECT_EQ(c.expectedLightmapping, light.GetLightData().m_Lightmapping);
    }
    // An area light renders fully baked whatever its baking output says.
    LightBakingOutput output;
    // The light is still the area light of the last case, and this output asks for realtime, so a
    // fully baked result can only come from the type.
    output.isBaked = true;
    output.lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeRealtime;
    light.SetBakingOutput(output);
    EXPECT_EQ(kLightmapModeFullyBaked, GetLightmapModeForRender(light.GetLightData()));

    // The spot type has to come back before the angle is tested. Half of 90 degrees is 45, whose
    // cotangent is 1.
    light.SetType(kLightSpot);
    light.SetSpotAngle(90.0f);
    EXPECT_NEAR(1.0f, light.GetLightData().m_CotanHalfSpotAngle, 1e-6f);
    light.SetIntensity(-1.0f);
    EXPECT_EQ(0.0f, light.GetIntensity());
}

TEST(Light, AreaLightRangeIsZeroBelowTheThresholdIntensity)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightArea, Vector3f(0, 0, 0));
    EXPECT_NEAR(7.053368f, light.GetLightData().m_AreaLightRange, 1e-5f);
    // At this intensity the derived range is exactly zero, which is the edge case for whatever the
    // vertex light record computes from it; its range must still be a number.
    light.SetIntensity(0.001f);
    EXPECT_EQ(0.0f, light.GetLightData().m_AreaLightRange);
    EXPECT_FALSE(std::isnan(light.GetLightData().m_VertexLight.range));
}

TEST(Light, UnshareCopiesOnlyABlockSomeoneElseHolds)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    // The raw pointer serves to compare identity and takes no reference. With the light as the
    // sole holder, unsharing must keep the same block.
    const SharedLightData* original = light.GetLightDataPtr();
    light.UnshareLightData();
    EXPECT_EQ(original, light.GetLightDataPtr());

    original->AddRef(); // a culling record, say
    light.SetIntensity(3.0f);
    // The setter had to copy before writing: the other holder keeps reading the old intensity of 1
    // while the light sees 3.
    EXPECT_NE(original, light.GetLightDataPtr());
    EXPECT_EQ(1.0f, original->m_Intensity);
    EXPECT_EQ(3.0f, light.GetIntensity());
    // The light gave up its reference to the old block when it switched to the copy, so only the
    // one taken by this test remains. The release below returns it, and the block must not be
    // touched afterwards.
    EXPECT_EQ(1, original->GetRefCount());
    original->Release();
}

TEST(Light, FinalColorInLinearIntensityUsesTheColorTemperatureOnlyWhenAsked)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    // These fields are written past the setters, so the final colour is stale until
    // PrecalcLightColor runs. Its argument says whether intensity is linear.
    SharedLightData& data = light.GetWritableLightData();
    data.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    data.m_Intensity = 2.0f;
    data.m_ColorTemperature = 2000.0f;

    data.m_UseColorTemperature = true;
    // The temperature is switched on here, yet equal red and blue show that it has no effect
    // without linear intensity.
    data.PrecalcLightColor(false);
    EXPECT_FLOAT_EQ(1.0f, data.m_FinalColor.r); // linear of 0.5 x 2, no tint
    EXPECT_FLOAT_EQ(1.0f, data.m_FinalColor.b);

    data.m_UseColorTemperature = false;
    data.PrecalcLightColor(true);
    // This is the sRGB value 0.5 converted to linear. The colour is converted before the intensity
    // multiplies it, giving about 0.428; converting the product 0.5 x 2 would give 1 instead.
    const float linearHalf = 0.21404114f;
    EXPECT_NEAR(2.0f * linearHalf, data.m_FinalColor.r, 1e-5f);
    EXPECT_NEAR(2.0f * linearHalf, data.m_FinalColor.b, 1e-5f);

    data.m_UseColorTemperature = true;
    data.PrecalcLightColor(true);
    EXPECT_LT(data.m_FinalColor.b, data.m_FinalColor.r); // 2000 K is reddish
}

TEST(Light, NonSquareSpotCookieIsRefusedAndDirectionalKeepsIt)
{
    LightWorld world;
    Texture2D* cookie = Object::Produce<Texture2D>();
    ASSERT_TRUE(cookie->InitTexture(256, 128, kTexFormatARGB32, 1));
    Light& spot = world.MakeLight(kLightSpot, Vector3f(0, 0, 0));
    // The capture has to exist before SetCookie, since the refusal shows up as a logged message as
    // well as an empty cookie.
    LogCapture log;
    spot.SetCookie(cookie);
    EXPECT_EQ(1u, log.CountContaining("Spotlight cookies must be square (width and height must be equal)"));
    EXPECT_EQ(nullptr, spot.GetLightData().GetCookie());
    EXPECT_FALSE(spot.GetLightData().m_HasCookie);

    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    sun.SetCookie(cookie);
    EXPECT_EQ(cookie, sun.GetLightData().GetCookie());
    EXPECT_TRUE(sun.GetLightData().m_HasCookie);

    // A 2D cookie on a point light goes without a word.
    Light& point = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    point.SetCookie(cookie);
    EXPECT_EQ(nullptr, point.GetLightData().GetCookie());
    DestroySingleObject(cookie);
}

TEST(Light, VertexLightRecordFollowsTheType)
{
    LightWorld world;
    Light& spot = world.MakeLight(kLightSpot, Vector3f(1, 2, 3));
    spot.SetRange(5.0f);
    const GfxVertexLight& v = spot.GetLightData().m_VertexLight;
    EXPECT_EQ(Vector4f(1, 2, 3, 1), v.position);
    // The quadratic factor is 25 over the squared range, so a range of 5 gives exactly 1.
    EXPECT_FLOAT_EQ(1.0f, v.quadAtten);
    EXPECT_EQ(30.0f, v.spotAngle);
    EXPECT_EQ(5.0f, v.range);

    Light& sun = world.MakeLight(kLightDirectional, Vector3f(1, 2, 3));
    // For a directional light the record's position holds the forward axis with w 0, and the place
    // (1, 2, 3) must not appear in it. A spot light stores its place with w 1. The angle of -1
    // marks a light without a cone.
    LightWorld::Aim(sun, Vector3f(0, -1, 0));
    const GfxVertexLight& d = sun.GetLightData().m_VertexLight;
    EXPECT_NEAR(-1.0f, d.position.y, 1e-5f);
    EXPECT_EQ(0.0f, d.position.w);
    EXPECT_EQ(-1.0f, d.spotAngle);
}

// ---------------------------------------------------------------------------------------
// Serialized form

namespace
{
// A stored light of an older version: only the fields the conversions read.
struct OldLightRecord
{
    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes into the generated type tree, which is how the reader knows which
        // conversions to apply.
        transfer.SetVersion(version);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // The flag belongs to the layout only up to version 6. The alignment after it pads the
        // single byte, so tree and data stay in step.
        if (version <= 6)
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        transfer.Align();
    }
    int version = 5;
    int32_t type = kLightSpot;
    float intensity = 0.25f;
    float spotAngle = 40.0f;
    bool lightmapped = false;
};

// Tree and bytes come from the same record and so describe the same layout. The light is read in
// place, which lets a test read several records over one light.
void ReadOld(Light& light, OldLightRecord& record)
{
    TypeTree tree;
    GenerateTree(record, tree);
    SafeReadObject(light, tree, WriteValue(record));
}

struct OldBakingOutput
{
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(mask, "lightmapBakeMask");
    }
    int32_t mask = 0;
};
} // namespace

TEST(LightTransfer, VersionFiveIntensityDoublesAndMovesToGammaInLinearSpace)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    {
        ScopedColorSpace linear(1);
        // Each read replaces the intensity, so the check after the loop sees only the result for
        // 0.5.
        for (float stored : {0.25f, 0.5f})
        {
            OldLightRecord record;
            record.intensity = stored;
            ReadOld(light, record);
        }
        EXPECT_EQ(1.0f, light.GetIntensity()); // 0.5 doubles to exactly 1
        OldLightRecord record;
        // The default 0.25 doubles to 0.5, and the linear to gamma conversion then raises it to
        // about 0.7354. The value 1 checked above is a fixed point of that curve, so it alone
        // would not reveal the conversion.
        ReadOld(light, record);
        EXPECT_NEAR(0.7354f, light.GetIntensity(), 1e-4f);
    }
    // The linear settings went out of scope with the block above, which put the previous ones back
    // before these are installed. In gamma space only the doubling applies, hence the exact
    // comparison with 0.5.
    ScopedColorSpace gamma(0);
    OldLightRecord record;
    ReadOld(light, record);
    EXPECT_EQ(0.5f, light.GetIntensity());
}

TEST(LightTransfer, OlderVersionsConvertCookieSizeBakingAndTemperature)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    OldLightRecord two;
    two.version = 2;
    ReadOld(light, two);
    // The cookie size is derived as twice the stored spot angle of 40. The record holds no
    // temperature, so the light gets 6570 with its use switched off.
    EXPECT_EQ(80.0f, light.GetLightData().m_CookieSize);
    EXPECT_EQ(6570.0f, light.GetLightData().m_ColorTemperature);
    EXPECT_FALSE(light.GetLightData().m_UseColorTemperature);

    OldLightRecord six;
    six.version = 6;
    six.lightmapped = true;
    ReadOld(light, six);
    EXPECT_EQ(kLightmapBakeTypeBaked, light.GetLightData().m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_TRUE(light.GetLightData().m_BakingOutput.isBaked);
    // Reading over the light that was just baked shows that a cleared flag resets the baking
    // output and does not merely leave it alone.
    six.lightmapped = false;
    ReadOld(light, six);
    const LightBakingOutput& output = light.GetLightData().m_BakingOutput;
    EXPECT_EQ(kLightmapBakeTypeRealtime, output.lightmapBakeMode.lightmapBakeType);
    EXPECT_EQ(2, output.lightmapBakeMode.mixedLightingMode);
    EXPECT_FALSE(output.isBaked);
    EXPECT_EQ(-1, output.probeOcclusionLightIndex);
}

TEST(LightTransfer, VersionOneBakingOutputMaskConverts)
{
    const struct
    {
        // Bit 0x20000 changes the outcome even beside bit 1: 0x20001 gives bake type 1 and mixed
        // mode 0, while 1 alone gives 4 and 2. An empty mask yields the same modes as 1 but counts
        // as not baked.
        int32_t mask;
        int bakeType, mixedMode;
        bool baked;
    } cases[] = {{0x20001, 1, 0, true}, {1, 4, 2, true}, {2, 2, 2, true},
                 {4, 1, 1, true},       {8, 1, 2, true}, {0, 4, 2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        OldBakingOutput old;
        old.mask = c.mask;
        TypeTree tree;
        GenerateTree(old, tree);
        LightBakingOutput output;
        // Starting from true makes the empty mask prove something: the conversion has to clear the
        // flag, not just set it.
        output.isBaked = true;
        transfer_test_support::ReadValue(WriteValue(old), output, 0, &tree);
        EXPECT_EQ(c.bakeType, output.lightmapBakeMode.lightmapBakeType);
        EXPECT_EQ(c.mixedMode, output.lightmapBakeMode.mixedLightingMode);
        EXPECT_EQ(c.baked, output.isBaked);
    }
}

TEST(LightTransfer, CurrentVersionRoundTrips)
{
    // Lights without game objects: the record's game object reference stays out of it.
    Light& a = *Object::Produce<Light>();
    Light& b = *Object::Produce<Light>();
    // Only the source is reset to defaults before its setters run. The other light takes the
    // values compared below from the read.
    a.Reset();
    a.SetType(kLightSpot);
    a.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    a.SetRange(7.0f);
    a.SetCullingMask(0x00F0u);
    a.SetShadowType(kShadowSoft);
    transfer_test_support::ReadObject(b, transfer_test_support::WriteObject(a));
    EXPECT_EQ(kLightSpot, b.GetType());
    EXPECT_EQ(0.2f, b.GetColor().g);
    EXPECT_EQ(7.0f, b.GetRange());
    EXPECT_EQ(0x00F0u, b.GetLightData().m_CullingMask);
    EXPECT_EQ(kShadowSoft, b.GetLightData().m_Shadows.m_Type);
    // No world owns these two lights, so the test destroys them itself.
    DestroySingleObject(&a);
    DestroySingleObject(&b);
}

TEST(LightBinding, SettersStoreAsTheyShould)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    GenericPropertyBinding* binding = CreateLightAnimationBinding();
    // A failed ASSERT leaves only this lambda, not the test, so the checks after a failed call
    // still run. The lambda must return void for ASSERT to compile.
    auto set = [&](const char* path, float value)
    {
        GenericBinding generic;
        ASSERT_TRUE(binding->GenerateBinding(path, false, generic)) << path;
        BoundCurve bound;
        ASSERT_TRUE(binding->BindValue(light, generic, bound));
        binding->SetFloatValue(bound, value);
    };
    set("m_Range", -3.0f);
    EXPECT_EQ(0.0f, light.GetRange());
    set("m_Shadows.m_Bias", 20.0f);
    // The bias is stored as given, unlike the range above, which is clamped at zero.
    EXPECT_EQ(20.0f, light.GetLightData().m_Shadows.m_Bias);
    set("m_DrawHalo", -0.5f);
    // A bool is animated through a float: a clear distance from zero means on, whatever the sign,
    // and a tiny value such as 0.0005 counts as off.
    EXPECT_TRUE(light.GetLightData().m_DrawHalo);
    set("m_DrawHalo", 0.0005f);
    EXPECT_FALSE(light.GetLightData().m_DrawHalo);
    set("m_Color.g", 0.25f);
    EXPECT_EQ(0.25f, light.GetColor().g);
    set("m_SpotAngle", 500.0f);
    // The animated angle meets the same upper limit of 179 as in the validation test.
    EXPECT_EQ(179.0f, light.GetLightData().m_SpotAngle);
    ORRERY_DELETE(binding, kMemAnimation);
}

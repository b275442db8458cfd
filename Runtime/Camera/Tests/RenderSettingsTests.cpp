// Render settings: fog and ambient device values, the final ambient probe, validation and old files.
#include <gtest/gtest.h>

#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

using light_tests::ScopedColorSpace;
using namespace builtin_light_params;

namespace render_settings_tests
{
// Sets fields on one RenderSettings object, runs its update methods and reads the outcome from the
// device's built-in vectors, the shared shader keywords or the object's own getters. SetUp
// produces new settings for each test and TearDown destroys them, along with the skybox material
// if one was made. Device vectors and keywords are global and outlast a call, so a test must apply
// the settings before it reads them. The file tests write a record, read it back through the
// transfer support code and compare fields.
class RenderSettingsTest : public testing::Test
{
protected:
    void SetUp() override { settings = Object::Produce<RenderSettings>(); }
    void TearDown() override
    {
        // Only tests that call GiveSkybox have a material to destroy.
        if (material != nullptr)
            DestroySingleObject(material);
        DestroySingleObject(settings);
    }
    const Vector4f& DeviceVector(int index) const
    {
        return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index));
    }
    void GiveSkybox()
    {
        material = Object::Produce<Material>();
        settings->SetSkyboxMaterial(material);
    }

    RenderSettings* settings = nullptr;
    Material* material = nullptr;
};
} // namespace render_settings_tests
using namespace render_settings_tests;

TEST_F(RenderSettingsTest, LinearFogParamsAndNoFogDefaults)
{
    settings->m_Fog = true;
    settings->m_FogMode = kFogModeLinear;
    settings->m_LinearFogStart = 10.0f;
    settings->m_LinearFogEnd = 110.0f;
    settings->m_FogDensity = 0.5f;
    settings->ApplyFogParams();
    const Vector4f params = DeviceVector(kVecFogParams);
    EXPECT_FLOAT_EQ(0.5f * 1.2011224f, params.x);
    EXPECT_FLOAT_EQ(0.5f * 1.442695f, params.y);
    // z is -1 / (end - start) = -1 / 100 and w is end / (end - start) = 110 / 100. So distance * z
    // + w is 1 at the start distance of 10 and falls to 0 at the end distance of 110.
    EXPECT_FLOAT_EQ(-0.01f, params.z);
    EXPECT_FLOAT_EQ(1.1f, params.w);
    EXPECT_TRUE(Tintwork::g_SharedPassContext->keywords.test(kKeywordFogLinear));

    settings->m_FogColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    // Switching fog off must overwrite the linear values applied above, because the device would
    // otherwise keep them: start and end move far away, and density and params become zero.
    settings->SetUseFogNoDirty(false);
    EXPECT_EQ(Vector4f(10000, 10000, 10000, 10000), DeviceVector(kVecFogStart));
    EXPECT_EQ(Vector4f(20000, 20000, 20000, 20000), DeviceVector(kVecFogEnd));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), DeviceVector(kVecFogDensity));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), DeviceVector(kVecFogParams));
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), DeviceVector(kVecFogColor)); // written all the same
    // The linear keyword was set by the earlier call and stays in the shared context until it is
    // cleared, so all three modes are checked.
    for (int bit : {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2})
        EXPECT_FALSE(Tintwork::g_SharedPassContext->keywords.test(bit));

    // Start equal to end: no division.
    settings->m_Fog = true;
    // The start is still 10 from above, so the range is now zero, and z and w must come out as 0
    // instead of an infinity.
    settings->m_LinearFogEnd = 10.0f;
    settings->ApplyFogParams();
    EXPECT_EQ(0.0f, DeviceVector(kVecFogParams).z);
    EXPECT_EQ(0.0f, DeviceVector(kVecFogParams).w);
    settings->m_FogMode = kFogModeExp2;
    settings->ApplyFogParams();
    EXPECT_TRUE(Tintwork::g_SharedPassContext->keywords.test(kKeywordFogExp2));
}

TEST_F(RenderSettingsTest, SkyboxAmbientScalesTheStoredProbeByTheLinearisedIntensity)
{
    // The coefficients run from 1 to 27, so the last one, index 26, holds 27 and shows whether the
    // scale reaches the end of the array.
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < 27; i++)
        probe.sh[i] = float(i + 1);
    settings->SetAmbientProbe(probe);
    settings->m_AmbientMode = kAmbientModeSkybox;
    settings->m_AmbientIntensity = 0.5f;
    GiveSkybox();
    settings->UpdateFinalAmbientProbe();
    // An intensity of 0.5 converted from gamma to linear is ((0.5 + 0.055) / 1.055) ^ 2.4 =
    // 0.214041, so the last coefficient becomes about 5.779.
    EXPECT_NEAR(0.214041f * 27.0f, settings->GetFinalAmbientProbe().sh[26], 1e-4f);

    // Without a skybox material the sky colour alone, as in flat mode.
    settings->SetSkyboxMaterial(nullptr);
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings->UpdateFinalAmbientProbe();
    const SphericalHarmonicsL2 skyboxless = settings->GetFinalAmbientProbe();
    // The grey 0.5 is linearised to 0.214041 and lands in the constant term alone. The intensity,
    // still 0.5, is not applied on top; that would give about 0.0458.
    EXPECT_NEAR(0.214041f, skyboxless.sh[0], 1e-5f);
    EXPECT_EQ(0.0f, skyboxless.sh[1]);
    settings->m_AmbientMode = kAmbientModeFlat;
    settings->UpdateFinalAmbientProbe();
    EXPECT_TRUE(skyboxless == settings->GetFinalAmbientProbe());

    // Trilight with one colour everywhere has no directional terms.
    settings->m_AmbientMode = kAmbientModeTrilight;
    // With equator and ground equal to the sky colour, the differences that would feed the
    // directional terms vanish and the result equals the flat probe.
    settings->m_AmbientEquatorColor = settings->m_AmbientGroundColor = settings->m_AmbientSkyColor;
    settings->UpdateFinalAmbientProbe();
    EXPECT_TRUE(skyboxless == settings->GetFinalAmbientProbe());
}

TEST_F(RenderSettingsTest, AmbientDeviceValuesAndIndirectSpecular)
{
    ScopedColorSpace linear(1);
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings->SetupAmbient();
    EXPECT_NEAR(0.214041f, DeviceVector(kVecAmbientSky).x, 1e-5f);
    // The light model ambient is half the linear sky colour: 0.214041 / 2 = 0.107021.
    EXPECT_NEAR(0.107021f, DeviceVector(kVecLightModelAmbient).x, 1e-5f);
    EXPECT_EQ(0.5f, DeviceVector(kVecLightModelAmbient).w);

    settings->UpdateIndirectSpecularColor();
    // There is no skybox material yet, so the colour is black.
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), settings->GetIndirectSpecularColor());
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.sh[0] = 0.25f;
    settings->SetAmbientProbe(probe);
    GiveSkybox();
    settings->m_ReflectionIntensity = 2.0f;
    settings->UpdateIndirectSpecularColor();
    // The probe's 0.25 times the reflection intensity of 2 gives 0.5 in red. Green and blue stay 0
    // because only sh[0] was set, and alpha carries the intensity itself.
    EXPECT_EQ(ColorRGBAf(0.5f, 0, 0, 2.0f), settings->GetIndirectSpecularColor());
}

TEST_F(RenderSettingsTest, ValidationClampsAndSnaps)
{
    // Snapping picks the nearest power of two, and a tie goes up: 96 lies midway between 64 and
    // 128 and becomes 128, while 95 becomes 64. The rows 0, 1 and 4096 reach the clamps, and 128
    // stays as it is.
    const struct
    {
        int resolution, expected;
    } resolutions[] = {{96, 128}, {95, 64},   {1, 16},
                       {0, 16},   {128, 128}, {4096, 2048}}; // snapped, then clamped to 16..2048
    for (const auto& c : resolutions)
    {
        settings->m_DefaultReflectionResolution = c.resolution;
        settings->CheckConsistency();
        EXPECT_EQ(c.expected, settings->m_DefaultReflectionResolution) << c.resolution;
    }
    settings->m_ReflectionBounces = 0;
    settings->m_FogDensity = -1.0f;
    settings->m_LinearFogStart = 10.0f;
    settings->m_LinearFogEnd = 5.0f;
    settings->CheckConsistency();
    EXPECT_EQ(1, settings->m_ReflectionBounces);
    EXPECT_EQ(0.0f, settings->m_FogDensity);
    // An end below the start is moved to just past it, 10 + 0.01, which keeps the fog range
    // positive.
    EXPECT_FLOAT_EQ(10.01f, settings->m_LinearFogEnd);
    // Bounces are clamped at both ends: 0 became 1 above, and 9 becomes 5 here.
    settings->m_ReflectionBounces = 9;
    settings->CheckConsistency();
    EXPECT_EQ(5, settings->m_ReflectionBounces);
}

namespace render_settings_tests
{
// Writes the ambient fields as older files laid them out. It reports the type name of the real
// settings so that its record can be read as one, and the version member picks the layout at run
// time: a single colour up to version 1, otherwise sky colour, intensity and mode.
struct OldRenderSettings
{
    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version <= 1)
            transfer.Transfer(ambient, "m_Ambient");
        else
        {
            transfer.Transfer(sky, "m_AmbientSkyColor");
            transfer.Transfer(intensity, "m_AmbientIntensity");
            transfer.Transfer(mode, "m_AmbientMode");
        }
    }
    int version = 1;
    ColorRGBAf ambient = ColorRGBAf(0.3f, 0.2f, 0.1f, 1.0f);
    ColorRGBAf sky = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
    float intensity = 2.0f;
    int32_t mode = kAmbientModeTrilight;
};

// The type tree and the bytes come from the same record, so both take the same version branch in
// Transfer and describe the same fields. Changing the version between the two steps would make
// them disagree.
void ReadOld(RenderSettings& settings, OldRenderSettings& record)
{
    TypeTree tree;
    transfer_test_support::GenerateTree(record, tree);
    transfer_test_support::SafeReadObject(settings, tree, transfer_test_support::WriteValue(record));
}
} // namespace render_settings_tests
using namespace render_settings_tests;

TEST_F(RenderSettingsTest, OlderFilesConvertTheirAmbientSettings)
{
    ScopedColorSpace gamma(0);
    OldRenderSettings one;
    ReadOld(*settings, one);
    EXPECT_EQ(kAmbientModeFlat, settings->m_AmbientMode);
    // Version 1 had one ambient colour, which is copied to sky, equator and ground so that flat
    // mode and trilight mode start from the same value.
    for (const ColorRGBAf& c :
         {settings->m_AmbientSkyColor, settings->m_AmbientEquatorColor, settings->m_AmbientGroundColor})
        EXPECT_EQ(one.ambient, c);

    OldRenderSettings six;
    six.version = 6;
    // The same settings object is read again, so this record has to replace what version 1 left
    // behind.
    ReadOld(*settings, six);
    // The stored intensity is folded into the colour: 0.1 * 2 = 0.2 per channel, and alpha is
    // multiplied too, 1 * 2 = 2.
    EXPECT_EQ(ColorRGBAf(0.2f, 0.2f, 0.2f, 2.0f), settings->m_AmbientSkyColor);
}

TEST_F(RenderSettingsTest, TheCurrentLayoutRoundTrips)
{
    settings->m_Fog = true;
    settings->m_FogMode = kFogModeExp;
    settings->m_FogColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    SphericalHarmonicsL2 probe;
    // Each coefficient gets a different value, so a dropped or swapped one would break the
    // comparison after reading.
    for (int i = 0; i < 27; i++)
        probe.sh[i] = float(i);
    settings->SetAmbientProbe(probe);
    RenderSettings* copy = Object::Produce<RenderSettings>();
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*settings));
    EXPECT_TRUE(copy->m_Fog);
    EXPECT_EQ(kFogModeExp, copy->m_FogMode);
    EXPECT_EQ(settings->m_FogColor, copy->m_FogColor);
    EXPECT_TRUE(probe == copy->GetAmbientProbe());
    DestroySingleObject(copy);
    // The arguments 0.5 and 2 have the product 1, and the factor is 1 - 1/e, about 0.632.
    EXPECT_FLOAT_EQ(1.0f - std::exp(-1.0f), RenderSettings::CalcFogFactor(0.5f, 2.0f));
}

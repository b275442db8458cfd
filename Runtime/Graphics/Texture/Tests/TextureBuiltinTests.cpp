/*
 * Checks the textures that builtintex generates at startup: their texel values, settings, upload
 * state and bindings in the device's builtin parameters. Generation does its work once until
 * CleanupBuiltinTextures is called, so the fixture generates before each test and tears everything
 * down after it. Textures are looked up by name, which returns the base type, and the tests cast
 * or read raw bytes from there. Graphics capabilities decide which layered textures exist, and a
 * test that changes them must destroy and generate again.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"

#include <cstring>

#include <cmath>
#include <vector>

namespace texture_builtin_tests
{
class TextureBuiltinTest : public testing::Test
{
protected:
    void SetUp() override { builtintex::GenerateBuiltinTextures(); }
    void TearDown() override { DestroyAll(); }
    // Collects the textures while their names can still be looked up, then runs the cleanup, and
    // destroys the objects last. A name that finds nothing is skipped, as happens when the device
    // lacks a layered kind.
    static void DestroyAll()
    {
        std::vector<Texture*> made;
        for (const char* name : kNames)
            if (Texture* t = builtintex::FindBuiltinTexture(name))
                made.push_back(t);
        for (const char* name : kLayeredNames)
            if (Texture* t = builtintex::FindBuiltinTexture(name))
                made.push_back(t);
        builtintex::CleanupBuiltinTextures();
        for (Texture* t : made)
            DestroySingleObject(t);
    }
    // Reads one texel of mip 0. The start value 1, 2, 3, 4 matches no colour the tests expect, so
    // a read that stores nothing cannot pass as a right answer. EXPECT is used because gtest's
    // ASSERT macros need a function returning void.
    static ColorRGBA32 Texel(const char* name, int x, int y)
    {
        Texture2D* t = builtintex::GetTextureByName(name);
        EXPECT_NE(nullptr, t) << name;
        ColorRGBA32 c(1, 2, 3, 4);
        if (t != nullptr)
        {
            EXPECT_TRUE(t->GetPixels(x, y, 1, 1, 0, &c, 0));
        }
        return c;
    }
    static constexpr const char* kNames[] = {"OrreryNormalMap",      "OrreryWhite",        "OrreryBlack",
                                             "OrreryRandomRotation", "OrreryRed",          "OrreryGrey",
                                             "OrreryGrayscaleRamp",  "OrreryHalo",         "OrreryAttenuation",
                                             "OrreryDefault2D",      "OrreryDitherMask2D", "OrreryNHxRoughness"};
    static constexpr const char* kLayeredNames[] = {"OrreryBlackCube",      "OrreryDefaultCube",
                                                    "OrreryDitherMask3D",   "OrreryDefault3D",
                                                    "OrreryDefault2DArray", "OrreryDefaultCubeArray"};
    // As a member, the device is constructed before SetUp runs and destroyed after TearDown, so it
    // exists during both generation and destruction.
    TextureTestDevice m_Device;
};

TEST_F(TextureBuiltinTest, TheConstantTexturesHoldTheirColours)
{
    struct Case
    {
        const char* name;
        uint8_t r, g, b, a;
    };
    // Some neighbours are easily confused: the grey texture holds 127 but the 2D default holds
    // 128, and red has an alpha of 0 while white has 255.
    const Case cases[] = {{"OrreryGrey", 127, 127, 127, 127},
                          {"OrreryRed", 255, 0, 0, 0},
                          {"OrreryBlack", 0, 0, 0, 0},
                          {"OrreryWhite", 255, 255, 255, 255},
                          {"OrreryDefault2D", 128, 128, 128, 128},
                          {"OrreryNormalMap", 127, 127, 255, 255}};
    for (const Case& c : cases)
    {
        const ColorRGBA32 t = Texel(c.name, 3, 2);
        EXPECT_EQ(c.r, t.r) << c.name;
        EXPECT_EQ(c.g, t.g) << c.name;
        EXPECT_EQ(c.b, t.b) << c.name;
        EXPECT_EQ(c.a, t.a) << c.name;
    }
    // The ramp stores the column number as its value, so column 200 reads 200.
    EXPECT_EQ(200, Texel("OrreryGrayscaleRamp", 200, 1).g);
    EXPECT_EQ(3, builtintex::GetTextureByName("OrreryRed")->GetMipmapCount()) << "the red texture has mips";
    EXPECT_EQ(Object::HideFlags(125), builtintex::GetWhiteTexture()->GetHideFlags());
    EXPECT_EQ(1, builtintex::GetTextureByName("OrreryHalo")->GetSettings().m_WrapU) << "lookup tables clamp";
}

TEST_F(TextureBuiltinTest, LookupTablesFollowTheirFormulas)
{
    Texture2D* rough = builtintex::GetTextureByName("OrreryNHxRoughness");
    ASSERT_NE(nullptr, rough);
    ColorRGBAf last;
    // Passing a ColorRGBAf reads the table as floats, which keeps precision that 8-bit texels
    // would lose. Column 255 is the end of a row.
    ASSERT_TRUE(rough->GetPixels(255, 0, 1, 1, 0, &last, 0));
    EXPECT_EQ(0.0f, last.a) << "r = 0 scales the last column to 0";
    Texture2D* attenuation = builtintex::GetAttenuationTexture();
    ASSERT_NE(nullptr, attenuation);
    ColorRGBAf first, end;
    ASSERT_TRUE(attenuation->GetPixels(0, 0, 1, 1, 0, &first, 0));
    // The table must run from the function's value at 0, which is 1, down to exactly 0 in column
    // 1023, so light ends without a visible edge.
    ASSERT_TRUE(attenuation->GetPixels(1023, 0, 1, 1, 0, &end, 0));
    EXPECT_FLOAT_EQ(LightAttenuateNormalized(0), first.a);
    EXPECT_EQ(0.0f, end.a);
    EXPECT_FLOAT_EQ(1.0f, LightAttenuateNormalized(0));
    // Inputs past the normalized range give 0 and do not go negative.
    EXPECT_FLOAT_EQ(0.0f, LightAttenuateNormalized(1.5f));
    // The halo is bright at its centre and dark at its corners.
    EXPECT_GT(Texel("OrreryHalo", 32, 32).a, 240);
    EXPECT_EQ(0, Texel("OrreryHalo", 0, 0).a);
}

TEST_F(TextureBuiltinTest, DitherLayersLightTheirCountOfTexels)
{
    Texture2D* dither = builtintex::GetTextureByName("OrreryDitherMask2D");
    ASSERT_NE(nullptr, dither);
    EXPECT_EQ(0, dither->GetSettings().m_FilterMode);
    const uint8_t* bytes = dither->GetImageData();
    // The counts skip 8: layers 0 to 7 light as many texels as their index, and layers 8 to 15
    // light one more. The mask thus runs from empty to all 16 texels in 16 layers.
    const int expected[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int layer = 0; layer < 16; ++layer)
    {
        int lit = 0;
        // A layer is 16 consecutive bytes, so layer 3 covers bytes 48 to 63. The comparison yields
        // 0 or 1 and is added to the count.
        for (int j = 0; j < 16; ++j)
            lit += bytes[layer * 16 + j] == 255;
        EXPECT_EQ(expected[layer], lit) << "layer " << layer;
    }
}

TEST_F(TextureBuiltinTest, TheCubesHoldTheirColourOnEveryFaceAndTheVolumeMaskRepeatsTheLayers)
{
    Cubemap* black = builtintex::GetBlackCube();
    ASSERT_NE(nullptr, black);
    EXPECT_EQ(1, black->GetSettings().m_WrapU);
    EXPECT_TRUE(black->IsUploaded());
    // The lookup returns a Texture pointer and the cast is unchecked, so it relies on this name
    // belonging to a cubemap.
    Cubemap* grey = static_cast<Cubemap*>(builtintex::FindBuiltinTexture("OrreryDefaultCube"));
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(0, black->GetTextureData()->GetImagePointer(face)[3]) << face;
        EXPECT_EQ(128, grey->GetTextureData()->GetImagePointer(face)[0]) << face;
    }
    Texture3D* dither3D = static_cast<Texture3D*>(builtintex::FindBuiltinTexture("OrreryDitherMask3D"));
    Texture2D* dither2D = builtintex::GetTextureByName("OrreryDitherMask2D");
    // The depth is asserted before the comparison, which reads 16 slices of 16 bytes, 256 in all.
    // Equal bytes mean that slice n of the volume is layer n of the 2D mask.
    ASSERT_EQ(16, dither3D->GetDepth());
    EXPECT_EQ(0, std::memcmp(dither2D->GetImageData(), dither3D->GetRawImageData(), 256));
    EXPECT_EQ(0, dither3D->GetSettings().m_FilterMode);
}

TEST_F(TextureBuiltinTest, WithoutLayeredKindsTheirDefaultsAndTheVolumeMaskAreZero)
{
    // SetUp has already generated with full capabilities, and a second call would change nothing.
    // Destroying first makes the next generation see the reduced capabilities.
    DestroyAll();
    GetGraphicsCaps().m_Has3DTextures = false;
    GetGraphicsCaps().m_ShaderCaps &= ~(kShaderCaps2DArrays | kShaderCapsCubeArrays);
    builtintex::GenerateBuiltinTextures();
    EXPECT_EQ(TextureID(), builtintex::GetDefaultTexture(kTexDim3D));
    EXPECT_EQ(TextureID(), builtintex::GetDefaultTexture(kTexDim2DArray));
    EXPECT_EQ(TextureID(), builtintex::GetDefaultTexture(kTexDimCubeArray));
    // Plain cubemaps depend on none of the capabilities cleared above, so their default must
    // remain.
    EXPECT_NE(TextureID(), builtintex::GetDefaultTexture(kTexDimCUBE));
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    // Slot 16 is where the volume mask is bound when 3D textures exist. Without them it must hold
    // an empty ID and no dimension.
    EXPECT_EQ(TextureID(), values.GetTexEnvParam(16).m_TextureID) << "no 3D dither mask";
    EXPECT_EQ(kTexDimNone, values.GetTexEnvParam(16).m_TexDim);
}

TEST_F(TextureBuiltinTest, GenerationRunsOnceAndBindsTheDevicesBuiltinProperties)
{
    Texture2D* white = builtintex::GetWhiteTexture();
    // A second call must keep the existing objects; a rebuilt white texture would leave earlier
    // pointers and bindings stale.
    builtintex::GenerateBuiltinTextures();
    EXPECT_EQ(white, builtintex::GetWhiteTexture());
    // The numbers passed to GetTexEnvParam are slots in the builtin parameter table. Several slots
    // share one texture: black serves 1 and 9, white serves 0 and 12, and the black cube serves 8
    // and 20.
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    EXPECT_EQ(white->GetTextureID(), values.GetTexEnvParam(0).m_TextureID);
    EXPECT_EQ(builtintex::GetBlackTextureID(), values.GetTexEnvParam(1).m_TextureID);
    EXPECT_EQ(builtintex::GetBlackTextureID(), values.GetTexEnvParam(9).m_TextureID) << "lightmap";
    EXPECT_EQ(white->GetTextureID(), values.GetTexEnvParam(12).m_TextureID) << "shadow mask";
    Texture* dither3D = builtintex::FindBuiltinTexture("OrreryDitherMask3D");
    ASSERT_NE(nullptr, dither3D);
    EXPECT_EQ(dither3D->GetTextureID(), values.GetTexEnvParam(16).m_TextureID);
    EXPECT_EQ(kTexDim3D, values.GetTexEnvParam(16).m_TexDim);
    EXPECT_EQ(builtintex::GetBlackCubeTextureID(), values.GetTexEnvParam(8).m_TextureID) << "blackCube";
    EXPECT_EQ(kTexDimCUBE, values.GetTexEnvParam(8).m_TexDim);
    EXPECT_EQ(builtintex::GetBlackCubeTextureID(), values.GetTexEnvParam(20).m_TextureID) << "orrery_SpecCube0";
    // Pairs each layered dimension with the texture that stands in when a shader property of that
    // dimension is unset.
    const struct
    {
        TextureDimension dimension;
        const char* name;
    } defaults[] = {{kTexDim3D, "OrreryDefault3D"},
                    {kTexDimCUBE, "OrreryDefaultCube"},
                    {kTexDim2DArray, "OrreryDefault2DArray"},
                    {kTexDimCubeArray, "OrreryDefaultCubeArray"}};
    for (const auto& d : defaults)
    {
        Texture* t = builtintex::FindBuiltinTexture(d.name);
        ASSERT_NE(nullptr, t) << d.name;
        EXPECT_EQ(d.dimension, t->GetDimension()) << d.name;
        EXPECT_EQ(t->GetTextureID(), builtintex::GetDefaultTexture(d.dimension)) << d.name;
        // The layered defaults carry 61, whereas the white texture carries 125; the two values
        // differ only in the bit worth 64.
        EXPECT_EQ(61u, uint32_t(t->GetHideFlags())) << d.name;
    }
    EXPECT_EQ(builtintex::GetTextureByName("OrreryDefault2D")->GetTextureID(), builtintex::GetDefaultTexture(kTexDim2D))
        << "the property sheets bind it for unset 2D textures";
    EXPECT_EQ(TextureID(), builtintex::GetDefaultTexEnv(kTexDimAny, false).m_TextureID)
        << "the dimension-1 binding stays empty";
    // The second argument asks for the multisampled variant, which is reported in the returned
    // binding.
    EXPECT_EQ(1, builtintex::GetDefaultTexEnv(kTexDim2D, true).m_MultiSampled);
    // Every texture reached the device.
    for (const char* name : kNames)
        EXPECT_TRUE(builtintex::GetTextureByName(name)->IsUploaded()) << name;
}
} // namespace texture_builtin_tests

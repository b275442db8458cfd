// Realtime GI on Mesa's OpenGL ES, in process: "Standard"'s meta pass unwraps a
// cube into its realtime-lightmap rectangle for the albedo and the emission the
// kit takes, and its forward base pass adds the realtime lightmap a renderer is
// given.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GI/Enlighten/GIDebugOverlay.h"
#include "Runtime/GI/Enlighten/GIEnvironmentRendering.h"
#include "Runtime/GI/Enlighten/GIInputRendering.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The folder is used twice: ReadShaderSource opens files in it, and LoadBuiltShader receives it
// along with the source text.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace gi_input_rendering_mesa_tests
{
// Side of the square system the input tests render. The renderer rectangle covers half of it each
// way, so 4 × 4 of the 64 texels.
constexpr int kSide = 8;

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up later,
// when the shader is loaded.
std::string ReadShaderSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Tintwork::FastPropertyName Property(const char* name)
{
    Tintwork::FastPropertyName property;
    property.Init(name);
    return property;
}

// Each test gets its own device, and the objects made on it must not outlive it. SetUp saves the
// caps, starts the device, makes it the main one and then creates the shader, texture and
// material; TearDown frees the objects while the device is still current, ends the device and puts
// the caps back last.
class GIInputRenderingMesaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the device starts, because the caps are global and the following tests
        // expect the earlier ones.
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 64, 64, kGfxLevelES3));
        // The shader, texture and material below are created through the main device, so it has to
        // be set before them.
        SetMainGfxDevice(m_Device.get());
        GetGraphicsCaps().SharedCapsPostInitialize();
        m_Standard =
            shader_test_support::LoadBuiltShader(ReadShaderSource("Standard.shader"), ORRERY_BUILTIN_SHADER_SOURCES);
        // White leaves the product of texture and colour equal to _Color, so the expected texels
        // follow from the colour alone.
        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
        ASSERT_TRUE(m_White->SetPixels32(0, white.data(), 4));
        m_White->Apply(false, false);
        m_Material = Material::CreateMaterial(m_Standard, Object::kHideAndDontSave);
        m_Material->SetTexture(Property("_MainTex"), m_White);
        // Three different channels, so a swapped order shows. They come out as 128, 64 and, with
        // blue capped at 0.97, 0.97 × 255 = 247.
        m_Material->SetColor(Property("_Color"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        m_Material->SetColor(Property("_EmissionColor"), ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        // Pooled buffers and the blit materials belong to this device, so they are dropped while
        // it is still the main one.
        GetRenderBufferManager().Cleanup();
        ImageFilters::CleanupBlitCopyMaterials();
        DestroySingleObject(m_Material);
        DestroySingleObject(m_White);
        DestroySingleObject(m_Standard);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // A cube whose every face maps to the lower-left quarter of the system.
    dynamic_array<AlbedoRendererObject> Objects(camera_tests::CameraWorld& world)
    {
        // The returned list names the renderer only by its instance ID, so the world must stay
        // alive for as long as the list is drawn from.
        GameObject& cube = world.MakeCube(Vector3f(0, 0, 0));
        cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(m_Material), 0);
        dynamic_array<AlbedoRendererObject> objects;
        AlbedoRendererObject object;
        object.instanceID = cube.QueryComponent<MeshRenderer>()->GetInstanceID();
        // Scale in x and y, offset in z and w: coordinates from 0 to 1 land on 0 to 0.5, which is
        // texels 0 to 3 of 8.
        object.lightmapST = Vector4f(0.5f, 0.5f, 0.0f, 0.0f);
        objects.push_back(object);
        return objects;
    }

    // Two steps of 255 absorb the rounding of shader arithmetic and 8-bit targets.
    static bool Near(int a, int b) { return std::abs(a - b) <= 2; }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    Shader* m_Standard = nullptr;
    Texture2D* m_White = nullptr;
    Material* m_Material = nullptr;
};

TEST_F(GIInputRenderingMesaTest, TheMetaPassWritesAlbedoInsideTheRendererRectangleOnly)
{
    // The lookup must give the last pass of "Standard"; a wrong index would draw some other pass
    // into the albedo.
    EXPECT_EQ(GetMetaShaderPassIndex(*m_Material), m_Material->GetPassCount() - 1);
    camera_tests::CameraWorld world;
    const dynamic_array<AlbedoRendererObject> objects = Objects(world);
    // Neither the cube nor the clear produces 9, so a texel that was never written fails whichever
    // branch checks it.
    std::vector<ColorRGBA32> texels(kSide * kSide, ColorRGBA32(9, 9, 9, 9));
    LogCapture log;
    // With 0, 0 and false the texels come back at full size as they were drawn, which is what
    // makes the sharp edge at texel 4 testable.
    ASSERT_TRUE(RenderAlbedoAndEmissive(kSide, kSide, objects, texels.data(), 0, 0, kGIRenderAlbedo, false, nullptr));
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const ColorRGBA32 texel = texels[y * kSide + x];
            // Blue is capped at the kit's largest albedo, 0.97.
            if (x < kSide / 2 && y < kSide / 2)
                EXPECT_TRUE(Near(texel.r, 128) && Near(texel.g, 64) && Near(texel.b, 247) && texel.a == 255)
                    << x << "," << y << ": " << int(texel.r) << " " << int(texel.g) << " " << int(texel.b) << " "
                    << int(texel.a);
            else
                EXPECT_EQ(texel, ColorRGBA32(0, 0, 0, 0)) << x << "," << y; // the clear: empty for dilation
        }

    // Post-processed: dilated into the chart's empty texels and halved.
    std::vector<ColorRGBA32> halved(kSide * kSide / 4, ColorRGBA32(9, 9, 9, 9));
    // The result is 4 × 4, so the buffer has 64 / 4 = 16 texels.
    ASSERT_TRUE(RenderAlbedoAndEmissive(kSide, kSide, objects, halved.data(), 1, 1, kGIRenderAlbedo, true, nullptr));
    EXPECT_TRUE(Near(halved[0].r, 128) && Near(halved[0].g, 64) && Near(halved[0].b, 247));
    // Evaluated from left to right: 8 / 2 × 8 / 2 - 1 = 15, the last of the 16 texels. Its alpha
    // of 0 shows that dilation does not flood the whole system.
    EXPECT_EQ(halved[kSide / 2 * kSide / 2 - 1].a, 0); // the far corner stays empty
}

TEST_F(GIInputRenderingMesaTest, OnlyMaterialsWithRealtimeEmissionAreDrawnIntoTheEmission)
{
    camera_tests::CameraWorld world;
    const dynamic_array<AlbedoRendererObject> objects = Objects(world);
    const struct
    {
        uint32_t flags;
        float red;
    } rows[] = {{1, 1.0f}, {2, 0.0f}, {5, 0.0f}}; // realtime; baked only; realtime but black
    for (const auto& row : rows)
    {
        // The material is shared by the rows but made anew for each test, so the flags need no
        // restoring.
        m_Material->m_LightmapFlags = row.flags;
        std::vector<Geo::GeoFp16Texture::Pixel> texels(kSide * kSide);
        ASSERT_TRUE(
            RenderEmissive(kSide, kSide, objects, texels.data(), 0, 0, kGIRenderRealtimeEmissive, false, nullptr));
        // Texel 0 lies inside the renderer's rectangle. The values 0, 0.5 and 1 are exact in half
        // floats, so no wider tolerance is needed.
        EXPECT_FLOAT_EQ(Geo::ConvertHalfToFloat(texels[0].r), row.red) << row.flags;
        // Follows _EmissionColor, whose green is half its red; a skipped material leaves both at
        // zero.
        EXPECT_FLOAT_EQ(Geo::ConvertHalfToFloat(texels[0].g), row.red * 0.5f) << row.flags;
        EXPECT_FLOAT_EQ(Geo::ConvertHalfToFloat(texels[0].a), 1.0f) << row.flags; // cleared opaque black
        // The far corner lies outside the rectangle and stays black even when the emission is
        // drawn.
        EXPECT_FLOAT_EQ(Geo::ConvertHalfToFloat(texels[kSide * kSide - 1].r), 0.0f) << row.flags;
    }
}

// The centre pixel of the cube seen head-on without lights, with and without a realtime lightmap.
TEST_F(GIInputRenderingMesaTest, TheForwardPassAddsTheRealtimeLightmapOfItsAtlas)
{
    // Kept so that the context can be given back its own settings object at the end.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    LightmapSettings* settings = Object::Produce<LightmapSettings>();
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    Texture2D* irradiance = Object::Produce<Texture2D>();
    ASSERT_TRUE(irradiance->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    // Dark enough that the decoded value can be added to the unlit pixel without reaching 255, and
    // opaque, so that alpha drops out of the decode.
    const std::vector<ColorRGBA32> texels(4, ColorRGBA32(25, 25, 25, 255));
    ASSERT_TRUE(irradiance->SetPixels32(0, texels.data(), 4));
    irradiance->Apply(false, false);
    // Only the irradiance is given; the other two texture slots stay empty. This single entry is
    // lightmap index 0, the one the lit renderer asks for.
    RealtimeLightmapIDData ids = {{irradiance->GetTextureID(), TextureID(), TextureID()}};
    settings->SetDynamicGILightmapTextures(&ids, 1);
    // White and without emission, so that the lightmap is added at full strength and nothing else
    // brightens the cube.
    m_Material->SetColor(Property("_Color"), ColorRGBAf(1, 1, 1, 1));
    m_Material->SetColor(Property("_EmissionColor"), ColorRGBAf(0, 0, 0, 0));

    // Builds a new world for each call, so the two frames differ only in the lightmap index. It
    // returns the pixel in the middle of the 64 × 64 target, which the cube covers.
    auto render = [&](bool realtime)
    {
        camera_tests::CameraWorld world;
        world.screen.width = 64;
        world.screen.height = 64;
        Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -3.0f));
        camera.SetClearFlags(2);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        GameObject& cube = world.MakeCube(Vector3f(0, 0, 0));
        MeshRenderer* renderer = cube.QueryComponent<MeshRenderer>();
        renderer->SetMaterial(PPtr<Material>(m_Material), 0);
        if (realtime)
            renderer->SetLightmapIndexInt(0, kDynamicLightmap);
        LogCapture log;
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        world.RenderFrame();
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
        return ScreenPixelGLES(*m_Device, 32, 32);
    };
    const std::array<uint8_t, 4> unlit = render(false), lit = render(true);
    // The decode: (range × alpha × rgb) to the power 1/2.2 in gamma space; range 1 for RGB9E5, 5 for RGBM.
    const float range = IsRealtimeGIIrradianceRGB9e5() ? 1.0f : 5.0f;
    // With 25 / 255 = 0.098 this gives 89 at range 1 and 184 at range 5.
    const int added = int(std::lround(std::pow(range * 25.0f / 255.0f, 1.0f / 2.2f) * 255.0f));
    // The difference is compared and not the lit pixel itself, so whatever light the unlit cube
    // already shows cancels out.
    EXPECT_TRUE(Near(lit[0] - unlit[0], added)) << int(lit[0]) << " - " << int(unlit[0]) << " vs " << added;
    EXPECT_TRUE(Near(lit[2] - unlit[2], added)) << int(lit[2]) << " - " << int(unlit[2]) << " vs " << added;

    // Put back before the settings are destroyed, so that the context does not point at a deleted
    // object.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, previous);
    DestroySingleObject(settings);
    DestroySingleObject(irradiance);
}
// At its own size the overlay is the texture inside a one-pixel orange frame at (4, 4).
TEST_F(GIInputRenderingMesaTest, APixelPerfectOverlayShowsTheTextureInItsFrame)
{
    // The overlay call is handed no shader, so the three are loaded before it and kept until the
    // drawing has been read back.
    std::vector<Shader*> shaders;
    for (const char* file : {"GIDebug-Color.shader", "GIDebug-TextureUV.shader", "GIDebug-UV1sAsPositions.shader"})
        shaders.push_back(shader_test_support::LoadBuiltShader(ReadShaderSource(file), ORRERY_BUILTIN_SHADER_SOURCES));
    Texture2D* texture = BuildSystemTexture(8, 8, kGITextureTypeAlbedo);
    ASSERT_NE(texture, nullptr);
    const std::vector<ColorRGBA32> red(64, ColorRGBA32(255, 0, 0, 255));
    ASSERT_TRUE(texture->SetPixels32(0, red.data(), 64));
    // SetPixels32 changes the texture's own copy of the pixels; this hands them to the device for
    // the overlay to sample.
    texture->UpdateImageDataDontTouchMipmap();
    camera_tests::CameraWorld world;
    world.screen.width = 64;
    world.screen.height = 64;
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    LogCapture log;
    DoRenderUVOverlay(texture, kDynamicLightmap, nullptr, kGITextureTypeAlbedo, 0.0f);
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    // The frame takes pixel 4, the eight texels take 5 to 12 and the frame's far side takes 13. So
    // (12, 12) is the last red pixel and (14, 14) is background again; an overlay scaled by even a
    // little misses one of them.
    const std::array<uint8_t, 4> frame = ScreenPixelGLES(*m_Device, 4, 4), inside = ScreenPixelGLES(*m_Device, 8, 8),
                                 corner = ScreenPixelGLES(*m_Device, 12, 12),
                                 beyond = ScreenPixelGLES(*m_Device, 14, 14);
    EXPECT_TRUE(Near(frame[0], 242) && Near(frame[1], 184) && Near(frame[2], 68))
        << int(frame[0]) << " " << int(frame[1]) << " " << int(frame[2]);
    EXPECT_TRUE(Near(inside[0], 255) && Near(inside[1], 0) && Near(inside[2], 0))
        << int(inside[0]) << " " << int(inside[1]) << " " << int(inside[2]);
    EXPECT_TRUE(Near(corner[0], 255) && Near(corner[1], 0)) << int(corner[0]) << " " << int(corner[1]);
    EXPECT_TRUE(Near(beyond[0], 0) && Near(beyond[1], 0)) << int(beyond[0]) << " " << int(beyond[1]);
    DestroySingleObject(texture);
    for (Shader* shader : shaders)
        DestroySingleObject(shader);
}
// A six-sided sky whose faces have six colours: each face of the environment cube holds
// the colour of the sky's face that way, in linear space.
TEST_F(GIInputRenderingMesaTest, ASixSidedSkyFillsEachEnvironmentFaceFromItsPass)
{
    Shader* sky =
        shader_test_support::LoadBuiltShader(ReadShaderSource("Skybox-6Sided.shader"), ORRERY_BUILTIN_SHADER_SOURCES);
    Material* material = Material::CreateMaterial(sky, Object::kHideAndDontSave);
    material->SetColor(Property("_Tint"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)); // texels as they are
    // Faces +X, -X, +Y, -Y, +Z, -Z and the sky's texture for each.
    const char* names[6] = {"_LeftTex", "_RightTex", "_UpTex", "_DownTex", "_FrontTex", "_BackTex"};
    // Channels of 0 and 255 are the same in gamma and linear space. Only the 128 of the last face,
    // about 0.216 in linear space, can tell whether the conversion was made.
    const ColorRGBA32 colours[6] = {ColorRGBA32(255, 0, 0, 255),   ColorRGBA32(0, 255, 0, 255),
                                    ColorRGBA32(0, 0, 255, 255),   ColorRGBA32(255, 255, 0, 255),
                                    ColorRGBA32(255, 0, 255, 255), ColorRGBA32(0, 128, 255, 255)};
    std::vector<Texture2D*> textures;
    for (int face = 0; face < 6; ++face)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        const std::vector<ColorRGBA32> texels(4, colours[face]);
        ASSERT_TRUE(texture->SetPixels32(0, texels.data(), 4));
        texture->Apply(false, false);
        material->SetTexture(Property(names[face]), texture);
        textures.push_back(texture);
    }
    constexpr int kResolution = 4;
    // Six faces of 4 × 4 texels with four floats each, 384 in all. No colour is negative, so -1
    // marks a texel that was not written.
    std::vector<float> cube(6 * kResolution * kResolution * 4, -1.0f);
    LogCapture log;
    ASSERT_TRUE(GenerateEnvironmentDataFromSkybox(*material, kResolution, 1.0f, cube.data()));
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    for (int face = 0; face < 6; ++face)
    {
        // Texel (2, 2) of the face, away from its top and left edges. For face 1 that is texel (1
        // × 4 + 2) × 4 + 2 = 26, float 104.
        const float* centre = &cube[((face * kResolution + 2) * kResolution + 2) * 4];
        const float expected[3] = {Tintwork::GammaToLinearSpace(colours[face].r / 255.0f),
                                   Tintwork::GammaToLinearSpace(colours[face].g / 255.0f),
                                   Tintwork::GammaToLinearSpace(colours[face].b / 255.0f)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], expected[c], 0.02f) << "face " << face << " channel " << c;
        EXPECT_EQ(centre[3], 1.0f);
    }
    // The hash follows the sky's properties, not their order.
    const Hash128 before = ComputeSkyboxHash(*material);
    // Only the red of one colour changes, and that alone has to give another hash, or a changed
    // sky would pass for the old one.
    material->SetColor(Property("_Tint"), ColorRGBAf(0.25f, 0.5f, 0.5f, 0.5f));
    EXPECT_NE(ComputeSkyboxHash(*material), before);
    // The material goes before the textures and the shader it refers to.
    DestroySingleObject(material);
    for (Texture2D* texture : textures)
        DestroySingleObject(texture);
    DestroySingleObject(sky);
}
} // namespace gi_input_rendering_mesa_tests

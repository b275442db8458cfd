// The render-surface entry points over a real OpenGL ES device on Mesa.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/ColorGamut.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <GLES3/gl3.h>

#include <cstdlib>

namespace render_surface_entry_points_tests
{
TEST(RenderSurfaceEntryPointsTest, SampleCountsAndGamuts)
{
    // The table covers both ends of the clamp: -1 comes back as 0 and 8 comes back as 4, while 0,
    // 1, 2 and 4 pass through unchanged.
    const std::pair<int, int> counts[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {4, 4}, {8, 4}};
    for (auto [asked, expected] : counts)
        EXPECT_EQ(expected, OrreryGetDesiredMSAASampleCount(asked)) << asked;
    EXPECT_TRUE(PlatformIsColorGamutSupported(kColorGamutSRGB));
    EXPECT_FALSE(PlatformIsColorGamutSupported(kColorGamutDisplayP3)) << "no wide-colour output here";
    EXPECT_FALSE(PlatformIsColorGamutSupported(ColorGamut(1)));
    EXPECT_EQ(0, OrreryGetWideColorRequested());
    EXPECT_EQ(0, OrreryIsCaptureScreenshotRequested());
}

// The installed choice: the first preferred gamut the device supports; before
// any frame the cached sRGB stands and the shell is told no wide colour.
TEST(RenderSurfaceEntryPointsTest, TheActiveGamutIsThePlayersFirstSupportedOne)
{
    // The test installs its own settings and leaves the context slot null at the end, so settings
    // already loaded in the process would be lost; it skips instead.
    if (GetPlayerSettingsPtr() != nullptr)
        GTEST_SKIP() << "player settings are loaded in this process";
    EXPECT_EQ(kActiveColorGamutSRGB, GetActiveColorGamutNonCached()) << "no player settings";
    PlayerSettings* settings = Object::Produce<PlayerSettings>();
    ASSERT_NE(nullptr, settings);
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
    // The getter hands out a const reference, so the cast lets the test edit the list inside the
    // settings object itself rather than a copy.
    auto& gamuts = const_cast<dynamic_array<int32_t>&>(settings->GetColorGamuts());
    gamuts.clear();
    // Display P3 stands first, so the wide-colour capability alone decides the result: without it
    // the search falls through to the second entry, sRGB, and with it the first entry wins.
    gamuts.push_back(kColorGamutDisplayP3);
    gamuts.push_back(kColorGamutSRGB);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the original flag is kept here and put
    // back once both answers are checked.
    const bool wide = caps.m_HasWideColor;
    caps.m_HasWideColor = false;
    EXPECT_EQ(kActiveColorGamutSRGB, GetActiveColorGamutNonCached());
    caps.m_HasWideColor = true;
    EXPECT_EQ(kActiveColorGamutDisplayP3, GetActiveColorGamutNonCached());
    // The non-cached query has just answered Display P3, yet the shell still gets 0, so that query
    // must not write its result into the cached gamut.
    EXPECT_EQ(0, OrreryGetWideColorRequested()) << "no frame yet: the cached sRGB";
    caps.m_HasWideColor = wide;
    // The slot is cleared before the object is destroyed, so the context never holds a pointer to
    // freed settings.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    DestroySingleObject(settings);
}

TEST(RenderSurfaceEntryPointsTest, WithoutAnOpenGLESDeviceNothingIsMade)
{
    // The description is a usable 4 by 4 one, which leaves the absent device as the reason for the
    // null results.
    const OrreryRenderSurfaceDesc desc = {4, 4, 1, 1, 1};
    EXPECT_EQ(nullptr, OrreryCreateExternalSurfaceGLES(nullptr, 1, 0, 1, 0x8058, &desc));
    EXPECT_EQ(nullptr, OrreryCreateDummySurface(nullptr, 0, &desc));
    OrreryDestroyExternalSurface(nullptr);
    EXPECT_EQ(0, OrreryHasRenderingAPIExtension("GL_EXT_discard_framebuffer"));
}

// Makes a real OpenGL ES 3 device for each test and installs it as the current one. TearDown
// undoes the steps in reverse: the device is uninstalled before it is deleted, and the texture id
// map outlives the device.
class RenderSurfaceEntryPointsGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Mesa keeps no shader cache under the home folder; a cache folder the test run
        // gives (its build folder) it may use.
        if (getenv("MESA_SHADER_CACHE_DIR") == nullptr)
        {
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        }
        // The allowed context kinds are set before the device is created; TearDown sets the mask
        // back to 0.
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        TextureIdMap::Initialize();
        m_Device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, m_Device);
        SetRealGfxDevice(m_Device);
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        // TearDown also runs when the assertion in SetUp fails; the pointer is then null and the
        // delete does nothing.
        delete m_Device;
        TextureIdMap::Cleanup();
        EAGLContextSetCreatableAPIs(0);
    }
    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(RenderSurfaceEntryPointsGLESTest, ExternalSurfacesAreUpdatedInPlaceAndDummiesKeepTheObject)
{
    const OrreryRenderSurfaceDesc desc = {16, 8, 1, 1, 1};
    ApiGLES& gl = m_Device->GetApi();
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // A null first argument asks for a new surface; passing an existing one, as further down,
    // updates that object and returns the same pointer.
    RenderSurfaceBase* surface =
        static_cast<RenderSurfaceBase*>(OrreryCreateExternalSurfaceGLES(nullptr, 1, texture, 0, 0x8058, &desc));
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(16, surface->width);
    EXPECT_EQ(1, surface->colorSurface);
    ASSERT_NE(0u, surface->textureID.m_ID);
    // The id is copied because turning the surface into a dummy zeroes the field, and the old id
    // is still needed to show that its table entry is gone.
    const TextureID id = surface->textureID;
    ASSERT_NE(nullptr, m_Device->FindTexture(id));
    EXPECT_EQ(texture, m_Device->FindTexture(id)->texture);
    EXPECT_NE(0, TextureIdMap::QueryNativeTexture(id));

    const OrreryRenderSurfaceDesc bigger = {32, 16, 1, 1, 1};
    EXPECT_EQ(surface, OrreryCreateExternalSurfaceGLES(surface, 1, texture, 0, 0x8058, &bigger));
    EXPECT_EQ(32, surface->width);
    EXPECT_EQ(id, surface->textureID) << "the surface keeps its id";

    // A dummy made from it: same object, no texture id, flags 0x40.
    EXPECT_EQ(surface, OrreryCreateDummySurface(surface, 0, &desc));
    EXPECT_EQ(0u, surface->textureID.m_ID);
    EXPECT_EQ(nullptr, m_Device->FindTexture(id));
    EXPECT_EQ(0x40u, surface->flags);
    EXPECT_EQ(0, surface->colorSurface);
    // The width went from 16 to 32 with the second description and is 16 again here, so the dummy
    // takes its size from the description it is given, not from the surface it reuses.
    EXPECT_EQ(16, surface->width);
    // The texture is the caller's: it is not deleted under it.
    EXPECT_EQ(GL_TRUE, glIsTexture(texture));
    // The surface goes first, then the texture, which the test generated and must delete itself.
    OrreryDestroyExternalSurface(surface);
    gl.glDeleteTextures(1, &texture);
}

TEST_F(RenderSurfaceEntryPointsGLESTest, BadDescriptionsAreRefused)
{
    // A device exists in this fixture, so the null results come from the zero width here and from
    // the null description in the next call.
    const OrreryRenderSurfaceDesc empty = {0, 8, 1, 1, 1};
    EXPECT_EQ(nullptr, OrreryCreateExternalSurfaceGLES(nullptr, 1, 0, 1, 0x8058, &empty));
    EXPECT_EQ(nullptr, OrreryCreateExternalSurfaceGLES(nullptr, 1, 0, 1, 0x8058, nullptr));
    EXPECT_EQ(1, OrreryHasRenderingAPIExtension("GL_EXT_discard_framebuffer"));
    EXPECT_EQ(0, OrreryHasRenderingAPIExtension(nullptr));
}
} // namespace render_surface_entry_points_tests

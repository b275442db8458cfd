// Render textures: their device surfaces, the refusals before any surface is
// made, the descriptor setters and record, grabbing with clipping, activation
// with its resolves and discards, and the temporary pool.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <vector>

namespace render_texture_tests
{
// The null device, installed for the scope, recording the surfaces it makes and its grabs.
class SurfaceDevice : public NullGfxDevice
{
public:
    // One grab as it reached the device, after the texture has done its clipping.
    struct Grab
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        int x, y, width, height;
    };
    // The caps are copied before the body raises them, so that by default no format, size or
    // sample count is refused for lack of support. A test then lowers the one cap it is about.
    SurfaceDevice() : m_SavedCaps(GetGraphicsCaps())
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        for (bool& supported : caps.m_SupportsRenderTextureFormat)
            supported = true;
        caps.m_MaxRenderTextureSize = 4096;
        caps.m_NPOTRenderTextureSupport = 2;
        caps.m_HasMultiSample = true;
        // Both pointers must name this object, or calls made through the other one would not be
        // recorded.
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    // Puts the global state back. Locals are destroyed in reverse order, so a pool declared after
    // the device is gone before the device pointers become null.
    ~SurfaceDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Only records the call; no pixels are resolved.
    void ResolveColorSurface(RenderSurfaceHandle src, RenderSurfaceHandle dst) override
    {
        m_Resolves.push_back({src.object, dst.object});
    }
    // Marks the surface with load action 2, which DiscardAppliesToTheNextBindingOnly then finds in
    // the recorded setup. An invalid handle is skipped before its object is touched.
    void DiscardContents(RenderSurfaceHandle& handle) override
    {
        if (handle.IsValid())
            handle.object->loadAction = 2;
    }
    // Keeps a copy of the setup for the tests and still passes it on, because
    // RenderTexture::GetActive depends on what the device has bound.
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        m_Setups.push_back(setup);
        NullGfxDevice::SetRenderTargetsImpl(setup);
    }
    void SetViewport(const RectT<int>& rect) override
    {
        m_Viewport = rect;
        NullGfxDevice::SetViewport(rect);
    }
    // Counts the attempt before the base call, so a count of 0 proves that a texture was refused
    // before the device was reached. The format recorded is the one actually requested, after any
    // default has been replaced.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override
    {
        ++m_ColorSurfaces;
        m_LastFormat = format;
        return NullGfxDevice::CreateColorRenderSurfacePlatform(surface, format);
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override
    {
        m_Grabs.push_back(Grab{color.object, depth.object, x, y, width, height});
    }
    int m_ColorSurfaces = 0;
    RenderTextureFormat m_LastFormat = RenderTextureFormat(0);
    // The recordings are not cleared while the device lives, so tests compare running totals or
    // look at the last entry.
    std::vector<Grab> m_Grabs;
    // The source surface first, then the destination.
    std::vector<std::pair<RenderSurfaceBase*, RenderSurfaceBase*>> m_Resolves;
    std::vector<GfxRenderTargetSetup> m_Setups;
    RectT<int> m_Viewport;

private:
    GraphicsCaps m_SavedCaps;
};

// Sets the descriptor without making any surface; that happens on Create or on the first binding.
// The caller must destroy the texture.
RenderTexture* Make(const RenderTextureDesc& desc)
{
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->SetRenderTextureDesc(desc);
    return texture;
}

// The other fields keep the defaults of RenderTextureDesc, which include a depth buffer and a 2D
// dimension.
RenderTextureDesc Desc(int width, int height, int samples = 1)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = samples;
    return desc;
}

// The descriptor is frozen while surfaces exist: a change is logged and ignored. After Release the
// same object accepts it, and Create makes surfaces of the new size.
TEST(RenderTexture, CreateMakesSurfacesAndReleaseLetsItBeMadeAgain)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(64, 32));
    EXPECT_FALSE(texture->IsCreated());
    ASSERT_TRUE(texture->Create());
    const RenderSurfaceBase* color = texture->GetColorSurfaceHandle().object;
    ASSERT_NE(nullptr, color);
    ASSERT_TRUE(texture->GetDepthSurfaceHandle().IsValid());
    // With one sample there is nothing to resolve, so no second colour surface is made.
    EXPECT_FALSE(texture->GetResolvedColorSurfaceHandle().IsValid());
    EXPECT_EQ(texture->GetTextureID(), color->textureID) << "the colour surface is the sampled one";
    EXPECT_EQ(64, color->width);
    EXPECT_EQ(32, color->height);
    EXPECT_TRUE(texture->Create()) << "already created";
    // The repeated Create returned true without making another surface.
    EXPECT_EQ(1, device.m_ColorSurfaces);

    {
        LogCapture log;
        texture->SetRenderTextureDesc(Desc(8, 8));
        EXPECT_TRUE(log.Contains("Setting render texture desc of already created render texture is not supported!"));
        EXPECT_EQ(64, texture->GetDataWidth());
    }
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    texture->SetRenderTextureDesc(Desc(8, 8));
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(8, texture->GetColorSurfaceHandle().object->width);
    DestroySingleObject(texture);
}

// A texture with 4 samples gets a second, single-sample colour surface that shaders sample. It is
// left out when bindMS asks for the multisampled surface itself to be bound, or when the flag
// forbids it.
TEST(RenderTexture, AntialiasedTextureIsSampledThroughItsResolvedSurface)
{
    SurfaceDevice device;
    struct Case
    {
        int bindMS;
        uint32_t extraFlags;
        bool resolved;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {0, kRTFlagNoResolvedColorSurface, false}};
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(16, 16, 4);
        desc.bindMS = c.bindMS;
        desc.flags |= c.extraFlags;
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(4, texture->GetColorSurfaceHandle().object->samples);
        // An assertion and not an expectation, because the block below dereferences the handle.
        ASSERT_EQ(c.resolved, texture->GetResolvedColorSurfaceHandle().IsValid());
        if (c.resolved)
        {
            EXPECT_EQ(1, texture->GetResolvedColorSurfaceHandle().object->samples);
            // The texture id moves to the resolved surface and the multisampled one has no valid
            // id. A single-sample texture keeps the id on its colour surface.
            EXPECT_EQ(texture->GetTextureID(), texture->GetResolvedColorSurfaceHandle().object->textureID);
            EXPECT_FALSE(texture->GetColorSurfaceHandle().object->textureID.IsValid());
        }
        DestroySingleObject(texture);
    }
}

TEST(RenderTexture, RefusedDescriptorsMakeNoSurface)
{
    SurfaceDevice device;
    struct Case
    {
        int width, height;
        TextureDimension dim;
        int format;
        const char* message;
    };
    // The two cube cases break one half of the rule each: 256x128 has unequal sides, while 96x96
    // has equal sides that are not a power of two.
    const Case cases[] = {
        {0, 16, kTexDim2D, 0, "RenderTexture.Create failed: width & height must be larger than 0"},
        {256, 128, kTexDimCUBE, 0,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {96, 96, kTexDimCUBE, 0,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {16, 16, kTexDim2D, 40, "RenderTexture.Create failed: format unsupported - 40."},
    };
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(c.width, c.height);
        desc.dimension = c.dim;
        desc.colorFormat = RenderTextureFormat(c.format);
        RenderTexture* texture = Make(desc);
        // Started after Make, so it holds only what Create logs.
        LogCapture log;
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_FALSE(texture->IsCreated());
        DestroySingleObject(texture);
    }
    EXPECT_EQ(0, device.m_ColorSurfaces) << "refused before any device call";
}

// Formats 7 and 9 are requests for the device's default and default HDR formats. In both cases the
// device must be asked for the real format, which m_LastFormat shows.
TEST(RenderTexture, DefaultFormatsAreTheDevicesOwn)
{
    SurfaceDevice device;
    const int formats[] = {7, 9};
    for (int format : formats)
    {
        RenderTextureDesc desc = Desc(4, 4);
        desc.colorFormat = RenderTextureFormat(format);
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(format == 7 ? device.GetDefaultRTFormat() : device.GetDefaultHDRRTFormat(), device.m_LastFormat);
        // The setter resolves the default format; the default HDR format stays stored.
        EXPECT_EQ(format == 7 ? device.GetDefaultRTFormat() : RenderTextureFormat(9),
                  texture->GetDescriptor().colorFormat);
        DestroySingleObject(texture);
    }
}

// Grabbing into a texture that has no surfaces creates them first, then clips the rectangle.
// Moving x from -10 to 0 leaves 100 - 10 = 90 columns, of which 64 fit. Rows 5 to 35 lie inside
// the texture and stay as they are.
TEST(RenderTexture, GrabPixelsCreatesAndClipsToTheTexture)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(64, 64));
    texture->GrabPixels(-10, 5, 100, 30);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(1u, device.m_Grabs.size());
    // This reference is used only before the next grab, which may reallocate the vector.
    const SurfaceDevice::Grab& g = device.m_Grabs[0];
    EXPECT_EQ(texture->GetColorSurfaceHandle().object, g.color);
    EXPECT_EQ(texture->GetDepthSurfaceHandle().object, g.depth);
    EXPECT_EQ(0, g.x);
    EXPECT_EQ(5, g.y);
    EXPECT_EQ(64, g.width) << "90 after the shift, capped at the texture's 64";
    EXPECT_EQ(30, g.height);

    RenderTexture* antialiased = Make(Desc(32, 32, 2));
    antialiased->GrabPixels(0, 0, 32, 32);
    ASSERT_EQ(2u, device.m_Grabs.size());
    // The grabbed pixels of a multisampled texture go straight to the surface that is sampled.
    EXPECT_EQ(antialiased->GetResolvedColorSurfaceHandle().object, device.m_Grabs[1].color);
    DestroySingleObject(texture);
    DestroySingleObject(antialiased);
}

// Covers both warnings of Release. A texture bound as the first target is the active one; a
// texture bound in a later slot is not, yet its surface is still in use.
TEST(RenderTexture, ActiveTextureComesFromTheDevicesBoundSurfaces)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(16, 16));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_TRUE(texture->IsCreated()) << "created to be bound";
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    {
        LogCapture log;
        // Releasing the active texture logs the warning but goes through: the texture is unbound
        // and its surfaces are dropped.
        texture->Release();
        EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    }
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0)) << "the back buffer is bound instead";
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_TRUE(texture->Create()) << "made again after the release";

    // Bound only as a second target: the colour-surface warning.
    RenderTexture* other = Make(Desc(16, 16));
    ASSERT_TRUE(other->Create());
    // The texture under test sits in slot 1. Slot 0 belongs to the other one, which is therefore
    // the active texture.
    RenderSurfaceHandle colors[2] = {other->GetColorSurfaceHandle(), texture->GetColorSurfaceHandle()};
    RenderTexture::SetActive(2, colors, other->GetDepthSurfaceHandle(), nullptr);
    {
        LogCapture log;
        texture->Release();
        EXPECT_TRUE(log.Contains("Releasing render texture that has a target bound as an active color surface!"));
    }
    DestroySingleObject(other);
    DestroySingleObject(texture);
}

// A released texture stays in the pool and is lent again when the compared settings match. The
// number in the name counts textures made, not loans, so the second one made is TempBuffer 2.
TEST(RenderBufferManager, ReleasedTexturesAreLentAgainToMatchingRequests)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    RenderTexture* first = pool.GetTempBuffer(Desc(256, 256));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsCreated());
    EXPECT_STREQ("TempBuffer 1 256x256", first->GetName());
    EXPECT_EQ(Object::kHideAndDontSave, first->GetHideFlags());
    pool.ReleaseTempBuffer(first);
    EXPECT_EQ(1u, pool.GetFreeCount());

    RenderTextureDesc mips = Desc(256, 256);
    mips.flags |= kRTFlagMipMap; // not compared
    // The mip flag differs, yet the same texture comes back and leaves the free list empty.
    EXPECT_EQ(first, pool.GetTempBuffer(mips));
    EXPECT_EQ(0u, pool.GetFreeCount());

    pool.ReleaseTempBuffer(first);
    RenderTextureDesc srgb = Desc(256, 256);
    srgb.flags |= kRTFlagSRGB; // compared in linear space
    // The query is a global hook. It answers true for this one request and is reset at once, so
    // that later requests are not affected.
    SetLinearRenderingQuery([] { return true; });
    RenderTexture* other = pool.GetTempBuffer(srgb);
    SetLinearRenderingQuery(nullptr);
    EXPECT_NE(first, other);
    EXPECT_EQ(1u, pool.GetFreeCount());
    EXPECT_STREQ("TempBuffer 2 256x256", other->GetName());

    RenderTextureDesc deferred = Desc(8, 8);
    deferred.flags |= kRTFlagCreatedFromScript;
    EXPECT_FALSE(pool.GetTempBuffer(deferred)->IsCreated()) << "surfaces made on first use";
    // Cleanup also destroys textures still on loan, here the sRGB one and the deferred one, so the
    // test need not keep a pointer to the latter.
    pool.Cleanup();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetTakenCount());
}

// Requests the pool refuses return null and log nothing that the test relies on. A release of
// something the pool never lent is ignored apart from a message.
TEST(RenderBufferManager, RefusedRequestsAndForeignReleases)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    struct Case
    {
        int width, height, samples;
        TextureDimension dim;
    };
    // With a descriptor, zero and negative sizes are refused, whereas the overload taking width
    // and height reads them as relative to the camera. The cube cases fail on unequal sides and on
    // 48 not being a power of two.
    const Case refused[] = {{0, 16, 1, kTexDim2D},
                            {16, -2, 1, kTexDim2D},
                            {16, 16, 0, kTexDim2D},
                            {64, 32, 1, kTexDimCUBE},
                            {48, 48, 1, kTexDimCUBE}};
    for (const Case& c : refused)
    {
        RenderTextureDesc desc = Desc(c.width, c.height, c.samples);
        desc.dimension = c.dim;
        EXPECT_EQ(nullptr, pool.GetTempBuffer(desc)) << c.width << "x" << c.height;
    }
    EXPECT_EQ(0u, pool.GetTakenCount());

    RenderTexture* foreign = Make(Desc(4, 4));
    LogCapture log;
    pool.ReleaseTempBuffer(foreign);
    pool.ReleaseTempBuffer(nullptr);
    // Two releases give one message: the foreign texture is logged and null is silently ignored.
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(0u, pool.GetFreeCount());
    // The pool did not take the foreign texture over, so it is still the test's to destroy.
    DestroySingleObject(foreign);
}

// Until Create the setters work freely, and afterwards each refused call logs exactly one message
// and changes nothing.
TEST(RenderTexture, SettersRefuseChangesOnceCreated)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(32, 32));
    texture->SetWidth(64);
    texture->SetAntiAliasing(2);
    EXPECT_EQ(64, texture->GetWidth());
    // The texel size follows the width at once, without waiting for surfaces.
    EXPECT_FLOAT_EQ(1.0f / 64.0f, texture->GetNpotTexelSize().x);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        void (*set)(RenderTexture&);
        const char* message;
    };
    // The last three cases carry values that are invalid in themselves. For these the value is
    // what gets reported, and the message about an already created texture does not follow.
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(64); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetHeight(8); },
         "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(RenderTextureFormat(2)); },
         "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(kDepthFormatNone); },
         "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMipMap(true); },
         "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetSRGBReadWrite(true); },
         "Setting sRGB mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(4); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(kTexDimCUBE); },
         "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(TextureDimension(9)); },
         "Setting unsupported RenderTexture dimension 9 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"},
        {[](RenderTexture& t) { t.SetColorFormat(RenderTextureFormat(28)); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(0); }, "Invalid antiAliasing value (must be at least 1)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.set(*texture);
        EXPECT_EQ(1u, log.Count()) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    {
        // Depth format and sample count accept the value they already have. The width does not:
        // SetWidth(64) was refused above although the width was already 64.
        LogCapture log;
        texture->SetDepthFormat(kDepthFormatMin24bits_Stencil); // unchanged: allowed
        texture->SetAntiAliasing(2);
        EXPECT_EQ(0u, log.Count());
    }
    // The refused calls left no trace: the height is still 32 and not 8, and neither the mip nor
    // the sRGB flag was added.
    const RenderTextureDesc& d = texture->GetDescriptor();
    EXPECT_EQ(64, d.width);
    EXPECT_EQ(32, d.height);
    EXPECT_EQ(0u, d.flags & (kRTFlagMipMap | kRTFlagSRGB));
    DestroySingleObject(texture);
}

// SetRenderTextureDesc stores even invalid values, so Create has to check them itself before it
// reaches the device.
TEST(RenderTexture, OutOfRangeDescriptorIsStoredButNeverCreated)
{
    SurfaceDevice device;
    struct Case
    {
        int format, depth, dimension, samples;
    };
    // Each case breaks one field: format 28, depth 3, dimensions 7 and 1, and finally 0 samples.
    // The other values in a row are valid.
    const Case cases[] = {{28, 2, 2, 1}, {0, 3, 2, 1}, {0, 2, 7, 1}, {0, 2, 1, 1}, {0, 2, 2, 0}};
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(16, 16, c.samples);
        desc.colorFormat = RenderTextureFormat(c.format);
        desc.depthFormat = DepthBufferFormat(c.depth);
        desc.dimension = TextureDimension(c.dimension);
        // Make is not used here, so that the setter can run inside its own log capture.
        RenderTexture* texture = Object::Produce<RenderTexture>();
        {
            // Takes whatever the setter logs, leaving the capture below with the output of Create
            // alone.
            LogCapture log;
            texture->SetRenderTextureDesc(desc);
        }
        LogCapture log;
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(log.Contains("RenderTexture.Create failed")) << c.format << " " << c.depth << " " << c.dimension;
        DestroySingleObject(texture);
    }
    EXPECT_EQ(0, device.m_ColorSurfaces);
}

// Above the size limit a size that is not a power of two is refused, while a power of two is
// halved until both sides fit. With a limit of 512, 2048x1024 becomes 1024x512 and then 512x256.
TEST(RenderTexture, TooLargeSizesAreRefusedOrHalved)
{
    SurfaceDevice device;
    // Lowered after the device has saved the caps, whose destructor restores them.
    GetGraphicsCaps().m_MaxRenderTextureSize = 512;
    RenderTexture* npot = Make(Desc(1000, 600));
    {
        LogCapture log;
        EXPECT_FALSE(npot->Create());
        EXPECT_TRUE(log.Contains("RenderTexture.Create failed: requested size is too large."));
    }
    RenderTexture* pot = Make(Desc(2048, 1024));
    ASSERT_TRUE(pot->Create());
    // The halved size is written back to the texture, so its own width agrees with that of the
    // surface.
    EXPECT_EQ(512, pot->GetWidth());
    EXPECT_EQ(256, pot->GetHeight());
    EXPECT_EQ(512, pot->GetColorSurfaceHandle().object->width);
    // Halving 8 twice would reach 2, but a limit this small is refused outright.
    GetGraphicsCaps().m_MaxRenderTextureSize = 2;
    RenderTexture* tiny = Make(Desc(8, 8));
    {
        LogCapture log;
        EXPECT_FALSE(tiny->Create());
        EXPECT_TRUE(log.Contains("RenderTexture.Create failed: maxRenderTextureSize(2) is too small"));
    }
    DestroySingleObject(npot);
    DestroySingleObject(pot);
    DestroySingleObject(tiny);
}

// The texture gets the highest sample count, up to the one requested, that both its colour and its
// depth format support. A request for 8 gives 4 when depth stops at 4, and 8 when there is no
// depth buffer to limit it.
TEST(RenderTexture, SampleCountFollowsTheColourAndDepthMasks)
{
    SurfaceDevice device;
    GraphicsCaps& caps = GetGraphicsCaps();
    // Bit n of a mask stands for n samples, so 1 << 4 means that 4 samples are supported.
    for (uint64_t& mask : caps.m_SupportedMSAASamples)
        mask = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    // This entry lacks the bit for 8 samples, and it is the one the first case below runs into.
    caps.m_SupportedDepthMSAASamples[2] = (1u << 1) | (1u << 2) | (1u << 4);
    struct Case
    {
        DepthBufferFormat depth;
        int expected;
    };
    const Case cases[] = {{kDepthFormatMin24bits_Stencil, 4}, {kDepthFormatNone, 8}};
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(64, 64, 8);
        desc.depthFormat = c.depth;
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.expected, texture->GetColorSurfaceHandle().object->samples);
        DestroySingleObject(texture);
    }
    // The masks still allow 8 samples, but without multisampling they do not count and the request
    // falls to 1.
    caps.m_HasMultiSample = false;
    RenderTexture* single = Make(Desc(64, 64, 8));
    ASSERT_TRUE(single->Create());
    EXPECT_EQ(1, single->GetColorSurfaceHandle().object->samples) << "no multisampled render textures";
    DestroySingleObject(single);
}

// A shadow map is useless without depth, so Create does not fail here: it logs, switches to a
// 16-bit depth buffer and goes on.
TEST(RenderTexture, ShadowMapWithoutDepthGetsSixteenBits)
{
    SurfaceDevice device;
    GetGraphicsCaps().m_HasNativeShadowMap = true;
    RenderTextureDesc desc = Desc(128, 128);
    // Format 3 is the one that Create treats as a shadow map.
    desc.colorFormat = RenderTextureFormat(3);
    desc.depthFormat = kDepthFormatNone;
    RenderTexture* texture = Make(desc);
    LogCapture log;
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                             "Changing to a 16 bit depth buffer."));
    EXPECT_EQ(kDepthFormatMin16bits_NoStencil, texture->GetDepthFormat());
    EXPECT_EQ(kShadowSamplingCompareDepths, texture->GetShadowSamplingMode());
    // With native shadow maps the depth surface is the one sampled, so it carries the texture id
    // and the colour surface has none.
    EXPECT_EQ(texture->GetTextureID(), texture->GetDepthSurfaceHandle().object->textureID);
    EXPECT_FALSE(texture->GetColorSurfaceHandle().object->textureID.IsValid());
    DestroySingleObject(texture);
}

// Writes a texture and reads it into another one. Loading limits the sample count to the range 1
// to 32, so 0 comes back as 1 and 64 as 32, although the setter had stored both unchanged.
TEST(RenderTexture, RecordClampsTheSampleCountOnLoad)
{
    SurfaceDevice device;
    const int stored[] = {0, 64};
    const int loaded[] = {1, 32};
    for (int i = 0; i < 2; ++i)
    {
        RenderTexture* source = Object::Produce<RenderTexture>();
        RenderTextureDesc desc = Desc(40, 20, stored[i]);
        desc.flags |= kRTFlagMipMap | kRTFlagSRGB;
        {
            LogCapture log; // 0 is logged but stays stored
            source->SetRenderTextureDesc(desc);
        }
        RenderTexture* copy = Object::Produce<RenderTexture>();
        transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*source));
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(loaded[i], copy->GetAntiAliasing());
        EXPECT_EQ(40, copy->GetWidth());
        EXPECT_EQ(20, copy->GetHeight());
        // The test asks only for mips and sRGB; the other two flags are present without being
        // requested.
        EXPECT_EQ(kRTFlagMipMap | kRTFlagSRGB | kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip,
                  copy->GetCreationFlags());
        EXPECT_EQ(1, copy->GetSettings().m_WrapU) << "clamp by default";
        DestroySingleObject(source);
        DestroySingleObject(copy);
    }
}

// A 16x16 texture has mips of 16, 8, 4, 2 and 1 texels, numbered 0 to 4. A request for 5 therefore
// binds 4, -1 binds 0, and 2 is used as it is.
TEST(RenderTexture, MipLevelIsClampedToTheChain)
{
    SurfaceDevice device;
    RenderTextureDesc desc = Desc(16, 16);
    desc.flags |= kRTFlagMipMap;
    RenderTexture* texture = Make(desc);
    const int asked[] = {5, -1, 2};
    const int bound[] = {4, 0, 2};
    for (int i = 0; i < 3; ++i)
    {
        RenderTexture::SetActive(texture, asked[i]);
        EXPECT_EQ(bound[i], device.m_Setups.back().mipLevel) << asked[i];
    }
    EXPECT_EQ(4, device.m_Viewport.width) << "the whole of mip 2";
    RenderTexture::SetActive(Make(Desc(16, 16)), 3);
    EXPECT_EQ(0, device.m_Setups.back().mipLevel) << "no mips";
    // The pointer to the texture without mips was not kept, so it is fetched back as the active
    // one.
    DestroySingleObject(RenderTexture::GetActive(0));
    DestroySingleObject(texture);
}

// A multisampled target is resolved when another target takes its place, not when it is bound
// again. The totals in m_Resolves go from 0 to 1 on the explicit request, to 2 on leaving, and
// then stay there.
TEST(RenderTexture, AntialiasedTargetIsResolvedOnceWhenLeft)
{
    SurfaceDevice device;
    RenderTexture* msaa = Make(Desc(32, 32, 4));
    RenderTexture* other = Make(Desc(32, 32));
    RenderTexture::SetActive(msaa);
    RenderTexture::SetActive(msaa);
    EXPECT_TRUE(device.m_Resolves.empty()) << "rebinding does not resolve";
    // Forces a resolve while the texture stays bound, for reading the result so far without
    // leaving the target.
    RenderTexture::SetActive(msaa, 0, -1, 0, kRTSetActiveResolveStillBound);
    EXPECT_EQ(1u, device.m_Resolves.size()) << "unless asked";
    RenderTexture::SetActive(other);
    ASSERT_EQ(2u, device.m_Resolves.size());
    EXPECT_EQ(msaa->GetColorSurfaceHandle().object, device.m_Resolves.back().first);
    EXPECT_EQ(msaa->GetResolvedColorSurfaceHandle().object, device.m_Resolves.back().second);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(2u, device.m_Resolves.size()) << "a plain texture needs none";

    RenderTexture::SetActive(msaa);
    // Leaving the multisampled target would normally make this the third resolve; the flag
    // suppresses it.
    RenderTexture::SetActive(other, 0, -1, 0, kRTSetActiveNoResolve);
    EXPECT_EQ(2u, device.m_Resolves.size());

    RenderTextureDesc noResolve = Desc(32, 32, 4);
    // Without a resolved surface there is no destination, so leaving this texture resolves nothing
    // even with 4 samples.
    noResolve.flags |= kRTFlagNoResolvedColorSurface;
    RenderTexture* unresolved = Make(noResolve);
    RenderTexture::SetActive(unresolved);
    RenderTexture::SetActive(other);
    EXPECT_EQ(2u, device.m_Resolves.size());
    DestroySingleObject(unresolved);
    DestroySingleObject(msaa);
    DestroySingleObject(other);
}

// A discard leaves a mark on the surfaces that the next binding uses up. That binding has load
// action 2, which does not load the old contents, and the one after it has 0, which does.
TEST(RenderTexture, DiscardAppliesToTheNextBindingOnly)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(16, 16));
    ASSERT_TRUE(texture->Create());
    texture->DiscardContents();
    RenderTexture::SetActive(texture);
    EXPECT_EQ(2, device.m_Setups.back().colorLoadAction[0]);
    EXPECT_EQ(2, device.m_Setups.back().depthLoadAction);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(0, device.m_Setups.back().colorLoadAction[0]) << "loads again";
    // The flag skips loading for this one binding, with no call to DiscardContents, and is also
    // passed on in the setup's flags.
    RenderTexture::SetActive(texture, 0, -1, 0, kRTSetActiveDontLoadColor);
    EXPECT_EQ(2, device.m_Setups.back().colorLoadAction[0]);
    EXPECT_EQ(0x1u, device.m_Setups.back().flags);

    RenderTextureDesc memoryless = Desc(16, 16);
    memoryless.memoryless = kRTMemorylessColor;
    RenderTexture* tile = Make(memoryless);
    ASSERT_TRUE(tile->Create());
    // The action is set by hand and the texture bound twice, because the second binding is where
    // an ordinary texture would be back at 0.
    tile->GetColorSurfaceHandle().object->loadAction = 2;
    RenderTexture::SetActive(tile);
    RenderTexture::SetActive(tile);
    EXPECT_EQ(2, device.m_Setups.back().colorLoadAction[0]) << "memoryless surfaces keep their actions";
    // Binds the back buffer so that no texture is the active target when it is destroyed.
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(tile);
    DestroySingleObject(texture);
}

// The camera queries answered by a fixed current camera for the scope.
struct ScopedCamera
{
    // The query is a plain function pointer, so its lambda can capture nothing and the viewport
    // has to live in static storage.
    static RectInt& Viewport()
    {
        static RectInt viewport;
        return viewport;
    }
    // Saves the whole set of queries and replaces just one; the destructor puts the set back. The
    // viewport itself is shared and not saved, so only one such scope should exist at a time.
    explicit ScopedCamera(const RectInt& viewport) : m_Saved(gRenderTextureCameraQueries)
    {
        Viewport() = viewport;
        gRenderTextureCameraQueries.currentCameraViewport = [](RectInt& out)
        {
            out = Viewport();
            return true;
        };
    }
    ~ScopedCamera() { gRenderTextureCameraQueries = m_Saved; }
    RenderTextureCameraQueries m_Saved;
};

// Sampler settings changed by one borrower must not reach the next. The texture goes back with
// wrap mode 0 and anisotropy 4 and is lent again with 1 and 0.
TEST(RenderBufferManager, ReusedTextureGetsClampAndNoAnisotropy)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    RenderTexture* first = pool.GetTempBuffer(Desc(256, 256));
    first->SetWrapMode(0);
    first->SetAnisoLevel(4);
    pool.ReleaseTempBuffer(first);
    RenderTexture* again = pool.GetTempBuffer(Desc(256, 256));
    // It must be the same object, or the values below could simply be those of a new texture.
    ASSERT_EQ(first, again);
    EXPECT_EQ(1, again->GetSettings().m_WrapU);
    EXPECT_EQ(1, again->GetSettings().m_WrapV);
    EXPECT_EQ(1, again->GetSettings().m_WrapW);
    EXPECT_EQ(0, again->GetAnisoLevel());
    pool.Cleanup();
}

// A negative size divides the camera's viewport: -2 gives 1280 / 2 = 640 and 720 / 2 = 360. Zero
// stands for the full viewport.
TEST(RenderBufferManager, RelativeSizesComeFromTheCurrentCamera)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    // Comes before the camera is installed: with no viewport to scale, the request is refused.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(-2, -2, kDepthFormatNone, RenderTextureFormat(0))) << "no camera";
    ScopedCamera camera(RectInt(0, 0, 1280, 720));
    RenderTexture* half = pool.GetTempBuffer(-2, -2, kDepthFormatNone, RenderTextureFormat(0));
    ASSERT_NE(nullptr, half);
    EXPECT_EQ(640, half->GetWidth());
    EXPECT_EQ(360, half->GetHeight());
    EXPECT_STREQ("TempBuffer 1 640x360", half->GetName());
    // One relative side is enough to make both so: the 800 is not used and the result is the full
    // 1280x720.
    RenderTexture* whole = pool.GetTempBuffer(800, 0, kDepthFormatNone, RenderTextureFormat(0));
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(1280, whole->GetWidth());
    EXPECT_EQ(720, whole->GetHeight());
    // Dividing by 1 leaves 1280x720, and those unequal sides cannot make a cube.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(-1, -1, kDepthFormatNone, RenderTextureFormat(0), kTempBufferCube));
    pool.Cleanup();
}

// The pool counts its GarbageCollect calls and measures a free texture's age from its release,
// here at step 10. At step 25 the age is 15, which is still within the limit; at step 26 it is 16
// and the texture is destroyed. Counting from the request, after step 9, would have collected it
// at step 25.
TEST(RenderBufferManager, FreeTexturesAreCollectedAfterFifteenUnusedSteps)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    for (int step = 1; step <= 9; ++step)
        pool.GarbageCollect(15);
    RenderTexture* texture = pool.GetTempBuffer(Desc(32, 32));
    // The id is kept because the pointer dangles once the texture is collected, whereas looking up
    // the id then gives null.
    const int id = texture->GetInstanceID();
    pool.GarbageCollect(15); // step 10
    pool.ReleaseTempBuffer(texture);
    for (int step = 11; step <= 25; ++step)
    {
        pool.GarbageCollect(15);
        ASSERT_NE(nullptr, Object::IDToPointer(id)) << "step " << step;
    }
    pool.GarbageCollect(15); // step 26
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(0u, pool.GetFreeCount());

    RenderTexture* taken = pool.GetTempBuffer(Desc(32, 32));
    const int takenID = taken->GetInstanceID();
    RenderTexture* freed = pool.GetTempBuffer(Desc(16, 16));
    pool.ReleaseTempBuffer(freed);
    // With a limit of 0 even a texture released just before this step is too old.
    pool.GarbageCollect(0);
    EXPECT_EQ(0u, pool.GetFreeCount()) << "a scene load collects every free texture";
    EXPECT_NE(nullptr, Object::IDToPointer(takenID)) << "taken textures are never collected";
    pool.Cleanup();
    EXPECT_EQ(nullptr, Object::IDToPointer(takenID));
}

// Each case asks for a plain texture, returns it, and asks again with one more flag. Getting the
// same object back means that the flag is ignored in matching; otherwise a separate texture is
// needed.
TEST(RenderBufferManager, RequestsDifferingInComparedFlagsGetTheirOwnTextures)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    struct Case
    {
        uint32_t flags;
        bool shared;
    };
    const Case cases[] = {{kRTFlagMipMap, true},
                          {kRTFlagNoAnisotropy, true},
                          {kRTFlagRandomWrite, false},
                          {kRTFlagDynamicallyScalable, false},
                          {kRTFlagDepthSurfaceFlag, false},
                          {kRTFlagNoResolvedColorSurface, false}};
    for (const Case& c : cases)
    {
        RenderTexture* base = pool.GetTempBuffer(Desc(64, 64));
        // Returned before the second request, since a texture still on loan could not be matched
        // at all.
        pool.ReleaseTempBuffer(base);
        RenderTextureDesc desc = Desc(64, 64);
        desc.flags |= c.flags;
        RenderTexture* next = pool.GetTempBuffer(desc);
        EXPECT_EQ(c.shared, next == base) << std::hex << c.flags;
        pool.ReleaseTempBuffer(next);
    }
    pool.Cleanup();
}

// With vrUsage 1 each eye gets its own texture, and with 2 both eyes share one. Allocation and
// release must alternate: a call out of turn is logged and has no effect.
TEST(StereoRenderTexture, TakesOneTexturePerEyeOnlyForPerEyeUsage)
{
    SurfaceDevice device;
    RenderTextureDesc desc = Desc(32, 32);
    desc.vrUsage = 1;
    {
        StereoRenderTexture stereo;
        EXPECT_TRUE(stereo.IsEmpty());
        stereo.AllocateTemp(desc);
        RenderTexture* left = stereo.GetEyeTexture(0);
        ASSERT_NE(nullptr, left);
        EXPECT_NE(left, stereo.GetEyeTexture(1));
        LogCapture log;
        // The second allocation keeps the existing pair, so those textures can still be returned
        // to the pool.
        stereo.AllocateTemp(desc);
        EXPECT_TRUE(log.Contains("StereoRenderTexture already allocated."));
        EXPECT_EQ(left, stereo.GetEyeTexture(0));
        stereo.ReleaseTemp();
        EXPECT_TRUE(stereo.IsEmpty());
        stereo.ReleaseTemp();
        EXPECT_TRUE(log.Contains("Can't release a temp StereoRenderTexture that is not allocated."));
        // The object is empty again, so it can be allocated anew with the other usage.
        desc.vrUsage = 2;
        stereo.AllocateTemp(desc);
        EXPECT_EQ(stereo.GetEyeTexture(0), stereo.GetEyeTexture(1));
    } // destroying an allocated stereo texture gives its textures back
    // The stereo texture borrows from the shared pool, and a count of 0 shows that its destructor
    // returned what it held.
    EXPECT_EQ(0u, GetRenderBufferManager().GetTakenCount());
    // The shared pool outlives this test, unlike the local pools above, so it is emptied while the
    // device is still installed.
    GetRenderBufferManager().Cleanup();
}
} // namespace render_texture_tests

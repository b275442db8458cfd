// Render textures: their device surfaces, the refusals before any surface is
// made, grabbing with clipping, activation, and the temporary pool's reuse.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <vector>

namespace render_texture_tests
{
// The null device, installed for the scope, recording the surfaces it makes and its grabs.
class SurfaceDevice : public NullGfxDevice
{
public:
    // Arguments of one grab call. The surface pointers are not owned and serve only for comparing
    // addresses with a texture's own surfaces.
    struct Grab
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        int x, y, width, height;
    };
    // Takes over both global device pointers, so render texture code that looks up the current
    // device reaches this one. Declare it first in a test, so that it outlives the textures and
    // pools that use it.
    SurfaceDevice()
    {
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    // Resets the globals to null rather than to earlier devices, so these scopes must not be
    // nested. Textures have to be destroyed before this point.
    ~SurfaceDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override
    {
        // Counted before the base call, so the number covers attempts, including any the base
        // device would turn down.
        ++m_ColorSurfaces;
        m_LastFormat = format;
        return NullGfxDevice::CreateColorRenderSurfacePlatform(surface, format);
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override
    {
        // Only recorded, not passed on to the base class; no pixels are copied.
        m_Grabs.push_back(Grab{color.object, depth.object, x, y, width, height});
    }
    int m_ColorSurfaces = 0;
    RenderTextureFormat m_LastFormat = RenderTextureFormat(0);
    std::vector<Grab> m_Grabs;
};

// The texture comes back without surfaces, which appear on Create or first use. The caller owns it
// and must destroy it.
RenderTexture* Make(const RenderTextureDesc& desc)
{
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->SetRenderTextureDesc(desc);
    return texture;
}

// Fields not set here keep the descriptor's defaults; tests adjust the returned copy for the case
// at hand.
RenderTextureDesc Desc(int width, int height, int samples = 1)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = samples;
    return desc;
}

TEST(RenderTexture, CreateMakesSurfacesAndReleaseLetsItBeMadeAgain)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(64, 32));
    EXPECT_FALSE(texture->IsCreated());
    ASSERT_TRUE(texture->Create());
    const RenderSurfaceBase* color = texture->GetColorSurfaceHandle().object;
    ASSERT_NE(nullptr, color);
    ASSERT_TRUE(texture->GetDepthSurfaceHandle().IsValid());
    // With one sample there is nothing to resolve, so the colour surface carries the texture ID
    // itself.
    EXPECT_FALSE(texture->GetResolvedColorSurfaceHandle().IsValid());
    EXPECT_EQ(texture->GetTextureID(), color->textureID) << "the colour surface is the sampled one";
    EXPECT_EQ(64, color->width);
    EXPECT_EQ(32, color->height);
    EXPECT_TRUE(texture->Create()) << "already created";
    // Still one after two Create calls: the second succeeds without going back to the device.
    EXPECT_EQ(1, device.m_ColorSurfaces);

    {
        // The capture lives only in this block. The refused descriptor must leave the old width of
        // 64 in place.
        LogCapture log;
        texture->SetRenderTextureDesc(Desc(8, 8));
        EXPECT_TRUE(log.Contains("Setting render texture desc of already created render texture is not supported!"));
        EXPECT_EQ(64, texture->GetDataWidth());
    }
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    // The same call that was refused above is accepted once the surfaces are gone, and the new
    // width of 8 reaches the surface.
    texture->SetRenderTextureDesc(Desc(8, 8));
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(8, texture->GetColorSurfaceHandle().object->width);
    DestroySingleObject(texture);
}

TEST(RenderTexture, AntialiasedTextureIsSampledThroughItsResolvedSurface)
{
    SurfaceDevice device;
    struct Case
    {
        int bindMS;
        uint32_t extraFlags;
        bool resolved;
    };
    // All three use four samples. A resolved surface is expected only when neither bindMS nor the
    // flag rules it out.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {0, kRTFlagNoResolvedColorSurface, false}};
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(16, 16, 4);
        desc.bindMS = c.bindMS;
        desc.flags |= c.extraFlags;
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(4, texture->GetColorSurfaceHandle().object->samples);
        // Fatal on mismatch, because the checks below dereference the resolved surface.
        ASSERT_EQ(c.resolved, texture->GetResolvedColorSurfaceHandle().IsValid());
        if (c.resolved)
        {
            EXPECT_EQ(1, texture->GetResolvedColorSurfaceHandle().object->samples);
            EXPECT_EQ(texture->GetTextureID(), texture->GetResolvedColorSurfaceHandle().object->textureID);
            // The ID moves to the resolved surface, so the multisampled one must have none.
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
    // The cube sizes each break one rule: 256 by 128 are powers of two but not equal, while 96 by
    // 96 is square but lies between 64 and 128.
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
        // A fresh capture per case matters, since the two cube cases share a message and one could
        // otherwise pass on the other's log.
        LogCapture log;
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_FALSE(texture->IsCreated());
        DestroySingleObject(texture);
    }
    EXPECT_EQ(0, device.m_ColorSurfaces) << "refused before any device call";
}

TEST(RenderTexture, DefaultFormatsAreTheDevicesOwn)
{
    SurfaceDevice device;
    // Colour formats 7 and 9 are requests that resolve to the device's default and default HDR
    // formats.
    const int formats[] = {7, 9};
    for (int format : formats)
    {
        RenderTextureDesc desc = Desc(4, 4);
        desc.colorFormat = RenderTextureFormat(format);
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        // m_LastFormat is what reached the device after the substitution, while the descriptor
        // checked next keeps the requested value.
        EXPECT_EQ(format == 7 ? device.GetDefaultRTFormat() : device.GetDefaultHDRRTFormat(), device.m_LastFormat);
        EXPECT_EQ(RenderTextureFormat(format), texture->GetDescriptor().colorFormat) << "the stored value stays";
        DestroySingleObject(texture);
    }
}

TEST(RenderTexture, GrabPixelsCreatesAndClipsToTheTexture)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(64, 64));
    // The texture has not been created yet, so the grab has to do it. Clipping moves x from -10 to
    // 0 and takes those 10 off the width; rows 5 to 35 already lie within 64 and stay as they are.
    texture->GrabPixels(-10, 5, 100, 30);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(1u, device.m_Grabs.size());
    // A reference into the vector: the next grab may reallocate it, so g must not be read after
    // the second GrabPixels.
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
    // With two samples the grab goes to the resolved surface instead of the multisampled one.
    EXPECT_EQ(antialiased->GetResolvedColorSurfaceHandle().object, device.m_Grabs[1].color);
    DestroySingleObject(texture);
    DestroySingleObject(antialiased);
}

TEST(RenderTexture, ActiveTextureComesFromTheDevicesBoundSurfaces)
{
    SurfaceDevice device;
    RenderTexture* texture = Make(Desc(16, 16));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_TRUE(texture->IsCreated()) << "created to be bound";
    // The result is traced back from the surface bound on the device, so it changes when the
    // binding does, as the release below shows.
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    {
        LogCapture log;
        // Releasing a bound texture is reported but still carried out, and it is unbound as part
        // of that.
        texture->Release();
        EXPECT_TRUE(log.Contains("Releasing render texture that has a target bound as an active color surface!"));
    }
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0)) << "the back buffer is bound instead";
    DestroySingleObject(texture);
}

TEST(RenderBufferManager, ReleasedTexturesAreLentAgainToMatchingRequests)
{
    SurfaceDevice device;
    // Declared after the device, so it is destroyed first, while the device is still installed.
    RenderBufferManager pool;
    RenderTexture* first = pool.GetTempBuffer(Desc(256, 256));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsCreated());
    EXPECT_STREQ("TempBuffer 1 256x256", first->GetName());
    EXPECT_EQ(Object::kHideAndDontSave, first->GetHideFlags());
    // Goes to the free list with its surfaces instead of being destroyed, ready for the next
    // matching request.
    pool.ReleaseTempBuffer(first);
    EXPECT_EQ(1u, pool.GetFreeCount());

    RenderTextureDesc mips = Desc(256, 256);
    mips.flags |= kRTFlagMipMap; // not compared
    EXPECT_EQ(first, pool.GetTempBuffer(mips));
    EXPECT_EQ(0u, pool.GetFreeCount());

    pool.ReleaseTempBuffer(first);
    RenderTextureDesc srgb = Desc(256, 256);
    srgb.flags |= kRTFlagSRGB; // compared
    RenderTexture* other = pool.GetTempBuffer(srgb);
    EXPECT_NE(first, other);
    EXPECT_EQ(1u, pool.GetFreeCount());
    // The number counts textures the pool has made, not requests: the reuse above did not use one
    // up, so this is 2.
    EXPECT_STREQ("TempBuffer 2 256x256", other->GetName());

    RenderTextureDesc deferred = Desc(8, 8);
    deferred.flags |= kRTFlagCreatedFromScript;
    // Unlike the first buffer, which came back already created, a request with the script flag
    // leaves creation to later.
    EXPECT_FALSE(pool.GetTempBuffer(deferred)->IsCreated()) << "surfaces made on first use";
    // One texture is free and two are still lent out here. Cleanup empties both lists, so the test
    // destroys none of them itself.
    pool.Cleanup();
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetTakenCount());
}

TEST(RenderBufferManager, RefusedRequestsAndForeignReleases)
{
    SurfaceDevice device;
    RenderBufferManager pool;
    struct Case
    {
        int width, height, samples;
        TextureDimension dim;
    };
    // One broken rule per row: zero width, negative height, zero samples, a cube that is not
    // square, and a square cube whose 48 is not a power of two.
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
    // A refused request must not leave an entry among the lent textures.
    EXPECT_EQ(0u, pool.GetTakenCount());

    RenderTexture* foreign = Make(Desc(4, 4));
    LogCapture log;
    pool.ReleaseTempBuffer(foreign);
    pool.ReleaseTempBuffer(nullptr);
    // Two releases but one message: the foreign texture is reported, while null is ignored
    // silently.
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(0u, pool.GetFreeCount());
    // The pool did not adopt the texture, so it still belongs to the test.
    DestroySingleObject(foreign);
}
} // namespace render_texture_tests

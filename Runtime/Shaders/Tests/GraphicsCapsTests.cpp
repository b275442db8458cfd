// The capability record: construction defaults, the derived render-loop flags,
// the support check's messages and the format fallback queries.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

namespace graphics_caps_tests
{
// A device of the given renderer, with the caps saved and restored around it.
class RendererDevice : public NullGfxDevice
{
public:
    // The whole caps record is copied before the body registers the device, so a test may write to
    // GetGraphicsCaps() freely and the destructor puts everything back.
    explicit RendererDevice(GfxDeviceRenderer renderer) : m_Saved(GetGraphicsCaps())
    {
        m_Renderer = renderer;
        SetMainGfxDevice(this);
    }
    // Also resets the memory and colour-space sources, so a case that installed either one does
    // not influence the next.
    ~RendererDevice() override
    {
        SetMainGfxDevice(nullptr);
        GetGraphicsCaps() = m_Saved;
        SetGraphicsCapsPhysicalMemorySource(nullptr);
        Tintwork::SetActiveColorSpaceSource(nullptr);
    }

private:
    GraphicsCaps m_Saved;
};

// TestMemory takes no arguments, so each case leaves the amount it should report here.
int s_MemoryMB = 0;
int TestMemory()
{
    return s_MemoryMB;
}
int Linear()
{
    return 1;
}

TEST(GraphicsCaps, ConstructionDefaults)
{
    // A local record is used instead of GetGraphicsCaps(), so the values are those of the
    // constructor and not of a device set up earlier.
    const GraphicsCaps caps;
    EXPECT_EQ(1u, caps.m_ShaderCaps);
    EXPECT_EQ(kGraphicsTier3, caps.m_ActiveTier);
    EXPECT_EQ(4u, caps.m_DefaultVertexChannels);
    EXPECT_EQ(16, caps.m_VideoMemoryMB);
    EXPECT_EQ(8, caps.m_MaxTexUnits);
    EXPECT_EQ(256, caps.m_MaxTextureSize);
    EXPECT_EQ(64, caps.m_MaxCubeMapSize);
    EXPECT_EQ(128, caps.m_MaxRenderTextureSize);
    EXPECT_EQ(1, caps.m_MaxMRTs);
    EXPECT_TRUE(caps.m_SupportsRenderTextureFormat[7]);
    EXPECT_TRUE(caps.m_SupportsRenderTextureFormat[9]);
    EXPECT_FALSE(caps.m_SupportsRenderTextureFormat[0]);
    EXPECT_EQ(~0ull, caps.m_SupportedMSAASamples[3]);
    EXPECT_FALSE(caps.m_HasDeferredRenderLoop);
}

TEST(GraphicsCaps, DerivedRenderLoopFlags)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        uint32_t shaderCaps;
        bool rtFormat1;
        int memoryMB;
        int targets;
        bool metalFamily2;
        bool prePass;
        bool deferred;
    };
    // The first two rows bracket the memory limit: 449 MB gives neither loop, 450 MB gives both,
    // and 0 counts as enough. Three targets instead of four lose only the deferred loop, while a
    // missing 0x80 shader cap or render texture format 1 loses both. Metal without family 2 keeps
    // the pre-pass loop but not the deferred one.
    const Case cases[] = {
        {kGfxRendererOpenGLES3x, 0x80, true, 449, 4, false, false, false},
        {kGfxRendererOpenGLES3x, 0x80, true, 450, 4, false, true, true},
        {kGfxRendererOpenGLES3x, 0x80, true, 0, 4, false, true, true}, // unknown memory
        {kGfxRendererOpenGLES3x, 0x80, true, 1024, 3, false, true, false},
        {kGfxRendererOpenGLES3x, 0x00, true, 1024, 4, false, false, false},
        {kGfxRendererOpenGLES3x, 0x80, false, 1024, 4, false, false, false},
        {kGfxRendererMetal, 0x80, true, 1024, 4, false, true, false},
        {kGfxRendererMetal, 0x80, true, 1024, 4, true, true, true},
    };
    for (const Case& c : cases)
    {
        // Made anew for each row, so the caps are restored before the next row writes its own.
        RendererDevice device(c.renderer);
        s_MemoryMB = c.memoryMB;
        SetGraphicsCapsPhysicalMemorySource(TestMemory);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_ShaderCaps = c.shaderCaps;
        caps.m_SupportsRenderTextureFormat[1] = c.rtFormat1;
        caps.m_MaxMRTs = c.targets;
        caps.m_MetalHasFamily2 = c.metalFamily2;
        // Derives both flags from the fields and the memory source set above, so it has to come
        // after them.
        caps.SharedCapsPostInitialize();
        EXPECT_EQ(c.prePass, caps.m_HasPrePassRenderLoop) << c.memoryMB << " " << c.targets;
        EXPECT_EQ(c.deferred, caps.m_HasDeferredRenderLoop) << c.memoryMB << " " << c.targets << " " << c.renderer;
    }
}

TEST(GraphicsCaps, SupportCheckMessages)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int level;
        int major;
        int minor;
        bool srgb;
        bool linear;
        const char* message;
    };
    // Level 1 asks for version 2.0, level 2 for 3.0 and level 3 for 3.1; level 4 accepts 3.2. A
    // major version of 0 gives the short message without a version number. Linear rendering
    // without sRGB fails even on 3.2, whereas the null renderer passes the same request with
    // version 0.0.
    const Case cases[] = {
        {kGfxRendererOpenGLES3x, 2, 0, 0, true, false, "Your GPU (Mesa) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 2, 2, 9, true, false,
         "OpenGL ES 3.0 is required. Your GPU (Mesa) or OpenGL ES drivers only supports OpenGL 2.9"},
        {kGfxRendererOpenGLES3x, 2, 3, 0, true, false, ""},
        {kGfxRendererOpenGLES20, 1, 1, 9, true, false,
         "OpenGL ES 2.0 is required. Your GPU (Mesa) or OpenGL ES drivers only supports OpenGL 1.9"},
        {kGfxRendererOpenGLES20, 1, 2, 0, true, false, ""},
        {kGfxRendererOpenGLES3x, 3, 3, 0, true, false,
         "OpenGL ES 3.1 is required. Your GPU (Mesa) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 2, true, false, ""},
        {kGfxRendererOpenGLES3x, 2, 3, 2, false, true, "Your GPU (Mesa) or driver doesn't support linear rendering"},
        {kGfxRendererNull, 2, 0, 0, false, true, ""},
        {kGfxRendererMetal, 0, 0, 0, true, true, ""},
    };
    for (const Case& c : cases)
    {
        RendererDevice device(c.renderer);
        // No else branch is needed: the previous row's device put the source back to null when it
        // was destroyed.
        if (c.linear)
            Tintwork::SetActiveColorSpaceSource(Linear);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_RendererString = "Mesa";
        caps.gles.m_DeviceLevel = c.level;
        caps.gles.m_MajorVersion = c.major;
        caps.gles.m_MinorVersion = c.minor;
        caps.m_HasSRGBReadWrite = c.srgb;
        EXPECT_EQ(std::string(c.message), caps.CheckGPUSupported().c_str()) << c.level << " " << c.major;
    }
}

TEST(GraphicsCaps, FormatUsageFollowsTheFallbackChainOnlyWhenAsked)
{
    RendererDevice device(kGfxRendererOpenGLES3x);
    GraphicsCaps& caps = GetGraphicsCaps();
    // Starts with no usage supported and then allows sampling for one format, so the answers below
    // depend on that single entry.
    std::fill(std::begin(caps.m_FormatUsageFlags), std::end(caps.m_FormatUsageFlags), uint8_t(0));
    caps.m_FormatUsageFlags[kFormatR8G8B8A8_UNorm] = kFormatUsageSample;
    const GraphicsFormat compressed = kFormatRGBA_ASTC8X8_UNorm;
    // The second argument decides whether fallbacks count. With 0 only the ASTC format itself is
    // looked at, which has no flags; with 1 the chain leads to RGBA8 UNorm, which can be sampled;
    // 2 does not accept that fallback either.
    EXPECT_FALSE(SupportsFormatUsage(compressed, 0, kFormatUsageSample));
    EXPECT_TRUE(SupportsFormatUsage(compressed, 1, kFormatUsageSample));
    EXPECT_FALSE(SupportsFormatUsage(compressed, 2, kFormatUsageSample));
    // The chain is followed here too, but RGBA8 UNorm was given sampling and not blending, so
    // nothing on it qualifies.
    EXPECT_FALSE(SupportsFormatUsage(compressed, 1, kFormatUsageBlend));
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetFallbackFormat(compressed, kFormatUsageSample));
    EXPECT_EQ(kFormatNone, GetFallbackFormat(kFormatRGBA_ASTC8X8_SRGB, kFormatUsageSample)); // sRGB RGBA8 unsampled
    EXPECT_EQ(kFormatNone, GetFallbackFormat(kFormatNone, kFormatUsageSample));
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetFallbackSampledFormat(compressed));
    EXPECT_TRUE(HasSampledTexture(compressed, 1));
}
} // namespace graphics_caps_tests

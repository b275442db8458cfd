/*
 * Holds the process-wide capability record and answers questions about it. Construction sets
 * defaults, a back end then overwrites what it knows, and SharedCapsPostInitialize derives the
 * flags that depend on several fields before it tells its listeners. The format queries at the end
 * read that same record: each tests a usage bit and may walk a short fallback chain when the
 * format itself lacks the bit. Asked before the back end has filled the record, they see mere
 * defaults.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<GraphicsCapsGLES>, "the record is zeroed as bytes");

namespace graphics_caps_detail
{
// Called without a null check, so the setter below swaps null for the platform function.
int (*s_PhysicalMemorySource)() = systeminfo::GetPhysicalMemoryMB;
}

GraphicsCaps::GraphicsCaps()
{
    // A back end fills what it knows; everything else reads as "not supported"
    // except the listed least capabilities of any device.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_ShaderCaps = 1;
    m_ActiveTier = kGraphicsTier3;
    m_DefaultVertexChannels = 4; // colour
    m_VideoMemoryMB = 16;
    m_MaxAnisoLevel = 1;
    m_MaxTexUnits = 8;
    m_MaxTextureSize = 256;
    m_MaxCubeMapSize = 64;
    m_MaxRenderTextureSize = 128;
    m_MaxMRTs = 1;
    m_SupportsRenderTextureFormat[7] = true;
    m_SupportsRenderTextureFormat[9] = true;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        // These arrays start as supported, against the zero rule above, so a back end has to clear
        // what its device lacks. The all-ones masks likewise allow every sample count.
        m_SupportsBlendingOnRenderTextureFormat[i] = true;
        m_SupportsRenderTextureFormatReadWrite[i] = true;
        m_SupportedMSAASamples[i] = ~0ull;
        m_SupportedMSAASamplesMemoryless[i] = ~0ull;
    }
    for (uint64_t& mask : m_SupportedDepthMSAASamples)
        mask = ~0ull;
    m_HasMirrorOnce = true;
}

void SetGraphicsCapsPhysicalMemorySource(int (*source)())
{
    // The source is read when SharedCapsPostInitialize runs, so a replacement set after that has
    // no effect until the flags are derived again.
    graphics_caps_detail::s_PhysicalMemorySource = source != nullptr ? source : systeminfo::GetPhysicalMemoryMB;
}

void GraphicsCaps::SharedCapsPostInitialize()
{
    m_HasInstancing = (m_ShaderCaps & kShaderCapsInstancing) != 0;
    if (m_MaxMRTs < 1)
        m_MaxMRTs = 1;
    const int memoryMB = graphics_caps_detail::s_PhysicalMemorySource();
    m_HasPrePassRenderLoop = false;
    m_HasDeferredRenderLoop = false;
    if ((m_ShaderCaps & 0x80) != 0 && m_SupportsRenderTextureFormat[1])
    {
        // Zero means the size is unknown and passes, as does 450, while 449 fails. Deferred builds
        // on this result and also needs at least four render targets, so an m_MaxMRTs of 3 leaves
        // only the pre-pass loop.
        m_HasPrePassRenderLoop = memoryMB == 0 || memoryMB >= 450;
        m_HasDeferredRenderLoop = m_HasPrePassRenderLoop && m_MaxMRTs > 3;
    }
    if (GetGfxDevice().GetRenderer() == kGfxRendererMetal)
        m_HasDeferredRenderLoop = m_HasDeferredRenderLoop && m_MetalHasFamily2;
    m_HasImageEffects = m_NPOTRenderTextureSupport > 0;
    // Comes last because listeners read the derived flags: the instancing batcher's callback takes
    // m_HasInstancing from here.
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
}

core::string GraphicsCaps::CheckGPUSupported() const
{
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    // A null name becomes an empty text, since it is passed for a %s below.
    const char* gpu = m_RendererString != nullptr ? m_RendererString : "";
    if (!m_HasSRGBReadWrite && renderer != kGfxRendererNull && Tintwork::GetShaderColorSpace() == 1)
        return Format("Your GPU (%s) or driver doesn't support linear rendering", gpu);
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
        return core::string();
    const int major = gles.m_MajorVersion;
    const int minor = gles.m_MinorVersion;
    // Folds the version into one number: 3.1 becomes 31 and passes the test for more than 30,
    // while 3.0 becomes 30 and is refused.
    const int version = major * 10 + minor;
    switch (gles.m_DeviceLevel)
    {
    case 3:
    case 4:
        if (version > 30)
            return core::string();
        return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu,
                      major, minor);
    case 1:
        if (version > 19)
            return core::string();
        return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu,
                      major, minor);
    case 2:
        // A version of 0.0 is no number worth printing, so it is caught before the general
        // message.
        if (version == 0)
            return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
        if (version > 29)
            return core::string();
        return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu,
                      major, minor);
    default:
        return core::string();
    }
}

void GraphicsCaps::CleanupGraphicsCapsMemory()
{
    // The strings are the back end's static texts; nothing is owned yet.
}

GraphicsCaps& GetGraphicsCaps()
{
    // Built on the first call, so the defaults are in place whichever code asks first.
    static GraphicsCaps s_Caps;
    return s_Caps;
}

namespace graphics_caps_detail
{
bool HasUsage(GraphicsFormat format, uint8_t bit)
{
    // Guards the table index, so an out-of-range format counts as having no usage.
    if (format < 0 || format >= kGraphicsFormatCount)
        return false;
    return (GetGraphicsCaps().m_FormatUsageFlags[format] & bit) != 0;
}
} // namespace graphics_caps_detail

namespace graphics_caps_detail
{
// The next format of a fallback chain: a compressed format decodes to 8-bit
// RGBA of its colour space; the chain ends there.
GraphicsFormat NextFallback(GraphicsFormat format)
{
    if (format == kFormatNone || !IsCompressedFormat(format))
        return kFormatNone;
    return IsSRGBFormat(format) ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm;
}
} // namespace graphics_caps_detail

GraphicsFormat GetFallbackFormat(GraphicsFormat format, uint8_t usage)
{
    if (format == kFormatNone)
        return kFormatNone;
    // Ends after at most two steps. A compressed sRGB format lacking the bit becomes
    // kFormatR8G8B8A8_SRGB; if that lacks it too, the next step gives kFormatNone, as plain
    // formats have no fallback.
    while (format != kFormatNone && !graphics_caps_detail::HasUsage(format, usage))
        format = graphics_caps_detail::NextFallback(format);
    return format;
}

bool SupportsFormatUsage(GraphicsFormat format, uint32_t formatSupport, uint8_t usage)
{
    const bool native = graphics_caps_detail::HasUsage(format, usage);
    if (formatSupport == 0 || native)
        return native;
    if (formatSupport == 1)
        return GetFallbackFormat(format, usage) != kFormatNone;
    return false;
}

bool HasSampledTexture(GraphicsFormat format, uint32_t formatSupport)
{
    return SupportsFormatUsage(format, formatSupport, kFormatUsageSample);
}

bool HasRenderTexture(GraphicsFormat format, int msaaLevel, uint32_t formatSupport)
{
    if (!SupportsFormatUsage(format, formatSupport, kFormatUsageRender))
        return false;
    if (msaaLevel <= 1)
        return true;
    // Multisampling is judged by one device-wide flag, not by the format or the exact level.
    return GetGraphicsCaps().m_HasMultiSample;
}

bool HasLoadStoreTexture(GraphicsFormat format, uint32_t formatSupport)
{
    return SupportsFormatUsage(format, formatSupport, kFormatUsageLoadStore);
}

bool HasBlendedRenderTexture(GraphicsFormat format, uint32_t formatSupport)
{
    return SupportsFormatUsage(format, formatSupport, kFormatUsageBlend);
}

GraphicsFormat GetFallbackSampledFormat(GraphicsFormat format)
{
    if (!IsCompressedFormat(format))
        return format; // plain formats are their own answer even when unsampled
    // Yields kFormatNone when neither the compressed format nor its 8-bit replacement can be
    // sampled.
    return GetFallbackFormat(format, kFormatUsageSample);
}

/*
 * Keeps the process's one capability record and answers format questions from it. The record
 * starts zeroed, a back end writes what it supports, and SharedCapsPostInitialize then derives
 * shared fields and notifies listeners. The format queries test one bit in a per-format usage mask
 * through HasUsage, so they answer "no" until those masks are filled.
 */
#include "Runtime/Shaders/GraphicsCaps.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<GraphicsCapsGLES>, "the record is zeroed as bytes");

GraphicsCaps::GraphicsCaps()
{
    // A back end fills what it knows; everything else reads as "not supported".
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void GraphicsCaps::SharedCapsPostInitialize()
{
    m_HasInstancing = (m_ShaderCaps & kShaderCapsInstancing) != 0;
    if (m_MaxMRTs < 1)
        m_MaxMRTs = 1;
    // Invoked last, so that listeners read the derived fields in their final state.
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
}

void GraphicsCaps::CleanupGraphicsCapsMemory()
{
    // The strings are the back end's static texts; nothing is owned yet.
}

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_Caps;
    return s_Caps;
}

namespace graphics_caps_detail
{
bool HasUsage(GraphicsFormat format, uint8_t bit)
{
    if (format < 0 || format >= kGraphicsFormatCount)
        return false;
    return (GetGraphicsCaps().m_FormatUsageFlags[format] & bit) != 0;
}
} // namespace graphics_caps_detail

bool HasSampledTexture(GraphicsFormat format, uint32_t)
{
    return graphics_caps_detail::HasUsage(format, kFormatUsageSample);
}

bool HasRenderTexture(GraphicsFormat format, int msaaLevel, uint32_t)
{
    if (!graphics_caps_detail::HasUsage(format, kFormatUsageRender))
        return false;
    if (msaaLevel <= 1)
        return true;
    // One device-wide flag decides: 2 and 8 samples get the same answer for a renderable format.
    return GetGraphicsCaps().m_HasMultiSample;
}

bool HasLoadStoreTexture(GraphicsFormat format, uint32_t)
{
    return graphics_caps_detail::HasUsage(format, kFormatUsageLoadStore);
}

bool HasBlendedRenderTexture(GraphicsFormat format, uint32_t)
{
    return graphics_caps_detail::HasUsage(format, kFormatUsageBlend);
}

GraphicsFormat GetFallbackSampledFormat(GraphicsFormat format)
{
    // An unsupported format that is not compressed comes back unchanged; compressed ones become
    // 8-bit RGBA with their sRGB or linear encoding kept.
    if (HasSampledTexture(format, 0) || !IsCompressedFormat(format))
        return format;
    return IsSRGBFormat(format) ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm;
}

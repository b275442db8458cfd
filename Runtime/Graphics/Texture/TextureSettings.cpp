/*
 * Turns a texture's filter, anisotropy, mip bias and wrap choices into the sampler description a
 * device takes. Both Apply overloads end in MakeSamplingParams, which reads the device caps and
 * the two file-level anisotropy limits on each call and leaves the settings unchanged, so a
 * fallback made for the device is not stored. The limits are shared by all settings, and a change
 * to them is picked up by the next Apply.
 */
#include "Runtime/Graphics/Texture/TextureSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Chosen by the anisotropic policy of the quality level (Texture::SetAnisoLimit).
int gUserMinAniso = 1;
int gUserMaxAniso = 16;

int ClampWrap(int wrap)
{
    return std::clamp(wrap, 0, 3);
}
} // namespace

void TextureSettings::CheckConsistency()
{
    // Anisotropy and mip bias are not range-checked here; anisotropy meets its limits in
    // MakeSamplingParams.
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapU = ClampWrap(m_WrapU);
    m_WrapV = ClampWrap(m_WrapV);
    m_WrapW = ClampWrap(m_WrapW);
}

void TextureSettings::ClearUnsupportedSettingsForColorFormat(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int f = int(format);
    const bool half = f == 15 || f == 16 || f == 17;
    const bool single = f == 6 || f == 18 || f == 19 || f == 20 || f == 23;
    // Each group falls back only when its own filtering cap is missing. This overwrites the stored
    // filter, unlike the fallbacks in MakeSamplingParams.
    if ((half && !caps.m_HasHalfFloatFiltering) || (single && !caps.m_HasFloatFiltering))
        m_FilterMode = 0;
}

GfxTextureSamplingParams TextureSettings::MakeSamplingParams(TextureDimension dimension, bool hasMips, int colorSpace,
                                                             ShadowSamplingMode shadowSamplingMode,
                                                             bool nonPowerOfTwo) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Clamped again on local copies, because the fields are public and may not have passed through
    // CheckConsistency.
    int wrap[3] = {ClampWrap(m_WrapU), ClampWrap(m_WrapV), ClampWrap(m_WrapW)};
    // Below full support a non-power-of-two 2D texture can only be clamped.
    if (nonPowerOfTwo && dimension == kTexDim2D && caps.m_NPOTSupport != 2)
        wrap[0] = wrap[1] = wrap[2] = 1;
    // Runs after the non-power-of-two rule, so axes already forced to clamp raise no warning.
    if (!caps.m_HasMirrorOnce && (wrap[0] == 3 || wrap[1] == 3 || wrap[2] == 3))
    {
        WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap "
                      "mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        for (int& w : wrap)
            if (w == 3)
                w = 2;
    }
    GfxTextureSamplingParams params;
    params.dimension = dimension;
    // Trilinear blends between mip levels, so without mips it drops to bilinear.
    params.filterMode = m_FilterMode == 2 && !hasMips ? 1 : m_FilterMode;
    params.wrapU = wrap[0];
    params.wrapV = wrap[1];
    params.wrapW = wrap[2];
    // No anisotropy or point filtering gives 1, even when the minimum limit is higher. Otherwise,
    // with limits 2 and 8, a level of 1 becomes 2, 4 stays 4 and 16 becomes 8.
    if (m_Aniso == 0 || m_FilterMode == 0)
        params.anisoLevel = 1;
    else if (m_Aniso < gUserMinAniso)
        params.anisoLevel = gUserMinAniso;
    else
        params.anisoLevel = std::min(m_Aniso, gUserMaxAniso);
    params.mipBias = m_MipBias;
    params.hasMips = hasMips ? 1 : 0;
    params.colorSpace = colorSpace;
    params.shadowSamplingMode = shadowSamplingMode;
    return params;
}

void TextureSettings::Apply(GfxDevice& device, TextureID texture, TextureDimension dimension, bool hasMips,
                            int colorSpace, ShadowSamplingMode shadowSamplingMode, bool nonPowerOfTwo) const
{
    device.SetTextureSamplingParams(
        texture, MakeSamplingParams(dimension, hasMips, colorSpace, shadowSamplingMode, nonPowerOfTwo));
}

void TextureSettings::Apply(TextureID texture, TextureDimension dimension, bool hasMips, int colorSpace,
                            ShadowSamplingMode shadowSamplingMode, bool nonPowerOfTwo) const
{
    Apply(GetUncheckedGfxDevice(), texture, dimension, hasMips, colorSpace, shadowSamplingMode, nonPowerOfTwo);
}

void TextureSettings::SetAnisoLimits(int minAniso, int maxAniso)
{
    // Out-of-range limits are reported but kept, as the quality level asked.
    gUserMinAniso = minAniso;
    gUserMaxAniso = maxAniso;
    if (minAniso < 1)
        ErrorString("gUserMinAniso < 1");
    if (maxAniso > 16)
        ErrorString("gUserMaxAniso > 16");
}

int TextureSettings::GetMinAnisoLimit()
{
    return gUserMinAniso;
}

int TextureSettings::GetMaxAnisoLimit()
{
    return gUserMaxAniso;
}

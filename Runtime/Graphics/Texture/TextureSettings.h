#pragma once
// How a texture is sampled: filter, anisotropy, mip bias and wrap modes, and
// their translation into the device's sampler description for one texture id.
//
//   TextureSettings settings;                  // bilinear, aniso 1, repeat
//   settings.m_FilterMode = 2;
//   settings.Apply(texture->GetTextureID(), kTexDim2D, hasMips, colorSpace, kShadowSamplingNone, false);
//
// Anisotropy is clamped to the limits the quality level's policy chooses
// (SetAnisoLimits). Main thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"

class GfxDevice;

struct TextureSettings
{
    DECLARE_SERIALIZE(GLTextureSettings)

    int m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;      // 0 means none
    float m_MipBias = 0.0f;
    int m_WrapU = 0; // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int m_WrapV = 0;
    int m_WrapW = 0;

    void Reset() { *this = TextureSettings(); }
    // Filter into 0..2, wrap modes into 0..3.
    void CheckConsistency();
    // Point filtering for float or half formats the device cannot filter.
    void ClearUnsupportedSettingsForColorFormat(TextureFormat format);
    void Apply(GfxDevice& device, TextureID texture, TextureDimension dimension, bool hasMips, int colorSpace,
               ShadowSamplingMode shadowSamplingMode, bool nonPowerOfTwo) const;
    void Apply(TextureID texture, TextureDimension dimension, bool hasMips, int colorSpace,
               ShadowSamplingMode shadowSamplingMode, bool nonPowerOfTwo) const;
    // The sampler description Apply passes to the device.
    GfxTextureSamplingParams MakeSamplingParams(TextureDimension dimension, bool hasMips, int colorSpace,
                                                ShadowSamplingMode shadowSamplingMode, bool nonPowerOfTwo) const;

    static void SetAnisoLimits(int minAniso, int maxAniso);
    static int GetMinAnisoLimit();
    static int GetMaxAnisoLimit();
};

// Inline so that every transfer kind instantiates it where used. Records of
// version 1 held one wrap mode for all three axes.
template <class TransferFunction> void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        int wrapMode = m_WrapU;
        transfer.Transfer(wrapMode, "m_WrapMode");
        m_WrapU = m_WrapV = m_WrapW = wrapMode;
        return;
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}

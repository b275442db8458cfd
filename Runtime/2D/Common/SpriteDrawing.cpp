#include "Runtime/2D/Common/SpriteDrawing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"

#include <cmath>

bool GetMaskingStencilDescription(int interaction, GfxStencilState& out)
{
    out = GfxStencilState();
    uint8_t compare;
    switch (interaction)
    {
    case kSpriteMaskNone:
        return true; // disabled, always, writes allowed
    case kSpriteMaskVisibleInside:
        compare = kFuncLEqual;
        break;
    case kSpriteMaskVisibleOutside:
        compare = kFuncGreater;
        break;
    default:
        return false;
    }
    out.stencilEnable = 1;
    out.writeMask = 0;
    out.stencilFuncFront = out.stencilFuncBack = compare;
    return true;
}

const DeviceStencilState* CreateMaskingStencilStates(int interaction)
{
    GfxStencilState description;
    if (!GetMaskingStencilDescription(interaction, description))
        return nullptr;
    return GetGfxDevice().CreateStencilState(description);
}

void SetupMaskingStencilState(GfxDevice& device, const DeviceStencilState* state)
{
    device.SetStencilState(state, 1);
}

namespace
{
float SpriteGammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}
} // namespace

ColorRGBA32 GetSpriteDeviceColor(const ColorRGBAf& color)
{
    ColorRGBAf converted = color;
    if (IsLinearRendering())
    {
        converted.r = SpriteGammaToLinear(color.r);
        converted.g = SpriteGammaToLinear(color.g);
        converted.b = SpriteGammaToLinear(color.b);
    }
    ColorRGBA32 out;
    out.Set(converted);
    return out;
}

int GetSpriteVertexFormatIndex(ShaderChannelMask channels)
{
    return 2 * ((channels >> 7) & 1) + ((channels >> 1) & 1);
}

ShaderChannelMask GetSpriteVertexFormatChannels(int index)
{
    static const ShaderChannelMask kMasks[4] = {13, 15, 141, 143};
    return index >= 0 && index < 4 ? kMasks[index] : 0;
}

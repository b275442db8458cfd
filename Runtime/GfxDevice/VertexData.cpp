#include "Runtime/GfxDevice/VertexData.h"

#include "Runtime/GfxDevice/GfxDevice.h"

int GetVertexFormatSize(VertexFormat format)
{
    static const uint8_t kSizes[kVertexFormatCount] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4, 1};
    return format < kVertexFormatCount ? kSizes[format] : 0;
}

ShaderChannelMask VertexChannelsInfo::GetChannelMask() const
{
    ShaderChannelMask mask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (channels[i].dimension != 0)
            mask |= 1u << i;
    return mask;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, ShaderChannelMask channels) const
{
    VertexChannelsInfo info = m_Info;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (!(channels & (1u << i)))
            info.channels[i] = ChannelInfo();
    return device.GetVertexDeclaration(info);
}

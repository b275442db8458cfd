#pragma once
// Vertex channel vocabulary: the eight shader channels, vertex component
// formats, and the 32-byte channel layout a vertex declaration is made from.
//
//   VertexChannelsInfo info;                       // all channels absent
//   info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
//   info.channels[kShaderChannelColor] = {0, 12, kVertexFormatFloat, 4};
//   VertexDeclaration* decl = device.GetVertexDeclaration(info);
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstring>

enum ShaderChannel : int32_t
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8
};

// Component formats (0 32-bit float ... 11 32-bit integer, 13 in all).
enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatUNorm8 = 2,
    kVertexFormatSNorm8 = 3,
    kVertexFormatUNorm16 = 4,
    kVertexFormatSNorm16 = 5,
    kVertexFormatUInt8 = 6,
    kVertexFormatSInt8 = 7,
    kVertexFormatUInt16 = 8,
    kVertexFormatSInt16 = 9,
    kVertexFormatUInt32 = 10,
    kVertexFormatSInt32 = 11,
    kVertexFormatColor = 12,
    kVertexFormatCount = 13
};

// Bytes of one component.
int GetVertexFormatSize(VertexFormat format);

struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;    // VertexFormat
    uint8_t dimension; // 0: the channel is absent
};

// Ordered and compared as raw bytes: a zeroed record with its channels filled.
struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];

    VertexChannelsInfo() { std::memset(this, 0, sizeof(*this)); }
    bool operator<(const VertexChannelsInfo& o) const { return std::memcmp(this, &o, sizeof(*this)) < 0; }
    bool operator==(const VertexChannelsInfo& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
    ShaderChannelMask GetChannelMask() const;
};
static_assert(sizeof(VertexChannelsInfo) == 32, "a vertex layout key is 32 bytes");

class GfxDevice;
class VertexDeclaration;

// One vertex layout of a mesh stream and the channels it provides.
class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& info) : m_Info(info), m_Available(info.GetChannelMask()) {}
    ShaderChannelMask GetAvailableChannels() const { return m_Available; }
    const VertexChannelsInfo& GetChannelsInfo() const { return m_Info; }
    // The device's declaration for the channels of the mask this format provides.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, ShaderChannelMask channels) const;

private:
    VertexChannelsInfo m_Info;
    ShaderChannelMask m_Available;
};

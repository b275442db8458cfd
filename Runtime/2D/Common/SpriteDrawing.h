#pragma once
// What anything drawing sprite-like geometry shares: the device stencil states
// of sprite masking, the sprite colour as a 32-bit device colour, and the
// choice among the sprite vertex formats.
//
//   const DeviceStencilState* inside = CreateMaskingStencilStates(kSpriteMaskVisibleInside);
//   SetupMaskingStencilState(GetGfxDevice(), inside);   // reference 1: passes where 1 <= stencil
//   ColorRGBA32 color = GetSpriteDeviceColor(ColorRGBAf(1, 1, 1, 0.5f));
//
// Main thread (or the thread recording the render pass).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"

class DynamicVBO;
class GfxDevice;
class MeshVertexFormat;
class RenderNodeQueue;
class SharedMeshData;

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskNone = 0,
    kSpriteMaskVisibleInside = 1,
    kSpriteMaskVisibleOutside = 2
};

// The stencil description of an interaction; false for an unknown one.
bool GetMaskingStencilDescription(int interaction, GfxStencilState& out);
// Created by the device; null for an unknown interaction (the device is not asked).
const DeviceStencilState* CreateMaskingStencilStates(int interaction);
void SetupMaskingStencilState(GfxDevice& device, const DeviceStencilState* state);
// In linear space red, green and blue go from sRGB to linear first; alpha never.
ColorRGBA32 GetSpriteDeviceColor(const ColorRGBAf& color);
// 0 to 3: 2 x (tangent, bit 7) + (normal, bit 1) among the formats of masks 13, 15, 141 and 143.
int GetSpriteVertexFormatIndex(ShaderChannelMask channels);
ShaderChannelMask GetSpriteVertexFormatChannels(int index);

// What a sprite node's renderer data points to.
struct SpriteNodeData
{
    SharedMeshData* mesh;
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
    uint32_t maskInteraction;
};

// The stencil states of the three mask interactions, filled by whoever owns
// sprite nodes; a null entry draws without masking.
extern const DeviceStencilState* g_SpriteMaskInteractionStates[3];

// The shared format of the sprite vertex of those channels (null before graphics start-up).
MeshVertexFormat* GetSpriteVertexFormat(ShaderChannelMask channels);
// Copies the node's sprite mesh into per-frame geometry and draws it; nothing
// when the chunk is refused. The subset index is not used.
void DrawSpriteRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int subsetIndex);
// The same for one node's data on a given device and geometry allocator.
void DrawSpriteMesh(GfxDevice& device, DynamicVBO& vbo, const SpriteNodeData& node, ShaderChannelMask channels);

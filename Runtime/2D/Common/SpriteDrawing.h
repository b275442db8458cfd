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

class GfxDevice;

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

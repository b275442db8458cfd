#pragma once
// Drawing helpers that need no renderer: a textured full-screen quad in the
// frame's dynamic geometry, drawn with whatever pass is applied.
//
//   GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0, *Tintwork::g_SharedPassContext);
//   DynamicVBOChunkHandle chunk;
//   if (GraphicsHelper::CreateQuadChunk(device, flip, Rectf(0, 0, 1, 1), chunk))
//       GraphicsHelper::RenderQuadChunk(device, channels, chunk);
//
// On the thread that submits rendering.
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
struct ColorRGBAf;
namespace Tintwork
{
struct ShaderPassContext;
}

namespace GraphicsHelper
{
// Position (3 floats) and the first texture coordinate (2 floats): 20 bytes a vertex.
extern DefaultMeshVertexFormat gQuadVertexFormat;
constexpr uint32_t kQuadVertexSize = 20;

// Four quad vertices over 0..1 at depth 0.1 with texture coordinates over the
// rectangle (v swapped when flipped); false when no chunk could be had.
// The device's clear when the viewport covers the target (and both eyes are
// targeted in single-pass stereo); otherwise a quad drawn with the clear shader.
void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil,
           Tintwork::ShaderPassContext& context);
// Needs the built-in clear shader with its eight passes (flags 0 to 7); else draws nothing.
void ClearByDrawingQuad(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil,
                        Tintwork::ShaderPassContext& context);

bool CreateQuadChunk(GfxDevice& device, bool flip, const Rectf& rect, DynamicVBOChunkHandle& chunk);
void RenderQuadChunk(GfxDevice& device, ShaderChannelMask channels, const DynamicVBOChunkHandle& chunk);
} // namespace GraphicsHelper

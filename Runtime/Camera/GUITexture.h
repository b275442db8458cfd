#pragma once
// Textured, tinted screen rectangles in pixels: a plain quad, or a nine-slice
// when any border is set, with the rectangle, border widths and corner radii
// handed to the shader for rounded boxes. The immediate-mode GUI and the
// scripts' texture drawing call it.
//
//   GUITexture::AlignRectToDevice(Rectf(10.4f, 20.6f, 100.2f, 50.2f));  // (10, 21, 101, 50)
//   DrawGUITexture(rect, texture, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
//   DrawGUITexture(rect, texture, 4, 4, 4, 4, 1.0f, color, nullptr, -1);  // nine-slice
//
// Main thread only: the device and the shared GUI material.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Material;
class MeshVertexFormat;
class ShaderPropertySheet;
class Texture;

namespace GUITexture
{
// Corners rounded to the nearest pixel; the size is what lies between them.
Rectf AlignRectToDevice(const Rectf& rect);
Vector2f AlignPointToDevice(const Vector2f& point);
} // namespace GUITexture

// Position, colour and one texture coordinate: 24 bytes a vertex.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");
MeshVertexFormat* GetGUI2DVertexFormat();

// The default GUI material ("Hidden/Internal-GUITexture") and the rounded-rectangle
// one ("Hidden/Internal-GUIRoundedRect"), made on first use and kept.
void InitializeGUIShaders();
Material* GetGUITextureMaterial();
Material* GetGUIRoundedRectMaterial();
// Forgets both materials (destroying them); the next draw makes them again.
void CleanupGUIShaders();

// A null material is the default GUI material; a negative pass draws every pass.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, float borderScale, const ColorRGBA32& color, Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, float borderScale, const ColorRGBA32& color,
                    const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material, int pass);

// "_MainTex" and its placement: only the data area of a padded non-power-of-two texture.
void HandleGUITextureProps(Material& material, Texture* texture);
// "_Rect", "_CornerRadiuses" (at most half the smaller side) and "_BorderWidths"
// (zero borders fill the rectangle), each four floats.
void HandleRoundedCornerProps(Material& material, const Rectf& rect, const Vector4f& borderWidths,
                              const Vector4f& cornerRadiuses);
// The values HandleRoundedCornerProps sets.
void CalculateRoundedCornerProps(const Rectf& rect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses,
                                 float outRect[4], float outBorderWidths[4], float outCornerRadiuses[4]);

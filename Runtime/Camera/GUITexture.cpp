/*
 * Draws a texture into a screen rectangle, either as one quad or as a nine-cell grid whose borders
 * keep their pixel size, with optional rounded corners and border widths. The short DrawGUITexture
 * overloads forward to the full one, which writes vertices into the device's dynamic buffer, sets
 * texture and corner values on the material, then draws the chunk once per chosen pass. Two
 * built-in materials are created on demand and kept in file-level pointers until
 * CleanupGUIShaders.
 */
#include "Runtime/Camera/GUITexture.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

namespace gui_texture_detail
{
// Null until InitializeGUIShaders and again after CleanupGUIShaders; used for draws that bring no
// material of their own.
Material* s_GUITextureMaterial = nullptr;
Material* s_GUIRoundedRectMaterial = nullptr;

// These channels must stay in step with the position, colour and UV that WriteGUIGeometry puts
// into each GUIVertex.
DefaultMeshVertexFormat g_GUI2DVertexFormat(ShaderChannelMask((1u << kShaderChannelVertex) |
                                                              (1u << kShaderChannelColor) |
                                                              (1u << kShaderChannelTexCoord0)));

struct GUIPropertyNames
{
    Tintwork::FastPropertyName mainTex, rect, borderWidths, cornerRadiuses;
    GUIPropertyNames()
    {
        mainTex.Init("_MainTex");
        rect.Init("_Rect");
        borderWidths.Init("_BorderWidths");
        cornerRadiuses.Init("_CornerRadiuses");
    }
};
const GUIPropertyNames& Names()
{
    // A function-local static puts the Init calls off until first use instead of running them
    // during static initialization.
    static const GUIPropertyNames s_Names;
    return s_Names;
}

Material* MakeMaterial(const char* shaderName)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(shaderName);
    if (shader == nullptr)
        shader = FindShaderByName(shaderName);
    return Material::CreateMaterial(shader, Object::kHideAndDontSave);
}

bool IsPowerOfTwo(int value)
{
    // A power of two has one bit set, so clearing the lowest leaves zero: 64 & 63 is 0, but 96 &
    // 95 is 64. Zero and negative values are refused first.
    return value > 0 && (value & (value - 1)) == 0;
}

float AlignCoordinate(float value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
    // -3.
    return std::floor(value + 0.5f);
}
} // namespace gui_texture_detail

namespace GUITexture
{
Rectf AlignRectToDevice(const Rectf& rect)
{
    using gui_texture_detail::AlignCoordinate;
    // Both edges are rounded and the size is taken from them, so rectangles that share an edge
    // still meet. With x 10.4 and width 20.3 the edges become 10 and 31, width 21; rounding the
    // width itself would give 20.
    const float x = AlignCoordinate(rect.x);
    const float y = AlignCoordinate(rect.y);
    return Rectf(x, y, AlignCoordinate(rect.x + rect.width) - x, AlignCoordinate(rect.y + rect.height) - y);
}

Vector2f AlignPointToDevice(const Vector2f& point)
{
    using gui_texture_detail::AlignCoordinate;
    return Vector2f(AlignCoordinate(point.x), AlignCoordinate(point.y));
}
} // namespace GUITexture

MeshVertexFormat* GetGUI2DVertexFormat()
{
    return gui_texture_detail::g_GUI2DVertexFormat.GetVertexFormat();
}

void InitializeGUIShaders()
{
    using namespace gui_texture_detail;
    if (s_GUITextureMaterial == nullptr)
        s_GUITextureMaterial = MakeMaterial("Hidden/Internal-GUITexture");
    if (s_GUIRoundedRectMaterial == nullptr)
        s_GUIRoundedRectMaterial = MakeMaterial("Hidden/Internal-GUIRoundedRect");
}

Material* GetGUITextureMaterial()
{
    InitializeGUIShaders();
    return gui_texture_detail::s_GUITextureMaterial;
}

Material* GetGUIRoundedRectMaterial()
{
    InitializeGUIShaders();
    return gui_texture_detail::s_GUIRoundedRectMaterial;
}

void CleanupGUIShaders()
{
    using namespace gui_texture_detail;
    // Clearing the pointers lets a later InitializeGUIShaders build the materials anew and leaves
    // a second cleanup nothing to destroy.
    for (Material** material : {&s_GUITextureMaterial, &s_GUIRoundedRectMaterial})
    {
        if (*material != nullptr)
            DestroySingleObject(*material);
        *material = nullptr;
    }
}

void HandleGUITextureProps(Material& material, Texture* texture)
{
    using namespace gui_texture_detail;
    const Tintwork::FastPropertyName& mainTex = Names().mainTex;
    material.SetTexture(mainTex, texture);
    if (!material.HasProperty(mainTex))
        return;
    // Stays 1 for null, power-of-two and the other textures excluded below, and is still written,
    // since the material may carry the scale of the texture drawn before.
    Vector2f scale(1.0f, 1.0f);
    if (texture != nullptr && (!IsPowerOfTwo(texture->GetDataWidth()) || !IsPowerOfTwo(texture->GetDataHeight())) &&
        texture->GetDimension() == kTexDim2D && !texture->IsNPOTAllowed() && texture->GetUsageMode() != 6)
    {
        // The data was padded up to a power of two: sample only the part that holds it.
        const int shift = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
        // For 200x100 data in a 256x128 texture the scale is 200/256 = 0.78125 on both axes; a
        // limit of 1 gives 100/128, the same. The minimum of 1 prevents a division by zero when
        // the shift takes a small size to 0.
        const int gpuWidth = std::max(texture->GetGPUWidth() >> shift, 1);
        const int gpuHeight = std::max(texture->GetGPUHeight() >> shift, 1);
        scale = Vector2f(float(texture->GetDataWidth() >> shift) / float(gpuWidth),
                         float(texture->GetDataHeight() >> shift) / float(gpuHeight));
    }
    material.SetTextureScaleAndOffset(mainTex, scale, Vector2f(0.0f, 0.0f));
}

void CalculateRoundedCornerProps(const Rectf& rect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses,
                                 float outRect[4], float outBorderWidths[4], float outCornerRadiuses[4])
{
    outRect[0] = rect.x;
    outRect[1] = rect.y;
    outRect[2] = std::max(rect.width, 0.0f);
    outRect[3] = std::max(rect.height, 0.0f);
    // A radius may reach half the shorter side, where two corners meet: on 100x40 the limit is 20,
    // so 30 becomes 20. Negative radii become 0.
    const float limit = std::min(rect.width * 0.5f, rect.height * 0.5f);
    const float radii[4] = {cornerRadiuses.x, cornerRadiuses.y, cornerRadiuses.z, cornerRadiuses.w};
    for (int k = 0; k < 4; k++)
        outCornerRadiuses[k] = radii[k] < 0.0f ? 0.0f : std::min(radii[k], limit);
    const float borders[4] = {borderWidths.x, borderWidths.y, borderWidths.z, borderWidths.w};
    if (borders[0] == 0.0f && borders[1] == 0.0f && borders[2] == 0.0f && borders[3] == 0.0f)
    {
        // No border widths at all means a solid fill: the widths are set to the full size, so the
        // border covers the whole rectangle.
        const float fill[4] = {rect.width, rect.height, rect.width, rect.height};
        std::copy(fill, fill + 4, outBorderWidths);
        return;
    }
    for (int k = 0; k < 4; k++)
    {
        // x and z are measured along the width, y and w along the height. On a 100-wide rectangle
        // with radius 10, a width of 95 is cut to 90, and a negative one becomes 0.
        const float side = (k % 2 == 0) ? rect.width : rect.height;
        outBorderWidths[k] = std::max(0.0f, std::min(borders[k], side - radii[k]));
    }
}

void HandleRoundedCornerProps(Material& material, const Rectf& rect, const Vector4f& borderWidths,
                              const Vector4f& cornerRadiuses)
{
    using namespace gui_texture_detail;
    float values[3][4];
    CalculateRoundedCornerProps(rect, borderWidths, cornerRadiuses, values[0], values[1], values[2]);
    material.SetFloatArray(Names().rect, values[0], 4);
    material.SetFloatArray(Names().borderWidths, values[1], 4);
    material.SetFloatArray(Names().cornerRadiuses, values[2], 4);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Material* material, int pass)
{
    // Zero borders select the plain quad, which leaves borderScale unused; zero corner vectors
    // give square corners and a solid fill.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, color,
                   Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, float borderScale, const ColorRGBA32& color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder,
                   borderScale, color, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), material,
                   pass);
}

namespace gui_texture_detail
{
// Fills the chunk; false when the dynamic buffer has no room.
bool WriteGUIGeometry(DynamicVBO& vbo, DynamicVBOChunkHandle& chunk, const Rectf& screenRect, const Texture& texture,
                      const Rectf& src, int left, int right, int top, int bottom, float borderScale,
                      const ColorRGBA32& color)
{
    const Vector2f texel = texture.GetNpotTexelSize();
    const float uScale = texel.x * float(texture.GetDataWidth());
    const float vScale = texel.y * float(texture.GetDataHeight());
    const Rectf aligned = GUITexture::AlignRectToDevice(screenRect);
    const float x0 = aligned.x, x1 = aligned.x + aligned.width;
    const float y0 = aligned.y, y1 = aligned.y + aligned.height;
    const float uMin = uScale * src.x, uMax = uScale * (src.x + src.width);
    const float vMin = vScale * src.y, vMax = vScale * (src.y + src.height);
    const bool sliced = left != 0 || right != 0 || top != 0 || bottom != 0;
    // The grid shares 4x4 vertices among 9 cells of 6 indices, hence 54.
    const uint32_t vertexCount = sliced ? 16 : 4;
    const uint32_t indexCount = sliced ? 54 : 6;
    if (!vbo.GetChunk(sizeof(GUIVertex), vertexCount, 2, indexCount, kPrimitiveTriangles, &chunk) ||
        chunk.vbPtr == nullptr || chunk.ibPtr == nullptr)
        return false;
    GUIVertex* vertices = static_cast<GUIVertex*>(chunk.vbPtr);
    uint16_t* indices = static_cast<uint16_t*>(chunk.ibPtr);
    if (!sliced)
    {
        // v runs against y: the edge with the greater y, y1, takes vMin.
        vertices[0] = GUIVertex{x0, y1, 0.0f, color, uMin, vMin};
        vertices[1] = GUIVertex{x1, y1, 0.0f, color, uMax, vMin};
        vertices[2] = GUIVertex{x0, y0, 0.0f, color, uMin, vMax};
        vertices[3] = GUIVertex{x1, y0, 0.0f, color, uMax, vMax};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, indices);
    }
    else
    {
        // Borders are in screen pixels and cover that many texels times borderScale: with left 10
        // and borderScale 2, the left column is 10 pixels wide and samples 20 texels. Inner edges
        // are rounded like the outer ones.
        const float xs[4] = {x0, GUITexture::AlignPointToDevice(Vector2f(x0 + float(left), 0.0f)).x,
                             GUITexture::AlignPointToDevice(Vector2f(x1 - float(right), 0.0f)).x, x1};
        const float us[4] = {uMin, uMin + float(left) * texel.x * borderScale,
                             uMax - float(right) * texel.x * borderScale, uMax};
        // Row 0 lies at y1, so the bottom border comes first here and in vs.
        const float ys[4] = {y1, GUITexture::AlignPointToDevice(Vector2f(0.0f, y1 - float(bottom))).y,
                             GUITexture::AlignPointToDevice(Vector2f(0.0f, y0 + float(top))).y, y0};
        const float vs[4] = {vMin, vMin + float(bottom) * texel.y * borderScale,
                             vMax - float(top) * texel.y * borderScale, vMax};
        for (int row = 0; row < 4; row++)
            for (int column = 0; column < 4; column++)
                vertices[row * 4 + column] = GUIVertex{xs[column], ys[row], 0.0f, color, us[column], vs[row]};
        int n = 0;
        for (int row = 0; row < 3; row++)
            for (int column = 0; column < 3; column++)
            {
                const uint16_t k = uint16_t(row * 4 + column);
                // Two triangles with the plain quad's winding; k + 4 is the same column one row
                // on. Row 1, column 2 has k = 6 and gives 6, 10, 7 and 7, 10, 11.
                const uint16_t cell[6] = {
                    k, uint16_t(k + 4), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5)};
                std::copy(cell, cell + 6, indices + n);
                n += 6;
            }
    }
    // The chunk is released with its final counts before the caller passes it to DrawChunk.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    return true;
}
} // namespace gui_texture_detail

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, float borderScale, const ColorRGBA32& color,
                    const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material, int pass)
{
    using namespace gui_texture_detail;
    InitializeGUIShaders();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!WriteGUIGeometry(vbo, chunk, screenRect, *texture, sourceRect, leftBorder, rightBorder, topBorder,
                          bottomBorder, borderScale, color))
        return;
    Material* drawMaterial = material != nullptr ? material : s_GUITextureMaterial;
    if (drawMaterial == nullptr)
        return;
    // Set before SetPassFast so that the pass picks up these values. They stay on the material
    // afterwards, even on one the caller passed in.
    HandleGUITextureProps(*drawMaterial, texture);
    HandleRoundedCornerProps(*drawMaterial, screenRect, borderWidths, cornerRadiuses);
    const int passCount = drawMaterial->GetPassCount();
    // This only reports: the loop below then matches no index, so nothing is drawn. A negative
    // pass draws them all.
    if (pass >= passCount)
        ErrorString(Format("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                           drawMaterial->GetName(), passCount)
                        .c_str());
    MeshVertexFormat* format = GetGUI2DVertexFormat();
    for (int i = 0; i < passCount; i++)
    {
        if (pass >= 0 && pass != i)
            continue;
        // A result with all bits set skips the pass; otherwise it is the channel mask that the
        // vertex declaration and the draw are given.
        const uint32_t channels = drawMaterial->SetPassFast(i, *Tintwork::g_SharedPassContext);
        if (channels == 0xFFFFFFFFu || format == nullptr)
            continue;
        vbo.DrawChunk(chunk, channels, format->GetAvailableChannels(), format->GetVertexDeclaration(device, channels),
                      nullptr, 0);
    }
}

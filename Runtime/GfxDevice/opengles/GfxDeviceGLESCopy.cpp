// Copies between textures (Graphics.CopyTexture): whole textures, one slice and
// mip, or a rectangle of one, GPU-side through glCopyImageSubData. Both textures
// must have GL storage and the same bytes per block; what GL would refuse is
// refused here first, with an error, and nothing is copied.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// The bytes per block of a GL internal format (0 when it is none of the engine's formats).
int BlockSizeOfGL(GLint internalFormat)
{
    // The two depth formats are answered before the table search, so their block size does not
    // depend on which table entry happens to match them first.
    if (internalFormat == GL_DEPTH_COMPONENT16)
        return GetBlockSize(kFormatD16_UNorm);
    if (internalFormat == GL_DEPTH24_STENCIL8)
        return GetBlockSize(kFormatD24_UNorm_S8_UInt);
    // A linear search that stops at the first match. Textures and render textures have separate
    // tables, and a name found in either is enough, since a copy may take one of each.
    for (int f = 1; f < kGraphicsFormatCount; ++f)
    {
        const GraphicsFormat format = GraphicsFormat(f);
        if (GetFormatDescGLES(format).internalFormat == uint32_t(internalFormat) ||
            GetRenderTextureFormatDescGLES(format).internalFormat == uint32_t(internalFormat))
            return GetBlockSize(format);
    }
    return 0;
}

// What GL holds at one level of a texture.
struct LevelGLES
{
    GLint width = 0, height = 0, depth = 0, internalFormat = 0;
};

// Binds the texture on unit 0 (through the device's cache) to ask GL; nothing for a level
// outside the texture's chain.
LevelGLES QueryLevel(GfxDeviceGLES& device, const TextureGLES& texture, int level)
{
    // All fields start at zero and stay so on the early return. A zero size then fails the bounds
    // test in CopyTextureImage, which is how a missing mip level gets refused.
    LevelGLES result;
    ApiGLES& api = device.GetApi();
    if (api.glGetTexLevelParameteriv == nullptr || level < 0 || level >= std::max(texture.mipCount, 1))
        return result;
    // The level queries read the texture on the active unit, so unit 0 must be made active as well
    // as bound.
    device.BindTextureUnit(0, texture.texture, texture.target);
    device.ActiveTextureUnit(0);
    // GL answers level queries for a cube map by face, not for the whole cube. The +X face gives
    // the width, height and format used for all six.
    const GLenum target = texture.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : texture.target;
    api.glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &result.width);
    api.glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &result.height);
    api.glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &result.depth);
    api.glGetTexLevelParameteriv(target, level, GL_TEXTURE_INTERNAL_FORMAT, &result.internalFormat);
    // A single face has no depth of six to report. glCopyImageSubData addresses cube faces as z 0
    // to 5, so six is the limit the z test needs.
    if (texture.target == GL_TEXTURE_CUBE_MAP)
        result.depth = 6;
    return result;
}
} // namespace

namespace gles
{
// The checks every copy starts with: both textures exist in GL, with the same block size.
bool CheckCopyTextureArguments(GfxDeviceGLES& device, const TextureGLES* src, const TextureGLES* dst)
{
    if (src == nullptr || src->texture == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that "
                    "is not created yet?");
        return false;
    }
    if (dst == nullptr || dst->texture == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    const LevelGLES from = QueryLevel(device, *src, 0), to = QueryLevel(device, *dst, 0);
    const int fromBlock = BlockSizeOfGL(from.internalFormat), toBlock = BlockSizeOfGL(to.internalFormat);
    // Bytes per block are compared, not formats, because the copy moves raw bits without
    // conversion. RGBA8 into R32F passes, as both take 4 bytes; RGBA8 into RGBA16F is refused, 4
    // against 8.
    if (fromBlock != toBlock)
    {
        ErrorStringMsg("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                       "formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                       from.internalFormat, fromBlock, to.internalFormat, toBlock);
        return false;
    }
    return true;
}
} // namespace gles

// Both ids must already resolve to records: the pointers are used without a test, so callers run
// CheckCopyTextureArguments first. A false return tells a caller that loops over levels to stop.
bool GfxDeviceGLES::CopyTextureImage(TextureID srcID, int srcMip, int srcX, int srcY, int srcZ, TextureID dstID,
                                     int dstMip, int dstX, int dstY, int dstZ, int width, int height, int depth)
{
    const TextureGLES* src = FindTexture(srcID);
    const TextureGLES* dst = FindTexture(dstID);
    const LevelGLES from = QueryLevel(*this, *src, srcMip), to = QueryLevel(*this, *dst, dstMip);
    // The sum is made in long, so a large offset plus a large size does not wrap where long is 64
    // bits. On a level 64 texels wide, offset 32 with size 32 fits, and offset 33 does not.
    const auto inside = [](int offset, int size, int limit)
    { return offset >= 0 && size > 0 && long(offset) + size <= long(limit); };
    if (!inside(srcX, width, from.width) || !inside(srcY, height, from.height) || !inside(srcZ, depth, from.depth) ||
        !inside(dstX, width, to.width) || !inside(dstY, height, to.height) || !inside(dstZ, depth, to.depth))
    {
        ErrorStringMsg("Graphics.CopyTexture: %dx%dx%d texels from (%d, %d, %d) of mip %d into (%d, %d, %d) of mip "
                       "%d do not fit the textures (%dx%dx%d and %dx%dx%d)",
                       width, height, depth, srcX, srcY, srcZ, srcMip, dstX, dstY, dstZ, dstMip, from.width,
                       from.height, from.depth, to.width, to.height, to.depth);
        return false;
    }
    // glGetError hands out one recorded error per call. Older ones are drained here so that the
    // check after the copy reports this copy alone.
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    m_Api.glCopyImageSubData(src->texture, src->target, srcMip, srcX, srcY, srcZ, dst->texture, dst->target, dstMip,
                             dstX, dstY, dstZ, width, height, depth);
    return CheckErrorGLES(&m_Api, "OPENGL CopyTexture", __FILE__, __LINE__);
}

namespace
{
bool CanCopyImages(const ApiGLES& api)
{
    // Without the level query both textures read as all zeros and pass the block-size check, so
    // this test is what stops the copy on such a device.
    if (api.glCopyImageSubData != nullptr && api.glGetTexLevelParameteriv != nullptr)
        return true;
    ErrorString("Graphics.CopyTexture: this OpenGL ES device cannot copy between textures (no glCopyImageSubData)");
    return false;
}
} // namespace

// Stops at the first level or layer that is refused. A destination with fewer mips than the source
// therefore receives the levels it has, then an error for the first one it lacks.
void GfxDeviceGLES::CopyTexture(TextureID srcID, TextureID dstID)
{
    const TextureGLES* src = FindTexture(srcID);
    const TextureGLES* dst = FindTexture(dstID);
    if (!gles::CheckCopyTextureArguments(*this, src, dst) || !CanCopyImages(m_Api))
        return;
    const LevelGLES top = QueryLevel(*this, *src, 0);
    // Every layer (or the volume's depth) of every level the source has.
    const bool volume = dst->target == GL_TEXTURE_3D;
    // Array layers and cube faces go one per call, whereas a volume goes as one box per level and
    // so counts as a single layer.
    const int layers = volume ? 1 : std::max(int(top.depth), 1);
    for (int mip = 0; mip < std::max(src->mipCount, 1); ++mip)
    {
        // Sizes halve per level but stop at one texel: a 256x64 source at mip 7 gives 2 by max(0,
        // 1) = 1.
        const int w = std::max(top.width >> mip, 1), h = std::max(top.height >> mip, 1);
        // Depth shrinks with the mips in a volume only. One 16 slices deep copies 4 at mip 2,
        // while an array keeps all its layers at each level.
        const int d = volume ? std::max(top.depth >> mip, 1) : 1;
        for (int layer = 0; layer < layers; ++layer)
            if (!CopyTextureImage(srcID, mip, 0, 0, layer, dstID, mip, 0, 0, layer, w, h, d))
                return;
    }
}

void GfxDeviceGLES::CopyTexture(TextureID srcID, int srcElement, int srcMip, int, TextureID dstID, int dstElement,
                                int dstMip, int)
{
    const TextureGLES* src = FindTexture(srcID);
    const TextureGLES* dst = FindTexture(dstID);
    if (!gles::CheckCopyTextureArguments(*this, src, dst) || !CanCopyImages(m_Api))
        return;
    const LevelGLES top = QueryLevel(*this, *src, 0);
    // Shifting an int by a negative count or by 32 and more is undefined, so the shift is clamped.
    // The mip itself is passed on unclamped, and CopyTextureImage refuses it when it is out of
    // range.
    const int shift = std::clamp(srcMip, 0, 31);
    // The extent is that of the source mip, so the destination mip must be at least as large. The
    // element serves as z, whether it is a layer, a face or a slice.
    CopyTextureImage(srcID, srcMip, 0, 0, srcElement, dstID, dstMip, 0, 0, dstElement, std::max(top.width >> shift, 1),
                     std::max(top.height >> shift, 1), 1);
}

void GfxDeviceGLES::CopyTexture(TextureID srcID, int srcElement, int srcMip, int, int srcX, int srcY, int srcWidth,
                                int srcHeight, TextureID dstID, int dstElement, int dstMip, int, int dstX, int dstY)
{
    const TextureGLES* src = FindTexture(srcID);
    const TextureGLES* dst = FindTexture(dstID);
    if (!gles::CheckCopyTextureArguments(*this, src, dst) || !CanCopyImages(m_Api))
        return;
    // The caller's rectangle goes through unchanged, and its bounds are tested against both mips
    // in CopyTextureImage. Depth 1 limits the copy to one element.
    CopyTextureImage(srcID, srcMip, srcX, srcY, srcElement, dstID, dstMip, dstX, dstY, dstElement, srcWidth, srcHeight,
                     1);
}

// Textures the driver cannot take as they are: sparse (partially resident)
// textures, and formats it cannot sample, decoded on the CPU before upload.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <vector>

namespace sparse_detail
{
// GL_EXT_sparse_texture and GL_ARB_sparse_texture share these values.
constexpr GLenum kTextureSparse = 0x91A6;
constexpr GLenum kVirtualPageSizeX = 0x9195;
constexpr GLenum kVirtualPageSizeY = 0x9196;
constexpr GLenum kNumSparseLevels = 0x91AA;
typedef void(GL_APIENTRY* TexPageCommitment)(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                                             GLsizei height, GLsizei depth, GLboolean commit);

// The commitment entry point, or null when the feature or its entry point is missing.
TexPageCommitment LoadCommitment()
{
    if (!GetGraphicsCaps().m_HasSparseTextures)
        return nullptr;
    void* entry = EAGLGetProcAddress("glTexPageCommitmentEXT");
    if (entry == nullptr)
        entry = EAGLGetProcAddress("glTexPageCommitmentARB");
    return reinterpret_cast<TexPageCommitment>(entry);
}
} // namespace sparse_detail

bool GfxDeviceGLES::CheckSparseTextureSize(int tileWidth, int tileHeight, int width, int height)
{
    auto fits = [](int tile, int size)
    {
        if (tile == -1)
            return true; // any size
        if (tile == 0)
            return size == 0;
        return size % tile == 0;
    };
    if (fits(tileWidth, width) && fits(tileHeight, height))
        return true;
    ErrorStringMsg("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                   "trying to create texture of size %ix%i",
                   tileWidth, tileHeight, width, height);
    return false;
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                                     int mipCount)
{
    DeleteSparseTexture(texture);
    SparseTextureInfo result; // 1 x 1: not sparse
    const sparse_detail::TexPageCommitment commit = sparse_detail::LoadCommitment();
    const FormatDescGLES desc = GetFormatDescGLES(format);
    if (commit == nullptr || desc.internalFormat == 0 || width < 1 || height < 1 || mipCount < 1)
        return result;
    TextureGLES* record = BindTextureForUpload(texture, GL_TEXTURE_2D);
    GLint tileWidth = 1, tileHeight = 1, sparseLevels = 0;
    m_Api.glGetInternalformativ(GL_TEXTURE_2D, desc.internalFormat, sparse_detail::kVirtualPageSizeX, 1, &tileWidth);
    m_Api.glGetInternalformativ(GL_TEXTURE_2D, desc.internalFormat, sparse_detail::kVirtualPageSizeY, 1, &tileHeight);
    if (!CheckSparseTextureSize(tileWidth, tileHeight, width, height))
        return result;
    m_Api.glTexParameteri(GL_TEXTURE_2D, sparse_detail::kTextureSparse, GL_TRUE);
    m_Api.glTexStorage2D(GL_TEXTURE_2D, mipCount, desc.internalFormat, width, height);
    m_Api.glGetTexParameteriv(GL_TEXTURE_2D, sparse_detail::kNumSparseLevels, &sparseLevels);
    // The mip tail is always resident.
    if (sparseLevels < mipCount)
        commit(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, std::max(1, width >> sparseLevels),
               std::max(1, height >> sparseLevels), 1, GL_TRUE);
    record->mipCount = mipCount;
    m_SparseTextures[texture.m_ID] = {width, height, tileWidth, tileHeight, sparseLevels, format};
    result.tileWidth = tileWidth;
    result.tileHeight = tileHeight;
    return result;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int dataSize, int)
{
    auto it = m_SparseTextures.find(texture.m_ID);
    const sparse_detail::TexPageCommitment commit = sparse_detail::LoadCommitment();
    if (it == m_SparseTextures.end() || commit == nullptr)
        return;
    const SparseTextureInfoGLES& info = it->second;
    const int x = info.tileWidth * tileX, y = info.tileHeight * tileY;
    const int levelWidth = std::max(info.width >> mip, 1), levelHeight = std::max(info.height >> mip, 1);
    const TextureGLES* record = FindTexture(texture);
    // Tile positions and levels come from scripts: outside the texture nothing happens.
    if (record == nullptr || tileX < 0 || tileY < 0 || mip < 0 || mip >= record->mipCount || x >= levelWidth ||
        y >= levelHeight)
    {
        ErrorStringMsg("OpenGL ES: sparse tile (%d, %d) at mip %d is outside the texture", tileX, tileY, mip);
        return;
    }
    BindTextureUnit(0, record->texture, GL_TEXTURE_2D);
    if (mip < info.sparseLevels)
        commit(GL_TEXTURE_2D, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, data != nullptr ? GL_TRUE : GL_FALSE);
    if (data == nullptr)
        return;
    const int w = std::min(info.tileWidth, levelWidth - x), h = std::min(info.tileHeight, levelHeight - y);
    const FormatDescGLES desc = GetFormatDescGLES(info.format);
    if (dataSize < 0 || ComputeMipmapSize(w, h, info.format) > size_t(dataSize) || desc.compressed)
    {
        ErrorStringMsg("OpenGL ES: sparse tile data of %d bytes is too short for %dx%d", dataSize, w, h);
        return;
    }
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_Api.glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, desc.format, desc.type, data);
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void GfxDeviceGLES::DeleteSparseTexture(TextureID texture)
{
    m_SparseTextures.erase(texture.m_ID);
}

bool GfxDeviceGLES::HasSparseTexture(TextureID texture) const
{
    return m_SparseTextures.count(texture.m_ID) != 0;
}

bool GfxDeviceGLES::UploadConvertedTextureImages(TextureID texture, TextureDimension dim, const uint8_t* data,
                                                 size_t dataSize, size_t imageStride, int images, int width, int height,
                                                 int depth, GraphicsFormat format, int mipCount)
{
    const GraphicsFormat uploadFormat = GetFallbackSampledFormat(format);
    const int levels = std::max(mipCount, 1);
    if (uploadFormat == kFormatNone || uploadFormat == format || IsCompressedFormat(uploadFormat))
    {
        ErrorStringMsg("OpenGL ES: the driver cannot sample %s textures; upload refused", GetFormatName(format));
        return false;
    }
    // PVRTC's block addressing needs power-of-two sides: other sizes are corrupt data.
    const int textureFormat = int(GetTextureFormat(format));
    if (textureFormat >= 30 && textureFormat <= 33 && ((width & (width - 1)) != 0 || (height & (height - 1)) != 0))
    {
        ErrorStringMsg("OpenGL ES: PVRTC texture of %dx%d refused: sides must be a power of two", width, height);
        return false;
    }
    // The source chain of one image, checked against the data before anything is decoded.
    size_t sourceBytes = 0, uploadBytes = 0;
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
        sourceBytes += ComputeMipmapSize(w, h, format) * size_t(d);
        uploadBytes += ComputeMipmapSize(w, h, uploadFormat) * size_t(d);
    }
    if (data != nullptr && (imageStride < sourceBytes || size_t(images - 1) * imageStride + sourceBytes > dataSize))
    {
        ErrorStringMsg("OpenGL ES: texture data of %zu bytes is too short for %d images of %zu bytes", dataSize, images,
                       sourceBytes);
        return false;
    }
    std::vector<uint8_t> converted(data != nullptr ? uploadBytes * size_t(images) : 0);
    for (int image = 0; data != nullptr && image < images; ++image)
    {
        const uint8_t* source = data + size_t(image) * imageStride;
        uint8_t* dest = converted.data() + size_t(image) * uploadBytes;
        for (int level = 0; level < levels; ++level)
        {
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
            for (int slice = 0; slice < d; ++slice)
            {
                if (!ConvertMipmap(format, source, uploadFormat, dest, w, h, 1))
                {
                    ErrorStringMsg("OpenGL ES: the driver cannot sample %s textures; upload refused",
                                   GetFormatName(format));
                    return false;
                }
                source += ComputeMipmapSize(w, h, format);
                dest += ComputeMipmapSize(w, h, uploadFormat);
            }
        }
    }
    PrintWarningAboutDecompressingTexture(format);
    return UploadTextureImages(texture, dim, data != nullptr ? converted.data() : nullptr, converted.size(),
                               uploadBytes, images, width, height, depth, uploadFormat, mipCount);
}

// Texture storage of the OpenGL ES device: immutable storage where the driver
// and format allow it, linear views that let sRGB textures be images, sparse
// (partially resident) textures, and formats the driver cannot sample, decoded
// on the CPU before upload.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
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

// The commitment entry point the device loaded, or null when the feature is missing.
TexPageCommitment LoadCommitment(const ApiGLES& api)
{
    // Both callers take null to mean there is no sparse support: CreateSparseTexture hands back
    // its 1 x 1 result, and UploadSparseTextureTile returns without a message.
    return GetGraphicsCaps().m_HasSparseTextures ? api.glTexPageCommitment : nullptr;
}
} // namespace sparse_detail

// Passes when both sides fit the page size that the driver reported. With a 128-texel tile a side
// of 256 fits, as 256 % 128 is 0, while one of 300 leaves 44 and is refused. The refusal is logged
// here, so a caller just has to stop.
bool GfxDeviceGLES::CheckSparseTextureSize(int tileWidth, int tileHeight, int width, int height)
{
    auto fits = [](int tile, int size)
    {
        if (tile == -1)
            return true; // any size
        // Kept apart from the modulo below, which would divide by zero. CreateSparseTexture passes
        // sides of at least 1, so a page size of 0 refuses them.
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

// Allocates the address range of a sparse texture and makes its mip tail resident; the pages of
// the larger levels stay empty until UploadSparseTextureTile commits them. The caller learns the
// outcome from the tile size in the result: each early return leaves it at its starting value.
SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                                     int mipCount)
{
    // The old entry goes first, so that a failure further down leaves no outdated tile layout for
    // UploadSparseTextureTile to work from.
    DeleteSparseTexture(texture);
    SparseTextureInfo result; // 1 x 1: not sparse
    const sparse_detail::TexPageCommitment commit = sparse_detail::LoadCommitment(m_Api);
    const FormatDescGLES desc = GetFormatDescGLES(format);
    if (commit == nullptr || desc.internalFormat == 0 || width < 1 || height < 1 || mipCount < 1)
        return result;
    TextureGLES* record = BindTextureForUpload(texture, GL_TEXTURE_2D);
    // Storage is allocated once per GL texture: one that already has it is made anew.
    if (IsImmutableTexture(GL_TEXTURE_2D))
        record = ReplaceTextureName(texture, GL_TEXTURE_2D);
    GLint tileWidth = 1, tileHeight = 1, sparseLevels = 0;
    m_Api.glGetInternalformativ(GL_TEXTURE_2D, desc.internalFormat, sparse_detail::kVirtualPageSizeX, 1, &tileWidth);
    m_Api.glGetInternalformativ(GL_TEXTURE_2D, desc.internalFormat, sparse_detail::kVirtualPageSizeY, 1, &tileHeight);
    if (!CheckSparseTextureSize(tileWidth, tileHeight, width, height))
        return result;
    // GL looks at the sparse flag when storage is allocated, so it has to be set before
    // glTexStorage2D. The count of sparse levels depends on the allocated size and is therefore
    // read after it.
    m_Api.glTexParameteri(GL_TEXTURE_2D, sparse_detail::kTextureSparse, GL_TRUE);
    m_Api.glTexStorage2D(GL_TEXTURE_2D, mipCount, desc.internalFormat, width, height);
    // Levels from sparseLevels upwards form the mip tail, which is committed as a whole through
    // its first level. For a 1024 x 1024 texture with 3 sparse levels the commit below names level
    // 3, at 128 x 128.
    m_Api.glGetTexParameteriv(GL_TEXTURE_2D, sparse_detail::kNumSparseLevels, &sparseLevels);
    // The mip tail is always resident.
    if (sparseLevels < mipCount)
        commit(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, std::max(1, width >> sparseLevels),
               std::max(1, height >> sparseLevels), 1, GL_TRUE);
    // UploadSparseTextureTile checks its mip argument against this count.
    record->mipCount = mipCount;
    RecordTextureShape(*record, format, width, height, 1, true);
    // This entry is what makes the texture count as sparse, for HasSparseTexture and for tile
    // uploads alike. It is written after the size check and the allocation, so a refused size
    // never gets one.
    m_SparseTextures[texture.m_ID] = {width, height, tileWidth, tileHeight, sparseLevels, format};
    result.tileWidth = tileWidth;
    result.tileHeight = tileHeight;
    return result;
}

// Commits the page behind one tile and fills it, or releases the page when data is null. Tile
// indices count whole tiles within the given level: with 128 x 128 tiles, tile (2, 1) begins at
// texel (256, 128). Textures without an entry in m_SparseTextures are ignored.
void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int dataSize, int)
{
    auto it = m_SparseTextures.find(texture.m_ID);
    const sparse_detail::TexPageCommitment commit = sparse_detail::LoadCommitment(m_Api);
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
    BindTextureForEdit(record->texture, GL_TEXTURE_2D);
    // Pages are switched one by one in the sparse levels alone. The tail was committed at creation
    // and stays so, which means null data for a tail level changes nothing.
    if (mip < info.sparseLevels)
        commit(GL_TEXTURE_2D, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, data != nullptr ? GL_TRUE : GL_FALSE);
    if (data == nullptr)
        return;
    // A tile can be larger than what is left of its level. In a 1024-texel texture mip 4 is 64
    // wide, so a 128-texel tile at x = 0 uploads min(128, 64 - 0) = 64 columns, and the data must
    // be laid out for that clipped width.
    const int w = std::min(info.tileWidth, levelWidth - x), h = std::min(info.tileHeight, levelHeight - y);
    const FormatDescGLES desc = GetFormatDescGLES(info.format);
    // The sign is tested before the cast, because a negative size turned into size_t would look
    // huge and pass. Compressed formats are turned away too, since the upload below uses the
    // uncompressed call.
    if (dataSize < 0 || ComputeMipmapSize(w, h, info.format) > size_t(dataSize) || desc.compressed)
    {
        ErrorStringMsg("OpenGL ES: sparse tile data of %d bytes is too short for %dx%d", dataSize, w, h);
        return;
    }
    // Tile rows are packed without padding. At an alignment of 4, a row of three one-byte texels
    // would be read as four bytes and skew the image. The value of 4 restored afterwards is GL's
    // default.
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

// Decodes a whole texture to a format the driver can sample and passes the result to
// UploadTextureImages. Sizes are checked and all the decoding is done before that call, so a
// refusal changes nothing in GL. Null data is allowed and uploads null pixels in the fallback
// format.
bool GfxDeviceGLES::UploadConvertedTextureImages(TextureID texture, TextureDimension dim, const uint8_t* data,
                                                 size_t dataSize, size_t imageStride, int images, int width, int height,
                                                 int depth, GraphicsFormat format, int mipCount)
{
    // The decode needs a target that exists, differs from the source and is uncompressed; without
    // one there is nothing to convert to.
    const GraphicsFormat uploadFormat = GetFallbackSampledFormat(format);
    const int levels = std::max(mipCount, 1);
    if (uploadFormat == kFormatNone || uploadFormat == format || IsCompressedFormat(uploadFormat))
    {
        ErrorStringMsg("OpenGL ES: the driver cannot sample %s textures; upload refused", GetFormatName(format));
        return false;
    }
    // PVRTC's block addressing needs power-of-two sides: other sizes are corrupt data.
    const int textureFormat = int(GetTextureFormat(format));
    // A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95 is 64
    // and is refused.
    if (textureFormat >= 30 && textureFormat <= 33 && ((width & (width - 1)) != 0 || (height & (height - 1)) != 0))
    {
        ErrorStringMsg("OpenGL ES: PVRTC texture of %dx%d refused: sides must be a power of two", width, height);
        return false;
    }
    // The source chain of one image, checked against the data before anything is decoded.
    size_t sourceBytes = 0, uploadBytes = 0;
    // Adds up the mip chain of one image in both formats. An 8 x 8 image with 4 levels in a
    // four-byte upload format takes 256 + 64 + 16 + 4 = 340 bytes. Depth shrinks with the level in
    // 3D textures; the other dimensions count one slice per image.
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
        sourceBytes += ComputeMipmapSize(w, h, format) * size_t(d);
        uploadBytes += ComputeMipmapSize(w, h, uploadFormat) * size_t(d);
    }
    // The last image needs just its own chain and not a full stride. Six images at a stride of 400
    // with chains of 340 bytes need 5 * 400 + 340 = 2340 bytes.
    if (data != nullptr && (imageStride < sourceBytes || size_t(images - 1) * imageStride + sourceBytes > dataSize))
    {
        ErrorStringMsg("OpenGL ES: texture data of %zu bytes is too short for %d images of %zu bytes", dataSize, images,
                       sourceBytes);
        return false;
    }
    std::vector<uint8_t> converted(data != nullptr ? uploadBytes * size_t(images) : 0);
    for (int image = 0; data != nullptr && image < images; ++image)
    {
        // Source images start at the caller's stride, which may include padding, while converted
        // ones follow each other directly. That is why uploadBytes is passed on as the new stride
        // at the end.
        const uint8_t* source = data + size_t(image) * imageStride;
        uint8_t* dest = converted.data() + size_t(image) * uploadBytes;
        for (int level = 0; level < levels; ++level)
        {
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
            for (int slice = 0; slice < d; ++slice)
            {
                // Slices are converted one at a time, with both pointers moving on by one slice in
                // their own format. A failure drops the whole buffer, so no half-converted texture
                // is uploaded.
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

// Immutable storage and the views made of it.

bool GfxDeviceGLES::UsesTextureStorage(GraphicsFormat format) const
{
    // Storage calls need a sized internal format, so a format without one goes through the older
    // image calls even when the driver has texture storage. The S3TC test below relies on the DXT
    // formats being consecutive in the enumeration.
    const DriverCapsGLES& caps = m_Api.GetCaps();
    if (!caps.hasTextureStorage || GetFormatDescGLES(format).internalFormat == 0)
        return false;
    // Vivante drivers fail immutable S3TC storage.
    const bool s3tc = format >= kFormatRGBA_DXT1_SRGB && format <= kFormatRGBA_DXT5_UNorm;
    return !(s3tc && caps.identity != nullptr && caps.identity->noTextureStorageForS3TC);
}

// Asks about the texture now bound to the target, so the caller has to bind the right one first.
// Where the query is not available the answer is false.
bool GfxDeviceGLES::IsImmutableTexture(uint32_t target)
{
    if (!m_Api.GetCaps().hasTextureStorage || m_Api.glGetTexParameteriv == nullptr)
        return false;
    GLint immutable = GL_FALSE;
    m_Api.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    return immutable != GL_FALSE;
}

// Writes down what PrepareTextureStorage later compares to decide whether storage can be reused.
// The level count is not part of it: callers set mipCount themselves.
void GfxDeviceGLES::RecordTextureShape(TextureGLES& record, GraphicsFormat format, int width, int height, int depth,
                                       bool immutable)
{
    record.format = format;
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.internalFormat = GetFormatDescGLES(format).internalFormat;
    record.immutable = immutable;
}

// Gives the texture a new GL name, because immutable storage cannot be allocated twice. The old
// texture must be bound to the target on entry, as its sampling state is read from there before
// the deletion. Callers must go on with the returned record instead of the one they held.
TextureGLES* GfxDeviceGLES::ReplaceTextureName(TextureID texture, uint32_t target)
{
    // The new texture samples as the old one did.
    const GLenum kSampling[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                GL_TEXTURE_WRAP_R};
    // A 2D texture has no third coordinate, so GL_TEXTURE_WRAP_R, the last entry, is left out for
    // it.
    const int count = target == GL_TEXTURE_2D ? 4 : 5;
    GLint values[5] = {};
    for (int i = 0; i < count; ++i)
        m_Api.glGetTexParameteriv(target, kSampling[i], &values[i]);
    DeleteTextureID(texture, true);
    TextureGLES* record = BindTextureForUpload(texture, target);
    for (int i = 0; i < count; ++i)
        m_Api.glTexParameteri(target, kSampling[i], values[i]);
    return record;
}

// Returns true when immutable storage of the right shape is in place, so that TextureImage writes
// into it, and false when the image calls have to create each level. Both record and levels may be
// changed: the record when the GL name is replaced, levels when more are asked for than the size
// allows.
bool GfxDeviceGLES::PrepareTextureStorage(TextureID texture, TextureGLES*& record, TextureDimension dim,
                                          GraphicsFormat format, int& levels, int width, int height, int depth)
{
    const uint32_t target = record->target;
    // What the record describes after the upload: cubes have six faces, arrays their layers.
    const int recordDepth = dim == kTexDimCUBE ? 6 : depth;
    // GL_EXT_texture_storage has no 3D form where 3D textures come from an extension too.
    const bool volume = dim == kTexDim3D || dim == kTexDim2DArray || dim == kTexDimCubeArray;
    if (!UsesTextureStorage(format) || (volume && m_Api.glTexStorage3D == nullptr))
    {
        RecordTextureShape(*record, format, width, height, recordDepth, false);
        return false;
    }
    // Storage holds no level below 1 x 1: more levels than the chain has cannot be allocated.
    const int extent = std::max({width, height, dim == kTexDim3D ? depth : 1});
    // Counts the levels down to 1 x 1. For 256 x 64 the extent is 256: 256 >> 8 is 1 and 256 >> 9
    // is 0, so the chain has 9 levels. Depth counts for 3D textures alone, because array layers do
    // not shrink.
    int chain = 1;
    while ((extent >> chain) > 0)
        ++chain;
    if (levels > chain)
    {
        WarningStringMsg("OpenGL ES: %d mip levels given for a %dx%d texture, which has %d; the rest are dropped",
                         levels, width, height, chain);
        levels = chain;
    }
    if (IsImmutableTexture(target))
    {
        // Storage is reused when nothing about its shape has changed, which spares a new
        // allocation on repeated uploads.
        const bool fits = record->immutable && record->format == format && record->width == width &&
                          record->height == height && record->depth == recordDepth && record->mipCount == levels;
        if (fits)
            return true;
        // Immutable storage of another size, format or level count cannot take this upload.
        record = ReplaceTextureName(texture, target);
    }
    const GLenum internalFormat = GetFormatDescGLES(format, GetFormatConditionsGLES(m_Api)).internalFormat;
    if (dim == kTexDim3D || dim == kTexDim2DArray || dim == kTexDimCubeArray)
        m_Api.glTexStorage3D(target, levels, internalFormat, width, height, depth); // arrays: layers (or faces)
    else
        m_Api.glTexStorage2D(target, levels, internalFormat, width, height);
    record->mipCount = levels;
    RecordTextureShape(*record, format, width, height, recordDepth, true);
    return true;
}

void GfxDeviceGLES::TextureImage(const TextureGLES& record, TextureDimension dim, int image, const FormatDescGLES& desc,
                                 int level, int width, int height, int depth, size_t bytes, const void* pixels)
{
    // Holds the reordered pixels until the GL call has read them, so it has to live as long as the
    // function and not just the if below.
    std::vector<uint8_t> reordered;
    if (desc.alphaFirst)
        pixels = ReorderAlphaFirstGLES(pixels, bytes, desc.bytesPerPixel, reordered);
    const GLenum target = record.target;
    const GLsizei size = GLsizei(bytes);
    // The image index picks the layer through the z offset of the sub-image call.
    if (dim == kTexDim2DArray || dim == kTexDimCubeArray)
    {
        // Arrays are allocated level by level first (or as storage): each layer goes into it.
        if (pixels == nullptr)
            return;
        if (desc.compressed)
            m_Api.glCompressedTexSubImage3D(target, level, 0, 0, image, width, height, 1, desc.internalFormat, size,
                                            pixels);
        else
            m_Api.glTexSubImage3D(target, level, 0, 0, image, width, height, 1, desc.format, desc.type, pixels);
        return;
    }
    if (dim == kTexDim3D)
    {
        // Storage that already exists takes sub-image writes, and null pixels then leave nothing
        // to do. Without it the image call both allocates the level and fills it, so it runs for
        // null pixels too.
        if (record.immutable && pixels != nullptr)
        {
            if (desc.compressed)
                m_Api.glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.internalFormat, size,
                                                pixels);
            else
                m_Api.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.format, desc.type, pixels);
        }
        else if (!record.immutable)
        {
            if (desc.compressed)
                m_Api.glCompressedTexImage3D(target, level, desc.internalFormat, width, height, depth, 0, size, pixels);
            else
                m_Api.glTexImage3D(target, level, GLint(desc.internalFormat), width, height, depth, 0, desc.format,
                                   desc.type, pixels);
        }
        return;
    }
    // The six face targets are consecutive values, so image 2 lands on
    // GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
    const GLenum imageTarget = dim == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(image) : target;
    if (record.immutable)
    {
        if (pixels == nullptr)
            return; // the storage is there; nothing to write
        if (desc.compressed)
            m_Api.glCompressedTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.internalFormat, size, pixels);
        else
            m_Api.glTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.format, desc.type, pixels);
    }
    else if (desc.compressed)
        m_Api.glCompressedTexImage2D(imageTarget, level, desc.internalFormat, width, height, 0, size, pixels);
    else
        m_Api.glTexImage2D(imageTarget, level, GLint(desc.internalFormat), width, height, 0, desc.format, desc.type,
                           pixels);
}

// Finds the GL name and format to bind a texture with for image load and store. The outputs are
// set before some of the checks that can still fail, so they count only when the result is true.
bool GfxDeviceGLES::ImageBindingOf(TextureGLES& record, uint32_t& name, uint32_t& format)
{
    GLint internalFormat = GLint(record.internalFormat);
    if (internalFormat == 0 && m_Api.glGetTexLevelParameteriv != nullptr)
    {
        // A texture from elsewhere (a surface's, a plug-in's): GL knows its format.
        BindTextureForEdit(record.texture, record.target);
        // GL has no level query for a cube map as a whole; one face answers for it.
        m_Api.glGetTexLevelParameteriv(record.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X
                                                                            : record.target,
                                       0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    }
    name = record.texture;
    format = uint32_t(internalFormat);
    if (internalFormat == 0)
        return false;
    if (internalFormat != GL_SRGB8 && internalFormat != GL_SRGB8_ALPHA8)
        return true;
    // sRGB formats are not image formats: the texture is written through a view of its
    // storage in the linear format of the same size. Images have no three-component format.
    if (internalFormat == GL_SRGB8)
    {
        ErrorString("OpenGL ES: an sRGB texture without alpha cannot be bound as an image (no RGB image format)");
        return false;
    }
    // The view is made on first use and kept in the record, so later bindings go straight to the
    // end.
    if (record.view == 0)
    {
        if (!m_Api.GetCaps().hasTextureView)
        {
            ErrorString("OpenGL ES: an sRGB texture is bound as an image through a texture view, which this device "
                        "does not have; nothing is bound");
            return false;
        }
        BindTextureForEdit(record.texture, record.target);
        if (!IsImmutableTexture(record.target))
        {
            ErrorString("OpenGL ES: an sRGB texture without immutable storage cannot be viewed as an image; nothing "
                        "is bound");
            return false;
        }
        GLint levels = 1, layers = 1;
        m_Api.glGetTexParameteriv(record.target, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        // A view of a cube map must cover exactly six layers. Arrays report their layer count as
        // the depth of level 0, and other targets keep the 1 set above.
        if (record.target == GL_TEXTURE_CUBE_MAP)
            layers = 6;
        else if ((record.target == GL_TEXTURE_2D_ARRAY || record.target == GL_TEXTURE_CUBE_MAP_ARRAY) &&
                 m_Api.glGetTexLevelParameteriv != nullptr)
            m_Api.glGetTexLevelParameteriv(record.target, 0, GL_TEXTURE_DEPTH, &layers);
        // Clears errors left by earlier calls, so that the one read after glTextureView belongs to
        // the view.
        while (m_Api.glGetError() != GL_NO_ERROR)
        {
        }
        GLuint view = 0;
        m_Api.glGenTextures(1, &view);
        // The view takes a fresh name that has not been bound yet, as GL requires. GL_RGBA8 and
        // GL_SRGB8_ALPHA8 have the same texel size, so both can describe the same storage; writes
        // through the view skip the sRGB encoding.
        m_Api.glTextureView(view, record.target, record.texture, GL_RGBA8, 0, GLuint(std::max(levels, 1)), 0,
                            GLuint(std::max(layers, 1)));
        const GLenum error = m_Api.glGetError();
        if (error != GL_NO_ERROR)
        {
            ErrorStringMsg("OpenGL ES: the linear view of an sRGB texture failed (%s); nothing is bound",
                           GetGLErrorString(error));
            m_Api.glDeleteTextures(1, &view);
            return false;
        }
        record.view = view;
    }
    name = record.view;
    format = GL_RGBA8;
    return true;
}

void GfxDeviceGLES::DeleteTextureView(TextureGLES& record)
{
    if (record.view == 0)
        return;
    GLuint view = record.view;
    m_Api.glDeleteTextures(1, &view);
    // GL may give the deleted name to another texture, so recorded bindings of it must not outlive
    // it.
    ForgetTextureBindings(view);
    record.view = 0;
}

// Zeroes the names without a GL delete call, unlike DeleteTextureView; ImageBindingOf makes a new
// view when one is next needed.
void GfxDeviceGLES::ForgetTextureViews()
{
    for (auto& entry : m_Textures)
        entry.second->view = 0;
}

// Returns the record to the state of a texture whose storage is unknown. With immutable false
// TextureImage defines levels anew, and with internalFormat 0 ImageBindingOf asks GL for the
// format.
void GfxDeviceGLES::ForgetTextureStorage(TextureGLES& record)
{
    DeleteTextureView(record);
    record.immutable = false;
    record.internalFormat = 0;
}

// Allocates empty levels for the texture bound to the target and returns whether the storage is
// immutable. Format and type matter just for the image calls, which want them even with null
// pixels.
bool GfxDeviceGLES::AllocateSurfaceTexture(uint32_t target, int levels, uint32_t internalFormat, uint32_t format,
                                           uint32_t type, int width, int height, int layers)
{
    const bool volume = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    levels = std::max(levels, 1);
    if (m_Api.GetCaps().hasTextureStorage)
    {
        if (volume)
            m_Api.glTexStorage3D(target, levels, internalFormat, width, height, layers);
        else
            m_Api.glTexStorage2D(target, levels, internalFormat, width, height);
        return true;
    }
    // Without storage calls each level is defined by itself. A 3D texture 16 deep has 4 slices at
    // level 2, while an array keeps its 16 layers there; a cube needs a call for each face.
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        if (volume)
            m_Api.glTexImage3D(target, level, GLint(internalFormat), w, h,
                               target == GL_TEXTURE_3D ? std::max(layers >> level, 1) : layers, 0, format, type,
                               nullptr);
        else
            for (int face = 0; face < (target == GL_TEXTURE_CUBE_MAP ? 6 : 1); ++face)
                m_Api.glTexImage2D(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face)
                                                                 : target,
                                   level, GLint(internalFormat), w, h, 0, format, type, nullptr);
    }
    return false;
}

void GfxDeviceGLES::RecordSurfaceTexture(TextureGLES& record, uint32_t internalFormat, bool immutable, int width,
                                         int height, int depth)
{
    const GraphicsFormat format = GetGraphicsFormatFromGL(internalFormat);
    RecordTextureShape(record, format != kFormatNone ? format : kFormatR8G8B8A8_UNorm, width, height, depth, immutable);
    // Depth formats have no graphics format here, but GL's own is known.
    record.internalFormat = internalFormat;
    record.mipCount = 1;
}

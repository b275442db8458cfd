// Pixels leaving the active target: readback into CPU images and grabs into
// render textures.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <vector>

GfxDeviceGLES::ReadSourceGLES GfxDeviceGLES::CurrentReadSource()
{
    ReadSourceGLES source = {};
    RenderSurfaceBase* color = GetActiveRenderColorSurface(0).object;
    if (color == nullptr)
        color = m_BackBufferColor;
    source.surface = color;
    source.framebuffer = m_BoundDrawFramebuffer;
    if (color == nullptr)
    {
        source.framebuffer = ContextGLES::GetDefaultFramebuffer();
        // The default surface: 8-bit RGBA, one sample.
        source.width = ContextGLES::GetDefaultSurfaceWidth();
        source.height = ContextGLES::GetDefaultSurfaceHeight();
        source.samples = 1;
        source.format = kFormatR8G8B8A8_UNorm;
        source.internalFormat = GL_RGBA8;
        return source;
    }
    const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(color);
    source.width = color->width;
    source.height = color->height;
    source.samples = std::max(color->samples, 1);
    source.internalFormat = gl->internalFormat != 0 ? gl->internalFormat : GL_RGBA8;
    source.format = GetGraphicsFormatFromGL(source.internalFormat);
    // A shell surface of unknown storage reads as the back buffer's 8-bit RGBA.
    if (source.format == kFormatNone)
    {
        source.format = kFormatR8G8B8A8_UNorm;
        source.internalFormat = GL_RGBA8;
    }
    return source;
}

bool GfxDeviceGLES::NeedMSAAResolve(const ReadSourceGLES& source) const
{
    if (!m_Api.GetCaps().hasBlitFramebuffer)
        return false;
    const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(source.surface);
    // A multisampled texture is never read directly, even with one sample.
    if (surface != nullptr && surface->buffer == 0 && (surface->flags & kSurfaceMultisampledTexture))
        if (const TextureGLES* texture = FindTexture(surface->textureID))
            if (texture->target == GL_TEXTURE_2D_MULTISAMPLE)
                return true;
    // Reads of storage resolved by the driver see the resolved pixels.
    return source.samples > 1 && (surface == nullptr || !surface->implicitResolve);
}

uint32_t GfxDeviceGLES::ResolveForRead(const ReadSourceGLES& source, uint32_t& renderbuffer)
{
    renderbuffer = 0;
    if (!NeedMSAAResolve(source))
        return 0;
    // Multisampled pixels cannot be read: resolve into a single-sample copy first.
    const uint32_t from = source.framebuffer, draw = m_BoundDrawFramebuffer;
    GLuint buffer = 0, framebuffer = 0;
    m_Api.glGenRenderbuffers(1, &buffer);
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    m_Api.glRenderbufferStorage(GL_RENDERBUFFER, source.internalFormat, source.width, source.height);
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_Api.glGenFramebuffers(1, &framebuffer);
    BindFramebuffer(0, framebuffer);
    m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffer);
    BindFramebuffer(1, from);
    m_Api.glBlitFramebuffer(0, 0, source.width, source.height, 0, 0, source.width, source.height, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
    BindFramebuffer(0, draw);
    BindFramebuffer(1, framebuffer);
    renderbuffer = buffer;
    return framebuffer;
}

namespace readback_detail
{
// Colour formats read as integers (UInt, SInt): IsIntegerFormat also answers
// true for float and depth formats, which read as values.
bool IsIntegerColorFormat(GraphicsFormat format)
{
    const uint32_t flags = GetDesc(format).flags;
    return (flags & kFmtInteger) != 0 && (flags & (kFmtIEEE754 | kFmtDepth | kFmtStencil)) == 0;
}

void DeleteResolve(ApiGLES& api, uint32_t framebuffer, uint32_t renderbuffer)
{
    if (framebuffer != 0)
    {
        GLuint name = framebuffer;
        api.glDeleteFramebuffers(1, &name);
    }
    if (renderbuffer != 0)
    {
        GLuint name = renderbuffer;
        api.glDeleteRenderbuffers(1, &name);
    }
}

// Reads a w x h rectangle into rows `rowBytes` apart, one call when the row
// length can be given in whole pixels, else row by row.
void ReadRows(ApiGLES& api, int x, int y, int w, int h, GLenum format, GLenum type, int pixelBytes, uint8_t* dest,
              int rowBytes)
{
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (api.GetLevel() >= kGfxLevelES3 && rowBytes % pixelBytes == 0)
    {
        api.glPixelStorei(GL_PACK_ROW_LENGTH, rowBytes / pixelBytes);
        api.glReadPixels(x, y, w, h, format, type, dest);
        api.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
        for (int row = 0; row < h; ++row)
            api.glReadPixels(x, y + row, w, 1, format, type, dest + size_t(row) * size_t(rowBytes));
    api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
}
} // namespace readback_detail

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    Prepare();
    if (image.IsEmpty() || width <= 0 || height <= 0)
    {
        ErrorStringMsg("OpenGL ES: readback of %dx%d into an empty image refused", width, height);
        return false;
    }
    const ReadSourceGLES source = CurrentReadSource();
    // Integers read only as integers, which no image format holds.
    if (readback_detail::IsIntegerColorFormat(source.format))
    {
        ErrorStringMsg("OpenGL ES: readback of an integer render texture (format %d) into an image is not supported",
                       int(source.format));
        return false;
    }
    // Pixels outside the target, or landing outside the image, are not read.
    const long offsetX = long(destX) - left, offsetY = long(destY) - bottom;
    const long x0 = std::max({long(left), 0L, -offsetX}), y0 = std::max({long(bottom), 0L, -offsetY});
    const long x1 = std::min({long(left) + width, long(source.width), long(image.GetWidth()) - offsetX});
    const long y1 = std::min({long(bottom) + height, long(source.height), long(image.GetHeight()) - offsetY});
    if (x1 <= x0 || y1 <= y0)
        return false;
    const int w = int(x1 - x0), h = int(y1 - y0);
    const ImageReference target = image.ClipImage(int(x0 + offsetX), int(y0 + offsetY), w, h);
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    const uint32_t previousDraw = m_BoundDrawFramebuffer, previousRead = m_BoundReadFramebuffer;
    BindFramebuffer(1, source.framebuffer);
    // Image stores into the source land before the framebuffer reads it.
    MemoryBarrierImmediate(GetTextureWriteStamp(source.surface != nullptr ? source.surface->textureID : TextureID()),
                           gl::MemoryBarrierBit(gl::kBarrierFramebuffer));
    uint32_t resolveBuffer = 0;
    const uint32_t resolveFramebuffer = ResolveForRead(source, resolveBuffer);

    const GraphicsFormat imageFormat = GetGraphicsFormat(image.GetFormat(), false);
    const bool fourComponents = GetColorComponentCount(imageFormat) + GetAlphaComponentCount(imageFormat) == 4;
    const FormatDescGLES sourceGL = GetFormatDescGLES(source.format);
    // Half floats are not a read type every driver accepts: those go through floats.
    const bool direct =
        fourComponents && sourceGL.internalFormat != 0 && !IsHalfFormat(source.format) && imageFormat == source.format;
    // Only RGBA-ordered floats take GL's RGBA floats as they are (ARGB floats are converted).
    const bool halfIntoFloat = IsHalfFormat(source.format) && imageFormat == kFormatR32G32B32A32_SFloat;
    const int pixelBytes = GetBytesFromTextureFormat(image.GetFormat());
    bool converted = true;
    if (direct || halfIntoFloat)
        readback_detail::ReadRows(m_Api, int(x0), int(y0), w, h, GL_RGBA, halfIntoFloat ? GL_FLOAT : sourceGL.type,
                                  pixelBytes, target.GetImageData(), target.GetRowBytes());
    else
    {
        const GraphicsFormat temporary =
            IsIEEE754Format(source.format) ? kFormatR32G32B32A32_SFloat : kFormatR8G8B8A8_UNorm;
        std::vector<uint8_t> pixels(ComputeMipmapSize(w, h, temporary));
        readback_detail::ReadRows(m_Api, int(x0), int(y0), w, h, GL_RGBA,
                                  temporary == kFormatR8G8B8A8_UNorm ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                  GetBlockSize(temporary), pixels.data(), w * GetBlockSize(temporary));
        converted =
            ConvertMipmap(temporary, pixels.data(), imageFormat, target.GetImageData(), target.GetRowBytes(), w, h, 1);
    }
    readback_detail::DeleteResolve(m_Api, resolveFramebuffer, resolveBuffer);
    BindFramebuffer(0, previousDraw);
    BindFramebuffer(1, previousRead);
    if (!converted)
    {
        ErrorStringMsg("OpenGL ES: readback into texture format %d is not supported", int(image.GetFormat()));
        return false;
    }
    return CheckErrorGLES(&m_Api, "OPENGL ReadbackImage", __FILE__, __LINE__);
}

void GfxDeviceGLES::SourceReadBarrier(const ReadSourceGLES& source, uint32_t moreTypes)
{
    // Shader writes into the source come before it is read through the framebuffer.
    const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(source.surface);
    if (surface != nullptr && surface->textureID.m_ID != 0)
        MemoryBarrierImmediate(GetTextureWriteStamp(surface->textureID),
                               gl::MemoryBarrierBit(gl::kBarrierFramebuffer) | moreTypes);
}

void GfxDeviceGLES::FramebufferWriteBarrier(TextureID destination)
{
    // Shader writes into the destination come before the framebuffer overwrites it.
    MemoryBarrierImmediate(GetTextureWriteStamp(destination), gl::MemoryBarrierBit(gl::kBarrierFramebuffer));
}

bool GfxDeviceGLES::GrabThroughMemory(TextureID id, const TextureGLES& texture, GraphicsFormat format, int x, int y,
                                      int width, int height, int toX, int toY)
{
    // The last resort: the bound read framebuffer as 8-bit RGBA, converted on the CPU into the
    // destination's own layout and written into its rectangle (its storage stays as it is).
    const FormatDescGLES desc = GetFormatDescGLES(format);
    const uint8_t probe[4] = {};
    uint8_t probed[16] = {};
    if (desc.internalFormat == 0 || desc.compressed || ComputeMipmapSize(1, 1, format) > sizeof(probed) ||
        !ConvertMipmap(kFormatR8G8B8A8_UNorm, probe, format, probed, 1, 1, 1))
        return false;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    std::vector<uint8_t> converted(ComputeMipmapSize(width, height, format));
    MemoryBarrierImmediate(GetTextureWriteStamp(id), gl::MemoryBarrierBit(gl::kBarrierPixelBuffer) |
                                                         gl::MemoryBarrierBit(gl::kBarrierTextureUpdate));
    readback_detail::ReadRows(m_Api, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, 4, rgba.data(), width * 4);
    ConvertMipmap(kFormatR8G8B8A8_UNorm, rgba.data(), format, converted.data(), width, height, 1);
    BindTextureForEdit(texture.texture, GL_TEXTURE_2D);
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_Api.glTexSubImage2D(GL_TEXTURE_2D, 0, toX, toY, width, height, desc.format, desc.type, converted.data());
    m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

gles::BlitFramebufferDrawQuad& GfxDeviceGLES::GrabQuad()
{
    gles::InitializeBlitFramebuffer(m_GrabQuad, *this, 1, kBlitNoConversion);
    return m_GrabQuad;
}

void GfxDeviceGLES::ReleaseGrabQuad(bool contextAlive)
{
    if (contextAlive)
        gles::UninitializeBlitFramebuffer(m_GrabQuad, *this);
    m_GrabQuad = gles::BlitFramebufferDrawQuad();
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    Prepare();
    RenderSurfaceBase* destination = color.object;
    if (destination == nullptr || destination->backBuffer || !destination->colorSurface)
        return;
    const ReadSourceGLES source = CurrentReadSource();
    RenderSurfaceGLES* dst = static_cast<RenderSurfaceGLES*>(destination);
    // The source rectangle that lands inside the destination, whose origin takes (x, y).
    const long x0 = std::max(long(x), 0L), y0 = std::max(long(y), 0L);
    const long x1 = std::min({long(x) + std::max(width, 0), long(source.width), long(x) + dst->width});
    const long y1 = std::min({long(y) + std::max(height, 0), long(source.height), long(y) + dst->height});
    if (x1 <= x0 || y1 <= y0)
        return;
    const int w = int(x1 - x0), h = int(y1 - y0), toX = int(x0 - x), toY = int(y0 - y);
    const GraphicsFormat dstFormat = GetGraphicsFormatFromGL(dst->internalFormat);
    const bool sameFormat = dstFormat == source.format;
    const bool hasBlit = m_Api.GetCaps().hasBlitFramebuffer;
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    const uint32_t previousDraw = m_BoundDrawFramebuffer, previousRead = m_BoundReadFramebuffer;
    // The source may also be sampled by the quad.
    SourceReadBarrier(source, gl::MemoryBarrierBit(gl::kBarrierTextureFetch));
    BindFramebuffer(1, source.framebuffer);
    bool copied = false;
    uint32_t resolveBuffer = 0, resolveFramebuffer = 0;
    if (NeedMSAAResolve(source))
    {
        // All of a multisampled source into a destination of its size and format: one resolving blit
        // (a resolving blit cannot change the format).
        if (hasBlit && sameFormat && x0 == 0 && y0 == 0 && w == source.width && h == source.height &&
            dst->width == source.width && dst->height == source.height && dst->samples <= 1)
        {
            if (const uint32_t to = FramebufferFor(destination, nullptr))
            {
                FramebufferWriteBarrier(dst->textureID);
                BindFramebuffer(0, to);
                m_Api.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                copied = true;
            }
        }
        else
            resolveFramebuffer = ResolveForRead(source, resolveBuffer);
    }
    const TextureGLES* texture = FindTexture(dst->textureID);
    // A single-sample 2D texture source that is not an integer one is sampled: the blit quad
    // draws it into the destination whatever the two formats are.
    const RenderSurfaceGLES* src = static_cast<const RenderSurfaceGLES*>(source.surface);
    const TextureGLES* sampled = src != nullptr && !NeedMSAAResolve(source) && src->buffer == 0 && !src->backBuffer &&
                                         src->dim == kTexDim2D && m_ActiveTargets.mipLevel == 0 &&
                                         !readback_detail::IsIntegerColorFormat(source.format) &&
                                         !readback_detail::IsIntegerColorFormat(dstFormat)
                                     ? FindTexture(src->textureID)
                                     : nullptr;
    if (!copied && sampled != nullptr && sampled->texture != 0 && sampled->target == GL_TEXTURE_2D)
    {
        const uint32_t to = FramebufferFor(destination, nullptr);
        gles::BlitFramebufferDrawQuad& quad = GrabQuad();
        if (to != 0 && quad.program != 0)
        {
            FramebufferWriteBarrier(dst->textureID);
            BindFramebuffer(0, to);
            BindFramebuffer(1, to);
            gles::BlitFramebuffer(quad, *this, source.width, source.height, src->textureID, int(x0), int(y0), w, h, toX,
                                  toY, w, h);
            copied = true;
        }
    }
    if (!copied && sameFormat && dst->buffer == 0 && texture != nullptr && texture->target == GL_TEXTURE_2D)
    {
        // Shader writes into the texture come before the copy overwrites it.
        MemoryBarrierImmediate(GetTextureWriteStamp(dst->textureID), gl::MemoryBarrierBit(gl::kBarrierTextureUpdate));
        BindTextureForEdit(texture->texture, GL_TEXTURE_2D);
        m_Api.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, toX, toY, int(x0), int(y0), w, h);
        copied = true;
    }
    if (!copied && hasBlit &&
        readback_detail::IsIntegerColorFormat(dstFormat) == readback_detail::IsIntegerColorFormat(source.format))
    {
        if (const uint32_t to = FramebufferFor(destination, nullptr))
        {
            FramebufferWriteBarrier(dst->textureID);
            BindFramebuffer(0, to);
            m_Api.glBlitFramebuffer(int(x0), int(y0), int(x1), int(y1), toX, toY, toX + w, toY + h, GL_COLOR_BUFFER_BIT,
                                    GL_NEAREST);
            copied = true;
        }
    }
    if (!copied && dst->buffer == 0 && texture != nullptr && texture->target == GL_TEXTURE_2D &&
        !readback_detail::IsIntegerColorFormat(source.format) && !readback_detail::IsIntegerColorFormat(dstFormat))
        copied = GrabThroughMemory(dst->textureID, *texture, dstFormat, int(x0), int(y0), w, h, toX, toY);
    readback_detail::DeleteResolve(m_Api, resolveFramebuffer, resolveBuffer);
    BindFramebuffer(0, previousDraw);
    BindFramebuffer(1, previousRead);
    if (!copied)
    {
        ErrorStringMsg("OpenGL ES: cannot copy format %d into a render texture of format %d", int(source.format),
                       int(dstFormat));
        return;
    }
    CheckErrorGLES(&m_Api, "OPENGL GrabIntoRenderTexture", __FILE__, __LINE__);
}

// Textures the device did not make: GL textures of plug-ins registered under a
// texture id, and render surfaces aliased under a second texture id; and
// textures whose pixels a plug-in supplies.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PluginInterface/RenderingExtensionParams.h"

#include <algorithm>
#include <cstdint>

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    if (texture.m_ID == 0)
        return;
    const GLuint name = GLuint(nativeTexture);
    GLenum target = TranslateGLES::TextureTarget(dim);
    // A 2D texture may be a multisampled one: the target GL accepts it on is its target.
    if (dim == kTexDim2D && name != 0 && GetLevel() >= kGfxLevelES31)
    {
        while (m_Api.glGetError() != GL_NO_ERROR)
        {
        }
        ActiveTextureUnit(0);
        for (GLenum candidate : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_2D_MULTISAMPLE)})
        {
            m_Api.glBindTexture(candidate, name);
            const bool accepted = m_Api.glGetError() == GL_NO_ERROR;
            m_Api.glBindTexture(candidate, 0);
            if (accepted)
            {
                target = candidate;
                break;
            }
        }
        // The probing bound behind the cache's back.
        InvalidateTextureUnits();
    }
    // A name that changes under an id leaves no unit holding the old one.
    if (const TextureGLES* existing = FindTexture(texture))
        if (existing->texture != name)
            ForgetTextureBindings(existing->texture);
    SetTexture(texture, target, name);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    DeleteTextureID(texture, false);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTexture(texture);
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->texture)) : nullptr;
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID originalTextureID)
{
    RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(surface);
    // The copy shares the original's storage, and its count of owners.
    if (gl->sharedCount != nullptr)
        ++*gl->sharedCount;
    else
        gl->ownsStorage = 0; // the shell's storage stays the shell's
    if (const TextureGLES* original = FindTexture(originalTextureID))
    {
        TextureGLES copy = *original;
        // A view belongs to the record that made it: the alias makes its own when it needs one.
        copy.view = 0;
        if (surface->textureID.m_ID != 0)
            *SetTexture(surface->textureID, copy.target, copy.texture) = copy;
    }
}

void GfxDeviceGLES::InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData callback,
                                                      OrreryRenderingExtTextureUpdateParams& params)
{
    TextureID texture;
    texture.m_ID = params.textureID;
    const TextureGLES* record = callback != nullptr ? FindTexture(texture) : nullptr;
    if (record == nullptr)
        return;
    // The shape is read before the callback: the plug-in may change the params, or the texture.
    const GLenum target = record->target;
    GraphicsFormat format = record->format;
    int width = record->width, height = record->height;
    // A texture made elsewhere (a plug-in's own) has no recorded shape: GL knows it, where it can be asked.
    if (record->internalFormat == 0 && target == GL_TEXTURE_2D && m_Api.glGetTexLevelParameteriv != nullptr)
    {
        GLint w = 0, h = 0, internalFormat = 0;
        BindTextureForEdit(record->texture, target);
        m_Api.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
        m_Api.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
        m_Api.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        const GraphicsFormat known = GetGraphicsFormatFromGL(uint32_t(internalFormat));
        if (w > 0 && h > 0 && known != kFormatNone)
        {
            width = w;
            height = h;
            format = known;
        }
    }
    params.width = uint32_t(width);
    params.height = uint32_t(height);
    params.format = uint32_t(format);
    params.bpp = uint32_t(GetBlockSize(format));
    params.texData = nullptr;
    callback(kOrreryRenderingExtEventUpdateTextureBegin, &params);
    if (params.texData != nullptr)
    {
        // Written into the level as it stands: the texture keeps its storage, size and format.
        if (target != GL_TEXTURE_2D || IsCompressedFormat(format))
            ErrorStringMsg("OpenGL ES: a plug-in can update only uncompressed 2D textures (texture %u)",
                           texture.m_ID);
        else
            UploadTextureSubData2D(texture, static_cast<const uint8_t*>(params.texData),
                                   int(std::min<size_t>(ComputeMipmapSize(width, height, format), INT32_MAX)), 0, 0, 0,
                                   width, height, format);
    }
    // The plug-in frees its pixels here, whatever became of them.
    callback(kOrreryRenderingExtEventUpdateTextureEnd, &params);
}

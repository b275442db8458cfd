// Textures the device did not make: GL textures of plug-ins registered under a
// texture id, and render surfaces aliased under a second texture id.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"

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

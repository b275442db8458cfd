// Inline samplers: the sampler objects of the types kernels name, and their
// binding beside a kernel's textures.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SamplerObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

uint32_t SamplerObjectsGLES::Get(const ApiGLES& api, uint32_t type)
{
    if (type >= kCount || !api.GetCaps().hasSamplerObjects)
        return 0;
    if (m_Samplers[type] != 0)
        return m_Samplers[type];
    const bool mirrorOnce = GetGraphicsCaps().m_HasMirrorOnce; // asked of the driver by the device first
    auto Wrap = [mirrorOnce](uint32_t mode) { return GLint(TranslateGLES::TextureWrap(int(mode), mirrorOnce)); };
    GLuint sampler = 0;
    api.glGenSamplers(1, &sampler);
    if (sampler == 0)
        return 0;
    // A sampler serves textures with and without mips: trilinear takes the
    // filter that is complete for both rather than a mipmapped one.
    const GLint filter = (type & 3u) == 0 ? GL_NEAREST : GL_LINEAR;
    api.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    api.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    api.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, Wrap((type >> 2) & 3u));
    api.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, Wrap((type >> 4) & 3u));
    if (api.GetCaps().hasTexture3D)
        api.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, Wrap((type >> 6) & 3u));
    m_Samplers[type] = sampler;
    return sampler;
}

void SamplerObjectsGLES::Release(const ApiGLES& api)
{
    for (uint32_t& sampler : m_Samplers)
        if (sampler != 0)
        {
            api.glDeleteSamplers(1, &sampler);
            sampler = 0;
        }
}

int SamplerObjectsGLES::GetCreatedCount() const
{
    int count = 0;
    for (uint32_t sampler : m_Samplers)
        count += sampler != 0;
    return count;
}

bool GfxDeviceGLES::TakesMirrorOnce()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    if (m_MirrorOnceTaken < 0)
    {
        m_MirrorOnceTaken = 0;
        if (caps.m_HasMirrorOnce)
        {
            const GLint mode = GLint(TranslateGLES::TextureWrap(3, true));
            while (m_Api.glGetError() != GL_NO_ERROR)
            {
            }
            GLuint probe = 0;
            m_Api.glGenTextures(1, &probe);
            BindTextureForEdit(probe, GL_TEXTURE_2D);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
            GLint taken = 0;
            m_Api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &taken);
            while (m_Api.glGetError() != GL_NO_ERROR) // the refusal, when refused
            {
            }
            BindTextureForEdit(0, GL_TEXTURE_2D);
            m_Api.glDeleteTextures(1, &probe);
            m_MirrorOnceTaken = taken == mode ? 1 : 0;
            if (!m_MirrorOnceTaken)
                WarningStringMsg("OpenGL ES: the driver refuses the mirror-once wrap mode it lists; mirrored repeat "
                                 "stands in");
        }
    }
    caps.m_HasMirrorOnce = caps.m_HasMirrorOnce && m_MirrorOnceTaken == 1;
    return caps.m_HasMirrorOnce;
}

void GfxDeviceGLES::BindTextureUnitWithSampler(int unit, uint32_t name, uint32_t target, uint32_t samplerType)
{
    const auto once = [samplerType](int shift) { return ((samplerType >> shift) & 3u) == 3u; };
    if (samplerType < SamplerObjectsGLES::kCount && (once(2) || once(4) || once(6)))
        TakesMirrorOnce(); // before a sampler object is made with it
    const uint32_t sampler = m_SamplerObjects.Get(m_Api, samplerType);
    if (sampler == 0 || unit < 0 || unit >= kTextureUnitCount)
    {
        BindTextureUnit(unit, name, target); // leaves the unit with no sampler object
        return;
    }
    TextureUnitRecord& record = m_TextureUnits[unit];
    // The texture through the cache, which unbinds any sampler object unless the
    // unit's is recorded as none; the wanted one stays bound when already there.
    const uint32_t bound = record.sampler;
    if (bound == sampler)
        record.sampler = 0;
    BindTextureUnit(unit, name, target);
    if (bound != sampler)
    {
        m_Api.glBindSampler(GLuint(unit), sampler);
        ++m_StateCalls;
    }
    record.sampler = sampler;
}

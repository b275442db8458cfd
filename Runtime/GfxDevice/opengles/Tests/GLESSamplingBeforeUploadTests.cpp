// Sampling settings given to a texture id that has no texture yet, on Mesa: the
// device makes the texture of the settings' dimension, and the first upload keeps
// both the texture and the settings. Dimensions without sampling state, or that
// the driver lacks, are ignored.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"

#include <GLES3/gl32.h>

#include <vector>

namespace gles_sampling_before_upload_tests
{
class GLESSamplingBeforeUploadTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        for (TextureID texture : m_Textures)
            m_Device->DeleteTexture(texture);
        GLESDeviceFixture::TearDown();
    }

    TextureID NewID()
    {
        m_Textures.push_back(m_Device->CreateTextureID());
        return m_Textures.back();
    }

    GLint Parameter(TextureID texture, GLenum name) { return TextureParameterGLES(*m_Device, texture, name); }

    std::vector<TextureID> m_Textures;
};

TEST_F(GLESSamplingBeforeUploadTest, SettingsBeforeTheFirstUploadAreKeptByIt)
{
    struct Case
    {
        const char* name;
        int filterMode, wrap, mipCount;
        GLint minFilter, wrapS;
    };
    const Case cases[] = {
        {"point and clamped", 0, 1, 1, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {"trilinear with the mips to come", 2, 2, 2, GL_LINEAR_MIPMAP_LINEAR, GL_MIRRORED_REPEAT},
    };
    // A 2 x 2 texture and its 1 x 1 mip.
    const uint8_t texels[5 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 255};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureID texture = NewID();
        GfxTextureSamplingParams params;
        params.filterMode = c.filterMode;
        params.wrapU = params.wrapV = c.wrap;
        params.hasMips = c.mipCount > 1;
        m_Device->SetTextureSamplingParams(texture, params);
        const TextureGLES* record = m_Device->FindTexture(texture);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(GLenum(GL_TEXTURE_2D), record->target);
        const uint32_t name = record->texture;
        EXPECT_NE(0u, name);

        m_Device->UploadTexture2D(texture, kTexDim2D, texels, c.mipCount > 1 ? 20 : 16, 2, 2, kFormatR8G8B8A8_UNorm,
                                  c.mipCount, 0, 0);
        EXPECT_EQ(name, m_Device->FindTexture(texture)->texture) << "the upload fills the texture made before";
        EXPECT_EQ(c.minFilter, Parameter(texture, GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(c.wrapS, Parameter(texture, GL_TEXTURE_WRAP_S));
        EXPECT_EQ(c.wrapS, Parameter(texture, GL_TEXTURE_WRAP_T));
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "sampling before upload", __FILE__, __LINE__));
}

// A texture put under the id in place of the one made for the settings (a render
// texture's storage, a shell's texture) deletes that one; an uploaded one is kept.
TEST_F(GLESSamplingBeforeUploadTest, ATextureInPlaceOfTheOneMadeForTheSettingsDeletesIt)
{
    ApiGLES& api = m_Device->GetApi();
    for (const bool uploaded : {false, true})
    {
        SCOPED_TRACE(uploaded ? "uploaded first" : "settings only");
        const TextureID texture = NewID();
        m_Device->SetTextureSamplingParams(texture, GfxTextureSamplingParams());
        ASSERT_NE(nullptr, m_Device->FindTexture(texture));
        const GLuint made = m_Device->FindTexture(texture)->texture;
        const uint8_t texel[4] = {1, 2, 3, 4};
        if (uploaded)
            m_Device->UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
        GLuint other = 0;
        api.glGenTextures(1, &other);
        api.glBindTexture(GL_TEXTURE_2D, other);
        m_Device->SetTexture(texture, GL_TEXTURE_2D, other);
        EXPECT_EQ(uploaded ? GLboolean(GL_TRUE) : GLboolean(GL_FALSE), api.glIsTexture(made));
        if (uploaded)
            api.glDeleteTextures(1, &made);
    }
    EXPECT_TRUE(CheckErrorGLES(&api, "texture in place of the settings' one", __FILE__, __LINE__));
}

TEST_F(GLESSamplingBeforeUploadTest, TheTextureMadeHasTheSettingsDimension)
{
    const bool cubeArrays = m_Device->GetApi().GetCaps().hasCubemapArray;
    struct Case
    {
        TextureDimension dim;
        GLenum target; // 0: no texture is made
    };
    const Case cases[] = {
        {kTexDim2D, GL_TEXTURE_2D},
        {kTexDim3D, GL_TEXTURE_3D},
        {kTexDimCUBE, GL_TEXTURE_CUBE_MAP},
        {kTexDim2DArray, GL_TEXTURE_2D_ARRAY},
        {kTexDimCubeArray, cubeArrays ? GLenum(GL_TEXTURE_CUBE_MAP_ARRAY) : 0},
        {kTexDimNone, 0},
        {kTexDimAny, 0},
        {kTexDimBuffer, 0},
        {kTexDimUnknown, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dimension " << int(c.dim));
        const TextureID texture = NewID();
        GfxTextureSamplingParams params;
        params.dimension = c.dim;
        params.wrapU = 1;
        m_Device->SetTextureSamplingParams(texture, params);
        const TextureGLES* record = m_Device->FindTexture(texture);
        if (c.target == 0)
        {
            EXPECT_EQ(nullptr, record);
            continue;
        }
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.target, record->target);
        EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(texture, GL_TEXTURE_WRAP_S));
    }
    // An id of no texture at all stays so.
    m_Device->SetTextureSamplingParams(TextureID(), GfxTextureSamplingParams());
    EXPECT_EQ(nullptr, m_Device->FindTexture(TextureID()));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "sampling dimensions", __FILE__, __LINE__));
}

class GLESSamplingBeforeUploadES2Test : public GLESSamplingBeforeUploadTest
{
protected:
    void SetUp() override
    {
        m_Level = kGfxLevelES2;
        GLESSamplingBeforeUploadTest::SetUp();
    }
};

// OpenGL ES 2.0 has no 2D array or cube array textures: settings for one make
// nothing (binding such a target would be a GL error).
TEST_F(GLESSamplingBeforeUploadES2Test, DimensionsTheLevelLacksAreIgnored)
{
    ASSERT_FALSE(m_Device->GetApi().GetCaps().hasTexture3D);
    for (TextureDimension dim : {kTexDim2DArray, kTexDimCubeArray})
    {
        const TextureID texture = NewID();
        GfxTextureSamplingParams params;
        params.dimension = dim;
        m_Device->SetTextureSamplingParams(texture, params);
        EXPECT_EQ(nullptr, m_Device->FindTexture(texture)) << int(dim);
    }
    const TextureID texture = NewID();
    m_Device->SetTextureSamplingParams(texture, GfxTextureSamplingParams());
    ASSERT_NE(nullptr, m_Device->FindTexture(texture));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), m_Device->FindTexture(texture)->target);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "sampling at OpenGL ES 2.0", __FILE__, __LINE__));
}
} // namespace gles_sampling_before_upload_tests

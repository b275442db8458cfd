// A texture's sampling settings on Mesa: wrap modes (mirror once included),
// anisotropy, depth compare and sRGB decode reach the texture; multisampled
// textures take none; inline samplers mirror once where the driver can.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESShaderFetch.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <GLES3/gl32.h>

#include <functional>
#include <string>
#include <vector>

namespace gles_sampling_params_tests
{
// These four come from extensions, so the core header <GLES3/gl32.h> does not define them.
constexpr GLenum kMirrorClampToEdge = 0x8743;
constexpr GLenum kMaxAnisotropy = 0x84FE;
constexpr GLenum kSRGBDecode = 0x8A48, kDecode = 0x8A49, kSkipDecode = 0x8A4A;

// Gives each test a live device, a texture whose two texels tell wrap modes apart, and a driver
// probe. Tests overwrite the global mirror-once flag to play both kinds of driver, so the fixture
// keeps the value it had at construction.
class GLESSamplingParamsTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        // The flag lives in the global record and would leak into later tests. The fetch programs
        // are deleted through the device, so Release has to run before the base class takes the
        // device down.
        GetGraphicsCaps().m_HasMirrorOnce = m_MirrorOnce;
        m_Fetch.Release(*m_Device);
        GLESDeviceFixture::TearDown();
    }

    // A 2 x 1 texture: red at u = 0, green at u = 1.
    TextureID RedGreen()
    {
        const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255};
        const TextureID texture = m_Device->CreateTextureID();
        // The format is sRGB so that the decode setting applies. The channels are only 0 or 255,
        // which read as 0 and 1 with or without the decode, so colour checks can be exact.
        m_Device->UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 1, kFormatR8G8B8A8_SRGB, 1, 0, 0);
        return texture;
    }

    GLint Parameter(TextureID texture, GLenum name) { return TextureParameterGLES(*m_Device, texture, name); }

    // Whether the driver takes the mirror-once mode at all (llvmpipe's OpenGL ES lists
    // the extension but refuses the mode): asked of GL directly.
    bool DriverTakesMirrorOnce()
    {
        const ApiGLES& gl = m_Device->GetApi();
        GLuint probe = 0;
        gl.glGenTextures(1, &probe);
        gl.glBindTexture(GL_TEXTURE_2D, probe);
        // A driver that refuses the mode raises an error and leaves the wrap at its default,
        // GL_REPEAT. The value read back then differs from the one asked for.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(kMirrorClampToEdge));
        GLint taken = 0;
        gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &taken);
        // Drains the error a refusal leaves behind, which a later CheckErrorGLES would otherwise
        // blame on the device.
        while (gl.glGetError() != GL_NO_ERROR)
        {
        }
        gl.glDeleteTextures(1, &probe);
        // The probe changed the texture binding behind the device's back, so the device must
        // forget what it believes is bound.
        m_Device->OnContextChanged();
        return m_MirrorOnce && taken == GLint(kMirrorClampToEdge);
    }

    const bool m_MirrorOnce = GetGraphicsCaps().m_HasMirrorOnce;
    GLESShaderFetch m_Fetch;
};

TEST_F(GLESSamplingParamsTest, SettingsReachTheTexture)
{
    ASSERT_TRUE(GetGraphicsCaps().m_HasAnisoFilter) << "llvmpipe has GL_EXT_texture_filter_anisotropic";
    ASSERT_TRUE(m_Device->GetApi().GetCaps().HasExtension("GL_EXT_texture_sRGB_decode"));
    const int maxAniso = GetGraphicsCaps().m_MaxAnisoLevel;
    // Mirror once where the driver has it, else mirrored: never repeat.
    const GLint once = DriverTakesMirrorOnce() ? GLint(kMirrorClampToEdge) : GL_MIRRORED_REPEAT;
    // Each case changes one setting and reads back one GL parameter. Wrap value 3 asks for mirror
    // once and 1 for clamp. An anisotropy of 1000 has to come back as the driver's own maximum.
    const struct
    {
        const char* name;
        bool mirrorOnce; // the caps' mirror-once mode
        std::function<void(GfxTextureSamplingParams&)> set;
        GLenum parameter;
        GLint expected;
    } cases[] = {
        {"mirror once", true, [](GfxTextureSamplingParams& p) { p.wrapU = p.wrapV = 3; }, GL_TEXTURE_WRAP_S, once},
        {"mirror once in v", true, [](GfxTextureSamplingParams& p) { p.wrapV = 3; }, GL_TEXTURE_WRAP_T, once},
        {"mirror once without the mode", false, [](GfxTextureSamplingParams& p) { p.wrapU = 3; }, GL_TEXTURE_WRAP_S,
         GL_MIRRORED_REPEAT},
        {"clamp", true, [](GfxTextureSamplingParams& p) { p.wrapU = 1; }, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
        {"anisotropy", true, [](GfxTextureSamplingParams& p) { p.anisoLevel = 4; }, kMaxAnisotropy, 4},
        {"anisotropy above the driver's", true, [](GfxTextureSamplingParams& p) { p.anisoLevel = 1000; },
         kMaxAnisotropy, maxAniso},
        {"depth compare", true,
         [](GfxTextureSamplingParams& p) { p.shadowSamplingMode = kShadowSamplingCompareDepths; },
         GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE},
        {"depth compare function", true,
         [](GfxTextureSamplingParams& p) { p.shadowSamplingMode = kShadowSamplingCompareDepths; },
         GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL},
        {"raw depth", true, [](GfxTextureSamplingParams& p) { p.shadowSamplingMode = kShadowSamplingRawDepth; },
         GL_TEXTURE_COMPARE_MODE, GL_NONE},
        {"linear colour space skips the decode", true,
         [](GfxTextureSamplingParams& p) { p.colorSpace = kTexColorSpaceLinear; }, kSRGBDecode, GLint(kSkipDecode)},
        {"sRGB colour space decodes", true, [](GfxTextureSamplingParams& p) { p.colorSpace = kTexColorSpaceSRGB; },
         kSRGBDecode, GLint(kDecode)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The flag has to be set before the sampling call below, which is where the wrap mode gets
        // chosen.
        GetGraphicsCaps().m_HasMirrorOnce = c.mirrorOnce;
        // A new texture for each case starts from GL's defaults, so no setting from an earlier
        // case can make this one pass.
        const TextureID texture = RedGreen();
        GfxTextureSamplingParams params;
        c.set(params);
        m_Device->SetTextureSamplingParams(texture, params);
        EXPECT_EQ(c.expected, Parameter(texture, c.parameter));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "sampling", __FILE__, __LINE__));
        m_Device->DeleteTexture(texture);
    }
}

// One texture goes through every switch, so a device that skipped a repeated or reversed setting
// would leave the old compare mode behind. The texture holds colour, which is enough because only
// its parameters are read and nothing samples it.
TEST_F(GLESSamplingParamsTest, SwitchingAShadowMapBetweenCompareAndRawDepthTakesEachTime)
{
    const TextureID texture = RedGreen();
    GfxTextureSamplingParams params;
    for (ShadowSamplingMode mode :
         {kShadowSamplingCompareDepths, kShadowSamplingRawDepth, kShadowSamplingCompareDepths})
    {
        params.shadowSamplingMode = mode;
        m_Device->SetTextureSamplingParams(texture, params);
        EXPECT_EQ(mode == kShadowSamplingRawDepth ? GL_NONE : GL_COMPARE_REF_TO_TEXTURE,
                  Parameter(texture, GL_TEXTURE_COMPARE_MODE));
    }
    // No shadow sampling mode leaves the compare mode as it was.
    params.shadowSamplingMode = kShadowSamplingNone;
    m_Device->SetTextureSamplingParams(texture, params);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, Parameter(texture, GL_TEXTURE_COMPARE_MODE));
    m_Device->DeleteTexture(texture);
}

TEST_F(GLESSamplingParamsTest, MirrorOnceMirrorsOnceThenClampsInsteadOfRepeating)
{
    const bool driverMirrorsOnce = DriverTakesMirrorOnce();
    // The texel centres lie at u 0.25 (red) and 0.75 (green). Mirroring takes -0.25 to 0.25, red,
    // where repeat would give 0.75, green. For -1.75, mirror once clamps the mirrored 1.75 to the
    // edge at 1, green, while mirrored repeat folds it back to 2 - 1.75 = 0.25, red.
    const struct
    {
        bool mirrorOnce;
        float u;
        float expectedRed; // 1 red texel, 0 green
    } cases[] = {
        {true, -0.25f, 1},                             // mirrored onto the first texel (repeat would read the second)
        {true, -1.75f, driverMirrorsOnce ? 0.f : 1.f}, // past the mirror: clamped to the edge (or mirrored again)
        {false, -0.25f, 1},
        {false, -1.75f, 1}, // mirrored repeat: mirrored again
    };
    const TextureID texture = RedGreen();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mirror once " << c.mirrorOnce << " at u " << c.u);
        GetGraphicsCaps().m_HasMirrorOnce = c.mirrorOnce;
        GfxTextureSamplingParams params;
        params.filterMode = 0;
        params.wrapU = 3;
        params.colorSpace = kTexColorSpaceSRGB;
        m_Device->SetTextureSamplingParams(texture, params);
        // std::to_string writes -0.25 as -0.250000, which keeps the decimal point a GLSL float
        // literal needs. The cases use two different expressions, so the third and fourth reuse
        // the programs of the first two.
        const std::vector<float> texel =
            m_Fetch.Fetch(*m_Device, m_Device->FindTexture(texture)->texture, GLESShaderFetch::Kind::kFloat,
                          "texture(t, vec2(" + std::to_string(c.u) + ", 0.5))");
        EXPECT_FLOAT_EQ(c.expectedRed, texel[0]);
        // Each texel is pure red or pure green, so green must be the complement. This also catches
        // a blend of the two.
        EXPECT_FLOAT_EQ(1 - c.expectedRed, texel[1]);
    }
    m_Device->DeleteTexture(texture);
}

// GL raises an error when wrap, filter or compare parameters are set on a multisampled target. An
// error-free call with all these settings filled in therefore shows that the device sent none of
// them.
TEST_F(GLESSamplingParamsTest, MultisampledTexturesTakeNoSamplingSettings)
{
    const ApiGLES& gl = m_Device->GetApi();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, name);
    gl.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 4, 4, GL_TRUE);
    m_Device->OnContextChanged();
    const TextureID texture = m_Device->CreateTextureID();
    // The texture is made with plain GL calls and then registered under a device ID, so that the
    // sampling call can find it and its target.
    m_Device->SetTexture(texture, GL_TEXTURE_2D_MULTISAMPLE, name);
    GfxTextureSamplingParams params;
    params.wrapU = 3;
    params.anisoLevel = 4;
    params.shadowSamplingMode = kShadowSamplingCompareDepths;
    m_Device->SetTextureSamplingParams(texture, params);
    EXPECT_TRUE(CheckErrorGLES(&gl, "multisampled sampling", __FILE__, __LINE__));
    m_Device->DeleteTexture(texture);
}

TEST_F(GLESSamplingParamsTest, InlineSamplersMirrorOnceWhereTheDriverCan)
{
    const ApiGLES& gl = m_Device->GetApi();
    const auto getParameter =
        reinterpret_cast<void(GL_APIENTRY*)(GLuint, GLenum, GLint*)>(EAGLGetProcAddress("glGetSamplerParameteriv"));
    ASSERT_NE(nullptr, getParameter);
    const GLint once = DriverTakesMirrorOnce() ? GLint(kMirrorClampToEdge) : GL_MIRRORED_REPEAT;
    const TextureID texture = RedGreen();
    // Sampler type bits: filter in 0-1, then the u, v and w wrap modes two bits each.
    m_Device->BindTextureUnitWithSampler(3, m_Device->FindTexture(texture)->texture, GL_TEXTURE_2D, 1u | (3u << 2));
    GLint sampler = 0;
    // GL_SAMPLER_BINDING answers for the active unit, so unit 3 has to be selected before the
    // query.
    gl.glActiveTexture(GL_TEXTURE3);
    gl.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    // Zero would mean no sampler object is bound, and the parameter queries below would have
    // nothing to read.
    ASSERT_NE(0, sampler);
    GLint wrap = 0;
    getParameter(GLuint(sampler), GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(once, wrap);
    getParameter(GLuint(sampler), GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(GL_REPEAT, wrap);
    EXPECT_TRUE(CheckErrorGLES(&gl, "inline sampler", __FILE__, __LINE__));
    m_Device->OnContextChanged();
    m_Device->DeleteTexture(texture);
}
} // namespace gles_sampling_params_tests

// Render textures on Mesa: what their formats store, their mip chains, depth
// compare and stencil, and what happens to the active target when one goes away;
// checked by reading the pixels back.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gles_render_target_tests
{
// Renders into real GL textures through the device, copies, resolves and destroys them, and judges
// the outcome by pixels, GL queries and log lines. Bind selects a target and applies it at once,
// Pixel reads from the target that is current, and DrawFullScreen fills the current viewport with
// a given fragment shader. Targets and viewport carry over from one step to the next, so a test
// that moves to a target of another size sets the viewport before it draws. Surfaces listed in
// m_Surfaces are destroyed at tear-down, and a test that destroys one itself has to take it off
// the list.
constexpr int kWidth = 16;
constexpr int kHeight = 8;
using Rgba = std::array<uint8_t, 4>;

class GLESRenderTargetTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, though TearDown still
        // follows.
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kWidth, kHeight));
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    }
    void TearDown() override
    {
        // Destroying a bound surface logs a warning and switches targets, so everything is unbound
        // first.
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        GLESDeviceFixture::TearDown();
    }

    // The surface is added to m_Surfaces for TearDown to destroy. The handle returned is a copy,
    // so destroying through it does not remove the entry.
    RenderSurfaceHandle Color(int width, int height, RenderTextureFormat format, SurfaceCreateFlags flags = 0)
    {
        // The first 1 after the size is the sample count; the resolve test passes 4 in that place.
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, 1,
                                                                         1, kTexDim2D, format, flags);
        m_Surfaces.push_back(surface);
        return surface;
    }

    void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle(), int mip = 0)
    {
        // Fields not set here keep their defaults, the load and store actions among them. A test
        // that needs other actions fills in its own setup.
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = color.IsValid() ? 1 : 0;
        setup.depth = depth;
        setup.mipLevel = mip;
        m_Device->SetRenderTargets(setup);
        m_Device->Prepare(); // bound now, as a draw would bind it
    }

    // Reads whatever target is current, so the last Bind or SetRenderTargets decides which surface
    // the pixel comes from.
    Rgba Pixel(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }

    // The GL internal format of a texture's level 0.
    GLint InternalFormat(TextureID id)
    {
        const TextureGLES* texture = m_Device->FindTexture(id);
        if (texture == nullptr)
            return 0;
        // The GL query looks at the texture bound to the active unit, so unit 0 must both hold
        // this texture and be the active one.
        m_Device->BindTextureUnit(0, texture->texture, texture->target);
        m_Device->ActiveTextureUnit(0);
        GLint format = 0;
        m_Device->GetApi().glGetTexLevelParameteriv(texture->target, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        return format;
    }

    // A full-screen triangle drawn with `fragment` (GLSL ES 3.00 with the engine's output name).
    void DrawFullScreen(const char* fragment, const ShaderPropertySheet& sheet)
    {
        // Here the fragment text must declare its own output and precisions, and must end with a
        // newline because #endif follows directly.
        const std::string text = std::string("#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
                                             "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                                             "#ifdef FRAGMENT\n#version 300 es\n") +
                                 fragment + "#endif\n";
        GfxProgramBlob blob;
        blob.resize_initialized(text.size());
        std::memcpy(blob.data(), text.data(), text.size());
        CreateGpuProgramOutput output;
        std::unique_ptr<GpuProgram> program(m_Device->CreateGpuProgram(kShaderGpuProgramGLES3, blob, output));
        // A fatal assertion leaves only this helper. The calling test continues and fails again on
        // the pixels it reads.
        ASSERT_TRUE(program != nullptr && static_cast<GlslGpuProgramGLES*>(program.get())->IsSupported());
        dynamic_array<uint8_t> values;
        // Gathers the values the program's parameters need from the sheet into one byte array.
        // Uniforms are matched by property name, so the sheet must use the names written in the
        // shader.
        output.m_Params->PrepareValues(&sheet, nullptr, values, 0, nullptr, nullptr);
        // The program takes slot 0 and the remaining slots are null, as they are in the two arrays
        // below.
        GpuProgram* programs[kShaderTypeCount] = {program.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {output.m_Params};
        // The pointer is taken only after PrepareValues has filled the array, since growing it may
        // move its storage.
        const uint8_t* data[kShaderTypeCount] = {values.data()};
        m_Device->SetShadersThreadable(programs, params, data);
        // The corners are (-1,-1), (3,-1) and (-1,3). The long edge runs through (1,1), so the
        // whole -1 to 1 square is covered by one triangle, without a seam.
        const float triangle[] = {-1, -1, 3, -1, -1, 3};
        GfxBufferDesc desc;
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vertices = m_Device->CreateBuffer(desc, triangle, 0);
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        VertexStreamSource stream;
        stream.buffer = vertices;
        // Two floats of four bytes each make 8 bytes per vertex, and the three vertices fill the
        // 24 bytes of the buffer.
        stream.stride = 8;
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info),
                              ShaderChannelMask(1 << kShaderChannelVertex));
        // The buffer goes only after the draw that reads from it has been issued.
        m_Device->DeleteBuffer(vertices);
    }

    // Surfaces for TearDown to destroy. Color adds its own, and tests add those they create
    // directly. An entry left here after its surface is gone would be destroyed twice.
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

// The surfaces of the first two parts are created directly and not through Color, because the test
// destroys them itself, one of them while it is bound.
TEST_F(GLESRenderTargetTest, DestroyingTheActiveTargetFallsBackToTheBackBuffer)
{
    // Colour and depth alike: the device must let go of the surface before it is freed.
    for (bool depthSurface : {false, true})
    {
        SCOPED_TRACE(depthSurface ? "depth" : "colour");
        // The back buffer is painted blue and the texture red, so the colour read after the
        // destruction tells which of the two is current.
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        RenderSurfaceHandle color =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
        RenderSurfaceHandle depth =
            m_Device->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        Bind(color, depth);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        RenderSurfaceHandle& doomed = depthSurface ? depth : color;
        {
            // The capture spans only the destruction, so the single warning must come from there.
            LogCapture log;
            m_Device->DestroyRenderSurface(doomed);
            EXPECT_EQ(1u, log.CountContaining(
                              "RenderTexture warning: Destroying active render texture. Switching to main context."));
        }
        // Losing either surface drops the pair: after the colour surface goes, the depth surface
        // is no longer active either, and the other way round.
        EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface(0).object);
        EXPECT_EQ(nullptr, m_Device->GetActiveRenderDepthSurface().object);
        // Rendering goes on in the back buffer.
        EXPECT_EQ((Rgba{0, 0, 255, 255}), Pixel(kWidth - 1, kHeight - 1));
        // The blue pixel showed where reads go, and this clear shows where drawing goes. The pixel
        // at (15, 7) lies outside the 4 x 4 texture, so only the full back buffer can supply it.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ((Rgba{0, 255, 0, 255}), Pixel(kWidth - 1, kHeight - 1));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "fallback", __FILE__, __LINE__));
        // The partner is in no list and has to be destroyed here. It is not bound any more.
        m_Device->DestroyRenderSurface(depthSurface ? color : depth);
    }

    // The shell's back-buffer pair, destroyed while bound (at shut-down), is no lost render texture.
    {
        RenderSurfaceHandle color =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
        // From here on the device treats this surface as the back buffer, which is what turns the
        // warning off.
        m_Device->SetBackBuffer(color.object, nullptr);
        Bind(color, RenderSurfaceHandle());
        LogCapture log;
        // As the shell destroys its surfaces (the engine's own path leaves back buffers alone).
        m_Device->DestroyRenderSurfacePlatform(color.object);
        EXPECT_EQ(0u, log.CountContaining("Destroying active render texture"));
        // Neither the active target nor the back-buffer pointer may still name the surface, or the
        // next bind would use a destroyed one.
        EXPECT_NE(color.object, m_Device->GetActiveRenderColorSurface(0).object);
        EXPECT_NE(color.object, m_Device->GetBackBufferColorSurface());
        // The platform call leaves the surface object in place, so it is released separately, once
        // its address has served for the comparisons.
        m_Device->DeallocRenderSurface(color.object);
    }

    // A surface that is not bound goes quietly.
    RenderSurfaceHandle idle = Color(4, 4, kRTFormatDefault);
    LogCapture log;
    m_Device->DestroyRenderSurface(idle);
    // The idle surface is the only entry in the list, since the others were created directly.
    // Clearing it keeps TearDown from destroying the surface again.
    m_Surfaces.clear();
    EXPECT_EQ(0u, log.Count());
}

// Each case creates a 4 x 4 target and asks GL which internal format it really has. Cases with an
// expected colour are also cleared and read back, which shows how the format rounds, encodes or
// drops channels.
TEST_F(GLESRenderTargetTest, ColourTargetsStoreTheirFormat)
{
    constexpr SurfaceCreateFlags kSRGB = 0x4;
    struct Case
    {
        int format;
        SurfaceCreateFlags flags;
        GLint internalFormat;
        ColorRGBAf clear;
        // Read back as 8-bit RGBA, or as floats where the format keeps more than 8 bits.
        bool asFloats;
        // Given in the units of the readback: 0 to 255 for bytes, plain values for floats. A
        // fourth value of zero marks a case that is only created and bound.
        std::array<float, 4> expected;
    };
    const ColorRGBAf kNoClear(0, 0, 0, 0);
    // A clear of 0.25 gives 0.25 * 255 = 63.75, stored as 64, and linear 0.5 encodes to about
    // 0.735 in sRGB, which is 188. Channels the format lacks read back as 0 and alpha as 1, so the
    // one-channel target gives 128, 0, 0, 255.
    const Case cases[] = {
        {0, 0, GL_RGBA8, ColorRGBAf(0.5f, 0.25f, 1, 1), false, {128, 64, 255, 255}},
        // Linear 0.5 is written sRGB-encoded.
        {0, kSRGB, GL_SRGB8_ALPHA8, ColorRGBAf(0.5f, 0.5f, 0, 1), false, {188, 188, 0, 255}},
        {kRTFormatDefaultHDR, 0, GL_RGBA16F, ColorRGBAf(2.5f, -1, 0.125f, 1), true, {2.5f, -1, 0.125f, 1}},
        {11, 0, GL_RGBA32F, ColorRGBAf(1000.25f, -3, 0.1f, 2), true, {1000.25f, -3, 0.1f, 2}},
        {16, 0, GL_R8, ColorRGBAf(0.5f, 1, 1, 1), false, {128, 0, 0, 255}},
        {25, 0, GL_RG8, ColorRGBAf(0.25f, 0.75f, 1, 1), false, {64, 191, 0, 255}},
        {4, 0, GL_RGB565, ColorRGBAf(1, 0, 1, 1), false, {255, 0, 255, 255}},
        // Stored only: read back through formats of their own.
        {14, 0, GL_R32F, kNoClear, false, {}},
        {13, 0, GL_RG16F, kNoClear, false, {}},
        {15, 0, GL_R16F, kNoClear, false, {}},
        {12, 0, GL_RG32F, kNoClear, false, {}},
        {22, 0, GL_R11F_G11F_B10F, kNoClear, false, {}},
        {8, 0, GL_RGB10_A2, kNoClear, false, {}},
        {19, 0, GL_R32I, kNoClear, false, {}},
        {17, 0, GL_RGBA32I, kNoClear, false, {}},
        {24, 0, GL_RGBA16UI, kNoClear, false, {}},
        // No sRGB form: linear; no form at all: 8-bit RGBA, with a warning.
        {13, kSRGB, GL_RG16F, kNoClear, false, {}},
        {21, 0, GL_RGBA8, kNoClear, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
        LogCapture log;
        RenderSurfaceHandle surface = Color(4, 4, RenderTextureFormat(c.format), c.flags);
        // Stops the test here on a failed creation, since the checks below need a real texture.
        ASSERT_EQ(0u, surface.object->flags & kSurfaceCreateNotCreated);
        EXPECT_EQ(c.internalFormat, InternalFormat(surface.object->textureID));
        // Checked for every case, so a warning for a format that has its own form fails as surely
        // as a missing one for format 21.
        EXPECT_EQ(c.format == 21 ? 1u : 0u, log.CountContaining("cannot be rendered into here"));
        Bind(surface);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "bind", __FILE__, __LINE__));
        // The integer formats among these cannot be cleared with a float colour: GL leaves the
        // result undefined.
        if (c.expected[3] == 0)
            continue;
        m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
        m_Device->Clear(kGfxClearColor, c.clear, 1.0f, 0);
        float floats[4] = {};
        Rgba bytes{};
        // The image is a view of one pixel over the local array: 16 bytes for four floats, or 4
        // for four bytes. The readback writes straight into that array.
        ImageReference image(1, 1, c.asFloats ? 16 : 4, c.asFloats ? kTexFormatRGBAFloat : kTexFormatRGBA32,
                             c.asFloats ? static_cast<void*>(floats) : bytes.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 2, 2, 1, 1, 0, 0));
        // Bytes may be off by one, because 0.5 * 255 = 127.5 can round either way. Floats only
        // need room for the precision of the format.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], c.asFloats ? floats[i] : float(bytes[i]), c.asFloats ? 1e-4f : 1.0f) << i;
    }
    // The table by number, beyond what the cases render.
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, GetRenderTextureGraphicsFormatGLES(RenderTextureFormat(0), true));
    EXPECT_EQ(kFormatB8G8R8A8_SRGB, GetRenderTextureGraphicsFormatGLES(RenderTextureFormat(20), true));
    EXPECT_EQ(kFormatR16G16_SFloat, GetRenderTextureGraphicsFormatGLES(RenderTextureFormat(13), true));
    // Numbers that stand for no format here, even a negative one, give kFormatNone.
    EXPECT_EQ(kFormatNone, GetRenderTextureGraphicsFormatGLES(RenderTextureFormat(28), false));
    EXPECT_EQ(kFormatNone, GetRenderTextureGraphicsFormatGLES(RenderTextureFormat(-1), false));
}

// Runs once with mips made by the device when the target is left and once with an explicit
// request. Both rounds must end with the same level 1.
TEST_F(GLESRenderTargetTest, MipChainsHoldTheAverageOfTheLevelAbove)
{
    constexpr SurfaceCreateFlags kMipChain = 0x2, kAutoMips = 0x80;
    for (bool automatic : {true, false})
    {
        SCOPED_TRACE(automatic ? "made after rendering" : "made when asked");
        RenderSurfaceHandle surface = Color(2, 2, kRTFormatDefault, kMipChain | (automatic ? kAutoMips : 0));
        Bind(surface);
        // An automatic surface is queued as soon as it is bound, before anything is drawn. One
        // without the flag is not queued at all.
        EXPECT_EQ(automatic ? 1u : 0u, m_Device->GetPendingMipGenCount());
        // Four texels whose average is exact in 8 bits.
        m_Device->SetViewport(RectT<int>(0, 0, 2, 2));
        // The average is (40 + 80 + 120 + 160) / 4 = 100, a value that none of the four texels
        // has, so a level that merely copied one texel would fail.
        const float reds[4] = {40, 80, 120, 160};
        for (int i = 0; i < 4; ++i)
        {
            // Clears respect the scissor, so each one colours a single texel: i = 0 to 3 gives
            // (0,0), (1,0), (0,1) and (1,1).
            m_Device->SetScissorRect(RectT<int>(i % 2, i / 2, 1, 1));
            m_Device->Clear(kGfxClearColor, ColorRGBAf(reds[i] / 255, 0, 200.0f / 255, 1), 1.0f, 0);
        }
        // Left on, the scissor would confine later clears to the last texel.
        m_Device->DisableScissor();
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        // Leaving the target is what makes the mips, and the change of target is applied here. The
        // queue must be empty afterwards.
        m_Device->Prepare();
        EXPECT_EQ(0u, m_Device->GetPendingMipGenCount());
        if (!automatic)
            m_Device->GenerateRenderSurfaceMips(surface.object);
        // Level 1, and a level past the chain, which draws into its last level.
        for (int mip : {1, 3})
        {
            // The 2 x 2 texture has levels 0 and 1 only, so asking for level 3 must end up at
            // level 1 and read the same pixel.
            Bind(surface, RenderSurfaceHandle(), mip);
            const Rgba pixel = Pixel(0, 0);
            EXPECT_NEAR(100, pixel[0], 1) << mip;
            // Red has been checked with its tolerance above, so its own value is put in here and
            // only green, blue and alpha are compared exactly.
            EXPECT_EQ((Rgba{pixel[0], 0, 200, 255}), pixel) << mip;
        }
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "mips", __FILE__, __LINE__));
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
    }
    // A surface destroyed with its mips still to be made leaves nothing queued.
    RenderSurfaceHandle doomed = Color(2, 2, kRTFormatDefault, kMipChain | kAutoMips);
    Bind(doomed);
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    Bind(doomed);
    // Bound, left and bound again, the surface must be queued once and not twice.
    EXPECT_EQ(1u, m_Device->GetPendingMipGenCount());
    // Destroyed through the list's own last entry, which is then removed so that TearDown does not
    // meet it again.
    m_Device->DestroyRenderSurface(m_Surfaces.back());
    m_Surfaces.pop_back();
    EXPECT_EQ(0u, m_Device->GetPendingMipGenCount());
}

// Fills a depth texture with 0.5, then samples it through a shadow sampler with one reference on
// either side of that value.
TEST_F(GLESRenderTargetTest, ShadowMapsSampleWithTheDepthCompareAndDepthStencilTexturesHoldStencil)
{
    constexpr SurfaceCreateFlags kShadowCompare = 0x8;
    RenderSurfaceHandle color = Color(4, 4, kRTFormatDefault);
    // A real texture id makes the depth surface something a shader can sample. Other tests pass an
    // empty id for depth surfaces that are only attached.
    RenderSurfaceHandle shadow = m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D,
                                                                    kDepthFormatMin24bits_Stencil, kShadowCompare);
    m_Surfaces.push_back(shadow);
    Bind(color, shadow);
    m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 0.5f, 0x5A);
    GLint stencilType = 0;
    // The query reads the framebuffer bound for drawing, which is the shadow pair because Bind has
    // already applied it.
    m_Device->GetApi().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
    EXPECT_EQ(GL_TEXTURE, stencilType) << "the depth texture is the stencil attachment too";

    // Sampling a texture that is still attached to the current framebuffer is undefined in GL, so
    // the shadow map is detached first. The viewport goes back to full size, because a 4 x 4 one
    // would leave the centre pixel undrawn.
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    // Lit (1) where the reference is not beyond the stored depth of 0.5.
    for (float reference : {0.25f, 0.75f})
    {
        SCOPED_TRACE(reference);
        ShaderPropertySheet sheet;
        Tintwork::FastPropertyName map, ref;
        map.Init("_ShadowMap");
        ref.Init("_Reference");
        sheet.SetTextureWithNoAuxiliaryProperties(map, shadow.object->textureID, kTexDim2D);
        sheet.SetVector(ref, Vector4f(reference, 0, 0, 0));
        // The third coordinate is the reference for the compare. A reference of 0.25 against the
        // stored 0.5 passes and gives red 255, and 0.75 fails and gives 0.
        DrawFullScreen("uniform highp sampler2DShadow _ShadowMap;\nuniform highp vec4 _Reference;\n"
                       "layout(location = 0) out highp vec4 SV_Target0;\nvoid main() {\n"
                       "  SV_Target0 = vec4(texture(_ShadowMap, vec3(0.5, 0.5, _Reference.x)), 0.0, 0.0, 1.0);\n}\n",
                       sheet);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "shadow sample", __FILE__, __LINE__));
        EXPECT_EQ((Rgba{uint8_t(reference < 0.5f ? 255 : 0), 0, 0, 255}), Pixel(kWidth / 2, kHeight / 2));
    }
}

// The first part feeds bad pairs to the resolve and wants one warning for each. The second part
// counts dropped attachments to see when contents that need not be stored are let go.
TEST_F(GLESRenderTargetTest, ResolvesNeedSamplesAndATextureAndDropWhatIsNotStored)
{
    // Four samples and no texture id: usable as the source of a resolve but not as its
    // destination, which the last case relies on.
    RenderSurfaceHandle samples =
        m_Device->CreateRenderColorSurface(TextureID(), 4, 4, 4, 1, kTexDim2D, kRTFormatDefault, 0);
    m_Surfaces.push_back(samples);
    RenderSurfaceHandle resolved = Color(4, 4, kRTFormatDefault);
    RenderSurfaceHandle single = Color(4, 4, kRTFormatDefault);
    RenderSurfaceHandle depth =
        m_Device->CreateRenderDepthSurface(TextureID(), 4, 4, 4, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
    m_Surfaces.push_back(depth);
    struct Case
    {
        const char* name;
        RenderSurfaceHandle src, dst;
        const char* warning;
    };
    // Missing surfaces, a source with one sample and a destination without a texture share one
    // message. Only the depth source has its own.
    const Case cases[] = {
        {"a depth source", depth, resolved, "RenderTexture: Resolving non-color surfaces."},
        {"no source", RenderSurfaceHandle(), resolved, "RenderTexture: Resolving NULL buffers."},
        {"no destination", samples, RenderSurfaceHandle(), "RenderTexture: Resolving NULL buffers."},
        {"a source without samples", single, resolved, "RenderTexture: Resolving NULL buffers."},
        {"a destination without a texture", samples, samples, "RenderTexture: Resolving NULL buffers."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        m_Device->ResolveColorSurface(c.src, c.dst);
        // Fatal, because the next line reads the first entry of the log.
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(kLogTypeWarning, log.Get()[0].type);
        EXPECT_TRUE(log.Contains(c.warning));
    }

    // Samples drawn into a target whose contents are not stored: resolved, then dropped at once.
    GfxRenderTargetSetup setup;
    setup.color[0] = samples;
    setup.colorCount = 1;
    setup.depth = depth;
    // Tells the device that neither surface is needed once the pass is over, which allows it to
    // drop them straight after the resolve.
    setup.colorStoreAction[0] = kGfxRTStoreActionDontCare;
    setup.depthStoreAction = kGfxRTStoreActionDontCare;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // The counter runs for the life of the device, so only differences are compared.
    uint64_t before = m_Device->GetInvalidatedAttachmentCount();
    m_Device->ResolveColorSurface(samples, resolved);
    EXPECT_EQ(3u, m_Device->GetInvalidatedAttachmentCount() - before) << "depth, stencil and the samples";
    before = m_Device->GetInvalidatedAttachmentCount();
    // Leaving the pass would normally apply the store actions. They were already carried out at
    // the resolve, so a second drop here would be counted.
    Bind(resolved);
    EXPECT_EQ(0u, m_Device->GetInvalidatedAttachmentCount() - before) << "nothing left to drop on leaving";
    // Green shows that the samples were copied before they were dropped.
    EXPECT_EQ((Rgba{0, 255, 0, 255}), Pixel(1, 1));
}

TEST_F(GLESRenderTargetTest, SettingTheBoundTargetsAgainChangesNothingUnlessForced)
{
    RenderSurfaceHandle color = Color(4, 4, kRTFormatDefault);
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    // A load action of this kind drops the colour contents each time the setup is applied, which
    // turns the counter into a count of real applications.
    setup.colorLoadAction[0] = kGfxRTLoadActionDontCare;
    struct Step
    {
        uint32_t flags;
        uint64_t invalidations; // the load action's, each time the setup is applied
    };
    // The first set is applied, its repeat is skipped, and 0x10 forces another. The last step
    // differs from the one before it only in that flag and is skipped, so the flag is no part of
    // what makes two setups differ.
    const Step steps[] = {{0, 1}, {0, 0}, {0x10, 1}, {0, 0}};
    for (const Step& step : steps)
    {
        setup.flags = step.flags;
        const uint64_t before = m_Device->GetInvalidatedAttachmentCount();
        m_Device->SetRenderTargets(setup);
        m_Device->Prepare();
        EXPECT_EQ(step.invalidations, m_Device->GetInvalidatedAttachmentCount() - before) << step.flags;
    }
    // Another mip level, face or slice of the same surfaces is another target.
    setup.flags = 0;
    // Nothing but the slice differs from the setup already bound, and that is enough for it to be
    // applied again.
    setup.depthSlice = 1;
    const uint64_t before = m_Device->GetInvalidatedAttachmentCount();
    m_Device->SetRenderTargets(setup);
    m_Device->Prepare();
    EXPECT_EQ(1u, m_Device->GetInvalidatedAttachmentCount() - before);
}

// The GL textures are created and deleted by the test, with the device only told about them. This
// shows that registration lends a texture and does not hand it over.
TEST_F(GLESRenderTargetTest, NativeTexturesAreKnownUnderTheirIdUntilUnregistered)
{
    ApiGLES& api = m_Device->GetApi();
    GLuint names[2] = {};
    api.glGenTextures(2, names);
    const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    api.glBindTexture(GL_TEXTURE_2D, names[0]);
    api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    // The default minification filter needs mips. With level 0 alone the texture would be
    // incomplete and sample as black.
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, names[1]);
    api.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 2, 2, GL_TRUE);
    m_Device->InvalidateState(); // bound behind the device's back, as a plug-in would

    const TextureID plain = m_Device->CreateTextureID(), multisampled = m_Device->CreateTextureID();
    m_Device->RegisterNativeTexture(plain, names[0], kTexDim2D);
    // Registered with the same dimension as the plain texture, so the device has to find out from
    // the GL texture itself that its target is the multisample one.
    m_Device->RegisterNativeTexture(multisampled, names[1], kTexDim2D);
    // The native pointer is the GL texture name widened to pointer size, not an address to read
    // from.
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(names[0])), m_Device->GetNativeTexturePointer(plain));
    // Fatal, because the target is read through this pointer below.
    ASSERT_NE(nullptr, m_Device->FindTexture(multisampled));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), m_Device->FindTexture(plain)->target);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE), m_Device->FindTexture(multisampled)->target);
    EXPECT_TRUE(CheckErrorGLES(&api, "registration", __FILE__, __LINE__));

    // Drawn with through its id.
    auto sampled = [&](TextureID id)
    {
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        // Black beforehand, so that red in the middle can only come from the texture. The draw
        // relies on the full-size viewport from SetUp, which this test leaves alone.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        ShaderPropertySheet sheet;
        Tintwork::FastPropertyName tex;
        tex.Init("_MainTex");
        sheet.SetTextureWithNoAuxiliaryProperties(tex, id, kTexDim2D);
        DrawFullScreen("uniform lowp sampler2D _MainTex;\nlayout(location = 0) out lowp vec4 SV_Target0;\n"
                       "void main() { SV_Target0 = texture(_MainTex, vec2(0.5)); }\n",
                       sheet);
        return Pixel(kWidth / 2, kHeight / 2);
    };
    EXPECT_EQ((Rgba{255, 0, 0, 255}), sampled(plain));

    // Unregistered: the id is forgotten, the GL texture is the plug-in's and lives on.
    m_Device->UnregisterNativeTexture(plain);
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(plain));
    EXPECT_EQ(nullptr, m_Device->FindTexture(plain));
    // A fresh id for the same GL name: sampling red again proves that unregistering did not delete
    // the texture.
    const TextureID again = m_Device->CreateTextureID();
    m_Device->RegisterNativeTexture(again, names[0], kTexDim2D);
    EXPECT_EQ((Rgba{255, 0, 0, 255}), sampled(again));
    m_Device->UnregisterNativeTexture(again);
    m_Device->UnregisterNativeTexture(multisampled);
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(TextureID()));
    // The names belong to the test, so it deletes them itself, after the device has forgotten
    // both.
    api.glDeleteTextures(2, names);
    // GL may hand the deleted names out again, so the device must not go on trusting its record of
    // what is bound.
    m_Device->InvalidateState();
}

// Runs in both orders, because the original must be no more important to the storage than the
// alias. Neither handle goes into m_Surfaces, as both are destroyed in the loop.
TEST_F(GLESRenderTargetTest, AnAliasSharesTheStorageUntilTheLastOfThemIsDestroyed)
{
    for (bool aliasFirst : {false, true})
    {
        SCOPED_TRACE(aliasFirst ? "alias destroyed first" : "original destroyed first");
        RenderSurfaceHandle original(m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1,
                                                                        kTexDim2D, kRTFormatDefault, 0));
        Bind(original);
        m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        // The original is unbound before it is aliased and destroyed, so the fall-back for active
        // targets plays no part.
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        const TextureID aliasID = m_Device->CreateTextureID();
        RenderSurfaceHandle alias(m_Device->AliasRenderSurface(aliasID, original.object));
        const TextureID originalID = original.object->textureID;
        ASSERT_NE(nullptr, m_Device->GetNativeTexturePointer(aliasID));
        // Two ids lead to the same GL texture name: the alias adds a reference to the storage and
        // copies no pixels.
        EXPECT_EQ(m_Device->GetNativeTexturePointer(originalID), m_Device->GetNativeTexturePointer(aliasID));

        RenderSurfaceHandle& first = aliasFirst ? alias : original;
        RenderSurfaceHandle& second = aliasFirst ? original : alias;
        // Both ids are copied now, because they cannot be read from a surface object once it has
        // been destroyed.
        const TextureID firstID = first.object->textureID, secondID = second.object->textureID;
        m_Device->DestroyRenderSurface(first);
        // The id is forgotten at once, even though the storage behind it lives on for the other
        // surface.
        EXPECT_EQ(nullptr, m_Device->FindTexture(firstID));
        // The one left still holds the pixels.
        Bind(second);
        EXPECT_EQ((Rgba{0, 255, 0, 255}), Pixel(1, 1));
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        m_Device->DestroyRenderSurface(second);
        EXPECT_EQ(nullptr, m_Device->FindTexture(secondID));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "aliases", __FILE__, __LINE__));
    }
}

// A view belongs to one texture record, not to the storage that aliases share. Only the record
// that holds it may delete it.
TEST_F(GLESRenderTargetTest, DestroyingAnAliasLeavesTheOriginalsImageView)
{
    RenderSurfaceHandle original(
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0));
    const TextureID originalID = original.object->textureID;
    // Stands in for the linear view an image bind makes of an sRGB texture.
    ApiGLES& gl = m_Device->GetApi();
    GLuint view = 0;
    gl.glGenTextures(1, &view);
    // glGenTextures only reserves a name, and glIsTexture stays false until the first bind.
    // Without this bind the later GL_TRUE check could not succeed.
    m_Device->BindTextureUnit(0, view, GL_TEXTURE_2D);
    // Set before the alias is made, so an alias that copied the whole record would take the view
    // along and fail the zero check.
    m_Device->FindTexture(originalID)->view = view;

    const TextureID aliasID = m_Device->CreateTextureID();
    RenderSurfaceHandle alias(m_Device->AliasRenderSurface(aliasID, original.object));
    EXPECT_EQ(0u, m_Device->FindTexture(aliasID)->view);
    m_Device->DestroyRenderSurface(alias);
    EXPECT_EQ(GL_TRUE, gl.glIsTexture(view));
    EXPECT_EQ(view, m_Device->FindTexture(originalID)->view);
    // Destroying the original must delete the view with it, so the test does not delete it itself.
    m_Device->DestroyRenderSurface(original);
    EXPECT_EQ(GL_FALSE, gl.glIsTexture(view));
}

// Names the two surfaces, binds them and reads the framebuffer's debug label back from GL. The
// label is set only when both attachments have the same name.
TEST_F(GLESRenderTargetTest, FramebuffersAreNamedAfterAttachmentsThatShareAName)
{
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasDebugLabel);
    struct Case
    {
        const char* colorName;
        const char* depthName;
        const char* expected;
    };
    // A null name means that the surface is left unnamed. One named attachment is not enough for a
    // label, and neither are two that differ.
    const Case cases[] = {
        {"Reflection", "Reflection", "Reflection"},
        {"Reflection", "Depth of field", ""},
        {"Reflection", nullptr, ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // New surfaces for each case, while the earlier ones live on until TearDown, so that no
        // framebuffer labelled by an earlier case is picked up again.
        RenderSurfaceHandle color = Color(4, 4, kRTFormatDefault);
        RenderSurfaceHandle depth =
            m_Device->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 1, kTexDim2D, kDepthFormatMin16bits_NoStencil, 0);
        m_Surfaces.push_back(depth);
        if (c.colorName != nullptr)
            m_Device->SetRenderSurfaceName(color.object, c.colorName);
        if (c.depthName != nullptr)
            m_Device->SetRenderSurfaceName(depth.object, c.depthName);
        // The names are set before this, because the label is expected to be in place once the
        // pair has been bound.
        Bind(color, depth);
        // Zeroed, so that a framebuffer without a label compares as an empty string.
        char label[64] = {};
        GLsizei length = 0;
        m_Device->GetApi().GetDebugLabel(GLObjectType::kFramebuffer, m_Device->GetBoundFramebuffer(0), sizeof(label),
                                         &length, label);
        EXPECT_STREQ(c.expected, label);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "labels", __FILE__, __LINE__));
    }
}

// Copies between textures, checked through render textures that are drawn into and read back.
class GLESCopyTextureTest : public GLESRenderTargetTest
{
protected:
    static constexpr SurfaceCreateFlags kMipChain = 0x2;

    // Level `mip` of the texture cleared to `colour`, or only the rectangle when given.
    void Fill(RenderSurfaceHandle surface, int mip, const ColorRGBAf& colour, const RectT<int>* rect = nullptr)
    {
        // Leaves the surface bound as the current target, with the viewport of that level. A
        // caller that needs it unbound has to reset the targets.
        Bind(surface, RenderSurfaceHandle(), mip);
        // Each level halves the size, but not below one texel: a width of 4 gives 2 at mip 1 and 1
        // at mip 2, and the maximum guards against a shift down to 0.
        m_Device->SetViewport(
            RectT<int>(0, 0, std::max(surface.object->width >> mip, 1), std::max(surface.object->height >> mip, 1)));
        if (rect != nullptr)
            m_Device->SetScissorRect(*rect);
        m_Device->Clear(kGfxClearColor, colour, 1.0f, 0);
        // Switched off whether or not a rectangle was given, so the next Fill covers its whole
        // level.
        m_Device->DisableScissor();
    }
    Rgba At(RenderSurfaceHandle surface, int mip, int x, int y)
    {
        // Reading changes the current target too, so checks may follow one another on different
        // surfaces without any set-up.
        Bind(surface, RenderSurfaceHandle(), mip);
        return Pixel(x, y);
    }
    TextureID Id(RenderSurfaceHandle surface) const { return surface.object->textureID; }

    const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};
};

// Copies from one source at three grains: whole texture, single level and rectangle. Destinations
// are painted black first, so texels that were not written can be told from copied ones.
TEST_F(GLESCopyTextureTest, WholeTexturesOneSliceAndMipAndRegionsAreCopied)
{
    RenderSurfaceHandle source = Color(4, 4, kRTFormatDefault, kMipChain);
    Fill(source, 0, ColorRGBAf(1, 0, 0, 1));
    const RectT<int> corner(0, 0, 2, 2);
    Fill(source, 0, ColorRGBAf(0, 0, 1, 1), &corner);
    // Green is not the average of the red and blue above it, so a destination that made its own
    // mips and did not copy level 1 would fail.
    Fill(source, 1, ColorRGBAf(0, 1, 0, 1));

    // All of it: every level. An sRGB texture has the same block size and takes the bytes as they are.
    for (SurfaceCreateFlags sRGB : {0u, 0x4u})
    {
        SCOPED_TRACE(sRGB);
        // Created with the same chain as the source, since both levels are read back below.
        RenderSurfaceHandle whole = Color(4, 4, kRTFormatDefault, kMipChain | sRGB);
        Fill(whole, 0, ColorRGBAf(0, 0, 0, 1));
        Fill(whole, 1, ColorRGBAf(0, 0, 0, 1));
        m_Device->CopyTexture(Id(source), Id(whole));
        EXPECT_EQ(kBlue, At(whole, 0, 0, 0));
        EXPECT_EQ(kRed, At(whole, 0, 3, 3));
        EXPECT_EQ(kGreen, At(whole, 1, 1, 1));
    }

    // One slice at one mip: mip 1 of the 4 x 4 source is 2 x 2.
    RenderSurfaceHandle small = Color(2, 2, kRTFormatDefault);
    Fill(small, 0, ColorRGBAf(0, 0, 0, 1));
    // The source level and the destination level need not match: mip 1 of the source goes to mip 0
    // of a texture of the same 2 x 2 size.
    m_Device->CopyTexture(Id(source), 0, 1, 1, Id(small), 0, 0, 1);
    EXPECT_EQ(kGreen, At(small, 0, 0, 0));
    EXPECT_EQ(kGreen, At(small, 0, 1, 1));

    // A rectangle to a position: the blue corner into the far corner.
    RenderSurfaceHandle region = Color(4, 4, kRTFormatDefault);
    Fill(region, 0, ColorRGBAf(0, 0, 0, 1));
    // The 2 x 2 block at (0,0) lands at (2,2), so only x and y from 2 to 3 change. Pixel (1,3) is
    // in the right rows but left of the block, and stays black.
    m_Device->CopyTexture(Id(source), 0, 0, 1, 0, 0, 2, 2, Id(region), 0, 0, 1, 2, 2);
    EXPECT_EQ(kBlack, At(region, 0, 0, 0));
    EXPECT_EQ(kBlack, At(region, 0, 1, 3));
    EXPECT_EQ(kBlue, At(region, 0, 2, 2));
    EXPECT_EQ(kBlue, At(region, 0, 3, 3));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "copies", __FILE__, __LINE__));
}

// Each bad copy must be turned down before it reaches GL: one log line, no GL error and an
// untouched destination.
TEST_F(GLESCopyTextureTest, BadArgumentsAreLoggedAndCopyNothing)
{
    RenderSurfaceHandle source = Color(4, 4, kRTFormatDefault);
    Fill(source, 0, ColorRGBAf(1, 0, 0, 1));
    // Half floats take 8 bytes a texel against 4 in the target, so the two cannot share a copy.
    RenderSurfaceHandle half = Color(4, 4, kRTFormatDefaultHDR);
    RenderSurfaceHandle target = Color(4, 4, kRTFormatDefault);
    // An id that was not obtained from the device, so no texture is known under it.
    const TextureID unknown(0x7FFF0000u);
    struct Case
    {
        const char* name;
        std::function<void()> copy;
        const char* message;
    };
    // Regions are checked on both sides: 3 + 2 = 5 passes the source width of 4, and 1 + 4 = 5
    // passes the destination width. The numbers in the format message are the GL values of
    // GL_RGBA16F and GL_RGBA8.
    const Case cases[] = {
        {"unknown source", [&] { m_Device->CopyTexture(unknown, Id(target)); },
         "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not "
         "created yet?"},
        {"unknown destination", [&] { m_Device->CopyTexture(Id(source), 0, 0, 1, unknown, 0, 0, 1); },
         "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not "
         "created yet?"},
        {"other block size", [&] { m_Device->CopyTexture(Id(half), Id(target)); },
         "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=34842, "
         "blockSize=8 ; dst=32856, blockSize=4)"},
        {"region past the source",
         [&] { m_Device->CopyTexture(Id(source), 0, 0, 1, 3, 3, 2, 2, Id(target), 0, 0, 1, 0, 0); },
         "do not fit the textures"},
        {"region past the destination",
         [&] { m_Device->CopyTexture(Id(source), 0, 0, 1, 0, 0, 4, 4, Id(target), 0, 0, 1, 1, 0); },
         "do not fit the textures"},
        {"mip the source lacks", [&] { m_Device->CopyTexture(Id(source), 0, 2, 1, Id(target), 0, 0, 1); },
         "do not fit the textures"},
        {"slice the source lacks", [&] { m_Device->CopyTexture(Id(source), 1, 0, 1, Id(target), 0, 0, 1); },
         "do not fit the textures"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Repainted for each case. The valid source is red, so even a partial copy from it would
        // show against the black.
        Fill(target, 0, ColorRGBAf(0, 0, 0, 1));
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        // Opened after the set-up, so that the one line counted comes from the copy itself.
        LogCapture log;
        c.copy();
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
        // Opposite corners are read, because a region copied in spite of the error could touch
        // just one of them.
        EXPECT_EQ(kBlack, At(target, 0, 0, 0));
        EXPECT_EQ(kBlack, At(target, 0, 3, 3));
    }
}
} // namespace gles_render_target_tests

// Multisampled render targets on Mesa: where the driver resolves multisampled rendering
// into textures itself (listed by the test, its two entry points recorded and forwarded to
// the plain ones), where a blit resolves renderbuffers, and multisampled textures.
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverOverrideFixture.h"

#include "Runtime/GfxDevice/opengles/SharedCapsGLES.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace gles_multisample_rtt_tests
{
// Checks which way multisampled surfaces are stored and resolved, and that the pixels survive it.
// A table test feeds described drivers to FillSharedCapsGLES; the others start a device, let
// RenderToTextureRecorder replace entries of its GL table, create surfaces with Color and Depth,
// bind them, Paint and read back with ExpectPainted. The picture shows that the result is right,
// while the recorder's lists and counters show which path produced it. The recorder's state is
// static and is reset when Start installs it, so the counts belong to the device started last.
constexpr int kSize = 16;
constexpr const char* kEXT = "GL_EXT_multisampled_render_to_texture";
constexpr const char* kIMG = "GL_IMG_multisampled_render_to_texture";
using Rgba = std::array<uint8_t, 4>;
// In the byte order of the kTexFormatRGBA32 readback, so ExpectPainted can compare whole pixels.
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// A driver as detection would describe it, with its multisampling limits.
DriverCapsGLES Driver(GfxDeviceLevelGL level, std::vector<std::string> extensions, bool renderToTexture,
                      int renderToTextureSamples, int blitSamples)
{
    DriverCapsGLES d;
    // Any level other than ES 2.0 is described as major version 3.
    d.majorVersion = level == kGfxLevelES2 ? 2 : 3;
    d.maxTextureSize = d.maxRenderbufferSize = 4096;
    d.maxSamples = blitSamples;
    // One sample means no multisampled renderbuffers, so the flag follows from the count and the
    // two cannot disagree.
    d.hasMultisampleRenderbuffer = blitSamples > 1;
    d.hasMultisampledRenderToTexture = renderToTexture;
    d.maxRenderToTextureSamples = renderToTextureSamples;
    d.extensions = std::move(extensions);
    return d;
}

// Needs no device: each row is a described driver and the caps expected of it. Driver resolves
// take a listed extension, its entry points, a sample limit above zero and an unclamped device;
// the rows take these away one at a time.
TEST(GLESMultisampleCapsTest, DriverResolvesComeFromEitherExtensionWithItsEntriesAndSamples)
{
    struct Case
    {
        const char* name;
        GfxDeviceLevelGL level;
        std::vector<std::string> extensions;
        bool entries;           // the two render-to-texture entry points loaded
        int renderToTextureMax; // GL_MAX_SAMPLES_IMG where IMG is listed, else GL_MAX_SAMPLES(_EXT)
        int blitMax;            // multisampled renderbuffers resolved by a blit (1: none)
        bool clamped;
        bool autoResolve, multiSample;
        // 1 where there is no multisampling, never 0.
        int maxSamples;
    };
    // The limit follows the path taken. IMG at ES 3.0 gives 2 although blits could give 4, because
    // the driver's resolve is used. Clamped at ES 3.0 drops the driver's resolve and reports the 4
    // of the blits, while the same clamp at ES 2.0 leaves nothing, hence 1. An IMG limit of 0 at
    // ES 3.0 turns multisampling off altogether, even with 4 blit samples.
    const Case cases[] = {
        {"EXT at ES 3.0", kGfxLevelES3, {kEXT}, true, 4, 4, false, true, true, 4},
        {"IMG at ES 3.0 has a limit of its own", kGfxLevelES3, {kIMG}, true, 2, 4, false, true, true, 2},
        {"neither at ES 3.0", kGfxLevelES3, {}, false, 0, 4, false, false, true, 4},
        {"EXT at ES 2.0 is all its multisampling", kGfxLevelES2, {kEXT}, true, 8, 1, false, true, true, 8},
        {"IMG at ES 2.0", kGfxLevelES2, {kIMG}, true, 4, 1, false, true, true, 4},
        {"neither at ES 2.0", kGfxLevelES2, {}, false, 0, 1, false, false, false, 1},
        {"EXT listed without its entries", kGfxLevelES2, {kEXT}, false, 0, 1, false, false, false, 1},
        {"clamped at ES 2.0", kGfxLevelES2, {kEXT}, true, 4, 1, true, false, false, 1},
        {"clamped at ES 3.0 keeps blit resolves", kGfxLevelES3, {kEXT}, true, 4, 4, true, false, true, 4},
        {"no samples at ES 2.0", kGfxLevelES2, {kEXT}, true, 0, 1, false, false, false, 1},
        {"no samples by the IMG limit at ES 3.0", kGfxLevelES3, {kIMG}, true, 0, 4, false, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so no value filled in for one driver is left over for the next.
        GraphicsCaps caps;
        FillSharedCapsGLES(Driver(c.level, c.extensions, c.entries, c.renderToTextureMax, c.blitMax), c.level,
                           c.clamped, 0, caps);
        EXPECT_EQ(c.autoResolve, caps.m_HasMultiSampleAutoResolve);
        EXPECT_EQ(c.multiSample, caps.m_HasMultiSample);
        EXPECT_EQ(c.maxSamples, caps.gles.m_MaxSamples);
    }
}

// Records the render-to-texture entries (forwarded to the plain attach and storage, which
// Mesa has), and counts the blits, copies and blit-resolved storage the device asks for.
struct RenderToTextureRecorder
{
    // What the device asked for. The sample count exists nowhere else, as the forwarded call has
    // no parameter for it.
    struct Attach
    {
        GLenum attachment, textureTarget;
        GLuint texture;
        GLsizei samples;
    };
    struct Storage
    {
        GLenum format;
        GLsizei samples;
    };
    // GL entry points are plain function pointers with no user data, so the replacements can reach
    // their records only through static state.
    static inline std::vector<Attach> s_Attaches;
    static inline std::vector<Storage> s_ImplicitStorage;
    static inline int s_BlitResolvedStorage = 0, s_Blits = 0, s_Copies = 0;
    // The entries that were in the table before Install, typed after its slots; the replacements
    // forward to them.
    static inline decltype(ApiGLES::glFramebufferTexture2D) s_Attach2D = nullptr;
    static inline decltype(ApiGLES::glRenderbufferStorage) s_Storage = nullptr;
    static inline decltype(ApiGLES::glRenderbufferStorageMultisample) s_StorageMultisample = nullptr;
    static inline decltype(ApiGLES::glBlitFramebuffer) s_Blit = nullptr;
    static inline decltype(ApiGLES::glCopyTexSubImage2D) s_Copy = nullptr;

    // The sample count is recorded and then dropped, so the texture is really attached with one
    // sample. The tests therefore check the count requested, not actual multisampling.
    static void GL_APIENTRY AttachMultisample(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture,
                                              GLint level, GLsizei samples)
    {
        s_Attaches.push_back({attachment, textureTarget, texture, samples});
        s_Attach2D(target, attachment, textureTarget, texture, level);
    }
    // Drops the samples just as AttachMultisample does. Both have to: a framebuffer whose
    // attachments differ in sample count is incomplete.
    static void GL_APIENTRY ImplicitStorage(GLenum target, GLsizei samples, GLenum format, GLsizei width,
                                            GLsizei height)
    {
        s_ImplicitStorage.push_back({format, samples});
        s_Storage(target, format, width, height);
    }
    // Unlike ImplicitStorage this passes the samples on, so the storage is really multisampled and
    // has to be resolved before it can be read.
    static void GL_APIENTRY BlitResolvedStorage(GLenum target, GLsizei samples, GLenum format, GLsizei width,
                                                GLsizei height)
    {
        ++s_BlitResolvedStorage;
        s_StorageMultisample(target, samples, format, width, height);
    }
    // Counts blits whoever causes them, a readback as well as an explicit resolve, so the tests
    // check the count at chosen moments.
    static void GL_APIENTRY Blit(GLint x0, GLint y0, GLint x1, GLint y1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                                 GLbitfield mask, GLenum filter)
    {
        ++s_Blits;
        s_Blit(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
    }
    static void GL_APIENTRY Copy(GLenum target, GLint level, GLint dx, GLint dy, GLint x, GLint y, GLsizei width,
                                 GLsizei height)
    {
        ++s_Copies;
        s_Copy(target, level, dx, dy, x, y, width, height);
    }

    // Into the slots that loaded; nothing recorded yet.
    static void Install(ApiGLES& api)
    {
        // Calls made while the device was starting are not counted, as the entries are replaced
        // only afterwards.
        s_Attaches.clear();
        s_ImplicitStorage.clear();
        s_BlitResolvedStorage = s_Blits = s_Copies = 0;
        // The current entries have to be saved before any slot is overwritten. For the same reason
        // the table must not have been through Install already: s_Blit would then be Blit itself,
        // which would call itself without end.
        s_Attach2D = api.glFramebufferTexture2D;
        s_Storage = api.glRenderbufferStorage;
        s_StorageMultisample = api.glRenderbufferStorageMultisample;
        s_Blit = api.glBlitFramebuffer;
        s_Copy = api.glCopyTexSubImage2D;
        // Mesa's own entries for these names do nothing: the plain ones stand in for them.
        if (api.glFramebufferTexture2DMultisample != nullptr)
            api.glFramebufferTexture2DMultisample = AttachMultisample;
        // An empty slot stays empty, so the recorder does not make an entry point appear that the
        // device could not load.
        if (api.glRenderbufferStorageMultisampleImplicit != nullptr)
            api.glRenderbufferStorageMultisampleImplicit = ImplicitStorage;
        // Same rule for the entries ES 2.0 does not have in its core.
        if (s_StorageMultisample != nullptr)
            api.glRenderbufferStorageMultisample = BlitResolvedStorage;
        if (s_Blit != nullptr)
            api.glBlitFramebuffer = Blit;
        // Needs no check: glCopyTexSubImage2D is part of core ES 2.0.
        api.glCopyTexSubImage2D = Copy;
    }
};

// The varying maps positions from -1..1 to 0..1, so corner (-1, -1) samples at (0, 0) and (1, 1)
// at (1, 1).
const char* const kSampleProgram = "#ifdef VERTEX\nattribute highp vec2 in_POSITION0;\nvarying highp vec2 uv;\n"
                                   "void main() { uv = in_POSITION0 * 0.5 + 0.5; "
                                   "gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                                   "#ifdef FRAGMENT\nuniform lowp sampler2D _MainTex;\nvarying highp vec2 uv;\n"
                                   "void main() { gl_FragColor = texture2D(_MainTex, uv); }\n#endif\n";

// Helpers to create, bind, paint and check kSize square targets. Surfaces, buffers and the shader
// program are members because they have to outlast the helper that made them; ReleaseDeviceObjects
// lets go of them.
class GLESMultisampleRenderToTextureTest : public GLESDriverOverrideFixture
{
protected:
    // The device at `level` with a kSize square default surface, the extensions in `added`
    // listed by the driver and `argument` (a switch, or null) on the command line; the
    // recorder in place.
    void Start(GfxDeviceLevelGL level, std::vector<std::string> added, const char* argument = nullptr)
    {
        GLESDriverOverrideFixture::Start(level, {}, {}, argument, std::move(added), kSize);
        // If the device did not start there is no table to install into.
        if (m_Device != nullptr)
            RenderToTextureRecorder::Install(m_Device->GetApi());
    }
    void ReleaseDeviceObjects() override
    {
        // Empty handles select the default surface, so none of the surfaces destroyed next is
        // still the bound target.
        Bind(RenderSurfaceHandle());
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        m_Surfaces.clear();
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        // Released here, while the device that made it still exists, and not left to the fixture's
        // destructor.
        m_Program.reset();
        m_Output.reset();
    }

    // An empty id asks for a surface without a texture. The samples are a request: the tests pass
    // 64 and expect the driver's limit back in the surface.
    RenderSurfaceHandle Color(TextureID id, int samples, SurfaceCreateFlags flags = 0)
    {
        RenderSurfaceHandle surface =
            m_Device->CreateRenderColorSurface(id, kSize, kSize, samples, 1, kTexDim2D, kRTFormatDefault, flags);
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function
        // returning void.
        EXPECT_NE(nullptr, surface.object);
        m_Surfaces.push_back(surface);
        return surface;
    }
    // Without an id the depth goes into a renderbuffer; with one it becomes a texture that
    // FindTexture can return.
    RenderSurfaceHandle Depth(int samples, TextureID id = TextureID())
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderDepthSurface(id, kSize, kSize, samples, 1, kTexDim2D,
                                                                         kDepthFormatMin24bits_Stencil, 0);
        EXPECT_NE(nullptr, surface.object);
        m_Surfaces.push_back(surface);
        return surface;
    }
    // Called with empty handles it returns to the default surface. The viewport is set after the
    // targets and covers the whole of them.
    void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle())
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        // An empty colour handle must not count as a target, so the count drops to 0 with it.
        setup.colorCount = color.object != nullptr ? 1 : 0;
        setup.depth = depth;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    }
    // The bound target in blue with a red rectangle at (4, 2) of 6 x 5.
    void Paint()
    {
        // Clears obey the scissor, so one left on would keep the blue from reaching the whole
        // target.
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        // Covers x 4 to 9 and y 2 to 6. A clear gives all samples of a pixel the same colour, so a
        // resolve yields pure red or blue with no blended edge. The rectangle is off centre, so a
        // flipped picture does not match either.
        m_Device->SetScissorRect(RectT<int>(4, 2, 6, 5));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->DisableScissor();
    }
    // Every pixel of the bound target, read back, is what Paint left.
    void ExpectPainted()
    {
        std::vector<Rgba> pixels(size_t(kSize) * kSize);
        // The image refers to the memory of `pixels`, with rows of 16 * 4 = 64 bytes, so the
        // readback lands where the loop looks.
        ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // The bounds are Paint's rectangle as half-open ranges: 4 + 6 = 10 and 2 + 5 = 7.
                // The two have to change together.
                const bool red = x >= 4 && x < 10 && y >= 2 && y < 7;
                ASSERT_EQ(red ? kRed : kBlue, pixels[size_t(y) * kSize + x]) << x << ", " << y;
            }
    }
    // The texture drawn over all of the bound target, texel for pixel.
    void DrawSampled(TextureID texture)
    {
        // A member and not a local, since the parameters and channel mask in it are used up to the
        // draw call.
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        GfxProgramBlob blob;
        const std::string text = kSampleProgram;
        blob.resize_initialized(text.size());
        std::memcpy(blob.data(), text.data(), text.size());
        // GLSL ES 1.00 runs in any context; the kind is the one the device's level accepts.
        const ShaderGpuProgramType kind =
            m_Device->GetLevel() == kGfxLevelES2 ? kShaderGpuProgramGLES : kShaderGpuProgramGLES3;
        m_Program.reset(m_Device->CreateGpuProgram(kind, blob, *m_Output));
        ASSERT_NE(nullptr, m_Program);
        GfxTextureSamplingParams sampling;
        sampling.filterMode = 0;
        sampling.wrapU = sampling.wrapV = 1;
        m_Device->SetTextureSamplingParams(texture, sampling);
        ShaderPropertySheet sheet;
        Tintwork::FastPropertyName name;
        // Has to match the sampler's name in kSampleProgram.
        name.Init("_MainTex");
        sheet.SetTextureWithNoAuxiliaryProperties(name, texture, kTexDim2D);
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, sheet, m_Values);
        // Four corners as a strip cover the whole target. Pixel 4 has its centre at 4.5 / 16,
        // which is also the centre of texel 4, so a picture of the same size comes through
        // unchanged.
        const float strip[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        VertexStreamSource stream;
        // A new buffer for each call, kept in m_Buffers until release.
        stream.buffer = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(strip), kGfxBufferTargetVertex, strip);
        stream.stride = 8;
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info),
                              ShaderChannelMask(m_Output->m_ShaderChannels));
    }
    // Asks GL itself, so the expected limits follow the machine's driver and are not fixed
    // numbers.
    GLint DriverMaxSamples()
    {
        GLint samples = 0;
        m_Device->GetApi().glGetIntegerv(GL_MAX_SAMPLES, &samples);
        return samples;
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<GfxBuffer*> m_Buffers;
    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    // Filled by SetTestShadersGLES and, like the program, kept after DrawSampled returns.
    dynamic_array<uint8_t> m_Values;
};

// Follows one surface through being drawn, read back, sampled and grabbed, at both levels. The
// blit counters are checked at the very end, so none of these steps may have resolved by a blit.
TEST_F(GLESMultisampleRenderToTextureTest, ARenderTextureTheDriverResolvesIsDrawnWithItsSamplesAndReadAsItIs)
{
    for (GfxDeviceLevelGL level : {kGfxLevelES3, kGfxLevelES2})
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(level));
        Start(level, {kEXT});
        const GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_TRUE(caps.m_HasMultiSampleAutoResolve);
        EXPECT_TRUE(caps.m_HasMultiSample);
        const GLint driverMax = DriverMaxSamples();
        // With a limit of 1 the clamping and sample checks below would show nothing.
        ASSERT_GT(driverMax, 1);
        EXPECT_EQ(driverMax, caps.gles.m_MaxSamples);

        // More samples than the driver has are clamped to its limit.
        const TextureID id = m_Device->CreateTextureID();
        RenderSurfaceHandle color = Color(id, 64);
        RenderSurfaceHandle depth = Depth(64);
        // The surface has to exist in GL already before its fields are worth checking.
        ASSERT_EQ(0u, color.object->flags & kSurfaceCreateNotCreated);
        EXPECT_EQ(driverMax, color.object->samples);
        EXPECT_EQ(driverMax, depth.object->samples);
        EXPECT_EQ(0u, static_cast<RenderSurfaceGLES*>(color.object)->buffer) << "a texture, not a renderbuffer";
        const TextureGLES* texture = m_Device->FindTexture(id);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(GLenum(GL_TEXTURE_2D), texture->target);
        // The depth renderbuffer is of the storage the driver resolves, to match the texture.
        ASSERT_EQ(1u, RenderToTextureRecorder::s_ImplicitStorage.size());
        EXPECT_EQ(GLenum(GL_DEPTH24_STENCIL8), RenderToTextureRecorder::s_ImplicitStorage[0].format);
        EXPECT_EQ(driverMax, RenderToTextureRecorder::s_ImplicitStorage[0].samples);

        Bind(color, depth);
        Paint();
        // One attach although two surfaces are bound: the depth is a renderbuffer and does not go
        // through the texture entry.
        ASSERT_EQ(1u, RenderToTextureRecorder::s_Attaches.size());
        const RenderToTextureRecorder::Attach attach = RenderToTextureRecorder::s_Attaches[0];
        EXPECT_EQ(GLenum(GL_COLOR_ATTACHMENT0), attach.attachment);
        EXPECT_EQ(GLenum(GL_TEXTURE_2D), attach.textureTarget);
        EXPECT_EQ(texture->texture, attach.texture);
        EXPECT_EQ(driverMax, attach.samples);
        ExpectPainted();

        // Sampled where it was drawn: the texture holds the resolved pixels.
        Bind(RenderSurfaceHandle());
        // Green appears nowhere in the painted picture, so any pixel the following draw misses
        // makes ExpectPainted fail.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        DrawSampled(id);
        ExpectPainted();
        // Grabbed as a sampled texture too.
        RenderSurfaceHandle grabbed = Color(m_Device->CreateTextureID(), 1);
        Bind(color, depth);
        m_Device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 0, 0, kSize, kSize);
        Bind(grabbed);
        ExpectPainted();

        EXPECT_EQ(0, RenderToTextureRecorder::s_BlitResolvedStorage);
        EXPECT_EQ(0, RenderToTextureRecorder::s_Blits) << "nothing is resolved by a blit";
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "render to texture", __FILE__, __LINE__));
    }
}

// One packed depth and stencil texture has to be attached at two points, each time with the sample
// count, next to the colour texture.
TEST_F(GLESMultisampleRenderToTextureTest, ADepthStencilTextureTheDriverResolvesIsAttachedWithItsSamplesTwice)
{
    Start(kGfxLevelES3, {kEXT});
    const TextureID colorID = m_Device->CreateTextureID(), depthID = m_Device->CreateTextureID();
    RenderSurfaceHandle color = Color(colorID, 4);
    RenderSurfaceHandle depth = Depth(4, depthID);
    ASSERT_NE(nullptr, m_Device->FindTexture(depthID));
    EXPECT_TRUE(RenderToTextureRecorder::s_ImplicitStorage.empty()) << "both are textures";
    // In place before Bind, so a complaint about an incomplete framebuffer during its setup is
    // caught.
    LogCapture log;
    Bind(color, depth);
    Paint();
    EXPECT_FALSE(log.Contains("incomplete"));
    // Two for the depth texture and one for the colour.
    ASSERT_EQ(3u, RenderToTextureRecorder::s_Attaches.size());
    std::vector<GLenum> attachments;
    for (const RenderToTextureRecorder::Attach& attach : RenderToTextureRecorder::s_Attaches)
    {
        attachments.push_back(attach.attachment);
        EXPECT_EQ(4, attach.samples);
    }
    // Compares the order as well: depth, stencil, then colour. The next check relies on it when it
    // takes entry 0 for the depth texture.
    EXPECT_EQ((std::vector<GLenum>{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, GL_COLOR_ATTACHMENT0}), attachments);
    EXPECT_EQ(m_Device->FindTexture(depthID)->texture, RenderToTextureRecorder::s_Attaches[0].texture);
    ExpectPainted();
    EXPECT_EQ(0, RenderToTextureRecorder::s_Blits);
}

// Wraps a GL texture that the test itself created. The surface has to draw into that very name,
// with the requested samples clamped and the driver doing the resolve.
TEST_F(GLESMultisampleRenderToTextureTest, AShellTextureWithSamplesIsDrawnWithTheDriversResolve)
{
    Start(kGfxLevelES3, {kEXT});
    const GLint driverMax = DriverMaxSamples();
    ApiGLES& gl = m_Device->GetApi();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // The texture was bound and unbound directly through GL, so the device has to forget the
    // bindings it remembers.
    m_Device->InvalidateState();
    // More samples than the driver has, as a shell might ask for.
    const RenderSurfaceDescGLES desc = {kSize, kSize, 1, 64, 0};
    const TextureID id = m_Device->CreateTextureID();
    RenderSurfaceBase* surface =
        gles::CreateUpdateRenderSurface(*m_Device, nullptr, true, kTexDim2D, id, name, 0, GL_RGBA8, 0, desc);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(driverMax, surface->samples);
    EXPECT_EQ(1, static_cast<RenderSurfaceGLES*>(surface)->implicitResolve);
    Bind(RenderSurfaceHandle(surface));
    Paint();
    ASSERT_EQ(1u, RenderToTextureRecorder::s_Attaches.size());
    EXPECT_EQ(name, RenderToTextureRecorder::s_Attaches[0].texture);
    EXPECT_EQ(driverMax, RenderToTextureRecorder::s_Attaches[0].samples);
    ExpectPainted();
    EXPECT_EQ(0, RenderToTextureRecorder::s_Blits);
    // This surface is not in m_Surfaces, so the test takes it down itself. It is unbound first,
    // then its id, the surface and its memory go, and the GL texture last, as the test still owns
    // that name.
    Bind(RenderSurfaceHandle());
    m_Device->DeleteTextureID(id, false);
    m_Device->DestroyRenderSurfacePlatform(surface);
    m_Device->DeallocRenderSurface(surface);
    gl.glDeleteTextures(1, &name);
}

// Samples without a texture id live in a renderbuffer, so an explicit resolve is needed even where
// the driver resolves on its own. How it is done depends on the level.
TEST_F(GLESMultisampleRenderToTextureTest, ARenderbufferTheDriverResolvesIsCopiedIntoItsResolveTexture)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        // Exactly one of the two is expected to be 1, so a resolve done twice or by both routes
        // fails too.
        int blits, copies; // ES 2.0 here has no blit: the read framebuffer is copied
    };
    for (const Case& c : {Case{kGfxLevelES3, 1, 0}, Case{kGfxLevelES2, 0, 1}})
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(c.level));
        Start(c.level, {kEXT});
        // A render texture without a texture id for its samples, resolved into one with an id.
        RenderSurfaceHandle msaa = Color(TextureID(), 4);
        const TextureID resolvedID = m_Device->CreateTextureID();
        RenderSurfaceHandle resolved = Color(resolvedID, 1);
        // Only the four-sample surface asks for this storage; the one with an id and one sample is
        // a plain texture.
        ASSERT_EQ(1u, RenderToTextureRecorder::s_ImplicitStorage.size());
        EXPECT_EQ(GLenum(GL_RGBA8), RenderToTextureRecorder::s_ImplicitStorage[0].format);
        EXPECT_EQ(4, RenderToTextureRecorder::s_ImplicitStorage[0].samples);

        Bind(msaa);
        Paint();
        // Made after painting, so it holds only what the resolve reports.
        LogCapture log;
        m_Device->ResolveColorSurface(msaa, resolved);
        EXPECT_FALSE(log.Contains("RenderTexture"));
        // Checked before ExpectPainted, so the readback cannot add to the counts.
        EXPECT_EQ(c.blits, RenderToTextureRecorder::s_Blits);
        EXPECT_EQ(c.copies, RenderToTextureRecorder::s_Copies);
        Bind(resolved);
        ExpectPainted();
        EXPECT_EQ(0, RenderToTextureRecorder::s_BlitResolvedStorage);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "resolve", __FILE__, __LINE__));
    }
}

// The extension is missing in one case and listed but held back by a switch in the other. Both
// must end the same way, with multisampling still reported but no driver resolve.
TEST_F(GLESMultisampleRenderToTextureTest, WithoutDriverResolvesSamplesLiveInRenderbuffersResolvedByABlit)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> added;
        const char* argument;
    };
    const Case cases[] = {{"no extension", {}, nullptr}, {"held to the level", {kEXT}, "-force-clamped"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(kGfxLevelES3, c.added, c.argument);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_FALSE(caps.m_HasMultiSampleAutoResolve);
        EXPECT_TRUE(caps.m_HasMultiSample);
        const GLint driverMax = DriverMaxSamples();
        EXPECT_EQ(driverMax, caps.gles.m_MaxSamples);

        const TextureID id = m_Device->CreateTextureID();
        RenderSurfaceHandle color = Color(id, 64);
        RenderSurfaceHandle depth = Depth(4);
        EXPECT_EQ(driverMax, color.object->samples);
        EXPECT_NE(0u, static_cast<RenderSurfaceGLES*>(color.object)->buffer) << "the samples in a renderbuffer";
        // One for the colour and one for the depth.
        EXPECT_EQ(2, RenderToTextureRecorder::s_BlitResolvedStorage);
        Bind(color, depth);
        Paint();
        ExpectPainted();
        // glReadPixels cannot read a multisampled framebuffer, so the readback itself has to
        // resolve once.
        EXPECT_EQ(1, RenderToTextureRecorder::s_Blits) << "resolved to be read";
        EXPECT_TRUE(RenderToTextureRecorder::s_Attaches.empty());
        EXPECT_TRUE(RenderToTextureRecorder::s_ImplicitStorage.empty());
    }
}

// Asking for a multisampled texture rules out the driver's resolve even where the extension is
// listed. Where such textures do not exist, the surface falls back to a renderbuffer and has to
// give the same picture.
TEST_F(GLESMultisampleRenderToTextureTest, MultisampledTexturesKeepTheirSamplesAndAreResolvedByABlit)
{
    struct Case
    {
        const char* name;
        GfxDeviceLevelGL level;
        std::vector<std::string> added;
        bool multisampledTexture; // else refused with a warning, and drawn into a renderbuffer
        int samples;
    };
    // One sample still makes a multisampled texture, which is read through a resolve.
    const Case cases[] = {{"OpenGL ES 3.1", kGfxLevelES31, {}, true, 4},
                          {"OpenGL ES 3.1, one sample", kGfxLevelES31, {}, true, 1},
                          {"OpenGL ES 3.1 with driver resolves", kGfxLevelES31, {kEXT}, true, 4},
                          {"OpenGL ES 3.0", kGfxLevelES3, {}, false, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(c.level, c.added);
        const TextureID id = m_Device->CreateTextureID();
        // In place before the surface is made, because the refusal is reported at creation.
        LogCapture log;
        RenderSurfaceHandle color = Color(id, c.samples, kSurfaceMultisampledTexture);
        EXPECT_EQ(!c.multisampledTexture, log.Contains("multisampled textures are not supported"));
        const RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(color.object);
        // Expected of all rows, including the one that lists the extension.
        EXPECT_EQ(0, gl->implicitResolve);
        const TextureGLES* texture = m_Device->FindTexture(id);
        if (c.multisampledTexture)
        {
            EXPECT_EQ(0u, gl->buffer);
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE), texture->target);
        }
        else
            EXPECT_NE(0u, gl->buffer);
        Bind(color);
        Paint();
        EXPECT_TRUE(RenderToTextureRecorder::s_Attaches.empty());
        if (c.multisampledTexture)
        {
            // Asks GL what is really attached to the framebuffer Paint drew into, as the device's
            // own fields would not reveal a renderbuffer put there instead.
            GLint type = 0;
            m_Device->GetApi().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            EXPECT_EQ(GL_TEXTURE, type);
        }
        ExpectPainted();
        // Has to be checked here: the explicit resolve further down is free to blit again.
        EXPECT_EQ(1, RenderToTextureRecorder::s_Blits) << "resolved to be read";

        const TextureID resolvedID = m_Device->CreateTextureID();
        RenderSurfaceHandle resolved = Color(resolvedID, 1);
        // Drops the refusal warning of the ES 3.0 row, so the next check sees only messages from
        // the resolve.
        log.Clear();
        m_Device->ResolveColorSurface(color, resolved);
        EXPECT_FALSE(log.Contains("RenderTexture"));
        Bind(resolved);
        ExpectPainted();
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "multisampled texture", __FILE__, __LINE__));
    }
}
} // namespace gles_multisample_rtt_tests

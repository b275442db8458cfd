// The OpenGL ES 2.0 device on Mesa with the extension entry points the driver
// lists: which features they switch on, that a missing extension or a failed
// load switches the feature off, and that the features call the loaded entries.
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverOverrideFixture.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace gles_extension_entry_tests
{
class GLESExtensionEntryTest : public GLESDriverOverrideFixture
{
protected:
    // The device at `level` on an 8 x 8 surface (GLESDriverOverrideFixture::Start).
    void Start(GfxDeviceLevelGL level, std::vector<std::string> hidden = {}, std::vector<std::string> missing = {},
               const char* argument = nullptr, std::vector<std::string> added = {})
    {
        GLESDriverOverrideFixture::Start(level, std::move(hidden), std::move(missing), argument, std::move(added), 8);
    }
    void ReleaseDeviceObjects() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        m_Program.reset();
        m_Output.reset();
    }

    // A GLSL ES 1.00 program that draws each vertex's colour, set on the device; its vertex channels.
    ShaderChannelMask SetVertexColourProgram()
    {
        const std::string text = "#ifdef VERTEX\nattribute highp vec2 in_POSITION0;\nattribute lowp vec4 in_COLOR0;\n"
                                 "varying lowp vec4 colour;\n"
                                 "void main() { colour = in_COLOR0; gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n"
                                 "#endif\n#ifdef FRAGMENT\nvarying lowp vec4 colour;\n"
                                 "void main() { gl_FragColor = colour; }\n#endif\n";
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        GfxProgramBlob blob;
        blob.resize_initialized(text.size());
        std::memcpy(blob.data(), text.data(), text.size());
        // GLSL ES 1.00 runs in any context; the kind is the one the device's level accepts.
        const ShaderGpuProgramType kind =
            m_Device->GetLevel() == kGfxLevelES2 ? kShaderGpuProgramGLES : kShaderGpuProgramGLES3;
        m_Program.reset(m_Device->CreateGpuProgram(kind, blob, *m_Output));
        EXPECT_NE(nullptr, m_Program);
        if (m_Program == nullptr)
            return 0;
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, ShaderPropertySheet(), m_Values);
        return ShaderChannelMask(m_Output->m_ShaderChannels);
    }
    std::array<uint8_t, 4> Pixel(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }

    std::vector<GfxBuffer*> m_Buffers;
    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    dynamic_array<uint8_t> m_Values;
};

// Space-separated names as a list.
std::vector<std::string> Names(const char* text)
{
    std::vector<std::string> names;
    std::istringstream stream(text);
    for (std::string name; stream >> name;)
        names.push_back(name);
    return names;
}

TEST_F(GLESExtensionEntryTest, OpenGLES2GetsTheFeaturesOfTheExtensionsWhoseEntriesLoaded)
{
    struct Case
    {
        const char* name;
        const char* hidden;   // extensions left out of Mesa's list
        const char* missing;  // entry points that fail to load
        const char* argument; // a switch, or null
        bool vertexArrayEntries, mapRange, volume, drawBuffers, invalidate;
        int mrts;
        bool debugOutput; // labels and messages through the GL_KHR_debug entries
    };
    // llvmpipe lists GL_OES_vertex_array_object, GL_EXT_map_buffer_range, GL_OES_texture_3D,
    // GL_EXT_draw_buffers, GL_NV_draw_buffers with GL_NV_fbo_color_attachments and
    // GL_EXT_discard_framebuffer; not GL_NV_framebuffer_blit or GL_EXT_texture_storage.
    const Case cases[] = {
        {"as Mesa lists them", "", "", nullptr, true, true, true, true, true, 8, true},
        {"no map-range extension", "GL_EXT_map_buffer_range", "", nullptr, true, false, true, true, true, 8, true},
        {"flush fails to load", "", "glFlushMappedBufferRangeEXT", nullptr, true, false, true, true, true, 8, true},
        {"no 3D-texture extension", "GL_OES_texture_3D", "", nullptr, true, true, false, true, true, 8, true},
        {"3D sub-image fails to load", "", "glTexSubImage3DOES", nullptr, true, true, false, true, true, 8, true},
        {"NV draw buffers only", "GL_EXT_draw_buffers", "", nullptr, true, true, true, true, true, 8, true},
        {"no draw-buffers extension", "GL_EXT_draw_buffers GL_NV_draw_buffers", "", nullptr, true, true, true, false,
         true, 1, true},
        // The EXT extension is listed, so the NV name is not tried.
        {"EXT draw buffers fail to load", "", "glDrawBuffersEXT", nullptr, true, true, true, false, true, 1, true},
        // The entry loads, but the level counts draw buffers only with the NV attachment extension.
        {"no NV attachments", "GL_NV_fbo_color_attachments", "", nullptr, true, true, true, true, true, 1, true},
        {"no discard extension", "GL_EXT_discard_framebuffer", "", nullptr, true, true, true, true, false, 8, true},
        {"discard fails to load", "", "glDiscardFramebufferEXT", nullptr, true, true, true, true, false, 8, true},
        {"no vertex-array extension", "GL_OES_vertex_array_object", "", nullptr, false, true, true, true, true, 8,
         true},
        {"no KHR debug", "GL_KHR_debug", "", nullptr, true, true, true, true, true, 8, false},
        // Held to the level: mapped ranges and discards are extension features; 3D textures
        // and draw buffers are what the level itself takes from the driver.
        {"force-clamped", "", "", "-force-clamped", true, false, true, true, false, 8, true},
        {"no-extensions", "", "", "-no-extensions", false, false, false, false, false, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(kGfxLevelES2, Names(c.hidden), Names(c.missing), c.argument);
        const ApiGLES& api = m_Device->GetApi();
        const DriverCapsGLES& driver = api.GetCaps();
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(c.vertexArrayEntries, api.glBindVertexArray != nullptr && api.glGenVertexArrays != nullptr &&
                                            api.glDeleteVertexArrays != nullptr);
        EXPECT_FALSE(driver.hasVertexArrayObject) << "vertex arrays are used from OpenGL ES 3.1";
        EXPECT_EQ(c.mapRange, driver.hasMapBufferRange);
        EXPECT_EQ(c.volume, driver.hasVolumeTextures);
        EXPECT_EQ(c.volume, caps.m_Has3DTextures);
        EXPECT_FALSE(driver.hasTexture3D) << "no 2D arrays below OpenGL ES 3.0";
        EXPECT_FALSE(caps.m_Has3DRenderTextures);
        EXPECT_EQ(c.drawBuffers, api.glDrawBuffers != nullptr);
        EXPECT_EQ(c.mrts, caps.m_MaxMRTs);
        EXPECT_EQ(c.mrts == 8, (caps.m_ShaderCaps & kShaderCapsMRT8) != 0);
        EXPECT_EQ(c.invalidate, driver.hasInvalidateFramebuffer);
        EXPECT_EQ(c.debugOutput, driver.hasDebugOutput);
        // Without GL_NV_framebuffer_blit there is no blit, and so no multisampled renderbuffer.
        EXPECT_FALSE(driver.hasBlitFramebuffer);
        EXPECT_FALSE(caps.m_HasMultiSample);
        EXPECT_FALSE(driver.hasTextureStorage);
        EXPECT_FALSE(driver.hasMultisampledRenderToTexture);
        EXPECT_TRUE(CheckErrorGLES(&api, c.name, __FILE__, __LINE__)) << "detection queries only known limits";
    }
}

TEST_F(GLESExtensionEntryTest, HigherLevelsKeepTheirCoreEntriesWhateverTheExtensions)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        bool vertexArrays;
    };
    for (const Case& c : {Case{kGfxLevelES3, false}, Case{kGfxLevelES31, true}, Case{kGfxLevelES31AEP, true}})
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(c.level));
        Start(c.level, {"GL_OES_vertex_array_object", "GL_EXT_map_buffer_range", "GL_OES_texture_3D",
                        "GL_EXT_draw_buffers", "GL_EXT_discard_framebuffer"});
        const DriverCapsGLES& driver = m_Device->GetApi().GetCaps();
        EXPECT_EQ(c.vertexArrays, driver.hasVertexArrayObject);
        EXPECT_TRUE(driver.hasMapBufferRange);
        EXPECT_TRUE(driver.hasTexture3D);
        EXPECT_TRUE(driver.hasVolumeTextures);
        EXPECT_TRUE(driver.hasInvalidateFramebuffer);
        EXPECT_TRUE(driver.hasBlitFramebuffer);
        EXPECT_EQ(8, GetGraphicsCaps().m_MaxMRTs);
    }
}

// Counts the mapped ranges the device asks for, and maps them.
struct MapRecorder
{
    static void* GL_APIENTRY Map(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
    {
        ++s_Count;
        return s_Real(target, offset, length, access);
    }
    static inline void*(GL_APIENTRY* s_Real)(GLenum, GLintptr, GLsizeiptr, GLbitfield) = nullptr;
    static inline int s_Count = 0;
};

TEST_F(GLESExtensionEntryTest, APartialWriteAtOpenGLES2KeepsTheRestOfStorageInFlight)
{
    struct Case
    {
        const char* name;
        GfxBufferMode mode;
        bool mapsTheWrite;
    };
    // Dynamic buffers map the written range; immutable ones go through a CPU copy. Either way
    // the bytes kept from the old storage are copied through a mapped read: OpenGL ES 2.0 has
    // no buffer copies.
    const Case cases[] = {{"dynamic", kGfxBufferModeDynamic, true}, {"immutable", kGfxBufferModeImmutable, false}};
    Start(kGfxLevelES2);
    ApiGLES& api = m_Device->GetApi();
    ASSERT_EQ(nullptr, api.glCopyBufferSubData);
    MapRecorder::s_Real = api.glMapBufferRange;
    api.glMapBufferRange = &MapRecorder::Map;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float initial[] = {1, 2, 3, 4, 5, 6};
        GfxBuffer* buffer =
            CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(initial), kGfxBufferTargetVertex, initial, c.mode);
        const uint32_t original = static_cast<BufferGLES*>(buffer)->GetName();
        static_cast<BufferGLES*>(buffer)->RecordRender(m_Device->GetBufferPool());
        MapRecorder::s_Count = 0;
        float* written = static_cast<float*>(m_Device->BeginBufferWrite(buffer, 8, 8));
        ASSERT_NE(nullptr, written);
        EXPECT_EQ(c.mapsTheWrite ? 3 : 0, MapRecorder::s_Count) << "two kept ranges read, one written";
        written[0] = 30;
        written[1] = 40;
        m_Device->EndBufferWrite(buffer, 8);
        EXPECT_NE(original, static_cast<BufferGLES*>(buffer)->GetName()) << "the GPU still reads the old storage";
        EXPECT_LE(2, MapRecorder::s_Count);
        std::vector<float> contents(6, -1.0f);
        m_Device->GetComputeBufferData(buffer, contents.data(), sizeof(initial), 0);
        EXPECT_EQ((std::vector<float>{1, 2, 30, 40, 5, 6}), contents);
        EXPECT_TRUE(CheckErrorGLES(&api, c.name, __FILE__, __LINE__));
    }
    api.glMapBufferRange = MapRecorder::s_Real;
}

TEST_F(GLESExtensionEntryTest, WithoutMappedRangesAtOpenGLES2TheLostBytesOfAPartialWriteAreReported)
{
    Start(kGfxLevelES2, {"GL_EXT_map_buffer_range"});
    const float initial[] = {1, 2, 3, 4};
    GfxBuffer* buffer = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(initial), kGfxBufferTargetVertex, initial,
                                             kGfxBufferModeDynamic);
    LogCapture log;
    for (int write = 0; write < 2; ++write)
    {
        static_cast<BufferGLES*>(buffer)->RecordRender(m_Device->GetBufferPool());
        float* written = static_cast<float*>(m_Device->BeginBufferWrite(buffer, 4, 4));
        ASSERT_NE(nullptr, written);
        *written = 20;
        m_Device->EndBufferWrite(buffer, 4);
    }
    // Reported, once for the process; nothing reaches an empty entry.
    EXPECT_GE(1u, log.Count());
    if (log.Count() == 1)
    {
        EXPECT_TRUE(log.Contains("buffer contents cannot be copied"));
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "partial write", __FILE__, __LINE__));
}

TEST_F(GLESExtensionEntryTest, VolumeTexturesAtOpenGLES2UploadThroughTheOESEntriesOrAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> missing;
        bool uploaded;
    };
    const Case cases[] = {{"entries loaded", {}, true}, {"glTexImage3DOES fails to load", {"glTexImage3DOES"}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(kGfxLevelES2, {}, c.missing);
        ApiGLES& api = m_Device->GetApi();
        // Two layers of 2 x 2: red, green, blue, white, then their inverses.
        const uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        std::vector<uint8_t> rgba;
        for (int layer = 0; layer < 2; ++layer)
            for (const auto& rgb : kColours)
            {
                for (uint8_t v : rgb)
                    rgba.push_back(layer == 0 ? v : uint8_t(255 - v));
                rgba.push_back(255);
            }
        const TextureID texture = m_Device->CreateTextureID();
        LogCapture log;
        m_Device->UploadTexture3D(texture, rgba.data(), int(rgba.size()), 2, 2, 2, kFormatR8G8B8A8_UNorm, 1, 0);
        EXPECT_TRUE(CheckErrorGLES(&api, c.name, __FILE__, __LINE__)) << "no call through an empty entry";
        EXPECT_EQ(!c.uploaded, log.Contains("refused"));
        const TextureGLES* record = m_Device->FindTexture(texture);
        if (c.uploaded)
        {
            ASSERT_NE(nullptr, record);
            // The read-back attaches a layer, which only the test may do at this level.
            api.glFramebufferTextureLayer = reinterpret_cast<decltype(api.glFramebufferTextureLayer)>(
                EAGLGetProcAddress("glFramebufferTextureLayer"));
            for (int layer = 0; layer < 2; ++layer)
            {
                const std::vector<std::array<uint8_t, 4>> read =
                    ReadTexelsGLES(*m_Device, record->texture, GL_TEXTURE_3D, 0, layer, 2, 2);
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(0, std::memcmp(read[i].data(), &rgba[size_t(layer * 4 + i) * 4], 4))
                        << "layer " << layer << " texel " << i;
            }
            api.glFramebufferTextureLayer = nullptr;
            // The third coordinate's wrap mode reaches the texture too.
            GfxTextureSamplingParams params;
            params.dimension = kTexDim3D;
            params.wrapW = 1; // clamp
            m_Device->SetTextureSamplingParams(texture, params);
            GLint wrap = 0;
            api.glBindTexture(GL_TEXTURE_3D, record->texture);
            api.glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrap);
            api.glBindTexture(GL_TEXTURE_3D, 0);
            m_Device->InvalidateState();
            EXPECT_EQ(GL_CLAMP_TO_EDGE, wrap);
            EXPECT_TRUE(CheckErrorGLES(&api, "wrap", __FILE__, __LINE__));
        }
        m_Device->DeleteTexture(texture);
    }
}
} // namespace gles_extension_entry_tests

namespace gles_extension_entry_tests
{
// Counts the draw-buffer lists the device sets, and sets them.
struct DrawBuffersRecorder
{
    static void GL_APIENTRY Set(GLsizei count, const GLenum* buffers)
    {
        s_LastCount = count;
        s_Real(count, buffers);
    }
    static inline void(GL_APIENTRY* s_Real)(GLsizei, const GLenum*) = nullptr;
    static inline GLsizei s_LastCount = 0;
};

TEST_F(GLESExtensionEntryTest, TwoColourTargetsAtOpenGLES2AreClearedAndDiscardedThroughTheExtensionEntries)
{
    Start(kGfxLevelES2);
    ApiGLES& api = m_Device->GetApi();
    ASSERT_NE(nullptr, api.glDrawBuffers);
    DrawBuffersRecorder::s_Real = api.glDrawBuffers;
    api.glDrawBuffers = &DrawBuffersRecorder::Set;
    auto target = [&]() {
        return m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault,
                                                  0);
    };
    RenderSurfaceHandle first = target(), second = target();
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    GfxRenderTargetSetup both;
    both.color[0] = first;
    both.color[1] = second;
    both.colorCount = 2;
    m_Device->SetRenderTargets(both);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(2, DrawBuffersRecorder::s_LastCount);
    for (RenderSurfaceHandle surface : {first, second})
    {
        const TextureGLES* record = m_Device->FindTexture(surface.object->textureID);
        ASSERT_NE(nullptr, record);
        const std::vector<std::array<uint8_t, 4>> texels =
            ReadTexelsGLES(*m_Device, record->texture, GL_TEXTURE_2D, 0, 0, 4, 4);
        for (const std::array<uint8_t, 4>& texel : texels)
            ASSERT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), texel) << "both draw buffers are written";
    }
    // A load nobody needs is discarded (GL_EXT_discard_framebuffer behind the invalidation),
    // which takes no colour attachment but the first: the second target's is left out.
    GfxRenderTargetSetup one = both;
    one.colorCount = 1;
    m_Device->SetRenderTargets(one); // another setup between: an equal one would be dropped
    m_Device->Prepare();
    GfxRenderTargetSetup discard = both;
    discard.colorLoadAction[0] = discard.colorLoadAction[1] = kGfxRTLoadActionDontCare;
    const uint64_t before = m_Device->GetInvalidatedAttachmentCount();
    m_Device->SetRenderTargets(discard);
    m_Device->Prepare(); // bound, as the next draw would bind it
    EXPECT_EQ(2u, m_Device->GetInvalidatedAttachmentCount() - before);
    EXPECT_TRUE(CheckErrorGLES(&api, "two targets", __FILE__, __LINE__));
    api.glDrawBuffers = DrawBuffersRecorder::s_Real;
    m_Device->DestroyRenderSurface(first);
    m_Device->DestroyRenderSurface(second);
}
} // namespace gles_extension_entry_tests

namespace gles_extension_entry_tests
{
TEST_F(GLESExtensionEntryTest, DynamicChunksAtOpenGLES2AreWrittenThroughMappedRangesWhereTheyLoaded)
{
    struct Case
    {
        const char* name;
        const char* hidden;
        bool mapped;
    };
    const Case cases[] = {{"mapped ranges", "", true}, {"no mapped ranges", "GL_EXT_map_buffer_range", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(kGfxLevelES2, Names(c.hidden));
        ApiGLES& api = m_Device->GetApi();
        ASSERT_EQ(c.mapped, api.GetCaps().hasMapBufferRange);
        MapRecorder::s_Count = 0;
        if (c.mapped)
        {
            MapRecorder::s_Real = api.glMapBufferRange;
            api.glMapBufferRange = &MapRecorder::Map;
        }
        m_Device->SetViewport(RectT<int>(0, 0, 8, 8));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const ShaderChannelMask channels = SetVertexColourProgram();
        DrawCornerChunksGLES(*m_Device, channels);
        EXPECT_TRUE(CheckErrorGLES(&api, c.name, __FILE__, __LINE__));
        EXPECT_EQ(c.mapped, MapRecorder::s_Count > 0);
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(1, 1));
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(6, 6));
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(6, 1));
        m_Device->GetDynamicVBO().SwapBuffers(DynamicVBO::NextFrame());
        if (c.mapped)
            api.glMapBufferRange = MapRecorder::s_Real;
    }
}
} // namespace gles_extension_entry_tests

namespace gles_extension_entry_tests
{
TEST_F(GLESExtensionEntryTest, MultisampledTargetsAtOpenGLES2NeedTheNVMultisampleAndBlitExtensions)
{
    struct Case
    {
        const char* name;
        const char* added;
        const char* argument;
        bool renderbufferEntry, multisample;
    };
    // Mesa lists neither NV extension at this level. Its entry points are there all the same,
    // as stubs that do nothing: loaded without the extension, the device would take them for
    // multisampled storage. Added to the list, the extensions stand for a driver that has them
    // (whose storage Mesa's stubs do not give: only the detection is checked).
    const Case cases[] = {
        {"as Mesa lists them", "", nullptr, false, false},
        {"NV multisample and blit", "GL_NV_framebuffer_multisample GL_NV_framebuffer_blit", nullptr, true, true},
        {"multisample without the blit", "GL_NV_framebuffer_multisample", nullptr, true, false},
        {"held to the level", "GL_NV_framebuffer_multisample GL_NV_framebuffer_blit", "-force-clamped", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(kGfxLevelES2, {}, {}, c.argument, Names(c.added));
        const ApiGLES& api = m_Device->GetApi();
        EXPECT_EQ(c.renderbufferEntry, api.glRenderbufferStorageMultisample != nullptr);
        EXPECT_EQ(c.multisample, api.GetCaps().hasBlitFramebuffer);
        EXPECT_EQ(c.multisample, api.GetCaps().maxSamples > 1);
        EXPECT_EQ(c.multisample, GetGraphicsCaps().m_HasMultiSample);
        EXPECT_TRUE(CheckErrorGLES(&api, c.name, __FILE__, __LINE__));
    }
}
} // namespace gles_extension_entry_tests

namespace gles_extension_entry_tests
{
TEST_F(GLESExtensionEntryTest, ImmutableStorageAtOpenGLES2NeedsTheExtensionAndItsEntries)
{
    struct Case
    {
        const char* name;
        const char* added;
        const char* missing;
        const char* argument;
        bool storage, storage3D;
    };
    // Mesa does not list GL_EXT_texture_storage; added, it stands for a driver that does (the
    // detection only: Mesa's entries behind it are stubs). Its levels need no
    // GL_APPLE_texture_max_level here, the driver being OpenGL ES 3.
    const Case cases[] = {
        {"as Mesa lists them", "", "", nullptr, false, false},
        {"with the extension", "GL_EXT_texture_storage", "", nullptr, true, true},
        {"3D form missing", "GL_EXT_texture_storage", "glTexStorage3DEXT", nullptr, true, false},
        {"2D form missing", "GL_EXT_texture_storage", "glTexStorage2DEXT", nullptr, false, true},
        {"held to the level", "GL_EXT_texture_storage", "", "-force-clamped", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(kGfxLevelES2, {}, Names(c.missing), c.argument, Names(c.added));
        const ApiGLES& api = m_Device->GetApi();
        EXPECT_EQ(c.storage, api.GetCaps().hasTextureStorage);
        // Volume uploads take storage only where its 3D form loaded.
        EXPECT_EQ(c.storage3D, api.glTexStorage3D != nullptr);
    }
}
} // namespace gles_extension_entry_tests

namespace gles_extension_entry_tests
{
// Records the component type of every attribute the device sets up, and sets it up.
struct AttributeRecorder
{
    static void GL_APIENTRY Set(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer)
    {
        s_Types.push_back(type);
        s_Real(index, size, type, normalized, stride, pointer);
    }
    static inline void(GL_APIENTRY* s_Real)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) = nullptr;
    static inline std::vector<GLenum> s_Types;
};

TEST_F(GLESExtensionEntryTest, HalfFloatVerticesAtOpenGLES2UseTheExtensionsType)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        GLenum halfType;
    };
    for (const Case& c : {Case{kGfxLevelES2, 0x8D61 /* GL_HALF_FLOAT_OES */}, Case{kGfxLevelES3, GL_HALF_FLOAT}})
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(c.level));
        Start(c.level);
        ApiGLES& api = m_Device->GetApi();
        ASSERT_EQ(15, GetGraphicsCaps().m_VertexFormatDimensions[kVertexFormatFloat16]);
        m_Device->SetViewport(RectT<int>(0, 0, 8, 8));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const ShaderChannelMask channels = SetVertexColourProgram();
        AttributeRecorder::s_Real = api.glVertexAttribPointer;
        AttributeRecorder::s_Types.clear();
        api.glVertexAttribPointer = &AttributeRecorder::Set;
        // A green triangle over the whole target; positions -1 and 3 as half floats.
        struct VertexHC
        {
            uint16_t x, y;
            uint8_t rgba[4];
        };
        const VertexHC vertices[3] = {
            {0xBC00, 0xBC00, {0, 255, 0, 255}}, {0x4200, 0xBC00, {0, 255, 0, 255}}, {0xBC00, 0x4200, {0, 255, 0, 255}}};
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat16, 2};
        info.channels[kShaderChannelColor] = {0, 4, kVertexFormatColor, 4};
        GfxBuffer* buffer =
            CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(vertices), kGfxBufferTargetVertex, vertices);
        VertexStreamSource stream;
        stream.buffer = buffer;
        stream.stride = sizeof(VertexHC);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(info), channels);
        api.glVertexAttribPointer = AttributeRecorder::s_Real;
        EXPECT_TRUE(CheckErrorGLES(&api, "half floats", __FILE__, __LINE__));
        EXPECT_NE(AttributeRecorder::s_Types.end(),
                  std::find(AttributeRecorder::s_Types.begin(), AttributeRecorder::s_Types.end(), c.halfType));
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(4, 4));
    }
}
} // namespace gles_extension_entry_tests

// Partial buffer writes on an OpenGL ES 2.0 device that can neither copy buffers
// on the GPU nor map them (Mesa with GL_EXT_map_buffer_range hidden): a write into
// storage the GPU still reads moves to new storage, and the bytes it does not
// replace must come along from the buffer's CPU copy.
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverOverrideFixture.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gles_kept_buffer_bytes_tests
{
// Writes part of a vertex buffer between BeginBufferWrite and EndBufferWrite, then compares the
// bytes GL holds with what they should be. WriteInFlight marks the buffer as read by a render
// first, so the write has to switch to another GL buffer name; ReadStorage then fetches the
// contents of whichever name is current. Further tests cover a write that stays in place, which
// devices keep a CPU copy, and a draw from partly rewritten storage. Start has to run before any
// buffer is made, and the buffers collected in m_Buffers are deleted by ReleaseDeviceObjects.
class GLESKeptBufferBytesTest : public GLESDriverOverrideFixture
{
protected:
    // Hides the fixture's longer Start, which is why the call inside is qualified.
    void Start(GfxDeviceLevelGL level, std::vector<std::string> hiddenExtensions)
    {
        // The 8 is the side of the default surface, matching the 8 x 8 viewport of the draw test.
        GLESDriverOverrideFixture::Start(level, std::move(hiddenExtensions), {}, nullptr, {}, 8);
    }
    // Clearing the list after the deletes leaves nothing for a later call to delete a second time.
    void ReleaseDeviceObjects() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
    }

    // The storage's bytes as GL holds them, read through the driver's own map entry
    // (which the device was told is absent).
    std::vector<float> ReadStorage(GfxBuffer* buffer, size_t count)
    {
        using MapFunc = void*(GL_APIENTRY*)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
        using UnmapFunc = GLboolean(GL_APIENTRY*)(GLenum);
        const auto map = reinterpret_cast<MapFunc>(EAGLGetProcAddress("glMapBufferRangeEXT"));
        const auto unmap = reinterpret_cast<UnmapFunc>(EAGLGetProcAddress("glUnmapBufferOES"));
        // No expected contents here include -1, so a read that fails shows up as a mismatch
        // instead of passing by chance.
        std::vector<float> contents(count, -1.0f);
        if (map == nullptr || unmap == nullptr)
        {
            ADD_FAILURE() << "the driver has no map entry to read with";
            return contents;
        }
        const ApiGLES& api = m_Device->GetApi();
        api.glBindBuffer(GL_ARRAY_BUFFER, static_cast<BufferGLES*>(buffer)->GetName());
        // The pointer is valid only until the unmap, so the floats are copied out in between. If
        // mapping fails, the -1 fill is returned.
        if (const void* mapped = map(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(float)), GL_MAP_READ_BIT))
        {
            std::memcpy(contents.data(), mapped, count * sizeof(float));
            unmap(GL_ARRAY_BUFFER);
        }
        // These binds went straight to GL without the device's knowledge. InvalidateState follows
        // so that the device does not rely on a remembered binding that no longer holds.
        api.glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_Device->InvalidateState();
        return contents;
    }

    // Writes `values` at element `first` of the buffer while a draw of this frame reads it.
    void WriteInFlight(GfxBuffer* buffer, size_t first, const std::vector<float>& values)
    {
        // No draw is issued. Recording a render use is enough for BeginBufferWrite to treat the
        // current storage as still being read.
        static_cast<BufferGLES*>(buffer)->RecordRender(m_Device->GetBufferPool());
        // Offset and size are in bytes, and the returned pointer is to the start of the written
        // range, not of the buffer. With first = 2 and two values, the range is 8 bytes at offset
        // 8.
        float* written = static_cast<float*>(
            m_Device->BeginBufferWrite(buffer, first * sizeof(float), values.size() * sizeof(float)));
        // A failed ASSERT returns from this helper only; the calling test carries on with its own
        // checks.
        ASSERT_NE(nullptr, written);
        std::memcpy(written, values.data(), values.size() * sizeof(float));
        m_Device->EndBufferWrite(buffer, values.size() * sizeof(float));
    }

    // Handed to CreateTestBufferGLES whenever a buffer is made, so a test does not delete its
    // buffers itself.
    std::vector<GfxBuffer*> m_Buffers;
};

// One device serves the whole table, with a new buffer for each case. Every write has to change
// the GL name, and the contents are compared once, after the last write.
TEST_F(GLESKeptBufferBytesTest, PartialWritesInFlightKeepTheBytesTheyDoNotReplace)
{
    struct Write
    {
        // Counted in floats; WriteInFlight turns it into bytes.
        size_t first;
        std::vector<float> values;
    };
    struct Case
    {
        const char* name;
        GfxBufferMode mode;
        bool updateFirst; // the whole contents replaced by UpdateBuffer before the writes
        std::vector<Write> writes;
        std::vector<float> expected;
    };
    // In "dynamic, middle", {2, {30, 40}} replaces bytes 8 to 15 of 24, so 1, 2, 5 and 6 have to
    // be carried over. With two writes, the second moves the storage again and must bring along
    // the 20 of the first, so the CPU copy has to follow partial writes too. After a whole update
    // the kept values are the sevens, not the initial data.
    const Case cases[] = {
        {"dynamic, middle", kGfxBufferModeDynamic, false, {{2, {30, 40}}}, {1, 2, 30, 40, 5, 6}},
        {"dynamic, start", kGfxBufferModeDynamic, false, {{0, {10}}}, {10, 2, 3, 4, 5, 6}},
        {"dynamic, end", kGfxBufferModeDynamic, false, {{5, {60}}}, {1, 2, 3, 4, 5, 60}},
        {"dynamic, two frames of writes",
         kGfxBufferModeDynamic,
         false,
         {{1, {20}}, {4, {50, 60}}},
         {1, 20, 3, 4, 50, 60}},
        {"dynamic, after a whole update", kGfxBufferModeDynamic, true, {{3, {40}}}, {7, 7, 7, 40, 7, 7}},
        {"stream out, middle", kGfxBufferModeStreamOut, false, {{1, {20, 30}}}, {1, 20, 30, 4, 5, 6}},
    };
    Start(kGfxLevelES2, {"GL_EXT_map_buffer_range"});
    // Both ways of keeping the bytes without a CPU copy have to be absent. Otherwise the cases
    // could pass without using the copy at all.
    ASSERT_FALSE(m_Device->GetApi().GetCaps().hasMapBufferRange);
    ASSERT_FALSE(DataBufferGLES::CanCopy(m_Device->GetApi()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float initial[] = {1, 2, 3, 4, 5, 6};
        // Made anew for each case and before the buffer, so a message from creation counts as
        // well.
        LogCapture log;
        GfxBuffer* buffer =
            CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(initial), kGfxBufferTargetVertex, initial, c.mode);
        ASSERT_NE(nullptr, buffer);
        if (c.updateFirst)
        {
            const float sevens[] = {7, 7, 7, 7, 7, 7};
            m_Device->UpdateBuffer(buffer, sevens, 0);
        }
        for (const Write& write : c.writes)
        {
            // Taken again before each write, because the write before it has already changed the
            // name.
            const uint32_t before = static_cast<BufferGLES*>(buffer)->GetName();
            WriteInFlight(buffer, write.first, write.values);
            EXPECT_NE(before, static_cast<BufferGLES*>(buffer)->GetName()) << "the GPU still reads the old storage";
        }
        EXPECT_EQ(c.expected, ReadStorage(buffer, 6));
        EXPECT_EQ(0u, log.Count()) << "nothing is lost, so nothing is reported: "
                                   << (log.Count() != 0 ? log.Get()[0].text : std::string());
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
    }
}

// The same kind of write as in WriteInFlight but without RecordRender. Nothing reads the storage,
// so the name must stay and only element 2, at byte 8, changes.
TEST_F(GLESKeptBufferBytesTest, AWriteIntoStorageNotInFlightStaysInPlace)
{
    Start(kGfxLevelES2, {"GL_EXT_map_buffer_range"});
    const float initial[] = {1, 2, 3, 4};
    GfxBuffer* buffer = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(initial), kGfxBufferTargetVertex, initial,
                                             kGfxBufferModeDynamic);
    const uint32_t name = static_cast<BufferGLES*>(buffer)->GetName();
    float* written = static_cast<float*>(m_Device->BeginBufferWrite(buffer, 2 * sizeof(float), sizeof(float)));
    ASSERT_NE(nullptr, written);
    *written = 30;
    m_Device->EndBufferWrite(buffer, sizeof(float));
    EXPECT_EQ(name, static_cast<BufferGLES*>(buffer)->GetName());
    // The extra parentheses are needed: the preprocessor would split the braced list at its commas
    // into further macro arguments.
    EXPECT_EQ((std::vector<float>{1, 2, 30, 4}), ReadStorage(buffer, 4));
}

TEST_F(GLESKeptBufferBytesTest, DevicesThatCanCopyKeepNoWholeCopy)
{
    struct Case
    {
        const char* name;
        GfxDeviceLevelGL level;
        std::vector<std::string> hidden;
        GfxBufferMode mode;
        // Whether the CPU copy is still there once the buffer has been created with its initial
        // data.
        bool keeps;
    };
    const Case cases[] = {
        {"ES 2.0 without mapped ranges, dynamic",
         kGfxLevelES2,
         {"GL_EXT_map_buffer_range"},
         kGfxBufferModeDynamic,
         true},
        // Written once: the CPU copy goes with the write.
        {"ES 2.0 without mapped ranges, immutable",
         kGfxLevelES2,
         {"GL_EXT_map_buffer_range"},
         kGfxBufferModeImmutable,
         false},
        {"ES 2.0 with mapped ranges", kGfxLevelES2, {}, kGfxBufferModeDynamic, false},
        {"ES 3.0", kGfxLevelES3, {}, kGfxBufferModeDynamic, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Level and hidden extensions differ from case to case, so the device is started again for
        // each one.
        Start(c.level, c.hidden);
        const float initial[] = {1, 2, 3, 4};
        GfxBuffer* buffer =
            CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(initial), kGfxBufferTargetVertex, initial, c.mode);
        const BufferGLES* gl = static_cast<const BufferGLES*>(buffer);
        EXPECT_EQ(c.keeps, gl->m_ShadowHoldsContents);
        // Where the copy is kept it covers the whole buffer, 4 floats or 16 bytes; elsewhere it
        // has to be empty, not just unused.
        EXPECT_EQ(c.keeps ? sizeof(initial) : 0u, gl->m_ShadowData.size());
    }
}

TEST_F(GLESKeptBufferBytesTest, ADrawAfterAPartialWriteInFlightStillHasTheKeptVertices)
{
    Start(kGfxLevelES2, {"GL_EXT_map_buffer_range"});
    // GLSL ES 1.00: each vertex's colour.
    const std::string text = "#ifdef VERTEX\nattribute highp vec2 in_POSITION0;\nattribute lowp vec4 in_COLOR0;\n"
                             "varying lowp vec4 colour;\n"
                             "void main() { colour = in_COLOR0; gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n"
                             "#endif\n#ifdef FRAGMENT\nvarying lowp vec4 colour;\n"
                             "void main() { gl_FragColor = colour; }\n#endif\n";
    GfxProgramBlob blob;
    // The blob takes the characters without a terminating zero.
    blob.resize_initialized(text.size());
    std::memcpy(blob.data(), text.data(), text.size());
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> program(m_Device->CreateGpuProgram(kShaderGpuProgramGLES, blob, output));
    ASSERT_NE(nullptr, program);
    dynamic_array<uint8_t> values;
    SetTestShadersGLES(*m_Device, program.get(), output.m_Params, ShaderPropertySheet(), values);

    // 12 bytes with the colour at offset 8. The channel offsets below and the stream stride depend
    // on this layout.
    struct VertexPC
    {
        float x, y;
        uint8_t rgba[4];
    };
    // A red triangle over the lower left corner, a green one over the upper right.
    const VertexPC vertices[6] = {{-1, -1, {255, 0, 0, 255}}, {0, -1, {255, 0, 0, 255}}, {-1, 0, {255, 0, 0, 255}},
                                  {1, 1, {0, 255, 0, 255}},   {0, 1, {0, 255, 0, 255}},  {1, 0, {0, 255, 0, 255}}};
    GfxBuffer* buffer = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(vertices), kGfxBufferTargetVertex, vertices,
                                             kGfxBufferModeDynamic);
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
    info.channels[kShaderChannelColor] = {0, 8, kVertexFormatColor, 4};
    VertexDeclaration* layout = m_Device->GetVertexDeclaration(info);
    // Takes the same GfxBuffer for both draws, so the second one uses whatever storage the write
    // left behind it.
    auto draw = [&]()
    {
        m_Device->SetViewport(RectT<int>(0, 0, 8, 8));
        // Without this clear, red pixels left by the first draw could pass for a kept triangle in
        // the second.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        VertexStreamSource stream;
        stream.buffer = buffer;
        stream.stride = sizeof(VertexPC);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, layout, ShaderChannelMask(output.m_ShaderChannels));
    };
    draw();
    // Pixel (1, 1) has its centre at -0.625 on both axes (1.5 / 8 * 2 - 1), inside the red
    // triangle, whose long edge is x + y = -1. Pixel (6, 6) mirrors it at 0.625 inside the other
    // one.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ScreenPixelGLES(*m_Device, 1, 1));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), ScreenPixelGLES(*m_Device, 6, 6));

    // The drawn storage is in flight: the second triangle turns blue in other storage.
    const uint32_t drawn = static_cast<BufferGLES*>(buffer)->GetName();
    // Bytes 36 to 71 of 72, the last three vertices.
    VertexPC* second =
        static_cast<VertexPC*>(m_Device->BeginBufferWrite(buffer, 3 * sizeof(VertexPC), 3 * sizeof(VertexPC)));
    ASSERT_NE(nullptr, second);
    for (int i = 0; i < 3; ++i)
    {
        // Position and colour are written in full before two colour bytes are changed, so nothing
        // depends on what the returned memory held.
        second[i] = vertices[3 + i];
        second[i].rgba[1] = 0;
        second[i].rgba[2] = 255;
    }
    m_Device->EndBufferWrite(buffer, 3 * sizeof(VertexPC));
    EXPECT_NE(drawn, static_cast<BufferGLES*>(buffer)->GetName());
    draw();
    // Still red only if the first 36 bytes, which were not written, came along into the new
    // storage.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ScreenPixelGLES(*m_Device, 1, 1)) << "the kept triangle";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), ScreenPixelGLES(*m_Device, 6, 6));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "draws", __FILE__, __LINE__));
}
} // namespace gles_kept_buffer_bytes_tests

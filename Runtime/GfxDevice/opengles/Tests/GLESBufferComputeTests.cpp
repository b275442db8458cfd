// Buffers on pooled storage and compute through the device interface, on Mesa:
// storage traded instead of written while the GPU may read it, contents kept by
// partial writes, and real compute dispatches with constant buffers, storage
// buffers, counters and indirect arguments, read back exactly.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gles_buffer_compute_tests
{
// Runs buffers and compute kernels on a real device and checks the results in GPU memory, in the
// log or in the list of barriers issued. Tests make buffers and programs through the helpers,
// which record them in m_Buffers and m_Programs for TearDown. A typical test binds resources,
// dispatches and reads back, and the groups run 4 invocations each, so sizes follow from the group
// count. Storage trades are seen by comparing GL names, and DrawnThisFrame stands in for a draw
// that makes storage busy.
class GLESBufferComputeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 8, 8));
        ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute) << "llvmpipe runs OpenGL ES 3.1 compute";
    }
    void TearDown() override
    {
        // Everything still in the lists is released while the device exists. A test that deletes a
        // buffer itself must also take it out of m_Buffers, or it would be deleted twice.
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (ComputeProgramHandle& program : m_Programs)
            m_Device->DestroyComputeProgram(program);
        EndMesaGLESTest(m_Device);
    }

    GfxBuffer* Buffer(size_t size, GfxBufferTarget target, GfxBufferMode mode, const void* data = nullptr)
    {
        return CreateTestBufferGLES(*m_Device, m_Buffers, size, target, data, mode);
    }
    // The GL name of the storage in use now. It changes when the buffer moves to other storage, so
    // a name kept from before a write tells whether the write traded it.
    static uint32_t Name(GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer)->GetName(); }

    // What the GPU holds now, through a read mapping of the current storage.
    std::vector<float> Contents(GfxBuffer* buffer, size_t count)
    {
        // Filled with -1 so that a failed mapping cannot look like zeroed storage.
        std::vector<float> values(count, -1.0f);
        // Waits for the GPU, as the mapping below goes straight to GL and not through the device's
        // own read path.
        m_Device->GetApi().glFinish();
        const ApiGLES& gl = m_Device->GetApi();
        gl.glBindBuffer(GL_COPY_READ_BUFFER, Name(buffer));
        if (const void* mapped = gl.glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(count * 4), GL_MAP_READ_BIT))
        {
            std::memcpy(values.data(), mapped, count * 4);
            gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
        }
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return values;
    }

    // A draw of this frame reads the buffer (what the draw path stamps).
    void DrawnThisFrame(GfxBuffer* buffer)
    {
        // Stamps the storage as used by the current frame without drawing anything, which is
        // enough to make the next write treat it as busy.
        static_cast<BufferGLES*>(buffer)->RecordRender(m_Device->GetBufferPool());
    }

    ComputeProgramHandle Program(const std::string& body, const char* version = "310")
    {
        // GLSL ES wants the version directive on the first line, so the header is put in front of
        // the body. With 4 invocations per group, 2 groups fill 8 elements.
        const std::string source = std::string("#version ") + version + " es\nlayout(local_size_x = 4) in;\n" + body;
        ComputeProgramHandle program =
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        // Recorded even when compilation failed, so the callers check IsValid themselves.
        m_Programs.push_back(program);
        return program;
    }

    std::vector<uint32_t> Read(GfxBuffer* buffer, size_t count, size_t offset = 0)
    {
        // All bits set marks elements the read did not fill; zero is a result several tests
        // expect.
        std::vector<uint32_t> values(count, 0xFFFFFFFFu);
        m_Device->GetComputeBufferData(buffer, values.data(), count * 4, offset);
        return values;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<ComputeProgramHandle> m_Programs;
};

// Follows one storage name through its life: written in place while idle, traded while busy,
// pending until its frame is done, then leased to another buffer.
TEST_F(GLESBufferComputeTest, StorageTheGPUMayReadIsTradedAndComesBackToThePoolOnceTheFrameCompletes)
{
    BufferPoolGLES& pool = m_Device->GetBufferPool();
    const float first[] = {1, 2, 3, 4};
    GfxBuffer* buffer = Buffer(sizeof(first), kGfxBufferTargetVertex, kGfxBufferModeDynamic, first);
    const uint32_t original = Name(buffer);
    ASSERT_NE(0u, original);

    const float second[] = {5, 6, 7, 8};
    // No draw has been recorded on this storage, so replacing its contents cannot disturb the GPU.
    m_Device->UpdateBuffer(buffer, second, 0);
    EXPECT_EQ(original, Name(buffer)) << "nothing reads it yet: written in place";
    DrawnThisFrame(buffer);
    const float third[] = {9, 10, 11, 12};
    m_Device->UpdateBuffer(buffer, third, 0);
    EXPECT_NE(original, Name(buffer)) << "a draw of this frame reads it: other storage";
    EXPECT_EQ((std::vector<float>{9, 10, 11, 12}), Contents(buffer, 4));
    EXPECT_EQ(1u, pool.GetPendingCount()) << "the old storage waits for its frame";

    // The frame completes (the GPU finishes, its fence signals): the old storage is free again.
    m_Device->FinishRendering();
    // The pending count is checked only after two finished and ended frames, not after the first.
    m_Device->EndFrame();
    m_Device->FinishRendering();
    m_Device->EndFrame();
    EXPECT_EQ(0u, pool.GetPendingCount());
    GfxBuffer* another = Buffer(sizeof(first), kGfxBufferTargetVertex, kGfxBufferModeDynamic, first);
    EXPECT_EQ(original, Name(another)) << "a buffer of the same kind and size reuses it";

    // Deleting a buffer returns its storage; nothing is deleted in GL.
    const size_t freeBefore = pool.GetFreeCount();
    m_Device->DeleteBuffer(another);
    // The buffer just deleted was the last one created, so removing the last entry keeps TearDown
    // from deleting it again.
    m_Buffers.pop_back();
    EXPECT_EQ(freeBefore + 1, pool.GetFreeCount());
    // This name belonged to the deleted buffer. GL still knows it, which shows the storage went to
    // the pool.
    EXPECT_EQ(GL_TRUE, glIsBuffer(original));
}

// A write to the middle of busy storage has to move to new storage and still carry over the bytes
// around it.
TEST_F(GLESBufferComputeTest, APartialWriteIntoStorageInFlightKeepsTheRestOfTheBuffer)
{
    struct Case
    {
        const char* name;
        GfxBufferMode mode;
    };
    // Dynamic buffers map the range; immutable ones go through a CPU copy.
    const Case cases[] = {{"dynamic", kGfxBufferModeDynamic}, {"immutable", kGfxBufferModeImmutable}};
    for (const Case& c : cases)
    {
        const float initial[] = {1, 2, 3, 4, 5, 6};
        GfxBuffer* buffer = Buffer(sizeof(initial), kGfxBufferTargetVertex, c.mode, initial);
        const uint32_t original = Name(buffer);
        DrawnThisFrame(buffer);
        // Offset 8 and size 8 cover floats 2 and 3 of the six. The other 16 bytes have to reach
        // the new storage from the old one.
        float* written = static_cast<float*>(m_Device->BeginBufferWrite(buffer, 8, 8));
        ASSERT_NE(nullptr, written) << c.name;
        written[0] = 30;
        written[1] = 40;
        m_Device->EndBufferWrite(buffer, 8);
        // The name must differ in both modes, since the draw recorded above may still read the old
        // storage.
        EXPECT_NE(original, Name(buffer)) << c.name;
        EXPECT_EQ((std::vector<float>{1, 2, 30, 40, 5, 6}), Contents(buffer, 6)) << c.name;
    }
}

// Stream-out buffers are filled in consecutive chunks, so a write at a later offset must stay in
// the storage that holds the earlier chunks even after a draw has used it.
TEST_F(GLESBufferComputeTest, SequentialWritesMoveOnlyWhenARoundStartsAtZero)
{
    GfxBuffer* buffer = Buffer(64, kGfxBufferTargetVertex, kGfxBufferModeStreamOut);
    auto write = [&](size_t offset, float value)
    {
        float* p = static_cast<float*>(m_Device->BeginBufferWrite(buffer, offset, 4));
        // ASSERT returns from the lambda only; the test itself goes on after a failed mapping.
        ASSERT_NE(nullptr, p);
        *p = value;
        m_Device->EndBufferWrite(buffer, 4);
    };
    write(0, 1);
    const uint32_t round = Name(buffer);
    DrawnThisFrame(buffer);
    write(4, 2); // the draw reads bytes 0 to 3 only: later chunks go into the same storage
    EXPECT_EQ(round, Name(buffer));
    const std::vector<float> contents = Contents(buffer, 2);
    EXPECT_EQ(1.0f, contents[0]);
    EXPECT_EQ(2.0f, contents[1]);
    // Offset 0 overwrites bytes the recorded draw may still read, so this write has to move to
    // other storage.
    write(0, 3); // a new round
    EXPECT_NE(round, Name(buffer));
}

// Dispatches the same kernel twice with different constants, then checks how writes to a compute
// buffer are bounded.
TEST_F(GLESBufferComputeTest, ADispatchReadsConstantAndStorageBuffersBoundThroughItsResources)
{
    ComputeProgramHandle program =
        Program("layout(std430, binding = 0) readonly buffer In { uint a[]; };\n"
                "layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                "layout(std140, binding = 2) uniform Params { uint add; };\n"
                "void main() { uint i = gl_GlobalInvocationID.x; b[i] = a[i] * 2u + add; }\n");
    ASSERT_TRUE(program.IsValid());
    // 32 bytes hold 8 uints, one for each invocation of the 2 groups dispatched below.
    GfxBuffer* in = Buffer(32, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    GfxBuffer* out = Buffer(32, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    EXPECT_EQ(std::vector<uint32_t>(8, 0u), Read(out, 8)) << "compute storage starts as zeros";
    const uint32_t values[] = {0, 1, 2, 3, 4, 5, 6, 7};
    m_Device->SetComputeBufferData(in, values, sizeof(values), 0);

    // A std140 block is padded to 16 bytes although the shader declares one uint; the value sits
    // in the first 4.
    const uint32_t size = 16;
    ConstantBufferHandle cb;
    m_Device->CreateComputeConstantBuffers(1, &size, &cb);
    ASSERT_TRUE(cb.IsValid());
    ComputeResourceBindings bindings;
    bindings.inBufferCount = 1;
    // Buffers are bound by compute buffer id, not by pointer, and the bind points must match the
    // binding numbers in the shader text.
    bindings.inBuffers[0] = in->GetDesc().computeBufferID;
    bindings.inBufferBindPoints[0] = 0;
    bindings.outCount = 1;
    bindings.outBuffers[0] = out->GetDesc().computeBufferID;
    bindings.outBindPoints[0] = 1;
    const int bindPoint = 2;
    const uint32_t offset = 0;
    // Element 3 gives 3 * 2 + 100 = 106 in the first round and 11 in the second. Getting 106 again
    // would mean the dispatch still used the old constants.
    for (uint32_t add : {100u, 5u})
    {
        uint8_t data[16] = {};
        std::memcpy(data, &add, 4);
        m_Device->SetComputeProgram(program);
        m_Device->UpdateComputeConstantBuffers(1, &cb, 1u, data, &size, &offset, &bindPoint);
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, 2, 1, 1);
        std::vector<uint32_t> expected;
        for (uint32_t v : values)
            expected.push_back(v * 2 + add);
        // The second values went into other storage (the first dispatch reads the first).
        EXPECT_EQ(expected, Read(out, 8)) << add;
    }
    // A range past the buffer is refused; an offset write replaces only its bytes.
    LogCapture log;
    // 32 bytes from offset 4 would end at 36 in a 32-byte buffer. The whole write is refused, so
    // elements 0 to 2 still hold their first values in the read below.
    m_Device->SetComputeBufferData(in, values, sizeof(values), 4);
    EXPECT_TRUE(log.Contains("out of range"));
    const uint32_t nine = 9;
    // Byte 12 is element 3, so the 3 there becomes 9 and its neighbours stay.
    m_Device->SetComputeBufferData(in, &nine, 4, 12);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 9, 4}), Read(in, 5));
    m_Device->DestroyComputeConstantBuffers(1, &cb);
    EXPECT_FALSE(cb.IsValid());
}

// Reads one buffer through a samplerBuffer and writes another through an imageBuffer, and checks
// that the texture view follows its buffer when the storage is traded.
TEST_F(GLESBufferComputeTest, BuffersBoundAsTexturesAreSampledAndWrittenAsTexels)
{
    if (!m_Device->GetApi().GetCaps().hasTextureBuffer)
        GTEST_SKIP() << "no texture buffers on this driver";
    // Texture buffers are core in OpenGL ES 3.2, hence the higher shader version.
    ComputeProgramHandle program = Program("layout(binding = 3) uniform highp samplerBuffer src;\n"
                                           "layout(r32f, binding = 2) writeonly uniform highp imageBuffer dst;\n"
                                           "void main() { int i = int(gl_GlobalInvocationID.x);\n"
                                           "  imageStore(dst, i, vec4(texelFetch(src, i).r * 3.0 + 1.0)); }\n",
                                           "320");
    ASSERT_TRUE(program.IsValid());
    GfxBuffer* in = Buffer(32, kGfxBufferTargetStructured, kGfxBufferModeDynamic);
    GfxBuffer* out = Buffer(32, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    ComputeResourceBindings bindings;
    bindings.inBufferCount = 1;
    bindings.inBuffers[0] = in->GetDesc().computeBufferID;
    // The flag is combined with the unit number in the low bits: here a sampled texture on unit 3,
    // below an image on unit 2.
    bindings.inBufferBindPoints[0] = GfxDeviceGLES::kBindingAsSampledTexture | 3u;
    bindings.outCount = 1;
    bindings.outBuffers[0] = out->GetDesc().computeBufferID;
    bindings.outBindPoints[0] = GfxDeviceGLES::kBindingAsImage | 2u;
    // The second round writes the input while a draw reads it: its texture must follow the new storage.
    const uint32_t firstStorage = Name(in);
    // Element 2 is expected as 2 * 3 + 1 = 7 in the first round and 20 * 3 + 1 = 61 in the second.
    // A texture still attached to the old storage would give 7 twice.
    for (float scale : {1.0f, 10.0f})
    {
        std::vector<float> values;
        std::vector<float> expected;
        for (int i = 0; i < 8; ++i)
        {
            values.push_back(float(i) * scale);
            expected.push_back(float(i) * scale * 3.0f + 1.0f);
        }
        m_Device->UpdateBuffer(in, values.data(), 0);
        m_Device->SetComputeProgram(program);
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, 2, 1, 1);
        EXPECT_EQ(expected, Contents(out, 8)) << scale;
        // Makes the input busy, so that the next round's UpdateBuffer has to trade its storage.
        DrawnThisFrame(in);
    }
    EXPECT_NE(firstStorage, Name(in));
}

// Clears the capability on a running device and requests both texture kinds in turn. Each must be
// logged and must bind nothing.
TEST_F(GLESBufferComputeTest, WithoutTextureBuffersABufferBoundAsATextureIsRefusedAndLeavesItsTargetUntouched)
{
    ComputeProgramHandle program = Program("layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                                           "void main() { b[gl_GlobalInvocationID.x] = 7u; }\n");
    ASSERT_TRUE(program.IsValid());
    // Changed after the program is built. The kernel itself uses only a storage buffer, so it can
    // still be dispatched.
    m_Device->GetApi().GetCapsForTests().hasTextureBuffer = false;
    GfxBuffer* out = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    // Inputs are read as sampled textures; outputs with the top bit are texture images, so they use bit 30.
    for (bool asInput : {true, false})
    {
        const uint32_t bits = asInput ? GfxDeviceGLES::kBindingAsSampledTexture : GfxDeviceGLES::kBindingAsImage;
        ComputeResourceBindings bindings;
        // Both lists are filled in, but the counts decide which one is used: one input and no
        // output, or the reverse.
        bindings.inBufferCount = asInput ? 1 : 0;
        bindings.inBuffers[0] = out->GetDesc().computeBufferID;
        // The unit number equals the kernel's storage binding on purpose. If the flag were
        // ignored, the buffer would land at binding 1 and be filled with 7s.
        bindings.inBufferBindPoints[0] = bits | 1u;
        bindings.outCount = asInput ? 0 : 1;
        bindings.outBuffers[0] = out->GetDesc().computeBufferID;
        bindings.outBindPoints[0] = bits | 1u;
        LogCapture log;
        m_Device->SetComputeProgram(program);
        m_Device->UpdateComputeResources(bindings);
        EXPECT_TRUE(log.Contains("cannot do")) << bits;
        // Nothing was bound at storage binding 1, so the kernel's writes go nowhere.
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
        EXPECT_EQ(std::vector<uint32_t>(4, 0u), Read(out, 4)) << bits;
    }
}

// Two buffers take turns in one atomic counter slot, and their counts are copied out to show that
// neither sees the other's increments.
TEST_F(GLESBufferComputeTest, BuffersSharingACounterSlotKeepTheirOwnCounts)
{
    ComputeProgramHandle program = Program("layout(binding = 0, offset = 4) uniform atomic_uint hits;\n"
                                           "void main() { atomicCounterIncrement(hits); }\n");
    ASSERT_TRUE(program.IsValid());
    GfxBuffer* a = Buffer(16, kGfxBufferTargetStructured | kGfxBufferTargetCounter, kGfxBufferModeImmutable);
    GfxBuffer* b = Buffer(16, kGfxBufferTargetStructured | kGfxBufferTargetAppend, kGfxBufferModeImmutable);
    GfxBuffer* counts = Buffer(16, kGfxBufferTargetRaw, kGfxBufferModeImmutable);
    // Binds the buffer as output 0 with its counter in slot 0 at byte 4, matching the offset in
    // the shader, then runs 4 increments per group.
    auto dispatch = [&](GfxBuffer* buffer, uint32_t groups)
    {
        ComputeResourceBindings bindings;
        bindings.outCount = 1;
        bindings.outBuffers[0] = buffer->GetDesc().computeBufferID;
        bindings.outBindPoints[0] = 0;
        bindings.outCounters[0].bindIndex = 0;
        bindings.outCounters[0].offset = 4;
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, groups, 1, 1);
    };
    dispatch(a, 2); // 8 invocations
    dispatch(b, 1); // 4, in the same slot: a's count moves back into a's own counter first
    // Copies go to byte offsets, so the two counts end up as elements 0 and 1 of the result.
    m_Device->CopyComputeBufferCount(a, counts, 0);
    m_Device->CopyComputeBufferCount(b, counts, 4);
    EXPECT_EQ((std::vector<uint32_t>{8, 4}), Read(counts, 2));
    // Set while b was the last to use the slot. The next group adds 4, giving 104 for a, and b
    // must stay at 4.
    m_Device->SetComputeBufferCounterValue(a, 100);
    dispatch(a, 1);
    m_Device->CopyComputeBufferCount(a, counts, 8);
    m_Device->CopyComputeBufferCount(b, counts, 12);
    EXPECT_EQ((std::vector<uint32_t>{8, 4, 104, 4}), Read(counts, 4));
}

// Uses an argument buffer with two records, of which only the second asks for work, so the offset
// decides whether anything is written.
TEST_F(GLESBufferComputeTest, IndirectDispatchTakesItsGroupCountsFromABufferThatHoldsThem)
{
    ComputeProgramHandle program = Program("layout(std430, binding = 0) buffer Out { uint b[]; };\n"
                                           "void main() { b[gl_GlobalInvocationID.x] = 7u; }\n");
    ASSERT_TRUE(program.IsValid());
    GfxBuffer* out = Buffer(64, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    // The record at byte 0 asks for no groups. The one at byte 12 asks for 2 x 1 x 1, which is 8
    // invocations.
    const uint32_t groups[] = {0, 0, 0, 2, 1, 1};
    GfxBuffer* args = Buffer(sizeof(groups), kGfxBufferTargetIndirectArgs, kGfxBufferModeImmutable, groups);
    // Random write target 0 supplies the storage buffer at binding 0, so no resource bindings are
    // needed.
    m_Device->SetRandomWriteTargetBuffer(0, out->GetDesc().computeBufferID);
    LogCapture log;
    // The buffer has 24 bytes and 16 + 12 is 28, so the call must log and dispatch nothing,
    // leaving the output at zero.
    m_Device->DispatchComputeProgram(program, args->GetDesc().computeBufferID, 16); // 12 bytes past 16: too far
    EXPECT_TRUE(log.Contains("do not fit"));
    EXPECT_EQ(std::vector<uint32_t>(16, 0u), Read(out, 16));
    m_Device->DispatchComputeProgram(program, args->GetDesc().computeBufferID, 12);
    std::vector<uint32_t> expected(16, 0u);
    for (int i = 0; i < 8; ++i)
        expected[size_t(i)] = 7;
    EXPECT_EQ(expected, Read(out, 16));
    // Unbinds the output before TearDown deletes the buffer.
    m_Device->ClearRandomWriteTargets();
}

// Sets uniforms of several shapes from raw bytes, then lets one dispatch copy them all into a
// buffer for comparison.
TEST_F(GLESBufferComputeTest, ComputeUniformsAreSetByShapeAndSizeChecked)
{
    ComputeProgramHandle program = Program("layout(std430, binding = 0) buffer Out { vec4 o[]; };\n"
                                           "uniform vec4 values[2];\nuniform mat2 m;\nuniform ivec3 n;\n"
                                           "void main() { o[0] = values[0]; o[1] = values[1]; o[2] = vec4(m[0], m[1]);"
                                           " o[3] = vec4(n, 1); }\n");
    ASSERT_TRUE(program.IsValid());
    // The program handle carries the GL program name in its object pointer, so it is cast back to
    // ask GL for locations.
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    const ApiGLES& gl = m_Device->GetApi();
    const GLint values = gl.glGetUniformLocation(name, "values");
    const GLint m = gl.glGetUniformLocation(name, "m");
    const GLint n = gl.glGetUniformLocation(name, "n");
    ASSERT_GE(values, 0);
    const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case
    {
        const char* what;
        GLint location;
        int baseType, rows, columns, arraySize;
        size_t bytes;
        const char* log;
    };
    // Order matters here. The 40-byte case needs 32 bytes and drops the last two floats; the
    // 24-byte case then has too little data and must leave the 1 to 8 set before it untouched.
    const Case cases[] = {
        {"float4[2] from 40 bytes: excess cut", values, 0, 4, 1, 2, 40, "excess data is being discarded"},
        {"float4[2] from 24 bytes: nothing set", values, 0, 4, 1, 2, 24, "Could not set uniform"},
        {"mat2", m, 0, 2, 2, 1, 16, nullptr},
        {"int3", n, 1, 3, 1, 1, 12, nullptr},
    };
    GfxBuffer* out = Buffer(64, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    m_Device->SetRandomWriteTargetBuffer(0, out->GetDesc().computeBufferID);
    const int32_t ints[3] = {-1, 2, 3};
    for (const Case& c : cases)
    {
        LogCapture log;
        // Base type 1 takes the integers, base type 0 the floats. The matrix reads the first 16
        // bytes, so its columns are (1, 2) and (3, 4).
        m_Device->SetComputeUniformValues(program, c.location, c.baseType, c.rows, c.columns, c.arraySize, c.bytes,
                                          c.baseType == 1 ? static_cast<const void*>(ints) : ten);
        if (c.log != nullptr)
            EXPECT_TRUE(log.Contains(c.log)) << c.what;
        else
            EXPECT_EQ(0u, log.Count()) << c.what;
    }
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    std::vector<float> result(16, 0.0f);
    // Four vec4s: the two array elements, the two matrix columns side by side, and the integers
    // followed by the constant 1.
    m_Device->GetComputeBufferData(out, result.data(), 64, 0);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, -1, 2, 3, 1}), result);
    m_Device->ClearRandomWriteTargets();
}

namespace
{
Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Finds an entry by name, so tests need not rely on the order of a list. The result points into
// the list and is valid only until the list changes; null means the name is absent.
template <class T> const T* FindNamed(const std::vector<T>& list, const char* text)
{
    const Tintwork::FastPropertyName name = PropertyName(text);
    for (const T& entry : list)
        if (entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

// One program with every kind of resource: the kernel's lists come from its reflection,
// and the loose uniform it reports is set through SetComputeUniform by a real dispatch.
const char* const kResolveSource = "layout(std430, binding = 1) buffer Out { vec4 o[]; };\n"
                                   "layout(std140) uniform Params { vec4 bias; float gain; };\n"
                                   "layout(rgba8, binding = 3) writeonly uniform highp image2D img;\n"
                                   "uniform highp sampler2D tex;\n"
                                   "uniform vec4 scale;\n"
                                   "void main() { o[0] = scale * gain + bias + texelFetch(tex, ivec2(0), 0);"
                                   " imageStore(img, ivec2(0), scale); }\n";

// Resolves a kernel with nothing stored worth keeping, checks each list against the shader text,
// then uses the resolved bind points and offsets for a real dispatch.
TEST_F(GLESBufferComputeTest, ResolvingAKernelFillsItsListsFromTheProgramAndItsUniformsCanBeSet)
{
    ComputeProgramHandle program = Program(kResolveSource);
    ASSERT_TRUE(program.IsValid());
    ComputeShaderKernel kernel;
    kernel.cbs.push_back({}); // stale entries of every list go
    kernel.inBuffers.push_back({});
    kernel.textures.push_back({});
    std::vector<ComputeShaderCB> cbs;
    std::vector<ComputeShaderParam> uniforms;
    // The last argument is false here, so the lists are rebuilt from the program instead of being
    // matched against stored entries.
    m_Device->ResolveComputeProgramResources(program, kernel, &cbs, &uniforms, false);

    // Comes from the local size that Program puts in front of the source; the dimensions not given
    // there default to 1.
    EXPECT_EQ(4u, kernel.threadGroupSize[0]);
    EXPECT_EQ(1u, kernel.threadGroupSize[1]);
    ASSERT_EQ(1u, cbs.size());
    EXPECT_EQ(PropertyName("Params"), cbs[0].name);
    // In std140 the vec4 takes 16 bytes and the float 4 more, and the block is rounded up to a
    // multiple of 16.
    EXPECT_EQ(32, cbs[0].byteSize);
    const ComputeShaderParam* gain = FindNamed(cbs[0].params, "gain");
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(16, gain->offset);
    ASSERT_EQ(1u, kernel.cbs.size());
    EXPECT_EQ(PropertyName("Params"), kernel.cbs[0].name);

    // (Bindings below a used one keep their place under a name no property has.)
    const ComputeShaderResource* outBuffer = FindNamed(kernel.inBuffers, "Out");
    // Out is writable, yet it is listed among the input buffers when nothing was stored. The
    // image, by contrast, appears among the outputs below.
    ASSERT_NE(nullptr, outBuffer);
    EXPECT_EQ(1, outBuffer->bindPoint);
    ASSERT_EQ(1u, kernel.outBuffers.size());
    EXPECT_EQ(PropertyName("img"), kernel.outBuffers[0].name);
    EXPECT_EQ(3, kernel.outBuffers[0].bindPoint);
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(PropertyName("tex"), kernel.textures[0].name);
    // The texture gets one sampler entry, and -1 stands for no built-in sampler chosen.
    ASSERT_EQ(1u, kernel.builtinSamplers.size());
    EXPECT_EQ(-1, int32_t(kernel.builtinSamplers[0].sampler));

    const ComputeShaderParam* scale = FindNamed(uniforms, "scale");
    ASSERT_NE(nullptr, scale);
    // For a loose uniform the offset holds its GL location, not a byte position as it does for a
    // block member.
    EXPECT_EQ(m_Device->GetApi().glGetUniformLocation(GLuint(reinterpret_cast<uintptr_t>(program.object)), "scale"),
              scale->offset);
    EXPECT_EQ(nullptr, FindNamed(uniforms, "gain")) << "block members are not loose uniforms";

    // The resolved records drive a dispatch: the constant buffer at its bind point, the
    // uniform through the device's override, the storage buffer at its binding.
    const uint32_t size = uint32_t(cbs[0].byteSize);
    ConstantBufferHandle cb;
    m_Device->CreateComputeConstantBuffers(1, &size, &cb);
    // The first four floats are bias and the fifth, at byte 16, is gain, the offset reflection
    // reported above.
    float constants[8] = {10, 20, 30, 40, 2, 0, 0, 0};
    const int bindPoint = kernel.cbs[0].bindPoint;
    const uint32_t offset = 0;
    GfxBuffer* out = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    ComputeResourceBindings bindings;
    bindings.outCount = 1;
    bindings.outBuffers[0] = out->GetDesc().computeBufferID;
    bindings.outBindPoints[0] = uint32_t(outBuffer->bindPoint);
    // With gain 2 the first component becomes 1 * 2 + 10 = 12. The last becomes 4 * 2 + 40 = 48,
    // plus the 1 from the unbound texture's alpha.
    const float scaleValue[4] = {1, 2, 3, 4};
    m_Device->SetComputeProgram(program);
    m_Device->SetComputeUniform(program, *scale, sizeof(scaleValue), scaleValue);
    m_Device->UpdateComputeConstantBuffers(1, &cb, 1u, reinterpret_cast<const uint8_t*>(constants), &size, &offset,
                                           &bindPoint);
    m_Device->UpdateComputeResources(bindings);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    std::vector<float> result(4, 0.0f);
    m_Device->GetComputeBufferData(out, result.data(), 16, 0);
    // scale * gain + bias, plus the (0, 0, 0, 1) an unbound texture reads.
    EXPECT_EQ((std::vector<float>{12, 24, 36, 49}), result);
    m_Device->DestroyComputeConstantBuffers(1, &cb);
}

// Resolves a kernel whose lists were already filled. Entries are matched by name, take their bind
// points from the program, and are dropped when the program lacks them.
TEST_F(GLESBufferComputeTest, ResolvingAStoredKernelKeepsItsEntriesAndTakesTheProgramsBindPoints)
{
    ComputeProgramHandle program = Program(kResolveSource);
    ASSERT_TRUE(program.IsValid());
    // Builds a stored entry; -1 for both counter fields means the resource has no counter.
    auto resource = [](const char* name, int32_t bindPoint, int32_t counterOffset, int32_t counterBinding)
    {
        ComputeShaderResource r;
        r.name = PropertyName(name);
        r.bindPoint = bindPoint;
        r.counter.offset = counterOffset;
        r.counter.bindIndex = counterBinding;
        return r;
    };
    ComputeShaderKernel kernel;
    // Stored: "gone" is not in the program; "tex" keeps the high bits of its binding.
    kernel.textures = {resource("gone", 5, -1, -1), resource("tex", 0x00070009, -1, -1)};
    // Each entry is a sampler and the unit it serves: 11 goes with "gone" on unit 5, and 12 with
    // "tex", whose low 16 bits are 9.
    kernel.builtinSamplers = {{11, 5}, {12, 9}};
    // The stored bind points and counters are wrong on purpose: the program has Out at 1 and img
    // at 3, and no counter at all.
    kernel.outBuffers = {resource("Out", 7, 4, 2), resource("img", 8, 0, 0)};
    ComputeShaderCB stored;
    stored.name = PropertyName("Params");
    stored.byteSize = 32;
    // Only one of the block's two members is stored. If the list were rebuilt it would hold two,
    // which the size check below would catch.
    stored.params.push_back({});
    stored.params[0].name = PropertyName("bias");
    std::vector<ComputeShaderCB> cbs{stored};
    std::vector<ComputeShaderParam> uniforms;
    m_Device->ResolveComputeProgramResources(program, kernel, &cbs, &uniforms, true);

    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(PropertyName("tex"), kernel.textures[0].name);
    // The shader gives tex no binding, so the unit is read back instead of being assumed. What
    // must hold is that the sampler entry moves to the same unit and that the high half keeps its
    // 7.
    const int32_t unit = kernel.textures[0].bindPoint & 0xFFFF;
    EXPECT_EQ(0x00070000, kernel.textures[0].bindPoint & ~0xFFFF);
    ASSERT_EQ(1u, kernel.builtinSamplers.size());
    EXPECT_EQ(12u, kernel.builtinSamplers[0].sampler) << "the removed texture's sampler went with it";
    EXPECT_EQ(unit, kernel.builtinSamplers[0].bindPoint);
    // A storage buffer stored as an output is found there; without a counter it gets none.
    EXPECT_TRUE(kernel.inBuffers.empty());
    // The outputs keep their stored order, so index 0 is Out and index 1 is img in the checks that
    // follow.
    ASSERT_EQ(2u, kernel.outBuffers.size());
    EXPECT_EQ(1, kernel.outBuffers[0].bindPoint);
    EXPECT_EQ(-1, kernel.outBuffers[0].counter.offset);
    EXPECT_EQ(-1, kernel.outBuffers[0].counter.bindIndex);
    EXPECT_EQ(3, kernel.outBuffers[1].bindPoint);
    EXPECT_EQ(-1, kernel.outBuffers[1].counter.bindIndex);
    ASSERT_EQ(1u, cbs.size());
    EXPECT_EQ(1u, cbs[0].params.size()) << "a constant buffer with values keeps them";
    EXPECT_EQ(1u, kernel.cbs.size());

    // A null program changes nothing.
    ComputeShaderKernel untouched = kernel;
    // Passed with false, the mode that would otherwise throw the stored entries away, so unchanged
    // sizes show the null handle stopped the work early.
    m_Device->ResolveComputeProgramResources(ComputeProgramHandle(), untouched, &cbs, &uniforms, false);
    EXPECT_EQ(kernel.textures.size(), untouched.textures.size());
    EXPECT_EQ(kernel.outBuffers.size(), untouched.outBuffers.size());
}

// Kernels: one writes i + 1, one doubles its input, one reads its input as texels.
const char* const kWriteSource = "layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                                 "void main() { b[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + 1u; }\n";
// Reads binding 0 and writes binding 1. Run on the output of the kernel above, it yields 2, 4, 6,
// 8.
const char* const kDoubleSource = "layout(std430, binding = 0) readonly buffer In { uint a[]; };\n"
                                  "layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                                  "void main() { uint i = gl_GlobalInvocationID.x; b[i] = a[i] * 2u; }\n";

// Runs a chain of GPU and CPU uses over shared buffers and records the barriers after each step. A
// step may expect one only if it reads something a shader wrote after that kind was last issued.
TEST_F(GLESBufferComputeTest, ABarrierIsIssuedOnlyWhereAUseReadsWhatAShaderWroteSinceThatKindWasLastIssued)
{
    ComputeProgramHandle write = Program(kWriteSource);
    ComputeProgramHandle twice = Program(kDoubleSource);
    ASSERT_TRUE(write.IsValid() && twice.IsValid());
    const bool texels = m_Device->GetApi().GetCaps().hasTextureBuffer;
    // Left out of the validity check above, because a driver without texture buffers may not
    // accept it; the step that uses it is then skipped.
    ComputeProgramHandle fetch = Program("layout(binding = 3) uniform highp usamplerBuffer src;\n"
                                         "layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                                         "void main() { int i = int(gl_GlobalInvocationID.x);\n"
                                         "  b[i] = texelFetch(src, i).r + 100u; }\n",
                                         "320");
    // 16 bytes hold 4 uints, the work of one group.
    auto storage = [&] { return Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable); };
    GfxBuffer *a = storage(), *b = storage(), *c = storage(), *d = storage(), *e = storage();
    GfxBuffer *cleanIn = storage(), *cleanOut = storage();
    // Starts with no groups, so the indirect dispatch at the end does something only if it sees
    // the counts a kernel wrote.
    const uint32_t noGroups[] = {0, 0, 0, 0};
    GfxBuffer* args = Buffer(sizeof(noGroups), kGfxBufferTargetStructured | kGfxBufferTargetIndirectArgs,
                             kGfxBufferModeImmutable, noGroups);
    // Binds one optional input and one output at binding 1, then runs a single group. A null input
    // sets the count to 0, so the bind point written after it is not used.
    auto dispatch = [&](ComputeProgramHandle program, GfxBuffer* in, uint32_t inBinding, GfxBuffer* out)
    {
        ComputeResourceBindings bindings;
        bindings.inBufferCount = in != nullptr ? 1 : 0;
        if (in != nullptr)
            bindings.inBuffers[0] = in->GetDesc().computeBufferID;
        bindings.inBufferBindPoints[0] = inBinding;
        bindings.outCount = 1;
        bindings.outBuffers[0] = out->GetDesc().computeBufferID;
        bindings.outBindPoints[0] = 1;
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    };
    struct Step
    {
        const char* what;
        std::function<void()> run;
        std::vector<GLbitfield> barriers;
    };
    const std::vector<GLbitfield> none;
    // The steps depend on one another and must stay in this order. For instance, the third expects
    // nothing only because the second already issued the storage barrier after a was written.
    const Step steps[] = {
        {"a kernel writes a: nothing it reads was written", [&] { dispatch(write, nullptr, 0, a); }, none},
        {"another kernel reads a as storage", [&] { dispatch(twice, a, 0, b); }, {GL_SHADER_STORAGE_BARRIER_BIT}},
        {"a third reads a again: already ordered", [&] { dispatch(twice, a, 0, c); }, none},
        {"a is written again, after that barrier", [&] { dispatch(write, nullptr, 0, a); }, none},
        {"a kernel reads and writes what no shader wrote", [&] { dispatch(twice, cleanIn, 0, cleanOut); }, none},
        {"the CPU maps b",
         [&] {
             // b holds the doubled values 1 to 4. Mapping it needs the buffer update kind; the
             // storage barrier issued earlier came before b was written.
             EXPECT_EQ((std::vector<uint32_t>{2, 4, 6, 8}), Read(b, 4));
         },
         {GL_BUFFER_UPDATE_BARRIER_BIT}},
        {"and maps it again", [&] { Read(b, 4); }, none},
        {"the CPU maps what no shader wrote", [&] { Read(args, 4); }, none},
        {"a kernel samples b as texels",
         [&]
         {
             // The buffer update barrier from the CPU read does not cover texel fetches, so a
             // barrier of another kind is needed for the same write.
             if (texels)
                 dispatch(fetch, b, GfxDeviceGLES::kBindingAsSampledTexture | 3u, d);
         },
         texels ? std::vector<GLbitfield>{GL_TEXTURE_FETCH_BARRIER_BIT} : none},
        {"a kernel writes the arguments of an indirect dispatch", [&] { dispatch(write, nullptr, 0, args); }, none},
        {"whose group counts are read as commands",
         [&]
         {
             // The indirect call does not go through the dispatch lambda, so its output is bound
             // here, at the binding the kernel writes.
             m_Device->SetRandomWriteTargetBuffer(1, e->GetDesc().computeBufferID);
             // The kernel wrote 1, 2, 3, 4 into the arguments, and the first three are the group
             // counts. With one group in x, the invocation ids stay within 0 to 3 and fit the four
             // elements of e.
             m_Device->DispatchComputeProgram(write, args->GetDesc().computeBufferID, 0);
             m_Device->ClearRandomWriteTargets();
         },
         {GL_COMMAND_BARRIER_BIT}},
    };
    // Installed after the buffers are created and filled, so only barriers from the steps are
    // counted.
    GLESBarrierRecorder recorder(m_Device->GetApi());
    for (const Step& step : steps)
    {
        step.run();
        // Take hands over the barriers since the previous Take, so each step is judged on its own.
        EXPECT_EQ(step.barriers, recorder.Take()) << step.what;
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "barriers", __FILE__, __LINE__));
    if (texels)
    {
        // b held 2, 4, 6, 8 and the kernel adds 100, so right values here also show that the fetch
        // saw the earlier writes.
        EXPECT_EQ((std::vector<uint32_t>{102, 104, 106, 108}), Read(d, 4));
    }
    // The indirect dispatch ran the 1 x 2 x 3 groups the kernel wrote into the arguments.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), Read(e, 4));
}

// Checks the time at which a shader write is stamped, using a dispatch that has to move a counter
// between binding its buffers and running.
TEST_F(GLESBufferComputeTest, AWriteBoundBeforeACounterMovesStillNeedsItsBarrierAfterTheDispatch)
{
    // Moving a counter out of a shared slot issues a barrier between the binds and the dispatch;
    // that barrier and the dispatch's own come before the write, so neither may count for it.
    ComputeProgramHandle count = Program("layout(std430, binding = 0) readonly buffer In { uint a[]; };\n"
                                         "layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                                         "layout(binding = 0, offset = 0) uniform atomic_uint hits;\n"
                                         "void main() { uint i = gl_GlobalInvocationID.x;\n"
                                         "  b[i] = a[i] + 10u; atomicCounterIncrement(hits); }\n");
    ComputeProgramHandle write = Program(kWriteSource);
    ComputeProgramHandle twice = Program(kDoubleSource);
    ASSERT_TRUE(count.IsValid() && write.IsValid() && twice.IsValid());
    // Buffers with this target own a counter; first and second compete for the same slot.
    const GfxBufferTarget counted = kGfxBufferTargetStructured | kGfxBufferTargetCounter;
    GfxBuffer* zeros = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    GfxBuffer* first = Buffer(16, counted, kGfxBufferModeImmutable);
    GfxBuffer* written = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    GfxBuffer* second = Buffer(16, counted, kGfxBufferModeImmutable);
    GfxBuffer* result = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    GfxBuffer* counts = Buffer(8, kGfxBufferTargetRaw, kGfxBufferModeImmutable);
    // Like the other dispatch helpers, but the counter at slot 0, byte 0 is requested only for the
    // counting kernel.
    auto dispatch = [&](ComputeProgramHandle program, GfxBuffer* in, GfxBuffer* out, bool counter)
    {
        ComputeResourceBindings bindings;
        bindings.inBufferCount = in != nullptr ? 1 : 0;
        bindings.inBuffers[0] = in != nullptr ? in->GetDesc().computeBufferID : ComputeBufferID();
        bindings.outCount = 1;
        bindings.outBuffers[0] = out->GetDesc().computeBufferID;
        bindings.outBindPoints[0] = 1;
        if (counter)
            bindings.outCounters[0].bindIndex = bindings.outCounters[0].offset = 0;
        m_Device->UpdateComputeResources(bindings);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    };
    GLESBarrierRecorder recorder(m_Device->GetApi());
    dispatch(count, zeros, first, true); // first's counter takes slot 0
    dispatch(write, nullptr, written, false);
    // No barrier so far: zeros was not written by a shader, and nothing has read the other outputs
    // yet.
    EXPECT_TRUE(recorder.Take().empty());
    // second takes the slot (first's count moves out, at once) and reads what was written.
    dispatch(count, written, second, true);
    // Two separate calls in this order: the first moves the count of the earlier buffer out of the
    // slot, the second orders the write to the input before the kernel reads it.
    EXPECT_EQ((std::vector<GLbitfield>{GL_ATOMIC_COUNTER_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT,
                                       GL_SHADER_STORAGE_BARRIER_BIT}),
              recorder.Take());
    // The output of the counting kernel was bound before both barriers but written after them, so
    // reading it must bring a new one.
    dispatch(twice, second, result, false);
    EXPECT_EQ((std::vector<GLbitfield>{GL_SHADER_STORAGE_BARRIER_BIT}), recorder.Take())
        << "what the counting dispatch wrote is read by the next one";
    // The values run through three kernels: 1 becomes 11 and then 22, and 4 becomes 14 and then
    // 28.
    EXPECT_EQ((std::vector<uint32_t>{22, 24, 26, 28}), Read(result, 4));
    // One group ran for each buffer, so both counts are 4. A count lost or added to the other
    // during the move would show here.
    m_Device->CopyComputeBufferCount(first, counts, 0);
    m_Device->CopyComputeBufferCount(second, counts, 4);
    EXPECT_EQ((std::vector<uint32_t>{4, 4}), Read(counts, 2));
}

// Drives the barrier bookkeeping directly, with no dispatch. A write carries the counter value of
// its time, and each kind remembers the value at which it was last issued.
TEST_F(GLESBufferComputeTest, DeferredBarriersFollowTheirMaskAndTheCounter)
{
    GfxDeviceGLES& device = *m_Device;
    GLESBarrierRecorder recorder(device.GetApi());
    // Nothing pending: nothing issued, and the counter stays.
    const uint64_t start = device.GetBarrierCounter();
    device.DoMemoryBarriers();
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(start, device.GetBarrierCounter());
    // An object written at the current count is sampled: one texture-fetch barrier, then none.
    const uint64_t stamp = device.GetBarrierCounter();
    // The second round uses the same stamp. By then the kind was issued at that value, so the
    // request is already satisfied and only one barrier is recorded.
    for (int round = 0; round < 2; ++round)
    {
        device.AddPendingBarrier(stamp, gl::kBarrierTextureFetch);
        device.SetBarrierMask(gl::kDrawBarrierMask);
        device.DoMemoryBarriers();
    }
    EXPECT_EQ((std::vector<GLbitfield>{GL_TEXTURE_FETCH_BARRIER_BIT}), recorder.Take());
    // The kind records the count before it moved on. A write made from now on is stamped at least
    // one higher and so counts as newer.
    EXPECT_EQ(stamp, device.GetBarrierTime(gl::kBarrierTextureFetch));
    EXPECT_EQ(stamp + 1, device.GetBarrierCounter());
    // A kind outside the mask waits (the counter still moves) until an operation allows it.
    device.AddPendingBarrier(device.GetBarrierCounter(), gl::kBarrierCommand);
    // The draw mask does not include the command kind, so the request stays pending instead of
    // being dropped.
    device.SetBarrierMask(gl::kDrawBarrierMask);
    device.DoMemoryBarriers();
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(stamp + 2, device.GetBarrierCounter());
    EXPECT_EQ(gl::MemoryBarrierBit(gl::kBarrierCommand), device.GetPendingBarriers());
    // The mask for indirect draws includes it, so the waiting barrier is issued now and the
    // pending set becomes empty.
    device.SetBarrierMask(gl::kIndirectDrawBarrierMask);
    device.DoMemoryBarriers();
    EXPECT_EQ((std::vector<GLbitfield>{GL_COMMAND_BARRIER_BIT}), recorder.Take());
    EXPECT_EQ(0u, device.GetPendingBarriers());
    // Immediate barriers: only for a stamp newer than the kind's last issue.
    device.MemoryBarrierImmediate(stamp, gl::MemoryBarrierBit(gl::kBarrierTextureFetch));
    // Stamp 0 is not newer than the last issue of any kind, so even a request for all bits does
    // nothing.
    device.MemoryBarrierImmediate(0, ~0u);
    EXPECT_TRUE(recorder.Take().empty());
    // This kind has not been issued in this test, so a write at the current count needs it at
    // once.
    device.MemoryBarrierImmediate(device.GetBarrierCounter(), gl::MemoryBarrierBit(gl::kBarrierPixelBuffer));
    EXPECT_EQ((std::vector<GLbitfield>{GL_PIXEL_BUFFER_BARRIER_BIT}), recorder.Take());
    // The bit numbering skips 16.
    const GLbitfield bits[] = {
        GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
        GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
        GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
        GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
        GL_SHADER_STORAGE_BARRIER_BIT};
    // The array must follow the order of the enum. Type 3 is bit 0x8 but type 4 is 0x20, so a
    // plain shift by the type would be wrong from there on.
    for (int type = 0; type < gl::kMemoryBarrierTypeCount; ++type)
        EXPECT_EQ(bits[type], gl::MemoryBarrierBit(gl::MemoryBarrierType(type))) << type;
}

// Texture units and image units are numbered separately in GL, so a kernel may use 0 for both. The
// test checks that binding the image does not displace the texture.
TEST_F(GLESBufferComputeTest, AnImageBoundAfterTheTexturesLeavesTheTextureOnUnitZeroToTheKernel)
{
    ComputeProgramHandle program = Program("layout(binding = 0) uniform highp sampler2D tex;\n"
                                           "layout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
                                           "layout(std430, binding = 1) buffer Out { vec4 o[]; };\n"
                                           "void main() { o[0] = texelFetch(tex, ivec2(0), 0);\n"
                                           "  imageStore(img, ivec2(0), vec4(0.0, 0.0, 1.0, 1.0)); }\n");
    ASSERT_TRUE(program.IsValid());
    // The sampled texel is red while the kernel stores blue in the image, so the colour read back
    // tells which of the two was sampled.
    const uint8_t red[] = {255, 0, 0, 255};
    const TextureID sampled = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(sampled, kTexDim2D, red, sizeof(red), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const ApiGLES& gl = m_Device->GetApi();
    const TextureID image = MakeImageTextureGLES(*m_Device, 1, 1);
    GfxBuffer* out = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    ComputeResourceBindings bindings;
    bindings.textureCount = 1;
    bindings.textures[0] = sampled;
    bindings.textureBindPoints[0] = 0;
    bindings.outCount = 2;
    bindings.outTextures[0] = image;
    // The flag alone means image unit 0. The buffer in the next slot has no flag, so its 1 is a
    // storage binding.
    bindings.outBindPoints[0] = ComputeResourceBindings::kComputeBindingImage;
    bindings.outBuffers[1] = out->GetDesc().computeBufferID;
    bindings.outBindPoints[1] = 1;
    m_Device->SetComputeProgram(program);
    m_Device->UpdateComputeResources(bindings);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_TRUE(CheckErrorGLES(&gl, "image and texture", __FILE__, __LINE__));
    std::vector<float> sampledValue(4, -1.0f);
    m_Device->GetComputeBufferData(out, sampledValue.data(), 16, 0);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), sampledValue) << "the red texture, not the image";
    m_Device->DeleteTexture(sampled);
    m_Device->DeleteTexture(image);
}

// Calls the detection function directly, so it needs neither a device nor a context.
TEST(GLESCapsTest, NonPowerOfTwoSupportIsFullAboveOpenGLES2AndNeedsTheExtensionThere)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        bool videoCore, extension;
        int expected;
    };
    // A result of 2 is full support and 1 is limited. At ES 2.0 the extension gives 2 unless the
    // videoCore flag is set, while above it neither flag changes the result.
    const Case cases[] = {
        {kGfxLevelES3, false, false, 2}, {kGfxLevelES31AEP, true, false, 2}, {kGfxLevelES2, false, true, 2},
        {kGfxLevelES2, false, false, 1}, {kGfxLevelES2, true, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DetectNPOTSupportGLES(c.level, c.videoCore, c.extension))
            << int(c.level) << c.videoCore << c.extension;
}

TEST_F(GLESBufferComputeTest, RandomWriteTargetIndicesOutsideTheEightSlotsAreRefused)
{
    GfxBuffer* buffer = Buffer(16, kGfxBufferTargetStructured, kGfxBufferModeImmutable);
    const ComputeBufferID id = buffer->GetDesc().computeBufferID;
    struct Case
    {
        int index;
        bool accepted;
    };
    // Slots run from 0 to 7, so the cases take the two ends and the first index beyond each.
    for (const Case& c : {Case{8, false}, Case{-1, false}, Case{7, true}, Case{0, true}})
    {
        // Emptied every round; otherwise a slot filled by an accepted case could make a later
        // refused one look active.
        m_Device->ClearRandomWriteTargets();
        LogCapture log;
        m_Device->SetRandomWriteTargetBuffer(c.index, id);
        m_Device->SetRandomWriteTargetTexture(c.index, TextureID(11));
        // The buffer call and the texture call check the index separately, so a refused index logs
        // twice.
        EXPECT_EQ(c.accepted ? 0u : 2u, log.Count()) << c.index;
        EXPECT_EQ(!c.accepted, log.Contains("Random write target index out of bounds")) << c.index;
        EXPECT_EQ(c.accepted, m_Device->HasActiveRandomWriteTarget()) << c.index;
    }
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
}
TEST_F(GLESBufferComputeTest, StorageLeasedBeforeALostContextIsNeverPooledAgain)
{
    BufferPoolGLES& pool = m_Device->GetBufferPool();
    const float first[] = {1, 2, 3, 4};
    // Both buffers have the same kind and size, so storage returned by one would normally be fit
    // for reuse by a later buffer like it.
    GfxBuffer* kept = Buffer(sizeof(first), kGfxBufferTargetVertex, kGfxBufferModeDynamic, first);
    GfxBuffer* dropped = Buffer(sizeof(first), kGfxBufferTargetVertex, kGfxBufferModeDynamic, first);
    const uint32_t keptName = Name(kept);
    // What a lost context leaves: every name the buffers hold means nothing now.
    m_Device->ReloadResources();
    // Deleting normally adds storage to the free list. This storage was leased before the reload,
    // so the list must stay empty.
    m_Device->DeleteBuffer(dropped);
    // The dropped buffer was created second, at index 1; TearDown must not delete it again.
    m_Buffers.erase(m_Buffers.begin() + 1);
    EXPECT_EQ(0u, pool.GetFreeCount()) << "a dead name is never leased to another buffer";
    // The next write moves the buffer onto storage of the new context, written whole.
    const float second[] = {5, 6, 7, 8};
    // The update covers the whole buffer, so nothing has to be copied from the old storage.
    m_Device->UpdateBuffer(kept, second, 0);
    EXPECT_NE(keptName, Name(kept));
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), Contents(kept, 4));
}
} // namespace gles_buffer_compute_tests

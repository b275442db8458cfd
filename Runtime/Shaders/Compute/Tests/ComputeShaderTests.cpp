// Compute shaders on a recording device: variant choice, kernel lookup, values
// in constant buffers, bindings, dispatch and its errors, and stored tables
// that are malformed.
#include <gtest/gtest.h>

#include "Runtime/Shaders/Compute/Tests/ComputeTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <memory>
#include <string>

using compute_test_support::LoadComputeShader;
using compute_test_support::RecordingComputeDevice;
namespace compute_shader_tests
{
// Init turns the text into an index, and the same text gives the same index until the name table
// is cleared, so a test can build a name anew at each call.
Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Two kernels; "Second" reads only the buffer "Other". "_Twice" lies in both buffers.
const char* const kTwoKernels = R"(ComputeShader "Test/TwoKernels"
Target 11 3
CBuffer Params 112
  Param _Scale Float 0 1 1
  Param _Vec Float 16 1 4
  Param _Twice Float 32 1 1
  Param _Matrix Float 48 4 4
EndCBuffer
CBuffer Other 16
  Param _Twice Float 0 1 1
EndCBuffer
Kernel First
  CBuffer Params 0
  Texture _Source 2
  Input Data 1
  Output Result 0
EndKernel
Kernel Second
  CBuffer Other 1
  Output Result 3
EndKernel
GLSL
#version 310 es
layout(local_size_x = 1) in;
void main() {}
ENDGLSL
)";

// The shader goes before the device that holds its programs.
struct ComputeFixture : ::testing::Test
{
    // Runs even when an ASSERT has ended the test early, so the shader, the device and the changed
    // graphics caps do not leak into the next test.
    void TearDown() override { UseDevice(nullptr); }
    RecordingComputeDevice& Device(GfxDeviceRenderer renderer, int level)
    {
        // The old device has to be gone before the new one is constructed. With reset(new ...)
        // alone the new device would install itself first, and then the old one's destructor would
        // clear the installed device and put back the saved caps.
        UseDevice(nullptr);
        m_Device.reset(new RecordingComputeDevice(renderer, level));
        return *m_Device;
    }
    // Takes just a null pointer: it is the tear-down half of Device and leaves the fixture without
    // shader and device. Calling it twice does no harm.
    void UseDevice(std::nullptr_t)
    {
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        m_Shader = nullptr;
        m_Device.reset();
    }
    std::unique_ptr<RecordingComputeDevice> m_Device;
    // Owned by the fixture as a raw pointer, because objects made by Produce end with
    // DestroySingleObject. A test that destroys the shader itself must set this to null, or
    // UseDevice destroys it a second time.
    ComputeShader* m_Shader = nullptr;
};

// Returns the source with the first occurrence of one piece of text replaced. The text has to be
// present: otherwise find returns npos and replace throws std::out_of_range.
std::string WithCode(const char* source, const char* from, const char* to)
{
    std::string s = source;
    s.replace(s.find(from), std::strlen(from), to);
    return s;
}

// Builds shaders from bare variants without any kernels, since the choice depends on renderer and
// level alone. The result is identified by its position in the shader's own variant list.
TEST(ComputeShaderVariant, TheCompatibleVariantFollowsRendererAndLevel)
{
    struct Variant
    {
        int32_t renderer, level;
    };
    struct Case
    {
        const char* what;
        GfxDeviceRenderer device;
        int deviceLevel;
        std::vector<Variant> variants;
        int expected; // index into variants, -1 an appended empty one
    };
    // In the first row the device has level 2: stored level 4 is too high, so level 1 at index 0
    // is taken. In the desktop row level 9 beats level 5, and level 1 lies outside the range 5 to
    // 12. A row with -1 expects a new variant at the end of the list.
    const Case cases[] = {
        {"ES 3.0 takes the highest ES level below its own", kGfxRendererOpenGLES3x, 2, {{11, 1}, {11, 4}}, 0},
        {"an exact level wins", kGfxRendererOpenGLES3x, 2, {{11, 1}, {11, 2}}, 1},
        {"the highest of several lower levels", kGfxRendererOpenGLES3x, 4, {{11, 1}, {11, 3}, {11, 2}}, 1},
        {"desktop levels do not serve an ES device", kGfxRendererOpenGLES3x, 3, {{11, 5}, {11, 4}}, -1},
        {"a desktop device searches 5 to 12", kGfxRendererOpenGLCore, 12, {{17, 5}, {17, 9}, {17, 1}}, 1},
        {"other renderers take the first of theirs", kGfxRendererMetal, 0, {{16, 2}, {16, 1}}, 0},
        {"another renderer's variant is never used", kGfxRendererMetal, 0, {{11, 3}}, -1},
    };
    for (const Case& c : cases)
    {
        // Declared before the shader, because the search below asks for the current device's
        // renderer and level. It also outlives the shader, which is destroyed at the end of the
        // loop body.
        RecordingComputeDevice device(c.device, c.deviceLevel);
        ComputeShader* shader = Object::Produce<ComputeShader>();
        for (const Variant& v : c.variants)
        {
            ComputeShaderVariant variant;
            variant.targetRenderer = v.renderer;
            variant.targetLevel = v.level;
            shader->GetVariants().push_back(variant);
        }
        const ComputeShaderVariant& got = shader->GetCompatibleVariant(kComputeRendererCurrentDevice, 0);
        // The call returns a reference into the variant vector, so the address difference is the
        // index. data() must be read after the call, because appending an empty variant may move
        // the vector's storage.
        const size_t index = size_t(&got - shader->GetVariants().data());
        if (c.expected >= 0)
        {
            EXPECT_EQ(index, size_t(c.expected)) << c.what;
        }
        else
        {
            // An appended variant sits just behind the stored ones: with two stored variants its
            // index is 2.
            EXPECT_EQ(index, c.variants.size()) << c.what;
            EXPECT_EQ(got.targetRenderer, int32_t(c.device)) << c.what;
            EXPECT_TRUE(got.kernels.empty()) << c.what;
            // The appended variant is found again instead of a second one.
            shader->GetCompatibleVariant(kComputeRendererCurrentDevice, 0);
            EXPECT_EQ(shader->GetVariants().size(), c.variants.size() + 1) << c.what;
        }
        DestroySingleObject(shader);
    }
}

// With renderer and level given, the search does not fall back to a lower level. The stored level
// 3 would serve a level 4 device in a current-device search, but asking for level 4 outright
// yields a new empty variant.
TEST(ComputeShaderVariant, AnExplicitRendererAndLevelIsAnExactSearch)
{
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 4);
    ComputeShader* shader = Object::Produce<ComputeShader>();
    ComputeShaderVariant v;
    v.targetRenderer = kGfxRendererOpenGLES3x;
    v.targetLevel = 3;
    shader->GetVariants().push_back(v);
    // The reference is used up within this statement, since the next call appends a variant and
    // may move the vector.
    EXPECT_EQ(shader->GetCompatibleVariant(kGfxRendererOpenGLES3x, 3).targetLevel, 3);
    const ComputeShaderVariant& other = shader->GetCompatibleVariant(kGfxRendererOpenGLES3x, 4);
    EXPECT_EQ(other.targetLevel, 4);
    EXPECT_TRUE(other.kernels.empty());
    DestroySingleObject(shader);
}

// Checks that lookup is case-sensitive and gives -1 for an unknown or empty name, and that kernels
// and their programs follow the variant chosen for the installed device.
TEST_F(ComputeFixture, KernelsAreFoundByNameInTheActiveVariant)
{
    RecordingComputeDevice& device = Device(kGfxRendererOpenGLES3x, 3);
    m_Shader = LoadComputeShader(kTwoKernels);
    const struct
    {
        const char* name;
        int kernel;
    } cases[] = {{"First", 0}, {"Second", 1}, {"first", -1}, {"Third", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(m_Shader->FindKernel(Name(c.name)), c.kernel) << c.name;
    EXPECT_EQ(m_Shader->GetKernelCount(), 2);
    // Loading has already made one program per kernel, before any dispatch.
    EXPECT_EQ(device.m_ProgramsCreated, 2);
    // A device the stored variants do not serve has no kernels to find.
    DestroySingleObject(m_Shader);
    m_Shader = nullptr;
    // Has to be read before the next Device call, which destroys the device this reference points
    // to.
    EXPECT_EQ(device.m_ProgramsDestroyed, 2);
    // The source has a single variant, for renderer 11. On Metal the shader therefore ends up with
    // an empty variant, which has no kernels.
    Device(kGfxRendererMetal, 0);
    m_Shader = LoadComputeShader(kTwoKernels);
    EXPECT_EQ(m_Shader->FindKernel(Name("First")), -1);
    EXPECT_EQ(m_Shader->GetKernelCount(), 0);
}

// Compares the whole constant data before and after each call, so a write that is too long or in
// the wrong place shows up as well as a missing one.
TEST_F(ComputeFixture, ValuesAreWrittenAtTheirOffsetWithTheSizeOfTheirShape)
{
    Device(kGfxRendererOpenGLES3x, 3);
    m_Shader = LoadComputeShader(kTwoKernels);
    // 40 floats are 160 bytes, the largest byteCount below, so no case claims more input than
    // there is. The values start at 1 to differ from zeroed data.
    float source[40];
    for (int i = 0; i < 40; ++i)
        source[i] = float(i + 1);
    struct Case
    {
        const char* name;
        int byteCount;
        uint32_t offset;  // into the constant data
        uint32_t written; // bytes that change
    };
    // Offsets are those of the buffer Params, which comes first in the constant data. _Matrix has
    // 4 columns of 16 bytes, so 64 of the 160 bytes offered are written, from byte 48 up to 111.
    const Case cases[] = {
        {"_Scale", 16, 0, 4},     // one row, no array: columns x 4
        {"_Vec", 8, 16, 8},       // fewer bytes than the value holds: only those
        {"_Vec", 64, 16, 16},     // more: cut to the value
        {"_Matrix", 160, 48, 64}, // four rows: columns x 16
    };
    for (const Case& c : cases)
    {
        // A copy, taken anew for each case: the cases share one shader, and what earlier cases
        // wrote stays in the data.
        std::vector<uint8_t> before = m_Shader->GetCBData();
        EXPECT_TRUE(m_Shader->SetValueParam(Name(c.name), c.byteCount, source)) << c.name;
        const std::vector<uint8_t>& after = m_Shader->GetCBData();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            const bool inside = i >= c.offset && i < c.offset + c.written;
            // Inside the written range the byte comes from the source, counted from the start of
            // the value. For _Vec with 64 bytes, bytes 16 to 31 must equal source bytes 0 to 15,
            // and byte 32 must be unchanged.
            const uint8_t expected = inside ? reinterpret_cast<const uint8_t*>(source)[i - c.offset] : before[i];
            ASSERT_EQ(after[i], expected) << c.name << " byte " << i;
        }
    }
}

// A single row outside an array is packed, at 4 bytes a column. In an array each element takes a
// full 16 bytes, so 1x2[3] is 48. With several rows each column takes 16 bytes: 3x2[1] is 2 x 16 =
// 32. An array size of 1 still counts as an array, so 1x1[1] takes 16 bytes where 1x1[0] takes 4.
TEST(ComputeShaderParam, ByteSizeOfEachShape)
{
    const struct
    {
        int rows, cols, array;
        uint32_t bytes;
    } cases[] = {{1, 1, 0, 4},   {1, 4, 0, 16}, {1, 2, 3, 48}, {4, 4, 0, 64},
                 {4, 4, 2, 128}, {3, 2, 1, 32}, {1, 1, 1, 16}};
    for (const auto& c : cases)
    {
        ComputeShaderParam p;
        p.rowCount = c.rows;
        p.colCount = c.cols;
        p.arraySize = c.array;
        EXPECT_EQ(p.GetByteSize(), c.bytes) << c.rows << "x" << c.cols << "[" << c.array << "]";
    }
}

TEST_F(ComputeFixture, ANameInTwoBuffersWritesOnlyTheFirstAndUnknownNamesGoToUniforms)
{
    RecordingComputeDevice& device = Device(kGfxRendererOpenGLES3x, 3);
    m_Shader = LoadComputeShader(kTwoKernels);
    // A dispatch cleans just the buffers its kernel uses, so both kernels have to run before the
    // dirty mask is 0. After that, a set bit can only come from the value set below.
    ASSERT_TRUE(m_Shader->DispatchComputeShader(0, 1, 1, 1));
    ASSERT_TRUE(m_Shader->DispatchComputeShader(1, 1, 1, 1));
    ASSERT_EQ(m_Shader->GetCBDirtyMask(), 0u);
    const float v = 7.0f;
    m_Shader->SetValueParam(Name("_Twice"), 4, &v);
    // Bit 0 stands for Params, the first buffer declared. Bit 1, for Other, must stay clear.
    EXPECT_EQ(m_Shader->GetCBDirtyMask(), 1u);
    float first = 0, second = 0;
    // GetCBOffset gives where a buffer starts in the shared data. _Twice lies at byte 32 of Params
    // and at byte 0 of Other.
    std::memcpy(&first, m_Shader->GetCBData().data() + m_Shader->GetCBOffset(0) + 32, 4);
    std::memcpy(&second, m_Shader->GetCBData().data() + m_Shader->GetCBOffset(1), 4);
    EXPECT_EQ(first, 7.0f);
    EXPECT_EQ(second, 0.0f);
    EXPECT_TRUE(device.m_Uniforms.empty());
    // A name no buffer holds is set on every kernel's program that has it as a uniform.
    EXPECT_TRUE(m_Shader->SetValueParam(Name("_Loose"), 16, &v));
    // One entry for each of the two kernels, with the byte count that reached the device.
    EXPECT_EQ(device.m_Uniforms, (std::vector<std::string>{"_Loose:16", "_Loose:16"}));
}

// Follows one shader through three dispatches: a direct one, an indirect one on the other kernel,
// and a direct one after an output slot changes from texture to buffer. The dirty mask is checked
// along the way.
TEST_F(ComputeFixture, DispatchBindsTheKernelsResourcesAndCleansOnlyItsBuffers)
{
    RecordingComputeDevice& device = Device(kGfxRendererOpenGLES3x, 3);
    m_Shader = LoadComputeShader(kTwoKernels);
    EXPECT_EQ(device.m_CBsCreated, 2);
    // Bits 0 and 1, one for each constant buffer.
    EXPECT_EQ(m_Shader->GetCBDirtyMask(), 3u); // nothing uploaded yet
    const ComputeBufferID result(41), data(42);
    EXPECT_TRUE(m_Shader->SetBufferParam(0, Name("Result"), result));
    EXPECT_TRUE(m_Shader->SetBufferParam(0, Name("Data"), data));
    EXPECT_TRUE(m_Shader->SetTextureParam(0, Name("_Source"), TextureID(12), kTexDim2D));
    const float scale = 3.0f;
    m_Shader->SetValueParam(Name("_Scale"), 4, &scale);

    ASSERT_TRUE(m_Shader->DispatchComputeShader(0, 4, 2, 1));
    EXPECT_EQ(device.m_Dispatches, 1);
    // Two separate calls reach the device, one to bind the program and one to dispatch it. Both
    // must carry the program of the kernel asked for.
    EXPECT_EQ(device.m_BoundProgram, m_Shader->GetKernelState(0).program);
    EXPECT_EQ(device.m_DispatchedProgram, m_Shader->GetKernelState(0).program);
    EXPECT_EQ(device.m_Groups[0], 4u);
    EXPECT_EQ(device.m_Groups[1], 2u);
    // The device receives the full dirty mask, including the bit of a buffer this kernel does not
    // use.
    EXPECT_EQ(device.m_UploadedDirtyMask, 3u);
    // One entry per constant buffer of the shader, not per buffer of the kernel. -1 marks Other,
    // which First does not bind.
    EXPECT_EQ(device.m_CBBindPoints, (std::vector<int>{0, -1}));
    float uploaded = 0;
    // _Scale lies at byte 0 of the first buffer, so it is the first float of the recorded data.
    std::memcpy(&uploaded, device.m_CBData.data(), 4);
    EXPECT_EQ(uploaded, 3.0f);
    EXPECT_EQ(device.m_OutBuffers, (std::vector<ComputeBufferID>{result}));
    EXPECT_EQ(device.m_OutBindPoints, (std::vector<uint32_t>{0}));
    EXPECT_EQ(device.m_InBuffers, (std::vector<ComputeBufferID>{data}));
    EXPECT_EQ(device.m_InBindPoints, (std::vector<int32_t>{1}));
    EXPECT_EQ(device.m_Textures, (std::vector<TextureID>{TextureID(12)}));
    // The kernel used buffer 0 only: buffer 1 stays dirty for the second kernel.
    EXPECT_EQ(m_Shader->GetCBDirtyMask(), 2u);

    // A texture on an output name marks the slot as a texture; a buffer clears it again.
    m_Shader->SetTextureParam(1, Name("Result"), TextureID(13), kTexDim2D);
    // The indirect form: the group counts come from buffer 50, starting at byte 12, instead of
    // from arguments.
    ASSERT_TRUE(m_Shader->DispatchComputeShader(1, ComputeBufferID(50), 12));
    // Second binds Result at 3. The texture flag is a bit added to that bind point, so the device
    // can tell both kinds of output apart in one list.
    EXPECT_EQ(device.m_OutBindPoints, (std::vector<uint32_t>{3u | kComputeOutputTextureBit}));
    EXPECT_EQ(device.m_ArgsBuffer, ComputeBufferID(50));
    EXPECT_EQ(device.m_ArgsOffset, 12u);
    EXPECT_EQ(m_Shader->GetCBDirtyMask(), 0u);
    m_Shader->SetBufferParam(1, Name("Result"), result);
    m_Shader->DispatchComputeShader(1, 1, 1, 1);
    // The plain 3 shows that setting a buffer removed the flag left by the texture.
    EXPECT_EQ(device.m_OutBindPoints, (std::vector<uint32_t>{3u}));
}

// Both dispatch overloads are tried for each failure, and each must log its message, leave the
// device's dispatch count at 0 and return false.
TEST_F(ComputeFixture, DispatchFailuresAreLoggedWithTheShaderAndDispatchNothing)
{
    struct Case
    {
        const char* what;
        bool compute;
        unsigned kernel;
        const char* message;
    };
    const Case cases[] = {
        {"no compute support", false, 0, "Platform does not support compute shaders"},
        {"a kernel index past the end", true, 2, "Kernel index (2) out of range"},
        {"a kernel whose program failed", true, 1, "Kernel at index (1) is invalid"},
    };
    for (const Case& c : cases)
    {
        RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3, c.compute);
        // Must be set before the shader is loaded, because programs are created during loading.
        device.m_FailKernel = "Second";
        ComputeShader* shader = LoadComputeShader(kTwoKernels);
        // Starts after loading, so that the counts below cover dispatch messages alone and not
        // what loading a failed kernel may log.
        LogCapture log;
        EXPECT_FALSE(shader->DispatchComputeShader(c.kernel, 1, 1, 1)) << c.what;
        EXPECT_FALSE(shader->DispatchComputeShader(c.kernel, ComputeBufferID(1), 0)) << c.what;
        EXPECT_EQ(device.m_Dispatches, 0) << c.what;
        EXPECT_EQ(log.CountContaining(c.message), 2u) << c.what;
        // Together with the count above this proves that a failed dispatch logs exactly one
        // message: two calls, two messages.
        EXPECT_EQ(log.Count(), 2u) << c.what;
        DestroySingleObject(shader);
    }
}

// The two setters treat a bad index differently: the texture setter returns false without a
// message, the buffer setter also logs. Both differ from a valid kernel that lacks the name, which
// counts as success.
TEST_F(ComputeFixture, BadKernelIndicesInSetters)
{
    RecordingComputeDevice& device = Device(kGfxRendererOpenGLES3x, 3);
    m_Shader = LoadComputeShader(kTwoKernels);
    LogCapture log;
    EXPECT_FALSE(m_Shader->SetTextureParam(2, Name("_Source"), TextureID(1), kTexDim2D));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(m_Shader->SetBufferParam(7, Name("Result"), ComputeBufferID(1)));
    EXPECT_TRUE(log.Contains("Kernel index (7) out of range"));
    // Names a kernel does not bind change nothing and are not errors.
    EXPECT_TRUE(m_Shader->SetBufferParam(1, Name("Data"), ComputeBufferID(9)));
    EXPECT_TRUE(m_Shader->DispatchComputeShader(1, 1, 1, 1));
    // Second has no input named Data, so buffer 9 must not turn up in the resources of the
    // dispatch.
    EXPECT_TRUE(device.m_InBuffers.empty());
}

// Damages one table at a time and checks that the rest of the shader stays usable: a refused
// kernel does not take its neighbour along, and a refused value or buffer does not cost a kernel.
TEST_F(ComputeFixture, MalformedStoredTablesAreRefusedWithAMessage)
{
    // Wide binds 17 outputs, one more than the limit of 16. Fine binds nothing and must still get
    // its program, hence one usable kernel.
    std::string tooMany = "ComputeShader \"Test/TooMany\"\nKernel Wide\n";
    for (int i = 0; i < 17; ++i)
        tooMany += "  Output Out" + std::to_string(i) + " " + std::to_string(i) + "\n";
    tooMany += "EndKernel\nKernel Fine\nEndKernel\nGLSL\n#version 310 es\nvoid main() {}\nENDGLSL\n";
    // At offset 110 the 4-byte value would end at 114, past the 112 bytes of Params.
    const std::string outside = WithCode(kTwoKernels, "Param _Scale Float 0 1 1", "Param _Scale Float 110 1 1");
    const std::string hugeBuffer = WithCode(kTwoKernels, "CBuffer Params 112", "CBuffer Params 70000");
    struct Case
    {
        const char* what;
        std::string source;
        const char* message;
        int usableKernels;
    };
    const Case cases[] = {
        {"a kernel with 17 outputs", tooMany, "binds more than 16 resources", 1},
        {"a value past the end of its buffer", outside, "1 values lie outside the buffer", 2},
        {"a buffer larger than a constant buffer may be", hugeBuffer, "has an invalid size 70000", 2},
    };
    for (const Case& c : cases)
    {
        RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
        // Starts before loading, because the tables are checked and the messages logged while the
        // shader is loaded.
        LogCapture log;
        ComputeShader* shader = LoadComputeShader(c.source);
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        int usable = 0;
        // IsValid adds 1 for a kernel with a program and 0 for one without.
        for (int k = 0; k < shader->GetKernelCount(); ++k)
            usable += shader->GetKernelState(k).program.IsValid();
        EXPECT_EQ(usable, c.usableKernels) << c.what;
        // Counts the programs still alive, so a program that was made and released again for a
        // refused kernel would not upset the result.
        EXPECT_EQ(device.m_ProgramsCreated - device.m_ProgramsDestroyed, c.usableKernels) << c.what;
        // Setting the refused value writes nothing anywhere.
        const std::vector<uint8_t> before = shader->GetCBData();
        const float big[4] = {1, 2, 3, 4};
        shader->SetValueParam(Name("_Scale"), sizeof(big), big);
        // Two usable kernels mark the cases derived from kTwoKernels, which declare _Scale. The
        // source with too many outputs has no constant buffers to compare.
        if (c.usableKernels == 2)
        {
            EXPECT_EQ(shader->GetCBData(), before) << c.what;
        }
        DestroySingleObject(shader);
    }
}

// Cuts a valid record at many lengths and loads what is left. It passes if loading and dispatching
// get through, failed dispatches come with a message, and nothing created on the device is left
// over.
TEST_F(ComputeFixture, EveryTruncatedRecordReadsWithoutCrashing)
{
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
    const std::vector<uint8_t> record = compute_test_support::BuildComputeRecord(kTwoKernels);
    // The step is odd, so the cuts fall at changing positions within multi-byte fields. Size 0, an
    // empty record, is included; the complete record is not.
    for (size_t size = 0; size < record.size(); size += 7)
    {
        LogCapture log;
        ComputeShader* shader =
            compute_test_support::LoadComputeRecord(std::vector<uint8_t>(record.begin(), record.begin() + long(size)));
        // Whatever was read, dispatching any kernel either works or fails with a message.
        for (unsigned k = 0; k < 3; ++k)
        {
            // Index 2 lies past both kernels of the source, so the failing path is taken even
            // where the cut left both kernels intact.
            if (!shader->DispatchComputeShader(k, 1, 1, 1))
            {
                EXPECT_GT(log.Count(), 0u) << size;
            }
        }
        DestroySingleObject(shader);
    }
    // Destroying every shader freed every program it made.
    EXPECT_EQ(device.m_ProgramsCreated, device.m_ProgramsDestroyed);
    // The device counts single buffers, not calls, so a shader that freed part of its set would
    // show here.
    EXPECT_EQ(device.m_CBsCreated, device.m_CBsDestroyed);
}

// Each source breaks one rule of the format. The builder must return false and fill in the error,
// which is searched for a fragment so that the rest of the wording stays free.
TEST(ComputeShaderBuilder, MalformedSourcesNameTheirLine)
{
    // Lines count from 1: "Output R x" is the third line, and x is no bind point number.
    // 99999999999 does not fit in 32 bits and must be refused rather than cut to some other level.
    const struct
    {
        const char* source;
        const char* message;
    } cases[] = {
        {"ComputeShader \"A\"\nGLSL\nvoid main() {}\nENDGLSL\n", "no Kernel"},
        {"ComputeShader \"A\"\nKernel K\nEndKernel\n", "no GLSL"},
        {"Kernel K\nEndKernel\nGLSL\nx\nENDGLSL\n", "no ComputeShader name"},
        {"ComputeShader \"A\"\nKernel K\n", "Kernel without EndKernel"},
        {"ComputeShader \"A\"\nKernel K\nOutput R x\nEndKernel\n", "line 3: unexpected"},
        {"ComputeShader \"A\"\nCBuffer P 16\nParam _X Double 0 1 1\n", "line 3: unknown parameter type 'Double'"},
        {"ComputeShader \"A\"\nKernel K\nEndKernel\nGLSL\nvoid main() {}\n", "GLSL without ENDGLSL"},
        {"ComputeShader \"A\"\nTarget 11 99999999999\n", "line 2: unexpected"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> record;
        core::string error;
        EXPECT_FALSE(BuildComputeShaderRecord(c.source, record, error)) << c.source;
        EXPECT_NE(std::string(error.c_str()).find(c.message), std::string::npos) << error.c_str();
    }
}
} // namespace compute_shader_tests

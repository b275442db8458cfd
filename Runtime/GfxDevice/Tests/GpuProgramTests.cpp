/*
 * Checks how a program's parameters become one flat buffer, how that buffer is read back, and how
 * program types and GLSL text are judged. Parameters are added first, a size bound may then be
 * computed, and PrepareValues writes values from property sheets. Value records start with a word
 * holding the count in the high half and the parameter index in the low half. Loose values come
 * first, then the special constant buffers, textures, buffers and samplers. Most tests compare the
 * buffer as 32-bit words.
 */
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Copies with memcpy, so the byte buffer needs no particular alignment. The division drops a last
// partial word, so sizes that are not a multiple of 4 would go unnoticed here.
std::vector<uint32_t> Words(const dynamic_array<uint8_t>& buffer)
{
    std::vector<uint32_t> words(buffer.size() / 4);
    std::memcpy(words.data(), buffer.data(), words.size() * 4);
    return words;
}

Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

TEST(GpuProgramParametersTest, AnEmptyProgramPreparesToSixteenBytes)
{
    GpuProgramParameters params;
    params.UpdatePrepareValuesMaximumBufferSize();
    dynamic_array<uint8_t> buffer;
    params.PrepareValues(nullptr, nullptr, buffer, 0, nullptr, nullptr);
    // Even without parameters each section leaves one word: the end of the loose values, zero
    // textures, the end of the buffers and zero samplers, 4 x 4 = 16 bytes.
    EXPECT_EQ((std::vector<uint32_t>{0x0000FFFFu, 0u, 0xFFFFFFFFu, 0u}), Words(buffer));
    EXPECT_LE(buffer.size(), params.GetMaxPreparedSize());
}

TEST(GpuProgramParametersTest, PreparingAppendsAfterWhatTheBufferHoldsAndGrowsWithoutLosingIt)
{
    // Without the bound the buffer grows while values are written; the words
    // before the call and those already written must survive each move.
    GpuProgramParameters empty;
    GpuProgramParameters full;
    for (int i = 0; i < 12; ++i)
        full.AddMatrixParam(("_M" + std::to_string(i)).c_str(), 64 * i, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    full.AddTextureParam("_MainTex", 0, -1, false, kTexDim2D, nullptr);
    full.AddSamplerParam(3, 7);
    ShaderPropertySheet sheet;
    Matrix4x4f m;
    // Every element equals its position, so one that is shifted or lost shows up by value.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i);
    sheet.SetMatrix(Name("_M5"), m);
    // The same parameters are prepared into an empty buffer and behind three marker words. The
    // second result must be the markers followed by exactly the first result, so the bytes do not
    // depend on where writing starts.
    for (GpuProgramParameters* params : {&empty, &full})
    {
        dynamic_array<uint8_t> alone;
        params->PrepareValues(&sheet, nullptr, alone, 0, nullptr, nullptr);
        dynamic_array<uint8_t> appended;
        const uint32_t before[3] = {11, 22, 33};
        appended.resize_buffer(sizeof(before));
        std::memcpy(appended.data(), before, sizeof(before));
        params->PrepareValues(&sheet, nullptr, appended, 0, nullptr, nullptr);
        std::vector<uint32_t> expected{11, 22, 33};
        const std::vector<uint32_t> aloneWords = Words(alone);
        expected.insert(expected.end(), aloneWords.begin(), aloneWords.end());
        EXPECT_EQ(expected, Words(appended));
    }
    const std::vector<uint32_t> w = [&]
    {
        dynamic_array<uint8_t> buffer;
        full.PrepareValues(&sheet, nullptr, buffer, 0, nullptr, nullptr);
        return Words(buffer);
    }();
    // A matrix record is one header word and 16 values, so six take 6 * 17 = 102 words. The index
    // read below is 5 * 17 + 1 + 15 = 101, the last word of the sixth record.
    ASSERT_GT(w.size(), 6u * 17u);
    float value;
    std::memcpy(&value, &w[5 * 17 + 1 + 15], 4);
    EXPECT_EQ(15.0f, value); // the sixth matrix, last element
    EXPECT_EQ(7u, w.back()); // the sampler closes the buffer
}

// Both programs end with the same four parameters. The stale one computes its bound when it has
// just the first, the exact one after the last.
TEST(GpuProgramParametersTest, ABoundComputedBeforeMoreParametersWereAddedStillGivesTheSameBytes)
{
    // The writer sizes the buffer once from the program's bound and trims it at
    // the end; a bound made before later parameters must neither cut nor pad.
    auto build = [](GpuProgramParameters& params, bool boundFirst)
    {
        params.AddVectorParam("_Glossiness", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
        if (boundFirst)
            params.UpdatePrepareValuesMaximumBufferSize();
        params.AddVectorParam("_Color", 16, 3, kShaderParamFloat, 4, -1, -1, nullptr);
        params.AddMatrixParam("_Shadow", 64, 2, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        params.AddTextureParam("_MainTex", 0, -1, false, kTexDim2D, nullptr);
        if (!boundFirst)
            params.UpdatePrepareValuesMaximumBufferSize();
    };
    GpuProgramParameters stale;
    GpuProgramParameters exact;
    build(stale, true);
    build(exact, false);
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_Glossiness"), 0.25f);
    sheet.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4));
    dynamic_array<uint8_t> fromStale;
    dynamic_array<uint8_t> fromExact;
    stale.PrepareValues(&sheet, nullptr, fromStale, 0, nullptr, nullptr);
    exact.PrepareValues(&sheet, nullptr, fromExact, 0, nullptr, nullptr);
    EXPECT_GT(stale.GetMaxPreparedSize(), 0u);
    // Proves that the case is really exercised: the old bound is smaller than the result, so the
    // buffer had to grow while it was being written.
    EXPECT_LT(stale.GetMaxPreparedSize(), fromStale.size());
    EXPECT_LE(fromExact.size(), exact.GetMaxPreparedSize());
    EXPECT_EQ(Words(fromExact), Words(fromStale));
}

// The three parameters cover the three sources: one found in the global sheet, one found nowhere
// and one found in the local sheet. Values that the local sheet does not supply get a patch entry,
// so that they can be filled in later.
TEST(GpuProgramParametersTest, ArraysArePaddedAndPatchedByTheirSource)
{
    GpuProgramParameters params;
    // Declared with eight elements, while the global sheet below supplies three. The record keeps
    // the declared size and fills the rest with zeros, giving 1, 2, 3, 0, 0, 0, 0, 0.
    params.AddVectorParam("_Weights", 0, 8, kShaderParamFloat, 1, -1, -1, nullptr);
    params.AddVectorParam("_Missing", 1, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    params.AddVectorParam("_Local", 2, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    params.UpdatePrepareValuesMaximumBufferSize();
    ShaderPropertySheet global;
    const float weights[3] = {1, 2, 3};
    global.SetFloatArray(Name("_Weights"), weights, 3);
    ShaderPropertySheet local;
    local.SetVector(Name("_Local"), Vector4f(4, 5, 6, 7));
    dynamic_array<uint8_t> buffer;
    GfxPatchInfo patches;
    // The 100 is the base offset added to the recorded patch positions; it does not move the data
    // inside this buffer.
    params.PrepareValues(&local, &global, buffer, 100, &patches, nullptr);
    const std::vector<uint32_t> w = Words(buffer);
    // One header word and eight floats must be there before they are read.
    ASSERT_GE(w.size(), 9u);
    EXPECT_EQ((8u << 16) | 0u, w[0]); // the scalar array sorts first
    float values[8];
    std::memcpy(values, &w[1], sizeof(values));
    EXPECT_EQ(3.0f, values[2]);
    EXPECT_EQ(0.0f, values[3]);
    EXPECT_EQ(0.0f, values[7]);
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kTypeFloat].size());
    const GfxPatch& floatPatch = patches.patches[GfxPatchInfo::kTypeFloat][0];
    // Source and destination counts are kept apart, so that a patch copies no more than the three
    // elements the source has.
    EXPECT_EQ(3u, floatPatch.m_SourceCount);
    EXPECT_EQ(8u, floatPatch.m_Count);
    // Base offset 100 plus the 4 bytes of the record's header: the patch points at the values, not
    // at the header.
    EXPECT_EQ(104u, floatPatch.m_BufferOffset);
    // The missing vector is patched with source -1; the local one is never patched.
    ASSERT_EQ(1u, patches.patches[GfxPatchInfo::kTypeVector].size());
    EXPECT_EQ(-1, patches.patches[GfxPatchInfo::kTypeVector][0].m_SourceOffset);
    EXPECT_LE(buffer.size(), params.GetMaxPreparedSize());
}

// The add order differs while each parameter keeps its index and value. Equal buffers mean that
// the layout follows from the parameters themselves and not from the order in which they were
// declared.
TEST(GpuProgramParametersTest, AddOrderDoesNotChangeThePreparedBuffer)
{
    auto build = [](bool reversed)
    {
        GpuProgramParameters params;
        auto addFloat = [&] { params.AddVectorParam("_F", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr); };
        auto addVector = [&] { params.AddVectorParam("_V", 4, 0, kShaderParamFloat, 4, -1, -1, nullptr); };
        auto addMatrix = [&] { params.AddMatrixParam("_M", 8, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr); };
        if (reversed)
        {
            addMatrix();
            addVector();
            addFloat();
        }
        else
        {
            addFloat();
            addMatrix();
            addVector();
        }
        params.UpdatePrepareValuesMaximumBufferSize();
        ShaderPropertySheet sheet;
        sheet.SetFloat(Name("_F"), 2.0f);
        sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
        dynamic_array<uint8_t> buffer;
        params.PrepareValues(&sheet, nullptr, buffer, 0, nullptr, nullptr);
        EXPECT_EQ(1u, params.GetFloatCount());
        EXPECT_EQ(1u, params.GetVectorCount());
        EXPECT_EQ(1u, params.GetMatrixCount());
        return Words(buffer);
    };
    EXPECT_EQ(build(false), build(true));
}

// Built-in matrices are recognised by name and their index goes into a fixed slot.
// orrery_ObjectToWorld fills slot 0 and leaves the value list empty, whereas orrery_MatrixV fills
// slot 2 and is also kept as an ordinary value.
TEST(GpuProgramParametersTest, InstanceMatricesFillTheirSlots)
{
    GpuProgramParameters params;
    params.AddMatrixParam("orrery_ObjectToWorld", 0, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    EXPECT_EQ(0, params.GetInstanceMatrix(0).m_Index);
    EXPECT_TRUE(params.GetValueParams().empty());
    params.AddMatrixParam("orrery_MatrixV", 64, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    EXPECT_EQ(64, params.GetInstanceMatrix(2).m_Index);
    EXPECT_EQ(1u, params.GetValueParams().size());
    PropertyNamesSet names;
    params.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, &names);
    params.AddVectorParam("orrery_LightColor0", 0, 0, kShaderParamFloat, 4, -1, -1, &names);
    EXPECT_EQ(1u, names.size()); // built-ins are not collected
}

TEST(GpuProgramParametersTest, SpecialConstantBuffersAreTerminators)
{
    GpuProgramParameters params;
    // The returned number identifies the constant buffer and is passed on when its parameters are
    // added, so the buffer has to be added first.
    const int instancing = params.AddConstantBuffer("OrreryInstancing_PerDraw", 256, 1, 1);
    params.AddVectorParam("_InstanceColor", 0, 0, kShaderParamFloat, 4, instancing, -1, nullptr);
    const int stereo = params.AddConstantBuffer("OrreryStereoGlobals", 1088, 2, 2);
    params.AddVectorParam("_Eye", 0, 0, kShaderParamFloat, 4, stereo, -1, nullptr);
    params.UpdatePrepareValuesMaximumBufferSize();
    dynamic_array<uint8_t> full;
    params.PrepareValues(nullptr, nullptr, full, 0, nullptr, nullptr);
    // Three terminators, for the loose values, instancing and stereo, then the texture, buffer and
    // sampler words. The vectors added to the two special buffers leave no records in the normal
    // pass.
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFFFFFFu, 0}), Words(full));
    ShaderPropertySheet sheet;
    sheet.SetVector(Name("_InstanceColor"), Vector4f(1, 1, 1, 1));
    dynamic_array<uint8_t> overriding;
    // The overriding pass does write an instancing value that the sheet holds.
    params.PrepareOverridingValues(sheet, overriding);
    const std::vector<uint32_t> w = Words(overriding);
    ASSERT_EQ(11u, w.size()); // loose end, instancing record (1 + 4) and end, stereo end, textures, buffers, samplers
    // Word 0 ends the loose values, so the instancing record starts at word 1 with count 1 and
    // index 0.
    EXPECT_EQ((1u << 16) | 0u, w[1]);
}

// The reader must check each header against the parameter list and the end of the data before it
// calls the visitor. The intact buffer is read first, so that the later refusals are due to the
// altered words.
TEST(GpuProgramParametersTest, ABadRecordFromDataIsRefused)
{
    GpuProgramParameters params;
    params.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    params.UpdatePrepareValuesMaximumBufferSize();
    dynamic_array<uint8_t> buffer;
    params.PrepareValues(nullptr, nullptr, buffer, 0, nullptr, nullptr);
    int visited = 0;
    auto visit = [&](const PreparedValue&) { ++visited; };
    EXPECT_NE(nullptr,
              ReadPreparedValueBlock(buffer.data(), buffer.data() + buffer.size(), params.GetValueParams(), visit));
    EXPECT_EQ(1, visited);

    // Count 1 for index 7, which no parameter has.
    const uint32_t badIndex = (1u << 16) | 7u;
    std::memcpy(buffer.data(), &badIndex, 4);
    // Created after the good read, so the count below covers the refused reads alone.
    LogCapture log;
    EXPECT_EQ(nullptr,
              ReadPreparedValueBlock(buffer.data(), buffer.data() + buffer.size(), params.GetValueParams(), visit));
    // A valid index with a count of 200 vectors would need 200 * 16 = 3200 bytes, far more than
    // the buffer holds.
    const uint32_t tooLong = (200u << 16) | 0u;
    std::memcpy(buffer.data(), &tooLong, 4);
    EXPECT_EQ(nullptr,
              ReadPreparedValueBlock(buffer.data(), buffer.data() + buffer.size(), params.GetValueParams(), visit));
    // Two bytes cannot hold even the 4-byte header word, so the reader has to stop before loading
    // it.
    EXPECT_EQ(nullptr, ReadPreparedValueBlock(buffer.data(), buffer.data() + 2, params.GetValueParams(), visit));
    // One message for each of the three refusals, and the visitor count stays at 1 because a
    // refused record is never handed over.
    EXPECT_EQ(3u, log.Count());
    EXPECT_EQ(1, visited);
}

TEST(GpuProgramTest, UsabilityFollowsTheRenderer)
{
    EXPECT_EQ(kGpuProgramUsable, CheckGpuProgramUsable(kShaderGpuProgramGLES3)); // renderer 4 runs everything
    EXPECT_EQ(kGpuProgramUnrecognised, CheckGpuProgramUsable(ShaderGpuProgramType(30)));
    EXPECT_EQ(kGpuProgramUnrecognised, CheckGpuProgramUsable(ShaderGpuProgramType(0)));
    CreateGpuProgramOutput output;
    GfxProgramBlob blob;
    LogCapture log;
    EXPECT_EQ(nullptr, GetGfxDevice().CreateGpuProgram(ShaderGpuProgramType(30), blob, output));
    // Repeated on purpose: the message is logged for each attempt, not just the first.
    EXPECT_EQ(nullptr, GetGfxDevice().CreateGpuProgram(ShaderGpuProgramType(30), blob, output));
    EXPECT_EQ(2u,
              log.CountContaining("GpuProgram creation error: shader program type is unrecognised. You might have a "
                                  "precompiled shader asset from an old Orrery version."));
    EXPECT_EQ(nullptr, GetGfxDevice().CreateGpuProgram(kShaderGpuProgramMetalVS, blob, output)); // silently
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ(-1, output.m_ShaderChannels);
    EXPECT_NE(nullptr, output.CreateParams());
}

TEST(GpuProgramTest, SamplerBlocksGoToTheDevice)
{
    NullGfxDevice device;
    // A count of 2 followed by two pairs, (0, 7) and (1, 9). The call returns the position after
    // the block, 1 + 2 * 2 = 5 words or 20 bytes on, so that the caller can continue reading
    // there.
    const uint32_t block[5] = {2, 0, 7, 1, 9};
    const uint8_t* end =
        GpuProgram::ApplySamplerParameters(reinterpret_cast<const uint8_t*>(block), device, kShaderFragment);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(block) + 20, end);
}

// A name counts as an array if it ends in [0] or if its size is above 1. The flag reports the
// suffix alone. It is still true from the first call when "ab" is tested, which shows that it is
// also written when the answer is no.
TEST(GlslTextTest, ParameterArrays)
{
    bool zero = false;
    EXPECT_TRUE(glsl::IsShaderParameterArray("a[0]", 4, 1, &zero));
    EXPECT_TRUE(zero);
    EXPECT_FALSE(glsl::IsShaderParameterArray("ab", 2, 1, &zero));
    EXPECT_FALSE(zero);
    // The flag is optional; null is accepted.
    EXPECT_TRUE(glsl::IsShaderParameterArray("ab", 2, 3, nullptr));
}

TEST(GlslTextTest, DefineBlocks)
{
    std::string rest;
    // The block starts right after the define's name, so it keeps that line's break. The rest
    // loses everything from #ifdef to the end of the #endif line.
    EXPECT_EQ("\nv();\n", glsl::ExtractDefineBlock("VERTEX", "A\n#ifdef VERTEX\nv();\n#endif\nB\n", &rest));
    EXPECT_EQ("A\nB\n", rest);
    // The inner #if has to be counted, or its #endif would close the block early and drop "b".
    const std::string nested = "#ifdef VERTEX\n#if X\na\n#endif\nb\n#endif\n";
    EXPECT_EQ("\n#if X\na\n#endif\nb\n", glsl::ExtractDefineBlock("VERTEX", nested, nullptr));
    // A block without its #endif is not extracted: the result is empty and the rest is the whole
    // input, so no text is lost.
    const std::string unclosed = "A\n#ifdef VERTEX\nv();\n";
    EXPECT_EQ("", glsl::ExtractDefineBlock("VERTEX", unclosed, &rest));
    EXPECT_EQ(unclosed, rest);
    // The name must match as a whole word; VERTEXCOLOR merely begins with VERTEX.
    EXPECT_EQ("", glsl::ExtractDefineBlock("VERTEX", "#ifdef VERTEXCOLOR\nc\n#endif\n", &rest));
}

// The result says whether the name has the form of a struct array member, not whether it could be
// split. Two rows return true with an error and empty names, so a caller has to look at the error
// text as well.
TEST(GlslTextTest, StructArrayUniforms)
{
    struct Case
    {
        const char* name;
        bool result;
        const char* structName;
        const char* member;
        int index;
        const char* error;
    };
    const Case cases[] = {
        {"s[2].m", true, "s", "m", 2, ""},
        {"s[0].m", true, "s", "m", 0, ""},
        {"s[x].m", true, "", "", 0, "array index of struct parameter 's[x].m' cannot be recognized"},
        {"s[1].a[2].m", true, "", "", -1, "struct parameter 's[1].a[2].m' has nested arrays"},
        {"s.m", false, "", "", -1, ""},
    };
    for (const Case& c : cases)
    {
        std::string structName, member, error;
        // Starts at -1, so a row that expects 0 shows that the function wrote the index.
        int index = -1;
        EXPECT_EQ(c.result, glsl::IsStructArrayUniform(c.name, structName, member, index, error)) << c.name;
        EXPECT_EQ(c.structName, structName) << c.name;
        EXPECT_EQ(c.member, member) << c.name;
        EXPECT_EQ(c.error, error) << c.name;
        // A row with index -1 leaves the index unchecked.
        if (c.index >= 0)
        {
            EXPECT_EQ(c.index, index) << c.name;
        }
    }
}
} // namespace

// The stored shader form: record round trips, the pass name table, the older
// state layout, choosing and unpacking the program block, and program blobs.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/GpuProgramBlob.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/GpuProgramBlobWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tintwork;
using transfer_test_support::ReadValue;
using transfer_test_support::WriteValue;

namespace
{
// Keywords go in by registering each name and setting the bit at the index it gets, so the set's
// bits depend on the order of registration. The caller's colour name sits beside a matrix and a
// texture name that are the same in each record, which gives two stages names to share.
SerializedSubProgram SubProgramWith(const std::vector<const char*>& keywordNames, const char* color)
{
    SerializedSubProgram sp;
    for (const char* k : keywordNames)
        sp.m_KeywordSet.set(size_t(keywords::Create(k)));
    sp.AddVectorParam(color, 0, 0, 0, 4);
    sp.AddMatrixParam("orrery_ObjectToWorld", 16, 0, 0, 4);
    sp.AddTextureParam("_MainTex", 0, 0, false, 2);
    sp.m_BlobIndex = 3;
    return sp;
}

// Names and keywords must cross as text, looked up through the pass's table, because keyword
// indices are only valid in the registry that handed them out. The test swaps that registry
// between writing and reading to show it.
TEST(SerializedPass, NamesAndKeywordsSurviveARoundTripWithOtherKeywordIndices)
{
    shader_test_support::FreshTables tables;
    SerializedPass pass;
    // Bit n of the mask stands for m_Programs[n]: the value is binary 110, so stages 1 and 2 are
    // stored and stage 3 is left out although it holds a record.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(SubProgramWith({"FOO_ON"}, "_Color"));
    pass.m_Programs[2].m_SubPrograms.push_back(SubProgramWith({"FOO_ON", "BAR_ON"}, "_Color"));
    // A stage whose bit is clear contributes nothing.
    pass.m_Programs[3].m_SubPrograms.push_back(SubProgramWith({}, "_Hidden"));
    // Writing also fills the name table and the keyword indices of the source pass itself, which
    // is why the checks below can look at pass rather than at a copy.
    std::vector<uint8_t> bytes = WriteValue(pass);

    // The names shared by both stages have one entry; the first met is 0.
    ASSERT_EQ(0, pass.m_NameIndices.at("_Color"));
    // A name from the skipped stage in the table would be stored with no record referring to it.
    EXPECT_EQ(0u, pass.m_NameIndices.count("_Hidden"));
    EXPECT_EQ(pass.m_Programs[1].m_SubPrograms[0].m_KeywordIndices[0],
              pass.m_Programs[2].m_SubPrograms[0].m_KeywordIndices[0]);

    // Another process registers other keywords first.
    keywords::Cleanup();
    // From here the keyword bits still held in pass mean nothing in the new registry; just the
    // bytes are used.
    keywords::Initialize();
    const int other = keywords::Create("SOMETHING_ELSE");
    SerializedPass copy;
    ReadValue(bytes, copy);
    const SerializedSubProgram& frag = copy.m_Programs[2].m_SubPrograms[0];
    EXPECT_EQ("_Color", std::string(frag.m_VectorParams[0].m_Name.c_str()));
    EXPECT_EQ("orrery_ObjectToWorld", std::string(frag.m_MatrixParams[0].m_Name.c_str()));
    EXPECT_EQ("_MainTex", std::string(frag.m_TextureParams[0].m_Name.c_str()));
    EXPECT_EQ(3u, frag.m_BlobIndex);
    core::string text;
    // The set is compared as text since its bits now follow the new registry. KeywordSetToString
    // gives BAR_ON first although the record was built with FOO_ON first.
    keywords::KeywordSetToString(frag.m_KeywordSet, text);
    EXPECT_EQ("BAR_ON FOO_ON", std::string(text.c_str()));
    // A read that took over the old bit positions unchanged could switch on this unrelated
    // keyword.
    EXPECT_FALSE(frag.m_KeywordSet.test(size_t(other)));
}

// An index the table cannot resolve must leave the record's own name alone. Both ways of missing
// are tried: a negative index and one past the end.
TEST(SerializedPass, RecordsWithoutATableEntryKeepTheirNames)
{
    shader_test_support::FreshTables tables;
    SerializedPass pass;
    pass.m_ProgramMask = 1u << 1;
    pass.m_Programs[1].m_SubPrograms.push_back(SubProgramWith({}, "_Color"));
    // The table has to exist first. It gives the parameters valid indices, which the next lines
    // replace, and it makes 99 a miss in a filled table rather than in an empty one.
    pass.CreateNamesTable();
    SerializedSubProgram& sp = pass.m_Programs[1].m_SubPrograms[0];
    sp.m_VectorParams[0].m_NameIndex = -1;
    // The name is changed together with the index, so a lookup that still found the old entry
    // would bring back "_Color" and fail the check.
    sp.m_VectorParams[0].m_Name = "_Kept";
    sp.m_MatrixParams[0].m_NameIndex = 99;
    sp.m_MatrixParams[0].m_Name = "_AlsoKept";
    pass.ReconstructNamesFromTable();
    EXPECT_EQ("_Kept", std::string(sp.m_VectorParams[0].m_Name.c_str()));
    EXPECT_EQ("_AlsoKept", std::string(sp.m_MatrixParams[0].m_Name.c_str()));
}

TEST(SerializedShaderState, UnsetPropertyNameIsStoredAsNoninitAndReadsBackUnset)
{
    shader_test_support::FreshTables tables;
    SerializedShaderFloatValue value(2.5f);
    std::vector<uint8_t> bytes = WriteValue(value);
    // val, then the string "<noninit>" (9 bytes, padded to 12).
    ASSERT_EQ(4u + 4u + 12u, bytes.size());
    // Offset 8 skips the four bytes of val and the four bytes of string length.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 8, "<noninit>", 9));
    SerializedShaderFloatValue copy;
    // The target starts with a valid name, so a read that merely left the field untouched on
    // "<noninit>" would be caught.
    copy.name.Init("_Something");
    ReadValue(bytes, copy);
    EXPECT_FALSE(copy.name.IsValid());
    EXPECT_EQ(2.5f, copy.val);

    value.name.Init("_Cull");
    SerializedShaderFloatValue named;
    ReadValue(WriteValue(value), named);
    // Both names were resolved in the same tables, so equal text has to give equal names.
    EXPECT_EQ(value.name, named.name);
}

// Two stored entries with one name must end as one tag holding the first value: "ForwardBase"
// stays and "Vertex" is dropped.
TEST(SerializedShaderState, TagMapKeepsTheFirstOfTwoEqualNames)
{
    shader_test_support::FreshTables tables;
    // Hand-written stored map: ("LightMode", "ForwardBase"), ("LightMode", "Vertex").
    std::vector<uint8_t> bytes =
        transfer_test_support::WriteWith(kNoTransferInstructionFlags,
                                         [](StreamedBinaryWrite& w)
                                         {
                                             // A stored map is a 32-bit count of pairs followed by
                                             // name and value in turn, so two pairs mean four
                                             // strings. It is written by hand to put the same name
                                             // in twice.
                                             int32_t count = 2;
                                             w.Transfer(count, "size");
                                             const char* texts[] = {"LightMode", "ForwardBase", "LightMode", "Vertex"};
                                             for (const char* t : texts)
                                             {
                                                 core::string s(t);
                                                 w.Transfer(s, "s");
                                             }
                                         });
    SerializedTagMap map;
    ReadValue(bytes, map);
    ASSERT_EQ(1u, map.tags.size());
    // The lookups use another letter case than the stored text, so this also holds tag IDs to
    // ignoring case.
    EXPECT_EQ(shadertag::GetShaderTagID("FORWARDBASE"), map.GetTag(shadertag::GetShaderTagID("lightmode")));
}

// The state record as older data stored it: one blend state at state level.
struct OldStateV1
{
    // The old layout gives the current type's name, so that the type tree made from it describes
    // the same type as the state being read.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template <class T> void Transfer(T& transfer)
    {
        // The version goes into the generated tree, and it is how the reader can tell this layout
        // from the current one.
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        TRANSFER(rtSeparateBlend);
        // The bool takes one byte; alignment brings the next field back to a four-byte boundary,
        // and the stored bytes must agree with the tree on that.
        transfer.Align();
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        TRANSFER(zTest);
    }
    core::string m_Name{"Old"};
    // Stored as true so that the false expected after the read has to come from the upgrade and
    // not from the data.
    bool rtSeparateBlend = true;
    // 5, 10 and 14 differ from the 1, 0 and 15 an untouched target holds, so a value that was not
    // carried over shows up.
    SerializedShaderFloatValue srcBlend{5}, destBlend{10}, srcBlendAlpha{1}, destBlendAlpha{0}, blendOp{0},
        blendOpAlpha{0}, colMask{14}, zTest{4};
};

// The upgrade moves the single blend state into rtBlend[0], clears the separate blend flag and
// leaves targets 1 to 7 at their defaults.
TEST(SerializedShaderState, VersionOneBlendStateBecomesTargetZero)
{
    shader_test_support::FreshTables tables;
    SafeBinaryRead::InitializeStdConverters();
    OldStateV1 old;
    TypeTree tree(kMemTypeTree);
    transfer_test_support::GenerateTree(old, tree);
    SerializedShaderState state;
    // The tree tells the reader how the bytes were laid out. Without it they would be taken as the
    // current layout, which has a blend state for each target.
    ReadValue(WriteValue(old), state, 0, &tree);
    EXPECT_EQ("Old", std::string(state.m_Name.c_str()));
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    EXPECT_EQ(14.0f, state.rtBlend[0].colMask.val);
    EXPECT_EQ(4.0f, state.zTest.val);
    for (int i = 1; i < 8; ++i)
    {
        const SerializedShaderRTBlendState& rt = state.rtBlend[i];
        const float got[] = {rt.srcBlend.val, rt.destBlend.val,    rt.srcBlendAlpha.val, rt.destBlendAlpha.val,
                             rt.blendOp.val,  rt.blendOpAlpha.val, rt.colMask.val};
        // Listed in the same order as got; the two arrays must change together.
        const float expected[] = {1, 0, 1, 0, 0, 0, 15};
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(expected[f], got[f]) << "target " << i << " field " << f;
    }
}

// Reads the same bytes once directly and once through a type tree, and both results must write
// back to identical bytes.
TEST(SerializedShader, WholeFormRoundTripsExactlyAndTolerantly)
{
    shader_test_support::FreshTables tables;
    SafeBinaryRead::InitializeStdConverters();
    SerializedShader form = shader_test_support::MakeForm("Test/Form");
    std::vector<uint8_t> bytes = WriteValue(form);
    SerializedShader exact;
    ReadValue(bytes, exact);
    // Comparing rewritten bytes covers the stored fields without naming them, so a new field is
    // checked here as soon as it is transferred and the form sets it.
    EXPECT_EQ(bytes, WriteValue(exact));
    TypeTree tree(kMemTypeTree);
    transfer_test_support::GenerateTree(form, tree);
    SerializedShader tolerant;
    ReadValue(bytes, tolerant, 0, &tree);
    EXPECT_EQ(bytes, WriteValue(tolerant));
    // Equal bytes alone would not show that values landed in the right members, so a few are
    // looked at directly, down to the blob index of the first program.
    ASSERT_EQ(1u, tolerant.m_SubShaders.size());
    EXPECT_EQ("Test/Form", std::string(tolerant.m_Name.c_str()));
    EXPECT_EQ(shader_test_support::kFormVertexBlob,
              tolerant.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[0].m_BlobIndex);
}

// The mapping is not one to one: renderers 2 and 18 share platform 4, while 0, 4, 24 and the
// negative -1 all give 21.
TEST(ShaderCompilerPlatform, RendererTable)
{
    struct Case
    {
        int renderer;
        uint32_t platform;
    } cases[] = {{0, 21}, {2, 4}, {4, 21}, {8, 5}, {11, 9}, {16, 14}, {17, 15}, {18, 4}, {23, 20}, {24, 21}, {-1, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(c.platform, ShaderCompilerPlatformFromGfxDeviceRenderer(c.renderer)) << c.renderer;
}

// The result is a position in the list passed in, not a platform number: 0 here means the entry
// holding 9.
TEST(ShaderCompilerPlatform, NullDeviceTakesTheFirstBlockSilently)
{
    LogCapture log;
    EXPECT_EQ(0u, GetShaderCompilerPlatformForGfxDevice({9, 14}));
    EXPECT_EQ(0u, log.Count());
}

// Callers pass the size of the returned vector as the compressed length, so it has to be exact,
// without spare room at the end.
std::vector<uint8_t> Lz4(const std::vector<uint8_t>& raw)
{
    Lz4Compressor lz4;
    std::vector<uint8_t> out(lz4.CalculateCompressedBufferSize(raw.size()));
    // In and out value: the buffer's capacity going in, the number of bytes written coming out.
    // The resize below relies on the second.
    size_t size = out.size();
    lz4.CompressMemory(raw.data(), raw.size(), out.data(), &size, kCompressionLevelNormal);
    out.resize(size);
    return out;
}

// A block starts with a count, then an offset and a size for each entry, with offsets measured
// from the start of the block. Two entries take 4 + 2 * 8 = 20 bytes, so the first program starts
// at 20, the second at 20 + 8 = 28, and the block ends at 32.
TEST(ProgramBlock, EntriesAreRangesOfTheUnpackedBlock)
{
    // count 2, (20, 8), (28, 4), then 12 program bytes.
    std::vector<uint8_t> raw = PackProgramBlock({{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12}});
    ASSERT_EQ(32u, raw.size());
    std::vector<uint8_t> blob = Lz4(raw);
    Lz4Decompressor d;
    dynamic_array<uint8_t, 4> block(kMemDynamicArray);
    ASSERT_TRUE(DecompressSubprogramBlob(d, blob, block, raw.size(), blob.size(), 0));
    Shader* shader = Object::Produce<Shader>();
    // The block is passed here unpacked, as raw and not as blob.
    std::vector<uint8_t> record = WriteShaderRecord("", *shader->GetParsedForm(), {5}, {raw});
    transfer_test_support::ReadObject(*shader, record);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(shader->GetBlobData(0, data, size));
    // The pointer leads into the shader's own unpacked block and is no copy, so it must not be
    // used once the shader is destroyed or the block replaced.
    EXPECT_EQ(shader->GetUnpackedBlock().data() + 20, data);
    EXPECT_EQ(8u, size);
    ASSERT_TRUE(shader->GetBlobData(1, data, size));
    EXPECT_EQ(shader->GetUnpackedBlock().data() + 28, data);
    EXPECT_EQ(4u, size);
    // Index 2 equals the count and is the first one out of range. Refusal also clears both
    // outputs, which still hold the second entry's range at this point.
    EXPECT_FALSE(shader->GetBlobData(2, data, size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);

    // Writing emits no platform data and a baked flag, whatever was read.
    Shader* fresh = Object::Produce<Shader>();
    EXPECT_EQ(transfer_test_support::WriteObject(*fresh).size() + 0,
              transfer_test_support::WriteObject(*shader).size());
    std::vector<uint8_t> written = transfer_test_support::WriteObject(*shader);
    // The flag is the first byte of the last four-byte word, hence size - 4 and not the last byte.
    EXPECT_EQ(1, written[written.size() - 4]);
    DestroySingleObject(shader);
    DestroySingleObject(fresh);
}

TEST(ProgramBlock, EmptyPlatformsLeaveNoBlock)
{
    Shader* shader = Object::Produce<Shader>();
    // The hand-made record is what the engine itself writes for an empty Shader.
    EXPECT_EQ(transfer_test_support::WriteObject(*shader),
              WriteShaderRecord("", *shader->GetParsedForm(), {}, {}, true));
    std::vector<uint8_t> record = WriteShaderRecord("", *shader->GetParsedForm(), {}, {});
    transfer_test_support::ReadObject(*shader, record);
    // Both outputs start with junk, so the checks below pass only if a refused call resets them.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
    uint32_t size = 7;
    EXPECT_FALSE(shader->GetBlobData(0, data, size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
    DestroySingleObject(shader);
}

// Each bad range or table must be refused with the output block left empty. The first part spoils
// the lengths and offset given to the call, the last part spoils the table inside a block that
// unpacks correctly.
TEST(ProgramBlock, CorruptRangesAreRefused)
{
    std::vector<uint8_t> raw = PackProgramBlock({{1, 2, 3, 4}});
    std::vector<uint8_t> blob = Lz4(raw);
    Lz4Decompressor d;
    struct Case
    {
        const char* what;
        uint64_t decompressed, compressed, offset;
        // A zero length or an offset at the end of the blob is refused quietly, as nothing being
        // there. A range or length that contradicts the stored bytes logs one message.
        bool logs;
    } cases[] = {
        {"zero compressed length", raw.size(), 0, 0, false},
        {"zero decompressed length", 0, blob.size(), 0, false},
        {"offset past the blob", raw.size(), blob.size(), blob.size(), false},
        {"range past the blob", raw.size(), blob.size() + 1, 0, true},
        {"wrong decompressed length", raw.size() + 8, blob.size(), 0, true},
        {"decompressed length beyond what the stored bytes unpack to", 0xFFFFFFF0u, blob.size(), 0, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // A new block for each case, so that empty says something about this call and not about an
        // earlier one.
        dynamic_array<uint8_t, 4> block(kMemDynamicArray);
        EXPECT_FALSE(DecompressSubprogramBlob(d, blob, block, c.decompressed, c.compressed, c.offset)) << c.what;
        EXPECT_TRUE(block.empty()) << c.what;
        EXPECT_EQ(c.logs ? 1u : 0u, log.Count()) << c.what;
    }
    {
        // Refused before any memory is reserved for it.
        LogCapture log;
        dynamic_array<uint8_t, 4> block(kMemDynamicArray);
        // raw is 16 bytes (4 + 8 + 4), and LZ4 can expand its input by a factor of about 255 at
        // most, so so few stored bytes can never give nearly 4 GiB. The claim can be turned down
        // by arithmetic alone.
        EXPECT_FALSE(DecompressSubprogramBlob(d, blob, block, 0xFFFFFFF0u, blob.size(), 0));
        EXPECT_EQ(1u, log.CountContaining("cannot unpack from"));
        // Capacity, unlike size, would still show a buffer that had been reserved and then
        // emptied.
        EXPECT_EQ(0u, block.capacity());
    }

    // A table entry pointing past the block.
    std::vector<uint8_t> bad = raw;
    const uint32_t hugeSize = 1000;
    // Byte 8 is the size word of the first entry, after the count at 0 and the offset at 4. The
    // entry would run from 12 to 1012 in a block of 16 bytes.
    std::memcpy(bad.data() + 8, &hugeSize, 4);
    EXPECT_FALSE(IsProgramBlockValid(bad.data(), bad.size()));
    // At eight bytes an entry this count needs 2^33 bytes of table, which becomes 0 in 32-bit
    // arithmetic, so a bounds check done in 32 bits would let it through.
    const uint32_t hugeCount = 0x40000000;
    std::memcpy(bad.data(), &hugeCount, 4);
    EXPECT_FALSE(IsProgramBlockValid(bad.data(), bad.size()));
    // The untouched block passes, so the refusals above come from the changed words.
    EXPECT_TRUE(IsProgramBlockValid(raw.data(), raw.size()));
    LogCapture log;
    dynamic_array<uint8_t, 4> block(kMemDynamicArray);
    std::vector<uint8_t> badBlob = Lz4(bad);
    // Compression and both lengths are right here, so the table check is what refuses it, and it
    // must empty the block that was already unpacked.
    EXPECT_FALSE(DecompressSubprogramBlob(d, badBlob, block, bad.size(), badBlob.size(), 0));
    EXPECT_TRUE(block.empty());
}

// The order of the calls decides where parameters land. Vectors added before SetConstBuffer belong
// to the program, later ones to that buffer, and a dotted name goes into a struct of the buffer if
// its prefix matches one.
SerializedSubProgram BlobRecord()
{
    SerializedSubProgram sp;
    sp.m_GpuProgramType = 5;
    sp.m_KeywordSet.set(size_t(keywords::Create("FOG_LINEAR")));
    // Five characters do not fill whole words, so the fields that follow are found only if string
    // padding is read back as written.
    sp.m_KeywordSet.set(size_t(keywords::Create("ABCDE")));
    sp.m_Code = {'a', 'b', 'c', 'd', 'e', 'f'};
    sp.m_Channels.Bind(0, 0);
    sp.m_Channels.Bind(1, 13);
    sp.AddVectorParam("_Color", 0, 0, 0, 4);
    sp.AddVectorParam("s.m", 16, 0, 0, 4); // no struct s: keeps its full name
    sp.SetConstBuffer("Globals", 64);
    sp.AddStructParam("light", 32, 2, 48);
    // Added after the struct but without its prefix, so it still lands directly in the buffer.
    sp.AddVectorParam("_Tint", 16, 0, 0, 4);
    sp.AddVectorParam("light.color", 0, 0, 0, 4); // a member of struct light
    sp.AddMatrixParam("light.matrix", 16, 0, 0, 4);
    sp.AddTextureParam("_MainTex", 3, 3, true, 4);
    // A sampler index of -1 stands for no sampler and has to come back negative.
    sp.AddTextureParam("_NoSampler", 4, -1, false, 2);
    sp.BindCB("Globals", 2);
    sp.AddBufferParam("Buf", 3);
    sp.AddUAVParam("Uav", 4, 7);
    sp.AddSamplerParam(9, 5);
    return sp;
}

// One record is written in four versions. The oldest is refused, the next is readable, and the two
// after it add struct parameters and then the multisampled flag. What a version lacks must be
// dropped without disturbing the fields behind it.
TEST(GpuProgramBlob, VersionsDecideWhichFieldsAreRead)
{
    shader_test_support::FreshTables tables;
    struct Case
    {
        uint32_t version;
        bool reads, structs, multisampled;
    } cases[] = {{201609009u, false, false, false},
                 {201609010u, true, false, false},
                 {201703280u, true, true, false},
                 {201708220u, true, true, true}};
    const SerializedSubProgram record = BlobRecord();
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        WriteGpuProgramBlob(record, c.version, bytes);
        // The type query reports 0 for a version it does not read, in step with the null result of
        // the full load.
        EXPECT_EQ(c.reads ? 5 : 0, GetGpuProgramTypeFromData(bytes.data(), bytes.data() + bytes.size())) << c.version;
        // The loaded record belongs to the caller.
        std::unique_ptr<SerializedSubProgram> sp(LoadGpuProgramFromData(bytes.data(), bytes.data() + bytes.size()));
        ASSERT_EQ(c.reads, sp != nullptr) << c.version;
        if (!sp)
            continue;
        EXPECT_EQ(5, sp->m_GpuProgramType);
        EXPECT_EQ(record.m_Code, sp->m_Code);
        EXPECT_EQ(record.m_KeywordSet, sp->m_KeywordSet);
        // Channels 0 and 1 were bound, so bits 0 and 1 are set: 1 + 2 = 3.
        EXPECT_EQ(3, sp->m_Channels.m_SourceMap);
        ASSERT_EQ(2u, sp->m_VectorParams.size());
        EXPECT_EQ("s.m", std::string(sp->m_VectorParams[1].m_Name.c_str()));
        ASSERT_EQ(1u, sp->m_ConstantBuffers.size());
        const SerializedConstantBuffer& cb = sp->m_ConstantBuffers[0];
        EXPECT_EQ("_Tint", std::string(cb.m_VectorParams[0].m_Name.c_str()));
        // Older versions lose the struct with its members, while _Tint in the same buffer
        // survives.
        EXPECT_EQ(c.structs ? 1u : 0u, cb.m_StructParams.size());
        if (c.structs)
        {
            // Members are kept without the "light." prefix, unlike "s.m" above, which matched no
            // struct.
            EXPECT_EQ("color", std::string(cb.m_StructParams[0].m_VectorMembers[0].m_Name.c_str()));
            EXPECT_EQ("matrix", std::string(cb.m_StructParams[0].m_MatrixMembers[0].m_Name.c_str()));
            EXPECT_EQ(48, cb.m_StructParams[0].m_StructSize);
        }
        ASSERT_EQ(2u, sp->m_TextureParams.size());
        EXPECT_EQ(3, sp->m_TextureParams[0].m_SamplerIndex);
        EXPECT_EQ(4, sp->m_TextureParams[0].m_Dim);
        EXPECT_EQ(c.multisampled, sp->m_TextureParams[0].m_MultiSampled);
        EXPECT_EQ(-1, sp->m_TextureParams[1].m_SamplerIndex);
        EXPECT_EQ(2, sp->m_TextureParams[1].m_Dim);
        ASSERT_EQ(1u, sp->m_ConstantBufferBindings.size());
        EXPECT_EQ(2, sp->m_ConstantBufferBindings[0].m_Index);
        ASSERT_EQ(1u, sp->m_BufferParams.size());
        ASSERT_EQ(1u, sp->m_UAVParams.size());
        EXPECT_EQ(7, sp->m_UAVParams[0].m_OriginalIndex);
        ASSERT_EQ(1u, sp->m_Samplers.size());
        EXPECT_EQ(9u, sp->m_Samplers[0].sampler);
        EXPECT_EQ(5, sp->m_Samplers[0].bindPoint);
    }
}

// A component has at most one entry, so a later bind replaces its source. The source map only
// gathers bits: channel 0 keeps its bit after losing component 12, and the result is 1 + 4 + 32 =
// 37.
TEST(GpuProgramBlob, BindingsRebindAComponentAndIgnoreNone)
{
    SerializedBindChannels channels;
    channels.Bind(0, 12);
    channels.Bind(2, 12); // rebinds component 12
    channels.Bind(5, -1); // binds nothing, still sets the channel bit
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(2, channels.m_Channels[0].source);
    EXPECT_EQ((1 << 0) | (1 << 2) | (1 << 5), channels.m_SourceMap);
}

// A blob cut at any length must give null and not a partly filled record, so each field read has
// to check the remaining bytes first.
TEST(GpuProgramBlob, EveryTruncationAndAnOversizedCodeLengthYieldNone)
{
    shader_test_support::FreshTables tables;
    SerializedSubProgram record;
    record.m_GpuProgramType = 5;
    record.m_KeywordSet.set(size_t(keywords::Create("FOG_LINEAR")));
    const char code[] = "void main(){}";
    // The length leaves out the literal's closing zero.
    record.m_Code.assign(code, code + sizeof(code) - 1);
    record.AddTextureParam("_MainTex", 0, 0, false, 2);
    std::vector<uint8_t> bytes;
    WriteGpuProgramBlob(record, kGpuProgramBlobMultisampledVersion, bytes);
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        // Each cut is copied into a vector of its own, so the missing bytes are not simply lying
        // behind the end where a stray read would find them.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        std::unique_ptr<SerializedSubProgram> sp(LoadGpuProgramFromData(cut.data(), cut.data() + cut.size()));
        EXPECT_EQ(nullptr, sp) << n;
    }
    // Code length word (after 7 header words and the keyword "FOG_LINEAR": 4 + 12 bytes).
    std::vector<uint8_t> huge = bytes;
    // The code would start at byte 48, and 48 + 0xFFFFFFF0 is 32 in 32-bit arithmetic, which looks
    // like a position inside the blob. The length has to be compared with the bytes left, not
    // added to the position.
    const uint32_t length = 0xFFFFFFF0u;
    std::memcpy(huge.data() + 7 * 4 + 16, &length, 4);
    EXPECT_EQ(nullptr, LoadGpuProgramFromData(huge.data(), huge.data() + huge.size()));
    core::string s;
    // A length word of 5, the text, and three bytes of padding: 4 + 5 + 3 = 12.
    const uint8_t five[] = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    const uint8_t* cursor = five;
    ASSERT_TRUE(ReadString(cursor, five + sizeof(five), s));
    EXPECT_EQ(five + 12, cursor);
    cursor = five;
    // Eleven bytes hold the whole text but not the last padding byte. That is already a failure,
    // and a failed read leaves the cursor where it was.
    EXPECT_FALSE(ReadString(cursor, five + 11, s));
    EXPECT_EQ(five, cursor);
}
} // namespace

/*
 * Writes values and engine objects with StreamedBinaryWrite, reads the bytes back with
 * StreamedBinaryRead, and checks values, exact layout, end position and logged reports.
 * WrittenRecord gathers a record in a memory sink between Begin and Finish; the byte vector then
 * goes to RecordSource, whose Begin yields a reader and whose End tells how far it got.
 * Parameterised tests run in both byte orders, while the others choose their flags themselves. The
 * later tests feed in damaged or shortened records, compare whole-structure reads with
 * field-by-field ones, and bound the work a false count can cause.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace streamed_binary_tests
{
// Object round trips need the runtime types numbered: the shared engine test
// environment (ObjectTestEnvironment.cpp) brings them up.

struct Inner
{
    DECLARE_SERIALIZE(Inner)
    int32_t a = 0;
    bool b = false;
};
template <class TransferFunction> void Inner::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    TRANSFER(b);
    // The int and the bool take 5 bytes; aligning pads them to 8, so the next array element starts
    // on a 4-byte boundary.
    transfer.Align();
}

// One field of every kind the exact-layout transfers lay out.
struct AllFields
{
    DECLARE_SERIALIZE(AllFields)
    bool boolValue = false;
    char charValue = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    core::string text;
    dynamic_array<float> floats{kMemTempAlloc};
    dynamic_array<core::string> strings{kMemTempAlloc};
    dynamic_array<Inner> inners{kMemTempAlloc};
    std::map<int32_t, core::string> map;
    PPtr<Object> reference;
    uint8_t typeless[5] = {};
};
template <class TransferFunction> void AllFields::Transfer(TransferFunction& transfer)
{
    TRANSFER(boolValue);
    TRANSFER(charValue);
    TRANSFER(s8);
    TRANSFER(u8);
    TRANSFER(s16);
    TRANSFER(u16);
    TRANSFER(s32);
    TRANSFER(u32);
    TRANSFER(s64);
    TRANSFER(u64);
    TRANSFER(f);
    TRANSFER(d);
    TRANSFER(text);
    TRANSFER(floats);
    TRANSFER(strings);
    TRANSFER(inners);
    transfer.TransferSTLStyleMap(map);
    TRANSFER(reference);
    // On reading, TransferTypeless replaces size with the stored length. Any length other than 5
    // then passes a null buffer, so the fixed array cannot be overrun and the stored bytes are
    // skipped instead.
    uint32_t size = sizeof(typeless);
    transfer.TransferTypeless(&size, "typeless");
    transfer.TransferTypelessData(size, size == sizeof(typeless) ? typeless : nullptr);
}

// The integers show up sign and width mistakes: 250 read as signed would be -6, 60000 does not fit
// an int16_t, and -(1 << 40) needs more than 32 bits. The floating-point values are exact in
// binary, so plain equality works after the round trip.
AllFields MakeAllFields()
{
    AllFields v;
    v.boolValue = true;
    v.charValue = 'x';
    v.s8 = -5;
    v.u8 = 250;
    v.s16 = -30000;
    v.u16 = 60000;
    v.s32 = -123456789;
    v.u32 = 4000000000u;
    v.s64 = -(int64_t(1) << 40);
    v.u64 = ~uint64_t(0) - 7;
    v.f = 1.5f;
    v.d = -2.25;
    v.text = "hello";
    v.floats.push_back(0.5f);
    v.floats.push_back(-7.0f);
    v.strings.push_back(core::string("a"));
    v.strings.push_back(core::string("four"));
    v.inners.push_back(Inner{3, true});
    v.map[2] = "two";
    v.map[-1] = "minus one";
    v.reference.SetInstanceID(77);
    for (int i = 0; i < 5; i++)
        v.typeless[i] = uint8_t(i + 10);
    return v;
}

// Bytes written by StreamedBinaryWrite, readable again through a MemoryCacherReadBlocks.
class WrittenRecord
{
public:
    WrittenRecord() : m_Sink(kMemTempAlloc) {}

    // The returned writer belongs to this record, so several values can be transferred through it
    // before Finish is called.
    StreamedBinaryWrite& Begin(uint32_t flags)
    {
        m_Transfer.Init(flags, kBuildNoTarget).InitWrite(m_Sink);
        return m_Transfer;
    }
    std::vector<uint8_t> Finish()
    {
        // Writing is completed first, so that the length and the blocks read below cover the whole
        // record.
        m_Transfer.GetCachedWriter().CompleteWriting();
        std::vector<uint8_t> bytes(m_Sink.GetFileLength());
        // The sink keeps its bytes in blocks of equal size. With blocks of 256 bytes, for example,
        // byte 300 is in block 1 at offset 44.
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = m_Sink.GetCacheBlocks()[i / m_Sink.GetCacheSize()][i % m_Sink.GetCacheSize()];
        return bytes;
    }

private:
    // Declared before the transfer that writes into it, so it is constructed first and destroyed
    // last.
    BlockMemoryCacheWriter m_Sink;
    StreamedBinaryWrite m_Transfer;
};

// The value is a non-const reference because one Transfer method serves both reading and writing.
template <class T> std::vector<uint8_t> WriteValue(T& value, uint32_t flags)
{
    WrittenRecord record;
    record.Begin(flags).Transfer(value, "Base");
    return record.Finish();
}

// Reads bytes held in one block (block size = the record's size, at least 1).
class RecordSource
{
public:
    // An empty record points at m_Empty with a length of 0 and a block size of 1, so the cacher
    // gets neither a null block nor a zero block size.
    explicit RecordSource(std::vector<uint8_t> bytes)
        : m_Bytes(std::move(bytes)), m_Block(m_Bytes.empty() ? &m_Empty : m_Bytes.data()),
          m_Cacher(&m_Block, m_Bytes.size(), m_Bytes.empty() ? 1 : m_Bytes.size())
    {
    }
    // The flags must match those the record was written with. The reader covers the record from 0
    // to its full length, and End later gives the position reached.
    StreamedBinaryRead& Begin(uint32_t flags)
    {
        m_Transfer.SetFlags(flags);
        m_Transfer.GetCachedReader().InitRead(m_Cacher, 0, m_Bytes.size());
        return m_Transfer;
    }
    size_t End() { return m_Transfer.GetCachedReader().End(); }

private:
    // The declaration order matters: the block pointer is taken from m_Bytes or m_Empty, and the
    // cacher receives the address of m_Block, so each must be initialised before the next.
    std::vector<uint8_t> m_Bytes;
    uint8_t m_Empty = 0;
    uint8_t* m_Block;
    MemoryCacherReadBlocks m_Cacher;
    StreamedBinaryRead m_Transfer;
};

// The parameter is the flags value that selects the byte order. GetParam is valid only in TEST_P
// bodies; the TEST_F tests on this fixture have no parameter and pass flags directly.
class StreamedBinaryTest : public testing::TestWithParam<uint32_t>
{
protected:
    // Tests that go through several cases clear this between them, so a report from one case
    // cannot satisfy the check of the next.
    LogCapture m_Log;
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, StreamedBinaryTest,
                         testing::Values(uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)));

TEST_P(StreamedBinaryTest, EveryFieldKind_RoundTripsAndConsumesTheWholeRecord)
{
    AllFields original = MakeAllFields();
    std::vector<uint8_t> bytes = WriteValue(original, GetParam());
    RecordSource source(bytes);
    AllFields copy;
    source.Begin(GetParam()).Transfer(copy, "Base");
    // Comparing the end position catches a field left unread as well as one read too far, even
    // where the values happen to agree.
    EXPECT_EQ(bytes.size(), source.End());
    EXPECT_EQ(0u, m_Log.Count());

    EXPECT_EQ(original.boolValue, copy.boolValue);
    EXPECT_EQ(original.charValue, copy.charValue);
    EXPECT_EQ(original.s8, copy.s8);
    EXPECT_EQ(original.u8, copy.u8);
    EXPECT_EQ(original.s16, copy.s16);
    EXPECT_EQ(original.u16, copy.u16);
    EXPECT_EQ(original.s32, copy.s32);
    EXPECT_EQ(original.u32, copy.u32);
    EXPECT_EQ(original.s64, copy.s64);
    EXPECT_EQ(original.u64, copy.u64);
    EXPECT_EQ(original.f, copy.f);
    EXPECT_EQ(original.d, copy.d);
    EXPECT_STREQ("hello", copy.text.c_str());
    ASSERT_EQ(2u, copy.floats.size());
    EXPECT_EQ(-7.0f, copy.floats[1]);
    ASSERT_EQ(2u, copy.strings.size());
    EXPECT_STREQ("four", copy.strings[1].c_str());
    ASSERT_EQ(1u, copy.inners.size());
    EXPECT_EQ(3, copy.inners[0].a);
    EXPECT_TRUE(copy.inners[0].b);
    EXPECT_EQ(original.map, copy.map);
    EXPECT_EQ(77, copy.reference.GetInstanceID());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(original.typeless[i], copy.typeless[i]);

    // Written again, the copy gives the same bytes.
    EXPECT_EQ(bytes, WriteValue(copy, GetParam()));
}

// Works through Object pointers, so the virtual call selects the transfer code of the concrete
// type. The copy is produced from the original's runtime type and filled from the record.
TEST_P(StreamedBinaryTest, ObjectsRoundTripThroughTheirVirtualEntryPoints)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    gameObject->SetName("Probe");
    Transform* transform = Object::Produce<Transform>();
    transform->SetLocalPosition(Vector3f(1, 2, 3));
    TagManager* tags = Object::Produce<TagManager>();
    tags->RegisterTag(20001, core::string("Pickup"));
    Object* originals[] = {gameObject, transform, tags};

    for (Object* original : originals)
    {
        WrittenRecord record;
        original->VirtualRedirectTransfer(record.Begin(GetParam()));
        std::vector<uint8_t> bytes = record.Finish();

        Object* copy =
            Object::Produce(original->GetType(), original->GetType(), 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, copy);
        RecordSource source(bytes);
        copy->VirtualRedirectTransfer(source.Begin(GetParam()));
        EXPECT_EQ(bytes.size(), source.End()) << original->GetType()->GetName();

        // Recording both objects and comparing the dumps checks what their transfers visit without
        // needing an accessor for each field.
        RecordingTransfer expected, actual;
        original->VirtualRedirectTransfer(expected);
        copy->VirtualRedirectTransfer(actual);
        EXPECT_EQ(std::string(expected.Dump().c_str()), std::string(actual.Dump().c_str()));
        DestroySingleObject(copy);
    }
    EXPECT_EQ(0u, m_Log.Count());
    for (Object* original : originals)
        DestroySingleObject(original);
}

struct BoolThenInt
{
    DECLARE_SERIALIZE(BoolThenInt)
    bool flag = true;
    // Four different bytes make the byte order visible in the record.
    int32_t value = 0x01020304;
};
template <class TransferFunction> void BoolThenInt::Transfer(TransferFunction& transfer)
{
    TRANSFER(flag);
    transfer.Align();
    TRANSFER(value);
}

// Pins exact bytes, since a round trip alone would not notice a layout change made alike in writer
// and reader. The string shows the padding rule: a 4-byte count and 5 characters make 9 bytes,
// filled with zeros to 12.
TEST(StreamedBinaryLayout, RecordRules)
{
    BoolThenInt boolThenInt;
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}), WriteValue(boolThenInt, 0));
    // Swapping reverses only the int; the one-byte bool and its padding stay the same.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 1, 2, 3, 4}), WriteValue(boolThenInt, kSwapEndianess));

    core::string five("abcde");
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}), WriteValue(five, 0));

    dynamic_array<float> empty(kMemTempAlloc);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), WriteValue(empty, 0));

    // Without a serialized file the instance id is the file id and the path id is 0.
    PPtr<Object> reference(3);
    // A reference takes 12 bytes: a 4-byte file id, here 3, followed by an 8-byte path id.
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), WriteValue(reference, 0));
}

// The counts are the largest positive int32, all bits set, and 3 with only 8 bytes left. Three
// int32 values need 12 bytes, and so do three strings, whose counts alone take 4 bytes each.
TEST_F(StreamedBinaryTest, DamagedCounts_AreLoggedAndAllocateNothing)
{
    // Counts that cannot fit in the bytes that follow them.
    const std::vector<std::vector<uint8_t>> records = {
        {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},
        {0xFF, 0xFF, 0xFF, 0xFF},
        {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
    };
    for (const std::vector<uint8_t>& bytes : records)
    {
        {
            m_Log.Clear();
            RecordSource source(bytes);
            dynamic_array<int32_t> numbers(kMemTempAlloc);
            source.Begin(0).Transfer(numbers, "numbers");
            EXPECT_TRUE(numbers.empty());
            EXPECT_NE(0u, m_Log.Count());
        }
        {
            // For strings only the report is required; what the array holds afterwards is not
            // checked.
            m_Log.Clear();
            RecordSource source(bytes);
            dynamic_array<core::string> texts(kMemTempAlloc);
            source.Begin(0).Transfer(texts, "texts");
            EXPECT_NE(0u, m_Log.Count());
        }
    }
    // A string count larger than the record.
    m_Log.Clear();
    // The count asks for 100 characters where 2 remain. The old text must not survive the failed
    // read, so the string is expected to be empty.
    RecordSource source(std::vector<uint8_t>{100, 0, 0, 0, 'a', 'b'});
    core::string text("keep");
    source.Begin(0).Transfer(text, "text");
    EXPECT_TRUE(text.empty());
    EXPECT_NE(0u, m_Log.Count());
}

// The length is at offset 0, the data at 4 to 8, and padding runs up to 12, where the 9 is stored.
// Reading 9 therefore shows that the skip covered both the data and its alignment.
TEST_F(StreamedBinaryTest, TypelessDataWithNullBufferIsSkipped)
{
    RecordSource source(std::vector<uint8_t>{5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 9, 0, 0, 0});
    StreamedBinaryRead& transfer = source.Begin(0);
    uint32_t size = 0;
    transfer.TransferTypeless(&size, "data");
    EXPECT_EQ(5u, size);
    transfer.TransferTypelessData(size, nullptr);
    int32_t after = 0;
    transfer.Transfer(after, "after");
    EXPECT_EQ(9, after);
    EXPECT_EQ(16u, source.End());
}
} // namespace streamed_binary_tests

namespace streamed_binary_tests
{
TEST_F(StreamedBinaryTest, StringsOfTheStoredLengthAreOverwrittenWithoutTouchingExternalText)
{
    // "abc", then 4 bytes after the alignment.
    const std::vector<uint8_t> bytes = {3, 0, 0, 0, 'a', 'b', 'c', 0, 7, 0, 0, 0};
    const struct
    {
        // The starting texts cover the stored length of 3, a longer text, a shorter one and an
        // empty one. External cases make the string refer to the local buffer instead of its own
        // characters.
        const char* before;
        bool external;
    } cases[] = {{"xyz", false}, {"xyz", true}, {"longer than sixteen", false}, {"", false}, {"no", true}};
    for (const auto& c : cases)
    {
        char external[32];
        // The buffer is filled in every case, so the check that it is unchanged can run for all of
        // them.
        strcpy(external, c.before);
        core::string text;
        if (c.external)
            text.assign_external(external);
        else
            text.assign(c.before);
        RecordSource source(bytes);
        StreamedBinaryRead& transfer = source.Begin(0);
        transfer.Transfer(text, "text");
        // The characters end at offset 7 and the int starts at 8, so the 7 is read correctly only
        // if the padding byte is passed over.
        transfer.Align();
        int32_t after = 0;
        transfer.Transfer(after, "after");
        EXPECT_STREQ("abc", text.c_str()) << c.before;
        EXPECT_EQ(3u, text.size());
        // After a read the string must own its characters, even when it referred to outside text
        // before.
        EXPECT_FALSE(text.is_external());
        EXPECT_STREQ(c.before, external) << "external characters were written";
        EXPECT_EQ(7, after);
        EXPECT_EQ(bytes.size(), source.End());
    }
}
} // namespace streamed_binary_tests

namespace streamed_binary_tests
{
// Structures flagged as laid out as in the file, each with an unflagged twin that is
// always read field by field.
template <bool Flagged> struct PlainWords
{
    // This is only a claim by the type that memory and file layouts match. The reader checks it
    // before copying whole structures: PaddedByte<true> makes the same claim and is refused.
    static constexpr bool kIsPlainWords = Flagged;
    static const char* GetTypeString() { return "PlainWords"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(f);
        TRANSFER(i);
        TRANSFER(u);
    }
    bool operator==(const PlainWords&) const = default;
    float f = 0;
    int32_t i = 0;
    uint32_t u = 0;
};
// A byte then padding in memory; five bytes in the file.
template <bool Flagged> struct PaddedByte
{
    static constexpr bool kIsPlainWords = Flagged;
    static const char* GetTypeString() { return "PaddedByte"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // In the file i follows b directly at offset 1, while in memory it sits at offset 4, so a
        // whole copy would fill i with the wrong bytes.
        TRANSFER(b);
        TRANSFER(i);
    }
    bool operator==(const PaddedByte&) const = default;
    uint8_t b = 0;
    int32_t i = 0;
};
// A bool converted from its byte, then aligned.
template <bool Flagged> struct AlignedBool
{
    static constexpr bool kIsPlainWords = Flagged;
    static const char* GetTypeString() { return "AlignedBool"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The file form is 4 + 1 + 3 bytes of padding, which equals the usual size in memory. Size
        // alone therefore cannot rule this type out; the bool has to be noticed as well.
        TRANSFER(i);
        TRANSFER(b);
        transfer.Align();
    }
    bool operator==(const AlignedBool&) const = default;
    int32_t i = 0;
    bool b = false;
};
// A field transferred through a local (an enumeration stored as its value).
enum class Shade : int32_t
{
    kLight = 1,
    kDark = 2
};
template <bool Flagged> struct ThroughLocal
{
    static constexpr bool kIsPlainWords = Flagged;
    static const char* GetTypeString() { return "ThroughLocal"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(i);
        // The enumeration is also a 4-byte word, so both layouts agree, yet the reader is expected
        // to refuse the whole copy because the value passes through a local and not the member
        // itself.
        TRANSFER(shade);
    }
    bool operator==(const ThroughLocal&) const = default;
    int32_t i = 0;
    Shade shade = Shade::kLight;
};

// There is no general definition, so a shape used without its own specialisation fails to link.
// Only flagged types need one, because the unflagged twins are read and never written.
template <class T> T MakeElement(int n);
template <> PlainWords<true> MakeElement(int n)
{
    // For n = 2 this gives {3.0f, -2, 0x02040608}.
    return {1.5f * n, -n, 0x01020304u * uint32_t(n)};
}
template <> PaddedByte<true> MakeElement(int n)
{
    // The bytes run from 201 to 204, above the signed range, and for n = 4 the int is 0x282C3034,
    // which still fits in int32_t.
    return {uint8_t(200 + n), 0x0A0B0C0D * n};
}
template <> AlignedBool<true> MakeElement(int n)
{
    return {n * 1000, n % 2 == 1};
}
template <> ThroughLocal<true> MakeElement(int n)
{
    return {n, n % 2 ? Shade::kDark : Shade::kLight};
}

// Writes four elements in the given byte order, cuts the record to `keep` bytes,
// and reads it as the flagged type and as its twin: values, end and reports agree.
template <template <bool> class Shape> void ExpectReadAsFieldByField(uint32_t flags, size_t cut, LogCapture& log)
{
    dynamic_array<Shape<true>> written(kMemTempAlloc);
    for (int n = 1; n <= 4; n++)
        written.push_back(MakeElement<Shape<true>>(n));
    std::vector<uint8_t> bytes = WriteValue(written, flags);
    // The cut is the number of bytes taken off the end, with 0 leaving the record whole. Four
    // PlainWords make 4 + 4 * 12 = 52 bytes; cutting 7 leaves 45, which ends inside the last
    // element, stored from 40 to 52.
    const bool whole = cut == 0;
    bytes.resize(bytes.size() - cut);

    log.Clear();
    dynamic_array<Shape<true>> flagged(kMemTempAlloc);
    RecordSource flaggedSource(bytes);
    flaggedSource.Begin(flags).Transfer(flagged, "Base");
    const size_t flaggedEnd = flaggedSource.End();
    const size_t flaggedReports = log.Count();

    // Cleared again so that the reports of the two readers are counted separately.
    log.Clear();
    dynamic_array<Shape<false>> twin(kMemTempAlloc);
    RecordSource twinSource(bytes);
    twinSource.Begin(flags).Transfer(twin, "Base");
    EXPECT_EQ(twinSource.End(), flaggedEnd);
    EXPECT_EQ(log.Count(), flaggedReports);
    // An assertion rather than an expectation, because the loop below indexes both arrays by the
    // twin's size.
    ASSERT_EQ(twin.size(), flagged.size());
    for (size_t k = 0; k < twin.size(); k++)
    {
        Shape<true> asFlagged;
        static_assert(sizeof(asFlagged) == sizeof(twin[k]));
        // The twin is a different type and has no comparison with the flagged one, so its bytes
        // are copied into a flagged object of equal size. The defaulted operator== then compares
        // fields and ignores padding.
        memcpy(static_cast<void*>(&asFlagged), &twin[k], sizeof(asFlagged));
        EXPECT_TRUE(asFlagged == flagged[k]) << "element " << k;
        // A cut record cannot match what was written in full, so there only agreement with the
        // twin is required.
        if (whole)
        {
            EXPECT_TRUE(written[k] == flagged[k]) << "element " << k;
        }
    }
    // A whole record must be read silently to its end, while a cut one must be reported exactly
    // once, not once for each missing field.
    if (whole)
    {
        EXPECT_EQ(bytes.size(), flaggedEnd);
        EXPECT_EQ(0u, flaggedReports);
    }
    else
        EXPECT_EQ(1u, flaggedReports);
}

TEST_P(StreamedBinaryTest, StructuresFlaggedAsFileLayout_AreReadWholeOnlyWhenTheirLayoutIsTheFiles)
{
    // Only 4-byte words at consecutive offsets filling the type are read whole.
    EXPECT_TRUE(streamed_binary_read_detail::IsBulkReadable<PlainWords<true>>());
    EXPECT_TRUE(streamed_binary_read_detail::IsBulkReadable<Vector3f>());
    // The same fields without the flag are refused, so a matching layout is not enough by itself.
    EXPECT_FALSE(streamed_binary_read_detail::IsBulkReadable<PlainWords<false>>());
    EXPECT_FALSE(streamed_binary_read_detail::IsBulkReadable<PaddedByte<true>>());
    EXPECT_FALSE(streamed_binary_read_detail::IsBulkReadable<AlignedBool<true>>());
    EXPECT_FALSE(streamed_binary_read_detail::IsBulkReadable<ThroughLocal<true>>());
    // Strings, arrays and references are not trivially copyable and cannot be flagged.
    static_assert(!std::is_trivially_copyable_v<core::string>);
    static_assert(!std::is_trivially_copyable_v<dynamic_array<int32_t>>);

    // Whole records and cut ones, in both byte orders
    // (a swapped source is never copied whole); 7 bytes cut from the end fall inside the last element.
    for (size_t cut : {size_t(0), size_t(7)})
    {
        SCOPED_TRACE(cut);
        ExpectReadAsFieldByField<PlainWords>(GetParam(), cut, m_Log);
        ExpectReadAsFieldByField<PaddedByte>(GetParam(), cut, m_Log);
        ExpectReadAsFieldByField<AlignedBool>(GetParam(), cut, m_Log);
        ExpectReadAsFieldByField<ThroughLocal>(GetParam(), cut, m_Log);
    }

    // A single flagged structure, then a value after it.
    WrittenRecord record;
    StreamedBinaryWrite& write = record.Begin(GetParam());
    // The element is {4.5f, -3, 0x0306090C} and takes 12 bytes. Reading 99 after it shows that the
    // reader advanced by exactly that much.
    PlainWords<true> single = MakeElement<PlainWords<true>>(3);
    int32_t after = 99;
    write.Transfer(single, "single");
    write.Transfer(after, "after");
    const std::vector<uint8_t> bytes = record.Finish();
    RecordSource source(bytes);
    StreamedBinaryRead& read = source.Begin(GetParam());
    PlainWords<true> singleRead;
    int32_t afterRead = 0;
    read.Transfer(singleRead, "single");
    read.Transfer(afterRead, "after");
    EXPECT_TRUE(single == singleRead);
    EXPECT_EQ(99, afterRead);
    EXPECT_EQ(bytes.size(), source.End());
}
} // namespace streamed_binary_tests

namespace streamed_binary_tests
{
// An element much larger in memory than in the record, counting how many are made.
struct Wide
{
    DECLARE_SERIALIZE(Wide)
    Wide() { s_Made++; }
    int32_t a = 0;
    int32_t b = 0;
    // Never transferred, so an element takes 8 bytes in the record but more than 4096 in memory.
    char unstored[4096] = {};
    // Counts default constructions only; the implicit copy constructor does not run the increment.
    // Being static, it has to be reset before a measurement.
    static size_t s_Made;
};
size_t Wide::s_Made = 0;
template <class TransferFunction> void Wide::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    TRANSFER(b);
}

// The count equals the number of bytes that follow, so a check allowing one byte per element would
// accept it. Creating all 100000 elements up front would take about 410 MB, so they have to be
// made as the data is read.
TEST_F(StreamedBinaryTest, LargeCountsOfWideElements_CostAboutTheRecordsSize)
{
    // A count of 100000 followed by 100000 bytes: room for at most 12500 elements of 8 bytes.
    const uint32_t count = 100000;
    std::vector<uint8_t> bytes(4 + count, 1);
    std::memcpy(bytes.data(), &count, 4);
    RecordSource source(bytes);
    Wide::s_Made = 0;
    {
        std::vector<Wide> elements;
        source.Begin(0).Transfer(elements, "elements");
        EXPECT_TRUE(elements.empty());
    }
    // The limit is 25064, twice what the bytes can hold plus a little slack, which leaves room for
    // growth by doubling but is far below 100000.
    EXPECT_LT(Wide::s_Made, size_t(2 * 12500 + 64));
    EXPECT_NE(0u, m_Log.Count());
}

// The lengths include an empty array, a single element and 5000, which makes the destination grow
// far beyond its starting size.
TEST_P(StreamedBinaryTest, LongArraysOfNonBasicElements_RoundTripWhileGrowing)
{
    for (size_t length : {size_t(0), size_t(1), size_t(17), size_t(5000)})
    {
        SCOPED_TRACE(length);
        dynamic_array<core::string> texts(kMemTempAlloc);
        std::vector<Wide> wides(length);
        for (size_t i = 0; i < length; i++)
        {
            // The texts run from "0" to "34993", so their lengths vary from 1 to 5 characters and
            // the padding after them varies too.
            texts.push_back(core::string(std::to_string(i * 7).c_str()));
            wides[i].a = int32_t(i);
            wides[i].b = -int32_t(i);
        }
        WrittenRecord record;
        StreamedBinaryWrite& write = record.Begin(GetParam());
        write.Transfer(texts, "texts");
        write.Transfer(wides, "wides");
        const std::vector<uint8_t> bytes = record.Finish();

        RecordSource source(bytes);
        StreamedBinaryRead& read = source.Begin(GetParam());
        dynamic_array<core::string> textsRead(kMemTempAlloc);
        // Both destinations start with old contents, which the read must replace: length 0 has to
        // empty them, and length 1 has to shrink the three Wide elements to one.
        textsRead.push_back(core::string("old"));
        std::vector<Wide> widesRead(3);
        read.Transfer(textsRead, "texts");
        read.Transfer(widesRead, "wides");
        ASSERT_EQ(length, textsRead.size());
        ASSERT_EQ(length, widesRead.size());
        for (size_t i = 0; i < length; i++)
        {
            EXPECT_EQ(texts[i], textsRead[i]);
            EXPECT_EQ(int32_t(i), widesRead[i].a);
            EXPECT_EQ(-int32_t(i), widesRead[i].b);
        }
        EXPECT_EQ(bytes.size(), source.End());
    }
    // The log is not cleared between lengths, so this covers all the rounds together.
    EXPECT_EQ(0u, m_Log.Count());
}
} // namespace streamed_binary_tests

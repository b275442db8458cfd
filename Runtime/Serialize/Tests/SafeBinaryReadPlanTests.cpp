/*
 * Reads stored records into structures whose fields have changed, and checks that repeated reads
 * of the same bytes agree. A stored structure supplies the bytes through WriteValue and the type
 * tree through GenerateTree; a running structure with the same type string then asks
 * SafeBinaryRead for its own fields by name. Helpers reduce a read to an Outcome and compare
 * outcomes over both byte orders, shortened and damaged bytes, and several block layouts.
 * Agreement alone would not reveal a value that is wrong each time, so further tests compare
 * fields with the numbers that were stored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

// The first record of a layout is read by searching the stored tree; the next ones
// follow what those searches found. Every read of the same bytes must come out alike:
// values, end position and reports.
namespace safe_binary_read_plan_tests
{
using transfer_test_support::GenerateTree;
using transfer_test_support::SafeReadWith;
using transfer_test_support::WriteValue;

// Element type of m_Items as it is stored. The string makes elements differ in size, so the
// position of one depends on the contents of those before it.
struct Inner
{
    static const char* GetTypeString() { return "PlanInner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(label, "label");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(spot, "spot");
    }
    core::string label{"in"};
    int32_t weight = 3;
    Vector3f spot{1, 2, 3};
};
// The same element with its fields reordered, one renamed and one added.
struct ChangedInner
{
    // The same type string as Inner, so this structure is accepted for the stored elements and the
    // former name registered under "PlanInner" applies to it.
    static const char* GetTypeString() { return "PlanInner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spot, "spot");
        // Found under its former name "weight" and converted from a stored int, so one field tests
        // renaming and conversion together.
        transfer.Transfer(mass, "mass");
        transfer.Transfer(label, "label");
        // Has no counterpart in the stored element and must keep its default of 9.
        transfer.Transfer(extra, "extra");
    }
    // The defaults here differ from what Inner stores, which makes a field that was not read stand
    // out.
    Vector3f spot{-1, -1, -1};
    float mass = -1.0f; // was "weight", an int
    core::string label{"unset"};
    int32_t extra = 9;
};

// The record as written to the bytes. The running structures below ask for subsets and variations
// of these fields.
struct Stored
{
    static const char* GetTypeString() { return "PlanRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Comes first, so the record opens with the length of this string; the damaged shape
        // further down relies on that.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(flag, "m_Flag");
        // Pads after the one-byte flag. The running structures do not call Align themselves, so
        // the reader has to learn of the padding from the stored tree.
        transfer.Align();
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(count, "m_Count");
        // No running structure asks for this field, so its bytes must be stepped over.
        transfer.Transfer(removed, "m_Removed");
        // Stored under the old name. One running structure asks for "m_Scale" instead and reaches
        // it through the registered conversion.
        transfer.Transfer(scale, "m_OldScale");
        transfer.Transfer(grid, "m_Grid");
        // An array of arrays whose inner arrays differ in length, so the rows cannot be located by
        // a fixed stride.
        transfer.Transfer(items, "m_Items");
        transfer.Transfer(tail, "m_Tail");
    }
    core::string name{"stored"};
    bool flag = true;
    Vector3f position{4, 5, 6};
    ColorRGBAf color{0.5f, 0.25f, 0.125f, 1};
    int32_t count = 70000;
    int32_t removed = 13;
    float scale = 2.5f;
    dynamic_array<dynamic_array<int16_t>> grid{kMemTempAlloc};
    dynamic_array<Inner> items{kMemTempAlloc};
    uint32_t tail = 0xA5A5A5A5u;
};

// The fields one running class asks for: the layout changes are the template's.
template <int kChange> struct Running
{
    // Must equal the stored type string, as the name conversion for the scale is registered for
    // "PlanRecord".
    static const char* GetTypeString() { return "PlanRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (kChange == 0) // added fields between stored ones, one removed
        {
            transfer.Transfer(name, "m_Name");
            // Not in the stored tree. The search for it must fail without disturbing the position
            // of m_Flag, and the field keeps -5.
            transfer.Transfer(added, "m_Added");
            transfer.Transfer(flag, "m_Flag");
            transfer.Transfer(position, "m_Position");
            transfer.Transfer(color, "m_Color");
            transfer.Transfer(count, "m_Count");
            transfer.Transfer(scale, "m_OldScale");
            transfer.Transfer(grid, "m_Grid");
            transfer.Transfer(items, "m_Items");
            transfer.Transfer(tail, "m_Tail");
        }
        else if constexpr (kChange == 1) // renamed through former names
        {
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(scale, "m_Scale");
            transfer.Transfer(tail, "m_Tail");
            transfer.Transfer(items, "m_Items");
        }
        else if constexpr (kChange == 2) // reordered, back to front
        {
            // Starts with the last stored field, so reading cannot simply move forward and each
            // field has to be located on its own.
            transfer.Transfer(tail, "m_Tail");
            transfer.Transfer(items, "m_Items");
            transfer.Transfer(grid, "m_Grid");
            transfer.Transfer(count, "m_Count");
            transfer.Transfer(color, "m_Color");
            transfer.Transfer(position, "m_Position");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(flag, "m_Flag");
        }
        else // converted types, fields asked twice and a missing one
        {
            // Asks for the int as 64 bits; the same stored field is asked for again below in its
            // own type, and both must see 70000.
            transfer.Transfer(wideCount, "m_Count");
            transfer.Transfer(wideScale, "m_OldScale");
            // Narrows 0xA5A5A5A5 to one byte, which leaves 0xA5.
            transfer.Transfer(byteTail, "m_Tail");
            transfer.Transfer(wideGrid, "m_Grid");
            transfer.Transfer(count, "m_Count");
            transfer.Transfer(added, "m_Missing");
            // Reads the stored elements into the changed structure, so matching by name also
            // happens inside each array element.
            transfer.Transfer(changedItems, "m_Items");
        }
    }
    // Defaults that mostly differ from the stored values. They appear in the dump, so a field that
    // one read fills and another leaves alone makes the two outcomes differ.
    core::string name{"unset"};
    int32_t added = -5;
    bool flag = false;
    Vector3f position{0, 0, 0};
    ColorRGBAf color{0, 0, 0, 0};
    int32_t count = 0;
    float scale = 0;
    dynamic_array<dynamic_array<int16_t>> grid{kMemTempAlloc};
    dynamic_array<Inner> items{kMemTempAlloc};
    uint32_t tail = 0;
    int64_t wideCount = 0;
    double wideScale = 0;
    uint8_t byteTail = 0;
    dynamic_array<dynamic_array<int32_t>> wideGrid{kMemTempAlloc};
    dynamic_array<ChangedInner> changedItems{kMemTempAlloc};
};

Stored MakeStored()
{
    Stored stored;
    for (int row = 0; row < 3; row++)
    {
        dynamic_array<int16_t> cells(kMemTempAlloc);
        // Row r gets 2r + 1 cells, so the rows hold 1, 3 and 5 values; the last cell of row 2 is
        // 200 - 4 = 196.
        for (int i = 0; i <= row * 2; i++)
            cells.push_back(int16_t(row * 100 - i));
        stored.grid.push_back(cells);
    }
    for (int i = 0; i < 4; i++)
    {
        Inner inner;
        // Labels of 0, 5, 10 and 15 characters, each with its own letter from 'p' to 's', cover
        // the empty string and give elements of unequal size.
        inner.label.assign(std::string(size_t(i * 5), char('p' + i)).c_str());
        // Gives 0, 11, 22 and 33; the last one is expected as a float in the values test.
        inner.weight = i * 11;
        inner.spot = Vector3f(float(i), float(-i), 0.5f);
        stored.items.push_back(inner);
    }
    return stored;
}

// Holds the name conversions and the log that the reads share, and the helpers that run one read
// and compare it with others.
class SafeBinaryReadPlanTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Reads that change a basic type, such as int to float, depend on these converters, so
        // they are set up before any test body runs.
        SafeBinaryRead::InitializeStdConverters();
        // The stored name comes first and the name asked for today second, both under the type
        // that owns the field.
        RegisterAllowNameConversion(m_Names, "PlanRecord", "m_OldScale", "m_Scale");
        RegisterAllowNameConversion(m_Names, "PlanInner", "weight", "mass");
    }

    // What one read is judged by: the fields of the object as text, the position where reading
    // stopped, and the number of lines logged.
    struct Outcome
    {
        std::string dump;
        size_t end;
        size_t reports;
    };

    // Reads the bytes into a fresh running object through tree.
    template <class R> Outcome Read(const std::vector<uint8_t>& bytes, const TypeTree& tree, uint32_t flags)
    {
        // The count returned at the end must cover this read alone.
        m_Log.Clear();
        // A new object for each read, so values left from an earlier round cannot stand in for
        // fields that this one missed.
        R read;
        const size_t end = SafeReadWith(bytes, tree, flags,
                                        [&](SafeBinaryRead& transfer)
                                        {
                                            transfer.SetAllowNameConversions(&m_Names);
                                            transfer.Transfer(read, "Base");
                                        });
        // Passes the object through its own Transfer once more, so the text covers the fields it
        // asks for, including those that kept a default.
        RecordingTransfer dump;
        dump.Transfer(read, "Base");
        return {std::string(dump.Dump().c_str()), end, m_Log.Count()};
    }

    // The first read searches; the later ones follow the plan it left.
    template <class R>
    void ExpectEveryReadAlike(const std::vector<uint8_t>& bytes, const TypeTree& tree, uint32_t flags)
    {
        const Outcome searched = Read<R>(bytes, tree, flags);
        // Starts at 1 because the read above was round 0. Two more rounds also catch a following
        // read that spoils what the next one depends on.
        for (int round = 1; round < 3; round++)
        {
            const Outcome planned = Read<R>(bytes, tree, flags);
            EXPECT_EQ(searched.dump, planned.dump) << "round " << round;
            EXPECT_EQ(searched.end, planned.end) << "round " << round;
            // Compares the number of reports, so a following read may neither swallow a complaint
            // nor add one.
            EXPECT_EQ(searched.reports, planned.reports) << "round " << round;
        }
    }

    // Where the record's bytes lie in the source: at offset (a multiple of 4, as objects in
    // files start: alignment is of the absolute position) of an image of total bytes in
    // blocks of blockSize (0: the record alone, filling its one block).
    struct Placement
    {
        size_t offset;
        size_t blockSize;
        size_t total;
    };

    template <class R>
    Outcome ReadPlaced(const std::vector<uint8_t>& bytes, const TypeTree& tree, uint32_t flags, Placement placement)
    {
        // The record alone is the plain case, and the other two members of the placement are not
        // used for it.
        if (placement.blockSize == 0)
            return Read<R>(bytes, tree, flags);
        m_Log.Clear();
        // Filler around the record. Its bytes differ from zero, so a read that strays outside
        // picks up something visible.
        std::vector<uint8_t> image(placement.total, 0xCD);
        std::copy(bytes.begin(), bytes.end(), image.begin() + long(placement.offset));
        std::vector<uint8_t*> blocks;
        // The blocks are consecutive pieces of one image. The last may be shorter than blockSize,
        // and the total size passed below marks its end.
        for (size_t at = 0; at < image.size(); at += placement.blockSize)
            blocks.push_back(image.data() + at);
        MemoryCacherReadBlocks cacher(blocks.data(), image.size(), placement.blockSize);
        R read;
        SafeBinaryRead transfer;
        // Init comes first because it returns the reader that InitRead then attaches to the
        // blocks. Both are given the same start and size, which bound the record inside the image.
        CachedReader& reader = transfer.Init(tree.Root(), int64_t(placement.offset), int64_t(bytes.size()), flags);
        reader.InitRead(cacher, placement.offset, bytes.size());
        transfer.SetAllowNameConversions(&m_Names);
        transfer.Transfer(read, "Base");
        // The reader reports an absolute position. Without the offset taken off, it could not be
        // compared with a record that starts at 0.
        const size_t end = reader.End() - placement.offset;
        RecordingTransfer dump;
        dump.Transfer(read, "Base");
        return {std::string(dump.Dump().c_str()), end, m_Log.Count()};
    }

    // Searched and planned, whether the record fills its block, lies inside a larger one
    // (read from the block's bytes) or spans several.
    template <class R>
    void ExpectEveryPlacementAlike(const std::vector<uint8_t>& bytes, const TypeTree& tree, uint32_t flags)
    {
        const size_t n = bytes.size();
        const Outcome searched = Read<R>(bytes, tree, flags);
        // In order: the record alone; inside a block with room on both sides; one spare byte
        // behind it; ending exactly with its block; cut into 7-byte blocks, so that 4-byte values
        // are split between blocks; and starting in the middle of a 16-byte block.
        const Placement placements[] = {{0, 0, 0},         {12, n + 64, n + 76}, {0, n + 1, n + 1},
                                        {8, n + 8, n + 8}, {12, 7, n + 76},      {8, 16, n + 8}};
        for (const Placement& placement : placements)
        {
            // Starts at 0, unlike the loop above, since the reference outcome comes from the plain
            // read and not from this placement.
            for (int round = 0; round < 3; round++)
            {
                SCOPED_TRACE(testing::Message() << "offset " << placement.offset << " block " << placement.blockSize
                                                << " round " << round);
                const Outcome read = ReadPlaced<R>(bytes, tree, flags, placement);
                EXPECT_EQ(searched.dump, read.dump);
                EXPECT_EQ(searched.end, read.end);
                EXPECT_EQ(searched.reports, read.reports);
            }
        }
    }

    template <class R> void ExpectEveryReadAlikeInEveryShape(uint32_t flags)
    {
        Stored stored = MakeStored();
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        // Written with the same flags as it is read with, so the swapped case really has its bytes
        // in the other order.
        const std::vector<uint8_t> bytes = WriteValue(stored, flags);
        ExpectEveryReadAlike<R>(bytes, tree, flags);
        // Cut short (the stored extent leaves the record) and damaged counts: searched
        // every time, reported the same way.
        for (size_t cut : {size_t(3), size_t(17), bytes.size() / 2, bytes.size() - 1})
        {
            // A cut of 3 ends inside the four-byte length of the name, while the last one lacks a
            // single byte of m_Tail.
            SCOPED_TRACE(cut);
            ExpectEveryReadAlike<R>(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), tree, flags);
        }
        std::vector<uint8_t> damaged = bytes;
        // With flags 0 the low byte comes first, so the length turns from 6 into 127. Swapped,
        // this is the high byte and the length becomes 0x7F000006, far more than the record holds.
        damaged[0] = 0x7F; // the name's length
        ExpectEveryReadAlike<R>(damaged, tree, flags);
    }

    // Handed to the reader by address, so it has to outlive each read; as a member of the fixture
    // it does.
    AllowNameConversions m_Names;
    LogCapture m_Log;
};

TEST_F(SafeBinaryReadPlanTest, EveryLayoutChange_ReadsAlikeWhetherSearchedOrPlanned)
{
    // Plain and swapped byte order, each with its own bytes, since a value copied without swapping
    // would go unnoticed in just one of them.
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        ExpectEveryReadAlikeInEveryShape<Running<0>>(flags);
        ExpectEveryReadAlikeInEveryShape<Running<1>>(flags);
        ExpectEveryReadAlikeInEveryShape<Running<2>>(flags);
        ExpectEveryReadAlikeInEveryShape<Running<3>>(flags);
    }
}

TEST_F(SafeBinaryReadPlanTest, PlannedReads_GiveTheStoredValues)
{
    Stored stored = MakeStored();
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteValue(stored, 0);
    // Compares with fixed numbers in each round, so the searching read and those that follow it
    // are both held to the stored values.
    for (int round = 0; round < 3; round++)
    {
        // The variant with the most conversions: wider numbers, a narrowed one, a repeated field,
        // a missing one and changed elements.
        Running<3> read;
        SafeReadWith(bytes, tree, 0,
                     [&](SafeBinaryRead& transfer)
                     {
                         transfer.SetAllowNameConversions(&m_Names);
                         transfer.Transfer(read, "Base");
                     });
        EXPECT_EQ(70000, read.wideCount) << round;
        EXPECT_EQ(70000, read.count);
        EXPECT_EQ(2.5, read.wideScale);
        EXPECT_EQ(0xA5, read.byteTail);
        // The field "m_Missing" is not stored, so the default survives.
        EXPECT_EQ(-5, read.added);
        ASSERT_EQ(3u, read.wideGrid.size());
        ASSERT_EQ(5u, read.wideGrid[2].size());
        // Row 2, cell 4 of MakeStored: 2 x 100 - 4, widened from 16 to 32 bits.
        EXPECT_EQ(196, read.wideGrid[2][4]);
        ASSERT_EQ(4u, read.changedItems.size());
        EXPECT_STREQ("sss", std::string(read.changedItems[3].label.c_str()).substr(0, 3).c_str());
        // The weight of element 3 is 3 x 11 = 33, found under its former name and turned into a
        // float.
        EXPECT_EQ(33.0f, read.changedItems[3].mass);
        EXPECT_EQ(Vector3f(3, -3, 0.5f), read.changedItems[3].spot);
        EXPECT_EQ(9, read.changedItems[3].extra);
    }
    // Neither the missing fields nor the conversions count as a problem worth a report.
    EXPECT_EQ(0u, m_Log.Count());
}

// A structure read whole when its stored fields are its own; stored in another order
// or with another field it is read field by field, by name.
struct Vector3fFields
{
    // Claims the name of the real vector type, so the type string matches and just the field list
    // can tell the two apart.
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Writes z, x, y, so the bytes hold 3, 1, 2. Copied whole into a Vector3f they would give
        // (3, 1, 2), while reading by name gives (1, 2, 3).
        transfer.Transfer(z, "z");
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
    float x = 1, y = 2, z = 3;
};
struct Vector3fWithW
{
    // Three floats like the real vector and so of equal size, but the third is w. A comparison by
    // size and type name alone would copy its 6 into z.
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(w, "w");
    }
    float x = 4, y = 5, w = 6;
};
// Has the vector both as a single field and as an array element, since the two are read along
// different paths.
template <class V> struct Holder
{
    static const char* GetTypeString() { return "PlanHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(values, "m_Values");
    }
    V value;
    dynamic_array<V> values{kMemTempAlloc};
};

TEST_F(SafeBinaryReadPlanTest, StructuresLaidOutAsInTheFile_AreReadByTheirStoredFieldNames)
{
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        Holder<Vector3f> same;
        same.value = Vector3f(7, 8, 9);
        same.values.push_back(Vector3f(-1, -2, -3));
        Holder<Vector3fFields> reordered;
        reordered.values.push_back(Vector3fFields());
        Holder<Vector3fWithW> other;
        other.values.push_back(Vector3fWithW());
        TypeTree sameTree(kMemTypeTree), reorderedTree(kMemTypeTree), otherTree(kMemTypeTree);
        GenerateTree(same, sameTree);
        GenerateTree(reordered, reorderedTree);
        GenerateTree(other, otherTree);
        const std::vector<uint8_t> sameBytes = WriteValue(same, flags);
        const std::vector<uint8_t> reorderedBytes = WriteValue(reordered, flags);
        const std::vector<uint8_t> otherBytes = WriteValue(other, flags);

        for (int round = 0; round < 3; round++)
        {
            SCOPED_TRACE(round);
            // Serves all three reads of a round, so each of the later ones has to overwrite what
            // the one before left.
            Holder<Vector3f> read;
            SafeReadWith(sameBytes, sameTree, flags, [&](SafeBinaryRead& t) { t.Transfer(read, "Base"); });
            EXPECT_EQ(Vector3f(7, 8, 9), read.value);
            ASSERT_EQ(1u, read.values.size());
            EXPECT_EQ(Vector3f(-1, -2, -3), read.values[0]);

            SafeReadWith(reorderedBytes, reorderedTree, flags, [&](SafeBinaryRead& t) { t.Transfer(read, "Base"); });
            EXPECT_EQ(Vector3f(1, 2, 3), read.value);
            EXPECT_EQ(Vector3f(1, 2, 3), read.values[0]);

            // Gives z a value that is not stored anywhere. The stored structure has no z, so the
            // 10 must still be there afterwards.
            read.value = Vector3f(0, 0, 10);
            SafeReadWith(otherBytes, otherTree, flags, [&](SafeBinaryRead& t) { t.Transfer(read, "Base"); });
            EXPECT_EQ(Vector3f(4, 5, 10), read.value);
            ASSERT_EQ(1u, read.values.size());
            EXPECT_EQ(4.0f, read.values[0].x);
            EXPECT_EQ(5.0f, read.values[0].y);
        }
    }
    EXPECT_EQ(0u, m_Log.Count());
}

// The plan belongs to the stored tree's content: a tree changed in place is searched again.
TEST_F(SafeBinaryReadPlanTest, ATreeChangedInPlace_IsSearchedAgain)
{
    Stored stored = MakeStored();
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteValue(stored, 0);
    // Two rounds before the change, so that a plan for the unchanged tree exists and has been
    // followed.
    for (int round = 0; round < 2; round++)
    {
        Running<0> read;
        // Sets no name conversions; this structure asks for the names exactly as stored.
        SafeReadWith(bytes, tree, 0, [&](SafeBinaryRead& t) { t.Transfer(read, "Base"); });
        EXPECT_EQ(70000, read.count);
        EXPECT_EQ(-5, read.added);
    }
    // The stored "m_Count" now answers for "m_Added", and "m_Count" is missing.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        if (child.Name() == "m_Count")
            tree.AssignNameString(child, "m_Added");
    // A plan kept from before the rename would still deliver 70000 as the count and leave added at
    // -5. Both rounds must show the swapped result, the new search as well as the read after it.
    for (int round = 0; round < 2; round++)
    {
        Running<0> read;
        SafeReadWith(bytes, tree, 0, [&](SafeBinaryRead& t) { t.Transfer(read, "Base"); });
        EXPECT_EQ(0, read.count) << round;
        EXPECT_EQ(70000, read.added) << round;
        // Stored behind the renamed field, so it shows that the fields after the change are still
        // found in place.
        EXPECT_EQ(2.5f, read.scale);
    }
    EXPECT_EQ(0u, m_Log.Count());
}

// Basic values and containers of basic values that planned reads take without opening
// them: the count and the value after a container move with what is stored.
struct StoredValues
{
    static const char* GetTypeString() { return "PlanValues"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The name takes 4 bytes of length and 4 characters, so it ends on a multiple of 4 without
        // padding. With five values the fields behind lie at bytes 32 and 36, and the record is 40
        // bytes long.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(after, "m_OldAfter");
        transfer.Transfer(word, "m_Word");
    }
    core::string name{"abcd"}; // the count of m_Values follows at byte 8
    dynamic_array<int32_t> values{kMemTempAlloc};
    float after = 0.75f;
    // Four different bytes, so a wrong byte order or a shifted read changes the value.
    uint32_t word = 0x01020304u;
};

template <int kChange> struct RunningValues
{
    static const char* GetTypeString() { return "PlanValues"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (kChange == 0) // as stored, the former name aside
        {
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(values, "m_Values");
            // Stored as "m_OldAfter" and found through the conversion that the tests register for
            // "PlanValues".
            transfer.Transfer(after, "m_After");
            transfer.Transfer(word, "m_Word");
        }
        else if constexpr (kChange == 1) // wider elements, a missing field amid planned ones
        {
            transfer.Transfer(name, "m_Name");
            // Asked for between two stored fields and again after the container. Both misses must
            // leave the next field's position intact and the value at -7.
            transfer.Transfer(missing, "m_Missing");
            // Doubles the element size, so the stored bytes cannot be copied as a block and each
            // element has to be converted.
            transfer.Transfer(wideValues, "m_Values");
            transfer.Transfer(missing, "m_AlsoMissing");
            transfer.Transfer(after, "m_After");
            transfer.Transfer(word, "m_Word");
        }
        else // elements of another type of the same size, back to front
        {
            transfer.Transfer(word, "m_Word");
            transfer.Transfer(after, "m_After");
            // The stored elements are ints of the same size as a float. Equal size must not lead
            // to a raw copy, as the bits of an int are not the float of that value.
            transfer.Transfer(floatValues, "m_Values");
            transfer.Transfer(name, "m_Name");
        }
    }
    core::string name{"unset"};
    int32_t missing = -7;
    dynamic_array<int32_t> values{kMemTempAlloc};
    dynamic_array<int64_t> wideValues{kMemTempAlloc};
    dynamic_array<float> floatValues{kMemTempAlloc};
    float after = -1.0f;
    uint32_t word = 0;
};

TEST_F(SafeBinaryReadPlanTest, ContainersAndValuesTakenWithoutOpening_ReadAlikeWhateverTheStoredCount)
{
    // Added to the conversions from SetUp; the stored name of the float differs from the one the
    // running structures use.
    RegisterAllowNameConversion(m_Names, "PlanValues", "m_OldAfter", "m_After");
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        StoredValues stored;
        for (int32_t i = 0; i < 5; i++)
            stored.values.push_back(i * 1000 - 2);
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        const std::vector<uint8_t> bytes = WriteValue(stored, flags);
        // The loop below overwrites bytes 8 to 11, so the record has to reach beyond them.
        ASSERT_GT(bytes.size(), 12u);
        // Counts that fit (fewer, none), that overrun the record, and that no record holds.
        for (uint32_t count : {5u, 4u, 0u, 6u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        {
            // With count 4 the fields behind move up 4 bytes, so m_After takes its bits from the
            // fifth element. With 6 the values end at byte 36 and m_Word would start at 40, just
            // past the record.
            SCOPED_TRACE(testing::Message() << "flags " << flags << " count " << count);
            std::vector<uint8_t> damaged = bytes;
            // Writes the count in the byte order of the record: 5 becomes 05 00 00 00 with flags 0
            // and 00 00 00 05 when swapped.
            for (int b = 0; b < 4; b++)
                damaged[size_t(8 + b)] = uint8_t(count >> (flags != 0 ? 24 - 8 * b : 8 * b));
            ExpectEveryReadAlike<RunningValues<0>>(damaged, tree, flags);
            ExpectEveryReadAlike<RunningValues<1>>(damaged, tree, flags);
            ExpectEveryReadAlike<RunningValues<2>>(damaged, tree, flags);
        }
        // Goes back to the undamaged bytes and checks actual values, here with the wider elements
        // and the missing fields.
        for (int round = 0; round < 3; round++)
        {
            RunningValues<1> read;
            SafeReadWith(bytes, tree, flags,
                         [&](SafeBinaryRead& transfer)
                         {
                             transfer.SetAllowNameConversions(&m_Names);
                             transfer.Transfer(read, "Base");
                         });
            EXPECT_STREQ("abcd", read.name.c_str()) << round;
            ASSERT_EQ(5u, read.wideValues.size());
            // The last element is 4 x 1000 - 2.
            EXPECT_EQ(3998, read.wideValues[4]);
            EXPECT_EQ(-7, read.missing);
            EXPECT_EQ(0.75f, read.after);
            EXPECT_EQ(0x01020304u, read.word);
        }
    }
}
TEST_F(SafeBinaryReadPlanTest, RecordsInsideALargerBlock_ReadAsRecordsFillingTheirOwn)
{
    // SetUp registers conversions for the other two types only, so this one is added for the
    // second half of the loop.
    RegisterAllowNameConversion(m_Names, "PlanValues", "m_OldAfter", "m_After");
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        Stored stored = MakeStored();
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        const std::vector<uint8_t> bytes = WriteValue(stored, flags);
        // Whole, cut so that the stored extent leaves the record, and a damaged count.
        std::vector<std::vector<uint8_t>> shapes{bytes};
        for (size_t cut : {size_t(17), bytes.size() / 2, bytes.size() - 1})
            shapes.emplace_back(bytes.begin(), bytes.begin() + long(cut));
        // Another whole copy, whose first byte is then overwritten to damage the length of the
        // name.
        shapes.push_back(bytes);
        shapes.back()[0] = 0x7F;
        for (const std::vector<uint8_t>& shape : shapes)
        {
            SCOPED_TRACE(shape.size());
            // Compares 18 placed reads, six placements of three rounds each, with one plain read
            // of the same shape.
            ExpectEveryPlacementAlike<Running<0>>(shape, tree, flags);
            ExpectEveryPlacementAlike<Running<1>>(shape, tree, flags);
            ExpectEveryPlacementAlike<Running<2>>(shape, tree, flags);
            ExpectEveryPlacementAlike<Running<3>>(shape, tree, flags);
        }

        // Containers and values taken without opening, with counts that fit and that do not.
        StoredValues values;
        for (int32_t i = 0; i < 5; i++)
            values.values.push_back(i * 1000 - 2);
        TypeTree valuesTree(kMemTypeTree);
        GenerateTree(values, valuesTree);
        const std::vector<uint8_t> valueBytes = WriteValue(values, flags);
        for (uint32_t count : {5u, 4u, 0u, 6u, 0x7FFFFFFFu})
        {
            SCOPED_TRACE(count);
            std::vector<uint8_t> damaged = valueBytes;
            // The same overwrite at byte 8 as in the previous test, in the byte order given by
            // flags.
            for (int b = 0; b < 4; b++)
                damaged[size_t(8 + b)] = uint8_t(count >> (flags != 0 ? 24 - 8 * b : 8 * b));
            ExpectEveryPlacementAlike<RunningValues<0>>(damaged, valuesTree, flags);
            ExpectEveryPlacementAlike<RunningValues<1>>(damaged, valuesTree, flags);
            ExpectEveryPlacementAlike<RunningValues<2>>(damaged, valuesTree, flags);
        }
    }
}

// Fields right after a container of basic values, or after a value and an alignment: their
// positions move with the stored count, and the stored tree says whether the container ends
// aligned. A string stored without the alignment (its characters alone) shows the difference.
struct UnalignedChars
{
    // Declares itself a "string", so a core::string field accepts it although its stored form
    // lacks the closing alignment.
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Transfers the count and the characters and requests no alignment behind them, so the
        // next field follows the last character directly.
        transfer.TransferSTLStyleArray(text);
    }
    core::string text;
};

// Alternates containers with small fields, so that most positions depend on a stored count and on
// whether padding follows.
struct StoredAfterContainers
{
    static const char* GetTypeString() { return "PlanAfter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(skipped, "m_Skipped");
        transfer.Transfer(flag, "m_Flag");
        // The flag and its padding put m_Value back on a multiple of 4, whatever the length of the
        // name.
        transfer.Align();
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(chars, "m_Chars");
        // No alignment before this field. With two characters in m_Chars it sits 2 bytes past a
        // multiple of 4 and m_Word 3 bytes past, so a reader that assumed padding after a string
        // would miss both.
        transfer.Transfer(small, "m_Small");
        transfer.Transfer(word, "m_Word");
        // Closes the unaligned stretch, so m_Bytes begins on a multiple of 4 again.
        transfer.Align();
        transfer.Transfer(bytes, "m_Bytes");
        transfer.Transfer(on, "m_On");
        transfer.Align();
        transfer.Transfer(shorts, "m_Shorts");
        transfer.Transfer(tail, "m_Tail");
    }
    core::string name;
    int32_t skipped = 0x11223344;
    uint8_t flag = 0xF1;
    float value = 6.5f;
    UnalignedChars chars;
    uint8_t small = 0xE2;
    uint16_t word = 0xBEEF;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    bool on = true;
    dynamic_array<int16_t> shorts{kMemTempAlloc};
    // The last field; it comes out right only if the extents of the containers before it were
    // worked out correctly.
    int32_t tail = -123456;
};

template <int kChange> struct RunningAfterContainers
{
    static const char* GetTypeString() { return "PlanAfter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        if constexpr (kChange == 0) // the field after the string skipped
        {
            // Steps from the string over m_Skipped, so the position is the end of the name plus
            // the four bytes of a field that is not read.
            transfer.Transfer(flag, "m_Flag");
        }
        else // every field, one missing after the string
        {
            // A miss straight after a container: the end of the string must still be known when
            // the next stored field is asked for.
            transfer.Transfer(missing, "m_Missing");
            transfer.Transfer(skipped, "m_Skipped");
            transfer.Transfer(flag, "m_Flag");
        }
        transfer.Transfer(value, "m_Value");
        // Asks for an ordinary string where the stored one ends without padding. The stored tree
        // has to decide, not the running type.
        transfer.Transfer(chars, "m_Chars");
        transfer.Transfer(small, "m_Small");
        transfer.Transfer(word, "m_Word");
        transfer.Transfer(bytes, "m_Bytes");
        transfer.Transfer(on, "m_On");
        transfer.Transfer(shorts, "m_Shorts");
        transfer.Transfer(tail, "m_Tail");
    }
    core::string name{"unset"};
    int32_t missing = -9;
    int32_t skipped = 0;
    uint8_t flag = 0;
    float value = 0;
    core::string chars{"unset"};
    uint8_t small = 0;
    uint16_t word = 0;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    bool on = false;
    dynamic_array<int16_t> shorts{kMemTempAlloc};
    int32_t tail = 0;
};

TEST_F(SafeBinaryReadPlanTest, FieldsAfterContainersAndAlignedValues_AreReadWhereTheStoredCountsPutThem)
{
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        // Lengths that leave every padding from none to three bytes.
        for (size_t length = 0; length < 6; length++)
        {
            // After the four-byte count, names of 0 to 5 characters need 0, 3, 2, 1, 0 and 3 bytes
            // of padding.
            SCOPED_TRACE(testing::Message() << "flags " << flags << " length " << length);
            StoredAfterContainers stored;
            stored.name.assign(std::string(length, 'n').c_str());
            // One character more than the name, so the two strings reach a given remainder in
            // different rounds.
            stored.chars.text.assign(std::string(length + 1, 'c').c_str());
            // The containers get length + 2 and length + 1 elements, so neither is empty and their
            // ends also move between rounds.
            for (size_t i = 0; i < length + 2; i++)
                stored.bytes.push_back(uint8_t(0x80 + i));
            for (size_t i = 0; i < length + 1; i++)
                stored.shorts.push_back(int16_t(-100 * int(i)));
            TypeTree tree(kMemTypeTree);
            GenerateTree(stored, tree);
            const std::vector<uint8_t> bytes = WriteValue(stored, flags);
            ExpectEveryPlacementAlike<RunningAfterContainers<0>>(bytes, tree, flags);
            ExpectEveryPlacementAlike<RunningAfterContainers<1>>(bytes, tree, flags);

            for (int round = 0; round < 3; round++)
            {
                RunningAfterContainers<1> read;
                // Discards lines from the comparisons above, so the zero expected below speaks for
                // this read.
                m_Log.Clear();
                SafeReadWith(bytes, tree, flags, [&](SafeBinaryRead& transfer) { transfer.Transfer(read, "Base"); });
                EXPECT_EQ(0u, m_Log.Count()) << round;
                EXPECT_EQ(std::string(length, 'n'), read.name.c_str()) << round;
                EXPECT_EQ(-9, read.missing);
                EXPECT_EQ(0x11223344, read.skipped);
                EXPECT_EQ(0xF1, read.flag);
                EXPECT_EQ(6.5f, read.value);
                EXPECT_EQ(std::string(length + 1, 'c'), read.chars.c_str());
                EXPECT_EQ(0xE2, read.small);
                EXPECT_EQ(0xBEEF, read.word);
                ASSERT_EQ(length + 2, read.bytes.size());
                // The last of the length + 2 bytes, for example 0x86 at length 5, which shows that
                // the full count was read.
                EXPECT_EQ(uint8_t(0x80 + length + 1), read.bytes[length + 1]);
                EXPECT_TRUE(read.on);
                ASSERT_EQ(length + 1, read.shorts.size());
                // The last of the length + 1 elements, for example -500 at length 5; being
                // negative, it also shows that the sign is kept.
                EXPECT_EQ(int16_t(-100 * int(length)), read.shorts[length]);
                EXPECT_EQ(-123456, read.tail);
            }
        }
    }
}
} // namespace safe_binary_read_plan_tests

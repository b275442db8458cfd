/*
 * Checks the shared buffer of common strings, the hash table that finds text in it, and
 * ConstantString, which points into that buffer for common text and otherwise holds a counted heap
 * block. The buffer and table tests use the global objects directly. The ConstantString tests
 * share a fixture whose counting label tells sharing from allocating by the number of live blocks.
 * Buffer offsets are written out as numbers, so reordering or resizing the buffer's strings fails
 * here.
 */
#include "Runtime/Core/Containers/CommonString.h"
#include "Runtime/Core/Containers/ConstantString.h"

#include "Runtime/Utilities/Tests/CountingLabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace constantstringtests
{
// The pointer must lie inside the common buffer; for one from elsewhere, or null, the difference
// means nothing.
uint32_t OffsetOf(const char* p)
{
    return static_cast<uint32_t>(p - GetCommonStringBuffer());
}

TEST(CommonStringBuffer, NamesSitAtTheirTypeTreeOffsets)
{
    struct Case
    {
        const char* text;
        uint32_t offset;
    };
    // An offset is the sum of the lengths before it, terminators included: "AABB" takes 5 bytes,
    // so the next string starts at 5, and "BoundsInt" at 1083 takes 10, which puts the empty
    // string at 1093.
    const Case cases[] = {{"AABB", 0},         {"AnimationClip", 5},
                          {"Array", 49},       {"Base", 55},
                          {"bool", 76},        {"char", 81},
                          {"data", 106},       {"float", 161},
                          {"int", 222},        {"m_Name", 427},
                          {"m_Script", 490},   {"PPtr<Object>", 633},
                          {"string", 840},     {"UInt8", 928},
                          {"vector", 981},     {"m_ScriptingClassIdentifier", 1015},
                          {"BoundsInt", 1083}, {"", 1093}};
    for (const Case& c : cases)
        EXPECT_STREQ(GetCommonStringBuffer() + c.offset, c.text) << c.offset;

    EXPECT_EQ(kCommonStringOffset_m_Name, 427u);
    EXPECT_EQ(OffsetOf(CommonString(PPtr_Object)), 633u);
    EXPECT_EQ(OffsetOf(CommonString(Empty)), 1093u);
}

TEST(CommonStringBuffer, Holds105TerminatedStringsIn1094Bytes)
{
    const char* buffer = GetCommonStringBuffer();
    ASSERT_EQ(kCommonStringBufferSize, 1094u);
    EXPECT_EQ(buffer[kCommonStringBufferSize - 1], 0);
    EXPECT_EQ(buffer[kCommonStringBufferSize - 2], 0); // "BoundsInt" ends, then the empty string
    // Each string ends in one zero byte and the empty string is nothing but its own, so counting
    // zeros counts strings.
    int terminators = 0;
    for (uint32_t i = 0; i < kCommonStringBufferSize; ++i)
        terminators += buffer[i] == 0;
    EXPECT_EQ(terminators, 105);
    EXPECT_EQ(kCommonStringCount, 105u);
}

TEST(CommonStringTable, HashIsFnv1a32)
{
    // With no byte to mix in, the result is the hash's starting value.
    EXPECT_EQ(CommonStringHash(""), 0x811C9DC5u);
    EXPECT_EQ(CommonStringHash("a"), 0xE40C292Cu);
    EXPECT_EQ(CommonStringHash("foobar"), 0xBF9CF968u);
}

TEST(CommonStringTable, EveryBufferEntryIsFiledUnderItsHashBucket)
{
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetMemLabel(), kMemString);
    // The checks on single entries can't notice a string that was left out or filed twice; the sum
    // over the buckets can.
    size_t total = 0;
    for (int b = 0; b < CommonStringTable::kBucketCount; ++b)
    {
        const dynamic_array<CommonStringTable::Entry>& bucket = table->GetBucket(b);
        EXPECT_EQ(bucket.capacity(), bucket.size()) << "bucket " << b << " is shrunk to fit";
        EXPECT_EQ(bucket.get_memory_label(), kMemString);
        for (const CommonStringTable::Entry& entry : bucket)
        {
            // The table must hand out pointers into the buffer, not copies, because ConstantString
            // compares and shares by that address.
            EXPECT_TRUE(IsInCommonStringBuffer(entry.string));
            EXPECT_EQ(entry.hash, CommonStringHash(entry.string));
            EXPECT_EQ(entry.hash % CommonStringTable::kBucketCount, static_cast<uint32_t>(b));
        }
        total += bucket.size();
    }
    EXPECT_EQ(total, 105u);
}

TEST(CommonStringTable, FindsTheSharedCopyOfEqualTextOnly)
{
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr);

    // Every common string is found from a copy elsewhere in memory.
    const char* buffer = GetCommonStringBuffer();
    // Steps over the text and its terminator. The empty string at 1093 advances by 1 to 1094,
    // which ends the loop.
    for (uint32_t offset = 0; offset < kCommonStringBufferSize; offset += strlen(buffer + offset) + 1)
    {
        // The copy has its own address, so a match can only come from comparing text.
        std::string copy(buffer + offset);
        EXPECT_EQ(table->FindCommonString(copy.c_str()), buffer + offset) << copy;
    }

    EXPECT_EQ(table->FindCommonString(nullptr), nullptr);
    // Empty text is itself a common string and is found at 1093, whereas null gives null.
    EXPECT_EQ(OffsetOf(table->FindCommonString(std::string().c_str())), 1093u);
    // The misses cover a difference in case only, a prefix of a common name, and a name that isn't
    // common.
    EXPECT_EQ(table->FindCommonString("M_name"), nullptr) << "comparison is exact";
    EXPECT_EQ(table->FindCommonString("m_Nam"), nullptr);
    EXPECT_EQ(table->FindCommonString("m_FishingLine"), nullptr);
    // A pointer into the buffer is returned as it is, even mid-string.
    EXPECT_EQ(table->FindCommonString(buffer + 2), buffer + 2);
}

class ConstantStringTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without routing, the live block counts would say nothing about these strings. Skipping
        // in SetUp also keeps the test body from running.
        if (!m_Counted.IsRouted())
            GTEST_SKIP() << "needs custom labels routed to their own allocator";
    }
    CountingLabel m_Counted;
};

TEST_F(ConstantStringTest, CommonNamesPointIntoTheBufferWithoutAllocating)
{
    // Held in a std::string so that the characters start outside the common buffer.
    std::string source = "m_Name";
    ConstantString name;
    name.assign(source.c_str(), m_Counted.Label());
    EXPECT_EQ(name.c_str(), GetCommonStringBuffer() + 427);
    EXPECT_FALSE(name.owns_string());
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);

    ConstantString copy(name);
    EXPECT_EQ(copy.c_str(), name.c_str());
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
}

TEST_F(ConstantStringTest, OwnedTextIsOneBlockSharedByCopiesAndFreedWithTheLast)
{
    {
        ConstantString original("m_FishingLine", m_Counted.Label());
        ASSERT_TRUE(original.owns_string());
        EXPECT_EQ(m_Counted.LiveBlocks(), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(original.c_str()) % 8, 0u);
        EXPECT_TRUE(m_Counted.Owns(original.c_str() - 8)) << "header of count and label in front of the text";

        // One copy is constructed and the other assigned, so both ways of taking a reference are
        // covered.
        ConstantString first(original);
        ConstantString second;
        second = first;
        EXPECT_EQ(first.c_str(), original.c_str());
        EXPECT_EQ(second.c_str(), original.c_str());
        EXPECT_EQ(m_Counted.LiveBlocks(), 1u);

        // The first owner lets go before the others, which shows that the block's life depends on
        // the count and not on who created it.
        original.cleanup();
        first.cleanup();
        EXPECT_EQ(m_Counted.LiveBlocks(), 1u) << "second still holds it";
        EXPECT_STREQ(second.c_str(), "m_FishingLine");
    }
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
}

TEST_F(ConstantStringTest, CreateEmptyReleasesTheLastReference)
{
    ConstantString text("reel", m_Counted.Label());
    ASSERT_EQ(m_Counted.LiveBlocks(), 1u);
    text.create_empty();
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
    EXPECT_EQ(text.c_str(), GetCommonStringBuffer() + 1093);
    EXPECT_TRUE(text.empty());
}

TEST_F(ConstantStringTest, AssigningFromItselfKeepsTheText)
{
    ConstantString text("lure", m_Counted.Label());
    ConstantString& alias = text;
    // If assignment dropped the old reference before taking the new one, the only block would be
    // freed while still needed.
    text = alias;
    EXPECT_STREQ(text.c_str(), "lure");
    EXPECT_EQ(m_Counted.LiveBlocks(), 1u);

    // Its own characters as the source: copied before the old block goes.
    text.assign(text.c_str(), m_Counted.Label());
    EXPECT_STREQ(text.c_str(), "lure");
    EXPECT_EQ(m_Counted.LiveBlocks(), 1u);
}

TEST_F(ConstantStringTest, UnsetAndNullTextReadAsEmpty)
{
    ConstantString unset;
    EXPECT_STREQ(unset.c_str(), "");
    EXPECT_TRUE(unset.empty());
    // Null text allocates nothing, even though a label is given.
    ConstantString fromNull(nullptr, m_Counted.Label());
    EXPECT_STREQ(fromNull.c_str(), "");
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
    EXPECT_TRUE(unset == "");
    // The two sides have different labels and separate blocks, so equality has to come from the
    // characters.
    EXPECT_TRUE(ConstantString("bobber", m_Counted.Label()) == ConstantString("bobber", kMemString));
    EXPECT_TRUE(ConstantString("bobber", m_Counted.Label()) != "Bobber");
}

TEST_F(ConstantStringTest, CopiesOnManyThreadsFreeTheBlockOnce)
{
    ConstantString shared("m_SpoolTension", m_Counted.Label());
    std::vector<std::thread> threads;
    // Four threads make 20000 rounds with two copies each, so one count goes up and down 160000
    // times. Updates lost to a count that isn't atomic would free the block early or leak it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&shared]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    ConstantString copy(shared);
                    ConstantString another;
                    another = copy;
                }
            });
    // The threads hold shared by reference, so they must all end before it is read and cleaned up
    // below.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Counted.LiveBlocks(), 1u);
    EXPECT_STREQ(shared.c_str(), "m_SpoolTension");
    // Every copy made on the threads is gone by now, so this drops the last reference.
    shared.cleanup();
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
}
} // namespace constantstringtests

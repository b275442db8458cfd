/*
 * Checks how a ConstantString passes through serialization in both directions. RecordingTransfer
 * captures the field that is written, while a small reading transfer supplies fixed text and
 * counts alignment calls.
 */
#include "Runtime/Serialize/ConstantStringSerializeTraits.h"

#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/Core/Containers/CommonString.h"

#include <gtest/gtest.h>

namespace constantstringtransfertests
{
// A reading kind that hands every string field the same stored text.
class StringFeedingTransfer
{
public:
    explicit StringFeedingTransfer(const char* text) : m_Text(text) {}
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    uint32_t GetFlags() const { return 0; }
    // Counted so that a test can require exactly one alignment for one string read.
    void Align() { ++m_Aligns; }
    template <class Storage> void TransferSTLStyleArray(core::basic_string<char, Storage>& data, uint32_t = 0)
    {
        data.assign(m_Text);
    }
    int m_Aligns = 0;

private:
    // Only the pointer is kept, so the text must outlive the transfer; the tests pass literals.
    const char* m_Text;
};

TEST(ConstantStringTransfer, WritesAsAStringField)
{
    ConstantString name("m_FishingLine", kMemString);
    RecordingTransfer transfer;
    transfer.Transfer(name, "m_PropertyName");
    const RecordingTransfer::Entry* entry = transfer.Find("m_PropertyName");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->typeName.c_str(), "string");
    EXPECT_STREQ(entry->value.c_str(), "m_FishingLine");
}

TEST(ConstantStringTransfer, ReadingAssignsTheText)
{
    ConstantString name;
    StringFeedingTransfer common("m_Name");
    SerializeTraits<ConstantString>::Transfer(name, common);
    EXPECT_EQ(name.c_str(), GetCommonStringBuffer() + kCommonStringOffset_m_Name) << "a common name is shared";
    EXPECT_EQ(common.m_Aligns, 1);

    // Reads into the same object again, so it has to change from pointing into the common buffer
    // to owning a block.
    StringFeedingTransfer custom("m_ReelSpeed");
    SerializeTraits<ConstantString>::Transfer(name, custom);
    EXPECT_STREQ(name.c_str(), "m_ReelSpeed");
    EXPECT_TRUE(name.owns_string());
}
} // namespace constantstringtransfertests

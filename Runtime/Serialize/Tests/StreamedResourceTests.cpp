/*
 * Checks which fields a StreamedResource hands to a transfer, in what order and under which type
 * names, and that its equality compares all of them.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/TransferKinds.h"

TEST(StreamedResourceTest, FieldsAreTransferredInOrder)
{
    StreamedResource resource;
    resource.m_Source = "archive:/CAB-1/CAB-1.resS";
    resource.m_Offset = 4096;
    resource.m_Size = 12;
    RecordingTransfer transfer;
    transfer.Transfer(resource, "m_StreamData");

    const auto& entries = transfer.GetEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_STREQ("StreamedResource", entries[0].typeName.c_str());
    const char* const names[] = {"m_Source", "m_Offset", "m_Size"};
    const char* const types[] = {"string", "UInt64", "UInt64"};
    size_t next = 0;
    for (size_t i = 0; i < entries.size(); i++)
    {
        // Entry 0 is the root, so depth 1 picks its direct fields and passes over anything nested
        // deeper. The bound on next keeps the index inside the two arrays.
        if (entries[i].depth == 1 && next < 3)
        {
            EXPECT_STREQ(names[next], entries[i].name.c_str());
            EXPECT_STREQ(types[next], entries[i].typeName.c_str());
            next++;
        }
    }
    // A missing field fails no check inside the loop, so this count is what proves that all three
    // were compared.
    EXPECT_EQ(3u, next);
    EXPECT_STREQ("archive:/CAB-1/CAB-1.resS", transfer.Find("m_Source")->value.c_str());
    EXPECT_STREQ("4096", transfer.Find("m_Offset")->value.c_str());
    EXPECT_STREQ("12", transfer.Find("m_Size")->value.c_str());
}

TEST(StreamedResourceTest, EqualOnlyWhenPathOffsetAndSizeAgree)
{
    StreamedResource a;
    a.m_Source = "a.resS";
    a.m_Offset = 1;
    a.m_Size = 2;
    StreamedResource b;
    b.m_Source = "a.resS";
    b.m_Offset = 1;
    b.m_Size = 2;
    EXPECT_TRUE(a == b);
    b.m_Size = 3;
    EXPECT_FALSE(a == b);
    // Each field is put back before the next one changes, so a mismatch has one cause.
    b.m_Size = 2;
    b.m_Offset = 0;
    EXPECT_FALSE(a == b);
    b.m_Offset = 1;
    b.m_Source = "b.resS";
    EXPECT_FALSE(a == b);
}

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/BaseClasses/Tests/TagManagerTestTransfer.h"

#include <string>

namespace named_object_tests
{
// No concrete asset class exists yet; a local subclass stands in (it keeps the
// NamedObject type record and is never entered in the id map).
class NamedObjectTestAsset final : public NamedObject
{
public:
    NamedObjectTestAsset() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
};

TEST(NamedObjectTest, NameStartsEmptyAndChangesOnlyWhenDifferent)
{
    NamedObjectTestAsset asset;
    EXPECT_STREQ("", asset.GetName());

    std::string text = "Weathered Rock";
    asset.SetName(text.c_str());
    EXPECT_STREQ("Weathered Rock", asset.GetName());
    const char* stored = asset.GetName();
    EXPECT_NE(text.c_str(), stored); // a copy, not the caller's buffer

    // The same text from another buffer keeps the stored copy.
    std::string same = "Weathered Rock";
    asset.SetName(same.c_str());
    EXPECT_EQ(stored, asset.GetName());

    asset.SetName("Pebble");
    EXPECT_STREQ("Pebble", asset.GetName());
    asset.SetName(nullptr);
    EXPECT_STREQ("", asset.GetName());
}

TEST(NamedObjectTest, TransfersTheNameInsideBase)
{
    NamedObjectTestAsset asset;
    asset.SetName("Weathered Rock");

    RecordingTransfer recording;
    asset.VirtualRedirectTransfer(recording);
    const RecordingTransfer::Entry* base = recording.Find("Base");
    const RecordingTransfer::Entry* name = recording.Find("m_Name");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ("NamedObject", base->typeName.c_str());
    EXPECT_EQ(1, name->depth);
    EXPECT_STREQ("string", name->typeName.c_str());
    EXPECT_EQ(1u, name->metaFlags & 1u);
    EXPECT_STREQ("Weathered Rock", name->value.c_str());

    NamedObjectTestAsset copy;
    TagManagerTestTransfer::TapeReadTransfer reader(TagManagerTestTransfer::TapeFromRecording(recording));
    reader.TransferBase(copy);
    EXPECT_TRUE(reader.ConsumedExactly()) << reader.Errors();
    EXPECT_STREQ("Weathered Rock", copy.GetName());
}
} // namespace named_object_tests

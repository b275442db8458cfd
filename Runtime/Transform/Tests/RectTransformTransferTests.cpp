/*
 * Checks that a RectTransform survives being serialized to bytes and read back. RectRecord holds
 * one record as a type tree plus a flat byte array, so a record has to be filled from an object or
 * a plain structure before either read is called. The streamed read takes the bytes in the order
 * of the object's own transfer, while the tolerant read is also given the tree and can cope with a
 * record of another layout. The tests compare fields, record sizes and the dirty flag afterwards.
 */
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rect_transform_transfer_tests
{
// A record with its generated tree, written from an object or a plain structure.
class RectRecord
{
public:
    template <class T> void FromObject(T& object)
    {
        // The tree and the bytes come from two passes over the same transfer code, so the tree
        // describes exactly the fields that Write then stores.
        GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &object, sizeof(object));
        object.VirtualRedirectTransfer(generate);
        Write([&](StreamedBinaryWrite& write) { object.VirtualRedirectTransfer(write); });
    }
    template <class T> void FromValue(T& value)
    {
        GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &value, sizeof(value));
        generate.Transfer(value, "Base");
        Write([&](StreamedBinaryWrite& write) { write.Transfer(value, "Base"); });
    }

    template <class T> size_t ReadStreamed(T& object)
    {
        // The block size equals the record size, so the whole record is one block and a table with
        // a single entry is enough.
        MemoryCacherReadBlocks cacher(Block(), bytes.size(), bytes.size());
        StreamedBinaryRead read;
        read.SetFlags(kNoTransferInstructionFlags);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(read);
        // The end position is returned so that a test can compare it with the record size and
        // notice a read that stops early or runs on.
        return read.GetCachedReader().End();
    }
    template <class T> size_t ReadSafe(T& object)
    {
        MemoryCacherReadBlocks cacher(Block(), bytes.size(), bytes.size());
        SafeBinaryRead read;
        // The reader gets the stored tree first. The tree tells it which fields the bytes hold,
        // and InitRead then supplies the bytes themselves.
        CachedReader& reader = read.Init(tree.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags);
        reader.InitRead(cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(read);
        return reader.End();
    }

    TypeTree tree{kMemTypeTree};
    std::vector<uint8_t> bytes;

private:
    template <class Body> void Write(Body body)
    {
        BlockMemoryCacheWriter sink(kMemTempAlloc);
        StreamedBinaryWrite write;
        write.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
        body(write);
        // The writer has to finish before the sink's length and blocks are used, or data still
        // held by the writer could be left out.
        write.GetCachedWriter().CompleteWriting();
        bytes.resize(sink.GetFileLength());
        // The sink keeps its data in blocks of equal size, so byte i is found by division and
        // remainder. With blocks of 256 bytes, byte 300 would be block 1, offset 44.
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    }
    uint8_t** Block()
    {
        // Taken afresh on each call because resizing the vector can move its storage. The returned
        // address points into this record, so the record must outlive the cacher.
        m_Block = bytes.data();
        return &m_Block;
    }
    uint8_t* m_Block = nullptr;
};

// A record of an earlier layout, where the anchored position was "m_Position".
struct FormerRectRecord
{
    // Declares the type as RectTransform instead of the structure's own name, so the record passes
    // for one written by the real class.
    DECLARE_SERIALIZE(RectTransform)
    Vector2f m_AnchorMin{0.1f, 0.2f};
    Vector2f m_Position{-4.0f, 9.0f};
};
template <class TransferFunction> void FormerRectRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AnchorMin);
    TRANSFER(m_Position);
}

// Returns an object holding the Reset values that later tests expect: anchor minimum and pivot at
// 0.5, a size delta of 100 by 100 and a zero anchored position. The caller must destroy it.
UI::RectTransform* NewResetRect()
{
    UI::RectTransform* rect = Object::Produce<UI::RectTransform>();
    rect->Reset();
    return rect;
}

void ExpectTransferredVector(const Vector2f& expected, const Vector2f& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
}
} // namespace rect_transform_transfer_tests

using rect_transform_transfer_tests::ExpectTransferredVector;
using rect_transform_transfer_tests::NewResetRect;
using rect_transform_transfer_tests::RectRecord;

// Every field gets a value other than its default, so a field that is skipped or swapped with
// another cannot pass unnoticed.
TEST(RectTransformTransferTest, StreamedRoundTripKeepsTheFieldsAndTheLiveLocalValues)
{
    UI::RectTransform* source = NewResetRect();
    source->AwakeFromLoad(kDefaultAwakeFromLoad);
    source->SetAnchorMin(Vector2f(0.0f, 0.25f));
    source->SetAnchorMax(Vector2f(1.0f, 0.75f));
    source->SetPivot(Vector2f(0.0f, 1.0f));
    source->SetSizeDelta(Vector2f(-8.0f, 16.0f));
    source->SetAnchoredPosition(Vector2f(3.0f, -2.0f));
    source->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    RectRecord record;
    record.FromObject(*source);

    UI::RectTransform* copy = NewResetRect();
    // Asking for the rect clears the dirty flag. Without this step the later check could pass on a
    // flag left over from creation instead of one set by the read.
    copy->GetRect();
    ASSERT_FALSE(copy->IsRectDirty());
    EXPECT_EQ(record.bytes.size(), record.ReadStreamed(*copy));
    EXPECT_TRUE(copy->IsRectDirty());
    ExpectTransferredVector(Vector2f(0.0f, 0.25f), copy->GetAnchorMin());
    ExpectTransferredVector(Vector2f(1.0f, 0.75f), copy->GetAnchorMax());
    ExpectTransferredVector(Vector2f(0.0f, 1.0f), copy->GetPivot());
    ExpectTransferredVector(Vector2f(-8.0f, 16.0f), copy->GetSizeDelta());
    ExpectTransferredVector(Vector2f(3.0f, -2.0f), copy->GetAnchoredPosition());
    // The live values went into Transform's part of the record.
    EXPECT_FLOAT_EQ(3.0f, copy->GetSerializedLocalPosition().x);
    EXPECT_FLOAT_EQ(2.0f, copy->GetSerializedLocalScale().y);

    // The tolerant read of the same record gives the same fields.
    UI::RectTransform* safe = NewResetRect();
    EXPECT_EQ(record.bytes.size(), record.ReadSafe(*safe));
    ExpectTransferredVector(Vector2f(-8.0f, 16.0f), safe->GetSizeDelta());
    ExpectTransferredVector(Vector2f(3.0f, -2.0f), safe->GetAnchoredPosition());
    EXPECT_TRUE(safe->IsRectDirty());
    DestroySingleObject(source);
    DestroySingleObject(copy);
    DestroySingleObject(safe);
}

TEST(RectTransformTransferTest, TypeTreeAppendsFiveSmallVectorFieldsAfterTransformsFields)
{
    UI::RectTransform* rect = NewResetRect();
    RectRecord record;
    record.FromObject(*rect);
    std::vector<std::string> names;
    for (TypeTreeIterator child = record.tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name().c_str());
        // The name is already in the list here, so the checks begin with the seventh field,
        // m_AnchorMin, after the six that belong to Transform.
        if (names.size() > 6)
        {
            EXPECT_STREQ("Vector2f", child.Type().c_str()) << names.back();
            EXPECT_NE(0u, child.GetNode()->m_MetaFlag & kTransferSmallValueTypeMask) << names.back();
        }
    }
    // Compares order as well as names, since the streamed read relies on the order of the fields.
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale",
                                        "m_Children", "m_Father", "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition",
                                        "m_SizeDelta", "m_Pivot"}),
              names);
    // 5 x 2 floats after Transform's record.
    Transform* plain = Object::Produce<Transform>();
    RectRecord plainRecord;
    plainRecord.FromObject(*plain);
    // Neither object has children, so m_Children takes equal space in both records and the
    // difference is just 10 floats of 4 bytes.
    EXPECT_EQ(plainRecord.bytes.size() + 40, record.bytes.size());
    DestroySingleObject(plain);
    DestroySingleObject(rect);
}

// The record lacks all five rect fields. The tolerant read leaves such members as they were, so
// the Reset values remain while Transform's own fields are replaced.
TEST(RectTransformTransferTest, TolerantReadOfAPlainTransformRecordKeepsTheRectDefaults)
{
    Transform* plain = Object::Produce<Transform>();
    plain->Reset();
    plain->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    RectRecord record;
    record.FromObject(*plain);

    UI::RectTransform* rect = NewResetRect();
    EXPECT_EQ(record.bytes.size(), record.ReadSafe(*rect));
    EXPECT_FLOAT_EQ(2.0f, rect->GetSerializedLocalPosition().y);
    ExpectTransferredVector(Vector2f(0.5f, 0.5f), rect->GetAnchorMin());
    ExpectTransferredVector(Vector2f(100.0f, 100.0f), rect->GetSizeDelta());
    ExpectTransferredVector(Vector2f(0.0f, 0.0f), rect->GetAnchoredPosition());
    // The rect is marked dirty even though no rect field was found in the record.
    EXPECT_TRUE(rect->IsRectDirty());
    DestroySingleObject(plain);
    DestroySingleObject(rect);
}

TEST(RectTransformTransferTest, FormerAnchoredPositionNameIsRead)
{
    rect_transform_transfer_tests::FormerRectRecord former;
    RectRecord record;
    record.FromValue(former);
    UI::RectTransform* rect = NewResetRect();
    // The record holds just two vectors, 16 bytes. m_Position must land in the anchored position,
    // and the pivot, which is absent, keeps its 0.5.
    EXPECT_EQ(record.bytes.size(), record.ReadSafe(*rect));
    ExpectTransferredVector(Vector2f(0.1f, 0.2f), rect->GetAnchorMin());
    ExpectTransferredVector(Vector2f(-4.0f, 9.0f), rect->GetAnchoredPosition());
    ExpectTransferredVector(Vector2f(0.5f, 0.5f), rect->GetPivot());
    DestroySingleObject(rect);
}

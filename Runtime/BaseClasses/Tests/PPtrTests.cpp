/*
 * Checks how the two object reference kinds, PPtr and ImmediatePtr, resolve, compare and
 * serialize. Objects come from the test class tree, and FakePersistence plays the persistent
 * manager, logging each request so that a test can assert which lookups happened and which did
 * not. Writing is observed through RecordingTransfer, reading is driven by FieldFeedTransfer, and
 * the transfer flags choose between instance ids and file-local identifiers. Each test destroys
 * the objects it produces.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <map>
#include <string>

namespace pptr_tests
{
using object_tests::FakePersistence;
using object_tests::TestAlpha;
using object_tests::TestAlphaChild;
using object_tests::TestBeta;
using object_tests::TestRoot;

// A reading kind that hands out the values of a table by field name.
class FieldFeedTransfer
{
public:
    explicit FieldFeedTransfer(uint32_t flags) : m_Flags(flags) {}
    uint32_t GetFlags() const { return m_Flags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    // A field without an entry reads as 0, because operator[] inserts a zero value. Lookup is by
    // name alone, so one table can describe a single reference, which may be read several times.
    template <class T> void Transfer(T& data, const char* name, uint32_t = 0) { data = T(values[name]); }

    std::map<std::string, int64_t> values;

private:
    uint32_t m_Flags;
};

class PPtrTest : public testing::Test
{
protected:
    // Runs before each test; the type records are filled on the first call and left alone
    // afterwards.
    void SetUp() override { object_tests::SetUpTestTypes(); }
};

TEST_F(PPtrTest, NullReference_ResolvesWithoutAskingAnyone)
{
    // Installed so that an unwanted load would leave a trace in reads.
    FakePersistence persistence;
    PPtr<TestAlpha> reference;
    EXPECT_TRUE(reference.IsNull());
    EXPECT_EQ(nullptr, static_cast<TestAlpha*>(reference));
    EXPECT_TRUE(persistence.reads.empty());
}

TEST_F(PPtrTest, ReferenceToLiveObject_ResolvesAndComparesByID)
{
    TestAlphaChild* object = Object::Produce<TestAlphaChild>();
    PPtr<TestAlphaChild> reference(object);
    // Widening from the child class to its base keeps the same id, so both references must resolve
    // to one object.
    PPtr<TestAlpha> widened = reference;
    EXPECT_EQ(object->GetInstanceID(), reference.GetInstanceID());
    EXPECT_EQ(object, static_cast<TestAlphaChild*>(reference));
    EXPECT_EQ(object, static_cast<TestAlpha*>(widened));
    // The right-hand side is built from the bare id, which shows that equality does not depend on
    // how a reference was made.
    EXPECT_EQ(reference, PPtr<TestAlphaChild>(object->GetInstanceID()));
    EXPECT_EQ(object->GetInstanceID(), reference->GetInstanceID());
    DestroySingleObject(object);
}

TEST_F(PPtrTest, DestroyedRunTimeObject_ResolvesToNullWithoutLoading)
{
    FakePersistence persistence;
    TestAlpha* object = Object::Produce<TestAlpha>();
    // Made while the object is alive and resolved after its destruction, so a reference that
    // cached the pointer would fail here.
    PPtr<TestAlpha> reference(object);
    DestroySingleObject(object);
    EXPECT_EQ(nullptr, static_cast<TestAlpha*>(reference));
    EXPECT_TRUE(persistence.reads.empty());
}

TEST_F(PPtrTest, PersistentObjectNotInMemory_IsLoadedThroughThePersistentManager)
{
    FakePersistence persistence;
    TestAlpha* loaded = Object::Produce<TestAlpha>(); // stands in for the object the file holds
    // The object has an instance id of its own; 6000 leads to it through this table entry alone,
    // so a correct result proves that the manager was asked.
    persistence.readable[6000] = loaded;

    PPtr<TestAlpha> reference(6000);
    EXPECT_EQ(loaded, static_cast<TestAlpha*>(reference));
    // Exactly one request is expected. This is checked before 6002 is resolved, since the fake
    // appends every id it is asked to read.
    EXPECT_EQ(std::vector<int>{6000}, persistence.reads);
    EXPECT_EQ(kAwakeFromLoadModeIgnored, persistence.lastAwakeMode);

    // No entry exists for 6002, so the fake answers null and the reference has to pass that on.
    PPtr<TestAlpha> unknown(6002);
    EXPECT_EQ(nullptr, static_cast<TestAlpha*>(unknown));
    DestroySingleObject(loaded);
}

TEST_F(PPtrTest, TargetOfAnotherClass_GivesNullForBothKinds)
{
    TestAlpha* alpha = Object::Produce<TestAlpha>();
    TestAlphaChild* child = Object::Produce<TestAlphaChild>();

    // Resolving to a pointer of the wrong class would hand out a mistyped object.
    PPtr<TestBeta> wrongClass(alpha->GetInstanceID());
    EXPECT_EQ(nullptr, static_cast<TestBeta*>(wrongClass));
    // A base class is a valid target type: TestAlpha's index 1101 lies in TestRoot's range 1100 to
    // 1103, while TestBeta covers just 1103.
    PPtr<TestRoot> baseClass(alpha->GetInstanceID());
    EXPECT_EQ(alpha, static_cast<TestRoot*>(baseClass));

    ImmediatePtr<TestBeta> immediateWrong;
    immediateWrong.AssignObjectFromInstanceID(alpha->GetInstanceID(), false);
    EXPECT_TRUE(immediateWrong.IsNull());
    ImmediatePtr<TestAlpha> immediateDerived;
    immediateDerived.AssignObjectFromInstanceID(child->GetInstanceID(), false);
    EXPECT_EQ(child, immediateDerived.GetTarget());
    // The pointer still holds child from the step above, so a null result shows that id 0 clears
    // an earlier target.
    immediateDerived.AssignObjectFromInstanceID(0, false);
    EXPECT_TRUE(immediateDerived.IsNull());

    DestroySingleObject(alpha);
    DestroySingleObject(child);
}

TEST_F(PPtrTest, MemoryImage_WritesInstanceIDAsFileID)
{
    TestAlpha* object = Object::Produce<TestAlpha>();
    PPtr<TestAlpha> reference(object);
    ImmediatePtr<TestAlpha> none;

    RecordingTransfer transfer;
    transfer.Transfer(reference, "m_Reference");
    transfer.Transfer(none, "m_None");

    const dynamic_array<RecordingTransfer::Entry>& entries = transfer.GetEntries();
    // Each reference records three entries: itself, then m_FileID and m_PathID. Entries 0 to 2
    // belong to m_Reference and 3 to 5 to m_None.
    ASSERT_EQ(6u, entries.size());
    EXPECT_STREQ("PPtr<TestAlpha>", entries[0].typeName.c_str());
    EXPECT_STREQ("m_FileID", entries[1].name.c_str());
    EXPECT_STREQ("int", entries[1].typeName.c_str());
    EXPECT_EQ(std::to_string(object->GetInstanceID()), entries[1].value.c_str());
    EXPECT_EQ(uint32_t(kPPtrFieldFlags), entries[1].metaFlags);
    EXPECT_STREQ("m_PathID", entries[2].name.c_str());
    EXPECT_STREQ("SInt64", entries[2].typeName.c_str());
    // In a memory image the instance id alone identifies the target, so the path id is written as
    // 0.
    EXPECT_STREQ("0", entries[2].value.c_str());

    // A null reference keeps the full layout, type name included, with 0 in both fields.
    EXPECT_STREQ("PPtr<TestAlpha>", entries[3].typeName.c_str());
    EXPECT_STREQ("0", entries[4].value.c_str());
    EXPECT_STREQ("0", entries[5].value.c_str());
    EXPECT_EQ(uint32_t(kTransferReferenceOrStringArray), entries[4].metaFlags);
    DestroySingleObject(object);
}

TEST_F(PPtrTest, SerializedFile_WritesTheLocalIdentifier)
{
    FakePersistence persistence; // id = file index * 1000 + local id
    // No object with this id exists; writing converts the id itself and needs no live target.
    PPtr<TestAlpha> reference(3042);
    RecordingTransfer transfer(kReadWriteFromSerializedFile);
    transfer.Transfer(reference, "m_Reference");
    EXPECT_STREQ("3", transfer.ValueOf("m_FileID"));
    EXPECT_STREQ("42", transfer.ValueOf("m_PathID"));
}

TEST_F(PPtrTest, Reading_ConvertsOnlyWhenFromSerializedFile)
{
    FakePersistence persistence;
    TestAlpha* target = Object::Produce<TestAlpha>();
    // Registered under 2007 although the target's own id is different, so the file and memory
    // cases below can be told apart by the id they yield.
    persistence.readable[2007] = target;

    // From a file: (2, 7) becomes instance id 2007.
    FieldFeedTransfer fromFile(kReadWriteFromSerializedFile);
    fromFile.values = {{"m_FileID", 2}, {"m_PathID", 7}};
    PPtr<TestAlpha> fileReference;
    fileReference.Transfer(fromFile);
    EXPECT_EQ(2007, fileReference.GetInstanceID());

    // Memory image: the file id is the instance id, the path id is ignored.
    FieldFeedTransfer memory(kNoTransferInstructionFlags);
    // The 99 is a decoy: if the pair were converted as in the file case, the resulting id would
    // not be the target's.
    memory.values = {{"m_FileID", target->GetInstanceID()}, {"m_PathID", 99}};
    PPtr<TestAlpha> memoryReference;
    memoryReference.Transfer(memory);
    EXPECT_EQ(target->GetInstanceID(), memoryReference.GetInstanceID());
    ImmediatePtr<TestAlpha> immediate;
    immediate.Transfer(memory);
    // ImmediatePtr holds a pointer, so the transfer itself must turn the id into the live object.
    EXPECT_EQ(target, immediate.GetTarget());
    // Must come before the threaded case, which adds the first preallocation to this log.
    EXPECT_TRUE(persistence.preallocations.empty());

    // Loading thread: the persistent manager preallocates the target.
    FieldFeedTransfer threaded(kReadWriteFromSerializedFile | kThreadedSerialization);
    threaded.values = {{"m_FileID", 2}, {"m_PathID", 7}};
    ImmediatePtr<TestAlpha> threadedImmediate;
    threadedImmediate.Transfer(threaded);
    // One entry means the target was requested once, and under the converted id 2007 rather than
    // the raw file id 2.
    EXPECT_EQ(std::vector<int>{2007}, persistence.preallocations);
    EXPECT_EQ(target, threadedImmediate.GetTarget());

    // A null image reads back as null.
    FieldFeedTransfer nullImage(kNoTransferInstructionFlags);
    // Starts out pointing at the target, so that ending as null proves the transfer overwrote it.
    // The feed's table is empty, hence both fields read as 0.
    ImmediatePtr<TestAlpha> nullImmediate(target);
    nullImmediate.Transfer(nullImage);
    EXPECT_TRUE(nullImmediate.IsNull());

    DestroySingleObject(target);
}
} // namespace pptr_tests

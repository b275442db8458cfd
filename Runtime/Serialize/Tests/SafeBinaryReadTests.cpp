/*
 * Checks that SafeBinaryRead can load data stored in one class layout into a class whose fields
 * differ in order, name or type. Most tests build a StoredRecord, which generates a type tree from
 * the stored class and writes the value's bytes, then read that record into a second class and
 * compare fields. Fields that cannot be matched or converted keep what the destination held
 * before, so destinations start with marker values such as -7 or 42. The flags used for writing
 * must also be passed to the read, because they choose the byte order. The fixture sets up the
 * converters and captures the log, which most tests expect to stay empty.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace safe_binary_read_tests
{

using transfer_test_support::WriteValue;

// A record written in the layout of one class, with that class's generated tree
// stored beside it, read back through SafeBinaryRead into another class.
class StoredRecord
{
public:
    // The tree describes the layout only, so flags affect just the bytes. Both come from the same
    // value, which keeps the tree in step with what was written.
    template <class Stored> StoredRecord(Stored& value, uint32_t flags) : m_Tree(kMemTypeTree)
    {
        transfer_test_support::GenerateTree(value, m_Tree);
        bytes = WriteValue(value, flags);
    }
    // The unnamed int only selects this overload; its value is ignored. It is needed because an
    // object passed as a base reference must be walked through its virtual function, so that the
    // fields of its runtime class are described and written.
    template <class Stored> StoredRecord(Stored& value, uint32_t flags, int) : m_Tree(kMemTypeTree)
    {
        // Objects: through their virtual entry points.
        GenerateTypeTreeTransfer generate(m_Tree, kNoTransferInstructionFlags, &value, sizeof(value));
        value.VirtualRedirectTransfer(generate);
        bytes = transfer_test_support::WriteObject(value, flags);
    }

    // Reads value as field "name" (the root); returns the reader's end position.
    template <class T>
    size_t Read(T& value, uint32_t flags, const AllowNameConversions* names = nullptr, const char* name = "Base")
    {
        // The lambda captures by reference, which holds because Run calls it before returning,
        // while value and name are still alive.
        return Run(flags, names, [&](SafeBinaryRead& read) { read.Transfer(value, name); });
    }
    template <class T> size_t ReadObject(T& object, uint32_t flags)
    {
        return Run(flags, nullptr, [&](SafeBinaryRead& read) { object.VirtualRedirectTransfer(read); });
    }

    const TypeTree& GetTree() const { return m_Tree; }
    std::vector<uint8_t> bytes;

private:
    // Shared by both read paths. The reader gets its name table before body runs, since field
    // lookups happen inside the transfer. A null table leaves only globally registered names in
    // effect.
    template <class Body> size_t Run(uint32_t flags, const AllowNameConversions* names, Body body)
    {
        return transfer_test_support::SafeReadWith(bytes, m_Tree, flags,
                                                   [&](SafeBinaryRead& read)
                                                   {
                                                       read.SetAllowNameConversions(names);
                                                       body(read);
                                                   });
    }

    TypeTree m_Tree;
};

class SafeBinaryReadTest : public testing::Test
{
protected:
    // Runs before each test, so no test depends on another one having registered the converters
    // first.
    void SetUp() override { SafeBinaryRead::InitializeStdConverters(); }

    // gtest creates a new fixture object per test, so a test's count covers its own messages,
    // including those of all its loop rounds unless it calls Clear.
    LogCapture m_Log;
};

// Fields a, b, extra, c stored; read back as c, a, b, missing.
struct StoredFields
{
    DECLARE_SERIALIZE(Fields)
    int32_t a = 11;
    core::string b{"bee"};
    int32_t extra = 99;
    float c = 3.5f;
};
template <class TransferFunction> void StoredFields::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    TRANSFER(b);
    TRANSFER(extra);
    TRANSFER(c);
}

// Shares the Fields argument with StoredFields but asks for c first, although it is stored last,
// and never asks for extra. The stored tree therefore has to supply the positions; reading
// straight through would put the bytes of a into c.
struct ReadFields
{
    DECLARE_SERIALIZE(Fields)
    float c = 0;
    int32_t a = 0;
    core::string b;
    // Has no stored counterpart. The initial -7 shows that the reader leaves an unmatched field
    // alone instead of zeroing it.
    int32_t missing = -7;
};
template <class TransferFunction> void ReadFields::Transfer(TransferFunction& transfer)
{
    TRANSFER(c);
    TRANSFER(a);
    TRANSFER(b);
    TRANSFER(missing);
}

TEST_F(SafeBinaryReadTest, FieldsAreMatchedByNameInAnyOrder_MissingKeepTheirValue_ExtraAreSkipped)
{
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        StoredFields stored;
        StoredRecord record(stored, flags);
        ReadFields read;
        // The end position is the end of the whole stored record, not of the last field read. Here
        // b is the last match, with extra and c stored behind it, yet the result must still equal
        // the full size.
        EXPECT_EQ(record.bytes.size(), record.Read(read, flags));
        EXPECT_EQ(3.5f, read.c);
        EXPECT_EQ(11, read.a);
        EXPECT_STREQ("bee", read.b.c_str());
        EXPECT_EQ(-7, read.missing);
    }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(SafeBinaryReadTest, RootOfAnotherName_IsLoggedAndReadAnyway)
{
    StoredFields stored;
    StoredRecord record(stored, 0);
    ReadFields read;
    record.Read(read, 0, nullptr, "NotBase");
    // The captured message contains the text of the failed condition. A wrong root name is
    // reported but does not stop the read, so a still arrives as 11.
    EXPECT_TRUE(m_Log.Contains("name != m_OldBaseType.Name()"));
    EXPECT_EQ(11, read.a);
}

// One field "m_Count" of type T, to store with one type and read with another.
template <class T> struct Counted
{
    // The type string is the same for every T, so a stored and a requested Counted differ only in
    // the type of m_Count, which is what triggers a conversion.
    static const char* GetTypeString() { return "Counted"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "m_Count"); }
    T value{};
};

// Stores one value as Stored and reads it as Requested. If no converter applies, initial comes
// back unchanged, so callers pass an initial value that differs from the converted result they
// expect.
template <class Stored, class Requested> Requested ReadAs(Stored stored, Requested initial, uint32_t flags)
{
    Counted<Stored> source;
    source.value = stored;
    StoredRecord record(source, flags);
    Counted<Requested> destination;
    destination.value = initial;
    record.Read(destination, flags);
    return destination.value;
}

TEST_F(SafeBinaryReadTest, StandardConverters)
{
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        EXPECT_EQ(7.0f, (ReadAs<int32_t, float>(7, 0.0f, flags)));
        EXPECT_EQ(2.5, (ReadAs<float, double>(2.5f, 0.0, flags)));
        EXPECT_EQ(-1.25f, (ReadAs<double, float>(-1.25, 0.0f, flags)));
        // Conversion to bool tests for nonzero. The initial values are the opposite of the
        // expected ones, so an untouched destination would fail.
        EXPECT_TRUE((ReadAs<int32_t, bool>(7, false, flags)));
        EXPECT_FALSE((ReadAs<int32_t, bool>(0, true, flags)));
        // Same width, so the bits are kept: 65535 is 0xFFFF, which is -1 as int16_t.
        EXPECT_EQ(-1, (ReadAs<uint16_t, int16_t>(65535, 0, flags)));
        // Narrowing keeps the low byte, 0x78. The result is the same for swapped data, so the byte
        // order has to be corrected at the stored width before narrowing.
        EXPECT_EQ(0x78, (ReadAs<uint32_t, uint8_t>(0x12345678u, 0, flags)));
        EXPECT_EQ(1, (ReadAs<bool, int32_t>(true, 0, flags)));
        // The signed source is sign-extended: int8_t -1 becomes 64 one bits, not 0xFF.
        EXPECT_EQ(~uint64_t(0), (ReadAs<int8_t, uint64_t>(-1, 0, flags)));
        // The upper half is dropped: 0x100000002 has low 32 bits equal to 2. Unlike this unsigned
        // source, int64_t has no converter to int32_t, as the next check shows.
        EXPECT_EQ(0x00000002, (ReadAs<uint64_t, int32_t>(0x100000002ull, 0, flags)));
        // Pairs without a converter keep the class's value.
        EXPECT_EQ(42, (ReadAs<int64_t, int32_t>(5, 42, flags)));
        EXPECT_EQ(42, (ReadAs<float, int32_t>(5.0f, 42, flags)));
        // Type references from stored persistent ids.
        EXPECT_EQ(TypeOf<Transform>(), (ReadAs<int32_t, const Orrery::Type*>(4, nullptr, flags)));
        // An id of -1 gives a null type. The destination starts as Transform, so null proves that
        // the converter wrote it; for a 16-bit id, 0xFFFF plays the same role.
        EXPECT_EQ(nullptr, (ReadAs<int32_t, const Orrery::Type*>(-1, TypeOf<Transform>(), flags)));
        EXPECT_EQ(nullptr, (ReadAs<uint16_t, const Orrery::Type*>(0xFFFF, TypeOf<Transform>(), flags)));
        EXPECT_EQ(TypeOf<GameObject>(), (ReadAs<uint16_t, const Orrery::Type*>(1, nullptr, flags)));
    }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(SafeBinaryReadTest, ArrayWithAnotherElementType_IsConvertedElementByElement)
{
    Counted<dynamic_array<uint8_t>> stored;
    // 250 does not fit in a signed byte, so it would come back as -6 if the elements were widened
    // with a sign.
    for (uint8_t v : {1, 2, 250})
        stored.value.push_back(v);
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        StoredRecord record(stored, flags);
        Counted<dynamic_array<int32_t>> read;
        // Content already in the destination must be replaced, not appended to: the expected size
        // is 3, not 4.
        read.value.push_back(5);
        EXPECT_EQ(record.bytes.size(), record.Read(read, flags));
        ASSERT_EQ(3u, read.value.size());
        EXPECT_EQ(1, read.value[0]);
        EXPECT_EQ(250, read.value[2]);

        // Elements without a converter keep the value the resize gave them.
        Counted<dynamic_array<core::string>> strings;
        record.Read(strings, flags);
        EXPECT_EQ(3u, strings.value.size());
        EXPECT_TRUE(strings.value[0].empty());
    }
}

// Stores the reference under m_LodMesh, behind another field, with the type string MeshFilter. The
// classes that read it ask for m_Mesh, so a match needs a registered former name.
struct StoredMesh
{
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(other, "m_Other");
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
    int32_t other = 1;
    PPtr<Object> lodMesh{12};
};
struct CurrentMesh
{
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(mesh, "m_Mesh"); }
    PPtr<Object> mesh;
};
struct CurrentScriptMesh
{
    static const char* GetTypeString() { return "ScriptMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(mesh, "m_Mesh"); }
    PPtr<Object> mesh;
};

TEST_F(SafeBinaryReadTest, FormerFieldNames_FromTheGlobalAndFromAPerClassTable)
{
    // The arguments are the class, the stored name and the current name, in that order. The entry
    // is global, so it applies to reads that pass no table.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    StoredMesh stored;
    StoredRecord record(stored, 0);
    CurrentMesh current;
    record.Read(current, 0);
    EXPECT_EQ(12, current.mesh.GetInstanceID());

    // The global entry is keyed by class: another class does not see it.
    CurrentScriptMesh script;
    // The stored root is a MeshFilter here too, yet the global entry does not apply. The lookup
    // goes by the type string of the class being read, ScriptMesh, not by that of the stored
    // record.
    record.Read(script, 0);
    EXPECT_EQ(0, script.mesh.GetInstanceID());

    // A copying table keeps names that outlive the caller's text.
    AllowNameConversions table(true);
    {
        // These strings are destroyed at the end of the block, before the table is used. A table
        // that kept only the pointers would be left with dangling names, hence the true passed to
        // its constructor.
        std::string type("ScriptMesh"), oldName("m_LodMesh"), newName("m_Mesh");
        RegisterAllowNameConversion(table, type.c_str(), oldName.c_str(), newName.c_str());
    }
    ASSERT_NE(nullptr, GetAllowNameConversions(&table, "ScriptMesh", "m_Mesh"));
    EXPECT_EQ(nullptr, GetAllowNameConversions(&table, "ScriptMesh", "m_Other"));
    record.Read(script, 0, &table);
    EXPECT_EQ(12, script.mesh.GetInstanceID());
    EXPECT_EQ(0u, m_Log.Count());
}

// Variable-size elements whose fields were reordered and extended.
struct StoredElement
{
    DECLARE_SERIALIZE(Element)
    core::string name;
    int32_t value = 0;
};
template <class TransferFunction> void StoredElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(value);
}
// Swaps the two stored fields and adds one that is not stored. Since name varies in length, value
// sits at a different offset in each element and must be located element by element.
struct ReadElement
{
    DECLARE_SERIALIZE(Element)
    int32_t value = 0;
    core::string name;
    float added = 1.5f;
};
template <class TransferFunction> void ReadElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(name);
    TRANSFER(added);
}

struct StoredContainers
{
    DECLARE_SERIALIZE(Containers)
    dynamic_array<StoredElement> elements{kMemTempAlloc};
    std::map<int32_t, core::string> names;
    dynamic_array<float> floats{kMemTempAlloc};
    bool flag = true;
    PPtr<Object> reference{77};
    uint8_t typeless[5] = {10, 11, 12, 13, 14};
    StreamingInfo streaming;
};
template <class TransferFunction> void StoredContainers::Transfer(TransferFunction& transfer)
{
    TRANSFER(elements);
    TRANSFER(names);
    TRANSFER(floats);
    TRANSFER(flag);
    // Pads after the one-byte flag so that the reference starts aligned. ReadContainers makes no
    // such call, because it finds its fields through the stored layout.
    transfer.Align();
    TRANSFER(reference);
    // The count is passed by pointer and goes before the data it describes. A reader has to follow
    // the same pairing, since it learns the size from the first call.
    uint32_t size = sizeof(typeless);
    transfer.TransferTypeless(&size, "typeless");
    transfer.TransferTypelessData(size, typeless);
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", streaming, nullptr, 0, 1, nullptr);
}
// Asks for the stored fields in exactly the reverse order, so the first request already has to get
// past all the variable-size containers. It also reads the stored floats as doubles, which forces
// a conversion per element.
struct ReadContainers
{
    DECLARE_SERIALIZE(Containers)
    StreamingInfo streaming;
    uint8_t typeless[5] = {};
    uint32_t typelessSize = 0;
    PPtr<Object> reference;
    bool flag = false;
    dynamic_array<double> floats{kMemTempAlloc};
    std::map<int32_t, core::string> names;
    dynamic_array<ReadElement> elements{kMemTempAlloc};
};
template <class TransferFunction> void ReadContainers::Transfer(TransferFunction& transfer)
{
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", streaming, nullptr, 0, 1, nullptr);
    transfer.TransferTypeless(&typelessSize, "typeless");
    // The fixed array is handed over only if the stored count is exactly 5. With a damaged count
    // the target is null, so nothing can be written past the end of typeless.
    transfer.TransferTypelessData(typelessSize, typelessSize == sizeof(typeless) ? typeless : nullptr);
    TRANSFER(reference);
    TRANSFER(flag);
    TRANSFER(floats);
    TRANSFER(names);
    TRANSFER(elements);
}

StoredContainers MakeContainers()
{
    StoredContainers stored;
    for (int i = 0; i < 6; i++)
    {
        StoredElement element;
        // Name lengths are 1, 4, 7, 10, 13 and 16, which covers every remainder modulo 4 and so
        // varies the padding an aligned string may need. For i = 2 the name is seven times 'c'.
        element.name.assign(std::string(size_t(i * 3 + 1), char('a' + i)).c_str());
        element.value = i * 100;
        stored.elements.push_back(element);
    }
    stored.names[2] = "two";
    stored.names[-1] = "minus one";
    stored.floats.push_back(0.5f);
    stored.floats.push_back(-8.0f);
    stored.streaming.offset = 64;
    stored.streaming.size = 1024;
    stored.streaming.path = "archive:/level0.resS";
    return stored;
}

TEST_F(SafeBinaryReadTest, ContainersReferencesTypelessAndStreamingInfo_BothByteOrders)
{
    StoredContainers stored = MakeContainers();
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        StoredRecord record(stored, flags);
        ReadContainers read;
        EXPECT_EQ(record.bytes.size(), record.Read(read, flags));
        ASSERT_EQ(6u, read.elements.size());
        for (int i = 0; i < 6; i++)
        {
            // added is not stored, so each element must show its own default of 1.5 next to the
            // name and value taken from the record.
            EXPECT_STREQ(stored.elements[i].name.c_str(), read.elements[i].name.c_str());
            EXPECT_EQ(i * 100, read.elements[i].value);
            EXPECT_EQ(1.5f, read.elements[i].added);
        }
        EXPECT_EQ(stored.names, read.names);
        ASSERT_EQ(2u, read.floats.size());
        EXPECT_EQ(-8.0, read.floats[1]);
        EXPECT_TRUE(read.flag);
        EXPECT_EQ(77, read.reference.GetInstanceID());
        ASSERT_EQ(5u, read.typelessSize);
        EXPECT_EQ(14, read.typeless[4]);
        EXPECT_EQ(64u, read.streaming.offset);
        EXPECT_EQ(1024u, read.streaming.size);
        EXPECT_STREQ("archive:/level0.resS", read.streaming.path.c_str());
    }
    EXPECT_EQ(0u, m_Log.Count());
}

// Version queries answer against the stored node of the field being read.
struct Versioned
{
    static const char* GetTypeString() { return "Versioned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Has to come before the queries, which compare the version declared here with the stored
        // one. While a record is being made, the same call puts the version into its tree.
        transfer.SetVersion(version);
        current = transfer.IsCurrentVersion();
        old1 = transfer.IsOldVersion(1);
        atMost1 = transfer.IsVersionSmallerOrEqual(1);
        transfer.Transfer(value, "value");
    }
    int version = 1;
    int32_t value = 3;
    bool current = false, old1 = false, atMost1 = false;
};

TEST_F(SafeBinaryReadTest, VersionsAreThoseOfTheStoredRecord)
{
    Versioned stored;
    StoredRecord record(stored, 0);
    Versioned read;
    // The class now declares version 2 while the record holds 1, so it is not current, and both
    // the "is 1" and "at most 1" queries hold. The value is zeroed so that 3 can only come from
    // the record.
    read.version = 2;
    read.value = 0;
    record.Read(read, 0);
    EXPECT_FALSE(read.current);
    EXPECT_TRUE(read.old1);
    EXPECT_TRUE(read.atMost1);
    EXPECT_EQ(3, read.value);

    read.version = 1;
    record.Read(read, 0);
    EXPECT_TRUE(read.current);
}

TEST_F(SafeBinaryReadTest, DamagedCounts_AreLoggedAndAllocateNothing)
{
    StoredContainers stored = MakeContainers();
    StoredRecord record(stored, 0);
    // The first four bytes are the element count of "elements".
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000u})
    {
        m_Log.Clear();
        memcpy(record.bytes.data(), &count, 4);
        ReadContainers read;
        // Starting with two elements makes the empty check meaningful: a rejected count must clear
        // the array, not leave its old content.
        read.elements.resize_initialized(2);
        record.Read(read, 0);
        EXPECT_TRUE(read.elements.empty());
        EXPECT_NE(0u, m_Log.Count());
    }
}

TEST_F(SafeBinaryReadTest, EveryCorruptedByteAndEveryTruncation_ReadsWithoutLeavingTheRecord)
{
    StoredContainers stored = MakeContainers();
    const StoredRecord pristine(stored, 0);
    for (size_t i = 0; i < pristine.bytes.size(); i++)
    {
        // 0xFF sets all bits and 0x80 only the top one. In the highest byte of a count either
        // makes it negative as a signed number; elsewhere they disturb lengths, flags and plain
        // values.
        for (uint8_t value : {uint8_t(0xFF), uint8_t(0x80)})
        {
            // A fresh record each time keeps the damage to a single byte, so the effects of
            // different positions do not add up.
            StoredRecord record(stored, 0);
            record.bytes[i] = value;
            ReadContainers read;
            const size_t end = record.Read(read, 0);
            (void)end;
            // Each element takes at least one byte, so an array with more elements than the record
            // has bytes would mean that a count was believed without checking it against the data.
            EXPECT_LE(read.elements.size(), record.bytes.size());
            EXPECT_LE(read.floats.size(), record.bytes.size());
        }
        StoredRecord truncated(stored, 0);
        // i stays below the full size, so each record here is really shorter, starting with a
        // completely empty one at i = 0.
        truncated.bytes.resize(i);
        ReadContainers read;
        truncated.Read(read, 0);
        EXPECT_NE(0u, m_Log.Count()) << i;
        m_Log.Clear();
    }
}

// A hand-made stored tree: "skip" is an array of elements that take no bytes, with
// a damaged count, then "a". Skipping must neither hang nor move outside the record.
TEST_F(SafeBinaryReadTest, HostileTree_ZeroSizeElementsWithAHugeCount_AreSkippedAtOnce)
{
    TypeTree tree(kMemTypeTree);
    const TypeTreeIterator root = tree.Root();
    tree.AssignTypeString(root, "Fields");
    tree.AssignNameString(root, "Base");
    const TypeTreeIterator skip = tree.AddChild(root);
    tree.AssignTypeString(skip, "vector");
    tree.AssignNameString(skip, "skip");
    tree.GetMutableNode(skip)->m_MetaFlag = kAnyChildUsesAlignBytesFlag;
    const TypeTreeIterator array = tree.AddChild(skip);
    tree.AssignTypeString(array, "Array");
    tree.AssignNameString(array, "Array");
    // This flag marks the node as an array, whose children are the count and then the element
    // description; they are added below in that order.
    tree.GetMutableNode(array)->m_TypeFlags = TypeTreeNode::kFlagIsArray;
    const TypeTreeIterator size = tree.AddChild(array);
    tree.AssignTypeString(size, "int");
    tree.AssignNameString(size, "size");
    tree.GetMutableNode(size)->m_ByteSize = 4;
    // Gets neither a byte size nor children, unlike size and a. Advancing through such elements
    // never moves the position, so the end of the data cannot stop a loop over the count.
    const TypeTreeIterator data = tree.AddChild(array);
    tree.AssignTypeString(data, "Empty");
    tree.AssignNameString(data, "data");
    tree.GetMutableNode(data)->m_MetaFlag = kAnyChildUsesAlignBytesFlag;
    const TypeTreeIterator a = tree.AddChild(root);
    tree.AssignTypeString(a, "int");
    tree.AssignNameString(a, "a");
    tree.GetMutableNode(a)->m_ByteSize = 4;

    // The little-endian count is 0x7FFFFFFF, or 2147483647 elements. As they occupy nothing, a
    // starts right behind the count at offset 4 and holds 5.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0};
    uint8_t* block = bytes.data();
    // The whole record is one block. The cacher is given a pointer to the vector's storage, so
    // bytes must not be resized or destroyed while the reader is in use.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    SafeBinaryRead read;
    read.Init(tree.Root(), 0, int64_t(bytes.size()), 0).InitRead(cacher, 0, bytes.size());
    // Only a exists in this tree. Its lookup has to step over the skip array, while c, b and
    // missing find nothing and log nothing.
    ReadFields fields;
    read.Transfer(fields, "Base");
    EXPECT_EQ(5, fields.a);
    EXPECT_EQ(bytes.size(), read.GetCachedReader().End());
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(SafeBinaryReadTest, EngineObjects_ReadBackThroughTheirVirtualEntryPoints)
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
        for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
        {
            // The static type here is Object, so the extra argument is required to reach the
            // constructor that goes through the virtual functions.
            StoredRecord record(*original, flags, 0);
            Object* copy =
                Object::Produce(original->GetType(), original->GetType(), 0, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(nullptr, copy);
            EXPECT_EQ(record.bytes.size(), record.ReadObject(*copy, flags)) << original->GetType()->GetName();

            // Compares the objects by what they transfer: both are recorded through the same
            // virtual function and their dumps must match. This covers each transferred field
            // without a comparison per class.
            RecordingTransfer expected, actual;
            original->VirtualRedirectTransfer(expected);
            copy->VirtualRedirectTransfer(actual);
            EXPECT_EQ(std::string(expected.Dump().c_str()), std::string(actual.Dump().c_str()));
            DestroySingleObject(copy);
        }
    }
    EXPECT_EQ(0u, m_Log.Count());
    // The originals are destroyed last, because each one is written and compared again for the
    // second byte order.
    for (Object* original : originals)
        DestroySingleObject(original);
}
} // namespace safe_binary_read_tests

namespace safe_binary_read_tests
{
// Two running classes of one type name over the same stored layout, read in turns:
// the search remembered from one record must never answer for the other class, for
// another former-name table, or after the names or the stored tree changed.
struct StoredLamp
{
    static const char* GetTypeString() { return "PlanLamp"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(power, "m_OldPower");
        transfer.Transfer(range, "m_Range");
    }
    core::string name{"lamp"};
    int32_t power = 40;
    float range = 2.5f;
};
// Expects the stored m_OldPower under the name m_Power, so power stays at -1 unless a former name
// is registered for PlanLamp.
struct RenamedLamp
{
    static const char* GetTypeString() { return "PlanLamp"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(power, "m_Power");
        transfer.Transfer(name, "m_Name");
    }
    float range = -1.0f;
    int32_t power = -1;
    core::string name{"unset"};
};
// Uses the stored name directly and asks for power first, where RenamedLamp asks for range. A
// search result reused from that class by position would therefore deliver the wrong field.
struct ReorderedLamp
{
    static const char* GetTypeString() { return "PlanLamp"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(power, "m_OldPower");
        transfer.Transfer(missing, "m_Missing");
        transfer.Transfer(name, "m_Name");
    }
    int32_t power = -1;
    int32_t missing = 7;
    core::string name{"unset"};
};

TEST_F(SafeBinaryReadTest, RememberedSearches_ServeOnlyTheSameClassTableAndLayout)
{
    StoredLamp stored;
    StoredRecord record(stored, 0);
    AllowNameConversions table;
    RegisterAllowNameConversion(table, "PlanLamp", "m_OldPower", "m_Power");
    // The first round starts without remembered searches for these classes; later rounds meet
    // whatever the earlier ones left. Alternating three kinds of read over one tree exposes a
    // result that is reused for the wrong class or table.
    for (int round = 0; round < 3; round++)
    {
        RenamedLamp withTable;
        record.Read(withTable, 0, &table);
        EXPECT_EQ(40, withTable.power) << round;
        EXPECT_EQ(2.5f, withTable.range);
        EXPECT_STREQ("lamp", withTable.name.c_str());

        RenamedLamp withoutTable;
        record.Read(withoutTable, 0);
        EXPECT_EQ(-1, withoutTable.power) << "the former name belongs to the table only, round " << round;
        EXPECT_EQ(2.5f, withoutTable.range);

        ReorderedLamp reordered;
        record.Read(reordered, 0, &table);
        EXPECT_EQ(40, reordered.power) << round;
        EXPECT_EQ(7, reordered.missing);
        EXPECT_STREQ("lamp", reordered.name.c_str());
    }

    // A former name registered after the first reads is seen by the next one.
    RenamedLamp beforeGlobal;
    // Relies on no global entry for PlanLamp existing yet. It repeats a search that already failed
    // in the rounds above, so the registration that follows must override a remembered miss.
    record.Read(beforeGlobal, 0);
    EXPECT_EQ(-1, beforeGlobal.power);
    RegisterAllowNameConversion("PlanLamp", "m_OldPower", "m_Power");
    RenamedLamp afterGlobal;
    record.Read(afterGlobal, 0);
    EXPECT_EQ(40, afterGlobal.power);

    // Another layout in a tree at the same address: searched again.
    {
        // Scoped so that this record is gone before the next one is created, which lets the second
        // tree take the same stack address with different content.
        StoredRecord other(stored, 0);
        RenamedLamp first;
        other.Read(first, 0);
        // No table is passed; the name registered globally just above is enough to find
        // m_OldPower.
        EXPECT_EQ(40, first.power);
    }
    {
        ReadFields fields;
        // Stores the fields c, a, b and missing, none of which RenamedLamp asks for. Any value
        // other than the preset 5 and -1 would come from a search remembered for the previous
        // layout.
        StoredRecord other(fields, 0);
        RenamedLamp second;
        second.power = 5;
        other.Read(second, 0);
        EXPECT_EQ(5, second.power);
        EXPECT_EQ(-1.0f, second.range);
    }
    EXPECT_EQ(0u, m_Log.Count());
}
} // namespace safe_binary_read_tests

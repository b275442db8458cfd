/*
 * Feeds SerializedFile byte images and checks which ones open, how their tables parse and what a
 * test asset holds after a read. Some images are assembled byte by byte, so the reader is tested
 * without relying on the writer; others come from SerializedFileWriter, which covers many format
 * versions, both byte orders and files with or without type trees. OpenInMemory turns an image
 * into an open file, and ExpectAssetRoundTrip compares a read asset with the values shared by
 * FillAsset and HandAssetRecord. Those two, Transfer and the round-trip checks must change
 * together. The fixture's fake persistence turns references into predictable ids, so it has to be
 * installed during each read.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/OrreryVersion.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace serialized_file_tests
{
// The order of these calls is the record layout that HandAssetRecord reproduces by hand. Adding,
// moving or retyping a field shifts all later bytes, so the hand-made record and the tests built
// on its size have to follow.
template <class TransferFunction> void SFTestAsset::Transfer(TransferFunction& transfer)
{
    // The hand-made record begins directly with m_Int, so the base class must contribute no bytes
    // here; otherwise each later field would be read from the wrong offset.
    Super::Transfer(transfer);
    TRANSFER(m_Int);
    TRANSFER(m_Flag);
    // Pads the one-byte flag to four bytes. The flag sits at offset 4, three zeros follow, and
    // m_Short starts at 8.
    transfer.Align();
    TRANSFER(m_Short);
    // Two padding bytes after the 16-bit value at offset 8 bring m_Float to offset 12.
    transfer.Align();
    TRANSFER(m_Float);
    TRANSFER(m_Text);
    TRANSFER(m_Values);
    TRANSFER(m_Local);
    TRANSFER(m_External);
    TRANSFER(m_Big);
}
IMPLEMENT_OBJECT_SERIALIZE(SFTestAsset)

void SetUpTestAsset()
{
    // A hand-numbered record far above the engine's type indices, as the object tests do.
    SFTestAsset::TypeRecord() =
        object_tests::MakeTestType(TypeOf<EditorExtension>(), &ProduceHelper<SFTestAsset, false>::Produce,
                                   "SFTestAsset", kTestAssetClassID, 1300, 1, false, int32_t(sizeof(SFTestAsset)));
}

// Repeats the type registration before creating the object, so it also works outside the fixture.
// The caller owns the asset and ends its life with DestroySingleObject.
SFTestAsset* NewAsset()
{
    SetUpTestAsset();
    SFTestAsset* asset = ORRERY_NEW(SFTestAsset, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    // The object needs an instance id before other code can refer to it: the writer tests point
    // m_Local at one asset and pass another's id to MapExternalObject.
    asset->AllocateAndAssignInstanceID();
    return asset;
}

// Expects a fresh asset. The values are appended, so a second call on the same asset would leave
// six elements and fail the size check of three. The two references stay untouched, for the caller
// to set or leave null.
void FillAsset(SFTestAsset& asset)
{
    asset.m_Int = -123456;
    asset.m_Flag = true;
    // The multi-byte values have differing bytes, so a missing swap shows: 0x1234 would come back
    // as 0x3412. A value such as 0 or -1 would hide the error.
    asset.m_Short = 0x1234;
    asset.m_Float = 2.5f;
    // Five characters, a length that is not a multiple of four, so the three padding bytes after
    // the text are exercised too.
    asset.m_Text = "hello";
    asset.m_Values.push_back(7);
    asset.m_Values.push_back(-8);
    asset.m_Values.push_back(0x01020304);
    asset.m_Big = 0x0102030405060708ll;
}

// The cacher gets pointers into the image, not a copy, so the image must outlive the returned
// file. On success the caller must call Release; on failure there is nothing left to release, and
// result holds the non-zero code.
SerializedFile* OpenInMemory(MemoryImage& image, int& result, uint32_t flags, uint32_t readOffset, int64_t readableSize)
{
    SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    CacheReaderBase* cacher =
        ORRERY_NEW(MemoryCacherReadBlocks, kMemSerialization)(image.blocks.data(), image.length, image.cacheSize);
    ResourceImageGroup group;
    result = file->InitializeReadFromCacher(cacher, group, flags, readOffset, readableSize);
    if (result != 0)
    {
        file->Release();
        return nullptr;
    }
    return file;
}

// Opens bytes, reads local id pathID into a fresh asset and checks the values FillAsset wrote.
void ExpectAssetRoundTrip(const std::vector<uint8_t>& bytes, int64_t pathID, int localRef, int externalRef,
                          bool* tolerant = nullptr)
{
    // Declared before the file is opened and destroyed after it is released, which keeps the
    // blocks valid for the whole read.
    MemoryImage image(bytes.data(), bytes.size());
    int result = 0;
    SerializedFile* file = OpenInMemory(image, result);
    // A fatal assertion leaves only this helper, not the test that called it. The tolerant output
    // then keeps the caller's initial value, so callers start it at the opposite of what they
    // expect.
    ASSERT_NE(file, nullptr) << "result " << result;
    SFTestAsset* read = NewAsset();
    TypeTree* stored = nullptr;
    bool usedTolerant = false;
    // The target is a new asset whose fields differ from the expected values, so each match below
    // must come from the stored bytes and not from an earlier state.
    file->ReadObject(pathID, kCreateObjectDefault, true, &stored, &usedTolerant, *read);
    EXPECT_EQ(read->m_Int, -123456);
    EXPECT_TRUE(read->m_Flag);
    EXPECT_EQ(read->m_Short, 0x1234);
    EXPECT_EQ(read->m_Float, 2.5f);
    EXPECT_STREQ(read->m_Text.c_str(), "hello");
    // Fatal because the next two lines index the array; with fewer elements they would read out of
    // bounds.
    ASSERT_EQ(read->m_Values.size(), 3u);
    EXPECT_EQ(read->m_Values[1], -8);
    EXPECT_EQ(read->m_Values[2], 0x01020304);
    // The references arrive as ids computed by FakeFilePersistence: file 0 with path 5 gives 5,
    // and file 1 with path 7 gives 1007.
    EXPECT_EQ(read->m_Local.GetInstanceID(), localRef);
    EXPECT_EQ(read->m_External.GetInstanceID(), externalRef);
    EXPECT_EQ(read->m_Big, 0x0102030405060708ll);
    EXPECT_TRUE(read->IsPersistent());
    // A stored tree is handed back exactly when the file carries trees; for a tree-less file the
    // pointer must still be null.
    EXPECT_EQ(stored != nullptr, file->HasTypeTrees());
    if (tolerant != nullptr)
        *tolerant = usedTolerant;
    DestroySingleObject(read);
    file->Release();
}

// The record FillAsset's values make, written field by field from the record rules.
std::vector<uint8_t> HandAssetRecord(bool bigEndian, int32_t localFile, int64_t localPath, int32_t externalFile,
                                     int64_t externalPath)
{
    // The record is 76 bytes long: 16 up to and including the float, 12 for the text, 16 for the
    // array, 24 for the two references and 8 for the last integer. Several tests depend on that
    // length through record.size().
    Bytes record(bigEndian);
    record.Put(int32_t(-123456)).Put(uint8_t(1)).Zeros(3).Put(int16_t(0x1234)).Zeros(2);
    // Put converts its argument to an integer before shifting, so passing the float itself would
    // store 2. Copying its bits into a 32-bit integer keeps 2.5f intact and lets Put order the
    // bytes.
    float value = 2.5f;
    uint32_t floatBits;
    memcpy(&floatBits, &value, 4);
    record.Put(floatBits);
    record.Put(uint32_t(5));
    // Characters have no byte order, so they are inserted directly. The length before them says 5,
    // while the three zeros are padding that it does not count: 5 + 3 = 8 bytes.
    record.data.insert(record.data.end(), {'h', 'e', 'l', 'l', 'o', 0, 0, 0});
    record.Put(uint32_t(3)).Put(int32_t(7)).Put(int32_t(-8)).Put(int32_t(0x01020304));
    // Each reference is a 32-bit file index followed by a 64-bit path id, 12 bytes with no padding
    // between them. File index 0 means the file itself.
    record.Put(localFile).Put(localPath).Put(externalFile).Put(externalPath);
    record.Put(int64_t(0x0102030405060708ll));
    return record.data;
}

// A version-17 file made byte by byte: 3 types, 2 objects (the asset at 1 and an
// empty record of class 4 at 5), no script types, no externals, no type trees.
struct HandFile17
{
    std::vector<uint8_t> bytes;
    // The end of the metadata proper, before the zeros that pad the data to a 16-byte boundary.
    size_t metadataEnd;   // absolute
    size_t typeCountAt;   // absolute offset of the type count
    size_t objectCountAt; // absolute offset of the object count
    size_t firstObjectAt; // absolute offset of the first object entry (after its alignment)
};

// Returns the image along with the offsets that the damage tests overwrite. They depend on the
// length of the engine version text, so they are recorded while building and not written as
// constants.
HandFile17 MakeHandFile17(bool bigEndian)
{
    HandFile17 made;
    const std::vector<uint8_t> record = HandAssetRecord(bigEndian, 0, 5, 1, 7);
    Bytes file(bigEndian);
    // Reserves the 20-byte header. Its sizes and data offset are known only once the rest has been
    // written, so they are patched in at the end.
    file.Zeros(20);
    const size_t origin = file.data.size();
    // The running engine's own version text is used because a file without type trees is refused
    // for a foreign version. The 9 is the target platform, and the zero byte says that no trees
    // are stored.
    file.Text(GetOrreryBuildFullVersion()).Put(int32_t(9)).Put(uint8_t(0));
    made.typeCountAt = file.data.size();
    file.Put(int32_t(3));
    const int32_t classes[3] = {kTestAssetClassID, 4, 1};
    // Each tree-less entry takes 23 bytes: class id 4, one byte, a 16-bit -1 and 16 zero bytes.
    // Three entries leave the position unaligned by an odd amount, which is why the object table
    // needs alignment.
    for (int32_t classID : classes)
        file.Put(classID).Put(uint8_t(0)).Put(int16_t(-1)).Zeros(16);
    made.objectCountAt = file.data.size();
    file.Put(int32_t(2));
    file.Align4(origin);
    made.firstObjectAt = file.data.size();
    // An object entry is 20 bytes: path id at +0, start at +8, size at +12 and type index at +16.
    // The failure cases overwrite these offsets. The start is relative to the data offset, so the
    // asset begins at 0.
    file.Put(int64_t(1)).Put(uint32_t(0)).Put(uint32_t(record.size())).Put(uint32_t(0));
    file.Align4(origin);
    // Starts at 76 with size 0, exactly at the end of the data. This boundary must be accepted,
    // and type index 1 selects class 4 from the list above.
    file.Put(int64_t(5)).Put(uint32_t(record.size())).Put(uint32_t(0)).Put(uint32_t(1));
    file.Put(int32_t(0)); // script types
    file.Put(int32_t(0)); // externals
    file.Text("");        // trailing text
    made.metadataEnd = file.data.size();
    // Taken before the padding loop, because the reader expects the metadata to be consumed
    // exactly; counting the padding would make the file fail to open.
    const uint32_t metadataSize = uint32_t(file.data.size() - origin);
    while (file.data.size() % 16 != 0)
        file.data.push_back(0);
    const uint32_t dataOffset = uint32_t(file.data.size());
    file.Append(record);
    // The header fields are big-endian in both variants. Only the metadata and records follow the
    // byte at offset 16.
    file.PatchBE32(0, metadataSize);
    file.PatchBE32(4, uint32_t(file.data.size()));
    file.PatchBE32(8, 17);
    file.PatchBE32(12, dataOffset);
    file.data[16] = bigEndian ? 1 : 0;
    made.bytes = file.data;
    return made;
}

// The persistence member is built before SetUp and destroyed after the test body, so the fake
// mapping covers the whole test and the previous one is put back afterwards.
class SerializedFileTest : public ::testing::Test
{
protected:
    void SetUp() override { SetUpTestAsset(); }
    FakeFilePersistence m_Persistence;
};

TEST_F(SerializedFileTest, HandMadeVersion17_ParsesTablesAndReadsRecordInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        HandFile17 made = MakeHandFile17(bigEndian);
        MemoryImage image(made.bytes.data(), made.bytes.size());
        // Starts at a value the test does not expect, so the 0 checked below must have been stored
        // by the open call.
        int result = -5;
        SerializedFile* file = OpenInMemory(image, result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(file->GetTypes().size(), 3u);
        EXPECT_EQ(file->GetObjects().size(), 2u);
        EXPECT_EQ(file->IsBigEndian(), bigEndian);
        EXPECT_FALSE(file->HasTypeTrees());
        EXPECT_EQ(file->GetTargetPlatform(), 9);
        EXPECT_TRUE(file->IsAvailable(1));
        EXPECT_TRUE(file->IsAvailable(5));
        EXPECT_FALSE(file->IsAvailable(2));
        EXPECT_EQ(file->GetHighestID(), 5);
        ASSERT_NE(file->GetTypeIfExists(5), nullptr);
        EXPECT_EQ(file->GetTypeIfExists(5)->GetPersistentTypeID(), 4);
        EXPECT_EQ(file->GetTypeIfExists(99), nullptr);
        // Only types with a factory are listed: the unregistered test class has a stub.
        dynamic_array<int64_t> ids(kMemTempAlloc);
        file->GetAllFileIDs(ids);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids[0], 5);

        const Orrery::Type* type = nullptr;
        LocalSerializedObjectIdentifier script;
        MemLabelId label = kMemDefault;
        ASSERT_TRUE(file->GetProduceData(1, type, script, label));
        EXPECT_EQ(type->GetPersistentTypeID(), int(kTestAssetClassID));
        // The asset's type entry names no script, which shows up as file index -1.
        EXPECT_EQ(script.localSerializedFileIndex, -1);
        // Id 3 lies between the stored ids 1 and 5, so a lookup that settled for a neighbouring
        // entry would be caught.
        EXPECT_FALSE(file->GetProduceData(3, type, script, label));
        file->Release();

        // Exact-layout read, big-endian included (swapped, not left at defaults).
        ExpectAssetRoundTrip(made.bytes, 1, 5, 1007);
    }
}

TEST_F(SerializedFileTest, HandMadeVersion17_OneTrailingMetadataByteFails)
{
    HandFile17 made = MakeHandFile17(false);
    // Grow the metadata by one byte that nothing reads.
    made.bytes.insert(made.bytes.begin() + long(made.metadataEnd), 0);
    // One more than the true size, so the added byte belongs to the metadata. Everything else is
    // kept consistent below, which leaves the unread byte as the only reason to fail.
    const uint32_t metadataSize = uint32_t(made.metadataEnd + 1 - 20);
    Bytes patch;
    patch.data = made.bytes;
    patch.PatchBE32(0, metadataSize);
    patch.PatchBE32(4, uint32_t(patch.data.size()));
    // Raising only the low byte of the big-endian offset is enough: the offset was a multiple of
    // 16, so its low byte is at most 0xF0 and cannot carry.
    patch.data[15]++; // data offset moves by one
    MemoryImage image(patch.data.data(), patch.data.size());
    int result = 0;
    EXPECT_EQ(OpenInMemory(image, result), nullptr);
    EXPECT_EQ(result, -1);
}

TEST_F(SerializedFileTest, HandMadeVersions14And15_AlignPathIDsFromMetadataStart)
{
    // Text, platform and flag take 9 bytes and one tree-less type 24 more, so the
    // first 64-bit id follows padding; version 15 entries are 25 bytes long, so
    // there the second id is padded again after an unaligned entry.
    for (int version : {14, 15})
    {
        SCOPED_TRACE(version);
        Bytes file;
        file.Zeros(20);
        const size_t origin = 20;
        // The part after the line break matters: a tree-less file with "2" there opens, while one
        // with "3" is refused, as FileWithoutTreesMustComeFromThisEngineVersion shows.
        file.Text("x\n2").Put(int32_t(9)).Put(uint8_t(0));
        file.Put(int32_t(1)).Put(int32_t(kTestAssetClassID)).Zeros(16);
        file.Put(int32_t(2));
        // The second id needs more than 32 bits, so a reader that narrowed it would see 0 and fail
        // the lookup and the highest-id check.
        const int64_t ids[2] = {3, 0x100000000ll};
        for (int i = 0; i < 2; i++)
        {
            // The first id follows the 33-byte prefix; in 15 the second follows a 25-byte entry.
            const bool unaligned = (file.data.size() - origin) % 4 != 0;
            EXPECT_TRUE(unaligned || (version == 14 && i == 1));
            // With the object count, 37 bytes precede the first id, so three zeros bring it to 40.
            // In version 14 the 24-byte entry ends at 64 and needs nothing; in version 15 the
            // entry ends at 65 and the second id moves to 68.
            file.Align4(origin);
            file.Put(ids[i]).Put(uint32_t(4 * i)).Put(uint32_t(4)).Put(uint32_t(kTestAssetClassID));
            file.Put(int16_t(kTestAssetClassID)).Put(int16_t(-1));
            if (version == 15)
                file.Put(uint8_t(0));
        }
        file.Put(int32_t(0)).Put(int32_t(0)).Text("");
        const uint32_t metadataSize = uint32_t(file.data.size() - origin);
        const uint32_t dataOffset = uint32_t(file.data.size());
        file.Zeros(8);
        file.PatchBE32(0, metadataSize);
        file.PatchBE32(4, uint32_t(file.data.size()));
        file.PatchBE32(8, uint32_t(version));
        file.PatchBE32(12, dataOffset);
        MemoryImage image(file.data.data(), file.data.size());
        int result = 0;
        SerializedFile* opened = OpenInMemory(image, result);
        ASSERT_NE(opened, nullptr) << result;
        EXPECT_TRUE(opened->IsAvailable(3));
        EXPECT_TRUE(opened->IsAvailable(0x100000000ll));
        EXPECT_EQ(opened->GetHighestID(), 0x100000000ll);
        // The stored start of the second object is 4, relative to the data; the parsed table holds
        // absolute positions, so the data offset has been added.
        EXPECT_EQ(opened->GetObjects().get_container()[1].second.byteStart, dataOffset + 4);
        opened->Release();
    }
}

TEST_F(SerializedFileTest, HandMadeVersion8_MetadataAtEndAndStartsFromFileStart)
{
    // Version 8: header, the record at offset 20, then the metadata block:
    // endianness byte, version text, platform, one type with a recursive tree,
    // the skipped field, the object table, externals, trailing text.
    const std::vector<uint8_t> record = HandAssetRecord(false, 0, 5, 1, 7);
    Bytes file;
    file.Zeros(20);
    file.Append(record);
    // The record takes 76 bytes after the header, so the block starts at 96. Its size counts from
    // the endianness byte to the end of the file.
    const size_t blockStart = file.data.size();
    file.Put(uint8_t(0)); // endianness
    file.Text(GetOrreryBuildFullVersion()).Put(int32_t(9));
    file.Put(int32_t(1)).Put(int32_t(kTestAssetClassID));
    // Recursive tree of a single root node: type, name, size, index, array flag, version, meta flags, children.
    file.Text("SFTestAsset").Text("Base").Put(int32_t(-1)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(1));
    file.Put(uint32_t(0)).Put(int32_t(0));
    file.Put(int32_t(0)); // skipped field (versions 7 to 13)
    // In this version the path id is 32 bits wide and the start counts from the beginning of the
    // file, so 20 points just past the header.
    file.Put(int32_t(1)).Put(int32_t(1)).Put(uint32_t(20)).Put(uint32_t(record.size()));
    file.Put(uint32_t(kTestAssetClassID)).Put(int16_t(int16_t(kTestAssetClassID))).Put(uint16_t(0));
    file.Put(int32_t(1)).Text("").Put(uint32_t(1)).Put(uint32_t(2)).Put(uint32_t(3)).Put(uint32_t(4)).Put(int32_t(3));
    file.Text("sharedassets0.assets").Text("");
    const uint32_t metadataSize = uint32_t(file.data.size() - blockStart);
    // Only three header fields are patched. The data offset stays zero, in keeping with object
    // starts that are already absolute.
    file.PatchBE32(0, metadataSize);
    file.PatchBE32(4, uint32_t(file.data.size()));
    file.PatchBE32(8, 8);
    MemoryImage image(file.data.data(), file.data.size());
    int result = 0;
    SerializedFile* opened = OpenInMemory(image, result);
    ASSERT_NE(opened, nullptr) << result;
    EXPECT_EQ(opened->GetObjects().get_container()[0].second.byteStart, 20u);
    ASSERT_EQ(opened->GetExternalRefs().size(), 1u);
    EXPECT_STREQ(opened->GetExternalRefs()[0].pathName.c_str(), "sharedassets0.assets");
    EXPECT_EQ(opened->GetExternalRefs()[0].guid, OrreryGUID(1, 2, 3, 4));
    EXPECT_EQ(opened->GetExternalRefs()[0].type, 3);
    EXPECT_TRUE(opened->HasTypeTrees()); // taken as set before version 13
    opened->Release();
}

TEST_F(SerializedFileTest, HeaderAndMetadataFailures)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything; each
        // receives the offsets it needs through HandFile17.
        void (*damage)(HandFile17&);
        int expected;
    };
    // Header fields are big-endian, so byte 11 is the low byte of the version and byte 4 the high
    // byte of the file size. The rest is little-endian here: "\xff\xff\xff\x7f" is 2147483647. A
    // start of 0xFFFFFFF0 plus 76 wraps to 60 in 32 bits and would look in range, so the check has
    // to use wider arithmetic. Type index 3 is one past the last of three types, and changing the
    // first id to 9 puts it above the following 5. Version 18 alone gives 1.
    const Case cases[] = {
        {"version 18", [](HandFile17& f) { f.bytes[11] = 18; }, 1},
        {"version 1", [](HandFile17& f) { f.bytes[11] = 1; }, -1},
        {"metadata size all ones", [](HandFile17& f) { memset(&f.bytes[0], 0xFF, 4); }, -1},
        {"metadata larger than the file", [](HandFile17& f) { f.bytes[0] = 0x7F; }, -1},
        {"file size beyond the readable bytes", [](HandFile17& f) { f.bytes[4] = 0x01; }, -1},
        {"file size zero", [](HandFile17& f) { memset(&f.bytes[4], 0, 4); }, -1},
        {"data offset past the file", [](HandFile17& f) { f.bytes[12] = 0x40; }, -1},
        {"endianness byte 2", [](HandFile17& f) { f.bytes[16] = 2; }, -1},
        {"huge type count", [](HandFile17& f) { memcpy(&f.bytes[f.typeCountAt], "\xff\xff\xff\x7f", 4); }, -1},
        {"negative type count", [](HandFile17& f) { memcpy(&f.bytes[f.typeCountAt], "\x00\x00\x00\x80", 4); }, -1},
        {"huge object count", [](HandFile17& f) { memcpy(&f.bytes[f.objectCountAt], "\xff\xff\xff\x7f", 4); }, -1},
        {"object past the data", [](HandFile17& f) { f.bytes[f.firstObjectAt + 12] = 0xF0; }, -1},
        {"object start overflows", [](HandFile17& f) { memcpy(&f.bytes[f.firstObjectAt + 8], "\xf0\xff\xff\xff", 4); },
         -1},
        {"type index out of range", [](HandFile17& f) { f.bytes[f.firstObjectAt + 16] = 3; }, -1},
        {"path ids not ascending", [](HandFile17& f) { f.bytes[f.firstObjectAt] = 9; }, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case, so one damage cannot mask or cause the failure of the next.
        HandFile17 made = MakeHandFile17(false);
        c.damage(made);
        MemoryImage image(made.bytes.data(), made.bytes.size());
        int result = 0;
        object_tests::LogCapture log;
        EXPECT_EQ(OpenInMemory(image, result), nullptr);
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(SerializedFileTest, EveryTruncationFailsCleanly)
{
    HandFile17 made = MakeHandFile17(false);
    object_tests::LogCapture log;
    // Runs from the empty image to one byte short of the full file. At length 0 MemoryImage still
    // supplies one block, so the reader gets a valid pointer with nothing readable.
    for (size_t length = 0; length < made.bytes.size(); length++)
    {
        MemoryImage image(made.bytes.data(), length);
        int result = 0;
        EXPECT_EQ(OpenInMemory(image, result), nullptr) << length;
        EXPECT_EQ(result, -1) << length;
    }
    // A shorter readable size over the whole image fails the same way.
    MemoryImage image(made.bytes.data(), made.bytes.size());
    int result = 0;
    EXPECT_EQ(OpenInMemory(image, result, 0, 0, int64_t(made.bytes.size() - 1)), nullptr);
    // Every single damaged metadata byte either opens or fails; none crashes or over-allocates.
    for (size_t at = 20; at < made.metadataEnd; at++)
    {
        std::vector<uint8_t> damaged = made.bytes;
        damaged[at] ^= 0xFF;
        MemoryImage damagedImage(damaged.data(), damaged.size());
        // Only an opened file is released here; OpenInMemory has already released one that failed.
        if (SerializedFile* file = OpenInMemory(damagedImage, result))
            file->Release();
    }
}

TEST_F(SerializedFileTest, ForeignTargetPlatformFailsWithItsNumber)
{
    HandFile17 made = MakeHandFile17(false);
    // The platform number follows the header, the version text and its terminator. It is
    // little-endian, so changing its first byte turns 9 into 5.
    const size_t platformAt = 20 + strlen(GetOrreryBuildFullVersion()) + 1;
    made.bytes[platformAt] = 5;
    MemoryImage image(made.bytes.data(), made.bytes.size());
    object_tests::LogCapture log;
    int result = 0;
    EXPECT_EQ(OpenInMemory(image, result), nullptr);
    EXPECT_EQ(log.CountContaining("created for another build target"), 1);
    EXPECT_EQ(log.CountContaining("File's Build target is: 5\n"), 1);
}

TEST_F(SerializedFileTest, FileWithoutTreesMustComeFromThisEngineVersion)
{
    struct Case
    {
        const char* version;
        bool opens;
    };
    // The first text has no line break and is refused as a different version. In the other two the
    // words before the break are the same, so only the number after it decides.
    const Case cases[] = {{"1.0.0f1", false}, {"anything\n2", true}, {"anything\n3", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SFTestAsset* asset = NewAsset();
        SerializedFileWriter writer;
        writer.SetEnableTypeTrees(false);
        writer.SetEngineVersion(c.version);
        writer.AddObject(1, *asset);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        DestroySingleObject(asset);
        MemoryImage image(bytes.data(), bytes.size());
        object_tests::LogCapture log;
        int result = 0;
        SerializedFile* file = OpenInMemory(image, result);
        EXPECT_EQ(file != nullptr, c.opens);
        if (file != nullptr)
            file->Release();
        else
            EXPECT_EQ(log.CountContaining("Invalid serialized file version. File: \""), 1);
        // Built-in resources files skip the check.
        SerializedFile* builtin = OpenInMemory(image, result, kIsBuiltinResourcesFile);
        EXPECT_NE(builtin, nullptr);
        if (builtin != nullptr)
            builtin->Release();
    }
}

TEST_F(SerializedFileTest, WriterRoundTripsAcrossVersionsByteOrdersAndTrees)
{
    // Covers 36 combinations: versions 5 to 12 in two byte orders with trees, and versions 13 to
    // 17 in two byte orders with and without trees.
    for (int version = 5; version <= 17; version++)
        for (bool bigEndian : {false, true})
            for (bool trees : {false, true})
            {
                if (!trees && version < 13)
                    continue; // always stored before 13
                SCOPED_TRACE(::testing::Message() << "version " << version << (bigEndian ? " BE" : " LE")
                                                  << (trees ? " trees" : " no trees"));
                SFTestAsset* asset = NewAsset();
                SFTestAsset* other = NewAsset();
                FillAsset(*asset);
                // The other asset is stored under id 1 of the same file, so the reference should
                // be written as (0, 1) and read back as 1.
                asset->m_Local = other;
                Object* foreign = NewAsset();
                asset->m_External = PPtr<Object>(foreign);

                SerializedFileWriter writer;
                writer.SetFormatVersion(version);
                writer.SetBigEndian(bigEndian);
                writer.SetEnableTypeTrees(trees);
                const int external = writer.AddExternal("sharedassets0.assets", OrreryGUID(1, 2, 3, 4), 3);
                // The foreign object is never added to this file, so the mapping is what gives its
                // reference a target: external file 1, path 7, read back as 1007.
                writer.MapExternalObject(foreign->GetInstanceID(), external, 7);
                EXPECT_TRUE(writer.AddObject(2, *asset));
                EXPECT_TRUE(writer.AddObject(1, *other)); // added out of order: written ascending
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                ASSERT_TRUE(writer.WriteToMemory(bytes));
                DestroySingleObject(asset);
                DestroySingleObject(other);
                DestroySingleObject(foreign);

                std::vector<uint8_t> image(bytes.begin(), bytes.end());
                // Starts as true, so the check below also fails if the helper returned before
                // storing its answer.
                bool tolerant = true;
                ExpectAssetRoundTrip(image, 2, 1, 1007, &tolerant);
                EXPECT_FALSE(tolerant); // the stored tree equals the running class's

                MemoryImage memory(image.data(), image.size());
                int result = 0;
                SerializedFile* file = OpenInMemory(memory, result);
                ASSERT_NE(file, nullptr);
                ASSERT_EQ(file->GetExternalRefs().size(), 1u);
                EXPECT_STREQ(file->GetExternalRefs()[0].pathName.c_str(), "sharedassets0.assets");
                EXPECT_EQ(file->GetExternalRefs()[0].guid, OrreryGUID(1, 2, 3, 4));
                EXPECT_EQ(file->GetObjects().get_container()[0].first, 1);
                file->Release();
            }
}

TEST_F(SerializedFileTest, WriterOldestVersionsRoundTrip)
{
    for (int version = 2; version <= 4; version++)
    {
        SCOPED_TRACE(version);
        SFTestAsset* asset = NewAsset();
        FillAsset(*asset);
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        writer.AddObject(3, *asset);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        object_tests::LogCapture log;
        const bool written = writer.WriteToMemory(bytes);
        DestroySingleObject(asset);
        // Version 3 trees carry no meta flags, so an aligned record cannot be described.
        EXPECT_EQ(written, version != 3);
        // The references were never set, so they are stored as (0, 0), which the fake mapping
        // turns into id 0.
        if (written)
            ExpectAssetRoundTrip(std::vector<uint8_t>(bytes.begin(), bytes.end()), 3, 0, 0);
    }
}

TEST_F(SerializedFileTest, RecordLongerThanTheClassReadsReportsMismatch)
{
    std::vector<uint8_t> record = HandAssetRecord(false, 0, 0, 0, 0);
    // Four bytes that no field reads: the class consumes 76 of the 80, and the message must name
    // both numbers.
    record.insert(record.end(), 4, 0);
    SerializedFileWriter writer;
    writer.SetEnableTypeTrees(false);
    writer.AddRawObject(1, kTestAssetClassID, record.data(), record.size());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    MemoryImage image(bytes.data(), bytes.size());
    int result = 0;
    SerializedFile* file = OpenInMemory(image, result);
    ASSERT_NE(file, nullptr);
    SFTestAsset* read = NewAsset();
    object_tests::LogCapture log;
    file->ReadObject(1, kCreateObjectDefault, false, nullptr, nullptr, *read);
    const std::string expected = "Mismatched serialization in the unknown class with type id '" +
                                 std::to_string(kTestAssetClassID) + "'. (Read " + std::to_string(record.size() - 4) +
                                 " bytes but expected " + std::to_string(record.size()) + " bytes)";
    EXPECT_EQ(log.CountContaining(expected.c_str()), 1);
    // The mismatch is reported, but the fields read before the surplus bytes keep their values.
    EXPECT_EQ(read->m_Int, -123456);
    DestroySingleObject(read);
    file->Release();
}

TEST_F(SerializedFileTest, StoredTreeWithAnExtraFieldTakesTheTolerantRead)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SFTestAsset* model = NewAsset();
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*model, tree, 0);
        DestroySingleObject(model);
        // Appended as the root's last child, so its four bytes belong after m_Big, where the
        // record below gets its extra 9s. The running class has no such field, so the layouts
        // differ and the exact read cannot be used.
        TypeTreeIterator extra = tree.AddChild(tree.Root());
        tree.AssignTypeString(extra, "int");
        tree.AssignNameString(extra, "m_Extra");
        tree.GetMutableNode(extra)->m_ByteSize = 4;

        std::vector<uint8_t> record = HandAssetRecord(bigEndian, 0, 5, 1, 7);
        record.insert(record.end(), {9, 9, 9, 9});
        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddRawObject(1, kTestAssetClassID, record.data(), record.size(), &tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        object_tests::LogCapture log;
        bool tolerant = false;
        ExpectAssetRoundTrip(std::vector<uint8_t>(bytes.begin(), bytes.end()), 1, 5, 1007, &tolerant);
        EXPECT_TRUE(tolerant);
        // The tolerant read follows the stored tree and skips the unknown field, so the 80-byte
        // record must not be reported as a length mismatch, unlike in the tree-less case.
        EXPECT_EQ(log.CountContaining("Mismatched serialization"), 0);
    }
}

TEST_F(SerializedFileTest, DeprecatedClassesAreRemappedAndNegativeIdsDropped)
{
    struct Case
    {
        int32_t stored;
        int32_t loaded; // -1: no type
    };
    // Each pair gives the stored class id and the one the opened file must report, so 241 becomes
    // 240. The last pair is the control: 4 must pass through unchanged.
    const Case cases[] = {{241, 240}, {243, 273}, {245, 272}, {1011, 319}, {1054, 1055}, {4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        SerializedFileWriter writer;
        // The four zero bytes only give the object some content. The test looks at its type and
        // never reads the record.
        writer.AddRawObject(1, c.stored, "\0\0\0\0", 4);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        MemoryImage image(bytes.data(), bytes.size());
        int result = 0;
        SerializedFile* file = OpenInMemory(image, result);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(file->GetTypeIfExists(1), nullptr);
        EXPECT_EQ(file->GetTypeIfExists(1)->GetPersistentTypeID(), c.loaded);
        file->Release();
    }
}

TEST_F(SerializedFileTest, DefaultResourcesScriptBecomesClass218)
{
    // From version 11 the object table names the script type; before, it is read
    // out of the record's "m_Script" reference through the stored tree.
    TypeTree tree(kMemTypeTree);
    tree.AssignTypeString(tree.Root(), "MonoBehaviour");
    tree.AssignNameString(tree.Root(), "Base");
    TypeTreeIterator script = tree.AddChild(tree.Root());
    tree.AssignTypeString(script, "PPtr<MonoScript>");
    tree.AssignNameString(script, "m_Script");
    // The reference's size is the sum of its two 4-byte children added below, and equals the
    // 8-byte record written for each version.
    tree.GetMutableNode(script)->m_ByteSize = 8;
    const char* fields[2] = {"m_FileID", "m_PathID"};
    for (const char* field : fields)
    {
        TypeTreeIterator child = tree.AddChild(script);
        tree.AssignTypeString(child, "int");
        tree.AssignNameString(child, field);
        tree.GetMutableNode(child)->m_ByteSize = 4;
    }
    // Runs on both sides of version 11, so both ways of finding the script must lead to the same
    // class.
    for (int version = 9; version <= 17; version++)
    {
        SCOPED_TRACE(version);
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        const int external = writer.AddExternal("library/orrery default resources");
        const int scriptType = writer.AddScriptType(external, 12000);
        const int32_t record[2] = {external, 12000}; // (file index, 32-bit path id)
        // The record and the script type name the same target, file index and 12000. Stored as
        // class 114, the object must be reported as 218.
        writer.AddRawObject(1, 114, record, sizeof(record), &tree, scriptType);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        MemoryImage image(bytes.data(), bytes.size());
        int result = 0;
        SerializedFile* file = OpenInMemory(image, result);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetTypeIfExists(1)->GetPersistentTypeID(), 218);
        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 12000);
        file->Release();
    }
}

TEST_F(SerializedFileTest, WriterStoresLiveEngineObjectsWithLocalReferences)
{
    GameObject* go = Object::Produce<GameObject>();
    Orrery::Component* component = Object::Produce<Orrery::Component>();
    go->AddComponentInternal(component);
    SerializedFileWriter writer;
    writer.SetBigEndian(true);
    EXPECT_TRUE(writer.AddObject(1, *go));
    EXPECT_TRUE(writer.AddObject(2, *component));
    EXPECT_FALSE(writer.AddObject(2, *go)); // the id is taken
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    DestroySingleObject(go);
    DestroySingleObject(component);

    MemoryImage image(bytes.data(), bytes.size());
    int result = 0;
    SerializedFile* file = OpenInMemory(image, result);
    ASSERT_NE(file, nullptr);
    // Compares type pointers, not ids, so the file must resolve to the engine's own registered
    // types.
    EXPECT_EQ(file->GetTypeIfExists(1), TypeOf<GameObject>());
    EXPECT_EQ(file->GetTypeIfExists(2), TypeOf<Orrery::Component>());
    dynamic_array<int64_t> ids(kMemTempAlloc);
    file->GetAllFileIDs(ids);
    ASSERT_EQ(ids.size(), 2u);
    // The component's record is its game-object reference: file 0, path 1, big-endian.
    const SerializedFile::ObjectInfo& info = file->GetObjects().get_container()[1].second;
    ASSERT_EQ(info.byteSize, 12u);
    const uint8_t expected[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The parsed start is an absolute position, so it can index the written bytes directly. The
    // first four bytes are the file index and the other eight the path id, whose 1 comes last in
    // big-endian order.
    EXPECT_EQ(memcmp(&bytes[info.byteStart], expected, 12), 0);
    file->Release();
}

// A class with no serialized fields still gets a named root, so the type table
// of a file holding it opens.
TEST_F(SerializedFileTest, WriterNamesTheTreeOfAClassWithoutFields)
{
    DelayedCallManager* manager = Object::Produce<DelayedCallManager>();
    SerializedFileWriter writer;
    EXPECT_TRUE(writer.AddObject(1, *manager));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    DestroySingleObject(manager);

    MemoryImage image(bytes.data(), bytes.size());
    int result = 0;
    SerializedFile* file = OpenInMemory(image, result);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetTypeIfExists(1), TypeOf<DelayedCallManager>());
    file->Release();
}

TEST_F(SerializedFileTest, OpensThroughTheFileSystemAtAnOffset)
{
    SFTestAsset* asset = NewAsset();
    FillAsset(*asset);
    SerializedFileWriter writer;
    writer.AddObject(1, *asset);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    DestroySingleObject(asset);

    // The file sits 100 bytes into a larger physical file, as an archive entry would.
    ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
    InitializeAsyncReadManager(); // idempotent; stopped once after the last test
    // A writable array, because mkstemp replaces the trailing X characters in place with the name
    // it created.
    char path[] = "/tmp/orrery_serialized_file_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The surroundings are filled with 0xEE, not zeros, so a read that missed the offset would
    // meet bytes that do not resemble a valid header.
    std::vector<uint8_t> physical(100 + bytes.size() + 50, 0xEE);
    memcpy(physical.data() + 100, bytes.data(), bytes.size());
    ASSERT_EQ(write(fd, physical.data(), physical.size()), ssize_t(physical.size()));
    close(fd);

    SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    ResourceImageGroup group;
    // The last argument is 100 plus the serialized size, which places the limit at the end of the
    // embedded file and leaves the 50 filler bytes outside.
    EXPECT_EQ(file->InitializeRead(path, group, 7168, false, 0, 100, int64_t(100 + bytes.size())), 0);
    SFTestAsset* read = NewAsset();
    file->ReadObject(1, kCreateObjectDefault, true, nullptr, nullptr, *read);
    EXPECT_EQ(read->m_Big, 0x0102030405060708ll);
    EXPECT_STREQ(read->m_Text.c_str(), "hello");
    DestroySingleObject(read);
    file->Release();

    SerializedFile* missing = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    object_tests::LogCapture log;
    EXPECT_EQ(missing->InitializeRead("/tmp/orrery_no_such_serialized_file", group, 7168, false, 0, 0, -1), -1);
    // InitializeRead, unlike OpenInMemory, leaves the object to its caller even on failure, so it
    // is released here.
    missing->Release();
    unlink(path);
    // The read manager's open-file cache closes its files again at clean-up; do it
    // while the handler still exists (a closed accessor is closed twice).
    CleanupAsyncReadManager();
    // Starts the manager again so that later tests, and the single stop after the last one, find
    // it running.
    InitializeAsyncReadManager();
    FileSystem::Shutdown();
}
} // namespace serialized_file_tests

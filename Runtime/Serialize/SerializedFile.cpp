/*
 * Parses a serialized file into tables of types, objects, script types and external references,
 * then fills live objects from their byte ranges on request. Loading runs from the cacher through
 * the header to the metadata sections, which share one cursor and must be read in file order, and
 * ends by remapping old class ids. Object records hold indexes into the type table, so the table
 * may grow but its entries never move to another index. ReadObject compares a type's stored tree
 * with the current layout and picks the exact or the tolerant reader. Lookups rely on path ids
 * being strictly ascending.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/OrreryVersion.h"

#include <cstring>

namespace serialized_file_detail
{
// Bounds-checked cursor over the metadata block; every read fails once the block is exhausted.
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* begin, const uint8_t* end, bool swap)
        : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swap(swap), m_Failed(false)
    {
    }

    // Failure is sticky: once a read runs short, each later read fails too and yields a zero
    // value. Callers can therefore read several fields in a row and test Failed() once at the end.
    template <class T> bool Read(T& value)
    {
        if (m_Failed || Remaining() < sizeof(T))
        {
            m_Failed = true;
            value = T();
            return false;
        }
        memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        // Reverses the bytes in place. For example, a stored 00 00 01 02 becomes 02 01 00 00,
        // which a little-endian host reads as 258. Single bytes have no order and are left alone.
        if (m_Swap && sizeof(T) > 1)
        {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
            for (size_t i = 0; i < sizeof(T) / 2; i++)
            {
                const uint8_t t = bytes[i];
                bytes[i] = bytes[sizeof(T) - 1 - i];
                bytes[sizeof(T) - 1 - i] = t;
            }
        }
        return true;
    }
    // Four 32-bit words in the file's byte order.
    bool ReadWords(void* destination)
    {
        // Each word is swapped on its own, so the order of the four words never changes. The
        // destination is written only after all four reads succeed.
        uint32_t words[4];
        for (uint32_t& word : words)
            if (!Read(word))
                return false;
        memcpy(destination, words, sizeof(words));
        return true;
    }
    // NUL-terminated text; stops at the end of the block.
    bool ReadText(core::string* text)
    {
        if (m_Failed)
            return false;
        const uint8_t* start = m_Cursor;
        // Text without a terminator is accepted and runs to the end of the block, so this does not
        // set the failure flag. At the end of the block the result is empty text.
        while (m_Cursor < m_End && *m_Cursor != 0)
            m_Cursor++;
        // A null pointer means the text is stepped over and dropped.
        if (text != nullptr)
            text->assign(reinterpret_cast<const char*>(start), size_t(m_Cursor - start));
        if (m_Cursor < m_End)
            m_Cursor++; // the NUL
        return true;
    }
    bool Skip(size_t count)
    {
        if (m_Failed || Remaining() < count)
        {
            m_Failed = true;
            return false;
        }
        m_Cursor += count;
        return true;
    }
    // To a multiple of 4 counted from the first metadata byte.
    bool Align4()
    {
        // Offset 13 rounds up to 16 and skips 3 bytes, while offset 16 skips none. Padding that
        // would run past the block counts as a failure.
        const size_t offset = size_t(m_Cursor - m_Begin);
        return Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    // True when count entries of at least minimumSize bytes each can still follow.
    bool CanHold(int64_t count, size_t minimumSize)
    {
        // Dividing the remaining bytes avoids the overflow that count times size could cause. With
        // 100 bytes left and 23 per entry, 4 entries pass and 5 fail. Calling this before a
        // reserve keeps a corrupt count from asking for more entries than the block could contain.
        if (m_Failed || count < 0 || uint64_t(count) > Remaining() / (minimumSize == 0 ? 1 : minimumSize))
        {
            m_Failed = true;
            return false;
        }
        return true;
    }

    size_t Remaining() const { return size_t(m_End - m_Cursor); }
    bool Failed() const { return m_Failed; }
    void Fail() { m_Failed = true; }
    // A failed cursor never counts as being at the end, so this one test also catches earlier
    // failed reads.
    bool AtEnd() const { return !m_Failed && m_Cursor == m_End; }
    // Handed out by reference so that the type tree readers can advance it. They report errors
    // through their own result, not through m_Failed.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Failed;
};

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    // The header fields are big-endian whatever byte order the rest of the file uses. Widening
    // each byte before the shift keeps the top one from being shifted into a sign bit.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

bool UsesNodeTableTrees(int formatVersion)
{
    // Version 11 falls between the two and uses the older tree format, so a plain lower bound
    // would not do.
    return formatVersion == 10 || formatVersion >= 12;
}

int32_t PersistentIDOf(const SerializedType& type)
{
    // A null type and the id -1 are treated as the same thing throughout, which lets entries
    // without a known type be compared like any others.
    return type.m_Type != nullptr ? type.m_Type->GetPersistentTypeID() : -1;
}

void DestroyTypeTree(TypeTree*& tree)
{
    ORRERY_DELETE(tree, kMemTypeTree);
}

TypeTree* CopyTypeTree(const TypeTree& from)
{
    // A deep copy is needed because the file's destructor deletes the tree of each type entry. Two
    // entries sharing one tree would delete it twice.
    TypeTree* tree = ORRERY_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    tree->GetNodes() = from.GetNodes();
    tree->GetStringBuffer() = from.GetStringBuffer();
    return tree;
}

// Shared by all files in the process. While it is null, the mismatch message for scripts uses a
// fixed text instead.
ScriptBehaviourDescriber g_ScriptBehaviourDescriber = nullptr;

void OutOfBoundsReadingError(const Orrery::Type* type, size_t expected, size_t read, Object& object)
{
    // Only reports; the object keeps whatever was read. The script case is tested first because it
    // has its own message, and the null test must come before the factory test, which dereferences
    // the type.
    const int instanceID = object.GetInstanceID();
    if (type != nullptr && type->GetPersistentTypeID() == SerializedFile::kScriptBehaviourClassID)
        ErrorStringObject(Format("A script behaviour (%s) has a different serialization layout when loading. (Read %d "
                                 "bytes but expected %d bytes)\nDid you #ifdef ORRERY_EDITOR a section of your "
                                 "serialized properties in any of your scripts?",
                                 g_ScriptBehaviourDescriber ? g_ScriptBehaviourDescriber(object).c_str()
                                                            : "script unknown or not yet loaded",
                                 int(read), int(expected))
                              .c_str(),
                          instanceID);
    else if (type == nullptr)
        ErrorStringObject(Format("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
                                 int(read), int(expected))
                              .c_str(),
                          instanceID);
    else if (type->GetFactory() != nullptr)
        ErrorStringObject(Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d "
                                 "bytes)",
                                 type->GetName(), int(read), int(expected))
                              .c_str(),
                          instanceID);
    else
        ErrorStringObject(Format("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but "
                                 "expected %d bytes)",
                                 type->GetPersistentTypeID(), int(read), int(expected))
                              .c_str(),
                          instanceID);
}
} // namespace serialized_file_detail

const Orrery::Type* FindTypeOrGetStubForPersistentTypeID(int32_t persistentTypeID)
{
    // The id -1 means no type and gives null. An id the engine does not know gives a stub instead,
    // so its number survives for messages and later comparison.
    if (persistentTypeID == -1)
        return nullptr;
    if (const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(persistentTypeID))
        return type;
    return Orrery::Type::GetDeserializationStubForPersistentTypeID(persistentTypeID);
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    // The tree is emptied first, so a reused one holds nothing from an earlier object. The layout
    // comes from running the object's own transfer code against a transfer that builds nodes, so
    // it reflects this object's actual type.
    tree.Reset();
    const Orrery::Type* type = object.GetType();
    GenerateTypeTreeTransfer transfer(tree, flags, &object,
                                      size_t(type != nullptr && type->GetSize() > 0 ? type->GetSize() : 0));
    object.VirtualRedirectTransfer(transfer);
}

int FindOrCreateSerializedTypeForOrreryType(dynamic_array<SerializedType>& types, const Orrery::Type* type,
                                            bool isStripped, int16_t scriptTypeIndex, int baseIndex)
{
    // Entries are matched on persistent id, stripped flag and script index together. A base index
    // outside the table, such as -1, means there is no base.
    const int32_t persistentID = type != nullptr ? type->GetPersistentTypeID() : -1;
    const bool haveBase = baseIndex >= 0 && size_t(baseIndex) < types.size();
    for (size_t i = 0; i < types.size(); i++)
    {
        const SerializedType& entry = types[i];
        if (serialized_file_detail::PersistentIDOf(entry) != persistentID || entry.m_IsStrippedType != isStripped ||
            entry.m_ScriptTypeIndex != scriptTypeIndex)
            continue;
        // If the base has another persistent id, a match is passed over and a new entry is added.
        // The object's bytes were written in the base's layout, and the matching entry may
        // describe a different one.
        if (!haveBase || serialized_file_detail::PersistentIDOf(types[size_t(baseIndex)]) == persistentID)
            return int(i);
    }
    SerializedType added;
    added.m_Type = type;
    added.m_IsStrippedType = isStripped;
    added.m_CompareAllowed = true;
    added.m_ScriptTypeIndex = scriptTypeIndex;
    // The hash and tree come across from the base because objects moved to the new entry still
    // have their data in the base's layout.
    if (haveBase && types[size_t(baseIndex)].m_OldTypeHash.IsValid())
    {
        const SerializedType& base = types[size_t(baseIndex)];
        added.m_OldTypeHash = base.m_OldTypeHash;
        if (base.m_OldType != nullptr)
            added.m_OldType = serialized_file_detail::CopyTypeTree(*base.m_OldType);
    }
    // Growing the array can relocate it, so references into it must not be used after this call.
    // That is why callers get an index back.
    types.push_back(added);
    return int(types.size()) - 1;
}

// The reference count starts at 1, which belongs to the creator and is given up through Release.
// The target platform stays at -2 for files older than version 8, which do not store one.
SerializedFile::SerializedFile(MemLabelId label)
    : m_Types(label), m_MemLabel(label), m_ObjectMemLabel(label), m_ReadOffset(0), m_ReadEndOffset(0),
      m_IsBigEndian(false), m_Options(0), m_EnableTypeTree(true), m_TargetPlatform(-2), m_ScriptTypes(label),
      m_ReadFile(nullptr), m_RefCount(1), m_FormatVersion(0)
{
}

SerializedFile::~SerializedFile()
{
    // Each entry owns its tree outright, including the trees copied for entries added during
    // loading. The reader and the resource images also belong to the file.
    for (SerializedType& type : m_Types)
        serialized_file_detail::DestroyTypeTree(type.m_OldType);
    if (m_ReadFile != nullptr)
        ORRERY_DELETE(m_ReadFile, m_MemLabel);
    for (ResourceImage*& image : m_ResourceImageGroup.resourceImages)
        ORRERY_DELETE(image, kMemResource);
}

void SerializedFile::Release()
{
    // acq_rel: the releasing thread's reads happen before, and the destroying thread sees them all.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied out first because m_MemLabel is gone once the destructor has run, yet
    // the free still needs it. The object must therefore have been allocated with that same label.
    const MemLabelId label = m_MemLabel;
    this->~SerializedFile();
    free_alloc_internal(this, label);
}

int SerializedFile::InitializeRead(const core::string& path, ResourceImageGroup& resourceImages, size_t cacheSize,
                                   bool readAhead, uint32_t transferInstructionFlags, uint32_t readOffset,
                                   int64_t readableSize)
{
    // Ownership of the new cacher passes to the call below, which stores it before anything can
    // fail. The destructor then frees it even if loading is refused.
    CacheReaderBase* cacher = ORRERY_NEW(FileCacherRead, m_MemLabel)(m_MemLabel, path, cacheSize, readAhead);
    return InitializeReadFromCacher(cacher, resourceImages, transferInstructionFlags, readOffset, readableSize);
}

int SerializedFile::InitializeReadFromCacher(CacheReaderBase* cacher, ResourceImageGroup& resourceImages,
                                             uint32_t transferInstructionFlags, uint32_t readOffset,
                                             int64_t readableSize)
{
    if (m_ReadFile != nullptr)
        ORRERY_DELETE(m_ReadFile, m_MemLabel);
    m_ReadFile = cacher;
    // The images are moved, not shared: the caller's slots are cleared so that only this file
    // deletes them. This happens before any check, so the caller loses them on failure as well.
    for (int i = 0; i < 3; i++)
    {
        ORRERY_DELETE(m_ResourceImageGroup.resourceImages[i], kMemResource);
        m_ResourceImageGroup.resourceImages[i] = resourceImages.resourceImages[i];
        resourceImages.resourceImages[i] = nullptr;
    }
    m_Options = transferInstructionFlags | kSerializedFilePass;
    // Provisional value; ReadHeader replaces it with the byte order stored in the file.
    m_IsBigEndian = (transferInstructionFlags & kSwapEndianess) != 0;
    m_ReadOffset = readOffset;
    if (m_ReadFile == nullptr)
        return kSerializedFileLoadError;
    m_PathName = m_ReadFile->GetPathName();

    // Offsets are kept in 32 bits, so a file of 4294967295 bytes is the largest accepted and one
    // byte more is refused.
    const uint64_t length = uint64_t(m_ReadFile->GetFileLength());
    if (length >= (uint64_t(1) << 32))
    {
        ErrorStringMsg("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over "
                       "%s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing "
                       "asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting "
                       "the maximum texture sizes.",
                       FormatBytes(int64_t(length)).c_str(), (unsigned long long)length, m_PathName.c_str(),
                       FormatBytes(int64_t(0xFFFFFFFFu)).c_str(), 0xFFFFFFFFull);
        return kSerializedFileLoadTooLarge;
    }
    // A part may not reach past the physical file.
    const uint64_t readable = readableSize < 0 ? length : uint64_t(readableSize);
    // A negative size means the whole physical file. The limit is later compared with m_ReadOffset
    // plus the stored size, so it counts from the start of the physical file, not from the read
    // offset.
    if (readable > length)
        return kSerializedFileLoadError;
    m_ReadEndOffset = uint32_t(readable);
    return ReadHeader();
}

int SerializedFile::ReadHeader()
{
    using serialized_file_detail::ReadBigEndian32;
    // The sum is taken in 64 bits so that a large read offset cannot wrap around and pass the
    // test.
    if (m_ReadEndOffset < kHeaderSize || uint64_t(m_ReadOffset) + kHeaderSize > uint64_t(m_ReadEndOffset))
        return kSerializedFileLoadError;

    uint8_t header[kHeaderSize];
    if (!ReadFileCache(*m_ReadFile, header, m_ReadOffset, kHeaderSize))
        return kSerializedFileLoadError;
    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    const uint32_t dataOffset = ReadBigEndian32(header + 12);
    uint8_t endianness = header[16];

    if (metadataSize == 0xFFFFFFFFu || version == 1 || version == 0)
        return kSerializedFileLoadError;
    // Has its own result code so that callers can tell a newer file from a damaged one. It must
    // come before any parsing, since the layout rules below only cover versions up to this one.
    if (version > kCurrentFormatVersion)
        return kSerializedFileLoadVersionTooNew;
    m_FormatVersion = int(version);

    const uint64_t fileEnd = uint64_t(m_ReadOffset) + fileSize;
    uint64_t metadataStart = 0; // relative to the serialized file
    uint32_t metadataBytes = 0;
    uint32_t rangeLimit = 0;
    uint32_t objectDataOffset = 0;
    // Before version 9 the metadata sits at the end and its first byte is the byte order. With a
    // file size of 1000 and metadata size of 200, byte 800 gives the byte order, the metadata is
    // the 199 bytes from 801, and objects must end by 800. Object offsets count from the start of
    // the serialized file.
    if (version < 9)
    {
        if (metadataSize == 0 || metadataSize > fileSize || fileEnd > m_ReadEndOffset)
            return kSerializedFileLoadError;
        const uint32_t blockStart = fileSize - metadataSize;
        if (!ReadFileCache(*m_ReadFile, &endianness, size_t(m_ReadOffset) + blockStart, 1))
            return kSerializedFileLoadError;
        metadataStart = uint64_t(blockStart) + 1;
        metadataBytes = metadataSize - 1;
        rangeLimit = blockStart;
        objectDataOffset = 0;
    }
    else
    {
        // From version 9 the metadata follows the header directly, and object offsets count from
        // the stored data offset, which must itself lie within the file.
        if (fileSize < dataOffset || fileEnd > m_ReadEndOffset || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kSerializedFileLoadError;
        // The metadata lies inside the file, checked before its buffer is allocated.
        if (uint64_t(kHeaderSize) + metadataSize > fileSize)
            return kSerializedFileLoadError;
        metadataStart = kHeaderSize;
        metadataBytes = metadataSize;
        rangeLimit = fileSize;
        objectDataOffset = dataOffset;
    }
    // Only 0 (little-endian) and 1 (big-endian) are accepted.
    if (endianness >= 2)
        return kSerializedFileLoadError;
    m_IsBigEndian = endianness != 0;

    // An old file with a metadata size of 1 leaves no bytes after the byte order. The buffer is
    // then null, and parsing fails at its first fixed-size read.
    uint8_t* metadata =
        metadataBytes != 0 ? static_cast<uint8_t*>(ORRERY_MALLOC(kMemSerialization, metadataBytes)) : nullptr;
    bool ok =
        metadataBytes == 0 || ReadFileCache(*m_ReadFile, metadata, size_t(m_ReadOffset + metadataStart), metadataBytes);
    ok = ok && ReadMetadata(metadata, metadataBytes, objectDataOffset, rangeLimit);
    // Freed on success and failure alike, so nothing that parsing stores may point into this
    // buffer.
    if (metadata != nullptr)
        ORRERY_FREE(kMemSerialization, metadata);
    if (!ok)
        return kSerializedFileLoadError;
    // Has to wait for the whole metadata, because one of the rules looks at script types and
    // external references, which come after the objects.
    PatchRemapDeprecatedClasses();
    return kSerializedFileLoadSuccess;
}

bool SerializedFile::ReadMetadata(const uint8_t* metadata, size_t metadataSize, uint32_t dataOffset,
                                  uint32_t objectRangeLimit)
{
    // The sections carry no offsets of their own: each starts where the previous one stopped. The
    // first failure ends the chain, and tables filled up to then keep their partial contents.
    serialized_file_detail::MetadataCursor in(metadata, metadata + metadataSize, m_IsBigEndian);
    std::vector<int32_t> typeKeys;
    return ReadMetadataHeader(in) && ReadTypeTable(in, typeKeys) &&
           ReadObjectTable(in, typeKeys, dataOffset, objectRangeLimit) && ReadScriptTypes(in) &&
           ReadExternalReferences(in) && ValidateMetadata();
}

// Engine version, target platform and whether type trees follow.
bool SerializedFile::ReadMetadataHeader(serialized_file_detail::MetadataCursor& in)
{
    const int v = m_FormatVersion;

    if (v >= 7)
        in.ReadText(&m_EngineVersion);
    if (v >= 8)
    {
        if (!in.Read(m_TargetPlatform))
            return false;
        if (m_TargetPlatform != kPlayerTargetPlatform)
        {
            ErrorStringMsg("The file can not be loaded because it was created for another build target that is not "
                           "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                           "target platform that it is used by.\nFile's Build target is: %d\n",
                           m_TargetPlatform);
            return false;
        }
    }
    // Files before version 13 have no flag and always contain type trees.
    m_EnableTypeTree = true;
    if (v >= 13)
    {
        uint8_t flag = 0;
        if (!in.Read(flag))
            return false;
        m_EnableTypeTree = flag != 0;
    }
    return true;
}

// The type table; typeKeys gets the raw type ids, the object entries' keys before version 16.
bool SerializedFile::ReadTypeTable(serialized_file_detail::MetadataCursor& in, std::vector<int32_t>& typeKeys)
{
    const int v = m_FormatVersion;
    int32_t typeCount = 0;
    if (!in.Read(typeCount))
        return false;
    // Older files need at least one type because an object whose type id matches no key falls back
    // to entry 0. From version 16 an empty table is allowed, and CanHold rejects a negative count.
    if (v <= 15 && typeCount <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    // Smallest possible entry for this version. Version 17 with trees needs 4 + 1 + 2 + 16 + 8 =
    // 31 bytes, so 310 remaining bytes allow at most 10 types. The script id is not counted
    // because only some entries have one.
    const size_t minimumTypeSize = 4 + (v >= 16 ? 1 : 0) + (v >= 17 ? 2 : 0) + (v >= 13 ? 16 : 0) +
                                   (m_EnableTypeTree ? (serialized_file_detail::UsesNodeTableTrees(v) ? 8 : 15) : 0);
    if (!in.CanHold(typeCount, minimumTypeSize))
        return false;
    typeKeys.reserve(size_t(typeCount));
    m_Types.reserve(size_t(typeCount));
    for (int32_t i = 0; i < typeCount; i++)
    {
        int32_t rawID = 0;
        if (!in.Read(rawID))
            return false;
        // Before version 16 a negative id is only a key that objects refer to. An id of -3 gives
        // an entry without a type, while typeKeys keeps -3 for the lookup in ReadObjectTable.
        const int32_t classID = (v < 16 && rawID < 0) ? -1 : rawID;
        SerializedType type;
        type.m_Type = FindTypeOrGetStubForPersistentTypeID(classID);
        if (v >= 16)
        {
            uint8_t stripped = 0;
            in.Read(stripped);
            type.m_IsStrippedType = stripped != 0;
        }
        if (v >= 17)
            in.Read(type.m_ScriptTypeIndex);
        if (v >= 13)
        {
            // Only these entries store a script id. Reading it for others, or leaving it out here,
            // would shift the hash and everything after it.
            if (classID == -1 || classID == kScriptBehaviourClassID)
                in.ReadWords(type.m_ScriptID.GetBytes());
            in.ReadWords(type.m_OldTypeHash.GetBytes());
        }
        // One test covers all the reads above and comes before the tree is allocated, so there is
        // nothing to clean up.
        if (in.Failed())
            return false;
        if (m_EnableTypeTree)
        {
            TypeTree* tree = ORRERY_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            const bool read = serialized_file_detail::UsesNodeTableTrees(v)
                                  ? tree->BlobRead(in.Cursor(), in.End(), v, m_IsBigEndian)
                                  : ReadTypeTree(*tree, in.Cursor(), in.End(), v, m_IsBigEndian);
            if (!read)
            {
                // The tree is not in m_Types yet, so the destructor would not find it and it must
                // be deleted here.
                serialized_file_detail::DestroyTypeTree(tree);
                return false;
            }
            type.m_OldType = tree;
        }
        // From here the table owns the tree. Both lists grow together, so index i in typeKeys
        // always names the entry that was read with that id.
        m_Types.push_back(type);
        typeKeys.push_back(rawID);
    }
    // These versions store four more bytes here that are not used. If they are missing, the cursor
    // fails and the object count read next reports it.
    if (v >= 7 && v <= 13)
        in.Skip(4);
    return true;
}

// The object table: path ids ascending, ranges inside the file, types resolved.
bool SerializedFile::ReadObjectTable(serialized_file_detail::MetadataCursor& in, const std::vector<int32_t>& typeKeys,
                                     uint32_t dataOffset, uint32_t objectRangeLimit)
{
    const int v = m_FormatVersion;
    int32_t objectCount = 0;
    if (!in.Read(objectCount))
        return false;
    // Version 15 gives 8 + 12 + 2 + 2 + 1 = 25 bytes and version 17 gives 8 + 12 = 20. Alignment
    // padding is left out, since this is only a lower bound.
    const size_t minimumObjectSize = (v >= 14 ? 8 : 4) + 12 + (v < 16 ? 2 : 0) + (v < 11 ? 2 : 0) +
                                     (v >= 11 && v <= 16 ? 2 : 0) + (v == 15 || v == 16 ? 1 : 0);
    if (!in.CanHold(objectCount, minimumObjectSize))
        return false;
    m_Object.reserve(size_t(objectCount));
    // Runs parallel to m_Types and must be resized whenever an entry is added there.
    std::vector<uint8_t> typeSeen(m_Types.size(), 0);
    for (int32_t i = 0; i < objectCount; i++)
    {
        int64_t pathID = 0;
        if (v >= 14)
        {
            // Entries are packed, so padding may come before the 64-bit id. After a 25-byte
            // version 15 entry that started aligned, 3 bytes are skipped.
            in.Align4();
            in.Read(pathID);
        }
        else
        {
            int32_t shortID = 0;
            in.Read(shortID);
            pathID = shortID;
        }
        ObjectInfo info{0, 0, 0};
        uint32_t typeField = 0;
        int16_t objectClassID = -1;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        in.Read(info.byteStart);
        in.Read(info.byteSize);
        in.Read(typeField);
        if (v < 16)
            in.Read(objectClassID);
        if (v < 11)
            in.Skip(2);
        if (v >= 11 && v <= 16)
            in.Read(scriptTypeIndex);
        if (v == 15 || v == 16)
            in.Read(stripped);
        if (in.Failed())
            return false;

        // Path ids ascend strictly, or binary-search lookups would miss objects.
        if (!m_Object.empty() && pathID <= m_Object.get_container().back().first)
            return false;

        // Record range, data offset added.
        const uint64_t start = uint64_t(info.byteStart) + dataOffset;
        // Computed in 64 bits: a start of 0xFFFFFFF0 with a size of 0x20 gives 0x100000010 and is
        // refused instead of wrapping to 0x10.
        if (start + info.byteSize > 0xFFFFFFFFull || start + info.byteSize > objectRangeLimit)
            return false;
        // From now on the offset is relative to the start of the serialized file; m_ReadOffset is
        // still to be added when reading.
        info.byteStart = uint32_t(start);

        if (v >= 16)
        {
            // From version 16 the field is a direct index into the type table, so it only needs a
            // range check.
            if (typeField >= m_Types.size())
                return false;
            info.typeID = typeField;
        }
        else
        {
            // Before version 16 the field is a raw type id, and the first entry with that key is
            // used. Index 0 is valid as a starting value because ReadTypeTable refused an empty
            // table for these versions.
            uint32_t index = 0;
            for (size_t t = 0; t < typeKeys.size(); t++)
                if (typeKeys[t] == int32_t(typeField))
                {
                    index = uint32_t(t);
                    break;
                }
            SerializedType& entry = m_Types[index];
            // An entry without a type takes its class from the first object that uses it. With
            // comparison turned off its state never becomes equal, so ReadObject uses the tolerant
            // reader whenever the entry has a tree.
            if (entry.m_Type == nullptr || entry.m_Type->GetPersistentTypeID() == -1)
            {
                entry.m_CompareAllowed = false;
                entry.m_Type = FindTypeOrGetStubForPersistentTypeID(objectClassID);
            }
            // The object's own class id decides when it disagrees with the entry. The object moves
            // to an entry for its class that starts from the old entry's hash and tree. The call
            // may relocate m_Types, so the entry reference is dead afterwards.
            if (serialized_file_detail::PersistentIDOf(entry) != objectClassID)
            {
                const int created = FindOrCreateSerializedTypeForOrreryType(
                    m_Types, FindTypeOrGetStubForPersistentTypeID(objectClassID), entry.m_IsStrippedType,
                    entry.m_ScriptTypeIndex, int(index));
                m_Types[size_t(created)].m_CompareAllowed = false;
                index = uint32_t(created);
            }
            info.typeID = index;
        }

        if (v <= 16)
        {
            // Before version 11 neither the object entry nor a script table names the script. The
            // reference is dug out of the object's own data, using the type tree to find it, and
            // the script table is built up along the way.
            if (v < 11 && serialized_file_detail::PersistentIDOf(m_Types[info.typeID]) == kScriptBehaviourClassID)
            {
                const SerializedType& entry = m_Types[info.typeID];
                LocalSerializedObjectIdentifier script;
                if (entry.m_OldType == nullptr ||
                    !ExtractScriptTypeReference(entry.m_OldType->Root(), size_t(m_ReadOffset) + info.byteStart,
                                                *m_ReadFile, m_IsBigEndian, script))
                {
                    ErrorString("Script extraction failure");
                    return false;
                }
                scriptTypeIndex = -1;
                // Each distinct script is added once, so at most one row can match.
                for (size_t s = 0; s < m_ScriptTypes.size(); s++)
                    if (m_ScriptTypes[s].localSerializedFileIndex == script.localSerializedFileIndex &&
                        m_ScriptTypes[s].localIdentifierInFile == script.localIdentifierInFile)
                        scriptTypeIndex = int16_t(s);
                if (scriptTypeIndex < 0)
                {
                    // Script indexes are signed 16-bit values. The table stops at 32767 rows,
                    // which makes 32766 the highest index.
                    if (m_ScriptTypes.size() >= 0x7FFF)
                        return false;
                    m_ScriptTypes.push_back(script);
                    scriptTypeIndex = int16_t(m_ScriptTypes.size() - 1);
                }
            }
            if (typeSeen.size() < m_Types.size())
                typeSeen.resize(m_Types.size(), 0);
            SerializedType& entry = m_Types[info.typeID];
            // The first object to use an entry sets its stripped flag and script index. Later
            // objects must agree on the flag, but a different script moves them to another entry.
            // With script indexes 4, 4 and 7, the first two objects share the entry and the third
            // gets a new one, which a fourth object with 7 would find again.
            if (!typeSeen[info.typeID])
            {
                typeSeen[info.typeID] = 1;
                entry.m_IsStrippedType = stripped != 0;
                entry.m_ScriptTypeIndex = scriptTypeIndex;
            }
            else if (entry.m_IsStrippedType != (stripped != 0))
            {
                ErrorStringMsg("Invalid serialized file. File: \"%s\"", m_PathName.c_str());
                return false;
            }
            else if (entry.m_ScriptTypeIndex != scriptTypeIndex)
            {
                const int created = FindOrCreateSerializedTypeForOrreryType(
                    m_Types, entry.m_Type, entry.m_IsStrippedType, scriptTypeIndex, int(info.typeID));
                info.typeID = uint32_t(created);
                if (typeSeen.size() < m_Types.size())
                    typeSeen.resize(m_Types.size(), 0);
                // Marked as seen so that a later object cannot overwrite the script index this
                // entry was created with.
                typeSeen[info.typeID] = 1;
            }
        }
        // Appending without sorting is valid only because the ascending check above has already
        // passed. Lookups and GetHighestID depend on that order.
        m_Object.push_unsorted(std::make_pair(pathID, info));
    }
    return true;
}

// The script types, from version 11.
bool SerializedFile::ReadScriptTypes(serialized_file_detail::MetadataCursor& in)
{
    const int v = m_FormatVersion;
    // For older versions the table already holds the scripts that ReadObjectTable collected, and
    // nothing is stored here.
    if (v >= 11)
    {
        int32_t scriptCount = 0;
        if (!in.Read(scriptCount) || !in.CanHold(scriptCount, v >= 14 ? 12 : 8))
            return false;
        m_ScriptTypes.reserve(size_t(scriptCount));
        for (int32_t i = 0; i < scriptCount; i++)
        {
            LocalSerializedObjectIdentifier script;
            in.Read(script.localSerializedFileIndex);
            if (v >= 14)
            {
                in.Align4();
                in.Read(script.localIdentifierInFile);
            }
            else
            {
                int32_t shortID = 0;
                in.Read(shortID);
                script.localIdentifierInFile = shortID;
            }
            if (in.Failed())
                return false;
            m_ScriptTypes.push_back(script);
        }
    }
    return true;
}

// The external references, then the user information that ends the metadata.
bool SerializedFile::ReadExternalReferences(serialized_file_detail::MetadataCursor& in)
{
    const int v = m_FormatVersion;
    int32_t externalCount = 0;
    // The minimum of 22 is four words (16), the type (4) and one terminator for each of two texts.
    // Version 5 lacks the first text, and older files hold just the path.
    if (!in.Read(externalCount) || !in.CanHold(externalCount, v >= 6 ? 22 : (v >= 5 ? 21 : 1)))
        return false;
    m_Externals.reserve(size_t(externalCount));
    for (int32_t i = 0; i < externalCount; i++)
    {
        FileIdentifier external;
        // This text is read only to step over it.
        if (v >= 6)
            in.ReadText(nullptr);
        if (v >= 5)
        {
            in.ReadWords(external.guid.data);
            in.Read(external.type);
        }
        in.ReadText(&external.pathName);
        if (in.Failed())
            return false;
        m_Externals.push_back(external);
    }
    if (v >= 5)
        in.ReadText(nullptr);
    // Any leftover byte means some section was read with the wrong layout, so the whole file is
    // refused. This also catches a cursor that failed in an earlier unchecked read.
    if (!in.AtEnd())
        return false;
    return true;
}

// Script type indices name rows of the table; a file without type trees must come from this engine build.
bool SerializedFile::ValidateMetadata()
{
    // Can only run at the end, because the script table is stored after the types and objects that
    // refer to it. An index of -1 means no script.
    for (const SerializedType& type : m_Types)
        if (type.m_ScriptTypeIndex < -1 ||
            (type.m_ScriptTypeIndex >= 0 && size_t(type.m_ScriptTypeIndex) >= m_ScriptTypes.size()))
            return false;

    // Without trees the stored layout cannot be compared with the current one, so only a matching
    // build may read the objects. Files without objects and the builtin resources file are exempt.
    if (!m_Object.empty() && !m_EnableTypeTree && (m_Options & kIsBuiltinResourcesFile) == 0)
    {
        const char* expected = GetOrreryBuildFullVersion();
        // When the version text contains a newline, only the part after it counts and must be
        // exactly 2. The build text in front of it is then not compared.
        const char* newline = strchr(m_EngineVersion.c_str(), '\n');
        const bool matches =
            newline == nullptr ? strcmp(m_EngineVersion.c_str(), expected) == 0 : strcmp(newline + 1, "2") == 0;
        if (!matches)
        {
            ErrorString(
                (Format("Invalid serialized file version. File: \"%s\". Expected version: ", m_PathName.c_str()) +
                 expected + Format(". Actual version: %s.", m_EngineVersion.c_str()))
                    .c_str());
            return false;
        }
    }
    return true;
}

void SerializedFile::PatchRemapDeprecatedClasses()
{
    for (auto& object : m_Object.get_container())
    {
        ObjectInfo& info = object.second;
        // This refers into m_Types, which the lookup at the end of the loop may grow, so it must
        // not be used after that call.
        SerializedType& entry = m_Types[info.typeID];
        int32_t classID = serialized_file_detail::PersistentIDOf(entry);
        int32_t remapped = classID;
        if (classID == kScriptBehaviourClassID && entry.m_ScriptTypeIndex >= 0 &&
            size_t(entry.m_ScriptTypeIndex) < m_ScriptTypes.size())
        {
            const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(entry.m_ScriptTypeIndex)];
            const int32_t fileIndex = script.localSerializedFileIndex;
            // File indexes in script references start at 1, so index 1 means m_Externals[0]. Index
            // 0 names no external entry and is left out.
            if (fileIndex >= 1 && size_t(fileIndex) <= m_Externals.size())
            {
                const FileIdentifier& external = m_Externals[size_t(fileIndex) - 1];
                const bool defaultResources =
                    external.pathName == "library/orrery default resources" || external.guid == OrreryGUID(0, 0, 14, 0);
                // A script behaviour whose script is object 12000 of the default resources becomes
                // class 218. The rules after this one go by the class id alone.
                if (defaultResources && script.localIdentifierInFile == 12000)
                    remapped = 218;
            }
        }
        else if (classID < -1)
            remapped = -1;
        else if (classID == 241)
            remapped = 240;
        else if (classID == 243)
            remapped = 273;
        else if (classID == 245)
            remapped = 272;
        else if (classID == 1011 || classID == 1012)
            remapped = 319;
        else if (classID == 1046 || classID == 1052 || classID == 1053 || classID == 1054)
            remapped = 1055;
        if (remapped == classID)
            continue;
        const bool stripped = entry.m_IsStrippedType;
        // The changed object gets an entry with the new class and no script index. The old entry
        // is passed as base so its hash and tree can follow, since the stored bytes keep their old
        // layout.
        info.typeID = uint32_t(FindOrCreateSerializedTypeForOrreryType(
            m_Types, FindTypeOrGetStubForPersistentTypeID(remapped), stripped, -1, int(info.typeID)));
    }
}

void SerializedFile::ReadObject(int64_t fileID, ObjectCreationMode mode, bool isPersistent, TypeTree** oldTypeTree,
                                bool* didTypeTreeChange, Object& object)
{
    // Both outputs are cleared before the lookup, so for an unknown id the caller sees no change
    // and no tree. The object itself is not touched in that case.
    if (didTypeTreeChange != nullptr)
        *didTypeTreeChange = false;
    if (oldTypeTree != nullptr)
        *oldTypeTree = nullptr;
    ObjectMap::const_iterator found = m_Object.find(fileID);
    if (found == m_Object.end() || m_ReadFile == nullptr)
        return;
    const ObjectInfo& info = found->second;
    SerializedType& type = m_Types[info.typeID];

    // The comparison runs once per type entry, using the first object read as the sample, and the
    // result is kept for all later objects of that entry.
    if (m_EnableTypeTree && type.m_OldType != nullptr && type.m_CompareAllowed &&
        type.m_EqualState == SerializedType::kNotCompared)
    {
        TypeTree generated(kMemTypeTree);
        // Generated with the file's own options so that both trees describe the same kind of
        // serialization. The tree is local and disappears after the comparison.
        GenerateTypeTree(object, generated, m_Options | kGenerateTreeForComparison);
        type.m_EqualState = IsStreamedBinaryCompatible(type.m_OldType->Root(), generated.Root())
                                ? SerializedType::kEqual
                                : SerializedType::kDifferent;
    }

    uint32_t flags = m_Options | kReadWriteFromSerializedFile;
    if (m_IsBigEndian)
        flags |= kSwapEndianess;
    if (mode == kCreateObjectFromNonMainThread)
        flags |= kThreadedSerialization;

    object.SetIsPersistent(isPersistent);
    const size_t start = size_t(m_ReadOffset) + info.byteStart;

    // An entry that was never compared also comes this way, because its state is not equal. An
    // entry without a tree has nothing to guide the tolerant reader and takes the exact path.
    if (type.m_OldType != nullptr && type.m_EqualState != SerializedType::kEqual)
    {
        SafeBinaryRead tolerant;
        CachedReader& reader = tolerant.Init(type.m_OldType->Root(), int64_t(start), int64_t(info.byteSize), flags,
                                             object.GetMemoryLabel());
        // The reader must be placed on the record and given the resource images before the
        // transfer starts to pull data from it.
        reader.InitRead(*m_ReadFile, start, info.byteSize);
        reader.InitResourceImages(m_ResourceImageGroup);
        // Puts the object back to defaults first, so a field the transfer leaves alone does not
        // keep an earlier value.
        object.Reset();
        object.VirtualRedirectTransfer(tolerant);
        const size_t end = reader.End();
        // Only reading too far is an error here. For a 40-byte record, ending after 36 bytes is
        // accepted because stored fields may have no counterpart any more, while 44 is reported.
        if (end - start > info.byteSize)
            serialized_file_detail::OutOfBoundsReadingError(type.m_Type, info.byteSize, end - start, object);
        if (didTypeTreeChange != nullptr)
            *didTypeTreeChange = true;
    }
    else
    {
        // Big-endian records are read with swapping rather than left at their defaults.
        StreamedBinaryRead read(flags);
        CachedReader& reader = read.GetCachedReader();
        reader.InitRead(*m_ReadFile, start, info.byteSize);
        reader.InitResourceImages(m_ResourceImageGroup);
        object.VirtualRedirectTransfer(read);
        const size_t end = reader.End();
        // With identical layouts the reader must end exactly at the record's end, so reading too
        // little is reported as well.
        if (end - start != info.byteSize)
            serialized_file_detail::OutOfBoundsReadingError(type.m_Type, info.byteSize, end - start, object);
    }

    // The tree is lent, not given: it still belongs to the type entry and must not be deleted or
    // outlive this file.
    if (oldTypeTree != nullptr)
        *oldTypeTree = type.m_OldType;
    // 0x3F sets the six lowest hide flag bits on each object from the builtin resources file.
    if (m_Options & kIsBuiltinResourcesFile)
        object.SetHideFlags(Object::HideFlags(0x3F));
}

bool SerializedFile::GetProduceData(int64_t fileID, const Orrery::Type*& type,
                                    LocalSerializedObjectIdentifier& scriptReference, MemLabelId& label) const
{
    ObjectMap::const_iterator found = m_Object.find(fileID);
    // For an unknown id the output arguments keep whatever the caller had in them.
    if (found == m_Object.end())
        return false;
    const SerializedType& entry = m_Types[found->second.typeID];
    type = entry.m_Type;
    // Index -1 with identifier 0 is the answer for an object without a script, so callers never
    // see a stale reference.
    scriptReference.localSerializedFileIndex = -1;
    scriptReference.localIdentifierInFile = 0;
    if (entry.m_ScriptTypeIndex >= 0 && size_t(entry.m_ScriptTypeIndex) < m_ScriptTypes.size())
        scriptReference = m_ScriptTypes[size_t(entry.m_ScriptTypeIndex)];
    label = m_ObjectMemLabel;
    return true;
}

bool SerializedFile::IsAvailable(int64_t fileID) const
{
    return m_Object.find(fileID) != m_Object.end();
}

const Orrery::Type* SerializedFile::GetTypeIfExists(int64_t fileID) const
{
    ObjectMap::const_iterator found = m_Object.find(fileID);
    // Null can mean an unknown id or an object whose type is not known. IsAvailable tells the two
    // apart.
    return found != m_Object.end() ? m_Types[found->second.typeID].m_Type : nullptr;
}

void SerializedFile::GetAllFileIDs(dynamic_array<int64_t>& objects) const
{
    for (const auto& object : m_Object)
    {
        const Orrery::Type* type = m_Types[object.second.typeID].m_Type;
        // Objects whose type is missing or has no factory are left out, so this list can be
        // shorter than the object table. Results are appended in ascending order to what the array
        // already holds.
        if (type != nullptr && type->GetFactory() != nullptr)
            objects.push_back(object.first);
    }
}

int64_t SerializedFile::GetHighestID() const
{
    // The table is sorted, so the last entry has the highest id. An empty file gives 0.
    return m_Object.empty() ? 0 : m_Object.get_container().back().first;
}

void SerializedFile::AddExternalRef(const FileIdentifier& identifier)
{
    // Added at the end so that indexes already in use stay valid. Counted from 1, the new
    // reference's file index equals the size of the list after this call.
    m_Externals.push_back(identifier);
}

void SetScriptBehaviourDescriber(ScriptBehaviourDescriber describer)
{
    // Replaces any earlier describer for all files. Passing null brings back the fixed text in the
    // mismatch message.
    serialized_file_detail::g_ScriptBehaviourDescriber = describer;
}

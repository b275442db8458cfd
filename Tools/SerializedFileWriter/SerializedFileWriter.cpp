/*
 * Collects objects and ready-made records under local ids and lays them out as one serialized file
 * in any supported format version. Writing runs in stages: Build sorts the entries, turns each
 * into bytes and gathers the type entries; WriteMetadata describes them with placeholder data
 * positions; WriteToMemory places the data, patches the positions and joins the parts in the
 * version's order. While records are produced, a temporary persistence object translates
 * references into file index and local id, so every object and mapping has to be registered before
 * writing. WriteToFile only saves the finished memory image.
 */
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheWriterBase.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/OrreryVersion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace serialized_file_writer_detail
{
// A growable in-memory sink in fixed blocks, so CachedWriter can hand out block pointers.
class VectorCacheWriter : public CacheWriterBase
{
public:
    enum
    {
        kBlockSize = 4096
    };
    ~VectorCacheWriter() override
    {
        for (uint8_t* block : m_Blocks)
            delete[] block;
    }
    // Blocks are handed out whole, so the real length is known only from this call; until then it
    // is 0 and CopyTo would produce nothing.
    bool CompleteWriting(size_t size) override
    {
        m_Length = size;
        return true;
    }
    // Creates every block up to the requested one. Each block is its own allocation, so growing
    // the vector moves only the pointers and ranges handed out earlier stay valid.
    bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
    {
        if (block < 0)
            return false;
        while (m_Blocks.size() <= size_t(block))
        {
            uint8_t* bytes = new uint8_t[kBlockSize];
            // Bytes that are never written, such as a skipped block, come out as zeros instead of
            // leftover memory.
            memset(bytes, 0, kBlockSize);
            m_Blocks.push_back(bytes);
        }
        *start = m_Blocks[size_t(block)];
        *end = *start + kBlockSize;
        return true;
    }
    // Blocks stay in memory until the destructor, so there is nothing to flush or release.
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("SerializedFileWriter record"); }
    size_t GetFileLength() const override { return m_Length; }

    void CopyTo(std::vector<uint8_t>& out) const
    {
        out.resize(m_Length);
        for (size_t offset = 0; offset < m_Length; offset += kBlockSize)
        {
            // The last block is usually partial: a length of 5000 copies 4096 bytes and then 904.
            const size_t count = std::min<size_t>(kBlockSize, m_Length - offset);
            memcpy(out.data() + offset, m_Blocks[offset / kBlockSize], count);
        }
    }

private:
    // Owned; freed in the destructor.
    std::vector<uint8_t*> m_Blocks;
    size_t m_Length = 0;
};

// Appends values in the file's byte order.
class ByteSink
{
public:
    ByteSink(std::vector<uint8_t>& bytes, bool bigEndian) : m_Bytes(bytes), m_BigEndian(bigEndian) {}

    // The field width in the file is the size of T, so the casts at the call sites are part of the
    // format. For uint16_t 0x0102 a big-endian file gets 01 02 and a little-endian one 02 01.
    template <class T> void Put(T value)
    {
        static_assert(std::is_integral_v<T>, "integers only");
        uint8_t raw[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); i++)
        {
            const size_t shift = 8 * (m_BigEndian ? sizeof(T) - 1 - i : i);
            raw[i] = uint8_t(uint64_t(value) >> shift);
        }
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
    }
    // The terminating zero is written too; it is what marks the end of the string in the file.
    void PutText(const char* text) { m_Bytes.insert(m_Bytes.end(), text, text + strlen(text) + 1); }
    void PutBytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    void PutWords(const uint32_t words[4])
    {
        for (int i = 0; i < 4; i++)
            Put(words[i]);
    }
    // Pads with zeros to a multiple of 4 counted from origin.
    void Align4(size_t origin)
    {
        // With origin 10 and size 15, five bytes have been written since the origin, so three
        // zeros follow.
        while ((m_Bytes.size() - origin) % 4 != 0)
            m_Bytes.push_back(0);
    }
    size_t Size() const { return m_Bytes.size(); }

private:
    // The caller's vector, which must outlive the sink; new bytes go after whatever it already
    // holds.
    std::vector<uint8_t>& m_Bytes;
    bool m_BigEndian;
};

// Copies the hash in host order; PutWords then applies the file's byte order to each word
// separately.
void Hash128Words(const Hash128& hash, uint32_t words[4])
{
    memcpy(words, hash.GetBytes(), 16);
}

// Flat form: both counts, the nodes in order, then the shared string buffer that the nodes' string
// offsets refer to. Field widths come straight from the members of TypeTreeNode, so changing a
// member's type there changes the file.
void WriteTreeNodeTable(ByteSink& sink, const TypeTree& tree)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    sink.Put(uint32_t(nodes.size()));
    sink.Put(uint32_t(strings.size()));
    for (const TypeTreeNode& node : nodes)
    {
        sink.Put(node.m_Version);
        sink.Put(node.m_Level);
        sink.Put(node.m_TypeFlags);
        sink.Put(node.m_TypeStrOffset);
        sink.Put(node.m_NameStrOffset);
        sink.Put(node.m_ByteSize);
        sink.Put(node.m_Index);
        sink.Put(node.m_MetaFlag);
    }
    if (!strings.empty())
        sink.PutBytes(strings.data(), strings.size());
}

// Nested form: a node with its names inline, its child count, then each child in the same way,
// depth first. Version 2 has one extra zero field, and version 3 leaves out the index and the meta
// flag.
void WriteTreeRecursive(ByteSink& sink, const TypeTreeIterator& it, int formatVersion)
{
    const TypeTreeNode* node = it.GetNode();
    sink.PutText(it.Type().c_str());
    sink.PutText(it.Name().c_str());
    sink.Put(node->m_ByteSize);
    if (formatVersion == 2)
        sink.Put(int32_t(0));
    if (formatVersion != 3)
        sink.Put(node->m_Index);
    sink.Put(int32_t(node->m_TypeFlags));
    sink.Put(int32_t(node->m_Version));
    if (formatVersion != 3)
        sink.Put(node->m_MetaFlag);
    int32_t childCount = 0;
    // The count is stored ahead of the children, so they are walked once to count and once to
    // write.
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        childCount++;
    sink.Put(childCount);
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        WriteTreeRecursive(sink, child, formatVersion);
}

// A raw record without a tree still gets a valid one-node tree: "Base" of its class's name.
void NameRootOnly(TypeTree& tree, int32_t classID)
{
    const Orrery::Type* known = Orrery::Type::FindTypeByPersistentTypeID(classID);
    // A class id unknown to this build still gets a usable type name.
    tree.AssignTypeString(tree.Root(), known != nullptr ? known->GetName() : "Object");
    tree.AssignNameString(tree.Root(), "Base");
}

// Needed for version 3, whose trees have no room for the meta flag and so cannot tell a reader
// about alignment padding.
bool TreeAligns(const TypeTree& tree)
{
    for (const TypeTreeNode& node : tree.GetNodes())
        if (node.m_MetaFlag & kTypeTreeAlignBytesFlag)
            return true;
    return false;
}

// Version 11 falls between the two ranges and uses the nested form, so this cannot be reduced to a
// single comparison.
bool UsesNodeTable(int formatVersion)
{
    return formatVersion == 10 || formatVersion >= 12;
}

void WriteTree(ByteSink& sink, const TypeTree& tree, int formatVersion)
{
    if (UsesNodeTable(formatVersion))
        WriteTreeNodeTable(sink, tree);
    else
        WriteTreeRecursive(sink, tree.Root(), formatVersion);
}

// The nodes hold offsets into the string buffer, so the two arrays are only meaningful when copied
// together.
void CopyTree(const TypeTree& from, TypeTree& to)
{
    to.GetNodes() = from.GetNodes();
    to.GetStringBuffer() = from.GetStringBuffer();
}
} // namespace serialized_file_writer_detail

// Appends to the output without clearing it.
void WriteTypeTreeForFormat(const TypeTree& tree, int formatVersion, bool bigEndian, std::vector<uint8_t>& out)
{
    serialized_file_writer_detail::ByteSink sink(out, bigEndian);
    serialized_file_writer_detail::WriteTree(sink, tree, formatVersion);
}

// Answers reference lookups from the writer's id table while records are written,
// and forwards everything else to the persistence it replaced.
class SerializedFileWriterPersistence : public IObjectPersistence
{
public:
    SerializedFileWriterPersistence(const SerializedFileWriter& writer)
        : m_Writer(writer), m_Previous(GetObjectPersistence())
    {
        // The previous persistence was saved by the initialiser list, before this replaces it.
        SetObjectPersistence(this);
    }
    // Restoring in the destructor covers the early returns of Build as well.
    ~SerializedFileWriterPersistence() override { SetObjectPersistence(m_Previous); }

    bool IsObjectAvailable(int instanceID) override
    {
        return m_Previous != nullptr && m_Previous->IsObjectAvailable(instanceID);
    }
    Object* ReadObject(int instanceID, int awakeMode) override
    {
        return m_Previous != nullptr ? m_Previous->ReadObject(instanceID, awakeMode) : nullptr;
    }
    void MakeObjectUnpersistent(int instanceID, int mode) override
    {
        if (m_Previous != nullptr)
            m_Previous->MakeObjectUnpersistent(instanceID, mode);
    }
    Object* PreallocateObjectThreaded(int instanceID) override
    {
        return m_Previous != nullptr ? m_Previous->PreallocateObjectThreaded(instanceID) : nullptr;
    }
    Object* GetPartiallyLoadedObject(int instanceID) override
    {
        return m_Previous != nullptr ? m_Previous->GetPartiallyLoadedObject(instanceID) : nullptr;
    }
    // The writer's own objects are searched first and get file index 0, meaning this file; then
    // come the mapped external objects. A null reference or an id found in neither list keeps the
    // default identifier, and no error is raised.
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                     LocalSerializedObjectIdentifier& identifier) override
    {
        identifier = LocalSerializedObjectIdentifier();
        if (instanceID == 0)
            return;
        for (const SerializedFileWriter::ObjectEntry& entry : m_Writer.m_Objects)
        {
            // Raw records have no live object and therefore no instance id, so a reference cannot
            // resolve to them here.
            if (entry.object != nullptr && entry.object->GetInstanceID() == instanceID)
            {
                identifier.localSerializedFileIndex = 0;
                identifier.localIdentifierInFile = entry.localID;
                return;
            }
        }
        for (const SerializedFileWriter::MappedObject& mapped : m_Writer.m_MappedObjects)
        {
            if (mapped.instanceID == instanceID)
            {
                identifier.localSerializedFileIndex = mapped.fileIndex;
                identifier.localIdentifierInFile = mapped.localID;
                return;
            }
        }
    }
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override
    {
        return m_Previous != nullptr ? m_Previous->LocalSerializedObjectIdentifierToInstanceID(identifier) : 0;
    }

private:
    const SerializedFileWriter& m_Writer;
    IObjectPersistence* m_Previous;
};

// The result of Build, which WriteMetadata and WriteToMemory read. It owns the type trees through
// plain pointers, so it is passed by reference; a copy would delete them twice.
struct SerializedFileWriter::Built
{
    struct TypeEntry
    {
        // Written directly from version 16 on; earlier versions write the key instead.
        int32_t classID;
        int32_t key; // type id key for versions before 16
        int scriptTypeIndex;
        Hash128 scriptID;
        TypeTree* tree; // owned
    };
    struct ObjectRecord
    {
        int64_t localID;
        // Index into types, filled in once the matching entry has been found or added.
        uint32_t typeIndex;
        std::vector<uint8_t> bytes;
    };
    std::vector<TypeEntry> types;
    std::vector<ObjectRecord> objects;

    ~Built()
    {
        for (TypeEntry& type : types)
            ORRERY_DELETE(type.tree, kMemTypeTree);
    }
};

SerializedFileWriter::SerializedFileWriter()
    : m_FormatVersion(kLatestFormatVersion), m_BigEndian(false), m_EnableTypeTrees(true),
      m_TargetPlatform(kPlayerTargetPlatform), m_EngineVersion(GetOrreryBuildFullVersion()), m_ExtraTransferFlags(0),
      m_LastMetadataOffset(0), m_LastMetadataSize(0), m_LastDataOffset(0)
{
}

SerializedFileWriter::~SerializedFileWriter()
{
    // Copies made by AddRawObject; entries for live objects hold null here.
    for (ObjectEntry& entry : m_Objects)
        ORRERY_DELETE(entry.rawTree, kMemTypeTree);
}

// A version outside the supported range is reported and the previous setting stays in force.
void SerializedFileWriter::SetFormatVersion(int version)
{
    if (version < kOldestFormatVersion || version > kLatestFormatVersion)
    {
        ErrorStringMsg("SerializedFileWriter: format version %d is not between %d and %d", version,
                       int(kOldestFormatVersion), int(kLatestFormatVersion));
        return;
    }
    m_FormatVersion = version;
}

// The result counts from 1, because file index 0 stands for the file being written: the first
// external gets 1. Use it as the file index for MapExternalObject and AddScriptType.
int SerializedFileWriter::AddExternal(const char* pathName, const OrreryGUID& guid, int32_t type)
{
    m_Externals.push_back(ExternalEntry{core::string(pathName), guid, type});
    return int(m_Externals.size());
}

// Lets references to an object stored in another file be written. The file index is stored as
// given, without a check against the externals.
void SerializedFileWriter::MapExternalObject(int instanceID, int fileIndex, int64_t localID)
{
    m_MappedObjects.push_back(MappedObject{instanceID, fileIndex, localID});
}

// Unlike AddExternal, this returns an index counting from 0, which is what the scriptTypeIndex
// arguments expect.
int SerializedFileWriter::AddScriptType(int fileIndex, int64_t localID)
{
    m_ScriptTypes.push_back(ScriptTypeEntry{fileIndex, localID});
    return int(m_ScriptTypes.size()) - 1;
}

// The pointer is good only until the next object is added or Build sorts the list.
SerializedFileWriter::ObjectEntry* SerializedFileWriter::FindEntry(int64_t localID)
{
    for (ObjectEntry& entry : m_Objects)
        if (entry.localID == localID)
            return &entry;
    return nullptr;
}

// Keeps a pointer to the object and reads its fields only at write time, so the object must stay
// alive until then and later changes to it are written. Local ids must be unique within the file.
bool SerializedFileWriter::AddObject(int64_t localID, Object& object, int scriptTypeIndex)
{
    if (FindEntry(localID) != nullptr)
    {
        ErrorStringMsg("SerializedFileWriter: local id %lld is already taken", (long long)localID);
        return false;
    }
    const Orrery::Type* type = object.GetType();
    if (type == nullptr || type->GetPersistentTypeID() < 0)
    {
        ErrorStringMsg("SerializedFileWriter: object %d has no persistent type id", object.GetInstanceID());
        return false;
    }
    m_Objects.push_back(
        ObjectEntry{localID, type->GetPersistentTypeID(), &object, {}, nullptr, scriptTypeIndex, {}, {}});
    return true;
}

// The callback runs on the same stream after the object's own fields, so what it writes becomes
// the tail of that record. It does not run during tree generation; a tree edit has to describe
// such extra fields.
bool SerializedFileWriter::AddObject(int64_t localID, Object& object, std::function<void(StreamedBinaryWrite&)> after)
{
    if (!AddObject(localID, object))
        return false;
    m_Objects.back().after = std::move(after);
    return true;
}

// Takes copies of the bytes and the tree, so the caller may release both afterwards. The bytes go
// into the file unchanged and must already be in its byte order and version layout.
bool SerializedFileWriter::AddRawObject(int64_t localID, int32_t classID, const void* bytes, size_t size,
                                        const TypeTree* tree, int scriptTypeIndex)
{
    if (FindEntry(localID) != nullptr)
    {
        ErrorStringMsg("SerializedFileWriter: local id %lld is already taken", (long long)localID);
        return false;
    }
    ObjectEntry entry{localID, classID, nullptr, {}, nullptr, scriptTypeIndex, {}, {}};
    // With a size of zero the pointer is not touched, so it may be null.
    if (size != 0)
        entry.rawBytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    if (tree != nullptr)
    {
        entry.rawTree = ORRERY_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        serialized_file_writer_detail::CopyTree(*tree, *entry.rawTree);
    }
    m_Objects.push_back(std::move(entry));
    return true;
}

// Call this after the object has been added. Objects sharing a class and script type share one
// type entry, which takes its script id from the one with the lowest local id.
void SerializedFileWriter::SetScriptID(int64_t localID, const Hash128& scriptID)
{
    if (ObjectEntry* entry = FindEntry(localID))
        entry->scriptID = scriptID;
    else
        ErrorStringMsg("SerializedFileWriter: no object with local id %lld", (long long)localID);
}

// Fills in the record bytes and, when a tree is passed, the tree describing them. Raw entries are
// copied as they were given; live objects are run through one transfer for the bytes and a second
// one for the tree.
bool SerializedFileWriter::TransferRecord(ObjectEntry& entry, std::vector<uint8_t>& record, TypeTree* tree)
{
    if (entry.object == nullptr)
    {
        record = entry.rawBytes;
        if (tree != nullptr && entry.rawTree != nullptr)
            serialized_file_writer_detail::CopyTree(*entry.rawTree, *tree);
        else if (tree != nullptr)
            serialized_file_writer_detail::NameRootOnly(*tree, entry.classID);
        return true;
    }

    // The swap flag sets the byte order inside records, while ByteSink handles the metadata; both
    // follow m_BigEndian.
    const uint32_t flags = kReadWriteFromSerializedFile | kSerializedFilePass | m_ExtraTransferFlags |
                           (m_BigEndian ? uint32_t(kSwapEndianess) : 0u);
    serialized_file_writer_detail::VectorCacheWriter sink;
    StreamedBinaryWrite write;
    write.Init(flags, StreamedBinaryWriteTarget{m_TargetPlatform, 0}).InitWrite(sink);
    entry.object->VirtualRedirectTransfer(write);
    if (entry.after)
        entry.after(write);
    // Completion has to come before CopyTo, because the sink learns the record's length from it.
    if (!write.GetCachedWriter().CompleteWriting() || write.GetCachedWriter().HasFailed())
    {
        ErrorStringMsg("SerializedFileWriter: could not write the record of local id %lld", (long long)entry.localID);
        return false;
    }
    sink.CopyTo(record);

    if (tree != nullptr)
    {
        const Orrery::Type* type = entry.object->GetType();
        // The tree describes layout rather than stored values, so the swap flag is dropped. A
        // negative class size is raised to 0, since converting it to size_t would give a huge
        // number.
        GenerateTypeTreeTransfer generate(*tree, (flags & ~uint32_t(kSwapEndianess)), entry.object,
                                          size_t(type->GetSize() > 0 ? type->GetSize() : 0));
        entry.object->VirtualRedirectTransfer(generate);
        // A class without serialized fields visits nothing, which leaves the root
        // unnamed: a tree no reader accepts. Name it as a raw record's root.
        const dynamic_array<TypeTreeNode>& nodes = tree->GetNodes();
        // An empty string buffer alone proves nothing: a root named from the common strings leaves
        // it empty too, which is why the offset's flag bit is checked as well.
        const bool unnamed = nodes.size() == 1 && tree->GetStringBuffer().empty() &&
                             !(nodes[0].m_TypeStrOffset & kTypeTreeCommonStringBit);
        // The edit callback is skipped for a root that had to be named here, and raw records never
        // reach it.
        if (unnamed)
            serialized_file_writer_detail::NameRootOnly(*tree, entry.classID);
        else if (m_TreeEdit)
            m_TreeEdit(*tree, *entry.object);
    }
    return true;
}

// Turns the entries into records and type entries, without deciding any file positions. Returns
// false at the first record that cannot be written or described.
bool SerializedFileWriter::Build(Built& built)
{
    // Records and their metadata follow ascending local id, whatever order the objects were added
    // in.
    std::sort(m_Objects.begin(), m_Objects.end(),
              [](const ObjectEntry& a, const ObjectEntry& b) { return a.localID < b.localID; });

    // Versions before 13 always store trees.
    const bool withTrees = m_EnableTypeTrees || m_FormatVersion < 13;
    // Stays installed until this function returns. Lookups use the complete object list, so a
    // record may refer to one that is written later.
    SerializedFileWriterPersistence persistence(*this);
    for (ObjectEntry& entry : m_Objects)
    {
        // A tree is produced for every object, but only the first one for each type entry is kept.
        TypeTree* tree = withTrees ? ORRERY_NEW(TypeTree, kMemTypeTree)(kMemTypeTree) : nullptr;
        Built::ObjectRecord record{entry.localID, 0, {}};
        if (!TransferRecord(entry, record.bytes, tree))
        {
            // The tree does not belong to the result yet, so it has to be freed by hand on this
            // path.
            ORRERY_DELETE(tree, kMemTypeTree);
            return false;
        }
        // One type entry per (class, script type); versions before 16 key further
        // entries of a class by negative type ids.
        size_t typeIndex = built.types.size();
        for (size_t i = 0; i < built.types.size(); i++)
        {
            if (built.types[i].classID == entry.classID && built.types[i].scriptTypeIndex == entry.scriptTypeIndex)
            {
                typeIndex = i;
                break;
            }
        }
        if (typeIndex == built.types.size())
        {
            // The first entry of a class is keyed by the class id, and further ones by their
            // position. If class 114 is entry 0 and appears again with another script type as
            // entry 1, the second key is -1 - 2 = -3.
            int32_t key = entry.classID;
            for (const Built::TypeEntry& type : built.types)
                if (type.key == key)
                    key = -int32_t(built.types.size()) - 2;
            // Ownership of the tree passes to the result here, so the failure below must not
            // delete it.
            built.types.push_back(Built::TypeEntry{entry.classID, key, entry.scriptTypeIndex, entry.scriptID, tree});
        }
        else
            ORRERY_DELETE(tree, kMemTypeTree);
        if (m_FormatVersion == 3 && built.types[typeIndex].tree != nullptr &&
            serialized_file_writer_detail::TreeAligns(*built.types[typeIndex].tree))
        {
            ErrorStringMsg("SerializedFileWriter: format version 3 stores no meta flags, so the aligned record of "
                           "local id %lld cannot be described",
                           (long long)entry.localID);
            return false;
        }
        record.typeIndex = uint32_t(typeIndex);
        built.objects.push_back(std::move(record));
    }
    return true;
}

// Writes the tables in the exact order the format version demands; each version test adds or drops
// a field, so moving one shifts everything after it. The positions of the byte start fields are
// collected in object order for PatchByteStarts.
void SerializedFileWriter::WriteMetadata(Built& built, std::vector<uint8_t>& metadata,
                                         std::vector<size_t>& byteStartFields)
{
    using serialized_file_writer_detail::ByteSink;
    const int v = m_FormatVersion;
    const bool withTrees = m_EnableTypeTrees || v < 13;
    ByteSink sink(metadata, m_BigEndian);
    // Alignment is counted from here. In the versions that align, the metadata lands at file
    // offset 20, a multiple of 4, so the fields are aligned in the file as well.
    const size_t origin = metadata.size();

    if (v >= 7)
        sink.PutText(m_EngineVersion.c_str());
    if (v >= 8)
        sink.Put(int32_t(m_TargetPlatform));
    if (v >= 13)
        sink.Put(uint8_t(withTrees ? 1 : 0));

    sink.Put(int32_t(built.types.size()));
    for (const Built::TypeEntry& type : built.types)
    {
        sink.Put(int32_t(v >= 16 ? type.classID : type.key));
        if (v >= 16)
            sink.Put(uint8_t(0));
        // From version 17 the script type index is stored here; versions 11 to 16 store it with
        // each object instead.
        if (v >= 17)
            sink.Put(int16_t(type.scriptTypeIndex));
        if (v >= 13)
        {
            uint32_t words[4];
            // Only these class ids carry a script hash, and it comes before the second hash, which
            // is written for every type.
            if (type.classID == -1 || type.classID == 114)
            {
                serialized_file_writer_detail::Hash128Words(type.scriptID, words);
                sink.PutWords(words);
            }
            const uint32_t zero[4] = {0, 0, 0, 0};
            sink.PutWords(zero);
        }
        if (withTrees)
        {
            if (type.tree == nullptr)
            {
                TypeTree root(kMemTypeTree);
                serialized_file_writer_detail::NameRootOnly(root, type.classID);
                serialized_file_writer_detail::WriteTree(sink, root, v);
            }
            else
                serialized_file_writer_detail::WriteTree(sink, *type.tree, v);
        }
    }
    if (v >= 7 && v <= 13)
        sink.Put(int32_t(0));

    sink.Put(int32_t(built.objects.size()));
    for (size_t i = 0; i < built.objects.size(); i++)
    {
        const Built::ObjectRecord& object = built.objects[i];
        const Built::TypeEntry& type = built.types[object.typeIndex];
        // Version 14 widened local ids to 64 bits and aligned them; older versions use 32 bits
        // without padding.
        if (v >= 14)
        {
            sink.Align4(origin);
            sink.Put(int64_t(object.localID));
        }
        else
            sink.Put(int32_t(object.localID));
        // The byte start is patched in once the data layout is known.
        byteStartFields.push_back(sink.Size());
        sink.Put(uint32_t(0));
        sink.Put(uint32_t(object.bytes.size()));
        // This must match how the type table identifies its entries: by position from version 16,
        // by key before. A key of -3 is stored as 0xFFFFFFFD.
        sink.Put(uint32_t(v >= 16 ? object.typeIndex : uint32_t(type.key)));
        if (v < 16)
            sink.Put(int16_t(type.classID));
        if (v < 11)
            sink.Put(uint16_t(0));
        if (v >= 11 && v <= 16)
            sink.Put(int16_t(type.scriptTypeIndex));
        if (v == 15 || v == 16)
            sink.Put(uint8_t(0));
    }

    if (v >= 11)
    {
        sink.Put(int32_t(m_ScriptTypes.size()));
        for (const ScriptTypeEntry& script : m_ScriptTypes)
        {
            sink.Put(int32_t(script.fileIndex));
            if (v >= 14)
            {
                sink.Align4(origin);
                sink.Put(int64_t(script.localID));
            }
            else
                sink.Put(int32_t(script.localID));
        }
    }

    // The order must stay that of the AddExternal calls, because file indices stored in the
    // records and script types refer to positions in this list.
    sink.Put(int32_t(m_Externals.size()));
    for (const ExternalEntry& external : m_Externals)
    {
        if (v >= 6)
            sink.PutText("");
        if (v >= 5)
        {
            sink.PutWords(external.guid.data);
            sink.Put(int32_t(external.type));
        }
        sink.PutText(external.pathName.c_str());
    }
    if (v >= 5)
        sink.PutText("");
}

namespace serialized_file_writer_detail
{
// Used for the header, whose numbers are big-endian even when the rest of the file is not. The
// four bytes must already exist.
void PutBigEndian32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at + 0] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

// Overwrites the zero placeholders in the file's byte order. Both lists run in object order, and
// since each field has a fixed width, nothing else in the metadata moves.
void PatchByteStarts(std::vector<uint8_t>& metadata, const std::vector<size_t>& fields,
                     const std::vector<uint32_t>& starts, bool bigEndian)
{
    for (size_t i = 0; i < fields.size(); i++)
        for (size_t b = 0; b < 4; b++)
            metadata[fields[i] + b] = uint8_t(starts[i] >> (8 * (bigEndian ? 3 - b : b)));
}
} // namespace serialized_file_writer_detail

// On failure the output is left untouched, since it is replaced only after the whole file has been
// put together.
bool SerializedFileWriter::WriteToMemory(dynamic_array<uint8_t>& out)
{
    Built built;
    if (!Build(built))
        return false;

    const int v = m_FormatVersion;
    std::vector<uint8_t> metadata;
    std::vector<size_t> byteStartFields;
    WriteMetadata(built, metadata, byteStartFields);

    // Object data: 8-byte aligned records.
    std::vector<uint32_t> starts(built.objects.size());
    std::vector<uint8_t> data;
    for (size_t i = 0; i < built.objects.size(); i++)
    {
        // The padding goes before a record and is not part of its stored size: if the first record
        // has 5 bytes, the second starts at 8.
        while (data.size() % 8 != 0)
            data.push_back(0);
        starts[i] = uint32_t(data.size());
        data.insert(data.end(), built.objects[i].bytes.begin(), built.objects[i].bytes.end());
    }

    // Reserves the 20-byte header, which is filled in last because it contains the final sizes.
    std::vector<uint8_t> file(20, 0);
    if (v >= 9)
    {
        // Has to happen before the metadata is copied into the file, or the copy would keep the
        // zeros.
        serialized_file_writer_detail::PatchByteStarts(metadata, byteStartFields, starts, m_BigEndian);
        file.insert(file.end(), metadata.begin(), metadata.end());
        // With 100 bytes of metadata the file is at 120, so the data begins at 128. The header
        // stores the unpadded metadata size, and byte starts count from the data offset.
        while (file.size() % 16 != 0)
            file.push_back(0);
        const size_t dataOffset = file.size();
        file.insert(file.end(), data.begin(), data.end());
        serialized_file_writer_detail::PutBigEndian32(file, 0, uint32_t(metadata.size()));
        serialized_file_writer_detail::PutBigEndian32(file, 4, uint32_t(file.size()));
        serialized_file_writer_detail::PutBigEndian32(file, 8, uint32_t(v));
        serialized_file_writer_detail::PutBigEndian32(file, 12, uint32_t(dataOffset));
        file[16] = m_BigEndian ? 1 : 0;
        m_LastMetadataOffset = 20;
        m_LastMetadataSize = metadata.size();
        m_LastDataOffset = dataOffset;
    }
    else
    {
        // Object starts count from the file start; the data follows the header.
        for (uint32_t& start : starts)
            start += 20;
        serialized_file_writer_detail::PatchByteStarts(metadata, byteStartFields, starts, m_BigEndian);
        file.insert(file.end(), data.begin(), data.end());
        const size_t metadataOffset = file.size();
        // In this layout the byte order flag sits in front of the metadata at the end of the file,
        // and counts towards its size, hence the + 1 below.
        file.push_back(m_BigEndian ? 1 : 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
        serialized_file_writer_detail::PutBigEndian32(file, 0, uint32_t(metadata.size() + 1));
        serialized_file_writer_detail::PutBigEndian32(file, 4, uint32_t(file.size()));
        serialized_file_writer_detail::PutBigEndian32(file, 8, uint32_t(v));
        m_LastMetadataOffset = metadataOffset;
        m_LastMetadataSize = metadata.size() + 1;
        // Zero, because byte starts in this layout are already absolute file positions.
        m_LastDataOffset = 0;
    }

    out.clear();
    out.resize_initialized(file.size());
    if (!file.empty())
        memcpy(out.data(), file.data(), file.size());
    return true;
}

// The file is built in memory first, so a failed build leaves an existing file at the path alone.
// A failed write does not: opening has already truncated it.
bool SerializedFileWriter::WriteToFile(const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!WriteToMemory(bytes))
        return false;
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
    {
        ErrorStringMsg("SerializedFileWriter: could not create '%s'", path);
        return false;
    }
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed before either result is tested, so no path leaks the handle and errors from the final
    // flush are noticed.
    const bool closed = fclose(file) == 0;
    if (!written || !closed)
    {
        ErrorStringMsg("SerializedFileWriter: could not write '%s'", path);
        return false;
    }
    return true;
}

#pragma once
// Writes serialized files the engine reads: header, metadata (version text,
// target platform, type table with or without type trees, object table, script
// types, external references) and the object records, for format versions 2 to
// 17 in either byte order. Records come from live engine objects through their
// own Transfer (StreamedBinaryWrite), trees through GenerateTypeTreeTransfer.
//
//   SerializedFileWriter writer;                     // version 17, little-endian, type trees
//   writer.SetFormatVersion(15);                     // any of 2..17 (3 stores no meta flags:
//                                                    //   records that align are refused there)
//   writer.SetBigEndian(true);
//   writer.SetEnableTypeTrees(false);                // then the version text must match the engine's
//
//   int shared = writer.AddExternal("sharedassets0.assets");           // file index 1
//   writer.MapExternalObject(material->GetInstanceID(), shared, 7);   // refs to it become (1, 7)
//
//   writer.AddObject(1, *gameObject);                // local id 1; refs to it become (0, 1)
//   writer.AddObject(2, *transform);
//   int script = writer.AddScriptType(shared, 11);   // script-type table row
//   writer.AddObject(3, *behaviour, script);
//   writer.AddRawObject(4, 1, bytes, size);          // hand-made record of class id 1
//
//   dynamic_array<uint8_t> image(kMemTempAlloc);
//   writer.WriteToMemory(image);                     // or writer.WriteToFile("/tmp/x/level0")
//
// Objects are transferred when the file is written, so every AddObject must be
// done first (references between them depend on the whole id table) and the
// objects must stay alive until then. Writing installs a temporary reference
// mapper in place of the persistent manager's: use it on the main thread while
// no load runs. Records are written as the running classes lay them out; local
// ids are sorted ascending as the format requires.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Object;
class StreamedBinaryWrite;
class TypeTree;

// A type tree in the encoding of a format version (the node table for 10 and
// 12 onwards, the recursive one otherwise), appended to `out`.
void WriteTypeTreeForFormat(const TypeTree& tree, int formatVersion, bool bigEndian, std::vector<uint8_t>& out);

class SerializedFileWriter
{
public:
    enum
    {
        kLatestFormatVersion = 17,
        kOldestFormatVersion = 2,
        kPlayerTargetPlatform = 9
    };

    SerializedFileWriter();
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    // File-wide choices; defaults: 17, little-endian, type trees, platform 9,
    // the engine's own version text.
    void SetFormatVersion(int version);
    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }
    void SetEnableTypeTrees(bool enable) { m_EnableTypeTrees = enable; }
    void SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }
    void SetEngineVersion(const char* text) { m_EngineVersion = text; }
    // Transfer instruction flags added to each record write (kReadWriteFromSerializedFile is always set).
    void SetTransferFlags(uint32_t flags) { m_ExtraTransferFlags = flags; }

    // External reference n (returned, counting from 1) of the file.
    int AddExternal(const char* pathName, const OrreryGUID& guid = OrreryGUID(), int32_t type = 0);
    // References to this instance id are written as (fileIndex, localID).
    void MapExternalObject(int instanceID, int fileIndex, int64_t localID);

    // A row of the script-type table (fileIndex 0 = this file); returns its index.
    int AddScriptType(int fileIndex, int64_t localID);

    // A live object at local id localID; its class's persistent id is its type's.
    // scriptTypeIndex is an AddScriptType index or -1. False (and logged) when the
    // id is taken or the object's type has no persistent id.
    bool AddObject(int64_t localID, Object& object, int scriptTypeIndex = -1);
    // The object's record followed by what `after` writes into the same stream,
    // references mapped as the object's: a behaviour's script fields written
    // without its script class. A stored tree holds only the object's part.
    bool AddObject(int64_t localID, Object& object, std::function<void(StreamedBinaryWrite&)> after);
    // A record given as bytes (in the file's byte order), optionally with a tree to
    // store for its type (copied); classID may be any persistent id, known or not.
    bool AddRawObject(int64_t localID, int32_t classID, const void* bytes, size_t size, const TypeTree* tree = nullptr,
                      int scriptTypeIndex = -1);
    // A script id stored for type entries of class 114 or negative ids (versions 13+).
    void SetScriptID(int64_t localID, const Hash128& scriptID);
    // Called on each tree generated from a live object before it is stored: data
    // written as an older layout stored it (fields under their former names).
    void SetTreeEdit(std::function<void(TypeTree& tree, const Object& object)> edit) { m_TreeEdit = std::move(edit); }

    // Serializes everything: false (and logged) when a record could not be written.
    bool WriteToMemory(dynamic_array<uint8_t>& out);
    bool WriteToFile(const char* path);

    // Byte offsets of the last WriteToMemory/WriteToFile, for tests that damage files.
    size_t GetMetadataOffset() const { return m_LastMetadataOffset; }
    size_t GetMetadataSize() const { return m_LastMetadataSize; }
    size_t GetDataOffset() const { return m_LastDataOffset; }

private:
    struct ObjectEntry
    {
        int64_t localID;
        int32_t classID;
        Object* object; // null for a raw record
        std::vector<uint8_t> rawBytes;
        TypeTree* rawTree; // owned; null when none
        int scriptTypeIndex;
        Hash128 scriptID;
        std::function<void(StreamedBinaryWrite&)> after;
    };
    struct ExternalEntry
    {
        core::string pathName;
        OrreryGUID guid;
        int32_t type;
    };
    struct ScriptTypeEntry
    {
        int32_t fileIndex;
        int64_t localID;
    };
    struct MappedObject
    {
        int instanceID;
        int32_t fileIndex;
        int64_t localID;
    };
    struct Built;

    bool Build(Built& built);
    bool TransferRecord(ObjectEntry& entry, std::vector<uint8_t>& record, TypeTree* tree);
    void WriteMetadata(Built& built, std::vector<uint8_t>& metadata, std::vector<size_t>& byteStartFields);
    ObjectEntry* FindEntry(int64_t localID);

    int m_FormatVersion;
    bool m_BigEndian;
    bool m_EnableTypeTrees;
    std::function<void(TypeTree&, const Object&)> m_TreeEdit;
    int32_t m_TargetPlatform;
    core::string m_EngineVersion;
    uint32_t m_ExtraTransferFlags;
    std::vector<ObjectEntry> m_Objects;
    std::vector<ExternalEntry> m_Externals;
    std::vector<ScriptTypeEntry> m_ScriptTypes;
    std::vector<MappedObject> m_MappedObjects;
    size_t m_LastMetadataOffset;
    size_t m_LastMetadataSize;
    size_t m_LastDataOffset;

    friend class SerializedFileWriterPersistence;
};

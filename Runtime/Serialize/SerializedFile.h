#pragma once
// One opened serialized file: header, metadata (type table with optional type
// trees, object table, script types, external references) and on-demand object
// reads through a block source held open for the file's life.
//
//   SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
//   ResourceImageGroup images;                         // taken over by the file
//   int result = file->InitializeRead("Data/level0", images, 7168, false, 0, 0, -1);
//   if (result != 0) { file->Release(); return; }      // 1 too new, 2 too large, -1 invalid
//   const Orrery::Type* type;  LocalSerializedObjectIdentifier script;  MemLabelId label;
//   if (file->GetProduceData(1, type, script, label))
//   {
//       Object* object = ...;                          // produced by the caller
//       TypeTree* stored;  bool tolerant;
//       file->ReadObject(1, kCreateObjectDefault, true, &stored, &tolerant, *object);
//   }
//   file->Release();                                   // any thread
//
// Opening and reads run under the persistent manager's lock: a file is never
// read by two threads at once. Every count and size read from the file is
// checked against the bytes that remain before anything is allocated for it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Object;
class TypeTree;
namespace serialized_file_detail
{
class MetadataCursor;
}

// An external reference of a serialized file.
struct FileIdentifier
{
    core::string pathName;
    int32_t type = 0;
    OrreryGUID guid;
};

// One type-table entry of an opened file.
struct SerializedType
{
    enum EqualState
    {
        kNotCompared = -1,
        kEqual = 0,
        kDifferent = 1
    };

    const Orrery::Type* m_Type = nullptr; // unknown persistent ids get a deserialization stub
    Hash128 m_ScriptID;
    Hash128 m_OldTypeHash;
    bool m_IsStrippedType = false;
    bool m_CompareAllowed = true; // false when the stored tree may not be matched against the class
    int16_t m_ScriptTypeIndex = -1;
    TypeTree* m_OldType = nullptr; // owned ("TypeTree" label); null when the file stores none
    int m_EqualState = kNotCompared;
};

enum SerializedFileLoadResult
{
    kSerializedFileLoadError = -1,
    kSerializedFileLoadSuccess = 0,
    kSerializedFileLoadVersionTooNew = 1,
    kSerializedFileLoadTooLarge = 2
};

class SerializedFile
{
public:
    enum
    {
        kHeaderSize = 20,
        kCurrentFormatVersion = 17,
        kPlayerTargetPlatform = 9,
        kScriptBehaviourClassID = 114
    };

    struct ObjectInfo
    {
        uint32_t byteStart; // data offset already added
        uint32_t byteSize;
        uint32_t typeID; // index into the type table
    };
    typedef vector_map<int64_t, ObjectInfo> ObjectMap;

    explicit SerializedFile(MemLabelId label);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // 0 success; 1 format version above 17; 2 physical file of 4 GiB or more; -1 any other failure.
    int InitializeRead(const core::string& path, ResourceImageGroup& resourceImages, size_t cacheSize, bool readAhead,
                       uint32_t transferInstructionFlags, uint32_t readOffset, int64_t readableSize);
    // The same over a block source the caller made (memory images), allocated with
    // ORRERY_NEW under the file's label; the file owns and deletes it from here on.
    int InitializeReadFromCacher(CacheReaderBase* cacher, ResourceImageGroup& resourceImages,
                                 uint32_t transferInstructionFlags, uint32_t readOffset, int64_t readableSize);

    // Drops one reference; the last one destroys the file.
    void Release();

    // Fills an already produced object from its record; unknown ids do nothing.
    void ReadObject(int64_t fileID, ObjectCreationMode mode, bool isPersistent, TypeTree** oldTypeTree,
                    bool* didTypeTreeChange, Object& object);
    bool GetProduceData(int64_t fileID, const Orrery::Type*& type, LocalSerializedObjectIdentifier& scriptReference,
                        MemLabelId& label) const;

    bool IsAvailable(int64_t fileID) const;
    const Orrery::Type* GetTypeIfExists(int64_t fileID) const;
    const Orrery::Type* GetType(int64_t fileID) const { return GetTypeIfExists(fileID); }
    void GetAllFileIDs(dynamic_array<int64_t>& objects) const;
    int64_t GetHighestID() const;

    void AddExternalRef(const FileIdentifier& identifier);
    const std::vector<FileIdentifier>& GetExternalRefs() const { return m_Externals; }

    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const ObjectMap& GetObjects() const { return m_Object; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    bool IsBigEndian() const { return m_IsBigEndian; }
    bool HasTypeTrees() const { return m_EnableTypeTree; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }
    // The label the objects read from this file are created under (a scene's
    // label); the file's own tables keep the label it was made with.
    void SetObjectMemoryLabel(MemLabelId label) { m_ObjectMemLabel = label; }
    const core::string& GetPathName() const { return m_PathName; }
    int GetFormatVersion() const { return m_FormatVersion; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }

private:
    ~SerializedFile();

    int ReadHeader();
    // The metadata block, section by section; false on the first malformed one.
    bool ReadMetadata(const uint8_t* metadata, size_t metadataSize, uint32_t dataOffset, uint32_t objectRangeLimit);
    bool ReadMetadataHeader(serialized_file_detail::MetadataCursor& in);
    bool ReadTypeTable(serialized_file_detail::MetadataCursor& in, std::vector<int32_t>& typeKeys);
    bool ReadObjectTable(serialized_file_detail::MetadataCursor& in, const std::vector<int32_t>& typeKeys,
                         uint32_t dataOffset, uint32_t objectRangeLimit);
    bool ReadScriptTypes(serialized_file_detail::MetadataCursor& in);
    bool ReadExternalReferences(serialized_file_detail::MetadataCursor& in);
    bool ValidateMetadata();
    void PatchRemapDeprecatedClasses();

    dynamic_array<SerializedType> m_Types;
    MemLabelId m_MemLabel;
    MemLabelId m_ObjectMemLabel;
    uint32_t m_ReadOffset;
    uint32_t m_ReadEndOffset; // readable size
    ObjectMap m_Object;
    bool m_IsBigEndian;
    uint32_t m_Options;
    bool m_EnableTypeTree;
    int32_t m_TargetPlatform;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::vector<FileIdentifier> m_Externals;
    CacheReaderBase* m_ReadFile;
    ResourceImageGroup m_ResourceImageGroup;
    std::atomic<int32_t> m_RefCount;

    int m_FormatVersion;
    core::string m_PathName;
    core::string m_EngineVersion;
};

// Names a script behaviour's script in the layout-mismatch message of loading;
// the scripting layer installs it at start-up ("probably <class>?").
typedef core::string (*ScriptBehaviourDescriber)(Object& behaviour);
void SetScriptBehaviourDescriber(ScriptBehaviourDescriber describer);


// The running class's tree of the object (Base node of its registered name).
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);
// Null for -1; otherwise the registered type or the deserialization stub of the id.
const Orrery::Type* FindTypeOrGetStubForPersistentTypeID(int32_t persistentTypeID);
// Where a serialized type entry matching (type, stripped, script type index) is,
// appending one when none matches; baseIndex >= 0 restricts matches to entries of
// the base entry's persistent id and lends a new entry its stored tree.
int FindOrCreateSerializedTypeForOrreryType(dynamic_array<SerializedType>& types, const Orrery::Type* type,
                                            bool isStripped, int16_t scriptTypeIndex, int baseIndex);

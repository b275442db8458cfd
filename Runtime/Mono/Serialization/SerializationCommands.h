#pragma once
// Script-field command queues: the one description of a script class's
// serialized fields, compiled once per class and transfer request into a flat
// array of commands, each the static description of one field and the function
// that moves that kind of value for that transfer kind. Nested serializable
// objects and the elements of arrays of them are inlined behind the command of
// the field that holds them, and that command consumes them.
//
//   AddCommonTransferFunctionsToScriptingTraitsCache();        // once the assemblies are ready
//   bool warned = false;
//   const SerializationCommandArray* queue = FindCommandsInCache(cache, {kStreamedBinaryReadType, 0}, warned);
//   GeneralMonoObject target = GeneralMonoObject::ForObject(instance);
//   ExecuteSerializationCommands(*queue, &transfer, target);
//
// Queues hold only metadata (classes, fields, methods), never managed objects.
// A class's cache is built without locks on any thread and published once by
// compare-and-swap; the losing build is freed. The traits registry and the
// builder set are written at module start-up and clean-up only.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdint>
#include <vector>

class MonoScriptCache;
struct CoreScriptingClasses;
struct SerializationCommand;
struct SerializationCommandArguments;
struct RuntimeSerializationCommandInfo;

// Transfer kinds of the script-field tables (4 is not used).
enum TransferType : uint8_t
{
    kStreamedBinaryReadType = 1,
    kStreamedBinaryReadSwappedType = 2,
    kStreamedBinaryWriteType = 3,
    kSafeBinaryReadType = 5,
    kGenerateTypeTreeType = 6,
    kRemapPPtrType = 7,
    kJSONWriteType = 8,
    kJSONReadType = 9
};

struct TransferRequestSignature
{
    uint8_t transferType;
    uint8_t referencesOnly; // only commands that can reach an engine-object reference
    bool operator==(const TransferRequestSignature& o) const
    {
        return transferType == o.transferType && referencesOnly == o.referencesOnly;
    }
};

// Where fields live: a managed object, or a value embedded at valueOffset of a block.
struct GeneralMonoObject
{
    bool isObject = false;
    uint8_t* data = nullptr;
    ScriptingClassPtr klass = nullptr;
    int32_t valueOffset = -1;

    static GeneralMonoObject ForObject(ScriptingObjectPtr object, ScriptingClassPtr klass = nullptr);
    // Runtime offsets count the 16-byte object header; embedded values have none.
    uint8_t* FieldAddress(int32_t fieldOffset) const
    {
        return isObject ? data + fieldOffset : data + valueOffset + fieldOffset - kScriptingObjectHeaderSize;
    }
    // The receiver of a callback: the object, or the value in place.
    void* Receiver() const { return isObject ? static_cast<void*>(data) : static_cast<void*>(data + valueOffset); }
};

struct ArrayInfo
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1; // -1: no array
};

typedef void (*SerializationCommandFunction)(const SerializationCommandArguments& arguments,
                                             RuntimeSerializationCommandInfo& info);

// The value layout a command group moves (plain rows); opaque outside the transfer functions.
struct ScriptFieldRow;

struct StaticTransferFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    const char* fieldName = nullptr;
    const char* typeName = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    int32_t typeCode = 0;
    int32_t fieldOffset = 0; // header included
    uint32_t metaFlags = 0;
    ScriptingClassPtr elementClass = nullptr;
    int32_t elementTypeCode = 0;
    const char* elementClassName = nullptr;
    SerializationCommandFunction arrayTransferFunction = nullptr;
    int32_t childCommandCount = 0;
    bool isValueType = false;
    ScriptingMethodPtr method = nullptr;
    // The group's row, for the plain-value functions shared by every row of a kind.
    const ScriptFieldRow* row = nullptr;

    void SetField(ScriptingFieldPtr field);
};

struct SerializationCommandArguments
{
    StaticTransferFieldInfo info;
    bool isBeforeSerializeCall = false;
    bool isAfterDeserializeCall = false;
};

struct SerializationCommand
{
    SerializationCommandFunction transferFunction = nullptr;
    SerializationCommandArguments arguments;
};

typedef std::vector<SerializationCommand> SerializationCommandArray;

// The cursor over a run of commands; a function that owns child commands
// takes them by advancing next past them.
struct SerializationCommandProvider
{
    const SerializationCommand* begin = nullptr;
    const SerializationCommand* next = nullptr;
    const SerializationCommand* end = nullptr;
    int32_t remaining = 0;
    int32_t count = 0;

    static SerializationCommandProvider Over(const SerializationCommand* first, int32_t count);
    // The next count commands as a run of their own; this cursor moves past them.
    SerializationCommandProvider TakeChildren(int32_t childCount);
    void Rewind()
    {
        next = begin;
        remaining = count;
    }
};

struct RuntimeSerializationCommandInfo
{
    GeneralMonoObject target;
    SerializationCommandProvider* provider = nullptr;
    void* transfer = nullptr; // the running kind's transfer object
    ArrayInfo* arrayInfo = nullptr;
};

struct CommandGroup
{
    ScriptingClassPtr klass = nullptr;
    SerializationCommandFunction singleValueFunction = nullptr;
    SerializationCommandFunction arrayFunction = nullptr;
    SerializationCommandFunction fixedBufferFunction = nullptr;
    uint32_t metaFlags = 0;
    bool containsReferences = false;
    const ScriptFieldRow* row = nullptr;
};

struct TransferFunctionScriptingTraits
{
    std::vector<CommandGroup> commandGroups;
    SerializationCommandFunction invokeMethodFunction = nullptr;
    SerializationCommandFunction linearCollectionFunction = nullptr;
    CommandGroup managedObjectGroup;
    CommandGroup engineObjectGroup;
};

// The queues of one script class.
struct CachedSerializationData
{
    enum
    {
        kMaxEntries = 9
    };
    struct Entry
    {
        TransferRequestSignature signature{0, 0};
        SerializationCommandArray* commands = nullptr;
    };
    int32_t count = 0;
    Entry entries[kMaxEntries];

    const SerializationCommandArray* Get(TransferRequestSignature signature) const;
    ~CachedSerializationData();
};

struct BuildSerializationCommandQueueArgs
{
    ScriptingClassPtr klass = nullptr;
    const CoreScriptingClasses* classes = nullptr;
    int32_t depth = 0;
    TransferRequestSignature signature{0, 0};
    const TransferFunctionScriptingTraits* traits = nullptr;
};

struct SerializationCommandQueueBuilder
{
    SerializationCommandArray commands;
    bool depthWarningIssued = false;
};

// The description of one candidate field while a queue is built.
struct TransferField_Info
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    ScriptingTypePtr fieldType = nullptr;
    int32_t typeCode = 0;
    uint32_t attributes = 0;
    const char* name = nullptr;
    TransferRequestSignature signature{0, 0};
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CoreScriptingClasses* classes = nullptr;
    const TransferField_Info* parent = nullptr;
    ScriptingClassPtr declaringClass = nullptr;
};

// Registries.
typedef void (*SerializationCacheBuilderFunction)(ScriptingClassPtr klass, CachedSerializationData& cache,
                                                  bool& depthWarningIssued);
void AddCommonTransferFunctionsToScriptingTraitsCache();
void ClearTransferFunctionScriptingTraitsCache();
void AddTransferFunctionScriptingTraitsToCache(uint8_t kind, TransferFunctionScriptingTraits* traits);
// Null for a kind that is not registered.
const TransferFunctionScriptingTraits* GetScriptingTraitsForTransferType(uint8_t kind);
void RegisterSerializationCacheBuilder(SerializationCacheBuilderFunction function);
void UnregisterSerializationCacheBuilder(SerializationCacheBuilderFunction function);

// Building.
void WriteQueueForTransferSignatureIntoCache(TransferRequestSignature signature, ScriptingClassPtr klass,
                                             CachedSerializationData& cache, bool& depthWarningIssued);
CachedSerializationData* BuildSerializationCacheFor(ScriptingClassPtr klass, bool& depthWarningIssued);
void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args,
                                       SerializationCommandQueueBuilder& builder, bool isBaseClass,
                                       const TransferField_Info* parent);
// A queue for one call (the caller owns it); null when the kind has no table.
SerializationCommandArray* BuildTemporaryQueue(ScriptingClassPtr klass, TransferRequestSignature signature);
bool ShouldTransferField(SerializationCommandQueueBuilder& builder, ScriptingClassPtr declaringClass, int32_t depth,
                         TransferField_Info& info, const CoreScriptingClasses* classes);
bool CanTransferTypeAsNestedObject(ScriptingClassPtr klass);
const CommandGroup* SerializationCommandGroupFor(const TransferFunctionScriptingTraits& traits, ScriptingClassPtr klass,
                                                 ScriptingFieldPtr field);
core::string GetFullFieldName(const TransferField_Info& info);

// The class's cache, built on first use; null without a script cache or entry.
const SerializationCommandArray* FindCommandsInCache(MonoScriptCache* cache, TransferRequestSignature signature,
                                                     bool& depthWarningIssued);
void DestroySerializationCache(MonoScriptCache& cache);

// Executing.
void ExecuteSerializationCommands(const SerializationCommandArray& commands, void* transfer,
                                  const GeneralMonoObject& target);
void ExecuteSerializationCommands(SerializationCommandProvider& provider, void* transfer,
                                  const GeneralMonoObject& target, ArrayInfo* arrayInfo = nullptr);

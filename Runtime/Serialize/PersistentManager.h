#pragma once
// The persistent manager: owns the opened serialized files (one stream per path),
// hands out the instance ids of file objects, converts between instance ids and
// (file, local identifier) pairs, and loads objects, on the loading thread into
// the activation queue or synchronously on the main thread.
//
//   InitPathNamePersistentManager();                           // engine start-up
//   PersistentManager& pm = *GetPersistentManager();
//   int id = pm.GetInstanceIDFromPathAndFileID("globalgamemanagers", 1);
//   Object* manager = PPtr<Object>(id);                          // main thread: ReadObject loads it
//
//   // Loading thread: read, then let the main thread integrate.
//   LoadProgress progress;
//   pm.LoadObjectsThreaded(ids.data(), int(ids.size()), progress, true);
//   ...
//   pm.IntegrateAllThreadedObjects();                            // main thread: map entry + AwakeFromLoad
//
//   pm.UnloadStream("level1", true);                             // ids stay valid for a later load
//   CleanupPersistentManager();                                  // player shut-down
//
// Locks, always taken in this order: the manager mutex (held for a whole load),
// then the integration mutex (the activation queue), then the object-creation
// lock (Object's id map). Operations whose names end in Internal expect the
// caller to hold the manager mutex.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

class AwakeFromLoadQueue;
class Object;
class SerializedFile;
class TimeSliceAwakeFromLoadQueue;
class TypeTree;
struct FileIdentifier;

// One known file path, at the index the path was given.
struct StreamNameSpace
{
    SerializedFile* stream = nullptr;                   // null until opened, after a failure or unload
    int64_t highestLocalIdentifier = 0;                 // largest local identifier over every opening
    dynamic_array<int64_t>* destroyedObjects = nullptr; // "Serialization"; null until the first one
    int32_t loadResult = 0;                             // of the last InitializeRead; 0 while never tried
};

// An entry of the activation queue: an object produced for a file object and not
// yet entered into the id-to-object map.
struct ThreadedAwakeData
{
    int32_t instanceID = 0;
    TypeTree* oldType = nullptr; // owned by the serialized file; null until read
    Object* object = nullptr;
    bool safeLoaded = false;
    bool completedThreadAwake = false; // read and AwakeFromLoadThreaded ran: may be integrated
    bool loadStarted = false;          // false while only preallocated
};

// One object to load; instance id 0 means skip.
struct ObjectLoadData
{
    SerializedObjectIdentifier identifier;
    int32_t instanceID = 0;

    friend bool operator<(const ObjectLoadData& a, const ObjectLoadData& b) { return a.identifier < b.identifier; }
};

// Progress of one load: every listed object advances it, every object read is
// handed to the callbacks in order.
struct LoadProgress
{
    typedef void Callback(Object& object, void* userData);
    struct CallbackData
    {
        Callback* callback;
        void* userData;
    };

    LoadProgress() : callbacks(kMemSerialization) {}
    LoadProgress(float* output, float maximum, float total)
        : progress(output), maxProgress(maximum), totalItems(total), callbacks(kMemSerialization)
    {
    }

    void AddCallback(Callback* callback, void* userData) { callbacks.push_back(CallbackData{callback, userData}); }
    void ItemProcessed();
    void InvokeCallbacks(Object& object);

    float* progress = nullptr;
    float maxProgress = 1.0f;
    float totalItems = 0.0f;
    float itemsDone = 0.0f;
    dynamic_array<CallbackData> callbacks;
};

// Resource images that may sit beside a serialized file, by index.
extern const char* const kResourceImageExtensions[3];

// Fills each entry's identifier from its id; ids without one become 0. Sorted by
// (file index, local identifier) on request.
void PrepareLoadObjects(const Remapper& remapper, dynamic_array<ObjectLoadData>& objects, bool sortByFile);

class PersistentManager : public IObjectPersistence, public IGlobalManagerFiles
{
public:
    enum UnpersistMode
    {
        kDontDestroyFromFile = 0,
        kDestroyFromFile = 1
    };

    explicit PersistentManager(MemLabelId label);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // For callers that combine several calls (the scene loader).
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Path name spaces.
    virtual int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) = 0;
    virtual int InsertPathNameInternal(const core::string& path, bool create) = 0;
    virtual core::string PathIDToPathNameInternal(int index) = 0;
    virtual FileIdentifier PathIDToFileIdentifierInternal(int index) = 0;

    // An empty target removes the remap; an existing remap of path is kept.
    void SetPathRemap(const core::string& path, const core::string& target);
    core::string RemapToAbsolutePath(const core::string& path);
    // Opens the stream on first use; the reference is valid until the next path is inserted.
    StreamNameSpace& GetStreamNameSpaceInternal(int index);
    SerializedFile* GetSerializedFileInternal(const core::string& path);
    bool HasMemoryOrCachedSerializedFile(const core::string& path);
    // Empty unless the last open of path failed as too new or invalid (or path is unknown).
    core::string GetLoadErrorMessageFromPath(const core::string& path);
    int GetStreamCount() const { return int(m_Streams.size()); }

    // Id remapping.
    Remapper& GetRemapper() { return *m_Remapper; }
    int GetInstanceIDFromPathAndFileID(const core::string& path, int64_t localIdentifierInFile) override;
    void LocalSerializedObjectIdentifierToInstanceIDInternal(const LocalSerializedObjectIdentifier& local,
                                                             int& instanceID);
    void LocalSerializedObjectIdentifierToInstanceIDInternal(int fileIndex,
                                                             const LocalSerializedObjectIdentifier& local,
                                                             int& instanceID);
    void InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID, LocalSerializedObjectIdentifier& local);
    void GlobalToLocalSerializedFileIndexInternal(const SerializedObjectIdentifier& identifier,
                                                  LocalSerializedObjectIdentifier& local);
    int GetActiveReadNameSpace() const { return m_ActiveReadNameSpace; }
    // The file whose references are written; -1 for none.
    void SetActiveWriteNameSpace(int index) { m_ActiveWriteNameSpace = index; }

    // Queries.
    const Orrery::Type* GetSerializedType(int instanceID);
    void GetSerializedTypes(const dynamic_array<int>& instanceIDs, dynamic_array<const Orrery::Type*>& types);
    void GetSerializedTypesAndIdentifiers(const dynamic_array<int>& instanceIDs,
                                          dynamic_array<const Orrery::Type*>& types,
                                          dynamic_array<SerializedObjectIdentifier>& identifiers);
    void GetAllFileIDs(const core::string& path, dynamic_array<int64_t>& localIdentifiers);
    void GetAllFileIDsAndTypesFromPath(const core::string& path, dynamic_array<int64_t>& localIdentifiers,
                                       dynamic_array<const Orrery::Type*>& types);
    bool IsObjectAvailable(int instanceID) override;
    SerializedFile* GetSerializedFileInternalIfObjectAvailable(int fileIndex, int64_t localIdentifier);

    // Unpersisting.
    void MakeObjectUnpersistent(int instanceID, int mode) override;
    void DestroyFromFileInternal(int instanceID);

    // Unloading.
    void UnloadStream(const core::string& path, bool cleanupDestroyed);
    void UnloadNonDirtyStreams();

    // Loading (loading thread or main thread).
    void LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress& progress, bool sortByFile);
    // True when nothing was loaded (no index for path, or the file does not open).
    bool LoadFileCompletelyThreaded(const core::string& path, int64_t* localIdentifiers, int* instanceIDs, int count,
                                    bool preallocate, LoadProgress& progress);
    bool LoadFileCompletely(const core::string& path);
    // Main thread; awakeMode is ignored (loaded objects are awakened with mode 3).
    Object* ReadObject(int instanceID, int awakeMode) override;
    Object* ReadObjectThreaded(int instanceID);
    Object* ReadAndActivateObjectThreaded(int instanceID, const SerializedObjectIdentifier& identifier,
                                          SerializedFile* file, bool persistent);
    // The entry stays valid only until the activation queue next grows.
    ThreadedAwakeData* CreateThreadActivationQueueEntry(SerializedFile& file,
                                                        const SerializedObjectIdentifier& identifier, int instanceID,
                                                        bool loadStarted);
    void PostReadActivationQueue(int instanceID, TypeTree* oldType, bool safeLoaded);
    Object* PreallocateObjectThreaded(int instanceID) override;
    Object* ProduceObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID,
                                  ObjectCreationMode mode);
    void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    bool ReloadFromDisk(Object* object);
    void LoadRemainingPreallocatedObjectsInternal();

    // Activation queue.
    Object* GetFromActivationQueue(int instanceID);
    Object* GetPartiallyLoadedObject(int instanceID) override;
    size_t GetActivationQueueSize();
    // The time-sliced integrator TryLocks this and hands it to the call below.
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }
    // Called with the integration mutex held; always releases it.
    Object* IntegrateObjectAndUnlockIntegrationMutexInternal(int instanceID);
    void IntegrateAllThreadedObjects();
    void LoadAndIntegrateAllPreallocatedObjects();
    void ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue);
    void ExtractAwakeFromLoadQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    void ExtractTimeSliceAwakeFromLoadQueue(TimeSliceAwakeFromLoadQueue& queue);
    // The ids that the form above appends, in the same order (bucket by bucket).
    void ExtractTimeSliceAwakeFromLoadQueue(dynamic_array<int>& instanceIDs);

    // The object model's seam.
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& local) override;
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local) override;

    // The global managers' seam: the preload data's objects, then the whole file.
    bool LoadPreloadedObjectsAndFile(Object& preloadData, const core::string& path) override;

protected:
    void AddStream();

private:
    typedef vector_map<int, int, std::less<int>, stl_allocator<std::pair<int, int>, kMemSerialization>> IndexMap;
    typedef std::vector<IndexMap, stl_allocator<IndexMap, kMemSerialization>> IndexMaps;
    struct CompareStringInsensitive
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    typedef vector_map<core::string, core::string, CompareStringInsensitive,
                       stl_allocator<std::pair<core::string, core::string>, kMemSerialization>>
        PathRemaps;
    typedef std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemSerialization>>
        ResidentFiles;
    typedef core::hash_map<int, ThreadedAwakeData> ActivationQueue;

    void PostLoadStreamNameSpace(int index);
    void CleanupStream(StreamNameSpace& stream, bool cleanupDestroyed);
    static bool IsDestroyed(const StreamNameSpace& stream, int64_t localIdentifier);
    static void SetIndex(IndexMap& map, int key, int value);

    [[maybe_unused]] MemLabelId m_Label; // the label the manager was made with
    dynamic_array<StreamNameSpace> m_Streams;
    IndexMaps m_GlobalToLocalNameSpace;
    IndexMaps m_LocalToGlobalNameSpace;
    Remapper* m_Remapper;
    PathRemaps m_PathRemaps;
    int m_ActiveReadNameSpace;  // also the recursion guard of ReadObject
    int m_ActiveWriteNameSpace; // never set by the player, which writes no files
    ResidentFiles m_ResidentFiles;

    // Lock order: m_Mutex, then m_IntegrationMutex, then the object-creation lock.
    Mutex m_Mutex;              // streams, path names, index tables, remaps, remapper; held for a whole load
    Mutex m_IntegrationMutex;   // the activation queue only; held briefly
    Mutex m_ResidentFilesMutex; // innermost: taken under m_Mutex, never the other way round
    ActivationQueue m_ThreadedObjectActivationQueue;
};

// Files identified by path name; the player's one persistent manager.
class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager(MemLabelId label);
    ~PathNamePersistentManager() override;

    int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) override;
    int InsertPathNameInternal(const core::string& path, bool create) override;
    core::string PathIDToPathNameInternal(int index) override;
    FileIdentifier PathIDToFileIdentifierInternal(int index) override;

private:
    typedef std::map<core::string, int, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, int>, kMemManager>>
        PathToIndex;
    PathToIndex m_PathToIndex;                                                             // lower-cased path -> index
    std::vector<core::string, stl_allocator<core::string, kMemSerialization>> m_PathNames; // as first given
};

// Creates the global manager and installs it behind the object model's seams.
void InitPathNamePersistentManager();
PersistentManager* GetPersistentManager();
void CleanupPersistentManager();

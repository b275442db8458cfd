// Loading file objects: producing, reading on the loading thread into the
// activation queue, and integrating on the main thread.
#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TimeSliceAwakeFromLoadQueue.h"

#include <algorithm>

// Loads file objects in two stages: reading, allowed on a loading thread, fills the activation
// queue, and integration on the main thread enters objects into the id map and awakens them. A
// load drops ids already queued or in memory, resolves the rest to file positions and reads each
// object, while the objects it references are merely preallocated. Those are then read in repeated
// passes until no unread entry remains. The manager mutex covers a whole load and the integration
// mutex guards the queue; both are taken again by nested calls on the same thread, so they must be
// recursive.
void LoadProgress::ItemProcessed()
{
    // The cap keeps the output from passing maxProgress when more items are processed than were
    // announced.
    itemsDone = std::min(itemsDone + 1.0f, totalItems);
    // With totalItems 4 and maxProgress 0.5, the first item writes 1 * 0.5 / 4 = 0.125 and the
    // fourth writes 0.5. A total of zero would divide by zero, so it reports 1.0 at once, whatever
    // maxProgress is.
    if (progress != nullptr)
        *progress = totalItems == 0.0f ? 1.0f : itemsDone * maxProgress / totalItems;
}

void LoadProgress::InvokeCallbacks(Object& object)
{
    for (size_t i = 0; i < callbacks.size(); ++i)
        callbacks[i].callback(object, callbacks[i].userData);
}

// Entries are zeroed rather than removed, so the array keeps its length and a caller that counts
// progress per entry still reaches its total.
void PrepareLoadObjects(const Remapper& remapper, dynamic_array<ObjectLoadData>& objects, bool sortByFile)
{
    for (size_t i = 0; i < objects.size(); ++i)
    {
        if (!remapper.InstanceIDToSerializedObjectIdentifier(objects[i].instanceID, objects[i].identifier))
            objects[i].instanceID = 0;
    }
    // Sorting groups the reads by file and orders them within it: (2,5), (1,9), (1,3) becomes
    // (1,3), (1,9), (2,5). Without it the caller's order is the load order.
    if (sortByFile)
        std::stable_sort(objects.begin(), objects.end());
}

// Producing.

Object* PersistentManager::ProduceObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                                 int instanceID, ObjectCreationMode mode)
{
    const Orrery::Type* type = nullptr;
    LocalSerializedObjectIdentifier script;
    MemLabelId label = kMemBaseObject;
    // Type, script reference and memory label come from the file's own record of the object. When
    // there is none, the result is null without an error message.
    if (!file.GetProduceData(identifier.localIdentifierInFile, type, script, label))
        return nullptr;

    Object* object = Object::Produce(Object::GetTypeStatic(), type, instanceID, label, mode);
    if (object == nullptr)
    {
        // The type is tested before it is used in the message, because a missing type is itself
        // one of the reasons why producing can fail.
        if (type != nullptr)
            ErrorStringMsg("Could not produce class with ID %d.\nThis could be caused by a class being stripped from "
                           "the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                           type->GetPersistentTypeID());
        else
            ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }
    // Script objects rebuild their scripting instance from the script reference
    // here once script behaviours exist as a class; until then none can be produced.
    return object;
}

// Reading.

ThreadedAwakeData* PersistentManager::CreateThreadActivationQueueEntry(SerializedFile& file,
                                                                       const SerializedObjectIdentifier& identifier,
                                                                       int instanceID, bool loadStarted)
{
    // Held from the lookup through the insertion, so two callers cannot both miss the entry and
    // produce two objects for one id.
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found != m_ThreadedObjectActivationQueue.end())
    {
        // Upgrades a preallocated entry in place, so that references already handed out point at
        // the object about to be read. The flag is only ever raised here: a later preallocation
        // passes false and must not make a started entry look unread.
        if (loadStarted)
            found->second.loadStarted = true;
        return &found->second;
    }
    Object* object = ProduceObjectInternal(file, identifier, instanceID, kCreateObjectFromNonMainThread);
    // Nothing is queued for an object that could not be produced, so entries made here have a
    // non-null object.
    if (object == nullptr)
        return nullptr;
    ThreadedAwakeData data;
    data.instanceID = instanceID;
    data.object = object;
    data.loadStarted = loadStarted;
    return &m_ThreadedObjectActivationQueue.insert(instanceID, data).first->second;
}

// Finishes an entry after its data has been read. The entry is looked up again by id because the
// read may have grown the queue and moved it; if it is no longer queued, there is nothing to do.
void PersistentManager::PostReadActivationQueue(int instanceID, TypeTree* oldType, bool safeLoaded)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found == m_ThreadedObjectActivationQueue.end())
        return;
    found->second.object->AwakeFromLoadThreaded();
    found->second.oldType = oldType;
    found->second.safeLoaded = safeLoaded;
    // Set last and under the mutex: this flag lets the main thread integrate the object by id, so
    // the threaded awake must have run and the type data must be in place by then.
    found->second.completedThreadAwake = true;
}

// Queues an entry, reads the data into its object and marks it complete. A caller that has the
// file open passes it and skips the availability lookup; with null the file is found through the
// identifier. Returns null when the file lacks the object or its type cannot be produced.
Object* PersistentManager::ReadAndActivateObjectThreaded(int instanceID, const SerializedObjectIdentifier& identifier,
                                                         SerializedFile* file, bool persistent)
{
    Mutex::AutoLock lock(m_Mutex);
    if (file == nullptr)
        file = GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex,
                                                          identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;

    Object* object;
    {
        ThreadedAwakeData* entry = CreateThreadActivationQueueEntry(*file, identifier, instanceID, true);
        if (entry == nullptr)
            return nullptr;
        // Reading may preallocate more objects and grow the queue: keep no entry pointer.
        object = entry->object;
    }

    // The active name space tells the file against which references are resolved during the read.
    // The previous value is saved and put back, not reset to -1, so that a read nested in another
    // leaves the outer one with its own file.
    const int previousNameSpace = m_ActiveReadNameSpace;
    m_ActiveReadNameSpace = identifier.serializedFileIndex;
    TypeTree* oldType = nullptr;
    bool safeLoaded = false;
    file->ReadObject(identifier.localIdentifierInFile, kCreateObjectFromNonMainThread, persistent, &oldType,
                     &safeLoaded, *object);
    m_ActiveReadNameSpace = previousNameSpace;
    PostReadActivationQueue(instanceID, oldType, safeLoaded);
    return object;
}

// Returns an object whose load has started or which is in memory, and otherwise reads it now. An
// entry that is only preallocated does not count as loaded and goes on to the read, which fills
// the same object.
Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
        // A started entry is returned even when its read has not completed, so an object reached
        // again during its own read is not read a second time.
        if (found != m_ThreadedObjectActivationQueue.end() && found->second.loadStarted)
            return found->second.object;
        // An object in memory must not be produced a second time under the same id.
        Mutex::AutoLock creationLock(gCreateObjectMutex);
        if (Object* inMemory = Object::IDToPointer(instanceID))
            return inMemory;
    }
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    return ReadAndActivateObjectThreaded(instanceID, identifier, nullptr, true);
}

// Gives a reference something to point at before the target's data is read. Reading the target
// right here would recurse along the whole chain of references; instead its entry waits for
// LoadRemainingPreallocatedObjectsInternal.
Object* PersistentManager::PreallocateObjectThreaded(int instanceID)
{
    // Called by the thread that reads and so holds the manager mutex already;
    // taking it first keeps the lock order for any other caller.
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    {
        Mutex::AutoLock creationLock(gCreateObjectMutex);
        if (Object* inMemory = Object::IDToPointer(instanceID))
            return inMemory;
    }
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found != m_ThreadedObjectActivationQueue.end())
        return found->second.object;

    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file =
        GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return nullptr;
    // Passing false for loadStarted is what makes the later passes pick this entry up.
    ThreadedAwakeData* entry = CreateThreadActivationQueueEntry(*file, identifier, instanceID, false);
    return entry != nullptr ? entry->object : nullptr;
}

// Overwrites with 0 the ids that need no load, in the caller's array. With 10 in the queue, {10,
// 20} becomes {0, 20}, and the id map is then checked for what is left.
void PersistentManager::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        for (int i = 0; i < count; ++i)
        {
            if (m_ThreadedObjectActivationQueue.find(instanceIDs[i]) != m_ThreadedObjectActivationQueue.end())
                instanceIDs[i] = 0;
        }
    }
    // The queue is checked before the map because integration moves objects in that direction. The
    // integration mutex is already released here, so the two locks are not nested.
    Mutex::AutoLock creationLock(gCreateObjectMutex);
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
}

// Reads the objects that earlier reads only preallocated, and whatever those reads preallocate in
// turn.
void PersistentManager::LoadRemainingPreallocatedObjectsInternal()
{
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<ObjectLoadData> pending(kMemTempAlloc);
    pending.reserve(100);
    // One pass is not enough: if B is pending and refers to C, reading B queues C as unstarted,
    // the second pass reads C, and the third finds nothing and ends the loop.
    for (;;)
    {
        pending.clear();
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            for (ActivationQueue::iterator it = m_ThreadedObjectActivationQueue.begin();
                 it != m_ThreadedObjectActivationQueue.end(); ++it)
            {
                if (it->second.loadStarted)
                    continue;
                // Marked now so that an entry that cannot be read (its file went
                // away) is not collected again, which would loop forever.
                it->second.loadStarted = true;
                ObjectLoadData data;
                data.instanceID = it->first;
                // Collected into a list first, since reading inserts into the queue and would
                // disturb an iteration still under way.
                pending.push_back(data);
            }
        }
        if (pending.empty())
            break;
        PrepareLoadObjects(*m_Remapper, pending, true);
        for (size_t i = 0; i < pending.size(); ++i)
        {
            if (pending[i].instanceID != 0)
                ReadAndActivateObjectThreaded(pending[i].instanceID, pending[i].identifier, nullptr, true);
        }
    }
}

// Reads the listed objects into the activation queue without integrating them. Ids that are
// already loaded, or unknown to the remapper, still advance the progress but reach no callback.
void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress& progress, bool sortByFile)
{
    if (count <= 0 || instanceIDs == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);

    // A private copy, because the check below zeroes entries and the caller's array is const.
    dynamic_array<int> ids(kMemTempAlloc);
    ids.insert(ids.begin(), instanceIDs, instanceIDs + count);
    CheckInstanceIDsLoaded(ids.data(), int(ids.size()));

    dynamic_array<ObjectLoadData> objects(kMemTempAlloc);
    objects.resize_initialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        objects[i].instanceID = ids[i];
    PrepareLoadObjects(*m_Remapper, objects, sortByFile);

    for (size_t i = 0; i < objects.size(); ++i)
    {
        progress.ItemProcessed();
        if (objects[i].instanceID == 0)
            continue;
        Object* object = ReadAndActivateObjectThreaded(objects[i].instanceID, objects[i].identifier, nullptr, true);
        if (object != nullptr)
            progress.InvokeCallbacks(*object);
    }
    // Runs after the listed objects, so those have been read in the requested order and only
    // references outside the list remain. These neither advance the progress nor reach the
    // callbacks.
    LoadRemainingPreallocatedObjectsInternal();
}

// A count of -1 loads every object the file lists. Otherwise the caller supplies count local
// identifiers and may pass an instanceIDs array to receive the ids; entries that were already
// loaded come back as 0.
bool PersistentManager::LoadFileCompletelyThreaded(const core::string& path, int64_t* localIdentifiers,
                                                   int* instanceIDs, int count, bool preallocate,
                                                   LoadProgress& progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index < 0)
        return true;
    SerializedFile* file = GetStreamNameSpaceInternal(index).stream;
    if (file == nullptr)
        return true;

    dynamic_array<int64_t> allLocalIdentifiers(kMemTempAlloc);
    dynamic_array<int> allInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetAllFileIDs(path, allLocalIdentifiers);
        count = int(allLocalIdentifiers.size());
        // Added to the total rather than assigned, as the number of objects is known only now and
        // the caller may have announced other items.
        progress.totalItems += float(count);
        allInstanceIDs.resize_initialized(allLocalIdentifiers.size());
        localIdentifiers = allLocalIdentifiers.data();
        instanceIDs = allInstanceIDs.data();
    }
    else if (count < 0 || localIdentifiers == nullptr)
        return true;
    else if (instanceIDs == nullptr)
    {
        allInstanceIDs.resize_initialized(size_t(count));
        instanceIDs = allInstanceIDs.data();
    }

    bool rangeReserved = false;
    if (preallocate)
    {
        // Starting from 0 means that negative identifiers do not influence the range: 3, -7 and 12
        // give 12.
        int64_t highest = 0;
        for (int i = 0; i < count; ++i)
            highest = std::max(highest, localIdentifiers[i]);
        rangeReserved = m_Remapper->SetPreallocatedRange(index, highest);
        if (!rangeReserved)
            WarningStringMsg("The local identifiers of '%s' are too large for computed instance ids; its objects are "
                             "mapped one by one",
                             path.c_str());
    }
    // Inside the range the ids are computed; identifiers outside it (and every id
    // without a range) come from the maps and may already be loaded.
    for (int i = 0; i < count; ++i)
        instanceIDs[i] = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localIdentifiers[i]));
    CheckInstanceIDsLoaded(instanceIDs, count);

    for (int i = 0; i < count; ++i)
    {
        progress.ItemProcessed();
        // Destroyed objects stay absent from their file for the rest of the run.
        if (instanceIDs[i] == 0 || IsDestroyed(m_Streams[index], localIdentifiers[i]))
            continue;
        Object* object = ReadAndActivateObjectThreaded(
            instanceIDs[i], SerializedObjectIdentifier(index, localIdentifiers[i]), file, !preallocate);
        if (object != nullptr)
            progress.InvokeCallbacks(*object);
    }

    LoadRemainingPreallocatedObjectsInternal();
    // Cleared only after the remaining preallocated objects are read, because their references are
    // still being turned into ids until then. There is no return between reserving and clearing,
    // and a new one would have to clear the range too.
    if (rangeReserved)
        m_Remapper->ClearPreallocatedRange();
    return false;
}

// Loads and integrates in one call, so it belongs on the main thread. Integration runs even when
// the file did not open, and takes in whatever earlier loads left in the queue.
bool PersistentManager::LoadFileCompletely(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    LoadProgress progress;
    const bool nothingLoaded = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllThreadedObjects();
    return nothingLoaded;
}

// First tries to integrate an entry that is already complete, then falls back to a synchronous
// load. The fallback waits for the manager mutex, hence for any load in progress on another
// thread.
Object* PersistentManager::ReadObject(int instanceID, int)
{
    // An object that the loading thread has finished needs no manager mutex.
    m_IntegrationMutex.Lock();
    if (Object* integrated = IntegrateObjectAndUnlockIntegrationMutexInternal(instanceID))
        return integrated;

    // The call above has released the integration mutex on both outcomes. It must not be held
    // here, because the manager mutex comes first in the lock order.
    Mutex::AutoLock lock(m_Mutex);
    // Other threads' loads are finished once the mutex is held, so a value other than -1 means
    // that this same thread is in the middle of a read and has come back here.
    if (m_ActiveReadNameSpace != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of script classes may not load objects either: the stack trace shows which call "
                    "tried.)");
        return nullptr;
    }
    Object* object = ReadObjectThreaded(instanceID);
    // ReadObjectThreaded leaves the object in the queue. Draining the queue registers and awakens
    // it together with everything it references.
    if (object != nullptr)
        LoadAndIntegrateAllPreallocatedObjects();
    return object;
}

// Reads the stored data again into the existing object, which keeps its address and id. It
// therefore needs no queue entry and no registration, only the two awake steps.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    const int instanceID = object->GetInstanceID();
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    SerializedFile* file =
        GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }

    const int previousNameSpace = m_ActiveReadNameSpace;
    m_ActiveReadNameSpace = identifier.serializedFileIndex;
    TypeTree* oldType = nullptr;
    bool safeLoaded = false;
    file->ReadObject(identifier.localIdentifierInFile, kCreateObjectFromNonMainThread, true, &oldType, &safeLoaded,
                     *object);
    object->AwakeFromLoadThreaded();
    // Restored before the main-thread awake, since ReadObject refuses to load anything while a
    // name space is active.
    m_ActiveReadNameSpace = previousNameSpace;
    AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(*object, kDidLoadFromDisk);
    // The new data may refer to objects not yet in memory, which the read has only preallocated.
    LoadAndIntegrateAllPreallocatedObjects();
    return true;
}

// Activation queue.

Object* PersistentManager::GetFromActivationQueue(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    return found != m_ThreadedObjectActivationQueue.end() ? found->second.object : nullptr;
}

// Stricter than GetFromActivationQueue: the object is returned only after its read and threaded
// awake, though it is not yet in the id map.
Object* PersistentManager::GetPartiallyLoadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found == m_ThreadedObjectActivationQueue.end() || !found->second.completedThreadAwake)
        return nullptr;
    return found->second.object;
}

size_t PersistentManager::GetActivationQueueSize()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_ThreadedObjectActivationQueue.size();
}

// An entry that is missing or incomplete gives null and stays as it was. Both paths unlock, so the
// caller must not unlock again.
Object* PersistentManager::IntegrateObjectAndUnlockIntegrationMutexInternal(int instanceID)
{
    ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found == m_ThreadedObjectActivationQueue.end() || !found->second.completedThreadAwake)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    // The object pointer is taken out before erase invalidates the iterator.
    Object* object = found->second.object;
    m_ThreadedObjectActivationQueue.erase(found);
    // Erasing and registering happen under one hold of the mutex, so a thread that looks in the
    // queue and then in the map cannot miss the object in between.
    Object::RegisterInstanceID(object);
    m_IntegrationMutex.Unlock();
    // Runs without the integration mutex, so the awake code does not hold up a loading thread that
    // wants to queue objects.
    AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(*object, kDidLoadFromDisk);
    return object;
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ExtractAwakeFromLoadQueue(queue);
    // All objects are registered before the first is awakened, so that awake code can look up the
    // others of the same batch by id.
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
}

// Alternates reading and integrating until the queue is empty, because awake code may itself cause
// more objects to be queued. Both mutexes are held throughout, so no other thread can add entries
// between the test and the extraction.
void PersistentManager::LoadAndIntegrateAllPreallocatedObjects()
{
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    while (!m_ThreadedObjectActivationQueue.empty())
    {
        LoadRemainingPreallocatedObjectsInternal();
        IntegrateAllThreadedObjects();
    }
}

// Moves the whole queue into the caller's, which must then register and awaken the objects.
// Completion is not checked here, so the reads have to be finished before the call.
void PersistentManager::ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    for (ActivationQueue::iterator it = m_ThreadedObjectActivationQueue.begin();
         it != m_ThreadedObjectActivationQueue.end(); ++it)
    {
        if (it->second.object != nullptr)
            queue.Add(*it->second.object, it->second.oldType, it->second.safeLoaded);
    }
    m_ThreadedObjectActivationQueue.clear();
}

// Takes only the listed objects, in the order given. An id that is not queued is skipped, as is
// the second occurrence of a duplicate, since the first erased the entry.
void PersistentManager::ExtractAwakeFromLoadQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    for (int i = 0; i < count; ++i)
    {
        ActivationQueue::iterator found = m_ThreadedObjectActivationQueue.find(instanceIDs[i]);
        if (found == m_ThreadedObjectActivationQueue.end())
            continue;
        if (found->second.object != nullptr)
            queue.Add(*found->second.object, found->second.oldType, found->second.safeLoaded);
        m_ThreadedObjectActivationQueue.erase(found);
    }
}

// Lists ids and leaves the entries in the activation queue, to be integrated one by one later. The
// temporary queue serves only to sort the objects into its buckets, which fix the order of the
// result.
void PersistentManager::ExtractTimeSliceAwakeFromLoadQueue(dynamic_array<int>& instanceIDs)
{
    AwakeFromLoadQueue copy(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        for (ActivationQueue::iterator it = m_ThreadedObjectActivationQueue.begin();
             it != m_ThreadedObjectActivationQueue.end(); ++it)
        {
            if (it->second.object != nullptr)
                copy.Add(*it->second.object, it->second.oldType, it->second.safeLoaded);
        }
    }
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
    {
        const AwakeFromLoadQueue::ItemArray& items = copy.GetItemArray(bucket);
        for (size_t i = 0; i < items.size(); ++i)
            instanceIDs.push_back(items[i].instanceID);
    }
}

// Queues one command per id instead of handing over objects, so the work can be spread out while
// the objects remain findable in the activation queue.
void PersistentManager::ExtractTimeSliceAwakeFromLoadQueue(TimeSliceAwakeFromLoadQueue& queue)
{
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    ExtractTimeSliceAwakeFromLoadQueue(instanceIDs);
    for (size_t i = 0; i < instanceIDs.size(); ++i)
        queue.AddSyncCommand(instanceIDs[i]);
}

// The global managers' seam.

bool PersistentManager::LoadPreloadedObjectsAndFile(Object& preloadData, const core::string& path)
{
    // The type check must precede the static_cast below, which does no checking of its own.
    if (!preloadData.Is<PreloadData>())
    {
        ErrorStringObject("The preload table of a global managers file is not a PreloadData",
                          preloadData.GetInstanceID());
        return false;
    }
    dynamic_array<int> ids(kMemTempAlloc);
    static_cast<PreloadData&>(preloadData).GetInstanceIDArray(ids);
    LoadProgress progress(nullptr, 1.0f, float(ids.size()));
    // This only queues the preloaded objects; the integration inside LoadFileCompletely awakens
    // them too. Ids still queued at that point are zeroed by its check, so an object in both the
    // table and the file is read once.
    LoadObjectsThreaded(ids.data(), int(ids.size()), progress, true);
    // Negated because LoadFileCompletely returns true when nothing was loaded, while this method
    // returns true on success.
    return !LoadFileCompletely(path);
}

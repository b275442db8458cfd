#include "Runtime/BaseClasses/BatchDelete.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>

namespace batch_delete_detail
{
// One ring record: a 32-bit count, padding to 8, then that many pointers. A
// count of 0 is the end marker.
const size_t kRingSize = 0x100000;
const uint32_t kPointerAlignment = 8;

struct BatchDeleteManager
{
    BatchDeleteManager() : ring(ThreadedStreamBuffer::kModeThreaded, kRingSize, kMemGarbageCollector) {}

    Thread thread;
    ThreadedStreamBuffer ring;
};

BatchDeleteManager* s_Manager = nullptr;
// The slots of the ring batch reserved and not yet committed, or null. A second
// batch would be published by the first one's commit before it is filled, so
// it becomes immediate.
Object** s_OpenRingSlots = nullptr;
uint32_t s_OpenRingCount = 0;

void* BatchDeleteStep2Threaded(void* userData)
{
    ThreadedStreamBuffer& ring = *static_cast<ThreadedStreamBuffer*>(userData);
    for (;;)
    {
        const uint32_t count = ring.ReadValueType<uint32_t>();
        if (count == 0)
            break;
        Object* const* objects =
            static_cast<Object* const*>(ring.GetReadDataPointer(count * sizeof(Object*), kPointerAlignment));
        if (objects != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                if (objects[i] != nullptr)
                    delete_object_internal_step2(objects[i]);
        }
        ring.ReadReleaseData();
    }
    ring.ReadReleaseData();
    return nullptr;
}

void RunStep1(BatchDelete& batch)
{
    LockObjectCreation();
    for (uint32_t i = 0; i < batch.objectCount; ++i)
        if (batch.objects[i] != nullptr)
            delete_object_internal_step1(batch.objects[i]);
    for (uint32_t i = batch.objectCount; i < batch.reservedCount; ++i)
        batch.objects[i] = nullptr;
    UnlockObjectCreation();
}
} // namespace batch_delete_detail

void InitializeBatchDelete()
{
    using namespace batch_delete_detail;
    if (s_Manager != nullptr)
    {
        ErrorString("InitializeBatchDelete: the batch deletion thread is already running.");
        return;
    }
    BatchDeleteManager* manager = ORRERY_NEW(BatchDeleteManager, kMemGarbageCollector)();
    manager->thread.SetName("BatchDeleteObjects");
    manager->thread.SetPriority(kBelowNormalPriority);
    manager->thread.Run(&BatchDeleteStep2Threaded, &manager->ring, 0, -1);
    if (!manager->thread.IsRunning())
    {
        // Without a reader the writer would wait forever once the ring is full.
        ErrorString("InitializeBatchDelete: the batch deletion thread could not be started; objects are deleted at "
                    "once instead.");
        ORRERY_DELETE(manager, kMemGarbageCollector);
        return;
    }
    s_Manager = manager;
    s_OpenRingSlots = nullptr;
}

void CleanupBatchDelete()
{
    using namespace batch_delete_detail;
    if (s_Manager == nullptr)
        return;
    if (s_OpenRingSlots != nullptr)
    {
        // The thread reads that record before the end marker: it must hold no pointers.
        ErrorString("CleanupBatchDelete: a deletion batch was opened and never committed.");
        for (uint32_t i = 0; i < s_OpenRingCount; ++i)
            s_OpenRingSlots[i] = nullptr;
        s_OpenRingSlots = nullptr;
    }
    s_Manager->ring.WriteValueType<uint32_t>(0);
    s_Manager->ring.WriteSubmitData();
    // The end marker stops the thread once everything before it is freed.
    s_Manager->thread.WaitForExit(false);
    ORRERY_DELETE(s_Manager, kMemGarbageCollector);
}

bool IsBatchDeleteRunning()
{
    return batch_delete_detail::s_Manager != nullptr;
}

void CreateBatchDelete(BatchDelete& batch, size_t wanted)
{
    using namespace batch_delete_detail;
    batch = BatchDelete();
    if (wanted == 0)
        return;
    const uint32_t count = uint32_t(std::min<size_t>(wanted, BatchDelete::kMaxObjectsPerBatch));
    // A block larger than the ring's largest would be refused after the count word went
    // out, leaving the ring out of step: such a batch is immediate instead.
    const size_t slotBytes = count * sizeof(Object*);
    if (s_Manager != nullptr && s_OpenRingSlots == nullptr && slotBytes <= s_Manager->ring.GetMaxBlockSize())
    {
        ThreadedStreamBuffer& ring = s_Manager->ring;
        ring.WriteValueType<uint32_t>(count);
        s_OpenRingSlots = static_cast<Object**>(ring.GetWriteDataPointer(slotBytes, kPointerAlignment));
        s_OpenRingCount = count;
        batch.objects = s_OpenRingSlots;
        batch.reservedCount = count;
        return;
    }
    batch.objects = static_cast<Object**>(ORRERY_MALLOC(kMemGarbageCollector, count * sizeof(Object*)));
    batch.reservedCount = count;
    batch.immediate = true;
}

void CommitBatchDelete(BatchDelete& batch)
{
    using namespace batch_delete_detail;
    if (batch.reservedCount == 0 || batch.objects == nullptr)
    {
        batch = BatchDelete();
        return;
    }
    if (!batch.immediate && batch.objects != s_OpenRingSlots)
    {
        // Its ring is gone (clean-up ran in between) or it was committed already.
        ErrorString("CommitBatchDelete: the batch is no longer open; its objects are not deleted.");
        batch = BatchDelete();
        return;
    }
    if (batch.objectCount > batch.reservedCount)
    {
        ErrorString("CommitBatchDelete: more objects than reserved slots; the extra ones are not deleted.");
        batch.objectCount = batch.reservedCount;
    }
    RunStep1(batch);

    if (batch.immediate)
    {
        for (uint32_t i = 0; i < batch.reservedCount; ++i)
            if (batch.objects[i] != nullptr)
                delete_object_internal_step2(batch.objects[i]);
        ORRERY_FREE(kMemGarbageCollector, batch.objects);
    }
    else
    {
        s_OpenRingSlots = nullptr;
        s_Manager->ring.WriteSubmitData();
    }
    batch = BatchDelete();
}

void BatchDeleteObjectInternal(const int* instanceIDs, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, count - done);
        if (batch.reservedCount == 0)
            return;
        for (uint32_t i = 0; i < batch.reservedCount; ++i)
            batch.objects[i] = Object::IDToPointer(instanceIDs[done + i]);
        batch.objectCount = batch.reservedCount;
        done += batch.reservedCount;
        CommitBatchDelete(batch);
    }
}

#pragma once
// Deleting many objects at once in two steps: the calling (main) thread unhooks
// every object (destroy event, id map, main-thread clean-up) under the
// object-creation lock, and the "BatchDeleteObjects" thread runs the destructors
// and frees the memory later.
//
//   InitializeBatchDelete();                          // engine start-up
//   BatchDelete batch;
//   CreateBatchDelete(batch, count);                  // at most 256 slots, inside the ring
//   for (...) batch.objects[batch.objectCount++] = object;
//   CommitBatchDelete(batch);                         // unhooked now, freed on the thread
//   BatchDeleteObjectInternal(ids.data(), ids.size()); // the same for instance ids
//   CleanupBatchDelete();                             // every committed object is freed
//
// Main thread only (the ring has exactly one writer). Objects given to a batch
// must not be used after the commit. While the thread is not running (before
// start-up, after clean-up) and for a batch opened while another is still open,
// both steps run on the calling thread at the commit.
#include <cstddef>
#include <cstdint>

class Object;

struct BatchDelete
{
    enum : uint32_t
    {
        kMaxObjectsPerBatch = 256
    };

    // Slots reserved (0 to 256) and slots filled; the filled ones may hold null.
    uint32_t reservedCount = 0;
    uint32_t objectCount = 0;
    // The slots: inside the ring, or in a block of their own for an immediate batch.
    Object** objects = nullptr;
    // Both steps run at the commit on the calling thread.
    bool immediate = false;
};

// Creates the manager and starts its thread at below-normal priority.
void InitializeBatchDelete();
// Ends the thread after it freed everything committed, then frees the manager.
void CleanupBatchDelete();
bool IsBatchDeleteRunning();

// Reserves min(wanted, 256) slots, waiting for room while the ring is full.
// Wanting 0 gives an empty batch that the commit ignores.
void CreateBatchDelete(BatchDelete& batch, size_t wanted);
// Step 1 on every non-null filled slot in slot order, unused slots nulled, then
// the record is handed to the thread. The batch is empty afterwards.
void CommitBatchDelete(BatchDelete& batch);
// Deletes the objects the id map holds for the ids, in batches of at most 256;
// ids without an object are skipped.
void BatchDeleteObjectInternal(const int* instanceIDs, size_t count);

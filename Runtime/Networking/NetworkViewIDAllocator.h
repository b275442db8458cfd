#pragma once
// View ids are handed out in batches of consecutive numbers: batch b covers
// b * batchSize .. b * batchSize + batchSize - 1. The server records which
// player owns each batch; a client records the batches it was given. Both
// answer who owns an id.
//
//   NetworkViewIDAllocator allocator;              // batches of 50
//   int batch = allocator.AllocateBatch(player);   // on the server
//   allocator.FeedAvailableBatchOnClient(batch);   // on that client
//   allocator.FindOwner(NetworkViewID::Allocated(149));
//
// Main thread only.
#include "Runtime/Networking/NetworkViewID.h"

#include <cstdint>
#include <vector>

class NetworkViewIDAllocator
{
public:
    struct AvailableBatch
    {
        uint32_t first;
        uint32_t count;
    };

    NetworkViewIDAllocator() { Clear(50, 100, 0, -1); }
    void Clear(int batchSize, int minAvailable, int serverPlayerIndex, int clientPlayerIndex);
    int AllocateBatch(int playerIndex);
    void FeedAvailableBatchOnClient(unsigned batchIndex);
    int FindOwner(const NetworkViewID& id) const;

    uint32_t GetBatchSize() const { return batchSize; }
    int GetRequestedBatches() const { return requestedBatches; }
    void SetRequestedBatches(int count) { requestedBatches = count; }
    const std::vector<int32_t>& GetAllocatedBatches() const { return allocatedBatches; }
    const std::vector<uint32_t>& GetReceivedBatches() const { return receivedBatches; }
    const std::vector<AvailableBatch>& GetAvailableBatches() const { return availableBatches; }

private:
    std::vector<int32_t> allocatedBatches;
    std::vector<uint32_t> receivedBatches;
    std::vector<AvailableBatch> availableBatches;
    uint32_t batchSize = 0;
    uint32_t minAvailable = 0;
    int32_t requestedBatches = 0;
    int32_t clientPlayerIndex = -1;
    int32_t serverPlayerIndex = 0;
};

/*
 * Maps view id numbers to owning players by integer division into batches. The server's list is
 * indexed by batch number and holds the owner, while a client lists the batches it received;
 * FindOwner picks between them by whether that second list is empty.
 */
#include "Runtime/Networking/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Clear(int size, int minimum, int serverIndex, int clientIndex)
{
    batchSize = uint32_t(size);
    minAvailable = uint32_t(minimum);
    serverPlayerIndex = serverIndex;
    clientPlayerIndex = clientIndex;
    allocatedBatches.clear();
    receivedBatches.clear();
    availableBatches.clear();
    requestedBatches = 0;
}

int NetworkViewIDAllocator::AllocateBatch(int playerIndex)
{
    allocatedBatches.push_back(playerIndex);
    return int(allocatedBatches.size()) - 1;
}

void NetworkViewIDAllocator::FeedAvailableBatchOnClient(unsigned batchIndex)
{
    receivedBatches.push_back(batchIndex);
    availableBatches.push_back(AvailableBatch{batchIndex * batchSize, batchSize});
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.kind == 1)
        return serverPlayerIndex;
    // With batches of 50, id 149 gives batch 2, which covers 100 to 149.
    const uint32_t batch = batchSize != 0 ? id.id / batchSize : 0;
    if (receivedBatches.empty())
        return batch < allocatedBatches.size() ? allocatedBatches[batch] : -1;
    // A client puts batches it was not given down to the server.
    return std::find(receivedBatches.begin(), receivedBatches.end(), batch) != receivedBatches.end()
               ? clientPlayerIndex
               : serverPlayerIndex;
}

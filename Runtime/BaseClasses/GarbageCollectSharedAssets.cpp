#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"

void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorThreadState& state)
{
    if (instanceID == 0)
        return;
    auto it = state.marks.find(instanceID);
    if (it == state.marks.end() || it->second)
        return;
    it->second = true;
}

#pragma once
// The unused-asset collector's marking seam. A collection tracks the ids it may
// unload; whatever is marked as a root (or reached from one) stays:
//
//   GarbageCollectorThreadState state;
//   state.Track(texture->GetInstanceID());
//   gameObject.MarkGameObjectAndComponentDependencies(state);   // marks via MarkInstanceIDAsRoot
//   if (!state.IsMarked(texture->GetInstanceID())) ...          // unreachable
//
// One state belongs to one collecting thread.
#include "Runtime/Core/Containers/HashMap.h"

#include <cstdint>

struct GarbageCollectorThreadState
{
    explicit GarbageCollectorThreadState(MemLabelId label = kMemTempAlloc) : marks(label) {}

    // Ids the collection may unload, each with its mark.
    core::hash_map<int, bool> marks;

    void Track(int instanceID) { marks.insert(instanceID, false); }
    bool IsMarked(int instanceID) const
    {
        auto it = marks.find(instanceID);
        return it != marks.end() && it->second;
    }
};

// Marks the object with that id as reachable; 0, an untracked id and an object
// already marked are ignored.
void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorThreadState& state);

#pragma once
// Per-tree transform storage: one block per tree of transforms, owned by the tree's root,
// holding one array per attribute indexed by slot. Slot 0 is the root; the "next in order"
// thread visits the used slots in depth-first pre-order, so a subtree is a run of
// deepChildCount[slot] slots starting at the slot.
//
//   TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(16, kMemTransform);
//   TransformInternal::TakeFirstSlots(*h, 1);            // slot 0 becomes the root
//   h->localTransforms[0] = TransformTRS::Identity();
//   h->parentIndices[0] = -1;
//   h->deepChildCount[0] = 1;
//   TransformAccess root = {h, 0};
//   for (int32_t s = 0; s != -1; s = h->nextIndices[s]) ...   // pre-order walk
//   TransformInternal::DestroyTransformHierarchy(h);
//
// Jobs read the arrays through TransformAccessReadOnly while the main thread leaves the
// structure alone; every structural change happens on the main thread.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Transform;

// Local position (x, y, z, 0), rotation and scale (x, y, z, 0) as three four-float vectors,
// so that each is loaded and stored as one 16-byte value.
struct alignas(16) TransformTRS
{
    Vector4f t;
    Quaternionf q;
    Vector4f s;

    static TransformTRS Identity()
    {
        TransformTRS trs;
        trs.t = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        trs.q = Quaternionf::identity();
        trs.s = Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
        return trs;
    }
};
static_assert(sizeof(TransformTRS) == 48, "three 16-byte vectors");

struct TransformHierarchy
{
    uint32_t capacity;
    // First free slot; -1 when every slot is used.
    int32_t firstFree;

    TransformTRS* localTransforms;
    int32_t* parentIndices;
    // Number of transforms in the subtree rooted at the slot, the slot included.
    uint32_t* deepChildCount;
    // Owner of each slot; main thread only, jobs never follow these.
    Transform** mainThreadOnlyTransformPointers;

    // Position in the change dispatch's queue; -1 when not queued, -2 while a batched query
    // keeps it queued and has not compacted the queue yet.
    int32_t changeDispatchIndex;
    // OR of the changed masks set since the last query that cleared them.
    uint64_t combinedSystemChanged;
    // Copies of the dispatch's masks of the systems interested in position, rotation and scale.
    uint64_t systemInterestedPosition;
    uint64_t systemInterestedRotation;
    uint64_t systemInterestedScale;

    uint64_t* systemChanged;
    uint64_t* systemInterested;
    uint32_t* hierarchySystemInterested;
    int32_t* transformType;
    // Depth-first pre-order thread over the used slots; the free slots form a second list
    // through the same arrays, starting at firstFree.
    int32_t* nextIndices;
    int32_t* prevIndices;

    MemLabelId memLabel;
};

// One transform's data: its tree's block and its slot there.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    static constexpr TransformAccess Null() { return TransformAccess{nullptr, 0xFFFFFFFFu}; }
    bool IsNull() const { return hierarchy == nullptr; }
    bool operator==(const TransformAccess& o) const { return hierarchy == o.hierarchy && index == o.index; }
    bool operator!=(const TransformAccess& o) const { return !(*this == o); }
};

// The same handle for readers that must not write (jobs, query callbacks).
struct TransformAccessReadOnly
{
    const TransformHierarchy* hierarchy;
    uint32_t index;

    TransformAccessReadOnly() = default;
    constexpr TransformAccessReadOnly(const TransformHierarchy* h, uint32_t i) : hierarchy(h), index(i) {}
    constexpr TransformAccessReadOnly(const TransformAccess& a) : hierarchy(a.hierarchy), index(a.index) {}
    static constexpr TransformAccessReadOnly Null() { return TransformAccessReadOnly(nullptr, 0xFFFFFFFFu); }
    bool IsNull() const { return hierarchy == nullptr; }
    bool operator==(const TransformAccessReadOnly& o) const { return hierarchy == o.hierarchy && index == o.index; }
    bool operator!=(const TransformAccessReadOnly& o) const { return !(*this == o); }
};

namespace TransformInternal
{
// A block of capacity slots, all free in ascending order; the other arrays are left
// uninitialised, every user fills a slot before it becomes used.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
// Leaves the change queue first when queued; null does nothing.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// Takes slots 0 .. count - 1 of a fresh block and chains them 0, 1, ..., count - 1.
// Returns false (with an error) when the block is not fresh or too small.
bool TakeFirstSlots(TransformHierarchy& hierarchy, uint32_t count);

// Copies the subtree of source slot into the first slots of the fresh block destination, in
// pre-order (the subtree root lands in slot 0). Parent indices are left to the caller.
// With permanentOnly the copy keeps only the permanent interests given (cloning).
bool CopyTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination,
                               uint64_t permanentChangeInterests, uint64_t extraChangedBits,
                               uint32_t permanentHierarchyInterests, bool permanentOnly);

// Copies the subtree into free slots of destination, taken from its free list in list order;
// first and last name the copied run, which is chained in pre-order and detached from the
// free list but not yet threaded in. The caller grows the block first; a block that runs out
// of free slots reports an error and copies nothing.
bool AddTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination,
                              int32_t& outFirst, int32_t& outLast, uint64_t permanentChangeInterests,
                              uint64_t extraChangedBits, uint32_t permanentHierarchyInterests, bool permanentOnly);

// Splices the detached run first .. last into the order thread after slot after.
void InsertTransformThreadAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last);
// Takes the run first .. last (a whole subtree) out of the order thread.
void RemoveTransformThread(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// Puts a run that is out of the thread at the head of the free list.
void FreeTransformThread(TransformHierarchy& hierarchy, int32_t first, int32_t last);

// Adds delta to the subtree size of slot and of each of its ancestors; slot -1 does nothing.
void UpdateDeepChildCountUpwards(TransformHierarchy& hierarchy, int32_t slot, int32_t delta);

// The last slot of the subtree of slot in pre-order, found by walking the thread.
int32_t FindLastSlotOfSubtree(const TransformHierarchy& hierarchy, uint32_t slot);
// Number of free slots, counted along the free list.
uint32_t CountFreeSlots(const TransformHierarchy& hierarchy);

// Sets mask AND interest in the changed mask of every slot of the subtree and in the
// hierarchy's combined mask. Queueing is the caller's business. Inline for a leaf,
// which an animator's or a script's write usually is; deeper subtrees out of line.
void MarkDeepSubtreeChanged(TransformAccess access, uint64_t mask);
[[gnu::always_inline]] inline void MarkSubtreeChanged(TransformAccess access, uint64_t mask)
{
    if (mask == 0)
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    if (hierarchy.deepChildCount[access.index] != 1)
    {
        MarkDeepSubtreeChanged(access, mask);
        return;
    }
    const uint64_t bits = mask & hierarchy.systemInterested[access.index];
    hierarchy.systemChanged[access.index] |= bits;
    hierarchy.combinedSystemChanged |= bits;
}

// Scale classification of one slot's local scale: 0 none, 1 uniform, 2 non-uniform,
// plus 4 for an odd number of negative components (only with 2).
int32_t CalculateTransformType(TransformAccess access);
int32_t CalculateTransformTypeFromScale(const Vector4f& scale);
// Stores the classification in the slot.
void OnScaleChangedCalculateTransformType(TransformAccess access);
// Combines one level's classification with its parent's.
int32_t CombineTransformTypes(int32_t child, int32_t parent);
} // namespace TransformInternal

// The combined classification of the slot and all its ancestors.
int32_t CalculateHierarchyTransformType(TransformAccessReadOnly access);

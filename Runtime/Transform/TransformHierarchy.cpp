/*
 * Keeps a tree of transforms in one block of parallel arrays and edits its structure by relinking
 * slot numbers. The next and previous arrays carry two lists, the pre-order thread of used slots
 * and the free list, so a slot changes state without its data moving. Copies take slots from the
 * free list, after which the caller fills the parent indices, splices the run into the thread and
 * corrects the subtree sizes; removal unthreads a run before freeing it. Subtree walks trust
 * deepChildCount for their length, so sizes and thread must agree.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformDispatchInterface.h"

#include <cmath>

namespace TransformHierarchyStorage
{
struct CopyMasks
{
    uint64_t permanentChangeInterests;
    uint64_t extraChangedBits;
    uint32_t permanentHierarchyInterests;
    bool permanentOnly;
};

// One slot's data; returns the changed mask written so the caller can fold it into the
// destination's combined mask once.
inline uint64_t CopySlot(const TransformHierarchy& source, int32_t from, TransformHierarchy& destination, int32_t to,
                         const CopyMasks& masks)
{
    // The parent index and thread links are not copied: they are slot numbers of the source block
    // and mean nothing in the destination.
    destination.localTransforms[to] = source.localTransforms[from];
    destination.transformType[to] = source.transformType[from];
    destination.deepChildCount[to] = source.deepChildCount[from];
    // The owner comes over unchanged, so the copy names the source's Transform until the slot is
    // given another.
    destination.mainThreadOnlyTransformPointers[to] = source.mainThreadOnlyTransformPointers[from];

    const uint64_t interest = source.systemInterested[from];
    const uint64_t changed = source.systemChanged[from] | masks.extraChangedBits;
    const uint32_t hierarchyInterest = source.hierarchySystemInterested[from];
    uint64_t newInterest = interest;
    uint32_t newHierarchyInterest = hierarchyInterest;
    if (masks.permanentOnly)
    {
        newInterest = masks.permanentChangeInterests & interest;
        newHierarchyInterest = masks.permanentHierarchyInterests & hierarchyInterest;
    }
    // Changed bits stay a subset of the interests. With interest 0b0110, permanent interests
    // 0b0011 and changed 0b1110, a permanent-only copy keeps interest 0b0010 and changed 0b0010.
    const uint64_t newChanged = newInterest & changed;
    destination.systemInterested[to] = newInterest;
    destination.systemChanged[to] = newChanged;
    destination.hierarchySystemInterested[to] = newHierarchyInterest;
    return newChanged;
}

constexpr int32_t kNoScale = kNoScaleTransform;
constexpr int32_t kUniformScale = kUniformScaleTransform;
constexpr int32_t kNonUniformScale = kNonUniformScaleTransform;
constexpr int32_t kOddNegativeScale = kOddNegativeScaleTransform;

inline bool IsSlotInRange(const TransformHierarchy& hierarchy, int64_t slot)
{
    return slot >= 0 && slot < static_cast<int64_t>(hierarchy.capacity);
}
} // namespace TransformHierarchyStorage

namespace TransformInternal
{
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy* hierarchy = nullptr;
    BatchAllocator batch;
    // The struct and its arrays come from one commit, which is why destruction frees a single
    // pointer. Nothing may be written through hierarchy until Commit has succeeded.
    const int root = batch.Allocate(hierarchy);
    batch.AllocateField(root, &TransformHierarchy::localTransforms, capacity, 16);
    batch.AllocateField(root, &TransformHierarchy::parentIndices, capacity);
    batch.AllocateField(root, &TransformHierarchy::deepChildCount, capacity);
    batch.AllocateField(root, &TransformHierarchy::mainThreadOnlyTransformPointers, capacity);
    batch.AllocateField(root, &TransformHierarchy::transformType, capacity);
    batch.AllocateField(root, &TransformHierarchy::systemChanged, capacity);
    batch.AllocateField(root, &TransformHierarchy::systemInterested, capacity);
    batch.AllocateField(root, &TransformHierarchy::hierarchySystemInterested, capacity);
    batch.AllocateField(root, &TransformHierarchy::nextIndices, capacity);
    batch.AllocateField(root, &TransformHierarchy::prevIndices, capacity);
    if (batch.Commit(label) == nullptr)
        return nullptr;

    hierarchy->capacity = capacity;
    // Capacity 4 gives next 1, 2, 3, -1 and previous -1, 0, 1, 2. TakeFirstSlots relies on this
    // ascending order, as it cuts the list by slot number.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        hierarchy->prevIndices[i] = static_cast<int32_t>(i) - 1;
        hierarchy->nextIndices[i] = static_cast<int32_t>(i) + 1;
    }
    if (capacity != 0)
        hierarchy->nextIndices[capacity - 1] = -1;
    hierarchy->firstFree = capacity != 0 ? 0 : -1;

    const ITransformChangeDispatch& dispatch = GetTransformChangeDispatchInterface();
    // Must start at -1, since destruction takes another value to mean that the block is queued.
    hierarchy->changeDispatchIndex = -1;
    hierarchy->combinedSystemChanged = 0;
    hierarchy->systemInterestedPosition =
        dispatch.GetChangeMaskForInterest(ITransformChangeDispatch::kInterestPosition);
    hierarchy->systemInterestedRotation =
        dispatch.GetChangeMaskForInterest(ITransformChangeDispatch::kInterestRotation);
    hierarchy->systemInterestedScale = dispatch.GetChangeMaskForInterest(ITransformChangeDispatch::kInterestScale);
    hierarchy->memLabel = label;
    return hierarchy;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // The queue has to let go of the block before its memory is released. A value of -2 counts as
    // queued here too.
    if (hierarchy->changeDispatchIndex != -1)
        GetTransformChangeDispatchInterface().RemoveFromQueue(*hierarchy);
    free_alloc_internal(hierarchy, hierarchy->memLabel);
}

bool TakeFirstSlots(TransformHierarchy& hierarchy, uint32_t count)
{
    if (count == 0)
        return true;
    if (hierarchy.firstFree != 0 || count > hierarchy.capacity)
    {
        ErrorString("Transform hierarchy: the first slots can only be taken from a fresh block large enough");
        return false;
    }
    // With capacity 5 and count 3, firstFree becomes 3 and the list splits into 0, 1, 2 and 3, 4.
    // Taking all the slots leaves firstFree at -1.
    const int32_t last = static_cast<int32_t>(count) - 1;
    hierarchy.firstFree = hierarchy.nextIndices[last];
    if (hierarchy.firstFree != -1)
        hierarchy.prevIndices[hierarchy.firstFree] = -1;
    hierarchy.nextIndices[last] = -1;
    return true;
}

// Destination slot k receives the k-th transform met on the source's thread, so source slots 5, 2,
// 7 land in 0, 1, 2. The caller has to translate parent indices to the new numbers.
bool CopyTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination,
                               uint64_t permanentChangeInterests, uint64_t extraChangedBits,
                               uint32_t permanentHierarchyInterests, bool permanentOnly)
{
    if (!TransformHierarchyStorage::IsSlotInRange(source, sourceSlot))
    {
        ErrorString("Transform hierarchy: copy from a slot outside the block");
        return false;
    }
    const uint32_t count = source.deepChildCount[sourceSlot];
    if (!TakeFirstSlots(destination, count))
        return false;

    const TransformHierarchyStorage::CopyMasks masks = {permanentChangeInterests, extraChangedBits,
                                                        permanentHierarchyInterests, permanentOnly};
    uint64_t combined = 0;
    int32_t from = static_cast<int32_t>(sourceSlot);
    for (uint32_t k = 0; k < count; ++k)
    {
        combined |= TransformHierarchyStorage::CopySlot(source, from, destination, static_cast<int32_t>(k), masks);
        from = source.nextIndices[from];
    }
    destination.combinedSystemChanged |= combined;
    return true;
}

bool AddTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& destination,
                              int32_t& outFirst, int32_t& outLast, uint64_t permanentChangeInterests,
                              uint64_t extraChangedBits, uint32_t permanentHierarchyInterests, bool permanentOnly)
{
    // Set before the checks, so a failure or an empty subtree hands back -1 for both ends.
    outFirst = -1;
    outLast = -1;
    if (!TransformHierarchyStorage::IsSlotInRange(source, sourceSlot))
    {
        ErrorString("Transform hierarchy: copy from a slot outside the block");
        return false;
    }
    const uint32_t count = source.deepChildCount[sourceSlot];
    if (count == 0)
        return true;

    // Check the free list before writing anything, so a block that was not grown stays intact.
    int32_t free = destination.firstFree;
    // The walk starts on the first free slot and so needs count - 1 steps. For count 3 and two
    // free slots, the second step reaches -1 and the copy is refused.
    for (uint32_t k = 1; k < count && free != -1; ++k)
        free = destination.nextIndices[free];
    if (free == -1)
    {
        ErrorStringMsg("Transform hierarchy: %u free slots needed to append a subtree, the block has fewer", count);
        return false;
    }

    const TransformHierarchyStorage::CopyMasks masks = {permanentChangeInterests, extraChangedBits,
                                                        permanentHierarchyInterests, permanentOnly};
    uint64_t combined = 0;
    int32_t from = static_cast<int32_t>(sourceSlot);
    int32_t to = destination.firstFree;
    int32_t last = to;
    for (uint32_t k = 0; k < count; ++k)
    {
        combined |= TransformHierarchyStorage::CopySlot(source, from, destination, to, masks);
        last = to;
        from = source.nextIndices[from];
        to = destination.nextIndices[to];
    }
    destination.combinedSystemChanged |= combined;

    // The run keeps the free list's links, which already chain it in the order written.
    outFirst = destination.firstFree;
    outLast = last;
    // Read before the run's end is cut. From a free list 6, 3, 8 with count 2, the run is 6, 3 and
    // firstFree becomes 8.
    destination.firstFree = destination.nextIndices[last];
    if (destination.firstFree != -1)
        destination.prevIndices[destination.firstFree] = -1;
    destination.nextIndices[last] = -1;
    return true;
}

// Splicing after a parent makes the run its first child; splicing after
// FindLastSlotOfSubtree(parent) makes it the last. The slot after must not be -1, and the sizes
// are left for UpdateDeepChildCountUpwards.
void InsertTransformThreadAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last)
{
    const int32_t old = hierarchy.nextIndices[after];
    hierarchy.nextIndices[after] = first;
    hierarchy.prevIndices[first] = after;
    hierarchy.nextIndices[last] = old;
    if (old != -1)
        hierarchy.prevIndices[old] = last;
}

// Both neighbours are read before the ends are cut, then joined: 0, 1, 5, 6, 2 without 5, 6 is 0,
// 1, 2. Links inside the run stay, so it can be spliced in again or freed.
void RemoveTransformThread(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    const int32_t before = hierarchy.prevIndices[first];
    const int32_t after = hierarchy.nextIndices[last];
    hierarchy.prevIndices[first] = -1;
    if (before != -1)
        hierarchy.nextIndices[before] = after;
    hierarchy.nextIndices[last] = -1;
    if (after != -1)
        hierarchy.prevIndices[after] = before;
}

// The run must be unthreaded first, because its outer links are overwritten and its old neighbours
// would otherwise lead into the free list. Its slots are the next to be reused.
void FreeTransformThread(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    hierarchy.nextIndices[last] = hierarchy.firstFree;
    if (hierarchy.firstFree != -1)
        hierarchy.prevIndices[hierarchy.firstFree] = last;
    hierarchy.prevIndices[first] = -1;
    hierarchy.firstFree = first;
}

// Start from the parent of an attached or removed subtree, with its size as delta. The 64-bit sum
// lets a negative delta work on the unsigned count: 5 and -2 give 3.
void UpdateDeepChildCountUpwards(TransformHierarchy& hierarchy, int32_t slot, int32_t delta)
{
    while (slot != -1)
    {
        hierarchy.deepChildCount[slot] =
            static_cast<uint32_t>(static_cast<int64_t>(hierarchy.deepChildCount[slot]) + delta);
        slot = hierarchy.parentIndices[slot];
    }
}

// Takes size - 1 steps, so a leaf is its own last slot. The sizes must still match the thread, so
// call it before a removal adjusts either.
int32_t FindLastSlotOfSubtree(const TransformHierarchy& hierarchy, uint32_t slot)
{
    int32_t last = static_cast<int32_t>(slot);
    const uint32_t count = hierarchy.deepChildCount[slot];
    for (uint32_t k = 1; k < count; ++k)
        last = hierarchy.nextIndices[last];
    return last;
}

uint32_t CountFreeSlots(const TransformHierarchy& hierarchy)
{
    uint32_t count = 0;
    // The bound ends the loop on a list that runs in a circle; the result is then capacity + 1.
    for (int32_t s = hierarchy.firstFree; s != -1 && count <= hierarchy.capacity; s = hierarchy.nextIndices[s])
        ++count;
    return count;
}

void MarkDeepSubtreeChanged(TransformAccess access, uint64_t mask)
{
    TransformHierarchy& hierarchy = *access.hierarchy;
    const uint32_t count = hierarchy.deepChildCount[access.index];
    uint64_t combined = 0;
    int32_t slot = static_cast<int32_t>(access.index);
    for (uint32_t k = 0; k < count; ++k)
    {
        // A slot takes just the bits it is interested in: mask 0b0101 on interest 0b0110 sets
        // 0b0100.
        const uint64_t bits = mask & hierarchy.systemInterested[slot];
        hierarchy.systemChanged[slot] |= bits;
        combined |= bits;
        slot = hierarchy.nextIndices[slot];
    }
    hierarchy.combinedSystemChanged |= combined;
}

int32_t CalculateTransformTypeFromScale(const Vector4f& scale)
{
    const float epsilon = 1e-4f;
    // One or three negative components count as mirrored and two do not; -0.0 counts as negative,
    // since the sign bit is read.
    const bool mirrored = std::signbit(scale.x) ^ std::signbit(scale.y) ^ std::signbit(scale.z);
    // Three pairs are needed because closeness does not carry over: 1.0, 1.00008 and 1.00016 are
    // within epsilon step by step, but not end to end.
    const bool nonUniform = std::fabs(scale.x - scale.y) > epsilon || std::fabs(scale.y - scale.z) > epsilon ||
                            std::fabs(scale.z - scale.x) > epsilon;
    if (!mirrored && !nonUniform)
    {
        // One component within epsilon of 1 is enough for no scale, as the other two are already
        // close to it.
        const bool scaled = std::fabs(scale.x - 1.0f) > epsilon && std::fabs(scale.y - 1.0f) > epsilon &&
                            std::fabs(scale.z - 1.0f) > epsilon;
        return scaled ? TransformHierarchyStorage::kUniformScale : TransformHierarchyStorage::kNoScale;
    }
    // A mirrored scale is non-uniform even when its components are equal: (-1, -1, -1) gives 2 | 4
    // = 6, while (-1, -1, 1) gives 2.
    return TransformHierarchyStorage::kNonUniformScale | (mirrored ? TransformHierarchyStorage::kOddNegativeScale : 0);
}

int32_t CalculateTransformType(TransformAccess access)
{
    return CalculateTransformTypeFromScale(access.hierarchy->localTransforms[access.index].s);
}

// Needed after a write to the local scale, because CalculateHierarchyTransformType reads the
// stored type, not the scale.
void OnScaleChangedCalculateTransformType(TransformAccess access)
{
    access.hierarchy->transformType[access.index] = CalculateTransformType(access);
}

int32_t CombineTransformTypes(int32_t child, int32_t parent)
{
    // Scales accumulate by OR; mirroring flips with every mirrored level.
    const int32_t mirror = TransformHierarchyStorage::kOddNegativeScale;
    // Two mirrored levels cancel: 6 with 6 gives 2. Uniform 1 under a mirrored 6 gives 7, which
    // still has both the uniform and the non-uniform bit.
    return ((child | parent) & ~mirror) | ((child ^ parent) & mirror);
}
} // namespace TransformInternal

int32_t CalculateHierarchyTransformType(TransformAccessReadOnly access)
{
    const TransformHierarchy& hierarchy = *access.hierarchy;
    // Starts from the slot's own type and folds in the ancestors up to the root, whose parent is
    // -1. A chain that yields 7 is returned as 6.
    int32_t type = hierarchy.transformType[access.index];
    for (int32_t p = hierarchy.parentIndices[access.index]; p != -1; p = hierarchy.parentIndices[p])
        type = TransformInternal::CombineTransformTypes(type, hierarchy.transformType[p]);
    // Non-uniform anywhere makes the whole non-uniform.
    if (type & TransformHierarchyStorage::kNonUniformScale)
        type &= ~TransformHierarchyStorage::kUniformScale;
    return type;
}

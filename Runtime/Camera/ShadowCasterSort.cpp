/*
 * Builds a 64-bit key for each shadow-casting part and sorts the resulting records by it.
 * GenerateShadowCasterPartsSortData walks one caster's part range and appends a keyed record per
 * part; once the caller has done this for its casters, SortShadowCasterParts orders the records in
 * place. A record carries only the caster and part indices, so the casters and parts themselves
 * stay where they are.
 */
#include "Runtime/Camera/ShadowCasterSort.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <algorithm>
#include <utility>

uint64_t CalculateShadowCasterSortKey(const RenderNode& node, const ShadowCasterPartData& part,
                                      const Matrix4x4f& sortMatrix)
{
    const bool staticBatched = node.staticBatchSubMeshCount != 0;
    uint64_t depth;
    // A static batch puts its first sub-mesh where other nodes put their depth, so neighbouring
    // ranges of one mesh sort next to each other; the sub-mesh field then stays 0.
    if (staticBatched)
        depth = node.staticBatchFirstSubMesh;
    else
    {
        const Vector3f& c = node.worldAABB.m_Center;
        const Vector4f clip = sortMatrix.MultiplyVector4(Vector4f(c.x, c.y, c.z, 1.0f));
        // A w of 0 gives depth 0 instead of a division by zero. The result needs at most 14 bits:
        // z = 0.5 becomes 8191, and 1 or more becomes 16383.
        const float z = clip.w != 0.0f ? std::min(clip.z / clip.w, 1.0f) : 0.0f;
        depth = z > 0.0f ? uint64_t(z * 16383.0f) : 0;
    }
    const uint64_t subMesh = staticBatched ? 0 : uint64_t(uint32_t(part.subMeshIndex) & 0xFF);
    const uint64_t mesh = node.meshID & 0xFFFF;
    const uint64_t material =
        part.material != nullptr ? uint64_t(uint32_t(part.material->materialInstanceID) & 0x7FFFFF) : 0;
    const bool twoSided = ((node.GetFlags() >> kShadowCastingShift) & 3) == 2;
    return (depth & 0xFFFF) | (subMesh << 16) | (mesh << 24) | (material << 40) |
           (twoSided ? uint64_t(kShadowCasterKeyTwoSided) : 0);
}

// The out array must have room, from inOutCount on, for the caster's whole part range.
void GenerateShadowCasterPartsSortData(const ShadowCasterData& caster, uint32_t casterIndex,
                                       const RenderNodeQueue& queue, const dynamic_array<ShadowCasterPartData>& parts,
                                       const Matrix4x4f& sortMatrix, size_t& inOutCount, ShadowCasterSortData* out)
{
    const RenderNode& node = queue.GetNode(caster.nodeIndex);
    for (uint64_t p = caster.partsBegin; p < caster.partsEnd; p++)
        out[inOutCount++] =
            ShadowCasterSortData{CalculateShadowCasterSortKey(node, parts[p], sortMatrix), casterIndex, uint32_t(p)};
}

namespace shadow_caster_sort_detail
{
constexpr size_t kInsertionSortThreshold = 32;

void InsertionSort(ShadowCasterSortData* a, size_t count)
{
    for (size_t i = 1; i < count; i++)
    {
        const ShadowCasterSortData value = a[i];
        size_t j = i;
        for (; j > 0 && value.key < a[j - 1].key; j--)
            a[j] = a[j - 1];
        a[j] = value;
    }
}

// Restores the max-heap below root, provided both of its subtrees are heaps already.
void SiftDown(ShadowCasterSortData* a, size_t root, size_t count)
{
    for (;;)
    {
        size_t child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && a[child].key < a[child + 1].key)
            child++;
        if (!(a[root].key < a[child].key))
            return;
        std::swap(a[root], a[child]);
        root = child;
    }
}

void HeapSort(ShadowCasterSortData* a, size_t count)
{
    for (size_t i = count / 2; i-- > 0;)
        SiftDown(a, i, count);
    // Each round moves the largest key behind the shrinking heap; with 4 records, end runs 3, 2,
    // 1.
    for (size_t end = count; end-- > 1;)
    {
        std::swap(a[0], a[end]);
        SiftDown(a, 0, end);
    }
}

void IntroSort(ShadowCasterSortData* a, size_t count, size_t budget)
{
    while (count >= kInsertionSortThreshold)
    {
        if (budget == 0)
        {
            HeapSort(a, count);
            return;
        }
        budget -= (budget + 3) / 4; // three quarters per level, reaching 0
        // Median of the first, middle and last key as pivot.
        const size_t mid = count / 2;
        // After these swaps first <= middle <= last, so the scans below always meet a key that
        // stops them and need no bounds check.
        if (a[mid].key < a[0].key)
            std::swap(a[mid], a[0]);
        if (a[count - 1].key < a[0].key)
            std::swap(a[count - 1], a[0]);
        if (a[count - 1].key < a[mid].key)
            std::swap(a[count - 1], a[mid]);
        // Copied by value, since the swaps below can move the middle record.
        const uint64_t pivot = a[mid].key;
        size_t i = 0;
        size_t j = count - 1;
        for (;;)
        {
            // The strict comparisons also stop on keys equal to the pivot, so long runs of equal
            // keys split near the middle.
            while (a[i].key < pivot)
                i++;
            while (pivot < a[j].key)
                j--;
            if (i >= j)
                break;
            std::swap(a[i], a[j]);
            i++;
            j--;
        }
        // [0, j] and [j + 1, count): recurse into the smaller part, loop over the larger.
        const size_t left = j + 1;
        // Recursing only into the smaller part keeps the stack to about log2(count) levels.
        if (left < count - left)
        {
            IntroSort(a, left, budget);
            a += left;
            count -= left;
        }
        else
        {
            IntroSort(a + left, count - left, budget);
            count = left;
        }
    }
    InsertionSort(a, count);
}
} // namespace shadow_caster_sort_detail

void SortShadowCasterParts(ShadowCasterSortData* records, size_t count)
{
    if (count < 2)
        return;
    size_t budget = 0;
    // Twice the whole part of log2(count): 1024 records start with 20, which shrinks to 15, 11, 8,
    // 6, 4, 3, 2, 1 and 0, so nine partitions run before heap sort takes over.
    for (size_t n = count; n > 1; n >>= 1)
        budget += 2;
    shadow_caster_sort_detail::IntroSort(records, count, budget);
}

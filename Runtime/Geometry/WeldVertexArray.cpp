/*
 * Welds vertices in one pass, using a chained hash table whose entries are the survivors written
 * so far. Each input vertex is looked up by position and, when weights are given, by skinning; a
 * match only records the survivor's number in the remap, and a miss appends the vertex to the
 * compacted front of the same arrays. The remap then drives the rewriting of the index list.
 * Failures are found before the arrays are touched and leave an identity remap.
 */
#include "Runtime/Geometry/WeldVertexArray.h"

#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace weld_vertex_detail
{
// Copying the bytes is the well-defined way to read a float's bits; a pointer cast would break the
// aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The mask keeps only low bits, yet values such as 1.0 or 2.0 have an all-zero low mantissa, so
// the shifts fold the high bits down first. The mask must be a power of two minus one.
uint32_t Bucket(const Vector3f& p, uint32_t mask)
{
    uint32_t h = Bits(p.x) + 11u * Bits(p.y) - 17u * Bits(p.z);
    h &= 0x7FFFFFFFu;
    return (h ^ (h >> 12) ^ (h >> 22)) & mask;
}

bool SameSkin(const BoneWeights4& a, const BoneWeights4& b)
{
    // The negated comparison makes a NaN weight count as different. Bone indices are compared even
    // where the weight is zero.
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(a.weight[k] - b.weight[k]) <= 1e-6f) || a.boneIndex[k] != b.boneIndex[k])
            return false;
    return true;
}

void FillIdentity(dynamic_array<uint32_t>& remap, size_t n)
{
    remap.resize_buffer(n);
    for (size_t i = 0; i < n; ++i)
        remap[i] = uint32_t(i);
}
} // namespace weld_vertex_detail

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>& boneWeights,
                     dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap)
{
    using namespace weld_vertex_detail;
    const size_t n = positions.size();
    const bool skinned = !boneWeights.empty();
    // Chain entries are int32_t with -1 as the end mark, which limits the vertex count.
    if ((skinned && boneWeights.size() != n) || n > size_t(std::numeric_limits<int32_t>::max()))
    {
        ErrorString("WeldVertexArray: the bone weights must match the positions one for one");
        FillIdentity(remap, n);
        return false;
    }
    size_t buckets = 1;
    // Smallest power of two that holds n: 6 vertices give 8 buckets and mask 7, and an empty input
    // gives 1 bucket and mask 0.
    while (buckets < n)
        buckets *= 2;
    const uint32_t mask = uint32_t(buckets - 1);
    // Overflow guard: a size that cannot be represented asks for the largest, which fails.
    const size_t entries = buckets + n;
    const size_t bytes = entries > std::numeric_limits<size_t>::max() / sizeof(int32_t)
                             ? std::numeric_limits<size_t>::max()
                             : entries * sizeof(int32_t);
    int32_t* heads = static_cast<int32_t*>(ORRERY_MALLOC(kMemTempAlloc, bytes));
    if (heads == nullptr)
    {
        FillIdentity(remap, n);
        return false;
    }
    // One block holds both tables: with 8 buckets and 6 vertices, heads take slots 0..7 and links
    // 8..13.
    int32_t* links = heads + buckets;
    for (size_t i = 0; i < entries; ++i)
        heads[i] = -1;

    remap.resize_buffer(n);
    size_t written = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = Bucket(p, mask);
        int32_t match = -1;
        // Chains hold new numbers, so g indexes the already compacted front of the arrays.
        for (int32_t g = heads[bucket]; g != -1; g = links[g])
        {
            const Vector3f& q = positions[size_t(g)];
            if (q.x == p.x && q.y == p.y && q.z == p.z &&
                (!skinned || SameSkin(boneWeights[size_t(g)], boneWeights[i])))
            {
                match = g;
                break;
            }
        }
        if (match != -1)
        {
            remap[i] = uint32_t(match);
            continue;
        }
        remap[i] = uint32_t(written);
        // written never exceeds i, so this cannot overwrite a vertex that is still to be read.
        positions[written] = p;
        if (skinned)
            boneWeights[written] = boneWeights[i];
        links[written] = heads[bucket];
        heads[bucket] = int32_t(written);
        ++written;
    }
    ORRERY_FREE(kMemTempAlloc, heads);
    // With no merge each vertex was written onto itself and the remap is the identity, so the
    // indices are already right.
    if (written == n)
        return false;

    positions.resize_buffer(written);
    if (skinned)
        boneWeights.resize_buffer(written);
    bool outOfRange = false;
    // Indices are checked against the old count n, which is the remap's length, not against the
    // shrunken array.
    for (uint32_t& index : indices)
    {
        // An index past the vertices is left as it was, and reported.
        if (index < n)
            index = remap[index];
        else
            outOfRange = true;
    }
    if (outOfRange)
        ErrorString("WeldVertexArray: an index refers past the vertex array and was left unchanged");
    return true;
}

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
                     dynamic_array<uint32_t>& remap)
{
    // An empty weight array switches the skinning comparison off.
    dynamic_array<BoneWeights4> none(kMemTempAlloc);
    return WeldVertexArray(positions, none, indices, remap);
}

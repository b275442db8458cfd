// The shadow casters' draw order: the sort key's fields and the introspective sort.
#include <gtest/gtest.h>

#include "Runtime/Camera/ShadowCasterSort.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Zeroes the whole node first, so fields not set here have a known value instead of leftover
// memory. A batched count of 0 makes a node that is not statically batched.
RenderNode MakeNode(const Vector3f& centre, uint32_t meshID, uint32_t shadowMode, uint16_t batched, uint16_t first)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.worldAABB = AABB(centre, Vector3f(1, 1, 1));
    node.meshID = meshID;
    node.SetFlags(shadowMode << kShadowCastingShift);
    node.staticBatchSubMeshCount = batched;
    node.staticBatchFirstSubMesh = first;
    return node;
}
} // namespace

TEST(ShadowCasterSort, KeyFields)
{
    // Looking down -z, depth 0 at z = -1 and 1 at z = -101 (a simple linear depth in clip z).
    Matrix4x4f sortMatrix;
    sortMatrix.SetIdentity();
    // With the next line this gives depth = -0.01 * z - 0.01, so z = -51 comes out as 0.5.
    sortMatrix.Get(2, 2) = -0.01f;
    sortMatrix.Get(2, 3) = -0.01f;
    SharedMaterialData* material = new SharedMaterialData();
    // Bit 24 is lost in the key: 0x1234567 is stored as 0x234567.
    material->materialInstanceID = 0x1234567; // 23 low bits kept
    // The sub-mesh 0x1F3 is wider than its 8-bit field, so the key keeps 0xF3.
    const ShadowCasterPartData part{0x1F3, 0, nullptr, material};
    struct Case
    {
        Vector3f centre;
        uint32_t mesh;
        uint32_t shadowMode;
        uint16_t batched;
        uint16_t first;
        uint64_t depth;
        uint64_t subMesh;
        bool twoSided;
    };
    // Depth is truncated, not rounded: 0.5 x 16383 = 8191.5 gives 8191. The batched row puts its
    // first sub-mesh, 9, in the depth bits and leaves the sub-mesh field 0.
    const Case cases[] = {
        {Vector3f(0, 0, -51), 0x2ABCD, 1, 0, 0, 8191, 0xF3, false}, // half way: 0.5 x 16383
        {Vector3f(0, 0, 50), 7, 2, 0, 0, 0, 0xF3, true},            // behind the camera: 0; two-sided
        {Vector3f(0, 0, -500), 7, 1, 0, 0, 16383, 0xF3, false},     // past the far plane: clamped to 1
        {Vector3f(0, 0, -51), 7, 1, 3, 9, 9, 0, false},             // static batch: its first sub-mesh
    };
    for (const Case& c : cases)
    {
        const RenderNode node = MakeNode(c.centre, c.mesh, c.shadowMode, c.batched, c.first);
        // The fields fill all 64 bits. In ascending order the two-sided bit weighs most, then
        // material, mesh and sub-mesh, while depth only separates casters that agree on all of
        // those.
        const uint64_t key = CalculateShadowCasterSortKey(node, part, sortMatrix);
        EXPECT_EQ(c.depth, key & 0xFFFF) << c.centre.z;
        EXPECT_EQ(c.subMesh, (key >> 16) & 0xFF);
        EXPECT_EQ(uint64_t(c.mesh & 0xFFFF), (key >> 24) & 0xFFFF);
        EXPECT_EQ(uint64_t(0x1234567 & 0x7FFFFF), (key >> 40) & 0x7FFFFF);
        EXPECT_EQ(c.twoSided, (key >> 63) != 0);
    }
    material->Release();
}

TEST(ShadowCasterSort, SortMatchesAStableReferenceOnKeys)
{
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937_64 random(11);
    // Covers the empty and single-record inputs, and lengths just below, at and above 32.
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(31), size_t(32), size_t(33), size_t(1000)})
    {
        for (int shape = 0; shape < 4; shape++)
        {
            std::vector<ShadowCasterSortData> records(count);
            for (size_t i = 0; i < count; i++)
            {
                // Random, few distinct, ascending and descending keys.
                const uint64_t key = shape == 0   ? random()
                                     : shape == 1 ? random() % 4
                                     : shape == 2 ? uint64_t(i)
                                                  : uint64_t(count - i);
                // The index travels with its key, which lets the permutation check below identify
                // each record after sorting.
                records[i] = ShadowCasterSortData{key, uint32_t(i), uint32_t(i)};
            }
            std::vector<ShadowCasterSortData> expected = records;
            // The reference only supplies the expected key sequence. Records with equal keys may
            // end up in any order, so the indices are not compared with it.
            std::stable_sort(expected.begin(), expected.end(),
                             [](const ShadowCasterSortData& a, const ShadowCasterSortData& b)
                             { return a.key < b.key; });
            SortShadowCasterParts(records.data(), records.size());
            std::vector<uint32_t> seen(count, 0);
            for (size_t i = 0; i < count; i++)
            {
                ASSERT_EQ(expected[i].key, records[i].key) << count << " " << shape << " " << i;
                seen[records[i].casterIndex]++;
            }
            for (uint32_t n : seen)
                ASSERT_EQ(1u, n); // a permutation: nothing lost or doubled
        }
    }
}

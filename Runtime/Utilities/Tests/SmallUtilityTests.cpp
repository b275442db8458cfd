/*
 * Tests several small helpers through their visible results: the plane collider cache, bit set
 * blocks, gradient evaluation, shared weak pointer data and AutoFree. The cache tests first fix
 * how a key is built from position and direction, then rely on that to predict hits and misses.
 * The gradient tests share one small key set and change it where a case needs more keys. The two
 * ownership tests count live blocks under a label of their own, and skip when that label has no
 * separate allocator.
 */
#include "Runtime/Math/GradientEvaluate.h"
#include "Runtime/Math/PlaneColliderCache.h"
#include "Runtime/Utilities/AutoFree.h"
#include "Runtime/Utilities/BitSetUtility.h"
#include "Runtime/Utilities/WeakPtrSharedData.h"

#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Tests/CountingLabel.h"

#include <gtest/gtest.h>

namespace smallutilitytests
{
TEST(PlaneColliderCache, KeysCombineTheCellHashAndTheDirectionCode)
{
    struct Case
    {
        Vector3f normal;
        uint32_t code;
    };
    // The axis with the largest magnitude picks the pair of codes and its sign picks within the
    // pair. Ties go to x before y before z, so (1, 1, 1) gives 0 and (0, 1, 1) gives 2. A zero
    // vector gives 1, the code of negative x, because its x is not above zero.
    const Case cases[] = {
        {Vector3f(1, 0, 0), 0},  {Vector3f(-1, 0, 0), 1}, {Vector3f(0, 2, 0), 2},       {Vector3f(0, -2, 0), 3},
        {Vector3f(0, 0, 3), 4},  {Vector3f(0, 0, -3), 5}, {Vector3f(1, 1, 1), 0},       {Vector3f(0, 1, 1), 2},
        {Vector3f(0, -1, 1), 3}, {Vector3f(0, 0, 0), 1},  {Vector3f(0.5f, 0.9f, 0), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaneColliderCache_dense_hashmap::DirectionCode(c.normal), c.code)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;

    // Cells are the position over the cell size (y over four times it), rounded down.
    float cell[3] = {1.0f, -1.0f, 0.0f};
    // With cell size 2, x is 2.5 / 2 = 1.25, down to 1; y is -0.5 / 8 = -0.0625, down to -1; z is
    // 1.9 / 2 = 0.95, down to 0. The 3 is the code of the direction (0, -1, 0).
    uint64_t expected = CityHash64(cell, sizeof(cell)) ^ 3u;
    EXPECT_EQ(PlaneColliderCache_dense_hashmap::ComputeKey(Vector3f(2.5f, -0.5f, 1.9f), Vector3f(0, -1, 0), 2.0f),
              expected);
    // Zero and negative zero compare equal but differ in their bytes, and the key hashes bytes.
    // Both must still end in the same key, or a position on the origin could miss its own entry.
    EXPECT_EQ(PlaneColliderCache_dense_hashmap::ComputeKey(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1, 0, 0), 1.0f),
              PlaneColliderCache_dense_hashmap::ComputeKey(Vector3f(-0.0f, -0.0f, -0.0f), Vector3f(1, 0, 0), 1.0f));
}

TEST(PlaneColliderCache, ReplaceOverwritesTheEntryOfTheSameCellAndDirection)
{
    PlaneColliderCache_dense_hashmap cache;
    Vector3f point, normal;
    int32_t first = 0, second = 0;
    EXPECT_FALSE(cache.Find(Vector3f(1, 1, 1), Vector3f(0, 1, 0), point, normal, first, second, 1.0f));

    EXPECT_TRUE(
        cache.Replace(Vector3f(1.2f, 1, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 1), Vector3f(0, 1, 0), 7, 8, 1.0f));
    // Same cell and direction from a nearby position.
    ASSERT_TRUE(cache.Find(Vector3f(1.7f, 3.9f, 1.1f), Vector3f(0.1f, 0.9f, 0), point, normal, first, second, 1.0f));
    // The lookup hits because y cells are four units high, so 3.9 and 1 both round down to cell 0,
    // while x stays in cell 1. The tilted normal still has y as its largest part.
    EXPECT_EQ(point, Vector3f(1, 0, 1));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    // The opposite direction has another code, and in the next check x = 2.2 falls in cell 2
    // instead of 1, so both lookups miss.
    EXPECT_FALSE(cache.Find(Vector3f(1.2f, 1, 1), Vector3f(0, -1, 0), point, normal, first, second, 1.0f));
    EXPECT_FALSE(cache.Find(Vector3f(2.2f, 1, 1), Vector3f(0, 1, 0), point, normal, first, second, 1.0f));

    // x = 1.5 is still in cell 1, so this key equals that of the first entry: the data changes and
    // the size stays 1.
    cache.Replace(Vector3f(1.5f, 1, 1), Vector3f(0, 1, 0), Vector3f(5, 5, 5), Vector3f(0, 0, 1), 9, 10, 1.0f);
    EXPECT_EQ(cache.Size(), 1u);
    ASSERT_TRUE(cache.Find(Vector3f(1.2f, 1, 1), Vector3f(0, 1, 0), point, normal, first, second, 1.0f));
    EXPECT_EQ(normal, Vector3f(0, 0, 1));
    EXPECT_EQ(first, 9);
}

TEST(BitSetUtility, BlocksInitCopyAndAndNot)
{
    EXPECT_EQ(BitSetUtility::GetNumberOfBlocks(0), 0u);
    EXPECT_EQ(BitSetUtility::GetNumberOfBlocks(1), 1u);
    EXPECT_EQ(BitSetUtility::GetNumberOfBlocks(32), 1u);
    EXPECT_EQ(BitSetUtility::GetNumberOfBlocks(33), 2u);

    // The third word is a guard: 64 bits cover two words, so 0xABCD must survive.
    uint32_t target[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xABCD};
    BitSetUtility::InitBitSet(target, 64);
    EXPECT_EQ(target[0], 0u);
    EXPECT_EQ(target[1], 0u);
    EXPECT_EQ(target[2], 0xABCDu) << "only the words of 64 bits";

    const uint32_t source[2] = {0xF0F0F0F0, 0x1};
    // 33 bits round up to two whole words, so the second word is copied too.
    BitSetUtility::CopyBitSet(source, 33, target);
    EXPECT_EQ(target[0], 0xF0F0F0F0u);
    EXPECT_EQ(target[1], 0x1u);

    uint32_t visible[2] = {0xFFFFFFFF, 0x3};
    // Bits set in the source are cleared in the target: 0x3 without 0x1 leaves 0x2.
    BitSetUtility::AndNotBitSet(source, 33, visible);
    EXPECT_EQ(visible[0], 0x0F0F0F0Fu);
    EXPECT_EQ(visible[1], 0x2u);
}

// Colour and alpha share the key array but have separate times, where 0 to 65535 stands for 0 to
// 1. Some channels exceed 1 so that clamping of values would show.
struct TwoKeyGradient
{
    ColorRGBAf keys[8];
    uint16_t colorTimes[8] = {0, 65535};
    uint16_t alphaTimes[8] = {0, 65535};

    TwoKeyGradient()
    {
        keys[0] = ColorRGBAf(0.0f, 1.0f, 2.0f, 0.0f);
        keys[1] = ColorRGBAf(1.0f, 3.0f, 0.0f, 1.0f);
    }
    // The view points into this object, so the gradient must outlive it.
    GradientKeysView View(int colorCount = 2, int alphaCount = 2) const
    {
        return {keys, colorTimes, alphaTimes, colorCount, alphaCount};
    }
};

TEST(GradientEvaluate, BlendInterpolatesUnclampedAndFixedTakesTheNextKey)
{
    TwoKeyGradient gradient;
    GradientColorLanes lanes;
    // Halfway between the keys, green goes from 1 to 3 and gives 2, and blue goes from 2 to 0 and
    // gives 1.
    EvaluateGradientHDR(gradient.View(), 0, Vector4f(0.0f, 0.5f, 1.0f, 2.0f), lanes);
    EXPECT_FLOAT_EQ(lanes.r.y, 0.5f);
    EXPECT_FLOAT_EQ(lanes.g.y, 2.0f) << "values above 1 are kept";
    EXPECT_FLOAT_EQ(lanes.b.y, 1.0f);
    EXPECT_FLOAT_EQ(lanes.a.y, 0.5f);
    EXPECT_FLOAT_EQ(lanes.r.x, 0.0f);
    EXPECT_FLOAT_EQ(lanes.g.z, 3.0f);
    EXPECT_FLOAT_EQ(lanes.g.w, 3.0f) << "times beyond the last key are clamped";

    // Mode 1 does not blend: time 0.5 lies after the first key and takes the second key's values
    // whole.
    EvaluateGradientHDR(gradient.View(), 1, Vector4f(0.0f, 0.5f, 1.0f, -1.0f), lanes);
    EXPECT_FLOAT_EQ(lanes.r.y, 1.0f);
    EXPECT_FLOAT_EQ(lanes.g.y, 3.0f);
    EXPECT_FLOAT_EQ(lanes.a.y, 1.0f);
    EXPECT_FLOAT_EQ(lanes.g.x, 1.0f) << "at the first key's time the first key";
    EXPECT_FLOAT_EQ(lanes.g.w, 1.0f);
}

TEST(GradientEvaluate, ThreeKeysAndSeparateAlphaTimes)
{
    TwoKeyGradient gradient;
    // Red now runs 0, 1, 0, so times 0.25 and 0.75 both lie halfway along a segment and give 0.5.
    // The tolerance is needed because 32768 / 65535 is not exactly one half.
    gradient.keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    gradient.keys[2] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    gradient.colorTimes[1] = 32768;
    gradient.colorTimes[2] = 65535;
    gradient.keys[0].a = 1.0f;
    // Alpha falls from 1 at time 16383 to 0 at 32767. Time 0.25 is just past the first of these,
    // hence nearly 1, and 0.5 is just past the second, hence 0.
    gradient.alphaTimes[0] = 65535 / 4;
    gradient.alphaTimes[1] = 65535 / 2;

    GradientColorLanes lanes;
    EvaluateGradientHDR(gradient.View(3, 2), 0, Vector4f(0.25f, 0.75f, 0.0f, 0.5f), lanes);
    EXPECT_NEAR(lanes.r.x, 0.5f, 1e-4f);
    EXPECT_NEAR(lanes.r.y, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(lanes.a.z, 1.0f) << "clamped to the first alpha key";
    EXPECT_FLOAT_EQ(lanes.a.w, 0.0f);
    EXPECT_NEAR(lanes.a.x, 1.0f, 1e-4f);
}

TEST(GradientEvaluate, FewerThanTwoKeysGiveOnes)
{
    TwoKeyGradient gradient;
    GradientColorLanes lanes;
    EvaluateGradientHDR(gradient.View(1, 0), 0, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), lanes);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(lanes.r[lane], 1.0f);
        EXPECT_EQ(lanes.g[lane], 1.0f);
        EXPECT_EQ(lanes.b[lane], 1.0f);
        EXPECT_EQ(lanes.a[lane], 1.0f);
    }
    // Colour and alpha counts are judged separately: two colour keys still blend, while a single
    // alpha key gives 1 although the stored alpha is 0.
    EvaluateGradientHDR(gradient.View(2, 1), 0, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), lanes);
    EXPECT_FLOAT_EQ(lanes.r.x, 0.5f);
    EXPECT_EQ(lanes.a.x, 1.0f);
}

TEST(SmallUtilities, WeakPtrSharedDataIsFreedWithItsLastReference)
{
    CountingLabel counted;
    if (!counted.IsRouted())
        GTEST_SKIP() << "needs custom labels routed to their own allocator";
    WeakPtrSharedData* shared = ORRERY_NEW(WeakPtrSharedData, counted.Label())(counted.Label());
    // The creator holds the first reference, so the count goes 1, 2, 1, 0 and the block must go at
    // the second Release, not the first.
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->AddRef();
    shared->Release();
    EXPECT_EQ(counted.LiveBlocks(), 1u);
    shared->Release();
    EXPECT_EQ(counted.LiveBlocks(), 0u);
}

TEST(SmallUtilities, AutoFreeFreesAtScopeEndUnlessReleased)
{
    CountingLabel counted;
    if (!counted.IsRouted())
        GTEST_SKIP() << "needs custom labels routed to their own allocator";
    void* kept = nullptr;
    {
        AutoFree first(ORRERY_MALLOC(counted.Label(), 64), counted.Label());
        AutoFree second;
        second.Assign(ORRERY_MALLOC(counted.Label(), 64), counted.Label());
        second.Assign(ORRERY_MALLOC(counted.Label(), 64), counted.Label()); // frees the one before
        // Three blocks were allocated so far and the second Assign freed one, leaving one in each
        // holder.
        EXPECT_EQ(counted.LiveBlocks(), 2u);
        AutoFree third(ORRERY_MALLOC(counted.Label(), 64), counted.Label());
        // Release hands the block to the test, which must free it under the same label after the
        // scope has ended.
        kept = third.Release();
    }
    EXPECT_EQ(counted.LiveBlocks(), 1u);
    ORRERY_FREE(counted.Label(), kept);
    EXPECT_EQ(counted.LiveBlocks(), 0u);
}
} // namespace smallutilitytests

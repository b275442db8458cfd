/*
 * Pins the allocators by the exact offsets and block counts they give, and the float math by
 * comparison with double-precision results. The allocator tests spell out padding, chaining and
 * refusal as numbers. The math tests draw their inputs from generators with fixed seeds; for
 * transforms, the same float values are copied into RefX, so that math::mul and RefCompose start
 * from equal input and differ only in how they compute. Degenerate input, such as a zero
 * quaternion or a zero scale, has expected results of its own, because the plain formula would
 * divide by zero there.
 */
#include "Runtime/marionet/Tests/ScalarReference.h"
#include "Runtime/marionet/math/Transform.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace
{
using marionet::memory::ChainedAllocator;
using marionet::memory::InPlaceAllocator;

TEST(MarionetChainedAllocator, BumpsInsideOneBlockAndChainsWhenFull)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(10, 1));
    // The first piece ends at offset 10, so an alignment of 16 moves this one to offset 16 and
    // leaves 6 bytes of padding. Both pieces must come from one block for the pointer difference
    // to hold.
    uint8_t* second = static_cast<uint8_t*>(allocator.Allocate(4, 16));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(second) % 16);
    EXPECT_EQ(first + 16, second);
    EXPECT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetBlockCapacity(0));

    // A request larger than the block size gets a block of its own size.
    void* large = allocator.Allocate(10000, 16);
    EXPECT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(10000u, allocator.GetBlockCapacity(1));
    EXPECT_TRUE(allocator.Contains(large, 10000));
    // Reset gives up the blocks themselves, not just their contents: the count returns to 0 and a
    // later allocation has to start a new block.
    allocator.Reset();
    EXPECT_EQ(0u, allocator.GetBlockCount());
    EXPECT_EQ(0u, allocator.GetCurrentBlockUsed());
}

TEST(MarionetChainedAllocator, ReserveAddsOneExactBlockAndZeroReservesNothing)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    allocator.Reserve(0);
    EXPECT_EQ(0u, allocator.GetBlockCount());
    allocator.Reserve(100);
    ASSERT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(100u, allocator.GetBlockCapacity(0));
    // 60 is a multiple of 4, so the second piece needs no padding and 60 + 40 fills the 100
    // reserved bytes exactly.
    void* a = allocator.Allocate(60, 4);
    void* b = allocator.Allocate(40, 4);
    EXPECT_TRUE(allocator.Contains(a, 60));
    EXPECT_TRUE(allocator.Contains(b, 40));
    EXPECT_EQ(1u, allocator.GetBlockCount());
    allocator.Allocate(1, 1); // the reserved block is full: chains a 4096-byte block
    EXPECT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetBlockCapacity(1));
}

TEST(MarionetInPlaceAllocator, CarvesAlignedPiecesAndRefusesBeyondItsBlock)
{
    // The block's own alignment makes aligned offsets and aligned addresses the same thing, so the
    // expected positions below do not depend on where the stack places it.
    alignas(64) uint8_t block[64];
    InPlaceAllocator allocator(block, sizeof(block));
    EXPECT_EQ(block, allocator.Allocate(3, 1));
    EXPECT_EQ(block + 16, allocator.Allocate(32, 16));
    // Offset 48 plus 32 would end at 80, beyond the 64 bytes. The refusal must leave the used size
    // alone, since the next request still starts at 48 and ends exactly at 64.
    EXPECT_EQ(nullptr, allocator.Allocate(32, 4));
    EXPECT_EQ(block + 48, allocator.Allocate(16, 4));
    EXPECT_EQ(64u, allocator.GetUsed());
}

TEST(MarionetMath, ApproximationsAgreeWithTheExactFunctions)
{
    std::mt19937 random(7);
    // A range of ±20 is a little over three full turns each way, so the angles also test the
    // reduction to one period.
    std::uniform_real_distribution<float> angle(-20.0f, 20.0f);
    std::uniform_real_distribution<float> wide(-50.0f, 50.0f);
    std::uniform_real_distribution<float> positive(1e-3f, 1e3f);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = angle(random);
        EXPECT_NEAR(std::cos(double(x)), math::cos(x), 2e-6) << x;
        EXPECT_NEAR(std::sin(double(x)), math::sin(x), 2e-6) << x;
        const float y = wide(random);
        EXPECT_NEAR(std::atan(double(y)), math::atan(y), 2e-6) << y;
        const float p = positive(random);
        // The tolerance here and for rcp is relative, because the results span several decades: 1
        // / 0.001 is 1000 and may be off by 2e-3, while 1 / 1000 may be off by only 2e-9.
        EXPECT_NEAR(1.0 / std::sqrt(double(p)), math::rsqrt(p), 2e-6 / std::sqrt(double(p))) << p;
        EXPECT_NEAR(1.0 / double(p), math::rcp(p), 2e-6 / double(p)) << p;
    }
    // rcpsafe answers 0 for a tiny divisor where the plain reciprocal would be 1e10, while rsqrt
    // keeps the infinity of a zero argument.
    EXPECT_EQ(0.0f, math::rcpsafe(1e-10f));
    EXPECT_TRUE(std::isinf(math::rsqrt(0.0f)));
}

TEST(MarionetMath, ZeroQuaternionNormalisesToIdentity)
{
    const math::float4 q = math::normalizeQuat(math::float4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0.0f, q.x());
    EXPECT_EQ(0.0f, q.y());
    EXPECT_EQ(0.0f, q.z());
    EXPECT_EQ(1.0f, q.w());
}

using namespace marionet_test_reference;

TEST(MarionetMath, TransformsComposeAndInvertAsTheScalarReference)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (int i = 0; i < 200; ++i)
    {
        math::trsX x[2];
        RefX ref[2];
        for (int k = 0; k < 2; ++k)
        {
            // C++ leaves the order of these draws to the compiler. That does not matter to the
            // comparison, as the reference is filled from the finished x[k].
            const math::float4 q =
                math::normalize(math::float4(unit(random), unit(random), unit(random), unit(random)));
            // About half of the X scales are negative, so mirrored transforms are composed too.
            const float sx = scale(random) * (unit(random) < 0 ? -1.0f : 1.0f);
            x[k] = math::trsX(math::float3(unit(random), unit(random), unit(random)), q,
                              math::float3(sx, scale(random), scale(random)));
            for (int c = 0; c < 3; ++c)
            {
                ref[k].t[c] = x[k].t[c];
                ref[k].s[c] = x[k].s[c];
            }
            for (int c = 0; c < 4; ++c)
                ref[k].q[c] = x[k].q[c];
        }
        const math::trsX composed = math::mul(x[0], x[1]);
        const RefX expected = RefCompose(ref[0], ref[1]);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(expected.t[c], composed.t[c], 1e-5);
            EXPECT_NEAR(expected.s[c], composed.s[c], 1e-5);
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.q[c], composed.q[c], 1e-5);

        // With uniform scales the composition is the matrix product: inverse(a) ∘
        // (a ∘ b) is b again, invMul agrees, and affine matrices move points alike.
        const float uniformA = x[0].s.y(), uniformB = x[1].s.z();
        // The uniform sizes come from the Y and Z lanes, which are drawn positive; the X lane may
        // carry a minus sign.
        x[0].s = math::float3(uniformA, uniformA, uniformA);
        x[1].s = math::float3(uniformB, uniformB, uniformB);
        const math::trsX uniform = math::mul(x[0], x[1]);
        const math::trsX back = math::mul(math::inverse(x[0]), uniform);
        const math::trsX back2 = math::invMul(x[0], uniform);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(x[1].t[c], back.t[c], 1e-4);
            EXPECT_NEAR(x[1].t[c], back2.t[c], 1e-4);
            EXPECT_NEAR(x[1].s[c], back.s[c], 1e-5);
        }
        const math::float3 point(unit(random), unit(random), unit(random));
        const math::float3 viaTrs = math::mul(uniform, point);
        const math::float3 viaAffine = math::mul(math::mul(math::toAffine(x[0]), math::toAffine(x[1])), point);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(viaTrs[c], viaAffine[c], 1e-5);
    }
}

TEST(MarionetMath, InverseOfAZeroScaleIsFinite)
{
    const math::trsX x(math::float3(1, 2, 3), math::quatIdentity(), math::float3(0.0f, 2.0f, 1e-12f));
    const math::trsX inv = math::inverse(x);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_TRUE(std::isfinite(inv.t[c]));
        EXPECT_TRUE(std::isfinite(inv.s[c]));
    }
    // A scale of 1e-12 counts as zero: its inverse lane is 0 and not 1e12, just as for the exact 0
    // in X.
    EXPECT_EQ(0.0f, inv.s.x());
    EXPECT_FLOAT_EQ(0.5f, inv.s.y());
    EXPECT_EQ(0.0f, inv.s.z());
}
} // namespace

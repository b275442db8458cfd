/*
 * Checks how an AnimationCurve is serialized: its type tree, its exact bytes, its round trip in
 * both byte orders, and the state a read leaves it in. SampleCurve supplies the reference curve,
 * WriteValue turns it into a record, and ReadValue or ExpectRoundTripInBothByteOrders loads it
 * again, with ExpectSameCurve as the comparison. The last two tests read into a curve that was
 * already sampled, and from a record whose key count is false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace animation_curve_transfer_tests
{
using transfer_test_support::DescribeTree;
using transfer_test_support::ExpectRoundTripInBothByteOrders;
using transfer_test_support::ReadValue;
using transfer_test_support::WriteValue;

KeyframeTpl<float> CurveKey(float time, float value, float inSlope, float outSlope)
{
    KeyframeTpl<float> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurve SampleCurve()
{
    AnimationCurve curve;
    const KeyframeTpl<float> keys[] = {CurveKey(0.0f, 1.0f, 0.0f, 2.0f), CurveKey(1.5f, -1.0f, 0.5f, 0.25f)};
    curve.Assign(keys, keys + 2);
    // The two ends get different modes, so a transfer that swapped them would fail the comparison.
    curve.SetPreInfinityInternal(kInternalPingPong);
    curve.SetPostInfinityInternal(kInternalRepeat);
    curve.SetRotationOrder(1);
    return curve;
}

void ExpectSameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    // A differing count leaves this helper at once, so the loop does not ask b for a key it lacks;
    // the calling test itself carries on.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        // Keys are compared bit by bit, so even 0 and -0 count as different.
        EXPECT_EQ(0, std::memcmp(&a.GetKey(i), &b.GetKey(i), sizeof(KeyframeTpl<float>))) << i;
    }
    EXPECT_EQ(a.GetPreInfinityInternal(), b.GetPreInfinityInternal());
    EXPECT_EQ(a.GetPostInfinityInternal(), b.GetPostInfinityInternal());
    EXPECT_EQ(a.GetRotationOrder(), b.GetRotationOrder());
}

TEST(AnimationCurveTransfer, GeneratedLayout)
{
    AnimationCurve curve = SampleCurve();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &curve, sizeof(curve));
    // A Keyframe is four floats, hence 16 bytes, while the array and the nodes around it have size
    // -1 because their length varies.
    transfer.Transfer(curve, "Base");
    // The vector's trailing alignment lands on its Array node; 0x8000 (has a
    // variable-size child) climbs to the root.
    EXPECT_EQ("Base (AnimationCurve) -1 0x8000 v2\n"
              "  m_Curve (vector) -1 0x8000 v1\n"
              "    Array (Array) -1 0x4000 v1\n"
              "      size (int) 4 0x0 v1\n"
              "      data (Keyframe) 16 0x0 v2\n"
              "        time (float) 4 0x0 v1\n"
              "        value (float) 4 0x0 v1\n"
              "        inSlope (float) 4 0x0 v1\n"
              "        outSlope (float) 4 0x0 v1\n"
              "  m_PreInfinity (int) 4 0x0 v1\n"
              "  m_PostInfinity (int) 4 0x0 v1\n"
              "  m_RotationOrder (int) 4 0x0 v1\n",
              DescribeTree(tree));
}

TEST(AnimationCurveTransfer, RecordBytesAndRoundTripInBothByteOrders)
{
    SafeBinaryRead::InitializeStdConverters();
    AnimationCurve original = SampleCurve();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &original, sizeof(original));
    generate.Transfer(original, "Base");

    const std::vector<uint8_t> little = WriteValue(original, 0);
    // Count, two keys of four floats, three ints.
    ASSERT_EQ(4u + 2u * 16u + 12u, little.size());
    uint32_t count;
    float secondTime;
    int32_t post;
    std::memcpy(&count, little.data(), 4);
    // Offset 20 skips the count and the first key, and a key starts with its time.
    std::memcpy(&secondTime, little.data() + 4 + 16, 4);
    // Offset 40 skips the count (4), both keys (32) and the pre-infinity mode (4).
    std::memcpy(&post, little.data() + 4 + 32 + 4, 4);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(1.5f, secondTime);
    EXPECT_EQ(kInternalRepeat, post);

    ExpectRoundTripInBothByteOrders(original, tree, ExpectSameCurve);
}

// The caches are not serialized: a curve read over one that was sampled must not
// answer from the old polynomial.
TEST(AnimationCurveTransfer, ReadingInvalidatesTheCaches)
{
    AnimationCurve target;
    const KeyframeTpl<float> flat[] = {CurveKey(0.0f, 5.0f, 0.0f, 0.0f), CurveKey(2.0f, 5.0f, 0.0f, 0.0f)};
    target.Assign(flat, flat + 2);
    // Sampling fills the caches from a curve that is 5 throughout. The time 0.75 lies between the
    // first two keys of both curves, so a cache left over from this one would still seem to apply
    // after the read and answer 5.
    EXPECT_EQ(5.0f, target.Evaluate(0.75f));
    EXPECT_EQ(5.0f, target.EvaluateClamp(0.75f));

    AnimationCurve source = SampleCurve();
    ReadValue(WriteValue(source, 0), target, 0);
    EXPECT_EQ(source.Evaluate(0.75f), target.Evaluate(0.75f));
    EXPECT_EQ(source.EvaluateClamp(0.75f), target.EvaluateClamp(0.75f));
}

// A key count far beyond the bytes that follow: bounded work, and the curve is
// still usable afterwards.
TEST(AnimationCurveTransfer, HostileKeyCountIsBounded)
{
    // Room for the count, one 16-byte key and the three trailing ints, 32 bytes in all.
    std::vector<uint8_t> bytes(4 + 16 + 12, 0);
    const uint32_t count = 0x7FFFFFFF;
    std::memcpy(bytes.data(), &count, 4);
    AnimationCurve curve;
    LogCapture log;
    ReadValue(bytes, curve, 0);
    EXPECT_NE(0u, log.Count());
    // This fixes an upper limit, not how many keys survive. The evaluations after it discard their
    // results, since they need only return.
    EXPECT_LE(curve.GetKeyCount(), 32);
    (void)curve.Evaluate(0.5f);
    (void)curve.EvaluateClamp(0.5f);
}
} // namespace animation_curve_transfer_tests

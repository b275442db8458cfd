/*
 * Checks the sampling, validation and serialization of animation clips whose curves are stored as
 * streamed cubic segments, dense frames or constants; the output holds them in that order. A test
 * builds a clip, creates a ClipMemory and a ClipOutput for it, calls EvaluateClip with a time and
 * compares the values. Each evaluation overwrites the output, while the memory carries the
 * streamed read position and the segments last read into the next call. Tests of that carried
 * state therefore keep one memory across many times, while the Evaluate helper makes a new one for
 * each sample.
 */
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/animation/ClipTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace marionet::animation;
using clip_test_support::DenseSource;
using clip_test_support::MakeClip;
using clip_test_support::StreamBuilder;
using marionet::memory::ChainedAllocator;

class MarionetClip : public ::testing::Test
{
protected:
    // Samples the whole clip at time with fresh records.
    std::vector<float> Evaluate(const Clip& clip, float time, int32_t valueCount = -1)
    {
        // A negative count stands for all the clip's curves. The memory is new, so no segment left
        // by an earlier sample can show in the result.
        ClipMemory* memory =
            CreateClipMemory(clip, valueCount < 0 ? int32_t(GetClipCurveCount(clip)) : valueCount, m_Allocator);
        ClipOutput* output = CreateClipOutput(clip, m_Allocator);
        ClipInput input;
        input.m_Time = time;
        EvaluateClip(clip, input, *memory, *output);
        std::vector<float> values(output->m_Values, output->m_Values + GetClipCurveCount(clip));
        DestroyClipOutput(output, m_Allocator);
        DestroyClipMemory(memory, m_Allocator);
        return values;
    }

    // The tests hand memories and outputs back to this allocator but leave the clips made from it
    // undestroyed until it goes.
    ChainedAllocator m_Allocator{4096, kMemAnimation};
};

DenseSource FourFrames()
{
    DenseSource dense;
    dense.frameCount = 4;
    dense.curveCount = 2;
    dense.sampleRate = 4.0f;
    dense.beginTime = 1.0f;
    // Stored frame by frame: curve 0 runs 0, 1, 3, 7 and curve 1 runs 10, 20, 40, 80, at times 1,
    // 1.25, 1.5 and 1.75. The steps are uneven, so using the wrong pair of frames gives a wrong
    // value.
    dense.samples = {0, 10, 1, 20, 3, 40, 7, 80};
    return dense;
}

// The frame position is (time − beginTime) × sampleRate. For 1.375 it is 1.5, giving (1 + 3) / 2 =
// 2 and (20 + 40) / 2 = 30. For 0.875 it is −0.5, and the line through the first two frames is
// carried back; −3 lies 16 frames before the start and gets frame 0 instead.
TEST_F(MarionetClip, DenseClipInterpolatesClampsAndExtrapolatesBeforeItsStart)
{
    Clip* clip = MakeClip(m_Allocator, {}, 0, FourFrames(), {});
    ASSERT_TRUE(IsClipValid(*clip));
    struct Case
    {
        float time;
        float first, second;
    } cases[] = {
        {1.375f, 2.0f, 30.0f}, // frames 1 and 2, factor 0.5
        {1.0f, 0.0f, 10.0f},   // frame 0 exactly
        {5.0f, 7.0f, 80.0f},   // after the last frame: the last frame
        {1.75f, 7.0f, 80.0f},  // the last frame's own time
        {0.875f, -0.5f, 5.0f}, // half a frame before the start: frame 0 − 0.5 × (frame 1 − frame 0)
        {-3.0f, 0.0f, 10.0f},  // earlier: frame 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        const std::vector<float> values = Evaluate(*clip, c.time);
        EXPECT_FLOAT_EQ(c.first, values[0]);
        EXPECT_FLOAT_EQ(c.second, values[1]);
    }
}

// With one frame there is no second one to interpolate with or extrapolate from. At 1e30 the frame
// position is far beyond a 32-bit integer, so it has to be limited before it can serve as an
// index.
TEST_F(MarionetClip, DenseClipOfOneFrameHoldsItEverywhere)
{
    DenseSource dense;
    dense.frameCount = 1;
    dense.curveCount = 1;
    dense.sampleRate = 30.0f;
    dense.samples = {4.5f};
    Clip* clip = MakeClip(m_Allocator, {}, 0, dense, {});
    for (float time : {-10.0f, 0.0f, 0.01f, 100.0f, 1e30f})
        EXPECT_EQ(4.5f, Evaluate(*clip, time)[0]) << time;
}

TEST_F(MarionetClip, ConstantCurvesAreCopiedUpToTheMemorysCount)
{
    Clip* clip = MakeClip(m_Allocator, {}, 0, {}, {1, 2, 3});
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Evaluate(*clip, 0.0f));

    // A smaller value count copies only the first constants; one below the
    // streamed and dense counts copies none instead of wrapping.
    StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, 0, 9}});
    stream.Close();
    // One streamed, two dense and three constant curves. A count of 4 leaves 4 − 3 = 1 constant, 1
    // leaves none, and 100 leaves 97, which is cut to the 3 that exist.
    Clip* mixed = MakeClip(m_Allocator, stream.Words(), 1, FourFrames(), {5, 6, 7});
    ClipMemory* memory = CreateClipMemory(*mixed, 4, m_Allocator);
    EXPECT_EQ(1u, memory->m_ConstantClipValueCount);
    DestroyClipMemory(memory, m_Allocator);
    memory = CreateClipMemory(*mixed, 1, m_Allocator);
    EXPECT_EQ(0u, memory->m_ConstantClipValueCount);
    DestroyClipMemory(memory, m_Allocator);
    memory = CreateClipMemory(*mixed, 100, m_Allocator);
    EXPECT_EQ(3u, memory->m_ConstantClipValueCount);
    DestroyClipMemory(memory, m_Allocator);

    const std::vector<float> values = Evaluate(*mixed, 1.375f);
    EXPECT_EQ((std::vector<float>{9, 2, 30, 5, 6, 7}), values);
}

// The order of the samples matters: they share one memory, and a backward sample can return a
// segment that an earlier, later-timed sample left there.
TEST_F(MarionetClip, StreamedCurvesFollowTheirActiveSegments)
{
    StreamBuilder stream;
    // A key is the curve index and then c0 to c3, worth ((c0·d + c1)·d + c2)·d + c3 at a distance
    // d after its frame. Curve 1 is thus 1 + 2·d, and curve 2, keyed at 0.5, is d³.
    stream.Frame(0.0f, {{0, 0, 0, 0, 3}, {1, 0, 0, 2, 1}});
    stream.Frame(0.5f, {{2, 1, 0, 0, 0}});
    stream.Frame(1.0f, {{0, 0, 0, 0, 7}});
    stream.Close();
    Clip* clip = MakeClip(m_Allocator, stream.Words(), 3, {}, {});
    ASSERT_TRUE(IsClipValid(*clip));
    ClipMemory* memory = CreateClipMemory(*clip, 3, m_Allocator);
    ClipOutput* output = CreateClipOutput(*clip, m_Allocator);
    auto sample = [&](float time)
    {
        ClipInput input;
        input.m_Time = time;
        EvaluateClip(*clip, input, *memory, *output);
        return std::vector<float>(output->m_Values, output->m_Values + 3);
    };
    // Curve 2 has no key before 0.5: 0. (0, 0, s, v) is v + s·d.
    EXPECT_EQ((std::vector<float>{3, 1.5f, 0}), sample(0.25f));
    const int32_t position = memory->m_StreamedClipCache.m_ReadPosition;
    EXPECT_EQ((std::vector<float>{3, 1.5f, 0}), sample(0.25f));
    EXPECT_EQ(position, memory->m_StreamedClipCache.m_ReadPosition); // nothing read again
    // A time equal to a frame's time applies its keys; c0 is the cubic term.
    EXPECT_EQ((std::vector<float>{7, 3, 0.125f}), sample(1.0f));
    // Backward: re-read from the start.
    EXPECT_EQ((std::vector<float>{3, 2, 0}), sample(0.5f));
    // Curve 2 gets no key up to 0.25 and keeps the segment read before.
    EXPECT_EQ((std::vector<float>{3, 1.5f, -0.015625f}), sample(0.25f));

    // A clone starts unread and samples as a fresh memory does.
    ClipMemory* clone = CloneClipMemory(*memory, m_Allocator);
    // Position 0 makes the clone read from the first frame. At 0.75 curve 1 is 1 + 2 × 0.75 = 2.5
    // and curve 2 is 0.25³ = 0.015625.
    EXPECT_EQ(0, clone->m_StreamedClipCache.m_ReadPosition);
    ClipInput input;
    input.m_Time = 0.75f;
    EvaluateClip(*clip, input, *clone, *output);
    EXPECT_EQ((std::vector<float>{3, 2.5f, 0.015625f}), std::vector<float>(output->m_Values, output->m_Values + 3));
    DestroyClipMemory(clone, m_Allocator);
    DestroyClipOutput(output, m_Allocator);
    DestroyClipMemory(memory, m_Allocator);
}

TEST_F(MarionetClip, BackwardSeekKeepsSegmentsOfCurvesWithoutNewKeys)
{
    StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, 0, 1}});
    stream.Frame(1.0f, {{1, 0, 0, 0, 5}});
    stream.Close();
    Clip* clip = MakeClip(m_Allocator, stream.Words(), 2, {}, {});
    StreamedClipMemory memory;
    CreateStreamedClipMemory(clip->m_StreamedClip, memory, m_Allocator);
    float out[2];
    // 1.5 is past both frames, so both curves have a cached segment before the step back.
    SampleClip(clip->m_StreamedClip, memory, 1.5f, out);
    EXPECT_EQ(5.0f, out[1]);
    SampleClip(clip->m_StreamedClip, memory, 0.5f, out);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(5.0f, out[1]); // the cached segment stays; the stream is only re-read up to 0.5
    DestroyStreamedClipMemory(memory, m_Allocator);
}

TEST_F(MarionetClip, SixCurvesSampleAsOneByOne)
{
    StreamBuilder stream;
    std::vector<clip_test_support::Key> keys;
    for (uint32_t i = 0; i < 6; ++i)
        keys.push_back({i, 0.5f * float(i), -1.0f, 0.25f * float(i), float(i)});
    stream.Frame(0.0f, keys);
    stream.Close();
    Clip* clip = MakeClip(m_Allocator, stream.Words(), 6, {}, {});
    const float t = 0.3f;
    const std::vector<float> values = Evaluate(*clip, t);
    for (uint32_t i = 0; i < 6; ++i)
    {
        const float d = t - 0.0f;
        // The comparison is exact, so the sampler has to multiply and add in this same order; a
        // rearranged polynomial could differ in the last bit.
        const float expected = ((keys[i].c0 * d + keys[i].c1) * d + keys[i].c2) * d + keys[i].c3;
        EXPECT_EQ(expected, values[i]) << i;
    }
}

// More curves than one vector of lanes, with a tail: keys at 0 for all, at 0.5 for the
// odd curves only; forward and backward samples follow each curve's own segment.
TEST_F(MarionetClip, ManyCurvesEachFollowTheirOwnSegmentForwardAndBack)
{
    // An odd number, so an even number of lanes leaves some curves over for the tail.
    const uint32_t n = 19;
    // At frame 0.5 f is 5 more than at frame 0, so a curve's two segments have different
    // coefficients, and within one frame no two curves have the same ones.
    auto key = [](uint32_t curve, float frame)
    {
        const float f = float(curve) + 10.0f * frame;
        return clip_test_support::Key{curve, 0.125f * f, -0.5f * f, 0.25f + f, 2.0f * f - 3.0f};
    };
    std::vector<clip_test_support::Key> first, second;
    for (uint32_t i = 0; i < n; ++i)
    {
        first.push_back(key(i, 0.0f));
        if (i % 2 == 1)
            second.push_back(key(i, 0.5f));
    }
    StreamBuilder stream;
    stream.Frame(0.0f, first);
    stream.Frame(0.5f, second);
    stream.Close();
    Clip* clip = MakeClip(m_Allocator, stream.Words(), n, {}, {});
    ASSERT_TRUE(IsClipValid(*clip));
    ClipMemory* memory = CreateClipMemory(*clip, int32_t(n), m_Allocator);
    ClipOutput* output = CreateClipOutput(*clip, m_Allocator);
    // After 0.75 the odd curves hold their second segment and have to return to the first at 0.3.
    for (const float t : {0.25f, 0.75f, 0.3f, 0.9f})
    {
        ClipInput input;
        input.m_Time = t;
        EvaluateClip(*clip, input, *memory, *output);
        for (uint32_t i = 0; i < n; ++i)
        {
            // At 0.75 curve 3 runs from its key at 0.5 with d = 0.25, while curve 4 still runs
            // from 0 with d = 0.75.
            const float start = t >= 0.5f && i % 2 == 1 ? 0.5f : 0.0f;
            const clip_test_support::Key k = key(i, start);
            const float d = t - start;
            EXPECT_EQ(((k.c0 * d + k.c1) * d + k.c2) * d + k.c3, output->m_Values[i]) << "curve " << i << " at " << t;
        }
    }
    DestroyClipOutput(output, m_Allocator);
    DestroyClipMemory(memory, m_Allocator);
}

TEST_F(MarionetClip, DamagedClipsAreNotValidAndSeekStaysInsideTheStream)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t curves;
    };
    StreamBuilder unclosed;
    unclosed.Frame(0.0f, {{0, 0, 0, 0, 1}});
    StreamBuilder badCurve;
    // Index 4 is outside a clip of two curves. The second key keeps the number of keys equal to
    // the number of curves, so a shortage of keys is not what makes this case invalid.
    badCurve.Frame(0.0f, {{4, 0, 0, 0, 1}, {0, 0, 0, 0, 1}});
    badCurve.Close();
    StreamBuilder truncated;
    truncated.Frame(0.0f, {{0, 0, 0, 0, 1}});
    truncated.Close();
    // A copy is damaged because the last case uses the builder's whole stream again, with too many
    // curves for its one key.
    std::vector<uint32_t> cut = truncated.Words();
    cut[1] = 1000; // a key count past the data
    StreamBuilder descending;
    descending.Frame(1.0f, {{0, 0, 0, 0, 1}});
    descending.Frame(0.5f, {{0, 0, 0, 0, 2}});
    descending.Close();
    const Case cases[] = {{"no closing frame", unclosed.Words(), 1},
                          {"curve index past the count", badCurve.Words(), 2},
                          {"key count past the data", cut, 1},
                          {"descending times", descending.Words(), 1},
                          {"more curves than the stream has keys", truncated.Words(), 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clip* clip = MakeClip(m_Allocator, c.words, c.curves, {}, {});
        EXPECT_FALSE(IsClipValid(*clip));
        // Sampling anyway reads nothing outside the stream or the cache (ASan).
        Evaluate(*clip, 1e30f);
    }

    DenseSource dense = FourFrames();
    // Seven samples are left for 4 frames × 2 curves = 8.
    dense.samples.pop_back();
    EXPECT_FALSE(IsClipValid(*MakeClip(m_Allocator, {}, 0, dense, {})));
    dense = FourFrames();
    dense.frameCount = 0;
    EXPECT_FALSE(IsClipValid(*MakeClip(m_Allocator, {}, 0, dense, {})));
}

// A clip in an owner, as the clip asset holds its muscle clip's curves.
struct ClipOwner
{
    ChainedAllocator m_Allocator{4096, kMemAnimation};
    Clip* m_Clip = nullptr;
    uint32_t m_ClipSize = 0;
    static const char* GetTypeString() { return "ClipOwner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The requires test is made at compile time, so one Transfer serves both the kinds that
        // take an allocator for what they read and those without SetUserData.
        if constexpr (requires { transfer.SetUserData(nullptr); })
            transfer.SetUserData(&m_Allocator);
        TransferBlobSerialize(m_Clip, "m_Clip", m_ClipSize, "m_ClipSize", transfer);
    }
};

// Each byte order is read exactly and then tolerantly against the type tree. Both have to consume
// all the bytes and give samples equal to the last bit.
TEST_F(MarionetClip, ClipsReadBackInEveryKindAndSampleTheSame)
{
    using namespace transfer_test_support;
    StreamBuilder stream;
    stream.Frame(0.0f, {{0, 1, -2, 0.5f, 3}, {1, 0, 0, 1, 0}});
    stream.Frame(0.4f, {{1, 0, 1, 0, 2}});
    stream.Close();
    ClipOwner original;
    original.m_Clip = MakeClip(original.m_Allocator, stream.Words(), 2, FourFrames(), {11, 12});
    // Six values match the 2 streamed, 2 dense and 2 constant curves. The ID searched for sits in
    // the last one, so finding it at 5 needs the whole array to come back.
    marionet::ValueArrayConstant* binding =
        marionet::CreateValueArrayConstant(marionet::kFloatType, 6, original.m_Allocator);
    binding->m_ValueArray[5].m_ID = 0x1234;
    original.m_Clip->m_Binding.Reset(binding);
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        const std::vector<uint8_t> bytes = WriteValue(original, flags);
        for (bool tolerant : {false, true})
        {
            SCOPED_TRACE(testing::Message() << flags << " " << tolerant);
            ClipOwner copy;
            EXPECT_EQ(bytes.size(), ReadValue(bytes, copy, flags, tolerant ? &tree : nullptr));
            ASSERT_NE(nullptr, copy.m_Clip);
            EXPECT_TRUE(IsClipValid(*copy.m_Clip));
            EXPECT_EQ(5, marionet::FindValueIndex(copy.m_Clip->m_Binding.Get(), 0x1234));
            for (float time : {0.0f, 0.2f, 0.4f, 1.1f, 1.6f, 0.1f})
                EXPECT_EQ(Evaluate(*original.m_Clip, time), Evaluate(*copy.m_Clip, time)) << time;
        }
    }
}
} // namespace

namespace
{
// Curves of a few keys with slopes, clamped at both ends.
std::vector<AnimationCurve> MakeCurves(int count)
{
    std::vector<AnimationCurve> curves(count);
    for (int i = 0; i < count; ++i)
    {
        for (int k = 0; k < 5; ++k)
        {
            // Each curve's keys are 0.01 later than those of the curve before: curve 2 has them at
            // 0.02, 0.27, 0.52, 0.77 and 1.02. The stream therefore has to update single curves
            // between the others' keys.
            KeyframeTpl<float> key(0.25f * float(k) + 0.01f * float(i), std::sin(float(i + 3 * k)));
            key.inSlope = std::cos(float(i * k));
            // The slope changes at a key, so a segment has to take the out slope of its left key
            // and the in slope of its right key.
            key.outSlope = key.inSlope * 0.5f;
            curves[i].AddKey(key);
        }
        curves[i].SetPreInfinityInternal(kInternalClamp);
        curves[i].SetPostInfinityInternal(kInternalClamp);
    }
    return curves;
}

// One memory goes through all three passes, so the last forward pass starts with the segments that
// the backward pass left.
TEST_F(MarionetClip, StreamFromCurvesSamplesAsTheCurvesForwardsAndBackwards)
{
    std::vector<AnimationCurve> curves = MakeCurves(6);
    Clip* clip = MakeClip(m_Allocator, clip_test_support::StreamFromCurves(curves), 6, {}, {});
    ASSERT_TRUE(IsClipValid(*clip));
    ClipMemory* memory = CreateClipMemory(*clip, 6, m_Allocator);
    ClipOutput* output = CreateClipOutput(*clip, m_Allocator);
    std::vector<float> times;
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 6; ++i)
        {
            // Segments change at the key times, so choosing the wrong one shows there, while the
            // midpoints test the cubic between keys.
            times.push_back(0.25f * float(k) + 0.01f * float(i));          // the keys
            times.push_back(0.25f * float(k) + 0.01f * float(i) + 0.125f); // the midpoints
        }
    std::sort(times.begin(), times.end());
    std::vector<float> backwards(times.rbegin(), times.rend());
    for (const std::vector<float>* order : {&times, &backwards, &times})
        for (float time : *order)
        {
            ClipInput input;
            input.m_Time = time;
            EvaluateClip(*clip, input, *memory, *output);
            for (int i = 0; i < 6; ++i)
            {
                // Curve 5 starts at 0.05, for example, so it is not compared at 0 to 0.04.
                if (time < curves[i].GetKey(0).time)
                    continue; // before a curve's first key a stream holds 0; clips start at their keys
                EXPECT_NEAR(curves[i].Evaluate(time), output->m_Values[i], 1e-5) << time << " curve " << i;
            }
        }
    DestroyClipOutput(output, m_Allocator);
    DestroyClipMemory(memory, m_Allocator);
}
} // namespace

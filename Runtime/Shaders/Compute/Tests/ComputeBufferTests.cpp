// Compute buffers on a recording device: device targets, uploads cut to whole
// elements, counters, and buffers without compute support.
#include <gtest/gtest.h>

#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/Tests/ComputeTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

using compute_test_support::RecordingComputeDevice;

TEST(ComputeBuffer, FlagsMapToDeviceTargets)
{
    // Append and counter rows carry their own bit plus the Raw target; adding kComputeBufferRaw to
    // append replaces that with the Structured target. The indirect row gets neither.
    const struct
    {
        ComputeBufferFlags flags;
        GfxBufferTarget target;
    } cases[] = {
        {kComputeBufferDefault, kGfxBufferTargetRaw},
        {kComputeBufferRaw, kGfxBufferTargetStructured},
        {kComputeBufferAppend, kGfxBufferTargetAppend | kGfxBufferTargetRaw},
        {kComputeBufferCounter, kGfxBufferTargetCounter | kGfxBufferTargetRaw},
        {kComputeBufferDrawIndirect, kGfxBufferTargetIndirectArgs},
        {kComputeBufferRaw | kComputeBufferAppend, kGfxBufferTargetStructured | kGfxBufferTargetAppend},
    };
    // Declared before the buffers, so it is destroyed after them.
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
    for (const auto& c : cases)
    {
        EXPECT_EQ(ComputeBufferFlagsToTarget(c.flags), c.target) << c.flags;
        // Four elements of 8 bytes, hence the size of 32 and stride of 8 expected below.
        ComputeBuffer buffer(4, 8, c.flags);
        ASSERT_NE(buffer.GetGfxBuffer(), nullptr);
        EXPECT_EQ(buffer.GetGfxBuffer()->GetDesc().target, c.target);
        EXPECT_EQ(buffer.GetGfxBuffer()->GetDesc().size, 32u);
        EXPECT_EQ(buffer.GetGfxBuffer()->GetDesc().stride, 8u);
        EXPECT_TRUE(buffer.GetBufferHandle().IsValid());
    }
}

TEST(ComputeBuffer, UploadsAreCutToWholeElementsThatFit)
{
    struct Case
    {
        size_t bytes, offset;
        size_t uploaded; // 0: nothing reaches the device
    };
    // The buffer holds 4 elements of 4 bytes, 16 in all. So 10 bytes at 0 round down to 8, and 64
    // bytes at 8 are cut to the 16 - 8 = 8 that remain.
    const Case cases[] = {
        {10, 0, 8},  // cut down to whole elements
        {10, 2, 0},  // an offset inside an element
        {64, 8, 8},  // cut to what fits after the offset
        {4, 16, 0},  // an offset at the end
        {3, 0, 0},   // less than one element
        {16, 0, 16}, // exactly the buffer
    };
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
    ComputeBuffer buffer(4, 4, kComputeBufferDefault);
    // As long as the largest request in the table, so no case can read past the source.
    const uint8_t data[64] = {};
    for (const Case& c : cases)
    {
        // Emptied for each case, so that the size checks count this case's upload alone.
        device.m_Uploads.clear();
        buffer.SetData(data, c.bytes, c.offset);
        if (c.uploaded == 0)
            EXPECT_TRUE(device.m_Uploads.empty()) << c.bytes << " at " << c.offset;
        else
        {
            // ASSERT rather than EXPECT, since the next lines index the first entry.
            ASSERT_EQ(device.m_Uploads.size(), 1u) << c.bytes << " at " << c.offset;
            EXPECT_EQ(device.m_Uploads[0].first, c.uploaded);
            EXPECT_EQ(device.m_Uploads[0].second, c.offset);
        }
    }
    // Null data adds no upload: the one still recorded is from the last case, 16 bytes at 0.
    buffer.SetData(nullptr, 4, 0);
    EXPECT_EQ(device.m_Uploads.size(), 1u);
}

TEST(ComputeBuffer, CountersOnlyForAppendAndCounterBuffers)
{
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
    ComputeBuffer plain(4, 4, kComputeBufferDefault);
    ComputeBuffer append(4, 4, kComputeBufferAppend);
    ComputeBuffer counter(4, 4, kComputeBufferCounter);
    ComputeBuffer args(4, 4, kComputeBufferDrawIndirect);
    // The 5 must not show up in the recorded values, as a plain buffer has no counter.
    plain.SetCounterValue(5);
    append.SetCounterValue(6);
    counter.SetCounterValue(7);
    EXPECT_EQ(device.m_CounterValues, (std::vector<uint32_t>{6, 7}));

    LogCapture log;
    ComputeBuffer::CopyCount(&plain, &args, 0); // no counter to copy
    ComputeBuffer::CopyCount(&append, &args, 4);
    // The destination is 16 bytes, so 12 + 4 ends exactly at its end and is still allowed.
    ComputeBuffer::CopyCount(&append, &args, 12); // the last 4 bytes
    EXPECT_EQ(device.m_CountCopies, (std::vector<uint32_t>{4, 12}));
    // Copying from the plain buffer was skipped without a message.
    EXPECT_EQ(log.Count(), 0u);
    // A misaligned offset is reported but the copy still goes ahead, which is why 6 appears in the
    // list checked further down.
    ComputeBuffer::CopyCount(&append, &args, 6);
    EXPECT_TRUE(log.Contains("dstOffsetBytes must be a multiple of 4"));
    // Never past the destination's end.
    log.Clear();
    // 13 + 4 = 17 passes the end by one byte, and 16 leaves no room at all.
    ComputeBuffer::CopyCount(&append, &args, 13);
    ComputeBuffer::CopyCount(&append, &args, 16);
    // Adding 4 to this offset wraps to 0 in 32 bits, so a bounds check written as offset + 4 <=
    // size would wrongly accept it.
    ComputeBuffer::CopyCount(&append, &args, 0xFFFFFFFCu);
    EXPECT_EQ(log.CountContaining("fewer than 4 bytes"), 3u);
    EXPECT_EQ(device.m_CountCopies, (std::vector<uint32_t>{4, 12, 6}));
    // A null source or destination leaves the recorded copies unchanged.
    ComputeBuffer::CopyCount(nullptr, &args, 0);
    ComputeBuffer::CopyCount(&append, nullptr, 0);
    EXPECT_EQ(device.m_CountCopies.size(), 3u);
}

TEST(ComputeBuffer, WithoutComputeSupportThereIsNoDeviceBufferAndNothingHappens)
{
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 2, false);
    ComputeBuffer buffer(4, 4, kComputeBufferCounter);
    EXPECT_EQ(buffer.GetGfxBuffer(), nullptr);
    EXPECT_FALSE(buffer.GetBufferHandle().IsValid());
    const uint8_t data[16] = {};
    buffer.SetData(data, 16, 0);
    buffer.SetCounterValue(1);
    // Source and destination are the same buffer, which is enough here because it has no device
    // buffer.
    ComputeBuffer::CopyCount(&buffer, &buffer, 0);
    EXPECT_TRUE(device.m_Uploads.empty());
    EXPECT_TRUE(device.m_CounterValues.empty());
    EXPECT_TRUE(device.m_CountCopies.empty());
}

TEST(ComputeBuffer, LiveBuffersAreListedAndReloadMakesAFreshDeviceBuffer)
{
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
    // Baseline for the later counts, so they don't depend on what the device already holds.
    const size_t before = device.GetLiveBufferCount();
    auto listed = []
    {
        std::vector<const ComputeBuffer*> all;
        for (const ComputeBuffer* b = ComputeBuffer::GetFirst(); b != nullptr; b = b->GetNext())
            all.push_back(b);
        return all;
    };
    {
        ComputeBuffer a(1, 4, 0);
        // On the heap so it can be deleted while its neighbours live; locals alone would go in
        // reverse order and never leave a gap in the middle.
        auto* b = new ComputeBuffer(2, 4, 0);
        ComputeBuffer c(3, 4, 0);
        // The newest buffer comes first in the list.
        EXPECT_EQ(listed(), (std::vector<const ComputeBuffer*>{&c, b, &a}));
        delete b; // from the middle
        EXPECT_EQ(listed(), (std::vector<const ComputeBuffer*>{&c, &a}));
        // Taken before the unload, to prove below that the reload yields a different handle rather
        // than the old one.
        const ComputeBufferID first = a.GetBufferHandle();
        a.UnloadFromGfxDevice();
        EXPECT_EQ(a.GetGfxBuffer(), nullptr);
        a.ReloadToGfxDevice();
        ASSERT_NE(a.GetGfxBuffer(), nullptr);
        EXPECT_NE(a.GetBufferHandle(), first);
        // Just a and c remain, so + 2 also shows that the unload released a's earlier device
        // buffer.
        EXPECT_EQ(device.GetLiveBufferCount(), before + 2);
    }
    // Holds only if no ComputeBuffer outlives its own test, since the list is reached through a
    // static function.
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(device.GetLiveBufferCount(), before);
}

TEST(ComputeBuffer, ASizeThatOverflowsMakesNoBuffer)
{
    RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);
    LogCapture log;
    // The product is 2^80, which wraps to 0 in 64 bits, so a check on the multiplied size alone
    // would miss it.
    ComputeBuffer buffer(uint64_t(1) << 40, uint64_t(1) << 40, 0);
    EXPECT_EQ(buffer.GetGfxBuffer(), nullptr);
    EXPECT_TRUE(log.Contains("too large"));
}

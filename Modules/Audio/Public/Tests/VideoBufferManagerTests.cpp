#include <gtest/gtest.h>

#include "Modules/Audio/Public/VideoBufferManager.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <vector>

namespace video_buffer_manager_tests
{
// Every test starts and ends with an empty pool on simulated timers, so the
// eviction timer only fires when a test moves time on.
class VideoBufferManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dispatch::SetSimulatedTimers(true);
        VideoBufferManager::FreeAllBuffers();
    }
    void TearDown() override
    {
        VideoBufferManager::FreeAllBuffers();
        dispatch::SetSimulatedTimers(false);
    }
    static void OneSecond() { dispatch::AdvanceSimulatedTimers(1000000000ull); }
};

TEST(VideoBufferManagerBuckets, SizesMapToPowerOfTwoBucketsFrom128KiB)
{
    const struct
    {
        uint32_t size;
        int bucket;
    } cases[] = {{0, 0},       {1, 0},       {131072, 0},  {131073, 1},  {262144, 1},
                 {1048576, 3}, {1048577, 4}, {8388608, 6}, {8388609, 7}, {16777216, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bucket, VideoBufferManager::GetAllocationBucket(c.size)) << c.size;
}

TEST_F(VideoBufferManagerTest, AReturnedBufferIsHandedOutAgainMostRecentFirst)
{
    void* first = VideoBufferManager::Checkout(200000); // a 262144-byte buffer
    ASSERT_NE(nullptr, first);
    static_cast<char*>(first)[262143] = 1; // the whole bucket size is usable
    VideoBufferManager::Checkin(first, 200000);
    EXPECT_EQ(1, VideoBufferManager::GetUnusedBufferCount());
    EXPECT_EQ(first, VideoBufferManager::Checkout(150000));
    EXPECT_EQ(0, VideoBufferManager::GetUnusedBufferCount());

    void* second = VideoBufferManager::Checkout(150000);
    VideoBufferManager::Checkin(first, 150000);
    VideoBufferManager::Checkin(second, 150000);
    EXPECT_EQ(second, VideoBufferManager::Checkout(140000));
    EXPECT_EQ(first, VideoBufferManager::Checkout(140000));
    VideoBufferManager::Checkin(first, 1);
    VideoBufferManager::Checkin(second, 1);
}

TEST_F(VideoBufferManagerTest, ABufferReturnedWithFewerBytesServesTheLowerBucket)
{
    void* large = VideoBufferManager::Checkout(1048576); // bucket 3
    VideoBufferManager::Checkin(large, 100000);          // delivered less: bucket 0
    EXPECT_EQ(1, VideoBufferManager::GetBucketBufferCount(0));
    EXPECT_EQ(0, VideoBufferManager::GetBucketBufferCount(3));
    EXPECT_EQ(large, VideoBufferManager::Checkout(4096));
    VideoBufferManager::Checkin(large, 4096);
}

TEST_F(VideoBufferManagerTest, EmptyAndOversizedReadsTouchNoBucketOutsideTheEight)
{
    // A read that delivered nothing comes back with size 0: it pools in bucket 0.
    void* buffer = VideoBufferManager::Checkout(65536);
    VideoBufferManager::Checkin(buffer, 0);
    EXPECT_EQ(1, VideoBufferManager::GetBucketBufferCount(0));
    // Above 16 MiB: allocated and freed directly, never pooled.
    void* huge = VideoBufferManager::Checkout(VideoBufferManager::kLargestPooledSize + 1);
    ASSERT_NE(nullptr, huge);
    static_cast<char*>(huge)[VideoBufferManager::kLargestPooledSize] = 1;
    VideoBufferManager::Checkin(huge, VideoBufferManager::kLargestPooledSize + 1);
    EXPECT_EQ(1, VideoBufferManager::GetUnusedBufferCount());
}

TEST_F(VideoBufferManagerTest, EachPassEvictsTheOldestWhileTheirAgeExceedsTheThreshold)
{
    // Entries k of n go while age > max(10 - n + k, 1); survivors age by one per pass.
    const struct
    {
        int buffers;
        std::vector<int> evictedPerPass;
    } cases[] = {
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {12, {0, 0, 4, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        std::vector<void*> buffers;
        for (int i = 0; i < c.buffers; ++i)
            buffers.push_back(VideoBufferManager::Checkout(262144));
        for (void* buffer : buffers)
            VideoBufferManager::Checkin(buffer, 262144);
        int remaining = c.buffers;
        for (size_t pass = 0; pass < c.evictedPerPass.size(); ++pass)
        {
            VideoBufferManager::EvictBuffers();
            remaining -= c.evictedPerPass[pass];
            EXPECT_EQ(remaining, VideoBufferManager::GetBucketBufferCount(1)) << c.buffers << " pass " << pass;
        }
        EXPECT_EQ(0, VideoBufferManager::GetUnusedBufferCount());
        EXPECT_FALSE(VideoBufferManager::IsEvictionTimerRunning()) << "an emptying pass cancels the timer";
    }
}

TEST_F(VideoBufferManagerTest, TheTimerRunsWhileBuffersMayBePooled)
{
    EXPECT_FALSE(VideoBufferManager::IsEvictionTimerRunning());
    void* buffer = VideoBufferManager::Checkout(131072);
    VideoBufferManager::Checkin(buffer, 131072);
    EXPECT_TRUE(VideoBufferManager::IsEvictionTimerRunning());
    // The first pass runs at once and only ages the buffer.
    dispatch::AdvanceSimulatedTimers(0);
    EXPECT_EQ(1, VideoBufferManager::GetBucketBufferAge(0, 0));
    OneSecond();
    EXPECT_EQ(2, VideoBufferManager::GetBucketBufferAge(0, 0));

    // Emptied by a checkout: the timer runs on until a pass finds the pool empty.
    buffer = VideoBufferManager::Checkout(131072);
    EXPECT_TRUE(VideoBufferManager::IsEvictionTimerRunning());
    OneSecond();
    EXPECT_FALSE(VideoBufferManager::IsEvictionTimerRunning());
    EXPECT_EQ(0, dispatch::GetLiveTimerCount());

    // A lone buffer is kept for about ten seconds of disuse.
    VideoBufferManager::Checkin(buffer, 131072);
    dispatch::AdvanceSimulatedTimers(0);
    for (int second = 1; second < 10; ++second)
        OneSecond();
    EXPECT_EQ(1, VideoBufferManager::GetUnusedBufferCount());
    OneSecond();
    EXPECT_EQ(0, VideoBufferManager::GetUnusedBufferCount());
    EXPECT_FALSE(VideoBufferManager::IsEvictionTimerRunning());
}
} // namespace video_buffer_manager_tests

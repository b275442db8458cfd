// An animator's recording buffer: its ring and unbounded modes, the frame a
// time restores, and the controller memory it hands back for a rebuild.
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <gtest/gtest.h>

namespace avatar_playback_tests
{
using namespace marionet;
using namespace marionet::animation;

// Records one frame per entry, each `step` after the last, the avatar's x the frame's number.
void Record(AvatarPlayback& playback, int frames, float step, const ControllerMemory* controller = nullptr)
{
    // One AvatarMemory serves for all the frames and is overwritten on each pass. The callers
    // later read a different x from each kept frame, so RecordFrame has to copy the memory; a
    // stored pointer would also dangle once this function returns.
    AvatarMemory memory;
    for (int i = 1; i <= frames; ++i)
    {
        memory.m_AvatarX.t = ::math::float3(float(i), 0.0f, 0.0f);
        playback.RecordFrame(step, &memory, controller);
    }
}

// Recorded x values start at 1, so -1 can only mean a frame without avatar memory.
float RecordedX(const AvatarFrame& frame)
{
    return frame.m_AvatarMemory != nullptr ? frame.m_AvatarMemory->m_AvatarX.t.x() : -1.0f;
}

TEST(AvatarPlayback, WithoutASetUpBufferRecordingWarnsAndKeepsNothing)
{
    AvatarPlayback playback(kMemAnimation);
    EXPECT_EQ(-1.0f, playback.CursorTime());
    EXPECT_EQ(-1.0f, playback.StopTime());
    LogCapture log;
    Record(playback, 2, 0.1f);
    // One warning for each RecordFrame call, hence two for two frames.
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains("Could not record Animator. Frame allocation has failed."));
    EXPECT_TRUE(playback.GetFrames().empty());
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    // With nothing recorded, playing returns 0 and leaves the caller's avatar pointer null.
    EXPECT_EQ(0.0f, playback.PlayFrame(1.0f, avatar, controller));
    EXPECT_EQ(nullptr, avatar);
}

TEST(AvatarPlayback, ARingOfThreeKeepsTheLastThreeOfFiveFrames)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetUpRecording(3);
    // The ring has all its slots before the first frame is recorded, so the size of GetFrames() is
    // its capacity here, not the number of frames recorded.
    ASSERT_EQ(3u, playback.GetFrames().size());
    // Frames 1, 2 and 3 fill slots 0, 1 and 2; frame 4 then overwrites slot 0 and frame 5 slot 1.
    // That leaves the oldest frame in slot 2 and the newest in slot 1.
    Record(playback, 5, 0.1f);
    EXPECT_EQ(2, playback.GetFirstFrame());
    EXPECT_EQ(1, playback.GetLastFrame());
    EXPECT_EQ(1, playback.GetCursor());
    // Frames 3, 4 and 5 in slots 2, 0 and 1.
    EXPECT_EQ(3.0f, RecordedX(playback.GetFrames()[2]));
    EXPECT_EQ(4.0f, RecordedX(playback.GetFrames()[0]));
    EXPECT_EQ(5.0f, RecordedX(playback.GetFrames()[1]));
    // The first frame sits at time 0 and each later one adds its step, so frame 5 is at 4 * 0.1 =
    // 0.4, not 0.5.
    EXPECT_NEAR(0.4f, playback.StopTime(), 1e-6f);

    // Oldest first: a time before the oldest kept frame restores it.
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    EXPECT_NEAR(0.2f, playback.PlayFrame(0.0f, avatar, controller), 1e-6f);
    EXPECT_EQ(3.0f, avatar->m_AvatarX.t.x());
    // The kept frames are at 0.2, 0.3 and 0.4, so 0.35 falls back to 0.3, which is frame 4 in slot
    // 0.
    EXPECT_NEAR(0.3f, playback.PlayFrame(0.35f, avatar, controller), 1e-6f);
    EXPECT_EQ(0, playback.GetCursor());
}

TEST(AvatarPlayback, PlayingATimeChoosesTheFrameAtOrBeforeItAndAsksTheControllerToRebuild)
{
    controller_test_support::ControllerOwner owner;
    controller_test_support::Builder build(owner.m_Allocator);
    ControllerConstant* constant = build.SampleController();
    memory::MemLabelAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ASSERT_NE(nullptr, memory);
    // The loop below reads m_StateMachineMemory[0], so there must be at least one state machine.
    ASSERT_GT(memory->m_StateMachineCount, 0u);

    AvatarPlayback playback(kMemAnimation);
    playback.SetUpRecording(0); // unbounded
    Record(playback, 3, 0.1f, memory);
    ASSERT_EQ(3u, playback.GetFrames().size());
    // Three frames lie at 0, 0.1 and 0.2. The rows cover a time between two frames, one before the
    // first and one past the last, which take the nearest end, and an exact hit.
    const struct
    {
        float time;
        float chosen;
        float x;
    } cases[] = {{0.15f, 0.1f, 2.0f}, {-1.0f, 0.0f, 1.0f}, {5.0f, 0.2f, 3.0f}, {0.1f, 0.1f, 2.0f}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.time);
        AvatarMemory* avatar = nullptr;
        ControllerMemory* controller = nullptr;
        EXPECT_NEAR(row.chosen, playback.PlayFrame(row.time, avatar, controller), 1e-6f);
        ASSERT_NE(nullptr, avatar);
        EXPECT_EQ(row.x, avatar->m_AvatarX.t.x());
        ASSERT_NE(nullptr, controller);
        EXPECT_NE(memory, controller); // a copy
        EXPECT_TRUE(controller->m_StateMachineMemory[0]->m_ResetPlayableGraph);
        EXPECT_NEAR(row.chosen, playback.CursorTime(), 1e-6f);
    }
    // Playback hands out its own copy, so the memory created above is still the test's to free,
    // with the allocator that made it.
    DestroyControllerMemory(memory, allocator);
}
} // namespace avatar_playback_tests

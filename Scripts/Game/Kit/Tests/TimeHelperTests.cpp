// The clocks: the game clock while playing, the system clock otherwise, each
// through the base class's operations.
#include "Scripts/Game/Kit/Tests/KitTestSupport.h"
#include "Scripts/Game/Kit/TimeHelper.h"

#include <chrono>
#include <thread>

namespace
{
class TimeHelperTests : public KitFixture
{
};

TEST_F(TimeHelperTests, WhilePlayingTheGameClockIsRead)
{
    Playing() = true;
    TimeHelper* clock = TimeHelper::Create();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->klass, corvid::ClassOf<PlayingTimeHelper>::Get());
    GameTime() = 3.5f;
    Frame(0.25f);
    clock->Update(); // nothing to do
    EXPECT_EQ(clock->CurrentTime(), 3.75f);
    EXPECT_EQ(clock->DeltaTime(), 0.25f);
}

TEST_F(TimeHelperTests, OutsidePlayTheSystemClockAdvancesOnlyOnUpdate)
{
    Playing() = false;
    TimeHelper* clock = TimeHelper::Create();
    ASSERT_NE(clock, nullptr);
    ASSERT_EQ(clock->klass, corvid::ClassOf<EditorTimeHelper>::Get());
    EXPECT_GE(clock->CurrentTime(), 0.0f);
    EXPECT_LT(clock->CurrentTime(), 0.01f);
    EXPECT_EQ(clock->DeltaTime(), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const float before = clock->CurrentTime();
    EXPECT_EQ(clock->DeltaTime(), 0.0f); // fixed between updates
    clock->Update();
    // At least the time slept; a loose upper bound for a loaded machine.
    EXPECT_GE(clock->DeltaTime(), 0.06f - 1e-4f);
    EXPECT_LT(clock->DeltaTime(), 10.0f);
    EXPECT_NEAR(clock->CurrentTime(), before + clock->DeltaTime(), 1e-6f);
    clock->Update();
    EXPECT_LT(clock->DeltaTime(), 10.0f);
}

TEST_F(TimeHelperTests, EditorTimeCountsTicksOfAHundredNanoseconds)
{
    Playing() = false;
    auto* clock = static_cast<EditorTimeHelper*>(TimeHelper::Create());
    clock->startTicks -= 20000000; // created two seconds earlier
    clock->Update();
    EXPECT_GE(clock->CurrentTime(), 2.0f);
    EXPECT_LT(clock->CurrentTime(), 12.0f);
    EXPECT_GE(clock->get_Now(), clock->CurrentTime());
}
} // namespace

/*
 * Drives the time manager with a hand-set real clock and checks the frame, fixed and active clocks
 * that come out. A test sets a real time, runs one Update to move the frame clock, then calls
 * StepFixedTime until it answers false so that the fixed clock catches up. Settings come either
 * through SetTimeScale, which checks them, or as raw bytes read into the object, which skip that
 * check. Expected values follow from the pause step, the minimum and maximum steps and the time
 * scale, and some are compared bit for bit.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace time_manager_tests
{
using player_test_support::FakeTimeSource;
using transfer_test_support::ReadObject;
using transfer_test_support::WriteObject;

// Each test gets a newly produced manager, which TearDown destroys. A test that destroys m_Time
// itself must therefore leave another one in its place.
class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Time = Object::Produce<TimeManager>();
        ASSERT_NE(nullptr, m_Time);
    }
    void TearDown() override { DestroySingleObject(m_Time); }

    // One frame whose real clock reads `now`.
    void FrameAt(double now)
    {
        // The clock must be set first, since Update reads the real time once and derives the whole
        // frame from it.
        m_Clock.Set(now);
        m_Time->Update();
    }
    // Runs the catch-up to its end. The last call, which answers false, also matters: it copies
    // the frame clock back into the active clock and ends the fixed-step state.
    int CountFixedSteps()
    {
        int steps = 0;
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }
    // Reset at real time 0 and take the two start-up frames: the first does
    // not advance, the second takes the 0.02 s pause step.
    void StartPlaying()
    {
        // ResetTime takes its zero point from the real clock, so the clock is set beforehand.
        // Afterwards, at time scale 1, frame time is 0.02 while real time is still 0, so later
        // frames read real time plus 0.02. The reset leaves the time scale and the other settings
        // as they were.
        m_Clock.Set(0.0);
        m_Time->ResetTime(true);
        FrameAt(0.0);
        FrameAt(0.0);
    }

    FakeTimeSource m_Clock;
    TimeManager* m_Time = nullptr;
};

TEST_F(TimeManagerTest, ResetStartsAPlayingWorldAtZeroWithOneFixedStepAtTimeZero)
{
    // A start other than zero shows that frame time counts from the reset and not from the real
    // clock's own origin.
    m_Clock.Set(3.0);
    m_Time->ResetTime(true);
    EXPECT_EQ(0.0, m_Time->GetFrameTime());
    // ResetTime fills in 0.02 and its reciprocal 50 for a playing world, so both are usable before
    // the first Update.
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_FLOAT_EQ(50.0f, m_Time->GetInvDeltaTime());
    EXPECT_EQ(0, m_Time->GetFrameCount());

    EXPECT_TRUE(m_Time->HasFixedTimeStep());
    // The first step after a reset is due unconditionally and leaves the fixed clock at 0. The one
    // after it would reach 0.02, past a frame clock still at 0, so it is refused.
    EXPECT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(0.0, m_Time->GetFixedTime());
    EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());

    // The next step waits until the frame clock reaches 0.02.
    FrameAt(3.5); // first frame after the reset: no advance
    EXPECT_EQ(0.0, m_Time->GetFrameTime());
    EXPECT_FALSE(m_Time->HasFixedTimeStep());
    FrameAt(3.9); // the pause step, whatever the real gap
    EXPECT_NEAR(0.02, m_Time->GetFrameTime(), 1e-9);
    // The pause step and the default fixed step are the same float, so the next fixed time equals
    // the frame time exactly, and equality counts as due. A further step would reach 0.04.
    EXPECT_EQ(1, CountFixedSteps());
    // The frame that did not advance is counted too.
    EXPECT_EQ(2, m_Time->GetFrameCount());
}

TEST_F(TimeManagerTest, WithTimeScaleOneTheFrameClockFollowsTheRealClockExactly)
{
    StartPlaying();
    const double start = m_Time->GetFrameTime();
    // Elapsed time is 0.05, between the minimum and maximum steps, so the frame clock is set to
    // real time minus the zero point, about 0.05 + 0.02 = 0.07, instead of adding a rounded float
    // delta.
    FrameAt(0.05);
    FrameAt(0.0875);
    // Exactly the real time since the pause step, with no float rounding.
    EXPECT_EQ(start + 0.0875, m_Time->GetFrameTime());
    EXPECT_FLOAT_EQ(float(0.0875 - 0.05), m_Time->GetDeltaTime());
    EXPECT_FLOAT_EQ(float(0.0875 - 0.05), m_Time->GetUnscaledDeltaTime());
}

TEST_F(TimeManagerTest, ALongStallAdvancesByTheMaximumStepAndCarriesTheFixedLag)
{
    struct Case
    {
        double lagBefore; // real seconds of fixed lag carried into the stall
        int expectedSteps;
    };
    // The stall adds 1/3 s to the lag, and whole 0.02 s steps are taken from the sum: 0.3333 /
    // 0.02 = 16.7 and 0.3373 / 0.02 = 16.9 give 16, while 0.3403 / 0.02 = 17.02 and 0.3483 / 0.02
    // = 17.4 give 17.
    const Case cases[] = {{0.0, 16}, {0.004, 16}, {0.007, 17}, {0.015, 17}};
    for (const Case& c : cases)
    {
        StartPlaying();
        EXPECT_EQ(2, CountFixedSteps()); // fixed times 0 and 0.02
        // Brings the frame clock to 0.12 plus the lag. Draining the steps then leaves the fixed
        // clock at 0.12, so exactly lagBefore is still owed when the stall begins.
        FrameAt(0.02 * 5 + c.lagBefore);
        CountFixedSteps();
        const double before = m_Time->GetFrameTime();
        FrameAt(0.1 + c.lagBefore + 2.0);
        EXPECT_FLOAT_EQ(1.0f / 3.0f, float(m_Time->GetFrameTime() - before)) << c.lagBefore;
        EXPECT_EQ(c.expectedSteps, CountFixedSteps()) << c.lagBefore;
        // The fixed clock never passes the frame clock; the rest carries over.
        EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetFrameTime());
        // Less than one fixed step may remain owed; more would mean that catch-up stopped early.
        EXPECT_GT(m_Time->GetFixedTime() + m_Time->GetFixedDeltaTime(), m_Time->GetFrameTime());
    }
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsScaledTimeButNotRealTime)
{
    StartPlaying();
    // Uses up the start-up steps, which would otherwise be counted below as steps taken at scale
    // zero.
    CountFixedSteps();
    m_Time->SetTimeScale(0.0f);
    const double frameTime = m_Time->GetFrameTime();
    const double fixedTime = m_Time->GetFixedTime();
    // This gap exceeds the maximum step and the next, 0.25, does not, so both the clamped and the
    // plain scaled branch are multiplied by zero.
    FrameAt(0.5);
    FrameAt(0.75);
    EXPECT_EQ(frameTime, m_Time->GetFrameTime());
    EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
    // A delta not above 0.00001 gets the reciprocal 1, which avoids dividing by zero.
    EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime());
    EXPECT_EQ(0, CountFixedSteps());
    EXPECT_EQ(fixedTime, m_Time->GetFixedTime());
    EXPECT_FLOAT_EQ(0.25f, m_Time->GetUnscaledDeltaTime());
    EXPECT_DOUBLE_EQ(0.75, m_Time->GetRealtime());
}

TEST_F(TimeManagerTest, FramesCloserThanTheMinimumStepStillAdvanceByIt)
{
    StartPlaying();
    m_Time->SetTimeScale(0.5f);
    FrameAt(0.1);
    const double before = m_Time->GetFrameTime();
    // The real gap of 0.000001 is below the minimum step of 0.00001, so the minimum is used and
    // then scaled: 0.00001 * 0.5 = 0.000005.
    FrameAt(0.1 + 0.000001);
    EXPECT_NEAR(0.000005, m_Time->GetFrameTime() - before, 1e-10);
    EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime()); // delta not above 0.00001
}

TEST_F(TimeManagerTest, OnlyATimeScaleWithinAMillionthOfOneTakesTheExactRealTime)
{
    struct Case
    {
        float scale;
        bool exact;
    };
    const Case cases[] = {{1.0f, true}, {1.0000005f, true}, {1.00001f, false}, {0.5f, false}};
    for (const Case& c : cases)
    {
        // The reset does not restore the time scale, so from the second case on the pause step
        // uses the previous case's scale. That does no harm, because only the advance between the
        // last two frames is measured.
        StartPlaying();
        m_Time->SetTimeScale(c.scale);
        FrameAt(0.1);
        const double before = m_Time->GetFrameTime();
        FrameAt(0.1123);
        const double advance = m_Time->GetFrameTime() - before;
        // The scaled branch differs from the real gap by at least 6e-9 here.
        if (c.exact)
            EXPECT_NEAR(0.0123, advance, 1e-12) << c.scale;
        else
            EXPECT_NEAR(double(0.0123f * c.scale), advance, 1e-9) << c.scale;
    }
}

TEST_F(TimeManagerTest, PauseAndSceneLoadHideTheGapAndRestartSmoothing)
{
    StartPlaying();
    // At half speed the 0.02 pause step becomes 0.01, which shows that it is scaled like other
    // steps.
    m_Time->SetTimeScale(0.5f);
    FrameAt(0.1);
    FrameAt(0.12);

    m_Time->SetPause(true);
    double before = m_Time->GetFrameTime();
    FrameAt(7.0);
    EXPECT_NEAR(0.01, m_Time->GetFrameTime() - before, 1e-9);
    // Update clears the weight only after the pause frame has been smoothed, so the following
    // frame starts at weight 0.2 and factor 0.2 / 0.2 = 1, which discards the old average.
    EXPECT_EQ(0.0f, m_Time->GetFrameClock().smoothingWeight);
    FrameAt(7.03);
    // Smoothing restarted from this frame's own delta.
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), m_Time->GetSmoothDeltaTime());

    // Sets both first-frame flags: the next Update returns before moving the frame clock, and the
    // one after takes the pause step. The level-load offset becomes minus the current frame time,
    // so time since load starts at 0.
    m_Time->DidFinishLoadingScene();
    EXPECT_EQ(0.0f, m_Time->GetTimeSinceLevelLoad());
    before = m_Time->GetFrameTime();
    FrameAt(20.0); // no advance at all
    EXPECT_EQ(before, m_Time->GetFrameTime());
    FrameAt(25.0); // then the pause step
    EXPECT_NEAR(0.01, m_Time->GetFrameTime() - before, 1e-9);
    EXPECT_NEAR(0.01, m_Time->GetTimeSinceLevelLoad(), 1e-6);
}

TEST_F(TimeManagerTest, SmoothingWarmsUpFromWeightZero)
{
    StartPlaying(); // the pause step left the weight at 0
    struct Frame
    {
        double gap;
        float weight;
        float smoothed;
    };
    // k = 0.2 / weight: 1, 0.556, 0.41.
    const Frame frames[] = {{0.01, 0.2f, 0.01f}, {0.03, 0.36f, 0.0211111f}, {0.02, 0.488f, 0.0206557f}};
    double now = 0.0;
    for (const Frame& frame : frames)
    {
        now += frame.gap;
        FrameAt(now);
        EXPECT_NEAR(frame.weight, m_Time->GetFrameClock().smoothingWeight, 1e-6);
        EXPECT_NEAR(frame.smoothed, m_Time->GetSmoothDeltaTime(), 1e-6);
    }
}

TEST_F(TimeManagerTest, SetTimeScaleKeepsTheRangeAndLogsOtherValues)
{
    struct Case
    {
        float value;
        bool accepted;
    };
    // Both ends of the range are accepted. NaN is refused because it fails both comparisons in
    // SetTimeScale.
    const Case cases[] = {
        {100.0f, true}, {0.0f, true}, {100.5f, false}, {-0.1f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
        {3.25f, true}};
    for (const Case& c : cases)
    {
        // A known valid value that none of the cases uses, so a refused one visibly leaves 7 in
        // place.
        m_Time->SetTimeScale(7.0f);
        LogCapture log;
        m_Time->SetTimeScale(c.value);
        if (c.accepted)
        {
            EXPECT_EQ(c.value, m_Time->GetTimeScale());
            EXPECT_EQ(0u, log.Count());
        }
        else
        {
            EXPECT_EQ(7.0f, m_Time->GetTimeScale()) << c.value;
            // Stops the test here on a wrong count, since the first log entry is indexed below.
            ASSERT_EQ(1u, log.Count());
            EXPECT_TRUE(log.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."));
            EXPECT_EQ(kLogTypeError, log.Get()[0].type);
        }
    }
}

// A record as a file would hold it: the four floats in transfer order.
std::vector<uint8_t> SettingsRecord(float fixedStep, float maximumStep, float timeScale, float particleStep)
{
    // The order must follow TimeManager::Transfer, because the bytes carry no names. They are in
    // the host's byte order, so this record is read without the swap flag. Values land in the
    // fields unchecked, even those SetTimeScale would refuse.
    const float values[] = {fixedStep, maximumStep, timeScale, particleStep};
    std::vector<uint8_t> bytes(sizeof(values));
    std::memcpy(bytes.data(), values, sizeof(values));
    return bytes;
}

TEST_F(TimeManagerTest, TransferWritesTheFourSettingsInOrderAndReadsThemBack)
{
    m_Time->Reset();
    RecordingTransfer defaults;
    m_Time->VirtualRedirectTransfer(defaults);
    std::vector<std::string> names;
    std::vector<float> values;
    for (const RecordingTransfer::Entry& entry : defaults.GetEntries())
    {
        // Keeps just the entries one level down, which are the settings themselves.
        if (entry.depth != 1)
            continue;
        names.push_back(entry.name.c_str());
        values.push_back(std::stof(entry.value.c_str()));
    }
    const std::vector<std::string> expectedNames = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale",
                                                    "Maximum Particle Timestep"};
    EXPECT_EQ(expectedNames, names);
    ASSERT_EQ(4u, values.size());
    EXPECT_FLOAT_EQ(0.02f, values[0]);
    EXPECT_FLOAT_EQ(0.33333334f, values[1]);
    EXPECT_FLOAT_EQ(1.0f, values[2]);
    EXPECT_FLOAT_EQ(0.03f, values[3]);
    EXPECT_EQ(1, defaults.GetEntries()[0].version);

    // The serialized fields themselves, as a loaded file would set them.
    TimeManager* source = Object::Produce<TimeManager>();
    ASSERT_NE(nullptr, source);
    // Settings other than the defaults, as a loaded file would set them.
    std::vector<uint8_t> loaded = SettingsRecord(0.05f, 0.5f, 2.5f, 0.07f);
    // ReadObject's result must equal the record's size, so a field added to or dropped from the
    // transfer shows up here.
    ASSERT_EQ(loaded.size(), ReadObject(*source, loaded, kNoTransferInstructionFlags));
    // Writing and reading share the flag, so the second pass swaps each float twice and must give
    // back the same values.
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        std::vector<uint8_t> bytes = WriteObject(*source, flags);
        // Four floats of 4 bytes each; the base class adds nothing to the record.
        EXPECT_EQ(16u, bytes.size());
        TimeManager* copy = Object::Produce<TimeManager>();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes, flags));
        // The consistency pass comes before AwakeFromLoad, which derives the fixed clock's
        // reciprocal and smoothed delta from the step as it then stands. These settings are all in
        // range and pass through unchanged, so exact comparison holds.
        copy->CheckConsistency();
        copy->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(0.05f, copy->GetFixedDeltaTime());
        EXPECT_EQ(0.5f, copy->GetMaximumTimestep());
        EXPECT_EQ(2.5f, copy->GetTimeScale());
        EXPECT_EQ(0.07f, copy->GetMaximumParticleTimestep());
        EXPECT_FLOAT_EQ(20.0f, copy->GetFixedClock().invDeltaTime);
        EXPECT_FLOAT_EQ(0.05f, copy->GetFixedClock().smoothDeltaTime);
        DestroySingleObject(copy);
    }
    DestroySingleObject(source);
}

TEST_F(TimeManagerTest, LoadedSettingsAreClampedByCheckConsistency)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fixed, maximum, scale, particle;
        float expectedFixed, expectedMaximum, expectedScale, expectedParticle;
    };
    // The fixed step is clamped to 0.0001 to 10 first, and the two maximums are then raised to at
    // least that result. A step of 20 becomes 10 and lifts both 0.5 maximums to 10; a NaN step
    // becomes 0.0001, which also replaces NaN maximums.
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f, 0.5f, 0.0001f, 0.5f, 1.0f, 0.5f},
        {-3.0f, 0.5f, 1.0f, 0.5f, 0.0001f, 0.5f, 1.0f, 0.5f},
        {20.0f, 0.5f, 1.0f, 0.5f, 10.0f, 10.0f, 1.0f, 10.0f},
        {0.02f, 0.01f, 1.0f, 0.001f, 0.02f, 0.02f, 1.0f, 0.02f},
        {nan, nan, 1.0f, nan, 0.0001f, 0.0001f, 1.0f, 0.0001f},
        // A damaged time scale gets SetTimeScale's range.
        {0.02f, 0.5f, 250.0f, 0.5f, 0.02f, 0.5f, 100.0f, 0.5f},
        {0.02f, 0.5f, -1.0f, 0.5f, 0.02f, 0.5f, 0.0f, 0.5f},
        {0.02f, 0.5f, nan, 0.5f, 0.02f, 0.5f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = SettingsRecord(c.fixed, c.maximum, c.scale, c.particle);
        EXPECT_EQ(bytes.size(), ReadObject(*m_Time, bytes, kNoTransferInstructionFlags));
        m_Time->CheckConsistency();
        m_Time->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(c.expectedFixed, m_Time->GetFixedDeltaTime()) << c.fixed;
        EXPECT_EQ(c.expectedMaximum, m_Time->GetMaximumTimestep()) << c.maximum;
        EXPECT_EQ(c.expectedScale, m_Time->GetTimeScale()) << c.scale;
        EXPECT_EQ(c.expectedParticle, m_Time->GetMaximumParticleTimestep()) << c.particle;
        // A fixed step left at zero would make this reciprocal infinite.
        EXPECT_TRUE(std::isfinite(m_Time->GetFixedClock().invDeltaTime));
    }
}

TEST_F(TimeManagerTest, FixedCatchUpEndsWhateverTheClockValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fixed, maximum, scale;
    };
    // Values no consistency pass has seen: steps that round away, scales that
    // throw the frame clock far ahead, NaN and negative steps.
    const Case cases[] = {
        {1.5e-38f, 0.33333334f, 1.0f}, {0.02f, 0.33333334f, 5e27f}, {0.02f, 0.33333334f, nan},
        {nan, 0.33333334f, 1.0f},      {-0.02f, 0.33333334f, 1.0f}, {0.0001f, 3e38f, 100.0f},
    };
    // Above the per-frame bound: reaching it means the loop would not end.
    const int kRunaway = (1 << 20) + 16;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = SettingsRecord(c.fixed, c.maximum, c.scale, 0.03f);
        // Neither CheckConsistency nor AwakeFromLoad follows, so the stepping code meets these
        // values as they are.
        ASSERT_EQ(bytes.size(), ReadObject(*m_Time, bytes, kNoTransferInstructionFlags));
        StartPlaying();
        // Only the last row's maximum step lets the jump to 1e15 through whole. Scaled by 100 it
        // puts the frame clock near 1e17, where adding 0.0001 no longer changes a double; such a
        // step is refused as one that could never catch up.
        for (double now : {1.0, 2.0, 1e15, 1e15 + 5.0})
        {
            FrameAt(now);
            int steps = 0;
            while (steps < kRunaway && m_Time->StepFixedTime())
                ++steps;
            EXPECT_LT(steps, kRunaway) << c.fixed << " " << c.scale << " at " << now;
            EXPECT_FALSE(m_Time->HasFixedTimeStep()) << c.fixed << " " << c.scale << " at " << now;
            // Written as "not greater" because the frame clock is NaN when the scale is NaN, and a
            // less-or-equal test would then fail.
            EXPECT_FALSE(m_Time->GetFixedTime() > m_Time->GetFrameTime());
        }
    }
}

// Comparing bit patterns is stricter than comparing values: zeros of different sign differ, and a
// last-place rounding difference is not tolerated. The argument's type picks this overload or the
// double one below.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The clocks' quotients (1 / delta, the smoothing factor, fixed time back to
// real time) are each exactly the division of that frame's values, however the
// time scale and fixed step change between frames and whoever changes them.
TEST_F(TimeManagerTest, ClockQuotientsAreTheExactDivisionsOfEachFramesValues)
{
    struct Case
    {
        float fixedStep;
        float scales[3]; // at the start, set by script at frame 16, loaded from a file at frame 32
        double gaps[4];  // real seconds between frames, taken in turn
    };
    // Scales that are powers of two, such as 0.5, 2 and 64, are undone by multiplying with an
    // exact reciprocal, while 0.3, 0.7, 3 and 100 are divided. Both must give the bits of the
    // plain division. Gaps of 0.000001 fall under the minimum step.
    const Case cases[] = {
        {0.02f, {1.0f, 0.5f, 2.0f}, {1.0 / 60.0, 1.0 / 60.0, 1.0 / 60.0, 1.0 / 60.0}},
        {0.0166667f, {0.3f, 1.0000005f, 100.0f}, {0.016, 0.017, 0.0331, 0.000001}},
        {0.1f, {2.0f, 0.7f, 0.25f}, {0.05, 0.5, 0.01, 0.05}},
        {0.0001f, {0.125f, 3.0f, 1e-3f}, {0.004, 0.0002, 0.00001, 0.004}},
        {0.02f, {64.0f, 0.0f, 1.0f}, {0.02, 0.02, 0.04, 0.02}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = SettingsRecord(c.fixedStep, 1.0f / 3.0f, c.scales[0], 0.03f);
        ASSERT_EQ(bytes.size(), ReadObject(*m_Time, bytes, kNoTransferInstructionFlags));
        m_Time->CheckConsistency();
        m_Time->AwakeFromLoad(kDidLoadFromDisk);
        StartPlaying();
        double now = 0.0;
        int fixedSteps = 0;
        for (int frame = 0; frame < 48; ++frame)
        {
            if (frame == 16)
                m_Time->SetTimeScale(c.scales[1]);
            // The pause step returns the smoothing weight to 0, so the remembered smoothing factor
            // has to change again in the middle of the run.
            if (frame == 24)
                m_Time->SetPause(true);
            if (frame == 32)
            {
                bytes = SettingsRecord(c.fixedStep * 2.0f, 1.0f / 3.0f, c.scales[2], 0.03f);
                // Writes the fields with no consistency pass or AwakeFromLoad after it, so a
                // remembered reciprocal must be refreshed by noticing the new scale, not by a
                // notification.
                ASSERT_EQ(bytes.size(), ReadObject(*m_Time, bytes, kNoTransferInstructionFlags));
            }
            // A copy, because Update overwrites the clock and the smoothing formula needs the
            // weight and average from before the frame.
            const TimeClock before = m_Time->GetFrameClock();
            now += c.gaps[frame % 4];
            FrameAt(now);
            const TimeClock& clock = m_Time->GetFrameClock();
            const float invDelta = clock.deltaTime > 0.00001f ? 1.0f / clock.deltaTime : 1.0f;
            EXPECT_EQ(Bits(invDelta), Bits(clock.invDeltaTime)) << c.fixedStep << " frame " << frame;
            // Recomputed from the earlier weight: on a pause frame Update has already cleared the
            // stored one, and dividing by it would give infinity.
            const float k = 0.2f / (before.smoothingWeight * 0.8f + 0.2f);
            const float smoothed = clock.deltaTime * k + before.smoothDeltaTime * (1.0f - k);
            EXPECT_EQ(Bits(smoothed), Bits(clock.smoothDeltaTime)) << c.fixedStep << " frame " << frame;

            const float scale = m_Time->GetTimeScale();
            while (m_Time->StepFixedTime())
            {
                // At scale zero StepFixedTime leaves the fixed clock's real time alone, as the
                // offset cannot be divided by zero.
                if (scale == 0.0f)
                    continue;
                const TimeClock& fixed = m_Time->GetFixedClock();
                // Turns the fixed clock's distance from the frame clock back into real seconds: at
                // scale 0.5, a step 0.02 behind lies 0.04 real seconds earlier.
                const double unscaled = clock.unscaledTime + (fixed.time - clock.time) / double(scale);
                EXPECT_EQ(Bits(unscaled), Bits(fixed.unscaledTime)) << c.fixedStep << " frame " << frame;
                ++fixedSteps;
            }
        }
        // Guards against a run in which the loop above compared hardly any steps.
        EXPECT_GT(fixedSteps, 16) << c.fixedStep;
    }
}

TEST_F(TimeManagerTest, BehavioursReadTheClocksOfTheManagerInSlotSeven)
{
    // Producing a manager does not put it in the context slot, so the reader finds none yet and
    // answers zeros.
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
    EXPECT_EQ(0, ReadTimeManagerClock().frameCount);

    SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    StartPlaying();
    EXPECT_EQ(m_Time, GetTimeManagerPtr());
    // The first step leaves the fixed clock at 0 and makes it the active clock, so the current
    // time reads 0 while the frame time is already 0.02.
    EXPECT_TRUE(m_Time->StepFixedTime());
    TimeManagerClock inFixedStep = ReadTimeManagerClock();
    EXPECT_EQ(2, inFixedStep.frameCount);
    EXPECT_EQ(0.0, inFixedStep.fixedTime);
    EXPECT_EQ(0.0, inFixedStep.currentTime);
    EXPECT_NEAR(0.02, inFixedStep.frameTime, 1e-9);
    // The call that ends this loop makes the frame clock active again, which is why the current
    // time then reads 0.02.
    while (m_Time->StepFixedTime())
    {
    }
    EXPECT_NEAR(0.02, ReadTimeManagerClock().currentTime, 1e-9);

    // Destroying the manager empties its slot; the reader then answers zeros.
    DestroySingleObject(m_Time);
    m_Time = nullptr;
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
    EXPECT_EQ(0, ReadTimeManagerClock().frameCount);
    // Gives TearDown a manager to destroy, since this test has already destroyed its own.
    m_Time = Object::Produce<TimeManager>();
}
} // namespace time_manager_tests

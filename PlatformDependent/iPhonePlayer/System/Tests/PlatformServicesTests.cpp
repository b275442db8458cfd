/*
 * Checks two kinds of semaphore, the processor-count override and the startup count. The semaphore
 * tests use a single thread, so each wait on a created semaphore must find a count already there;
 * a lost signal would hang the test instead of failing it. The time test puts FakeClock in place
 * of the boot clock, moves it by assigning s_FakeNow, and restores the boot clock at the end.
 */
#include "PlatformDependent/iPhonePlayer/System/PlatformSemaphore.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include "Platform/Dispatch/DispatchSemaphore.h"

#include <gtest/gtest.h>

namespace platformservicestests
{
double s_FakeNow = 0.0;
double FakeClock()
{
    return s_FakeNow;
}

TEST(PlatformServicesTests, SemaphoreCountsSignalsAndResetDropsThem)
{
    PlatformSemaphore semaphore;
    EXPECT_FALSE(semaphore.IsCreated());
    semaphore.Create();
    ASSERT_TRUE(semaphore.IsCreated());
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    // Leaves one signal pending for Reset. Reset keeps the semaphore created, whereas Destroy ends
    // it and may be called twice.
    semaphore.Signal();
    semaphore.Reset();
    EXPECT_TRUE(semaphore.IsCreated());
    semaphore.Destroy();
    EXPECT_FALSE(semaphore.IsCreated());
    semaphore.Destroy();
}

TEST(PlatformServicesTests, SemaphoreThatWasNotCreatedReportsInsteadOfCrashing)
{
    PlatformSemaphore semaphore;
    semaphore.Signal();
    semaphore.WaitForSignal(); // logs and returns
    EXPECT_FALSE(semaphore.IsCreated());
}

TEST(PlatformServicesTests, DispatchSemaphoreStartsAtItsValueAndRefusesNegativeOnes)
{
    EXPECT_EQ(nullptr, dispatch::SemaphoreCreate(-1));
    dispatch::Semaphore* semaphore = dispatch::SemaphoreCreate(2);
    ASSERT_NE(nullptr, semaphore);
    dispatch::SemaphoreWait(semaphore);
    dispatch::SemaphoreWait(semaphore);
    // The two waits used up the starting value 2, so this releases a semaphore at count 0. Null is
    // accepted as well.
    dispatch::SemaphoreRelease(semaphore);
    dispatch::SemaphoreRelease(nullptr);
}

TEST(PlatformServicesTests, ProcessorCountOverrideReplacesTheRealCount)
{
    int real = systeminfo::GetProcessorCount();
    EXPECT_GE(real, 1);
    systeminfo::SetProcessorCountOverride(1);
    EXPECT_EQ(1, systeminfo::GetProcessorCount());
    // The override is not limited to the processors the machine has.
    systeminfo::SetProcessorCountOverride(200);
    EXPECT_EQ(200, systeminfo::GetProcessorCount());
    // A negative count removes the override just as 0 does.
    systeminfo::SetProcessorCountOverride(-3);
    EXPECT_EQ(real, systeminfo::GetProcessorCount());
}

TEST(PlatformServicesTests, TimeSinceStartupCountsFromTheFirstQuery)
{
    SetTimeSinceStartupSource(FakeClock);
    // The first query makes -4.0 the start, so -1.5 gives 2.5 and 10.0 gives 14.0. A start of 0 or
    // below must not be taken for "not started yet".
    s_FakeNow = -4.0; // any clock value is a valid start
    EXPECT_EQ(0.0, GetTimeSinceStartup());
    s_FakeNow = -1.5;
    EXPECT_EQ(2.5, GetTimeSinceStartup());
    s_FakeNow = 10.0;
    EXPECT_EQ(14.0, GetTimeSinceStartup());

    // Changing the source restarts the count.
    SetTimeSinceStartupSource(FakeClock);
    // Setting the same function again restarts the count too: the clock still says 10.0, which
    // becomes the new start.
    EXPECT_EQ(0.0, GetTimeSinceStartup());

    SetTimeSinceStartupSource(nullptr);
    EXPECT_EQ(0.0, GetTimeSinceStartup());
    double later = GetTimeSinceStartup();
    EXPECT_GE(later, 0.0);
    EXPECT_LE(later, GetTimeSinceStartup());
}
} // namespace platformservicestests

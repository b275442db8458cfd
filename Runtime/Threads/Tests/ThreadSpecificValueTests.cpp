/*
 * Checks that two static slots hold separate values for each thread, and that a reinitialised slot
 * is empty again. The first test fills the slots on its own thread, lets a second thread read and
 * overwrite one, and joins it before comparing.
 */
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSpecificValue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace threadspecificvaluetests
{
static ThreadSpecificValue<int*> s_Pointer;
static ThreadSpecificValue<int32_t> s_Number;

struct Observed
{
    // These start at values an empty slot does not give, so the null and 0 expected later prove
    // that the thread really read the slots.
    int* pointerBefore = reinterpret_cast<int*>(1);
    int32_t numberBefore = -1;
    int* pointerAfter = nullptr;
};

void* UseOnOtherThread(void* userData)
{
    Observed* observed = static_cast<Observed*>(userData);
    observed->pointerBefore = s_Pointer;
    observed->numberBefore = s_Number;
    static int local = 5;
    s_Pointer = &local;
    observed->pointerAfter = s_Pointer;
    return nullptr;
}

TEST(ThreadSpecificValueTests, EachThreadSeesItsOwnValueStartingEmpty)
{
    int mine = 3;
    s_Pointer = &mine;
    s_Number = -77;

    Observed observed;
    Thread thread;
    thread.Run(UseOnOtherThread, &observed);
    thread.WaitForExit();

    EXPECT_EQ(nullptr, observed.pointerBefore);
    EXPECT_EQ(0, observed.numberBefore);
    EXPECT_NE(nullptr, observed.pointerAfter);
    EXPECT_EQ(&mine, static_cast<int*>(s_Pointer));
    EXPECT_EQ(3, *s_Pointer);
    EXPECT_EQ(-77, static_cast<int32_t>(s_Number));
    // The slots are static and outlive the test, and &mine is about to dangle.
    s_Pointer = nullptr;
    s_Number = 0;
}

TEST(ThreadSpecificValueTests, ReinitializeGivesEveryThreadAnEmptyValueAgain)
{
    ThreadSpecificValue<int32_t> value;
    value = 12;
    value.ReinitializeTLS();
    EXPECT_EQ(0, static_cast<int32_t>(value));
    value = 13;
    EXPECT_EQ(13, value.GetValue());
}
} // namespace threadspecificvaluetests

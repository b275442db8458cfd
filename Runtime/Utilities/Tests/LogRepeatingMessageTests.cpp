/*
 * Checks that a repeating message is shown once for each combination of text, flags and object.
 * LogCapture counts what gets through, while the memory of shown messages is shared by the process
 * and outlasts a test, so the tests clear it or use texts of their own. The threaded tests join
 * their threads before counting, so that no line is still on its way.
 */
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace logrepeatingtests
{
TEST(LogRepeatingMessage, EachTextFlagsAndObjectIsShownOnce)
{
    ClearRepeatingLogMessageState(); // an earlier run may have shown the text already
    LogCapture log;
    const char* text = "repeating: the line snapped";
    LogRepeatingStringWithFlags(text, kLogModeWarning, 12);
    LogRepeatingStringWithFlags(text, kLogModeWarning, 12);
    EXPECT_EQ(log.CountContaining(text), 1u);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0].type, kLogTypeWarning);

    // The counts add up over the test, so each new combination must raise the total by exactly
    // one.
    LogRepeatingStringWithFlags(text, kLogModeWarning, 14); // another object
    EXPECT_EQ(log.CountContaining(text), 2u);
    LogRepeatingStringWithFlags(text, kLogModeError, 14); // other flags
    EXPECT_EQ(log.CountContaining(text), 3u);
    LogRepeatingStringWithFlags("repeating: the line snapped!", kLogModeError, 14);
    EXPECT_EQ(log.CountContaining(text), 4u);

    ClearRepeatingLogMessageState();
    EXPECT_EQ(GetRepeatingLogMessageCount(), 0u);
    LogRepeatingStringWithFlags(text, kLogModeWarning, 12);
    EXPECT_EQ(log.CountContaining(text), 5u);
    LogRepeatingStringWithFlags(text, kLogModeWarning, 12);
    EXPECT_EQ(log.CountContaining(text), 5u);
}

TEST(LogRepeatingMessage, MessagesAreOrderedByObjectThenFlagsThenText)
{
    // The members are text, flags and object, in that order. Each pair lets one key decide against
    // a lesser one: a sorts before b on flags although its text is later, and b before c on object
    // although its flags are higher.
    RepeatingLogMessage a = {"b", 1, 1};
    RepeatingLogMessage b = {"a", 2, 1};
    RepeatingLogMessage c = {"a", 0, 2};
    RepeatingLogMessage d = {"c", 1, 1};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(a < d);
    EXPECT_FALSE(d < a);
    EXPECT_FALSE(a < a);
}

TEST(LogRepeatingMessage, ThreadsLoggingTheSameMessagesShowEachOnce)
{
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 100; ++i)
                    LogRepeatingStringWithFlags(Format("repeating: shared %d", i), kLogModeLog, 0);
            });
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads make 800 calls with 100 different texts, so a check and a record that were not
    // one step could let a text through twice.
    EXPECT_EQ(log.CountContaining("repeating: shared "), 100u);
}

TEST(LogRepeatingMessage, ClearingWhileOtherThreadsLogIsSafe)
{
    LogCapture log;
    std::atomic<bool> stop(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &stop]
            {
                // relaxed: only a stop request; the join orders everything else.
                for (int i = 0; !stop.load(std::memory_order_relaxed); i = (i + 1) % 64)
                    LogRepeatingStringWithFlags(Format("repeating: busy %d %d", t, i), kLogModeLog, t);
            });
    // How many lines get through during these 200 clears depends on timing, so none are counted
    // here; the check comes after the threads have ended.
    for (int i = 0; i < 200; ++i)
        ClearRepeatingLogMessageState();
    stop.store(true, std::memory_order_relaxed); // relaxed: see the load above
    for (std::thread& thread : threads)
        thread.join();

    // Both the memory and the captured lines are emptied, so the single line expected below can
    // only come from the next call.
    ClearRepeatingLogMessageState();
    log.Clear();
    LogRepeatingStringWithFlags("repeating: busy 0 0", kLogModeLog, 0);
    EXPECT_EQ(log.CountContaining("repeating: busy 0 0"), 1u);
}
} // namespace logrepeatingtests

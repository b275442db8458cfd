#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"

#include <string>
#include <vector>

namespace end_of_frame_callbacks_tests
{
// Records its name when run; owned by the test, which outlives the queue's use of it.
class Named : public EndOfFrameCallback
{
public:
    Named(std::vector<std::string>& log, const char* name) : m_Log(log), m_Name(name) {}
    ~Named() override = default;
    void operator()() override { m_Log.push_back(m_Name); }

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Frames with nothing queued still alternate the queues, so a callback queued for the next
// frame waits exactly one more frame whatever idle frames came before it.
TEST(EndOfFrameCallbacksTest, ThisAndNextFrameCallbacksRunInTheirFramesAcrossIdleFrames)
{
    std::vector<std::string> log;
    Named now(log, "now"), later(log, "later"), afterIdle(log, "after idle"), again(log, "again");
    EndOfFrameCallbacks queue;

    queue.DequeAll();
    queue.Enqueue(&later, true);
    queue.Enqueue(&now, false);
    EXPECT_EQ(2u, queue.GetPendingCount());
    queue.DequeAll();
    EXPECT_EQ(std::vector<std::string>{"now"}, log);
    EXPECT_EQ(1u, queue.GetPendingCount());
    queue.DequeAll();
    EXPECT_EQ((std::vector<std::string>{"now", "later"}), log);
    EXPECT_EQ(0u, queue.GetPendingCount());

    for (int idle = 0; idle < 3; ++idle)
        queue.DequeAll();
    queue.Enqueue(&afterIdle, true);
    queue.DequeAll();
    EXPECT_EQ(2u, log.size());
    queue.DequeAll();
    queue.DequeAll();
    queue.Enqueue(&again, false);
    queue.DequeAll();
    EXPECT_EQ((std::vector<std::string>{"now", "later", "after idle", "again"}), log);
    EXPECT_EQ(0u, queue.GetPendingCount());
}
} // namespace end_of_frame_callbacks_tests

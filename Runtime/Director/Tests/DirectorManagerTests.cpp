// The director manager: graph commands and their passes, the stage lists and
// jobs, process callbacks, the player-loop steps, the audio clock, the pause,
// and the destroyed-graph handle.
#include <gtest/gtest.h>

#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Interfaces/IDirector.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"

#include <algorithm>

namespace director_manager_tests
{
using director_test::DirectorFixture;
using director_test::Events;
using director_test::RecordingPlayable;
using director_test::ScriptedAudio;
using director_test::TestOutput;

// Looks graphs up in the director's job arrays and graph lists, so that a test can tell where a
// graph was filed after its commands were processed.
class DirectorManagerTest : public DirectorFixture
{
protected:
    static bool Contains(const dynamic_array<PrepareFrameJob>& jobs, PlayableGraph* graph)
    {
        return std::any_of(jobs.begin(), jobs.end(), [&](const PrepareFrameJob& job) { return job.m_Graph == graph; });
    }
    static bool InList(List<PlayableGraph>& list, PlayableGraph* graph)
    {
        // Compares addresses, because the list links the graphs themselves and the question is
        // whether this very graph is in it.
        for (PlayableGraph& entry : list)
            if (&entry == graph)
                return true;
        return false;
    }
};

// The player loop reaches the director through plain callback slots, so a step left unregistered
// would simply not run. The test checks that the slots are filled and that the published interface
// is this director.
TEST_F(DirectorManagerTest, PublishesItsStepsAndThePauseInterface)
{
    DirectorManager& director = GetDirectorManager();
    EXPECT_EQ(static_cast<IDirector*>(&director), GetIDirector());
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.DirectorFixedSampleTime);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.DirectorFixedUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.DirectorFixedUpdatePostPhysics);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.Update.DirectorUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreLateUpdate.DirectorUpdateAnimationBegin);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreLateUpdate.DirectorUpdateAnimationEnd);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreLateUpdate.DirectorDeferredEvaluate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.DirectorLateUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.DirectorRenderImage);
}

// Play and Stop change the playing flag at once but queue their passes. A stop that follows a play
// before the queue is processed must not cancel it: the playables still see a start and then a
// stop, in that order.
TEST_F(DirectorManagerTest, PlayThenStopBeforeTheStageGetsStartThenStopPasses)
{
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->Play();
    graph->Stop();
    // Already false here, before any pass has run.
    EXPECT_FALSE(graph->IsPlaying());
    GetDirectorManager().ProcessPlayStateChanges();
    EXPECT_EQ((std::vector<std::string>{"root playing", "root paused"}), Events());
    // The stop pass leaves its own done flag set and the start flag cleared, so the two are not
    // set together.
    EXPECT_TRUE(root->HasFlag(kPlayableGraphStopDone));
    EXPECT_FALSE(root->HasFlag(kPlayableGraphStartDone));
    EXPECT_TRUE(InList(GetDirectorManager().GetStoppedGraphs(), graph));
    EXPECT_FALSE(InList(GetDirectorManager().GetPlayingGraphs(), graph));
}

// Two graphs that differ in stage and threading: one is prepared by a worker job at the update
// stage, the other on the main thread at the animation stage.
TEST_F(DirectorManagerTest, PlayingGraphIsPreparedAtItsStageInAJobOrOnTheMainThread)
{
    DirectorManager& director = GetDirectorManager();
    Playable* root;
    TestOutput* output;
    PlayableGraph* parallel = NewGraphWithOutput(root, output);
    parallel->SetTimeUpdateMode(kDirectorUpdateGameTime);
    RecordingPlayable* inJob = static_cast<RecordingPlayable*>(root);

    Playable* mainRoot;
    TestOutput* mainOutput;
    PlayableGraph* serial = NewGraphWithOutput(mainRoot, mainOutput);
    serial->SetTimeUpdateMode(kDirectorUpdateGameTime);
    serial->SetPrepareStage(kDirectorStageAnimationBegin);
    RecordingPlayable* onMain = serial->ConstructPlayable<RecordingPlayable>();
    // ConstructPlayable has already asked whether the playable is multithreadable, so changing the
    // answer now goes unnoticed by the graph. That is why multithreading is switched off by hand
    // on the next line.
    onMain->m_Multithreadable = false;
    serial->DisableMultithread();
    ASSERT_TRUE(Playable::Connect(onMain, mainRoot, 0, -1));

    parallel->Play();
    serial->Play();
    director.ProcessPlayStateChanges();
    EXPECT_TRUE(Contains(director.GetJobList(kDirectorStageUpdate), parallel));
    EXPECT_TRUE(Contains(director.GetMainThreadList(kDirectorStageAnimationBegin), serial));

    // One prepare with a step of 0.25 should bring the root's time from 0 to 0.25.
    director.GetFrameTime().m_DeltaTime = 0.25f;
    director.RunStage(kDirectorStageUpdate);
    EXPECT_EQ(kDirectorWorkerJob, inJob->m_LastThreadContext);
    EXPECT_NEAR(0.25, inJob->GetTime(), 1e-6);
    // Running the update stage must leave a graph of another stage untouched.
    EXPECT_EQ(0, onMain->m_PrepareFrameCalls);
    director.RunStage(kDirectorStageAnimationBegin);
    EXPECT_EQ(kDirectorMainThread, onMain->m_LastThreadContext);

    // The stage is fixed while the graph plays.
    serial->SetPrepareStage(kDirectorStageUpdate);
    EXPECT_EQ(kDirectorStageAnimationBegin, serial->GetPrepareStage());
}

// A graph can be filed as a job and only then turn out to hold a main-thread playable. The job
// must leave that playable alone and queue the graph's move to the main-thread list, at the cost
// of one frame in which the playable is not prepared.
TEST_F(DirectorManagerTest, AJobThatReachesAMainThreadPlayableMovesItsGraph)
{
    DirectorManager& director = GetDirectorManager();
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    RecordingPlayable* child = graph->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    graph->Play();
    director.ProcessPlayStateChanges();
    ASSERT_TRUE(Contains(director.GetJobList(kDirectorStageUpdate), graph));

    // Set behind the graph's back, after it was filed, so that the job itself has to find out.
    child->m_Multithreadable = false; // as a script playable would be
    director.GetFrameTime().m_DeltaTime = 0.1f;
    director.RunStage(kDirectorStageUpdate);
    EXPECT_EQ(0, child->m_PrepareFrameCalls); // not in the job
    director.RunStage(kDirectorStageUpdate);  // the queued move applies first
    EXPECT_TRUE(Contains(director.GetMainThreadList(kDirectorStageUpdate), graph));
    EXPECT_EQ(1, child->m_PrepareFrameCalls);
    EXPECT_EQ(kDirectorMainThread, child->m_LastThreadContext);
}

namespace
{
// One inner vector for each call of the callback, so the outer size counts calls and the inner
// order shows how outputs were gathered.
std::vector<std::vector<PlayableOutput*>>& ProcessCalls()
{
    static std::vector<std::vector<PlayableOutput*>> s_Calls;
    return s_Calls;
}
// A process callback is a bare function pointer with no user data, so the record has to live in
// static storage. The outputs are copied out, as the array belongs to the caller.
void RecordProcess(const dynamic_array<PlayableOutput*>& outputs)
{
    ProcessCalls().emplace_back(outputs.begin(), outputs.end());
}
} // namespace

// Three outputs from two graphs share one callback and stage, so a single call must receive them
// all: graphs in the order they were played, and outputs in creation order within a graph.
TEST_F(DirectorManagerTest, OutputsSharingACallbackAreProcessedTogether)
{
    DirectorManager& director = GetDirectorManager();
    // The record is static and would otherwise carry calls over from an earlier run.
    ProcessCalls().clear();
    Playable* firstRoot;
    TestOutput* first;
    PlayableGraph* one = NewGraphWithOutput(firstRoot, first);
    TestOutput* second = one->CreateOutput<TestOutput>("Second");
    Playable* otherRoot;
    TestOutput* third;
    PlayableGraph* two = NewGraphWithOutput(otherRoot, third);
    for (TestOutput* output : {first, second, third})
    {
        output->m_Stages = {kDirectorStageLateUpdate};
        output->m_Callback = RecordProcess;
    }
    one->Play();
    two->Play();
    director.ProcessPlayStateChanges();
    director.ExecuteProcessCallbacks(kDirectorStageLateUpdate);
    ASSERT_EQ(1u, ProcessCalls().size());
    EXPECT_EQ((std::vector<PlayableOutput*>{first, second, third}), ProcessCalls()[0]);
}

// With the world not playing, the frame ID still advances and queued destruction still happens,
// but the update stage prepares nothing.
TEST_F(DirectorManagerTest, StagesWaitForTheWorldButLateUpdateDestroysPendingPlayables)
{
    DirectorManager& director = GetDirectorManager();
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    RecordingPlayable* child = graph->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    graph->Play();
    director.ProcessPlayStateChanges();
    const uint64_t frame = graph->GetFrameID();

    SetWorldPlayingThisFrame(false);
    gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime();
    EXPECT_EQ(frame + 1, graph->GetFrameID());
    gPlayerLoopCallbacks.Update.DirectorUpdate();
    EXPECT_EQ(0, child->m_PrepareFrameCalls);
    // The handle is taken while the child is alive: after the late update the raw pointer dangles,
    // and only the handle can tell that the playable is gone.
    const HPlayable handle = child->Handle();
    graph->SchedulePlayableDestruction(handle);
    gPlayerLoopCallbacks.PostLateUpdate.DirectorLateUpdate();
    EXPECT_FALSE(handle.IsValid());
    // The flag outlives this test's objects, so it is put back for whatever runs next.
    SetWorldPlayingThisFrame(true);
}

// Scheduling the destroy invalidates the handle at once, while the graph itself lives until the
// commands are processed. In between, calls through a raw pointer are still possible and must
// queue nothing.
TEST_F(DirectorManagerTest, DestroyScheduledGraphAnswersInvalidAndQueuesNothing)
{
    DirectorManager& director = GetDirectorManager();
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    graph->Play();
    const HPlayableGraph handle = graph->Handle();
    director.ScheduleGraphDestroy(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(graph->Handle().IsValid());
    // Native calls behind the destroy: nothing is queued for the freed graph.
    graph->Stop();
    graph->Play();
    graph->SetTimeUpdateMode(kDirectorUpdateManual);
    graph->InvalidateMultithread();
    // Carries out the play queued before the destroy, then the destroy itself. The graph pointer
    // must not be dereferenced after this.
    director.ProcessPlayStateChanges();
    Forget(graph);
    EXPECT_EQ((std::vector<std::string>{"root playing", "root paused"}), Events()); // start, then destroy
    // A command left behind for the destroyed graph would be run by this second pass.
    director.ProcessPlayStateChanges();
    // The frame goes on with the other graphs.
    Playable* otherRoot;
    TestOutput* otherOutput;
    PlayableGraph* other = NewGraphWithOutput(otherRoot, otherOutput);
    other->Play();
    director.ProcessPlayStateChanges();
    EXPECT_TRUE(InList(director.GetPlayingGraphs(), other));
}

// The pause must travel from the interface through the director to the playables of a playing
// graph, and resuming must reset the audio clock.
TEST_F(DirectorManagerTest, ApplicationPauseReachesPlayingGraphs)
{
    DirectorManager& director = GetDirectorManager();
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    graph->Play();
    director.ProcessPlayStateChanges();
    GetIDirector()->SetApplicationPause(true);
    EXPECT_TRUE(static_cast<RecordingPlayable*>(root)->m_Paused);
    EXPECT_TRUE(director.IsApplicationPaused());
    // Any nonzero value will do: it makes the reset to 0 on resume visible.
    director.GetFrameTime().m_DSPClock = 5;
    GetIDirector()->SetApplicationPause(false);
    EXPECT_FALSE(static_cast<RecordingPlayable*>(root)->m_Paused);
    EXPECT_EQ(0u, director.GetFrameTime().m_DSPClock);
}

// A bucket that runs dry still serves the request by creating a list, and notes that it should
// grow. The growth itself waits for GrowEmptyBuckets, which doubles the number created: 5 would
// become 10.
TEST_F(DirectorManagerTest, ConnectionPoolRefillsADryBucketAtFrameStart)
{
    DirectorManager::ConnectionPool& pool = DirectorManager::GetConnectionPool();
    // Empty bucket 3, then take one more so that it must create.
    std::vector<ConnectionList*> taken;
    while (!pool.IsBucketEmpty(3))
        taken.push_back(pool.AllocateInBucket(3));
    taken.push_back(pool.AllocateInBucket(3));
    EXPECT_TRUE(pool.GrowRequested());
    const int created = pool.GetCreatedCount(3);
    // The taken lists are still held here, so bucket 3 is empty and qualifies for growth.
    pool.GrowEmptyBuckets();
    EXPECT_EQ(2 * created, pool.GetCreatedCount(3));
    EXPECT_FALSE(pool.GrowRequested());
    for (ConnectionList* list : taken)
    {
        // Gives each list a port before its release, so that the size check on the reused list
        // below proves the ports were dropped.
        list->m_Inputs.push_back(PortConnection{1.0f, nullptr, 0});
        pool.Release(list);
    }
    ConnectionList* again = pool.AllocateInBucket(3);
    EXPECT_EQ(0u, again->m_Inputs.size()); // no ports, whatever it held
    EXPECT_EQ(32u, again->m_Inputs.capacity());
    pool.Release(again);
}

// Swaps the global audio interface for a scripted one whose clock the tests set by hand, and
// drives a frame time of its own instead of the director's.
class AudioClockTest : public DirectorManagerTest
{
protected:
    void SetUp() override
    {
        DirectorManagerTest::SetUp();
        m_Saved = GetIAudio();
        SetIAudio(&m_Audio);
        m_Time.ClearAudioClock();
    }
    void TearDown() override
    {
        // Restores the saved interface whatever the test installed, null included, before the base
        // fixture is torn down.
        SetIAudio(m_Saved);
        DirectorManagerTest::TearDown();
    }
    ScriptedAudio m_Audio;
    IAudio* m_Saved = nullptr;
    DirectorFrameTime m_Time;
};

// Three samples in a row: the first adopts the mixer's clock, the second follows it with drift
// correction, and the third has no elapsed time.
TEST_F(AudioClockTest, FollowsTheMixerClock)
{
    m_Audio.m_Clock = 48000;
    m_Time.m_RealtimeDeltaTime = 0.5f;
    m_Time.CalculateDSPDeltaTime();
    EXPECT_EQ(48000u, m_Time.m_DSPClock); // the first sample starts at the mixer's clock
    // Half a second of real time has passed, yet the first sample has no earlier clock to measure
    // from, so its delta is 0.
    EXPECT_FLOAT_EQ(0.0f, m_Time.m_DSPDeltaTime);
    EXPECT_EQ(48000u, m_Time.m_SampleRate);

    // Half a second: 24000 expected samples; the mixer ran 24000 ahead of the
    // DSP clock, so the drift (0.5 x 24000) adds 12000 x 0.5 x 0.5.
    m_Audio.m_Clock = 48000 + 24000;
    // In total 24000 + 3000 = 27000 samples, which takes the clock to 75000 and makes the delta
    // 0.5625 s, longer than the half second that really passed.
    m_Time.CalculateDSPDeltaTime();
    EXPECT_DOUBLE_EQ(12000.0, m_Time.m_Drift);
    EXPECT_EQ(48000u + 27000u, m_Time.m_DSPClock);
    EXPECT_NEAR(27000.0 / 48000.0, m_Time.m_DSPDeltaTime, 1e-6);
    double delta;
    uint64_t clock;
    uint32_t rate;
    m_Time.ChooseTime(kDirectorUpdateDSPClock, delta, clock, rate);
    EXPECT_NEAR(27000.0 / 48000.0, delta, 1e-6);
    EXPECT_EQ(75000u, clock);
    EXPECT_EQ(48000u, rate);
    // A frame in which the mixer did not move keeps the drift.
    m_Time.m_RealtimeDeltaTime = 0.0f;
    // The kept drift of 12000 adds nothing when no time has elapsed, so the clock stays at 75000.
    m_Time.CalculateDSPDeltaTime();
    EXPECT_DOUBLE_EQ(12000.0, m_Time.m_Drift);
    EXPECT_EQ(75000u, m_Time.m_DSPClock);
}

// Real time stands still throughout, so a change of the realtime clock can come only from a snap
// to the mixer. The limit itself, 2 x 1024 = 2048 samples, does not snap.
TEST_F(AudioClockTest, RealtimeClockSnapsWhenMoreThanTwoBlocksAway)
{
    m_Audio.m_Clock = 1000;
    m_Time.m_RealtimeDeltaTime = 0.0f;
    m_Time.CalculateDSPDeltaTime();
    // The mixer reads 3049 against 1000 before: 2049 samples apart, one past the limit.
    m_Audio.m_Clock = 1000 + 2 * 1024 + 1;
    m_Time.CalculateDSPDeltaTime();
    EXPECT_EQ(m_Audio.m_Clock, m_Time.m_RealtimeSampleClock);
    // Now 5097 against 3049, exactly 2048 apart, so the clock stays at 3049.
    m_Audio.m_Clock += 2 * 1024;
    m_Time.CalculateDSPDeltaTime();
    EXPECT_EQ(m_Audio.m_Clock - 2 * 1024, m_Time.m_RealtimeSampleClock); // within two blocks: kept
}

// Starts from a stale clock of 7 and half a second of elapsed time, so that both zeros below must
// come from the missing audio interface.
TEST_F(AudioClockTest, WithoutAudioEveryClockIsZero)
{
    SetIAudio(nullptr);
    m_Time.m_DSPClock = 7;
    m_Time.m_RealtimeDeltaTime = 0.5f;
    m_Time.CalculateDSPDeltaTime();
    EXPECT_EQ(0u, m_Time.m_DSPClock);
    EXPECT_FLOAT_EQ(0.0f, m_Time.m_DSPDeltaTime);
}
} // namespace director_manager_tests

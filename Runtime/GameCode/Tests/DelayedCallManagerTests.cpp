/*
 * Checks the delayed call queue by driving a hand-set clock and comparing a text log with the
 * expected order of calls and clean-ups. Queued records carry a Probe as user data; ProbeCall and
 * ProbeCleanup append "call" or "cleanup" plus the probe's name to the fixture's log, then run an
 * optional hook that may queue, cancel or start another pass. Time stands still until a test
 * writes m_Clock, and queued work runs when a test starts a pass, alone or through RunFrame. The
 * fixture must install the manager and the clock before anything is queued.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/GameCode/Tests/BehaviourTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace delayed_call_tests
{
typedef DelayedCallManager DCM;

// A time manager the test drives by hand.
class FakeClock : public ITimeManagerClock
{
public:
    TimeManagerClock ReadClock() const override { return clock; }
    // A new frame at time t: every clock reads t.
    void NewFrame(double t)
    {
        clock.fixedTime = clock.frameTime = clock.currentTime = t;
        // The count advances even when t repeats, so a frame can be new without time moving on.
        ++clock.frameCount;
    }
    TimeManagerClock clock = {0.0, 0.0, 0.0, 1};
};

// What a queued call does; the user data of every record is one of these.
struct Probe
{
    // Not owned, and dereferenced without a check, so it must be set before the probe is queued;
    // MakeProbe does that.
    std::vector<std::string>* log;
    std::string name;
    // Handed back by ProbeCall. The default lets the clean-up follow the call;
    // kCallObjectNotFinished withholds it.
    CallObjectState result = kCallObjectFinished;
    std::function<void()> onCall;
    std::function<void()> onCleanup;
};

// The log entry is written before the hook runs, so whatever the hook causes appears after this
// call's own line.
CallObjectState ProbeCall(Object*, void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    probe.log->push_back("call " + probe.name);
    if (probe.onCall)
        probe.onCall();
    return probe.result;
}

// Behaves like ProbeCall but is a different function, which lets a test show that cancel and query
// tell records apart by their call.
CallObjectState OtherProbeCall(Object* object, void* userData)
{
    return ProbeCall(object, userData);
}

CallObjectState ProbeCleanup(void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    probe.log->push_back("cleanup " + probe.name);
    if (probe.onCleanup)
        probe.onCleanup();
    return kCallObjectFinished;
}

// The two arguments are not interchangeable: the first is the Probe of a queued record, the second
// the std::string given to the cancel or query.
bool SameProbeName(void* callUserData, void* cancelUserData)
{
    return static_cast<Probe*>(callUserData)->name == *static_cast<std::string*>(cancelUserData);
}

class DelayedCallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = Object::Produce<DelayedCallManager>();
        // A fatal failure here keeps the test body from running, but TearDown still runs.
        ASSERT_NE(nullptr, m_Manager);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, m_Manager);
        m_Target = Object::Produce<GameObject>();
        SetTimeManagerClock(&m_Clock);
    }
    void TearDown() override
    {
        // Some tests destroy the manager themselves, which empties the context slot; testing the
        // slot avoids destroying it twice through the stale m_Manager. Clean-ups started here can
        // still use the probes and the log, because fixture members outlive TearDown.
        if (GetDelayedCallManager() != nullptr)
            DestroySingleObject(m_Manager);
        DestroySingleObject(m_Target);
        // The clock is a member of this fixture, so the global pointer must be reset before the
        // fixture dies.
        SetTimeManagerClock(nullptr);
        SetWorldPlayingThisFrame(true);
    }

    // Probes are held by unique_ptr so their addresses stay fixed when the vector grows, even if a
    // running probe's hook queues more. They live as long as the fixture, hence beyond any
    // clean-up.
    Probe* MakeProbe(const char* name)
    {
        m_Probes.push_back(std::make_unique<Probe>());
        Probe* probe = m_Probes.back().get();
        probe->log = &m_Log;
        probe->name = name;
        return probe;
    }
    // A null object stands for m_Target. Queueing goes through the free CallDelayed, so the record
    // reaches whatever manager the context slot holds, or none.
    Probe* Queue(const char* name, int mode, float delay = 0.0f, float rate = 0.0f, Object* object = nullptr)
    {
        Probe* probe = MakeProbe(name);
        CallDelayed(ProbeCall, PPtr<Object>(object != nullptr ? object : m_Target), delay, probe, rate, ProbeCleanup,
                    mode);
        return probe;
    }
    // The passes of one frame at time t: early, fixed step, update, post-late, frame end.
    void RunFrame(double t)
    {
        // The five passes share one time and one frame count. The after-scene-load pass is not
        // among them, and frame-step records get two chances, in Update and in PostLateUpdate.
        m_Clock.NewFrame(t);
        EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward();
        FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward();
        UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
        PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
        RunDelayedFrameEndCalls();
    }

    FakeClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    GameObject* m_Target = nullptr;
    std::vector<std::string> m_Log;
    std::vector<std::unique_ptr<Probe>> m_Probes;
};

TEST_F(DelayedCallTest, DueTimeFollowsTheModesClock)
{
    struct Case
    {
        int mode;
        double expected;
    };
    // The delay of 0.25 is added to a different base per mode: fixed time 1.0 gives 1.25, frame
    // time 2.0 gives 2.25, and current time 1.5 gives 1.75. With both step bits set, the fixed
    // time wins.
    const Case cases[] = {
        {DCM::kDelayedFixedStep, 1.0 + 0.25},
        {DCM::kDelayedFrameStep, 2.0 + 0.25},
        {DCM::kDelayedFixedStep | DCM::kDelayedFrameStep, 1.0 + 0.25},
        {DCM::kDelayedStartupFrame, 1.5 + 0.25},
        {DCM::kDelayedFrameEnd, 1.5 + 0.25},
    };
    // Each record runs at its due time and not just before.
    for (const Case& c : cases)
    {
        m_Log.clear();
        m_Clock.clock = {1.0, 2.0, 1.5, 7};
        Probe* probe = MakeProbe("p");
        m_Manager->CallDelayed(ProbeCall, PPtr<Object>(m_Target), 0.25f, probe, 0.0f, nullptr, c.mode);
        // Only currentTime moves, so a record is measured against it whatever clock its due time
        // came from. The sums are exact in binary, which lets the second check use the due time
        // itself: being equal is enough to run.
        m_Clock.clock.currentTime = c.expected - 1e-6;
        // This mask serves all the modes in the table, so the due time alone decides whether the
        // record runs.
        m_Manager->Update(0x7F);
        EXPECT_TRUE(m_Log.empty()) << c.mode;
        m_Clock.clock.currentTime = c.expected;
        m_Manager->Update(0x7F);
        EXPECT_EQ((std::vector<std::string>{"call p"}), m_Log) << c.mode;
    }
}

// Queued at time 0, b is due at 0.5 and a, c and d at 1.0. One frame at 2.0 finds all four due, so
// the log shows the queue's order: by due time, then by queueing among equals.
TEST_F(DelayedCallTest, EqualDueTimesRunInQueueingOrder)
{
    Queue("a", DCM::kDelayedFrameStep, 1.0f);
    Queue("b", DCM::kDelayedFrameStep, 0.5f);
    Queue("c", DCM::kDelayedFrameStep, 1.0f);
    Queue("d", DCM::kDelayedFrameStep, 1.0f);
    RunFrame(2.0);
    EXPECT_EQ((std::vector<std::string>{"call b", "cleanup b", "call a", "cleanup a", "call c", "cleanup c", "call d",
                                        "cleanup d"}),
              m_Log);
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, QueuedDuringAPassWaitsForALaterPass)
{
    // From inside the Update pass: mode 0x02 runs in the same frame's PostLateUpdate
    // pass, mode 0x0A not before the next frame.
    Probe* trigger = Queue("trigger", DCM::kDelayedFrameStep);
    // Both new records have no delay and are already due, yet neither may run in the pass that is
    // calling this hook.
    trigger->onCall = [this]
    {
        Queue("frame", DCM::kDelayedFrameStep);
        Queue("next-frame", DCM::kDelayedFrameStep | DCM::kDelayedNextFrameOnly);
    };
    m_Clock.NewFrame(1.0);
    UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call trigger", "cleanup trigger"}), m_Log);

    m_Log.clear();
    PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call frame", "cleanup frame"}), m_Log);

    m_Log.clear();
    // Time is still 1.0; only the higher frame count releases the next-frame record.
    RunFrame(1.0);
    EXPECT_EQ((std::vector<std::string>{"call next-frame", "cleanup next-frame"}), m_Log);
}

TEST_F(DelayedCallTest, FixedAndFrameCallRunsInTheFirstPassThatFindsItDue)
{
    Queue("invoke", DCM::kDelayedFixedStep | DCM::kDelayedFrameStep, 0.5f);
    // A fixed step at 0.6 finds it due.
    m_Clock.clock.currentTime = m_Clock.clock.fixedTime = 0.6;
    FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call invoke", "cleanup invoke"}), m_Log);

    // Without a fixed step it runs in the Update pass.
    m_Log.clear();
    m_Clock.NewFrame(1.0);
    // Queued with the fixed time at 1.0, so it is due at 1.5 and the frame at 1.6 finds it. The
    // early pass leaves it alone because it serves neither of its modes.
    Queue("invoke2", DCM::kDelayedFixedStep | DCM::kDelayedFrameStep, 0.5f);
    m_Clock.NewFrame(1.6);
    EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward();
    EXPECT_TRUE(m_Log.empty());
    UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call invoke2", "cleanup invoke2"}), m_Log);
}

// A skipped fixed pass must leave its due records queued, not drop them; the same record runs once
// the world plays again.
TEST_F(DelayedCallTest, FixedPassSkippedWhileTheWorldDoesNotPlay)
{
    Queue("fixed", DCM::kDelayedFixedStep);
    SetWorldPlayingThisFrame(false);
    FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward();
    EXPECT_TRUE(m_Log.empty());
    SetWorldPlayingThisFrame(true);
    FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call fixed", "cleanup fixed"}), m_Log);
}

TEST_F(DelayedCallTest, RepeatingCallKeepsItsCadence)
{
    m_Clock.clock = {0.0, 0.0, 0.0, 1};
    Probe* probe = Queue("tick", DCM::kDelayedFrameStep, 1.0f, 1.0f);
    std::vector<double> calledAt;
    // Holds calledAt by reference, which is fine because the passes that run this hook are all
    // inside this test body.
    probe->onCall = [&] { calledAt.push_back(m_Clock.clock.currentTime); };

    // Irregular frames: due times stay 1, 2, 3, 4.
    for (double t : {0.9, 1.3, 2.05, 2.9, 3.0, 4.5})
    {
        m_Clock.NewFrame(t);
        UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    }
    // Frames 0.9 and 2.9 come before due times 1 and 3, so they call nothing. Each next due time
    // is the old one plus the rate: counting from the actual call at 1.3 would give 2.3 and miss
    // the frame at 2.05.
    EXPECT_EQ((std::vector<double>{1.3, 2.05, 3.0, 4.5}), calledAt);
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
    // No clean-up while it repeats; cancelling releases it.
    EXPECT_EQ(0, std::count(m_Log.begin(), m_Log.end(), "cleanup tick"));
    // With a null predicate, the object and the call function alone select the records.
    m_Manager->CancelCallDelayed(PPtr<Object>(m_Target), ProbeCall, nullptr, nullptr);
    EXPECT_EQ("cleanup tick", m_Log.back());
}

// Destroying the target does not remove its record. The record stays until a pass that serves its
// mode finds it due, and then only the clean-up runs, since there is no object left to call.
TEST_F(DelayedCallTest, GoneObjectIsDroppedAtItsFirstMatchingDuePass)
{
    GameObject* doomed = Object::Produce<GameObject>();
    Queue("doomed", DCM::kDelayedFrameStep, 1.0f, 0.0f, doomed);
    DestroySingleObject(doomed);

    m_Clock.NewFrame(0.5); // not due yet
    UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    m_Clock.NewFrame(2.0); // due, but this pass does not serve it
    EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward();
    EXPECT_TRUE(m_Log.empty());
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());

    UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"cleanup doomed"}), m_Log);
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

// PostLateUpdate serves this mode too, so the single "call requeued" also shows that an unfinished
// call is not repeated later in the same frame.
TEST_F(DelayedCallTest, CleanupRunsOnlyWhenTheCallFinished)
{
    Probe* finished = Queue("finished", DCM::kDelayedFrameStep);
    Probe* requeued = Queue("requeued", DCM::kDelayedFrameStep);
    requeued->result = kCallObjectNotFinished;
    (void)finished;
    RunFrame(1.0);
    EXPECT_EQ((std::vector<std::string>{"call finished", "cleanup finished", "call requeued"}), m_Log);
}

// The pass must survive losing the record it would visit next. "cleanup second" comes before
// "cleanup first" because the cancel releases its match at once, while the first call is still
// running.
TEST_F(DelayedCallTest, CancellingTheNextRecordFromACallSkipsIt)
{
    Probe* first = Queue("first", DCM::kDelayedFrameStep);
    Queue("second", DCM::kDelayedFrameStep);
    Queue("third", DCM::kDelayedFrameStep);
    first->onCall = [this]
    {
        std::string name = "second";
        m_Manager->CancelCallDelayed(PPtr<Object>(m_Target), ProbeCall, SameProbeName, &name);
    };
    RunFrame(1.0);
    EXPECT_EQ(
        (std::vector<std::string>{"call first", "cleanup second", "cleanup first", "call third", "cleanup third"}),
        m_Log);
}

// At time 1.0 the record due at 0.5 runs and the one due at 5.0 stays queued.
TEST_F(DelayedCallTest, PassStopsAtTheFirstRecordNotDue)
{
    Queue("due", DCM::kDelayedFrameStep, 0.5f);
    Queue("later", DCM::kDelayedFrameStep, 5.0f);
    m_Clock.NewFrame(1.0);
    UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call due", "cleanup due"}), m_Log);
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, EachPassRunsOnlyTheModesItServes)
{
    struct Case
    {
        const char* pass;
        void (*run)();
        const char* expected;
    };
    const Case cases[] = {
        {"early", EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward, "startup"},
        {"fixed", FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward, "fixed"},
        {"update", UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward, "frame"},
        {"postlate", PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward, "frame"},
        {"frame end", RunDelayedFrameEndCalls, "frame-end"},
        {"after load", RunDelayedAfterSceneLoadCalls, "after-load"},
    };
    for (const Case& c : cases)
    {
        // Each pass leaves the records of the other modes behind. Clearing them keeps the cases
        // independent, and their clean-up lines are wiped from the log after the new records are
        // queued.
        m_Manager->ClearAll();
        // A delay of -1 makes every record overdue, so only the mode decides which one runs.
        Queue("startup", DCM::kDelayedStartupFrame, -1.0f);
        Queue("fixed", DCM::kDelayedFixedStep, -1.0f);
        Queue("frame", DCM::kDelayedFrameStep, -1.0f);
        Queue("frame-end", DCM::kDelayedFrameEnd, -1.0f);
        Queue("after-load", DCM::kDelayedAfterSceneLoad, -1.0f);
        m_Log.clear();
        m_Clock.NewFrame(m_Clock.clock.frameTime + 1.0);
        c.run();
        EXPECT_EQ((std::vector<std::string>{std::string("call ") + c.expected, std::string("cleanup ") + c.expected}),
                  m_Log)
            << c.pass;
    }
}

TEST_F(DelayedCallTest, ClearAllRunsPendingDestroysButNoOtherCall)
{
    GameObject* doomed = Object::Produce<GameObject>();
    // The ID is read while the object exists; after the destroy the raw pointer must not be used,
    // so the lookup goes by ID.
    const int doomedID = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 10.0f);
    Queue("invoke", DCM::kDelayedFixedStep | DCM::kDelayedFrameStep, 10.0f);
    Queue("coroutine", DCM::kDelayedFrameStep | DCM::kDelayedNextFrameOnly, 10.0f);

    // The destroy was due at 10 but is carried out now, so the object is not left alive. The other
    // two records get only their clean-up.
    m_Manager->ClearAll();
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
    EXPECT_EQ((std::vector<std::string>{"cleanup invoke", "cleanup coroutine"}), m_Log);
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, DelayedDestroyDestroysWhenDue)
{
    GameObject* doomed = Object::Produce<GameObject>();
    const int doomedID = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 1.0f);
    DestroyObjectDelayed(nullptr, 0.0f); // dropped at its first pass
    RunFrame(0.5);
    EXPECT_NE(nullptr, Object::IDToPointer(doomedID));
    RunFrame(1.5);
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, DestroyingTheManagerClearsItsQueueAndSlot)
{
    GameObject* doomed = Object::Produce<GameObject>();
    const int doomedID = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 10.0f);
    Queue("invoke", DCM::kDelayedFrameStep, 10.0f);
    // Destroying the manager has the effect of ClearAll: the pending destroy happens early and the
    // ordinary record is only cleaned up.
    DestroySingleObject(m_Manager);
    EXPECT_EQ(nullptr, GetDelayedCallManager());
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
    EXPECT_EQ((std::vector<std::string>{"cleanup invoke"}), m_Log);
}

TEST_F(DelayedCallTest, CancelAndQueryMatchObjectCallAndPredicate)
{
    GameObject* other = Object::Produce<GameObject>();
    Queue("a", DCM::kDelayedFrameStep, 5.0f);
    Queue("b", DCM::kDelayedFrameStep, 5.0f);
    // Same name and call as the first record but another object, so cancelling on m_Target must
    // leave it queued.
    Queue("a", DCM::kDelayedFrameStep, 5.0f, 0.0f, other);
    Probe* c = MakeProbe("c");
    CallDelayed(OtherProbeCall, PPtr<Object>(m_Target), 5.0f, c, 0.0f, ProbeCleanup, DCM::kDelayedFrameStep);

    std::string a = "a", missing = "x";
    const PPtr<Object> target(m_Target);
    EXPECT_TRUE(m_Manager->HasDelayedCall(target, ProbeCall, SameProbeName, &a));
    EXPECT_FALSE(m_Manager->HasDelayedCall(target, ProbeCall, SameProbeName, &missing));
    EXPECT_TRUE(m_Manager->HasDelayedCall(target, OtherProbeCall, nullptr, nullptr));

    m_Manager->CancelCallDelayed(target, ProbeCall, SameProbeName, &a);
    EXPECT_EQ((std::vector<std::string>{"cleanup a"}), m_Log);
    EXPECT_TRUE(m_Manager->HasDelayedCall(PPtr<Object>(other), ProbeCall, SameProbeName, &a));

    m_Log.clear();
    // Removes records matching either function, so b and c go together; the one left is the record
    // on the other object.
    m_Manager->CancelCallDelayed2(target, ProbeCall, OtherProbeCall);
    EXPECT_EQ((std::vector<std::string>{"cleanup b", "cleanup c"}), m_Log);
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());

    // Cancelling what does not exist does nothing.
    m_Log.clear();
    m_Manager->CancelCallDelayed(target, ProbeCall, nullptr, nullptr);
    EXPECT_TRUE(m_Log.empty());
    m_Manager->ClearAll();
    DestroySingleObject(other);
}

TEST_F(DelayedCallTest, NestedPassInsideACallLeavesTheOuterPassIntact)
{
    // A call that runs another pass (a scene load finishing inside a coroutine).
    Probe* outer = Queue("outer", DCM::kDelayedFrameStep);
    Queue("after-load", DCM::kDelayedAfterSceneLoad);
    Queue("frame", DCM::kDelayedFrameStep);
    // The inner pass runs only the after-load record, though "frame" is due as well. The outer
    // pass then finishes its own record and goes on to "frame".
    outer->onCall = [] { RunDelayedAfterSceneLoadCalls(); };
    m_Clock.NewFrame(1.0);
    UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward();
    EXPECT_EQ((std::vector<std::string>{"call outer", "call after-load", "cleanup after-load", "cleanup outer",
                                        "call frame", "cleanup frame"}),
              m_Log);
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

// Clearing has to go on until the queue is empty; a single walk over the records present at the
// start would leave the one queued by the clean-up.
TEST_F(DelayedCallTest, ClearAllReleasesWhatItsCleanupsQueue)
{
    Probe* first = Queue("first", DCM::kDelayedFrameStep, 10.0f);
    first->onCleanup = [this] { Queue("queued-by-cleanup", DCM::kDelayedFrameStep, 10.0f); };
    m_Manager->ClearAll();
    EXPECT_EQ((std::vector<std::string>{"cleanup first", "cleanup queued-by-cleanup"}), m_Log);
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

// A not-a-number due time compares false with any time, so it never becomes due. It is queued
// first to show that it does not block the normal record behind it.
TEST_F(DelayedCallTest, NotANumberDelayWaitsForever)
{
    Queue("nan", DCM::kDelayedFrameStep, std::numeric_limits<float>::quiet_NaN());
    Queue("normal", DCM::kDelayedFrameStep, 1.0f);
    RunFrame(1e300);
    EXPECT_EQ((std::vector<std::string>{"call normal", "cleanup normal"}), m_Log);
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, WithoutAManagerTheCallIsReportedAndReleased)
{
    DestroySingleObject(m_Manager);
    // Created before queueing so that it catches the message. No pass runs here: CallDelayed
    // itself runs the clean-up, so the user data is not leaked.
    LogCapture log;
    Queue("orphan", DCM::kDelayedFrameStep);
    EXPECT_EQ(1u, log.CountContaining("no delayed call manager"));
    EXPECT_EQ((std::vector<std::string>{"cleanup orphan"}), m_Log);
}
} // namespace delayed_call_tests

/*
 * Tests coroutines as the engine drives them: the enumerator is stepped through the IEnumerator
 * interface by runtime calls, and its Current is read after each step. Small coroutine bodies hold
 * a string, a wrapper or a counting object across a suspension, and report through globals what
 * happened to it. The tests cover lazy start, nesting, exceptions, self-stepping, the survival of
 * references held by a frame, and when a frame is destroyed. Tests that need an unreferenced
 * object create it on a separate attached thread and collect afterwards.
 */
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"
#include "corvid/Heap.h"

#include <cstring>
#include <vector>

namespace corvid_toolkit_test
{
namespace
{
// Set by the body of HoldsAString, so it is valid only after that coroutine's first step.
uint32_t g_KeptWeak = 0;
// Counts up across tests, so a test that reads it resets it first.
int g_TrackersDestroyed = 0;

corvid::IEnumerator* HoldsAString()
{
    corvid::String* kept = corvid::NewString("kept alive by the frame");
    g_KeptWeak = corvid_gchandle_new_weakref(kept, 0);
    // The body suspends here with kept in its frame. It must survive until the next step, which
    // hands it out as Current.
    co_yield nullptr;
    co_yield kept;
}

struct FrameTracker
{
    // Runs either when the body reaches its end or when a suspended frame is destroyed, and the
    // test below tells these apart by timing.
    ~FrameTracker() { ++g_TrackersDestroyed; }
};

corvid::IEnumerator* HoldsATracker()
{
    FrameTracker tracker;
    co_yield nullptr;
    co_yield nullptr;
}

// Filled in on the first step of HoldsAWrapper, like g_KeptWeak.
uint32_t g_FrameLocalWeak = 0;

// Holds a wrapper in a local across its suspension: only the frame refers to it.
corvid::IEnumerator* HoldsAWrapper()
{
    corvid::Object* local = corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TkEngineObject>::Get()));
    g_FrameLocalWeak = corvid_gchandle_new_weakref(local, 0);
    co_yield nullptr;
    co_yield local;
}

// Each world callback takes the next number, so the recorded values show the order of the two as
// well as whether they ran.
int g_WorldSequence = 0;
int g_StoppedAt = 0;
int g_StartedAt = 0;
std::vector<corvid::Object*> g_Reported;

void ReportLive(CorvidObject** objects, int32_t count, void*)
{
    // Appends, so the result is complete even if the objects are reported in several batches.
    g_Reported.insert(g_Reported.end(), objects, objects + count);
}
void OnWorldStopped()
{
    g_StoppedAt = ++g_WorldSequence;
}
void OnWorldStarted()
{
    g_StartedAt = ++g_WorldSequence;
}

// An object nothing refers to, for checking that a collection really ran.
uint32_t DroppedObjectHandle()
{
    return corvid_gchandle_new_weakref(corvid::NewString("dropped"), 0);
}

class ToolkitCoroutineTests : public ToolkitFixture
{
protected:
    // Finds the interface's own method, which takes no arguments. Callers must still resolve it
    // against the object to get the implementation that is run.
    CorvidMethod* EnumeratorMethod(const char* name)
    {
        return corvid_class_get_method_from_name(
            corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator"), name, 0);
    }
    bool IsEnumerator(CorvidObject* object)
    {
        return object && corvid_class_is_subclass_of(
                             corvid_object_get_class(object),
                             corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator"), true);
    }
    // One step as the engine takes it: MoveNext through the interface,
    // resolved virtually; the exception (if any) goes to *error.
    bool Step(CorvidObject* enumerator, CorvidException** error)
    {
        CorvidMethod* moveNext = corvid_object_get_virtual_method(enumerator, EnumeratorMethod("MoveNext"));
        CorvidObject* result = corvid_runtime_invoke(moveNext, enumerator, nullptr, error);
        // A false result means either that the coroutine finished or that it raised, in which case
        // there may be no result object to unbox. Callers tell the two apart by looking at *error.
        return result && *static_cast<uint8_t*>(corvid_object_unbox(result)) != 0;
    }
    CorvidObject* Current(CorvidObject* enumerator)
    {
        CorvidMethod* getter = corvid_object_get_virtual_method(enumerator, EnumeratorMethod("get_Current"));
        return corvid_runtime_invoke(getter, enumerator, nullptr, nullptr);
    }
    // Steps to the end like the coroutine runner: a yielded enumerator is run
    // to its end before its parent goes on. Yielded ints are collected, null as 0.
    std::vector<int32_t> RunToEnd(CorvidObject* enumerator)
    {
        std::vector<int32_t> values;
        CorvidException* error = nullptr;
        // An exception also ends the loop, because Step then returns false; the check after the
        // loop turns it into a test failure.
        while (Step(enumerator, &error))
        {
            CorvidObject* current = Current(enumerator);
            // The nested values are inserted where the enumerator was yielded, so a parent and its
            // child produce one sequence in running order.
            if (IsEnumerator(current))
            {
                std::vector<int32_t> nested = RunToEnd(current);
                values.insert(values.end(), nested.begin(), nested.end());
            }
            else
                values.push_back(current ? *static_cast<int32_t*>(corvid_object_unbox(current)) : 0);
        }
        EXPECT_EQ(error, nullptr);
        return values;
    }
};

TEST_F(ToolkitCoroutineTests, ACoroutineMethodReturnsAnEnumeratorThatRunsOnlyWhenStepped)
{
    CorvidMethod* countdown = PlayerMethod("Countdown");
    ASSERT_NE(countdown, nullptr);
    EXPECT_NE(countdown->kind & corvid::kMethodCoroutine, 0u);
    TkPlayer* player = NewPlayer(7);
    int32_t from = 3;
    void* args[] = {&from};
    CorvidException* error = nullptr;
    CorvidObject* enumerator = corvid_runtime_invoke(countdown, player, args, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_TRUE(IsEnumerator(enumerator));
    EXPECT_TRUE(Calls().empty()); // nothing ran before the first step
    // Before the first step there is no current value, and reading it must not start the body.
    EXPECT_EQ(Current(enumerator), nullptr);

    EXPECT_EQ(RunToEnd(enumerator), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(Calls(), (std::vector<int32_t>{703, 702, 701}));
    // MoveNext has released the frame by now, so a further step finds none and returns false
    // without running anything.
    EXPECT_FALSE(Step(enumerator, &error)); // finished stays finished
    EXPECT_EQ(error, nullptr);

    CorvidMethod* reset = corvid_object_get_virtual_method(enumerator, EnumeratorMethod("Reset"));
    corvid_runtime_invoke(reset, enumerator, nullptr, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(error)), "NotSupportedException");
}

TEST_F(ToolkitCoroutineTests, AYieldedEnumeratorIsCurrentAndIsSteppedByTheRunner)
{
    corvid::IEnumerator* outer = TkPlayer::Outer();
    CorvidObject* object = corvid::ToObject(outer);
    CorvidException* error = nullptr;
    ASSERT_TRUE(Step(object, &error));
    // The second step is the one that yields the nested enumerator. It is only handed over as
    // Current; MoveNext on the outer one does not run it.
    ASSERT_TRUE(Step(object, &error));
    CorvidObject* nested = Current(object);
    ASSERT_TRUE(IsEnumerator(nested));
    EXPECT_NE(nested, object);

    EXPECT_EQ(RunToEnd(corvid::ToObject(TkPlayer::Outer())), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(ToolkitCoroutineTests, ExceptionsInTheBodyReachTheCallerOfMoveNext)
{
    CorvidObject* throwing = corvid::ToObject(TkPlayer::ThrowsAfterOne());
    CorvidException* error = nullptr;
    EXPECT_TRUE(Step(throwing, &error));
    // MoveNext destroys the frame before it passes the exception on, which is why the step after
    // this one simply reports the end.
    EXPECT_FALSE(Step(throwing, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(error)), "InvalidOperationException");
    EXPECT_EQ(corvid::ToUTF8(error->message), "raised in a coroutine");
    // The error variable still holds the exception from the step before, so the null check that
    // follows also expects a successful call to clear it.
    EXPECT_FALSE(Step(throwing, &error)); // ended by the exception
    EXPECT_EQ(error, nullptr);

    // A native exception arrives as a managed one, not as a C++ exception.
    std::string message;
    EXPECT_EQ(
        RaisedClass(
            [] { static_cast<corvid::CoroutineEnumerator*>(corvid::ToObject(TkPlayer::ThrowsNative()))->MoveNext(); },
            &message),
        "InvalidOperationException");
    // RethrowAsManaged puts the text of the native exception into the managed message.
    EXPECT_NE(message.find("native failure"), std::string::npos) << message;

    // Stepping a coroutine from inside its own body is refused.
    g_SelfStepping = static_cast<corvid::CoroutineEnumerator*>(corvid::ToObject(TkPlayer::StepsItself()));
    EXPECT_TRUE(g_SelfStepping->MoveNext());
    // The inner MoveNext finds the state running and raises inside the body. That exception ends
    // the body and comes out of this outer call, so the next step returns false.
    EXPECT_EQ(RaisedClass([] { g_SelfStepping->MoveNext(); }), "InvalidOperationException");
    EXPECT_FALSE(g_SelfStepping->MoveNext());
}

TEST_F(ToolkitCoroutineTests, ObjectsHeldOnlyByAFrameSurviveACollectionBetweenSteps)
{
    uint32_t enumeratorHandle = 0;
    uint32_t droppedHandle = 0;
    // Run on another thread so that this thread's stack holds no leftover pointer to the string,
    // which would keep it alive and let the test pass for the wrong reason.
    corvid_heap_test::RunOnAttachedThread(
        [&]
        {
            CorvidObject* enumerator = corvid::ToObject(HoldsAString());
            enumeratorHandle = corvid_gchandle_new(enumerator, 0);
            CorvidException* error = nullptr;
            EXPECT_TRUE(Step(enumerator, &error));
            droppedHandle = DroppedObjectHandle();
        });
    corvid_heap_test::CollectFromCleanStack();
    // The dropped string is the control: unless it is gone, the survival of the other one proves
    // nothing.
    EXPECT_EQ(corvid_gchandle_get_target(droppedHandle), nullptr) << "the collection did not run";
    ASSERT_NE(corvid_gchandle_get_target(g_KeptWeak), nullptr);

    CorvidObject* enumerator = corvid_gchandle_get_target(enumeratorHandle);
    CorvidException* error = nullptr;
    ASSERT_TRUE(Step(enumerator, &error));
    CorvidObject* kept = Current(enumerator);
    // The same object must come back, not just one with equal text.
    EXPECT_EQ(kept, corvid_gchandle_get_target(g_KeptWeak));
    EXPECT_EQ(corvid::ToUTF8(static_cast<corvid::String*>(kept)), "kept alive by the frame");
    for (uint32_t handle : {enumeratorHandle, droppedHandle, g_KeptWeak})
        corvid_gchandle_free(handle);
}

TEST_F(ToolkitCoroutineTests, FramesAreDestroyedWhenFinishedOrWhenTheirEnumeratorIsCollected)
{
    g_TrackersDestroyed = 0;
    CorvidObject* finished = corvid::ToObject(HoldsATracker());
    EXPECT_EQ(RunToEnd(finished), (std::vector<int32_t>{0, 0}));
    // Running to the end destroys the tracker at once, without any collection.
    EXPECT_EQ(g_TrackersDestroyed, 1);

    corvid_heap_test::RunOnAttachedThread(
        [&]
        {
            CorvidException* error = nullptr;
            EXPECT_TRUE(Step(corvid::ToObject(HoldsATracker()), &error)); // suspended, then dropped
        });
    // Collecting only finds the enumerator unreachable; its finalizer then destroys the suspended
    // frame and the tracker in it. The attempts are limited so that a frame that is never
    // destroyed fails the test instead of hanging it.
    for (int attempt = 0; attempt < 4 && g_TrackersDestroyed < 2; ++attempt)
    {
        corvid_heap_test::CollectFromCleanStack();
        corvid::heap::RunFinalizers();
    }
    EXPECT_EQ(g_TrackersDestroyed, 2);
}
TEST_F(ToolkitCoroutineTests, TheLivenessWalkSeesReferencesHeldByASuspendedFrame)
{
    corvid::IEnumerator* routine = HoldsAWrapper();
    CorvidObject* enumerator = corvid::ToObject(routine);
    // Keeps the enumerator itself alive, so the only open question is whether the walk reaches the
    // wrapper through the frame.
    const uint32_t keep = corvid_gchandle_new(enumerator, 1);
    CorvidException* error = nullptr;
    ASSERT_TRUE(Step(enumerator, &error)); // suspended with the local in its frame
    CorvidObject* local = corvid_gchandle_get_target(g_FrameLocalWeak);
    ASSERT_NE(nullptr, local);
    g_Reported.clear();
    g_WorldSequence = 0;
    CorvidLivenessState* state =
        corvid_orrery_liveness_calculation_begin(const_cast<CorvidClass*>(corvid::ClassOf<TkEngineObject>::Get()), 16,
                                                 &ReportLive, nullptr, &OnWorldStopped, &OnWorldStarted);
    ASSERT_NE(nullptr, state);
    corvid_orrery_liveness_calculation_from_root(enumerator, state);
    corvid_orrery_liveness_calculation_end(state);
    // Exactly one report is expected: the wrapper held by the frame, and not the enumerator the
    // walk started from.
    ASSERT_EQ(1u, g_Reported.size());
    EXPECT_EQ(local, g_Reported[0]);
    // The fifth argument runs once the world is stopped, the sixth before it starts again.
    EXPECT_EQ(1, g_StoppedAt);
    EXPECT_EQ(2, g_StartedAt);
    // The walk must leave the coroutine usable: it resumes and yields the same wrapper from its
    // frame.
    EXPECT_TRUE(Step(enumerator, &error));
    EXPECT_EQ(local, Current(enumerator));
    corvid_gchandle_free(keep);
}
} // namespace

} // namespace corvid_toolkit_test

// Playable nodes, ports, handles and local time, through graphs evaluated by
// hand: connections and their errors, the port pool's buckets, wrap modes,
// delays, destruction and the prepare walk.
#include <gtest/gtest.h>

#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cfloat>
#include <cmath>

namespace playable_graph_tests
{
using director_test::DirectorFixture;
using director_test::RecordingPlayable;
using director_test::TestOutput;

// Adds nothing to DirectorFixture but a suite name of its own. Graphs should come from NewGraph or
// NewGraphWithOutput, since TearDown destroys only the graphs recorded there.
class PlayableGraphTest : public DirectorFixture
{
};

TEST_F(PlayableGraphTest, NullHandlesCarryTheirVersions)
{
    EXPECT_EQ(10u, HPlayable::Null.m_Version);
    EXPECT_EQ(69u, HPlayableGraph::Null.m_Version);
    EXPECT_EQ(69u, HPlayableOutput::Null.m_Version);
    EXPECT_FALSE(HPlayable::Null.IsValid());
}

// A handle has to outlive its playable safely: it stays valid while destruction is only scheduled,
// turns invalid once the pending list is destroyed, and must not come back to life when the node
// serves another playable.
TEST_F(PlayableGraphTest, HandleOfADestroyedPlayableStaysInvalidWhenItsNodeIsReused)
{
    PlayableGraph* graph = NewGraph();
    Playable* first = graph->ConstructPlayable<RecordingPlayable>();
    const HPlayable old = first->Handle();
    EXPECT_TRUE(old.IsValid());
    EXPECT_EQ(first, old.GetObject());
    graph->SchedulePlayableDestruction(old);
    EXPECT_TRUE(old.IsValid()); // still in memory until the pending list is destroyed
    graph->DestroyPendingPlayables();
    EXPECT_FALSE(old.IsValid());
    EXPECT_EQ(0, graph->GetPlayableCount());

    // The freed node is the next one handed out.
    Playable* second = graph->ConstructPlayable<RecordingPlayable>();
    const HPlayable fresh = second->Handle();
    // Both handles point at the same node, so the pointer cannot tell them apart; the old one is
    // invalid only because a handle also carries a version.
    EXPECT_EQ(old.m_Node, fresh.m_Node);
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_FALSE(old.IsValid());
    EXPECT_EQ(nullptr, old.GetObject());
}

TEST_F(PlayableGraphTest, ConnectWithNullDestinationOrLastOutputPort)
{
    PlayableGraph* graph = NewGraph();
    Playable* source = graph->ConstructPlayable<RecordingPlayable>();
    Playable* mixer = graph->ConstructPlayable<RecordingPlayable>();
    // The arguments are source, destination, output port and input port. An input port of -1
    // appends a new input to the destination; with a null destination the call still succeeds and
    // leaves the output empty, so the source can be connected afterwards.
    EXPECT_TRUE(Playable::Connect(source, nullptr, 0, -1));
    EXPECT_EQ(nullptr, source->GetOutputPort(0)->m_Playable);

    source->SetOutputCount(2); // port 1 is the last; port -1 connects port 0
    ASSERT_TRUE(Playable::Connect(source, mixer, -1, -1));
    EXPECT_EQ(mixer, source->GetOutputPort(0)->m_Playable);
    ASSERT_EQ(1, mixer->GetInputCount());
    EXPECT_EQ(source, mixer->GetInputPort(0)->m_Playable);
    EXPECT_EQ(1, mixer->GetInputPort(0)->m_Port);
    // An input made by connecting starts at weight 1, whereas ports added through SetInputCount
    // start at 0.
    EXPECT_FLOAT_EQ(1.0f, mixer->GetInputWeight(0));
}

// A refused connection must leave both ends alone: the source still points at the first playable,
// and the second has not gained an empty input from the attempt.
TEST_F(PlayableGraphTest, ConnectingAConnectedOutputLogsAndChangesNothing)
{
    PlayableGraph* graph = NewGraph();
    Playable* source = graph->ConstructPlayable<RecordingPlayable>();
    Playable* first = graph->ConstructPlayable<RecordingPlayable>();
    Playable* second = graph->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(source, first, 0, -1));
    LogCapture log;
    EXPECT_FALSE(Playable::Connect(source, second, 0, -1));
    EXPECT_TRUE(log.Contains("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                             "Disconnect it first"));
    EXPECT_EQ(first, source->GetOutputPort(0)->m_Playable);
    EXPECT_EQ(0, second->GetInputCount());

    // The source has a single output, so port 4 fails for being out of range and logs another
    // message than the port already in use.
    EXPECT_FALSE(Playable::Connect(source, second, 4, -1));
    EXPECT_TRUE(log.Contains("attempting to explicitely set an output connection to a non-existing port"));
    first->ClearInputConnection(3);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (3)"));
    source->ClearOutputConnection(-2);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid output (-2)"));
}

TEST_F(PlayableGraphTest, FourthInputMovesThePortsToTheNextBucket)
{
    PlayableGraph* graph = NewGraph();
    Playable* mixer = graph->ConstructPlayable<RecordingPlayable>();
    Playable* inputs[5];
    for (int i = 0; i < 5; ++i)
        inputs[i] = graph->ConstructPlayable<RecordingPlayable>();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Playable::Connect(inputs[i], mixer, 0, -1));
    // Set on a middle port before the fourth connection, so that a move which copied the
    // connections but reset the weights to 1 would show.
    mixer->SetInputWeight(1, 0.25f);
    ASSERT_TRUE(Playable::Connect(inputs[3], mixer, 0, -1));
    ASSERT_EQ(4, mixer->GetInputCount());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(inputs[i], mixer->GetInput(i)) << i;
    EXPECT_FLOAT_EQ(0.25f, mixer->GetInputWeight(1));
    // Growing the inputs must not disturb the output side, which keeps its one default port.
    EXPECT_EQ(1, mixer->GetOutputCount());
    // One more connection after the move shows that the ports can still be appended to in their
    // new place.
    ASSERT_TRUE(Playable::Connect(inputs[4], mixer, 0, -1));
    EXPECT_EQ(5, mixer->GetInputCount());
}

// Raising the count from 1 to 3 keeps port 0 with its clip and weight 1, and adds ports 1 and 2
// empty at weight 0.
TEST_F(PlayableGraphTest, InputCountAddsZeroWeightPortsAndWeightsAreChecked)
{
    PlayableGraph* graph = NewGraph();
    Playable* mixer = graph->ConstructPlayable<RecordingPlayable>();
    Playable* clip = graph->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(clip, mixer, 0, -1));
    mixer->SetInputCount(3);
    ASSERT_EQ(3, mixer->GetInputCount());
    EXPECT_FLOAT_EQ(1.0f, mixer->GetInputWeight(0));
    EXPECT_FLOAT_EQ(0.0f, mixer->GetInputWeight(1));
    EXPECT_EQ(nullptr, mixer->GetInput(2));
    // The negative weight does not take: port 2 still reads 0. Port 7 does not exist, so the write
    // to it changes nothing readable and the getter answers -1, a value no valid weight has.
    mixer->SetInputWeight(2, -0.5f);
    mixer->SetInputWeight(7, 0.5f);
    EXPECT_FLOAT_EQ(0.0f, mixer->GetInputWeight(2));
    EXPECT_FLOAT_EQ(-1.0f, mixer->GetInputWeight(7));
    // Beyond the bucket's capacity the array grows in place.
    mixer->SetInputCount(40);
    EXPECT_EQ(40, mixer->GetInputCount());
    EXPECT_EQ(clip, mixer->GetInput(0));
}

TEST_F(PlayableGraphTest, WrapModesAdvanceTheLocalTime)
{
    struct Case
    {
        DirectorWrapMode mode;
        double duration, time, delta, expected;
        uint32_t flags;
    };
    // With duration 1, time 0.75 and delta 0.5 the raw time is 1.25: loop wraps it to 0.25, while
    // hold and none both stop at 1.0 and differ only in the flag they raise. From 0.25 the raw
    // time is 0.75, inside the duration, so no flag is set. The 5e-7 row expects a loop of tiny
    // duration to land on 0 instead of some remainder.
    const Case cases[] = {
        {kDirectorWrapLoop, 1.0, 0.75, 0.5, 0.25, kPlayableLooped},
        {kDirectorWrapLoop, 5e-7, 0.0, 0.5, 0.0, kPlayableLooped},
        {kDirectorWrapLoop, 1.0, 0.25, 0.5, 0.75, 0},
        {kDirectorWrapHold, 1.0, 0.75, 0.5, 1.0, kPlayableHeld},
        {kDirectorWrapHold, 1.0, 0.25, 0.5, 0.75, 0},
        {kDirectorWrapNone, 1.0, 0.75, 0.5, 1.0, kPlayableDone},
        {kDirectorWrapNone, 1.0, 0.25, 0.5, 0.75, 0},
    };
    PlayableGraph* graph = NewGraph();
    for (const Case& c : cases)
    {
        Playable* playable = graph->ConstructPlayable<RecordingPlayable>();
        playable->SetWrapMode(c.mode);
        playable->SetDuration(c.duration);
        playable->SetTime(c.time);
        // Without this call the next advance would be the suppressed one, and the time would stay
        // at its starting value.
        playable->OnAdvanceTime(0.0); // takes up the explicit set
        playable->OnAdvanceTime(c.delta);
        EXPECT_NEAR(c.expected, playable->GetTime(), 1e-12) << c.mode << " " << c.time;
        // The mask drops unrelated flags such as kPlayableTimeAdvanced, and comparing for equality
        // also catches a flag that belongs to another wrap mode.
        EXPECT_EQ(c.flags, playable->GetFlags() & (kPlayableLooped | kPlayableHeld | kPlayableDone)) << c.mode;
        EXPECT_TRUE(playable->HasFlag(kPlayableTimeAdvanced));
    }
}

// An explicit time replaces one advance. The time goes to 0.5, is set to 2.0 and then 3.0, stays
// at 3.0 through the next advance, and only the one after that moves it to 3.25.
TEST_F(PlayableGraphTest, SetTimeSuppressesThatFramesAdvance)
{
    PlayableGraph* graph = NewGraph();
    Playable* playable = graph->ConstructPlayable<RecordingPlayable>();
    playable->OnAdvanceTime(0.5);
    playable->SetTime(2.0);
    playable->SetTime(3.0);
    // Were the previous time taken at every set, it would read 2.0 here.
    EXPECT_DOUBLE_EQ(0.5, playable->GetPreviousTime()); // before the first set of the frame
    playable->OnAdvanceTime(0.25);
    EXPECT_DOUBLE_EQ(3.0, playable->GetTime());
    EXPECT_FALSE(playable->HasFlag(kPlayableTimeAdvanced));
    playable->OnAdvanceTime(0.25);
    EXPECT_DOUBLE_EQ(3.25, playable->GetTime());
    EXPECT_TRUE(playable->HasFlag(kPlayableTimeAdvanced));
}

// Only the middle playable goes; its input survives, unlike in a subgraph destruction. The
// neighbours keep their ports, emptied, so the indices of other ports would not shift.
TEST_F(PlayableGraphTest, DestroyingAPlayableBetweenTwoEmptiesTheirPorts)
{
    PlayableGraph* graph = NewGraph();
    Playable* top = graph->ConstructPlayable<RecordingPlayable>();
    Playable* middle = graph->ConstructPlayable<RecordingPlayable>();
    Playable* bottom = graph->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(middle, top, 0, -1));
    ASSERT_TRUE(Playable::Connect(bottom, middle, 0, -1));
    // Taken while the playable is alive, because the middle pointer must not be used once the
    // pending list has been destroyed.
    const HPlayable handle = middle->Handle();
    graph->SchedulePlayableDestruction(handle);
    graph->SchedulePlayableDestruction(handle); // twice: destroyed once
    graph->DestroyPendingPlayables();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(2, graph->GetPlayableCount());
    ASSERT_EQ(1, top->GetInputCount());
    const PortConnection* input = top->GetInputPort(0);
    EXPECT_EQ(nullptr, input->m_Playable);
    // The weight belongs to the port and outlasts the connection, while the remembered output port
    // goes back to -1.
    EXPECT_FLOAT_EQ(1.0f, input->m_Weight);
    EXPECT_EQ(-1, input->m_Port);
    ASSERT_EQ(1, bottom->GetOutputCount());
    EXPECT_EQ(nullptr, bottom->GetOutputPort(0)->m_Playable);
}

// Scheduling the root marks everything below it at once, down to the grandchild, but the three
// playables stay in memory until the pending list is destroyed. That is why their flags can still
// be read in between.
TEST_F(PlayableGraphTest, SubgraphDestructionTakesTheInputsFirst)
{
    Playable* root;
    TestOutput* output;
    PlayableGraph* owner = NewGraphWithOutput(root, output);
    Playable* child = owner->ConstructPlayable<RecordingPlayable>();
    Playable* grandchild = owner->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    ASSERT_TRUE(Playable::Connect(grandchild, child, 0, -1));
    owner->ScheduleSubgraphDestruction(root->Handle());
    EXPECT_TRUE(root->HasFlag(kPlayableScheduledForDestruction));
    EXPECT_TRUE(grandchild->HasFlag(kPlayableScheduledForDestruction));
    // The output already hides a source that is merely scheduled. The unsafe getter is checked
    // only after the destruction, when the output must no longer hold the pointer at all.
    EXPECT_EQ(nullptr, output->GetSourcePlayable());
    owner->DestroyPendingPlayables();
    EXPECT_EQ(0, owner->GetPlayableCount());
    EXPECT_EQ(nullptr, output->GetSourcePlayableUnsafe());
}

// The delay of 0.5 shrinks by 0.2 in each of two frames, leaving 0.1. The third frame spends that
// 0.1 and plays the other 0.1, so no time is lost at the switch.
TEST_F(PlayableGraphTest, DelayHoldsTheTimeThenPlaysTheRestOfTheFrame)
{
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    RecordingPlayable* child = graph->ConstructPlayable<RecordingPlayable>(kDirectorPlayerAny, "child");
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    child->SetDelay(0.5);
    graph->Evaluate(0.2);
    graph->Evaluate(0.2);
    EXPECT_NEAR(0.1, child->GetDelay(), 1e-12);
    EXPECT_DOUBLE_EQ(0.0, child->GetTime());
    EXPECT_EQ(kPlayStateDelayed, child->GetPlayState());
    // A delayed playable gets PrepareData in place of PrepareFrame. Two delayed frames give 2 and
    // 0, and the third adds one PrepareFrame call and no further PrepareData.
    EXPECT_EQ(2, child->m_PrepareDataCalls);
    EXPECT_EQ(0, child->m_PrepareFrameCalls);
    graph->Evaluate(0.2);
    EXPECT_NEAR(0.1, child->GetTime(), 1e-12);
    EXPECT_EQ(kPlayStatePlaying, child->GetPlayState());
    EXPECT_EQ(2, child->m_PrepareDataCalls);
    EXPECT_EQ(1, child->m_PrepareFrameCalls);
    // Reported once each: delayed, then playing.
    EXPECT_EQ((std::vector<std::string>{"root playing", "child delayed", "child playing"}), director_test::Events());
}

// The shared playable feeds two inputs of the root, so the walk meets it twice in one evaluation.
// Preparing it each time would also advance it twice, to 0.2 instead of 0.1.
TEST_F(PlayableGraphTest, APlayableReachedTwiceIsPreparedOnce)
{
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    RecordingPlayable* shared = graph->ConstructPlayable<RecordingPlayable>();
    shared->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(shared, root, 0, -1));
    ASSERT_TRUE(Playable::Connect(shared, root, 1, -1));
    graph->Evaluate(0.1);
    EXPECT_EQ(1, shared->m_PrepareFrameCalls);
    EXPECT_NEAR(0.1, shared->GetTime(), 1e-12);
}

// The root runs at 0.5, so 0.25 becomes 0.125. The child gets the product 0.5 * 2.0 = 1 and
// advances by the full 0.25; its own speed alone would give 0.5.
TEST_F(PlayableGraphTest, SpeedsMultiplyAlongThePath)
{
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    RecordingPlayable* child = graph->ConstructPlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    root->SetSpeed(0.5);
    child->SetSpeed(2.0);
    graph->Evaluate(0.25);
    EXPECT_NEAR(0.125, root->GetTime(), 1e-12);
    EXPECT_NEAR(0.25, child->GetTime(), 1e-12);
}

// The child is never paused directly; it stops because its parent does, and its time stays at the
// 0.1 of the first frame. The second paused frame must add no event, and comparing the whole list
// checks the order too, parent before child.
TEST_F(PlayableGraphTest, PausedParentPausesItsChildrenOnce)
{
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    RecordingPlayable* child = graph->ConstructPlayable<RecordingPlayable>(kDirectorPlayerAny, "child");
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    graph->Evaluate(0.1);
    root->Pause();
    graph->Evaluate(0.1);
    graph->Evaluate(0.1);
    EXPECT_NEAR(0.1, child->GetTime(), 1e-12);
    EXPECT_EQ((std::vector<std::string>{"root playing", "child playing", "root paused", "child paused"}),
              director_test::Events());
}

TEST_F(PlayableGraphTest, OutputsRefuseForeignPlayerTypesAndHearConnectionChanges)
{
    PlayableGraph* graph = NewGraph();
    TestOutput* output = graph->CreateOutput<TestOutput>("Output");
    Playable* foreign = graph->ConstructPlayable<RecordingPlayable>(DirectorPlayerType(1));
    // The output's player type is kDirectorPlayerAnimation. A playable of another specific type is
    // refused and the source stays empty, while one of type kDirectorPlayerAny is accepted.
    EXPECT_FALSE(output->SetSourcePlayable(foreign));
    EXPECT_EQ(nullptr, output->GetSourcePlayable());
    Playable* any = graph->ConstructPlayable<RecordingPlayable>(kDirectorPlayerAny);
    EXPECT_TRUE(output->SetSourcePlayable(any));
    // A delta of 0 is enough, as the connection notice does not depend on time passing. The first
    // evaluation reports the new source, and the second finds the same connections and stays
    // silent.
    graph->Evaluate(0.0);
    EXPECT_EQ(1, output->m_HashChanges);
    graph->Evaluate(0.0);
    EXPECT_EQ(1, output->m_HashChanges);
    Playable* child = graph->ConstructPlayable<RecordingPlayable>();
    // The output's own source is unchanged here; a connection one level below it must count as a
    // change as well.
    ASSERT_TRUE(Playable::Connect(child, any, 0, -1));
    graph->Evaluate(0.0);
    EXPECT_EQ(2, output->m_HashChanges);
    // The hash covers the six characters of the name without the terminating null.
    EXPECT_EQ(CRCDone(CRCFeed(CRCBegin(), "Output", 6)), output->GetNameHash());
}

TEST_F(PlayableGraphTest, EvaluationWithoutOutputsWarnsAndRecursionIsRefused)
{
    PlayableGraph* graph = NewGraph();
    LogCapture log;
    graph->Evaluate(0.1);
    EXPECT_TRUE(log.Contains("PlayableGraph being evaluated with no outputs. Playables will not be updated"));

    // A playable whose prepare evaluates its own graph again.
    struct Recursing : RecordingPlayable
    {
        // Leaves out the base call, so the nested Evaluate is all it does. It runs in the middle
        // of the outer evaluation, once the walk reaches this input of the root.
        void PrepareFrame(const DirectorVisitorInfo&) override { GetGraph()->Evaluate(0.0); }
    };
    Playable* root;
    TestOutput* output;
    PlayableGraph* recursive = NewGraphWithOutput(root, output);
    Playable* inner = recursive->ConstructPlayable<Recursing>();
    ASSERT_TRUE(Playable::Connect(inner, root, 0, -1));
    recursive->Evaluate(0.1);
    EXPECT_TRUE(log.Contains("A PlayableGraph is being directly or indirectly evaluated recursively."));
    // Refusing the nested call must not leave the graph marked as evaluating after the outer call
    // returns.
    EXPECT_FALSE(recursive->IsEvaluating());
}
} // namespace playable_graph_tests

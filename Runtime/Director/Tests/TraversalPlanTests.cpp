// The prepare walk's flat plan against the recursive walk: two identical graphs,
// one allowed plans and one not, given the same changes (between frames and
// inside a visit) must see the same callbacks with the same frame data, in the
// same order, and end with the same times and flags.
#include <gtest/gtest.h>

#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

// The recording script class's log (the director's script playable tests).
namespace DirectorTests
{
// Defined next to the Recorder class in the script playable tests, so both sources must be linked
// into the same program.
std::vector<std::string>& Calls();
}

namespace traversal_plan_tests
{
using director_test::DirectorFixture;
using director_test::TestOutput;

// Logs every callback with what the walk handed it; may act inside its frame callback.
class LoggingPlayable : public Playable
{
public:
    // The log is borrowed from the scene. It must outlive the playable or be cut off with
    // StopLogging first. The null class makes this a native playable without script callbacks.
    LoggingPlayable(std::vector<std::string>* log, const char* name)
        : Playable(nullptr, kDirectorPlayerAny), m_Log(log), m_Name(name)
    {
    }
    // Answered from a field, so a test can turn a node into a main-thread one while its graph is
    // already running.
    bool IsMultithreadable() const override { return m_Multithreadable; }
    void PrepareData(const DirectorVisitorInfo& info) override { Record("data", info); }
    void PrepareFrame(const DirectorVisitorInfo& info) override
    {
        // Recorded before the action runs, so the line shows what the walk handed over and not
        // what the action changed.
        Record("frame", info);
        if (m_Action)
        {
            // Moved out and reset before the call, so the action runs once even if it leads to
            // another visit, and the function being run isn't held by a member it might replace.
            // The explicit null is needed because a moved-from std::function has no specified
            // content.
            std::function<void()> action = std::move(m_Action);
            m_Action = nullptr;
            action();
        }
    }
    void OnEffectivePlaystateChanged(PlayState state) override
    {
        // Play states are still reported while a graph is being destroyed, when the log may
        // already be cut off.
        if (m_Log != nullptr)
            m_Log->push_back(m_Name + " state " + std::to_string(int(state)));
    }
    void Record(const char* what, const DirectorVisitorInfo& info)
    {
        if (m_Log == nullptr)
            return;
        const FrameData& d = *info.m_Data;
        char line[320];
        // 17 significant digits tell any two doubles apart and 9 any two floats, so equal lines
        // mean equal values to the last bit and the tests can compare text.
        std::snprintf(line, sizeof line,
                      "%s %s dt=%.17g w=%.9g/%.9g ew=%.9g pd=%.17g ps=%.9g pps=%d es=%.9g eps=%d t=%.17g",
                      m_Name.c_str(), what, info.m_DeltaTime, info.m_Weight, d.m_Weight, d.m_EffectiveWeight,
                      d.m_EffectiveParentDelay, d.m_EffectiveParentSpeed, d.m_ParentEffectivePlayState,
                      d.m_EffectiveSpeed, d.m_EffectivePlayState, d.m_Time);
        m_Log->push_back(line);
    }

    std::vector<std::string>* m_Log;
    std::string m_Name;
    bool m_Multithreadable = true;
    // Makes PlanningOutput refuse this node, and with it the plan for the whole tree.
    bool m_Foreign = false;
    std::function<void()> m_Action;
};

// A plain playable with a time step of its own, which may act inside it.
class AdvancingPlayable : public Playable
{
public:
    AdvancingPlayable() : Playable(nullptr, kDirectorPlayerAny) {}
    void OnAdvanceTime(double deltaTime) override
    {
        // The action runs before the node's own time step, so its changes land in the middle of
        // the walk: nodes visited earlier have advanced without them, later ones must take them
        // into account.
        if (m_Action)
        {
            std::function<void()> action = std::move(m_Action);
            m_Action = nullptr;
            action();
        }
        Playable::OnAdvanceTime(deltaTime);
    }
    std::function<void()> m_Action;
};

// Cuts the borrowed log pointer of the graph's logging playables, so a graph that lives longer
// than its scene doesn't write into a destroyed vector. A null graph, as Destroy leaves it, is
// accepted.
void StopLogging(PlayableGraph* graph)
{
    if (graph != nullptr)
        for (Playable& playable : graph->GetPlayables())
            if (LoggingPlayable* logging = dynamic_cast<LoggingPlayable*>(&playable))
                logging->m_Log = nullptr;
}

// Plans every tree of logging playables (all steps virtual), plain ones (no
// virtual steps) and advancing ones (only the time step virtual) that holds no
// foreign playable.
class PlanningOutput : public TestOutput
{
public:
    using TestOutput::TestOutput;
    bool GetPlanSteps(const Playable& playable, uint32_t& steps) const override
    {
        // Compares the exact type, because logging and advancing playables are Playables too and a
        // dynamic_cast would match them here. A script playable also has this exact type and gets
        // the same answer; the plan itself must then keep its callbacks.
        if (typeid(playable) == typeid(Playable))
        {
            steps = kPlanBaseTimeAdvance | kPlanNoFrameCallbacks;
            return true;
        }
        if (typeid(playable) == typeid(AdvancingPlayable))
        {
            // The base time step flag is left out, so the replay has to call the node's own
            // OnAdvanceTime.
            steps = kPlanNoFrameCallbacks;
            return true;
        }
        const LoggingPlayable* logging = dynamic_cast<const LoggingPlayable*>(&playable);
        steps = kPlanStepsVirtual;
        // False means the node can't be planned: a type not known here, or one marked as foreign.
        // The output then has no plan and is walked recursively.
        return logging != nullptr && !logging->m_Foreign;
    }
};

//   root ── m1 ── a ── d
//        │     └─ b ── p3
//        └─ m2 ── c
//              └─ p1 ── q        (p1 and p3 plain playables, which the plan visits inline)
struct Scene
{
    // The playables keep this vector's address, so a built scene must stay where it is. The
    // destructor's body runs before its members go, so the log still exists while the playables
    // are cut off from it.
    std::vector<std::string> log;
    PlayableGraph* graph = nullptr;
    PlanningOutput* output = nullptr;
    // Not set until Build has run, so nothing may read the nodes before that.
    LoggingPlayable *root, *m1, *m2, *a, *b, *c, *d, *q;
    Playable *p1, *p3;

    // Left by a failed assertion, its graph outlives it in the fixture: its playables stop logging.
    ~Scene() { StopLogging(graph); }
    // Makes an unattached node that writes to this scene's log; the caller connects it where it is
    // wanted.
    LoggingPlayable* Make(const char* name) { return graph->ConstructPlayable<LoggingPlayable>(&log, name); }
    void Build(PlayableGraph* g, bool plans)
    {
        graph = g;
        graph->SetTraversalPlansAllowed(plans);
        root = Make("root"), m1 = Make("m1"), m2 = Make("m2"), a = Make("a"), b = Make("b"), c = Make("c");
        d = Make("d"), q = Make("q");
        p1 = graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
        p3 = graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
        output = graph->CreateOutput<PlanningOutput>("Output");
        output->SetSourcePlayable(root);
        // With -1 the next input is used, so the order of these calls fixes the port numbers: m1
        // and m2 become inputs 0 and 1 of the root, a and b those of m1, c and p1 those of m2. The
        // weights set below and the changes rely on these numbers.
        Playable::Connect(m1, root, -1, -1);
        Playable::Connect(m2, root, -1, -1);
        Playable::Connect(a, m1, -1, -1);
        Playable::Connect(b, m1, -1, -1);
        Playable::Connect(c, m2, -1, -1);
        Playable::Connect(d, a, -1, -1);
        Playable::Connect(p3, b, -1, -1);
        Playable::Connect(p1, m2, -1, -1);
        Playable::Connect(q, p1, -1, -1);
        p1->SetSpeed(0.5);
        m2->SetInputWeight(1, 0.375f);
        root->SetInputWeight(1, 0.5f);
        m1->SetInputWeight(0, 0.75f);
        // The deltas of the first four frames add up to 0.02 + 0.025 + 0.03 + 0.035 = 0.11, past
        // the duration of 0.1, so the loop is exercised within the six frames.
        b->SetWrapMode(kDirectorWrapLoop);
        b->SetDuration(0.1);
    }
    // The order is fixed, as the texts of two scenes are compared entry by entry. The pointers
    // must all be valid, so a change that destroys nodes has to replace them.
    std::vector<Playable*> All() const { return {root, m1, m2, a, b, c, d, q, p1, p3}; }
    // Times, flags and play states of every named playable.
    std::string Times() const
    {
        std::string out;
        for (Playable* p : All())
        {
            char line[160];
            // Covers state that a walk could leave different without a callback showing it, above
            // all in the plain nodes, which log nothing.
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g %x %d|", p->GetTime(), p->GetPreviousTime(),
                          p->GetDelay(), p->GetFlags(), int(p->GetPlayState()));
            out += line;
        }
        return out;
    }
};

struct Change
{
    const char* name;
    // Takes the scene and reaches nodes through its names, so the same change can be made to the
    // planned and the recursive graph.
    std::function<void(Scene&)> apply;
};

// Applied before the third frame; a change that sets an action acts inside that frame's walk.
const Change kChanges[] = {
    {"nothing", [](Scene&) {}},
    {"input weight", [](Scene& s) { s.m1->SetInputWeight(1, 0.25f); }},
    {"disconnect", [](Scene& s) { Playable::Disconnect(s.m1, 0); }},
    {"connect", [](Scene& s) { Playable::Connect(s.Make("e"), s.m2, -1, -1); }},
    {"input count cut", [](Scene& s) { s.m1->SetInputCount(1); }},
    {"delay", [](Scene& s) { s.b->SetDelay(0.03); }},
    {"speed", [](Scene& s) { s.m1->SetSpeed(2.0); }},
    {"pause", [](Scene& s) { s.m2->Pause(); }},
    {"set time", [](Scene& s) { s.c->SetTime(0.5); }},
    {"plain node paused", [](Scene& s) { s.p1->Pause(); }},
    {"plain node delayed", [](Scene& s) { s.p1->SetDelay(0.03); }},
    {"plain node sped up", [](Scene& s) { s.p1->SetSpeed(3.0); }},
    {"plain node's time set", [](Scene& s) { s.p3->SetTime(0.25); }},
    {"plain node looping", [](Scene& s) { s.p3->SetWrapMode(kDirectorWrapLoop), s.p3->SetDuration(0.05); }},
    {"weight above a plain node", [](Scene& s) { s.m2->SetInputWeight(1, 0.625f); }},
    {"foreign inserted",
     [](Scene& s)
     {
         // Marked before it is connected, so the output never sees it as a node that can be
         // planned.
         LoggingPlayable* foreign = s.Make("f");
         foreign->m_Foreign = true;
         Playable::Connect(foreign, s.m1, -1, -1);
     }},
    {"reached twice",
     [](Scene& s)
     {
         // A second output lets d hang from m2 as well as from a. A node with two parents has no
         // single place in a flat plan.
         s.d->SetOutputCount(2);
         Playable::Connect(s.d, s.m2, 1, -1);
     }},
    {"subgraph destroyed",
     [](Scene& s)
     {
         // Takes m1 with a, d, b and p3 out of the graph, so the scene's pointers to those five
         // must be replaced before Times reads them.
         s.graph->ScheduleSubgraphDestruction(s.m1->Handle());
         s.graph->DestroyPendingPlayables();
         s.m1 = s.a = s.b = s.d = s.Make("gone"); // keeps All() valid
         s.p3 = s.m1;
     }},
    {"source changed", [](Scene& s) { s.output->SetSourcePlayable(s.m2); }},
    {"main-thread node", [](Scene& s) { s.b->m_Multithreadable = false; }},
    {"disconnect ahead inside a visit", [](Scene& s) { s.m1->m_Action = [&s] { Playable::Disconnect(s.m2, 0); }; }},
    {"connect to an ancestor inside a visit",
     [](Scene& s) { s.a->m_Action = [&s] { Playable::Connect(s.Make("late"), s.root, -1, -1); }; }},
    {"rewire below inside a visit",
     [](Scene& s)
     {
         // Moves b from m1 to a during m1's callback. The visiting order stays m1, a, d, b, but b
         // now has another parent and port, so a replay that checked the order alone would hand b
         // the wrong parent data.
         s.m1->m_Action = [&s]
         {
             Playable::Disconnect(s.m1, 1);
             Playable::Connect(s.b, s.a, -1, -1);
         };
     }},
    {"pause a later node inside a visit", [](Scene& s) { s.a->m_Action = [&s] { s.c->Pause(); }; }},
    {"pause a later plain node inside a visit", [](Scene& s) { s.c->m_Action = [&s] { s.p1->Pause(); }; }},
    {"delay and weight inside a visit",
     [](Scene& s)
     {
         // The root is visited first, so both changes concern nodes still ahead in the same walk:
         // m2 gets a delay and the input that leads to m1 a new weight.
         s.root->m_Action = [&s]
         {
             s.m2->SetDelay(0.01);
             s.root->SetInputWeight(0, 0.125f);
         };
     }},
};

// A kind of prepare pass. Tests run the whole list of changes under each, as type and thread
// context can lead the walk down different ways.
struct Pass
{
    const char* name;
    PrepareFrameType type;
    DirectorThreadContext context;
};
// The worker context is just passed as an argument; the pass still runs on the calling thread,
// which lets the test compare the graphs after each frame.
const Pass kPasses[] = {{"prepare in a job", kPrepareFrame, kDirectorWorkerJob},
                        {"evaluate on the main thread", kPrepareEvaluate, kDirectorMainThread}};

class TraversalPlanTest : public DirectorFixture
{
protected:
    static void Start(PlayableGraph* graph)
    {
        // A new frame id is needed before a pass, so that it isn't taken for a repeat of the
        // previous frame.
        graph->BumpFrameID();
        graph->PrepareFrame(kPrepareGraphStart, 0.0, 0, 0, kDirectorMainThread);
    }
    // The same tree in a graph allowed plans and in one walked recursively, both started.
    template <class Tree> void BuildStarted(Tree& planned, Tree& recursive)
    {
        // Tree can be any type with a graph member and a Build that takes a graph and whether
        // plans are allowed; Scene and PlainTree both fit.
        planned.Build(NewGraph(), true);
        recursive.Build(NewGraph(), false);
        Start(planned.graph);
        Start(recursive.graph);
    }
    static void Frame(Scene& scene, const Pass& pass, double deltaTime)
    {
        scene.graph->BumpFrameID();
        scene.graph->PrepareFrame(pass.type, deltaTime, 0, 0, pass.context);
        // Done after the walk, as a change inside a visit may alter the connections. The tests
        // compare how often the outputs were told.
        scene.graph->FireConnectionHashChanged();
    }
    // Before the scene's log goes: the destroy's walk still reports play states.
    void Destroy(PlayableGraph*& graph)
    {
        // Scheduling only queues the graph; processing the play state changes destroys it. The
        // fixture then has to forget it, and the pointer is set to null so that the tree's
        // destructor has nothing left to cut off.
        GetDirectorManager().ScheduleGraphDestroy(graph->Handle());
        GetDirectorManager().ProcessPlayStateChanges();
        Forget(graph);
        graph = nullptr;
    }
    void Destroy(Scene& scene) { Destroy(scene.graph); }
};

// Runs each change under each pass on a fresh pair of scenes. The recursive walk is the reference,
// so the test needs no expected values of its own.
TEST_F(TraversalPlanTest, ThePlannedWalkMakesTheRecursiveWalksCallsThroughEveryChange)
{
    for (const Pass& pass : kPasses)
        for (const Change& change : kChanges)
        {
            SCOPED_TRACE(std::string(pass.name) + ": " + change.name);
            Scene planned, recursive;
            BuildStarted(planned, recursive);
            for (int frame = 0; frame < 6; ++frame)
            {
                // Two frames go by first, so the change meets a plan that is already in use. Four
                // frames with the change follow, which also covers the recovery afterwards.
                if (frame == 2)
                {
                    change.apply(planned);
                    change.apply(recursive);
                }
                // Grows from 0.02 to 0.045, so a delta kept from an earlier frame would show up in
                // the log.
                const double deltaTime = 0.02 + 0.005 * frame;
                Frame(planned, pass, deltaTime);
                Frame(recursive, pass, deltaTime);
                // Stops at the first difference, since later frames would merely repeat it in
                // other forms.
                ASSERT_EQ(recursive.log, planned.log) << "frame " << frame;
                ASSERT_EQ(recursive.Times(), planned.Times()) << "frame " << frame;
                EXPECT_EQ(recursive.output->m_HashChanges, planned.output->m_HashChanges) << "frame " << frame;
                EXPECT_EQ(recursive.graph->IsMultithreaded(), planned.graph->IsMultithreaded());
                // Confirms that this side really is walked recursively; otherwise the test would
                // compare the plan with itself.
                EXPECT_TRUE(recursive.output->GetTraversalPlan().empty());
                if (frame < 2)
                {
                    // The ten nodes of the scene, p1 and p3 among them. The size is checked only
                    // before the change, because some changes add nodes or drop the plan.
                    EXPECT_EQ(10u, planned.output->GetTraversalPlan().size());
                }
            }
            Destroy(planned);
            Destroy(recursive);
            // Compared again because the destruction reports play states of its own. This is also
            // why the scenes are destroyed while their logs still exist.
            EXPECT_EQ(recursive.log, planned.log);
        }
}

// Looks at the plan itself, without running a pass, while the other tests look at its results.
TEST_F(TraversalPlanTest, APlanHoldsTheTreeInPreOrderAndIsDroppedForForeignOrSharedNodes)
{
    Scene scene;
    scene.Build(NewGraph(), true);
    const dynamic_array<PlayableOutput::PlanEntry>& plan = scene.output->GetTraversalPlan();
    std::vector<std::string> order;
    for (const PlayableOutput::PlanEntry& entry : plan)
    {
        const LoggingPlayable* logging = dynamic_cast<const LoggingPlayable*>(entry.m_Playable);
        order.push_back(logging != nullptr ? logging->m_Name : "plain");
    }
    // Each parent comes before its children and the children follow in port order, so m1's whole
    // branch precedes m2's. The two plain entries are p3 and p1.
    EXPECT_EQ((std::vector<std::string>{"root", "m1", "a", "d", "b", "plain", "m2", "c", "plain", "q"}), order);
    ASSERT_EQ(10u, plan.size());
    // The root has no parent entry. For other nodes m_Parent is an index into the plan.
    EXPECT_EQ(-1, plan[0].m_Parent);
    // m_End is the index one past the sub-tree: m1, a, d, b and p3 take 1 to 5, so a replay that
    // skips m1's branch goes on at 6, which is m2.
    EXPECT_EQ(6, plan[1].m_End);  // m1's sub-tree ends before m2
    EXPECT_EQ(1, plan[4].m_Port); // b hangs from m1's second port
    // Entry 8 is p1, whose steps can be done inline, and entry 9 below is q, which needs all its
    // virtual calls.
    EXPECT_EQ(kPlanBaseTimeAdvance | kPlanNoFrameCallbacks, plan[8].m_Steps);
    EXPECT_EQ(kPlanStepsVirtual, plan[9].m_Steps);

    LoggingPlayable* foreign = scene.Make("f");
    foreign->m_Foreign = true;
    Playable::Connect(foreign, scene.c, -1, -1);
    // One foreign node deep in the tree is enough to drop the whole plan, and taking it out again
    // brings back all ten entries.
    EXPECT_TRUE(scene.output->GetTraversalPlan().empty());
    Playable::Disconnect(scene.c, 0);
    EXPECT_EQ(10u, scene.output->GetTraversalPlan().size());

    // Ports must exist before they are used, hence the second output before the connection to m2.
    // With d reachable from both a and m2 the plan is dropped.
    scene.d->SetOutputCount(2);
    Playable::Connect(scene.d, scene.m2, 1, -1);
    EXPECT_TRUE(scene.output->GetTraversalPlan().empty());
    Destroy(scene);
}
// Plain chains the replay walks inline: p1 gains a plain leaf x, p3 a plain child y that
// holds the logging z. Changes on and around them, between frames, in either pass.
struct PlainChain
{
    Playable *x = nullptr, *y = nullptr;
    LoggingPlayable* z = nullptr;

    // The scene must have been built already, as the chain hangs from its p1 and p3. The nodes
    // belong to the scene's graph and are destroyed with it.
    void Build(Scene& s)
    {
        x = s.graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
        y = s.graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
        z = s.Make("z");
        // p1 already has q on input 0, so x becomes input 1, the port that the leaf's weight
        // change uses.
        Playable::Connect(x, s.p1, -1, -1);
        Playable::Connect(y, s.p3, -1, -1);
        // Gives the run b, p3, y, z: two plain nodes in a row between two logging ones, so z's
        // lines show what was handed down through both.
        Playable::Connect(z, y, -1, -1);
        x->SetSpeed(2.0);
        y->SetSpeed(0.75);
        s.p3->SetInputWeight(0, 0.5f);
    }
    std::string Times() const
    {
        std::string out;
        // The cast gives the list one element type, which the loop over braces needs. These three
        // nodes aren't part of Scene's own Times.
        for (Playable* p : {x, y, static_cast<Playable*>(z)})
        {
            char line[160];
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g %x %d|", p->GetTime(), p->GetPreviousTime(),
                          p->GetDelay(), p->GetFlags(), int(p->GetPlayState()));
            out += line;
        }
        return out;
    }
};

TEST_F(TraversalPlanTest, PlainChainsAndPlainLeavesAdvanceAndHandOnAsTheRecursiveWalkDoes)
{
    struct ChainChange
    {
        const char* name;
        std::function<void(Scene&, PlainChain&)> apply;
    };
    // Weights, speeds, delays and pauses are changed at the top, in the middle and at the end of
    // the plain run, since data worked out for one node is carried on to the next without a
    // callback in between.
    const ChainChange changes[] = {
        {"nothing", [](Scene&, PlainChain&) {}},
        {"weight of a plain leaf", [](Scene& s, PlainChain&) { s.p1->SetInputWeight(1, 0.25f); }},
        {"weight above a plain chain", [](Scene& s, PlainChain&) { s.p3->SetInputWeight(0, 0.125f); }},
        {"weight above the chain's top", [](Scene& s, PlainChain&) { s.b->SetInputWeight(0, 0.375f); }},
        {"weight inside the chain", [](Scene&, PlainChain& c) { c.y->SetInputWeight(0, 0.625f); }},
        {"chain top sped up", [](Scene& s, PlainChain&) { s.p3->SetSpeed(3.0); }},
        {"chain middle sped up", [](Scene&, PlainChain& c) { c.y->SetSpeed(4.0); }},
        {"chain middle delayed", [](Scene&, PlainChain& c) { c.y->SetDelay(0.03); }},
        {"chain top delayed", [](Scene& s, PlainChain&) { s.p3->SetDelay(0.01); }},
        {"chain middle paused", [](Scene&, PlainChain& c) { c.y->Pause(); }},
        {"plain leaf paused", [](Scene&, PlainChain& c) { c.x->Pause(); }},
        {"plain leaf's time set", [](Scene&, PlainChain& c) { c.x->SetTime(0.25); }},
        {"plain leaf looping",
         [](Scene&, PlainChain& c) { c.x->SetWrapMode(kDirectorWrapLoop), c.x->SetDuration(0.05); }},
        {"plain leaf held", [](Scene&, PlainChain& c) { c.x->SetWrapMode(kDirectorWrapHold), c.x->SetDuration(0.07); }},
        {"chain rewired inside a visit",
         [](Scene& s, PlainChain& c)
         {
             // b is visited before p3 and y, so z is cut off just ahead of the walk. In that same
             // frame neither walk may reach z any more.
             s.b->m_Action = [&c]
             {
                 Playable::Disconnect(c.y, 0);
                 c.y->SetInputCount(0);
             };
         }},
    };
    for (const Pass& pass : kPasses)
        for (const ChainChange& change : changes)
        {
            SCOPED_TRACE(std::string(pass.name) + ": " + change.name);
            Scene planned, recursive;
            PlainChain plannedChain, recursiveChain;
            // BuildStarted isn't used because the chain has to be in place before the start pass;
            // the loop below then does what Start does.
            planned.Build(NewGraph(), true);
            recursive.Build(NewGraph(), false);
            plannedChain.Build(planned);
            recursiveChain.Build(recursive);
            for (Scene* scene : {&planned, &recursive})
            {
                scene->graph->BumpFrameID();
                scene->graph->PrepareFrame(kPrepareGraphStart, 0.0, 0, 0, kDirectorMainThread);
            }
            // The scene's ten nodes plus x, y and z, which proves that the chain is part of the
            // plan.
            EXPECT_EQ(13u, planned.output->GetTraversalPlan().size());
            for (int frame = 0; frame < 6; ++frame)
            {
                if (frame == 2)
                {
                    change.apply(planned, plannedChain);
                    change.apply(recursive, recursiveChain);
                }
                const double deltaTime = 0.02 + 0.005 * frame;
                Frame(planned, pass, deltaTime);
                Frame(recursive, pass, deltaTime);
                ASSERT_EQ(recursive.log, planned.log) << "frame " << frame;
                ASSERT_EQ(recursive.Times(), planned.Times()) << "frame " << frame;
                // Compared apart from the scene's times, as x and y log nothing and an error in
                // their time would otherwise go unnoticed.
                ASSERT_EQ(recursiveChain.Times(), plannedChain.Times()) << "frame " << frame;
            }
            Destroy(planned);
            Destroy(recursive);
        }
}
// A logging root over plain playables and one with a time step of its own: after a
// frame in which every node but the root only advanced, the replay takes them as
// checked then (the steady replay) until something it took as checked changes.
//   root ── p1 ── p2 ── p3
//        │     └─ p4              (p4 loops)
//        ├─ v ── p5               (v advances itself, p5 holds)
//        └─ p6 ── p7
struct PlainTree
{
    // Only the root and nodes added by a change write here. As in Scene, the playables hold the
    // vector's address, so the tree mustn't be moved once built.
    std::vector<std::string> log;
    PlayableGraph* graph = nullptr;
    PlanningOutput* early = nullptr; // visited before the output of the tree, its source unset
    PlanningOutput* output = nullptr;
    LoggingPlayable* root = nullptr;
    AdvancingPlayable* v = nullptr;
    Playable *p1, *p2, *p3, *p4, *p5, *p6, *p7;

    ~PlainTree() { StopLogging(graph); }
    Playable* Plain() { return graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny); }
    void Build(PlayableGraph* g, bool plans)
    {
        graph = g;
        graph->SetTraversalPlansAllowed(plans);
        // Created before the tree's own output, so that a source set on it later is visited
        // earlier in the same pass.
        early = graph->CreateOutput<PlanningOutput>("Early");
        output = graph->CreateOutput<PlanningOutput>("Output");
        root = graph->ConstructPlayable<LoggingPlayable>(&log, "root");
        v = graph->ConstructPlayable<AdvancingPlayable>();
        p1 = Plain(), p2 = Plain(), p3 = Plain(), p4 = Plain(), p5 = Plain(), p6 = Plain(), p7 = Plain();
        output->SetSourcePlayable(root);
        // The order decides the ports: the root gets p1, v and p6 as inputs 0, 1 and 2, and p1
        // gets p2 and p4 as 0 and 1. So the weights below belong to p6 and p4.
        for (auto [child, parent] : {std::pair<Playable*, Playable*>{p1, root},
                                     {v, root},
                                     {p6, root},
                                     {p2, p1},
                                     {p4, p1},
                                     {p3, p2},
                                     {p5, v},
                                     {p7, p6}})
            Playable::Connect(child, parent, -1, -1);
        p1->SetSpeed(0.5);
        v->SetSpeed(2.0);
        p7->SetSpeed(1.25);
        root->SetInputWeight(2, 0.5f);
        p1->SetInputWeight(1, 0.25f);
        // Before speeds are applied, the deltas of the twelve frames add up to 0.3, against a loop
        // of 0.07 here and a hold at 0.2 for p5.
        p4->SetWrapMode(kDirectorWrapLoop), p4->SetDuration(0.07);
        p5->SetWrapMode(kDirectorWrapHold), p5->SetDuration(0.2);
    }
    std::string Times() const
    {
        std::string out;
        for (Playable* p : {static_cast<Playable*>(root), p1, p2, p3, p4, static_cast<Playable*>(v), p5, p6, p7})
        {
            char line[160];
            // The %a format writes the doubles in hexadecimal without rounding. The last effective
            // play state is included because a replay that skips its checks could leave it out of
            // date.
            std::snprintf(line, sizeof line, "%a %a %a %x %d %d|", p->GetTime(), p->GetPreviousTime(), p->GetDelay(),
                          p->GetFlags(), int(p->GetPlayState()), p->GetLastEffectivePlayState());
            out += line;
        }
        return out;
    }
};

// Checks that the steady replay gives up its shortcuts when something it relies on changes: play
// states, delays, speeds, the started flag, visits through another output, and changes made by v
// in mid-walk.
TEST_F(TraversalPlanTest, TheSteadyReplayAdvancesAsTheRecursiveWalkThroughEveryChangeOfWhatItTookAsChecked)
{
    struct SteadyChange
    {
        const char* name;
        // The actions set on v run during the walk, after p1's branch and before p6's, so a replay
        // already under way must notice that p6 or p7 has changed.
        std::function<void(PlainTree&)> apply;
        std::function<void(PlainTree&)> undo; // four frames later, when given
    };
    const SteadyChange changes[] = {
        {"nothing", [](PlainTree&) {}, nullptr},
        {"inner node paused, then played", [](PlainTree& t) { t.p2->Pause(); }, [](PlainTree& t) { t.p2->Play(); }},
        {"leaf paused, then played", [](PlainTree& t) { t.p7->Pause(); }, [](PlainTree& t) { t.p7->Play(); }},
        {"leaf delayed", [](PlainTree& t) { t.p3->SetDelay(0.05); }, nullptr},
        {"inner node delayed", [](PlainTree& t) { t.p6->SetDelay(0.03); }, nullptr},
        {"inner node sped up, then back", [](PlainTree& t) { t.p1->SetSpeed(3.0); },
         [](PlainTree& t) { t.p1->SetSpeed(0.5); }},
        {"leaf slowed", [](PlainTree& t) { t.p7->SetSpeed(0.25); }, nullptr},
        {"root sped up", [](PlainTree& t) { t.root->SetSpeed(1.5); }, nullptr},
        {"root paused, then played", [](PlainTree& t) { t.root->Pause(); }, [](PlainTree& t) { t.root->Play(); }},
        {"root delayed", [](PlainTree& t) { t.root->SetDelay(0.03); }, nullptr},
        {"started flag of a node cleared", [](PlainTree& t) { t.p6->SetFlag(kPlayableGraphStartDone, false); },
         nullptr},
        {"time set on a leaf", [](PlainTree& t) { t.p3->SetTime(0.25); }, nullptr},
        {"leaf looping", [](PlainTree& t) { t.p7->SetWrapMode(kDirectorWrapLoop), t.p7->SetDuration(0.05); }, nullptr},
        {"weight above an inner node", [](PlainTree& t) { t.root->SetInputWeight(2, 0.125f); }, nullptr},
        {"node reached first through another output", [](PlainTree& t) { t.early->SetSourcePlayable(t.p6); },
         [](PlainTree& t) { t.early->SetSourcePlayable(nullptr); }},
        {"deep leaf reached first through another output", [](PlainTree& t) { t.early->SetSourcePlayable(t.p3); },
         [](PlainTree& t) { t.early->SetSourcePlayable(nullptr); }},
        {"own time step pauses a later node", [](PlainTree& t) { t.v->m_Action = [&t] { t.p6->Pause(); }; }, nullptr},
        {"own time step speeds up a later leaf", [](PlainTree& t) { t.v->m_Action = [&t] { t.p7->SetSpeed(4.0); }; },
         nullptr},
        {"own time step delays a later node", [](PlainTree& t) { t.v->m_Action = [&t] { t.p6->SetDelay(0.02); }; },
         nullptr},
        {"graph stopped and started",
         [](PlainTree& t) { t.graph->PrepareFrame(kPrepareGraphStop, 0.0, 0, 0, kDirectorMainThread); },
         [](PlainTree& t) { t.graph->PrepareFrame(kPrepareGraphStart, 0.0, 0, 0, kDirectorMainThread); }},
        {"node added", [](PlainTree& t) { Playable::Connect(t.Plain(), t.p6, -1, -1); }, nullptr},
        {"node with callbacks added",
         [](PlainTree& t)
         { Playable::Connect(t.graph->ConstructPlayable<LoggingPlayable>(&t.log, "late"), t.p2, -1, -1); },
         nullptr},
    };
    for (const Pass& pass : kPasses)
        for (const SteadyChange& change : changes)
        {
            SCOPED_TRACE(std::string(pass.name) + ": " + change.name);
            PlainTree planned, recursive;
            BuildStarted(planned, recursive);
            // Four frames to settle, four with the change and four after the undo, so going back
            // to the former state is compared as well.
            for (int frame = 0; frame < 12; ++frame)
            {
                for (PlainTree* tree : {&planned, &recursive})
                {
                    if (frame == 4)
                        change.apply(*tree);
                    // An empty std::function tests false, so a change without an undo simply stays
                    // in force.
                    if (frame == 8 && change.undo)
                        change.undo(*tree);
                    tree->graph->BumpFrameID();
                    // The delta goes round 0.02, 0.025 and 0.03, so an advance can't be carried
                    // over from the frame before without being seen.
                    tree->graph->PrepareFrame(pass.type, 0.02 + 0.005 * (frame % 3), 0, 0, pass.context);
                    tree->graph->FireConnectionHashChanged();
                }
                ASSERT_EQ(recursive.log, planned.log) << "frame " << frame;
                ASSERT_EQ(recursive.Times(), planned.Times()) << "frame " << frame;
                EXPECT_EQ(recursive.output->m_HashChanges, planned.output->m_HashChanges) << "frame " << frame;
                // The graph without plans must never enter the steady replay, or there would be no
                // independent reference.
                EXPECT_FALSE(recursive.output->HasSteadyReplay());
                // Each frame before the change leaves the nodes checked for the next.
                if (frame < 4)
                {
                    // Expected from the first frame on, because the start pass has already run and
                    // the first frame leaves the plain nodes with nothing but their time to
                    // advance.
                    EXPECT_TRUE(planned.output->HasSteadyReplay()) << "frame " << frame;
                }
            }
            Destroy(planned.graph);
            Destroy(recursive.graph);
            EXPECT_EQ(recursive.log, planned.log);
        }
}

// A script playable whose class the output would take for a plain one: the plan must
// still make its script callbacks, as the recursive walk does.
class TraversalPlanScriptTest : public TraversalPlanTest
{
protected:
    // The base fixture doesn't start the scripting runtime, and without it the Recorder class
    // couldn't be looked up.
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartScriptingOnce()); }
};

TEST_F(TraversalPlanScriptTest, AScriptPlayableIsNeverReplayedWithoutItsCallbacks)
{
    const ScriptingClassPtr recorder =
        scripting_class_from_fullname("DirectorTestScripts.dll", "DirectorTests", "Recorder");
    // With a null class the playable below would be an ordinary native one and the test would say
    // nothing about scripts.
    ASSERT_NE(nullptr, recorder);
    // Slot 0 takes the run with plans and slot 1 the recursive one.
    std::vector<std::string> calls[2];
    for (const bool plans : {true, false})
    {
        std::vector<std::string>& recorded = DirectorTests::Calls();
        // The log is shared by the whole program and still holds what the previous round's
        // destruction reported.
        recorded.clear();
        Scene scene;
        scene.Build(NewGraph(), plans);
        Playable* script = scene.graph->ConstructPlayable<Playable>(recorder, kDirectorPlayerAny);
        // Becomes m2's third input, after c and p1, so it is last in pre-order: entry 10 of 11.
        ASSERT_TRUE(Playable::Connect(script, scene.m2, -1, -1));
        if (plans)
        {
            const dynamic_array<PlayableOutput::PlanEntry>& plan = scene.output->GetTraversalPlan();
            ASSERT_EQ(11u, plan.size());
            EXPECT_EQ(script, plan[10].m_Playable);
            // PlanningOutput offered the steps of a plain node, including the one that says there
            // are no frame callbacks. The plan must have dropped that one for a node with a script
            // class and kept the base time step.
            EXPECT_EQ(uint32_t(kPlanBaseTimeAdvance), plan[10].m_Steps);
        }
        scene.graph->BumpFrameID();
        scene.graph->PrepareFrame(kPrepareGraphStart, 0.0, 0, 0, kDirectorMainThread);
        // Both passes run in turn for each of the three deltas, so six frames are prepared in one
        // graph.
        for (int frame = 0; frame < 3; ++frame)
            for (const Pass& pass : kPasses)
                Frame(scene, pass, 0.02 + 0.005 * frame);
        // Copied before Destroy, so the callbacks of the destruction stay out of the comparison.
        calls[plans ? 0 : 1] = recorded;
        // The script playable isn't in Scene's Times, so its end time is added to the log and
        // compared along with it.
        scene.log.push_back(std::to_string(script->GetTime()));
        calls[plans ? 0 : 1].insert(calls[plans ? 0 : 1].end(), scene.log.begin(), scene.log.end());
        Destroy(scene);
    }
    EXPECT_EQ(calls[1], calls[0]);
    // Two runs without script callbacks would be equal too, so this makes sure that the reference
    // run made them. The first delta of 0.02 is logged as 20.
    EXPECT_NE(calls[1].end(), std::find(calls[1].begin(), calls[1].end(), "PrepareFrame 20"));
}
} // namespace traversal_plan_tests

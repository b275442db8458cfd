// Script playables on the managed runtime: the method cache and the callbacks
// of the prepare passes, script fields bound by path, and the native halves of
// the playable handles' internal calls.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PropertyAccessor.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Playables/PlayableClasses.h"
#include "corvid/Class.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstring>
#include <string>

namespace DirectorTests
{
using OrreryEngine::Playables::FrameData;
using OrreryEngine::Playables::PlayableBehaviour;
using OrreryEngine::Playables::PlayableHandle;

// One log shared by the test script callbacks, in call order. As a function-local static it is
// built on first use, so no other static initialiser can reach it too early. It lives as long as
// the process, so a test must clear it before it compares.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

class Recorder : public PlayableBehaviour
{
public:
    void OnGraphStart(PlayableHandle) { Calls().push_back("OnGraphStart"); }
    void OnGraphStop(PlayableHandle) { Calls().push_back("OnGraphStop"); }
    void OnBehaviourPlay(PlayableHandle, FrameData) { Calls().push_back("OnBehaviourPlay"); }
    void OnBehaviourPause(PlayableHandle, FrameData) { Calls().push_back("OnBehaviourPause"); }
    void PrepareFrame(PlayableHandle, FrameData data)
    {
        // The delta is logged in whole milliseconds; adding 0.5 before the cut to int rounds to
        // the nearest, so 0.25 s becomes "PrepareFrame 250" and floating-point noise can't change
        // the text.
        Calls().push_back("PrepareFrame " + std::to_string(int(data.m_DeltaTime * 1000 + 0.5)));
    }
    void OnPlayableDestroy(PlayableHandle) { Calls().push_back("OnPlayableDestroy"); }
};

// Has a single callback, so its cached method record holds one method and nulls for the rest.
class StartOnly : public PlayableBehaviour
{
public:
    void OnGraphStart(PlayableHandle) { Calls().push_back("StartOnly.OnGraphStart"); }
};

// Declares no callback, which is the case where the method cache hands out the index -1 instead of
// a record.
class Silent : public PlayableBehaviour
{
};

// Raises a managed exception from its start callback and logs the next one, so a test can tell
// whether the pass went on after the throw.
class Thrower : public PlayableBehaviour
{
public:
    void OnGraphStart(PlayableHandle) { corvid::RaiseException("System", "InvalidOperationException", "%s", "boom"); }
    void OnBehaviourPlay(PlayableHandle, FrameData) { Calls().push_back("Thrower.OnBehaviourPlay"); }
};

// Held by value inside Fields, so a path through it stays within the one object. m_B is the second
// member, which makes its offset inside Inner differ from zero.
struct Inner
{
    float m_A = 0.0f;
    float m_B = 0.0f;
};

// A managed object that Fields refers to by pointer, so its m_Value lies outside the Fields
// instance.
class Target : public corvid::Object
{
public:
    float m_Value = 0.0f;
};

// One field for each binding case: float, double and bool can be bound, int can't, m_Inner is
// stepped through and m_Ref must not be.
class Fields : public PlayableBehaviour
{
public:
    float m_Float = 0.0f;
    double m_Double = 0.0;
    bool m_Bool = false;
    int32_t m_Int = 0;
    Inner m_Inner;
    Target* m_Ref = nullptr;
};

// Adds no field, so a field path bound on it can be found only by going up to Fields.
class DerivedFields : public Fields
{
};

// An asset that builds a playable but keeps the default duration.
class SpawnAsset : public OrreryEngine::Playables::PlayableAsset
{
public:
    OrreryEngine::Playables::Playable CreatePlayable(OrreryEngine::Playables::PlayableGraph,
                                                     OrreryEngine::GameObject*) override
    {
        Calls().push_back("CreatePlayable");
        // The version 7 marks a playable built by this method; the null playable expected by the
        // asset test carries 10, so the two can't be mistaken for each other.
        return {PlayableHandle::Make(this, 7)};
    }
};

// Describes the test classes to the runtime. The strings given here are the names TestClass looks
// up and the field paths the property tests bind, so a renamed class or field must be changed in
// both places.
void PopulateDirectorTestScripts(corvid::Image* image)
{
    const char* ns = "DirectorTests";
    using OrreryEngine::Playables::PlayableBehaviour;
    CORVID_CLASS(image, Recorder, ns, "Recorder")
        .Parent<PlayableBehaviour>()
        .Method<&Recorder::OnGraphStart>("OnGraphStart")
        .Method<&Recorder::OnGraphStop>("OnGraphStop")
        .Method<&Recorder::OnBehaviourPlay>("OnBehaviourPlay")
        .Method<&Recorder::OnBehaviourPause>("OnBehaviourPause")
        .Method<&Recorder::PrepareFrame>("PrepareFrame")
        .Method<&Recorder::OnPlayableDestroy>("OnPlayableDestroy")
        .Register();
    CORVID_CLASS(image, StartOnly, ns, "StartOnly")
        .Parent<PlayableBehaviour>()
        .Method<&StartOnly::OnGraphStart>("OnGraphStart")
        .Register();
    CORVID_CLASS(image, Silent, ns, "Silent").Parent<PlayableBehaviour>().Register();
    CORVID_CLASS(image, Thrower, ns, "Thrower")
        .Parent<PlayableBehaviour>()
        .Method<&Thrower::OnGraphStart>("OnGraphStart")
        .Method<&Thrower::OnBehaviourPlay>("OnBehaviourPlay")
        .Register();
    CORVID_CLASS(image, Inner, ns, "Inner").Field("m_A", &Inner::m_A).Field("m_B", &Inner::m_B).Register();
    CORVID_CLASS(image, Target, ns, "Target").Field("m_Value", &Target::m_Value).Register();
    CORVID_CLASS(image, Fields, ns, "Fields")
        .Parent<PlayableBehaviour>()
        .Field("m_Float", &Fields::m_Float)
        .Field("m_Double", &Fields::m_Double)
        .Field("m_Bool", &Fields::m_Bool)
        .Field("m_Int", &Fields::m_Int)
        .Field("m_Inner", &Fields::m_Inner)
        .Field("m_Ref", &Fields::m_Ref)
        .Register();
    // Registered with its parent and no fields of its own, so the binding test has to reach the
    // fields through the class hierarchy.
    CORVID_CLASS(image, DerivedFields, ns, "DerivedFields").Parent<Fields>().Register();
    CORVID_CLASS(image, SpawnAsset, ns, "SpawnAsset")
        .Parent<OrreryEngine::Playables::PlayableAsset>()
        .Method<&SpawnAsset::CreatePlayable>("CreatePlayable", corvid::kMethodVirtual)
        .Register();
}
// The flag exists to run the call during static initialisation, which puts the populate function
// in place before a test suite's set-up starts scripting.
const bool s_Registered =
    director_test::AddTestScriptAssembly("DirectorTestScripts.dll", &DirectorTests::PopulateDirectorTestScripts);
} // namespace DirectorTests

namespace script_playable_tests
{
using director_test::DirectorFixture;
using director_test::RecordingPlayable;
using director_test::TestOutput;
using OrreryEngine::Playables::PlayableHandle;

class ScriptPlayableTest : public DirectorFixture
{
protected:
    // Runs once for the suite, and the suites derived from this one reuse it. Several suites in
    // the program ask for scripting, hence the helper that starts it once.
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartScriptingOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The log outlives the tests, so entries of the previous test would otherwise end up in
        // this one's comparisons. Clearing after the base set-up also drops whatever that logged.
        DirectorTests::Calls().clear();
    }
    // The assembly and namespace must match those given at registration, as the class is found by
    // its full name.
    static ScriptingClassPtr TestClass(const char* name)
    {
        return scripting_class_from_fullname("DirectorTestScripts.dll", "DirectorTests", name);
    }
    // A script playable of the class under the root of a new graph.
    Playable* ScriptPlayableUnderRoot(const char* className, PlayableGraph*& graph)
    {
        Playable* root;
        TestOutput* output;
        graph = NewGraphWithOutput(root, output);
        // The class passed here is what makes a plain native Playable a script playable; a native
        // one gets null in its place.
        Playable* script = graph->ConstructPlayable<Playable>(TestClass(className), kDirectorPlayerAny);
        // Output port 0 of the script goes to an input of the root that Connect picks itself,
        // asked for by -1. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(Playable::Connect(script, root, 0, -1));
        return script;
    }
};

TEST_F(ScriptPlayableTest, ClassesShareOneCachedRecord)
{
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* graph = NewGraph();
    Playable* first = graph->ConstructPlayable<Playable>(TestClass("Recorder"), kDirectorPlayerAny);
    Playable* second = graph->ConstructPlayable<Playable>(TestClass("Recorder"), kDirectorPlayerAny);
    // An index of at least 1 means a record was found; a class without callbacks would give -1.
    EXPECT_GE(first->GetScriptMethodIndex(), 1);
    EXPECT_EQ(first->GetScriptMethodIndex(), second->GetScriptMethodIndex());
    // The low two bits of a method index carry the cache generation and the rest the record's
    // slot, so index = 4 * slot + generation.
    EXPECT_EQ(director.GetCacheGeneration(), first->GetScriptMethodIndex() & 3);
    EXPECT_FALSE(first->IsMultithreadable());
    // Constructing the script playables has already taken the graph off multithreading, before a
    // pass runs.
    EXPECT_FALSE(graph->IsMultithreaded());

    const PlayableMethods& startOnly =
        director.GetScriptMethods(director.CacheScriptingMethodsForClass(TestClass("StartOnly")));
    EXPECT_NE(nullptr, startOnly.m_OnGraphStart);
    EXPECT_EQ(nullptr, startOnly.m_PrepareFrame);
    EXPECT_EQ(nullptr, startOnly.m_OnGraphStop);
    // A class without callbacks gets no record, and looking up -1 below still returns a record,
    // one whose methods are null, so callers need no check of their own.
    EXPECT_EQ(-1, director.CacheScriptingMethodsForClass(TestClass("Silent")));
    EXPECT_EQ(nullptr, director.GetScriptMethods(-1).m_OnGraphStart);
    // Slot 999 with the current generation: the generation matches, so it is the slot's range that
    // is tested here. With generation 1 the index is 3997, well inside int16_t.
    EXPECT_EQ(nullptr, director.GetScriptMethods(int16_t(4 * 999 + director.GetCacheGeneration())).m_OnGraphStart);
}

// Follows one script playable through play, two frames, stop, replay and destruction, and compares
// the whole log so that missing, doubled and reordered callbacks all show.
TEST_F(ScriptPlayableTest, CallbacksFollowThePasses)
{
    PlayableGraph* graph;
    Playable* script = ScriptPlayableUnderRoot("Recorder", graph);
    // Game time puts the graph in the update stage, the one this test runs by hand.
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    DirectorManager& director = GetDirectorManager();
    graph->Play();
    // Play and Stop only take effect for the callbacks once the manager processes the play state
    // changes, so each is followed by this call.
    director.ProcessPlayStateChanges();
    // A graph with a script playable must not be queued among the stage's jobs. It would have been
    // added last, so looking at the back of the list is enough.
    EXPECT_TRUE(director.GetJobList(kDirectorStageUpdate).empty() ||
                director.GetJobList(kDirectorStageUpdate).back().m_Graph != graph);
    director.GetFrameTime().m_DeltaTime = 0.25f;
    director.RunStage(kDirectorStageUpdate);
    director.RunStage(kDirectorStageUpdate); // the same frame: prepared once
    // Opens a new frame; without it the next run would be skipped like the repeated one above. The
    // delta is set again afterwards so that it is 0.25 whatever the sampling leaves there.
    director.OnSampleTime();
    director.GetFrameTime().m_DeltaTime = 0.25f;
    director.RunStage(kDirectorStageUpdate);
    graph->Stop();
    director.ProcessPlayStateChanges();
    graph->Play();
    director.ProcessPlayStateChanges();
    // Three stage runs give two PrepareFrame entries, as the repeated run falls in the same frame.
    // On the way down the pause comes before the stop.
    EXPECT_EQ((std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay", "PrepareFrame 250", "PrepareFrame 250",
                                        "OnBehaviourPause", "OnGraphStop", "OnGraphStart", "OnBehaviourPlay"}),
              DirectorTests::Calls());

    DirectorTests::Calls().clear();
    graph->SchedulePlayableDestruction(script->Handle());
    graph->DestroyPendingPlayables();
    // A started playable gets its stop before its destroy. No OnBehaviourPause is expected,
    // although the graph was playing.
    EXPECT_EQ((std::vector<std::string>{"OnGraphStop", "OnPlayableDestroy"}), DirectorTests::Calls());
}

TEST_F(ScriptPlayableTest, GraphStartIsReportedOnceForEvaluatePassesAndStopNeverWithoutStart)
{
    PlayableGraph* graph;
    Playable* script = ScriptPlayableUnderRoot("Recorder", graph);
    // Evaluate is called without Play, so it is the pass itself that has to report the start, and
    // the second pass must see that this was done.
    graph->Evaluate(0.0);
    graph->Evaluate(0.0);
    EXPECT_EQ(1, std::count(DirectorTests::Calls().begin(), DirectorTests::Calls().end(), "OnGraphStart"));

    DirectorTests::Calls().clear();
    // Left unconnected and never walked, so it hasn't been started and its destruction must not
    // report a stop.
    Playable* fresh = graph->ConstructPlayable<Playable>(TestClass("Recorder"), kDirectorPlayerAny);
    graph->SchedulePlayableDestruction(fresh->Handle());
    graph->DestroyPendingPlayables();
    EXPECT_EQ((std::vector<std::string>{"OnPlayableDestroy"}), DirectorTests::Calls());
    (void)script;
}

TEST_F(ScriptPlayableTest, AThrowingCallbackIsLoggedAndThePassGoesOn)
{
    PlayableGraph* graph;
    ScriptPlayableUnderRoot("Thrower", graph);
    // Made before the pass, so the message logged for the exception is caught.
    LogCapture log;
    graph->Evaluate(0.1);
    EXPECT_TRUE(log.Contains("boom"));
    // The same playable still gets its play callback after its start callback threw, so one
    // failure doesn't end the pass.
    EXPECT_EQ((std::vector<std::string>{"Thrower.OnBehaviourPlay"}), DirectorTests::Calls());
}

TEST_F(ScriptPlayableTest, AClearedCacheSilencesOldPlayables)
{
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* graph;
    Playable* old = ScriptPlayableUnderRoot("StartOnly", graph);
    // Kept from before the clear so the generation bits can be compared afterwards.
    const int16_t oldIndex = old->GetScriptMethodIndex();
    director.ClearScriptMethodCache();
    Playable* fresh = graph->ConstructPlayable<Playable>(TestClass("StartOnly"), kDirectorPlayerAny);
    // Clearing moves the generation on, which shows in the low two bits of a newly cached index
    // even if the slot is the same.
    EXPECT_NE(oldIndex & 3, fresh->GetScriptMethodIndex() & 3);
    // The old index still carries the former generation, so it resolves to a record without
    // methods and the call does nothing, rather than reaching a method of whatever now sits in
    // that slot.
    old->CallOnGraphStart();
    EXPECT_TRUE(DirectorTests::Calls().empty());
    fresh->CallOnGraphStart();
    EXPECT_EQ((std::vector<std::string>{"StartOnly.OnGraphStart"}), DirectorTests::Calls());
}

TEST_F(ScriptPlayableTest, AMultithreadedGraphMovesToTheMainThreadForItsScriptPlayable)
{
    // Through the player loop's steps: the script playable joins a running
    // multithreaded graph, whose next job stops before it and queues the move.
    DirectorManager& director = GetDirectorManager();
    director.GetFrameTime().m_DeltaTime = 0.0f; // no time manager: the delta stays as set
    Playable* root;
    TestOutput* output;
    PlayableGraph* graph = NewGraphWithOutput(root, output);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->Play();
    // The first update runs with native playables alone, so the graph goes to the job list, which
    // the next line confirms.
    gPlayerLoopCallbacks.Update.DirectorUpdate();
    ASSERT_FALSE(director.GetJobList(kDirectorStageUpdate).empty());
    // Built by hand, because ConstructPlayable would take the graph off multithreading at once and
    // the walk would have nothing to discover.
    Playable* script =
        new (ORRERY_MALLOC(kMemDirector, sizeof(Playable))) Playable(TestClass("Recorder"), kDirectorPlayerAny);
    graph->InitPlayable(script); // without DisableMultithread: the walk finds it
    ASSERT_TRUE(Playable::Connect(script, root, 0, -1));
    gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime();
    gPlayerLoopCallbacks.Update.DirectorUpdate();
    // In this frame the job stops ahead of the script playable, so no script callback runs; the
    // move takes effect in the next frame.
    EXPECT_TRUE(DirectorTests::Calls().empty());
    gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime();
    gPlayerLoopCallbacks.Update.DirectorUpdate();
    EXPECT_FALSE(graph->IsMultithreaded());
    // OnGraphStart is missing on purpose: the playable joined after the graph had started. The
    // zero delta gives "PrepareFrame 0".
    EXPECT_EQ((std::vector<std::string>{"OnBehaviourPlay", "PrepareFrame 0"}), DirectorTests::Calls());

    // A graph made with its script playable starts on the main thread and
    // reports the start and the play once over several frames.
    director.ScheduleGraphDestroy(graph->Handle());
    // The manager now destroys the graph, so the fixture must let go of it.
    Forget(graph);
    director.ProcessPlayStateChanges();
    // Cleared after the destruction has run, since that can log callbacks of the first script
    // playable.
    DirectorTests::Calls().clear();
    PlayableGraph* scripted;
    ScriptPlayableUnderRoot("Recorder", scripted);
    scripted->SetTimeUpdateMode(kDirectorUpdateGameTime);
    scripted->Play();
    for (int frame = 0; frame < 3; ++frame)
    {
        gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime();
        gPlayerLoopCallbacks.Update.DirectorUpdate();
    }
    const auto& mainList = director.GetMainThreadList(kDirectorStageUpdate);
    EXPECT_TRUE(std::any_of(mainList.begin(), mainList.end(),
                            [&](const PrepareFrameJob& job) { return job.m_Graph == scripted; }));
    const auto count = [](const char* name)
    { return std::count(DirectorTests::Calls().begin(), DirectorTests::Calls().end(), name); };
    EXPECT_EQ(1, count("OnGraphStart"));
    EXPECT_EQ(1, count("OnBehaviourPlay"));
    // Sampling the time opens a new frame on each round, so three rounds prepare three times while
    // start and play stay at one.
    EXPECT_EQ(3, count("PrepareFrame 0"));
}

class PropertyAccessTest : public ScriptPlayableTest
{
protected:
    DirectorTests::Fields* NewFields(const char* className = "Fields")
    {
        // The managed instance is read directly as the C++ class. DerivedFields adds no members,
        // so a Fields pointer suits both class names.
        return reinterpret_cast<DirectorTests::Fields*>(scripting_object_new(TestClass(className)));
    }
};

TEST_F(PropertyAccessTest, BindsAndWritesFloatDoubleAndBooleanFields)
{
    DirectorTests::Fields* fields = NewFields();
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(fields);
    PropertyAccessor accessor;
    ASSERT_TRUE(PropertyAccessor::CanBindFloatValue("m_Float", object, accessor));
    EXPECT_EQ(PropertyAccessor::kTypeSingle, accessor.m_Type);
    PropertyScript(accessor).SetValue(object, 2.5f);
    EXPECT_FLOAT_EQ(2.5f, fields->m_Float);

    ASSERT_TRUE(PropertyAccessor::CanBindFloatValue("m_Double", object, accessor));
    PropertyScript(accessor).SetValue(object, 0.1f);
    // Compares exactly with the widened float: 0.1f as a double is slightly more than 0.1, and
    // that is the value which must arrive.
    EXPECT_EQ(double(0.1f), fields->m_Double);

    ASSERT_TRUE(PropertyAccessor::CanBindFloatValue("m_Bool", object, accessor));
    const PropertyScript flag(accessor);
    const struct
    {
        float value;
        bool expected;
    } cases[] = {{0.5f, true}, {-0.5f, true}, {0.0005f, false}, {0.0f, false}};
    for (const auto& c : cases)
    {
        flag.SetValue(object, c.value);
        EXPECT_EQ(c.expected, fields->m_Bool) << c.value;
    }
    // Integer fields are refused. The last case above left m_Bool false, so the write that follows
    // shows that the earlier binding still works after a refusal.
    EXPECT_FALSE(PropertyAccessor::CanBindFloatValue("m_Int", object, accessor));
    flag.SetValue(object, 1.0f);
    EXPECT_TRUE(fields->m_Bool);
}

TEST_F(PropertyAccessTest, PathsThroughValueFieldsBindAndReferenceFieldsDoNot)
{
    DirectorTests::Fields* fields = NewFields("DerivedFields"); // found in the parent class
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(fields);
    PropertyAccessor accessor;
    // The offset of m_B within Inner is added to that of m_Inner within the object. With a wrong
    // sum the value would land elsewhere, which is why m_A is checked to be still zero.
    ASSERT_TRUE(PropertyAccessor::CanBindFloatValue("m_Inner.m_B", object, accessor));
    PropertyScript(accessor).SetValue(object, 4.0f);
    EXPECT_FLOAT_EQ(4.0f, fields->m_Inner.m_B);
    EXPECT_FLOAT_EQ(0.0f, fields->m_Inner.m_A);

    // Through a reference field the offsets would leave the object: refused.
    PropertyAccessor refused;
    // A marker value, to show that a refused bind leaves the caller's accessor as it was.
    refused.m_Offset = 123;
    EXPECT_FALSE(PropertyAccessor::CanBindFloatValue("m_Ref.m_Value", object, refused));
    EXPECT_EQ(123, refused.m_Offset);
    // A name that doesn't exist is refused both at the start of a path and behind a valid first
    // part.
    EXPECT_FALSE(PropertyAccessor::CanBindFloatValue("m_Missing", object, refused));
    EXPECT_FALSE(PropertyAccessor::CanBindFloatValue("m_Inner.m_C", object, refused));
    EXPECT_FALSE(PropertyAccessor::CanBindFloatValue("", object, refused));
}

TEST_F(ScriptPlayableTest, HandleInternalCallsAnswerValidityAndType)
{
    PlayableGraph* graph;
    Playable* script = ScriptPlayableUnderRoot("Recorder", graph);
    // Builds the managed handle from the native node and version, the pair by which a handle is
    // later recognised as stale.
    PlayableHandle handle = PlayableHandle::Make(script->Handle().m_Node, int32_t(script->Handle().m_Version));
    EXPECT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle.IsPlayableOfType<DirectorTests::Recorder>());
    EXPECT_FALSE(handle.IsPlayableOfType<DirectorTests::StartOnly>());
    Playable* native = graph->ConstructPlayable<RecordingPlayable>();
    PlayableHandle nativeHandle = PlayableHandle::Make(native->Handle().m_Node, int32_t(native->Handle().m_Version));
    // A native playable has no script class, so it answers to the general Playable type.
    EXPECT_TRUE(nativeHandle.IsPlayableOfType<OrreryEngine::Playables::Playable>());

    graph->SchedulePlayableDestruction(script->Handle());
    graph->DestroyPendingPlayables();
    // The handle itself hasn't changed; it is the check against the native side that now fails.
    EXPECT_FALSE(handle.IsValid());
    // Gives the exception as "Class: message", so one search covers both its type and its text. If
    // nothing is raised the result is empty and the search fails the test.
    const auto raised = [](PlayableHandle h)
    {
        try
        {
            h.GetPlayableType();
        }
        catch (const corvid::ManagedException& exception)
        {
            const corvid::Exception* raised = exception.Get();
            return std::string(raised->klass->name) + ": " + corvid::ToUTF8(raised->message).c_str();
        }
        return std::string();
    };
    // A handle to a destroyed playable, the null handle and a default-constructed handle are told
    // apart by three different exceptions.
    EXPECT_NE(
        std::string::npos,
        raised(handle).find(
            "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted."));
    EXPECT_NE(
        std::string::npos,
        raised(PlayableHandle::get_Null()).find("ArgumentNullException: The playable passed as an argument is null."));
    EXPECT_NE(
        std::string::npos,
        raised(PlayableHandle()).find("ArgumentException: The playable passed as an argument is invalid. To create"));
}
TEST_F(ScriptPlayableTest, AnAssetWithoutItsEngineObjectBuildsTheNullPlayable)
{
    using OrreryEngine::Playables::PlayableAsset;
    // Creates just the managed object, with no engine object behind it, which is the state of an
    // asset that has been destroyed.
    auto* asset = reinterpret_cast<DirectorTests::SpawnAsset*>(scripting_object_new(TestClass("SpawnAsset")));
    ASSERT_NE(nullptr, asset);
    double duration = 0.0;
    PlayableAsset::Internal_GetPlayableAssetDuration(asset, corvid::IntPtr{&duration});
    EXPECT_TRUE(std::isinf(duration) && duration > 0.0);
    unsigned char result[16];
    // Filled with a pattern so that an unwritten result shows: the pointer would not be null and
    // the version would read 0xABABABAB.
    std::memset(result, 0xAB, sizeof(result));
    PlayableAsset::Internal_CreatePlayable(asset, OrreryEngine::Playables::PlayableGraph(), nullptr,
                                           corvid::IntPtr{result});
    // Starts non-null, so the null checked below can only come from the copied result.
    void* pointer = result;
    uint32_t version = 0;
    std::memcpy(&pointer, result, sizeof(pointer));
    // The version follows an 8-byte pointer, hence the offset of 8 in a 16-byte buffer.
    std::memcpy(&version, result + 8, sizeof(version));
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(10u, version);
    EXPECT_TRUE(DirectorTests::Calls().empty()); // a destroyed asset builds nothing
}
} // namespace script_playable_tests

// The core script classes through their internal calls and the engine's
// bindings: the clock through frames, the waits of coroutines on a fake clock,
// device and application answers, the log bindings and the small classes.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Core/Tests/CoreTestScripts.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace core_classes_tests
{
using OrreryEngine::AsyncOperation;
using OrreryEngine::FreeFunctionAttribute;
using OrreryEngine::NativeHeaderAttribute;
using OrreryEngine::NativeMethodAttribute;
using OrreryEngine::NativeNameAttribute;
using OrreryEngine::NativeTypeAttribute;
using OrreryEngine::NewWaitForSeconds;
using OrreryEngine::NewWaitForSecondsRealtime;
using OrreryEngine::OrreryString;
using OrreryEngine::SystemInfo;
using OrreryEngine::TerrainData;
using OrreryEngine::ThreadSafeAttribute;
using OrreryEngine::Time;
using OrreryEngine::TrackedReference;
using OrreryEngine::TypeInferenceRuleAttribute;
using OrreryEngine::WaitForSecondsRealtime;

// "Namespace.Class: message" of the managed exception the call raised, or "".
template <class F> std::string RaisedBy(F&& call)
{
    return script_test_support::RaisedByQualified(call);
}

// Plain copies of the fields the tests compare, so an entry stays readable after the log call that
// produced it has returned.
struct LoggedEntry
{
    std::string message;
    int mode;
    int instanceID;
};
// One list for the whole process, because CaptureLog is a plain function and has no fixture to
// write to. SetUp empties it, and tests clear it again before a step whose own messages they
// count.
std::vector<LoggedEntry>& Logged()
{
    static std::vector<LoggedEntry> s_Logged;
    return s_Logged;
}
// A null message is stored as empty text, since building a std::string from null is undefined. The
// log type is dropped, so tests tell entries apart by mode.
void CaptureLog(const DebugStringToFileData& data, LogType, bool)
{
    Logged().push_back({data.message ? data.message : "", data.mode, data.instanceID});
}

// Looks up a binding by its full script name and casts it to the signature given. The compiler
// cannot check that cast, so the template argument must match the native function exactly. The
// result is not tested for null here, which means the name has to be registered first;
// SetUpTestSuite does that.
template <class Function> Function Bound(const char* name)
{
    return reinterpret_cast<Function>(const_cast<void*>(corvid_resolve_internal_call(name)));
}

class CoreClassesTest : public ScriptingFixture
{
protected:
    // This static hides the one in the base fixture, and gtest calls only the most derived
    // version, so the base set-up has to be called by hand. The test scripts are registered last;
    // if that fails, the assertion reports it for the whole suite.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterCoreBindings();
        ASSERT_TRUE(RegisterCoreTestScripts());
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // Both lists are process-wide statics, so whatever an earlier test recorded would
        // otherwise still be in them.
        core_test_scripts::Events().clear();
        Logged().clear();
        GlobalCallbacks::Get().logMessage.Register(&CaptureLog);
        // The fake clock is in place before the time manager is created and reset, so the manager
        // starts from the fake time and not from the real one.
        m_Clock.reset(new player_test_support::FakeTimeSource());
        m_Time = Object::Produce<TimeManager>();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        // The base fixture goes first, while the time manager and the fake clock still exist for
        // anything that runs during its clean-up.
        ScriptingFixture::TearDown();
        // Coroutine handles scripts kept own their native records until the
        // collector finalises them.
        for (int pass = 0; pass < 2; ++pass)
        {
            // Finalisers run right after each collection, and the second pass can pick up objects
            // that became unreachable only once the first pass had finalised their owners.
            corvid_gc_collect(0);
            corvid::heap::RunFinalizers();
        }
        // The context entry is cleared before the manager is destroyed, so no lookup can return a
        // dangling pointer.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        m_Clock.reset();
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureLog);
    }

    // One frame at the given real time: the clock, the start and frame passes,
    // then the end of the frame.
    void Frame(double now)
    {
        // The clock moves before Update, which samples it. The time given is absolute, not a step:
        // Frame(2.0 / 30.0) after Frame(1.0 / 30.0) is a frame of one thirtieth of a second.
        m_Clock->Set(now);
        m_Time->Update();
        // The three passes run separately and in this order, so a coroutine resumed in the frame
        // pass can still have its end-of-frame wait served within the same Frame call.
        RunDelayed(DelayedCallManager::kDelayedStartupFrame);
        RunDelayed(DelayedCallManager::kDelayedFrameStep);
        RunDelayed(DelayedCallManager::kDelayedFrameEnd);
    }

    // Adds one of the registered test scripts to an object. The class is set before the component
    // is added and awoken, because awakening needs to know which script to run. The name must be a
    // class of the test assembly.
    MonoBehaviour* AddCoreScript(GameObject& gameObject, const char* name)
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        CorvidImage* image =
            corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), core_test_scripts::kAssembly));
        behaviour->SetClass(
            reinterpret_cast<ScriptingClassPtr>(corvid_class_from_name(image, core_test_scripts::kNameSpace, name)));
        gameObject.AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }

    // Searches for a substring, so text added around the message does not matter; an entry from
    // any earlier step since the last clear also counts.
    bool WasLogged(const std::string& text) const
    {
        for (const LoggedEntry& entry : Logged())
            if (entry.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<player_test_support::FakeTimeSource> m_Clock;
    // A raw pointer that the fixture owns: SetUp produces the manager and TearDown destroys it
    // with DestroySingleObject.
    TimeManager* m_Time = nullptr;
};

TEST_F(CoreClassesTest, TimeReadsTheActiveClockThroughFrames)
{
    for (int frame = 1; frame <= 5; ++frame)
    {
        Frame(frame / 30.0);
        // Exact comparison is intended in this loop: the script property should hand back the
        // manager's own value, with no arithmetic in between that could round.
        EXPECT_EQ(m_Time->GetCurTime(), Time::get_time());
        EXPECT_EQ(m_Time->GetDeltaTime(), Time::get_deltaTime());
        EXPECT_EQ(m_Time->GetUnscaledTime(), Time::get_unscaledTime());
        EXPECT_EQ(m_Time->GetUnscaledDeltaTime(), Time::get_unscaledDeltaTime());
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), Time::get_fixedDeltaTime());
        EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), Time::get_timeSinceLevelLoad());
        EXPECT_EQ(m_Time->GetFrameCount(), Time::get_frameCount());
        // The native value is narrowed to float first, so both sides carry the same rounding.
        EXPECT_EQ(float(m_Time->GetRealtime()), Time::get_realtimeSinceStartup());
    }
    EXPECT_NEAR(5.0 / 30.0, Time::get_realtimeSinceStartup(), 1e-5);

    // The scale: 0 and 100 are accepted; outside values are refused with the
    // message and the old scale stays.
    struct ScaleCase
    {
        float value;
        float expected;
        bool refused;
    };
    // The order matters, because a refused value is expected to leave the scale of the case before
    // it: 100.5 leaves 100, then -0.1 and NaN both leave 0. The last case leaves 0.5, which the
    // half-speed check below relies on.
    const ScaleCase cases[] = {{100.0f, 100.0f, false}, {100.5f, 100.0f, true}, {0.0f, 0.0f, false},
                               {-0.1f, 0.0f, true},     {NAN, 0.0f, true},      {0.5f, 0.5f, false}};
    for (const ScaleCase& c : cases)
    {
        // Without this, the message of an earlier refusal would make an accepted value look
        // refused.
        Logged().clear();
        Time::set_timeScale(c.value);
        EXPECT_EQ(c.expected, Time::get_timeScale()) << c.value;
        EXPECT_EQ(c.refused, WasLogged("Time.timeScale is out of range. Needs to be between 0 and 100.")) << c.value;
    }
    // The scale is now 0.5 and the clock goes from 5/30 to 6/30, so game time should grow by
    // 0.5/30, about 0.0167, while the unscaled step stays 1/30, about 0.0333.
    const float before = Time::get_time();
    Frame(6.0 / 30.0);
    EXPECT_NEAR(before + 0.5 / 30.0, Time::get_time(), 1e-5) << "game time runs at half speed";
    EXPECT_NEAR(1.0 / 30.0, Time::get_unscaledDeltaTime(), 1e-5) << "unscaled time does not";
}

// Frames of the event the coroutine recorded, parsed from its stamp.
int FrameOfStamp(const std::string& prefix)
{
    // The first matching event wins. The 7 skips the characters of " frame ", so for "after
    // seconds frame 31 ..." atoi starts at "31" and stops at the next space. With no match the
    // result is -1.
    for (const std::string& event : core_test_scripts::Events())
        if (event.rfind(prefix + " frame ", 0) == 0)
            return std::atoi(event.c_str() + prefix.size() + 7);
    return -1;
}

TEST_F(CoreClassesTest, CoroutineWaitsResumeOnScaledRealAndEndOfFrameClocks)
{
    struct WaitCase
    {
        float scale;
        int secondsFrames; // frames from the start until WaitForSeconds(1) ends
    };
    // At half speed one second of game time takes two seconds of frames; the
    // real-time wait takes one second of frames either way.
    const WaitCase cases[] = {{1.0f, 30}, {0.5f, 60}};
    for (const WaitCase& c : cases)
    {
        core_test_scripts::Events().clear();
        // Each case starts from a reset clock and sets its own scale, so the second case does not
        // inherit the scale of the first.
        m_Time->ResetTime(true);
        m_Time->SetTimeScale(c.scale);
        GameObject* go = NewGameObject("waits");
        AddCoreScript(*go, "Waits");
        double now = 0.0;
        // 150 frames are five seconds, ample for the slowest case: 60 frames for the scaled wait
        // at half speed, then 30 for the real-time one.
        for (int frame = 0; frame < 150; ++frame)
        {
            now += 1.0 / 30.0;
            Frame(now);
        }
        const int start = FrameOfStamp("waits start");
        const int seconds = FrameOfStamp("after seconds");
        const int realtime = FrameOfStamp("after realtime");
        const int endOfFrame = FrameOfStamp("after end of frame");
        // A missing stamp reads as -1, which would make the differences below meaningless, so the
        // test stops here if the coroutine never started.
        ASSERT_GE(start, 0) << c.scale;
        // One frame of slack, because thirty additions of 1/30 in floating point may land just
        // short of one second or just past it.
        EXPECT_NEAR(c.secondsFrames, seconds - start, 1) << c.scale;
        EXPECT_NEAR(30, realtime - seconds, 1) << c.scale;
        EXPECT_EQ(realtime, endOfFrame) << "the end of the same frame";
        // One start stamp and one for each of the three waits; a wait that resumed twice would add
        // a fifth event.
        EXPECT_EQ(4u, core_test_scripts::Events().size());
        // The object goes before the next case, so its script cannot add stamps to that case's
        // events.
        DestroyObjectHighLevel(go);
    }
}

TEST_F(CoreClassesTest, RealtimeWaitReadsItsDeadlineOnceAndTestsStrictlyLess)
{
    // With real time at 1.0, the zero wait gets the deadline 1.0, and 1.0 < 1.0 is already false.
    // The half-second wait gets 1.0 + 0.5 = 1.5, a value binary floats hold exactly, so it can be
    // compared for equality.
    Frame(1.0);
    WaitForSecondsRealtime* zero = NewWaitForSecondsRealtime(0.0f);
    EXPECT_FALSE(zero->get_keepWaiting()) << "strictly less: a zero wait is over at its first test";
    WaitForSecondsRealtime* wait = NewWaitForSecondsRealtime(0.5f);
    EXPECT_EQ(1.5f, wait->m_WaitTime);
    EXPECT_TRUE(wait->get_keepWaiting());
    EXPECT_TRUE(wait->MoveNext()) << "as an enumerator it keeps the coroutine waiting";
    EXPECT_EQ(nullptr, wait->get_Current());
    m_Time->SetTimeScale(0.0f); // the time scale does not stop real time
    // Lands exactly on the deadline: 1.5 < 1.5 is false, so the wait ends on this frame and not on
    // the one after.
    Frame(1.5);
    EXPECT_FALSE(wait->get_keepWaiting());
    EXPECT_FALSE(wait->MoveNext());
}

TEST_F(CoreClassesTest, WaitForSecondsKeepsItsValueAndTheSchedulerWarnsOfNaN)
{
    // Zero and negative durations are stored unchanged; the constructor neither clamps nor rejects
    // them.
    for (float seconds : {0.0f, -1.0f, 2.5f})
        EXPECT_EQ(seconds, NewWaitForSeconds(seconds)->m_Seconds);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(NewWaitForSeconds(NAN)->m_Seconds));

    // A global that the Waits script uses for its first wait. It has to be set before the script
    // is added, and it goes back to one second after the first frame so that later tests get the
    // normal wait.
    core_test_scripts::g_WaitSeconds = NAN;
    GameObject* go = NewGameObject("nan waits");
    AddCoreScript(*go, "Waits");
    Frame(1.0 / 30.0);
    core_test_scripts::g_WaitSeconds = 1.0f;
    EXPECT_TRUE(WasLogged("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."));
    // Runs on to 59/30, almost two seconds, by which time an ordinary one-second wait would have
    // ended.
    for (int frame = 2; frame < 60; ++frame)
        Frame(frame / 30.0);
    EXPECT_EQ(-1, FrameOfStamp("after seconds")) << "a NaN wait never ends";
}

TEST_F(CoreClassesTest, AsyncOperationRunsItsCompletionCallbackOnce)
{
    // The callback is a plain static function that cannot capture, so its results go into statics.
    // The counter is set to zero again below in case the test runs more than once in one process.
    static int s_Calls = 0;
    static AsyncOperation* s_Seen = nullptr;
    struct Listener
    {
        static void Completed(AsyncOperation* operation)
        {
            ++s_Calls;
            s_Seen = operation;
        }
    };
    s_Calls = 0;
    AsyncOperation* operation = static_cast<AsyncOperation*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<AsyncOperation>::Get())));
    ASSERT_NE(nullptr, operation);
    operation->InvokeCompletionEvent(); // no callback: nothing
    operation->m_completeCallback = core_test_scripts::NewOperationCallback(&Listener::Completed);
    ASSERT_NE(nullptr, operation->m_completeCallback);
    operation->InvokeCompletionEvent();
    // The first call clears the callback, so this one finds nothing to run and the count stays at
    // 1.
    operation->InvokeCompletionEvent();
    EXPECT_EQ(1, s_Calls);
    EXPECT_EQ(operation, s_Seen);
    EXPECT_EQ(nullptr, operation->m_completeCallback);
}

TEST_F(CoreClassesTest, TrackedReferencesCompareByTheirNativePointer)
{
    // The addresses are invented and are only compared or hashed as numbers, never read through.
    auto make = [](uintptr_t pointer)
    {
        TrackedReference* reference = static_cast<TrackedReference*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TrackedReference>::Get())));
        reference->m_Ptr.value = reinterpret_cast<void*>(pointer);
        return reference;
    };
    TrackedReference* a = make(0x1000);
    TrackedReference* b = make(0x1000);
    TrackedReference* other = make(0x2000);
    TrackedReference* empty = make(0);
    struct EqualityCase
    {
        TrackedReference* x;
        TrackedReference* y;
        bool equal;
    };
    // A reference object whose native pointer is zero equals null from either side, while one with
    // a live pointer does not. Inequality must give the opposite answer in each case.
    const EqualityCase cases[] = {{a, b, true},           {a, other, false},      {nullptr, nullptr, true},
                                  {empty, nullptr, true}, {nullptr, empty, true}, {a, nullptr, false}};
    for (const EqualityCase& c : cases)
    {
        EXPECT_EQ(c.equal, TrackedReference::op_Equality(c.x, c.y));
        EXPECT_EQ(!c.equal, TrackedReference::op_Inequality(c.x, c.y));
    }
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(corvid::NewString("not a reference")));
    EXPECT_TRUE(empty->Equals(nullptr));
    // The hash is the pointer value itself, so references that compare equal also hash alike.
    EXPECT_EQ(0x1000, a->GetHashCode());
}

TEST_F(CoreClassesTest, BindingAttributesCheckTheirNames)
{
    auto make = [](const corvid::Class* klass) { return corvid_object_new(const_cast<corvid::Class*>(klass)); };
    corvid::String* name = corvid::NewString("Internal_Log");
    corvid::String* empty = corvid::NewString("");
    auto* method = static_cast<NativeMethodAttribute*>(make(corvid::ClassOf<NativeMethodAttribute>::Get()));
    // A null name and an empty one raise different exceptions, and both name the offending
    // parameter.
    EXPECT_EQ("System.ArgumentNullException: Value cannot be null.\nParameter name: name",
              RaisedBy([&] { method->ConstructWithName(nullptr); }));
    EXPECT_EQ("System.ArgumentException: Cannot be empty.\nParameter name: name",
              RaisedBy([&] { method->ConstructWithName(empty); }));
    method->ConstructWithNameAndFreeFunction(name, true);
    // Compares object pointers: the attribute keeps the very string it was given, not a copy.
    EXPECT_EQ(name, method->m_Name);
    EXPECT_TRUE(method->m_IsFreeFunction);

    auto* freeFunction = static_cast<FreeFunctionAttribute*>(make(corvid::ClassOf<FreeFunctionAttribute>::Get()));
    freeFunction->Construct();
    EXPECT_EQ(nullptr, freeFunction->m_Name);
    EXPECT_TRUE(freeFunction->m_IsFreeFunction);
    EXPECT_FALSE(freeFunction->m_IsThreadSafe);
    auto* threadSafe = static_cast<ThreadSafeAttribute*>(make(corvid::ClassOf<ThreadSafeAttribute>::Get()));
    threadSafe->Construct();
    EXPECT_TRUE(threadSafe->m_IsThreadSafe);

    auto* header = static_cast<NativeHeaderAttribute*>(make(corvid::ClassOf<NativeHeaderAttribute>::Get()));
    EXPECT_EQ("System.ArgumentException: Cannot be empty.\nParameter name: header",
              RaisedBy([&] { header->Construct(empty); }));
    auto* type = static_cast<NativeTypeAttribute*>(make(corvid::ClassOf<NativeTypeAttribute>::Get()));
    EXPECT_EQ("System.ArgumentNullException: Value cannot be null.\nParameter name: header",
              RaisedBy([&] { type->ConstructWithHeader(nullptr); }));
    type->ConstructWithHeader(name);
    EXPECT_EQ(name, type->m_Header);
    EXPECT_EQ(0, type->m_CodegenOptions);
    auto* nativeName = static_cast<NativeNameAttribute*>(make(corvid::ClassOf<NativeNameAttribute>::Get()));
    EXPECT_EQ("System.ArgumentException: Cannot be empty.\nParameter name: name",
              RaisedBy([&] { nativeName->Construct(empty); }));

    auto* rule = static_cast<TypeInferenceRuleAttribute*>(make(corvid::ClassOf<TypeInferenceRuleAttribute>::Get()));
    // 0 and 3 print as names, while 9 has no name and falls back to its number as text.
    const std::pair<int32_t, const char*> rules[] = {
        {0, "TypeReferencedByFirstArgument"}, {3, "TypeOfFirstArgument"}, {9, "9"}};
    for (const auto& r : rules)
    {
        rule->ConstructWithRule(OrreryEngine::TypeInferenceRules(r.first));
        EXPECT_EQ(r.second, std::string(corvid::ToUTF8(rule->ToString()).c_str()));
    }
    // The value types' annotations are these classes.
    EXPECT_EQ(corvid::ClassOf<NativeTypeAttribute>::Get(),
              corvid_class_from_name(const_cast<corvid::Image*>(corvid::ClassOf<NativeTypeAttribute>::Get()->image),
                                     "OrreryEngine.Bindings", "NativeTypeAttribute"));
}

TEST_F(CoreClassesTest, TerrainBoundsAreReadInKindOrderAtClassInitialisation)
{
    // Called directly, so the statics are filled before the reads below whatever ran earlier.
    TerrainData::StaticConstructor();
    EXPECT_EQ(34816, TerrainData::s_MaximumResolution);
    EXPECT_EQ(8, TerrainData::s_MinimumDetailResolutionPerPatch);
    EXPECT_EQ(1000, TerrainData::s_MaximumDetailResolutionPerPatch);
    EXPECT_EQ(10000, TerrainData::s_MaximumDetailPatchCount);
    EXPECT_EQ(16, TerrainData::s_MinimumAlphamapResolution);
    EXPECT_EQ(2048, TerrainData::s_MaximumAlphamapResolution);
    EXPECT_EQ(16, TerrainData::s_MinimumBaseMapResolution);
    EXPECT_EQ(2048, TerrainData::s_MaximumBaseMapResolution);
    auto bound = Bound<int32_t (*)(int32_t)>("OrreryEngine.TerrainData::GetBoundaryValue");
    // The eight bounds above take kinds 0 to 7, so 8 is the first kind past the end. Unknown kinds
    // answer 0 and do not raise.
    for (int32_t kind : {8, 100, -1})
        EXPECT_EQ(0, bound(kind)) << kind;
}

TEST_F(CoreClassesTest, OrreryStringFormatsCompositeTexts)
{
    // Three arguments give the valid indices 0 to 2, which makes "{3}" below the first index out
    // of range.
    corvid::Array* arguments = corvid::NewArray(corvid::ClassOf<corvid::Object>::Get(), 3);
    corvid::Object** items = static_cast<corvid::Object**>(arguments->RawData());
    items[0] = corvid::Box(int32_t(7));
    items[1] = corvid::Box(1.25f);
    items[2] = corvid::NewString("rod");
    struct FormatCase
    {
        const char* format;
        const char* expected; // null: FormatException
    };
    // Doubled braces stand for literal ones, so "{{{0}}}" is an open brace, the item 7 and a close
    // brace. 1.25 lies exactly halfway between 1.2 and 1.3, and one decimal is expected to give
    // 1.2.
    const FormatCase cases[] = {{"{0} {2}", "7 rod"}, {"{1:F1}", "1.2"}, {"{1:F3}", "1.250"}, {"{{{0}}}", "{7}"},
                                {"{1}", "1.25"},      {"{3}", nullptr},  {"{0", nullptr},     {"}", nullptr},
                                {"{x}", nullptr},     {"plain", "plain"}};
    for (const FormatCase& c : cases)
    {
        // Stays empty when Format raises, so a case that expects text also fails on an unexpected
        // exception.
        std::string out;
        const std::string raised = RaisedBy(
            [&] { out = corvid::ToUTF8(OrreryString::Format(corvid::NewString(c.format), arguments)).c_str(); });
        if (c.expected)
            EXPECT_EQ(c.expected, out) << c.format;
        else
            EXPECT_EQ("System.FormatException: Input string was not in a correct format.", raised) << c.format;
    }
    EXPECT_EQ("none", std::string(corvid::ToUTF8(OrreryString::Format(corvid::NewString("none"), nullptr)).c_str()));
}

TEST_F(CoreClassesTest, DeviceAndApplicationAnswers)
{
    EXPECT_TRUE(SystemInfo::get_supportsRenderTextures());
    EXPECT_FALSE(Bound<uint8_t (*)()>("OrreryEngine.Application::get_isEditor")());
    EXPECT_EQ(8, Bound<int32_t (*)()>("OrreryEngine.Application::get_platform")());
    EXPECT_FALSE(SystemInfo::get_supportsGyroscope()) << "no platform installed: no gyroscope";
    EXPECT_FALSE(std::string(corvid::ToUTF8(SystemInfo::get_operatingSystem()).c_str()).empty());
    EXPECT_NE(nullptr, SystemInfo::get_deviceModel());
    // 0 and 27 are the ends of the accepted range, and 28 and -1 lie just outside it. Only the
    // absence of an exception is checked for the valid ones, since support itself may differ.
    EXPECT_EQ("", RaisedBy([] { SystemInfo::SupportsRenderTextureFormat(0); }));
    EXPECT_EQ("", RaisedBy([] { SystemInfo::SupportsRenderTextureFormat(27); }));
    for (int32_t format : {28, -1})
        EXPECT_EQ("System.ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid "
                  "RenderTextureFormat",
                  RaisedBy([&] { SystemInfo::SupportsRenderTextureFormat(format); }))
            << format;

    CoreBindingPlatform platform;
    // Static, so the lambda below can write to it without a capture.
    static std::string s_Opened;
    platform.openURL = [](const char* url) { s_Opened = url; };
    platform.isGyroAvailable = []() { return true; };
    SetCoreBindingPlatform(&platform);
    auto openURL = Bound<void (*)(corvid::Object*)>("OrreryEngine.Application::OpenURL");
    openURL(corvid::NewString("https://example.org/"));
    EXPECT_EQ("https://example.org/", s_Opened);
    // The previous call left a non-empty value here, so reading "" afterwards shows that the hook
    // really ran for null and was not skipped.
    openURL(nullptr);
    EXPECT_EQ("", s_Opened) << "a null url is passed as the empty text";
    // The same question was answered with false before the platform was installed, so the answer
    // is looked up on each call and not cached.
    EXPECT_TRUE(SystemInfo::get_supportsGyroscope());
    // The platform is a local variable whose address was handed over, so it must be withdrawn
    // before the test returns.
    SetCoreBindingPlatform(nullptr);
}

TEST_F(CoreClassesTest, ScriptLogEntriesMapTheirTypeAndContext)
{
    auto log = Bound<void (*)(int32_t, corvid::Object*, corvid::Object*)>("OrreryEngine.DebugLogHandler::Internal_Log");
    GameObject* go = NewGameObject("context");
    corvid::Object* context = reinterpret_cast<corvid::Object*>(Scripting::ScriptingWrapperFor(go));
    struct TypeCase
    {
        int32_t type;
        int mode;
    };
    // Types 1 and 7 share one mode; the other types each have their own.
    const TypeCase cases[] = {{0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {7, 0x204000}};
    for (const TypeCase& c : cases)
    {
        Logged().clear();
        log(c.type, corvid::NewString("from a script"), context);
        // An assertion and not an expectation, because calling front() on an empty vector is
        // undefined.
        ASSERT_FALSE(Logged().empty()) << c.type;
        EXPECT_EQ(c.mode, Logged().front().mode) << c.type;
        EXPECT_EQ(go->GetInstanceID(), Logged().front().instanceID);
        EXPECT_EQ("from a script", Logged().front().message);
    }
    Logged().clear();
    log(3, nullptr, nullptr);
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ("", Logged().front().message) << "null logs the empty text";
    EXPECT_EQ(0, Logged().front().instanceID);
    DestroyObjectHighLevel(go);
    Logged().clear();
    // The managed wrapper outlives the native object it stood for, so the same context is still a
    // valid argument but no longer leads to an instance id.
    log(3, corvid::NewString("after destroy"), context);
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ(0, Logged().front().instanceID) << "a destroyed context logs with id 0";

    auto write = Bound<void (*)(corvid::Object*)>("OrreryEngine.OrreryLogWriter::WriteStringToOrreryLog");
    static std::vector<std::string> s_Console;
    s_Console.clear();
    SetLogEntryHandler(
        [](LogType type, const char* format, va_list args)
        {
            // vsnprintf cuts anything beyond 255 characters, which is enough for the short lines
            // written here.
            char text[256];
            vsnprintf(text, sizeof text, format, args);
            // Entries of other types are ignored, so only text from the console writer is counted.
            if (type == kLogTypeConsole)
                s_Console.push_back(text);
            return false;
        });
    write(nullptr);
    EXPECT_TRUE(s_Console.empty()) << "a null text writes nothing";
    write(corvid::NewString(""));
    // The percent sign shows that the text travels as an argument: used as the format itself, it
    // would be read as the start of a conversion.
    write(corvid::NewString("line 100%"));
    // After the class library's initialiser, its console writes through the engine's writer.
    OrreryEngine::ClassLibraryInitializer::Init();
    ASSERT_EQ(corvid::Console::get_Out()->klass, corvid::ClassOf<OrreryEngine::OrreryLogWriter>::Get());
    // WriteLine arrives as two entries, the text and then the line end, so the expected list holds
    // "cast" and "\n" separately.
    corvid::Console::WriteLine(corvid::NewString("cast"));
    corvid::Console::get_Out()->WriteChar(u'!');
    // The handler is removed before the comparison, so nothing that a failing check prints can
    // reach it.
    SetLogEntryHandler(nullptr);
    EXPECT_EQ((std::vector<std::string>{"", "line 100%", "cast", "\n", "!"}), s_Console)
        << "the text as it is, never as a format";
}

TEST_F(CoreClassesTest, LogCallbackIsRegisteredAtMostOnce)
{
    auto defined = Bound<void (*)(uint8_t)>("OrreryEngine.Application::SetLogCallbackDefined");
    // The fixture's own CaptureLog is already registered, so the counts are compared with this
    // starting value and not with zero.
    const uint32_t before = GlobalCallbacks::Get().logMessage.GetNumRegistered();
    defined(0); // none registered: nothing changes
    EXPECT_EQ(before, GlobalCallbacks::Get().logMessage.GetNumRegistered());
    defined(1);
    defined(1);
    EXPECT_EQ(before + 1, GlobalCallbacks::Get().logMessage.GetNumRegistered());
    // One call undoes both calls above: the binding remembers whether it is registered, not how
    // many times it was asked.
    defined(0);
    EXPECT_EQ(before, GlobalCallbacks::Get().logMessage.GetNumRegistered());
}

TEST_F(CoreClassesTest, UnhandledExceptionReportOffTheMainThreadReturns)
{
    auto handler = Bound<void (*)(corvid::Object*, corvid::Object*, corvid::Object*)>(
        "OrreryEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler");
    // Null arguments are passed on purpose. If the handler ended the process off the main thread,
    // the join would never complete and the whole test run would stop here.
    std::thread worker([&] { handler(nullptr, nullptr, nullptr); });
    worker.join();
    SUCCEED() << "the process goes on";
}

TEST_F(CoreClassesTest, UnhandledExceptionOnTheMainThreadFlushesThenEnds)
{
    // In this style gtest starts the test program afresh for the child instead of going on from a
    // fork, which suits a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto handler = Bound<void (*)(corvid::Object*, corvid::Object*, corvid::Object*)>(
        "OrreryEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler");
    // The exit code shows which path ran: 7 comes from endProcessNow, while 0 would mean that the
    // handler returned. The flush hook prints what the store hook saved, so the matched text also
    // proves the order; flushing first would print empty brackets. The bars and parentheses are
    // escaped because the expected text is a regular expression.
    EXPECT_EXIT(
        {
            CoreBindingPlatform platform;
            static std::string s_Stored;
            platform.storeCrashDetails = [](const char* type, const char* message, const char* trace)
            { s_Stored = std::string(type) + "|" + message + "|" + trace; };
            platform.flushBeforeCrash = []()
            { std::fprintf(stderr, "flushed after storing <%s>\n", s_Stored.c_str()); };
            platform.endProcessNow = []() { _exit(7); };
            SetCoreBindingPlatform(&platform);
            handler(corvid::NewString("System.InvalidOperationException"), corvid::NewString("broken"),
                    corvid::NewString("at Game.Rod:Cast ()"));
            _exit(0);
        },
        testing::ExitedWithCode(7),
        "flushed after storing <System.InvalidOperationException\\|broken\\|at Game.Rod:Cast \\(\\)>");
}
} // namespace core_classes_tests

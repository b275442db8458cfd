// The player on a Data folder made by the data builder, on the virtual clock:
// a script on the fixture's "Rig" sets the Animator's trigger "Swing" at a known
// frame and logs, after each frame's animation, the tip's position and the base
// layer's current and next states. The transition to Swing waits for Idle's
// normalised time to pass 0.75, blends the two clips over 0.25 s, and Swing's
// event at 0.5 s reaches the script with its float. A second script cross-fades
// the fixture's legacy "Bobber" from its idle clip to its cast over 0.3 s; the
// clip in its list not marked legacy is refused with its message. Two walkers
// apply a walk's root motion: "Walker", culling its transforms with no renderer
// seen, still moves and hears its event but leaves its foot alone; "Strider"'s
// script takes the motion in "OnAnimatorMove", so it stays. The player runs in
// a death-test child.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Tools/DataBuilder/AnimatorFixture.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace animator_player_tests
{
namespace oe = OrreryEngine;
const char* const kFolderVariable = "ORRERY_ANIMATOR_PLAYER_TEST_FOLDER";
const char* const kAssembly = "AnimatorPlayerTests.dll";
const char* const kNameSpace = "AnimatorPlayerTests";
// The script's frame (its own count of Updates) that sets the trigger.
const int kTriggerFrame = 3;
// The bobber script's frame that starts the cross-fade, and its length.
const int kCrossFadeFrame = 4;
const float kCrossFadeLength = 0.3f;

// One frame as the script saw it after the animation pass.
struct Seen
{
    int frame = 0;
    float tipX = 0.0f;
    int32_t current = 0;
    float currentTime = 0.0f;
    int32_t next = 0;
    float nextTime = 0.0f;
};
// The bobber's frame: the time manager's time and where the legacy clips put it.
struct Bobbed
{
    int frame = 0;
    double time = 0.0;
    float x = 0.0f;
};
// A walker's frame: where its root and foot are, and the OnAnimatorMove calls so far.
struct Walked
{
    int frame = 0;
    float z = 0.0f;
    float footX = 0.0f;
    int moves = 0;
};
struct Heard
{
    std::vector<Walked> walker;
    std::vector<Walked> strider;
    std::vector<int> steps; // the frames Walker heard OnStep in with its float
    int badSteps = 0;       // OnStep calls with another float
    std::vector<Seen> frames;
    std::vector<Bobbed> bobber;
    bool crossFaded = false;
    std::vector<std::pair<int, float>> events; // frame, float parameter
};
Heard& Record()
{
    static Heard s_Heard;
    return s_Heard;
}

class RigDriver : public oe::MonoBehaviour
{
public:
    void Update()
    {
        ++m_Frames;
        if (m_Frames == kTriggerFrame)
            if (::Animator* animator = NativeAnimator())
                animator->SetTrigger(::Animator::StringToHash("Swing"));
    }
    void LateUpdate()
    {
        ::Animator* animator = NativeAnimator();
        if (animator == nullptr || animator->GetGameObject().QueryTransform()->GetChildrenCount() == 0)
            return;
        Seen seen;
        seen.frame = m_Frames;
        seen.tipX = animator->GetGameObject().QueryTransform()->GetChild(0).GetLocalPosition().x;
        AnimatorStateInfo info;
        if (animator->GetAnimatorStateInfo(0, kCurrentState, info))
        {
            seen.current = info.m_FullPathHash;
            seen.currentTime = info.m_NormalizedTime;
        }
        if (animator->GetAnimatorStateInfo(0, kNextState, info))
        {
            seen.next = info.m_FullPathHash;
            seen.nextTime = info.m_NormalizedTime;
        }
        Record().frames.push_back(seen);
    }
    void OnSwingEvent(float value) { Record().events.push_back({m_Frames, value}); }

    int m_Frames = 0;

private:
    ::Animator* NativeAnimator();
};

// The native component of type T beside a script's own.
template <class T> T* NativeBeside(void* script)
{
    ::Object* self = Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(script));
    Orrery::Component* component = dynamic_cast<Orrery::Component*>(self);
    return component != nullptr && component->GetGameObjectPtr() != nullptr
               ? component->GetGameObject().QueryComponent<T>()
               : nullptr;
}

// The managed faces name a class after the module, hence the global names.
::Animator* RigDriver::NativeAnimator()
{
    return NativeBeside<::Animator>(this);
}

class BobberDriver : public oe::MonoBehaviour
{
public:
    void Update()
    {
        ++m_Frames;
        ::Animation* animation = NativeBeside<::Animation>(this);
        if (m_Frames != kCrossFadeFrame || animation == nullptr || animation->GetClips().size() < 2)
            return;
        if (AnimationState* cast = animation->GetState(animation->GetClips()[1]))
        {
            animation->CrossFade(*cast, kCrossFadeLength, ::Animation::kStopSameLayer, true);
            Record().crossFaded = true;
        }
    }
    void LateUpdate()
    {
        ::Animation* animation = NativeBeside<::Animation>(this);
        if (animation != nullptr)
            Record().bobber.push_back({m_Frames, double(GetTimeManager()->GetCurTime()),
                                       animation->GetGameObject().QueryTransform()->GetLocalPosition().x});
    }

    int m_Frames = 0;
};

// Records its walker after the animation pass; counts OnAnimatorMove when it handles it.
class WalkerWatch : public oe::MonoBehaviour
{
public:
    void LateUpdate()
    {
        ++m_Frames;
        ::Animator* animator = NativeBeside<::Animator>(this);
        if (animator == nullptr)
            return;
        Transform& root = *animator->GetGameObject().QueryTransform();
        Walked seen;
        seen.frame = m_Frames;
        seen.z = root.GetLocalPosition().z;
        seen.footX = root.GetChildrenCount() > 0 ? root.GetChild(0).GetLocalPosition().x : -1.0f;
        seen.moves = m_Moves;
        (root.GetGameObject().GetName() == std::string("Walker") ? Record().walker : Record().strider).push_back(seen);
    }
    void OnStep(float value)
    {
        ::Animator* animator = NativeBeside<::Animator>(this);
        if (animator == nullptr || animator->GetGameObject().GetName() != std::string("Walker"))
            return;
        if (value == kSceneWalkStepValue)
            Record().steps.push_back(m_Frames + 1); // before this frame's LateUpdate
        else
            ++Record().badSteps;
    }

    int m_Frames = 0;
    int m_Moves = 0;
};

class StriderMove : public WalkerWatch
{
public:
    void OnAnimatorMove() { ++m_Moves; }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, RigDriver, kNameSpace, "RigDriver")
        .Parent<oe::MonoBehaviour>()
        .Field("m_Frames", &RigDriver::m_Frames, corvid::kFieldPrivate)
        .Method<&RigDriver::Update>("Update")
        .Method<&RigDriver::LateUpdate>("LateUpdate")
        .Method<&RigDriver::OnSwingEvent>("OnSwingEvent")
        .Register();
    CORVID_CLASS(image, BobberDriver, kNameSpace, "BobberDriver")
        .Parent<oe::MonoBehaviour>()
        .Field("m_Frames", &BobberDriver::m_Frames, corvid::kFieldPrivate)
        .Method<&BobberDriver::Update>("Update")
        .Method<&BobberDriver::LateUpdate>("LateUpdate")
        .Register();
    CORVID_CLASS(image, WalkerWatch, kNameSpace, "WalkerWatch")
        .Parent<oe::MonoBehaviour>()
        .Field("m_Frames", &WalkerWatch::m_Frames, corvid::kFieldPrivate)
        .Field("m_Moves", &WalkerWatch::m_Moves, corvid::kFieldPrivate)
        .Method<&WalkerWatch::LateUpdate>("LateUpdate")
        .Method<&WalkerWatch::OnStep>("OnStep")
        .Register();
    CORVID_CLASS(image, StriderMove, kNameSpace, "StriderMove")
        .Parent<WalkerWatch>()
        .Method<&StriderMove::OnAnimatorMove>("OnAnimatorMove")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

DataBuilderOptions RigOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("RigDriver"), core::string(kNameSpace), core::string(kAssembly), 0});
    options.scripts.push_back({core::string("BobberDriver"), core::string(kNameSpace), core::string(kAssembly), 0});
    for (const char* script : {"WalkerWatch", "StriderMove"})
        options.scripts.push_back({core::string(script), core::string(kNameSpace), core::string(kAssembly), 0});
    std::vector<DataBuilderGameObject> objects(7);
    objects[0].name = "Rig";
    objects[0].behaviours.push_back({0, true});
    objects[1].name = "Tip";
    objects[1].parent = 0;
    objects[2].name = "Bobber";
    objects[2].behaviours.push_back({1, true});
    objects[3].name = "Walker";
    objects[3].behaviours.push_back({2, true});
    objects[4].name = "Foot";
    objects[4].parent = 3;
    objects[5].name = "Strider";
    objects[5].position = Vector3f(4.0f, 0.0f, 0.0f);
    objects[5].behaviours.push_back({3, true});
    objects[6].name = "Foot";
    objects[6].parent = 5;
    options.sceneObjects = {objects};
    options.animatorFixture = true;
    return options;
}

std::string Describe(const Seen& seen)
{
    char text[160];
    std::snprintf(text, sizeof text, "frame %d: tip %.5f, current %d at %.5f, next %d at %.5f", seen.frame,
                  double(seen.tipX), seen.current, double(seen.currentTime), seen.next, double(seen.nextTime));
    return text;
}

float Fraction(float normalizedTime)
{
    return normalizedTime - std::floor(normalizedTime);
}

class AnimatorPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-animator-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", RigOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunPlayerChild()
    {
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                                m_Folder->Path() + "/root", "-virtualClock"};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        UIControlInput::postScript("wait 1.5\nterminate\n");
        const int status = test_player::Run(switches, &RegisterScripts);

        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        const std::vector<Seen>& frames = Record().frames;
        std::string log;
        for (const Seen& seen : frames)
            log += Describe(seen) + "\n";
        const int32_t idle = Animator::StringToHash("Base.Idle");
        const int32_t swing = Animator::StringToHash("Base.Swing");

        // Idle holds the tip until the transition starts in the frame Idle's time passes 0.75.
        size_t start = frames.size();
        for (size_t i = 0; i < frames.size() && start == frames.size(); ++i)
            if (frames[i].next == swing)
                start = i;
        checks.Expect(start < frames.size() && start > 0, "a transition to Swing starts:\n" + log);
        if (start >= frames.size() || start == 0)
            checks.Exit();
        for (size_t i = 0; i < start; ++i)
        {
            const Seen& seen = frames[i];
            checks.Expect(seen.current == idle && seen.next == 0 &&
                              std::fabs(seen.tipX - kSceneAnimatorIdleTipX) < 1e-4f,
                          "Idle alone holds the tip before the transition: " + Describe(seen));
            // Once triggered, no frame before the start crosses the exit time.
            if (i > 0 && seen.frame >= kTriggerFrame)
                checks.Expect(!(Fraction(frames[i - 1].currentTime) < kSceneAnimatorExitTime &&
                                Fraction(seen.currentTime) >= kSceneAnimatorExitTime) &&
                                  Fraction(seen.currentTime) >= Fraction(frames[i - 1].currentTime),
                              "the transition starts at the first crossing after the trigger: " + Describe(seen));
        }
        const Seen& before = frames[start - 1];
        const Seen& first = frames[start];
        checks.Expect(first.frame >= kTriggerFrame && first.current == idle &&
                          Fraction(before.currentTime) < kSceneAnimatorExitTime &&
                          (Fraction(first.currentTime) >= kSceneAnimatorExitTime ||
                           Fraction(first.currentTime) < Fraction(before.currentTime)),
                      "the transition starts in the frame Idle's time crosses 0.75: " + Describe(before) + " then " +
                          Describe(first));

        // While it blends: the tip is (1 - p)·a + p·b, with b Swing's pose at its own time.
        size_t end = start;
        for (; end < frames.size() && frames[end].next == swing; ++end)
        {
            const Seen& seen = frames[end];
            const float swingTime = seen.nextTime; // a 1 s clip: seconds
            const float p = swingTime / kSceneAnimatorTransitionDuration;
            const float expected = (1.0f - p) * kSceneAnimatorIdleTipX + p * (kSceneAnimatorSwingTipX0 + swingTime);
            checks.Expect(p > 0.0f && p < 1.0f && std::fabs(seen.tipX - expected) < 2e-3f,
                          "the blend writes the mix of both clips: " + Describe(seen) + ", expected tip " +
                              std::to_string(expected));
        }
        checks.Expect(end > start + 2 && end < frames.size(), "the blend lasts several frames and ends:\n" + log);
        for (size_t i = end; i < frames.size(); ++i)
        {
            const Seen& seen = frames[i];
            const float expected = kSceneAnimatorSwingTipX0 + std::fmin(seen.currentTime, 1.0f);
            checks.Expect(seen.current == swing && seen.next == 0 && std::fabs(seen.tipX - expected) < 1e-3f,
                          "Swing alone moves the tip after the blend: " + Describe(seen));
        }

        // The event at 0.5 s of Swing, once, in the frame whose window holds it.
        const std::vector<std::pair<int, float>>& events = Record().events;
        checks.Expect(events.size() == 1, "one OnSwingEvent, got " + std::to_string(events.size()));
        if (events.size() == 1)
        {
            checks.Expect(events[0].second == kSceneAnimatorSwingEventValue, "the event carries its float");
            auto swingTimeAt = [&](int frame) -> float
            {
                for (const Seen& seen : frames)
                    if (seen.frame == frame)
                        return seen.current == swing ? seen.currentTime : seen.next == swing ? seen.nextTime : 0.0f;
                return -1.0f;
            };
            const float was = swingTimeAt(events[0].first - 1);
            const float now = swingTimeAt(events[0].first);
            checks.Expect(was < kSceneAnimatorSwingEventTime && now >= kSceneAnimatorSwingEventTime,
                          "the event comes in the frame Swing's time passes 0.5: frame " +
                              std::to_string(events[0].first) + " from " + std::to_string(was) + " to " +
                              std::to_string(now));
        }
        CheckBobber(checks);
        CheckWalkers(checks);
        checks.Exit();
    }

    // The cross-fade from the script's frame on. The faded-out state's clock runs
    // from the animation update before the call, the faded-in one's from the call
    // (a state's clock starts when it is enabled), and weights below a sum of 1 are
    // normalised: the bobber is at 2·wc/(wc + wi), the equal mix half the fade
    // after the midpoint of those two times.
    static void CheckBobber(testing_support::ChildChecks& checks)
    {
        const std::vector<Bobbed>& frames = Record().bobber;
        std::string log;
        for (const Bobbed& seen : frames)
            log += "frame " + std::to_string(seen.frame) + ": time " + std::to_string(seen.time) + ", x " +
                   std::to_string(seen.x) + "\n";
        size_t called = frames.size();
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].frame == kCrossFadeFrame)
                called = i;
        checks.Expect(Record().crossFaded && called > 0 && called < frames.size(),
                      "the bobber's script cross-fades in its frame " + std::to_string(kCrossFadeFrame) + ":\n" + log);
        if (called == 0 || called >= frames.size())
            return;
        const double before = frames[called - 1].time;
        const double call = frames[called].time;
        const double halfway = 0.5 * (before + call) + 0.5 * double(kCrossFadeLength);
        bool sawHalfway = false;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const Bobbed& seen = frames[i];
            float expected = kSceneBobberIdleX;
            if (i >= called)
            {
                const double in = std::fmin((seen.time - call) / double(kCrossFadeLength), 1.0);
                const double out = std::fmax(1.0 - (seen.time - before) / double(kCrossFadeLength), 0.0);
                const double share = in + out > 0.0 ? in / (in + out) : 0.0;
                expected = float((1.0 - share) * kSceneBobberIdleX + share * kSceneBobberCastX);
            }
            checks.Expect(std::fabs(seen.x - expected) < 2e-3f,
                          "the bobber is at the mix of its clips: frame " + std::to_string(seen.frame) + " x " +
                              std::to_string(seen.x) + ", expected " + std::to_string(expected));
            if (std::fabs(seen.time - halfway) < 1e-4)
            {
                sawHalfway = true;
                checks.Expect(std::fabs(seen.x - 0.5f * (kSceneBobberIdleX + kSceneBobberCastX)) < 1e-3f,
                              "the frame half the fade in writes the equal mix:\n" + log);
            }
        }
        // On the virtual clock's even steps one frame lands there.
        checks.Expect(sawHalfway, "a frame lands half the fade in:\n" + log);
    }

    // The culled walker moves by the walk's motion each frame and hears OnStep in
    // the frame its clip time (z / speed, from its start) passes 0.25 s in a cycle,
    // but its foot stays where the scene put it; the strider's script takes the
    // motion every frame, so the strider stays, and its foot follows the clip.
    static void CheckWalkers(testing_support::ChildChecks& checks)
    {
        const std::vector<Walked>& walker = Record().walker;
        const std::vector<Walked>& strider = Record().strider;
        std::string log;
        for (const Walked& seen : walker)
            log += "walker frame " + std::to_string(seen.frame) + ": z " + std::to_string(seen.z) + ", foot " +
                   std::to_string(seen.footX) + "\n";
        checks.Expect(walker.size() > 20 && strider.size() > 20, "both walkers ran frames:\n" + log);
        if (walker.size() <= 20 || strider.size() <= 20)
            return;
        checks.Expect(walker.back().z > 2.0f, "the culled walker's root motion moves it:\n" + log);
        std::vector<int> expectedSteps;
        for (size_t i = 0; i < walker.size(); ++i)
        {
            const Walked& seen = walker[i];
            checks.Expect(seen.footX == 0.0f, "the culled walker's foot is not written:\n" + log);
            const float time = seen.z / kSceneWalkSpeed;
            const float was = i > 0 ? walker[i - 1].z / kSceneWalkSpeed : 0.0f;
            if (std::floor(time - kSceneWalkStepTime) > std::floor(was - kSceneWalkStepTime))
                expectedSteps.push_back(seen.frame);
            if (i > 0)
                checks.Expect(time >= was, "the walker only moves forwards:\n" + log);
        }
        std::string steps;
        for (int frame : Record().steps)
            steps += " " + std::to_string(frame);
        std::string expected;
        for (int frame : expectedSteps)
            expected += " " + std::to_string(frame);
        checks.Expect(!expectedSteps.empty() && Record().steps == expectedSteps && Record().badSteps == 0,
                      "OnStep reaches the culled walker in the frames its clip passes 0.25 s, " + expected +
                          "; heard in" + steps + "\n" + log);
        for (size_t i = 0; i < strider.size(); ++i)
        {
            const Walked& seen = strider[i];
            checks.Expect(seen.z == 0.0f, "the strider's OnAnimatorMove keeps it in place: frame " +
                                              std::to_string(seen.frame) + " z " + std::to_string(seen.z));
            if (i > 0)
                checks.Expect(seen.moves == strider[i - 1].moves + 1, "one OnAnimatorMove a frame: frame " +
                                                                          std::to_string(seen.frame) + " after " +
                                                                          std::to_string(seen.moves) + " calls");
        }
        checks.Expect(strider.back().footX >= kSceneWalkFootX0 && strider.back().footX <= kSceneWalkFootX0 + 1.0f,
                      "the strider's foot follows the walk: " + std::to_string(strider.back().footX));
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(AnimatorPlayerTest, ASwingALegacyCrossFadeACulledWalkerAndAWalkerWhoseScriptTakesTheMotionFollowTheirClips)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0),
                "The AnimationClip 'BobberPlain' used by the Animation component 'Bobber' must be marked as Legacy\\.");
}
} // namespace animator_player_tests

// The player on a Data folder made by the data builder, on the virtual clock:
// a script on the fixture's "Rig" sets the Animator's trigger "Swing" at a known
// frame and logs, after each frame's animation, the tip's position and the base
// layer's current and next states. The transition to Swing waits for Idle's
// normalised time to pass 0.75, blends the two clips over 0.25 s, and Swing's
// event at 0.5 s reaches the script with its float. The player runs in a
// death-test child.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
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
struct Heard
{
    std::vector<Seen> frames;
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
    // The native component beside this script's own (the managed faces name a class after the module).
    ::Animator* NativeAnimator()
    {
        ::Object* self = Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(this));
        Orrery::Component* component = dynamic_cast<Orrery::Component*>(self);
        return component != nullptr && component->GetGameObjectPtr() != nullptr
                   ? component->GetGameObject().QueryComponent<::Animator>()
                   : nullptr;
    }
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
    std::vector<DataBuilderGameObject> objects(2);
    objects[0].name = "Rig";
    objects[0].behaviours.push_back({0, true});
    objects[1].name = "Tip";
    objects[1].parent = 0;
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
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(AnimatorPlayerTest, ATriggeredSwingBlendsInAtTheExitTimeAndItsEventReachesTheScript)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace animator_player_tests

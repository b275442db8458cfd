// Tweens and their runner over frames of a fake clock: the per-frame values
// and the final step, zero durations and inactive hosts, the time scale, the
// colour modes, a tween replacing a running one, a runner without a host, and
// the graphic's cross-fades of its renderer colour.
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/Tweens.h"
#include "Scripts/UI/UIAssembly.h"

#include <memory>
#include <vector>

namespace tween_tests
{
namespace oe = OrreryEngine;
using oe::UI::CoroutineTween::ColorTween;
using oe::UI::CoroutineTween::FloatTween;
using oe::UI::CoroutineTween::TweenRunner;

// Plays float and colour tweens against a hand-driven clock and checks the exact values they
// deliver. The tween factory binds a reflected static callback that appends to one process-wide
// list, which the fixture empties before each test. A runner started on an Image host delivers its
// first value inside StartTween, and each later clock step lets the coroutine deliver the next.
// The clock and the time manager must be installed before a step is taken, and the manager leaves
// the context before it is destroyed. The colour tests read the canvas renderer back instead of
// the list.
std::vector<float>& Values()
{
    static std::vector<float> s_Values;
    return s_Values;
}

class TweenRecorder : public corvid::Object
{
public:
    static void OnFloat(float value) { Values().push_back(value); }
};

void PopulateTweenTestScripts(corvid::Image* image)
{
    // The method name registered here must match the string that Tween() looks up, or there is no
    // method to bind the callback to.
    CORVID_CLASS(image, TweenRecorder, "TweenTests", "TweenRecorder")
        .Method<&TweenRecorder::OnFloat>("OnFloat")
        .Register();
}
// Initialising this constant is what registers the populate step; nothing needs to read the value
// afterwards.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateTweenTestScripts);

class TweenTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The list is a function-local static that outlives each fixture, so values from an
        // earlier test would otherwise show up in this one's expectations.
        Values().clear();
        m_Clock.reset(new player_test_support::FakeTimeSource());
        m_Time = Object::Produce<TimeManager>();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        // The frames after a reset take a minimal step; the test's frames are a quarter second each.
        Step(0.0);
        Step();
    }
    // Canvases are updated and the base fixture torn down while the time manager is still current.
    // The context pointer is then nulled before the manager is destroyed so that it never dangles,
    // and the clock goes last because the manager was driven by it.
    void TearDown() override
    {
        oe::Canvas::ForceUpdateCanvases();
        UITest::TearDown();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        m_Clock.reset();
    }
    // One frame the seconds after the last: the clock, then the coroutines' frame pass.
    void Step(double seconds = 0.25)
    {
        // The clock takes an absolute time, so the steps accumulate here. The order matters: the
        // manager samples the clock in Update, and the delayed calls then see the new frame's
        // delta.
        m_Now += seconds;
        m_Clock->Set(m_Now);
        m_Time->Update();
        RunDelayed(DelayedCallManager::kDelayedFrameStep);
    }
    // Builds a fresh canvas with a 10 x 10 Image below it. An inactive host is switched off after
    // the behaviour has been added, so the component exists but its object is not active.
    oe::UI::Image* Host(bool active = true)
    {
        GameObject* canvas = MakeRect("Canvas", nullptr, Vector2f(100, 100), "Canvas");
        GameObject* go = MakeRect("Host", canvas, Vector2f(10, 10), "CanvasRenderer");
        auto* image = static_cast<oe::UI::Image*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image"));
        if (!active)
            go->SetSelfActive(false);
        return image;
    }
    static FloatTween Tween(float from, float to, float duration, bool ignoreTimeScale = false)
    {
        FloatTween tween;
        tween.set_startValue(from);
        tween.set_targetValue(to);
        tween.set_duration(duration);
        tween.set_ignoreTimeScale(ignoreTimeScale);
        // The lookup goes by name and parameter count, here 1. OnFloat is static, so the delegate
        // is created with a null target.
        const corvid::Method* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<TweenRecorder>::Get()), "OnFloat", 1);
        tween.AddOnChangedCallback(corvid::Delegate::Create<oe::Events::OrreryAction1<float>>(nullptr, method));
        return tween;
    }
    static TweenRunner<FloatTween>* Runner(oe::MonoBehaviour* host)
    {
        TweenRunner<FloatTween>* runner = TweenRunner<FloatTween>::New();
        runner->Init(host);
        return runner;
    }

    std::unique_ptr<player_test_support::FakeTimeSource> m_Clock;
    TimeManager* m_Time = nullptr;
    double m_Now = 0.0;
};

// With quarter-second frames and a duration of 1, StartTween delivers 0.25 itself and the next
// three frames deliver 0.5, 0.75 and 1.0. The fourth frame delivers the closing 1.0, and the last
// two of the six add nothing, which shows that the coroutine has ended.
TEST_F(TweenTest, ATweenStepsEachFrameAndEndsOnTheTargetTwice)
{
    TweenRunner<FloatTween>* runner = Runner(Host());
    Step();
    runner->StartTween(Tween(0.0f, 1.0f, 1.0f));
    EXPECT_EQ((std::vector<float>{0.25f}), Values());
    for (int frame = 0; frame < 6; ++frame)
        Step();
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}), Values());
}

TEST_F(TweenTest, ZeroDurationsAndInactiveHostsGiveTheTargetAtOnce)
{
    struct Case
    {
        bool active;
        float duration;
    };
    // A zero or negative duration on an active host, and a five-second tween on an inactive one,
    // must all skip the interpolation from 2 and deliver 4 once.
    for (const Case& c : {Case{true, 0.0f}, Case{true, -1.0f}, Case{false, 5.0f}})
    {
        Values().clear();
        TweenRunner<FloatTween>* runner = Runner(Host(c.active));
        Step();
        runner->StartTween(Tween(2.0f, 4.0f, c.duration));
        EXPECT_EQ((std::vector<float>{4.0f}), Values()) << c.active << " " << c.duration;
        // An active host still goes through a coroutine, so the runner holds one after the start.
        // An inactive host gets its value without one, and the field stays null.
        EXPECT_EQ(c.active, runner->m_RunningCoroutine != nullptr);
        Step();
        Step();
        EXPECT_EQ(1u, Values().size());
    }
}

TEST_F(TweenTest, AStoppedClockHoldsScaledTweensButNotUnscaledOnes)
{
    oe::UI::Image* host = Host();
    // The scale is set before a step so that the frame in which the tween starts already has a
    // scaled delta of zero.
    m_Time->SetTimeScale(0.0f);
    Step();
    TweenRunner<FloatTween>* scaled = Runner(host);
    scaled->StartTween(Tween(0.0f, 1.0f, 1.0f));
    Step();
    // One value comes from StartTween and one from the following frame, both at zero progress: the
    // callback still runs while scaled time stands still.
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), Values());
    // The scaled tween is stopped before the list is cleared, otherwise its zeros would mix with
    // the unscaled tween's 0.25 and 0.5.
    scaled->StopTween();
    Values().clear();
    TweenRunner<FloatTween>* unscaled = Runner(host);
    unscaled->StartTween(Tween(0.0f, 1.0f, 1.0f, true));
    Step();
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f}), Values());
    m_Time->SetTimeScale(1.0f);
}

TEST_F(TweenTest, ColourModesKeepTheStartsOtherChannels)
{
    struct Case
    {
        int32_t mode;
        oe::Color expected;
    };
    // Halfway from (1, 0, 0, 1) to (0, 1, 0, 0) each changing channel is 0.5. The colour-only mode
    // keeps the start's alpha of 1, and the alpha-only mode keeps the start's red, green and blue.
    const Case cases[] = {{ColorTween::AllChannels, oe::Color(0.5f, 0.5f, 0.0f, 0.5f)},
                          {ColorTween::ColorChannels, oe::Color(0.5f, 0.5f, 0.0f, 1.0f)},
                          {ColorTween::AlphaChannel, oe::Color(1.0f, 0.0f, 0.0f, 0.5f)}};
    oe::UI::Image* host = Host();
    oe::CanvasRenderer* renderer = host->get_canvasRenderer();
    const corvid::Method* setColor = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<oe::CanvasRenderer>::Get()), "SetColor", 1);
    for (const Case& c : cases)
    {
        ColorTween tween;
        tween.set_startColor(oe::Color(1, 0, 0, 1));
        tween.set_targetColor(oe::Color(0, 1, 0, 0));
        tween.set_tweenMode(c.mode);
        tween.TweenValue(0.5f); // no callback yet: nothing
        tween.AddOnChangedCallback(corvid::Delegate::Create<oe::Events::OrreryAction1<oe::Color>>(renderer, setColor));
        tween.TweenValue(0.5f);
        const oe::Color got = renderer->GetColor();
        EXPECT_FLOAT_EQ(c.expected.r, got.r) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.g, got.g) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.b, got.b) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.a, got.a) << c.mode;
    }
}

TEST_F(TweenTest, ANewTweenStopsTheRunningOne)
{
    TweenRunner<FloatTween>* runner = Runner(Host());
    Step();
    runner->StartTween(Tween(0.0f, 1.0f, 1.0f));
    Step();
    runner->StartTween(Tween(10.0f, 20.0f, 1.0f));
    Step();
    // The first tween gets as far as 0.5. Its replacement starts at once with 10 + 10 * 0.25 =
    // 12.5, then gives 15, with no 0.75 from the old tween between them.
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 12.5f, 15.0f}), Values());
    runner->StopTween();
    Step();
    EXPECT_EQ(4u, Values().size());
    EXPECT_EQ(nullptr, runner->m_RunningCoroutine);
}

TEST_F(TweenTest, ARunnerWithoutAHostWarnsAndChangesNothing)
{
    TweenRunner<FloatTween>* runner = TweenRunner<FloatTween>::New();
    Logged().clear();
    // A zero duration would deliver the target immediately on a runner with a host, so the empty
    // list shows that the missing host stops the tween before any callback.
    runner->StartTween(Tween(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(1u, Logged().size());
}

TEST_F(TweenTest, CrossFadesMoveOnlyTheRendererColour)
{
    oe::UI::Image* image = Host();
    oe::CanvasRenderer* renderer = image->get_canvasRenderer();
    renderer->SetColor(oe::Color(0.2f, 0.4f, 0.6f, 1.0f));
    Step();
    image->CrossFadeAlpha(0.5f, 0.0f, true);
    oe::Color got = renderer->GetColor();
    EXPECT_FLOAT_EQ(0.2f, got.r);
    EXPECT_FLOAT_EQ(0.6f, got.b);
    EXPECT_FLOAT_EQ(0.5f, got.a);

    // Four quarters of a second towards white, with the alpha.
    image->CrossFadeColor(oe::Color(1, 1, 1, 1), 1.0f, false, true);
    // The first quarter is applied within the call: 0.2 + 0.8 * 0.25 = 0.4. The next frame reaches
    // 0.2 + 0.8 * 0.5 = 0.6.
    EXPECT_FLOAT_EQ(0.4f, renderer->GetColor().r);
    Step();
    EXPECT_FLOAT_EQ(0.6f, renderer->GetColor().r);
    // A fade to the colour it has now stops the running one.
    image->CrossFadeColor(renderer->GetColor(), 1.0f, false, true);
    const oe::Color held = renderer->GetColor();
    Step();
    EXPECT_EQ(held.r, renderer->GetColor().r);
    // Neither flag: nothing.
    image->CrossFadeColor(oe::Color(0, 0, 0, 0), 0.0f, false, false, false);
    EXPECT_EQ(held.a, renderer->GetColor().a);
    // The fades went to the renderer's colour; the graphic's own colour property still has its red
    // of 1.
    EXPECT_EQ(1.0f, image->get_color().r);
}
} // namespace tween_tests

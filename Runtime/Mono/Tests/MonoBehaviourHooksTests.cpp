/*
 * Checks the hooks that tie script behaviours to animation, audio and camera image filters. The
 * animation test drives the enabled state through a bound float, and the audio test covers a run
 * with no audio module. The filter tests put a recording host in the camera's place, add scripts
 * to game objects and inspect which filters the host was offered, took and lost. That host has to
 * exist before a script is added, or the registration goes unseen.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"

namespace mono_behaviour_hooks_tests
{
// The plain test below uses a different suite name because googletest does not allow TEST and
// TEST_F to share one.
class MonoBehaviourHooksTest : public ScriptingFixture
{
};

TEST(MonoBehaviourHooks, ImageFilterKindFromTheMethodsAttributes)
{
    // Opaque wins over after-scale, so both rows with opaque set give 0. After-scale alone gives 2
    // and neither gives 1.
    struct Case
    {
        bool opaque, afterScale;
        int kind;
    } cases[] = {{true, true, 0}, {true, false, 0}, {false, true, 2}, {false, false, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, ImageFilterKind(c.opaque, c.afterScale)) << c.opaque << c.afterScale;
    ImageFilterRecord record = MakeImageFilterRecord(nullptr, nullptr, false, false, true);
    EXPECT_EQ(1, record.type);
    EXPECT_TRUE(record.transformsToLDR);
}

TEST_F(MonoBehaviourHooksTest, AnAnimatedEnabledValueSwitchesTheBehaviour)
{
    MonoBehaviour* behaviour = AddScript(*NewGameObject("Animated"), "Alpha");
    ASSERT_NE(nullptr, behaviour);
    MonoBehaviourPropertyBinding binding;
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Volume", false, generic));
    // The right name is not enough: the same property is refused when the flag is true.
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    BoundCurve bound;
    ASSERT_TRUE(binding.BindValue(*behaviour, generic, bound));
    EXPECT_EQ(1.0f, binding.GetFloatValue(bound));
    // The size of the value counts, not its sign: -0.5 enables, while 0.0005 is close enough to
    // zero to disable. Each step flips the state left by the one before, starting from enabled, so
    // a setter that did nothing would fail at once. Reading back gives exactly 1 or 0, not the
    // value written.
    struct Step
    {
        float value;
        bool enabled;
    } steps[] = {{0.0005f, false}, {-0.5f, true}, {0.0f, false}, {1.0f, true}};
    for (const Step& step : steps)
    {
        binding.SetFloatValue(bound, step.value);
        EXPECT_EQ(step.enabled, behaviour->GetEnabled()) << step.value;
        EXPECT_EQ(step.enabled ? 1.0f : 0.0f, binding.GetFloatValue(bound));
    }
}

TEST_F(MonoBehaviourHooksTest, WithoutTheAudioModuleABehaviourHasNoFilter)
{
    MonoBehaviour* behaviour = AddScript(*NewGameObject("Silent"), "Alpha");
    // Asked for first, so the plain getter after it also shows that the failed creation left
    // nothing behind.
    EXPECT_EQ(nullptr, MonoBehaviourGetOrCreateDSP(*behaviour));
    EXPECT_EQ(nullptr, MonoBehaviourGetDSP(*behaviour));
    MonoBehaviourSetByPassOnDSP(*behaviour, true); // nothing to do
}

// Takes filters for game objects named "Camera", as the camera module would.
class RecordingHost final : public ImageFilterHost
{
public:
    // Installs itself for its own lifetime. The destructor clears the host instead of restoring an
    // earlier one, so two of these must not overlap.
    RecordingHost() { SetImageFilterHost(this); }
    ~RecordingHost() override { SetImageFilterHost(nullptr); }
    bool AddImageFilter(GameObject& gameObject, const ImageFilter& filter) override
    {
        // Returning false refuses the filter, and a refused filter is not recorded. The conversion
        // to std::string compares the text, not the pointers.
        if (std::string(gameObject.GetName()) != "Camera")
            return false;
        added.push_back(filter);
        return true;
    }
    void RemoveImageFilter(GameObject&, const ImageFilter& filter) override { removed.push_back(filter); }
    std::vector<ImageFilter> added;
    std::vector<ImageFilter> removed;
};

TEST_F(MonoBehaviourHooksTest, OnRenderImageRegistersWithTheKindItsAttributesGive)
{
    RecordingHost host;
    struct Case
    {
        const char* script;
        int kind;
        bool toLDR;
    } cases[] = {{"ImageEffect", 1, false}, {"OpaqueScaledEffect", 0, false}, {"ScaledLDREffect", 2, true}};
    for (const Case& c : cases)
    {
        // Emptied for each case so that added[0] is this script's filter. The removed list keeps
        // growing, which is why its last entry is the one compared after disabling.
        host.added.clear();
        MonoBehaviour* behaviour = AddScript(*NewGameObject("Camera"), c.script);
        ASSERT_NE(nullptr, behaviour) << c.script;
        ASSERT_EQ(1u, host.added.size()) << c.script;
        EXPECT_EQ(behaviour, host.added[0].component);
        EXPECT_EQ(c.kind, host.added[0].type) << c.script;
        EXPECT_EQ(c.toLDR, host.added[0].transformsToLDR) << c.script;
        behaviour->SetEnabled(false);
        ASSERT_FALSE(host.removed.empty());
        EXPECT_TRUE(IsSameImageFilter(host.added[0], host.removed.back()));
    }
    // Without a camera nothing registers; a script without the method never asks.
    host.added.clear();
    AddScript(*NewGameObject("Plain"), "ImageEffect");
    AddScript(*NewGameObject("Camera"), "Alpha");
    EXPECT_TRUE(host.added.empty());
}

TEST_F(MonoBehaviourHooksTest, TheFilterCallbackRunsStartFirstThenOnRenderImage)
{
    RecordingHost host;
    AddScript(*NewGameObject("Camera"), "ImageEffect");
    ASSERT_EQ(1u, host.added.size());
    // Drops whatever was logged while the script was being added, leaving only what the callbacks
    // cause.
    test_scripts::Events().clear();
    // Two calls give three events: the first runs the pending Start before OnRenderImage, the
    // second finds Start already done.
    host.added[0].callback(host.added[0].component, nullptr, nullptr);
    host.added[0].callback(host.added[0].component, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Start ImageEffect", "OnRenderImage ImageEffect", "OnRenderImage ImageEffect"}),
              test_scripts::Events());
}
} // namespace mono_behaviour_hooks_tests

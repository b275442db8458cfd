#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"

namespace mono_behaviour_hooks_tests
{
class MonoBehaviourHooksTest : public ScriptingFixture
{
};

TEST(MonoBehaviourHooks, ImageFilterKindFromTheMethodsAttributes)
{
    struct Case
    {
        bool opaque, afterScale;
        int kind;
    } cases[] = {{true, true, 0}, {true, false, 0}, {false, true, 2}, {false, false, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, ImageFilterKind(c.opaque, c.afterScale)) << c.opaque << c.afterScale;
    ImageFilterRecord record = MakeImageFilterRecord(nullptr, nullptr, false, false, true);
    EXPECT_EQ(1, record.kind);
    EXPECT_TRUE(record.transformsToLDR);
}

TEST_F(MonoBehaviourHooksTest, AnAnimatedEnabledValueSwitchesTheBehaviour)
{
    MonoBehaviour* behaviour = AddScript(*NewGameObject("Animated"), "Alpha");
    ASSERT_NE(nullptr, behaviour);
    MonoBehaviourPropertyBinding binding;
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Volume", false, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    BoundCurve bound;
    ASSERT_TRUE(binding.BindValue(*behaviour, generic, bound));
    EXPECT_EQ(1.0f, binding.GetFloatValue(bound));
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
    EXPECT_EQ(nullptr, MonoBehaviourGetOrCreateDSP(*behaviour));
    EXPECT_EQ(nullptr, MonoBehaviourGetDSP(*behaviour));
    MonoBehaviourSetByPassOnDSP(*behaviour, true); // nothing to do
}
} // namespace mono_behaviour_hooks_tests

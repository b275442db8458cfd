// The custom data module: vector and colour streams, their random ids, the
// record's clamps and the animated values.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"

#include <gtest/gtest.h>

namespace custom_data_tests
{
// n particles with both streams on (zeroed), ages 0, 20, 40, ...
struct Streams
{
    // Ages stay within 0 to 100 for up to 6 particles; a seventh would pass the end of its
    // lifetime.
    explicit Streams(size_t n) : store(kMemParticles)
    {
        store.array_reserve(32);
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.agePercent[i] = 20.0f * float(i);
            // Each particle gets its own fixed seed, so random values differ between particles yet
            // repeat on every run.
            store.randomSeed[i] = uint32_t(31 + 7919 * i);
        }
        // Both streams are switched on after the resize, since At() and the tests index these
        // arrays for every particle.
        store.SetUsesCustomData(0);
        store.SetUsesCustomData(1);
    }
    float At(int stream, int component, size_t i) const { return store.customData[stream][component][i]; }
    ParticleSystemParticles store;
};

TEST(CustomDataModule, VectorStreamsWriteTheirComponentsOnly)
{
    CustomDataModule module(kMemParticles);
    module.SetEnabled(true);
    Streams s(5);
    module.Update(s.store, 0, 5); // both modes off: nothing written
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(0.0f, s.At(0, j, 3));
    // A marker in the third component of stream 0, which a count of 2 must leave alone. Zero could
    // not tell an untouched value from one that was cleared.
    for (size_t i = 0; i < 5; ++i)
        s.store.customData[0][2][i] = 7.0f;

    module.mode[0] = CustomDataModule::kModeVector;
    module.vectorComponentCount[0] = 2;
    module.vectors[0][0].GetWritable().Reset(kMinMaxStateScalar, 3.0f);
    module.vectors[0][1].GetWritable().Reset(kMinMaxStateCurve, 2.0f); // 2 t
    // This setting lies past the component count. If it were applied, the marker 7 would turn into
    // 9.
    module.vectors[0][2].GetWritable().Reset(kMinMaxStateScalar, 9.0f);
    // Equal two-constant settings still draw their own values.
    for (int j = 0; j < 4; ++j)
    {
        // All four components get the same 0 to 1 span, so any difference between their results
        // can come only from the random draw and not from the settings.
        MinMaxCurve& c = module.vectors[1][j].GetWritable();
        c.Reset(kMinMaxStateTwoScalars, 1.0f);
        c.minScalar = 0.0f;
    }
    module.mode[1] = CustomDataModule::kModeVector;
    // The range starts at index 1, so particle 0 must keep its zeros. The loop below reads indexes
    // 1 to 3.
    module.Update(s.store, 1, 4);
    EXPECT_EQ(0.0f, s.At(0, 0, 0)) << "outside the range";
    EXPECT_EQ(3.0f, s.At(0, 0, 2));
    // Particle 2 has age 20 x 2 = 40, so t is 0.4 and the curve gives 2 x 0.4 = 0.8.
    EXPECT_NEAR(0.8f, s.At(0, 1, 2), 1e-5f); // age 40 %
    EXPECT_EQ(7.0f, s.At(0, 2, 2)) << "components past the count keep their values";
    EXPECT_EQ(0.0f, s.At(0, 3, 2));
    for (size_t i = 1; i < 4; ++i)
    {
        float values[4];
        for (int j = 0; j < 4; ++j)
        {
            values[j] = s.At(1, j, i);
            EXPECT_GE(values[j], 0.0f);
            EXPECT_LE(values[j], 1.0f);
        }
        // One fraction shared by all components would make the four values equal. The check asks
        // only that they are not all the same, so two of them may still match by chance.
        EXPECT_FALSE(values[0] == values[1] && values[1] == values[2] && values[2] == values[3]);
    }
}

TEST(CustomDataModule, ColourStreamsAreUnclampedAndCoverEveryParticle)
{
    CustomDataModule module(kMemParticles);
    module.SetEnabled(true);
    module.mode[0] = CustomDataModule::kModeColor;
    // No Reset comes first, so this relies on a new gradient being a single colour taken from
    // maxColor. The red of 2 lies above the usual 0 to 1 range and must reach the stream as it is.
    module.colors[0].maxColor = ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f);
    // Stream 1: a gradient from black to white over the age.
    module.mode[1] = CustomDataModule::kModeColor;
    module.colors[1].Reset(kGradientStateGradient);
    Gradient& gradient = module.colors[1].GetWritableMaxGradient();
    gradient.SetNumColorKeys(2);
    gradient.GetKey(0) = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    gradient.GetKey(1) = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    gradient.GetColorTime(0) = 0;
    gradient.GetColorTime(1) = 65535;
    // Six particles have ages 0 to 100 in steps of 20, which covers both ends of the gradient.
    Streams s(6);
    module.Update(s.store, 5, 6); // the range limits vectors, not colours
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(2.0f, s.At(0, 0, i));
        EXPECT_EQ(0.5f, s.At(0, 1, i));
        EXPECT_EQ(1.0f, s.At(0, 3, i));
        // Black to white makes red equal to t: particle 3 has age 60 and should read 0.6.
        EXPECT_NEAR(0.2f * float(i), s.At(1, 0, i), 1e-3f);
    }

    // Two colours: one fraction per particle, the same for every channel.
    module.colors[0].Reset(kGradientStateRandomBetweenTwoColors);
    // With a minimum of zero and maxima of 1, 2, 3 and 4, the red channel is the drawn fraction
    // itself and the others are multiples of it. A fraction of 0.3 would give 0.3, 0.6, 0.9 and
    // 1.2, so separate draws per channel would break the ratios below.
    module.colors[0].minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    module.colors[0].maxColor = ColorRGBAf(1.0f, 2.0f, 3.0f, 4.0f);
    // The range is empty, yet the colours of all six particles must still be rewritten.
    module.Update(s.store, 0, 0);
    for (size_t i = 0; i < 6; ++i)
    {
        const float r = s.At(0, 0, i);
        EXPECT_NEAR(2.0f * r, s.At(0, 1, i), 1e-5f);
        EXPECT_NEAR(4.0f * r, s.At(0, 3, i), 1e-5f);
    }
    EXPECT_NE(s.At(0, 0, 0), s.At(0, 0, 1));
}

// The stored record of one stream pair, written by name.
struct StoredCustomData
{
    DECLARE_SERIALIZE(CustomDataModule)
    bool enabled = true;
    // Both modes and both counts lie outside the accepted values, one below and one above in each
    // pair, so a single read tests both ends of each clamp.
    int32_t modes[2] = {5, -1};
    int32_t counts[2] = {0, 9};
    MinMaxGradient colors[2];
    MinMaxCurve vectors[2][4];
};
// Names are built from the stream and component index, such as "mode0" or "vector1_3". The module
// finds its fields by these names, so a change on one side needs the same change on the other.
template <class TransferFunction> void StoredCustomData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    for (int s = 0; s < 2; ++s)
    {
        const std::string n = std::to_string(s);
        transfer.Transfer(modes[s], ("mode" + n).c_str());
        transfer.Transfer(counts[s], ("vectorComponentCount" + n).c_str());
        transfer.Transfer(colors[s], ("color" + n).c_str());
        for (int j = 0; j < 4; ++j)
            transfer.Transfer(vectors[s][j], ("vector" + n + "_" + std::to_string(j)).c_str());
    }
}

TEST(CustomDataModule, RecordsClampAndValuesAreAnimated)
{
    StoredCustomData stored;
    // The last curve of the second stream gets a value of its own, which shows that both indexes
    // in the name lead to the right slot.
    stored.vectors[1][3].Reset(kMinMaxStateScalar, 6.5f);
    CustomDataModule module(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(stored), module);
    EXPECT_TRUE(module.GetEnabled());
    // Modes are held to 0..2, so 5 becomes 2 and -1 becomes 0. Counts are held to 1..4, so 0
    // becomes 1 and 9 becomes 4.
    EXPECT_EQ(2, module.mode[0].Get());
    EXPECT_EQ(0, module.mode[1].Get());
    EXPECT_EQ(1, module.vectorComponentCount[0].Get());
    EXPECT_EQ(4, module.vectorComponentCount[1].Get());
    EXPECT_EQ(6.5f, module.vectors[1][3].Get().scalar);

    GameObject* go = CreateGameObject("custom", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemPropertyBinding binding;
    struct Case
    {
        const char* name;
        float value;
        const float* target;
    };
    CustomDataModule& live = system.GetModules().customData;
    // Each target points straight at a field of the live module. Comparing through it proves that
    // the write reached that field, which reading back through the binding alone would not. The
    // values -2 and 3 also show that these properties are not limited to 0..1.
    const Case cases[] = {{"CustomDataModule.vector0_0.scalar", 1.5f, &live.vectors[0][0].Get().scalar},
                          {"CustomDataModule.vector1_2.minScalar", -2.0f, &live.vectors[1][2].Get().minScalar},
                          {"CustomDataModule.color0.minColor.g", 0.25f, &live.colors[0].minColor.g},
                          {"CustomDataModule.color1.maxColor.a", 3.0f, &live.colors[1].maxColor.a}};
    for (const Case& c : cases)
    {
        GenericBinding generic;
        BoundCurve bound;
        ASSERT_TRUE(binding.GenerateBinding(c.name, false, generic)) << c.name;
        ASSERT_TRUE(binding.BindValue(system, generic, bound));
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(c.value, *c.target) << c.name;
        EXPECT_EQ(c.value, binding.GetFloatValue(bound)) << c.name;
    }
    GenericBinding generic;
    // The mode is a stored setting but not an animated one, so its path must be refused.
    EXPECT_FALSE(binding.GenerateBinding("CustomDataModule.mode0", false, generic));
    DestroyObjectHighLevel(go);
}
} // namespace custom_data_tests

namespace custom_data_tests
{
TEST(CustomDataModule, TheSystemStepRunsForceAndCustomDataOnItsParticles)
{
    GameObject* go = CreateGameObject("stepped", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    // The automatic seed is turned off before Play so that the run does not depend on a new seed
    // each time.
    system.GetReadOnlyState().autoRandomSeed = false;
    // Clears whatever the new system may already hold, so that only particles made under the
    // settings below are measured.
    system.Stop(kParticleSystemStopEmittingAndClear);
    // The system is taken off the manager so that the Simulate call below is what advances it.
    system.RemoveFromManager();
    ParticleSystemModules& modules = system.GetModules();
    // A lifetime of 5 seconds outlasts the 1 second simulated, so the particles are still alive
    // when they are checked.
    modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    // With no start speed, any velocity found later comes from the force alone.
    modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    // Emission comes from one burst and no steady rate, so the particles share the same age and
    // the first one stands for the motion of all.
    modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    modules.emission.data.burstCount = 1;
    modules.shape.SetEnabled(false); // every particle at the emitter
    modules.force.SetEnabled(true);
    modules.force.y.GetWritable().Reset(kMinMaxStateScalar, -2.0f);
    modules.customData.SetEnabled(true);
    modules.customData.mode[1] = CustomDataModule::kModeVector;
    modules.customData.vectors[1][0].GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    system.Play(true);
    system.Simulate(1.0f, ParticleSystem::kSimulateUseFixedTimeStep);
    ParticleSystemParticles& store = system.GetParticles();
    // This has to be an assert: the checks below read index 0 and array_size() - 1, which wraps
    // around when the store is empty.
    ASSERT_GT(store.array_size(), 0u);
    // The test never switches the stream on itself, so the step has to do it for the enabled mode.
    // Stream 0 has no mode set and stays off.
    ASSERT_TRUE(store.usesCustomData[1]);
    EXPECT_FALSE(store.usesCustomData[0]);
    // A constant force of -2 for 1 second gives a velocity of -2 and a position of -2 x 1 x 1 / 2
    // = -1. The wider position tolerance leaves room for the error of moving in steps.
    EXPECT_NEAR(-2.0f, store.velocity.y[0], 0.05f);
    EXPECT_NEAR(-1.0f, store.position.y[0], 0.1f);
    // The last particle is read to show that the values reach the end of the store.
    EXPECT_EQ(5.0f, store.customData[1][0][store.array_size() - 1]);
    DestroyObjectHighLevel(go);
}
} // namespace custom_data_tests

// Colour over lifetime and colour by speed: the 8-bit blends and multiplies,
// gradient tables, speed ranges, the record's clamp and the animated colours.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"

#include <gtest/gtest.h>

namespace color_module_tests
{
// Keys black at 0 and white at 1.
void BlackToWhite(Gradient& gradient, GradientMode mode)
{
    gradient.SetNumColorKeys(2);
    gradient.GetKey(0) = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    gradient.GetKey(1) = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Key times are 16-bit fractions, so 65535 stands for time 1 and a key at half the range would
    // sit near 32768.
    gradient.GetColorTime(0) = 0;
    gradient.GetColorTime(1) = 65535;
    gradient.SetMode(mode);
}

// Particles and their colours kept side by side, index for index. The colour array holds 8
// entries, so n must not go above 8.
struct Store
{
    explicit Store(size_t n) : particles(kMemParticles)
    {
        particles.array_reserve(32);
        particles.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            // Speed has to come only from what a test sets, so both velocities start at zero on
            // every axis.
            particles.velocity.x[i] = particles.velocity.y[i] = particles.velocity.z[i] = 0.0f;
            particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = particles.animatedVelocity.z[i] = 0.0f;
            particles.agePercent[i] = 0.0f;
            particles.randomSeed[i] = uint32_t(i * 7919);
            colors[i] = ColorRGBA32(255, 255, 255, 255);
        }
    }
    ParticleSystemParticles particles;
    ColorRGBA32 colors[8];
};

TEST(ColorModules, EightBitBlendsAndMultiplies)
{
    const ColorRGBA32 black(0, 0, 0, 0), white(255, 255, 255, 255);
    // A weight of 255 stops one step short of the second colour: 255 x 255 / 256 gives 254 going
    // up, and 1 is left going down. Weight 0 returns the first colour exactly.
    EXPECT_EQ(254, BlendColor32(black, white, 255).r);
    EXPECT_EQ(0, BlendColor32(black, white, 0).r);
    EXPECT_EQ(1, BlendColor32(white, black, 255).r);

    // Constant white leaves colours as they are in both paths.
    ColorModule module(kMemParticles);
    module.gradient.Reset(kGradientStateColor);
    Store store(3);
    store.colors[1] = ColorRGBA32(17, 128, 200, 3);
    module.Update(store.particles, store.colors);
    // Uneven channel values show that multiplying by white loses nothing. In the single path 255
    // becomes 256 / 256, so 17 stays 17 and an alpha of 3 stays 3.
    EXPECT_EQ(ColorRGBA32(17, 128, 200, 3), store.colors[1]);
    ParticleSystemParticle record = {};
    record.startLifetime = 2.0f;
    ColorRGBA32 single(17, 128, 200, 3);
    module.UpdateSingle(record, single);
    EXPECT_EQ(ColorRGBA32(17, 128, 200, 3), single);

    // Half grey on 200: 200 x 128 / 255 rounded in the bulk path, floor(200 x 129 / 256) in the single one.
    module.gradient.maxColor = ColorRGBAf(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f);
    // Update multiplies the colours in place, so the input is set again here. The two roundings
    // agree on 200 (100.4 rounded, 100.8 floored) but not on every input: 1 would round to 1 in
    // bulk (0.502) and floor to 0 in the single path (0.504). Pick new inputs with that in mind.
    store.colors[0] = ColorRGBA32(200, 200, 200, 255);
    module.Update(store.particles, store.colors);
    EXPECT_EQ(100, store.colors[0].r);
    single = ColorRGBA32(200, 200, 200, 255);
    module.UpdateSingle(record, single);
    EXPECT_EQ(100, single.r);
}

TEST(ColorModules, OverLifetimeFollowsTheGradientTable)
{
    // The gradient's state is not reset here, so the results below depend on a new module already
    // reading its max gradient.
    ColorModule module(kMemParticles);
    BlackToWhite(module.gradient.GetWritableMaxGradient(), kGradientModeBlend);
    Store store(4);
    // Ages are percentages of the lifetime, out of order on purpose of lookup by value: red should
    // be 255 x age / 100, which is 127.5 at age 50 and 63.75 at age 25. The tolerance of 1 covers
    // the rounding.
    const float ages[4] = {0.0f, 50.0f, 100.0f, 25.0f};
    for (int i = 0; i < 4; ++i)
        store.particles.agePercent[i] = ages[i];
    module.Update(store.particles, store.colors);
    EXPECT_EQ(0, store.colors[0].r);
    EXPECT_NEAR(127, store.colors[1].r, 1);
    EXPECT_EQ(255, store.colors[2].r) << "age 100 takes the last key exactly";
    EXPECT_NEAR(63, store.colors[3].r, 1);
    EXPECT_EQ(255, store.colors[1].a);

    // Fixed keys: the colour of the first key after t, no blending between keys.
    BlackToWhite(module.gradient.GetWritableMaxGradient(), kGradientModeFixed);
    // A fresh store is needed because the first Update already darkened the other one's colours,
    // and a second multiply would build on them.
    Store fixed(4);
    for (int i = 0; i < 4; ++i)
        fixed.particles.agePercent[i] = ages[i];
    module.Update(fixed.particles, fixed.colors);
    // Ages 50 and 25 both lie between the keys, so both take the white key at 1. A table left over
    // from blend mode would give about 127 and 63 instead, so this also checks that a changed
    // gradient takes effect.
    EXPECT_EQ(255, fixed.colors[1].r);
    EXPECT_EQ(255, fixed.colors[3].r);

    // A record of start lifetime 0 takes the gradient's start.
    BlackToWhite(module.gradient.GetWritableMaxGradient(), kGradientModeBlend);
    ParticleSystemParticle record = {};
    ColorRGBA32 single(255, 255, 255, 255);
    // Both lifetimes in the record are zero, so an age worked out by division would be 0 / 0.
    // Black shows that time 0 is used instead.
    module.UpdateSingle(record, single);
    EXPECT_EQ(0, single.r);
}

TEST(ColorModules, BySpeedMapsTheRange)
{
    ColorBySpeedModule module(kMemParticles);
    BlackToWhite(module.gradient.GetWritableMaxGradient(), kGradientModeBlend);
    struct Case
    {
        float x, y, speed;
        int red;
    };
    // Red is 255 times the place of the speed between x and y: 0.5 in 0..1 gives 127.5. A reversed
    // range runs backwards, so in 5..1 speed 1 is white and speed 5 is black. Equal ends act as a
    // step: 2..2 is black at 2 and white at 2.5, but 0..0 stays black even at speed 3.
    const Case cases[] = {{0.0f, 0.0f, 3.0f, 0},   {2.0f, 2.0f, 2.0f, 0}, {2.0f, 2.0f, 2.5f, 255},
                          {5.0f, 1.0f, 1.0f, 255}, {5.0f, 1.0f, 5.0f, 0}, {0.0f, 1.0f, 0.5f, 127}};
    for (const Case& c : cases)
    {
        module.range = Vector2f(c.x, c.y);
        Store store(1);
        // The other two axes are zero, so the length of the velocity equals this value.
        store.particles.velocity.y[0] = c.speed;
        module.Update(store.particles, store.colors);
        EXPECT_NEAR(c.red, store.colors[0].r, 1) << c.x << " " << c.y << " at " << c.speed;
    }
}

// The colour-by-speed record as stored, range written by name.
struct StoredBySpeed
{
    // The macro gets the module's type name, not this struct's, because the written record is read
    // back as that module.
    DECLARE_SERIALIZE(ColorBySpeedModule)
    bool enabled = true;
    MinMaxGradient gradient;
    // The negative start is outside what the module accepts and gives the read something to clamp;
    // 3 is valid and must come through unchanged.
    Vector2f range = Vector2f(-2.0f, 3.0f);
};
template <class TransferFunction> void StoredBySpeed::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}

TEST(ColorModules, RecordsClampTheRangeAndColoursAreAnimated)
{
    StoredBySpeed stored;
    ColorBySpeedModule module(kMemParticles);
    // The record is written from one type and read into another, so the field names in the two
    // Transfer functions have to match.
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(stored), module);
    EXPECT_TRUE(module.GetEnabled());
    EXPECT_EQ(0.0f, module.range.x);
    EXPECT_EQ(3.0f, module.range.y);

    GameObject* go = CreateGameObject("coloured", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemPropertyBinding binding;
    GenericBinding generic;
    BoundCurve bound;
    // The steps depend on each other: GenerateBinding turns the path into a generic binding,
    // BindValue ties that to this system, and only then can the bound value be set or read. The
    // asserts stop the test before an unbound curve is used.
    ASSERT_TRUE(binding.GenerateBinding("ColorModule.gradient.maxColor.g", false, generic));
    ASSERT_TRUE(binding.BindValue(system, generic, bound));
    binding.SetFloatValue(bound, 0.25f);
    EXPECT_EQ(0.25f, system.GetModules().color.gradient.maxColor.g);
    EXPECT_EQ(0.25f, binding.GetFloatValue(bound));
    ASSERT_TRUE(binding.GenerateBinding("ColorBySpeedModule.range.x", false, generic));
    ASSERT_TRUE(binding.BindValue(system, generic, bound));
    binding.SetFloatValue(bound, -4.0f);
    // A value written by animation goes through the same lower limit as a stored one, so -4 ends
    // as 0.
    EXPECT_EQ(0.0f, system.GetModules().colorBySpeed.range.x);
    // The range belongs to the colour-by-speed module, so the same property under the other
    // module's name must be refused.
    EXPECT_FALSE(binding.GenerateBinding("ColorModule.range.x", false, generic));
    DestroyObjectHighLevel(go);
}
} // namespace color_module_tests

// The animation binding of particle properties.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"

#include <gtest/gtest.h>

namespace particle_binding_tests
{
// Tests how a property name becomes an animated value and how the binding registers itself. A name
// is hashed into a GenericBinding, BindValue resolves that against one particle system into a
// BoundCurve, and reads and writes then go through the BoundCurve. RecordingAnimation stands in
// for the animation module and remembers the last registration, which lets the second test watch
// the binding arrive and be withdrawn.
class RecordingAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(const Orrery::Type&, int kind, IAnimationBinding* binding) override
    {
        lastKind = kind;
        lastBinding = binding;
        // Calls that pass a null binding count too, so a withdrawal shows up here as a
        // registration.
        ++registrations;
    }
    int lastKind = 0;
    IAnimationBinding* lastBinding = nullptr;
    int registrations = 0;
};

TEST(ParticleBinding, IdsAreTheCrcOfTheNameAndUnknownNamesBindNothing)
{
    EXPECT_EQ(int32_t(0x5DC96485u), ParticleSystemPropertyBinding::PropertyID("ColorModule.enabled"));
    GameObject* go = CreateGameObject("bound", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemPropertyBinding binding;

    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding("ColorModule.enabled", false, generic));
    BoundCurve bound;
    ASSERT_TRUE(binding.BindValue(system, generic, bound));
    // The color module starts disabled, and a bool reads as 0 or 1 through the float interface.
    EXPECT_EQ(0.0f, binding.GetFloatValue(bound));
    binding.SetFloatValue(bound, 1.0f);
    EXPECT_TRUE(system.GetModules().color.GetEnabled());
    EXPECT_EQ(1.0f, binding.GetFloatValue(bound));

    ASSERT_TRUE(binding.GenerateBinding("looping", false, generic));
    ASSERT_TRUE(binding.BindValue(system, generic, bound));
    binding.SetFloatValue(bound, 0.0f);
    EXPECT_FALSE(system.GetLoop());

    GenericBinding unknown;
    EXPECT_FALSE(binding.GenerateBinding("ColorModule.nothing", false, unknown));
    // The id is filled in even when generation fails, so callers must go by the return value and
    // not by the attribute.
    EXPECT_EQ(uint32_t(ParticleSystemPropertyBinding::PropertyID("ColorModule.nothing")), unknown.attribute);
    BoundCurve none;
    EXPECT_FALSE(binding.BindValue(system, unknown, none));
    // The binding still describes the valid looping property, so the refusal below can come only
    // from this flag.
    generic.isPPtrCurve = true;
    EXPECT_FALSE(binding.BindValue(system, generic, none));
    DestroyObjectHighLevel(go);
}

TEST(ParticleBinding, RegistrationIsWithdrawnBeforeTheBindingIsFreed)
{
    IAnimation* previous = GetIAnimation();
    // Cleanup runs while the previous interface is still installed, so that a registration made
    // earlier can be withdrawn from it.
    ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface();
    SetIAnimation(nullptr);
    ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface();
    EXPECT_EQ(nullptr, ParticleSystemPropertyBinding::Get()); // no animation module: nothing

    RecordingAnimation animation;
    SetIAnimation(&animation);
    ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface();
    ASSERT_NE(nullptr, ParticleSystemPropertyBinding::Get());
    EXPECT_EQ(kParticleSystemBindingKind, animation.lastKind);
    EXPECT_EQ(ParticleSystemPropertyBinding::Get(), animation.lastBinding);
    ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface();
    // Withdrawing means registering null for the same kind, which together with the first call
    // makes two registrations.
    EXPECT_EQ(nullptr, animation.lastBinding);
    EXPECT_EQ(2, animation.registrations);
    // The recorder is a local object, so the global pointer must not keep pointing at it after the
    // test.
    SetIAnimation(previous);
}
} // namespace particle_binding_tests

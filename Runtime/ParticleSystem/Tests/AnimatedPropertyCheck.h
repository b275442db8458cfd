#pragma once
// Writes animated particle properties by name and checks what reads back.
//
//   const AnimatedPropertyCase cases[] = {{"ForceModule.x.scalar", 2.0f, 2.0f}};
//   ExpectAnimatedProperties(system, cases);
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"

#include <gtest/gtest.h>

struct AnimatedPropertyCase
{
    const char* name;
    float written, read;
};

template <size_t N> void ExpectAnimatedProperties(ParticleSystem& system, const AnimatedPropertyCase (&cases)[N])
{
    ParticleSystemPropertyBinding binding;
    for (const AnimatedPropertyCase& c : cases)
    {
        GenericBinding generic;
        BoundCurve bound;
        ASSERT_TRUE(binding.GenerateBinding(c.name, false, generic)) << c.name;
        ASSERT_TRUE(binding.BindValue(system, generic, bound));
        binding.SetFloatValue(bound, c.written);
        EXPECT_EQ(c.read, binding.GetFloatValue(bound)) << c.name;
    }
}

/*
 * Checks the property table by itself, with two properties that live in globals instead of in a
 * component. The fixture registers both; the tests then go from path to hash to bound curve and
 * call the functions through it. They also cover refused paths, reference curves and two paths
 * with the same hash. The globals are not reset between tests, so a test has to write a value
 * before it relies on one.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Transform/Transform.h"

namespace generic_property_binding_tests
{
// Two properties kept in plain globals; the target object is only passed through.
float g_Intensity = 0.0f;
float g_Range = 0.0f;
// Recorded by the intensity pair alone, to show that the object stored in the curve is the one
// handed to the functions.
Object* g_LastTarget = nullptr;

float GetIntensity(Object& target)
{
    g_LastTarget = &target;
    return g_Intensity;
}
void SetIntensity(Object& target, float value)
{
    g_LastTarget = &target;
    g_Intensity = value;
}
float GetRange(Object&)
{
    return g_Range;
}
void SetRange(Object&, float value)
{
    g_Range = value;
}

// The intensity entry gets index 0 and the range entry index 1. The two types are simply
// GameObject and Transform; they have to differ so that a mixed-up entry is noticed.
class GenericPropertyBindingRegistry : public testing::Test
{
protected:
    GenericPropertyBindingRegistry() : m_Target(Object::Produce<GameObject>())
    {
        m_LightType = TypeOf<GameObject>();
        m_RendererType = TypeOf<Transform>();
        m_Binding.Register("m_Intensity", m_LightType, &GetIntensity, &SetIntensity);
        m_Binding.Register("m_Range", m_RendererType, &GetRange, &SetRange);
    }
    ~GenericPropertyBindingRegistry() override { DestroySingleObject(m_Target); }

    GenericPropertyBinding m_Binding;
    GameObject* m_Target;
    const Orrery::Type* m_LightType;
    const Orrery::Type* m_RendererType;
};

TEST_F(GenericPropertyBindingRegistry, PathsHashAsStandardCrc32AndBindToTheirGetterSetterAndType)
{
    GenericBinding generic;
    ASSERT_TRUE(m_Binding.GenerateBinding(core::string("m_Intensity"), false, generic));
    EXPECT_EQ(0x35929989u, generic.attribute); // zlib's crc32 of the 11 bytes

    BoundCurve bound;
    ASSERT_TRUE(m_Binding.BindValue(*m_Target, generic, bound));
    EXPECT_EQ(0, GetBoundCurveCustomIndex(bound));
    EXPECT_EQ(m_Target, bound.targetObject);
    EXPECT_EQ(m_LightType, m_Binding.GetTargetType(GetBoundCurveCustomIndex(bound)));

    m_Binding.SetFloatValue(bound, 3.5f);
    EXPECT_FLOAT_EQ(3.5f, g_Intensity);
    EXPECT_FLOAT_EQ(3.5f, m_Binding.GetFloatValue(bound));
    EXPECT_EQ(m_Target, g_LastTarget);

    // The same two records are used again, so the bind has to replace index 0 with 1 for the
    // second type to come back.
    ASSERT_TRUE(m_Binding.GenerateBinding(core::string("m_Range"), false, generic));
    ASSERT_TRUE(m_Binding.BindValue(*m_Target, generic, bound));
    EXPECT_EQ(m_RendererType, m_Binding.GetTargetType(GetBoundCurveCustomIndex(bound)));
    // With two entries, 2 is the first index past the end and -1 lies below the start.
    EXPECT_EQ(nullptr, m_Binding.GetTargetType(2));
    EXPECT_EQ(nullptr, m_Binding.GetTargetType(-1));
}

TEST_F(GenericPropertyBindingRegistry, UnknownPathsAndObjectReferenceCurvesAreRefusedAndLeaveTheRecordsAlone)
{
    const char* refused[] = {"m_intensity", "M_Intensity", "m_Intensity ", "", "m_Color.r"};
    for (const char* path : refused)
    {
        GenericBinding generic;
        // A marker put in beforehand; if a refused call wrote the attribute, 77 would be gone.
        generic.attribute = 77;
        EXPECT_FALSE(m_Binding.GenerateBinding(core::string(path), false, generic)) << path;
        EXPECT_EQ(77u, generic.attribute) << path;
    }

    GenericBinding generic;
    generic.attribute = 77;
    // The path is registered, so the reference flag alone causes the refusal.
    EXPECT_FALSE(m_Binding.GenerateBinding(core::string("m_Intensity"), true, generic));
    EXPECT_EQ(77u, generic.attribute);

    // A reference binding of a registered hash is not bound either; the curve stays as it was.
    generic.attribute = GenericPropertyPathHash("m_Intensity");
    generic.isPPtrCurve = true;
    BoundCurve bound;
    EXPECT_FALSE(m_Binding.BindValue(*m_Target, generic, bound));
    EXPECT_EQ(nullptr, bound.targetPtr);
    EXPECT_EQ(nullptr, bound.targetObject);
    EXPECT_EQ(0, m_Binding.GetPPtrValue(bound));
}

TEST(GenericPropertyBindingCollision, PathsWithEqualHashesBindTheFirstRegistered)
{
    // "plumless" and "buckeroo" share their CRC-32.
    ASSERT_EQ(GenericPropertyPathHash("plumless"), GenericPropertyPathHash("buckeroo"));
    GenericPropertyBinding binding;
    binding.Register("plumless", TypeOf<GameObject>(), &GetIntensity, &SetIntensity);
    // Stored at index 1, yet a search for its hash stops at index 0, so the curve below gets the
    // first entry's type.
    binding.Register("buckeroo", TypeOf<Transform>(), &GetRange, &SetRange);

    GameObject* target = Object::Produce<GameObject>();
    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding(core::string("buckeroo"), false, generic));
    BoundCurve bound;
    ASSERT_TRUE(binding.BindValue(*target, generic, bound));
    EXPECT_EQ(0, GetBoundCurveCustomIndex(bound));
    EXPECT_EQ(TypeOf<GameObject>(), binding.GetTargetType(GetBoundCurveCustomIndex(bound)));
    DestroySingleObject(target);
}
} // namespace generic_property_binding_tests

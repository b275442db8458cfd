// The value types' engine halves: slerps clamped, the conjugate as the
// inverse, Euler round trips in the engine's order, matrix inverse and TRS,
// script-made curves sorted and owned by their managed objects, rect offsets,
// and layer names without a tag manager.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ManagedException.h"

#include <cmath>
#include <string>

namespace
{
namespace oe = OrreryEngine;

// Runs body and returns the class name of the managed exception it raised: "" if none was raised,
// "(null)" if the exception or its class is missing. The message is written only when something
// was raised, so otherwise it keeps its earlier text.
template <class Body> std::string MathRaised(Body&& body, std::string* message = nullptr)
{
    try
    {
        body();
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        if (message)
            *message = exception ? corvid::ToUTF8(exception->message).c_str() : "";
        return exception && exception->klass ? exception->klass->name : "(null)";
    }
    return "";
}

class ValueTypeBindingsTests : public ScriptingFixture
{
protected:
    // Registration has to precede the first script call that resolves one of these functions, so
    // it is done once, before any test of the suite.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterValueTypeBindings();
    }
};

TEST_F(ValueTypeBindingsTests, SlerpsClampAndTheInverseIsTheConjugate)
{
    const oe::Vector3 a(1.0f, 0.0f, 0.0f);
    const oe::Vector3 b(0.0f, 1.0f, 0.0f);
    // Values at or below 0 must give the start and those at or above 1 the end. Without the clamp,
    // -1 and 3 would run past the two vectors.
    for (float t : {-1.0f, 0.0f})
        EXPECT_TRUE(oe::Vector3::Slerp(a, b, t) == a) << t;
    for (float t : {1.0f, 3.0f})
        EXPECT_TRUE(oe::Vector3::Slerp(a, b, t) == b) << t;
    // Halfway between two perpendicular unit vectors is 45 degrees, so x and y are both about
    // 0.7071. A straight blend would give 0.5.
    const oe::Vector3 half = oe::Vector3::Slerp(a, b, 0.5f);
    EXPECT_NEAR(half.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(half.y, std::sqrt(0.5f), 1e-5f);

    // The squared length is 1 + 4 + 9 + 16 = 30. A full inverse would divide by it, so the exact
    // whole numbers expected below show that only the signs of x, y and z change.
    const oe::Quaternion q(1.0f, 2.0f, 3.0f, 4.0f); // not unit length
    const oe::Quaternion inverse = oe::Quaternion::Inverse(q);
    EXPECT_EQ(inverse.x, -1.0f);
    EXPECT_EQ(inverse.y, -2.0f);
    EXPECT_EQ(inverse.z, -3.0f);
    EXPECT_EQ(inverse.w, 4.0f);
    const oe::Quaternion turn = oe::Quaternion::Euler(0.0f, 90.0f, 0.0f);
    const oe::Quaternion past = oe::Quaternion::Slerp(oe::Quaternion(0.0f, 0.0f, 0.0f, 1.0f), turn, 2.0f);
    EXPECT_TRUE(oe::Quaternion::op_Equality(past, turn));
}

TEST_F(ValueTypeBindingsTests, EulerAnglesRoundTripAndTinyQuaternionsReadAsIdentity)
{
    struct Case
    {
        float x, y, z;
    };
    const Case cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {80, 170, 250}};
    for (const Case& c : cases)
    {
        const oe::Quaternion q = oe::Quaternion::Euler(c.x, c.y, c.z);
        // Rotations are compared rather than angles, because different angle triples can describe
        // the same rotation and {80, 170, 250} need not come back as written.
        const oe::Quaternion back = oe::Quaternion::EulerVector(q.get_eulerAngles());
        EXPECT_TRUE(oe::Quaternion::op_Equality(q, back)) << c.x << " " << c.y << " " << c.z;
    }
    // A length of 1e-7 lies under the 0.00001 limit of the conversion, so the value is replaced by
    // the identity and not scaled up to unit length.
    const oe::Vector3 tiny = oe::Quaternion(1e-7f, 0.0f, 0.0f, 0.0f).get_eulerAngles();
    EXPECT_NEAR(tiny.x, 0.0f, 0.01f);
    EXPECT_NEAR(tiny.y, 0.0f, 0.01f);
}

TEST_F(ValueTypeBindingsTests, MatrixInverseUndoesTrs)
{
    const oe::Matrix4x4 trs = oe::Matrix4x4::TRS(oe::Vector3(1.0f, -2.0f, 3.0f), oe::Quaternion::Euler(10, 20, 30),
                                                 oe::Vector3(2.0f, 2.0f, 2.0f));
    const oe::Vector3 point(0.5f, 0.25f, -1.0f);
    const oe::Vector3 moved = trs.MultiplyPoint3x4(point);
    const oe::Vector3 back = trs.get_inverse().MultiplyPoint3x4(moved);
    EXPECT_NEAR(back.x, point.x, 1e-4f);
    EXPECT_NEAR(back.y, point.y, 1e-4f);
    EXPECT_NEAR(back.z, point.z, 1e-4f);
    // The second matrix has the same rotation and scale but no translation, so the difference
    // leaves just the translation's x, 1.
    EXPECT_NEAR(moved.x - oe::Matrix4x4::TRS(oe::Vector3(0, 0, 0), oe::Quaternion::Euler(10, 20, 30),
                                             oe::Vector3(2.0f, 2.0f, 2.0f))
                              .MultiplyPoint3x4(point)
                              .x,
                1.0f, 1e-5f);
}

TEST_F(ValueTypeBindingsTests, CurvesSortTheirKeysAndRaiseTheEngineErrors)
{
    // Times are given as 2, 0, 1 so that the order read back can only come from sorting.
    corvid::ArrayOf<oe::Keyframe>* keys = corvid::NewArray<oe::Keyframe>(3);
    keys->Data()[0] = oe::Keyframe(2.0f, 20.0f);
    keys->Data()[1] = oe::Keyframe(0.0f, 0.0f);
    keys->Data()[2] = oe::Keyframe(1.0f, 10.0f);
    oe::AnimationCurve* curve = oe::AnimationCurve::New(keys);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->get_length(), 3);
    corvid::ArrayOf<oe::Keyframe>* sorted = curve->GetKeys();
    ASSERT_EQ(sorted->Length(), 3u);
    EXPECT_EQ(sorted->Data()[0].m_Time, 0.0f);
    EXPECT_EQ(sorted->Data()[1].m_Time, 1.0f);
    EXPECT_EQ(sorted->Data()[2].m_Time, 2.0f);
    // The value must travel with its time: the key passed first, (2, 20), is now at index 2.
    EXPECT_EQ(curve->get_Item(2).m_Value, 20.0f);
    EXPECT_EQ(curve->Evaluate(0.0f), 0.0f);
    EXPECT_EQ(curve->Evaluate(2.0f), 20.0f);
    std::string message;
    // Index 3 equals the length, the first one past the end.
    EXPECT_EQ(MathRaised([&] { curve->get_Item(3); }, &message), "IndexOutOfRangeException");
    EXPECT_EQ(message, "GetKey");

    // A null array makes an empty curve, whose GetKeys still returns an array of length 0 and not
    // null.
    oe::AnimationCurve* empty = oe::AnimationCurve::New(nullptr);
    EXPECT_EQ(empty->get_length(), 0);
    EXPECT_EQ(empty->GetKeys()->Length(), 0u);

    // Once the engine curve is gone: a negative index is refused first, the rest is "GetRef".
    oe::AnimationCurve::Finalize(curve);
    // Cleanup deletes the engine curve but leaves its address in the object. Clearing it makes the
    // next calls find null and raise, and a later cleanup would delete null, which does nothing.
    curve->m_Ptr.value = nullptr;
    // The sign of the index is tested before the curve is fetched, so this is still an index
    // error. Evaluate has no such test and fails on the missing curve.
    EXPECT_EQ(MathRaised([&] { curve->get_Item(-1); }, &message), "IndexOutOfRangeException");
    EXPECT_EQ(message, "GetKey");
    EXPECT_EQ(MathRaised([&] { curve->Evaluate(0.5f); }, &message), "NullReferenceException");
    EXPECT_EQ(message, "GetRef");
    oe::AnimationCurve::Finalize(empty);
    empty->m_Ptr.value = nullptr;
}

TEST_F(ValueTypeBindingsTests, RectOffsetsStartAtZeroAndSumTheirSides)
{
    oe::RectOffset* offset = oe::RectOffset::New();
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->get_left() + offset->get_right() + offset->get_top() + offset->get_bottom(), 0);
    // Four different values, one of them negative, so a mixed-up side would show: 3 + 4 = 7 across
    // and -1 + 6 = 5 down.
    offset->set_left(3);
    offset->set_right(4);
    offset->set_top(-1);
    offset->set_bottom(6);
    EXPECT_EQ(offset->get_horizontal(), 7);
    EXPECT_EQ(offset->get_vertical(), 5);
    oe::Gradient* gradient = oe::Gradient::New();
    ASSERT_NE(gradient, nullptr);
    // Shows that Init stored a native gradient in the managed object.
    EXPECT_NE(gradient->m_Ptr.value, nullptr);
    EXPECT_EQ(oe::LayerMask::NameToLayer(corvid::NewString("Water")), -1); // no tag manager loaded
}
} // namespace

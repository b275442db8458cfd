/*
 * Exercises the curve, gradient, rectangle, bounds, ray, plane and small value types against
 * values worked out by hand. Value types are built in place and mostly compared through a boxed
 * Equals, which is stricter than == for Bounds and looser for a Rect holding NaN. The classes with
 * an engine half are made through New and released through Finalize, and the cleanup counters then
 * show whether the engine object was freed. Those counts accumulate within a test, so the order of
 * the steps matters and the first expected value of 1 needs a counter that starts at zero.
 */
#include "Scripts/Engine/Math/Tests/ValueTypeTestSupport.h"

#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "corvid/Heap.h"

#include <cmath>
#include <limits>

namespace OrreryEngine
{
namespace value_type_tests
{
namespace
{
// GoogleTest names the suite after the fixture class, so the empty subclass gives the curve tests
// their own group while they share the common setup.
class CurveTests : public ValueTypeFixture
{
};
class GeometryTests : public ValueTypeFixture
{
};

// Copies the list into a managed array in the order given, without sorting, so a test can hand the
// engine keys that are out of time order.
corvid::ArrayOf<Keyframe>* Keys(std::initializer_list<Keyframe> keys)
{
    corvid::ArrayOf<Keyframe>* array = corvid::NewArray<Keyframe>(keys.size());
    uintptr_t i = 0;
    for (const Keyframe& key : keys)
        (*array)[i++] = key;
    return array;
}

TEST_F(CurveTests, KeyframesAndCurvesGoThroughTheEngine)
{
    // The two-argument constructor takes time and value and leaves both tangents at zero.
    const Keyframe key(2.0f, 5.0f);
    EXPECT_EQ(key.get_time(), 2.0f);
    EXPECT_EQ(key.m_Value, 5.0f);
    EXPECT_EQ(key.m_InTangent, 0.0f);
    EXPECT_EQ(key.m_OutTangent, 0.0f);

    // A null key array is valid input and means an empty curve. Its get_keys must then be an array
    // of length 0, not null.
    AnimationCurve* empty = AnimationCurve::New(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty->m_Ptr.value, nullptr); // written by the engine inside Init
    EXPECT_EQ(empty->get_length(), 0);
    ASSERT_NE(empty->get_keys(), nullptr);
    EXPECT_EQ(empty->get_keys()->Length(), 0u);

    // The keys go in as times 2, 0, 1. Index 0 reads back time 0 and index 2 reads back value 20,
    // so indices follow time and not the order of the array.
    AnimationCurve* curve = AnimationCurve::New(Keys({Keyframe(2, 20), Keyframe(0, 0), Keyframe(1, 10)}));
    ASSERT_EQ(curve->get_length(), 3);
    EXPECT_EQ(curve->get_Item(0).get_time(), 0.0f);
    EXPECT_EQ(curve->get_Item(2).m_Value, 20.0f);
    EXPECT_EQ(curve->Evaluate(1.0f), 10.0f);
    // With three keys the valid indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(RaisedClass([&] { curve->get_Item(3); }), "IndexOutOfRangeException");
    std::string message;
    EXPECT_EQ(RaisedClass([&] { curve->get_Item(-1); }, &message), "IndexOutOfRangeException");
    EXPECT_EQ(message, "GetKey");

    // keys is a fresh copy each time.
    corvid::ArrayOf<Keyframe>* copy = curve->get_keys();
    ASSERT_EQ(copy->Length(), 3u);
    (*copy)[1].m_Value = 99.0f;
    // Writing 99 into the returned array leaves the curve's middle key at 10: editing the array
    // does not edit the curve.
    EXPECT_EQ(curve->get_keys()->Data()[1].m_Value, 10.0f);
    EXPECT_NE(curve->get_keys(), copy);

    // A curve whose engine object is gone raises the engine's null reference.
    AnimationCurve* detached = AnimationCurve::New(nullptr);
    // Only the handle is cleared; the managed object stays valid. The exception therefore has to
    // come from the check on the engine object, not from a null receiver.
    detached->m_Ptr.value = nullptr;
    EXPECT_EQ(RaisedClass([&] { detached->Evaluate(0.0f); }), "NullReferenceException");
}

TEST_F(CurveTests, FinalisersFreeTheEngineObjectAndPassOnAFailure)
{
    AnimationCurve* curve = AnimationCurve::New(nullptr);
    AnimationCurve::Finalize(curve);
    EXPECT_EQ(CurveCleanups(), 1);

    AnimationCurve* failing = AnimationCurve::New(nullptr);
    // Armed after New, so the failure hits the cleanup inside the next Finalize. The exception
    // must reach the caller and not be swallowed there.
    FailNextCurveCleanup();
    EXPECT_EQ(RaisedClass([&] { AnimationCurve::Finalize(failing); }), "InvalidOperationException");

    // Unreachable curves are finalised by the collector.
    for (int i = 0; i < 8; ++i)
        AnimationCurve::New(nullptr);
    // The curve finalised by hand is already in the count, so at most two of the eight dropped
    // curves are needed to reach 3. The loop stops as soon as that happens and gives up after five
    // rounds.
    for (int attempt = 0; attempt < 5 && CurveCleanups() < 3; ++attempt)
    {
        corvid::heap::Collect();
        corvid::heap::RunFinalizers();
    }
    EXPECT_GE(CurveCleanups(), 3); // conservative scanning may keep a few alive
}

TEST_F(CurveTests, GradientWithoutItsEngineHalfRaisesMissingMethod)
{
    // The engine's Init for gradients is not available in this test, so New must raise an
    // exception that names the full method. The search accepts other text around that name.
    std::string message;
    EXPECT_EQ(RaisedClass([] { Gradient::New(); }, &message), "MissingMethodException");
    EXPECT_NE(message.find("OrreryEngine.Gradient::Init()"), std::string::npos) << message;
}

TEST_F(GeometryTests, RectContainmentOverlapAndEdges)
{
    const Rect r(0, 0, 10, 10);
    struct Case
    {
        Vector2 point;
        bool inside;
    };
    // The minimum edges belong to the rectangle and the maximum edges do not: (0, 0) is inside,
    // while x = 10 or y = 10 is outside. NaN fails the comparisons and counts as outside.
    const Case cases[] = {{Vector2(0, 0), true},   {Vector2(9.99f, 5), true},   {Vector2(10, 5), false},
                          {Vector2(5, 10), false}, {Vector2(-0.01f, 5), false}, {Vector2(kNaN, 5), false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(r.Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
        // The z of 123 must make no difference; the Vector3 form tests x and y only.
        EXPECT_EQ(r.ContainsPoint3(Vector3(c.point.x, c.point.y, 123.0f)), c.inside);
    }
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5))); // touching only
    EXPECT_TRUE(r.Overlaps(Rect(9, 9, 5, 5)));

    // A negative size makes this rectangle run from 10 down to 5 on both axes. The plain test
    // finds no overlap with 6 to 7; with inverse allowed the edges are ordered first, and 5 to 10
    // contains 6 to 7.
    const Rect inverted(10, 10, -5, -5), small(6, 6, 1, 1);
    EXPECT_FALSE(inverted.Overlaps(small));
    EXPECT_FALSE(inverted.OverlapsInverse(small, false));
    EXPECT_TRUE(inverted.OverlapsInverse(small, true));
    const Rect ordered = Rect::OrderMinMax(inverted);
    EXPECT_TRUE(ordered.Equals(corvid::Box(Rect(5, 5, 5, 5))));

    Rect moved(2, 3, 10, 20);
    // The x range is 2 to 12. Moving the near edge to 5 keeps 12, so the width becomes 7.
    moved.set_xMin(5);
    EXPECT_EQ(moved.get_xMax(), 12.0f); // the far edge stays
    EXPECT_EQ(moved.get_width(), 7.0f);
    // The y range is 3 to 23. Moving the far edge to 10 keeps the near edge at 3, so the height
    // becomes 7.
    moved.set_yMax(10);
    EXPECT_EQ(moved.get_height(), 7.0f);
    moved.set_yMin(0);
    EXPECT_EQ(moved.get_yMax(), 10.0f);
    EXPECT_TRUE(Rect(0, 0, 4, 2).get_center().Equals(corvid::Box(Vector2(2, 1))));
    EXPECT_TRUE(Rect(1, 2, 4, 2).get_max().Equals(corvid::Box(Vector2(5, 4))));
}

TEST_F(GeometryTests, RectComparisons)
{
    // -0 and +0 compare equal but differ in the sign bit, and the hash is built from the bits, so
    // equal rectangles can have different hashes.
    const Rect a(0, 0, 1, 1), b(-0.0f, 0, 1, 1);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.Equals(corvid::Box(b)));
    EXPECT_NE(a.GetHashCode(), b.GetHashCode());
    // == follows float comparison, where NaN differs from itself, while Equals treats two NaN
    // components as equal.
    const Rect n(kNaN, 0, 1, 1);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n.Equals(corvid::Box(n)));
    EXPECT_TRUE(Rect(0, 0, 1, 1) != Rect(0, 0, 1, 1.0001f));
    // The bit patterns of the floats 1 to 4. The hash mixes x, width, y and height in that order,
    // so 3 comes before 2. Shifting 0x40400000 left by 2 no longer fits in 32 bits, hence
    // ShiftLeft for that term.
    const int32_t one = 0x3f800000, two = 0x40000000, three = 0x40400000, four = 0x40800000;
    EXPECT_EQ(Rect(1, 2, 3, 4).GetHashCode(), one ^ ShiftLeft(three, 2) ^ (two >> 2) ^ (four >> 1));
    EXPECT_EQ(corvid::ToUTF8(Rect(1, 2, 3, 4).ToString()), "Rect(x 1.00, y 2.00, width 3.00, height 4.00)");
}

TEST_F(GeometryTests, BoundsSizeAndEncapsulation)
{
    // The constructor takes the full size, and the box stores half of it as extents: (2, 4, 6)
    // becomes (1, 2, 3).
    Bounds box(Vector3(0, 0, 0), Vector3(2, 4, 6));
    EXPECT_TRUE(box.get_extents().Equals(corvid::Box(Vector3(1, 2, 3))));
    EXPECT_TRUE(box.get_size().Equals(corvid::Box(Vector3(2, 4, 6))));
    const Bounds before = box;
    // This point lies within the extents (1, 2, 3) around the origin, so the box must come out
    // exactly unchanged.
    box.Encapsulate(Vector3(0.5f, -1, 2));
    EXPECT_TRUE(box.Equals(corvid::Box(before)));
    // Only x grows, from -1 to 1 into -1 to 5. That gives centre 2 and extent 3, with y and z as
    // before.
    box.Encapsulate(Vector3(5, 0, 0));
    EXPECT_TRUE(box.get_center().Equals(corvid::Box(Vector3(2, 0, 0))));
    EXPECT_TRUE(box.get_extents().Equals(corvid::Box(Vector3(3, 2, 3))));
    EXPECT_TRUE(box.get_min().Equals(corvid::Box(Vector3(-1, -2, -3))));
    box.set_size(Vector3(1, 1, 1));
    EXPECT_TRUE(box.get_extents().Equals(corvid::Box(Vector3(0.5f, 0.5f, 0.5f))));

    // The centres differ by about a millionth in z: == tolerates that, Equals does not.
    const Bounds a(Vector3(1, 2, 3), Vector3(2, 2, 2)), near(Vector3(1, 2, 3 + 1e-6f), Vector3(2, 2, 2));
    EXPECT_TRUE(a == near);
    EXPECT_FALSE(a.Equals(corvid::Box(near)));
    EXPECT_EQ(a.GetHashCode(), Vector3(1, 2, 3).GetHashCode() ^ (Vector3(1, 1, 1).GetHashCode() << 2));
    EXPECT_EQ(corvid::ToUTF8(a.ToString()), "Center: (1.0, 2.0, 3.0), Extents: (1.0, 1.0, 1.0)");
}

TEST_F(GeometryTests, RaysAndPlanes)
{
    // The direction is normalised on construction, so the distance given to GetPoint is in world
    // units: 2 along (0, -1, 0) from y = 5 is y = 3.
    const Ray ray(Vector3(0, 5, 0), Vector3(0, -10, 0));
    EXPECT_TRUE(ray.get_direction().Equals(corvid::Box(Vector3(0, -1, 0))));
    EXPECT_TRUE(ray.GetPoint(2.0f).Equals(corvid::Box(Vector3(0, 3, 0))));
    // A direction as short as 1e-6 becomes the zero vector instead of being scaled up to length 1.
    EXPECT_TRUE(Ray(Vector3(), Vector3(1e-6f, 0, 0)).get_direction().Equals(corvid::Box(Vector3())));

    // The distance is minus the dot product of the unit normal and the point: -(1 * 1) = -1.
    const Plane ground(Vector3(0, 3, 0), Vector3(0, 1, 0)); // normal normalised, distance -1
    EXPECT_EQ(ground.m_Distance, -1.0f);
    struct Case
    {
        Ray ray;
        bool hit;
        float enter;
    };
    // Enter is the height above the plane over the speed towards it. From y = 5 the height is 4,
    // giving 4 going down and -4 going up; from y = -1 it is -2, giving 2 going up.
    const Case cases[] = {
        {Ray(Vector3(0, 5, 0), Vector3(0, -1, 0)), true, 4.0f},
        {Ray(Vector3(0, 5, 0), Vector3(1, 0, 0)), false, 0.0f},  // parallel
        {Ray(Vector3(0, 5, 0), Vector3(0, 1, 0)), false, -4.0f}, // moving away along the normal
        {Ray(Vector3(0, -1, 0), Vector3(0, 1, 0)), true, 2.0f},
    };
    for (const Case& c : cases)
    {
        // A start value that no case expects, so the check below also proves that a miss writes
        // enter: 0 when parallel, the negative distance when the plane is behind.
        float enter = 123.0f;
        EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit) << c.ray.origin.y << " " << c.ray.direction.x;
        EXPECT_EQ(enter, c.enter);
    }
}

TEST_F(GeometryTests, SmallTypes)
{
    EXPECT_EQ((RangeInt{5, 7}).get_end(), 12);
    EXPECT_EQ((RangeInt{INT32_MAX, 1}).get_end(), INT32_MIN); // wraps like script integers

    EXPECT_EQ(LayerMask::op_ImplicitToInt(LayerMask::op_Implicit(-5)), -5);
    EXPECT_EQ(LayerMask::op_Implicit(1 << 4).get_value(), 16);
    EXPECT_EQ(LayerMask::NameToLayer(corvid::NewString("Water")), 4);
    EXPECT_EQ(LayerMask::NameToLayer(corvid::NewString("Nowhere")), -1);

    BoneWeight a;
    a.set_weight0(0.5f);
    a.set_boneIndex0(3);
    BoneWeight b = a;
    EXPECT_TRUE(a.Equals(corvid::Box(b)));
    b.m_BoneIndex2 = 1;
    EXPECT_FALSE(a.Equals(corvid::Box(b)));
    b = a;
    b.m_Weight3 = kNaN;
    a.m_Weight3 = kNaN;
    EXPECT_TRUE(a.Equals(corvid::Box(b))); // weights compared as a Vector4
    BoneWeight h;
    h.m_BoneIndex0 = 1;
    h.m_BoneIndex1 = 2;
    // A negative index shows that the right shift keeps the sign: -8 >> 2 is -2, where an unsigned
    // shift would give 0x3ffffffe.
    h.m_BoneIndex2 = -8;
    h.m_BoneIndex3 = 6;
    h.m_Weight0 = 1.0f;
    h.m_Weight3 = -2.0f;
    const int32_t one = 0x3f800000, minusTwo = int32_t(0xc0000000);
    // Indices 0 to 3 come first, then weights 0 to 3 as bit patterns. The two zero terms are
    // weights 1 and 2, which were left unset.
    EXPECT_EQ(h.GetHashCode(),
              1 ^ (2 << 2) ^ (-8 >> 2) ^ (6 >> 1) ^ ShiftLeft(one, 5) ^ (0 << 4) ^ (0 >> 4) ^ (minusTwo >> 3));
}

TEST_F(GeometryTests, RectOffsetsOwnTheirRecordUnlessAStyleDoes)
{
    RectOffset* offset = RectOffset::New();
    ASSERT_NE(offset, nullptr);
    offset->set_left(1);
    offset->set_right(2);
    offset->set_top(3);
    offset->set_bottom(5);
    EXPECT_EQ(offset->get_horizontal(), 3);
    EXPECT_EQ(offset->get_vertical(), 8);
    EXPECT_EQ(corvid::ToUTF8(offset->ToString()), "RectOffset(left 1, right 2, top 3, bottom 5)");
    RectOffset::Finalize(offset);
    EXPECT_EQ(OffsetCleanups(), 1);

    RectOffset* owner = RectOffset::New();
    // A string serves as the style here, because the test needs only a non-null object in that
    // place.
    corvid::Object* style = corvid::NewString("a style stands here");
    // Both objects now point at one record, so a value set through borrowed is read back through
    // owner.
    RectOffset* borrowed = RectOffset::NewForStyle(style, owner->m_Ptr);
    borrowed->set_left(7);
    EXPECT_EQ(owner->get_left(), 7);
    // With a source style set, finalising must leave the record alone. The count stays at 1 and
    // owner still reads 7.
    RectOffset::Finalize(borrowed);
    EXPECT_EQ(OffsetCleanups(), 1); // the style's record stays
    EXPECT_EQ(owner->get_left(), 7);

    RectOffset* detached = RectOffset::NewForStyle(nullptr, corvid::IntPtr{});
    EXPECT_EQ(RaisedClass([&] { detached->get_top(); }), "NullReferenceException");
}
} // namespace
} // namespace value_type_tests
} // namespace OrreryEngine

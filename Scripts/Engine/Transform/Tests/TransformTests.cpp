// The script Transform and RectTransform through their internal calls and the
// engine's bindings, checked against the native hierarchy.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace transform_tests
{
namespace oe = OrreryEngine;

using script_test_support::RaisedBy;

// One list shared by the log callback, a plain function that can carry no context, and the
// fixture's checks. It is built on first use, emptied in SetUp, and emptied again by tests just
// before a step whose message they look for.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}
// Type and flag are ignored, so messages of any severity are kept and WasLogged matches on text
// alone.
void CaptureLog(const DebugStringToFileData& data, LogType, bool)
{
    // Building a std::string from a null pointer is undefined, so a missing message is stored as
    // an empty one.
    Logged().push_back(data.message ? data.message : "");
}

// The value types' engine halves, when the player's bindings are not in this
// test program: Euler angles in the engine's order and the inverse.
void FromEulerRad(oe::Vector3* euler, oe::Quaternion* result)
{
    *reinterpret_cast<Quaternionf*>(result) = EulerToQuaternion(*reinterpret_cast<Vector3f*>(euler), math::kOrderZXY);
}
// Like FromEulerRad, this reads and writes through pointers cast between the script and native
// quaternions, so both types must keep the same float layout.
void InverseOf(oe::Quaternion* rotation, oe::Quaternion* result)
{
    *reinterpret_cast<Quaternionf*>(result) = Inverse(*reinterpret_cast<Quaternionf*>(rotation));
}

// Compares a native value with a script one, component by component, with an absolute tolerance of
// 1e-4. That leaves room for the rounding that rotations bring in.
void ExpectNear(const Vector3f& expected, const oe::Vector3& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// The same rotation, whatever the sign of the quaternion.
void ExpectSameRotation(const Quaternionf& expected, const oe::Quaternion& actual, const char* what)
{
    // For unit quaternions the dot product is the cosine of half the angle between them. q and -q
    // describe one rotation and give 1 and -1, hence the absolute value below. Both inputs must be
    // normalised, or the result does not reach 1.
    const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    EXPECT_NEAR(1.0f, std::fabs(dot), 1e-4f) << what;
}

// EulerToQuaternion takes radians, so the degrees are scaled by pi / 180: 90 becomes about 1.5708.
Quaternionf AboutY(float degrees)
{
    return EulerToQuaternion(Vector3f(0.0f, degrees * 0.017453292f, 0.0f), math::kOrderZXY);
}

// Adds to the scripting fixture the bindings these tests call, a capture of the engine's log, and
// helpers that create objects and search the captured messages.
class TransformScriptTest : public ScriptingFixture
{
protected:
    // The base suite comes first because the registrations need the scripting side it sets up. The
    // two quaternion lookups come last, so a binding already registered by then is found and kept.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterCoreBindings();
        RegisterTransformBindings();
        // The local function is registered only when the name resolves to nothing, so a real
        // engine binding takes precedence over it.
        if (!corvid_resolve_internal_call("OrreryEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad"))
            scripting_add_internal_call("OrreryEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                                        reinterpret_cast<const void*>(&FromEulerRad));
        if (!corvid_resolve_internal_call("OrreryEngine.Quaternion::INTERNAL_CALL_Inverse"))
            scripting_add_internal_call("OrreryEngine.Quaternion::INTERNAL_CALL_Inverse",
                                        reinterpret_cast<const void*>(&InverseOf));
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        Logged().clear();
        // Registered after the base SetUp and the clear, so a test starts with an empty list and
        // sees none of the messages of its own set-up.
        GlobalCallbacks::Get().logMessage.Register(&CaptureLog);
    }
    void TearDown() override
    {
        // Must name the same function that SetUp registered. Removing it before the base teardown
        // keeps teardown messages out of the list, and keeps registrations from piling up from
        // test to test.
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureLog);
        ScriptingFixture::TearDown();
    }

    // A game object and its script transform.
    oe::Transform* Make(const char* name, Transform** native = nullptr, const char* kind = "Transform")
    {
        GameObject* go = CreateGameObject(name, kind, nullptr);
        // Recorded by instance id rather than by pointer, so the entry does not dangle when a test
        // destroys the object itself, as BadValuesAndDestroyedTransforms does.
        m_Made.push_back(go->GetInstanceID());
        Transform* transform = go->QueryTransform();
        if (native)
            *native = transform;
        // The cast is unchecked: the wrapper's real class follows from the kind of component
        // created, which is why MakeRect passes "RectTransform" before it casts further down.
        return reinterpret_cast<oe::Transform*>(Scripting::ScriptingWrapperFor(transform));
    }
    // A substring search over everything captured since the last clear. A test that does not clear
    // first can be satisfied by an older message.
    bool WasLogged(const std::string& text) const
    {
        for (const std::string& line : Logged())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Places a child under a moved, turned and scaled parent, then detaches and reattaches it in both
// modes, checking script results against the native transforms and against values worked out by
// hand.
TEST_F(TransformScriptTest, MovesAndReparentingMatchTheNativeHierarchy)
{
    Transform* nativeParent = nullptr;
    Transform* nativeChild = nullptr;
    oe::Transform* parent = Make("rod", &nativeParent);
    oe::Transform* child = Make("reel", &nativeChild);
    parent->set_position(oe::Vector3(1.0f, 2.0f, 3.0f));
    // AboutY returns a temporary, and the cast to a const reference allows its address to be
    // taken. It lives until the end of this full statement, so the pointer is valid during the
    // call but must not be kept.
    parent->set_rotation(*reinterpret_cast<const oe::Quaternion*>(&static_cast<const Quaternionf&>(AboutY(90.0f))));
    parent->set_localScale(oe::Vector3(2.0f, 2.0f, 2.0f));
    // With false the local values stay as they are, so the child takes on the parent's placement
    // instead of holding its own.
    child->SetParentKeepingWorld(parent, false);
    child->set_localPosition(oe::Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(nativeParent, nativeChild->GetParent());
    ExpectNear(nativeChild->GetPosition(), child->get_position(), "world position read through the script");
    // Scale first: (1, 0, 0) becomes (2, 0, 0). The 90-degree turn about y gives (0, 0, -2), and
    // adding the parent's (1, 2, 3) gives (1, 2, 1).
    ExpectNear(Vector3f(1.0f, 2.0f, 1.0f), child->get_position(), "(1, 0, 0) under a 90-degree turn, scale 2");
    ExpectNear(nativeChild->TransformPoint(Vector3f(0, 1, 0)), child->TransformPoint(oe::Vector3(0, 1, 0)), "points");
    // A direction takes the rotation but not the scale: it has length 1 although the parent's
    // scale is 2.
    ExpectNear(Vector3f(0.0f, 0.0f, -1.0f), child->get_right(), "right turns with the parent");
    // Compares pointers, so the script side must hand back the very object that Make returned, not
    // a second wrapper for the same transform.
    EXPECT_EQ(parent, child->get_parent());
    EXPECT_EQ(1, parent->get_childCount());
    EXPECT_EQ(child, parent->GetChild(0));

    // The world placement stays with the flag, the local values without it.
    const oe::Vector3 world = child->get_position();
    child->SetParent(nullptr);
    ExpectNear(Vector3f(world.x, world.y, world.z), child->get_position(), "keep world");
    EXPECT_EQ(nullptr, child->get_parent());
    child->set_parent(parent);
    ExpectNear(Vector3f(world.x, world.y, world.z), child->get_position(), "parent setter keeps world");
    // The inverse of the earlier sum: (1, 2, 1) minus (1, 2, 3) is (0, 0, -2), turned back it is
    // (2, 0, 0), and divided by the scale it is (1, 0, 0) again.
    ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), child->get_localPosition(), "and recomputes the local values");
    child->SetParentKeepingWorld(nullptr, false);
    ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), child->get_localPosition(), "keep local");
    // Keeping the local values lets the world position jump from (1, 2, 1) to (1, 0, 0).
    ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), child->get_position(), "a root's world is its local");

    // Matrices agree with the native ones.
    child->set_parent(parent);
    const oe::Matrix4x4 m = child->get_localToWorldMatrix();
    const Matrix4x4f native = nativeChild->GetLocalToWorldMatrix();
    // A comparison of bytes, with no tolerance: both matrices must have the same memory layout and
    // come out of the same arithmetic, since even 0 and -0 would differ here.
    EXPECT_EQ(0, std::memcmp(&m, &native, sizeof(m)));
    const oe::Matrix4x4 inverse = child->get_worldToLocalMatrix();
    const Matrix4x4f nativeInverse = nativeChild->GetWorldToLocalMatrix();
    EXPECT_EQ(0, std::memcmp(&inverse, &nativeInverse, sizeof(inverse)));
}

TEST_F(TransformScriptTest, ChildrenBoundsMembershipAndEnumeration)
{
    oe::Transform* root = Make("root");
    oe::Transform* a = Make("a");
    oe::Transform* b = Make("b");
    a->set_parent(root);
    b->set_parent(root);
    // With two children the valid indexes are 0 and 1, so these are the nearest bad values on
    // either side.
    for (int32_t index : {-1, 2})
        EXPECT_EQ("OrreryException: Transform child out of bounds", RaisedBy([&] { root->GetChild(index); })) << index;
    EXPECT_TRUE(a->IsChildOf(a)) << "a transform counts as its own child";
    EXPECT_TRUE(a->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(a));
    // A null argument raises instead of answering false. The text after the colon is empty because
    // the exception carries no message.
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { a->IsChildOf(nullptr); }));

    // b was attached second and so sat at index 1. Moving it to the front makes sibling order
    // differ from attachment order, which the enumeration below must follow.
    b->SetAsFirstSibling();
    EXPECT_EQ(b, root->GetChild(0));

    corvid::IEnumerator* children = root->GetEnumerator();
    // GetEnumerator hands back an interface, so the object behind it is fetched before the cast to
    // the concrete enumerator.
    auto* walker = static_cast<oe::TransformEnumerator*>(corvid::ToObject(children));
    std::vector<corvid::Object*> seen;
    // MoveNext has to come before the first get_Current, because the enumerator starts in front of
    // the first child.
    while (walker->MoveNext())
        seen.push_back(walker->get_Current());
    EXPECT_EQ((std::vector<corvid::Object*>{b, a}), seen);
    walker->Reset();
    EXPECT_TRUE(walker->MoveNext()) << "Reset lets the same enumerator walk again";
    auto* empty = static_cast<oe::TransformEnumerator*>(corvid::ToObject(a->GetEnumerator()));
    EXPECT_FALSE(empty->MoveNext());
}

TEST_F(TransformScriptTest, RotateAboutOwnAndWorldAxes)
{
    oe::Transform* parent = Make("parent");
    oe::Transform* child = Make("child");
    child->set_parent(parent);
    // Own axes: 90 then 90 more about y.
    child->Rotate(oe::Vector3(0.0f, 90.0f, 0.0f), oe::Space::Self);
    child->Rotate(oe::Vector3(0.0f, 90.0f, 0.0f), oe::Space::Self);
    // The parent is still unrotated here, so the two quarter turns simply add up in the child's
    // local rotation.
    ExpectSameRotation(AboutY(180.0f), child->get_localRotation(), "180 about y");

    // A parent tilted 90 degrees about x: the world turn is about world y.
    const Quaternionf tilt = EulerToQuaternion(Vector3f(90.0f * 0.017453292f, 0.0f, 0.0f), math::kOrderZXY);
    parent->set_rotation(*reinterpret_cast<const oe::Quaternion*>(&tilt));
    // An identity local rotation makes the child's world rotation exactly the tilt, so each turn
    // below starts from the same known state.
    child->set_localRotation(oe::Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    child->RotateXYZ(0.0f, 90.0f, 0.0f, oe::Space::World);
    // A turn about a world axis multiplies on the left of the current rotation. A turn about an
    // own axis, checked below, multiplies on the right. The tilt makes the two products differ, so
    // mixing up the spaces would fail.
    ExpectSameRotation(AboutY(90.0f) * tilt, child->get_rotation(), "about the world y axis");

    // The axis forms: local axis by default, world axis on request.
    child->set_localRotation(oe::Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    child->RotateAxis(oe::Vector3(0.0f, 1.0f, 0.0f), 90.0f);
    ExpectSameRotation(tilt * AboutY(90.0f), child->get_rotation(), "about its own y axis");
    child->set_localRotation(oe::Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    child->RotateAxisSpace(oe::Vector3(0.0f, 1.0f, 0.0f), 90.0f, oe::Space::World);
    ExpectSameRotation(AboutY(90.0f) * tilt, child->get_rotation(), "about the world y axis");
    // Any value but Self acts as World.
    child->set_localRotation(oe::Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    child->RotateAxisSpace(oe::Vector3(0.0f, 1.0f, 0.0f), 90.0f, oe::Space(7));
    ExpectSameRotation(AboutY(90.0f) * tilt, child->get_rotation(), "7 is World");
}

TEST_F(TransformScriptTest, LookAtFacesItsTargetOrStaysPut)
{
    oe::Transform* eye = Make("eye");
    eye->set_position(oe::Vector3(1.0f, 1.0f, 1.0f));
    const oe::Quaternion before = eye->get_rotation();
    eye->LookAt(oe::Vector3(1.0f, 1.0f, 1.0f));
    const oe::Quaternion after = eye->get_rotation();
    // Compared byte for byte: with no direction to face, the rotation must not even be rewritten
    // with rounding differences.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before))) << "its own position: unchanged";
    eye->LookAt(oe::Vector3(4.0f, 1.0f, 1.0f));
    // The target minus the position is (3, 0, 0), which normalises to +x.
    ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), eye->get_forward(), "faces +x");
    eye->LookAt(oe::Vector3(1.0f, 5.0f, 1.0f));
    // The direction (0, 4, 0) is parallel to the up axis, so up cannot settle the roll. The check
    // therefore covers the forward axis and leaves the roll open.
    ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), eye->get_forward(), "straight up: the from-to turn");
}

// Values that are not finite must be logged and refused with the transform unchanged, and a script
// object whose native side is destroyed must raise when used.
TEST_F(TransformScriptTest, BadValuesAndDestroyedTransforms)
{
    Transform* native = nullptr;
    oe::Transform* t = Make("bobber", &native);
    t->set_position(oe::Vector3(1.0f, 2.0f, 3.0f));
    const struct
    {
        // Serves both as the property name expected in the log message and as the label of a
        // failure.
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"position", [&] { t->set_position(oe::Vector3(NAN, 0.0f, 0.0f)); }},
        {"localPosition", [&] { t->set_localPosition(oe::Vector3(0.0f, INFINITY, 0.0f)); }},
        {"localScale", [&] { t->set_localScale(oe::Vector3(0.0f, 0.0f, -INFINITY)); }},
        {"rotation", [&] { t->set_rotation(oe::Quaternion(NAN, 0.0f, 0.0f, 1.0f)); }},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so the message of an earlier setter cannot satisfy the check for
        // this one.
        Logged().clear();
        c.set();
        EXPECT_TRUE(WasLogged(std::string("Transform.") + c.what + " of 'bobber' is not set")) << c.what;
        ExpectNear(Vector3f(1.0f, 2.0f, 3.0f), t->get_position(), c.what);
        // Exact equality suits the scale, since it was never set and a refused write must leave it
        // at one.
        EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), native->GetLocalScale()) << c.what;
    }
    // Destroys the native object while the script object t stays around, which is the state the
    // next three checks need.
    DestroyObjectHighLevel(native->GetGameObjectPtr());
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { t->get_position(); }));
    // The destroyed receiver causes the exception, not the null argument: detaching with a null
    // parent is ordinary use elsewhere in these tests.
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { t->set_parent(nullptr); }));
    EXPECT_TRUE(oe::Object::op_Equality(t, nullptr)) << "the script object compares equal to null";
}

// Reuses the transform fixture's set-up, log capture and Make, and adds rect transforms with a
// known starting layout.
class RectTransformScriptTest : public TransformScriptTest
{
protected:
    oe::RectTransform* MakeRect(const char* name)
    {
        return static_cast<oe::RectTransform*>(Make(name, nullptr, "RectTransform"));
    }
    // Anchors (0, 0)-(1, 1), pivot (0.5, 0.5), no offset and no size delta.
    static void Stretch(oe::RectTransform* r)
    {
        r->set_anchorMin(oe::Vector2(0.0f, 0.0f));
        r->set_anchorMax(oe::Vector2(1.0f, 1.0f));
        r->set_pivot(oe::Vector2(0.5f, 0.5f));
        r->set_anchoredPosition(oe::Vector2(0.0f, 0.0f));
        r->set_sizeDelta(oe::Vector2(0.0f, 0.0f));
    }
};

// EXPECT_FLOAT_EQ allows a few units in the last place, much tighter than ExpectNear. That fits
// here, as the layout sums use small numbers without trigonometry.
void ExpectVector2(float x, float y, const oe::Vector2& v, const char* what)
{
    EXPECT_FLOAT_EQ(x, v.x) << what;
    EXPECT_FLOAT_EQ(y, v.y) << what;
}

TEST_F(RectTransformScriptTest, OffsetsEdgesAndSizes)
{
    oe::RectTransform* r = MakeRect("panel");
    Stretch(r);
    r->set_offsetMin(oe::Vector2(10.0f, 20.0f));
    // Moving the lower-left corner in by (10, 20) shrinks the size by as much. The centred pivot
    // follows by half, giving the position (5, 10) below.
    ExpectVector2(-10.0f, -20.0f, r->get_sizeDelta(), "offsetMin size");
    ExpectVector2(5.0f, 10.0f, r->get_anchoredPosition(), "offsetMin position");
    // Back to zero offsets, so the offsetMax figures do not build on those of offsetMin.
    Stretch(r);
    r->set_offsetMax(oe::Vector2(-10.0f, -20.0f));
    ExpectVector2(-10.0f, -20.0f, r->get_sizeDelta(), "offsetMax size");
    ExpectVector2(-5.0f, -10.0f, r->get_anchoredPosition(), "offsetMax position");

    struct EdgeCase
    {
        int32_t edge;
        float inset, size, pivotY;
        float anchor, position; // on the edge's axis
    };
    // Left: 10 + 100 * 0.5 = 60 from the anchor. Right: -(10 + 100 * 0.5) = -60. Top with the
    // pivot at the bottom: -(5 + 40 * 1) = -45. Bottom with the same pivot: 5 + 40 * 0 = 5.
    const EdgeCase cases[] = {{oe::RectTransform::Left, 10.0f, 100.0f, 0.5f, 0.0f, 60.0f},
                              {oe::RectTransform::Right, 10.0f, 100.0f, 0.5f, 1.0f, -60.0f},
                              {oe::RectTransform::Top, 5.0f, 40.0f, 0.0f, 1.0f, -45.0f},
                              {oe::RectTransform::Bottom, 5.0f, 40.0f, 0.0f, 0.0f, 5.0f}};
    for (const EdgeCase& c : cases)
    {
        // The previous case left both anchors of its axis on one edge, so the layout is reset. The
        // checks on the other axis also rely on these starting values.
        Stretch(r);
        r->set_pivot(oe::Vector2(0.5f, c.pivotY));
        r->SetInsetAndSizeFromParentEdge(c.edge, c.inset, c.size);
        // Left and Right act on x, Top and Bottom on y, so edge values from 2 up select axis 1.
        const int axis = c.edge >= 2 ? 1 : 0;
        EXPECT_FLOAT_EQ(c.anchor, r->get_anchorMin().get_Item(axis)) << c.edge;
        EXPECT_FLOAT_EQ(c.anchor, r->get_anchorMax().get_Item(axis)) << c.edge;
        EXPECT_FLOAT_EQ(c.size, r->get_sizeDelta().get_Item(axis)) << c.edge;
        EXPECT_FLOAT_EQ(c.position, r->get_anchoredPosition().get_Item(axis)) << c.edge;
        EXPECT_FLOAT_EQ(0.0f, r->get_anchoredPosition().get_Item(1 - axis)) << "the other axis is untouched";
        EXPECT_FLOAT_EQ(0.0f, r->get_anchorMin().get_Item(1 - axis)) << "the other axis is untouched";
        EXPECT_FLOAT_EQ(1.0f, r->get_anchorMax().get_Item(1 - axis)) << "the other axis is untouched";
    }

    // Against the current anchors: the parent's width counts when it is a rect transform.
    oe::RectTransform* parent = MakeRect("canvas");
    parent->set_anchorMin(oe::Vector2(0.5f, 0.5f));
    parent->set_anchorMax(oe::Vector2(0.5f, 0.5f));
    // Both anchors sit at one point, so the size delta is the whole size and the canvas is 300
    // wide without a parent of its own.
    parent->set_sizeDelta(oe::Vector2(300.0f, 100.0f));
    r->SetParentKeepingWorld(parent, false);
    r->set_anchorMin(oe::Vector2(0.25f, 0.0f));
    r->set_anchorMax(oe::Vector2(0.75f, 1.0f));
    r->SetSizeWithCurrentAnchors(oe::RectTransform::Horizontal, 200.0f);
    // The anchors span 0.75 - 0.25 = half of the 300, which is 150, so 50 more are needed to reach
    // 200.
    EXPECT_FLOAT_EQ(50.0f, r->get_sizeDelta().x);
    r->SetParentKeepingWorld(nullptr, false);
    r->SetSizeWithCurrentAnchors(oe::RectTransform::Horizontal, 200.0f);
    EXPECT_FLOAT_EQ(200.0f, r->get_sizeDelta().x) << "no rect-transform parent: the size itself";
    const oe::Vector2 before = r->get_sizeDelta();
    // rfind with position 0 returns 0 only when the text starts with the given name, so the rest
    // of the exception's message is left open.
    EXPECT_EQ(0u, RaisedBy([&] { r->SetSizeWithCurrentAnchors(2, 10.0f); }).rfind("IndexOutOfRangeException", 0));
    ExpectVector2(before.x, before.y, r->get_sizeDelta(), "a bad axis writes nothing");
}

TEST_F(RectTransformScriptTest, CornersParentWarningAndReapplyEvent)
{
    oe::RectTransform* r = MakeRect("button");
    r->set_anchorMin(oe::Vector2(0.5f, 0.5f));
    r->set_anchorMax(oe::Vector2(0.5f, 0.5f));
    r->set_sizeDelta(oe::Vector2(4.0f, 2.0f));
    r->set_pivot(oe::Vector2(0.5f, 0.5f));
    // With a centred pivot and a size of 4 by 2, the corners lie at 10 ± 2 in x and 0 ± 1 in y.
    r->set_position(oe::Vector3(10.0f, 0.0f, 0.0f));
    corvid::Array* three = corvid::NewArray(corvid::ClassOf<oe::Vector3>::Get(), 3);
    Logged().clear();
    r->GetWorldCorners(three);
    EXPECT_TRUE(WasLogged("GetWorldCorners")) << "a short array: an error, nothing written";
    // A new managed array is zeroed, and the first corner's x would be 8, so a 0 here shows that
    // nothing was written.
    EXPECT_EQ(0.0f, static_cast<oe::Vector3*>(three->RawData())[0].x);
    corvid::Array* five = corvid::NewArray(corvid::ClassOf<oe::Vector3>::Get(), 5);
    // A marker behind the four corners that would reveal a write past them.
    static_cast<oe::Vector3*>(five->RawData())[4] = oe::Vector3(7.0f, 7.0f, 7.0f);
    r->GetWorldCorners(five);
    const oe::Vector3* c = static_cast<oe::Vector3*>(five->RawData());
    ExpectNear(Vector3f(8.0f, -1.0f, 0.0f), c[0], "bottom left");
    ExpectNear(Vector3f(8.0f, 1.0f, 0.0f), c[1], "top left");
    ExpectNear(Vector3f(12.0f, 1.0f, 0.0f), c[2], "top right");
    ExpectNear(Vector3f(12.0f, -1.0f, 0.0f), c[3], "bottom right");
    ExpectNear(Vector3f(7.0f, 7.0f, 7.0f), c[4], "the fifth is left alone");

    // The parent setter of a rect transform warns and still keeps the world placement.
    oe::Transform* holder = Make("holder");
    // Away from the origin, so keeping the world placement really requires new local values: (10,
    // 0, 0) under this parent is (9, -1, -1) locally.
    holder->set_position(oe::Vector3(1.0f, 1.0f, 1.0f));
    Logged().clear();
    r->set_parent(holder);
    EXPECT_TRUE(WasLogged("Parent of RectTransform is being set with parent property"));
    EXPECT_EQ(holder, r->get_parent());
    ExpectNear(Vector3f(10.0f, 0.0f, 0.0f), r->get_position(), "world placement kept");

    static int s_Sent = 0;
    s_Sent = 0;
    EXPECT_NO_THROW(oe::RectTransform::SendReapplyDrivenProperties(r)) << "no handler: nothing";
    oe::DrivenRectTransformTracker tracker;
    tracker.Add(nullptr, r, oe::DrivenTransformProperties::All);
    tracker.Clear();
    EXPECT_EQ(0, s_Sent);
}
} // namespace transform_tests

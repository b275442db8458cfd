/*
 * Implements the out-of-line members of the vector types and presents those types to the runtime
 * as managed classes. Indexing goes through a shared pair of bounds-checked templates, text and
 * exact comparison through the math_support helpers, and Slerp through an engine internal call.
 * The vectors hold nothing but their own components, so the static limits of MathfInternal are the
 * one piece of shared data. RegisterVectorTypes ties it together: it binds the members defined
 * here and the inline ones from the header under their managed names.
 */
#include "Scripts/Engine/Math/Vectors.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/ValueTypeInternalCalls.h"
#include "corvid/ClassBuilder.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace OrreryEngine
{
using namespace math_support;

// Builds both limits from their bit patterns and stores them in the static fields. It writes the
// same values the fields are initialised with, so running it again changes nothing.
void MathfInternal::StaticConstructor()
{
    // 0x00800000 has exponent field 1 and an empty fraction, which is 2^-126, about 1.175e-38 and
    // the smallest normal float. 0x00000001 sets just the lowest fraction bit, which is 2^-149,
    // about 1.4e-45.
    uint32_t normalBits = 0x00800000u, denormalBits = 0x00000001u;
    float normal, denormal;
    // The bits are copied, not converted: assigning the integer 0x00800000 to a float would give
    // 8388608.0.
    std::memcpy(&normal, &normalBits, sizeof normal);
    std::memcpy(&denormal, &denormalBits, sizeof denormal);
    // Full barriers: readers on other threads see the limits only complete.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    minNormal = normal;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    minDenormal = denormal;
    flushToZero = true;
}

namespace
{
// Reads a component by position, counting from x. N must be the number of floats in V, since the
// range test is the one guard on the indexing. It relies on the components being declared in order
// from x with no padding, so reordering the fields would change what an index means.
template <class V, int N> float GetComponent(const V& v, int32_t index, const char* message)
{
    if (index < 0 || index >= N)
        RaiseIndexOutOfRange(message);
    return (&v.x)[index];
}
// The writing twin of GetComponent; it takes the vector by reference so that the store reaches the
// caller's object.
template <class V, int N> void SetComponent(V& v, int32_t index, float value, const char* message)
{
    if (index < 0 || index >= N)
        RaiseIndexOutOfRange(message);
    (&v.x)[index] = value;
}

// The range in each text has to agree with the N its get_Item and set_Item pass to the templates.
const char kVector2IndexMessage[] = "Vector2 index out of range (0 to 1)";
const char kVector3IndexMessage[] = "Vector3 index out of range (0 to 2)";
const char kVector4IndexMessage[] = "Vector4 index out of range (0 to 3)";
} // namespace

float Vector2::get_Item(int32_t index) const
{
    return GetComponent<Vector2, 2>(*this, index, kVector2IndexMessage);
}
void Vector2::set_Item(int32_t index, float value)
{
    SetComponent<Vector2, 2>(*this, index, value, kVector2IndexMessage);
}
// Exact comparison with a boxed Vector2, unlike operator==, which allows a small distance. For
// example (0, 0) and (0.000001, 0) are equal under == but not here. The box's type is tested first
// because Unboxed reads its payload as a Vector2.
bool Vector2::Equals(corvid::Object* other) const
{
    if (!IsBoxOf<Vector2>(other))
        return false;
    const Vector2& v = Unboxed<Vector2>(other);
    return FloatEquals(x, v.x) && FloatEquals(y, v.y);
}
// The shift makes the order of the components count. With a plain XOR, (1, 2) and (2, 1) would
// collide and a vector with x equal to y would hash to 0. Vectors that are merely close under ==
// can hash differently, so the hash pairs with Equals.
int32_t Vector2::GetHashCode() const
{
    return FloatHash(x) ^ (FloatHash(y) << 2);
}
corvid::String* Vector2::ToString() const
{
    return Format("({0:F1}, {1:F1})", {x, y});
}

float Vector3::get_Item(int32_t index) const
{
    return GetComponent<Vector3, 3>(*this, index, kVector3IndexMessage);
}
void Vector3::set_Item(int32_t index, float value)
{
    SetComponent<Vector3, 3>(*this, index, value, kVector3IndexMessage);
}
// Works per component, so the result may be neither input: (1, 5, 3) and (2, 4, 3) give (1, 4, 3).
Vector3 Vector3::Min(Vector3 a, Vector3 b)
{
    return Vector3(Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z));
}
Vector3 Vector3::Max(Vector3 a, Vector3 b)
{
    return Vector3(Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z));
}
// The unsigned angle in degrees: both inputs are normalised, so their lengths do not matter. Up
// and right have a dot product of 0, whose arc cosine 1.5708 times 57.29578 (180 / pi) is 90. An
// input too short to normalise becomes the zero vector, which also makes the dot product 0 and the
// answer 90.
float Vector3::Angle(Vector3 from, Vector3 to)
{
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where the arc
    // cosine is NaN; the clamp prevents that.
    const float cosine = Mathf::Clamp(Dot(from.get_normalized(), to.get_normalized()), -1.0f, 1.0f);
    return std::acos(cosine) * 57.29578f; // the single-precision arc cosine
}
// Moves from a towards b by the fraction t, without extrapolating: from (0, 0, 0) to (10, 0, 0), t
// = 0.25 gives x = 2.5, while t = 3 is clamped to 1 and gives x = 10.
Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t)
{
    t = Mathf::Clamp01(t);
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
// The engine writes its answer through the last pointer. Here t is handed over as it came, without
// the clamp that Lerp applies.
Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    Vector3 result;
    value_icalls::Vector3_CUSTOM_INTERNAL_CALL_Slerp.Get()(&a, &b, t, &result);
    return result;
}
bool Vector3::Equals(corvid::Object* other) const
{
    if (!IsBoxOf<Vector3>(other))
        return false;
    const Vector3& v = Unboxed<Vector3>(other);
    return FloatEquals(x, v.x) && FloatEquals(y, v.y) && FloatEquals(z, v.z);
}
// Shifts y's hash left and z's right, so that the three components enter the XOR differently and
// swapping two of them normally changes the result.
int32_t Vector3::GetHashCode() const
{
    return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2);
}
// One decimal per component, so (1, 2, 3) reads "(1.0, 2.0, 3.0)". It returns a C++ string and is
// not registered with the runtime; ToString wraps it in a managed one.
std::string Vector3::ToText() const
{
    return FormatText("({0:F1}, {1:F1}, {2:F1})", {x, y, z});
}
corvid::String* Vector3::ToString() const
{
    return corvid::NewString(ToText().c_str());
}

float Vector4::get_Item(int32_t index) const
{
    return GetComponent<Vector4, 4>(*this, index, kVector4IndexMessage);
}
void Vector4::set_Item(int32_t index, float value)
{
    SetComponent<Vector4, 4>(*this, index, value, kVector4IndexMessage);
}
bool Vector4::EqualsValue(const Vector4& v) const
{
    return FloatEquals(x, v.x) && FloatEquals(y, v.y) && FloatEquals(z, v.z) && FloatEquals(w, v.w);
}
// The && matters: the object is unboxed only after its type has been confirmed.
bool Vector4::Equals(corvid::Object* other) const
{
    return IsBoxOf<Vector4>(other) && EqualsValue(Unboxed<Vector4>(other));
}
int32_t Vector4::GetHashCode() const
{
    return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}
corvid::String* Vector4::ToString() const
{
    return Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", {x, y, z, w});
}

// Returns true only if the four classes all registered. Combining with &= still evaluates the
// right-hand side after a failure, so one bad class does not stop the later ones from being
// attempted.
bool RegisterVectorTypes(corvid::Image* image)
{
    const char* ns = "OrreryEngine";
    // Abstract together with sealed is how .NET metadata marks a static class. The const_cast
    // strips volatile, because the builder is given plain float pointers.
    bool ok =
        CORVID_CLASS(image, MathfInternal, ns, "MathfInternal")
            .Abstract()
            .Sealed()
            .StaticField("minNormal", const_cast<float*>(&MathfInternal::minNormal),
                         corvid::kFieldPublic | corvid::kFieldInitOnly)
            .StaticField("minDenormal", const_cast<float*>(&MathfInternal::minDenormal),
                         corvid::kFieldPublic | corvid::kFieldInitOnly)
            .StaticField("flushToZero", &MathfInternal::flushToZero, corvid::kFieldPublic | corvid::kFieldInitOnly)
            .Method<&MathfInternal::StaticConstructor>(".cctor")
            .Register() != nullptr;

    ok &= CORVID_CLASS(image, Vector2, ns, "Vector2")
              .Field("x", &Vector2::x)
              .Field("y", &Vector2::y)
              .Method<&Vector2::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Vector2::get_Item>("get_Item")
              .Method<&Vector2::set_Item>("set_Item")
              .Method<&Vector2::get_zero>("get_zero")
              .Method<&Vector2::get_one>("get_one")
              .Method<&Vector2::get_up>("get_up")
              .Method<&Vector2::get_right>("get_right")
              .Method<&Vector2::op_Addition>("op_Addition")
              .Method<&Vector2::op_Subtraction>("op_Subtraction")
              .Method<&Vector2::op_UnaryNegation>("op_UnaryNegation")
              .Method<&Vector2::op_Multiply>("op_Multiply")
              .Method<&Vector2::op_Division>("op_Division")
              .Method<&Vector2::Scale>("Scale")
              .Method<&Vector2::op_Implicit>("op_Implicit") // signature types resolve lazily: Vector3 comes next
              .Method<&Vector2::op_ImplicitToVector3>("op_Implicit")
              .Method<&Vector2::Dot>("Dot")
              .Method<&Vector2::get_magnitude>("get_magnitude")
              .Method<&Vector2::get_sqrMagnitude>("get_sqrMagnitude")
              .Method<&Vector2::op_Equality>("op_Equality")
              .Method<&Vector2::op_Inequality>("op_Inequality")
              .Method<&Vector2::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&Vector2::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Method<&Vector2::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;

    // Managed overloads need separate C++ names here, since the address of an overloaded member
    // would be ambiguous as a template argument. Construct and Construct2 therefore both appear as
    // .ctor, and Normalize (static) and NormalizeInPlace (instance) both as Normalize.
    ok &= CORVID_CLASS(image, Vector3, ns, "Vector3")
              .Field("x", &Vector3::x)
              .Field("y", &Vector3::y)
              .Field("z", &Vector3::z)
              .Method<&Vector3::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Vector3::Construct2>(".ctor", corvid::kMethodConstructor)
              .Method<&Vector3::get_Item>("get_Item")
              .Method<&Vector3::set_Item>("set_Item")
              .Method<&Vector3::get_zero>("get_zero")
              .Method<&Vector3::get_one>("get_one")
              .Method<&Vector3::get_up>("get_up")
              .Method<&Vector3::get_down>("get_down")
              .Method<&Vector3::get_left>("get_left")
              .Method<&Vector3::get_right>("get_right")
              .Method<&Vector3::get_forward>("get_forward")
              .Method<&Vector3::get_back>("get_back")
              .Method<&Vector3::op_Addition>("op_Addition")
              .Method<&Vector3::op_Subtraction>("op_Subtraction")
              .Method<&Vector3::op_UnaryNegation>("op_UnaryNegation")
              .Method<&Vector3::op_Multiply>("op_Multiply")
              .Method<&Vector3::op_MultiplyScalarFirst>("op_Multiply")
              .Method<&Vector3::op_Division>("op_Division")
              .Method<&Vector3::Dot>("Dot")
              .Method<&Vector3::get_magnitude>("get_magnitude")
              .Method<&Vector3::Magnitude>("Magnitude")
              .Method<&Vector3::get_sqrMagnitude>("get_sqrMagnitude")
              .Method<&Vector3::SqrMagnitude>("SqrMagnitude")
              .Method<&Vector3::Distance>("Distance")
              .Method<&Vector3::Min>("Min")
              .Method<&Vector3::Max>("Max")
              .Method<&Vector3::Angle>("Angle")
              .Method<&Vector3::Normalize>("Normalize")
              .Method<&Vector3::NormalizeInPlace>("Normalize")
              .Method<&Vector3::get_normalized>("get_normalized")
              .Method<&Vector3::Lerp>("Lerp")
              .Method<&Vector3::Slerp>("Slerp")
              .Method<&Vector3::op_Equality>("op_Equality")
              .Method<&Vector3::op_Inequality>("op_Inequality")
              .Method<&Vector3::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&Vector3::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Method<&Vector3::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;

    // The two op_Implicit entries convert from Vector3 and from Vector2. Vector4 registers no
    // addition or negation, because the struct defines none.
    ok &= CORVID_CLASS(image, Vector4, ns, "Vector4")
              .Field("x", &Vector4::x)
              .Field("y", &Vector4::y)
              .Field("z", &Vector4::z)
              .Field("w", &Vector4::w)
              .Method<&Vector4::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Vector4::get_Item>("get_Item")
              .Method<&Vector4::set_Item>("set_Item")
              .Method<&Vector4::get_zero>("get_zero")
              .Method<&Vector4::get_one>("get_one")
              .Method<&Vector4::op_Subtraction>("op_Subtraction")
              .Method<&Vector4::op_Multiply>("op_Multiply")
              .Method<&Vector4::op_MultiplyScalarFirst>("op_Multiply")
              .Method<&Vector4::op_Division>("op_Division")
              .Method<&Vector4::op_Implicit>("op_Implicit")
              .Method<&Vector4::op_ImplicitFromVector2>("op_Implicit")
              .Method<&Vector4::Dot>("Dot")
              .Method<&Vector4::get_sqrMagnitude>("get_sqrMagnitude")
              .Method<&Vector4::SqrMagnitude>("SqrMagnitude")
              .Method<&Vector4::op_Equality>("op_Equality")
              .Method<&Vector4::op_Inequality>("op_Inequality")
              .Method<&Vector4::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&Vector4::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Method<&Vector4::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

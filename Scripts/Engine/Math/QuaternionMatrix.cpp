/*
 * Implements rotations and 4x4 matrices for scripts, with the products, point transforms,
 * comparison and text done here. Euler conversion, Slerp, FromToRotation, both inverses and TRS go
 * to the engine through internal calls that take the addresses of local values and write into a
 * local result. Script angles are in degrees and the engine's in radians, so the conversion
 * happens on each side of those calls. Matrix elements are stored column by column, at row + 4 *
 * column, and the indexers, the products and the registered field order all depend on that.
 */
#include "Scripts/Engine/Math/QuaternionMatrix.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/ValueTypeInternalCalls.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine
{
using namespace math_support;
using namespace value_icalls;

// Angles within this much below 0 or above 360 are left as they are
// (-0.0001 radians in degrees, as float arithmetic gives it).
constexpr float kNegativeFlip = -0.0001f * 57.29578f;
// About 359.9943, just under a full turn, so wrapped angles run from about -0.0057 to 359.9943.
constexpr float kPositiveFlip = 360.0f + kNegativeFlip;

// Compares component by component, so q and -q are unequal here although they describe the same
// rotation. The type test guards the unchecked Unboxed read.
bool Quaternion::Equals(corvid::Object* other) const
{
    if (!IsBoxOf<Quaternion>(other))
        return false;
    const Quaternion& q = Unboxed<Quaternion>(other);
    return FloatEquals(x, q.x) && FloatEquals(y, q.y) && FloatEquals(z, q.z) && FloatEquals(w, q.w);
}

int32_t Quaternion::GetHashCode() const
{
    // The differing shifts make the order of the components count: (0, 0, 0, 1) hashes to
    // 0x1FC00000, while (1, 0, 0, 0) gives 0x3F800000.
    return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

corvid::String* Quaternion::ToString() const
{
    return Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", {x, y, z, w});
}

Quaternion Quaternion::Euler(float x, float y, float z)
{
    return EulerVector(Vector3(x, y, z));
}

Quaternion Quaternion::EulerVector(Vector3 euler)
{
    // Degrees to radians: 90 becomes about 1.5708.
    Vector3 radians = euler * 0.0174532924f;
    Quaternion result;
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad.Get()(&radians, &result);
    return result;
}

// Wraps each angle by one turn at most, so the input must already lie within a turn of the range:
// -90 becomes 270, but -450 only reaches -90. An angle of 359.998 becomes -0.002, and -0.003 is
// left alone, which keeps tiny rounding errors around 0 close to 0.
Vector3 Quaternion::MakePositive(Vector3 euler)
{
    for (int i = 0; i < 3; ++i)
    {
        // Indexing from x relies on x, y and z being adjacent floats in that order.
        float& angle = (&euler.x)[i];
        if (angle < kNegativeFlip)
            angle += 360.0f;
        else if (angle > kPositiveFlip)
            angle -= 360.0f;
    }
    return euler;
}

Vector3 Quaternion::get_eulerAngles() const
{
    // The call is given a copy, so this const method never hands out its own address.
    Quaternion rotation = *this;
    Vector3 radians;
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad.Get()(&rotation, &radians);
    // Wrapping comes after the change to degrees because the limits are in degrees. An angle set
    // as -90 can therefore read back as 270.
    return MakePositive(radians * 57.29578f);
}

Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection)
{
    Quaternion result;
    Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation.Get()(&fromDirection, &toDirection, &result);
    return result;
}

// The rotations go by address and t by value; t is not clamped on this side.
Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    Quaternion result;
    Quaternion_CUSTOM_INTERNAL_CALL_Slerp.Get()(&a, &b, t, &result);
    return result;
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    Quaternion result;
    Quaternion_CUSTOM_INTERNAL_CALL_Inverse.Get()(&rotation, &result);
    return result;
}

namespace
{
// SetRow reports a bad row with this message too, because it writes through the element indexer.
const char kMatrixIndexMessage[] = "Matrix4x4 element index out of range (0 to 15)";
const char kMatrixColumnMessage[] = "Matrix4x4 column index out of range (0 to 3)";
} // namespace

void Matrix4x4::Construct(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
{
    const Vector4 columns[4] = {column0, column1, column2, column3};
    // Each argument fills four consecutive elements: column3.x goes to index 12, which is m03.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            Elements()[r + 4 * c] = (&columns[c].x)[r];
}

Matrix4x4 Matrix4x4::FromColumns(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
{
    Matrix4x4 m;
    m.Construct(column0, column1, column2, column3);
    return m;
}

// The index runs down the columns: 1 is m10, 4 is m01, 12 is m03. The raise does not return, so a
// bad index never reaches the read.
float Matrix4x4::get_Item(int32_t index) const
{
    if (index < 0 || index > 15)
        RaiseIndexOutOfRange(kMatrixIndexMessage);
    return Elements()[index];
}

void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index > 15)
        RaiseIndexOutOfRange(kMatrixIndexMessage);
    Elements()[index] = value;
}

Vector4 Matrix4x4::GetColumn(int32_t column) const
{
    if (column < 0 || column > 3)
        RaiseIndexOutOfRange(kMatrixColumnMessage);
    // Column 3 starts at element 12 and holds the translation that MultiplyPoint3x4 adds.
    const float* c = Elements() + 4 * column;
    return Vector4(c[0], c[1], c[2], c[3]);
}

void Matrix4x4::SetRow(int32_t row, Vector4 value)
{
    // Through the checked indexer, in order: an out-of-range row writes what is in range first.
    set_Item(row, value.x);
    // Elements of one row lie four apart: row 1 writes 1, 5, 9 and 13. Row 4 overwrites 4, 8 and
    // 12 before index 16 raises, while row -1 raises before any write.
    set_Item(row + 4, value.y);
    set_Item(row + 8, value.z);
    set_Item(row + 12, value.w);
}

Matrix4x4 Matrix4x4::get_zero()
{
    return Matrix4x4();
}

Matrix4x4 Matrix4x4::get_identity()
{
    return FromColumns(Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                       Vector4(0.0f, 0.0f, 1.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

// Element (r, c) is row r of lhs times column c of rhs, so the product applies rhs first and lhs
// second. The brackets fix the order of the float additions; regrouping them can change the last
// bits.
Matrix4x4 Matrix4x4::op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    Matrix4x4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.Elements()[r + 4 * c] =
                ((lhs.At(r, 0) * rhs.At(0, c) + lhs.At(r, 1) * rhs.At(1, c)) + lhs.At(r, 2) * rhs.At(2, c)) +
                lhs.At(r, 3) * rhs.At(3, c);
    return result;
}

// Uses all four rows and does not divide by w, unlike MultiplyPoint.
Vector4 Matrix4x4::op_MultiplyVector4(Matrix4x4 lhs, Vector4 v)
{
    Vector4 result;
    for (int r = 0; r < 4; ++r)
        (&result.x)[r] = ((lhs.At(r, 0) * v.x + lhs.At(r, 1) * v.y) + lhs.At(r, 2) * v.z) + lhs.At(r, 3) * v.w;
    return result;
}

// Full projective transform. If the bottom row is (0, 0, 1, 0) and the rest is identity, (2, 4, 2)
// has w = 2 and becomes (1, 2, 1). With a bottom row of (0, 0, 0, 1), w is 1 and the result equals
// MultiplyPoint3x4.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const
{
    Vector3 result = MultiplyPoint3x4(p);
    const float w = ((At(3, 0) * p.x + At(3, 1) * p.y) + At(3, 2) * p.z) + At(3, 3);
    const float k = 1.0f / w; // a w of 0 gives infinities
    return Vector3(result.x * k, result.y * k, result.z * k);
}

// Leaves out the bottom row, so it suits matrices without projection. A translation of (5, 0, 0)
// takes (1, 2, 3) to (6, 2, 3).
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const
{
    Vector3 result;
    for (int r = 0; r < 3; ++r)
        (&result.x)[r] = ((At(r, 0) * p.x + At(r, 1) * p.y) + At(r, 2) * p.z) + At(r, 3);
    return result;
}

// For directions: column 3 is not added, so that same translation leaves (1, 2, 3) unchanged.
// Scale still applies, so the length may change.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const
{
    Vector3 result;
    for (int r = 0; r < 3; ++r)
        (&result.x)[r] = (At(r, 0) * v.x + At(r, 1) * v.y) + At(r, 2) * v.z;
    return result;
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
{
    Matrix4x4 result;
    Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse.Get()(&m, &result);
    return result;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    Matrix4x4 result;
    Matrix4x4_CUSTOM_INTERNAL_CALL_TRS.Get()(&position, &rotation, &scale, &result);
    return result;
}

bool Matrix4x4::Equals(corvid::Object* other) const
{
    if (!IsBoxOf<Matrix4x4>(other))
        return false;
    const Matrix4x4& m = Unboxed<Matrix4x4>(other);
    for (int c = 0; c < 4; ++c)
        if (!GetColumn(c).EqualsValue(m.GetColumn(c)))
            return false;
    return true;
}

int32_t Matrix4x4::GetHashCode() const
{
    // Same shift pattern as the quaternion hash, applied to whole columns, so swapping two columns
    // normally changes the result.
    return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

corvid::String* Matrix4x4::ToString() const
{
    // Text goes row by row although storage goes by column, hence the members are named one by one
    // instead of looping over the elements. Each row, the last included, ends in a newline.
    return Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                  "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                  {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33});
}

bool RegisterQuaternionAndMatrix(corvid::Image* image)
{
    const char* ns = "OrreryEngine";
    // Two C++ functions may share a script name: Euler takes three floats or a vector, and
    // op_Multiply takes a second rotation or a point.
    bool ok = CORVID_CLASS(image, Quaternion, ns, "Quaternion")
                  .Attribute(g_Annotations.usedByNativeCode)
                  .Attribute(g_Annotations.nativeType, 0, nullptr, "Runtime/Math/Quaternion")
                  .Attribute(g_Annotations.defaultMember, 0, nullptr, "Item")
                  .Field("x", &Quaternion::x)
                  .Field("y", &Quaternion::y)
                  .Field("z", &Quaternion::z)
                  .Field("w", &Quaternion::w)
                  .Method<&Quaternion::Construct>(".ctor", corvid::kMethodConstructor)
                  .Method<&Quaternion::get_identity>("get_identity")
                  .Method<&Quaternion::op_Multiply>("op_Multiply")
                  .Method<&Quaternion::op_MultiplyPoint>("op_Multiply")
                  .Method<&Quaternion::Dot>("Dot")
                  .Method<&Quaternion::op_Equality>("op_Equality")
                  .Method<&Quaternion::op_Inequality>("op_Inequality")
                  .Method<&Quaternion::Euler>("Euler")
                  .Method<&Quaternion::EulerVector>("Euler")
                  .Method<&Quaternion::get_eulerAngles>("get_eulerAngles")
                  .Method<&Quaternion::FromToRotation>("FromToRotation")
                  .Method<&Quaternion::Slerp>("Slerp")
                  .Method<&Quaternion::Inverse>("Inverse")
                  .Method<&Quaternion::Equals>("Equals", corvid::kMethodVirtual)
                  .Method<&Quaternion::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
                  .Method<&Quaternion::ToString>("ToString", corvid::kMethodVirtual)
                  .Register() != nullptr;

    // Names and member pointers are paired by position, both in storage order. Changing one table
    // alone would bind a script field to the wrong element.
    static const char* const kElementNames[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                                  "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
    float Matrix4x4::*const kElements[16] = {&Matrix4x4::m00, &Matrix4x4::m10, &Matrix4x4::m20, &Matrix4x4::m30,
                                             &Matrix4x4::m01, &Matrix4x4::m11, &Matrix4x4::m21, &Matrix4x4::m31,
                                             &Matrix4x4::m02, &Matrix4x4::m12, &Matrix4x4::m22, &Matrix4x4::m32,
                                             &Matrix4x4::m03, &Matrix4x4::m13, &Matrix4x4::m23, &Matrix4x4::m33};
    // The builder is a named variable so that the loop can add the sixteen fields before the chain
    // below ends in Register.
    corvid::ClassBuilder<Matrix4x4> matrix(image, ns, "Matrix4x4");
    for (int i = 0; i < 16; ++i)
        matrix.Field(kElementNames[i], kElements[i]);
    ok &= matrix.Attribute(g_Annotations.usedByNativeCode)
              .Attribute(g_Annotations.defaultMember, 0, nullptr, "Item")
              .Method<&Matrix4x4::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Matrix4x4::get_Item>("get_Item")
              .Method<&Matrix4x4::set_Item>("set_Item")
              .Method<&Matrix4x4::set_ItemRowColumn>("set_Item")
              .Method<&Matrix4x4::GetColumn>("GetColumn")
              .Method<&Matrix4x4::SetRow>("SetRow")
              .Method<&Matrix4x4::get_zero>("get_zero")
              .Method<&Matrix4x4::get_identity>("get_identity")
              .Method<&Matrix4x4::op_Multiply>("op_Multiply")
              .Method<&Matrix4x4::op_MultiplyVector4>("op_Multiply")
              .Method<&Matrix4x4::MultiplyPoint>("MultiplyPoint")
              .Method<&Matrix4x4::MultiplyPoint3x4>("MultiplyPoint3x4")
              .Method<&Matrix4x4::MultiplyVector>("MultiplyVector")
              .Method<&Matrix4x4::get_inverse>("get_inverse")
              .Method<&Matrix4x4::Inverse>("Inverse")
              .Method<&Matrix4x4::TRS>("TRS")
              .Method<&Matrix4x4::SetTRS>("SetTRS")
              .Method<&Matrix4x4::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&Matrix4x4::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Method<&Matrix4x4::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

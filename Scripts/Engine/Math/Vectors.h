/*
 * Defines the vector structs, with most of their arithmetic inline. The static op_ functions take
 * their operands by value and return a new vector; the C++ operators at the end are thin wrappers
 * over them, so both spellings give the same result. Two notions of equality live side by side:
 * the operators accept a tiny distance, while Equals and GetHashCode work on exact components.
 * Vector2 and Vector3 refer to each other, which is why the conversions between them are defined
 * after both structs.
 */
#pragma once
// The script-side vector value types Vector2, Vector3 and Vector4, and
// MathfInternal's float limits. They are plain floats in field order, so they
// cross internal calls by reference as consecutive floats and arrays of them
// are packed.
//
//   Vector3 p(1.0f, 2.0f, 3.0f);
//   Vector3 d = Vector3::Normalize(target - p);      // zero when shorter than 1e-5
//   if (p == q) ...                                    // within 1e-5 (squared distance below 1e-10)
//   float angle = Vector3::Angle(Vector3::get_up(), d); // degrees, 0 to 180
//   Vector2 uv = Vector2::op_Implicit(p);              // drops z
//
// Members are named as scripts see them (op_Addition, get_magnitude); the C++
// operators forward to them. Everything is computed in single precision in the
// order written (the scripts build without contraction); only Vector3::Slerp
// calls into the engine. Values: any thread.
#include "corvid/ClassLibrary.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace OrreryEngine
{
// Vector2 declares conversions to and from Vector3 before that type is complete; a declaration
// needs no more than the name.
struct Vector3;

// Float limits written once by the class initialiser; Mathf takes its
// smallest-float constant from them.
class MathfInternal : public corvid::Object
{
public:
    // Both limits start with the values that StaticConstructor stores, so a reader that comes
    // before the class initialiser sees the same numbers. Being volatile, they are read from
    // memory at each use instead of being folded into constants.
    static inline volatile float minNormal = 1.17549435e-38f;
    static inline volatile float minDenormal = 1.40129846e-45f;
    // Starts true and is set to true again by the class initialiser, so its value does not vary
    // here.
    static inline bool flushToZero = true;

    // The class initialiser: a full barrier before each float write.
    static void StaticConstructor();
};

// The squared-distance bound of the vector equality operators (1e-10 as the
// scripts' float literal).
constexpr float kVectorEqualityBound = 9.99999944e-11f;
// Lengths at or below this normalise to zero.
constexpr float kVectorNormalizeEpsilon = 1e-5f;

// Two packed floats, zero by default. The field order matters beyond this struct: indexing and the
// internal calls both rely on x being followed directly by y.
struct Vector2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}
    // The managed constructor. A C++ constructor has no address to register, so this ordinary
    // member fills storage that already exists.
    void Construct(float inX, float inY)
    {
        x = inX;
        y = inY;
    }

    // Index 0 is x and 1 is y; other values raise an index-out-of-range exception.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static constexpr Vector2 get_zero() { return Vector2(0.0f, 0.0f); }
    static constexpr Vector2 get_one() { return Vector2(1.0f, 1.0f); }
    static constexpr Vector2 get_up() { return Vector2(0.0f, 1.0f); }
    static constexpr Vector2 get_right() { return Vector2(1.0f, 0.0f); }

    static constexpr Vector2 op_Addition(Vector2 a, Vector2 b) { return Vector2(a.x + b.x, a.y + b.y); }
    static constexpr Vector2 op_Subtraction(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y); }
    static constexpr Vector2 op_UnaryNegation(Vector2 a) { return Vector2(-a.x, -a.y); }
    static constexpr Vector2 op_Multiply(Vector2 a, float d) { return Vector2(a.x * d, a.y * d); }
    // Division by zero raises nothing and follows IEEE rules: (1, 0) / 0 gives (infinity, NaN).
    static constexpr Vector2 op_Division(Vector2 a, float d) { return Vector2(a.x / d, a.y / d); }
    // Multiplies component by component, so (2, 3) scaled by (4, 5) is (8, 15); Dot would add
    // those two products to 23.
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return Vector2(a.x * b.x, a.y * b.y); }
    // The two conversions carry different C++ names so that each can be registered by address;
    // scripts see both as op_Implicit.
    static Vector2 op_Implicit(Vector3 v);
    static Vector3 op_ImplicitToVector3(Vector2 v);

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    // For (3, 4) this is 5. The squares are single precision, so a component beyond about 1.8e19
    // overflows and the length comes out as infinity. Use get_sqrMagnitude to compare lengths
    // without the square root.
    float get_magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float get_sqrMagnitude() const { return x * x + y * y; }

    // Compares the squared distance with the bound, which saves a square root. A difference of
    // 0.000005 in x gives 2.5e-11 and counts as equal; 0.00002 gives 4e-10 and does not. The
    // relation is not transitive, since many small steps can add up to a large one. With a NaN
    // component the comparison is false, so such a vector does not equal even itself.
    static bool op_Equality(Vector2 a, Vector2 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy < kVectorEqualityBound;
    }
    // Defined as the negation, so it is true whenever a NaN is involved.
    static bool op_Inequality(Vector2 a, Vector2 b) { return !op_Equality(a, b); }
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;
};
static_assert(sizeof(Vector2) == 8, "Vector2 crosses internal calls as two floats");

// Three packed floats, zero by default. Sums of three products are parenthesised as (x + y) + z
// throughout; regrouping them could change the last bit of a result.
struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}
    void Construct(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }
    // The managed two-argument constructor. It sets z explicitly because the storage it is called
    // on may already hold something.
    void Construct2(float inX, float inY)
    {
        x = inX;
        y = inY;
        z = 0.0f;
    }

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static constexpr Vector3 get_zero() { return Vector3(0.0f, 0.0f, 0.0f); }
    static constexpr Vector3 get_one() { return Vector3(1.0f, 1.0f, 1.0f); }
    // The named directions fix the axes: x points right, y up and z forward, and the opposites are
    // their negations.
    static constexpr Vector3 get_up() { return Vector3(0.0f, 1.0f, 0.0f); }
    static constexpr Vector3 get_down() { return Vector3(0.0f, -1.0f, 0.0f); }
    static constexpr Vector3 get_left() { return Vector3(-1.0f, 0.0f, 0.0f); }
    static constexpr Vector3 get_right() { return Vector3(1.0f, 0.0f, 0.0f); }
    static constexpr Vector3 get_forward() { return Vector3(0.0f, 0.0f, 1.0f); }
    static constexpr Vector3 get_back() { return Vector3(0.0f, 0.0f, -1.0f); }

    static constexpr Vector3 op_Addition(Vector3 a, Vector3 b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
    static constexpr Vector3 op_Subtraction(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
    static constexpr Vector3 op_UnaryNegation(Vector3 a) { return Vector3(-a.x, -a.y, -a.z); }
    static constexpr Vector3 op_Multiply(Vector3 a, float d) { return Vector3(a.x * d, a.y * d, a.z * d); }
    // Keeps the operand order of op_Multiply, so d * a and a * d match exactly.
    static constexpr Vector3 op_MultiplyScalarFirst(float d, Vector3 a) { return Vector3(a.x * d, a.y * d, a.z * d); }
    static constexpr Vector3 op_Division(Vector3 a, float d) { return Vector3(a.x / d, a.y / d, a.z / d); }

    // For (1, 2, 3) and (4, 5, 6) this is (4 + 10) + 18 = 32. Perpendicular vectors give 0.
    static constexpr float Dot(Vector3 a, Vector3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
    static float Magnitude(Vector3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
    static constexpr float SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    float get_magnitude() const { return Magnitude(*this); }
    constexpr float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    // The length of a - b: from (1, 2, 3) to (4, 6, 3) the squares are 9, 16 and 0, so the
    // distance is 5.
    static float Distance(Vector3 a, Vector3 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt((dx * dx + dy * dy) + dz * dz);
    }
    static Vector3 Min(Vector3 a, Vector3 b);
    static Vector3 Max(Vector3 a, Vector3 b);
    static float Angle(Vector3 from, Vector3 to);

    // Scales to length 1: (3, 0, 4) has magnitude 5 and becomes (0.6, 0, 0.8). Very short input
    // yields the zero vector in place of a division by almost nothing, so callers cannot assume
    // the result has unit length. Angle depends on this for degenerate input.
    static Vector3 Normalize(Vector3 value)
    {
        const float magnitude = Magnitude(value);
        if (magnitude > kVectorNormalizeEpsilon) // false for NaN too
            return op_Division(value, magnitude);
        return get_zero();
    }
    // Overwrites this vector, whereas get_normalized returns a copy and leaves the original alone.
    void NormalizeInPlace() { *this = Normalize(*this); }
    Vector3 get_normalized() const { return Normalize(*this); }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    // The engine's spherical interpolation, through an internal call.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);

    // The tolerance applies to the whole distance and not to each axis: differences of 0.000008 on
    // x and y pass separately (6.4e-11 each) but fail together (1.28e-10).
    static bool op_Equality(Vector3 a, Vector3 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return (dx * dx + dy * dy) + dz * dz < kVectorEqualityBound;
    }
    static bool op_Inequality(Vector3 a, Vector3 b) { return !op_Equality(a, b); }
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;
    // The text of ToString, for the texts of types made of vectors.
    std::string ToText() const;
};
static_assert(sizeof(Vector3) == 12, "Vector3 crosses internal calls as three floats");

// Four packed floats. Length, dot product and equality treat w like the other components, with no
// special homogeneous meaning.
struct Vector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    void Construct(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static constexpr Vector4 get_zero() { return Vector4(0.0f, 0.0f, 0.0f, 0.0f); }
    static constexpr Vector4 get_one() { return Vector4(1.0f, 1.0f, 1.0f, 1.0f); }

    static constexpr Vector4 op_Subtraction(Vector4 a, Vector4 b)
    {
        return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    }
    static constexpr Vector4 op_Multiply(Vector4 a, float d) { return Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
    static constexpr Vector4 op_MultiplyScalarFirst(float d, Vector4 a)
    {
        return Vector4(a.x * d, a.y * d, a.z * d, a.w * d);
    }
    static constexpr Vector4 op_Division(Vector4 a, float d) { return Vector4(a.x / d, a.y / d, a.z / d, a.w / d); }
    // Widening fills the new components with 0, w included. Code that needs a point with w = 1
    // must build the Vector4 itself.
    static constexpr Vector4 op_Implicit(Vector3 v) { return Vector4(v.x, v.y, v.z, 0.0f); }
    static constexpr Vector4 op_ImplicitFromVector2(Vector2 v) { return Vector4(v.x, v.y, 0.0f, 0.0f); }

    static constexpr float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static constexpr float SqrMagnitude(Vector4 v) { return ((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w; }
    constexpr float get_sqrMagnitude() const { return SqrMagnitude(*this); }

    // w counts too, so (0, 0, 0, 1) and the zero vector are different.
    static bool op_Equality(Vector4 a, Vector4 b) { return SqrMagnitude(op_Subtraction(a, b)) < kVectorEqualityBound; }
    static bool op_Inequality(Vector4 a, Vector4 b) { return !op_Equality(a, b); }
    bool Equals(corvid::Object* other) const;
    // Exact per component, NaN equal to NaN (Equals without the box).
    bool EqualsValue(const Vector4& other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;
};
static_assert(sizeof(Vector4) == 16, "Vector4 crosses internal calls as four floats");

// Defined here because the body needs the complete Vector3. Dropping z loses information: (1, 2,
// 3) converted to Vector2 and back is (1, 2, 0).
inline Vector2 Vector2::op_Implicit(Vector3 v)
{
    return Vector2(v.x, v.y);
}
inline Vector3 Vector2::op_ImplicitToVector3(Vector2 v)
{
    return Vector3(v.x, v.y, 0.0f);
}

// C++ spellings of the operators, for scripts written in C++.
constexpr Vector2 operator+(Vector2 a, Vector2 b)
{
    return Vector2::op_Addition(a, b);
}
constexpr Vector2 operator-(Vector2 a, Vector2 b)
{
    return Vector2::op_Subtraction(a, b);
}
constexpr Vector2 operator-(Vector2 a)
{
    return Vector2::op_UnaryNegation(a);
}
constexpr Vector2 operator*(Vector2 a, float d)
{
    return Vector2::op_Multiply(a, d);
}
constexpr Vector2 operator/(Vector2 a, float d)
{
    return Vector2::op_Division(a, d);
}
// This is the tolerant comparison. Where an exact match matters, as for hash keys, use Equals;
// Vector4 also has EqualsValue, which needs no box.
inline bool operator==(Vector2 a, Vector2 b)
{
    return Vector2::op_Equality(a, b);
}
inline bool operator!=(Vector2 a, Vector2 b)
{
    return Vector2::op_Inequality(a, b);
}

constexpr Vector3 operator+(Vector3 a, Vector3 b)
{
    return Vector3::op_Addition(a, b);
}
constexpr Vector3 operator-(Vector3 a, Vector3 b)
{
    return Vector3::op_Subtraction(a, b);
}
constexpr Vector3 operator-(Vector3 a)
{
    return Vector3::op_UnaryNegation(a);
}
constexpr Vector3 operator*(Vector3 a, float d)
{
    return Vector3::op_Multiply(a, d);
}
// Lets the scalar stand on the left; Vector2 offers just the vector-first form.
constexpr Vector3 operator*(float d, Vector3 a)
{
    return Vector3::op_MultiplyScalarFirst(d, a);
}
constexpr Vector3 operator/(Vector3 a, float d)
{
    return Vector3::op_Division(a, d);
}
inline bool operator==(Vector3 a, Vector3 b)
{
    return Vector3::op_Equality(a, b);
}
inline bool operator!=(Vector3 a, Vector3 b)
{
    return Vector3::op_Inequality(a, b);
}

// Subtraction and scaling are the arithmetic operators Vector4 has, mirroring the functions in its
// struct.
constexpr Vector4 operator-(Vector4 a, Vector4 b)
{
    return Vector4::op_Subtraction(a, b);
}
constexpr Vector4 operator*(Vector4 a, float d)
{
    return Vector4::op_Multiply(a, d);
}
constexpr Vector4 operator*(float d, Vector4 a)
{
    return Vector4::op_MultiplyScalarFirst(d, a);
}
constexpr Vector4 operator/(Vector4 a, float d)
{
    return Vector4::op_Division(a, d);
}
inline bool operator==(Vector4 a, Vector4 b)
{
    return Vector4::op_Equality(a, b);
}
inline bool operator!=(Vector4 a, Vector4 b)
{
    return Vector4::op_Inequality(a, b);
}

// Registers MathfInternal, Vector2, Vector3 and Vector4 (EngineValueTypes.cpp calls it).
bool RegisterVectorTypes(corvid::Image* image);
} // namespace OrreryEngine

#pragma once
// The script-side geometry types: Bounds (centre and half size, like the
// engine's AABB), Plane, Ray, Rect (minimum corner and size, like RectT), and
// the small ones RangeInt, LayerMask, BoneWeight and RectOffset.
//
//   Bounds box(Vector3::get_zero(), Vector3(2.0f, 4.0f, 6.0f));   // extents (1, 2, 3)
//   box.Encapsulate(Vector3(5.0f, 0.0f, 0.0f));
//   Ray ray(origin, direction);                                    // direction normalised
//   float enter;
//   if (Plane(Vector3::get_up(), Vector3::get_zero()).Raycast(ray, enter)) hit = ray.GetPoint(enter);
//   if (Rect(0, 0, 10, 10).Contains(Vector2(9.99f, 5.0f))) ...    // maximum edge excluded
//
// All but RectOffset are plain values computed here; RectOffset is a managed
// object over an engine offsets record, and LayerMask::NameToLayer asks the
// engine's layer table. Values: any thread; RectOffset and NameToLayer: main thread.
#include "Scripts/Engine/Math/Vectors.h"

#include <cstdint>

namespace OrreryEngine
{
struct Bounds
{
    Vector3 m_Center;
    Vector3 m_Extents;

    constexpr Bounds() = default;
    constexpr Bounds(Vector3 center, Vector3 size) : m_Center(center), m_Extents(size * 0.5f) {}
    void Construct(Vector3 center, Vector3 size) { *this = Bounds(center, size); }

    Vector3 get_center() const { return m_Center; }
    void set_center(Vector3 value) { m_Center = value; }
    Vector3 get_extents() const { return m_Extents; }
    void set_extents(Vector3 value) { m_Extents = value; }
    Vector3 get_size() const { return m_Extents * 2.0f; }
    void set_size(Vector3 value) { m_Extents = value * 0.5f; }
    Vector3 get_min() const { return m_Center - m_Extents; }
    Vector3 get_max() const { return m_Center + m_Extents; }
    void SetMinMax(Vector3 min, Vector3 max)
    {
        m_Extents = (max - min) * 0.5f;
        m_Center = min + m_Extents;
    }
    void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }

    static bool op_Equality(Bounds lhs, Bounds rhs)
    {
        return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
    }
    static bool op_Inequality(Bounds lhs, Bounds rhs) { return !op_Equality(lhs, rhs); }
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;
};
static_assert(sizeof(Bounds) == 24, "Bounds matches AABB");

struct Ray
{
    Vector3 origin;
    Vector3 direction;

    constexpr Ray() = default;
    Ray(Vector3 inOrigin, Vector3 inDirection) : origin(inOrigin), direction(inDirection.get_normalized()) {}
    void Construct(Vector3 inOrigin, Vector3 inDirection) { *this = Ray(inOrigin, inDirection); }

    Vector3 get_origin() const { return origin; }
    Vector3 get_direction() const { return direction; }
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    corvid::String* ToString() const;
};
static_assert(sizeof(Ray) == 24, "Ray is two Vector3 values");

struct Plane
{
    Vector3 m_Normal;
    float m_Distance = 0.0f;

    constexpr Plane() = default;
    Plane(Vector3 inNormal, Vector3 inPoint)
        : m_Normal(Vector3::Normalize(inNormal)), m_Distance(-Vector3::Dot(m_Normal, inPoint))
    {
    }
    void Construct(Vector3 inNormal, Vector3 inPoint) { *this = Plane(inNormal, inPoint); }

    // Whether the ray meets the plane in front of its origin; enter is the
    // distance along the ray (0 when parallel, negative when behind).
    bool Raycast(Ray ray, float& enter) const;
    corvid::String* ToString() const;
};
static_assert(sizeof(Plane) == 16, "Plane is a normal and a distance");

struct Rect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }
    void Construct(float inX, float inY, float inWidth, float inHeight) { *this = Rect(inX, inY, inWidth, inHeight); }

    static constexpr Rect get_zero() { return Rect(0.0f, 0.0f, 0.0f, 0.0f); }
    float get_x() const { return x; }
    void set_x(float value) { x = value; }
    float get_y() const { return y; }
    void set_y(float value) { y = value; }
    float get_width() const { return width; }
    void set_width(float value) { width = value; }
    float get_height() const { return height; }
    void set_height(float value) { height = value; }

    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    // Keep xMax (yMax) where it is.
    void set_xMin(float value)
    {
        width = (width + x) - value;
        x = value;
    }
    void set_yMin(float value)
    {
        height = (height + y) - value;
        y = value;
    }
    float get_xMax() const { return x + width; }
    float get_yMax() const { return y + height; }
    void set_xMax(float value) { width = value - x; }
    void set_yMax(float value) { height = value - y; }

    Vector2 get_position() const { return Vector2(x, y); }
    Vector2 get_min() const { return Vector2(x, y); }
    Vector2 get_size() const { return Vector2(width, height); }
    Vector2 get_max() const { return Vector2(x + width, y + height); }
    Vector2 get_center() const { return Vector2(x + width * 0.5f, y + height * 0.5f); }

    // Minimum edges inside, maximum edges outside.
    bool Contains(Vector2 point) const
    {
        return point.x >= get_xMin() && point.x < get_xMax() && point.y >= get_yMin() && point.y < get_yMax();
    }
    bool ContainsPoint3(Vector3 point) const { return Contains(Vector2(point.x, point.y)); }
    // Touching edges do not overlap.
    bool Overlaps(Rect other) const
    {
        return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() &&
               other.get_yMin() < get_yMax();
    }
    bool OverlapsInverse(Rect other, bool allowInverse) const;
    // A negative width or height turned into a positive one over the same span.
    static Rect OrderMinMax(Rect rect);

    static bool op_Equality(Rect lhs, Rect rhs)
    {
        return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width && lhs.height == rhs.height;
    }
    static bool op_Inequality(Rect lhs, Rect rhs) { return !op_Equality(lhs, rhs); }
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;
};
static_assert(sizeof(Rect) == 16, "Rect matches RectT<float>");

struct RangeInt
{
    int32_t start = 0;
    int32_t length = 0;

    // Wraps on overflow, as the scripts' integer arithmetic does.
    int32_t get_end() const { return int32_t(uint32_t(start) + uint32_t(length)); }
};
static_assert(sizeof(RangeInt) == 8, "RangeInt is two 32-bit integers");

struct LayerMask
{
    int32_t m_Mask = 0;

    int32_t get_value() const { return m_Mask; }
    void set_value(int32_t value) { m_Mask = value; }
    static LayerMask op_Implicit(int32_t mask)
    {
        LayerMask result;
        result.m_Mask = mask;
        return result;
    }
    static int32_t op_ImplicitToInt(LayerMask mask) { return mask.m_Mask; }
    // The layer of that name in the engine's layer table, -1 when there is none.
    static int32_t NameToLayer(corvid::String* layerName);
};
static_assert(sizeof(LayerMask) == 4, "LayerMask is the 32-bit mask");

struct BoneWeight
{
    float m_Weight0 = 0.0f;
    float m_Weight1 = 0.0f;
    float m_Weight2 = 0.0f;
    float m_Weight3 = 0.0f;
    int32_t m_BoneIndex0 = 0;
    int32_t m_BoneIndex1 = 0;
    int32_t m_BoneIndex2 = 0;
    int32_t m_BoneIndex3 = 0;

    float get_weight0() const { return m_Weight0; }
    float get_weight1() const { return m_Weight1; }
    float get_weight2() const { return m_Weight2; }
    float get_weight3() const { return m_Weight3; }
    void set_weight0(float value) { m_Weight0 = value; }
    int32_t get_boneIndex0() const { return m_BoneIndex0; }
    int32_t get_boneIndex1() const { return m_BoneIndex1; }
    int32_t get_boneIndex2() const { return m_BoneIndex2; }
    int32_t get_boneIndex3() const { return m_BoneIndex3; }
    void set_boneIndex0(int32_t value) { m_BoneIndex0 = value; }

    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
};
static_assert(sizeof(BoneWeight) == 32, "BoneWeight is four weights and four bone indices");

inline bool operator==(const Bounds& a, const Bounds& b)
{
    return Bounds::op_Equality(a, b);
}
inline bool operator!=(const Bounds& a, const Bounds& b)
{
    return Bounds::op_Inequality(a, b);
}
inline bool operator==(const Rect& a, const Rect& b)
{
    return Rect::op_Equality(a, b);
}
inline bool operator!=(const Rect& a, const Rect& b)
{
    return Rect::op_Inequality(a, b);
}

// Offsets (left, right, top, bottom) kept in an engine record. A RectOffset
// made by a script owns its record; one made for a style refers to the
// style's record and never frees it.
class RectOffset : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    corvid::Object* m_SourceStyle = nullptr;

    static RectOffset* New();
    static RectOffset* NewForStyle(corvid::Object* sourceStyle, corvid::IntPtr source);
    void Construct();
    void ConstructForStyle(corvid::Object* sourceStyle, corvid::IntPtr source);

    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    int32_t get_horizontal();
    int32_t get_vertical();
    corvid::String* ToString();

    static void Finalize(corvid::Object* object);
};

// Registers the types above.
bool RegisterGeometryTypes(corvid::Image* image);
} // namespace OrreryEngine

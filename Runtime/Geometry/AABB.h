#pragma once
// Axis-aligned bounding boxes in centre-extent form (AABB) and corner form (MinMaxAABB).
//
//   AABB box(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
//   AABB world;
//   TransformAABB(box, localToWorld, world);          // conservative, from the centre and |M| e
//   MinMaxAABB bounds;                                 // empty until the first point
//   bounds.Encapsulate(p);
//   float d2 = CalculateSqrDistance(p, box);           // 0 inside
//
// AABB serializes as "m_Center" and "m_Extent" (Vector3f each); the Vector3f serialize traits
// are needed where the transfer is instantiated.
#include "Runtime/Math/Vector3.h"

#include <limits>

class Matrix4x4f;
struct Quaternionf;
class MinMaxAABB;

class AABB
{
public:
    Vector3f m_Center;
    // Half size, non-negative on every axis.
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box) { FromMinMaxAABB(box); }

    static const AABB zero;

    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }
    void FromMinMaxAABB(const MinMaxAABB& box);

    // Corners with x varying fastest: (-,-,-), (+,-,-), (-,+,-), (+,+,-), (-,-,+), ... (+,+,+).
    void CalculateVertices(Vector3f outVertices[8]) const;

    bool operator==(const AABB& other) const { return m_Center == other.m_Center && m_Extent == other.m_Extent; }
    bool operator!=(const AABB& other) const { return !(*this == other); }
};

class MinMaxAABB
{
public:
    // Empty: no point is inside, and the first Encapsulate makes the box that point.
    Vector3f m_Min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity());
    Vector3f m_Max = Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity());

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init() { *this = MinMaxAABB(); }
    // Component-wise min/max that ignore NaN components of the point. Written out
    // with fmin/fmax's exact rules (a NaN side gives the other) so that the
    // compiler keeps it inline: bounds of large meshes run through here.
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Vector3f(Lower(m_Min.x, p.x), Lower(m_Min.y, p.y), Lower(m_Min.z, p.z));
        m_Max = Vector3f(Higher(m_Max.x, p.x), Higher(m_Max.y, p.y), Higher(m_Max.z, p.z));
    }
    // Both comparisons are always made (`|`, not `||`), so no branch depends on the data.
    static float Lower(float a, float b) { return ((b < a) | (a != a)) ? b : a; }
    static float Higher(float a, float b) { return ((b > a) | (a != a)) ? b : a; }
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
};

inline void AABB::FromMinMaxAABB(const MinMaxAABB& box)
{
    m_Center = box.GetCenter();
    m_Extent = box.GetExtent();
}

// Per axis max(|p - c| - e, 0), squared and summed.
float CalculateSqrDistance(const Vector3f& p, const AABB& box);

// Centre R c + position, extent |R| e.
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outBox);
// Centre M c (affine), extent_i = sum_j |M_ij| e_j over the upper 3x3.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& outBox);
// Exact bounds of the 8 transformed corners (affine part only, no division by w).
void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& outBox);
void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& outBox);
// Centre R^T (c - position), extent |R^T| e: the inverse of the rigid TransformAABB.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outBox);

// True when every face of inner lies inside or on outer.
bool IsContainedInAABB(const AABB& inner, const AABB& outer);

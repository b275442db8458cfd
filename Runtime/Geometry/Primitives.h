#pragma once
// Planes, spheres and rays.
//
//   Plane ground(Vector3f(0, 1, 0), 0.0f);          // inside (in front) where y >= 0
//   if (ground.GetDistanceToPoint(p) < 0.0f) ...    // behind
//   Plane through; through.SetNormalAndPosition(n, p);
//   Sphere s(centre, 2.0f);
//   Ray r(origin, direction);
//   Vector3f hit = r.GetPoint(t);
#include "Runtime/Math/Vector3.h"

class Plane
{
public:
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    // n . p + d: not negative means inside (in front).
    constexpr float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    // The plane with this normal through p.
    constexpr void SetNormalAndPosition(const Vector3f& inNormal, const Vector3f& p)
    {
        normal = inNormal;
        distance = -Dot(inNormal, p);
    }
    constexpr const Vector3f& GetNormal() const { return normal; }
};

class Sphere
{
public:
    Vector3f m_Center;
    float m_Radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}

    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
};

class Ray
{
public:
    Vector3f m_Origin;
    Vector3f m_Direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    const Vector3f& GetOrigin() const { return m_Origin; }
    const Vector3f& GetDirection() const { return m_Direction; }
    constexpr Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};

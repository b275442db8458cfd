#pragma once
// A joint frame: maps a node's local rotation to up to three degree-of-freedom
// values and back (the decompositions are in Runtime/marionet/skeleton).
//
//   math::Axes axes;                     // identity frame, Euler kind, no limits
//   axes.m_Type = math::kHalfAngle;
//
// Plain values: any thread.
#include "Runtime/marionet/math/Simd.h"

#include <cstdint>

namespace math
{
enum AxesType : uint32_t
{
    kHalfAngle = 0,
    kZYRoll = 1,
    kRollZY = 2,
    kEulerXYZ = 3
};

// The per-axis range in radians: -1 maps to m_Min, +1 to m_Max.
struct alignas(16) Limit
{
    float3 m_Min;
    float3 m_Max;

    // Minimum above maximum: the projection returns its input unchanged.
    Limit() : m_Min(1.0f, 1.0f, 1.0f), m_Max(-1.0f, -1.0f, -1.0f) {}
};

struct alignas(16) Axes
{
    float4 m_PreQ;
    float4 m_PostQ;
    float3 m_Sgn;
    Limit m_Limit;
    float m_Length;
    uint32_t m_Type;

    Axes() : m_PreQ(quatIdentity()), m_PostQ(quatIdentity()), m_Sgn(1.0f, 1.0f, 1.0f), m_Length(1.0f), m_Type(kEulerXYZ) {}
};
} // namespace math

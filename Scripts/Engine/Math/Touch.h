// The managed Touch value: one touch of the touch screen, shared by the core
// classes (which register it with its getters) and the input classes (which
// return it from Input.GetTouch).
#pragma once

#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Class.h"

#include <cstdint>

namespace OrreryEngine
{
// One touch of the touch screen: the 68-byte record the input system fills and
// copies whole. The getters read the finger id (the first field), the position
// (the second) and the phase and type among the later ones.
struct Touch
{
    int32_t m_FingerId = 0;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta = 0.0f;
    int32_t m_TapCount = 0;
    int32_t m_Phase = 0;
    int32_t m_Type = 0;
    float m_Pressure = 0.0f;
    float m_MaximumPossiblePressure = 0.0f;
    float m_Radius = 0.0f;
    float m_RadiusVariance = 0.0f;
    float m_AltitudeAngle = 0.0f;
    float m_AzimuthAngle = 0.0f;

    int32_t get_fingerId() const { return m_FingerId; }
    Vector2 get_position() const { return m_Position; }
    int32_t get_phase() const { return m_Phase; }
    int32_t get_type() const { return m_Type; }
};
static_assert(sizeof(Touch) == 68, "the touch record is 68 bytes");

// The record's fields under their managed names, for whichever class list
// registers Touch first: AddTouchFields(CORVID_CLASS(image, Touch, ns, "Touch")).
template <class Builder> auto& AddTouchFields(Builder&& builder)
{
    return builder
        .Field("m_FingerId", &Touch::m_FingerId, corvid::kFieldPrivate)
        .Field("m_Position", &Touch::m_Position, corvid::kFieldPrivate)
        .Field("m_RawPosition", &Touch::m_RawPosition, corvid::kFieldPrivate)
        .Field("m_PositionDelta", &Touch::m_PositionDelta, corvid::kFieldPrivate)
        .Field("m_TimeDelta", &Touch::m_TimeDelta, corvid::kFieldPrivate)
        .Field("m_TapCount", &Touch::m_TapCount, corvid::kFieldPrivate)
        .Field("m_Phase", &Touch::m_Phase, corvid::kFieldPrivate)
        .Field("m_Type", &Touch::m_Type, corvid::kFieldPrivate)
        .Field("m_Pressure", &Touch::m_Pressure, corvid::kFieldPrivate)
        .Field("m_maximumPossiblePressure", &Touch::m_MaximumPossiblePressure, corvid::kFieldPrivate)
        .Field("m_Radius", &Touch::m_Radius, corvid::kFieldPrivate)
        .Field("m_RadiusVariance", &Touch::m_RadiusVariance, corvid::kFieldPrivate)
        .Field("m_AltitudeAngle", &Touch::m_AltitudeAngle, corvid::kFieldPrivate)
        .Field("m_AzimuthAngle", &Touch::m_AzimuthAngle, corvid::kFieldPrivate);
}
} // namespace OrreryEngine

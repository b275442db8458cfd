#pragma once
// The clamped setting wrapper of every serialized particle setting: the value is
// brought into its policy's range after every transfer (read, write, remap), so
// a stored out-of-range value never reaches the simulation.
//
//   IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 100>> speed;
//   speed.Transfer(transfer, "simulationSpeed");   // 500 on disk reads as 100
//   speed = -1.0f;                                 // setters clamp: 0
//
// Plain values; the owner's thread only.
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace IParticleSystemProperties
{
struct Unclamped
{
    template <class T> static T Apply(T value) { return value; }
};
template <int kMin, int kMax> struct Clamp
{
    template <class T> static T Apply(T value)
    {
        if (value < T(kMin))
            return T(kMin);
        return std::min(value, T(kMax));
    }
};
template <int kMin> struct Min
{
    template <class T> static T Apply(T value) { return std::max(value, T(kMin)); }
};
struct ClampEpsilonToInfinity
{
    static float Apply(float value) { return std::max(value, 0.0001f); }
};
struct ClampEpsilonToBigNumber
{
    static float Apply(float value) { return value < 0.0001f ? 0.0001f : std::min(value, 100000.0f); }
};
struct ClampRadius
{
    static float Apply(float value) { return std::max(value, 0.01f); }
};
struct ClampAnimFramePercent
{
    static float Apply(float value) { return value < 0.0f ? 0.0f : std::min(value, 0.9999f); }
};

template <class T, class Policy> class Property
{
public:
    Property() : m_Value() {}
    explicit Property(const T& value) : m_Value(value) {}
    template <class... Args> explicit Property(MemLabelId label, Args&&...) : m_Value(label) {}

    operator const T&() const { return m_Value; }
    const T& Get() const { return m_Value; }
    // Writable access for value sources; the caller re-applies with Clamp().
    T& GetWritable() { return m_Value; }
    Property& operator=(const T& value)
    {
        m_Value = value;
        Clamp();
        return *this;
    }

    void Clamp()
    {
        if constexpr (std::is_same_v<T, MinMaxCurve>)
        {
            m_Value.scalar = Policy::Apply(m_Value.scalar);
            m_Value.BuildCurves();
            m_Value.minScalar = Policy::Apply(m_Value.minScalar);
        }
        else if constexpr (std::is_same_v<T, bool>)
            return;
        else
            m_Value = Policy::Apply(m_Value);
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer, const char* name)
    {
        transfer.Transfer(m_Value, name);
        Clamp();
    }
    // Enumerations travel as int32.
    template <class TransferFunction> void TransferEnum(TransferFunction& transfer, const char* name)
    {
        int32_t stored = int32_t(m_Value);
        transfer.Transfer(stored, name);
        m_Value = T(stored);
        Clamp();
    }

private:
    T m_Value;
};
} // namespace IParticleSystemProperties

#pragma once
// Plain one-entry-at-a-time forms of the value-array and clip kernels, kept as the
// oracle of the kernel equivalence tests: the kernels must match them bit for bit.
//
//   kernel_reference::ValuesFromClip<false>(*defaults, output, bindings, stride, *values, *mask, true, readMask);
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/animation/Clip.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kernel_reference
{
using marionet::ValueArray;
using marionet::ValueArrayMask;
using marionet::animation::ClipBindings;
using marionet::animation::ClipOutput;
using math::float4;

inline float4 Vector3At(const float* samples, int32_t k)
{
    return float4(samples[k], samples[k + 1], samples[k + 2], 0.0f);
}

inline float4 QuaternionFromCurves(const float* samples, int32_t k)
{
    const float4 q(samples[k], samples[k + 1], samples[k + 2], samples[k + 3]);
    const float lengthSquared = math::dot(q, q);
    return lengthSquared > 1e-30f ? q * (1.0f / std::sqrt(lengthSquared)) : math::quatIdentity();
}

inline int32_t TruncatedSample(float sample)
{
    if (!(sample == sample))
        return 0;
    if (sample >= 2147483520.0f)
        return 2147483520;
    if (sample <= -2147483648.0f)
        return -2147483647 - 1;
    return int32_t(sample);
}

inline int32_t RemappedInteger(const ClipBindings& bindings, float sample, int32_t stride)
{
    const uint32_t offset = uint32_t(TruncatedSample(sample)) * uint32_t(stride);
    if (bindings.m_IntRemapTable == nullptr || offset > bindings.m_IntRemapTableSize ||
        bindings.m_IntRemapTableSize - offset < sizeof(int32_t))
        return 0;
    int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(bindings.m_IntRemapTable) + offset, sizeof(value));
    return value;
}

template <class T, class Sample>
void KindFromClip(uint32_t count, const bool* readable, const int16_t* index, const T* defaults, T* values, bool* mask,
                  bool defaultMask, Sample sample)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (readable != nullptr && !readable[i])
            continue;
        const int32_t k = index != nullptr ? index[i] : -1;
        values[i] = k == -1 ? defaults[i] : sample(i, k);
        mask[i] = k == -1 ? defaultMask : true;
    }
}

inline const bool* Readable(const ValueArrayMask* readMask, OffsetPtr<bool> ValueArrayMask::*entries)
{
    return readMask != nullptr ? (readMask->*entries).Get() : nullptr;
}

template <bool FloatOnly>
void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings,
                    int32_t integerRemapStride, ValueArray& values, ValueArrayMask& mask, bool defaultMask,
                    const ValueArrayMask* readMask)
{
    const float* samples = output.m_Values;
    const auto vector3 = [samples](uint32_t, int32_t k) { return Vector3At(samples, k); };
    if (!FloatOnly && values.m_PositionCount != 0)
        KindFromClip(values.m_PositionCount, Readable(readMask, &ValueArrayMask::m_PositionValues),
                     bindings.m_PositionIndex, defaults.m_PositionValues.Get(), values.m_PositionValues.Get(),
                     mask.m_PositionValues.Get(), defaultMask, vector3);
    if (!FloatOnly && values.m_QuaternionCount != 0)
    {
        const bool* readable = Readable(readMask, &ValueArrayMask::m_QuaternionValues);
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        {
            if (readable != nullptr && !readable[i])
                continue;
            const int32_t q = bindings.m_QuaternionIndex != nullptr ? bindings.m_QuaternionIndex[i] : -1;
            const int32_t e = bindings.m_EulerIndex != nullptr ? bindings.m_EulerIndex[i] : -1;
            if (q == -1 && e == -1)
            {
                values.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
                mask.m_QuaternionValues[i] = defaultMask;
                continue;
            }
            values.m_QuaternionValues[i] = q != -1 ? QuaternionFromCurves(samples, q)
                                                   : math::EulerToQuaternion(samples[e], samples[e + 1], samples[e + 2],
                                                                             bindings.m_RotationOrder[i]);
            mask.m_QuaternionValues[i] = true;
        }
    }
    if (!FloatOnly && values.m_ScaleCount != 0)
        KindFromClip(values.m_ScaleCount, Readable(readMask, &ValueArrayMask::m_ScaleValues), bindings.m_ScaleIndex,
                     defaults.m_ScaleValues.Get(), values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), defaultMask,
                     vector3);
    if (!FloatOnly && values.m_IntCount != 0)
    {
        const int16_t* remapped = bindings.m_IntIsRemapped;
        KindFromClip(values.m_IntCount, nullptr, bindings.m_IntIndex, defaults.m_IntValues.Get(),
                     values.m_IntValues.Get(), mask.m_IntValues.Get(), defaultMask,
                     [&](uint32_t i, int32_t k)
                     {
                         return remapped != nullptr && remapped[i] != 0
                                    ? RemappedInteger(bindings, samples[k], integerRemapStride)
                                    : TruncatedSample(samples[k]);
                     });
    }
    if (values.m_FloatCount != 0)
        KindFromClip(values.m_FloatCount, Readable(readMask, &ValueArrayMask::m_FloatValues), bindings.m_FloatIndex,
                     defaults.m_FloatValues.Get(), values.m_FloatValues.Get(), mask.m_FloatValues.Get(), defaultMask,
                     [samples](uint32_t, int32_t k) { return samples[k]; });
}
} // namespace kernel_reference

/*
 * Works out each value and flag separately, so that the expected result can be read straight from
 * the loops. ValuesFromClip sends positions, scales, integers and floats through KindFromClip,
 * while quaternions have a loop of their own because two kinds of binding compete for them. The
 * two mask operations share ForEachKind, which hands their per-entry rule the matching arrays of
 * each kind. SampleClip evaluates the cubics itself but calls the library's SeekClip to find the
 * segments, so the seek is shared with the code under test and not restated here.
 */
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

// Reads three neighbouring curves starting at k, and the fourth lane is always written as 0.
inline float4 Vector3At(const float* samples, int32_t k)
{
    return float4(samples[k], samples[k + 1], samples[k + 2], 0.0f);
}

// Normalises the four curves, so (0, 0, 0, 2) becomes (0, 0, 0, 1). A length too small to divide
// by gives the identity, and so does a NaN, because any comparison with NaN is false.
inline float4 QuaternionFromCurves(const float* samples, int32_t k)
{
    const float4 q(samples[k], samples[k + 1], samples[k + 2], samples[k + 3]);
    const float lengthSquared = math::dot(q, q);
    return lengthSquared > 1e-30f ? q * (1.0f / std::sqrt(lengthSquared)) : math::quatIdentity();
}

// Truncates toward zero (-2.7 gives -2) and settles beforehand the inputs for which the cast is
// undefined: NaN becomes 0, and values out of range stop at the limits. 2147483520 is the largest
// float below 2 to the 31st, the next one up no longer fitting an int32_t.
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
    // The offset is in bytes: a sample of 2.9 with stride 4 gives 8. A negative index wraps to a
    // large unsigned number, so -1 gives 4294967292, which the range check below turns away.
    const uint32_t offset = uint32_t(TruncatedSample(sample)) * uint32_t(stride);
    // The offset is compared with the size first so that the subtraction cannot wrap. In a table
    // of 64 bytes, 60 is the last offset that leaves room for a whole integer.
    if (bindings.m_IntRemapTable == nullptr || offset > bindings.m_IntRemapTableSize ||
        bindings.m_IntRemapTableSize - offset < sizeof(int32_t))
        return 0;
    int32_t value = 0;
    // Copying bytes works for any stride, including one that puts the offset off a four-byte
    // boundary.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(bindings.m_IntRemapTable) + offset, sizeof(value));
    return value;
}

// An entry has three possible outcomes. If it is not readable, its value and flag stay as they
// were; if unbound, it takes the default and `defaultMask`; if bound, it takes the sample and its
// flag is set. The sampler also receives i, for kinds that need data per entry.
template <class T, class Sample>
void KindFromClip(uint32_t count, const bool* readable, const int16_t* index, const T* defaults, T* values, bool* mask,
                  bool defaultMask, Sample sample)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (readable != nullptr && !readable[i])
            continue;
        // A missing index array leaves all entries unbound, just as -1 does for one.
        const int32_t k = index != nullptr ? index[i] : -1;
        values[i] = k == -1 ? defaults[i] : sample(i, k);
        mask[i] = k == -1 ? defaultMask : true;
    }
}

// The pointer to member lets one helper serve all kinds. Null means there is no read mask, and
// KindFromClip then treats all entries as readable.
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
            // Quaternion curves win when both are bound. The test above has ruled out both being
            // -1, so e is a real index whenever the Euler branch runs, and the rotation order is
            // needed only there.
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
        // Integers are passed no readable flags, so the read mask does not hold them back: they
        // are written even where it is clear.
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

// Each kind of a value array beside the same kind of up to three masks.
template <class Op>
void ForEachKind(ValueArray* a, const ValueArray* b, const ValueArrayMask* m0, ValueArrayMask* m1, ValueArrayMask* m2,
                 Op op)
{
    // The cast gives read-only and writable masks one type, so a single rule can take all three;
    // the rules below only read the first. A mask that is not supplied arrives as null flags.
    const auto flags = [](const ValueArrayMask* m, OffsetPtr<bool> ValueArrayMask::*kind)
    { return m != nullptr ? const_cast<bool*>((m->*kind).Get()) : nullptr; };
    // All counts come from m1, which therefore must not be null, while m0 and m2 may be.
    op(m1->m_PositionCount, a->m_PositionValues.Get(), b->m_PositionValues.Get(),
       flags(m0, &ValueArrayMask::m_PositionValues), flags(m1, &ValueArrayMask::m_PositionValues),
       flags(m2, &ValueArrayMask::m_PositionValues));
    op(m1->m_QuaternionCount, a->m_QuaternionValues.Get(), b->m_QuaternionValues.Get(),
       flags(m0, &ValueArrayMask::m_QuaternionValues), flags(m1, &ValueArrayMask::m_QuaternionValues),
       flags(m2, &ValueArrayMask::m_QuaternionValues));
    op(m1->m_ScaleCount, a->m_ScaleValues.Get(), b->m_ScaleValues.Get(), flags(m0, &ValueArrayMask::m_ScaleValues),
       flags(m1, &ValueArrayMask::m_ScaleValues), flags(m2, &ValueArrayMask::m_ScaleValues));
    op(m1->m_IntCount, a->m_IntValues.Get(), b->m_IntValues.Get(), flags(m0, &ValueArrayMask::m_IntValues),
       flags(m1, &ValueArrayMask::m_IntValues), flags(m2, &ValueArrayMask::m_IntValues));
    op(m1->m_FloatCount, a->m_FloatValues.Get(), b->m_FloatValues.Get(), flags(m0, &ValueArrayMask::m_FloatValues),
       flags(m1, &ValueArrayMask::m_FloatValues), flags(m2, &ValueArrayMask::m_FloatValues));
}

// Every pass value `written` does not mark takes its default; then `written`
// marks what was written or lies outside the pass.
inline void ValueArrayFillUnwritten(const ValueArray* defaults, const ValueArrayMask* passMask, ValueArray* values,
                                    ValueArrayMask* written)
{
    ForEachKind(values, defaults, passMask, written, nullptr,
                [](uint32_t count, auto* out, const auto* fallback, bool* pass, bool* done, bool*)
                {
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        // With pass flags 1, 1, 0 and written flags 1, 0, 0, only the second entry
                        // takes its default, and the written flags end as 1, 0, 1.
                        const bool fill = !done[i] && pass[i];
                        if (fill)
                            out[i] = fallback[i];
                        done[i] = !fill;
                    }
                });
}

// `mask` AND the layer's; the kept values go to the layer, marked written there.
inline void ValueArrayKeepLayer(const ValueArrayMask* layerMask, const ValueArray* values, ValueArrayMask* mask,
                                ValueArray* layerValues, ValueArrayMask* layerWritten)
{
    ForEachKind(layerValues, values, layerMask, mask, layerWritten,
                [](uint32_t count, auto* out, const auto* in, bool* layer, bool* kept, bool* done)
                {
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        // The mask is narrowed first because the next two steps depend on the
                        // result. With mask 1, 1, 0, layer 1, 0, 1 and written 0, 1, 0, the mask
                        // becomes 1, 0, 0, written becomes 1, 1, 0, and only the first value is
                        // copied.
                        kept[i] = kept[i] && layer[i];
                        done[i] = done[i] || kept[i];
                        if (kept[i])
                            out[i] = in[i];
                    }
                });
}

// The seek, then each curve's cubic one at a time.
inline void SampleClip(const marionet::animation::StreamedClip& clip, marionet::animation::StreamedClipMemory& memory,
                       float time, float* output)
{
    // The seek has to come first, as it brings the cached segments to the requested time and the
    // loop below reads nothing else.
    marionet::animation::SeekClip(clip, memory, time);
    const int32_t count = memory.m_CurveCount;
    const float* times = memory.m_SegmentCache;
    // The cache holds five blocks of `count` floats. With 3 curves the start times are at 0 to 2
    // and the coefficient blocks begin at 3, 6, 9 and 12.
    const float* c0 = times + count;
    const float* c1 = c0 + count;
    const float* c2 = c1 + count;
    const float* c3 = c2 + count;
    for (int32_t i = 0; i < count; ++i)
    {
        // Time is measured from the start of the curve's own segment. Coefficients 1, 2, 3, 4 at d
        // = 2 give ((1 * 2 + 2) * 2 + 3) * 2 + 4 = 26. The grouping matters, because another order
        // of operations could round differently and break the bitwise comparison.
        const float d = time - times[i];
        output[i] = ((c0[i] * d + c1[i]) * d + c2[i]) * d + c3[i];
    }
}
} // namespace kernel_reference

/*
 * Packs the rotation curves of a clip into fewer bits and unpacks them again. Key times become
 * hundredths of a second stored as differences, values become packed quaternions, and slopes
 * six-bit floats. CompressCurves and DecompressCurves walk the clip and hand single curves to the
 * class, which treats times, values and slopes in that order. Decompression has to restore the
 * times first, since they create the keys that receive the rest, and it bounds the stored counts
 * because they may not match the stored data.
 */
#include "Runtime/Animation/AnimationCurveCompression.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kCompressedSlopeBits = 6;

// KeyHundredths of a second past the smallest time; clamped before the
// conversion, which is undefined outside the unsigned range.
uint32_t KeyHundredths(float time, float smallest)
{
    const float hundredths = (time - smallest) * 100.0f;
    // Written as a negated test so that NaN also gives 0.
    if (!(hundredths > 0.0f))
        return 0;
    if (hundredths >= 4294967296.0f)
        return 0xFFFFFFFFu;
    // The fraction is cut off: 0.019 seconds is 1.9 hundredths and is kept as 1.
    return uint32_t(hundredths);
}

// Exact comparison, so that leaving out the out slopes drops no difference; a NaN component counts
// as different.
bool SameCompressedSlope(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void StoreCompressedSlope(float* out, const Quaternionf& q)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

Quaternionf LoadCompressedSlope(const float* in)
{
    return Quaternionf(in[0], in[1], in[2], in[3]);
}
} // namespace

void CompressedAnimationCurve::CompressTimeKeys(const AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    // Starting at 0 leaves times without negative keys unshifted. Keys at 0.5 and 1.25 become 50
    // and 125, stored as the differences 50 and 75.
    float smallest = 0.0f;
    for (int i = 0; i < count; ++i)
        smallest = std::min(smallest, curve.GetKey(i).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_initialized(size_t(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t current = KeyHundredths(curve.GetKey(i).time, smallest);
        deltas[i] = current - previous;
        previous = current;
    }
    m_Times.PackInts(deltas.data(), count);
}

void CompressedAnimationCurve::DecompressTimeKeys(AnimationCurveQuat& curve) const
{
    // A count the stored bits cannot hold reads as no keys; with zero-bit deltas
    // (all keys at one time) it is bounded by the stored rotations.
    uint32_t count = m_Times.IsConsistent() ? m_Times.m_NumItems : 0;
    if (m_Times.m_BitSize == 0)
        count = std::min<uint32_t>(count, std::max<uint32_t>(1, uint32_t(m_Values.m_Data.size() / 4)));
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_initialized(count);
    // A reduced count means the buffer is smaller than the stored item count, so unpacking is
    // skipped and the deltas stay zero.
    if (count == m_Times.m_NumItems)
        m_Times.UnpackInts(deltas.data());
    dynamic_array<AnimationCurveQuat::Keyframe> keys(kMemTempAlloc);
    keys.resize_initialized(count);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sum += deltas[i]; // decreasing times wrap here and wrap back
        // The zero value is a placeholder; DecompressQuatCurve fills in values and slopes
        // afterwards.
        keys[i] = AnimationCurveQuat::Keyframe(float(double(sum) * 0.01), Quaternionf(0, 0, 0, 0));
    }
    curve.Assign(keys.begin(), keys.end());
}

void CompressedAnimationCurve::CompressQuatCurve(const AnimationClip::QuaternionCurve& source)
{
    const AnimationCurveQuat& curve = source.curve;
    const int count = curve.GetKeyCount();
    CompressTimeKeys(curve);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_initialized(size_t(count));
    for (int i = 0; i < count; ++i)
        values[i] = curve.GetKey(i).value;
    m_Values.PackQuats(values.data(), count);

    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_initialized(size_t(count) * 8);
    bool unbroken = true;
    for (int i = 0; i < count; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = curve.GetKey(i);
        StoreCompressedSlope(&slopes[size_t(i) * 4], key.inSlope);
        // In slopes fill the first half and out slopes the second, so two keys use floats 0 to 7
        // and 8 to 15. If both slopes agree at each key, storing the first 8 is enough.
        StoreCompressedSlope(&slopes[size_t(count + i) * 4], key.outSlope);
        unbroken = unbroken && SameCompressedSlope(key.inSlope, key.outSlope);
    }
    const int slopeCount = unbroken ? count * 4 : count * 8;
    m_Slopes.PackFloats(slopes.data(), 1, 4, slopeCount, kCompressedSlopeBits, false);

    m_PreInfinity = curve.GetPreInfinityInternal();
    m_PostInfinity = curve.GetPostInfinityInternal();
    m_Path = source.path;
}

void CompressedAnimationCurve::DecompressQuatCurve(AnimationClip::QuaternionCurve& target) const
{
    AnimationCurveQuat& curve = target.curve;
    DecompressTimeKeys(curve);
    const uint32_t count = uint32_t(curve.GetKeyCount());

    // Values and slopes beyond the stored ones stay zero; surplus is ignored. A
    // rotation count the stored bytes cannot hold unpacks nothing, so it sizes nothing.
    const bool valuesStored = uint64_t(m_Values.m_Data.size()) >= uint64_t(m_Values.m_NumItems) * 4;
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    // UnpackQuats writes as many rotations as are stored, which can be more than there are keys,
    // so the buffer must hold the larger count.
    values.resize_initialized(std::max(count, valuesStored ? m_Values.m_NumItems : 0u));
    std::fill(values.begin(), values.end(), Quaternionf(0, 0, 0, 0));
    m_Values.UnpackQuats(values.data());
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_initialized(size_t(count) * 8);
    m_Slopes.UnpackFloats(slopes.data(), 1, 4, 0, int(std::min<size_t>(m_Slopes.m_NumItems, slopes.size())));
    // Eight floats per key mean separate out slopes; with another count the in slope serves for
    // both sides.
    const bool broken = m_Slopes.m_NumItems == count * 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCurveQuat::Keyframe& key = curve.GetKey(int(i));
        key.value = values[i];
        key.inSlope = LoadCompressedSlope(&slopes[size_t(i) * 4]);
        key.outSlope = broken ? LoadCompressedSlope(&slopes[size_t(count + i) * 4]) : key.inSlope;
    }
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
    // The keys were changed through references, so anything the curve cached from them is out of
    // date.
    curve.InvalidateCache();
    target.path = m_Path;
}

void CompressCurves(AnimationClip& clip, dynamic_array<CompressedAnimationCurve>& compressed)
{
    dynamic_array<AnimationClip::QuaternionCurve>& curves = clip.GetRotationCurves();
    compressed.clear();
    compressed.resize_initialized(curves.size());
    bool warned = false;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        compressed[i].CompressQuatCurve(curves[i]);
        // Looks at the first key, which is the earliest in a time-ordered curve, and logs at most
        // one message per call.
        if (!warned && curves[i].curve.GetKeyCount() > 0 && curves[i].curve.GetKey(0).time < -0.00001f)
        {
            ORRERY_LOG_ENTRY(Format("Animation Clip %s contains negative time keys. This may cause your animation "
                                    "to look wrong, as negative time keys are not supported in compressed "
                                    "animation clips!",
                                    clip.GetName())
                                 .c_str(),
                             kLogModeLog, clip.GetInstanceID());
            warned = true;
        }
    }
}

// Replaces whatever rotation curves the clip had, with one new curve per compressed entry in the
// same order.
void DecompressCurves(AnimationClip& clip, const dynamic_array<CompressedAnimationCurve>& compressed)
{
    dynamic_array<AnimationClip::QuaternionCurve>& curves = clip.GetRotationCurves();
    curves.clear();
    curves.resize_initialized(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuatCurve(curves[i]);
}

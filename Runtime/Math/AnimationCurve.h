#pragma once
// Keyframed curves: cubic Hermite segments between keys, clamped, repeated or
// ping-ponged beyond them.
//
//   AnimationCurve curve;
//   curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
//   curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
//   RecalculateSplineSlopeLinear(curve);           // straight from key to key
//   curve.SetPostInfinityInternal(kInternalRepeat);
//   float v = curve.Evaluate(1.25f);              // same as Evaluate(0.25f)
//
//   AnimationCurve::Cache cache;                  // one per sampling thread
//   for (float t = 0; t < 1; t += dt)
//       sum += curve.Evaluate(t, &cache);         // mostly a cache hit: one cubic
//
// Evaluate and EvaluateClamp keep the last segment's polynomial in a cache, the
// curve's own when none is given; they are therefore not const, and a curve
// sampled from several threads needs one cache per thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <limits>
#include <utility>

template <class T> struct KeyframeTpl
{
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // All zero, quaternions included: a key read from a file starts cleared.
    KeyframeTpl();
    // Both slopes 0.
    KeyframeTpl(float inTime, const T& inValue);

    float time;
    T value;
    T inSlope;
    T outSlope;
};

// Internal wrap modes before the first and after the last key.
enum AnimationCurveInternalWrapMode : int32_t
{
    kInternalPingPong = 0,
    kInternalRepeat = 1,
    kInternalClamp = 2,
    kInternalRepeatAlias = 3 // evaluates as repeat
};

template <class T> class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe, 4> KeyframeContainer;
    typedef typename KeyframeContainer::iterator iterator;
    typedef typename KeyframeContainer::const_iterator const_iterator;

    // The polynomial of one segment: value = ((a u + b) u + c) u + d, u = t - time,
    // valid for time <= t < timeEnd. coeff holds a, b, c, d.
    struct Cache
    {
        Cache() { Invalidate(); }
        void Invalidate();

        int32_t index;
        float time;
        float timeEnd;
        T coeff[4];
    };

    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit AnimationCurveTpl(MemLabelId label = kMemAnimation);

    // With wrap modes; a null cache means the curve's evaluation cache.
    T Evaluate(float time, Cache* cache = nullptr);
    // Clamped to the key range; a null cache means the clamp cache. Without keys: zero.
    T EvaluateClamp(float time, Cache* cache = nullptr);
    // With wrap modes, touching no cache.
    void EvaluateWithoutCache(float time, T& output) const;
    // The time folded into the key range by the wrap modes.
    float WrapTime(float time) const;

    // The two steps of a cache refill: the segment of time (keys lhs and rhs, both
    // valid indices) with cache's index as a hint, then its polynomial, shifted
    // in time by timeOffset.
    void FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // The new key's index, or -1 (nothing inserted) when a key has exactly its time.
    int AddKey(const Keyframe& key);
    void RemoveKeys(iterator begin, iterator end);
    // Removes every key whose time or value is infinite or not a number.
    void StripInvalidKeys();
    // Copies [begin, end) in, strips invalid keys.
    void Assign(const Keyframe* begin, const Keyframe* end);
    void InvalidateCache();

    // (first key time, last key time), or (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Changing a key's time must keep the keys sorted; the caller invalidates the cache.
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    iterator begin() { return m_Curve.begin(); }
    iterator end() { return m_Curve.end(); }

    // The script-visible wrap mode: internal 0 -> 4, 1 -> 2, 2 -> 8, 3 -> 0, others 8.
    int GetPreInfinity() const { return ToScriptWrapMode(m_PreInfinity); }
    int GetPostInfinity() const { return ToScriptWrapMode(m_PostInfinity); }
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int mode);
    void SetPostInfinityInternal(int mode);
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

private:
    static int ToScriptWrapMode(int internalMode);
    T EvaluateSegment(const Keyframe& lhs, const Keyframe& rhs, float time) const;
    void SetConstantCache(Cache& cache, int index, float time, float timeEnd, const T& value) const;

    Cache m_EvaluationCache;
    Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Every key time multiplied by factor, both slopes divided by it. A factor that
// is not finite and positive would break the key order or the slopes: logged and
// ignored.
template <class T> void ScaleCurveTime(AnimationCurveTpl<T>& curve, float factor);
// For keys i and i + 1: (value i - value i+1) / (time i - time i+1) becomes key i's
// out slope and key i+1's in slope. The whole-curve form does every pair; an
// index without a following key is logged and ignored.
template <class T> void RecalculateSplineSlopeLinear(AnimationCurveTpl<T>& curve);
template <class T> void RecalculateSplineSlopeLinear(AnimationCurveTpl<T>& curve, int index);

template <class T> template <class TransferFunction> void KeyframeTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
    transfer.Transfer(inSlope, "inSlope");
    transfer.Transfer(outSlope, "outSlope");
}

template <class T> template <class TransferFunction> void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The vector's serialize traits align after the elements.
    transfer.Transfer(m_Curve, "m_Curve");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    transfer.Transfer(m_RotationOrder, "m_RotationOrder");
    if (transfer.IsReading())
        InvalidateCache();
}

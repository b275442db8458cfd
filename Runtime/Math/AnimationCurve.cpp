/*
 * Evaluates keyframe curves of floats, vectors and quaternions as cubic Hermite segments. Evaluate
 * and EvaluateClamp first try the polynomial cached by an earlier call; if the time lies outside
 * its range they find the surrounding keys, fill the cache with that segment or a constant, and
 * evaluate it. EvaluateWithoutCache wraps the time and computes the segment directly. The searches
 * need keys in ascending time order, and because caches hold coefficients rather than keys, a
 * change to keys or infinity modes must be followed by InvalidateCache. The templates are
 * instantiated at the end for the supported types.
 */
#include "Runtime/Math/AnimationCurve.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace animation_curve_detail
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Shortest segment the polynomial divides by, so that keys closer than this in
// time do not produce infinite coefficients.
constexpr float kMinimumSegmentLength = 0.0001f;
// A clamped constant cache before the first key reaches this far back from the
// time that filled it.
constexpr float kClampCacheReach = 1000.0f;

// The float components of a curve value. A quaternion's segment is stepped as a
// whole when any of its slopes is infinite, so that the four components stay
// from one key; vector components step independently.
template <class T> struct CurveValue;

template <> struct CurveValue<float>
{
    static constexpr int kCount = 1;
    static constexpr bool kStepAllComponents = false;
    static float* Components(float& v) { return &v; }
    static const float* Components(const float& v) { return &v; }
    static float Zero() { return 0.0f; }
};

template <> struct CurveValue<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr bool kStepAllComponents = false;
    static float* Components(Vector3f& v) { return v.GetPtr(); }
    static const float* Components(const Vector3f& v) { return v.GetPtr(); }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};

template <> struct CurveValue<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr bool kStepAllComponents = true;
    static float* Components(Quaternionf& v) { return v.GetPtr(); }
    static const float* Components(const Quaternionf& v) { return v.GetPtr(); }
    // Four zeros, not the identity rotation: it serves as a neutral start for component arithmetic
    // and as the value of an empty curve.
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

// Which components of the segment lhs -> rhs are stepped. An infinite slope of
// either sign marks a step: the Hermite terms would otherwise be infinite or NaN.
template <class T> void FindSteppedComponents(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, bool* stepped)
{
    typedef CurveValue<T> V;
    const float* m1 = V::Components(lhs.outSlope);
    const float* m2 = V::Components(rhs.inSlope);
    bool any = false;
    for (int i = 0; i < V::kCount; ++i)
    {
        // Only the two slopes facing this segment count: the left key's outSlope and the right
        // key's inSlope.
        stepped[i] = std::isinf(m1[i]) || std::isinf(m2[i]);
        any = any || stepped[i];
    }
    if (V::kStepAllComponents && any)
        for (int i = 0; i < V::kCount; ++i)
            stepped[i] = true;
}

// A single NaN or infinite component makes the whole value invalid; StripInvalidKeys uses this to
// drop such keys.
template <class T> bool IsFiniteValue(const T& value)
{
    const float* c = CurveValue<T>::Components(value);
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
        if (!std::isfinite(c[i]))
            return false;
    return true;
}

// Horner evaluation per component, with u measured from the start of the cached range. That start
// already includes any repeat offset, so callers pass their unwrapped time.
template <class T> T EvaluateCachePolynomial(const typename AnimationCurveTpl<T>::Cache& cache, float time)
{
    typedef CurveValue<T> V;
    const float u = time - cache.time;
    T result = V::Zero();
    float* out = V::Components(result);
    const float* a = V::Components(cache.coeff[0]);
    const float* b = V::Components(cache.coeff[1]);
    const float* c = V::Components(cache.coeff[2]);
    const float* d = V::Components(cache.coeff[3]);
    for (int i = 0; i < V::kCount; ++i)
        out[i] = ((a[i] * u + b[i]) * u + c[i]) * u + d[i];
    return result;
}

template <class T> T DivideValue(const T& value, float divisor)
{
    T result = value;
    float* c = CurveValue<T>::Components(result);
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
        c[i] /= divisor;
    return result;
}

template <class T> T SubtractValues(const T& x, const T& y)
{
    T result = x;
    float* c = CurveValue<T>::Components(result);
    const float* s = CurveValue<T>::Components(y);
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
        c[i] -= s[i];
    return result;
}

// Strict ordering for std::lower_bound, which then stops at the first key at or after the time.
template <class T> bool KeyTimeLess(const KeyframeTpl<T>& key, float time)
{
    return key.time < time;
}
} // namespace animation_curve_detail

template <class T> KeyframeTpl<T>::KeyframeTpl()
{
    time = 0.0f;
    value = animation_curve_detail::CurveValue<T>::Zero();
    inSlope = value;
    outSlope = value;
}

template <class T> KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
{
    time = inTime;
    value = inValue;
    inSlope = animation_curve_detail::CurveValue<T>::Zero();
    outSlope = inSlope;
}

template <class T> void AnimationCurveTpl<T>::Cache::Invalidate()
{
    // Also a usable hint for the next key search; FindIndexForSampling rejects it if the curve has
    // no keys.
    index = 0;
    // No time is at or after +infinity and before -infinity: nothing hits.
    time = animation_curve_detail::kInfinity;
    timeEnd = -animation_curve_detail::kInfinity;
    for (T& c : coeff)
        c = animation_curve_detail::CurveValue<T>::Zero();
}

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(kInternalClamp), m_PostInfinity(kInternalClamp), m_RotationOrder(math::kOrderZXY)
{
}

// Translates the internal modes to the numbers used on the script side. A value that is not listed
// is reported as clamp.
template <class T> int AnimationCurveTpl<T>::ToScriptWrapMode(int internalMode)
{
    switch (internalMode)
    {
    case kInternalPingPong:
        return 4;
    case kInternalRepeat:
        return 2;
    case kInternalRepeatAlias:
        return 0;
    case kInternalClamp:
    default:
        return 8;
    }
}

// A cached range may lie before the first key and hold values made under the old mode, so it has
// to go.
template <class T> void AnimationCurveTpl<T>::SetPreInfinityInternal(int mode)
{
    m_PreInfinity = mode;
    InvalidateCache();
}

// Without the invalidation, a clamp constant that reaches to infinity would go on answering after
// a switch to repeat.
template <class T> void AnimationCurveTpl<T>::SetPostInfinityInternal(int mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

template <class T> void AnimationCurveTpl<T>::InvalidateCache()
{
    m_EvaluationCache.Invalidate();
    m_ClampCache.Invalidate();
}

// An empty curve gives an inverted range, so merging it with another by minimum and maximum leaves
// the other unchanged. Otherwise the result relies on the keys being sorted.
template <class T> std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(animation_curve_detail::kInfinity, -animation_curve_detail::kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Finds the keys on either side of time, first near the cached index and then by binary search. At
// or after the last key, lhs and rhs are both that key. Callers rule out an empty curve, for which
// rhs would be -1.
template <class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const
{
    const int count = static_cast<int>(m_Curve.size());
    const int i = cache.index;
    // A caller's cache may come from another curve: only an index of this one is a hint.
    if (i >= 0 && i < count)
    {
        if (time > m_Curve[i].time)
        {
            // Tries the hinted segment and the two after it, which suits playback that moves
            // forward in small steps. With keys at 0, 1, 2, 3, hint 0 and time 2.5, the third try
            // finds 2.5 < 3 and gives lhs 2, rhs 3.
            for (int k = 0; k < 3; ++k)
            {
                if (i + k + 1 < count && time < m_Curve[i + k + 1].time)
                {
                    lhs = i + k;
                    rhs = std::min(i + k + 1, count - 1);
                    return;
                }
            }
        }
        else
        {
            // The same walk backwards; its first try covers a time exactly on the hinted key.
            for (int k = 0; k < 3; ++k)
            {
                if (i - k >= 0 && time >= m_Curve[i - k].time)
                {
                    lhs = i - k;
                    rhs = std::min(i - k + 1, count - 1);
                    return;
                }
            }
        }
    }

    // The first key after time.
    const Keyframe* first = m_Curve.begin();
    const Keyframe* upper =
        std::upper_bound(first, m_Curve.end(), time, [](float t, const Keyframe& key) { return t < key.time; });
    // The number of keys at or before time, so p - 1 is the last of them. Past the end p equals
    // count, which the minimum below brings back to the last key.
    const int p = static_cast<int>(upper - first);
    // A wrapped time can round to just before the first key: keep lhs a key.
    lhs = std::max(p - 1, 0);
    rhs = std::min(p, count - 1);
}

// Turns a segment into the cubic that has the keys' values and slopes at its two ends. timeOffset
// moves the valid range from curve time to the caller's time, so a repeated cycle can be cached
// without wrapping later calls.
template <class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhsIndex, int rhsIndex, float timeOffset) const
{
    typedef animation_curve_detail::CurveValue<T> V;
    const Keyframe& lhs = m_Curve[lhsIndex];
    const Keyframe& rhs = m_Curve[rhsIndex];

    cache.index = lhsIndex;
    cache.time = lhs.time + timeOffset;
    cache.timeEnd = rhs.time + timeOffset;

    // If both indices name the same key, this also avoids a division by zero. The cached range is
    // then empty and gives no later hits, while evaluation at u = 0 still returns the key's value.
    const float dx = std::max(rhs.time - lhs.time, animation_curve_detail::kMinimumSegmentLength);
    const float dx2 = dx * dx;
    const float dx3 = dx2 * dx;

    bool stepped[V::kCount];
    animation_curve_detail::FindSteppedComponents(lhs, rhs, stepped);

    const float* y0 = V::Components(lhs.value);
    const float* y1 = V::Components(rhs.value);
    const float* m1 = V::Components(lhs.outSlope);
    const float* m2 = V::Components(rhs.inSlope);
    float* a = V::Components(cache.coeff[0]);
    float* b = V::Components(cache.coeff[1]);
    float* c = V::Components(cache.coeff[2]);
    float* d = V::Components(cache.coeff[3]);
    for (int i = 0; i < V::kCount; ++i)
    {
        // The constant term is the left key's value, so a stepped component with its other terms
        // at zero holds that value throughout the segment.
        d[i] = y0[i];
        if (stepped[i])
        {
            a[i] = b[i] = c[i] = 0.0f;
            continue;
        }
        // For values 0 to 4 over 2 seconds with flat slopes, dy is 4, a = -2 * 4 / 8 = -1 and b =
        // 3 * 4 / 4 = 3. At u = 1 that gives -1 + 3 = 2, the midpoint, and at u = 2 it gives -8 +
        // 12 = 4.
        const float dy = y1[i] - y0[i];
        a[i] = (m1[i] + m2[i]) / dx2 - 2.0f * dy / dx3;
        b[i] = 3.0f * dy / dx2 - (2.0f * m1[i] + m2[i]) / dx;
        c[i] = m1[i];
    }
}

// Clearing the three higher coefficients makes the polynomial return value at each finite time in
// the range. The index is stored as the hint for the next search.
template <class T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, int index, float time, float timeEnd, const T& value) const
{
    cache.index = index;
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = animation_curve_detail::CurveValue<T>::Zero();
    cache.coeff[3] = value;
}

// Without a caller's cache this writes m_EvaluationCache, so threads sharing a curve need a cache
// each. InvalidateCache does not reach a caller's cache; whoever owns it must invalidate it when
// the curve changes.
template <class T> T AnimationCurveTpl<T>::Evaluate(float time, Cache* cache)
{
    if (cache == nullptr)
        cache = &m_EvaluationCache;

    const int count = static_cast<int>(m_Curve.size());
    // Answered before the cache and the modes are consulted: one key is constant for all times,
    // and its zero range could not be divided by below.
    if (count == 1)
        return m_Curve[0].value;
    // The range is half open, so a time exactly on the next key misses and loads the segment that
    // starts there.
    if (time >= cache->time && time < cache->timeEnd)
        return animation_curve_detail::EvaluateCachePolynomial<T>(*cache, time);
    if (count == 0)
        return animation_curve_detail::CurveValue<T>::Zero();

    const float begin = m_Curve[0].time;
    const float end = m_Curve[count - 1].time;
    // A non-finite first or last key would spoil the range and the wrapping below, so the curve
    // evaluates to zero instead.
    if (!std::isfinite(begin) || !std::isfinite(end))
        return animation_curve_detail::CurveValue<T>::Zero();

    const float range = end - begin;
    // Taking the floor, not truncating, also wraps times before the first key forward. With keys
    // from 0 to 2, time -0.5 gives -0.5 - 2 * floor(-0.25) = 1.5.
    const float wrapped = begin + ((time - begin) - range * std::floor((time - begin) / range));

    int lhs, rhs;
    // The end itself belongs to this branch: under repeat, a time equal to the last key's samples
    // the start of the next cycle.
    if (time >= end)
    {
        if (m_PostInfinity == kInternalRepeat)
        {
            // Rounding in the wrap can land slightly outside the keys, so the result is limited to
            // their range.
            const float sampled = std::min(std::max(begin, wrapped), end);
            FindIndexForSampling(*cache, sampled, lhs, rhs);
            // With keys at 0 and 2 and time 5, sampled is 1 and the offset is 4, so the cache
            // covers times 4 to 6.
            CalculateCacheData(*cache, lhs, rhs, time - sampled);
        }
        else if (m_PostInfinity == kInternalClamp)
            SetConstantCache(*cache, count - 1, end, animation_curve_detail::kInfinity, m_Curve[count - 1].value);
        else
        {
            // Ping-pong can run a segment backwards, which the cached forward polynomial cannot
            // express, so other modes are computed directly and leave the cache as it was.
            T value;
            EvaluateWithoutCache(time, value);
            return value;
        }
    }
    else if (time < begin)
    {
        if (m_PreInfinity == kInternalRepeat)
        {
            FindIndexForSampling(*cache, wrapped, lhs, rhs);
            CalculateCacheData(*cache, lhs, rhs, time - wrapped);
        }
        else if (m_PreInfinity == kInternalClamp)
            SetConstantCache(*cache, 0, time - animation_curve_detail::kClampCacheReach, begin, m_Curve[0].value);
        else
        {
            T value;
            EvaluateWithoutCache(time, value);
            return value;
        }
    }
    else
    {
        FindIndexForSampling(*cache, time, lhs, rhs);
        CalculateCacheData(*cache, lhs, rhs, 0.0f);
    }
    return animation_curve_detail::EvaluateCachePolynomial<T>(*cache, time);
}

// Holds the end values whatever the infinity modes say. It has its own cache because the same time
// beyond the ends can have a different value in Evaluate; a caller's cache must not be shared
// between the two either.
template <class T> T AnimationCurveTpl<T>::EvaluateClamp(float time, Cache* cache)
{
    if (cache == nullptr)
        cache = &m_ClampCache;

    const int count = static_cast<int>(m_Curve.size());
    if (count == 1)
        return m_Curve[0].value;
    if (time >= cache->time && time < cache->timeEnd)
        return animation_curve_detail::EvaluateCachePolynomial<T>(*cache, time);
    if (count == 0)
        return animation_curve_detail::CurveValue<T>::Zero();

    const float begin = m_Curve[0].time;
    const float end = m_Curve[count - 1].time;
    // A time equal to the end goes to the key search instead, which gives the last key on both
    // sides and so its value.
    if (time > end)
        SetConstantCache(*cache, count - 1, end, animation_curve_detail::kInfinity, m_Curve[count - 1].value);
    else if (time < begin)
        SetConstantCache(*cache, 0, time - animation_curve_detail::kClampCacheReach, begin, m_Curve[0].value);
    else
    {
        int lhs, rhs;
        FindIndexForSampling(*cache, time, lhs, rhs);
        CalculateCacheData(*cache, lhs, rhs, 0.0f);
    }
    return animation_curve_detail::EvaluateCachePolynomial<T>(*cache, time);
}

// Maps a time into the key range by the mode of the side it lies on. Times within the range, both
// ends included, come back unchanged.
template <class T> float AnimationCurveTpl<T>::WrapTime(float time) const
{
    if (m_Curve.empty())
        return time;
    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    int mode;
    if (time < begin)
        mode = m_PreInfinity;
    else if (time > end)
        mode = m_PostInfinity;
    else
        return time;

    const float range = end - begin;
    const float x = time - begin;
    if (mode == kInternalClamp)
        return time < begin ? begin : end;
    // Modes other than clamp and ping-pong are treated as repeat here, kInternalRepeatAlias among
    // them.
    if (mode != kInternalPingPong)
        return begin + (x - range * std::floor(x / range));
    // The fold has a period of twice the range. With keys from 0 to 2, time 3 gives y = 3 - 0 - 2
    // = 1 and the result 2 - 1 = 1, on the way back; time 5 gives y = 5 - 4 - 2 = -1 and also 1,
    // on the way forward.
    const float y = x - 2.0f * range * std::floor(x / (2.0f * range)) - range;
    return begin + (range - std::fabs(y));
}

template <class T> T AnimationCurveTpl<T>::EvaluateSegment(const Keyframe& lhs, const Keyframe& rhs, float time) const
{
    typedef animation_curve_detail::CurveValue<T> V;
    const float dx = rhs.time - lhs.time;
    // Reached when both indices name the last key, or when two keys share a time; the division
    // below needs a non-zero length.
    if (dx == 0.0f)
        return lhs.value;

    bool stepped[V::kCount];
    animation_curve_detail::FindSteppedComponents(lhs, rhs, stepped);

    // Hermite weights over normalised time. At s = 0.5 both values weigh 0.5 and the slopes 0.125
    // and -0.125. Slopes are per unit of time, so they are multiplied by dx below.
    const float s = (time - lhs.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = 3.0f * s2 - 2.0f * s3;
    const float h11 = s3 - s2;

    // Starts from the left key's value, which stepped components keep because the loop skips them.
    T result = lhs.value;
    float* out = V::Components(result);
    const float* y0 = V::Components(lhs.value);
    const float* y1 = V::Components(rhs.value);
    const float* m1 = V::Components(lhs.outSlope);
    const float* m2 = V::Components(rhs.inSlope);
    for (int i = 0; i < V::kCount; ++i)
        if (!stepped[i])
            out[i] = y0[i] * h00 + dx * m1[i] * h10 + y1[i] * h01 + dx * m2[i] * h11;
    return result;
}

template <class T> void AnimationCurveTpl<T>::EvaluateWithoutCache(float time, T& output) const
{
    const int count = static_cast<int>(m_Curve.size());
    if (count == 0)
    {
        output = animation_curve_detail::CurveValue<T>::Zero();
        return;
    }
    if (count == 1)
    {
        output = m_Curve[0].value;
        return;
    }
    const float wrapped = WrapTime(time);
    int lhs, rhs;
    // The cache only supplies a search hint and is not written, so this method can stay const.
    FindIndexForSampling(m_EvaluationCache, wrapped, lhs, rhs);
    output = EvaluateSegment(m_Curve[lhs], m_Curve[rhs], wrapped);
}

// Inserts the key in time order and returns its index, or returns -1 and changes nothing if a key
// already has exactly that time. Adding time 2 to keys at 0, 1 and 3 returns 2.
template <class T> int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    iterator position =
        std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, animation_curve_detail::KeyTimeLess<T>);
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    // Computed before the insertion, which may move the storage and leave position dangling.
    const int index = static_cast<int>(position - m_Curve.begin());
    m_Curve.insert(position, 1, key);
    InvalidateCache();
    return index;
}

template <class T> void AnimationCurveTpl<T>::RemoveKeys(iterator first, iterator last)
{
    m_Curve.erase(first, last);
    // The cached polynomials may belong to removed keys.
    InvalidateCache();
}

// Removes keys whose time or value is not finite and keeps the order of the rest. Slopes are not
// tested, because an infinite slope is the valid mark of a step.
template <class T> void AnimationCurveTpl<T>::StripInvalidKeys()
{
    iterator kept =
        std::remove_if(m_Curve.begin(), m_Curve.end(),
                       [](const Keyframe& key)
                       { return !std::isfinite(key.time) || !animation_curve_detail::IsFiniteValue(key.value); });
    if (kept == m_Curve.end())
        return;
    m_Curve.erase(kept, m_Curve.end());
    InvalidateCache();
}

// Replaces the keys with a copy of the range; a null or empty range clears the curve. Nothing here
// sorts, so the range must already be in ascending time order.
template <class T> void AnimationCurveTpl<T>::Assign(const Keyframe* first, const Keyframe* last)
{
    // Copied aside first: the range may be this curve's own keys.
    KeyframeContainer keys(m_Curve.get_memory_label());
    if (first != nullptr && last > first)
        keys.insert(keys.end(), first, last);
    m_Curve = std::move(keys);
    StripInvalidKeys();
    // StripInvalidKeys invalidates only when it removes a key, but the caches are stale after any
    // replacement.
    InvalidateCache();
}

template <class T> void ScaleCurveTime(AnimationCurveTpl<T>& curve, float factor)
{
    // A zero factor would put all keys at one time and a negative one would reverse their order,
    // which the searches depend on.
    if (!std::isfinite(factor) || factor <= 0.0f)
    {
        ErrorStringMsg("ScaleCurveTime: time scale %f must be finite and positive", factor);
        return;
    }
    for (KeyframeTpl<T>& key : curve)
    {
        key.time *= factor;
        // Slopes are value per time, so they shrink as time stretches and the shape is kept: with
        // factor 2, a key at 3 with slope 4 moves to 6 with slope 2. An infinite slope stays
        // infinite, so steps survive.
        key.inSlope = animation_curve_detail::DivideValue(key.inSlope, factor);
        key.outSlope = animation_curve_detail::DivideValue(key.outSlope, factor);
    }
    curve.InvalidateCache();
}

// Makes the segment from index to index + 1 a straight line. Only the two slopes facing it change,
// so the neighbouring segments keep their shape.
template <class T> void RecalculateSplineSlopeLinear(AnimationCurveTpl<T>& curve, int index)
{
    if (index < 0 || index + 1 >= curve.GetKeyCount())
    {
        ErrorStringMsg("RecalculateSplineSlopeLinear: key %d has no following key (%d keys)", index,
                       curve.GetKeyCount());
        return;
    }
    KeyframeTpl<T>& lhs = curve.GetKey(index);
    KeyframeTpl<T>& rhs = curve.GetKey(index + 1);
    // Both differences run from right to left, so their signs cancel: from value 1 at time 0 to
    // value 5 at time 2, -4 / -2 gives slope 2.
    const T slope = animation_curve_detail::DivideValue(animation_curve_detail::SubtractValues(lhs.value, rhs.value),
                                                        lhs.time - rhs.time);
    lhs.outSlope = slope;
    rhs.inSlope = slope;
    // The slopes were written through key references, which bypass the curve's own invalidation.
    curve.InvalidateCache();
}

template <class T> void RecalculateSplineSlopeLinear(AnimationCurveTpl<T>& curve)
{
    // The bound stops before the last key, so curves with no key or one key are left alone without
    // an error.
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeLinear(curve, i);
}

// The template bodies live in this source file, so other code can link only against the types
// instantiated here. A new type needs a CurveValue specialisation and a line below.
#define ORRERY_INSTANTIATE_ANIMATION_CURVE(Type)                                                                       \
    template struct KeyframeTpl<Type>;                                                                                 \
    template class AnimationCurveTpl<Type>;                                                                            \
    template void ScaleCurveTime(AnimationCurveTpl<Type>& curve, float factor);                                        \
    template void RecalculateSplineSlopeLinear(AnimationCurveTpl<Type>& curve);                                        \
    template void RecalculateSplineSlopeLinear(AnimationCurveTpl<Type>& curve, int index);

ORRERY_INSTANTIATE_ANIMATION_CURVE(float)
ORRERY_INSTANTIATE_ANIMATION_CURVE(Vector3f)
ORRERY_INSTANTIATE_ANIMATION_CURVE(Quaternionf)
#undef ORRERY_INSTANTIATE_ANIMATION_CURVE

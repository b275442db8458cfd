/*
 * Turns the sampled curves of an animation clip into typed value arrays, and moves values between
 * those arrays and skeleton poses. ClipBindings ties the two sides together: for each value it
 * holds the index of the first curve that feeds it, or -1 when the clip leaves it unbound.
 * ValuesFromClip and TransformValuesFromClip read evaluated samples through these indices, and the
 * delta functions read a clip's start, stop and reference values through the same ones. The
 * skeleton functions then use a SkeletonTQSMap to copy value entries into node transforms or back.
 * An AnimationSet owns the per-clip index arrays, so it has to outlive any use of its bindings.
 */
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/FlagWords.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace math
{
// Signs for the two products summed in each quaternion lane, indexed by rotation order, then by
// first or second product, then by lane x, y, z, w. The orders differ only in the signs of terms
// that mix axes: with a single non-zero angle every row gives the same quaternion.
const float kRotationOrderLUT[6][2][4] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

namespace
{
// The polynomial of the fast cosine at a half angle given in turns.
float CosTurns(float h)
{
    // The distance to the nearest whole turn lies in 0 to 0.5, so t stays within -0.25 to 0.25,
    // where the odd polynomial approximates sin(2πt), which equals cos(2πh). For h = 0, t is 0.25
    // and the result is about 1; for h = 0.25, t is 0 and the result is 0; for h = 0.5 it is about
    // -1.
    const float t = 0.25f - std::fabs(h - std::nearbyint(h));
    const float t2 = t * t;
    return t * (6.283185f + t2 * (-41.34166f + t2 * (81.60182f + t2 * (-76.56862f + t2 * 39.657032f))));
}
} // namespace

// Takes angles in degrees and builds each lane as two signed products of half-angle sines and
// cosines. For x = 90 and y = z = 0, hx is 0.125, sx and cx are both about 0.7071, and the result
// is about (0.7071, 0, 0, 0.7071) for every order.
float4 EulerToQuaternion(float x, float y, float z, int32_t order)
{
    // Degrees to radians, halved, then radians to turns, which comes to x / 720. An angle of 180
    // degrees gives 0.25, a quarter turn as half angle.
    const float hx = x * 0.017453292f * 0.5f * 0.15915494f;
    const float hy = y * 0.017453292f * 0.5f * 0.15915494f;
    const float hz = z * 0.017453292f * 0.5f * 0.15915494f;
    const float cx = CosTurns(hx), cy = CosTurns(hy), cz = CosTurns(hz);
    // A sine is the cosine a quarter turn earlier, so one polynomial serves both.
    const float sx = CosTurns(hx - 0.25f), sy = CosTurns(hy - 0.25f), sz = CosTurns(hz - 0.25f);
    // An order outside 0 to 5 falls back to row 0 instead of indexing past the table.
    const float(&a)[4] = kRotationOrderLUT[order >= 0 && order < 6 ? order : 0][0];
    const float(&b)[4] = kRotationOrderLUT[order >= 0 && order < 6 ? order : 0][1];
    return float4(a[0] * sx * cz * cy + b[0] * sy * cx * sz, a[1] * sx * sz * cy + b[1] * sy * cx * cz,
                  a[2] * cx * sz * cy + b[2] * sy * sx * cz, a[3] * cx * cz * cy + b[3] * sy * sx * sz);
}
} // namespace math

namespace marionet
{
namespace animation
{
using math::float3;
using math::float4;

// Returns null only when the set itself can't be allocated. If just the entry array fails, the
// caller gets a set with no clips, so m_ClipCount has to be checked against the requested count to
// notice it.
AnimationSet* CreateAnimationSet(uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = memory::New<AnimationSet>(allocator);
    if (set == nullptr)
        return nullptr;
    set->m_ClipEntries = memory::AllocateArray<AnimationSetClip>(allocator, clipCount);
    // The count follows the allocation, so loops over m_ClipCount, such as the one in
    // DestroyAnimationSet, never index a null array.
    set->m_ClipCount = set->m_ClipEntries != nullptr ? clipCount : 0;
    return set;
}

// Frees from the inside out: the index arrays are reached through the entries, and the entries and
// the values constant through the set, so each holder has to go after what it points to. The
// allocator must be the one the set was created with.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        ClipBindings& b = set->m_ClipEntries[i].m_Bindings;
        // The index arrays belong to the set and any of them may be null. m_IntRemapTable is not
        // in the list, so destroying a set leaves that table alone.
        for (int16_t* array : {b.m_PositionIndex, b.m_QuaternionIndex, b.m_EulerIndex, b.m_RotationOrder,
                               b.m_ScaleIndex, b.m_FloatIndex, b.m_IntIndex, b.m_IntIsRemapped})
            if (array != nullptr)
                allocator.Deallocate(array);
    }
    if (set->m_ClipEntries != nullptr)
        allocator.Deallocate(set->m_ClipEntries);
    DestroyValueArrayConstant(set->m_ValuesConstant, allocator);
    memory::Delete(allocator, set);
}

namespace
{
// Reads three consecutive curves starting at k and sets the fourth lane to 0.
float4 Vector3At(const float* samples, int32_t k)
{
#if MARIONET_SSE2
    // Two lanes in one load, the third beside them; the same bits as the lane-by-lane form.
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + k)));
    // The single-float load clears its upper lanes, which supplies the 0 in lane four. Loading
    // four floats at once would also read samples[k + 3], which belongs to another curve or lies
    // past the end.
    return float4(_mm_movelh_ps(xy, _mm_load_ss(samples + k + 2)));
#else
    return float4(samples[k], samples[k + 1], samples[k + 2], 0.0f);
#endif
}

// Normalizes, because four independently evaluated curves need not form a unit quaternion: (0, 0,
// 0, 2) has squared length 4 and is scaled by 0.5 to (0, 0, 0, 1).
float4 QuaternionFromCurves(const float* samples, int32_t k)
{
    const float4 q(samples[k], samples[k + 1], samples[k + 2], samples[k + 3]);
    const float lengthSquared = math::dot(q, q);
    // A length near zero can't be divided by, and a NaN fails the comparison too, so both give the
    // identity.
    return lengthSquared > 1e-30f ? q * (1.0f / std::sqrt(lengthSquared)) : math::quatIdentity();
}

float4 EulerFromCurves(const float* samples, int32_t k, int32_t order)
{
    return math::EulerToQuaternion(samples[k], samples[k + 1], samples[k + 2], order);
}

// Clamped before the conversion, which C++ leaves undefined outside int's range.
int32_t TruncatedSample(float sample)
{
    // Only NaN differs from itself; it would pass through both range tests below and reach the
    // conversion.
    if (!(sample == sample))
        return 0;
    // 2147483520 is the largest float below 2^31, so larger samples saturate there rather than at
    // the integer maximum. In between, the conversion drops the fraction: 2.9 gives 2 and -2.9
    // gives -2.
    if (sample >= 2147483520.0f)
        return 2147483520;
    if (sample <= -2147483648.0f)
        return -2147483647 - 1;
    return int32_t(sample);
}

// A remapped sample reads the table at truncate(s) × stride bytes; outside it, 0.
int32_t RemappedInteger(const ClipBindings& bindings, float sample, int32_t stride)
{
    // Unsigned arithmetic makes a negative or overflowing product wrap in a defined way, and the
    // test below checks the wrapped offset. A sample of 3.7 with stride 8 reads at byte 24; a
    // sample of -1 with stride 4 becomes 0xFFFFFFFC, which a smaller table rejects.
    const uint32_t offset = uint32_t(TruncatedSample(sample)) * uint32_t(stride);
    // The size is in bytes. Testing the offset against it first keeps the subtraction from
    // wrapping; the subtraction then requires four whole bytes, so offset 24 needs a table of at
    // least 28.
    if (bindings.m_IntRemapTable == nullptr || offset > bindings.m_IntRemapTableSize ||
        bindings.m_IntRemapTableSize - offset < sizeof(int32_t))
        return 0;
    int32_t value = 0;
    // Copied bytewise since the stride need not keep the offset aligned for an int32_t.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(bindings.m_IntRemapTable) + offset, sizeof(value));
    return value;
}

// Flag and index words of a run of N entries (4 or 8).
template <uint32_t N> using FlagWord = std::conditional_t<N == 8, uint64_t, uint32_t>;

// True when one of N curve indices is -1 (unbound).
template <uint32_t N> bool AnyUnbound(const int16_t* index)
{
    // Each 64-bit word holds four indices, so a run of 8 takes two words and a run of 4 takes one.
    uint64_t words[N / 4];
    std::memcpy(words, index, sizeof(words));
    uint64_t found = 0;
    for (uint64_t word : words)
    {
        const uint64_t inverted = ~word; // a zero lane where the index was -1
        // The zero-lane test: subtracting 1 sets the top bit of a lane that was 0, and masking
        // with ~inverted drops lanes whose top bit was already set. Index -1 inverts to 0 and is
        // found; index 5 inverts to 0xFFFA and is not. A borrow can mark a lane above a real zero,
        // which leaves the yes-or-no answer unchanged.
        found |= (inverted - 0x0001000100010001ull) & ~inverted & 0x8000800080008000ull;
    }
    return found != 0;
}

// One kind's values: a sample where the clip binds one, else the default. The
// arrays are read through local pointers, since the bool stores of the mask may
// alias anything and would otherwise reload every pointer on each value.
// Runs of N readable, bound entries (a clip's usual case) take their samples
// without the per-entry tests and their flags in one store; from `i`, returns
// where the runs end.
template <uint32_t N, bool CheckReadable, class T, class Sample, class One>
uint32_t RunsFromClip(uint32_t i, uint32_t count, const bool* readable, const int16_t* index, T* values, bool* mask,
                      Sample& sample, One& one)
{
    // Stops with fewer than N entries left, and the caller handles those. For 15 entries the run
    // of 8 covers 0 to 7, the run of 4 covers 8 to 11, and 12 to 14 go one at a time.
    for (; i + N <= count; i += N)
    {
        const int16_t* run = index + i;
        // With CheckReadable false the readable pointer is null, and the short circuit keeps it
        // from being loaded. One unreadable or unbound entry sends the whole run through the
        // per-entry path, which gives the same results.
        if ((CheckReadable && !flag_words::AllFlagsSet(flag_words::LoadFlags<FlagWord<N>>(readable + i))) ||
            AnyUnbound<N>(run))
        {
            for (uint32_t j = i; j < i + N; ++j)
                one(j);
            continue;
        }
        T* out = values + i;
        for (uint32_t j = 0; j < N; ++j)
            out[j] = sample(i + j, run[j]);
        flag_words::StoreFlags(mask + i, flag_words::TrueFlags<FlagWord<N>>());
    }
    return i;
}

// Fills one kind of value. CheckReadable is a template parameter so that the case without a read
// mask carries no test for it in the loops.
template <bool CheckReadable, class T, class Sample>
void KindRunsFromClip(uint32_t count, const bool* readable, const int16_t* index, const T* defaults, T* values,
                      bool* mask, bool defaultMask, Sample sample)
{
    const auto one = [&](uint32_t i)
    {
        // An unreadable entry keeps both its old value and its old mask flag.
        if (CheckReadable && !readable[i])
            return;
        // A null index array means the clip binds nothing of this kind, so each readable entry
        // gets its default.
        const int32_t k = index != nullptr ? index[i] : -1;
        values[i] = k == -1 ? defaults[i] : sample(i, k);
        // A sampled entry is marked true; a defaulted one takes defaultMask, so the caller decides
        // whether defaults count as written.
        mask[i] = k == -1 ? defaultMask : true;
    };
    uint32_t i = 0;
    // The run versions dereference the index array without a test, so a null one goes straight to
    // the single-entry loop.
    if (index != nullptr)
    {
        i = RunsFromClip<8, CheckReadable>(i, count, readable, index, values, mask, sample, one);
        i = RunsFromClip<4, CheckReadable>(i, count, readable, index, values, mask, sample, one);
    }
    for (; i < count; ++i)
        one(i);
}

// Picks the instantiation once per kind; a null readable array means that every entry may be
// written.
template <class T, class Sample>
void KindFromClip(uint32_t count, const bool* readable, const int16_t* index, const T* defaults, T* values, bool* mask,
                  bool defaultMask, Sample sample)
{
    if (readable != nullptr)
        KindRunsFromClip<true>(count, readable, index, defaults, values, mask, defaultMask, sample);
    else
        KindRunsFromClip<false>(count, readable, index, defaults, values, mask, defaultMask, sample);
}

// The member pointer selects the flags of one kind, so a missing read mask is handled here for all
// of them.
const bool* ReadableEntries(const ValueArrayMask* readMask, OffsetPtr<bool> ValueArrayMask::*entries)
{
    return readMask != nullptr ? (readMask->*entries).Get() : nullptr;
}
} // namespace

// Writes samples or defaults into values and records in mask which entries count as set. Entry
// counts come from values, so defaults, mask, the read mask and the index arrays must cover the
// same layout. With FloatOnly, the other kinds and their mask flags are left as they were.
template <bool FloatOnly>
void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings,
                    int32_t integerRemapStride, ValueArray& values, ValueArrayMask& mask, bool defaultMask,
                    const ValueArrayMask* readMask)
{
    const float* samples = output.m_Values;
    // Empty kinds are skipped before their arrays are resolved (most layouts animate one or two).
    if (!FloatOnly && values.m_PositionCount != 0)
        KindFromClip(values.m_PositionCount, ReadableEntries(readMask, &ValueArrayMask::m_PositionValues),
                     bindings.m_PositionIndex, defaults.m_PositionValues.Get(), values.m_PositionValues.Get(),
                     mask.m_PositionValues.Get(), defaultMask,
                     [samples](uint32_t, int32_t k) { return Vector3At(samples, k); });
    if (!FloatOnly && values.m_QuaternionCount != 0)
    {
        const int16_t* quaternionIndex = bindings.m_QuaternionIndex;
        const int16_t* eulerIndex = bindings.m_EulerIndex;
        const int16_t* rotationOrder = bindings.m_RotationOrder;
        const bool* readableQuaternions = ReadableEntries(readMask, &ValueArrayMask::m_QuaternionValues);
        const float4* defaultQuaternions = defaults.m_QuaternionValues.Get();
        float4* quaternions = values.m_QuaternionValues.Get();
        bool* quaternionMask = mask.m_QuaternionValues.Get();
        // Rotations have two possible sources and a rotation order, so they don't go through
        // KindFromClip, but they follow the same rules for unreadable and unbound entries.
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        {
            if (readableQuaternions != nullptr && !readableQuaternions[i])
                continue;
            const int32_t q = quaternionIndex != nullptr ? quaternionIndex[i] : -1;
            const int32_t e = eulerIndex != nullptr ? eulerIndex[i] : -1;
            if (q == -1 && e == -1)
            {
                quaternions[i] = defaultQuaternions[i];
                quaternionMask[i] = defaultMask;
                continue;
            }
            // Quaternion curves win when both kinds are bound. The rotation order is read only for
            // Euler curves, so m_RotationOrder must exist wherever an Euler index is set.
            quaternions[i] = q != -1 ? QuaternionFromCurves(samples, q) : EulerFromCurves(samples, e, rotationOrder[i]);
            quaternionMask[i] = true;
        }
    }
    if (!FloatOnly && values.m_ScaleCount != 0)
        KindFromClip(values.m_ScaleCount, ReadableEntries(readMask, &ValueArrayMask::m_ScaleValues),
                     bindings.m_ScaleIndex, defaults.m_ScaleValues.Get(), values.m_ScaleValues.Get(),
                     mask.m_ScaleValues.Get(), defaultMask,
                     [samples](uint32_t, int32_t k) { return Vector3At(samples, k); });
    if (!FloatOnly && values.m_IntCount != 0)
    {
        // Integers ignore the read mask.
        const int16_t* remapped = bindings.m_IntIsRemapped;
        KindFromClip(values.m_IntCount, nullptr, bindings.m_IntIndex, defaults.m_IntValues.Get(),
                     values.m_IntValues.Get(), mask.m_IntValues.Get(), defaultMask,
                     [&](uint32_t i, int32_t k)
                     {
                         // The remap flag is per entry: a flagged sample is an index into the
                         // remap table, and any other is truncated to the integer itself.
                         return remapped != nullptr && remapped[i] != 0
                                    ? RemappedInteger(bindings, samples[k], integerRemapStride)
                                    : TruncatedSample(samples[k]);
                     });
    }
    // Outside the FloatOnly tests, so floats are filled in both instantiations.
    if (values.m_FloatCount != 0)
        KindFromClip(values.m_FloatCount, ReadableEntries(readMask, &ValueArrayMask::m_FloatValues),
                     bindings.m_FloatIndex, defaults.m_FloatValues.Get(), values.m_FloatValues.Get(),
                     mask.m_FloatValues.Get(), defaultMask, [samples](uint32_t, int32_t k) { return samples[k]; });
}
// The template body is visible only in this source file, so both variants are instantiated here
// for other callers to link against.
template void ValuesFromClip<false>(const ValueArray&, const ClipOutput&, const ClipBindings&, int32_t, ValueArray&,
                                    ValueArrayMask&, bool, const ValueArrayMask*);
template void ValuesFromClip<true>(const ValueArray&, const ClipOutput&, const ClipBindings&, int32_t, ValueArray&,
                                   ValueArrayMask&, bool, const ValueArrayMask*);

// The same rules as ValuesFromClip for the entries of a single transform, without a read mask.
// Each of position, rotation and scale is an entry index in its kind, or -1 to skip it.
void TransformValuesFromClip(int32_t position, int32_t rotation, int32_t scale, const ValueArray& defaults,
                             const ClipOutput& output, const ClipBindings& bindings, ValueArray& values,
                             ValueArrayMask& mask, bool defaultMask)
{
    const float* samples = output.m_Values;
    if (position != -1)
    {
        // The index array is used without a null test here, so a position other than -1 requires
        // it to be present. The same holds for the scale array, and for both rotation index arrays
        // below.
        const int32_t k = bindings.m_PositionIndex[position];
        values.m_PositionValues[position] = k == -1 ? defaults.m_PositionValues[position] : Vector3At(samples, k);
        mask.m_PositionValues[position] = k == -1 ? defaultMask : true;
    }
    if (rotation != -1)
    {
        const int32_t q = bindings.m_QuaternionIndex[rotation];
        const int32_t e = bindings.m_EulerIndex[rotation];
        if (q == -1 && e == -1)
        {
            values.m_QuaternionValues[rotation] = defaults.m_QuaternionValues[rotation];
            mask.m_QuaternionValues[rotation] = defaultMask;
        }
        else
        {
            values.m_QuaternionValues[rotation] = q != -1
                                                      ? QuaternionFromCurves(samples, q)
                                                      : EulerFromCurves(samples, e, bindings.m_RotationOrder[rotation]);
            mask.m_QuaternionValues[rotation] = true;
        }
    }
    if (scale != -1)
    {
        const int32_t k = bindings.m_ScaleIndex[scale];
        values.m_ScaleValues[scale] = k == -1 ? defaults.m_ScaleValues[scale] : Vector3At(samples, k);
        mask.m_ScaleValues[scale] = k == -1 ? defaultMask : true;
    }
}

namespace
{
// Presents a clip's per-curve deltas as three lookups by curve index, so the vector, quaternion
// and Euler builders work alike for start, stop and reference.
struct DeltaSource
{
    const ValueDelta* deltas;
    const float* reference; // null: the start values serve

    float Start(int32_t k) const { return deltas[k].m_Start; }
    float Stop(int32_t k) const { return deltas[k].m_Stop; }
    float Reference(int32_t k) const { return reference != nullptr ? reference[k] : deltas[k].m_Start; }
};

DeltaSource Deltas(const ClipMuscleConstant& clip)
{
    return DeltaSource{clip.m_ValueArrayDelta.Get(),
                       clip.m_ValueArrayReferencePose.IsNull() ? nullptr : clip.m_ValueArrayReferencePose.Get()};
}

template <class Get> float4 Vector3Of(Get get, int32_t k)
{
    return float4(get(k), get(k + 1), get(k + 2), 0.0f);
}
template <class Get> float4 QuaternionOf(Get get, int32_t k)
{
    // The four values are taken as stored, without the normalization that QuaternionFromCurves
    // applies to evaluated samples.
    return float4(get(k), get(k + 1), get(k + 2), get(k + 3));
}
template <class Get> float4 EulerOf(Get get, int32_t k, int32_t order)
{
    return math::EulerToQuaternion(get(k), get(k + 1), get(k + 2), order);
}

// The start, stop and reference rotation of one value; false when unbound.
bool RotationDeltas(const DeltaSource& source, const ClipBindings& bindings, uint32_t i, float4& start, float4& stop,
                    float4& reference)
{
    const int32_t q = bindings.m_QuaternionIndex != nullptr ? bindings.m_QuaternionIndex[i] : -1;
    const int32_t e = bindings.m_EulerIndex != nullptr ? bindings.m_EulerIndex[i] : -1;
    // Turns a DeltaSource member function into a plain lookup by curve index. It refers to source,
    // so it is usable only while source lives.
    auto get = [&](auto member) { return [&source, member](int32_t k) { return (source.*member)(k); }; };
    if (q != -1)
    {
        start = QuaternionOf(get(&DeltaSource::Start), q);
        stop = QuaternionOf(get(&DeltaSource::Stop), q);
        reference = QuaternionOf(get(&DeltaSource::Reference), q);
        return true;
    }
    if (e == -1)
        return false;
    const int32_t order = bindings.m_RotationOrder[i];
    start = EulerOf(get(&DeltaSource::Start), e, order);
    stop = EulerOf(get(&DeltaSource::Stop), e, order);
    reference = EulerOf(get(&DeltaSource::Reference), e, order);
    return true;
}

// Returns false for an unbound index and leaves the outputs untouched; the callers rely on that to
// keep what they already hold.
bool VectorDeltas(const DeltaSource& source, int32_t k, float4& start, float4& stop, float4& reference)
{
    if (k == -1)
        return false;
    start = Vector3Of([&](int32_t j) { return source.Start(j); }, k);
    stop = Vector3Of([&](int32_t j) { return source.Stop(j); }, k);
    reference = Vector3Of([&](int32_t j) { return source.Reference(j); }, k);
    return true;
}
} // namespace

// Fills start, stop and reference for entries that are both set in mask and bound by the clip. All
// others keep their previous contents, so the caller must not expect them to be cleared. The loops
// use the counts of start, which the other arrays and the mask must match. Integers and bools get
// no deltas.
template <bool FloatOnly>
void DeltasFromClip(const ClipMuscleConstant& clip, const ClipBindings& bindings, const ValueArrayMask& mask,
                    ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const DeltaSource source = Deltas(clip);
    if (!FloatOnly)
    {
        for (uint32_t i = 0; i < start.m_PositionCount; ++i)
            if (mask.m_PositionValues[i] && bindings.m_PositionIndex != nullptr)
                VectorDeltas(source, bindings.m_PositionIndex[i], start.m_PositionValues[i], stop.m_PositionValues[i],
                             reference.m_PositionValues[i]);
        for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
            if (mask.m_QuaternionValues[i])
                RotationDeltas(source, bindings, i, start.m_QuaternionValues[i], stop.m_QuaternionValues[i],
                               reference.m_QuaternionValues[i]);
        for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
            if (mask.m_ScaleValues[i] && bindings.m_ScaleIndex != nullptr)
                VectorDeltas(source, bindings.m_ScaleIndex[i], start.m_ScaleValues[i], stop.m_ScaleValues[i],
                             reference.m_ScaleValues[i]);
    }
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
    {
        const int32_t k = bindings.m_FloatIndex != nullptr ? bindings.m_FloatIndex[i] : -1;
        if (!mask.m_FloatValues[i] || k == -1)
            continue;
        start.m_FloatValues[i] = source.Start(k);
        stop.m_FloatValues[i] = source.Stop(k);
        reference.m_FloatValues[i] = source.Reference(k);
    }
}
template void DeltasFromClip<false>(const ClipMuscleConstant&, const ClipBindings&, const ValueArrayMask&, ValueArray&,
                                    ValueArray&, ValueArray&);
template void DeltasFromClip<true>(const ClipMuscleConstant&, const ClipBindings&, const ValueArrayMask&, ValueArray&,
                                   ValueArray&, ValueArray&);

// Unlike DeltasFromClip, this gives each output a definite value: zero translation, identity
// rotation and unit scale stand wherever the channel is absent, masked out or unbound.
void TransformDeltasFromClip(int32_t position, int32_t rotation, int32_t scale, const ClipMuscleConstant& clip,
                             const ClipBindings& bindings, const ValueArrayMask& mask, math::trsX& start,
                             math::trsX& stop, math::trsX& reference)
{
    const DeltaSource source = Deltas(clip);
    // Scratch shared by the three parts; it is read only after a lookup has returned true and
    // filled it.
    float4 a, b, c;
    const auto xyz = [](const float4& v) { return float3(v.x(), v.y(), v.z()); };
    start.t = stop.t = reference.t = float3(0.0f, 0.0f, 0.0f);
    // The tests run left to right, so -1 never indexes the mask, and the index array is touched
    // only for an entry whose mask is set. It has to be present in that case.
    if (position != -1 && mask.m_PositionValues[position] &&
        VectorDeltas(source, bindings.m_PositionIndex[position], a, b, c))
        start.t = xyz(a), stop.t = xyz(b), reference.t = xyz(c);
    start.q = stop.q = reference.q = math::quatIdentity();
    if (rotation != -1 && mask.m_QuaternionValues[rotation] && RotationDeltas(source, bindings, rotation, a, b, c))
        start.q = a, stop.q = b, reference.q = c;
    start.s = stop.s = reference.s = float3(1.0f, 1.0f, 1.0f);
    if (scale != -1 && mask.m_ScaleValues[scale] && VectorDeltas(source, bindings.m_ScaleIndex[scale], a, b, c))
        start.s = xyz(a), stop.s = xyz(b), reference.s = xyz(c);
}

namespace
{
// Marks a node component that has no entry in the value array; it is -1 in unsigned form.
constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

// Takes each component from its mapped value or, without a channel, from the default pose.
// defaultIndex is a parameter of its own because the default pose may be numbered differently from
// the pose being written.
void NodeFromValues(const skeleton::SkeletonPose& defaultPose, const ValueArray& values, const SkeletonTQSMap& map,
                    uint32_t defaultIndex, math::trsX& x)
{
    const math::trsX& fallback = defaultPose.m_X[defaultIndex];
    const auto xyz = [](const float4& v) { return float3(v.x(), v.y(), v.z()); };
    x.t = map.m_PositionValueIndex != kNoChannel ? xyz(values.m_PositionValues[map.m_PositionValueIndex]) : fallback.t;
    x.q = map.m_RotationValueIndex != kNoChannel ? values.m_QuaternionValues[map.m_RotationValueIndex] : fallback.q;
    x.s = map.m_ScaleValueIndex != kNoChannel ? xyz(values.m_ScaleValues[map.m_ScaleValueIndex]) : fallback.s;
}

// The inverse of NodeFromValues: components without a channel are dropped, and vectors get 0 in
// the fourth lane, as Vector3At produces.
void ValuesFromNode(const math::trsX& x, const SkeletonTQSMap& map, ValueArray& values)
{
    if (map.m_PositionValueIndex != kNoChannel)
        values.m_PositionValues[map.m_PositionValueIndex] = float4(x.t.x(), x.t.y(), x.t.z(), 0.0f);
    if (map.m_RotationValueIndex != kNoChannel)
        values.m_QuaternionValues[map.m_RotationValueIndex] = x.q;
    if (map.m_ScaleValueIndex != kNoChannel)
        values.m_ScaleValues[map.m_ScaleValueIndex] = float4(x.s.x(), x.s.y(), x.s.z(), 0.0f);
}
} // namespace

// Here the pose, the map and the default pose share one node numbering. When nodeIndices is given,
// only nodes marked -1 in it are written, and the others keep their transforms. skipRoot leaves
// node 0 alone.
void SkeletonPoseFromValue(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                           const ValueArray& values, const SkeletonTQSMap* map, skeleton::SkeletonPose& pose,
                           const int32_t* nodeIndices, bool skipRoot)
{
    for (uint32_t i = skipRoot ? 1 : 0; i < skeleton.m_Count; ++i)
        if (nodeIndices == nullptr || nodeIndices[i] == -1)
            NodeFromValues(defaultPose, values, map[i], i, pose.m_X[i]);
}

// Fills the chain from node up to, but not including, stopNode, ancestors first. If stopNode is
// not an ancestor, the walk ends after the root, whose parent is -1. Recursion depth equals the
// length of the chain.
void SkeletonPoseFromValueRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                                    const ValueArray& values, const SkeletonTQSMap* map, const int32_t* nodeIndices,
                                    skeleton::SkeletonPose& pose, int32_t node, int32_t stopNode)
{
    if (node == -1 || node == stopNode)
        return;
    SkeletonPoseFromValueRecursive(skeleton, defaultPose, values, map, nodeIndices, pose,
                                   skeleton.m_Node[node].m_ParentId, stopNode);
    // Translates the pose's node number into the numbering of the map and default pose. If
    // nodeIndices[4] is 11, map[11] and default node 11 fill pose node 4. The result is used
    // unchecked, so no node on the chain may map to -1.
    const int32_t m = nodeIndices[node];
    NodeFromValues(defaultPose, values, map[m], uint32_t(m), pose.m_X[node]);
}

// Writes mapped components only, so value entries that no node refers to keep their contents. The
// map must have an entry for each node of the skeleton.
void ValueFromSkeletonPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                           const SkeletonTQSMap* map, ValueArray& values)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        ValuesFromNode(pose.m_X[i], map[i], values);
}

// Walks the same chain as SkeletonPoseFromValueRecursive in the opposite direction of data: pose
// node 4 with nodeIndices[4] equal to 11 is stored through map[11]. Here too, nodeIndices must be
// present and hold no -1 on the chain.
void ValueFromSkeletonPoseRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                                    const SkeletonTQSMap* map, const int32_t* nodeIndices, ValueArray& values,
                                    int32_t node, int32_t stopNode)
{
    if (node == -1 || node == stopNode)
        return;
    ValueFromSkeletonPoseRecursive(skeleton, pose, map, nodeIndices, values, skeleton.m_Node[node].m_ParentId,
                                   stopNode);
    ValuesFromNode(pose.m_X[node], map[nodeIndices[node]], values);
}
} // namespace animation
} // namespace marionet

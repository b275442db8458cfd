/*
 * Stores animated values by kind and does the arithmetic on them: masking, copying, blending,
 * layering, reference subtraction and loop correction. Arrays, masks and weights made from one
 * layout share slot numbers, so slot i of a kind is the same value in each. A blend clears the
 * accumulator's mask, resets a slot when its first input arrives, sums the inputs, then completes
 * the slot with defaults. Layering reads the output where its mask is set and the base elsewhere.
 * Booleans have no mask or weight, so blends and layers pass them by.
 */
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/FlagWords.h"

#include <cmath>
#include <cstring>

namespace marionet
{
using namespace flag_words;

namespace
{
using math::float4;

// Slots needed per kind. Triggers are counted with the booleans, because both live in
// m_BoolValues.
struct KindCounts
{
    uint32_t position = 0, quaternion = 0, scale = 0, floats = 0, ints = 0, bools = 0;
};

// Counts by type code alone and does not look at m_Index, so the layout's slot numbers must stay
// below these counts. Types float, float, trigger, position give floats 2, bools 1, position 1. An
// unlisted type, kLastType included, takes no slot, and a null layout gives zeros.
KindCounts CountKinds(const ValueArrayConstant* constant)
{
    KindCounts counts;
    if (constant == nullptr)
        return counts;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        switch (constant->m_ValueArray[i].m_Type)
        {
        case kPositionType:
            ++counts.position;
            break;
        case kQuaternionType:
            ++counts.quaternion;
            break;
        case kScaleType:
            ++counts.scale;
            break;
        case kFloatType:
            ++counts.floats;
            break;
        case kInt32Type:
            ++counts.ints;
            break;
        case kBoolType:
        case kTriggerType:
            ++counts.bools;
            break;
        default:
            break;
        }
    return counts;
}

// Rounds up to a multiple of alignment, which must be a power of two for the bit mask to work: 30
// with 16 is (30 + 15) & ~15 = 32, and 32 stays 32.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Takes the next count elements from the block. An empty kind takes no space and gets a null
// pointer, so loops over it must be bounded by the count.
template <class T>
void Carve(memory::InPlaceAllocator& carver, uint32_t count, size_t alignment, uint32_t& outCount,
           OffsetPtr<T>& outPointer)
{
    outCount = count;
    outPointer.Reset(count != 0 ? static_cast<T*>(carver.Allocate(sizeof(T) * count, alignment)) : nullptr);
}

// Measures first, then carves the header and the arrays from a single block. The header is carved
// first, which is why DestroyValueArray can free everything through the ValueArray pointer.
// Returns null when the allocation fails.
ValueArray* CreateValueArrayBlock(const KindCounts& counts, memory::Allocator& allocator)
{
    // These sums must follow the carving below kind by kind, with the same order, element sizes
    // and alignments, or the block would not fit its arrays. With a header of H rounded bytes, 1
    // position, 3 floats and 2 bools need H + 16 + 12 + 2 = H + 30 bytes.
    size_t size = AlignUp(sizeof(ValueArray), 16);
    size = AlignUp(size, 16) + 16 * size_t(counts.position);
    size = AlignUp(size, 16) + 16 * size_t(counts.quaternion);
    size = AlignUp(size, 16) + 16 * size_t(counts.scale);
    // The sixteen-byte kinds come before the four-byte and one-byte ones, so no padding arises
    // between the arrays.
    size = AlignUp(size, 4) + 4 * size_t(counts.floats);
    size = AlignUp(size, 4) + 4 * size_t(counts.ints);
    size += counts.bools;
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    memory::InPlaceAllocator carver(block, size);
    // Placement new runs the member initialisers, so counts and pointers start out empty before
    // Carve fills them.
    ValueArray* values = new (carver.Allocate(sizeof(ValueArray), 16)) ValueArray();
    Carve(carver, counts.position, 16, values->m_PositionCount, values->m_PositionValues);
    Carve(carver, counts.quaternion, 16, values->m_QuaternionCount, values->m_QuaternionValues);
    Carve(carver, counts.scale, 16, values->m_ScaleCount, values->m_ScaleValues);
    Carve(carver, counts.floats, 4, values->m_FloatCount, values->m_FloatValues);
    Carve(carver, counts.ints, 4, values->m_IntCount, values->m_IntValues);
    Carve(carver, counts.bools, 1, values->m_BoolCount, values->m_BoolValues);
    // The carved arrays are raw memory, so each slot gets its neutral value before the record is
    // handed out.
    for (uint32_t i = 0; i < counts.position; ++i)
        values->m_PositionValues[i] = float4(0, 0, 0, 0);
    for (uint32_t i = 0; i < counts.quaternion; ++i)
        values->m_QuaternionValues[i] = math::quatIdentity();
    for (uint32_t i = 0; i < counts.scale; ++i)
        values->m_ScaleValues[i] = float4(1, 1, 1, 0);
    for (uint32_t i = 0; i < counts.floats; ++i)
        values->m_FloatValues[i] = 0.0f;
    for (uint32_t i = 0; i < counts.ints; ++i)
        values->m_IntValues[i] = 0;
    for (uint32_t i = 0; i < counts.bools; ++i)
        values->m_BoolValues[i] = false;
    return values;
}

// Tests the sign bit and not value < 0, so -0.0f counts as negative and +0.0f does not. For a
// quaternion dot product of zero either answer will do, since q and -q are the same rotation.
inline bool Negative(float value)
{
    return std::signbit(value);
}
inline float4 Scaled(const float4& q, float w)
{
    return float4(w * q.x(), w * q.y(), w * q.z(), q.w());
}
// The conjugate is the inverse rotation for unit quaternions only, and the subtract and loop code
// uses it as the inverse, so references, starts and stops must be normalised.
inline float4 Conj(const float4& q)
{
    return math::quatConj(q);
}

// The per-element rules, shared by the whole and the transform forms.
inline void BlendLinear(float4& accumulated, float& weightSum, bool& started, const float4& input, float weight)
{
    // The started flag is the slot's flag in the accumulator mask. The first input clears whatever
    // the slot and its weight held from earlier use, so a blend needs its mask cleared beforehand
    // but not its values.
    if (!started)
    {
        weightSum = 0.0f;
        accumulated = float4(0, 0, 0, 0);
        started = true;
    }
    // Values 2 and 6 at weights 0.25 and 0.5 leave 0.5 + 3 = 3.5 with a weight sum of 0.75;
    // EndLinear settles the missing 0.25.
    weightSum += weight;
    accumulated += input * weight;
}
// A weighted sum with signs aligned: q and -q are the same rotation, yet adding them would cancel,
// so an input that points away from the running sum is added negated. The sum has no unit length
// until EndQuaternion normalises it and must not be read as a rotation before that. As the
// alignment is against the running sum, the order of inputs can affect the result.
inline void BlendQuaternion(float4& accumulated, float& weightSum, bool& started, const float4& input, float weight)
{
    if (!started)
    {
        weightSum = 0.0f;
        accumulated = float4(0, 0, 0, 0);
        started = true;
    }
    weightSum += weight;
    accumulated += Negative(math::dot(accumulated, input)) ? input * -weight : input * weight;
}
// The float form of BlendLinear, with the same reset on first touch and the same plain weighted
// sum.
inline void BlendFloat(float& accumulated, float& weightSum, bool& started, float input, float weight)
{
    if (!started)
    {
        weightSum = 0.0f;
        accumulated = 0.0f;
        started = true;
    }
    weightSum += weight;
    accumulated += weight * input;
}
// Integers are chosen, not averaged: the input with the greatest weight wins, and weightSum holds
// that weight instead of a sum. Weights 0.3, 0.5, 0.5 pick the second input, because an equal
// weight does not replace the current winner.
inline void BlendInt(int32_t& accumulated, float& weightSum, bool& started, int32_t input, float weight)
{
    if (!started)
    {
        // Starting below zero lets an input of weight 0 win when nothing heavier comes.
        weightSum = -1.0f;
        accumulated = 0;
        started = true;
    }
    if (weight > weightSum)
    {
        weightSum = weight;
        accumulated = input;
    }
}

// Gives the default the weight that the inputs left over. A sum of 3.5 at weight 0.75 with default
// 4 ends as 3.5 + 4 * 0.25 = 4.5. A weight sum of 1 or more adds nothing and is not scaled back,
// so inputs weighing 2 in total yield twice their average. Without a default the partial sum
// stands.
inline void EndLinear(float4& accumulated, float weightSum, const float4* defaultValue)
{
    if (defaultValue != nullptr && weightSum < 1.0f)
        accumulated += *defaultValue * (1.0f - weightSum);
}
// Tops up with the default as EndLinear does, negating it when it points away from the sum so that
// the two do not cancel.
inline void EndQuaternion(float4& accumulated, float weightSum, const float4* defaultValue)
{
    if (defaultValue != nullptr && weightSum < 1.0f)
    {
        const float rest = 1.0f - weightSum;
        accumulated += Negative(math::dot(accumulated, *defaultValue)) ? *defaultValue * -rest : *defaultValue * rest;
    }
    // Needed with or without a default, because the accumulated sum can have a length other than 1
    // even when the weights add up to 1.
    accumulated = math::normalizeQuat(accumulated);
}

// Applies one layer to the value beneath it. With prev 2, v 6 and w 0.25, additive gives 2 + 1.5 =
// 3.5 and override gives 2 + 4 * 0.25 = 3.
inline float4 AddLinear(const float4& prev, const float4& v, float w, bool additive)
{
    if (additive)
        return prev + v * w;
    // From weight 1 upwards v is returned as it is, so a full layer carries no rounding and a
    // larger weight does not overshoot.
    return w < 1.0f ? prev + (v - prev) * w : v;
}
// Additive multiplies the weakened delta onto the right of prev. This is the counterpart of
// ValueArraySub, which forms conj(reference) * value: at weight 1, reference * conj(reference) *
// value is value again. Override interpolates the components and normalises.
inline float4 AddQuaternion(const float4& prev, const float4& v, float w, bool additive)
{
    if (additive)
        return math::quatMul(prev, math::normalizeQuat(Scaled(v, w)));
    if (w >= 1.0f)
        return v;
    // Bringing v to the same side as prev makes the interpolation take the shorter way round.
    const float4 aligned = Negative(math::dot(v, prev)) ? -v : v;
    return math::normalizeQuat(prev + (aligned - prev) * w);
}
// The same two modes as AddLinear, with the override written as two products: prev 2, v 6 and w
// 0.25 give 1.5 + 1.5 = 3.
inline float AddFloat(float prev, float v, float w, bool additive)
{
    if (additive)
        return prev + v * w;
    return w < 1.0f ? v * w + (1.0f - w) * prev : v;
}

// Turns value by a share of the rotation that leads from stop to start. That rotation is taken in
// stop's own frame, so at cycle 1 a value equal to stop lands on start, and at cycle 0 the value
// keeps its rotation. In between, the share is approximate, as described at Scaled.
inline float4 LoopQuaternion(const float4& value, const float4& start, const float4& stop, float cycle)
{
    const float4 delta = math::quatMul(Conj(stop), start);
    return math::normalizeQuat(math::quatMul(value, math::normalizeQuat(Scaled(delta, cycle))));
}

inline uint32_t Min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// Flags a word at a time: each entry's flag is its own byte (0 or 1), so eight
// go as one 64-bit word, then four as one 32-bit word, then single bytes. op
// takes the first entry and a value of the word type.
template <class Op> inline void ForEachFlagWord(uint32_t count, Op op)
{
    // For 15 entries op runs at 0 with eight, at 8 with four, and at 12, 13 and 14 with one each.
    // At most seven entries remain after the first loop, so a single four-entry step is enough.
    // What op returns is ignored, so results must leave through captured references.
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
        op(i, uint64_t(0));
    if (i + 4 <= count)
    {
        op(i, uint32_t(0));
        i += 4;
    }
    for (; i < count; ++i)
        op(i, uint8_t(0));
}

// The generic lambda is instantiated for each word width and stores a pattern of that width, so no
// byte past count is written.
inline void FillFlags(bool* flags, uint32_t count, bool value)
{
    ForEachFlagWord(count,
                    [&](uint32_t i, auto word)
                    {
                        using Word = decltype(word);
                        StoreFlags(flags + i, value ? TrueFlags<Word>() : Word(0));
                    });
}
} // namespace

// A null layout still yields a record, with each count 0; a null result means that the allocation
// failed.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return CreateValueArrayBlock(CountKinds(constant), allocator);
}

// Reserves the layout's float slots and nothing else. The other kinds have count 0 and null
// pointers, so use the result with the FloatOnly forms, or where the loop takes its count from
// this record.
ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    KindCounts counts;
    counts.floats = CountKinds(constant).floats;
    return CreateValueArrayBlock(counts, allocator);
}

// Header and arrays are one block, so a single deallocation releases them all.
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

namespace
{
// A header and one block of per-value entries carved position, quaternion,
// scale, float, integer; the position pointer owns the block whatever its count.
template <class Record, class Element>
Record* CreateKindBlockRecord(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    // The boolean count is left out of the total below, since masks and weights have no boolean
    // entries.
    const KindCounts counts = CountKinds(constant);
    Record* record = memory::New<Record>(allocator);
    if (record == nullptr)
        return nullptr;
    const size_t total = size_t(counts.position) + counts.quaternion + counts.scale + counts.floats + counts.ints;
    Element* block = memory::AllocateArray<Element>(allocator, total, alignof(Element));
    // Without its block the record keeps its initial zero counts and null pointers, so operations
    // that take their counts from it do nothing. A non-null result therefore does not prove that
    // the entries exist.
    if (block == nullptr)
        return record;
    Element* cursor = block;
    // With 2 positions, 1 quaternion, no scales, 3 floats and 1 integer the block has 7 entries:
    // positions at 0, the quaternion at 2, floats at 3 and the integer at 6. The empty scale kind
    // gets null and does not move the cursor.
    auto carve = [&cursor](uint32_t count, uint32_t& outCount, OffsetPtr<Element>& outPointer)
    {
        outCount = count;
        outPointer.Reset(count != 0 ? cursor : nullptr);
        cursor += count;
    };
    carve(counts.position, record->m_PositionCount, record->m_PositionValues);
    // Set again because carve leaves null here for a layout without positions.
    // DestroyKindBlockRecord frees the block through this pointer, so it must hold the block's
    // start in either case. Test the count, not this pointer, to learn whether there are
    // positions.
    record->m_PositionValues.Reset(block);
    carve(counts.quaternion, record->m_QuaternionCount, record->m_QuaternionValues);
    carve(counts.scale, record->m_ScaleCount, record->m_ScaleValues);
    carve(counts.floats, record->m_FloatCount, record->m_FloatValues);
    carve(counts.ints, record->m_IntCount, record->m_IntValues);
    // The entries are not assigned here. A blend needs no starting weights, since a slot's weight
    // is reset on first touch, but a mask must be set before it is read.
    return record;
}

// Frees the entries before the record, because the record holds the pointer to them. The other
// kinds' pointers lie inside the same block and must not be freed on their own.
template <class Record> void DestroyKindBlockRecord(Record* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    if (!record->m_PositionValues.IsNull())
        allocator.Deallocate(record->m_PositionValues.Get());
    memory::Delete(allocator, record);
}
} // namespace

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return CreateKindBlockRecord<ValueArrayMask, bool>(constant, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    DestroyKindBlockRecord(mask, allocator);
}

// In the block the float weights lie before the integer weights.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return CreateKindBlockRecord<ValueArrayWeight, float>(constant, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator)
{
    DestroyKindBlockRecord(weights, allocator);
}

// A later blend discards these weights slot by slot, as the first input to reach a slot resets its
// weight.
void SetValueWeight(ValueArrayWeight* weights, float value)
{
    for (uint32_t i = 0; i < weights->m_PositionCount; ++i)
        weights->m_PositionValues[i] = value;
    for (uint32_t i = 0; i < weights->m_QuaternionCount; ++i)
        weights->m_QuaternionValues[i] = value;
    for (uint32_t i = 0; i < weights->m_ScaleCount; ++i)
        weights->m_ScaleValues[i] = value;
    for (uint32_t i = 0; i < weights->m_FloatCount; ++i)
        weights->m_FloatValues[i] = value;
    for (uint32_t i = 0; i < weights->m_IntCount; ++i)
        weights->m_IntValues[i] = value;
}

// Masks ----------------------------------------------------------------------

namespace
{
// An empty kind is skipped before its pointers are resolved: most layouts animate one or
// two kinds, and resolving the rest costs more than the flag work of a small rig.
template <class Op>
void MaskKind(const OffsetPtr<bool>& source, const OffsetPtr<bool>& destination, uint32_t count, Op& op)
{
    if (count != 0)
        op(source.Get(), destination.Get(), count);
}

// Hands op the flags of source and destination for one kind after another. Counts come from the
// destination, so the source must have at least as many entries. One op object, taken by value
// here, serves each kind by reference.
template <class Op>
void ForEachMaskKind(const ValueArrayMask* source, ValueArrayMask* destination, bool floatOnly, Op op)
{
    if (!floatOnly)
    {
        MaskKind(source->m_PositionValues, destination->m_PositionValues, destination->m_PositionCount, op);
        MaskKind(source->m_QuaternionValues, destination->m_QuaternionValues, destination->m_QuaternionCount, op);
        MaskKind(source->m_ScaleValues, destination->m_ScaleValues, destination->m_ScaleCount, op);
        MaskKind(source->m_IntValues, destination->m_IntValues, destination->m_IntCount, op);
    }
    MaskKind(source->m_FloatValues, destination->m_FloatValues, destination->m_FloatCount, op);
}
} // namespace

// The mask is passed as source and destination alike, and the lambda ignores the first pointer.
template <bool FloatOnly> void SetValueMask(ValueArrayMask* mask, bool value)
{
    ForEachMaskKind(mask, mask, FloatOnly,
                    [value](const bool*, bool* flags, uint32_t count)
                    {
                        for (uint32_t i = 0; i < count; ++i)
                            flags[i] = value;
                    });
}

// With FloatOnly true, the destination's flags of the other kinds keep their state.
template <bool FloatOnly> void CopyValueMask(const ValueArrayMask* source, ValueArrayMask* destination)
{
    ForEachMaskKind(source, destination, FloatOnly,
                    [](const bool* from, bool* to, uint32_t count)
                    {
                        for (uint32_t i = 0; i < count; ++i)
                            to[i] = from[i];
                    });
}

// Flags can turn on here but not off, so repeated calls collect the union of their sources.
template <bool FloatOnly> void OrValueMask(const ValueArrayMask* source, ValueArrayMask* destination)
{
    ForEachMaskKind(source, destination, FloatOnly,
                    [](const bool* from, bool* to, uint32_t count)
                    {
                        for (uint32_t i = 0; i < count; ++i)
                            to[i] = to[i] | from[i]; // both read: the loop vectorizes
                    });
}

// Flags can turn off here but not on. There is no float-only form: source must have entries for
// each kind that the destination has.
void AndValueMask(const ValueArrayMask* source, ValueArrayMask* destination)
{
    ForEachMaskKind(source, destination, false,
                    [](const bool* from, bool* to, uint32_t count)
                    {
                        for (uint32_t i = 0; i < count; ++i)
                            to[i] = to[i] & from[i]; // both read: the loop vectorizes
                    });
}

void InvertValueMask(ValueArrayMask* mask)
{
    ForEachMaskKind(mask, mask, false,
                    [](const bool*, bool* flags, uint32_t count)
                    {
                        for (uint32_t i = 0; i < count; ++i)
                            flags[i] = !flags[i];
                    });
}

// The three indices are slots in their kind's array, and -1 stands for a part the transform does
// not have. They are not checked against the counts, so anything but -1 must be a valid slot.
void SetTransformValueMask(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask* mask, bool value)
{
    if (position != -1)
        mask->m_PositionValues[position] = value;
    if (rotation != -1)
        mask->m_QuaternionValues[rotation] = value;
    if (scale != -1)
        mask->m_ScaleValues[scale] = value;
}

// Reads and writes the same slot numbers, so both masks must come from layouts with the same slot
// order.
void CopyTransformValueMask(int32_t position, int32_t rotation, int32_t scale, const ValueArrayMask* source,
                            ValueArrayMask* destination)
{
    if (position != -1)
        destination->m_PositionValues[position] = source->m_PositionValues[position];
    if (rotation != -1)
        destination->m_QuaternionValues[rotation] = source->m_QuaternionValues[rotation];
    if (scale != -1)
        destination->m_ScaleValues[scale] = source->m_ScaleValues[scale];
}

// Copies ---------------------------------------------------------------------

template <bool FloatOnly> void ValueArrayCopy(const ValueArray* source, ValueArray* destination)
{
    // Copies up to the shorter count of each kind, so arrays of different sizes can be paired: 3
    // source floats into 5 leave the last two as they were. Booleans are included here, unlike in
    // the masked form.
    if (!FloatOnly)
    {
        for (uint32_t i = 0, n = Min(source->m_PositionCount, destination->m_PositionCount); i < n; ++i)
            destination->m_PositionValues[i] = source->m_PositionValues[i];
        for (uint32_t i = 0, n = Min(source->m_QuaternionCount, destination->m_QuaternionCount); i < n; ++i)
            destination->m_QuaternionValues[i] = source->m_QuaternionValues[i];
        for (uint32_t i = 0, n = Min(source->m_ScaleCount, destination->m_ScaleCount); i < n; ++i)
            destination->m_ScaleValues[i] = source->m_ScaleValues[i];
        for (uint32_t i = 0, n = Min(source->m_IntCount, destination->m_IntCount); i < n; ++i)
            destination->m_IntValues[i] = source->m_IntValues[i];
        for (uint32_t i = 0, n = Min(source->m_BoolCount, destination->m_BoolCount); i < n; ++i)
            destination->m_BoolValues[i] = source->m_BoolValues[i];
    }
    for (uint32_t i = 0, n = Min(source->m_FloatCount, destination->m_FloatCount); i < n; ++i)
        destination->m_FloatValues[i] = source->m_FloatValues[i];
}

// Counts come from the destination, so source and mask must be at least as long. A slot whose flag
// is clear keeps its old value, and booleans are not copied, as the mask has no flags for them.
template <bool FloatOnly>
void ValueArrayCopy(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    if (!FloatOnly)
    {
        for (uint32_t i = 0; i < destination->m_PositionCount; ++i)
            if (mask->m_PositionValues[i])
                destination->m_PositionValues[i] = source->m_PositionValues[i];
        for (uint32_t i = 0; i < destination->m_QuaternionCount; ++i)
            if (mask->m_QuaternionValues[i])
                destination->m_QuaternionValues[i] = source->m_QuaternionValues[i];
        for (uint32_t i = 0; i < destination->m_ScaleCount; ++i)
            if (mask->m_ScaleValues[i])
                destination->m_ScaleValues[i] = source->m_ScaleValues[i];
        for (uint32_t i = 0; i < destination->m_IntCount; ++i)
            if (mask->m_IntValues[i])
                destination->m_IntValues[i] = source->m_IntValues[i];
    }
    for (uint32_t i = 0; i < destination->m_FloatCount; ++i)
        if (mask->m_FloatValues[i])
            destination->m_FloatValues[i] = source->m_FloatValues[i];
}

namespace
{
// Each entry touches only its own index, so the flag work runs a word of flags
// at a time over distinct arrays, and the values move in a loop of their own.
bool AnyUnwritten(uint32_t count, const bool* pass, const bool* written)
{
    // Flipping the flag bytes turns written into unwritten. Written 1, 0, 1 with pass 1, 1, 0
    // flips to 0, 1, 0, and the AND leaves 0, 1, 0: slot 1 needs its default. This holds only
    // while each flag byte is exactly 0 or 1.
    uint64_t any = 0;
    ForEachFlagWord(count,
                    [&](uint32_t i, auto word)
                    {
                        using Word = decltype(word);
                        // The cast brings the single-byte case back from int, to which C++
                        // promotes it for the bit operations.
                        any |= Word((LoadFlags<Word>(written + i) ^ TrueFlags<Word>()) & LoadFlags<Word>(pass + i));
                    });
    return any != 0;
}

// Gives defaults to slots that the pass covers and nothing wrote, then recomputes the flags.
// Written 1, 0, 0 with pass 1, 1, 0 fills slot 1 and leaves written as 1, 0, 1.
template <class T> void FillUnwrittenKind(uint32_t count, const T* defaults, const bool* pass, T* values, bool* written)
{
    if (!AnyUnwritten(count, pass, written))
    {
        // Nothing to fill: each entry was written or lies outside the pass, so all count as written.
        FillFlags(written, count, true);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Decided before either array changes, because the flag it reads is overwritten below. A
        // filled slot ends with its flag clear, which lets the caller tell a default from a
        // written value.
        const bool fill = !written[i] && pass[i];
        if (fill)
            values[i] = defaults[i];
        written[i] = !fill;
    }
}

// Masks the entries by the layer's and marks the kept ones written; true when all are kept.
bool KeepLayerFlags(uint32_t count, const bool* layerMask, bool* mask, bool* layerWritten)
{
    // Mask 1, 1, 0 with layer mask 1, 0, 1 keeps 1, 0, 0: mask becomes that, layerWritten gains
    // slot 0, and the result is false. Flags already set in layerWritten survive, so several calls
    // can build up one layer.
    bool all = true;
    ForEachFlagWord(count,
                    [&](uint32_t i, auto word)
                    {
                        using Word = decltype(word);
                        const Word kept = Word(LoadFlags<Word>(mask + i) & LoadFlags<Word>(layerMask + i));
                        StoreFlags(mask + i, kept);
                        StoreFlags(layerWritten + i, Word(LoadFlags<Word>(layerWritten + i) | kept));
                        all &= AllFlagsSet(kept);
                    });
    return all;
}

template <class T>
void KeepLayerKind(uint32_t count, const OffsetPtr<bool>& layerMaskFlags, const OffsetPtr<T>& valueArray,
                   const OffsetPtr<bool>& maskFlags, const OffsetPtr<T>& layerValueArray,
                   const OffsetPtr<bool>& layerWrittenFlags)
{
    if (count == 0)
        return;
    // The two value pointers may be equal. The block copy is then skipped, since memcpy requires
    // ranges that do not overlap and the values are already in place.
    const T* values = valueArray.Get();
    bool* mask = maskFlags.Get();
    T* layerValues = layerValueArray.Get();
    // This call has to come before the values move: it narrows mask, and the loop below reads the
    // narrowed flags to choose what to copy.
    if (KeepLayerFlags(count, layerMaskFlags.Get(), mask, layerWrittenFlags.Get()))
    {
        // Every entry kept (the common full layer): one block copy.
        if (layerValues != values)
            std::memcpy(static_cast<void*>(layerValues), values, sizeof(T) * count);
        return;
    }
    // Slots that were not kept retain what the layer's memory held before.
    for (uint32_t i = 0; i < count; ++i)
        if (mask[i])
            layerValues[i] = values[i];
}

// Skips an empty kind before its offset pointers are resolved. The raw pointers passed on select
// the overload above, so this is no recursion.
template <class T>
void FillUnwrittenKind(uint32_t count, const OffsetPtr<T>& defaults, const OffsetPtr<bool>& pass,
                       const OffsetPtr<T>& values, const OffsetPtr<bool>& written)
{
    if (count != 0)
        FillUnwrittenKind(count, defaults.Get(), pass.Get(), values.Get(), written.Get());
}
} // namespace

// Counts come from mask, so the other four records need at least as many slots in each kind. The
// kinds are independent of each other and their order does not matter.
void ValueArrayKeepLayer(const ValueArrayMask* layerMask, const ValueArray* values, ValueArrayMask* mask,
                         ValueArray* layerValues, ValueArrayMask* layerWritten)
{
    KeepLayerKind(mask->m_PositionCount, layerMask->m_PositionValues, values->m_PositionValues, mask->m_PositionValues,
                  layerValues->m_PositionValues, layerWritten->m_PositionValues);
    KeepLayerKind(mask->m_QuaternionCount, layerMask->m_QuaternionValues, values->m_QuaternionValues,
                  mask->m_QuaternionValues, layerValues->m_QuaternionValues, layerWritten->m_QuaternionValues);
    KeepLayerKind(mask->m_ScaleCount, layerMask->m_ScaleValues, values->m_ScaleValues, mask->m_ScaleValues,
                  layerValues->m_ScaleValues, layerWritten->m_ScaleValues);
    KeepLayerKind(mask->m_IntCount, layerMask->m_IntValues, values->m_IntValues, mask->m_IntValues,
                  layerValues->m_IntValues, layerWritten->m_IntValues);
    KeepLayerKind(mask->m_FloatCount, layerMask->m_FloatValues, values->m_FloatValues, mask->m_FloatValues,
                  layerValues->m_FloatValues, layerWritten->m_FloatValues);
}

// Counts come from written. After the call a clear flag there means that the slot took its
// default, so the mask no longer tells what the pass itself wrote; read that beforehand if it is
// needed.
void ValueArrayFillUnwritten(const ValueArray* defaults, const ValueArrayMask* passMask, ValueArray* values,
                             ValueArrayMask* written)
{
    FillUnwrittenKind(written->m_PositionCount, defaults->m_PositionValues, passMask->m_PositionValues,
                      values->m_PositionValues, written->m_PositionValues);
    FillUnwrittenKind(written->m_QuaternionCount, defaults->m_QuaternionValues, passMask->m_QuaternionValues,
                      values->m_QuaternionValues, written->m_QuaternionValues);
    FillUnwrittenKind(written->m_ScaleCount, defaults->m_ScaleValues, passMask->m_ScaleValues, values->m_ScaleValues,
                      written->m_ScaleValues);
    FillUnwrittenKind(written->m_IntCount, defaults->m_IntValues, passMask->m_IntValues, values->m_IntValues,
                      written->m_IntValues);
    FillUnwrittenKind(written->m_FloatCount, defaults->m_FloatValues, passMask->m_FloatValues, values->m_FloatValues,
                      written->m_FloatValues);
}

namespace
{
// The source and destination slots may differ, and neither is checked against a count. Booleans
// and triggers share an array, and an unlisted type copies nothing.
void CopyEntry(uint32_t type, const ValueArray* source, uint32_t from, ValueArray* destination, uint32_t to)
{
    switch (type)
    {
    case kPositionType:
        destination->m_PositionValues[to] = source->m_PositionValues[from];
        break;
    case kQuaternionType:
        destination->m_QuaternionValues[to] = source->m_QuaternionValues[from];
        break;
    case kScaleType:
        destination->m_ScaleValues[to] = source->m_ScaleValues[from];
        break;
    case kFloatType:
        destination->m_FloatValues[to] = source->m_FloatValues[from];
        break;
    case kInt32Type:
        destination->m_IntValues[to] = source->m_IntValues[from];
        break;
    case kBoolType:
    case kTriggerType:
        destination->m_BoolValues[to] = source->m_BoolValues[from];
        break;
    default:
        break;
    }
}
} // namespace

// Copies between two layouts. The map has one element per destination entry: the position of its
// source entry, or -1 for none, which is the form FindValueIndex returns. With map 2, -1 the first
// destination entry takes source entry 2 and the second keeps its value.
void ValueArrayCopy(const ValueArrayConstant* sourceLayout, const ValueArray* source,
                    const ValueArrayConstant* destinationLayout, ValueArray* destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationLayout->m_Count; ++i)
    {
        const int32_t s = map[i];
        if (s == -1)
            continue;
        // The map speaks of layout entries; m_Index then leads from an entry to its slot in the
        // kind's array.
        const ValueConstant& from = sourceLayout->m_ValueArray[s];
        const ValueConstant& to = destinationLayout->m_ValueArray[i];
        // Types must match exactly, so a trigger is not copied into a boolean even though both use
        // m_BoolValues.
        if (from.m_Type == to.m_Type)
            CopyEntry(to.m_Type, source, from.m_Index, destination, to.m_Index);
    }
}

// Follows a map the other way: here it is indexed by source entry and yields the destination
// entry. The map made for copying A into B thus also serves to copy B back into A. If two source
// entries name the same destination entry, the later one wins.
void ValueArrayReverseCopy(const ValueArrayConstant* sourceLayout, const ValueArray* source,
                           const ValueArrayConstant* destinationLayout, ValueArray* destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceLayout->m_Count; ++i)
    {
        const int32_t d = map[i];
        if (d == -1)
            continue;
        const ValueConstant& from = sourceLayout->m_ValueArray[i];
        const ValueConstant& to = destinationLayout->m_ValueArray[d];
        if (from.m_Type == to.m_Type)
            CopyEntry(to.m_Type, source, from.m_Index, destination, to.m_Index);
    }
}

// Copies whatever the source slots hold without asking a mask, and uses the same slot numbers on
// both sides.
void TransformValueArrayCopy(int32_t position, int32_t rotation, int32_t scale, const ValueArray* source,
                             ValueArray* destination)
{
    if (position != -1)
        destination->m_PositionValues[position] = source->m_PositionValues[position];
    if (rotation != -1)
        destination->m_QuaternionValues[rotation] = source->m_QuaternionValues[rotation];
    if (scale != -1)
        destination->m_ScaleValues[scale] = source->m_ScaleValues[scale];
}

// Blending -------------------------------------------------------------------

template <bool FloatOnly> void ValueArrayBlendBegin(ValueArrayMask& accumulatorMask)
{
    // Clearing the flags is the whole reset. Values and weights stay as they were until a slot's
    // first input finds its flag clear; without this step a new blend would add to the previous
    // one.
    SetValueMask<FloatOnly>(&accumulatorMask, false);
}

// Call once per input, between begin and end. A slot that the input's mask leaves out gains
// neither value nor weight, so weight sums can differ from slot to slot and the default then fills
// a different share. The accumulator's mask serves as the started flag and so ends up marking the
// slots that received input. Counts come from the accumulator.
template <bool FloatOnly>
void ValueArrayBlendNode(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulator,
                         ValueArrayMask& accumulatorMask, ValueArrayWeight& weights, float weight)
{
    if (!FloatOnly)
    {
        for (uint32_t i = 0; i < accumulator.m_PositionCount; ++i)
            if (inputMask.m_PositionValues[i])
                BlendLinear(accumulator.m_PositionValues[i], weights.m_PositionValues[i],
                            accumulatorMask.m_PositionValues[i], input.m_PositionValues[i], weight);
        for (uint32_t i = 0; i < accumulator.m_QuaternionCount; ++i)
            if (inputMask.m_QuaternionValues[i])
                BlendQuaternion(accumulator.m_QuaternionValues[i], weights.m_QuaternionValues[i],
                                accumulatorMask.m_QuaternionValues[i], input.m_QuaternionValues[i], weight);
        for (uint32_t i = 0; i < accumulator.m_ScaleCount; ++i)
            if (inputMask.m_ScaleValues[i])
                BlendLinear(accumulator.m_ScaleValues[i], weights.m_ScaleValues[i], accumulatorMask.m_ScaleValues[i],
                            input.m_ScaleValues[i], weight);
        // For integers the weight record holds the winner's weight so far and not a sum, so it
        // must not be read as blend coverage.
        for (uint32_t i = 0; i < accumulator.m_IntCount; ++i)
            if (inputMask.m_IntValues[i])
                BlendInt(accumulator.m_IntValues[i], weights.m_IntValues[i], accumulatorMask.m_IntValues[i],
                         input.m_IntValues[i], weight);
    }
    for (uint32_t i = 0; i < accumulator.m_FloatCount; ++i)
        if (inputMask.m_FloatValues[i])
            BlendFloat(accumulator.m_FloatValues[i], weights.m_FloatValues[i], accumulatorMask.m_FloatValues[i],
                       input.m_FloatValues[i], weight);
}

// Finishes the slots that received input. The others keep whatever they held, and
// ValueArrayFillUnwritten can give them defaults afterwards. Integers need no step here, since
// BlendInt has already left the winning input in place and no default competes with it.
template <bool FloatOnly>
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& accumulatorMask,
                        const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (!FloatOnly)
    {
        for (uint32_t i = 0; i < accumulator.m_PositionCount; ++i)
            if (accumulatorMask.m_PositionValues[i])
                EndLinear(accumulator.m_PositionValues[i], weights.m_PositionValues[i],
                          defaults != nullptr ? &defaults->m_PositionValues[i] : nullptr);
        for (uint32_t i = 0; i < accumulator.m_QuaternionCount; ++i)
            if (accumulatorMask.m_QuaternionValues[i])
                EndQuaternion(accumulator.m_QuaternionValues[i], weights.m_QuaternionValues[i],
                              defaults != nullptr ? &defaults->m_QuaternionValues[i] : nullptr);
        for (uint32_t i = 0; i < accumulator.m_ScaleCount; ++i)
            if (accumulatorMask.m_ScaleValues[i])
                EndLinear(accumulator.m_ScaleValues[i], weights.m_ScaleValues[i],
                          defaults != nullptr ? &defaults->m_ScaleValues[i] : nullptr);
    }
    // The return stands below the loops above because quaternions need normalising even without
    // defaults. Float sums are final in that case.
    if (defaults == nullptr)
        return;
    // The float form of EndLinear: a sum of 3 at weight 0.75 with default 8 gives 3 + 0.25 * 8 =
    // 5.
    for (uint32_t i = 0; i < accumulator.m_FloatCount; ++i)
        if (accumulatorMask.m_FloatValues[i] && weights.m_FloatValues[i] < 1.0f)
            accumulator.m_FloatValues[i] += (1.0f - weights.m_FloatValues[i]) * defaults->m_FloatValues[i];
}

// Resets one transform and leaves the flags of other slots alone, so transforms can be blended one
// at a time in a shared accumulator.
void TransformValueArrayBlendBegin(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask& mask)
{
    SetTransformValueMask(position, rotation, scale, &mask, false);
}

// The single-transform form of ValueArrayBlendNode. The test for -1 has to come first in each
// condition, so that a missing part is not used as an index.
void TransformValueArrayBlendNode(int32_t position, int32_t rotation, int32_t scale, const ValueArray& input,
                                  const ValueArrayMask& inputMask, ValueArray& accumulator,
                                  ValueArrayMask& accumulatorMask, ValueArrayWeight& weights, float weight)
{
    if (position != -1 && inputMask.m_PositionValues[position])
        BlendLinear(accumulator.m_PositionValues[position], weights.m_PositionValues[position],
                    accumulatorMask.m_PositionValues[position], input.m_PositionValues[position], weight);
    if (rotation != -1 && inputMask.m_QuaternionValues[rotation])
        BlendQuaternion(accumulator.m_QuaternionValues[rotation], weights.m_QuaternionValues[rotation],
                        accumulatorMask.m_QuaternionValues[rotation], input.m_QuaternionValues[rotation], weight);
    if (scale != -1 && inputMask.m_ScaleValues[scale])
        BlendLinear(accumulator.m_ScaleValues[scale], weights.m_ScaleValues[scale],
                    accumulatorMask.m_ScaleValues[scale], input.m_ScaleValues[scale], weight);
}

// Must get the same slots as the begin and node calls before it. As in the whole-array form, the
// rotation is normalised with or without defaults.
void TransformValueArrayBlendEnd(int32_t position, int32_t rotation, int32_t scale, const ValueArray* defaults,
                                 const ValueArrayMask& accumulatorMask, const ValueArrayWeight& weights,
                                 ValueArray& accumulator)
{
    if (position != -1 && accumulatorMask.m_PositionValues[position])
        EndLinear(accumulator.m_PositionValues[position], weights.m_PositionValues[position],
                  defaults != nullptr ? &defaults->m_PositionValues[position] : nullptr);
    if (rotation != -1 && accumulatorMask.m_QuaternionValues[rotation])
        EndQuaternion(accumulator.m_QuaternionValues[rotation], weights.m_QuaternionValues[rotation],
                      defaults != nullptr ? &defaults->m_QuaternionValues[rotation] : nullptr);
    if (scale != -1 && accumulatorMask.m_ScaleValues[scale])
        EndLinear(accumulator.m_ScaleValues[scale], weights.m_ScaleValues[scale],
                  defaults != nullptr ? &defaults->m_ScaleValues[scale] : nullptr);
}

// Layers, subtraction, loops ---------------------------------------------------

namespace
{
// Puts one layer on top of what lies below: the output if an earlier layer wrote the slot,
// otherwise the base. Base 2 under override layers 4 and then 7, each at weight 0.5, goes from 2
// to 3 and from 3 to 5. The output mask must be clear before the first layer, or old output is
// taken for a lower layer. Slots outside layerMask change neither output nor flag.
template <class T, class Combine>
void AddKind(uint32_t count, const T* base, const T* layer, const bool* layerMask, T* output, bool* outputMask,
             Combine combine)
{
    for (uint32_t i = 0; i < count; ++i)
        if (layerMask[i])
        {
            const T prev = outputMask[i] ? output[i] : base[i];
            output[i] = combine(prev, layer[i]);
            outputMask[i] = true;
        }
}
} // namespace

// Call once per layer from the bottom up, with the same output and output mask. Counts come from
// the layer. With additive set the layer must hold differences, such as ValueArraySub makes;
// otherwise it holds full values.
template <bool FloatOnly>
void ValueArrayAdd(const ValueArray* base, const ValueArray* layer, const ValueArrayMask* layerMask, float weight,
                   bool additive, ValueArray* output, ValueArrayMask* outputMask)
{
    if (!FloatOnly)
    {
        AddKind(layer->m_PositionCount, base->m_PositionValues.Get(), layer->m_PositionValues.Get(),
                layerMask->m_PositionValues.Get(), output->m_PositionValues.Get(), outputMask->m_PositionValues.Get(),
                [&](const float4& prev, const float4& v) { return AddLinear(prev, v, weight, additive); });
        AddKind(layer->m_QuaternionCount, base->m_QuaternionValues.Get(), layer->m_QuaternionValues.Get(),
                layerMask->m_QuaternionValues.Get(), output->m_QuaternionValues.Get(),
                outputMask->m_QuaternionValues.Get(),
                [&](const float4& prev, const float4& v) { return AddQuaternion(prev, v, weight, additive); });
        AddKind(layer->m_ScaleCount, base->m_ScaleValues.Get(), layer->m_ScaleValues.Get(),
                layerMask->m_ScaleValues.Get(), output->m_ScaleValues.Get(), outputMask->m_ScaleValues.Get(),
                [&](const float4& prev, const float4& v) { return AddLinear(prev, v, weight, additive); });
        for (uint32_t i = 0; i < layer->m_IntCount; ++i)
            if (layerMask->m_IntValues[i])
            {
                const int32_t prev = outputMask->m_IntValues[i] ? output->m_IntValues[i] : base->m_IntValues[i];
                // Integers cannot be mixed by weight, so the layer's value replaces the lower one
                // when the weight exceeds 0.5; at exactly 0.5 the lower value stays. The additive
                // flag has no effect on them.
                const bool take = weight > 0.5f;
                output->m_IntValues[i] = take ? layer->m_IntValues[i] : prev;
                outputMask->m_IntValues[i] = take;
            }
    }
    AddKind(layer->m_FloatCount, base->m_FloatValues.Get(), layer->m_FloatValues.Get(), layerMask->m_FloatValues.Get(),
            output->m_FloatValues.Get(), outputMask->m_FloatValues.Get(),
            [&](float prev, float v) { return AddFloat(prev, v, weight, additive); });
}

// The single-transform form of ValueArrayAdd. Each part picks its lower value on its own, so a
// position may build on the output while the rotation still starts from the base.
void TransformValueArrayAdd(int32_t position, int32_t rotation, int32_t scale, const ValueArray* base,
                            const ValueArray* layer, const ValueArrayMask* layerMask, float weight, bool additive,
                            ValueArray* output, ValueArrayMask* outputMask)
{
    if (position != -1 && layerMask->m_PositionValues[position])
    {
        // The flag must be read before it is set below, since it decides whether the output or the
        // base is the lower value.
        const float4 prev = outputMask->m_PositionValues[position] ? output->m_PositionValues[position]
                                                                   : base->m_PositionValues[position];
        output->m_PositionValues[position] = AddLinear(prev, layer->m_PositionValues[position], weight, additive);
        outputMask->m_PositionValues[position] = true;
    }
    if (rotation != -1 && layerMask->m_QuaternionValues[rotation])
    {
        const float4 prev = outputMask->m_QuaternionValues[rotation] ? output->m_QuaternionValues[rotation]
                                                                     : base->m_QuaternionValues[rotation];
        output->m_QuaternionValues[rotation] =
            AddQuaternion(prev, layer->m_QuaternionValues[rotation], weight, additive);
        outputMask->m_QuaternionValues[rotation] = true;
    }
    if (scale != -1 && layerMask->m_ScaleValues[scale])
    {
        const float4 prev =
            outputMask->m_ScaleValues[scale] ? output->m_ScaleValues[scale] : base->m_ScaleValues[scale];
        output->m_ScaleValues[scale] = AddLinear(prev, layer->m_ScaleValues[scale], weight, additive);
        outputMask->m_ScaleValues[scale] = true;
    }
}

// Turns the masked values into differences from a reference, ready for additive layering.
// Reference 3 and value 5 leave 2, and adding that to a base of 10 at weight 0.5 gives 11. Scales
// are subtracted and not divided, in step with AddLinear. Values change in place, so a second call
// would subtract the reference again.
template <bool FloatOnly>
void ValueArraySub(const ValueArray& reference, const ValueArrayMask* mask, ValueArray& values)
{
    if (!FloatOnly)
    {
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
            if (mask->m_PositionValues[i])
                values.m_PositionValues[i] -= reference.m_PositionValues[i];
        // The product is the turn from reference to value in the reference's own frame. The order
        // of the factors must stay matched to AddQuaternion, which puts the delta on the right.
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
            if (mask->m_QuaternionValues[i])
                values.m_QuaternionValues[i] = math::normalizeQuat(
                    math::quatMul(Conj(reference.m_QuaternionValues[i]), values.m_QuaternionValues[i]));
        for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
            if (mask->m_ScaleValues[i])
                values.m_ScaleValues[i] -= reference.m_ScaleValues[i];
    }
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (mask->m_FloatValues[i])
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
}

// Takes no mask: a part with a slot is subtracted regardless, so the caller has to leave out, with
// -1, the parts that hold no fresh value.
void TransformValueArraySub(int32_t position, int32_t rotation, int32_t scale, const math::trsX& reference,
                            ValueArray& values)
{
    // The reference has three components; the added 0 leaves the slot's fourth component
    // unchanged.
    const float4 t(reference.t.x(), reference.t.y(), reference.t.z(), 0.0f);
    const float4 s(reference.s.x(), reference.s.y(), reference.s.z(), 0.0f);
    if (position != -1)
        values.m_PositionValues[position] -= t;
    if (rotation != -1)
        values.m_QuaternionValues[rotation] =
            math::normalizeQuat(math::quatMul(Conj(reference.q), values.m_QuaternionValues[rotation]));
    if (scale != -1)
        values.m_ScaleValues[scale] -= s;
}

// Adds cycle times (start - stop) to each masked value, so that the end of a loop meets its
// beginning. With start 0 and stop 10, value 5 at cycle 0.5 becomes 0, and value 10 at cycle 1
// becomes 0, which equals start. The cycle is used as given, without clamping.
template <bool FloatOnly>
void ValueArrayLoop(const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values,
                    float cycle)
{
    if (!FloatOnly)
    {
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
            if (mask.m_PositionValues[i])
                values.m_PositionValues[i] += (start.m_PositionValues[i] - stop.m_PositionValues[i]) * cycle;
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
            if (mask.m_QuaternionValues[i])
                values.m_QuaternionValues[i] = LoopQuaternion(values.m_QuaternionValues[i], start.m_QuaternionValues[i],
                                                              stop.m_QuaternionValues[i], cycle);
        for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
            if (mask.m_ScaleValues[i])
                values.m_ScaleValues[i] += (start.m_ScaleValues[i] - stop.m_ScaleValues[i]) * cycle;
    }
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] += cycle * (start.m_FloatValues[i] - stop.m_FloatValues[i]);
}

// The single-transform form of ValueArrayLoop, with start and stop given as whole transforms and
// no mask, so each part with a slot is corrected.
void TransformValueArrayLoop(int32_t position, int32_t rotation, int32_t scale, const math::trsX& start,
                             const math::trsX& stop, ValueArray& values, float cycle)
{
    if (position != -1)
    {
        // Computed in three components and widened with 0, so the correction does not reach the
        // slot's fourth component.
        const math::float3 delta = (start.t - stop.t) * cycle;
        values.m_PositionValues[position] += float4(delta.x(), delta.y(), delta.z(), 0.0f);
    }
    if (rotation != -1)
        values.m_QuaternionValues[rotation] =
            LoopQuaternion(values.m_QuaternionValues[rotation], start.q, stop.q, cycle);
    if (scale != -1)
    {
        const math::float3 delta = (start.s - stop.s) * cycle;
        values.m_ScaleValues[scale] += float4(delta.x(), delta.y(), delta.z(), 0.0f);
    }
}

// The templates are defined in this source file and only declared in the header, so other sources
// link against the instantiations made here. A new FloatOnly template has to join this list, or
// callers elsewhere will not link.
#define MARIONET_VALUE_ARRAY_FORMS(FloatOnly)                                                                          \
    template void SetValueMask<FloatOnly>(ValueArrayMask*, bool);                                                      \
    template void CopyValueMask<FloatOnly>(const ValueArrayMask*, ValueArrayMask*);                                    \
    template void OrValueMask<FloatOnly>(const ValueArrayMask*, ValueArrayMask*);                                      \
    template void ValueArrayCopy<FloatOnly>(const ValueArray*, ValueArray*);                                           \
    template void ValueArrayCopy<FloatOnly>(const ValueArray*, ValueArray*, const ValueArrayMask*);                    \
    template void ValueArrayBlendBegin<FloatOnly>(ValueArrayMask&);                                                    \
    template void ValueArrayBlendNode<FloatOnly>(const ValueArray&, const ValueArrayMask&, ValueArray&,                \
                                                 ValueArrayMask&, ValueArrayWeight&, float);                           \
    template void ValueArrayBlendEnd<FloatOnly>(const ValueArray*, const ValueArrayMask&, const ValueArrayWeight&,     \
                                                ValueArray&);                                                          \
    template void ValueArrayAdd<FloatOnly>(const ValueArray*, const ValueArray*, const ValueArrayMask*, float, bool,   \
                                           ValueArray*, ValueArrayMask*);                                              \
    template void ValueArraySub<FloatOnly>(const ValueArray&, const ValueArrayMask*, ValueArray&);                     \
    template void ValueArrayLoop<FloatOnly>(const ValueArray&, const ValueArray&, const ValueArrayMask&, ValueArray&,  \
                                            float);
// Both values of the flag are instantiated: false for the forms over the masked kinds together,
// true for floats alone.
MARIONET_VALUE_ARRAY_FORMS(false)
MARIONET_VALUE_ARRAY_FORMS(true)
#undef MARIONET_VALUE_ARRAY_FORMS
} // namespace marionet

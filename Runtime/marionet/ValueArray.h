#pragma once
// Value layouts of the animation core: a ValueArrayConstant names each animated
// value (id, type code, slot in its kind's array). Clips and controllers hold one
// as a blob; evaluation looks ids up in it.
//
//   marionet::ValueArrayConstant* layout = marionet::CreateValueArrayConstant(marionet::kFloatType, 3, allocator);
//   layout->m_ValueArray[0].m_ID = id;                 // entries get index 0, 1, 2
//   int32_t index = marionet::FindValueIndex(layout, id);
//   marionet::DestroyValueArrayConstant(layout, allocator);
//
// A ValueArray holds one evaluation's values by kind, a ValueArrayMask marks
// what an evaluation wrote, a ValueArrayWeight accumulates blend weights:
//
//   ValueArray* values = CreateValueArray(layout, allocator);      // one 64-byte-aligned block
//   ValueArrayBlendBegin<false>(*accumulatorMask);
//   ValueArrayBlendNode<false>(*input, *inputMask, *accumulator, *accumulatorMask, *weights, 0.25f);
//   ValueArrayBlendEnd<false>(defaults, *accumulatorMask, *weights, *accumulator);
//
// The template flag true restricts an operation to the float values. Constants
// are read-only once built; any thread may read them. Arrays, masks and weights
// belong to one evaluation on one thread; the operations never allocate.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/math/Transform.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

namespace marionet
{
enum ValueType : uint32_t
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kLastType;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<math::float4> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;

    static const char* GetTypeString() { return "ValueArray"; }
    // Streams store positions and scales as three floats; memory images as four.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;
};

// Integers before floats, unlike the value array and the mask.
struct ValueArrayWeight
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

// Sets count entries of one type, entry i at index i (ids 0, for the caller).
void SetupValueArrayConstant(ValueArrayConstant* constant, ValueType type, uint32_t count,
                             memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator);
// The first count entries of source (which holds at least that many).
ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant* source, uint32_t count,
                                                 memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
// Index of the first entry with id, or -1 (also for a null constant).
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// Records sized by a layout: positions (0, 0, 0, 0), quaternions identity,
// scales (1, 1, 1, 0), the rest 0 and false.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator);
void SetValueWeight(ValueArrayWeight* weights, float value);

// Masks (counts from the destination).
template <bool FloatOnly> void SetValueMask(ValueArrayMask* mask, bool value);
template <bool FloatOnly> void CopyValueMask(const ValueArrayMask* source, ValueArrayMask* destination);
template <bool FloatOnly> void OrValueMask(const ValueArrayMask* source, ValueArrayMask* destination);
void AndValueMask(const ValueArrayMask* source, ValueArrayMask* destination);
void InvertValueMask(ValueArrayMask* mask);
void SetTransformValueMask(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask* mask, bool value);
void CopyTransformValueMask(int32_t position, int32_t rotation, int32_t scale, const ValueArrayMask* source,
                            ValueArrayMask* destination);

// Copies.
template <bool FloatOnly> void ValueArrayCopy(const ValueArray* source, ValueArray* destination);
template <bool FloatOnly>
void ValueArrayCopy(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);
void ValueArrayCopy(const ValueArrayConstant* sourceLayout, const ValueArray* source,
                    const ValueArrayConstant* destinationLayout, ValueArray* destination, const int32_t* map);
void ValueArrayReverseCopy(const ValueArrayConstant* sourceLayout, const ValueArray* source,
                           const ValueArrayConstant* destinationLayout, ValueArray* destination, const int32_t* map);
void TransformValueArrayCopy(int32_t position, int32_t rotation, int32_t scale, const ValueArray* source,
                             ValueArray* destination);
// The end of a pass: every value of the pass (set in passMask) that `written` does not
// mark takes its default; `written` then marks what was written or lies outside the
// pass. One call doing what invert, and with the pass, masked copy and invert do.
// The masks are distinct records.
void ValueArrayFillUnwritten(const ValueArray* defaults, const ValueArrayMask* passMask, ValueArray* values,
                             ValueArrayMask* written);
// One layer alone: `mask` keeps only what `layerMask` allows, and the layer's memory
// takes those values and marks them written. One call doing what AND with the layer
// mask, the masked copy into the layer and OR into the layer's mask do. The three
// masks are distinct records.
void ValueArrayKeepLayer(const ValueArrayMask* layerMask, const ValueArray* values, ValueArrayMask* mask,
                         ValueArray* layerValues, ValueArrayMask* layerWritten);

// One blend: begin, a node per input, end.
template <bool FloatOnly> void ValueArrayBlendBegin(ValueArrayMask& accumulatorMask);
template <bool FloatOnly>
void ValueArrayBlendNode(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulator,
                         ValueArrayMask& accumulatorMask, ValueArrayWeight& weights, float weight);
template <bool FloatOnly>
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& accumulatorMask,
                        const ValueArrayWeight& weights, ValueArray& accumulator);
void TransformValueArrayBlendBegin(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask& mask);
void TransformValueArrayBlendNode(int32_t position, int32_t rotation, int32_t scale, const ValueArray& input,
                                  const ValueArrayMask& inputMask, ValueArray& accumulator,
                                  ValueArrayMask& accumulatorMask, ValueArrayWeight& weights, float weight);
void TransformValueArrayBlendEnd(int32_t position, int32_t rotation, int32_t scale, const ValueArray* defaults,
                                 const ValueArrayMask& accumulatorMask, const ValueArrayWeight& weights,
                                 ValueArray& accumulator);

// Layers, reference subtraction and loop correction.
template <bool FloatOnly>
void ValueArrayAdd(const ValueArray* base, const ValueArray* layer, const ValueArrayMask* layerMask, float weight,
                   bool additive, ValueArray* output, ValueArrayMask* outputMask);
void TransformValueArrayAdd(int32_t position, int32_t rotation, int32_t scale, const ValueArray* base,
                            const ValueArray* layer, const ValueArrayMask* layerMask, float weight, bool additive,
                            ValueArray* output, ValueArrayMask* outputMask);
template <bool FloatOnly>
void ValueArraySub(const ValueArray& reference, const ValueArrayMask* mask, ValueArray& values);
void TransformValueArraySub(int32_t position, int32_t rotation, int32_t scale, const math::trsX& reference,
                            ValueArray& values);
template <bool FloatOnly>
void ValueArrayLoop(const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values,
                    float cycle);
void TransformValueArrayLoop(int32_t position, int32_t rotation, int32_t scale, const math::trsX& start,
                             const math::trsX& stop, ValueArray& values, float cycle);
} // namespace marionet

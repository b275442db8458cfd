/*
 * Exercises the typed value arrays of the animation code, with the masks and weights that go with
 * them: creation, blending, layering, subtraction, looping, mapped copies and the combined fill
 * and keep operations. A layout says which kinds of value exist, and values, masks and weights are
 * all created from it, so their entries correspond. Most operations change their destination and
 * its mask in place, which is why the tests build fresh records for each case. The last test
 * repeats the fill and keep rules over long runs, entry by entry.
 */
#include "Runtime/marionet/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
using namespace marionet;
using marionet::memory::ChainedAllocator;
using math::float4;

// A layout of one value of each stored kind: position, quaternion, scale, float, int, bool.
class MarionetValueArray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The type given here is only a start; the loop below sets the type of each entry.
        m_Layout = CreateValueArrayConstant(kFloatType, 6, m_Allocator);
        const uint32_t types[6] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kInt32Type, kBoolType};
        for (uint32_t i = 0; i < 6; ++i)
        {
            m_Layout->m_ValueArray[i].m_ID = 100 + i;
            m_Layout->m_ValueArray[i].m_Type = types[i];
            // An index counts within the array of its own kind, not within the layout. With one
            // value of each kind, every index is 0.
            m_Layout->m_ValueArray[i].m_Index = 0;
        }
    }
    // The arrays are sized from the layout, so its types must be set before this is called.
    ValueArray* NewValues() { return CreateValueArray(m_Layout, m_Allocator); }
    ValueArrayMask* NewMask(bool value)
    {
        ValueArrayMask* mask = CreateValueArrayMask(m_Layout, m_Allocator);
        SetValueMask<false>(mask, value);
        return mask;
    }
    // Blends inputs (float value, int value, quaternion, weight) over optional defaults.
    struct Input
    {
        // Also written to the position's x, so one number drives two of the linear kinds.
        float f;
        int32_t i;
        float4 q;
        float weight;
    };
    // Runs a whole blend in the order it needs: Begin, one Node call for each input, then End. The
    // accumulator, its mask and its weights carry the running state between those calls. A null
    // defaults pointer is allowed and means there is nothing to top the result up with.
    ValueArray* Blend(std::initializer_list<Input> inputs, const ValueArray* defaults)
    {
        ValueArray* accumulator = NewValues();
        ValueArrayMask* accumulatorMask = NewMask(false);
        ValueArrayWeight* weights = CreateValueArrayWeight(m_Layout, m_Allocator);
        // All flags are set, so no input is held back by its mask and the weights alone decide the
        // result.
        ValueArrayMask* inputMask = NewMask(true);
        ValueArrayBlendBegin<false>(*accumulatorMask);
        for (const Input& in : inputs)
        {
            ValueArray* input = NewValues();
            input->m_FloatValues[0] = in.f;
            input->m_IntValues[0] = in.i;
            input->m_QuaternionValues[0] = in.q;
            input->m_PositionValues[0] = float4(in.f, 0, 0, 0);
            ValueArrayBlendNode<false>(*input, *inputMask, *accumulator, *accumulatorMask, *weights, in.weight);
        }
        // Must come last: the weight still missing is known only once all inputs are in, and
        // quaternions are normalised on their finished sum.
        ValueArrayBlendEnd<false>(defaults, *accumulatorMask, *weights, *accumulator);
        return accumulator;
    }

    ChainedAllocator m_Allocator{4096, kMemAnimation};
    ValueArrayConstant* m_Layout = nullptr;
};

TEST_F(MarionetValueArray, CreationLaysOutOneAlignedBlockWithStartingValues)
{
    ValueArray* values = NewValues();
    // The record itself starts on a 64-byte boundary; the position array inside it needs 16, the
    // size of one float4.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values) % 64);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_PositionValues.Get()) % 16);
    // A new array holds neutral values: the identity rotation and a scale of one whose unused w is
    // 0.
    EXPECT_EQ(1.0f, values->m_QuaternionValues[0].w());
    EXPECT_EQ(1.0f, values->m_ScaleValues[0].x());
    EXPECT_EQ(0.0f, values->m_ScaleValues[0].w());
    EXPECT_EQ(1u, values->m_BoolCount);
    EXPECT_FALSE(values->m_BoolValues[0]);
    // Built from the same six-entry layout but with storage for floats alone; the other kinds get
    // a count of 0 and a null pointer.
    ValueArray* floats = CreateFloatValueArray(m_Layout, m_Allocator);
    EXPECT_EQ(1u, floats->m_FloatCount);
    EXPECT_EQ(0u, floats->m_PositionCount);
    EXPECT_TRUE(floats->m_PositionValues.IsNull());
    // IDs run from 100, so 103 belongs to entry 3, the float.
    EXPECT_EQ(3, FindValueIndex(m_Layout, 103));
    m_Layout->m_ValueArray[5].m_ID = 103;
    EXPECT_EQ(3, FindValueIndex(m_Layout, 103)); // the first of two
    // A null layout gives the same answer as an ID that is not found, so callers need only one
    // check.
    EXPECT_EQ(-1, FindValueIndex(nullptr, 103));
}

TEST_F(MarionetValueArray, BlendingWeightsFloatsIntegersAndQuaternions)
{
    const float4 identity(0, 0, 0, 1);
    ValueArray* defaults = NewValues();
    // Different from the inputs, so any share taken from the default shows in the result. The
    // default integer stays 0.
    defaults->m_FloatValues[0] = 10.0f;
    struct Case
    {
        const char* name;
        std::initializer_list<Input> inputs;
        bool withDefaults;
        float expectedFloat;
        int32_t expectedInt;
    };
    // Missing weight goes to the default: 0.4 × 2 + 0.6 × 10 = 6.8. A sum of 1.4 is not scaled
    // back: 0.7 × 2 + 0.7 × 4 = 4.2. Integers are picked, not mixed, and the default does not
    // compete for them: in the tie it would hold 0.4 against 0.3, yet 5 stays.
    const Case cases[] = {
        {"weighted average", {{2, 0, identity, 0.25f}, {6, 0, identity, 0.75f}}, true, 5.0f, 0},
        {"topped up from the default", {{2, 0, identity, 0.4f}}, true, 0.4f * 2 + 0.6f * 10, 0},
        {"sum above one left as it is", {{2, 0, identity, 0.7f}, {4, 0, identity, 0.7f}}, true, 0.7f * 6, 0},
        {"integer tie keeps the first", {{0, 5, identity, 0.3f}, {0, 7, identity, 0.3f}}, true, 0.4f * 10, 5},
        {"integer of the greater weight", {{0, 5, identity, 0.3f}, {0, 7, identity, 0.6f}}, true, 0.1f * 10, 7},
        {"no defaults: floats as accumulated", {{2, 0, identity, 0.4f}}, false, 0.8f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValueArray* result = Blend(c.inputs, c.withDefaults ? defaults : nullptr);
        EXPECT_NEAR(c.expectedFloat, result->m_FloatValues[0], 1e-5);
        EXPECT_EQ(c.expectedInt, result->m_IntValues[0]);
    }
    // (0, 0, 0, 1) and (0, 0, 0, -1) at equal weights: the second flips onto the first.
    ValueArray* quaternion = Blend({{0, 0, float4(0, 0, 0, 1), 0.5f}, {0, 0, float4(0, 0, 0, -1), 0.5f}}, nullptr);
    // After the flip the sum is 0.5 + 0.5 = 1; without it the two would cancel to 0, although both
    // stand for the same rotation.
    EXPECT_NEAR(1.0f, quaternion->m_QuaternionValues[0].w(), 1e-6);
    // Without defaults a quaternion is still normalised, a position left as accumulated.
    ValueArray* single = Blend({{3, 0, float4(0, 0, 0, 2), 0.5f}}, nullptr);
    EXPECT_NEAR(1.0f, single->m_QuaternionValues[0].w(), 1e-6);
    // 0.5 × 3 = 1.5: the sum is not divided by the weight to make up for the missing half.
    EXPECT_NEAR(1.5f, single->m_PositionValues[0].x(), 1e-6);
    // A blend of zero quaternions ends at the identity, not at NaN.
    ValueArray* zero = Blend({{0, 0, float4(0, 0, 0, 0), 1.0f}}, nullptr);
    // A zero length cannot be divided out, so the identity has to be put in its place.
    EXPECT_EQ(1.0f, zero->m_QuaternionValues[0].w());
}

TEST_F(MarionetValueArray, LayersOverrideAndAddWithTheirWeight)
{
    ValueArray* base = NewValues();
    ValueArray* layer = NewValues();
    ValueArray* output = NewValues();
    ValueArrayMask* layerMask = NewMask(true);
    base->m_FloatValues[0] = 2.0f;
    layer->m_FloatValues[0] = 4.0f;
    base->m_IntValues[0] = 1;
    layer->m_IntValues[0] = 9;
    output->m_FloatValues[0] = 1000.0f; // stale: the clear output mask points at the base
    struct Case
    {
        float weight;
        bool additive;
        float expectedFloat;
        int32_t expectedInt;
        // Whether the output's integer ends up marked as written, which in these cases happens
        // just where the layer's integer was taken.
        bool intMask;
    } cases[] = {{0.5f, false, 3.0f, 1, false},
                 {0.5f, true, 4.0f, 1, false},
                 {1.0f, false, 4.0f, 9, true},
                 {0.51f, false, 0.51f * 4 + 0.49f * 2, 9, true}};
    // Overriding mixes, 0.5 × 4 + 0.5 × 2 = 3, while adding keeps the whole base, 2 + 0.5 × 4 = 4.
    // An integer switches over instead: at 0.5 it is still the base's 1, at 0.51 it is the layer's
    // 9.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.weight << " " << c.additive);
        // A new mask for each case: the call sets flags in it, and a float already marked would be
        // layered over the output's own value instead of the base's.
        ValueArrayMask* outputMask = NewMask(false);
        output->m_FloatValues[0] = 1000.0f;
        ValueArrayAdd<false>(base, layer, layerMask, c.weight, c.additive, output, outputMask);
        EXPECT_NEAR(c.expectedFloat, output->m_FloatValues[0], 1e-5);
        // The base's 1 must arrive even in the cases that leave the flag clear, so an unmarked
        // integer is still filled in.
        EXPECT_EQ(c.expectedInt, output->m_IntValues[0]);
        EXPECT_EQ(c.intMask, outputMask->m_IntValues[0]);
        EXPECT_TRUE(outputMask->m_FloatValues[0]);
    }
}

TEST_F(MarionetValueArray, SubtractionLoopsAndMappedCopies)
{
    ValueArray* values = NewValues();
    values->m_FloatValues[0] = 3.0f;
    values->m_PositionValues[0] = float4(1, 2, 3, 0);
    values->m_QuaternionValues[0] = math::normalize(float4(0, 1, 0, 1));
    ValueArrayMask* mask = NewMask(true);
    ValueArray* same = NewValues();
    ValueArrayCopy<false>(values, same);
    // The first argument is taken away from the last, which receives the result. A value minus
    // itself leaves 0, and for a rotation the identity.
    ValueArraySub<false>(*same, mask, *values);
    EXPECT_EQ(0.0f, values->m_FloatValues[0]);
    EXPECT_EQ(0.0f, values->m_PositionValues[0].y());
    EXPECT_NEAR(1.0f, values->m_QuaternionValues[0].w(), 1e-6);

    // Cycle 0 leaves linear values; a quaternion with dot(start, stop) < 0 is negated.
    ValueArray* start = NewValues();
    ValueArray* stop = NewValues();
    start->m_FloatValues[0] = 1.0f;
    stop->m_FloatValues[0] = 3.0f;
    // start keeps the identity it was created with, so the dot product is −1 and the value's
    // quaternion must change sign.
    stop->m_QuaternionValues[0] = float4(0, 0, 0, -1);
    values->m_FloatValues[0] = 5.0f;
    values->m_QuaternionValues[0] = math::normalize(float4(0, 1, 0, 1));
    ValueArrayLoop<false>(*start, *stop, *mask, *values, 0.0f);
    // The last argument scales start − stop, so 0 adds nothing; the sign change of the quaternion
    // happens all the same.
    EXPECT_EQ(5.0f, values->m_FloatValues[0]);
    EXPECT_NEAR(-std::sqrt(0.5f), values->m_QuaternionValues[0].w(), 1e-6);
    // Works on the result of the call before, which left the float at 5.
    ValueArrayLoop<false>(*start, *stop, *mask, *values, 2.0f);
    EXPECT_EQ(1.0f, values->m_FloatValues[0]); // 5 + 2 × (1 − 3)

    // A map between layouts: matching types copy, a type mismatch or -1 does not.
    ValueArrayConstant* other = CreateValueArrayConstant(kFloatType, 2, m_Allocator);
    // Entry 0 keeps the float type it was created with. Entry 1 becomes the first integer of this
    // layout, hence index 0.
    other->m_ValueArray[1].m_Type = kInt32Type;
    other->m_ValueArray[1].m_Index = 0;
    ValueArray* otherValues = CreateValueArray(other, m_Allocator);
    // One element for each entry of other, naming its partner in m_Layout. Entry 0 finds a float
    // and receives 42; entry 1 is an integer facing a float and stays 0.
    const int32_t map[2] = {3, 3}; // both map to the float entry of m_Layout
    values->m_FloatValues[0] = 42.0f;
    ValueArrayCopy(m_Layout, values, other, otherValues, map);
    EXPECT_EQ(42.0f, otherValues->m_FloatValues[0]);
    EXPECT_EQ(0, otherValues->m_IntValues[0]);
    // Indexed by the six entries of m_Layout, now the destination: only its float, entry 3, takes
    // something, from entry 0 of other.
    const int32_t reverse[6] = {-1, -1, -1, 0, -1, -1};
    otherValues->m_FloatValues[0] = 7.0f;
    ValueArrayReverseCopy(other, otherValues, m_Layout, values, map); // through the same map, read the other way
    ValueArrayCopy(other, otherValues, m_Layout, values, reverse);
    EXPECT_EQ(7.0f, values->m_FloatValues[0]);

    // A masked copy leaves booleans alone; an unmasked one copies them.
    ValueArray* source = NewValues();
    source->m_BoolValues[0] = true;
    ValueArray* destination = NewValues();
    // The mask was filled with true, so it is the masked form of the copy, not a clear flag, that
    // passes the boolean over.
    ValueArrayCopy<false>(source, destination, mask);
    EXPECT_FALSE(destination->m_BoolValues[0]);
    ValueArrayCopy<false>(source, destination);
    EXPECT_TRUE(destination->m_BoolValues[0]);
}

TEST_F(MarionetValueArray, MasksCombineAndRecordsAreFreedThroughTheirAllocator)
{
    // Records from this allocator are given back one at a time, so each needs its own Destroy call
    // with the same allocator.
    marionet::memory::MemLabelAllocator heap(kMemAnimation);
    ValueArrayMask* a = CreateValueArrayMask(m_Layout, heap);
    ValueArrayMask* b = CreateValueArrayMask(m_Layout, heap);
    SetValueMask<false>(a, true);
    SetValueMask<false>(b, false);
    b->m_FloatValues[0] = true;
    // The second argument is the one changed: a was all true and b true only for the float, so a
    // is left with the float alone.
    AndValueMask(b, a);
    EXPECT_TRUE(a->m_FloatValues[0]);
    EXPECT_FALSE(a->m_PositionValues[0]);
    // Flips the flags in place, so the float is now the one that is off, until the call below
    // turns it on again.
    InvertValueMask(a);
    EXPECT_TRUE(a->m_PositionValues[0]);
    EXPECT_FALSE(a->m_FloatValues[0]);
    SetValueMask<true>(a, true);
    EXPECT_TRUE(a->m_FloatValues[0]);
    ValueArrayWeight* weights = CreateValueArrayWeight(m_Layout, heap);
    // One number for all kinds; the weight of an integer is itself a float.
    SetValueWeight(weights, 0.5f);
    EXPECT_EQ(0.5f, weights->m_IntValues[0]);
    ValueArray* values = CreateValueArray(m_Layout, heap);
    // Freed with the heap allocator: ASan's leak check sees them go.
    DestroyValueArray(values, heap);
    DestroyValueArrayWeight(weights, heap);
    DestroyValueArrayMask(a, heap);
    DestroyValueArrayMask(b, heap);
    // Null must be accepted, so cleanup code needs no check of its own.
    DestroyValueArrayMask(nullptr, heap);
}

// The pass end: a value of the pass that no one wrote takes its default; the mask then
// marks what was written or lies outside the pass, for every kind of value.
TEST_F(MarionetValueArray, FillingTheUnwrittenGivesThePassesUnwrittenValuesTheirDefaults)
{
    // Each kind gets its own default, and none of the components compared below is 9, the number
    // the values start with.
    ValueArray* defaults = NewValues();
    defaults->m_PositionValues[0] = float4(1, 2, 3, 0);
    defaults->m_QuaternionValues[0] = float4(0, 1, 0, 0);
    defaults->m_ScaleValues[0] = float4(4, 4, 4, 0);
    defaults->m_FloatValues[0] = 5.0f;
    defaults->m_IntValues[0] = 6;
    // All four combinations. The default is taken only when a value is unwritten and in the pass;
    // the flag afterwards is the opposite of that, so an unwritten value outside the pass also
    // ends up marked.
    const struct
    {
        bool written, inPass;
        bool takesDefault, markedAfter;
    } cases[] = {
        {false, true, true, false}, {false, false, false, true}, {true, true, false, true}, {true, false, false, true}};
    for (const auto& row : cases)
    {
        ValueArray* values = NewValues();
        values->m_PositionValues[0] = values->m_QuaternionValues[0] = values->m_ScaleValues[0] = float4(9, 9, 9, 9);
        values->m_FloatValues[0] = 9.0f;
        values->m_IntValues[0] = 9;
        // Both an input and a result: the call reads it to find the unwritten values, then
        // rewrites it, so each row needs a new one.
        ValueArrayMask* written = NewMask(row.written);
        ValueArrayMask* pass = NewMask(row.inPass);
        ValueArrayFillUnwritten(defaults, pass, values, written);
        const char* label = row.written ? (row.inPass ? "written, in pass" : "written, outside")
                                        : (row.inPass ? "unwritten, in pass" : "unwritten, outside");
        EXPECT_EQ(row.takesDefault ? 2.0f : 9.0f, values->m_PositionValues[0].y()) << label;
        EXPECT_EQ(row.takesDefault ? 1.0f : 9.0f, values->m_QuaternionValues[0].y()) << label;
        EXPECT_EQ(row.takesDefault ? 4.0f : 9.0f, values->m_ScaleValues[0].x()) << label;
        EXPECT_EQ(row.takesDefault ? 5.0f : 9.0f, values->m_FloatValues[0]) << label;
        EXPECT_EQ(row.takesDefault ? 6 : 9, values->m_IntValues[0]) << label;
        // There is one entry of each kind, so the pointer to an array of flags is the pointer to
        // the flag itself.
        for (const bool* flag :
             {written->m_PositionValues.Get(), written->m_QuaternionValues.Get(), written->m_ScaleValues.Get(),
              written->m_FloatValues.Get(), written->m_IntValues.Get()})
            EXPECT_EQ(row.markedAfter, *flag) << label;
    }
}

// A lone layer: the output keeps what the layer mask allows and the layer's memory takes
// exactly those values, as AND, masked copy and OR in turn would leave them.
TEST_F(MarionetValueArray, KeepingALoneLayerMatchesMaskingCopyingAndMarkingInTurn)
{
    // Three yes-or-no conditions give eight cases; 3, for instance, is written and allowed with no
    // earlier mark in the layer.
    for (int bits = 0; bits < 8; ++bits)
    {
        const bool written = (bits & 1) != 0, allowed = (bits & 2) != 0, layerHad = (bits & 4) != 0;
        ValueArray* values = NewValues();
        values->m_PositionValues[0] = values->m_QuaternionValues[0] = values->m_ScaleValues[0] = float4(1, 2, 3, 4);
        values->m_FloatValues[0] = 5.0f;
        values->m_IntValues[0] = 6;
        ValueArrayMask* layerMask = NewMask(allowed);
        // Everything that gets changed exists twice: index 0 goes through the separate steps,
        // index 1 through the single call.
        ValueArrayMask* masks[2] = {NewMask(written), NewMask(written)};
        ValueArrayMask* layerMarks[2] = {NewMask(layerHad), NewMask(layerHad)};
        ValueArray* layers[2] = {NewValues(), NewValues()};
        // The order matters: the mask is narrowed first, so that the copy and the marking see only
        // what the layer allows. Copying earlier would let forbidden values into the layer's
        // memory.
        AndValueMask(layerMask, masks[0]);
        ValueArrayCopy<false>(values, layers[0], masks[0]);
        // Adds marks without removing any, so an entry the layer already had stays marked even if
        // nothing was written now.
        OrValueMask<false>(masks[0], layerMarks[0]);
        ValueArrayKeepLayer(layerMask, values, masks[1], layers[1], layerMarks[1]);
        // Checked against the rule itself, so that the two ways cannot pass merely by agreeing
        // with each other.
        EXPECT_EQ(written && allowed, masks[1]->m_IntValues[0]) << bits;
        for (int which = 0; which < 2; ++which)
        {
            // Round 0 compares the output's masks, round 1 the marks in the layer's memory.
            const ValueArrayMask* reference = which == 0 ? masks[0] : layerMarks[0];
            const ValueArrayMask* fused = which == 0 ? masks[1] : layerMarks[1];
            EXPECT_EQ(reference->m_PositionValues[0], fused->m_PositionValues[0]) << bits;
            EXPECT_EQ(reference->m_QuaternionValues[0], fused->m_QuaternionValues[0]) << bits;
            EXPECT_EQ(reference->m_ScaleValues[0], fused->m_ScaleValues[0]) << bits;
            EXPECT_EQ(reference->m_FloatValues[0], fused->m_FloatValues[0]) << bits;
            EXPECT_EQ(reference->m_IntValues[0], fused->m_IntValues[0]) << bits;
        }
        EXPECT_EQ(layers[0]->m_PositionValues[0].y(), layers[1]->m_PositionValues[0].y()) << bits;
        EXPECT_EQ(layers[0]->m_QuaternionValues[0].z(), layers[1]->m_QuaternionValues[0].z()) << bits;
        EXPECT_EQ(layers[0]->m_ScaleValues[0].x(), layers[1]->m_ScaleValues[0].x()) << bits;
        EXPECT_EQ(layers[0]->m_FloatValues[0], layers[1]->m_FloatValues[0]) << bits;
        EXPECT_EQ(layers[0]->m_IntValues[0], layers[1]->m_IntValues[0]) << bits;
        // The layer's integer starts at 0 and becomes 6 only for bits 3 and 7; in the other cases
        // it must be untouched.
        EXPECT_EQ(written && allowed ? 6 : 0, layers[1]->m_IntValues[0]) << bits;
    }
}

// Long runs of positions and floats (longer than one vector of flags, with a tail) under
// flag patterns that are uniform, mixed or differ only in the last entry: filling and
// keeping a layer must leave every entry as the one-entry rules above do.
TEST(MarionetValueArrayRuns, FillingAndKeepingFollowTheRulesEntryByEntry)
{
    ChainedAllocator allocator(4096, kMemAnimation);
    // If a vector holds 16 one-byte flags, 19 entries make one full vector and a tail of 3. Two of
    // the patterns below spell out 19 and must change along with this.
    const uint32_t n = 19;
    ValueArrayConstant* layout = CreateValueArrayConstant(kPositionType, 2 * n, allocator);
    for (uint32_t i = 0; i < 2 * n; ++i)
    {
        layout->m_ValueArray[i].m_ID = 1000 + i;
        layout->m_ValueArray[i].m_Type = i < n ? kPositionType : kFloatType;
        // Restarts at the second half: entry 18 is position 18, entry 19 is float 0.
        layout->m_ValueArray[i].m_Index = i % n;
    }
    using Pattern = bool (*)(uint32_t);
    const struct
    {
        const char* name;
        Pattern pattern;
    } patterns[] = {{"all", [](uint32_t) { return true; }},
                    {"none", [](uint32_t) { return false; }},
                    {"every third", [](uint32_t i) { return i % 3 == 0; }},
                    {"all but the last", [](uint32_t i) { return i + 1 < 19; }},
                    {"only the last", [](uint32_t i) { return i + 1 == 19; }}};
    // Sets the flags of positions and floats alike; this layout has no other kinds.
    auto makeMask = [&](Pattern pattern)
    {
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        for (uint32_t i = 0; i < n; ++i)
            mask->m_PositionValues[i] = mask->m_FloatValues[i] = pattern(i);
        return mask;
    };
    // Entry i holds base + i, so a value copied from the wrong place shows up as well as one from
    // the wrong array. These small whole numbers are exact in a float and can be compared with
    // EXPECT_EQ.
    auto makeValues = [&](float base)
    {
        ValueArray* values = CreateValueArray(layout, allocator);
        for (uint32_t i = 0; i < n; ++i)
        {
            values->m_PositionValues[i] = float4(base + float(i), 0, 0, 0);
            values->m_FloatValues[i] = base + float(i);
        }
        return values;
    };
    // Every pattern meets every other and itself, 25 pairs, so a uniform run on one side is also
    // tried against a mixed one on the other.
    for (const auto& first : patterns)
        for (const auto& second : patterns)
        {
            const std::string label = std::string(first.name) + " / " + second.name;
            // Fill: `first` marks what was written, `second` the pass.
            {
                ValueArray* defaults = makeValues(100.0f);
                ValueArray* values = makeValues(0.0f);
                ValueArrayMask* written = makeMask(first.pattern);
                ValueArrayMask* pass = makeMask(second.pattern);
                ValueArrayFillUnwritten(defaults, pass, values, written);
                for (uint32_t i = 0; i < n; ++i)
                {
                    // With "every third" written and "all" in the pass, entry 3 keeps its 3 and
                    // entry 4 becomes 104.
                    const bool fill = !first.pattern(i) && second.pattern(i);
                    const float expected = (fill ? 100.0f : 0.0f) + float(i);
                    EXPECT_EQ(expected, values->m_PositionValues[i].x()) << label << " position " << i;
                    EXPECT_EQ(expected, values->m_FloatValues[i]) << label << " float " << i;
                    EXPECT_EQ(!fill, written->m_PositionValues[i]) << label << " position " << i;
                    EXPECT_EQ(!fill, written->m_FloatValues[i]) << label << " float " << i;
                }
            }
            // Keep: `first` marks what was written, `second` what the layer allows; the
            // layer's memory had every third entry marked already.
            {
                ValueArray* values = makeValues(0.0f);
                ValueArray* layer = makeValues(100.0f);
                ValueArrayMask* mask = makeMask(first.pattern);
                ValueArrayMask* layerMask = makeMask(second.pattern);
                // Index 2 is "every third"; the checks below repeat its rule as i % 3 == 0, so the
                // order of the patterns must hold.
                ValueArrayMask* layerWritten = makeMask(patterns[2].pattern);
                ValueArrayKeepLayer(layerMask, values, mask, layer, layerWritten);
                for (uint32_t i = 0; i < n; ++i)
                {
                    // An entry passes only if both agree. For "all but the last" with "only the
                    // last" none does, so the layer keeps 100 + i throughout and the mask ends up
                    // clear.
                    const bool kept = first.pattern(i) && second.pattern(i);
                    const float expected = (kept ? 0.0f : 100.0f) + float(i);
                    EXPECT_EQ(expected, layer->m_PositionValues[i].x()) << label << " position " << i;
                    EXPECT_EQ(expected, layer->m_FloatValues[i]) << label << " float " << i;
                    EXPECT_EQ(kept, mask->m_PositionValues[i]) << label << " position " << i;
                    EXPECT_EQ(kept, mask->m_FloatValues[i]) << label << " float " << i;
                    // Earlier marks survive: in that same pair entry 18 is not kept, yet stays
                    // marked because 18 is divisible by 3.
                    EXPECT_EQ(kept || i % 3 == 0, layerWritten->m_PositionValues[i]) << label << " position " << i;
                    EXPECT_EQ(kept || i % 3 == 0, layerWritten->m_FloatValues[i]) << label << " float " << i;
                }
            }
        }
}
} // namespace

// The value-array and clip kernels against their plain one-entry-at-a-time forms
// (KernelReference.h): random and awkward inputs, compared bit for bit, values and
// flags, including the entries a kernel must leave alone.
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/KernelReference.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace marionet;
using namespace marionet::animation;
using math::float4;

// Floats a kernel must carry through untouched: NaNs with payloads, signed zeros,
// infinities, a denormal, the extremes.
float Awkward(std::mt19937& random)
{
    static const uint32_t kBits[] = {0x7fc00001u, 0xffc12345u, 0x7f800001u, 0x00000000u, 0x80000000u,
                                     0x7f800000u, 0xff800000u, 0x00000003u, 0x7f7fffffu, 0xcf000000u};
    // About two draws in three are ordinary numbers; the rest come from the table, often enough
    // for awkward and plain values to meet within one group of four.
    if (random() % 3 != 0)
        return std::uniform_real_distribution<float>(-1e4f, 1e4f)(random);
    float value;
    // The pattern is copied as bytes because converting the integer to float would give its
    // numeric value instead of the float that has those bits.
    std::memcpy(&value, &kBits[random() % (sizeof(kBits) / sizeof(kBits[0]))], sizeof(value));
    return value;
}

// One layout of the given counts per kind, with its defaults, a read mask and
// two identical destinations: one for the kernel, one for the reference.
struct Rig
{
    // The allocator serves every record below, and the destructor hands them back to it. A Rig
    // owns its records through raw pointers, so it is passed by reference: a copy would destroy
    // the same records again.
    memory::MemLabelAllocator heap{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray *defaults = nullptr, *values = nullptr, *expectedValues = nullptr;
    ValueArrayMask *readMask = nullptr, *mask = nullptr, *expectedMask = nullptr;
    ValueArrayMask *written = nullptr, *expectedWritten = nullptr;

    Rig(uint32_t positions, uint32_t quaternions, uint32_t scales, uint32_t floats, uint32_t ints)
    {
        const uint32_t counts[] = {positions, quaternions, scales, floats, ints};
        const ValueType types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kInt32Type};
        const uint32_t total = positions + quaternions + scales + floats + ints;
        // The type given here is only a starting value, since the loop below overwrites all the
        // entries with their real kinds.
        layout = CreateValueArrayConstant(kFloatType, total, heap);
        // k numbers the entries across the whole layout while i starts again for each kind. With 2
        // positions and 3 quaternions, the first quaternion is entry 2 of the layout but index 0
        // among quaternions.
        uint32_t k = 0;
        for (int kind = 0; kind < 5; ++kind)
            for (uint32_t i = 0; i < counts[kind]; ++i, ++k)
                layout->m_ValueArray[k] = ValueConstant{k, uint32_t(types[kind]), i};
        // Arrays and masks take their shape from the layout, so they can be created only once the
        // loop has given each entry its kind.
        defaults = CreateValueArray(layout, heap);
        values = CreateValueArray(layout, heap);
        expectedValues = CreateValueArray(layout, heap);
        readMask = CreateValueArrayMask(layout, heap);
        mask = CreateValueArrayMask(layout, heap);
        expectedMask = CreateValueArrayMask(layout, heap);
        written = CreateValueArrayMask(layout, heap);
        expectedWritten = CreateValueArrayMask(layout, heap);
    }
    ~Rig()
    {
        // Masks and arrays go first and the layout they were created from goes last.
        for (ValueArrayMask* m : {readMask, mask, expectedMask, written, expectedWritten})
            DestroyValueArrayMask(m, heap);
        for (ValueArray* v : {defaults, values, expectedValues})
            DestroyValueArray(v, heap);
        DestroyValueArrayConstant(layout, heap);
    }

    // All four lanes are filled, even for positions and scales. The reference writes 0 to the
    // fourth lane of a bound vector and leaves a skipped one alone, so a kernel that mishandles
    // that lane shows up in the comparison.
    static void FillValues(ValueArray& v, std::mt19937& random)
    {
        for (uint32_t i = 0; i < v.m_PositionCount; ++i)
            v.m_PositionValues[i] = float4(Awkward(random), Awkward(random), Awkward(random), Awkward(random));
        for (uint32_t i = 0; i < v.m_QuaternionCount; ++i)
            v.m_QuaternionValues[i] = float4(Awkward(random), Awkward(random), Awkward(random), Awkward(random));
        for (uint32_t i = 0; i < v.m_ScaleCount; ++i)
            v.m_ScaleValues[i] = float4(Awkward(random), Awkward(random), Awkward(random), Awkward(random));
        for (uint32_t i = 0; i < v.m_FloatCount; ++i)
            v.m_FloatValues[i] = Awkward(random);
        for (uint32_t i = 0; i < v.m_IntCount; ++i)
            v.m_IntValues[i] = int32_t(random());
    }

    // fill: 0 all clear, 1 all set, 2 random.
    static void FillMask(ValueArrayMask& m, int fill, std::mt19937& random)
    {
        // Random filling sets about three flags in four. Roughly a third of the groups of four are
        // then fully set (0.75 to the fourth power is 0.32) and most of the others are mixed, so
        // both cases come up often.
        const auto flag = [&]() { return fill == 2 ? random() % 4 != 0 : fill == 1; };
        for (uint32_t i = 0; i < m.m_PositionCount; ++i)
            m.m_PositionValues[i] = flag();
        for (uint32_t i = 0; i < m.m_QuaternionCount; ++i)
            m.m_QuaternionValues[i] = flag();
        for (uint32_t i = 0; i < m.m_ScaleCount; ++i)
            m.m_ScaleValues[i] = flag();
        for (uint32_t i = 0; i < m.m_FloatCount; ++i)
            m.m_FloatValues[i] = flag();
        for (uint32_t i = 0; i < m.m_IntCount; ++i)
            m.m_IntValues[i] = flag();
    }

    // Random starting values and flags (mask and written filled as given), the
    // same in both destinations.
    void Scramble(std::mt19937& random, int maskFill = 2, int writtenFill = 2)
    {
        // The defaults need no twin because both sides only read them. The read mask is not
        // touched here: a test that passes it on has to fill it itself.
        FillValues(*defaults, random);
        FillValues(*values, random);
        FillMask(*mask, maskFill, random);
        FillMask(*written, writtenFill, random);
        // The copies come last, once the originals are final. Entries that a kernel must skip are
        // compared too, so both destinations have to start with the same bits, NaN payloads
        // included.
        ValueArrayCopy<false>(values, expectedValues);
        CopyValueMask<false>(mask, expectedMask);
        CopyValueMask<false>(written, expectedWritten);
    }
};

// Comparing bytes lets a NaN match itself and tells 0 from -0, neither of which == does. The test
// for an empty count comes first because memcmp may not be given a null pointer, even for zero
// bytes.
template <class T> bool SameBits(const T* a, const T* b, uint32_t count)
{
    return count == 0 || std::memcmp(a, b, sizeof(T) * count) == 0;
}

// The five kinds of a value array or a mask, compared bit for bit.
template <class Record> void ExpectSameKinds(const Record& expected, const Record& actual, const std::string& where)
{
    // The counts are read from the expected side alone. They hold for the other side as well
    // because both records of a Rig are created from one layout.
    EXPECT_TRUE(SameBits(expected.m_PositionValues.Get(), actual.m_PositionValues.Get(), expected.m_PositionCount))
        << where << ": positions";
    EXPECT_TRUE(
        SameBits(expected.m_QuaternionValues.Get(), actual.m_QuaternionValues.Get(), expected.m_QuaternionCount))
        << where << ": quaternions";
    EXPECT_TRUE(SameBits(expected.m_ScaleValues.Get(), actual.m_ScaleValues.Get(), expected.m_ScaleCount))
        << where << ": scales";
    EXPECT_TRUE(SameBits(expected.m_FloatValues.Get(), actual.m_FloatValues.Get(), expected.m_FloatCount))
        << where << ": floats";
    EXPECT_TRUE(SameBits(expected.m_IntValues.Get(), actual.m_IntValues.Get(), expected.m_IntCount))
        << where << ": integers";
}

void ExpectSameValues(const ValueArray& expected, const ValueArray& actual, const std::string& where)
{
    ExpectSameKinds(expected, actual, where + " (values)");
}

void ExpectSameMask(const ValueArrayMask& expected, const ValueArrayMask& actual, const std::string& where)
{
    ExpectSameKinds(expected, actual, where + " (flags)");
}

// How a clip's index arrays bind a kind.
enum class Binding
{
    Absent,  // no array: the clip binds none of the kind
    Unbound, // an array of -1
    Bound,   // every value bound
    Mixed    // some -1, some bound
};

// The bindings hold raw pointers into the vectors beside them. The struct must therefore outlive
// the kernel calls, its vectors must not be resized once MakeBindings has run, and a copy would
// still point into the original.
struct BindingArrays
{
    std::vector<int16_t> position, quaternion, euler, order, scale, floats, ints, remapped;
    ClipBindings bindings;
};

// Indices into `curves` samples; `width` curves per value. Quaternions go by
// curve or Euler angles at random, the rest by the given pattern.
std::vector<int16_t> Indices(uint32_t count, Binding binding, int width, int curves, std::mt19937& random)
{
    std::vector<int16_t> indices(count, -1);
    // An index names the first of `width` neighbouring curves, so it must leave room for the rest:
    // with 48 curves and width 4 it runs from 0 to 44, and the last value reads curves 44 to 47.
    // Mixed binds about two entries in three.
    for (uint32_t i = 0; i < count; ++i)
        if (binding == Binding::Bound || (binding == Binding::Mixed && random() % 3 != 0))
            indices[i] = int16_t(random() % uint32_t(curves - width + 1));
    return indices;
}

int16_t* DataOrNull(std::vector<int16_t>& array, Binding binding)
{
    // Null and an array full of -1 should lead to the same result by different paths, which is why
    // Absent and Unbound are separate cases.
    return binding == Binding::Absent ? nullptr : array.data();
}

void MakeBindings(const Rig& rig, Binding binding, int curves, const std::vector<int32_t>& table, std::mt19937& random,
                  BindingArrays& out)
{
    out.position = Indices(rig.values->m_PositionCount, binding, 3, curves, random);
    out.quaternion = Indices(rig.values->m_QuaternionCount, binding, 4, curves, random);
    out.euler = Indices(rig.values->m_QuaternionCount, binding, 3, curves, random);
    // Dropping about half of the quaternion indices sends those entries to their Euler index. The
    // Euler indices stay in place beside the remaining quaternion ones, so the rule that
    // quaternion curves win is tried as well. In the Mixed pattern some entries end up with
    // neither and take the default.
    for (size_t i = 0; i < out.quaternion.size(); ++i)
        if (random() % 2 == 0)
            out.quaternion[i] = -1; // by Euler angles where those bind
    out.order.resize(rig.values->m_QuaternionCount);
    for (int16_t& order : out.order)
        order = int16_t(random() % 6);
    out.scale = Indices(rig.values->m_ScaleCount, binding, 3, curves, random);
    out.floats = Indices(rig.values->m_FloatCount, binding, 1, curves, random);
    out.ints = Indices(rig.values->m_IntCount, binding, 1, curves, random);
    out.remapped.resize(rig.values->m_IntCount);
    // A flag of 0 or 1 per integer sends some through the remap table and truncates the others
    // directly, within one array.
    for (int16_t& remapped : out.remapped)
        remapped = int16_t(random() % 2);
    // The pointers are taken only now that all the vectors have their final size, since a resize
    // could move their storage.
    ClipBindings& b = out.bindings;
    b.m_PositionIndex = DataOrNull(out.position, binding);
    b.m_QuaternionIndex = DataOrNull(out.quaternion, binding);
    b.m_EulerIndex = DataOrNull(out.euler, binding);
    b.m_RotationOrder = DataOrNull(out.order, binding);
    b.m_ScaleIndex = DataOrNull(out.scale, binding);
    b.m_FloatIndex = DataOrNull(out.floats, binding);
    b.m_IntIndex = DataOrNull(out.ints, binding);
    b.m_IntIsRemapped = DataOrNull(out.remapped, binding);
    b.m_IntRemapTable = table.data();
    // The size is in bytes, as the range check on remapped integers expects: 16 entries make 64.
    b.m_IntRemapTableSize = uint32_t(table.size() * sizeof(int32_t));
}

// Counts around the four-entry runs: empty, short, exact, with tails.
const uint32_t kCounts[] = {0, 1, 3, 4, 5, 7, 8, 9, 20, 37};

// The nested loops build 640 rigs: 10 counts, 4 bindings, 4 read settings, and both values of two
// switches.
TEST(KernelEquivalence, ValuesFromClipMatchesTheOneEntryForm)
{
    std::mt19937 random(58);
    const int curves = 48;
    std::vector<int32_t> table(16);
    for (int32_t& entry : table)
        entry = int32_t(random());
    for (uint32_t count : kCounts)
        for (Binding binding : {Binding::Absent, Binding::Unbound, Binding::Bound, Binding::Mixed})
            for (int read = -1; read <= 2; ++read) // -1: no read mask; else a FillMask fill
                for (bool defaultMask : {false, true})
                    for (bool floatOnly : {false, true})
                    {
                        const std::string where = "count " + std::to_string(count) + ", binding " +
                                                  std::to_string(int(binding)) + ", read " + std::to_string(read) +
                                                  (defaultMask ? ", default mask" : "") +
                                                  (floatOnly ? ", floats only" : "");
                        // The kinds get different counts so that using one kind's count for
                        // another is noticed. A count of 4 gives 4 positions, 3 quaternions, 4
                        // scales, 5 floats and 2 integers; a count of 0 still leaves one
                        // quaternion, one float and one integer.
                        Rig rig(count, count / 2 + 1, count, count + 1, count / 3 + 1);
                        rig.Scramble(random);
                        if (read >= 0)
                            Rig::FillMask(*rig.readMask, read, random);
                        const ValueArrayMask* readMask = read >= 0 ? rig.readMask : nullptr;
                        BindingArrays arrays;
                        MakeBindings(rig, binding, curves, table, random, arrays);
                        // Guard samples on both sides: a misread index shows as a wrong value.
                        std::vector<float> samples(static_cast<size_t>(curves + 16), 0.0f);
                        // Every fifth sample is small enough to be a useful remap index. With a
                        // stride of 4, a sample of 5.7 truncates to 5 and reads byte 20, the
                        // table's entry 5, while 16 or more lands past its 64 bytes and must give
                        // 0.
                        for (size_t k = 0; k < samples.size(); ++k)
                            samples[k] = k % 5 == 0 ? std::uniform_real_distribution<float>(-3.0f, 20.0f)(random)
                                                    : Awkward(random);
                        // Curve 0 is sample 8: of the 64 samples, 8 to 55 are the 48 curves, with
                        // eight guards on each side.
                        ClipOutput output{samples.data() + 8};
                        if (floatOnly)
                        {
                            // The switch is a template argument and has to be a constant, hence
                            // one branch for each value. The 4 is the stride in bytes between
                            // remap table entries.
                            ValuesFromClip<true>(*rig.defaults, output, arrays.bindings, 4, *rig.values, *rig.mask,
                                                 defaultMask, readMask);
                            kernel_reference::ValuesFromClip<true>(*rig.defaults, output, arrays.bindings, 4,
                                                                   *rig.expectedValues, *rig.expectedMask, defaultMask,
                                                                   readMask);
                        }
                        else
                        {
                            ValuesFromClip<false>(*rig.defaults, output, arrays.bindings, 4, *rig.values, *rig.mask,
                                                  defaultMask, readMask);
                            kernel_reference::ValuesFromClip<false>(*rig.defaults, output, arrays.bindings, 4,
                                                                    *rig.expectedValues, *rig.expectedMask, defaultMask,
                                                                    readMask);
                        }
                        // All five kinds are compared even in the floats-only case, where the
                        // other four must keep their starting values and flags.
                        ExpectSameValues(*rig.expectedValues, *rig.values, where);
                        ExpectSameMask(*rig.expectedMask, *rig.mask, where);
                        // Stopping at the first combination that fails keeps the report to one
                        // case, named by `where`, instead of repeating it for hundreds of others.
                        if (::testing::Test::HasFailure())
                            return;
                    }
}

// Flag fills: 0 all clear, 1 all set, 2 random.
const int kFills[] = {0, 1, 2};

TEST(KernelEquivalence, KeepLayerMatchesTheOneEntryForm)
{
    std::mt19937 random(5801);
    for (uint32_t count : kCounts)
        for (int layerFill : kFills)
            for (int maskFill : kFills)
                for (int writtenFill : kFills)
                    for (bool inPlace : {false, true}) // the layer's memory is the values themselves
                    {
                        const std::string where = "count " + std::to_string(count) + ", fills " +
                                                  std::to_string(layerFill) + std::to_string(maskFill) +
                                                  std::to_string(writtenFill) + (inPlace ? ", in place" : "");
                        Rig rig(count, count + 1, count / 2, count + 3, count);
                        rig.Scramble(random, maskFill, writtenFill);
                        // The read mask stands in for the layer's mask here, and the defaults
                        // serve as the incoming values when the call is not in place.
                        Rig::FillMask(*rig.readMask, layerFill, random);
                        const ValueArray* source = inPlace ? rig.values : rig.defaults;
                        // In place, each side must read from its own destination. If the reference
                        // took rig.values as its source, it would no longer run with source and
                        // destination in the same memory.
                        const ValueArray* expectedSource = inPlace ? rig.expectedValues : rig.defaults;
                        ValueArrayKeepLayer(rig.readMask, source, rig.mask, rig.values, rig.written);
                        kernel_reference::ValueArrayKeepLayer(rig.readMask, expectedSource, rig.expectedMask,
                                                              rig.expectedValues, rig.expectedWritten);
                        ExpectSameValues(*rig.expectedValues, *rig.values, where);
                        // Both sets of flags are outputs: an entry with its mask set but the
                        // layer's clear must lose its mask flag, keep its value and leave its
                        // written flag unchanged.
                        ExpectSameMask(*rig.expectedMask, *rig.mask, where + ", mask");
                        ExpectSameMask(*rig.expectedWritten, *rig.written, where + ", layer written");
                        if (::testing::Test::HasFailure())
                            return;
                    }
}

TEST(KernelEquivalence, FillUnwrittenMatchesTheOneEntryForm)
{
    std::mt19937 random(5802);
    for (uint32_t count : kCounts)
        for (int passFill : kFills)
            for (int writtenFill : kFills)
            {
                const std::string where = "count " + std::to_string(count) + ", fills " + std::to_string(passFill) +
                                          std::to_string(writtenFill);
                Rig rig(count + 2, count, count, count / 2 + 5, count + 1);
                // The mask filled at random here takes no part in this test; the read mask, filled
                // next, stands for the pass.
                rig.Scramble(random, 2, writtenFill);
                Rig::FillMask(*rig.readMask, passFill, random);
                ValueArrayFillUnwritten(rig.defaults, rig.readMask, rig.values, rig.written);
                kernel_reference::ValueArrayFillUnwritten(rig.defaults, rig.readMask, rig.expectedValues,
                                                          rig.expectedWritten);
                ExpectSameValues(*rig.expectedValues, *rig.values, where);
                // The flags have to be compared along with the values, because afterwards a clear
                // flag marks exactly the entries that have just taken their default.
                ExpectSameMask(*rig.expectedWritten, *rig.written, where + ", written");
                if (::testing::Test::HasFailure())
                    return;
            }
}

bool SameFloatBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Streams of `curves` curves keyed at random over a few frames (some at one
// time, one at -infinity), with awkward coefficients; closed or cut short.
std::vector<uint32_t> RandomStream(uint32_t curves, bool closed, std::mt19937& random)
{
    clip_test_support::StreamBuilder stream;
    std::vector<float> times = {-__builtin_inff(), 0.0f, 0.0f, 0.25f, 0.5f, 0.5f, 1.0f, 2.0f};
    for (size_t f = 0; f < times.size(); ++f)
    {
        std::vector<clip_test_support::Key> keys;
        // Frame 1, the first at time 0, keys every curve, so each has a segment from there on. In
        // the other frames a curve is keyed about one time in three, which makes segments of
        // different curves start at different times.
        for (uint32_t c = 0; c < curves; ++c)
            if (f == 1 || random() % 3 == 0)
                keys.push_back({c, Awkward(random), Awkward(random), Awkward(random), Awkward(random)});
        // With few curves the draw often selects none, so one key on a random curve keeps the
        // frame from being empty.
        if (keys.empty())
            keys.push_back({uint32_t(random() % curves), 1.0f, 2.0f, 3.0f, 4.0f});
        stream.Frame(times[f], keys);
    }
    if (closed)
        stream.Close();
    return stream.Words();
}

// Forward steps inside and across segments, frame times exactly, repeats,
// jumps back, signed zeros, infinities and NaN.
const float kSampleTimes[] = {-1.0f, 0.0f, -0.0f, 0.0f, 0.1f, 0.2f, 0.25f, 0.25f, 0.3f, 0.1f,  0.6f, 0.5f,
                              0.75f, 1.0f, 1.5f,  3.0f, 3.0f, 0.0f, 2.0f,  0.4f,  5.0f, -2.0f, 0.9f, 1.1f};

TEST(KernelEquivalence, StreamedSamplingMatchesTheSeekAndOneCurveForm)
{
    std::mt19937 random(5804);
    memory::MemLabelAllocator heap{kMemAnimation};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = __builtin_inff();
    for (uint32_t curves : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 16u, 17u, 60u})
        for (bool closed : {true, false})
            for (bool wide : {true, false}) // eight lanes where the processor has them, and four
            {
                SetWideStreamedSampling(wide);
                std::vector<uint32_t> words = RandomStream(curves, closed, random);
                StreamedClip clip;
                clip.dataSize = uint32_t(words.size());
                // The clip reads the words in place, so the vector must stay alive and unchanged
                // while the clip is in use. The size above counts 32-bit words, not bytes.
                clip.data.Reset(words.data());
                clip.curveCount = curves;
                // Sampling depends on where the previous call left off, so each side has a memory
                // of its own and both go through the same sequence of times.
                StreamedClipMemory memory, expectedMemory;
                CreateStreamedClipMemory(clip, memory, heap);
                CreateStreamedClipMemory(clip, expectedMemory, heap);
                // A guard past the curves: the kernel writes no further.
                std::vector<float> out(curves + 4, 7.0f), expected(curves + 4, 7.0f);
                std::vector<float> times(std::begin(kSampleTimes), std::end(kSampleTimes));
                // Finite times follow the NaN and the infinities, so the test also sees whether
                // sampling recovers: 0.3 comes after a NaN, 0.2 after two infinities.
                times.insert(times.end(), {nan, 0.3f, inf, inf, 0.2f, -inf, nan, nan, 0.6f});
                for (size_t step = 0; step < times.size(); ++step)
                {
                    const std::string where = std::to_string(curves) + " curves" + (closed ? "" : " unclosed") +
                                              (wide ? "" : " four lanes") + ", step " + std::to_string(step) + " at " +
                                              std::to_string(times[step]);
                    SampleClip(clip, memory, times[step], out.data());
                    kernel_reference::SampleClip(clip, expectedMemory, times[step], expected.data());
                    // Samples are arithmetic: of two NaN operands the hardware keeps one by operand
                    // order, which the compiler may choose, so any NaN matches any NaN; every
                    // other value (signed zeros too) bit for bit.
                    for (size_t c = 0; c < out.size(); ++c)
                        EXPECT_TRUE(SameFloatBits(expected[c], out[c]) ||
                                    (std::isnan(expected[c]) && std::isnan(out[c])))
                            << where << ": curve " << c << " " << expected[c] << " vs " << out[c];
                    // The state is compared after each step too, since a wrong read position or
                    // segment can still give correct samples now and spoil a later step.
                    EXPECT_TRUE(SameFloatBits(expectedMemory.m_LastTime, memory.m_LastTime)) << where << ": time";
                    EXPECT_EQ(expectedMemory.m_ReadPosition, memory.m_ReadPosition) << where;
                    // Each curve takes five floats in the cache, a start time and four
                    // coefficients, so 3 curves compare 15.
                    EXPECT_TRUE(SameBits(expectedMemory.m_SegmentCache, memory.m_SegmentCache, curves * 5))
                        << where << ": segments";
                    // Leaving only the step loop, and not the test, lets the memories be destroyed
                    // and the sampling switch be restored below.
                    if (::testing::Test::HasFailure())
                        break;
                }
                DestroyStreamedClipMemory(memory, heap);
                DestroyStreamedClipMemory(expectedMemory, heap);
                // The switch belongs to no clip or memory and so outlasts this test; it has to be
                // set back before the return that may follow.
                SetWideStreamedSampling(true);
                if (::testing::Test::HasFailure())
                    return;
            }
}
} // namespace

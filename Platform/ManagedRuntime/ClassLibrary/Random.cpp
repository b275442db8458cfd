/*
 * Produces repeatable pseudo-random integers, doubles and bytes from a table of 55 words that is
 * seeded once and then rewritten one word per draw. Construction, native or managed, ends in
 * ConstructWithSeed, which must run before any draw because InternalSample reads the table
 * unconditionally. Every public draw goes through InternalSample, so mixing kinds of draw moves
 * the one shared sequence along. The registration at the end exposes the same methods to managed
 * code.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"

#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <ctime>

namespace corvid
{
namespace
{
constexpr int32_t kBig = INT32_MAX;
constexpr int32_t kSeed = 161803398;

// Unchecked 32-bit arithmetic, as the managed generator computes.
int32_t Minus(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// Milliseconds of the monotonic clock cut to 32 bits, so the seed may wrap or be negative; two
// generators made within one millisecond get the same sequence.
int32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int32_t(uint32_t(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000));
}
} // namespace

Random* Random::New()
{
    return New(TickCount());
}

Random* Random::New(int32_t seed)
{
    Object* object = corvid_object_new(const_cast<Class*>(ClassOf<Random>::Get()));
    if (!object)
        RaiseException("System", "OutOfMemoryException", "no memory for System.Random");
    Random* random = static_cast<Random*>(object);
    random->ConstructWithSeed(seed);
    return random;
}

void Random::Construct()
{
    ConstructWithSeed(TickCount());
}

void Random::ConstructWithSeed(int32_t seed)
{
    m_SeedArray = NewArray<int32_t>(56);
    if (!m_SeedArray)
        RaiseException("System", "OutOfMemoryException", "no memory for System.Random");
    int32_t* words = m_SeedArray->Data();
    // INT32_MIN has no positive counterpart in 32 bits, so it shares the sequence of INT32_MAX;
    // other seeds count by magnitude.
    const int32_t subtraction = seed == INT32_MIN ? INT32_MAX : (seed < 0 ? -seed : seed);
    int32_t mj = Minus(kSeed, subtraction);
    words[55] = mj;
    int32_t mk = 1;
    for (int32_t i = 1; i < 55; ++i)
    {
        // 21 and 55 share no factor, so i = 1 to 54 reaches each of the words 1 to 54 once: 21,
        // 42, 8, 29 and so on.
        const int32_t ii = (21 * i) % 55;
        words[ii] = mk;
        mk = Minus(mj, mk);
        if (mk < 0)
            mk = Minus(mk, -kBig);
        mj = words[ii];
    }
    for (int32_t k = 1; k < 5; ++k)
    {
        for (int32_t i = 1; i < 56; ++i)
        {
            // The partner index stays within 1 to 55: i = 24 takes word 55, i = 25 wraps to word
            // 1.
            words[i] = Minus(words[i], words[1 + (i + 30) % 55]);
            if (words[i] < 0)
                words[i] = Minus(words[i], -kBig);
        }
    }
    m_Next = 0;
    m_NextP = 21;
}

int32_t Random::InternalSample()
{
    int32_t* words = m_SeedArray->Data();
    if (++m_Next >= 56)
        m_Next = 1;
    if (++m_NextP >= 56)
        m_NextP = 1;
    int32_t value = Minus(words[m_Next], words[m_NextP]);
    // Keeps the result below INT32_MAX, without which Sample could return 1.0 and a bounded draw
    // its excluded maximum.
    if (value == kBig)
        --value;
    if (value < 0)
        value = Minus(value, -kBig);
    words[m_Next] = value;
    return value;
}

double Random::Sample()
{
    return InternalSample() * (1.0 / kBig);
}

double Random::SampleForLargeRange()
{
    int32_t result = InternalSample();
    // A second draw gives the sign, so one large-range value advances the sequence by two.
    if (InternalSample() % 2 == 0)
        result = -result;
    double d = result;
    // Shifts the signed value to 0 to 4294967292; dividing by 4294967293 keeps the result below 1.
    d += INT32_MAX - 1;
    d /= 2.0 * uint32_t(INT32_MAX) - 1;
    return d;
}

int32_t Random::Next()
{
    return InternalSample();
}

int32_t Random::NextBelow(int32_t maxValue)
{
    if (maxValue < 0)
        RaiseException("System", "ArgumentOutOfRangeException", "'maxValue' must be greater than zero.");
    return int32_t(Sample() * maxValue);
}

int32_t Random::NextBetween(int32_t minValue, int32_t maxValue)
{
    if (minValue > maxValue)
        RaiseException("System", "ArgumentOutOfRangeException", "'minValue' cannot be greater than maxValue.");
    // Computed in 64 bits, as INT32_MIN to INT32_MAX spans 4294967295.
    const int64_t range = int64_t(maxValue) - minValue;
    if (range <= INT32_MAX)
        return int32_t(Sample() * double(range)) + minValue;
    return int32_t(int64_t(SampleForLargeRange() * double(range)) + minValue);
}

double Random::NextDouble()
{
    return Sample();
}

void Random::NextBytes(ArrayOf<uint8_t>* buffer)
{
    if (!buffer)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: buffer");
    for (uintptr_t i = 0; i < buffer->Length(); ++i)
        buffer->Data()[i] = uint8_t(InternalSample() % 256);
}

namespace random_detail
{
bool RegisterRandomClass(Image* corlib)
{
    return CORVID_CLASS(corlib, Random, "System", "Random")
               .Field("SeedArray", &Random::m_SeedArray, kFieldPrivate)
               .Field("inext", &Random::m_Next, kFieldPrivate)
               .Field("inextp", &Random::m_NextP, kFieldPrivate)
               .Constructor<&Random::Construct>()
               .Method<&Random::ConstructWithSeed>(".ctor", kMethodConstructor)
               .Method<&Random::Next>("Next")
               .Method<&Random::NextBelow>("Next")
               .Method<&Random::NextBetween>("Next")
               .Method<&Random::NextDouble>("NextDouble")
               .Method<&Random::NextBytes>("NextBytes")
               .Register() != nullptr;
}
} // namespace random_detail
} // namespace corvid

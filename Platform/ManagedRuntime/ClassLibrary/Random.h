#pragma once
// The class library's pseudo-random generator (System.Random): the subtractive
// generator of 55 words, so that a seed gives the same sequence on every host.
//
//   corvid::Random* random = corvid::Random::New(1234);
//   int32_t roll = random->Next(1, 7);        // in [1, 7)
//   double u = random->NextDouble();          // in [0, 1)
//   corvid::Random* clock = corvid::Random::New();   // seeded from the millisecond clock
//
// Next(max) with max < 0 and Next(min, max) with min > max raise
// ArgumentOutOfRangeException. One object belongs to one thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace corvid
{
class Random : public Object
{
public:
    ArrayOf<int32_t>* m_SeedArray = nullptr; // 56 words; word 0 unused
    int32_t m_Next = 0;
    int32_t m_NextP = 0;

    static Random* New();
    static Random* New(int32_t seed);

    void Construct();
    void ConstructWithSeed(int32_t seed);
    int32_t Next();
    int32_t NextBelow(int32_t maxValue);
    int32_t NextBetween(int32_t minValue, int32_t maxValue);
    double NextDouble();
    void NextBytes(ArrayOf<uint8_t>* buffer);

private:
    int32_t InternalSample();
    double Sample();
    double SampleForLargeRange();
};

namespace random_detail
{
bool RegisterRandomClass(Image* corlib);
} // namespace random_detail
} // namespace corvid

/*
 * Works out how many particles are due for a time step or for a distance moved, and keeps the
 * module's defaults, range repair and serialization. EmitOverTime takes the continuous rate and
 * adds the bursts, which AccumulateBursts selects by time and AccumulateBurst sizes. Both Emit
 * functions carry the unspent fraction in the same toEmitAccumulator and write m_ParticleSpacing,
 * so the last one that computes an amount decides the spacing. Random values come from the
 * caller's state, so the order of calls and draws affects the result.
 */
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The default burst emits 30 particles once at time 0. With a cycleCount of 1 AccumulateBursts
// never looks at repeatInterval, so its value matters only after the cycles are changed.
void ParticleSystemEmissionBurst::Reset()
{
    time = 0.0f;
    countCurve.GetWritable().Reset(kMinMaxStateScalar, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
}

template <class TransferFunction> void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    time.Transfer(transfer, "time");
    countCurve.Transfer(transfer, "countCurve");
    cycleCount.Transfer(transfer, "cycleCount");
    repeatInterval.Transfer(transfer, "repeatInterval");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 data holds two integer counts in place of the curve. Equal counts such as 30
        // and 30 become the constant 30; 10 and 20 become a two-scalar curve with 10 in minScalar
        // and 20 in scalar.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            uint32_t minCount = 0, maxCount = 0;
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
            MinMaxCurve& curve = countCurve.GetWritable();
            if (minCount == maxCount)
                curve.Reset(kMinMaxStateScalar, float(minCount));
            else
            {
                curve.Reset(kMinMaxStateTwoScalars, float(maxCount));
                curve.minScalar = float(minCount);
            }
            countCurve.Clamp();
        }
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemEmissionBurst)

ParticleSystemEmissionData::ParticleSystemEmissionData(MemLabelId label)
    : rateOverTime(label),
      rateOverDistance(label), bursts{ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
                                      ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
                                      ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
                                      ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label)}
{
}

EmissionModule::EmissionModule(MemLabelId label) : data(label)
{
    Reset();
}

void EmissionModule::Reset()
{
    enabled = true;
    data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 10.0f);
    data.rateOverDistance.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    data.burstCount = 0;
    // All eight slots are reset, including those past burstCount, so raising the count later
    // exposes default bursts.
    for (ParticleSystemEmissionBurst& burst : data.bursts)
        burst.Reset();
}

// Needs a duration of at least 0, because std::clamp requires ordered bounds. The lower limit on
// repeatInterval keeps the divisions in AccumulateBursts away from zero.
void EmissionModule::CheckConsistency(float duration)
{
    for (ParticleSystemEmissionBurst& burst : data.bursts)
    {
        burst.time = std::clamp(burst.time.Get(), 0.0f, duration);
        burst.repeatInterval = std::max(burst.repeatInterval.Get(), 0.01f);
    }
}

namespace emission_module_detail
{
float Sanitize(float t)
{
    // The NaN test has to come first: std::max(t, 0.0f) returns its first argument when the
    // comparison fails, so a NaN would pass through.
    return std::isnan(t) ? 0.0f : std::max(t, 0.0f);
}

// Whole particles of a non-negative count; a count too large (or not a number)
// for the integer would make the conversion undefined, so it saturates.
uint64_t WholeCount(float x)
{
    // Written as a negated comparison so that NaN also ends here and gives 0.
    if (!(x >= 0.0f))
        return 0;
    return x >= 1.8e19f ? UINT64_MAX : uint64_t(x);
}

// Sums the bursts due in one step. A burst adds at most one firing per call, and only the first
// burstCount slots are looked at.
uint32_t AccumulateBursts(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, float duration,
                          float from, float to, bool repeats)
{
    uint32_t sum = 0;
    for (int i = 0; i < data.burstCount.Get(); ++i)
    {
        const ParticleSystemEmissionBurst& burst = data.bursts[i];
        const float time = burst.time, interval = burst.repeatInterval;
        const int cycles = burst.cycleCount;
        // The first firing uses a half-open range, so a burst at exactly the step boundary belongs
        // to the next step and is not counted twice.
        bool fires = from <= time && time < to;
        if (!fires && repeats && cycles != 1 && time < from)
        {
            // k is the number of intervals passed at the start of the step; a repeat is due when
            // the whole part grows by its end. With time 1, interval 0.5 and a step from 1.9 to
            // 2.1, k is 1.8 and the end gives 2.2, so it fires. A cycle count of 0 repeats without
            // end, while 3 cycles stop once k reaches 2.
            const float k = (from - time) / interval;
            if (!(cycles != 0 && k >= float(cycles - 1)))
                fires = std::trunc((to - time) / interval) > std::trunc(k);
        }
        if (fires)
            sum += EmissionModule::AccumulateBurst(state, burst.countCurve, to / duration); // wraps as 32-bit
    }
    return sum;
}
} // namespace emission_module_detail

using namespace emission_module_detail;

// Sizes one burst. A constant draws nothing from the generator, while the other modes draw one
// value each, so changing a burst's mode shifts the later random values.
uint32_t EmissionModule::AccumulateBurst(ParticleSystemEmissionState& state, const MinMaxCurve& count, float x)
{
    switch (count.GetMode())
    {
    case kMinMaxStateScalar:
        return uint32_t(std::min<uint64_t>(WholeCount(count.scalar), UINT32_MAX));
    case kMinMaxStateTwoScalars:
    {
        // The bounds are ordered here, so minScalar may exceed scalar. The 64-bit type is needed
        // because hi - lo + 1 can reach 2^32. With bounds 10 and 20, a draw of 25 gives 25 % 11 =
        // 3 and so 13 particles.
        const int64_t lo = int64_t(std::min<uint64_t>(WholeCount(std::min(count.minScalar, count.scalar)), UINT32_MAX));
        const int64_t hi = int64_t(std::min<uint64_t>(WholeCount(std::max(count.minScalar, count.scalar)), UINT32_MAX));
        const uint32_t draw = state.random.Next();
        return uint32_t(lo + int64_t(draw % uint64_t(hi - lo + 1)));
    }
    default:
        return uint32_t(std::min<uint64_t>(WholeCount(count.Evaluate(x, state.random.NextFloat())), UINT32_MAX));
    }
}

uint64_t EmissionModule::EmitOverTime(ParticleSystemEmissionState& state, uint64_t& continuous,
                                      const ParticleSystemEmissionData& data, float from, float to, float duration)
{
    // Drawn before the rate is tested, so the sequence advances by this one value even at a zero
    // rate.
    const float u = state.random.NextFloat();
    const float a = Sanitize(from), b = Sanitize(to);
    const MinMaxCurve& rate = data.rateOverTime;
    float l = 0.0f;
    if (rate.scalar > 0.0f)
    {
        // An end before the start means the system looped. The rate is sampled at the end of each
        // piece: with duration 5, a step from 4.9 to 0.1 and a rate of 10, both pieces give 0.1 *
        // 10, about 2 particles together.
        if (b >= a)
            l = (b - a) * std::max(0.0f, rate.Evaluate(b / duration, u));
        else
            l = b * std::max(0.0f, rate.Evaluate(b / duration, u)) +
                (duration - a) * std::max(0.0f, rate.Evaluate(1.0f, u));
    }
    uint64_t bursts;
    if (b >= a)
        bursts = AccumulateBursts(state, data, duration, a, b, true);
    else
    {
        // After a loop the new cycle's start is counted before the old cycle's tail, which fixes
        // the order of random draws. The small extension past duration lets a burst at exactly
        // duration fire, since the range excludes its end.
        bursts = AccumulateBursts(state, data, duration, 0.0f, b, true);
        bursts += AccumulateBursts(state, data, duration, a, duration + 0.0001f, false);
    }
    const float x = l + state.toEmitAccumulator;
    const uint64_t c = WholeCount(x);
    // Keeps the fraction for the next call: 0.7 due plus 0.6 carried makes 1.3, so one particle is
    // emitted and about 0.3 stays. The upper limit is the largest float below 1, and a non-finite
    // sum is dropped so that it cannot spoil later steps.
    state.toEmitAccumulator = std::isfinite(x) ? std::clamp(x - float(c), 0.0f, 0.99999994f) : 0.0f;
    // The spacing is the share of the step between two continuous particles, 0.25 for an amount of
    // 4. Tiny amounts use 1, which avoids dividing by zero.
    state.m_ParticleSpacing = l < 0.0001f ? 1.0f : 1.0f / l;
    continuous = c;
    return c + bursts;
}

uint64_t EmissionModule::EmitOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                          const Vector3f& velocity, float t, float dt, float duration)
{
    const MinMaxCurve& rate = data.rateOverDistance;
    // Leaves before the random draw, so an unused distance rate changes neither the generator nor
    // the carried fraction.
    if (rate.scalar == 0.0f)
        return 0;
    const float u = state.random.NextFloat();
    // Time step times speed is the distance moved: 0.1 s at speed 5 with a rate of 4 gives 2
    // particles.
    const float amount = std::max(0.0f, rate.Evaluate(t / duration, u)) * dt * Magnitude(velocity);
    const float x = amount + state.toEmitAccumulator;
    const uint64_t c = WholeCount(x);
    state.toEmitAccumulator = std::isfinite(x) ? std::clamp(x - float(c), 0.0f, 0.99999994f) : 0.0f;
    state.m_ParticleSpacing = amount < 0.0001f ? 1.0f : 1.0f / amount;
    return c;
}

template <class TransferFunction> void EmissionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(4);
    data.rateOverTime.Transfer(transfer, "rateOverTime");
    data.rateOverDistance.Transfer(transfer, "rateOverDistance");
    data.burstCount.Transfer(transfer, "m_BurstCount");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        // The bursts travel as an array over the eight slots.
        int32_t size = transfer.IsReading() ? 0 : data.burstCount.Get();
        dynamic_array<ParticleSystemEmissionBurst> bursts(kMemTempAlloc);
        if (!transfer.IsReading())
            for (int i = 0; i < size; ++i)
                bursts.push_back(data.bursts[i]);
        transfer.Transfer(bursts, "m_Bursts");
        // Entries past the eighth are dropped, and slots the array does not reach keep their
        // earlier values. The active count comes from m_BurstCount, not from the array's size.
        if (transfer.IsReading())
            for (size_t i = 0; i < bursts.size() && i < size_t(ParticleSystemEmissionData::kMaxNumBursts); ++i)
                data.bursts[i] = bursts[i];
        transfer.Align();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(EmissionModule)

/*
 * Stores the list of sub-emitters, turns it into the sorted arrays the core works with, and finds
 * which particles emit into birth sub-emitters in a step. GetSubEmitterPtrs does its resolving,
 * filtering and sorting on a copy, so the stored list keeps its order and its dead entries. Update
 * does not read that list: it takes the birth sub-emitters from the update data, works out each
 * particle's time window and hands it to RecordEmit. Particle state passes between steps through
 * the emit accumulators in the particle store.
 */
#include "Runtime/ParticleSystem/Modules/SubModule.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemSubEmitters.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include <cfloat>
#include <cmath>
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <type_traits>
#include <vector>

template <class TransferFunction> void SubModule::SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    // The first form had no lifetime inheritance.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            properties &= ~int32_t(kParticleSubInheritLifetime);
}

bool SubModule::SubEmitterData::LessThan(const SubEmitterData& a, const SubEmitterData& b)
{
    // The type comes first so that sorted entries form one run per type. The id as second key puts
    // repeats of one system next to each other, which GetSubEmitterPtrs needs to drop them.
    if (a.type != b.type)
        return a.type < b.type;
    return a.emitter.GetInstanceID() < b.emitter.GetInstanceID();
}

SubModule::SubModule(MemLabelId label) : subEmitters(label)
{
    Reset();
}

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
}

template <class TransferFunction> void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The current form is complete at this point. What follows rebuilds the list from the six
        // named references of the first form.
        if (!transfer.IsVersionSmallerOrEqual(1))
            return;
        // Two references per type in the first form.
        static const char* const kNames[3][2] = {{"subEmitterBirth", "subEmitterBirth1"},
                                                 {"subEmitterCollision", "subEmitterCollision1"},
                                                 {"subEmitterDeath", "subEmitterDeath1"}};
        subEmitters.clear();
        for (int type = 0; type < 3; ++type)
        {
            PPtr<ParticleSystem> pair[2];
            transfer.Transfer(pair[0], kNames[type][0]);
            transfer.Transfer(pair[1], kNames[type][1]);
            // Unset references (id 0) are dropped and the others keep their slot's type. A first
            // form with only "subEmitterDeath" set gives one entry of type 2 that inherits
            // nothing.
            for (const PPtr<ParticleSystem>& emitter : pair)
                if (emitter.GetInstanceID() != 0)
                    subEmitters.push_back(SubEmitterData{emitter, type, 0});
        }
        // The list is left with one unset birth entry rather than empty; GetSubEmittersCount
        // reports that as 0.
        if (subEmitters.empty())
            subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(), 0, 0});
    }
}

int SubModule::GetSubEmittersCount() const
{
    // Only a lone entry gets this check. Two entries without a system still count as 2, so this is
    // an upper bound on what GetSubEmitterPtrs writes, not the same number.
    if (subEmitters.size() == 1 && static_cast<ParticleSystem*>(subEmitters[0].emitter) == nullptr)
        return 0;
    return int(subEmitters.size());
}

int SubModule::GetSubEmitterPtrs(ParticleSystem** systems, int* properties, int& birth, int& collision,
                                 int& death) const
{
    // The counts are cleared before the enabled test, so a disabled module leaves them all at 0.
    birth = collision = death = 0;
    if (!GetEnabled())
        return 0;
    std::vector<SubEmitterData> live;
    live.reserve(subEmitters.size());
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = entry.emitter;
        // An entry is kept only if its system resolves, has a game object and that object is
        // itself active.
        if (system != nullptr && system->GetGameObjectPtr() != nullptr && system->GetGameObject().IsSelfActive())
            live.push_back(entry);
    }
    std::sort(live.begin(), live.end(), &SubEmitterData::LessThan);
    int written = 0;
    for (size_t k = 0; k < live.size(); ++k)
    {
        const SubEmitterData& entry = live[k];
        // After the sort a repeat directly follows its twin, so comparing with the previous entry
        // is enough. The same system under another type is kept.
        if (k > 0 && live[k - 1].type == entry.type &&
            live[k - 1].emitter.GetInstanceID() == entry.emitter.GetInstanceID())
            continue;
        // No bound is checked here: the caller's arrays need room for as many elements as
        // subEmitters holds.
        systems[written] = entry.emitter;
        if (properties != nullptr)
            properties[written] = entry.properties;
        ++written;
        // Any type other than birth or collision is counted as death. The three counts add up to
        // the return value, so collisions start at index birth and deaths at birth + collision.
        int& count = entry.type == kParticleSubEmitterBirth       ? birth
                     : entry.type == kParticleSubEmitterCollision ? collision
                                                                  : death;
        ++count;
    }
    return written;
}

bool SubModule::RequiresIncrementalSize() const
{
    // Looks at the raw list: neither the enabled flag nor whether the entry's system is live
    // matters here.
    for (const SubEmitterData& entry : subEmitters)
        if ((entry.properties & kParticleSubInheritSize) != 0)
            return true;
    return false;
}

namespace
{
// Added to the particle's seed, so a particle draws the same start delay in every step without
// storing it.
const uint32_t kStartDelayRandomId = 0x34BFA39Au;
}

void SubModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, size_t to,
                       const float dt[4]) const
{
    to = std::min(to, store.array_size());
    const uint32_t systemWord = data.state->emissionState.random.x;
    for (uint64_t i = 0; i < data.birthCount; ++i)
    {
        const ParticleSystemSubEmitterData& sub = data.birthSubEmitters[i];
        ParticleSystem& child = *sub.emitter;
        const ParticleSystemReadOnlyState& settings = child.GetReadOnlyState();
        const float window = settings.looping ? FLT_MAX : settings.lengthInSec.Get();
        const ParticleSystemEmissionData& emission = child.GetModules().emission.data;
        const float rate = emission.rateOverTime.Get().FindMinMax().y + emission.rateOverDistance.Get().FindMinMax().y;
        for (size_t p = from; p < to; ++p)
        {
            // Lanes are counted from the start of the range, not from particle 0: with from = 8,
            // particle 10 uses dt[2].
            const size_t lane = (p - from) & 3;
            const float t = store.agePercent[p] * 0.01f;
            const float inv = store.invStartLifetime[p];
            const float delay =
                settings.startDelay.Get().Evaluate(0.0f, GenerateRandom(store.randomSeed[p] + kStartDelayRandomId));
            // Age less delay, as a fraction of the lifetime. With a 5 s lifetime (inv 0.2), 40
            // percent age and a 0.5 s delay this is 0.4 - 0.1 = 0.3, and now is 0.3 / 0.2 = 1.5 s.
            const float nowNormalized = t - inv * delay;
            const float now = nowNormalized / inv;
            // Written as a negated test so that NaN is skipped too. An inv of 0 makes now infinite
            // or NaN, and neither passes.
            if (!(nowNormalized >= 0.0f && nowNormalized < 1.0f && now < window))
                continue;
            // The same time one step earlier: in the example above with dt = 0.1 it is 1.4 s. It
            // can be negative in the step in which the delay runs out.
            const float previous = (t - inv * dt[lane] * 100.0f * 0.01f - inv * delay) / inv;
            const float expected = now * rate;
            ParticleSystemEmissionState state;
            state.random.Seed(systemWord + store.randomSeed[p]);
            // Only the first two birth sub-emitters can have a stored accumulator. For the others
            // it is the fraction of age times rate: 1.5 s at 3 per second gives 4.5, so 0.5.
            state.toEmitAccumulator = i < 2 && int(i) < store.numEmitAccumulators ? store.emitAccumulator[i][p]
                                                                                  : expected - std::floor(expected);
            RecordEmit(state, sub, data, store, kParticleSubEmitterBirth, int(i), p, previous, now, nowNormalized,
                       window);
            // Keeps what RecordEmit left in the accumulator for the particle's next step; the
            // condition must match the one that read it.
            if (i < 2 && int(i) < store.numEmitAccumulators)
                store.emitAccumulator[i][p] = state.toEmitAccumulator;
        }
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(SubModule)

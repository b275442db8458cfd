/*
 * Adds wind to particle velocities from a per-update snapshot of the zones. Allocate fills the
 * snapshot through the registered source function and records the time, Cache folds the pulse into
 * each zone's strength, Update applies the result, and FreeCache empties the list. They must run
 * in that order, because Update reads windMain alone and knows nothing of the pulse.
 */
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace external_forces_detail
{
// Atomic, so replacing the source while Allocate loads it is not a data race. Null means that no
// zones are gathered.
std::atomic<ParticleWindZoneSourceFunction> s_WindZoneSource{nullptr};

// Squared distance from p to the box (0 inside).
float SqrDistanceToBox(const Vector3f& p, const float (&bounds)[6])
{
    float d = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        // The bounds hold three minima, then three maxima. On an axis from 0 to 2, a point at 5 is
        // 3 above and adds 9; a point within the range adds 0.
        const float below = bounds[a] - p[a], above = p[a] - bounds[3 + a];
        const float e = std::max(std::max(below, above), 0.0f);
        d += e * e;
    }
    return d;
}
} // namespace external_forces_detail

using namespace external_forces_detail;

void SetParticleWindZoneSource(ParticleWindZoneSourceFunction source)
{
    s_WindZoneSource.store(source);
}

template <class TransferFunction> void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

void ExternalForcesModule::Allocate(ParticleSystemUpdateData& data)
{
    // The source appends, so the list is emptied first; otherwise the previous zones would push
    // again.
    data.windZones.resize_buffer(0);
    if (ParticleWindZoneSourceFunction source = s_WindZoneSource.load())
        source(data.windZones);
    const TimeManager* time = GetTimeManagerPtr();
    data.windTime = time != nullptr ? time->GetTimeSinceLevelLoad() : 0.0f;
}

void ExternalForcesModule::Cache(ParticleSystemUpdateData& data)
{
    // The pulse of this frame is folded into each zone's strength.
    for (ParticleWindZoneSource& zone : data.windZones)
    {
        // The cosines run at different speeds, so the pulse does not simply repeat with the
        // fastest one. At time 0 all three are 1, and a magnitude of 0.5 scales the wind by about
        // 1.5.
        const float a = data.windTime * 3.1415927f * zone.pulseFrequency;
        const float pulse =
            1.0f + zone.pulseMagnitude * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f;
        zone.windMain *= pulse;
        // With the magnitude cleared, a second Cache on the same snapshot multiplies by 1 and does
        // not apply the pulse twice.
        zone.pulseMagnitude = 0.0f;
    }
}

void ExternalForcesModule::FreeCache(ParticleSystemUpdateData& data)
{
    data.windZones.clear();
}

void ExternalForcesModule::Update(const ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from,
                                  size_t to, float dt) const
{
    to = std::min(to, store.array_size());
    if (from >= to || data.windZones.empty())
        return;
    const ParticleSystemState& state = *data.state;
    const bool world = data.readOnlyState->moveWithTransform == kSimulationSpaceWorld;
    for (const ParticleWindZoneSource& zone : data.windZones)
    {
        // Particles simulated outside world space need the zone in local space. Converting each
        // zone once is cheaper than converting every particle.
        const Vector3f p = world ? zone.position : state.worldToLocal.MultiplyPoint3(zone.position);
        const Vector3f dir = world ? zone.direction : state.worldToLocal.MultiplyVector3(zone.direction);
        const float amount = dt * zone.windMain * multiplier;
        if (zone.mode == 0)
        {
            for (size_t i = from; i < to; ++i)
            {
                store.velocity.x[i] += dir.x * amount;
                store.velocity.y[i] += dir.y * amount;
                store.velocity.z[i] += dir.z * amount;
            }
        }
        else if (zone.mode == 1)
        {
            // Skips a zone whose sphere does not reach the particle bounds, which must be in the
            // same space as p. The strict comparison also rejects a radius of 0, so the division
            // below is never by zero.
            if (!(SqrDistanceToBox(p, state.bounds) < zone.radius * zone.radius))
                continue;
            const float inverseRadius = 1.0f / zone.radius;
            for (size_t i = from; i < to; ++i)
            {
                const Vector3f d = p - Vector3f(store.position.x[i], store.position.y[i], store.position.z[i]);
                const float s = SqrMagnitude(d);
                const float dist = s > 0.0f ? std::sqrt(s) : 0.0f;
                // A particle at the zone's centre has no direction to it, so it gets no push
                // instead of a division by zero.
                const Vector3f n = s > 1e-30f ? d / dist : Vector3f(0.0f, 0.0f, 0.0f);
                // The push fades with the square of the relative distance: at 5 units from the
                // centre of a zone of radius 10, f is 0.5 and 0.75 of the amount remains. Beyond
                // the radius the clamp makes it 0.
                const float f = std::clamp(dist * inverseRadius, 0.0f, 1.0f);
                const Vector3f push = n * (amount * (1.0f - f * f));
                store.velocity.x[i] += push.x;
                store.velocity.y[i] += push.y;
                store.velocity.z[i] += push.z;
            }
        }
    }
}

int ExternalForcesModulePropertyBindings::GetPropertyCount()
{
    // The count includes index 0, which has no name here and reads as 0; multiplier is index 1.
    return 2;
}

const char* ExternalForcesModulePropertyBindings::GetPropertyName(int index)
{
    return index == 1 ? "multiplier" : nullptr;
}

float ExternalForcesModulePropertyBindings::GetFloatValue(const ExternalForcesModule& module, int index)
{
    return index == 1 ? module.multiplier : 0.0f;
}

void ExternalForcesModulePropertyBindings::SetFloatValue(ExternalForcesModule& module, int index, float value)
{
    if (index == 1)
        module.multiplier = value;
}

INSTANTIATE_TEMPLATE_TRANSFER(ExternalForcesModule)

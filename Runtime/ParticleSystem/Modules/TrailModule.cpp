/*
 * Keeps a ring of recent positions for each particle, and exposes the trail settings to loading
 * and to animation by index. Update first empties the rings if a load asked for it, then advances
 * the module's clock, drops points older than the trail lifetime and adds a point where a particle
 * has moved far enough. Each point carries the clock value of its creation in w, so ageing is a
 * comparison and needs no per-point counter. The rings live in the particle store; the module
 * itself holds only the clock and the reset request. The binding functions share one index
 * numbering, which the name table sets.
 */
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace trail_module_detail
{
// Separate offsets on the particle's seed keep the lifetime draw and the ratio draw apart, while
// each stays the same from step to step.
const uint32_t kLifetimeRandomId = 0x34BBAB1Bu;
const uint32_t kRatioRandomId = 0x8ABFF360u;
// The order is the binding numbering: entry k names property k + 1. BoolAt, the switches and the
// colour ranges below rely on it, so a new name in the middle means renumbering all of them.
const char* const kTrailNames[] = {"ratio",
                                   "lifetime.scalar",
                                   "lifetime.minScalar",
                                   "minVertexDistance",
                                   "dieWithParticles",
                                   "sizeAffectsWidth",
                                   "sizeAffectsLifetime",
                                   "inheritParticleColor",
                                   "colorOverLifetime.minColor.r",
                                   "colorOverLifetime.minColor.g",
                                   "colorOverLifetime.minColor.b",
                                   "colorOverLifetime.minColor.a",
                                   "colorOverLifetime.maxColor.r",
                                   "colorOverLifetime.maxColor.g",
                                   "colorOverLifetime.maxColor.b",
                                   "colorOverLifetime.maxColor.a",
                                   "widthOverTrail.scalar",
                                   "widthOverTrail.minScalar",
                                   "colorOverTrail.minColor.r",
                                   "colorOverTrail.minColor.g",
                                   "colorOverTrail.minColor.b",
                                   "colorOverTrail.minColor.a",
                                   "colorOverTrail.maxColor.r",
                                   "colorOverTrail.maxColor.g",
                                   "colorOverTrail.maxColor.b",
                                   "colorOverTrail.maxColor.a"};

// The colour component of a binding index from first on: min r, g, b, a, then max r, g, b, a.
float& ColorComponent(MinMaxGradient& gradient, int k)
{
    // For index 14 the caller passes k = 14 - 9 = 5: past the four min parts, so maxColor, and 5 &
    // 3 = 1 picks g.
    ColorRGBAf& color = k < 4 ? gradient.minColor : gradient.maxColor;
    float* const parts[4] = {&color.r, &color.g, &color.b, &color.a};
    return *parts[k & 3];
}

bool* BoolAt(TrailModule& module, int index)
{
    bool* const bools[4] = {&module.dieWithParticles, &module.sizeAffectsWidth, &module.sizeAffectsLifetime,
                            &module.inheritParticleColor};
    // The order of the array must follow names 5 to 8. Null tells the callers that the index is
    // not a flag and they should look further.
    return index >= 5 && index <= 8 ? bools[index - 5] : nullptr;
}
} // namespace trail_module_detail

using namespace trail_module_detail;

TrailModule::TrailModule(MemLabelId label)
    : lifetime(label), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = false;
    mode = 0;
    ratio = 1.0f;
    lifetime.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    colorOverLifetime.Reset(kGradientStateColor);
    widthOverTrail.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    colorOverTrail.Reset(kGradientStateColor);
    m_ResetRequested = false;
    m_Clock = 0.0f;
}

template <class TransferFunction> void TrailModule::Transfer(TransferFunction& transfer)
{
    // Taken before anything is read, so the end of the function can tell whether the load changed
    // them. When writing, they stay equal and no reset is asked for.
    const int32_t oldMode = mode;
    const bool oldWorldSpace = worldSpace;
    ParticleSystemModule::Transfer(transfer);
    mode.Transfer(transfer, "mode");
    ratio.Transfer(transfer, "ratio");
    lifetime.Transfer(transfer, "lifetime");
    minVertexDistance.Transfer(transfer, "minVertexDistance");
    textureMode.Transfer(transfer, "textureMode");
    ribbonCount.Transfer(transfer, "ribbonCount");
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    // Seven flags were transferred just before; this brings the stream back to alignment for the
    // gradient that follows.
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    widthOverTrail.Transfer(transfer, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    // Old points were recorded under the other mode or space and can't be mixed with new ones.
    // Loading only sets a flag; the rings themselves are emptied in Update, which has the particle
    // store at hand.
    if (oldMode != mode.Get() || oldWorldSpace != worldSpace)
        m_ResetRequested = true;
}

void TrailModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt)
{
    ParticleTrails& trails = store.trails;
    // Handled before the early return, so a pending reset is carried out even when there are no
    // particles to go through.
    if (m_ResetRequested)
    {
        trails.ResetAll();
        m_ResetRequested = false;
    }
    // Advances on every call, also when no trail is updated, because the stored w values are
    // compared with it.
    m_Clock += dt;
    const size_t count = store.array_size();
    if (!store.usesTrails || trails.maxPoints == 0 || from >= count)
        return;
    const MinMaxCurve& life = lifetime.Get();
    const float share = ratio.Get();
    const float minDistanceSqr = minVertexDistance.Get() * minVertexDistance.Get();
    // Positions of a system simulated in world space are world positions already; transforming
    // them again would move them twice.
    const bool toWorld = worldSpace && data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    const ParticleChannel3& sizes = store.usesCurrentSize ? store.currentSize : store.size;
    for (size_t p = from; p < count; ++p)
    {
        if (trails.pointCount[p] > 0)
        {
            // The curve gives a fraction of the particle's own lifetime. A value of 0.5 with a 5 s
            // lifetime (invStartLifetime 0.2) makes 0.5 / 0.2 = 2.5 s.
            float c =
                life.Evaluate(store.agePercent[p] * 0.01f, GenerateRandom(store.randomSeed[p] + kLifetimeRandomId));
            // With 3D sizes the largest axis counts: a size of (1, 3, 2) triples the trail's
            // lifetime.
            if (sizeAffectsLifetime)
                c *= store.uses3DSize ? std::max({sizes.x[p], sizes.y[p], sizes.z[p]}) : sizes.x[p];
            const float seconds = c / store.invStartLifetime[p];
            // Points are added in clock order, so the oldest is at startIndex and the loop can
            // stop at the first one still young enough. With 2.5 s, a point made at clock 10 goes
            // once the clock passes 12.5.
            while (trails.pointCount[p] > 0 &&
                   m_Clock > trails.points[p * trails.maxPoints + trails.startIndex[p]].w + seconds)
            {
                trails.startIndex[p] = (trails.startIndex[p] + 1) % trails.maxPoints;
                --trails.pointCount[p];
            }
        }
        // A ratio of 0.3 gives a trail to particles whose draw is at most 0.3. Zero has its own
        // test because a draw of exactly 0 would pass the comparison. Dead particles gain no
        // points, but those they have were still aged out above.
        if (share == 0.0f || share < GenerateRandom(store.randomSeed[p] + kRatioRandomId) ||
            store.agePercent[p] >= 100.0f)
            continue;
        Vector3f point(store.position.x[p], store.position.y[p], store.position.z[p]);
        if (toWorld)
            point = data.state->localToWorld.MultiplyPoint3(point);
        // An empty ring takes its first point whatever the distance.
        if (trails.pointCount[p] > 0)
        {
            const Vector4f& newest = trails.points[p * trails.maxPoints + trails.headIndex[p]];
            const Vector3f d = point - Vector3f(newest.x, newest.y, newest.z);
            // Strictly greater: with a minimum distance of 0 a particle at rest still adds
            // nothing, and neither does a NaN position.
            if (!(SqrMagnitude(d) > minDistanceSqr))
                continue;
        }
        // A full ring grows rather than overwriting its oldest point. maxPoints is shared by all
        // particles, so one full ring doubles them all, and the lines below must read it again
        // because both the row offset and the wrap depend on it.
        if (trails.pointCount[p] == trails.maxPoints)
            trails.Reallocate(std::max<uint64_t>(trails.particleCapacity, count), trails.maxPoints * 2);
        const uint64_t head = (trails.headIndex[p] + 1) % trails.maxPoints;
        trails.headIndex[p] = head;
        // The clock goes into w as the point's time of birth, which the ageing loop reads.
        trails.points[p * trails.maxPoints + head] = Vector4f(point.x, point.y, point.z, m_Clock);
        ++trails.pointCount[p];
    }
}

int TrailModulePropertyBindings::GetPropertyCount()
{
    // The 26 names plus index 0, which belongs to the base module's property and has no name here.
    return 27;
}

const char* TrailModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kTrailNames[index - 1] : nullptr;
}

float TrailModulePropertyBindings::GetFloatValue(const TrailModule& module, int index)
{
    // The helpers return writable references for the setter's sake; here they are only read from.
    TrailModule& m = const_cast<TrailModule&>(module);
    if (bool* flag = BoolAt(m, index))
        return *flag ? 1.0f : 0.0f;
    switch (index)
    {
    case 1:
        return module.ratio.Get();
    case 2:
        return module.lifetime.Get().scalar;
    case 3:
        return module.lifetime.Get().minScalar;
    case 4:
        return module.minVertexDistance.Get();
    case 17:
        return module.widthOverTrail.Get().scalar;
    case 18:
        return module.widthOverTrail.Get().minScalar;
    default:
        break;
    }
    if (index >= 9 && index <= 16)
        return ColorComponent(m.colorOverLifetime, index - 9);
    if (index >= 19 && index <= 26)
        return ColorComponent(m.colorOverTrail, index - 19);
    return 0.0f;
}

void TrailModulePropertyBindings::SetFloatValue(TrailModule& module, int index, float value)
{
    // Flags are animated as floats: anything further than 0.001 from zero switches them on, so 0.5
    // and -1 are true and 0.0005 is false.
    if (bool* flag = BoolAt(module, index))
    {
        *flag = value > 0.001f || value < -0.001f;
        return;
    }
    switch (index)
    {
    case 1:
        module.ratio = value;
        return;
    case 2:
    case 3:
        (index == 2 ? module.lifetime.GetWritable().scalar : module.lifetime.GetWritable().minScalar) = value;
        // GetWritable hands out the curve itself, so the limit has to be applied after the write.
        module.lifetime.Clamp();
        return;
    case 4:
        module.minVertexDistance = value;
        return;
    case 17:
    case 18:
        (index == 17 ? module.widthOverTrail.GetWritable().scalar : module.widthOverTrail.GetWritable().minScalar) =
            value;
        module.widthOverTrail.Clamp();
        return;
    default:
        break;
    }
    // Colour components are stored as given, without clamping. An index outside all the ranges, 0
    // included, changes nothing.
    if (index >= 9 && index <= 16)
        ColorComponent(module.colorOverLifetime, index - 9) = value;
    else if (index >= 19 && index <= 26)
        ColorComponent(module.colorOverTrail, index - 19) = value;
}

INSTANTIATE_TEMPLATE_TRANSFER(TrailModule)

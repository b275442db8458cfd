#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace trail_module_detail
{
const uint32_t kLifetimeRandomId = 0x34BBAB1Bu;
const uint32_t kRatioRandomId = 0x8ABFF360u;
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
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    widthOverTrail.Transfer(transfer, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    if (oldMode != mode.Get() || oldWorldSpace != worldSpace)
        m_ResetRequested = true;
}

void TrailModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt)
{
    ParticleTrails& trails = store.trails;
    if (m_ResetRequested)
    {
        trails.ResetAll();
        m_ResetRequested = false;
    }
    m_Clock += dt;
    const size_t count = store.array_size();
    if (!store.usesTrails || trails.maxPoints == 0 || from >= count)
        return;
    const MinMaxCurve& life = lifetime.Get();
    const float share = ratio.Get();
    const float minDistanceSqr = minVertexDistance.Get() * minVertexDistance.Get();
    const bool toWorld = worldSpace && data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    const ParticleChannel3& sizes = store.usesCurrentSize ? store.currentSize : store.size;
    for (size_t p = from; p < count; ++p)
    {
        if (trails.pointCount[p] > 0)
        {
            float c =
                life.Evaluate(store.agePercent[p] * 0.01f, GenerateRandom(store.randomSeed[p] + kLifetimeRandomId));
            if (sizeAffectsLifetime)
                c *= store.uses3DSize ? std::max({sizes.x[p], sizes.y[p], sizes.z[p]}) : sizes.x[p];
            const float seconds = c / store.invStartLifetime[p];
            while (trails.pointCount[p] > 0 &&
                   m_Clock > trails.points[p * trails.maxPoints + trails.startIndex[p]].w + seconds)
            {
                trails.startIndex[p] = (trails.startIndex[p] + 1) % trails.maxPoints;
                --trails.pointCount[p];
            }
        }
        if (share == 0.0f || share < GenerateRandom(store.randomSeed[p] + kRatioRandomId) ||
            store.agePercent[p] >= 100.0f)
            continue;
        Vector3f point(store.position.x[p], store.position.y[p], store.position.z[p]);
        if (toWorld)
            point = data.state->localToWorld.MultiplyPoint3(point);
        if (trails.pointCount[p] > 0)
        {
            const Vector4f& newest = trails.points[p * trails.maxPoints + trails.headIndex[p]];
            const Vector3f d = point - Vector3f(newest.x, newest.y, newest.z);
            if (!(SqrMagnitude(d) > minDistanceSqr))
                continue;
        }
        if (trails.pointCount[p] == trails.maxPoints)
            trails.Reallocate(std::max<uint64_t>(trails.particleCapacity, count), trails.maxPoints * 2);
        const uint64_t head = (trails.headIndex[p] + 1) % trails.maxPoints;
        trails.headIndex[p] = head;
        trails.points[p * trails.maxPoints + head] = Vector4f(point.x, point.y, point.z, m_Clock);
        ++trails.pointCount[p];
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(TrailModule)

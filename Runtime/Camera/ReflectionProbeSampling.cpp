/*
 * Picks the reflection probes that light a box and works out how to mix them. GetReflectionSample
 * reads a node's usage bits and anchor; SampleReflectionProbes then takes the anchored probe
 * alone, or gathers the probes whose boxes meet the sampling box, sorts them and writes the best
 * two with a blend weight. FindReflectionProbeFromAnchor yields a sampling box and an anchor
 * index. That index points into the context arrays, so it only makes sense with a context that has
 * the same numbering.
 */
#include "Runtime/Camera/ReflectionProbeSampling.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

ReflectionSample::ReflectionSample()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// The label is not copied, so the destination keeps its own.
void ReflectionProbesContext::CopyFrom(const ReflectionProbesContext& other)
{
    bounds = other.bounds;
    cubeInfos = other.cubeInfos;
    defaultSample = other.defaultSample;
}

namespace reflection_probe_sampling_detail
{
// Extents are half sizes, hence the factor 8: an extent of (1, 2, 3) is a 2 by 4 by 6 box and
// gives 48.
float Volume(const AABB& box)
{
    const Vector3f& e = box.GetExtent();
    return 8.0f * e.x * e.y * e.z;
}

// Shared faces count as inside, so two equal boxes are each inside the other.
bool Inside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; axis++)
        if (innerMin[axis] < outerMin[axis] || innerMax[axis] > outerMax[axis])
            return false;
    return true;
}

// Higher importance first; then the larger weight, unless the weights are close;
// then the box centre nearer the sampling box's.
struct CompareReflectionProbes
{
    const AABB& samplingBox;
    const ReflectionProbesContext& context;
    bool operator()(const RuntimeReflectionProbeBlendInfo& a, const RuntimeReflectionProbeBlendInfo& b) const
    {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        // Squaring drops the sign, so weights are close when they differ by less than about
        // 0.0032: 2.000 and 2.003 go on to the distance test, 2.000 and 2.004 do not.
        const float difference = a.weight - b.weight;
        if (difference * difference > 1e-5f)
            return a.weight > b.weight;
        const Vector3f& centre = samplingBox.GetCenter();
        return SqrMagnitude(context.bounds[a.probeIndex].GetCenter() - centre) <
               SqrMagnitude(context.bounds[b.probeIndex].GetCenter() - centre);
    }
};

void FillSlot(const ReflectionProbesContext& context, uint64_t index, ReflectionSample::Slot& slot)
{
    const ReflectionProbesContext::ReflectionProbeCubeInfo& info = context.cubeInfos[index];
    slot.box = context.bounds[index];
    slot.textureID = info.textureID;
    slot.hdrDecodeValues = info.hdrDecodeValues;
    // The capture point comes from the transform, so it differs from the box centre when the probe
    // has a box offset.
    slot.position = info.localToWorld.GetPosition();
    slot.boxProjection = info.boxProjection ? 1.0f : 0.0f;
}
} // namespace reflection_probe_sampling_detail

using namespace reflection_probe_sampling_detail;

float CalculateProbeInfluence(const AABB& samplingBox, const AABB& probeBox)
{
    const Vector3f aMin = samplingBox.GetMin(), aMax = samplingBox.GetMax();
    const Vector3f bMin = probeBox.GetMin(), bMax = probeBox.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; axis++)
    {
        const float low = std::max(aMin[axis], bMin[axis]), high = std::min(aMax[axis], bMax[axis]);
        if (low > high)
            return -1.0f;
        volume *= high - low;
    }
    // Touching boxes and flat sampling boxes reach this line with volume 0; the floor lets them
    // pass the caller's test for an influence above 0.
    return std::max(volume, 1e-5f);
}

// Returns the share of slot 0. A probe that wins by importance, or by lying inside the other, gets
// the fraction of the sampling box it covers and the other gets the rest: volume 8 and weight0 6
// give 0.75.
float CalculateReflectionProbeLerpValue(float weight0, int importance0, const AABB& box0, float weight1,
                                        int importance1, const AABB& box1, const AABB& samplingBox, int usage)
{
    // Avoids a division by zero for a flat box, and matches the floor on the weights, so a flat
    // box that meets a probe gives 1.
    const float volume = std::max(Volume(samplingBox), 1e-5f);
    if (weight1 > 0.0f)
    {
        if (importance0 > importance1)
            return weight0 / volume;
        if (importance1 > importance0)
            return 1.0f - weight1 / volume;
        if (Inside(box0, box1))
            return weight0 / volume;
        if (Inside(box1, box0))
            return 1.0f - weight1 / volume;
        // Neither probe wins, so the overlaps are weighed against each other: 3 and 1 give 0.75.
        return weight0 / (weight0 + weight1);
    }
    // With a single probe, the share it does not cover goes to slot 1, which holds the default
    // sample.
    if (usage == kReflectionProbesBlendAndSkybox)
        return std::min(std::max(weight0 / volume, 0.0f), 1.0f);
    return 1.0f;
}

void SampleReflectionProbes(const ReflectionProbesContext& context, const AABB& samplingBox, uint64_t anchorProbe,
                            int anchorImportance, int usage, ReflectionSample& out)
{
    if (context.bounds.empty())
    {
        out = context.defaultSample;
        return;
    }
    dynamic_array<RuntimeReflectionProbeBlendInfo> candidates(kMemTempAlloc);
    if (anchorProbe != ~uint64_t(0) && anchorProbe < context.bounds.size())
    {
        // An anchored probe needs no overlap with the sampling box, and the simple usage set next
        // gives it the full weight.
        candidates.push_back(RuntimeReflectionProbeBlendInfo{anchorProbe, 1.0f, anchorImportance});
        usage = kReflectionProbesSimple;
    }
    else
    {
        for (size_t i = 0; i < context.bounds.size(); i++)
        {
            const float influence = CalculateProbeInfluence(samplingBox, context.bounds[i]);
            if (influence > 0.0f)
                candidates.push_back(RuntimeReflectionProbeBlendInfo{i, influence, context.cubeInfos[i].importance});
        }
        if (candidates.empty())
        {
            out = context.defaultSample;
            return;
        }
        std::sort(candidates.begin(), candidates.end(), CompareReflectionProbes{samplingBox, context});
    }
    for (int slot = 0; slot < 2; slot++)
    {
        if (size_t(slot) < candidates.size())
            FillSlot(context, candidates[slot].probeIndex, out.probes[slot]);
        else
            out.probes[slot] = context.defaultSample.probes[slot];
    }
    if (usage == kReflectionProbesSimple)
        out.blendFactor = 1.0f;
    else
    {
        const bool two = candidates.size() > 1;
        const AABB zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        out.blendFactor = CalculateReflectionProbeLerpValue(
            candidates[0].weight, candidates[0].importance, context.bounds[candidates[0].probeIndex],
            two ? candidates[1].weight : 0.0f, two ? candidates[1].importance : -1,
            two ? context.bounds[candidates[1].probeIndex] : zero, samplingBox, usage);
    }
    for (ReflectionSample::Slot& slot : out.probes)
    {
        if (slot.boxProjection <= 0.0f)
            continue;
        // Grow the projection box until it holds the whole sampling box, so that shaded points do
        // not fall outside the box they are projected on. The blend factor is already computed
        // from the original bounds.
        MinMaxAABB grown(slot.box);
        grown.Encapsulate(samplingBox.GetMin());
        grown.Encapsulate(samplingBox.GetMax());
        slot.box = AABB(grown);
    }
}

void GetReflectionSample(const ReflectionProbesContext& context, const RenderNode& node,
                         const ReflectionSample& defaultSample, ReflectionSample& out)
{
    const uint32_t usage = (node.GetFlags() >> kReflectionProbeUsageShift) & 3;
    if (usage == kReflectionProbesOff)
    {
        out = defaultSample;
        return;
    }
    // The anchor index, sign-extended: -1 becomes all ones.
    const uint64_t anchor = uint64_t(int64_t(node.reflectionProbeIndices[0]));
    SampleReflectionProbes(context, node.reflectionProbeBounds, anchor, node.reflectionProbeIndices[1], int(usage),
                           out);
}

namespace reflection_probe_sampling_anchor
{
RendererProbeAnchorQuery s_AnchorQuery = nullptr;
}

void SetRendererProbeAnchorQuery(RendererProbeAnchorQuery query)
{
    reflection_probe_sampling_anchor::s_AnchorQuery = query;
}

Transform* GetRendererProbeAnchor(const BaseRenderer& renderer)
{
    return reflection_probe_sampling_anchor::s_AnchorQuery != nullptr
               ? reflection_probe_sampling_anchor::s_AnchorQuery(renderer)
               : nullptr;
}

// The outputs start as the renderer's own box with no probe, which leaves the choice to the
// overlap search. Only a cube probe that already has a sampling index is returned as the anchor.
ReflectionProbe* FindReflectionProbeFromAnchor(Transform* anchor, const AABB& rendererBounds, AABB& samplingBox,
                                               int16_t& anchorProbeIndex, int16_t& anchorImportance)
{
    samplingBox = rendererBounds;
    anchorProbeIndex = -1;
    anchorImportance = -1;
    if (anchor == nullptr)
        return nullptr;
    ReflectionProbe* probe = anchor->GetGameObject().QueryComponent<ReflectionProbe>();
    if (probe != nullptr && probe->GetProbeType() == kReflectionProbeTypeCube &&
        probe->GetSamplingIndex() != ~uint64_t(0))
    {
        anchorProbeIndex = int16_t(probe->GetSamplingIndex());
        anchorImportance = probe->GetImportance();
        return probe;
    }
    // A terrain anchor (exact type) lends its world box, when the terrain module is there.
    if (ITerrainManager* terrains = GetITerrainManager())
        if (const Orrery::Type* terrainType = Orrery::Type::FindTypeByName("Terrain"))
        {
            const GameObject& go = anchor->GetGameObject();
            for (int i = 0; i < go.GetComponentCount(); i++)
                if (go.GetComponentAtIndex(i).GetType() == terrainType)
                {
                    samplingBox = terrains->GetWorldAABB(go.GetComponentAtIndex(i));
                    return nullptr;
                }
        }
    // Keeps the renderer's size but centres it on the anchor: with extent 1 and an anchor at (0,
    // 5, 0), the box spans y from 4 to 6.
    samplingBox = AABB(anchor->GetPosition(), rendererBounds.GetExtent());
    return nullptr;
}

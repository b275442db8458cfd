#pragma once
// Which reflection probes light a renderer: the sampling data of the cube probes
// (boxes and what shaders need of each), the choice and order of the two probes
// that matter most for a sampling box, the blend between them and box projection.
//
//   ReflectionProbesContext context(kMemTempJobAlloc);
//   context.CopyFrom(GetReflectionProbes()->GetContext());         // once per render loop
//   ReflectionSample sample;
//   GetReflectionSample(context, node, context.defaultSample, sample);
//   // sample.probes[0].textureID, sample.blendFactor ...
//
// A context copy belongs to one loop and is only read while the loop runs.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct RenderNode;
class Transform;
class ReflectionProbe;

enum ReflectionProbeUsage
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlend = 1,
    kReflectionProbesBlendAndSkybox = 2,
    kReflectionProbesSimple = 3
};

struct ReflectionSample
{
    struct Slot
    {
        AABB box;
        TextureID textureID;
        Vector4f hdrDecodeValues;
        Vector3f position;
        float boxProjection;
    };
    ReflectionSample();
    Slot probes[2];
    float blendFactor; // the weight of slot 0
};

struct ReflectionProbesContext
{
    struct ReflectionProbeCubeInfo
    {
        TextureID textureID;
        Vector4f hdrDecodeValues;
        Vector3f boxOffset;
        float blendDistance;
        Matrix4x4f localToWorld;
        int32_t importance;
        int32_t textureInstanceID;
        bool boxProjection;
        int32_t probeInstanceID;
        bool valid;
        uint64_t cullSceneMask;
    };

    explicit ReflectionProbesContext(MemLabelId label) : bounds(label), cubeInfos(label), label(label) {}
    void CopyFrom(const ReflectionProbesContext& other);

    dynamic_array<AABB> bounds;
    dynamic_array<ReflectionProbeCubeInfo> cubeInfos;
    MemLabelId label;
    ReflectionSample defaultSample;
};

struct RuntimeReflectionProbeBlendInfo
{
    uint64_t probeIndex;
    float weight;
    int32_t importance;
};

// -1 when the boxes do not meet, else the volume of their overlap, at least 1e-5.
float CalculateProbeInfluence(const AABB& samplingBox, const AABB& probeBox);
float CalculateReflectionProbeLerpValue(float weight0, int importance0, const AABB& box0, float weight1,
                                        int importance1, const AABB& box1, const AABB& samplingBox, int usage);
// anchorProbe all ones for none.
void SampleReflectionProbes(const ReflectionProbesContext& context, const AABB& samplingBox, uint64_t anchorProbe,
                            int anchorImportance, int usage, ReflectionSample& out);
void GetReflectionSample(const ReflectionProbesContext& context, const RenderNode& node,
                         const ReflectionSample& defaultSample, ReflectionSample& out);
// The sampling box and anchor probe of a renderer (anchor may be null); the anchor's probe or null.
ReflectionProbe* FindReflectionProbeFromAnchor(Transform* anchor, const AABB& rendererBounds, AABB& samplingBox,
                                               int16_t& anchorProbeIndex, int16_t& anchorImportance);

// The renderer component lives above this module: it installs how a renderer's probe
// anchor is found (null: none).
class BaseRenderer;
typedef Transform* (*RendererProbeAnchorQuery)(const BaseRenderer& renderer);
void SetRendererProbeAnchorQuery(RendererProbeAnchorQuery query);
Transform* GetRendererProbeAnchor(const BaseRenderer& renderer);

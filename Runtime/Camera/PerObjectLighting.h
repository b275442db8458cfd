#pragma once
// Per-object shader inputs of the render loops: spherical harmonics, lightmap
// scale-offsets, LOD cross-fade and the world matrix, each through a small
// cache that remembers what it applied, skips unchanged values and breaks the
// batch renderer's pending batch only on a change.
//
//   SHConstantCache sh(batcher, context);                 // zero SH, "LIGHTPROBE_SH" off
//   sh.Apply(block.sh, block.probeCoefficientType);       // flushes (cause 15) on change
//   LightmapSTCache lightmapST(batcher);
//   lightmapST.Apply(node);
//   LODFadeCache fade(batcher);
//   fade.ApplyValueOnly(node.lodFade);
//
// Caches belong to one render job, like its batch renderer.
#include "Runtime/Camera/ReflectionProbeSampling.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class BatchRenderer;
class GfxDevice;
struct RenderNode;
namespace Tintwork
{
struct ShaderPassContext;
}

// The index of a built-in vector or matrix by its shader name, looked up once per name by the caller.
int BuiltinVectorIndex(const char* name);
int BuiltinMatrixIndex(const char* name);
void SetBuiltinVector(BuiltinShaderParamValues& values, int index, const Vector4f& value);

class SHConstantCache
{
public:
    SHConstantCache(BatchRenderer& batcher, Tintwork::ShaderPassContext& context);
    // Coefficient type 0 applies zero coefficients without the probe flag.
    void Apply(const SphericalHarmonicsL2& sh, int coefficientType);
    void ApplyZero() { Apply(m_Zero, 0); }

private:
    BatchRenderer& m_Batcher;
    Tintwork::ShaderPassContext& m_Context;
    SphericalHarmonicsL2 m_Zero;
    SphericalHarmonicsL2 m_Applied;
    int m_AppliedType = 0;
};

class LightmapSTCache
{
public:
    explicit LightmapSTCache(BatchRenderer& batcher);
    void Apply(const RenderNode& node);

private:
    BatchRenderer& m_Batcher;
    bool m_DefaultApplied = true;
};

// The two reflection probes of a node: "orrery_SpecCube0"/"orrery_SpecCube1" with their
// decode values, boxes (the blend factor in BoxMin's w) and positions (w: box projection).
class ReflectionProbeCache
{
public:
    // Applies the cleared sample to the device.
    explicit ReflectionProbeCache(BatchRenderer& batcher);
    // Breaks the batch (cause 16) only when the sample differs byte-wise from the last.
    void Apply(const ReflectionSample& sample);
    static void ApplyToDevice(const ReflectionSample& sample);

private:
    BatchRenderer& m_Batcher;
    ReflectionSample m_Applied;
};

class LODFadeCache
{
public:
    explicit LODFadeCache(BatchRenderer& batcher) : m_Batcher(batcher) {}
    void ApplyValueOnly(float fade);

private:
    BatchRenderer& m_Batcher;
    float m_Last = 0.0f;
};

// The quality level's "softVegetation" as render-option bit 0.
uint32_t GetCurrentRenderOptions();
// "LOD_FADE_CROSSFADE" (mode 1) and "LOD_FADE_PERCENTAGE" (mode 3).
void SetupLODFadeKeyword(Tintwork::ShaderPassContext& context, int mode);
// Lightmap keywords and textures ("orrery_Lightmap", "orrery_LightmapInd") for a node's
// indices from the loop's lightmap data; an index past the list is no lightmap.
class SharedLightmapSettingsData;
void SetupObjectLightmaps(Tintwork::ShaderPassContext& context, uint16_t lightmapIndex, uint16_t realtimeIndex,
                          const SharedLightmapSettingsData* lightmaps = nullptr);

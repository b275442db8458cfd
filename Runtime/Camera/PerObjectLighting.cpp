/*
 * Writes per-object shader inputs into the device's built-in parameter values and the shared
 * keyword set while a render loop walks its nodes. A cache remembers enough of what it last
 * applied to skip a repeat; on a change it flushes the batch renderer first, because objects still
 * pending must be drawn with the old values. The free functions neither compare nor flush, so a
 * caller must flush before a change that affects pending draws. Parameter indices and keywords are
 * looked up once into function-local statics, and a name that is not built in gives -1 and is
 * skipped.
 */
#include "Runtime/Camera/PerObjectLighting.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    return IsVectorBuiltinParam(name, &index) ? index : -1;
}

int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    return IsMatrixBuiltinParam(name, &index) ? index : -1;
}

void SetBuiltinVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
{
    // Callers pass the result of BuiltinVectorIndex unchecked, so -1 has to be harmless here.
    if (index < 0)
        return;
    values.SetVectorParam(BuiltinShaderVectorParam(index), value);
    values.SetDirty(true);
}

namespace per_object_lighting_detail
{
// The seven SH vectors and "LIGHTPROBE_SH", on when the coefficients come from a probe.
void ApplySHConstants(Tintwork::ShaderPassContext& context, const SphericalHarmonicsL2& sh, bool probe)
{
    static const int s_Keyword = keywords::Create("LIGHTPROBE_SH");
    // The keyword is set in both directions, so an object without a probe switches off what the
    // object before it switched on.
    context.keywords.set(size_t(s_Keyword), probe);
    SetSHConstants(GetGfxDevice().GetBuiltinParamValues(), sh);
}

// The built-in texture parameter's index, or -1.
int BuiltinTexEnvIndex(const char* name)
{
    int index = -1;
    return IsTexEnvBuiltinParam(name, &index) ? index : -1;
}
} // namespace per_object_lighting_detail

SHConstantCache::SHConstantCache(BatchRenderer& batcher, Tintwork::ShaderPassContext& context)
    : m_Batcher(batcher), m_Context(context)
{
    // The device, m_Applied and m_AppliedType (0) start in agreement, so an ApplyZero right after
    // construction returns early and costs no flush.
    std::memset(m_Zero.sh, 0, sizeof(m_Zero.sh));
    m_Applied = m_Zero;
    per_object_lighting_detail::ApplySHConstants(m_Context, m_Zero, false);
}

void SHConstantCache::Apply(const SphericalHarmonicsL2& sh, int coefficientType)
{
    const bool probe = coefficientType != 0;
    // Both the type and the bytes must match. Going from type 1 to type 2 with equal coefficients
    // still flushes, although both turn the probe keyword on. The byte comparison sees 0.0 and
    // -0.0 as different, which costs one extra flush but cannot leave an old value in place.
    if (m_AppliedType == coefficientType && std::memcmp(m_Applied.sh, sh.sh, sizeof(sh.sh)) == 0)
        return;
    m_Batcher.Flush(kBatchBreakSH);
    m_Applied = sh;
    m_AppliedType = coefficientType;
    per_object_lighting_detail::ApplySHConstants(m_Context, sh, probe);
}

namespace per_object_lighting_detail
{
void SetLightmapST(const Vector4f& baked, const Vector4f& realtime)
{
    static const int s_Baked = BuiltinVectorIndex("orrery_LightmapST");
    static const int s_Realtime = BuiltinVectorIndex("orrery_DynamicLightmapST");
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    SetBuiltinVector(values, s_Baked, baked);
    SetBuiltinVector(values, s_Realtime, realtime);
}
} // namespace per_object_lighting_detail

LightmapSTCache::LightmapSTCache(BatchRenderer& batcher) : m_Batcher(batcher)
{
    // Scale (1, 1) and offset (0, 0) leave lightmap coordinates unchanged. Writing them here is
    // what makes the initial m_DefaultApplied = true correct.
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    per_object_lighting_detail::SetLightmapST(identity, identity);
}

void LightmapSTCache::Apply(const RenderNode& node)
{
    // Indices 0xFFFE and 0xFFFF both mean no lightmap. A node with lightmapIndex 3 and realtime
    // index 0xFFFF is therefore not "none" and gets its own scale-offsets, unless it belongs to a
    // static batch, which takes the identity whatever its indices are.
    const bool none = node.lightmapIndex >= 0xFFFE && node.realtimeLightmapIndex >= 0xFFFE;
    if (none || node.staticBatchSubMeshCount != 0)
    {
        if (m_DefaultApplied)
            return;
        m_Batcher.Flush(kBatchBreakLightmaps);
        const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
        per_object_lighting_detail::SetLightmapST(identity, identity);
        m_DefaultApplied = true;
        return;
    }
    // There is no comparison on this path: each node that gets here flushes, even when its
    // scale-offsets equal the previous node's. Clearing the flag makes the next default node write
    // the identity again.
    m_DefaultApplied = false;
    m_Batcher.Flush(kBatchBreakLightmaps);
    per_object_lighting_detail::SetLightmapST(node.lightmapST, node.realtimeLightmapST);
}

ReflectionProbeCache::ReflectionProbeCache(BatchRenderer& batcher) : m_Batcher(batcher)
{
    // The memset also clears padding bytes, which matters because Apply compares the whole struct
    // with memcmp. A cleared sample has texture id 0 in both slots, so the device starts with the
    // black cube in each.
    std::memset(static_cast<void*>(&m_Applied), 0, sizeof(m_Applied));
    ApplyToDevice(m_Applied);
}

void ReflectionProbeCache::Apply(const ReflectionSample& sample)
{
    if (std::memcmp(&sample, &m_Applied, sizeof(sample)) == 0)
        return;
    m_Batcher.Flush(kBatchBreakReflectionProbes);
    // Copied as bytes, padding included, so that the same sample compares equal next time; a
    // member-wise assignment need not copy the padding.
    std::memcpy(&m_Applied, &sample, sizeof(sample));
    ApplyToDevice(sample);
}

void ReflectionProbeCache::ApplyToDevice(const ReflectionSample& sample)
{
    static const char* const s_Names[2][5] = {
        {"orrery_SpecCube0_HDR", "orrery_SpecCube0_BoxMax", "orrery_SpecCube0_BoxMin", "orrery_SpecCube0_ProbePosition",
         "orrery_SpecCube0"},
        {"orrery_SpecCube1_HDR", "orrery_SpecCube1_BoxMax", "orrery_SpecCube1_BoxMin", "orrery_SpecCube1_ProbePosition",
         "orrery_SpecCube1"}};
    static const int s_Vectors[2][4] = {{BuiltinVectorIndex(s_Names[0][0]), BuiltinVectorIndex(s_Names[0][1]),
                                         BuiltinVectorIndex(s_Names[0][2]), BuiltinVectorIndex(s_Names[0][3])},
                                        {BuiltinVectorIndex(s_Names[1][0]), BuiltinVectorIndex(s_Names[1][1]),
                                         BuiltinVectorIndex(s_Names[1][2]), BuiltinVectorIndex(s_Names[1][3])}};
    static const int s_Cubes[2] = {per_object_lighting_detail::BuiltinTexEnvIndex("orrery_SpecCube0"),
                                   per_object_lighting_detail::BuiltinTexEnvIndex("orrery_SpecCube1")};
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (int slot = 0; slot < 2; slot++)
    {
        const ReflectionSample::Slot& probe = sample.probes[slot];
        // The shader wants box corners, the sample stores centre and extent. Centre (2, 0, 0) with
        // extent (1, 1, 1) gives BoxMax (3, 1, 1) and BoxMin (1, -1, -1).
        const Vector3f centre = probe.box.GetCenter(), extent = probe.box.GetExtent();
        SetBuiltinVector(values, s_Vectors[slot][0], probe.hdrDecodeValues);
        SetBuiltinVector(values, s_Vectors[slot][1], Vector4f(centre + extent, 1.0f));
        // One blend factor serves both probes, so it travels in slot 0's w; slot 1 has 1 there.
        SetBuiltinVector(values, s_Vectors[slot][2], Vector4f(centre - extent, slot == 0 ? sample.blendFactor : 1.0f));
        SetBuiltinVector(values, s_Vectors[slot][3], Vector4f(probe.position, probe.boxProjection));
        if (s_Cubes[slot] < 0)
            continue;
        Tintwork::TexEnv& env = values.GetWritableTexEnvParam(s_Cubes[slot]);
        // A cube sampler never reads an absent texture: the black cube stands in.
        env.m_TextureID = probe.textureID.m_ID != 0 ? probe.textureID : builtintex::GetBlackCubeTextureID();
        env.m_TexDim = kTexDimCUBE;
    }
}

void LODFadeCache::ApplyValueOnly(float fade)
{
    if (fade == m_Last)
        return;
    m_Last = fade;
    m_Batcher.Flush(kBatchBreakInstancingFlags);
    static const int s_Index = BuiltinVectorIndex("orrery_LODFade");
    // The second component is the fade rounded to the nearest fifteenth. The cast truncates toward
    // zero, so the half added must have the sign of the fade: 0.5 gives int(7.5 + 0.5) = 8 and
    // 8/15 = 0.533, and -0.5 gives -8/15.
    const float quantized = float(int(fade * 15.0f + (fade < 0 ? -0.5f : 0.5f))) / 15.0f;
    SetBuiltinVector(GetGfxDevice().GetBuiltinParamValues(), s_Index, Vector4f(fade, quantized, 0.0f, 0.0f));
}

uint32_t GetCurrentRenderOptions()
{
    // Without quality settings the result is 0, the same as with soft vegetation off.
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation ? 1u : 0u;
}

void SetupLODFadeKeyword(Tintwork::ShaderPassContext& context, int mode)
{
    static const int s_CrossFade = keywords::Create("LOD_FADE_CROSSFADE");
    static const int s_Percentage = keywords::Create("LOD_FADE_PERCENTAGE");
    // Both keywords are written on each call, so any mode other than 1 or 3 turns both off and
    // nothing is left over from the previous object.
    context.keywords.set(size_t(s_CrossFade), mode == 1);
    context.keywords.set(size_t(s_Percentage), mode == 3);
}

void SetupObjectLightmaps(Tintwork::ShaderPassContext& context, uint16_t lightmapIndex, uint16_t realtimeIndex,
                          const SharedLightmapSettingsData* lightmaps)
{
    static const int s_Directional = keywords::Create("DIRLIGHTMAP_COMBINED");
    static const int s_Baked = keywords::Create("LIGHTMAP_ON");
    static const int s_Realtime = keywords::Create("DYNAMICLIGHTMAP_ON");
    // Null settings, an index of 0xFFFE or above, and a failed lookup all end as a null ids
    // pointer, which the rest of the function treats as no baked lightmap.
    const TextureID* ids =
        lightmaps != nullptr && lightmapIndex < 0xFFFE ? lightmaps->GetLightmapTextureIDs(lightmapIndex) : nullptr;
    const bool baked = ids != nullptr;
    const bool realtime =
        realtimeIndex < 0xFFFE && lightmaps != nullptr && lightmaps->GetRealtimeLightmapIDs(realtimeIndex) != nullptr;
    // Besides the combined mode, the second texture must be something other than the built-in
    // black one; otherwise the object is lit with the plain baked keyword and only ids[0] is
    // bound.
    const bool directional = baked && lightmaps->m_LightmapsMode == kCombinedDirectionalLightmapsMode &&
                             ids[1] != builtintex::GetBlackTextureID();
    context.keywords.set(size_t(s_Directional), directional);
    context.keywords.set(size_t(s_Baked), baked);
    context.keywords.set(size_t(s_Realtime), realtime);
    // Handled before the early return below, because an object can have a realtime lightmap
    // without a baked one.
    if (realtime)
    {
        // The realtime GI atlas's irradiance, a built-in texture parameter as the baked ones.
        static const int s_Irradiance = per_object_lighting_detail::BuiltinTexEnvIndex("orrery_DynamicLightmap");
        if (s_Irradiance >= 0)
        {
            Tintwork::TexEnv& env = GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(s_Irradiance);
            env.m_TextureID = lightmaps->GetRealtimeLightmapIDs(realtimeIndex)->ids[0];
            env.m_TexDim = kTexDim2D;
        }
    }
    // The old baked textures stay bound; with LIGHTMAP_ON off this object's shader variant is not
    // the lightmapped one.
    if (!baked)
        return;
    // Both samplers are built-in texture parameters: the device binds them from its built-in
    // values, not from the global property sheet.
    static const int s_Params[2] = {per_object_lighting_detail::BuiltinTexEnvIndex("orrery_Lightmap"),
                                    per_object_lighting_detail::BuiltinTexEnvIndex("orrery_LightmapInd")};
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (int k = 0; k < (directional ? 2 : 1); k++)
    {
        if (s_Params[k] < 0)
            continue;
        Tintwork::TexEnv& env = values.GetWritableTexEnvParam(s_Params[k]);
        env.m_TextureID = ids[k];
        env.m_TexDim = kTexDim2D;
    }
}

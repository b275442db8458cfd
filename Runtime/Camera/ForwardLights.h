#pragma once
// Forward light selection and the light shader set-up of forward passes. For
// each object the forward loop hands over its importance-sorted light list and
// gets a ForwardLightsBlock: the main directional light, the per-pixel lights
// (one additive pass each), up to four per-vertex lights, and the rest folded
// into the object's spherical harmonics with ambient light, plus the fades that
// let lights slide between these treatments.
//
//   dynamic_array<uint8_t> blocks(kMemTempJobAlloc);     // one per camera
//   size_t offset = blocks.size();
//   FindForwardLightsForObject(blocks, culled, culledCount, activeLights, node, false, params, 0.0f);
//   const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(&blocks[offset]);
//   SetupForwardBaseLights(block, passContext, spotCookie, attenuation);   // base pass
//   for (int i = 0; i < block.numPixelLights; i++)                         // additive passes
//       SetupForwardAddLight(*block.GetLights()[i]->lightData, block.GetAddLightMultiplier(i), passContext,
//                            block.GetLights()[i]->cookieTextureRef, spotCookie, attenuation);
//
// Selection runs where the render loop prepares a camera and writes only its own
// byte array; the set-up functions write the given pass context and the device's
// built-in values, on the thread that runs the loop. No locks.
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstdint>

class GfxDevice;
struct RenderNode;
struct TextureRef;
namespace Tintwork
{
struct ShaderPassContext;
}

// Where the built-in light values sit in the device's vector and matrix tables.
namespace builtin_light_params
{
enum : int
{
    kVecVertexLightParams = 32,
    kVecLightModelAmbient = 33,
    kVecWorldSpaceLightPos0 = 34,
    kVecLightColor0 = 35,
    kVecShadowColor = 63,
    kVecSHAr = 67, // SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC follow
    kVec4LightPosX0 = 79,
    kVec4LightPosY0 = 80,
    kVec4LightPosZ0 = 81,
    kVec4LightAtten0 = 82,
    kVecFogStart = 83,
    kVecFogEnd = 84,
    kVecFogDensity = 85,
    kVecFogColor = 86,
    kVecFogParams = 87,
    kVecAmbientSky = 94,
    kVecAmbientEquator = 95,
    kVecAmbientGround = 96,
    kVecIndirectSpecColor = 97,
    kMatWorldToLight = 15
};
// Bits of the keyword set.
enum : int
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordFogLinear = 17,
    kKeywordFogExp = 18,
    kKeywordFogExp2 = 19,
    kKeywordVertexLightOn = 21
};
} // namespace builtin_light_params

// One entry of a node's light list: an index into the camera's ActiveLights and its weight.
struct CulledLight
{
    uint32_t lightIndex;
    float importance;
};

// What a render loop reads of the probes: the ambient probe and the active scene's
// light probes (LightProbeSampling.h interpolates them), copied once per loop.
class LightProbes;
class LightmapSettings;
class RenderSettings;
struct LightProbeContext
{
    LightProbeContext() { ambientProbe.SetZero(); }
    void Init(const LightmapSettings* lightmaps, const RenderSettings* settings);
    SphericalHarmonicsL2 ambientProbe;
    float indirectOutputScale = 1.0f;
    const LightProbes* probes = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* realtimeCoefficients = nullptr;
    bool probesBaked = false;
    bool probesTetrahedralized = false;
};

enum FindForwardLightsFlags : uint8_t
{
    kForwardLightsLightmapped = 1 << 0,
    kForwardLightsVertexLitPass = 1 << 1,
    kForwardLightsProbeShift = 2, // bits 2 to 4: the probe coefficient type
    kForwardLightsNoPixelLights = 1 << 5,
    kForwardLightsNoPerObjectLights = 1 << 6
};

struct FindForwardLightsParams
{
    uint8_t flags = 0;
    int32_t pixelLightLimit = 0; // the quality level's "pixelLightCount", or 0
    LightProbeContext probeContext;

    int GetProbeCoefficientType() const { return (flags >> kForwardLightsProbeShift) & 7; }
};

// The block header; the light pointers and then their attenuations follow it.
struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    int32_t probeCoefficientType;
    const ActiveLight* mainLight;
    float mainLightAttenuation;
    int32_t numPixelLights;
    int32_t numVertexLights;
    float lastPixelLightFade;
    float lastVertexLightFade;

    int GetLightCount() const { return numPixelLights + numVertexLights; }
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const float* GetLightAttenuations() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    // Bytes of the header, pointers and attenuations.
    size_t GetSize() const
    {
        return sizeof(ForwardLightsBlock) + size_t(GetLightCount()) * (sizeof(const ActiveLight*) + sizeof(float));
    }
    // The intensity multiplier of pixel light i's additive pass: its attenuation, and
    // for the last pixel light also the pixel fade.
    float GetAddLightMultiplier(int pixelLight) const
    {
        const float attenuation = GetLightAttenuations()[pixelLight];
        return pixelLight == numPixelLights - 1 ? attenuation * lastPixelLightFade : attenuation;
    }
};

// Appends one block for the node to blocks (8-byte aligned offsets).
void FindForwardLightsForObject(dynamic_array<uint8_t>& blocks, const CulledLight* lights, uint32_t lightCount,
                                const ActiveLights& activeLights, const RenderNode& node, bool dropOffScreenLights,
                                const FindForwardLightsParams& params, float probeOcclusionFade);

// The base pass: main light, four vertex lights ("VERTEXLIGHT_ON"); at most four vertex lights.
void SetupForwardBaseLights(const ForwardLightsBlock& block, Tintwork::ShaderPassContext& context,
                            const TextureRef& defaultSpotCookie, const TextureRef& attenuationTexture);
// One additive pass for one light, with its intensity multiplier.
void SetupForwardAddLight(const SharedLightData& light, float multiplier, Tintwork::ShaderPassContext& context,
                          const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                          const TextureRef& attenuationTexture);
// A vertex-lit pass from a block built with the vertex-lit flag (up to eight lights).
void SetupVertexLights(const ForwardLightsBlock& block, Tintwork::ShaderPassContext& context);
// Up to eight vertex-light records; 0 clears them.
void SetupVertexLightShaderParams(int count, const GfxVertexLight* lights, Tintwork::ShaderPassContext& context);
void SetupLightShaderProperties(const SharedLightData& light, float multiplier, Tintwork::ShaderPassContext& context,
                                const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                                const TextureRef& attenuationTexture);
void SetupLightShaderKeyword(const SharedLightData& light, Tintwork::ShaderPassContext& context);
// False (and the output untouched) for directional lights without a cookie and for area lights.
bool CalculateLightMatrix(const SharedLightData& light, Matrix4x4f* out);

// The seven SH shader vectors ("orrery_SHAr" to "orrery_SHC") of a probe.
void SetSHConstants(BuiltinShaderParamValues& values, const SphericalHarmonicsL2& sh);

// Scissoring of additive passes for spot and point lights.
void SetLightScissorRect(const Rectf* rects, bool stereo, const Rectf& viewport, bool addViewportOrigin, int width,
                         int unused, GfxDevice& device);
RectInt CalcLightScissorRect(const Rectf& rect, const Rectf& viewport, bool addViewportOrigin);
void ClearScissorRect(bool restore, const RectInt& previous, GfxDevice& device);

// 1 / (25 d^2 / r^2 + 1): no fade to zero near the range.
float LightAttenuateApprox(float distanceSqr, float rangeSqr);
float GetRenderModeSortBias(LightRenderMode mode);
// Parts of FindForwardLightsForObject.
void FindDirectAttenuationFromProbe(ForwardLightsBlock* block, bool unused, int lightCount, const RenderNode& node,
                                    const FindForwardLightsParams& params, float fade);
void AddLightToSH(const AABB& bounds, const SharedLightData& light, ForwardLightsBlock* block, float weight);

#pragma once
// What the deferred and prepass lighting passes decide per light before they
// draw it: which lighting layers a light leaves out, the stencil values of the
// light volume marking and of the light draw, and how the light's volume is
// rasterised.
//
//   LightingLayers layers;
//   layers.InitFromUsedLightMask(usedLayers & GetAllLayersExcludedByAtLeastALight(lights));
//   const uint32_t excluded = LightMask(light.cullingMask, layers);
//   const GfxStencilState draw = MakeLightDrawStencilState(excluded, 128, marked);
//
// Plain values: any thread.
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class ActiveLights;

// Stencil layout of the G-buffer and prepass base passes.
enum : uint8_t
{
    kStencilNonBackground = 128,
    kStencilNoBakedLighting = 64,
    kStencilLightVolumeMark = 16,
    kStencilGeometryWriteMask = 0xCF // bits 4 and 5 stay free
};

// Up to four layers that some light leaves out get a stencil bit of their own.
struct LightingLayers
{
    uint32_t usedLightMask = 0;
    int32_t layerToBit[32];
    int32_t count = 0;

    LightingLayers();
    // The lowest-numbered layers of the mask get bits 3, 2, 1 and 0; later ones none.
    void InitFromUsedLightMask(uint32_t mask);
    // The stencil bit value (1 << bit) of the layer, 0 when it has none.
    uint32_t GetStencilBits(int layer) const;
};

// The stencil bits of the lighting layers outside a light's culling mask (0 for all layers).
uint32_t LightMask(uint32_t cullingMask, const LightingLayers& layers);
// Layers outside the culling mask of at least one light (masks of 0 ignored); 0 without lights.
uint32_t GetAllLayersExcludedByAtLeastALight(const ActiveLights& lights);

// The G-buffer (and prepass base) stencil state: every drawn pixel writes its reference.
GfxStencilState MakeGeometryStencilState();
// The stencil state that marks the light volume's covered pixels (bit 4, inverted on depth fail).
GfxStencilState MakeStencilMarkingState(uint32_t excluded);
// The light draw's stencil test: base pixels outside excluded layers, inside the mark when marked.
GfxStencilState MakeLightDrawStencilState(uint32_t excluded, uint32_t base, bool marked);
// The stencil state of a reflection probe's draw.
GfxStencilState MakeReflectionProbeStencilState(bool marked);
// The reference value for the light draw and for the marking.
uint32_t LightDrawStencilRef(uint32_t base, bool marked);
uint32_t StencilMarkingRef(uint32_t excluded, uint32_t base);
// 192 for lights that light only pixels without baked lighting (lightmap mode 1), else 128.
uint32_t LightStencilBase(int lightmapModeForRender);

// How a light's volume is drawn: as a screen quad, or as its mesh with a cull mode and depth test.
struct LightVolumeRaster
{
    bool quad;
    bool marked; // the volume is marked in the stencil first
    CullMode cull;
    uint8_t depthFunc;
};
LightVolumeRaster ChooseLightVolumeRaster(LightType type, bool crossesNearPlane, bool crossesFarPlane,
                                          int lightmapModeForRender);

// The geometry a light is drawn with: screen quads, or a mesh of the light's volume.
enum LightMesh
{
    kLightMeshQuad,
    kLightMeshIcosahedron,
    kLightMeshIcosphere, // point lights larger than a quarter of the screen
    kLightMeshPyramid
};
LightMesh ChooseLightMesh(LightType type, float screenSize, bool forceQuad);
// The mesh's matrix: a sphere at the position scaled by the extent; the pyramid along the
// light's matrix, its base widened by extent / cotangent of half the spot angle.
Matrix4x4f LightMeshMatrix(LightMesh mesh, const Vector3f& position, const Matrix4x4f& lightToWorld, float extent,
                           float cotanHalfSpotAngle);

// "_SrcBlend" and "_DstBlend" of the light draw: added in HDR, multiplied into the LDR buffer.
void GetLightBlendFactors(bool hdr, float& src, float& dst);
// "orrery_LightmapFade" and "_LightShadowData" from the loop's shadow fade: a light with baked
// lighting (lightmap mode for render not 0) fades its realtime shadow in the lightmap values.
void CalculateLightFadeValues(const Vector4f& fade, float shadowStrength, int lightmapModeForRender,
                              Vector4f& lightmapFade, Vector4f& lightShadowData);

/*
 * Turns a light's culling mask, base value and clip-plane crossings into stencil states,
 * references, raster settings and shader constants, without global state. InitFromUsedLightMask
 * hands out layer bits, LightMask collects the excluded ones, and these feed both the marking and
 * the draw state. The geometry state writes the base value, marking flips bit 4 on depth failure,
 * and the marked draw tests that bit and clears it. States and references come from separate
 * functions, so both must be given the same base, excluded and marked values.
 */
#include "Runtime/Camera/LightingPassHelpers.h"

#include "Runtime/Camera/LightManager.h"

namespace lighting_pass_helpers_detail
{
// Stencil operations of the device's stencil record.
enum : uint8_t
{
    kOpKeep = 0,
    kOpZero = 1,
    kOpReplace = 2,
    kOpInvert = 5
};

GfxStencilState MakeStencil(uint8_t readMask, uint8_t writeMask, uint8_t func, uint8_t pass, uint8_t fail,
                            uint8_t depthFail)
{
    GfxStencilState s;
    s.stencilEnable = 1;
    s.readMask = readMask;
    s.writeMask = writeMask;
    s.stencilFuncFront = s.stencilFuncBack = func;
    s.stencilPassOpFront = s.stencilPassOpBack = pass;
    s.stencilFailOpFront = s.stencilFailOpBack = fail;
    s.stencilZFailOpFront = s.stencilZFailOpBack = depthFail;
    return s;
}
} // namespace lighting_pass_helpers_detail

using namespace lighting_pass_helpers_detail;

LightingLayers::LightingLayers()
{
    for (int32_t& bit : layerToBit)
        bit = -1;
}

// Mask 0x104 gives layer 2 bit 3 and layer 8 bit 2. The count includes used layers past the
// fourth, which get no bit and so add nothing in LightMask.
void LightingLayers::InitFromUsedLightMask(uint32_t mask)
{
    usedLightMask = mask;
    count = 0;
    int nextBit = 3;
    for (int layer = 0; layer < 32; layer++)
    {
        layerToBit[layer] = -1;
        if ((mask & (1u << layer)) == 0)
            continue;
        if (count <= 3)
            layerToBit[layer] = nextBit;
        nextBit--;
        count++;
    }
}

uint32_t LightingLayers::GetStencilBits(int layer) const
{
    if (layer < 0 || layer >= 32 || layerToBit[layer] < 0)
        return 0;
    return 1u << layerToBit[layer];
}

uint32_t LightMask(uint32_t cullingMask, const LightingLayers& layers)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t excluded = 0;
    for (int layer = 0; layer < 32; layer++)
        if ((cullingMask & (1u << layer)) == 0)
            excluded |= layers.GetStencilBits(layer);
    return excluded;
}

// Intersects the nonzero masks and inverts the result: 0xFFFFFFFF and 0xFFFFFFFB leave 0xFFFFFFFB,
// so the return value is 4, which is layer 2.
uint32_t GetAllLayersExcludedByAtLeastALight(const ActiveLights& lights)
{
    if (lights.lights.empty())
        return 0;
    uint32_t lit = 0xFFFFFFFFu;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            lit &= light.cullingMask;
    return ~lit;
}

GfxStencilState MakeGeometryStencilState()
{
    return MakeStencil(0xFF, kStencilGeometryWriteMask, kFuncAlways, kOpReplace, kOpKeep, kOpKeep);
}

// An even number of depth failures on a pixel cancels out and an odd number leaves bit 4 flipped.
// With excluded layers, a pixel is skipped only when its whole stencil byte equals the reference
// from StencilMarkingRef.
GfxStencilState MakeStencilMarkingState(uint32_t excluded)
{
    return MakeStencil(0xFF, kStencilLightVolumeMark, excluded != 0 ? kFuncNotEqual : kFuncAlways, kOpKeep, kOpKeep,
                       kOpInvert);
}

GfxStencilState MakeLightDrawStencilState(uint32_t excluded, uint32_t base, bool marked)
{
    // Excluded bits are in the read mask but not in the reference, so they must be clear. With
    // excluded 4 and base 128 the mask is 148 and the reference 144: a pixel of 144 passes, one of
    // 148 fails. Every outcome zeroes bit 4, so covered pixels keep no mark for the next light.
    if (marked)
        return MakeStencil(uint8_t(excluded | base | kStencilLightVolumeMark), kStencilLightVolumeMark, kFuncEqual,
                           kOpZero, kOpZero, kOpZero);
    return MakeStencil(uint8_t(excluded | base), 0xFF, kFuncEqual, kOpKeep, kOpKeep, kOpKeep);
}

GfxStencilState MakeReflectionProbeStencilState(bool marked)
{
    if (marked)
        return MakeStencil(kStencilNonBackground | kStencilLightVolumeMark, kStencilLightVolumeMark, kFuncEqual,
                           kOpZero, kOpZero, kOpZero);
    return MakeStencil(kStencilNonBackground, 0xFF, kFuncEqual, kOpKeep, kOpKeep, kOpKeep);
}

uint32_t LightDrawStencilRef(uint32_t base, bool marked)
{
    return marked ? base | kStencilLightVolumeMark : base;
}

uint32_t StencilMarkingRef(uint32_t excluded, uint32_t base)
{
    return base | excluded;
}

uint32_t LightStencilBase(int lightmapModeForRender)
{
    return lightmapModeForRender == 1 ? kStencilNonBackground | kStencilNoBakedLighting : kStencilNonBackground;
}

LightVolumeRaster ChooseLightVolumeRaster(LightType type, bool crossesNearPlane, bool crossesFarPlane,
                                          int lightmapModeForRender)
{
    const bool local = type == kLightSpot || type == kLightPoint;
    LightVolumeRaster raster;
    // A local volume cut by both planes has neither its near nor its far faces whole, so a quad
    // replaces the mesh.
    raster.quad = !local || (crossesNearPlane && crossesFarPlane);
    raster.marked = local && !crossesNearPlane && !crossesFarPlane && lightmapModeForRender == 0;
    // A volume that holds the camera shows only its far faces, behind the lit surfaces.
    const bool inside = local && crossesNearPlane && !crossesFarPlane;
    raster.cull = inside ? kCullFront : kCullBack;
    raster.depthFunc = inside ? kFuncGreater : kFuncLEqual;
    return raster;
}

LightMesh ChooseLightMesh(LightType type, float screenSize, bool forceQuad)
{
    if (forceQuad)
        return kLightMeshQuad;
    if (type == kLightPoint)
        return screenSize > 0.25f ? kLightMeshIcosphere : kLightMeshIcosahedron;
    if (type == kLightSpot)
        return kLightMeshPyramid;
    return kLightMeshQuad;
}

Matrix4x4f LightMeshMatrix(LightMesh mesh, const Vector3f& position, const Matrix4x4f& lightToWorld, float extent,
                           float cotanHalfSpotAngle)
{
    Matrix4x4f m = Matrix4x4f::identity;
    if (mesh == kLightMeshIcosahedron || mesh == kLightMeshIcosphere)
    {
        m.SetTranslate(position);
        m.Scale(Vector3f(extent, extent, extent));
    }
    else if (mesh == kLightMeshPyramid)
    {
        m = lightToWorld;
        // Dividing by the cotangent multiplies by the tangent: extent 10 and cotangent 2 give a
        // side of 5. A cotangent of 0 would divide by zero, so the side falls back to the extent.
        const float side = cotanHalfSpotAngle != 0.0f ? extent / cotanHalfSpotAngle : extent;
        m.Scale(Vector3f(side, side, extent));
    }
    return m;
}

void GetLightBlendFactors(bool hdr, float& src, float& dst)
{
    // Blend factors: Zero 0, One 1, DstColor 2.
    src = hdr ? 1.0f : 2.0f;
    dst = hdr ? 1.0f : 0.0f;
}

// The z and w fade terms go to one output and are zero in the other. A strength of 0.8 gives a
// shadow x of about 0.2. The fade argument must not be the same object as lightmapFade, which is
// written before fade is read again.
void CalculateLightFadeValues(const Vector4f& fade, float shadowStrength, int lightmapModeForRender,
                              Vector4f& lightmapFade, Vector4f& lightShadowData)
{
    const bool baked = lightmapModeForRender != 0;
    lightmapFade = Vector4f(fade.x, fade.y, baked ? fade.z : 0.0f, baked ? fade.w : 0.0f);
    lightShadowData = Vector4f(1.0f - shadowStrength, fade.y, baked ? 0.0f : fade.z, baked ? 0.0f : fade.w);
}

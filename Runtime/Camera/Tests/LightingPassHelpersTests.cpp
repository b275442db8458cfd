// The per-light decisions of the deferred and prepass lighting: lighting-layer
// stencil bits, the layers lights leave out, the stencil states of marking and
// drawing a light, and how a light volume is rasterised.
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightingPassHelpers.h"

#include <gtest/gtest.h>

namespace lighting_pass_helpers_tests
{
// The four lowest used layers get bits 3, 2, 1, 0; a fifth and later ones none, but they count.
TEST(LightingLayers, TheFourLowestUsedLayersGetBitsThreeToZero)
{
    LightingLayers layers;
    layers.InitFromUsedLightMask((1u << 2) | (1u << 5) | (1u << 6) | (1u << 9) | (1u << 30) | (1u << 31));
    EXPECT_EQ(6, layers.count);
    const int expected[32] = {-1, -1, 3,  -1, -1, 2,  1,  -1, -1, 0,  -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int layer = 0; layer < 32; layer++)
        EXPECT_EQ(expected[layer], layers.layerToBit[layer]) << "layer " << layer;
    EXPECT_EQ(8u, layers.GetStencilBits(2));
    EXPECT_EQ(1u, layers.GetStencilBits(9));
    EXPECT_EQ(0u, layers.GetStencilBits(30));
    EXPECT_EQ(0u, layers.GetStencilBits(-1));
    EXPECT_EQ(0u, layers.GetStencilBits(32));

    // A new frame's mask starts afresh.
    layers.InitFromUsedLightMask(1u << 31);
    EXPECT_EQ(1, layers.count);
    EXPECT_EQ(3, layers.layerToBit[31]);
    EXPECT_EQ(-1, layers.layerToBit[2]);
}

TEST(LightingLayers, ALightExcludesOnlyTheLayersThatHaveABit)
{
    LightingLayers layers;
    layers.InitFromUsedLightMask((1u << 1) | (1u << 4) | (1u << 7) | (1u << 8) | (1u << 12));
    struct Case
    {
        uint32_t cullingMask;
        uint32_t excluded;
    } const cases[] = {
        {0xFFFFFFFFu, 0u},                   // every layer lit
        {~(1u << 4), 4u},                    // layer 4 has bit 2
        {~((1u << 1) | (1u << 8)), 8u | 1u}, // bits 3 and 0
        {~(1u << 12), 0u},                   // the fifth layer has no bit: lit all the same
        {~(1u << 3), 0u},                    // a layer no deferred object uses
        {0u, 15u},                           // nothing lit: every bit
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.excluded, LightMask(c.cullingMask, layers)) << std::hex << c.cullingMask;
}

TEST(LightingLayers, LayersExcludedByAtLeastALightIgnoreEmptyMasks)
{
    ActiveLights lights;
    EXPECT_EQ(0u, GetAllLayersExcludedByAtLeastALight(lights)) << "no lights";
    lights.lights.resize_initialized(3);
    lights.lights[0].cullingMask = ~(1u << 3);
    lights.lights[1].cullingMask = 0; // ignored
    lights.lights[2].cullingMask = ~(1u << 5);
    EXPECT_EQ((1u << 3) | (1u << 5), GetAllLayersExcludedByAtLeastALight(lights));
    lights.lights[0].cullingMask = lights.lights[2].cullingMask = 0xFFFFFFFFu;
    EXPECT_EQ(0u, GetAllLayersExcludedByAtLeastALight(lights));
    lights.lights.clear();
}

void ExpectStencil(const GfxStencilState& s, uint8_t read, uint8_t write, uint8_t func, uint8_t pass, uint8_t fail,
                   uint8_t depthFail)
{
    EXPECT_EQ(1, s.stencilEnable);
    EXPECT_EQ(read, s.readMask);
    EXPECT_EQ(write, s.writeMask);
    for (uint8_t f : {s.stencilFuncFront, s.stencilFuncBack})
        EXPECT_EQ(func, f);
    for (uint8_t op : {s.stencilPassOpFront, s.stencilPassOpBack})
        EXPECT_EQ(pass, op);
    for (uint8_t op : {s.stencilFailOpFront, s.stencilFailOpBack})
        EXPECT_EQ(fail, op);
    for (uint8_t op : {s.stencilZFailOpFront, s.stencilZFailOpBack})
        EXPECT_EQ(depthFail, op);
}

// Operations: keep 0, zero 1, replace 2, invert 5.
TEST(LightStencil, MarkingAndDrawingStatesFollowTheLayout)
{
    {
        SCOPED_TRACE("geometry");
        ExpectStencil(MakeGeometryStencilState(), 0xFF, 0xCF, kFuncAlways, 2, 0, 0);
    }
    {
        SCOPED_TRACE("marking without excluded layers");
        ExpectStencil(MakeStencilMarkingState(0), 0xFF, 0x10, kFuncAlways, 0, 0, 5);
        EXPECT_EQ(192u, StencilMarkingRef(0, 192));
    }
    {
        SCOPED_TRACE("marking with excluded layers");
        ExpectStencil(MakeStencilMarkingState(5), 0xFF, 0x10, kFuncNotEqual, 0, 0, 5);
        EXPECT_EQ(197u, StencilMarkingRef(5, 192));
    }
    {
        SCOPED_TRACE("light, unmarked");
        ExpectStencil(MakeLightDrawStencilState(2, 128, false), 130, 0xFF, kFuncEqual, 0, 0, 0);
        EXPECT_EQ(128u, LightDrawStencilRef(128, false));
    }
    {
        SCOPED_TRACE("light, marked");
        ExpectStencil(MakeLightDrawStencilState(2, 192, true), 210, 0x10, kFuncEqual, 1, 1, 1);
        EXPECT_EQ(208u, LightDrawStencilRef(192, true));
    }
    {
        SCOPED_TRACE("probes");
        ExpectStencil(MakeReflectionProbeStencilState(false), 0x80, 0xFF, kFuncEqual, 0, 0, 0);
        ExpectStencil(MakeReflectionProbeStencilState(true), 0x90, 0x10, kFuncEqual, 1, 1, 1);
    }
    EXPECT_EQ(192u, LightStencilBase(1)) << "mixed lights light only pixels without baked lighting";
    EXPECT_EQ(128u, LightStencilBase(0));
    EXPECT_EQ(128u, LightStencilBase(2));
}

// Directional lights and volumes across both planes are quads; a local volume that holds the
// camera shows its far faces (front culling, depth test greater) and is not marked.
TEST(LightVolume, TheCameraInsideAVolumeDrawsItsFarFaces)
{
    struct Case
    {
        LightType type;
        bool nearPlane, farPlane;
        int lightmapMode;
        bool quad, marked;
        CullMode cull;
        uint8_t depthFunc;
    } const cases[] = {
        {kLightPoint, false, false, 0, false, true, kCullBack, kFuncLEqual},
        {kLightPoint, true, false, 0, false, false, kCullFront, kFuncGreater},
        {kLightSpot, true, false, 0, false, false, kCullFront, kFuncGreater},
        {kLightSpot, false, true, 0, false, false, kCullBack, kFuncLEqual},
        {kLightPoint, true, true, 0, true, false, kCullBack, kFuncLEqual},
        {kLightSpot, false, false, 1, false, false, kCullBack, kFuncLEqual}, // mixed: not marked
        {kLightDirectional, false, false, 0, true, false, kCullBack, kFuncLEqual},
        {kLightDirectional, true, false, 0, true, false, kCullBack, kFuncLEqual},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " near " << c.nearPlane << " far " << c.farPlane
                                        << " mode " << c.lightmapMode);
        const LightVolumeRaster raster = ChooseLightVolumeRaster(c.type, c.nearPlane, c.farPlane, c.lightmapMode);
        EXPECT_EQ(c.quad, raster.quad);
        EXPECT_EQ(c.marked, raster.marked);
        EXPECT_EQ(c.cull, raster.cull);
        EXPECT_EQ(c.depthFunc, raster.depthFunc);
    }
}
// Point lights small on screen (a quarter or less) take the icosahedron; spot lights the
// pyramid; quads when forced and for every other type.
TEST(LightVolume, TheMeshFollowsTypeScreenSizeAndTheQuadFlag)
{
    struct Case
    {
        LightType type;
        float screenSize;
        bool forceQuad;
        LightMesh mesh;
    } const cases[] = {
        {kLightPoint, 0.25f, false, kLightMeshIcosahedron}, {kLightPoint, 0.26f, false, kLightMeshIcosphere},
        {kLightPoint, 0.9f, true, kLightMeshQuad},          {kLightSpot, 0.1f, false, kLightMeshPyramid},
        {kLightSpot, 0.1f, true, kLightMeshQuad},           {kLightDirectional, 0.0f, false, kLightMeshQuad},
        {kLightArea, 0.1f, false, kLightMeshQuad}};
    for (const Case& c : cases)
        EXPECT_EQ(c.mesh, ChooseLightMesh(c.type, c.screenSize, c.forceQuad))
            << "type " << int(c.type) << " size " << c.screenSize << " quad " << c.forceQuad;

    // A sphere of radius 4 around (1, 2, 3); the pyramid of a 90-degree spot (cotangent 1) of range
    // 4 reaches (4, 4, 4) in light space.
    const Matrix4x4f sphere = LightMeshMatrix(kLightMeshIcosphere, Vector3f(1, 2, 3), Matrix4x4f::identity, 4.0f, 0.0f);
    EXPECT_TRUE(CompareApproximately(Vector3f(5, 2, 3), sphere.MultiplyPoint3(Vector3f(1, 0, 0)), 1e-5f));
    Matrix4x4f lightToWorld;
    lightToWorld.SetTranslate(Vector3f(0, 10, 0));
    const Matrix4x4f pyramid = LightMeshMatrix(kLightMeshPyramid, Vector3f(0, 10, 0), lightToWorld, 4.0f, 2.0f);
    EXPECT_TRUE(CompareApproximately(Vector3f(2, 12, 4), pyramid.MultiplyPoint3(Vector3f(1, 1, 1)), 1e-5f))
        << "the base is half as wide for a cotangent of 2";
}

TEST(LightVolume, BlendAndFadeValuesFollowHDRAndBakedLighting)
{
    float src = 0, dst = 0;
    GetLightBlendFactors(true, src, dst);
    EXPECT_EQ(1.0f, src);
    EXPECT_EQ(1.0f, dst);
    GetLightBlendFactors(false, src, dst);
    EXPECT_EQ(2.0f, src) << "DstColor";
    EXPECT_EQ(0.0f, dst) << "Zero";

    const Vector4f fade(0.0f, 25.0f, 0.5f, -3.0f);
    Vector4f lightmapFade, shadowData;
    CalculateLightFadeValues(fade, 0.8f, 0, lightmapFade, shadowData);
    EXPECT_TRUE(CompareApproximately(Vector4f(0.0f, 25.0f, 0.0f, 0.0f), lightmapFade, 1e-6f));
    EXPECT_TRUE(CompareApproximately(Vector4f(0.2f, 25.0f, 0.5f, -3.0f), shadowData, 1e-6f)) << "realtime fades";
    CalculateLightFadeValues(fade, 0.8f, 1, lightmapFade, shadowData);
    EXPECT_TRUE(CompareApproximately(Vector4f(0.0f, 25.0f, 0.5f, -3.0f), lightmapFade, 1e-6f));
    EXPECT_TRUE(CompareApproximately(Vector4f(0.2f, 25.0f, 0.0f, 0.0f), shadowData, 1e-6f)) << "baked lighting fades";
}
} // namespace lighting_pass_helpers_tests

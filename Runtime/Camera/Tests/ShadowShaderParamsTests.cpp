// Shadow availability, keywords, cascade and fade values, and the per-camera shadow-map cache.
#include <gtest/gtest.h>

#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

using shadow_tests::ScopedShadowQuality;

namespace shadow_params_tests
{
// The three capability flags a device with native shadow samplers sets, for one test.
class ScopedShadowCaps
{
public:
    // Saves each flag before the chained assignment sets all three to one value. The flags are
    // changed together, so this class covers only full support or none.
    explicit ScopedShadowCaps(bool on)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        m_Saved[0] = caps.m_HasShadows;
        m_Saved[1] = caps.m_HasNativeShadowMap;
        m_Saved[2] = caps.m_HasShadowSamplers;
        caps.m_HasShadows = caps.m_HasNativeShadowMap = caps.m_HasShadowSamplers = on;
    }
    // Restores the flags one by one, since they may have differed from each other before the
    // scope.
    ~ScopedShadowCaps()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasShadows = m_Saved[0];
        caps.m_HasNativeShadowMap = m_Saved[1];
        caps.m_HasShadowSamplers = m_Saved[2];
    }

private:
    // Holds the saved flags in the order shadows, native shadow map, shadow samplers; the
    // constructor and destructor must agree on it.
    bool m_Saved[3];
};
} // namespace shadow_params_tests

using namespace shadow_params_tests;

TEST(ShadowShaderParams, ShadowAvailability)
{
    struct Case
    {
        bool caps;
        int shadows;
        float distance;
        // The last two fields are the expected answers of ShouldUseShadows without and with the
        // distance check.
        bool withoutDistance;
        bool withDistance;
    };
    const Case cases[] = {
        {true, 1, 0.0f, true, false},   // distance 0 counts only when asked for
        {true, 1, 40.0f, true, true},   //
        {true, 0, 40.0f, false, false}, // the quality level has no shadows
        {false, 2, 40.0f, false, false} // no native shadow samplers, as on llvmpipe
    };
    for (const Case& c : cases)
    {
        ScopedShadowCaps caps(c.caps);
        // Capturing the case by reference is fine because the edit function is run inside the
        // constructor, while c is still in scope.
        ScopedShadowQuality quality(
            [&c](QualitySettings::QualitySetting& level)
            {
                level.shadows = c.shadows;
                level.shadowDistance = c.distance;
            });
        // Platform support follows the capability flags alone: the third case has shadows turned
        // off in the quality level, yet the platform still counts as supporting them.
        EXPECT_EQ(c.caps, CheckPlatformSupportsShadows());
        EXPECT_EQ(c.withoutDistance, ShouldUseShadows(false)) << c.shadows << " " << c.distance;
        EXPECT_EQ(c.withDistance, ShouldUseShadows(true)) << c.shadows << " " << c.distance;
    }
    // Soft shadows need all the tested conditions at once. Starting from a passing call, each line
    // after it spoils one of them: the second flag, the quality level dropping from 2 to 1, or a
    // distance of 0.
    EXPECT_TRUE(GetSoftShadowsEnabled(true, true, 2, 10.0f));
    EXPECT_FALSE(GetSoftShadowsEnabled(true, false, 2, 10.0f));
    EXPECT_FALSE(GetSoftShadowsEnabled(true, true, 1, 10.0f));
    EXPECT_FALSE(GetSoftShadowsEnabled(true, true, 2, 0.0f));
}

TEST(ShadowShaderParams, KeywordsSelectExactlyOneShadowKind)
{
    struct Case
    {
        LightType type;
        int shadowType;
        ShadowProjection projection;
        bool screen;
        bool soft;
        int kind;
        bool softOn;
        bool spheres;
    };
    // Soft filtering needs both a soft light and the soft argument: the second row has only the
    // argument and the third only the light type, and both end up off. Split spheres need a
    // directional light with stable fit, so the point and spot rows stay without them despite that
    // projection.
    const Case cases[] = {
        {kLightDirectional, kShadowSoft, kShadowProjStableFit, true, true, kKeywordShadowsScreen, true, true},
        {kLightDirectional, kShadowHard, kShadowProjCloseFit, false, true, kKeywordShadowsDepth, false, false},
        {kLightPoint, kShadowSoft, kShadowProjStableFit, false, false, kKeywordShadowsCube, false, false},
        {kLightSpot, kShadowHard, kShadowProjStableFit, false, false, kKeywordShadowsDepth, false, false},
    };
    for (const Case& c : cases)
    {
        Tintwork::ShaderPassContext context;
        // Set beforehand to show that SetShadowsKeywords leaves it alone.
        // SetCascadedShadowShaderParams is the one that decides it, as the next test checks.
        context.keywords.set(kKeywordShadowsSingleCascade);
        SetShadowsKeywords(context, c.type, c.shadowType, c.projection, c.screen, c.soft);
        // Checks all three kinds rather than just the expected one, so a leftover second kind
        // would be caught.
        for (int keyword : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
            EXPECT_EQ(keyword == c.kind, context.keywords.test(keyword)) << int(c.type) << " " << keyword;
        EXPECT_EQ(c.softOn, context.keywords.test(kKeywordShadowsSoft));
        EXPECT_EQ(c.spheres, context.keywords.test(kKeywordShadowsSplitSpheres));
        EXPECT_TRUE(context.keywords.test(kKeywordShadowsSingleCascade)); // left as it was
        // A keyword outside the range 5 to 10, set to show that turning shadows off clears that
        // range and nothing beyond it.
        context.keywords.set(26);
        SetNoShadowsKeywords(context);
        for (int keyword = 5; keyword <= 10; keyword++)
            EXPECT_FALSE(context.keywords.test(keyword));
        EXPECT_TRUE(context.keywords.test(26));
    }
}

TEST(ShadowShaderParams, CascadeAndFadeValues)
{
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; i++)
    {
        matrices[i].SetIdentity();
        // The scale shrinks as the cascade grows: 1, 0.5, 0.25 and 0.125.
        matrices[i].Get(0, 0) = 1.0f / float(1 << i); // each cascade twice the size of the one before
    }
    const float splits[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(0, 0, 0, 9), Vector4f(0, 0, 0, 16),
                                 Vector4f(0, 0, 0, 25)};
    Tintwork::ShaderPassContext context;
    SetCascadedShadowShaderParams(matrices, 4, splits, spheres, Vector2f(), context);
    const BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    // Five split values become two vectors, the near ends from entries 0 to 3 and the far ends
    // from entries 1 to 4. Each cascade finds its own range in the same component of both.
    EXPECT_EQ(Vector4f(0.3f, 5.0f, 10.0f, 20.0f), params.GetVectorParam(BuiltinShaderVectorParam(54)));
    EXPECT_EQ(Vector4f(5.0f, 10.0f, 20.0f, 40.0f), params.GetVectorParam(BuiltinShaderVectorParam(55)));
    EXPECT_EQ(spheres[0], params.GetVectorParam(BuiltinShaderVectorParam(56)));
    // Collects the fourth component of the four spheres into one vector, so the squared radii can
    // be compared together.
    EXPECT_EQ(Vector4f(4, 9, 16, 25), params.GetVectorParam(BuiltinShaderVectorParam(60)));
    const Vector4f scales = params.GetVectorParam(BuiltinShaderVectorParam(61));
    // Each value is the first cascade's scale divided by this cascade's: 1 / 0.5 = 2 for the
    // second and 1 / 0.125 = 8 for the fourth.
    EXPECT_NEAR(2.0f, scales.y, 1e-4f);
    EXPECT_NEAR(8.0f, scales.w, 1e-3f);
    EXPECT_TRUE(CompareApproximately(matrices[3], params.GetMatrixParam(BuiltinShaderMatrixParam(9)), 0.0f));
    EXPECT_FALSE(context.keywords.test(kKeywordShadowsSingleCascade));
    // The same context is reused, so the keyword is seen going from off with four cascades to on
    // with one.
    SetCascadedShadowShaderParams(matrices, 1, splits, spheres, Vector2f(), context);
    EXPECT_TRUE(context.keywords.test(kKeywordShadowsSingleCascade));

    // The sphere's fade starts a fifth of the shadow distance before its edge.
    ShadowCullData data;
    data.useSphereCulling = 1;
    data.shadowCullCenter = Vector3f(1, 2, 3);
    data.shadowCullRadius = 30.0f;
    data.shadowDistance = 50.0f;
    Vector4f centre;
    float distance = 0.0f, fade = 0.0f;
    // With sphere culling on, the fade distance is the sphere's radius of 30 and not the shadow
    // distance of 50, and the centre carries a w of 1.
    CalculateLightShadowCenterAndType(data, centre, distance, fade);
    EXPECT_EQ(Vector4f(1, 2, 3, 1), centre);
    EXPECT_EQ(50.0f, distance);
    EXPECT_EQ(30.0f, fade);
    light_tests::LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, 0));
    camera.SetFar(100.0f);
    Vector4f value;
    // The first component is one minus the strength, 1 - 0.75. The last two form a linear ramp:
    // the fade starts at 30 - 50 / 5 = 20, where 20 x 0.1 - 2 = 0, and ends at 30, where it
    // reaches 1.
    CalculateLightShadowFade(camera, 0.75f, distance, fade, value);
    EXPECT_NEAR(0.25f, value.x, 1e-6f);
    EXPECT_NEAR(2.0f, value.y, 1e-6f);
    EXPECT_NEAR(0.1f, value.z, 1e-6f); // 1 / (30 - 20)
    EXPECT_NEAR(-2.0f, value.w, 1e-5f);
    // A fade distance of 0 must not produce a broken ramp: the scale becomes 0 and the offset 1,
    // so the ramp gives 1 at any finite distance. The second component is allowed to be infinite.
    CalculateLightShadowFade(camera, 1.0f, distance, 0.0f, value);
    EXPECT_TRUE(std::isinf(value.y));
    EXPECT_EQ(0.0f, value.z);
    EXPECT_EQ(1.0f, value.w);
}

TEST(ShadowShaderParams, CacheKeepsTheFirstEntryOfALight)
{
    ShadowMapCache* cache = CreateShadowMapCache();
    EXPECT_EQ(nullptr, FindShadowMapInCache(cache, 7));
    ShadowCachingData first;
    first.cascadeCount = 2;
    ShadowCachingData second;
    second.cascadeCount = 4;
    StoreShadowMapInCache(cache, first, 7);
    // A second store under the same key is dropped, so light 7 keeps its two cascades and three
    // stores leave only two entries. Code that wants to replace an entry has to clear the cache
    // first.
    StoreShadowMapInCache(cache, second, 7);
    StoreShadowMapInCache(cache, second, 8);
    ASSERT_NE(nullptr, FindShadowMapInCache(cache, 7));
    EXPECT_EQ(2, FindShadowMapInCache(cache, 7)->cascadeCount);
    EXPECT_EQ(2u, GetShadowMapCacheSize(cache));
    // Entries without textures release nothing.
    ClearShadowMapCache(cache);
    EXPECT_EQ(0u, GetShadowMapCacheSize(cache));
    EXPECT_EQ(nullptr, FindShadowMapInCache(cache, 7));
    DestroyShadowMapCache(cache);
    // Both clean-up calls accept null, so a caller without a cache needs no check of its own.
    DestroyShadowMapCache(nullptr);
    ClearShadowMapCache(nullptr);
}

// Shadow map rendering: the map's texture, the cascades' cells and the one-texel border.
#include <gtest/gtest.h>

#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <string>
#include <vector>

using light_tests::LightWorld;

namespace shadow_rendering_tests
{
// Records where each pass draws.
class ShadowDevice : public shader_test_support::FakeGLESDevice
{
public:
    // Each override records the call and then forwards it, so the fake device's own handling still
    // happens.
    void SetViewport(const RectT<int>& rect) override
    {
        viewports.push_back(rect);
        FakeGLESDevice::SetViewport(rect);
    }
    void SetScissorRect(const RectT<int>& rect) override
    {
        scissors.push_back(rect);
        FakeGLESDevice::SetScissorRect(rect);
    }
    void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        // Only the number of clears is kept, which is enough to tell one clear of a whole map from
        // one clear per cube face.
        clears++;
        FakeGLESDevice::Clear(flags, color, depth, stencil);
    }
    // Entries keep the order of the calls, so a test can match them to cascades by index.
    std::vector<RectT<int>> viewports;
    std::vector<RectT<int>> scissors;
    int clears = 0;
};

// A directional light's header of a camera cull, fitted for the given cascade count.
ShadowMapJobHeader* MakeDirectionalHeader(LightWorld& world, CullResults& results, MinMaxAABB& bounds, int cascades)
{
    // The caller must release the returned header. The results and bounds are passed in so that
    // they outlive this function, and bounds is grown rather than replaced, so it should arrive
    // empty.
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 10, 0));
    LightWorld::Aim(sun, Normalize(Vector3f(0.2f, -1.0f, 0.3f)));
    sun.SetShadowType(kShadowHard);
    world.Cull(camera, results);
    results.Sync();
    // Casters all over the ground: every cascade's slice has some (close fit).
    bounds.Encapsulate(Vector3f(-60.0f, -1.0f, -60.0f));
    bounds.Encapsulate(Vector3f(60.0f, 1.0f, 60.0f));
    ShadowMapJobHeader* h = ShadowMapJobHeader::Create(results.shadowCullData, sun.GetLightData(), &bounds);
    h->width = 2048;
    // Two cascades lie side by side and need half the height: 2048 x 1024 holds two 1024 cells.
    // One or four cascades use the full square.
    h->height = cascades == 2 ? 1024 : 2048;
    h->cascadeCount = cascades;
    CalculateCascadeSplits(cascades, 0.3f, 40.0f, 0.25f, Vector3f(0.1f, 0.25f, 0.5f), h->splitDistances,
                           h->splitFractions);
    h->inFrustumCasterBounds = bounds;
    h->renderTextureFormat = kShadowMapFormatDepth;
    // Comes last because the fit reads the size, cascade count, splits and caster bounds set
    // above.
    ComputeShadowMapMatrices(*h);
    return h;
}
} // namespace shadow_rendering_tests

using namespace shadow_rendering_tests;

TEST(ShadowMapRendering, CascadesDrawIntoTheirCellsAndOneCascadeKeepsABorder)
{
    ShadowDevice device;
    shadow_tests::ScopedShadowQuality quality(
        [](QualitySettings::QualitySetting& level)
        {
            level.shadows = 1;
            level.shadowDistance = 40.0f;
        });
    // The expected rectangles are listed in cascade order. An empty scissor list means that no
    // scissor call may happen at all.
    struct Case
    {
        int cascades;
        std::vector<RectT<int>> viewports;
        std::vector<RectT<int>> scissors;
    };
    // A single cascade draws with the full viewport but a scissor one texel in on each side, so
    // 2048 - 2 = 2046 texels remain. With four cascades the cells run along x first, then y:
    // cascade 2 starts at (0, 1024).
    const Case cases[] = {
        {1, {RectT<int>(0, 0, 2048, 2048)}, {RectT<int>(1, 1, 2046, 2046)}},
        {2, {RectT<int>(0, 0, 1024, 1024), RectT<int>(1024, 0, 1024, 1024)}, {}},
        {4,
         {RectT<int>(0, 0, 1024, 1024), RectT<int>(1024, 0, 1024, 1024), RectT<int>(0, 1024, 1024, 1024),
          RectT<int>(1024, 1024, 1024, 1024)},
         {}},
    };
    for (const Case& c : cases)
    {
        LightWorld world;
        CullResults results;
        MinMaxAABB bounds;
        ShadowMapJobHeader* h = MakeDirectionalHeader(world, results, bounds, c.cascades);
        // The device is shared by all cases, so its records are emptied after the header is built
        // and just before rendering. What is counted then belongs to this case's RenderShadowMaps
        // call alone.
        device.viewports.clear();
        device.scissors.clear();
        device.clears = 0;
        Tintwork::ShaderPassContext context;
        RenderTexture* map = RenderShadowMaps(*h, context, 32);
        // An assertion rather than an expectation, since the following lines read through the
        // pointer.
        ASSERT_NE(nullptr, map) << c.cascades;
        EXPECT_EQ(2048, map->GetWidth());
        EXPECT_EQ(h->height, map->GetHeight());
        EXPECT_EQ(kTexDim2D, map->GetDescriptor().dimension);
        EXPECT_EQ(RenderTextureFormat(kShadowMapFormatDepth), map->GetDescriptor().colorFormat);
        EXPECT_STREQ("Shadowmap", map->GetName());
        EXPECT_EQ(1, device.clears); // the whole map once, before any cascade
        // Making the map current sets the whole map's viewport first.
        ASSERT_EQ(c.viewports.size() + 1, device.viewports.size()) << c.cascades;
        for (size_t i = 0; i < c.viewports.size(); i++)
        {
            // Skips the first recorded viewport, the one for the whole map, so index i lines up
            // with cascade i.
            const RectT<int>& seen = device.viewports[i + 1];
            EXPECT_EQ(c.viewports[i].x, seen.x) << c.cascades << " " << i;
            EXPECT_EQ(c.viewports[i].y, seen.y) << c.cascades << " " << i;
            EXPECT_EQ(c.viewports[i].width, seen.width);
            EXPECT_EQ(c.viewports[i].height, seen.height);
        }
        // For two and four cascades both sides are zero and the loop below does not run, so this
        // size check is what proves that no border scissor is used there.
        ASSERT_EQ(c.scissors.size(), device.scissors.size());
        for (size_t i = 0; i < c.scissors.size(); i++)
        {
            EXPECT_EQ(c.scissors[i].x, device.scissors[i].x);
            EXPECT_EQ(c.scissors[i].width, device.scissors[i].width);
        }
        // The map is a temporary buffer that the caller has to hand back. It is returned
        // separately from the header, whose Release() does not stand in for this call.
        GetRenderBufferManager().ReleaseTempBuffer(map);
        h->Release();
    }
}

TEST(ShadowMapRendering, PointLightMapIsACubeClearedFacebyFace)
{
    ShadowDevice device;
    LightWorld world;
    Light& point = world.MakeLight(kLightPoint, Vector3f(1, 2, 3));
    point.SetRange(20.0f);
    ShadowCullData data;
    MinMaxAABB bounds;
    // PrepareShadowMaps gives no header for empty bounds, so this one is made directly. Rendering
    // it still yields a map, cleared but with no casters drawn.
    ShadowMapJobHeader* h = ShadowMapJobHeader::Create(data, point.GetLightData(), &bounds);
    // Cube faces are square, so both sides are set together, and the cube flag is set by hand
    // because no preparation step ran to choose it.
    h->width = h->height = 256;
    h->cube = true;
    h->renderTextureFormat = kShadowMapFormatColor;
    ComputeShadowMapMatrices(*h);
    Tintwork::ShaderPassContext context;
    RenderTexture* map = RenderShadowMaps(*h, context, 32);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(kTexDimCUBE, map->GetDescriptor().dimension);
    // A cube needs one clear for each of its six faces, unlike the cascaded map, where a single
    // clear covers all cells.
    EXPECT_EQ(6, device.clears);
    // Point maps store distance: always point filtering.
    EXPECT_EQ(0, map->GetFilterMode());
    GetRenderBufferManager().ReleaseTempBuffer(map);
    h->Release();
}

TEST(ShadowMapRendering, RendererKindsWithoutNormalBias)
{
    struct Case
    {
        uint32_t type;
        bool normalBias;
    };
    // Only the two particle kinds go without the bias. The types given as bare numbers must behave
    // like meshes, which shows that the rule excludes particular kinds rather than admitting only
    // meshes.
    const Case cases[] = {
        {kRendererMesh, true}, {4, true}, {kRendererParticle, false}, {kRendererParticleSystem, false}, {9, true}};
    for (const Case& c : cases)
    {
        RenderNode node{};
        // The flags word holds the renderer type in its low part and the shadow casting mode from
        // kShadowCastingShift upwards. Setting a mode as well checks that the type is separated
        // out before it is compared; used whole, the word would match neither particle kind.
        node.SetFlags(c.type | (1u << kShadowCastingShift));
        EXPECT_EQ(c.normalBias, ShadowCasterTakesNormalBias(node)) << c.type;
    }
}

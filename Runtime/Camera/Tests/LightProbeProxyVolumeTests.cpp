// Light probe proxy volumes: boxes fitted around the renderers that use them,
// grid resolutions, refresh rules, the blended harmonics in their 3D textures,
// the realtime pair, the samples render loops read and refused texel storage.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace light_probe_proxy_volume_tests
{
// Runs proxy volumes through whole renderer updates and reads back the boxes, resolutions,
// textures and render samples they end up with. The fixture puts its own lightmap settings and a
// four-probe tetrahedron into the global manager context, so the expected colour at a grid point
// follows from a linear formula. A test configures a volume, calls Update, and then reads the
// result; a change of the current buffer index is how it sees that a refresh took place. Device
// capabilities, the LOD query and the tier switch are process-wide state that tests overwrite, so
// TearDown has to put them back.
const float kInfinity = std::numeric_limits<float>::infinity();

// Replaces the LOD group entry count query in the realtime pair test, so that test needs no LOD
// groups in its world. It must stay a plain function, since SetLODGroupEntryCountQuery takes it by
// name.
size_t TwoLODGroupEntries()
{
    return 2;
}

// The input is rounded to an integer first and then to a power of two, as the notes in the table
// trace. Zero and negative inputs give 1, so a grid has at least one point per axis. 1e12 does not
// fit 32 bits and has to saturate at 2^31, the largest power of two a uint32_t holds.
TEST(LightProbeProxyVolumeUtils, AutomaticResolutionIsTheNearestPowerOfTwoWithTiesGoingUp)
{
    struct Case
    {
        // Scaled box size along one axis times the probe density, so 5.2 stands for a 5.2 unit
        // side at density 1.
        float sizeTimesDensity;
        uint32_t resolution;
    } cases[] = {
        {2.9f, 4}, // 3.4 -> 3, midway between 2 and 4
        {5.2f, 4}, // 5.7 -> 5
        {0.0f, 1},
        {0.4f, 1},
        {-3.0f, 1},
        {1.6f, 2},
        {4.0f, 4},
        {5.6f, 8},     // 6.1 -> 6, midway between 4 and 8
        {100.0f, 128}, // above 32: the caller clamps it after comparing
        {1e12f, 0x80000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.resolution, LightProbeProxyVolumeUtils::AutomaticResolution(c.sizeTimesDensity))
            << c.sizeTimesDensity;
}

// Every test gets a fresh world and fresh probes. The volumes register with a manager that
// outlives the test, which is why handles and sample counts in the tests start from zero only if
// the previous world was torn down.
class LightProbeProxyVolumeTest : public testing::Test
{
protected:
    // Saves each global before replacing it. The probes are filled before being attached to the
    // settings, and a refused SetData stops the setup, because the formulas below would mean
    // nothing without them.
    void SetUp() override
    {
        ASSERT_NE(nullptr, GetLightProbeProxyVolumeManager());
        // The context holds one settings object for the whole process; the old pointer is kept so
        // that TearDown can reinstate it.
        m_PreviousLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        lightmaps = Object::Produce<LightmapSettings>();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, lightmaps);
        probes = Object::Produce<LightProbes>();
        // Red's constant term is 1 + x + 2y + 3z at the probes, so inside the tetrahedron
        // the blend gives it exactly; occlusion of channel 1 is 0.75 - 0.75x - 0.5y - 0.25z.
        dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
        baked.resize_initialized(4);
        // Ordered like the probes of UnitTetrahedron: (1,0,0), (0,1,0), (0,0,1), (0,0,0). Putting
        // those into 1 + x + 2y + 3z gives 2, 3, 4, 1.
        const float red[4] = {2, 3, 4, 1};
        for (int i = 0; i < 4; i++)
        {
            baked[i].SetZero();
            baked[i].sh[0] = red[i];
        }
        dynamic_array<ProbeOcclusionRecord> occlusion(kMemTempAlloc);
        // Probe i stores i/4 for light 7 in channel 1. Weighted by x, y, z and 1 - x - y - z this
        // is 0.25y + 0.5z + 0.75(1 - x - y - z), the occlusion formula given above.
        for (int i = 0; i < 4; i++)
            occlusion.push_back(ProbeOcclusionRecord{{7, -1, -1, -1}, {float(i) / 4.0f, 0, 0, 0}, {1, -1, -1, -1}});
        ASSERT_TRUE(probes->SetData(light_probe_test_support::UnitTetrahedron(), baked, occlusion));
        lightmaps->SetLightProbes(probes);
        // Forces support on, so the outcome does not depend on the machine running the tests;
        // TearDown ends the override with -1.
        LightProbeProxyVolume::SetHardwareSupportOverride(1);
        // This entry selects the texel layout of the volume textures, and one test runs with both
        // values.
        m_PreviousFormat6 = GetGraphicsCaps().m_SupportsTextureFormat[6];
        m_PreviousNPOT = GetGraphicsCaps().m_NPOTSupport;
        // With no query installed a volume makes no realtime texture; the call hands back the
        // query it replaced.
        m_PreviousLODQuery = SetLODGroupEntryCountQuery(nullptr);
    }
    // The order matters: overrides are undone first, then the world with its volumes goes, then
    // the settings leave the context, and the objects they refer to are destroyed last.
    void TearDown() override
    {
        SetLODGroupEntryCountQuery(m_PreviousLODQuery);
        GetGraphicsCaps().m_SupportsTextureFormat[6] = m_PreviousFormat6;
        GetGraphicsCaps().m_NPOTSupport = m_PreviousNPOT;
        LightProbeProxyVolume::SetHardwareSupportOverride(-1);
        GetShadowTierSettings().enableLPPV = true;
        // The volumes leave the manager with their objects, before the probes go.
        world.reset();
        // Has to come before the destruction of lightmaps, or the context would be left pointing
        // at a dead object.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_PreviousLightmaps);
        DestroySingleObject(lightmaps);
        DestroySingleObject(probes);
    }

    // The static cast relies on AddComponent returning a component of the type it was asked for.
    // The object owns the volume, so the reference ends with the object or the world.
    LightProbeProxyVolume& MakeVolume(GameObject& go)
    {
        return *static_cast<LightProbeProxyVolume*>(AddComponent(go, TypeOf<LightProbeProxyVolume>()));
    }
    // A cube renderer asking for a proxy volume, under parent.
    GameObject& MakeVolumeCube(const Vector3f& position, GameObject* parent)
    {
        GameObject& cube = world->MakeCube(position);
        // Reparenting keeps the world position: a cube made at x = 12 under a root at x = 10 ends
        // up at local x = 2.
        if (parent != nullptr)
            cube.QueryTransform()->SetParent(parent->QueryTransform());
        // Writes 2 into the two-bit usage field (mask 3). Value 2 asks for a proxy volume, value 1
        // for blended probes.
        cube.QueryComponent<MeshRenderer>()->SetFlagField(kLightProbeUsageShift, 3, 2);
        return cube;
    }
    // A volume in custom box mode around (0.2, 0.2, 0.2), inside the probes' tetrahedron.
    LightProbeProxyVolume& MakeCustomVolume(int rx, int ry, int rz)
    {
        // The object stays at the origin without scale, so the box has the same coordinates in
        // local and world space. It spans 0.15 to 0.25 on each axis; even its far corner sums to
        // 0.75, below 1, which keeps all grid points inside the tetrahedron where the linear
        // formulas hold.
        LightProbeProxyVolume& volume = MakeVolume(world->MakeObject("Volume", Vector3f(0, 0, 0)));
        volume.m_BoundingBoxMode = kLPPVBoundingBoxCustom;
        volume.m_BoundingBoxSize = Vector3f(0.1f, 0.1f, 0.1f);
        volume.m_BoundingBoxOrigin = Vector3f(0.2f, 0.2f, 0.2f);
        volume.m_ResolutionMode = kLPPVResolutionCustom;
        volume.m_ResolutionX = rx;
        volume.m_ResolutionY = ry;
        volume.m_ResolutionZ = rz;
        volume.m_ProbePositionMode = kLPPVProbesAtCellCenters;
        return volume;
    }
    // Volumes are fitted and refreshed as part of the renderer update, so a setting changed by a
    // test shows in its getters after this call.
    void Update() { RenderManager::UpdateAllRenderers(); }
    // Reads four floats per texel from the raw image, with index counted in texels over the whole
    // 3D texture. Nothing checks the range; callers derive the index from the resolution they
    // asked for.
    static Vector4f Texel(const Texture3D& texture, int index)
    {
        const float* f = reinterpret_cast<const float*>(texture.GetRawImageData()) + 4 * index;
        return Vector4f(f[0], f[1], f[2], f[3]);
    }

    // Held by pointer so that TearDown can destroy the world at a chosen moment, ahead of the
    // probes and settings.
    std::unique_ptr<camera_tests::CameraWorld> world = std::make_unique<camera_tests::CameraWorld>();
    LightmapSettings* lightmaps = nullptr;
    LightProbes* probes = nullptr;

private:
    Object* m_PreviousLightmaps = nullptr;
    bool m_PreviousFormat6 = false;
    int m_PreviousNPOT = 0;
    LODGroupEntryCountQuery m_PreviousLODQuery = nullptr;
};

// One volume is moved through the three box modes without being recreated, so each step also
// checks that the state of the previous mode does not leak into the next one.
TEST_F(LightProbeProxyVolumeTest, BoxesFollowTheRenderersThatUseTheVolume)
{
    GameObject& root = world->MakeObject("Root", Vector3f(10, 0, 0));
    LightProbeProxyVolume& volume = MakeVolume(root);
    MakeVolumeCube(Vector3f(12, 0, 0), &root);
    GameObject& other = world->MakeCube(Vector3f(30, 0, 0)); // blends probes: not counted
    other.QueryTransform()->SetParent(root.QueryTransform());
    GameObject& hidden = MakeVolumeCube(Vector3f(-20, 0, 0), &root); // inactive: skipped
    hidden.Deactivate();

    Update();
    // Local: the cube (extents 0.5) at local x = 2.
    EXPECT_TRUE(CompareApproximately(Vector3f(2, 0, 0), volume.GetProbeBox().GetCenter()));
    EXPECT_TRUE(CompareApproximately(Vector3f(0.5f, 0.5f, 0.5f), volume.GetProbeBox().GetExtent()));
    // The world box adds the root's position back: 10 + 2 = 12.
    EXPECT_TRUE(CompareApproximately(Vector3f(12, 0, 0), volume.GetLastWorldBox().GetCenter()));

    volume.m_BoundingBoxMode = kLPPVBoundingBoxAutomaticWorld;
    Update();
    EXPECT_TRUE(CompareApproximately(Vector3f(12, 0, 0), volume.GetProbeBox().GetCenter()));
    Matrix4x4f localToWorld;
    // In world mode the box is already in world space, so there is no matrix to hand out and the
    // call reports false.
    EXPECT_FALSE(volume.GetLocalToWorldMatrix(localToWorld));

    // Custom mode without a size takes the local box once.
    volume.m_BoundingBoxMode = kLPPVBoundingBoxCustom;
    Update();
    // The stored size is the full side, twice the extent of 0.5 seen before.
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 1, 1), volume.m_BoundingBoxSize));
    EXPECT_TRUE(CompareApproximately(Vector3f(2, 0, 0), volume.m_BoundingBoxOrigin));
    // In custom mode the origin goes into the volume's matrix and the probe box is centred on
    // zero. World x = 10 therefore maps to 10 - 12 = -2, not to 0 as it would relative to the
    // root.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, 0), volume.GetProbeBox().GetCenter()));
    EXPECT_TRUE(CompareApproximately(Vector3f(12, 0, 0), volume.GetLastWorldBox().GetCenter()));
    EXPECT_TRUE(
        CompareApproximately(Vector3f(-2, 0, 0), volume.GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(10, 0, 0))));
}

// Local mode centres the fallback cube on the volume's own origin, world mode on a leaf of the
// hierarchy. The expected centres are compared exactly because no fitting arithmetic is involved.
TEST_F(LightProbeProxyVolumeTest, WithoutRenderersTheBoxIsAUnitCube)
{
    struct Case
    {
        int mode;
        Vector3f centre;
    } cases[] = {
        {kLPPVBoundingBoxAutomaticLocal, Vector3f(0, 0, 0)},
        {kLPPVBoundingBoxAutomaticWorld, Vector3f(5, 1, 0)}, // the first leaf, depth first
    };
    GameObject& root = world->MakeObject("Root", Vector3f(4, 0, 0));
    GameObject& branch = world->MakeObject("Branch", Vector3f(4, 1, 0));
    branch.QueryTransform()->SetParent(root.QueryTransform());
    GameObject& leaf = world->MakeObject("Leaf", Vector3f(5, 1, 0));
    leaf.QueryTransform()->SetParent(branch.QueryTransform());
    // Stands far off, so taking the last leaf, or averaging all leaves, would give a different
    // centre.
    GameObject& second = world->MakeObject("Second leaf", Vector3f(9, 9, 9));
    second.QueryTransform()->SetParent(root.QueryTransform());
    LightProbeProxyVolume& volume = MakeVolume(root);
    for (const Case& c : cases)
    {
        volume.m_BoundingBoxMode = c.mode;
        Update();
        EXPECT_EQ(c.centre, volume.GetProbeBox().GetCenter()) << c.mode;
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), volume.GetProbeBox().GetExtent()) << c.mode;
    }
}

// Covers the automatic resolution, then custom values, then what triggers a refresh. The parts
// share one volume and depend on their order, since a refresh is judged against the state left by
// the step before.
TEST_F(LightProbeProxyVolumeTest, ResolutionsFromDensityOrCustomValuesAndTheirRefreshes)
{
    GameObject& root = world->MakeObject("Root", Vector3f(0, 0, 0));
    LightProbeProxyVolume& volume = MakeVolume(root);
    volume.m_BoundingBoxMode = kLPPVBoundingBoxCustom;
    // The negative z scale must count by its magnitude: -5.2 would give resolution 1, while 5.2
    // gives 4.
    root.QueryTransform()->SetLocalScale(Vector3f(1, 2, -1));
    volume.m_BoundingBoxSize = Vector3f(2.9f, 2.6f, 5.2f); // scaled: 2.9, 5.2, 5.2
    // Without the clamp the x axis would be 2.9 * 3 = 8.7 and come out as 8 instead of 4.
    volume.m_ProbeDensity = 3.0f;                          // clamped to 1
    Update();
    EXPECT_EQ(4u, volume.GetResolution()[0]);
    EXPECT_EQ(4u, volume.GetResolution()[1]);
    EXPECT_EQ(4u, volume.GetResolution()[2]);
    EXPECT_FALSE(volume.IsDirty());

    struct Case
    {
        int x, y, z;
        uint32_t rx, ry, rz;
        // The last two rows are equal on purpose: the first of them refreshes once because the
        // resolution changed, the repeat not at all. Reordering the rows changes these counts.
        int refreshesInThreeFrames;
    } cases[] = {
        {64, 4, 1, 32, 4, 1, 3}, // asked above 32: stays dirty, refreshed every frame
        {16, 0, 1, 16, 1, 1, 1},
        {16, 0, 1, 16, 1, 1, 0},
    };
    volume.m_ResolutionMode = kLPPVResolutionCustom;
    for (const Case& c : cases)
    {
        volume.m_ResolutionX = c.x;
        volume.m_ResolutionY = c.y;
        volume.m_ResolutionZ = c.z;
        int refreshes = 0;
        for (int frame = 0; frame < 3; frame++)
        {
            // A refresh switches to the other buffer of the pair, so comparing the index around
            // each single Update counts it. Comparing over all three frames would miss an even
            // number of switches.
            const int buffer = volume.GetCurrentBuffer();
            Update();
            refreshes += volume.GetCurrentBuffer() != buffer;
        }
        EXPECT_EQ(c.rx, volume.GetResolution()[0]) << c.x;
        EXPECT_EQ(c.ry, volume.GetResolution()[1]) << c.x;
        EXPECT_EQ(c.rz, volume.GetResolution()[2]) << c.x;
        EXPECT_EQ(c.refreshesInThreeFrames, refreshes) << c.x;
        Texture3D* texture = volume.GetCombinedTexture(volume.GetCurrentBuffer());
        ASSERT_NE(nullptr, texture);
        // Four blocks, one per colour channel and one for occlusion, lie side by side along x, so
        // a resolution of 32 makes a texture 128 texels wide.
        EXPECT_EQ(int(4 * c.rx), texture->GetDataWidth());
        EXPECT_EQ(int(c.rz), texture->GetDepth());
    }

    // Changed probes and explicit requests: only the refresh modes that listen.
    struct Refresh
    {
        int mode;
        // Whether a change of the probes, or a call to SetDirty, leads to a refresh in this mode.
        bool byProbes, byRequest;
    } refreshes[] = {{kLPPVRefreshAutomatic, true, true}, {kLPPVRefreshViaScripting, false, true}};
    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    // One entry per probe; an array of another length would be ignored and no change would be
    // announced.
    realtime.resize_initialized(4);
    for (const Refresh& r : refreshes)
    {
        volume.m_RefreshMode = r.mode;
        // Absorbs whatever the mode switch itself causes, so the buffer index read next is a
        // settled starting point.
        Update();
        int buffer = volume.GetCurrentBuffer();
        probes->SetRealtimeCoefficients(&realtime);
        Update();
        EXPECT_EQ(r.byProbes, volume.GetCurrentBuffer() != buffer) << r.mode;
        // Takes the local array away from the probes again. The Update that follows uses up this
        // second change, so that only SetDirty can explain a switch afterwards.
        probes->SetRealtimeCoefficients(nullptr);
        Update();
        buffer = volume.GetCurrentBuffer();
        volume.SetDirty();
        Update();
        EXPECT_EQ(r.byRequest, volume.GetCurrentBuffer() != buffer) << r.mode;
    }
}

// The box has size 2, from -1 to 1. On cell corners at resolution 4 the outer centres sit at -1
// and 1, so the cells are 2/3 wide and four of them span 8/3, an extent of 4/3. At cell centres
// the cells are 0.5 wide and the first centre is -0.75. With one cell there is no spacing to
// stretch, and the box stays as it is.
TEST_F(LightProbeProxyVolumeTest, ProbeBoxesPutTheOuterCellCentresOnTheFaces)
{
    struct Case
    {
        int positionMode;
        int resolution;
        float extent;      // of the probe box along x
        float firstCentre; // of the first cell along x, in local space
    } cases[] = {
        {kLPPVProbesOnCellCorners, 4, 1.0f * 4 / 3, -1.0f},
        {kLPPVProbesAtCellCenters, 4, 1.0f, -0.75f},
        {kLPPVProbesOnCellCorners, 1, 1.0f, 0.0f},
        {kLPPVProbesAtCellCenters, 1, 1.0f, 0.0f},
    };
    LightProbeProxyVolume& volume = MakeVolume(world->MakeObject("Volume", Vector3f(0, 0, 0)));
    volume.m_BoundingBoxMode = kLPPVBoundingBoxCustom;
    volume.m_BoundingBoxSize = Vector3f(2, 2, 2);
    volume.m_ResolutionMode = kLPPVResolutionCustom;
    for (const Case& c : cases)
    {
        volume.m_ProbePositionMode = c.positionMode;
        volume.m_ResolutionX = volume.m_ResolutionY = volume.m_ResolutionZ = c.resolution;
        Update();
        const AABB box = volume.GetProbeAABB();
        EXPECT_FLOAT_EQ(c.extent, box.GetExtent().x) << c.positionMode << " " << c.resolution;
        // Box minimum plus half a cell: for the first case -4/3 + (4/3)/4 = -1.
        EXPECT_FLOAT_EQ(c.firstCentre, box.GetMin().x + box.GetExtent().x / float(c.resolution))
            << c.positionMode << " " << c.resolution;

        LightProbeProxyVolumeSample sample;
        volume.GetRenderData(sample);
        EXPECT_EQ(volume.GetCombinedTexture(volume.GetCurrentBuffer())->GetTextureID(), sample.combinedTextureID);
        // The texel size covers the full width of four blocks, 1/16 at resolution 4, not the width
        // of one block.
        EXPECT_FLOAT_EQ(1.0f / float(4 * c.resolution), sample.texelSizeX);
        EXPECT_EQ(box, sample.probeAABB);
        EXPECT_EQ(1, sample.isLocalSpace);
    }
}

TEST_F(LightProbeProxyVolumeTest, EveryGridPointHoldsTheBlendedProbesInTheTextureLayout)
{
    // 8 x 4 x 4 points: two jobs of 64. Float-format devices keep (x, y, z, w); the
    // others rotate every texel so that its last component comes first.
    for (const bool format6 : {true, false})
    {
        // Set before the volume exists, because the layout is chosen when its textures are filled.
        GetGraphicsCaps().m_SupportsTextureFormat[6] = format6;
        LightProbeProxyVolume& volume = MakeCustomVolume(8, 4, 4);
        Update();
        const Texture3D* texture = volume.GetCombinedTexture(volume.GetCurrentBuffer());
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(32, texture->GetDataWidth());
        EXPECT_EQ(4, texture->GetDataHeight());
        EXPECT_EQ(4, texture->GetDepth());
        EXPECT_STREQ("LPPV_CombinedSHCoefficients", texture->GetName());
        EXPECT_EQ(Object::kHideAndDontSave, texture->GetHideFlags());
        // The fixture has neither realtime coefficients nor an LOD query, so just the combined
        // texture is made.
        EXPECT_EQ(nullptr, volume.GetRealtimeTexture(volume.GetCurrentBuffer()));
        // Counting yields one failure line per layout instead of up to 512, four texels for each
        // of 128 points.
        int mismatches = 0;
        for (int k = 0; k < 4; k++)
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 8; i++)
                {
                    // Cell centres of the custom box: the first along x is 0.15 + 0.5 * 0.1 / 8 =
                    // 0.15625.
                    const Vector3f p(0.15f + (i + 0.5f) * 0.1f / 8, 0.15f + (j + 0.5f) * 0.1f / 4,
                                     0.15f + (k + 0.5f) * 0.1f / 4);
                    const float red = 1 + p.x + 2 * p.y + 3 * p.z;
                    const float occlusion = 0.75f - 0.75f * p.x - 0.5f * p.y - 0.25f * p.z;
                    // The constant term is the last component, so the rotation moves it from w to
                    // x.
                    const Vector4f redTexel = format6 ? Vector4f(0, 0, 0, red) : Vector4f(red, 0, 0, 0);
                    // Channels no light occludes stay 1. The rotation moves channel 1 from y to z.
                    const Vector4f mask = format6 ? Vector4f(1, occlusion, 1, 1) : Vector4f(1, 1, occlusion, 1);
                    // A row is 32 texels and a slice 4 rows. Point (1, 2, 3) is at 3 * 128 + 2 *
                    // 32 + 1 = 449; its green, blue and occlusion texels follow at 457, 465 and
                    // 473, one block of 8 further each time.
                    const int base = k * 32 * 4 + j * 32 + i;
                    const Vector4f got[4] = {Texel(*texture, base), Texel(*texture, base + 8),
                                             Texel(*texture, base + 16), Texel(*texture, base + 24)};
                    mismatches += !CompareApproximately(got[0], redTexel, 1e-5f);
                    mismatches += !CompareApproximately(got[1], Vector4f(0, 0, 0, 0), 1e-5f);
                    mismatches += !CompareApproximately(got[2], Vector4f(0, 0, 0, 0), 1e-5f);
                    mismatches += !CompareApproximately(got[3], mask, 1e-5f);
                }
        EXPECT_EQ(0, mismatches) << format6;
        // Removes this volume before the next layout builds its own, so one volume is registered
        // at a time.
        DestroyObjectHighLevel(volume.GetGameObjectPtr());
    }
}

// The realtime texture holds the realtime part alone, next to a combined texture that holds the
// sum. Switching realtime GI off must release it in both buffers and leave the combined texture in
// use.
TEST_F(LightProbeProxyVolumeTest, TheRealtimePairLivesWhileRealtimeGIAndLODGroupsDo)
{
    SetLODGroupEntryCountQuery(TwoLODGroupEntries);
    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    realtime.resize_initialized(4);
    for (SphericalHarmonicsL2& sh : realtime)
    {
        sh.SetZero();
        sh.sh[9] = 0.5f; // green's constant term
    }
    probes->SetRealtimeCoefficients(&realtime);
    LightProbeProxyVolume& volume = MakeCustomVolume(2, 2, 2);
    Update();
    const Texture3D* texture = volume.GetRealtimeTexture(volume.GetCurrentBuffer());
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("LPPV_RealtimeSHCoefficients", texture->GetName());
    // At resolution 2 each block is 2 texels wide, so texel 2 is the first of the green block.
    const Vector4f green = Texel(*texture, 2);
    EXPECT_FLOAT_EQ(0.5f, GetGraphicsCaps().m_SupportsTextureFormat[6] ? green.w : green.x);
    // Baked green is zero everywhere, so the 0.5 here shows that realtime light is added to the
    // combined texture too.
    const Vector4f combinedGreen = Texel(*volume.GetCombinedTexture(volume.GetCurrentBuffer()), 2);
    EXPECT_FLOAT_EQ(0.5f, GetGraphicsCaps().m_SupportsTextureFormat[6] ? combinedGreen.w : combinedGreen.x);
    // Baked red is at least 1 inside the tetrahedron; a zero here shows that baked light stays out
    // of this texture.
    const Vector4f realtimeRed = Texel(*texture, 0);
    EXPECT_FLOAT_EQ(0.0f, realtimeRed.x + realtimeRed.y + realtimeRed.z + realtimeRed.w);
    LightProbeProxyVolumeSample sample;
    GetLightProbeProxyVolumeSample(GetLightProbeProxyVolumeManager()->GetContext(), 0, sample);
    EXPECT_EQ(texture->GetTextureID(), sample.realtimeTextureID);

    // gi is a copy, so the change takes effect through SetGISettings.
    GISettings gi = lightmaps->GetGISettings();
    gi.m_EnableRealtimeLightmaps = false;
    lightmaps->SetGISettings(gi);
    Update();
    EXPECT_EQ(nullptr, volume.GetRealtimeTexture(0));
    EXPECT_EQ(nullptr, volume.GetRealtimeTexture(1));
    GetLightProbeProxyVolumeSample(GetLightProbeProxyVolumeManager()->GetContext(), 0, sample);
    // The sample still names a usable texture, the built-in 3D default, and does not keep the ID
    // of the released one.
    EXPECT_EQ(builtintex::GetDefaultTexEnv(kTexDim3D, false).m_TextureID, sample.realtimeTextureID);
    EXPECT_NE(sample.realtimeTextureID, sample.combinedTextureID);
    // The probes keep a pointer to the local array, which ends with this function, before TearDown
    // runs.
    probes->SetRealtimeCoefficients(nullptr);
}

// Handles are positions in the context's sample array, in order of creation here: the earlier
// volume is 0, the root's 1, the cube's 2. The extra volumes make a wrong lookup give a wrong
// number, not an accidental match.
TEST_F(LightProbeProxyVolumeTest, RenderersFindTheirVolumeOnlyWhileTheContextIsEnabled)
{
    GameObject& root = world->MakeObject("Root", Vector3f(0, 0, 0));
    MakeVolume(world->MakeObject("Earlier volume", Vector3f(0, 0, 0)));
    MakeVolume(root);
    GameObject& cube = MakeVolumeCube(Vector3f(0, 0, 0), nullptr);
    MakeVolume(cube);
    MeshRenderer& renderer = *cube.QueryComponent<MeshRenderer>();
    struct Case
    {
        const char* name;
        int support;
        bool tier;
        bool bakedProbes;
        int handle;
    } cases[] = {
        {"enabled", 1, true, true, 2},
        {"no device support", 0, true, true, -1},
        {"tier switch off", 1, false, true, -1},
        {"no baked probes", 1, true, false, -1},
    };
    for (const Case& c : cases)
    {
        LightProbeProxyVolume::SetHardwareSupportOverride(c.support);
        GetShadowTierSettings().enableLPPV = c.tier;
        lightmaps->SetLightProbes(c.bakedProbes ? probes : nullptr);
        Update();
        const LightProbeProxyVolumeContext& context = GetLightProbeProxyVolumeManager()->GetContext();
        // A disabled context keeps its samples; it is the lookup that answers -1.
        EXPECT_EQ(3u, context.samples.size()) << c.name;
        EXPECT_EQ(c.handle, GetLightProbeProxyVolumeHandle(context, renderer)) << c.name;
        RenderNode node = {};
        node.SetFlags(renderer.GetRendererData().GetFlags());
        // Copies the handle into the node and rewrites the node's usage bits, so the flags have to
        // be set on the node first.
        FlattenProbeData(renderer, node);
        EXPECT_EQ(c.handle, node.lightProbeProxyVolumeHandle) << c.name;
        // Without a volume the renderer blends probes instead.
        EXPECT_EQ(c.handle == -1 ? 1u : 2u, (node.GetFlags() >> kLightProbeUsageShift) & 3) << c.name;
        LightProbeProxyVolumeSample sample;
        GetLightProbeProxyVolumeSample(context, c.handle, sample);
        // The fallback sample has a texel size of 1. A real volume is at least four texels wide,
        // so its value is 0.25 or less.
        EXPECT_EQ(c.handle == -1, sample.texelSizeX == 1.0f) << c.name;
    }
    renderer.SetFlagField(kLightProbeUsageShift, 3, 1);
    EXPECT_EQ(-1, GetLightProbeProxyVolumeHandle(GetLightProbeProxyVolumeManager()->GetContext(), renderer));

    // A renderer without a volume of its own takes its override object's.
    lightmaps->SetLightProbes(probes);
    LightProbeProxyVolume::SetHardwareSupportOverride(1);
    MeshRenderer& other = *MakeVolumeCube(Vector3f(5, 0, 0), nullptr).QueryComponent<MeshRenderer>();
    Update();
    const LightProbeProxyVolumeContext& context = GetLightProbeProxyVolumeManager()->GetContext();
    EXPECT_EQ(-1, GetLightProbeProxyVolumeHandle(context, other));
    other.SetLightProbeVolumeOverride(PPtr<GameObject>(&root));
    // No Update runs between setting the override and this lookup: the override is read at the
    // time of the call.
    EXPECT_EQ(1, GetLightProbeProxyVolumeHandle(context, other));
}

// A refusal must leave the volume with a harmless sample: default texture, infinite box and
// identity matrix. It must also be remembered, so the log is not filled each frame.
TEST_F(LightProbeProxyVolumeTest, AVolumeRefusedItsTexelStorageStaysInvalid)
{
    GetGraphicsCaps().m_NPOTSupport = 0;
    LightProbeProxyVolume& volume = MakeCustomVolume(3, 3, 3); // 12 x 3 x 3: not a power of two
    // Has to exist before Update, which writes the message being counted.
    LogCapture log;
    Update();
    EXPECT_EQ(1u, log.CountContaining("NPOT Texture3D is not supported (12x3x3)"));
    EXPECT_EQ(nullptr, volume.GetCombinedTexture(0));
    EXPECT_EQ(nullptr, volume.GetCombinedTexture(1));
    LightProbeProxyVolumeSample sample;
    GetLightProbeProxyVolumeSample(GetLightProbeProxyVolumeManager()->GetContext(), 0, sample);
    EXPECT_EQ(builtintex::GetDefaultTexEnv(kTexDim3D, false).m_TextureID, sample.combinedTextureID);
    // An infinite box contains every point, so no position counts as outside the missing volume.
    EXPECT_EQ(kInfinity, sample.probeAABB.GetExtent().x);
    EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, &sample.worldToLocal, sizeof(Matrix4x4f)));
    // Not retried every frame while nothing changes.
    Update();
    // Still one message in total over both updates.
    EXPECT_EQ(1u, log.CountContaining("NPOT Texture3D"));
}
} // namespace light_probe_proxy_volume_tests

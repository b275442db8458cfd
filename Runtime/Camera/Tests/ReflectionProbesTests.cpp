// Reflection probes: choosing and blending the two probes of a sampling box, and
// the probes' render targets, refresh queues and time slicing.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbeSampling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <limits>

namespace reflection_probes_tests
{
// The last argument is half the side, not the full width: Box(2, 0, 0, 2) runs from 0 to 4 in x
// and from -2 to 2 in y and z.
AABB Box(float x, float y, float z, float extent)
{
    return AABB(Vector3f(x, y, z), Vector3f(extent, extent, extent));
}

// A context whose probes have texture ids 100 + index and the given boxes.
struct SamplingContext
{
    // Both default slots get id 7, which Add does not hand out, so a 7 in a result means that no
    // probe filled that slot.
    SamplingContext()
    {
        const float infinity = std::numeric_limits<float>::infinity();
        for (ReflectionSample::Slot& slot : context.defaultSample.probes)
        {
            slot.box = AABB(Vector3f(0, 0, 0), Vector3f(infinity, infinity, infinity));
            slot.textureID = TextureID(7);
        }
    }
    // The id is taken from the count before the push: the first probe is 100, the second 101.
    // bounds and cubeInfos are parallel arrays and must grow together, as one index serves both.
    void Add(const AABB& box, int importance, bool boxProjection = false)
    {
        ReflectionProbesContext::ReflectionProbeCubeInfo info = {};
        info.textureID = TextureID(uint32_t(100 + context.bounds.size()));
        info.importance = importance;
        info.boxProjection = boxProjection;
        info.localToWorld = Matrix4x4f::identity;
        context.bounds.push_back(box);
        context.cubeInfos.push_back(info);
    }
    // anchor is a probe's index in the context; the default, all bits set, matches no probe and
    // leaves the choice to the boxes.
    ReflectionSample Sample(const AABB& box, int usage, uint64_t anchor = ~uint64_t(0)) const
    {
        ReflectionSample sample;
        SampleReflectionProbes(context, box, anchor, 5, usage, sample);
        return sample;
    }
    ReflectionProbesContext context{kMemTempAlloc};
};

// With equal importance the probe with the larger overlap takes slot 0; higher importance comes
// before overlap. In the last but one row the probe of importance 2 leads, although it covers far
// less of the renderer.
TEST(ReflectionSampling, ProbesAreChosenOrderedAndBlended)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<AABB, int>> probes;
        AABB renderer;
        // The second and third rows have the same boxes and differ here: with usage 2 a lone probe
        // blends with the default by its share of the renderer, with usage 1 it gets full weight.
        int usage;
        // Expected texture ids: 100 plus the probe's place in the list, or 7 for the default.
        uint32_t slot0, slot1;
        // The weight of slot 0. In the second row the probe spans x from 0 to 4 and the renderer
        // -1 to 1, so the overlap is 1 * 2 * 2 = 4 of the renderer's 8, or 0.5. In the fourth the
        // small probe in slot 1 covers 1 of 8, which leaves 1 - 1/8 = 0.875 for slot 0. In the
        // fifth the small probe is itself in slot 0 and gets just its share, 0.5 / 8.
        float blend;
    } cases[] = {
        {"no probes: the default", {}, Box(0, 0, 0, 1), 1, 7, 7, 0.0f},
        {"half inside one probe, usage 2",
         {{Box(2, 0, 0, 2), 1}},
         AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
         2,
         100,
         7,
         0.5f},
        {"one probe, usage 1", {{Box(2, 0, 0, 2), 1}}, Box(0, 0, 0, 1), 1, 100, 7, 1.0f},
        {"the second inside the first",
         {{Box(0.5f, 0.5f, 0.5f, 0.5f), 1}, {Box(0, 0, 0, 4), 1}},
         Box(0, 0, 0, 1),
         1,
         101,
         100,
         1.0f - 1.0f / 8.0f},
        {"more important but smaller overlap",
         {{Box(0, 0, 0, 4), 1}, {Box(1, 0, 0, 0.5f), 2}},
         Box(0, 0, 0, 1),
         1,
         101,
         100,
         0.5f / 8.0f},
        {"outside every probe", {{Box(10, 0, 0, 1), 1}}, Box(0, 0, 0, 1), 1, 7, 7, 0.0f},
    };
    for (const Case& c : cases)
    {
        SamplingContext probes;
        for (const auto& probe : c.probes)
            probes.Add(probe.first, probe.second);
        const ReflectionSample sample = probes.Sample(c.renderer, c.usage);
        EXPECT_EQ(c.slot0, sample.probes[0].textureID.m_ID) << c.name;
        EXPECT_EQ(c.slot1, sample.probes[1].textureID.m_ID) << c.name;
        EXPECT_NEAR(c.blend, sample.blendFactor, 1e-5f) << c.name;
    }
}

TEST(ReflectionSampling, AFirstProbeInsideTheSecondBlendsByItsShareOfTheRenderer)
{
    // Both overlap the renderer by 1.5^3; the first is nearer its centre and inside the second.
    SamplingContext probes;
    // On each axis this probe runs from -1 to 1.5 and the next from -5 to 1.5, while the renderer
    // runs from 0 to 2. Both overlap it from 0 to 1.5, so overlap and importance tie and the
    // distance between centres has to decide.
    probes.Add(Box(0.25f, 0.25f, 0.25f, 1.25f), 1);
    probes.Add(Box(-1.75f, -1.75f, -1.75f, 3.25f), 1);
    const ReflectionSample sample = probes.Sample(Box(1, 1, 1, 1), 1);
    EXPECT_EQ(100u, sample.probes[0].textureID.m_ID);
    EXPECT_EQ(101u, sample.probes[1].textureID.m_ID);
    // 1.5³ = 3.375 of the renderer's volume of 8, about 0.42.
    EXPECT_NEAR(3.375f / 8.0f, sample.blendFactor, 1e-5f);
}

TEST(ReflectionSampling, AnAnchorProbeIsUsedAloneAndBoxProjectionGrowsTheBox)
{
    SamplingContext probes;
    probes.Add(Box(0, 0, 0, 1), 1);
    // 50 units away from the renderer, so its box alone would never get it chosen; the anchor
    // index 1 passed below does.
    probes.Add(Box(50, 0, 0, 1), 1, true);
    const ReflectionSample anchored = probes.Sample(Box(0, 0, 0, 1), 1, 1);
    EXPECT_EQ(101u, anchored.probes[0].textureID.m_ID);
    EXPECT_EQ(7u, anchored.probes[1].textureID.m_ID);
    // Full weight for the anchor probe, although its own box does not touch the renderer.
    EXPECT_EQ(1.0f, anchored.blendFactor);
    // The projected box covers the probe and the renderer.
    EXPECT_EQ(Vector3f(-1, -1, -1), anchored.probes[0].box.GetMin());
    // In x the probe covers 49 to 51 and the renderer -1 to 1, so the joined box runs from -1 to
    // 51.
    EXPECT_EQ(Vector3f(51, 1, 1), anchored.probes[0].box.GetMax());

    // The three outcomes: -1 for boxes with a gap between them, a tiny positive value for boxes
    // that merely touch, and otherwise the volume they share, here the whole 2 * 2 * 2 of the
    // inner box.
    EXPECT_EQ(-1.0f, CalculateProbeInfluence(Box(0, 0, 0, 1), Box(3, 0, 0, 1)));
    EXPECT_EQ(1e-5f, CalculateProbeInfluence(Box(0, 0, 0, 1), Box(2, 0, 0, 1))); // touching at a face
    EXPECT_EQ(8.0f, CalculateProbeInfluence(Box(0, 0, 0, 1), Box(0, 0, 0, 3)));
}

// The render settings' class set-up makes the manager; these tests use a quality level
// of their own with realtime probes on or off.
class ReflectionProbesTest : public testing::Test
{
protected:
    // Puts a private QualitySettings in the manager slot and remembers the former one. The probes'
    // target pool outlives a single test, so it is emptied here; otherwise the pool size checked
    // in a later test would depend on what ran before.
    void SetUp() override
    {
        m_PreviousQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        quality = Object::Produce<QualitySettings>();
        quality->Reset();
        SetRealtimeProbes(true);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        ASSERT_NE(nullptr, GetReflectionProbes());
        GetReflectionProbes()->CleanupRendererPool(true); // no targets pooled by an earlier test
    }
    // The former manager goes back in before the private one is destroyed, so the slot never
    // points at a dead object. The world is a member and is destroyed after this, so its probes go
    // while the former settings are in place.
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_PreviousQuality);
        DestroySingleObject(quality);
    }
    // Sets all levels, so the switch holds whichever one is current.
    void SetRealtimeProbes(bool on)
    {
        for (QualitySettings::QualitySetting& level : quality->GetLevels())
            level.realtimeReflectionProbes = on;
    }
    // Writes the fields directly once the component exists. A resolution of 16 is the smallest
    // that passes without the clamp warning, so a test that captures the log does not pick one up
    // from here.
    ReflectionProbe& MakeProbe(const char* name, int mode, int refresh, int slicing)
    {
        GameObject& go = world.MakeObject(name, Vector3f(0, 0, 0));
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
        probe->m_Mode = mode;
        probe->m_RefreshMode = refresh;
        probe->m_TimeSlicingMode = slicing;
        probe->m_Resolution = 16;
        return *probe;
    }
    camera_tests::CameraWorld world;
    QualitySettings* quality = nullptr;

private:
    Object* m_PreviousQuality = nullptr;
};

TEST_F(ReflectionProbesTest, FaceSizesAreClampedWithAWarning)
{
    ReflectionProbe& probe = MakeProbe("Lake Probe", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting,
                                       kReflectionProbeTimeSlicingNoTimeSlicing);
    struct Case
    {
        int resolution;
        int size;
        const char* warning;
    } cases[] = {{8, 16,
                  "The minimum cubemap resolution is 16. The reflection probe 'Lake Probe' will use this "
                  "resolution instead when baking the cubemap."},
                 {4096, 2048,
                  "The maximum cubemap resolution is 2048. The reflection probe 'Lake Probe' will use "
                  "this resolution instead when baking the cubemap."},
                 {64, 64, nullptr}};
    for (const Case& c : cases)
    {
        probe.m_Resolution = c.resolution;
        // A new capture for each case, so the counts below hold that case's messages and no
        // earlier ones.
        LogCapture log;
        RenderTexture* texture = GetReflectionProbes()->AllocateRenderTexture(probe, false);
        // The device's own size limits may shrink the largest request further when it is created.
        if (c.size < 2048)
            EXPECT_EQ(c.size, texture->GetWidth()) << c.resolution;
        else
            EXPECT_LE(texture->GetWidth(), 2048) << c.resolution;
        EXPECT_EQ(kTexDimCUBE, texture->GetDescriptor().dimension);
        if (c.warning != nullptr)
            EXPECT_EQ(1u, log.CountContaining(c.warning)) << c.resolution;
        else
            EXPECT_EQ(0u, log.CountContaining("cubemap resolution")) << c.resolution;
        // The texture was asked for directly and not through a scheduled render, so the test owns
        // it and has to destroy it.
        DestroySingleObject(texture);
    }
}

TEST_F(ReflectionProbesTest, IndividualFacesTakeEightJobsAndPresentAfterTheLast)
{
    ReflectionProbe& a = MakeProbe("A", kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame,
                                   kReflectionProbeTimeSlicingIndividualFaces);
    ReflectionProbe& b = MakeProbe("B", kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame,
                                   kReflectionProbeTimeSlicingIndividualFaces);
    ReflectionProbes& probes = *GetReflectionProbes();
    probes.ScheduleAutomaticRefresh();
    // Individual faces cost eight jobs a probe, and two probes were scheduled.
    EXPECT_EQ(16u, probes.GetTimeSlicedJobCount());
    EXPECT_TRUE(a.IsRenderPending());
    for (int frame = 1; frame <= 16; frame++)
    {
        // Pending probes are not scheduled again.
        probes.ScheduleAutomaticRefresh();
        probes.UpdateSampleData();
        const bool presented = probes.UpdateRealtimeReflectionProbesTimesliced();
        // Each call runs one job, the first probe's eight before the second's. The call reports
        // true when it finishes a probe: frames 8 and 16.
        EXPECT_EQ(frame == 8 || frame == 16, presented) << frame;
        // The texture appears with the last of the probe's jobs; through frame 7 the probe has
        // none to show.
        EXPECT_EQ(frame >= 8, a.HasRealtimeTexture()) << frame;
        EXPECT_EQ(frame >= 16, b.HasRealtimeTexture()) << frame;
        if (frame == 8)
        {
            // Checked right after the eighth job, before the next frame's automatic refresh can
            // schedule the probe again.
            EXPECT_FALSE(a.IsRefreshing());
        }
    }
    EXPECT_EQ(a.GetRealtimeTexture(), a.GetTexture());
    // Sampling indices follow the order in which the probes were made.
    EXPECT_EQ(0u, a.GetSamplingIndex());
    EXPECT_EQ(1u, b.GetSamplingIndex());
    EXPECT_EQ(1u, probes.GetRendererPoolSize()); // equal probes share the pooled target
}

// Destroying every object at shutdown may take a probe's realtime texture
// before the probe, which must then leave it alone (the world destroys the probe).
TEST_F(ReflectionProbesTest, AProbeOutlivingItsRealtimeTextureIsDestroyedWithoutTouchingIt)
{
    ReflectionProbe& probe = MakeProbe("Shore Probe", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting,
                                       kReflectionProbeTimeSlicingNoTimeSlicing);
    probe.ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), false);
    // Without time slicing the whole render is done in this one call, so the texture can be read
    // straight away.
    GetReflectionProbes()->UpdateRealtimeReflectionProbesTimesliced();
    RenderTexture* texture = probe.GetRealtimeTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, probe.GetTexture());
    // The probe still refers to the texture at this point. The real check comes when the fixture's
    // world destroys the probe, which must not use the dead texture; a failure would show there
    // and not in an expectation.
    DestroySingleObject(texture);
}

TEST_F(ReflectionProbesTest, RendersGoThroughTheHiddenCameraWithTheProbesSettings)
{
    ReflectionProbe& probe = MakeProbe("Dock Probe", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting,
                                       kReflectionProbeTimeSlicingNoTimeSlicing);
    probe.GetGameObject().QueryTransform()->SetPosition(Vector3f(4, 1, -2));
    probe.m_BoxOffset = Vector3f(10, 0, 0); // not applied to the camera
    probe.m_NearClip = 0.5f;
    probe.m_FarClip = 80.0f;
    probe.m_CullingMask = 0x5;
    probe.m_ClearFlags = 2;
    probe.m_ShadowDistance = 7.0f;
    // Kept for the comparison after the render: the probe's own distance of 7 may apply while it
    // renders but must not stay in the quality settings.
    const float shadowDistance = quality->GetCurrent().shadowDistance;
    probe.ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), false);
    ReflectionProbes& probes = *GetReflectionProbes();
    EXPECT_FALSE(probes.UpdateRealtimeReflectionProbesTimesliced()); // no time-sliced present
    EXPECT_TRUE(probe.HasRealtimeTexture());
    EXPECT_FALSE(probe.IsRenderPending());

    Camera* camera = probes.GetCamera();
    ASSERT_NE(nullptr, camera);
    // Asking again gives the same camera; one hidden camera serves all the probes, which is why
    // the card below changes the values read from it.
    EXPECT_EQ(camera, probes.GetCamera());
    EXPECT_STREQ("Reflection Probes Camera", camera->GetGameObject().GetName());
    EXPECT_EQ(Object::kHideAndDontSave, camera->GetGameObject().GetHideFlags());
    EXPECT_EQ(16, camera->GetCameraType());
    // Disabled, so that it takes no part in ordinary rendering and draws just when a probe asks
    // for it.
    EXPECT_FALSE(camera->GetEnabled());
    // The probe's own position. With the box offset of 10 applied, x would be 14.
    EXPECT_EQ(Vector3f(4, 1, -2), camera->GetPosition());
    EXPECT_EQ(0.5f, camera->GetNear());
    EXPECT_EQ(80.0f, camera->GetFar());
    EXPECT_EQ(0x5u, camera->GetCullingMask());
    EXPECT_EQ(2u, camera->GetClearFlags());
    // The cube render gives the camera's square 90-degree view back afterwards.
    EXPECT_NE(90.0f, camera->GetFov());
    // The target is taken off the camera after the render, so the camera does not hold on to a
    // probe's texture.
    EXPECT_EQ(nullptr, camera->GetTargetTexture());
    EXPECT_EQ(shadowDistance, quality->GetCurrent().shadowDistance);

    // A card is seen from in front of it by the near clip, orthographically over its scale.
    ReflectionProbe& card = MakeProbe("Card", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting,
                                      kReflectionProbeTimeSlicingNoTimeSlicing);
    card.m_Type = kReflectionProbeTypeCard;
    Transform& cardTransform = *card.GetGameObject().QueryTransform();
    cardTransform.SetPosition(Vector3f(0, 0, 5));
    cardTransform.SetLocalScale(Vector3f(3, 2, 1));
    card.ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), false);
    probes.UpdateRealtimeReflectionProbesTimesliced();
    EXPECT_TRUE(card.HasRealtimeTexture());
    // The card is at z = 5 and keeps its default near clip, which accounts for the other 0.3. The
    // camera stands on the card's +z side and looks back along -z.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, 5.3f), camera->GetPosition()));
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, -1),
                                     camera->GetGameObject().QueryTransform()->TransformDirection(Vector3f(0, 0, 1))));
    // The size is the card's y scale of 2, and the aspect is x over y, 3 / 2 = 1.5.
    EXPECT_FLOAT_EQ(2.0f, camera->GetOrthographicSize());
    EXPECT_FLOAT_EQ(1.5f, camera->GetAspect());
    // The orthographic switch is turned back off after the render, while the size and aspect stay
    // readable for the checks above.
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_EQ(nullptr, camera->GetTargetTexture());
}

TEST_F(ReflectionProbesTest, PendingRendersKeepTheirIdUnlessForcedAndWaitWhileRealtimeProbesAreOff)
{
    ReflectionProbe& probe = MakeProbe("Pending", kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting,
                                       kReflectionProbeTimeSlicingAllFacesAtOnce);
    ReflectionProbes& probes = *GetReflectionProbes();
    const int id = probe.ScheduleRender(kReflectionProbeTimeSlicingAllFacesAtOnce, PPtr<RenderTexture>(), false);
    // All faces at once still takes three time-sliced jobs, against eight for individual faces.
    EXPECT_EQ(3u, probes.GetTimeSlicedJobCount());
    // A second request while the first is pending returns the same id and queues nothing more.
    EXPECT_EQ(id, probe.ScheduleRender(kReflectionProbeTimeSlicingAllFacesAtOnce, PPtr<RenderTexture>(), false));
    EXPECT_EQ(3u, probes.GetTimeSlicedJobCount());
    // Forcing queues a render although one is pending. It has no time slicing, so it goes to the
    // immediate queue and the three sliced jobs stay where they are.
    probe.ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), true);
    EXPECT_EQ(1u, probes.GetImmediateJobCount());

    SetRealtimeProbes(false);
    // With realtime probes off the update neither runs nor drops jobs; both queues keep their
    // counts until the setting is back on.
    EXPECT_FALSE(probes.UpdateRealtimeReflectionProbesTimesliced());
    EXPECT_EQ(1u, probes.GetImmediateJobCount());
    EXPECT_EQ(3u, probes.GetTimeSlicedJobCount());
    EXPECT_FALSE(probe.HasRealtimeTexture());
    EXPECT_EQ(nullptr, probe.GetTexture()); // never presented: the (missing) baked texture
    SetRealtimeProbes(true);
    // One update runs the immediate job and a single sliced one, so the counts go from 1 to 0 and
    // from 3 to 2.
    probes.UpdateRealtimeReflectionProbesTimesliced();
    EXPECT_EQ(0u, probes.GetImmediateJobCount());
    // This texture comes from the forced render, as the sliced one still has two jobs to go.
    EXPECT_TRUE(probe.HasRealtimeTexture());
    EXPECT_EQ(2u, probes.GetTimeSlicedJobCount());
}

TEST_F(ReflectionProbesTest, CardProbesHaveNoSamplingEntryAndDisabledOnesAreIgnored)
{
    ReflectionProbe& cube = MakeProbe("Cube", kReflectionProbeBaked, kReflectionProbeRefreshViaScripting, 0);
    // A negative size must still give a usable box: the extent is half the absolute size, 4 / 2 =
    // 2, and the centre is the probe's position plus the offset.
    cube.m_BoxSize = Vector3f(-4, 2, 2);
    cube.m_BoxOffset = Vector3f(1, 0, 0);
    cube.m_Importance = 3;
    ReflectionProbe& card = MakeProbe("Card", kReflectionProbeBaked, kReflectionProbeRefreshViaScripting, 0);
    card.m_Type = kReflectionProbeTypeCard;
    ReflectionProbes& probes = *GetReflectionProbes();
    probes.UpdateSampleData();
    ASSERT_EQ(1u, probes.GetContext().bounds.size());
    EXPECT_EQ(Vector3f(1, 0, 0), probes.GetContext().bounds[0].GetCenter());
    EXPECT_EQ(Vector3f(2, 1, 1), probes.GetContext().bounds[0].GetExtent());
    EXPECT_EQ(3, probes.GetContext().cubeInfos[0].importance);
    // A card has no entry, yet reads 0, the same as the index of the first real entry, so a 0
    // alone does not tell the two apart.
    EXPECT_EQ(0u, card.GetSamplingIndex());

    LogCapture log;
    // An unknown mode is found when the texture is asked for: the call logs it and returns null.
    cube.m_Mode = 7;
    EXPECT_EQ(nullptr, cube.GetTexture());
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
    // Set back to a valid mode so that the empty context below can be put down to disabling the
    // probe.
    cube.m_Mode = kReflectionProbeBaked;

    cube.SetEnabled(false);
    // The sample data is rebuilt on each update, so a disabled probe's old entry goes away and
    // does not linger.
    probes.UpdateSampleData();
    EXPECT_TRUE(probes.GetContext().bounds.empty());
    cube.ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), false);
    EXPECT_TRUE(log.Contains("Attempting to update a disabled Reflection Probe. Action will be ignored."));
    // The request on a disabled probe ends with the log message; no job is left to run should the
    // probe be enabled again.
    EXPECT_EQ(0u, probes.GetImmediateJobCount());
}
} // namespace reflection_probes_tests

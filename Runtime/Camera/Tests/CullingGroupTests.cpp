/*
 * Checks how groups of bounding spheres are culled for a camera and how changes reach the group's
 * script object. The fixture makes sure a manager exists, installs Record as the callback and sets
 * up a single plane; Cull then runs the manager over the enabled groups for one camera. A sphere's
 * state is one byte, with visibility in bit 7 and the distance band in the bits below. The tests
 * read states and events right after Cull, so culling has to be complete when it returns.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/CullingGroup.h"

#include <vector>

namespace culling_group_tests
{
// The batches each group's script object received, in order.
struct Received
{
    void* object;
    std::vector<CullingGroupEvent> events;
};
std::vector<Received> g_Received;

void Record(void* object, const CullingGroupEvent* events, int count)
{
    g_Received.push_back(Received{object, std::vector<CullingGroupEvent>(events, events + count)});
}

const int kCamera = 42;

class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A manager that was there before the test is left alone; TearDown cleans up just the one
        // made here.
        m_OwnsManager = CullingGroupManager::Get() == nullptr;
        CullingGroupManager::InitializeClass();
        CullingGroup::SetSendEventsCallback(Record);
        g_Received.clear();
        // Everything with x > 0 is inside.
        scp.cullingPlanes[0] = Plane(1, 0, 0, 0);
        scp.cullingPlaneCount = 1;
    }
    void TearDown() override
    {
        CullingGroup::SetSendEventsCallback(nullptr);
        if (m_OwnsManager)
            CullingGroupManager::CleanupClass();
    }
    void Cull(int camera = kCamera)
    {
        CullingOutput output;
        CullingGroupManager::Get()->CullAndSendEvents(scp, camera, output, JobFence());
    }

    SceneCullingParameters scp;
    bool m_OwnsManager = false;
};

TEST_F(CullingGroupTest, SpheresThatBecomeVisibleArriveBeforeThoseThatBecomeInvisible)
{
    int object = 0;
    CullingGroup group(&object);
    group.SetTargetCamera(kCamera);
    // Each vector is a centre and a radius, so the first sphere spans x 4 to 6, inside the plane,
    // and the other two lie outside.
    Vector4f spheres[3] = {Vector4f(5, 0, 0, 1), Vector4f(-5, 0, 0, 1), Vector4f(-6, 0, 0, 1)};
    group.SetBoundingSpheres(spheres, 3);
    group.SetEnabled(true);
    Cull();
    ASSERT_EQ(2u, g_Received.size());
    EXPECT_EQ(&object, g_Received[0].object);
    ASSERT_EQ(1u, g_Received[0].events.size());
    EXPECT_EQ(0, g_Received[0].events[0].index);
    EXPECT_EQ(0, g_Received[0].events[0].prevState);
    EXPECT_EQ(0x80, g_Received[0].events[0].thisState);
    // The batch for spheres turned invisible is sent even when it is empty, so a group gives two
    // calls per cull here.
    EXPECT_TRUE(g_Received[1].events.empty());
    // No thresholds: only bit 7 moves, the band stays 0.
    EXPECT_EQ(0x80, group.GetState(0));
    EXPECT_EQ(0, group.GetState(1));

    spheres[0] = Vector4f(-5, 0, 0, 1);
    spheres[1] = Vector4f(5, 0, 0, 1);
    // Giving the spheres again must keep the states of the last cull; otherwise sphere 0 could not
    // report 0x80 as its previous state.
    group.SetBoundingSpheres(spheres, 3);
    g_Received.clear();
    Cull();
    ASSERT_EQ(2u, g_Received.size());
    ASSERT_EQ(1u, g_Received[0].events.size());
    EXPECT_EQ(1, g_Received[0].events[0].index);
    ASSERT_EQ(1u, g_Received[1].events.size());
    EXPECT_EQ(0, g_Received[1].events[0].index);
    EXPECT_EQ(0x80, g_Received[1].events[0].prevState);
    EXPECT_EQ(0, g_Received[1].events[0].thisState);

    // Another camera's cull sends nothing and clears the visible bits.
    g_Received.clear();
    Cull(kCamera + 1);
    EXPECT_TRUE(g_Received.empty());
    EXPECT_EQ(0, group.GetState(1));
}

TEST_F(CullingGroupTest, DistanceBandsCountThePassedThresholdsAndTheLastBandIsInvisibleUnlessKept)
{
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetReferencePoint(Vector3f(0, 0, 0));
    // |c - p|^2 - r^2: 1, 9 and 100 against thresholds 4 and 25.
    const Vector4f spheres[3] = {Vector4f(1, 0, 0, 0), Vector4f(3, 0, 0, 0), Vector4f(10, 0, 0, 0)};
    group.SetBoundingSpheres(spheres, 3);
    // Thresholds are compared with squared distances. 1 passes none and gets band 0, 9 passes 4
    // and gets band 1, 100 passes both and gets band 2. Band 2 is the last, so its visible bit is
    // set only when the last band is kept: 0x02 against 0x82.
    const float thresholds[2] = {4, 25};
    group.SetDistanceBands(thresholds, 2);
    group.SetEnabled(true);
    struct Case
    {
        bool keepLastBand;
        uint8_t states[3];
    };
    for (const Case& c : {Case{false, {0x80, 0x81, 0x02}}, Case{true, {0x80, 0x81, 0x82}}})
    {
        group.SetKeepLastBand(c.keepLastBand);
        Cull();
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c.states[i], group.GetState(i)) << "keep " << c.keepLastBand << " sphere " << i;
    }
    // A cull by another camera refreshes the bands alone.
    Cull(kCamera + 1);
    EXPECT_EQ(0x01, group.GetState(1));
}

TEST_F(CullingGroupTest, DisablingAGroupMovesTheLastIntoItsPlace)
{
    CullingGroup a, b, c;
    for (CullingGroup* group : {&a, &b, &c})
        group->SetEnabled(true);
    const size_t before = CullingGroupManager::Get()->GetGroups().size();
    b.SetEnabled(false);
    // Disabling twice must not remove a second group, which the size check below would show.
    b.SetEnabled(false);
    const std::vector<CullingGroup*>& groups = CullingGroupManager::Get()->GetGroups();
    ASSERT_EQ(before - 1, groups.size());
    EXPECT_EQ(-1, b.GetManagerIndex());
    for (size_t i = 0; i < groups.size(); i++)
        EXPECT_EQ(int(i), groups[i]->GetManagerIndex());
    // With a, b and c in consecutive slots, c has to land in the slot after a.
    EXPECT_EQ(&c, groups[size_t(a.GetManagerIndex()) + 1]);
}

TEST_F(CullingGroupTest, ManySpheresAcrossGroupsAreEachCulledOnce)
{
    // Enough spheres for several jobs; the second group's ranges start mid-job.
    CullingGroup first, second;
    std::vector<Vector4f> a(700), b(333);
    for (size_t i = 0; i < a.size(); i++)
        a[i] = Vector4f(i % 3 == 0 ? 5.0f : -5.0f, 0, 0, 1);
    // The varying y makes the spheres differ without changing the result, as the plane looks at x
    // alone.
    for (size_t i = 0; i < b.size(); i++)
        b[i] = Vector4f(i % 2 == 0 ? 5.0f : -5.0f, float(i), 0, 1);
    first.SetBoundingSpheres(a.data(), int(a.size()));
    second.SetBoundingSpheres(b.data(), int(b.size()));
    for (CullingGroup* group : {&first, &second})
    {
        group->SetTargetCamera(kCamera);
        group->SetEnabled(true);
    }
    Cull();
    for (size_t i = 0; i < a.size(); i++)
        ASSERT_EQ(i % 3 == 0 ? 0x80 : 0, first.GetState(int(i))) << i;
    for (size_t i = 0; i < b.size(); i++)
        ASSERT_EQ(i % 2 == 0 ? 0x80 : 0, second.GetState(int(i))) << i;
}
} // namespace culling_group_tests

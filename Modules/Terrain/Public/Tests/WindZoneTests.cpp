// Wind zones summed by the wind manager: spherical fades, aiming, pulses and
// the per-mode vector.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wind_zone_tests
{
using terrain_tests::TerrainScene;

WindZone* Zone(TerrainScene& scene, const Vector3f& position, int mode, float radius, float main)
{
    GameObject* go = scene.MakeObject("Wind", position, "WindZone");
    WindZone* zone = go->QueryComponent<WindZone>();
    zone->SetMode(mode);
    zone->SetRadius(radius);
    zone->SetStrengths(main, 0.5f);
    zone->SetPulse(0.0f, 0.0f);
    return zone;
}

TEST(WindZone, SphericalZonesFadeWithDistanceAndAimAboveTheCentre)
{
    TerrainScene scene;
    WindManager& manager = WindManager::GetInstance();
    EXPECT_FLOAT_EQ(0.0f, Magnitude(manager.ComputeWindVector(AABB(Vector3f(), Vector3f()), 0)));
    WindZone* zone = Zone(scene, Vector3f(), WindZone::kSpherical, 10.0f, 2.0f);
    ASSERT_EQ(1u, manager.GetZones().size());
    struct Case
    {
        float distance, expectedScale;
    };
    for (const Case& c : {Case{5.0f, 0.75f}, Case{10.0f, 0.0f}, Case{12.0f, 0.0f}})
    {
        const AABB box(Vector3f(c.distance, 0.0f, 0.0f), Vector3f());
        const Vector4f force = manager.ComputeWindForce(box, 0.0f);
        EXPECT_NEAR(c.expectedScale * 2.0f, force.x, 1e-5f) << c.distance;
        EXPECT_NEAR(c.expectedScale * 0.5f, force.w, 1e-5f) << c.distance;
    }
    // A box that holds the zone gets the full strength; a box of height 2 at y 0 is aimed at y 0.5.
    const AABB around(Vector3f(0.0f, 0.0f, 3.0f), Vector3f(1.0f, 1.0f, 4.0f));
    Vector4f v;
    ASSERT_TRUE(zone->ComputeWindVector(around, v));
    EXPECT_FLOAT_EQ(2.0f, v.w);
    EXPECT_NEAR(0.5f / std::sqrt(0.25f + 9.0f), v.y, 1e-5f);
    const Vector4f full = manager.ComputeWindForce(around, 0.0f);
    EXPECT_NEAR(2.0f, Magnitude(Vector3f(full.x, full.y, full.z)), 1e-4f);
    zone->SetEnabled(false);
    EXPECT_TRUE(manager.GetZones().empty());
}

TEST(WindZone, DirectionalZonesCancelAndModesAreKeptApart)
{
    TerrainScene scene;
    WindManager& manager = WindManager::GetInstance();
    WindZone* east = Zone(scene, Vector3f(), WindZone::kDirectional, 0.0f, 1.0f);
    east->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    east->QueryComponent<Transform>()->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    const AABB box(Vector3f(100.0f, 0.0f, 0.0f), Vector3f());
    const Vector3f alone = manager.ComputeWindVector(box, WindZone::kDirectional);
    EXPECT_NEAR(1.0f, alone.x, 1e-5f);
    WindZone* west = Zone(scene, Vector3f(), WindZone::kDirectional, 0.0f, 1.0f);
    west->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, -0.7071068f, 0.0f, 0.7071068f));
    EXPECT_NEAR(0.0f, Magnitude(manager.ComputeWindVector(box, WindZone::kDirectional)), 1e-5f);
    Zone(scene, Vector3f(100.0f, 0.0f, 5.0f), WindZone::kSpherical, 10.0f, 3.0f);
    EXPECT_NEAR(0.0f, Magnitude(manager.ComputeWindVector(box, WindZone::kDirectional)), 1e-5f);
    EXPECT_NEAR(3.0f, Magnitude(manager.ComputeWindVector(box, WindZone::kSpherical)), 1e-5f);
    // Pulse magnitude 1 at phase 0 swells the strength by 0.999.
    east->SetPulse(1.0f, 0.0f);
    west->SetStrengths(0.0f, 0.0f);
    const AABB origin(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(1.999f, east->ComputeWindForce(origin, 0.0f).x, 1e-5f);
}
} // namespace wind_zone_tests

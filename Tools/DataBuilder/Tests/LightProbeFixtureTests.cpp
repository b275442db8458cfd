// The data builder's light probes: the tetrahedralization is one the asset accepts,
// its cell holds both spheres with the first colour's probes weighing 0.75, and holds
// the scene's cube and plane as well, so none of them is lit by extrapolation.
#include "Tools/DataBuilder/LightProbeFixture.h"

#include <gtest/gtest.h>

namespace light_probe_fixture_tests
{
TEST(LightProbeFixture, TheSpheresAndTheSceneLieInsideTheCellWithTheSpheresBlend)
{
    const LightProbes::LightProbeData data = MakeSceneProbeData();
    EXPECT_EQ("", std::string(LightProbes::CheckTetrahedralization(data).c_str()));
    ASSERT_EQ(4, data.GetNumProbes());
    struct Case
    {
        Vector3f position;
        float firstWeight; // below 0: any
    };
    const Case cases[] = {
        {Vector3f(kSceneProbeSpherePositions[0][0], kSceneProbeSpherePositions[0][1], kSceneProbeSpherePositions[0][2]),
         kSceneProbeSphereFirstWeight},
        {Vector3f(kSceneProbeSpherePositions[1][0], kSceneProbeSpherePositions[1][1], kSceneProbeSpherePositions[1][2]),
         kSceneProbeSphereFirstWeight},
        {Vector3f(0.0f, 0.5f, 0.0f), -1.0f}, // the cube
        {Vector3f(0.0f, 0.0f, 0.0f), -1.0f}, // the plane
    };
    for (const Case& c : cases)
    {
        int cell = -1;
        Vector4f weights;
        float t = 7.0f;
        data.GetLightProbeInterpolationWeights(c.position, cell, weights, t);
        EXPECT_EQ(0, cell);
        for (int i = 0; i < 4; i++)
            EXPECT_GE(weights[i], 0.0f) << "vertex " << i << " at " << c.position.x;
        EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2] + weights[3], 1e-5f);
        // The weights reproduce the point, so the matrix is the cell's inverse.
        Vector3f back(0, 0, 0);
        for (int i = 0; i < 4; i++)
            back += weights[i] * data.positions[i];
        EXPECT_NEAR(0.0f, Magnitude(back - c.position), 1e-4f);
        if (c.firstWeight >= 0.0f)
        {
            EXPECT_NEAR(c.firstWeight, weights[0] + weights[1], 1e-5f);
        }
    }
}
} // namespace light_probe_fixture_tests

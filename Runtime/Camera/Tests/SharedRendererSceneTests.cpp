// The cull's shared snapshot: made once, with the nodes, a copy of the lights and
// every node's lights, and kept alive by its holders after the cull results go.
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Jobs/Jobs.h"

#include <gtest/gtest.h>

#include <memory>

namespace shared_renderer_scene_tests
{
using light_tests::LightWorld;

TEST(SharedRendererScene, TheFirstRequestMakesItAndLaterOnesReturnTheSame)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    world.MakeCube(Vector3f(-1, 0, 0));
    world.MakeCube(Vector3f(1, 0, 0));
    // At z = -20 with the camera at z = -10, this cube must not become a node, so every count
    // below speaks of two cubes and not three.
    world.MakeCube(Vector3f(0, 0, -20)); // behind the camera
    LightWorld::Aim(world.MakeLight(kLightDirectional, Vector3f(0, 5, 0)), Vector3f(0, -1, 0));
    CullResults results;
    world.Cull(camera, results);
    EXPECT_EQ(nullptr, results.sharedRendererScene) << "a cull alone makes no snapshot";

    SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(scene, results.sharedRendererScene);
    ASSERT_EQ(2u, scene->renderNodeQueue.GetNodeCount());
    EXPECT_EQ(0u, scene->loopNodeQueue.GetNodeCount());
    ASSERT_EQ(1u, scene->activeLights.lights.size());
    // The same pointer on both sides: the snapshot copies the light list, while the light data
    // behind it stays shared.
    EXPECT_EQ(results.activeLights.lights[0].lightData, scene->activeLights.lights[0].lightData);
    EXPECT_TRUE(scene->activeLights.hasMainLight);
    // The per-object light lists have a fence of their own, so the test waits on it before it
    // reads their sizes.
    SyncFenceNoClear(scene->perObjectLightCulling.fence);
    // Two nodes give three offsets, one more than there are nodes; the single sun is listed once
    // for each cube, which makes two entries.
    ASSERT_EQ(3u, scene->perObjectLightCulling.lightOffsets.size());
    EXPECT_EQ(2u, scene->perObjectLightCulling.culledLights.size()) << "the sun lights both cubes";

    // A second request extracts nothing again.
    const RenderNode* firstNode = &scene->renderNodeQueue.GetNode(0);
    EXPECT_EQ(scene, results.GetOrCreateSharedRendererScene());
    // An unchanged address and a count still at 2 rule out a second extraction, which would have
    // moved the nodes or added to them.
    EXPECT_EQ(firstNode, &scene->renderNodeQueue.GetNode(0));
    EXPECT_EQ(2u, scene->renderNodeQueue.GetNodeCount());
    // The one reference belongs to the cull results. A request hands out the pointer without
    // adding a reference, so a caller that outlives the results must add its own.
    EXPECT_EQ(1, scene->GetRefCount());
}

TEST(SharedRendererScene, AHolderKeepsItAfterTheCullResultsAreGone)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    world.MakeCube(Vector3f(0, 0, 0));
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0));
    LightWorld::Aim(sun, Vector3f(0, -1, 0));
    // Taken before the cull, so the checks below measure only what the snapshot adds.
    const int lightReferences = sun.GetLightData().GetRefCount();
    SharedRendererScene* scene = nullptr;
    {
        auto results = std::make_unique<CullResults>();
        world.Cull(camera, *results);
        scene = results->GetOrCreateSharedRendererScene();
        // Without this reference the scene would be freed at the closing brace, and the reads
        // after it would touch freed memory.
        scene->AddRef(); // a render job's
        EXPECT_EQ(2, scene->GetRefCount());
    }
    // The results dropped theirs; the job still reads the nodes and lights.
    EXPECT_EQ(1, scene->GetRefCount());
    EXPECT_EQ(1u, scene->renderNodeQueue.GetNodeCount());
    EXPECT_EQ(&sun.GetLightData(), scene->activeLights.lights[0].lightData);
    EXPECT_EQ(lightReferences + 1, sun.GetLightData().GetRefCount()) << "the snapshot's copy holds one";
    scene->Release();
    EXPECT_EQ(lightReferences, sun.GetLightData().GetRefCount()) << "freed with the last holder";
}
} // namespace shared_renderer_scene_tests

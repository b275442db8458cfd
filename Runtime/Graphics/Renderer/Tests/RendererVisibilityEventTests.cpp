// A renderer tells the objects watching it when the culling starts or stops
// seeing it, and answers for modules below it whether it was seen.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Interfaces/RendererVisibility.h"

#include <gtest/gtest.h>

#include <vector>

namespace renderer_visibility_event_tests
{
using camera_tests::CameraWorld;

void Record(void* userData, void*, int eventCode)
{
    static_cast<std::vector<int>*>(userData)->push_back(eventCode);
}

TEST(RendererVisibilityEvents, BecomingVisibleAndInvisibleRaiseEventsZeroAndOneAndTheQueryFollows)
{
    CameraWorld world;
    GameObject& go = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
    Renderer& renderer = *go.QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, gRendererVisibleInScene);
    std::vector<int> events;
    renderer.AddEvent(&Record, &events);

    renderer.RendererBecameVisible();
    EXPECT_EQ(std::vector<int>{kBecameVisibleEvent}, events);
    EXPECT_TRUE(gRendererVisibleInScene(renderer));
    renderer.RendererBecameInvisible();
    EXPECT_EQ((std::vector<int>{kBecameVisibleEvent, kBecameInvisibleEvent}), events);
    EXPECT_FALSE(gRendererVisibleInScene(renderer));

    // Seen but out of the scene: not visible in it.
    renderer.RendererBecameVisible();
    renderer.SetEnabled(false);
    EXPECT_FALSE(gRendererVisibleInScene(renderer));
    renderer.RemoveEvent(&Record, &events);
}
} // namespace renderer_visibility_event_tests

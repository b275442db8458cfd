// The render manager's camera order, the camera loops and the frame's culling messages.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace render_manager_tests
{
using camera_tests::CameraWorld;
using camera_tests::Listener;

// Drives the global render manager and single cameras through a fresh CameraWorld per test.
// Listeners attached to cameras and cubes record the messages that arrive while RenderCameras,
// Cull or RenderFrame runs, and the tests compare their order and counts. Two tests also act from
// inside a message callback, disabling a camera or culling again, to check how a loop in progress
// copes with the change.
TEST(RenderManager, CamerasRenderInAscendingDepthWithTiesInRegistrationOrder)
{
    CameraWorld world;
    Camera& first = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    Camera& deeper = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), -1.0f);
    Camera& second = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    std::vector<std::string> order;
    for (Camera* camera : {&first, &deeper, &second})
    {
        Listener& listener = world.Listen(camera->GetGameObject());
        const char* name = camera == &first ? "first" : camera == &deeper ? "deeper" : "second";
        // Each message pushes a name, so the three-entry expectation also proves that each camera
        // got exactly one message in the pass. The name is captured by value because it is local
        // to the loop body; order outlives the loop and is shared by reference.
        listener.onMessage = [&order, name] { order.push_back(name); };
    }
    GetRenderManager().RenderCameras(0, nullptr);
    // The depths are 0, -1 and 0: -1 sorts first, and the tie at 0 keeps the order in which the
    // cameras were made.
    EXPECT_EQ((std::vector<std::string>{"deeper", "first", "second"}), order);

    // Display 1 renders nothing: every camera's target display reads as 0.
    order.clear();
    GetRenderManager().RenderCameras(1, nullptr);
    EXPECT_TRUE(order.empty());
}

TEST(RenderManager, DisablingACameraFromPreCullQueuesItsRemoval)
{
    CameraWorld world;
    Camera& a = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    Camera& b = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    Listener& listenerA = world.Listen(a.GetGameObject());
    Listener& listenerB = world.Listen(b.GetGameObject());
    // a has the lower depth and renders first, so b is switched off while the loop still has to
    // reach it. The loop must skip b in this same pass, not just in the next one.
    listenerA.onMessage = [&b] { b.SetEnabled(false); };
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_EQ(1u, listenerA.Count("OnPreCull"));
    EXPECT_EQ(0u, listenerB.Count("OnPreCull"));
    const RenderManager::CameraList& cameras = GetRenderManager().GetOnscreenCameras();
    // By the time RenderCameras returns, the queued removal has been applied to the list itself.
    EXPECT_EQ(cameras.end(), std::find(cameras.begin(), cameras.end(), PPtr<Camera>(&b)));

    // Removing the current camera outside the loop makes the first on-screen camera current.
    listenerA.onMessage = nullptr;
    b.SetEnabled(true);
    GetRenderManager().SetCurrentCamera(&b);
    b.SetEnabled(false);
    EXPECT_EQ(&a, GetRenderManager().GetCurrentCameraPtr());
}

TEST(RenderManager, RecursiveCullingOfOneCameraIsRefused)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& cube = world.MakeCube(Vector3f(0.0f, 0.0f, 5.0f));
    Listener& cubeListener = world.Listen(cube);
    LogCapture log;
    // "OnWillRenderObject" arrives while the camera culls.
    bool innerCulled = true;
    cubeListener.onMessage = [&]
    {
        // This relies on the listener storing a message before it calls onMessage, so that back()
        // is the one just delivered.
        if (cubeListener.messages.back() != "OnWillRenderObject")
            return;
        CullResults inner;
        camera.Cull(inner);
        // innerCulled starts as true, so the later EXPECT_FALSE also proves that this callback
        // ran. The outer Cull is still on the stack here and must finish normally after the inner
        // one is refused.
        innerCulled = inner.isCulled;
    };
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.isCulled);
    EXPECT_FALSE(innerCulled);
    EXPECT_EQ(1u, log.CountContaining("Recursive culling with the same camera is not possible."));
}

TEST(RenderManager, RenderersSeeWillRenderWhileVisibleAndOneNoticePerChange)
{
    CameraWorld world;
    // From z = -10 the camera looks toward +z, so the cube at 0 is in view and the one at -20 is
    // behind it.
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    GameObject& front = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& behind = world.MakeCube(Vector3f(0.0f, 0.0f, -20.0f));
    Listener& frontListener = world.Listen(front);
    Listener& behindListener = world.Listen(behind);
    Listener& cameraListener = world.Listen(camera.GetGameObject());

    for (int frame = 0; frame < 3; frame++)
        world.RenderFrame();
    EXPECT_EQ(3u, cameraListener.Count("OnPreCull"));
    EXPECT_EQ(3u, frontListener.Count("OnWillRenderObject"));
    EXPECT_EQ(1u, frontListener.Count("OnBecameVisible"));
    EXPECT_EQ(0u, behindListener.Count("OnWillRenderObject"));
    EXPECT_EQ(0u, behindListener.Count("OnBecameVisible"));

    // The camera turns around: one notice each way, at the next frames.
    camera.GetGameObject().QueryTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    // The rotation is a half turn, so the two cubes swap roles. Three more frames give the cube
    // behind its three OnWillRenderObject messages, while the front cube stays at the three it
    // already had.
    world.RenderFrame();
    world.RenderFrame();
    world.RenderFrame();
    EXPECT_EQ(1u, frontListener.Count("OnBecameInvisible"));
    EXPECT_EQ(3u, frontListener.Count("OnWillRenderObject"));
    EXPECT_EQ(1u, behindListener.Count("OnBecameVisible"));
    EXPECT_EQ(3u, behindListener.Count("OnWillRenderObject"));
    EXPECT_EQ(0u, behindListener.Count("OnBecameInvisible"));
    EXPECT_TRUE(behind.QueryComponent<MeshRenderer>()->IsVisibleInScene());
    EXPECT_FALSE(front.QueryComponent<MeshRenderer>()->IsVisibleInScene());
}

TEST(RenderManager, MotionVectorsAndPreviousMatrices)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(GetRenderManager().AreCamerasUsingMotionVectors());
    camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
    EXPECT_TRUE(GetRenderManager().AreCamerasUsingMotionVectors());
    Matrix4x4f used;
    used.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    camera.StashLastUsedViewProjectionMatrix(used);
    // After this call the stashed matrix is the previous-frame one. Element 0 is the x scale,
    // hence 2.
    GetRenderManager().UpdatePreviousFrameMatrices();
    EXPECT_FLOAT_EQ(2.0f, camera.GetPreviousViewProjectionMatrix().m_Data[0]);
}
} // namespace render_manager_tests

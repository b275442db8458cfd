// The camera render events around the image-filter stages of a frame and after the camera.
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"

#include <string>
#include <vector>

namespace filter_events_tests
{
// One log shared by the event hook and both filter functions, so the order of its entries is the
// order in which the frame called them.
std::vector<std::string> g_Stages;

void RecordEvent(Camera& camera, int event, Tintwork::ShaderPassContext&, RenderNodeQueue&)
{
    g_Stages.push_back(std::string(camera.GetGameObject().GetName()) + " event " + std::to_string(event));
}
// Both effects only log their call and leave the textures alone; the test is about order, not
// pixels.
void OpaqueEffect(Orrery::Component*, RenderTexture*, RenderTexture*)
{
    g_Stages.push_back("opaque effect");
}
void FinalEffect(Orrery::Component*, RenderTexture*, RenderTexture*)
{
    g_Stages.push_back("final effect");
}

// The hook and the device's render-texture support for one test.
struct EventScope
{
    // The old capability is saved in the initializer list, before the body overwrites it.
    EventScope() : hadImageEffects(GetGraphicsCaps().m_HasImageEffects)
    {
        GetGraphicsCaps().m_HasImageEffects = true;
        g_Stages.clear();
        Camera::SetRenderEventHook(&RecordEvent);
    }
    // The scope is declared before the world in the test, so this runs after the world is
    // destroyed, and the hook is still set during that teardown. The active render texture is
    // cleared before the buffer manager lets go of its buffers.
    ~EventScope()
    {
        Camera::SetRenderEventHook(nullptr);
        GetGraphicsCaps().m_HasImageEffects = hadImageEffects;
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().Cleanup();
    }
    bool hadImageEffects;
};

TEST(FilterEvents, EachFilterStageRunsBetweenItsTwoCameraEventsAndTheCameraEndsWithItsLast)
{
    EventScope scope;
    camera_tests::CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    camera_tests::Listener& effect = world.Listen(camera.GetGameObject());
    // Both filters share one component and differ in function and stage, so the log tells which
    // stage ran.
    camera.AddImageFilter(ImageFilter{&effect, OpaqueEffect, false, kImageFilterAfterOpaque});
    camera.AddImageFilter(ImageFilter{&effect, FinalEffect, false, kImageFilterAfterEverything});
    world.RenderFrame();
    // 23 and 24 frame the lens flares before the final filters.
    EXPECT_EQ((std::vector<std::string>{"Camera event 12", "opaque effect", "Camera event 13", "Camera event 23",
                                        "Camera event 24", "Camera event 18", "final effect", "Camera event 19",
                                        "Camera event 20"}),
              g_Stages);

    // Without filters the events still come, in the same places.
    camera.RemoveImageFilter(ImageFilter{&effect, OpaqueEffect, false, kImageFilterAfterOpaque});
    // Removal is given a newly built filter with the same four values, so a filter is found by its
    // contents and not by the address of the object that was added.
    camera.RemoveImageFilter(ImageFilter{&effect, FinalEffect, false, kImageFilterAfterEverything});
    // Without this the second frame would be appended to the nine entries of the first and the
    // comparison would fail.
    g_Stages.clear();
    world.RenderFrame();
    // The same seven events in the same order, with just the two effect entries gone. 18 follows
    // 24, so the list holds call order and not numeric order.
    EXPECT_EQ((std::vector<std::string>{"Camera event 12", "Camera event 13", "Camera event 23", "Camera event 24",
                                        "Camera event 18", "Camera event 19", "Camera event 20"}),
              g_Stages);
}
} // namespace filter_events_tests

// HDR of a camera stack: the cameras' own flag counts only on a graphics tier that turns HDR on,
// both for the camera loop's stacks and for a camera rendering on its own.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"

#include <gtest/gtest.h>

namespace camera_stack_hdr_tests
{
class CameraStackHDR : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_Settings = Object::Produce<GraphicsSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }
    void SetTierHDR(bool on)
    {
        for (int tier = 0; tier < GraphicsSettings::kTierCount; tier++)
            m_Settings->GetTierSettings(tier).useHDR = on;
    }
    GraphicsSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
};

TEST_F(CameraStackHDR, TheCamerasFlagCountsOnlyOnATierWithHDR)
{
    struct Case
    {
        bool cameraHDR, tierHDR, stackHDR;
    } const cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "camera " << c.cameraHDR << ", tier " << c.tierHDR);
        SetTierHDR(c.tierHDR);
        camera_tests::CameraWorld world;
        Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
        camera.SetHDR(c.cameraHDR);
        RenderManager::CameraList list(kMemRenderer);
        list.push_back(PPtr<Camera>(&camera));
        std::vector<CameraStack> stacks;
        FindCameraStacks(list, stacks);
        ASSERT_EQ(1u, stacks.size());
        EXPECT_EQ(c.stackHDR, stacks[0].hdr) << "the camera loop's stack";

        // A forward camera without filters on the screen: only HDR sends it through a stack texture.
        CameraStackRenderingState state;
        state.BeginRenderingOneCamera(camera);
        EXPECT_EQ(c.stackHDR ? kCameraTargetStackTexture : kCameraTargetBackBuffer, state.GetTargetType());
        RenderTexture* texture = state.GetTargetTexture();
        EXPECT_EQ(texture, camera.GetCurrentTargetTexture());
        if (c.stackHDR)
        {
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(GetRenderTextureColorFormat(true), texture->GetDescriptor().colorFormat);
        }
        else
            EXPECT_EQ(nullptr, texture);
        state.ReleaseResources();
    }
}
} // namespace camera_stack_hdr_tests

// Camera motion blur through the camera's filter callback, against the record
// of script graphics calls: the velocity and tile sizes, the corrected limits
// and divider, each filter's passes, the screen-wide vector, and the hidden
// camera that clears the velocity of excluded layers.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/CameraMotionBlur.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace motion_blur_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::ClearCalls;
using effect_tests::EffectFixture;

// Runs the camera motion blur one RunFilter call at a time and compares what it leaves behind: the
// recorded graphics calls, the values stored in its materials, and the settings it corrected.
// SetUp fixes which texture formats the device offers, MakeBlur supplies the shaders before Start
// can run, and Frame builds the expected record around the draws a test names. The record has to
// be emptied before a compared frame, since that also restarts the temporaries at T1. Tests that
// change the caps need a new effect afterwards, as the support checks belong to its start.
class MotionBlurTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        // Set after the base SetUp, which starts the device. With 13 off and 2 on, the velocity
        // textures come out as format 2, which the expected records rely on; the base fixture
        // restores the caps.
        GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = true;
        GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = true;
        GetGraphicsCaps().m_SupportsRenderTextureFormat[13] = false;
    }
    oe::CameraMotionBlur* MakeBlur(Camera& camera)
    {
        auto* blur = AddEffect<oe::CameraMotionBlur>(camera.GetGameObject());
        // All three shaders are assigned before the first RunFilter, whose Start comes ahead of
        // the first image.
        blur->motionBlurShader = Managed<oe::Shader>(LoadShader("CameraMotionBlur.shader"));
        blur->computeMotionBlurShader = Managed<oe::Shader>(LoadShader("CameraMotionBlurCompute.shader"));
        blur->velocityClearShader = Managed<oe::Shader>(LoadShader("CameraMotionBlurClear.shader"));
        return blur;
    }
    static float MaxRadius(oe::CameraMotionBlur* blur)
    {
        return blur->motionBlurMaterial->GetFloat(corvid::NewString("_MaxRadius"));
    }
    // The full record of a supported frame: one velocity texture, two tile textures of equal size,
    // the draws, then the releases in the order of taking. The three are taken and released even
    // when the draws use none of them.
    static std::vector<std::string> Frame(const std::string& velocity, const std::string& tiles,
                                          std::vector<std::string> draws)
    {
        std::vector<std::string> calls = {"take T1 " + velocity, "take T2 " + tiles, "take T3 " + tiles};
        calls.insert(calls.end(), draws.begin(), draws.end());
        calls.insert(calls.end(), {"release T1", "release T2", "release T3"});
        return calls;
    }
};

TEST_F(MotionBlurTest, TheVelocityBufferAndTilesFollowTheDividerAndTheCorrectedLimit)
{
    // The limit is what the test asks for, and storedLimit is what velocityLimit holds after the
    // frame. Tile counts round up and the radius rounds down. For 1000x700 with divider 3 the
    // velocity buffer is 334x234; at limit 8 that makes 42x30 tiles (41.75 and 29.25 rounded up),
    // and 334 / 42 = 7.95 gives radius 7, below the limit.
    struct Case
    {
        int width, height, filter, divider;
        float limit, storedLimit;
        const char *velocity, *tiles;
        float radius;
    } cases[] = {
        {1920, 1080, 2, 1, 8.0f, 8.0f, "1920x1080", "240x135", 8.0f},
        {1920, 1080, 2, 1, 12.0f, 10.0f, "1920x1080", "192x108", 10.0f},
        {1000, 700, 2, 3, 8.0f, 8.0f, "334x234", "42x30", 7.0f},
        {1000, 700, 4, 1, 50.0f, 10.0f, "1000x700", "100x70", 10.0f},
        {1000, 700, 2, 1, 1.0f, 2.0f, "1000x700", "500x350", 2.0f},
        // Per-pixel keeps a large limit; it is only raised to 2.
        {1000, 700, 1, 1, 50.0f, 50.0f, "1000x700", "20x14", 50.0f},
        // Filter 3 without its compute material runs as 2, limit included.
        {1000, 700, 3, 1, 50.0f, 10.0f, "1000x700", "100x70", 10.0f},
        // A divider below 1 counts as 1 instead of dividing by zero.
        {1000, 700, 2, 0, 8.0f, 8.0f, "1000x700", "125x88", 8.0f},
        {1000, 700, 2, -3, 8.0f, 8.0f, "1000x700", "125x88", 8.0f},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        const std::string suffix = std::to_string(index++);
        RenderTexture* source = MakeTexture(c.width, c.height, ("source" + suffix).c_str());
        RenderTexture* destination = MakeTexture(c.width, c.height, "destination");
        // A new camera and effect for each case, so no corrected limit carries over from the one
        // before.
        oe::CameraMotionBlur* blur = MakeBlur(MakeCamera(("Camera" + suffix).c_str(), Vector3f()));
        blur->filter = c.filter;
        blur->velocityDivider = c.divider;
        blur->velocityLimit = c.limit;
        ClearCalls();
        RunFilter(blur, source, destination);
        // Stops the case here if the effect only copied the frame; the indexing below needs three
        // entries.
        ASSERT_GE(Calls().size(), 3u);
        EXPECT_EQ("take T1 " + std::string(c.velocity) + " format 2", Calls()[0]);
        EXPECT_EQ("take T2 " + std::string(c.tiles) + " format 2", Calls()[1]);
        EXPECT_EQ("take T3 " + std::string(c.tiles) + " format 2", Calls()[2]);
        EXPECT_FLOAT_EQ(c.storedLimit, blur->velocityLimit);
        EXPECT_FLOAT_EQ(c.radius, MaxRadius(blur));
        // Unlike the limit, the divider is not written back: 0 and -3 are still there after the
        // frame.
        EXPECT_EQ(c.divider, blur->velocityDivider);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
    // 7 / 3 rounds up to 3, while the exact 6 / 3 must stay 2.
    EXPECT_EQ(3, oe::CameraMotionBlur::divRoundUp(7, 3));
    EXPECT_EQ(2, oe::CameraMotionBlur::divRoundUp(6, 3));
}

TEST_F(MotionBlurTest, EachFilterDrawsItsPasses)
{
    struct Case
    {
        int filter;
        bool debug, compute;
        // Only the draws between taking and releasing; Frame adds the rest. Debug replaces the
        // tile and final passes with one blit of T1, and with filter 0 nothing has been drawn into
        // T1 before it.
        std::vector<std::string> draws;
    } cases[] = {
        {2,
         false,
         false,
         {"blit source>T1 pass 0", "blit T1>T2 pass 2", "blit T2>T3 pass 3", "blit source>destination pass 4"}},
        {4,
         false,
         false,
         {"blit source>T1 pass 0", "blit T1>T2 pass 2", "blit T2>T3 pass 3", "blit source>destination pass 7"}},
        {3,
         false,
         false,
         {"blit source>T1 pass 0", "blit T1>T2 pass 2", "blit T2>T3 pass 3", "blit source>destination pass 4"}},
        // With compute the tile passes are the compute-capable material's 0, 1 and 2.
        {3,
         false,
         true,
         {"blit source>T1 pass 0", "blit T1>T2 pass 0", "blit T2>T3 pass 1", "blit source>destination pass 2"}},
        {1, false, false, {"blit source>T1 pass 0", "blit source>destination pass 5"}},
        // The screen-wide vector needs no velocity pass, yet the textures are taken.
        {0, false, false, {"blit source>destination pass 6"}},
        {2, true, false, {"blit source>T1 pass 0", "blit T1>destination pass 1"}},
        {0, true, false, {"blit T1>destination pass 1"}},
    };
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    const uint32_t savedShaderCaps = GetGraphicsCaps().m_ShaderCaps;
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        // Setting every shader cap bit turns compute on. The other cases go back to the saved
        // caps, so filter 3 falls back to the passes of filter 2.
        GetGraphicsCaps().m_ShaderCaps = c.compute ? ~0u : savedShaderCaps;
        Camera& camera = MakeCamera(("Camera" + std::to_string(index++)).c_str(), Vector3f());
        oe::CameraMotionBlur* blur = MakeBlur(camera);
        blur->filter = c.filter;
        blur->debugVelocity = c.debug;
        blur->debugVelocityScale = 3.0f;
        // Zero is below the smallest softness the effect sends, so the checks below expect
        // 0.00025.
        blur->depthSoftness = 0.0f;
        ClearCalls();
        RunFilter(blur, source, destination);
        // 320x200 in tiles of 8 pixels is 40x25; the limit is left at its default here.
        EXPECT_EQ(Frame("320x200 format 2", "40x25 format 2", c.draws), Calls());
        EXPECT_EQ(c.compute, blur->computeMotionBlurMaterial != nullptr);
        // The camera is new in each case, so this bit of the depth mode has to come from the
        // effect.
        EXPECT_EQ(1u, camera.GetDepthTextureMode() & 1u);
        // The softness is read from whichever material draws the final pass; filters 0 and 1 have
        // no softness check.
        if (c.debug)
            EXPECT_FLOAT_EQ(3.0f, blur->motionBlurMaterial->GetFloat(corvid::NewString("_DebugScale")));
        else if (c.compute)
            EXPECT_FLOAT_EQ(0.00025f, blur->computeMotionBlurMaterial->GetFloat(corvid::NewString("_SoftZDistance")));
        else if (c.filter >= 2)
        {
            EXPECT_FLOAT_EQ(0.00025f, blur->motionBlurMaterial->GetFloat(corvid::NewString("_SoftZDistance")));
        }
    }
    GetGraphicsCaps().m_ShaderCaps = savedShaderCaps;

    // Float textures where the device has them; no half floats switch it off.
    GetGraphicsCaps().m_SupportsRenderTextureFormat[13] = true;
    // Both formats are available now, and 13 is preferred to 2.
    oe::CameraMotionBlur* blur = MakeBlur(MakeCamera("Float", Vector3f()));
    ClearCalls();
    RunFilter(blur, source, destination);
    EXPECT_EQ("take T1 320x200 format 13", Calls().front());
    // Format 13 is still on, so the loss of format 2 alone is enough to disable the effect and
    // copy the frame.
    GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = false;
    oe::CameraMotionBlur* unsupported = MakeBlur(MakeCamera("NoHdr", Vector3f()));
    ClearCalls();
    RunFilter(unsupported, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(unsupported)->GetEnabled());
}

TEST_F(MotionBlurTest, TheScreenVectorComesFromTheTurnAndTheWeightedMovement)
{
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    Camera& camera = MakeCamera("Main", Vector3f());
    // Angles are divided by the field of view, so it is fixed for the numbers below.
    camera.SetFov(60.0f);
    oe::CameraMotionBlur* blur = MakeBlur(camera);
    blur->filter = 0;
    RunFilter(blur, source, destination);
    const auto Direction = [&] { return blur->motionBlurMaterial->GetVector(corvid::NewString("_BlurDirection")); };
    // The first frame after Start has no motion.
    oe::Vector4 v = Direction();
    EXPECT_FLOAT_EQ(0.0f, v.x);
    EXPECT_FLOAT_EQ(0.0f, v.y);

    // A roll of 6 degrees about the forward axis moves only x: 6 / 60 * 320 * 0.75.
    Transform& transform = camera.GetGameObject().GetComponent<Transform>();
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 0, Deg2Rad(6.0f)), math::kOrderZXY));
    RunFilter(blur, source, destination);
    v = Direction();
    // The angle is worked out again from the rotated axes, hence the wider tolerance.
    EXPECT_NEAR(24.0f, v.x, 0.05f);
    EXPECT_NEAR(0.0f, v.y, 1e-3f);
    EXPECT_NEAR(0.0f, v.z, 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, v.w);

    // Moving without a translation weight gives no vector at all.
    transform.SetRotation(Quaternionf::identity());
    transform.SetPosition(Vector3f(0, 0, 4));
    RunFilter(blur, source, destination);
    v = Direction();
    EXPECT_FLOAT_EQ(0.0f, v.x);
    EXPECT_FLOAT_EQ(0.0f, v.w);

    // The preview replaces the motion: (y, x, 0, z) x 0.5 x fov.
    blur->previewMode = true;
    // With 0.5 x 60 = 30 as the factor, (1, 2, 3) becomes 2 x 30 = 60, 1 x 30 = 30, 0 and 3 x 30 =
    // 90.
    blur->previewMotion = oe::Vector3(1.0f, 2.0f, 3.0f);
    RunFilter(blur, source, destination);
    v = Direction();
    EXPECT_FLOAT_EQ(60.0f, v.x);
    EXPECT_FLOAT_EQ(30.0f, v.y);
    EXPECT_FLOAT_EQ(0.0f, v.z);
    EXPECT_FLOAT_EQ(90.0f, v.w);
}

TEST_F(MotionBlurTest, ExcludedLayersAreClearedThroughOneHiddenCamera)
{
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    oe::CameraMotionBlur* blur = MakeBlur(MakeCamera("Main", Vector3f(1, 2, 3)));
    blur->filter = 1;
    // A mask with only layer 9 set; the hidden camera's culling mask must equal it.
    blur->excludedLayers = oe::LayerMask::op_Implicit(1 << 9);
    RunFilter(blur, source, destination);
    const std::string hidden = "MotionBlurExclude_Main_hidden_camera";
    // The hidden camera has to draw after the velocity pass and before the final blit, which would
    // otherwise blur with the excluded layers' velocity. Filter 1 draws no tiles, so T2 and T3 are
    // only taken and released.
    EXPECT_EQ(Frame("320x200 format 2", "40x25 format 2",
                    {"blit source>T1 pass 0", "render " + hidden + " into T1 with Hidden/CameraMotionBlurClear tag ''",
                     "blit source>destination pass 5"}),
              Calls());
    oe::GameObject* object = blur->excludeCameraObject;
    ASSERT_NE(nullptr, object);
    oe::Camera* camera = object->GetComponentOfType<oe::Camera>();
    EXPECT_EQ(1 << 9, camera->get_cullingMask());
    // A disabled camera renders only when asked to, and clearing nothing keeps the velocity
    // already in T1 outside the excluded layers.
    EXPECT_FALSE(camera->get_enabled());
    EXPECT_EQ(oe::CameraClearFlags::Nothing, camera->get_clearFlags());
    // The main camera stands at (1, 2, 3), so y = 2 shows that the helper was moved to it.
    EXPECT_FLOAT_EQ(2.0f, object->get_transform()->get_position().y);

    // The same camera next frame; none without a clear shader.
    ClearCalls();
    RunFilter(blur, source, destination);
    EXPECT_EQ(object, blur->excludeCameraObject);
    // Reusing the object is not enough; it must also render exactly once in the new frame.
    EXPECT_EQ(1, std::count_if(Calls().begin(), Calls().end(),
                               [](const std::string& call) { return call.rfind("render ", 0) == 0; }));
    blur->velocityClearShader = nullptr;
    ClearCalls();
    RunFilter(blur, source, destination);
    EXPECT_EQ(0, std::count_if(Calls().begin(), Calls().end(),
                               [](const std::string& call) { return call.rfind("render ", 0) == 0; }));

    // The empty text means nothing was raised, so the cleanup ran to its end before the checks
    // below.
    ASSERT_EQ("", Invoke(blur, "OnDisable"));
    EXPECT_EQ(nullptr, blur->excludeCameraObject);
    // Tested through the pointer kept from earlier, because the effect's own field is null by now:
    // the object must be destroyed, not just forgotten.
    EXPECT_FALSE(oe::effects_detail::Alive(object));
    EXPECT_EQ(nullptr, blur->motionBlurMaterial);
}
} // namespace motion_blur_tests

// The tiled water's planar reflection: one reflection camera for every
// rendering camera, one render per camera and frame however many tiles are
// drawn, its texture sized from the first camera, and the tiles' lookup of
// their parent's components.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/PlanarReflection.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace planar_reflection_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;

// Each test builds a small water scene, sends script messages by name with Invoke, and compares
// the recorded graphics calls with the expected ones. MakeTiledWater puts the base and the
// reflection on one parent and hangs tiles beneath it; DrawTiles then plays one camera's visit to
// those tiles. The current camera and the culling switch are global, so they are shared with
// whatever runs next and TearDown resets them.
class PlanarReflectionTest : public EffectFixture
{
protected:
    void TearDown() override
    {
        // Both settings outlive a test, and an assert that leaves DrawTiles early skips its own
        // reset of the current camera. They are put back before the base fixture takes the scene
        // down.
        oe::GL::set_invertCulling(false);
        GetRenderManager().SetCurrentCamera(nullptr);
        EffectFixture::TearDown();
    }
    // A parent with the base and the reflection, and `count` tiles under it.
    void MakeTiledWater(int count, Shader* shader)
    {
        GameObject* parent = NewGameObject("Sea");
        m_Sea = parent;
        m_Material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        m_Base = AddEffect<oe::WaterBase>(*parent);
        m_Base->sharedMaterial = Managed<oe::Material>(m_Material);
        m_Reflection = AddEffect<oe::PlanarReflection>(*parent);
        // A mask of -1 has all 32 bits set, so a bit found cleared on the reflection camera later
        // was cleared by the reflection itself.
        m_Reflection->reflectionMask = oe::LayerMask::op_Implicit(-1);
        ASSERT_EQ("", Invoke(m_Reflection, "Start"));
        for (int i = 0; i < count; ++i)
        {
            GameObject* tile = NewGameObject(("Tile" + std::to_string(i)).c_str());
            // The parent has to be set before the tile's Start, because Start is where the tile
            // looks up the base and the reflection on it. A tile without a parent ends up with
            // null for both.
            tile->QueryTransform()->SetParent(parent->QueryTransform());
            oe::WaterTile* script = AddEffect<oe::WaterTile>(*tile);
            ASSERT_EQ("", Invoke(script, "Start"));
            m_Tiles.push_back(script);
        }
    }
    // Every tile hears the camera's render message.
    void DrawTiles(Camera& camera)
    {
        // The message carries no camera argument, so the scripts learn which camera is drawing
        // from the render manager.
        GetRenderManager().SetCurrentCamera(&camera);
        for (oe::WaterTile* tile : m_Tiles)
            ASSERT_EQ("", Invoke(tile, "OnWillRenderObject"));
        GetRenderManager().SetCurrentCamera(nullptr);
    }
    // The camera gets its pixel size from its target texture, which lets a test choose the numbers
    // the reflection texture is derived from.
    Camera& MakeSizedCamera(const char* name, int width, int height)
    {
        Camera& camera = MakeCamera(name, Vector3f(0, 3, -10));
        camera.SetTargetTexture(MakeTexture(width, height, name));
        return camera;
    }
    GameObject* m_Sea = nullptr;
    Material* m_Material = nullptr;
    oe::WaterBase* m_Base = nullptr;
    oe::PlanarReflection* m_Reflection = nullptr;
    std::vector<oe::WaterTile*> m_Tiles;
};

TEST_F(PlanarReflectionTest, TenTilesRenderOneReflectionPerCameraAndFrame)
{
    MakeTiledWater(10, LoadShader("Water.shader"));
    // The odd height shows the rounding, and the second camera differs in size so that the texture
    // reveals which camera it was made from: RightEye would give 320x240.
    Camera& left = MakeSizedCamera("LeftEye", 2436, 1125);
    Camera& right = MakeSizedCamera("RightEye", 640, 480);
    // Starting from true tells switching off apart from restoring: a reflection that restored the
    // old value would leave this on.
    oe::GL::set_invertCulling(true);
    DrawTiles(left);
    DrawTiles(right);
    const std::string camera = "Sea_planar_reflection_for_LeftEye";
    // Into its own texture, which has no name.
    const std::string render = "render " + camera + " into  inverted lights " +
                               std::to_string(GetQualitySettings().GetCurrent().pixelLightCount);
    // Ten tiles and two cameras send twenty messages, yet two renders are recorded. Both lines
    // name LeftEye, because the reflection camera made for the first eye is used again for the
    // second.
    ASSERT_EQ((std::vector<std::string>{render, render}), Calls());
    EXPECT_FALSE(oe::GL::get_invertCulling()) << "off after a reflection, whatever it was before";
    // One camera, its texture half the first camera's size.
    oe::Camera* reflectionCamera = m_Reflection->reflectionCamera;
    ASSERT_NE(nullptr, reflectionCamera);
    Texture* target = m_Material->GetTexture(shader_test_support::PropertyName("_ReflectionTex"));
    ASSERT_NE(nullptr, target);
    // One texture is reached through the script camera and the other through the native material,
    // so they are compared by instance ID.
    EXPECT_EQ(reflectionCamera->get_targetTexture()->GetInstanceID(), target->GetInstanceID());
    // 2436 / 2 is 1218, and 1125 / 2 is 562.5, cut down to 562.
    EXPECT_EQ(1218, target->GetDataWidth());
    EXPECT_EQ(562, target->GetDataHeight());
    Camera* native = static_cast<Camera*>(Object::IDToPointer(reflectionCamera->GetInstanceID()));
    // The reflection camera has rendered twice by now and is still disabled: its renders are asked
    // for by the script, not by its enabled state.
    EXPECT_FALSE(native->GetEnabled());
    EXPECT_EQ(0u, native->GetDepthTextureMode());
    // The water layer (or layer 31 where no layer has its name) is not reflected.
    const int32_t layer = oe::LayerMask::NameToLayer(corvid::NewString("Water"));
    // The & 31 mirrors how a missing layer behaves: -1 & 31 is 31, so bit 31 is cleared. A layer
    // numbered 4 would give ~0x10, which is -17.
    EXPECT_EQ(int32_t(~(1u << (uint32_t(layer) & 31u))), int32_t(native->GetCullingMask()));

    // The next frame renders again.
    effect_tests::ClearCalls();
    // LateUpdate ends the frame for the reflection, so the ten messages that follow bring one new
    // render. The log was cleared first, so the count holds nothing from the frame before.
    ASSERT_EQ("", Invoke(m_Reflection, "LateUpdate"));
    DrawTiles(left);
    EXPECT_EQ(1u, Calls().size());
}

TEST_F(PlanarReflectionTest, TheMirroredCameraLooksFromBelowThePlane)
{
    MakeTiledWater(1, LoadShader("Water.shader"));
    Camera& camera = MakeSizedCamera("Eye", 64, 32);
    camera.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(1, 5, 3));
    // The sea moves after Start has run, so the expected result holds only if the plane's height
    // is read when the reflection is rendered.
    m_Sea->QueryTransform()->SetPosition(Vector3f(0, 2, 0));
    // With no offset the mirror plane lies exactly at the sea's height and the expected position
    // is plain arithmetic.
    m_Reflection->clipPlaneOffset = 0.0f;
    DrawTiles(camera);
    Camera* reflection = static_cast<Camera*>(Object::IDToPointer(m_Reflection->reflectionCamera->GetInstanceID()));
    const Vector3f position = reflection->GetGameObject().GetComponent<Transform>().GetPosition();
    // Mirroring at height 2 turns y = 5 into 2 * 2 - 5 = -1, while x and z stay as they were.
    EXPECT_NEAR(1.0f, position.x, 1e-4f);
    EXPECT_NEAR(-1.0f, position.y, 1e-4f);
    EXPECT_NEAR(3.0f, position.z, 1e-4f);
}

TEST_F(PlanarReflectionTest, WithoutTheMaterialsPropertyOrTheComponentsNothingIsRendered)
{
    // This shader declares no properties, so a material made from it has no _ReflectionTex to
    // receive the reflection.
    Shader* plain = LoadShaderText("Shader \"Test/NoReflection\"\nSubShader\n Pass\n  GLSL\n#version 300 es\n"
                                   "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef FRAGMENT\n"
                                   "out lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n  ENDGLSL\n EndPass\n"
                                   "EndSubShader\n");
    MakeTiledWater(2, plain);
    Camera& camera = MakeSizedCamera("Eye", 64, 32);
    DrawTiles(camera);
    EXPECT_TRUE(Calls().empty());
    EXPECT_NE(nullptr, m_Reflection->reflectionCamera) << "the camera is made all the same";

    // A lone tile finds nothing and its render message does nothing.
    GameObject* lone = NewGameObject("Lone");
    oe::WaterTile* tile = AddEffect<oe::WaterTile>(*lone);
    ASSERT_EQ("", Invoke(tile, "Start"));
    EXPECT_EQ(nullptr, tile->reflection);
    EXPECT_EQ(nullptr, tile->waterBase);
    // A current camera is set here so that the message does nothing because of the missing
    // components, not for want of a camera.
    GetRenderManager().SetCurrentCamera(&camera);
    EXPECT_EQ("", Invoke(tile, "OnWillRenderObject"));

    // The reflection's keywords follow its enabled state.
    auto keyword = [](const char* name)
    { return Tintwork::g_SharedPassContext->keywords.test(size_t(keywords::Create(name))); };
    EXPECT_TRUE(keyword("WATER_REFLECTIVE"));
    // The two keywords are exchanged as soon as the component is disabled, with no frame in
    // between. They live in the shared pass context, so they affect more than this one material.
    NativeOf(m_Reflection)->SetEnabled(false);
    EXPECT_TRUE(keyword("WATER_SIMPLE"));
    EXPECT_FALSE(keyword("WATER_REFLECTIVE"));
}
} // namespace planar_reflection_tests

// The water: its mode from the shader's tag and the setting, the helper
// cameras and textures it makes and renders inside a camera's render message,
// the mirror and oblique matrices, the wave scroll and the tiled set-up's base.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/PlanarReflection.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"
#include "Scripts/Game/Effects/Water.h"

#include <cmath>
#include <string>
#include <vector>

namespace water_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;

// Tells whether a keyword is switched on globally: the index from keywords::Create picks the bit
// in the shared pass context's set.
bool GlobalKeyword(const char* name)
{
    return Tintwork::g_SharedPassContext->keywords.test(size_t(keywords::Create(name)));
}

// A shader that declares the water mode of its tag and the water's textures.
std::string TaggedWaterShader(const char* mode)
{
    // The mode goes into the shader's name as well as its tag, so "Reflective" gives
    // "Test/WaterReflective". An empty mode leaves the tag line out altogether, which is how the
    // table below gets a shader without a tag. The mode must not be null, since its first
    // character is read.
    return std::string("Shader \"Test/Water") + mode + "\"\nProperty _ReflectionTex Texture \"r\" black 2D\n" +
           "Property _RefractionTex Texture \"r\" black 2D\nSubShader\n" +
           (mode[0] ? std::string(" Tag WaterMode ") + mode + "\n" : std::string()) +
           " Pass\n  GLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
           "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n  ENDGLSL\n EndPass\n"
           "EndSubShader\n";
}

// Fixture for the water tests. It puts the global state the water changes at known values, builds
// surfaces with a material of their own, and plays the part of the camera by sending the render
// message. Tests compare the recorded helper renders with names built by HelperName.
class WaterTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        // Three is a count the tests can tell from the 0 the water sets while its helpers render,
        // so both the change and its undoing show up.
        GetQualitySettings().SetPixelLightCount(3);
        oe::GL::set_invertCulling(false);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT skips its own clean-up, so the failure switch, the
        // culling flag and the current camera are reset here, before the base fixture tears down.
        effect_tests::FailCameraRenders(false);
        oe::GL::set_invertCulling(false);
        GetRenderManager().SetCurrentCamera(nullptr);
        EffectFixture::TearDown();
    }
    // A surface at the origin whose renderer draws with the shader.
    GameObject& MakeSurface(const char* name, Shader* shader)
    {
        GameObject* go = NewGameObject(name);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
        Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        // Kept so that a test can reach the native material of the surface it made last through
        // m_Materials.back().
        m_Materials.push_back(material);
        return *go;
    }
    // The water sits on the same game object as the renderer, whose enabled state and material it
    // depends on.
    oe::Water* MakeWater(Shader* shader) { return AddEffect<oe::Water>(MakeSurface("Lake", shader)); }
    // The camera's render message to the water, as the camera sends it.
    std::string SendWillRender(corvid::Object* script, Camera& camera)
    {
        // The water takes the camera from the render manager, so it is current just for this one
        // message. Returns the name of the exception raised, or an empty string when there was
        // none.
        GetRenderManager().SetCurrentCamera(&camera);
        const std::string raised = Invoke(script, "OnWillRenderObject");
        GetRenderManager().SetCurrentCamera(nullptr);
        return raised;
    }
    static std::string HelperName(const char* prefix, oe::Water* water, Camera& camera)
    {
        // Both instance IDs are in the name, for example "WaterReflectionCamera12_for_34", so
        // helpers of different waters or different cameras can be told apart in the recorded
        // calls.
        return std::string(prefix) + std::to_string(water->GetInstanceID()) + "_for_" +
               std::to_string(camera.GetInstanceID());
    }
    // Native materials in the order MakeSurface created them.
    std::vector<Material*> m_Materials;
};

// Runs one render message per row and checks everything that follows from the resulting mode: the
// helper renders, the textures, the cached cameras and the keyword.
TEST_F(WaterTest, TheModeIsTheLowerOfTheShadersTagAndTheSetting)
{
    struct Case
    {
        const char* tag;
        oe::WaterMode setting;
        oe::WaterMode mode;
        // The first row has tag and setting equal, the next two have one of them lower, once on
        // each side. In the fourth the setting alone forces Simple, and in the last the missing
        // tag counts as Simple although the setting asks for Refractive.
        const char* keyword;
    } cases[] = {
        {"Refractive", oe::WaterMode::Refractive, oe::WaterMode::Refractive, "WATER_REFRACTIVE"},
        {"Reflective", oe::WaterMode::Refractive, oe::WaterMode::Reflective, "WATER_REFLECTIVE"},
        {"Refractive", oe::WaterMode::Reflective, oe::WaterMode::Reflective, "WATER_REFLECTIVE"},
        {"Refractive", oe::WaterMode::Simple, oe::WaterMode::Simple, "WATER_SIMPLE"},
        {"", oe::WaterMode::Refractive, oe::WaterMode::Simple, "WATER_SIMPLE"},
    };
    const char* const modes[] = {"WATER_SIMPLE", "WATER_REFLECTIVE", "WATER_REFRACTIVE"};
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera("Main", Vector3f(0, 2, -10));
        // A new water per row, so textures or cameras from an earlier mode cannot satisfy the
        // checks below.
        oe::Water* water = MakeWater(LoadShaderText(TaggedWaterShader(c.tag)));
        water->waterMode = c.setting;
        effect_tests::ClearCalls();
        ASSERT_EQ("", SendWillRender(water, camera)) << c.tag;
        // When the shader supports no more than Simple, that is taken as the answer directly;
        // otherwise GetWaterMode combines support and setting.
        EXPECT_EQ(c.mode,
                  water->hardwareWaterSupport == oe::WaterMode::Simple ? oe::WaterMode::Simple : water->GetWaterMode())
            << c.tag;
        const std::string reflection = HelperName("WaterReflectionCamera", water, camera);
        const std::string refraction = HelperName("WaterRefractionCamera", water, camera);
        const std::string id = std::to_string(water->GetInstanceID());
        std::vector<std::string> expected;
        // The mirrored view flips the winding of triangles, so the reflection renders with
        // inverted culling and the refraction does not. The lights are 0 because
        // disablePixelLights keeps its default here; the next test turns it off and sees 3.
        if (c.mode != oe::WaterMode::Simple)
            expected.push_back("render " + reflection + " into WaterReflection" + id + " inverted lights 0");
        if (c.mode == oe::WaterMode::Refractive)
            expected.push_back("render " + refraction + " into WaterRefraction" + id + " lights 0");
        EXPECT_EQ(expected, Calls()) << c.tag << " " << int(c.setting);
        EXPECT_EQ(c.mode != oe::WaterMode::Simple, water->reflectionTexture != nullptr);
        EXPECT_EQ(c.mode == oe::WaterMode::Refractive, water->refractionTexture != nullptr);
        // One camera has sent the message, so a mode that needs a helper holds exactly one.
        EXPECT_EQ(c.mode == oe::WaterMode::Simple ? 0 : 1, water->reflectionCameras->Count());
        EXPECT_EQ(c.mode == oe::WaterMode::Refractive ? 1 : 0, water->refractionCameras->Count());
        // Exactly one of the three may be on. Keywords are global and outlast a row, so the water
        // has to switch off the one the previous row left on.
        for (const char* keyword : modes)
            EXPECT_EQ(std::string(keyword) == c.keyword, GlobalKeyword(keyword)) << c.tag << " " << keyword;
        EXPECT_EQ(3, GetQualitySettings().GetCurrent().pixelLightCount) << "restored";
        EXPECT_FALSE(oe::GL::get_invertCulling());
    }
}

// Sends messages from two cameras in the order main, other, main, then changes the texture size,
// then disables the component, and checks at each stage what was reused, remade or destroyed.
TEST_F(WaterTest, HelpersAreHiddenCachedPerCameraAndShareTheTextures)
{
    Camera& main = MakeCamera("Main", Vector3f(0, 2, -10));
    Camera& other = MakeCamera("Other", Vector3f(5, 3, -10));
    oe::Water* water = MakeWater(LoadShader("Water.shader"));
    water->disablePixelLights = false;
    ASSERT_EQ("", SendWillRender(water, main));
    ASSERT_EQ("", SendWillRender(water, other));
    ASSERT_EQ("", SendWillRender(water, main));
    // Three messages but two cameras: the third found the helpers made for main by the first.
    ASSERT_EQ(2, water->reflectionCameras->Count());
    ASSERT_EQ(2, water->refractionCameras->Count());
    const std::string id = std::to_string(water->GetInstanceID());
    // Camera names differ between main and other, while the texture names carry just the water's
    // ID: both cameras render into the same pair of textures.
    const std::vector<std::string> expected = {
        "render " + HelperName("WaterReflectionCamera", water, main) + " into WaterReflection" + id +
            " inverted lights 3",
        "render " + HelperName("WaterRefractionCamera", water, main) + " into WaterRefraction" + id + " lights 3",
        "render " + HelperName("WaterReflectionCamera", water, other) + " into WaterReflection" + id +
            " inverted lights 3",
        "render " + HelperName("WaterRefractionCamera", water, other) + " into WaterRefraction" + id + " lights 3",
        "render " + HelperName("WaterReflectionCamera", water, main) + " into WaterReflection" + id +
            " inverted lights 3",
        "render " + HelperName("WaterRefractionCamera", water, main) + " into WaterRefraction" + id + " lights 3",
    };
    EXPECT_EQ(expected, Calls());
    oe::Camera* helper = water->reflectionCameras->Get(Managed<oe::Camera>(&main));
    // The flags and the enabled state are read from the native object, which the managed camera
    // leads to through its instance ID.
    Camera* nativeHelper = static_cast<Camera*>(Object::IDToPointer(helper->GetInstanceID()));
    EXPECT_EQ(61, int(nativeHelper->GetGameObject().GetHideFlags()));
    // The helper is disabled and yet appears in the recorded calls: it draws because the water
    // renders it explicitly.
    EXPECT_FALSE(nativeHelper->GetEnabled());
    EXPECT_EQ(52, int(static_cast<RenderTexture*>(Object::IDToPointer(water->reflectionTexture->GetInstanceID()))
                          ->GetHideFlags()));
    // The material samples the shared textures.
    Material* material = m_Materials.back();
    EXPECT_EQ(water->reflectionTexture->GetInstanceID(),
              material->GetTexture(shader_test_support::PropertyName("_ReflectionTex"))->GetInstanceID());
    EXPECT_EQ(water->refractionTexture->GetInstanceID(),
              material->GetTexture(shader_test_support::PropertyName("_RefractionTex"))->GetInstanceID());

    // A new size: both textures made again at that size, the cameras kept.
    oe::RenderTexture* before = water->reflectionTexture;
    water->textureSize = 512;
    ASSERT_EQ("", SendWillRender(water, main));
    EXPECT_NE(before, water->reflectionTexture);
    EXPECT_EQ(512, water->reflectionTexture->get_width());
    EXPECT_EQ(512, water->refractionTexture->get_height());
    // The size belongs to the textures alone, so the helper must be the same object as before.
    EXPECT_EQ(helper, water->reflectionCameras->Get(Managed<oe::Camera>(&main)));
    // The old texture has to be destroyed, not merely replaced in the field, or each change of
    // size would leave one behind.
    EXPECT_EQ(nullptr, Object::IDToPointer(before->GetInstanceID()));

    // Disabling releases everything; the next render makes it again.
    NativeOf(water)->SetEnabled(false);
    EXPECT_EQ(nullptr, water->reflectionTexture);
    EXPECT_EQ(0, water->reflectionCameras->Count());
    // Emptying the cache is not enough; the camera object itself must be gone.
    EXPECT_EQ(nullptr, Object::IDToPointer(helper->GetInstanceID()));
}

// The water changes the culling flag, the light count and the static insideWater while it renders.
// This covers a normal return, a nested call, an exception and the cases where there is nothing to
// draw.
TEST_F(WaterTest, InvertedCullingAndTheGuardAreRestoredOnEveryExit)
{
    Camera& camera = MakeCamera("Main", Vector3f(0, 2, -10));
    oe::Water* water = MakeWater(LoadShader("Water.shader"));
    // Reflective gives one helper render per message, which makes the call counts below simple to
    // check.
    water->waterMode = oe::WaterMode::Reflective;
    oe::GL::set_invertCulling(true);
    ASSERT_EQ("", SendWillRender(water, camera));
    ASSERT_EQ(1u, Calls().size());
    // Culling was already inverted, so the mirror turns it back to normal for its render: the flag
    // is toggled, not set. Afterwards it must be true again.
    EXPECT_EQ(std::string::npos, Calls()[0].find("inverted")) << Calls()[0];
    EXPECT_TRUE(oe::GL::get_invertCulling());

    // Inside another water's helper render nothing is rendered again.
    oe::Water::insideWater = true;
    effect_tests::ClearCalls();
    ASSERT_EQ("", SendWillRender(water, camera));
    EXPECT_TRUE(Calls().empty());
    // The test set this static itself and has to clear it, or the later messages would render
    // nothing for the wrong reason.
    oe::Water::insideWater = false;

    // A helper render that raises leaves the guard clear and the lights as they were.
    effect_tests::FailCameraRenders(true);
    EXPECT_EQ("InvalidOperationException", SendWillRender(water, camera));
    EXPECT_FALSE(oe::Water::insideWater);
    EXPECT_EQ(3, GetQualitySettings().GetCurrent().pixelLightCount);
    EXPECT_TRUE(oe::GL::get_invertCulling());
    effect_tests::FailCameraRenders(false);
    effect_tests::ClearCalls();
    // A successful render after the exception shows that no state left behind blocks the water.
    ASSERT_EQ("", SendWillRender(water, camera));
    EXPECT_EQ(1u, Calls().size()) << "the water renders again";

    // No current camera, or a disabled renderer: nothing.
    effect_tests::ClearCalls();
    // Invoked directly, since SendWillRender would make a camera current.
    EXPECT_EQ("", Invoke(water, "OnWillRenderObject"));
    NativeOf(water)->GetGameObject().QueryComponent<MeshRenderer>()->SetEnabled(false);
    EXPECT_EQ("", SendWillRender(water, camera));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WaterTest, MirrorAndObliqueMatricesPutTheClipPlaneAtTheNearPlane)
{
    // The plane is y = 2. The point at y = 5 lies 3 above it and lands 3 below, at y = -1; x and z
    // stay as they are.
    oe::Matrix4x4 mirror = oe::Matrix4x4::get_zero();
    oe::Water::CalculateReflectionMatrix(mirror, oe::Vector4(0, 1, 0, -2));
    const oe::Vector3 mirrored = mirror.MultiplyPoint(oe::Vector3(1, 5, 3));
    EXPECT_FLOAT_EQ(1.0f, mirrored.x);
    EXPECT_FLOAT_EQ(-1.0f, mirrored.y);
    EXPECT_FLOAT_EQ(3.0f, mirrored.z);
    // The planar reflection returns its matrix instead of filling one in; given the identity, it
    // must match the water's in all 16 elements.
    const oe::Matrix4x4 planar =
        oe::PlanarReflection::CalculateReflectionMatrix(oe::Matrix4x4::get_identity(), oe::Vector4(0, 1, 0, -2));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mirror.get_Item(i), planar.get_Item(i)) << i;

    // The planar reflection's oblique projection and the camera's own agree, and a
    // point on the clip plane lands on the near plane (depth -1).
    Camera& native = MakeCamera("Main", Vector3f(0, 2, -10));
    oe::Camera* camera = Managed<oe::Camera>(&native);
    // A tilted plane in camera space. Its normal has unit length: 0.8 squared plus 0.6 squared is
    // 1.
    const oe::Vector4 clipPlane(0.0f, 0.8f, -0.6f, -1.5f);
    const oe::Matrix4x4 ours = oe::PlanarReflection::CalculateObliqueMatrix(camera->get_projectionMatrix(), clipPlane);
    const oe::Matrix4x4 engine = camera->CalculateObliqueMatrix(clipPlane);
    // The two projections may round differently, hence a tolerance instead of float equality.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(engine.get_Item(i), ours.get_Item(i), 1e-4f) << i;
    // (0, y, z) with 0.8 y - 0.6 z = 1.5 at z = -5: y = -1.875.
    const oe::Vector4 clip = oe::Matrix4x4::op_MultiplyVector4(ours, oe::Vector4(0.0f, -1.875f, -5.0f, 1.0f));
    EXPECT_NEAR(-1.0f, clip.z / clip.w, 1e-4f);

    // Zero of either sign gives 0, and there is no dead zone around it: even -1e-30 gives -1.
    struct Sign
    {
        float value, sign;
    } signs[] = {{-0.0f, 0.0f}, {0.0f, 0.0f}, {2.5f, 1.0f}, {-1e-30f, -1.0f}};
    for (const Sign& s : signs)
        EXPECT_EQ(s.sign, oe::PlanarReflection::Sgn(s.value)) << s.value;
    // A layer name no layer has gives -1, which clears layer 31.
    EXPECT_EQ(0x7fffffff, oe::water_detail::WithoutLayer(-1, -1));
    // Layer 4 is bit 0x10, the one bit cleared from a mask of all ones.
    EXPECT_EQ(~0x10, oe::water_detail::WithoutLayer(-1, 4));
}

TEST_F(WaterTest, WavesScrollWithinHalfATurnAndTheScaleIsWrittenBack)
{
    const oe::Vector4 speed(19, 9, -16, -7);
    // The scale for both waves comes from one number, 0.063; the last two components are reduced
    // by 0.4 and 0.45, the same factors Update is checked for below.
    const oe::Vector4 scale4(0.063f, 0.063f, 0.063f * 0.4f, 0.063f * 0.45f);
    // At the largest time the first product is 19 * 0.063 * 3.6e7, about 43 million, where
    // neighbouring floats are 4 apart and hold no fraction. The times are therefore doubles.
    for (double t : {0.0, 1.0 / 20.0, 123.456, 1.0e6, 3.6e7})
    {
        const oe::Vector4 offset = oe::water_detail::ScrollOffsets(speed, scale4, t);
        for (float component : {offset.x, offset.y, offset.z, offset.w})
        {
            // Both ends are allowed, because a remainder to the nearest whole turn can be exactly
            // half a turn.
            EXPECT_LE(-0.5f, component) << t;
            EXPECT_GE(0.5f, component) << t;
        }
    }
    // The remainder rounds to the nearest whole turn: 0.7 of a turn is -0.3.
    EXPECT_NEAR(-0.3f, oe::water_detail::ScrollOffsets(oe::Vector4(7, 0, 0, 0), oe::Vector4(1, 0, 0, 0), 0.1).x, 1e-6f);

    oe::Water* water = MakeWater(LoadShader("Water.shader"));
    Material* material = m_Materials.back();
    material->SetFloat(shader_test_support::PropertyName("_WaveScale"), 0.5f);
    ASSERT_EQ("", Invoke(water, "Update"));
    // The four-part scale is read back as a colour, so r, g, b and a stand for x, y, z and w. From
    // 0.5 the third becomes 0.2 and the fourth 0.225.
    const ColorRGBAf written = material->GetColor(shader_test_support::PropertyName("_WaveScale4"));
    EXPECT_FLOAT_EQ(0.5f, written.r);
    EXPECT_FLOAT_EQ(0.5f * 0.4f, written.b);
    EXPECT_FLOAT_EQ(0.5f * 0.45f, written.a);
}

// Steps one WaterBase through its qualities, then takes away the depth format, then adds and
// disables a displacement component on the same surface. The global keywords come in ON and OFF
// pairs, so both halves are checked.
TEST_F(WaterTest, TheBaseSetsTheLevelOfDetailAndTheDepthVariant)
{
    Camera& main = MakeCamera("Main", Vector3f(0, 2, -10));
    // Nothing hands the base a camera; the tag marks the one whose depth texture mode is checked
    // below.
    main.GetGameObject().SetTag(TagManager::kMainCameraTag);
    Shader* shader = LoadShader("Water.shader");
    GameObject& surface = MakeSurface("Tiles", shader);
    oe::WaterBase* base = AddEffect<oe::WaterBase>(surface);
    base->sharedMaterial = Managed<oe::Material>(m_Materials.back());
    struct Case
    {
        oe::WaterQuality quality;
        int lod;
    } cases[] = {
        {oe::WaterQuality(0), 201}, {oe::WaterQuality(1), 301}, {oe::WaterQuality(2), 501}, {oe::WaterQuality(3), 501}};
    for (const Case& c : cases)
    {
        base->waterQuality = c.quality;
        ASSERT_EQ("", Invoke(base, "Update"));
        // The limit is set on the shader itself, so it holds for whatever material uses that
        // shader.
        EXPECT_EQ(c.lod, shader->GetMaximumShaderLOD()) << int(c.quality);
    }
    EXPECT_TRUE(GlobalKeyword("WATER_DEPTH_ON"));
    EXPECT_FALSE(GlobalKeyword("WATER_DEPTH_OFF"));
    // Masking looks at the lowest bit alone, so other flags in the mode do not matter.
    EXPECT_EQ(1u, main.GetDepthTextureMode() & 1u);

    // Without the depth format the variant and the setting switch off.
    GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = false;
    ASSERT_EQ("", Invoke(base, "Update"));
    EXPECT_FALSE(base->useDepthTexture);
    EXPECT_TRUE(GlobalKeyword("WATER_DEPTH_OFF"));
    EXPECT_FALSE(GlobalKeyword("WATER_DEPTH_ON"));

    // Displacement follows the component's enabled state.
    oe::Displace* displace = AddEffect<oe::GerstnerDisplace>(surface);
    // No Update in between: adding the component is enough to switch the keyword on.
    EXPECT_TRUE(GlobalKeyword("WATER_DISPLACE_ON"));
    NativeOf(displace)->SetEnabled(false);
    EXPECT_TRUE(GlobalKeyword("WATER_DISPLACE_OFF"));
    EXPECT_FALSE(GlobalKeyword("WATER_DISPLACE_ON"));
}
} // namespace water_tests

// The effect base: support probes, material creation, the border and quad
// drawing, the sprite-grid mesh caches, and the blur's frame through the
// camera's filter callback, checked against the record of script graphics calls.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Game/Effects/BloomOptimized.h"
#include "Scripts/Game/Effects/BlurOptimized.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace post_effects_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;
using effect_tests::WasLogged;

// The tests put an effect component on a camera, run its checks or its filter callback, and
// compare the outcome with recorded calls, immediate-mode vertices and component flags. The mesh
// caches are static and would carry over between tests, so they are emptied on both sides of each
// one. The base fixture is set up first and taken down last, which means the caches are cleaned
// while it is in place.
class PostEffectsTest : public EffectFixture
{
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        oe::Quads::Cleanup();
        oe::Triangles::Cleanup();
    }
    void TearDown() override
    {
        oe::Quads::Cleanup();
        oe::Triangles::Cleanup();
        EffectFixture::TearDown();
    }
    oe::Shader* ScriptShader(Shader* shader) { return Managed<oe::Shader>(shader); }
    // A blur on a fresh camera, its shader assigned.
    oe::BlurOptimized* Blur()
    {
        Camera& camera = MakeCamera("Main", Vector3f(0, 0, -5));
        oe::BlurOptimized* blur = AddEffect<oe::BlurOptimized>(camera.GetGameObject());
        // The shader has to be assigned before RunFilter. A blur that reaches its first frame
        // without one switches itself off and merely copies the picture.
        blur->blurShader = ScriptShader(LoadShader("BlurOptimized.shader"));
        return blur;
    }
};

TEST_F(PostEffectsTest, SupportChecksFollowTheDeviceAndKeepOtherDepthFlags)
{
    struct Case
    {
        // The first three fields describe the device and the next two what the effect asks for.
        // needHdr counts only where twoFlagForm is set, since the other overload does not receive
        // it. A missing format fails the check only if it was asked for: case 2 lacks depth and
        // passes, case 3 asks for it and fails.
        bool imageEffects, depthFormat, halfFloat, needDepth, needHdr, twoFlagForm;
        bool result;
    } cases[] = {
        {true, true, true, false, false, false, true},  {false, true, true, false, false, false, false},
        {true, false, true, false, false, false, true}, {true, false, true, true, false, false, false},
        {true, true, true, true, false, false, true},   {true, true, false, true, true, true, false},
        {true, true, false, false, false, true, true},  {true, true, true, true, true, true, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera("Main", Vector3f(0, 0, -5));
        camera.SetDepthTextureMode(2); // depth and normals, kept
        auto* effect = AddEffect<oe::PostEffectsBase>(camera.GetGameObject(), true);
        // The checks read these global capabilities when they are called, so setting them after
        // the component was added is early enough. Image effects hang on the NPOT level here,
        // format slot 1 stands for depth and slot 2 for half float.
        GetGraphicsCaps().m_NPOTSupport = c.imageEffects ? 2 : 0;
        GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = c.depthFormat;
        GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = c.halfFloat;
        GetGraphicsCaps().m_ShaderCaps = 0;
        // Set by hand to a value the capabilities do not support, so the false expected below
        // proves that the check wrote the field.
        effect->dx11Supported = true;
        const bool result = c.twoFlagForm ? effect->CheckSupportDepthHDR(c.needDepth, c.needHdr)
                                          : effect->CheckSupportDepth(c.needDepth);
        EXPECT_EQ(c.result, result) << "case " << index;
        EXPECT_EQ(c.result, effect->effectSupported) << "case " << index;
        EXPECT_EQ(c.result, NativeOf(effect)->GetEnabled()) << "case " << index;
        // Rewritten before anything can fail.
        EXPECT_EQ(c.halfFloat, effect->hdrSupported) << "case " << index;
        EXPECT_FALSE(effect->dx11Supported) << "case " << index;
        // The depth flag joins once the depth check passed, even if the HDR check then fails.
        const bool depthAdded = c.needDepth && c.imageEffects && c.depthFormat;
        // Flag 1 joins the existing 2 to give 3. Case 5 ends with 3 although its check fails on
        // HDR, while case 3 fails on the depth format itself and stays at 2.
        EXPECT_EQ(depthAdded ? 3u : 2u, camera.GetDepthTextureMode()) << "case " << index;
        ++index;
    }
    // Enabling again probes afresh.
    Camera& camera = MakeCamera("Again", Vector3f());
    auto* effect = AddEffect<oe::PostEffectsBase>(camera.GetGameObject());
    // The verdict is not permanent. The capabilities still hold the values of the last case, where
    // everything is present, so the probe made on enabling succeeds.
    effect->NotSupported();
    EXPECT_FALSE(effect->effectSupported);
    NativeOf(effect)->SetEnabled(true);
    EXPECT_TRUE(effect->effectSupported);
}

TEST_F(PostEffectsTest, MaterialsAreKeptForTheirShaderAndRemadeForAnother)
{
    Camera& camera = MakeCamera("Main", Vector3f());
    auto* effect = AddEffect<oe::PostEffectsBase>(camera.GetGameObject());
    oe::Shader* blur = ScriptShader(LoadShader("BlurOptimized.shader"));
    oe::Shader* water = ScriptShader(LoadShader("Water.shader"));
    oe::Material* made = effect->CheckShaderAndCreateMaterial(blur, nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(52, static_cast<Material*>(Object::IDToPointer(made->GetInstanceID()))->GetHideFlags());
    // Handing back the earlier material with the same shader returns that very object. Callers can
    // therefore run the check again and again without piling up materials.
    EXPECT_EQ(made, effect->CheckShaderAndCreateMaterial(blur, made));
    EXPECT_EQ(made, effect->CreateMaterial(blur, made));
    oe::Material* other = effect->CreateMaterial(water, made);
    ASSERT_NE(nullptr, other);
    EXPECT_NE(made, other);
    EXPECT_TRUE(oe::Object::CompareBaseObjects(water, other->get_shader()));
    EXPECT_TRUE(effect->effectSupported);
    EXPECT_TRUE(NativeOf(effect)->GetEnabled());

    // A missing shader: the plain form only logs, the checked form also disables.
    EXPECT_EQ(nullptr, effect->CreateMaterial(nullptr, made));
    EXPECT_TRUE(WasLogged("Missing shader in"));
    EXPECT_TRUE(NativeOf(effect)->GetEnabled());
    EXPECT_EQ(nullptr, effect->CheckShaderAndCreateMaterial(nullptr, made));
    EXPECT_FALSE(NativeOf(effect)->GetEnabled());
    // A missing shader disables the component but leaves effectSupported true. That flag turns
    // false for a shader the device cannot run, as the last block shows.
    EXPECT_TRUE(effect->effectSupported);

    // A shader the device cannot run.
    NativeOf(effect)->SetEnabled(true);
    oe::Shader* broken = ScriptShader(LoadShaderText("Shader \"Test/Unsupported\"\nSubShader\n Pass\n  GLSL\n"
                                                     "#version 300 es\n// FAIL\n  ENDGLSL\n EndPass\nEndSubShader\n"));
    // This guards the setup. If the device accepted the shader, the checks below would say nothing
    // about unsupported ones.
    ASSERT_FALSE(broken->get_isSupported());
    // The plain form returns null and leaves the component's state alone; the checked form below
    // also clears effectSupported and disables the component.
    EXPECT_EQ(nullptr, effect->CreateMaterial(broken, nullptr));
    EXPECT_TRUE(effect->effectSupported);
    EXPECT_EQ(nullptr, effect->CheckShaderAndCreateMaterial(broken, made));
    EXPECT_FALSE(effect->effectSupported);
    EXPECT_FALSE(NativeOf(effect)->GetEnabled());
    EXPECT_TRUE(WasLogged("Test/Unsupported"));
}

TEST_F(PostEffectsTest, BorderAndQuadDrawEveryPassWithTheirCorners)
{
    // The unequal sides give different texel sizes, 1/64 = 0.015625 across and 1/32 = 0.03125 up,
    // so mixing up the axes would show in the corners.
    RenderTexture* target = MakeTexture(64, 32, "destination");
    const std::string pass = " Pass\n  GLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n"
                             "#endif\n#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n"
                             "  ENDGLSL\n EndPass\n";
    // The pass text goes in twice, because both helpers are expected to repeat their whole drawing
    // for every pass of the material.
    Shader* twoPasses = LoadShaderText("Shader \"Test/TwoPasses\"\nSubShader\n" + pass + pass + "EndSubShader\n");
    oe::Material* material = oe::Material::NewWithShader(Managed<oe::Shader>(twoPasses));
    ASSERT_EQ(2, material->get_passCount());
    effect_tests::Immediate().clear();
    oe::PostEffectsHelper::DrawBorder(Managed<oe::RenderTexture>(target), material);
    // This is a reference to the live log, not a copy. It has to be read before the clear further
    // down empties it.
    const std::vector<std::string>& drawn = effect_tests::Immediate();
    // Each pass records one begin line and four strips of four corners, 17 lines in all and 34 for
    // two passes. The strips of the first pass start at 1, 5, 9 and 13, and the second pass starts
    // at 17.
    ASSERT_EQ(2u * (1 + 16), drawn.size());
    EXPECT_EQ("begin quads", drawn[0]);
    // The left strip, one texel wide, then the right one.
    EXPECT_EQ("v 0 0 0.1", drawn[1]);
    EXPECT_EQ("v 0.015625 0 0.1", drawn[2]);
    EXPECT_EQ("v 0.015625 1 0.1", drawn[3]);
    // The right strip starts one texel in from the edge: 1 - 1/64 = 0.984375.
    EXPECT_EQ("v 0.984375 0 0.1", drawn[5]);
    // The top strip, one texel of 32 high.
    EXPECT_EQ("v 0 0.96875 0.1", drawn[13]);
    EXPECT_EQ("begin quads", drawn[17]);

    effect_tests::Immediate().clear();
    // The arguments are the two x values, then the two y values. The corners run around the
    // rectangle from (x1, y1) to (x2, y1), (x2, y2) and (x1, y2), once per pass.
    oe::PostEffectsHelper::DrawLowLevelQuad(0.25f, 0.75f, 0.1f, 0.9f, Managed<oe::RenderTexture>(target),
                                            Managed<oe::RenderTexture>(target), material);
    EXPECT_EQ((std::vector<std::string>{"begin quads", "v 0.25 0.1 0.1", "v 0.75 0.1 0.1", "v 0.75 0.9 0.1",
                                        "v 0.25 0.9 0.1", "begin quads", "v 0.25 0.1 0.1", "v 0.75 0.1 0.1",
                                        "v 0.75 0.9 0.1", "v 0.25 0.9 0.1"}),
              effect_tests::Immediate());
}

TEST_F(PostEffectsTest, GridMeshesSplitUnderSixteenBitIndicesAndAreCached)
{
    corvid::ArrayOf<oe::Mesh*>* quads = oe::Quads::GetMeshes(200, 100);
    // The grid has 200 * 100 = 20000 cells. The first mesh takes 10833 quads, which need 43332
    // vertices and 64998 indices, and the second takes the remaining 9167.
    ASSERT_EQ(2u, quads->Length());
    EXPECT_EQ(10833u * 4, quads->Data()[0]->get_vertices()->Length());
    EXPECT_EQ(9167u * 4, quads->Data()[1]->get_vertices()->Length());
    corvid::ArrayOf<oe::Mesh*>* triangles = oe::Triangles::GetMeshes(200, 100);
    // A triangle cell needs three vertices, so 20000 cells come to 60000 and fit in one mesh. The
    // triangles have a cache of their own, and filling it leaves the quads' array untouched.
    ASSERT_EQ(1u, triangles->Length());
    EXPECT_EQ(20000u * 3, triangles->Data()[0]->get_vertices()->Length());

    // The first cell of the second quad mesh: grid index 10833 is row 54, column 33.
    oe::Mesh* second = quads->Data()[1];
    const oe::Vector3 position = second->get_vertices()->Data()[0];
    // Grid positions are stretched from 0..1 to -1..1. Column 33 of 200 gives 0.165 * 2 - 1 =
    // -0.67, and row 54 of 100 gives 0.54 * 2 - 1 = 0.08.
    EXPECT_FLOAT_EQ(33.0f / 200.0f * 2.0f - 1.0f, position.x);
    EXPECT_FLOAT_EQ(54.0f / 100.0f * 2.0f - 1.0f, position.y);
    EXPECT_FLOAT_EQ(1.0f, position.z);
    // The first UV set runs up to (1, 1) within a single quad, while the second holds the cell's
    // place in the grid, here 33 / 200 = 0.165.
    EXPECT_FLOAT_EQ(1.0f, second->get_uv()->Data()[3].x);
    EXPECT_FLOAT_EQ(1.0f, second->get_uv()->Data()[3].y);
    EXPECT_FLOAT_EQ(33.0f / 200.0f, second->get_uv2()->Data()[2].x);
    corvid::ArrayOf<int32_t>* indices = second->GetIndices(0);
    // Six indices belong to each quad. The length is asserted first because the next check reads
    // entries 6 to 11 through raw pointers.
    ASSERT_EQ(9167u * 6, indices->Length());
    // These are the second quad's indices: the pattern 0 1 2, 1 2 3 shifted by its four preceding
    // vertices. Numbering starts over in each mesh, which keeps the values small however far into
    // the grid the mesh begins.
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6, 5, 6, 7}),
              std::vector<int32_t>(indices->Data() + 6, indices->Data() + 12));

    EXPECT_EQ(quads, oe::Quads::GetMeshes(100, 200)) << "same cell count: the cache";
    // A cached mesh destroyed elsewhere rebuilds the whole array.
    oe::Object::DestroyImmediate(quads->Data()[0], false);
    // One dead mesh out of two is enough for the whole cache to count as missing, although the
    // array itself is still there.
    EXPECT_FALSE(oe::Quads::HasMeshes());
    corvid::ArrayOf<oe::Mesh*>* rebuilt = oe::Quads::GetMeshes(200, 100);
    EXPECT_NE(quads, rebuilt);
    EXPECT_TRUE(oe::Quads::HasMeshes());

    // An empty grid: an empty array, then the same one for any empty grid.
    corvid::ArrayOf<oe::Mesh*>* empty = oe::Quads::GetMeshes(0, 50);
    EXPECT_EQ(0u, empty->Length());
    // Both 0 * 50 and 7 * 0 come to zero cells, and the cache is matched by cell count, so the
    // second request gets the same array back.
    EXPECT_EQ(empty, oe::Quads::GetMeshes(7, 0));
    oe::Quads::Cleanup();
    // Cleanup drops the array itself, so a cleaned cache is null, unlike the empty array kept for
    // an empty grid.
    EXPECT_EQ(nullptr, oe::Quads::s_Meshes);
    EXPECT_FALSE(oe::Quads::HasMeshes());
}

TEST_F(PostEffectsTest, BlurDownsamplesBlursInPairsAndReleasesEveryTemporary)
{
    struct Case
    {
        // The downsample value is a shift: 1024x768 becomes 256x192 at 2, 512x384 at 1 and stays
        // as it is at 0. An iteration is a pair of blits, using passes 1 and 2 for variant 0 and
        // passes 3 and 4 for variant 1. With no iterations just the downsampling blit and the
        // final copy remain.
        int downsample, iterations, variant;
        // Temporaries are numbered in the order they are taken. A texture is released right after
        // the blit that reads it, so no more than two are held at once.
        std::vector<std::string> calls;
    } cases[] = {
        {2,
         1,
         0,
         {"take T1 256x192 format 0", "blit source>T1 pass 0", "take T2 256x192 format 0", "blit T1>T2 pass 1",
          "release T1", "take T3 256x192 format 0", "blit T2>T3 pass 2", "release T2", "copy T3>destination",
          "release T3"}},
        {1, 0, 0, {"take T1 512x384 format 0", "blit source>T1 pass 0", "copy T1>destination", "release T1"}},
        {0,
         1,
         1,
         {"take T1 1024x768 format 0", "blit source>T1 pass 0", "take T2 1024x768 format 0", "blit T1>T2 pass 3",
          "release T1", "take T3 1024x768 format 0", "blit T2>T3 pass 4", "release T2", "copy T3>destination",
          "release T3"}},
    };
    RenderTexture* source = MakeTexture(1024, 768, "source");
    RenderTexture* destination = MakeTexture(1024, 768, "destination");
    for (const Case& c : cases)
    {
        oe::BlurOptimized* blur = Blur();
        blur->downsample = c.downsample;
        blur->blurIterations = c.iterations;
        blur->blurVariant = c.variant;
        // Clearing also starts the numbering again, which is why the expected lists can all begin
        // with T1.
        effect_tests::ClearCalls();
        RunFilter(blur, source, destination);
        EXPECT_EQ(c.calls, Calls()) << "downsample " << c.downsample;
        // A temporary that was taken but not given back would show up here even if the list of
        // calls were changed to match.
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
    // The spread grows by one texel each iteration.
    oe::BlurOptimized* blur = Blur();
    // Size and downsample keep their defaults here, which supply the 3 and the 0.5 below. The
    // iterations count 0, 1, 2 and the material keeps the last one's value, so the result is 3 *
    // 0.5 + 2 = 3.5 and its negative.
    blur->blurIterations = 3;
    RunFilter(blur, source, destination);
    const oe::Vector4 parameter = blur->blurMaterial->GetVector(corvid::NewString("_Parameter"));
    EXPECT_FLOAT_EQ(3.0f * 0.5f + 2.0f, parameter.x);
    EXPECT_FLOAT_EQ(-3.0f * 0.5f - 2.0f, parameter.y);
}

TEST_F(PostEffectsTest, BloomThresholdsAtItsWorkingSizeAndAddsTheBlurBack)
{
    struct Case
    {
        // Working size 0 means a quarter of the source, 256x192, and 1 means half, 512x384. The
        // variant moves the blur pair from passes 2 and 3 to passes 4 and 5.
        int workingSize, variant;
        float spreadScale;
        // The last blit reads the full-size source, not the blurred texture, and T3 is released
        // only after it because the blur is added back in that pass.
        std::vector<std::string> calls;
    } cases[] = {
        {0,
         0,
         0.5f,
         {"take T1 256x192 format 0", "blit source>T1 pass 1", "take T2 256x192 format 0", "blit T1>T2 pass 2",
          "release T1", "take T3 256x192 format 0", "blit T2>T3 pass 3", "release T2", "blit source>destination pass 0",
          "release T3"}},
        {1,
         1,
         1.0f,
         {"take T1 512x384 format 0", "blit source>T1 pass 1", "take T2 512x384 format 0", "blit T1>T2 pass 4",
          "release T1", "take T3 512x384 format 0", "blit T2>T3 pass 5", "release T2", "blit source>destination pass 0",
          "release T3"}},
    };
    RenderTexture* source = MakeTexture(1024, 768, "source");
    RenderTexture* destination = MakeTexture(1024, 768, "destination");
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera("Main", Vector3f());
        oe::BloomOptimized* bloom = AddEffect<oe::BloomOptimized>(camera.GetGameObject());
        bloom->fastBloomShader = ScriptShader(LoadShader("BloomOptimized.shader"));
        bloom->workingSize = c.workingSize;
        bloom->blurVariant = c.variant;
        bloom->blurSize = 2.0f;
        effect_tests::ClearCalls();
        RunFilter(bloom, source, destination);
        EXPECT_EQ(c.calls, Calls()) << "working size " << c.workingSize;
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        const oe::Vector4 parameter = bloom->fastBloomMaterial->GetVector(corvid::NewString("_Parameter"));
        // With a size of 2 the spread is 2 * 0.5 = 1 at quarter size and 2 * 1 = 2 at half size.
        // The parameter has to be read before the component is disabled below, since that destroys
        // the material.
        EXPECT_FLOAT_EQ(2.0f * c.spreadScale, parameter.x) << "one iteration: no texel added";
        // This and the next value come from settings the test leaves at their defaults.
        EXPECT_FLOAT_EQ(0.25f, parameter.z);
        EXPECT_FLOAT_EQ(0.75f, parameter.w);
        // Disabling destroys the material; the next check makes it again.
        NativeOf(bloom)->SetEnabled(false);
        // The question goes to the engine because the script field can still point to a wrapper
        // after its native object is gone.
        EXPECT_FALSE(oe::Object::IsNativeObjectAlive(bloom->fastBloomMaterial));
    }
}

TEST_F(PostEffectsTest, AnEffectThatCannotRunCopiesTheFrameAndSwitchesOff)
{
    RenderTexture* source = MakeTexture(64, 32, "source");
    RenderTexture* destination = MakeTexture(64, 32, "destination");
    // No shader: the component switches off and the frame is only copied, from the first frame on.
    Camera& camera = MakeCamera("Main", Vector3f());
    auto* missing = AddEffect<oe::BlurOptimized>(camera.GetGameObject());
    RunFilter(missing, source, destination);
    // The frame is passed on unchanged even in the run that discovers the missing shader, so the
    // destination still receives a picture.
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    EXPECT_FALSE(NativeOf(missing)->GetEnabled());
    EXPECT_TRUE(WasLogged("Missing shader in"));

    // A device without image effects: the warning, the copy.
    Calls().clear();
    oe::BlurOptimized* blur = Blur();
    // This blur has a valid shader, so the capability alone makes it fail. It is lowered after the
    // component was built and before its first frame.
    GetGraphicsCaps().m_NPOTSupport = 0;
    RunFilter(blur, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    // This flag separates the two failures: an unsupported device clears it, a missing shader
    // leaves it set. The logged messages differ as well.
    EXPECT_FALSE(blur->effectSupported);
    EXPECT_FALSE(NativeOf(blur)->GetEnabled());
    EXPECT_TRUE(WasLogged("has been disabled"));
}
} // namespace post_effects_tests

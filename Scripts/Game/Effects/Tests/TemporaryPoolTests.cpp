// The effects' temporaries across frames: once a frame has released its
// temporaries, the next frame of the same effect takes every temporary it
// needs from those (the pool), and releases them all again within the frame.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Scripts/Game/Effects/Bloom.h"
#include "Scripts/Game/Effects/BloomAndFlares.h"
#include "Scripts/Game/Effects/BloomOptimized.h"
#include "Scripts/Game/Effects/BlurOptimized.h"
#include "Scripts/Game/Effects/CameraMotionBlur.h"
#include "Scripts/Game/Effects/ContrastEnhance.h"
#include "Scripts/Game/Effects/CreaseShading.h"
#include "Scripts/Game/Effects/DepthOfField.h"
#include "Scripts/Game/Effects/ScreenSpaceAmbientObscurance.h"
#include "Scripts/Game/Effects/Tonemapping.h"
#include "Scripts/Game/Effects/Vignette.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace temporary_pool_tests
{
namespace oe = OrreryEngine;
using effect_tests::EffectFixture;

// Fixture for a table-driven test that runs many effects through the same three frames. A case
// supplies a function that builds its effect; the test empties the pool, runs a first frame and
// remembers which textures it took, then requires the next two frames to take theirs from that set
// and give them all back.
class TemporaryPoolTest : public EffectFixture
{
protected:
    // Loads a shader file and returns its script-side object, ready to assign to an effect's
    // field. The case functions below call it through the test object they capture.
    oe::Shader* Script(const char* file) { return Managed<oe::Shader>(LoadShader(file)); }
};

// Guards against effects that hold a temporary over a frame's end or ask for a different size or
// format from one frame to the next. Either would make the pool create new textures while the
// camera runs.
TEST_F(TemporaryPoolTest, TheSecondFrameTakesEveryTemporaryFromWhatTheFirstReleased)
{
    // The function receives the game object of a camera made for that case and returns the effect
    // as the common base type, so one table can hold unrelated effect classes. The functions
    // capture by reference and are meant to be called inside this test.
    struct Case
    {
        const char* name;
        std::function<corvid::Object*(GameObject&)> make;
    } cases[] = {
        {"blur",
         [&](GameObject& go)
         {
             oe::BlurOptimized* blur = AddEffect<oe::BlurOptimized>(go);
             blur->blurShader = Script("BlurOptimized.shader");
             // Two iterations make the blur go round more than once, so temporaries are also
             // exchanged within a frame.
             blur->blurIterations = 2;
             return blur;
         }},
        {"fast bloom",
         [&](GameObject& go)
         {
             oe::BloomOptimized* bloom = AddEffect<oe::BloomOptimized>(go);
             // One shader is enough for this effect; its other settings stay at their defaults.
             bloom->fastBloomShader = Script("BloomOptimized.shader");
             return bloom;
         }},
        {"bloom with flares",
         [&](GameObject& go)
         {
             oe::Bloom* bloom = AddEffect<oe::Bloom>(go);
             bloom->screenBlendShader = Script("BloomScreenBlend.shader");
             bloom->lensFlareShader = Script("BloomLensFlare.shader");
             bloom->blurAndFlaresShader = Script("BloomBlurAndFlares.shader");
             bloom->brightPassFilterShader = Script("BloomBrightPass.shader");
             // Given a strength so that the case runs with flares, as its name says.
             bloom->flareStrength = 1.0f;
             return bloom;
         }},
        {"older bloom with flares",
         [&](GameObject& go)
         {
             oe::BloomAndFlares* bloom = AddEffect<oe::BloomAndFlares>(go);
             // This older effect turns its flares on by a flag, where the newer one above is given
             // a strength.
             bloom->flaresOn = true;
             bloom->screenBlendShader = Script("BloomScreenBlend.shader");
             bloom->lensFlareShader = Script("BloomLensFlare.shader");
             bloom->vignetteShader = Script("BloomVignette.shader");
             bloom->separableBlurShader = Script("BloomSeparableBlur.shader");
             bloom->addShader = Script("BloomAdd.shader");
             bloom->streakShader = Script("BloomStreaks.shader");
             // The two bloom effects share the screen blend and lens flare shaders but not the
             // bright pass: this one loads the alpha variant. Swapping the two files would give an
             // effect the wrong shader.
             bloom->brightPassFilterShader = Script("BloomBrightPassAlpha.shader");
             return bloom;
         }},
        {"unsharp mask",
         [&](GameObject& go)
         {
             oe::ContrastEnhance* contrast = AddEffect<oe::ContrastEnhance>(go);
             // The separable blur shader is also used by the older bloom, crease shading and the
             // vignette, so a change to its file affects all of those cases.
             contrast->separableBlurShader = Script("BloomSeparableBlur.shader");
             contrast->contrastCompositeShader = Script("ContrastComposite.shader");
             return contrast;
         }},
        {"crease shading",
         [&](GameObject& go)
         {
             oe::CreaseShading* crease = AddEffect<oe::CreaseShading>(go);
             crease->blurShader = Script("BloomSeparableBlur.shader");
             crease->depthFetchShader = Script("CreaseDepthFetch.shader");
             crease->creaseApplyShader = Script("CreaseApply.shader");
             return crease;
         }},
        {"motion blur",
         [&](GameObject& go)
         {
             oe::CameraMotionBlur* blur = AddEffect<oe::CameraMotionBlur>(go);
             blur->motionBlurShader = Script("CameraMotionBlur.shader");
             blur->velocityClearShader = Script("CameraMotionBlurClear.shader");
             // The camera stays at the origin for all three frames, so there is no camera movement
             // to blur by, and the effect is run with previewMode on.
             blur->previewMode = true;
             return blur;
         }},
        {"depth of field",
         [&](GameObject& go)
         {
             oe::DepthOfField* dof = AddEffect<oe::DepthOfField>(go);
             // A single shader serves the newer depth of field; the older one below needs two, one
             // of them for its blur.
             dof->dofHdrShader = Script("DepthOfFieldScatter.shader");
             return dof;
         }},
        {"older depth of field",
         [&](GameObject& go)
         {
             oe::DepthOfFieldDeprecated* dof = AddEffect<oe::DepthOfFieldDeprecated>(go);
             dof->dofShader = Script("DepthOfFieldDeprecated.shader");
             dof->dofBlurShader = Script("DepthOfFieldBlur.shader");
             return dof;
         }},
        {"obscurance",
         [&](GameObject& go)
         {
             oe::ScreenSpaceAmbientObscurance* ao = AddEffect<oe::ScreenSpaceAmbientObscurance>(go);
             // Blur and downsample settings stay at their defaults here. The sizes and passes for
             // chosen settings are checked in the scene effect tests.
             ao->aoShader = Script("ScreenSpaceAmbientObscurance.shader");
             return ao;
         }},
        {"sun shafts",
         [&](GameObject& go)
         {
             oe::SunShafts* shafts = AddEffect<oe::SunShafts>(go);
             shafts->sunShaftsShader = Script("SunShafts.shader");
             // Needed as well as the main shader: without it the effect copies the frame, takes no
             // temporaries and would fail the check for an empty first frame.
             shafts->simpleClearShader = Script("SimpleClear.shader");
             return shafts;
         }},
        {"adaptive tonemapping",
         [&](GameObject& go)
         {
             oe::Tonemapping* tonemap = AddEffect<oe::Tonemapping>(go);
             tonemap->tonemapper = Script("Tonemapper.shader");
             // Type 5 is one of the adaptive types, which measure luminance through temporaries.
             // The fixed types draw with a single blit and take none.
             tonemap->type = 5;
             // A luminance copy of 16 is followed by textures of 8, 4, 2 and 1, so the frame takes
             // five temporaries. The adapted state kept between frames is not one of them.
             tonemap->adaptiveTextureSize = 16;
             return tonemap;
         }},
        {"vignette with blur",
         [&](GameObject& go)
         {
             oe::VignetteAndChromaticAberration* vignette = AddEffect<oe::VignetteAndChromaticAberration>(go);
             vignette->vignetteShader = Script("Vignette.shader");
             vignette->separableBlurShader = Script("BloomSeparableBlur.shader");
             vignette->chromAberrationShader = Script("ChromaticAberration.shader");
             // A blur above zero, so that the case runs the vignette with its blur, as its name
             // says.
             vignette->blur = 0.5f;
             return vignette;
         }},
    };
    // Every working format the effects ask for (the fake device leaves the caps unfilled).
    for (int format : {1, 2, 7, 9, 13})
        GetGraphicsCaps().m_SupportsRenderTextureFormat[format] = true;
    RenderTexture* source = MakeTexture(640, 480, "source");
    RenderTexture* destination = MakeTexture(640, 480, "destination");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty pool: what the earlier cases left in it could serve either frame.
        GetRenderBufferManager().Cleanup();
        // The name can be the same for every case because the camera is destroyed at the end of
        // the loop body.
        Camera& camera = MakeCamera("Main", Vector3f());
        corvid::Object* effect = c.make(camera.GetGameObject());
        effect_tests::ClearCalls();
        // The first frame starts with an empty pool, so its textures have to be created. They form
        // the reference for the later frames.
        RunFilter(effect, source, destination);
        // A copied set, so it stays fixed while later frames change the list of taken textures. It
        // holds addresses that are compared and not read through.
        const std::set<const void*> first(effect_tests::TakenTemporaries().begin(),
                                          effect_tests::TakenTemporaries().end());
        // An effect that fell back to a plain copy would take nothing, and the later comparisons
        // would then prove nothing. Being an assertion, it ends the whole test, so the cases after
        // a failing one are not run.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        // The second frame shows that the first returned what it took; the third shows that the
        // second did the same and that reuse goes on.
        for (int frame = 2; frame <= 3; ++frame)
        {
            effect_tests::ClearCalls();
            RunFilter(effect, source, destination);
            // Without this, an effect that switched itself off after its first frame would pass,
            // since the loop below would have nothing to check.
            EXPECT_FALSE(effect_tests::TakenTemporaries().empty()) << "frame " << frame;
            // A later frame may take fewer textures than the first, or the same one more than
            // once. The rule is that none lies outside the first frame's set.
            for (const void* texture : effect_tests::TakenTemporaries())
                EXPECT_EQ(1u, first.count(texture)) << "frame " << frame << ": a temporary not from the pool";
            EXPECT_EQ(0, effect_tests::OutstandingTemporaries()) << "frame " << frame;
        }
        // Removes the camera with its effect before the next case, so neither can take part in
        // that case's frames. The camera reference and the effect pointer must not be used after
        // this.
        DestroyObjectHighLevel(&camera.GetGameObject());
    }
}
} // namespace temporary_pool_tests

// The effects' temporaries across frames: once a frame has released its
// temporaries, the next frame of the same effect takes every temporary it
// needs from those (the pool), and releases them all again within the frame.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Scripts/Game/Effects/Bloom.h"
#include "Scripts/Game/Effects/BloomAndFlares.h"
#include "Scripts/Game/Effects/BloomOptimized.h"
#include "Scripts/Game/Effects/BlurOptimized.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace temporary_pool_tests
{
namespace oe = OrreryEngine;
using effect_tests::EffectFixture;

class TemporaryPoolTest : public EffectFixture
{
protected:
    oe::Shader* Script(const char* file) { return Managed<oe::Shader>(LoadShader(file)); }
};

TEST_F(TemporaryPoolTest, TheSecondFrameTakesEveryTemporaryFromWhatTheFirstReleased)
{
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
             blur->blurIterations = 2;
             return blur;
         }},
        {"fast bloom",
         [&](GameObject& go)
         {
             oe::BloomOptimized* bloom = AddEffect<oe::BloomOptimized>(go);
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
             bloom->flareStrength = 1.0f;
             return bloom;
         }},
        {"older bloom with flares",
         [&](GameObject& go)
         {
             oe::BloomAndFlares* bloom = AddEffect<oe::BloomAndFlares>(go);
             bloom->flaresOn = true;
             bloom->screenBlendShader = Script("BloomScreenBlend.shader");
             bloom->lensFlareShader = Script("BloomLensFlare.shader");
             bloom->vignetteShader = Script("BloomVignette.shader");
             bloom->separableBlurShader = Script("BloomSeparableBlur.shader");
             bloom->addShader = Script("BloomAdd.shader");
             bloom->streakShader = Script("BloomStreaks.shader");
             bloom->brightPassFilterShader = Script("BloomBrightPassAlpha.shader");
             return bloom;
         }},
    };
    RenderTexture* source = MakeTexture(640, 480, "source");
    RenderTexture* destination = MakeTexture(640, 480, "destination");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera("Main", Vector3f());
        corvid::Object* effect = c.make(camera.GetGameObject());
        effect_tests::ClearCalls();
        RunFilter(effect, source, destination);
        const std::set<const void*> first(effect_tests::TakenTemporaries().begin(),
                                          effect_tests::TakenTemporaries().end());
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        for (int frame = 2; frame <= 3; ++frame)
        {
            effect_tests::ClearCalls();
            RunFilter(effect, source, destination);
            EXPECT_FALSE(effect_tests::TakenTemporaries().empty()) << "frame " << frame;
            for (const void* texture : effect_tests::TakenTemporaries())
                EXPECT_EQ(1u, first.count(texture)) << "frame " << frame << ": a temporary not from the pool";
            EXPECT_EQ(0, effect_tests::OutstandingTemporaries()) << "frame " << frame;
        }
        DestroyObjectHighLevel(&camera.GetGameObject());
    }
}
} // namespace temporary_pool_tests

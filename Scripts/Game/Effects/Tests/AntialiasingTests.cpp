// The antialiasing effect through the camera's filter callback, checked
// against the record of script graphics calls: each method's passes and
// settings, the copy when its material is missing or the method is unknown,
// and the support probe.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Scripts/Game/Effects/Antialiasing.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <string>
#include <vector>

namespace antialiasing_tests
{
namespace oe = OrreryEngine;
using effect_tests::Calls;
using effect_tests::EffectFixture;

// Supplies effects with their shaders already assigned, so a test only has to remove or replace
// the one it is about.
class AntialiasingTest : public EffectFixture
{
protected:
    // Every call makes a new camera with its own effect, so one test can hold several. Passing
    // false leaves plainCShader null; that shader belongs to method 5 and also serves as the
    // support probe, without which the whole effect switches off.
    oe::Antialiasing* MakeEffect(bool withProbe = true)
    {
        Camera& camera = MakeCamera("Main", Vector3f());
        oe::Antialiasing* aa = AddEffect<oe::Antialiasing>(camera.GetGameObject());
        aa->plainAShader = Script(LoadShader("AntialiasingPlainA.shader"));
        aa->threeParameterShader = Script(LoadShader("AntialiasingThreeParameter.shader"));
        aa->anisoSourceShader = Script(LoadShader("AntialiasingAnisoSource.shader"));
        aa->plainBShader = Script(LoadShader("AntialiasingPlainB.shader"));
        aa->twoParameterShader = Script(LoadShader("AntialiasingTwoParameter.shader"));
        aa->plainCShader = withProbe ? Script(LoadShader("AntialiasingPlainC.shader")) : nullptr;
        aa->twoStageShader = Script(LoadShader("AntialiasingTwoStage.shader"));
        return aa;
    }
    oe::Shader* Script(Shader* shader) { return Managed<oe::Shader>(shader); }
};

// One effect runs through every row, so the rows also check that changing the method between
// frames leaves nothing behind from the previous one.
TEST_F(AntialiasingTest, EveryMethodDrawsItsPassesAndAnUnknownOneCopies)
{
    struct Case
    {
        int method;
        // Copied to both alternative-pass settings. Methods 4 and 6 have a second row for it: 4
        // moves from pass 0 to 1, and 6 moves its second stage from pass 1 to 2.
        bool altPass;
        // Pass -1 draws all passes of the material. T1 is the first temporary taken since the
        // calls were cleared, which is why both rows of method 6 name it T1.
        std::vector<std::string> calls;
        // Whether the method sets the source's anisotropic level to 0; otherwise the 3 set before
        // the run must survive.
        bool anisoCleared;
    } cases[] = {
        {0, false, {"blit source>destination pass -1"}, false},
        {1, false, {"blit source>destination pass -1"}, false},
        {2, false, {"blit source>destination pass -1"}, true},
        {3, false, {"blit source>destination pass -1"}, false},
        {4, false, {"blit source>destination pass 0"}, true},
        {4, true, {"blit source>destination pass 1"}, true},
        {5, false, {"blit source>destination pass -1"}, false},
        {6,
         false,
         {"take T1 320x200 format 7", "blit source>T1 pass 0", "blit T1>destination pass 1", "release T1"},
         true},
        {6,
         true,
         {"take T1 320x200 format 7", "blit source>T1 pass 0", "blit T1>destination pass 2", "release T1"},
         true},
        {7, false, {"copy source>destination"}, false},
        {-1, false, {"copy source>destination"}, false},
    };
    RenderTexture* source = MakeTexture(320, 200, "source");
    RenderTexture* destination = MakeTexture(320, 200, "destination");
    oe::Antialiasing* aa = MakeEffect();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " alt " << c.altPass);
        aa->method = c.method;
        aa->twoParameterAltPass = c.altPass;
        aa->twoStageAltPass = c.altPass;
        // Set again for each row, because a row that clears the level would otherwise pass its 0
        // on to the next.
        source->SetAnisoLevel(3);
        effect_tests::ClearCalls();
        RunFilter(aa, source, destination);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        EXPECT_EQ(c.anisoCleared ? 0 : 3, source->GetAnisoLevel());
        // Ordered by method number, so the index is the method. It is filled after the run, by
        // which time the effect has made its materials.
        oe::Material* materials[] = {aa->plainAMaterial,  aa->threeParameterMaterial, aa->anisoSourceMaterial,
                                     aa->plainBMaterial,  aa->twoParameterMaterial,   aa->plainCMaterial,
                                     aa->twoStageMaterial};
        // The rows with 7 and -1 lie just outside the range on either side. For them the array is
        // not indexed and no current material is expected.
        const bool known = c.method >= 0 && c.method <= 6;
        EXPECT_EQ(known ? materials[c.method] : nullptr, aa->CurrentAAMaterial());
        if (known)
        {
            EXPECT_NE(nullptr, materials[c.method]);
        }
    }
    // The tuning floats reach their methods' materials.
    aa->threeParameterC = 6.0f;
    aa->twoParameterB = 12.0f;
    // Each method sets its own material's floats when it draws, so both have to run after the
    // change. The 6 and 12 come from the lines above; the other expected values are the effect's
    // own defaults.
    for (int method : {1, 4})
    {
        aa->method = method;
        RunFilter(aa, source, destination);
    }
    EXPECT_FLOAT_EQ(0.05f, aa->threeParameterMaterial->GetFloat(corvid::NewString("_EdgeThresholdMin")));
    EXPECT_FLOAT_EQ(0.2f, aa->threeParameterMaterial->GetFloat(corvid::NewString("_EdgeThreshold")));
    EXPECT_FLOAT_EQ(6.0f, aa->threeParameterMaterial->GetFloat(corvid::NewString("_EdgeSharpness")));
    EXPECT_FLOAT_EQ(0.2f, aa->twoParameterMaterial->GetFloat(corvid::NewString("_EdgeOffset")));
    EXPECT_FLOAT_EQ(12.0f, aa->twoParameterMaterial->GetFloat(corvid::NewString("_EdgeGain")));

    // A method whose shader is missing copies the frame; the effect stays on for the others.
    oe::Antialiasing* partial = MakeEffect();
    // Removed before the first run, so no material for method 4 has been made from it.
    partial->twoParameterShader = nullptr;
    partial->method = 4;
    effect_tests::ClearCalls();
    RunFilter(partial, source, destination);
    EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
    // A missing method shader costs only that method, whereas a missing probe disables the
    // component, as the next test shows.
    EXPECT_TRUE(NativeOf(partial)->GetEnabled());
    EXPECT_EQ(nullptr, partial->CurrentAAMaterial());
}

TEST_F(AntialiasingTest, AnUnsupportedOrUnassignedProbeSwitchesTheEffectOff)
{
    RenderTexture* source = MakeTexture(64, 32, "source");
    RenderTexture* destination = MakeTexture(64, 32, "destination");
    // The only pass carries a FAIL mark in its text. The effect must treat this assigned shader
    // just like an absent one.
    Shader* unsupported = LoadShaderText("Shader \"Test/Unsupported\"\nSubShader\n Pass\n  GLSL\n"
                                         "#version 300 es\n// FAIL\n  ENDGLSL\n EndPass\nEndSubShader\n");
    for (bool assigned : {false, true})
    {
        SCOPED_TRACE(assigned ? "unsupported probe" : "no probe");
        // Emptied on each turn, so that the message looked for below cannot come from the previous
        // one.
        effect_tests::Logged().clear();
        oe::Antialiasing* aa = MakeEffect(false);
        if (assigned)
            aa->plainCShader = Script(unsupported);
        effect_tests::ClearCalls();
        RunFilter(aa, source, destination);
        // Even the frame in which the effect turns itself off must deliver the image, so a plain
        // copy is expected.
        EXPECT_EQ(std::vector<std::string>{"copy source>destination"}, Calls());
        EXPECT_FALSE(aa->effectSupported);
        EXPECT_FALSE(NativeOf(aa)->GetEnabled());
        EXPECT_TRUE(effect_tests::WasLogged("has been disabled"));
    }
}
} // namespace antialiasing_tests

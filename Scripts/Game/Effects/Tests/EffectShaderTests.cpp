// The effect shaders against the names the scripts use: every property,
// keyword and tag of the shared list is declared by the shader it names, and
// the passes are numbered as the scripts draw them.
#include <gtest/gtest.h>

#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <fstream>
#include <sstream>
#include <string>

// Directory of the effect shader sources. Source() reads from it, and both tests also pass it to
// ParseShaderSource as the last argument.
ORRERY_DECLARE_BUILD_PATH(ORRERY_EFFECT_SHADER_SOURCES);

namespace effect_shader_tests
{
namespace oe = OrreryEngine;
using effect_names::NameKind;

// Rests on EffectFixture because the tag cases call LoadShader and build a material, which need
// the scripting runtime and the fake device. The pass test only parses text.
class EffectShaderTest : public effect_tests::EffectFixture
{
protected:
    // Reads the whole file in binary mode, so line endings reach the parser unchanged. A file that
    // cannot be opened gives an empty string and no error here, which leaves it to the caller's
    // checks to notice.
    static std::string Source(const std::string& file)
    {
        std::ifstream in(std::string(ORRERY_EFFECT_SHADER_SOURCES) + "/" + file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Walks the shared name list and parses the shader of each entry afresh, then checks the name in
// the way its kind calls for: properties and keywords in the parsed source, tags through a loaded
// material.
TEST_F(EffectShaderTest, EveryListedNameIsDeclaredByItsShader)
{
    size_t count = 0;
    const effect_names::EffectName* names = effect_names::AllNames(count);
    // Counts the names that reached the switch. Skipped entries are left out, so the check after
    // the loop measures real work.
    int checked = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const effect_names::EffectName& name = names[i];
        // An empty shader string marks a name that belongs to no shader. The first character is
        // read directly, so the pointer must not be null.
        if (name.shader[0] == '\0')
            continue;
        // Adds the shader and the name to each failure reported in this iteration, since the
        // expectations below do not print them.
        SCOPED_TRACE(std::string(name.shader) + " " + name.text);
        BuiltShaderSource parsed;
        core::string error;
        // ASSERT leaves the whole test, so the first shader that does not parse also ends the
        // checks of the names after it.
        ASSERT_TRUE(ParseShaderSource(Source(name.shader).c_str(), parsed, error, ORRERY_EFFECT_SHADER_SOURCES))
            << error.c_str();
        switch (name.kind)
        {
        case NameKind::Property:
        {
            bool found = false;
            for (const Tintwork::SerializedProperty& property : parsed.form->m_PropInfo.m_Props)
                found |= property.m_Name == name.text;
            EXPECT_TRUE(found);
            break;
        }
        case NameKind::Keyword:
        {
            // The keyword's number is its bit position in every ShaderKeywordSet. One set with
            // that bit is enough, so a keyword used by a single program of the shader counts as
            // declared.
            const int keyword = keywords::Create(name.text);
            bool found = false;
            for (const ShaderKeywordSet& set : parsed.programKeywords)
                found |= set.test(size_t(keyword));
            EXPECT_TRUE(found);
            break;
        }
        case NameKind::Tag:
        case NameKind::TagValue:
        {
            // Through a material, as the water reads it.
            oe::Material* material = oe::Material::NewWithShader(Managed<oe::Shader>(LoadShader(name.shader)));
            // Both kinds look up the water mode tag. A Tag entry passes when the shader gives that
            // tag a value that is not empty, and a TagValue entry passes when the value equals the
            // entry's own text.
            corvid::String* value = material->GetTagDefault(corvid::NewString(effect_names::kNameWaterModeTag), false);
            if (name.kind == NameKind::Tag)
                EXPECT_NE("", std::string(corvid::ToUTF8(value).c_str()));
            else
                EXPECT_EQ(name.text, std::string(corvid::ToUTF8(value).c_str()));
            break;
        }
        // Helper object names are expected to carry an empty shader string and be skipped above.
        // Getting here means that a list entry pairs one with a shader.
        case NameKind::Object:
            ADD_FAILURE() << "helper object names belong to no shader";
            break;
        }
        ++checked;
    }
    // Keeps the test from passing without work if the list became empty or nearly all its entries
    // were skipped.
    EXPECT_GE(checked, 10);
}

// Compares pass names by position, because the position is the number a script passes when it
// draws. Inserting or reordering a pass in a shader moves the later numbers and fails here.
TEST_F(EffectShaderTest, PassesAreNumberedAsTheEffectsDrawThem)
{
    // The index in the list is the pass number: in BloomScreenBlend.shader the SPARE entries hold
    // places 4, 5 and 8, so COPY stays at 6 and ADD_ONTO at 9. The numbered COPY names repeat
    // their own index, as COPY_7 does at place 7.
    struct Case
    {
        const char* file;
        std::vector<const char*> passes;
    } cases[] = {
        {"BlurOptimized.shader", {"DOWNSAMPLE", "VERTICAL", "HORIZONTAL", "VERTICAL_WIDE", "HORIZONTAL_WIDE"}},
        {"BloomOptimized.shader",
         {"COMPOSITE", "THRESHOLD", "VERTICAL", "HORIZONTAL", "VERTICAL_WIDE", "HORIZONTAL_WIDE"}},
        {"Water.shader", {"WATER"}},
        {"BloomScreenBlend.shader",
         {"SCREEN", "ADD", "DOWNSAMPLE", "MASK", "SPARE", "SPARE", "COPY", "MASK_IN_PLACE", "SPARE", "ADD_ONTO",
          "ACCUMULATE"}},
        {"BloomLensFlare.shader", {"GHOSTS"}},
        {"BloomBrightPass.shader", {"THRESHOLD", "THRESHOLD_COLOUR"}},
        {"BloomBlurAndFlares.shader", {"COPY", "STRETCH", "STREAK_THRESHOLD", "TINT", "BLUR"}},
        {"BloomVignette.shader", {"VIGNETTE"}},
        {"BloomSeparableBlur.shader", {"BLUR"}},
        {"BloomAdd.shader", {"ADD_ONTO"}},
        {"BloomStreaks.shader", {"COPY", "STRETCH", "STREAK_THRESHOLD", "TINT"}},
        {"BloomBrightPassAlpha.shader", {"BRIGHT"}},
        {"AntialiasingTwoParameter.shader", {"SMOOTH", "SMOOTH_WIDE"}},
        {"AntialiasingTwoStage.shader", {"LUMA", "SMOOTH", "SMOOTH_WIDE"}},
        {"ContrastComposite.shader", {"COMPOSITE"}},
        {"CreaseDepthFetch.shader", {"DEPTH"}},
        {"CreaseApply.shader", {"APPLY"}},
        {"ColorCorrection3DLut.shader", {"GAMMA", "LINEAR"}},
        {"Tonemapper.shader",
         {"ADAPTIVE", "LOG_LUMINANCE", "ADAPT", "ADAPT_FIRST", "CURVE", "PHOTOGRAPHIC", "FILMIC", "OPTIMIZED",
          "SIMPLE_REINHARD", "HALVE", "ADAPTIVE_WHITE"}},
        {"ColorCorrectionCurvesSimple.shader", {"SIMPLE"}},
        {"ColorCorrectionCurvesDepth.shader", {"DEPTH"}},
        {"ColorCorrectionSelective.shader", {"SELECTIVE"}},
        {"CameraMotionBlur.shader",
         {"VELOCITY", "DEBUG", "TILE_MAX", "NEIGHBOUR_MAX", "GATHER", "PER_PIXEL", "SCREEN_VECTOR", "GATHER_DISC"}},
        {"CameraMotionBlurCompute.shader", {"TILE_MAX", "NEIGHBOUR_MAX", "GATHER"}},
        {"CameraMotionBlurClear.shader", {"CLEAR"}},
        {"Fisheye.shader", {"FISHEYE"}},
        {"ScreenOverlay.shader", {"ADD", "SCREEN", "MULTIPLY", "OVERLAY", "ALPHA_BLEND"}},
        {"EdgeDetect.shader", {"THIN", "THICK", "SOBEL", "SOBEL_THIN", "LUMINANCE"}},
        {"Vignette.shader", {"VIGNETTE"}},
        {"GlobalFog.shader", {"BOTH", "DISTANCE", "HEIGHT"}},
        {"NoiseAndGrain.shader", {"GRAIN", "COMPOSE", "GRAIN_ONLY"}},
        {"NoiseAndGrainCompute.shader", {"GRAIN", "GRAIN_MONO", "GRAIN_ONLY", "GRAIN_ONLY_MONO", "COMPOSE"}},
        {"ChromaticAberration.shader", {"COPY", "SIMPLE", "ADVANCED"}},
        {"TiltShift.shader",
         {"BAND_LOW", "CIRCLE_LOW", "BAND_MEDIUM", "CIRCLE_MEDIUM", "BAND_HIGH", "CIRCLE_HIGH", "COMPOSE"}},
        {"DepthOfFieldScatter.shader",
         {"COC",
          "COPY_1",
          "FOREGROUND_BLUR",
          "FOREGROUND_MERGE",
          "FOREGROUND_COC",
          "BOX_BLUR",
          "DOWNSAMPLE",
          "COPY_7",
          "COPY_8",
          "SCATTER_COMPOSE",
          "COPY_10",
          "DISC_LOW",
          "COMPOSE_LOW",
          "COC_WITH_FOREGROUND",
          "COPY_14",
          "DOWNSAMPLE_COLOUR",
          "VISUALIZE",
          "DISC_HIGH",
          "COMPOSE_HIGH",
          "COLOUR_BLUR",
          "COPY_KEEP_COC",
          "BOX_BLUR_MERGE"}},
        {"DepthOfFieldBokehScatter.shader", {"SPAWN", "SPRITES_LOW", "SPRITES_HIGH"}},
        {"DepthOfFieldDeprecated.shader",
         {"BACKGROUND", "VISUALIZE_FOREGROUND", "VISUALIZE_BACKGROUND", "COC", "FOREGROUND", "FOREGROUND_COC",
          "SMOOTH_DOWNSAMPLE", "COPY_7", "ADD_BOKEH", "COPY_9", "COPY_10", "BOKEH_EXTRACT"}},
        {"DepthOfFieldBlur.shader",
         {"BLUR_BACKGROUND", "BLUR_FOREGROUND", "BLUR_FOREGROUND_FIRST", "DEFOCUS", "BLUR_MEDIUM"}},
        {"DepthOfFieldBokeh.shader", {"SPRITES"}},
        {"ScreenSpaceAmbientObscurance.shader", {"OBSCURANCE", "BLUR", "COMPOSE", "COPY_3", "UPSAMPLE"}},
        {"SunShafts.shader", {"SCREEN", "RADIAL_BLUR", "DEPTH_MASK", "SKYBOX_MASK", "ADD"}},
        {"SimpleClear.shader", {"CLEAR"}},
    };
    for (const Case& c : cases)
    {
        BuiltShaderSource parsed;
        core::string error;
        ASSERT_TRUE(ParseShaderSource(Source(c.file).c_str(), parsed, error, ORRERY_EFFECT_SHADER_SOURCES))
            << error.c_str();
        // The loop below looks at subshader 0 alone, so a second subshader would go unchecked. The
        // assertion also guards the index against an empty list.
        ASSERT_EQ(1u, parsed.form->m_SubShaders.size()) << c.file;
        const auto& passes = parsed.form->m_SubShaders[0].m_Passes;
        // Equal sizes are required before the loop indexes both lists with the same i. This also
        // catches a pass added at the end, which would move no earlier number.
        ASSERT_EQ(c.passes.size(), passes.size()) << c.file;
        // EXPECT lets the loop run on, so one run shows every pass that has moved.
        for (size_t i = 0; i < passes.size(); ++i)
            EXPECT_EQ(std::string(c.passes[i]), passes[i].m_State.m_Name.c_str()) << c.file << " pass " << i;
    }
}
} // namespace effect_shader_tests

// Post-load choices (LOD, render pipeline, render-path slots, shader tags), the
// shader's shadow-caster, tag and dependency lookups, pass value hashes, and
// the shader name map with its legacy names.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tintwork;

namespace post_load_tests
{
// A null lightMode leaves the LightMode line out, which makes an untagged pass, not one with an
// empty tag. This function shares its name with the type Tintwork::Pass, so the tests below write
// the type with its namespace when they declare a pointer.
std::string Pass(const char* lightMode, const char* name = "P")
{
    std::string text = std::string(" Pass\n  Name ") + name + "\n";
    if (lightMode != nullptr)
        text += std::string("  Tag LightMode ") + lightMode + "\n";
    return text + "  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\n";
}

// The tags go between the LOD line and the passes and are inserted as they are, so each tag line
// passed in must bring its own line break. A LOD line is written even for the default of 0.
std::string Sub(const std::string& body, int lod = 0, const char* tags = "")
{
    return "SubShader\n LOD " + std::to_string(lod) + "\n" + tags + body + "EndSubShader\n";
}

// The extra text lands before the sub-shaders, at shader level, which is where the Dependency
// lines belong. The caller owns the returned shader and ends it with DestroySingleObject.
Shader* Load(const char* name, const std::string& subShaders, const char* extra = "")
{
    return shader_test_support::LoadBuiltShader(std::string("Shader \"") + name + "\"\n" + extra + subShaders);
}

TEST(ShaderPostLoad, RenderPathSlotsAndMasks)
{
    // The tables and the device last until the end of the scope, so the shaders are destroyed by
    // hand while both still exist.
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = Load("Test/Paths", Sub(Pass("Vertex")) + Sub(Pass("ForwardBase")) + Sub(Pass(nullptr)));
    IntShader* tree = shader->GetTintworkShader();
    ASSERT_EQ(3u, tree->GetSubShaderCount());
    // The mask has one bit per render-path slot: a Vertex pass gives 1 (slot 0), ForwardBase gives
    // 4 (slot 2), and an untagged pass fits both, 1 + 4 = 5. No sub-shader here has bit 1, so slot
    // 1 finds nothing.
    EXPECT_EQ(1u, tree->GetSubShader(0).GetRenderPathMask());
    EXPECT_TRUE(tree->GetSubShader(0).HasLitPasses());
    EXPECT_EQ(4u, tree->GetSubShader(1).GetRenderPathMask());
    EXPECT_EQ(5u, tree->GetSubShader(2).GetRenderPathMask()) << "only untagged passes";
    EXPECT_FALSE(tree->GetSubShader(2).HasLitPasses());
    EXPECT_EQ(0, tree->GetSubShaderForRenderPath(0));
    EXPECT_EQ(-1, tree->GetSubShaderForRenderPath(2)) << "comes after the one chosen for slot 0";
    EXPECT_EQ(-1, tree->GetSubShaderForRenderPath(1));
    EXPECT_TRUE(tree->HasLitPasses());
    DestroySingleObject(shader);

    // With the order turned round both slots are filled: the forward sub-shader comes first and
    // takes slot 2, and the later Vertex one still gets slot 0. In the shader above, the forward
    // sub-shader followed the one chosen for slot 0 and was passed over.
    Shader* forward = Load("Test/Forward", Sub(Pass("ForwardBase") + Pass("ForwardAdd", "ADD")) + Sub(Pass("Vertex")));
    tree = forward->GetTintworkShader();
    EXPECT_EQ(0, tree->GetSubShaderForRenderPath(2));
    EXPECT_EQ(1, tree->GetSubShaderForRenderPath(0));
    EXPECT_TRUE(tree->GetSubShader(0).HasForwardAdd());
    DestroySingleObject(forward);
}

TEST(ShaderPostLoad, MaximumLODAndRenderPipelineChooseTheActiveSubShader)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    // The first sub-shader whose LOD is not above the maximum and whose pipeline tag does not name
    // another pipeline becomes active. Sub-shaders 0 and 3 share LOD 100, so only the tag tells
    // them apart.
    Shader* shader =
        Load("Test/LOD", Sub(Pass(nullptr), 100, " Tag RenderPipeline Other\n") + Sub(Pass(nullptr), 300) +
                             Sub(Pass(nullptr), 200, " Tag Queue Transparent\n") + Sub(Pass(nullptr), 100));
    IntShader* tree = shader->GetTintworkShader();
    ASSERT_EQ(4u, tree->GetSubShaderCount());
    EXPECT_EQ(1, tree->GetActiveSubShaderIndex()) << "the pipeline tag names another pipeline";
    struct Step
    {
        int lod;
        int active;
        int queue;
    };
    // At 250 the LOD 300 is too high and sub-shader 2 wins. At 150 sub-shader 0 would fit but
    // belongs to another pipeline, so 3 is taken. At 50 nothing fits and the choice falls back to
    // 0 in spite of its tag. -1 means no limit, and 200 shows that an equal LOD still fits.
    const Step steps[] = {{250, 2, 3000}, {150, 3, 2000}, {50, 0, 2000}, {-1, 1, 2000}, {200, 2, 3000}};
    for (const Step& s : steps)
    {
        // Setting the maximum chooses again at once, without a PostLoad call. The queue asked for
        // with -1 follows that choice: 3000 for the Transparent sub-shader 2, otherwise 2000.
        shader->SetMaximumShaderLOD(s.lod);
        EXPECT_EQ(s.lod, shader->GetMaximumShaderLOD());
        EXPECT_EQ(s.active, tree->GetActiveSubShaderIndex()) << s.lod;
        EXPECT_EQ(s.queue, tree->GetRenderQueue(-1)) << s.lod;
    }
    // The global limit counts only while the shader's own is -1, so that is reset first. Writing
    // the global variable does not by itself choose again, hence the explicit PostLoad. The old
    // value is put back because the variable is shared with other tests.
    const int saved = g_GlobalMaximumShaderLOD;
    shader->SetMaximumShaderLOD(-1);
    g_GlobalMaximumShaderLOD = 150;
    tree->PostLoad(shader);
    EXPECT_EQ(3, tree->GetActiveSubShaderIndex()) << "the global maximum for shaders without their own";
    g_GlobalMaximumShaderLOD = saved;
    DestroySingleObject(shader);
}

TEST(ShaderPostLoad, ShaderLevelTags)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    // The tags stand in the sub-shader but are read through the shader. Their values ignore case,
    // and DisableBatching has three states: 0 for off, 1 for true, 2 for LodFading. An unknown
    // value such as Maybe counts as 0, just like a missing tag.
    struct Case
    {
        const char* tags;
        bool ignoreProjector;
        int disableBatching;
    };
    const Case cases[] = {
        {" Tag IgnoreProjector True\n Tag DisableBatching true\n", true, 1},
        {" Tag DisableBatching LodFading\n", false, 2},
        {" Tag DisableBatching Maybe\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        Shader* shader = Load("Test/Tags", Sub(Pass(nullptr), 0, c.tags));
        EXPECT_EQ(c.ignoreProjector, shader->GetTintworkShader()->GetIgnoreProjector()) << c.tags;
        EXPECT_EQ(c.disableBatching, shader->GetTintworkShader()->GetDisableBatching()) << c.tags;
        DestroySingleObject(shader);
    }
}

TEST(ShaderAsset, ShadowCasterTagAndDependencyLookups)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* target = Load("Test/Target", Sub(Pass(nullptr)));
    // The three sub-shaders cover the three outcomes: 0 has no caster and must borrow one, 1 has
    // its own, and 2 has one but forbids shadows by its tag.
    Shader* shader = Load("Test/Shadows",
                          Sub(Pass(nullptr), 0, " Tag RenderType Opaque\n") +
                              Sub(Pass(nullptr) + Pass("ShadowCaster", "CASTER"), 0, " Tag RenderType Cutout\n") +
                              Sub(Pass("ShadowCaster", "OWN"), 0, " Tag ForceNoShadowCasting True\n"),
                          "Dependency \"Base\" \"Test/Target\"\nDependency \"Empty\" \"\"\n");
    ASSERT_EQ(3u, shader->GetTintworkShader()->GetSubShaderCount());
    int index = -1;
    const Tintwork::Pass* wide = shader->GetShadowCasterPass();
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ("CASTER", std::string(wide->GetName().c_str()));
    EXPECT_EQ(wide, shader->GetShadowCasterPassToUse(0, index)) << "borrowed from sub-shader 1";
    EXPECT_EQ(1, index);
    EXPECT_EQ(wide, shader->GetShadowCasterPassToUse(1, index));
    // The tag wins over the pass that sub-shader 2 really has. The null result comes with index 0,
    // which is also a real sub-shader number, so callers must check the pass before they use the
    // index.
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(2, index)) << "casts no shadows";
    EXPECT_EQ(0, index);
    // 7 is past the three sub-shaders, and such an index gives null.
    EXPECT_EQ(nullptr, shader->GetShadowCasterPassToUse(7, index));

    const ShaderTagID renderType = shadertag::GetShaderTagID("RenderType");
    // The search compares tag ids, so "opaque" finds the sub-shader tagged Opaque. A value that no
    // sub-shader carries gives -1.
    EXPECT_EQ(1, shader->GetSubShaderWithTagValue(renderType, shadertag::GetShaderTagID("Cutout")));
    EXPECT_EQ(0, shader->GetSubShaderWithTagValue(renderType, shadertag::GetShaderTagID("opaque")));
    EXPECT_EQ(-1, shader->GetSubShaderWithTagValue(renderType, shadertag::GetShaderTagID("Transparent")));

    EXPECT_EQ(target, shader->GetDependency("Base"));
    // An entry that is listed with an empty shader name gives the same null as one that is not
    // listed, so callers cannot tell the two apart.
    EXPECT_EQ(nullptr, shader->GetDependency("Empty"));
    EXPECT_EQ(nullptr, shader->GetDependency("Unlisted"));
    DestroySingleObject(shader);
    DestroySingleObject(target);
}

TEST(ShaderAsset, PassValuesHashFollowsKeywordsAndProgramValues)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = shader_test_support::LoadBuiltShader("Shader \"Test/Hash\"\nSubShader\n Pass\n  Name P\n"
                                                          "  Variant\n  Variant FOG_LINEAR\n  GLSL\n"
                                                          "uniform vec4 _Color;\nvoid main(){}\n  ENDGLSL\n"
                                                          " EndPass\nEndSubShader\n");
    const Tintwork::Pass* pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    FastPropertyName color;
    color.Init("_Color");
    ShaderPropertySheet sheet;
    sheet.SetVector(color, Vector4f(1, 0, 0, 1));
    ShaderKeywordSet none;
    ShaderKeywordSet fog;
    // FOG_LINEAR is built in at bit 17, so Create returns its index. For a refused keyword it
    // would return -1, which the cast would turn into a huge bit number.
    fog.set(size_t(keywords::Create("FOG_LINEAR")));
    // The same input must give the same hash, while a keyword that selects the other variant must
    // change it.
    const uint32_t base = pass->ComputePassValuesHash(none, sheet, shader);
    EXPECT_EQ(base, pass->ComputePassValuesHash(none, sheet, shader));
    EXPECT_NE(base, pass->ComputePassValuesHash(fog, sheet, shader));
    ShaderPropertySheet unrelated = sheet;
    // The sheet differs from the original but not in anything the programs use, so the hash must
    // stay equal. A hash over the whole sheet would fail here.
    unrelated.SetFloat(FastPropertyName(), 0); // a name no program reads
    EXPECT_EQ(base, pass->ComputePassValuesHash(none, unrelated, shader));
    DestroySingleObject(shader);
}

TEST(ShaderNameMap, LegacyNames)
{
    struct Case
    {
        const char* oldName;
        const char* current;
    };
    // The mapping is a table, not just a prefix: "Lightmapped/Bumped" gains the word Diffuse and
    // "RenderFX/Skybox" moves to another folder. Matching is exact, including case and the leading
    // space of " VertexLit". A name that is already current gives null, so null means "no legacy
    // name" and not "no such shader".
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {"VertexLit", "Legacy Shaders/VertexLit"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"diffuse", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* found = GetNonLegacyShaderName(c.oldName);
        if (c.current == nullptr)
            EXPECT_EQ(nullptr, found) << c.oldName;
        else
            EXPECT_EQ(std::string(c.current), found != nullptr ? found : "") << c.oldName;
    }
}

TEST(ShaderNameMap, FindPrefersVisibleShadersAndLegacyNames)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* a = Load("Legacy Shaders/Diffuse", Sub(Pass(nullptr)));
    Shader* b = Load("Legacy Shaders/Diffuse", Sub(Pass(nullptr)));
    // The map is ordered by instance id: "first" is the one met first.
    Shader* first = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    Shader* second = first == a ? b : a;
    ScriptMapper* mapper = Object::Produce<ScriptMapper>();
    NameToObjectMap& map = mapper->GetShaders();
    // The map is keyed by object, so two shaders may carry the same name. The entries are written
    // directly, and Rebuild must run before FindShader is asked for them.
    map.m_ObjectToName[PPtr<Shader>(first)] = "Legacy Shaders/Diffuse";
    map.m_ObjectToName[PPtr<Shader>(second)] = "Legacy Shaders/Diffuse";
    map.Rebuild();
    EXPECT_EQ(second, mapper->FindShader("Legacy Shaders/Diffuse")) << "the last wins";
    EXPECT_EQ(second, mapper->FindShader("Diffuse")) << "through the legacy name";
    // No Rebuild follows the change of flags, yet the next lookup already answers differently: the
    // flags are read during the search. With the value 1 the second shader wins again, so a single
    // flag does not rule it out.
    second->SetHideFlags(Object::HideFlags(61));
    EXPECT_EQ(first, mapper->FindShader("Diffuse")) << "a fully hidden shader does not replace one found";
    second->SetHideFlags(Object::HideFlags(1));
    EXPECT_EQ(second, mapper->FindShader("Diffuse"));
    EXPECT_EQ(nullptr, mapper->FindShader("Unknown"));

    // Baked: only the shader's own list, which stays unchanged.
    std::vector<PPtr<Shader>> deps = {PPtr<Shader>(first)};
    // The list holds the first shader only, so it is returned although the mapper prefers the
    // second. The legacy name works here too. With a filled list a baked shader does not look
    // further, so "Other" gives null.
    EXPECT_EQ(first, FindTintworkShader("Diffuse", deps, true));
    EXPECT_EQ(nullptr, FindTintworkShader("Other", deps, true));
    EXPECT_EQ(1u, deps.size());
    // Not baked: found by name and remembered once.
    Shader* other = Load("Test/Other", Sub(Pass(nullptr)));
    EXPECT_EQ(other, FindTintworkShader("Test/Other", deps, false));
    EXPECT_EQ(other, FindTintworkShader("Test/Other", deps, false));
    // Two lookups of the same name add one entry: the list grows from 1 to 2, not to 3.
    ASSERT_EQ(2u, deps.size());
    EXPECT_EQ(other->GetInstanceID(), deps[1].GetInstanceID());
    // The mapper goes first, before the shaders its map refers to.
    DestroySingleObject(mapper);
    DestroySingleObject(other);
    DestroySingleObject(second);
    DestroySingleObject(first);
}

// Built records are baked with no dependency list: each name is then looked up by
// name, the second as well as the first, and the list stays empty.
TEST(ShaderNameMap, ABakedShaderWithoutADependencyListFindsEveryNameAndKeepsItEmpty)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* addPass = Load("Test/AddPass", Sub(Pass(nullptr)));
    Shader* baseMap = Load("Legacy Shaders/Diffuse", Sub(Pass(nullptr)));
    // The empty list makes the difference: a baked shader with a filled list gets null for an
    // unlisted name, while here the search goes on by name. Had the first lookup stored its
    // result, the list would be filled and "Diffuse" would be refused.
    std::vector<PPtr<Shader>> deps;
    EXPECT_EQ(addPass, FindTintworkShader("Test/AddPass", deps, true));
    EXPECT_EQ(baseMap, FindTintworkShader("Diffuse", deps, true));
    EXPECT_EQ(addPass, FindTintworkShader("Test/AddPass", deps, true));
    EXPECT_TRUE(deps.empty());
    DestroySingleObject(baseMap);
    DestroySingleObject(addPass);
}
} // namespace post_load_tests

namespace post_load_tests
{
TEST(ShaderPostLoad, PassOptionsComeFromTheirTags)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    struct Case
    {
        const char* lightMode;
        const char* tags;
        uint8_t options;
        bool onlyDirectional;
    };
    // Before "::" the compiler looks for types and namespaces only, so Pass here is the Tintwork
    // type and not the text helper. PASSFLAGS and REQUIREOPTIONS both end up in the same option
    // bits, and an unknown value such as Directional sets none. The ForwardAdd case has the option
    // on its pass, but the sub-shader query looks for it on ForwardBase and answers false.
    const Case cases[] = {
        {"ForwardBase", "  Tag PASSFLAGS OnlyDirectional\n", Pass::kPassOptionOnlyDirectional, true},
        {"ForwardBase", "  Tag PassFlags onlydirectional\n", Pass::kPassOptionOnlyDirectional, true},
        {"ForwardAdd", "  Tag PASSFLAGS OnlyDirectional\n", Pass::kPassOptionOnlyDirectional, false},
        {"ForwardBase", "  Tag PASSFLAGS Directional\n", 0, false},
        {"ForwardBase", "  Tag REQUIREOPTIONS SoftVegetation\n", Pass::kPassOptionSoftVegetation, false},
        {"ForwardBase", "", 0, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // The pass text is put together by hand because the helper has no place for further tags.
        // The running number gives each case a shader name of its own, Test/Options0 to
        // Test/Options5.
        const std::string pass = std::string(" Pass\n  Tag LightMode ") + c.lightMode + "\n" + c.tags +
                                 "  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\n";
        Shader* shader = Load(("Test/Options" + std::to_string(n++)).c_str(), Sub(pass));
        const SubShader& sub = shader->GetTintworkShader()->GetSubShader(0);
        EXPECT_EQ(c.options, sub.GetPass(0)->GetOptions()) << c.lightMode << " " << c.tags;
        EXPECT_EQ(c.onlyDirectional, sub.ForwardBaseOnlyDirectional()) << c.lightMode << " " << c.tags;
        DestroySingleObject(shader);
    }
}
} // namespace post_load_tests

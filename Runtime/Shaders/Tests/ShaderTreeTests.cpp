// The runtime shader: building from built sources, queues, fallbacks and
// use-passes, pass application with material values and keywords, and the
// switch to the error shader.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Runs whole shaders from source text to drawing: LoadSource builds and loads the text, and the
// tests look at the resulting tree, its passes and the programs that ApplyPass reports. Each
// ShaderTree test first resets the name tables and then installs a fake device, and destroys its
// shaders while both are still in scope. The failure tests share g_TestErrorShader, which a lookup
// callback hands to Shader. They destroy it after the shaders that borrow its tree and then remove
// the callback.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

using namespace Tintwork;

namespace
{
Shader* LoadSource(const std::string& text)
{
    return shader_test_support::LoadBuiltShader(text, ORRERY_BUILTIN_SHADER_SOURCES);
}

// Reads in binary mode, so line ends stay as stored. A file that cannot be opened yields an empty
// text, which then goes on to the builder.
std::string Source(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One sub-shader with one pass named P, so a use-pass reaches it as the shader name followed by
// /P. The extra text lands between the name line and the sub-shader and must bring its own line
// end. Passing FAIL as code makes the fake device report the program as unsupported.
std::string MinimalShader(const char* name, const char* extra, const char* code = "void main(){}")
{
    return std::string("Shader \"") + name + "\"\n" + extra + "SubShader\n Pass\n  Name P\n  GLSL\n" + code +
           "\n  ENDGLSL\n EndPass\nEndSubShader\n";
}

TEST(RenderQueue, NamesAndOffsets)
{
    // Names ignore case, a space may precede the sign, and the offset is added to the base of the
    // name: Transparent-10 is 3000 - 10 = 2990. An unknown name, an empty text or an offset that
    // is not a number is refused.
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"Geometry", true, 2000},  {"geometry+1", true, 2001}, {"Transparent-10", true, 2990},
                 {"AlphaTest", true, 2450}, {"Overlay", true, 4000},    {"Background +5", true, 1005},
                 {"Geometry+x", false, 0},  {"Sky", false, 0},          {"", false, 0}};
    for (const Case& c : cases)
    {
        // No case expects -7, so finding it after a refused text shows that the output was left
        // untouched.
        int value = -7;
        EXPECT_EQ(c.ok, ParseQueueAndOffset(c.text, value)) << c.text;
        EXPECT_EQ(c.ok ? c.value : -7, value) << c.text;
    }
}

TEST(ShaderTree, BuiltSourceLoadsAndAPassAppliesWithMaterialValuesAndKeywords)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = LoadSource(Source("Unlit-Color.shader"));
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(nullptr, shader->GetParsedForm()); // released once built
    IntShader* tree = shader->GetTintworkShader();
    ASSERT_EQ(1u, tree->GetSubShaderCount());
    EXPECT_EQ(2000, tree->GetRenderQueue(0));
    EXPECT_EQ(shader, FindShaderByName("Orrery/Unlit Color"));
    Pass* pass = tree->GetActiveSubShader().GetPass(0);

    ShaderPropertySheet material;
    FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(0, 1, 0, 1));
    ShaderPassContext context;
    SubPrograms used;
    pass->ApplyPass(0, &material, context, shader, &used);
    ASSERT_NE(nullptr, used.programs[1]);
    EXPECT_EQ(ShaderKeywordSet(), used.programs[1]->m_Keywords);
    EXPECT_NE(nullptr, used.programs[1]->GetGpuProgram());

    // The chosen variant must now carry exactly this keyword, so falling back to the plain one
    // would fail the test.
    context.keywords.set(size_t(keywords::Create("FOG_LINEAR")));
    pass->ApplyPass(0, &material, context, shader, &used);
    EXPECT_EQ(context.keywords, used.programs[1]->m_Keywords);
    // Both applies count, although pass and material stayed the same.
    EXPECT_EQ(2u, device.GetFrameStats().GetDraw().setPassCalls);
    DestroySingleObject(shader);
}

TEST(ShaderTree, FallbackCopiesAndUsePasses)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    LogCapture log;
    // Loaded first, because the shaders below look it up by name while they are being built.
    Shader* base = LoadSource(MinimalShader("Test/Base", ""));
    Shader* withFallback = LoadSource(MinimalShader("Test/Derived", "Fallback \"Test/Base\"\n"));
    EXPECT_EQ(2u, withFallback->GetTintworkShader()->GetSubShaderCount());
    // The copy shares the fallback's pass.
    EXPECT_EQ(base->GetTintworkShader()->GetSubShader(0).GetPass(0),
              withFallback->GetTintworkShader()->GetSubShader(1).GetPass(0));

    // A fallback to the shader itself adds nothing, so the count stays 1 instead of growing by a
    // copy of its own sub-shader.
    Shader* self = LoadSource(MinimalShader("Test/Self", "Fallback \"Test/Self\"\n"));
    EXPECT_EQ(1u, self->GetTintworkShader()->GetSubShaderCount());
    Shader* missing = LoadSource(MinimalShader("Test/Missing", "Fallback \"Test/Nowhere\"\n"));
    EXPECT_EQ(1u, missing->GetTintworkShader()->GetSubShaderCount());
    EXPECT_EQ(1u, log.CountContaining("Shader 'Test/Missing': fallback shader 'Test/Nowhere' not found"));

    // Only the first of the four sub-shaders survives. Test/Base has no pass Q, NoSlash has no
    // separator, and the last one names an unknown shader beside a valid pass. One unresolved
    // use-pass thus drops the whole sub-shader.
    const std::string uses = "Shader \"Test/Uses\"\nSubShader\n UsePass \"Test/Base/P\"\nEndSubShader\n"
                             "SubShader\n UsePass \"Test/Base/Q\"\nEndSubShader\n"
                             "SubShader\n UsePass \"NoSlash\"\nEndSubShader\n"
                             "SubShader\n UsePass \"Test/Base/P\"\n UsePass \"Test/Other/P\"\nEndSubShader\n";
    Shader* user = LoadSource(uses);
    ASSERT_EQ(1u, user->GetTintworkShader()->GetSubShaderCount());
    EXPECT_EQ(base->GetTintworkShader()->GetSubShader(0).GetPass(0),
              user->GetTintworkShader()->GetSubShader(0).GetPass(0));
    // The shaders that share passes with base are destroyed before base itself.
    for (Shader* s : {user, missing, self, withFallback, base})
        DestroySingleObject(s);
}

// A shader whose dependency names itself is found while it is being built,
// instead of being built again without end.
TEST(ShaderTree, ADependencyNamingTheShaderBeingBuiltFindsIt)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    LogCapture log;
    Shader* self = LoadSource(MinimalShader("Test/SelfDependency", "Dependency \"Me\" \"Test/SelfDependency\"\n"));
    ASSERT_NE(nullptr, self);
    ASSERT_NE(nullptr, self->GetTintworkShader());
    // Unlike a fallback, a dependency contributes no sub-shaders.
    EXPECT_EQ(1u, self->GetTintworkShader()->GetSubShaderCount());
    EXPECT_EQ(0u, log.CountContaining("not found"));
    DestroySingleObject(self);
}

// At namespace scope because the lookup lambda captures nothing. It is valid from
// UseTheErrorShaderAsDefault until the test destroys the shader.
Shader* g_TestErrorShader = nullptr;

// Loads the built-in error shader and makes it what every failed shader draws with.
void UseTheErrorShaderAsDefault()
{
    // Loaded before the lookup is installed, so the callback has a shader to return from its first
    // call on. It ignores the requested name.
    g_TestErrorShader = LoadSource(Source("Internal-ErrorShader.shader"));
    Shader::SetBuiltinShaderLookup([](const char*) { return g_TestErrorShader; });
}

TEST(ShaderTree, AShaderWhoseProgramsFailDrawsWithTheErrorShader)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    LogCapture log;
    UseTheErrorShaderAsDefault();
    ASSERT_EQ(g_TestErrorShader, Shader::GetDefault());
    EXPECT_FALSE(g_TestErrorShader->IsSupported()); // it is the shared form itself

    Shader* broken = LoadSource(MinimalShader("Test/Broken", "", "FAIL"));
    EXPECT_FALSE(broken->IsSupported());
    // The same pointer, not a copy: a failed shader borrows the tree of the error shader. This
    // decides who may free it at the end of the test.
    EXPECT_EQ(g_TestErrorShader->GetTintworkShader(), broken->GetTintworkShader());
    EXPECT_EQ(1u, log.CountContaining("Shader is not supported on this GPU"));
    EXPECT_EQ(1u, log.CountContaining("Unsupported: 'Test/Broken' - Setting to default shader."));

    // A variant failing when drawn falls back to the next best variant; the shader keeps running.
    const std::string retry = "Shader \"Test/Retry\"\nSubShader\n Pass\n  Variant\n  Variant LATE_FAIL\n"
                              "  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n";
    // The body holds no FAIL. The fake device finds that text in the name LATE_FAIL, which only
    // the keyword variant brings along, so the plain variant still works.
    Shader* retried = LoadSource(retry);
    ShaderPassContext lateContext;
    lateContext.keywords.set(size_t(keywords::Create("LATE_FAIL")));
    SubPrograms chosen;
    retried->GetTintworkShader()->GetActiveSubShader().GetPass(0)->ApplyPass(0, nullptr, lateContext, retried, &chosen);
    ASSERT_NE(nullptr, chosen.programs[1]);
    EXPECT_EQ(ShaderKeywordSet(), chosen.programs[1]->m_Keywords);
    // The plain variant could draw, so the shader was not queued and this call leaves it alone.
    Shader::HandleShadersWithErrors();
    EXPECT_TRUE(retried->IsSupported());
    DestroySingleObject(retried);

    // Every variant fails (the plain one already at load, where it is dropped; the
    // other when drawn): the error programs draw, and at the end of the frame the
    // shader is swapped to the error shader.
    const std::string twoVariants = "Shader \"Test/Late\"\nSubShader\n Pass\n  Variant\n  Variant LATE_FAIL\n"
                                    "  GLSL\n#ifdef LATE_FAIL\nFAIL\n#endif\n  ENDGLSL\n EndPass\nEndSubShader\n";
    // Here the body itself contains FAIL. The fake device searches the text and does not evaluate
    // the #ifdef, so the plain variant fails too. The shader still counts as supported after
    // loading, since the other variant has not been tried yet.
    Shader* late = LoadSource(twoVariants);
    ASSERT_TRUE(late->IsSupported());
    ShaderPassContext context;
    context.keywords.set(size_t(keywords::Create("LATE_FAIL")));
    SubPrograms used;
    late->GetTintworkShader()->GetActiveSubShader().GetPass(0)->ApplyPass(0, nullptr, context, late, &used);
    Pass* errorPass = g_TestErrorShader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    // The pass still belongs to the failed shader, but the program reported is the one of the
    // error shader's own pass.
    EXPECT_EQ(errorPass->GetState().GetProgram(1)->GetSubProgram(0), used.programs[1]);
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(late->IsSupported());

    // Destroying the shaders that borrowed the shared form leaves it alone; the error shader frees it.
    DestroySingleObject(broken);
    DestroySingleObject(late);
    EXPECT_NE(nullptr, g_TestErrorShader->GetTintworkShader());
    DestroySingleObject(g_TestErrorShader);
    Shader::SetBuiltinShaderLookup(nullptr);
    // The error state belonged to a pass of the destroyed shader, so the global pointer must have
    // been cleared with it.
    EXPECT_EQ(nullptr, GetErrorShaderState());
}

// Draws on other threads queue failed shaders; the frame's handler must see
// each one in the frame after it was queued, also after frames with nothing queued.
TEST(ShaderTree, AShaderQueuedFromAnotherThreadIsHandledInTheNextFrame)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    LogCapture log;
    UseTheErrorShaderAsDefault();
    ASSERT_EQ(g_TestErrorShader, Shader::GetDefault());

    Shader* first = LoadSource(MinimalShader("Test/FirstQueued", ""));
    Shader* second = LoadSource(MinimalShader("Test/SecondQueued", ""));
    ASSERT_TRUE(first->IsSupported());
    ASSERT_TRUE(second->IsSupported());

    Shader::HandleShadersWithErrors(); // a frame with nothing queued
    EXPECT_TRUE(first->IsSupported());
    // The thread is joined at once, so the mark is complete before the handler runs. The test is
    // about a later frame seeing the mark, not about both happening together.
    std::thread([first] { Shader::MarkShaderHasErrors(first); }).join();
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(first->IsSupported());
    // Only the queued shader is swapped; the other one keeps its own tree.
    EXPECT_TRUE(second->IsSupported());

    Shader::HandleShadersWithErrors(); // nothing queued again
    EXPECT_TRUE(second->IsSupported());
    // Repeats the round after one handled shader and one idle frame, so a handler that works only
    // once or stops looking after an empty frame fails here.
    std::thread([second] { Shader::MarkShaderHasErrors(second); }).join();
    Shader::HandleShadersWithErrors();
    EXPECT_FALSE(second->IsSupported());

    // The error shader goes last, because by now the other two draw with its tree.
    for (Shader* s : {first, second, g_TestErrorShader})
        DestroySingleObject(s);
    Shader::SetBuiltinShaderLookup(nullptr);
}
} // namespace

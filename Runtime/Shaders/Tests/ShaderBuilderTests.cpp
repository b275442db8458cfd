// The shader builder: sources in the repository build into records the engine
// reads back with every program of the running platform; bad sources are refused.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Asset/GpuProgramBlob.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// Turns shader source text into stored records and follows them back to the programs the engine
// would load. Good sources pass through LoadBuilt, which builds a record and reads it into a
// Shader; the tests then go from a pass to its sub-programs and use each blob index to fetch and
// decode the program. Bad sources go straight to BuildShaderRecord, where the message matters.
// Tests start from fresh tables because names and keywords are registered in shared state, and
// they destroy the shaders they load.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

using namespace Tintwork;

namespace
{
// Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string, which
// then shows up as a build failure in LoadBuilt.
std::string ReadSource(const char* name)
{
    std::ifstream file(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The caller owns the result and must pass it to DestroySingleObject. A failed build is recorded
// with EXPECT because the fatal ASSERT forms cannot be used in a function that returns a value, so
// the read below still runs.
Shader* LoadBuilt(const std::string& text)
{
    std::vector<uint8_t> record;
    core::string error;
    EXPECT_TRUE(BuildShaderRecord(text.c_str(), record, error, ORRERY_BUILTIN_SHADER_SOURCES)) << error.c_str();
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    return shader;
}

TEST(ShaderBuilder, BuiltinSourcesBuildAndReadBack)
{
    shader_test_support::FreshTables tables;
    struct Case
    {
        const char* file;
        const char* name;
        size_t passes;
        // Variants are counted per pass, in stage 1. Unlit-Color has two, the second being the one
        // for FOG_LINEAR.
        size_t variants;
    } cases[] = {{"Internal-ErrorShader.shader", "Hidden/InternalErrorShader", 1, 1},
                 {"Internal-Clear.shader", "Hidden/InternalClear", 8, 1},
                 {"Internal-Colored.shader", "Hidden/Internal-Colored", 1, 1},
                 {"Internal-StencilWrite.shader", "Hidden/Internal-StencilWrite", 1, 1},
                 {"Unlit-Color.shader", "Orrery/Unlit Color", 1, 2},
                 {"Unlit-Texture.shader", "Orrery/Unlit Texture", 1, 1}};
    for (const Case& c : cases)
    {
        Shader* shader = LoadBuilt(ReadSource(c.file));
        const SerializedShader& form = *shader->GetParsedForm();
        // The name is checked on the object and in the form, since reading has to carry it from
        // one to the other.
        EXPECT_STREQ(c.name, shader->GetName());
        EXPECT_EQ(c.name, std::string(form.m_Name.c_str()));
        ASSERT_EQ(1u, form.m_SubShaders.size()) << c.file;
        ASSERT_EQ(c.passes, form.m_SubShaders[0].m_Passes.size()) << c.file;
        for (const SerializedPass& pass : form.m_SubShaders[0].m_Passes)
        {
            ASSERT_EQ(c.variants, pass.m_Programs[1].m_SubPrograms.size()) << c.file;
            for (const SerializedSubProgram& sp : pass.m_Programs[1].m_SubPrograms)
            {
                const uint8_t* data = nullptr;
                uint32_t size = 0;
                // The blob index is the link between the form and the program block; data points
                // into the shader and is valid until it is destroyed.
                ASSERT_TRUE(shader->GetBlobData(sp.m_BlobIndex, data, size)) << c.file;
                std::unique_ptr<SerializedSubProgram> loaded(LoadGpuProgramFromData(data, data + size));
                ASSERT_NE(nullptr, loaded) << c.file;
                EXPECT_EQ(kShaderGpuProgramGLES3, loaded->m_GpuProgramType);
                // Keywords are stored twice, in the form and in the program blob. Selection and
                // loading would disagree about a variant if the two differed.
                EXPECT_EQ(sp.m_KeywordSet, loaded->m_KeywordSet);
                const std::string code(loaded->m_Code.begin(), loaded->m_Code.end());
                // Position 0 and not merely present: GLSL ES needs the version directive ahead of
                // everything but comments and blank space.
                EXPECT_EQ(0u, code.find("#version 300 es\n")) << c.file;
                EXPECT_NE(std::string::npos, code.find("#ifdef FRAGMENT")) << c.file;
            }
        }
        DestroySingleObject(shader);
    }
}

TEST(ShaderBuilder, StateKeywordsAndPropertyReferences)
{
    shader_test_support::FreshTables tables;
    Shader* clear = LoadBuilt(ReadSource("Internal-Clear.shader"));
    // A reference into the shader's form, so it must not outlive the DestroySingleObject call
    // below.
    const SerializedPass& depthStencil = clear->GetParsedForm()->m_SubShaders[0].m_Passes[6];
    EXPECT_EQ("DEPTHSTENCIL", std::string(depthStencil.m_State.m_Name.c_str()));
    EXPECT_EQ(0.0f, depthStencil.m_State.rtBlend[0].colMask.val);
    EXPECT_EQ(8.0f, depthStencil.m_State.zTest.val);
    // The stencil reference is given by a property, so the state holds that property's name and
    // not just a constant.
    EXPECT_STREQ("_Stencil", depthStencil.m_State.stencilRef.name.GetName());
    EXPECT_EQ(2.0f, depthStencil.m_State.stencilOp.pass.val);
    EXPECT_EQ(1u, clear->GetParsedForm()->m_PropInfo.m_Props.size());
    DestroySingleObject(clear);

    Shader* unlit = LoadBuilt(ReadSource("Unlit-Color.shader"));
    const SerializedPass& pass = unlit->GetParsedForm()->m_SubShaders[0].m_Passes[0];
    // Variant 1 is the fog variant; the next check confirms it before its blob is examined.
    const SerializedSubProgram& fog = pass.m_Programs[1].m_SubPrograms[1];
    EXPECT_TRUE(fog.m_KeywordSet.test(size_t(keywords::Create("FOG_LINEAR"))));
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(unlit->GetBlobData(fog.m_BlobIndex, data, size));
    // The string spans the whole blob and needs the explicit size, because the binary header
    // contains zero bytes. The blob also stores the keyword's name, so the search is for the full
    // define line.
    const std::string code(reinterpret_cast<const char*>(data), size);
    EXPECT_NE(std::string::npos, code.find("#define FOG_LINEAR 1\n"));
    DestroySingleObject(unlit);
}

TEST(ShaderBuilder, MalformedSourcesAreRefusedWithTheLine)
{
    shader_test_support::FreshTables tables;
    struct Case
    {
        const char* text;
        // Part of the expected message, looked up as a substring, so wording around it may change
        // without breaking the case.
        const char* message;
    } cases[] = {
        {"SubShader\nEndSubShader\n", "names no shader"},
        {"Shader \"A\"\nWobble\n", "line 2: unknown statement 'Wobble'"},
        {"Shader \"A\"\nSubShader\n Pass\n  Cull Sideways\n", "line 4: unknown value 'Sideways' for Cull"},
        {"Shader \"A\"\nSubShader\n Pass\n  GLSL\n  x\n", "GLSL without ENDGLSL"},
        {"Shader \"A\"\nSubShader\n Pass\n EndPass\nEndSubShader\n", "pass without GLSL"},
        {"Shader \"A\"\nSubShader\n Pass\n  GLSLFile ../secret\n", "GLSLFile takes a file name beside the source"},
        {"Shader \"A\"\nProperty _C Colour \"c\" 1 1 1 1\n", "unknown property kind 'Colour'"},
        {"Shader \"A\"\nProperty _C Color \"c\" 1 1\n", "needs its default value"},
        {"Shader \"A\"\nSubShader\n", "SubShader without EndSubShader"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> record;
        core::string error;
        EXPECT_FALSE(BuildShaderRecord(c.text, record, error, ORRERY_BUILTIN_SHADER_SOURCES)) << c.text;
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find(c.message)) << error.c_str();
    }
}
} // namespace

namespace
{
// Looks sources up by resource name. An unknown name or one that leads out of the source folder
// must return false and leave the record empty, so a caller can go by either.
TEST(ShaderBuilder, BuiltinResourceNamesFindTheirSources)
{
    shader_test_support::FreshTables tables;
    struct Case
    {
        const char* name;
        bool built;
    } cases[] = {{"Internal-ErrorShader.shader", true}, {"Internal-Clear.shader", true},
                 {"Internal-Colored.shader", true},     {"No-Such-Shader.shader", false},
                 {"../ShaderBuilder.cpp", false},       {"", false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> record;
        EXPECT_EQ(c.built, BuildBuiltinShaderRecord(c.name, record)) << c.name;
        EXPECT_EQ(c.built, !record.empty()) << c.name;
    }
}
} // namespace

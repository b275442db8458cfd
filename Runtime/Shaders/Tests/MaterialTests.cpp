// Materials: the saved record (name order, first of equal names), merging with
// the shader's defaults, keywords, queue and tags, and setting a pass.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tintwork;

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

Shader* LoadShader(const char* text)
{
    return shader_test_support::LoadBuiltShader(text);
}

const char kTinted[] = "Shader \"Test/Tinted\"\nProperty _Color Color \"c\" 1 1 1 1\nProperty _Gloss Float \"g\" 0.5\n"
                       "Property _Cull Float \"cull\" 2\nSubShader\n Tag Queue Transparent+1\n Tag RenderType Opaque\n"
                       " Pass\n  Cull [_Cull]\n  Variant\n  Variant FOG_LINEAR\n  GLSL\nvoid main(){}\n  ENDGLSL\n"
                       " EndPass\nEndSubShader\n";

TEST(MaterialRecord, SavedMapsAreWrittenInNameOrderAndTheFirstOfEqualNamesWins)
{
    shader_test_support::FreshTables tables;
    Material* material = Object::Produce<Material>();
    // Ids in the opposite order to the texts.
    const FastPropertyName zed = Name("_Zed"), alpha = Name("_Alpha");
    ASSERT_LT(zed.index, alpha.index);
    material->m_SavedProperties.m_Floats[zed] = 1;
    material->m_SavedProperties.m_Floats[alpha] = 2;
    material->SetOverrideTag(shadertag::GetShaderTagID("RenderType"), shadertag::GetShaderTagID("Opaque"));
    material->SetShaderPassEnabled(shadertag::GetShaderTagID("ShadowCaster"), false);
    material->EnableKeyword("FOG_LINEAR");
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*material);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_LT(text.find("_Alpha"), text.find("_Zed"));

    Material* copy = Object::Produce<Material>();
    transfer_test_support::ReadObject(*copy, bytes);
    copy->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    EXPECT_EQ(2.0f, copy->m_SavedProperties.m_Floats.at(alpha));
    EXPECT_EQ(1.0f, copy->m_SavedProperties.m_Floats.at(zed));
    EXPECT_EQ(shadertag::GetShaderTagID("Opaque"), copy->GetTag(shadertag::GetShaderTagID("RENDERTYPE"), false));
    EXPECT_FALSE(copy->GetShaderPassEnabled(shadertag::GetShaderTagID("SHADOWCASTER")));
    EXPECT_TRUE(copy->GetKeywords().test(size_t(keywords::Create("FOG_LINEAR"))));
    EXPECT_EQ(bytes, transfer_test_support::WriteObject(*copy));

    // A hand-made map with one name twice: the first value is kept.
    std::vector<uint8_t> twice = transfer_test_support::WriteWith(kNoTransferInstructionFlags,
                                                                  [](StreamedBinaryWrite& w)
                                                                  {
                                                                      int32_t empty = 0, two = 2;
                                                                      w.Transfer(empty, "m_TexEnvs");
                                                                      w.Transfer(empty, "m_Floats");
                                                                      w.Transfer(two, "m_Colors");
                                                                      for (float r : {0.25f, 0.75f})
                                                                      {
                                                                          core::string name("_Tint");
                                                                          ColorRGBAf c(r, 0, 0, 1);
                                                                          w.Transfer(name, "first");
                                                                          w.Transfer(c, "second");
                                                                      }
                                                                  });
    OrreryPropertySheet saved;
    transfer_test_support::ReadValue(twice, saved);
    EXPECT_EQ(0.25f, saved.m_Colors.at(Name("_Tint")).r);
    DestroySingleObject(material);
    DestroySingleObject(copy);
}

TEST(Material, PropertiesMergeTheShadersDefaultsAndSavedValues)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = LoadShader(kTinted);
    Material* material = Object::Produce<Material>();
    material->SetShader(shader);
    material->m_SavedProperties.m_Floats[Name("_Unknown")] = 9; // kept, not applied
    material->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Gloss")));
    EXPECT_EQ(0.0f, material->GetColor(Name("_Color")).r);
    EXPECT_EQ(1.0f, material->GetColor(Name("_Color")).g);
    EXPECT_FALSE(material->HasProperty(Name("_Unknown")));
    EXPECT_EQ(9.0f, material->m_SavedProperties.m_Floats.at(Name("_Unknown")));
    // The shader's properties joined the saved ones.
    EXPECT_EQ(1u, material->m_SavedProperties.m_Floats.count(Name("_Gloss")));

    EXPECT_EQ(3001, material->GetRenderQueue());
    material->SetCustomRenderQueue(2500);
    EXPECT_EQ(2500, material->GetRenderQueue());
    EXPECT_EQ(shadertag::GetShaderTagID("Opaque"), material->GetTag(shadertag::kRenderType, true));
    DestroySingleObject(material);
    DestroySingleObject(shader);
}

TEST(Material, SetPassJoinsKeywordsAndKeysStatesByStateProperties)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = LoadShader(kTinted);
    Material* material = Object::Produce<Material>();
    material->SetShader(shader);
    material->SetFloat(Name("_Cull"), 1); // front
    ShaderPassContext context;
    EXPECT_NE(0xFFFFFFFFu, material->SetPassFast(0, context));
    Pass* pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    ASSERT_EQ(2u, pass->GetState().GetDeviceStates().size()); // key 0 and the material's key
    EXPECT_EQ(kCullFront, pass->GetState().GetDeviceStates()[1].raster->sourceState.cullMode);
    EXPECT_EQ(0xFFFFFFFFu, material->SetPassFast(3, context)); // no such pass

    material->EnableKeyword("FOG_LINEAR");
    SubPrograms used;
    ShaderPassContext joined = context;
    joined.keywords |= material->GetKeywords();
    pass->ApplyPass(0, &material->GetProperties(), joined, shader, &used);
    EXPECT_EQ(material->GetKeywords(), used.programs[1]->m_Keywords);
    DestroySingleObject(material);
    DestroySingleObject(shader);
}

TEST(Material, AMissingShaderUsesTheErrorShaderOrNothing)
{
    shader_test_support::FreshTables tables;
    LogCapture log;
    Material* material = Object::Produce<Material>();
    EXPECT_EQ(nullptr, material->GetShader()); // no error shader in this environment
    EXPECT_LE(1u, log.CountContaining("Internal-ErrorShader.shader could not be loaded"));
    EXPECT_EQ(2000, material->GetRenderQueue());
    EXPECT_EQ(0.0f, material->GetFloat(Name("_Anything")));
    ShaderPassContext context;
    EXPECT_EQ(0xFFFFFFFFu, material->SetPassFast(0, context));
    DestroySingleObject(material);
}
} // namespace

// Materials made from code: creation from a shader or another material, copying
// settings and properties, per-owner instances, the CRC, textures set and read
// back, and the default materials.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tintwork;

namespace material_creation_tests
{
// Builds materials from small shader sources on a fake OpenGL ES device and checks what creation,
// copying, instancing, reset and the default-material getters leave behind. Values are read from
// two places, the runtime sheet behind GetProperties and the saved values in m_SavedProperties,
// because some calls change only one of them. Objects pass through Keep, and TearDown destroys
// them. The tests of the class-wide materials call CleanupClass and InitializeClass at both ends,
// since that state outlives a single test.
const auto Name = shader_test_support::PropertyName;

// Declares a colour, a float and a texture, one for each map of saved values that the tests look
// into. The _Gloss default of 0.5 is the number later checks compare with.
const char kTextured[] =
    "Shader \"Test/Textured\"\nProperty _Color Color \"c\" 1 1 1 1\nProperty _Gloss Float \"g\" 0.5\n"
    "Property _MainTex Texture \"t\" white 2D\nSubShader\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\n"
    "EndSubShader\n";

class MaterialCreation : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Reverse order, because a test usually adds a shader or texture before the materials that
        // use it, and the users should go first.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    // Returns its argument, so an object can be made and registered in one expression. Pass each
    // object only once: a second entry would make TearDown destroy it twice.
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    Shader* LoadTextured() { return Keep(shader_test_support::LoadBuiltShader(kTextured)); }
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = Keep(Object::Produce<Texture2D>());
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatARGB32, 1));
        return texture;
    }
    static Vector4f RuntimeVector(Material& material, const char* name)
    {
        const ShaderPropertySheet& sheet = material.GetProperties();
        const int index = sheet.FindVectorPropertyIndex(Name(name));
        EXPECT_GE(index, 0) << name;
        // A missing property has already failed the expectation above. The null pointer and the
        // zero vector only keep the helper from reading four floats at an invalid index.
        const float* v = index >= 0 ? sheet.GetValuePtr(index) : nullptr;
        return v != nullptr ? Vector4f(v[0], v[1], v[2], v[3]) : Vector4f(0, 0, 0, 0);
    }
    // The default TextureID stands both for a name the sheet does not have and for a slot without
    // a texture, so a test expecting it cannot tell the two apart.
    static TextureID BoundTexture(Material& material, const char* name)
    {
        const ShaderPropertySheet& sheet = material.GetProperties();
        const int offset = sheet.FindTextureOffset(Name(name));
        return offset >= 0 ? sheet.GetTexEnv(offset).m_TextureID : TextureID();
    }

    // The tables are constructed before the device and destroyed after it, and both are still
    // alive while TearDown destroys the objects.
    shader_test_support::FreshTables m_Tables;
    shader_test_support::FakeGLESDevice m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(MaterialCreation, FromAShaderIsNamedAfterItAndBuilt)
{
    Shader* shader = LoadTextured();
    Material* material = Keep(Material::CreateMaterial(shader, Object::kHideAndDontSave));
    EXPECT_STREQ("Test/Textured", material->GetName());
    EXPECT_EQ(Object::kHideAndDontSave, material->GetHideFlags());
    EXPECT_EQ(shader, material->GetShader());
    EXPECT_TRUE(material->CanAcquireSharedMaterialDataFromJob()) << "built at creation";
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Gloss")));
    // The saved side has a slot for the declared texture from the start, although none was set.
    // SetTexture needs that slot for a texture to be readable later.
    EXPECT_EQ(1u, material->m_SavedProperties.m_TexEnvs.count(Name("_MainTex")));
}

TEST_F(MaterialCreation, FromAMaterialTakesItsShaderValuesAndSettings)
{
    Shader* shader = LoadTextured();
    Material* source = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    source->SetName("Rock");
    source->SetFloat(Name("_Gloss"), 0.25f);
    // Written straight into the saved map to show that a copy takes all saved values over, not
    // just those the shader declares.
    source->m_SavedProperties.m_Floats[Name("_Extra")] = 3.0f; // not declared by the shader
    source->EnableKeyword("FOG_LINEAR");
    source->SetCustomRenderQueue(2600);
    // Tag texts ignore case, so "RenderType" here is the tag read back below as kRenderType, and
    // "ShadowCaster" is the same pass tag as "SHADOWCASTER".
    source->SetOverrideTag(shadertag::GetShaderTagID("RenderType"), shadertag::GetShaderTagID("Cutout"));
    source->SetShaderPassEnabled(shadertag::GetShaderTagID("ShadowCaster"), false);
    source->m_LightmapFlags = 2;
    source->m_DoubleSidedGI = true;

    Material* copy = Keep(Material::CreateMaterial(*source, Object::kHideFlagsNone));
    EXPECT_STREQ("Rock", copy->GetName());
    EXPECT_EQ(shader, copy->GetShader());
    EXPECT_EQ(0.25f, copy->GetFloat(Name("_Gloss")));
    EXPECT_EQ(3.0f, copy->m_SavedProperties.m_Floats.at(Name("_Extra")));
    EXPECT_TRUE(copy->IsKeywordEnabled("FOG_LINEAR"));
    EXPECT_EQ("FOG_LINEAR", std::string(copy->GetKeywordText().c_str()));
    EXPECT_EQ(2600, copy->GetRenderQueue());
    EXPECT_EQ(shadertag::GetShaderTagID("Cutout"), copy->GetTag(shadertag::kRenderType, false));
    EXPECT_FALSE(copy->GetShaderPassEnabled(shadertag::GetShaderTagID("SHADOWCASTER")));
    EXPECT_EQ(2u, copy->m_LightmapFlags);
    EXPECT_TRUE(copy->m_DoubleSidedGI);
    // Later changes to either stay apart.
    copy->SetFloat(Name("_Gloss"), 0.75f);
    EXPECT_EQ(0.25f, source->GetFloat(Name("_Gloss")));
}

TEST_F(MaterialCreation, CopyingPropertiesKeepsTheShaderAndMarksTheHashesStale)
{
    Shader* shader = LoadTextured();
    Shader* other = Keep(shader_test_support::LoadBuiltShader(
        "Shader \"Test/Other\"\nProperty _Gloss Float \"g\" 0.1\nSubShader\n Pass\n  GLSL\nvoid main(){}\n  "
        "ENDGLSL\n EndPass\nEndSubShader\n"));
    Material* from = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    from->SetColor(Name("_Color"), ColorRGBAf(0, 0, 1, 1));
    from->EnableKeyword("FOG_EXP");
    Material* to = Keep(Material::CreateMaterial(other, Object::kHideFlagsNone));
    // Test/Other declares only _Gloss, yet _Color has to be readable on the target afterwards,
    // both at run time and among the saved values.
    to->CopyPropertiesFromMaterial(*from);
    EXPECT_EQ(other, to->GetShader()) << "the shader is not copied";
    EXPECT_EQ(1.0f, to->GetColor(Name("_Color")).b) << "runtime values come along";
    EXPECT_EQ(1.0f, to->m_SavedProperties.m_Colors.at(Name("_Color")).b);
    EXPECT_TRUE(to->IsKeywordEnabled("FOG_EXP"));
    EXPECT_FALSE(to->CanAcquireSharedMaterialDataFromJob()) << "hashes are stale until recomputed";
    // Acquiring recomputes the stale hashes, and that effect is all the test wants, so the
    // reference is released at once.
    to->AcquireSharedMaterialData()->Release();
    EXPECT_TRUE(to->CanAcquireSharedMaterialDataFromJob());
    // Copying from itself keeps its values.
    to->CopyPropertiesFromMaterial(*to);
    EXPECT_EQ(1.0f, to->GetColor(Name("_Color")).b);
}

TEST_F(MaterialCreation, InstancesAreMadeOncePerOwner)
{
    Shader* shader = LoadTextured();
    Material* shared = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    shared->SetName("Hull");
    shared->SetFloat(Name("_Gloss"), 0.3f);
    shared->EnableKeyword("FOG_LINEAR");
    Material* ownerObject = Keep(Object::Produce<Material>()); // any object stands for the renderer

    Material* instance = Keep(Material::GetInstantiatedMaterial(shared, *ownerObject, false));
    ASSERT_NE(shared, instance);
    EXPECT_STREQ("Hull (Instance)", instance->GetName());
    EXPECT_EQ(ownerObject->GetInstanceID(), instance->GetOwnerInstanceID());
    EXPECT_EQ(0, shared->GetOwnerInstanceID());
    EXPECT_EQ(shader, instance->GetShader());
    EXPECT_EQ(0.3f, instance->GetFloat(Name("_Gloss")));
    EXPECT_EQ(0.3f, instance->m_SavedProperties.m_Floats.at(Name("_Gloss")));
    EXPECT_TRUE(instance->IsKeywordEnabled("FOG_LINEAR"));
    SharedMaterialData* snapshot = instance->AcquireSharedMaterialData();
    // The snapshot has to carry the copy's own id. Data taken over unchanged from the shared
    // material would still name that one.
    EXPECT_EQ(instance->GetInstanceID(), snapshot->materialInstanceID);
    snapshot->Release();

    // The owner id decides: this material already belongs to ownerObject, so it comes back as it
    // is. It is not passed to Keep again, since it is already registered.
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *ownerObject, false))
        << "already that owner's copy";
    Material* second = Keep(Material::GetInstantiatedMaterial(shared, *ownerObject, false));
    EXPECT_NE(instance, second) << "passing the shared material again makes another copy";
    instance->SetFloat(Name("_Gloss"), 0.9f);
    EXPECT_EQ(0.3f, shared->GetFloat(Name("_Gloss")));
}

TEST_F(MaterialCreation, CrcCoversTheShaderKeywordsAndSavedValuesInIdOrder)
{
    // No shader, no keywords, no saved values: the CRC-32 of 36 zero bytes.
    Material* empty = Keep(Object::Produce<Material>());
    EXPECT_EQ(0x6AB6B2D5u, empty->ComputeCRC());

    Shader* shader = LoadTextured();
    Material* a = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    Material* b = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    // The reference for the table below: a material of the same shader with nothing changed.
    const uint32_t base = a->ComputeCRC();
    EXPECT_EQ(base, b->ComputeCRC()) << "equal content, equal CRC";

    struct Change
    {
        const char* what;
        void (*apply)(Material&, Texture2D*);
    };
    // Each row makes one change that must alter the CRC, except the last: SetVector reaches only
    // the runtime values, which the CRC does not cover.
    const Change changes[] = {
        {"float", [](Material& m, Texture2D*) { m.SetFloat(Name("_Gloss"), 0.6f); }},
        {"colour", [](Material& m, Texture2D*) { m.SetColor(Name("_Color"), ColorRGBAf(1, 0, 1, 1)); }},
        {"keyword", [](Material& m, Texture2D*) { m.EnableKeyword("FOG_LINEAR"); }},
        {"placement",
         [](Material& m, Texture2D*) { m.SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 2), Vector2f(0, 0)); }},
        {"texture", [](Material& m, Texture2D* t) { m.SetTexture(Name("_MainTex"), t); }},
        {"vector (not saved)", [](Material& m, Texture2D*) { m.SetVector(Name("_Gloss"), Vector4f(1, 1, 1, 1)); }},
    };
    Texture2D* texture = MakeTexture(4, 4);
    for (const Change& c : changes)
    {
        // A new material for each row, so the changes do not add up and each one is measured
        // against the unchanged base.
        Material* changed = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
        c.apply(*changed, texture);
        // The label also selects the expected result. If the text in the table is altered without
        // this line, the row will wrongly expect a different CRC.
        const bool saved = std::string(c.what) != "vector (not saved)";
        EXPECT_EQ(saved, changed->ComputeCRC() != base) << c.what;
    }

    // Two saved floats with their values swapped give another CRC.
    Material* x = Keep(Object::Produce<Material>());
    Material* y = Keep(Object::Produce<Material>());
    // Both materials hold the numbers 1 and 2 under _A and _B, and only the pairing differs. A
    // checksum that ignored the order of the values would not tell them apart.
    x->m_SavedProperties.m_Floats[Name("_A")] = 1.0f;
    x->m_SavedProperties.m_Floats[Name("_B")] = 2.0f;
    y->m_SavedProperties.m_Floats[Name("_A")] = 2.0f;
    y->m_SavedProperties.m_Floats[Name("_B")] = 1.0f;
    EXPECT_NE(x->ComputeCRC(), y->ComputeCRC());
}

TEST_F(MaterialCreation, TexturesAreBoundWithTheirSizeAndReadBackFromTheSavedSlots)
{
    Shader* shader = LoadTextured();
    Texture2D* texture = MakeTexture(64, 16);
    Material* material = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    EXPECT_EQ(nullptr, material->GetTexture(Name("_MainTex"))) << "a declared slot without a texture";

    material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(texture, material->GetTexture(Name("_MainTex")));
    EXPECT_EQ(texture->GetTextureID(), BoundTexture(*material, "_MainTex"));
    // The vector holds 1/width, 1/height, width and height. For 64 x 16 that is 0.015625, 0.0625,
    // 64 and 16.
    const Vector4f texel = RuntimeVector(*material, "_MainTex_TexelSize");
    EXPECT_FLOAT_EQ(1.0f / 64, texel.x);
    EXPECT_FLOAT_EQ(1.0f / 16, texel.y);
    EXPECT_EQ(64.0f, texel.z);
    EXPECT_EQ(16.0f, texel.w);

    // A rebuild (here on a change of shader) binds the saved texture with its placement.
    material->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0));
    // The shader passed is the one the material already has, and the call is still expected to
    // rebuild the runtime values from the saved ones.
    material->SetShader(shader);
    EXPECT_EQ(texture->GetTextureID(), BoundTexture(*material, "_MainTex"));
    // Scale comes first and offset second, so a scale of (2, 3) with an offset of (0.5, 0) is
    // stored as 2, 3, 0.5, 0.
    const Vector4f st = RuntimeVector(*material, "_MainTex_ST");
    EXPECT_EQ(2.0f, st.x);
    EXPECT_EQ(3.0f, st.y);
    EXPECT_EQ(0.5f, st.z);

    material->SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(nullptr, material->GetTexture(Name("_MainTex")));
    EXPECT_EQ(TextureID(), BoundTexture(*material, "_MainTex"));

    // A name the shader does not declare: bound at run time, but no saved slot to read.
    LogCapture log;
    material->SetTexture(Name("_Detail"), texture);
    EXPECT_EQ(texture->GetTextureID(), BoundTexture(*material, "_Detail"));
    EXPECT_EQ(nullptr, material->GetTexture(Name("_Detail")));
    EXPECT_TRUE(log.Contains("Material doesn't have a texture property '_Detail'"));
}

TEST_F(MaterialCreation, WithoutAResolvedShaderATextureIsOnlySaved)
{
    Texture2D* texture = MakeTexture(8, 8);
    Material* material = Keep(Object::Produce<Material>());
    // The slot is added by hand, because there is no shader to declare it. _Other gets none, which
    // is why GetTexture returns null for it below.
    material->m_SavedProperties.m_TexEnvs[Name("_MainTex")] = OrreryPropertySheet::OrreryTexEnv();
    LogCapture log;
    material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(texture, material->GetTexture(Name("_MainTex")));
    EXPECT_EQ(nullptr, material->GetTexture(Name("_Other")));
    EXPECT_FALSE(log.Contains("Material doesn't have")) << "silent while the shader has errors";
}

TEST_F(MaterialCreation, ResetClearingAndPassesByIndex)
{
    Shader* shader = Keep(shader_test_support::LoadBuiltShader(
        "Shader \"Test/TwoPasses\"\nProperty _Gloss Float \"g\" 0.5\nSubShader\n Pass\n  GLSL\nvoid main(){}\n"
        "  ENDGLSL\n EndPass\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n"));
    Material* material = Keep(Material::CreateMaterial(shader, Object::kHideFlagsNone));
    EXPECT_EQ(2, material->GetPassCount());
    EXPECT_EQ(shader->GetInstanceID(), material->GetShaderPPtr());
    EXPECT_EQ(material, material->ApplyMaterialPropertyDrawers());
    // Only a lower bound: the material must count more than its property sheet alone, whatever the
    // exact size is.
    EXPECT_GT(material->GetRuntimeMemorySize(), material->GetProperties().GetSerializeSize());

    struct Case
    {
        int pass, subShader;
        bool applies;
    };
    // Passes 0 and 1 of sub-shader 0 are the valid pairs. Pass 2 is one past the end, sub-shader 1
    // does not exist, and -1 is refused for either index instead of choosing a default.
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {-1, 0, false}, {0, 1, false}, {0, -1, false}};
    // SetPassSlow receives the shared context by reference, so the context has to exist before the
    // loop.
    ShaderPassContextInitialize();
    for (const Case& c : cases)
    {
        const uint32_t result = material->SetPassSlow(c.pass, *g_SharedPassContext, c.subShader);
        EXPECT_EQ(c.applies, result != 0xFFFFFFFFu) << c.pass << " " << c.subShader;
    }

    // Moves several settings away from their initial values, so that Reset has something to undo:
    // _Gloss from 0.5 to 0.9 and the queue from -1 to 2100.
    material->SetFloat(Name("_Gloss"), 0.9f);
    material->m_SavedProperties.m_Floats[Name("_Extra")] = 1.0f;
    material->SetCustomRenderQueue(2100);
    material->m_DoubleSidedGI = true;
    material->Reset();
    EXPECT_EQ(0u, material->m_SavedProperties.m_Floats.count(Name("_Extra"))) << "saved values emptied";
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Gloss"))) << "rebuilt from the shader's defaults";
    // -1 is the value of a material without a custom queue.
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_FALSE(material->m_DoubleSidedGI);
    EXPECT_EQ(shader, material->GetShader()) << "the named shader stays";

    material->ClearProperties();
    // Must be checked before GetFloat, because that read builds the values again.
    EXPECT_FALSE(material->CanAcquireSharedMaterialDataFromJob());
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Gloss"))) << "built again when read";
}

TEST_F(MaterialCreation, DefaultMaterials)
{
    // An earlier test may have left materials cached in the class, so it is shut down and started
    // again before the null check.
    Material::CleanupClass();
    Material::InitializeClass();
    EXPECT_EQ(nullptr, Material::GetDefault());
    // InitializeClass alone creates no default material, as the null check above shows. It appears
    // only once the graphics initialization callback has run.
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    Material* defaultMaterial = Material::GetDefault();
    ASSERT_NE(nullptr, defaultMaterial);
    // Registered after the ASSERT, so a failed creation does not leave a null pointer for TearDown
    // to destroy.
    Keep(defaultMaterial);
    EXPECT_EQ(Object::kHideAndDontSave, defaultMaterial->GetHideFlags());

    // Loaded before the material is requested, because GetStencilWriteMaterial finds the shader by
    // this name.
    Shader* stencil = Keep(shader_test_support::LoadBuiltShader(
        "Shader \"Hidden/Internal-StencilWrite\"\nSubShader\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\n"
        "EndSubShader\n"));
    Material* stencilMaterial = Material::GetStencilWriteMaterial();
    ASSERT_NE(nullptr, stencilMaterial);
    Keep(stencilMaterial);
    EXPECT_EQ(stencil, stencilMaterial->GetShader());
    EXPECT_EQ(Object::kHideAndDontSave, stencilMaterial->GetHideFlags());
    EXPECT_EQ(stencilMaterial, Material::GetStencilWriteMaterial()) << "made once";

    // No "Standard" shader: the default shader stands in (none in this test environment).
    Material* diffuse = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(nullptr, diffuse);
    Keep(diffuse);
    // Both getters return one object, so it is registered with Keep just once.
    EXPECT_EQ(diffuse, Material::GetDefaultMaterial());
    EXPECT_STREQ("", diffuse->GetName());

    // A null material instantiates the default one.
    Material* owner = Keep(Object::Produce<Material>());
    Material* instance = Keep(Material::GetInstantiatedMaterial(nullptr, *owner, true));
    // The material copied has an empty name, so the suffix is all that remains: "" + "
    // (Instance)".
    EXPECT_STREQ(" (Instance)", instance->GetName());

    // The materials are destroyed later, in TearDown. Cleaning up first makes the class forget
    // them, so no cached pointer to a destroyed object is left, and InitializeClass then readies
    // the class for other tests.
    Material::CleanupClass();
    EXPECT_EQ(nullptr, Material::GetDefault());
    Material::InitializeClass();
}
// A shader unloaded under the cached stencil-write material is looked up again on the next request.
TEST_F(MaterialCreation, TheStencilWriteMaterialFindsItsShaderAgainAfterItWasUnloaded)
{
    Material::CleanupClass();
    Material::InitializeClass();
    const char* source = "Shader \"Hidden/Internal-StencilWrite\"\nSubShader\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n"
                         " EndPass\nEndSubShader\n";
    // Not passed to Keep, because the test destroys this shader itself and TearDown would do it a
    // second time.
    Shader* first = shader_test_support::LoadBuiltShader(source);
    Material* material = Keep(Material::GetStencilWriteMaterial());
    ASSERT_EQ(first, material->GetShader());
    DestroySingleObject(first);
    // The material refers to its shader by instance id, so once the object is gone the lookup
    // gives null and not a dangling pointer.
    ASSERT_EQ(nullptr, material->GetShader());

    Shader* second = Keep(shader_test_support::LoadBuiltShader(source));
    // This request returns the cached material and also gives it the newly loaded shader, so it
    // has to come before the check of GetShader below.
    EXPECT_EQ(material, Material::GetStencilWriteMaterial()) << "still made once";
    EXPECT_EQ(second, material->GetShader());
    Material::CleanupClass();
    Material::InitializeClass();
}
} // namespace material_creation_tests

// The splat materials of a terrain: the shaders of each material kind and the
// terrain properties they have, one pass material per alpha map with four
// layers each, the base-map material, templates and legacy specular values.
#include "Modules/Terrain/Public/SplatMaterials.h"
#include "Modules/Terrain/Public/Tests/TerrainShaderSupport.h"
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace splat_materials_tests
{
using shader_test_support::PropertyName;
using terrain_tests::TerrainScene;
using terrain_tests::TerrainShaders;

// The splat materials do not depend on the heights here, so a level terrain is enough.
int16_t Flat(int, int)
{
    return 0;
}

// Gives a missing shader a printable name, so that a failed lookup shows up as a text mismatch and
// not as a null dereference.
const char* ShaderName(Shader* shader)
{
    return shader != nullptr ? shader->GetShaderName() : "(none)";
}

// Reads a vector from the material's property sheet. A property the sheet lacks comes back as four
// times -1, which matches none of the values expected in these tests.
Vector4f RuntimeVector(Material& material, const char* name)
{
    const ShaderPropertySheet& sheet = material.GetProperties();
    const int index = sheet.FindVectorPropertyIndex(PropertyName(name));
    if (index < 0)
        return Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
    // The value pointer leads to four consecutive floats, in the order x, y, z, w.
    const float* v = sheet.GetValuePtr(index);
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// A 16 x 16 terrain at scale (2, 100, 3): 32 by 48 world units.
struct SplatMaterialsFixture : ::testing::Test
{
    // Members are destroyed in reverse order, so the materials go first, then the scene with its
    // terrain data and textures, and the shaders last. Keep the shaders first and the materials
    // after the data they are built from.
    TerrainShaders shaders;
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Flat, Vector3f(2.0f, 100.0f, 3.0f));
    SplatDatabase& splats = data->GetSplatDatabase();
    SplatMaterials materials;
    const ColorRGBA32 specular{0x7F, 0x7F, 0x7F, 0xFF};

    // No texels are written, because these tests compare textures by pointer and care about the
    // format alone: whether it has an alpha channel decides where smoothness comes from.
    Texture2D* Solid(TextureFormat format)
    {
        Texture2D* texture = ::Object::Produce<Texture2D>();
        texture->InitTexture(4, 4, format, Texture2D::kNoMipmap, 1);
        scene.Keep(*texture);
        return texture;
    }
    // Adds layers to those already there, so repeated calls accumulate. The consistency check then
    // makes the alpha maps for the new total, one per four layers, and these are handed to the
    // scene as well.
    void Layers(int count, TextureFormat format = kTexFormatRGB24)
    {
        for (int i = 0; i < count; i++)
        {
            SplatPrototype layer;
            layer.texture = PPtr<Texture2D>(Solid(format));
            layer.tileSize = Vector2f(4.0f, 8.0f);
            layer.tileOffset = Vector2f(1.0f, 2.0f);
            layer.smoothness = 0.25f;
            layer.specularMetallic = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
            splats.GetSplatPrototypes().push_back(layer);
        }
        splats.CheckConsistency();
        for (PPtr<Texture2D>& map : splats.GetAlphaTextures())
            if (Texture2D* texture = map)
                scene.Keep(*texture);
    }
    // Counts the pass materials through GetMaterials, so it reflects what a caller drawing the
    // terrain would be given.
    int Passes()
    {
        dynamic_array<Material*> passes(kMemTempAlloc);
        materials.GetMaterials(passes);
        return int(passes.size());
    }
};

// One SplatMaterials object goes through the kinds in turn without being destroyed in between, so
// a change of shader names alone must replace the shaders and the property flags of the previous
// kind.
TEST_F(SplatMaterialsFixture, EachMaterialKindFindsItsShadersAndTheirTerrainProperties)
{
    // Checks first that all terrain shaders were loaded; otherwise a later mismatch could just be
    // a fallback shader.
    ASSERT_EQ(terrain_tests::AllTerrainShaderSources().size(), shaders.Count());
    struct Case
    {
        int kind;
        const char* base;
        const char* first;
        const char* add;
        bool metallic;
        uint32_t specularBits;
    } cases[] = {
        {0, "Legacy Shaders/Diffuse", "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", true,
         0},
        {1, "Legacy Shaders/Diffuse", "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", false,
         0},
        {2, "Hidden/TerrainEngine/Splatmap/Specular-Base", "Nature/Terrain/Specular",
         "Hidden/TerrainEngine/Splatmap/Specular-AddPass", false, 0xFu << 22},
    };
    Layers(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        materials.Update(data, nullptr, GetSplatShaderNames(c.kind), specular, 0.5f);
        // Index 0 is the base-map shader, 1 the first pass and 2 the add pass used for the further
        // alpha maps.
        EXPECT_STREQ(c.base, ShaderName(materials.GetShader(0)));
        EXPECT_STREQ(c.first, ShaderName(materials.GetShader(1)));
        EXPECT_STREQ(c.add, ShaderName(materials.GetShader(2)));
        const uint32_t flags = materials.GetPropertyFlags();
        EXPECT_EQ(c.metallic, materials.HasMetallic());
        // Every kind has "_Splat1", whose bit is also layer 0's smoothness bit.
        EXPECT_TRUE(materials.HasSmoothness());
        // The mask covers four neighbouring bits, 22 to 25. They are expected all set for kind 2
        // and all clear for the other two.
        EXPECT_EQ(c.specularBits, flags & (0xFu << 22));
        EXPECT_EQ(SplatMaterials::kMainTexBit | SplatMaterials::kControlBit,
                  flags & (SplatMaterials::kMainTexBit | SplatMaterials::kControlBit));
        // 0x2222 has one bit in each group of four, at bits 1, 5, 9 and 13, so there is one for
        // each of a pass's four layers.
        EXPECT_EQ(c.kind == 0 ? 0x2222u : 0u, flags & 0x2222u); // normal maps
        ASSERT_EQ(1, Passes());
        Material* baseMap = materials.GetBaseMapMaterial();
        ASSERT_NE(nullptr, baseMap);
        EXPECT_EQ(splats.GetBasemap(), baseMap->GetTexture(PropertyName("_MainTex")));
    }
    // Kinds 0 to 3 are in use in these tests; 4 and -1 lie just outside on either side and must
    // give null rather than read past the names.
    EXPECT_EQ(nullptr, GetSplatShaderNames(4));
    EXPECT_EQ(nullptr, GetSplatShaderNames(-1));
}

TEST_F(SplatMaterialsFixture, OnePassPerAlphaMapWithFourLayersEach)
{
    Layers(5);
    // Five layers fill one map and start a second: four in the first and one in the second.
    ASSERT_EQ(2u, splats.GetAlphaTextures().size());
    materials.Update(data, nullptr, GetSplatShaderNames(1), specular, 0.5f);
    ASSERT_EQ(2, Passes());
    Material* first = materials.GetMaterial(0);
    Material* second = materials.GetMaterial(1);
    EXPECT_STREQ("Nature/Terrain/Diffuse", ShaderName(first->GetShader()));
    EXPECT_STREQ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", ShaderName(second->GetShader()));
    EXPECT_EQ(1900, first->GetRenderQueue());
    EXPECT_EQ(1902, second->GetRenderQueue()); // the add pass's own queue plus its slot
    EXPECT_EQ(static_cast<Texture2D*>(splats.GetAlphaTextures()[1]), second->GetTexture(PropertyName("_Control")));
    // Pass 1 draws layer 4 as its layer 0 and clears the other three.
    EXPECT_EQ(static_cast<Texture2D*>(splats.GetSplatPrototypes()[4].texture),
              second->GetTexture(PropertyName("_Splat0")));
    // Layers 5 to 7 do not exist, so their slots in the second pass have to be emptied rather than
    // left as they were.
    EXPECT_EQ(nullptr, second->GetTexture(PropertyName("_Splat1")));
    EXPECT_EQ(nullptr, second->GetTexture(PropertyName("_Splat3")));
    // 32 x 48 units over tiles of 4 x 8 with offset (1, 2): scale (8, 6), offset (0.25, 0.25).
    const Vector4f st = RuntimeVector(*second, "_Splat0_ST");
    EXPECT_FLOAT_EQ(8.0f, st.x);
    EXPECT_FLOAT_EQ(6.0f, st.y);
    EXPECT_FLOAT_EQ(0.25f, st.z);
    EXPECT_FLOAT_EQ(0.25f, st.w);
    EXPECT_EQ(splats.GetBasemap(), first->GetTexture(PropertyName("_MainTex")));

    // Nine maps give the eight passes there are; going back to one destroys the rest.
    Layers(31);
    // The 5 layers from before and the 31 new ones make 36, which is 9 groups of four.
    ASSERT_EQ(9u, splats.GetAlphaTextures().size());
    materials.Update(data, nullptr, GetSplatShaderNames(1), specular, 0.5f);
    // The ninth map is over the limit and gets no pass, so layers 32 to 35 are not drawn.
    EXPECT_EQ(8, Passes());
    // The ID is kept and not the pointer, because the material is about to be destroyed. Looking
    // the ID up afterwards can show that it is gone without touching freed memory.
    const int eighth = materials.GetMaterial(7)->GetInstanceID();
    // The 36 layers stay in the list. The number of passes follows the alpha maps and not the
    // layers, so one map means one pass.
    splats.GetAlphaTextures().resize_initialized(1);
    materials.Update(data, nullptr, GetSplatShaderNames(1), specular, 0.5f);
    EXPECT_EQ(1, Passes());
    EXPECT_EQ(nullptr, ::Object::IDToPointer(eighth));

    // Without alpha maps there is still the first pass, drawing no control map.
    splats.GetAlphaTextures().clear();
    materials.Update(data, nullptr, GetSplatShaderNames(1), specular, 0.5f);
    ASSERT_EQ(1, Passes());
    EXPECT_EQ(nullptr, materials.GetMaterial(0)->GetTexture(PropertyName("_Control")));
}

TEST_F(SplatMaterialsFixture, MetallicLayersTakeTheirValuesAndSmoothnessFromAnAlphaTexture)
{
    // Layer 0 gets a texture with an alpha channel and layer 1 one without. Both carry a
    // smoothness of 0.25, so a different result for layer 0 can only come from the format.
    Layers(1, kTexFormatRGBA32);
    Layers(1, kTexFormatRGB24);
    Texture2D* normal = Solid(kTexFormatRGBA32);
    splats.GetSplatPrototypes()[1].normalMap = PPtr<Texture2D>(normal);
    materials.Update(data, nullptr, GetSplatShaderNames(0), specular, 0.5f);
    Material* pass = materials.GetMaterial(0);
    ASSERT_NE(nullptr, pass);
    EXPECT_FLOAT_EQ(1.0f, pass->GetFloat(PropertyName("_Smoothness0"))); // from the texture's alpha
    EXPECT_FLOAT_EQ(0.25f, pass->GetFloat(PropertyName("_Smoothness1")));
    // The metallic value is the fourth component of the layer's specularMetallic, here 0.4.
    EXPECT_FLOAT_EQ(0.4f, pass->GetFloat(PropertyName("_Metallic1")));
    EXPECT_FLOAT_EQ(0.0f, pass->GetFloat(PropertyName("_Metallic2"))); // cleared: no such layer
    EXPECT_EQ(normal, pass->GetTexture(PropertyName("_Normal1")));
    // One layer with a normal map is enough to turn the keyword on for the whole pass.
    EXPECT_TRUE(pass->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    splats.GetSplatPrototypes()[1].normalMap = PPtr<Texture2D>();
    materials.Update(data, nullptr, GetSplatShaderNames(0), specular, 0.5f);
    // The keyword must be switched off again once the last normal map is gone. The pass pointer is
    // still the one from the first update, so the test also counts on Update reusing the material.
    EXPECT_FALSE(pass->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
}

TEST_F(SplatMaterialsFixture, LegacySpecularValuesReachThePassAndBaseMaterials)
{
    Layers(1);
    // The colour's channels differ so that a swap would show. Bytes become fractions of 255: 255
    // gives 1.0, 0 gives 0.0 and 51 gives 51 / 255 = 0.2.
    materials.Update(data, nullptr, GetSplatShaderNames(2), ColorRGBA32(255, 0, 51, 255), 0.25f);
    Material* pass = materials.GetMaterial(0);
    Material* baseMap = materials.GetBaseMapMaterial();
    ASSERT_NE(nullptr, pass);
    ASSERT_NE(nullptr, baseMap);
    // Both materials need the values, or the terrain would change its highlights where the base
    // map takes over from the splat passes.
    for (Material* material : {pass, baseMap})
    {
        const ColorRGBAf color = material->GetColor(PropertyName("_SpecColor"));
        EXPECT_FLOAT_EQ(1.0f, color.r);
        EXPECT_FLOAT_EQ(0.0f, color.g);
        EXPECT_FLOAT_EQ(0.2f, color.b);
        EXPECT_FLOAT_EQ(0.25f, material->GetFloat(PropertyName("_Shininess")));
    }
}

TEST_F(SplatMaterialsFixture, ATemplateSuppliesTheFirstPassAndItsValuesTheTripleTheRest)
{
    // A custom first pass without dependencies: the kind-3 names give the others.
    Shader* custom = shader_test_support::LoadBuiltShader(
        "Shader \"Test/CustomTerrain\"\nProperty _Tint Color \"t\" 1 1 1 1\n"
        "Property _Control Texture \"c\" red 2D\nProperty _Splat0 Texture \"s\" white 2D\n"
        "SubShader\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n");
    ASSERT_NE(nullptr, custom);
    scene.Keep(*custom);
    Material* materialTemplate = Material::CreateMaterial(custom, Object::kHideAndDontSave);
    scene.Keep(*materialTemplate);
    // The shader's own default for the tint is 1 in all channels, so a green of 0.25 in the pass
    // must have come from the template.
    materialTemplate->SetColor(PropertyName("_Tint"), ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
    Layers(1);
    materials.Update(data, materialTemplate, GetSplatShaderNames(3), specular, 0.5f);
    // The template's shader takes the first-pass slot. The add pass and the base map come from the
    // shader names passed in, since the custom shader names no shaders of its own for them.
    EXPECT_STREQ("Test/CustomTerrain", ShaderName(materials.GetShader(1)));
    EXPECT_STREQ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", ShaderName(materials.GetShader(2)));
    EXPECT_STREQ("Legacy Shaders/Diffuse", ShaderName(materials.GetShader(0)));
    Material* pass = materials.GetMaterial(0);
    ASSERT_NE(nullptr, pass);
    EXPECT_FLOAT_EQ(0.25f, pass->GetColor(PropertyName("_Tint")).g);
    const int passID = pass->GetInstanceID();
    // A changed template is copied again into the same material.
    materialTemplate->SetColor(PropertyName("_Tint"), ColorRGBAf(0.5f, 0.75f, 0.125f, 1.0f));
    materials.Update(data, materialTemplate, GetSplatShaderNames(3), specular, 0.5f);
    // An unchanged ID shows that the new values were copied into the existing material, so its
    // users can keep hold of it.
    ASSERT_EQ(passID, materials.GetMaterial(0)->GetInstanceID());
    EXPECT_FLOAT_EQ(0.75f, materials.GetMaterial(0)->GetColor(PropertyName("_Tint")).g);
    // Without terrain data the pass keeps no terrain textures and there is no base map material.
    materials.Update(nullptr, materialTemplate, GetSplatShaderNames(3), specular, 0.5f);
    // The custom shader declares _Splat0, so a null here means the texture set by the earlier
    // update was cleared.
    EXPECT_EQ(nullptr, materials.GetMaterial(0)->GetTexture(PropertyName("_Splat0")));
    EXPECT_EQ(nullptr, materials.GetBaseMapMaterial());
}

TEST(SplatMaterials, MissingShadersFallBackToDiffuseWithOneError)
{
    // Loads the plain diffuse shader and nothing else, so the lookups of all terrain shaders fail.
    TerrainShaders shaders({"Legacy-Diffuse.shader"});
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Flat);
    // The error is reported once and then suppressed. Clearing that memory makes the count below
    // independent of tests that ran earlier in the same process.
    ClearRepeatingLogMessageState();
    LogCapture log;
    SplatMaterials materials;
    for (int i = 0; i < 2; i++)
    {
        // Dropping the materials makes the second round, with the names of another kind, build
        // them again. The failure then happens twice but must be logged once.
        materials.DestroyMaterials();
        materials.Update(data, nullptr, GetSplatShaderNames(i), ColorRGBA32(), 0.5f);
    }
    for (int index = 0; index < 3; index++)
        EXPECT_STREQ("Legacy Shaders/Diffuse", ShaderName(materials.GetShader(index)));
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Unable to find shaders used for the terrain engine. Please include "
                             "Nature/Terrain/Diffuse shader in Graphics settings."));
    // Even with the fallback shader there has to be a usable first pass.
    ASSERT_NE(nullptr, materials.GetMaterial(0));
}
} // namespace splat_materials_tests

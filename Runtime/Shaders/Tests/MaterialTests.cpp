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
// Indices follow the order in which texts are first initialised, not their spelling, which the
// record test below relies on. Calling this again with the same text gives a key that finds the
// same map entry.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Builds the text into a record and loads it through the shared test support. The caller owns the
// result and ends its life with DestroySingleObject.
Shader* LoadShader(const char* text)
{
    return shader_test_support::LoadBuiltShader(text);
}

// Of the three properties only _Cull feeds a render state, through "Cull [_Cull]"; _Gloss and
// _Color feed none. The pass has one variant without keywords and one for FOG_LINEAR, so a test
// can tell which was picked. The queue tag Transparent+1 comes out as 3000 + 1 = 3001.
const char kTinted[] = "Shader \"Test/Tinted\"\nProperty _Color Color \"c\" 1 1 1 1\nProperty _Gloss Float \"g\" 0.5\n"
                       "Property _Cull Float \"cull\" 2\nSubShader\n Tag Queue Transparent+1\n Tag RenderType Opaque\n"
                       " Pass\n  Cull [_Cull]\n  Variant\n  Variant FOG_LINEAR\n  GLSL\nvoid main(){}\n  ENDGLSL\n"
                       " EndPass\nEndSubShader\n";

// Writes a material, reads it into a second one and writes that again, then feeds a sheet
// hand-made bytes that no map could have produced, because a map cannot hold one name twice.
TEST(MaterialRecord, SavedMapsAreWrittenInNameOrderAndTheFirstOfEqualNamesWins)
{
    shader_test_support::FreshTables tables;
    Material* material = Object::Produce<Material>();
    // Ids in the opposite order to the texts.
    const FastPropertyName zed = Name("_Zed"), alpha = Name("_Alpha");
    // Guards the order check below: if _Alpha had the lower index, output sorted by index would
    // also put it first and the check would prove nothing.
    ASSERT_LT(zed.index, alpha.index);
    material->m_SavedProperties.m_Floats[zed] = 1;
    material->m_SavedProperties.m_Floats[alpha] = 2;
    material->SetOverrideTag(shadertag::GetShaderTagID("RenderType"), shadertag::GetShaderTagID("Opaque"));
    material->SetShaderPassEnabled(shadertag::GetShaderTagID("ShadowCaster"), false);
    material->EnableKeyword("FOG_LINEAR");
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*material);
    const std::string text(bytes.begin(), bytes.end());
    // Names stand as plain characters in the record, so a byte search gives their order. A missing
    // _Alpha would give npos and fail here; a missing _Zed would pass here but fail at the lookup
    // in the copy.
    EXPECT_LT(text.find("_Alpha"), text.find("_Zed"));

    Material* copy = Object::Produce<Material>();
    transfer_test_support::ReadObject(*copy, bytes);
    copy->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    EXPECT_EQ(2.0f, copy->m_SavedProperties.m_Floats.at(alpha));
    EXPECT_EQ(1.0f, copy->m_SavedProperties.m_Floats.at(zed));
    // The tag was set as "RenderType" and is looked up as "RENDERTYPE": tag ids ignore case. The
    // pass name in the next check is spelled differently for the same reason.
    EXPECT_EQ(shadertag::GetShaderTagID("Opaque"), copy->GetTag(shadertag::GetShaderTagID("RENDERTYPE"), false));
    EXPECT_FALSE(copy->GetShaderPassEnabled(shadertag::GetShaderTagID("SHADOWCASTER")));
    EXPECT_TRUE(copy->GetKeywords().test(size_t(keywords::Create("FOG_LINEAR"))));
    // Writing the copy must give the same bytes, so the order of entries cannot depend on how or
    // when a material's maps were filled.
    EXPECT_EQ(bytes, transfer_test_support::WriteObject(*copy));

    // A hand-made map with one name twice: the first value is kept.
    std::vector<uint8_t> twice = transfer_test_support::WriteWith(kNoTransferInstructionFlags,
                                                                  [](StreamedBinaryWrite& w)
                                                                  {
                                                                      // Each map is written as a count followed by its
                                                                      // pairs. The two zero counts stand for empty texture
                                                                      // and float maps and must come first, because the
                                                                      // sheet reads textures, floats and colours in that
                                                                      // order.
                                                                      int32_t empty = 0, two = 2;
                                                                      w.Transfer(empty, "m_TexEnvs");
                                                                      w.Transfer(empty, "m_Floats");
                                                                      w.Transfer(two, "m_Colors");
                                                                      // Both entries are named _Tint, with red 0.25 and
                                                                      // then 0.75. A reader that let later entries
                                                                      // overwrite earlier ones would end up with 0.75.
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

// Follows each value to its source: _Gloss is never set and reads the shader's default 0.5, _Color
// is set and hides the default white, and _Unknown exists only in the saved map.
TEST(Material, PropertiesMergeTheShadersDefaultsAndSavedValues)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = LoadShader(kTinted);
    Material* material = Object::Produce<Material>();
    material->SetShader(shader);
    // Goes straight into the saved map, past the setters, to stand for a value left over from a
    // shader that declared this property. HasProperty must deny it while the saved 9 survives.
    material->m_SavedProperties.m_Floats[Name("_Unknown")] = 9; // kept, not applied
    material->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(0.5f, material->GetFloat(Name("_Gloss")));
    EXPECT_EQ(0.0f, material->GetColor(Name("_Color")).r);
    EXPECT_EQ(1.0f, material->GetColor(Name("_Color")).g);
    EXPECT_FALSE(material->HasProperty(Name("_Unknown")));
    EXPECT_EQ(9.0f, material->m_SavedProperties.m_Floats.at(Name("_Unknown")));
    // The shader's properties joined the saved ones.
    EXPECT_EQ(1u, material->m_SavedProperties.m_Floats.count(Name("_Gloss")));

    // With no custom queue set, the value comes from the sub-shader's Queue tag. The custom 2500
    // set next takes precedence over it.
    EXPECT_EQ(3001, material->GetRenderQueue());
    material->SetCustomRenderQueue(2500);
    EXPECT_EQ(2500, material->GetRenderQueue());
    // The material has no override for this tag, so Opaque can only come from the sub-shader's own
    // tag.
    EXPECT_EQ(shadertag::GetShaderTagID("Opaque"), material->GetTag(shadertag::kRenderType, true));
    DestroySingleObject(material);
    DestroySingleObject(shader);
}

// Device states are kept in the pass, one set for each distinct key made from the properties that
// feed states. The list therefore grows when _Cull takes a new value and stays at three when
// _Gloss changes.
TEST(Material, SetPassJoinsKeywordsAndKeysStatesByStateProperties)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = LoadShader(kTinted);
    Material* material = Object::Produce<Material>();
    material->SetShader(shader);
    material->SetFloat(Name("_Cull"), 1); // front
    ShaderPassContext context;
    // 0xFFFFFFFF is the result for a pass that could not be set, as the later call with pass 3 of
    // this one-pass shader shows.
    EXPECT_NE(0xFFFFFFFFu, material->SetPassFast(0, context));
    Pass* pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    // Key 0, the key of the shader's default values (built with the shader) and the material's new key.
    ASSERT_EQ(3u, pass->GetState().GetDeviceStates().size());
    EXPECT_EQ(kCullBack, pass->GetState().GetDeviceStates()[1].raster->sourceState.cullMode);
    EXPECT_EQ(kCullFront, pass->GetState().GetDeviceStates()[2].raster->sourceState.cullMode);
    material->SetFloat(Name("_Gloss"), 0.9f); // feeds no state: the key and its states stay
    material->SetPassFast(0, context);
    EXPECT_EQ(3u, pass->GetState().GetDeviceStates().size());
    EXPECT_EQ(0xFFFFFFFFu, material->SetPassFast(3, context)); // no such pass

    material->EnableKeyword("FOG_LINEAR");
    SubPrograms used;
    // This call to ApplyPass is given no material, only a property sheet, so the material's
    // keywords are joined by hand into a copy of the context.
    ShaderPassContext joined = context;
    joined.keywords |= material->GetKeywords();
    pass->ApplyPass(0, &material->GetProperties(), joined, shader, &used);
    // The shader also has a variant without keywords. Had the join been lost, that one would be
    // chosen and its empty set would differ from the material's.
    EXPECT_EQ(material->GetKeywords(), used.programs[1]->m_Keywords);
    DestroySingleObject(material);
    DestroySingleObject(shader);
}

// The material and its snapshot share one reference-counted block until the material changes. The
// first setter moves the material to a copy of its own, and later setters write to that copy, so a
// holder of the snapshot keeps seeing the old values.
TEST(Material, SnapshotsAreCopiedBeforeAnyChange)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* shader = LoadShader(kTinted);
    Material* material = Object::Produce<Material>();
    material->SetShader(shader);
    // The job variant hands out data only while its hashes are current. They are current after
    // SetShader, and the key is noted so that it can be compared after the changes.
    ASSERT_TRUE(material->CanAcquireSharedMaterialDataFromJob());
    SharedMaterialData* snapshot = material->AcquireSharedMaterialDataFromJob();
    ASSERT_NE(nullptr, snapshot);
    const uint32_t key = snapshot->stateKeyHash;
    EXPECT_NE(0u, key);

    // Each kind of change leaves the snapshot as it was.
    material->SetFloat(Name("_Gloss"), 0.75f);
    material->SetMatrix(Name("_Rotation"), Matrix4x4f::identity);
    const Vector4f weights[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    material->SetVectorArray(Name("_Weights"), weights, 2);
    material->EnableKeyword("FOG_LINEAR");
    // The only setter here that touches a property feeding a render state. It is what makes the
    // job variant refuse further down, and what gives the later data a different key.
    material->SetFloat(Name("_Cull"), 1);
    material->SetOverrideTag(shadertag::kRenderType, shadertag::GetShaderTagID("Cutout"));
    EXPECT_EQ(0.5f, snapshot->properties.GetValuePtr(snapshot->properties.FindFloatPropertyIndex(Name("_Gloss")))[0]);
    EXPECT_EQ(-1, snapshot->properties.FindPropertyIndex(Name("_Rotation"), kShaderPropMatrix));
    EXPECT_FALSE(snapshot->shaderKeywords.test(size_t(keywords::Create("FOG_LINEAR"))));
    EXPECT_EQ(key, snapshot->stateKeyHash);
    EXPECT_TRUE(snapshot->stringTagMap.empty());
    // The one remaining reference is the test's own, taken by the acquire above.
    EXPECT_EQ(1, snapshot->GetRefCount()) << "the material let go of it at its first change";

    // The material's own data moved on: a state property makes the hashes stale.
    EXPECT_FALSE(material->CanAcquireSharedMaterialDataFromJob());
    // While the hashes are stale the job variant returns null instead of bringing them up to date,
    // so a caller must be ready for null. The plain variant on the next line does return data,
    // with a new key.
    EXPECT_EQ(nullptr, material->AcquireSharedMaterialDataFromJob());
    SharedMaterialData* fresh = material->AcquireSharedMaterialData();
    EXPECT_NE(snapshot, fresh);
    EXPECT_NE(key, fresh->stateKeyHash);
    EXPECT_EQ(0.75f, fresh->properties.GetValuePtr(fresh->properties.FindFloatPropertyIndex(Name("_Gloss")))[0]);
    EXPECT_EQ(2, fresh->properties.GetArraySize(fresh->properties.FindVectorPropertyIndex(Name("_Weights"))));
    // _Gloss has a saved entry because the shader's properties joined the saved map at SetShader,
    // so its setter updates that entry. _Rotation is not declared by the shader and has none to
    // update.
    EXPECT_EQ(0.75f, material->m_SavedProperties.m_Floats.at(Name("_Gloss")));
    EXPECT_EQ(0u, material->m_SavedProperties.m_Floats.count(Name("_Rotation"))) << "setters add no saved entry";

    // Applying from the snapshot uses its own keywords and key.
    SubPrograms used;
    ShaderPassContext context;
    Pass* pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    Material::ApplyMaterialPassAndKeywordsWithCache(*snapshot, context, shader, pass, 0, &used);
    ASSERT_NE(nullptr, used.programs[1]);
    // The material has FOG_LINEAR enabled by now, yet the snapshot from before that picks the
    // variant without keywords.
    EXPECT_EQ(ShaderKeywordSet(), used.programs[1]->m_Keywords);
    Material::ApplyMaterialPassAndKeywordsWithCache(*fresh, context, shader, pass, 0, &used);
    EXPECT_TRUE(used.programs[1]->m_Keywords.test(size_t(keywords::Create("FOG_LINEAR"))));
    EXPECT_EQ(ShaderKeywordSet(), context.keywords) << "the context is left as it was";
    // Each successful acquire is paired with one Release. The refused job call returned null and
    // has nothing to release.
    snapshot->Release();
    fresh->Release();
    DestroySingleObject(material);
    DestroySingleObject(shader);
}

TEST(Material, ANewShaderKeepsSavedValuesAndDropsQueueAndRenderType)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    Shader* first = LoadShader(kTinted);
    Shader* second = LoadShader("Shader \"Test/Other\"\nProperty _Gloss Float \"g\" 0.1\nSubShader\n Pass\n"
                                "  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n");
    Material* material = Object::Produce<Material>();
    material->SetShader(first);
    material->SetFloat(Name("_Gloss"), 0.8f);
    material->SetCustomRenderQueue(2600);
    material->SetOverrideTag(shadertag::kRenderType, shadertag::GetShaderTagID("Cutout"));
    material->EnableKeyword("FOG_LINEAR");
    material->SetShader(second);
    EXPECT_EQ(0.8f, material->GetFloat(Name("_Gloss")));
    // The second shader has no Queue tag, so the result is 2000, neither the custom 2600 nor the
    // first shader's 3001.
    EXPECT_EQ(2000, material->GetRenderQueue());
    EXPECT_FALSE(material->GetTag(shadertag::kRenderType, false).IsValid());
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_LINEAR"));

    LogCapture log;
    // Reading an undeclared property returns zero and logs an error naming the kind of property
    // asked for; the colour read below does the same with all-zero alpha.
    EXPECT_EQ(0.0f, material->GetFloat(Name("_Missing")));
    EXPECT_TRUE(log.Contains("Material doesn't have a float or range property '_Missing'"));
    EXPECT_EQ(0.0f, material->GetColor(Name("_Missing")).a);
    EXPECT_TRUE(log.Contains("Material doesn't have a color property '_Missing'"));

    // The shader going away leaves no material pointing at it.
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    EXPECT_EQ(second, data->shader);
    data->Release();
    // Destroys the shader while the material still uses it. The earlier data was released first,
    // so the next acquire shows the material's own state after the loss.
    DestroySingleObject(second);
    data = material->AcquireSharedMaterialData();
    // Compares only the address. The shader is gone, so the old pointer must not be followed.
    EXPECT_NE(second, data->shader);
    data->Release();
    DestroySingleObject(material);
    DestroySingleObject(first);
}

// With neither a shader nor an error shader, the material must still answer: queue 2000, zero for
// a float, and the failure value from SetPassFast instead of a crash.
TEST(Material, AMissingShaderUsesTheErrorShaderOrNothing)
{
    shader_test_support::FreshTables tables;
    LogCapture log;
    Material* material = Object::Produce<Material>();
    EXPECT_EQ(nullptr, material->GetShader()); // no error shader in this environment
    // The bound comes first, so this asks for at least one such message, not exactly one.
    EXPECT_LE(1u, log.CountContaining("Internal-ErrorShader.shader could not be loaded"));
    EXPECT_EQ(2000, material->GetRenderQueue());
    EXPECT_EQ(0.0f, material->GetFloat(Name("_Anything")));
    ShaderPassContext context;
    EXPECT_EQ(0xFFFFFFFFu, material->SetPassFast(0, context));
    DestroySingleObject(material);
}
} // namespace

namespace material_old_keys
{
// The older saved sheet: version 2, keys stored as records with a "name" field.
struct OldKey
{
    // The old types report the type names of the current ones, so that the generated type tree
    // looks like a tree of the real sheet and differs only in version and key layout.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
    // Orders by text, as the multimaps below require. Entries with equal names count as equivalent
    // and keep the order in which they were inserted.
    bool operator<(const OldKey& o) const { return name < o.name; }
    core::string name;
};

struct OldTexEnv
{
    static const char* GetTypeString() { return "OrreryTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
    PPtr<Object> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
};

// Stands in for the sheet as older data stored it. Field names and their order match what the
// current sheet reads; the keys are the part that differs, being records instead of plain strings.
struct OldSheet
{
    static const char* GetTypeString() { return "OrreryPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Colors, "m_Colors");
    }
    // Multimaps, because older data may hold a name more than once and a plain map would drop the
    // second entry before it was written.
    std::multimap<OldKey, OldTexEnv> m_TexEnvs;
    std::multimap<OldKey, float> m_Floats;
    std::multimap<OldKey, ColorRGBAf> m_Colors;
};

TEST(MaterialRecord, TheOlderKeyFormReadsIntoTheSameMaps)
{
    shader_test_support::FreshTables tables;
    OldSheet old;
    old.m_Floats.emplace(OldKey{"_Gloss"}, 0.25f);
    // Inserted after 0.25 under an equal key, so it is also written after it, and the reader has
    // to drop it.
    old.m_Floats.emplace(OldKey{"_Gloss"}, 0.75f); // the first of equal names wins
    old.m_Floats.emplace(OldKey{"_Cull"}, 1.0f);
    old.m_Colors.emplace(OldKey{"_Color"}, ColorRGBAf(1, 0.5f, 0, 1));
    OldTexEnv tex;
    tex.m_Scale = Vector2f(2, 3);
    old.m_TexEnvs.emplace(OldKey{"_MainTex"}, tex);
    TypeTree tree;
    // The tree describes the old layout and is handed to the read below. Without it the reader
    // could not tell that each key is a record with a field inside.
    transfer_test_support::GenerateTree(old, tree);
    const std::vector<uint8_t> bytes = transfer_test_support::WriteValue(old);

    OrreryPropertySheet sheet;
    transfer_test_support::ReadValue(bytes, sheet, kNoTransferInstructionFlags, &tree);
    // Three floats were written, but the two _Gloss entries fold into one, which leaves _Gloss and
    // _Cull.
    ASSERT_EQ(2u, sheet.m_Floats.size());
    EXPECT_EQ(0.25f, sheet.m_Floats.at(Name("_Gloss")));
    EXPECT_EQ(1.0f, sheet.m_Floats.at(Name("_Cull")));
    EXPECT_EQ(0.5f, sheet.m_Colors.at(Name("_Color")).g);
    EXPECT_EQ(3.0f, sheet.m_TexEnvs.at(Name("_MainTex")).m_Scale.y);
}
} // namespace material_old_keys

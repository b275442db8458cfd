/*
 * Builds one of several small test scenes, chosen by kind: a bright quad with or without bloom on
 * the camera, a red cube mirrored by one water plane or four tiles, or the lake's water. Add makes
 * the live objects, fills the script fields and writes their records into the level, mapping the
 * materials and shaders they use to ids in sharedassets0.assets. AddTo later writes those assets
 * under the same ids, reading the members Add left behind, so it must come after a successful Add.
 * The fixture owns what Add creates apart from the bloom behaviour, which sits on the caller's
 * camera.
 */
#include "Tools/DataBuilder/EffectsFixture.h"
#include "Tools/DataBuilder/TerrainFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bindings/Material/MaterialBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// The shader builder's sources folder (its library defines the path).
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace effects_fixture_detail
{
// Used both to match a MonoScript and to look up its class in the runtime, so the scripts made by
// AppendEffectsFixtureScripts must carry exactly this assembly name.
const char* const kGameAssembly = "Assembly-Game.dll";

const char* ShaderSources()
{
    return OrreryBuildPath_ORRERY_BUILTIN_SHADER_SOURCES();
}
// The script fields' values: the mode enums and a layer mask are 32-bit integers.
constexpr int32_t kWaterModeRefractive = 2;
// A mask with one bit for each layer: 1 is bit 0, so layer 0 alone. The water's layer 4 would be
// bit 16, and 1 & 16 is 0, which keeps the water itself out of the reflection's mask.
constexpr int32_t kDefaultLayerMask = 1;
// A layer index for SetLayer, not a mask like the value above.
constexpr int kWaterLayer = 4;

// Stores value into the named field of the behaviour's script instance.
template <class T> bool SetField(MonoBehaviour& behaviour, const char* name, const T& value)
{
    // The class is looked up by the behaviour's own script name with an empty namespace. A missing
    // class, a missing field and a missing instance all end in the same message and false.
    const core::string className = behaviour.GetScriptClassName();
    ScriptingClassPtr klass = scripting_class_from_fullname(kGameAssembly, "", className.c_str());
    ScriptingFieldPtr field = klass != nullptr ? scripting_class_get_field_from_name(klass, name) : nullptr;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (field == nullptr || instance == nullptr)
    {
        ErrorStringMsg("The effects fixture's %s has no field %s", className.c_str(), name);
        return false;
    }
    // The bytes go straight to the field's offset with no conversion, so T must have the same size
    // and layout as the script's field: int32_t for an enum or mask, bool for a flag, ColorRGBAf
    // for a colour, a ScriptingObjectPtr for an object reference.
    std::memcpy(reinterpret_cast<char*>(instance) + scripting_field_get_offset(field), &value, sizeof(T));
    return true;
}

// Gives the managed counterpart of a native object, the form in which a script's object field
// refers to it. Null stays null, so a field can be cleared the same way.
ScriptingObjectPtr Wrapper(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Adds the named script to go and returns it with a live instance, ready for SetField, or logs and
// returns null. When the instance could not be made, the behaviour stays attached to go and goes
// away with it.
MonoBehaviour* AddBehaviour(GameObject& go, const std::vector<MonoScript*>& scripts, const char* className)
{
    MonoScript* script = nullptr;
    // The search runs to the end of the list, so with duplicates the last match is taken.
    for (MonoScript* candidate : scripts)
        if (candidate->GetScriptClassName() == className && candidate->GetAssemblyName() == kGameAssembly)
            script = candidate;
    // Both halves are needed: the MonoScript that the record will refer to, and the loaded class
    // from which the instance is made.
    if (script == nullptr || scripting_class_from_fullname(kGameAssembly, "", className) == nullptr)
    {
        ErrorStringMsg("The effects fixture needs the managed runtime with %s and its script %s", kGameAssembly,
                       className);
        return nullptr;
    }
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    go.AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script));
    behaviour->SetScriptReferenceForBuild(PPtr<MonoScript>(script));
    // SetField writes into the instance's memory, so a behaviour without one must not reach the
    // callers.
    if (!behaviour->IsInstanceAlive())
    {
        ErrorStringMsg("The effects fixture could not make its %s", className);
        return nullptr;
    }
    return behaviour;
}

// A game object drawing the mesh with the material, or null.
GameObject* MakeDrawn(const char* name, Mesh* mesh, Material* material, const Vector3f& position,
                      const Quaternionf& rotation, const Vector3f& scale, GameObject* parent = nullptr)
{
    // Callers pass the result of builtinMesh straight in, so a mesh that was not found ends here,
    // before anything has been created.
    if (mesh == nullptr || material == nullptr)
        return nullptr;
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (go == nullptr)
        return nullptr;
    // The parent is set before the pose, so the position, rotation and scale below are applied
    // with the tile already in its place in the hierarchy.
    if (parent != nullptr)
        go->QueryTransform()->SetParent(parent->QueryTransform());
    go->QueryTransform()->SetPosition(position);
    go->QueryTransform()->SetRotation(rotation);
    go->QueryTransform()->SetLocalScale(scale);
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, TypeOf<MeshFilter>()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
    if (filter == nullptr || renderer == nullptr)
    {
        // A half-built object is destroyed here, since the caller gets only null and could not
        // free it. On success the caller has to keep the object, or have passed a parent that is
        // kept.
        DestroyObjectHighLevel(go);
        return nullptr;
    }
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    return go;
}

// Every object of the hierarchy, the root first, with its components (behaviours last).
bool WriteHierarchy(SerializedFileWriter& level, GameObject& go, int64_t& id)
{
    // The caller's id is advanced by one for each record: an object with three components starting
    // at 10 takes 10 to 13, and its first child starts at 14. Calls that share the counter
    // therefore get consecutive ids without overlap.
    bool ok = level.AddObject(id++, go);
    // The first pass writes everything but the behaviours, the second only the behaviours; each
    // component matches exactly one pass and is written once.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; ok && i < go.GetComponentCount(); ++i)
        {
            Orrery::Component* component = go.GetComponentPtrAtIndex(i);
            if ((dynamic_cast<MonoBehaviour*>(component) != nullptr) == (pass == 1))
                ok = level.AddObject(id++, *component);
        }
    Transform* transform = go.QueryTransform();
    for (int i = 0; ok && transform != nullptr && i < transform->GetChildrenCount(); ++i)
        ok = WriteHierarchy(level, transform->GetChild(i).GetGameObject(), id);
    return ok;
}

// Small deterministic generator for the noise and random textures.
uint32_t NextRandom(uint32_t& state)
{
    // The multiplication wraps modulo 2^32 by the rules of unsigned arithmetic. Only the top byte
    // is returned, 0 to 255, because the low bits of such a generator repeat after very short
    // cycles.
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// Expects width * height texels, row by row, as the lookup strip's 256 x 16 and the noise's 64 x
// 64 both supply. If the storage or the upload fails, the texture is destroyed and null returned;
// otherwise the caller owns it.
Texture2D* MakeTexture(const char* name, int width, int height, const std::vector<ColorRGBA32>& texels, bool point)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, Texture2D::kNoMipmap, 1) ||
        !texture->SetPixels32(0, texels.data(), int(texels.size())))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    // 0 is point filtering, 1 bilinear. The lookup strip is blended between its entries, while the
    // noise textures keep each texel distinct.
    texture->GetSettings().m_FilterMode = point ? 0 : 1;
    return texture;
}

// The identity lookup strip: 16 tiles of 16 x 16, red along a tile, green up it, blue across tiles.
std::vector<ColorRGBA32> LookupTexels()
{
    std::vector<ColorRGBA32> texels;
    // Multiplying by 17 spreads the steps 0 to 15 over the full 0 to 255. At x = 37, y = 3 the
    // tile is 2 and the column in it 5, giving red 85, green 51 and blue 34.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
            texels.push_back(ColorRGBA32(uint8_t((x % 16) * 17), uint8_t(y * 17), uint8_t((x / 16) * 17), 255));
    return texels;
}

// Makes 64 x 64 opaque texels: grey repeats one drawn value in all three channels, otherwise each
// channel gets a draw of its own. The differing seeds start the two textures at different points
// of the generator.
std::vector<ColorRGBA32> NoiseTexels(bool grey)
{
    uint32_t state = grey ? 0x6e6f6973u : 0x72616e64u;
    std::vector<ColorRGBA32> texels;
    for (int i = 0; i < 64 * 64; ++i)
    {
        const uint8_t r = uint8_t(NextRandom(state));
        texels.push_back(grey ? ColorRGBA32(r, r, r, 255)
                              : ColorRGBA32(r, uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), 255));
    }
    return texels;
}

// Binary mode keeps the source's bytes as they are, line endings included. When the file cannot be
// opened, text is left untouched.
bool ReadShaderSource(const char* name, std::string& text)
{
    std::ifstream file(std::string(ShaderSources()) + "/" + name, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream stream;
    stream << file.rdbuf();
    text = stream.str();
    return true;
}

// Builds a shader source into a record and stores it raw under localID. The Shader objects made in
// Add serve only as identities for references; the shader's real contents enter the file here.
bool AddShaderRecord(SerializedFileWriter& assets, int64_t localID, const char* source, bool simpleTag)
{
    std::vector<uint8_t> record;
    if (!simpleTag)
    {
        if (!BuildBuiltinShaderRecord(source, record))
            return false;
    }
    else
    {
        // The same water drawn by a shader whose mode tag caps it at simple.
        std::string text;
        // The match is exact, spacing included, and only the first occurrence is replaced. A
        // source that cannot be read is handled like one without the tag, so both give the message
        // below.
        const std::string tag = "Tag WaterMode Refractive";
        const size_t at = ReadShaderSource(source, text) ? text.find(tag) : std::string::npos;
        core::string error;
        if (at == std::string::npos)
        {
            ErrorStringMsg("The effects fixture found no water-mode tag in %s", source);
            return false;
        }
        text.replace(at, tag.size(), "Tag WaterMode Simple");
        // The edited text no longer comes from a file, so the sources folder is passed along with
        // it.
        if (!BuildShaderRecord(text.c_str(), record, error, ShaderSources()))
        {
            ErrorStringMsg("The effects fixture's simple water does not build: %s", error.c_str());
            return false;
        }
    }
    return assets.AddRawObject(localID, TypeOf<Shader>()->GetPersistentTypeID(), record.data(), record.size());
}
} // namespace effects_fixture_detail

// Puts the surface half the lake's depth below the shore, but never below height 0 in the
// terrain's own space. A shore of 10 with depth 4 gives 8; a shore of 1 with depth 4 would give -1
// and is raised to 0. The terrain's position is added last.
Vector3f LakeWaterCentre(const LakeTerrainSource& lake)
{
    const float level = std::max(0.0f, lake.shore - lake.lakeDepth * 0.5f);
    return lake.position + Vector3f(lake.lakeX, level, lake.lakeZ);
}

// The lake's diameter, so that a square of this side centred on the lake covers the whole circle,
// its corners reaching beyond it.
float LakeWaterSide(const LakeTerrainSource& lake)
{
    return 2.0f * lake.lakeRadius;
}

// Appends one script for each fixture name, without a namespace, as AddBehaviour looks them up.
// Add derives a script's local id from its index in the list, so the order must match the order of
// the script records in their file.
void AppendEffectsFixtureScripts(std::vector<MonoScript*>& scripts)
{
    for (const char* name : kEffectsFixtureScripts)
    {
        MonoScript* script = Object::Produce<MonoScript>();
        script->Init(core::string(name), core::string(), core::string(effects_fixture_detail::kGameAssembly), 0);
        script->SetName(name);
        scripts.push_back(script);
    }
}

// Scene objects go first, newest to oldest, as they still refer to the assets; materials then go
// before the shaders they use. Assets that a kind did not need are null and skipped.
SceneEffectsFixture::~SceneEffectsFixture()
{
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it);
    for (Object* asset : std::vector<Object*>{waterMaterial, unlitMaterial, effectShader, waterShader, textures[0],
                                              textures[1], textures[2]})
        if (asset != nullptr)
            DestroySingleObject(asset);
}

// Returns false as soon as a step fails, possibly with some records already written to the level.
// Whatever was made by then is held in the members and freed by the destructor. On success id is
// the next free one.
bool SceneEffectsFixture::Add(SerializedFileWriter& level, int kind, const std::vector<MonoScript*>& scripts,
                              int scriptsFile, int64_t firstScriptLocalID, GameObject& cameraObject, Shader* unlit,
                              const std::function<Mesh*(const char*)>& builtinMesh, int64_t& id)
{
    using namespace effects_fixture_detail;
    if (kind <= kEffectsFixtureNone || kind > kEffectsFixtureLakeWater || unlit == nullptr)
    {
        ErrorStringMsg("The effects fixture has no kind %d", kind);
        return false;
    }
    // References are written as a file and a local id, so every outside object has to be mapped
    // before a record that points to it is added.
    for (size_t i = 0; i < scripts.size(); ++i)
        level.MapExternalObject(scripts[i]->GetInstanceID(), scriptsFile, firstScriptLocalID + int64_t(i));
    const int assetsFile = level.AddExternal("sharedassets0.assets");

    // The camera, up and back, pitched down at the scene (the lake's scene camera already looks at it).
    const Vector3f eye(kEffectsFixtureCameraPosition[0], kEffectsFixtureCameraPosition[1],
                       kEffectsFixtureCameraPosition[2]);
    // The pitch is given in degrees and converted to radians: 30 becomes about 0.524.
    const Quaternionf view = EulerToQuaternion(
        Vector3f(kEffectsFixtureCameraPitchDegrees * 3.14159265f / 180.0f, 0.0f, 0.0f), math::kOrderZXY);
    if (kind != kEffectsFixtureLakeWater)
    {
        cameraObject.QueryTransform()->SetPosition(eye);
        cameraObject.QueryTransform()->SetRotation(view);
    }

    Tintwork::FastPropertyName colour;
    colour.Init("_Color");
    unlitMaterial = Object::Produce<Material>();
    if (unlitMaterial == nullptr)
        return false;
    unlitMaterial->SetShader(unlit);
    level.MapExternalObject(unlitMaterial->GetInstanceID(), assetsFile, kEffectsFixtureUnlitMaterialLocalID);

    // Made for every kind, although nothing here draws with them, because AddTo writes all three
    // whenever there is an unlit material.
    textures[0] = MakeTexture("Effects Lookup Strip", 256, 16, LookupTexels(), false);
    textures[1] = MakeTexture("Effects Noise", 64, 64, NoiseTexels(true), true);
    textures[2] = MakeTexture("Effects Random", 64, 64, NoiseTexels(false), true);
    if (textures[0] == nullptr || textures[1] == nullptr || textures[2] == nullptr)
        return false;

    const Quaternionf none = Quaternionf::identity();
    bool ok = true;
    // The range checks rely on the order of the kind constants: the quad and bloom kinds come
    // before the water kinds, and the lake is last.
    if (kind <= kEffectsFixtureBloomWithoutShader)
    {
        unlitMaterial->SetName("Effects Bright Quad");
        unlitMaterial->m_SavedProperties.m_Colors[colour] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        // Rotating the forward offset by the camera's own view puts the quad on the axis the
        // camera looks along, and giving it the same rotation makes it face the camera squarely.
        // With no pitch this is just the eye moved along z.
        const Vector3f centre = eye + RotateVectorByQuat(view, Vector3f(0.0f, 0.0f, kEffectsFixtureQuadDistance));
        GameObject* quad = MakeDrawn("Bright Quad", builtinMesh("Quad.fbx"), unlitMaterial, centre, view,
                                     Vector3f(kEffectsFixtureQuadSide, kEffectsFixtureQuadSide, 1.0f));
        if (quad == nullptr)
            return false;
        objects.push_back(quad);
        ok = WriteHierarchy(level, *quad, id);
        if (ok && kind != kEffectsFixtureBrightQuad)
        {
            // Only this behaviour of the camera is written here, through its own AddObject below,
            // after its field has been set so that the record holds the value.
            MonoBehaviour* bloom = AddBehaviour(cameraObject, scripts, "BloomOptimized");
            ok = bloom != nullptr;
            if (ok && kind == kEffectsFixtureBloom)
            {
                // An empty shader that gives the field something to refer to; AddTo stores the
                // built one under the same id. The kind without a shader skips this and leaves the
                // field as the new instance has it.
                effectShader = Object::Produce<Shader>();
                level.MapExternalObject(effectShader->GetInstanceID(), assetsFile, kEffectsFixtureEffectShaderLocalID);
                ok = SetField(*bloom, "fastBloomShader", Wrapper(effectShader));
            }
            ok = ok && level.AddObject(id++, *bloom);
        }
        return ok;
    }

    // The lake's water mirrors what stands in and around the basin: its trees and ridge.
    if (kind == kEffectsFixtureLakeWater)
    {
        LakeTerrainSource lake;
        if (!LoadLakeTerrainSource(lake))
            return false;
        // AddTo writes the unlit material for every kind, but in this one no object draws with it.
        unlitMaterial->SetName("Effects Unused");
        waterShader = Object::Produce<Shader>();
        waterMaterial = Object::Produce<Material>();
        if (waterShader == nullptr || waterMaterial == nullptr)
            return false;
        waterMaterial->SetName("Lake Water");
        waterMaterial->SetShader(waterShader);
        level.MapExternalObject(waterShader->GetInstanceID(), assetsFile, kEffectsFixtureWaterShaderLocalID);
        level.MapExternalObject(waterMaterial->GetInstanceID(), assetsFile, kEffectsFixtureWaterMaterialLocalID);
        // A lake of radius 25 has a side of 50 and so a scale of 5. Height keeps scale 1, as the
        // plane is flat.
        const float scale = LakeWaterSide(lake) / 10.0f; // the plane mesh is 10 x 10
        GameObject* water = MakeDrawn("Lake Water", builtinMesh("New-Plane.fbx"), waterMaterial, LakeWaterCentre(lake),
                                      none, Vector3f(scale, 1.0f, scale));
        if (water == nullptr)
            return false;
        objects.push_back(water);
        water->SetLayer(kWaterLayer);
        MonoBehaviour* behaviour = AddBehaviour(*water, scripts, "Water");
        return behaviour != nullptr && SetField(*behaviour, "waterMode", kWaterModeRefractive) &&
               WriteHierarchy(level, *water, id);
    }

    // The red cube the water mirrors.
    unlitMaterial->SetName("Effects Red");
    unlitMaterial->m_SavedProperties.m_Colors[colour] = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    const float side = kEffectsFixtureCubeSide;
    GameObject* cube = MakeDrawn(
        "Red Cube", builtinMesh("Cube.fbx"), unlitMaterial,
        Vector3f(kEffectsFixtureCubePosition[0], kEffectsFixtureCubePosition[1], kEffectsFixtureCubePosition[2]), none,
        Vector3f(side, side, side));
    if (cube == nullptr)
        return false;
    objects.push_back(cube);
    ok = WriteHierarchy(level, *cube, id);

    waterShader = Object::Produce<Shader>();
    waterMaterial = Object::Produce<Material>();
    if (!ok || waterShader == nullptr || waterMaterial == nullptr)
        return false;
    // Remembered for AddTo, which picks the shader text by it. The behaviour below asks for
    // refractive water in either case, so the shader's tag is the only difference between the
    // simple kind and the ordinary one.
    simpleWaterTag = kind == kEffectsFixtureSimpleWater;
    waterMaterial->SetName("Effects Water");
    waterMaterial->SetShader(waterShader);
    level.MapExternalObject(waterShader->GetInstanceID(), assetsFile, kEffectsFixtureWaterShaderLocalID);
    level.MapExternalObject(waterMaterial->GetInstanceID(), assetsFile, kEffectsFixtureWaterMaterialLocalID);

    // A single plane at its own size, 10 x 10 around the origin, is enough for every remaining
    // kind but the tiled one.
    if (kind != kEffectsFixtureTiledWater)
    {
        GameObject* lake = MakeDrawn("Water", builtinMesh("New-Plane.fbx"), waterMaterial, Vector3f(0, 0, 0), none,
                                     Vector3f(1.0f, 1.0f, 1.0f));
        if (lake == nullptr)
            return false;
        objects.push_back(lake);
        lake->SetLayer(kWaterLayer);
        MonoBehaviour* water = AddBehaviour(*lake, scripts, "Water");
        return water != nullptr && SetField(*water, "waterMode", kWaterModeRefractive) &&
               WriteHierarchy(level, *lake, id);
    }

    // Four tiles of one material around the cube, under the reflection's parent.
    GameObject* parent = CreateGameObject("Tiled Water", "Transform", nullptr);
    if (parent == nullptr)
        return false;
    // Only the parent is kept in the list: the tiles hang from it and are destroyed with it.
    objects.push_back(parent);
    parent->SetLayer(kWaterLayer);
    // The reflection's OnEnable and OnDisable run here too and switch the global water keywords.
    RegisterMaterialBindings();
    MonoBehaviour* base = AddBehaviour(*parent, scripts, "WaterBase");
    MonoBehaviour* reflection = AddBehaviour(*parent, scripts, "PlanarReflection");
    // The material is passed as its managed wrapper, while the tiles further down store the
    // instances of these two behaviours themselves. Both must therefore exist before the first
    // tile is made.
    ok = base != nullptr && reflection != nullptr && SetField(*base, "sharedMaterial", Wrapper(waterMaterial)) &&
         SetField(*base, "useDepthTexture", false) && SetField(*reflection, "reflectionMask", kDefaultLayerMask) &&
         SetField(*reflection, "clearColor", ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    const float half = kEffectsFixtureTileSide / 2.0f, scale = kEffectsFixtureTileSide / 10.0f;
    for (int i = 0; ok && i < 4; ++i)
    {
        // Bit 0 of i picks the side in x, bit 1 the side in z. With tiles of 50, half is 25: tile
        // 0 lies at x -25 and 25 before the cube's z, tile 3 at x 25 and 25 beyond it. The four
        // meet edge to edge around x = 0 and the cube's z.
        const Vector3f at((i & 1) ? half : -half, 0.0f, kEffectsFixtureCubePosition[2] + ((i & 2) ? half : -half));
        GameObject* tile = MakeDrawn("Water Tile", builtinMesh("New-Plane.fbx"), waterMaterial, at, none,
                                     Vector3f(scale, 1.0f, scale), parent);
        ok = tile != nullptr;
        if (!ok)
            break;
        tile->SetLayer(kWaterLayer);
        MonoBehaviour* behaviour = AddBehaviour(*tile, scripts, "WaterTile");
        ok = behaviour != nullptr && SetField(*behaviour, "reflection", reflection->GetInstance()) &&
             SetField(*behaviour, "waterBase", base->GetInstance());
    }
    // Written once, after every field is set, so the records hold the final values: the parent and
    // its two behaviours first, then tile by tile.
    return ok && WriteHierarchy(level, *parent, id);
}

// Writes the assets under the ids that Add gave the level for them, so the two must use the same
// constants. Once the unlit material exists the textures are dereferenced unchecked, hence the
// need for Add to have succeeded.
bool SceneEffectsFixture::AddTo(SerializedFileWriter& assets) const
{
    using namespace effects_fixture_detail;
    // Without a fixture in the scene there is nothing to write, which counts as success.
    if (unlitMaterial == nullptr)
        return true;
    bool ok = assets.AddObject(kEffectsFixtureUnlitMaterialLocalID, *unlitMaterial) &&
              assets.AddObject(kEffectsFixtureLookupLocalID, *textures[0]) &&
              assets.AddObject(kEffectsFixtureNoiseLocalID, *textures[1]) &&
              assets.AddObject(kEffectsFixtureRandomLocalID, *textures[2]);
    if (ok && effectShader != nullptr)
    {
        assets.MapExternalObject(effectShader->GetInstanceID(), 0, kEffectsFixtureEffectShaderLocalID);
        ok = AddShaderRecord(assets, kEffectsFixtureEffectShaderLocalID, "BloomOptimized.shader", false);
    }
    // Add goes on only when both the water material and its shader were made, so testing the
    // material covers the shader too.
    if (ok && waterMaterial != nullptr)
    {
        // File 0 is the file being written. The shader goes in as raw bytes, which do not tell the
        // writer which object they stand for, so the mapping must be made before the material that
        // refers to the shader is added.
        assets.MapExternalObject(waterShader->GetInstanceID(), 0, kEffectsFixtureWaterShaderLocalID);
        ok = AddShaderRecord(assets, kEffectsFixtureWaterShaderLocalID, "Water.shader", simpleWaterTag) &&
             assets.AddObject(kEffectsFixtureWaterMaterialLocalID, *waterMaterial);
    }
    return ok;
}

#pragma once
// Scene 0's image-effect and water fixtures (DataBuilderOptions::effectsFixture),
// for a build without the lit scene and with a camera clearing to black:
//
//   bright quad   a white quad straight ahead of the camera, with or without a
//                 BloomOptimized on the camera (its shader field empty in one kind);
//   water         a Water plane (layer "Water") under a red cube, the water's shader
//                 refractive, or built again with its mode tag saying simple;
//   tiled water   the red cube over four WaterTile quads under a parent with
//                 WaterBase and PlanarReflection, sharing one material;
//   lake water    a refractive Water plane over the lake terrain's basin
//                 (DataBuilderOptions::lakeTerrain), at the level LakeWaterCentre
//                 gives; the scene camera stays where it is.
//
// The behaviours are records of the game's scripts ("Assembly-Game.dll", which the
// build's assemblies and the managed runtime must hold) whose fields name the
// shaders and materials below. Every kind also stores a lookup strip (the identity,
// 256 x 16), a noise texture and a random texture, drawn by code.
//
//   SceneEffectsFixture fixture;
//   fixture.Add(level, kind, scripts, scriptsFile, firstScriptLocalID, camera, unlit, mesh, id);
//   fixture.AddTo(sharedAssetsWriter);   // shaders, materials and textures
//
// Tools only: main thread, while the builder runs.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <functional>
#include <vector>

class GameObject;
class Material;
class Mesh;
class MonoBehaviour;
class MonoScript;
class SerializedFileWriter;
class Shader;
class Texture2D;
struct LakeTerrainSource;

enum EffectsFixtureKind : int
{
    kEffectsFixtureNone = 0,
    kEffectsFixtureBrightQuad = 1,
    kEffectsFixtureBloom = 2,
    kEffectsFixtureBloomWithoutShader = 3,
    kEffectsFixtureWater = 4,
    kEffectsFixtureSimpleWater = 5,
    kEffectsFixtureTiledWater = 6,
    kEffectsFixtureLakeWater = 7
};

// Local ids in "sharedassets0.assets".
constexpr int64_t kEffectsFixtureEffectShaderLocalID = 40;
constexpr int64_t kEffectsFixtureWaterShaderLocalID = 41;
constexpr int64_t kEffectsFixtureWaterMaterialLocalID = 42;
constexpr int64_t kEffectsFixtureUnlitMaterialLocalID = 43;
constexpr int64_t kEffectsFixtureLookupLocalID = 44;
constexpr int64_t kEffectsFixtureNoiseLocalID = 45;
constexpr int64_t kEffectsFixtureRandomLocalID = 46;

// The camera of every kind: here, pitched down this far (degrees), field of view 60.
constexpr float kEffectsFixtureCameraPosition[3] = {0.0f, 3.0f, -6.0f};
constexpr float kEffectsFixtureCameraPitchDegrees = 20.0f;
// The bright quad: its centre and side (it faces the camera, square to its view).
constexpr float kEffectsFixtureQuadDistance = 5.0f;
constexpr float kEffectsFixtureQuadSide = 1.0f;
// The red cube's centre and side; the water lies at y 0 (a 10 x 10 plane, or four 4 x 4 tiles).
constexpr float kEffectsFixtureCubePosition[3] = {0.0f, 1.2f, 2.0f};
constexpr float kEffectsFixtureCubeSide = 1.5f;
constexpr float kEffectsFixtureTileSide = 4.0f;
// The water's own colour (the shader's "_WaterColor").
constexpr ColorRGBA32 kEffectsFixtureWaterColour = ColorRGBA32(26, 77, 128, 255);
// The fixture's script classes, in the order AppendEffectsFixtureScripts adds them.
constexpr const char* kEffectsFixtureScripts[] = {"BloomOptimized", "Water", "WaterBase", "PlanarReflection",
                                                  "WaterTile"};

// The lake water's centre in the world: over the basin's middle, half the lake's depth
// below the shore, so the shore plain hides the plane's square corners and the trees on
// the basin's floor stand out of the water.
Vector3f LakeWaterCentre(const LakeTerrainSource& lake);
// The side of the square lake water: the basin's diameter.
float LakeWaterSide(const LakeTerrainSource& lake);

// The script records the fixture's behaviours name, appended to the build's scripts.
void AppendEffectsFixtureScripts(std::vector<MonoScript*>& scripts);

struct SceneEffectsFixture
{
    std::vector<GameObject*> objects;
    Shader* effectShader = nullptr;
    Shader* waterShader = nullptr;
    Material* waterMaterial = nullptr;
    Material* unlitMaterial = nullptr;
    Texture2D* textures[3] = {nullptr, nullptr, nullptr};
    bool simpleWaterTag = false;
    SceneEffectsFixture() = default;
    SceneEffectsFixture(const SceneEffectsFixture&) = delete;
    SceneEffectsFixture& operator=(const SceneEffectsFixture&) = delete;
    ~SceneEffectsFixture();
    // Places the camera and writes the kind's objects and behaviours into the level;
    // scripts are mapped to scriptsFile at firstScriptLocalID + index; unlit is the
    // "Unlit/Color" stand-in. False (logged) when a part cannot be made.
    bool Add(SerializedFileWriter& level, int kind, const std::vector<MonoScript*>& scripts, int scriptsFile,
             int64_t firstScriptLocalID, GameObject& cameraObject, Shader* unlit,
             const std::function<Mesh*(const char*)>& builtinMesh, int64_t& id);
    // The shader records, the materials and the textures (nothing before Add).
    bool AddTo(SerializedFileWriter& assets) const;
};

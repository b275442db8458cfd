#pragma once
// Scene 0's lake terrain (DataBuilderOptions::lakeTerrain): a terrain data asset
// whose height map is generated from the parameters of Content/Terrain/Lake.terrain
// (a shore plain, a round lake sunk below it and a ridge across the far edge),
// with two splat layers drawn by code (a sand checker and grass) weighted by an
// alpha map that follows height and slope, and a terrain game object (terrain
// and terrain collider) that draws it with the diffuse splat shaders. Its trees
// (a mesh-tree prefab of a trunk and a cone crown, placed where the source says)
// sway in the wind of a directional wind zone, which a calm lake leaves out.
//
//   SceneLakeTerrain lake;
//   lake.Add(level, *preload, id);                 // the scene's records
//   lake.AddTo(sharedAssetsWriter);                // data, textures and shaders
//
// The shaders join the scene's preload table, so they are loaded by name before
// the terrain looks them up. Tool code, main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class GameObject;
class Material;
class Mesh;
class PreloadData;
class SerializedFileWriter;
class Shader;
class TerrainData;
class Texture2D;

// Local ids in "sharedassets0.assets".
constexpr int64_t kLakeTerrainDataLocalID = 20;
constexpr int64_t kLakeSandTextureLocalID = 21;
constexpr int64_t kLakeGrassTextureLocalID = 22;
constexpr int64_t kLakeAlphamapLocalID = 23;
// From this id on: the splat shaders of material kind 1 (base map, add pass, first pass)
// and the three detail shaders (billboard, vertex-lit, waving).
constexpr int64_t kLakeFirstShaderLocalID = 24;
constexpr int kLakeShaderCount = 6;
// The tree prefab: its mesh, material, game object with transform, mesh filter and mesh
// renderer, and from kLakeFirstTreeShaderLocalID on the imposter, tree and billboard shaders.
constexpr int64_t kLakeTreeMeshLocalID = 30;
constexpr int64_t kLakeTreeMaterialLocalID = 31;
constexpr int64_t kLakeTreePrefabLocalID = 32;
constexpr int64_t kLakeFirstTreeShaderLocalID = 36;
constexpr int kLakeTreeShaderCount = 3;

// The parameters of a lake source; heights and places in terrain units from its corner.
struct LakeTerrainSource
{
    int levels = 3;
    Vector3f size{128.0f, 24.0f, 128.0f};
    Vector3f position{-64.0f, -3.0f, -16.0f};
    float shore = 3.0f;
    float lakeX = 64.0f, lakeZ = 40.0f, lakeRadius = 22.0f, lakeDepth = 4.0f;
    float ridgeStart = 0.7f, ridgeHeight = 20.0f;
    float sandHeight = 4.5f, sandSlope = 0.6f;
    ColorRGBA32 checker[2] = {ColorRGBA32(214, 196, 140, 255), ColorRGBA32(150, 132, 92, 255)};
    ColorRGBA32 grass{70, 128, 48, 255};
    float tile = 4.0f;
    int alphamap = 64;
    int basemap = 64;
    float basemapDistance = 1000.0f; // past it the terrain draws its base map
    // Trees: where they stand (x, z from the corner), their height and crown colour.
    std::vector<Vector2f> trees;
    float treeHeight = 4.0f;
    ColorRGBA32 crown{176, 64, 32, 255};
    // The wind zone: main strength, turbulence, pulse magnitude and frequency.
    float wind[4] = {2.0f, 0.5f, 0.8f, 1.0f};
    // Waving grass of the grass texture over the rectangle x0 z0 x1 z1 (none when empty).
    float meadow[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // The terrain's height at a point (clamped to 0..size.y).
    float Height(float x, float z) const;
    // The sand layer's weight there (grass takes the rest).
    float SandWeight(float x, float z) const;
};

// Reads "key value..." statements ("#" comments); false with a message naming the line.
bool ReadLakeTerrainSource(const char* text, LakeTerrainSource& out, core::string& error);
// Content/Terrain/Lake.terrain of this repository.
bool LoadLakeTerrainSource(LakeTerrainSource& out);

struct SceneLakeTerrain
{
    LakeTerrainSource source;
    TerrainData* data = nullptr;
    Texture2D* sand = nullptr;
    Texture2D* grass = nullptr;
    Texture2D* alphamap = nullptr;
    Shader* shaders[kLakeShaderCount] = {};
    GameObject* terrain = nullptr;
    Mesh* treeMesh = nullptr;
    Material* treeMaterial = nullptr;
    GameObject* treePrefab = nullptr;
    Shader* treeShaders[kLakeTreeShaderCount] = {};
    GameObject* wind = nullptr;

    SceneLakeTerrain() = default;
    SceneLakeTerrain(const SceneLakeTerrain&) = delete;
    SceneLakeTerrain& operator=(const SceneLakeTerrain&) = delete;
    ~SceneLakeTerrain();
    // The terrain object's records (and the wind zone's unless calm) into the level and
    // the shaders into the preload table; false when the source or a part is missing.
    bool Add(SerializedFileWriter& level, PreloadData& preload, int64_t& id, bool calm = false);
    // The data, textures, tree prefab and shader records (nothing before Add).
    bool AddTo(SerializedFileWriter& assets) const;
};

#pragma once
// Lightmapped scenes for additive loading (DataBuilderOptions::additiveLightmapScenes):
// scenes 1 and 2 each carry their own lightmap settings (non-directional, RGBM
// lightmaps of one texel colour each) and a grey quad above the first scene's cube
// that reads one of them; their cameras are disabled, so loaded over the first
// scene they add only their quads. Scene 1 holds two lightmaps, its quad reading
// the second; scene 2 one, read by its quad. Merged after the first scene's one
// lightmap, scene 2's quad reads lightmap 3, and lightmap 1 once scene 1 unloads.
//
//   SceneLightmaps lightmaps;
//   lightmaps.Add(level, sceneIndex, standard, quadMesh, sharedAssetsFileIndex, id);
//   lightmaps.AddTo(sharedAssetsWriter);
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <vector>

class GameObject;
class LightmapSettings;
class Material;
class Mesh;
class SerializedFileWriter;
class Shader;
class Texture2D;

// Per additive scene (index 1 and 2): its lightmaps' texels, the lightmap its quad reads,
// and where the quad stands (side kAdditiveQuadSide, facing the camera).
constexpr int kAdditiveSceneLightmapCounts[2] = {2, 1};
constexpr ColorRGBA32 kAdditiveSceneTexels[2][2] = {{ColorRGBA32(0, 255, 0, 20), ColorRGBA32(255, 0, 0, 20)},
                                                    {ColorRGBA32(0, 0, 255, 20), ColorRGBA32(0, 0, 0, 0)}};
constexpr int kAdditiveQuadLightmap[2] = {1, 0};
constexpr float kAdditiveQuadPositions[2][3] = {{-0.55f, 2.1f, 0.5f}, {0.55f, 2.1f, 0.5f}};
constexpr float kAdditiveQuadSide = 0.8f;
// The quads' material colour: grey, so that sun, ambient and lightmap stay below white.
constexpr float kAdditiveQuadGrey = 0.5f;
// Local ids in the scene's "sharedassets<N>.assets".
constexpr int64_t kAdditiveQuadMaterialLocalID = 3;
constexpr int64_t kAdditiveFirstLightmapLocalID = 10;

struct SceneLightmaps
{
    std::vector<Texture2D*> lightmaps;
    Material* material = nullptr;
    LightmapSettings* settings = nullptr;
    GameObject* quad = nullptr;
    SceneLightmaps() = default;
    SceneLightmaps(const SceneLightmaps&) = delete;
    SceneLightmaps& operator=(const SceneLightmaps&) = delete;
    ~SceneLightmaps();
    // The lightmaps, the material, the settings and the quad of scene `sceneIndex` (1 or 2) into
    // the level; `sharedAssets` is the level's external index of the scene's shared assets.
    bool Add(SerializedFileWriter& level, int sceneIndex, Shader* standard, Mesh* quadMesh, int sharedAssets,
             int64_t& id);
    // The lightmaps and the material into the shared assets (nothing before Add).
    bool AddTo(SerializedFileWriter& assets) const;
};

#pragma once
// Scene 0's probe-lit sphere (DataBuilderOptions::lightProbeSphere): a white
// sphere between baked light probes of two colours, lit by their blend. The
// `LightProbes` asset holds four probes on one tetrahedron large enough to
// enclose the scene's other renderers too: the two probes of the first colour
// lie on the plane x = centre - side, the two of the second on x = centre + side,
// and the sphere stands a quarter of the way from the first pair to the second,
// so any point there weighs the first colour 0.75 and the second 0.25.
//
//   SceneLightProbes probes;
//   probes.Make(standard);               // before the lightmap settings name the asset
//   probes.AddSphere(level, sharedAssets, sphereMesh, id);
//   probes.AddTo(sharedAssetsWriter);
#include "Runtime/Camera/LightProbes.h"

#include <cstdint>

class GameObject;
class Material;
class Mesh;
class SerializedFileWriter;
class Shader;

// Local ids in "sharedassets0.assets".
constexpr int64_t kSceneLightProbesLocalID = 11;
constexpr int64_t kSceneProbeSphereMaterialLocalID = 12;
// The sphere (diameter 1, resting on the plane in front of the cube, below it in the
// camera's view) and the probes' constant SH terms (r, g, b).
constexpr float kSceneProbeSpherePosition[3] = {0.0f, 0.5f, -2.2f};
constexpr float kSceneProbeColours[2][3] = {{0.4f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.4f}};
// The weight of the first colour at the sphere.
constexpr float kSceneProbeSphereFirstWeight = 0.75f;

// The asset's tetrahedralization: positions 0 and 1 take the first colour, 2 and 3 the second.
LightProbes::LightProbeData MakeSceneProbeData();

struct SceneLightProbes
{
    LightProbes* probes = nullptr;
    Material* material = nullptr;
    GameObject* sphere = nullptr;
    SceneLightProbes() = default;
    SceneLightProbes(const SceneLightProbes&) = delete;
    SceneLightProbes& operator=(const SceneLightProbes&) = delete;
    ~SceneLightProbes();
    // The asset with its baked harmonics, and the sphere's white "Standard" material.
    bool Make(Shader* standard);
    // The sphere's objects into the level, its material and the asset named in the shared assets.
    bool AddSphere(SerializedFileWriter& level, int sharedAssets, Mesh* sphereMesh, int64_t& id);
    // The asset and the material into the shared assets (nothing before Make).
    bool AddTo(SerializedFileWriter& assets) const;
};

#pragma once
// Scene 0's probe-lit spheres (DataBuilderOptions::lightProbeSphere): white
// spheres between baked light probes of two colours, lit by their blend, the
// second through a light probe proxy volume on its own object (where the device
// has no proxy-volume support its renderer blends the probes instead). The
// `LightProbes` asset holds four probes on one tetrahedron large enough to
// enclose the scene's other renderers too: the two probes of the first colour
// lie on the plane x = centre - side, the two of the second on x = centre + side,
// and the spheres stand a quarter of the way from the first pair to the second,
// so any point there weighs the first colour 0.75 and the second 0.25.
//
//   SceneLightProbes probes;
//   probes.Make(standard);               // before the lightmap settings name the asset
//   probes.AddSpheres(level, sharedAssets, sphereMesh, id);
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
// The spheres (diameter 1): the first resting on the plane in front of the cube, below
// it in the camera's view, the second, with the proxy volume, behind and above the cube.
constexpr float kSceneProbeSpherePositions[2][3] = {{0.0f, 0.5f, -2.2f}, {0.0f, 1.6f, 1.5f}};
// And the probes' constant SH terms (r, g, b).
constexpr float kSceneProbeColours[2][3] = {{0.4f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.4f}};
// The weight of the first colour at both spheres.
constexpr float kSceneProbeSphereFirstWeight = 0.75f;

// The asset's tetrahedralization: positions 0 and 1 take the first colour, 2 and 3 the second.
LightProbes::LightProbeData MakeSceneProbeData();

// The one cell over four probes: its inverse barycentric matrix, and every
// neighbour the cell itself (a walk from outside extrapolates its weights).
Tetrahedron MakeSingleTetrahedronCell(const Vector3f positions[4]);

struct SceneLightProbes
{
    LightProbes* probes = nullptr;
    Material* material = nullptr;
    GameObject* spheres[2] = {nullptr, nullptr};
    SceneLightProbes() = default;
    SceneLightProbes(const SceneLightProbes&) = delete;
    SceneLightProbes& operator=(const SceneLightProbes&) = delete;
    ~SceneLightProbes();
    // The asset with its baked harmonics, and the sphere's white "Standard" material.
    bool Make(Shader* standard);
    // The spheres' objects into the level, their material and the asset named in the shared assets.
    bool AddSpheres(SerializedFileWriter& level, int sharedAssets, Mesh* sphereMesh, int64_t& id);
    // The asset and the material into the shared assets (nothing before Make).
    bool AddTo(SerializedFileWriter& assets) const;
};

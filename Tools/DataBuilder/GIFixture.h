#pragma once
// The realtime-GI fixture of scene 0 (DataBuilderOptions::giFixture): the lit
// scene's plane is one GI system drawn with the realtime lightmap, the sun is
// its directional light, and a sphere above the plane is lit through a probe
// set around it. The precompute's output lies in the scene's "GI" folder below
// the Data folder ("GI/level0": the player finds a scene by its level file name), and the scene's lightmap
// settings carry the mapping of the system and the probe set.
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

#include <functional>

class GameObject;
class LightmapSettings;
class Material;
class Mesh;
class SerializedFileWriter;

constexpr Hash128 kGIFixturePlaneSystem(0x3f6f78696c706c61ull, 0x6e65000000000001ull);
constexpr Hash128 kGIFixtureProbeSet(0x5a70726f62657365ull, 0x7400000000000001ull);
// The plane's system has this many texels a side; the sphere stands here.
constexpr int kGIFixtureSystemSide = 8;
constexpr float kGIFixtureSpherePosition[3] = {1.5f, 1.0f, 0.0f};
// The game object of the fixture's on-awake realtime reflection probe.
constexpr const char* kGIFixtureReflectionProbeName = "GI Reflection Probe";

// The fixture's precompute input: the plane (6 m × 6 m at y = 0, facing up, like the
// lit scene's scaled "New-Plane.fbx") and the probes around the sphere.
GIPrecomputeScene MakeGIFixtureScene();

// The scene's light probes for the fixture's probe set: the set's records, and one cell over its four probes.
LightProbes::LightProbeData MakeGIFixtureProbeData(const GIPrecomputeProbeSet& set);

// Where the runtime looks for the GI data of the scene with that build index below the Data folder.
core::string GIFixtureDataFolder(const core::string& dataFolder, int buildIndex);

// Writes the precompute's output for the scene and adds the sphere (on material,
// probe-lit), the light probes of its probe set, an on-awake realtime reflection probe and the lightmap settings with
// the mapping to the level, the plane's renderer (already in the level) the one renderer of the plane's system; false
// (logged) otherwise.
bool AddGIFixture(SerializedFileWriter& level, const core::string& dataFolder, int buildIndex, GameObject& plane,
                  const std::function<Mesh*(const core::string&)>& builtinMesh, Material* material, GameObject*& sphere,
                  LightmapSettings*& settings, LightProbes*& probes, GameObject*& reflectionProbe, int64_t& id);

#pragma once
// The realtime-GI precompute of this engine: for every system and probe set of
// a scene it writes the GI kit's data files, the system's albedo image, its
// chart mask and the probe positions into the scene's "GI" folder, named by hash
// the way the runtime reads them ("3f/3f….rsc.neo"):
//
//   GIPrecomputeScene scene;
//   scene.systems.push_back(MakePlaneSystem(hash, 8, 8, {-5, 0, -5}, {0, 0, 10}, {10, 0, 0}, albedo));
//   scene.probeSets.push_back({probeHash, {{0, 1, 0}, {2, 1, 0}}});
//   std::string error;
//   if (!WriteGIData("/tmp/app/Data/Levels/GI/Lake", scene, &error)) ... // error names the file
//   AddToSceneMapping(scene, lightmapSettings.m_EnlightenSceneMapping);  // one atlas per system
//
// Per system: "iws.neo" (one sample point per texel), "vis" (empty: the stand-in
// solve has no occlusion), "caw" (one material), "rsc.neo" (the core; its first 16
// bytes are the GUID, the hash's two words), "rgb" (the albedo image, 8-bit),
// ".ecm" (chart 1 on every texel of the 2w × 2h image). Per probe set: "rpc.neo"
// and ".pos" (x, y, z, 1 per probe). Folders are created as needed.
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

#include <string>
#include <vector>

struct GIPrecomputeTexel
{
    Vector3f position;
    Vector3f normal;
};

// A system's output is width × height texels, texel (x, y) at texels[y * width + x].
struct GIPrecomputeSystem
{
    Hash128 hash;
    int width = 0;
    int height = 0;
    std::vector<GIPrecomputeTexel> texels;
    ColorRGBAf albedo = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
};

struct GIPrecomputeProbeSet
{
    Hash128 hash;
    std::vector<Vector3f> positions;
};

struct GIPrecomputeScene
{
    std::vector<GIPrecomputeSystem> systems;
    std::vector<GIPrecomputeProbeSet> probeSets;
};

// A flat rectangle from origin spanning u (along x of the output) and v (along y),
// one texel per cell sampled at its centre; the normal is u × v normalised, so
// order the axes to face the lit side (u = +z, v = +x faces +y).
GIPrecomputeSystem MakePlaneSystem(const Hash128& hash, int width, int height, const Vector3f& origin,
                                   const Vector3f& u, const Vector3f& v, const ColorRGBAf& albedo);

// False with error set when a system's texel count is not width × height, a side
// is not positive, or a file cannot be written.
bool WriteGIData(const std::string& giFolder, const GIPrecomputeScene& scene, std::string* error);

// Appends one system (its own atlas, the atlas side the larger of its sides) per
// system and the probe sets' hashes; input and radiosity hashes are the system's.
void AddToSceneMapping(const GIPrecomputeScene& scene, EnlightenSceneMapping& mapping);

// 32 hex digits in memory order (the inverse of Hash128ToString); false otherwise.
bool ParseHash128(const std::string& text, Hash128& out);

// The program's arguments (after its name):
//   [--albedo r,g,b] --plane <hash> <width>x<height>   a 10 m × 10 m plane at y = 0 facing +y
//   --probe <hash> x,y,z                                a probe of set <hash> (added in order)
//   <GI folder>                                         last
// --albedo applies to the planes after it (default 1,1,1). False with error set otherwise.
bool ParseGIPrecomputeArguments(const std::vector<std::string>& args, std::string& giFolder, GIPrecomputeScene& scene,
                                std::string* error);

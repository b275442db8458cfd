/*
 * Builds a lake-side terrain scene from a small text description and writes it into two serialized
 * files. Add reads the description, evaluates its height and sand formulas into a heightmap and a
 * weight map, creates the textures, trees, grass and wind, and writes the scene objects to the
 * level. AddTo then stores the shared assets those objects refer to, under fixed local IDs. The
 * SceneLakeTerrain object owns everything created in between, so it has to outlive both calls, and
 * AddTo relies on a successful Add.
 */
#include "Tools/DataBuilder/TerrainFixture.h"

#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainCollider.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Modules/Terrain/Public/WindZone.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_DATA_TERRAIN_SOURCE);

namespace terrain_fixture_detail
{
// Dependencies before the shaders naming them (the preload table loads in this order).
const char* const kShaderSources[kLakeShaderCount] = {
    "Legacy-Diffuse.shader",           "TerrainDiffuse-AddPass.shader",
    "TerrainDiffuse.shader",           "TerrainDetails-BillboardWavingDoublePass.shader",
    "TerrainDetails-Vertexlit.shader", "TerrainDetails-WavingDoublePass.shader"};
// The imposter shader is the tree shader's "BillboardShader" dependency, so it comes first.
const char* const kTreeShaderSources[kLakeTreeShaderCount] = {"TreeImposter.shader", "TreeSoftOcclusion.shader",
                                                              "TerrainBillboardTree.shader"};

// A tree of `height` standing at the origin: a brown four-sided trunk and a cone crown of
// eight faces in `crown`. Flat normals; the vertex alpha is the bend weight (0 at the foot).
Mesh* MakeTreeMesh(float height, ColorRGBA32 crown)
{
    // The height has to be above zero, since the bend weight divides by it; the "treeHeight"
    // statement accepts nothing else. No vertices are shared between faces, because each face
    // carries its own normal: 16 for the trunk and 48 for the crown.
    Mesh* mesh = Object::Produce<Mesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Lake Tree");
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<uint32_t> indices;
    const float kPi = 3.14159265f;
    // Maps height above the ground to a byte: the crown's rim at 0.24 of the height gets 61, the
    // tip 255.
    auto weight = [&](float y) { return uint8_t(std::lround(std::clamp(y / height, 0.0f, 1.0f) * 255.0f)); };
    // Returns the new vertex's index. The faces below keep only their first index and count on the
    // following calls being consecutive. The colour's own alpha is replaced by the bend weight.
    auto add = [&](const Vector3f& p, const Vector3f& n, ColorRGBA32 c)
    {
        positions.push_back(p);
        normals.push_back(n);
        colors.push_back(ColorRGBA32(c.r, c.g, c.b, weight(p.y)));
        return uint32_t(positions.size() - 1);
    };
    const ColorRGBA32 bark(96, 64, 40, 255);
    const float trunk = height * 0.3f, thick = height * 0.04f, radius = height * 0.32f;
    for (int side = 0; side < 4; side++)
    {
        const float a0 = float(side) * kPi * 0.5f, a1 = a0 + kPi * 0.5f, am = a0 + kPi * 0.25f;
        const Vector3f p0(thick * std::cos(a0), 0.0f, thick * std::sin(a0)),
            p1(thick * std::cos(a1), 0.0f, thick * std::sin(a1));
        const Vector3f n(std::cos(am), 0.0f, std::sin(am));
        const uint32_t b = add(p0, n, bark);
        add(p1, n, bark);
        add(p1 + Vector3f(0.0f, trunk, 0.0f), n, bark);
        add(p0 + Vector3f(0.0f, trunk, 0.0f), n, bark);
        indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    // The crown starts at 0.8 of the trunk's length, so the trunk's top is hidden inside it and no
    // gap shows. rise is the cone's steepness, 0.76 / 0.32 = 2.375 at any height.
    const float base = trunk * 0.8f, rise = (height - base) / radius;
    for (int side = 0; side < 8; side++)
    {
        const float a0 = float(side) * kPi * 0.25f, a1 = a0 + kPi * 0.25f, am = a0 + kPi * 0.125f;
        const Vector3f p0(radius * std::cos(a0), base, radius * std::sin(a0)),
            p1(radius * std::cos(a1), base, radius * std::sin(a1));
        // The normal of a cone leans up by the inverse of its steepness: about 0.42 up for each 1
        // outwards, before normalizing.
        const Vector3f n = Normalize(Vector3f(std::cos(am), 1.0f / rise, std::sin(am)));
        const uint32_t b = add(p0, n, crown);
        add(p1, n, crown);
        add(Vector3f(0.0f, height, 0.0f), n, crown);
        // The side face runs p0, p1, tip while the underside starts from p1, so that the underside
        // faces down instead of up.
        indices.insert(indices.end(), {b, b + 1, b + 2});
        // The crown's underside.
        const uint32_t u = add(p1, Vector3f(0.0f, -1.0f, 0.0f), crown);
        add(p0, Vector3f(0.0f, -1.0f, 0.0f), crown);
        add(Vector3f(0.0f, base, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), crown);
        indices.insert(indices.end(), {u, u + 1, u + 2});
    }
    // Every vertex reads the middle of the texture, so the tree's look comes from its vertex
    // colours.
    std::vector<float> uv(positions.size() * 2, 0.5f);
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetColors(colors.data(), colors.size());
    mesh->SetUv(0, uv.data(), 2, positions.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

float SmoothStep(float from, float to, float t)
{
    // Eases from 0 to 1 with no slope at either end and holds those values outside the range; a
    // quarter of the way in gives 0.0625 * 2.5 = 0.156. from and to must differ.
    const float x = std::clamp((t - from) / (to - from), 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

bool ReadNumbers(std::istringstream& line, float* out, int count)
{
    // Succeeds only when the line holds exactly `count` more numbers: a missing or malformed one
    // fails here, a leftover word fails below. On failure `out` may be partly filled.
    for (int i = 0; i < count; i++)
        if (!(line >> out[i]))
            return false;
    std::string rest;
    return !(line >> rest);
}

bool ReadColor(std::istringstream& line, ColorRGBA32& out)
{
    // Takes three integers from 0 to 255 and leaves the stream just after them, so "checker" can
    // read two colours from one line. `out` changes only on success.
    int values[3];
    for (int& value : values)
        if (!(line >> value) || value < 0 || value > 255)
            return false;
    out = ColorRGBA32(uint8_t(values[0]), uint8_t(values[1]), uint8_t(values[2]), 255);
    return true;
}

// Expects side * side texels. Returns null on failure, after destroying the half-made texture, so
// the caller has nothing to release.
Texture2D* MakeTexture(const char* name, int side, const std::vector<ColorRGBA32>& texels, bool mipmaps)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    if (!texture->InitTexture(side, side, kTexFormatRGBA32, mipmaps ? Texture2D::kMipmapMask : Texture2D::kNoMipmap,
                              1) ||
        !texture->SetPixels32(0, texels.data(), int(texels.size())))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    // The smaller levels are derived from level 0, so this has to follow SetPixels32.
    if (mipmaps)
        texture->RebuildMipMap();
    return texture;
}
// Grass of the grass texture, two tufts a sample over the source's meadow: 16 x 16 patches of
// 8 x 8 samples; patches outside it carry no layer.
void AddMeadow(const LakeTerrainSource& s, Texture2D& texture, DetailDatabase& details)
{
    // A rectangle without area means no meadow, and the detail database is then left untouched.
    if (s.meadow[0] >= s.meadow[2] || s.meadow[1] >= s.meadow[3])
        return;
    DetailPrototype blade;
    blade.prototypeTexture = PPtr<Texture2D>(&texture);
    blade.renderMode = kDetailModeWaving;
    // Short tufts: the camera stands in the meadow.
    blade.minWidth = 0.15f;
    blade.maxWidth = 0.25f;
    blade.minHeight = 0.2f;
    blade.maxHeight = 0.35f;
    details.GetDetailPrototypes().push_back(blade);
    const int P = 16, S = 8;
    details.SetPatchCount(P);
    details.SetPatchSamples(S);
    std::vector<DetailPatch>& patches = details.GetPatches();
    patches.assign(size_t(P) * P, DetailPatch());
    for (int py = 0; py < P; py++)
        for (int px = 0; px < P; px++)
        {
            std::vector<uint8_t> density(size_t(S) * S, 0);
            bool any = false;
            for (int r = 0; r < S; r++)
                for (int c = 0; c < S; c++)
                {
                    // Sample centres in world units from the corner; px and c run along x.
                    const float x = (float(px * S + c) + 0.5f) / float(P * S) * s.size.x;
                    // The 16 patches of 8 samples make 128 samples a side. On a terrain 128 units
                    // long each covers one unit, and the first centre lies at 0.5.
                    const float z = (float(py * S + r) + 0.5f) / float(P * S) * s.size.z;
                    if (x >= s.meadow[0] && x <= s.meadow[2] && z >= s.meadow[1] && z <= s.meadow[3])
                    {
                        density[size_t(r) * S + c] = 2;
                        any = true;
                    }
                }
            if (!any)
                continue;
            DetailPatch& patch = patches[size_t(px) + size_t(py) * P];
            // Layer 0 is the blade prototype pushed above, which has to be the first in the
            // database. The sample counts in numberOfObjects belong to that layer.
            patch.layerIndices.push_back(0);
            patch.numberOfObjects = std::move(density);
        }
}
} // namespace terrain_fixture_detail

using namespace terrain_fixture_detail;

float LakeTerrainSource::Height(float x, float z) const
{
    // The lake is a parabolic bowl cut into the shore level: full depth at the centre, three
    // quarters of it at half the radius and none at the rim, so it meets the shore without a step.
    float h = shore;
    const float dx = x - lakeX, dz = z - lakeZ;
    const float d = std::sqrt(dx * dx + dz * dz) / std::max(lakeRadius, 1e-3f);
    if (d < 1.0f)
        h -= lakeDepth * (1.0f - d * d);
    // The ridge depends on z alone, as a fraction of the terrain's length: it starts at ridgeStart
    // and reaches ridgeHeight at the far edge.
    h += ridgeHeight * SmoothStep(ridgeStart, 1.0f, z / std::max(size.z, 1e-3f));
    // The limit keeps h / size.y within 0 to 1, which the heightmap's 16-bit samples and the tree
    // positions depend on.
    return std::clamp(h, 0.0f, size.y);
}

float LakeTerrainSource::SandWeight(float x, float z) const
{
    const float h = Height(x, z);
    const float step = 1.0f;
    // Central differences over two units give the slope as rise over run, so 1 means 45 degrees.
    // Points beyond the terrain's edge are fine here, because Height is a formula and not a
    // lookup.
    const float gx = (Height(x + step, z) - Height(x - step, z)) / (2.0f * step);
    const float gz = (Height(x, z + step) - Height(x, z - step)) / (2.0f * step);
    const float slope = std::sqrt(gx * gx + gz * gz);
    // Sand covers ground that is low or steep, whichever is stronger. At exactly sandHeight the
    // low part is 0.5; it is full half a unit below and gone half a unit above.
    const float low = 1.0f - SmoothStep(sandHeight - 0.5f, sandHeight + 0.5f, h);
    const float steep = SmoothStep(sandSlope - 0.1f, sandSlope + 0.1f, slope);
    return std::max(low, steep);
}

// Statements overwrite fields of `out` as they are read, so absent keys keep the values already
// there and a repeated key takes the last one, while "tree" lines accumulate. Null text counts as
// empty and succeeds. On failure `error` names the line, and `out` keeps what was read before it.
bool ReadLakeTerrainSource(const char* text, LakeTerrainSource& out, core::string& error)
{
    std::istringstream lines(text != nullptr ? text : "");
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw))
    {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the text.
        number++;
        const size_t comment = raw.find('#');
        std::istringstream line(comment == std::string::npos ? raw : raw.substr(0, comment));
        std::string key;
        if (!(line >> key))
            continue;
        // ok stays false for an unknown key. A known key with bad values also ends up false, since
        // its branch is not entered and no later key matches, so one check below handles both.
        bool ok = false;
        float v[4];
        if (key == "levels")
        {
            // Whole numbers from 0 to 8, which Add turns into 17 to 4097 height samples a side.
            ok = ReadNumbers(line, v, 1) && v[0] >= 0 && v[0] <= 8 && v[0] == std::floor(v[0]);
            out.levels = int(v[0]);
        }
        else if (key == "size" && (ok = ReadNumbers(line, v, 3) && v[0] > 0 && v[1] > 0 && v[2] > 0))
            out.size = Vector3f(v[0], v[1], v[2]);
        else if (key == "position" && (ok = ReadNumbers(line, v, 3)))
            out.position = Vector3f(v[0], v[1], v[2]);
        else if (key == "shore" && (ok = ReadNumbers(line, v, 1)))
            out.shore = v[0];
        else if (key == "lake" && (ok = ReadNumbers(line, v, 4) && v[2] > 0))
        {
            out.lakeX = v[0];
            out.lakeZ = v[1];
            out.lakeRadius = v[2];
            out.lakeDepth = v[3];
        }
        else if (key == "ridge" && (ok = ReadNumbers(line, v, 2) && v[0] >= 0 && v[0] < 1))
        {
            out.ridgeStart = v[0];
            out.ridgeHeight = v[1];
        }
        else if (key == "sand" && (ok = ReadNumbers(line, v, 2)))
        {
            out.sandHeight = v[0];
            out.sandSlope = v[1];
        }
        else if (key == "checker")
            ok = ReadColor(line, out.checker[0]) && ReadColor(line, out.checker[1]);
        else if (key == "grass")
            ok = ReadColor(line, out.grass);
        else if (key == "tile" && (ok = ReadNumbers(line, v, 1) && v[0] > 0))
            out.tile = v[0];
        else if ((key == "alphamap" || key == "basemap") &&
                 (ok = ReadNumbers(line, v, 1) && v[0] >= 1 && v[0] <= 2048 && v[0] == std::floor(v[0])))
            (key == "alphamap" ? out.alphamap : out.basemap) = int(v[0]);
        else if (key == "basemapDistance" && (ok = ReadNumbers(line, v, 1) && v[0] >= 0))
            out.basemapDistance = v[0];
        else if (key == "tree" &&
                 (ok = ReadNumbers(line, v, 2) && v[0] >= 0 && v[0] <= out.size.x && v[1] >= 0 && v[1] <= out.size.z))
            out.trees.push_back(Vector2f(v[0], v[1]));
        else if (key == "treeHeight" && (ok = ReadNumbers(line, v, 1) && v[0] > 0))
            out.treeHeight = v[0];
        else if (key == "crown")
            ok = ReadColor(line, out.crown);
        else if (key == "wind" && (ok = ReadNumbers(line, v, 4)))
            std::copy(v, v + 4, out.wind);
        else if (key == "meadow" && (ok = ReadNumbers(line, v, 4) && v[0] <= v[2] && v[1] <= v[3]))
            std::copy(v, v + 4, out.meadow);
        if (!ok)
        {
            error = Format("line %d: bad statement \"%s\"", number, raw.c_str());
            return false;
        }
    }
    return true;
}

bool LoadLakeTerrainSource(LakeTerrainSource& out)
{
    // The stream tests false below only if the file could not be opened; otherwise the parser's
    // message is reported.
    std::ifstream file(ORRERY_DATA_TERRAIN_SOURCE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    core::string error;
    if (!file || !ReadLakeTerrainSource(text.str().c_str(), out, error))
    {
        ErrorStringMsg("The lake terrain source %s does not read: %s", ORRERY_DATA_TERRAIN_SOURCE,
                       file ? error.c_str() : "missing");
        return false;
    }
    return true;
}

// Objects go before the things they refer to: the scene objects, then the tree's mesh and material
// before the tree shaders, then the terrain data before its textures. Pointers are checked because
// Add can stop partway and leave the rest to this destructor.
SceneLakeTerrain::~SceneLakeTerrain()
{
    for (GameObject* object : {terrain, treePrefab, wind})
        if (object != nullptr)
            DestroyObjectHighLevel(object);
    for (Object* object : {static_cast<Object*>(treeMesh), static_cast<Object*>(treeMaterial)})
        if (object != nullptr)
            DestroySingleObject(object);
    for (Shader* shader : treeShaders)
        if (shader != nullptr)
            DestroySingleObject(shader);
    for (Object* object : {static_cast<Object*>(data), static_cast<Object*>(sand), static_cast<Object*>(grass),
                           static_cast<Object*>(alphamap)})
        if (object != nullptr)
            DestroySingleObject(object);
    for (Shader* shader : shaders)
        if (shader != nullptr)
            DestroySingleObject(shader);
}

// Creates all objects and writes the scene ones to `level`, advancing `id` by one per record: four
// for the terrain, and three more for the wind unless `calm` is set. A false return leaves what
// was made so far to the destructor.
bool SceneLakeTerrain::Add(SerializedFileWriter& level, PreloadData& preload, int64_t& id, bool calm)
{
    if (!LoadLakeTerrainSource(source))
        return false;
    const LakeTerrainSource& s = source;

    // Textures drawn by code: a checker of 2 x 2 cells of the two sand colours, and grass
    // whose texels vary a little by a hash.
    const int side = 16;
    std::vector<ColorRGBA32> texels(size_t(side) * side);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            texels[size_t(y) * side + x] = s.checker[((x / 8) + (y / 8)) & 1];
    sand = MakeTexture("Lake Sand", side, texels, true);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
        {
            // The top four bits of the hash give 0 to 15, shifted to -8 to 7. Being computed from
            // the position alone, the pattern is the same in each run. One shade goes to all three
            // channels, so brightness varies but the hue hardly does.
            const int shade = int((uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) >> 28) - 8;
            const auto channel = [&](uint8_t c) { return uint8_t(std::clamp(int(c) + shade, 0, 255)); };
            texels[size_t(y) * side + x] = ColorRGBA32(channel(s.grass.r), channel(s.grass.g), channel(s.grass.b), 255);
        }
    grass = MakeTexture("Lake Grass", side, texels, true);
    // Weights as an RGBA map: sand in red, grass in green.
    const int R = s.alphamap;
    std::vector<ColorRGBA32> weights(size_t(R) * R);
    for (int v = 0; v < R; v++)
        for (int u = 0; u < R; u++)
        {
            const float x = (float(u) + 0.5f) / float(R) * s.size.x, z = (float(v) + 0.5f) / float(R) * s.size.z;
            const uint8_t sandByte = uint8_t(std::lround(s.SandWeight(x, z) * 255.0f));
            // Green is the remainder of red, so the two weights always add up to 255 after
            // rounding: a sand weight of 0.25 gives 64 and 191.
            weights[size_t(v) * R + u] = ColorRGBA32(sandByte, uint8_t(255 - sandByte), 0, 0);
        }
    alphamap = MakeTexture("SplatAlpha 0", R, weights, false);
    data = Object::Produce<TerrainData>();
    if (sand == nullptr || grass == nullptr || alphamap == nullptr || data == nullptr)
        return false;
    data->SetName("Lake");

    Heightmap& map = data->GetHeightmap();
    // One more sample than cells, since both edges carry one: level 3 gives 129 samples over 128
    // cells. The scale below is therefore the size of one cell in x and z, and the full height in
    // y.
    const int samples = (16 << s.levels) + 1;
    map.SetLevels(s.levels);
    map.SetScale(Vector3f(s.size.x / float(samples - 1), s.size.y, s.size.z / float(samples - 1)));
    map.SetResolution(samples, samples);
    dynamic_array<int16_t>& heights = map.GetHeightsForEditing();
    heights.clear();
    heights.resize_initialized(size_t(samples) * samples);
    for (int x = 0; x < samples; x++)
        for (int z = 0; z < samples; z++)
        {
            const float h =
                s.Height(float(x) / float(samples - 1) * s.size.x, float(z) / float(samples - 1) * s.size.z);
            // Heights are stored x-major, with z running fastest, unlike the weight map above,
            // whose rows follow z. Full height becomes 32766, which fits int16_t, and half height
            // becomes 16383.
            heights[size_t(x) * samples + z] = int16_t(std::lround(h / s.size.y * 32766.0f));
        }
    map.GetPrecomputedErrorForEditing().clear();

    SplatDatabase& splats = data->GetSplatDatabase();
    // The order matters: the first layer is weighted by the alphamap's red channel and the second
    // by its green.
    for (Texture2D* texture : {sand, grass})
    {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(texture);
        layer.tileSize = Vector2f(s.tile, s.tile);
        splats.GetSplatPrototypes().push_back(layer);
    }
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alphamap));
    splats.SetAlphamapResolution(R);
    splats.SetBaseMapResolution(s.basemap);

    // Placeholders of the records AddTo writes, so the preload table can name them.
    for (Shader*& shader : shaders)
        if ((shader = Object::Produce<Shader>()) == nullptr)
            return false;
    for (Shader*& shader : treeShaders)
        if ((shader = Object::Produce<Shader>()) == nullptr)
            return false;
    // Keeps the order of the two source-name arrays, so a shader is listed after those it depends
    // on. AddTo pairs placeholder i with source name i in the same way.
    for (Shader* shader : shaders)
        preload.m_Assets.push_back(PPtr<Object>(shader));
    for (Shader* shader : treeShaders)
        preload.m_Assets.push_back(PPtr<Object>(shader));

    // The tree prefab, a mesh tree whose material names "_Color" and "_Cutoff".
    treeMesh = MakeTreeMesh(s.treeHeight, s.crown);
    treeMaterial = Object::Produce<Material>();
    treePrefab = CreateGameObject("Lake Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (treeMesh == nullptr || treeMaterial == nullptr || treePrefab == nullptr)
        return false;
    treeMaterial->SetName("Lake Tree");
    // Index 1 is "TreeSoftOcclusion.shader"; index 0 is the imposter that it depends on.
    treeMaterial->SetShader(treeShaders[1]);
    Tintwork::FastPropertyName colorName, cutoffName;
    colorName.Init("_Color");
    cutoffName.Init("_Cutoff");
    treeMaterial->m_SavedProperties.m_Colors[colorName] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    treeMaterial->m_SavedProperties.m_Floats[cutoffName] = 0.3f;
    treePrefab->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(treeMesh));
    MeshRenderer* treeRenderer = treePrefab->QueryComponent<MeshRenderer>();
    treeRenderer->SetMaterialCount(1);
    treeRenderer->SetMaterial(PPtr<Material>(treeMaterial), 0);
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetTreePrototypes().push_back({PPtr<GameObject>(treePrefab), 1.0f});
    for (const Vector2f& at : s.trees)
    {
        TreeInstance tree;
        // Tree positions are fractions of the terrain's size: a tree at x = 50 on a terrain 200
        // wide is stored as 0.25. at.y holds the z coordinate, and the height comes from the same
        // formula as the heightmap, which puts the foot on the ground.
        tree.position = Vector3f(at.x / s.size.x, s.Height(at.x, at.y) / s.size.y, at.y / s.size.z);
        trees.GetInstances().push_back(tree);
    }
    AddMeadow(s, *grass, data->GetDetailDatabase());
    // Called once the heights, layers, trees and grass are all in place, so that it sees the
    // finished data.
    data->CheckConsistency();

    if (!calm)
    {
        wind = CreateGameObject("Lake Wind", "Transform", nullptr);
        WindZone* zone = wind != nullptr ? static_cast<WindZone*>(AddComponent(*wind, TypeOf<WindZone>())) : nullptr;
        if (zone == nullptr)
            return false;
        // Across the view, from left to right.
        wind->QueryTransform()->SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        zone->SetMode(WindZone::kDirectional);
        zone->SetStrengths(s.wind[0], s.wind[1]);
        zone->SetPulse(s.wind[2], s.wind[3]);
        if (!level.AddObject(id++, *wind) || !level.AddObject(id++, *wind->QueryTransform()) ||
            !level.AddObject(id++, *zone))
            return false;
    }

    terrain = CreateGameObject("Lake Terrain", "Transform", nullptr);
    if (terrain == nullptr)
        return false;
    terrain->QueryTransform()->SetPosition(s.position);
    // The shaders exist only in the player: no material kind is looked up while the
    // records are made.
    Terrain* component = Object::Produce<Terrain>();
    if (component == nullptr)
        return false;
    component->m_MaterialType = -1;
    terrain->AddComponentInternal(component);
    component->SetTerrainData(PPtr<TerrainData>(data));
    component->m_MaterialType = 1;
    component->m_SplatMapDistance = s.basemapDistance;
    TerrainCollider* collider = static_cast<TerrainCollider*>(AddComponent(*terrain, TypeOf<TerrainCollider>()));
    if (collider == nullptr)
        return false;
    collider->SetTerrainData(PPtr<TerrainData>(data));
    // Has to come before the terrain and collider are written: it turns their references to the
    // terrain data into references to the shared assets file, at the local ID under which AddTo
    // stores it.
    level.MapExternalObject(data->GetInstanceID(), level.AddExternal("sharedassets0.assets"), kLakeTerrainDataLocalID);
    return level.AddObject(id++, *terrain) && level.AddObject(id++, *terrain->QueryTransform()) &&
           level.AddObject(id++, *component) && level.AddObject(id++, *collider);
}

bool SceneLakeTerrain::AddTo(SerializedFileWriter& assets) const
{
    // No terrain data means that there is no lake terrain to store, which counts as success.
    if (data == nullptr)
        return true;
    // The compiled record is written raw in place of the empty placeholder. Mapping the
    // placeholder's instance ID to the record's local ID then makes references to it resolve to
    // the real shader, with 0 as the file index since the record is in this same file.
    for (int i = 0; i < kLakeShaderCount; i++)
    {
        std::vector<uint8_t> record;
        if (!BuildBuiltinShaderRecord(kShaderSources[i], record) ||
            !assets.AddRawObject(kLakeFirstShaderLocalID + i, TypeOf<Shader>()->GetPersistentTypeID(), record.data(),
                                 record.size()))
            return false;
        assets.MapExternalObject(shaders[i]->GetInstanceID(), 0, kLakeFirstShaderLocalID + i);
    }
    for (int i = 0; i < kLakeTreeShaderCount; i++)
    {
        std::vector<uint8_t> record;
        if (!BuildBuiltinShaderRecord(kTreeShaderSources[i], record) ||
            !assets.AddRawObject(kLakeFirstTreeShaderLocalID + i, TypeOf<Shader>()->GetPersistentTypeID(),
                                 record.data(), record.size()))
            return false;
        assets.MapExternalObject(treeShaders[i]->GetInstanceID(), 0, kLakeFirstTreeShaderLocalID + i);
    }
    // The material refers to a tree shader, so it is written after the mappings above.
    if (!assets.AddObject(kLakeTreeMeshLocalID, *treeMesh) ||
        !assets.AddObject(kLakeTreeMaterialLocalID, *treeMaterial))
        return false;
    // The prefab's four parts take consecutive local IDs in this order, so the three after
    // kLakeTreePrefabLocalID have to stay free.
    int64_t prefabID = kLakeTreePrefabLocalID;
    Object* prefabParts[] = {treePrefab, treePrefab->QueryTransform(), treePrefab->QueryComponent<MeshFilter>(),
                             treePrefab->QueryComponent<MeshRenderer>()};
    for (Object* part : prefabParts)
        if (!assets.AddObject(prefabID++, *part))
            return false;
    // The local ID of the terrain data has to be the one Add mapped for the level, or the scene's
    // terrain and collider would point at another record.
    return assets.AddObject(kLakeSandTextureLocalID, *sand) && assets.AddObject(kLakeGrassTextureLocalID, *grass) &&
           assets.AddObject(kLakeAlphamapLocalID, *alphamap) && assets.AddObject(kLakeTerrainDataLocalID, *data);
}

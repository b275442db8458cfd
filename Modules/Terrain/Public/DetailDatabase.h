#pragma once
// Grass and small detail objects of a terrain data asset: the detail
// prototypes (a grass texture on a unit quad or a prefab's mesh), the square
// grid of patches with one density byte per layer and sample, and the atlas
// every prototype texture is packed into.
//
//   DetailDatabase& details = data->GetDetailDatabase();
//   details.GetDetailPrototypes().push_back(grass);   // prototypeTexture set
//   details.RefreshPrototypes();                      // quad arrays, atlas, atlas UVs
//   details.ValidateDetails();                        // drops layers naming no prototype
//
// Main thread, except AwakeFromLoadThreaded and GenerateTextureAtlasThreaded.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class GameObject;
class Mesh;
class Texture2D;
class TerrainData;
class TreeDatabase;

enum DetailRenderMode : int32_t
{
    kDetailModeBillboard = 0,
    kDetailModeVertexLit = 1,
    kDetailModeWaving = 2
};

struct DetailPrototype
{
    DECLARE_SERIALIZE(DetailPrototype)

    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int32_t renderMode = kDetailModeWaving;
    int32_t usePrototypeMesh = 0;

    // Runtime: one instance, rebuilt by RefreshPrototypes.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;
};

// The xorshift128 generator that places detail instances; reseeded for every
// sample so any patch rebuilds alone with identical output.
struct DetailPlacementRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;
    void Seed(uint32_t seed);
    uint32_t Next();
    // 0 to 1 inclusive.
    float NextFloat() { return float(Next() & 0x7FFFFFu) / 8388607.0f; }
};

struct DetailPatch
{
    DECLARE_SERIALIZE(DetailPatch)

    AABB bounds;
    bool dirty = false;
    std::vector<uint8_t> layerIndices;
    // layers x S x S bytes: layer l, row r, column c at l * S * S + r * S + c.
    std::vector<uint8_t> numberOfObjects;
};

class DetailDatabase
{
public:
    DECLARE_SERIALIZE(DetailDatabase)

    // The tree database's arrays are written inside this record; without one they are written empty.
    explicit DetailDatabase(TerrainData* owner, TreeDatabase* trees = nullptr);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    void AwakeFromLoadThreaded();
    void AwakeFromLoad();
    void MainThreadCleanup();
    void ValidateDetails();
    void RefreshPrototypes();
    // Entry i of `textures` receives what prototype i adds to the atlas, or null.
    void RefreshPrototypesStep1(Texture2D** textures);
    static void CleanupPrototype(DetailPrototype& prototype, const char* reason);
    void CreateTextureAtlas(Texture2D** textures, Rectf* rects, int count, bool upload);
    void RelocateProtoUVFromRects(const Rectf* rects);
    void GenerateTextureAtlasThreaded();

    // Patch meshes, in terrain space (the renderer places them at the terrain).
    // Counts of one patch and mode, capped at 65000 vertices; 0 and 0 when nothing is placed.
    void ComputeVertexAndTriangleCount(const DetailPatch& patch, int mode, float density, int& vertexCount,
                                       int& indexCount);
    // A new mesh (hide flags 61, owned by the caller), or null when nothing is placed.
    Mesh* BuildMesh(int x, int y, const Vector3f& terrainSize, int mode, float density);
    // Never writes past the counted totals.
    void GenerateMesh(Mesh& mesh, int x, int y, const Vector3f& terrainSize, int mode, float density,
                      int vertexCount, int indexCount);
    // destination[start + i] = source[i] scaled by the instance colour (255 keeps, 0 clears).
    static void CopyColor(const ColorRGBA32* source, ColorRGBA32* destination, const ColorRGBA32& color, int start,
                          int count);
    // The dither offset of sample column c, row r: strictly between 0 and 1.
    static float DitherOffset(int column, int row);

    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    std::vector<DetailPatch>& GetPatches() { return m_Patches; }
    int GetPatchCount() const { return m_PatchCount; }
    void SetPatchCount(int count) { m_PatchCount = count; }
    int GetPatchSamples() const { return m_PatchSamples; }
    void SetPatchSamples(int samples) { m_PatchSamples = samples; }
    dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    bool IsPrototypesDirty() const { return m_IsPrototypesDirty; }
    void SetDirty() { m_IsPrototypesDirty = true; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }

private:
    int OwnerInstanceID() const;

    bool m_IsPrototypesDirty = true;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    TerrainData* m_Owner;
    TreeDatabase* m_TreeDatabase = nullptr;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations;
    Texture2D* m_AtlasTexture = nullptr;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    dynamic_array<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    std::vector<Rectf>* m_PreloadAtlasRects = nullptr;
    DetailPlacementRandom m_PlacementRandom;
};

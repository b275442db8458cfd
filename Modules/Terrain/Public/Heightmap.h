#pragma once
// The elevation grid of a terrain data asset: 16-bit samples on a square grid
// of 16 x 2^levels + 1 points, the scale to local units, and the per-patch
// error and min/max tables that the quadtree renderer reads every frame.
//
//   Heightmap& map = terrainData.GetHeightmap();
//   map.CheckConsistency();                          // sizes from m_Levels, tables rebuilt
//   float y = map.GetInterpolatedHeight(0.5f, 0.5f); // local units, split along (x, z)-(x+1, z+1)
//   AABB box = map.CalculateBounds(px, pz, level);   // local; add the terrain position
//   void* field = map.GetPxHeightField();            // the physics height field, on first use
//
// Sample (x, z) is element x * m_Height + z; a sample s stands for the local
// height s * m_Scale.y / 32766. Patch tables are ordered by level, finest
// first, then z, then x. Main thread only; transfer may run on the loading
// thread before AwakeFromLoad.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class TerrainData;
class TerrainCollider;
class TerrainRenderer;

// What the physics kit needs to build a height field: rows along x, one 4-byte
// sample per grid point (low 16 bits the height, third byte material 0 with
// the tessellation bit, fourth byte material 0).
struct TerrainHeightFieldDesc
{
    enum
    {
        kFormatS16TM = 1
    };
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    int format = kFormatS16TM;
    void* samples = nullptr;
    uint32_t sampleStride = 0;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint32_t flags = 0;
};

class Heightmap
{
public:
    DECLARE_SERIALIZE(Heightmap)

    enum
    {
        kPatchSize = 17,
        kMaxLevels = 8
    };
    static constexpr float kNormalizeHeightScale = 32766.0f;

    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    void CheckConsistency();
    // Rebuilds the physics height field, then re-creates every linked collider.
    void AwakeFromLoad();

    void PrecomputeError(int x0, int z0, int width, int height, bool forceInfinite);
    float ComputeMaximumHeightError(int px, int pz, int level) const;
    void RecalculateMinMaxHeight(int px, int pz, int level);
    float GetMaximumHeightError(int px, int pz, int level) const;
    int GetPatchIndex(int px, int pz, int level) const;
    // P = sum of 4^k for k = 0..levels.
    static size_t GetTotalPatchCount(int levels);

    Vector3f GetSize() const;
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    static Vector3f CalculateNormalSobel(int x, int z, int width, int height, const int16_t* samples,
                                         const Vector3f& scale);
    float GetHeightRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int x, int z, const TerrainRenderer* renderer) const;

    // 17 x 17 vertices of one patch, i (along x) outer; strides in bytes.
    void FillPatchVertices(Vector3f* positions, size_t positionStride, Vector3f* normals, size_t normalStride,
                           float* uvs, size_t uvStride, int px, int pz, int level,
                           const TerrainRenderer* renderer) const;
    void FillPatchVertices(Vector3f* positions, size_t positionStride, int px, int pz, int level) const;
    AABB CalculateBounds(int px, int pz, int level) const;

    // The physics height field (the physics module's object), created on first use.
    void* GetPxHeightField();
    void CreatePhysics();
    // Fills desc with a sample buffer of temporary memory that the caller frees
    // with FreeDescSamples; false when the buffer cannot be allocated.
    bool BuildDesc(TerrainHeightFieldDesc& desc) const;
    static void FreeDescSamples(TerrainHeightFieldDesc& desc);

    // The colliders built on this map, most recent first.
    void LinkCollider(TerrainCollider& collider);
    void UnlinkCollider(TerrainCollider& collider);
    const dynamic_array<TerrainCollider*>& GetColliders() const { return m_TerrainColliders; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    int16_t GetSample(int x, int z) const { return m_Heights[size_t(x) * m_Height + z]; }
    const dynamic_array<int16_t>& GetHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedError() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    TerrainData* GetOwner() const { return m_Owner; }

    // Tools and tests build maps in memory; CheckConsistency repairs what they set.
    void SetLevels(int levels) { m_Levels = levels; }
    void SetScale(const Vector3f& scale) { m_Scale = scale; }
    void SetThickness(float thickness) { m_Thickness = thickness; }
    void SetResolution(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    dynamic_array<int16_t>& GetHeightsForEditing() { return m_Heights; }
    dynamic_array<float>& GetPrecomputedErrorForEditing() { return m_PrecomputedError; }

private:
    void ReleaseHeightField();
    int OwnerInstanceID() const;

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    dynamic_array<TerrainCollider*> m_TerrainColliders;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale;
    void* m_HeightField = nullptr;
};

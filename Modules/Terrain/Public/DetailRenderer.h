#pragma once
// The grass and detail objects of one terrain for one camera: patch meshes of
// the three render modes, built on first use and cached, drawn as intermediate
// renderers when near the camera and inside its frustum, waving over time.
//
//   DetailRenderer details(PPtr<TerrainData>(data), terrainPosition);
//   details.Render(DetailCameraView::FromCulling(culling, cameraID), 80.0f, layer, 1.0f, true);
//   details.ReloadDirtyDetails();                    // patches flagged dirty rebuild at next use
//
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <map>

class DetailDatabase;
class Material;
class Mesh;
class TerrainData;
struct CullingParameters;

// What the detail renderer reads of the camera.
struct DetailCameraView
{
    Vector3f position;
    Vector3f right{1.0f, 0.0f, 0.0f};
    Vector3f up{0.0f, 1.0f, 0.0f};
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    uint64_t sceneCullingMask = ~uint64_t(0);
    int cameraInstanceID = 0;

    // Right and up are the first two rows of the view part of the matrix (a centred projection).
    static DetailCameraView FromCulling(const CullingParameters& culling, int cameraInstanceID);
};

struct DetailPatchRender
{
    int meshID = 0; // by id: shut-down may destroy the mesh first
    bool isVisible = false;
    bool isEmpty = false;
    bool isInitialized = false;
    int32_t lastUsed = 0;
    int32_t patchX = 0, patchY = 0;

    Mesh* GetMesh() const;
};

class DetailRenderer
{
public:
    enum
    {
        kModeCount = 3
    };

    DetailRenderer(PPtr<TerrainData> terrain, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(const DetailCameraView& camera, float detailDistance, int layer, float density,
                bool collectAroundCamera);
    DetailPatchRender& GrabCachedPatch(DetailDatabase& database, int x, int y, int mode, float density);
    void ReloadAllDetails();
    void ReloadDirtyDetails();
    void Cleanup();

    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
    {
        m_LightmapIndices[0] = staticIndex;
        m_LightmapIndices[1] = dynamicIndex;
    }
    void SetLightmapST(const Vector4f& st, int type) { m_LightmapST[type & 1] = st; }

    Material* GetMaterial(int mode) const;
    const std::map<uint32_t, DetailPatchRender>& GetPatchCache(int mode) const { return m_PatchCache[mode]; }
    int GetRenderCount() const { return m_RenderCount; }
    float GetWaveTime() const { return m_WaveTime; }
    const Vector3f& GetTerrainSize() const { return m_TerrainSize; }

private:
    static void DestroyEntry(DetailPatchRender& entry);
    void MarkVisible(DetailPatchRender& entry, const Vector3f& camera, float distanceSqr, const void* planes);

    PPtr<Material> m_Materials[kModeCount];
    PPtr<TerrainData> m_TerrainAsset;
    Vector3f m_TerrainSize;
    uint16_t m_LightmapIndices[2] = {0xFFFF, 0xFFFF};
    Vector4f m_LightmapST[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    std::map<uint32_t, DetailPatchRender> m_PatchCache[kModeCount];
    Vector3f m_Position;
    int32_t m_RenderCount = 0;
    float m_WaveTime = 0.0f;
};

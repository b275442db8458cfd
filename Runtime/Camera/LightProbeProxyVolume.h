#pragma once
// Light probe proxy volumes: a component that lights a large or many-part object
// from a 3D grid of light probe samples instead of one interpolated probe, and
// the global manager that fits each volume's box around the renderers that use
// it, picks a grid resolution, blends the scene's probes at every grid point on
// jobs and keeps the L1 harmonics in 3D float textures. Render loops read one
// sample record per volume from the manager's context.
//
//   LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();   // made by the render settings
//   manager->Update();                                 // once a frame, after renderer bounds
//   int handle = GetLightProbeProxyVolumeHandle(manager->GetContext(), renderer);
//   LightProbeProxyVolumeSample sample;
//   GetLightProbeProxyVolumeSample(manager->GetContext(), handle, sample);
//
// Update runs on the main thread; the blend jobs write disjoint texels and are
// awaited before the textures upload.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightProbeSampling.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class GameObject;
class Texture3D;
class Transform;

enum LightProbeProxyVolumeBoundingBoxMode
{
    kLPPVBoundingBoxAutomaticLocal = 0,
    kLPPVBoundingBoxAutomaticWorld = 1,
    kLPPVBoundingBoxCustom = 2
};

enum LightProbeProxyVolumeResolutionMode
{
    kLPPVResolutionAutomatic = 0,
    kLPPVResolutionCustom = 1
};

enum LightProbeProxyVolumeRefreshMode
{
    kLPPVRefreshAutomatic = 0,
    kLPPVRefreshEveryFrame = 1,
    kLPPVRefreshViaScripting = 2
};

enum LightProbeProxyVolumeProbePositionMode
{
    kLPPVProbesOnCellCorners = 0,
    kLPPVProbesAtCellCenters = 1
};

struct LightProbeProxyVolumeSample
{
    LightProbeProxyVolumeSample() { Invalidate(); }
    // Both ids the default 3D texture, texel width 1, an infinite box at the origin.
    void Invalidate();

    TextureID combinedTextureID;
    TextureID realtimeTextureID;
    float texelSizeX;
    AABB probeAABB;
    Matrix4x4f worldToLocal;
    uint8_t isLocalSpace;
};

struct LightProbeProxyVolumeContext
{
    explicit LightProbeProxyVolumeContext(MemLabelId label) : samples(label) {}
    // Empties the samples; enabled with baked probes, hardware support and the tier switch.
    void Reset();
    void CopyFrom(const LightProbeProxyVolumeContext& other);

    dynamic_array<LightProbeProxyVolumeSample> samples;
    bool enabled = false;
};

// -1 when the context is disabled, the renderer does not ask for a volume or none is found.
int GetLightProbeProxyVolumeHandle(const LightProbeProxyVolumeContext& context, const BaseRenderer& renderer);
void GetLightProbeProxyVolumeSample(const LightProbeProxyVolumeContext& context, int handle,
                                    LightProbeProxyVolumeSample& out);

class LightProbeProxyVolume : public Behaviour
{
    DECLARE_RUNTIME_CLASS(LightProbeProxyVolume, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    // Renderer id in 2, 18, 17, 14, 13, 21, 16, 23, 3D textures and a four-float format.
    static bool HasHardwareSupport();
    // Tests: -1 asks the device, 0 and 1 force the answer.
    static void SetHardwareSupportOverride(int answer);

    void GetRenderData(LightProbeProxyVolumeSample& out) const;
    AABB GetProbeAABB() const;
    // False without a local space (automatic world boxes; the matrix is then identity).
    bool GetLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    void ValidateBoundingBoxSettings();

    // Explicit refresh (refresh mode 2); also what changed light probes do in mode 0.
    void SetDirty() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }
    const uint32_t* GetResolution() const { return m_Resolution; }
    int16_t GetManagerIndex() const { return m_ManagerIndex; }
    int GetCurrentBuffer() const { return m_CurrentBuffer; }
    Texture3D* GetCombinedTexture(int buffer) const;
    Texture3D* GetRealtimeTexture(int buffer) const;
    const AABB& GetProbeBox() const { return m_ProbeBox; }
    const AABB& GetLastWorldBox() const { return m_WorldBox; }
    Transform* GetTransformPtr() const;

    // Settings, written directly by loading, the data builder and tests.
    int32_t m_BoundingBoxMode = kLPPVBoundingBoxAutomaticLocal;
    int32_t m_ResolutionMode = kLPPVResolutionAutomatic;
    int32_t m_RefreshMode = kLPPVRefreshAutomatic;
    int32_t m_ResolutionX = 4;
    int32_t m_ResolutionY = 4;
    int32_t m_ResolutionZ = 4;
    float m_ProbeDensity = 0.5f;
    Vector3f m_BoundingBoxSize;   // (+inf, +inf, +inf) until set
    Vector3f m_BoundingBoxOrigin; // local space
    int32_t m_ProbePositionMode = kLPPVProbesOnCellCorners;

private:
    friend class LightProbeProxyVolumeManager;
    void FreeTextures();

    AABB m_ProbeBox;
    AABB m_WorldBox;
    uint32_t m_Resolution[3] = {1, 1, 1};
    int16_t m_ManagerIndex = -1;
    bool m_Dirty = true;
    PPtr<Texture3D> m_CombinedTextures[2];
    PPtr<Texture3D> m_RealtimeTextures[2];
    int m_CurrentBuffer = 0;
};

struct BlendProbesJobInput
{
    struct ProbeData
    {
        Vector3f position;
        int32_t texelIndices[4]; // red, green, blue, occlusion
    };
    explicit BlendProbesJobInput(MemLabelId label) : probes(label) {}
    LightProbeContext context;
    int startCell = -1;
    dynamic_array<ProbeData> probes;
    float* combinedTexels = nullptr;
    float* realtimeTexels = nullptr; // null without a realtime texture
    bool floatTextureOrder = true;   // the device takes texture format 6
};

// One job: the points of inputs[index], walking from the cell of the previous point.
void BlendLightProbesJob(void* inputs, unsigned index);

class LightProbeProxyVolumeManager
{
public:
    LightProbeProxyVolumeManager();
    ~LightProbeProxyVolumeManager();

    // Made and destroyed with the render settings' class set-up.
    static void InitializeClass();
    static void CleanupClass();

    void AddVolume(LightProbeProxyVolume& volume);
    void RemoveVolume(LightProbeProxyVolume& volume);
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    const LightProbeProxyVolumeContext& GetContext() const { return m_Context; }

    // Once a frame, after renderer transforms; nothing at all without volumes.
    void Update();
    void UpdateProxyVolume(LightProbeProxyVolume& volume, int index);
    void UpdateBoundingBox(LightProbeProxyVolume& volume);
    void UpdateResolution(LightProbeProxyVolume& volume);
    void ManageVolumeTextureLifetime(LightProbeProxyVolume& volume);
    static bool ShouldReallocateVolumeTextures(const LightProbeProxyVolume& volume, const PPtr<Texture3D>* pair);
    static Texture3D* AllocateVolumeTexture(const LightProbeProxyVolume& volume, const char* name);
    static void FreeVolumeTextureSet(PPtr<Texture3D>* pair);
    // Runs the jobs on the worker threads, or on this thread alone (the benchmark's baseline).
    void BlendLightProbes(LightProbeProxyVolume& volume, bool useJobs = true);
    void UpdateSHCoeffsTextureData(LightProbeProxyVolume& volume);
    static bool NeedsRealtimeSH();

    // Marks every automatically refreshed volume dirty.
    static void OnLightProbesUpdate();

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    LightProbeProxyVolumeContext m_Context;
};

// Null before the render settings' class set-up and after its clean-up.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();

namespace LightProbeProxyVolumeUtils
{
void ComputeLocalAABBOnHierarchy(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box);
void ComputeGlobalAABBOnHierarchy(Transform& transform, MinMaxAABB& box);
// The cached cell of the first renderer, depth first, that uses a proxy volume; else unchanged.
void FindTetrahedronIndex(Transform& transform, int& cellIndex);
// The automatic grid size along one axis for size x density (each 1 or a power of two).
uint32_t AutomaticResolution(float sizeTimesDensity);
} // namespace LightProbeProxyVolumeUtils

// The modules above this one install what the volumes need of them: the renderer
// component's proxy-volume override object, and how many LOD group entries exist.
typedef GameObject* (*RendererProxyVolumeOverrideQuery)(const BaseRenderer& renderer);
void SetRendererProxyVolumeOverrideQuery(RendererProxyVolumeOverrideQuery query);
typedef size_t (*LODGroupEntryCountQuery)();
// Returns the query it replaces.
LODGroupEntryCountQuery SetLODGroupEntryCountQuery(LODGroupEntryCountQuery query);

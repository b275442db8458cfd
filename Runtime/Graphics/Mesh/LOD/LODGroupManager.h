#pragma once
// Level-of-detail selection: one compact descriptor per group and, per camera,
// a byte of visible levels and a cross-fade value per group.
//
//   LODGroupManager& lods = GetLODGroupManager();
//   uint32_t index = lods.AddLODGroup(group, worldPoint, worldSize, true);
//   LODDataArray data = lods.CalculateLODDataArray(camera.GetInstanceID(), parameters, deltaTime);
//   // a renderer is visible when its level bits meet data.masks[index]
//   float fade = LODGroupManager::CalculateLODFade(rendererMask, data.masks[index], data.fades[index]);
//
// Bit i of a mask: level i visible; with n levels bit n (n <= 7) is the culled
// state of an animated fade-out; 0 culls the group. In a two-bit mask the fade
// is the weight of the finer level. Main thread, except CalculateLODFade (pure).
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class LODGroup;

struct LODDataArray
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    size_t count = 0;
};

class CameraLODData
{
public:
    CameraLODData(int cameraID, size_t count, uint8_t mask, float fade, MemLabelId label);
    // Points the result at the arrays; true when the last computation is more than 1 ms old.
    bool Extract(LODDataArray& out, double now);
    void Clear();

    int cameraInstanceID;
    double lastComputation = 0.0;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

class LODGroupManager
{
public:
    // One word per level: a positive cross-fade width, or one of the bit patterns.
    union LODFadeData
    {
        float width;
        uint32_t bits;
    };
    static constexpr float kLODFadeDisabled = 0.0f;
    static constexpr uint32_t kLODFadeProgress = 0x80000000u;
    static constexpr uint32_t kLODFadeAnimated = 0x80000001u;
    static constexpr uint32_t kLODFadeAnimatedFromFiner = 0x80000003u;
    static constexpr uint32_t kMaxLODGroups = 0x10000000u;
    static constexpr int kMaxLODLevels = 8;

    struct LODGroupDesc
    {
        Vector3f worldReferencePoint;
        float worldSpaceSize;
        float maxDistance;
        uint32_t lodCount;
        float distances[kMaxLODLevels];
        LODFadeData fadeData[kMaxLODLevels];
        LODGroup* lodGroup;
        uint8_t forceMask;
    };

    explicit LODGroupManager(MemLabelId label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSpaceSize,
                         bool registerTransformInterest);
    void UpdateLODGroupParameters(unsigned index, LODGroup& group, const Vector3f& worldReferencePoint,
                                  float worldSpaceSize);
    LODDataArray CalculateLODDataArray(int cameraID, const LODParameters& parameters, float deltaTime);
    LODDataArray CalculateLODDataArray(int cameraID, const LODParameters& parameters, float deltaTime, double now);
    void CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const;
    static void CalculateLODMask(const LODGroupDesc& desc, float distance, unsigned startLevel, uint8_t startBit,
                                 float fadeStep, uint8_t& mask, float& fade, bool& unused);
    static bool CalculateAnimatedCrossFade(LODFadeData data, uint8_t bit, float fadeStep, uint8_t& mask, float& fade);
    static float CalculateLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade);

    void DestroyCameraLODData(int cameraID);
    void GarbageCollectCameraLODData();
    void GarbageCollectCameraLODData(double now);
    void ReserveInternalArrays(size_t count);
    void ClearInternalArrays();
    // Applies transform changes to the global manager's groups.
    static void UpdateLODGroupComponents();

    uint32_t GetManagerIndex() const { return m_ManagerIndex; }
    size_t GetLODGroupCount() const { return m_Descs.size(); }
    const LODGroupDesc& GetDesc(size_t index) const { return m_Descs[index]; }
    LODGroupDesc& GetDescMutable(size_t index) { return m_Descs[index]; }
    size_t GetCameraDataCount() const { return m_CameraData.size(); }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    uint32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(uint32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }

private:
    void DeleteCameraData(size_t i);

    uint32_t m_ManagerIndex;
    dynamic_array<LODGroupDesc> m_Descs;
    float m_LODBias = 1.0f;
    uint32_t m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
    dynamic_array<CameraLODData*> m_CameraData;
    MemLabelId m_Label;
};

// The global manager, created at start-up (index 0); null before and after.
LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
void InitializeLODGroupManager(void* = nullptr);
void CleanupLODGroupManager(void* = nullptr);
// The two transform-change systems of the global manager's groups (-1 when not registered).
uint32_t GetLODGroupPositionRotationSystem();
uint32_t GetLODGroupScaleSystem();

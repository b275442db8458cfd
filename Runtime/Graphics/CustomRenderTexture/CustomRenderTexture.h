#pragma once
// A render texture whose contents a material computes: initialised once from
// a colour, a texture or an initialisation material, then updated by drawing
// its update material over update zones (at most 16 zones per draw), double
// buffered when a pass reads the previous result. The manager ticks every
// texture once a frame, initialises those that asked for it and updates those
// that are due, each after the custom render textures its materials read.
//
//   CustomRenderTexture* texture = CustomRenderTexture::Make();   // no factory: made here
//   texture->SetUpdateMaterial(material);
//   texture->SetUpdateZones(zones);                                // none: the whole texture
//   GetCustomRenderTextureManager()->TriggerInitialization(*texture);
//   GetCustomRenderTextureManager()->Update(false);                // the frame's step
//
// No factory and no serialized record exist for the class, so the player's
// manager runs over empty lists; textures are made by code. Main thread only.
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <set>
#include <vector>

class Material;
class Texture;
struct DeviceDepthState;

class CustomRenderTexture : public RenderTexture
{
public:
    // One zone: centre and size in the zone space, rotation (radians), the
    // pass (-1: the shader pass) and whether the previous result is copied in first.
    struct UpdateZoneInfo
    {
        Vector3f center = Vector3f(0.5f, 0.5f, 0.5f);
        Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
        float rotation = 0.0f;
        int32_t pass = -1;
        bool needSwap = false;
    };
    // One draw: the pass and how many consecutive zones of the GPU arrays it covers.
    struct UpdatePassData
    {
        int32_t pass;
        int32_t zoneCount;
        bool needSwap;
    };
    enum
    {
        kInitializationSourceMaterial = 1,
        kInitializationModeOnDemand = 1, // kept out of the triggered initialisation list
        kUpdateModePeriodic = 1,
        kUpdateZoneSpacePixel = 1,
        kMaxZonesPerDraw = 16
    };

    CustomRenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;
    // A new texture with an instance id, known to the manager until it is destroyed.
    static CustomRenderTexture* Make();

    void SetUpdateMaterial(Material* material);
    Material* GetUpdateMaterial() const;
    void SetShaderPass(int pass) { m_ShaderPass = pass; }
    int GetShaderPass() const { return m_ShaderPass; }
    void SetInitializationSource(int source) { m_InitializationSource = source; }
    int GetInitializationSource() const { return m_InitializationSource; }
    void SetInitializationMaterial(Material* material);
    Material* GetInitializationMaterial() const;
    void SetInitializationColor(const ColorRGBAf& color) { m_InitializationColor = color; }
    const ColorRGBAf& GetInitializationColor() const { return m_InitializationColor; }
    void SetInitializationTexture(Texture* texture);
    Texture* GetInitializationTexture() const;
    void SetInitializationMode(int mode) { m_InitializationMode = mode; }
    int GetInitializationMode() const { return m_InitializationMode; }
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdatePeriod(float seconds) { m_UpdatePeriod = seconds; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    float GetAccumulatedTime() const { return m_AccumulatedTime; }
    void ResetAccumulatedTime() { m_AccumulatedTime = 0.0f; }
    void SetUpdateZoneSpace(int space);
    bool IsPixelSpace() const { return m_UpdateZoneSpace == kUpdateZoneSpacePixel; }
    void SetUpdateZones(const std::vector<UpdateZoneInfo>& zones);
    const std::vector<UpdateZoneInfo>& GetUpdateZones() const { return m_UpdateZones; }
    void SetWrapUpdateZones(bool wrap);
    void SetCubemapFaceMask(uint32_t mask) { m_CubemapFaceMask = mask; }
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    void SetDoubleBuffered(bool on) { m_DoubleBuffered = on; }
    bool IsDoubleBuffered() const { return m_DoubleBuffered; }
    RenderTexture* GetSecondBuffer() const;
    // The target draws go to: the second buffer when double-buffered.
    RenderTexture* GetDrawTarget();

    // The frame's tick: time, creation, zone data, the double buffer, and a
    // material change (its CRC) recomputes the inputs and asks for an update.
    void Tick(float deltaTime);
    // Rebuilds the GPU zone arrays and their draws when the zones changed.
    void CheckUpdateDataConsistency();
    void CheckDoubleBufferConsistentcy();
    void CreateDoubleBuffer();
    bool NeedUpdateDependencies() const;
    void ComputeTextureDependencies();
    void ComputeTextureDependencies(Material* material);
    void AddChild(CustomRenderTexture& child);
    void AddParent(CustomRenderTexture& parent);
    void ClearChildDependencies();
    // Every custom render texture reached through inputs, each once, never this one.
    std::vector<CustomRenderTexture*> GetDependenciesRecursive() const;
    const std::set<int>& GetInputs() const { return m_Inputs; }

    void AddUpdateZoneGPUData(const Vector3f& center, const Vector4f& sizeAndRotation, int primitive, int pass,
                              bool needSwap);
    void AddBoundaryWrappingZoneGPUData(const UpdateZoneInfo& zone, float moveX, float moveY, int primitive);
    void HandleBoundaryWrapping(const UpdateZoneInfo& zone, int primitive);

    const std::vector<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const std::vector<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const std::vector<float>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }
    const std::vector<UpdatePassData>& GetUpdatePasses() const { return m_UpdatePasses; }

    int GetVolumeDepth() const { return GetDescriptor().volumeDepth; }
    // Layers: 1 for 2D, 6 faces for cubes, the volume depth for 3D.
    int GetLayerCount() const;
    // The 3D slices the zones cover, [first, end); all slices without zones.
    void GetSliceRange(int& first, int& end) const;

private:
    void ReleaseSecondBuffer();
    void DropInputs();

    int m_UpdateMaterial = 0; // instance ids
    uint32_t m_UpdateMaterialCRC = 0;
    int m_ShaderPass = 0;
    int m_InitializationSource = 0;
    int m_InitializationMaterial = 0;
    uint32_t m_InitializationMaterialCRC = 0;
    ColorRGBAf m_InitializationColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int m_InitializationTexture = 0;
    int m_InitializationMode = 0;
    int m_UpdateMode = 0;
    float m_UpdatePeriod = 0.0f;
    float m_AccumulatedTime = 0.0f;
    int m_UpdateZoneSpace = 0;
    std::vector<UpdateZoneInfo> m_UpdateZones;
    bool m_WrapUpdateZones = false;
    bool m_ZonesDirty = true;
    uint32_t m_CubemapFaceMask = 0x3F;
    bool m_DoubleBuffered = false;
    int m_SecondBuffer = 0; // by instance id, like every object this one names

    std::vector<Vector4f> m_ZoneCenters;
    std::vector<Vector4f> m_ZoneSizesAndRotations;
    std::vector<float> m_ZonePrimitiveIDs;
    std::vector<UpdatePassData> m_UpdatePasses;

    // Instance ids of the custom render textures this one reads, and of those reading it.
    std::set<int> m_Inputs;
    std::set<int> m_Consumers;
};

// The textures' order: every texture after all textures it depends on.
struct SortFunctor
{
    bool operator()(const CustomRenderTexture* a, const CustomRenderTexture* b) const;
};

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    // Starts the manager with its device-initialisation callback; CleanupClass ends both.
    static void InitializeClass();
    static void CleanupClass();
    static void GfxDeviceInitCallback();

    // The frame's step: once per time-manager frame unless forced.
    void Update(bool force);
    // Update with the frame number and delta time given.
    void UpdateFrame(int frame, float deltaTime, bool force);
    void TriggerInitialization(CustomRenderTexture& texture);
    void PreAllocateMaterial(CustomRenderTexture& texture);
    void RecreateResources();
    void OnGfxDeviceInit();

    // Membership (how textures join these lists is this engine's own choice).
    void AddTexture(CustomRenderTexture& texture);
    void RemoveTexture(CustomRenderTexture& texture);
    void AddToUpdateEveryFrame(CustomRenderTexture& texture);
    void AddToInitializeEveryFrame(CustomRenderTexture& texture);
    void QueueUpdate(CustomRenderTexture& texture);
    void QueueDependencyUpdate(CustomRenderTexture& texture);

    void InitializeTextures(const std::vector<CustomRenderTexture*>& textures);
    void UpdateTextures(std::vector<CustomRenderTexture*>& textures, bool sort);
    void InitializeLayer(CustomRenderTexture& texture, int layer, int face, int slice);
    void UpdateLayer(CustomRenderTexture& texture, int layer);

    const std::vector<CustomRenderTexture*>& GetAllTextures() const { return m_All; }
    int GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    Material* GetCopyMaterial() const;

private:
    std::vector<CustomRenderTexture*> m_All;
    std::vector<CustomRenderTexture*> m_ToInitialize;
    std::vector<CustomRenderTexture*> m_InitializeEveryFrame;
    std::vector<CustomRenderTexture*> m_UpdateEveryFrame;
    std::vector<CustomRenderTexture*> m_ToUpdateNow;
    std::vector<CustomRenderTexture*> m_DependencyLists[2];
    int m_CurrentDependencyList = 0;
    bool m_ResourcesCreated = false;
    bool m_UpdateEveryFrameNeedsSort = false;
    int m_CopyMaterial = 0; // by instance id: the shut-down may destroy every object first
    const DeviceDepthState* m_DepthState = nullptr;
    int m_LastUpdateFrame = -1;
};

// The manager, null before InitializeClass and after CleanupClass.
CustomRenderTextureManager* GetCustomRenderTextureManager();

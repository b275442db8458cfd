#pragma once
// The light component and its shared parameter block. Everything that renders
// with lights reads a light through its SharedLightData: a reference-counted,
// copy-on-write block holding the settings and the values derived from them
// (linear final colour, spot terms, vertex-light record, matrices, cookie).
//
//   Light* light = static_cast<Light*>(AddComponent(go, TypeOf<Light>()));
//   light->SetType(kLightDirectional);
//   light->SetIntensity(1.5f);                   // unshares, stores, precalculates
//   const SharedLightData& data = light->GetLightData();
//   data.m_FinalColor;                           // linear colour times intensity
//   data.AddRef(); ... data.Release();           // a reader that outlives this frame
//
// Main thread for every Light operation; culling, shadow and render jobs only
// read blocks they hold a reference to, and a block held by more than one is
// never written (the light copies it first).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>

class Texture;
class Transform;
class Flare;
class GenericPropertyBinding;
namespace Tintwork
{
struct ShaderPassContext;
}

enum LightType : int
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2
};

enum LightShadows : int32_t
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2
};

// Bit values; every other value is invalid.
enum LightmapBakeType : int32_t
{
    kLightmapBakeTypeMixed = 1,
    kLightmapBakeTypeBaked = 2,
    kLightmapBakeTypeRealtime = 4
};

enum LightmapModeForRender : int32_t
{
    kLightmapModeRealtime = 0,
    kLightmapModeMixedDirectInLightmap = 1,
    kLightmapModeFullyBaked = 2
};

struct ShadowSettings
{
    DECLARE_SERIALIZE(ShadowSettings)
public:
    void Reset();

    int32_t m_Type = kShadowNone;
    int32_t m_Resolution = -1;       // -1: the quality level's "shadowResolution"
    int32_t m_CustomResolution = -1; // -1: none
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

struct LightmapBakeMode
{
    DECLARE_SERIALIZE(LightmapBakeMode)
public:
    int32_t lightmapBakeType = kLightmapBakeTypeRealtime;
    int32_t mixedLightingMode = 2;
};

struct LightBakingOutput
{
    DECLARE_SERIALIZE(LightBakingOutput)
public:
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;
};

// What per-vertex lighting consumes: sixteen 32-bit words.
struct GfxVertexLight
{
    Vector4f position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4f spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = -1.0f; // degrees, -1 for no spot
    int32_t type = kLightPoint;
};
static_assert(sizeof(GfxVertexLight) == 64, "sixteen words");

class SharedLightData
{
public:
    // The realtime GI runtime's falloff table (16 floats); without that runtime the handle stays empty.
    struct FalloffTable
    {
        // Takes the runtime's default table when the runtime is there, else keeps the handle.
        void Reset();
        const float* GetInputLightFalloffTable() const { return m_Table; }
        const float* m_Table = nullptr;
    };
    // Set by the realtime GI runtime while it exists (null afterwards): its default table.
    static void SetDefaultFalloffTableProvider(const float* (*provider)());

    explicit SharedLightData(MemLabelId label);
    // Only for Light::UnshareLightData: every value, reference count 1.
    SharedLightData(const SharedLightData& other);
    SharedLightData& operator=(const SharedLightData&) = delete;

    // relaxed increment / acq_rel decrement: see the .cpp.
    void AddRef() const;
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void Reset();
    void CheckConsistency();
    void Precalc();
    void PrecalcLightColor(bool linearIntensity);
    // Drops the command buffers attached to the light's events.
    void MainThreadCleanup();
    void UpdateTransform(const Transform& transform);
    void UpdateCookieTextureRef();
    Texture* GetCookie() const;

    int GetFinalShadowResolution() const;
    LightmapBakeMode GetLightmappingMaskForRuntime() const;
    LightType GetType() const { return LightType(m_Type); }
    // The range culling and attenuation use: the area range for area lights.
    float GetRange() const { return m_Type == kLightArea ? m_AreaLightRange : m_Range; }
    Vector3f GetPosition() const { return m_LocalToWorld.GetPosition(); }
    Vector3f GetForward() const { return m_LocalToWorld.GetAxisZ(); }

    MemLabelId m_MemLabel;
    mutable std::atomic<int32_t> m_RefCount;
    int32_t m_InstanceID;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    int32_t m_RenderMode;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping;
    bool m_HasCookie;
    bool m_DrawHalo;
    PPtr<Texture> m_Cookie;
    TextureRef m_CookieTextureRef;
    float m_ColorTemperature;
    bool m_UseColorTemperature;
    ShadowSettings m_Shadows;
    GfxVertexLight m_VertexLight;
    ColorRGBAf m_FinalColor;
    float m_AreaLightRange;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    float m_BounceIntensity;
    FalloffTable m_FalloffTable;
};

class Light : public Behaviour
{
    DECLARE_RUNTIME_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    // Old field names, then the animation binding when an animation module exists.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    // The block readers take; never null between construction and clean-up.
    const SharedLightData& GetLightData() const { return *m_LightData; }
    SharedLightData* GetLightDataPtr() const { return m_LightData; }
    // Copy on write: a block someone else also holds is replaced by a copy.
    void UnshareLightData() const;
    // The writable block (unshared first).
    SharedLightData& GetWritableLightData();

    void Precalc();
    void SetupHalo();
    void SetupFlare();
    void EnsureLightDataTransformsUpToDate() const;
    void UpdateLightDataTransforms();

    // Setters: unshare, store (validated as CheckConsistency would), precalculate.
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetType(LightType type);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetRenderMode(LightRenderMode mode);
    void SetShadowType(LightShadows type);
    void SetCullingMask(uint32_t mask);
    void SetCookie(Texture* cookie);
    void SetBakingOutput(const LightBakingOutput& output);

    ColorRGBAf GetColor() const { return m_LightData->m_Color; }
    float GetIntensity() const { return m_LightData->m_Intensity; }
    LightType GetType() const { return m_LightData->GetType(); }
    float GetRange() const { return m_LightData->m_Range; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    // Flares are built in memory (no asset of their own here): the light draws this one
    // while it lives; null draws none.
    void SetFlare(const Flare* flare);
    const Flare* GetFlare() const { return m_FlareData; }

    ListNode<Light>& GetListNode() { return m_ListNode; }
    const ListNode<Light>& GetListNode() const { return m_ListNode; }

private:
    ListNode<Light> m_ListNode;
    mutable SharedLightData* m_LightData;
    PPtr<Flare> m_Flare;
    int32_t m_HaloHandle;
    int32_t m_FlareHandle;
    const Flare* m_FlareData = nullptr;
};

// Shared pure functions over a block.
bool IsLightValidToRender(const SharedLightData& light);
LightmapModeForRender GetLightmapModeForRender(const SharedLightData& light);
inline bool HasBakedDirectLightInLightmap(LightmapModeForRender mode)
{
    return mode == kLightmapModeMixedDirectInLightmap || mode == kLightmapModeFullyBaked;
}
void CalculateVertexLightData(const SharedLightData& light, GfxVertexLight& out);

// Colour-space conversion of r, g and b (alpha unchanged).
ColorRGBAf GammaToLinearColor(const ColorRGBAf& color);
ColorRGBAf LinearToGammaColor(const ColorRGBAf& color);

// The graphics settings' "m_LightsUseLinearIntensity": false until graphics
// settings exist; UpdateAllLightColors stores it and recolours every light.
bool GetLightsUseLinearIntensity();
void UpdateAllLightColors(bool linearIntensity);

// The binding that lets animation clips drive light properties (slot 25); the
// class start-up registers it with the animation module when one exists.
constexpr int kLightBindingKind = 25;
GenericPropertyBinding* CreateLightAnimationBinding();
void InitializeLightAnimationBindingInterface();
void CleanupLightAnimationBindingInterface();

// Light events, 6 per light: 0 before and 1 after its shadow map, 2 before and 3 after the
// screen-space shadow mask, 4 before and 5 after each shadow pass (mask bits: point faces 0-5,
// directional cascades 6-9, spot 10). Their command-buffer lists live in a module above the
// lights, which installs the hooks; without hooks the events do nothing.
typedef void (*LightRenderEventHook)(int lightInstanceID, int event, uint32_t mask,
                                     Tintwork::ShaderPassContext& context);
typedef void (*LightRenderEventsDropHook)(int lightInstanceID);
void SetLightRenderEventHooks(LightRenderEventHook execute, LightRenderEventsDropHook drop);
void InvokeLightRenderEvent(const SharedLightData& light, int event, uint32_t mask,
                            Tintwork::ShaderPassContext& context);

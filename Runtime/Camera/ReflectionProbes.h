#pragma once
// Reflection probes: a component that captures the scene around a point into a
// cubemap (baked, custom, or rendered at run time), and the global manager that
// keeps the enabled probes, a pool of render targets, the refresh queues and the
// sampling data render loops copy every frame (ReflectionProbeSampling.h).
//
//   ReflectionProbes* probes = GetReflectionProbes();      // made by the render settings
//   probes->SetDefaultTexture(skyCube, 1.0f);              // the scene's default reflection
//   int id = probe.ScheduleRender(kReflectionProbeTimeSlicingIndividualFaces, PPtr<RenderTexture>(), false);
//   // each frame, after the offscreen cameras:
//   probes->ScheduleAutomaticRefresh();
//   probes->UpdateSampleData();
//   probes->UpdateRealtimeReflectionProbesTimesliced();    // at most one time-sliced job
//
// Main thread only. While jobs run, scheduling is refused, so rendering started by
// a probe cannot queue more probe work.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/ReflectionProbeSampling.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

#include <deque>

class Camera;
class RenderTexture;
class Texture;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1
};

enum ReflectionProbeMode
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2
};

enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2
};

enum ReflectionProbeTimeSlicingMode
{
    kReflectionProbeTimeSlicingAllFacesAtOnce = 0,
    kReflectionProbeTimeSlicingIndividualFaces = 1,
    kReflectionProbeTimeSlicingNoTimeSlicing = 2
};

class ProbeRenderer;

class ReflectionProbe : public Behaviour
{
    DECLARE_RUNTIME_CLASS(ReflectionProbe, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    // Enabled probes are registered with the manager; on-awake realtime probes schedule then.
    void AddToManager() override;
    void RemoveFromManager() override;
    // The realtime texture goes with the probe, unless shutdown destroyed it first.
    void MainThreadCleanup() override;
    bool DoGUI(int, int, int) override { return false; }

    // The texture to show: custom, baked, or the realtime result (else the baked one).
    Texture* GetTexture() const;
    Vector4f CalculateHDRDecodeValues() const;
    Vector3f GetGlobalCenter() const;
    Vector3f GetGlobalExtents() const;
    AABB GetGlobalAABB() const;

    // The render id: the frame count of the scheduled render (the pending one unless forced).
    int ScheduleRender(int timeSlicingMode, PPtr<RenderTexture> target, bool force);
    void UseRendererResult();

    int GetProbeType() const { return m_Type; }
    int GetMode() const { return m_Mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    int GetResolution() const { return m_Resolution; }
    int16_t GetImportance() const { return m_Importance; }
    uint64_t GetSamplingIndex() const { return m_SamplingIndex; }
    bool IsRenderPending() const { return m_RenderPending; }
    bool IsRefreshing() const { return m_Refreshing; }
    bool HasRealtimeTexture() const { return m_HasRealtimeTexture; }
    int GetLastPresentedFrame() const { return m_LastPresentedFrame; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    RenderTexture* GetTargetTexture() const;

    // Settings, written directly by loading, the data builder and tests.
    int32_t m_Type = kReflectionProbeTypeCube;
    int32_t m_Mode = kReflectionProbeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = kReflectionProbeTimeSlicingAllFacesAtOnce;
    int32_t m_Resolution = 128;
    int16_t m_Importance = 1;
    Vector3f m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    Vector3f m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_ClearFlags = 1;
    ColorRGBAf m_BackgroundColor = ColorRGBAf(0.192157f, 0.301961f, 0.47451f, 0.0f);
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomBakedTexture;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_UseOcclusionCulling = true;

private:
    friend class ReflectionProbes;
    void DestroyRealtimeTexture();
    bool m_RenderPending = false;
    int32_t m_LastPresentedFrame = -1;
    int32_t m_RenderID = -1;
    uint64_t m_SamplingIndex = ~uint64_t(0);
    bool m_Refreshing = false;
    RenderTexture* m_RealtimeTexture = nullptr;
    int m_RealtimeTextureID = 0; // to tell whether m_RealtimeTexture still lives
    ProbeRenderer* m_Renderer = nullptr;
    PPtr<RenderTexture> m_TargetTexture;
    bool m_HasRealtimeTexture = false;
};

struct ReflectionProbeJob
{
    enum Type
    {
        kRenderFaces = 0,
        kBlurFaces = 1,
        kBlurMipsAndPresent = 2,
        kEverything = 3
    };
    ReflectionProbe* probe;
    int32_t faceMask;
    int32_t type;
};

class ProbeRenderer
{
public:
    // Renders the masked faces: the probe's view, or the sky alone without a probe; a
    // card probe's 2D target is one orthographic render.
    bool Render(ReflectionProbe* probe, int faceMask, bool occlusionCulling);
    bool RenderCube(ReflectionProbe* probe, int faceMask, bool occlusionCulling);
    bool RenderQuad(ReflectionProbe& probe, bool occlusionCulling);
    // The GPU convolution of the render target's mips into the work cube; -1 when the
    // target has no mips or the blur cannot run.
    int Convolve(bool skipSeedCopy, int faceMask, uint32_t minLevel, uint32_t maxLevel, bool resample);

    Hash128 key;
    bool free = false;
    RenderTexture* renderTarget = nullptr;
    RenderTexture* convolutionTarget = nullptr;
    bool ownsTextures = true;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();

    // Made and destroyed with the render settings' class set-up.
    static void InitializeClass();
    static void CleanupClass();

    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void SetDefaultTexture(PPtr<Texture> texture, float intensity);
    // The default texture, or the black cube with the flag set.
    Texture* GetDefaultTexture(bool* isBlackCube = nullptr) const;
    Vector4f CalculateHDRDecodeValuesForDefaultTexture(const Texture* texture) const;
    static int GetMinBakedCubemapResolution() { return 16; }
    static int GetMaxBakedCubemapResolution() { return 2048; }

    const ReflectionProbesContext& GetContext() const { return m_Context; }
    void UpdateSampleData();
    void GenerateDefaultSample();
    void UpdateProbe(ReflectionProbe& probe, uint64_t index);
    void ForceProbeToUseTexture(ReflectionProbe& probe, const Texture* texture);

    void ScheduleAutomaticRefresh();
    bool UpdateRealtimeReflectionProbesTimesliced();
    void Schedule(int type, ReflectionProbe& probe, int faceMask);
    void RefreshAllRealtimeProbes();
    size_t GetTimeSlicedJobCount() const { return m_TimeSliced.size(); }
    size_t GetImmediateJobCount() const { return m_Immediate.size(); }

    RenderTexture* AllocateRenderTexture(const ReflectionProbe& probe, bool mipMaps);
    static bool IsSmoothnessSupported();
    ProbeRenderer* AcquireRenderer(ReflectionProbe& probe);
    void CleanupRendererPool(bool destroyTextures);
    size_t GetRendererPoolSize() const { return m_Renderers.size(); }

    void RunJob(const ReflectionProbeJob& job);
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void BlurProbeFaces(ReflectionProbe& probe, int faceMask);
    void BlurMipmapLevelsFrom(ReflectionProbe& probe, uint32_t level);
    void PresentProbe(ReflectionProbe& probe);
    // The hidden camera probes render with, made on first use.
    Camera* GetCamera();

private:
    PPtr<Texture> m_DefaultTexture;
    PPtr<Camera> m_Camera;
    float m_DefaultIntensity = 1.0f;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_RealtimeReflectionProbes = -1;
    bool m_SchedulingAllowed = true;
    dynamic_array<ProbeRenderer*> m_Renderers;
    dynamic_array<ReflectionProbeJob> m_Immediate;
    std::deque<ReflectionProbeJob> m_TimeSliced;
    ReflectionProbesContext m_Context;
};

// Null before the render settings' class set-up and after its clean-up.
ReflectionProbes* GetReflectionProbes();
bool ReflectionProbeUsesHDR(const ReflectionProbe& probe);

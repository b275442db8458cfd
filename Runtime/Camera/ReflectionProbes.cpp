/*
 * Captures reflection probes and publishes what shaders sample from them. ScheduleRender turns a
 * request into jobs; UpdateRealtimeReflectionProbesTimesliced runs the immediate ones and one
 * time-sliced job per call, each going through RunJob to render faces, blur mip levels or present.
 * Rendering goes into a pooled ProbeRenderer, which a probe holds from its first render job until
 * PresentProbe copies the result out and frees it. UpdateSampleData rebuilds the context arrays,
 * and each cube probe's m_SamplingIndex is its place in them. A probe has to be registered with
 * the manager before its jobs are accepted.
 */
#include "Runtime/Camera/ReflectionProbes.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapGPUUtility.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace reflection_probes_detail
{
// Set by InitializeClass and null again after CleanupClass, so the callbacks and the component
// methods test it before use.
ReflectionProbes* s_ReflectionProbes = nullptr;

// Without a time manager the count is 0. ScheduleRender hands this number out as the render ID.
int ProbeFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

bool ProbesInLinearSpace()
{
    return GetActiveColorSpace() == 1;
}

// A component without a game object or transform counts as standing at the origin.
Vector3f ProbePositionOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Matrix4x4f ProbeLocalToWorldOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

// Idle pooled renderers are dropped with their textures on a scene change; those held by a probe
// in mid-refresh stay.
void ProbesDidChangeActiveScene(OrreryScene*, OrreryScene*)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->CleanupRendererPool(true);
}

void ProbesScreenResolutionChanged(int, int, bool)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->RefreshAllRealtimeProbes();
}

// At least 1, so the bounce loop in RunJob runs once even without render settings or with a
// setting of 0.
int ProbeReflectionBounces()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? std::max(settings->m_ReflectionBounces, 1) : 1;
}

// Without a texture the intensity has no effect; the texture's stored colour space counts only
// when the project works in linear space.
Vector4f ProbeDecodeValues(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, 0);
    const int textureSpace = ProbesInLinearSpace() ? int(texture->GetStoredColorSpace()) : 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), textureSpace, GetActiveColorSpace(), intensity);
}
} // namespace reflection_probes_detail

using namespace reflection_probes_detail;

// -----------------------------------------------------------------------------------------
// The component

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

ReflectionProbe::~ReflectionProbe() {}

void ReflectionProbe::MainThreadCleanup()
{
    DestroyRealtimeTexture();
}

// The live object is looked up by the ID saved at allocation and compared with the pointer, so a
// stale pointer is dropped without being dereferenced.
void ReflectionProbe::DestroyRealtimeTexture()
{
    // Destroying every object at shutdown may have taken the texture before its probe.
    if (m_RealtimeTexture != nullptr && Object::IDToPointer(m_RealtimeTextureID) == m_RealtimeTexture)
        DestroySingleObject(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
    m_RealtimeTextureID = 0;
}

// Field names, their order and the Align calls form the saved layout. Changing one of them changes
// how existing probe data is read.
template <class TransferFunction> void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    // The saved name is spelled differently from the member; correcting it would lose the value in
    // existing data.
    transfer.Transfer(m_BackgroundColor, "m_BackGroundColor");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Align();
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    // Registration comes first, because Schedule drops jobs of probes that are not registered.
    manager->AddProbe(*this);
    if (m_Mode == kReflectionProbeRealtime && m_RefreshMode == kReflectionProbeRefreshOnAwake)
        ScheduleRender(m_TimeSlicingMode, PPtr<RenderTexture>(), false);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->RemoveProbe(*this);
}

// Resolved through the instance ID on every call, so a target that was destroyed, or is not a
// render texture, reads as null.
RenderTexture* ReflectionProbe::GetTargetTexture() const
{
    Object* object = Object::IDToPointer(m_TargetTexture.GetInstanceID());
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// A realtime probe prefers the caller's target, then its own texture, then the baked one, so it
// still has something to show before its first refresh.
Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeCustom:
        return m_CustomBakedTexture;
    case kReflectionProbeRealtime:
        if (RenderTexture* target = GetTargetTexture())
            return target;
        // Both tests matter: the flag stays set after DestroyRealtimeTexture has cleared the
        // pointer, and until the first present the flag is still false.
        if (m_HasRealtimeTexture && m_RealtimeTexture != nullptr)
            return m_RealtimeTexture;
        return m_BakedTexture;
    case kReflectionProbeBaked:
        return m_BakedTexture;
    default:
        ErrorStringMsg("Unknown probe mode: %d", m_Mode);
        return nullptr;
    }
}

Vector4f ReflectionProbe::CalculateHDRDecodeValues() const
{
    return ProbeDecodeValues(GetTexture(), m_IntensityMultiplier);
}

// The offset is added in world axes. Rotating or scaling the probe's transform does not turn or
// resize its box.
Vector3f ReflectionProbe::GetGlobalCenter() const
{
    return ProbePositionOf(*this) + m_BoxOffset;
}

// Negative sizes are mirrored, so that the minimum stays below the maximum: a size of (-10, 4, 6)
// gives extents (5, 2, 3).
Vector3f ReflectionProbe::GetGlobalExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

AABB ReflectionProbe::GetGlobalAABB() const
{
    return AABB(GetGlobalCenter(), GetGlobalExtents());
}

// Queues a refresh and returns its ID, the current frame count, so two requests started in one
// frame share an ID. While a refresh is pending, an unforced call returns the ID of that refresh
// and queues nothing, which stops probes that refresh every frame from piling up jobs.
int ReflectionProbe::ScheduleRender(int timeSlicingMode, PPtr<RenderTexture> target, bool force)
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr || !manager->IsRegistered(*this))
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.",
                            GetInstanceID());
    if (m_RenderPending && !force)
        return m_RenderID;
    // A forced request gives the current renderer back to the pool. The first render job then
    // acquires one that fits the new target.
    m_RenderPending = false;
    if (m_Renderer != nullptr)
        m_Renderer->free = true;
    m_Renderer = nullptr;
    // Stored before any job runs, since AcquireRenderer and AllocateRenderTexture take their size
    // from the target.
    m_TargetTexture = target;
    m_Refreshing = true;
    if (manager != nullptr)
    {
        // Schedule sets the pending flag itself for this job type; for time-sliced jobs it is set
        // at the end of the other branch.
        if (timeSlicingMode == kReflectionProbeTimeSlicingNoTimeSlicing)
            manager->Schedule(ReflectionProbeJob::kEverything, *this, 63);
        else
        {
            // One job per face gives masks 1, 2, 4, 8, 16 and 32. With the two blur jobs that
            // makes eight jobs, against three when all faces render together. As one such job runs
            // per update, the refresh takes at least that many updates.
            if (timeSlicingMode == kReflectionProbeTimeSlicingIndividualFaces)
                for (int face = 0; face < 6; face++)
                    manager->Schedule(ReflectionProbeJob::kRenderFaces, *this, 1 << face);
            else
                manager->Schedule(ReflectionProbeJob::kRenderFaces, *this, 63);
            manager->Schedule(ReflectionProbeJob::kBlurFaces, *this, 63);
            manager->Schedule(ReflectionProbeJob::kBlurMipsAndPresent, *this, 63);
            m_RenderPending = true;
        }
    }
    m_RenderID = ProbeFrameCount();
    return m_RenderID;
}

// Copies the finished capture from the pooled renderer into the texture the probe is sampled from.
// It has to run while m_Renderer is still held, which is why PresentProbe frees the renderer
// afterwards.
void ReflectionProbe::UseRendererResult()
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (RenderTexture* target = GetTargetTexture())
    {
        // The render target goes into the caller's texture; the probe's own texture goes.
        if (m_Renderer != nullptr && m_Renderer->renderTarget != nullptr)
            CubemapGPUBlend(m_Renderer->renderTarget, m_Renderer->renderTarget, 1.0f, target);
        DestroyRealtimeTexture();
    }
    else
    {
        if (m_RealtimeTexture == nullptr && manager != nullptr)
        {
            m_RealtimeTexture = manager->AllocateRenderTexture(*this, ReflectionProbes::IsSmoothnessSupported());
            // The ID is kept beside the pointer so that DestroyRealtimeTexture can tell whether
            // the texture still exists.
            m_RealtimeTextureID = m_RealtimeTexture != nullptr ? m_RealtimeTexture->GetInstanceID() : 0;
        }
        // Both inputs are the same texture, so the blend amounts to a copy.
        if (m_RealtimeTexture != nullptr && m_Renderer != nullptr && m_Renderer->renderTarget != nullptr)
            CubemapGPUBlend(m_Renderer->renderTarget, m_Renderer->renderTarget, 1.0f, m_RealtimeTexture);
    }
    m_HasRealtimeTexture = true;
    m_RenderPending = false;
    m_LastPresentedFrame = ProbeFrameCount();
}

// -----------------------------------------------------------------------------------------
// The manager

ReflectionProbes::ReflectionProbes()
    : m_Probes(kMemRenderer), m_Renderers(kMemRenderer), m_Immediate(kMemRenderer), m_Context(kMemRenderer)
{
    // Gives the context a usable default sample before the first UpdateSampleData.
    GenerateDefaultSample();
}

ReflectionProbes::~ReflectionProbes()
{
    // This removes only the free renderers and leaves their textures alone; the loop below deletes
    // the ones still in use.
    CleanupRendererPool(false);
    for (ProbeRenderer* renderer : m_Renderers)
        ORRERY_DELETE(renderer, kMemRenderer);
}

void ReflectionProbes::InitializeClass()
{
    // The instance exists before the callbacks are registered, and CleanupClass unregisters them
    // before deleting it, so neither callback meets a half-removed manager.
    s_ReflectionProbes = ORRERY_NEW(ReflectionProbes, kMemRenderer)();
    GlobalCallbacks::Get().activeSceneChanged.Register(ProbesDidChangeActiveScene);
    GlobalCallbacks::Get().screenResolutionChanged.Register(ProbesScreenResolutionChanged);
}

void ReflectionProbes::CleanupClass()
{
    GlobalCallbacks::Get().screenResolutionChanged.Unregister(ProbesScreenResolutionChanged);
    GlobalCallbacks::Get().activeSceneChanged.Unregister(ProbesDidChangeActiveScene);
    ORRERY_DELETE(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}

// Adding a probe twice has no effect. The probe gets its sampling index at the next
// UpdateSampleData, not here.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

// Queued jobs hold a raw pointer to the probe, so they have to leave both queues along with it.
// The renderer returns to the pool, and the all-ones index marks the probe as having no entry in
// the context.
void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    auto ofProbe = [&](const ReflectionProbeJob& job) { return job.probe == &probe; };
    m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(), ofProbe), m_Immediate.end());
    m_TimeSliced.erase(std::remove_if(m_TimeSliced.begin(), m_TimeSliced.end(), ofProbe), m_TimeSliced.end());
    if (probe.m_Renderer != nullptr)
        probe.m_Renderer->free = true;
    probe.m_Renderer = nullptr;
    probe.m_RenderPending = false;
    probe.m_Refreshing = false;
    probe.m_SamplingIndex = ~uint64_t(0);
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbes::SetDefaultTexture(PPtr<Texture> texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    // The default sample carries the texture and intensity, so it is rebuilt at once.
    UpdateSampleData();
}

Texture* ReflectionProbes::GetDefaultTexture(bool* isBlackCube) const
{
    Texture* texture = m_DefaultTexture;
    // Reports whether the black cube stands in for a missing default texture.
    if (isBlackCube != nullptr)
        *isBlackCube = texture == nullptr;
    return texture != nullptr ? texture : static_cast<Texture*>(builtintex::GetBlackCube());
}

Vector4f ReflectionProbes::CalculateHDRDecodeValuesForDefaultTexture(const Texture* texture) const
{
    return ProbeDecodeValues(texture, m_DefaultIntensity);
}

// Both slots get the same texture, so the blend factor makes no visible difference. The infinite
// box covers every position, and box projection is off, which also keeps SampleReflectionProbes
// from growing that box.
void ReflectionProbes::GenerateDefaultSample()
{
    ReflectionSample& sample = m_Context.defaultSample;
    const Texture* texture = m_DefaultTexture;
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionSample::Slot& slot : sample.probes)
    {
        slot.box = AABB(Vector3f(0, 0, 0), Vector3f(infinity, infinity, infinity));
        slot.textureID = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackCubeTextureID();
        slot.hdrDecodeValues = CalculateHDRDecodeValuesForDefaultTexture(texture);
        slot.position = Vector3f(0, 0, 0);
        slot.boxProjection = 0.0f;
    }
    sample.blendFactor = 0.0f;
}

// Rebuilds the context from the registered probes and renumbers them. An index counts cube probes
// only and is not the place in m_Probes: for a cube, a card and a cube, the two cubes get 0 and 1.
// Indices saved from an earlier context may therefore no longer match.
void ReflectionProbes::UpdateSampleData()
{
    m_Context.bounds.clear();
    m_Context.cubeInfos.clear();
    m_Context.bounds.reserve(m_Probes.size());
    m_Context.cubeInfos.reserve(m_Probes.size());
    GenerateDefaultSample();
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->m_Type != kReflectionProbeTypeCube)
        {
            // A card has no entry in the arrays. UpdateProbe stores the index and returns before
            // writing any data.
            UpdateProbe(*probe, 0);
            continue;
        }
        // Both arrays grow together, because one index addresses the bounds and the cube info of a
        // probe.
        m_Context.bounds.push_back(AABB());
        m_Context.cubeInfos.push_back(ReflectionProbesContext::ReflectionProbeCubeInfo());
        UpdateProbe(*probe, m_Context.bounds.size() - 1);
    }
}

// Refreshes one entry in place, which lets PresentProbe publish a new texture without a full
// rebuild. All ones means the probe has not been numbered yet, and the call does nothing.
void ReflectionProbes::UpdateProbe(ReflectionProbe& probe, uint64_t index)
{
    if (index == ~uint64_t(0))
        return;
    probe.m_SamplingIndex = index;
    if (probe.m_Type != kReflectionProbeTypeCube || index >= m_Context.bounds.size())
        return;
    m_Context.bounds[index] = AABB(probe.GetGlobalCenter(), probe.GetGlobalExtents());
    ReflectionProbesContext::ReflectionProbeCubeInfo& info = m_Context.cubeInfos[index];
    const Texture* texture = probe.GetTexture();
    // A probe without a texture reflects black instead of falling back to the default texture.
    info.textureID = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackCubeTextureID();
    info.hdrDecodeValues = probe.CalculateHDRDecodeValues();
    info.boxOffset = probe.m_BoxOffset;
    info.blendDistance = probe.m_BlendDistance;
    info.localToWorld = ProbeLocalToWorldOf(probe);
    info.importance = probe.m_Importance;
    info.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    info.boxProjection = probe.m_BoxProjection;
    info.probeInstanceID = probe.GetInstanceID();
    info.valid = true;
    info.cullSceneMask = ~uint64_t(0);
}

// Overrides the texture in the context only; the probe itself is unchanged, and the next
// UpdateSampleData undoes it. An all-ones index fails the size test, so probes that are not
// numbered are skipped.
void ReflectionProbes::ForceProbeToUseTexture(ReflectionProbe& probe, const Texture* texture)
{
    if (probe.m_Type != kReflectionProbeTypeCube || probe.m_SamplingIndex >= m_Context.cubeInfos.size())
        return;
    ReflectionProbesContext::ReflectionProbeCubeInfo& info = m_Context.cubeInfos[probe.m_SamplingIndex];
    info.textureID = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackCubeTextureID();
    info.hdrDecodeValues = ProbeDecodeValues(texture, probe.m_IntensityMultiplier);
}

void ReflectionProbes::Schedule(int type, ReflectionProbe& probe, int faceMask)
{
    if (!IsRegistered(probe))
        return;
    // Jobs are running, so a refresh requested from within a probe's own rendering is refused with
    // a warning instead of being queued.
    if (!m_SchedulingAllowed)
    {
        WarningStringMsg("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has "
                         "been detected.",
                         probe.GetName());
        return;
    }
    const ReflectionProbeJob job{&probe, faceMask, type};
    // Time-sliced jobs are queued in the order given: faces, then blur, then present. Repeated
    // requests are held back by the pending flag in ScheduleRender.
    if (type != ReflectionProbeJob::kEverything)
    {
        m_TimeSliced.push_back(job);
        return;
    }
    // One full refresh per probe is enough; a second request before the queue runs is dropped.
    for (const ReflectionProbeJob& queued : m_Immediate)
        if (queued.probe == &probe && queued.type == ReflectionProbeJob::kEverything)
            return;
    probe.m_RenderPending = true;
    m_Immediate.push_back(job);
}

// Called repeatedly, this does not flood the queues, since ScheduleRender ignores unforced
// requests for a probe that is still pending.
void ReflectionProbes::ScheduleAutomaticRefresh()
{
    for (ReflectionProbe* probe : m_Probes)
        if (probe->m_RefreshMode == kReflectionProbeRefreshEveryFrame && probe->m_Mode == kReflectionProbeRealtime)
            probe->ScheduleRender(probe->m_TimeSlicingMode, PPtr<RenderTexture>(), false);
}

// Forced and without time slicing, so each registered realtime probe is rendered in full when the
// immediate queue is next run.
void ReflectionProbes::RefreshAllRealtimeProbes()
{
    for (ReflectionProbe* probe : m_Probes)
        if (probe->m_Mode == kReflectionProbeRealtime)
            probe->ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), true);
}

// Runs the waiting immediate jobs and then at most one time-sliced job. Returns true only when
// that time-sliced job presented a probe; immediate refreshes are not reported. With realtime
// probes switched off in the quality settings, the queues are left as they are.
bool ReflectionProbes::UpdateRealtimeReflectionProbesTimesliced()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    m_RealtimeReflectionProbes = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
    if (m_RealtimeReflectionProbes == 0)
        return false;
    // Scheduling stays blocked until the end of the method. A return added in between would have
    // to set the flag again, or later requests would be refused.
    m_SchedulingAllowed = false;
    // Probes refreshed on awake wait for realtime GI to converge; without a GI runtime it has.
    dynamic_array<ReflectionProbeJob> immediate(kMemTempAlloc);
    // Swapping leaves m_Immediate empty, so jobs put back while GI converges wait for the next
    // call instead of being met again in this loop.
    immediate.swap(m_Immediate);
    const bool converged = IsRealtimeGIConverged();
    for (const ReflectionProbeJob& job : immediate)
        if (!converged && job.probe->m_RefreshMode == kReflectionProbeRefreshOnAwake)
            m_Immediate.push_back(job);
        else
            RunJob(job);
    bool presented = false;
    if (!m_TimeSliced.empty())
    {
        // Copied before the pop, since the queue's front element no longer exists afterwards.
        const ReflectionProbeJob job = m_TimeSliced.front();
        m_TimeSliced.pop_front();
        RunJob(job);
        presented = job.type == ReflectionProbeJob::kBlurMipsAndPresent;
    }
    m_SchedulingAllowed = true;
    return presented;
}

// Blurring is split over two steps: kBlurFaces fills mip level 1, and the present job fills the
// levels from 2 up before the result is copied out.
void ReflectionProbes::RunJob(const ReflectionProbeJob& job)
{
    ReflectionProbe& probe = *job.probe;
    switch (job.type)
    {
    case ReflectionProbeJob::kRenderFaces:
        RenderProbeFaces(probe, job.faceMask);
        break;
    case ReflectionProbeJob::kBlurFaces:
        BlurProbeFaces(probe, 63);
        break;
    case ReflectionProbeJob::kBlurMipsAndPresent:
        BlurMipmapLevelsFrom(probe, 2);
        PresentProbe(probe);
        break;
    default:
        // Each bounce presents its result, so the next one renders with the previous capture
        // visible in reflections. PresentProbe gives the renderer back, and RenderProbeFaces
        // acquires one again for the following bounce.
        for (int bounce = 0; bounce < ProbeReflectionBounces(); bounce++)
        {
            RenderProbeFaces(probe, 63);
            BlurProbeFaces(probe, 63);
            BlurMipmapLevelsFrom(probe, 2);
            PresentProbe(probe);
        }
        break;
    }
}

// Renders the faces in the mask and acquires a renderer on first use. The probe keeps that
// renderer across time-sliced jobs, so that faces from separate jobs end up in the same target.
void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    // With a single bounce, other probes must not show up in the capture, so every cube entry in
    // the context is turned black for the duration of the render.
    if (ProbeReflectionBounces() == 1)
        for (ReflectionProbe* other : m_Probes)
            ForceProbeToUseTexture(*other, nullptr);
    if (probe.m_Renderer == nullptr)
        probe.m_Renderer = AcquireRenderer(probe);
    if (probe.m_Renderer != nullptr)
        probe.m_Renderer->Render(&probe, faceMask, probe.m_UseOcclusionCulling);
    // Brings back the textures that were turned black above; this has to follow the render.
    UpdateSampleData();
}

// Does nothing without a renderer. Only RenderProbeFaces acquires one, so a render job has to come
// first.
void ReflectionProbes::BlurProbeFaces(ReflectionProbe& probe, int faceMask)
{
    if (probe.m_Renderer != nullptr)
        probe.m_Renderer->Convolve(true, faceMask, 1, 1, false);
}

void ReflectionProbes::BlurMipmapLevelsFrom(ReflectionProbe& probe, uint32_t level)
{
    // The largest 32-bit value serves as an upper bound that no mip chain reaches.
    if (probe.m_Renderer != nullptr)
        probe.m_Renderer->Convolve(true, 63, level, 0xFFFFFFFFu, true);
}

// One hidden camera serves all probes. It is found by instance ID and created anew if it has been
// destroyed, so callers must not keep the pointer or rely on settings left by an earlier render.
Camera* ReflectionProbes::GetCamera()
{
    Object* existing = Object::IDToPointer(m_Camera.GetInstanceID());
    if (existing != nullptr && existing->Is<Camera>())
        return static_cast<Camera*>(existing);
    GameObject* go = CreateGameObject("Reflection Probes Camera", "Transform", "Camera", nullptr);
    go->SetHideFlags(Object::kHideAndDontSave);
    Camera* camera = go->QueryComponent<Camera>();
    // Renders only when a probe asks.
    camera->SetEnabled(false);
    camera->SetCameraType(16);
    m_Camera = PPtr<Camera>(camera);
    return camera;
}

// -----------------------------------------------------------------------------------------
// Pooled renderers

namespace reflection_probes_detail
{
// The quality level's shadow distance replaced by the probe's while it renders.
class ScopedProbeShadowDistance
{
public:
    explicit ScopedProbeShadowDistance(float distance) : m_Quality(GetQualitySettingsPtr())
    {
        if (m_Quality == nullptr)
            return;
        m_Saved = m_Quality->GetCurrent().shadowDistance;
        // Writes into the level itself, so code that reads the current quality during the render
        // sees the probe's distance. The destructor puts the saved value into the level current at
        // that moment, so the level must not change within the scope.
        m_Quality->GetLevels()[m_Quality->GetCurrentIndex()].shadowDistance = distance;
    }
    ~ScopedProbeShadowDistance()
    {
        if (m_Quality != nullptr)
            m_Quality->GetLevels()[m_Quality->GetCurrentIndex()].shadowDistance = m_Saved;
    }
    // A copy would restore the distance a second time, possibly after another scope has changed
    // it.
    ScopedProbeShadowDistance(const ScopedProbeShadowDistance&) = delete;
    ScopedProbeShadowDistance& operator=(const ScopedProbeShadowDistance&) = delete;

private:
    QualitySettings* m_Quality;
    float m_Saved = 0.0f;
};

void ApplyProbeCameraSettings(Camera& camera, const ReflectionProbe& probe, bool occlusionCulling)
{
    ColorRGBA32 background;
    background.Set(probe.m_BackgroundColor);
    // The capture's background is opaque whatever alpha the probe's colour has.
    background.a = 255;
    camera.SetBackgroundColor(ColorRGBAf(background));
    camera.SetNear(probe.m_NearClip);
    camera.SetFar(probe.m_FarClip);
    camera.SetClearFlags(probe.m_ClearFlags);
    camera.SetCullingMask(probe.m_CullingMask);
    camera.SetOcclusionCulling(occlusionCulling);
}
} // namespace reflection_probes_detail

// A null probe is allowed and means a cube capture of the sky alone. Types other than cube and
// card return false without drawing.
bool ProbeRenderer::Render(ReflectionProbe* probe, int faceMask, bool occlusionCulling)
{
    if (probe == nullptr || probe->m_Type == kReflectionProbeTypeCube)
        return RenderCube(probe, faceMask, occlusionCulling);
    if (probe->m_Type == kReflectionProbeTypeCard)
        return RenderQuad(*probe, occlusionCulling);
    return false;
}

bool ProbeRenderer::RenderCube(ReflectionProbe* probe, int faceMask, bool occlusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetCamera() : nullptr;
    if (camera == nullptr || renderTarget == nullptr)
        return false;
    // Old contents can go only when all six faces are redrawn. With a partial mask, the remaining
    // faces hold the results of earlier jobs.
    if (faceMask == 63)
        renderTarget->DiscardContents();
    Transform& transform = *camera->GetGameObject().QueryTransform();
    // The cube is captured along the world axes, whatever the rotation of the probe. The shared
    // camera may still be turned from a card capture.
    transform.SetRotation(Quaternionf::identity());
    camera->SetOrthographic(false);
    // The skybox's sun is not part of a probe's capture.
    struct NoSun
    {
        // A counter lets captures nest, and the destructor lowers it again on either return path.
        NoSun() { Skybox::m_DisableSun++; }
        ~NoSun() { Skybox::m_DisableSun--; }
    } noSun;
    if (probe == nullptr)
    {
        // The sky alone: no layer is drawn.
        transform.SetPosition(Vector3f(0, 0, 0));
        camera->SetClearFlags(1);
        camera->SetCullingMask(0);
        camera->SetAspect(1.0f);
        return camera->StandaloneRenderToCubemap(renderTarget, faceMask);
    }
    transform.SetPosition(ProbePositionOf(*probe));
    // Has to be a named local: the distance must stay replaced until the render in the return
    // statement is done.
    const ScopedProbeShadowDistance shadows(probe->m_ShadowDistance);
    ApplyProbeCameraSettings(*camera, *probe, occlusionCulling);
    camera->SetAspect(1.0f);
    return camera->StandaloneRenderToCubemap(renderTarget, faceMask);
}

// Captures a card probe with an orthographic camera fitted to the card's scale. The camera is
// shared, so the target texture and the projection are reset at the end.
bool ProbeRenderer::RenderQuad(ReflectionProbe& probe, bool occlusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbes();
    Camera* camera = manager != nullptr ? manager->GetCamera() : nullptr;
    GameObject* go = probe.GetGameObjectPtr();
    Transform* probeTransform = go != nullptr ? go->QueryTransform() : nullptr;
    if (camera == nullptr || renderTarget == nullptr || probeTransform == nullptr)
        return false;
    // In front of the card by the near clip, looking back at it upside down.
    const Vector3f forward = probeTransform->TransformDirection(Vector3f(0, 0, 1));
    const Vector3f up = probeTransform->TransformDirection(Vector3f(0, 1, 0));
    Transform& transform = *camera->GetGameObject().QueryTransform();
    // Standing off by the near clip and looking back puts the near plane on the card itself: with
    // near clip 0.3 and the card at z = 0 facing +z, the camera sits at z = 0.3.
    transform.SetPosition(probeTransform->GetPosition() + forward * probe.m_NearClip);
    Quaternionf rotation;
    // If no rotation can be built from the two directions, the camera keeps the one it had.
    if (LookRotationToQuaternion(-forward, -up, rotation))
        transform.SetRotation(rotation);
    const ScopedProbeShadowDistance shadows(probe.m_ShadowDistance);
    ApplyProbeCameraSettings(*camera, probe, occlusionCulling);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    const Vector3f scale = probeTransform->GetWorldScaleLossy();
    // The floor avoids an empty view and a division by zero in the aspect. A scale of (4, 2) gives
    // size 2 and aspect 2.
    const float size = std::max(scale.y, 0.01f);
    camera->SetOrthographicSize(size);
    camera->SetAspect(std::max(scale.x, 0.01f) / size);
    camera->SetTargetTexture(renderTarget);
    camera->StandaloneRender(0);
    camera->SetTargetTexture(nullptr);
    camera->SetOrthographic(false);
    return true;
}

// Returns -1 without doing anything when the target has no mip chain. That is the case on devices
// without smoothness support, so the blur jobs do nothing there.
int ProbeRenderer::Convolve(bool skipSeedCopy, int faceMask, uint32_t minLevel, uint32_t maxLevel, bool resample)
{
    if (renderTarget == nullptr || (renderTarget->GetDescriptor().flags & kRTFlagMipMap) == 0)
        return -1;
    return CubemapGPUConvolution(renderTarget, convolutionTarget, skipSeedCopy, faceMask, minLevel, maxLevel, resample);
}

// The order matters: UseRendererResult needs the renderer, UpdateProbe needs the texture just
// filled, and only then may another probe take the renderer.
void ReflectionProbes::PresentProbe(ReflectionProbe& probe)
{
    probe.UseRendererResult();
    UpdateProbe(probe, probe.m_SamplingIndex);
    probe.m_Refreshing = false;
    if (probe.m_Renderer != nullptr)
        probe.m_Renderer->free = true;
    probe.m_Renderer = nullptr;
}

// A probe that asks for HDR on a device without the format is captured in the default format
// instead.
bool ReflectionProbeUsesHDR(const ReflectionProbe& probe)
{
    const RenderTextureFormat hdr = GetGfxDevice().GetDefaultHDRRTFormat();
    return probe.m_HDR && GetGraphicsCaps().m_SupportsRenderTextureFormat[hdr];
}

// Creates a texture that suits the probe, for its own result or for a pooled renderer. The
// receiver owns it: DestroyRealtimeTexture releases the probe's, CleanupRendererPool the pool's.
RenderTexture* ReflectionProbes::AllocateRenderTexture(const ReflectionProbe& probe, bool mipMaps)
{
    const bool hdr = ReflectionProbeUsesHDR(probe);
    GfxDevice& device = GetGfxDevice();
    int size = probe.m_Resolution;
    // A caller's target overrides the probe's resolution, and mips are made only if the target has
    // them too.
    if (RenderTexture* target = probe.GetTargetTexture())
    {
        size = target->GetWidth();
        mipMaps = mipMaps && (target->GetDescriptor().flags & kRTFlagMipMap) != 0;
    }
    // Sizes outside the limits are clamped with a warning: if the limits were 16 and 2048, a
    // resolution of 4096 would give 2048.
    if (size < GetMinBakedCubemapResolution())
    {
        WarningStringMsg("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                         "instead when baking the cubemap.",
                         GetMinBakedCubemapResolution(), probe.GetName());
        size = GetMinBakedCubemapResolution();
    }
    else if (size > GetMaxBakedCubemapResolution())
    {
        WarningStringMsg("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                         "instead when baking the cubemap.",
                         GetMaxBakedCubemapResolution(), probe.GetName());
        size = GetMaxBakedCubemapResolution();
    }
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->SetName(probe.GetName());
    texture->SetHideFlags(Object::kHideAndDontSave);
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat());
    texture->SetDepthFormat(DepthBufferFormat(0));
    texture->SetDimension(probe.m_Type == kReflectionProbeTypeCube ? kTexDimCUBE : kTexDim2D);
    // Conversion on read and write is for the non-HDR format in linear space; AcquireRenderer
    // works out the same value for its key.
    texture->SetSRGBReadWrite(!hdr && ProbesInLinearSpace());
    texture->SetMipMap(mipMaps);
    // Automatic generation would overwrite the levels that Convolve fills with blurred images.
    texture->SetAutoGenerateMips(false);
    if (mipMaps)
        texture->SetFilterMode(2);
    texture->SetAnisoLevel(0);
    // Size, format and mip settings are all in place before the texture is created.
    texture->Create();
    return texture;
}

bool ReflectionProbes::IsSmoothnessSupported()
{
    // Glossy levels need sampling by level of detail and rendering into mips: every
    // device but OpenGL ES 2 has both.
    return !GetGraphicsCaps().m_IsES2Level;
}

// Takes a free renderer whose textures suit the probe, or adds a new one to the pool. The search
// goes by a hash of the properties that shape the textures, so a setting that changes them belongs
// in the key as well.
ProbeRenderer* ReflectionProbes::AcquireRenderer(ReflectionProbe& probe)
{
    RenderTexture* target = probe.GetTargetTexture();
    const uint64_t gpu = 0;
    const int32_t type = probe.m_Type;
    const int32_t size = target != nullptr ? target->GetWidth() : probe.m_Resolution;
    const bool hdr = ReflectionProbeUsesHDR(probe);
    const int32_t space = GetActiveColorSpace();
    const bool srgb = ProbesInLinearSpace() && !hdr;
    Hash128 key;
    // Each call reads the two words as its seed and writes the new hash back, so the final key
    // depends on all the values and on their order.
    SpookyHash::Hash128(&gpu, sizeof(gpu), &key.u64[0], &key.u64[1]);
    SpookyHash::Hash128(&type, sizeof(type), &key.u64[0], &key.u64[1]);
    SpookyHash::Hash128(&size, sizeof(size), &key.u64[0], &key.u64[1]);
    SpookyHash::Hash128(&hdr, sizeof(hdr), &key.u64[0], &key.u64[1]);
    SpookyHash::Hash128(&space, sizeof(space), &key.u64[0], &key.u64[1]);
    SpookyHash::Hash128(&srgb, sizeof(srgb), &key.u64[0], &key.u64[1]);
    for (ProbeRenderer* renderer : m_Renderers)
        if (renderer->free && renderer->key == key)
        {
            renderer->free = false;
            return renderer;
        }
    ProbeRenderer* renderer = ORRERY_NEW(ProbeRenderer, kMemRenderer)();
    renderer->key = key;
    const bool mips = IsSmoothnessSupported();
    renderer->renderTarget = AllocateRenderTexture(probe, mips);
    renderer->convolutionTarget = AllocateRenderTexture(probe, mips);
    m_Renderers.push_back(renderer);
    return renderer;
}

// Deletes the free renderers and keeps the busy ones, since probes still point to those. Textures
// go only if the caller asks for it and the renderer owns them.
void ReflectionProbes::CleanupRendererPool(bool destroyTextures)
{
    dynamic_array<ProbeRenderer*> kept(kMemRenderer);
    for (ProbeRenderer* renderer : m_Renderers)
    {
        if (!renderer->free)
        {
            kept.push_back(renderer);
            continue;
        }
        if (destroyTextures && renderer->ownsTextures)
            for (RenderTexture* texture : {renderer->renderTarget, renderer->convolutionTarget})
                if (texture != nullptr)
                    DestroySingleObject(texture);
        ORRERY_DELETE(renderer, kMemRenderer);
    }
    m_Renderers = kept;
}

// Null before InitializeClass and after CleanupClass, so callers have to test the result.
ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

IMPLEMENT_REGISTER_CLASS(ReflectionProbe)
IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

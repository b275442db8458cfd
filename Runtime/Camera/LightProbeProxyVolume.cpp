/*
 * Fits a box around the renderers of each registered volume, blends the scene's light probes at a
 * grid of points in it and publishes one sample record per volume.
 * LightProbeProxyVolumeManager::Update drives the steps in a fixed order: box, resolution,
 * textures, blend, upload, then GetRenderData into the context. The dirty flag links them: in
 * automatic refresh mode a changed box, resolution or probe set raises it, and a finished blend
 * clears it. Each volume holds two buffers per texture, and the blend flips to the other one
 * before it writes.
 */
#include "Runtime/Camera/LightProbeProxyVolume.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace light_probe_proxy_volume_detail
{
LightProbeProxyVolumeManager* s_Manager = nullptr;
int s_HardwareSupportOverride = -1;
RendererProxyVolumeOverrideQuery s_OverrideQuery = nullptr;
// While this is null NeedsRealtimeSH answers false, so volumes get no realtime textures.
LODGroupEntryCountQuery s_LODGroupEntryCount = nullptr;

// Upper bound per axis. The largest grid has 32 x 32 x 32 = 32768 points and, with four texel
// blocks side by side, a 128 x 32 x 32 texture.
const uint32_t kMaxResolution = 32;
// Points are handed out in runs of 64, so the largest grid makes 512 jobs.
const int kPointsPerJob = 64;
// Doubles as a marker: a custom box size of +inf on all axes means "not set yet", and infinite
// corners mean a box that nothing was added to.
const float kInfinity = std::numeric_limits<float>::infinity();

TextureID Default3DTextureID()
{
    return builtintex::GetDefaultTexEnv(kTexDim3D, false).m_TextureID;
}

// Either corner still at its starting infinity on all three axes is enough; a box that has taken
// in one finite point fails both tests.
bool IsEmpty(const MinMaxAABB& box)
{
    const Vector3f& lo = box.GetMin();
    const Vector3f& hi = box.GetMax();
    return (lo.x == kInfinity && lo.y == kInfinity && lo.z == kInfinity) ||
           (hi.x == -kInfinity && hi.y == -kInfinity && hi.z == -kInfinity);
}

void UniteWithUnitCube(MinMaxAABB& box, const Vector3f& centre)
{
    box.Encapsulate(centre - Vector3f(0.5f, 0.5f, 0.5f));
    box.Encapsulate(centre + Vector3f(0.5f, 0.5f, 0.5f));
}

// A renderer that counts for a volume's box: on an active object, asking for a volume.
BaseRenderer* VolumeRendererOf(Orrery::Component* component)
{
    BaseRenderer* renderer = ObjectAsInstalledRenderer(component);
    if (renderer == nullptr || renderer->GetLightProbeUsage() != 2)
        return nullptr;
    return renderer;
}

// Goes through components in index order, so an object with several matching renderers has each of
// them visited.
template <class Visit> void VisitVolumeRenderers(GameObject& go, Visit& visit)
{
    for (int i = 0; i < go.GetComponentCount(); i++)
        if (BaseRenderer* renderer = VolumeRendererOf(go.GetComponentPtrAtIndex(i)))
            visit(*renderer);
}

// Compares the squared length, so the limit is an extent of about 0.00035. A flat box such as (1,
// 0, 1) still counts; only a box that is tiny on all axes is left out, which keeps a renderer
// without real bounds from pulling its centre into the volume.
bool HasExtent(const AABB& box)
{
    return SqrMagnitude(box.GetExtent()) > 1.1920929e-7f;
}

// Depth first; inactive objects are skipped with their children. At the end of each
// level a still-empty box takes the unit cube around the centre given for that object.
template <class Add, class Fallback>
void WalkHierarchy(Transform& transform, MinMaxAABB& box, Add& add, Fallback& fallbackCentre)
{
    // One box is shared by the whole walk. Children are finished before the emptiness test, so a
    // parent takes the unit cube only if nothing below it has filled the box.
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    auto visit = [&](BaseRenderer& renderer)
    {
        const AABB& world = renderer.GetRendererData().transformInfo.worldAABB;
        if (HasExtent(world))
            add(world, box);
    };
    VisitVolumeRenderers(*go, visit);
    for (int i = 0; i < transform.GetChildrenCount(); i++)
        WalkHierarchy(transform.GetChild(i), box, add, fallbackCentre);
    if (IsEmpty(box))
        UniteWithUnitCube(box, fallbackCentre(transform));
}

void WriteTexel(float* texels, int32_t index, const Vector4f& value)
{
    // The index counts texels of four floats: index 5 starts at float 20.
    float* out = texels + size_t(index) * 4;
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

void WriteProbe(float* texels, const BlendProbesJobInput::ProbeData& probe, const Vector4f sh[3],
                const Vector4f& occlusion)
{
    // The four indices of a probe lie in the red, green, blue and occlusion blocks of the same
    // row, so one grid point fills four separate texels.
    for (int c = 0; c < 3; c++)
        WriteTexel(texels, probe.texelIndices[c], sh[c]);
    WriteTexel(texels, probe.texelIndices[3], occlusion);
}

float* TexelsOf(Texture3D* texture)
{
    // Null passes through. BlendLightProbes relies on that to tell whether there is a combined
    // texture and whether realtime output is wanted.
    return texture != nullptr ? reinterpret_cast<float*>(texture->GetRawImageData()) : nullptr;
}

Texture3D* Resolve(const PPtr<Texture3D>& reference)
{
    // The id is looked up on each use and the type is checked before the cast, so callers get a
    // Texture3D or null and must handle null.
    Object* object = Object::IDToPointer(reference.GetInstanceID());
    return object != nullptr && object->Is<Texture3D>() ? static_cast<Texture3D*>(object) : nullptr;
}

// A plain function, so that registering and unregistering the callback name the same pointer.
void OnLightProbesChanged()
{
    LightProbeProxyVolumeManager::OnLightProbesUpdate();
}
} // namespace light_probe_proxy_volume_detail

using namespace light_probe_proxy_volume_detail;

// -----------------------------------------------------------------------------------------
// Samples and the context

void LightProbeProxyVolumeSample::Invalidate()
{
    // The constructor, GetRenderData without a combined texture and a lookup with a bad handle all
    // end here, so a reader gets default texture ids instead of stale ones.
    combinedTextureID = realtimeTextureID = Default3DTextureID();
    texelSizeX = 1.0f;
    probeAABB = AABB(Vector3f(0, 0, 0), Vector3f(kInfinity, kInfinity, kInfinity));
    worldToLocal = Matrix4x4f::identity;
    isLocalSpace = 1;
}

void LightProbeProxyVolumeContext::Reset()
{
    // Handles are indices into this array, so after this each one is out of range until Update has
    // pushed the samples again.
    samples.clear();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    enabled = lightmaps != nullptr && lightmaps->AreLightProbesBaked() && LightProbeProxyVolume::HasHardwareSupport() &&
              GetShadowTierSettings().enableLPPV;
}

void LightProbeProxyVolumeContext::CopyFrom(const LightProbeProxyVolumeContext& other)
{
    // The own samples are dropped before the copy, so the source has to be a different context.
    samples.clear();
    samples.insert(samples.end(), other.samples.begin(), other.samples.end());
    enabled = other.enabled;
}

int GetLightProbeProxyVolumeHandle(const LightProbeProxyVolumeContext& context, const BaseRenderer& renderer)
{
    if (!context.enabled || renderer.GetLightProbeUsage() != 2)
        return -1;
    // Answers with the index the manager gave the volume in its last update. A volume that was
    // added but not yet updated still has -1 and counts as not found.
    auto handleOn = [](GameObject* go) -> int
    {
        if (go == nullptr)
            return -1;
        const LightProbeProxyVolume* volume = go->QueryComponent<LightProbeProxyVolume>();
        return volume != nullptr ? volume->GetManagerIndex() : -1;
    };
    // For these types the id is resolved to a component and the volume on its own object wins. The
    // override is asked only if that gives no handle.
    if (renderer.GetRendererType() <= 10)
    {
        Object* object = Object::IDToPointer(renderer.GetRendererInstanceID());
        if (object != nullptr && object->Is<Orrery::Component>())
        {
            const int own = handleOn(static_cast<Orrery::Component*>(object)->GetGameObjectPtr());
            if (own != -1)
                return own;
        }
    }
    return s_OverrideQuery != nullptr ? handleOn(s_OverrideQuery(renderer)) : -1;
}

void GetLightProbeProxyVolumeSample(const LightProbeProxyVolumeContext& context, int handle,
                                    LightProbeProxyVolumeSample& out)
{
    // Covers both the -1 of a renderer without a volume and a handle past the end of the current
    // samples.
    if (handle < 0 || size_t(handle) >= context.samples.size())
        out.Invalidate();
    else
        out = context.samples[handle];
}

// -----------------------------------------------------------------------------------------
// The component

LightProbeProxyVolume::LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BoundingBoxSize(kInfinity, kInfinity, kInfinity), m_BoundingBoxOrigin(0, 0, 0)
{
}

LightProbeProxyVolume::~LightProbeProxyVolume()
{
    // The volume refers to its textures by id only, so they have to be destroyed explicitly. Doing
    // so again after RemoveFromManager does nothing, since the references are already cleared.
    FreeTextures();
}

template <class TransferFunction> void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    // Only settings are stored, under these names. Box, resolution, textures and the dirty flag
    // are rebuilt at run time: a new volume starts dirty, so its first update with an enabled
    // context blends.
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ProbeDensity, "m_ProbeDensity");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
}

void LightProbeProxyVolume::AddToManager()
{
    // The manager exists only between its InitializeClass and CleanupClass, hence the test. Adding
    // twice is harmless because AddVolume skips a volume it already holds.
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->AddVolume(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->RemoveVolume(*this);
    // Runs even without a manager, so the textures do not outlive the volume's registration.
    FreeTextures();
}

void LightProbeProxyVolume::FreeTextures()
{
    LightProbeProxyVolumeManager::FreeVolumeTextureSet(m_CombinedTextures);
    LightProbeProxyVolumeManager::FreeVolumeTextureSet(m_RealtimeTextures);
    // With the textures gone the next update has to allocate and blend again, even in the scripted
    // refresh mode.
    m_Dirty = true;
}

bool LightProbeProxyVolume::HasHardwareSupport()
{
    // Comes before the device test, so a forced answer also works when there is no graphics
    // device.
    if (s_HardwareSupportOverride != -1)
        return s_HardwareSupportOverride != 0;
    if (!IsGfxDevice())
        return false;
    static const int kRenderers[] = {2, 18, 17, 14, 13, 21, 16, 23};
    const int renderer = int(GetGfxDevice().GetRenderer());
    if (std::find(std::begin(kRenderers), std::end(kRenderers), renderer) == std::end(kRenderers))
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Either four-float format will do here. Which one the device takes decides the channel order
    // later, in BlendLightProbes.
    return caps.m_Has3DTextures && (caps.m_SupportsTextureFormat[int(kTexFormatARGBFloat)] ||
                                    caps.m_SupportsTextureFormat[int(kTexFormatRGBAFloat)]);
}

void LightProbeProxyVolume::SetHardwareSupportOverride(int answer)
{
    s_HardwareSupportOverride = answer;
}

Transform* LightProbeProxyVolume::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryTransform() : nullptr;
}

Texture3D* LightProbeProxyVolume::GetCombinedTexture(int buffer) const
{
    // The mask maps any integer to 0 or 1, so current + 1 names the other buffer.
    return Resolve(m_CombinedTextures[buffer & 1]);
}

Texture3D* LightProbeProxyVolume::GetRealtimeTexture(int buffer) const
{
    return Resolve(m_RealtimeTextures[buffer & 1]);
}

void LightProbeProxyVolume::GetRenderData(LightProbeProxyVolumeSample& out) const
{
    // Reads the buffer the last blend wrote, so this has to run after UpdateProxyVolume in the
    // same pass.
    const Texture3D* combined = GetCombinedTexture(m_CurrentBuffer);
    if (combined == nullptr)
    {
        out.Invalidate();
        return;
    }
    const Texture3D* realtime = GetRealtimeTexture(m_CurrentBuffer);
    out.combinedTextureID = combined->GetTextureID();
    out.realtimeTextureID = realtime != nullptr ? realtime->GetTextureID() : Default3DTextureID();
    // A row holds four blocks of resolution X texels each, one per colour and one for occlusion.
    // With a resolution of 8 the row has 32 texels and this is 1/32.
    out.texelSizeX = 1.0f / float(4 * m_Resolution[0]);
    out.probeAABB = GetProbeAABB();
    out.worldToLocal = GetWorldToLocalMatrix();
    // Zero tells the reader that the box is already in world space; in the other two modes
    // positions go through worldToLocal first.
    out.isLocalSpace = m_BoundingBoxMode != kLPPVBoundingBoxAutomaticWorld ? 1 : 0;
}

AABB LightProbeProxyVolume::GetProbeAABB() const
{
    AABB box = m_ProbeBox;
    // Widens the box so that cell centres, where the blend samples, land on the faces of the
    // original box. With 4 points and an extent of 3 the extent becomes 3 x 4/3 = 4; cells are 2
    // wide and their centres are -3, -1, 1 and 3.
    if (m_ProbePositionMode == kLPPVProbesOnCellCorners)
    {
        Vector3f extent = box.GetExtent();
        for (int axis = 0; axis < 3; axis++)
        {
            const uint32_t n = m_Resolution[axis];
            // A single point stays at the centre of the box, and the test avoids dividing by zero.
            if (n > 1)
                extent[axis] *= float(n) / float(n - 1);
        }
        box.SetCenterAndExtent(box.GetCenter(), extent);
    }
    return box;
}

bool LightProbeProxyVolume::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    if (m_BoundingBoxMode == kLPPVBoundingBoxAutomaticWorld)
    {
        out = Matrix4x4f::identity;
        return false;
    }
    Transform* transform = GetTransformPtr();
    out = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    // A custom box is kept centred on zero by UpdateBoundingBox, so its origin has to be part of
    // the matrix.
    if (m_BoundingBoxMode == kLPPVBoundingBoxCustom)
        out.Translate(m_BoundingBoxOrigin);
    return true;
}

Matrix4x4f LightProbeProxyVolume::GetWorldToLocalMatrix() const
{
    Transform* transform = GetTransformPtr();
    Matrix4x4f matrix = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    if (m_BoundingBoxMode != kLPPVBoundingBoxCustom)
        return matrix;
    // Undoes the shift of GetLocalToWorldMatrix: the point goes to the transform's space first and
    // the origin is subtracted after. With origin (2, 0, 0) a local point (3, 0, 0) becomes (1, 0,
    // 0), measured from the box centre.
    Matrix4x4f translation;
    translation.SetTranslate(-m_BoundingBoxOrigin);
    MultiplyMatrices4x4(translation, matrix, matrix);
    return matrix;
}

void LightProbeProxyVolume::ValidateBoundingBoxSettings()
{
    // Acts only on a custom box whose size was never set. It fits the box to the hierarchy and
    // stores finite numbers, so later calls leave it alone.
    if (m_BoundingBoxMode != kLPPVBoundingBoxCustom || m_BoundingBoxSize != Vector3f(kInfinity, kInfinity, kInfinity))
        return;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    MinMaxAABB box;
    // Takes the transform's own matrix, not GetWorldToLocalMatrix of the volume, because that one
    // already contains the origin being worked out here.
    LightProbeProxyVolumeUtils::ComputeLocalAABBOnHierarchy(transform->GetWorldToLocalMatrix(), *transform, box);
    // A box from (-1, 0, -1) to (3, 2, 1) gives size (4, 2, 2) and origin (1, 1, 0).
    m_BoundingBoxSize = box.GetMax() - box.GetMin();
    m_BoundingBoxOrigin = (box.GetMax() + box.GetMin()) * 0.5f;
}

// -----------------------------------------------------------------------------------------
// Hierarchy utilities

namespace LightProbeProxyVolumeUtils
{
void ComputeLocalAABBOnHierarchy(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box)
{
    // Each world box is turned into an axis-aligned box of the local space before it is added;
    // adding its two opposite corners is enough to cover it.
    auto add = [&](const AABB& world, MinMaxAABB& into)
    {
        MinMaxAABB local;
        TransformAABBSlow(MinMaxAABB(world), worldToLocal, local);
        into.Encapsulate(local.GetMin());
        into.Encapsulate(local.GetMax());
    };
    // In local space the fallback cube sits at the origin of that space, whichever object of the
    // hierarchy asks for it.
    auto origin = [](Transform&) { return Vector3f(0, 0, 0); };
    WalkHierarchy(transform, box, add, origin);
}

void ComputeGlobalAABBOnHierarchy(Transform& transform, MinMaxAABB& box)
{
    auto add = [](const AABB& world, MinMaxAABB& into)
    {
        into.Encapsulate(world.GetMin());
        into.Encapsulate(world.GetMax());
    };
    // World boxes have no common origin, so the fallback cube goes around the object that was
    // found empty.
    auto position = [](Transform& at) { return at.GetPosition(); };
    WalkHierarchy(transform, box, add, position);
}

void FindTetrahedronIndex(Transform& transform, int& cellIndex)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    for (int i = 0; i < go->GetComponentCount(); i++)
        if (BaseRenderer* renderer = VolumeRendererOf(go->GetComponentPtrAtIndex(i)))
        {
            // The first match ends the search even if its hint is -1.
            cellIndex = renderer->GetRendererData().lightProbeHint;
            return;
        }
    for (int i = 0; i < transform.GetChildrenCount(); i++)
    {
        // -2 means "nothing found in this subtree". It differs from -1, which BlendLightProbes
        // uses as its start when there is no hint.
        int found = -2;
        FindTetrahedronIndex(transform.GetChild(i), found);
        if (found != -2)
        {
            cellIndex = found;
            return;
        }
    }
}

uint32_t AutomaticResolution(float sizeTimesDensity)
{
    // Adding a half and truncating rounds to the nearest integer. Zero, negative and NaN input all
    // end up as a resolution of 1.
    const float rounded = sizeTimesDensity + 0.5f;
    // Past 2^31 the grid is clamped to 32 anyway; the value only has to stay above it.
    const uint32_t value = rounded >= 2147483648.0f ? 0x80000000u : rounded > 0.0f ? uint32_t(rounded) : 0u;
    if (value <= 1)
        return 1;
    uint32_t lower = 1;
    // Finds the largest power of two not above the value. Comparing with half the value keeps the
    // doubling from overflowing.
    while (lower <= value / 2)
        lower *= 2;
    // Besides exact powers of two, this stops at 2^31, whose double would wrap to 0.
    if (lower == value || lower == 0x80000000u)
        return lower;
    const uint32_t upper = lower * 2;
    // The nearer power wins and a tie goes up: 5 lies 1 above 4 and 3 below 8 and gives 4, while 6
    // is 2 away from both and gives 8.
    return upper - value <= value - lower ? upper : lower;
}
} // namespace LightProbeProxyVolumeUtils

// -----------------------------------------------------------------------------------------
// The blend

void BlendLightProbesJob(void* userData, unsigned index)
{
    // The job gets the start of the whole input array and picks its own element, so jobs share no
    // input record.
    BlendProbesJobInput& input = static_cast<BlendProbesJobInput*>(userData)[index];
    int cell = input.startCell;
    for (const BlendProbesJobInput::ProbeData& probe : input.probes)
    {
        const LightProbeSamplingCoordinates at =
            CalculateLightProbeSamplingCoordinates(input.context, probe.position, cell);
        // Points follow each other along X, so the cell just found is a close start for the next
        // search.
        cell = at.cell;
        Vector4f channels(1, 1, 1, 1);
        GetInterpolatedLightOcclusionMask(input.context, at, channels);
        // Without the first format the last channel moves to the front. The harmonics get the same
        // flag, so colour and occlusion texels agree in their order.
        const Vector4f occlusion =
            input.floatTextureOrder ? channels : Vector4f(channels.w, channels.x, channels.y, channels.z);
        SphericalHarmonicsL2 sh;
        Vector4f packed[3];
        // The combined texture takes baked and realtime light together, the second one realtime
        // light only. The buffers are reused, so the combined texels must be written before the
        // second interpolation.
        InterpolateLightProbeCoefficients(input.context, at, kLightProbeCoefficientsBakedAndRealtime, sh);
        GetShaderSHL1CoeffsFromNormalizedSH(sh, packed, input.floatTextureOrder);
        WriteProbe(input.combinedTexels, probe, packed, occlusion);
        if (input.realtimeTexels == nullptr)
            continue;
        InterpolateLightProbeCoefficients(input.context, at, kLightProbeCoefficientsRealtime, sh);
        GetShaderSHL1CoeffsFromNormalizedSH(sh, packed, input.floatTextureOrder);
        WriteProbe(input.realtimeTexels, probe, packed, occlusion);
    }
}

// -----------------------------------------------------------------------------------------
// The manager

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : m_Volumes(kMemRenderer), m_Context(kMemRenderer) {}

// The list holds plain pointers that the manager does not own; no volume is deleted here.
LightProbeProxyVolumeManager::~LightProbeProxyVolumeManager() = default;

void LightProbeProxyVolumeManager::InitializeClass()
{
    // The manager is made before the callback is registered, and CleanupClass takes the two down
    // in reverse, so a probe change in between finds a live manager.
    s_Manager = ORRERY_NEW(LightProbeProxyVolumeManager, kMemRenderer)();
    GlobalCallbacks::Get().lightProbesChanged.Register(OnLightProbesChanged);
}

void LightProbeProxyVolumeManager::CleanupClass()
{
    GlobalCallbacks::Get().lightProbesChanged.Unregister(OnLightProbesChanged);
    ORRERY_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_Manager;
}

void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    // Order is kept, and the other volumes keep their old indices, which still match the samples
    // of the last Update. The next Update numbers them afresh.
    m_Volumes.erase(std::remove(m_Volumes.begin(), m_Volumes.end(), &volume), m_Volumes.end());
    volume.m_ManagerIndex = -1;
}

void LightProbeProxyVolumeManager::OnLightProbesUpdate()
{
    if (s_Manager == nullptr)
        return;
    // The other modes need no mark: every-frame volumes blend anyway, and scripted ones wait for
    // SetDirty.
    for (LightProbeProxyVolume* volume : s_Manager->m_Volumes)
        if (volume->m_RefreshMode == kLPPVRefreshAutomatic)
            volume->m_Dirty = true;
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    // Must come first, since UpdateProxyVolume reads the enabled flag set here.
    m_Context.Reset();
    for (size_t i = 0; i < m_Volumes.size(); i++)
    {
        // Index and sample are produced in the same pass, so sample i belongs to the volume whose
        // manager index is i. The sample is taken after the update to pick up the buffer just
        // written.
        UpdateProxyVolume(*m_Volumes[i], int(i));
        m_Context.samples.push_back(LightProbeProxyVolumeSample());
        m_Volumes[i]->GetRenderData(m_Context.samples.back());
    }
}

void LightProbeProxyVolumeManager::UpdateProxyVolume(LightProbeProxyVolume& volume, int index)
{
    volume.m_ManagerIndex = int16_t(index);
    UpdateBoundingBox(volume);
    UpdateResolution(volume);
    // Box and resolution are kept current even when disabled. The dirty flag stays as it is, so a
    // pending refresh happens once the context is enabled.
    if (!m_Context.enabled)
        return;
    const bool needsRealtime = NeedsRealtimeSH();
    const bool hasRealtime = volume.GetRealtimeTexture(volume.m_CurrentBuffer) != nullptr;
    // A change in the need for realtime light forces a refresh in all modes, because the realtime
    // textures then have to be created or freed.
    if (hasRealtime == needsRealtime && volume.m_RefreshMode != kLPPVRefreshEveryFrame && !volume.m_Dirty)
        return;
    // Textures must match the resolution before the blend writes into them, and the upload must
    // follow the blend.
    ManageVolumeTextureLifetime(volume);
    BlendLightProbes(volume);
    UpdateSHCoeffsTextureData(volume);
    volume.m_Dirty = false;
}

void LightProbeProxyVolumeManager::UpdateBoundingBox(LightProbeProxyVolume& volume)
{
    // Has to come before the switch, which would otherwise build the probe box from an infinite
    // custom size.
    volume.ValidateBoundingBoxSettings();
    Transform* transform = volume.GetTransformPtr();
    if (transform == nullptr)
        return;
    switch (volume.m_BoundingBoxMode)
    {
    case kLPPVBoundingBoxCustom:
        // Half the size is the extent. The box is centred on zero because the volume's matrices
        // carry the origin.
        volume.m_ProbeBox = AABB(Vector3f(0, 0, 0), volume.m_BoundingBoxSize * 0.5f);
        break;
    case kLPPVBoundingBoxAutomaticWorld:
    {
        MinMaxAABB box;
        LightProbeProxyVolumeUtils::ComputeGlobalAABBOnHierarchy(*transform, box);
        volume.m_ProbeBox = AABB(box);
        break;
    }
    default:
    {
        MinMaxAABB box;
        LightProbeProxyVolumeUtils::ComputeLocalAABBOnHierarchy(volume.GetWorldToLocalMatrix(), *transform, box);
        volume.m_ProbeBox = AABB(box);
        break;
    }
    }
    Matrix4x4f localToWorld;
    volume.GetLocalToWorldMatrix(localToWorld);
    AABB world;
    TransformAABB(volume.m_ProbeBox, localToWorld, world);
    // Compares the raw bits of six floats without tolerance, so the slightest move, turn or resize
    // of the world box triggers a new blend.
    if (volume.m_RefreshMode == kLPPVRefreshAutomatic &&
        std::memcmp(&world, &volume.m_WorldBox, sizeof(float) * 6) != 0)
        volume.m_Dirty = true;
    // Stored in every refresh mode, so a switch to automatic compares with the latest box.
    volume.m_WorldBox = world;
}

void LightProbeProxyVolumeManager::UpdateResolution(LightProbeProxyVolume& volume)
{
    Vector3f size = volume.m_ProbeBox.GetExtent() * 2.0f;
    // Local boxes are brought to scaled units, so that density counts probes per scaled unit;
    // world boxes need no scaling. The absolute value handles mirrored objects: a size of 4 at
    // scale -2 counts as 8.
    if (volume.m_BoundingBoxMode != kLPPVBoundingBoxAutomaticWorld)
        if (Transform* transform = volume.GetTransformPtr())
        {
            const Vector3f scale = transform->GetLocalScale();
            for (int axis = 0; axis < 3; axis++)
                size[axis] *= std::fabs(scale[axis]);
        }
    uint32_t resolution[3];
    if (volume.m_ResolutionMode == kLPPVResolutionCustom)
    {
        const int32_t custom[3] = {volume.m_ResolutionX, volume.m_ResolutionY, volume.m_ResolutionZ};
        // Zero and negative settings become 1, so no axis is left without a point.
        for (int axis = 0; axis < 3; axis++)
            resolution[axis] = custom[axis] > 1 ? uint32_t(custom[axis]) : 1u;
    }
    else
    {
        // With the clamp, a size of 10 at density 0.5 asks for 5 points, which AutomaticResolution
        // turns into 4.
        const float density = std::min(std::max(volume.m_ProbeDensity, 0.01f), 1.0f);
        for (int axis = 0; axis < 3; axis++)
            resolution[axis] = LightProbeProxyVolumeUtils::AutomaticResolution(size[axis] * density);
    }
    for (int axis = 0; axis < 3; axis++)
    {
        // Compared before the clamp: a grid asked above 32 stays dirty.
        if (volume.m_RefreshMode == kLPPVRefreshAutomatic && resolution[axis] != volume.m_Resolution[axis])
            volume.m_Dirty = true;
        volume.m_Resolution[axis] = std::min(resolution[axis], kMaxResolution);
    }
}

bool LightProbeProxyVolumeManager::ShouldReallocateVolumeTextures(const LightProbeProxyVolume& volume,
                                                                  const PPtr<Texture3D>* pair)
{
    // One missing or wrongly sized buffer condemns both, so the two buffers of a pair are replaced
    // together.
    for (int i = 0; i < 2; i++)
    {
        const Texture3D* texture = Resolve(pair[i]);
        if (texture == nullptr || texture->GetDataWidth() != int(4 * volume.m_Resolution[0]) ||
            texture->GetDataHeight() != int(volume.m_Resolution[1]) ||
            texture->GetDepth() != int(volume.m_Resolution[2]))
            return true;
    }
    return false;
}

Texture3D* LightProbeProxyVolumeManager::AllocateVolumeTexture(const LightProbeProxyVolume& volume, const char* name)
{
    Texture3D* texture = Object::Produce<Texture3D>();
    // The texture is a run-time product of the volume, so it is kept out of saved data.
    texture->SetHideFlags(Object::kHideAndDontSave);
    texture->SetName(name);
    // A size the device refuses leaves no texels to write: the volume stays without textures.
    if (!texture->InitTexture(int(4 * volume.m_Resolution[0]), int(volume.m_Resolution[1]), int(volume.m_Resolution[2]),
                              kTexFormatARGBFloat, false) ||
        texture->GetRawImageData() == nullptr)
    {
        // The half-made texture is destroyed here, because the caller only sees null and could not
        // free it.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(1);
    return texture;
}

void LightProbeProxyVolumeManager::FreeVolumeTextureSet(PPtr<Texture3D>* pair)
{
    for (int i = 0; i < 2; i++)
    {
        if (Texture3D* texture = Resolve(pair[i]))
            DestroySingleObject(texture);
        // Cleared even if nothing was found, which makes a second call harmless.
        pair[i] = PPtr<Texture3D>();
    }
}

void LightProbeProxyVolumeManager::ManageVolumeTextureLifetime(LightProbeProxyVolume& volume)
{
    auto reallocate = [&](PPtr<Texture3D>* pair, const char* name)
    {
        if (!ShouldReallocateVolumeTextures(volume, pair))
            return;
        // The old pair goes first, as the new references would overwrite the only ids. The new
        // buffer not chosen by the coming blend holds no probe data yet, but it becomes current
        // only when a later blend fills it.
        FreeVolumeTextureSet(pair);
        pair[0] = PPtr<Texture3D>(AllocateVolumeTexture(volume, name));
        // A refused size is refused for both buffers: logged once, both left empty.
        if (Resolve(pair[0]) != nullptr)
            pair[1] = PPtr<Texture3D>(AllocateVolumeTexture(volume, name));
    };
    reallocate(volume.m_CombinedTextures, "LPPV_CombinedSHCoefficients");
    if (!NeedsRealtimeSH())
        FreeVolumeTextureSet(volume.m_RealtimeTextures);
    else
        reallocate(volume.m_RealtimeTextures, "LPPV_RealtimeSHCoefficients");
}

void LightProbeProxyVolumeManager::BlendLightProbes(LightProbeProxyVolume& volume, bool useJobs)
{
    // Flips before the textures are fetched, so the texels the previous samples refer to are left
    // untouched.
    volume.m_CurrentBuffer ^= 1;
    float* combined = TexelsOf(volume.GetCombinedTexture(volume.m_CurrentBuffer));
    float* realtime = TexelsOf(volume.GetRealtimeTexture(volume.m_CurrentBuffer));
    // No texels to write (storage refused): nothing is blended and the sample stays invalid.
    if (combined == nullptr)
        return;
    Transform* transform = volume.GetTransformPtr();
    LightProbeContext context;
    context.Init(GetLightmapSettingsPtr(), GetRenderSettingsPtr());
    int startCell = -1;
    // If no renderer supplies a hint the start cell stays -1.
    if (transform != nullptr)
        LightProbeProxyVolumeUtils::FindTetrahedronIndex(*transform, startCell);

    const uint32_t rx = volume.m_Resolution[0], ry = volume.m_Resolution[1], rz = volume.m_Resolution[2];
    const int pointCount = int(rx * ry * rz);
    // Rounds up: 100 points give (100 + 63) / 64 = 2 jobs, the second with 36 points.
    const int jobCount = (pointCount + kPointsPerJob - 1) / kPointsPerJob;
    const bool floatOrder = GetGraphicsCaps().m_SupportsTextureFormat[int(kTexFormatARGBFloat)];
    dynamic_array<BlendProbesJobInput> inputs(kMemTempJobAlloc);
    inputs.reserve(jobCount);
    for (int j = 0; j < jobCount; j++)
    {
        // Each job gets its own copy of the sampling context and the same start cell; after that
        // the cells are tracked per job.
        inputs.emplace_back(kMemTempJobAlloc);
        BlendProbesJobInput& input = inputs.back();
        input.context = context;
        input.startCell = startCell;
        input.combinedTexels = combined;
        input.realtimeTexels = realtime;
        input.floatTextureOrder = floatOrder;
        input.probes.reserve(std::min(kPointsPerJob, pointCount - j * kPointsPerJob));
    }

    const AABB box = volume.GetProbeAABB();
    const Vector3f min = box.GetMin();
    const Vector3f size = box.GetExtent() * 2.0f;
    Matrix4x4f localToWorld;
    const bool local = volume.GetLocalToWorldMatrix(localToWorld);
    int point = 0;
    for (uint32_t k = 0; k < rz; k++)
        for (uint32_t j = 0; j < ry; j++)
            for (uint32_t i = 0; i < rx; i++, point++)
            {
                // Points sit at cell centres: with two cells between -2 and 2 they are at -1 and
                // 1. For probes on corners GetProbeAABB has already widened the box to make up for
                // this.
                BlendProbesJobInput::ProbeData probe;
                const Vector3f at(min.x + (float(i) + 0.5f) * size.x / float(rx),
                                  min.y + (float(j) + 0.5f) * size.y / float(ry),
                                  min.z + (float(k) + 0.5f) * size.z / float(rz));
                probe.position = local ? localToWorld.MultiplyPoint3(at) : at;
                // A row is 4 x rx texels and a slice 4 x rx x ry. With rx = 4 and ry = 2, point
                // (1, 1, 1) has base 32 + 16 + 1 = 49, and its four texels are 49, 53, 57 and 61.
                const int32_t base = int32_t(k * 4 * rx * ry + j * 4 * rx + i);
                for (int c = 0; c < 4; c++)
                    probe.texelIndices[c] = base + int32_t(c * rx);
                // The loop nesting matches the texel order, X fastest, so each job gets a run of
                // neighbouring points.
                inputs[point / kPointsPerJob].probes.push_back(probe);
            }

    if (useJobs)
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, BlendLightProbesJob, inputs.data(), jobCount, nullptr);
        // The jobs point into the local input array, so this wait must finish before the function
        // returns and frees it.
        CompleteFenceInternal(fence);
    }
    else
        for (int j = 0; j < jobCount; j++)
            BlendLightProbesJob(inputs.data(), unsigned(j));
}

void LightProbeProxyVolumeManager::UpdateSHCoeffsTextureData(LightProbeProxyVolume& volume)
{
    // Only the buffer just blended is uploaded. A volume whose textures could not be allocated
    // passes through without effect.
    if (Texture3D* combined = volume.GetCombinedTexture(volume.m_CurrentBuffer))
        combined->UpdateImageData(false);
    if (Texture3D* realtime = volume.GetRealtimeTexture(volume.m_CurrentBuffer))
        realtime->UpdateImageData(false);
}

// Read from current settings on each call, so switching realtime lightmaps or adding the first
// real LOD group takes effect at the next Update.
bool LightProbeProxyVolumeManager::NeedsRealtimeSH()
{
    // The first LOD group entry is the manager's reserved empty one.
    return GetGISettings().m_EnableRealtimeLightmaps && s_LODGroupEntryCount != nullptr && s_LODGroupEntryCount() > 1;
}

void SetRendererProxyVolumeOverrideQuery(RendererProxyVolumeOverrideQuery query)
{
    // Null is accepted and switches the override off, since GetLightProbeProxyVolumeHandle tests
    // for it.
    s_OverrideQuery = query;
}

LODGroupEntryCountQuery SetLODGroupEntryCountQuery(LODGroupEntryCountQuery query)
{
    // Handing back the old query lets a caller install its own for a while and then restore the
    // previous one.
    const LODGroupEntryCountQuery previous = s_LODGroupEntryCount;
    s_LODGroupEntryCount = query;
    return previous;
}

IMPLEMENT_REGISTER_CLASS(LightProbeProxyVolume)
IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

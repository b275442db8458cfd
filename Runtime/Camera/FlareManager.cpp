/*
 * Fades and draws lens flares for the camera being rendered. Owners hold integer handles to slots
 * in one flare list, and each registered camera keeps a parallel list of fade values, one per
 * slot. RenderFlares first calls Update, where jobs test visibility and move the fades, then has
 * jobs write four vertices per flare element into one vertex chunk and draws it in runs of equal
 * texture. Transform replacements arrive through a hierarchy callback that finds the flare by its
 * light. The manager must exist before FlareLayer components register their cameras, and a camera
 * that was not added gets no flares.
 */
#include "Runtime/Camera/FlareManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <algorithm>
#include <cmath>

namespace flare_detail
{
FlareManager* s_Manager = nullptr;
int32_t s_MaterialID = 0;
// One transform-change system per owner kind; -1 while unregistered.
TransformHierarchyChangeSystemHandle s_HierarchySystemFlareTransformReplacement[2] = {
    TransformHierarchyChangeSystemHandle(-1), TransformHierarchyChangeSystemHandle(-1)};

// Position, colour and one texture coordinate: the channels must match FlareVertex, which the
// geometry jobs write straight into the chunk.
DefaultMeshVertexFormat gFlareVertexFormat(ShaderChannelMask((1u << kShaderChannelVertex) |
                                                             (1u << kShaderChannelColor) |
                                                             (1u << kShaderChannelTexCoord0)));

Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
}

// Bridges the job system's untyped callback to the typed static method; index selects one element
// of the job array passed as userData.
void UpdateJobBody(void* userData, unsigned index)
{
    FlareManager::UpdateJob(static_cast<FlareManager::UpdateJobData*>(userData)[index]);
}

void GeometryJobBody(void* userData, unsigned index)
{
    FlareManager::RenderGeometryJob(static_cast<const FlareManager::GeometryJobData*>(userData)[index]);
}

// The light's colour and the brightness are separate choices: with useLightColor set, brightness
// counts only if fade is set too; without it, brightness is applied in any case.
ColorRGBA32 ElementColor(const FlareElement& element, const ColorRGBAf& owner, float gammaBrightness, bool linear)
{
    ColorRGBAf color = element.color;
    if (element.useLightColor)
    {
        color = color * owner;
        if (element.fade)
            color = color * gammaBrightness;
    }
    else
        color = color * gammaBrightness;
    // The colour is rounded to 8 bits per channel before the linear conversion, not only after it.
    // Alpha is left out of that conversion.
    ColorRGBAf stored = ColorRGBAf(ColorRGBA32(color));
    if (linear)
    {
        stored.r = Tintwork::GammaToLinearSpace(stored.r);
        stored.g = Tintwork::GammaToLinearSpace(stored.g);
        stored.b = Tintwork::GammaToLinearSpace(stored.b);
    }
    return ColorRGBA32(stored);
}
} // namespace flare_detail

using namespace flare_detail;

// Finds the part of the flare texture that holds image k. v runs downwards here; RenderGeometryJob
// flips it when it builds the corners. A negative k counts as image 0.
void GetFlareLayoutCell(int layout, int k, Vector2f& minimum, Vector2f& maximum)
{
    k = std::max(k, 0);
    auto cell = [&](float u0, float v0, float u1, float v1)
    {
        minimum = Vector2f(u0, v0);
        maximum = Vector2f(u1, v1);
    };
    if ((layout == 0 || layout == 1) && k == 0)
        return cell(0, 0, 1, 0.5f);
    if (layout == 0)
    {
        // Below the wide first image the cells are half as wide as the texture and a quarter as
        // high: k = 4 gives column 1, row 1, so (0.5, 0.75) to (1, 1).
        const int c = (k - 1) % 2, r = (k - 1) / 2;
        return cell(0.5f * c, 0.5f + 0.25f * r, 0.5f * (c + 1), 0.5f + 0.25f * (r + 1));
    }
    if (layout == 1)
    {
        if (k == 1)
            return cell(0, 0.5f, 0.5f, 0.75f);
        if (k == 2)
            return cell(0, 0.75f, 0.5f, 1);
        // Images from 3 on fill the lower right quarter in two columns: k = 5 gives column 0, row
        // 1, which is (0.5, 0.625) to (0.75, 0.75).
        const int c = (k - 3) % 2, r = (k - 3) / 2;
        return cell(0.5f + 0.25f * c, 0.5f + 0.125f * r, 0.5f + 0.25f * (c + 1), 0.5f + 0.125f * (r + 1));
    }
    // An n x n grid; a negative layout counts as the single-cell grid.
    const int n = std::max(layout - 1, 1);
    // Layout 3 makes a 2 x 2 grid, so k = 3 lands in column 1, row 1: (0.5, 0.5) to (1, 1).
    const int c = k % n, r = k / n;
    const float s = 1.0f / float(n);
    cell(c * s, r * s, (c + 1) * s, (r + 1) * s);
}

// The corners are plus and minus (hx, hy) and the same vector turned by 90 degrees. With hx = hy =
// 1 that is an upright square; with (1.4, 0) it is a square standing on its corner, so rotation
// needs no matrix. Positions are in view space.
void SetupMonoFlareElement(FlareVertex* out, float hx, float hy, const Vector2f& a, const Vector2f& b,
                           ColorRGBA32 color, const Vector3f& c)
{
    out[0] = FlareVertex{Vector3f(c.x - hx, c.y - hy, c.z), color, b.x, a.y};
    out[1] = FlareVertex{Vector3f(c.x + hy, c.y - hx, c.z), color, a.x, a.y};
    out[2] = FlareVertex{Vector3f(c.x + hx, c.y + hy, c.z), color, a.x, b.y};
    out[3] = FlareVertex{Vector3f(c.x - hy, c.y + hx, c.z), color, b.x, b.y};
}

// Builds the same square in world space around w, on a basis facing the camera, because
// RenderFlares keeps the device's view matrix for stereo. The horizontal texture corners are
// paired the other way round than in SetupMonoFlareElement.
void SetupStereoFlareElement(FlareVertex* out, float hx, float hy, const Vector2f& a, const Vector2f& b,
                             ColorRGBA32 color, const Matrix4x4f& cameraToWorld, const Vector3f& w, bool rotate)
{
    const Vector3f toCamera = cameraToWorld.GetPosition() - w;
    const Vector3f cameraUp = cameraToWorld.GetAxisY();
    Matrix3x3f basis;
    // With rotate set, world Y serves as the up vector, and X steps in if that gives no basis.
    if (!LookRotationToMatrix(toCamera, rotate ? Vector3f(0, 1, 0) : cameraUp, basis))
        LookRotationToMatrix(toCamera, rotate ? Vector3f(1, 0, 0) : cameraUp, basis);
    const Vector3f x = basis.GetColumn(0), y = basis.GetColumn(1);
    out[0] = FlareVertex{w - x * hx - y * hy, color, a.x, a.y};
    out[1] = FlareVertex{w + x * hy - y * hx, color, b.x, a.y};
    out[2] = FlareVertex{w + x * hx + y * hy, color, b.x, b.y};
    out[3] = FlareVertex{w - x * hy + y * hx, color, a.x, b.y};
}

// Registers the same handler once per owner kind. Without a dispatcher the handles stay at -1, and
// SetFlareTransform then only stores the pointer.
FlareManager::FlareManager()
{
    if (gTransformHierarchyChangeDispatch != nullptr)
        for (TransformHierarchyChangeSystemHandle& handle : s_HierarchySystemFlareTransformReplacement)
            handle = gTransformHierarchyChangeDispatch->RegisterSystem(
                "s_HierarchySystemFlareTransformReplacement", ITransformHierarchyChangeDispatch::kHierarchyReplaced,
                &FlareManager::HandleFlareTransformReplacement);
}

FlareManager::~FlareManager()
{
    // Owners gave their transforms back already; per-transform marks need no sweep.
    if (gTransformHierarchyChangeDispatch != nullptr)
        for (TransformHierarchyChangeSystemHandle& handle : s_HierarchySystemFlareTransformReplacement)
            gTransformHierarchyChangeDispatch->UnregisterSystem(handle);
}

// A handle is an index into m_Flares, so freed slots are reused and the list never shrinks. Either
// way the slot's fade starts at zero for each camera, so a new flare fades in and does not inherit
// the value of the one before it.
int FlareManager::AddFlare(OwnerType owner)
{
    for (size_t i = 0; i < m_Flares.size(); i++)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            for (auto& camera : m_Fades)
                camera.second[i] = 0.0f;
            return int(i);
        }
    FlareEntry entry;
    entry.owner = owner;
    m_Flares.push_back(entry);
    for (auto& camera : m_Fades)
        camera.second.push_back(0.0f);
    return int(m_Flares.size() - 1);
}

// Checks the range only. A freed slot is still returned, so a caller that cares must test used
// itself.
FlareManager::FlareEntry* FlareManager::FindFlare(int handle)
{
    return handle >= 0 && size_t(handle) < m_Flares.size() ? &m_Flares[size_t(handle)] : nullptr;
}

// Copies the owner's current settings into the slot and marks it used. The position is not taken
// here; Update reads it from the transform. A handle out of range, such as -1, is ignored.
void FlareManager::UpdateFlare(int handle, const Flare* flare, Transform& transform, bool directional, float brightness,
                               const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    FlareEntry* entry = FindFlare(handle);
    if (entry == nullptr)
        return;
    entry->used = true;
    SetFlareTransform(*entry, &transform);
    entry->flare = flare;
    entry->directional = directional;
    entry->brightness = brightness;
    entry->color = color;
    entry->fadeSpeed = fadeSpeed;
    entry->layerMask = layerMask;
    entry->ignoreLayers = ignoreLayers;
}

// Moves the interest in hierarchy changes from the old transform to the new one before storing the
// pointer. Null just ends the interest in the old one.
void FlareManager::SetFlareTransform(FlareEntry& entry, Transform* transform)
{
    if (entry.transform == transform)
        return;
    const TransformHierarchyChangeSystemHandle system =
        s_HierarchySystemFlareTransformReplacement[entry.owner == kOwnerLight ? 1 : 0];
    if (gTransformHierarchyChangeDispatch != nullptr && system != TransformHierarchyChangeSystemHandle(-1))
    {
        if (entry.transform != nullptr && entry.transform->GetTransformAccess().hierarchy != nullptr)
            gTransformHierarchyChangeDispatch->SetSystemInterested(entry.transform->GetTransformAccess(), system,
                                                                   false);
        if (transform != nullptr && transform->GetTransformAccess().hierarchy != nullptr)
            gTransformHierarchyChangeDispatch->SetSystemInterested(transform->GetTransformAccess(), system, true);
    }
    entry.transform = transform;
}

// The slot stays in the list so that other handles keep their index. Clearing the transform
// through SetFlareTransform also withdraws the interest in its hierarchy.
void FlareManager::FreeFlare(int handle)
{
    if (FlareEntry* entry = FindFlare(handle))
    {
        SetFlareTransform(*entry, nullptr);
        entry->flare = nullptr;
        entry->used = false;
    }
}

// Adding a camera again resets its fades to zero. The list gets one value per existing slot, which
// AddFlare relies on when it writes by index.
void FlareManager::AddCamera(const Camera& camera)
{
    std::vector<float>& fades = m_Fades[&camera];
    fades.assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_Fades.erase(&camera);
}

// Null means that the camera was not added. The result points at the live list, so it is valid
// only until RemoveCamera erases the entry.
const std::vector<float>* FlareManager::GetFadeValues(const Camera& camera) const
{
    auto it = m_Fades.find(&camera);
    return it != m_Fades.end() ? &it->second : nullptr;
}

// Static, because the dispatcher takes a plain function; it reaches the slots through s_Manager
// and does nothing while there is none. Each changed access is followed to its transform, game
// object and light, whose handle names the flare.
void FlareManager::HandleFlareTransformReplacement(const TransformAccess* accesses, uint32_t count)
{
    if (s_Manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++)
    {
        const TransformAccess& access = accesses[i];
        if (access.hierarchy == nullptr || access.hierarchy->mainThreadOnlyTransformPointers == nullptr)
            continue;
        Transform* transform = access.hierarchy->mainThreadOnlyTransformPointers[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        // No stand-alone flare component exists here: only lights hold handles.
        Light* light = go->QueryComponent<Light>();
        FlareEntry* entry = light != nullptr ? s_Manager->FindFlare(light->GetFlareHandle()) : nullptr;
        if (entry != nullptr && entry->used)
            s_Manager->SetFlareTransform(*entry, transform);
    }
}

// Decides for each flare whether it is visible (target 1) or hidden (target 0), then moves its
// fade one step that way. Entries are only read and each record points to a different fade value,
// so the jobs can run side by side without locks.
void FlareManager::UpdateJob(UpdateJobData& job)
{
    IRaycast* raycast = GetRaycastInterface();
    for (int i = 0; i < job.count; i++)
    {
        const FlareEntry& entry = *job.entries[i];
        const Vector3f& v = job.viewportPoints[i];
        // Points exactly on the viewport's edge count as outside. The far distance does not apply
        // to directional flares, which have no position to measure.
        float target =
            (entry.directional || v.z < job.farDistance) && v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f ? 1.0f
                                                                                                                 : 0.0f;
        if (target == 1.0f && raycast != nullptr)
        {
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                // For a directional flare, position holds the direction the light shines in, so
                // its negative points towards the light. The length is fixed, as there is no
                // source at which the ray could end.
                direction = -entry.position;
                length = 10000.0f;
            }
            else
            {
                const Vector3f toSource = entry.position - job.cameraPosition;
                // The ray ends at the source, so things behind it don't hide the flare. With the
                // camera exactly at the source the division would be by zero, so a fixed direction
                // is used.
                length = Magnitude(toSource);
                direction = length > 0.0f ? toSource / length : Vector3f(0, 0, 1);
            }
            // The physics module's hit record (48 bytes, pointer-aligned) is not visible at this layer.
            alignas(8) unsigned char hit[48];
            if (raycast->Raycast(Ray(job.cameraPosition, direction), length, int(~entry.ignoreLayers), 0,
                                 *reinterpret_cast<RaycastHit*>(hit)))
                target = 0.0f;
        }
        float& value = *job.fades[i];
        // Fading out runs at half speed: with a fadeSpeed of 3 and a deltaTime of 0.1, a visible
        // flare gains 0.3 and a hidden one loses 0.15. The clamps keep the fade between 0 and 1.
        const float step = entry.fadeSpeed * job.deltaTime;
        if (target > value)
            value = std::min(value + step, 1.0f);
        else if (target < value)
            value = std::max(value - step * 0.5f, 0.0f);
    }
}

// Advances the fades of the current camera only. Transforms and the camera are read here, and the
// jobs get the resulting positions and viewport points as plain data.
void FlareManager::Update()
{
    Camera* camera = CurrentCamera();
    auto fadesIt = camera != nullptr ? m_Fades.find(camera) : m_Fades.end();
    if (fadesIt == m_Fades.end())
        return;
    std::vector<float>& fades = fadesIt->second;
    // Has to come before pointers into the vector are taken below, since growing it could move the
    // values.
    fades.resize(m_Flares.size(), 0.0f);
    // While the world is not playing the step is 1, so a flare with a fade speed of 1 or more
    // reaches full strength in one update.
    const float deltaTime = IsWorldPlayingThisFrame() ? ReadTimeManagerDeltaTime() : 1.0f;
    const Vector3f cameraPosition = camera->GetPosition();
    std::vector<UpdateJobData> jobs;
    for (size_t i = 0; i < m_Flares.size(); i++)
    {
        FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        // Without a transform the last position is kept. For a directional flare the field holds
        // the transform's forward direction, not a place.
        if (entry.transform != nullptr)
            entry.position = entry.directional ? entry.transform->TransformDirection(Vector3f(0, 0, 1))
                                               : entry.transform->GetPosition();
        if (jobs.empty() || jobs.back().count == UpdateJobData::kMaxRecords)
        {
            jobs.emplace_back();
            jobs.back().farDistance = camera->GetFar();
            jobs.back().cameraPosition = cameraPosition;
            jobs.back().deltaTime = deltaTime;
        }
        UpdateJobData& job = jobs.back();
        job.entries[job.count] = &entry;
        job.fades[job.count] = &fades[i];
        job.viewportPoints[job.count] =
            camera->WorldToViewportPoint(entry.directional ? cameraPosition + entry.position : entry.position);
        job.count++;
    }
    if (jobs.empty())
        return;
    IPhysics* physics = GetIPhysics();
    bool savedAutoSync = false;
    if (physics != nullptr)
    {
        // Synced once here; the jobs read physics with syncing off.
        physics->AutoSyncTransforms();
        savedAutoSync = physics->GetAutoSyncTransforms();
        physics->SetAutoSyncTransforms(false, false);
    }
    JobFence fence;
    ScheduleJobForEachInternal(fence, UpdateJobBody, jobs.data(), int(jobs.size()), nullptr);
    // The jobs point into the local vector, m_Flares and the fades, so they must end before this
    // function does. Syncing may also be switched back only once the raycasts are over.
    CompleteFenceInternal(fence);
    if (physics != nullptr)
        physics->SetAutoSyncTransforms(savedAutoSync, false);
}

void FlareManager::RenderGeometryJob(const GeometryJobData& job)
{
    Vector3f v;
    if (job.directional)
        v = job.view.MultiplyVector3(-job.position * job.doubleNear);
    else
        v = job.view.MultiplyPoint3(job.position);
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A source in the screen centre has no direction to rotate by, so the x axis stands in and the
    // division by zero is avoided.
    const Vector2f dir = length > 0.00001f ? Vector2f(v.x / length, v.y / length) : Vector2f(1, 0);
    float b = job.brightness;
    if (job.useFog)
        b *= 1.0f - RenderSettings::CalcFogFactor(job.fogDensity, v.z);
    const float g = Tintwork::LinearToGammaSpace(b);
    FlareVertex* out = job.output;
    for (const FlareElement& element : job.elements)
    {
        Vector2f lo, hi;
        GetFlareLayoutCell(job.textureLayout, element.imageIndex, lo, hi);
        // The cell is shrunk by half a texel so that filtering doesn't pull in its neighbours.
        // Images 0 to 2 of layout 1 keep their minimum edge and are shrunk on the other side only.
        const bool keepMinimum = job.textureLayout == 1 && element.imageIndex >= 0 && element.imageIndex <= 2;
        if (!keepMinimum)
        {
            lo.x += job.halfTexel.x;
            lo.y += job.halfTexel.y;
        }
        hi.x -= job.halfTexel.x;
        hi.y -= job.halfTexel.y;
        const Vector2f a(lo.x, 1.0f - lo.y), bCorner(hi.x, 1.0f - hi.y);
        // Multiplying by depth cancels the perspective shrinking, so size is relative to the
        // screen and not to the world. With zoom set, the size also follows the brightness left
        // after fade and fog.
        const float s = v.z * element.size * (element.zoom ? 0.01f * b : 0.01f);
        // 1.4 is about the square root of two, the half diagonal of a square with a half side of
        // 1, so rotated and upright elements come out nearly the same size.
        const float hx = element.rotate ? 1.4f * s * dir.x : s;
        const float hy = element.rotate ? 1.4f * s * dir.y : s;
        const ColorRGBA32 color = ElementColor(element, job.color, g, job.linear);
        // Position 0 sits on the source, 1 in the screen centre and 2 mirrored on the far side:
        // for v.x = 4 that gives 4, 0 and -4.
        const Vector3f c((1.0f - element.position) * v.x, (1.0f - element.position) * v.y, v.z);
        if (job.stereo)
            SetupStereoFlareElement(out, hx, hy, a, bCorner, color, job.inverseView, job.inverseView.MultiplyPoint3(c),
                                    element.rotate);
        else
            SetupMonoFlareElement(out, hx, hy, a, bCorner, color, c);
        out += 4;
    }
}

// The order is fixed: update the fades, collect the visible flares, let jobs fill the chunk,
// release it, then draw. jobs and textures grow in step, so index i means the same flare in both.
void FlareManager::RenderFlares(const Matrix4x4f& worldToView)
{
    Material* material = CreateBuiltinMaterialIfNeeded(kBuiltinShaderLensFlare, s_MaterialID, 1);
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Camera* camera = CurrentCamera();
    if (shader == nullptr || shader->GetTintworkShader() == nullptr || camera == nullptr)
        return;
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(worldToView.GetPtr(), inverse.GetPtr());
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float fogDensity = settings != nullptr && settings->m_Fog ? settings->m_FogDensity : 0.0f;
    const float doubleNear = 2.0f * camera->GetNear();

    Update();
    const std::vector<float>* fades = GetFadeValues(*camera);
    if (m_Flares.empty() || fades == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const bool stereo = device.GetSinglePassStereo() != kSinglePassStereoNone;
    const bool linear = GetActiveColorSpace() == 1;
    std::vector<GeometryJobData> jobs;
    std::vector<Texture*> textures;
    uint32_t vertexCount = 0;
    for (size_t i = 0; i < m_Flares.size(); i++)
    {
        const FlareEntry& entry = m_Flares[i];
        // A fade of zero drops the flare here, so hidden flares take no vertices and no job.
        const float fade = i < fades->size() ? (*fades)[i] : 0.0f;
        Texture* texture = entry.used && fade > 0.0f && entry.flare != nullptr ? entry.flare->texture : nullptr;
        if (texture == nullptr || entry.flare->elements.empty())
            continue;
        GeometryJobData job;
        job.view = worldToView;
        job.inverseView = inverse;
        job.brightness = entry.brightness * fade;
        job.color = entry.color;
        job.textureLayout = entry.flare->textureLayout;
        job.fogDensity = fogDensity;
        job.doubleNear = doubleNear;
        job.directional = entry.directional;
        job.useFog = entry.flare->useFog;
        job.stereo = stereo;
        job.linear = linear;
        job.position = entry.position;
        const Vector2f texel = texture->GetNpotTexelSize();
        job.halfTexel = Vector2f(0.5f * texel.x, 0.5f * texel.y);
        job.elements = entry.flare->elements;
        vertexCount += uint32_t(job.elements.size() * 4);
        jobs.push_back(std::move(job));
        textures.push_back(texture);
    }
    if (jobs.empty())
        return;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(FlareVertex), vertexCount, 0, 0, kPrimitiveQuads, &chunk) || chunk.vbPtr == nullptr)
        return;
    FlareVertex* out = static_cast<FlareVertex*>(chunk.vbPtr);
    for (GeometryJobData& job : jobs)
    {
        // Each job gets its own stretch of the chunk, in job order. The jobs can therefore write
        // side by side, and the drawing loop finds each flare by counting vertices.
        job.output = out;
        out += job.elements.size() * 4;
    }
    JobFence fence;
    ScheduleJobForEachInternal(fence, GeometryJobBody, jobs.data(), int(jobs.size()), nullptr);
    // The jobs write into the chunk, so they must be finished before it is released.
    CompleteFenceInternal(fence);
    vbo.ReleaseChunk(chunk, vertexCount, 0);

    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    // Mono vertices are already in view space, so the view matrix becomes identity. Stereo
    // vertices are in world space and still need the device's own.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    MeshVertexFormat* format = gFlareVertexFormat.GetVertexFormat();
    Tintwork::FastPropertyName flareTexture;
    flareTexture.Init("_FlareTexture");
    FastTexturePropertyName names(flareTexture);
    uint32_t channels = 0xFFFFFFFFu;
    uint32_t first = 0, gathered = 0;
    const Texture* previous = nullptr;
    auto drawGathered = [&]()
    {
        // While no pass is set nothing is drawn, but first still moves on, so later runs start at
        // the right vertex. Without native quads a quad takes six 16-bit indices: first = 8 and
        // gathered = 4 give a byte offset of 24 and 6 indices.
        if (gathered != 0 && channels != 0xFFFFFFFFu && format != nullptr)
        {
            // Without native quads the chunk was turned into triangles indexed from its first vertex.
            const DynamicVBO::DrawParams params =
                GetGraphicsCaps().m_HasNativeQuad
                    ? DynamicVBO::DrawParams{sizeof(FlareVertex), first, gathered, 0, 0, 0}
                    : DynamicVBO::DrawParams{sizeof(FlareVertex), 0, first + gathered, 2, first / 4 * 12,
                                             gathered / 4 * 6};
            vbo.DrawChunk(chunk, channels, format->GetAvailableChannels(),
                          format->GetVertexDeclaration(device, channels), &params, 1);
        }
        first += gathered;
        gathered = 0;
    };
    // Consecutive flares with one texture share a draw.
    for (size_t i = 0; i < jobs.size(); i++)
    {
        if (textures[i] != previous)
        {
            // The gathered quads belong to the previous texture, so they must go out before the
            // texture and the pass change.
            drawGathered();
            const TextureRef ref = MakeTextureRef(textures[i]);
            Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(names, &ref);
            channels = material->SetPassSlow(0, *Tintwork::g_SharedPassContext,
                                             shader->GetTintworkShader()->GetActiveSubShaderIndex());
            previous = textures[i];
        }
        gathered += uint32_t(jobs[i].elements.size() * 4);
    }
    // The loop draws only when the texture changes, so the last run is still waiting here.
    drawGathered();
    if (!stereo)
        device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

// If the object behind the id is already gone, the id is simply forgotten.
void FlareManager::CleanupFlareMaterial()
{
    if (Object* material = Object::IDToPointer(s_MaterialID))
        DestroySingleObject(material);
    s_MaterialID = 0;
}

void InitializeFlareManager()
{
    if (s_Manager == nullptr)
        s_Manager = new FlareManager();
}

void CleanupFlareManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

// Null before InitializeFlareManager and after CleanupFlareManager, so callers must check.
FlareManager* GetFlareManager()
{
    return s_Manager;
}

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
FlareLayer::~FlareLayer() = default;

template <class TransferFunction> void FlareLayer::Transfer(TransferFunction& transfer)
{
    // Only the base class data is serialized; m_Camera is looked up again in AddToManager.
    Super::Transfer(transfer);
}

// Remembers the camera so that RemoveFromManager erases the key that was added, without a new
// component lookup. An object without a camera registers nothing.
void FlareLayer::AddToManager()
{
    m_Camera = QueryComponent<Camera>();
    if (m_Camera != nullptr && s_Manager != nullptr)
        s_Manager->AddCamera(*m_Camera);
}

void FlareLayer::RemoveFromManager()
{
    // The camera added may already be gone (destruction order): its key is only compared.
    if (m_Camera != nullptr && s_Manager != nullptr)
        s_Manager->RemoveCamera(*m_Camera);
    m_Camera = nullptr;
}

IMPLEMENT_REGISTER_CLASS(FlareLayer)
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

/*
 * Turns one light's culled casters into the data for drawing and sampling its shadow map: the
 * parts to draw, the map's size and format, and the view, projection and world-to-shadow matrices.
 * PrepareShadowMaps fills a reference-counted header with the light, quality and device settings,
 * extracts the render nodes and schedules a job. The job collects casters and parts first, because
 * the directional cascades are fitted to the caster bounds, and then computes the matrices for the
 * light's type. Cascades must exist before casters are assigned to them. The header's fence has to
 * be completed before the job's results are read.
 */
#include "Runtime/Camera/ShadowMapPreparation.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

// One process-wide object, created on the first call and handed out by mutable reference.
// PrepareShadowMaps reads it while filling a header, so a change affects later headers only and
// must not overlap such a call.
ShadowTierSettings& GetShadowTierSettings()
{
    static ShadowTierSettings s_Settings;
    return s_Settings;
}

// Copies the light values the job needs and takes a reference on the light, which the destructor
// gives back. The bounds stay a plain pointer to the caller's box, and close fit reads it inside
// the job, so that box must outlive the job.
ShadowMapJobHeader::ShadowMapJobHeader(const ShadowCullData& cullData, const SharedLightData& light, MinMaxAABB* bounds)
    : lightData(&light), casterBounds(bounds), jobData(cullData), casters(kMemTempJobAlloc), parts(kMemTempJobAlloc),
      queue(kMemTempJobAlloc)
{
    light.AddRef();
    lightType = light.GetType();
    lightRange = light.GetRange();
    shadowType = light.m_Shadows.m_Type;
    shadowBias = light.m_Shadows.m_Bias;
    shadowNormalBias = light.m_Shadows.m_NormalBias;
    shadowNearPlane = light.m_Shadows.m_NearPlane;
    lightPosition = light.GetPosition();
    lightForward = light.GetForward();
    lightLocalToWorld = light.m_LocalToWorld;
    lightWorldToLocal = light.m_WorldToLocal;
    cotanHalfSpotAngle = light.m_CotanHalfSpotAngle;
    // The fourth component is a squared radius. At negative infinity no point lies inside, so a
    // split that never gets a sphere contains nothing.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The preparation job holds a reference of its own: its fence is done by now.
    queue.Cleanup();
    lightData->Release();
}

// The object is built in place in aligned job memory, so it must end through Release, which calls
// the destructor by hand and frees with the same label; a plain delete would not match.
ShadowMapJobHeader* ShadowMapJobHeader::Create(const ShadowCullData& cullData, const SharedLightData& light,
                                               MinMaxAABB* bounds)
{
    void* memory = ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ShadowMapJobHeader), 16);
    return new (memory) ShadowMapJobHeader(cullData, light, bounds);
}

void ShadowMapJobHeader::Release() const
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' writes visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ShadowMapJobHeader* self = const_cast<ShadowMapJobHeader*>(this);
    self->~ShadowMapJobHeader();
    ORRERY_FREE(kMemTempJobAlloc, self);
}

namespace shadow_map_preparation_detail
{
// Subtracting 1 first leaves exact powers of two unchanged: 1024 becomes 1023, the shifts fill its
// lower bits, and adding 1 gives 1024 again, while 1000 also gives 1024. Zero and negative sizes
// give 1. Inputs must not exceed 2^30, as the next power does not fit an int.
int NextPowerOfTwo(int x)
{
    if (x <= 1)
        return 1;
    uint32_t v = uint32_t(x) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int(v + 1);
}

// A box that was never grown has its whole minimum at +infinity or its whole maximum at -infinity;
// one infinite component alone does not count as empty.
bool IsEmpty(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

void Grow(MinMaxAABB& box, const AABB& other)
{
    box.Encapsulate(other.m_Center - other.m_Extent);
    box.Encapsulate(other.m_Center + other.m_Extent);
}

// Maps [-1, 1] onto [0, 1] on x, y and z.
Matrix4x4f TextureBiasMatrix()
{
    Matrix4x4f bias;
    bias.SetIdentity();
    bias.Get(0, 0) = bias.Get(1, 1) = bias.Get(2, 2) = 0.5f;
    bias.Get(0, 3) = bias.Get(1, 3) = bias.Get(2, 3) = 0.5f;
    return bias;
}

// Applies the view first, then the projection, then the [0, 1] bias. The optional output is the
// product before the bias, with z already negated for reversed depth.
Matrix4x4f ShadowMatrixOf(bool reversedDepth, const Matrix4x4f& projection, const Matrix4x4f& view,
                          Matrix4x4f* outViewProjection)
{
    Matrix4x4f composed;
    GetProjMatrixForShadowToWorldComposition(reversedDepth, projection, composed);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(composed, view, viewProjection);
    if (outViewProjection != nullptr)
        *outViewProjection = viewProjection;
    Matrix4x4f result;
    MultiplyMatrices4x4(TextureBiasMatrix(), viewProjection, result);
    return result;
}

// The placeholder projection is still a valid orthographic one. The cleared flag is what makes the
// caster culling and the atlas step skip this cascade.
void DisableCascade(ShadowCascadeInfo& info)
{
    info.lightMatrix.SetIdentity();
    info.projectionMatrix.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    info.enabled = false;
}

// Only rotates into the light's axes without moving the origin, so points are comparable only when
// they were taken relative to the same origin.
Vector3f ToLight(const Vector3f& p, const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    return Vector3f(Dot(p, right), Dot(p, up), Dot(p, forward));
}

// The axes of the light, normalised.
void LightAxes(const Matrix4x4f& localToWorld, Vector3f& right, Vector3f& up, Vector3f& forward)
{
    right = Normalize(localToWorld.GetAxisX());
    up = Normalize(localToWorld.GetAxisY());
    forward = Normalize(localToWorld.GetAxisZ());
}

// Fits one cascade's orthographic light camera. The slice of the camera frustum between two splits
// is enclosed in a sphere (stable fit) or cut down to the part casters can affect (close fit),
// boxed in light axes and snapped to texels. It needs the caster bounds from CollectCasters and
// the split fractions and cell sizes to be set beforehand.
void CalculateDirectionalCascade(ShadowMapJobHeader& h, int cascade, int column, int row)
{
    ShadowCascadeInfo& info = h.cascades[cascade];
    info = ShadowCascadeInfo();
    info.shadowMatrix.SetIdentity();
    info.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    info.sphereRadius = -1e9f;
    if (IsEmpty(h.inFrustumCasterBounds))
    {
        DisableCascade(info);
        return;
    }
    const ShadowCullData& data = h.jobData;
    const float projNear = data.projectionNear;
    const float projFar = data.projectionFar;
    float stretch = 1.0f;
    Matrix4x4f corners = data.clipToWorld;
    bool viewSpace = false;
    if (h.projection == kShadowProjStableFit)
    {
        Matrix4x4f inverse;
        InvertMatrix4x4_Full(h.implicitProjection.GetPtr(), inverse.GetPtr());
        const Vector4f far = inverse.MultiplyVector4(Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        if (std::fabs(far.w) > 1e-7f)
        {
            // The ratio of the far corner's distance to the far plane's distance; corners of any
            // slice of a perspective view lie q times farther from the eye than the slice's depth.
            const float q = Magnitude(Vector3f(far.x, far.y, far.z) / far.w) / projFar;
            const float c = q * q;
            const float k =
                data.isOrthographic ? 0.4f : 0.4f * std::min(std::max(1.0f - data.fieldOfView / 180.0f, 0.0f), 1.0f);
            // Solves c*s*s - 2*k*s + k*k = (1-k)*(1-k) for s, the depth in shadow distances at
            // which the corner rays of a perspective camera leave the shadow sphere. With a 60
            // degree field of view and square aspect, c is 1.667 and k 0.267, so s is about 0.713:
            // a shadow distance of 150 ends the last slice at a depth of about 107.
            stretch = (k + std::sqrt(k * k + c * ((1.0f - k) * (1.0f - k) - k * k))) / c;
            corners = inverse;
            viewSpace = true;
        }
    }
    // The share of the near-to-far range that shadows cover. Near 0.3, far 1000 and a shadow
    // distance of 150 without stretch give about 0.15, and a split fraction of 0.5 then lies at a
    // depth of 75.15. A range ending at or before the near plane disables the cascade.
    const float t = (data.shadowDistance * stretch - projNear) / (projFar - projNear);
    if (t <= 1e-5f)
    {
        DisableCascade(info);
        return;
    }
    Vector3f frustum[8];
    GetFrustumPoints(corners, frustum);
    Vector3f slice[8];
    GetFrustumPortion(frustum, t * h.splitFractions[cascade], t * h.splitFractions[cascade + 1], slice);
    info.nearSplit = projNear + (projFar - projNear) * t * h.splitFractions[cascade];
    info.farSplit = projNear + (projFar - projNear) * t * h.splitFractions[cascade + 1];

    Vector3f right, up, forward;
    LightAxes(h.lightLocalToWorld, right, up, forward);
    dynamic_array<Vector3f> hull(kMemTempJobAlloc);
    if (h.projection == kShadowProjCloseFit)
    {
        CalculateFocusedLightHull(slice, forward, *h.casterBounds, hull);
        // An empty hull leaves nothing to fit a projection around.
        if (hull.empty())
        {
            DisableCascade(info);
            return;
        }
    }

    const Vector3f casterCenter = (h.inFrustumCasterBounds.m_Min + h.inFrustumCasterBounds.m_Max) * 0.5f;
    const float casterRadius = Magnitude(h.inFrustumCasterBounds.m_Max - h.inFrustumCasterBounds.m_Min) * 0.5f;
    // Only a local origin for the box: p below adds it back, so its place does not move the
    // finished map.
    const Vector3f lightPosition = casterCenter - forward * (casterRadius * 1.2f);

    MinMaxAABB box;
    if (h.projection == kShadowProjStableFit)
    {
        Vector3f centre;
        float radius;
        CalculateBoundingSphereFromFrustumPoints(slice, centre, radius);
        if (viewSpace)
        {
            // In view space the eye is at the origin, so radius plus |z| is the depth of the
            // sphere's far side. This must come before the next line, since centre.z is a view
            // depth only until the centre goes to world space.
            info.farSplit = std::min(data.shadowDistance, radius + std::fabs(centre.z));
            centre = h.cameraToWorld.MultiplyPoint3(centre);
        }
        info.sphereCenter = centre;
        info.sphereRadius = radius;
        const Vector3f local = ToLight(centre - lightPosition, right, up, forward);
        // A cube around the sphere keeps the same size however the camera turns, so the texel size
        // does not change with rotation.
        box.Encapsulate(local - Vector3f(radius, radius, radius));
        box.Encapsulate(local + Vector3f(radius, radius, radius));
    }
    else
        for (const Vector3f& p : hull)
            box.Encapsulate(ToLight(p - lightPosition, right, up, forward));

    float w = box.m_Max.x - box.m_Min.x;
    float hgt = box.m_Max.y - box.m_Min.y;
    const float depth = box.m_Max.z - box.m_Min.z;
    if (h.cascadeCount > 1)
    {
        // A border of ten texels keeps filtering inside the cascade's own cell.
        w += w / float(h.cascadeWidth) * 10.0f;
        hgt += hgt / float(h.cascadeHeight) * 10.0f;
    }
    // Computed after the border was added, because the snapping below only works when these steps
    // match the final projection width and height.
    info.texelSizeX = w / float(h.cascadeWidth);
    info.texelSizeY = hgt / float(h.cascadeHeight);

    // Snapping the centre to whole texels keeps the map still while the camera moves.
    const Vector3f boxCentre = (box.m_Min + box.m_Max) * 0.5f;
    const Vector3f p = lightPosition + right * boxCentre.x + up * boxCentre.y + forward * boxCentre.z;
    // The remainder past the last whole texel, subtracted from the position below. With a texel of
    // 0.1, a centre at 12.37 gives 0.07 and lands on 12.3; a negative centre gives a negative
    // remainder and moves toward zero.
    const float sx = float(std::fmod(double(Dot(p, right)), double(info.texelSizeX)));
    const float sy = float(std::fmod(double(Dot(p, up)), double(info.texelSizeY)));
    const float halfDepth = depth * 0.5f;
    // The light stands 1.2 half-depths before the box centre, so the box spans 0.2 to 2.2
    // half-depths and the planes at 0.1 and 2.3 leave a margin on both sides. With a half-depth of
    // 50 the box runs from 10 to 110 and the planes are at 5 and 115. These three factors belong
    // together.
    info.lightMatrix.SetPositionAndOrthoNormalBasis(p - right * sx - up * sy - forward * (halfDepth * 1.2f), right, up,
                                                    forward);
    // A positive offset pulls the near plane back by ten times its value, behind the light if need
    // be, which an orthographic projection allows. Negative offsets are ignored.
    info.nearPlane = 0.1f * halfDepth - 10.0f * std::max(0.0f, h.nearPlaneOffset);
    info.farPlane = 2.3f * halfDepth;
    info.projectionMatrix.SetOrtho(-w * 0.5f, w * 0.5f, -hgt * 0.5f, hgt * 0.5f, info.nearPlane, info.farPlane);

    // The light camera looks down its forward axis: the view's z is the negated forward.
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(info.lightMatrix.GetPtr(), inverse.GetPtr());
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(flip, inverse, info.viewMatrix);
    info.shadowMatrix =
        ShadowMatrixOf(h.reversedDepth, info.projectionMatrix, info.viewMatrix, &info.viewProjectionMatrix);
    info.enabled = true;

    // Stable fit stores the squared radius, so a lookup can compare squared distances. Close fit
    // stores a sphere of radius 1e9 around the origin, which holds every practical position and so
    // rules nothing out.
    if (h.projection == kShadowProjStableFit)
        h.splitSpheres[cascade] = Vector4f(info.sphereCenter.x, info.sphereCenter.y, info.sphereCenter.z,
                                           info.sphereRadius * info.sphereRadius);
    else
        h.splitSpheres[cascade] = Vector4f(0.0f, 0.0f, 0.0f, 1e18f);
    (void)column;
    (void)row;
}

// The eye-space basis of each cube face (rows of the view matrix).
const Vector3f kCubemapOrthoBases[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// Fills the caster and part lists. Each caster owns the contiguous range [partsBegin, partsEnd) of
// the shared part list and points at its node's box inside the queue, so the queue must stay
// unchanged while casters are in use.
void CollectCasters(ShadowMapJobHeader& h)
{
    MinMaxAABB otherBounds;
    const bool directional = h.lightType == kLightDirectional;
    for (size_t n = 0; n < h.queue.GetNodeCount(); n++)
    {
        const RenderNode& node = h.queue.GetNode(n);
        // Only directional lights separate casters the camera sees from those it does not; for
        // other lights each box goes to the other bounds and reaches the header through the
        // fallback at the end.
        const bool inFrustum = directional && IntersectAABBPlaneBounds(node.worldAABB, h.jobData.cameraCullPlanes, 6);
        const uint64_t partsBegin = h.parts.size();
        for (int i = 0; i < node.materialCount; i++)
        {
            SharedMaterialData* material = node.materials[i].sharedMaterialData;
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = material->shader;
            Tintwork::IntShader* tree = shader->GetTintworkShader();
            // A shader without a parsed tree gives -1, and so skips the material like a shader
            // with no active sub-shader.
            const int subShader = tree != nullptr ? tree->GetActiveSubShaderIndex() : -1;
            if (subShader < 0)
                continue;
            int pass = -1;
            if (shader->GetShadowCasterPassToUse(subShader, pass) == nullptr)
                continue;
            const int batched = node.staticBatchSubMeshCount;
            // Materials beyond the batch's sub-mesh count draw its last sub-mesh again. With 2
            // batched sub-meshes starting at 5, materials 0, 1 and 2 draw sub-meshes 5, 6 and 6.
            const int subMesh = (batched > 0 && i >= batched ? batched - 1 : i) + node.staticBatchFirstSubMesh;
            h.parts.push_back(ShadowCasterPartData{subMesh, subShader, shader, material});
        }
        // A node without a drawable part is dropped before it can widen the bounds, so every
        // stored caster has a non-empty part range.
        if (h.parts.size() == partsBegin)
            continue;
        h.casters.push_back(ShadowCasterData{&node.worldAABB, uint32_t(n), 1u, partsBegin, h.parts.size()});
        Grow(inFrustum ? h.inFrustumCasterBounds : otherBounds, node.worldAABB);
    }
    // Casters outside the view can still throw shadows into it, so their bounds stand in when none
    // is visible. If there are no casters at all, the job stops before these bounds are read.
    if (IsEmpty(h.inFrustumCasterBounds))
    {
        h.inFrustumCasterBounds.Encapsulate(otherBounds.m_Min);
        h.inFrustumCasterBounds.Encapsulate(otherBounds.m_Max);
    }
}
} // namespace shadow_map_preparation_detail

using namespace shadow_map_preparation_detail;

void GetProjMatrixForShadowToWorldComposition(bool reversedDepth, const Matrix4x4f& projection, Matrix4x4f& out)
{
    out = projection;
    // Negating the z row turns a biased depth d into 1 - d: a z of -1 becomes 1 and maps to 1
    // instead of 0.
    if (reversedDepth)
        for (int column = 0; column < 4; column++)
            out.Get(2, column) = -out.Get(2, column);
}

bool IsCapsuleInsideSphere(const ShadowCapsule& capsule, const Sphere& sphere)
{
    const float rs2 = sphere.m_Radius * sphere.m_Radius;
    const float rc2 = capsule.radius * capsule.radius;
    return rs2 > rc2 + SqrMagnitude(capsule.start - sphere.m_Center) &&
           rs2 > rc2 + SqrMagnitude(capsule.end - sphere.m_Center);
}

// Returns how far a bounding sphere must be swept along the light until it has left the planes.
// The centre's exit distance alone is too short when the ray meets the plane at a slant, so the
// radius divided by the tangent of that angle is added. No plane hit gives 0.
float GetShadowVolumeLengthFromCasterAndFrustumAndLightDir(const Vector3f& lightDirection, const Vector3f& center,
                                                           float radius, const Plane* planes, int planeCount)
{
    int plane = -1;
    const float distance = RayDistanceToFrustumOriented(Ray(center, lightDirection), planes, planeCount, plane);
    if (plane < 0)
        return 0.0f;
    // The sine of the angle between ray and plane, for a unit direction. With a distance of 10 and
    // a plane 5 away it is 0.5, so a radius of 2 adds about 3.46. The clamp keeps the square root
    // below above zero for a head-on hit.
    const float s = std::min(std::fabs(planes[plane].GetDistanceToPoint(center)) / (distance + 0.0001f), 0.9999f);
    return distance + radius / (s / std::sqrt(1.0f - s * s) + 0.0001f);
}

// Fills fractions of the shadow range and the matching distances. The fractions come first because
// the distances are interpolated from them: near 0.3, range end 150 and a fraction of one third
// give 50.2. Counts other than 2 and 4 are split evenly.
void CalculateCascadeSplits(int count, float nearDistance, float shadowDistance, float split2, const Vector3f& split4,
                            float d[5], float f[5])
{
    count = std::min(std::max(count, 1), int(kMaxShadowCascades));
    d[0] = nearDistance;
    d[count] = shadowDistance;
    f[0] = 0.0f;
    f[count] = 1.0f;
    if (count == 2)
        f[1] = split2;
    else if (count == 4)
    {
        f[1] = split4.x;
        f[2] = split4.y;
        f[3] = split4.z;
    }
    else
        for (int i = 1; i < count; i++)
            f[i] = float(i) / float(count);
    for (int i = 1; i < count; i++)
        d[i] = d[0] + (d[count] - d[0]) * f[i];
    // Entries past the last cascade grow by one percent each, so for a positive shadow distance
    // both arrays keep rising to their end. After 150 come 151.5 and then about 153.
    for (int i = count + 1; i <= kMaxShadowCascades; i++)
    {
        d[i] = d[i - 1] * 1.01f;
        f[i] = f[i - 1] * 1.01f;
    }
}

int GetMaxShadowMapSize(LightType type, int customResolution, int shift)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int deviceMax = type == kLightPoint ? caps.m_MaxCubeMapSize : caps.m_MaxRenderTextureSize;
    // A device that reports no maximum is treated as allowing 8192, which is also the upper bound
    // for devices that report more.
    const int cap = std::min(deviceMax > 0 ? deviceMax : 8192, 8192);
    // A custom resolution is held only to the device cap and skips the limits based on video
    // memory and quality.
    if (customResolution > 0)
        return cap;
    const bool large = caps.m_VideoMemoryMB >= 480;
    int limit;
    switch (type)
    {
    case kLightSpot:
        limit = large ? 2048 : 1024;
        break;
    case kLightPoint:
        limit = large ? 1024 : 512;
        break;
    case kLightDirectional:
        limit = shift == 0 ? (large ? 4096 : 2048) : (large ? 2048 : 1024);
        break;
    default:
        return 8192;
    }
    return std::min(limit, cap);
}

// Sizes the map from the light's share of the view, rounds up to a power of two, halves it once
// per shift step and clamps it. A spot light covering a quarter of a 1920 by 1080 view each way
// needs 2 * 480 = 960, rounded to 1024, and a shift of 1 makes that 512.
int CalculateShadowMapSize(const ShadowCullData& data, LightType type, const Vector2f& projected, int shift,
                           int customResolution)
{
    int size;
    // A custom size ignores both the view and the shift, but is still rounded up, so 1000 becomes
    // 1024.
    if (customResolution >= 1)
        size = NextPowerOfTwo(customResolution);
    else
    {
        const float width = data.viewWidth;
        const float height = data.viewHeight;
        switch (type)
        {
        case kLightSpot:
            size = NextPowerOfTwo(int(2.0f * std::max(projected.x * width, projected.y * height))) >> shift;
            break;
        case kLightPoint:
            size = NextPowerOfTwo(int(std::max(projected.x * width, projected.y * height))) >> shift;
            break;
        case kLightDirectional:
            size = NextPowerOfTwo(int(float(int(std::max(width, height))) * 3.8f)) >> shift;
            break;
        default:
            return 128;
        }
    }
    const int limit = GetMaxShadowMapSize(type, customResolution, shift);
    // The lower bound also catches sizes that the shift has reduced to 0, as happens for lights
    // covering almost no pixels.
    return std::max(type == kLightDirectional ? 32 : 16, std::min(size, limit));
}

// Gives each caster a bit mask of the cascades it must be drawn into. Stable fit builds the mask
// up from sphere tests; close fit starts with all cascades. With several cascades, plane tests
// then only remove bits.
void CullDirectionalCascades(dynamic_array<ShadowCasterData>& casters, const ShadowCascadeInfo* cascades, int count,
                             const Matrix4x4f& lightLocalToWorld, const Vector3f& lightForward,
                             const ShadowCullData& data, ShadowProjection projection)
{
    // The one close-fit cascade was fitted to these casters already, so they keep the mask of bit
    // 0 set by CollectCasters.
    if (count == 1 && projection == kShadowProjCloseFit)
        return;
    Vector3f right, up, forward;
    LightAxes(lightLocalToWorld, right, up, forward);
    Vector3f sphereCentres[kMaxShadowCascades];
    ShadowCasterCull cascadeCulls[kMaxShadowCascades];
    for (int c = 0; c < count; c++)
    {
        if (!cascades[c].enabled)
            continue;
        if (projection == kShadowProjStableFit)
            sphereCentres[c] = ToLight(cascades[c].sphereCenter, right, up, forward);
        if (count > 1)
        {
            Plane planes[6];
            std::copy(data.shadowCullPlanes, data.shadowCullPlanes + 6, planes);
            // The near and far planes keep their normals and move to this cascade's splits along
            // the view direction.
            planes[4].SetNormalAndPosition(planes[4].normal, data.position + data.viewDir * cascades[c].nearSplit);
            planes[5].SetNormalAndPosition(planes[5].normal, data.position + data.viewDir * cascades[c].farSplit);
            // The side planes are common to all cascades, and the first near and last far plane
            // bound the whole range. Only the splits between cascades bring in new planes.
            const bool tested[6] = {true, true, true, true, c == 0, c == count - 1};
            CalculateShadowCasterCull(data.isOrthographic != 0, planes, data.clipToWorld, data.position,
                                      cascades[c].nearSplit / data.projectionNear,
                                      cascades[c].farSplit / data.projectionFar, kLightDirectional, lightForward,
                                      cascadeCulls[c], tested);
        }
    }
    const uint32_t kCascadeBits[kMaxShadowCascades] = {1, 2, 4, 8};
    uint32_t fullMask = 0;
    for (int c = 0; c < count; c++)
        fullMask |= kCascadeBits[c];
    for (ShadowCasterData& caster : casters)
    {
        const AABB& box = *caster.worldAABB;
        caster.cascadeMask = fullMask;
        if (projection == kShadowProjStableFit)
        {
            caster.cascadeMask = 0;
            // The box is replaced by its enclosing sphere, whose path along the light forms the
            // capsule. The sweep length is taken from the shadow planes, so the shadow is followed
            // only to the end of the shadow range.
            const float radius = Magnitude(box.m_Extent);
            const float length = GetShadowVolumeLengthFromCasterAndFrustumAndLightDir(lightForward, box.m_Center,
                                                                                      radius, data.shadowCullPlanes, 6);
            const ShadowCapsule capsule{box.m_Center, box.m_Center + lightForward * length, radius};
            const Vector3f local = ToLight(box.m_Center, right, up, forward);
            for (int c = 0; c < count; c++)
            {
                if (!cascades[c].enabled)
                    continue;
                const float x = local.x - sphereCentres[c].x;
                const float y = local.y - sphereCentres[c].y;
                const float reach = radius + cascades[c].sphereRadius;
                const float across = x * x + y * y;
                // Seen along the light, the two spheres must overlap, and the caster must not lie
                // wholly past the cascade. With radii 1 and 9, reach is 10; 6 units across, a
                // caster counts up to 8 units beyond the cascade's centre. There is no limit
                // toward the light, since casters there throw their shadow forward.
                if (across <= reach * reach && local.z <= sphereCentres[c].z + std::sqrt(reach * reach - across))
                {
                    caster.cascadeMask |= kCascadeBits[c];
                    // Cascades run from near to far, so once this test passes the farther ones are
                    // not tried and the caster is not drawn into them.
                    if (IsCapsuleInsideSphere(capsule, Sphere(cascades[c].sphereCenter, cascades[c].sphereRadius)))
                        break;
                }
            }
        }
        // Disabled cascades are left out because their plane sets were never computed.
        if (count > 1)
            for (int c = 0; c < count; c++)
                if (cascades[c].enabled &&
                    !IntersectAABBPlaneBounds(box, cascadeCulls[c].planes, cascadeCulls[c].count))
                    caster.cascadeMask &= ~kCascadeBits[c];
    }
}

// Computes the matrices for the light's type. A directional light goes through a fixed order: cell
// sizes, cascades, caster masks, atlas matrices, each step reading the results of the one before.
void ComputeShadowMapMatrices(ShadowMapJobHeader& h)
{
    if (h.lightType == kLightDirectional)
    {
        // Four cascades fill a 2 by 2 grid and two lie side by side, numbered row by row, so
        // cascade 2 of four starts the second row. A 2048 square map then has cells of 1024.
        h.columns = h.cascadeCount == 4 || h.cascadeCount == 2 ? 2 : 1;
        h.rows = h.cascadeCount == 4 ? 2 : 1;
        h.cascadeWidth = h.width / h.columns;
        h.cascadeHeight = h.height / h.rows;
        for (int row = 0; row < h.rows; row++)
            for (int column = 0; column < h.columns; column++)
                CalculateDirectionalCascade(h, row * h.columns + column, column, row);
        h.cascadeRecordCount = h.columns * h.rows;
        CullDirectionalCascades(h.casters, h.cascades, h.cascadeCount, h.lightLocalToWorld, h.lightForward, h.jobData,
                                h.projection);
        for (int row = 0; row < h.rows; row++)
            for (int column = 0; column < h.columns; column++)
            {
                const int c = row * h.columns + column;
                if (!h.cascades[c].enabled)
                    continue;
                // Shrinks the cascade's [0, 1] range into its own cell. Cascade 3 of four scales
                // by 0.5 and adds 0.5 on both axes, so (0.2, 0.4) becomes (0.6, 0.7).
                Matrix4x4f tile;
                tile.SetIdentity();
                tile.Get(0, 0) = 1.0f / float(h.columns);
                tile.Get(1, 1) = 1.0f / float(h.rows);
                tile.Get(0, 3) = float(column) / float(h.columns);
                tile.Get(1, 3) = float(row) / float(h.rows);
                MultiplyMatrices4x4(tile, h.cascades[c].shadowMatrix, h.worldToShadow[c]);
            }
    }
    else if (h.lightType == kLightPoint)
    {
        // One percent of the range, at most 0.1, is the smallest near distance: a range of 5 gives
        // 0.05 and a range of 50 gives 0.1. It keeps the near plane off zero when the light's own
        // setting is 0.
        const float nearPlane = std::max(h.shadowNearPlane, std::min(0.1f, h.lightRange * 0.01f));
        for (int face = 0; face < 6; face++)
        {
            h.faceViews[face].SetIdentity();
            h.faceViews[face].SetBasisTransposed(kCubemapOrthoBases[face][0], kCubemapOrthoBases[face][1],
                                                 kCubemapOrthoBases[face][2]);
            h.faceViews[face].Translate(-h.lightPosition);
            h.faceProjections[face].SetPerspective(90.0f, 1.0f, nearPlane, h.lightRange * 1.01f);
            // The eye looks down its negative z axis, so the facing direction is the negated third
            // row; face 0 looks along +x.
            h.faceDirections[face] = -kCubemapOrthoBases[face][2];
        }
    }
    else
    {
        // The light shines along its local +z while a view looks along -z, so the flip is applied
        // after the world-to-local transform.
        h.spotView.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(h.spotView, h.lightWorldToLocal, h.spotView);
        const float nearPlane = std::max(h.shadowNearPlane, std::min(h.lightRange * 0.01f, 0.1f));
        h.spotProjection.SetPerspectiveCotan(h.cotanHalfSpotAngle, nearPlane, h.lightRange);
        h.worldToShadow[0] = ShadowMatrixOf(h.reversedDepth, h.spotProjection, h.spotView, nullptr);
    }
}

// Collecting comes first because the cascades are fitted to the caster bounds. The matrices are
// reset before the check for casters, so a light that ends up with none still gets the unshadowed
// ones.
void PrepareShadowMapsJob(ShadowMapJobHeader* header)
{
    ShadowMapJobHeader& h = *header;
    CollectCasters(h);
    // Until a cascade is rendered its receivers sample as not shadowed.
    for (Matrix4x4f& m : h.worldToShadow)
    {
        m = Matrix4x4f();
        m[15] = 1.0f;
        if (h.reversedDepth)
            m[14] = 1.0f;
    }
    if (h.casters.empty())
        return;
    ComputeShadowMapMatrices(h);
}

namespace shadow_map_preparation_detail
{
void PrepareShadowMapsJobFunc(void* userData)
{
    PrepareShadowMapsJob(static_cast<ShadowMapJobHeader*>(userData));
}

void ReleaseHeaderJob(void* userData)
{
    static_cast<ShadowMapJobHeader*>(userData)->Release();
}

bool SupportsPointLightShadows(const GraphicsCaps& caps)
{
    return caps.m_HasShadows || caps.m_SupportsRenderTextureFormat[kShadowMapFormatColor];
}
} // namespace shadow_map_preparation_detail

// Returns null when there is nothing to cast, the light has no shadow record, extraction cannot
// start or no map format fits. Otherwise the caller gets a header whose job may still be running,
// owns one reference to it and must Release it. The casterBounds box must stay alive until the job
// is done.
ShadowMapJobHeader* PrepareShadowMaps(CullResults& results, const ActiveLight& light, MinMaxAABB& casterBounds)
{
    if (IsEmpty(casterBounds) || light.shadowedLightIndex < 0 ||
        size_t(light.shadowedLightIndex) >= results.shadowedLights.size())
        return nullptr;
    ShadowedLight& shadowed = results.shadowedLights[size_t(light.shadowedLightIndex)];
    // Caster culling may still be writing the list that the extraction below reads.
    CompleteFenceInternal(shadowed.fence);

    const SharedLightData& data = *light.lightData;
    const ShadowCullData& cullData = results.shadowCullData;
    ShadowMapJobHeader* h = ShadowMapJobHeader::Create(cullData, data, &casterBounds);
    // Resolution 3 gives no shift and so the full size; resolution 0 shifts by 3, an eighth of it.
    h->resolutionShift = 3 - data.GetFinalShadowResolution();
    h->customResolution = data.m_Shadows.m_CustomResolution;

    const QualitySettings* quality = GetQualitySettingsPtr();
    const ShadowTierSettings& tier = GetShadowTierSettings();
    const BuildSettings* build = GetBuildSettingsPtr();
    QualitySettings::QualitySetting level;
    if (quality != nullptr)
        level = quality->GetCurrent();
    h->cascadeCount = data.GetType() == kLightDirectional && !cullData.isOrthographic && tier.useCascadedShadowMaps
                          ? std::min(std::max(level.shadowCascades, 1), int(kMaxShadowCascades))
                          : 1;
    // The atlas has layouts for one, two and four cells only. This must precede the split
    // calculation, which depends on the final count.
    if (h->cascadeCount == 3)
        h->cascadeCount = 2;
    CalculateCascadeSplits(h->cascadeCount, cullData.nearPlaneDistance, cullData.shadowDistance,
                           level.shadowCascade2Split, level.shadowCascade4Split, h->splitDistances, h->splitFractions);
    h->projection = ShadowProjection(level.shadowProjection);
    if (h->projection == kShadowProjStableFit)
    {
        h->implicitProjection = cullData.implicitProjection;
        h->cameraToWorld = cullData.cameraToWorld;
    }
    for (int c = h->cascadeCount; c < kMaxShadowCascades; c++)
        h->worldToShadow[c] = Matrix4x4f();
    h->useCascadedShadowMaps = tier.useCascadedShadowMaps;
    h->hasShadows = build == nullptr || build->GetHasShadows();
    h->hasSoftShadows = build == nullptr || build->GetHasSoftShadows();
    h->qualityShadows = level.shadows;
    h->shadowDistance = level.shadowDistance;
    h->nearPlaneOffset = level.shadowNearPlaneOffset;

    RenderNodeQueuePrepareContext* extraction = BeginRenderQueueExtraction(
        h->queue, shadowed.cullingParameters.renderers, shadowed.casters, kExtractionFlagNone);
    if (extraction == nullptr)
    {
        h->Release();
        return nullptr;
    }
    h->depthFormat = tier.prefer32BitShadowMaps ? 2 : 1;
    Vector2f projected(light.screenRects[0].width, light.screenRects[0].height);
    // In stereo one map serves both eyes, so it is sized for the larger rectangle on each axis.
    if (cullData.isStereo)
        projected = Vector2f(std::max(projected.x, light.screenRects[1].width),
                             std::max(projected.y, light.screenRects[1].height));
    h->width = h->height =
        CalculateShadowMapSize(cullData, data.GetType(), projected, h->resolutionShift, h->customResolution);
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool usable = true;
    if (data.GetType() == kLightPoint)
    {
        // Cube maps with native comparison are not sampled here: point maps store distance.
        if (!SupportsPointLightShadows(caps))
            usable = false;
        else if (caps.m_IsGLESLevel)
        {
            usable = caps.m_SupportsRenderTextureFormat[kShadowMapFormatColor];
            h->renderTextureFormat = kShadowMapFormatColor;
        }
        else
        {
            usable = false;
            // The first supported format in this order wins; if none is supported, no map is
            // prepared for the light.
            for (int format : {14, 12, 15})
                if (caps.m_SupportsRenderTextureFormat[format])
                {
                    h->renderTextureFormat = format;
                    usable = true;
                    break;
                }
        }
        h->cube = true;
    }
    else
    {
        // Halving the height keeps the two side-by-side cells square: 2048 by 1024 gives two cells
        // of 1024.
        if (h->cascadeCount == 2)
            h->height = h->width / 2;
        h->renderTextureFormat = caps.m_HasNativeShadowMap ? kShadowMapFormatShadowmap : kShadowMapFormatDepth;
        h->cube = false;
    }
    // Must come before both the release below, since the header owns the queue being filled, and
    // the job, which reads its nodes.
    EndRenderQueueExtraction(extraction);
    if (!usable)
    {
        h->Release();
        return nullptr;
    }
    h->reversedDepth = caps.m_UsesReversedZBuffer;
    // This second reference belongs to the release job, which waits for the preparation job. The
    // header therefore survives until the preparation is finished, even if the caller releases its
    // own reference early.
    h->AddRef();
    ScheduleJobInternal(h->fence, PrepareShadowMapsJobFunc, h);
    JobFence released;
    ScheduleJobDependsInternal(released, ReleaseHeaderJob, h, h->fence);
    // Nobody waits for the release job, so its fence is dropped without blocking; callers wait on
    // the header's own fence instead.
    ClearFenceWithoutSync(released);
    return h;
}

// The frame's render preparation of a particle renderer: the job record's
// matrices, size limits and texture-sheet values, the mesh choice of mesh mode,
// and on the job the sort, the render colours and the billboard axes.
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace particle_render_preparation_detail
{
const uint32_t kMeshChoiceId = 0xBC524E5Fu;

Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Returns the raw bits of a float, read through memcpy because a pointer cast would break the
// aliasing rules. Among negative floats the larger magnitude has the larger pattern: -10 is
// 0xC1200000 and -1 is 0xBF800000, so a descending sort of depth keys puts the farthest particle
// first.
uint32_t KeyBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}

// Finite check by exponent bits, so a NaN or an infinity is caught.
bool IsFiniteBits(float v)
{
    return (KeyBits(v) & 0x7F800000u) != 0x7F800000u;
}
} // namespace particle_render_preparation_detail

using namespace particle_render_preparation_detail;

void ParticleSystemTempData::SetMatrices(const Matrix4x4f& view, const Matrix4x4f& toWorld, const Matrix4x4f& alignment)
{
    viewMatrix = view;
    particleToWorld = toWorld;
    alignmentRotation = alignment;
    InvertMatrix4x4_General3D(viewMatrix.GetPtr(), inverseViewMatrix.GetPtr());
    modelView = viewMatrix;
    modelView *= particleToWorld;
    // Forces the bottom row to 0, 0, 0, 1, so the matrix that is later inverted for sorting is
    // affine.
    modelView.Get(3, 0) = modelView.Get(3, 1) = modelView.Get(3, 2) = 0.0f;
    modelView.Get(3, 3) = 1.0f;
}

// Gathers what the job needs before it starts, so that PrepareForRenderThreaded works from
// tempData and dataCopy and not from the renderer's live settings.
void ParticleSystemRenderer::PrepareForRender(ParticleSystem& system, const ScriptableCullingParameters& parameters,
                                              const Matrix4x4f& worldToView, float farPlaneWidth,
                                              ParticleSystemTempData& tempData, ParticleSystemRendererData& dataCopy)
{
    if (m_Data.renderMode == kParticleRenderModeMesh)
        system.SetUsesAxisOfRotation();
    // The alignment override below goes into the copy only; the setting in m_Data stays as it was.
    dataCopy = m_Data;
    const ShapeModule& shape = system.GetModules().shape;
    if (shape.GetEnabled() && shape.alignToDirection)
        dataCopy.renderAlignment = kParticleRenderSpaceLocal;

    const ParticleSystemState& state = system.GetState();
    Matrix4x4f alignment = Matrix4x4f::identity;
    if (dataCopy.renderAlignment == kParticleRenderSpaceLocal)
        QuaternionToMatrix(state.emitterRotation, alignment);
    Matrix4x4f toWorld = Matrix4x4f::identity;
    if (system.GetReadOnlyState().moveWithTransform != kSimulationSpaceWorld)
        toWorld = state.localToWorld;

    // The third row of view times world: its dot product with (x, y, z, 1) gives a particle's
    // view-space depth without a full transform.
    Matrix4x4f depth = worldToView;
    depth *= toWorld;
    for (int c = 0; c < 4; ++c)
        tempData.viewDepthRow[c] = depth.Get(2, c);

    tempData.perspectiveMinSize = tempData.perspectiveMaxSize = 0.0f;
    tempData.orthoMinSize = tempData.orthoMaxSize = 0.0f;
    float lo, hi;
    if (parameters.isOrthographic)
    {
        // The size settings are fractions of the far plane's width: 0.5 with a width of 20 gives
        // 10. A limit that is not finite becomes 0 for the minimum and -1 for the maximum.
        lo = tempData.orthoMinSize = m_Data.minParticleSize * farPlaneWidth;
        hi = tempData.orthoMaxSize = m_Data.maxParticleSize * farPlaneWidth;
        tempData.orthoMinSize = IsFiniteBits(lo) ? lo : 0.0f;
        tempData.orthoMaxSize = IsFiniteBits(hi) ? hi : -1.0f;
    }
    else
    {
        // In perspective the limit is a factor per unit of depth, negative so that a negative
        // view-space z turns it positive. A setting of 0.5, a width of 20 and a far distance of
        // 100 give -0.1, which at z = -10 is a size of 1. A far distance of zero ends in the
        // finite checks below.
        lo = m_Data.minParticleSize * -farPlaneWidth / parameters.farDistance;
        hi = m_Data.maxParticleSize * -farPlaneWidth / parameters.farDistance;
        tempData.perspectiveMinSize = IsFiniteBits(lo) ? lo : 0.0f;
        tempData.perspectiveMaxSize = IsFiniteBits(hi) ? hi : -1.0f;
    }
    tempData.SetMatrices(worldToView, toWorld, alignment);
    tempData.cameraVelocity = parameters.cameraVelocity;
    tempData.particleScale = state.particleScale;
    int tilesX = 1, tilesY = 1;
    system.GetNumTiles(tilesX, tilesY);
    // Bits 0 to 11 hold the tile columns and bits 12 to 23 the rows, so 4 by 2 tiles give 0x2004.
    // The top byte is kept here and written by the job.
    tempData.sheetInfo =
        (tempData.sheetInfo & 0xFF000000u) | (uint32_t(tilesX) & 0xFFFu) | ((uint32_t(tilesY) & 0xFFFu) << 12);
    system.GetModules().uv.PrepareForRender(this);
}

// Completes the record on the job. It needs the matrices and tile counts from PrepareForRender and
// must run once per record, because the camera velocity is turned into view space in place and a
// second run would turn it twice.
void ParticleSystemRenderer::PrepareForRenderThreaded(const ParticleSystemModules& modules,
                                                      ParticleSystemParticlesTempData& particlesTemp,
                                                      const ParticleSystemParticles& particles,
                                                      ParticleSystemTempData& tempData,
                                                      const ParticleSystemRendererData& dataCopy)
{
    const Matrix4x4f& view = tempData.viewMatrix;
    tempData.cameraVelocity = Rotate(view, tempData.cameraVelocity);
    if (dataCopy.sortMode != kParticleSortNone)
    {
        Matrix4x4f inverse;
        InvertMatrix4x4_General3D(tempData.modelView.GetPtr(), inverse.GetPtr());
        Sort(tempData.modelView, inverse, particles, dataCopy.sortMode, particlesTemp);
    }
    ParticleSystem::UpdateModulesNonIncremental(modules, particles, particlesTemp);

    const UVModule& uv = modules.uv;
    const uint32_t tilesX = std::max(1u, tempData.sheetInfo & 0xFFFu);
    const uint32_t tilesY = std::max(1u, (tempData.sheetInfo >> 12) & 0xFFFu);
    tempData.frameCount = uv.mode == 1 ? float(uv.GetFrameCount()) : float(tilesX * tilesY);
    tempData.invTilesX = 1.0f / float(tilesX);
    tempData.invTilesY = 1.0f / float(tilesY);

    if (dataCopy.renderMode == kParticleRenderModeVerticalBillboard)
    {
        // The sideways axis is perpendicular to up and to the flattened w. If w points along y,
        // the cross product has no length and the axis becomes zero rather than a NaN.
        Vector3f w = Rotate(view, Vector3f(0.0f, 0.0f, 1.0f));
        w.y = 0.0f;
        Vector3f e = Cross(Vector3f(0.0f, 1.0f, 0.0f), w);
        const float length = Magnitude(e);
        e = length > 1e-5f ? e / length : Vector3f(0.0f, 0.0f, 0.0f);
        tempData.billboardAxisX = Rotate(view, e);
        tempData.billboardAxisY = Rotate(view, Vector3f(0.0f, 1.0f, 0.0f));
    }
    else
    {
        tempData.billboardAxisX = Rotate(view, Vector3f(-1.0f, 0.0f, 0.0f));
        tempData.billboardAxisY = Rotate(view, Vector3f(0.0f, 0.0f, 1.0f));
    }

    // Six channel bits go to bits 24 to 29, which leaves 30 and 31 for the flags below. The old
    // top byte is cleared first, so no flag survives from an earlier run.
    const uint32_t mask = uint32_t(uv.uvChannelMask) & 0x3Fu;
    tempData.sheetInfo = (tempData.sheetInfo & 0x00FFFFFFu) | (mask << 24);
    if (mask != 0)
    {
        if (particlesTemp.uvFrames != nullptr)
            tempData.sheetInfo |= 1u << 30;
        if (uv.GetEnabled() && (uv.flipU > 0.0f || uv.flipV > 0.0f))
            tempData.sheetInfo |= 1u << 31;
    }

    // Maps a setting of 0 to 1 onto 0 to 90 degrees. At 1 the sine is 1 and the flat normal has
    // full weight; at 0 only the corner part is left.
    const float theta = dataCopy.normalDirection * 90.0f * float(M_PI) / 180.0f;
    Vector3f n(0.0f, 0.0f, 1.0f);
    if (dataCopy.renderMode == kParticleRenderModeVerticalBillboard ||
        dataCopy.renderMode == kParticleRenderModeHorizontalBillboard)
    {
        const Vector3f c = dataCopy.renderMode == kParticleRenderModeVerticalBillboard
                               ? Cross(tempData.billboardAxisX, tempData.billboardAxisY)
                               : Cross(tempData.billboardAxisY, tempData.billboardAxisX);
        const float length = Magnitude(c);
        n = length > 1e-5f ? Rotate(view, c / length) : Vector3f(0.0f, 0.0f, 0.0f);
    }
    tempData.normalFlat = Rotate(tempData.inverseViewMatrix, n * std::sin(theta));
    tempData.normalCornerWeight =
        std::cos(theta) * (dataCopy.renderMode == kParticleRenderModeBillboard ? 0.70710677f : 1.0f);
}

// Writes one index and key per particle and orders the pairs; the particle arrays themselves are
// not moved. Without a sort buffer or particles nothing happens. Equal keys may end in any order,
// since std::sort is not stable.
void ParticleSystemRenderer::Sort(const Matrix4x4f& modelView, const Matrix4x4f& inverseModelView,
                                  const ParticleSystemParticles& particles, int sortMode,
                                  ParticleSystemParticlesTempData& particlesTemp)
{
    ParticleSortData* sort = particlesTemp.sortData;
    const size_t n = particles.array_size();
    if (sortMode == kParticleSortNone || sort == nullptr || n == 0)
        return;
    if (sortMode == kParticleSortByDepth)
    {
        // The depth axis in particle space, made unit length so that scale does not change the
        // keys. Subtracting the camera's own projection measures depth from the camera.
        Vector3f d(modelView.Get(2, 0), modelView.Get(2, 1), modelView.Get(2, 2));
        const float length = Magnitude(d);
        d = length > 0.0f ? d / length : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f camera = inverseModelView.GetPosition();
        const float offset = Dot(d, camera);
        for (size_t i = 0; i < n; ++i)
        {
            const float depth =
                d.x * particles.position.x[i] + d.y * particles.position.y[i] + d.z * particles.position.z[i] - offset;
            sort[i].index = uint32_t(i);
            // NaN fails the comparison and takes the clamp.
            sort[i].key = depth < -0.000001f ? depth : -0.000001f;
        }
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            sort[i].index = uint32_t(i);
            // Remaining life: at 40 percent of a 2 second life this is 60 / 0.5 = 120, a hundred
            // times the 1.2 seconds left. The factor is the same for every particle and does not
            // change the order.
            sort[i].key = (100.0f - particles.agePercent[i]) / particles.invStartLifetime[i];
        }
    }
    // Keys order as their bit patterns read unsigned: negative depth keys by magnitude.
    if (sortMode == kParticleSortShortestLifeFirst)
        std::sort(sort, sort + n,
                  [](const ParticleSortData& a, const ParticleSortData& b) { return KeyBits(a.key) < KeyBits(b.key); });
    else
        std::sort(sort, sort + n,
                  [](const ParticleSortData& a, const ParticleSortData& b) { return KeyBits(a.key) > KeyBits(b.key); });
    // Repeats the last entry up to a multiple of four: 5 particles fill places 5, 6 and 7 as well.
    // The buffer must have room for the rounded-up count.
    for (size_t i = n; (i & 3) != 0; ++i)
        sort[i] = sort[n - 1];
}

// Picks a mesh per particle and sums up the vertices and indices to draw. Returns false if the
// result needs 32-bit indices and the device has none. The index pointers may lead into
// m_ConvertedMeshIndices, so they must not be used after the next UpdateCachedMesh.
bool ParticleSystemRenderer::PrepareForMeshRender(ParticleSystemTempMeshData& meshData, ParticleSystem& system)
{
    meshData = ParticleSystemTempMeshData();
    int meshCount = 0;
    // Counting stops at the first gap or empty mesh, so meshes behind it are not picked.
    while (meshCount < kParticleMaxMeshes && m_Data.cachedMeshes[meshCount] != nullptr &&
           m_Data.cachedMeshes[meshCount]->GetVertexCount() != 0)
        ++meshCount;
    meshData.meshCount = meshCount;
    const bool device32 = GetGraphicsCaps().m_Has32BitIndexBuffer;
    const ParticleSystemParticles& particles = system.GetParticles();
    const size_t n = particles.array_size();
    uint32_t vertexCounts[kParticleMaxMeshes] = {};
    bool any32 = false;
    for (int j = 0; j < meshCount; ++j)
    {
        Mesh* mesh = m_Data.cachedMeshes[j];
        ParticleMeshData& entry = meshData.meshes[j];
        entry.meshData = mesh->AcquireSharedMeshData();
        const dynamic_array<uint32_t>& converted = m_ConvertedMeshIndices[j];
        const SharedMeshData& shared = *entry.meshData;
        if (!converted.empty())
        {
            entry.indexFormat = 1;
            entry.indexCount = int32_t(converted.size());
            entry.indices = converted.data();
        }
        else
        {
            entry.indexFormat = shared.m_IndexFormat == 1 ? 1 : 0;
            entry.indexCount = int32_t(shared.m_IndexBuffer.size() / (entry.indexFormat == 1 ? 4 : 2));
            entry.indices = shared.m_IndexBuffer.data();
        }
        vertexCounts[j] = shared.m_VertexData.GetVertexCount();
        // Assumes the worst case, that all particles pick this mesh: 500 vertices times 132
        // particles are 66000, past the 16-bit range. One such mesh makes the whole output 32-bit.
        any32 = any32 || entry.indexFormat == 1 || (device32 && uint64_t(vertexCounts[j]) * n >= 65536);
    }
    meshData.indexFormat = any32 ? 1 : 0;
    const uint64_t limit = device32 ? 0xFFFFFFFFull : 0xFFFFull;
    uint64_t vertices = 0, indices = 0;
    size_t accepted = 0;
    bool limited = false;
    for (size_t i = 0; i < n && meshCount > 0; ++i)
    {
        int k = 0;
        if (meshCount > 1)
        {
            // The range 0 to 1 is cut into equal parts, and a value on a border goes to the lower
            // mesh: with 4 meshes, 0.5 picks mesh 1. A value outside the range leaves the particle
            // out.
            const float r = GenerateRandom(particles.randomSeed[i] + kMeshChoiceId);
            k = -1;
            for (int m = 0; m < meshCount; ++m)
                if (float(m) / float(meshCount) <= r && r <= float(m + 1) / float(meshCount))
                {
                    k = m;
                    break;
                }
            if (k < 0)
                continue;
        }
        // The sum must stay below the limit, so 16-bit output holds at most 65534 vertices. The
        // first particle that does not fit ends the loop, even if a later one has a smaller mesh.
        if (vertices + vertexCounts[k] >= limit)
        {
            limited = true;
            break;
        }
        vertices += vertexCounts[k];
        indices += uint64_t(meshData.meshes[k].indexCount);
        ++accepted;
    }
    meshData.vertexCount = uint32_t(vertices);
    meshData.indexCount = uint32_t(indices);
    if (limited && accepted > 0)
    {
        uint64_t wanted = uint64_t(vertexCounts[0]) * n;
        if (!device32)
            wanted = std::max<uint64_t>(wanted, 65536);
        WarningString(Format("Mesh particle system has too many vertices - some particles will be ignored (%zu "
                             "exceeds limit of %d)",
                             size_t(wanted), int(int32_t(uint32_t(limit))))
                          .c_str());
    }
    return !(meshData.indexFormat == 1 && !device32);
}

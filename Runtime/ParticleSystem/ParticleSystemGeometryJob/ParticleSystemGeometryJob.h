#pragma once
// Particle geometry after culling: for the visible particle renderers of a
// camera, one geometry job per system writes its quads or mesh copies into one
// shared dynamic-VBO chunk, with one shared list of 16-bit quad indices.
//
//   // From the renderer culling callback of type 8:
//   ParticleSystemGeometryJob::ScheduleJobs(renderers, count, cullingParameters, worldToView);
//   // ... the render loop draws the nodes; DrawChunk waits for the jobs.
//
//   // Alone (tests, benchmarks): the per-frame records and a generator.
//   ParticleSystemParticlesTempData temp(count, false, false);
//   ParticleSystemRenderer::PrepareForRenderThreaded(modules, temp, store, tempData, rendererData);
//   GenerateParticleGeometry(vertices, tempData, rendererData, modules, store, temp);
//
// ScheduleJobs and the preparation run on the main thread; job bodies on
// workers, each on its own record and its own part of the chunk.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class ParticleSystem;
class ParticleSystemModules;
class ParticleSystemParticles;
class ScriptableCullingParameters;

struct ParticleSortData
{
    uint32_t index;
    float key;
};

// The frame's camera and renderer values of one system's geometry job.
struct ParticleSystemTempData
{
    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    Matrix4x4f inverseViewMatrix = Matrix4x4f::identity;
    Matrix4x4f particleToWorld = Matrix4x4f::identity;
    Matrix4x4f modelView = Matrix4x4f::identity;
    Matrix4x4f alignmentRotation = Matrix4x4f::identity;
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Bits 0-11 tiles x, 12-23 tiles y, 24-29 the UV channel mask, 30 frames present, 31 random flips.
    uint32_t sheetInfo = (1u << 12) | 1u;
    float viewDepthRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float perspectiveMinSize = 0.0f;
    float perspectiveMaxSize = 0.0f;
    float orthoMinSize = 0.0f;
    float orthoMaxSize = 0.0f;
    float frameCount = 1.0f;
    float invTilesX = 1.0f;
    float invTilesY = 1.0f;
    Vector3f billboardAxisX = Vector3f(-1.0f, 0.0f, 0.0f);
    Vector3f billboardAxisY = Vector3f(0.0f, 0.0f, 1.0f);
    float normalCornerWeight = 0.0f;
    Vector3f normalFlat = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f particleScale = Vector3f(1.0f, 1.0f, 1.0f);

    void SetMatrices(const Matrix4x4f& view, const Matrix4x4f& toWorld, const Matrix4x4f& alignment);
};

// Per-particle scratch of one geometry job: render colours, texture-sheet frames
// (when asked for) and sort records (when asked for), in one block.
class ParticleSystemParticlesTempData
{
public:
    ParticleSystemParticlesTempData(size_t count, bool wantFrames, bool wantSort);
    ~ParticleSystemParticlesTempData();
    ParticleSystemParticlesTempData(const ParticleSystemParticlesTempData&) = delete;
    ParticleSystemParticlesTempData& operator=(const ParticleSystemParticlesTempData&) = delete;

    ColorRGBA32* colors = nullptr;
    float* uvFrames = nullptr;
    ParticleSortData* sortData = nullptr;
    size_t count = 0;

private:
    void* m_Block = nullptr;
};

// One system's job record.
struct ParticleSystemGeometryJobRecord
{
    MemLabelId memLabel;
    ParticleSystemTempData tempData;
    ParticleSystemTempMeshData tempMeshData;
    ParticleSystemRendererData rendererData;
    ParticleSystemParticles* particles = nullptr; // null: the shared quad-index job
    ParticleSystemModules* modules = nullptr;
};

namespace ParticleSystemGeometryJob
{
void ScheduleJobs(BaseRenderer** renderers, size_t count, const ScriptableCullingParameters& parameters,
                  const Matrix4x4f& worldToView);
// The body of one batch entry (data is the batch's DynamicVBOGeometryJobData).
void RenderJob(void* data, unsigned index);
void ReleaseMemJob(void* data);
// Writes the shared quad pattern (v, v+1, v+2, v, v+2, v+3) for indexCount / 6 quads.
void WriteQuadIndices(uint16_t* indices, uint32_t indexCount);
// The draw ranges of a billboard renderer: pieces of at most 16384 particles over the shared indices.
int AppendBillboardDrawParams(const ParticleNodeData& node, DynamicVBO::DrawParams* out);
} // namespace ParticleSystemGeometryJob

// Writes four vertices for every particle slot of the count rounded up to 4.
void GenerateParticleGeometry(float* vertices, const ParticleSystemTempData& tempData,
                              const ParticleSystemRendererData& rendererData, const ParticleSystemModules& modules,
                              const ParticleSystemParticles& particles,
                              const ParticleSystemParticlesTempData& particlesTemp);

// Mesh particles: one mesh copy per accepted particle (counts of tempMeshData).
void DrawMeshParticles(const ParticleSystemTempMeshData& meshData, const ParticleSystemTempData& tempData,
                       const ParticleSystemParticles& particles, const ParticleSystemParticlesTempData& particlesTemp,
                       const ParticleSystemRendererData& rendererData, const ParticleSystemModules& modules,
                       void* vertices, void* indices);

// The per-particle writers of mesh particles.
template <class Destination, class Source>
Destination* WriteParticleMeshIndices(Destination* destination, const Source* source, uint32_t indexCount,
                                      uint32_t baseVertex);

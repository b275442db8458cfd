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
class Matrix3x3f;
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

// The custom-stream records of all particles of one writer call: one record of
// `stride` bytes per particle slot (the count rounded up to 4), 16-byte aligned,
// on the stack when small.
class ParticleCustomRecords
{
public:
    ParticleCustomRecords(size_t count, size_t stride);
    ~ParticleCustomRecords();
    ParticleCustomRecords(const ParticleCustomRecords&) = delete;
    ParticleCustomRecords& operator=(const ParticleCustomRecords&) = delete;
    uint8_t* data() const { return m_Data; }

private:
    alignas(16) uint8_t m_Local[1984];
    uint8_t* m_Data = nullptr;
    void* m_Heap = nullptr;
};

// Fills every particle's record with the values of the listed streams that are
// the same on all its vertices, in list order; slots[kind] gets the place of a
// listed stream in particle 0's record (the block itself for kinds 0 to 3). The
// per-vertex streams (texture coordinates, centre, vertex index, velocity, speed)
// are zeroed for the writers to fill. Kinds above the end value are logged and
// take no room.
void BuildCustomData(const uint8_t* streams, uint8_t* block, size_t stride, bool fullRotation,
                     const ParticleSystemTempData& tempData, const ParticleSystemParticles& particles,
                     const ParticleSystemParticlesTempData& particlesTemp, uint8_t* slots[kParticleMaxVertexStreams]);

// A custom list without a position gives records no base and vertices no place
// for the position every writer writes: such a layout is drawn as zero vertices.
bool ParticleLayoutLacksPosition(const ParticleSystemRendererData& rendererData);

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

// One particle's mesh copy: a vertex per mesh vertex at the cursor, texture-sheet
// frames applied when kAnimate; with custom streams its record (slots, recordSize
// bytes per particle) gets the copy's centre, velocity, speed and per-vertex
// texture coordinates and vertex index, and is copied into every vertex.
template <bool kAnimate>
void TransformParticleMeshAnimatedUVs(const ParticleMeshData& mesh, int particleIndex,
                                      const ParticleSystemTempData& temp,
                                      const ParticleSystemParticlesTempData& particlesTemp, ColorRGBA32 colour,
                                      const ParticleSystemRendererData& renderer, const ParticleSystemModules& modules,
                                      const Matrix4x4f& m, const Matrix3x3f& n, const Vector3f& pivot,
                                      const ParticleSystemParticles& particles, uint64_t recordSize,
                                      uint8_t* const* slots, float** cursor);

// The per-particle writers of mesh particles.
template <class Destination, class Source>
Destination* WriteParticleMeshIndices(Destination* destination, const Source* source, uint32_t indexCount,
                                      uint32_t baseVertex);

/*
 * Turns the particle systems in a list of renderers into vertex and index data for dynamic
 * buffers, using jobs. ScheduleJobs runs first: it records one job per system that draws, notes in
 * each renderer's node where its data will lie, and hands the batch to the device. RenderJob then
 * fills the memory of one entry and gives back the references taken for it, and ReleaseMemJob
 * frees the batch. Trails take the same path in a second batch with its own offsets.
 * AppendBillboardDrawParams later turns a node's offsets into draw calls.
 */
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemTrailGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cstring>

namespace particle_geometry_job_detail
{
// One batch, of geometry jobs or of trail jobs: the device reads the entry
// array through the leading record.
struct GeometryBatch
{
    // The entries run parallel to either the jobs or the trails, so one index finds both halves of
    // a job. The other array stays empty.
    GeometryBatch(uint32_t n, bool trailBatch)
        : entries(kMemTempJobAlloc), jobs(kMemTempJobAlloc), trails(kMemTempJobAlloc), count(n)
    {
        entries.resize_initialized(n);
        if (trailBatch)
            trails.resize_initialized(n);
        else
            jobs.resize_initialized(n);
        // Points into the storage of the entries, so that array must not be resized after this.
        data.records = entries.data();
    }
    // Must stay the first member. The device is given the address of this record, and the job
    // functions cast that same address back to the batch.
    DynamicVBOGeometryJobData data;
    dynamic_array<DynamicVBOGeometryJobRecord> entries;
    dynamic_array<ParticleSystemGeometryJobRecord> jobs;
    dynamic_array<ParticleSystemTrailGeometryJob> trails;
    uint32_t count;
};

// The batch has to outlive ScheduleJobs, since the jobs work on it later. It is freed by
// ReleaseMemJob, or directly when nothing was scheduled.
GeometryBatch* CreateBatch(uint32_t count, bool trailBatch)
{
    return ORRERY_NEW(GeometryBatch, kMemTempJobAlloc)(count, trailBatch);
}

void DestroyBatch(GeometryBatch* batch)
{
    ORRERY_DELETE(batch, kMemTempJobAlloc);
}

// Works for any multiple, not just powers of two, as vertex strides need: 100 rounded to 24 gives
// 123 / 24 = 5, times 24 = 120. A multiple of zero leaves the value as it is, avoiding a division
// by zero.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// A sheet of one tile has nothing to animate, so the frame array is left out unless the module is
// in mode 1, which uses sprite rectangles.
bool WantFrames(const ParticleSystemModules& modules)
{
    const UVModule& uv = modules.uv;
    return uv.GetEnabled() && (uv.tilesX > 1 || uv.tilesY > 1 || uv.mode == 1);
}
} // namespace particle_geometry_job_detail

using namespace particle_geometry_job_detail;

// Puts all arrays into one block. Rounding the count up to four makes each array's size a multiple
// of 16 bytes, so the array behind it keeps the 16-byte alignment. For 5 particles there is room
// for 8: 32 bytes of colours, then 32 bytes of frames if wanted, then the sort entries.
ParticleSystemParticlesTempData::ParticleSystemParticlesTempData(size_t n, bool wantFrames, bool wantSort) : count(n)
{
    if (n == 0)
        return;
    const size_t rounded = (n + 3) & ~size_t(3);
    const size_t bytes = rounded * (wantFrames ? 8 : 4) + (wantSort ? rounded * sizeof(ParticleSortData) : 0);
    m_Block = ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
    uint8_t* at = static_cast<uint8_t*>(m_Block);
    colors = reinterpret_cast<ColorRGBA32*>(at);
    at += rounded * 4;
    if (wantFrames)
    {
        uvFrames = reinterpret_cast<float*>(at);
        at += rounded * 4;
    }
    if (wantSort)
        sortData = reinterpret_cast<ParticleSortData*>(at);
}

// The arrays are parts of the one block, so a single free releases them all. With zero particles
// there is no block.
ParticleSystemParticlesTempData::~ParticleSystemParticlesTempData()
{
    if (m_Block != nullptr)
        ORRERY_FREE(kMemTempJobAlloc, m_Block);
}

// Writes two triangles per quad, as 0, 1, 2 and 0, 2, 3, then 4, 5, 6 and 4, 6, 7. Vertex numbers
// are 16-bit, which is why ScheduleJobs caps the number of quads at one piece.
void ParticleSystemGeometryJob::WriteQuadIndices(uint16_t* indices, uint32_t indexCount)
{
    const uint32_t quads = indexCount / 6;
    for (uint32_t k = 0; k < quads; ++k)
    {
        const uint16_t v = uint16_t(4 * k);
        indices[0] = v, indices[1] = uint16_t(v + 1), indices[2] = uint16_t(v + 2);
        indices[3] = v, indices[4] = uint16_t(v + 2), indices[5] = uint16_t(v + 3);
        indices += 6;
    }
}

// Splits a node's quads into draws of at most kParticleQuadsPerPiece, since the shared indices
// reach no further. The caller must provide room for one entry per piece. The result is the number
// of entries written, zero for a node without particles.
int ParticleSystemGeometryJob::AppendBillboardDrawParams(const ParticleNodeData& node, DynamicVBO::DrawParams* out)
{
    int n = 0;
    for (uint32_t done = 0; done < node.particleCount; done += kParticleQuadsPerPiece)
    {
        const uint32_t q = std::min<uint32_t>(kParticleQuadsPerPiece, node.particleCount - done);
        DynamicVBO::DrawParams& p = out[n++];
        p.vertexStride = node.vertexStride;
        // The node's offset is a whole number of its own vertices.
        p.firstVertex = (node.vertexStride != 0 ? node.vertexByteOffset / node.vertexStride : 0) + 4 * done;
        p.vertexCount = 4 * q;
        p.indexStride = 2;
        // All pieces start at the same indices; only firstVertex moves on, by four for each quad
        // already covered.
        p.firstIndexByte = node.indexByteOffset;
        p.indexCount = 6 * q;
    }
    return n;
}

void ParticleSystemGeometryJob::ScheduleJobs(BaseRenderer** renderers, size_t count,
                                             const ScriptableCullingParameters& parameters,
                                             const Matrix4x4f& worldToView)
{
    // One entry more than there are renderers, for the shared quad indices added at the end.
    GeometryBatch* batch = CreateBatch(uint32_t(count) + 1, false);
    GeometryBatch* trailBatch = CreateBatch(uint32_t(count), true);
    // Remembers the nodes that got a job, because the chunk handle is known only after scheduling.
    dynamic_array<ParticleNodeData*> drawBlocks(kMemTempAlloc);
    dynamic_array<ParticleNodeData*> trailBlocks(kMemTempAlloc);
    drawBlocks.reserve(count);
    trailBlocks.reserve(count);
    GfxDevice& device = GetGfxDevice();
    // Both counters advance only once a job is complete. A renderer given up halfway leaves its
    // slot to be filled by the next one.
    uint32_t i = 0, t = 0;
    uint32_t vertexBytes = 0, indexBytes = 0, maxQuads = 0, trailBytes = 0;
    for (size_t r = 0; r < count; ++r)
    {
        if (renderers[r] == nullptr || renderers[r]->GetRendererType() != kRendererParticleSystem)
            continue;
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(*static_cast<Renderer*>(renderers[r]));
        ParticleNodeData& node = renderer.GetNodeData();
        ParticleSystemRendererData& data = renderer.GetData();
        ParticleSystem* system = renderer.GetParticleSystem();
        size_t n = 0;
        if (system != nullptr)
        {
            // The system's running jobs are synchronised before the particle count is read,
            // because they may change it.
            system->SyncJobs(false);
            n = system->GetParticleCount();
        }
        node.particleCount = uint32_t(n);
        if (n > 0 || data.vertexLayoutHash == 0)
            renderer.UpdateVertexInputLayout();
        node.vertexStride = data.vertexStride;
        // Clears what an earlier call left behind. A count of zero also marks the node as
        // billboards when the quad indices are assigned below.
        node.meshData.meshCount = 0;
        const TrailModule* trail =
            system != nullptr && system->GetModules().trail.GetEnabled() ? &system->GetModules().trail : nullptr;
        // Lit trails have another vertex format: their renderers batch apart.
        data.trailBatchKey = trail != nullptr && trail->generateLightingData ? -1 : 0;
        node.trailVertexCount = 0;
        if (data.renderMode == kParticleRenderModeMesh &&
            (data.cachedMeshes[0] == nullptr || data.cachedMeshes[0]->GetVertexCount() == 0))
        {
            node.meshData.indexCount = 0;
            continue;
        }
        if (n == 0 || system == nullptr)
            continue;

        ParticleSystemGeometryJobRecord& job = batch->jobs[i];
        DynamicVBOGeometryJobRecord& entry = batch->entries[i];
        job.particles = &system->GetParticles();
        job.modules = &system->GetModules();
        job.memLabel = job.particles->label;
        // Fills the matrices and scale that the trail record copies below, so it must come first.
        renderer.PrepareForRender(*system, parameters, worldToView, parameters.farPlaneWorldWidth, job.tempData,
                                  job.rendererData);
        job.tempMeshData.meshCount = 0;
        if (trail != nullptr)
        {
            const uint32_t vertices = uint32_t(CalculateTrailVertexCount(*job.particles, *trail));
            node.trailVertexCount = vertices;
            if (vertices != 0)
            {
                ParticleSystemTrailGeometryJob& record = trailBatch->trails[t];
                record.memLabel = job.memLabel;
                record.particles = job.particles;
                record.modules = job.modules;
                record.convertHeadToWorld = trail->mode == 0 && trail->worldSpace &&
                                            system->GetReadOnlyState().moveWithTransform != kSimulationSpaceWorld;
                // When the head is converted to world space the points need the view matrix alone;
                // otherwise they are still local and need the model matrix as well.
                record.pointToView = record.convertHeadToWorld ? job.tempData.viewMatrix : job.tempData.modelView;
                record.inverseViewMatrix = job.tempData.inverseViewMatrix;
                record.localToWorld = system->GetState().localToWorld;
                record.emitterScale = job.tempData.particleScale;
                record.isMeshMode = data.renderMode == kParticleRenderModeMesh;
                const uint32_t stride = trail->generateLightingData ? 52u : 24u;
                // Rounded to the trail's own stride so that the offset is a whole number of
                // vertices, even behind trails of another stride. After 240 bytes, a stride of 52
                // starts at 260, which is vertex 5.
                node.trailVertexByteOffset = RoundUp(trailBytes, stride);
                DynamicVBOGeometryJobRecord& trailEntry = trailBatch->entries[t];
                trailEntry.vertexCount = vertices;
                trailEntry.indexCount = 0;
                trailEntry.vertexStride = stride;
                trailEntry.indexStride = 2;
                node.litTrails = trail->generateLightingData;
                trailBlocks.push_back(&node);
                // The trail job holds its own reference, apart from the geometry job's, because
                // either may finish first. Its RenderJob gives it back.
                job.particles->AddRef(1);
                trailBytes = node.trailVertexByteOffset + vertices * stride;
                ++t;
            }
        }
        // Checked after the trails, so a system that hides its particles can still draw trails.
        if (data.renderMode == kParticleRenderModeNone)
            continue;
        node.vertexByteOffset = RoundUp(vertexBytes, data.vertexStride);
        uint32_t bytes = 0;
        if (data.renderMode == kParticleRenderModeMesh)
        {
            if (!renderer.PrepareForMeshRender(job.tempMeshData, *system))
            {
                WarningStringObject(
                    "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this "
                    "platform.",
                    renderer.GetInstanceID());
                // Gives back the meshes already collected and resets the record, because the next
                // renderer will use the same slot. No particle reference has been taken for this
                // job yet.
                for (int m = 0; m < job.tempMeshData.meshCount; ++m)
                    if (job.tempMeshData.meshes[m].meshData != nullptr)
                        job.tempMeshData.meshes[m].meshData->Release();
                job.tempMeshData = ParticleSystemTempMeshData();
                node.meshData.indexCount = 0;
                continue;
            }
            const uint32_t indexStride = job.tempMeshData.indexFormat == 1 ? 4 : 2;
            entry.vertexCount = job.tempMeshData.vertexCount;
            entry.indexCount = job.tempMeshData.indexCount;
            entry.vertexStride = data.vertexStride;
            entry.indexStride = indexStride;
            node.indexByteOffset = RoundUp(indexBytes, indexStride);
            node.meshData = job.tempMeshData;
            indexBytes = node.indexByteOffset + job.tempMeshData.indexCount * indexStride;
            bytes = data.vertexStride * job.tempMeshData.vertexCount;
        }
        else
        {
            // Rounded up to a multiple of four, so 5 particles reserve 8 quads, or 32 vertices.
            // The node keeps the exact count for drawing.
            const uint32_t quads = uint32_t((n + 3) & ~size_t(3));
            maxQuads = std::max(maxQuads, quads);
            entry.vertexCount = 4 * quads;
            entry.indexCount = 0;
            entry.vertexStride = data.vertexStride;
            entry.indexStride = 2;
            // A placeholder: the shared quad indices go behind all mesh indices, and that place is
            // known only after the loop.
            node.indexByteOffset = 0;
            bytes = data.vertexStride * 4 * quads;
        }
        // Taken once nothing can reject the renderer any more, so each reference has a job that
        // will release it.
        job.particles->AddRef(1);
        vertexBytes = node.vertexByteOffset + bytes;
        drawBlocks.push_back(&node);
        ++i;
    }
    if (maxQuads > 0)
    {
        // One set of quad indices serves all billboard nodes, sized for the largest of them and at
        // most one piece. For 8 quads that is 48 indices.
        const uint32_t quadIndexOffset = RoundUp(indexBytes, 2);
        for (ParticleNodeData* node : drawBlocks)
            if (node->meshData.meshCount == 0)
                node->indexByteOffset = quadIndexOffset;
        DynamicVBOGeometryJobRecord& entry = batch->entries[i];
        // A job without particles is the sign for RenderJob to write the quad indices.
        batch->jobs[i].particles = nullptr;
        entry.vertexCount = 0;
        entry.indexCount = std::min<uint32_t>(maxQuads, kParticleQuadsPerPiece) * 6;
        entry.vertexStride = 1;
        entry.indexStride = 2;
        ++i;
    }
    // An unused batch never reaches the device, so no release callback would free it.
    if (i == 0)
        DestroyBatch(batch);
    else
    {
        batch->count = i;
        DynamicVBOChunkHandle handle;
        // From here on the batch belongs to the scheduled jobs and may be freed at any time by
        // ReleaseMemJob. The code below therefore touches only the nodes and the handle.
        device.ScheduleDynamicVBOGeometryJobsInternal(
            &ParticleSystemGeometryJob::RenderJob, &ParticleSystemGeometryJob::ReleaseMemJob,
            &ParticleSystem::OnGeometryJobsScheduledRenderThread, &batch->data, i, kPrimitiveTriangles, &handle);
        // All nodes share one chunk and find their own data in it through their byte offsets.
        for (ParticleNodeData* node : drawBlocks)
            node->particleChunk = handle;
        ParticleSystem::OnGeometryJobsScheduled(device.InsertCPUFence());
    }
    if (t == 0)
        DestroyBatch(trailBatch);
    else
    {
        trailBatch->count = t;
        DynamicVBOChunkHandle handle;
        device.ScheduleDynamicVBOGeometryJobsInternal(&ParticleSystemTrailGeometryJob::RenderJob,
                                                      &ParticleSystemGeometryJob::ReleaseMemJob,
                                                      &ParticleSystem::OnTrailGeometryJobsScheduledRenderThread,
                                                      &trailBatch->data, t, kPrimitiveTriangleStrip, &handle);
        for (ParticleNodeData* node : trailBlocks)
            node->trailChunk = handle;
        ParticleSystem::OnTrailGeometryJobsScheduled(device.InsertCPUFence());
    }
}

// Writes one trail and then releases the particle store, which must stay alive until the geometry
// is done. Clearing the pointers keeps the record from referring to released data.
void ParticleSystemTrailGeometryJob::RenderJob(void* data, unsigned index)
{
    GeometryBatch& batch = *static_cast<GeometryBatch*>(data);
    const DynamicVBOGeometryJobRecord& entry = batch.entries[index];
    ParticleSystemTrailGeometryJob& job = batch.trails[index];
    WriteTrailGeometry(job, static_cast<uint8_t*>(entry.vertexData), entry.vertexCount);
    ReleaseParticleStore(job.particles, job.modules);
    job.particles = nullptr;
    job.modules = nullptr;
}

// Handles one entry and touches only that entry and its job record, so different indices do not
// share state in the batch.
void ParticleSystemGeometryJob::RenderJob(void* data, unsigned index)
{
    GeometryBatch& batch = *static_cast<GeometryBatch*>(data);
    const DynamicVBOGeometryJobRecord& entry = batch.entries[index];
    ParticleSystemGeometryJobRecord& job = batch.jobs[index];
    if (job.particles == nullptr)
    {
        if (entry.indexData != nullptr)
            WriteQuadIndices(static_cast<uint16_t*>(entry.indexData), entry.indexCount);
        return;
    }
    // Without vertex memory nothing is generated, but the references below are still released.
    if (entry.vertexData != nullptr)
    {
        ParticleSystemParticles& particles = *job.particles;
        // Scratch data for this job alone, freed at the end of the block. Frames and sort entries
        // are allocated only if the modules and the sort mode call for them.
        ParticleSystemParticlesTempData temp(particles.array_size(), WantFrames(*job.modules),
                                             job.rendererData.sortMode != kParticleSortNone);
        // Fills the scratch arrays, which both generators below read, so it has to run before
        // them.
        ParticleSystemRenderer::PrepareForRenderThreaded(*job.modules, temp, particles, job.tempData, job.rendererData);
        if (job.tempMeshData.meshCount < 1)
            GenerateParticleGeometry(static_cast<float*>(entry.vertexData), job.tempData, job.rendererData,
                                     *job.modules, particles, temp);
        else if (entry.indexData != nullptr)
            DrawMeshParticles(job.tempMeshData, job.tempData, particles, temp, job.rendererData, *job.modules,
                              entry.vertexData, entry.indexData);
    }
    // Matches the mesh data collected during scheduling and runs whether or not geometry was
    // written.
    for (int m = 0; m < job.tempMeshData.meshCount; ++m)
        if (job.tempMeshData.meshes[m].meshData != nullptr)
            job.tempMeshData.meshes[m].meshData->Release();
    job.tempMeshData.meshCount = 0;
    // Comes last, because the particles and modules are read up to this point.
    ReleaseParticleStore(job.particles, job.modules);
    job.particles = nullptr;
    job.modules = nullptr;
}

// The release callback for both kinds of batch; the destructor frees whichever arrays were filled.
void ParticleSystemGeometryJob::ReleaseMemJob(void* data)
{
    DestroyBatch(static_cast<GeometryBatch*>(data));
}

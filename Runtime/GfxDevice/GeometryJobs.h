#pragma once
// Jobs that write geometry straight into device buffers or into one dynamic-VBO
// chunk. The device maps the memory before the jobs run and commits (or releases)
// it after waiting for them:
//
//   UniqueSmallID id = device.GetGeometryJobIDs().CreateID();
//   GeometryJobInstruction instr = {id, &data, vb, 0, vbBytes, nullptr, 0, 0};
//   device.ScheduleGeometryJobsInternal(WriteGeometry, &instr, 1);
//   device.PutGeometryJobFence(id);          // waits, then EndBufferWrite
//
// The scheduling thread alone touches the device; jobs write only their memory.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Threads/Mutex.h"

#include <vector>

struct GeometryJobData
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexSize = 0;
    uint32_t indexSize = 0;
};

struct GeometryJobInstruction
{
    UniqueSmallID fence;
    GeometryJobData* data = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
};

// One record a dynamic-VBO job fills; callers may embed it at the start of more data.
struct DynamicVBOGeometryJobRecord
{
    void* vertexData = nullptr; // outputs
    void* indexData = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
};

struct DynamicVBOGeometryJobData
{
    DynamicVBOGeometryJobRecord* records = nullptr;
};

class GeometryJobTasks
{
public:
    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc* jobFunc, const GeometryJobInstruction* instructions,
                              uint32_t count, bool wrappedBuffers);
    void PutGeometryJobFence(GfxDevice& device, uint32_t index);
    void EndGeometryJobFrame(GfxDevice& device);
    void ScheduleDynamicVBOGeometryJobs(GfxDevice& device, JobForEachFunc* renderJob, JobFunc* releaseJob,
                                        DynamicVBOScheduledFunc* onScheduled, DynamicVBOGeometryJobData* jobData,
                                        uint32_t count, GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle);
    void PutDynamicVBOGeometryJobFence(GfxDevice& device);

    uint32_t GetScheduledCount() const { return m_Scheduled; }
    uint32_t GetCompletedCount() const { return m_Completed; }

private:
    struct GeometryJobTask
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        JobFence fence;
    };

    std::vector<GeometryJobTask> m_Tasks;
    Mutex m_Lock;
    DynamicVBOChunkHandle m_PendingChunk;
    uint32_t m_PendingVertexCount = 0;
    uint32_t m_PendingIndexCount = 0;
    JobFence m_PendingFence;
    uint32_t m_PendingNumber = 0;
    uint32_t m_Scheduled = 0;
    uint32_t m_Completed = 0;
};

/*
 * Runs jobs that fill geometry memory the device has mapped, and hands that memory back once they
 * are done. Ordinary geometry jobs get one task slot per fence index, holding the fence and the
 * buffers to commit; dynamic-VBO jobs share one chunk, which a single pending slot remembers.
 * Scheduling maps first and then starts the jobs, while putting a fence waits first and then
 * commits or releases. Ending the frame puts every slot and the pending chunk.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"

#include <numeric>

namespace geometry_jobs_detail
{
// Least common multiple, so that one element size suits the strides of all records: 12 and 16 give
// 48. A zero stride makes the result zero, and the caller then asks for no elements of that kind.
uint32_t CommonStride(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return std::lcm(a, b);
}

uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}
} // namespace geometry_jobs_detail

using namespace geometry_jobs_detail;

void GeometryJobTasks::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc* jobFunc,
                                            const GeometryJobInstruction* instructions, uint32_t count, bool)
{
    JobBatchDispatcher dispatcher(kNormalJobPriority, 64);
    m_Tasks.reserve(128);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        const uint32_t index = instruction.fence.GetIndex();
        if (index >= m_Tasks.size())
            m_Tasks.resize(index + 1);
        // Taken only after the resize, which may move the tasks and would leave an older reference
        // dangling.
        GeometryJobTask& task = m_Tasks[index];
        GeometryJobData* data = instruction.data;
        if (instruction.vertexBuffer != nullptr)
        {
            void* p =
                device.BeginBufferWrite(instruction.vertexBuffer, instruction.vertexOffset, instruction.vertexSize);
            if (p != nullptr)
            {
                // Recorded only for a successful mapping, so that putting the fence ends no write
                // that was never begun.
                task.vertexBuffer = instruction.vertexBuffer;
                task.vertexBytes = instruction.vertexSize;
            }
            data->vertexData = p;
            data->vertexSize = instruction.vertexSize;
        }
        if (instruction.indexBuffer != nullptr)
        {
            void* p = device.BeginBufferWrite(instruction.indexBuffer, instruction.indexOffset, instruction.indexSize);
            if (p != nullptr)
            {
                task.indexBuffer = instruction.indexBuffer;
                task.indexBytes = instruction.indexSize;
            }
            data->indexData = p;
            data->indexSize = instruction.indexSize;
        }
        dispatcher.ScheduleJobDependsInternal(task.fence, jobFunc, data, JobFence());
    }
}

void GeometryJobTasks::PutGeometryJobFence(GfxDevice& device, uint32_t index)
{
    if (index >= m_Tasks.size())
        return;
    GeometryJobTask& task = m_Tasks[index];
    // The job runs even when no buffer could be mapped (it writes nothing), and
    // its caller may reuse the job's data once this returns, so it is waited for.
    CompleteFenceInternal(task.fence);
    if (task.vertexBuffer != nullptr)
        device.EndBufferWrite(task.vertexBuffer, task.vertexBytes);
    if (task.indexBuffer != nullptr)
        device.EndBufferWrite(task.indexBuffer, task.indexBytes);
    // Cleared so that a second put of the same index, such as the one at the end of the frame,
    // does not commit the buffers again.
    task.vertexBuffer = nullptr;
    task.indexBuffer = nullptr;
}

void GeometryJobTasks::EndGeometryJobFrame(GfxDevice& device)
{
    for (uint32_t i = 0; i < m_Tasks.size(); ++i)
        PutGeometryJobFence(device, i);
    PutDynamicVBOGeometryJobFence(device);
}

void GeometryJobTasks::ScheduleDynamicVBOGeometryJobs(GfxDevice& device, JobForEachFunc* renderJob, JobFunc* releaseJob,
                                                      DynamicVBOScheduledFunc* onScheduled,
                                                      DynamicVBOGeometryJobData* jobData, uint32_t count,
                                                      GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle)
{
    // There is a single pending slot, so the previous chunk has to be waited for and released
    // before a new one can take its place.
    PutDynamicVBOGeometryJobFence(device);
    DynamicVBOGeometryJobRecord* records = jobData->records;
    if (count == 0)
        return;

    uint32_t vertexStride = records[0].vertexStride;
    uint32_t indexStride = records[0].indexStride;
    for (uint32_t i = 1; i < count; ++i)
    {
        vertexStride = CommonStride(vertexStride, records[i].vertexStride);
        indexStride = CommonStride(indexStride, records[i].indexStride);
    }
    // The last byte used, -1 for none.
    int64_t vertexEnd = -1;
    int64_t indexEnd = -1;
    // Lays the records end to end, each starting at a multiple of its own stride. Three vertices
    // of 12 bytes end at byte 35; two of 16 bytes then start at 48 and end at 79.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int64_t vStart = RoundUp(static_cast<uint32_t>(vertexEnd + 1), records[i].vertexStride);
        vertexEnd = vStart + int64_t(records[i].vertexCount) * records[i].vertexStride - 1;
        const int64_t iStart = RoundUp(static_cast<uint32_t>(indexEnd + 1), records[i].indexStride);
        indexEnd = iStart + int64_t(records[i].indexCount) * records[i].indexStride - 1;
    }
    // Rounds the bytes up to whole elements of the common stride. With the last byte at 79 and a
    // stride of 48 that is (79 + 48) / 48 = 2; with nothing used it is (-1 + 48) / 48 = 0.
    uint32_t vertexCount = vertexStride != 0 ? static_cast<uint32_t>((vertexEnd + vertexStride) / vertexStride) : 0;
    uint32_t indexCount = indexStride != 0 ? static_cast<uint32_t>((indexEnd + indexStride) / indexStride) : 0;
    if (vertexCount != 0 || indexCount != 0)
        device.GetDynamicVBO().GetChunk(vertexStride, vertexCount, indexStride, indexCount, primitive, handle);

    const bool failed = handle->vbPtr == nullptr && handle->ibPtr == nullptr;
    if (failed)
    {
        vertexCount = indexCount = 0;
        for (uint32_t i = 0; i < count; ++i)
            records[i].vertexData = records[i].indexData = nullptr;
    }
    else
    {
        // Repeats the rounding of the sizing pass above; the two must agree, or records would run
        // past the end of the chunk.
        uint32_t vOffset = 0;
        uint32_t iOffset = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            DynamicVBOGeometryJobRecord& r = records[i];
            vOffset = RoundUp(vOffset, r.vertexStride);
            iOffset = RoundUp(iOffset, r.indexStride);
            r.vertexData = r.vertexCount != 0 ? static_cast<uint8_t*>(handle->vbPtr) + vOffset : nullptr;
            r.indexData = r.indexCount != 0 ? static_cast<uint8_t*>(handle->ibPtr) + iOffset : nullptr;
            vOffset += r.vertexCount * r.vertexStride;
            iOffset += r.indexCount * r.indexStride;
        }
    }

    JobFence fence;
    ScheduleJobForEachDependsInternal(fence, renderJob, jobData, static_cast<int>(count), JobFence(), releaseJob);
    // A failed chunk is not counted, so the scheduled and completed counts stay equal and the next
    // put has nothing to release.
    if (!failed)
    {
        ++m_Scheduled;
        m_PendingChunk = *handle;
        m_PendingVertexCount = vertexCount;
        m_PendingIndexCount = indexCount;
        m_PendingFence = fence;
        m_PendingNumber = m_Scheduled;
    }
    if (onScheduled != nullptr)
        onScheduled(fence);
    // The pending copy (or nothing, for a failed chunk) is what is waited for.
    ClearFenceWithoutSync(fence);
}

void GeometryJobTasks::PutDynamicVBOGeometryJobFence(GfxDevice& device)
{
    if (m_Scheduled == m_Completed)
        return;
    CompleteFenceInternal(m_PendingFence);
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (vbo.IsHandleValid(m_PendingChunk))
        vbo.ReleaseChunk(m_PendingChunk, m_PendingVertexCount, m_PendingIndexCount);
    m_PendingChunk = DynamicVBOChunkHandle();
    m_PendingVertexCount = m_PendingIndexCount = 0;
    m_PendingNumber = 0;
    ++m_Completed;
}

/*
 * Keeps a canvas's list of draw instructions in step with the renderers that own them. Each handle
 * stores its positions in the canvas data, and the data points back at the handle. Changes to
 * either list first complete the job fence.
 */
#include "Runtime/UI/UIInstruction.h"

#include "Runtime/Jobs/Jobs.h"

#include <cmath>

namespace UI
{
VectorizedBox MakeVectorizedBox(const MinMaxAABB& b)
{
    VectorizedBox box;
    // Negating the maxima makes an overlap test one comparison: a.lower <= b.upper in all four
    // lanes. For x ranges 0..2 and 1..3 the lanes read 0 <= 3 and -2 <= -1.
    box.lower = Vector4f(b.m_Min.x, b.m_Min.y, -b.m_Max.x, -b.m_Max.y);
    box.upper = Vector4f(b.m_Max.x, b.m_Max.y, -b.m_Min.x, -b.m_Min.y);
    return box;
}

void UIInstruction::ClearSharedMeshData()
{
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    // Prevents a second release of the same reference.
    sharedMeshData = nullptr;
}

void SyncWorldRect(UIInstruction& instruction)
{
    MinMaxAABB out;
    const MinMaxAABB& local = instruction.localBounds;
    if (local.IsValid())
    {
        // The bits of corner choose the sides: 5 takes max x, min y, max z. A rotation can make
        // any corner the extreme one.
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f p((corner & 1) ? local.m_Max.x : local.m_Min.x, (corner & 2) ? local.m_Max.y : local.m_Min.y,
                             (corner & 4) ? local.m_Max.z : local.m_Min.z);
            out.Encapsulate(instruction.transform.MultiplyPoint3(p));
        }
    }
    instruction.canvasBounds = out;
    instruction.box = MakeVectorizedBox(out);
    instruction.flat = std::fabs(out.m_Min.z) <= 0.001f && std::fabs(out.m_Max.z) <= 0.001f;
}

static void CompleteIfScheduled(JobFence& fence)
{
    if (fence.group != nullptr)
        CompleteFenceInternal(fence);
}

void AddCanvasRendererToCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data)
{
    CompleteIfScheduled(fence);
    // Both positions are taken before the push, so they name the new elements.
    handle.slot = int32_t(data.handles.size());
    handle.instructionIndex = int32_t(data.instructions.size());
    handle.data = &data;
    data.instructions.push_back(UIInstruction());
    data.handles.push_back(&handle);
    data.flags |= kCanvasRebuildBatches | kCanvasRebuildOrder;
}

void RemoveCanvasRendererFromCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data)
{
    CompleteIfScheduled(fence);
    if (handle.data == &data)
    {
        // Must precede Reset, which would lose the link to the instruction.
        handle.GetInstruction().ClearSharedMeshData();
        // Emptied, not erased, so other handles' slots stay valid.
        data.handles[size_t(handle.slot)] = nullptr;
        handle.Reset();
    }
    data.flags |= kCanvasRebuildBatches | kCanvasRebuildOrder;
}

static void DetachAll(JobFence& fence, CanvasData& data)
{
    CompleteIfScheduled(fence);
    for (CanvasHandle* handle : data.handles)
    {
        if (handle != nullptr && handle->data == &data)
        {
            handle->data = nullptr;
            handle->instructionIndex = -1;
            handle->eventIndex = -1;
        }
    }
    for (UIInstruction& instruction : data.instructions)
        instruction.ClearSharedMeshData();
}

void ClearCanvasData(JobFence& fence, CanvasData& data)
{
    // Needs both lists intact, so it runs before they are emptied.
    DetachAll(fence, data);
    data.handles.resize_initialized(0);
    data.instructions.resize_initialized(0);
    data.potentialVertexCount = 0;
    data.potentialIndexCount = 0;
    data.flags = 0;
}

void DestroyCanvasData(JobFence& fence, CanvasData& data)
{
    DetachAll(fence, data);
    data.handles.clear();
    data.instructions.clear();
}
} // namespace UI

/*
 * Draws a run of instances of one combined mesh with a single DrawBuffers call, whose index ranges
 * are built from the sub-meshes and the instances, then records the batch in the device's frame
 * statistics.
 */
#include "Runtime/Graphics/Mesh/StaticBatching.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <vector>

void RenderStaticBatch(GfxDevice& device, const Matrix4x4f& worldMatrix, const dynamic_array<SubMesh>& subMeshes,
                       const MeshBuffers& buffers, const BatchInstanceData* instances, size_t count,
                       ShaderChannelMask channels)
{
    if (count == 0 || subMeshes.empty())
        return;
    device.SetWorldMatrixAndType(worldMatrix, kNoScaleTransform);
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    std::vector<DrawBuffersRange> ranges;
    BuildStaticBatchRanges(subMeshes.data(), int(subMeshes.size()), instances, int(count), tessellation, ranges);
    device.DrawBuffers(buffers.indexBuffer, 2, buffers.vertexStreams, buffers.vertexStreamCount, ranges.data(),
                       int(ranges.size()), buffers.vertexDecl, channels);
    GfxDeviceStats::DrawStats& draw = device.GetFrameStats().GetDraw();
    // Five instances add 1 to staticBatches and 5 to staticBatchedCalls, however many ranges they
    // were merged into.
    draw.staticBatches++;
    draw.staticBatchedCalls += uint32_t(count);
}

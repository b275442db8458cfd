#pragma once
// Dynamic geometry on Metal: every chunk is a range of the device's scratch
// buffer, so its memory is recycled by the scratch buffer's frame stamps once
// the GPU is done with the frame, and nothing is freed per chunk.
//
//   MetalDynamicVBO vbo(device, device.GetScratchBuffer());
//   vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &handle);  // ranges aligned to the strides
//
// Runs on the thread owning the real device; every handle uses the
// render-thread numbering whichever thread made the instance.
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class GfxDeviceMetal;

struct MetalDynamicVBOChunk : DynamicVBOChunk
{
    MetalScratchBufferArea vertexArea;
    MetalScratchBufferArea indexArea;
};

class MetalDynamicVBO : public DynamicVBO
{
public:
    MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch);
    ~MetalDynamicVBO() override;
    void SwapBuffers(uint32_t frame) override;
    MetalDynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted, ShaderChannelMask supplied,
                           VertexDeclaration* vertexDecl, DrawBuffersRange* ranges, int count, uint32_t vertexStride,
                           uint32_t indexStride) override;
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    void* Reserve(MetalScratchBufferArea& area, uint32_t bytes, uint32_t alignment, GfxBufferTarget target);

    GfxDeviceMetal& m_Device;
    MetalScratchBuffer& m_Scratch;
    // Per instance rather than class-wide, so that two devices alive at once
    // (tests, the threaded client's real device) keep their chunks apart.
    dynamic_array<MetalDynamicVBOChunk> m_ChunkArray[2];
    dynamic_array<MetalDynamicVBOChunk> m_RenderThreadChunkArray;
};

// Buffers, compute, random-write targets and texture uploads of the Metal back end.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Gives the Metal back end CPU-written buffers, compute dispatch, random-write slots and texture
// uploads. A buffer write goes BeginWrite, memcpy, EndWrite, and BeginWrite first moves a
// renamable buffer to a fresh scratch range when the GPU may still read the present one. Compute
// buffers also sit in a table keyed by id, through which indirect dispatches find their arguments.
// Setting a compute program closes the render encoder and opens a compute one, and a dispatch
// closes that again, so bindings belong between the two calls. Texture uploads check their sizes,
// then hand the pixels to the shared texture table.
struct ComputeProgramMetal
{
    MTLRef<MTLComputePipelineState> pipeline;
    // Threads per threadgroup in x, y and z, copied from the last 12 bytes of the program blob;
    // Metal wants them again at each dispatch.
    uint32_t threads[3];
};

// Buffers.

BufferMetal::BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, const void* data)
    : GfxBuffer(desc), m_Device(device)
{
    uint64_t size = desc.size;
    if (size == 0)
    {
        printf_console("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    m_HasCounter = (desc.target & 0x30) != 0;
    // 0x7C includes the two bits of 0x30 tested above, so a buffer with a counter is a compute
    // buffer too.
    const bool compute = (desc.target & 0x7C) != 0;
    // A renamable buffer may change its range on a write. One that is neither compute nor of a
    // non-zero mode keeps its first range and is written in place.
    m_Renamable = compute || desc.mode != 0;
    if (compute)
    {
        // The contents of a compute buffer start 4 bytes into its storage: a size of 256 takes 260
        // bytes, and GPU offsets must add GetDataOffset.
        m_DataOffset = 4;
        size += 4;
    }
    // The limit is tested on the 64-bit sum, before the cast to 32 bits could cut it. Returning
    // here leaves m_Scratch null, which BeginWrite and Update test, and a compute buffer is not
    // registered.
    if (size > 0x7FFFFFFFull)
    {
        ErrorString("Metal: buffer size exceeds 2 GiB; no storage made");
        return;
    }
    const uint32_t bytes = uint32_t(size);
    m_Scratch.reset(new MetalScratchBuffer(compute ? kMetalScratchCompute : kMetalScratchBuffer, bytes,
                                           m_Renamable ? 16 : 1, m_Renamable ? 4 : 1,
                                           &device.GetScratchBufferManager()));
    // With data and a renamable buffer the range is left to BeginWrite, called through Update,
    // which reserves one when m_Area is empty. A buffer written in place gets no range there, so
    // it needs one now.
    if (data == nullptr || !m_Renamable)
        m_Scratch->Reserve(bytes, &m_Area, 1);
    Update(data, desc.size);
    if (compute)
    {
        char label[32];
        std::snprintf(label, sizeof(label), "Compute_%u", desc.computeBufferID.m_ID);
        m_Label = label;
        EnsureBufferLabel();
        if (m_Area.contents != nullptr)
            std::memset(m_Area.contents + m_Area.offset, 0, m_Area.size);
        device.RegisterComputeBuffer(desc.computeBufferID, this);
    }
}

BufferMetal::~BufferMetal()
{
    if ((m_Desc.target & 0x7C) != 0)
        m_Device.UnregisterComputeBuffer(m_Desc.computeBufferID);
    // The range goes before the scratch buffer it was reserved from.
    m_Area = MetalScratchBufferArea();
    m_Scratch.reset();
}

void BufferMetal::EnsureBufferLabel()
{
    // The label belongs to the Metal buffer, not to this object, so it is set again whenever a
    // rename changes the range.
    if (m_Area.buffer && !m_Label.empty())
        m_Area.buffer->setLabel(m_Label);
}

void BufferMetal::SetLabel(const char* name)
{
    m_Label = name != nullptr ? name : "";
    EnsureBufferLabel();
}

// Returns a CPU pointer for size bytes at offset, or null when there is no storage or the range
// does not fit; EndWrite must follow a successful call. The offset counts from the start of the
// storage, so Update and SetComputeBufferData add the data offset. A size of 0 asks for everything
// from offset on.
uint8_t* BufferMetal::BeginWrite(size_t offset, size_t size)
{
    if (!m_Scratch)
        return nullptr;
    const uint32_t storage = uint32_t(m_Desc.size) + m_DataOffset;
    // A range whose frame stamp has reached SafeFrame may still be in use on the GPU; a renamable
    // buffer that has no range yet also comes here. An older range is written in place without a
    // copy.
    if (m_Renamable && (!m_Area.buffer || m_Area.frame >= metal::SafeFrame()))
    {
        // The GPU may still read the old range: move to a fresh one and keep the bytes.
        MetalScratchBufferArea old = m_Area;
        m_Scratch->SwapBuffers();
        MetalScratchBufferArea area;
        if (m_Scratch->Reserve(storage, &area, 1) == nullptr)
            return nullptr;
        // A caller may write only a part, so the remaining bytes must come along.
        if (old.contents != nullptr)
            std::memcpy(area.contents + area.offset, old.contents + old.offset, std::min(old.size, area.size));
        m_Area = std::move(area);
        EnsureBufferLabel();
    }
    // Testing offset first keeps the subtractions below from wrapping. With 260 bytes and offset
    // 4, size 0 becomes 256, and a request for 300 is refused.
    if (m_Area.contents == nullptr || offset > m_Area.size)
        return nullptr;
    if (size == 0)
        size = m_Area.size - offset;
    if (size > m_Area.size - offset)
        return nullptr;
    m_WriteOffset = int64_t(offset);
    m_WriteSize = int64_t(size);
    return m_Area.contents + m_Area.offset + offset;
}

void BufferMetal::EndWrite()
{
    Stamp();
    // -1 in both fields means that no write is open.
    m_WriteOffset = m_WriteSize = -1;
}

void BufferMetal::Update(const void* data, size_t size)
{
    if (data == nullptr || !m_Scratch)
        return;
    if (size == 0)
        size = size_t(m_Desc.size);
    // More data than the buffer holds is cut: 1000 bytes for a buffer of 256 write 256.
    uint8_t* target = BeginWrite(m_DataOffset, std::min<size_t>(size, size_t(m_Desc.size)));
    if (target == nullptr)
        return;
    std::memcpy(target, data, std::min<size_t>(size, size_t(m_Desc.size)));
    EndWrite();
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags)
{
    BufferMetal* buffer = new BufferMetal(*this, desc, initialData);
    if (initialData != nullptr)
        m_Stats.AddBufferUpload(desc.target, size_t(desc.size));
    OnCreateBuffer(buffer);
    return buffer;
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return new MetalDynamicVBO(*this, *m_ScratchBuffer);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags)
{
    if (buffer == nullptr)
        return;
    // Size 0 makes Update take the whole buffer, so data must hold at least desc.size bytes.
    static_cast<BufferMetal*>(buffer)->Update(data, 0);
    m_Stats.AddBufferUpload(buffer->GetDesc().target, size_t(buffer->GetDesc().size));
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<BufferMetal*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferMetal*>(buffer)->EndWrite();
    m_Stats.AddBufferUpload(buffer->GetDesc().target, bytesWritten);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    OnDeleteBuffer(buffer);
    delete static_cast<BufferMetal*>(buffer);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        static_cast<BufferMetal*>(buffer)->SetLabel(name);
}

void* GfxDeviceMetal::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    // The caller may use the buffer on the GPU without passing through this class, so it is
    // stamped as in use. The pointer names the whole Metal buffer, without the offset of this
    // buffer's range, and a later BeginWrite may move the contents elsewhere.
    static_cast<BufferMetal*>(buffer)->Stamp();
    return static_cast<BufferMetal*>(buffer)->GetBuffer();
}

void GfxDeviceMetal::RegisterComputeBuffer(ComputeBufferID id, BufferMetal* buffer)
{
    m_ComputeBuffers[id.m_ID] = buffer;
}

void GfxDeviceMetal::UnregisterComputeBuffer(ComputeBufferID id)
{
    m_ComputeBuffers.erase(id.m_ID);
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id) const
{
    if (id.m_ID == 0)
        return nullptr;
    auto it = m_ComputeBuffers.find(id.m_ID);
    return it != m_ComputeBuffers.end() ? it->second : nullptr;
}

void GfxDeviceMetal::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer == nullptr || data == nullptr)
        return;
    BufferMetal* metalBuffer = static_cast<BufferMetal*>(buffer);
    uint8_t* target = metalBuffer->BeginWrite(metalBuffer->GetDataOffset() + offset, size);
    if (target == nullptr)
        return;
    std::memcpy(target, data, size);
    metalBuffer->EndWrite();
}

void GfxDeviceMetal::GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t offset)
{
    if (buffer == nullptr || dest == nullptr)
        return;
    BufferMetal* metalBuffer = static_cast<BufferMetal*>(buffer);
    const uint8_t* contents = metalBuffer->GetContents();
    const size_t storage = metalBuffer->GetStorageSize();
    // The offset is also tested by itself below, because adding the data offset to a huge one
    // could wrap to a small start. With 260 bytes of storage and offset 200 in a compute buffer,
    // start is 204 and at most 56 bytes are copied.
    const size_t start = size_t(metalBuffer->GetDataOffset()) + offset;
    // An offset beyond the storage copies nothing.
    if (contents == nullptr || offset > storage || start >= storage)
        return;
    std::memcpy(dest, contents + start, std::min(size, storage - start));
}

// Random-write targets.

namespace
{
// Slots 0 to 7; another index is reported and ignored.
bool RandomWriteIndexInRange(int index)
{
    // The cast makes negative indices large, so one comparison covers both ends: -1 becomes
    // 4294967295.
    if (uint32_t(index) <= 7)
        return true;
    DebugStringToFile("Random write target index out of bounds", 0, __FILE__, __LINE__, kLogModeWarning);
    return false;
}
} // namespace

void GfxDeviceMetal::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (!RandomWriteIndexInRange(index))
        return;
    m_MaxRandomWriteIndex = std::max(m_MaxRandomWriteIndex, index);
    m_RandomWriteTextures[index] = texture;
    // A slot holds a texture or a buffer, not both, so setting one empties the other.
    m_RandomWriteBuffers[index] = ComputeBufferID();
}

void GfxDeviceMetal::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!RandomWriteIndexInRange(index))
        return;
    m_MaxRandomWriteIndex = std::max(m_MaxRandomWriteIndex, index);
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = TextureID();
}

void GfxDeviceMetal::ClearRandomWriteTargets()
{
    for (int i = 0; i < 8; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = ComputeBufferID();
    }
    m_MaxRandomWriteIndex = -1;
}

// Compute.

ComputeProgramHandle GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if ((GetGraphicsCaps().m_ShaderCaps & 0x4000) == 0 || !metal::g_Device)
        return ComputeProgramHandle();
    // The blob ends with three threadgroup sizes: a shorter one has no source.
    if (code == nullptr || codeSize < 12)
    {
        ErrorString("Metal: compute program blob is shorter than its threadgroup sizes");
        return ComputeProgramHandle();
    }
    // A blob of 1012 bytes has 1000 bytes of source, and its sizes start at byte 1000.
    const size_t sourceLength = codeSize - 12;
    MTLNSError error;
    MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::Adopt(
        CreateMTLLibraryFromSource(reinterpret_cast<const char*>(code), sourceLength, false, MetalIORemapState()));
    if (!library || library->source().empty())
    {
        printf_console("Metal: Failed to create compute library\n");
        return ComputeProgramHandle();
    }
    MTLRef<MTLFunction> function = MTLRef<MTLFunction>::Adopt(library->newFunctionWithName("computeMain"));
    if (!function)
    {
        printf_console("Metal: Failed to get shader entry point\n");
        return ComputeProgramHandle();
    }
    MTLRef<MTLComputePipelineState> pipeline = MTLRef<MTLComputePipelineState>::Adopt(
        metal::g_Device->newComputePipelineStateWithFunction(function.get(), &error));
    if (!pipeline)
    {
        printf_console("Metal: Error creating compute pipeline state: %s\n%s\n", error.localizedDescription.c_str(),
                       error.localizedFailureReason.c_str());
        return ComputeProgramHandle();
    }
    ComputeProgramMetal* program = new ComputeProgramMetal();
    program->pipeline = std::move(pipeline);
    std::memcpy(program->threads, code + sourceLength, 12);
    // Multiplied in 64 bits: 1024 x 1024 x 4096 is 2 to the 32nd and would be 0 in 32 bits,
    // passing the test below.
    const uint64_t total = uint64_t(program->threads[0]) * program->threads[1] * program->threads[2];
    if (total > program->pipeline->maxTotalThreadsPerThreadgroup())
        printf_console("Metal: Compute shader has %d threads in a threadgroup which is more than the supported max of "
                       "%d in this device\n",
                       int(std::min<uint64_t>(total, 0x7FFFFFFF)),
                       int(program->pipeline->maxTotalThreadsPerThreadgroup()));
    return ComputeProgramHandle(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramMetal* program = static_cast<ComputeProgramMetal*>(handle.object);
    // Otherwise a program later allocated at the same address would pass for the active one in
    // DispatchComputeProgram.
    if (program == m_ActiveComputeProgram)
        m_ActiveComputeProgram = nullptr;
    delete program;
    handle.Reset();
}

void GfxDeviceMetal::SetComputeProgram(ComputeProgramHandle handle)
{
    ComputeProgramMetal* program = static_cast<ComputeProgramMetal*>(handle.object);
    if (program == nullptr)
        return;
    // Metal allows one open encoder per command buffer, so the render encoder goes first and then
    // any compute encoder. Passing true keeps the render targets, and the next draw can reopen the
    // pass on them.
    FinishCurrentRenderTarget(true);
    m_Context.EndComputeEncoding();
    m_Context.PrepareCommandBufferIfNeeded();
    if (MTLCommandBuffer* buffer = m_Context.CommandBuffer())
        m_Context.SetComputeEncoder(buffer->computeCommandEncoder());
    InvalidateState();
    m_ActiveComputeProgram = program;
    if (MTLComputeCommandEncoder* encoder = m_Context.ComputeEncoder())
        encoder->setComputePipelineState(program->pipeline.get());
}

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    ComputeProgramMetal* program = static_cast<ComputeProgramMetal*>(handle.object);
    if (program == nullptr)
        return;
    // A dispatch closes the encoder, so a second one in a row finds none and opens its own here.
    if (m_ActiveComputeProgram != program || m_Context.ComputeEncoder() == nullptr)
        SetComputeProgram(handle);
    // x, y and z count threadgroups, not threads: 4, 4, 1 with groups of 8, 8, 1 runs 32 by 32
    // threads.
    if (MTLComputeCommandEncoder* encoder = m_Context.ComputeEncoder())
        encoder->dispatchThreadgroups({x, y, z}, {program->threads[0], program->threads[1], program->threads[2]});
    m_Context.EndComputeEncoding();
}

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle handle, ComputeBufferID argsBuffer,
                                            uint32_t argsOffset)
{
    ComputeProgramMetal* program = static_cast<ComputeProgramMetal*>(handle.object);
    BufferMetal* arguments = FindComputeBuffer(argsBuffer);
    if (program == nullptr || arguments == nullptr)
        return;
    if (m_ActiveComputeProgram != program || m_Context.ComputeEncoder() == nullptr)
        SetComputeProgram(handle);
    const MTLSize threads = {program->threads[0], program->threads[1], program->threads[2]};
    if (MTLComputeCommandEncoder* encoder = m_Context.ComputeEncoder())
    {
        // Stamped since the GPU reads the arguments after this call returns, and BeginWrite must
        // not reuse the range until then.
        arguments->Stamp();
        uint32_t groups[3] = {};
        // Three offsets add up: with the range at 1024, contents at 4 and argsOffset 12, the
        // counts are read at byte 1040. Without indirect support the CPU reads the three counts,
        // and nothing is dispatched if that fails.
        if (GetGraphicsCaps().m_MetalHasIndirectDraw)
            encoder->dispatchThreadgroupsWithIndirectBuffer(
                arguments->GetBuffer(), arguments->GetBufferOffset() + arguments->GetDataOffset() + argsOffset,
                threads);
        else if (ReadMetalIndirectArguments(*arguments, argsOffset, groups, 3))
            encoder->dispatchThreadgroups({groups[0], groups[1], groups[2]}, threads);
    }
    m_Context.EndComputeEncoding();
}

// Textures.

void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize,
                                     int width, int height, GraphicsFormat format, int mipCount, TextureUploadFlags,
                                     int)
{
    if (width == 0 || height == 0 || dataSize < 0)
        return;
    m_Textures.Upload(texture, dim == kTexDimCUBE ? kTexDimCUBE : kTexDim2D, GetTextureFormat(format), data,
                      size_t(dataSize), width, height, 1, mipCount, IsSRGBFormat(format));
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                            int y, int width, int height, GraphicsFormat format)
{
    if (dataSize < 0)
        return;
    m_Textures.UploadSubData2D(texture, data, size_t(dataSize), mipLevel, x, y, width, height,
                               GetTextureFormat(format));
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       GraphicsFormat format, int mipCount, TextureUploadFlags)
{
    if (dataSize < 0 || faceDataSize < 0)
        return;
    m_Textures.Upload(texture, kTexDimCUBE, GetTextureFormat(format), data, size_t(dataSize), size, size, 1, mipCount,
                      IsSRGBFormat(format), size_t(faceDataSize));
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                     int depth, GraphicsFormat format, int mipCount, TextureUploadFlags)
{
    if (dataSize < 0)
        return;
    m_Textures.Upload(texture, kTexDim3D, GetTextureFormat(format), data, size_t(dataSize), width, height, depth,
                      mipCount, IsSRGBFormat(format));
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                          int height, int elementCount, GraphicsFormat format, int mipCount,
                                          TextureUploadFlags)
{
    // 2048 is Metal's limit on array layers.
    if (elementCount <= 0 || elementCount > 2048)
        return;
    m_Textures.Upload(texture, kTexDim2DArray, GetTextureFormat(format), data, elementSize * size_t(elementCount),
                      width, height, elementCount, mipCount, IsSRGBFormat(format), elementSize);
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size,
                                            int cubeCount, GraphicsFormat format, int mipCount, TextureUploadFlags)
{
    // A cube takes six layers, so 341 cubes are 2046 layers and 342 would pass the limit of 2048.
    if (cubeCount <= 0 || cubeCount > 341)
        return;
    m_Textures.Upload(texture, kTexDimCubeArray, GetTextureFormat(format), data, faceSize * size_t(cubeCount) * 6, size,
                      size, cubeCount, mipCount, IsSRGBFormat(format), faceSize);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    m_Textures.RemoveCreatedTexture(texture);
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    TexturesMetal::Entry* entry = m_Textures.Find(texture);
    if (entry == nullptr || !entry->texture || name == nullptr)
        return;
    // A multisampled texture named Shadow is labelled Shadow MSAA, and its resolved partner Shadow
    // MSAA resolved.
    entry->texture->setLabel(std::string(name) + (entry->texture->sampleCount() > 1 ? " MSAA" : ""));
    if (entry->resolved)
        entry->resolved->setLabel(entry->texture->label() + " resolved");
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    TexturesMetal::Entry* entry = m_Textures.Find(texture);
    return entry != nullptr ? entry->texture.get() : nullptr;
}

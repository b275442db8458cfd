/*
 * Creates, fills and frees the device buffer behind a compute buffer, and keeps the live objects
 * on a doubly linked global list. The constructor links the object in and calls ReloadToGfxDevice,
 * which can run again later because it first drops the old device buffer; the destructor undoes
 * both. The device buffer may be missing (no compute support, too large a size, a failed
 * creation), so the data and counter operations test for a valid compute id before they touch the
 * device.
 */
#include "Runtime/Shaders/Compute/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>

ComputeBuffer* ComputeBuffer::s_ComputeBuffers = nullptr;

GfxBufferTarget ComputeBufferFlagsToTarget(ComputeBufferFlags flags)
{
    GfxBufferTarget target = 0;
    if (flags & kComputeBufferRaw)
        target |= kGfxBufferTargetStructured;
    if (flags & kComputeBufferAppend)
        target |= kGfxBufferTargetAppend;
    if (flags & kComputeBufferCounter)
        target |= kGfxBufferTargetCounter;
    if (flags & kComputeBufferDrawIndirect)
        target |= kGfxBufferTargetIndirectArgs;
    // The raw target is the default when neither flag is given: flags 0 give raw alone, append
    // alone gives append and raw, while raw with draw-indirect gives structured and indirect
    // arguments.
    if ((flags & (kComputeBufferRaw | kComputeBufferDrawIndirect)) == 0)
        target |= kGfxBufferTargetRaw;
    return target;
}

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, ComputeBufferFlags flags)
    : m_Count(count), m_Stride(stride), m_Flags(flags)
{
    // Linked before the device buffer is made, so an object that fails to get one is still on the
    // list.
    m_Next = s_ComputeBuffers;
    if (m_Next != nullptr)
        m_Next->m_Prev = this;
    s_ComputeBuffers = this;
    ReloadToGfxDevice();
}

ComputeBuffer::~ComputeBuffer()
{
    UnloadFromGfxDevice();
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        s_ComputeBuffers = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
}

void ComputeBuffer::ReloadToGfxDevice()
{
    UnloadFromGfxDevice();
    if ((GetGraphicsCaps().m_ShaderCaps & kShaderCapsCompute) == 0)
        return;
    // Sizes come from scripts: a product that does not fit 64 bits makes no buffer.
    if (m_Stride != 0 && m_Count > UINT64_MAX / m_Stride)
    {
        ErrorString("ComputeBuffer: count * stride is too large");
        return;
    }
    GfxBufferDesc desc;
    desc.size = m_Count * m_Stride;
    desc.target = ComputeBufferFlagsToTarget(m_Flags);
    desc.stride = uint32_t(m_Stride);
    desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
    // No initial data is passed: a reload does not carry the old contents over.
    m_Buffer = GetGfxDevice().CreateBuffer(desc, nullptr, 0);
    // Unloading returns the id only through an existing buffer, so a failed creation has to give
    // it back here.
    if (m_Buffer == nullptr)
        GetRealGfxDevice().FreeComputeBufferID(desc.computeBufferID);
}

void ComputeBuffer::UnloadFromGfxDevice()
{
    if (m_Buffer == nullptr)
        return;
    // The id is read from the buffer's description, so it must be fetched before the buffer is
    // deleted.
    const ComputeBufferID id = m_Buffer->GetDesc().computeBufferID;
    GetUncheckedGfxDevice().DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
    if (id.IsValid())
        GetUncheckedRealGfxDevice().FreeComputeBufferID(id);
}

ComputeBufferID ComputeBuffer::GetBufferHandle() const
{
    return m_Buffer != nullptr ? m_Buffer->GetDesc().computeBufferID : ComputeBufferID();
}

bool ComputeBuffer::HasComputeID() const
{
    return m_Buffer != nullptr && m_Buffer->GetDesc().computeBufferID.IsValid();
}

void ComputeBuffer::SetData(const void* data, size_t byteCount, size_t byteOffset)
{
    if (data == nullptr || byteCount == 0 || !HasComputeID() || m_Stride == 0)
        return;
    // Cannot overflow: a product beyond 64 bits never got a device buffer, and HasComputeID has
    // just required one.
    const uint64_t total = m_Count * m_Stride;
    if (byteOffset >= total || byteOffset % m_Stride != 0)
        return;
    // With 4 elements of 16 bytes and offset 32, a request of 40 bytes is cut to the 32 that
    // remain; at offset 0, 20 bytes are rounded down to 16.
    uint64_t bytes = std::min<uint64_t>(byteCount, total - byteOffset);
    bytes -= bytes % m_Stride;
    if (bytes == 0)
        return;
    GetGfxDevice().SetComputeBufferData(m_Buffer, data, size_t(bytes), byteOffset);
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (HasComputeID() && HasCounter())
        GetGfxDevice().SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* src, ComputeBuffer* dst, uint32_t dstOffsetBytes)
{
    if (src == nullptr || dst == nullptr || !src->HasComputeID() || !dst->HasComputeID())
        return;
    if (dstOffsetBytes % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    // The counter is 4 bytes: a copy that would end past the destination is refused.
    const uint64_t dstSize = dst->m_Count * dst->m_Stride;
    // The sum is taken in 64 bits so that an offset near the 32-bit limit cannot wrap. A 16-byte
    // destination accepts offset 12 (12 + 4 = 16) and refuses 16.
    if (uint64_t(dstOffsetBytes) + 4 > dstSize)
    {
        ErrorString("ComputeBuffer.CopyCount: the destination offset leaves fewer than 4 bytes in the buffer");
        return;
    }
    if (src->HasCounter())
        GetGfxDevice().CopyComputeBufferCount(src->m_Buffer, dst->m_Buffer, dstOffsetBytes);
}

#pragma once
// A GPU buffer of a fixed element count and stride that scripts, command
// buffers and compute kernels read and write:
//
//   ComputeBuffer buffer(64, sizeof(float), kComputeBufferDefault);
//   buffer.SetData(values, sizeof(values), 0);            // whole elements only
//   shader->SetBufferParam(kernel, name, buffer.GetBufferHandle());
//
// Without compute support the buffer has no device buffer and every operation
// does nothing. Every live buffer is on one global list (for device resets).
// Main thread only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

typedef uint32_t ComputeBufferFlags;
enum : uint32_t
{
    kComputeBufferDefault = 0,
    kComputeBufferRaw = 1u << 0,     // device target: structured
    kComputeBufferAppend = 1u << 1,  // append, with a hidden counter
    kComputeBufferCounter = 1u << 2, // counter, with a hidden counter
    kComputeBufferDrawIndirect = 1u << 8
};

// The device buffer target bits of a buffer with these flags.
GfxBufferTarget ComputeBufferFlagsToTarget(ComputeBufferFlags flags);

class ComputeBuffer
{
public:
    ComputeBuffer(uint64_t count, uint64_t stride, ComputeBufferFlags flags);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void ReloadToGfxDevice();
    void UnloadFromGfxDevice();

    // Whole elements that fit after a stride-aligned offset; anything else is ignored.
    void SetData(const void* data, size_t byteCount, size_t byteOffset);
    void SetCounterValue(uint32_t value);
    // Copies the source's 4-byte hidden counter into the destination at the offset.
    static void CopyCount(ComputeBuffer* src, ComputeBuffer* dst, uint32_t dstOffsetBytes);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    ComputeBufferFlags GetFlags() const { return m_Flags; }
    GfxBuffer* GetGfxBuffer() const { return m_Buffer; }
    // The compute id kernels bind it by; invalid without a device buffer.
    ComputeBufferID GetBufferHandle() const;
    bool HasCounter() const { return (m_Flags & (kComputeBufferAppend | kComputeBufferCounter)) != 0; }

    // The global list of live buffers, newest first.
    static ComputeBuffer* GetFirst() { return s_ComputeBuffers; }
    ComputeBuffer* GetNext() const { return m_Next; }

private:
    bool HasComputeID() const;

    uint64_t m_Count;
    uint64_t m_Stride;
    ComputeBufferFlags m_Flags;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBuffer* m_Prev = nullptr;
    ComputeBuffer* m_Next = nullptr;

    static ComputeBuffer* s_ComputeBuffers;
};

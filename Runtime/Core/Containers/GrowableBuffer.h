#pragma once
// Raw byte buffer that grows as bytes are appended; carries command streams.
//
//   GrowableBuffer commands(kMemGfxDevice);
//   commands.Append(&header, sizeof(header));
//   commands.Append(payload, payloadSize);
//   Replay(commands.GetData(), commands.GetSize());
//   commands.Clear();                          // keeps the block for the next frame
//
// Blocks are 64-byte aligned. The auxiliary size word is the owner's to use; copies
// carry it over unchanged.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>

class GrowableBuffer
{
public:
    explicit GrowableBuffer(MemLabelId label = kMemDefault);
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer& other);
    ~GrowableBuffer();

    void* GetData() { return m_Data; }
    const void* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetReservedSize() const { return m_Reserved; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    size_t GetAuxSize() const { return m_AuxSize; }
    void SetAuxSize(size_t size) { m_AuxSize = size; }

    // Makes room for at least bytes in total; never shrinks.
    void Reserve(size_t bytes);
    // Sets the used size, growing (at least doubling) when it exceeds the reserve.
    void Resize(size_t bytes);
    void Append(const void* data, size_t bytes);
    // Forgets the contents and keeps the block.
    void Clear() { m_Size = 0; }

private:
    void Reallocate(size_t reserved);

    MemLabelId m_Label;
    void* m_Data;
    size_t m_Reserved;
    size_t m_Size;
    size_t m_AuxSize;
};

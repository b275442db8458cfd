#pragma once
// Frees a labelled block when the scope ends; for temporaries that live on the
// heap when large and on the stack when small.
//
//   char stackBuffer[256];
//   char* buffer = stackBuffer;
//   AutoFree freeBuffer;
//   if (size > sizeof(stackBuffer))
//       freeBuffer.Assign(buffer = static_cast<char*>(ORRERY_MALLOC(kMemTempAlloc, size)), kMemTempAlloc);
#include "Runtime/Allocator/MemoryMacros.h"

class AutoFree
{
public:
    AutoFree() : m_Pointer(nullptr), m_Label(kMemDefault) {}
    AutoFree(void* pointer, MemLabelId label) : m_Pointer(pointer), m_Label(label) {}
    ~AutoFree() { Free(); }
    AutoFree(const AutoFree&) = delete;
    AutoFree& operator=(const AutoFree&) = delete;

    // Frees what it held before taking the new block.
    void Assign(void* pointer, MemLabelId label)
    {
        Free();
        m_Pointer = pointer;
        m_Label = label;
    }
    // Gives the block back to the caller without freeing it.
    void* Release()
    {
        void* pointer = m_Pointer;
        m_Pointer = nullptr;
        return pointer;
    }
    void* Get() const { return m_Pointer; }

private:
    void Free()
    {
        if (m_Pointer != nullptr)
            ORRERY_FREE(m_Label, m_Pointer);
        m_Pointer = nullptr;
    }

    void* m_Pointer;
    MemLabelId m_Label;
};

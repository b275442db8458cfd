#pragma once
// The control block that weak pointers to one object share: the object clears
// its state when it dies, the last weak pointer frees the block.
//
//   WeakPtrSharedData* shared = ORRERY_NEW(WeakPtrSharedData, kMemUtility)(kMemUtility); // count 1
//   shared->AddRef();       // a second holder
//   shared->Release();      // ...
//   shared->Release();      // the last one destroys it under its label
//
// Not synchronised: the holders live on one thread.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>

class WeakPtrSharedData
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~WeakPtrSharedData() = default;
    WeakPtrSharedData(const WeakPtrSharedData&) = delete;
    WeakPtrSharedData& operator=(const WeakPtrSharedData&) = delete;

    void AddRef() { ++m_RefCount; }
    // Destroys the block (made with ORRERY_NEW under its label) with the last reference.
    void Release()
    {
        if (--m_RefCount == 0)
        {
            MemLabelId label = m_Label;
            WeakPtrSharedData* self = this;
            ORRERY_DELETE(self, label);
        }
    }

    int32_t GetRefCount() const { return m_RefCount; }
    MemLabelId GetMemLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    int32_t m_RefCount;
};

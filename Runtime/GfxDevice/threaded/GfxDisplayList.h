#pragma once
// A recorded piece of the threaded command stream, replayed any number of
// times:
//
//   client.BeginRecording();
//   client.SetViewport(rect); client.Clear(...); client.DrawBuffers(...);
//   GfxDisplayList* list = nullptr;
//   if (client.EndRecording(&list, sheet))   // runs once now
//       list->Call(sheet);                    // and again later
//   list->Release();
//
// Replays run on the render thread (a reference is held until it is done) or,
// without one, on the calling thread. References are atomic; recording and
// Call run on the thread that owns the client.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstdint>

class ShaderPropertySheet;
class GfxDeviceClient;

class GfxDisplayList
{
public:
    explicit GfxDisplayList(MemLabelId label) : m_Label(label) {}
    virtual ~GfxDisplayList() = default;
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    virtual void Call(const ShaderPropertySheet& properties) = 0;

    void AddRef()
    {
        // relaxed: a new reference is taken from one already held.
        m_RefCount.fetch_add(1, std::memory_order_relaxed);
    }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    ThreadedDisplayList(GfxDeviceClient& client, const void* data, size_t size);
    void Call(const ShaderPropertySheet& properties) override;
    const void* GetData() const { return m_Data.data(); }
    size_t GetSize() const { return m_Data.size(); }

private:
    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Data;
};

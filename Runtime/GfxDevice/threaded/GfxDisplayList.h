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
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <atomic>
#include <cstdint>

class BuiltinShaderParamValues;
class ShaderPropertySheet;
class GfxDeviceClient;
class ThreadedStreamBuffer;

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
    // The recorded bytes and the values in them that each replay takes afresh
    // from its sheet and the client's built-in values. WriteParameters (client thread)
    // computes them into a stream and Patch (render thread) copies them from it
    // into the bytes; PatchImmediate computes them into the bytes at once. Both
    // ways give the same bytes.
    class PatchableData
    {
    public:
        PatchableData(const void* data, size_t size, const GfxPatchInfo& patchInfo);
        void WriteParameters(ThreadedStreamBuffer& stream, const ShaderPropertySheet& properties,
                             const BuiltinShaderParamValues& builtins) const;
        void PatchImmediate(const ShaderPropertySheet& properties, const BuiltinShaderParamValues& builtins);
        void Patch(ThreadedStreamBuffer& stream);

        const uint8_t* GetData() const { return m_Data.data(); }
        size_t GetSize() const { return m_Data.size(); }
        const GfxPatchInfo& GetPatchInfo() const { return m_PatchInfo; }

    private:
        dynamic_array<uint8_t> m_Data;
        GfxPatchInfo m_PatchInfo;
    };

    ThreadedDisplayList(GfxDeviceClient& client, const void* data, size_t size,
                        const GfxPatchInfo& patchInfo = GfxPatchInfo());
    void Call(const ShaderPropertySheet& properties) override;
    const void* GetData() const { return m_Data.GetData(); }
    size_t GetSize() const { return m_Data.GetSize(); }
    PatchableData& GetPatchableData() { return m_Data; }

private:
    GfxDeviceClient& m_Client;
    PatchableData m_Data;
};

// The patch functions: each computes one patch's m_Count elements at
// destination, from the built-in values for a built-in name, else from the
// sheet; what the sheet does not hold is zeros (identity for matrices, an
// empty binding for textures, id 0 for buffers).
void PatchFloatProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet& properties);
void PatchVectorProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties);
void PatchMatrixProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties);
void PatchTextureProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                          const ShaderPropertySheet& properties);
void PatchBufferProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties);

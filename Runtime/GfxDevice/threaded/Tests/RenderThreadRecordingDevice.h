#pragma once
// Test double: the recording device as the real device behind a threaded
// client. The queries the client asks from its own thread do not record (the
// render thread records at the same time); texture uploads keep a hash of
// their bytes. DeviceCalls lists what reached it without the ownership
// hand-overs, which only the client makes.
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

class RenderThreadRecordingDevice : public RecordingGfxDevice
{
public:
    int GetCurrentGPU() override { return 0; }
    // Each context (SetActiveContext) has back-buffer surfaces of its own.
    RenderSurfaceBase* GetBackBufferColorSurface() override { return m_Context != nullptr ? &m_ContextColor : nullptr; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return m_Context != nullptr ? &m_ContextDepth : nullptr; }
    void SetActiveContext(void* context) override
    {
        RecordingGfxDevice::SetActiveContext(context);
        m_Context = context;
    }
    // Lost until HandleInvalidState recovers it (when m_Recovers).
    bool IsValidState() override { return m_Valid; }
    bool HandleInvalidState() override
    {
        RecordingGfxDevice::HandleInvalidState();
        m_Valid = m_Recovers;
        return m_Recovers;
    }
    int GetDeviceLevel() const override { return 0; }
    void CalculateDeviceProjectionMatrix(Matrix4x4f&, bool, bool) const override {}
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
                         int height, GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags,
                         int usageMode) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                            usageMode);
        m_UploadHash = Hash(data, dataSize);
        m_UploadPointer = data;
    }

    static uint64_t Hash(const uint8_t* data, int size)
    {
        uint64_t hash = 1469598103934665603ull;
        for (int i = 0; data != nullptr && i < size; ++i)
            hash = (hash ^ data[i]) * 1099511628211ull;
        return hash;
    }

    std::vector<std::string> DeviceCalls() const
    {
        static const std::set<std::string> kOwnership = {"AcquireThreadOwnership", "ReleaseThreadOwnership",
                                                         "OnDeviceCreated", "UpdateDeviceThreadID"};
        std::vector<std::string> calls;
        for (const Call& call : Calls())
            if (kOwnership.count(call.name) == 0)
                calls.push_back(call.ToString());
        return calls;
    }

    void* m_Context = nullptr;
    RenderSurfaceBase m_ContextColor;
    RenderSurfaceBase m_ContextDepth;
    std::atomic<bool> m_Valid{true};
    bool m_Recovers = true;
    uint64_t m_UploadHash = 0;
    const uint8_t* m_UploadPointer = nullptr;
};

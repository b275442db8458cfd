#pragma once
// The temporary render-texture pool: lends render textures by description; a
// given-back texture waits in a free list for the next matching request and is
// destroyed after staying unused for more collection steps than asked.
//
//   RenderBufferManager& pool = GetRenderBufferManager();
//   RenderTexture* rt = pool.GetTempBuffer(-2, -2, kDepthFormatNone, RenderTextureFormat(0), 0, 1);
//   ...                                     // half the current camera's viewport; null when refused
//   pool.ReleaseTempBuffer(rt);
//   pool.GarbageCollect(15);                // every frame: free textures unused for 16 steps go
//
// Main thread only; no locks.
#include "Runtime/Graphics/Texture/RenderTexture.h"

#include <list>
#include <map>

// Flags of the short request forms.
enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 0x1,
    kTempBufferCreatedFromScript = 0x2,
    kTempBufferDepthSurfaceFlag = 0x4,
    kTempBufferRandomWrite = 0x10,
    kTempBuffer2DArray = 0x20,
    kTempBufferDynamicScale = 0x40
};

class RenderBufferManager
{
public:
    RenderBufferManager() = default;
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // A texture matching the description, reused or new (named "TempBuffer %d
    // %ix%i"), or null for a relative size without a current camera or for a
    // cube, a bad cube size or a sample count below 1.
    RenderTexture* GetTempBuffer(RenderTextureDesc desc);
    // readWrite 1 (linear) asks for no sRGB conversion.
    RenderTexture* GetTempBuffer(int width, int height, DepthBufferFormat depthFormat, RenderTextureFormat colorFormat,
                                 uint32_t flags, int volumeDepth, int readWrite, int vrUsage = 0, int antiAliasing = 1,
                                 uint32_t memoryless = 0);
    RenderTexture* GetTempBuffer(int width, int height, DepthBufferFormat depthFormat, RenderTextureFormat colorFormat,
                                 uint32_t flags = 0);
    // Gives a lent texture back; another logs "Attempting to release
    // RenderTexture that were not gotten as a temp buffer" and changes nothing.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Destroys free textures left unused for more than `frames` collection steps.
    void GarbageCollect(int frames);
    // Destroys every pool texture, lent or free.
    void Cleanup();

    int GetActiveVRUsage() const { return m_ActiveVRUsage; }
    void SetActiveVRUsage(int usage) { m_ActiveVRUsage = usage; }
    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }

    static void InitRenderBufferManager();
    static void CleanupRenderBufferManager();

private:
    struct FreeEntry
    {
        int releaseStamp;
        PPtr<RenderTexture> texture;
        RenderTextureDesc desc;
    };
    static bool IsReusableWithParameters(const FreeEntry& entry, const RenderTextureDesc& desc);

    std::list<FreeEntry> m_Free;                              // oldest first
    std::map<PPtr<RenderTexture>, RenderTextureDesc> m_Taken; // by instance id
    int m_ActiveVRUsage = 0;
    int m_CreationCounter = 0;
    int m_CollectionCounter = 0;
};

// Created on first use when InitRenderBufferManager has not run.
RenderBufferManager& GetRenderBufferManager();
RenderBufferManager* GetRenderBufferManagerPtr();

// One or two pool textures for a stereo eye pair.
class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    void AllocateTemp(const RenderTextureDesc& desc);
    void ReleaseTemp();
    RenderTexture* GetEyeTexture(int eye) const;
    bool IsEmpty() const { return m_Eyes[0] == nullptr; }

private:
    RenderTexture* m_Eyes[2] = {nullptr, nullptr};
    bool m_Allocated = false;
};

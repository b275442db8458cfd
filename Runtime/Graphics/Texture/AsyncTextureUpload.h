#pragma once
// Uploads of texture pixels that live in a resource file: the loading thread
// queues an instruction; the device's thread reads the pixels with the
// asynchronous reader into a staging ring buffer and creates the device
// textures within a per-frame time slice. Each queued upload has a fence that
// loading waits for before it awakes the texture.
//
//   FileAssetUploadInstruction* i = manager.CreateInstruction();   // loading thread
//   ... fill i ...
//   AsyncFence fence = manager.UploadStreamingTexture(i);
//   manager.AsyncResourceUpload(device, 2, 4, TextureID());         // the device's thread, once a frame
//   manager.HasCompleted(fence);                                   // main thread
//
// Threads: producers use the lock-free free list and read queue; the consumer
// steps run where the device runs; fences are read anywhere.
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Serialize/TextureLoadingServices.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

class AtomicQueue;
class AtomicStack;
class GfxDevice;
class Texture;

struct FileAssetUploadInstruction
{
    AtomicNode link; // the instruction free list's header
    TextureID textureID;
    TextureID unscaledTextureID;
    uint64_t readSize = 0;    // bytes per image
    uint64_t imageSize = 0;   // one cubemap face
    uint64_t elementSize = 0; // one array slice or cube-array face with its mips
    int imageCount = 1;
    int cubemapCount = 0;
    int width = 0, height = 0, depth = 0;
    int dataWidth = 0, dataHeight = 0;
    TextureUploadFlags uploadFlags = 0;
    float mipBias = 0.0f;
    TextureFormat format = kTexFormatNone;
    int fallbackFormat = 4;
    // Mip count (bits 0-7), anisotropic level (8-13), dimension (14-17), usage
    // mode (18-21), filter mode (22-24), wrap U (25-26), V (27-28), W (29-30).
    uint32_t packed = 0;
    // Colour space (bits 0-1), needs scaling (2), upload unscaled (3), has mips (4), downscale fallback (5).
    uint8_t flags = 0;
    uint8_t* data = nullptr;
    Texture* owner = nullptr;
    uint64_t fileOffset = 0;
    std::atomic<uint32_t> fence{1};
    uint32_t ringBytes = 0;
    uint32_t creatorValue = 0;
    core::string path{kMemString};
    core::string name{kMemString};

    enum : uint8_t
    {
        kColorSpaceMask = 3,
        kNeedsScaling = 4,
        kUploadUnscaled = 8,
        kHasMips = 16,
        kDownscaleFallback = 32
    };
    int GetMipCount() const { return int(packed & 0xFF); }
    TextureDimension GetDimension() const { return TextureDimension((packed >> 14) & 0xF); }
    int GetUsageMode() const { return int((packed >> 18) & 0xF); }
    // Packs the sampler word from its parts.
    static uint32_t Pack(int mipCount, int aniso, int dimension, int usageMode, int filter, int wrapU, int wrapV,
                         int wrapW);
};

class TextureUploadManager : public AsyncUploadManager
{
public:
    static constexpr int kCommandCount = 32;

    TextureUploadManager();
    ~TextureUploadManager() override;
    TextureUploadManager(const TextureUploadManager&) = delete;
    TextureUploadManager& operator=(const TextureUploadManager&) = delete;

    // Any thread.
    FileAssetUploadInstruction* CreateInstruction();
    AsyncFence UploadStreamingTexture(FileAssetUploadInstruction* instruction);
    AsyncFence GetAsyncFence(const Object* object) override;
    bool HasCompleted(const AsyncFence& fence) override;

    // Main thread: the device's step with the current quality level's slice and buffer.
    void TimeSlicedUpdate() override;
    // The device's thread.
    void AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID texture);
    void SyncAsyncResourceUpload(GfxDevice& device, TextureID texture, const AsyncFence& fence, int bufferSizeMB);
    // Blocks on the oldest read while uploads are queued.
    void WaitForActiveAsyncRead();

    uint32_t GetRingBufferSize() const { return m_RingSize; }
    uint32_t GetLargestRingBufferSize() const { return m_LargestRingSize; }
    int GetQueuedCount() const { return m_Queued.load(std::memory_order_acquire); }

private:
    void HandleAsyncReadCommands();
    void ScheduleAsyncReads();
    bool ScheduleAsyncRead(AtomicNode* node, AsyncReadCommand* command);
    bool UploadInstruction(GfxDevice& device, FileAssetUploadInstruction& instruction);
    void Retire(FileAssetUploadInstruction& instruction);
    void ManageRingBufferMemory(int bufferSizeMB);
    uint8_t* AcquireWritePtr(uint32_t bytes);
    void ReleaseReadBytes(uint32_t bytes);
    AtomicNode* TakeNode();
    void FreeNode(AtomicNode* node);

    int m_IssuedReads = 0;
    int m_CompletedUploads = 0;
    std::atomic<int> m_Queued{0};
    uint32_t m_RingSize = 0;
    uint32_t m_RequestedRingSize = 0;
    uint32_t m_LargestRingSize = 0;
    int m_OldestCommand = 0;
    int m_NextCommand = 0;
    AtomicQueue* m_ReadQueue;
    AtomicQueue* m_UploadQueue;
    AtomicNode* m_Pending = nullptr;
    Mutex m_CommandMutex;
    AsyncReadCommand m_Commands[kCommandCount];
    // The staging ring: positions move with atomic operations.
    uint8_t* m_Ring = nullptr;
    std::atomic<uint32_t> m_ReadPosition{0};
    std::atomic<uint32_t> m_WritePosition{0};
    std::atomic<uint32_t> m_Wrapped{0};
    uint32_t m_EndMark = 0;
    AtomicStack* m_FreeNodes;
    AtomicStack* m_FreeInstructions;
    // Every instruction made, freed with the manager wherever it is then.
    Mutex m_AllocationMutex;
    std::vector<FileAssetUploadInstruction*> m_AllInstructions;
    FileAssetUploadInstruction* NewInstruction();
};

// The process's manager, made by the texture classes' initialisation.
TextureUploadManager* GetTextureUploadManager();
void InstallTextureUploadManager();
void UninstallTextureUploadManager();

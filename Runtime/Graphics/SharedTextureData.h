#pragma once
// The CPU copy of a texture's pixels: every image with its mip chain, back to
// back, in one reference-counted block that the texture, the device and upload
// jobs may hold at once. Copy on write: a holder whose block has other holders
// takes a private copy (Unshare) before writing.
//
//   SharedTextureData* data = ORRERY_NEW(SharedTextureData, kMemTexture)(
//       kMemTexture, 64, 64, kTexFormatRGBA32, imageSize, 1, 7, true, true);   // 0xCD-filled
//   data->AddRef();                     // the device takes a reference for an upload ...
//   device.ReleaseSharedTextureData(data);   // ... and gives it back
//   data = data->Unshare();             // before a write, when shared
//   data->Release();                    // the last release frees the block
//
// Threads: a block with more than one reference is only read, from any thread;
// the count is the only synchronised field.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <atomic>
#include <cstdint>

struct ImageReference;

struct SharedTextureData
{
    explicit SharedTextureData(MemLabelId label) : m_Label(label), m_Data(label) {}
    // With `allocate` the bytes are sized to imageSize x imageCount plus one
    // pixel of the format (so row readers may run one pixel over); with `fill`
    // too they are set to 0xCD.
    SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, uint64_t imageSize, int imageCount,
                      int mipCount, bool fill, bool allocate);
    SharedTextureData(const SharedTextureData&) = delete;
    SharedTextureData& operator=(const SharedTextureData&) = delete;

    void AddRef()
    {
        // Relaxed: taking a reference orders nothing; only the last release must see all writes.
        m_RefCount.fetch_add(1, std::memory_order_relaxed);
    }
    void Release()
    {
        // Release order so that this holder's reads happen before another thread frees the block.
        if (m_RefCount.fetch_sub(1, std::memory_order_release) == 1)
        {
            // Acquire: every other holder's accesses happen before the free.
            std::atomic_thread_fence(std::memory_order_acquire);
            SharedTextureData* self = this;
            const MemLabelId label = m_Label;
            ORRERY_DELETE(self, label);
        }
    }
    int GetRefCount() const
    {
        // Acquire pairs with the releases of other holders.
        return m_RefCount.load(std::memory_order_acquire);
    }
    // This block when it has one holder; otherwise a copy with one reference
    // (label "Texture") and this block's reference released.
    SharedTextureData* Unshare();

    // A view of one mip of one image; false for compressed formats or no bytes.
    bool GetImageReference(ImageReference* out, int image, int mip) const;
    uint8_t* GetImagePointer(int image) { return m_Data.data() + uint64_t(image) * m_ImageSize; }
    const uint8_t* GetImagePointer(int image) const { return m_Data.data() + uint64_t(image) * m_ImageSize; }
    // Fills this empty block with the block-format form of crunched data (the
    // source's bytes, its image size being the crunched length); logs
    // "Decrunching failed." and answers false when the data does not unpack.
    bool GetCrunchDecompressedTextureData(const SharedTextureData& source);
    bool GetCrunchDecompressedTextureData(const uint8_t* data, uint64_t dataSize, TextureFormat format, int width,
                                          int height, int mipCount, int imageCount);
    // Bytes of all images, without the spare pixel.
    uint64_t GetPayloadSize() const { return m_ImageSize * uint64_t(m_ImageCount > 0 ? m_ImageCount : 0); }

    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    dynamic_array<uint8_t> m_Data;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    uint64_t m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;
};

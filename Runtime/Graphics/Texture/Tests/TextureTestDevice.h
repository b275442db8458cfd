#pragma once
// A null device that keeps what textures send it (uploads with their bytes,
// sampler settings, deletions, readbacks), installed as the main and real
// device for a test's lifetime, with the graphics caps restored afterwards.
//
//   TextureTestDevice device;                 // before the textures are made
//   texture->UploadTexture(0);
//   device.uploads.back().width;              // what reached the device
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/Texture.h"

#include <cstring>
#include <vector>

class TextureTestDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID texture;
        std::vector<uint8_t> bytes;
        int width, height, mipCount;
        GraphicsFormat format;
        TextureUploadFlags flags;
    };
    struct Readback
    {
        int left, bottom, width, height, destX, destY;
    };

    TextureTestDevice() : m_SavedCaps(GetGraphicsCaps())
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_NPOTSupport = 2;
        caps.m_MaxTextureSize = 16384;
        caps.m_HasMirrorOnce = true;
        caps.gles.m_DeviceLevel = 2;
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~TextureTestDevice() override
    {
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width, int height,
                         GraphicsFormat format, int mipCount, TextureUploadFlags flags, int) override
    {
        uploads.push_back(
            {texture, std::vector<uint8_t>(data, data + dataSize), width, height, mipCount, format, flags});
    }
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override
    {
        sampling.emplace_back(texture, params);
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override
    {
        readbacks.push_back({left, bottom, width, height, destX, destY});
        // Fills the rectangle with a recognisable colour.
        for (int y = 0; y < height; ++y)
            std::memset(image.GetRowPtr(destY + y) + destX * 4, 0x5A, size_t(width) * 4);
        return true;
    }

    std::vector<Upload> uploads;
    std::vector<std::pair<TextureID, GfxTextureSamplingParams>> sampling;
    std::vector<TextureID> deleted;
    std::vector<Readback> readbacks;

private:
    GraphicsCaps m_SavedCaps;
};

/*
 * Turns texture calls on the graphics device into plain records that a test can inspect
 * afterwards. The upload overrides flatten 2D, cube, volume and array uploads into one common
 * shape, while copies, sampler settings, deletions and readbacks go to lists of their own in call
 * order. The device never empties these lists, so a test that counts calls clears the list it
 * needs between steps. The fixture at the end owns such a device and destroys the objects it made
 * while that device is still installed.
 */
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
        // An owned copy, because the source memory may be freed or rewritten once the upload call
        // has returned; unreadable textures drop theirs right away.
        std::vector<uint8_t> bytes;
        int width, height, mipCount;
        GraphicsFormat format;
        TextureUploadFlags flags;
        TextureDimension dimension = kTexDim2D;
        int depth = 1;            // layers of arrays and volumes, cubemaps of cube arrays
        // Stays 0 for plain 2D uploads, and holds the full data size for a volume.
        uint64_t elementSize = 0; // one face or slice with its mips
    };
    // A device copy; element -1 for a whole texture, width -1 for whole mips.
    struct Copy
    {
        TextureID source, dest;
        int sourceElement, sourceMip, destElement, destMip, width;
    };
    struct Readback
    {
        int left, bottom, width, height, destX, destY;
    };

    // The copy of the caps is taken in the initialiser list, before the body changes the shared
    // object through its reference.
    TextureTestDevice() : m_SavedCaps(GetGraphicsCaps())
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // Wide limits by default. A test that needs a tighter one changes the cap after this
        // constructor has run, and the destructor undoes that as well because it restores the
        // whole struct.
        caps.m_NPOTSupport = 2;
        caps.m_MaxTextureSize = 16384;
        caps.m_HasMirrorOnce = true;
        caps.gles.m_DeviceLevel = 2;
        caps.m_Has3DTextures = true;
        // Combined with OR so that shader caps already present stay set.
        caps.m_ShaderCaps |= kShaderCaps2DArrays | kShaderCapsCubeArrays;
        caps.m_MaxTextureArraySlices = 2048;
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~TextureTestDevice() override
    {
        // Both globals are cleared first, so neither points at this device while its members are
        // being destroyed. They become null rather than going back to an earlier device.
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width, int height,
                         GraphicsFormat format, int mipCount, TextureUploadFlags flags, int) override
    {
        // The dimension argument is not recorded: dimension, depth and elementSize keep their
        // defaults of 2D, 1 and 0.
        uploads.push_back(
            {texture, std::vector<uint8_t>(data, data + dataSize), width, height, mipCount, format, flags});
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, TextureUploadFlags flags) override
    {
        // Depth 6 counts the faces, and elementSize is the stride between them, so face 5 starts
        // at byte 5 * elementSize.
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), size, size, mipCount, format, flags,
                           kTexDimCUBE, 6, uint64_t(faceDataSize)});
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, TextureUploadFlags flags) override
    {
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), width, height, mipCount, format, flags,
                           kTexDim3D, depth, uint64_t(dataSize)});
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, GraphicsFormat format, int mipCount, TextureUploadFlags flags) override
    {
        // No total size is passed in, so it is computed in size_t from the slice size and count,
        // and data must hold that many bytes.
        uploads.push_back({texture, std::vector<uint8_t>(data, data + elementSize * size_t(elementCount)), width,
                           height, mipCount, format, flags, kTexDim2DArray, elementCount, elementSize});
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubeCount,
                                GraphicsFormat format, int mipCount, TextureUploadFlags flags) override
    {
        // faceSize covers one face and a cube has six: two cubes with faces of 100 bytes read 1200
        // bytes. The depth recorded is the number of cubes, not of faces.
        uploads.push_back({texture, std::vector<uint8_t>(data, data + faceSize * size_t(cubeCount) * 6), size, size,
                           mipCount, format, flags, kTexDimCubeArray, cubeCount, faceSize});
    }
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override
    {
        sampling.emplace_back(texture, params);
    }
    void CopyTexture(TextureID src, TextureID dst) override { copies.push_back({src, dst, -1, 0, -1, 0, -1}); }
    void CopyTexture(TextureID src, int srcElement, int srcMip, int, TextureID dst, int dstElement, int dstMip,
                     int) override
    {
        copies.push_back({src, dst, srcElement, srcMip, dstElement, dstMip, -1});
    }
    void CopyTexture(TextureID src, int srcElement, int srcMip, int, int, int, int srcWidth, int, TextureID dst,
                     int dstElement, int dstMip, int, int, int) override
    {
        // Of the region only the source width is kept; offsets and height are dropped.
        copies.push_back({src, dst, srcElement, srcMip, dstElement, dstMip, srcWidth});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override
    {
        // The fill below writes four bytes per texel, so the image must have a 32-bit format and
        // contain the destination rectangle. The source position is recorded but has no effect on
        // the colour.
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
    std::vector<Copy> copies;

private:
    GraphicsCaps m_SavedCaps;
};

// A test with the device above and the objects it made destroyed afterwards.
class TextureObjectTest : public testing::Test
{
protected:
    // Registers the object at once, so it is destroyed even when a failed ASSERT ends the test
    // early.
    template <class T> T* Produce()
    {
        T* t = Object::Produce<T>();
        m_Objects.push_back(t);
        return t;
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so whatever the objects send
        // to the device while dying still finds m_Device alive.
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    TextureTestDevice m_Device;
    std::vector<Object*> m_Objects;
};

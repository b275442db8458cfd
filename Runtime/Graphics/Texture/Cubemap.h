#pragma once
// A six-faced texture: a Texture2D whose data holds six square images of one
// size (image i is face i, +X, -X, +Y, -Y, +Z, -Z), uploaded as a cube. It keeps
// the 2D textures it was built from.
//
//   Cubemap* cube = Object::Produce<Cubemap>();
//   cube->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 6);   // 7 mips per face
//   cube->UpdateImageData();                 // rebuild every face's mips, upload; wraps become clamp
//
// Main thread, except the load path's threaded awake.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

class Cubemap : public Texture2D
{
    DECLARE_RUNTIME_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kFaceCount = 6;

    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetTextureLayerCount() const override { return kFaceCount; }
    TextureDimension GetDimension() const override { return kTexDimCUBE; }
    // Square faces only (power-of-two unless the device takes other sizes);
    // the image count is always 6.
    bool InitTexture(int width, int height, TextureFormat format, EInitFlags flags, int imageCount, int mipCount = -1,
                     intptr_t nativeTexture = 0, TextureDimension dimension = kTexDimCUBE) override;
    void UploadTexture(int unused = 0) override;
    void RebuildMipMap() override;
    void UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& instruction, uint32_t value) override;

    dynamic_array<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// Hands six faces to the device (crunched data decompressed first); false when
// the decompression fails.
bool UploadCubemapData(TextureID textureID, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int width,
                       int height, int mipCount, TextureFormat format, TextureUploadFlags uploadFlags, int colorSpace,
                       GfxDevice& device);

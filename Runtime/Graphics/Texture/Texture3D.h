#pragma once
// A volume texture: width x height x depth texels of an uncompressed format in
// one CPU block (level after level, slice after slice, rows bottom first),
// uploaded as a 3D texture. Always sampled with the linear format.
//
//   Texture3D* v = Object::Produce<Texture3D>();
//   v->InitTexture(16, 16, 16, kTexFormatRGBA32, true);   // 5 mips, 0xCD-filled
//   v->SetPixels(16 * 16 * 16, colours, 0);
//   v->UpdateImageData(true);                             // rebuild mips, upload
//
// Main thread, except the load path's threaded awake.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class Texture3D : public Texture
{
    DECLARE_RUNTIME_CLASS(Texture3D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kMaxSize = 2048;

    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;
    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& instruction, uint32_t value) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }

    // False, with a logged error and the texture unchanged, for a size the device
    // cannot take, an invalid or compressed format, a side above 2048 or a volume
    // of 2 GB or more.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps);
    void UploadTexture();
    void UpdateImageData(bool rebuildMips);
    void RebuildMipMap();
    void DeleteGfxTexture();
    // Writes `count` colours into one level, seen as one image of w x (h x d) texels.
    bool SetPixels(int count, const ColorRGBAf* colors, int mipLevel);
    // `size` bytes plus one texel of padding; with `fill` every byte is 0xCD.
    static uint8_t* AllocateTextureData(uint64_t size, TextureFormat format, bool fill);

    bool CanReuploadDataToGfxDevice() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDepth() const { return m_Depth; }
    int GetTextureLayerCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim3D; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* dest, int blitMode, bool useSourceMip, int imageIndex) const override;

    TextureFormat GetTextureFormat() const { return m_Format; }
    uint8_t* GetRawImageData() { return m_Data; }
    const uint8_t* GetRawImageData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }

private:
    void FreeData();
    bool ValidateReadData(uint32_t storedDataSize, uint32_t byteCount);

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_IsUploaded = false;
    bool m_IsReadable = true;
};

// Bytes of levels 0 .. mipCount - 1 of a volume (0 for a count of 0 or less).
uint64_t CalculateMipOffset3D(int mipCount, int width, int height, int depth, TextureFormat format);

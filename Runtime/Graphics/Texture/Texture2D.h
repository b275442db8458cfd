#pragma once
// The texture asset with CPU pixel data: one or more images of one size and
// format, each with its mip chain, held in a copy-on-write SharedTextureData
// (rows bottom first). It decides how the data reaches the device: top mips
// skipped under the master texture limit, a size or format the device cannot
// take padded or scaled, a second unscaled copy where needed, and whether the
// CPU copy survives the upload.
//
//   Texture2D* t = Object::Produce<Texture2D>();
//   t->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1);   // 7 mips, 0xCD-filled
//   t->SetPixels32(0, colours, 64 * 64);
//   t->Apply(true, false);                     // rebuild mips, upload
//   t->GetPixels32(0, out, 64 * 64);
//
// Main thread, except the load path's threaded awake.
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Color.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;

enum TextureInitFlags : int32_t
{
    kTextureInitNone = 0
};

enum LoadImageCompression : int32_t
{
    kLoadImageUncompressed = 0
};

class Texture2D : public Texture
{
    DECLARE_RUNTIME_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Largest width or height InitTexture accepts.
    static constexpr int kMaxSize = 16384;

    enum EInitFlags : int32_t
    {
        kNoMipmap = 0,
        kMipmapMask = 1,
        kDontFillMemory = 4,  // new memory is not set to 0xCD
        kOnlyReleaseData = 8, // re-initialisation keeps the device textures
        kExternalTexture = 16 // wraps a native texture: no CPU data
    };

    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;
    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    void UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& instruction, uint32_t value) override;

    // Sizes the texture. False, with a logged error and the previous data kept,
    // for a size above kMaxSize (negative sizes too), an invalid format, or a
    // float or half format the device cannot sample. Mip count -1 is the full
    // chain with kMipmapMask, else 1; a count longer than the chain gives 1.
    virtual bool InitTexture(int width, int height, TextureFormat format, EInitFlags flags, int imageCount,
                             int mipCount = -1, intptr_t nativeTexture = 0, TextureDimension dimension = kTexDim2D);
    // One level, texels zeroed.
    bool InitTexture(int width, int height, TextureFormat format, int imageCount,
                     TextureInitFlags flags = kTextureInitNone);

    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override;
    int GetGPUWidth() const override { return m_GPUWidth; }
    int GetGPUHeight() const override { return m_GPUHeight; }
    Vector2f GetNpotTexelSize() const override;
    bool IsNPOTAllowed() const override;
    bool CanReuploadDataToGfxDevice() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return m_TextureDimension; }
    bool VerifyFileTextureUploadCompletion() override;
    bool GetIsReadable() const override { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetIsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* dest, int blitMode, bool useSourceMip, int imageIndex) const override;

    // The main-thread upload of the CPU data.
    virtual void UploadTexture(int unused = 0);
    // The data's format, else the stored one (-1 when never set).
    TextureFormat GetDataFormat() const { return m_TextureFormat; }
    TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    // Bytes of every image (null and 0 without pixel data).
    const uint8_t* GetImageData() const;
    uint64_t GetImageDataSize() const;
    SharedTextureData* GetTextureData() const { return m_TextureData; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool HasUnscaledTexture() const { return m_HasUnscaledTexture; }
    EInitFlags GetInitFlags() const { return m_InitFlags; }
    // The full chain of the data size with mips, else 1.
    int CountDataMipmaps() const;

    // Takes a private copy of shared pixel data; called before every write.
    void UnshareTextureData();
    // A writable view of one mip of one image; false without uncompressed data.
    bool GetWriteImageReference(ImageReference* out, int image, int mip);

    // Pixel access: errors are logged with the texture's instance id.
    bool CheckHasPixelData() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    void SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* colors, int mip, int image);
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const;
    bool GetPixels32(int mip, ColorRGBA32* colors, int count) const;
    bool SetPixels32(int mip, const ColorRGBA32* colors, int count);
    // Reads from the device's current render target into image `image`.
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip,
                    bool rebuildMips);
    bool ResizeWithFormat(int width, int height, TextureFormat format, EInitFlags flags);
    void Apply(bool updateMips, bool makeNoLongerReadable);

protected:
    void InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, EInitFlags flags,
                             int imageCount, int mipCount);
    void DeleteGfxTexture();
    void DestroyTexture();
    void UpdatePOTStatus();
    // The scaled image the device samples and the padded unscaled copy, or the
    // data itself (twice) when the device takes its size.
    void CreateScaledAndPaddedData(SharedTextureData*& scaled, SharedTextureData*& padded);
    SharedTextureData* AllocateScaledOrPaddedData(TextureFormat format) const;
    // Ends a record read: refuses stored sizes that disagree with the record.
    bool ValidateReadData(uint32_t byteCount);

    TextureDimension m_TextureDimension = kTexDimNone;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = TextureFormat(-1);
    int m_CompleteImageSize = 0;
    int m_ImageCount = 0;
    int m_GPUWidth = 0;
    int m_GPUHeight = 0;
    EInitFlags m_InitFlags = kNoMipmap;
    bool m_IsPowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_HasUnscaledTexture = false;
    bool m_IsReadable = true;
    bool m_IsUnreloadable = false;
    TextureID m_UnscaledTextureID;

private:
    // GetPixels32 of block-compressed (decrunched) data.
    bool GetCompressedPixels32(const SharedTextureData& data, int mip, ColorRGBA32* colors, int count) const;
    friend bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size,
                                            LoadImageCompression compression);
};

// Non-power-of-two sizes: with mips only under full support, without under any.
bool IsNPOTTextureAllowed(bool hasMips);
// The size rounded up to the format's allowed multiple, then to a power of two
// where the device needs one.
int GetNextAllowedTextureSize(int size, bool hasMips, TextureFormat format);
// The mip to read when blitting a source of one size into a destination of another.
int SourceMipLevelForBlit(int sourceWidth, int sourceHeight, int destWidth, int destHeight);

// Skips up to `requested` top levels (keeping both sides at least 8), then more
// while the image exceeds the device's maximum size; false when even the last
// level is too large.
bool SkipMipLevelsForTextureUpload(int requested, TextureFormat format, int mipCount, const uint8_t*& data, int& width,
                                   int& height, int& skipped, bool largerThanData);

struct UploadTextureDataParams
{
    TextureID textureID;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int width = 0;
    int height = 0;
    int mipCount = 1;
    TextureFormat format = kTexFormatNone;
    int fallbackFormat = 4;
    TextureUploadFlags uploadFlags = 0;
    int usageMode = 0;
    int colorSpace = 0;
    int masterTextureLimit = 0;
    GfxDevice* device = nullptr;
    bool largerThanData = false;
    bool downscaleFallback = false;
};
bool UploadTexture2DData(const UploadTextureDataParams& params);

// Copies one image of `source` into `dest`: compressed data decompressed, the
// source mip chosen by size when `useSourceMip`, the border padded in mode 0.
bool ExtractImage(const SharedTextureData& source, ImageReference* dest, int blitMode, bool useSourceMip,
                  int imageIndex);
// Fills one mip of one image of `dest` from `source`.
void ExtractMipLevel(const SharedTextureData& source, SharedTextureData& dest, int imageIndex, int mip,
                     bool allowCompressedCopy, bool bilinear);

// Decodes a PNG or JPEG file's bytes into the texture, or the error picture
// (ImageConversion.h).
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size,
                                 LoadImageCompression compression = kLoadImageUncompressed);

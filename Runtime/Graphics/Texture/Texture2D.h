#pragma once
// A two-dimensional texture in its least form: its size, format and texels in
// memory, made from code or from an encoded image. (No upload to the graphics
// device and no serialized form yet: a texture asset read from a file has no
// texels.)
//
//   Texture2D* image = Object::Produce<Texture2D>();
//   if (image->InitTexture(76, 76, kTexFormatARGB32, 1))          // texels zeroed
//       LoadMemoryBufferIntoTexture(*image, png.data(), png.size()); // sized to the PNG
//
// Texels are ARGB32: four bytes per texel, alpha first, rows from the top.
// Main thread, or any thread that holds the only reference to a new texture.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TextureRef;

enum TextureInitFlags : int32_t
{
    kTextureInitNone = 0
};

enum LoadImageCompression : int32_t
{
    kLoadImageUncompressed = 0
};

class Texture : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Texture, NamedObject)
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;
    // Unbinds the texture from the global shader properties and frees its id.
    void MainThreadCleanup() override;

    // The id the device and the property sheets know the texture by, made with the object.
    TextureID GetTextureID() const { return m_TextureID; }
    TextureID GetUnscaledTextureID() const { return m_TextureID; }
    virtual int GetDataWidth() const { return 0; }
    virtual int GetDataHeight() const { return 0; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual TextureDimension GetDimension() const { return kTexDim2D; }
    virtual bool IsBoundMultisampled() const { return false; }
    virtual bool IsMemoryless() const { return false; }
    virtual int GetVRUsage() const { return 0; }
    // 1 / GPU width and height; the height is negative while the texture is
    // sampled upside down (render textures on devices with the origin at the top).
    float GetTexelSizeX() const { return GetGPUWidth() > 0 ? 1.0f / float(GetGPUWidth()) : 1.0f; }
    float GetTexelSizeY() const
    {
        return (GetGPUHeight() > 0 ? 1.0f / float(GetGPUHeight()) : 1.0f) * (m_TexelHeightFlipped ? -1.0f : 1.0f);
    }
    // 0 point, 1 bilinear, 2 trilinear.
    int GetFilterMode() const { return m_FilterMode; }
    void SetFilterMode(int mode) { m_FilterMode = mode; }

    // The device side of a texture kind: sampler settings, upload and unload,
    // and the CPU image of one of its images (false when it has none).
    virtual void ApplySettings() {}
    virtual void UnloadFromGfxDevice(bool /*forceUnloadAll*/) {}
    virtual void UploadToGfxDevice() {}
    virtual bool ExtractImageImpl(ImageReference* /*image*/, int /*imageIndex*/) const { return false; }

protected:
    bool m_TexelHeightFlipped = false;

private:
    TextureID m_TextureID;
    int m_FilterMode = 1;
};

// What a property sheet binds of a texture: its id, shape, texel size and decode
// values; a null or memoryless texture binds none.
TextureRef MakeTextureRef(const Texture* texture);

class Texture2D : public Texture
{
    DECLARE_RUNTIME_CLASS(Texture2D, Texture)
public:
    // Largest width or height InitTexture accepts.
    static constexpr int kMaxSize = 16384;

    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    // Sizes the texture (texels zeroed). False, with a logged error and the
    // texture unchanged, for a size outside 1 to kMaxSize, a format other than
    // ARGB32, or an image count other than 1.
    bool InitTexture(int width, int height, TextureFormat format, int imageCount,
                     TextureInitFlags flags = kTextureInitNone);

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    int GetImageCount() const { return m_ImageCount; }
    const std::vector<uint8_t>& GetImageData() const { return m_Texels; }

private:
    friend bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size,
                                            LoadImageCompression compression);
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    int m_ImageCount = 0;
    std::vector<uint8_t> m_Texels;
};

// Decodes a PNG file's bytes into the texture, which takes the image's size.
// False, with a logged error and the texture unchanged, when the bytes are not
// a readable PNG or its size is outside what InitTexture accepts.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size,
                                 LoadImageCompression compression = kLoadImageUncompressed);

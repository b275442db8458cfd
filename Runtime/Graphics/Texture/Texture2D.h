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

#include <cstddef>
#include <cstdint>
#include <vector>

// The legacy format number of 8-bit ARGB texels.
constexpr TextureFormat kTexFormatARGB32 = TextureFormat(5);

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
    Texture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~Texture() override;
};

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

    int GetDataWidth() const { return m_Width; }
    int GetDataHeight() const { return m_Height; }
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

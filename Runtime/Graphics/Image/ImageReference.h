#pragma once
// CPU images: a view of pixels someone else owns (ImageReference), the texture
// formats such pixels are stored in, and format-converting copies between them.
//
//   ImageReference image(w, h, rowBytes, kTexFormatRGB24, pixels);   // empty unless an image format
//   image.BlitImage(ImageReference(w, h, w * 4, kTexFormatRGBA32, rgba));   // converts RGBA to RGB
//   image.ClipImage(x, y, 8, 8).BlitImage(0, 0, source);   // into a corner, cut at the edges
//   GetGraphicsFormat(kTexFormatRGB24, false);              // kFormatR8G8B8_UNorm
//
// Plain values; no locks. Callers own the pixels and decide the thread.
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>

// The texture formats CPU images and serialized textures use (see GraphicsFormat.h
// for the numbering's type). 1000 to 1002 are internal to image conversion.
constexpr TextureFormat kTexFormatAlpha8 = TextureFormat(1);
constexpr TextureFormat kTexFormatARGB4444 = TextureFormat(2);
constexpr TextureFormat kTexFormatRGB24 = TextureFormat(3);
constexpr TextureFormat kTexFormatRGBA32 = TextureFormat(4);
constexpr TextureFormat kTexFormatARGB32 = TextureFormat(5);
constexpr TextureFormat kTexFormatARGBFloat = TextureFormat(6);
constexpr TextureFormat kTexFormatRGB565 = TextureFormat(7);
constexpr TextureFormat kTexFormatBGR24 = TextureFormat(8);
constexpr TextureFormat kTexFormatAlpha16 = TextureFormat(9);
constexpr TextureFormat kTexFormatDXT1 = TextureFormat(10);
constexpr TextureFormat kTexFormatRGBA4444 = TextureFormat(13);
constexpr TextureFormat kTexFormatBGRA32 = TextureFormat(14);
constexpr TextureFormat kTexFormatRHalf = TextureFormat(15);
constexpr TextureFormat kTexFormatRGHalf = TextureFormat(16);
constexpr TextureFormat kTexFormatRGBAHalf = TextureFormat(17);
constexpr TextureFormat kTexFormatRFloat = TextureFormat(18);
constexpr TextureFormat kTexFormatRGFloat = TextureFormat(19);
constexpr TextureFormat kTexFormatRGBAFloat = TextureFormat(20);
constexpr TextureFormat kTexFormatRGBFloat = TextureFormat(23);
constexpr TextureFormat kTexFormatPVRTC_RGB2 = TextureFormat(30);
constexpr TextureFormat kTexFormatPVRTC_RGBA2 = TextureFormat(31);
constexpr TextureFormat kTexFormatPVRTC_RGB4 = TextureFormat(32);
constexpr TextureFormat kTexFormatPVRTC_RGBA4 = TextureFormat(33);
constexpr TextureFormat kTexFormatRG16 = TextureFormat(62);
constexpr TextureFormat kTexFormatR8 = TextureFormat(63);
constexpr TextureFormat kTexFormatABGR32 = TextureFormat(1000);
constexpr TextureFormat kTexFormatARGB1555 = TextureFormat(1002);

// Bytes of one pixel; 0 for block-compressed and unknown formats.
int GetBytesFromTextureFormat(TextureFormat format);
// Formats an ImageReference can view: 1 to 8, 13 to 23, 62, 63, 1000 and 1002.
bool IsImageTextureFormat(TextureFormat format);
// The texture format a graphics format stores (kTexFormatNone when none).
TextureFormat GetTextureFormat(GraphicsFormat format);

struct ImageReference
{
public:
    ImageReference() = default;
    // Keeps `data` only for a positive size in an image format; otherwise the
    // reference is empty and every operation on it does nothing.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    bool IsEmpty() const { return m_Image == nullptr; }
    uint8_t* GetRowPtr(int y) const { return m_Image + static_cast<intptr_t>(y) * m_RowBytes; }

    // Copies `source` into this image, converting the format; the part both cover.
    void BlitImage(const ImageReference& source);
    // The same with the source's first pixel at (x, y), cut at this image's edges.
    void BlitImage(int x, int y, const ImageReference& source);
    // Reverses the order of the rows in place.
    void FlipImageY();
    // The part of the image inside the rectangle (empty when nothing is).
    ImageReference ClipImage(int x, int y, int width, int height) const;

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// Converts `count` images of one size between two graphics formats; the
// destination's rows are `destRowBytes` apart (first overload) or tight. A
// compressed source is decoded (one image); false, changing nothing, when
// either format has no CPU form (no decoder, not an image format).
bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst,
                   int destRowBytes, int width, int height, int count);
bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst, int width,
                   int height, int count);

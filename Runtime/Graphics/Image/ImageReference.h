#pragma once
// CPU images: a view of pixels someone else owns (ImageReference) and the same
// view owning its buffer (Image), with format-converting copies, scaled copies
// in three qualities, offset copies, flips, clears, clipping, border padding and
// whole-block copies of compressed data.
//
//   Image scaled(w / 2, h / 2, kTexFormatRGBA32);            // owns height x row bytes + 16
//   scaled.BlitImage(ImageReference(w, h, w * 2, kTexFormatRGB565, pixels),
//                    ImageReference::BLIT_HIGH_QUALITY_SCALE);  // through RGB24, stb resampling
//   scaled.ClipImage(x, y, 8, 8).BlitImage(0, 0, source);     // into a corner, cut at the edges
//   scaled.ClearImage(ColorRGBA32(0, 0, 0, 255), ImageReference::CLEAR_ALPHA);
//
// Pixel conversion is the image blitter's (Platform/Blitter), driven by the
// layout records of TextureFormat.h; high-quality scaling is stb_image_resize
// with a lifted Mitchell kernel of our own for HDR reductions.
// Plain values; no locks. Callers own the pixels and decide the thread.
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

struct ImageReference
{
public:
    enum BlitMode
    {
        BLIT_COPY = 0,
        BLIT_SCALE = 1,              // nearest source pixel
        BLIT_BILINEAR_SCALE = 2,     // bilinear
        BLIT_HIGH_QUALITY_SCALE = 3, // stb_image_resize
    };
    enum ClearMode
    {
        CLEAR_COLOR = 1,
        CLEAR_ALPHA = 2,
        CLEAR_COLOR_ALPHA = 3,
    };
    // 0 linear, anything else sRGB; only high-quality scaling reads it.
    enum ColorSpace
    {
        kColorSpaceLinear = 0,
        kColorSpaceSRGB = 1,
    };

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

    // Copies `source` into this image in `mode` (both the same size for BLIT_COPY).
    void BlitImage(const ImageReference& source, BlitMode mode = BLIT_COPY);
    // Copies `source` with its first pixel at (x, y), converting, cut at this image's edges.
    void BlitImage(int x, int y, const ImageReference& source);
    // Reverses the order of the rows in place.
    void FlipImageY();
    // Sets the selected channels of every pixel to `color`; half and float
    // images are refused with a logged error.
    void ClearImage(const ColorRGBA32& color, ClearMode mode = CLEAR_COLOR_ALPHA);
    // The part of the image inside the rectangle (empty when nothing is).
    ImageReference ClipImage(int x, int y, int width, int height) const;

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An ImageReference owning its buffer: height x row bytes + 16 bytes, 16-byte
// aligned, the 16 trailing bytes zero. A size that is not positive, a format
// that is not an image format or a buffer that cannot be had leaves it empty.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Resizes; the buffer is kept when the new size fits and `reallocate` is
    // false, or when the size is unchanged. Pixels are not preserved.
    void SetImage(int width, int height, TextureFormat format, bool reallocate);
    // Takes the source's size and format and copies its pixels.
    void SetImage(const ImageReference& source, bool reallocate);

private:
    void Allocate();
};

// The common entry of every blit: with `flip` the result is mirrored vertically.
void BlitImageImpl(const ImageReference& dest, int x, int y, const ImageReference& source,
                   ImageReference::ColorSpace colorSpace, ImageReference::BlitMode mode, bool flip);
// High-quality resampling of one image into another of the same format (one of
// Alpha8, RGB24, BGR24, RGBA32, BGRA32, ARGB32, ARGBFloat, RGBAFloat, RGBFloat).
// False when the format has no resampler setting.
bool BlitScaleStbImageImpl(const ImageReference& source, const ImageReference& dest,
                           ImageReference::ColorSpace colorSpace);
// Fills the part right of and below a used width x height picture with copies
// of its last column and row.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
// Copies whole block rows of compressed data into a larger block image; with
// `clearRest` the rest of each row and the rows below are zeroed.
void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t* dest, int destWidth, int destHeight, bool clearRest);
// DXT1 blocks as DXT5 blocks with an opaque alpha block.
void BlitCopyCompressedDXT1ToDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest,
                                  int destWidth, int destHeight);

// Converts `count` images of one size between two graphics formats; the
// destination's rows are `destRowBytes` apart (first overload) or tight. A
// compressed source is decoded (one image); false, changing nothing, when
// either format has no CPU form (no decoder, not an image format).
bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst,
                   int destRowBytes, int width, int height, int count);
bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst, int width,
                   int height, int count);

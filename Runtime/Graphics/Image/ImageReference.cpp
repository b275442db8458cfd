/*
 * Blits, clips, clears and allocates uncompressed images, and copies or converts raw block and mip
 * data. An ImageReference describes pixels it does not own, while an Image owns its buffer and
 * frees it. Blits meet in one function that hands surfaces to the prcore blitter or, for
 * high-quality scaling, wraps the stb scaler in format conversions. A refused or failed allocation
 * leaves an image without pixels instead of reporting an error, so users of a new Image test
 * IsEmpty first.
 */
#include "Runtime/Graphics/Image/ImageReference.h"

#include "Platform/Blitter/Blitter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace image_detail
{
// The surface refers to the same pixels, so blitting to it changes the image although the
// reference is passed as const.
prcore::Surface ToSurface(const ImageReference& image)
{
    return {image.GetWidth(), image.GetHeight(), image.GetRowBytes(), &GetTextureFormatInfo(image.GetFormat()),
            image.GetImageData()};
}

// The working format of a high-quality scale: the first of these that is the
// source's format, or the destination's when that keeps the source's alpha.
TextureFormat ChooseWorkingFormat(TextureFormat source, TextureFormat dest)
{
    // The destination's format is acceptable only if no alpha gets lost. From RGBA32 to RGB24 the
    // RGB24 entry is passed over and the source's RGBA32 is chosen; from RGB565 to RGBA32 the
    // destination's format is taken.
    const bool keepAlpha = !HasAlphaTextureFormat(source) || HasAlphaTextureFormat(dest);
    static const TextureFormat kWorking[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                             kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                             kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    for (TextureFormat w : kWorking)
        if (w == source || (w == dest && keepAlpha))
            return w;
    // The 16-bit formats are not in the list and are widened to 8 bits a channel. The 4444 formats
    // are tested before RGB565, so ARGB4444 to RGB565 works in ARGB32 and keeps alpha while
    // scaling.
    if (source == kTexFormatARGB4444 || dest == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || dest == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || dest == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

// The scaler is given source and destination in the same working format, so up to two temporary
// images surround it: one for the converted source, one for the scaled result. They free
// themselves on return.
void HighQualityBlit(const ImageReference& dest, const ImageReference& source, ImageReference::ColorSpace colorSpace,
                     bool flip)
{
    const TextureFormat work = ChooseWorkingFormat(source.GetFormat(), dest.GetFormat());
    // No working format: the destination stays as it is.
    if (work == kTexFormatNone)
        return;
    // Equal sizes need no scaling, so one copy does any format conversion.
    if (source.GetWidth() == dest.GetWidth() && source.GetHeight() == dest.GetHeight())
        prcore::BlitImage(ToSurface(source), ToSurface(dest), prcore::kBlitCopy);
    else
    {
        const bool sourceIsWork = source.GetFormat() == work, destIsWork = dest.GetFormat() == work;
        if (sourceIsWork && destIsWork)
            BlitScaleStbImageImpl(source, dest, colorSpace);
        else if (sourceIsWork)
        {
            Image scaled(dest.GetWidth(), dest.GetHeight(), work);
            // The temporary has no pixels if its allocation failed; the destination is then left
            // as it was.
            if (!scaled.IsEmpty() && BlitScaleStbImageImpl(source, scaled, colorSpace))
                prcore::BlitImage(ToSurface(scaled), ToSurface(dest), prcore::kBlitCopy);
        }
        else if (destIsWork)
        {
            Image converted(source.GetWidth(), source.GetHeight(), work);
            if (converted.IsEmpty())
                return;
            // Conversion happens at the source's size, before scaling, and the scaler can then
            // write straight into the destination.
            prcore::BlitImage(ToSurface(source), ToSurface(converted), prcore::kBlitCopy);
            BlitScaleStbImageImpl(converted, dest, colorSpace);
        }
        else
        {
            Image converted(source.GetWidth(), source.GetHeight(), work);
            Image scaled(dest.GetWidth(), dest.GetHeight(), work);
            if (converted.IsEmpty() || scaled.IsEmpty())
                return;
            prcore::BlitImage(ToSurface(source), ToSurface(converted), prcore::kBlitCopy);
            if (BlitScaleStbImageImpl(converted, scaled, colorSpace))
                prcore::BlitImage(ToSurface(scaled), ToSurface(dest), prcore::kBlitCopy);
        }
    }
    // The flip runs in place on the finished destination, because the scaling above has no flipped
    // variant.
    if (flip && !dest.IsEmpty())
        prcore::FlipImageY(ToSurface(dest));
}
} // namespace image_detail

// The pointer is taken only when the size is positive and the format is an image format. Size,
// format and row bytes are kept even when it is refused. The pixels still belong to the caller.
ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (data != nullptr && width > 0 && height > 0 && IsImageTextureFormat(format))
        m_Image = static_cast<uint8_t*>(data);
}

void BlitImageImpl(const ImageReference& dest, int x, int y, const ImageReference& source,
                   ImageReference::ColorSpace colorSpace, ImageReference::BlitMode mode, bool flip)
{
    using image_detail::ToSurface;
    if (dest.IsEmpty() || source.IsEmpty())
        return;
    // With an offset the source is placed at (x, y) by the blitter, and both mode and colour space
    // are ignored.
    if (x != 0 || y != 0)
    {
        if (flip)
            prcore::BlitImageFlipY(ToSurface(source), ToSurface(dest), x, y);
        else
            prcore::BlitImage(ToSurface(source), ToSurface(dest), x, y);
        return;
    }
    switch (mode)
    {
    // These modes go to the blitter as plain integers, so their enum values must stay equal to
    // prcore's blit mode numbers.
    case ImageReference::BLIT_COPY:
    case ImageReference::BLIT_SCALE:
    case ImageReference::BLIT_BILINEAR_SCALE:
        if (flip)
            prcore::BlitImageFlipY(ToSurface(source), ToSurface(dest), int(mode));
        else
            prcore::BlitImage(ToSurface(source), ToSurface(dest), int(mode));
        break;
    case ImageReference::BLIT_HIGH_QUALITY_SCALE:
        // The only path that uses the colour space; it also does its own flipping.
        image_detail::HighQualityBlit(dest, source, colorSpace, flip);
        break;
    default:
        break;
    }
}

void ImageReference::BlitImage(const ImageReference& source, BlitMode mode)
{
    BlitImageImpl(*this, 0, 0, source, kColorSpaceLinear, mode, false);
}

// At (0, 0) this becomes an ordinary BLIT_COPY through the mode switch; other positions take the
// offset path.
void ImageReference::BlitImage(int x, int y, const ImageReference& source)
{
    BlitImageImpl(*this, x, y, source, kColorSpaceLinear, BLIT_COPY, false);
}

void ImageReference::FlipImageY()
{
    if (!IsEmpty())
        prcore::FlipImageY(image_detail::ToSurface(*this));
}

void ImageReference::ClearImage(const ColorRGBA32& color, ClearMode mode)
{
    if (!IsEmpty())
        prcore::ClearImage(image_detail::ToSurface(*this), color.GetUInt32(), int(mode));
}

// Returns a view of the same pixels, not a copy, so it must not outlive them. It keeps this
// image's row bytes, since its rows are still that far apart.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (IsEmpty())
        return ImageReference(0, 0, 0, m_Format, nullptr);
    // The origin is limited to the image first and the width then cut at the edge: in an image 100
    // wide, x = 90 and width = 20 give w = 10. An x of 100 or more gives w = 0, and the
    // constructor then takes no pointer.
    const int x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int w = std::min(width + x0, m_Width) - x0;
    const int y0 = std::min(std::max(y, 0), m_Height);
    const int h = std::min(height + y0, m_Height) - y0;
    return ImageReference(std::max(w, 0), std::max(h, 0), m_RowBytes, m_Format,
                          m_Image + size_t(x0) * GetBytesFromTextureFormat(m_Format) + size_t(y0) * m_RowBytes);
}

namespace image_detail
{
// Row bytes that do not fit the reference's int give no buffer.
int RowBytes(int width, TextureFormat format)
{
    // The product is formed in 64 bits, where it cannot wrap: 134217728 pixels of 16 bytes are
    // 2147483648, one more than an int holds, and give 0.
    const int64_t bytes = int64_t(width) * GetBytesFromTextureFormat(format);
    return bytes > INT32_MAX || bytes < 0 ? 0 : int(bytes);
}
} // namespace image_detail

// Allocate reads the four fields, so they must be set first. They keep the requested values even
// if no buffer results.
Image::Image(int width, int height, TextureFormat format)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = image_detail::RowBytes(width, format);
    Allocate();
}

Image::~Image()
{
    if (m_Image != nullptr)
        ORRERY_FREE(kMemNewDelete, m_Image);
}

// Overwrites m_Image without freeing it, so a caller that holds a buffer must release it first.
// The pixels themselves are left uninitialised.
void Image::Allocate()
{
    m_Image = nullptr;
    if (m_Width <= 0 || m_Height <= 0 || m_RowBytes <= 0 || !IsImageTextureFormat(m_Format))
        return;
    // 64-bit: a 16384 x 16384 float image is more than 4 GB.
    const uint64_t bytes = uint64_t(m_Height) * uint64_t(m_RowBytes);
    const uint64_t total = bytes + uint64_t(GetMaxBytesPerPixel(m_Format));
    // Where size_t has 32 bits, the conversion below would cut off a larger total and give a
    // buffer that is too small.
    if (total > uint64_t(SIZE_MAX) / 2)
        return;
    uint8_t* buffer = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemNewDelete, size_t(total)));
    if (buffer == nullptr)
        return;
    // Readers may load a whole pixel or vector at the last pixel: zeros past it.
    std::memset(buffer + bytes, 0, size_t(total - bytes));
    m_Image = buffer;
}

// Changes size and format, keeping the buffer when it can. Old pixels are not converted: a kept
// buffer holds its former bytes, a new one is uninitialised. Unusable arguments free the buffer
// and leave the image without pixels.
void Image::SetImage(int width, int height, TextureFormat format, bool reallocate)
{
    // Must be computed before the fields are overwritten. It follows from the current size, not
    // from what was allocated, so after shrinking from 128 x 128 to 64 x 64 in place, going back
    // allocates again.
    const uint64_t oldSize = m_Image != nullptr ? uint64_t(std::max(m_Height, 0)) * uint64_t(std::max(m_RowBytes, 0)) +
                                                      uint64_t(GetBytesFromTextureFormat(m_Format))
                                                : 0;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = image_detail::RowBytes(width, format);
    const uint64_t newSize =
        uint64_t(std::max(height, 0)) * uint64_t(std::max(m_RowBytes, 0)) + uint64_t(GetBytesFromTextureFormat(format));
    const bool usable = width > 0 && height > 0 && m_RowBytes > 0 && IsImageTextureFormat(format);
    // An equal size keeps the buffer even when reallocation is asked for; a smaller one keeps it
    // only when it is not.
    if (m_Image != nullptr && usable && ((newSize <= oldSize && !reallocate) || newSize == oldSize))
        return;
    if (m_Image != nullptr)
        ORRERY_FREE(kMemNewDelete, m_Image);
    Allocate();
}

void Image::SetImage(const ImageReference& source, bool reallocate)
{
    // Setting an image from itself changes nothing. A different reference must not view this
    // image's buffer, because the call below can free it before the copy.
    if (&source == this)
        return;
    SetImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), reallocate);
    if (!IsEmpty() && !source.IsEmpty())
        BlitImage(source, BLIT_COPY);
}

// Repeats the edge of the used area into the rest of the image. With 5 x 3 used of 8 x 4, columns
// 5 to 7 of rows 0 to 2 repeat column 4, and row 3 repeats row 2. A used area that is empty or
// larger than the image changes nothing.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    const int bpp = GetBytesFromTextureFormat(image.GetFormat());
    if (image.IsEmpty() || usedWidth <= 0 || usedHeight <= 0 || usedWidth > width || usedHeight > height || bpp <= 0)
        return;
    if (usedWidth < width)
        for (int y = 0; y < usedHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            const uint8_t* last = row + size_t(usedWidth - 1) * bpp;
            for (int x = usedWidth; x < width; ++x)
                std::memcpy(row + size_t(x) * bpp, last, size_t(bpp));
        }
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    // The last used pixel of the last used row fills the area that is both right of and below the
    // used part.
    const uint8_t* corner = lastRow + size_t(usedWidth - 1) * bpp;
    for (int y = usedHeight; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, lastRow, size_t(usedWidth) * bpp);
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + size_t(x) * bpp, corner, size_t(bpp));
    }
}

// Both images are taken as tightly packed rows of blocks, and the memory must not overlap. Without
// clearRest, destination blocks outside the copied area keep their contents.
void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t* dest, int destWidth, int destHeight, bool clearRest)
{
    if (source == nullptr || dest == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 ||
        destHeight <= 0)
        return;
    int blockBytes = 16;
    switch (static_cast<int>(format))
    {
    // The formats listed use 8 bytes a block and all others fall back to 16, so another 8-byte
    // format has to be added here or its rows would be taken as twice as long.
    case 10:
    case 26:
    case 34:
    case 35:
    case 41:
    case 42:
    case 45:
    case 46:
        blockBytes = 8;
        break;
    default:
        break;
    }
    // Partial blocks count as whole ones: with an edge of 4, a width of 5 gives (5 + 3) / 4 = 2
    // blocks, or 16 bytes a row at 8 bytes a block.
    const size_t n = size_t(GetBlockEdgeFromTextureFormat(format));
    const size_t rows = (size_t(sourceHeight) + n - 1) / n;
    const size_t sourceRowBytes = (size_t(sourceWidth) + n - 1) / n * blockBytes;
    const size_t destRowBytes = (size_t(destWidth) + n - 1) / n * blockBytes;
    const size_t destRows = (size_t(destHeight) + n - 1) / n;
    // A destination narrower or shorter than the source takes what fits.
    const size_t copyBytes = std::min(sourceRowBytes, destRowBytes);
    const size_t copyRows = std::min(rows, destRows);
    for (size_t r = 0; r < copyRows; ++r)
    {
        std::memcpy(dest + r * destRowBytes, source + r * sourceRowBytes, copyBytes);
        // Clears the blocks to the right of the copied ones; the rows below are cleared after the
        // loop.
        if (clearRest)
            std::memset(dest + r * destRowBytes + copyBytes, 0, destRowBytes - copyBytes);
    }
    if (clearRest && destRows > copyRows)
        std::memset(dest + copyRows * destRowBytes, 0, (destRows - copyRows) * destRowBytes);
}

// A 16-byte DXT5 block is an 8-byte alpha part followed by an 8-byte colour part, so the source
// block is copied unchanged into the second half. The smaller block count in each direction limits
// the copy, and other destination blocks are untouched.
void BlitCopyCompressedDXT1ToDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest,
                                  int destWidth, int destHeight)
{
    if (source == nullptr || dest == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 ||
        destHeight <= 0)
        return;
    const int rows = std::min((sourceHeight + 3) / 4, (destHeight + 3) / 4);
    const int blocks = std::min((sourceWidth + 3) / 4, (destWidth + 3) / 4);
    // Source and destination rows advance differently: a width of 5 is 2 blocks, 16 bytes in the
    // source and 32 in the destination.
    const size_t sourceRowBytes = size_t((sourceWidth + 3) / 4) * 8;
    const size_t destRowBytes = size_t((destWidth + 3) / 4) * 16;
    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < blocks; ++b)
        {
            uint8_t* out = dest + size_t(r) * destRowBytes + size_t(b) * 16;
            // Both alpha endpoints 255: every code decodes to opaque.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source + size_t(r) * sourceRowBytes + size_t(b) * 8, 8);
        }
}

bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst,
                   int destRowBytes, int width, int height, int count)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return false;
    const TextureFormat from = GetTextureFormat(srcFormat);
    const TextureFormat to = GetTextureFormat(dstFormat);
    if (IsCompressedFormat(srcFormat))
        return DecompressNativeTextureFormat(from, to, width, height, reinterpret_cast<const uint32_t*>(src), width,
                                             height, reinterpret_cast<uint32_t*>(dst));
    if (!IsImageTextureFormat(from) || !IsImageTextureFormat(to))
        return false;
    const FormatDesc& srcDesc = GetDesc(srcFormat);
    // The test avoids a division by zero for descriptions without a block width. Otherwise a width
    // of 10 with 4-byte blocks one pixel wide gives 40 bytes.
    const int srcRowBytes = srcDesc.blockWidth == 0 ? 0 : width * srcDesc.blockSize / srcDesc.blockWidth;
    // The images all have the same width and height; the size is not halved from one to the next.
    for (int i = 0; i < count; ++i)
    {
        ImageReference destination(width, height, destRowBytes, to, dst);
        // The constructor takes a non-const pointer, hence the cast; the source is only read.
        destination.BlitImage(ImageReference(width, height, srcRowBytes, from, const_cast<uint8_t*>(src)));
        // The two pointers advance by different amounts, as the image size depends on the format.
        src += ComputeMipmapSize(width, height, srcFormat);
        dst += ComputeMipmapSize(width, height, dstFormat);
    }
    return true;
}

// Supplies the row bytes of tightly packed destination rows and leaves the conversion to the other
// overload.
bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst, int width,
                   int height, int count)
{
    const FormatDesc& desc = GetDesc(dstFormat);
    const int rowBytes = desc.blockWidth == 0 ? 0 : width * desc.blockSize / desc.blockWidth;
    return ConvertMipmap(srcFormat, src, dstFormat, dst, rowBytes, width, height, count);
}

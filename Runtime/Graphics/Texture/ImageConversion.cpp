/*
 * Turns a PNG or JPEG in memory into the pixels of a texture through two decoders with one
 * interface. SetReadFunc stores the byte source and has the decoder read the header, which gives
 * the size; the loader sizes the texture from it, and DecodePixels then writes the rows straight
 * into the texture's memory. Library errors jump back to a setjmp point in the running decoder
 * method, which marks the decoder failed and frees its library state. The loader checks that mark
 * and draws a fixed error picture instead.
 */
#include "Runtime/Graphics/Texture/ImageConversion.h"

#include "Runtime/Graphics/SharedTextureData.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h expects size_t and FILE declared first.
#include <jpeglib.h>

// Rows in memory order: the first is the texture's bottom row.
const uint8_t kDummyErrorImage[192] = {
#define W 0xFF, 0xFF, 0xFF
#define R 0xFF, 0x00, 0x00
    W, W, W, R, R, W, W, W, // ...RR...
    W, W, W, R, R, W, W, W, // ...RR...
    W, W, W, W, W, W, W, W, // ........
    W, W, W, R, R, W, W, W, // ...RR...
    W, W, W, W, R, R, W, W, // ....RR..
    W, R, R, W, W, R, R, W, // .RR..RR.
    W, R, R, W, W, R, R, W, // .RR..RR.
    W, W, R, R, R, R, W, W, // ..RRRR..
#undef W
#undef R
};

// A short count is the end-of-data signal: with 10 bytes left, a request for 16 copies 10 and the
// next call returns 0. The copy is skipped for 0 bytes, when the data pointer may be null.
size_t ImageDecoder::MemoryReadFunc(void* context, void* destination, size_t byteCount)
{
    MemoryReadContext& source = *static_cast<MemoryReadContext*>(context);
    const size_t count = std::min(byteCount, source.remaining);
    if (count > 0)
        std::memcpy(destination, source.data, count);
    source.data += count;
    source.remaining -= count;
    return count;
}

// The function and its context are stored first because InitDecoder reads through them at once.
// Only the context's pointer is kept, so it must outlive the decoding.
void ImageDecoder::SetReadFunc(void* user, ReadFunc read)
{
    m_User = user;
    m_Read = read;
    InitDecoder();
}

bool ImageDecoder::DecodePixels(void* destination, size_t rowBytes, bool flip, TextureFormat format)
{
    if (!m_Failed)
        DecodePixelsImpl(destination, rowBytes, flip, format);
    return !m_Failed;
}

// ---------------------------------------------------------------------------
// PNG

namespace
{
void IgnorePngWarning(png_structp, png_const_charp) {}
} // namespace

PngDecoder::~PngDecoder()
{
    Destroy();
}

// Clearing the pointers lets the destructor run after an earlier failure and lets DecodePixelsImpl
// tell that the reader is gone.
void PngDecoder::Destroy()
{
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

// libpng has no notion of a short read, so missing bytes become an error. png_error does not
// return but jumps to the current setjmp point.
void PngDecoder::ReadData(png_structp png, png_bytep destination, size_t byteCount)
{
    PngDecoder* decoder = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (decoder->Read(destination, byteCount) < byteCount)
        png_error(png, "Read Error");
}

// The functions that set a jump point keep no locals with destructors: a
// library error jumps straight back to them.
void PngDecoder::InitDecoder()
{
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePngWarning);
    if (m_Png != nullptr)
        m_Info = png_create_info_struct(m_Png);
    if (m_Png == nullptr || m_Info == nullptr)
    {
        Fail();
        Destroy();
        return;
    }
    if (setjmp(png_jmpbuf(m_Png)) != 0)
    {
        Fail();
        Destroy();
        return;
    }
    png_set_read_fn(m_Png, this, ReadData);
    png_read_info(m_Png, m_Info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    m_Width = width;
    m_Height = height;
}

void PngDecoder::DecodePixelsImpl(void* destination, size_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Png == nullptr)
    {
        Fail();
        return;
    }
    // The row table is a member, since a jump out of libpng would skip a local vector's
    // destructor. Flipping reverses it: with four rows, the file's row 0 goes to destination row
    // 3.
    m_Rows.resize(m_Height);
    for (uint32_t i = 0; i < m_Height; ++i)
        m_Rows[i] = static_cast<uint8_t*>(destination) + size_t(flip ? m_Height - 1 - i : i) * rowBytes;
    // The jump point set in InitDecoder died when that function returned, so a new one is needed
    // before more libpng calls that can fail.
    if (setjmp(png_jmpbuf(m_Png)) != 0)
    {
        Fail();
        Destroy();
        return;
    }
    const int bitDepth = png_get_bit_depth(m_Png, m_Info);
    const int colorType = png_get_color_type(m_Png, m_Info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (format == kTexFormatBGRA32)
    {
        png_set_bgr(m_Png);
        if (!hasAlpha)
            png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
    }
    else if (format == kTexFormatARGB32)
    {
        if (!hasAlpha)
            png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_BEFORE);
        // The filler above puts alpha first for files without it. This swap does the same for
        // alpha that comes from the file, including alpha expanded from a tRNS chunk, which
        // hasAlpha does not see.
        png_set_swap_alpha(m_Png);
    }
    else if (format == kTexFormatRGBA32)
    {
        if (!hasAlpha)
            png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
    }
    else
    {
        Fail();
        Destroy();
        return;
    }
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    if (!m_CheckCRC)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(m_Png);
    // Expansion scales grey samples to the full range: a 1-bit white becomes 255, where unpacking
    // alone would leave 1.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_expand(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    // libpng raises samples to 1 / (screen gamma * file gamma), so a file gamma of 0.5 changes
    // nothing against 2.0. Files without the chunk are not corrected.
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, 2.0, fileGamma);
    // Interlaced files need seven passes over the same rows, which keep the pixels of earlier
    // passes; others need one. This and the transformations above must be set before
    // png_read_update_info fixes the output layout.
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, m_Rows.data(), nullptr, m_Height);
    m_CRC = 0; // libpng does not report the running CRC through its public interface
    png_read_end(m_Png, nullptr);
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegErrorRecord
{
    // Must stay the first member: JpegErrorExit casts the library's jpeg_error_mgr pointer back to
    // the whole record.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

namespace
{
constexpr size_t kJpegBufferSize = 65536;

struct JpegSource
{
    jpeg_source_mgr manager;
    ImageDecoder::ReadFunc read;
    void* user;
    // The spare bytes take the end marker: after a short read of 65535 bytes it lands at indexes
    // 65535 and 65536.
    JOCTET buffer[kJpegBufferSize + 2];
};

// libjpeg's default handler ends the process. This one prints the message and jumps to the decoder
// method in progress, as error_exit must not return.
void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpegErrorRecord*>(info->err)->jump, 1);
}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// A read shorter than the buffer counts as the end, so the read function must fill requests
// completely until then. Once the data is used up, further calls supply the 2-byte marker alone.
boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
    size_t count = source->read(source->user, source->buffer, kJpegBufferSize);
    if (count < kJpegBufferSize)
    {
        // End of data: an end-of-image marker lets the library finish what it has.
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

// Skipping 70000 bytes with 1000 buffered takes two full refills and then moves 3464 bytes into
// the second.
void JpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (size_t(count) > source->bytes_in_buffer)
    {
        count -= long(source->bytes_in_buffer);
        JpegFillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// The source is allocated in the library's permanent pool, so jpeg_destroy_decompress frees it.
// The first fill happens here, which is why JpegInitSource has nothing to do.
void JpegUserSource(j_decompress_ptr info, ImageDecoder::ReadFunc read, void* user)
{
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSource)));
    JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
    source->read = read;
    source->user = user;
    source->manager.init_source = JpegInitSource;
    source->manager.fill_input_buffer = JpegFillInputBuffer;
    source->manager.skip_input_data = JpegSkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = JpegTermSource;
    JpegFillInputBuffer(info);
}

} // namespace

JpegDecoder::~JpegDecoder()
{
    Cleanup();
}

void JpegDecoder::Cleanup()
{
    if (m_Info != nullptr)
    {
        // The decompressor goes before the error record, since its err pointer leads into that
        // record.
        jpeg_destroy_decompress(m_Info);
        delete m_Info;
        m_Info = nullptr;
    }
    delete m_Error;
    m_Error = nullptr;
}

namespace
{
size_t ReadThroughDecoder(void* user, void* destination, size_t count)
{
    return static_cast<ImageDecoder*>(user)->Read(destination, count);
}
} // namespace

void JpegDecoder::InitDecoder()
{
    // The parentheses zero the struct, so Cleanup can destroy it even if an error comes before the
    // library has set it up.
    m_Info = new jpeg_decompress_struct();
    m_Error = new JpegErrorRecord();
    // The error manager must be in place before jpeg_create_decompress, which can already raise
    // errors. jpeg_std_error fills in the defaults, so error_exit is replaced after it.
    m_Info->err = jpeg_std_error(&m_Error->manager);
    m_Error->manager.error_exit = JpegErrorExit;
    if (setjmp(m_Error->jump) != 0)
    {
        Fail();
        Cleanup();
        return;
    }
    jpeg_create_decompress(m_Info);
    JpegUserSource(m_Info, ReadThroughDecoder, static_cast<ImageDecoder*>(this));
    if (jpeg_read_header(m_Info, TRUE) != JPEG_HEADER_OK || m_Info->image_height == 0)
    {
        Fail();
        Cleanup();
        return;
    }
    m_Width = m_Info->image_width;
    m_Height = m_Info->image_height;
}

void JpegDecoder::DecodePixelsImpl(void* destination, size_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Info == nullptr)
    {
        Fail();
        return;
    }
    if (setjmp(m_Error->jump) != 0)
    {
        Fail();
        Cleanup();
        return;
    }
    // The output colour space has to be chosen after the header is read and before decompression
    // starts.
    if (format == kTexFormatRGB24)
        m_Info->out_color_space = JCS_RGB;
    else if (format == kTexFormatRGBA32)
        m_Info->out_color_space = JCS_EXT_RGBA;
    else if (format == kTexFormatARGB32)
        m_Info->out_color_space = JCS_EXT_ARGB;
    else if (format == kTexFormatBGR24)
        m_Info->out_color_space = JCS_EXT_BGR;
    else if (format == kTexFormatBGRA32)
        m_Info->out_color_space = JCS_EXT_BGRA;
    else
    {
        Fail();
        Cleanup();
        return;
    }
    jpeg_start_decompress(m_Info);
    const JDIMENSION height = m_Info->output_height;
    while (m_Info->output_scanline < height)
    {
        // jpeg_read_scanlines advances output_scanline, which drives the loop. Flipped, row 0 of a
        // 480-row picture lands in row 479.
        const JDIMENSION row = m_Info->output_scanline;
        JSAMPROW target = static_cast<JSAMPROW>(destination) + size_t(flip ? height - 1 - row : row) * rowBytes;
        jpeg_read_scanlines(m_Info, &target, 1);
    }
    jpeg_finish_decompress(m_Info);
    // This makes the decoder single-use: a second DecodePixels finds no m_Info and fails.
    Cleanup();
}

// ---------------------------------------------------------------------------
// The loader.

namespace
{
bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

TextureFormat CurrentFormat(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    TextureFormat format = data != nullptr ? data->m_Format : texture.GetTextureFormat();
    return int(format) == -1 ? kTexFormatARGB32 : format;
}

bool InitializeTextureImageLoad(Texture2D& texture, TextureFormat format, uint32_t width, uint32_t height,
                                ImageReference& out)
{
    const bool mips = (texture.GetInitFlags() & Texture2D::kMipmapMask) != 0 || texture.HasMipMap();
    const SharedTextureData* data = texture.GetTextureData();
    const bool keep = data != nullptr && uint32_t(data->m_Width) == width && uint32_t(data->m_Height) == height &&
                      data->m_Format == format;
    // Sizes are compared unsigned before the casts to int, so a huge header value cannot pass as a
    // negative one.
    if (!keep)
    {
        // The decoder overwrites every byte: no fill pattern.
        if (width > uint32_t(Texture2D::kMaxSize) || height > uint32_t(Texture2D::kMaxSize) ||
            !texture.InitTexture(
                int(width), int(height), format,
                Texture2D::EInitFlags((mips ? Texture2D::kMipmapMask : 0) | Texture2D::kDontFillMemory), 1, -1, 0,
                kTexDim2D))
            return false;
    }
    return texture.GetWriteImageReference(&out, 0, 0);
}

template <class Decoder>
bool LoadImageIntoTextureImpl(Texture2D& texture, const uint8_t* data, size_t size, TextureFormat format)
{
    Decoder decoder;
    ImageDecoder::MemoryReadContext source = {data, data != nullptr ? size : 0};
    decoder.SetReadFunc(&source, ImageDecoder::MemoryReadFunc);
    if (decoder.IsFailed())
        return false;
    ImageReference image;
    if (!InitializeTextureImageLoad(texture, format, decoder.GetWidth(), decoder.GetHeight(), image))
        return false;
    // Flipped because texture memory starts with the bottom row, while the file starts with the
    // top one.
    return decoder.DecodePixels(image.GetImageData(), size_t(image.GetRowBytes()), true, image.GetFormat());
}
} // namespace

bool LoadMemoryBufferIntoTextureInternal(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression,
                                         bool markNonReadable)
{
    // Compression is left out: the picture always loads uncompressed (a DXT
    // load would leave the texture's pixel memory unfilled).
    texture.UnshareTextureData();
    bool loaded = false;
    if (data != nullptr && size > 0)
    {
        if (data[0] == 0xFF)
            loaded = LoadImageIntoTextureImpl<JpegDecoder>(texture, data, size, kTexFormatRGB24);
        else if (data[0] == 0x89)
            loaded = LoadImageIntoTextureImpl<PngDecoder>(texture, data, size, kTexFormatARGB32);
    }
    // Also reached when decoding fails midway, after the texture has taken the picture's size;
    // InitTexture then replaces that size.
    if (!loaded)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, Texture2D::kNoMipmap, 1, -1, 0, kTexDim2D))
            return false;
        ImageReference image;
        if (!texture.GetWriteImageReference(&image, 0, 0))
            return false;
        // A row is 8 pixels of 3 bytes, so row 7 starts at offset 168 and ends with the 192-byte
        // table.
        for (int y = 0; y < 8; ++y)
            std::memcpy(image.GetRowPtr(y), kDummyErrorImage + y * 24, 24);
    }
    if (IsDXTFormat(CurrentFormat(texture)))
        return false;
    // Set before LoadMemoryBufferIntoTexture uploads, so the upload already sees the texture as
    // non-readable. The error picture is treated the same way.
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return true;
}

// True also covers the error picture, so callers cannot learn from it whether the file decoded.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression compression,
                                 bool markNonReadable)
{
    if (!LoadMemoryBufferIntoTextureInternal(texture, data, size, compression, markNonReadable))
        return false;
    if (IsDXTFormat(CurrentFormat(texture)))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return true;
}

bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression compression)
{
    return LoadMemoryBufferIntoTexture(texture, data, size, compression, false);
}

// The module publishes no script functions and keeps no state.
namespace image_conversion_detail
{
void RegisterModuleICalls_ImageConversion() {}
void InitializeModule_ImageConversion() {}
void CleanupModule_ImageConversion() {}
} // namespace image_conversion_detail

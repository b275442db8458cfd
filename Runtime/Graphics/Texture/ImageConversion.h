#pragma once
// PNG and JPEG files in memory into the pixels of a Texture2D. The decoder is
// chosen by the first byte (0xFF JPEG, 0x89 PNG), the texture takes the
// picture's size (JPEG as RGB24, PNG as ARGB32) with the file's first row as
// its top row, and anything undecodable becomes the 8 x 8 error picture:
//
//   PngDecoder decoder;
//   ImageDecoder::MemoryReadContext source = {data, size};
//   decoder.SetReadFunc(&source, ImageDecoder::MemoryReadFunc);   // reads the header
//   decoder.DecodePixels(pixels, width * 4, true, kTexFormatRGBA32);   // false when failed
//
//   LoadMemoryBufferIntoTexture(*texture, data, size, kLoadImageUncompressed, false);
//
// Library errors come back through jump buffers inside the decoder, never as
// exceptions. A decoder is used by one thread at a time; the loader runs on
// the main thread (it re-initialises and uploads the texture).
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ImageDecoder
{
public:
    typedef size_t (*ReadFunc)(void* user, void* destination, size_t byteCount);
    // The loader's read context: the next byte and the bytes remaining.
    struct MemoryReadContext
    {
        const uint8_t* data;
        size_t remaining;
    };
    static size_t MemoryReadFunc(void* context, void* destination, size_t byteCount);

    ImageDecoder() = default;
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Stores the read function and reads the file's header.
    void SetReadFunc(void* user, ReadFunc read);
    // Writes width x height pixels of the format, rows `rowBytes` apart
    // (bottom row first with `flip`). False when the decoder failed.
    bool DecodePixels(void* destination, size_t rowBytes, bool flip, TextureFormat format);

    bool IsFailed() const { return m_Failed; }
    // Through the stored read function: the bytes that arrived.
    size_t Read(void* destination, size_t byteCount)
    {
        return m_Read != nullptr ? m_Read(m_User, destination, byteCount) : 0;
    }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    virtual void InitDecoder() = 0;
    virtual void DecodePixelsImpl(void* destination, size_t rowBytes, bool flip, TextureFormat format) = 0;
    void Fail()
    {
        m_Failed = true;
        m_Width = m_Height = 0;
    }

    bool m_Failed = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;

private:
    void* m_User = nullptr;
    ReadFunc m_Read = nullptr;
};

struct PngDecoderState;
class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    // Off (the default): chunk CRC errors are ignored quietly.
    void SetCheckCRC(bool check) { m_CheckCRC = check; }
    uint32_t GetCRC() const { return m_CRC; }

protected:
    void InitDecoder() override;
    void DecodePixelsImpl(void* destination, size_t rowBytes, bool flip, TextureFormat format) override;

private:
    void Destroy();
    static void ReadData(struct png_struct_def* png, uint8_t* destination, size_t byteCount);
    struct png_struct_def* m_Png = nullptr;
    struct png_info_def* m_Info = nullptr;
    bool m_CheckCRC = false;
    uint32_t m_CRC = 0;
    std::vector<uint8_t*> m_Rows;
};

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;

protected:
    void InitDecoder() override;
    void DecodePixelsImpl(void* destination, size_t rowBytes, bool flip, TextureFormat format) override;

private:
    void Cleanup();
    struct jpeg_decompress_struct* m_Info = nullptr;
    struct JpegErrorRecord* m_Error = nullptr;
};

// The error picture: 8 x 8 RGB24, white with a red question mark, bottom row first.
extern const uint8_t kDummyErrorImage[192];

// Decodes into the texture, falling back to the error picture; false only
// when the texture cannot take the error picture. With `markNonReadable` the
// texture's CPU copy is given up after the upload, as Apply does.
bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression compression,
                                 bool markNonReadable);
// Everything but the final image-data update.
bool LoadMemoryBufferIntoTextureInternal(Texture2D& texture, const uint8_t* data, size_t size,
                                         LoadImageCompression compression, bool markNonReadable);

/*
 * Unpacks Crunch-compressed texture data into ordinary block-compressed data, keeping the blocks
 * compressed rather than expanding them to pixels. DecompressCrunch checks the record, sizes one
 * buffer for all images, then unpacks level by level, with each level written for all images in
 * one call. SharedTextureData wraps it: its fields are set first, then its format and buffer are
 * handed over by reference to be overwritten with the result.
 */
#include "Runtime/Graphics/Image/CrunchDecompression.h"

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
TextureFormat DecompressedFormat(crnd::crn_format format, TextureFormat fallback)
{
    switch (format)
    {
    case crnd::cCRNFmtDXT1:
        return kTexFormatDXT1;
    case crnd::cCRNFmtDXT3:
        return kTexFormatDXT3;
    case crnd::cCRNFmtDXT5:
        return kTexFormatDXT5;
    case crnd::cCRNFmtETC1:
        return kTexFormatETC_RGB4;
    case crnd::cCRNFmtETC2A:
        return kTexFormatETC2_RGBA8;
    default:
        return fallback;
    }
}

// Common exit for failures: it ends the context if one is still open and empties the output, so a
// caller never sees half-written levels. It returns false so that callers can return its result
// directly.
bool Fail(const char* message, crnd::crnd_unpack_context context, dynamic_array<uint8_t>& out)
{
    if (context != nullptr)
        crnd::crnd_unpack_end(context);
    out.clear();
    ErrorString(message);
    return false;
}
} // namespace

// On entry size and format describe the crunched input; on success they describe the unpacked
// output, and on failure both stay unchanged. The output is emptied before the input is read, so
// data must not point into out.
bool DecompressCrunch(const void* data, uint64_t& size, TextureFormat& format, int mipCount, int width, int height,
                      int imageCount, dynamic_array<uint8_t>& out)
{
    out.clear();
    // A size beyond 32 bits becomes 0 instead of being truncated: 0x100000010 would otherwise pass
    // as 16 bytes.
    const uint32_t inputSize = size > 0xFFFFFFFFull ? 0 : uint32_t(size);
    crnd::crnd_unpack_context context = crnd::crnd_unpack_begin(data, inputSize);
    crnd::crn_texture_info info;
    // The images' pointers come from the record: a record of fewer faces would leave images unwritten.
    if (context == nullptr || !crnd::crnd_get_texture_info(data, inputSize, &info) || width < 1 || height < 1 ||
        imageCount < 0 || (imageCount > 0 && info.m_faces != uint32_t(imageCount)))
        return Fail("Failed getting crunch texture info.", context, out);
    if (info.m_userdata0 != 1)
        return Fail("The texture could not be loaded because it has been encoded with an older version of Crunch. "
                    "This happens with asset bundles that an older release of the engine built.",
                    context, out);
    const TextureFormat decompressed = DecompressedFormat(info.m_format, format);
    const uint64_t imageBytes = CalculateImageMipMapSize(width, height, decompressed);
    const uint64_t total = imageBytes * uint64_t(imageCount);
    if (total > 0)
    {
        out.reserve(size_t(total));
        out.resize_buffer(size_t(total));
        if (out.size() != total)
            return Fail("Failed unpacking crunch mip level.", context, out);
    }
    // Bits per texel times 16 texels, over 8 bits a byte, is times 2: 4 bits give 8-byte blocks.
    const uint32_t blockBytes = crnd::crnd_get_crn_format_bits_per_texel(info.m_format) * 2;
    uint64_t offset = 0;
    int w = width, h = height;
    for (int level = 0; level < mipCount && imageCount > 0; ++level)
    {
        void* pointers[crnd::cCRNMaxFaces];
        // Images lie one after another, each with its own mip chain. With imageBytes 56 and offset
        // 32, image 1 is written from byte 88.
        for (int image = 0; image < imageCount; ++image)
            pointers[image] = out.data() + uint64_t(image) * imageBytes + offset;
        // Bounded by the image's bytes past this level, so no record writes past its image.
        const uint64_t room = offset < imageBytes ? imageBytes - offset : 0;
        // Partial blocks count as whole: width 10 gives 3 blocks, so 24 bytes a row with 8-byte
        // blocks.
        const uint32_t pitch = uint32_t((w + 3) / 4) * blockBytes;
        if (!crnd::crnd_unpack_level(context, pointers, uint32_t(std::min<uint64_t>(room, 0xFFFFFFFFull)), pitch,
                                     uint32_t(level)))
            return Fail("Failed unpacking crunch mip level.", context, out);
        offset += CalculateImageSize(w, h, decompressed);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // The context has been given up by this call, so Fail gets null and does not end it twice.
    if (!crnd::crnd_unpack_end(context))
        return Fail("Failed crunch end.", nullptr, out);
    format = decompressed;
    size = total;
    return true;
}

bool SharedTextureData::GetCrunchDecompressedTextureData(const uint8_t* data, uint64_t dataSize, TextureFormat format,
                                                         int width, int height, int mipCount, int imageCount)
{
    m_Width = width;
    m_Height = height;
    m_MipCount = mipCount;
    m_ImageCount = imageCount;
    m_Format = format;
    uint64_t size = dataSize;
    if (!DecompressCrunch(data, size, m_Format, mipCount, width, height, imageCount, m_Data))
    {
        ErrorString("Decrunching failed.");
        return false;
    }
    // A kit format with no texture format of its own would stay crunched and be unpacked again.
    if (IsCompressedCrunchTextureFormat(m_Format))
    {
        m_Data.clear();
        ErrorString("Decrunching failed.");
        return false;
    }
    // Size is now the unpacked total over all images; the check avoids dividing by zero when there
    // are none.
    m_ImageSize = imageCount > 0 ? size / uint64_t(imageCount) : 0;
    return true;
}

// The source's image size is passed as the byte count of its whole crunched record. Source must be
// another object, since this one's buffer is emptied first.
bool SharedTextureData::GetCrunchDecompressedTextureData(const SharedTextureData& source)
{
    return GetCrunchDecompressedTextureData(source.m_Data.data(), source.m_ImageSize, source.m_Format, source.m_Width,
                                            source.m_Height, source.m_MipCount, source.m_ImageCount);
}

/*
 * Keeps the pixel bytes of a texture's images, each with its mip levels, in one reference-counted
 * block. The constructor sizes the block, Unshare gives the caller a block that no one else holds,
 * and GetImageReference finds one level of one image by its byte offset. The block is empty when
 * it was not allocated or could not be had.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <cstring>

SharedTextureData::SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, uint64_t imageSize,
                                     int imageCount, int mipCount, bool fill, bool allocate)
    : m_Label(label), m_Data(label), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    if (!allocate)
        return;
    // One spare pixel follows the images in an uncompressed format; a compressed one gets none.
    const uint64_t onePixel = IsCompressedTextureFormat(format) ? 0 : uint64_t(GetBytesFromTextureFormat(format));
    const uint64_t bytes = imageSize * uint64_t(std::max(imageCount, 0)) + onePixel;
    // A size that cannot be had leaves the block empty rather than short.
    m_Data.reserve(size_t(bytes));
    m_Data.resize_buffer(size_t(bytes));
    if (fill && !m_Data.empty())
        std::memset(m_Data.data(), 0xCD, m_Data.size());
}

SharedTextureData* SharedTextureData::Unshare()
{
    // A sole holder gets this object back. Otherwise the caller's reference moves to the copy, so
    // the old pointer must not be used after the call.
    if (GetRefCount() == 1)
        return this;
    SharedTextureData* copy = ORRERY_NEW(SharedTextureData, kMemTexture)(kMemTexture);
    copy->m_Data.reserve(m_Data.size());
    copy->m_Data.resize_buffer(m_Data.size());
    if (copy->m_Data.size() == m_Data.size() && !m_Data.empty())
        std::memcpy(copy->m_Data.data(), m_Data.data(), m_Data.size());
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_Format = m_Format;
    copy->m_ImageSize = m_ImageSize;
    copy->m_ImageCount = m_ImageCount;
    copy->m_MipCount = m_MipCount;
    Release();
    return copy;
}

bool SharedTextureData::GetImageReference(ImageReference* out, int image, int mip) const
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    // Each level halves, rounding down and stopping at 1: a width of 5 gives 5, 2, 1, 1. Shifting
    // an int by 32 or more is undefined, hence the test.
    const int width = std::max(1, mip < 32 ? m_Width >> mip : 0);
    const int height = std::max(1, mip < 32 ? m_Height >> mip : 0);
    const uint64_t offset = uint64_t(image) * m_ImageSize + CalculateMipMapOffset(m_Width, m_Height, m_Format, mip);
    if (offset + CalculateImageSize(width, height, m_Format) > m_Data.size())
        return false;
    *out = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_Format), m_Format,
                          const_cast<uint8_t*>(m_Data.data()) + offset);
    return true;
}

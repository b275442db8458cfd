#include "Platform/UIKit/UIImage.h"

#include <png.h>

std::shared_ptr<UIImage> UIImage::imageWithPixels(CGSize size, CGFloat scale, std::vector<uint8_t> rgba)
{
    if (!(scale > 0) || !(size.width >= 0) || !(size.height >= 0) || size.width * scale > 65535 ||
        size.height * scale > 65535)
        return nullptr;
    const int width = int(size.width * scale);
    const int height = int(size.height * scale);
    if (rgba.size() != size_t(width) * size_t(height) * 4)
        return nullptr;
    auto image = std::shared_ptr<UIImage>(new UIImage());
    image->m_Size = size;
    image->m_Scale = scale;
    image->m_PixelWidth = width;
    image->m_PixelHeight = height;
    image->m_Pixels = std::move(rgba);
    return image;
}

std::vector<uint8_t> UIImagePNGRepresentation(const UIImage* image)
{
    if (image == nullptr || image->pixelWidth() == 0 || image->pixelHeight() == 0)
        return {};
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image->pixelWidth());
    png.height = png_uint_32(image->pixelHeight());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    const png_int_32 stride = png_int_32(image->pixelWidth() * 4);
    // First pass sizes the buffer, the second writes it.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image->rgba().data(), stride, nullptr))
    {
        png_image_free(&png);
        return {};
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image->rgba().data(), stride, nullptr))
        bytes.clear();
    else
        bytes.resize(size);
    png_image_free(&png);
    return bytes;
}

/*
 * Builds images from raw RGBA pixels or PNG files and encodes them back to PNG, using libpng's
 * simplified png_image calls. A lookup by name only chooses a bundle path; the file loader then
 * reads the whole file, checks its dimensions, decodes it and takes the scale from the file name.
 * Failures come back as a null image or an empty byte vector.
 */
#include "Platform/UIKit/UIImage.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/Logging/LogAssert.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace uikit_image
{
// PNG files of launch images stay far below this; it bounds what a bad file can make us read.
constexpr long kMaxFileSize = 64l * 1024 * 1024;

// The N of a trailing "@<N>x" in the file name (before ".png" and any "~device"), else 1.
int ScaleOfName(const std::string& path)
{
    // Without a slash, find_last_of gives npos and adding 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
        name.resize(name.size() - 4);
    // The device part goes before the suffix test: "Icon@2x~ipad.png" becomes "Icon@2x", which
    // gives 2.
    const size_t tilde = name.find('~');
    if (tilde != std::string::npos)
        name.resize(tilde);
    // Exactly one digit from 1 to 9 counts. "Icon@10x" has '1' where '@' is expected, so it gives
    // 1.
    if (name.size() >= 3 && name[name.size() - 1] == 'x' && name[name.size() - 3] == '@' &&
        name[name.size() - 2] >= '1' && name[name.size() - 2] <= '9')
        return name[name.size() - 2] - '0';
    return 1;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    struct stat info;
    // Only regular files pass, which keeps out directories, and pipes whose opening could block.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        ErrorStringMsg("UIImage: %s is not a readable file", path.c_str());
        return false;
    }
    // Checked before the buffer is sized, so an oversized file costs no allocation.
    if (info.st_size > kMaxFileSize)
    {
        ErrorStringMsg("UIImage: %s is larger than %ld bytes: refused", path.c_str(), kMaxFileSize);
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        ErrorStringMsg("UIImage: %s cannot be opened", path.c_str());
        return false;
    }
    bytes.resize(size_t(info.st_size));
    // A short read, for instance of a file that shrank after stat, counts as failure. An empty
    // file passes here and is rejected by the PNG decoder.
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!ok)
        ErrorStringMsg("UIImage: %s could not be read", path.c_str());
    return ok;
}
} // namespace uikit_image

std::shared_ptr<UIImage> UIImage::imageWithPixels(CGSize size, CGFloat scale, std::vector<uint8_t> rgba)
{
    // The negated comparisons also refuse NaN, which would slip through tests such as scale <= 0.
    if (!(scale > 0) || !(size.width >= 0) || !(size.height >= 0) || size.width * scale > 65535 ||
        size.height * scale > 65535)
        return nullptr;
    // The conversion drops fractions: 33.5 points at scale 3 is 100.5, so 100 pixels. A square of
    // that size needs 100 * 100 * 4 = 40000 bytes.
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

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!uikit_image::ReadFile(path, bytes))
        return nullptr;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    // Reads only the PNG header, so the dimensions can be checked before memory is allocated for
    // the pixels.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    {
        ErrorStringMsg("UIImage: %s is not a PNG image (%s)", path.c_str(), png.message);
        png_image_free(&png);
        return nullptr;
    }
    if (png.width == 0 || png.height == 0 || png.width > png_uint_32(kUIImageMaxPixelSide) ||
        png.height > png_uint_32(kUIImageMaxPixelSide))
    {
        ErrorStringMsg("UIImage: %s is %u x %u pixels, beyond %d on a side: refused", path.c_str(), png.width,
                       png.height, kUIImageMaxPixelSide);
        png_image_free(&png);
        return nullptr;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on the format. It also makes libpng convert
    // other PNG colour types to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows. On success libpng releases its own state, so
    // the path below needs no png_image_free.
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr))
    {
        ErrorStringMsg("UIImage: %s is a damaged PNG image (%s)", path.c_str(), png.message);
        png_image_free(&png);
        return nullptr;
    }
    // Made here, not by imageWithPixels: points * scale need not give the pixels back exactly.
    const CGFloat scale = uikit_image::ScaleOfName(path);
    auto image = std::shared_ptr<UIImage>(new UIImage());
    // A 1125 x 2436 file named "@3x" measures 375 x 812 points.
    image->m_Size = CGSize{CGFloat(png.width) / scale, CGFloat(png.height) / scale};
    image->m_Scale = scale;
    image->m_PixelWidth = int(png.width);
    image->m_PixelHeight = int(png.height);
    image->m_Pixels = std::move(rgba);
    return image;
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name)
{
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
        base.resize(base.size() - 4);
    if (base.empty())
        return nullptr;
    NSBundle* bundle = NSBundle::mainBundle();
    // A name ending in "@2x" to "@9x" skips the search and is looked up as it stands.
    if (uikit_image::ScaleOfName(base) == 1)
        for (int s = int(std::lround(UIScreen::mainScreen()->scale())); s >= 2; --s)
        {
            // At screen scale 3 this tries "@3x", then "@2x". The first file found is final: if it
            // fails to decode, the result is null and no lower scale is tried.
            const std::string path = bundle->pathForResource(base + "@" + std::to_string(s) + "x", "png");
            if (!path.empty())
                return imageWithContentsOfFile(path);
        }
    const std::string path = bundle->pathForResource(base, "png");
    return path.empty() ? nullptr : imageWithContentsOfFile(path);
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
    // Rows are tightly packed, four bytes per pixel, as both factories store them.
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

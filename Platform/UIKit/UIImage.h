#pragma once
// A bitmap image, as UIKit hands one out (a player's photo, an achievement's
// picture, a launch image of the bundle): its size in points, its scale and its
// pixels, 8-bit RGBA rows from the top. UIImagePNGRepresentation encodes it as a
// PNG file's bytes; imageNamed and imageWithContentsOfFile read PNG files.
//
//   auto photo = UIImage::imageWithPixels(CGSize{76, 76}, 1, rgba);   // 76 x 76 x 4 bytes
//   std::vector<uint8_t> png = UIImagePNGRepresentation(photo.get());
//   auto launch = UIImage::imageNamed("LaunchImage");   // LaunchImage@3x.png, @2x, then .png
//
// A file's scale is the "@<N>x" at the end of its name (1 without one); its
// size in points is its pixels divided by the scale. Unreadable, corrupt or
// oversized files give a null image and a logged error.
// Immutable once made; any thread.
#include "Platform/UIKit/UIGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UIImage
{
public:
    // Null when the pixels do not fill size * scale (rounded down) texels of 4 bytes.
    static std::shared_ptr<UIImage> imageWithPixels(CGSize size, CGFloat scale, std::vector<uint8_t> rgba);
    // The main bundle's PNG image of that name: a name without its own "@<N>x"
    // is looked up at the main screen's scale first (rounded, down to 2x), then
    // without a suffix. Null when none is found; a missing file logs nothing.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // The PNG file at `path`; null, with a logged error, when it cannot be read.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

    CGSize size() const { return m_Size; }
    CGFloat scale() const { return m_Scale; }
    int pixelWidth() const { return m_PixelWidth; }
    int pixelHeight() const { return m_PixelHeight; }
    const std::vector<uint8_t>& rgba() const { return m_Pixels; }

private:
    CGSize m_Size;
    CGFloat m_Scale = 1;
    int m_PixelWidth = 0;
    int m_PixelHeight = 0;
    std::vector<uint8_t> m_Pixels;
};

// Larger PNG files are refused (the decoder would need width * height * 4 bytes).
constexpr int kUIImageMaxPixelSide = 16384;

// The image as a PNG file's bytes; empty for a null image or when encoding fails.
std::vector<uint8_t> UIImagePNGRepresentation(const UIImage* image);

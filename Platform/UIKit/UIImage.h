#pragma once
// A bitmap image, as UIKit hands one out (a player's photo, an achievement's
// picture): its size in points, its scale and its pixels, 8-bit RGBA rows from
// the top. UIImagePNGRepresentation encodes it as a PNG file's bytes.
//
//   auto photo = UIImage::imageWithPixels(CGSize{76, 76}, 1, rgba);   // 76 x 76 x 4 bytes
//   std::vector<uint8_t> png = UIImagePNGRepresentation(photo.get());
//
// Immutable once made; any thread.
#include "Platform/UIKit/UIGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class UIImage
{
public:
    // Null when the pixels do not fill size * scale (rounded down) texels of 4 bytes.
    static std::shared_ptr<UIImage> imageWithPixels(CGSize size, CGFloat scale, std::vector<uint8_t> rgba);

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

// The image as a PNG file's bytes; empty for a null image or when encoding fails.
std::vector<uint8_t> UIImagePNGRepresentation(const UIImage* image);

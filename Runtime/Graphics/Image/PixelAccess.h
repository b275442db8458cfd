#pragma once
// Reading and writing pixels of CPU images in any texture format: single
// pixels with 8-bit or float colours, wrapped and bilinear samples, rectangles
// (decoding just the blocks they touch for ETC, ETC2 and ASTC), and mip chains
// generated in place.
//
//   WritePixel(bytes, ColorRGBA32(255, 128, 0, 200), kTexFormatARGB4444);   // 0xCF80
//   ColorRGBAf c = GetImagePixelBilinear(data, w, h, format, 0, 0, u, v);   // wrap u and v repeat
//   GetImagePixelBlock(data, w, h, kTexFormatETC2_RGBA8, x, y, 8, 8, colours);
//   CreateMipMap(chain, 256, 256, 1, kTexFormatRGBA32);                     // levels 1 to 8
//
// Errors are logged and the call returns (false where it returns a result).
// Stateless: callers may run these on worker threads on disjoint images.
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/RGB9E5.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

// Wrap mode 0 repeats, every other value clamps.
void WritePixel(uint8_t* dest, const ColorRGBA32& color, TextureFormat format);
void WritePixel(uint8_t* dest, const ColorRGBAf& color, TextureFormat format);
// The colour is left as it was for a format that cannot be read.
void ReadPixelImpl(const uint8_t* source, TextureFormat format, ColorRGBA32& out);
void ReadPixelImpl(const uint8_t* source, TextureFormat format, ColorRGBAf& out);

void SetImagePixel(ImageReference& image, int x, int y, int wrapU, int wrapV, const ColorRGBAf& color);
template <class T> T GetImagePixel(const ImageReference& image, int x, int y);
template <class T>
T GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, int wrapU, int wrapV, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, int wrapU, int wrapV,
                                 float u, float v);
// bw x bh colours, row after row; T is ColorRGBAf or ColorRGBA32.
template <class T>
bool GetImagePixelBlock(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, T* out);
bool SetImagePixelBlock(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, int colorCount, const ColorRGBAf* colors);

// The decoded blocks covering a rectangle of a compressed image. The pixel for
// (x + i, y + j) is at index (x - x0 + i) + (y - y0 + j) x regionWidth, where
// (x0, y0) is (x, y) rounded down to the block edge. The caller frees `buffer`
// with FreeDecompressedRegion.
struct DecompressedRegion
{
    uint8_t* buffer = nullptr; // RGBA32 bytes, or RGBAFloat when isFloat
    int blockEdge = 0;
    int regionWidth = 0;
    bool isFloat = false;
};
DecompressedRegion HandleDecompression(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                       int blockWidth, int blockHeight);
void FreeDecompressedRegion(DecompressedRegion& region);
// Copies blockWidth x blockHeight pixels of a region, starting at (offsetX, offsetY) in it.
void CopyOutput(const DecompressedRegion& region, int offsetX, int offsetY, int blockWidth, int blockHeight,
                ColorRGBA32* out);
void CopyOutput(const DecompressedRegion& region, int offsetX, int offsetY, int blockWidth, int blockHeight,
                ColorRGBAf* out);

// Fills mip levels 1 to n - 1 of a chain whose level 0 (width x height x depth,
// slice after slice) is present; each level follows the one before.
void CreateMipMap(uint8_t* data, int width, int height, int depth, TextureFormat format);

template <> ColorRGBAf GetImagePixel<ColorRGBAf>(const ImageReference& image, int x, int y);
template <>
ColorRGBAf GetImagePixel<ColorRGBAf>(const uint8_t* data, int width, int height, TextureFormat format, int wrapU,
                                     int wrapV, int x, int y);
template <>
bool GetImagePixelBlock<ColorRGBAf>(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                    int blockWidth, int blockHeight, ColorRGBAf* out);
template <>
bool GetImagePixelBlock<ColorRGBA32>(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                     int blockWidth, int blockHeight, ColorRGBA32* out);

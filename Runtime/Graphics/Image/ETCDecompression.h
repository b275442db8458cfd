#pragma once
// ETC1, ETC2 and EAC images decoded on the CPU into RGBA32, RGB565 or RGBA4444,
// for devices that cannot sample them. Blocks follow the Khronos ETC2/EAC
// formats; EAC values are decoded in 8 bits.
//
//   DecompressETC2_RGB8_RGBA8888(rgba, blocks, width, height, width, height);
//   DecompressEAC_RG_RG01(rgba, blocks, w, h, w, h);          // (R, G, 0, 255)
//   DecompressETC2_RGB8_RGBA8888_Downscaled(half, blocks, w, h, w / 2, h / 2);
//
// Every decoder takes (destination, source, width, height, destination width,
// destination height): the source image's size in texels and the destination's,
// whose rows are destination width pixels apart. A destination at least as large
// as the source gets every texel; a smaller one gets the half-size image (2 x 2
// texels a block). Writes never leave the destination rectangle.
// Reentrant: each call takes its 64-byte working block from the calling thread's
// temporary allocator.
#include <cstdint>

void DecompressETC2_RGB8_RGB565(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressETC2_RGB8A1_RGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                    int dstHeight);
void DecompressETC2_RGBA8_RGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                   int dstHeight);
void DecompressETC2_RGB8_RGBA8888(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressETC2_RGB8_RGBA8888_Downscaled(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                             int dstHeight);
void DecompressETC2_RGB8A1_RGBA8888(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                    int dstHeight);
void DecompressETC2_RGB8A1_RGBA8888_Downscaled(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                               int dstHeight);
void DecompressETC2_RGBA8_RGBA8888(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                   int dstHeight);
void DecompressETC2_RGBA8_RGBA8888_Downscaled(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                              int dstHeight);
void DecompressEAC_R_R001(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressEAC_RG_RG01(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);

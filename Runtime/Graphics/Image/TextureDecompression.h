#pragma once
// CPU decoding of block-compressed texture formats, for GPUs that cannot sample
// them: the texture is decoded into plain pixels and those are uploaded instead.
//
//   if (NeedToDecompressTextureFormat(format))
//       DecompressNativeTextureFormat(format, kTexFormatRGBA32, w, h, blocks, w, h, rgba);
//
// Reentrant; working memory lives on the stack.
#include "Runtime/Graphics/GraphicsFormat.h"

// True for a block-compressed texture format the device's capabilities cannot sample.
bool NeedToDecompressTextureFormat(TextureFormat format);
// Decodes the width x height image `source` into `destination`, whose rows are
// destWidth pixels apart. True when the format has a decoder here: PVRTC at 2
// and 4 bits per texel (30 to 33, power-of-two sizes), written as RGBA32
// whatever destination format is asked for. False, writing nothing, otherwise.
bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                   const void* source, int destWidth, int destHeight, void* destination);

// PVRTC (first version) into RGBA32 rows destWidth pixels apart; the classic
// reference decode with fixed integer arithmetic. Sizes must be powers of two.
void DecompressPVRTC(const uint8_t* source, int width, int height, bool twoBitsPerTexel, int destWidth, int destHeight,
                     uint8_t* destination);
// The number of block (bx, by) in a PVRTC image of xBlocks x yBlocks blocks (both powers of two).
uint32_t PVRTCBlockNumber(int xBlocks, int yBlocks, int bx, int by);

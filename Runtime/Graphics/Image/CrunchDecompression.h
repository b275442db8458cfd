#pragma once
// Crunched texture data (formats 28, 29, 64 and 65) into the block format it
// encodes, through the crunch decompression kit.
//
//   dynamic_array<uint8_t> blocks(kMemTempAlloc);
//   uint64_t size = crunchedBytes;
//   TextureFormat format = kTexFormatDXT1Crunched;
//   if (DecompressCrunch(data, size, format, mipCount, width, height, 1, blocks))
//       ... blocks hold `size` bytes of DXT1, every image with its whole chain ...
//
// Any thread; failures are logged errors without an object.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>

// On success `out` (under its own label) holds the images back to back, each
// the size of its whole mip chain in the decompressed format, with `size` and
// `format` set to the result; on failure `out` is left empty.
bool DecompressCrunch(const void* data, uint64_t& size, TextureFormat& format, int mipCount, int width, int height,
                      int imageCount, dynamic_array<uint8_t>& out);

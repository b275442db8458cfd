#pragma once
// Copies between textures of any kind on the device — whole, one element (array
// slice or cube face) with every mip, one mip of one element, or a region of one
// mip — and the same copy on their CPU pixels when both hold them, so the two
// stay in step. Every misuse logs one error and copies nothing.
//
//   CopyTexture(*source, *dest);                                  // whole texture
//   CopyTexture(*source, 0, 2, *dest, 3, 0);                      // mip 2 of slice 0 into mip 0 of slice 3
//   CopyTexture(*source, 0, 0, 8, 8, 16, 16, *dest, 0, 0, 0, 0);  // a 16 x 16 region
//
// Main thread.
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

class Texture;

bool CopyTexture(Texture* source, Texture* dest);
bool CopyTexture(Texture* source, int sourceElement, Texture* dest, int destElement);
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, Texture* dest, int destElement, int destMip);
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                 Texture* dest, int destElement, int destMip, int destX, int destY);

// The CPU pixels of one element and their format: null and -1 for kinds
// without CPU pixels, or when the texture holds none.
void GetTextureDataPointerAndFormat(Texture* texture, int element, uint8_t** data, TextureFormat* format);

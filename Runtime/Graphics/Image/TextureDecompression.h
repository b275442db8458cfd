#pragma once
// CPU decoding of block-compressed texture formats, for devices that cannot
// sample them (the decoded pixels are uploaded instead) and for CPU reads of
// compressed textures: the support test, the console warning per format
// family, and the dispatcher to the ETC/EAC, PVRTC and ASTC decoders.
//
//   if (NeedToDecompressTextureFormat(format))
//   {
//       PrintWarningAboutDecompressingTexture(format);            // once per upload
//       DecompressNativeTextureFormat(format, kTexFormatRGBA32, w, h, blocks, w, h, rgba);
//   }
//
// Reentrant: every decoder's working memory is per call. ASTC contexts (one set
// per block size, from libastcenc) are made on first use under a flag and a
// mutex and lent to one caller at a time, so the first ASTC decode may happen on
// any thread.
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

// True for a compressed format the device's capabilities do not list as
// sampleable; false for every format outside the compressed set.
bool NeedToDecompressTextureFormat(TextureFormat format);
// One console line naming the format family ("WARNING: ETC2 texture format is
// not supported, decompressing texture").
void PrintWarningAboutDecompressingTexture(TextureFormat format);

// Decodes the width x height image `source` into `destination`, whose rows are
// destWidth pixels apart (at least width x height pixels; callers pass the same
// size or the size rounded up to whole blocks). ETC formats honour RGBA32,
// RGB565 and RGBA4444 destinations; every other decoder writes RGBA32 (and
// refuses destination formats of fewer than four bytes a pixel). False,
// writing nothing, when the format has no decoder here, when an ETC source is
// asked for a destination format its decoder does not write, and when a PVRTC
// image is not a power of two on both sides.
bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                   const void* source, int destWidth, int destHeight, void* destination);
bool DecompressNativeTextureFormatWithMipLevel(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                               int mipLevel, const void* source, int destWidth, int destHeight,
                                               void* destination);

// ETC decoder selection by destination format; false when none is listed.
bool DecompressETC2_RGB(TextureFormat dstFormat, bool halfSize, uint8_t* dst, const uint8_t* src, int width, int height,
                        int dstWidth, int dstHeight);
bool DecompressETC2_RGBA1(TextureFormat dstFormat, bool halfSize, uint8_t* dst, const uint8_t* src, int width,
                          int height, int dstWidth, int dstHeight);
bool DecompressETC2_RGBA8(TextureFormat dstFormat, bool halfSize, uint8_t* dst, const uint8_t* src, int width,
                          int height, int dstWidth, int dstHeight);

// ASTC (16 bytes a block, blocks row-major) into RGBA32 through libastcenc in
// its linear LDR profile; partial edge blocks are clipped, min(destHeight,
// height) rows are written. False when the codec reports an error.
bool DecompressASTC(const uint8_t* source, int width, int height, int destWidth, int destHeight, uint8_t* destination,
                    int blockWidth, int blockHeight);

class ASTCCodec
{
public:
    // Readies the shared codec state once per process (flag, then mutex).
    static void EnsureInitialized();
};
// The codec's error hook: prints "ASTCenc: Internal error: File=%s Line=%d".
void astc_codec_internal_error(const char* filename, int linenumber);

// PVRTC (first version) into RGBA32 rows destWidth pixels apart; the classic
// reference decode with fixed integer arithmetic. False, writing nothing,
// unless both sides are powers of two.
bool DecompressPVRTC(const uint8_t* source, int width, int height, bool twoBitsPerTexel, int destWidth, int destHeight,
                     uint8_t* destination);
// The number of block (bx, by) in a PVRTC image of xBlocks x yBlocks blocks (both powers of two).
uint32_t PVRTCBlockNumber(int xBlocks, int yBlocks, int bx, int by);

// A decoded DXT5nm normal map (x in alpha, y in green) as a plain one: red x,
// blue z (0 to 255), alpha 255. The image form needs tightly packed RGBA32.
struct ImageReference;
void ConvertDXT5nmNormalMapToPlain(uint8_t* rgba, int pixelCount);
void ConvertDXT5nmNormalMapToPlain(const ImageReference& image);

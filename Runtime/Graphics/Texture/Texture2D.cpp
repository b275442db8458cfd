/*
 * Implements the two-dimensional texture: creating its pixels, reading them from a record,
 * changing them on the CPU, fitting them to the sizes the device takes, and uploading them. The
 * pixels sit in a reference-counted SharedTextureData, and code that writes to them unshares it
 * first so that other holders keep their contents. UploadTexture sends a scaled image under the
 * main id and, where the sizes differ, a padded one under a second, unscaled id, then drops the
 * CPU pixels unless the texture is readable. On load, streamed pixels are queued from the loading
 * thread and finished in AwakeFromLoad, while inline pixels are uploaded there directly. The free
 * functions hold the size and mip rules that creation, extraction and upload share.
 */
#include "Runtime/Graphics/Texture/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/TextureRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"


#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
const uint32_t kRecordSizeFlags = 16;
const uint32_t kRecordKindFlags = 1;

int MaxTextureSize()
{
    const int size = GetGraphicsCaps().m_MaxTextureSize;
    // A device that reports no limit is taken to accept the largest size the class allows.
    return size > 0 ? size : Texture2D::kMaxSize;
}

int MipSide(int side, int mip)
{
    // The test on mip keeps the shift defined, since shifting a 32-bit int by 32 or more is not. A
    // side of 100 gives 100, 50, 25, 12, 6, 3, 1 and then stays at 1.
    return std::max(1, mip < 31 ? side >> mip : 0);
}

int Log2OfNextPowerOfTwo(int value)
{
    // Rounds up: 64 gives 6, 65 gives 7, and values up to 1 give 0. The bound of 30 keeps the
    // shifted value inside a positive int.
    int log = 0;
    while ((1 << log) < value && log < 30)
        ++log;
    return log;
}

// Whether the whole blocks a decoder reads for a mip lie inside the data: sizes
// that are not whole blocks store fewer bytes for some formats.
bool CompressedMipFits(const SharedTextureData& data, const uint8_t* pixels, int width, int height)
{
    const int edge = std::max(1, GetBlockEdgeFromTextureFormat(data.m_Format));
    const int blocksX = (width + edge - 1) / edge, blocksY = (height + edge - 1) / edge;
    // Takes the larger of the size for whole blocks and the size for the exact sides. With an edge
    // of 4, a 10x6 mip spans 3 by 2 blocks and is measured as 12x8.
    const uint64_t needed = std::max(CalculateImageSize(blocksX * edge, blocksY * edge, data.m_Format),
                                     CalculateImageSize(width, height, data.m_Format));
    const uint64_t offset = uint64_t(pixels - data.m_Data.data());
    // The offset is tested first because the subtraction is unsigned and would wrap to a huge
    // value for a mip that starts past the end.
    return offset <= data.m_Data.size() && needed <= data.m_Data.size() - offset;
}

// Logs the text only the first time the same text and object are seen.
void LogRepeatingError(const core::string& text, int instanceID)
{
    // The set lives as long as the process, so code that hits the same error on a texture every
    // frame logs it once. Another text or another object is a new key and is logged again.
    static std::set<std::pair<std::string, int>> seen;
    if (seen.emplace(std::string(text.c_str()), instanceID).second)
        ErrorStringObject(text.c_str(), instanceID);
}

} // namespace

MemLabelId TextureDataLabelFor(const Object& texture)
{
    // Pixels follow the texture's own label only when that is the texture cache; any other label
    // is replaced by the general texture label.
    return texture.GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Formats 2, 7 and 13 are 16-bit words and format 6 32-bit words: they swap per word.
void ConvertTextureEndianess(TextureFormat format, uint8_t* data, uint64_t size)
{
    const int f = int(format);
    // The loop bounds leave an incomplete last word alone: 5 bytes of a 16-bit format swap two
    // pairs and keep the fifth byte. Applying the swap twice restores the data, which is why the
    // writer and the reader can share it.
    if (f == 2 || f == 7 || f == 13)
        for (uint64_t i = 0; i + 1 < size; i += 2)
            std::swap(data[i], data[i + 1]);
    else if (f == 6)
        for (uint64_t i = 0; i + 3 < size; i += 4)
        {
            // The two swaps reverse the word: bytes 0 1 2 3 become 3 2 1 0.
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
}

// ---------------------------------------------------------------------------
// Size rules

bool IsNPOTTextureAllowed(bool hasMips)
{
    // A support value of 0 allows only powers of two, 1 allows other sizes without mips, and 2
    // allows them with mips as well.
    const int support = GetGraphicsCaps().m_NPOTSupport;
    return hasMips ? support == 2 : support != 0;
}

// Rounds up to the format's multiple first and then, where the device needs it, to a power of two.
// With a multiple of 4, a size of 98 becomes 100 under full support and 128 without it.
int GetNextAllowedTextureSize(int size, bool hasMips, TextureFormat format)
{
    const int multiple = std::max(1, GetTextureSizeAllowedMultiple(format));
    size = (size + multiple - 1) / multiple * multiple;
    return IsNPOTTextureAllowed(hasMips) ? size : NextPowerOfTwoSize(size);
}

// Compares the rounded-up logarithms of both sides and lets the larger difference win. A 256x256
// source for a 64x64 target gives 8 - 6 = 2, and so does 256x64, whose level 2 is only 16 high.
// Enlarging gives a negative difference, which becomes 0. The result can lie beyond the source's
// chain, so callers clamp it to their mip count.
int SourceMipLevelForBlit(int sourceWidth, int sourceHeight, int destWidth, int destHeight)
{
    const int level = std::max(Log2OfNextPowerOfTwo(sourceWidth) - Log2OfNextPowerOfTwo(destWidth),
                               Log2OfNextPowerOfTwo(sourceHeight) - Log2OfNextPowerOfTwo(destHeight));
    return std::max(level, 0);
}

// Moves data, width and height past the levels that are not sent, in two stages: first the
// requested ones, then more until the device's size limit is met. False means that even the last
// level is too large, and the caller must not send the image.
bool SkipMipLevelsForTextureUpload(int requested, TextureFormat format, int mipCount, const uint8_t*& data, int& width,
                                   int& height, int& skipped, bool largerThanData)
{
    int level = 0;
    // Searches down from the request for a level that leaves both sides at 8 or more. For 64x16
    // and a request of 3, level 3 (8x2) and level 2 (16x4) fail, and level 1 (32x8) is taken. If
    // none fits, nothing is skipped at this stage.
    for (int l = requested; l >= 1; --l)
        if (MipSide(width, l) >= 8 && MipSide(height, l) >= 8 && (width >> l) >= 8 && (height >> l) >= 8)
        {
            // An image enlarged from smaller data gives up one level less, so a request of 1 skips
            // none.
            level = l - (largerThanData ? 1 : 0);
            break;
        }
    // At least one level always remains: a chain of 3 allows 2 to be skipped, whatever was
    // requested.
    skipped = std::max(0, std::min(level, mipCount - 1));
    auto skipOne = [&]
    {
        // The byte size must be taken before the sides are halved, because data still stands at
        // the start of the level being skipped.
        data += CalculateImageSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    };
    for (int i = 0; i < skipped; ++i)
        skipOne();
    const int maxSize = MaxTextureSize();
    // The floor of 8 does not count here, as the device cannot take the larger levels at all. With
    // a limit of 4096, a width of 16384 skips two levels.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        skipOne();
        ++skipped;
    }
    return width <= maxSize && height <= maxSize;
}

bool UploadTexture2DData(const UploadTextureDataParams& params)
{
    // Crunched data is unpacked into temporary memory and sent through this function again. A
    // result that is still crunched is refused below, so there is at most one such extra pass.
    if (IsCompressedCrunchTextureFormat(params.format))
    {
        if (params.data == nullptr)
            return false;
        dynamic_array<uint8_t> blocks(kMemTempAlloc);
        // Local copies, because the decompression replaces both values with those of the unpacked
        // blocks.
        uint64_t size = params.dataSize;
        TextureFormat format = params.format;
        // A kit format with no texture format of its own stays crunched: refused rather than unpacked again.
        if (!DecompressCrunch(params.data, size, format, params.mipCount, params.width, params.height, 1, blocks) ||
            IsCompressedCrunchTextureFormat(format))
        {
            ErrorString(Format("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", params.width,
                               params.height, int(format), params.mipCount)
                            .c_str());
            return false;
        }
        UploadTextureDataParams decompressed = params;
        decompressed.data = blocks.data();
        decompressed.dataSize = size;
        decompressed.format = format;
        decompressed.uploadFlags = TextureUploadFlags(params.uploadFlags & ~1);
        return UploadTexture2DData(decompressed);
    }
    GfxDevice& device = params.device != nullptr ? *params.device : GetUncheckedGfxDevice();
    // Leaves at least one level to send, and treats a negative limit as 0.
    const int skip = std::max(0, std::min(params.masterTextureLimit, params.mipCount - 1));
    const uint8_t* data = params.data;
    int width = params.width, height = params.height, skipped = 0;
    static const uint8_t kPlaceholder[4] = {255, 128, 128, 255};
    TextureFormat format = params.format;
    uint64_t size = params.dataSize;
    int mipCount = params.mipCount;
    if (SkipMipLevelsForTextureUpload(skip, format, mipCount, data, width, height, skipped, params.largerThanData))
    {
        // data now points past the skipped levels, so the distance from the start is what no
        // longer needs sending. Skipping the top of a 256x256 image with 4 bytes per texel takes
        // off 262144 bytes.
        size -= uint64_t(data - params.data);
        mipCount -= skipped;
    }
    else
    {
        // Too large for the device even at its smallest level.
        data = kPlaceholder;
        // The placeholder is a single texel of 4 bytes, so size, sides, mip count and format
        // change together. Keeping any of the texture's own values would make the device read
        // beyond it.
        size = 4;
        width = height = 1;
        mipCount = 1;
        format = kTexFormatARGB32;
    }
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(format, params.colorSpace != 0);
    device.UploadTexture2D(params.textureID, kTexDim2D, data, int(size), width, height, graphicsFormat, mipCount,
                           params.uploadFlags, params.usageMode);
    // A placeholder counts as success too; false is left for crunched data that is missing or
    // cannot be unpacked.
    return true;
}

// ---------------------------------------------------------------------------
// Image extraction

bool ExtractImage(const SharedTextureData& source, ImageReference* dest, int blitMode, bool useSourceMip,
                  int imageIndex)
{
    // The mip offsets used below do not apply to crunched data, so the whole source is unpacked
    // into a temporary copy and the call starts over on that.
    if (IsCompressedCrunchTextureFormat(source.m_Format))
    {
        SharedTextureData decompressed(kMemTempAlloc);
        return decompressed.GetCrunchDecompressedTextureData(source) &&
               ExtractImage(decompressed, dest, blitMode, useSourceMip, imageIndex);
    }
    if (dest == nullptr || source.m_Data.empty() || imageIndex < 0 || imageIndex >= source.m_ImageCount)
        return false;
    int mip =
        useSourceMip ? SourceMipLevelForBlit(source.m_Width, source.m_Height, dest->GetWidth(), dest->GetHeight()) : 0;
    // The level picked by size may not exist: 512x512 without mips for a 64x64 target asks for
    // level 3 and gets level 0.
    mip = std::max(0, std::min(mip, source.m_MipCount - 1));
    const int width = MipSide(source.m_Width, mip), height = MipSide(source.m_Height, mip);
    const uint8_t* pixels = source.GetImagePointer(imageIndex) +
                            CalculateMipMapOffset(source.m_Width, source.m_Height, source.m_Format, mip);
    // Declared outside the branch because image may point into its pixels, which must stay alive
    // until the blit at the end.
    Image decompressed;
    ImageReference image;
    if (IsCompressedTextureFormat(source.m_Format))
    {
        // Decoding works in whole blocks, so the buffer is padded: with an edge of 4, a 10x10 mip
        // is decoded into 12x12, and the clip below takes the 10x10 out again.
        const int edge = std::max(4, GetBlockEdgeFromTextureFormat(source.m_Format));
        const int paddedWidth = (width + edge - 1) / edge * edge, paddedHeight = (height + edge - 1) / edge * edge;
        // Tested before the decoder runs, so a source that is too short ends here and is not read
        // past its end.
        if (!CompressedMipFits(source, pixels, width, height))
            return false;
        decompressed.SetImage(paddedWidth, paddedHeight, kTexFormatRGBA32, false);
        if (decompressed.IsEmpty() ||
            !DecompressNativeTextureFormatWithMipLevel(source.m_Format, kTexFormatRGBA32, width, height, mip, pixels,
                                                       paddedWidth, paddedHeight, decompressed.GetImageData()))
            return false;
        image = decompressed.ClipImage(0, 0, width, height);
    }
    else
        image = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, source.m_Format), source.m_Format,
                               const_cast<uint8_t*>(pixels));
    if (blitMode != 0)
        dest->BlitImage(image, ImageReference::BlitMode(blitMode));
    else
    {
        // Mode 0 does not scale. The image lands at the origin, and the part of the target outside
        // its width and height is then padded from its border.
        dest->BlitImage(0, 0, image);
        PadImageBorder(*dest, width, height);
    }
    return true;
}

// Fills one mip of dest from the source mip that best matches its size. Compressed data can be
// copied block by block, which keeps its format; otherwise ExtractImage decodes it and either
// scales or copies. Nothing happens when the source has no size or dest has no memory.
void ExtractMipLevel(const SharedTextureData& source, SharedTextureData& dest, int imageIndex, int mip,
                     bool allowCompressedCopy, bool bilinear)
{
    if (source.m_Width == 0 || source.m_Height == 0 || dest.m_Data.empty())
        return;
    if (allowCompressedCopy && IsCompressedTextureFormat(dest.m_Format))
    {
        const int destWidth = MipSide(dest.m_Width, mip), destHeight = MipSide(dest.m_Height, mip);
        int sourceMip = SourceMipLevelForBlit(source.m_Width, source.m_Height, destWidth, destHeight);
        sourceMip = std::max(0, std::min(sourceMip, source.m_MipCount - 1));
        const uint8_t* from = source.GetImagePointer(imageIndex) +
                              CalculateMipMapOffset(source.m_Width, source.m_Height, source.m_Format, sourceMip);
        uint8_t* to =
            dest.GetImagePointer(imageIndex) + CalculateMipMapOffset(dest.m_Width, dest.m_Height, dest.m_Format, mip);
        // A single format is passed for both sides, so source and dest must share it on this path.
        BlitCopyCompressedImage(dest.m_Format, from, MipSide(source.m_Width, sourceMip),
                                MipSide(source.m_Height, sourceMip), to, destWidth, destHeight, true);
        return;
    }
    ImageReference target;
    if (dest.GetImageReference(&target, imageIndex, mip))
        ExtractImage(source, &target, bilinear ? ImageReference::BLIT_BILINEAR_SCALE : ImageReference::BLIT_COPY, true,
                     imageIndex);
}

// ---------------------------------------------------------------------------
// Texture2D

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_UnscaledTextureID(GetUncheckedGfxDevice().CreateTextureID())
{
}

// This may run after MainThreadCleanup. The flags are cleared and the id is invalid by then, so
// the second pass only has CPU pixels left to release.
Texture2D::~Texture2D()
{
    DestroyTexture();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

// The device textures are deleted while both ids are still valid, then the unscaled id is given
// back, and the base does the same for the main id. Calling the base first would clear the id that
// DeleteGfxTexture needs.
void Texture2D::MainThreadCleanup()
{
    DeleteGfxTexture();
    UnregisterTextureID(m_UnscaledTextureID);
    GetUncheckedGfxDevice().FreeTextureID(m_UnscaledTextureID);
    m_UnscaledTextureID = TextureID();
    Texture::MainThreadCleanup();
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((int(mode) & 0x20) != 0 && int(mode) != int(kAwakeFromLoadModeIgnored))
        return;
    // The verify call returns true for any texture with a stream path, even when nothing had been
    // queued, so only textures with inline pixels go on to upload here.
    if (!VerifyFileTextureUploadCompletion() && m_TextureData != nullptr)
        UploadTexture(0);
}

void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // Returns at once for a texture without a stream path; its inline pixels wait for
    // AwakeFromLoad on the main thread.
    CreateFileTextureUploadInstruction(1, 0);
}

// Adds the file range, the format and the sizes to the queued upload. It also works out now what
// UploadTexture would set for inline pixels: the texel size, the need for scaling, and whether a
// second, unscaled texture is made.
void Texture2D::UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& i, uint32_t)
{
    // Loads queue every level: the master texture limit applies when the device takes them.
    const int mips = GetMipmapCount(), width = m_Width, height = m_Height;
    const uint64_t offset = m_StreamData.offset;
    i.format = m_TextureFormat;
    i.path = StreamedResourcePath(m_StreamData);
    i.fileOffset = offset;
    i.width = width;
    i.height = height;
    // The length of crunched data does not follow from its dimensions, so the stream's own size is
    // used; for other formats it is computed from the sides and the mips.
    i.readSize = IsCompressedCrunchTextureFormat(m_TextureFormat)
                     ? m_StreamData.size
                     : CalculateImageSizeWithMipCount(width, height, m_TextureFormat, mips);
    i.imageCount = m_ImageCount;
    if (HasMipMap())
        i.flags |= FileAssetUploadInstruction::kHasMips;
    const int multiple = std::max(1, GetTextureSizeAllowedMultiple(m_TextureFormat));
    const bool pot = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height);
    // The opposite of the test in CreateScaledAndPaddedData, so streamed and inline textures agree
    // on which sizes need scaling. The two must change together.
    if (width % multiple != 0 || height % multiple != 0 || (!pot && !IsNPOTAllowed()))
    {
        i.flags |= FileAssetUploadInstruction::kNeedsScaling;
        if (m_UsageMode == 6)
        {
            m_GPUWidth = GetNextAllowedTextureSize(width, mips > 1, m_TextureFormat);
            m_GPUHeight = GetNextAllowedTextureSize(height, mips > 1, m_TextureFormat);
        }
    }
    else if (width > 0 && height > 0)
    {
        m_TexelSizeX = 1.0f / float(width);
        m_TexelSizeY = 1.0f / float(height);
    }
    // The low byte of packed holds the mip count. The mask keeps a larger number from running into
    // the fields above it.
    i.packed = (i.packed & ~0xFFu) | (uint32_t(mips) & 0xFF);
    if (GetNextAllowedTextureSize(width, mips > 1, m_TextureFormat) != width ||
        GetNextAllowedTextureSize(height, mips > 1, m_TextureFormat) != height)
    {
        // In usage mode 6 the padded or scaled image is itself the GPU image, so no second texture
        // is made.
        if (m_UsageMode != 6)
        {
            i.flags |= FileAssetUploadInstruction::kUploadUnscaled;
            // Must be set before the next line, because GetUnscaledTextureID returns the main id
            // while the flag is false.
            m_HasUnscaledTexture = true;
            i.unscaledTextureID = GetUnscaledTextureID();
        }
    }
    if (m_UsageMode == 6 && m_GPUWidth > 0 && m_GPUHeight > 0)
    {
        m_TexelSizeX = 1.0f / float(m_GPUWidth);
        m_TexelSizeY = 1.0f / float(m_GPUHeight);
    }
    // Set although the upload is only queued, so that a later DeleteGfxTexture deletes the device
    // texture.
    m_IsUploaded = true;
}

// Makes a zero-filled texture without mips through the longer overload. When that refuses the
// arguments, the texture keeps its former state.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int imageCount, TextureInitFlags)
{
    if (!InitTexture(width, height, format, kNoMipmap, imageCount, 1))
        return false;
    if (m_TextureData != nullptr && !m_TextureData->m_Data.empty())
        std::memset(m_TextureData->m_Data.data(), 0, m_TextureData->m_Data.size());
    return true;
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, EInitFlags flags, int imageCount, int mipCount,
                            intptr_t nativeTexture, TextureDimension dimension)
{
    // The unsigned casts fold the test for negative sides into the upper limit: -1 becomes
    // 4294967295 and is refused.
    if (uint32_t(width) > uint32_t(kMaxSize) || uint32_t(height) > uint32_t(kMaxSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const int f = int(format);
    const bool needsSupport =
        (IsFloatTextureFormat(format) && f != 6 && f != 23) || f == 21 || f == 22 || IsHalfTextureFormat(format);
    if (needsSupport && !GetGraphicsCaps().m_SupportsTextureFormat[f])
    {
        ErrorStringObject(Format("TextureFormat %d is not supported on this platform", f).c_str(), GetInstanceID());
        return false;
    }
    const bool withMips = (flags & kMipmapMask) != 0;
    // The chain is counted from the size the device will get. A 100x100 image that must grow to
    // 128x128 has 8 levels, where 100x100 itself has 7.
    const int chain = CalculateMipMapCount3D(GetNextAllowedTextureSize(width, withMips, format),
                                             GetNextAllowedTextureSize(height, withMips, format), 1);
    // A count of -1 asks for the full chain. Any other count outside 1 to chain falls back to a
    // single level, not to the nearest allowed one.
    if (mipCount == -1)
        mipCount = withMips ? chain : 1;
    // The stored size follows the mips that are kept, so that size and count agree.
    if (!withMips || mipCount < 1 || mipCount > chain)
        mipCount = 1;
    uint64_t imageSize = 0;
    if (!IsCompressedCrunchTextureFormat(format))
        imageSize = withMips ? CalculateImageSizeWithMipCount(width, height, format, mipCount)
                             : CalculateImageSize(width, height, format);
    // The product is cut to 32 bits, and dividing it by the image size shows whether anything was
    // lost. Five images of 2^30 bytes leave a total of 2^30, which divides back to 1 and not 5, so
    // they are refused.
    const uint32_t total = uint32_t(uint64_t(imageCount) * imageSize);
    // Crunched images have no size yet: their total cannot be tested.
    if (imageSize != 0 &&
        (imageCount < 0 || imageSize > 0xFFFFFFFFull || total / uint32_t(imageSize) != uint32_t(imageCount) ||
         uint64_t(total) + uint64_t(GetBytesFromTextureFormat(format)) > 0xFFFFFFFFull))
        return false;
    if (nativeTexture != 0)
    {
        GetUncheckedGfxDevice().RegisterNativeTexture(GetTextureID(), nativeTexture, dimension);
        // The flag keeps InitTextureInternal from allocating CPU pixels and makes DeleteGfxTexture
        // unregister the native texture later.
        flags = EInitFlags(flags | kExternalTexture);
    }
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, EInitFlags flags,
                                    int imageCount, int mipCount)
{
    // With this flag only the CPU pixels are dropped and the device textures stay. Either way the
    // old state goes before the new flags are stored, because DeleteGfxTexture reads the old ones
    // to recognize an external texture.
    if (flags & kOnlyReleaseData)
    {
        if (m_TextureData != nullptr)
            m_TextureData->Release();
        m_TextureData = nullptr;
    }
    else
        DestroyTexture();
    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = int(imageSize);
    m_ImageCount = imageCount;
    const bool withMips = (flags & kMipmapMask) != 0;
    m_GPUWidth = GetNextAllowedTextureSize(width, withMips, format);
    m_GPUHeight = GetNextAllowedTextureSize(height, withMips, format);
    const int chain = CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1);
    // An impossible count becomes 1, so later loops over the mips stay inside the chain.
    m_MipCount = mipCount > 0 && mipCount <= chain ? mipCount : 1;
    if (!(flags & kExternalTexture))
    {
        const MemLabelId label = TextureDataLabelFor(*this);
        m_TextureData = ORRERY_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount,
                                                             m_MipCount, (flags & kDontFillMemory) == 0, true);
    }
    // A size of 0 gives a texel size of 1 in place of a division by zero.
    m_TexelSizeX = m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f;
    m_TexelSizeY = m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f;
    UpdatePOTStatus();
}

void Texture2D::UpdatePOTStatus()
{
    // Judges the size of the data, not the rounded GPU size, which would hide that scaling is
    // needed.
    m_IsPowerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height);
}

TextureID Texture2D::GetUnscaledTextureID() const
{
    // Callers need not ask whether a second texture exists: until one does, they get the main id.
    return m_HasUnscaledTexture ? m_UnscaledTextureID : GetTextureID();
}

Vector2f Texture2D::GetNpotTexelSize() const
{
    // The unscaled texture shows the pixels at their own size. Data of 100x50 that was scaled to
    // 128x64 gives 0.01 and 0.02 here, not 1/128 and 1/64.
    if (m_HasUnscaledTexture && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return Vector2f(m_TexelSizeX, m_TexelSizeY);
}

bool Texture2D::IsNPOTAllowed() const
{
    return IsNPOTTextureAllowed(HasMipMap());
}

int Texture2D::CountDataMipmaps() const
{
    // Counts from the data size, so it can be lower than a chain made for the GPU size: 7 for
    // 100x100 against 8 for 128x128.
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

bool Texture2D::CanReuploadDataToGfxDevice() const
{
    if (m_IsUnreloadable || (m_InitFlags & kExternalTexture))
        return false;
    // CPU data or the readable flag is enough; otherwise the pixels can only come from the file,
    // so it has to be available.
    if (m_TextureData != nullptr || m_IsReadable)
        return true;
    return QueryPersistentManagerForDataAvailability();
}

const uint8_t* Texture2D::GetImageData() const
{
    return m_TextureData != nullptr && !m_TextureData->m_Data.empty() ? m_TextureData->m_Data.data() : nullptr;
}

uint64_t Texture2D::GetImageDataSize() const
{
    return m_TextureData != nullptr && !m_TextureData->m_Data.empty() ? m_TextureData->GetPayloadSize() : 0;
}

void Texture2D::UnshareTextureData()
{
    // The call may hand back a different object, so pointers into the pixels taken earlier must
    // not be used afterwards.
    if (m_TextureData != nullptr)
        m_TextureData = m_TextureData->Unshare();
}

bool Texture2D::GetWriteImageReference(ImageReference* out, int image, int mip)
{
    if (m_TextureData == nullptr)
        return false;
    // The reference points straight into the pixels, so without this a write through it would show
    // in every texture that shares them.
    UnshareTextureData();
    return m_TextureData->GetImageReference(out, image, mip);
}

void Texture2D::ApplySettings()
{
    // The format of the CPU pixels wins over the member when both exist. A format of -1 names
    // none, so a plain four-channel format stands in for the check below.
    TextureFormat format = m_TextureData != nullptr ? m_TextureData->m_Format : m_TextureFormat;
    if (int(format) == -1)
        format = kTexFormatARGB32;
    // Runs before both Apply calls, so the device is not given a setting that the format cannot
    // use.
    m_TextureSettings.ClearUnsupportedSettingsForColorFormat(format);
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                            GetShadowSamplingMode(), !m_IsPowerOfTwo);
    // The unscaled texture has sampler state of its own. Without this, a new wrap or filter mode
    // would show on the main id only.
    if (m_HasUnscaledTexture)
        m_TextureSettings.Apply(m_UnscaledTextureID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                                GetShadowSamplingMode(), !m_IsPowerOfTwo);
}

// Makes an image set of the size the device allows, in the given format, with a full chain when
// the texture has mips. The image count comes from m_TextureData, which must not be null. The
// caller takes over the result and has to release it.
SharedTextureData* Texture2D::AllocateScaledOrPaddedData(TextureFormat format) const
{
    const bool withMips = HasMipMap();
    const int width = GetNextAllowedTextureSize(m_Width, withMips, format);
    const int height = GetNextAllowedTextureSize(m_Height, withMips, format);
    const int mips = withMips ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t imageSize =
        withMips ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
    return ORRERY_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, imageSize,
                                                      m_TextureData->m_ImageCount, mips, true, true);
}

// Returns two references, and the caller must release both. If the size suits the device, both are
// the texture's own data. Otherwise scaled is resized to the allowed size, while padded keeps the
// texels at their size and fills the rest. Usage mode 6 makes no resized copy: scaled is then the
// padded image and padded the original data.
void Texture2D::CreateScaledAndPaddedData(SharedTextureData*& scaled, SharedTextureData*& padded)
{
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    const int multiple = std::max(1, GetTextureSizeAllowedMultiple(m_TextureData->m_Format));
    if (m_Width % multiple == 0 && m_Height % multiple == 0 && (m_IsPowerOfTwo || IsNPOTAllowed()))
    {
        // One reference for each output, so the caller can release both without asking whether
        // they are the same object.
        m_TextureData->AddRef();
        m_TextureData->AddRef();
        scaled = padded = m_TextureData;
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
        return;
    }
    const TextureFormat format = m_TextureData->m_Format;
    scaled = nullptr;
    // Resizing works on texels, so a compressed source is scaled into RGBA32. The padded copy
    // below keeps the format because its blocks are copied whole.
    if (m_UsageMode != 6)
        scaled = AllocateScaledOrPaddedData(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    padded = AllocateScaledOrPaddedData(format);
    for (int image = 0; image < m_TextureData->m_ImageCount; ++image)
        for (int mip = 0; mip < m_MipCount; ++mip)
        {
            // The scaled copy is decoded and filtered; the padded one copies blocks where it can
            // and does not filter.
            if (scaled != nullptr)
                ExtractMipLevel(*m_TextureData, *scaled, image, mip, false, true);
            ExtractMipLevel(*m_TextureData, *padded, image, mip, true, false);
        }
    if (m_UsageMode == 6)
    {
        // The caller sends scaled under the main id, so in this mode it has to be the padded
        // image. The added reference lets padded be released like any other.
        scaled = padded;
        m_TextureData->AddRef();
        padded = m_TextureData;
    }
}

// Uploads the scaled image under the main id and, where the GPU size differs from the data size,
// the padded image under the unscaled id. Both references from CreateScaledAndPaddedData are given
// up on the way. An unreadable texture loses its CPU pixels at the end and must go back to its
// file for another upload.
void Texture2D::UploadTexture(int)
{
    if (m_TextureData == nullptr)
    {
        // An external texture has no CPU pixels by design, so this is only a warning; for others
        // the missing data is an error.
        if (m_InitFlags & kExternalTexture)
            WarningStringObject("You are trying to upload data for texture created with external texture pointer",
                                GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0 || m_TextureData->m_Data.empty())
        return;
    SharedTextureData* scaled = nullptr;
    SharedTextureData* padded = nullptr;
    CreateScaledAndPaddedData(scaled, padded);
    if (m_UsageMode == 6)
    {
        // In this mode the padded image is the GPU image, so the sizes and texel sizes are taken
        // from it and not from the data.
        m_GPUWidth = scaled->m_Width;
        m_GPUHeight = scaled->m_Height;
        m_TexelSizeX = 1.0f / float(m_GPUWidth);
        m_TexelSizeY = 1.0f / float(m_GPUHeight);
    }
    GfxDevice& device = GetUncheckedGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    int mipCount = m_MipCount;
    const int renderer = int(device.GetRenderer());
    const bool immutableStorage = caps.gles.m_DeviceLevel >= 2 || caps.gles.m_HasTextureStorageES2;
    if ((renderer == 8 || renderer == 11 || renderer == 17) && !immutableStorage)
        mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) : 1;
    // Keeps the count within the levels that the scaled image holds.
    mipCount = std::min(mipCount, scaled->m_MipCount);
    const int colorSpace = GetActiveTextureColorSpace();

    UploadTextureDataParams params;
    params.textureID = GetTextureID();
    params.data = scaled->m_Data.data();
    params.dataSize = scaled->m_ImageSize;
    params.width = scaled->m_Width;
    params.height = scaled->m_Height;
    params.mipCount = mipCount;
    params.format = scaled->m_Format;
    params.fallbackFormat = m_ForcedFallbackFormat;
    params.uploadFlags = m_IsReadable ? 3 : 1;
    params.usageMode = m_UsageMode;
    params.colorSpace = colorSpace;
    // The limit is read at each upload, which is why SetMasterTextureLimit has to upload again to
    // take effect on loaded textures.
    params.masterTextureLimit = GetMasterTextureLimit();
    params.device = &device;
    // True when the padded image is larger than the data in at least one direction, as when 100x64
    // becomes 128x64. The upload then skips one level less for the master texture limit.
    params.largerThanData =
        m_UsageMode == 6 && (m_Width < scaled->m_Width || (m_Width >= scaled->m_Width && m_Height < scaled->m_Height));
    params.downscaleFallback = m_DownscaleFallback;
    UploadTexture2DData(params);
    RegisterTextureID(GetTextureID(), this);
    // Calls Apply directly because the mip count and size that were sent can differ from the
    // members. A chain that was cut to one level must be sampled without mips.
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), mipCount > 1, colorSpace, GetShadowSamplingMode(),
                            !IsPowerOfTwoSize(scaled->m_Width) || !IsPowerOfTwoSize(scaled->m_Height));
    m_IsUploaded = true;
    // Our reference is given up here, so scaled must not be read after this line.
    device.ReleaseSharedTextureData(scaled);

    // Neither case needs a second device texture, so the padded reference goes back unused.
    if (m_UsageMode == 6 || (m_Width == m_GPUWidth && m_Height == m_GPUHeight))
        padded->Release();
    else
    {
        // From here on ApplySettings also covers the second texture, and DeleteGfxTexture deletes
        // it.
        m_HasUnscaledTexture = true;
        // params is used again, and only the fields that differ for the padded image are replaced;
        // usage mode, colour space and master texture limit carry over.
        params.textureID = m_UnscaledTextureID;
        params.data = padded->m_Data.data();
        params.dataSize = padded->m_ImageSize;
        params.width = padded->m_Width;
        params.height = padded->m_Height;
        params.mipCount = std::min(mipCount, padded->m_MipCount);
        params.format = padded->m_Format;
        params.uploadFlags = 1;
        params.largerThanData =
            m_Width < padded->m_Width || (m_Width >= padded->m_Width && m_Height < padded->m_Height);
        UploadTexture2DData(params);
        RegisterTextureID(m_UnscaledTextureID, this);
        m_TextureSettings.Apply(m_UnscaledTextureID, GetDimension(), params.mipCount > 1, colorSpace,
                                GetShadowSamplingMode(),
                                !IsPowerOfTwoSize(padded->m_Width) || !IsPowerOfTwoSize(padded->m_Height));
        device.ReleaseSharedTextureData(padded);
    }
    device.SetTextureName(GetTextureID(), GetName());
    // Comes last because scaled and padded may be this very data, and both uploads had to read it
    // first.
    if (!m_IsReadable)
    {
        m_TextureData->Release();
        m_TextureData = nullptr;
    }
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // A reload from the file already uploads the pixels while loading, so going on would either
    // upload twice or find no data.
    if (ReloadFromStorageIfNeeded(m_TextureData, m_IsReadable))
        return;
    UploadTexture(0);
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // After Apply has made a texture unreadable, its device copy may be the only one left, so it
    // is deleted only when forced.
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

void Texture2D::DeleteGfxTexture()
{
    GfxDevice& device = GetUncheckedGfxDevice();
    // Undoes the registration made in InitTexture. The id is tested because MainThreadCleanup may
    // have cleared it before the destructor gets here.
    if ((m_InitFlags & kExternalTexture) && GetTextureID().IsValid())
        device.UnregisterNativeTexture(GetTextureID());
    if (m_IsUploaded)
    {
        device.DeleteTexture(GetTextureID());
        // Clearing the flag makes a second call skip the deletion. The CPU pixels are untouched,
        // so the texture can be uploaded again.
        m_IsUploaded = false;
    }
    if (m_HasUnscaledTexture)
    {
        device.DeleteTexture(m_UnscaledTextureID);
        m_HasUnscaledTexture = false;
    }
}

void Texture2D::DestroyTexture()
{
    if (m_TextureData != nullptr)
        m_TextureData->Release();
    // The release may have destroyed the object, so the pointer must not survive it.
    m_TextureData = nullptr;
    DeleteGfxTexture();
}

bool Texture2D::VerifyFileTextureUploadCompletion()
{
    if (m_StreamData.path.empty())
        return false;
    // Registers the second id for streamed pixels, as UploadTexture does for inline ones. If no
    // unscaled texture was made, this is the main id, which the base call registers as well.
    if (m_UsageMode != 6 && (m_Width != m_GPUWidth || m_Height != m_GPUHeight))
        RegisterTextureID(GetUnscaledTextureID(), this);
    const bool result = Texture::VerifyFileTextureUploadCompletion();
    if (m_TextureData != nullptr)
        m_TextureData->Release();
    m_TextureData = nullptr;
    return result;
}

bool Texture2D::ExtractImageImpl(ImageReference* dest, int blitMode, bool useSourceMip, int imageIndex) const
{
    if (m_TextureData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return ExtractImage(*m_TextureData, dest, blitMode, useSourceMip, imageIndex);
}

void Texture2D::RebuildMipMap()
{
    // Either the flag from creation or an existing chain is enough; without both there are no
    // levels to fill.
    if (!((m_InitFlags & kMipmapMask) || HasMipMap()) || m_TextureData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TextureData->m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Comes after the checks, so a refused call does not copy shared pixels.
    UnshareTextureData();
    for (int image = 0; image < m_TextureData->m_ImageCount; ++image)
        CreateMipMap(m_TextureData->GetImagePointer(image), m_TextureData->m_Width, m_TextureData->m_Height, 1,
                     m_TextureData->m_Format);
}

void Texture2D::UpdateImageData()
{
    // The mips must be rebuilt before the upload, which drops the CPU pixels of an unreadable
    // texture.
    RebuildMipMap();
    UploadTexture(0);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(0);
}

// ---------------------------------------------------------------------------
// Serialized record

bool Texture2D::ValidateReadData(uint32_t byteCount)
{
    // A record whose counts disagree would send uploads and pixel reads past its block.
    const bool sizeOk = m_Width >= 0 && m_Height >= 0 && m_Width <= kMaxSize && m_Height <= kMaxSize &&
                        m_ImageCount >= 0 && m_CompleteImageSize >= 0;
    // The format is settled before anything is computed from it, since the byte sizes further down
    // depend on it.
    const bool formatOk = IsValidTextureFormat(m_TextureFormat);
    if (!sizeOk || !formatOk)
    {
        ErrorStringObject(Format("Texture2D record is invalid (size %dx%d, format %d, %d images)", m_Width, m_Height,
                                 int(m_TextureFormat), m_ImageCount)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    // A 0x0 record is valid and may have one mip, which raising the sides to 1 provides. A 64x16
    // record allows 1 to 7.
    const int chain = CalculateMipMapCount3D(std::max(m_Width, 1), std::max(m_Height, 1), 1);
    if (m_MipCount < 1 || m_MipCount > chain)
    {
        ErrorStringObject(
            Format("Texture2D record has %d mips where its size allows 1 to %d", m_MipCount, chain).c_str(),
            GetInstanceID());
        return false;
    }
    if (!IsCompressedCrunchTextureFormat(m_TextureFormat))
    {
        // The buffer is allocated from the stored size, while mip offsets are computed from sides,
        // format and mips, so the two must agree exactly. A 4x4 image of 4 bytes per texel with 3
        // mips needs 64 + 16 + 4 = 84 bytes.
        const uint64_t needed = CalculateImageSizeWithMipCount(m_Width, m_Height, m_TextureFormat, m_MipCount);
        if (uint64_t(m_CompleteImageSize) != needed)
        {
            ErrorStringObject(Format("Texture2D record holds m_CompleteImageSize %d where its size, format and mips "
                                     "need %llu",
                                     m_CompleteImageSize, static_cast<unsigned long long>(needed))
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
    }
    // Both factors are non-negative 32-bit values here, so the 64-bit product is exact and the
    // limit test sees the true total.
    const uint64_t total = uint64_t(m_CompleteImageSize) * uint64_t(m_ImageCount);
    if (total > 0xFFFFFFFFull)
    {
        ErrorStringObject(Format("Texture2D record's %d images of %d bytes exceed the largest image data", m_ImageCount,
                                 m_CompleteImageSize)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    // A count of 0 means that the record has no inline pixels, which is allowed; any other count
    // must match the total.
    if (byteCount != 0 && uint64_t(byteCount) != total)
    {
        ErrorStringObject(Format("Texture2D record holds %u bytes of image data where its images need %llu", byteCount,
                                 static_cast<unsigned long long>(total))
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    return true;
}

// Writes or reads the record with one field order for both directions. Local variables carry the
// header: they start from the CPU data, and a read copies them to the members only after the old
// texture is gone. The writer returns halfway. The reader then handles a refused record, one
// without inline pixels, or one with them, and each path still reads the byte block and the stream
// data, so the reader ends up behind them.
template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    UnshareTextureData();
    transfer.SetVersion(2);
    // Taken after the unsharing, which may have replaced the object.
    const SharedTextureData* data = m_TextureData;
    // Without CPU data the record describes an empty texture: no size, no images and one mip.
    int32_t width = data != nullptr ? data->m_Width : 0;
    int32_t height = data != nullptr ? data->m_Height : 0;
    int32_t imageSize = data != nullptr ? int32_t(data->m_ImageSize) : 0;
    int32_t format = data != nullptr ? int32_t(data->m_Format) : 0;
    int32_t mipCount = data != nullptr ? data->m_MipCount : 1;
    int32_t imageCount = data != nullptr ? data->m_ImageCount : 0;
    int32_t dimension = int32_t(m_TextureDimension);
    transfer.Transfer(width, "m_Width", kRecordSizeFlags);
    transfer.Transfer(height, "m_Height", kRecordSizeFlags);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kRecordSizeFlags);
    transfer.Transfer(format, "m_TextureFormat", kRecordKindFlags);
    // Version 1 stored a flag in place of the count. The full chain is derived from the allowed
    // size, so a set flag on a 64x64 record gives 7 mips.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        const TextureFormat f = TextureFormat(format);
        mipCount = mipMap ? CalculateMipMapCount3D(GetNextAllowedTextureSize(width, true, f),
                                                   GetNextAllowedTextureSize(height, true, f), 1)
                          : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kRecordSizeFlags);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    // Fills up the bytes after the single-byte flag, so that the image count starts aligned.
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kRecordSizeFlags);
    transfer.Transfer(dimension, "m_TextureDimension", kRecordKindFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    // Pixels that live in a resource file are written there, not inline.
    uint32_t byteCount = data != nullptr && !data->m_Data.empty() && (transfer.IsReading() || m_StreamData.path.empty())
                             ? uint32_t(data->GetPayloadSize())
                             : 0;
    // A read replaces byteCount with the count found in the record; the value computed above
    // matters only for writing.
    transfer.TransferTypeless(&byteCount, "image data", kTransferReferenceOrStringArray);
    if (!transfer.IsReading())
    {
        uint8_t* stored = m_TextureData != nullptr && byteCount != 0 ? m_TextureData->m_Data.data() : nullptr;
        // The other byte order swaps the same words the reader swaps back.
        std::vector<uint8_t> swapped;
        if (stored != nullptr && (transfer.GetFlags() & kSwapEndianess) != 0)
        {
            // The swap is done on a copy, because the texture goes on using its pixels in their
            // present byte order after the save.
            swapped.assign(stored, stored + byteCount);
            ConvertTextureEndianess(m_TextureFormat, swapped.data(), byteCount);
            stored = swapped.data();
        }
        transfer.TransferTypelessData(byteCount, stored);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0, 0,
                                       GetTypeStatic());
        return;
    }

    // Releases the pixels that data points to, so data must not be used below this line.
    DestroyTexture();
    m_Width = width;
    m_Height = height;
    m_CompleteImageSize = imageSize;
    m_TextureFormat = TextureFormat(format);
    m_MipCount = mipCount;
    m_ImageCount = imageCount;
    m_TextureDimension = TextureDimension(dimension);
    // The validation reads the members, which is why they are filled first. The second test
    // refuses a block longer than what is left of the record.
    const bool valid = ValidateReadData(byteCount) && uint64_t(byteCount) <= RecordBytesLeft(transfer);
    if (!valid)
    {
        // Refused: the texture keeps no pixels and no size.
        transfer.TransferTypelessData(uint64_t(byteCount) <= RecordBytesLeft(transfer) ? byteCount : 0, nullptr);
        // Still read for a refused record, because it follows the byte block and leaving it would
        // misplace the reader.
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0, 0,
                                       GetTypeStatic());
        m_Width = m_Height = m_CompleteImageSize = m_ImageCount = 0;
        m_MipCount = 1;
        m_GPUWidth = m_GPUHeight = 0;
        return;
    }
    // The record carries no mip flag, so more than one mip stands in for it.
    m_GPUWidth = GetNextAllowedTextureSize(m_Width, m_MipCount > 1, m_TextureFormat);
    m_GPUHeight = GetNextAllowedTextureSize(m_Height, m_MipCount > 1, m_TextureFormat);
    // A record without inline bytes keeps a buffer only for pixels streamed from
    // its resource file: one that holds neither would be an empty buffer of any size it claims.
    const bool keepsStreamed = m_IsReadable || (transfer.GetFlags() & kIsBuiltinResourcesFile) != 0;
    if (byteCount == 0)
    {
        // The empty block is read as well, in the same order in which the writer put it before the
        // stream data.
        transfer.TransferTypelessData(0, nullptr);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, nullptr, 0, 0,
                                       GetTypeStatic());
        const uint64_t total = uint64_t(m_CompleteImageSize) * uint64_t(m_ImageCount);
        // A buffer is made only when the stream's length equals what the images need. On a
        // mismatch the error is logged and the texture keeps no CPU pixels, so mip offsets cannot
        // lead past a shorter block.
        if (keepsStreamed && !m_StreamData.path.empty() && uint64_t(m_StreamData.size) != total)
            ErrorStringObject(Format("Texture2D record streams %u bytes where its images need %llu", m_StreamData.size,
                                     static_cast<unsigned long long>(total))
                                  .c_str(),
                              GetInstanceID());
        else if (keepsStreamed && !m_StreamData.path.empty())
        {
            const MemLabelId label = TextureDataLabelFor(*this);
            m_TextureData = ORRERY_NEW(SharedTextureData, label)(label, m_Width, m_Height, m_TextureFormat,
                                                                 uint64_t(m_CompleteImageSize), m_ImageCount,
                                                                 m_MipCount, false, true);
        }
        m_TexelSizeX = m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f;
        m_TexelSizeY = m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f;
        UpdatePOTStatus();
        return;
    }
    const bool allocate = true;
    const MemLabelId label = TextureDataLabelFor(*this);
    m_TextureData =
        ORRERY_NEW(SharedTextureData, label)(label, m_Width, m_Height, m_TextureFormat, uint64_t(m_CompleteImageSize),
                                             m_ImageCount, m_MipCount, false, allocate);
    m_TexelSizeX = m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f;
    m_TexelSizeY = m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f;
    UpdatePOTStatus();
    uint8_t* bytes = !m_TextureData->m_Data.empty() ? m_TextureData->m_Data.data() : nullptr;
    transfer.TransferTypelessData(bytes != nullptr ? byteCount : 0, bytes);
    // With no memory for the pixels, the bytes are still read past, because the stream data
    // follows them.
    if (bytes == nullptr && byteCount != 0)
        transfer.TransferTypelessData(byteCount, nullptr);
    // Undoes the writer's swap, on the same words.
    if (bytes != nullptr && (transfer.GetFlags() & kSwapEndianess) != 0)
        ConvertTextureEndianess(m_TextureFormat, bytes, byteCount);
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", m_StreamData, bytes,
                                   uint32_t(m_TextureData->GetPayloadSize()), 0, GetTypeStatic());
}

// ---------------------------------------------------------------------------
// Pixel access

bool Texture2D::CheckHasPixelData() const
{
    // Callers rely on true meaning that m_TextureData is set and has a size; they use it
    // afterwards without a further test.
    if (m_TextureData != nullptr && m_TextureData->m_Width != 0 && m_TextureData->m_Height != 0)
        return true;
    // The text names the cause: a size of 0, no data in spite of the readable flag, or a texture
    // that is not readable. It is logged once for each text and texture, since scripts may call
    // this for every pixel.
    core::string message;
    if (m_TextureData != nullptr)
        message = Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TextureData->m_Width,
                         m_TextureData->m_Height);
    else if (m_IsReadable)
        message = Format("Texture '%s' has no data", GetName());
    else
        message = Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                         "can make the texture readable in the Texture Import Settings.",
                         GetName());
    LogRepeatingError(message, GetInstanceID());
    return false;
}

// Changes one texel of the top level in CPU memory; the device sees it only after the next upload,
// for example through Apply.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckHasPixelData())
        return;
    if (image < 0 || image >= m_TextureData->m_ImageCount)
    {
        ErrorStringObject(
            Format("SetPixel called on an undefined image (valid values are 0 - %d", m_TextureData->m_ImageCount - 1)
                .c_str(),
            GetInstanceID());
        return;
    }
    ImageReference reference;
    // Asked for only after the checks, since it may copy shared pixels.
    if (!GetWriteImageReference(&reference, image, 0))
    {
        if (IsCompressedTextureFormat(m_TextureData->m_Format))
            ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                              "formats",
                              GetInstanceID());
        else
            ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    SetImagePixel(reference, x, y, m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, color);
}

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    // White stands for a pixel that cannot be read. A wrong image index gives it without an error,
    // unlike in GetPixelBilinear.
    if (!CheckHasPixelData() || image < 0 || image >= m_TextureData->m_ImageCount)
        return ColorRGBAf(1, 1, 1, 1);
    return GetImagePixel<ColorRGBAf>(m_TextureData->GetImagePointer(image), m_Width, m_Height, m_TextureData->m_Format,
                                     m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, x, y);
}

void Texture2D::SetPixels(int x, int y, int width, int height, int pixelCount, const ColorRGBAf* colors, int mip,
                          int image)
{
    // An empty block is no error, even on a texture without pixels, so this comes before the data
    // check.
    if (width == 0 || height == 0)
        return;
    if (!CheckHasPixelData())
        return;
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return;
    }
    if (image < 0 || image >= m_TextureData->m_ImageCount)
    {
        ErrorStringObject(
            Format("SetPixels called on an undefined image (valid values are 0 - %d", m_TextureData->m_ImageCount - 1)
                .c_str(),
            GetInstanceID());
        return;
    }
    UnshareTextureData();
    SharedTextureData& data = *m_TextureData;
    uint8_t* pixels =
        data.GetImagePointer(image) + CalculateMipMapOffset(data.m_Width, data.m_Height, data.m_Format, mip);
    // The sides of the chosen mip are passed, so x and y count in texels of that level: mip 2 of
    // 256x128 is 64x32.
    SetImagePixelBlock(pixels, MipSide(data.m_Width, mip), MipSide(data.m_Height, mip), data.m_Format, x, y, width,
                       height, pixelCount, colors);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    const ColorRGBAf white(1, 1, 1, 1);
    if (!CheckHasPixelData())
        return white;
    if (image < 0 || image >= m_TextureData->m_ImageCount)
    {
        ErrorStringObject(Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                                 m_TextureData->m_ImageCount - 1)
                              .c_str(),
                          GetInstanceID());
        return white;
    }
    return GetImagePixelBilinear(m_TextureData->GetImagePointer(image), m_Width, m_Height, m_TextureData->m_Format,
                                 m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, u, v);
}

namespace
{
// The common body of both GetPixels overloads, where T decides whether colours come out as floats
// or bytes. An empty block succeeds without touching colors. The data pointer may be null on entry
// and is used only after CheckHasPixelData has ruled that out.
template <class T>
bool GetPixelsImpl(const Texture2D& texture, const SharedTextureData* data, int mipCount, int x, int y, int width,
                   int height, int mip, T* colors, int image)
{
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckHasPixelData())
        return false;
    if (mip < 0 || mip >= mipCount)
    {
        ErrorStringObject("Invalid mip level", texture.GetInstanceID());
        return false;
    }
    if (image < 0 || image >= data->m_ImageCount)
    {
        ErrorStringObject(
            Format("GetPixels called on an undefined image (valid values are 0 - %d", data->m_ImageCount - 1).c_str(),
            texture.GetInstanceID());
        return false;
    }
    const uint8_t* pixels =
        data->GetImagePointer(image) + CalculateMipMapOffset(data->m_Width, data->m_Height, data->m_Format, mip);
    return GetImagePixelBlock<T>(pixels, MipSide(data->m_Width, mip), MipSide(data->m_Height, mip), data->m_Format, x,
                                 y, width, height, colors);
}
} // namespace

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* colors, int image) const
{
    return GetPixelsImpl(*this, m_TextureData, m_MipCount, x, y, width, height, mip, colors, image);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* colors, int image) const
{
    return GetPixelsImpl(*this, m_TextureData, m_MipCount, x, y, width, height, mip, colors, image);
}

// Reads one whole mip of the first image as RGBA32. Data already in that layout is copied, other
// plain formats are converted by a blit, compressed ones are decoded, and crunched ones are
// unpacked before that. The array may be larger than needed, whereas SetPixels32 wants the exact
// count.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* colors, int count) const
{
    if (m_TextureData == nullptr || m_TextureData->m_Data.empty())
        return false;
    const SharedTextureData& data = *m_TextureData;
    if (data.m_Width == 0 || data.m_Height == 0)
    {
        ErrorStringObject(
            Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", data.m_Width, data.m_Height).c_str(),
            GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= data.m_MipCount)
        return false;
    if (!IsCompressedTextureFormat(data.m_Format))
    {
        ImageReference source;
        if (!data.GetImageReference(&source, 0, mip))
            return false;
        // Checked against the chosen level: mip 1 of 64x32 is 32x16 and needs 512 entries.
        if (count < source.GetWidth() * source.GetHeight())
        {
            ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                               count, source.GetWidth(), source.GetHeight())
                            .c_str());
            return false;
        }
        // RGBA32 data already is the array's layout.
        if (data.m_Format == kTexFormatRGBA32 && source.GetRowBytes() == source.GetWidth() * 4)
        {
            // Reached only when the rows lie without gaps; with padding between them, one copy
            // would shift every row after the first.
            std::memcpy(colors, source.GetImageData(), size_t(source.GetWidth()) * size_t(source.GetHeight()) * 4);
            return true;
        }
        // Wraps the caller's array as an image, so the blit converts straight into it.
        ImageReference dest(source.GetWidth(), source.GetHeight(), source.GetWidth() * 4, kTexFormatRGBA32, colors);
        dest.BlitImage(source);
        return true;
    }
    if (IsCompressedCrunchTextureFormat(data.m_Format))
    {
        // The unpacked copy lives only for this call, and the texture itself stays crunched.
        SharedTextureData decrunched(kMemTempAlloc);
        return decrunched.GetCrunchDecompressedTextureData(data) &&
               GetCompressedPixels32(decrunched, mip, colors, count);
    }
    return GetCompressedPixels32(data, mip, colors, count);
}

bool Texture2D::GetCompressedPixels32(const SharedTextureData& data, int mip, ColorRGBA32* colors, int count) const
{
    const int minimum = std::max(1, GetMinimumTextureMipSizeForFormat(data.m_Format));
    // Small levels count at least the format's minimum size. With a minimum of 4, mip 3 of a 16x16
    // texture is 2x2 but is read as 4x4, so the array needs 16 entries.
    const int width = std::max(minimum, mip < 31 ? data.m_Width >> mip : 0);
    const int height = std::max(minimum, mip < 31 ? data.m_Height >> mip : 0);
    if (count < width * height)
    {
        ErrorString(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", count,
                           width, height)
                        .c_str());
        return false;
    }
    const uint8_t* pixels =
        data.GetImagePointer(0) + CalculateMipMapOffset(data.m_Width, data.m_Height, data.m_Format, mip);
    const int edge = std::max(minimum, GetBlockEdgeFromTextureFormat(data.m_Format));
    // The array's length was tested above; this tests the source, so the decoder does not read
    // past the end of the data.
    if (!CompressedMipFits(data, pixels, width, height))
    {
        ErrorStringObject("GetPixels32 failed: the texture's data is shorter than its blocks", GetInstanceID());
        return false;
    }
    // Sides made of whole blocks can be decoded straight into the caller's array.
    if (width % edge == 0 && height % edge == 0)
        return DecompressNativeTextureFormatWithMipLevel(data.m_Format, kTexFormatRGBA32, width, height, mip, pixels,
                                                         width, height, colors);
    // Otherwise the decoder would write more than the array holds: with an edge of 4, a 10x10
    // level decodes to 144 texels, not 100. It goes through a padded image, and only the wanted
    // part is copied.
    const int paddedWidth = (width + edge - 1) / edge * edge, paddedHeight = (height + edge - 1) / edge * edge;
    Image decompressed(paddedWidth, paddedHeight, kTexFormatRGBA32);
    if (decompressed.IsEmpty() ||
        !DecompressNativeTextureFormatWithMipLevel(data.m_Format, kTexFormatRGBA32, width, height, mip, pixels,
                                                   paddedWidth, paddedHeight, decompressed.GetImageData()))
        return false;
    ImageReference dest(width, height, width * 4, kTexFormatRGBA32, colors);
    dest.BlitImage(decompressed.ClipImage(0, 0, width, height));
    return true;
}

bool Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int count)
{
    ImageReference dest;
    if (!GetWriteImageReference(&dest, 0, mip))
        return false;
    // The count must match exactly, because the array is read as an image with the sides of the
    // level.
    if (count != dest.GetWidth() * dest.GetHeight())
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return false;
    }
    // The cast is needed because ImageReference takes a writable pointer; the blit only reads from
    // this one.
    ImageReference source(dest.GetWidth(), dest.GetHeight(), dest.GetWidth() * 4, kTexFormatRGBA32,
                          const_cast<ColorRGBA32*>(colors));
    dest.BlitImage(source);
    return true;
}

// Copies a rectangle of the current render target into the top level of the CPU pixels, after
// clipping it to both sides. Nothing is uploaded here; Apply does that.
void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, bool flip,
                           bool rebuildMips)
{
    // Only the starting corner must lie inside the texture. A rectangle that sticks out on the far
    // side is cut further down.
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Only logs; the read still goes ahead.
    if (!device.IsInsideFrame() && device.IsRenderingToBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                          "frame.",
                          GetInstanceID());
    if (m_TextureData == nullptr || image < 0 || image >= m_TextureData->m_ImageCount)
    {
        ErrorStringObject(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                                 (m_TextureData != nullptr ? m_TextureData->m_ImageCount : 0) - 1)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    if (!IsSupportedReadPixelsFormat(m_TextureData->m_Format, int(device.GetRenderer())))
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or "
                          "RGBAHalf",
                          GetInstanceID());
        return;
    }
    ImageReference reference;
    if (!GetWriteImageReference(&reference, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // Cuts off what lies before the source's edge: a sourceX of -10 with a width of 50 becomes 0
    // and 40. destX does not move, so the remaining pixels start at the same place in the texture.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Limits the rectangle to the room behind the destination corner: a destX of 200 in a texture
    // 256 wide leaves 56 columns.
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    // The clipping can leave nothing, which is not an error.
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(reference, sourceX, sourceY, width, height, destX, destY);
    if (flip)
    {
        // The clip shares the texture's memory, so flipping it turns the rows just written and
        // leaves the rest alone.
        ImageReference written = reference.ClipImage(destX, destY, width, height);
        written.FlipImageY();
    }
    if (rebuildMips && ((m_InitFlags & kMipmapMask) || HasMipMap()))
        RebuildMipMap();
}

bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, EInitFlags flags)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    // Asks for one image and, when the flags want mips, the full chain. The pixels are replaced
    // and not scaled into the new size, so the caller has to fill them again.
    return InitTexture(width, height, format, flags, 1, -1, 0, kTexDim2D);
}

void Texture2D::Apply(bool updateMips, bool makeNoLongerReadable)
{
    // Both flags are set before the upload. An unreadable texture drops its CPU pixels at the end
    // of UploadTexture, and the unreloadable mark then keeps an ordinary unload from deleting the
    // device copy.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    TextureFormat format = m_TextureData != nullptr ? m_TextureData->m_Format : m_TextureFormat;
    if (int(format) == -1)
        format = kTexFormatARGB32;
    // RebuildMipMap refuses compressed data with an error, so for such formats updateMips is
    // ignored and the existing levels are sent as they are.
    if (IsCompressedTextureFormat(format) || !updateMips)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

IMPLEMENT_REGISTER_CLASS(Texture2D)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

/*
 * Copies texture contents on the graphics device and, where both textures also hold CPU pixels,
 * makes the same copy there first. The whole-texture overload moves one block of bytes, the
 * element overload loops over the mips through the single-mip overload, and the single-mip and
 * region overloads find their pixels with GetTextureDataPointerAndFormat. Null checks come before
 * index checks, and index checks before any size is derived, since each step relies on the one
 * before. Requests are measured against GPU sizes, while offsets into CPU pixels come from the
 * data sizes, because the two can differ.
 */
#include "Runtime/Graphics/Texture/TextureCopy.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Tests for null before asking the kind, so callers may pass what they were given; the cast is
// reached only once Is<T> has agreed.
template <class T> T* AsKind(Texture* texture)
{
    return texture != nullptr && texture->Is<T>() ? static_cast<T*>(texture) : nullptr;
}

// Logs why a copy is refused; false.
bool RefuseCopy(int instanceID, const core::string& message)
{
    // The instance ID ties the message to the texture at fault. Returning false lets a caller log
    // and leave in one statement.
    ErrorStringObject(message.c_str(), instanceID);
    return false;
}

// Side of a mip in texels, halved per level and never below 1: side 20 at mip 3 gives 2, side 4 at
// mip 5 gives 0 and so 1. Shifting a 32-bit int by 32 or more is undefined, so mips from 31 up
// skip the shift and also end at 1.
int MipSideOf(int side, int mip)
{
    return std::max(1, mip < 31 ? side >> mip : 0);
}

// Runs first in every CopyTexture overload, because the later checks dereference both textures.
// The source is tested first, so two nulls log only the source message.
bool CheckNotNull(const Texture* source, const Texture* dest)
{
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (dest == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    return true;
}

// Valid indices run from 0 to count - 1: with 5 mips, mip 4 passes and mip 5 is refused. Callers
// need this to hold before they derive mip sizes or data offsets from the indices.
bool CheckMipsAndElements(const Texture& source, int sourceElement, int sourceMip, const Texture& dest, int destElement,
                          int destMip)
{
    if (sourceMip < 0 || sourceMip >= source.GetMipmapCount())
    {
        return RefuseCopy(source.GetInstanceID(),
                          Format("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)",
                                 sourceMip, source.GetMipmapCount()));
    }
    if (destMip < 0 || destMip >= dest.GetMipmapCount())
    {
        return RefuseCopy(
            dest.GetInstanceID(),
            Format("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destMip,
                   dest.GetMipmapCount()));
    }
    if (sourceElement < 0 || sourceElement >= source.GetTextureLayerCount())
    {
        return RefuseCopy(
            source.GetInstanceID(),
            Format("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                   sourceElement, source.GetTextureLayerCount()));
    }
    if (destElement < 0 || destElement >= dest.GetTextureLayerCount())
    {
        return RefuseCopy(dest.GetInstanceID(),
                          Format("Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                                 "elements/layers)",
                                 destElement, dest.GetTextureLayerCount()));
    }
    // Refused only when mip, element and texture ID all match, so copying between two mips or two
    // slices of one texture passes. Region copies come through here too, so moving a rectangle
    // within a single mip is refused even when the two rectangles do not overlap.
    if (sourceMip == destMip && sourceElement == destElement && source.GetTextureID() == dest.GetTextureID())
    {
        return RefuseCopy(source.GetInstanceID(),
                          Format("Graphics.CopyTexture called with identical source and destination element "
                                 "(srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                                 sourceElement, sourceMip, sourceElement, sourceMip));
    }
    return true;
}

// The CPU data of a whole texture of a copy family: 1 the 2D family, 2 arrays, 3 volumes, 0 none.
int CopyFamily(Texture* texture)
{
    if (texture->Is<Texture2D>())
        return 1;
    if (texture->Is<Texture2DArray>())
        return 2;
    if (texture->Is<Texture3D>())
        return 3;
    return 0;
}

// The bytes of every image a texture's CPU data holds, and their size.
uint8_t* WholeData(Texture* texture, uint64_t& size)
{
    // Set before any return, so a texture of no known kind, or a 2D one without pixels, reports 0
    // bytes along with null.
    size = 0;
    if (Texture2D* t = AsKind<Texture2D>(texture))
    {
        // Must come before the data is fetched: the pointer handed out is written through when
        // this texture is the destination, so it has to come from the data the texture holds after
        // this call.
        t->UnshareTextureData();
        SharedTextureData* data = t->GetTextureData();
        if (data == nullptr || data->m_Data.empty())
            return nullptr;
        size = data->GetPayloadSize();
        return data->m_Data.data();
    }
    if (Texture2DArray* t = AsKind<Texture2DArray>(texture))
    {
        size = t->GetDataSize();
        return t->GetRawImageData();
    }
    if (Texture3D* t = AsKind<Texture3D>(texture))
    {
        size = t->GetDataSize();
        return t->GetRawImageData();
    }
    return nullptr;
}
} // namespace

// Finds the first byte of an element, to which callers add the offset of the mip they want. A 2D
// or array texture without pixels, or an element out of range, still reports its format but leaves
// the pointer null, so callers test the pointer and not the format. A volume ignores the element
// and gives the start of its block.
void GetTextureDataPointerAndFormat(Texture* texture, int element, uint8_t** data, TextureFormat* format)
{
    *data = nullptr;
    *format = TextureFormat(-1);
    if (texture == nullptr)
        return;
    if (Texture2D* t = AsKind<Texture2D>(texture))
    {
        // Done for sources as well as destinations, since this function is not told which one it
        // serves; the shared data pointer must be read afterwards.
        t->UnshareTextureData();
        SharedTextureData* shared = t->GetTextureData();
        *format = t->GetDataFormat();
        if (shared != nullptr && !shared->m_Data.empty() && element >= 0 && element < shared->m_ImageCount)
            *data = shared->GetImagePointer(element);
    }
    else if (Texture2DArray* a = AsKind<Texture2DArray>(texture))
    {
        *format = a->GetTextureFormat();
        // The element is widened first so the product is formed in 64 bits: slice 300 of 16 MiB
        // slices starts at byte 5033164800, beyond what 32 bits hold.
        if (a->GetRawImageData() != nullptr && element >= 0 && element < a->GetTextureLayerCount())
            *data = a->GetRawImageData() + uint64_t(element) * a->GetSliceDataSize();
    }
    else if (Texture3D* v = AsKind<Texture3D>(texture))
    {
        *format = v->GetTextureFormat();
        *data = v->GetRawImageData();
    }
}

bool CopyTexture(Texture* source, Texture* dest)
{
    if (!CheckNotNull(source, dest))
        return false;
    if (source->GetDimension() != dest->GetDimension())
    {
        return RefuseCopy(source->GetInstanceID(),
                          Format("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                                 int(source->GetDimension()), int(dest->GetDimension())));
    }
    // For these kinds the layer count stands beside width and height, so a 4-slice array cannot be
    // copied whole onto an 8-slice one. Formats are not compared here; the byte sizes below catch
    // a difference when both sides have CPU pixels.
    if (source->GetGPUWidth() != dest->GetGPUWidth() || source->GetGPUHeight() != dest->GetGPUHeight() ||
        source->GetTextureLayerCount() != dest->GetTextureLayerCount())
    {
        return RefuseCopy(
            source->GetInstanceID(),
            Format("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                   source->GetGPUWidth(), source->GetGPUHeight(), source->GetTextureLayerCount(), dest->GetGPUWidth(),
                   dest->GetGPUHeight(), dest->GetTextureLayerCount()));
    }
    if (source->GetMipmapCount() != dest->GetMipmapCount())
    {
        return RefuseCopy(source->GetInstanceID(),
                          Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                 source->GetMipmapCount(), dest->GetMipmapCount()));
    }
    // Compares device IDs, not object pointers, so two objects that report the same device texture
    // are refused as well.
    if (source->GetTextureID() == dest->GetTextureID())
    {
        ErrorStringObject(
            "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.",
            source->GetInstanceID());
        return false;
    }
    // A kind outside the three families, or two different families, skips the CPU step and goes
    // straight to the device copy.
    const int family = CopyFamily(source);
    if (family != 0 && family == CopyFamily(dest))
    {
        // Every image of the family's data, so all six faces of a cubemap stay in step with the device.
        uint64_t sourceSize = 0, destSize = 0;
        uint8_t* from = WholeData(source, sourceSize);
        uint8_t* to = WholeData(dest, destSize);
        if (from != nullptr && to != nullptr)
        {
            // Checked before a byte is moved and before the device is called, so a refusal here
            // leaves both the CPU pixels and the device textures as they were. It also keeps the
            // move below inside the destination block.
            if (sourceSize != destSize)
            {
                return RefuseCopy(source->GetInstanceID(),
                                  Format("Graphics.CopyTexture called with mismatching texture data sizes, perhaps "
                                         "formats are incompatible? (srcsize=%i dstsize=%i)",
                                         int(sourceSize), int(destSize)));
            }
            std::memmove(to, from, size_t(sourceSize));
        }
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), dest->GetTextureID());
    return true;
}

bool CopyTexture(Texture* source, int sourceElement, Texture* dest, int destElement)
{
    // Mip 0 stands in for all mips here: the element indices are the same for the whole loop, and
    // a copy of an element onto itself is caught at once.
    if (!CheckNotNull(source, dest) || !CheckMipsAndElements(*source, sourceElement, 0, *dest, destElement, 0))
        return false;
    // With equal counts, one loop index is valid for both textures.
    if (source->GetMipmapCount() != dest->GetMipmapCount())
    {
        return RefuseCopy(source->GetInstanceID(),
                          Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                 source->GetMipmapCount(), dest->GetMipmapCount()));
    }
    for (int mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyTexture(source, sourceElement, mip, dest, destElement, mip))
            return false;
    return true;
}

bool CopyTexture(Texture* source, int sourceElement, int sourceMip, Texture* dest, int destElement, int destMip)
{
    if (!CheckNotNull(source, dest) ||
        !CheckMipsAndElements(*source, sourceElement, sourceMip, *dest, destElement, destMip))
        return false;
    // The sizes of the two chosen mips are compared, not those of the textures: mip 2 of a
    // 256-wide source is 64 wide and matches mip 0 of a 64-wide destination.
    const int sw = MipSideOf(source->GetGPUWidth(), sourceMip), sh = MipSideOf(source->GetGPUHeight(), sourceMip);
    const int dw = MipSideOf(dest->GetGPUWidth(), destMip), dh = MipSideOf(dest->GetGPUHeight(), destMip);
    if (sw != dw || sh != dh)
    {
        return RefuseCopy(
            source->GetInstanceID(),
            Format("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sw, sh, dw, dh));
    }
    uint8_t *from = nullptr, *to = nullptr;
    TextureFormat sourceFormat, destFormat;
    GetTextureDataPointerAndFormat(source, sourceElement, &from, &sourceFormat);
    GetTextureDataPointerAndFormat(dest, destElement, &to, &destFormat);
    // If either side lacks CPU pixels, the size check and the move are both skipped and only the
    // device copy is made.
    if (from != nullptr && to != nullptr)
    {
        const int sdw = source->GetDataWidth(), sdh = source->GetDataHeight();
        const int ddw = dest->GetDataWidth(), ddh = dest->GetDataHeight();
        // Equal byte counts are what is required, not equal formats. A 16 x 16 mip with 4 bytes
        // per texel takes 1024 bytes and one with 2 bytes takes 512, so that pair is refused; two
        // formats of 4 bytes each pass, and their bytes are moved without conversion.
        const uint64_t sourceSize = CalculateImageMipLevelSize(sdw, sdh, sourceFormat, sourceMip);
        const uint64_t destSize = CalculateImageMipLevelSize(ddw, ddh, destFormat, destMip);
        if (sourceSize != destSize)
        {
            return RefuseCopy(source->GetInstanceID(),
                              Format("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                                     "incompatible? (srcsize=%i dstsize=%i)",
                                     int(sourceSize), int(destSize)));
        }
        // Both pointers stand at the start of their element, so each side adds its own mip offset,
        // worked out from its own data size and format. The move allows overlap, and both blocks
        // may belong to the same texture.
        std::memmove(to + CalculateMipMapOffset(ddw, ddh, destFormat, destMip),
                     from + CalculateMipMapOffset(sdw, sdh, sourceFormat, sourceMip), size_t(sourceSize));
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(),
                               dest->GetTextureID(), destElement, destMip, dest->GetMipmapCount());
    return true;
}

bool CopyTexture(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                 Texture* dest, int destElement, int destMip, int destX, int destY)
{
    if (!CheckNotNull(source, dest) ||
        !CheckMipsAndElements(*source, sourceElement, sourceMip, *dest, destElement, destMip))
        return false;
    // Zero width or height is let through; the CPU step then finds nothing to blit.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destX < 0 || destY < 0)
    {
        return RefuseCopy(source->GetInstanceID(),
                          Format("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY "
                                 "%i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                                 sourceX, sourceY, width, height, destX, destY));
    }
    const int sw = MipSideOf(source->GetGPUWidth(), sourceMip), sh = MipSideOf(source->GetGPUHeight(), sourceMip);
    // Summed in 64 bits, because sourceX 2147483647 plus width 1 would overflow an int and could
    // slip past the test. On a 64-wide mip, x 56 with width 8 ends at 64 and fits; x 57 ends at 65
    // and is refused.
    if (int64_t(sourceX) + width > sw || int64_t(sourceY) + height > sh)
    {
        return RefuseCopy(source->GetInstanceID(),
                          Format("Graphics.CopyTexture called with region not fitting in source element (srcX %i, "
                                 "srcY %i, srcWidth %i, srcHeight %i, srcMip %i)",
                                 sourceX, sourceY, width, height, sourceMip));
    }
    const int dw = MipSideOf(dest->GetGPUWidth(), destMip), dh = MipSideOf(dest->GetGPUHeight(), destMip);
    if (int64_t(destX) + width > dw || int64_t(destY) + height > dh)
    {
        return RefuseCopy(dest->GetInstanceID(),
                          Format("Graphics.CopyTexture called with region not fitting in destination element (dstX "
                                 "%i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                                 destX, destY, width, height, destMip));
    }
    uint8_t *from = nullptr, *to = nullptr;
    TextureFormat sourceFormat, destFormat;
    GetTextureDataPointerAndFormat(source, sourceElement, &from, &sourceFormat);
    GetTextureDataPointerAndFormat(dest, destElement, &to, &destFormat);
    if (from != nullptr && to != nullptr)
    {
        // A compressed format on either side drops only the CPU step, with a warning; the device
        // copy below still goes ahead. The source is tested first, so at most one warning is
        // logged.
        if (IsCompressedTextureFormat(sourceFormat))
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                       "compressed formats (source texture format %i)",
                                       int(sourceFormat))
                                    .c_str(),
                                source->GetInstanceID());
        else if (IsCompressedTextureFormat(destFormat))
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                       "compressed formats (destination texture format %i)",
                                       int(destFormat))
                                    .c_str(),
                                dest->GetInstanceID());
        else
        {
            // The data's own mip sizes: a padded GPU copy may be larger than the CPU image.
            const int sdw = MipSideOf(source->GetDataWidth(), sourceMip);
            const int sdh = MipSideOf(source->GetDataHeight(), sourceMip);
            const int ddw = MipSideOf(dest->GetDataWidth(), destMip);
            const int ddh = MipSideOf(dest->GetDataHeight(), destMip);
            ImageReference sourceImage(
                sdw, sdh, GetRowBytesFromWidthAndFormat(sdw, sourceFormat), sourceFormat,
                from + CalculateMipMapOffset(source->GetDataWidth(), source->GetDataHeight(), sourceFormat, sourceMip));
            ImageReference destImage(
                ddw, ddh, GetRowBytesFromWidthAndFormat(ddw, destFormat), destFormat,
                to + CalculateMipMapOffset(dest->GetDataWidth(), dest->GetDataHeight(), destFormat, destMip));
            const ImageReference sourceRegion = sourceImage.ClipImage(sourceX, sourceY, width, height);
            ImageReference destRegion = destImage.ClipImage(destX, destY, width, height);
            // The request was checked against GPU sizes, so clipping to smaller CPU images can
            // leave the two regions unequal. The common part is used: 4 texels left on one side
            // and 8 on the other give a width of 4.
            const int w = std::min(sourceRegion.GetWidth(), destRegion.GetWidth());
            const int h = std::min(sourceRegion.GetHeight(), destRegion.GetHeight());
            // Cutting both regions to the same w x h hands the blit equal sizes; an empty overlap
            // is skipped.
            if (w > 0 && h > 0)
                destRegion.ClipImage(0, 0, w, h).BlitImage(sourceRegion.ClipImage(0, 0, w, h));
        }
    }
    GfxDevice& device = GetGfxDevice();
    if (!source->IsDepthTexture())
    {
        device.CopyTexture(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(), sourceX, sourceY,
                           width, height, dest->GetTextureID(), destElement, destMip, dest->GetMipmapCount(), destX,
                           destY);
        return true;
    }
    // Depth textures are copied by whole mip: for a 512 x 512 source at mip 1 the region has to be
    // 0, 0, 256, 256 and the destination corner 0, 0. The device call without a rectangle is then
    // used.
    if (sourceX == 0 && sourceY == 0 && width == sw && height == sh && destX == 0 && destY == 0)
    {
        device.CopyTexture(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(),
                           dest->GetTextureID(), destElement, destMip, dest->GetMipmapCount());
        return true;
    }
    ErrorStringObject("Graphics.CopyTexture called with depth resource with region not fitting whole subresource",
                      source->GetInstanceID());
    return false;
}

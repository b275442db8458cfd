#pragma once
// Helpers the texture kinds share when reading and writing their records and
// keeping their pixel blocks.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Utilities/Format.h"

#include <cstdint>
#include <type_traits>
#include <vector>

struct ImageReference;

// The type-tree flag of the size fields.
constexpr uint32_t kTextureRecordSizeFlags = 16;

// The bytes left in the record, so a stored count is never trusted past its end.
template <class TransferFunction> uint64_t RecordBytesLeft(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead> ||
                  std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        CachedReader& reader = transfer.GetCachedReader();
        const size_t end = reader.GetRangeEnd(), position = reader.GetPosition();
        return end > position ? end - position : 0;
    }
    else
        return ~uint64_t(0);
}

// Swaps the 16- and 32-bit words of the formats stored as words, for files of the other byte order.
void ConvertTextureEndianess(TextureFormat format, uint8_t* data, uint64_t size);

// The pixel-data label of a texture: the texture cache's when it lives there.
MemLabelId TextureDataLabelFor(const Object& texture);

// The absolute path of a texture's resource file: a relative one is taken from the Data folder.
core::string StreamedResourcePath(const StreamingInfo& stream);

// A 32-byte aligned block of the "Texture" label, null when memory runs out.
uint8_t* AllocateTexturePixels(uint64_t size);
void FreeTexturePixels(uint8_t*& data);
// Blits level 0 of the first image of a raw block into `dest`; false without
// pixels or for compressed formats.
bool ExtractRawImage(const uint8_t* data, int width, int height, TextureFormat format, ImageReference* dest,
                     int blitMode);

// Transfers the "image data" and "m_StreamData" of a texture that keeps one raw
// block. Reading, the block is replaced: `accept` (inline byte count) decides
// whether the record's sizes are kept (false: no pixels, and false returned);
// a streamed record that is readable keeps a block of the stored size for the
// pixels its resource file brings. `padding` bytes follow every block.
template <class TransferFunction, class Accept>
bool TransferTexturePixels(TransferFunction& transfer, uint8_t*& data, uint32_t& dataSize, uint32_t storedSize,
                           uint32_t padding, TextureFormat format, StreamingInfo& stream, const Orrery::Type* type,
                           bool readable, const char* className, int instanceID, Accept accept)
{
    // Pixels that live in a resource file are written there, not inline.
    uint32_t byteCount = data != nullptr && (transfer.IsReading() || stream.path.empty()) ? dataSize : 0;
    transfer.TransferTypeless(&byteCount, "image data", kTransferReferenceOrStringArray);
    if (!transfer.IsReading())
    {
        const uint8_t* stored = byteCount != 0 ? data : nullptr;
        // The other byte order swaps the same words the reader swaps back.
        std::vector<uint8_t> swapped;
        if (stored != nullptr && (transfer.GetFlags() & kSwapEndianess) != 0)
        {
            swapped.assign(stored, stored + byteCount);
            ConvertTextureEndianess(format, swapped.data(), byteCount);
            stored = swapped.data();
        }
        transfer.TransferTypelessData(byteCount, const_cast<uint8_t*>(stored));
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", stream, nullptr, 0, 0, type);
        return true;
    }
    FreeTexturePixels(data);
    dataSize = 0;
    const bool fits = uint64_t(byteCount) <= RecordBytesLeft(transfer);
    if (!fits || !accept(byteCount))
    {
        transfer.TransferTypelessData(fits ? byteCount : 0, nullptr);
        transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", stream, nullptr, 0, 0, type);
        return false;
    }
    if (byteCount != 0 && (data = AllocateTexturePixels(uint64_t(byteCount) + padding)) != nullptr)
        dataSize = byteCount;
    transfer.TransferTypelessData(data != nullptr ? byteCount : 0, data);
    if (data == nullptr && byteCount != 0)
        transfer.TransferTypelessData(byteCount, nullptr);
    if (data != nullptr && (transfer.GetFlags() & kSwapEndianess) != 0)
        ConvertTextureEndianess(format, data, byteCount);
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", stream, data, dataSize, 0, type);
    const bool keepsStreamed = readable || (transfer.GetFlags() & kIsBuiltinResourcesFile) != 0;
    if (byteCount == 0 && keepsStreamed && !stream.path.empty())
    {
        if (stream.size != storedSize)
            ErrorStringObject(
                Format("%s record streams %u bytes where m_DataSize is %u", className, stream.size, storedSize).c_str(),
                instanceID);
        else if ((data = AllocateTexturePixels(uint64_t(storedSize) + padding)) != nullptr)
            dataSize = storedSize;
    }
    return true;
}

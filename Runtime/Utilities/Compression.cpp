/*
 * Decodes and encodes memory blocks with liblzma and the lz4 library. LZMA data is laid out as a
 * short properties header followed by a raw LZMA1 stream without a container, and the one-shot
 * decoder, the streaming decoder and the encoder share that layout. Streaming keeps its state in a
 * context: DecompressStreamInit creates or resets it, DecompressStream is called with it as often
 * as needed, and DecompressStreamDeinit frees it. In the decoders dstSize goes in as the room
 * available and, on success, comes out as the bytes produced.
 */
#include "Runtime/Utilities/Compression.h"

#include "Runtime/Logging/LogAssert.h"

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <cstring>

namespace compression_detail
{

// liblzma's working memory comes from the engine allocator, under "File".
void* LzmaAlloc(void*, size_t count, size_t size)
{
    // The product could wrap around and yield a block smaller than asked for; null makes liblzma
    // report a memory error instead.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return ORRERY_MALLOC_NULL(kMemFile, count * size);
}

void LzmaFree(void*, void* ptr)
{
    if (ptr != nullptr)
        ORRERY_FREE(kMemFile, ptr);
}

const lzma_allocator kLzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};

// The properties name a dictionary of up to 4 GiB, which liblzma allocates whole.
// Blocks never reach back further than their own output, and the encoders of
// this format stop at 64 MiB; a larger dictionary in a file is refused.
const uint32_t kMaxLzmaDictionarySize = 128u * 1024u * 1024u;

bool DecodeLzmaProperties(const uint8_t* props, lzma_options_lzma& options)
{
    lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&filter, &kLzmaAllocator, props, LzmaDecompressor::kPropertiesSize) != LZMA_OK)
        return false;
    // liblzma allocated the options through kLzmaAllocator, so they are copied out and the block
    // is given back through the same allocator.
    options = *static_cast<lzma_options_lzma*>(filter.options);
    kLzmaAllocator.free(nullptr, filter.options);
    if (options.dict_size > kMaxLzmaDictionarySize)
        return false;
    // A larger window decodes the same data, so a small size is raised: 1 KiB in the header
    // becomes 4 KiB.
    if (options.dict_size < LZMA_DICT_SIZE_MIN)
        options.dict_size = LZMA_DICT_SIZE_MIN;
    return true;
}

// The stream must already hold LZMA_STREAM_INIT. The allocator is set before the decoder is
// created, so that lzma_end later frees with the functions that allocated. LZMA_VLI_UNKNOWN ends
// the filter list.
bool InitRawLzmaDecoder(lzma_stream& stream, lzma_options_lzma& options)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    stream.allocator = &kLzmaAllocator;
    return lzma_raw_decoder(&stream, filters) == LZMA_OK;
}

struct LzmaStreamContext
{
    lzma_stream stream;
    lzma_options_lzma options;
    // False while the next input bytes are still the properties header.
    bool propertiesRead;
    // True while the stream owns decoder memory, and so while an lzma_end is due.
    bool coderInitialized;
};

} // namespace compression_detail

IDecompressor* CreateDecompressor(int compressionType, MemLabelId label)
{
    switch (compressionType)
    {
    case kCompressionNone:
        // Null without an error message: there is nothing to decode, so callers must tell this
        // case from an unsupported format by the type.
        return nullptr;
    case kCompressionLzma:
        return ORRERY_NEW(LzmaDecompressor, label)();
    case kCompressionLz4:
    // Both compressors write the same block format, so one decoder serves them.
    case kCompressionLz4HC:
        return ORRERY_NEW(Lz4Decompressor, label)();
    default:
        ErrorStringMsg("Decompressing this format (%d) is not supported on this platform.", compressionType);
        return nullptr;
    }
}

bool Lz4Decompressor::DecompressMemory(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const
{
    // Checked before the casts to int below. A refusal here leaves both sizes as they were, while
    // a failed decode sets *dstSize to 0.
    if (*srcSize > kLz4MaxInputSize || *dstSize > kLz4MaxInputSize)
        return false;
    const int produced = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst),
                                             static_cast<int>(*srcSize), static_cast<int>(*dstSize));
    // The library's negative error code must not end up in an unsigned size.
    *dstSize = produced > 0 ? static_cast<size_t>(produced) : 0;
    // A block that decodes to zero bytes also counts as a failure.
    return produced > 0;
}

bool LzmaDecompressor::DecompressMemory(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const
{
    using namespace compression_detail;
    // The header must be there in full before it is decoded, and the subtraction for avail_in
    // below relies on this check.
    if (*srcSize < kPropertiesSize)
        return false;
    lzma_options_lzma options;
    if (!DecodeLzmaProperties(static_cast<const uint8_t*>(src), options))
        return false;
    // Nothing is referenced beyond the output, so a larger dictionary is never used.
    if (options.dict_size > *dstSize)
        options.dict_size = *dstSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(*dstSize);

    lzma_stream stream = LZMA_STREAM_INIT;
    if (!InitRawLzmaDecoder(stream, options))
        return false;
    stream.next_in = static_cast<const uint8_t*>(src) + kPropertiesSize;
    stream.avail_in = *srcSize - kPropertiesSize;
    stream.next_out = static_cast<uint8_t*>(dst);
    stream.avail_out = *dstSize;
    lzma_ret ret = LZMA_OK;
    // No end mark is required: decoding stops once the destination is full.
    while (ret == LZMA_OK && stream.avail_out != 0 && stream.avail_in != 0)
        ret = lzma_code(&stream, LZMA_RUN);
    // Input that runs out before the destination is full is a failure, so *dstSize must be the
    // exact decoded size unless the data has an end mark. With *dstSize 0 the loop is skipped and
    // the call succeeds after the header alone.
    const bool ok = ret == LZMA_STREAM_END || (ret == LZMA_OK && stream.avail_out == 0);
    if (ok)
    {
        *srcSize = kPropertiesSize + static_cast<size_t>(stream.total_in);
        *dstSize = static_cast<size_t>(stream.total_out);
    }
    // Reached on success and failure alike, since nothing returns between creating the decoder and
    // here.
    lzma_end(&stream);
    return ok;
}

// *context must be null on the first call, because any other value is taken for an existing
// context and reused. Reuse ends the old decoder and expects a new properties header, which lets
// one context decode several streams in turn.
bool LzmaDecompressor::DecompressStreamInit(void** context) const
{
    using compression_detail::LzmaStreamContext;
    if (context == nullptr)
        return false;
    LzmaStreamContext* ctx = static_cast<LzmaStreamContext*>(*context);
    if (ctx == nullptr)
    {
        ctx = ORRERY_NEW(LzmaStreamContext, kMemFile)();
        ctx->stream = LZMA_STREAM_INIT;
        ctx->coderInitialized = false;
        *context = ctx;
    }
    else if (ctx->coderInitialized)
    {
        lzma_end(&ctx->stream);
        ctx->stream = LZMA_STREAM_INIT;
        ctx->coderInitialized = false;
    }
    ctx->propertiesRead = false;
    return true;
}

// Accepts null. The caller's own pointer is not cleared, so it must be set to null before it goes
// to DecompressStreamInit again.
void LzmaDecompressor::DecompressStreamDeinit(void* context) const
{
    using compression_detail::LzmaStreamContext;
    LzmaStreamContext* ctx = static_cast<LzmaStreamContext*>(context);
    if (ctx == nullptr)
        return;
    if (ctx->coderInitialized)
        lzma_end(&ctx->stream);
    ORRERY_DELETE(ctx, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* context, const void* src, size_t* srcSize, void* dst, size_t* dstSize,
                                        bool isFinal) const
{
    using namespace compression_detail;
    LzmaStreamContext* ctx = static_cast<LzmaStreamContext*>(context);
    if (ctx == nullptr)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(src);
    size_t inSize = *srcSize;
    size_t consumed = 0;
    if (!ctx->propertiesRead)
    {
        // The first call must bring the whole header, as a partial one is not kept for the next
        // call. The dictionary is not cut to the output size as in DecompressMemory, because
        // *dstSize is only the room for this call.
        if (inSize < kPropertiesSize || !DecodeLzmaProperties(in, ctx->options))
            return false;
        if (!InitRawLzmaDecoder(ctx->stream, ctx->options))
            return false;
        // Set only once the decoder exists, so that a failed start leaves nothing for lzma_end to
        // release.
        ctx->coderInitialized = true;
        ctx->propertiesRead = true;
        in += kPropertiesSize;
        inSize -= kPropertiesSize;
        // Counts the header as consumed: if 1000 bytes are offered on the first call and 200 are
        // left over, *srcSize becomes 800.
        consumed = kPropertiesSize;
    }

    lzma_stream& stream = ctx->stream;
    stream.next_in = inSize != 0 ? in : nullptr;
    stream.avail_in = inSize;
    stream.next_out = static_cast<uint8_t*>(dst);
    stream.avail_out = *dstSize;
    // After LZMA_FINISH liblzma expects the same action again with exactly the input that was left
    // over, so a caller that has passed isFinal must keep passing it.
    const lzma_action action = isFinal ? LZMA_FINISH : LZMA_RUN;
    for (;;)
    {
        const size_t inBefore = stream.avail_in, outBefore = stream.avail_out;
        const lzma_ret ret = lzma_code(&stream, action);
        if (ret == LZMA_STREAM_END)
            break;
        // No progress possible with what was offered: the caller brings more input.
        if (ret == LZMA_BUF_ERROR)
            break;
        if (ret != LZMA_OK)
            return false;
        // Stops when the destination is full or a round moved no bytes; the second test is what
        // ends a final call whose input is used up.
        if (stream.avail_out == 0 || (stream.avail_in == inBefore && stream.avail_out == outBefore))
            break;
        if (stream.avail_in == 0 && !isFinal)
            break;
    }
    *srcSize = consumed + (inSize - stream.avail_in);
    *dstSize = *dstSize - stream.avail_out;
    // True means only that no decoding error occurred, not that the stream has ended; progress
    // shows in the two sizes.
    return true;
}

// 0 stands for an input that is too large. It cannot be mistaken for a real bound, since even an
// empty input needs a few bytes.
size_t Lz4Compressor::CalculateCompressedBufferSize(size_t size) const
{
    if (size > kLz4MaxInputSize)
        return 0;
    return static_cast<size_t>(LZ4_compressBound(static_cast<int>(size)));
}

// The level is ignored. Output that does not fit gives false and a *dstSize of 0.
bool Lz4Compressor::CompressMemory(const void* src, size_t srcSize, void* dst, size_t* dstSize, CompressionLevel) const
{
    if (srcSize > kLz4MaxInputSize || *dstSize > kLz4MaxInputSize)
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst),
                                             static_cast<int>(srcSize), static_cast<int>(*dstSize));
    *dstSize = written > 0 ? static_cast<size_t>(written) : 0;
    return written > 0;
}

size_t CompressLz4HCMemory(const void* src, size_t srcSize, void* dst, size_t dstCapacity, CompressionLevel level)
{
    if (srcSize > kLz4MaxInputSize || dstCapacity > kLz4MaxInputSize)
        return 0;
    // Only the maximum level selects the strongest setting; all lower ones share the default.
    const int hcLevel = level >= kCompressionLevelMaximum ? LZ4HC_CLEVEL_MAX : LZ4HC_CLEVEL_DEFAULT;
    const int written = LZ4_compress_HC(static_cast<const char*>(src), static_cast<char*>(dst),
                                        static_cast<int>(srcSize), static_cast<int>(dstCapacity), hcLevel);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

// For 3000 input bytes this allows the header plus 3000 + 1000 + 128 = 4128 bytes.
size_t CalculateLzmaCompressedBufferSize(size_t size)
{
    // Worst case of LZMA1 is a little above the input; liblzma's own bound is for .xz.
    return LzmaDecompressor::kPropertiesSize + size + size / 3 + 128;
}

size_t CompressLzmaMemory(const void* src, size_t srcSize, void* dst, size_t dstCapacity, CompressionLevel level)
{
    using namespace compression_detail;
    // Without room for the header, the subtraction for avail_out below would wrap to a huge size.
    if (dstCapacity < LzmaDecompressor::kPropertiesSize)
        return 0;
    // Also the preset for a level that no case names.
    uint32_t preset = 6;
    switch (level)
    {
    case kCompressionLevelNone:
    case kCompressionLevelFastest:
        preset = 0;
        break;
    case kCompressionLevelFast:
        preset = 3;
        break;
    case kCompressionLevelNormal:
        preset = 6;
        break;
    case kCompressionLevelHigh:
    case kCompressionLevelMaximum:
        preset = 9;
        break;
    }
    lzma_options_lzma options;
    // lzma_lzma_preset returns true on failure, unlike the functions here.
    if (lzma_lzma_preset(&options, preset))
        return 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Writes the header to the start of dst, where both decoders read it first; the raw stream
    // follows directly behind.
    if (lzma_properties_encode(filters, static_cast<uint8_t*>(dst)) != LZMA_OK)
        return 0;

    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &kLzmaAllocator;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return 0;
    stream.next_in = static_cast<const uint8_t*>(src);
    stream.avail_in = srcSize;
    stream.next_out = static_cast<uint8_t*>(dst) + LzmaDecompressor::kPropertiesSize;
    stream.avail_out = dstCapacity - LzmaDecompressor::kPropertiesSize;
    lzma_ret ret = LZMA_OK;
    // All input is offered at once, so LZMA_FINISH is right from the first round. A full
    // destination ends the loop with an error code, and the function then returns 0 although dst
    // has been partly written.
    while (ret == LZMA_OK)
        ret = lzma_code(&stream, LZMA_FINISH);
    const size_t written = LzmaDecompressor::kPropertiesSize + static_cast<size_t>(stream.total_out);
    lzma_end(&stream);
    return ret == LZMA_STREAM_END ? written : 0;
}

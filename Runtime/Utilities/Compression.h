#pragma once
// Block decompression for archives and other engine files, and the compressors
// that tools use to write such blocks.
//
//   IDecompressor* d = CreateDecompressor(kCompressionLz4, kMemFile);   // null for 0 and unknown types
//   size_t srcSize = stored, dstSize = capacity;
//   if (d && d->DecompressMemory(src, &srcSize, dst, &dstSize)) { /* dstSize bytes produced */ }
//   ORRERY_DELETE(d, kMemFile);
//
//   void* ctx = nullptr;                                   // streaming LZMA: the caller keeps the context
//   lzma->DecompressStreamInit(&ctx);
//   lzma->DecompressStream(ctx, in, &inSize, out, &outSize, isLastInput);
//   lzma->DecompressStreamDeinit(ctx);
//
//   size_t n = CompressLzmaMemory(src, size, dst, capacity, kCompressionLevelNormal);   // tools only
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionTypeCount = 5 // slots a per-type table needs (4 has no decoder)
};

enum CompressionLevel
{
    kCompressionLevelNone = 0,
    kCompressionLevelFastest = 1,
    kCompressionLevelFast = 2,
    kCompressionLevelNormal = 3,
    kCompressionLevelHigh = 4,
    kCompressionLevelMaximum = 5
};

// The LZ4 entry points take int sizes; anything larger is refused up front.
enum
{
    kLz4MaxInputSize = 2147483646
};

class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual CompressionType GetType() const = 0;
    // srcSize: in the bytes offered, out (where the format tells) the bytes consumed.
    // dstSize: in the capacity, out the bytes produced; 0 after an LZ4 failure.
    virtual bool DecompressMemory(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const = 0;
    virtual bool DecompressStreamInit(void** context) const = 0;
    virtual void DecompressStreamDeinit(void* context) const = 0;
    virtual bool DecompressStream(void* context, const void* src, size_t* srcSize, void* dst, size_t* dstSize,
                                  bool isFinal) const = 0;
};

// Null for kCompressionNone (silently) and for unsupported types (with an error).
IDecompressor* CreateDecompressor(int compressionType, MemLabelId label);

class Lz4Decompressor : public IDecompressor
{
public:
    CompressionType GetType() const override { return kCompressionLz4; }
    bool DecompressMemory(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const override;
    bool DecompressStreamInit(void**) const override { return false; }
    void DecompressStreamDeinit(void*) const override {}
    bool DecompressStream(void*, const void*, size_t*, void*, size_t*, bool) const override { return false; }
};

// The first 5 bytes of every LZMA block are the coder properties.
class LzmaDecompressor : public IDecompressor
{
public:
    enum
    {
        kPropertiesSize = 5
    };
    CompressionType GetType() const override { return kCompressionLzma; }
    bool DecompressMemory(const void* src, size_t* srcSize, void* dst, size_t* dstSize) const override;
    bool DecompressStreamInit(void** context) const override;
    void DecompressStreamDeinit(void* context) const override;
    bool DecompressStream(void* context, const void* src, size_t* srcSize, void* dst, size_t* dstSize,
                          bool isFinal) const override;
};

class Lz4Compressor
{
public:
    virtual ~Lz4Compressor() {}
    virtual CompressionType GetType() const { return kCompressionLz4; }
    virtual size_t CalculateCompressedBufferSize(size_t size) const;
    // dstSize: in the capacity, out the compressed size (0 on failure). The level is not used.
    virtual bool CompressMemory(const void* src, size_t srcSize, void* dst, size_t* dstSize,
                                CompressionLevel level) const;
    virtual bool CompressStreamInit(void**) const { return false; }
    virtual void CompressStreamDeinit(void*) const {}
    virtual bool CompressStream(void*, const void*, size_t*, void*, size_t*, bool) const { return false; }
};

// Tool side: LZ4 high compression and LZMA blocks as the decompressors above read
// them (5 property bytes, then the raw stream with an end mark). Each returns the
// bytes written, or 0 when the output does not fit or the input is refused.
size_t CompressLz4HCMemory(const void* src, size_t srcSize, void* dst, size_t dstCapacity, CompressionLevel level);
size_t CalculateLzmaCompressedBufferSize(size_t size);
size_t CompressLzmaMemory(const void* src, size_t srcSize, void* dst, size_t dstCapacity, CompressionLevel level);

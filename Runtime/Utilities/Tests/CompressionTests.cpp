/*
 * Round-trips generated data through the LZ4, LZ4 HC and LZMA coders and checks how the decoders
 * report failure. Decoder sizes are in-out: the caller passes the bytes available and reads back
 * the bytes consumed and produced. Block calls stand alone, while LZMA streaming needs
 * DecompressStreamInit, then DecompressStream calls that advance by both returned sizes, then
 * DecompressStreamDeinit. On bad input the LZ4 decoder sets the produced size to zero, whereas the
 * LZMA block call leaves both sizes as they were.
 */
#include "Runtime/Utilities/Compression.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace compression_tests
{

// Text with repeats, so that both coders really compress and use back references.
std::vector<uint8_t> MakeSample(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The fixed seed makes the sample the same on every run. Of each 97 bytes, 60 follow a
    // 13-letter cycle that compresses well and 37 come from the generator's top byte.
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes[i] = (i % 97 < 60) ? static_cast<uint8_t>('a' + (i % 13)) : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<uint8_t> CompressLz4(const std::vector<uint8_t>& src)
{
    Lz4Compressor compressor;
    std::vector<uint8_t> out(compressor.CalculateCompressedBufferSize(src.size()));
    // The size goes in as the buffer's capacity and comes back as the compressed length, to which
    // the buffer is then cut.
    size_t size = out.size();
    EXPECT_TRUE(compressor.CompressMemory(src.data(), src.size(), out.data(), &size, kCompressionLevelNormal));
    out.resize(size);
    return out;
}

std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& src)
{
    std::vector<uint8_t> out(CalculateLzmaCompressedBufferSize(src.size()));
    // Unlike the LZ4 compressor, this one takes the capacity by value and returns the length, with
    // 0 meaning failure.
    const size_t size = CompressLzmaMemory(src.data(), src.size(), out.data(), out.size(), kCompressionLevelFast);
    EXPECT_GT(size, 0u);
    out.resize(size);
    return out;
}

TEST(CompressionFactory, PicksTheDecoderByTypeAndRefusesUnknownTypes)
{
    LogCapture log;
    // Asking for no compression gives null without a log message, while an unknown type gives null
    // and logs one.
    EXPECT_EQ(CreateDecompressor(kCompressionNone, kMemFile), nullptr);
    EXPECT_EQ(log.Count(), 0u);

    const struct
    {
        int type;
        CompressionType expected;
    } cases[] = {{1, kCompressionLzma}, {2, kCompressionLz4}, {3, kCompressionLz4}};
    for (const auto& c : cases)
    {
        IDecompressor* d = CreateDecompressor(c.type, kMemFile);
        ASSERT_NE(d, nullptr) << c.type;
        EXPECT_EQ(d->GetType(), c.expected) << c.type;
        // The caller owns the decoder and deletes it under the label it was created with.
        ORRERY_DELETE(d, kMemFile);
    }
    EXPECT_EQ(log.Count(), 0u);

    for (int type : {4, -1, 63})
    {
        // Clearing first ensures that the message found below came from this type.
        log.Clear();
        EXPECT_EQ(CreateDecompressor(type, kMemFile), nullptr);
        const std::string expected =
            "Decompressing this format (" + std::to_string(type) + ") is not supported on this platform.";
        EXPECT_TRUE(log.Contains(expected.c_str())) << type;
    }
}

TEST(CompressionLz4, RoundTripsABlockAndKeepsTheSourceSize)
{
    const std::vector<uint8_t> src = MakeSample(100000);
    const std::vector<uint8_t> packed = CompressLz4(src);
    ASSERT_LT(packed.size(), src.size());

    Lz4Decompressor d;
    std::vector<uint8_t> out(src.size());
    size_t srcSize = packed.size(), dstSize = out.size();
    ASSERT_TRUE(d.DecompressMemory(packed.data(), &srcSize, out.data(), &dstSize));
    EXPECT_EQ(dstSize, src.size());
    EXPECT_EQ(srcSize, packed.size());
    EXPECT_EQ(out, src);
}

TEST(CompressionLz4, FailuresReportZeroBytesProduced)
{
    const std::vector<uint8_t> src = MakeSample(5000);
    const std::vector<uint8_t> packed = CompressLz4(src);
    Lz4Decompressor d;
    std::vector<uint8_t> out(src.size());

    // Too small a destination.
    size_t srcSize = packed.size(), dstSize = src.size() - 1;
    // One byte too few, 4999 for 5000, is enough to make the call fail.
    EXPECT_FALSE(d.DecompressMemory(packed.data(), &srcSize, out.data(), &dstSize));
    EXPECT_EQ(dstSize, 0u);

    // Garbage: the library reports a negative value, which must not wrap.
    std::vector<uint8_t> garbage(64, 0xFF);
    // Both sizes are set again because the failed call above has overwritten dstSize with 0.
    srcSize = garbage.size();
    dstSize = out.size();
    EXPECT_FALSE(d.DecompressMemory(garbage.data(), &srcSize, out.data(), &dstSize));
    EXPECT_EQ(dstSize, 0u);

    // Sizes beyond the library's int range are refused before any work.
    srcSize = size_t(kLz4MaxInputSize) + 1;
    dstSize = out.size();
    // The claimed source size is far larger than the packed buffer, so this call is only valid
    // because the refusal comes before any read.
    EXPECT_FALSE(d.DecompressMemory(packed.data(), &srcSize, out.data(), &dstSize));
    EXPECT_FALSE(d.DecompressStreamInit(nullptr));
}

TEST(CompressionLz4, HighCompressionIsReadByTheSameDecoder)
{
    const std::vector<uint8_t> src = MakeSample(20000);
    std::vector<uint8_t> packed(Lz4Compressor().CalculateCompressedBufferSize(src.size()));
    const size_t size =
        CompressLz4HCMemory(src.data(), src.size(), packed.data(), packed.size(), kCompressionLevelHigh);
    ASSERT_GT(size, 0u);
    // The HC variant differs only in how the compressor searches; its output is an ordinary LZ4
    // block.
    IDecompressor* d = CreateDecompressor(kCompressionLz4HC, kMemFile);
    std::vector<uint8_t> out(src.size());
    size_t srcSize = size, dstSize = out.size();
    EXPECT_TRUE(d->DecompressMemory(packed.data(), &srcSize, out.data(), &dstSize));
    EXPECT_EQ(out, src);
    ORRERY_DELETE(d, kMemFile);
}

TEST(CompressionLzma, RoundTripsABlockAndReportsConsumedAndProduced)
{
    const std::vector<uint8_t> src = MakeSample(70000);
    const std::vector<uint8_t> packed = CompressLzma(src);
    LzmaDecompressor d;
    std::vector<uint8_t> out(src.size());
    size_t srcSize = packed.size(), dstSize = out.size();
    ASSERT_TRUE(d.DecompressMemory(packed.data(), &srcSize, out.data(), &dstSize));
    EXPECT_EQ(dstSize, src.size());
    EXPECT_LE(srcSize, packed.size());
    // The consumed count includes the property bytes at the head of the data, so it must exceed
    // their size.
    EXPECT_GT(srcSize, size_t(LzmaDecompressor::kPropertiesSize));
    EXPECT_EQ(out, src);
}

TEST(CompressionLzma, BadInputFailsAndLeavesTheSizes)
{
    const std::vector<uint8_t> src = MakeSample(4000);
    std::vector<uint8_t> packed = CompressLzma(src);
    LzmaDecompressor d;
    std::vector<uint8_t> out(src.size());

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Three bytes cannot hold the property header, so decoding cannot even be set up.
    cases.push_back({"shorter than the properties", std::vector<uint8_t>(packed.begin(), packed.begin() + 3)});
    cases.push_back({"truncated stream", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)});
    std::vector<uint8_t> badProps = packed;
    badProps[0] = 0xFF; // lc/lp/pb out of range
    cases.push_back({"bad properties", badProps});
    std::vector<uint8_t> hugeDict = packed;
    // Bytes 1 to 4 of the header hold the dictionary size in little-endian order.
    hugeDict[1] = hugeDict[2] = hugeDict[3] = hugeDict[4] = 0xFF; // 4 GiB dictionary
    cases.push_back({"4 GiB dictionary", hugeDict});
    for (const Case& c : cases)
    {
        size_t srcSize = c.bytes.size(), dstSize = out.size();
        EXPECT_FALSE(d.DecompressMemory(c.bytes.data(), &srcSize, out.data(), &dstSize)) << c.name;
        // After a failure the sizes still hold what the caller passed in, so only the return value
        // tells that nothing usable was produced.
        EXPECT_EQ(srcSize, c.bytes.size()) << c.name;
        EXPECT_EQ(dstSize, out.size()) << c.name;
    }
}

TEST(CompressionLzma, StreamFedByteByByteMatchesOneCall)
{
    const std::vector<uint8_t> src = MakeSample(30000);
    const std::vector<uint8_t> packed = CompressLzma(src);
    LzmaDecompressor d;
    void* ctx = nullptr;
    ASSERT_TRUE(d.DecompressStreamInit(&ctx));
    ASSERT_NE(ctx, nullptr);

    // Fewer than the property bytes on the first call is refused.
    size_t inSize = 4, outSize = 16;
    std::vector<uint8_t> out(src.size());
    // The refused call does not spoil the context: the next one starts again from the first packed
    // byte.
    EXPECT_FALSE(d.DecompressStream(ctx, packed.data(), &inSize, out.data(), &outSize, false));

    size_t in = 0, produced = 0;
    // Passing exactly the property bytes first shows that the header can be consumed on its own,
    // before any compressed data arrives.
    inSize = LzmaDecompressor::kPropertiesSize;
    outSize = out.size();
    ASSERT_TRUE(d.DecompressStream(ctx, packed.data(), &inSize, out.data(), &outSize, false));
    EXPECT_EQ(inSize, size_t(LzmaDecompressor::kPropertiesSize));
    in += inSize;
    produced += outSize;
    while (in < packed.size() && produced < out.size())
    {
        inSize = 1;
        outSize = out.size() - produced;
        // The final flag is raised only with the last input byte, since more input follows until
        // then.
        const bool last = in + 1 == packed.size();
        ASSERT_TRUE(d.DecompressStream(ctx, packed.data() + in, &inSize, out.data() + produced, &outSize, last));
        in += inSize;
        produced += outSize;
        ASSERT_LE(inSize, 1u);
        // With neither input taken nor output made, the loop would never end. Leaving it lets the
        // checks below report the missing bytes.
        if (inSize == 0 && outSize == 0)
            break;
    }
    EXPECT_EQ(produced, src.size());
    EXPECT_EQ(out, src);

    // A restarted context decodes the stream again from its properties.
    ASSERT_TRUE(d.DecompressStreamInit(&ctx));
    inSize = packed.size();
    outSize = out.size();
    // Wiping the earlier output keeps it from satisfying the comparison if the second pass writes
    // nothing.
    std::fill(out.begin(), out.end(), 0);
    ASSERT_TRUE(d.DecompressStream(ctx, packed.data(), &inSize, out.data(), &outSize, true));
    EXPECT_EQ(outSize, src.size());
    EXPECT_EQ(out, src);

    d.DecompressStreamDeinit(ctx);
    // Releasing a null context is allowed, while decoding with one returns false.
    d.DecompressStreamDeinit(nullptr);
    EXPECT_FALSE(d.DecompressStream(nullptr, packed.data(), &inSize, out.data(), &outSize, true));
}

TEST(CompressionLzma, StreamWithSmallOutputWindowsMatches)
{
    const std::vector<uint8_t> src = MakeSample(50000);
    const std::vector<uint8_t> packed = CompressLzma(src);
    LzmaDecompressor d;
    void* ctx = nullptr;
    ASSERT_TRUE(d.DecompressStreamInit(&ctx));
    std::vector<uint8_t> out(src.size());
    size_t in = 0, produced = 0;
    while (produced < out.size())
    {
        // All remaining input is offered each time and only the output is limited, so the decoder
        // must carry its state from one window to the next. At 777 bytes per window, 50000 bytes
        // take at least 65 calls.
        size_t inSize = packed.size() - in, outSize = std::min<size_t>(777, out.size() - produced);
        ASSERT_TRUE(d.DecompressStream(ctx, packed.data() + in, &inSize, out.data() + produced, &outSize, true));
        // Each call must make progress, or this loop would spin forever.
        ASSERT_TRUE(inSize != 0 || outSize != 0);
        in += inSize;
        produced += outSize;
    }
    EXPECT_EQ(out, src);
    d.DecompressStreamDeinit(ctx);
}

} // namespace compression_tests

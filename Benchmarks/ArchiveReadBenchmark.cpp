// Reading a 4 MiB archive stream in 64 KiB requests (parts of blocks, through the
// block cache) and in 1 MiB requests (whole blocks, straight into the caller's
// buffer) through ArchiveStorageReader (file reads, decompression) beside decompressing the same blocks
// straight from memory with the libraries: LZ4_decompress_safe and liblzma's raw
// LZMA1 decoder. Both sides report bytes per second; the reader's overhead in
// percent is (baseline rate / reader rate - 1) x 100.
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace archive_read_benchmark
{

// Shows what the archive reader costs on top of plain decompression. WriteArchive cuts one
// generated stream into blocks, compresses each separately, and returns both a temporary archive
// file and the same compressed blocks in memory. ReadThroughReader goes through the file and
// DecompressDirectly through the blocks, and both count the full uncompressed stream per
// iteration, so their rates compare directly. The reader opens its file by path, so main makes
// sure a file system is running first.
const size_t kStreamSize = 4u << 20;
const size_t kBlockSize = 128u << 10;
// The sizes divide evenly: the stream is 32 blocks, read as 64 requests of half a block or 4
// requests of 8 blocks. With a size that did not divide the stream, the last request would run
// past its end.
const size_t kRequestSize = 64u << 10;
const size_t kWholeBlocksRequestSize = 1u << 20;

struct Fixture
{
    // Empty when the archive could not be written completely; the reader benchmark checks this.
    std::string path;
    std::vector<std::string> storedBlocks;
};

std::string MakeStream()
{
    std::string bytes(kStreamSize, '\0');
    uint32_t state = 7;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // A fixed seed and wrapping 32-bit arithmetic give the same stream on each run and for
        // both codecs.
        state = state * 1664525u + 1013904223u;
        // Out of every 89 bytes, 55 are letters in runs of up to seven and 34 are pseudo-random,
        // so blocks compress, but not to almost nothing. The top byte is used because the low bits
        // of such a generator repeat quickly.
        bytes[i] = (i % 89 < 55) ? char('a' + (i / 7) % 26) : char(state >> 24);
    }
    return bytes;
}

Fixture WriteArchive(int type)
{
    namespace ash = ArchiveStorageHeader;
    const std::string stream = MakeStream();
    Fixture fixture;
    ash::BlocksInfo info;
    std::string data;
    for (size_t at = 0; at < stream.size(); at += kBlockSize)
    {
        const std::string raw = stream.substr(at, kBlockSize);
        std::string stored;
        if (type == kCompressionLz4)
        {
            Lz4Compressor lz4;
            stored.resize(lz4.CalculateCompressedBufferSize(raw.size()));
            // Goes in as the capacity of the buffer and comes back as the compressed length, to
            // which the buffer is then cut.
            size_t size = stored.size();
            lz4.CompressMemory(raw.data(), raw.size(), stored.data(), &size, kCompressionLevelNormal);
            stored.resize(size);
        }
        else
        {
            stored.resize(CalculateLzmaCompressedBufferSize(raw.size()));
            stored.resize(
                CompressLzmaMemory(raw.data(), raw.size(), stored.data(), stored.size(), kCompressionLevelFast));
        }
        // The table has no offsets, so its entries have to stay in the order in which the block
        // data is appended.
        info.blocks.push_back({uint32_t(raw.size()), uint32_t(stored.size()), uint16_t(type)});
        fixture.storedBlocks.push_back(stored);
        data += stored;
    }
    dynamic_array<uint8_t> tables;
    ash::WriteBlocksInfo(tables, info);
    // Left empty: the benchmark reads by position in the stream and needs no file entries.
    ash::DirectoryInfo directory;
    ash::WriteDirectoryInfo(tables, directory);
    ash::Header header;
    // Both sizes are equal because the tables are stored uncompressed.
    header.compressedBlocksInfoSize = header.uncompressedBlocksInfoSize = uint32_t(tables.size());
    header.flags = ash::kArchiveDirectoryInBlocksInfo;
    dynamic_array<uint8_t> out;
    ash::WriteHeader(out, header);
    out.insert(out.end(), tables.begin(), tables.end());
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(data.data()),
               reinterpret_cast<const uint8_t*>(data.data()) + data.size());

    char path[] = "/tmp/orrery-archive-benchXXXXXX";
    // mkstemp writes the final name over the X characters, so the path has to be a writable array.
    const int fd = mkstemp(path);
    if (fd >= 0)
    {
        // The path is handed on only after a complete write, so a short one counts as failure.
        const bool ok = write(fd, out.data(), out.size()) == ssize_t(out.size());
        close(fd);
        if (ok)
            fixture.path = path;
    }
    return fixture;
}

void ReadThroughReader(benchmark::State& state, int type, size_t requestSize = kRequestSize)
{
    const Fixture fixture = WriteArchive(type);
    ArchiveStorageReader* reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    // The empty path is tested first, so Initialize is not called without a file.
    if (fixture.path.empty() || reader->Initialize(fixture.path.c_str(), 0) != 0)
    {
        state.SkipWithError("archive could not be written or opened");
        reader->Release();
        return;
    }
    std::vector<char> buffer(requestSize);
    for (auto _ : state)
    {
        for (uint64_t at = 0; at < kStreamSize; at += requestSize)
        {
            uint64_t count = 0;
            reader->Read(at, requestSize, buffer.data(), &count);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
    reader->MakeStorageUnused();
    reader->Release();
    unlink(fixture.path.c_str());
}

void DecompressDirectly(benchmark::State& state, int type)
{
    const Fixture fixture = WriteArchive(type);
    // The compressed blocks are already in memory, so the file is not needed on this side.
    unlink(fixture.path.c_str());
    std::vector<char> block(kBlockSize);
    for (auto _ : state)
    {
        for (const std::string& stored : fixture.storedBlocks)
        {
            if (type == kCompressionLz4)
            {
                LZ4_decompress_safe(stored.data(), block.data(), int(stored.size()), int(block.size()));
            }
            else
            {
                lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
                // The first 5 bytes of a stored block are the LZMA1 properties. Decoding them
                // allocates filter.options with malloc, as no allocator is passed, which is why
                // each way out calls free.
                lzma_properties_decode(&filter, nullptr, reinterpret_cast<const uint8_t*>(stored.data()), 5);
                // Copied after the properties are decoded so that the entry carries the options;
                // the second entry is the terminator liblzma requires.
                lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
                lzma_stream stream = LZMA_STREAM_INIT;
                if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
                {
                    state.SkipWithError("lzma_raw_decoder failed");
                    free(filter.options);
                    return;
                }
                stream.next_in = reinterpret_cast<const uint8_t*>(stored.data()) + 5;
                stream.avail_in = stored.size() - 5;
                stream.next_out = reinterpret_cast<uint8_t*>(block.data());
                stream.avail_out = block.size();
                // Stops once the block is full, so the data needs no end marker; any result other
                // than LZMA_OK ends it too.
                while (stream.avail_out != 0 && lzma_code(&stream, LZMA_RUN) == LZMA_OK)
                {
                }
                lzma_end(&stream);
                free(filter.options);
            }
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
}

void BM_ArchiveReaderLz4(benchmark::State& state)
{
    ReadThroughReader(state, kCompressionLz4);
}
void BM_ArchiveReaderLz4WholeBlocks(benchmark::State& state)
{
    ReadThroughReader(state, kCompressionLz4, kWholeBlocksRequestSize);
}
void BM_BaselineLz4DecompressSafe(benchmark::State& state)
{
    DecompressDirectly(state, kCompressionLz4);
}
void BM_ArchiveReaderLzma(benchmark::State& state)
{
    ReadThroughReader(state, kCompressionLzma);
}
void BM_BaselineLzmaRawDecoder(benchmark::State& state)
{
    DecompressDirectly(state, kCompressionLzma);
}

BENCHMARK(BM_ArchiveReaderLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReaderLz4WholeBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineLz4DecompressSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReaderLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineLzmaRawDecoder)->Unit(benchmark::kMillisecond);

} // namespace archive_read_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    // Remembers whether a file system was already there, so that only one started here is shut
    // down at the end.
    const bool startedFileSystem = GetFileSystem() == nullptr;
    if (startedFileSystem)
        FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (startedFileSystem)
        FileSystem::Shutdown();
    return 0;
}

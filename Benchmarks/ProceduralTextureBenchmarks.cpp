// Procedural textures, each beside a baseline in the same run: a 1024 x 1024
// RGBA cache file through ReadCachedTexture against raw LZ4 decompression of
// its block into a ready buffer (the file's open, checks and allocation are the
// difference), and one frame's Update uploading 40 pending 256 x 256 results
// (on the null device) against 2 ms of a 13.3 ms frame spent spinning.
#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace procedural_texture_benchmarks
{
// Measures reading a cached texture from disk and uploading generated ones, with a reference cost
// for each. MakeCacheFile fills the globals below and writes the file, so main has to call it
// before the benchmarks run. The decompression benchmark works on the block in memory, while the
// cache benchmark reads the same block back through the file. The upload benchmark creates its own
// substance system, queues messages with the timer paused and times only the Update that follows.
constexpr int kSide = 1024;
std::string g_Folder;
std::vector<uint8_t> g_Block;
size_t g_Uncompressed = 0;
ProceduralTextureData g_Output;

void MakeCacheFile()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orrery-procedural-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    g_Folder = pattern;
    // A checker with noise in its low bits: compressible, not trivially.
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // Four bytes make one pixel, and squares of 64 pixels alternate between two base values.
        // Byte 256 belongs to pixel 64, at x = 64 and y = 0, so its base is 200; byte 0 gets 40.
        const size_t pixel = i / 4, x = pixel % kSide, y = pixel / kSide;
        pixels[i] = uint8_t((((x / 64) ^ (y / 64)) & 1 ? 200 : 40) + ((i * 2654435761u) >> 29));
    }
    g_Uncompressed = pixels.size();
    Lz4Compressor compressor;
    g_Block.resize(compressor.CalculateCompressedBufferSize(pixels.size()));
    // size goes in as the buffer's capacity and comes back as the bytes written. The block is then
    // trimmed to it, because the header and the decompression benchmark both rely on
    // g_Block.size().
    size_t size = g_Block.size();
    compressor.CompressMemory(pixels.data(), pixels.size(), g_Block.data(), &size, kCompressionLevelNormal);
    g_Block.resize(size);
    std::vector<uint8_t> header = {0x01, 0x0D, 0x00, 0xF0, 0, 4, 0, 4, 0, 0, 1, 0};
    // Appends the compressed size and then the uncompressed size, lowest byte first, for a header
    // of 20 bytes. The uncompressed 4,194,304 is written as 00 00 40 00.
    for (uint32_t value : {uint32_t(size), uint32_t(pixels.size())})
        for (int i = 0; i < 4; ++i)
            header.push_back(uint8_t(value >> (8 * i)));
    FILE* file = std::fopen((g_Folder + "/3.cache").c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), file);
    std::fwrite(g_Block.data(), 1, g_Block.size(), file);
    std::fclose(file);
    // The upper 32 bits hold 3, the same number as in the file name 3.cache above.
    g_Output.substanceTextureUID = uint64_t(3) << 32;
    g_Output.textureInstanceID = 1;
    g_Output.generationFormat = kTexFormatRGBA32;
}

void BM_Lz4DecompressCacheBlock(benchmark::State& state)
{
    std::vector<uint8_t> pixels(g_Uncompressed);
    Lz4Decompressor decompressor;
    for (auto _ : state)
    {
        // Both sizes are passed by pointer, so they are set afresh in each iteration.
        size_t source = g_Block.size(), produced = pixels.size();
        benchmark::DoNotOptimize(decompressor.DecompressMemory(g_Block.data(), &source, pixels.data(), &produced));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_Uncompressed));
}
BENCHMARK(BM_Lz4DecompressCacheBlock)->Unit(benchmark::kMicrosecond);

void BM_ReadCachedTexture(benchmark::State& state)
{
    ProceduralMaterialData data;
    const core::string folder(g_Folder.c_str());
    for (auto _ : state)
    {
        SubstanceTextureMap results;
        core::string path;
        if (!data.ReadCachedTexture(path, results, folder, g_Output, false))
            state.SkipWithError("the cache file was not read");
        // The buffers in the map are released by the caller; without this, each successful pass
        // would leave its pixel buffer allocated. The release is part of the measured time.
        for (auto& result : results)
            SubstanceSystem::OnFree(result.second.buffer);
    }
    // Counts uncompressed bytes, as the LZ4 benchmark does, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_Uncompressed));
}
BENCHMARK(BM_ReadCachedTexture)->Unit(benchmark::kMicrosecond);

// The share of a 13.3 ms frame that procedural uploads may take.
void BM_TwoMillisecondsOfAFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Spins until a deadline instead of sleeping, so the thread stays busy for the whole 2 ms.
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(2000);
        while (std::chrono::steady_clock::now() < end)
            benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoMillisecondsOfAFrame)->Unit(benchmark::kMillisecond);

void BM_UpdateUploads40Results(benchmark::State& state)
{
    SubstanceSystem* system = SubstanceSystem::Create(0);
    // The amount of work follows the system's own per-frame limit, so changing that limit changes
    // what this benchmark measures.
    const int count = SubstanceSystem::s_maximumSubstancePerFrame;
    std::vector<ProceduralMaterial*> materials;
    std::vector<ProceduralTexture*> textures;
    for (int i = 0; i < count; ++i)
    {
        materials.push_back(Object::Produce<ProceduralMaterial>());
        textures.push_back(Object::Produce<ProceduralTexture>());
        textures.back()->GetOutputData().format = 1;
        textures.back()->AwakeFromLoad(kDidLoadFromDisk);
    }
    const size_t bytes = 256 * 256 * 4;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
        {
            SubstanceSystem::SubstanceMessage upload;
            upload.type = SubstanceSystem::kMessageUpload;
            // The message names its objects by instance ID, so the materials and textures are kept
            // alive until WaitFinished has returned.
            upload.a = uint32_t(materials[size_t(i)]->GetInstanceID());
            upload.b = uint32_t(textures[size_t(i)]->GetInstanceID());
            // A new 262,144-byte buffer goes out with each message, and nothing in this function
            // frees it afterwards.
            upload.texture = SubstanceTexture_{SubstanceSystem::OnMalloc(bytes, 16), 256, 256, 0, 0, 1};
            system->SubmitMainThreadMessage(upload, true);
        }
        state.ResumeTiming();
        system->Update(false);
    }
    system->WaitFinished(nullptr);
    for (int i = 0; i < count; ++i)
    {
        DestroySingleObject(materials[size_t(i)]);
        DestroySingleObject(textures[size_t(i)]);
    }
    // The library may call this function several times while it settles on an iteration count, so
    // the system is destroyed here and created again at the top.
    SubstanceSystem::Destroy();
}
BENCHMARK(BM_UpdateUploads40Results)->Unit(benchmark::kMillisecond);
} // namespace procedural_texture_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    // Remembers whether a file system was already running, so that main shuts down only one it
    // started itself.
    const bool startedFileSystem = GetFileSystem() == nullptr;
    if (startedFileSystem)
        FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    procedural_texture_benchmarks::MakeCacheFile();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf '" + procedural_texture_benchmarks::g_Folder + "'").c_str());
    if (startedFileSystem)
        FileSystem::Shutdown();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}

// Bytes -> one procedural output cache file, read back through the procedural
// material's reader for outputs of each generation format: whatever the file
// says, the reader takes exactly the mip chain its description sizes or
// nothing. ASan finds any read or write outside the buffers.
//
//   ProceduralCacheFuzzer -write_procedural_cache_seeds=seeds-pc   // a valid file, then exits
//   ProceduralCacheFuzzer -max_total_time=600 -rss_limit_mb=2048 corpus-pc seeds-pc
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
std::string s_Folder;

// A valid file of a 16 x 16 RGBA chain of one level.
std::vector<uint8_t> ValidFile()
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    Lz4Compressor compressor;
    std::vector<uint8_t> compressed(compressor.CalculateCompressedBufferSize(pixels.size()));
    size_t size = compressed.size();
    compressor.CompressMemory(pixels.data(), pixels.size(), compressed.data(), &size, kCompressionLevelNormal);
    std::vector<uint8_t> file = {0x01, 0x0D, 0x00, 0xF0, 16, 0, 16, 0, 0, 0, 1, 0};
    const uint32_t sizes[2] = {uint32_t(size), uint32_t(pixels.size())};
    for (uint32_t value : sizes)
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(value >> (8 * i)));
    file.insert(file.end(), compressed.begin(), compressed.begin() + std::ptrdiff_t(size));
    return file;
}

bool WriteSeeds(const std::string& folder)
{
    const std::vector<uint8_t> file = ValidFile();
    std::vector<uint8_t> seed = {1};
    seed.insert(seed.end(), file.begin(), file.end());
    return WriteFuzzSeed(folder, "rgba-16x16", seed.data(), seed.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, "-write_procedural_cache_seeds=", &WriteSeeds);
    if (GetFileSystem() == nullptr)
        FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    char pattern[] = "/tmp/orrery-cache-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    s_Folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the output's Format (0 to 3); the rest is the file.
    ProceduralTextureData output;
    output.substanceTextureUID = uint64_t(7) << 32;
    output.textureInstanceID = 1;
    output.generationFormat = GetProceduralGenerationFormat(data[0] & 3);
    const std::string path = s_Folder + "/7.cache";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    ProceduralMaterialData material;
    SubstanceTextureMap results;
    core::string readPath;
    material.ReadCachedTexture(readPath, results, core::string(s_Folder.c_str()), output, true);
    if (material.ReadCachedTexture(readPath, results, core::string(s_Folder.c_str()), output, false))
    {
        const SubstanceTexture_& texture = results.begin()->second;
        // Every byte the upload would read is there.
        const uint64_t bytes = GetSubstanceTextureByteSize(texture, output.generationFormat);
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < bytes; ++i)
            sum = uint8_t(sum + static_cast<const uint8_t*>(texture.buffer)[i]);
        SubstanceSystem::OnFree(texture.buffer);
    }
    return 0;
}

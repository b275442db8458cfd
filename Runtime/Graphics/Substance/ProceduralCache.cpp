// The disk cache of generated outputs: one LZ4 file per output in a folder of
// the default disk cache named from the material's hash.
#include "PlatformDependent/iPhonePlayer/System/FileFlags.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

// Keeps generated texture outputs on disk as small LZ4 files, so that a material with unchanged
// inputs can load pixels instead of generating them. PreProcess reads what the folder holds into a
// result map and records the package UIDs it loaded; PostProcess later writes the generated
// outputs missing from that set. Reader and writer share one layout, a 20-byte header and then the
// compressed mip chain, and must change together. The folder's info list names the files that
// belong to it, and a file that fails to read or write is deleted and struck from that list.
const uint32_t kSubstanceCachePreamble = 0xF0000D01u;

namespace procedural_cache_detail
{
// Byte offsets: 0 preamble, 4 width and 6 height (16 bits each), 8 pixel format, 9 channel order,
// 10 mip count, 12 compressed size, 16 uncompressed size. Byte 11 is written as zero.
const uint32_t kHeaderSize = 20;

void PutU32(uint8_t* p, uint32_t v)
{
    // Lowest byte first, whatever the CPU's own order: 0xF0000D01 is stored as 01 0D 00 F0, and
    // GetU32 reverses exactly this.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The file name is the package UID in decimal, so UID 42 gives 42.cache inside the folder.
// KeepOwnCacheFiles accepts just this form, so the two must change together.
core::string CachePath(const core::string& folder, const ProceduralTextureData& output)
{
    return folder + "/" + Format("%u.cache", output.GetPackageUID());
}

Cache* DefaultCache()
{
    return GetCachingManager().GetDefaultCache();
}

// An "__info" list comes from disk: only this folder's own "%u.cache" paths are
// kept, so that a damaged list cannot hand another path to the cache's eviction.
void KeepOwnCacheFiles(const core::string& folder, std::vector<core::string>& list)
{
    const core::string prefix = folder + "/";
    std::vector<core::string> kept;
    for (const core::string& path : list)
    {
        // The strict comparison leaves room for at least one digit. It also guards the next line:
        // for a shorter path the unsigned subtraction wraps, but own is then false and the digit
        // loop does not run.
        bool own = path.size() > prefix.size() + 6 && std::strncmp(path.c_str(), prefix.c_str(), prefix.size()) == 0 &&
                   std::strcmp(path.c_str() + path.size() - 6, ".cache") == 0;
        const size_t digits = path.size() - prefix.size() - 6;
        for (size_t i = 0; own && i < digits; ++i)
            own = path[prefix.size() + i] >= '0' && path[prefix.size() + i] <= '9';
        // The largest 32-bit UID, 4294967295, has ten digits.
        own = own && digits <= 10;
        if (own)
            kept.push_back(path);
        else
            WarningString(
                Format("Ignoring the entry '%s' of the procedural cache list of %s", path.c_str(), folder.c_str())
                    .c_str());
    }
    list.swap(kept);
}

void RemoveFirst(std::vector<core::string>& list, const core::string& path)
{
    auto found = std::find(list.begin(), list.end(), path);
    if (found != list.end())
        list.erase(found);
}
} // namespace procedural_cache_detail

using namespace procedural_cache_detail;

// Writes the 16 hash bytes in decimal without separators or padding, so bytes 10, 0, 255
// contribute "100255". Existing folders are found by this exact spelling.
core::string GetSubstanceCacheFolderName(const Hash128& hash)
{
    core::string name;
    for (int i = 0; i < 16; ++i)
        name += Format("%u", unsigned(hash.GetBytes()[i]));
    return name;
}

uint64_t GetSubstanceTextureByteSize(const SubstanceTexture_& texture, TextureFormat format)
{
    const int mips = texture.mipmapCount != 0 ? texture.mipmapCount
                                              : CalculateMipMapCount3D(texture.level0Width, texture.level0Height, 1);
    // The offset of the level just past the last equals the size of the levels before it: 4x4 at 4
    // bytes per pixel with three levels gives 64 + 16 + 4 = 84.
    return CalculateMipMapOffset(texture.level0Width, texture.level0Height, format, mips);
}

core::string ProceduralMaterialData::GetCacheFolder() const
{
    Cache* cache = DefaultCache();
    return cache != nullptr ? cache->GetFullCacheFolder(GetSubstanceCacheFolderName(m_Hash), true) : core::string();
}

bool ProceduralMaterialData::ReadCachedTexture(core::string& path, SubstanceTextureMap& results,
                                               const core::string& folder, const ProceduralTextureData& output,
                                               bool checkOnly) const
{
    // Set before anything can fail, because PreProcess uses it to delete the file and drop its
    // list entry when this returns false.
    path = CachePath(folder, output);
    File file;
    if (!file.Open(path, File::kReadPermission))
        return false;
    uint8_t header[kHeaderSize];
    const uint64_t length = file.GetFileLength();
    const bool read = file.Read(0, header, kHeaderSize) == kHeaderSize;
    const uint32_t compressedSize = read ? GetU32(header + 12) : 0;
    // The length must match to the byte, which catches a truncated file: a compressed size of 1000
    // needs 1020 bytes. The sum is done in 64 bits so that a size near 4 GiB cannot wrap.
    const bool valid = read && GetU32(header) == kSubstanceCachePreamble && length == uint64_t(compressedSize) + 20;
    if (checkOnly || !valid)
    {
        file.Close();
        return valid;
    }
    SubstanceTexture_ texture{};
    texture.level0Width = uint16_t(header[4] | (header[5] << 8));
    texture.level0Height = uint16_t(header[6] | (header[7] << 8));
    texture.pixelFormat = header[8];
    texture.channelsOrder = header[9];
    texture.mipmapCount = header[10];
    const uint32_t uncompressedSize = GetU32(header + 16);
    // The upload takes exactly the chain's bytes from this buffer: any other size is a damaged file.
    const uint64_t expected = GetSubstanceTextureByteSize(texture, output.generationFormat);
    // Runs before either allocation, so a damaged size field does not decide how much memory is
    // requested. The expected size follows the output's present format, not the one in the header.
    bool ok = compressedSize != 0 && uncompressedSize != 0 && uncompressedSize == expected;
    void* compressed = ok ? ORRERY_MALLOC_NULL(kMemTempAlloc, compressedSize) : nullptr;
    ok = ok && compressed != nullptr && file.Read(20, compressed, compressedSize) == compressedSize;
    void* pixels = ok ? SubstanceSystem::OnMalloc(uncompressedSize, 16) : nullptr;
    if (ok && pixels != nullptr)
    {
        size_t sourceSize = compressedSize, produced = uncompressedSize;
        ok = Lz4Decompressor().DecompressMemory(compressed, &sourceSize, pixels, &produced) &&
             produced == uncompressedSize;
    }
    else
        ok = false;
    if (compressed != nullptr)
        ORRERY_FREE(kMemTempAlloc, compressed);
    file.Close();
    if (!ok)
    {
        if (pixels != nullptr)
            SubstanceSystem::OnFree(pixels);
        return false;
    }
    texture.buffer = pixels;
    // The map owns its buffers, so an earlier one is freed before its entry is overwritten. This
    // point is reached only after a full decode; a failed read leaves the existing entry intact.
    auto previous = results.find(output.textureInstanceID);
    if (previous != results.end())
        SubstanceSystem::OnFree(previous->second.buffer);
    results[output.textureInstanceID] = texture;
    return true;
}

bool ProceduralMaterialData::WriteCachedTexture(core::string& path, const core::string& folder,
                                                const ProceduralTextureData& output,
                                                const SubstanceTexture_& texture) const
{
    path = CachePath(folder, output);
    // A file already on disk is kept once the output has reached an uploaded state. Returning true
    // still lets PostProcess list it.
    if (IsFileCreated(path) &&
        (output.uploadState == kProceduralBakedUploaded || output.uploadState == kProceduralGeneratedUploaded))
        return true;
    const uint64_t uncompressedSize = GetSubstanceTextureByteSize(texture, output.generationFormat);
    if (uncompressedSize == 0 || uncompressedSize > kLz4MaxInputSize)
        return false;
    File file;
    if (!file.Open(path, File::kWritePermission))
        return false;
    bool ok = false;
    Lz4Compressor compressor;
    const size_t capacity = compressor.CalculateCompressedBufferSize(size_t(uncompressedSize));
    void* compressed = ORRERY_MALLOC_NULL(kMemTempAlloc, capacity);
    if (compressed == nullptr)
        ErrorString(Format("Could not allocate %d bytes for cache data compression", int(capacity)).c_str());
    else
    {
        // Holds the buffer's capacity going in and the real compressed length coming out.
        size_t compressedSize = capacity;
        if (!compressor.CompressMemory(texture.buffer, size_t(uncompressedSize), compressed, &compressedSize,
                                       kCompressionLevelNormal) ||
            compressedSize == 0)
            ErrorString("LZ4 compression failure during cache data compression");
        else if (Cache* cache = DefaultCache(); cache != nullptr && cache->FreeSpace(compressedSize + kHeaderSize))
        {
            uint8_t header[kHeaderSize] = {};
            PutU32(header, kSubstanceCachePreamble);
            header[4] = uint8_t(texture.level0Width);
            header[5] = uint8_t(texture.level0Width >> 8);
            header[6] = uint8_t(texture.level0Height);
            header[7] = uint8_t(texture.level0Height >> 8);
            header[8] = texture.pixelFormat;
            header[9] = texture.channelsOrder;
            header[10] = texture.mipmapCount;
            PutU32(header + 12, uint32_t(compressedSize));
            PutU32(header + 16, uint32_t(uncompressedSize));
            ok = file.Write(header, kHeaderSize) && file.Write(compressed, compressedSize);
            if (!ok)
                ErrorString("Error while writing compressed cache data");
        }
    }
    if (compressed != nullptr)
        ORRERY_FREE(kMemTempAlloc, compressed);
    file.Close();
    OrreryUpdateNoBackupFlag(path.c_str(), true);
    // On false the file may exist empty or half written; PostProcess deletes it.
    return ok;
}

// True means that every output with a texture ID was read. False can still come with some outputs
// loaded: results and loaded then hold those, and PostProcess skips them. Until a non-empty list
// has been read, results stays untouched.
bool ProceduralMaterialData::PreProcess(std::set<uint32_t>& loaded, SubstanceTextureMap& results)
{
    if ((m_LoadingBehavior != kProceduralCacheAtLoad && m_LoadingBehavior != kProceduralCacheOnRequest) ||
        HasFlag(kProceduralInputsChanged))
        return false;
    const core::string folder = GetCacheFolder();
    if (folder.empty())
        return false;
    std::vector<core::string> list;
    Cache::ReadInfoFileForCachedFile(folder, nullptr, &list);
    KeepOwnCacheFiles(folder, list);
    if (list.empty())
        return false;
    bool result = true;
    SubstanceTextureMap local;
    for (const ProceduralTextureData& output : m_Outputs)
    {
        if (output.textureInstanceID == 0)
            continue;
        core::string path;
        if (ReadCachedTexture(path, local, folder, output, false))
            loaded.insert(output.GetPackageUID());
        else
        {
            DeleteFileOrDirectoryIfExists(path, false);
            RemoveFirst(list, path);
            result = false;
        }
    }
    for (auto& previous : results)
        SubstanceSystem::OnFree(previous.second.buffer);
    results.swap(local);
    if (list.empty())
    {
        DeleteFileOrDirectoryIfExists(folder, true);
        return false;
    }
    // One stamp goes both to the info file and to the cache's own record, so the two agree.
    const int64_t timeStamp = GenerateCacheTimeStamp();
    Cache::WriteInfoFileForCachedFile(folder, list, timeStamp);
    if (Cache* cache = DefaultCache())
        cache->UpdateTimestamp(folder, timeStamp);
    return result;
}

// Starts from the folder's existing list and adds to it, so files that PreProcess accepted stay
// listed although they are not written again.
void ProceduralMaterialData::PostProcess(const SubstanceTextureMap& generated, const std::set<uint32_t>& loaded)
{
    if ((m_LoadingBehavior != kProceduralCacheAtLoad && m_LoadingBehavior != kProceduralCacheOnRequest) ||
        HasFlag(kProceduralOutputsCached) || HasFlag(kProceduralInputsChanged))
        return;
    const core::string folder = GetCacheFolder();
    if (folder.empty())
        return;
    std::vector<core::string> list;
    Cache::ReadInfoFileForCachedFile(folder, nullptr, &list);
    KeepOwnCacheFiles(folder, list);
    for (const auto& entry : generated)
    {
        const ProceduralTextureData* output = nullptr;
        for (const ProceduralTextureData& candidate : m_Outputs)
            if (candidate.textureInstanceID == entry.first)
            {
                output = &candidate;
                break;
            }
        if (output == nullptr || loaded.count(output->GetPackageUID()) != 0)
            continue;
        core::string path;
        if (WriteCachedTexture(path, folder, *output, entry.second))
        {
            if (std::find(list.begin(), list.end(), path) == list.end())
                list.push_back(path);
        }
        else
        {
            DeleteFileOrDirectoryIfExists(path, false);
            RemoveFirst(list, path);
        }
    }
    if (list.empty())
    {
        DeleteFileOrDirectoryIfExists(folder, true);
        return;
    }
    // Registers earlier files as well as new ones. The size is passed as a signed 32-bit value, so
    // a 3 GiB file is reported as 0x7FFFFFFF instead of turning negative.
    if (Cache* cache = DefaultCache())
        for (const core::string& path : list)
            cache->AddToCache(path, int32_t(std::min<uint64_t>(GetFileLength(path), 0x7FFFFFFF)));
    Cache::WriteInfoFileForCachedFile(folder, list);
    // Set last, so a call that ended without any listed file can be repeated.
    m_Flags |= kProceduralOutputsCached;
}

// Bytes -> a Texture2D, Cubemap, Texture2DArray, Texture3D or RenderTexture
// record read as the loader reads it -> awoken (uploaded to the null device)
// and its pixels read back through every accessor; a render texture is
// created, made the target and released.
// Input: byte 0 selects the reading: bit 0 the other byte order, bit 1 the
// tolerant reader over the record's tree (else the exact reader), bit 2 keeps
// the pixels readable after the upload, bits 3-5 the kind (2D, cube, 2D array,
// volume, then render texture for 4 and above); the rest is the record. With bit 6 the rest
// is instead a crunch kit container, the pixels of a crunched 2D texture (bits
// 0-1 pick which of the four crunched formats) of the container's own size.
//
//   TextureRecordFuzzer -write_texture_seeds=/tmp/texture-seeds   // small textures of many formats, then exits
//   TextureRecordFuzzer -max_total_time=600 /tmp/texture-corpus /tmp/texture-seeds
#include "Fuzz/FuzzEngine.h"
#include "Platform/Crunch/Crunch.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace texture_record_fuzzer_detail
{
// A texture object is produced, filled from the input, put through an exerciser and destroyed
// before the call returns. Read fills it from a record, with the exact reader or with the tolerant
// one, which needs the layout that Tree builds once per class; crunched input is copied into the
// pixel buffer instead. Exercise2D serves flat, cube and crunched textures, ExerciseLayered serves
// arrays and volumes, and render textures are handled in the entry point itself. WriteSeeds goes
// the other way, serializing small textures with Write behind a mode byte, so the bits it sets
// have to agree with the decoding in the entry point.
const char* const kSeedFlag = "-write_texture_seeds=";
// Values cast to TextureFormat when seeds are made. The 15 entries give four files apiece, one per
// mode, so 60 seeds, and the number itself goes into the file name.
const int kFormats[] = {1, 3, 4, 5, 7, 13, 10, 12, 34, 47, 48, 57, 30, 17, 20};

// Serializes through the same virtual transfer that Read uses, then flattens the sink's blocks
// into one vector. Byte i lies in block i / cache size at offset i % cache size: were the cache
// size 256, byte 300 would be byte 44 of block 1.
std::vector<uint8_t> Write(Texture& texture, uint32_t flags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    texture.VirtualRedirectTransfer(transfer);
    // The writer is completed before the sink's length and blocks are looked at, since it may
    // still hold cached bytes.
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    for (int format : kFormats)
        for (uint8_t mode = 0; mode < 4; ++mode)
        {
            Texture2D* texture = Object::Produce<Texture2D>();
            texture->InitTexture(16, 8, TextureFormat(format), Texture2D::kMipmapMask, (mode & 2) ? 2 : 1);
            // The byte order written here has to match bit 0 of the prefix byte, because Read
            // swaps or not by that bit alone.
            std::vector<uint8_t> record = Write(*texture, (mode & 1) ? uint32_t(kSwapEndianess) : 0u);
            DestroySingleObject(texture);
            // Bit 2 keeps the pixels readable and bits 3-5 stay zero for the 2D kind. Mode 3
            // becomes 7: swapped, tolerant reader, readable.
            record.insert(record.begin(), uint8_t(mode | 4));
            const std::string file = "texture-" + std::to_string(format) + "-" + std::to_string(mode);
            if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
                return false;
        }
    // Mode only covers the byte order here, so bit 1 stays clear and the layered seeds all start
    // on the exact reader.
    for (uint8_t mode = 0; mode < 2; ++mode)
    {
        const uint32_t flags = mode ? uint32_t(kSwapEndianess) : 0u;
        Cubemap* cube = Object::Produce<Cubemap>();
        cube->InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipmapMask, 6);
        Texture2DArray* array = Object::Produce<Texture2DArray>();
        array->InitTexture(8, 4, 3, kTexFormatRGBA32, true);
        Texture3D* volume = Object::Produce<Texture3D>();
        volume->InitTexture(4, 4, 4, kTexFormatRGB24, true);
        // The second member is the kind number and has to equal the case label in the entry
        // point's switch.
        const std::pair<Texture*, uint8_t> kinds[] = {{cube, 1}, {array, 2}, {volume, 3}};
        for (const auto& kind : kinds)
        {
            std::vector<uint8_t> record = Write(*kind.first, flags);
            // For the volume in mode 1 this is 1 | 4 | 24 = 29, and the entry point gets back (29
            // >> 3) & 7 = 3.
            record.insert(record.begin(), uint8_t(mode | 4 | (kind.second << 3)));
            const std::string file = "layered-" + std::to_string(kind.second) + "-" + std::to_string(mode);
            if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
                return false;
        }
        DestroySingleObject(cube);
        DestroySingleObject(array);
        DestroySingleObject(volume);
    }
    // Render textures: plain, antialiased with mips, a cube and a volume.
    struct Target
    {
        int width, height, samples, depth;
        TextureDimension dimension;
        uint32_t flags;
    };
    const Target targets[] = {{64, 32, 1, 1, kTexDim2D, 0x82},
                              {32, 32, 4, 1, kTexDim2D, 0x83},
                              {16, 16, 1, 1, kTexDimCUBE, 0x82},
                              {8, 8, 1, 4, kTexDim3D, 0x82}};
    for (uint8_t mode = 0; mode < 2; ++mode)
        for (size_t i = 0; i < sizeof(targets) / sizeof(targets[0]); ++i)
        {
            RenderTexture* texture = Object::Produce<RenderTexture>();
            RenderTextureDesc desc;
            desc.width = targets[i].width;
            desc.height = targets[i].height;
            desc.antiAliasing = targets[i].samples;
            desc.volumeDepth = targets[i].depth;
            desc.dimension = targets[i].dimension;
            desc.flags = targets[i].flags;
            texture->SetRenderTextureDesc(desc);
            std::vector<uint8_t> record = Write(*texture, mode ? uint32_t(kSwapEndianess) : 0u);
            DestroySingleObject(texture);
            // Kind 4 lands in the switch's default branch. Bit 2 is left clear because that branch
            // does not look at it.
            record.insert(record.begin(), uint8_t(mode | (4 << 3)));
            const std::string file = "render-texture-" + std::to_string(i) + "-" + std::to_string(mode);
            if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
                return false;
        }
    // Crunch containers of DXT1 and ETC1 chains.
    const std::pair<crnd::crn_format, uint8_t> crunched[] = {{crnd::cCRNFmtDXT1, 0}, {crnd::cCRNFmtETC1, 2}};
    for (const auto& kind : crunched)
    {
        crnd::crn_texture_info info;
        info.m_width = 16;
        info.m_height = 8;
        // A full chain for 16x8: 16x8, 8x4, 4x2, 2x1 and 1x1.
        info.m_levels = 5;
        info.m_faces = 1;
        info.m_format = kind.first;
        info.m_userdata0 = 1;
        std::vector<uint8_t> blocks;
        // Levels are appended in order, largest first, as one run of bytes. The filler wraps at
        // 256, so byte 7 of level 1 is 7 * 37 + 1 = 260, stored as 4.
        for (uint32_t level = 0; level < info.m_levels; ++level)
            for (uint32_t i = 0; i < crnd::crnd_get_level_bytes(info, level); ++i)
                blocks.push_back(uint8_t(i * 37 + level));
        std::vector<uint8_t> container = crnd::crn_write_container(info, blocks.data(), blocks.size());
        // Bit 6 marks a container, and bits 0-1 now index kCrunched instead of choosing byte order
        // and reader. The prefix is 68 for DXT1 and 70 for ETC1.
        container.insert(container.begin(), uint8_t(kind.second | 4 | 64));
        const std::string file = "crunch-" + std::to_string(int(kind.first));
        if (!WriteFuzzSeed(folder, file.c_str(), container.data(), container.size()))
            return false;
    }
    return true;
}

// Each T has its own static tree, generated on the first call from a temporary instance and kept
// for the life of the process, so the returned reference stays valid across inputs.
template <class T> const TypeTree& Tree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        T* texture = Object::Produce<T>();
        GenerateTypeTreeTransfer generate(*s_Tree, 0, texture, sizeof(T));
        texture->VirtualRedirectTransfer(generate);
        DestroySingleObject(texture);
    }
    return *s_Tree;
}

template <class T> void Read(T& texture, std::vector<uint8_t>& bytes, uint8_t mode)
{
    uint8_t empty = 0;
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    // The whole record is served as a single block. An empty vector may have a null data pointer,
    // so a local byte and a block size of 1 stand in while the length passed remains 0.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
    if (mode & 2)
    {
        SafeBinaryRead read;
        // Init comes first because it hands out the cached reader that InitRead then points at the
        // record. The tree describes the running class, not a layout stored with the input.
        CachedReader& reader = read.Init(Tree<T>().Root(), 0, int64_t(bytes.size()), flags);
        reader.InitRead(cacher, 0, bytes.size());
        texture.VirtualRedirectTransfer(read);
    }
    else
    {
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        texture.VirtualRedirectTransfer(read);
    }
}

void Exercise2D(Texture2D& texture, uint8_t mode)
{
    // Set after the record is read, so the input's bit 2 overrides whatever the record held, and
    // before the awake call that uploads.
    texture.SetIsReadable((mode & 4) != 0);
    texture.AwakeFromLoad(kDidLoadFromDisk);
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // Dimensions come from the input, so they are bounded before a buffer is sized from them. The
    // product is taken in 64 bits to avoid int overflow; 1024x1024 is just accepted and 2048x1024
    // is skipped.
    if (width > 0 && height > 0 && int64_t(width) * height <= 1 << 20)
    {
        // Sized for mip 0 and reused for the other mips, with its capacity passed along on each
        // call.
        std::vector<ColorRGBA32> colors(size_t(width) * size_t(height));
        for (int mip = 0; mip < texture.GetMipmapCount(); ++mip)
            texture.GetPixels32(mip, colors.data(), int(colors.size()));
        texture.GetPixels(0, 0, width, height, 0, colors.data(), 0);
        (void)texture.GetPixelBilinear(0, 0.3f, 0.7f);
        texture.SetPixels32(0, colors.data(), int(colors.size()));
        texture.Apply(true, false);
    }
}

// Arrays and volumes: awoken, their first image extracted, mips rebuilt and uploaded again.
template <class T> void ExerciseLayered(T& texture, uint8_t mode)
{
    texture.SetIsReadable((mode & 4) != 0);
    texture.AwakeFromLoad(kDidLoadFromDisk);
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // The limit counts one image, not the layers or depth, because the buffer below receives only
    // the first image.
    if (width > 0 && height > 0 && int64_t(width) * height <= 1 << 20)
    {
        std::vector<ColorRGBA32> colors(size_t(width) * size_t(height));
        // A view over the vector's memory with rows of width * 4 bytes, so 32 bytes for a width of
        // 8. The vector has to outlive it.
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, colors.data());
        texture.ExtractImageImpl(&image, 0, false, 0);
        texture.UpdateImageData(true);
    }
}
} // namespace texture_record_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // libFuzzer calls this once before the first input, so the engine is up by the time textures
    // are produced. WriteSeeds is passed as a callback for when the flag is given.
    StartFuzzEngineWithSeeds(*argc, *argv, texture_record_fuzzer_detail::kSeedFlag,
                             &texture_record_fuzzer_detail::WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace texture_record_fuzzer_detail;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    // Copied because the cacher takes non-const blocks. A one-byte input leaves this empty, which
    // Read allows for.
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (mode & 64)
    {
        static const TextureFormat kCrunched[4] = {kTexFormatDXT1Crunched, kTexFormatDXT5Crunched,
                                                   kTexFormatETC_RGB4Crunched, kTexFormatETC2_RGBA8Crunched};
        crnd::crn_texture_info info;
        const bool known = crnd::crnd_get_texture_info(bytes.data(), uint32_t(bytes.size()), &info);
        // Bytes without a readable header still go on, as the pixels of a 16x16 texture with -1
        // for the level count, so the decoder also meets data that is no container.
        const int width = known ? int(info.m_width) : 16, height = known ? int(info.m_height) : 16;
        Texture2D* texture = Object::Produce<Texture2D>();
        // The size test comes first and short-circuits, so a huge size claimed by the header never
        // reaches InitTexture.
        if (int64_t(width) * height <= 1 << 20 &&
            texture->InitTexture(width, height, kCrunched[mode & 3], Texture2D::kMipmapMask, 1,
                                 known ? int(info.m_levels) : -1))
        {
            SharedTextureData* pixels = texture->GetTextureData();
            // InitTexture sets the texture up from its dimensions, while a container's length
            // depends on its content. The buffer and m_ImageSize are therefore both changed to the
            // container's length and have to stay equal.
            pixels->m_Data.resize_buffer(bytes.size());
            if (!bytes.empty())
                std::copy(bytes.begin(), bytes.end(), pixels->m_Data.data());
            pixels->m_ImageSize = bytes.size();
            Exercise2D(*texture, mode);
        }
        DestroySingleObject(texture);
        return 0;
    }
    // Three bits give 0 to 7, and 4 to 7 share the default branch. Bit 7 is not used.
    switch ((mode >> 3) & 7)
    {
    case 0:
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        Read(*texture, bytes, mode);
        Exercise2D(*texture, mode);
        DestroySingleObject(texture);
        break;
    }
    case 1:
    {
        Cubemap* texture = Object::Produce<Cubemap>();
        Read(*texture, bytes, mode);
        Exercise2D(*texture, mode);
        DestroySingleObject(texture);
        break;
    }
    case 2:
    {
        Texture2DArray* texture = Object::Produce<Texture2DArray>();
        Read(*texture, bytes, mode);
        ExerciseLayered(*texture, mode);
        DestroySingleObject(texture);
        break;
    }
    case 3:
    {
        Texture3D* texture = Object::Produce<Texture3D>();
        Read(*texture, bytes, mode);
        ExerciseLayered(*texture, mode);
        DestroySingleObject(texture);
        break;
    }
    default:
    {
        // Whatever the record holds, creation refuses or makes surfaces, never faults.
        RenderTexture* texture = Object::Produce<RenderTexture>();
        Read(*texture, bytes, mode);
        texture->AwakeFromLoad(kDidLoadFromDisk);
        if (texture->Create())
        {
            RenderTexture::SetActive(texture);
            // The target is deactivated before it is released and destroyed, so the active slot
            // does not keep pointing at it.
            RenderTexture::SetActive(nullptr);
        }
        texture->Release();
        DestroySingleObject(texture);
        break;
    }
    }
    return 0;
}

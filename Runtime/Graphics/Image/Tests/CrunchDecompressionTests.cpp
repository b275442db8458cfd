/*
 * Builds small Crunch containers with known bytes in memory, unpacks them through the kit and the
 * engine's wrappers, and compares the result with what went in. MakeContainer feeds the tests: it
 * fills a payload and wraps it with crn_write_container, so no asset files are needed.
 * DecompressCrunch takes the size and the format by reference; on success they become the decoded
 * size and the block format, on failure they stay as they were. The last two tests go one layer
 * lower, to the crnd calls, and one higher, to SharedTextureData.
 */
#include <gtest/gtest.h>

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace crunch_decompression_tests
{
// A container of `levels` levels of `faces` faces whose every byte tells its level, face and place.
std::vector<uint8_t> MakeContainer(crnd::crn_format format, uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t faces, uint32_t userData = 1, std::vector<uint8_t>* blocks = nullptr)
{
    crnd::crn_texture_info info;
    info.m_width = width;
    info.m_height = height;
    info.m_levels = levels;
    info.m_faces = faces;
    info.m_format = format;
    info.m_userdata0 = userData;
    // A block covers 16 texels, so its bytes are bits * 16 / 8, hence the factor of 2: 4 bits per
    // texel give 8 bytes, 8 bits give 16.
    info.m_bytes_per_block = crnd::crnd_get_crn_format_bits_per_texel(format) * 2;
    std::vector<uint8_t> payload;
    // Level is the outer loop and face the inner one. The back-to-back test walks `blocks` in this
    // same order, so both must change together. Byte 9 of level 1, face 2 is 64 + 16 + 1 + 1 = 82.
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < faces; ++face)
            for (uint32_t i = 0; i < crnd::crnd_get_level_bytes(info, level); ++i)
                payload.push_back(uint8_t(level * 64 + face * 8 + i % 8 + i / 8));
    if (blocks != nullptr)
        *blocks = payload;
    return crnd::crn_write_container(info, payload.data(), payload.size());
}

TEST(CrunchDecompression, EachKitFormatMapsToItsBlockFormatOrKeepsTheCallers)
{
    // The DXT3 row passes in DXT5Crunched and expects DXT3, so the container's format wins over
    // the caller's. The DXN_XY row passes in plain DXT5: a format without a mapping is kept, so it
    // must already be one with a block size.
    const struct
    {
        crnd::crn_format kit;
        TextureFormat in, out;
    } cases[] = {
        {crnd::cCRNFmtDXT1, kTexFormatDXT1Crunched, kTexFormatDXT1},
        {crnd::cCRNFmtDXT3, kTexFormatDXT5Crunched, kTexFormatDXT3},
        {crnd::cCRNFmtDXT5, kTexFormatDXT5Crunched, kTexFormatDXT5},
        {crnd::cCRNFmtETC1, kTexFormatETC_RGB4Crunched, kTexFormatETC_RGB4},
        {crnd::cCRNFmtETC2A, kTexFormatETC2_RGBA8Crunched, kTexFormatETC2_RGBA8},
        {crnd::cCRNFmtDXN_XY, kTexFormatDXT5, kTexFormatDXT5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.kit));
        const std::vector<uint8_t> container = MakeContainer(c.kit, 8, 8, 1, 1);
        ASSERT_FALSE(container.empty());
        dynamic_array<uint8_t> out(kMemTempAlloc);
        uint64_t size = container.size();
        TextureFormat format = c.in;
        ASSERT_TRUE(DecompressCrunch(container.data(), size, format, 1, 8, 8, 1, out));
        EXPECT_EQ(c.out, format);
        EXPECT_EQ(out.size(), size);
    }
}

TEST(CrunchDecompression, LevelsOfEveryImageLandBackToBackWithTheirWholeChain)
{
    for (uint32_t faces : {1u, 6u})
    {
        SCOPED_TRACE(faces);
        std::vector<uint8_t> blocks;
        const std::vector<uint8_t> container = MakeContainer(crnd::cCRNFmtDXT1, 16, 8, 3, faces, 1, &blocks);
        dynamic_array<uint8_t> out(kMemTempAlloc);
        uint64_t size = container.size();
        TextureFormat format = kTexFormatDXT1Crunched;
        ASSERT_TRUE(DecompressCrunch(container.data(), size, format, 3, 16, 8, int(faces), out));
        // Each image is as long as the whole chain of 16 x 8 (five levels), though three are unpacked.
        const uint64_t image = CalculateImageMipMapSize(16, 8, kTexFormatDXT1);
        // No level is smaller than one 8-byte block, so the chain is 64 + 16 + 8 + 8 + 8 = 104
        // bytes, and six faces take 624.
        ASSERT_EQ(image * faces, size);
        // Levels 16 x 8, 8 x 4 and 4 x 2: 64, 16 and 8 bytes per face.
        const uint64_t levelBytes[3] = {64, 16, 8};
        // The payload runs level by level but the output image by image, so `source` only advances
        // while the target jumps by whole images. With six faces, level 1 starts at 6 * 64 = 384
        // in the payload and at 64 within each image.
        uint64_t source = 0;
        for (int level = 0; level < 3; ++level)
        {
            const uint64_t offset = CalculateMipMapOffset(16, 8, kTexFormatDXT1, level);
            for (uint32_t face = 0; face < faces; ++face)
            {
                EXPECT_EQ(0, std::memcmp(out.data() + face * image + offset, blocks.data() + source,
                                         size_t(levelBytes[level])))
                    << "level " << level << " face " << face;
                source += levelBytes[level];
            }
        }
    }
}

TEST(CrunchDecompression, BadContainersAreRefusedWithTheirMessagesAndLeaveNothing)
{
    const std::vector<uint8_t> good = MakeContainer(crnd::cCRNFmtDXT5, 8, 8, 4, 1);
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> garbage(good.size(), 0x3C);
    const std::vector<uint8_t> older = MakeContainer(crnd::cCRNFmtDXT5, 8, 8, 4, 1, 0);
    // A kit format without a block format of its own leaves the crunched format, which has no bytes to unpack into.
    const std::vector<uint8_t> dxn = MakeContainer(crnd::cCRNFmtDXN_XY, 8, 8, 4, 1);
    // Asking for six images of a one-face container already fails at the info step, while asking
    // for a fifth level of a four-level container fails only at unpacking.
    const struct
    {
        const std::vector<uint8_t>* data;
        int mips, images;
        const char* message;
    } cases[] = {
        {&cut, 4, 1, "Failed getting crunch texture info."},
        {&garbage, 4, 1, "Failed getting crunch texture info."},
        {&good, 4, 6, "Failed getting crunch texture info."},
        {&older, 4, 1, "The texture could not be loaded because it has been encoded with an older version of Crunch."},
        {&good, 5, 1, "Failed unpacking crunch mip level."},
        {&dxn, 4, 1, "Failed unpacking crunch mip level."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Built anew for each case and before the call, because several cases expect the same text
        // and must not be satisfied by an earlier one.
        LogCapture log;
        dynamic_array<uint8_t> out(kMemTempAlloc);
        uint64_t size = c.data->size();
        TextureFormat format = kTexFormatDXT5Crunched;
        EXPECT_FALSE(DecompressCrunch(c.data->data(), size, format, c.mips, 8, 8, c.images, out));
        EXPECT_TRUE(log.Contains(c.message));
        // This matters most for the five-level case, where four good levels come before the
        // failing one and still nothing may be left behind.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(kTexFormatDXT5Crunched, format);
        EXPECT_EQ(c.data->size(), size);
    }
}

TEST(CrunchDecompression, TheKitRefusesAShortPitchOrTooSmallATarget)
{
    // 8 x 8 in ETC1 is 2 x 2 blocks of 8 bytes: a pitch of 16 and 32 bytes in all, which `target`
    // holds exactly.
    const std::vector<uint8_t> container = MakeContainer(crnd::cCRNFmtETC1, 8, 8, 1, 1);
    crnd::crnd_unpack_context context = crnd::crnd_unpack_begin(container.data(), uint32_t(container.size()));
    ASSERT_NE(nullptr, context);
    uint8_t target[32];
    void* faces[1] = {target};
    EXPECT_FALSE(crnd::crnd_unpack_level(context, faces, sizeof(target), 8, 0)) << "a row is two 8-byte blocks";
    EXPECT_FALSE(crnd::crnd_unpack_level(context, faces, 31, 16, 0));
    EXPECT_FALSE(crnd::crnd_unpack_level(context, faces, sizeof(target), 16, 1)) << "one level only";
    // The same context still unpacks after three refusals, so a refused call does not spoil it.
    EXPECT_TRUE(crnd::crnd_unpack_level(context, faces, sizeof(target), 16, 0));
    EXPECT_TRUE(crnd::crnd_unpack_end(context));
    crnd::crn_texture_info small;
    // The struct carries its own size, and the call must refuse one that states 36 even though the
    // container itself has just been unpacked.
    small.m_struct_size = 36;
    EXPECT_FALSE(crnd::crnd_get_texture_info(container.data(), uint32_t(container.size()), &small));
}

TEST(CrunchDecompression, DecompressedDataOfNoImagesHasNoImageSize)
{
    const std::vector<uint8_t> container = MakeContainer(crnd::cCRNFmtDXT1, 8, 8, 1, 1);
    SharedTextureData data(kMemTempAlloc);
    // Zero images is a valid request even though the container holds one face: the call succeeds,
    // the format is still mapped, and the image size is 0.
    ASSERT_TRUE(
        data.GetCrunchDecompressedTextureData(container.data(), container.size(), kTexFormatDXT1Crunched, 8, 8, 1, 0));
    EXPECT_EQ(0u, data.m_ImageSize);
    EXPECT_EQ(kTexFormatDXT1, data.m_Format);
    // A kit format with no block format of its own would stay crunched: refused.
    const std::vector<uint8_t> dxn = MakeContainer(crnd::cCRNFmtDXN_YX, 8, 8, 1, 1);
    SharedTextureData other(kMemTempAlloc);
    LogCapture log;
    EXPECT_FALSE(other.GetCrunchDecompressedTextureData(dxn.data(), dxn.size(), kTexFormatDXT5Crunched, 8, 8, 1, 1));
    EXPECT_TRUE(log.Contains("Decrunching failed."));
    EXPECT_TRUE(other.m_Data.empty());
}
} // namespace crunch_decompression_tests

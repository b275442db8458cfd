// Texture uploads read only inside the data they are given and write only
// inside the texture's levels.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <numeric>

namespace metal_test
{
namespace
{
// Reads one mip level of a texture with four bytes per pixel. Each edge halves per level but stays
// at least 1: level 1 of 4 x 4 is 2 x 2, 16 bytes.
std::vector<uint8_t> Level(MTLTexture* texture, uint32_t level)
{
    const uint32_t w = std::max(texture->width() >> level, 1u), h = std::max(texture->height() >> level, 1u);
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    texture->getBytes(bytes.data(), w * 4, MTLRegionMake2D(0, 0, w, h), level);
    return bytes;
}
} // namespace

// Checks the data bound of a full upload first, then the rectangle and data bounds of partial
// ones, all on a texture of two levels.
TEST_F(MetalDeviceTest, UploadsReadOnlyTheGivenDataAndSubUploadsStayInsideTheirLevel)
{
    GfxDeviceMetal& device = CreateDevice();
    TexturesMetal& textures = device.GetTextures();
    const TextureFormat rgba32 = TextureFormat(4);
    // 4 * 4 * 4 = 64 bytes for level 0 and 2 * 2 * 4 = 16 for level 1. Filled with 1 to 80, no
    // byte is zero or repeated, so both misplaced and unwritten data can be seen.
    std::vector<uint8_t> data(64 + 16);
    std::iota(data.begin(), data.end(), uint8_t(1));

    // Two levels of a 4 x 4 texture in 80 bytes.
    const TextureID whole(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
    textures.Upload(whole, kTexDim2D, rgba32, data.data(), data.size(), 4, 4, 1, 2, false);
    ASSERT_NE(textures.Find(whole), nullptr);
    MTLTexture* texture = textures.Find(whole)->texture.get();
    ASSERT_EQ(texture->mipmapLevelCount(), 2u);
    EXPECT_EQ(Level(texture, 0), std::vector<uint8_t>(data.begin(), data.begin() + 64));
    EXPECT_EQ(Level(texture, 1), std::vector<uint8_t>(data.begin() + 64, data.end()));

    // Ten bytes short: the second level is not read past the data.
    {
        LogCapture log;
        const TextureID shortID(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        // 70 bytes: level 0 takes 64 and leaves 6, less than the 16 that level 1 needs.
        textures.Upload(shortID, kTexDim2D, rgba32, data.data(), data.size() - 10, 4, 4, 1, 2, false);
        EXPECT_TRUE(log.Contains("is too short for its size and format"));
        // The texture stays registered although its upload stopped early, because Upload enters it
        // before it reads the data.
        ASSERT_NE(textures.Find(shortID), nullptr);
        EXPECT_EQ(Level(textures.Find(shortID)->texture.get(), 1), std::vector<uint8_t>(16, 0))
            << "left as made (zero-filled)";
        textures.RemoveCreatedTexture(shortID);
    }

    // Snapshots from before the refused calls; comparing against them shows that a refusal writes
    // nothing at all, not even the part that would have fitted.
    const std::vector<uint8_t> before0 = Level(texture, 0), before1 = Level(texture, 1);
    // Level 1 holds 65 to 80, so a 9 found there can only come from this patch.
    const uint8_t patch[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const struct
    {
        // size is the byte count claimed for the patch, which itself has 16 bytes. Two levels make
        // mip 2 the first invalid one, x = 3 with width 2 ends at 5 of 4, and 15 bytes are one
        // short of 2 * 2 * 4.
        size_t size;
        int mip, x, y, width, height;
        const char* message;
    } refused[] = {
        {16, 2, 0, 0, 1, 1, "outside its mip level"},       {16, -1, 0, 0, 1, 1, "outside its mip level"},
        {16, 1, 1, 1, 2, 2, "outside its mip level"}, // level 1 is 2 x 2
        {16, 0, 3, 0, 2, 1, "outside its mip level"},       {16, 0, -1, 0, 1, 1, "outside its mip level"},
        {15, 0, 0, 0, 2, 2, "too short for its rectangle"},
    };
    for (const auto& r : refused)
    {
        LogCapture log;
        textures.UploadSubData2D(whole, patch, r.size, r.mip, r.x, r.y, r.width, r.height, rgba32);
        EXPECT_TRUE(log.Contains(r.message)) << r.mip << " " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    EXPECT_EQ(Level(texture, 0), before0);
    EXPECT_EQ(Level(texture, 1), before1);

    // Inside: the last pixel of level 1.
    textures.UploadSubData2D(whole, patch, 4, 1, 1, 1, 1, 1, rgba32);
    // Pixel (1, 1) of the 2 x 2 level starts at byte (1 * 2 + 1) * 4 = 12. The twelve bytes before
    // it must be as they were.
    const std::vector<uint8_t> after1 = Level(texture, 1);
    EXPECT_EQ(std::vector<uint8_t>(after1.begin() + 12, after1.end()), std::vector<uint8_t>(4, 9));
    EXPECT_EQ(std::vector<uint8_t>(after1.begin(), after1.begin() + 12),
              std::vector<uint8_t>(before1.begin(), before1.begin() + 12));
    textures.RemoveCreatedTexture(whole);
}

// Feeds each block-compressed format number below 70 through Upload on a device with few features,
// and checks that those needing a decoder end up as textures of four bytes per pixel.
TEST_F(MetalDeviceTest, CompressedFormatsTheDeviceCannotSampleAreDecodedBeforeTheUpload)
{
    m_Answers.featureSets = {0}; // no ASTC, no family 2
    GfxDeviceMetal& device = CreateDevice();
    TexturesMetal& textures = device.GetTextures();
    // Counts the decoded uploads, so the test cannot pass merely because no format needed
    // decoding.
    int converted = 0;
    for (int f = 0; f < 70; ++f)
    {
        const TextureFormat format = TextureFormat(f);
        // The same format numbers as IsBlockCompressed in TexturesMetal.cpp. A format added there
        // has to be added here to be covered.
        const bool compressed =
            (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59) || f == 64 || f == 65;
        if (!compressed)
            continue;
        SCOPED_TRACE(f);
        // Exactly one level of data, at sizes of whole and of partial blocks: neither reading the
        // blocks with the target's rows nor decoding whole blocks may run past it.
        for (const int size : {8, 6, 3, 1, 17})
        {
            // The vector is exactly as long as the level, so a decoder that reads a whole block at
            // a partial edge would leave the allocation.
            std::vector<uint8_t> data(size_t(CalculateImageSize(size, size, format)));
            std::iota(data.begin(), data.end(), uint8_t(3));
            // Asks the same question as Upload does. Formats that the device can sample are still
            // uploaded and removed, but their result is not checked.
            const bool decoded = NeedToDecompressTextureFormat(format);
            const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
            LogCapture log;
            textures.Upload(id, kTexDim2D, format, data.data(), data.size(), size, size, 1, 1, false);
            if (decoded)
            {
                ++converted;
                EXPECT_TRUE(log.Contains("decompress")) << "a warning, or the decoder's refusal";
                // Holds even if the decoder refuses the blocks: the RGBA32 texture is made and
                // registered before decoding starts.
                ASSERT_NE(textures.Find(id), nullptr);
                EXPECT_EQ(MTLPixelFormatBytesPerPixel(textures.Find(id)->texture->pixelFormat()), 4u);
            }
            textures.RemoveCreatedTexture(id);
        }
    }
    EXPECT_GT(converted, 0);
}
// Cube faces, array elements and cube-array faces each hold their levels and start
// a stride apart (padding between them is skipped); 3D levels hold their slices.
TEST_F(MetalDeviceTest, CubeArrayAnd3DUploadsPlaceEveryImageAndLevel)
{
    GfxDeviceMetal& device = CreateDevice();
    auto newID = [] { return TextureID(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed)); };
    // Reads one 2D image: slice picks a cube face or array element, z picks a depth slice of a 3D
    // level. The region is one deep, so a volume is read slice by slice.
    auto bytesOf = [](MTLTexture* texture, uint32_t slice, uint32_t level, uint32_t z = 0)
    {
        const uint32_t w = texture->levelWidth(level), h = texture->levelHeight(level);
        std::vector<uint8_t> bytes(size_t(w) * h * 4);
        texture->getBytes(bytes.data(), w * 4, MTLRegion{{0, 0, z}, {w, h, 1}}, level, slice);
        return bytes;
    };
    // Image i's level l: every byte 16 * i + l + 1; 8 bytes of padding after each image.
    const size_t chain = 4 * 4 * 4 + 2 * 2 * 4 + 4, stride = chain + 8;
    auto images = [&](int count)
    {
        // 0xEE marks the padding. The largest image value is 16 * 11 + 3 = 179, so a padding byte
        // that reaches a texture cannot pass for image data.
        std::vector<uint8_t> data(stride * size_t(count), 0xEE);
        for (int i = 0; i < count; ++i)
        {
            uint8_t* image = data.data() + stride * size_t(i);
            // One image is 84 bytes: level 0 in bytes 0 to 63, level 1 in 64 to 79 and the single
            // pixel of level 2 in 80 to 83. With the padding the next image starts at 92.
            std::fill(image, image + 64, uint8_t(16 * i + 1));
            std::fill(image + 64, image + 80, uint8_t(16 * i + 2));
            std::fill(image + 80, image + 84, uint8_t(16 * i + 3));
        }
        return data;
    };
    const struct
    {
        const char* name;
        int images, slices;
        MTLTextureType type;
    } cases[] = {{"cube", 6, 6, MTLTextureTypeCube},
                 {"array", 3, 3, MTLTextureType2DArray},
                 {"cube array", 12, 12, MTLTextureTypeCubeArray}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = images(c.images);
        const TextureID id = newID();
        // The count differs in meaning between the calls: the 2D array is given 3 elements, the
        // cube array 2 cubes, which make 12 faces.
        if (c.type == MTLTextureTypeCube)
            device.UploadTextureCube(id, data.data(), int(data.size()), int(stride), 4, kFormatR8G8B8A8_UNorm, 3,
                                     TextureUploadFlags(0));
        else if (c.type == MTLTextureType2DArray)
            device.UploadTexture2DArray(id, data.data(), stride, 4, 4, 3, kFormatR8G8B8A8_UNorm, 3,
                                        TextureUploadFlags(0));
        else
            device.UploadTextureCubeArray(id, data.data(), stride, 4, 2, kFormatR8G8B8A8_UNorm, 3,
                                          TextureUploadFlags(0));
        ASSERT_NE(device.GetTextures().Find(id), nullptr);
        MTLTexture* texture = device.GetTextures().Find(id)->texture.get();
        EXPECT_EQ(texture->textureType(), c.type);
        ASSERT_EQ(texture->sliceCount(), uint32_t(c.slices));
        ASSERT_EQ(texture->mipmapLevelCount(), 3u);
        // For slice 5, level 2 the expected byte is 16 * 5 + 2 + 1 = 83, the value that images()
        // wrote for image 5. A wrong stride or level offset gives another number.
        for (uint32_t slice = 0; slice < uint32_t(c.slices); ++slice)
            for (uint32_t level = 0; level < 3; ++level)
            {
                const std::vector<uint8_t> bytes = bytesOf(texture, slice, level);
                EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), uint8_t(16 * slice + level + 1)))
                    << "slice " << slice << " level " << level;
            }
        device.DeleteTexture(id);
    }

    // 4 x 4 x 2 with two levels: level 0's two slices, then level 1's one (2 x 2 x 1).
    std::vector<uint8_t> volume(4 * 4 * 4 * 2 + 2 * 2 * 4);
    // The volume has 144 bytes: two slices of 64 for level 0, then 16 for level 1, whose depth has
    // halved to 1 together with its width and height.
    std::fill(volume.begin(), volume.begin() + 64, uint8_t(1));
    std::fill(volume.begin() + 64, volume.begin() + 128, uint8_t(2));
    std::fill(volume.begin() + 128, volume.end(), uint8_t(3));
    const TextureID id3D = newID();
    device.UploadTexture3D(id3D, volume.data(), int(volume.size()), 4, 4, 2, kFormatR8G8B8A8_UNorm, 2,
                           TextureUploadFlags(0));
    ASSERT_NE(device.GetTextures().Find(id3D), nullptr);
    MTLTexture* texture3D = device.GetTextures().Find(id3D)->texture.get();
    EXPECT_EQ(texture3D->textureType(), MTLTextureType3D);
    EXPECT_EQ(bytesOf(texture3D, 0, 0, 0), std::vector<uint8_t>(64, 1));
    EXPECT_EQ(bytesOf(texture3D, 0, 0, 1), std::vector<uint8_t>(64, 2));
    EXPECT_EQ(bytesOf(texture3D, 0, 1, 0), std::vector<uint8_t>(16, 3));
    device.DeleteTexture(id3D);

    // Two faces' data for a cube: refused with the short-data message, nothing read beyond it.
    LogCapture log;
    // Two images are 2 * 92 = 184 bytes. In Upload, face 2 then starts exactly at the end of the
    // data, where 0 bytes remain for the 64 of its first level.
    const std::vector<uint8_t> two = images(2);
    const TextureID cut = newID();
    device.UploadTextureCube(cut, two.data(), int(two.size()), int(stride), 4, kFormatR8G8B8A8_UNorm, 3,
                             TextureUploadFlags(0));
    EXPECT_TRUE(log.Contains("is too short for its size and format"));
    device.DeleteTexture(cut);
}

} // namespace metal_test

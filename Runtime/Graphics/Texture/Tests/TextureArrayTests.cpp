/*
 * Tests Texture2DArray and CubemapArray from creation through upload to serialization. The arrays
 * keep their slices one after another in a single block, each slice with its own mip chain, so the
 * tests reach a texel by slice size times slice index plus an offset. TextureTestDevice records
 * what an upload hands over, which lets the tests compare device data with CPU data. Refusals are
 * checked by their log message and by what the array holds afterwards. Capability bits are cleared
 * only after the steps that need them.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_array_tests
{
class TextureArrayTest : public TextureObjectTest
{
protected:
    template <class T> T* Make() { return Produce<T>(); }
};

TEST_F(TextureArrayTest, InitChecksSupportFormatSizesLayersAndTotal)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    };
    // Depth is tried on both sides of its range, width at zero, and height one past the limit of
    // 16384. In the last case every single size is allowed and only the total is refused.
    const Case cases[] = {
        {8, 8, 0, kTexFormatRGBA32, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {8, 8, 2049, kTexFormatRGBA32, "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        {0, 8, 1, kTexFormatRGBA32, "Texture2DArray has out of range width (got 0 max supported 16384)"},
        {8, 16385, 1, kTexFormatRGBA32, "Texture2DArray has out of range height (got 16385 max supported 16384)"},
        {8, 8, 1, TextureFormat(99), "Invalid texture format (99) for Texture2DArray"},
        // 16384 x 8192 x 4 bytes = 512 MB a slice: four reach 2 GB.
        {16384, 8192, 4, kTexFormatRGBA32, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    Texture2DArray* a = Make<Texture2DArray>();
    // A valid 4 x 4 array of two layers comes first, so the getters in the loop can show that a
    // refused call leaves the earlier contents described as before.
    ASSERT_TRUE(a->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(a->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(4, a->GetDataWidth());
        EXPECT_EQ(2, a->GetTextureLayerCount());
    }
    // The capability bit goes last, since without it even the arguments that succeeded above are
    // refused.
    GetGraphicsCaps().m_ShaderCaps &= ~kShaderCaps2DArrays;
    LogCapture log;
    EXPECT_FALSE(a->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("Texture2DArray is not supported on this platform/GPU"));
}

TEST_F(TextureArrayTest, AFreshArrayIsWhiteBytesAndUploadsEverySlice)
{
    Texture2DArray* a = Make<Texture2DArray>();
    // An 8 x 4 level 0 is followed by 4 x 2, 2 x 1 and 1 x 1, which makes the four mips expected
    // below.
    ASSERT_TRUE(a->InitTexture(8, 4, 3, kTexFormatRGBA32, true));
    EXPECT_EQ(4, a->GetMipmapCount());
    const uint32_t slice = uint32_t(CalculateImageMipMapSize(8, 4, kTexFormatRGBA32));
    EXPECT_EQ(slice, a->GetSliceDataSize());
    ASSERT_EQ(slice * 3, a->GetDataSize());
    for (uint32_t i = 0; i < a->GetDataSize(); ++i)
        ASSERT_EQ(0xFF, a->GetRawImageData()[i]) << i;
    // Only level 0 of slice 2 is overwritten, 8 * 4 * 4 = 128 bytes. The smaller levels still hold
    // 0xFF, so a 7 found in mip 1 after the upload must come from rebuilding it.
    std::memset(a->GetRawImageData() + 2 * slice, 7, 8 * 4 * 4);
    // Readability is switched off before the update, so the upload is the last use of the CPU
    // pixels. The recorded copy is therefore examined instead, and the array's own pointer and
    // size are expected to be empty.
    a->SetIsReadable(false);
    a->UpdateImageData(true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    const TextureTestDevice::Upload& up = m_Device.uploads[0];
    EXPECT_EQ(kTexDim2DArray, up.dimension);
    EXPECT_EQ(3, up.depth);
    EXPECT_EQ(slice, up.elementSize);
    EXPECT_EQ(7, up.bytes[2 * slice + 8 * 4 * 4]) << "slice 2's mip 1 rebuilt from its level 0";
    // Slice 1 was not touched, so its mip 1 must stay white; a rebuild that mixed slices would
    // show here.
    EXPECT_EQ(0xFF, up.bytes[slice + 8 * 4 * 4]);
    EXPECT_EQ(nullptr, a->GetRawImageData());
    EXPECT_EQ(0u, a->GetDataSize());
    EXPECT_EQ(a, Texture::FindTextureByID(a->GetTextureID()));
}

TEST_F(TextureArrayTest, ACubemapArrayOfThreeReportsEighteenLayers)
{
    CubemapArray* a = Make<CubemapArray>();
    // Three cubes of six faces make 18 layers, and a 4 x 4 RGBA32 face takes 64 bytes, 1152 in
    // all.
    ASSERT_TRUE(a->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    EXPECT_EQ(18, a->GetTextureLayerCount());
    EXPECT_EQ(3, a->GetCubemapCount());
    EXPECT_EQ(kTexDimCubeArray, a->GetDimension());
    EXPECT_EQ(uint32_t(18 * 64), a->GetDataSize());
    a->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(kTexDimCubeArray, m_Device.uploads[0].dimension);
    // The device is given the depth in cubes, while the layer count above is in faces.
    EXPECT_EQ(3, m_Device.uploads[0].depth);
    LogCapture log;
    // The limit of 341 cubes follows from 2048 layers: 341 * 6 = 2046 fits, 342 * 6 = 2052 does
    // not.
    EXPECT_FALSE(a->InitTexture(4, 4, 342, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("TextureCubeArray has out of range cubemap count (got 342 max supported 341)"));
    GetGraphicsCaps().m_ShaderCaps &= ~kShaderCapsCubeArrays;
    m_Device.uploads.clear();
    a->UploadTexture();
    EXPECT_TRUE(m_Device.uploads.empty()) << "a kind the device lacks is not uploaded";
}

TEST_F(TextureArrayTest, RecordsRoundTripAndRefuseDisagreeingByteCounts)
{
    Texture2DArray* a = Make<Texture2DArray>();
    ASSERT_TRUE(a->InitTexture(4, 4, 2, kTexFormatRGB565, true));
    for (uint32_t i = 0; i < a->GetDataSize(); ++i)
        a->GetRawImageData()[i] = uint8_t(i * 7);
    // The record is written and read with the same flags, once plainly and once byte-swapped.
    // RGB565 texels are two bytes wide, so swapping has to be undone for the final comparison to
    // match.
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        Texture2DArray* copy = Make<Texture2DArray>();
        transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*a, flags), flags);
        EXPECT_EQ(2, copy->GetTextureLayerCount());
        EXPECT_EQ(3, copy->GetMipmapCount());
        EXPECT_EQ(a->GetSliceDataSize(), copy->GetSliceDataSize());
        ASSERT_EQ(a->GetDataSize(), copy->GetDataSize());
        EXPECT_EQ(0, std::memcmp(a->GetRawImageData(), copy->GetRawImageData(), a->GetDataSize()));
    }
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    CubemapArray* cubesCopy = Make<CubemapArray>();
    transfer_test_support::ReadObject(*cubesCopy, transfer_test_support::WriteObject(*cubes));
    EXPECT_EQ(12, cubesCopy->GetTextureLayerCount());
    EXPECT_EQ(16u, cubesCopy->GetSliceDataSize());

    // A record claiming more slices than its bytes hold is refused.
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*a);
    // The record is searched for the neighbouring integers 4, 4, 2, which are width, height and
    // depth. The depth, eight bytes into the match, is then changed to 40 while the pixel bytes
    // still cover two slices.
    const int32_t depth = 2, lie = 40;
    const int32_t width = 4;
    size_t at = 0;
    for (size_t i = 0; i + 12 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &width, 4) == 0 && std::memcmp(bytes.data() + i + 4, &width, 4) == 0 &&
            std::memcmp(bytes.data() + i + 8, &depth, 4) == 0)
        {
            at = i + 8;
            break;
        }
    // An offset of 0 means that the pattern was not found, and stops the test before it overwrites
    // unrelated bytes.
    ASSERT_NE(0u, at);
    std::memcpy(bytes.data() + at, &lie, 4);
    Texture2DArray* bad = Make<Texture2DArray>();
    LogCapture log;
    transfer_test_support::ReadObject(*bad, bytes);
    EXPECT_TRUE(log.Contains("m_DataSize"));
    EXPECT_EQ(nullptr, bad->GetRawImageData());
    m_Device.uploads.clear();
    // The refused record left no pixels, and an upload of such an array must not reach the device.
    bad->UploadTexture();
    EXPECT_TRUE(m_Device.uploads.empty());
}
} // namespace texture_array_tests

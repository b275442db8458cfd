// PNG and JPEG files into textures: the decoder chosen by the first byte, the
// channel layouts, palette transparency, bit-depth conversion, the vertical
// flip, truncation, and the error picture for anything undecodable. Test
// files are written here by libpng and libjpeg from generated pixels.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/ImageConversion.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace image_conversion_tests
{
// Input for WritePng. Rows hold bytes as the file packs them, not one entry per pixel: a white
// 1-bit grey pixel is 0x80, in the top bit, and a 16-bit RGB pixel is six bytes, high byte first.
// An empty palette or transparency leaves that chunk out.
struct PngSpec
{
    int width, height, bitDepth, colorType;
    std::vector<std::vector<uint8_t>> rows; // file order: the first is the top row
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;
};

// The write callback for libpng, which delivers the file in pieces. The io pointer is the output
// vector given to png_set_write_fn, and appending in call order yields the complete file.
void AppendBytes(png_structp png, png_bytep data, size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Returns the whole file, or an empty vector together with a test failure when libpng reports an
// error. The rows must match the header in number and length, as nothing here checks them.
std::vector<uint8_t> WritePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero value, so the cleanup
    // for every later call sits in this branch. The first pass gets 0 and carries on.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test file";
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency must be set before png_write_info, which writes them ahead of the
    // pixel data.
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
    png_write_info(png, info);
    // Without interlacing a single pass over the rows is enough.
    for (const std::vector<uint8_t>& row : spec.rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// RGB24 pixels, top row first.
std::vector<uint8_t> WriteJpeg(int width, int height, const std::vector<uint8_t>& rgb)
{
    jpeg_compress_struct info = {};
    jpeg_error_mgr error;
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // Null and zero make jpeg_mem_dest allocate the buffer and enlarge it as needed. It remains
    // the caller's to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality comes after,
    // because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg advances next_scanline itself. In a 64-pixel-wide image scanline 2 starts at
        // byte 2 * 64 * 3 = 384. The cast is needed because JSAMPROW is not const, although
        // compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and its size are final only after jpeg_finish_compress, and the bytes are copied
    // before the buffer is freed.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

// libjpeg's own decode to RGB, top row first.
std::vector<uint8_t> ReferenceJpegDecode(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct info = {};
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    // libjpeg reads from the caller's bytes without copying them, so the file must stay alive
    // until decoding ends.
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // This goes between the two calls: reading the header resets the output colour space, and
    // starting the decode fixes it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is valid only once jpeg_start_decompress has run.
    std::vector<uint8_t> out(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = out.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// Gives each test a new texture. The device is a member, so it is built before SetUp and destroyed
// after TearDown, and the texture never outlives it.
class ImageConversionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Texture = Object::Produce<Texture2D>(); }
    void TearDown() override { DestroySingleObject(m_Texture); }
    // Texel (x, y) of image 0, mip 0; y counts from the bottom row.
    const uint8_t* Texel(int x, int y) const
    {
        const SharedTextureData* data = m_Texture->GetTextureData();
        // Formats other than RGB24 are taken as four bytes per texel, which fits the ARGB32 these
        // tests load. In an 8-wide RGB24 image texel (1, 1) is at byte (8 + 1) * 3 = 27.
        const int bytes = data->m_Format == kTexFormatRGB24 ? 3 : 4;
        return data->m_Data.data() + (size_t(y) * data->m_Width + x) * bytes;
    }
    // Compares size and format before the bytes. The assertion on null ends only this helper, not
    // the test that called it.
    void ExpectErrorPicture()
    {
        const SharedTextureData* data = m_Texture->GetTextureData();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(8, data->m_Width);
        EXPECT_EQ(8, data->m_Height);
        EXPECT_EQ(kTexFormatRGB24, data->m_Format);
        EXPECT_EQ(0, std::memcmp(data->m_Data.data(), kDummyErrorImage, sizeof(kDummyErrorImage)));
    }
    TextureTestDevice m_Device;
    Texture2D* m_Texture = nullptr;
};

TEST_F(ImageConversionTest, RgbPngBecomesArgbWithTheFirstRowOnTop)
{
    PngSpec spec{2, 2, 8, PNG_COLOR_TYPE_RGB, {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}}, {}, {}};
    const std::vector<uint8_t> file = WritePng(spec);
    // The first byte of the PNG signature, by which the loader picks its decoder.
    ASSERT_EQ(0x89, file[0]);
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, file.data(), file.size(), kLoadImageUncompressed, false));
    ASSERT_EQ(kTexFormatARGB32, m_Texture->GetTextureData()->m_Format);
    // RGB has no alpha, so the leading byte of ARGB is filled with 255. As Texel counts from the
    // bottom, the file's first pixel is (0, 1) and its last is (1, 0).
    const uint8_t top[] = {255, 10, 20, 30};
    const uint8_t bottomRight[] = {255, 100, 110, 120};
    EXPECT_EQ(0, std::memcmp(Texel(0, 1), top, 4));
    EXPECT_EQ(0, std::memcmp(Texel(1, 0), bottomRight, 4));
    EXPECT_FALSE(m_Device.uploads.empty()) << "the image data is updated";
    EXPECT_TRUE(m_Texture->GetIsReadable());
}

// Each file holds a single texel and exercises one conversion. The same texture takes all of them
// in turn, so each load replaces the one before.
TEST_F(ImageConversionTest, PngLayoutsConvertToEightBitArgb)
{
    struct Case
    {
        const char* name;
        PngSpec spec;
        uint8_t expected[4]; // ARGB of the top-left texel
    };
    // Palette index 1 selects colour 200, 100, 50 and alpha 77. A 16-bit sample keeps its high
    // byte, so 0x5678 becomes 0x56. A 1-bit grey of 1 widens to 255. Grey with alpha, 90 and 30,
    // repeats the 90 over three channels and moves the 30 to the front.
    const Case cases[] = {
        {"palette with tRNS",
         {1, 1, 8, PNG_COLOR_TYPE_PALETTE, {{1}}, {{0, 0, 0}, {200, 100, 50}}, {255, 77}},
         {77, 200, 100, 50}},
        {"16-bit RGB",
         {1, 1, 16, PNG_COLOR_TYPE_RGB, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}, {}, {}},
         {255, 0x12, 0x56, 0x9A}},
        {"grey 1-bit white", {1, 1, 1, PNG_COLOR_TYPE_GRAY, {{0x80}}, {}, {}}, {255, 255, 255, 255}},
        {"grey 1-bit black", {1, 1, 1, PNG_COLOR_TYPE_GRAY, {{0x00}}, {}, {}}, {255, 0, 0, 0}},
        {"grey alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{90, 30}}, {}, {}}, {30, 90, 90, 90}},
        {"RGBA", {1, 1, 8, PNG_COLOR_TYPE_RGBA, {{1, 2, 3, 4}}, {}, {}}, {4, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> file = WritePng(c.spec);
        ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, file.data(), file.size(), kLoadImageUncompressed, false));
        ASSERT_EQ(kTexFormatARGB32, m_Texture->GetTextureData()->m_Format) << c.name;
        const uint8_t* texel = Texel(0, 0);
        EXPECT_EQ(0, std::memcmp(texel, c.expected, 4))
            << c.name << ": " << int(texel[0]) << " " << int(texel[1]) << " " << int(texel[2]) << " " << int(texel[3]);
    }
}

// JPEG loses detail, so the loaded pixels are compared with libjpeg's decode of the same file and
// not with the generated ones.
TEST_F(ImageConversionTest, JpegLoadsAsRgb24MatchingLibjpegFlipped)
{
    const int width = 64, height = 48;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // The gradients stay within a byte: 63 * 4 = 252 here and 47 * 5 = 235 below.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x * 37 + y * 91) & 0xFF); // detail, so that the scan outweighs the header
        }
    const std::vector<uint8_t> file = WriteJpeg(width, height, rgb);
    const std::vector<uint8_t> reference = ReferenceJpegDecode(file);
    // Starting from another size and format gives the load both to replace.
    ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatARGB32, Texture2D::kNoMipmap, 1));
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, file.data(), file.size(), kLoadImageUncompressed, false));
    const SharedTextureData* data = m_Texture->GetTextureData();
    ASSERT_EQ(kTexFormatRGB24, data->m_Format) << "whatever the previous format";
    ASSERT_EQ(width, data->m_Width);
    ASSERT_EQ(height, data->m_Height);
    // File row 0 is compared with texel row 47, the top one, and file row 47 with texel row 0.
    for (int row = 0; row < height; ++row)
        EXPECT_EQ(0, std::memcmp(Texel(0, height - 1 - row), &reference[size_t(row) * width * 3], size_t(width) * 3))
            << "file row " << row;
    // Cut in the middle of the scan: still the full size.
    std::vector<uint8_t> truncated(file.begin(), file.begin() + file.size() * 2 / 3);
    // Only size and format are checked, since the pixels past the cut cannot match the source.
    ASSERT_TRUE(
        LoadMemoryBufferIntoTexture(*m_Texture, truncated.data(), truncated.size(), kLoadImageUncompressed, false));
    EXPECT_EQ(width, m_Texture->GetTextureData()->m_Width);
    EXPECT_EQ(kTexFormatRGB24, m_Texture->GetTextureData()->m_Format);

    // Marked non-readable: the CPU copy is given up after the upload, as Apply does.
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, file.data(), file.size(), kLoadImageUncompressed, true));
    EXPECT_FALSE(m_Texture->GetIsReadable());
    EXPECT_TRUE(m_Texture->GetIsUnreloadable());
    // Asked of the texture and not of its pixel data, which has been given up.
    EXPECT_EQ(width, m_Texture->GetDataWidth());
}

// A failed decode still returns true, so the picture itself is the only sign of failure that
// callers get.
TEST_F(ImageConversionTest, UndecodableDataGivesTheErrorPicture)
{
    PngSpec spec{4,  4, 8, PNG_COLOR_TYPE_RGB, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 7)),
                 {}, {}};
    const std::vector<uint8_t> png = WritePng(spec);
    std::vector<uint8_t> jpegPrefixedPng = png;
    jpegPrefixedPng.insert(jpegPrefixedPng.begin(), 0xFF); // 0xFF: tried as JPEG only
    // The last 12 bytes are the closing IEND chunk. The other 8 cut into the image data chunk
    // before it: its 4-byte checksum and the last 4 bytes of its data.
    const std::vector<uint8_t> truncatedPng(png.begin(), png.begin() + png.size() - 20);
    // The first byte belongs to neither PNG nor JPEG.
    const std::vector<uint8_t> unknown = {'G', 'I', 'F', '8', '9', 'a'};
    // Enough to select the JPEG decoder, which then finds no header.
    const std::vector<uint8_t> justMagic = {0xFF, 0xD8};
    const std::vector<const std::vector<uint8_t>*> inputs = {&jpegPrefixedPng, &truncatedPng, &unknown, &justMagic};
    for (const std::vector<uint8_t>* input : inputs)
    {
        ASSERT_TRUE(
            LoadMemoryBufferIntoTexture(*m_Texture, input->data(), input->size(), kLoadImageUncompressed, false));
        ExpectErrorPicture();
    }
    // A null pointer with size 0 counts as undecodable too and is not an error of the call.
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, nullptr, 0, kLoadImageUncompressed, false));
    ExpectErrorPicture();
    EXPECT_EQ(0xFF, Texel(0, 0)[0]);
    EXPECT_EQ(0x00, Texel(3, 0)[1]) << "red at the bottom row's fourth texel";
}

// A load that changes neither size nor format writes into the existing pixel buffer. The equal
// address shows the reuse, and the value 200 shows that the new picture really arrived.
TEST_F(ImageConversionTest, SameSizeAndFormatReusesThePixelMemory)
{
    // Each row is 32 bytes: 8 texels of 4 channels.
    PngSpec spec{8,  8, 8, PNG_COLOR_TYPE_RGBA, std::vector<std::vector<uint8_t>>(8, std::vector<uint8_t>(32, 9)),
                 {}, {}};
    const std::vector<uint8_t> file = WritePng(spec);
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, file.data(), file.size(), kLoadImageUncompressed, false));
    const uint8_t* first = m_Texture->GetTextureData()->m_Data.data();
    spec.rows.assign(8, std::vector<uint8_t>(32, 200));
    const std::vector<uint8_t> second = WritePng(spec);
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, second.data(), second.size(), kLoadImageUncompressed, false));
    EXPECT_EQ(first, m_Texture->GetTextureData()->m_Data.data());
    EXPECT_EQ(200, Texel(0, 0)[1]);
}

// Drives the decoders directly, without a texture: a read function is set first, then the size is
// asked for, then the pixels.
TEST(ImageDecoder, DecoderReportsSizeAndRefusesUnsupportedTargets)
{
    PngSpec spec{3, 5, 8, PNG_COLOR_TYPE_RGB, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(9, 1)), {}, {}};
    const std::vector<uint8_t> file = WritePng(spec);
    PngDecoder decoder;
    ImageDecoder::MemoryReadContext source = {file.data(), file.size()};
    decoder.SetReadFunc(&source, ImageDecoder::MemoryReadFunc);
    // The size is known as soon as the read function is set, before any pixel is decoded.
    EXPECT_EQ(3u, decoder.GetWidth());
    EXPECT_EQ(5u, decoder.GetHeight());
    std::vector<uint8_t> pixels(3 * 5 * 3);
    // The row pitch of 9 is three RGB24 texels. Refusing the format also puts the decoder into its
    // failed state, in which the width reads 0.
    EXPECT_FALSE(decoder.DecodePixels(pixels.data(), 9, false, kTexFormatRGB24)) << "PNG decodes to 4 channels only";
    EXPECT_EQ(0u, decoder.GetWidth());
    // RGBA32 has the four channels asked for above, so it is the earlier failure and not the
    // format that refuses this call.
    EXPECT_FALSE(decoder.DecodePixels(pixels.data(), 9, false, kTexFormatRGBA32)) << "a failed decoder stays failed";

    JpegDecoder jpeg;
    // An empty source makes SetReadFunc itself fail the decoder, so the state can be checked with
    // no decode call.
    ImageDecoder::MemoryReadContext empty = {nullptr, 0};
    jpeg.SetReadFunc(&empty, ImageDecoder::MemoryReadFunc);
    EXPECT_TRUE(jpeg.IsFailed());
    EXPECT_EQ(0u, jpeg.GetHeight());
}
} // namespace image_conversion_tests

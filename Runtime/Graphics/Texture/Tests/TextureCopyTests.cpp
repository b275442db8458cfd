/*
 * Exercises the CopyTexture overloads for whole textures, single elements and mips, and regions. A
 * copy has two effects, one on the readable CPU pixels and one on the device, and
 * TextureTestDevice records the second in its copies list so that both can be checked. Sources and
 * destinations are filled with different byte values, so a single byte tells whether data moved.
 * Refused calls must log their own message and leave both sides alone.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_copy_tests
{
class TextureCopyTest : public TextureObjectTest
{
protected:
    template <class T> T* Make() { return Produce<T>(); }
    // Fills the whole payload, smaller mips included, with one byte value, so a copy from any mip
    // can be recognized by that value.
    Texture2D* Make2D(int size, TextureFormat format, bool mips, uint8_t fill)
    {
        Texture2D* t = Make<Texture2D>();
        EXPECT_TRUE(t->InitTexture(size, size, format, mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1));
        SharedTextureData* d = t->GetTextureData();
        std::memset(d->m_Data.data(), fill, size_t(d->GetPayloadSize()));
        return t;
    }
};

TEST_F(TextureCopyTest, MisuseIsRefusedWithTheCallsMessageAndCopiesNothing)
{
    Texture2D* a = Make2D(64, kTexFormatRGBA32, true, 1);
    Texture2D* b = Make2D(64, kTexFormatRGBA32, true, 2);
    Texture2D* small = Make2D(32, kTexFormatRGBA32, true, 3);
    Cubemap* cube = Make<Cubemap>();
    // The cubemap has the size, format and mips of the 2D textures, which leaves the texture type
    // as the only mismatch.
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 6));
    struct Case
    {
        // Lambdas without captures convert to this plain function pointer, so one table can hold
        // calls to different overloads. Each receives all four textures and names only those it
        // uses.
        bool (*copy)(Texture2D*, Texture2D*, Texture2D*, Cubemap*);
        const char* message;
    };
    // The bad values sit just past the limits. A 64 x 64 texture has mips 0 to 6, so mip 7 is the
    // first invalid one. A region at x 62 with width 4 ends at 66, beyond 64, and one at x 30 in
    // mip 1 ends at 34, beyond 32.
    const Case cases[] = {
        {[](Texture2D*, Texture2D* b, Texture2D*, Cubemap*) { return CopyTexture(nullptr, b); },
         "Graphics.CopyTexture called with null source texture"},
        {[](Texture2D* a, Texture2D*, Texture2D*, Cubemap* c) { return CopyTexture(a, c); },
         "Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)"},
        {[](Texture2D* a, Texture2D*, Texture2D* s, Cubemap*) { return CopyTexture(a, s); },
         "Graphics.CopyTexture called with mismatching texture sizes (src 64x64x1 dst 32x32x1)"},
        {[](Texture2D* a, Texture2D*, Texture2D*, Cubemap*) { return CopyTexture(a, a); },
         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {[](Texture2D* a, Texture2D* b, Texture2D*, Cubemap*) { return CopyTexture(a, 0, 7, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source mip level (got 7, have 7 mips)"},
        {[](Texture2D* a, Texture2D* b, Texture2D*, Cubemap*) { return CopyTexture(a, 1, 0, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {[](Texture2D* a, Texture2D*, Texture2D*, Cubemap*) { return CopyTexture(a, 0, 1, a, 0, 1); },
         "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 1, "
         "dstElement 0, dstMip 1)."},
        {[](Texture2D* a, Texture2D* b, Texture2D*, Cubemap*) { return CopyTexture(a, 0, 0, b, 0, 1); },
         "Graphics.CopyTexture called with mismatching sizes (src 64x64 dst 32x32)"},
        {[](Texture2D* a, Texture2D* b, Texture2D*, Cubemap*)
         { return CopyTexture(a, 0, 0, 62, 0, 4, 4, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 62, srcY 0, srcWidth 4, "
         "srcHeight 4, srcMip 0)"},
        {[](Texture2D* a, Texture2D* b, Texture2D*, Cubemap*)
         { return CopyTexture(a, 0, 0, 0, 0, 4, 4, b, 0, 1, 30, 0); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 30, dstY 0, srcWidth 4, "
         "srcHeight 4, dstMip 1)"},
        {[](Texture2D* a, Texture2D* b, Texture2D*, Cubemap*)
         { return CopyTexture(a, 0, 0, -1, 0, 4, 4, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 4, "
         "srcHeight 4, dstX 0, dstY 0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(c.copy(a, b, small, cube));
        EXPECT_TRUE(log.Contains(c.message));
        // The list is never cleared in the loop, so it must stay empty through all the cases
        // together.
        EXPECT_TRUE(m_Device.copies.empty());
        EXPECT_EQ(2, b->GetTextureData()->m_Data[0]);
    }
}

TEST_F(TextureCopyTest, MipAndRegionCopiesUpdateTheCpuPixelsAndTheDevice)
{
    Texture2D* big = Make2D(256, kTexFormatRGBA32, true, 9);
    Texture2D* dest = Make2D(128, kTexFormatRGBA32, true, 0);
    // A 256 x 256 source's mip 1 matches a 128 x 128 mip 0.
    ASSERT_TRUE(CopyTexture(big, 0, 1, dest, 0, 0));
    EXPECT_EQ(9, dest->GetTextureData()->m_Data[0]);
    ASSERT_EQ(1u, m_Device.copies.size());
    EXPECT_EQ(1, m_Device.copies[0].sourceMip);

    // Each texel's red is its index, y * 8 + x, so a copied value tells which source texel it came
    // from.
    Texture2D* a = Make2D(8, kTexFormatRGBA32, false, 0);
    Texture2D* b = Make2D(8, kTexFormatRGBA32, false, 0);
    std::vector<ColorRGBA32> colors(64);
    for (int i = 0; i < 64; ++i)
        colors[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
    ASSERT_TRUE(a->SetPixels32(0, colors.data(), 64));
    // Takes three columns and two rows from (1, 2) and places them at (4, 5), so the region ends
    // at (6, 6).
    ASSERT_TRUE(CopyTexture(a, 0, 0, 1, 2, 3, 2, b, 0, 0, 4, 5));
    std::vector<ColorRGBA32> out(64);
    ASSERT_TRUE(b->GetPixels32(0, out.data(), 64));
    // The first texel checked came from (1, 2), index 17, and the next from (3, 3), index 27.
    // Together they fix both corners of the region.
    EXPECT_EQ(2 * 8 + 1, out[5 * 8 + 4].r);
    EXPECT_EQ(3 * 8 + 3, out[6 * 8 + 6].r);
    EXPECT_EQ(0, out[5 * 8 + 7].r) << "outside the region";
    EXPECT_EQ(3, m_Device.copies.back().width);

    // Compressed data is left to the device, with a warning.
    Texture2D* d1 = Make2D(8, kTexFormatDXT5, false, 1);
    Texture2D* d2 = Make2D(8, kTexFormatDXT5, false, 2);
    LogCapture log;
    // The call still succeeds, because the device can do the copy; only the CPU bytes of the
    // destination stay at 2.
    EXPECT_TRUE(CopyTexture(d1, 0, 0, 0, 0, 4, 4, d2, 0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("will not copy readable texture data for compressed formats (source texture format 12)"));
    EXPECT_EQ(2, d2->GetTextureData()->m_Data[0]);
}

TEST_F(TextureCopyTest, WholeCopiesCoverEveryImageAndRefuseDifferentDataSizes)
{
    Cubemap* from = Make<Cubemap>();
    Cubemap* to = Make<Cubemap>();
    ASSERT_TRUE(from->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    ASSERT_TRUE(to->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    // Every face gets its own value, 1 to 6, over its 4 * 4 * 4 = 64 bytes. Checking the last byte
    // of each destination face shows that none was skipped, swapped or cut short.
    for (int f = 0; f < 6; ++f)
        std::memset(from->GetTextureData()->GetImagePointer(f), f + 1, 64);
    ASSERT_TRUE(CopyTexture(from, to));
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(f + 1, to->GetTextureData()->GetImagePointer(f)[63]) << "face " << f;
    // An element of -1 marks a copy of the whole texture, sent as one device call and not face by
    // face.
    EXPECT_EQ(-1, m_Device.copies.back().sourceElement);

    // Different formats of equal size copy the bytes unchanged.
    Texture2D* rgba = Make2D(4, kTexFormatRGBA32, false, 5);
    Texture2D* argb = Make2D(4, kTexFormatARGB32, false, 0);
    ASSERT_TRUE(CopyTexture(rgba, argb));
    EXPECT_EQ(5, argb->GetTextureData()->m_Data[0]);
    // RGB24 has the same 16 texels but three bytes for each, 48 against 64, so the bytes cannot be
    // carried over unchanged.
    Texture2D* rgb = Make2D(4, kTexFormatRGB24, false, 0);
    LogCapture log;
    EXPECT_FALSE(CopyTexture(rgba, rgb));
    EXPECT_TRUE(
        log.Contains("mismatching texture data sizes, perhaps formats are incompatible? (srcsize=64 dstsize=48)"));

    // Element 0 onto element 1 of the same array is allowed.
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    // A 2 x 2 RGBA32 slice is 16 bytes, so this fills slice 0 alone and byte 16 is the first of
    // slice 1.
    std::memset(array->GetRawImageData(), 3, 16);
    EXPECT_TRUE(CopyTexture(array, 0, array, 1));
    EXPECT_EQ(3, array->GetRawImageData()[16]);
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    uint8_t* data = nullptr;
    TextureFormat format;
    // Element 5 lies beyond the two slices, yet the pointer is expected at the start of the data:
    // for a volume the element index does not shift it.
    GetTextureDataPointerAndFormat(volume, 5, &data, &format);
    EXPECT_EQ(volume->GetRawImageData(), data);
    EXPECT_EQ(kTexFormatRGBA32, format);
}
} // namespace texture_copy_tests

// Copies between textures of different formats: drawn with the blit quad into a
// destination that can be rendered to, else copied through a view of the
// destination in the source's format.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace metal_test
{
class MetalCopyTest : public MetalDeviceTest
{
protected:
    // The fixture's list holds the owning reference, while the device's texture table is given the
    // raw pointer. More than one slice makes an array texture. The device must already exist, and
    // the new id is not added to m_Ids here.
    TextureID Texture(MTLPixelFormat format, uint32_t size, uint32_t levels = 1, uint32_t slices = 1)
    {
        MTLTextureDescriptor desc;
        desc.textureType = slices > 1 ? MTLTextureType2DArray : MTLTextureType2D;
        desc.pixelFormat = format;
        desc.width = desc.height = size;
        desc.mipmapLevelCount = levels;
        desc.arrayLength = slices;
        desc.usage = 21;
        m_Textures.push_back(MTLRef<MTLTexture>::Adopt(metal::Device()->newTextureWithDescriptor(desc)));
        // Only uniqueness is needed from the shared counter, so relaxed order is enough.
        const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        m_Device->GetTextures().AddCreatedTexture(id, m_Textures.back().get());
        return id;
    }
    // The lookup result is used unchecked, so the id must still be registered.
    MTLTexture* Of(TextureID id) { return m_Device->GetTextures().Find(id)->texture.get(); }
    void TearDown() override
    {
        // Unregistering needs a living device, so it precedes the base teardown; the texture
        // references are dropped last. A test that has already destroyed its device skips the
        // loop.
        if (m_Device)
            for (TextureID id : m_Ids)
                m_Device->GetTextures().RemoveCreatedTexture(id);
        MetalDeviceTest::TearDown();
        m_Textures.clear();
    }
    std::vector<MTLRef<MTLTexture>> m_Textures;
    std::vector<TextureID> m_Ids;
};

// A8 is not in the renderable list, so drawing is ruled out. Both formats have one byte per texel,
// which lets a view of the destination in R8 receive the bytes unchanged.
TEST_F(MetalCopyTest, ANonRenderableDestinationTakesTheBytesThroughAViewInTheSourceFormat)
{
    GfxDeviceMetal& device = CreateDevice();
    const TextureID source = Texture(MTLPixelFormatR8Unorm, 4);
    const TextureID alpha = Texture(MTLPixelFormatA8Unorm, 4);
    const TextureID wide = Texture(MTLPixelFormatRGBA8Unorm, 4);
    m_Ids = {source, alpha, wide};
    // Sixteen distinct values from 5 to 200: none is zero, so neither a missing copy nor a shifted
    // one can pass the comparison.
    uint8_t pattern[16];
    for (int i = 0; i < 16; ++i)
        pattern[i] = uint8_t(i * 13 + 5);
    Of(source)->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, pattern, 4);
    // Drops the calls made during setup, so that the counts below belong to the copy alone.
    MTLStandIn::ClearCallLog();

    device.CopyTexture(source, alpha);
    const std::vector<MTLCall> copies = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].destination->pixelFormat(), MTLPixelFormatR8Unorm); // the view
    EXPECT_TRUE(Calls(MTLCall::kDrawIndexed).empty());
    uint8_t copied[16] = {};
    Of(alpha)->getBytes(copied, 4, MTLRegionMake2D(0, 0, 4, 4), 0);
    EXPECT_EQ(0, std::memcmp(copied, pattern, 16));

    // A view cannot reinterpret pixels of another size: an RGBA8 source copies nothing into A8.
    Of(wide)->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, std::vector<uint8_t>(64, 0xEE).data(), 16);
    // The source is now filled with 0xEE, a value that the pattern does not contain; any byte that
    // got through would show.
    MTLStandIn::ClearCallLog();
    device.CopyTexture(wide, alpha);
    EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());
    Of(alpha)->getBytes(copied, 4, MTLRegionMake2D(0, 0, 4, 4), 0);
    // The destination must still hold the result of the first copy.
    EXPECT_EQ(0, std::memcmp(copied, pattern, 16));
}

// R8 to RGBA8 differs in texel size, so only drawing can convert it. Each slice and level takes a
// render pass of its own that samples a matching view of the source.
TEST_F(MetalCopyTest, ARenderableDestinationIsDrawnIntoSliceBySliceAndLevelByLevel)
{
    for (bool views : {true, false})
    {
        SCOPED_TRACE(views ? "texture views" : "no texture views");
        // Set before CreateDevice, so that the device is created with this answer about texture
        // views.
        m_Answers.declaresTextureViews = views;
        GfxDeviceMetal& device = CreateDevice();
        // The source has 2 slices and the destination 3, both with 2 levels. Only the shared
        // slices are copied, which makes 2 * 2 = 4 passes.
        const TextureID source = Texture(MTLPixelFormatR8Unorm, 8, 2, 2);
        const TextureID destination = Texture(MTLPixelFormatRGBA8Unorm, 8, 2, 3);
        m_Ids = {source, destination};
        LogCapture log;
        MTLStandIn::ClearCallLog();
        device.CopyTexture(source, destination);

        std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
        const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndexed);
        EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());
        // An array source is always seen through a view of one slice and level.
        ASSERT_EQ(passes.size(), views ? 4u : 0u);
        ASSERT_EQ(draws.size(), passes.size());
        // Without views the source slice cannot be selected, so the copy must be skipped with this
        // message and not fall back to something else.
        EXPECT_EQ(log.Contains("Metal: device doesn't support creating texture view with specific slice and level, "
                               "skipping blit"),
                  !views);
        for (size_t i = 0; i < passes.size(); ++i)
        {
            // Levels run fastest: passes 0 to 3 are slice 0 level 0, slice 0 level 1, slice 1
            // level 0 and slice 1 level 1.
            const uint32_t slice = uint32_t(i / 2), level = uint32_t(i % 2);
            const MTLRenderPassColorAttachmentDescriptor& target = passes[i].pass.colorAttachments[0];
            EXPECT_EQ(target.texture.get(), Of(destination));
            EXPECT_EQ(target.slice, slice);
            EXPECT_EQ(target.level, level);
            EXPECT_EQ(target.storeAction, MTLStoreActionStore);
            MTLTexture* sampled = draws[i].render.fragmentTextures[0].get();
            ASSERT_NE(sampled, nullptr);
            // The source is an array, so a plain 2D type shows that a view was bound. Its width
            // also gives the level: 8 for level 0 and 4 for level 1.
            EXPECT_EQ(sampled->textureType(), MTLTextureType2D);
            EXPECT_EQ(sampled->pixelFormat(), MTLPixelFormatR8Unorm);
            EXPECT_EQ(sampled->width(), 8u >> level);
            EXPECT_EQ(target.loadAction, MTLLoadActionDontCare) << "the whole target is drawn";
        }
        // The second round needs a new device, so the teardown is done by hand in the same order.
        // Emptying m_Ids keeps TearDown from removing these ids again.
        device.GetTextures().RemoveCreatedTexture(source);
        device.GetTextures().RemoveCreatedTexture(destination);
        m_Ids.clear();
        DestroyDevice();
        m_Textures.clear();
    }
}
// Each texel holds its slice, level, x and y: a copied texel names where it came from.
void FillLabelled(MTLTexture* texture)
{
    for (uint32_t slice = 0; slice < texture->sliceCount(); ++slice)
        for (uint32_t level = 0; level < texture->mipmapLevelCount(); ++level)
        {
            const uint32_t w = texture->levelWidth(level), h = texture->levelHeight(level);
            // Four bytes per texel, so the texture must have a four-byte format. Rows are packed
            // without padding, which is why w * 4 is passed as the row length below.
            std::vector<uint8_t> texels(size_t(w) * h * 4);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    uint8_t* t = &texels[(size_t(y) * w + x) * 4];
                    t[0] = uint8_t(slice), t[1] = uint8_t(level), t[2] = uint8_t(x), t[3] = uint8_t(y);
                }
            texture->replaceRegion(MTLRegionMake2D(0, 0, w, h), level, slice, texels.data(), w * 4, 0);
        }
}
std::vector<uint8_t> Texel(MTLTexture* texture, uint32_t slice, uint32_t level, uint32_t x, uint32_t y)
{
    std::vector<uint8_t> texel(4);
    // Reads a region of one texel, so a row is just its four bytes. As in FillLabelled, only
    // four-byte formats fit.
    texture->getBytes(texel.data(), 4, MTLRegionMake2D(x, y, 1, 1), level, slice);
    return texel;
}

// Both textures have the same format, so the bytes go through a plain blit. The labels then prove
// which source texel reached which place.
TEST_F(MetalCopyTest, OneElementAndLevelOrARectangleOfItLandsWhereItIsAsked)
{
    GfxDeviceMetal& device = CreateDevice();
    // Slice and level counts are swapped between the two textures, so source slice 2 has no
    // counterpart in the destination.
    const TextureID source = Texture(MTLPixelFormatRGBA8Unorm, 8, 2, 3);
    const TextureID destination = Texture(MTLPixelFormatRGBA8Unorm, 8, 3, 2);
    m_Ids = {source, destination};
    FillLabelled(Of(source));
    // Large enough for level 0 and reused for the smaller levels. Zeroing all of them first makes
    // any stray write visible.
    std::vector<uint8_t> zero(8 * 8 * 4, 0);
    for (uint32_t slice = 0; slice < 2; ++slice)
        for (uint32_t level = 0; level < 3; ++level)
            Of(destination)
                ->replaceRegion(MTLRegionMake2D(0, 0, 8 >> level, 8 >> level), level, slice, zero.data(),
                                (8 >> level) * 4, 0);

    // Slice 2, level 1 (4 x 4) into slice 1, level 1; the mip counts are not used.
    MTLStandIn::ClearCallLog();
    device.CopyTexture(source, 2, 1, 7, destination, 1, 1, 7);
    std::vector<MTLCall> copies = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].sourceSlice, 2u);
    EXPECT_EQ(copies[0].sourceLevel, 1u);
    EXPECT_EQ(copies[0].destinationSlice, 1u);
    EXPECT_EQ(copies[0].destinationLevel, 1u);
    EXPECT_EQ(copies[0].size.width, 4u);
    EXPECT_EQ(copies[0].size.height, 4u);
    EXPECT_EQ(copies[0].size.depth, 1u);
    // The label reads slice 2, level 1, x 3, y 2: the slice is the source's, although the texel
    // was read from slice 1 of the destination.
    EXPECT_EQ(Texel(Of(destination), 1, 1, 3, 2), (std::vector<uint8_t>{2, 1, 3, 2}));
    EXPECT_EQ(Texel(Of(destination), 0, 1, 3, 2), (std::vector<uint8_t>{0, 0, 0, 0})) << "other slices untouched";
    EXPECT_EQ(Texel(Of(destination), 1, 0, 3, 2), (std::vector<uint8_t>{0, 0, 0, 0})) << "other levels untouched";

    // A 3 x 2 rectangle at (4, 5) of slice 0, level 0 to (1, 6) of slice 0, level 0.
    MTLStandIn::ClearCallLog();
    // Each side lists slice, level and mip count before its position; the source side also carries
    // the size, 3 x 2.
    device.CopyTexture(source, 0, 0, 1, 4, 5, 3, 2, destination, 0, 0, 1, 1, 6);
    copies = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].sourceOrigin.x, 4u);
    EXPECT_EQ(copies[0].sourceOrigin.y, 5u);
    EXPECT_EQ(copies[0].destinationOrigin.x, 1u);
    EXPECT_EQ(copies[0].destinationOrigin.y, 6u);
    EXPECT_EQ(copies[0].size.width, 3u);
    EXPECT_EQ(copies[0].size.height, 2u);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // The rectangle covers x 1 to 3 and y 6 to 7, so it ends exactly at the bottom edge of
            // the 8 x 8 level.
            const bool inside = x >= 1 && x < 4 && y >= 6 && y < 8;
            // The copy moves texels by (-3, +1), so the label is found by going back: destination
            // (3, 7) must hold source (6, 6). Everything outside has to remain zero.
            const std::vector<uint8_t> expected =
                inside ? std::vector<uint8_t>{0, 0, uint8_t(x + 3), uint8_t(y - 1)} : std::vector<uint8_t>{0, 0, 0, 0};
            ASSERT_EQ(Texel(Of(destination), 0, 0, x, y), expected) << x << "," << y;
        }

    // Out of range: nothing.
    MTLStandIn::ClearCallLog();
    // A negative source slice in the first call and a rectangle of zero width in the second.
    device.CopyTexture(source, -1, 0, 1, destination, 0, 0, 1);
    device.CopyTexture(source, 0, 0, 1, 0, 0, 0, 2, destination, 0, 0, 1, 0, 0);
    EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());
}

// The two formats have equal texel size but a different channel order, so the two ways of copying
// give different bytes.
TEST_F(MetalCopyTest, AnotherFormatIsDrawnWholeButARegionTakesItsBytesThroughAView)
{
    GfxDeviceMetal& device = CreateDevice();
    const TextureID source = Texture(MTLPixelFormatRGBA8Unorm, 4);
    const TextureID destination = Texture(MTLPixelFormatBGRA8Unorm, 4);
    m_Ids = {source, destination};
    FillLabelled(Of(source));

    MTLStandIn::ClearCallLog();
    // BGRA8 can be rendered to, so a whole copy is one draw, which converts the colours.
    device.CopyTexture(source, destination);
    EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());
    EXPECT_EQ(Calls(MTLCall::kDrawIndexed).size(), 1u);

    MTLStandIn::ClearCallLog();
    // A 2 x 2 rectangle from (1, 1) to (0, 0). A region is blitted even though the destination is
    // renderable, with no conversion.
    device.CopyTexture(source, 0, 0, 1, 1, 1, 2, 2, destination, 0, 0, 1, 0, 0);
    const std::vector<MTLCall> copies = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(Calls(MTLCall::kDrawIndexed).empty());
    EXPECT_EQ(copies[0].destination->pixelFormat(), MTLPixelFormatRGBA8Unorm); // the view
    // Destination (1, 1) comes from source (2, 2), labelled {0, 0, 2, 2}. A colour conversion
    // would have exchanged the first and third bytes and stored {2, 0, 0, 2}.
    EXPECT_EQ(Texel(Of(destination), 0, 0, 1, 1), (std::vector<uint8_t>{0, 0, 2, 2})) << "bytes as they are";
}

} // namespace metal_test

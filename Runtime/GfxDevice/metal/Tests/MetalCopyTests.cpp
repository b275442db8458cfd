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
        const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        m_Device->GetTextures().AddCreatedTexture(id, m_Textures.back().get());
        return id;
    }
    MTLTexture* Of(TextureID id) { return m_Device->GetTextures().Find(id)->texture.get(); }
    void TearDown() override
    {
        if (m_Device)
            for (TextureID id : m_Ids)
                m_Device->GetTextures().RemoveCreatedTexture(id);
        MetalDeviceTest::TearDown();
        m_Textures.clear();
    }
    std::vector<MTLRef<MTLTexture>> m_Textures;
    std::vector<TextureID> m_Ids;
};

TEST_F(MetalCopyTest, ANonRenderableDestinationTakesTheBytesThroughAViewInTheSourceFormat)
{
    GfxDeviceMetal& device = CreateDevice();
    const TextureID source = Texture(MTLPixelFormatR8Unorm, 4);
    const TextureID alpha = Texture(MTLPixelFormatA8Unorm, 4);
    const TextureID wide = Texture(MTLPixelFormatRGBA8Unorm, 4);
    m_Ids = {source, alpha, wide};
    uint8_t pattern[16];
    for (int i = 0; i < 16; ++i)
        pattern[i] = uint8_t(i * 13 + 5);
    Of(source)->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, pattern, 4);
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
    MTLStandIn::ClearCallLog();
    device.CopyTexture(wide, alpha);
    EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());
    Of(alpha)->getBytes(copied, 4, MTLRegionMake2D(0, 0, 4, 4), 0);
    EXPECT_EQ(0, std::memcmp(copied, pattern, 16));
}

TEST_F(MetalCopyTest, ARenderableDestinationIsDrawnIntoSliceBySliceAndLevelByLevel)
{
    for (bool views : {true, false})
    {
        SCOPED_TRACE(views ? "texture views" : "no texture views");
        m_Answers.declaresTextureViews = views;
        GfxDeviceMetal& device = CreateDevice();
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
        EXPECT_EQ(log.Contains("Metal: device doesn't support creating texture view with specific slice and level, "
                               "skipping blit"),
                  !views);
        for (size_t i = 0; i < passes.size(); ++i)
        {
            const uint32_t slice = uint32_t(i / 2), level = uint32_t(i % 2);
            const MTLRenderPassColorAttachmentDescriptor& target = passes[i].pass.colorAttachments[0];
            EXPECT_EQ(target.texture.get(), Of(destination));
            EXPECT_EQ(target.slice, slice);
            EXPECT_EQ(target.level, level);
            EXPECT_EQ(target.storeAction, MTLStoreActionStore);
            MTLTexture* sampled = draws[i].render.fragmentTextures[0].get();
            ASSERT_NE(sampled, nullptr);
            EXPECT_EQ(sampled->textureType(), MTLTextureType2D);
            EXPECT_EQ(sampled->pixelFormat(), MTLPixelFormatR8Unorm);
            EXPECT_EQ(sampled->width(), 8u >> level);
            EXPECT_EQ(target.loadAction, MTLLoadActionDontCare) << "the whole target is drawn";
        }
        device.GetTextures().RemoveCreatedTexture(source);
        device.GetTextures().RemoveCreatedTexture(destination);
        m_Ids.clear();
        DestroyDevice();
        m_Textures.clear();
    }
}
} // namespace metal_test

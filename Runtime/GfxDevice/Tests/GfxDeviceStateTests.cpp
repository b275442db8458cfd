/*
 * Checks the value types that describe device state and the tables that are looked up by format.
 * State descriptions are interned: a device or cache returns one shared object per distinct
 * description, so callers can compare states by pointer. That works only if default records are
 * fully initialized, reserved bytes included, and if the whole key is compared after hashing. The
 * remaining tests cover buffer description equality, clamped half floats, format capability flags
 * and block arithmetic.
 */
#include "Runtime/GfxDevice/GfxStateCache.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Half.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One times source plus zero times destination leaves the source unchanged, so the defaults amount
// to no blending. The write mask 15 is binary 1111, one bit per colour channel.
TEST(GfxStateTest, NeutralBlendStateWritesEverythingWithoutBlending)
{
    GfxBlendState blend;
    for (const GfxBlendRenderTarget& rt : blend.renderTarget)
    {
        EXPECT_EQ(15, rt.writeMask);
        EXPECT_EQ(kBlendOne, rt.srcBlend);
        EXPECT_EQ(kBlendZero, rt.dstBlend);
        EXPECT_EQ(kBlendOpAdd, rt.blendOp);
        // Reserved bytes take part in the comparison of states, so they must start at zero or
        // equal descriptions would not match.
        EXPECT_EQ(0, rt.reserved);
    }
    EXPECT_EQ(0, blend.separateMRTBlend);
    GfxRasterState raster;
    EXPECT_EQ(kCullBack, raster.cullMode);
    EXPECT_EQ(1, raster.depthClip);
    GfxStencilState stencil;
    EXPECT_EQ(255, stencil.readMask);
    EXPECT_EQ(kFuncAlways, stencil.stencilFuncFront);
}

TEST(GfxStateTest, EqualDescriptionsInternToOneObject)
{
    NullGfxDevice device;
    GfxBlendState a;
    GfxBlendState b;
    // Pointer equality is the point here: two separate but equal descriptions must yield the same
    // object.
    EXPECT_EQ(device.CreateBlendState(a), device.CreateBlendState(b));
    b.renderTarget[0].srcBlend = kBlendSrcAlpha;
    const DeviceBlendState* changed = device.CreateBlendState(b);
    EXPECT_NE(device.CreateBlendState(a), changed);
    // The interned object carries its description, so the state can be read back from the pointer.
    EXPECT_EQ(kBlendSrcAlpha, changed->sourceState.renderTarget[0].srcBlend);
    // A byte a producer left unset makes another state: records are compared whole.
    GfxBlendState unset;
    unset.reserved[1] = 1;
    EXPECT_NE(device.CreateBlendState(a), device.CreateBlendState(unset));

    GfxDepthState depth;
    depth.depthFunc = kFuncLEqual;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.depthBias = 2;
    EXPECT_EQ(2, device.CreateRasterState(raster)->sourceState.depthBias);
}

// Every description lands in one bucket: only the whole-key comparison tells them apart.
struct CollidingHash
{
    size_t operator()(const GfxStateKey<GfxDepthState>&) const { return 42; }
};

// Interns 2 x 9 = 18 descriptions with the same hash and checks each result against its own
// description at once. A cache that trusted the hash would return the first object for all of
// them.
TEST(GfxStateTest, AHashCollisionNeverReturnsAnotherState)
{
    GfxStateCache<GfxDepthState, DeviceDepthState, CollidingHash> cache;
    const DeviceDepthState* objects[2][9];
    for (int write = 0; write < 2; ++write)
        for (int func = 0; func < 9; ++func)
        {
            GfxDepthState desc;
            desc.depthWrite = uint8_t(write);
            desc.depthFunc = uint8_t(func);
            objects[write][func] = cache.Intern(desc);
            EXPECT_EQ(func, objects[write][func]->sourceState.depthFunc);
            EXPECT_EQ(write, objects[write][func]->sourceState.depthWrite);
        }
    EXPECT_EQ(18u, cache.Size());
    // A repeat of the fourth description interned, index 0 * 9 + 3. Getting its first pointer back
    // shows that the 14 later insertions did not replace it.
    GfxDepthState again;
    again.depthWrite = 0;
    again.depthFunc = 3;
    EXPECT_EQ(objects[0][3], cache.Intern(again));
}

TEST(GfxStateTest, BufferDescriptionsCompareEveryField)
{
    GfxBufferDesc a;
    a.size = 64;
    a.target = kGfxBufferTargetIndex;
    a.stride = 2;
    GfxBufferDesc b = a;
    EXPECT_EQ(a, b);
    b.label = 1;
    EXPECT_NE(a, b);
    // Start again from an equal copy, so that the next inequality depends on the buffer ID alone
    // and not on the label.
    b = a;
    b.computeBufferID = ComputeBufferID(3);
    EXPECT_NE(a, b);
}

TEST(GfxStateTest, HalfPackingClampsInsteadOfOverflowing)
{
    struct Case
    {
        float value;
        uint16_t expected;
    };
    // The largest finite half is 65504, or 0x7BFF; with the sign bit 0x8000 it becomes 0xFBFF.
    // Infinite input is clamped to these values too. 65520 lies midway between 65504 and 65536,
    // and ties to even would take it to infinity.
    const Case cases[] = {{1.0f, 0x3C00},
                          {65504.0f, 0x7BFF},
                          {65520.0f, 0x7BFF}, // rounds to infinity without the clamp
                          {1e9f, 0x7BFF},
                          {-1e9f, 0xFBFF},
                          {std::numeric_limits<float>::infinity(), 0x7BFF},
                          {-std::numeric_limits<float>::infinity(), 0xFBFF}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FloatToHalfConverter::ConvertClamped(c.value)) << c.value;
    // NaN must survive the clamp. It is recognised by all exponent bits being set with a mantissa
    // that is not zero; the clamped maximum fails this, as 0x7BFF & 0x7C00 is 0x7800.
    const uint16_t nan = FloatToHalfConverter::ConvertClamped(std::nanf(""));
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x03FF);
}

TEST(GfxStateTest, FormatUsageLookupsAreBoundsChecked)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the entry is saved here and put back at the end.
    const uint8_t saved = caps.m_FormatUsageFlags[kFormatR8G8B8A8_UNorm];
    caps.m_FormatUsageFlags[kFormatR8G8B8A8_UNorm] = kFormatUsageSample | kFormatUsageRender;
    EXPECT_TRUE(HasSampledTexture(kFormatR8G8B8A8_UNorm, 0));
    EXPECT_TRUE(HasRenderTexture(kFormatR8G8B8A8_UNorm, 1, 0));
    EXPECT_FALSE(HasLoadStoreTexture(kFormatR8G8B8A8_UNorm, 0));
    // One value above and one below the table: the lookup has to answer false without indexing by
    // them.
    EXPECT_FALSE(HasSampledTexture(GraphicsFormat(146), 0));
    EXPECT_FALSE(HasSampledTexture(GraphicsFormat(-1), 0));
    caps.m_FormatUsageFlags[kFormatR8G8B8A8_UNorm] = saved;
}

TEST(GfxStateTest, GraphicsFormatTable)
{
    EXPECT_EQ(16, GetBlockSize(kFormatRGBA_ETC2_UNorm));
    EXPECT_TRUE(IsCompressedFormat(kFormatRGBA_ASTC8X8_SRGB));
    EXPECT_TRUE(IsSRGBFormat(kFormatRGBA_ASTC8X8_SRGB));
    // Only formats whose smallest level is a whole block have a minimum above 1.
    EXPECT_EQ(1, ComputeMinMipmapWidth(kFormatRGBA_ASTC8X8_UNorm));
    EXPECT_EQ(4, ComputeMinMipmapWidth(kFormatRGBA_ETC2_UNorm));
    EXPECT_EQ(1, ComputeMinMipmapWidth(kFormatR8G8B8A8_UNorm));
    // A combined format answers yes to both questions, so depth and stencil are not exclusive.
    EXPECT_TRUE(IsDepthFormat(kFormatD24_UNorm_S8_UInt));
    EXPECT_TRUE(IsStencilFormat(kFormatD24_UNorm_S8_UInt));
    EXPECT_TRUE(IsHalfFormat(kFormatR16G16B16A16_SFloat));
    EXPECT_TRUE(IsIEEE754Format(kFormatR32_SFloat));
    EXPECT_FALSE(IsIEEE754Format(kFormatR8_UNorm));
    EXPECT_TRUE(IsIntegerFormat(kFormatR32G32_SInt));
    // Alpha is counted apart: four channels are three of colour and one of alpha.
    EXPECT_EQ(3, GetColorComponentCount(kFormatR8G8B8A8_SRGB));
    EXPECT_EQ(1, GetAlphaComponentCount(kFormatR8G8B8A8_SRGB));
    // ETC2 blocks cover 4 x 4 texels: 64 x 64 blocks of 16 bytes make 65536.
    EXPECT_EQ(65536u, ComputeMipmapSize(256, 256, kFormatRGBA_ETC2_UNorm));
    EXPECT_EQ(16u, ComputeMipmapSize(1, 1, kFormatRGBA_ETC2_UNorm)); // one whole block
    // The largest dimension decides: 256 halves eight times to reach 1, which gives nine levels.
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 16, 1));
    EXPECT_EQ(1, CalculateMipMapCount3D(1, 1, 1));
    // An unknown format must give a descriptor with block size 0. Any other size makes the
    // expression yield kFormatR8_UNorm, and the comparison fails.
    EXPECT_EQ(kFormatNone, GetDesc(GraphicsFormat(500)).blockSize == 0 ? kFormatNone : kFormatR8_UNorm);
}
} // namespace

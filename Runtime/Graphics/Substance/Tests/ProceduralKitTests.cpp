/*
 * These tests drive the texture kit directly, without the engine around it: a package is pushed to
 * a linker, outputs are created and selected, and the linked bytes initialise a handle that
 * renders on start. The kit reports back through plain callbacks, which append to two file-wide
 * vectors that the tests then inspect. Rendering checks cover exact pixels, repeatability and
 * compressed output. The rest cover renamed identifiers, refused data, constant inputs and the
 * memory budget.
 */
#include <gtest/gtest.h>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Substance/Tests/ProceduralTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace procedural_kit_tests
{
using namespace procedural_test_support;

// Copies the texture descriptor but not its pixels: the buffer pointer is shared, and TearDown
// frees it once per entry.
struct Rendered
{
    uint32_t uid;
    SubstanceTexture_ texture;
};
// File-wide because the callbacks receive no pointer to the fixture; SetUp must clear both vectors
// or results would carry over between tests.
std::vector<Rendered> s_Rendered;
std::vector<std::tuple<int, uint32_t, uint32_t>> s_Collisions;

// Must stay paired with the std::free in TearDown; the requested alignment is ignored.
void* Allocate(size_t size, size_t)
{
    return std::malloc(size);
}
void Completed(SubstanceHandle_*, uint32_t uid, const SubstanceTexture_& texture)
{
    s_Rendered.push_back({uid, texture});
}
// The first field is the kind of identifier, where the tests count 1 as an input and any other
// value as an output.
void Collision(SubstanceLinkerHandle*, int kind, uint32_t previous, uint32_t renamed)
{
    s_Collisions.emplace_back(kind, previous, renamed);
}

class ProceduralKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Rendered.clear();
        s_Collisions.clear();
        ASSERT_EQ(0, substanceContextInit(&m_Context, SubstanceCallbacks{&Allocate, &Completed, nullptr}));
        ASSERT_EQ(0, substanceLinkerContextInit(&m_LinkerContext, 0x10001, 27));
        // Registered before any package is pushed, so that no renaming goes unrecorded.
        ASSERT_EQ(0, substanceLinkerContextSetCallback(m_LinkerContext, 4, &Collision));
        ASSERT_EQ(0, substanceLinkerHandleInit(&m_Linker, m_LinkerContext));
    }
    // Releases in the reverse order of creation, handle first and kit context last. The handle is
    // checked because some tests never create one.
    void TearDown() override
    {
        for (Rendered& r : s_Rendered)
            std::free(r.texture.buffer);
        if (m_Handle != nullptr)
            substanceHandleRelease(m_Handle);
        substanceLinkerHandleRelease(m_Linker);
        substanceLinkerContextRelease(m_LinkerContext);
        substanceContextRelease(m_Context);
    }
    // An identity shuffle: destination channel c takes channel c of the same source output, so
    // pixels arrive unswizzled.
    static SubstanceShuffleRecord Plain(uint32_t uid)
    {
        SubstanceShuffleRecord record{};
        for (uint32_t c = 0; c < 4; ++c)
            record.channels[c] = {uid, c, 0, 1};
        return record;
    }
    // Links the checker output in `format` and renders it at 2^log2 per side.
    const SubstanceTexture_& RenderChecker(int format, int log2, int mips = 1, int32_t seed = 0)
    {
        const std::vector<uint8_t> package = CheckerPackage();
        // EXPECT is used throughout because ASSERT needs a function returning void; a failure here
        // is recorded but does not stop the helper.
        EXPECT_EQ(0, substanceLinkerHandlePushAssemblyMemory(m_Linker, package.data(), package.size()));
        SubstanceShuffleRecord record = Plain(kCheckerUID);
        uint32_t uid = 0;
        EXPECT_EQ(0, substanceLinkerHandleCreateOutput(m_Linker, &uid, format, mips, 2, &record));
        EXPECT_EQ(0, substanceLinkerHandleSelectOutputs(m_Linker, 1, kCheckerUID));
        const void* bytes = nullptr;
        size_t size = 0;
        EXPECT_EQ(0, substanceLinkerHandleLink(m_Linker, &bytes, &size));
        EXPECT_EQ(0, substanceHandleInit(&m_Handle, m_Context, bytes, size, nullptr));
        // Sizes are exponents of two, so 3 gives 8 pixels per side and 5 gives 32.
        const int32_t outputSize[2] = {log2, log2};
        EXPECT_EQ(0, substanceHandlePushSetInput(m_Handle, 0, 0, kSubstanceInputInteger2, outputSize, nullptr));
        EXPECT_EQ(0, substanceHandlePushSetInput(m_Handle, 0, 1, kSubstanceInputInteger, &seed, nullptr));
        EXPECT_EQ(0, substanceHandlePushOutputs(m_Handle, 2, &uid, 1, nullptr));
        EXPECT_EQ(0, substanceHandleStart(m_Handle, 0));
        // Relies on the completion callback having run by the time start returns. The reference
        // points into s_Rendered, so a further render may invalidate it.
        return s_Rendered.back().texture;
    }
    SubstanceContext* m_Context = nullptr;
    SubstanceLinkerContext* m_LinkerContext = nullptr;
    SubstanceLinkerHandle* m_Linker = nullptr;
    SubstanceHandle_* m_Handle = nullptr;
};

TEST_F(ProceduralKitTest, ACheckerRendersItsTwoColoursCellByCell)
{
    const SubstanceTexture_& texture = RenderChecker(kSubstancePixelFormatRGBA8, 3);
    ASSERT_EQ(8, texture.level0Width);
    const uint8_t* pixels = static_cast<const uint8_t*>(texture.buffer);
    // Four cells per side: (0,0) red, (2,0) green, (2,2) red.
    auto at = [pixels](int x, int y) { return pixels + (y * 8 + x) * 4; };
    // The explicit length of 4 matters, as the literals contain zero bytes. At 8 pixels and four
    // cells per side a cell is 2 pixels wide, so (3,3) lies in cell (1,1), which has the colour of
    // cell (0,0).
    EXPECT_EQ(0, std::memcmp(at(0, 0), "\xFF\x00\x00\xFF", 4));
    EXPECT_EQ(0, std::memcmp(at(2, 0), "\x00\xFF\x00\xFF", 4));
    EXPECT_EQ(0, std::memcmp(at(3, 3), "\xFF\x00\x00\xFF", 4));
}

TEST_F(ProceduralKitTest, EqualInputsRenderEqualBytes)
{
    const std::vector<uint8_t> package = CheckerPackage();
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(m_Linker, package.data(), package.size()));
    SubstanceShuffleRecord record = Plain(kNoiseUID);
    uint32_t uid = 0;
    ASSERT_EQ(0, substanceLinkerHandleCreateOutput(m_Linker, &uid, 0, 0, 2, &record));
    ASSERT_EQ(0, substanceLinkerHandleSelectOutputs(m_Linker, 1, kNoiseUID));
    const void* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(0, substanceLinkerHandleLink(m_Linker, &bytes, &size));
    ASSERT_EQ(0, substanceHandleInit(&m_Handle, m_Context, bytes, size, nullptr));
    const int32_t outputSize[2] = {4, 4};
    ASSERT_EQ(0, substanceHandlePushSetInput(m_Handle, 0, 0, kSubstanceInputInteger2, outputSize, nullptr));
    // One handle renders three times with only the seed changing; the size pushed before the loop
    // has to persist. Results 0 and 1 share seed 5, while result 2 uses 6.
    for (int32_t seed : {5, 5, 6})
    {
        ASSERT_EQ(0, substanceHandlePushSetInput(m_Handle, 0, 1, kSubstanceInputInteger, &seed, nullptr));
        ASSERT_EQ(0, substanceHandlePushOutputs(m_Handle, 2, &uid, 1, nullptr));
        ASSERT_EQ(0, substanceHandleStart(m_Handle, 0));
    }
    ASSERT_EQ(3u, s_Rendered.size());
    // Size exponent 4 gives 16 pixels per side, so the chain is 256 + 64 + 16 + 4 + 1 = 341
    // pixels, or 1364 bytes.
    const size_t chain = (16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4;
    EXPECT_EQ(0, s_Rendered[0].texture.mipmapCount) << "a full chain is reported as 0 levels";
    EXPECT_EQ(0, std::memcmp(s_Rendered[0].texture.buffer, s_Rendered[1].texture.buffer, chain));
    EXPECT_NE(0, std::memcmp(s_Rendered[0].texture.buffer, s_Rendered[2].texture.buffer, chain));
}

TEST_F(ProceduralKitTest, PVRTCOutputsDecodeToTheirBlockColours)
{
    const SubstanceTexture_& texture = RenderChecker(kSubstancePixelFormatPVRTC4, 5);
    ASSERT_EQ(kSubstancePixelFormatPVRTC4, texture.pixelFormat);
    std::vector<uint8_t> decoded(32 * 32 * 4);
    ASSERT_TRUE(DecompressPVRTC(static_cast<const uint8_t*>(texture.buffer), 32, 32, false, 32, 32, decoded.data()));
    // Cells are 8 pixels wide: a cell's centre keeps its colour.
    const uint8_t* red = &decoded[(4 * 32 + 4) * 4];
    // Row 4, x = 12 is the centre of the second cell, which spans pixels 8 to 15.
    const uint8_t* green = &decoded[(4 * 32 + 12) * 4];
    // PVRTC is lossy and blends colours between neighbouring blocks, hence thresholds instead of
    // exact values.
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_GT(green[1], 200);
    EXPECT_LT(green[0], 60);
}

TEST_F(ProceduralKitTest, PushingAGraphTwiceRenamesItsUIDsThroughTheCallback)
{
    const std::vector<uint8_t> package = CheckerPackage();
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(m_Linker, package.data(), package.size()));
    // A first push has nothing to clash with; only the second one may add entries.
    EXPECT_TRUE(s_Collisions.empty());
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(m_Linker, package.data(), package.size()));
    int inputs = 0, outputs = 0;
    for (const auto& collision : s_Collisions)
    {
        (std::get<0>(collision) == 1 ? inputs : outputs)++;
        EXPECT_NE(std::get<1>(collision), std::get<2>(collision));
    }
    EXPECT_EQ(3, inputs);
    EXPECT_EQ(2, outputs);
}

TEST_F(ProceduralKitTest, DamagedPackagesAndUnknownOutputsAreRefused)
{
    std::vector<uint8_t> package = CheckerPackage();
    // Three kinds of damage: no bytes at all, a package one byte short, and twelve zero bytes. The
    // empty case passes a literal so that the pointer is not null.
    const std::vector<std::vector<uint8_t>> damaged = {
        {}, std::vector<uint8_t>(package.begin(), package.end() - 1), std::vector<uint8_t>(12, 0)};
    for (const std::vector<uint8_t>& bytes : damaged)
        EXPECT_EQ(kSubstanceKitInvalidData,
                  substanceLinkerHandlePushAssemblyMemory(
                      m_Linker, bytes.empty() ? static_cast<const void*>("") : bytes.data(), bytes.size()));
    package[21] = 0xFF; // the first graph's input count
    EXPECT_NE(0, substanceLinkerHandlePushAssemblyMemory(m_Linker, package.data(), package.size()));
    SubstanceShuffleRecord record = Plain(kCheckerUID);
    uint32_t uid = 0;
    // The same linker took all the refused pushes, so this and the link below also show that they
    // left nothing behind.
    EXPECT_EQ(kSubstanceKitNotFound, substanceLinkerHandleCreateOutput(m_Linker, &uid, 0, 1, 2, &record));
    const void* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(kSubstanceKitNothingToLink, substanceLinkerHandleLink(m_Linker, &bytes, &size));
    EXPECT_EQ(kSubstanceKitInvalidData, substanceHandleInit(&m_Handle, m_Context, "OLNK", 4, nullptr));
}

TEST_F(ProceduralKitTest, ConstantInputsLeaveTheDescriptionsAndTheBudgetIsReadFromTheRecord)
{
    const std::vector<uint8_t> package = CheckerPackage();
    ASSERT_EQ(0, substanceLinkerHandlePushAssemblyMemory(m_Linker, package.data(), package.size()));
    const int32_t size[4] = {2, 2, 0, 0};
    // Fixed between push and link, so the linked handle no longer offers this input.
    ASSERT_EQ(0, substanceLinkerConstifyInput(m_Linker, 1, size));
    SubstanceShuffleRecord record = Plain(kCheckerUID);
    uint32_t uid = 0;
    ASSERT_EQ(0, substanceLinkerHandleCreateOutput(m_Linker, &uid, 0, 1, 2, &record));
    ASSERT_EQ(0, substanceLinkerHandleSelectOutputs(m_Linker, 1, kCheckerUID));
    const void* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(0, substanceLinkerHandleLink(m_Linker, &bytes, &length));
    ASSERT_EQ(0, substanceHandleInit(&m_Handle, m_Context, bytes, length, nullptr));
    SubstanceInputDesc desc{};
    ASSERT_EQ(0, substanceHandleGetInputDesc(m_Handle, 0, &desc));
    EXPECT_EQ(2u, desc.uid) << "the fixed size is gone";
    // The package has three inputs; with one constant, only indices 0 and 1 remain.
    EXPECT_NE(0, substanceHandleGetInputDesc(m_Handle, 2, &desc));
    ASSERT_EQ(0, substanceHandlePushOutputs(m_Handle, 2, &uid, 1, nullptr));
    ASSERT_EQ(0, substanceHandleStart(m_Handle, 0));
    // The constant exponent 2 gives 4 pixels, although no size was pushed to the handle.
    EXPECT_EQ(4, s_Rendered.back().texture.level0Width) << "rendered at the constant size";

    SubstanceHardwareRecord hardware{};
    // The budget is a little-endian 64-bit value in bytes 72 to 79: 0x34 is its lowest byte and
    // 0x12 its highest, with zeros between.
    hardware.bytes[72] = 0x34;
    hardware.bytes[79] = 0x12;
    ASSERT_EQ(0, substanceHandleSwitchHard(m_Handle, 0, &hardware, nullptr, 0));
    EXPECT_EQ(0x1200000000000034ull, substanceHandleGetMemoryBudget(m_Handle));
}
} // namespace procedural_kit_tests

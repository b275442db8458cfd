#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/FormatUsageGLES.h"

#include <set>
#include <string>

namespace format_usage_tests
{
FormatUsageInputsGLES Inputs(GfxDeviceLevelGL level, std::set<std::string> extensions = {})
{
    FormatUsageInputsGLES in;
    in.level = level;
    in.hasExtension = [extensions](const char* name) { return extensions.count(name) != 0; };
    return in;
}

struct Case
{
    const char* name;
    FormatUsageInputsGLES in;
    std::vector<std::pair<int, int>> expected; // format, flags
};

TEST(FormatUsageGLESTest, FlagsFollowLevelExtensionsAndVendor)
{
    FormatUsageInputsGLES amd = Inputs(kGfxLevelES3, {"GL_OES_compressed_ETC1_RGB8_texture"});
    amd.isAMD = true;
    FormatUsageInputsGLES deskCompute = Inputs(kGfxLevelCore45);
    deskCompute.hasCompute = true;
    FormatUsageInputsGLES es31Compute = Inputs(kGfxLevelES31);
    es31Compute.hasCompute = true;
    const Case cases[] = {
        {"ES3 without extensions",
         Inputs(kGfxLevelES3),
         {{8, 26}, {48, 2}, {52, 2}, {118, 2}, {127, 2}, {1, 0}, {0, 0}}},
        {"ES2 without float textures", Inputs(kGfxLevelES2), {{52, 0}, {8, 26}, {13, 0}}},
        {"ES2 with float textures only", Inputs(kGfxLevelES2, {"GL_OES_texture_float"}), {{52, 2}}},
        {"AMD at ES3", amd, {{118, 0}, {127, 0}, {117, 2}}},
        {"desktop with compute", deskCompute, {{5, 30}}},
        {"ES3.1 with compute", es31Compute, {{5, 26}, {8, 30}}},
        {"float render and blend",
         Inputs(kGfxLevelES3, {"GL_EXT_color_buffer_float", "GL_EXT_float_blend"}),
         {{52, 26}, {48, 26}}},
        {"the misspelt float-blend name is not the driver's",
         Inputs(kGfxLevelES3, {"GL_EXT_color_buffer_float", "EXT_float_blend"}),
         {{52, 18}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t flags[kGraphicsFormatCount];
        DetectFormatUsageGLES(c.in, flags);
        for (auto [format, expected] : c.expected)
            EXPECT_EQ(expected, flags[format]) << "format " << format;
    }
}

TEST(FormatUsageGLESTest, ClampedLevelsIgnoreExtensions)
{
    FormatUsageInputsGLES in = Inputs(kGfxLevelES3, {"GL_EXT_color_buffer_float", "GL_IMG_texture_compression_pvrtc"});
    in.clamped = true;
    uint8_t flags[kGraphicsFormatCount];
    DetectFormatUsageGLES(in, flags);
    EXPECT_EQ(2, flags[52]) << "no float rendering without the extension";
    EXPECT_EQ(0, flags[108]);
}
} // namespace format_usage_tests

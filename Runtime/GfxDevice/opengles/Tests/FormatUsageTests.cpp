/*
 * Checks two detection steps of the OpenGL ES back end with no device or context: each test fills
 * an inputs struct by hand and compares the result with literal values. DetectFormatUsageGLES
 * turns a level, extensions and vendor flags into one flag byte per graphics format;
 * DetectDriverIdentityGLES turns the driver's strings into GPU families, versions and workarounds.
 * Extensions reach both through a `hasExtension` callback, so a case decides exactly what the
 * driver reports. Both halves also run with `clamped` set, which must win over whatever the
 * callback answers.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/GfxDevice/opengles/FormatUsageGLES.h"

#include <set>
#include <string>

namespace format_usage_tests
{
// The callback captures the set by copy, so the returned inputs stay valid after the parameter is
// gone. Names match as whole strings, with no prefix or substring search.
FormatUsageInputsGLES Inputs(GfxDeviceLevelGL level, std::set<std::string> extensions = {})
{
    FormatUsageInputsGLES in;
    in.level = level;
    in.hasExtension = [extensions](const char* name) { return extensions.count(name) != 0; };
    return in;
}

// `expected` holds just the formats a case is about; a format left out is not checked.
struct Case
{
    const char* name;
    FormatUsageInputsGLES in;
    std::vector<std::pair<int, int>> expected; // format, flags
};

// Flags are compared as whole numbers, so a surplus bit fails as surely as a missing one. Format
// 52 shows the steps at ES3: 2 with no extensions, 18 with colour-buffer float, 26 once float
// blend joins it.
TEST(FormatUsageGLESTest, FlagsFollowLevelExtensionsAndVendor)
{
    // The vendor flag must take precedence: formats 118 and 127 give 2 on a plain ES3 driver but 0
    // here, while 117 keeps 2.
    FormatUsageInputsGLES amd = Inputs(kGfxLevelES3, {"GL_OES_compressed_ETC1_RGB8_texture"});
    amd.isAMD = true;
    // The two compute cases set the same flag at different levels. Format 5 then gives 30 on
    // desktop but 26 on ES3.1, where format 8 does reach 30, so the result depends on level and
    // format together.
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
        // Left uninitialised and indexed by format number: the detection has to write the zero
        // entries too, or the checks would read garbage.
        uint8_t flags[kGraphicsFormatCount];
        DetectFormatUsageGLES(c.in, flags);
        for (auto [format, expected] : c.expected)
            EXPECT_EQ(expected, flags[format]) << "format " << format;
    }
}

TEST(FormatUsageGLESTest, ClampedLevelsIgnoreExtensions)
{
    // The driver reports both extensions, so the low flags below can come only from clamping. In
    // the table above, colour-buffer float alone lifts format 52 to 18; here it must stay at 2.
    FormatUsageInputsGLES in = Inputs(kGfxLevelES3, {"GL_EXT_color_buffer_float", "GL_IMG_texture_compression_pvrtc"});
    in.clamped = true;
    uint8_t flags[kGraphicsFormatCount];
    DetectFormatUsageGLES(in, flags);
    EXPECT_EQ(2, flags[52]) << "no float rendering without the extension";
    EXPECT_EQ(0, flags[108]);
}
} // namespace format_usage_tests

namespace driver_identity_tests
{
TEST(DriverIdentityGLESTest, FamiliesVersionsAndWorkaroundsFollowTheStrings)
{
    // Rows are positional, and the nine flags sit side by side as bare true or false. A new flag
    // needs its value at the same position in every row, or the later ones shift without a compile
    // error.
    struct Case
    {
        const char* renderer;
        const char* vendor;
        const char* version;
        GfxDeviceLevelGL level;
        const char* extension; // the one extension the driver reports
        bool adreno, mali, vivante, es2Only, sizedFloats, ownBufferTargets, noS3TCStorage, depthStencilWorkaround,
            disjointTimer;
        int versionES;
        const char* library;
        const char* fixedVersion;
    };
    // Several rows differ in few inputs to isolate a rule. Adreno 205 loses the depth-stencil
    // workaround once the cube depth extension is reported. Mali-400 counts as ES2-only at level
    // ES2 but not at ES3, though its version stays 2 because that is read from the string. Adreno
    // 540 reports the timer query and is still expected not to have it, unlike the Mali.
    const Case cases[] = {
        {"Adreno (TM) 540", "Qualcomm", "OpenGL ES 3.2 V@415.0", kGfxLevelES3, "GL_EXT_disjoint_timer_query", true,
         false, false, false, true, false, false, false, false, 3, "V@415.0", "OpenGL ES 3.2 V@415.0"},
        {"Adreno (TM) 330", "Qualcomm", "OpenGL ES 3.0", kGfxLevelES3, "", true, false, false, false, false, false,
         false, false, false, 3, "n/a", "OpenGL ES 3.0"},
        {"Adreno (TM) 205", "Qualcomm", "OpenGL ES 2.0", kGfxLevelES2, "", true, false, false, true, false, false,
         false, true, false, 2, "n/a", "OpenGL ES 2.0"},
        {"Adreno (TM) 205", "Qualcomm", "OpenGL ES 2.0", kGfxLevelES2, "GL_OES_depth_texture_cube_map", true, false,
         false, true, false, false, false, false, false, 2, "n/a", "OpenGL ES 2.0"},
        {"Mali-400 MP", "ARM", "OpenGL ES 2.0", kGfxLevelES2, "GL_EXT_disjoint_timer_query", false, true, false, true,
         false, true, false, false, true, 2, "n/a", "OpenGL ES 2.0"},
        {"Mali-400 MP", "ARM", "OpenGL ES 2.0", kGfxLevelES3, "", false, true, false, false, false, true, false, false,
         false, 2, "n/a", "OpenGL ES 2.0"},
        {"GC2000 core", "Vivante Corporation", "OpenGL ES 3.0", kGfxLevelES3, "", false, false, true, false, false,
         false, true, false, false, 3, "n/a", "OpenGL ES 3.0"},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org", "OpenGL ES 3.2 Mesa 22.3.6", kGfxLevelES31AEP, "", false,
         false, false, false, false, false, false, false, false, 3, "Mesa", "OpenGL ES 3.2 Mesa 22.3.6"},
        {"Apple A12", "Apple", "4.1 Metal", kGfxLevelES3, "", false, false, false, false, false, false, false, false,
         false, 0, "n/a", "OpenGL 4.1 Metal"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.renderer) + " at level " + std::to_string(int(c.level)));
        DriverIdentityInputsGLES in;
        in.renderer = c.renderer;
        in.vendor = c.vendor;
        in.version = c.version;
        in.level = c.level;
        // A std::string, so that the callback's == compares text and not pointers. Capturing it by
        // reference is fine because `in` is used only within this iteration.
        const std::string extension = c.extension;
        in.hasExtension = [&](const char* name) { return extension == name; };
        const DriverIdentityGLES id = DetectDriverIdentityGLES(in);
        EXPECT_EQ(c.adreno, id.isAdreno);
        // Has no column of its own: it must equal the Adreno flag in every row.
        EXPECT_EQ(c.adreno, id.adrenoShaderWorkaround);
        EXPECT_EQ(c.mali, id.isMali);
        EXPECT_EQ(c.vivante, id.isVivante);
        EXPECT_EQ(c.es2Only, id.isES2OnlyGPU);
        EXPECT_EQ(c.sizedFloats, id.useSizedFloatFormats);
        EXPECT_EQ(c.ownBufferTargets, id.useOwnBufferTargets);
        EXPECT_EQ(c.noS3TCStorage, id.noTextureStorageForS3TC);
        EXPECT_EQ(c.depthStencilWorkaround, id.depthTextureStencilWorkaround);
        EXPECT_EQ(c.disjointTimer, id.hasDisjointTimerQuery);
        // Zero when the version string names no ES version, as with "4.1 Metal"; that row's fixed
        // version also gains an "OpenGL " prefix.
        EXPECT_EQ(c.versionES, id.versionES);
        EXPECT_EQ(c.library, id.driverLibrary);
        EXPECT_EQ(c.fixedVersion, id.fixedVersion);
        // The phone's GPUs are all of the tiled family, whatever the renderer says.
        EXPECT_TRUE(id.isPowerVR && id.isPowerVROrMali);
        EXPECT_FALSE(id.buggyBindElementArrayBuffer);
    }
    // Ignoring extensions ("no extensions" levels) also ignores the timer query.
    DriverIdentityInputsGLES clamped;
    clamped.renderer = "Mali-G72";
    clamped.clamped = true;
    // Says yes to every name, so the false expected below cannot come from a missing extension.
    clamped.hasExtension = [](const char*) { return true; };
    EXPECT_FALSE(DetectDriverIdentityGLES(clamped).hasDisjointTimerQuery);
}
} // namespace driver_identity_tests

// The engine-wide capability record as the OpenGL ES device fills it: from
// described drivers at every ES level, and from Mesa after the device's start-up.
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/DriverWorkaroundsGLES.h"
#include "Runtime/GfxDevice/opengles/SharedCapsGLES.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace gles_shared_caps_tests
{
TEST(SharedCapsGLESTest, LevelsGiveTheirVersionAndShaderBits)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        int major, minor;
        uint32_t shaderCaps;
    };
    const Case cases[] = {{kGfxLevelES2, 2, 0, 0xE3},        {kGfxLevelES3, 3, 0, 0xFF7},
                          {kGfxLevelES31, 3, 1, 0xCFF7},     {kGfxLevelES31AEP, 3, 1, 0xCFF7},
                          {kGfxLevelCore32, 3, 2, 0x201FFF}, {kGfxLevelCore45, 4, 5, 0x23FFFF}};
    for (const Case& c : cases)
    {
        const gl::LevelDesc* desc = gl::GetLevelDesc(c.level);
        // The checks below dereference the description, so a missing level has to end the test
        // here.
        ASSERT_NE(nullptr, desc) << c.level;
        EXPECT_EQ(c.major, desc->majorVersion) << c.level;
        EXPECT_EQ(c.minor, desc->minorVersion) << c.level;
        EXPECT_EQ(c.shaderCaps, desc->shaderCaps) << c.level;
    }
    // Values that name no described level, the uninitialised one and an out-of-range 13, must give
    // null instead of a neighbouring entry.
    EXPECT_EQ(nullptr, gl::GetLevelDesc(kGfxLevelUninitialized));
    EXPECT_EQ(nullptr, gl::GetLevelDesc(GfxDeviceLevelGL(13)));
}

// A driver as detection would describe it: every ES 3.x entry point loaded at those levels.
DriverCapsGLES Driver(GfxDeviceLevelGL level, std::vector<std::string> extensions)
{
    DriverCapsGLES d;
    // The comparisons rely on the level enum rising from ES 2.0 through 3.0 and 3.1 to the
    // extension pack. The versions come out as 2.0, 3.0, 3.1 and, for the extension pack, 3.2.
    d.majorVersion = level == kGfxLevelES2 ? 2 : 3;
    d.minorVersion = level >= kGfxLevelES31 ? (level == kGfxLevelES31AEP ? 2 : 1) : 0;
    d.maxTextureSize = d.maxRenderbufferSize = 4096;
    d.maxCubeMapSize = 2048;
    d.maxTextureUnits = 16;
    d.maxVertexAttributes = 15;
    // From here the level alone decides what the driver offers. Cases that need an odd driver,
    // such as a 3.1 level without compute, change single fields of the result afterwards.
    const bool es3 = level >= kGfxLevelES3;
    d.hasTexture3D = d.hasVolumeTextures = d.hasUniformBuffer = d.hasInstancing = d.hasDrawBuffers = es3;
    d.maxSamples = es3 ? 4 : 1;
    d.maxColorAttachments = d.maxDrawBuffers = es3 ? 4 : 1;
    d.maxArrayTextureLayers = es3 ? 256 : 0;
    d.maxUniformBlockSize = es3 ? 16384 : 0;
    d.hasCompute = level >= kGfxLevelES31;
    d.hasPatchParameter = level >= kGfxLevelES31AEP;
    d.maxShaderStorageBufferBindings = d.hasCompute ? 32 : 0;
    d.maxImageUnits = d.hasCompute ? 8 : 0;
    // Set even when no anisotropy extension is listed. The cases without the extension still
    // expect a level of 1, which shows that the limit alone does not turn the filter on.
    d.maxAnisotropy = 16;
    d.extensions = std::move(extensions);
    return d;
}

TEST(SharedCapsGLESTest, LevelExtensionsAndEntryPointsDecideTheRecord)
{
    // One described driver with the record it must produce. The fields stand in the order the
    // table lists them, and runs of plain integers and booleans follow each other there, so a new
    // field needs its value at the same place in every row.
    struct Case
    {
        const char* name;
        DriverCapsGLES driver;
        GfxDeviceLevelGL level;
        bool clamped;
        uint32_t shaderCaps;
        int mrts, randomWrite, arraySlices, aniso, constantBuffer, halfDimensions;
        bool index32, textures3D, nativeDepth, stencilInDepth, blendMinMax, multisample, instancing;
    };
    const std::vector<std::string> es2Extensions = {
        "GL_OES_element_index_uint",        "GL_OES_texture_3D",   "GL_OES_depth_texture",
        "GL_OES_packed_depth_stencil",      "GL_EXT_blend_minmax", "GL_OES_vertex_half_float",
        "GL_EXT_texture_filter_anisotropic"};
    DriverCapsGLES es2With = Driver(kGfxLevelES2, es2Extensions);
    es2With.hasVolumeTextures = true; // glTexImage3DOES loaded; no 2D arrays at this level
    // Sixteen attachments and draw buffers, more than the record may report: the row expects 8. It
    // is also clamped, yet keeps the geometry and tessellation bits, because they belong to the
    // level.
    DriverCapsGLES wide = Driver(kGfxLevelES31AEP, {"GL_EXT_geometry_shader", "GL_EXT_tessellation_shader"});
    wide.maxColorAttachments = wide.maxDrawBuffers = 16;
    // Eight attachments but only two draw buffers. The record must take the smaller number, so the
    // row expects 2 targets.
    DriverCapsGLES fewDrawBuffers = Driver(kGfxLevelES3, {});
    fewDrawBuffers.maxColorAttachments = 8;
    fewDrawBuffers.maxDrawBuffers = 2;
    // The level says 3.1 but compute is absent. The shader bits drop from 0xCFF7 to 0x0FF7 and the
    // random-write targets from 8 to 0, so the level alone is not enough.
    DriverCapsGLES noDispatch = Driver(kGfxLevelES31, {});
    noDispatch.hasCompute = false;
    // Without uniform blocks the constant buffer size is 0 and instancing goes too, although the
    // driver still has hasInstancing set. The shader bits lose 0x800, from 0xFF7 to 0x7F7.
    DriverCapsGLES noUniformBlocks = Driver(kGfxLevelES3, {});
    noUniformBlocks.hasUniformBuffer = false;
    // With compute present but no image units, only bit 0x8000 goes, from 0xCFF7 to 0x4FF7, and no
    // random-write targets remain.
    DriverCapsGLES noImages = Driver(kGfxLevelES31, {});
    noImages.maxImageUnits = 0;
    const Case cases[] = {
        {"ES 2.0 alone", Driver(kGfxLevelES2, {}), kGfxLevelES2, false, 0xE3, 1, 0, 1, 1, 0, 0, false, false, false,
         false, false, false, false},
        {"ES 2.0 with extensions", es2With, kGfxLevelES2, false, 0xE3, 1, 0, 1, 16, 0, 15, true, true, true, true, true,
         false, false},
        // Held to the level, only what needs no extension check stays.
        {"ES 2.0 clamped", es2With, kGfxLevelES2, true, 0xE3, 1, 0, 1, 1, 0, 0, false, true, true, true, true, false,
         false},
        {"ES 3.0", Driver(kGfxLevelES3, {}), kGfxLevelES3, false, 0xFF7, 4, 0, 256, 1, 16384, 15, true, true, true,
         true, true, true, true},
        {"ES 3.0 with two draw buffers", fewDrawBuffers, kGfxLevelES3, false, 0xFF7, 2, 0, 256, 1, 16384, 15, true,
         true, true, true, true, true, true},
        {"ES 3.0 without uniform blocks", noUniformBlocks, kGfxLevelES3, false, 0x7F7, 4, 0, 256, 1, 0, 15, true, true,
         true, true, true, true, false},
        {"ES 3.1", Driver(kGfxLevelES31, {}), kGfxLevelES31, false, 0xCFF7, 4, 8, 256, 1, 16384, 15, true, true, true,
         true, true, true, true},
        {"ES 3.1 without dispatch", noDispatch, kGfxLevelES31, false, 0x0FF7, 4, 0, 256, 1, 16384, 15, true, true, true,
         true, true, true, true},
        {"ES 3.1 without image units", noImages, kGfxLevelES31, false, 0x4FF7, 4, 0, 256, 1, 16384, 15, true, true,
         true, true, true, true, true},
        // Eight targets at most; geometry and tessellation come with the extension pack.
        {"ES 3.1 AEP", wide, kGfxLevelES31AEP, true, 0x23DFF7, 8, 8, 256, 1, 16384, 15, true, true, true, true, true,
         true, true},
    };
    // The loop fills a local record. The global one is copied here and put back at the end, so the
    // calls made in between cannot leave a change in it.
    GraphicsCaps saved = GetGraphicsCaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh record for every case, so a field the fill leaves alone shows its default and
        // not the last driver's value.
        GraphicsCaps caps;
        FillSharedCapsGLES(c.driver, c.level, c.clamped, 0, caps);
        EXPECT_EQ(c.shaderCaps, caps.m_ShaderCaps) << std::hex << caps.m_ShaderCaps;
        EXPECT_EQ(c.mrts, caps.m_MaxMRTs);
        EXPECT_EQ(c.randomWrite, caps.m_MaxRandomWriteTargets);
        EXPECT_EQ(c.arraySlices, caps.m_MaxTextureArraySlices);
        EXPECT_EQ(c.aniso, caps.m_MaxAnisoLevel);
        // The filter flag has to agree with the level: a maximum of 1 means no anisotropic
        // filtering.
        EXPECT_EQ(c.aniso > 1, caps.m_HasAnisoFilter);
        EXPECT_EQ(c.constantBuffer, caps.m_MaxConstantBufferSize);
        EXPECT_EQ(c.halfDimensions, caps.m_VertexFormatDimensions[kVertexFormatFloat16]);
        EXPECT_EQ(15, caps.m_VertexFormatDimensions[kVertexFormatFloat]);
        EXPECT_EQ(c.index32, caps.m_Has32BitIndexBuffer);
        EXPECT_EQ(c.textures3D, caps.m_Has3DTextures);
        // ES 2.0 can gain 3D textures through its extension, but rendering into them needs a
        // higher level.
        EXPECT_EQ(c.textures3D && c.level != kGfxLevelES2, caps.m_Has3DRenderTextures);
        EXPECT_EQ(c.nativeDepth, caps.m_HasNativeDepthTexture);
        EXPECT_EQ(c.stencilInDepth, caps.m_HasStencilInDepthTexture);
        EXPECT_EQ(c.blendMinMax, caps.m_HasBlendMinMax);
        EXPECT_EQ(c.multisample, caps.m_HasMultiSample);
        EXPECT_EQ(c.instancing, caps.m_HasInstancing);
        EXPECT_EQ(c.level == kGfxLevelES2, caps.m_IsES2Level);
        EXPECT_TRUE(caps.m_IsGLESLevel);
        EXPECT_FALSE(caps.m_IsDesktopGL);
        EXPECT_TRUE(caps.m_UsesDefaultVertexBuffers);
        EXPECT_EQ(134u, caps.m_DefaultVertexChannels);
        EXPECT_EQ(2048, caps.m_MaxCubeMapSize);
        EXPECT_EQ(c.level == kGfxLevelES2 ? 2 : 3, caps.gles.m_MajorVersion);
        // The shared derivation agrees with the bit.
        caps.SharedCapsPostInitialize();
        EXPECT_EQ(c.instancing, caps.m_HasInstancing);
    }
    GetGraphicsCaps() = saved;
}

TEST(SharedCapsGLESTest, TheShellsDeviceGenerationPicksTheTier)
{
    const DriverCapsGLES driver = Driver(kGfxLevelES3, {});
    // The same driver is used throughout, so only the generation can move the tier. The pairs sit
    // on both sides of the boundary: 17 is still tier 1 and 18 is already tier 2, while 0 and 39
    // check values further out.
    for (const auto& [generation, tier] : {std::pair{0, kGraphicsTier1}, std::pair{17, kGraphicsTier1},
                                           std::pair{18, kGraphicsTier2}, std::pair{39, kGraphicsTier2}})
    {
        GraphicsCaps caps;
        FillSharedCapsGLES(driver, kGfxLevelES3, false, generation, caps);
        EXPECT_EQ(tier, caps.m_ActiveTier) << generation;
    }
}

// Native shadow maps and shadow samplers: by extension at OpenGL ES 2.0, core from 3.0, where
// drivers such as Mesa's do not list the extension. Shadows follow them.
TEST(SharedCapsGLESTest, DepthComparisonIsCoreFromES3AndByExtensionBelow)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        std::vector<std::string> extensions;
        bool native;
    };
    // The ES 3.x rows with an empty extension list are the important ones: a check by extension
    // name alone would report no shadows there. The last row confirms that listing the extension
    // as well changes nothing.
    const Case cases[] = {{kGfxLevelES2, {}, false},
                          {kGfxLevelES2, {"GL_EXT_shadow_samplers"}, true},
                          {kGfxLevelES3, {}, true},
                          {kGfxLevelES31, {}, true},
                          {kGfxLevelES31AEP, {"GL_EXT_shadow_samplers"}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << GetGfxDeviceLevelString(c.level) << " with " << c.extensions.size()
                                        << " extensions");
        GraphicsCaps caps;
        FillSharedCapsGLES(Driver(c.level, c.extensions), c.level, false, 0, caps);
        EXPECT_EQ(c.native, caps.m_HasNativeShadowMap);
        EXPECT_EQ(c.native, caps.m_HasShadowSamplers);
        EXPECT_EQ(c.native, caps.m_HasShadows);
    }
}

// The device on Mesa, at the level each case asks for.
class GLESSharedCapsTest : public GLESDeviceFixture
{
protected:
    // Does not call the base SetUp, so a test begins without a device and picks the level through
    // StartAt. The record is saved first because starting a device overwrites it.
    void SetUp() override { m_SavedCaps = GetGraphicsCaps(); }
    void TearDown() override
    {
        // A test may end before it has started a device, and then there is nothing for the base
        // class to take down. The saved record goes back last, after the device is gone.
        if (m_Device != nullptr)
            GLESDeviceFixture::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    // A new device at `level`, in place of the last case's.
    void StartAt(GfxDeviceLevelGL level)
    {
        // The old device has to go before the base SetUp makes another in the same member.
        if (m_Device != nullptr)
            GLESDeviceFixture::TearDown();
        // The base SetUp starts the device at m_Level, so the level must be stored before that
        // call.
        m_Level = level;
        GLESDeviceFixture::SetUp();
    }
    GraphicsCaps m_SavedCaps;
};

TEST_F(GLESSharedCapsTest, StartUpDetectsWhatMesaOffersAtEachLevel)
{
    // What start-up has to find at one level. The same Mesa driver serves every row, so
    // differences between rows come from the level that was asked for.
    struct Case
    {
        GfxDeviceLevelGL level;
        bool compute, instancing, arrays, mrt8;
        int mrts;
        bool randomWrite, index32, textures3D, multisample;
    };
    const Case cases[] = {
        // OpenGL ES 2.0 with Mesa's GL_OES_texture_3D and GL_NV_draw_buffers (with GL_NV_fbo_color_attachments).
        {kGfxLevelES2, false, false, false, true, 8, false, true, true, false},
        {kGfxLevelES3, false, true, true, true, 8, false, true, true, true},
        {kGfxLevelES31, true, true, true, true, 8, true, true, true, true},
        {kGfxLevelES31AEP, true, true, true, true, 8, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(c.level));
        StartAt(c.level);
        // The device is made the main one just for the shared derivation, then the global pointer
        // is cleared so that it does not dangle when the next case replaces the device.
        SetMainGfxDevice(m_Device.get());
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.SharedCapsPostInitialize();
        SetMainGfxDevice(nullptr);
        EXPECT_EQ(c.compute, (caps.m_ShaderCaps & kShaderCapsCompute) != 0) << std::hex << caps.m_ShaderCaps;
        EXPECT_EQ(c.randomWrite, (caps.m_ShaderCaps & kShaderCapsRandomWrite) != 0);
        EXPECT_EQ(c.randomWrite, caps.m_MaxRandomWriteTargets > 0);
        EXPECT_EQ(c.instancing, (caps.m_ShaderCaps & kShaderCapsInstancing) != 0);
        EXPECT_EQ(c.instancing, caps.m_HasInstancing) << "kept by the shared derivation";
        EXPECT_EQ(c.arrays, (caps.m_ShaderCaps & 0x400u) != 0);
        EXPECT_EQ(c.mrt8, (caps.m_ShaderCaps & kShaderCapsMRT8) != 0);
        // Comparing the masked value with the whole mask requires each bit of it to be set, where
        // a test against zero would accept any one of them.
        EXPECT_EQ(uint32_t(kShaderCapsTessellation), caps.m_ShaderCaps & kShaderCapsTessellation)
            << "Mesa lists GL_OES_tessellation_shader";
        EXPECT_EQ(c.mrts, caps.m_MaxMRTs);
        EXPECT_EQ(c.index32, caps.m_Has32BitIndexBuffer);
        EXPECT_EQ(c.textures3D, caps.m_Has3DTextures);
        EXPECT_EQ(c.multisample, caps.m_HasMultiSample);
        EXPECT_GE(caps.m_MaxCubeMapSize, 2048);
        // The limit is the driver's own and may be larger than 256, so it is capped before
        // comparing: 2048 becomes 256 and passes. Without array textures it has to be exactly 1.
        EXPECT_EQ(c.arrays ? 256 : 1, std::min(caps.m_MaxTextureArraySlices, 256));
        // Checks both directions: from ES 3.0 the size must reach 16384, and at ES 2.0 it must
        // stay below that.
        EXPECT_EQ(c.level != kGfxLevelES2, caps.m_MaxConstantBufferSize >= 16384);
        EXPECT_TRUE(caps.m_HasNativeDepthTexture);
        if (c.level != kGfxLevelES2)
        {
            EXPECT_TRUE(caps.m_HasNativeShadowMap && caps.m_HasShadowSamplers && caps.m_HasShadows)
                << "depth comparison is core at this level";
            EXPECT_TRUE(caps.m_SupportsRenderTextureFormat[1]) << "depth render textures";
            EXPECT_TRUE(caps.m_SupportsRenderTextureFormat[3]) << "shadow maps";
            // Shader-caps bit 7, depth render textures and more than three colour targets.
            EXPECT_TRUE(caps.m_HasPrePassRenderLoop);
            EXPECT_TRUE(caps.m_HasDeferredRenderLoop);
        }
        EXPECT_TRUE(caps.m_UsesDefaultVertexBuffers);
        EXPECT_STREQ("Mesa", caps.m_DriverLibraryString);
        // A find result of 0 means the string starts with this text. It holds at the ES 2.0 level
        // too, because the string describes the driver's context, while m_MajorVersion below
        // follows the level and is 2 there.
        EXPECT_EQ(0, std::string(caps.m_FixedVersionString).find("OpenGL ES 3."));
        EXPECT_EQ(c.level, caps.gles.m_DeviceLevel);
        EXPECT_EQ(c.level == kGfxLevelES2 ? 2 : 3, caps.gles.m_MajorVersion);
        // CheckGPUSupported returns its complaint as text, so an empty string means it has none.
        EXPECT_EQ("", std::string(caps.CheckGPUSupported().c_str())) << "the driver meets its level";
    }
}

TEST_F(GLESSharedCapsTest, SwitchesHoldTheDeviceToItsLevel)
{
    // One command-line switch at one level, with the features that must survive it and the text
    // the start-up log must contain.
    struct Case
    {
        const char* argument; // null: none
        GfxDeviceLevelGL level;
        bool baseVertex, anisotropic, mirrorOnce, index32, floatTargets;
        const char* levelText;
    };
    // With a switch at ES 3.1, 32-bit indices stay because the level has them in core, while the
    // features that come from extensions go. At ES 2.0 the indices are an extension as well, so
    // -force-clamped removes them too.
    const Case cases[] = {
        {nullptr, kGfxLevelES31, true, true, true, true, true, "Context level  <OpenGL ES 3.1> "},
        {"-no-extensions", kGfxLevelES31, false, false, false, true, false, "Context level  <OpenGL ES 3.1> "},
        {"-force-clamped", kGfxLevelES31, false, false, false, true, false,
         "Context level  <OpenGL ES 3.1 (no extensions)> "},
        // Core in OpenGL ES 3.2, whatever the switches say.
        {"-force-clamped", kGfxLevelES31AEP, true, false, false, true, false, "(no extensions)"},
        {nullptr, kGfxLevelES2, true, true, true, true, true, "Context level  <OpenGL ES 2.0> "},
        {"-force-clamped", kGfxLevelES2, false, false, false, false, false,
         "Context level  <OpenGL ES 2.0 (no extensions)> "},
    };
    // The argument list is global to the process, so the real one is kept and put back after each
    // start-up.
    const int savedArgc = GetArgc();
    const char* const* savedArgv = GetArgv();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.argument != nullptr ? c.argument : "no switch") + " at " +
                     GetGfxDeviceLevelString(c.level));
        // Takes the old device down before the switch and the log capture are in place, so that
        // neither affects its shutdown and the log holds only the new start-up.
        if (m_Device != nullptr)
            GLESDeviceFixture::TearDown();
        // Without a switch the second entry is null and the count passed is 1, so the null is not
        // counted as an argument.
        const char* argv[] = {"player", c.argument};
        SetupArgv(c.argument != nullptr ? 2 : 1, argv);
        m_Level = c.level;
        // Has to exist before SetUp, because the level text it looks for is written while the
        // device starts.
        LogCapture log;
        GLESDeviceFixture::SetUp();
        // The switch is needed only during start-up. The real arguments go back before argv, an
        // array local to this round, goes out of scope.
        SetupArgv(savedArgc, savedArgv);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(c.baseVertex, m_Device->GetApi().GetCaps().hasDrawElementsBaseVertex);
        EXPECT_EQ(c.anisotropic, caps.m_HasAnisoFilter);
        EXPECT_EQ(c.mirrorOnce, caps.m_HasMirrorOnce);
        EXPECT_EQ(c.index32, caps.m_Has32BitIndexBuffer);
        // Float render targets come from GL_EXT_color_buffer_float at every ES level.
        EXPECT_EQ(c.floatTargets, (caps.m_FormatUsageFlags[kFormatR32G32B32A32_SFloat] & kFormatUsageRender) != 0);
        EXPECT_TRUE(log.Contains(c.levelText));
        EXPECT_TRUE(log.Contains("GLES:     3\n")) << "the driver's version string, at any level";
        // The switches take features away but must not change the level itself.
        EXPECT_EQ(c.level, m_Device->GetLevel());
    }
}

TEST(SharedCapsGLESTest, TheBackEndsOwnRecordFollowsLevelExtensionsAndDriver)
{
    // One bit for each yes-or-no field of the back end's record, so a table row can give its
    // twelve expectations as a single value.
    enum : uint32_t
    {
        kDecode = 1 << 0,
        kSwizzle = 1 << 1,
        kSeamless = 1 << 2,
        kBaseLevel = 1 << 3,
        kRenderToMip = 1 << 4,
        kHighp = 1 << 5,
        kTextureLod = 1 << 6,
        kFences = 1 << 7,
        kMultiview = 1 << 8,
        kDepthClamp = 1 << 9,
        kMultisampledTexture = 1 << 10,
        kES31 = 1 << 11
    };
    struct Case
    {
        const char* name;
        DriverCapsGLES driver;
        GfxDeviceLevelGL level;
        bool clamped;
        int bufferTarget, renderTextureFormat;
        uint32_t bindTarget, flags;
        std::vector<int32_t> shaderTypes;
    };
    // Every extension is offered at once, and the rows then show which ones count at a level.
    // Multiview is listed for the ES 2.0 driver too, but its row does not expect it.
    const std::vector<std::string> all = {
        "GL_EXT_texture_sRGB_decode", "GL_EXT_texture_swizzle", "GL_OES_fbo_render_mipmap", "GL_EXT_shader_texture_lod",
        "GL_OVR_multiview",           "GL_ARB_depth_clamp",     "GL_ARB_copy_buffer"};
    // Low colour bits and missing high precision are described together: the row expects render
    // texture format 4 in place of 0, and no flags at all.
    DriverCapsGLES es2Low = Driver(kGfxLevelES2, {});
    es2Low.hasHighpFragmentFloat = false;
    es2Low.redBits = 5;
    es2Low.greenBits = 6;
    es2Low.blueBits = 5;
    DriverCapsGLES forced = Driver(kGfxLevelES3, {});
    forced.desktopContextForced = true;
    DriverCapsGLES vivante = Driver(kGfxLevelES3, {});
    // The separate draw target is expected only when the driver can blit between framebuffers. The
    // ES 2.0 Vivante driver below leaves this unset and must bind GL_FRAMEBUFFER.
    vivante.hasBlitFramebuffer = true;
    auto vivanteIdentity = std::make_shared<DriverIdentityGLES>();
    vivanteIdentity->isVivante = true;
    vivante.identity = vivanteIdentity;
    DriverCapsGLES vivanteES2 = Driver(kGfxLevelES2, {});
    vivanteES2.identity = vivanteIdentity;
    // This driver has the level and the extension for swizzling, yet its row expects every ES 3.0
    // flag except swizzle. The renderer string alone has to switch it off.
    DriverCapsGLES radeon = Driver(kGfxLevelES3, all);
    radeon.renderer = "AMD Radeon HD 4600";
    // What ES 3.0 gives with no extension listed. The next constant adds the three features that
    // need an extension even at this level, and the clamped ES 3.0 row must fall back to this set.
    const uint32_t es3 = kSwizzle | kBaseLevel | kRenderToMip | kHighp | kTextureLod | kFences;
    const uint32_t es3All = es3 | kDecode | kMultiview | kDepthClamp;
    const std::vector<int32_t> es2Types = {kShaderGpuProgramGLES}, es3Types = {kShaderGpuProgramGLES3};
    // The buffer target is 1 at plain ES 2.0 and 2 from ES 3.0. GL_ARB_copy_buffer also raises ES
    // 2.0 to 2, and clamping takes it back to 1. From ES 3.0 the shader type lists grow with the
    // level: 3.1 adds one type to that of 3.0, and the extension pack one more.
    const Case cases[] = {
        {"ES 2.0 alone", Driver(kGfxLevelES2, {}), kGfxLevelES2, false, 1, 0, GL_FRAMEBUFFER, kHighp, es2Types},
        {"ES 2.0 with the extensions", Driver(kGfxLevelES2, all), kGfxLevelES2, false, 2, 0, GL_FRAMEBUFFER,
         kDecode | kSwizzle | kRenderToMip | kHighp | kTextureLod | kDepthClamp, es2Types},
        // Held to the level: the texture-lod and render-to-mipmap extensions still count.
        {"ES 2.0 clamped", Driver(kGfxLevelES2, all), kGfxLevelES2, true, 1, 0, GL_FRAMEBUFFER,
         kRenderToMip | kHighp | kTextureLod, es2Types},
        {"ES 2.0, 5/6/5 back buffer, medium precision only", es2Low, kGfxLevelES2, false, 1, 4, GL_FRAMEBUFFER, 0,
         es2Types},
        {"ES 3.0 alone", Driver(kGfxLevelES3, {}), kGfxLevelES3, false, 2, 0, GL_FRAMEBUFFER, es3, es3Types},
        {"ES 3.0 with the extensions", Driver(kGfxLevelES3, all), kGfxLevelES3, false, 2, 0, GL_FRAMEBUFFER, es3All,
         es3Types},
        {"ES 3.0 clamped", Driver(kGfxLevelES3, all), kGfxLevelES3, true, 2, 0, GL_FRAMEBUFFER, es3, es3Types},
        {"ES 3.0 with the desktop-context switch", forced, kGfxLevelES3, false, 2, 0, GL_FRAMEBUFFER, es3 | kSeamless,
         es3Types},
        {"ES 3.0 on Vivante", vivante, kGfxLevelES3, false, 2, 0, GL_DRAW_FRAMEBUFFER, es3, es3Types},
        // Without separate read and draw targets Vivante binds as everyone does.
        {"ES 2.0 on Vivante", vivanteES2, kGfxLevelES2, false, 1, 0, GL_FRAMEBUFFER, kHighp, es2Types},
        {"ES 3.0 on an early Radeon", radeon, kGfxLevelES3, false, 2, 0, GL_FRAMEBUFFER, es3All & ~kSwizzle, es3Types},
        {"ES 3.1",
         Driver(kGfxLevelES31, {}),
         kGfxLevelES31,
         false,
         2,
         0,
         GL_FRAMEBUFFER,
         es3 | kMultisampledTexture | kES31,
         {kShaderGpuProgramGLES3, kShaderGpuProgramGLES31}},
        {"ES 3.1 AEP",
         Driver(kGfxLevelES31AEP, {}),
         kGfxLevelES31AEP,
         false,
         2,
         0,
         GL_FRAMEBUFFER,
         es3 | kMultisampledTexture | kES31,
         {kShaderGpuProgramGLES3, kShaderGpuProgramGLES31, kShaderGpuProgramGLES31AEP}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GraphicsCaps caps;
        FillSharedCapsGLES(c.driver, c.level, c.clamped, 0, caps);
        const GraphicsCapsGLES& gles = caps.gles;
        EXPECT_EQ(c.bufferTarget, gles.m_DefaultBufferTarget);
        EXPECT_EQ(c.renderTextureFormat, gles.m_DefaultRenderTextureFormat);
        EXPECT_EQ(c.bindTarget, gles.m_FramebufferBindTarget);
        // The three arrays are matched by position, so a new flag has to go into the same place in
        // each of them or a failure would be reported under the wrong name.
        const bool expected[] = {(c.flags & kDecode) != 0,
                                 (c.flags & kSwizzle) != 0,
                                 (c.flags & kSeamless) != 0,
                                 (c.flags & kBaseLevel) != 0,
                                 (c.flags & kRenderToMip) != 0,
                                 (c.flags & kHighp) != 0,
                                 (c.flags & kTextureLod) != 0,
                                 (c.flags & kFences) != 0,
                                 (c.flags & kMultiview) != 0,
                                 (c.flags & kDepthClamp) != 0,
                                 (c.flags & kMultisampledTexture) != 0,
                                 (c.flags & kES31) != 0};
        const bool actual[] = {gles.m_HasSRGBDecode,       gles.m_HasTextureSwizzle,      gles.m_HasSeamlessCubeMap,
                               gles.m_HasTextureBaseLevel, gles.m_HasRenderToMipmap,      gles.m_HasHighpFragmentFloat,
                               gles.m_HasShaderTextureLod, gles.m_HasFenceSync,           gles.m_HasMultiview,
                               gles.m_HasDepthClamp,       gles.m_HasMultisampledTexture, gles.m_IsES31OrDesktop};
        const char* const names[] = {"sRGB decode",   "swizzle",     "seamless cube maps",    "base level",
                                     "render to mip", "highp",       "texture lod",           "fences",
                                     "multiview",     "depth clamp", "multisampled textures", "ES 3.1 or desktop"};
        // sizeof gives the number of entries here because each bool takes one byte.
        for (size_t i = 0; i < sizeof(expected); ++i)
            EXPECT_EQ(expected[i], actual[i]) << names[i];
        EXPECT_FALSE(caps.m_HasMultiviewMSAA) << "no multiview framebuffers on this device";
        EXPECT_TRUE(gles.m_IsES);
        EXPECT_TRUE(gles.m_HasClearDepthf);
        EXPECT_FALSE(gles.m_HasProgramPointSize);
        // Stops on a wrong count, so the loop does not compare entries past those the record has
        // filled.
        ASSERT_EQ(int(c.shaderTypes.size()), gles.m_SupportedShaderTypeCount);
        for (size_t i = 0; i < c.shaderTypes.size(); ++i)
            EXPECT_EQ(c.shaderTypes[i], gles.m_SupportedShaderTypes[i]) << i;
    }
}

TEST(SharedCapsGLESTest, LimitsAndFeaturesOfTheLevelOrItsExtensions)
{
    // The bit positions follow the order of the actual array below, because the loop tests bit i
    // against entry i. Copy buffer, for example, is bit 8 and the ninth entry.
    enum : uint32_t
    {
        kDepthNonlinear = 1 << 0,
        kCoverageSample = 1 << 1,
        kStorageES2 = 1 << 2,
        kDirectStateAccess = 1 << 3,
        kFormatQuery2 = 1 << 4,
        kPackedDepthStencil = 1 << 5,
        kDepth24 = 1 << 6,
        kBlitScaled = 1 << 7,
        kCopyBuffer = 1 << 8
    };
    struct Case
    {
        const char* name;
        DriverCapsGLES driver;
        GfxDeviceLevelGL level;
        bool clamped;
        int transformFeedbackBuffers;
        uint32_t flags;
    };
    const std::vector<std::string> all = {"GL_NV_depth_nonlinear",
                                          "GL_NV_coverage_sample",
                                          "GL_EXT_direct_state_access",
                                          "GL_ARB_internalformat_query2",
                                          "GL_OES_packed_depth_stencil",
                                          "GL_OES_depth24",
                                          "GL_EXT_framebuffer_multisample_blit_scaled",
                                          "GL_ARB_copy_buffer"};
    DriverCapsGLES es2All = Driver(kGfxLevelES2, all);
    // Set by hand because it stands for a loaded entry point, which the extension list does not
    // describe.
    es2All.hasTextureStorage = true; // glTexStorage2DEXT loaded
    DriverCapsGLES es2Ext = Driver(kGfxLevelES2, {"GL_EXT_packed_depth_stencil"});
    // Has texture storage at ES 3.0, where the row does not expect kStorageES2: that flag reports
    // storage at the ES 2.0 level only.
    DriverCapsGLES es3Storage = Driver(kGfxLevelES3, {});
    es3Storage.hasTextureStorage = true;
    // Leaves out kStorageES2, which depends on a loaded function and not on a listed extension.
    // The ES 2.0 row adds it separately.
    const uint32_t everyExtension = kDepthNonlinear | kCoverageSample | kDirectStateAccess | kFormatQuery2 |
                                    kPackedDepthStencil | kDepth24 | kBlitScaled | kCopyBuffer;
    const Case cases[] = {
        {"ES 2.0 alone", Driver(kGfxLevelES2, {}), kGfxLevelES2, false, 0, 0},
        {"ES 2.0 with the extensions", es2All, kGfxLevelES2, false, 0, everyExtension | kStorageES2},
        // Packed depth-stencil and 24-bit depth are the driver's, whatever the switch.
        {"ES 2.0 clamped", es2All, kGfxLevelES2, true, 0, kPackedDepthStencil | kDepth24 | kStorageES2},
        {"ES 2.0 with the EXT packed depth-stencil", es2Ext, kGfxLevelES2, false, 0, kPackedDepthStencil},
        {"ES 3.0", es3Storage, kGfxLevelES3, false, 1, kPackedDepthStencil | kDepth24 | kCopyBuffer},
        {"ES 3.1 AEP with the extensions", Driver(kGfxLevelES31AEP, all), kGfxLevelES31AEP, false, 1, everyExtension},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case is const, so the uniform limit is set on a copy. The value 1024 must then
        // arrive in the record unchanged.
        DriverCapsGLES driver = c.driver;
        driver.maxVertexUniformComponents = 1024;
        GraphicsCaps caps;
        FillSharedCapsGLES(driver, c.level, c.clamped, 0, caps);
        const GraphicsCapsGLES& gles = caps.gles;
        const bool actual[] = {
            gles.m_HasDepthNonlinear,    gles.m_HasCoverageSample,       gles.m_HasTextureStorageES2,
            gles.m_HasDirectStateAccess, gles.m_HasInternalFormatQuery2, gles.m_HasPackedDepthStencil,
            gles.m_HasDepth24,           gles.m_HasBlitScaled,           gles.m_HasCopyBuffer};
        const char* const names[] = {
            "depth nonlinear",      "coverage sample", "storage at ES 2.0", "direct state access", "format query 2",
            "packed depth-stencil", "depth 24",        "blit scaled",       "copy buffer"};
        for (size_t i = 0; i < sizeof(actual); ++i)
            EXPECT_EQ((c.flags & (1u << i)) != 0, actual[i]) << names[i];
        // Expected to be 0 at ES 2.0 and 1 from ES 3.0, whatever extensions are listed.
        EXPECT_EQ(c.transformFeedbackBuffers, gles.m_MaxTransformFeedbackBuffers);
        EXPECT_EQ(1024, gles.m_MaxVertexUniformComponents);
        EXPECT_EQ(64u, gles.m_MinBufferSize);
        EXPECT_TRUE(gles.m_ES2CompatNotIntel) << "every ES level";
        EXPECT_FALSE(gles.m_DesktopWithoutES2Compat);
    }
}

// Records the capabilities the device enables. The seamless cube-map enable is only
// recorded: OpenGL ES contexts refuse it.
class GLESEnableRecorder
{
public:
    static constexpr GLenum kTextureCubeMapSeamless = 0x884F;
    // Keeps the real glEnable first and then puts Record into the table, so enables made through
    // this table arrive here. The recorder has to be gone before the table it refers to.
    explicit GLESEnableRecorder(ApiGLES& api) : m_Api(api), m_Real(api.glEnable)
    {
        s_Recorder = this;
        api.glEnable = &Record;
    }
    ~GLESEnableRecorder()
    {
        // The real function goes back before the pointer is cleared, so no call can reach Record
        // while s_Recorder is null.
        m_Api.glEnable = m_Real;
        s_Recorder = nullptr;
    }
    bool Enabled(GLenum cap) const { return std::find(m_Enabled.begin(), m_Enabled.end(), cap) != m_Enabled.end(); }

private:
    // GL function pointers carry no user data, so this static function finds its object through
    // s_Recorder. Every enable except the seamless one is passed on, and GL's state is otherwise
    // set up as usual.
    static void GL_APIENTRY Record(GLenum cap)
    {
        s_Recorder->m_Enabled.push_back(cap);
        if (cap != kTextureCubeMapSeamless)
            s_Recorder->m_Real(cap);
    }
    // There is one slot for the whole class, so only one recorder can be active at a time.
    static inline GLESEnableRecorder* s_Recorder = nullptr;
    ApiGLES& m_Api;
    void(GL_APIENTRY* m_Real)(GLenum);
    std::vector<GLenum> m_Enabled;
};

TEST_F(GLESSharedCapsTest, TheDesktopContextSwitchTurnsOnSeamlessCubeMaps)
{
    struct Case
    {
        const char* argument; // null: none
        GfxDeviceLevelGL level;
        bool desktopContext; // the driver described as a desktop GL context, which takes the enable
        bool enabled;
    };
    // The enable needs both the switch and a desktop context: either one alone leaves it off. The
    // upper-case row shows that the switch is matched without regard to case.
    const Case cases[] = {{nullptr, kGfxLevelES3, false, false},
                          {nullptr, kGfxLevelES3, true, false},
                          // OpenGL ES contexts: the switch is recorded, the enable would be an error.
                          {"-force-desktop-glcontext", kGfxLevelES3, false, false},
                          {"-force-desktop-glcontext", kGfxLevelES2, false, false},
                          {"-force-desktop-glcontext", kGfxLevelES3, true, true},
                          {"-FORCE-DESKTOP-GLCONTEXT", kGfxLevelES31AEP, true, true}};
    const int savedArgc = GetArgc();
    const char* const* savedArgv = GetArgv();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.argument != nullptr ? c.argument : "no switch") + " at " +
                     GetGfxDeviceLevelString(c.level) + (c.desktopContext ? ", desktop context" : ""));
        const char* argv[] = {"player", c.argument};
        SetupArgv(c.argument != nullptr ? 2 : 1, argv);
        StartAt(c.level);
        SetupArgv(savedArgc, savedArgv);
        const bool on = c.argument != nullptr;
        // The record follows the switch alone, so the flag is set on an OpenGL ES context too.
        // Only the actual enable depends on the kind of context.
        EXPECT_EQ(on, m_Device->GetApi().GetCaps().desktopContextForced);
        EXPECT_EQ(on, GetGraphicsCaps().gles.m_HasSeamlessCubeMap);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "after start-up", __FILE__, __LINE__));
        // The state the device brings GL into has the enable, every time it is set up again.
        m_Device->GetApi().GetCapsForTests().isES = !c.desktopContext;
        // Created after start-up, so it sees only what InvalidateState enables. It ends with this
        // round, before the next StartAt destroys the device whose table it hooks.
        GLESEnableRecorder enables(m_Device->GetApi());
        m_Device->InvalidateState();
        EXPECT_EQ(c.enabled, enables.Enabled(GLESEnableRecorder::kTextureCubeMapSeamless));
        // Stays free of errors in the desktop rows because the recorder held the seamless enable
        // back from the real ES context.
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "after the state is set up", __FILE__, __LINE__));
        // The description goes back to what the context really is before this device is used or
        // taken down again.
        m_Device->GetApi().GetCapsForTests().isES = true;
    }
}

TEST_F(GLESSharedCapsTest, StartUpFillsTheBackEndsOwnRecordOnMesa)
{
    struct Case
    {
        GfxDeviceLevelGL level;
        int bufferTarget;
        bool multisampledTexture;
        std::vector<int32_t> shaderTypes;
    };
    // The levels are run from lowest to highest on one fixture, each with a new device, so the
    // expected values have to come from that start-up and not from the record of the level before.
    const Case cases[] = {
        {kGfxLevelES2, 1, false, {kShaderGpuProgramGLES}},
        {kGfxLevelES3, 2, false, {kShaderGpuProgramGLES3}},
        {kGfxLevelES31AEP, 2, true, {kShaderGpuProgramGLES3, kShaderGpuProgramGLES31, kShaderGpuProgramGLES31AEP}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetGfxDeviceLevelString(c.level));
        StartAt(c.level);
        const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        EXPECT_EQ(c.bufferTarget, gles.m_DefaultBufferTarget);
        EXPECT_TRUE(gles.m_HasHighpFragmentFloat) << "llvmpipe has high precision at every level";
        EXPECT_EQ(c.level != kGfxLevelES2, gles.m_HasShaderTextureLod) << "llvmpipe has no GL_EXT_shader_texture_lod";
        EXPECT_TRUE(gles.m_HasSRGBDecode) << "llvmpipe lists GL_EXT_texture_sRGB_decode";
        // ES 2.0 would need an extension for swizzling, while from ES 3.0 it is core. The fence
        // check below follows the same split.
        EXPECT_EQ(c.level != kGfxLevelES2, gles.m_HasTextureSwizzle);
        EXPECT_EQ(c.level != kGfxLevelES2, gles.m_HasFenceSync);
        EXPECT_EQ(c.multisampledTexture, gles.m_HasMultisampledTexture);
        EXPECT_EQ(0, gles.m_DefaultRenderTextureFormat) << "no 5/6/5 back buffer";
        EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), gles.m_FramebufferBindTarget);
        // The least each level guarantees: 128 vectors at OpenGL ES 2.0, 1024 components from 3.0.
        EXPECT_GE(gles.m_MaxVertexUniformComponents, c.level == kGfxLevelES2 ? 512 : 1024);
        // ES 2.0 counts vectors of four components, so the total must be a multiple of 4: 128
        // vectors make the 512 checked above. From ES 3.0 the remainder is taken by 1, which
        // accepts any value.
        EXPECT_EQ(0, gles.m_MaxVertexUniformComponents % (c.level == kGfxLevelES2 ? 4 : 1));
        // The count has to be right before the loop may index the record's list with it.
        ASSERT_EQ(int(c.shaderTypes.size()), gles.m_SupportedShaderTypeCount);
        for (size_t i = 0; i < c.shaderTypes.size(); ++i)
            EXPECT_EQ(c.shaderTypes[i], gles.m_SupportedShaderTypes[i]) << i;
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "after start-up", __FILE__, __LINE__));
    }
}
} // namespace gles_shared_caps_tests

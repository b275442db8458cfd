// Tessellation in the capability record needs glPatchParameteri as well as the
// level or the extension: without the entry point the shader-caps bits are off,
// as detection describes the driver and on Mesa with the entry failing to load.
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverOverrideFixture.h"

#include "Runtime/GfxDevice/opengles/SharedCapsGLES.h"

#include <string>
#include <vector>

namespace gles_tessellation_entry_tests
{
TEST(GLESTessellationCapsTest, TheBitsNeedTheLevelOrExtensionAndTheEntry)
{
    struct Case
    {
        const char* name;
        GfxDeviceLevelGL level;
        bool clamped;
        const char* extension; // or null
        bool entry;
        bool tessellation;
    };
    const Case cases[] = {
        {"extension pack with the entry", kGfxLevelES31AEP, true, "GL_EXT_tessellation_shader", true, true},
        {"extension pack without the entry", kGfxLevelES31AEP, true, "GL_EXT_tessellation_shader", false, false},
        {"ES 3.0 with the OES extension and its entry", kGfxLevelES3, false, "GL_OES_tessellation_shader", true, true},
        {"ES 3.0 with the OES extension, no entry", kGfxLevelES3, false, "GL_OES_tessellation_shader", false, false},
        {"ES 3.0 clamped", kGfxLevelES3, true, "GL_OES_tessellation_shader", true, false},
        {"ES 3.1 without the extension", kGfxLevelES31, false, nullptr, true, false},
        {"desktop 4.5 with the entry", kGfxLevelCore45, false, nullptr, true, true},
        {"desktop 4.5 without the entry", kGfxLevelCore45, false, nullptr, false, false},
    };
    const GraphicsCaps saved = GetGraphicsCaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DriverCapsGLES driver;
        driver.majorVersion = c.level >= kGfxLevelCore32 ? 4 : 3;
        driver.isES = c.level < kGfxLevelCore32;
        driver.maxTextureSize = driver.maxRenderbufferSize = 4096;
        if (c.extension != nullptr)
            driver.extensions.push_back(c.extension);
        driver.hasPatchParameter = c.entry;
        GraphicsCaps caps;
        FillSharedCapsGLES(driver, c.level, c.clamped, 0, caps);
        EXPECT_EQ(c.tessellation ? uint32_t(kShaderCapsTessellation) : 0u, caps.m_ShaderCaps & kShaderCapsTessellation)
            << std::hex << caps.m_ShaderCaps;
    }
    GetGraphicsCaps() = saved;
}

class GLESTessellationEntryTest : public GLESDriverOverrideFixture
{
};

// llvmpipe lists GL_OES_tessellation_shader: the bits follow whether one of the
// entry's names loads, at the level that has it in core and at one that does not.
TEST_F(GLESTessellationEntryTest, OnMesaTheBitsFollowTheLoadedEntry)
{
    const std::vector<std::string> allNames = {"glPatchParameteri", "glPatchParameteriOES", "glPatchParameteriEXT"};
    struct Case
    {
        GfxDeviceLevelGL level;
        std::vector<std::string> missing;
        bool tessellation;
    };
    const Case cases[] = {
        {kGfxLevelES31AEP, {}, true},
        {kGfxLevelES31AEP, allNames, false},
        {kGfxLevelES3, {}, true},
        {kGfxLevelES3, {"glPatchParameteriOES", "glPatchParameteriEXT"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level) << ", " << c.missing.size() << " names missing");
        Start(c.level, {}, c.missing);
        ASSERT_TRUE(m_Device->GetApi().GetCaps().HasExtension("GL_OES_tessellation_shader"));
        EXPECT_EQ(c.tessellation, m_Device->GetApi().glPatchParameteri != nullptr);
        EXPECT_EQ(c.tessellation ? uint32_t(kShaderCapsTessellation) : 0u,
                  GetGraphicsCaps().m_ShaderCaps & kShaderCapsTessellation);
        Stop();
    }
}
} // namespace gles_tessellation_entry_tests

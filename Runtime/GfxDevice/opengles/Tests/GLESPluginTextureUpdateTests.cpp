// A native plug-in's texture update on the OpenGL ES device on Mesa: a small
// stand-in plug-in supplies the pixels from its callback, and they are read back
// from the texture.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/PluginInterface/RenderingExtensionParams.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cstdint>
#include <vector>

namespace gles_plugin_texture_update_tests
{
typedef std::array<uint8_t, 4> Texel;

// The stand-in plug-in: what it was told at each event, and the pixels it hands over
// (a gradient, unless it has none to give).
struct TextureUpdatePlugin
{
    struct Call
    {
        int eventId;
        // Held by value: OnEvent stores this copy before it writes texData, so a begin entry shows
        // what the device passed in and not what the plug-in answered.
        OrreryRenderingExtTextureUpdateParams params;
    };
    std::vector<Call> calls;
    std::vector<uint8_t> pixels;
    bool supplyPixels = true;
    // Set at the end event, and true only if the record still carries the pointer handed over at
    // begin and there were pixels to hand over. With supplyPixels off it stays false, because
    // pixels is empty.
    bool pixelsStillHeldAtEnd = false;

    // The callback is a plain function pointer with no context argument, so OnEvent finds its
    // instance here. It dereferences this without a null check, so a plug-in must be alive during
    // the device call, and only one at a time can receive events.
    static inline TextureUpdatePlugin* s_Current = nullptr;
    TextureUpdatePlugin() { s_Current = this; }
    ~TextureUpdatePlugin() { s_Current = nullptr; }

    static void OnEvent(int eventId, void* data)
    {
        TextureUpdatePlugin& plugin = *s_Current;
        auto* params = static_cast<OrreryRenderingExtTextureUpdateParams*>(data);
        plugin.calls.push_back({eventId, *params});
        if (eventId == kOrreryRenderingExtEventUpdateTextureBegin && plugin.supplyPixels)
        {
            // The cast widens the product before the 32-bit fields are multiplied. A 4 by 2
            // texture at 4 bytes per texel gives 32 bytes.
            plugin.pixels.resize(size_t(params->width) * params->height * params->bpp);
            // Bytes run 1, 8, 15, 22 and so on, wrapping modulo 256. Neighbouring bytes differ, so
            // shifted rows, swapped channels or a short copy show up in the comparison.
            for (size_t i = 0; i < plugin.pixels.size(); ++i)
                plugin.pixels[i] = uint8_t(i * 7 + 1);
            // The vector owns the memory and is not touched again before the end event, so the
            // pointer stays good while the device reads from it.
            params->texData = plugin.pixels.data();
        }
        else if (eventId == kOrreryRenderingExtEventUpdateTextureEnd)
            plugin.pixelsStillHeldAtEnd = params->texData == plugin.pixels.data() && !plugin.pixels.empty();
    }

    std::vector<int> Events() const
    {
        std::vector<int> events;
        for (const Call& call : calls)
            events.push_back(call.eventId);
        return events;
    }
    // The texels as RGBA8 that the plug-in's pixels make.
    std::vector<Texel> ExpectedTexels() const
    {
        // Takes four bytes per texel, so it fits only textures that were reported with a bpp of 4.
        // If nothing was supplied the result is empty.
        std::vector<Texel> texels(pixels.size() / 4);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
        return texels;
    }
};

class GLESPluginTextureUpdateTest : public GLESDeviceFixture
{
protected:
    OrreryRenderingExtTextureUpdateParams Params(TextureID texture, uint32_t userData = 0)
    {
        OrreryRenderingExtTextureUpdateParams params = {};
        params.textureID = texture.m_ID;
        params.userData = userData;
        return params;
    }
};

TEST_F(GLESPluginTextureUpdateTest, TheCallbackFillsLevelZeroBetweenItsTwoEvents)
{
    // 32 zero bytes for 4 by 2 RGBA8. The gradient's first 32 bytes run from 1 to 218 with no zero
    // among them, so a byte the update missed cannot pass for a written one.
    const std::vector<uint8_t> zeros(4 * 2 * 4, 0);
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDim2D, zeros.data(), int(zeros.size()), 4, 2, kFormatR8G8B8A8_UNorm, 1, 0,
                              0);
    TextureUpdatePlugin plugin;
    OrreryRenderingExtTextureUpdateParams params = Params(texture, 0xBEEF);
    params.width = 99; // whatever the plug-in's record held is replaced
    m_Device->InsertPluginTextureUpdateCallback(&TextureUpdatePlugin::OnEvent, params);

    // Begin is 7 and end is 8, spelled as literals so that a changed enum value fails here. This
    // has to be an ASSERT, since calls[0] is read next and would be out of range with no events.
    ASSERT_EQ((std::vector<int>{7, 8}), plugin.Events());
    const OrreryRenderingExtTextureUpdateParams& told = plugin.calls[0].params;
    EXPECT_EQ(nullptr, told.texData);
    EXPECT_EQ(texture.m_ID, told.textureID);
    EXPECT_EQ(uint32_t(kFormatR8G8B8A8_UNorm), told.format);
    EXPECT_EQ(4u, told.width);
    EXPECT_EQ(2u, told.height);
    EXPECT_EQ(4u, told.bpp);
    EXPECT_EQ(0xBEEFu, told.userData);
    EXPECT_TRUE(plugin.pixelsStillHeldAtEnd) << "the end event lets the plug-in free what it handed over";

    const TextureGLES* record = m_Device->FindTexture(texture);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(plugin.ExpectedTexels(), ReadTexelsGLES(*m_Device, record->texture, GL_TEXTURE_2D, 0, 0, 4, 2));
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "texture update", __FILE__, __LINE__));
    m_Device->DeleteTexture(texture);
}

TEST_F(GLESPluginTextureUpdateTest, APluginsOwnTextureIsUpdatedAtTheSizeGLGivesIt)
{
    // 3 by 5 is neither square nor a power of two, so swapped sides would be noticed.
    const TextureID texture = MakeImageTextureGLES(*m_Device, 3, 5);
    // The GL name has to be read before the id is given up on the next line, because the lookup
    // goes through the id.
    const uint32_t name = m_Device->FindTexture(texture)->texture;
    m_Device->DeleteTextureID(texture, false);
    // The same id now stands for a bare GL name. No size is passed, so the 3 and 5 expected below
    // cannot come from this call.
    m_Device->RegisterNativeTexture(texture, intptr_t(name), kTexDim2D);
    TextureUpdatePlugin plugin;
    OrreryRenderingExtTextureUpdateParams params = Params(texture);
    m_Device->InsertPluginTextureUpdateCallback(&TextureUpdatePlugin::OnEvent, params);

    ASSERT_EQ((std::vector<int>{7, 8}), plugin.Events());
    EXPECT_EQ(3u, plugin.calls[0].params.width);
    EXPECT_EQ(5u, plugin.calls[0].params.height);
    EXPECT_EQ(plugin.ExpectedTexels(), ReadTexelsGLES(*m_Device, name, GL_TEXTURE_2D, 0, 0, 3, 5));
    m_Device->UnregisterNativeTexture(texture);
    // The test plays the plug-in that owns the texture, so it deletes the GL name itself once the
    // id is unregistered.
    m_Device->GetApi().glDeleteTextures(1, &name);
}

TEST_F(GLESPluginTextureUpdateTest, WhatCannotBeUpdatedIsLeftAsItWas)
{
    // Six cube faces of 2 * 2 * 4 = 16 bytes, 96 in all; the plain texture uploads only the first
    // 16. The gradient's first 16 bytes run from 1 to 106 and never hit 128, so any write would
    // show.
    const std::vector<uint8_t> grey(2 * 2 * 4 * 6, 128);
    const TextureID plain = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(plain, kTexDim2D, grey.data(), 16, 2, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const TextureID cube = m_Device->CreateTextureID();
    m_Device->UploadTextureCube(cube, grey.data(), int(grey.size()), 16, 2, kFormatR8G8B8A8_UNorm, 1, 0);
    const std::vector<Texel> unchanged(4, Texel{128, 128, 128, 128});

    struct Case
    {
        const char* name;
        TextureID texture;
        bool supplyPixels;
        std::vector<int> events;
        bool error;
    };
    // The three refusals come at different points: an unknown id gets no event, an empty answer
    // gets both events and no message, and a cube map gets both events and then the error, even
    // though pixels were supplied.
    const Case cases[] = {
        {"an unknown texture id: no call at all", m_Device->CreateTextureID(), true, {}, false},
        {"the plug-in hands over nothing", plain, false, {7, 8}, false},
        {"a cube map", cube, true, {7, 8}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new plug-in for each case starts with no recorded calls and makes itself current
        // before the device calls back.
        TextureUpdatePlugin plugin;
        plugin.supplyPixels = c.supplyPixels;
        LogCapture log;
        OrreryRenderingExtTextureUpdateParams params = Params(c.texture);
        m_Device->InsertPluginTextureUpdateCallback(&TextureUpdatePlugin::OnEvent, params);
        EXPECT_EQ(c.events, plugin.Events());
        EXPECT_EQ(c.error, log.Contains("can update only uncompressed 2D textures"));
        // The id that was created but never uploaded has no record, so there is nothing to read
        // back for it. The others are read through their own target, which covers both the 2D
        // texture and the cube map.
        if (const TextureGLES* record = m_Device->FindTexture(c.texture))
        {
            EXPECT_EQ(unchanged, ReadTexelsGLES(*m_Device, record->texture, record->target, 0, 0, 2, 2));
        }
    }
    // No callback: nothing to call.
    OrreryRenderingExtTextureUpdateParams params = Params(plain);
    m_Device->InsertPluginTextureUpdateCallback(nullptr, params);
    EXPECT_EQ(unchanged, ReadTexelsGLES(*m_Device, m_Device->FindTexture(plain)->texture, GL_TEXTURE_2D, 0, 0, 2, 2));
    m_Device->DeleteTexture(plain);
    m_Device->DeleteTexture(cube);
}
} // namespace gles_plugin_texture_update_tests

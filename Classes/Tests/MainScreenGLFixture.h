#pragma once
// In-process tests on the main screen's Mesa context (OpenGL ES 3, current on
// the main thread), and the video player's tests on top of it: the main run
// loop on a virtual clock and a 2 s clip of 24 frames a second (64 x 36, each
// frame's pixels carrying its index) with a 48 kHz stereo tone, written to a
// temporary folder.
#include <gtest/gtest.h>

#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Tools/VideoBuilder/VideoBuilder.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace main_screen_gl
{
class MainScreenGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_DataContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        ASSERT_NE(nullptr, m_DataContext);
        OrrerySetSelectedRenderingAPIForTests(apiOpenGLES3, m_DataContext);
        // A fresh main display: an earlier test may have left it a surface of another API.
        DisplayManager::Instance()->registerScreen(UIScreen::mainScreen());
        DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
        ASSERT_NE(nullptr, main);
        ASSERT_EQ(nullptr, main->surface());
        main->initRendering();
        m_Context = static_cast<EAGLContext*>(OrreryGetMainScreenContextGLES());
        ASSERT_NE(nullptr, m_Context);
        ASSERT_EQ(m_Context, main->surfaceGLES()->context.get());
        ASSERT_TRUE(EAGLContext::setCurrentContext(main->surfaceGLES()->context));
    }
    void TearDown() override
    {
        EAGLContext::setCurrentContext(nullptr);
        // Later tests expect the main display as the shell left it: without a surface.
        DisplayManager::Instance()->registerScreen(UIScreen::mainScreen());
        OrrerySetSelectedRenderingAPIForTests(apiNone, nullptr);
        m_DataContext.reset();
        EAGLContextSetCreatableAPIs(0);
    }
    // The texture's pixels as RGBA rows, in the order its bytes were uploaded.
    static std::vector<uint8_t> ReadTexture(GLuint name, int width, int height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return rgba;
    }

    std::shared_ptr<EAGLContext> m_DataContext;
    EAGLContext* m_Context = nullptr;
};
} // namespace main_screen_gl

namespace video_player_tests
{
class VideoClipTest : public main_screen_gl::MainScreenGLTest
{
protected:
    void SetUp() override
    {
        MainScreenGLTest::SetUp();
        if (HasFatalFailure())
            return;
        NSRunLoop::setMainRunLoop(&m_Loop);

        char folder[] = "/tmp/orrery-video-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        m_Spec.audioTracks.push_back(VideoToneTrack{});
        m_ClipPath = WriteFile("clip.ovid", BuildVideoClip(m_Spec));
    }
    void TearDown() override
    {
        NSRunLoop::setMainRunLoop(nullptr);
        MainScreenGLTest::TearDown();
        for (const std::string& path : m_Files)
            std::remove(path.c_str());
        if (!m_Folder.empty())
            std::remove(m_Folder.c_str());
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_Files.push_back(path);
        return path;
    }
    // One run-loop turn's worth of time: what is due now runs.
    void Turn() { m_Loop.runUntilDate(m_Clock.Now()); }
    // The RGBA bytes of frame `index`, row by row from the top.
    std::vector<uint8_t> FrameBytes(uint32_t index) const
    {
        std::vector<uint8_t> rgba;
        for (uint32_t y = 0; y < m_Spec.height; ++y)
            for (uint32_t x = 0; x < m_Spec.width; ++x)
                for (uint8_t c : VideoFramePixel(index, x, y))
                    rgba.push_back(c);
        return rgba;
    }

    foundation::VirtualClock m_Clock{100.0};
    NSRunLoop m_Loop{&m_Clock};
    VideoClipSpec m_Spec; // 64 x 36, 24 frames a second, 48 frames
    std::string m_Folder, m_ClipPath;
    std::vector<std::string> m_Files;
};
} // namespace video_player_tests

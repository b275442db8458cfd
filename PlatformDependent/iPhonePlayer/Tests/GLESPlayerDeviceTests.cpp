// The player's OpenGL ES device hands its frames to the presenter it was made
// with: the shell's present, taken once when the device is made.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/GLESPlayerDevice.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"

#include <cstdlib>

namespace gles_player_device_tests
{
int g_ShellPresents = 0;

void CountShellPresent(const OrreryFrameStats*)
{
    ++g_ShellPresents;
}

TEST(GLESPlayerDeviceTest, FramesReachTheShellsPresentWithoutAskingItsCallbacksAgain)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    TextureIdMap::Initialize();
    const PlayerLoopServices savedServices = gPlayerLoopServices;
    const OrreryShellCallbacks savedShell = *OrreryGetShellCallbacks();

    OrreryShellCallbacks shell = {};
    shell.PresentContext = CountShellPresent;
    OrreryInstallShellCallbacks(&shell);
    g_ShellPresents = 0;
    GfxDevice* device = CreatePlayerGLESDevice(kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, device);
    SetRealGfxDevice(device);

    // A table without a present after the device was made changes nothing.
    OrreryShellCallbacks withoutPresent = {};
    OrreryInstallShellCallbacks(&withoutPresent);
    device->PresentFrame();
    EXPECT_EQ(1, g_ShellPresents);
    device->PresentFrame();
    EXPECT_EQ(2, g_ShellPresents);

    SetRealGfxDevice(nullptr);
    delete device;
    OrreryInstallShellCallbacks(&savedShell);
    gPlayerLoopServices = savedServices;
    TextureIdMap::Cleanup();
    EAGLContextSetCreatableAPIs(0);
}
} // namespace gles_player_device_tests

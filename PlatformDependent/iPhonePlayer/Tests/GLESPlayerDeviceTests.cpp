// The player's OpenGL ES device hands its frames to the presenter it was made
// with: the shell's presenter object, taken once when the device is made.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/GLESPlayerDevice.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"

#include <cstdlib>

namespace gles_player_device_tests
{
class CountingPresenter final : public OrreryFramePresenter
{
public:
    void PresentFrame(const OrreryFrameStats*) override { ++presents; }
    int presents = 0;
};

TEST(GLESPlayerDeviceTest, FramesReachTheShellsPresenterItWasMadeWith)
{
    // Mesa keeps no shader cache under the home folder; a cache folder the test run
    // gives (its build folder) it may use.
    if (getenv("MESA_SHADER_CACHE_DIR") == nullptr)
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    TextureIdMap::Initialize();
    const PlayerLoopServices savedServices = gPlayerLoopServices;
    OrreryFramePresenter* const savedPresenter = OrreryGetFramePresenter();

    CountingPresenter shell;
    OrrerySetFramePresenter(&shell);
    GfxDevice* device = CreatePlayerGLESDevice(kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, device);
    SetRealGfxDevice(device);

    // A presenter given after the device was made changes nothing.
    CountingPresenter later;
    OrrerySetFramePresenter(&later);
    device->PresentFrame();
    EXPECT_EQ(1, shell.presents);
    device->PresentFrame();
    EXPECT_EQ(2, shell.presents);
    EXPECT_EQ(0, later.presents);

    SetRealGfxDevice(nullptr);
    delete device;
    OrrerySetFramePresenter(savedPresenter);
    gPlayerLoopServices = savedServices;
    TextureIdMap::Cleanup();
    EAGLContextSetCreatableAPIs(0);
}
} // namespace gles_player_device_tests

#pragma once
// Test fixture: the OpenGL ES device on Mesa standing in for another driver, with
// some of the driver's extensions hidden and some entry points failing to load.
// The graphics caps the device fills are put back after each device, and what a test
// made on it is released first (ReleaseDeviceObjects).
//
//   class MyTest : public GLESDriverOverrideFixture {};
//   TEST_F(MyTest, X) { Start(kGfxLevelES2, {"GL_EXT_blend_minmax"}, {}); ...; Stop(); }
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"

#include "Runtime/Shaders/GraphicsCaps.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GLESDriverOverrideFixture : public testing::Test
{
protected:
    // The device at `level` on a `size` square default surface: the driver's extensions in
    // `hidden` left out and those in `added` listed too, the entry points in `missing`
    // failing to load, and `argument` (a switch, or null) on the command line.
    void Start(GfxDeviceLevelGL level, std::vector<std::string> hidden, std::vector<std::string> missing,
               const char* argument = nullptr, std::vector<std::string> added = {}, int size = 4)
    {
        Stop();
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                          EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        m_Device->GetApi().SetDriverOverridesForTests(std::move(hidden), std::move(missing), std::move(added));
        ASSERT_TRUE(StartMesaGLESDeviceWithArgument(*m_Device, size, size, level, argument));
        ASSERT_EQ(level, m_Device->GetLevel());
    }
    void Stop()
    {
        if (m_Device == nullptr)
            return;
        ReleaseDeviceObjects();
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    virtual void ReleaseDeviceObjects() {}
    void TearDown() override { Stop(); }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

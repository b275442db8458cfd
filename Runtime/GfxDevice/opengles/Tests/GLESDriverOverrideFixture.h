#pragma once
// Test fixture: the OpenGL ES device on Mesa standing in for another driver, with
// some of the driver's extensions hidden and some entry points failing to load.
// The graphics caps the device fills are put back after each device.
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
    void Start(GfxDeviceLevelGL level, std::vector<std::string> hidden, std::vector<std::string> missing)
    {
        Stop();
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                          EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        m_Device->GetApi().SetDriverOverridesForTests(std::move(hidden), std::move(missing));
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 4, 4, level));
    }
    void Stop()
    {
        if (m_Device == nullptr)
            return;
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    void TearDown() override { Stop(); }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

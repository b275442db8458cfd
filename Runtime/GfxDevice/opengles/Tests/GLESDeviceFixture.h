#pragma once
// A real OpenGL ES device on Mesa for pixel tests: the context, the texture id
// map and the device made current as the real device; torn down in reverse.
//
//   class MyTest : public GLESDeviceFixture {};
//   TEST_F(MyTest, Draws) { m_Device->Clear(...); }
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"

#include <cstdlib>
#include <memory>

class GLESDeviceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        TextureIdMap::Initialize();
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(m_Device->Init(m_Level));
        SetRealGfxDevice(m_Device.get());
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        m_Device.reset();
        TextureIdMap::Cleanup();
        EAGLContextSetCreatableAPIs(0);
    }

    GfxDeviceLevelGL m_Level = kGfxLevelES31AEP; // set before SetUp for another level
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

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
#include <vector>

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

// Records every glMemoryBarrier the device issues while it lives (and still issues it):
// what a test expects of the device's barrier bookkeeping.
class GLESBarrierRecorder
{
public:
    explicit GLESBarrierRecorder(ApiGLES& api) : m_Api(api), m_Real(api.glMemoryBarrier)
    {
        s_Recorder = this;
        api.glMemoryBarrier = &Record;
    }
    ~GLESBarrierRecorder()
    {
        m_Api.glMemoryBarrier = m_Real;
        s_Recorder = nullptr;
    }
    // The barriers issued since the last call, oldest first.
    std::vector<GLbitfield> Take()
    {
        std::vector<GLbitfield> issued;
        issued.swap(m_Issued);
        return issued;
    }

private:
    static void GL_APIENTRY Record(GLbitfield bits)
    {
        s_Recorder->m_Issued.push_back(bits);
        s_Recorder->m_Real(bits);
    }
    static inline GLESBarrierRecorder* s_Recorder = nullptr;
    ApiGLES& m_Api;
    void(GL_APIENTRY* m_Real)(GLbitfield);
    std::vector<GLbitfield> m_Issued;
};

#pragma once
// Test helper: a fake GLES device that hands out the recording dynamic vertex
// buffer (what each chunk was released with, and the draws).
//
//   camera_tests::RecordingDevice<GUIVertex> device;
//   DrawSomething();
//   device.vbo->vertices.size();   // 4
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

namespace camera_tests
{
template <class Vertex> using RecordingDynamicVBO = gfx_test_support::RecordingDynamicVBO<Vertex>;

template <class Vertex> class RecordingDevice : public shader_test_support::FakeGLESDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingDynamicVBO<Vertex>(this); }
    RecordingDynamicVBO<Vertex>* vbo = nullptr;
};
} // namespace camera_tests

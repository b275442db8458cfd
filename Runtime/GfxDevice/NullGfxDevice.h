#pragma once
// The device that exists when no back end runs (renderer 4, the batch-mode path):
// it keeps the state a caller can read back (targets, viewport, scissor, state
// objects, buffers in plain memory) and draws nothing. GetGfxDevice() returns it
// until a back end's device is created, so engine code never tests for a device.
//
//   NullGfxDevice device;                 // tests may make their own
//   GfxBuffer* vb = device.CreateBuffer(desc, data, 0);
//   device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);  // counted, not drawn
//
// Used by one thread at a time, like every device.
#include "Runtime/GfxDevice/GfxDevice.h"

#include <memory>

class NullGfxDevice : public GfxThreadableDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    using GfxDevice::CopyTexture;
    using GfxDevice::DispatchComputeProgram;
    using GfxDevice::DrawBuffers;
    using GfxDevice::PresentFrame;

// Open operations the null device does not need answer with a zero value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define GFX_NULL_OPEN(ret, name, params, cv)                                                                           \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        return ret();                                                                                                  \
    }
#define GFX_NULL_CUSTOM(ret, name, params, cv) ret name params cv override;
#define GFX_NULL_MAINTHREAD(ret, name, params, cv)
#define GFX_NULL_DEFAULT(ret, name, params, cv)
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv) GFX_NULL_##kind(ret, name, params, cv)
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
#undef GFX_NULL_OPEN
#undef GFX_NULL_CUSTOM
#undef GFX_NULL_MAINTHREAD
#undef GFX_NULL_DEFAULT
#pragma GCC diagnostic pop

    // The next vertex-stage IsShaderActive answer (tests that drive immediate mode).
    void SetShaderActiveForTests(bool active)
    {
        m_ShaderActive = active;
    }
    size_t GetLiveBufferCount() const;

private:
    struct States;
    std::unique_ptr<States> m_States;
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_ShaderActive = false;
    GfxRenderTargetSetup m_ActiveTargets;
};

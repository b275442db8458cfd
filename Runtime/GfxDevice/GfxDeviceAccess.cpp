#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"

namespace gfx_device_access_detail
{
// Written at start-up and clean-up on the main thread (and the real device's
// thread once by the render thread): plain variables, no lock.
GfxDevice* g_MainGfxDevice = nullptr;
std::atomic<GfxDevice*> g_CurrentGfxDevice{nullptr};
GfxDevice* g_RealGfxDevice = nullptr;
// The thread that runs static initialisation owns the real device until told otherwise.
GfxThreadID g_RealGfxDeviceThreadId = pthread_self();
GfxRenderMarkerFunc s_RenderMarker = nullptr;
GfxSubProgramRelease s_SubProgramRelease = nullptr;
} // namespace gfx_device_access_detail

using namespace gfx_device_access_detail;

GfxDevice& GetNullGfxDevice()
{
    static NullGfxDevice s_NullDevice;
    return s_NullDevice;
}

GfxDevice& gfx_device_access_detail::ResolveCurrentGfxDevice()
{
    GfxDevice& device = g_MainGfxDevice != nullptr ? *g_MainGfxDevice : GetNullGfxDevice();
    // Only fills an empty cache: a SetMainGfxDevice that ran since the read above
    // keeps its device. Relaxed: the pointer is all that is shared.
    GfxDevice* expected = nullptr;
    g_CurrentGfxDevice.compare_exchange_strong(expected, &device, std::memory_order_relaxed);
    return device;
}

GfxDevice& GetUncheckedGfxDevice()
{
    return GetGfxDevice();
}

bool IsGfxDevice()
{
    return g_MainGfxDevice != nullptr;
}

void SetMainGfxDevice(GfxDevice* device)
{
    g_MainGfxDevice = device;
    // Relaxed, as the plain store of the main device: start-up and tests publish
    // the device before other threads use it.
    g_CurrentGfxDevice.store(device, std::memory_order_relaxed);
}

GfxDevice& GetRealGfxDevice()
{
    return g_RealGfxDevice != nullptr ? *g_RealGfxDevice : GetNullGfxDevice();
}

GfxDevice& GetUncheckedRealGfxDevice()
{
    return GetRealGfxDevice();
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealGfxDevice = device;
}

bool IsRealGfxDeviceThread()
{
    return pthread_equal(pthread_self(), g_RealGfxDeviceThreadId) != 0;
}

void SetRealGfxDeviceThreadID(GfxThreadID thread)
{
    g_RealGfxDeviceThreadId = thread;
    if (g_RealGfxDevice != nullptr)
    {
        g_RealGfxDevice->SetOwningThread(thread);
        g_RealGfxDevice->UpdateDeviceThreadID(thread);
    }
}

void SetGfxPluginRenderMarker(GfxRenderMarkerFunc func)
{
    s_RenderMarker = func;
}

void GfxPluginRenderMarker(int eventId)
{
    if (s_RenderMarker != nullptr)
        s_RenderMarker(eventId);
}

void SetGfxSubProgramRelease(GfxSubProgramRelease release)
{
    s_SubProgramRelease = release;
}

void GfxReleaseSubProgram(Tintwork::SubProgram* sub, GfxSubProgramFree free)
{
    if (sub == nullptr)
        return;
    if (s_SubProgramRelease != nullptr && s_SubProgramRelease(GetUncheckedGfxDevice(), sub, free))
        return;
    GetUncheckedRealGfxDevice().DestroySubProgram(sub);
    if (free != nullptr)
        free(sub);
}

namespace
{
void NoCustomBlit(GfxDevice&, OrreryRenderingEventAndData, uint32_t, uint32_t, void*, uint32_t, uint32_t) {}
void NoTextureUpdate(GfxDevice&, OrreryRenderingEventAndData, uint32_t, uint32_t) {}
const GfxPluginCommandSteps s_NoPluginCommandSteps = {NoCustomBlit, NoTextureUpdate};
const GfxPluginCommandSteps* s_PluginCommandSteps = &s_NoPluginCommandSteps;
} // namespace

void SetGfxPluginCommandSteps(const GfxPluginCommandSteps* steps)
{
    s_PluginCommandSteps = steps != nullptr ? steps : &s_NoPluginCommandSteps;
}

const GfxPluginCommandSteps& GetGfxPluginCommandSteps()
{
    return *s_PluginCommandSteps;
}

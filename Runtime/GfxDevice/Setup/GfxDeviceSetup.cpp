/*
 * Chooses a threading mode, creates the graphics device and takes it down again.
 * InitializeGfxDevice picks the mode and renderer, and CreateGfxDevice adjusts the mode to the
 * renderer. CreateClientGfxDevice then either returns the real device itself or wraps it in a
 * client that creates and destroys the real one through callbacks. The back ends supply factories
 * beforehand through SetGfxDeviceFactory. Global pointers name the main and the real device, and
 * they are cleared before the object they name is destroyed.
 */
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderState.h"

// Set from ChooseGfxThreadingMode and narrowed by CreateGfxDevice; CreateClientGfxDevice reads it
// to decide between a real device and a client.
GfxThreadingMode g_GfxThreadingMode = kGfxThreadingModeDirect;
GfxThreadingMode g_ForcedGfxThreadingMode = kGfxThreadingModeNotForced;

namespace gfx_device_setup_detail
{
// While a factory is null, creating a device for its renderers gives null.
GfxDeviceFactory s_GLESFactory = nullptr;
GfxDeviceFactory s_MetalFactory = nullptr;
// The back-end device plug-ins were told about, and its renderer number.
GfxDevice* s_AnnouncedDevice = nullptr;
GfxDeviceRenderer s_AnnouncedRenderer = kGfxRendererNull;

// Engine shut-down waits for the frame's render jobs and the submitted GPU work
// before it destroys the objects they may still read.
void WaitForRenderJobsAndFinishRendering()
{
    GfxDeviceWaitForAllRenderJobsToComplete();
    GetGfxDevice().FinishRendering();
}

void DestroyDevice(GfxDevice* device)
{
    // While the device still works, so that plug-ins can release what they made with it.
    if (device == s_AnnouncedDevice)
    {
        // Cleared before the event goes out, so one device is announced as shut down only once.
        s_AnnouncedDevice = nullptr;
        PluginsSetGraphicsDevice(nullptr, s_AnnouncedRenderer, kOrreryGfxDeviceEventShutdown);
    }
    // The label is read first because it belongs to the object that the next line destroys. The
    // destructor and the free are separate steps, as the memory goes back under that label.
    MemLabelId label = device->GetMemLabel();
    device->~GfxDevice();
    ORRERY_FREE(label, device);
}

bool IsOneOf(int value, std::initializer_list<int> values)
{
    for (int v : values)
        if (v == value)
            return true;
    return false;
}
} // namespace gfx_device_setup_detail

using namespace gfx_device_setup_detail;

void ParseGfxDeviceArgs()
{
    // The position in this list is the mode's numeric value, so the order must match the enum. The
    // first switch present wins: force-gfx-direct beats force-gfx-mt when both are given.
    static const char* const kSwitches[] = {"force-gfx-direct", "force-gfx-st", "force-gfx-mt"};
    for (int i = 0; i < 3; ++i)
    {
        if (HasARGV(kSwitches[i]))
        {
            g_ForcedGfxThreadingMode = static_cast<GfxThreadingMode>(i);
            return;
        }
    }
}

GfxThreadingMode AdjustThreadingModeForAPI(GfxThreadingMode mode, GfxDeviceRenderer renderer, GfxCreateDeviceFlags)
{
    // The checks run in order, each on the mode the previous one left. Renderer 22 in mode 4 ends
    // up threaded; renderers 8 and 11 are not in the last list and so end up direct. Native jobs
    // on renderer 16 become plain jobs.
    if (IsOneOf(renderer, {8, 11, 22}) && IsOneOf(mode, {3, 4, 5}))
        mode = kGfxThreadingModeThreaded;
    if (mode == kGfxThreadingModeNativeJobs && !IsOneOf(renderer, {13, 18, 21, 23}))
        mode = kGfxThreadingModeJobs;
    if (!IsOneOf(renderer, {2, 4, 12, 13, 14, 16, 18, 20, 21, 22, 23}))
        return kGfxThreadingModeDirect;
    return mode;
}

GfxThreadingMode ChooseGfxThreadingMode()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The order sets the priority: a forced mode wins over everything, even when no human is in
    // control. Missing player settings count as allowing multithreaded rendering, which then still
    // needs more than one processor.
    if (g_ForcedGfxThreadingMode != kGfxThreadingModeNotForced)
        return g_ForcedGfxThreadingMode;
    if (!IsHumanControllingUs())
        return kGfxThreadingModeNonThreaded;
    if (settings != nullptr && !settings->GetMTRenderingRuntime())
        return kGfxThreadingModeDirect;
    return systeminfo::GetProcessorCount() > 1 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
}

void SetGfxDeviceFactory(GfxDeviceRenderer renderer, GfxDeviceFactory factory)
{
    // Every renderer other than Metal shares the single GLES slot, so a later call replaces the
    // earlier factory.
    if (renderer == kGfxRendererMetal)
        s_MetalFactory = factory;
    else
        s_GLESFactory = factory;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer)
{
    // Recorded before the factory runs, so the calling thread already counts as the device's
    // thread while the device is built.
    SetRealGfxDeviceThreadID(pthread_self());
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
    {
        GfxDevice* device = s_GLESFactory != nullptr ? s_GLESFactory(renderer) : nullptr;
        // OpenGL ES has no native device object to hand to plug-ins.
        if (device != nullptr)
        {
            // Remembered only for a device that was really made; DestroyDevice compares against it
            // to send the matching shutdown event.
            s_AnnouncedDevice = device;
            s_AnnouncedRenderer = renderer;
            PluginsSetGraphicsDevice(nullptr, renderer, kOrreryGfxDeviceEventInitialize);
        }
        return device;
    }
    case kGfxRendererMetal:
    {
        GfxDevice* device = s_MetalFactory != nullptr ? s_MetalFactory(renderer) : nullptr;
        // Plug-ins get the native device (the MTLDevice).
        if (device != nullptr)
        {
            s_AnnouncedDevice = device;
            s_AnnouncedRenderer = renderer;
            PluginsSetGraphicsDevice(device->GetNativeGfxDevice(), renderer, kOrreryGfxDeviceEventInitialize);
        }
        return device;
    }
    default:
        return nullptr;
    }
}

namespace gfx_device_setup_detail
{
GfxDevice* CreateRealDeviceForClient(void* renderer)
{
    // The pointer refers to CreateClientGfxDevice's own parameter, so it can be read only until
    // that function returns.
    return CreateRealGfxDevice(*static_cast<const GfxDeviceRenderer*>(renderer));
}

void DestroyRealDeviceOfClient(GfxDevice* device)
{
    // The global pointer is cleared only if it still names this device, and before the device
    // goes.
    if (&GetUncheckedRealGfxDevice() == device)
        SetRealGfxDevice(nullptr);
    DestroyDevice(device);
}
} // namespace gfx_device_setup_detail

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, GfxCreateDeviceFlags flags)
{
    // In these two modes the caller gets the real device itself, which is published here as the
    // real device as well.
    if (g_GfxThreadingMode == kGfxThreadingModeDirect || g_GfxThreadingMode == kGfxThreadingModeNativeJobs)
    {
        GfxDevice* device = CreateRealGfxDevice(renderer);
        if (device != nullptr)
        {
            SetRealGfxDevice(device);
            SetRealGfxDeviceThreadID(pthread_self());
        }
        return device;
    }
    // Installed before the client is created, so that the client can rely on it from its first
    // use.
    RegisterGfxClientSubProgramAccess();
    return CreateGfxDeviceClient(g_GfxThreadingMode, flags, &CreateRealDeviceForClient, &renderer,
                                 &DestroyRealDeviceOfClient);
}

namespace
{
bool ReadSubProgram(const Tintwork::SubPrograms& programs, int stage, GpuProgram*& program,
                    const GpuProgramParameters*& params)
{
    // Only stages 1 to 5 are looked up. For other stages or an empty slot the result is false and
    // both outputs keep their old values.
    const Tintwork::SubProgram* sub = stage > 0 && stage < 6 ? programs.programs[stage] : nullptr;
    if (sub == nullptr)
        return false;
    program = sub->GetGpuProgram();
    params = sub->m_Parameters;
    return true;
}
} // namespace

void RegisterGfxClientSubProgramAccess()
{
    SetGfxSubProgramAccess(&ReadSubProgram);
}

GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer, GfxCreateDeviceFlags flags)
{
    // A failed attempt restores this mode, so an adjustment made for one renderer does not carry
    // over to a try with another: threaded may become direct here and is threaded again after the
    // failure.
    const GfxThreadingMode before = g_GfxThreadingMode;
    g_GfxThreadingMode = AdjustThreadingModeForAPI(before, renderer, flags);
    GfxDevice* device = CreateClientGfxDevice(renderer, flags);
    if (device == nullptr)
        g_GfxThreadingMode = before;
    return device;
}

GfxDeviceRenderer GfxRendererFromRenderingAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
    case apiOpenGLES2:
        return kGfxRendererOpenGLES20;
    case apiOpenGLES3:
        return kGfxRendererOpenGLES3x;
    case apiMetal:
        return kGfxRendererMetal;
    // apiNone and unknown values end here. In direct mode CreateRealGfxDevice has no case for this
    // renderer and returns null, which InitializeGfxDevice reports as an error.
    default:
        return kGfxRendererNull;
    }
}

GfxDevice* InitializeGfxDevice()
{
    g_GfxThreadingMode = ChooseGfxThreadingMode();
    // Listeners run after the mode is chosen but before any device exists.
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Invoke();
    TextureIdMap::Initialize();
    // The shell's table, not the entry point: this library sits below the platform layer.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const int api = shell->SelectedRenderingAPI != nullptr ? shell->SelectedRenderingAPI() : apiNone;
    const GfxDeviceRenderer renderer = GfxRendererFromRenderingAPI(api);
    GfxDevice* device = CreateGfxDevice(renderer, 0);
    if (device == nullptr)
    {
        ErrorStringMsg("InitializeGfxDevice: no graphics device could be made for renderer %d", renderer);
        return nullptr;
    }
    SetMainGfxDevice(device);
    // In direct mode one object is both the main and the real device; DestroyGfxDevice relies on
    // this when it compares the two.
    if (g_GfxThreadingMode == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadID(pthread_self());
    }
    GetActiveColorSpace();
    GetGraphicsCaps().SharedCapsPostInitialize();
    RenderTextureMap::Initialize();
    const GPUFencePoolSteps& fences = GetGPUFencePoolSteps();
    // The fence steps are optional hooks, and the pool is set up only where the caps report
    // fences, so this has to follow the caps set-up above.
    if (GetGraphicsCaps().m_HasGPUFences && fences.initialize != nullptr)
        fences.initialize();
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    gPlayerLoopCallbacks.PreLateUpdate.EndGraphicsJobsLate = &GfxDevice::EndGraphicsJobsLate;
    gEngineInitializationServices.WaitForRenderJobsAndFinishRendering =
        &gfx_device_setup_detail::WaitForRenderJobsAndFinishRendering;
    if (shell->GfxInited != nullptr)
        shell->GfxInited();
    return device;
}

void DestroyGfxDevice()
{
    if (!IsGfxDevice())
        return;
    GfxDevice* device = &GetGfxDevice();
    // Cleared before destruction, so plug-ins handling the shutdown event in DestroyDevice no
    // longer find this device as the main one.
    SetMainGfxDevice(nullptr);
    // True when the device is its own real device. Behind a client, DestroyRealDeviceOfClient
    // clears the pointer instead.
    if (&GetRealGfxDevice() == device)
        SetRealGfxDevice(nullptr);
    DestroyDevice(device);
    // The hooks installed by InitializeGfxDevice work on the device, so they go with it.
    gPlayerLoopCallbacks.PreLateUpdate.EndGraphicsJobsLate = nullptr;
    gEngineInitializationServices.WaitForRenderJobsAndFinishRendering = nullptr;
    GetGraphicsCaps().CleanupGraphicsCapsMemory();
    TextureIdMap::Cleanup();
    RenderTextureMap::Cleanup();
    const GPUFencePoolSteps& fences = GetGPUFencePoolSteps();
    // Unlike the set-up, this does not ask the caps, which were cleaned up above; the step must
    // cope with a pool that was never initialised.
    if (fences.cleanup != nullptr)
        fences.cleanup();
}

void DestroyRealGfxDevice()
{
    GfxDevice* device = &GetRealGfxDevice();
    // The null device here means that no real device is set, and it must not be destroyed by this
    // path.
    if (device == &GetNullGfxDevice())
        return;
    SetRealGfxDevice(nullptr);
    DestroyDevice(device);
}

void GfxDeviceWaitForAllRenderJobsToComplete()
{
    GetGfxDevice().EndAsyncJobFrame();
}

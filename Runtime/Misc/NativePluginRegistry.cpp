/*
 * Keeps the table of native plug-ins and calls their entry points for device events, render
 * markers and audio effect queries. The walks go by index over one shared registry and skip
 * records that lack the entry in question. Render markers also need the installed render device,
 * whose state is saved and restored around each plug-in. A marker arrives from the graphics device
 * through a function pointer set at start-up and cleared at shut-down.
 */
#include "Runtime/Misc/NativePluginRegistry.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

int s_OrreryGraphicsRenderer = 4;

namespace native_plugin_registry_detail
{
RuntimeStatic<OrreryPluginRegistry, true> s_PluginRegistry(kMemManager, "Plugins", "OrreryPluginRegistry",
                                                           kInitializeOnRuntimeInitialize, 0);
// Not owned: nothing here deletes it, so whoever installs a device has to set null before
// destroying it.
IPluginRenderDevice* s_PluginRenderDevice = nullptr;

// The device's InsertCustomMarker reaches the registered plug-ins through this.
void InstallRenderMarker(void*)
{
    SetGfxPluginRenderMarker(PluginsRenderMarker);
}
void RemoveRenderMarker(void*)
{
    SetGfxPluginRenderMarker(nullptr);
}
RegisterRuntimeInitializeAndCleanup s_RenderMarkerRegistration(InstallRenderMarker, RemoveRenderMarker,
                                                               kRuntimeInitializeOrderDefault);
} // namespace native_plugin_registry_detail

OrreryPluginRegistry& GetOrreryPluginRegistry()
{
    // Makes the reference valid for callers that run before the start-up registration.
    native_plugin_registry_detail::s_PluginRegistry.EnsureInitialized();
    return *native_plugin_registry_detail::s_PluginRegistry;
}

void SetPluginRenderDevice(IPluginRenderDevice* device)
{
    native_plugin_registry_detail::s_PluginRenderDevice = device;
}

IPluginRenderDevice* GetPluginRenderDevice()
{
    return native_plugin_registry_detail::s_PluginRenderDevice;
}

// A shut-down event leaves s_OrreryGraphicsRenderer at its last value, since only the initialise
// event stores it.
void PluginsSetGraphicsDevice(void* device, int renderer, OrreryGfxDeviceEventType eventType)
{
    // Before the callbacks, so that they can already query the renderer.
    if (eventType == kOrreryGfxDeviceEventInitialize)
        s_OrreryGraphicsRenderer = renderer;

    GlobalCallbacks::Get().pluginGfxDeviceEvent.Invoke(eventType);

    // The count is read again after each call: an entry point may add records.
    OrreryPluginRegistry& registry = GetOrreryPluginRegistry();
    for (size_t i = 0; i < registry.GetCount(); ++i)
    {
        // The function pointer is copied out before the call, because a record added during the
        // call may move the array.
        OrreryPluginRegistry::Plugin::GraphicsDeviceEventFunction* entry = registry.GetPlugin(i).graphicsDeviceEvent;
        if (entry != nullptr)
            entry(device, renderer, eventType);
    }
}

void PluginsRenderMarker(int eventID)
{
    // Without a device no entry is called, so a plug-in cannot render outside the save and restore
    // pair.
    IPluginRenderDevice* device = native_plugin_registry_detail::s_PluginRenderDevice;
    if (device == nullptr)
        return;

    OrreryPluginRegistry& registry = GetOrreryPluginRegistry();
    for (size_t i = 0; i < registry.GetCount(); ++i)
    {
        OrreryPluginRegistry::Plugin::RenderEventFunction* entry = registry.GetPlugin(i).renderEvent;
        if (entry == nullptr)
            continue;
        // Each plug-in starts from a clean device state and the engine's cached
        // state is restored afterwards.
        device->BeforePluginRender();
        entry(eventID);
        device->AfterPluginRender();
    }
}

unsigned int PluginsGetCount()
{
    return static_cast<unsigned int>(GetOrreryPluginRegistry().GetCount());
}

int GetAudioEffectDefinitions(unsigned int index, OrreryAudioEffectDefinition*** definitions)
{
    OrreryPluginRegistry& registry = GetOrreryPluginRegistry();
    // Also covers an empty registry, where index 0 is already out of range. In both zero cases the
    // definitions pointer is left untouched.
    if (index >= registry.GetCount())
        return 0;
    OrreryPluginRegistry::Plugin::AudioEffectDefinitionsFunction* entry =
        registry.GetPlugin(index).audioEffectDefinitions;
    if (entry == nullptr)
        return 0;
    return entry(definitions);
}

void PluginsInitializePreloadedPlugins() {}

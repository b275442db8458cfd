#pragma once
// The registry of native plug-ins that take part in rendering and audio, and the
// three places where the engine calls them:
//
//   PluginsSetGraphicsDevice(nullptr, 8, kOrreryGfxDeviceEventInitialize);  // device just created
//   PluginsRenderMarker(eventID);               // a render event a script queued
//   for (unsigned i = 0; i < PluginsGetCount(); ++i)
//   {
//       OrreryAudioEffectDefinition** definitions = nullptr;
//       int count = GetAudioEffectDefinitions(i, &definitions);
//   }
//
// Plug-ins that hold the graphics interface table receive device events through
// GlobalCallbacks::pluginGfxDeviceEvent; records in OrreryPluginRegistry get
// their own entry points called. The player adds no records, so the walks below
// usually see none. The table is not locked: it must not change while a device
// event or a render event runs.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>

// Keeps the int underlying type that GlobalCallbacks.h forward-declares.
enum OrreryGfxDeviceEventType : int
{
    kOrreryGfxDeviceEventInitialize = 0, // the device has just been created
    kOrreryGfxDeviceEventShutdown = 1    // the device is about to go
};

// Defined by the audio module.
struct OrreryAudioEffectDefinition;

class OrreryPluginRegistry
{
public:
    // One native plug-in; each entry point may be null.
    struct Plugin
    {
        typedef void GraphicsDeviceEventFunction(void* device, int renderer, OrreryGfxDeviceEventType eventType);
        typedef void RenderEventFunction(int eventID);
        // Stores the address of the plug-in's array of definitions; returns their number.
        typedef int AudioEffectDefinitionsFunction(OrreryAudioEffectDefinition*** definitions);

        GraphicsDeviceEventFunction* graphicsDeviceEvent = nullptr;
        RenderEventFunction* renderEvent = nullptr;
        AudioEffectDefinitionsFunction* audioEffectDefinitions = nullptr;
    };

    explicit OrreryPluginRegistry(MemLabelId label) : m_Plugins(label) {}

    size_t GetCount() const { return m_Plugins.size(); }
    // Index below GetCount().
    const Plugin& GetPlugin(size_t index) const { return m_Plugins[index]; }

    // For a plug-in loader (the player has none) and tests; not while a walk runs
    // on another thread.
    void AddPlugin(const Plugin& plugin) { m_Plugins.push_back(plugin); }
    void RemoveAllPlugins() { m_Plugins.clear(); }

private:
    dynamic_array<Plugin> m_Plugins;
};

// Created by the start-up registry (order 0) or on first use.
OrreryPluginRegistry& GetOrreryPluginRegistry();

// The renderer id of the current graphics device as plug-ins query it; 4 until a
// device exists. Written only when a device is created.
extern int s_OrreryGraphicsRenderer;

// What render events need of the graphics device layer: saving and restoring
// device state around a plug-in's rendering. The device layer installs its
// device while one exists; null means no device (nothing is called then).
class IPluginRenderDevice
{
public:
    virtual ~IPluginRenderDevice() {}
    virtual void BeforePluginRender() = 0;
    virtual void AfterPluginRender() = 0;
};
void SetPluginRenderDevice(IPluginRenderDevice* device);
IPluginRenderDevice* GetPluginRenderDevice();

// Device creation (event 0, renderer id stored first) and tear-down (event 1):
// raises pluginGfxDeviceEvent, then calls every record's device-event entry.
void PluginsSetGraphicsDevice(void* device, int renderer, OrreryGfxDeviceEventType eventType);
// On the thread that owns the real device; each record's render-event entry is
// called between BeforePluginRender and AfterPluginRender.
void PluginsRenderMarker(int eventID);
unsigned int PluginsGetCount();
// 0 when the index is out of range or the record has no audio-effect entry.
int GetAudioEffectDefinitions(unsigned int index, OrreryAudioEffectDefinition*** definitions);
// Preloading named plug-ins: nothing to do on this platform.
void PluginsInitializePreloadedPlugins();

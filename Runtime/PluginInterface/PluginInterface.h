#pragma once
// The native plug-in interface registry: tables of C function pointers found by
// 128-bit GUID. Plug-ins get the registry's own table and look up (or add)
// interfaces through it; the engine publishes its graphics and VR interfaces at
// start-up:
//
//   IOrreryInterfaces* interfaces = GetOrreryInterfaces();
//   IOrreryGraphics* graphics = static_cast<IOrreryGraphics*>(
//       interfaces->GetInterfaceSplit(kOrreryGraphicsGUIDHigh, kOrreryGraphicsGUIDLow));
//   graphics->RegisterDeviceEventCallback(OnGraphicsDeviceEvent);
//   int lastId = graphics->ReserveEventIDRange(5);   // ids lastId - 5 .. lastId - 1
//
// Filled at start-up on the main thread and read without locks afterwards;
// ReserveEventIDRange may be called from any thread.
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

struct OrreryInterfaceGUID
{
    uint64_t high;
    uint64_t low;
    bool operator<(const OrreryInterfaceGUID& o) const { return high != o.high ? high < o.high : low < o.low; }
    bool operator==(const OrreryInterfaceGUID& o) const { return high == o.high && low == o.low; }
};

struct IOrreryInterface;

struct IOrreryInterfaces
{
    IOrreryInterface* (*GetInterface)(OrreryInterfaceGUID guid);
    void (*RegisterInterface)(OrreryInterfaceGUID guid, IOrreryInterface* ptr);
    IOrreryInterface* (*GetInterfaceSplit)(unsigned long long high, unsigned long long low);
    void (*RegisterInterfaceSplit)(unsigned long long high, unsigned long long low, IOrreryInterface* ptr);
};

typedef void (*IOrreryGraphicsDeviceEventCallback)(OrreryGfxDeviceEventType eventType);

constexpr uint64_t kOrreryGraphicsGUIDHigh = 0x7CBA0A9CA4DDB544ull;
constexpr uint64_t kOrreryGraphicsGUIDLow = 0x8C5AD4926EB17B11ull;
struct IOrreryGraphics
{
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(IOrreryGraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(IOrreryGraphicsDeviceEventCallback callback);
    int (*ReserveEventIDRange)(int count);
};

constexpr size_t kOrreryVRDeviceDefinitionSize = 832;
// A VR device's description: its name (zero-terminated) first, the rest the plug-in's.
struct OrreryVRDeviceDefinition
{
    char bytes[kOrreryVRDeviceDefinitionSize];
};

constexpr uint64_t kOrreryVRGUIDHigh = 0x3C1FEEFF22F14E65ull;
constexpr uint64_t kOrreryVRGUIDLow = 0x80CCBA4F19682DF3ull;
struct IOrreryVR
{
    void (*RegisterVRDevice)(OrreryVRDeviceDefinition definition);
    void (*RequestRecreateEyeTexturesBeforeNextUpdate)();
};

IOrreryInterfaces* GetOrreryInterfaces();
// Creates the registry and publishes the graphics and VR tables (start-up, and
// again after ClearOrreryInterfacesForTests).
void InitializeOrreryInterfaces();
void CleanupOrreryInterfaces();

// The registered VR devices; the names compared ignoring case.
const OrreryVRDeviceDefinition* FindVRDeviceDefinition(const char* name);
size_t GetVRDeviceDefinitionCount();
// The build settings' "enabledVRDevices" (no build settings carry it yet).
void SetEnabledVRDevicesForTests(const char* const* names, size_t count);

// Rendering-extension plug-ins (none register in this program).
typedef void (*OrreryRenderingExtEventFunc)(int eventType, void* data);
typedef bool (*OrreryRenderingExtQueryFunc)(int queryType);
struct RenderingExtPluginDesc
{
    void* plugin;
    OrreryRenderingExtEventFunc event;
    OrreryRenderingExtQueryFunc query;
};
void PluginsAddRenderingExtPlugin(const RenderingExtPluginDesc& desc);
void PluginsClearRenderingExtPlugins();
void PluginsIssueRenderingExtEvent(int eventType, void* data);
// Method 0: true when none answered true; 1: when any did; 2: calls all, false.
bool PluginsIssueRenderingExtQuery(int queryType, int method);

// Shader-compiler extensions.
struct ShaderExtPluginDesc
{
    void* plugin;
    uint32_t gpuProgramCompilerMask;
    uint32_t shaderProgramMask;
};
void PluginsAddShaderExtPlugin(const ShaderExtPluginDesc& desc);
void PluginsClearShaderExtPlugins();
bool OrreryShaderExtIsCustomPluginVariantNeeded(unsigned int programType, unsigned int);
bool OrreryShaderExtCanCompileGPUProgram(unsigned int programType);

class OrreryShaderCompilerExtPluginConfigure
{
public:
    virtual ~OrreryShaderCompilerExtPluginConfigure() = default;
    virtual void ReserveKeyword(const char* name);
    virtual void SetGPUProgramCompilerMask(unsigned int mask) { m_GPUProgramCompilerMask |= mask; }
    virtual void SetShaderProgramMask(unsigned int mask) { m_ShaderProgramMask |= mask; }

    ShaderKeywordBits m_ReservedKeywords;
    uint32_t m_GPUProgramCompilerMask = 0;
    uint32_t m_ShaderProgramMask = 0;
};
OrreryShaderCompilerExtPluginConfigure& GetShaderExtPluginConfig();
// True when the 256-bit keyword set shares a keyword with the reserved ones.
bool OrreryShaderExtPluginKeywordsEnabled(const ShaderKeywordBits& keywords);

/*
 * Keeps a map from 128-bit ids to interface tables, which native plug-ins search and extend
 * through plain function pointers. Initialization enters the graphics and VR tables into that map
 * and installs the functions that carry out plug-in blits and texture updates; cleanup withdraws
 * both. VR registrations pass through a list of enabled names, so that list has to be set before a
 * device registers. Rendering and shader extensions sit in separate lists, which the functions
 * near the end walk to send events, gather answers or test program masks.
 */
#include "Runtime/PluginInterface/PluginInterface.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PluginInterface/RenderingExtensionParams.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace plugin_interface_detail
{
// Created on first use by Registry() and null again after cleanup, so a lookup at either time
// finds an empty map, not a dangling one.
std::map<OrreryInterfaceGUID, IOrreryInterface*>* s_Registry = nullptr;
// Ids below 9 are the engine's own rendering-extension events.
std::atomic<int> s_OrreryRenderingExtEventStart{9};
std::vector<OrreryVRDeviceDefinition> s_VRDevices;
// While this list is empty, RegisterVRDevice drops every definition.
std::vector<std::string> s_EnabledVRDevices;
std::vector<RenderingExtPluginDesc> s_RenderingExtPlugins;
std::vector<ShaderExtPluginDesc> s_ShaderExtPlugins;

std::map<OrreryInterfaceGUID, IOrreryInterface*>& Registry()
{
    if (s_Registry == nullptr)
        s_Registry = new std::map<OrreryInterfaceGUID, IOrreryInterface*>();
    return *s_Registry;
}

IOrreryInterface* GetInterface(OrreryInterfaceGUID guid)
{
    auto& registry = Registry();
    auto it = registry.find(guid);
    return it != registry.end() ? it->second : nullptr;
}

void RegisterInterface(OrreryInterfaceGUID guid, IOrreryInterface* ptr)
{
    // A null pointer also occupies its id: lookups keep returning null and later registrations
    // under that id are ignored.
    Registry().emplace(guid, ptr); // the first registration wins
}

IOrreryInterface* GetInterfaceSplit(unsigned long long high, unsigned long long low)
{
    return GetInterface({high, low});
}

void RegisterInterfaceSplit(unsigned long long high, unsigned long long low, IOrreryInterface* ptr)
{
    RegisterInterface({high, low}, ptr);
}

// Filled by position, so the order must match the fields of IOrreryInterfaces.
IOrreryInterfaces s_Interfaces = {GetInterface, RegisterInterface, GetInterfaceSplit, RegisterInterfaceSplit};

int GetRenderer()
{
    return s_OrreryGraphicsRenderer;
}

void RegisterDeviceEventCallback(IOrreryGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().pluginGfxDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(IOrreryGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().pluginGfxDeviceEvent.Unregister(callback);
}

// Returns the end of the reserved range, one past its last id. Starting from 9, a request for 5
// returns 14 and grants 9 to 13; a following request for 3 returns 17 and grants 14 to 16.
int ReserveEventIDRange(int count)
{
    // Sequentially consistent: ids reserved on different threads never overlap.
    return s_OrreryRenderingExtEventStart.fetch_add(count) + count;
}

IOrreryGraphics s_Graphics = {GetRenderer, RegisterDeviceEventCallback, UnregisterDeviceEventCallback,
                              ReserveEventIDRange};

// Stops at a zero byte or at maxLength, so a fixed-size name field without a terminator is not
// read past its end. Only A to Z are folded; other bytes pass unchanged, whatever the locale.
std::string LowerName(const char* text, size_t maxLength)
{
    std::string result;
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i)
    {
        const char c = text[i];
        result.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return result;
}

void RegisterVRDevice(OrreryVRDeviceDefinition definition)
{
    const std::string name = LowerName(definition.bytes, sizeof(definition.bytes));
    bool enabled = false;
    for (const std::string& enabledName : s_EnabledVRDevices)
        enabled = enabled || LowerName(enabledName.c_str(), enabledName.size()) == name;
    if (!enabled)
        return;
    // A device registered again under the same name replaces its earlier definition and moves to
    // the end of the list.
    for (auto it = s_VRDevices.begin(); it != s_VRDevices.end(); ++it)
    {
        if (LowerName(it->bytes, sizeof(it->bytes)) == name)
        {
            s_VRDevices.erase(it);
            // The erase invalidates the iterator, so the loop must end here; one match is enough
            // because names are kept unique.
            break;
        }
    }
    s_VRDevices.push_back(definition);
}

void RequestRecreateEyeTexturesBeforeNextUpdate()
{
    // No VR device module is part of the program (GetIVRDevice is always null).
}

IOrreryVR s_VR = {RegisterVRDevice, RequestRecreateEyeTexturesBeforeNextUpdate};

void InitializeInterfaces(void*)
{
    InitializeOrreryInterfaces();
}
void CleanupInterfaces(void*)
{
    CleanupOrreryInterfaces();
}
// Constructed during static initialization, which hooks the two wrappers above into engine
// start-up and shutdown.
RegisterRuntimeInitializeAndCleanup s_Register(InitializeInterfaces, CleanupInterfaces, kRuntimeInitializeOrderEarly);

OrreryShaderCompilerExtPluginConfigure* s_ShaderExtPluginConfig = nullptr;

// The records behind command buffers' plug-in blits and texture updates.
void IssueCustomBlit(GfxDevice& device, OrreryRenderingEventAndData callback, uint32_t command,
                     uint32_t sourceTextureID, void* destinationColorSurface, uint32_t commandParam,
                     uint32_t commandFlags)
{
    OrreryRenderingExtCustomBlitParams params = {};
    params.source = sourceTextureID;
    params.destination = destinationColorSurface;
    params.command = command;
    params.commandParam = commandParam;
    params.commandFlags = commandFlags;
    device.InsertCustomBlitCallbackAndData(callback, params);
}

void IssueTextureUpdate(GfxDevice& device, OrreryRenderingEventAndData callback, uint32_t textureID, uint32_t userData)
{
    // Zeroed first, so texData is null and the shape fields are 0 until the device fills them in.
    OrreryRenderingExtTextureUpdateParams params = {};
    params.textureID = textureID;
    params.userData = userData;
    device.InsertPluginTextureUpdateCallback(callback, params);
}

const GfxPluginCommandSteps s_PluginCommandSteps = {IssueCustomBlit, IssueTextureUpdate};
} // namespace plugin_interface_detail

using namespace plugin_interface_detail;

IOrreryInterfaces* GetOrreryInterfaces()
{
    return &s_Interfaces;
}

void InitializeOrreryInterfaces()
{
    // The map stores every table as the opaque IOrreryInterface, so a caller must cast the result
    // back to the struct that belongs to the id.
    RegisterInterface({kOrreryGraphicsGUIDHigh, kOrreryGraphicsGUIDLow},
                      reinterpret_cast<IOrreryInterface*>(&s_Graphics));
    RegisterInterface({kOrreryVRGUIDHigh, kOrreryVRGUIDLow}, reinterpret_cast<IOrreryInterface*>(&s_VR));
    SetGfxPluginCommandSteps(&s_PluginCommandSteps);
}

// The enabled VR names, the event id counter and the shader configuration survive this, so ids
// reserved earlier are not handed out again after a new initialization.
void CleanupOrreryInterfaces()
{
    delete s_Registry;
    s_Registry = nullptr;
    s_VRDevices.clear();
    s_RenderingExtPlugins.clear();
    s_ShaderExtPlugins.clear();
    SetGfxPluginCommandSteps(nullptr);
}

// The result points into s_VRDevices, so a later registration or cleanup can invalidate it. The
// name must not be null.
const OrreryVRDeviceDefinition* FindVRDeviceDefinition(const char* name)
{
    const std::string wanted = LowerName(name, std::strlen(name));
    for (const OrreryVRDeviceDefinition& d : s_VRDevices)
        if (LowerName(d.bytes, sizeof(d.bytes)) == wanted)
            return &d;
    return nullptr;
}

size_t GetVRDeviceDefinitionCount()
{
    return s_VRDevices.size();
}

void SetEnabledVRDevicesForTests(const char* const* names, size_t count)
{
    // Replaces the earlier list and copies the strings, so the caller's array need not outlive the
    // call. Devices already registered stay.
    s_EnabledVRDevices.assign(names, names + count);
}

void PluginsAddRenderingExtPlugin(const RenderingExtPluginDesc& desc)
{
    s_RenderingExtPlugins.push_back(desc);
}

void PluginsClearRenderingExtPlugins()
{
    s_RenderingExtPlugins.clear();
}

void PluginsIssueRenderingExtEvent(int eventType, void* data)
{
    // Runs in the order of registration. A callback must not add or clear rendering extensions, as
    // that would invalidate this loop's iterators.
    for (const RenderingExtPluginDesc& p : s_RenderingExtPlugins)
        if (p.event != nullptr)
            p.event(eventType, data);
}

bool PluginsIssueRenderingExtQuery(int queryType, int method)
{
    // With no plug-ins the answer is false even for method 0, which otherwise returns true when
    // nobody said yes.
    if (s_RenderingExtPlugins.empty() || method < 0 || method > 2)
        return false;
    bool anyTrue = false;
    // Does not stop at the first true, so each plug-in with a query function gets called. One
    // without counts as not having answered true.
    for (const RenderingExtPluginDesc& p : s_RenderingExtPlugins)
        if (p.query != nullptr && p.query(queryType))
            anyTrue = true;
    if (method == 0)
        return !anyTrue;
    if (method == 1)
        return anyTrue;
    return false;
}

void PluginsAddShaderExtPlugin(const ShaderExtPluginDesc& desc)
{
    s_ShaderExtPlugins.push_back(desc);
}

void PluginsClearShaderExtPlugins()
{
    s_ShaderExtPlugins.clear();
}

bool OrreryShaderExtIsCustomPluginVariantNeeded(unsigned int programType, unsigned int)
{
    // The remainder keeps the shift within 32 bits, so program types 1 and 33 both test bit 1. The
    // unnamed second parameter has no effect on the answer.
    for (const ShaderExtPluginDesc& p : s_ShaderExtPlugins)
        if (p.shaderProgramMask & (1u << (programType % 32)))
            return true;
    return false;
}

bool OrreryShaderExtCanCompileGPUProgram(unsigned int programType)
{
    for (const ShaderExtPluginDesc& p : s_ShaderExtPlugins)
        if (p.gpuProgramCompilerMask & (1u << (programType % 32)))
            return true;
    return false;
}

void OrreryShaderCompilerExtPluginConfigure::ReserveKeyword(const char* name)
{
    if (name == nullptr)
        return;
    const int bit = keywords::Create(name);
    // A negative result from Create reserves nothing; the check also keeps it from turning into a
    // huge index in the cast.
    if (bit >= 0)
        m_ReservedKeywords.set(size_t(bit));
}

// Made on first use and not deleted by cleanup, so the reference stays valid and reserved keywords
// accumulate.
OrreryShaderCompilerExtPluginConfigure& GetShaderExtPluginConfig()
{
    if (s_ShaderExtPluginConfig == nullptr)
        s_ShaderExtPluginConfig = new OrreryShaderCompilerExtPluginConfigure();
    return *s_ShaderExtPluginConfig;
}

bool OrreryShaderExtPluginKeywordsEnabled(const ShaderKeywordBits& keywords)
{
    // With nothing reserved the intersection is empty and the answer is false.
    return (keywords & GetShaderExtPluginConfig().m_ReservedKeywords).any();
}

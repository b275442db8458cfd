/*
 * Implements the native functions behind the scripts' time, system information, application, log
 * and crash report calls, plus a few asynchronous operation and terrain entries. Answers come from
 * engine singletons or from g_Platform, a table of optional service pointers that
 * SetCoreBindingPlatform fills and that is tested for null before each use. Log traffic runs both
 * ways: script messages enter the engine log here, and engine entries are passed to a managed
 * callback once scripts have switched that on. Registration only ties names to addresses, so the
 * table can be filled before or after it, as long as scripts are not yet running.
 */
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"

#include "Runtime/Scripting/Bindings/Core/LogFile.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace core_bindings
{
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef double* R8Ref;
typedef void Void;

// Declares every listed function up front; a definition whose return type disagrees with its line
// in the list is then a compile error.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Core/CoreInternalCalls.def"
#undef ORRERY_ICALL

// Starts with null entries, so calls made before the platform layer hands its services in get the
// default answers.
CoreBindingPlatform g_Platform;

core::string CoreText(Obj text)
{
    return scripting_cpp_string_for(ToScriptingString(text));
}

Obj NewCoreText(const char* text)
{
    return ToScriptingObject(scripting_string_new(text));
}

Bool AsBool(bool value)
{
    return value ? 1 : 0;
}

// The time getters answer 0 while the context has no time manager (logged).
template <class R, R (TimeManager::*Getter)() const> R ReadClock()
{
    // R has to be the getter's exact return type, because it is part of the member pointer's type.
    // Conversions to the script's type therefore happen in the callers.
    const TimeManager* time = GetTimeManager();
    return time ? R((time->*Getter)()) : R();
}

R4 Time_Get_Custom_PropTime()
{
    return ReadClock<float, &TimeManager::GetCurTime>();
}
R4 Time_Get_Custom_PropTimeSinceLevelLoad()
{
    return ReadClock<float, &TimeManager::GetTimeSinceLevelLoad>();
}
R4 Time_Get_Custom_PropDeltaTime()
{
    return ReadClock<float, &TimeManager::GetDeltaTime>();
}
R4 Time_Get_Custom_PropUnscaledTime()
{
    return ReadClock<float, &TimeManager::GetUnscaledTime>();
}
R4 Time_Get_Custom_PropUnscaledDeltaTime()
{
    return ReadClock<float, &TimeManager::GetUnscaledDeltaTime>();
}
R4 Time_Get_Custom_PropFixedDeltaTime()
{
    return ReadClock<float, &TimeManager::GetFixedDeltaTime>();
}
R4 Time_Get_Custom_PropTimeScale()
{
    return ReadClock<float, &TimeManager::GetTimeScale>();
}

Void Time_Set_Custom_PropTimeScale(R4 value)
{
    // The manager refuses values outside 0 to 100 with the logged message.
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(value);
}

I4 Time_Get_Custom_PropFrameCount()
{
    return ReadClock<int, &TimeManager::GetFrameCount>();
}
// Read as double and narrowed only on return. After 100000 seconds neighbouring float values lie
// about 0.008 seconds apart, so scripts see this clock grow coarser over a long session.
R4 Time_Get_Custom_PropRealtimeSinceStartup()
{
    return float(ReadClock<double, &TimeManager::GetRealtime>());
}

Obj SystemInfo_Get_Custom_PropOperatingSystem()
{
    return NewCoreText(systeminfo::GetOperatingSystem().c_str());
}

I4 SystemInfo_Get_Custom_PropOperatingSystemFamily()
{
    return systeminfo::GetOperatingSystemFamily();
}

// Worked out from the capability bits on each call, so it follows whatever the graphics caps
// currently say.
I4 SystemInfo_Get_Custom_PropGraphicsShaderLevel()
{
    return GetShaderModelNumericValueFromRequirementsMask(GetGraphicsCaps().m_ShaderCaps);
}

Bool SystemInfo_Get_Custom_PropSupportsRenderTextures()
{
    return 1;
}

// Hangs on support for textures whose sides are not powers of two, and on nothing else.
Bool SystemInfo_Get_Custom_PropSupportsImageEffects()
{
    return AsBool(GetGraphicsCaps().m_NPOTSupport > 0);
}

Bool SystemInfo_Get_Custom_PropSupports3DTextures()
{
    return AsBool(GetGraphicsCaps().m_Has3DTextures);
}

Bool SystemInfo_Get_Custom_PropSupportsComputeShaders()
{
    return AsBool((GetGraphicsCaps().m_ShaderCaps & kShaderCapsCompute) != 0);
}

Bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(I4 format)
{
    // The format comes straight from a script and indexes a table below, so values outside the
    // enumeration must be turned away first.
    if (format < 0 || format >= kRenderTextureFormatCount)
        Scripting::RaiseArgumentException(
            "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return AsBool(GetGraphicsCaps().m_SupportsRenderTextureFormat[format]);
}

Obj SystemInfo_Get_Custom_PropDeviceModel()
{
    // The model may be unknown, in which case scripts get an empty string and not null.
    const char* model = systeminfo::GetDeviceModel();
    return NewCoreText(model ? model : "");
}

Bool SystemInfo_Get_Custom_PropSupportsGyroscope()
{
    return AsBool(g_Platform.isGyroAvailable && g_Platform.isGyroAvailable());
}

Bool Application_Get_Custom_PropIsPlaying()
{
    return AsBool(IsWorldPlaying());
}

Bool Application_Get_Custom_PropIsEditor()
{
    return 0;
}

I4 Application_Get_Custom_PropPlatform()
{
    return systeminfo::GetRuntimePlatform();
}

Obj Application_Get_Custom_PropDataPath()
{
    return NewCoreText(GetAppDataPath().c_str());
}

Obj Application_Get_Custom_PropPersistentDataPath()
{
    return NewCoreText(GetPersistentDataPathApplicationSpecific().c_str());
}

// A null address is passed on as an empty string. The characters belong to a local, so a service
// that works asynchronously has to copy them before it returns.
Void Application_CUSTOM_OpenURL(Obj url)
{
    const core::string text = url ? CoreText(url) : core::string();
    if (g_Platform.openURL)
        g_Platform.openURL(text.c_str());
}

Void Application_Set_Custom_PropTargetFrameRate(I4 frameRate)
{
    SetTargetFrameRate(frameRate);
}

I4 Application_Get_Custom_PropSystemLanguage()
{
    return systeminfo::GetSystemLanguage();
}

// Forwards engine log entries to Application.CallLogCallback while the
// managed runtime runs and the logging thread is attached to it.
void LogCallbackImplementation(const DebugStringToFileData& entry, LogType type, bool mainThread)
{
    // Entries can be logged from any thread, and one the managed runtime does not know must not
    // run managed code; such entries are skipped here.
    if (!GetMonoManagerPtr() || !scripting_thread_is_attached())
        return;
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (!core || !core->application_CallLogCallback)
        return;
    ScriptingInvocation invocation(core->application_CallLogCallback);
    invocation.AddString(entry.message ? entry.message : "");
    invocation.AddString(entry.stacktrace ? entry.stacktrace : "");
    invocation.AddEnum(int32_t(type));
    invocation.AddBoolean(mainThread);
    // With the invocation's own exception logging off, an exception thrown by the script callback
    // lands in the local below and is logged explicitly, without a context object.
    invocation.m_LogException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception)
        Scripting::LogException(exception, 0);
}

// Keeps repeated requests from registering the callback twice, which would deliver entries in
// duplicate. It takes Register's result, so a failed registration is tried again on the next
// request.
bool g_LogCallbackRegistered = false;

Void Application_CUSTOM_SetLogCallbackDefined(Bool defined)
{
    if (defined)
    {
        if (!g_LogCallbackRegistered)
            g_LogCallbackRegistered = GlobalCallbacks::Get().logMessage.Register(&LogCallbackImplementation);
        return;
    }
    GlobalCallbacks::Get().logMessage.Unregister(&LogCallbackImplementation);
    g_LogCallbackRegistered = false;
}

// The engine log's flags for the script log types (error, assert, warning,
// log, exception; any other value logs as an assert).
int LogFlagsFor(I4 level)
{
    // Indexed by the script's log type, with the range test guarding the table. Type 2 gives 0x200
    // | 0x4000 = 0x4200, while an unknown type such as 7 gives 0x200000 | 0x4000 = 0x204000.
    static const int kFlags[] = {0x100, 0x200000, 0x200, 0x400, 0x20000};
    const int flags = level >= 0 && level < 5 ? kFlags[level] : 0x200000;
    return flags | 0x4000;
}

// The context's instance id, read only on the main thread and only while its
// engine object exists.
int ContextInstanceID(Obj context)
{
    // A message logged from another thread still goes out; it merely loses its link to the context
    // object.
    if (!context || !CurrentThreadIsMainThread())
        return 0;
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(context);
    return object ? object->GetInstanceID() : 0;
}

// A null message is logged as empty text. The source file and line are fixed, so they do not tell
// where in a script the message came from.
Void DebugLogHandler_CUSTOM_Internal_Log(I4 level, Obj message, Obj context)
{
    const int instanceID = ContextInstanceID(context);
    const core::string text = message ? CoreText(message) : core::string();
    DebugStringToFile(text.c_str(), 0, "artifacts/generated/common/runtime/DebugBindings.gen", 51, LogFlagsFor(level),
                      instanceID);
}

Void DebugLogHandler_CUSTOM_Internal_LogException(Obj exception, Obj context)
{
    Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), ContextInstanceID(context), nullptr,
                            true);
}

Void OrreryLogWriter_CUSTOM_WriteStringToOrreryLog(Obj text)
{
    if (!text)
        return;
    const core::string utf8 = CoreText(text);
    // The text is passed as an argument and not as the format, so percent signs in it are printed
    // as they are.
    printf_console("%s", utf8.c_str());
    // The console text is not a log entry: the log file takes it directly.
    WriteLogFile(utf8.c_str(), utf8.size());
}

// Gathers the ids first, because the managed array needs its length when it is created.
Obj CrashReport_CUSTOM_GetReports()
{
    std::vector<core::string> ids;
    // A lambda without captures converts to the plain function pointer the service expects, so the
    // vector travels through the context pointer. Each id is copied, as its characters need only
    // live for the duration of the callback.
    if (g_Platform.listCrashReports)
        g_Platform.listCrashReports([](const char* id, void* context)
                                    { static_cast<std::vector<core::string>*>(context)->push_back(id); },
                                    &ids);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingArrayPtr array = scripting_array_new(common.string, sizeof(void*), ids.size());
    // Testing the array in the condition skips the filling when it could not be created; the
    // result is then null.
    for (size_t i = 0; array && i < ids.size(); ++i)
    {
        ScriptingStringPtr id = scripting_string_new(ids[i].c_str());
        std::memcpy(scripting_array_element_ptr(array, i, sizeof(void*)), &id, sizeof(id));
    }
    return ToScriptingObject(array);
}

// Null means that there is no such service or that it could not deliver the report. The time is
// written by the service alone, so without one it keeps the caller's value.
Obj CrashReport_CUSTOM_GetReportData(Obj id, R8Ref time)
{
    core::string text;
    if (!g_Platform.getCrashReportData || !g_Platform.getCrashReportData(CoreText(id).c_str(), text, time))
        return nullptr;
    return NewCoreText(text.c_str());
}

Bool CrashReport_CUSTOM_RemoveReport(Obj id)
{
    return AsBool(g_Platform.removeCrashReport && g_Platform.removeCrashReport(CoreText(id).c_str()));
}

// The last stop for an exception no script caught: on the main thread it records the details,
// saves what is pending and ends the process. On other threads it returns at once and the process
// goes on.
Void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler(Obj exceptionType, Obj message, Obj stackTrace)
{
    if (!CurrentThreadIsMainThread())
        return;
    // The managed strings are converted up front, so the steps that follow work on native copies
    // only.
    const core::string type = CoreText(exceptionType);
    const core::string text = CoreText(message);
    const core::string trace = CoreText(stackTrace);
    if (g_Platform.storeCrashDetails)
        g_Platform.storeCrashDetails(type.c_str(), text.c_str(), trace.c_str());
    // Saved progress and the log are written out before the process ends, so
    // the crash loses nothing the player already stored.
    if (g_Platform.flushBeforeCrash)
        g_Platform.flushBeforeCrash();
    FlushLogFile();
    // The stdio buffers are emptied by hand because abort() does not promise to do so.
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_Platform.endProcessNow)
        g_Platform.endProcessNow();
    // Reached when the platform has no way of its own to end the process, or when that call
    // returns.
    std::abort();
}

Void AsyncOperation_CUSTOM_InternalDestroy(Obj self)
{
    if (!self)
        return;
    AsyncOperation* operation = nullptr;
    // The native pointer is expected in the first bytes of the managed object's data; moving that
    // field in the script class would break this.
    std::memcpy(&operation, scripting_object_unbox(self), sizeof(operation));
    if (!operation)
        return;
    // Cleared before the release, so a second destroy of the same object finds null and does not
    // drop the reference twice.
    std::memset(scripting_object_unbox(self), 0, sizeof(operation));
    operation->GetCachedScriptingObjectHandle().ReleaseAndClear();
    operation->Release();
}

I4 TerrainData_CUSTOM_GetBoundaryValue(I4 kind)
{
    // The position in the table is the kind a script asks for, so entries must keep their order:
    // kind 2 gives 1000, while -1 and 8 fall outside and give 0.
    static const I4 kBounds[] = {34816, 8, 1000, 10000, 16, 2048, 16, 2048};
    return kind >= 0 && kind < 8 ? kBounds[kind] : 0;
}

R4 TerrainData_CUSTOM_GetAlphamapResolutionInternal(Obj self)
{
    // Terrain data has no native object in this system yet: a live receiver
    // is required, and no alphamap exists.
    if (!Scripting::GetCachedPtrFromScriptingWrapper(self))
        Scripting::RaiseNullException("%s", "");
    return 0;
}
} // namespace core_bindings

void SetCoreBindingPlatform(const CoreBindingPlatform* platform)
{
    core_bindings::g_Platform = platform ? *platform : CoreBindingPlatform();
}

void RegisterCoreBindings()
{
// Unlike the camera registration, the lookup name is assembled from the class and member columns.
// Adjacent literals merge at compile time, so the name lives as long as the program.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine." #Class "::" #Member,                                                   \
                                reinterpret_cast<const void*>(&core_bindings::NativeName));
#include "Scripts/Engine/Core/CoreInternalCalls.def"
#undef ORRERY_ICALL
}

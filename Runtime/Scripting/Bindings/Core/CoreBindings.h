#pragma once
// The native half of the core script classes' internal calls
// (Scripts/Engine/Core/CoreInternalCalls.def): time, system information, the
// application, the log, crash reports and asynchronous operations.
//
//   CoreBindingPlatform platform;                 // the platform layer's services
//   platform.openURL = [](const char* url) { OpenURL(url); };
//   SetCoreBindingPlatform(&platform);            // before scripts run; null: the defaults
//   RegisterCoreBindings();                       // any time before the first call resolves
//
// The platform services sit above the bindings, so the platform layer hands
// them in; an entry left null gets the answer of a device without that
// service (noted per entry). Main thread.
#include "Runtime/Core/Containers/String.h"

struct CoreBindingPlatform
{
    typedef void (*AddReport)(const char* id, void* context);

    void (*openURL)(const char* url) = nullptr; // nothing
    bool (*isGyroAvailable)() = nullptr;        // false
    // Crash reports: listed one by one, read, removed.
    void (*listCrashReports)(AddReport add, void* context) = nullptr;                       // none
    bool (*getCrashReportData)(const char* id, core::string& text, double* time) = nullptr; // false
    bool (*removeCrashReport)(const char* id) = nullptr;                                    // false
    // The managed unhandled exception: its texts kept for the crash report,
    // then what must not be lost is written out, then the process ends.
    void (*storeCrashDetails)(const char* typeName, const char* message, const char* stackTrace) = nullptr;
    void (*flushBeforeCrash)() = nullptr; // the log's streams only
    void (*endProcessNow)() = nullptr;    // abort()
};

// Copies the table; null restores the defaults.
void SetCoreBindingPlatform(const CoreBindingPlatform* platform);
// Registers every line of CoreInternalCalls.def.
void RegisterCoreBindings();

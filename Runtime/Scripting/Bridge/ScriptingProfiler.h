#pragma once
// The scripting profiler: one instance while the managed runtime runs, made by
// its start-up and freed by its shut-down.
//
//   profiling::ScriptingProfiler::Initialize();        // InitializeCorvidFromMain
//   if (profiling::GetScriptingProfiler()->IsDeepProfiling()) ...
//   profiling::ScriptingProfiler::Shutdown();          // CleanupCorvid, after corvid_shutdown
//
// Main thread.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Semaphore.h"

namespace profiling
{
class Marker;

class ScriptingProfiler
{
public:
    // Creates the instance (under the "Profiler" label) when there is none.
    static void Initialize();
    // Frees the instance; nothing when there is none.
    static void Shutdown();

    // Whether the command line asked for "deepprofiling" (read once, at creation).
    bool IsDeepProfiling() const { return m_DeepProfiling; }

private:
    ScriptingProfiler();

    bool m_DeepProfiling;
    Semaphore m_MarkersReady;
    Semaphore m_MarkersDone;
    // Per managed method, its marker (made by deep profiling; none are made here).
    core::hash_map<ScriptingMethodPtr, Marker*> m_MethodMarkers;
};

// The instance, or null outside the runtime's lifetime.
ScriptingProfiler* GetScriptingProfiler();
} // namespace profiling

/*
 * Creates and frees the one scripting profiler, held in a file-local pointer. Repeating Initialize
 * or Shutdown does nothing, and the accessor returns whatever the pointer holds, which is null
 * outside that span.
 */
#include "Runtime/Scripting/Bridge/ScriptingProfiler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Utilities/Argv.h"

namespace profiling
{
namespace
{
ScriptingProfiler* g_ScriptingProfiler = nullptr;
// Exists for the whole process, whether or not the runtime runs.
Marker s_GCCollectMarker("GC.Collect", kProfilerScripts);
} // namespace

ScriptingProfiler::ScriptingProfiler() : m_DeepProfiling(HasARGV("deepprofiling")) {}

void ScriptingProfiler::Initialize()
{
    if (!g_ScriptingProfiler)
        g_ScriptingProfiler = ORRERY_NEW(ScriptingProfiler, kMemProfiler)();
}

void ScriptingProfiler::Shutdown()
{
    if (!g_ScriptingProfiler)
        return;
    ORRERY_DELETE(g_ScriptingProfiler, kMemProfiler);
    // Cleared so that a later Initialize builds a new instance.
    g_ScriptingProfiler = nullptr;
}

ScriptingProfiler* GetScriptingProfiler()
{
    return g_ScriptingProfiler;
}
} // namespace profiling

#pragma once
// Static profiler markers: named points that the profiler can find through
// one process-wide list.
//
//   static profiling::Marker s_LoadMarker("Loading.ReadObject", kProfilerLoading);
//
//   for (profiling::Marker* m = profiling::Marker::GetFirst(); m; m = m->GetNext())
//       printf("%s\n", m->GetName().c_str());
//
// The name is not copied: pass text that outlives the marker (a literal).
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

enum ProfilerGroup : uint16_t
{
#define ORRERY_PROFILER_GROUP(Name) kProfiler##Name,
#include "Runtime/Profiler/ProfilerGroups.def"
#undef ORRERY_PROFILER_GROUP
    kProfilerGroupCount
};

namespace profiling
{
class Marker
{
public:
    Marker(const char* name, ProfilerGroup group, uint16_t flags = 0);
    // Markers are meant to be static; one that ends earlier leaves the list.
    ~Marker();
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;

    const core::string& GetName() const { return m_Name; }
    ProfilerGroup GetGroup() const { return static_cast<ProfilerGroup>(m_Group); }
    uint16_t GetFlags() const { return m_Flags; }

    // The newest marker first. Walk the list while no marker is being created
    // or destroyed on another thread (static markers are made before main).
    static Marker* GetFirst();
    Marker* GetNext() const { return m_Next; }

private:
    uint16_t m_Flags;
    uint16_t m_Group;
    [[maybe_unused]] uint32_t m_Counters[2]; // reserved in the marker layout
    core::string m_Name;
    [[maybe_unused]] void* m_Callbacks; // reserved in the marker layout
    Marker* m_Next;
};
} // namespace profiling

/*
 * Keeps the live profiler markers in one process-wide linked list: construction pushes a marker at
 * the head, destruction unlinks it, and one mutex guards both.
 */
#include "Runtime/Profiler/ProfilerMarker.h"

#include <mutex>

namespace profiling
{
namespace
{
// Both are constant-initialised, so markers in any file's static initialisers
// may use them.
std::mutex s_MarkerListMutex;
Marker* s_FirstMarker = nullptr;
} // namespace

Marker::Marker(const char* name, ProfilerGroup group, uint16_t flags)
    : m_Flags(flags), m_Group(group), m_Counters{0, 0},
      m_Name(core::string::create_from_external(name != nullptr ? name : "", kMemProfiler)), m_Callbacks(nullptr),
      m_Next(nullptr)
{
    std::lock_guard<std::mutex> lock(s_MarkerListMutex);
    m_Next = s_FirstMarker;
    s_FirstMarker = this;
}

Marker::~Marker()
{
    std::lock_guard<std::mutex> lock(s_MarkerListMutex);
    // Walks the links rather than the markers, so removing the head updates s_FirstMarker through
    // the same assignment as removing a later one.
    for (Marker** link = &s_FirstMarker; *link != nullptr; link = &(*link)->m_Next)
    {
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
    }
}

Marker* Marker::GetFirst()
{
    std::lock_guard<std::mutex> lock(s_MarkerListMutex);
    return s_FirstMarker;
}
} // namespace profiling

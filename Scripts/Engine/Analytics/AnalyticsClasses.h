#pragma once
// The scripts' analytics events: AnalyticsSessionInfo (OrreryEngine.Analytics)
// reports changes of the player's analytics session, RemoteSettings
// (OrreryEngine) that new remote settings have arrived. The native client
// calls each class's static entry point, which raises the static event.
//
//   Analytics::AnalyticsSessionInfo::add_sessionStateChanged(handler);   // (state, id, elapsed, changed)
//   RemoteSettings::add_Updated(onUpdated);
//
// Main thread.
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
namespace Analytics
{
enum class AnalyticsSessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3
};

// (AnalyticsSessionState state, long sessionId, long sessionElapsedTime, bool sessionChanged).
class SessionStateChanged : public corvid::MulticastDelegate
{
};

class AnalyticsSessionInfo : public corvid::Object
{
public:
    static inline SessionStateChanged* sessionStateChanged = nullptr;
    static void add_sessionStateChanged(SessionStateChanged* value);
    static void remove_sessionStateChanged(SessionStateChanged* value);
    static void CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t sessionElapsedTime,
                                        bool sessionChanged);
};
} // namespace Analytics

// ().
class UpdatedEventHandler : public corvid::MulticastDelegate
{
};

class RemoteSettings : public corvid::Object
{
public:
    static inline UpdatedEventHandler* Updated = nullptr;
    static void add_Updated(UpdatedEventHandler* value);
    static void remove_Updated(UpdatedEventHandler* value);
    static void CallOnUpdate();
};

// In "OrreryEngine.dll"; false (logged by the builder) when a class fails to register.
bool RegisterAnalyticsClasses(corvid::Image* image);
} // namespace OrreryEngine

/*
 * Keeps two static script events and lets native code raise them. Handlers are gathered into one
 * multicast delegate per event by the add and remove methods, and the Call methods invoke that
 * delegate if there is one. RegisterAnalyticsClasses makes the classes, the delegate types and
 * these methods known to the script runtime.
 */
#include "Scripts/Engine/Analytics/AnalyticsClasses.h"

#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

namespace OrreryEngine
{
namespace Analytics
{
// The combined delegate comes back as a result, so it has to be stored in the static field again
// for the handler to take effect.
void AnalyticsSessionInfo::add_sessionStateChanged(SessionStateChanged* value)
{
    sessionStateChanged = corvid::Delegate::Combine(sessionStateChanged, value);
}

void AnalyticsSessionInfo::remove_sessionStateChanged(SessionStateChanged* value)
{
    sessionStateChanged = corvid::Delegate::Remove(sessionStateChanged, value);
}

void AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId,
                                                   int64_t sessionElapsedTime, bool sessionChanged)
{
    if (!sessionStateChanged)
        return;
    // Arguments are passed as addresses in the order of the delegate's parameters. The flag is
    // first turned into a single byte holding 0 or 1, the form of a script bool. The array points
    // at locals, which live until Invoke returns.
    uint8_t changed = sessionChanged ? 1 : 0;
    void* args[] = {&state, &sessionId, &sessionElapsedTime, &changed};
    sessionStateChanged->Invoke(args);
}
} // namespace Analytics

void RemoteSettings::add_Updated(UpdatedEventHandler* value)
{
    Updated = corvid::Delegate::Combine(Updated, value);
}

void RemoteSettings::remove_Updated(UpdatedEventHandler* value)
{
    Updated = corvid::Delegate::Remove(Updated, value);
}

// Without handlers this does nothing. The delegate takes no parameters, hence the null argument
// array.
void RemoteSettings::CallOnUpdate()
{
    if (!Updated)
        return;
    Updated->Invoke(nullptr);
}

// Results are gathered with &=, which does not short-circuit, so one failed class does not keep
// the later ones from being tried.
bool RegisterAnalyticsClasses(corvid::Image* image)
{
    using namespace corvid;
    using namespace Analytics;
    const char* analytics = "OrreryEngine.Analytics";
    const Class* multicast = ClassOf<MulticastDelegate>::Get();
    bool ok = CORVID_CLASS(image, AnalyticsSessionState, analytics, "AnalyticsSessionState").Register() != nullptr;
    ok &= CORVID_CLASS(image, SessionStateChanged, analytics, "SessionStateChanged")
              .Parent(multicast)
              .Sealed()
              .Register() != nullptr;
    // The event field is private to scripts, which subscribe through the registered add and remove
    // methods.
    ok &= CORVID_CLASS(image, AnalyticsSessionInfo, analytics, "AnalyticsSessionInfo")
              .Sealed()
              .StaticField("sessionStateChanged", &AnalyticsSessionInfo::sessionStateChanged, kFieldPrivate)
              .Method<&AnalyticsSessionInfo::add_sessionStateChanged>("add_sessionStateChanged")
              .Method<&AnalyticsSessionInfo::remove_sessionStateChanged>("remove_sessionStateChanged")
              .Method<&AnalyticsSessionInfo::CallSessionStateChanged>("CallSessionStateChanged")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, UpdatedEventHandler, "OrreryEngine", "UpdatedEventHandler")
              .Parent(multicast)
              .Sealed()
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, RemoteSettings, "OrreryEngine", "RemoteSettings")
              .Sealed()
              .StaticField("Updated", &RemoteSettings::Updated, kFieldPrivate)
              .Method<&RemoteSettings::add_Updated>("add_Updated")
              .Method<&RemoteSettings::remove_Updated>("remove_Updated")
              .Method<&RemoteSettings::CallOnUpdate>("CallOnUpdate")
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

// The platform half of the advertising identifier: the shell's advertising
// manager, through its callback table (no identifier and no tracking when the
// shell has none).
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Utilities/AdsIdHandler.h"

namespace ads_id_platform_detail
{
void ShellAdvertisingIdentifier(core::string& outAdvertisingId, bool& outTrackingEnabled)
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const char* identifier = shell->AdvertisingIdentifier != nullptr ? shell->AdvertisingIdentifier() : nullptr;
    outAdvertisingId = identifier != nullptr ? identifier : "";
    outTrackingEnabled = shell->AdvertisingTrackingEnabled != nullptr && shell->AdvertisingTrackingEnabled() != 0;
}

// Set by tests on the main thread, before any request.
AdsIdPlatformSource s_Source = &ShellAdvertisingIdentifier;
} // namespace ads_id_platform_detail

void SetAdsIdPlatformSource(AdsIdPlatformSource source)
{
    ads_id_platform_detail::s_Source = source != nullptr ? source : &ads_id_platform_detail::ShellAdvertisingIdentifier;
}

bool AdsIdHandler::FetchAdsId()
{
    core::string advertisingId;
    bool trackingEnabled = false;
    ads_id_platform_detail::s_Source(advertisingId, trackingEnabled);
    // The user opted out of tracking: the identifier must not leave the platform layer.
    if (!trackingEnabled)
        advertisingId.clear();
    Mutex::AutoLock lock(m_Lock);
    m_AdvertisingId = advertisingId;
    m_TrackingEnabled = trackingEnabled;
    m_Error.clear();
    // Not marked cached: every request fetches again.
    return true;
}

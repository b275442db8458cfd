// The platform half of the advertising identifier. There is no advertising
// identifier on this platform: the default source reports none, tracking off.
#include "Runtime/Utilities/AdsIdHandler.h"

namespace ads_id_platform_detail
{
void NoAdvertisingIdentifier(core::string& outAdvertisingId, bool& outTrackingEnabled)
{
    outAdvertisingId.clear();
    outTrackingEnabled = false;
}

// Set at start-up or by tests on the main thread, before any request.
AdsIdPlatformSource s_Source = &NoAdvertisingIdentifier;
} // namespace ads_id_platform_detail

void SetAdsIdPlatformSource(AdsIdPlatformSource source)
{
    ads_id_platform_detail::s_Source = source != nullptr ? source : &ads_id_platform_detail::NoAdvertisingIdentifier;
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

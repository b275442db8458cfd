#include "Runtime/Utilities/AdsIdHandler.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <utility>

namespace ads_id_handler_detail
{
RuntimeStatic<AdsIdHandler> s_AdsIdHandler(kMemManager, "Managers", "AdsIdHandler", kInitializeOnRuntimeInitialize,
                                           kRuntimeInitializeOrderDefault, 16);
} // namespace ads_id_handler_detail

AdsIdHandler& GetAdsIdHandler()
{
    // Before the registry ran (tools, early callers) the instance is made here.
    ads_id_handler_detail::s_AdsIdHandler.EnsureInitialized();
    return *ads_id_handler_detail::s_AdsIdHandler;
}

AdsIdHandler::AdsIdHandler() : m_TrackingEnabled(false), m_CacheTime(0.0f), m_Cached(false), m_Listeners(kMemDefault) {}

AdsIdHandler::~AdsIdHandler()
{
    Mutex::AutoLock lock(m_Lock);
    m_Listeners.clear();
}

bool AdsIdHandler::RequestAdsIdAsync(IAdsIdListener* listener)
{
    AddAdsIdListeners(listener);
    if (!IsCachedAdsIdExpired() || FetchAdsId())
        InvokeAllAdsIdListeners();
    return true;
}

void AdsIdHandler::AddAdsIdListeners(IAdsIdListener* listener)
{
    if (listener == nullptr)
        return;
    Mutex::AutoLock lock(m_Lock);
    m_Listeners.push_back(listener);
}

void AdsIdHandler::InvokeAllAdsIdListeners()
{
    Mutex::AutoLock lock(m_Lock);
    // Taken out first: a listener that adds itself again (the lock is recursive)
    // waits for the next delivery instead of growing the list being walked.
    dynamic_array<IAdsIdListener*> listeners(std::move(m_Listeners));
    m_Listeners.clear();
    for (IAdsIdListener* listener : listeners)
        listener->OnAdsIdRequestDone(m_AdvertisingId, m_TrackingEnabled, m_Error);
}

bool AdsIdHandler::IsCachedAdsIdExpired()
{
    if (!m_Cached)
        return true;
    if (float(GetTimeSinceStartup()) - m_CacheTime <= kCacheExpirySeconds)
        return false;
    m_Cached = false;
    return true;
}

size_t AdsIdHandler::GetListenerCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Listeners.size();
}

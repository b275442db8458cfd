#pragma once
// The device's advertising identifier and tracking flag, handed to listeners.
//
//   class DeviceInfoEvent : public IAdsIdListener
//   {
//       void OnAdsIdRequestDone(const core::string& id, bool tracking, const core::string& error) override;
//   };
//   GetAdsIdHandler().RequestAdsIdAsync(&listener);   // called once, here at once
//
// Each request delivers to every waiting listener once and empties the list. The
// identifier is never handed out while tracking is off: listeners then get "".
// On a platform without an identifier (this one) it is empty and tracking off.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() = default;
    virtual void OnAdsIdRequestDone(const core::string& advertisingId, bool trackingEnabled,
                                    const core::string& error) = 0;
};

class AdsIdHandler
{
public:
    // How long a cached identifier stays valid, in seconds since start-up.
    static constexpr float kCacheExpirySeconds = 120.0f;

    AdsIdHandler();
    ~AdsIdHandler();
    AdsIdHandler(const AdsIdHandler&) = delete;
    AdsIdHandler& operator=(const AdsIdHandler&) = delete;

    // Adds the listener and delivers when the identifier is cached or the fetch
    // completes; true (the fetch here always completes at once).
    bool RequestAdsIdAsync(IAdsIdListener* listener);
    void AddAdsIdListeners(IAdsIdListener* listener);
    // Calls every waiting listener once, in the order added, and empties the list.
    void InvokeAllAdsIdListeners();
    bool IsCachedAdsIdExpired();
    // Platform layer: reads the identifier and the tracking flag; true when done.
    bool FetchAdsId();

    const core::string& GetAdvertisingId() const { return m_AdvertisingId; }
    bool IsTrackingEnabled() const { return m_TrackingEnabled; }
    const core::string& GetError() const { return m_Error; }
    size_t GetListenerCount();

private:
    core::string m_AdvertisingId;
    bool m_TrackingEnabled;
    core::string m_Error;
    float m_CacheTime;
    bool m_Cached;
    dynamic_array<IAdsIdListener*> m_Listeners;
    Mutex m_Lock;
};

// The instance, made by the start-up registry.
AdsIdHandler& GetAdsIdHandler();

// What the platform reports; tests install their own source, null restores the
// platform's (which has no identifier here).
typedef void (*AdsIdPlatformSource)(core::string& outAdvertisingId, bool& outTrackingEnabled);
void SetAdsIdPlatformSource(AdsIdPlatformSource source);

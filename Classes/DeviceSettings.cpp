#include "Classes/DeviceSettings.h"

#include "Platform/Darwin/Sysctl.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIDevice.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace device_settings_detail
{
// The caches are meant for the main thread, but the engine forwards some
// queries from its workers (the processor count among them), so each is an
// atomic. The texts are published by a compare-and-swap and read with acquire
// (below), so a copy's characters come with its pointer; the numbers are
// relaxed: lone values that racing computations agree on.
std::atomic<const char*> s_DeviceName{nullptr};
std::atomic<const char*> s_SystemName{nullptr};
std::atomic<const char*> s_SystemVersion{nullptr};
std::atomic<const char*> s_DeviceModel{nullptr};
std::atomic<const char*> s_SystemLanguage{nullptr};
std::atomic<const char*> s_VendorIdentifier{nullptr};
std::atomic<int> s_CPUCount{-1};
std::atomic<int> s_Generation{0};
std::atomic<float> s_DPI{-1.0f};

// The advertising identifier as the framework's text and as the C copy handed out.
std::string s_AdvertisingIdentifierText;
char* s_AdvertisingIdentifier = nullptr;

// Keeps `computed` (a strdup copy or null) unless another caller got there
// first; returns the kept text.
const char* CacheText(std::atomic<const char*>& cache, char* computed)
{
    if (computed == nullptr)
        return nullptr;
    const char* expected = nullptr;
    // acq_rel: publishes the copy's characters, or sees the winner's.
    if (cache.compare_exchange_strong(expected, computed, std::memory_order_acq_rel))
        return computed;
    std::free(computed);
    return expected;
}

// Acquire: the characters of a published copy are visible with it.
const char* Cached(const std::atomic<const char*>& cache)
{
    return cache.load(std::memory_order_acquire);
}

void Forget(std::atomic<const char*>& cache)
{
    // acq_rel: the copy's characters are ours before it is freed.
    std::free(const_cast<char*>(cache.exchange(nullptr, std::memory_order_acq_rel)));
}

char* CopyOrNull(const char* text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

// "hw.machine", asked twice: for the size, then for the text.
char* ReadHardwareMachine()
{
    size_t size = 0;
    if (darwin::sysctlbyname("hw.machine", nullptr, &size, nullptr, 0) != 0 || size == 0)
        return nullptr;
    std::vector<char> text(size + 1, '\0');
    if (darwin::sysctlbyname("hw.machine", text.data(), &size, nullptr, 0) != 0)
        return nullptr;
    text[size] = '\0'; // terminated even when the kernel's text is not
    return strdup(text.data());
}

// The advertising manager as the framework gives it; the framework is not
// linked but found by its bundle, which does not exist on this platform.
struct AdvertisingManager
{
    std::string identifier;
    bool trackingEnabled = false;
};

bool QueryASIdentifierManager(AdvertisingManager& outManager)
{
    NSBundle* bundle = NSBundle::bundleWithPath("/System/Library/Frameworks/AdSupport.framework");
    if (bundle == nullptr || !bundle->load())
        return false;
    // A loaded framework would give its ASIdentifierManager class by name; no
    // bundle here has classes to look up.
    (void)outManager;
    return false;
}

bool IsStylusGeneration(int generation)
{
    return generation == 27 || generation == 30 || generation == 35 || generation == 36;
}

int ShellIsIdleTimerEnabled()
{
    UIApplication* application = UIApplication::sharedApplication();
    return application == nullptr || !application->isIdleTimerDisabled() ? 1 : 0;
}

void ShellSetIdleTimerEnabled(int enabled)
{
    if (UIApplication* application = UIApplication::sharedApplication())
        application->setIdleTimerDisabled(enabled == 0);
}

bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace device_settings_detail

const char* OrreryDeviceName()
{
    using namespace device_settings_detail;
    if (const char* cached = Cached(s_DeviceName))
        return cached;
    return CacheText(s_DeviceName, CopyOrNull(UIDevice::currentDevice()->name()));
}

const char* OrrerySystemName()
{
    using namespace device_settings_detail;
    if (const char* cached = Cached(s_SystemName))
        return cached;
    return CacheText(s_SystemName, CopyOrNull(UIDevice::currentDevice()->systemName()));
}

const char* OrrerySystemVersion()
{
    using namespace device_settings_detail;
    if (const char* cached = Cached(s_SystemVersion))
        return cached;
    return CacheText(s_SystemVersion, CopyOrNull(UIDevice::currentDevice()->systemVersion()));
}

const char* OrreryDeviceModel()
{
    using namespace device_settings_detail;
    if (const char* cached = Cached(s_DeviceModel))
        return cached;
    return CacheText(s_DeviceModel, ReadHardwareMachine());
}

const char* OrrerySystemLanguage()
{
    using namespace device_settings_detail;
    if (const char* cached = Cached(s_SystemLanguage))
        return cached;
    const std::vector<NSPropertyList> languages = NSUserDefaults::standardUserDefaults().arrayForKey("AppleLanguages");
    // An empty list is not kept: the next call looks again.
    if (languages.empty() || !languages[0].isString())
        return nullptr;
    return CacheText(s_SystemLanguage, strdup(languages[0].stringValue().c_str()));
}

const char* OrreryVendorIdentifier()
{
    using namespace device_settings_detail;
    if (const char* cached = Cached(s_VendorIdentifier))
        return cached;
    const char* uuid = UIDevice::currentDevice()->identifierForVendor();
    return CacheText(s_VendorIdentifier, uuid != nullptr && uuid[0] != '\0' ? strdup(uuid) : nullptr);
}

const char* OrreryDeviceUniqueIdentifier()
{
    return OrreryVendorIdentifier();
}

const char* OrreryAdvertisingIdentifier()
{
    using namespace device_settings_detail;
    AdvertisingManager manager;
    if (!QueryASIdentifierManager(manager))
        return nullptr;
    if (s_AdvertisingIdentifier == nullptr || manager.identifier != s_AdvertisingIdentifierText)
    {
        std::free(s_AdvertisingIdentifier);
        s_AdvertisingIdentifierText = manager.identifier;
        s_AdvertisingIdentifier = strdup(manager.identifier.c_str());
    }
    return s_AdvertisingIdentifier;
}

bool OrreryAdvertisingTrackingEnabled()
{
    device_settings_detail::AdvertisingManager manager;
    return device_settings_detail::QueryASIdentifierManager(manager) && manager.trackingEnabled;
}

int OrreryDeviceCPUCount()
{
    using namespace device_settings_detail;
    int count = s_CPUCount.load(std::memory_order_relaxed);
    if (count > 0)
        return count;
    int name[2] = {darwin::CTL_HW, darwin::HW_NCPU};
    int32_t processors = 0;
    size_t length = sizeof(processors);
    if (darwin::sysctl(name, 2, &processors, &length, nullptr, 0) == 0 && processors > 0)
    {
        s_CPUCount.store(processors, std::memory_order_relaxed);
        return processors;
    }
    return count;
}

int OrreryDeviceGeneration()
{
    using namespace device_settings_detail;
    int generation = s_Generation.load(std::memory_order_relaxed);
    if (generation == 0)
    {
        // Unknown is not kept: the model may become known later.
        generation = device_settings::GenerationOfModel(OrreryDeviceModel());
        s_Generation.store(generation, std::memory_order_relaxed);
    }
    return generation;
}

float OrreryDeviceDPI()
{
    using namespace device_settings_detail;
    float dpi = s_DPI.load(std::memory_order_relaxed);
    if (dpi < 0.0f)
    {
        dpi = device_settings::DPIOfGeneration(OrreryDeviceGeneration());
        s_DPI.store(dpi, std::memory_order_relaxed);
    }
    return dpi;
}

bool OrreryDeviceIsStylusTouchSupported()
{
    return device_settings_detail::IsStylusGeneration(OrreryDeviceGeneration());
}

bool OrreryDeviceIsWideColorSupported()
{
    // The screen's display gamut comes from its trait collection, which the
    // screens of this platform do not offer: no wide colour.
    return false;
}

void OrreryFillDeviceCallbacks(OrreryShellCallbacks* callbacks)
{
    if (callbacks == nullptr)
        return;
    callbacks->DeviceName = OrreryDeviceName;
    callbacks->SystemName = OrrerySystemName;
    callbacks->SystemVersion = OrrerySystemVersion;
    callbacks->DeviceModel = OrreryDeviceModel;
    callbacks->SystemLanguage = OrrerySystemLanguage;
    callbacks->VendorIdentifier = OrreryVendorIdentifier;
    callbacks->DeviceUniqueIdentifier = OrreryDeviceUniqueIdentifier;
    callbacks->DeviceCPUCount = OrreryDeviceCPUCount;
    callbacks->DeviceGeneration = OrreryDeviceGeneration;
    callbacks->DeviceDPI = OrreryDeviceDPI;
    callbacks->IsIdleTimerEnabled = device_settings_detail::ShellIsIdleTimerEnabled;
    callbacks->SetIdleTimerEnabled = device_settings_detail::ShellSetIdleTimerEnabled;
}

namespace device_settings
{
int GenerationOfModel(const char* model)
{
    using device_settings_detail::BeginsWith;
    if (model == nullptr)
        return 0;
    // The number after a family's "<name>N," prefix.
    auto after = [model](const char* prefix) { return std::atoi(model + std::strlen(prefix)); };

    if (std::strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (BeginsWith(model, "iPhone3,"))
        return 8;
    if (BeginsWith(model, "iPhone4,"))
        return 11;
    if (BeginsWith(model, "iPhone5,"))
        return after("iPhone5,") <= 2 ? 13 : 17;
    if (BeginsWith(model, "iPhone6,"))
        return 18;
    if (BeginsWith(model, "iPhone7,2"))
        return 21;
    if (BeginsWith(model, "iPhone7,1"))
        return 22;
    if (BeginsWith(model, "iPhone8,1"))
        return 25;
    if (BeginsWith(model, "iPhone8,2"))
        return 26;
    if (BeginsWith(model, "iPhone8,4"))
        return 29;
    if (BeginsWith(model, "iPhone9,1") || BeginsWith(model, "iPhone9,3"))
        return 31;
    if (BeginsWith(model, "iPhone9,2") || BeginsWith(model, "iPhone9,4"))
        return 32;
    if (BeginsWith(model, "iPhone10,1") || BeginsWith(model, "iPhone10,4"))
        return 37;
    if (BeginsWith(model, "iPhone10,2") || BeginsWith(model, "iPhone10,5"))
        return 38;
    if (BeginsWith(model, "iPhone10,3") || BeginsWith(model, "iPhone10,6"))
        return 39;
    if (BeginsWith(model, "iPhone11,8"))
        return 42;
    if (BeginsWith(model, "iPhone11,2"))
        return 40;
    if (BeginsWith(model, "iPhone11,4") || BeginsWith(model, "iPhone11,6"))
        return 41;

    if (std::strcmp(model, "iPod4,1") == 0)
        return 9;
    if (BeginsWith(model, "iPod5,"))
        return 14;
    if (BeginsWith(model, "iPod7,"))
        return 33;

    if (BeginsWith(model, "iPad2,"))
        return after("iPad2,") <= 4 ? 10 : 15;
    if (BeginsWith(model, "iPad3,"))
        return after("iPad3,") <= 3 ? 12 : 16;
    if (BeginsWith(model, "iPad4,"))
    {
        const int n = after("iPad4,");
        return n <= 3 ? 19 : n <= 6 ? 20 : 23;
    }
    // The families below fall through to the fallback for numbers they do not name.
    if (BeginsWith(model, "iPad5,"))
    {
        const int n = after("iPad5,");
        if (n == 1 || n == 2)
            return 28;
        if (n > 2)
            return 24;
    }
    else if (BeginsWith(model, "iPad6,"))
    {
        const int n = after("iPad6,");
        if (n == 7 || n == 8)
            return 27;
        if (n == 3 || n == 4)
            return 30;
        if (n == 11 || n == 12)
            return 34;
    }
    else if (BeginsWith(model, "iPad7,"))
    {
        const int n = after("iPad7,");
        if (n == 1 || n == 2)
            return 35;
        if (n == 3 || n == 4)
            return 36;
    }
    else if (BeginsWith(model, "iPad8,"))
    {
        const int n = after("iPad8,");
        if (n >= 1 && n <= 4)
            return 43;
        if (n > 4)
            return 44;
    }

    if (BeginsWith(model, "iPhone"))
        return 10001;
    if (BeginsWith(model, "iPad"))
        return 10002;
    if (BeginsWith(model, "iPod"))
        return 10003;
    return 0;
}

float DPIOfGeneration(int generation)
{
    switch (generation)
    {
    case 3:
    case 15:
        return 163.0f;
    case 10:
        return 132.0f;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 29:
    case 31:
    case 33:
    case 37:
    case 42:
    case 10001:
    case 10003:
        return 326.0f;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30:
    case 34:
    case 35:
    case 36:
    case 43:
    case 44:
    case 10002:
        return 264.0f;
    case 22:
    case 26:
    case 32:
    case 38:
        return 401.0f;
    case 39:
    case 40:
    case 41:
        return 458.0f;
    default:
        return 0.0f;
    }
}

void ResetForTesting()
{
    using namespace device_settings_detail;
    Forget(s_DeviceName);
    Forget(s_SystemName);
    Forget(s_SystemVersion);
    Forget(s_DeviceModel);
    Forget(s_SystemLanguage);
    Forget(s_VendorIdentifier);
    s_CPUCount.store(-1, std::memory_order_relaxed);
    s_Generation.store(0, std::memory_order_relaxed);
    s_DPI.store(-1.0f, std::memory_order_relaxed);
    std::free(s_AdvertisingIdentifier);
    s_AdvertisingIdentifier = nullptr;
    s_AdvertisingIdentifierText.clear();
}
} // namespace device_settings

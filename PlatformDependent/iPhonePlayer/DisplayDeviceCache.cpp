/*
 * Keeps connected displays in a fixed table and fetches their rendering sizes on demand.
 * OrreryUpdateDisplayList frees the entries of displays that have gone, places new ones and marks
 * the sizes stale; OrreryDisplayManager_GetDisplayDeviceAt later asks the shell and marks that one
 * size fresh. The scripting functions pass the same table's handles to the installed hooks. All of
 * this shares file-wide state without a lock.
 */
#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"

#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"

namespace display_device_cache_detail
{
// Zero-initialised static storage: count 0, every entry free.
OrreryDisplayDeviceCache s_DisplayDeviceCache;
// Runs parallel to the cache's entries; false means the size must be asked of the shell again.
bool s_DisplayDeviceCacheValid[kMaxDisplayDevices];
RecreateDisplayListHook s_RecreateDisplayList = nullptr;
FireDisplaysUpdatedHook s_FireDisplaysUpdated = nullptr;

int FindEntry(const void* display)
{
    // Free entries hold null, so without this test a null display would match one of them.
    if (display == nullptr)
        return -1;
    for (uint32_t i = 0; i < s_DisplayDeviceCache.count; ++i)
    {
        if (s_DisplayDeviceCache.entries[i].nativeDisplay == display)
            return int(i);
    }
    return -1;
}

bool Contains(void* const* displays, int count, const void* display)
{
    for (int i = 0; i < count; ++i)
    {
        if (displays[i] == display)
            return true;
    }
    return false;
}
} // namespace display_device_cache_detail

const OrreryDisplayDeviceCache& GetDisplayDeviceCache()
{
    return display_device_cache_detail::s_DisplayDeviceCache;
}

void SetDisplayScriptingHooks(RecreateDisplayListHook recreate, FireDisplaysUpdatedHook fire)
{
    display_device_cache_detail::s_RecreateDisplayList = recreate;
    display_device_cache_detail::s_FireDisplaysUpdated = fire;
}

void OrreryUpdateDisplayList(void** displays, int count)
{
    using namespace display_device_cache_detail;
    OrreryDisplayDeviceCache& cache = s_DisplayDeviceCache;
    // A negative count or a missing array is an empty list.
    if (displays == nullptr || count < 0)
        count = 0;
    // Removal comes before adding, so a freed entry can be reused in the same call. With A and B
    // cached and the list A, C, B's entry is cleared, C takes index 1 and count stays 2.
    for (uint32_t i = 0; i < cache.count; ++i)
    {
        if (!Contains(displays, count, cache.entries[i].nativeDisplay))
            cache.entries[i].nativeDisplay = nullptr;
    }
    for (int i = 0; i < count; ++i)
    {
        void* display = displays[i];
        // Known displays keep their entry, and a display listed twice is found the second time, so
        // it gets only one.
        if (display == nullptr || FindEntry(display) >= 0)
            continue;
        // Starts as "no free entry"; the lowest free index replaces it if there is one.
        uint32_t slot = cache.count;
        for (uint32_t j = 0; j < cache.count; ++j)
        {
            if (cache.entries[j].nativeDisplay == nullptr)
            {
                slot = j;
                break;
            }
        }
        if (slot == cache.count)
        {
            // Eight displays and none free: this one is not cached.
            if (cache.count >= kMaxDisplayDevices)
                continue;
            // The count grows but is not lowered when displays go, so free entries can lie below
            // it and readers must expect null handles.
            ++cache.count;
        }
        cache.entries[slot] = OrreryDisplayDevice{display, 0, 0};
    }
    // Kept displays are marked stale too, since their size may have changed along with the list.
    for (uint32_t i = 0; i < cache.count; ++i)
        s_DisplayDeviceCacheValid[i] = false;
    iphone::ShouldFireDisplaysUpdated();
}

void OrreryInvalidateDisplayDataCache(void* display)
{
    using namespace display_device_cache_detail;
    const int index = FindEntry(display);
    if (index >= 0)
        s_DisplayDeviceCacheValid[index] = false;
}

int OrreryDisplayManager_Initialize(void)
{
    return 1;
}

void* OrreryDisplayManager_GetDisplayDeviceAt(int index)
{
    using namespace display_device_cache_detail;
    OrreryDisplayDeviceCache& cache = s_DisplayDeviceCache;
    if (index < 0 || uint32_t(index) >= cache.count)
        return nullptr;
    OrreryDisplayDevice& entry = cache.entries[index];
    if (entry.nativeDisplay == nullptr)
        return nullptr;
    if (!s_DisplayDeviceCacheValid[index])
    {
        // Set before the shell is asked, so a callback that requests the same index again gets the
        // entry instead of recursing.
        s_DisplayDeviceCacheValid[index] = true;
        const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
        if (shell->DisplayRenderingResolution != nullptr)
            shell->DisplayRenderingResolution(entry.nativeDisplay, &entry.renderingWidth, &entry.renderingHeight);
    }
    // Points into the cache itself: a later list update can clear this entry or give it to another
    // display.
    return &entry;
}

int OrreryDisplayManager_RelativeMouseAt(float, float, float* outX, float* outY)
{
    // No pointer on this platform.
    if (outX != nullptr)
        *outX = 0;
    if (outY != nullptr)
        *outY = 0;
    return 0;
}

int OrreryDisplayManager_DisplayActiveAt(int index)
{
    // Only index 0 counts as active, whatever the cache holds.
    return index == 0 ? 1 : 0;
}

void OrreryUpdateScriptingDisplayListFromCache()
{
    using namespace display_device_cache_detail;
    if (s_RecreateDisplayList == nullptr)
        return;
    // Large enough because count never exceeds kMaxDisplayDevices. The array lives on this stack
    // frame, so the hook must copy what it wants to keep.
    void* displays[kMaxDisplayDevices];
    for (uint32_t i = 0; i < s_DisplayDeviceCache.count; ++i)
        displays[i] = s_DisplayDeviceCache.entries[i].nativeDisplay;
    s_RecreateDisplayList(displays, s_DisplayDeviceCache.count);
}

void FireDisplaysUpdated()
{
    // The list is rebuilt first, so that the notified code finds the new displays.
    OrreryUpdateScriptingDisplayListFromCache();
    if (display_device_cache_detail::s_FireDisplaysUpdated != nullptr)
        display_device_cache_detail::s_FireDisplaysUpdated();
}

#pragma once
// The engine's cache of the shell's connected displays. A display keeps its
// index while it stays connected; its rendering size is asked of the shell
// once per display-list change:
//
//   void* screens[2] = {mainScreen, externalScreen};
//   OrreryUpdateDisplayList(screens, 2);                          // the shell, main screen first
//   OrreryDisplayDevice* d = static_cast<OrreryDisplayDevice*>(
//       OrreryDisplayManager_GetDisplayDeviceAt(1));              // asks DisplayRenderingResolution once
//   OrreryInvalidateDisplayDataCache(externalScreen);             // its size is asked again next time
//
// Scripts hear of the list through the managed Display class, which does not
// exist yet: SetDisplayScriptingHooks installs what stands for it. Main thread only.
#include <cstdint>

enum
{
    kMaxDisplayDevices = 8
};

struct OrreryDisplayDevice
{
    void* nativeDisplay; // null: a free entry
    int32_t renderingWidth;
    int32_t renderingHeight;
};

struct OrreryDisplayDeviceCache
{
    uint32_t count;
    OrreryDisplayDevice entries[kMaxDisplayDevices];
};

// A read-only view for the engine's display code and tests.
const OrreryDisplayDeviceCache& GetDisplayDeviceCache();

// RecreateDisplayList gets the cache's handles in entry order (free entries are
// null); FireDisplaysUpdated runs after it when the list changed. Null: nothing.
typedef void (*RecreateDisplayListHook)(void* const* displays, uint32_t count);
typedef void (*FireDisplaysUpdatedHook)();
void SetDisplayScriptingHooks(RecreateDisplayListHook recreate, FireDisplaysUpdatedHook fire);

// The managed display list made from the cache.
void OrreryUpdateScriptingDisplayListFromCache();
// The same, then the managed FireDisplaysUpdated.
void FireDisplaysUpdated();

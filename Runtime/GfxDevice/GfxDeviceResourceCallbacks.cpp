/*
 * Each accessor owns a function-local static list, constructed on its first call, so even early
 * registration finds it built.
 */
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

namespace GfxDeviceResourceCallbacks
{
CallbackArray& InitializeGfxDeviceResourcesCallbacks()
{
    static CallbackArray s_Callbacks;
    return s_Callbacks;
}

CallbackArray& CleanupGfxDeviceResourcesCallbacks()
{
    static CallbackArray s_Callbacks;
    return s_Callbacks;
}
} // namespace GfxDeviceResourceCallbacks

/*
 * Answers the engine's screen questions from g_ViewInfo, the shell's callbacks and the display
 * list, and passes requests on to them. Resolution and orientation requests go to the
 * ScreenManager base class first and then to the view state, which the size and orientation
 * getters read. A shell callback may be null, so each use tests it and falls back to a default.
 * InitScreenManager must run before the global manager is used, and ReleaseScreenManager ends its
 * life.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

void ScreenManagerIPhone::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    // The size is stored before the extents are adjusted. A pending orientation request takes
    // precedence over the current orientation, so the size is fitted to where the screen is
    // heading.
    g_ViewInfo.requestedWidth = width;
    g_ViewInfo.requestedHeight = height;
    // The engine view rebuilds its surfaces at the next frame when the rendering size differs.
    TweakExtentsForOrientation(g_ViewInfo.hasOrientationRequest ? g_ViewInfo.requestedOrientation
                                                                : g_ViewInfo.orientation);
}

// Reports success without changing anything; size changes go through RequestResolution.
bool ScreenManagerIPhone::SetResolutionImmediate(int, int, bool, int)
{
    return true;
}

Resolution ScreenManagerIPhone::GetCurrentResolution()
{
    Resolution current;
    current.width = g_ViewInfo.screenWidth;
    current.height = g_ViewInfo.screenHeight;
    // A constant, independent of the rate passed to RequestResolution.
    current.refreshRate = 60;
    return current;
}

// Tells just two states apart: 15 with the idle timer on, -1 with it off. After
// SetScreenTimeout(30) the answer is therefore 15, not 30. A missing callback counts as on.
int ScreenManagerIPhone::GetScreenTimeout() const
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const bool idleTimer = shell->IsIdleTimerEnabled == nullptr || shell->IsIdleTimerEnabled() != 0;
    return idleTimer ? 15 : -1;
}

void ScreenManagerIPhone::SetScreenTimeout(int timeout)
{
    // Only -1 (never sleep) turns the idle timer off; every other value keeps it.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->SetIdleTimerEnabled != nullptr)
        shell->SetIdleTimerEnabled(timeout != -1 ? 1 : 0);
}

int ScreenManagerIPhone::GetWidth() const
{
    return g_ViewInfo.screenWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return g_ViewInfo.screenHeight;
}

Rectf ScreenManagerIPhone::GetSafeArea() const
{
    return Rectf(g_ViewInfo.safeAreaX, g_ViewInfo.safeAreaY, g_ViewInfo.safeAreaWidth, g_ViewInfo.safeAreaHeight);
}

// Zero means that the shell supplies no density, so callers should check before dividing by it.
float ScreenManagerIPhone::GetDPI() const
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    return shell->DeviceDPI != nullptr ? shell->DeviceDPI() : 0.0f;
}

void ScreenManagerIPhone::RequestOrientation(ScreenOrientation orientation)
{
    ScreenManager::RequestOrientation(orientation);
    ViewInfo_RequestOrientation(orientation);
}

ScreenOrientation ScreenManagerIPhone::GetScreenOrientation() const
{
    return ScreenOrientation(g_ViewInfo.orientation);
}

// Leaves the orientation unchanged and logs a message; RequestOrientation is the way to change it.
void ScreenManagerIPhone::SetScreenOrientation(ScreenOrientation)
{
    printf_console("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetIsOrientationEnabled(EnabledOrientation orientation, bool enabled)
{
    ScreenManager::SetIsOrientationEnabled(orientation, enabled);
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // The base class stores the new setting first, so a shell that reads the settings in response
    // finds the new state.
    if (shell->NotifyAutoOrientationChange != nullptr)
        shell->NotifyAutoOrientationChange();
}

int ScreenManagerIPhone::GetDisplayCount() const
{
    const uint32_t count = GetDisplayDeviceCache().count;
    // An empty cache still counts as one display, so callers do not see zero.
    return count > 0 ? int(count) : 1;
}

bool ScreenManagerIPhone::IsDisplayActive(int display) const
{
    return OrreryDisplayManager_DisplayActiveAt(display) != 0;
}

bool ScreenManagerIPhone::GetDisplaySize(int display, int& width, int& height) const
{
    const OrreryDisplayDevice* device =
        static_cast<const OrreryDisplayDevice*>(OrreryDisplayManager_GetDisplayDeviceAt(display));
    // On false the width and height keep the values the caller gave them.
    if (device == nullptr)
        return false;
    // This is the size being rendered to.
    width = device->renderingWidth;
    height = device->renderingHeight;
    return true;
}

void InitScreenManager()
{
    // A manager that already exists is kept, so a repeated call neither leaks nor replaces it.
    if (GetScreenManagerPtr() == nullptr)
        SetScreenManagerPtr(new ScreenManagerIPhone());
}

void ReleaseScreenManager()
{
    // Deleting null is harmless, so this may run without a manager. Clearing the pointer lets a
    // later InitScreenManager create a new one.
    delete GetScreenManagerPtr();
    SetScreenManagerPtr(nullptr);
}

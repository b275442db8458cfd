#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"

namespace screen_manager_iphone_detail
{
void SetRequestedResolutionStep()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetRequestedResolution();
}

void UpdateCursorInsideWindowStep()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const Vector2f p = input->GetMousePosition();
    screen->SetCursorInsideWindow(p.x >= 0 && p.y >= 0 && p.x < float(screen->GetWidth()) &&
                                  p.y < float(screen->GetHeight()));
}
} // namespace screen_manager_iphone_detail

void ScreenManagerIPhone::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    g_ViewInfo.requestedWidth = width;
    g_ViewInfo.requestedHeight = height;
    // The engine view rebuilds its surfaces at the next frame when the rendering size differs.
    TweakExtentsForOrientation(g_ViewInfo.hasOrientationRequest ? g_ViewInfo.requestedOrientation
                                                                : g_ViewInfo.orientation);
}

bool ScreenManagerIPhone::SetResolutionImmediate(int, int, bool, int)
{
    return true;
}

Resolution ScreenManagerIPhone::GetCurrentResolution()
{
    Resolution current;
    current.width = g_ViewInfo.screenWidth;
    current.height = g_ViewInfo.screenHeight;
    current.refreshRate = 60;
    return current;
}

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

void ScreenManagerIPhone::SetScreenOrientation(ScreenOrientation)
{
    printf_console("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetIsOrientationEnabled(EnabledOrientation orientation, bool enabled)
{
    ScreenManager::SetIsOrientationEnabled(orientation, enabled);
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->NotifyAutoOrientationChange != nullptr)
        shell->NotifyAutoOrientationChange();
}

void InitScreenManager()
{
    using namespace screen_manager_iphone_detail;
    if (GetScreenManagerPtr() == nullptr)
        SetScreenManagerPtr(new ScreenManagerIPhone());
    gPlayerLoopServices.SetRequestedResolution = &SetRequestedResolutionStep;
    gPlayerLoopServices.UpdateCursorInsideWindowFromInputManager = &UpdateCursorInsideWindowStep;
}

void ReleaseScreenManager()
{
    using namespace screen_manager_iphone_detail;
    if (gPlayerLoopServices.SetRequestedResolution == &SetRequestedResolutionStep)
        gPlayerLoopServices.SetRequestedResolution = nullptr;
    if (gPlayerLoopServices.UpdateCursorInsideWindowFromInputManager == &UpdateCursorInsideWindowStep)
        gPlayerLoopServices.UpdateCursorInsideWindowFromInputManager = nullptr;
    delete GetScreenManagerPtr();
    SetScreenManagerPtr(nullptr);
}

/*
 * Holds the platform-independent half of screen handling. A resolution request is only stored,
 * with -1 marking a value left open; a later step fills the open values from the current state,
 * hands the result to the platform's override and clears the request. The cursor and orientation
 * calls keep their state here and reach the platform through virtual calls. The manager pointer
 * and the blit texture factory are globals installed from outside.
 */
#include "Runtime/Graphics/ScreenManager.h"

namespace screen_manager_detail
{
// Set and cleared by the platform on the main thread.
ScreenManager* s_ScreenManager = nullptr;
} // namespace screen_manager_detail

ScreenManager* GetScreenManagerPtr()
{
    return screen_manager_detail::s_ScreenManager;
}

ScreenManager& GetScreenManager()
{
    return *screen_manager_detail::s_ScreenManager;
}

// Only swaps the pointer: a replaced manager is not deleted here.
void SetScreenManagerPtr(ScreenManager* manager)
{
    screen_manager_detail::s_ScreenManager = manager;
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    // Stored as 1 or 0, because -1 is kept for "not requested". A new request overwrites a pending
    // one.
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::ResolveRequest(int& width, int& height, bool& fullScreen, int& refreshRate)
{
    // Each value is resolved separately: a pending width of 1920 with height -1 on a 1280x720
    // screen gives 1920x720.
    width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    fullScreen = m_RequestedFullScreen == -1 ? IsFullScreen() : m_RequestedFullScreen == 1;
    refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
}

bool ScreenManager::SetRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    int width, height, refreshRate;
    bool fullScreen;
    ResolveRequest(width, height, fullScreen, refreshRate);
    SetResolutionImmediate(width, height, fullScreen, refreshRate);
    // Cleared so that the request is applied once. The true below means a request was waiting,
    // whatever the platform answered.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    return true;
}

Rectf ScreenManager::GetRect(int display) const
{
    if (display == 0)
        return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
    int width = 0, height = 0;
    if (!GetDisplaySize(display, width, height))
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return Rectf(0.0f, 0.0f, float(width), float(height));
}

void ScreenManager::UpdateCursorInsideWindowFromInputManager(float mouseX, float mouseY)
{
    // The far edges are excluded: at width 1920, x = 1919.5 is inside and 1920 is outside.
    SetCursorInsideWindow(mouseX >= 0.0f && mouseY >= 0.0f && mouseX < float(GetWidth()) &&
                          mouseY < float(GetHeight()));
}

// Leaves a complete request behind even when none was pending, so the next SetRequestedResolution
// applies the current state again.
void ScreenManager::ReapplyRequestedResolution()
{
    int width, height, refreshRate;
    bool fullScreen;
    ResolveRequest(width, height, fullScreen, refreshRate);
    RequestResolution(width, height, fullScreen, refreshRate);
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

Resolution ScreenManager::GetCurrentResolution()
{
    Resolution current;
    current.width = GetWidth();
    current.height = GetHeight();
    // The refresh rate stays 0 unless a platform overrides this.
    return current;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // SetShowCursor may record the platform's choice; the callers' own choice stays.
    const bool visible = m_CursorVisible;
    SetShowCursor(GetShowCursor() && GetLockCursor() != 1);
    m_CursorVisible = visible;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    // Allowing the lock again does not restore it; the caller has to lock anew.
    if (!allow)
        SetLockCursor(0);
}

void ScreenManager::SetIsOrientationEnabled(EnabledOrientation orientation, bool enabled)
{
    if (enabled)
        m_EnabledOrientations |= orientation;
    else
        m_EnabledOrientations &= ~orientation;
}

void ScreenManager::EnableOrientationsFromPlayerSettings(const bool allowed[4])
{
    SetIsOrientationEnabled(kAutorotateToPortrait, allowed[0]);
    SetIsOrientationEnabled(kAutorotateToPortraitUpsideDown, allowed[1]);
    // The settings list landscape right before left, the reverse of the bit order: {true, false,
    // true, false} gives 1 + 8 = 9.
    SetIsOrientationEnabled(kAutorotateToLandscapeRight, allowed[2]);
    SetIsOrientationEnabled(kAutorotateToLandscapeLeft, allowed[3]);
}

void ScreenManager::RequestConcreteOrientationFromPlayerSettings(int defaultOrientation)
{
    static const ScreenOrientation kRequested[4] = {kScreenOrientationPortrait, kScreenOrientationPortraitUpsideDown,
                                                    kScreenOrientationLandscapeRight, kScreenOrientationLandscapeLeft};
    if (defaultOrientation >= 0 && defaultOrientation < 4)
        RequestOrientation(kRequested[defaultOrientation]);
}

namespace
{
ScreenManager::BlitTextureFactory gBlitTextureFactory = nullptr;
}

void ScreenManager::SetBlitTextureFactory(BlitTextureFactory factory)
{
    gBlitTextureFactory = factory;
}

LowerResBlitTexture* ScreenManager::GetBlitTexture()
{
    // Made once and then reused; while there is no factory, or it returns null, the next call
    // tries again.
    if (m_BlitTexture == nullptr && gBlitTextureFactory != nullptr)
        m_BlitTexture = gBlitTextureFactory();
    return m_BlitTexture;
}
